/*
 * Turns send commands into length-prefixed frames and hands them to one writer thread, which
 * writes them in order into the FIFO that the capture tool reads. Callers only queue. Queue builds
 * each frame, checks the byte budget and any recorded failure under mMutex, and wakes the writer
 * through mChanged. The writer waits for the tool to open its end, makes the descriptor
 * non-blocking, writes each frame whole and reports sent packets to the handler; its first error
 * goes into mFailure, empties the queue and ends the writer. The destructor sets mClosing, watches
 * the tool's end until the queue drains or a limit passes, then sets mStop and joins the writer.
 */
#include "capture/CSendToolCommunicator.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <log4cpp/Category.hh>

#include "capture/CToolLinkFolder.h"
#include "capture/NSendToolComm.h"
#include "foundation/StringUtils.h"
#include "foundation/XErrno.h"

namespace {

// One category is shared by every communicator; debug text, such as the hex dump, is built only
// when the category has debug enabled.
log4cpp::Category* gSendToolCommunicatorLog = &log4cpp::Category::getInstance("CSendToolCommunicator");

// How often a waiting writer looks whether it is to end.
constexpr int kStopPollMilliseconds = 20;

// A SIGPIPE raised by a write of this thread, which blocks it, is taken off the thread.
void DiscardPendingSigPipe() {
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  const timespec noWait{0, 0};
  const int saved = errno;
  // With a zero timeout, sigtimedwait takes one pending SIGPIPE without waiting; the loop ends at
  // the first call that finds none and returns -1.
  while (sigtimedwait(&pipeOnly, nullptr, &noWait) > 0) {
  }
  // The call that ended the loop failed and set errno, so the caller's errno is restored.
  errno = saved;
}

}  // namespace

CSendToolCommunicator::CSendToolCommunicator(const std::string& inPipePath,
                                             CRingBufferContiguous& inFeedbackBuffer)
    : mPipeOpener(inPipePath, O_WRONLY), mFeedbackBuffer(inFeedbackBuffer) {
  // mWriter is declared last, so every member the thread reads is built before it starts.
  mWriter = std::thread([this] { WriterThread(); });
}

CSendToolCommunicator::~CSendToolCommunicator() {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  std::unique_lock lock(mMutex);
  // With mClosing set, the writer returns once the queue is empty instead of waiting for more
  // frames.
  mClosing = true;
  mChanged.notify_all();
  // A tool that takes frames gets what was sent just before the end, however late this
  // process's own threads run; only a tool that is not there, has gone, or does not read
  // ends the wait early.
  const Clock::time_point closed = Clock::now();
  bool full = false;  // the pipe was found full at every look since fullSince
  Clock::time_point fullSince = closed;
  // Each round looks at the tool's end outside the lock, because the look may open the pipe, then
  // takes the lock back to check the limits.
  while (!Idle() && mFailure.empty()) {
    lock.unlock();
    const EToolEnd toolEnd = LookAtToolEnd();
    lock.lock();
    const Clock::time_point now = Clock::now();
    // fullSince marks the start of an unbroken run of full looks, and any other state resets it.
    // For example, the pipe is found full at 0, 20, …, 1000 ms after fullSince, so the wait ends
    // as stalled.
    if (toolEnd != kToolEndFull) {
      full = false;
    } else if (!full) {
      full = true;
      fullSince = now;
    }
    // The wait ends at once when the tool has gone, after 250 ms when it never opened, after 1000
    // ms of a full pipe, and after 10000 ms in any case.
    if (toolEnd == kToolEndGone ||
        (toolEnd == kToolEndMissing && now - closed >= milliseconds(kCloseMilliseconds)) ||
        (full && now - fullSince >= milliseconds(kStalledMilliseconds)) ||
        now - closed >= milliseconds(kCloseLimitMilliseconds)) {
      break;
    }
    // The loop wakes at least every 20 ms to look again, and earlier when the writer reports idle
    // or a failure.
    mChanged.wait_for(lock, milliseconds(kStopPollMilliseconds),
                      [this] { return Idle() || !mFailure.empty(); });
  }
  if (!Idle() && mFailure.empty()) {
    // The count is the frames still queued plus the one the writer holds.
    gSendToolCommunicatorLog->warn("%zu send commands were not taken by the capture tool",
                                   mQueue.size() + (mWriting ? 1 : 0));
  }
  // mStop makes WaitForPipe return and WriteFrame give up on a full pipe, so the join cannot wait
  // on the tool.
  mStop.store(true);
  mChanged.notify_all();
  lock.unlock();
  mWriter.join();
}

