/*
 * Carries out commands that arrive on a pipe by sending raw Ethernet frames on a packet socket
 * bound to one device. The listener thread started by StartListening waits for the pipe to open,
 * reads length-prefixed commands into a fixed buffer, and passes the command word and payload to
 * DispatchCommand. DispatchCommand routes each command to SendOne, Start, Stop or Promiscuous.
 * Start keeps a copy of a frame and arms mTimer, whose Run sends it a set number of times each
 * period. Results and failures go to the feedback ring through ReportStatus, which serializes
 * writes from the listener and timer threads.
 */
#include "capturetool/CSendTool.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <log4cpp/Category.hh>

#include "capture/CCaptureToolMemory.h"
#include "capturetool/CCaptureTool.h"
#include "capturetool/ToolGuard.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/XErrno.h"

namespace {

log4cpp::Category* gSendToolLog = &log4cpp::Category::getInstance("CSendTool");

// The listener's buffer holds one whole command (command word plus payload); a larger count is
// drained in pieces of this size rather than stored.
constexpr UInt32 kCommandBufferByteCount = NSendToolComm::kMaxCommandByteCount;

}  // namespace

CSendTool::CSendTool(const std::string& inDeviceName, const std::string& inPipePath,
                     CRingBufferContiguous& inFeedbackBuffer, CCaptureTool* inCaptureTool,
                     int inOpenedPipe)
    : mDeviceName(inDeviceName.empty() ? throw std::invalid_argument("0 == inDeviceName.size()")
                                       : inDeviceName),
      mPipeOpener(inPipePath, O_RDONLY | O_NONBLOCK, inOpenedPipe),
      mFeedbackBuffer(inFeedbackBuffer),
      mTimer(*this),
      mCaptureTool(inCaptureTool) {
  // This nonblocking eventfd lets the destructor wake a listener blocked in ReadExactly's poll; if
  // it cannot be made, construction fails with the errno error.
  mWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (mWakeFd < 0) {
    throw XErrno();
  }
}

CSendTool::~CSendTool() {
  // mStopping is set before the wake write, so a listener woken by poll, or looping in
  // WaitForOpen, sees the stop either way.
  mStopping = true;
  if (mListenerThread != nullptr) {
    const UInt64 one = 1;
    ssize_t ignored = ::write(mWakeFd, &one, sizeof one);
    (void)ignored;
    ::pthread_join(*mListenerThread, nullptr);
    mListenerThread.reset();
  }
  // The listener is joined first so no command can restart the timer; mStopSending then ends a
  // running batch, and the timer stops before mPacketData is freed so Run never reads a freed
  // frame.
  mStopSending = true;
  mTimer.Stop();
  mPacketData.reset();
  if (mSocket >= 0) {
    ::close(mSocket);
    mSocket = -1;
  }
  ::close(mWakeFd);
}

void CSendTool::OpenSocket() {
  sockaddr_ll address{};
  const int fd = OpenBoundSocket(mDeviceName, address);
  AdoptSocket(fd, address);
}

void CSendTool::AdoptSocket(int inSocket, const sockaddr_ll& inAddress) {
  // The instance owns the adopted descriptor: an earlier one is closed here, and the last one is
  // closed in the destructor.
  if (mSocket >= 0) {
    ::close(mSocket);
  }
  mAddress = inAddress;
  mSocket = inSocket;
  if (gSendToolLog->isDebugEnabled()) {
    gSendToolLog->debug("OpenSocket() device=%s index=%d", mDeviceName.c_str(), inAddress.sll_ifindex);
  }
}

