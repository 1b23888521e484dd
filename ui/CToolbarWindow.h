// A window of buttons that give menu commands: each control's message is a command,
// sent to the current target as the menu bar would send it, and only while the target
// chain enables it and no modal window is in front. The layout makes it a floating
// window: a click on it neither brings it forward nor makes it the target, so the
// commands reach the window in front of the others.
#pragma once

#include "platform/powerplant/LListener.h"
#include "platform/ppgui/LWindow.h"

class CToolbarWindow : public LWindow, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("TBar");

  // Space kept between the toolbar and the bottom of the desktop.
  static constexpr SInt16 kDesktopMargin = 8;

  explicit CToolbarWindow(LStream* inStream) : LWindow(inStream) {}

  void ListenToMessage(MessageT inMessage, void* ioParam) override;

 protected:
  // Listens to every control of the layout and moves the window to the bottom of the
  // desktop.
  void FinishCreateSelf() override;
};
