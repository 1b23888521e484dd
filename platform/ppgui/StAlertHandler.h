// Runs an alert as StDialogHandler runs a dialog, sounding the alert when it starts.
//
// For tests without a user: answers queued with QueueAnswer are given out, one per
// alert, by the first DoDialog call (after its event turn) of each alert made afterwards.
#pragma once

#include "platform/ppgui/StDialogHandler.h"

class StAlertHandler : public StDialogHandler {
 public:
  StAlertHandler(ResIDT inAlertResID, LCommander* inSuper);

  MessageT DoDialog() override;

  static void QueueAnswer(MessageT inMessage);
  static void ClearAnswers();

 private:
  bool mHasAnswer = false;
  MessageT mAnswer = msg_Nothing;
};
