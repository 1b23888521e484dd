#include "capture/CLibPCapInterface.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include <log4cpp/Category.hh>

#include "capture/CCaptureToolCommunicator.h"
#include "capture/CLibPCapRepromiscuator.h"
#include "capture/CPacketRingDrain.h"
#include "capture/CRingBufferContiguous.h"
#include "capture/CSendToolCommunicator.h"
#include "capture/ICaptureTimer.h"
#include "capture/NSendToolComm.h"
#include "capture/SToolStatus.h"
#include "capture/UCaptureAccess.h"
#include "foundation/StringUtils.h"
#include "foundation/TimeStamp.h"
#include "foundation/UFileLocator.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "platform/toolbox/Timing.h"

namespace {

log4cpp::Category* gLibPCapInterfaceLog = &log4cpp::Category::getInstance("CLibPCapInterface");
log4cpp::Category* gPacketLog = &log4cpp::Category::getInstance("Packet");

constexpr std::size_t kFCSByteCount = 4;

}  // namespace

void CLibPCapInterface::WatchdogTimer::Run() {
  if (mInterface.mCaptureCommunicator != nullptr) {
    mInterface.mCaptureCommunicator->UpdateWatchdogTimer();
  }
}

CLibPCapInterface::CLibPCapInterface(const std::string& inDeviceName,
                                     const AuthorizationOpaqueRef* inAuthorization)
    : mDeviceName(inDeviceName),
      mToolName(UFileLocator::PacketCaptureToolName()),
      mAuthorization(inAuthorization),
      mQueueLimit(CPacketRingDrain::kMaxQueuedByteCount) {
  if (inAuthorization == nullptr) {
    ULog4Cpp::ThrowNull("inAuthorization", PP_FAIL_WHERE__);
  }
  mStatSet = std::make_unique<CLibPCapStatSet>(inDeviceName);
  mRepromiscuator = std::make_unique<CLibPCapRepromiscuator>(*this);
  mWatchdogTask = std::make_unique<CTimeManagerTask>(mWatchdogRunnable);
  mHasOwnAddress = FetchHardwareAddress(mDeviceName, mOwnAddress);
}

bool CLibPCapInterface::FetchHardwareAddress(const std::string& inDeviceName, std::array<UInt8, 6>& outAddress) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return false;
  }
  bool found = false;
  for (const ifaddrs* each = list; each != nullptr && !found; each = each->ifa_next) {
    if (each->ifa_addr == nullptr || each->ifa_addr->sa_family != AF_PACKET || inDeviceName != each->ifa_name) {
      continue;
    }
    const auto* link = reinterpret_cast<const sockaddr_ll*>(each->ifa_addr);
    if (link->sll_halen == outAddress.size()) {
      std::memcpy(outAddress.data(), link->sll_addr, outAddress.size());
      found = true;
    }
  }
  freeifaddrs(list);
  return found;
}

CLibPCapInterface::~CLibPCapInterface() {
  StopIdling();
  mWatchdogTask.reset();
  mRepromiscuator.reset();
  mStatSet.reset();
  // Timed sending uses the send communicator from its own thread.
  HaltSend();
  mSendCommunicator.reset();
  mCaptureCommunicator.reset();
}

OSStatus CLibPCapInterface::UnlockRights(UIAllowed inAllowed,
                                         const AuthorizationOpaqueRef* inAuthorizationRef) {
  if (inAuthorizationRef == nullptr) {
    ULog4Cpp::ThrowNull("inAuthorizationRef", PP_FAIL_WHERE__);
  }
  AuthorizationFlags flags = kAuthorizationFlagExtendRights;
  if (inAllowed == kUIAllowed) {
    flags |= kAuthorizationFlagInteractionAllowed;
  }
  AuthorizationItem item{kAuthorizationRightExecute, 0, nullptr, 0};
  AuthorizationRights rights{1, &item};
  OSStatus status =
      AuthorizationCopyRights(inAuthorizationRef, &rights, kAuthorizationEmptyEnvironment, flags,
                              nullptr);
  gLibPCapInterfaceLog->debug(" UnlockRights status=" + std::to_string(status));
  return status;
}

void CLibPCapInterface::Repromiscuate() {
  // A tool still starting has not opened its device yet: there is nothing to reopen.
  if (GetState() != kStateCollecting || mSendCommunicator == nullptr ||
      (mCaptureCommunicator != nullptr && !mToolLaunched)) {
    gLibPCapInterfaceLog->debug(" not collecting, no reopen");
    return;
  }
  mSendCommunicator->ResetPromiscuousMode();
}

CCaptureToolCommunicator& CLibPCapInterface::GetCaptureToolCommunicator() {
  if (mCaptureCommunicator == nullptr) {
    mCaptureCommunicator = std::make_unique<CCaptureToolCommunicator>(
        mToolName, mDeviceName, mAuthorization);
  }
  return *mCaptureCommunicator;
}

