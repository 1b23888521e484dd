#include "stats/CStatisticsHandler.h"

#include <cstdio>
#include <string>

#include "foundation/ULog4Cpp.h"
#include "stats/CStatContext.h"
#include "stats/IStatPluginHost.h"
#include "stats/StatClock.h"

namespace {

log4cpp::Category& gLog = log4cpp::Category::getInstance("CStatisticsHandler");

std::string Hex(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

}  // namespace

CStatisticsHandler::CStatisticsHandler(CStatContext& context, IStatPluginHost* plugins,
                                       CPluginClient* client)
    : mPluginManager(plugins), mClient(client), mContext(context) {
  mRingBuffer = std::make_unique<CPacketRingBuffer>(kMediaType_Ethernet, SInt32(kRingSize));
  ThrowIfNull_(mRingBuffer);
}

CStatisticsHandler::~CStatisticsHandler() = default;

void CStatisticsHandler::ReceivePacket(CPacket* packet) {
  if (gLog.isDebugEnabled()) {
    gLog.debug(std::string(__func__) + " this=" + Hex(this) +
               " mCapturing=" + std::to_string(IsCapturing()));
  }
  if (!IsCapturing() || packet == nullptr) {
    return;
  }
  UInt32 unset = kUnsetTime;
  mFirstPacketTime.compare_exchange_strong(unset, UStatClock::DateTime());
  OSErr err = noErr;
  {
    std::lock_guard<std::mutex> lock(mRingLock);
    err = mRingBuffer->WritePacket(packet, 0, 0);
  }
  if (gLog.isDebugEnabled()) {
    gLog.debug("mRingBuffer->GetPacketCount()=" + std::to_string(HasQueuedPackets() ? 1 : 0) +
               " err=" + std::to_string(err));
  }
}

void CStatisticsHandler::StartCapture() {
  gLog.debug(" about to SetStartTime() ");
  mContext.SetStartTime(UStatClock::TimeStamp());
  CPacketHandler::StartCapture();
  if (mPluginManager != nullptr) {
    mPluginManager->StartCapture(mClient);
  }
  mQuiet = false;
  StartIdling();
}

void CStatisticsHandler::StopCapture() {
  StopIdling();
  mContext.SetStopTime(UStatClock::TimeStamp());
  CPacketHandler::StopCapture();
  if (mPluginManager != nullptr) {
    mPluginManager->StopCapture(mClient);
  }
}

void CStatisticsHandler::Reset(UInt8 mediaType, UInt8 physMedium, IStatSet* statSet) {
  mFirstPacketTime = kUnsetTime;
  {
    // The packets read back take the medium from the ring: both parts of it are set, or
    // 802.11 frames would be read as native ones.
    std::lock_guard<std::mutex> lock(mRingLock);
    mRingBuffer->SetMediaType(mediaType);
    mRingBuffer->SetPhysMedium(physMedium);
  }
  mContext.Reset(mClient, mediaType, physMedium, statSet);
  {
    // Packets written while the context was being reset belong to the old medium too.
    std::lock_guard<std::mutex> lock(mRingLock);
    mRingBuffer->ResetBuffer(false);
  }
  if (IsCapturing()) {
    gLog.debug(" about to SetStartTime() ");
    mContext.SetStartTime(UStatClock::TimeStamp());
  }
}

void CStatisticsHandler::SpendTime(const EventRecord&) {
  if (gLog.isDebugEnabled()) {
    gLog.debug(std::string(__func__) + " this=" + Hex(this));
  }
  ProcessPackets();
  // Every pass of the event loop while packets wait; a few times a second otherwise, so
  // that an idle program sleeps.
  const bool quiet = !HasQueuedPackets();
  if (quiet != mQuiet) {
    mQuiet = quiet;
    StartIdling(quiet ? kQuietSeconds : 0);
  }
}

bool CStatisticsHandler::HasQueuedPackets() const {
  std::lock_guard<std::mutex> lock(mRingLock);
  return mRingBuffer->GetPacketCount() != 0;
}

UInt64 CStatisticsHandler::GetPacketOverruns() const {
  std::lock_guard<std::mutex> lock(mRingLock);
  return mRingBuffer->GetPacketOverruns();
}

void CStatisticsHandler::ProcessPackets() {
  if (gLog.isDebugEnabled()) {
    gLog.debug(std::string(__func__) + " this=" + Hex(this) +
               "mRingBuffer->GetPacketCount()=" + std::to_string(HasQueuedPackets() ? 1 : 0));
  }
  const UInt32 deadline = UStatClock::Ticks() + kTicksPerTurn;
  if (!HasQueuedPackets()) {
    mContext.ProcessNoPackets(mClient);
  } else {
    while (UStatClock::Ticks() < deadline) {
      CPacket thePacket;
      {
        std::lock_guard<std::mutex> lock(mRingLock);
        if (mRingBuffer->GetPacketCount() == 0) {
          break;
        }
        // Refers to the ring's bytes, which the writer leaves alone until released.
        thePacket = mRingBuffer->GetPacket(0, false);
      }
      if (!thePacket.IsValid()) {
        SoftAssert_(thePacket.IsValid());
      }
      ProcessPacketStats(thePacket);
      std::lock_guard<std::mutex> lock(mRingLock);
      mRingBuffer->ReleasePacket(0);
    }
  }
  const UInt32 now = UStatClock::Ticks();
  if (mNextSummaryTick < now) {
    mNextSummaryTick = now + kSummaryTicks;
    UpdateSummary();
  }
}

void CStatisticsHandler::ProcessPacketStats(CPacket& packet) {
  mContext.ProcessPacket(packet, mClient);
}

void CStatisticsHandler::UpdateSummary() {
  if (gLog.isDebugEnabled()) {
    gLog.debug(std::string(__func__) + " this=" + Hex(this));
  }
  CSummaryStats* summary = mContext.GetSummaryStats();
  mContext.SetStopTime(UStatClock::TimeStamp());
  mContext.UpdateSummary(mClient);
  const UInt64 overruns = GetPacketOverruns();
  summary->SummaryDebugEntry("Packet Overruns", kSummarySize_UInt64 | kSummaryType_Packets,
                             &overruns);
}

UInt32 CStatisticsHandler::GetMemoryUsed() const {
  return UInt32(mRingBuffer->GetBufferSize()) + mContext.GetMemoryUsed();
}

UInt32 CStatisticsHandler::GetDurationInSeconds() const {
  const UInt32 first = mFirstPacketTime;
  if (first == kUnsetTime) {
    return 0;
  }
  return UStatClock::DateTime() - first;
}
