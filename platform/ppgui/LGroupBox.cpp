/*
 * Lays out a group box from its frame. The title sits 8 pixels in from the left and is one line of
 * the text traits high. The border's top runs through the title's middle, so the title, drawn
 * after it, covers that part of the border.
 */
#include "platform/ppgui/LGroupBox.h"

#include <algorithm>

#include "platform/hitoolbox/Appearance.h"
#include "platform/powerplant/LStream.h"
#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UTextTraits.h"

LGroupBox::LGroupBox(const SPaneInfo& inPaneInfo, ConstStringPtr inTitle, ResIDT inTextTraitsID, Boolean inPrimary)
    : LCaption(inPaneInfo, inTitle, inTextTraitsID), mPrimary(inPrimary) {}

LGroupBox::LGroupBox(LStream* inStream) : LCaption(inStream) {
  UInt8 primary = 1;
  *inStream >> primary;
  mPrimary = primary != 0;
}

void LGroupBox::CalcTextRect(Rect& outRect) {
  Rect frame;
  CalcLocalFrameRect(frame);
  if (mText[0] == 0) {
    outRect = Rect{frame.top, frame.left, frame.top, frame.left};
    return;
  }
  StTextState textState;
  UTextTraits::SetPortTextTraits(mTxtrID);
  FontInfo info;
  GetFontInfo(&info);
  // The width is the string plus 6, capped 8 pixels short of the right edge: a title 100 wide in a
  // frame from 0 to 80 gets left 8 and right 72.
  const SInt16 width = SInt16(StringWidth(mText) + 6);
  outRect.top = frame.top;
  outRect.left = SInt16(frame.left + 8);
  outRect.bottom = SInt16(frame.top + info.ascent + info.descent + info.leading);
  outRect.right = SInt16(std::min<int>(frame.right - 8, outRect.left + width));
}

void LGroupBox::CalcBorderRect(Rect& outRect) {
  CalcLocalFrameRect(outRect);
  Rect text;
  CalcTextRect(text);
  if (text.bottom > text.top) {
    outRect.top = SInt16((text.top + text.bottom) / 2);
  }
}

void LGroupBox::DrawSelf() {
  Rect border, text;
  CalcBorderRect(border);
  CalcTextRect(text);
  DrawBorder(border);
  if (text.bottom > text.top) {
    DrawText(text);
  }
}

void LGroupBox::DrawBorder(const Rect& inBorderRect) {
  const ThemeDrawState state = IsActive() && IsEnabled() ? kThemeStateActive : kThemeStateInactive;
  mPrimary ? DrawThemePrimaryGroup(&inBorderRect, state) : DrawThemeSecondaryGroup(&inBorderRect, state);
}

void LGroupBox::DrawText(const Rect& inTextRect) {
  StColorPenState colorPenState;
  StTextState textState;
  UTextTraits::SetPortTextTraits(mTxtrID);
  RGBColor textColor;
  GetForeColor(&textColor);
  ApplyForeAndBackColors();
  EraseRect(&inTextRect);
  // The title uses the foreground colour read before ApplyForeAndBackColors set the colours for
  // the erase; a disabled box uses a fixed grey instead.
  if (!IsEnabled()) {
    textColor = RGBColor{0x8888, 0x8888, 0x8888};
  }
  RGBForeColor(&textColor);
  FontInfo info;
  GetFontInfo(&info);
  // The 3-pixel inset puts half of the extra 6 pixels on each side; half the leading goes above
  // the ascent.
  MoveTo(SInt16(inTextRect.left + 3), SInt16(inTextRect.top + info.ascent + (info.leading >> 1)));
  DrawString(mText);
}