ISendToolCommunicator& CLibPCapInterface::GetSendToolCommunicator() {
  if (mSendCommunicator == nullptr) {
    CCaptureToolCommunicator& capture = GetCaptureToolCommunicator();
    std::string pipe = capture.GetPipePath();
    UseSendCommunicator(std::make_unique<CSendToolCommunicator>(pipe, capture.GetSendFeedbackBuffer()));
  }
  return *mSendCommunicator;
}

void CLibPCapInterface::SetSendToolCommunicator(
    std::unique_ptr<ISendToolCommunicator> inCommunicator) {
  UseSendCommunicator(std::move(inCommunicator));
}

void CLibPCapInterface::UseSendCommunicator(std::unique_ptr<ISendToolCommunicator> inCommunicator) {
  mSendCommunicator = std::move(inCommunicator);
  mSendFailureShown = false;
  mHandedBeforeTool = mHandedPackets.load();
  if (mSendCommunicator != nullptr) {
    // Handed over is not sent: the tool counts what it sends (TakeSendCounts).
    mSendCommunicator->SetSentHandler([this](unsigned long) { mHandedPackets.fetch_add(1); });
  }
}

bool CLibPCapInterface::SendPacket(CPacket& inPacket, UInt8 inFlags) {
  mRefusalTold = false;
  return CInterface::SendPacket(inPacket, inFlags);
}

SInt32 CLibPCapInterface::InitiateSend() {
  mRefusalTold = false;
  return CInterface::InitiateSend();
}

void CLibPCapInterface::TakeSendCounts() {
  if (mCaptureCommunicator == nullptr || !mToolLaunched) {
    return;
  }
  CCaptureToolMemory& memory = mCaptureCommunicator->GetMemory();
  if (memory.GetStatistics() == nullptr) {
    return;
  }
  const UInt32 refused = memory.GetRefusedPacketCount();
  const int error = int(memory.GetRefusedError());
  const UInt64 sent = memory.GetSentPacketCount();
  const UInt64 bytes = memory.GetSentByteCount();
  // The tool cannot have sent or refused more frames than it was handed, nor more bytes
  // than they hold: counts past that are not taken (yet; the last frame handed may be
  // counted a moment later), so a tool that writes nonsense into the block counts nothing.
  const UInt64 handed = mHandedPackets.load() - mHandedBeforeTool;
  if (sent < mToolSentPackets || refused < mToolRefused || bytes < mToolSentBytes ||
      sent > handed || UInt64(refused) > handed - sent ||
      bytes - mToolSentBytes > (sent - mToolSentPackets) * NSendToolComm::kMaxCommandByteCount) {
    return;
  }
  const UInt64 newlySent = sent - mToolSentPackets;
  const UInt64 newBytes = bytes - mToolSentBytes;
  mToolSentPackets = sent;
  mToolSentBytes = bytes;
  if (newlySent != 0) {
    // The frames went without their check bytes; the count includes them as the frames did.
    SentPackets(newlySent, newBytes + newlySent * kFCSByteCount);
  }
  const UInt32 newlyRefused = refused - mToolRefused;
  mToolRefused = refused;
  if (newlyRefused != 0) {
    mRefusedTotal += newlyRefused;
    mRefusedInRow += newlyRefused;
    mRefusalError = error;
    if (!mRefusalTold) {
      mRefusalTold = true;
      const std::string text = "Packets were not sent: " + SendRefusalText(error, mDeviceName) +
                               ". Packets sent counts only the packets that went out.";
      gLibPCapInterfaceLog->error(text);
      UReporter::Error(text);
    }
  } else if (newlySent != 0 && mRefusedInRow != 0) {
    gLibPCapInterfaceLog->info(std::to_string(mRefusedInRow) + " packets were not sent (" +
                               SendRefusalText(mRefusalError, mDeviceName) + ") before packets went out again");
    mRefusedInRow = 0;
  }
}

std::string CLibPCapInterface::SendRefusalText(int inError, const std::string& inDeviceName) {
  switch (inError) {
    case ENETDOWN:
      return "the link " + inDeviceName + " is down";
    case ENOBUFS:
    case EAGAIN:
      return inDeviceName + " had no room for more packets";
    case ENXIO:
    case ENODEV:
      return inDeviceName + " is no longer there";
    case EMSGSIZE:
      return "the packet is longer than " + inDeviceName + " carries";
    case EPERM:
    case EACCES:
      return "the system does not let the capture tool send on " + inDeviceName;
    default:
      return "the network refused them on " + inDeviceName + " (" + std::strerror(inError) + ")";
  }
}

