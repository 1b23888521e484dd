// Runs a modal dialog: builds the window of a 'PPob' under itself (the handler is the
// dialog's super commander), listens to the controls its 'RidL' of the same ID names
// (when there is one), and deletes the window when it goes out of scope.
//
// DoDialog handles one event (or idle time, with the idlers and repeaters) and answers
// the last message that reached the handler during it: a control's message, a command
// the dialog passed up (LDialogBox passes its OK and Cancel buttons' messages), or
// msg_Cancel when the user closed the window. While it runs, every menu command is
// disabled.
#pragma once

#include "platform/powerplant/LListener.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LEventDispatcher.h"

class LWindow;

class StDialogHandler : public LCommander, public LListener, public LEventDispatcher {
 public:
  // A window that cannot be built is signalled; GetDialog is then null and DoDialog
  // answers msg_Cancel.
  StDialogHandler(ResIDT inDialogResID, LCommander* inSuper);
  // Takes an existing window (which it deletes at the end).
  StDialogHandler(LWindow* inWindow, LCommander* inSuper);
  ~StDialogHandler() override;

  LWindow* GetDialog() const { return mDialog; }
  virtual MessageT DoDialog();
  void SetSleepTime(UInt32 inSleepTime) { mSleepTime = inSleepTime; }

  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  // The dialog is never closed from inside: closing it reports msg_Cancel.
  Boolean AllowSubRemoval(LCommander* inSub) override;

 protected:
  LWindow* mDialog = nullptr;
  MessageT mMessage = msg_Nothing;
  UInt32 mSleepTime = 6;
};
