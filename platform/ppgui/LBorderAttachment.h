// Frames its host pane's frame with a pen and colours when the host draws
// (msg_DrawOrPrint); the host draws afterwards when the execute-host flag is set.
#pragma once

#include "platform/powerplant/LAttachment.h"
#include "platform/quickdraw/Quickdraw.h"

class LBorderAttachment : public LAttachment {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("brda");

  // Null arguments take a one-pixel black pen, black on white.
  explicit LBorderAttachment(const PenState* inPenState = nullptr, const RGBColor* inForeColor = nullptr,
                             const RGBColor* inBackColor = nullptr, Boolean inExecuteHost = true);
  // The attachment record, then the pen (location, size, mode, pattern) and the fore and
  // back colours.
  explicit LBorderAttachment(LStream* inStream);

  // Reads the pen and colours of the stream form (shared by the painting attachments).
  static void ReadPenAndColors(LStream* inStream, PenState& outPenState, RGBColor& outForeColor,
                               RGBColor& outBackColor);

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

  PenState mPenState;
  RGBColor mForeColor;
  RGBColor mBackColor;
};