void CLibPCapInterface::CheckSending() {
  // Said once, and again each time timed sending is started in vain.
  if (mSendCommunicator == nullptr || (mSendFailureShown && !IsSending())) {
    return;
  }
  const std::string why = mSendCommunicator->GetFailure();
  if (why.empty()) {
    return;
  }
  mSendFailureShown = true;
  if (IsSending()) {
    HaltSend();
  }
  const std::string text = "Sending stopped: " + why + ". Packets sent counts only the packets that went out.";
  gLibPCapInterfaceLog->error(text);
  UReporter::Error(text);
}

void CLibPCapInterface::OpenSelf() { gLibPCapInterfaceLog->debug(" OpenSelf device=" + mDeviceName); }

void CLibPCapInterface::CloseSelf() { gLibPCapInterfaceLog->debug(" CloseSelf device=" + mDeviceName); }

void CLibPCapInterface::CheckCollectable() {
  // A device that is gone is said at once: nothing is started or emptied for it.
  if (::if_nametoindex(mDeviceName.c_str()) == 0) {
    throw std::runtime_error("Capture did not start: " + SToolStatus::DeviceGone(mDeviceName).GetText() +
                             GetResumeHint(true));
  }
}

void CLibPCapInterface::StartCollectionSelf() {
  if (UnlockRights(kUIAllowed, mAuthorization) != noErr) {
    throw std::runtime_error(UCaptureAccess::MissingRightsText());
  }
  // The address may have changed since the adapter was made.
  mHasOwnAddress = FetchHardwareAddress(mDeviceName, mOwnAddress);
  mToolLaunched = false;
  mEndReason.clear();
  mEndReasonDeviceGone = false;
  // The tool is started, not waited for: the timer looks for its report, so that a tool
  // that is slow or never reports does not hold up the windows.
  CCaptureToolCommunicator& capture = GetCaptureToolCommunicator();
  capture.BeginLaunch();
  if (mSendCommunicator == nullptr) {
    UseSendCommunicator(
        std::make_unique<CSendToolCommunicator>(capture.GetPipePath(), capture.GetSendFeedbackBuffer()));
  }
  StartIdling();
  // The heartbeat comes from a thread of its own: window work on the main thread cannot
  // hold it up.
  mWatchdogTask->Start(kWatchdogMilliseconds);
}

void CLibPCapInterface::StopCollectionSelf() {
  // A delivered record the tool wrote is taken before the ring's last frames go to the
  // handlers, so that its flush is done rather than cut short.
  const bool flushing = std::any_of(mFlushes.begin(), mFlushes.end(),
                                    [](const SFlush& each) { return each.state == SFlush::kAsked; });
  if (mCaptureCommunicator != nullptr && mToolLaunched && flushing) {
    try {
      DrainFeedbackBuffer(mCaptureCommunicator->GetCaptureFeedbackBuffer());
    }
    SquelchExceptions_(*gLibPCapInterfaceLog, log4cpp::Priority::ERROR, "StopCollectionSelf")
  }
  DeliverWhatIsLeft();
  // The drops up to the end are counted while the tool's block is still there.
  if (mCaptureCommunicator != nullptr) {
    try {
      CheckForDroppedPackets();
    }
    SquelchExceptions_(*gLibPCapInterfaceLog, log4cpp::Priority::ERROR, "StopCollectionSelf")
  }
  EndFlushes();
  StopIdling();
  mWatchdogTask->Stop();
  // The send communicator writes into the pipe of this run of the tool; it goes with it.
  HaltSend();
  mSendCommunicator.reset();
  // What the tool sent up to now is counted; the next tool counts from 0.
  TakeSendCounts();
  mToolSentPackets = 0;
  mToolSentBytes = 0;
  mToolRefused = 0;
  mCaptureCommunicator.reset();
  mToolLaunched = false;
  // The next run's tool counts from 0 again.
  mLastToolDropped = 0;
  mDeviceDroppedTotal += mToolDeviceDropped;
  mRingDroppedTotal += mToolRingDropped;
  mToolDeviceDropped = 0;
  mToolRingDropped = 0;
}

void CLibPCapInterface::DeliverWhatIsLeft() {
  if (mDrain == nullptr) {
    return;
  }
  // The thread empties the ring one last time before it ends.
  mDrain->Stop();
  try {
    DeliverDrainedPackets();
  }
  SquelchExceptions_(*gLibPCapInterfaceLog, log4cpp::Priority::ERROR, "DeliverWhatIsLeft")
}