int CSendTool::OpenBoundSocket(const std::string& inDeviceName, sockaddr_ll& outAddress) {
  // IFNAMSIZ counts the terminating zero, so with IFNAMSIZ 16 a 15-character name passes and a
  // 16-character one is refused.
  if (inDeviceName.size() >= IFNAMSIZ) {
    throw std::invalid_argument("device name \"" + inDeviceName + "\" is longer than the " +
                                std::to_string(IFNAMSIZ - 1) +
                                " characters an interface name can have");
  }
  // Protocol 0: the socket only sends, it receives nothing.
  int fd;
  {
    // The guard makes cap_net_raw effective only when it is permitted but not yet effective. It
    // holds it only for the socket call and lowers it at the end of the block.
    ToolGuard::StRawCapability raw;
    fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
  }
  if (fd < 0 && (errno == EPERM || errno == EACCES)) {
    // Said in full: the tool may have been started by hand.
    char self[PATH_MAX] = {};
    // readlink writes no terminating zero, so the returned length builds the path; on failure a
    // fixed program name is used instead.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string path = length > 0 ? std::string(self, size_t(length)) : "SkelvarCaptureTool";
    throw std::runtime_error("the tool lacks cap_net_raw, which capture and sending need; as root, "
                             "run: setcap cap_net_raw,cap_net_admin+ep " + path +
                             " (or start it as root)");
  }
  if (fd < 0) {
    throw XErrno();
  }
  // An unknown name gives index 0; the XErrno is built before close so that close cannot overwrite
  // errno.
  const unsigned int index = ::if_nametoindex(inDeviceName.c_str());
  if (index == 0) {
    XErrno error;
    ::close(fd);
    throw std::runtime_error("no interface " + inDeviceName + ": " + error.what());
  }
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  // Protocol 0 here too keeps the bound socket from receiving frames; the stored address later
  // serves as sendto's destination.
  address.sll_protocol = 0;
  address.sll_ifindex = int(index);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    XErrno error;
    ::close(fd);
    throw error;
  }
  outAddress = address;
  return fd;
}

void CSendTool::StartListening() {
  if (mListenerThread != nullptr) {
    throw std::runtime_error("already listening");
  }
  // The handle is stored in mListenerThread only after pthread_create succeeds, so the destructor
  // joins only a thread that exists. pthread_create returns its error instead of setting errno,
  // which is why it is copied into errno.
  auto thread = std::make_unique<pthread_t>();
  int result = ::pthread_create(thread.get(), nullptr, &CSendTool::ListenerThread, this);
  if (result != 0) {
    errno = result;
    throw XErrno();
  }
  mListenerThread = std::move(thread);
}

int CSendTool::GetPipe() { return mPipeOpener.GetPipe(); }

void* CSendTool::ListenerThread(void* inArg) {
  if (inArg == nullptr) {
    gSendToolLog->error(" NULL == that, send packet thread exiting");
    return nullptr;
  }
  static_cast<CSendTool*>(inArg)->Listen();
  return nullptr;
}

void CSendTool::Listen() {
  try {
    // The pipe is polled for a writer in 100 ms steps, so a destructor's mStopping is noticed even
    // when no writer ever opens it.
    while (!mPipeOpener.WaitForOpen(100)) {
      if (mStopping) {
        return;
      }
    }
    const int pipe = mPipeOpener.GetPipe();
    if (pipe < 0) {
      throw std::runtime_error("could not open communication pipe with Skelvar");
    }
    // Each command is a 4-byte count, then that many bytes, the first four being the command word.
    // For example, count 12 gives the command plus 8 payload bytes.
    std::vector<UInt8> buffer(kCommandBufferByteCount);
    for (;;) {
      UInt32 count = 0;
      if (!ReadExactly(pipe, &count, sizeof count)) {
        return;
      }
      // An oversized command is read and dropped so that the next read starts on a count again.
      if (count > kCommandBufferByteCount) {
        gSendToolLog->error("ListenerThread command byte count too large, ignoring this command.  "
                    "byte count=%u max=%u",
                    count, kCommandBufferByteCount);
        if (!Discard(pipe, count, buffer.data())) {
          return;
        }
        continue;
      }
      if (!ReadExactly(pipe, buffer.data(), count)) {
        return;
      }
      if (gSendToolLog->isDebugEnabled()) {
        gSendToolLog->debug("ListenerThread read byteCount=%u\n%s", count,
                    hexDump(buffer.data(), count, 16).c_str());
      }
      // A count below 4 cannot hold a command word and is skipped without a report.
      if (count < sizeof(UInt32)) {
        continue;
      }
      UInt32 command;
      // memcpy avoids an unaligned read; the word is taken in host byte order.
      std::memcpy(&command, buffer.data(), sizeof command);
      DispatchCommand(command, buffer.data() + sizeof command, count - sizeof command);
    }
  } catch (const std::exception& e) {
    // Any exception ends the listener for good: after this failure record, no more commands are
    // read.
    ReportStatus(SToolStatus::SendFailure(e.what()));
  } catch (...) {
    ReportStatus(
        SToolStatus::SendFailure("unknown error squelched in ListenerThread(), send packet disabled"));
  }
}

