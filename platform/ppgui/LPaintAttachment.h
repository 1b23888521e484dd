// Paints its host pane's frame with a pen pattern and colours when the host draws
// (msg_DrawOrPrint), before the host draws itself.
#pragma once

#include "platform/ppgui/LBorderAttachment.h"

class LPaintAttachment : public LBorderAttachment {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("pnta");

  explicit LPaintAttachment(const PenState* inPenState = nullptr, const RGBColor* inForeColor = nullptr,
                            const RGBColor* inBackColor = nullptr, Boolean inExecuteHost = true)
      : LBorderAttachment(inPenState, inForeColor, inBackColor, inExecuteHost) {}
  // The same stream form as LBorderAttachment.
  explicit LPaintAttachment(LStream* inStream) : LBorderAttachment(inStream) {}

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;
};
