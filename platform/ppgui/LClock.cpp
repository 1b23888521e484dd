/*
 * Wraps the Control Manager's clock control in a pane that is also a commander. The pane side
 * builds the control through MakeMacControl. The commander side takes keys while the clock is the
 * target: BeTarget and DontBeTarget move the control's keyboard focus in and out. HandleKeyPress
 * hands each key to the control and compares the long date before and after the key to decide
 * whether to broadcast.
 */
#include "platform/ppgui/LClock.h"

#include <cstring>

#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LControlImp.h"
#include "platform/ppgui/PPCommands.h"

LClock::LClock(const SPaneInfo& inPaneInfo, MessageT inValueMessage, ControlClockType inType, ResIDT inTextTraitsID)
    : LControlPane(inPaneInfo, SControlInfo{inValueMessage, 0, 0, 0}, inTextTraitsID), mClockType(inType) {
  CreateControl();
}

LClock::LClock(LStream* inStream) : LControlPane(inStream) {
  UInt16 type = 0;
  *inStream >> mTextTraitsID >> type;
  // The stream kind must be one of the four clock kinds; anything above month-and-year throws
  // before a control is made.
  if (type > kControlClockTypeMonthYear) {
    Throw_(err_BadStreamData);
  }
  mClockType = type;
  CreateControl();
}

ControlRef LClock::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  ControlRef control = nullptr;
  // A failed creation returns null instead of throwing.
  return CreateClockControl(inWindow, &inBounds, mClockType, kControlClockFlagStandard, &control) == noErr ? control
                                                                                                          : nullptr;
}

void LClock::GetLongDate(LongDateRec& outDate) const {
  // The record is zeroed first, so a clock without a control reads as an all-zero date, and the
  // memcmp in HandleKeyPress sees no stale bytes.
  std::memset(&outDate, 0, sizeof outDate);
  if (mControlImp != nullptr) {
    mControlImp->GetDataTag(0, kControlClockLongDateTag, sizeof outDate, &outDate, nullptr);
  }
}

void LClock::SetLongDate(const LongDateRec& inDate) {
  if (mControlImp != nullptr) {
    FocusDraw();
    mControlImp->SetDataTag(0, kControlClockLongDateTag, sizeof inDate, &inDate);
  }
}

Boolean LClock::HandleKeyPress(const EventRecord& inKeyEvent) {
  if (mControlImp == nullptr || !FocusDraw()) {
    return LCommander::HandleKeyPress(inKeyEvent);
  }
  LongDateRec before;
  GetLongDate(before);
  // kControlNoPart means the control did not take the key, such as Tab past the last field, so the
  // key goes up the commander chain.
  if (mControlImp->HandleKey(inKeyEvent) == kControlNoPart) {
    return LCommander::HandleKeyPress(inKeyEvent);
  }
  LongDateRec after;
  GetLongDate(after);
  // Only a key that changed the date broadcasts, with the clock itself as parameter; keys that
  // only move between fields stay silent.
  if (std::memcmp(&before, &after, sizeof before) != 0 && mValueMessage != msg_Nothing) {
    BroadcastMessage(mValueMessage, this);
  }
  return true;
}

Boolean LClock::ObeyCommand(CommandT inCommand, void* ioParam) {
  // Tab selection lands on the clock only while it is enabled and visible.
  if (inCommand == msg_TabSelect) {
    return IsEnabled() && IsVisible();
  }
  return LCommander::ObeyCommand(inCommand, ioParam);
}

void LClock::ClickSelf(const SMouseDownEvent& inMouseDown) {
  // Becoming the target first gives the control keyboard focus before the click reaches it.
  if (!IsTarget()) {
    SwitchTarget(this);
  }
  LControlPane::ClickSelf(inMouseDown);
}

void LClock::BeTarget() {
  if (mControlImp != nullptr && FocusDraw()) {
    SetKeyboardFocus(GetMacWindow(), mControlImp->GetMacControl(), kControlFocusNextPart);
  }
}

void LClock::DontBeTarget() {
  if (mControlImp != nullptr && FocusDraw()) {
    SetKeyboardFocus(GetMacWindow(), mControlImp->GetMacControl(), kControlFocusNoPart);
  }
}
