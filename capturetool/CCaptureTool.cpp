#include "capturetool/CCaptureTool.h"

#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/filter.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <log4cpp/Category.hh>

#include "capturetool/CSendTool.h"
#include "capturetool/ToolGuard.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LException.h"
#include "platform/toolbox/Timing.h"

namespace {

log4cpp::Category* gLog = &log4cpp::Category::getInstance("CCaptureTool");

std::string EntryText(int index, const char* what) {
  return "argv[ " + std::to_string(index) + " ] must not be " + what;
}

// The byte count of the shared block: decimal digits only, from the smallest block the
// layout can use to 1 GiB.
unsigned long ParseByteCount(const char* text) {
  const std::string tooSmall = "argv[ 2 ] must be an integer, " +
                               std::to_string(CCaptureTool::kMinSharedByteCount) + " or greater";
  unsigned long value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') {
      throw std::invalid_argument(tooSmall);
    }
    value = value * 10 + unsigned(*p - '0');
    if (value > CCaptureTool::kMaxSharedByteCount) {
      throw std::invalid_argument("argv[ 2 ] must be " +
                                  std::to_string(CCaptureTool::kMaxSharedByteCount) +
                                  " or less");
    }
  }
  if (value < CCaptureTool::kMinSharedByteCount) {
    throw std::invalid_argument(tooSmall);
  }
  return value;
}

UInt64 RealMicroseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return UInt64(now.tv_sec) * 1000000u + UInt64(now.tv_nsec) / 1000u;
}

// The latest delivery request (microseconds since 1970), set by the delivery signal and
// taken by the capture loop; 0 when none waits.
std::atomic<UInt64> gDeliverAskedAt{0};

void NoteDeliverAsked(UInt64 asked) {
  UInt64 before = gDeliverAskedAt.load(std::memory_order_relaxed);
  while (asked > before && !gDeliverAskedAt.compare_exchange_weak(before, asked, std::memory_order_relaxed)) {
  }
}

void OnDeliverSignal(int, siginfo_t* info, void*) {
  UInt64 asked = 0;
  if (info != nullptr && info->si_code == SI_QUEUE) {
    asked = UInt64(reinterpret_cast<uintptr_t>(info->si_value.sival_ptr));
  }
  // A plain signal carries no time: it was made by now.
  NoteDeliverAsked(asked != 0 ? asked : RealMicroseconds());
}

// Closes the libpcap handle on every way out.
class StPCap {
 public:
  explicit StPCap(pcap_t* pcap) : mPCap(pcap) {}
  ~StPCap() {
    if (mPCap != nullptr) {
      pcap_close(mPCap);
    }
  }
  StPCap(const StPCap&) = delete;
  StPCap& operator=(const StPCap&) = delete;
  pcap_t* get() const { return mPCap; }

 private:
  pcap_t* mPCap;
};

}  // namespace

