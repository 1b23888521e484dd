// A dialog whose window comes from a NIB file. The window's command events go to
// ObeyHICommand; DoThatModalThing shows the window and runs an app-modal loop on it
// until a subclass ends the loop (QuitAppModalLoopForWindow) from ObeyHICommand.
#pragma once

#include <string>

#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/hitoolbox/Controls.h"
#include "ui/StWindowRef.h"

class CCarbonDialog {
 public:
  // Failures (no such NIB or window, the handler not installed) are thrown.
  CCarbonDialog(CFStringRef inNibName, CFStringRef inWindowName);
  virtual ~CCarbonDialog();
  CCarbonDialog(const CCarbonDialog&) = delete;
  CCarbonDialog& operator=(const CCarbonDialog&) = delete;

  WindowRef GetWindow() const { return mWindow.get(); }

  virtual void Show();
  virtual void Hide();
  // True for the commands the dialog handled; the others go on to the standard handlers.
  virtual bool ObeyHICommand(const HICommand& inCommand);

  // Show, the app-modal loop (a loop error is thrown), Hide.
  void DoThatModalThing();

  // The window's control with the ID; none is thrown.
  ControlRef GetControlByID(const ControlID& inID) const;
  void SetStaticText(const ControlID& inID, const std::string& inText) const;
  // Puts what was drawn in the control on the screen at once.
  void FlushPortBuffer(const ControlID& inID) const;

  static OSStatus HICommandEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent, void* inUserData);

 protected:
  void RegisterHICommandEventHandler();

 private:
  static EventHandlerUPP sHICommandEventHandler;

  StWindowRef mWindow;
};
