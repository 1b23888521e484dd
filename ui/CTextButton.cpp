#include "ui/CTextButton.h"

#include <cstring>

#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/toolbox/TextUtils.h"

CTextButton::CTextButton() = default;

CTextButton::CTextButton(LStream* inStream) : LTextButton(inStream) {}

CTextButton::~CTextButton() = default;

CTextButton* CTextButton::CreateTextButtonStream(LStream* inStream) { return new CTextButton(inStream); }

void CTextButton::SetDescriptor(ConstStringPtr inDescriptor) {
  Str255 text;
  text[0] = 0;
  if (inDescriptor != nullptr) std::memcpy(text, inDescriptor, size_t(inDescriptor[0]) + 1);
  if (std::memcmp(text, mText, size_t(text[0]) + 1) == 0) return;
  std::memcpy(mText, text, size_t(text[0]) + 1);
  Refresh();
}

void CTextButton::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  const StTextState textSaver;
  const StColorState colorSaver;
  SInt16 justification = UTextTraits::SetPortTextTraits(mTxtrID);
  if (justification == teFlushDefault) justification = GetSysDirection();
  if (GetValue() != 0) {
    TextFace(StyleParameter(GetPortTextFace(GetQDGlobalsThePort()) ^ mSelectedStyle));
  }
  RGBColor textColor;
  GetForeColor(&textColor);
  ApplyForeAndBackColors();
  EraseRect(&frame);
  RGBForeColor(&textColor);
  UTextDrawing::DrawWithJustification(mText + 1, mText[0], frame, justification, true);
}
