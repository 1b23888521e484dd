// A progress bar: its value between minimum and maximum, or, indeterminate, a moving
// stripe while it animates (data tag kControlProgressBarAnimatingTag, 'anim', one byte).
#pragma once

#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LControlPane.h"

class LProgressBar : public LControlPane, public LPeriodical {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("pbar");

  LProgressBar(const SPaneInfo& inPaneInfo, SInt32 inValue, SInt32 inMinValue, SInt32 inMaxValue,
               Boolean inIndeterminate);
  // The pane and control records, then u8 indeterminate.
  explicit LProgressBar(LStream* inStream);

  Boolean IsIndeterminate() const;
  void SetIndeterminateFlag(Boolean inIndeterminate);
  void Start() { SetAnimating(true); }
  void Stop() { SetAnimating(false); }
  void SetAnimating(Boolean inAnimating);

  void SpendTime(const EventRecord& inMacEvent) override;

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;

  Boolean mIndeterminate = false;
};