void CLibPCapInterface::FlushThrough(UInt64 inTimeStamp) {
  if (HasFlushedThrough(inTimeStamp)) {
    return;
  }
  if (const SFlush* known = FindFlush(inTimeStamp); known != nullptr && known->state != SFlush::kCutShort) {
    return;
  }
  // The tool is asked for what its device holds now, which covers the time asked for.
  timeval now{};
  ::gettimeofday(&now, nullptr);
  const UInt64 micros = UInt64(now.tv_sec) * 1000000u + UInt64(now.tv_usec);
  // Kept, the oldest that has ended going first; one under way is never let go of.
  if (mFlushes.size() >= kFlushRecords) {
    const auto ended = std::find_if(mFlushes.begin(), mFlushes.end(), [](const SFlush& each) {
      return each.state == SFlush::kDone || each.state == SFlush::kCutShort;
    });
    if (ended != mFlushes.end()) {
      mFlushes.erase(ended);
    }
  }
  const bool first = std::none_of(mFlushes.begin(), mFlushes.end(),
                                  [](const SFlush& each) { return each.state == SFlush::kAsked; });
  // The drain's refusals count from now: those so far, and later ones of frames stamped
  // up to the request.
  const UInt64 watch = mDrain != nullptr ? mDrain->BeginDropWatch(micros) : 0;
  // A stall of the flushes before is theirs; asking counts as the tool's progress.
  const UInt32 ticks = TickCount();
  LatchStalls(ticks);
  mFlushes.push_back(SFlush{inTimeStamp, micros, SFlush::kQueued, 0, 0, 0, 0, watch, false});
  mProgressTicks = ticks;
  // One request at a time: a later one waits for the delivery of the one before.
  if (first) {
    AskNextFlush();
  }
}

bool CLibPCapInterface::AskNextFlush() {
  for (SFlush& each : mFlushes) {
    if (each.state != SFlush::kQueued) {
      continue;
    }
    each.state = SFlush::kAsked;
    if (!mCaptureCommunicator->AskToolToDeliver(each.micros)) {
      gLibPCapInterfaceLog->warn("the capture tool could not be asked for the frames its device holds");
      return false;
    }
    return true;
  }
  return false;
}

const CLibPCapInterface::SFlush* CLibPCapInterface::FindFlush(UInt64 inTimeStamp) const {
  for (auto each = mFlushes.rbegin(); each != mFlushes.rend(); ++each) {
    if (each->stamp == inTimeStamp) {
      return &*each;
    }
  }
  return nullptr;
}

bool CLibPCapInterface::HasFlushedThrough(UInt64 inTimeStamp) const {
  if (const SFlush* flush = FindFlush(inTimeStamp)) {
    return flush->state == SFlush::kDone;
  }
  return GetState() != kStateCollecting || mCaptureCommunicator == nullptr || !mToolLaunched ||
         mFlushedThrough >= inTimeStamp;
}

bool CLibPCapInterface::IsFlushStalled(UInt64 inTimeStamp) const {
  if (HasFlushedThrough(inTimeStamp) || IsFlushCutShort(inTimeStamp)) {
    return false;
  }
  const SFlush* flush = FindFlush(inTimeStamp);
  const UInt32 now = TickCount();
  return (flush != nullptr && flush->stalled) ||
         (now - mDrainTicks <= kAwayTicks && now - mProgressTicks >= kFlushStallTicks);
}

UInt32 CLibPCapInterface::CountedSilence(UInt32 inNow) const {
  // The rings count as looked at up to kAwayTicks after the last look.
  const UInt32 lookedUntil = inNow - mDrainTicks <= kAwayTicks ? inNow : mDrainTicks + kAwayTicks;
  const SInt32 silence = SInt32(lookedUntil - mProgressTicks);
  return silence > 0 ? UInt32(silence) : 0;
}

UInt32 CLibPCapInterface::GetCountedSilenceTicks() const { return CountedSilence(TickCount()); }

bool CLibPCapInterface::SilenceIsStall(UInt32 inNow) const {
  // Some moment since the last change was a stall (as IsFlushStalled tells it).
  return CountedSilence(inNow) >= kFlushStallTicks;
}

void CLibPCapInterface::LatchStalls(UInt32 inNow) {
  if (!SilenceIsStall(inNow)) {
    return;
  }
  for (SFlush& each : mFlushes) {
    if (each.state != SFlush::kDone && each.state != SFlush::kCutShort) {
      each.stalled = true;
    }
  }
}

void CLibPCapInterface::NoteProgress(UInt32 inNow) {
  LatchStalls(inNow);
  mProgressTicks = inNow;
}

bool CLibPCapInterface::IsFlushCutShort(UInt64 inTimeStamp) const {
  const SFlush* flush = FindFlush(inTimeStamp);
  return flush != nullptr && flush->state == SFlush::kCutShort;
}

bool CLibPCapInterface::IsFlushing() const {
  // Any request still waited for counts, not only the first: an earlier one latched as
  // stalled says nothing of a later one the tool may yet deliver.
  return std::any_of(mFlushes.begin(), mFlushes.end(), [this](const SFlush& each) {
    return each.state != SFlush::kDone && each.state != SFlush::kCutShort && !IsFlushStalled(each.stamp);
  });
}

