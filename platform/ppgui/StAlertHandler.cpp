/*
 * Adds a beep to dialog handling, plus a process-wide queue of canned answers that tests fill
 * ahead of the alerts they expect.
 */
#include "platform/ppgui/StAlertHandler.h"

#include <deque>

#include "platform/hitoolbox/Events.h"

namespace {

std::deque<MessageT>& Answers() {
  static std::deque<MessageT> sAnswers;
  return sAnswers;
}

}  // namespace

// Each alert takes at most one queued answer, in queue order, when it is made; an empty queue
// leaves it to the user.
StAlertHandler::StAlertHandler(ResIDT inAlertResID, LCommander* inSuper) : StDialogHandler(inAlertResID, inSuper) {
  if (!Answers().empty()) {
    mHasAnswer = true;
    mAnswer = Answers().front();
    Answers().pop_front();
  }
  SysBeep(1);
}

// The event turn still runs; the queued answer replaces its message once, and later calls answer
// normally.
MessageT StAlertHandler::DoDialog() {
  MessageT message = StDialogHandler::DoDialog();
  if (mHasAnswer) {
    mHasAnswer = false;
    message = mAnswer;
  }
  return message;
}

void StAlertHandler::QueueAnswer(MessageT inMessage) { Answers().push_back(inMessage); }

void StAlertHandler::ClearAnswers() { Answers().clear(); }