// Only non-blocking calls are used, and poll has a zero timeout, so the destructor's loop is never
// held by the tool.
CSendToolCommunicator::EToolEnd CSendToolCommunicator::LookAtToolEnd() {
  if (!mPipeOpener.OpenWithoutWaiting()) {
    return kToolEndMissing;
  }
  const int pipe = mPipeOpener.GetPipe();
  if (pipe < 0) {
    return kToolEndGone;
  }
  pollfd ready{pipe, POLLOUT, 0};
  // A failed poll tells nothing, so it counts as taking; the close wait then runs on to a time
  // limit.
  if (::poll(&ready, 1, 0) < 0) {
    return kToolEndTaking;
  }
  // On the write end of a FIFO, POLLERR reports that no reader is left.
  if ((ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
    return kToolEndGone;
  }
  return (ready.revents & POLLOUT) != 0 ? kToolEndTaking : kToolEndFull;
}

CRingBufferContiguous& CSendToolCommunicator::GetFeedbackBuffer() { return mFeedbackBuffer; }

int CSendToolCommunicator::GetPipe() { return mPipeOpener.GetPipe(); }

// A sent count of 0 means no sent handler call is made for this frame.
void CSendToolCommunicator::Write(const void* inData, unsigned long inByteCount) { Queue(inData, inByteCount, 0); }

void CSendToolCommunicator::SetSentHandler(SentFn inSent) {
  std::lock_guard lock(mMutex);
  mSent = std::move(inSent);
}

std::string CSendToolCommunicator::GetFailure() {
  std::lock_guard lock(mMutex);
  return mFailure;
}

void CSendToolCommunicator::Queue(const void* inData, unsigned long inByteCount, unsigned long inSentByteCount) {
  if (inData == nullptr) {
    throw std::invalid_argument("inData must not be NULL");
  }
  if (inByteCount == 0) {
    throw std::invalid_argument("inByteCount <= 0");
  }
  if (inByteCount > NSendToolComm::kMaxCommandByteCount) {
    throw std::invalid_argument("inByteCount > NSendToolComm::kMaxCommandByteCount");
  }
  // Frame layout: the 32-bit count in host byte order, then the bytes. A 10-byte command becomes a
  // 14-byte frame.
  const UInt32 count = UInt32(inByteCount);
  std::vector<UInt8> frame(sizeof count + inByteCount);
  std::memcpy(frame.data(), &count, sizeof count);
  std::memcpy(frame.data() + sizeof count, inData, inByteCount);
  std::lock_guard lock(mMutex);
  // Once the writer has failed, every later command is refused with that same reason.
  if (!mFailure.empty()) {
    throw std::runtime_error(mFailure);
  }
  // The budget counts whole frames, count included. With 10 bytes left under kMaxQueuedBytes, a
  // 14-byte frame is refused.
  if (mQueuedBytes + frame.size() > kMaxQueuedBytes) {
    throw std::runtime_error("the capture tool does not read its send pipe: the command was not sent");
  }
  // The writer lowers mQueuedBytes after each write, whether it succeeded or not, and resets it on
  // failure.
  mQueuedBytes += frame.size();
  mQueue.push_back(SQueued{std::move(frame), inSentByteCount});
  mChanged.notify_all();
}

bool CSendToolCommunicator::Flush(UInt32 inMilliseconds) {
  std::unique_lock lock(mMutex);
  // The predicate is checked before any wait, so a 0 ms flush only reports the present state.
  mChanged.wait_for(lock, std::chrono::milliseconds(inMilliseconds),
                    [this] { return Idle() || !mFailure.empty(); });
  if (!mFailure.empty()) {
    throw std::runtime_error(mFailure);
  }
  return Idle();
}

void CSendToolCommunicator::WriterThread() {
  // A tool that has gone away gives EPIPE here instead of ending the application.
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  // The mask is per thread. A write to a pipe with no reader then gives EPIPE, and the blocked
  // SIGPIPE stays pending until DiscardPendingSigPipe removes it.
  pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);

  // The descriptor is opened once, on the first frame, and kept for all later frames.
  int pipe = -1;
  std::unique_lock lock(mMutex);
  for (;;) {
    mChanged.wait(lock, [this] { return mStop.load() || mClosing || !mQueue.empty(); });
    // mStop ends the writer even with frames left; mClosing ends it only once the queue is empty.
    if (mStop.load() || mQueue.empty()) {
      return;
    }
    std::string error;
    if (pipe < 0) {
      // The open is awaited outside the lock so that callers can keep queueing; a stop during the
      // wait ends the writer without recording a failure.
      lock.unlock();
      pipe = WaitForPipe(error);
      lock.lock();
      if (pipe < 0 && mStop.load()) {
        return;
      }
    }
    if (pipe >= 0) {
      SQueued frame = std::move(mQueue.front());
      mQueue.pop_front();
      // mWriting keeps Idle false while the frame is out of the queue, so Flush and the destructor
      // do not see the work as done too early.
      mWriting = true;
      lock.unlock();
      error = WriteFrame(pipe, frame.bytes);
      lock.lock();
      mWriting = false;
      mQueuedBytes -= frame.bytes.size();
      // A frame counts as sent once the tool has it.
      if (error.empty() && frame.sentByteCount != 0 && mSent) {
        mSent(frame.sentByteCount);
      }
    }
    if (!error.empty()) {
      // Nothing after a lost frame is written: the tool would misread the stream.
      mFailure = error;
      mQueue.clear();
      mQueuedBytes = 0;
      gSendToolCommunicatorLog->error("%s", error.c_str());
      mChanged.notify_all();
      return;
    }
    // Flush and the destructor are woken after every frame so they can check Idle again.
    mChanged.notify_all();
  }
}