CCaptureTool::CCaptureTool(int argc, const char* const* argv) {
  if (argc != 5) {
    throw std::invalid_argument("argc must be 5");
  }
  if (argv == nullptr) {
    throw std::invalid_argument("argv must not be null");
  }
  for (int i = 0; i < 5; ++i) {
    if (argv[i] == nullptr) {
      throw std::invalid_argument(EntryText(i, "null"));
    }
    if (argv[i][0] == '\0') {
      throw std::invalid_argument(EntryText(i, "empty"));
    }
  }
  const unsigned long byteCount = ParseByteCount(argv[2]);
  mDeviceName = argv[3];
  if (mDeviceName.size() >= IFNAMSIZ) {
    throw std::invalid_argument("device name \"" + mDeviceName + "\" is longer than the " +
                                std::to_string(IFNAMSIZ - 1) +
                                " characters an interface name can have");
  }
  mSendPipePath = argv[4];
  if (gLog->isDebugEnabled()) {
    gLog->debug(" send pipe path=%s", mSendPipePath.c_str());
  }

  mSharedMemory = std::make_unique<CSharedFileMemoryBlock>(argv[1], byteCount,
                                                           CSharedFileMemoryBlock::kOpenPrivate);
  if (mSharedMemory->get() == nullptr) {
    ULog4Cpp::ThrowNull("sharedMemory", __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  mMemory = std::make_unique<CCaptureToolMemory>(mSharedMemory->get(), byteCount);
  // Armed before the application hears of the tool, so that a tool whose application
  // never takes over the deadline does not run for ever.
  mMemory->SetWatchdogTimer(TickCount() + kStartWatchdogTicks);

  // The first message the application waits for.
  const SInt32 pid = SInt32(::getpid());
  CRingBufferContiguous::StWriteBuffer block(mMemory->GetCaptureFeedbackBuffer(), sizeof pid);
  std::memcpy(block.get(), &pid, sizeof pid);
}

CCaptureTool::~CCaptureTool() {
  if (mOpenedAhead != nullptr) {
    pcap_close(mOpenedAhead);
  }
  for (int fd : {mPipeAhead, mSocketAhead}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  mSendTool.reset();
  mMemory.reset();
  mSharedMemory.reset();
}

CSendTool& CCaptureTool::GetSendTool() {
  if (mSendTool == nullptr) {
    auto sendTool = std::make_unique<CSendTool>(mDeviceName, mSendPipePath,
                                                mMemory->GetSendFeedbackBuffer(), this,
                                                std::exchange(mPipeAhead, -1));
    sendTool->SetCounters(mMemory.get());
    if (mSocketAhead >= 0) {
      sendTool->AdoptSocket(std::exchange(mSocketAhead, -1), mSocketAddress);
    } else {
      sendTool->OpenSocket();
    }
    mSendTool = std::move(sendTool);
  }
  return *mSendTool;
}

void CCaptureTool::Repromiscuousate() { mNeedsRepromiscuation = true; }

void CCaptureTool::InstallDeliverSignal() {
  struct sigaction action {};
  action.sa_sigaction = &OnDeliverSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(kToolDeliverSignal, &action, nullptr);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, kToolDeliverSignal);
  ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

void CCaptureTool::AskToDeliver(UInt64 inAskedMicroseconds) { NoteDeliverAsked(inAskedMicroseconds); }

void CCaptureTool::BeginDelivery(UInt64 inRequestMicroseconds) {
  mDelivering = true;
  if (inRequestMicroseconds > mDeliverFrom) {
    // The device's counts must be taken anew, after this request.
    mDeliverFrom = inRequestMicroseconds;
    mDeliverCounted = false;
  }
  gLog->debug("delivery asked for at %llu", static_cast<unsigned long long>(mDeliverFrom));
}

void CCaptureTool::NoteDeviceCounts(UInt32 inReceived, UInt32 inDropped, UInt64 inNowMicroseconds) {
  if (!mDelivering || mDeliverCounted || inNowMicroseconds < mDeliverFrom + kDeliverStampMarginMicroseconds) {
    return;
  }
  // Every frame the device took in and did not drop is read in order: once this many
  // have been, so have all it held at the request.
  mDeliverTarget = inReceived - inDropped;
  mDeliverCounted = true;
}

bool CCaptureTool::FinishDeliveryIfDone() {
  if (!mDelivering || mHeldBack) {
    return false;
  }
  const bool readPast = mLastFrameMicroseconds > mDeliverFrom + kDeliverStampMarginMicroseconds;
  const bool readAll = mDeliverCounted && SInt32(mFramesRead - mDeliverTarget) >= 0;
  if (!readPast && !readAll) {
    return false;
  }
  // Drops in a tail that may reach past the request wait for the verdict on it.
  if (mTailAwaits && mDeliverFrom < mTailLook) {
    return false;
  }
  // The drops so far come first, so that the application counts them with the frames.
  ReportDrops(true);
  ReportStatus(SToolStatus::Delivered(mDeliverFrom, DropsThrough(mDeliverFrom)));
  mDelivering = false;
  gLog->debug("delivered every frame up to %llu", static_cast<unsigned long long>(mDeliverFrom));
  return true;
}

bool CCaptureTool::RefuseOutgoingCopies(int inSocket) {
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_B | BPF_ABS, UInt32(SKF_AD_OFF + SKF_AD_PKTTYPE)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PACKET_OUTGOING, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, 0),
      BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu),
  };
  sock_fprog program{UInt16(std::size(code)), code};
  if (::setsockopt(inSocket, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0) {
    gLog->warn("outgoing copies on the loopback device not refused: %s", std::strerror(errno));
    return false;
  }
  return true;
}

void CCaptureTool::ReportStatus(const SToolStatus& inStatus) {
  try {
    if (!inStatus.Write(mMemory->GetCaptureFeedbackBuffer())) {
      gLog->debug("ReportStatus feedback ring full, lost: %s", inStatus.GetText().c_str());
    }
  }
  SquelchExceptions_(*gLog, log4cpp::Priority::DEBUG, "ReportStatus")
}

std::string CCaptureTool::FeedbackText(const std::exception& inException) {
  if (const auto* pp = dynamic_cast<const LException*>(&inException)) {
    std::ostringstream text;
    text << "err=" << pp->GetErrorCode() << " (" << char4(UInt32(pp->GetErrorCode())) << ") "
         << pp->what();
    return text.str();
  }
  return inException.what();
}

void CCaptureTool::Start() {
  ReportStatus(SToolStatus::Started());
  char errorBuffer[PCAP_ERRBUF_SIZE];
  std::memset(errorBuffer, 0, sizeof errorBuffer);
  try {
    for (;;) {
      mNeedsRepromiscuation = false;
      errorBuffer[0] = '\0';
      StPCap pcap(mOpenedAhead != nullptr ? std::exchange(mOpenedAhead, nullptr)
                                          : OpenDevice(errorBuffer));
      if (pcap.get() == nullptr) {
        if (ReportIfDeviceGone()) {
          break;
        }
        if (errorBuffer[0] != '\0') {
          gLog->error("pcap_open_live() returned error %s", errorBuffer);
          throw std::runtime_error(errorBuffer);
        }
        ULog4Cpp::ThrowNull("pcap", __func__, UDebugging::FileName(__FILE__), __LINE__);
      }
      // A handle with a text is a warning (for example about promiscuous mode).
      if (errorBuffer[0] != '\0') {
        gLog->warn("pcap_open_live() warning %s", errorBuffer);
      }
      if (pcap_datalink(pcap.get()) != DLT_EN10MB) {
        throw std::runtime_error("device " + mDeviceName + " is not an Ethernet device");
      }
      if (pcap_setnonblock(pcap.get(), 1, errorBuffer) != 0) {
        throw std::runtime_error(errorBuffer);
      }
      mPromiscuousAddressLength = 0;
      if (gLog->isDebugEnabled()) {
        gLog->debug(" pcap_open_live() success, pcap=%p", static_cast<void*>(pcap.get()));
      }
      int result = MyPCapLoop(pcap.get(), &CCaptureTool::PCapCallback,
                              reinterpret_cast<u_char*>(this));
      gLog->debug("pcap_loop() returned %d", result);
      if (result < 0) {
        gLog->error("pcap error: %s", pcap_geterr(pcap.get()));
      }
      if (ReportIfDeviceGone()) {
        break;
      }
      ReportStatus(SToolStatus::CaptureEnded(result));
      // A device that fails at once must not make the loop spin.
      ::usleep(kReadTimeoutMilliseconds * 1000);
    }
  } catch (const std::exception& e) {
    ReportStatus(SToolStatus::Failure(FeedbackText(e)));
  } catch (...) {
    ReportStatus(SToolStatus::Failure("unknown (...) exception"));
  }
  gLog->error("Start ending, capture disabled");
}

void CCaptureTool::ReportSetUpFailure(const std::exception& inException) {
  if (!ReportIfDeviceGone()) {
    ReportStatus(SToolStatus::Failure(FeedbackText(inException)));
  }
}

bool CCaptureTool::ReportIfDeviceGone() {
  if (::if_nametoindex(mDeviceName.c_str()) != 0) {
    return false;
  }
  gLog->error("the capture device %s is no longer there", mDeviceName.c_str());
  ReportStatus(SToolStatus::DeviceGone(mDeviceName));
  return true;
}

bool CCaptureTool::Rearm(pcap_t* inPCap) {
  const int fd = pcap_fileno(inPCap);
  const unsigned index = ::if_nametoindex(mDeviceName.c_str());
  if (fd < 0 || index == 0) {
    gLog->warn("promiscuous mode not re-armed: no capture socket or no device %s", mDeviceName.c_str());
    return false;
  }
  packet_mreq membership{};
  membership.mr_ifindex = int(index);
  membership.mr_type = PACKET_MR_PROMISC;
  membership.mr_alen = UInt16(1 - mPromiscuousAddressLength);
  if (::setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
    gLog->warn("promiscuous mode not re-armed on %s: %s", mDeviceName.c_str(), std::strerror(errno));
    return false;
  }
  membership.mr_alen = UInt16(mPromiscuousAddressLength);
  if (::setsockopt(fd, SOL_PACKET, PACKET_DROP_MEMBERSHIP, &membership, sizeof membership) != 0) {
    gLog->debug("Rearm() the previous membership was not there: %s", std::strerror(errno));
  }
  mPromiscuousAddressLength = 1 - mPromiscuousAddressLength;
  gLog->debug("promiscuous mode re-armed on %s", mDeviceName.c_str());
  return true;
}

void CCaptureTool::OpenAhead() {
  if (mSendTool == nullptr && mPipeAhead < 0) {
    const int pipe = ::open(mSendPipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (pipe < 0) {
      throw std::runtime_error("could not open the send pipe " + mSendPipePath + ": " +
                               std::strerror(errno));
    }
    struct stat info;
    if (::fstat(pipe, &info) != 0 || !S_ISFIFO(info.st_mode)) {
      ::close(pipe);
      throw std::runtime_error("send pipe is not a FIFO: " + mSendPipePath);
    }
    mPipeAhead = pipe;
  }
  if (mSendTool == nullptr && mSocketAhead < 0) {
    mSocketAhead = CSendTool::OpenBoundSocket(mDeviceName, mSocketAddress);
  }
  if (mOpenedAhead != nullptr) {
    return;
  }
  char errorBuffer[PCAP_ERRBUF_SIZE] = {};
  mOpenedAhead = OpenDevice(errorBuffer);
  if (mOpenedAhead != nullptr && errorBuffer[0] != '\0') {
    gLog->warn("pcap_open_live() warning %s", errorBuffer);
  }
}

int CCaptureTool::MyPCapLoop(pcap_t* inPCap, pcap_handler inCallback, u_char* inUserData) {
  // Each read waits at most one time-out, also on a quiet network, so that the watchdog
  // and a reopen request are noticed within about a third of a second. The wait is the
  // one place where a delivery request may arrive: it cuts the wait short.
  const int fd = pcap_get_selectable_fd(inPCap);
  sigset_t waitMask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &waitMask);
  sigdelset(&waitMask, kToolDeliverSignal);
  CRingBufferContiguous& ring = mMemory->GetPacketBuffer();
  // The kernel counts each opening of the device from 0; a delivery under way takes the
  // new device's counts.
  mLastKernelDrops = 0;
  mLastInterfaceDrops = 0;
  mFramesRead = 0;
  PlaceAllDropSpans();
  mDeliverCounted = false;
  int result = 0;
  while (result >= 0) {
    if (mNeedsRepromiscuation.exchange(false)) {
      Rearm(inPCap);
    }
    CheckWatchdog();
    if (const UInt64 asked = gDeliverAskedAt.exchange(0, std::memory_order_relaxed); asked != 0) {
      BeginDelivery(asked);
    }
    CountDeviceDrops(inPCap);
    FinishDeliveryIfDone();
    if (mHeldBack && !WriteHeldBack()) {
      // The application has not made room yet; the device's buffer holds what comes.
      ::usleep(kHeldBackWaitMicroseconds);
      continue;
    }
    if (fd >= 0) {
      long wait = kReadTimeoutMilliseconds;
      if (mDelivering && !mDeliverCounted) {
        // The device's counts are due at the end of the request's margin.
        const UInt64 due = mDeliverFrom + kDeliverStampMarginMicroseconds;
        const UInt64 now = RealMicroseconds();
        wait = now >= due ? 0 : std::min<long>(wait, long((due - now + 999) / 1000));
      }
      const timespec timeout{wait / 1000, (wait % 1000) * 1000000};
      pollfd ready{fd, POLLIN, 0};
      if (::ppoll(&ready, 1, &timeout, &waitMask) < 0 && errno != EINTR) {
        gLog->error("poll() failed: %s", std::strerror(errno));
        return -1;
      }
    }
    // The frames of one read go into the ring as one batch: their blocks are visible one
    // by one, the write head moves once.
    ring.BeginWriteBatch();
    mReading = inPCap;
    result = pcap_dispatch(inPCap, -1, inCallback, inUserData);
    mReading = nullptr;
    ring.EndWriteBatch();
    ReportDrops(result == 0);
    if (result == PCAP_ERROR_BREAK && mHeldBack) {
      result = 0;  // stopped by a frame that waits for room
    }
    if (mDelivering && result >= 0) {
      FinishDeliveryIfDone();
    }
  }
  return result;
}

void CCaptureTool::HoldBack(const pcap_pkthdr& inHeader, const u_char* inData) {
  const UInt32 frameLength = inHeader.caplen < inHeader.len ? inHeader.caplen : inHeader.len;
  mHeldBackHeader = inHeader;
  mHeldBackData.assign(inData, inData + frameLength);
  mHeldBack = true;
  pcap_breakloop(mReading);
}

bool CCaptureTool::WriteHeldBack() {
  if (!WritePacket(mHeldBackHeader, mHeldBackData.data())) {
    return false;
  }
  mHeldBack = false;
  return true;
}

void CCaptureTool::CountDeviceDrops(pcap_t* inPCap) {
  pcap_stat stats{};
  if (pcap_stats(inPCap, &stats) != 0) {
    return;
  }
  const UInt64 before = mDeviceDropCount;
  AddDeviceDrops(stats.ps_drop, stats.ps_ifdrop);
  NoteDeviceDropSpan(mDeviceDropCount - before, stats.ps_recv - stats.ps_drop, RealMicroseconds());
  if (mDelivering) {
    NoteDeviceCounts(stats.ps_recv, stats.ps_drop, RealMicroseconds());
  }
}

void CCaptureTool::AddDeviceDrops(UInt32 inKernelDropCount, UInt32 inInterfaceDropCount) {
  // Both are running counts that wrap at 32 bits.
  const UInt32 added = (inKernelDropCount - mLastKernelDrops) + (inInterfaceDropCount - mLastInterfaceDrops);
  if (added == 0) {
    return;
  }
  mLastKernelDrops = inKernelDropCount;
  mLastInterfaceDrops = inInterfaceDropCount;
  mDeviceDropCount += added;
  mMemory->AddDroppedPacketCount(added);
  // At most one line a second while frames are being dropped.
  const UInt32 now = TickCount();
  if (!mDeviceDropLogged || now - mDeviceDropLogTicks >= 60) {
    gLog->warn("device buffer full: %llu frames dropped so far",
               static_cast<unsigned long long>(mDeviceDropCount));
    mDeviceDropLogged = true;
    mDeviceDropLogTicks = now;
  }
}

void CCaptureTool::NoteDeviceDropSpan(UInt64 inCount, UInt32 inAccepted, UInt64 inNowMicroseconds) {
  // The buffer took nothing for a while after the look that counted a tail: the traffic
  // had ended, and the tail's length by rate stands.
  if (mTailAwaits && inAccepted == mTailAfter &&
      inNowMicroseconds >= mTailLook + kTrafficWentOnMicroseconds) {
    mTailAwaits = false;
  }
  const UInt64 since = mLastCountsMicroseconds;
  mLastCountsMicroseconds = inNowMicroseconds;
  const UInt32 openFrom = std::exchange(mOpenFrom, inAccepted);
  const UInt64 gapFrom = std::exchange(mOpenGapFrom, 0);
  const UInt64 gapTo = std::exchange(mOpenGapTo, 0);
  const UInt64 firstStamp = std::exchange(mOpenFirstStamp, 0);
  if (inCount == 0) {
    return;
  }
  // The frames taken since the last look that were read already gave their gaps.
  SDropSpan span{.count = inCount,
                 .from = since,
                 .to = std::max(since, inNowMicroseconds),
                 .beginFrame = openFrom,
                 .afterFrame = inAccepted,
                 .pending = true,
                 .gapFrom = gapFrom,
                 .gapTo = gapTo,
                 .firstStamp = firstStamp};
  if (openFrom == inAccepted) {
    // The buffer took nothing between the two looks: every drop came between them.
    span.pending = false;
  } else if (SInt32(mFramesRead - inAccepted) >= 0) {
    span.lastStamp = mLastFrameMicroseconds;
    PlaceSpan(span);
  }
  AddDropSpan(span);
}

void CCaptureTool::PlaceSpan(SDropSpan& ioSpan) {
  const UInt64 since = ioSpan.from;
  const UInt64 look = ioSpan.to;
  const UInt64 last = std::min(std::max(ioSpan.lastStamp, since), look);
  ioSpan = Placed(ioSpan);
  if (ioSpan.from == last && ioSpan.to < look) {
    // A tail shortened by the rate: the first frame the buffer takes after the look says
    // whether the traffic went on.
    mTailAwaits = true;
    mTailAfter = ioSpan.afterFrame;
    mTailLook = look;
  }
}

void CCaptureTool::TakeTailVerdict(UInt64 inStamp) {
  mTailAwaits = false;
  if (inStamp > mTailLook + kTrafficWentOnMicroseconds) {
    return;  // the traffic had ended (or paused) before the look
  }
  // It went on up to the look: the drops lasted until then, at whatever rate they came.
  for (auto span = mDropSpans.rbegin(); span != mDropSpans.rend(); ++span) {
    if (!span->onRing && !span->pending && span->afterFrame == mTailAfter && span->to < mTailLook) {
      span->to = mTailLook;
      return;
    }
  }
}

void CCaptureTool::TakeFrameGap(UInt64 inPrevious, UInt64 inStamp) {
  const auto widen = [&](UInt64& ioFrom, UInt64& ioTo) {
    if (inStamp > inPrevious && inStamp - inPrevious > ioTo - ioFrom) {
      ioFrom = inPrevious;
      ioTo = inStamp;
    }
  };
  if (mFramesRead % kRateSampleFrames == 0) {
    mRateSamples[(mFramesRead / kRateSampleFrames) % kRateSamples] = inStamp;
  }
  if (mTailAwaits && mFramesRead == mTailAfter + 1) {
    TakeTailVerdict(inStamp);
  }
  // A span whose frames were all read is placed (a device reopened counts anew).
  while (mFirstPending < mDropSpans.size() &&
         SInt32(mDropSpans[mFirstPending].afterFrame - mFramesRead) < 0) {
    mDropSpans[mFirstPending] = Placed(mDropSpans[mFirstPending]);
    SkipPlacedSpans();
  }
  if (mFirstPending < mDropSpans.size()) {
    SDropSpan& span = mDropSpans[mFirstPending];
    if (SInt32(mFramesRead - span.beginFrame) <= 0) {
      return;  // a frame of a stretch without drops
    }
    if (mFramesRead - span.beginFrame == 1) {
      span.firstStamp = inStamp;
    }
    widen(span.gapFrom, span.gapTo);
    // This frame was the last of the span, and of any later ones that end with it.
    while (mFirstPending < mDropSpans.size() && mDropSpans[mFirstPending].afterFrame == mFramesRead) {
      SDropSpan& done = mDropSpans[mFirstPending];
      done.lastStamp = inStamp;
      PlaceSpan(done);
      SkipPlacedSpans();
    }
    return;
  }
  if (SInt32(mFramesRead - mOpenFrom) > 0) {
    if (mFramesRead - mOpenFrom == 1) {
      mOpenFirstStamp = inStamp;
    }
    widen(mOpenGapFrom, mOpenGapTo);
  }
}

CCaptureTool::SDropSpan CCaptureTool::Placed(const SDropSpan& inSpan) const {
  if (!inSpan.pending) {
    return inSpan;
  }
  // Not before the look before, nor after the one that counted them.
  const UInt64 since = inSpan.from;
  const UInt64 look = inSpan.to;
  const auto clamp = [&](UInt64 inTime) { return std::min(std::max(inTime, since), look); };
  // The frames of the span read so far, and the stamp of the last of them.
  const bool allRead = inSpan.lastStamp != 0;
  const UInt32 readCount = allRead ? inSpan.afterFrame - inSpan.beginFrame
                           : SInt32(mFramesRead - inSpan.beginFrame) > 0 ? mFramesRead - inSpan.beginFrame
                                                                         : 0;
  const UInt64 last = allRead ? inSpan.lastStamp : readCount != 0 ? mLastFrameMicroseconds : since;
  SDropSpan placed = inSpan;
  placed.pending = false;
  placed.from = clamp(last);
  placed.to = look;
  const UInt64 gapFrom = clamp(inSpan.gapFrom);
  const UInt64 gapTo = clamp(inSpan.gapTo);
  if (gapTo - gapFrom > placed.to - placed.from) {
    placed.from = gapFrom;
    placed.to = gapTo;
  } else if (readCount >= 2 && inSpan.firstStamp != 0 && last > inSpan.firstStamp) {
    // The tail: the drops came at the rate the buffer took the span's frames at, over the
    // latest kRateFrames of them (a long stretch, over which a sender's jitter evens out,
    // while a rate that changed long before does not count), or all when fewer.
    const UInt32 lastFrame = allRead ? inSpan.afterFrame : mFramesRead;
    UInt64 from = inSpan.firstStamp;
    UInt32 intervals = readCount - 1;
    constexpr UInt32 kWindow = kRateFrames - kRateSampleFrames;
    if (intervals > kWindow) {
      // The first sampled frame within the window, while its stamp is still kept.
      const UInt32 frame = (lastFrame - kWindow + kRateSampleFrames - 1) & ~(kRateSampleFrames - 1);
      if (mFramesRead - frame < kRateFrames && last > mRateSamples[(frame / kRateSampleFrames) % kRateSamples]) {
        from = mRateSamples[(frame / kRateSampleFrames) % kRateSamples];
        intervals = lastFrame - frame;
      }
    }
    const long double perFrame = (long double)(last - from) / (long double)intervals;
    const long double lasted = perFrame * (long double)inSpan.count;
    if (lasted < (long double)(placed.to - placed.from)) {
      placed.to = placed.from + UInt64(lasted + 0.5L);
    }
  }
  return placed;
}

void CCaptureTool::SkipPlacedSpans() {
  while (mFirstPending < mDropSpans.size() && !mDropSpans[mFirstPending].pending) {
    ++mFirstPending;
  }
}

void CCaptureTool::PlaceAllDropSpans() {
  for (SDropSpan& span : mDropSpans) {
    span = Placed(span);
  }
  mFirstPending = mDropSpans.size();
  mOpenFrom = 0;
  mOpenGapFrom = 0;
  mOpenGapTo = 0;
  mOpenFirstStamp = 0;
  mTailAwaits = false;
}

void CCaptureTool::NoteRingDropSpan(UInt64 inStamp) {
  if (!mDropSpans.empty() && mDropSpans.back().onRing) {
    SDropSpan& last = mDropSpans.back();
    if (inStamp + kRingDropJoinMicroseconds >= last.from && inStamp <= last.to + kRingDropJoinMicroseconds) {
      ++last.count;
      last.from = std::min(last.from, inStamp);
      last.to = std::max(last.to, inStamp);
      return;
    }
  }
  AddDropSpan(SDropSpan{.count = 1, .from = inStamp, .to = inStamp, .onRing = true});
}

void CCaptureTool::AddDropSpan(const SDropSpan& inSpan) {
  if (mDropSpans.size() >= kDropSpans) {
    MergeClosestSpans();
  }
  // With none pending, the index is the end: the new span's place.
  mDropSpans.push_back(inSpan);
  SkipPlacedSpans();
}

void CCaptureTool::MergeClosestSpans() {
  // Of two neighbours that are both placed, those closest in time; spans far apart stay
  // apart as long as closer ones can be merged. Without such a pair the oldest two are
  // placed as far as the frames read tell.
  std::size_t at = 0;
  bool found = false;
  UInt64 closest = 0;
  for (std::size_t i = 0; i + 1 < mDropSpans.size(); ++i) {
    const SDropSpan& a = mDropSpans[i];
    const SDropSpan& b = mDropSpans[i + 1];
    if (a.pending || b.pending) {
      continue;
    }
    const UInt64 apart =
        std::max(a.from, b.from) > std::min(a.to, b.to) ? std::max(a.from, b.from) - std::min(a.to, b.to) : 0;
    if (!found || apart < closest) {
      found = true;
      closest = apart;
      at = i;
    }
  }
  const SDropSpan first = Placed(mDropSpans[at]);
  const SDropSpan second = Placed(mDropSpans[at + 1]);
  mDropSpans[at] = SDropSpan{.count = first.count + second.count,
                             .from = std::min(first.from, second.from),
                             .to = std::max(first.to, second.to)};
  mDropSpans.erase(mDropSpans.begin() + std::ptrdiff_t(at) + 1);
  // Those after the pair moved down by one; the merged one is placed.
  if (mFirstPending > at + 1) {
    --mFirstPending;
  } else if (mFirstPending >= at) {
    mFirstPending = at;
    SkipPlacedSpans();
  }
}

UInt64 CCaptureTool::DropsThrough(UInt64 inMicroseconds) const {
  UInt64 after = 0;
  for (const SDropSpan& stored : mDropSpans) {
    const SDropSpan span = Placed(stored);
    if (span.from > inMicroseconds) {
      after += span.count;
    } else if (span.to > inMicroseconds) {
      const long double share = (long double)(span.to - inMicroseconds) / (long double)(span.to - span.from);
      after += UInt64(share * (long double)span.count + 0.5L);
    }
  }
  const UInt64 all = mDeviceDropCount + mRingFullCount;
  return all > after ? all - after : 0;
}

void CCaptureTool::ReportDrops(bool inNow) {
  const UInt64 dropped = mDeviceDropCount + mRingFullCount;
  if (dropped == mDropsReported) {
    return;
  }
  const UInt32 now = TickCount();
  if (!inNow && now - mDropsReportTicks < 60) {
    return;
  }
  mDropsReported = dropped;
  mDropsReportTicks = now;
  ReportStatus(SToolStatus::Drops(mDeviceDropCount, mRingFullCount));
}

void CCaptureTool::PCapCallback(u_char* inUserData, const pcap_pkthdr* inPacketHeader,
                                const u_char* inPacketData) {
  if (inUserData == nullptr) {
    gLog->error(" inUserData=NULL, dropping packet");
    return;
  }
  CCaptureTool* that = reinterpret_cast<CCaptureTool*>(inUserData);
  try {
    if (inPacketHeader == nullptr) {
      throw std::invalid_argument("inPacketHeader must not be NULL");
    }
    ++that->mFramesRead;
    const UInt64 previous = that->mLastFrameMicroseconds;
    that->mLastFrameMicroseconds =
        UInt64(inPacketHeader->ts.tv_sec) * 1000000u + UInt64(inPacketHeader->ts.tv_usec);
    that->TakeFrameGap(previous, that->mLastFrameMicroseconds);
    if (inPacketData == nullptr) {
      throw std::invalid_argument("inPacketData must not be NULL");
    }
    if (!that->WritePacket(*inPacketHeader, inPacketData)) {
      // A frame that can never fit is dropped; any other waits for room while the device
      // is being read.
      const UInt64 needed = UInt64(kPacketHeaderByteCount) + inPacketHeader->caplen +
                            kFakeFCSByteCount + 16;
      if (that->mReading != nullptr && !that->mHeldBack &&
          needed <= that->mMemory->GetPacketBuffer().GetCapacityByteCount()) {
        that->HoldBack(*inPacketHeader, inPacketData);
      } else {
        that->NoteRingFull();
      }
    }
  } catch (const std::exception& e) {
    that->ReportStatus(SToolStatus::Failure(FeedbackText(e)));
  } catch (...) {
    that->ReportStatus(SToolStatus::Failure("unknown (...) exception"));
  }
  if (++that->mFramesSinceWatchdog >= kWatchdogFrameInterval) {
    that->CheckWatchdog();
  }
}

bool CCaptureTool::WritePacket(const pcap_pkthdr& inHeader, const u_char* inData) {
  // Only the captured bytes exist: a frame cut by the snapshot length is carried as far
  // as it was captured, and its length field says so.
  const UInt32 frameLength = inHeader.caplen < inHeader.len ? inHeader.caplen : inHeader.len;
  CRingBufferContiguous& ring = mMemory->GetPacketBuffer();
  UInt8* bytes = static_cast<UInt8*>(ring.TryAcquireWriteBuffer(
      (unsigned long)kPacketHeaderByteCount + frameLength + kFakeFCSByteCount));
  if (bytes == nullptr) {
    return false;
  }
  const SInt32 seconds = SInt32(inHeader.ts.tv_sec);
  const SInt32 microseconds = SInt32(inHeader.ts.tv_usec);
  const UInt32 capturedLength = inHeader.caplen;
  const UInt32 length = frameLength + kFakeFCSByteCount;
  std::memcpy(bytes, &seconds, 4);
  std::memcpy(bytes + 4, &microseconds, 4);
  std::memcpy(bytes + 8, &capturedLength, 4);
  std::memcpy(bytes + 12, &length, 4);
  if (frameLength > 0) {
    std::memcpy(bytes + kPacketHeaderByteCount, inData, frameLength);
  }
  std::memset(bytes + kPacketHeaderByteCount + frameLength, 0, kFakeFCSByteCount);
  ring.ReleaseWriteBuffer();
  return true;
}

void CCaptureTool::NoteRingFull() {
  mMemory->IncrementDroppedPacketCount();
  ++mRingFullCount;
  NoteRingDropSpan(mLastFrameMicroseconds);
  // At most one line a second while frames are being dropped.
  const UInt32 now = TickCount();
  if (mRingFullLogged == 0 || now - mRingFullLogTicks >= 60) {
    gLog->warn("packet ring full: %llu frames dropped so far",
               static_cast<unsigned long long>(mRingFullCount));
    mRingFullLogged = mRingFullCount;
    mRingFullLogTicks = now;
  }
}

int CCaptureTool::DeviceBufferByteCount(long inMegabitsPerSecond) {
  // 50 ms of the link's rate: 6.25 MB at 1 Gbit/s, 62.5 MB at 10 Gbit/s.
  const long long bytes = (long long)inMegabitsPerSecond * 1000000 / 8 / 20;
  if (bytes <= kMinDeviceBufferByteCount) {
    return kMinDeviceBufferByteCount;
  }
  return bytes >= kMaxDeviceBufferByteCount ? kMaxDeviceBufferByteCount : int(bytes);
}

long CCaptureTool::LinkMegabitsPerSecond(const std::string& inDeviceName) {
  // Asked of the driver through a socket of the tool's own network namespace: the
  // /sys/class/net files show the links of the namespace sysfs was mounted in.
  long megabits = 0;
  ifreq request{};
  ethtool_cmd command{};
  command.cmd = ETHTOOL_GSET;
  if (inDeviceName.size() < sizeof request.ifr_name) {
    std::memcpy(request.ifr_name, inDeviceName.c_str(), inDeviceName.size() + 1);
    request.ifr_data = reinterpret_cast<char*>(&command);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      if (::ioctl(fd, SIOCETHTOOL, &request) == 0) {
        const UInt32 speed = ethtool_cmd_speed(&command);
        if (speed != UInt32(SPEED_UNKNOWN) && speed <= 100000000) {
          megabits = long(speed);
        }
      }
      ::close(fd);
    }
  }
  if (megabits == 0) {
    if (FILE* speed = std::fopen(("/sys/class/net/" + inDeviceName + "/speed").c_str(), "r")) {
      if (std::fscanf(speed, "%ld", &megabits) != 1 || megabits < 0) {
        megabits = 0;
      }
      std::fclose(speed);
    }
  }
  return megabits;
}

