#include "capture/CPipeOpener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <log4cpp/Category.hh>

namespace {
log4cpp::Category* gPipeOpenerLog = &log4cpp::Category::getInstance("CPipeOpener");
}  // namespace

CPipeOpener::CPipeOpener(const std::string& inPath, int inFlags)
    : CPipeOpener(inPath, inFlags, -1) {}

CPipeOpener::CPipeOpener(const std::string& inPath, int inFlags, int inOpenedFd)
    : mPipePath(inPath), mPipe(-1), mFlags(inFlags) {
  if (inPath.empty()) {
    throw std::invalid_argument("inPath must not be empty");
  }
  if (inOpenedFd >= 0) {
    mPipe = inOpenedFd;
    mFinished = true;
    return;
  }
  if ((inFlags & O_ACCMODE) == O_RDONLY && (inFlags & O_NONBLOCK) != 0) {
    // The read end opened without blocking is there at once; a poll on it waits for the
    // first writer and its data.
    OpenerThread(this);
    return;
  }
  auto thread = std::make_unique<pthread_t>();
  int result = ::pthread_create(thread.get(), nullptr, &CPipeOpener::OpenerThread, this);
  if (result != 0) {
    throw std::runtime_error(std::string("could not start the pipe opener thread: ") +
                             std::strerror(result));
  }
  mOpenerThread = std::move(thread);
}

CPipeOpener::~CPipeOpener() {
  std::unique_ptr<pthread_t> thread;
  bool threadDone;
  {
    std::lock_guard lock(mMutex);
    thread = std::move(mOpenerThread);
    threadDone = mThreadDone;
  }
  if (thread != nullptr) {
    // The thread may still wait in its open, even when the pipe was opened without it. A
    // moment's other end ends that open: a cancel that came as the open succeeded would
    // lose the descriptor, and the pipe would stay open. Only when that does not end the
    // open (no FIFO there any more, or another one) is the open cancelled. The thread takes
    // the lock on its way out: join without it.
    int otherEnd = -1;
    if (!threadDone) {
      const int otherFlags = (mFlags & O_ACCMODE) == O_WRONLY ? O_RDONLY : O_WRONLY;
      otherEnd = ::open(mPipePath.c_str(), otherFlags | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
      std::unique_lock lock(mMutex);
      if (otherEnd < 0 || !mFinishedCondition.wait_for(lock, std::chrono::milliseconds(kWakeMilliseconds),
                                                       [this] { return mThreadDone; })) {
        ::pthread_cancel(*thread);
      }
    }
    ::pthread_join(*thread, nullptr);
    if (otherEnd >= 0) {
      ::close(otherEnd);
    }
  }
  if (mPipe >= 0) {
    ::close(mPipe);
    mPipe = -1;
  }
}

void* CPipeOpener::OpenerThread(void* inArg) {
  CPipeOpener* that = static_cast<CPipeOpener*>(inArg);
  // The open is the one cancellation point of this thread: it may wait for ever.
  int fd = ::open(that->mPipePath.c_str(), that->mFlags | O_CLOEXEC | O_NOFOLLOW, kMode);
  int error = errno;
  int oldState;
  ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &oldState);
  if (fd < 0) {
    gPipeOpenerLog->debug("OpenerThread() open failed path=%s err=%d \"%s\"", that->mPipePath.c_str(),
                error, std::strerror(error));
  } else {
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
      gPipeOpenerLog->error("OpenerThread() not a FIFO, closing it: path=%s", that->mPipePath.c_str());
      ::close(fd);
      fd = -1;
    } else if (gPipeOpenerLog->isDebugEnabled()) {
      gPipeOpenerLog->debug("OpenerThread() opened path=%s fd=%d", that->mPipePath.c_str(), fd);
    }
  }
  that->Finish(fd);
  return nullptr;
}

void CPipeOpener::Finish(int inFd) {
  {
    std::lock_guard lock(mMutex);
    mThreadDone = true;
    mFinishedCondition.notify_all();
    if (!mFinished) {
      mPipe = inFd;
      mFinished = true;
      return;
    }
  }
  // The pipe was opened without this thread meanwhile.
  if (inFd >= 0) {
    ::close(inFd);
  }
}

bool CPipeOpener::OpenWithoutWaiting() {
  {
    std::lock_guard lock(mMutex);
    if (mFinished) {
      return true;
    }
  }
  if ((mFlags & O_ACCMODE) != O_WRONLY) {
    return false;
  }
  // Without a reader the open fails with ENXIO at once; the opener thread goes on waiting.
  const int fd = ::open(mPipePath.c_str(), mFlags | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, kMode);
  if (fd < 0) {
    return false;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode) ||
      ((mFlags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
    // The opener thread finds out what is wrong and says so.
    ::close(fd);
    return false;
  }
  {
    std::lock_guard lock(mMutex);
    if (!mFinished) {
      // With a reader there the opener thread's own open ends too, and the thread closes
      // what it opened.
      mPipe = fd;
      mFinished = true;
      mFinishedCondition.notify_all();
      if (gPipeOpenerLog->isDebugEnabled()) {
        gPipeOpenerLog->debug("OpenWithoutWaiting() opened path=%s fd=%d", mPipePath.c_str(), fd);
      }
      return true;
    }
  }
  ::close(fd);
  return true;
}

int CPipeOpener::GetPipe() {
  std::unique_lock lock(mMutex);
  mFinishedCondition.wait(lock, [this] { return mFinished; });
  return mPipe;
}

bool CPipeOpener::WaitForOpen(UInt32 inMilliseconds) {
  std::unique_lock lock(mMutex);
  return mFinishedCondition.wait_for(lock, std::chrono::milliseconds(inMilliseconds),
                                     [this] { return mFinished; });
}