int CSendToolCommunicator::WaitForPipe(std::string& outError) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(mOpenTimeoutMilliseconds.load());
  // Each round tries the open without waiting, then waits up to 20 ms, and checks mStop and the
  // deadline in between. A 10000 ms time-out therefore gives about 500 rounds.
  while (!mPipeOpener.OpenWithoutWaiting() && !mPipeOpener.WaitForOpen(kStopPollMilliseconds)) {
    if (mStop.load()) {
      return -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      outError = "the capture tool did not open its end of the send pipe";
      return -1;
    }
  }
  const int pipe = mPipeOpener.GetPipe();
  if (pipe < 0) {
    // EBADF is set so that the XErrno message names a bad descriptor.
    errno = EBADF;
    outError = XErrno().what();
    return -1;
  }
  // A tool that stops reading must not hold the writer past the end of the communicator.
  const int flags = ::fcntl(pipe, F_GETFL);
  // The existing flags are kept, and only O_NONBLOCK is added.
  if (flags < 0 || ::fcntl(pipe, F_SETFL, flags | O_NONBLOCK) != 0) {
    outError = XErrno().what();
    return -1;
  }
  return pipe;
}

std::string CSendToolCommunicator::WriteFrame(int inPipe, const std::vector<UInt8>& inFrame) {
  std::size_t at = 0;
  // Partial writes advance the offset until the whole frame is out, so a frame is never left half
  // written while others follow.
  while (at < inFrame.size()) {
    const ssize_t written = ::write(inPipe, inFrame.data() + at, inFrame.size() - at);
    if (written > 0) {
      at += std::size_t(written);
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // EAGAIN means the pipe is full: the writer waits up to 20 ms for room and checks mStop on
    // each round, so a stop turns the unwritten frame into a failure.
    if (written < 0 && errno == EAGAIN) {
      if (mStop.load()) {
        return "the capture tool did not read its send pipe";
      }
      pollfd ready{inPipe, POLLOUT, 0};
      ::poll(&ready, 1, kStopPollMilliseconds);
      continue;
    }
    // A write that returns 0 sets no errno, so EIO gives the message a cause.
    if (written == 0) {
      errno = EIO;
    }
    std::string error = XErrno().what();
    DiscardPendingSigPipe();
    return error;
  }
  return std::string();
}

void CSendToolCommunicator::SendOnePacket(const void* inPacketData, unsigned long inByteCount) {
  if (inPacketData == nullptr) {
    throw std::invalid_argument("inPacketData must not be NULL");
  }
  if (inByteCount == 0) {
    throw std::invalid_argument("inByteCount <= 0");
  }
  // The body is the 4-byte command followed by the packet, and it must fit kMaxCommandByteCount.
  if (inByteCount > NSendToolComm::kMaxCommandByteCount - sizeof(UInt32)) {
    throw std::invalid_argument("packet longer than the send tool accepts");
  }
  if (gSendToolCommunicatorLog->isDebugEnabled()) {
    gSendToolCommunicatorLog->debug("SendOnePacket() inByteCount=%lu\n%s", inByteCount,
                hexDump(inPacketData, UInt32(inByteCount), 16).c_str());
  }
  std::vector<UInt8> body(sizeof(UInt32) + inByteCount);
  const UInt32 command = NSendToolComm::Command_SendOne;
  std::memcpy(body.data(), &command, sizeof command);
  std::memcpy(body.data() + sizeof command, inPacketData, inByteCount);
  // The packet length is passed as the sent count, so the handler reports packet bytes, not frame
  // bytes. A 60-byte packet gives a 64-byte body and a 68-byte frame, and the handler receives 60.
  Queue(body.data(), body.size(), inByteCount);
}

void CSendToolCommunicator::StartSending(const void* inPacketData, unsigned long inByteCount,
                                         unsigned long inPeriodMilliseconds,
                                         unsigned long inPerPeriodCount) {
  if (inPacketData == nullptr) {
    throw std::invalid_argument("inPacketData must not be NULL");
  }
  if (inPeriodMilliseconds == 0) {
    throw std::invalid_argument("inPeriodMilliseconds <= 0");
  }
  if (inPerPeriodCount == 0) {
    throw std::invalid_argument("inPerPeriodCount <= 0");
  }
  // unsigned long may be wider than 32 bits, so larger values are refused before they are narrowed
  // into StartParam.
  if (inPeriodMilliseconds > 0xFFFFFFFFul || inPerPeriodCount > 0xFFFFFFFFul) {
    throw std::invalid_argument("period and count must fit in 32 bits");
  }
  const unsigned long header = sizeof(UInt32) + sizeof(NSendToolComm::StartParam);
  if (inByteCount > NSendToolComm::kMaxCommandByteCount - header) {
    throw std::invalid_argument("packet longer than the send tool accepts");
  }
  std::vector<UInt8> body(header + inByteCount);
  const UInt32 command = NSendToolComm::Command_Start;
  const NSendToolComm::StartParam param{UInt32(inPeriodMilliseconds), UInt32(inPerPeriodCount)};
  std::memcpy(body.data(), &command, sizeof command);
  std::memcpy(body.data() + sizeof command, &param, sizeof param);
  // A zero-length packet is accepted, and the copy is skipped for it.
  if (inByteCount > 0) {
    std::memcpy(body.data() + header, inPacketData, inByteCount);
  }
  // Write queues with a sent count of 0, so starting a periodic send does not call the sent
  // handler.
  Write(body.data(), body.size());
}

void CSendToolCommunicator::StopSending() {
  const UInt32 command = NSendToolComm::Command_Stop;
  Write(&command, sizeof command);
}

void CSendToolCommunicator::ResetPromiscuousMode() {
  const UInt32 command = NSendToolComm::Command_Promiscuous;
  Write(&command, sizeof command);
}

std::string CSendToolCommunicator::CreatePipe() {
  // The path is unique within this process, and the folder is shared by all callers.
  std::string path = CToolLinkFolder::FreshPath("pipe");
  CreatePipe(path);
  if (gSendToolCommunicatorLog->isDebugEnabled()) {
    gSendToolCommunicatorLog->debug("CreatePipe() path=%s", path.c_str());
  }
  return path;
}

void CSendToolCommunicator::CreatePipe(const std::string& inPipePath) {
  if (inPipePath.empty()) {
    throw std::invalid_argument("inPipePath.size() == 0");
  }
  // mkfifo fails when the path already exists, and the error is thrown as XErrno.
  if (::mkfifo(inPipePath.c_str(), CPipeOpener::kMode) != 0) {
    throw XErrno();
  }
  if (gSendToolCommunicatorLog->isDebugEnabled()) {
    gSendToolCommunicatorLog->debug("CreatePipe() inPipePath=%s", inPipePath.c_str());
  }
}