UInt64 CLibPCapInterface::GetDroppedThrough(UInt64 inTimeStamp) const {
  // The flush through that time tells; else the first done after it (its count covers
  // the time asked for too); past the last flush the adapter cannot tell: all it has
  // counted.
  const SFlush* through = FindFlush(inTimeStamp);
  if (through == nullptr || through->state != SFlush::kDone) {
    through = nullptr;
    for (const SFlush& each : mFlushes) {
      if (each.state == SFlush::kDone && each.flushedTo >= inTimeStamp &&
          (through == nullptr || each.flushedTo < through->flushedTo)) {
        through = &each;
      }
    }
  }
  return through != nullptr ? std::min(through->dropped, mLastDroppedCount) : mLastDroppedCount;
}

void CLibPCapInterface::TakeDelivered(UInt64 inMicroseconds, UInt64 inToolDroppedThrough) {
  // The request delivered: the one asked for, with this time or (a request the tool
  // took with a later one) an earlier one; a record for a time before it was asked
  // (a tool asked by hand) delivers none.
  const auto asked = std::find_if(mFlushes.begin(), mFlushes.end(), [&](const SFlush& each) {
    return each.state == SFlush::kAsked && each.micros <= inMicroseconds;
  });
  if (asked == mFlushes.end()) {
    gLibPCapInterfaceLog->debug("a delivery for " + std::to_string(inMicroseconds) +
                                " that was not asked for");
    return;
  }
  // The drops of the tools before this one came before; the drain's pass below may yet
  // refuse frames stamped before the record, which the flush counts once it is done.
  asked->toolDropped = (mToolDroppedTotal - mLastToolDropped) + inToolDroppedThrough;
  asked->dropped = asked->toolDropped + QueueDroppedThrough(*asked, false);
  timeval time{};
  time.tv_sec = time_t(inMicroseconds / 1000000);
  time.tv_usec = suseconds_t(inMicroseconds % 1000000);
  asked->flushedTo = CTimeStamp::TimevalToTimestamp(time);
  asked->state = SFlush::kDelivered;
  // The frames before the record may still be in the ring: a pass that begins now
  // gathers them.
  if (mDrain != nullptr) {
    asked->pass = mDrain->RequestPass();
  }
  AskNextFlush();
}

void CLibPCapInterface::CompleteFlush() {
  bool delivered = false;
  for (SFlush& each : mFlushes) {
    if (each.state != SFlush::kDelivered) {
      continue;
    }
    if (mDrain != nullptr && !mDrain->PassDone(each.pass)) {
      break;  // the later ones wait for a later pass
    }
    if (!delivered && mDrain != nullptr) {
      DeliverDrainedPackets();
    }
    delivered = true;
    each.dropped = each.toolDropped + QueueDroppedThrough(each, true);
    each.state = SFlush::kDone;
    mFlushedThrough = std::max(mFlushedThrough, each.flushedTo);
  }
  if (delivered) {
    CheckForDroppedPackets();
  }
}

UInt64 CLibPCapInterface::QueueDroppedThrough(const SFlush& inFlush, bool inEnd) {
  // A flush asked before the drain began (none is) counts all the drain refused.
  if (mDrain == nullptr || inFlush.watch == 0) {
    return GetQueueDroppedCount();
  }
  return mDrainDroppedTotal +
         (inEnd ? mDrain->EndDropWatch(inFlush.watch) : mDrain->GetDropWatch(inFlush.watch));
}

void CLibPCapInterface::EndFlushes() {
  // Everything the ring held has gone to the handlers by now.
  for (SFlush& each : mFlushes) {
    if (each.state == SFlush::kDelivered) {
      each.dropped = each.toolDropped + QueueDroppedThrough(each, true);
      each.state = SFlush::kDone;
      mFlushedThrough = std::max(mFlushedThrough, each.flushedTo);
    } else if (each.state == SFlush::kQueued || each.state == SFlush::kAsked) {
      QueueDroppedThrough(each, true);
      each.state = SFlush::kCutShort;
      gLibPCapInterfaceLog->warn(
          "the collection ended before the capture tool had handed over every frame up to " +
          std::to_string(each.micros) + " (microseconds since 1970): those it still held are lost");
    }
  }
}

void CLibPCapInterface::StartIdling() {
  if (mEventLoopTimer != nullptr) {
    return;
  }
  // The drain starts once the tool has reported (PollToolLaunch): until then the tool
  // lays the rings out anew.
  mEventLoopTimer = ICaptureTimerMaker::StartTimer(0, 0.1, [this] { MyTimerProc(); });
  // Packets go to the handlers more often than the timer above runs, so that the drained
  // batches are reused while they are still in the processor's cache. Without this timer
  // the one above delivers them.
  try {
    mDeliveryTimer =
        ICaptureTimerMaker::StartTimer(kDeliverySeconds, kDeliverySeconds, [this] { MyDeliveryTimerProc(); });
  }
  SquelchExceptions_(*gLibPCapInterfaceLog, log4cpp::Priority::WARN, "StartIdling")
}

