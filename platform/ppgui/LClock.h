// A time or date field. As the target it takes the keyboard: the arrow keys step the
// selected field, digits type it, Tab moves to the next field (and, after the last one,
// up the commander chain). A changed date or time broadcasts the value message with the
// clock as parameter.
#pragma once

#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LControlPane.h"
#include "platform/toolbox/DateTimeUtils.h"

class LClock : public LControlPane, public LCommander {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("clck");

  LClock(const SPaneInfo& inPaneInfo, MessageT inValueMessage, ControlClockType inType, ResIDT inTextTraitsID = 0);
  // The pane and control records, then s16 text traits ID and u16 kind (0 hours and
  // minutes, 1 with seconds, 2 month, day and year, 3 month and year).
  explicit LClock(LStream* inStream);

  void GetLongDate(LongDateRec& outDate) const;
  void SetLongDate(const LongDateRec& inDate);

  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void BeTarget() override;
  void DontBeTarget() override;

  ControlClockType mClockType = kControlClockTypeHourMinuteSecond;
};
