// A Unicode edit-text field on a Control Manager control; as a commander it takes every
// key while it is the target.
#pragma once

#include "platform/ppgui/LCommander.h"
#include "ui/CControlPane.h"

class CEditUnicodeText : public CControlPane, public LCommander {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("EUTX");

  explicit CEditUnicodeText(LStream* inStream);
  ~CEditUnicodeText() override;

  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;

 protected:
  ControlRef MakeMacControl() override;
  void FinishCreateSelf() override;
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void BeTarget() override;
  void DontBeTarget() override;
};
