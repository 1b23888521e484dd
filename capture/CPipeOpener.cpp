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
  bool finished;
  {
    std::lock_guard lock(mMutex);
    thread = std::move(mOpenerThread);
    finished = mFinished;
  }
  if (thread != nullptr) {
    // The thread takes the lock on its way out: join without holding it.
    if (!finished) {
      ::pthread_cancel(*thread);
    }
    ::pthread_join(*thread, nullptr);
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
  {
    std::lock_guard lock(that->mMutex);
    that->mPipe = fd;
    that->mFinished = true;
  }
  that->mFinishedCondition.notify_all();
  return nullptr;
}

void CPipeOpener::JoinOpenerThread() {
  // Called with mMutex held and the thread finished.
  if (mOpenerThread != nullptr) {
    ::pthread_join(*mOpenerThread, nullptr);
    mOpenerThread.reset();
  }
}

int CPipeOpener::GetPipe() {
  std::unique_lock lock(mMutex);
  mFinishedCondition.wait(lock, [this] { return mFinished; });
  JoinOpenerThread();
  return mPipe;
}

bool CPipeOpener::WaitForOpen(UInt32 inMilliseconds) {
  std::unique_lock lock(mMutex);
  if (!mFinishedCondition.wait_for(lock, std::chrono::milliseconds(inMilliseconds),
                                   [this] { return mFinished; })) {
    return false;
  }
  JoinOpenerThread();
  return true;
}
