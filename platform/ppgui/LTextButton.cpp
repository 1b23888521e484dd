/*
 * A toggle control drawn as its Pascal-string text in its traits, adding the selected style while
 * the value is nonzero. Its range is 0 to 1, and changes to the text or the value refresh only
 * when something actually changed.
 */
#include "platform/ppgui/LTextButton.h"

#include <cstring>

#include "platform/powerplant/LStream.h"
#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"

LTextButton::LTextButton() : LControl() { mText[0] = 0; }

LTextButton::LTextButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, ConstStringPtr inText,
                         ResIDT inTextTraitsID, Style inSelectedStyle)
    : LControl(inPaneInfo, inValueMessage, 0, 0, 1), mTxtrID(inTextTraitsID), mSelectedStyle(inSelectedStyle) {
  mText[0] = 0;
  if (inText != nullptr) std::memcpy(mText, inText, size_t(inText[0]) + 1);
}

LTextButton::LTextButton(LStream* inStream) : LControl(inStream) {
  inStream->ReadPString(mText);
  SInt16 style = 0;
  *inStream >> mTxtrID >> style;
  mSelectedStyle = Style(style);
  // The range is forced to 0..1 whatever the stream holds, and the value clamped into it, e.g. 3
  // becomes 1 and -2 becomes 0.
  mMinValue = 0;
  mMaxValue = 1;
  if (mValue > 1) mValue = 1;
  if (mValue < 0) mValue = 0;
}

StringPtr LTextButton::GetDescriptor(Str255 outDescriptor) const {
  std::memcpy(outDescriptor, mText, size_t(mText[0]) + 1);
  return outDescriptor;
}

void LTextButton::SetDescriptor(ConstStringPtr inDescriptor) {
  Str255 text;
  text[0] = 0;
  if (inDescriptor != nullptr) std::memcpy(text, inDescriptor, size_t(inDescriptor[0]) + 1);
  // Copying first into a local buffer lets a null descriptor compare as empty text.
  if (std::memcmp(text, mText, size_t(text[0]) + 1) == 0) return;
  std::memcpy(mText, text, size_t(text[0]) + 1);
  Refresh();
}

void LTextButton::SetValue(SInt32 inValue) {
  const SInt32 before = mValue;
  LControl::SetValue(inValue);
  if (mValue != before) Refresh();
}

// Each click flips the value: 0 becomes 1 and 1 becomes 0.
void LTextButton::HotSpotResult(SInt16) { SetValue(1 - GetValue()); }

void LTextButton::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  const StTextState textSaver;
  const StColorState colorSaver;
  const SInt16 justification = UTextTraits::SetPortTextTraits(mTxtrID);
  // The selected style is or-ed onto the face the traits set, e.g. bold traits with underline draw
  // bold underlined.
  if (mValue != 0) TextFace(StyleParameter(GetPortTextFace(GetQDGlobalsThePort()) | mSelectedStyle));
  RGBColor textColor;
  GetForeColor(&textColor);
  ApplyForeAndBackColors();
  RGBForeColor(&textColor);
  UTextDrawing::DrawWithJustification(mText + 1, mText[0], frame, justification, true);
}
