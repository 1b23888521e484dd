/*
 * Runs a stack-based progress dialog. SetUp finds the bar, sets its range to 0..100, and shows the
 * window at once if the delay has already passed. SetValue records every value and shows the
 * window once its time comes. At most once per update period it draws the bar and lets DoDialog
 * process events. A show time of 0 marks the window as shown.
 */
#include "ui/ProgressDialog.h"

#include "foundation/ULog4Cpp.h"
#include "platform/ppgui/LControl.h"
#include "platform/ppgui/LWindow.h"
#include "platform/toolbox/Timing.h"
#include "ui/UKitchenSink.h"

namespace {

constexpr PaneIDT kProgressBarID = 1;
constexpr PaneIDT kCaptionID = 2;

}  // namespace

// The show time is an absolute tick count; a delay of 0 means SetUp shows the window immediately.
StProgressDialog::StProgressDialog(short inDialogID, long inDelayTicks)
    : StDialogHandler(inDialogID, LCommander::GetTopCommander()), mShowTime(TickCount() + UInt32(inDelayTicks)) {
  SetUp();
}

StProgressDialog::StProgressDialog(LWindow* inWindow, long inDelayTicks)
    : StDialogHandler(inWindow, LCommander::GetTopCommander()), mShowTime(TickCount() + UInt32(inDelayTicks)) {
  SetUp();
}

StProgressDialog::~StProgressDialog() = default;

void StProgressDialog::SetUp() {
  LWindow* window = GetDialog();
  mProgressBar = window != nullptr ? dynamic_cast<LControl*>(window->FindPaneByID(kProgressBarID)) : nullptr;
  // A layout without a control in pane 1 throws here.
  if (mProgressBar == nullptr) ULog4Cpp::ThrowNull("m_pProgressBar", __func__, "ProgressDialog", __LINE__);
  UKitchenSink::FattenProgressBar(*window, kProgressBarID);
  mProgressBar->SetMinValue(0);
  mProgressBar->SetMaxValue(100);
  mProgressBar->SetValue(0);
  const UInt32 now = TickCount();
  mUpdatePeriod = 10;
  mNextUpdateTime = now + mUpdatePeriod;
  if (now >= mShowTime) {
    mShowTime = 0;
    window->Show();
  }
  UKitchenSink::DuckTheDock(*this);
}

void StProgressDialog::SetCaption(const unsigned char* inText) {
  if (LWindow* window = GetDialog()) window->SetDescriptorForPaneID(kCaptionID, inText);
}

void StProgressDialog::SetRange(unsigned long inMin, unsigned long inMax) {
  if (mProgressBar == nullptr) return;
  mProgressBar->SetMinValue(SInt32(inMin));
  mProgressBar->SetMaxValue(SInt32(inMax));
}

void StProgressDialog::SetValue(unsigned long inValue) {
  mValue = inValue;
  const UInt32 now = TickCount();
  if (mShowTime != 0 && now > mShowTime) {
    if (LWindow* window = GetDialog()) window->Show();
    mShowTime = 0;
  }
  // Example: a redraw at tick 110 sets the next time to 120, so values given through tick 120 are
  // only stored.
  if (now > mNextUpdateTime) {
    if (mProgressBar != nullptr) mProgressBar->SetValue(SInt32(mValue));
    DoDialog();
    mNextUpdateTime = now + mUpdatePeriod;
  }
}

// Steps from the latest value rather than the drawn one, so that none is lost between
// redraws.
void StProgressDialog::StepIt() {
  if (mProgressBar == nullptr) return;
  SetValue(mValue + mStep);
}
