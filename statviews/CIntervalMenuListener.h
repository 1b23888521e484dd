// Ties a statistics view's refresh-interval popup and pause button to the list that
// refreshes itself: "Intv" sets the period from the chosen item's text (a number and a
// unit letter: "30s", "5m", "1h"), "Paus" stops or restarts the refresh.
#pragma once

#include "platform/powerplant/LListener.h"
#include "platform/powerplant/PPTypes.h"
#include "platform/toolbox/MacTypes.h"

class IPeriodical;
class LControl;
class LPopupButton;
class LView;

constexpr MessageT msg_Interval = FOUR_CHAR_CODE("Intv");
constexpr MessageT msg_Pause = FOUR_CHAR_CODE("Paus");

class CIntervalMenuListener : public LListener {
 public:
  // Finds the popup, the pause button and the periodical pane in the view; a missing or
  // wrongly typed pane throws ("popupButton", "pauseButton", "periodical").
  CIntervalMenuListener(LView& inView, PaneIDT inPopupID, PaneIDT inPauseID, PaneIDT inPeriodicalID);
  ~CIntervalMenuListener() override;

  void ListenToMessage(MessageT inMessage, void* ioParam) override;

  // Ticks of an item text; a malformed text logs and gives 60, a result not above 0 is
  // logged and returned as it is.
  static SInt32 TextToTicks(const UInt8* inPascalText);

 private:
  LPopupButton* mPopup;
  LControl* mPause;
  IPeriodical* mPeriodical;
};
