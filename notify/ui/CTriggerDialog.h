// The overview of a capture's start and stop triggers (PPob 5020): a check box and two
// edit buttons (event, action) for each. It holds copies of the triggers it is given,
// never the caller's objects; its edit operations are left to the window that drives
// the same layout.
#pragma once

#include <memory>

#include "notify/CTrigger.h"
#include "ui/CDialog.h"

class LCommander;

class CTriggerDialog : public CDialog {
 public:
  enum : PaneIDT {
    kStartBox = 10,
    kStartEventButton = 11,
    kStartActionButton = 12,
    kStopBox = 20,
    kStopEventButton = 21,
    kStopActionButton = 22,
  };
  enum : MessageT {
    msg_StartBox = 502010,
    msg_EditStartEvent = 502011,
    msg_EditStartAction = 502012,
    msg_StopBox = 502020,
    msg_EditStopEvent = 502021,
    msg_EditStopAction = 502022,
  };
  static constexpr ResIDT kDialogID = 5020;

  CTriggerDialog(LCommander* inSuper, const CTrigger* inStart, const CTrigger* inStop);
  ~CTriggerDialog() override;

  void DispatchMessage(long inMessage) override;

  const CTrigger* GetStartTrigger() const { return mStartTrigger.get(); }
  const CTrigger* GetStopTrigger() const { return mStopTrigger.get(); }

  virtual void EditTriggerEvent(std::unique_ptr<CTrigger>& ioTrigger, CTrigger::TriggerStartStop inWhich);
  virtual void EditTriggerAction(std::unique_ptr<CTrigger>& ioTrigger, CTrigger::TriggerStartStop inWhich);

 private:
  void EnableButtons();

  std::unique_ptr<CTrigger> mStartTrigger;
  std::unique_ptr<CTrigger> mStopTrigger;
};
