// A window of buttons that give menu commands: each control's message is a command,
// sent to the current target as the menu bar would send it, and only while the target
// chain enables it. The window is not made the target by a click, so the commands reach
// the window that was in front.
#pragma once

#include "platform/powerplant/LListener.h"
#include "platform/ppgui/LWindow.h"

class CToolbarWindow : public LWindow, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("TBar");

  explicit CToolbarWindow(LStream* inStream) : LWindow(inStream) {}

  void ListenToMessage(MessageT inMessage, void* ioParam) override;

 protected:
  // Listens to every control of the layout.
  void FinishCreateSelf() override;
};
