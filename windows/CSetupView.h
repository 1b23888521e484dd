// A view that layouts may hold to give a window a pane that knows the setup hub. It draws
// nothing of its own and hears the hub's adapter and window messages without acting on
// them.
#pragma once

#include "platform/powerplant/LListener.h"
#include "platform/ppgui/LView.h"

class IQuibSetup;

class CSetupView : public LView, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("SetV");
  static constexpr MessageT msg_InterfaceChanged = FOUR_CHAR_CODE("ifCh");
  static constexpr MessageT msg_WindowClosing = FOUR_CHAR_CODE("cWin");
  static constexpr MessageT msg_NewWindow = FOUR_CHAR_CODE("nWin");

  explicit CSetupView(LStream* inStream);
  ~CSetupView() override;

  void SetSetup(IQuibSetup* inSetup) { mSetup = inSetup; }
  IQuibSetup* GetSetup() const { return mSetup; }

  void ListenToMessage(MessageT inMessage, void* ioParam) override;

 protected:
  void DrawSelf() override;

 private:
  IQuibSetup* mSetup = nullptr;
};
