// A window whose default and cancel buttons (pane IDs in its layout) it listens to.
// msg_OK and msg_Cancel go through the dialog's command chain (ProcessCommand), so that
// a dialog handler above it learns of them; when nothing in the chain takes them, the
// dialog closes. Other messages are for subclasses. Return and Enter stand for the
// default button, Escape and Command-period for the cancel button, while they are
// enabled; in a dialog without a cancel button whose only push button is the default
// one (a one-button alert), Escape and Command-period stand for that button.
#pragma once

#include "platform/powerplant/LListener.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/ppgui/LWindow.h"

class LDialogBox : public LWindow, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("dlog");

  LDialogBox();
  explicit LDialogBox(const SWindowInfo& inWindowInfo);
  LDialogBox(ResIDT inPPobID, UInt32 inAttributes, LCommander* inSuperCommander);
  // The window record, then the default and cancel button pane IDs (s32 each, 0: none).
  explicit LDialogBox(LStream* inStream);

  PaneIDT GetDefaultButtonID() const { return mDefaultButtonID; }
  PaneIDT GetCancelButtonID() const { return mCancelButtonID; }
  // Stores the ID and listens to that pane (when it broadcasts).
  virtual void SetDefaultButton(PaneIDT inButtonID);
  virtual void SetCancelButton(PaneIDT inButtonID);

  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;

 protected:
  void FinishCreateSelf() override;

  PaneIDT mDefaultButtonID = 0;
  PaneIDT mCancelButtonID = 0;

 private:
  void Listen(PaneIDT inButtonID);
  // Whether the button exists, shows and is enabled.
  bool ButtonUsable(PaneIDT inButtonID);
  // The number of push buttons in the window that show and are enabled.
  int CountUsablePushButtons();
};
