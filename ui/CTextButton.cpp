/*
 * Draws the button's Pascal-string title in the text traits of mTxtrID, erasing the frame first
 * with the pane's colors while keeping the text colour that the traits set.
 */
#include "ui/CTextButton.h"

#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/toolbox/TextUtils.h"

CTextButton::CTextButton() = default;

CTextButton::CTextButton(LStream* inStream) : LTextButton(inStream) {}

CTextButton::~CTextButton() = default;

CTextButton* CTextButton::CreateTextButtonStream(LStream* inStream) { return new CTextButton(inStream); }

void CTextButton::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  const StTextState textSaver;
  const StColorState colorSaver;
  SInt16 justification = UTextTraits::SetPortTextTraits(mTxtrID);
  // A default justification follows the system script direction.
  if (justification == teFlushDefault) justification = GetSysDirection();
  if (GetValue() != 0) {
    // XOR toggles the selected-style bits against the traits' face while the value is nonzero.
    TextFace(StyleParameter(GetPortTextFace(GetQDGlobalsThePort()) ^ mSelectedStyle));
  }
  RGBColor textColor;
  // The traits' colour is saved because ApplyForeAndBackColors replaces the fore colour used for
  // the erase.
  GetForeColor(&textColor);
  ApplyForeAndBackColors();
  EraseRect(&frame);
  RGBForeColor(&textColor);
  UTextDrawing::DrawWithJustification(mText + 1, mText[0], frame, justification, true);
}