bool CSendTool::ReadExactly(int inPipe, void* outBuffer, size_t inByteCount) {
  UInt8* bytes = static_cast<UInt8*>(outBuffer);
  size_t got = 0;
  while (got < inByteCount) {
    // Polling the eventfd together with the pipe lets destruction interrupt a wait; as the pipe is
    // nonblocking, EAGAIN goes back to poll.
    pollfd ready[2] = {{inPipe, POLLIN, 0}, {mWakeFd, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw XErrno();
    }
    // A stop request wins over data waiting on the pipe.
    if (mStopping || (ready[1].revents & POLLIN) != 0) {
      return false;
    }
    ssize_t result = ::read(inPipe, bytes + got, inByteCount - got);
    if (result < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        continue;
      }
      throw XErrno();
    }
    if (result == 0) {
      // The application closed its end: it is going away, and so is sending.
      gSendToolLog->debug("ListenerThread end of the send pipe, listener ending");
      return false;
    }
    got += size_t(result);
    if (got < inByteCount && gSendToolLog->isDebugEnabled()) {
      gSendToolLog->debug("ListenerThread read=%zd awaiting=%zu", result, inByteCount - got);
    }
  }
  return true;
}

bool CSendTool::Discard(int inPipe, UInt32 inByteCount, UInt8* ioBuffer) {
  while (inByteCount > 0) {
    // For example, 2.5 buffers' worth is read as one buffer, one buffer, then half a buffer.
    const UInt32 piece = inByteCount < kCommandBufferByteCount ? inByteCount
                                                               : kCommandBufferByteCount;
    if (!ReadExactly(inPipe, ioBuffer, piece)) {
      return false;
    }
    inByteCount -= piece;
  }
  return true;
}

void CSendTool::DispatchCommand(UInt32 inCommand, const void* inData,
                                unsigned long inByteCount) {
  if (gSendToolLog->isDebugEnabled()) {
    gSendToolLog->debug("DispatchCommand() command=%s byteCount=%lu\n%s", char4(inCommand).c_str(),
                inByteCount, hexDump(inData, UInt32(inByteCount), 16).c_str());
  }
  try {
    switch (inCommand) {
      case NSendToolComm::Command_SendOne:
        SendOne(inData, inByteCount);
        break;
      case NSendToolComm::Command_Start:
        Start(inData, inByteCount);
        break;
      case NSendToolComm::Command_Stop:
        Stop();
        break;
      case NSendToolComm::Command_Promiscuous:
        Promiscuous();
        break;
      default: {
        std::ostringstream text;
        text << "unknown command: " << inCommand << " 0x" << std::hex << inCommand << " "
             << char4(inCommand);
        throw std::runtime_error(text.str());
      }
    }
  } catch (const std::exception& e) {
    ReportStatus(SToolStatus::SendFailure(e.what()));
  } catch (...) {
    ReportStatus(SToolStatus::SendFailure("unknown error squelched in DispatchCommand()"));
  }
}

void CSendTool::SendOne(const void* inData, unsigned long inByteCount) {
  if (inData == nullptr) {
    throw std::invalid_argument("NULL == inData");
  }
  if (inByteCount == 0) {
    throw std::invalid_argument("inByteCount <= 0");
  }
  // The comm hook replaces the whole send, including counting and the Sent record. The send hook
  // replaces only sendto, so counting and reporting still happen.
  if (ICommTestHook* hook = mCommTestHook) {
    hook->SendOne(inData, inByteCount);
    return;
  }
  if (ISendTestHook* hook = mSendTestHook) {
    hook->SendOne(inData, inByteCount);
  } else {
    ssize_t result = ::sendto(mSocket, inData, inByteCount, 0,
                              reinterpret_cast<const sockaddr*>(&mAddress), sizeof mAddress);
    // errno is saved at once because the debug logging below may change it.
    const int error = errno;
    if (gSendToolLog->isDebugEnabled()) {
      gSendToolLog->debug(" sendto() returned result(sent byteCount)=%zd", result);
    }
    // With counters set, a refused frame is counted and the run continues, and only the first
    // refusal in a row is logged. Without counters, the error is thrown and becomes a failure
    // record.
    if (result < 0 && mCounters != nullptr) {
      mCounters->AddRefusedPacket(UInt32(error));
      if (mRefusedInRow.fetch_add(1) == 0) {
        gSendToolLog->error("the network refused a frame (%s); frames are counted as refused until one goes out",
                            std::strerror(error));
      }
      return;
    }
    if (result < 0) {
      errno = error;
      throw XErrno();
    }
  }
  if (mCounters != nullptr) {
    mCounters->AddSentPacket(inByteCount);
  }
  // exchange resets the run of refusals and logs the recovery once per run.
  if (const UInt64 refused = mRefusedInRow.exchange(0); refused != 0) {
    gSendToolLog->info("a frame went out again after %llu refused", static_cast<unsigned long long>(refused));
  }
  // Every frame that goes out, including each one sent by Run, writes a Sent record.
  ReportStatus(SToolStatus::Sent());
}

