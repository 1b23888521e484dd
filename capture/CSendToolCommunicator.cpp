#include "capture/CSendToolCommunicator.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <log4cpp/Category.hh>

#include "capture/CToolLinkFolder.h"
#include "capture/NSendToolComm.h"
#include "foundation/StringUtils.h"
#include "foundation/XErrno.h"

namespace {

log4cpp::Category* gSendToolCommunicatorLog = &log4cpp::Category::getInstance("CSendToolCommunicator");

// Blocks SIGPIPE for the calling thread while it writes, so that a tool that has gone
// away gives EPIPE instead of ending the application; a SIGPIPE raised meanwhile is
// taken off the thread before the old mask returns.
class StNoSigPipe {
 public:
  StNoSigPipe() {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    mWasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &mOldMask);
  }
  ~StNoSigPipe() {
    if (!mWasPending) {
      sigset_t pipeOnly;
      sigemptyset(&pipeOnly);
      sigaddset(&pipeOnly, SIGPIPE);
      const timespec noWait{0, 0};
      int saved = errno;
      while (sigtimedwait(&pipeOnly, nullptr, &noWait) > 0) {
      }
      errno = saved;
    }
    pthread_sigmask(SIG_SETMASK, &mOldMask, nullptr);
  }
  StNoSigPipe(const StNoSigPipe&) = delete;
  StNoSigPipe& operator=(const StNoSigPipe&) = delete;

 private:
  sigset_t mOldMask;
  bool mWasPending;
};

void WriteAll(int fd, const void* data, size_t byteCount) {
  const UInt8* bytes = static_cast<const UInt8*>(data);
  while (byteCount > 0) {
    ssize_t written = ::write(fd, bytes, byteCount);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      throw XErrno();
    }
    bytes += written;
    byteCount -= size_t(written);
  }
}

}  // namespace

CSendToolCommunicator::CSendToolCommunicator(const std::string& inPipePath,
                                             CRingBufferContiguous& inFeedbackBuffer)
    : mPipeOpener(inPipePath, O_WRONLY), mFeedbackBuffer(inFeedbackBuffer) {}

CSendToolCommunicator::~CSendToolCommunicator() = default;

CRingBufferContiguous& CSendToolCommunicator::GetFeedbackBuffer() { return mFeedbackBuffer; }

int CSendToolCommunicator::GetPipe() { return mPipeOpener.GetPipe(); }

void CSendToolCommunicator::Write(const void* inData, unsigned long inByteCount) {
  if (inData == nullptr) {
    throw std::invalid_argument("inData must not be NULL");
  }
  if (inByteCount == 0) {
    throw std::invalid_argument("inByteCount <= 0");
  }
  if (inByteCount > NSendToolComm::kMaxCommandByteCount) {
    throw std::invalid_argument("inByteCount > NSendToolComm::kMaxCommandByteCount");
  }
  std::lock_guard lock(mWriteMutex);
  if (!mPipeOpener.WaitForOpen(mOpenTimeoutMilliseconds)) {
    throw std::runtime_error("the capture tool did not open its end of the send pipe");
  }
  const int pipe = mPipeOpener.GetPipe();
  const UInt32 count = UInt32(inByteCount);
  StNoSigPipe noSigPipe;
  if (pipe < 0) {
    errno = EBADF;
    throw XErrno();
  }
  WriteAll(pipe, &count, sizeof count);
  WriteAll(pipe, inData, inByteCount);
}

void CSendToolCommunicator::SendOnePacket(const void* inPacketData, unsigned long inByteCount) {
  if (inPacketData == nullptr) {
    throw std::invalid_argument("inPacketData must not be NULL");
  }
  if (inByteCount == 0) {
    throw std::invalid_argument("inByteCount <= 0");
  }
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
  Write(body.data(), body.size());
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
  if (inByteCount > 0) {
    std::memcpy(body.data() + header, inPacketData, inByteCount);
  }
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
  if (::mkfifo(inPipePath.c_str(), CPipeOpener::kMode) != 0) {
    throw XErrno();
  }
  if (gSendToolCommunicatorLog->isDebugEnabled()) {
    gSendToolCommunicatorLog->debug("CreatePipe() inPipePath=%s", inPipePath.c_str());
  }
}
