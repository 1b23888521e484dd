/*
 * Shows capture-wide network figures in a window that polls its statistics context on idle time.
 * SetContext stores the context, takes its network statistics and starts idling. SpendTime then
 * calls UpdateFigures at most once every kUpdateTicks ticks, and only while the window is visible.
 * UpdateFigures compares each figure with the last value it wrote and rewrites only the panes
 * whose figure changed. A broadcaster pane feeds both the multi-panel view and this window, which
 * switches between two heights on its message.
 */
#include "statviews/CNetworkStatisticsWindow.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <log4cpp/Category.hh>

#include "foundation/TimeStamp.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UStringUtils.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/ppgui/LMultiPanelView.h"
#include "platform/quickdraw/Quickdraw.h"
#include "stats/CNetworkStats.h"
#include "stats/CStatContext.h"
#include "stats/StatClock.h"
#include "ui/UKitchenSink.h"

namespace {
// The log category is named after the class and gets one debug line per update.
log4cpp::Category& NetworkStatisticsWindowLog() { return log4cpp::Category::getInstance("CNetworkStatisticsWindow"); }
}  // namespace

CNetworkStatisticsWindow::CNetworkStatisticsWindow(LStream* inStream) : CPersistentWindow(inStream) {}

CNetworkStatisticsWindow::~CNetworkStatisticsWindow() = default;

void CNetworkStatisticsWindow::FinishCreateSelf() {
  // Both panes are optional. Without the panels pane nothing is wired; without the switch the
  // panels are still created.
  auto* panels = dynamic_cast<LMultiPanelView*>(FindPaneByID(kPanelsPane));
  auto* control = dynamic_cast<LBroadcaster*>(FindPaneByID(kSwitchPane));
  if (panels != nullptr) {
    if (control != nullptr) {
      control->AddListener(panels);
      control->AddListener(this);
    }
    panels->CreateAllPanels();
  }
  CPersistentWindow::FinishCreateSelf();
}

void CNetworkStatisticsWindow::SetContext(CStatContext* inContext, IQuibSetup*) {
  mContext = inContext;
  // mContext is already null at this point, so later UpdateFigures calls return early, and idling
  // is not started.
  if (inContext == nullptr) {
    SignalText_("!(inContext != 0)");
    return;
  }
  mNetworkStats = inContext->GetNetworkStats();
  StartIdling();
}

void CNetworkStatisticsWindow::SpendTime(const EventRecord&) {
  if (!IsVisible()) return;
  const UInt32 now = UStatClock::Ticks();
  // mNextUpdate starts at 0, so the first idle call while the window is visible updates at once.
  if (now < mNextUpdate) return;
  UpdateFigures();
  mNextUpdate = now + kUpdateTicks;
}

void CNetworkStatisticsWindow::ListenToMessage(MessageT inMessage, void*) {
  if (inMessage != msg_Switch) return;
  // A switch value of 1 expands the window to 244 pixels; any other value shrinks it to 181.
  ChangeHeight(GetValueForPaneID(kSwitchPane) == 1 ? kExpandedHeight : kShortHeight);
}

void CNetworkStatisticsWindow::ChangeHeight(SInt16 inHeight) {
  SDimension16 size;
  GetFrameSize(size);
  // The window is resized only when its height actually differs.
  if (size.height != inHeight) ResizeWindowTo(size.width, inHeight);
}

SInt32 CNetworkStatisticsWindow::UtilizationPercent(double inBitsPerSecond, UInt32 inMaxBytesPerSecond) {
  // A negative, zero or NaN rate gives 0, and so does a zero link speed.
  if (inMaxBytesPerSecond == 0 || !(inBitsPerSecond > 0.0)) return 0;
  // Bits become bytes through * 0.125. For example, 8,000,000 bit/s on a 10,000,000 byte/s link
  // gives 1,000,000 / 10,000,000 * 100 = 10 percent.
  const float percent = float(100.0 * (inBitsPerSecond * 0.125) / double(inMaxBytesPerSecond));
  // Infinite or very large percentages are clamped to the largest SInt32 value before the cast.
  if (!std::isfinite(percent) || percent >= float(0x7FFFFFFF)) return 0x7FFFFFFF;
  return SInt32(percent);
}