void CSendTool::Start(const void* inData, unsigned long inByteCount) {
  if (inData == nullptr) {
    throw std::invalid_argument("inData NULL");
  }
  // The bytes after the fixed StartParam are the frame; memcpy copies the struct because the
  // payload may be unaligned.
  if (inByteCount < sizeof(NSendToolComm::StartParam)) {
    throw std::invalid_argument("inByteCount < sizeof( NSendToolComm::StartParam )");
  }
  NSendToolComm::StartParam param;
  std::memcpy(&param, inData, sizeof param);
  Start(param, static_cast<const UInt8*>(inData) + sizeof param,
        inByteCount - sizeof param);
}

void CSendTool::Start(const NSendToolComm::StartParam& inParam, const void* inData,
                      unsigned long inByteCount) {
  if (ICommTestHook* hook = mCommTestHook) {
    hook->Start(inParam, inData, inByteCount);
    return;
  }
  // The period drives a timer: 0 would send without pause, and the Time Manager reads
  // negative periods as microseconds.
  if (inParam.mPeriodMilliseconds == 0 || inParam.mPeriodMilliseconds > 0x7FFFFFFF) {
    throw std::invalid_argument("period must be from 1 to 2147483647 milliseconds");
  }
  if (inParam.mPeriodSendCount == 0) {
    throw std::invalid_argument("send count per period must be greater than 0");
  }
  if (inData == nullptr || inByteCount == 0) {
    throw std::invalid_argument("inByteCount <= 0");
  }
  // The timer is stopped before the frame is replaced: Run never sees a half-made one.
  mStopSending = true;
  mTimer.Stop();
  // The frame is copied, since the command buffer is reused for the next command; the pointer and
  // count are both set before mStopSending is cleared.
  auto copy = std::make_unique<UInt8[]>(inByteCount);
  std::memcpy(copy.get(), inData, inByteCount);
  mPacketData = std::move(copy);
  mPacketDataByteCount = UInt32(inByteCount);
  mPeriodMilliseconds = inParam.mPeriodMilliseconds;
  mPeriodSendCount = inParam.mPeriodSendCount;
  mStopSending = false;
  // The check above keeps the period within SInt32's positive range, so this cast cannot turn it
  // negative.
  mTimer.Start(SInt32(mPeriodMilliseconds));
}

void CSendTool::Stop() {
  if (ICommTestHook* hook = mCommTestHook) {
    hook->Stop();
    return;
  }
  mStopSending = true;
  mTimer.Stop();
}

void CSendTool::Promiscuous() {
  if (mCaptureTool != nullptr) {
    mCaptureTool->Repromiscuousate();
  }
  // Without a capture tool nothing is reopened, yet Reopened is still reported.
  ReportStatus(SToolStatus::Reopened());
}

void CSendTool::Run() {
  // The flag is checked before each frame, so Stop or a new Start ends a batch between frames. For
  // example, a send count of 3 sends three frames per period.
  for (UInt32 i = 0; i < mPeriodSendCount && !mStopSending; ++i) {
    SendOne(mPacketData.get(), mPacketDataByteCount);
  }
}

void CSendTool::ReportStatus(const SToolStatus& inStatus) {
  try {
    // The listener and the timer can both report, so the ring is written under the mutex; a full
    // ring drops the record with only a debug line.
    std::lock_guard lock(mFeedbackMutex);
    if (!inStatus.Write(mFeedbackBuffer)) {
      gSendToolLog->debug("ReportStatus feedback ring full, lost: %s", inStatus.GetText().c_str());
    }
  }
  SquelchExceptions_(*gSendToolLog, log4cpp::Priority::DEBUG, "ReportStatus")
}

void CSendTool::SendTimerProc(TMTask*) {}