void CLibPCapInterface::StopIdling() {
  mEventLoopTimer.reset();
  mDeliveryTimer.reset();
  // The thread reads the shared ring: it ends before the ring can go away.
  if (mDrain != nullptr) {
    mDrain->Stop();
    mDrainDroppedTotal += mDrain->GetDroppedCount();
    mDrain.reset();
  }
}

void CLibPCapInterface::MyTimerProc() {
  try {
    if (mCaptureCommunicator == nullptr || (!mToolLaunched && !PollToolLaunch())) {
      return;
    }
    DrainRings();
  } catch (const std::exception& e) {
    LogLimited(kTickFailure, std::string("MyTimerProc: ") + e.what());
  } catch (...) {
    LogLimited(kTickFailure, "MyTimerProc: unknown exception");
  }
  try {
    CheckTool();
    // Outside the delivery of packets: a refusal is told at once.
    TakeSendCounts();
    CheckSending();
  }
  SquelchExceptions_(*gLibPCapInterfaceLog, log4cpp::Priority::ERROR, "MyTimerProc")
}

void CLibPCapInterface::LogLimited(LimitedKind inKind, const std::string& inText) {
  UInt64 heldBack = 0;
  if (mLogLimiter.Allow(inKind, TickCount(), heldBack)) {
    gLibPCapInterfaceLog->error(inText + CLogRateLimiter::HeldBackText(heldBack));
  }
}

bool CLibPCapInterface::PollToolLaunch() {
  std::string why;
  switch (mCaptureCommunicator->PollLaunch(why)) {
    case CCaptureToolCommunicator::kLaunching:
      return false;
    case CCaptureToolCommunicator::kLaunchFailed:
      EndCapture(why, false);
      return false;
    case CCaptureToolCommunicator::kLaunched:
      break;
  }
  mToolLaunched = true;
  mDrain = std::make_unique<CPacketRingDrain>(mCaptureCommunicator->GetPacketBuffer(), mQueueLimit);
  mDrain->Start();
  return true;
}

void CLibPCapInterface::CheckTool() {
  if (mCaptureCommunicator == nullptr || !mToolLaunched || GetState() != kStateCollecting) {
    return;
  }
  CCaptureToolCommunicator& capture = *mCaptureCommunicator;
  CCaptureToolMemory& memory = capture.GetMemory();
  std::string how;
  if (!mEndReason.empty()) {
    // A report of the tool has ended the capture.
  } else if (capture.SharedBlockShrunk()) {
    mEndReason = "the capture tool cut short the shared memory it was given";
  } else if (memory.GetPacketBuffer().IsDamaged() || memory.GetCaptureFeedbackBuffer().IsDamaged() ||
             memory.GetSendFeedbackBuffer().IsDamaged()) {
    mEndReason = "the capture tool damaged the shared memory it was given";
  } else if (capture.CheckToolEnded(how)) {
    // Its last report may tell why.
    DrainFeedbackBuffer(memory.GetCaptureFeedbackBuffer());
    if (mEndReason.empty()) {
      mEndReason = "the capture tool ended unexpectedly (" + how + ")";
    }
  }
  if (!mEndReason.empty()) {
    if (mDrain != nullptr) {
      DeliverDrainedPackets();
    }
    EndCapture(mEndReason, mEndReasonDeviceGone);
  }
}

void CLibPCapInterface::EndCapture(const std::string& inWhy, bool inDeviceGone) {
  mEndText = "Capture stopped: " + inWhy + GetResumeHint(inDeviceGone);
  gLibPCapInterfaceLog->error(mEndText);
  EndCollectionByItself();
  UReporter::Error(mEndText);
}

void CLibPCapInterface::MyDeliveryTimerProc() {
  try {
    if (mDrain != nullptr && mDrain->HasBatches()) {
      DeliverDrainedPackets();
    }
    CompleteFlush();
  }
  SquelchExceptions_(*gLibPCapInterfaceLog, log4cpp::Priority::ERROR, "MyDeliveryTimerProc")
}

void CLibPCapInterface::DrainRings() {
  UReporter::StDeliveringPackets delivering;
  // After a time nobody looked, the tool's silence counts from now.
  const UInt32 now = TickCount();
  LatchStalls(now);
  if (now - mDrainTicks > kAwayTicks) {
    mProgressTicks = now;
  }
  mDrainTicks = now;
  CCaptureToolCommunicator& capture = GetCaptureToolCommunicator();
  DrainFeedbackBuffer(capture.GetCaptureFeedbackBuffer());
  DrainFeedbackBuffer(capture.GetSendFeedbackBuffer());
  if (mDrain != nullptr) {
    DeliverDrainedPackets();
  } else {
    const UInt32 start = TickCount();
    while (ReadOnePacketFromRingBuffer() && TickCount() < start + kPacketTicks) {
    }
  }
  capture.UpdateWatchdogTimer();
  CheckForDroppedPackets();
  CompleteFlush();
}

