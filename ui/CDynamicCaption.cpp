/*
 * Two caption panes that redraw at once instead of waiting for an update. CDynamicCaption skips
 * the redraw when its new text equals the old, and erases its frame first so longer old text
 * leaves no trace. CDimmingCaption draws over what lies beneath it and uses greyish text while
 * disabled, redrawing on each enable or disable.
 */
#include "ui/CDynamicCaption.h"

#include <cstring>

#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/toolbox/Gestalt.h"
#include "platform/toolbox/TextUtils.h"

namespace {

// Compares the length byte and inA's characters; strings of different length already differ at the
// length byte.
bool SameText(ConstStringPtr inA, ConstStringPtr inB) { return std::memcmp(inA, inB, size_t(inA[0]) + 1) == 0; }

// Greyish text needs the drawing feature bit 3.
bool HasGrayishText() {
  SInt32 features = 0;
  return Gestalt(gestaltQuickdrawFeatures, &features) == noErr && (features & (1 << 3)) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CDynamicCaption

CDynamicCaption::CDynamicCaption(LStream* inStream) : LCaption(inStream) {}

CDynamicCaption::~CDynamicCaption() = default;

CDynamicCaption* CDynamicCaption::CreateDynamicCaptionStream(LStream* inStream) {
  return new CDynamicCaption(inStream);
}

void CDynamicCaption::SetDescriptor(ConstStringPtr inDescriptor) {
  Str255 text;
  text[0] = 0;
  // A null descriptor counts as empty text.
  if (inDescriptor != nullptr) std::memcpy(text, inDescriptor, size_t(inDescriptor[0]) + 1);
  if (SameText(text, mText)) return;
  std::memcpy(mText, text, size_t(text[0]) + 1);
  // Redraws now rather than waiting for an update event.
  Draw(nullptr);
}

void CDynamicCaption::SetValue(SInt32 inValue) {
  long current = 0;
  // The current text is read as a number, so with text "042" a SetValue(42) counts as no change
  // and nothing is redrawn.
  StringToNum(mText, &current);
  if (current == inValue) return;
  NumToString(inValue, mText);
  Draw(nullptr);
}

void CDynamicCaption::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  const StTextState textSaver;
  const StColorState colorSaver;
  const SInt16 justification = UTextTraits::SetPortTextTraits(mTxtrID);
  RGBColor textColor;
  // The colour set by the text traits is captured because ApplyForeAndBackColors replaces it; the
  // erase uses the pane's background and the text goes back to the traits' colour.
  GetForeColor(&textColor);
  ApplyForeAndBackColors();
  EraseRect(&frame);
  RGBForeColor(&textColor);
  UTextDrawing::DrawWithJustification(mText + 1, mText[0], frame, justification, true);
}

// ---------------------------------------------------------------------------------------
// CDimmingCaption

CDimmingCaption::CDimmingCaption(LStream* inStream) : LCaption(inStream) {}

CDimmingCaption::~CDimmingCaption() = default;

CDimmingCaption* CDimmingCaption::CreateDimmingCaptionStream(LStream* inStream) {
  return new CDimmingCaption(inStream);
}

void CDimmingCaption::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  const StTextState textSaver;
  const StColorState colorSaver;
  const SInt16 justification = UTextTraits::SetPortTextTraits(mTxtrID);
  RGBColor textColor;
  GetForeColor(&textColor);
  ApplyForeAndBackColors();
  RGBForeColor(&textColor);
  // Without the greyish mode, disabled text draws like enabled text.
  if (!IsEnabled() && HasGrayishText()) TextMode(grayishTextOr);
  UTextDrawing::DrawWithJustification(mText + 1, mText[0], frame, justification, true);
}

void CDimmingCaption::EnableSelf() { Draw(nullptr); }

void CDimmingCaption::DisableSelf() { Draw(nullptr); }
