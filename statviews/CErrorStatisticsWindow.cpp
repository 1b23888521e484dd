/*
 * Polls the current medium's error statistics while idling. SetContext fetches the error stats and
 * starts idling. SpendTime lets one UpdateFigures through per kUpdateTicks. UpdateFigures writes
 * captions and counters only where they differ from the cached mNames and mCounts, and writes the
 * errors-per-second figure every time.
 */
#include "statviews/CErrorStatisticsWindow.h"

#include <algorithm>
#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "foundation/UStringUtils.h"
#include "stats/CErrorStats.h"
#include "stats/CStatContext.h"
#include "stats/StatClock.h"

CErrorStatisticsWindow::CErrorStatisticsWindow(LStream* inStream) : CPersistentWindow(inStream) {}

CErrorStatisticsWindow::~CErrorStatisticsWindow() = default;

void CErrorStatisticsWindow::SetContext(CStatContext* inContext, IQuibSetup*) {
  mContext = inContext;
  if (inContext == nullptr) {
    SignalText_("!(inContext != 0)");
    return;
  }
  mErrorStats = inContext->GetErrorStats();
  StartIdling();
}

void CErrorStatisticsWindow::SpendTime(const EventRecord&) {
  const UInt32 now = UStatClock::Ticks();
  // mNextUpdate starts at 0, so the first idle call always updates.
  if (now < mNextUpdate) return;
  UpdateFigures();
  mNextUpdate = now + kUpdateTicks;
}

void CErrorStatisticsWindow::UpdateFigures() {
  if (mContext == nullptr || mErrorStats == nullptr) return;
  for (int n = 0; n < kCounters; ++n) {
    // A medium with fewer counters leaves the captions of the missing ones empty.
    const char* name = UInt32(n) < mErrorStats->GetCount() ? mErrorStats->IndexToName(UInt32(n)) : nullptr;
    const std::string label = name != nullptr ? name : "";
    // mNamesWritten forces every caption out on the first pass, even an empty one that matches the
    // empty cache.
    if (!mNamesWritten || label != mNames[n]) {
      mNames[n] = label;
      Str255 text;
      text[0] = UInt8(std::min<size_t>(label.size(), 255));
      // The caption becomes a Pascal string, cut to 255 characters.
      std::memcpy(text + 1, label.data(), text[0]);
      SetDescriptorForPaneID(kFirstNamePane + n, text);
    }
    const UInt64 count = mErrorStats->IndexToStats(UInt32(n));
    if (count == mCounts[n]) continue;
    mCounts[n] = count;
    Str255 text;
    ULongNumToString(count, text);
    SetDescriptorForPaneID(kFirstCounterPane + n, text);
  }
  mNamesWritten = true;
  const double perSecond = mErrorStats->GetSampledErrorsPerSecond();
  // A zero or negative rate shows as 0, and a positive rate is truncated; for example, 3.7 shows
  // as 3.
  SetValueForPaneID(kErrorsPerSecondPane, perSecond > 0.0 ? SInt32(UInt32(perSecond)) : 0);
}