bool CLibPCapInterface::DrainFeedbackBuffer(CRingBufferContiguous& ioRing) {
  const UInt32 start = TickCount();
  bool any = false;
  while (ReadOneFeedback(ioRing)) {
    any = true;
    if (TickCount() >= start + kFeedbackTicks) {
      break;
    }
  }
  return any;
}

bool CLibPCapInterface::ReadOneFeedback(CRingBufferContiguous& ioRing) {
  CRingBufferContiguous::StReadBuffer block(ioRing);
  if (block.get() == nullptr) {
    return false;
  }
  NoteProgress(TickCount());
  SToolStatus status;
  std::string problem;
  if (!SToolStatus::Decode(block.get(), block.getByteCount(), status, problem)) {
    LogLimited(kSkippedRecord, "Tool: skipped: " + problem);
    return true;
  }
  const std::string text = status.GetText();
  if (status.IsError()) {
    LogLimited(kToolError, "Tool: " + text);
  } else if (gLibPCapInterfaceLog->isDebugEnabled()) {
    gLibPCapInterfaceLog->debug("Tool: " + text);
  }
  if (status.mKind == SToolStatus::kDrops) {
    mToolDeviceDropped = status.GetDeviceDrops();
    mToolRingDropped = status.GetRingDrops();
  }
  if (status.mKind == SToolStatus::kDelivered && mToolLaunched) {
    TakeDelivered(status.GetDeliveredMicroseconds(), status.GetDroppedThrough());
  }
  if (status.EndsCapture() && mToolLaunched && GetState() == kStateCollecting) {
    // The capture of this tool is over: the user hears of it once, as the capture stops.
    if (mEndReason.empty()) {
      mEndReasonDeviceGone = status.mKind == SToolStatus::kDeviceGone;
      mEndReason = status.mKind == SToolStatus::kWatchdogExpired
                       ? "the capture tool heard nothing from the application for 5 seconds "
                         "(watchdog timer expired)"
                       : text;
    }
    return true;
  }
  UInt64 heldBack = 0;
  if (status.IsError() && mAlertLimiter.Allow(status.mKind % CLogRateLimiter::kKindCount, TickCount(), heldBack)) {
    UReporter::Error(text);
  }
  return true;
}

bool CLibPCapInterface::ReadOnePacketFromRingBuffer() {
  return ReadOnePacket(GetCaptureToolCommunicator().GetPacketBuffer());
}

bool CLibPCapInterface::ReadOnePacket(CRingBufferContiguous& ioRing) {
  // The block is consumed however reading it ends, so a malformed one is skipped.
  CRingBufferContiguous::StReadBuffer block(ioRing);
  if (block.get() == nullptr) {
    return false;
  }
  NoteProgress(TickCount());
  DeliverBlock(static_cast<UInt8*>(block.get()), block.getByteCount());
  return true;
}

std::size_t CLibPCapInterface::DeliverDrainedPackets() {
  UReporter::StDeliveringPackets delivering;
  std::vector<CPacketRingDrain::Batch> batches;
  mDrain->TakeBatches(batches);
  std::size_t delivered = 0;
  for (CPacketRingDrain::Batch& batch : batches) {
    CPacketRingDrain::ForEachBlock(batch, [&](UInt8* bytes, unsigned long byteCount) {
      // One malformed block must not cost the rest of the batch.
      try {
        DeliverBlock(bytes, byteCount);
        ++delivered;
      } catch (const std::exception& e) {
        LogLimited(kBadBlock, std::string("DeliverDrainedPackets: ") + e.what());
      }
    });
  }
  mDrain->Recycle(batches);
  if (delivered != 0) {
    NoteProgress(TickCount());
  }
  return delivered;
}

