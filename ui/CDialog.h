// A modal dialog that validates its input before it closes: Run shows the dialog and
// passes each message of its handler to DispatchMessage until the dialog is done. OK
// (900) closes it only when Validate agrees, otherwise the user sees why and the dialog
// stays; Cancel (901) closes it. Subclasses react to their own controls' messages in
// DispatchMessage and pass every other message on.
#pragma once

#include <string>

#include "platform/powerplant/PPTypes.h"
#include "platform/ppgui/StDialogHandler.h"

class LCommander;
class LWindow;

class CDialog {
 public:
  CDialog(short inDialogID, LCommander* inSuper);
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Modal until done; the caller then reads IsOK.
  virtual void Run();
  virtual void DispatchMessage(long inMessage);
  // Base: valid. Subclasses check their fields and may set the text to show.
  virtual bool Validate(std::string& outErrorText);

  bool IsDone() const { return mDone; }
  bool IsOK() const { return mOK; }
  // Thrown when there is no window.
  LWindow* GetWindow() const;

 protected:
  StDialogHandler mHandler;
  bool mOK = false;
  bool mDone = false;
};