SInt32 CNetworkStatisticsWindow::PacketsPerSecondLevel(UInt32 inPacketsPerSecond) {
  // The value from CalcLogValue over 0 to 1,000,000 is multiplied by 100 and truncated toward
  // zero.
  return SInt32(std::trunc(100.0f * UKitchenSink::CalcLogValue(0, 1000000, long(inPacketsPerSecond))));
}

void CNetworkStatisticsWindow::SetText(PaneIDT inPane, UInt64 inValue) {
  Str255 text;
  ULongNumToString(inValue, text);
  SetDescriptorForPaneID(inPane, text);
}

void CNetworkStatisticsWindow::UpdateFigures() {
  if (mContext == nullptr || mNetworkStats == nullptr) return;
  const UInt32 duration = mContext->GetDurationInSeconds();
  // mDurationWritten forces the first write even when the duration is 0, which equals the initial
  // mDuration.
  if (!mDurationWritten || duration != mDuration) {
    mDuration = duration;
    mDurationWritten = true;
    Str255 text;
    // Seconds become microseconds after widening to 64 bits, so the product can't overflow 32
    // bits.
    CTimeStamp::DurationToString(UInt64(duration) * 1000000, 2, text);
    SetDescriptorForPaneID(kDurationPane, text);
  }
  const UInt64 packets = mContext->GetTotalPackets();
  if (packets != mTotalPackets) {
    mTotalPackets = packets;
    SetText(kTotalPacketsPane, packets);
  }
  const UInt64 bytes = mContext->GetTotalBytes();
  if (bytes != mTotalBytes) {
    mTotalBytes = bytes;
    SetText(kTotalBytesPane, bytes);
  }
  const double sampledPackets = mNetworkStats->GetSampledPacketsPerSecond();
  // The sampled rate is clamped to the UInt32 range. A negative or NaN value becomes 0 before
  // truncation.
  const UInt32 perSecond = sampledPackets > 0.0 ? UInt32(std::min(sampledPackets, 4294967295.0)) : 0;
  if (perSecond != mPacketsPerSecond) {
    mPacketsPerSecond = perSecond;
    // The number pane takes an SInt32, so the rate is capped again at 0x7FFFFFFF. The meter gets
    // the logarithmic level instead.
    SetValueForPaneID(kPacketsPerSecondPane, SInt32(std::min<UInt32>(perSecond, 0x7FFFFFFF)));
    SetValueForPaneID(kPacketsPerSecondMeterPane, PacketsPerSecondLevel(perSecond));
  }
  const double utilization = mNetworkStats->GetSampledUtilization();
  // The values are compared as exact doubles, so any change in the sample rewrites the pane and
  // the meter with the same percentage.
  if (utilization != mUtilization) {
    mUtilization = utilization;
    const SInt32 percent = UtilizationPercent(utilization, mContext->GetMaxBytesPerSecond());
    SetValueForPaneID(kUtilizationPane, percent);
    SetValueForPaneID(kUtilizationMeterPane, percent);
  }
  const UInt64 multicast = mNetworkStats->GetTotalMulticastPackets();
  if (multicast != mMulticastPackets) {
    mMulticastPackets = multicast;
    SetText(kMulticastPane, multicast);
  }
  const UInt64 broadcast = mNetworkStats->GetTotalBroadcastPackets();
  if (broadcast != mBroadcastPackets) {
    mBroadcastPackets = broadcast;
    SetText(kBroadcastPane, broadcast);
  }
  // Every update draws the whole window, flushes the port buffer and refreshes the collapsed
  // window's dock tile, even when no figure changed.
  Draw(nullptr);
  QDFlushPortBuffer(GetMacPort(), nullptr);
  UpdateCollapsedWindowDockTile(GetMacWindow());
  std::ostringstream line;
  line << " mNetworkStats=" << static_cast<const void*>(mNetworkStats) << " nPackets=" << packets
       << " nBytes=" << bytes << " nPacketsPerSecond=" << perSecond;
  NetworkStatisticsWindowLog().debug(line.str());
}