void CLibPCapInterface::DeliverBlock(UInt8* inBytes, unsigned long inByteCount) {
  if (inByteCount < sizeof(SPcapBlockHeader)) {
    throw std::runtime_error("buffer corrupt? Block smaller than packet header");
  }
  SPcapBlockHeader header;
  std::memcpy(&header, inBytes, sizeof header);
  const UInt32 length = header.length;
  if (UInt64(inByteCount) != UInt64(length) + sizeof(SPcapBlockHeader)) {
    throw std::runtime_error("packet byte count does not match what's written");
  }
  UInt8* data = inBytes + sizeof(SPcapBlockHeader);
  QuibPacket7 record;
  TranslateHeader(header, record);
  const UInt16 stored = UInt16(record.fSliceLength) != 0 ? UInt16(record.fSliceLength) : UInt16(length);
  if (gPacketLog->isDebugEnabled()) {
    gPacketLog->debug(hexDump(data, stored, 16) + " packetByteCount=" + std::to_string(length));
  }
  CPacket::FixPacketFlags(GetMediaType(), GetPhysMedium(), data, stored, &record);
  // A runt is a received frame under the minimum; a frame this host sends is captured
  // before the link pads it.
  if ((record.fFlags & kPacketFlag_Runt) != 0 && mHasOwnAddress && GetMediaType() == kMediaType_Ethernet &&
      length >= 12 && std::memcmp(data + 6, mOwnAddress.data(), mOwnAddress.size()) == 0) {
    record.fFlags = UInt8(record.fFlags & ~kPacketFlag_Runt);
  }
  HandleIncomingPacket(&record, data);
  if (mRepromiscuator != nullptr) {
    mRepromiscuator->GotPacket();
  }
}

UInt64 CLibPCapInterface::GetQueueDroppedCount() const {
  return mDrainDroppedTotal + (mDrain != nullptr ? mDrain->GetDroppedCount() : 0);
}

void CLibPCapInterface::CheckForDroppedPackets() {
  if (mCaptureCommunicator == nullptr) {
    return;
  }
  CCaptureToolMemory& memory = mCaptureCommunicator->GetMemory();
  if (memory.GetStatistics() == nullptr) {
    return;
  }
  // The tool's count is a 32-bit word that wraps; the adapter keeps the running total.
  const UInt32 toolDropped = memory.GetDroppedPacketCount();
  mToolDroppedTotal += UInt32(toolDropped - mLastToolDropped);
  mLastToolDropped = toolDropped;
  const UInt64 dropped = mToolDroppedTotal + mDrainDroppedTotal +
                         (mDrain != nullptr ? mDrain->GetDroppedCount() : 0);
  mLastDroppedCount = std::max(mLastDroppedCount, dropped);
  // At most one line a second, with every frame lost since the last one.
  const UInt32 now = TickCount();
  if (mLastDroppedCount > mDropsLogged && (mDropsLogged == 0 || now - mDropLogTicks >= 60)) {
    gLibPCapInterfaceLog->error(" dropped packets: " + std::to_string(mLastDroppedCount - mDropsLogged) +
                                " (" + std::to_string(mLastDroppedCount) + " in all)");
    mDropsLogged = mLastDroppedCount;
    mDropLogTicks = now;
  }
}

void CLibPCapInterface::InternalSendPacket(UInt8* inBuffer, UInt16 inSize, UInt8 inOptions) {
  if (gPacketLog->isDebugEnabled()) {
    gPacketLog->debug(hexDump(inBuffer, inSize, 16) + " inBuffer=" +
                      std::to_string(reinterpret_cast<uintptr_t>(inBuffer)) +
                      " inSize=" + std::to_string(inSize) +
                      " inOptions=" + std::to_string(inOptions));
  }
  // The length counts the frame check sequence, which the tool does not send.
  if (inSize < kFCSByteCount) {
    throw std::runtime_error("send packet shorter than its frame check sequence inSize=" +
                             std::to_string(inSize));
  }
  // Sending goes through the tool of the running capture; it never starts one. A frame
  // sent before the tool has opened its pipe waits in the send communicator, not here.
  if (mSendCommunicator == nullptr) {
    throw std::runtime_error("packets are sent only while " + mDeviceName + " captures: start a capture first");
  }
  mSendCommunicator->SendOnePacket(inBuffer + sizeof(QuibPacket7), inSize - kFCSByteCount);
}

void CLibPCapInterface::TranslateHeader(const SPcapBlockHeader& inHeader, QuibPacket7& outRecord) {
  outRecord.fTierkey = 0;
  outRecord.fSliceLength = 0;
  outRecord.fFlags = 0;
  outRecord.fStatus = 0;
  if (inHeader.length < kMaxRecordLength) {
    outRecord.fPacketLength = UInt16(inHeader.length);
  } else {
    // At the most a record says, its length may stand for a longer frame (loopback and
    // offloaded frames can be), and the decoders take every byte stored for the frame's
    // own: kept as a sliced packet, as a snapshot length would cut it, its first bytes
    // stored without the check bytes that stand after the frame.
    outRecord.fPacketLength = kMaxRecordLength;
    outRecord.fSliceLength =
        UInt16(std::min<UInt32>(inHeader.length - UInt32(kFCSByteCount), kMaxRecordLength - 1));
    outRecord.fStatus = kPacketStatus_Sliced;
  }
  timeval time{};
  time.tv_sec = time_t(SInt32(inHeader.seconds));
  time.tv_usec = suseconds_t(SInt32(inHeader.microseconds));
  outRecord.fTimeStamp = CTimeStamp::TimevalToTimestamp(time);
}
