// A contextual-menu attachment whose menu is built from a 'MENU' template: it keeps the
// template's commands that the command target enables (with their marks and the texts
// the target gives them) and lets a target that is a CCMClient adjust itself first.
#pragma once

#include "platform/ppgui/LCMAttachment.h"

class CCMAttachment : public LCMAttachment {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("CMAt");

  CCMAttachment();
  CCMAttachment(LCommander* inTarget, MessageT inMessage);
  // The attachment record, then s16 the template's 'MENU' ID (0: none).
  explicit CCMAttachment(LStream* inStream);
  ~CCMAttachment() override;

  virtual void SetTemplateMenuID(SInt16 inTemplateID);
  SInt16 GetTemplateMenuID() const { return m_nTemplateID; }

  void PreCMSelect(const EventRecord& inMacEvent) override;
  void PostCMSelect(const EventRecord& inMacEvent) override;
  void PopulateMenu(MenuRef inMenu) override;

 private:
  SInt16 m_nTemplateID = 0;
};
