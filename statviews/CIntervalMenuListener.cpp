/*
 * Connects an interval popup and a pause control to a pane that implements IPeriodical, all found
 * by pane ID in one view. Choosing a popup item turns the item's text into a tick count and sets
 * it as the period. Toggling the pause control stops or starts the periodical.
 */
#include "statviews/CIntervalMenuListener.h"

#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "platform/ppgui/LControl.h"
#include "platform/ppgui/LPopupButton.h"
#include "platform/ppgui/LView.h"
#include "platform/toolbox/TextUtils.h"
#include "stats/CRegularPeriodical.h"

CIntervalMenuListener::CIntervalMenuListener(LView& inView, PaneIDT inPopupID, PaneIDT inPauseID,
                                             PaneIDT inPeriodicalID) {
  // All three lookups run before any member is set or any listener is added, so a throw leaves
  // nothing registered.
  LPopupButton* popupButton = dynamic_cast<LPopupButton*>(inView.FindPaneByID(inPopupID));
  ThrowIfNull_(popupButton);
  LControl* pauseButton = dynamic_cast<LControl*>(inView.FindPaneByID(inPauseID));
  ThrowIfNull_(pauseButton);
  IPeriodical* periodical = dynamic_cast<IPeriodical*>(inView.FindPaneByID(inPeriodicalID));
  ThrowIfNull_(periodical);
  mPopup = popupButton;
  mPause = pauseButton;
  mPeriodical = periodical;
  mPopup->AddListener(this);
  mPause->AddListener(this);
}

CIntervalMenuListener::~CIntervalMenuListener() = default;

SInt32 CIntervalMenuListener::TextToTicks(const UInt8* inText) {
  const UInt8 length = inText[0];
  SInt32 factor = 0;
  // The last character of the Pascal string picks the unit, at 60 ticks per second. An empty
  // string switches on 0 and falls to the default case.
  switch (length == 0 ? 0 : inText[length]) {
    case 'h':
    case 'H':
      factor = 216000;
      break;
    case 'm':
    case 'M':
      factor = 3600;
      break;
    case 's':
    case 'S':
      factor = 60;
      break;
    default:
      SignalText_("Invalid format of interval menu item.");
      return 60;
  }
  Str255 number;
  // The digits are everything before the unit letter. For "5m" the number is "5", which gives 5 *
  // 3600 = 18000 ticks.
  number[0] = UInt8(length - 1);
  std::memcpy(number + 1, inText + 1, number[0]);
  long value = 0;
  StringToNum(number, &value);
  value *= factor;
  SoftAssert_(value > 0);
  return SInt32(value);
}

void CIntervalMenuListener::ListenToMessage(MessageT inMessage, void*) {
  if (inMessage == msg_Interval) {
    Str255 text;
    // If the selected item's text can't be read, the period stays as it is.
    if (!mPopup->GetMenuItemText(SInt16(mPopup->GetValue()), text)) {
      return;
    }
    mPeriodical->SetPeriodTickCount(UInt32(TextToTicks(text)));
  } else if (inMessage == msg_Pause) {
    // A value of 1 means the pause control is on.
    if (mPause->GetValue() == 1) {
      mPeriodical->StopPeriodical();
    } else {
      mPeriodical->StartPeriodical();
    }
  }
}
