// Erases its host pane's frame in a colour of its own when the host draws
// (msg_DrawOrPrint), before the host draws itself.
#pragma once

#include "platform/ppgui/LBorderAttachment.h"

class LColorEraseAttachment : public LBorderAttachment {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("cers");

  // Erases in inBackColor (null: white).
  explicit LColorEraseAttachment(const PenState* inPenState = nullptr, const RGBColor* inForeColor = nullptr,
                                 const RGBColor* inBackColor = nullptr, Boolean inExecuteHost = true)
      : LBorderAttachment(inPenState, inForeColor, inBackColor, inExecuteHost) {}
  // The same stream form as LBorderAttachment; the back colour is the one erased with.
  explicit LColorEraseAttachment(LStream* inStream) : LBorderAttachment(inStream) {}

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;
};