pcap_t* CCaptureTool::OpenDevice(char* outErrorBuffer) {
  const long megabits = LinkMegabitsPerSecond(mDeviceName);
  pcap_t* pcap = pcap_create(mDeviceName.c_str(), outErrorBuffer);
  if (pcap == nullptr) {
    return nullptr;
  }
  const int bufferByteCount = DeviceBufferByteCount(megabits);
  pcap_set_snaplen(pcap, kSnapshotLength);
  pcap_set_promisc(pcap, 1);
  pcap_set_timeout(pcap, kReadTimeoutMilliseconds);
  pcap_set_buffer_size(pcap, bufferByteCount);
  int status;
  {
    // Opening the device's socket is the one step that needs the raw capability.
    ToolGuard::StRawCapability raw;
    status = pcap_activate(pcap);
  }
  if (status < 0) {
    std::snprintf(outErrorBuffer, PCAP_ERRBUF_SIZE, "%s: %s", mDeviceName.c_str(),
                  pcap_geterr(pcap));
    pcap_close(pcap);
    return nullptr;
  }
  ifreq request{};
  std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", mDeviceName.c_str());
  if (::ioctl(pcap_fileno(pcap), SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_LOOPBACK) != 0) {
    RefuseOutgoingCopies(pcap_fileno(pcap));
  }
  if (status > 0) {
    // A warning (for example that promiscuous mode is not supported).
    std::snprintf(outErrorBuffer, PCAP_ERRBUF_SIZE, "%s", pcap_geterr(pcap));
  }
  // Said once; a reopen after a failed read says it at debug level.
  gLog->log(mOpenLogged ? log4cpp::Priority::DEBUG : log4cpp::Priority::INFO,
            "capturing on %s (%ld Mbit/s) with a %d-byte device buffer", mDeviceName.c_str(), megabits,
            bufferByteCount);
  mOpenLogged = true;
  return pcap;
}

void CCaptureTool::WriteFakeFCS(void* ioWriteBuffer) {
  UInt8* bytes = static_cast<UInt8*>(ioWriteBuffer);
  UInt32 length;
  std::memcpy(&length, bytes + 12, 4);
  std::memset(bytes + kPacketHeaderByteCount + length, 0, kFakeFCSByteCount);
  length += kFakeFCSByteCount;
  std::memcpy(bytes + 12, &length, 4);
}

void CCaptureTool::CheckWatchdog() {
  mFramesSinceWatchdog = 0;
  if (ToolGuard::ParentGone()) {
    gLog->error("the application has ended");
    ToolGuard::EndForParentGone();
  }
  const UInt32 deadline = mMemory->GetWatchdogTimer();
  if (deadline != 0 && deadline < TickCount()) {
    ReportStatus(SToolStatus::WatchdogExpired());
    gLog->error("watchdog timer expired");
    // Other threads are still running: end without running static destructors under
    // them. The log is written unbuffered, so nothing is lost.
    ::_exit(1);
  }
}
