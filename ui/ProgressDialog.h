// A progress window for long operations, built on the stack: it stays hidden until its
// delay has passed, and redraws the bar (and handles events) at most every 10 ticks.
// Values given in between are kept, so steps taken between two redraws all count.
// The window must hold a progress bar (pane 1) and a caption (pane 2); the program uses
// the layout 8001.
#pragma once

#include "platform/ppgui/StDialogHandler.h"

class LControl;
class LWindow;

class StProgressDialog : public StDialogHandler {
 public:
  StProgressDialog(short inDialogID, long inDelayTicks);
  StProgressDialog(LWindow* inWindow, long inDelayTicks);
  ~StProgressDialog() override;

  void SetCaption(const unsigned char* inText);
  void SetRange(unsigned long inMin, unsigned long inMax);
  void SetValue(unsigned long inValue);
  void SetPos(unsigned long inValue) { SetValue(inValue); }
  void SetStep(unsigned long inStep) { mStep = inStep; }
  void StepIt();

 private:
  void SetUp();

  UInt32 mShowTime;
  UInt32 mUpdatePeriod = 10;
  UInt32 mNextUpdateTime = 0;
  UInt32 mStep = 0;
  unsigned long mValue = 0;  // the latest value, drawn or not
  LControl* mProgressBar = nullptr;
};
