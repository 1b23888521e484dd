/*
 * Draws checkboxes and radio buttons on the CButtonControl path. CToggleButton places a 12x12 box
 * beside the title and draws the title, while each control paints its box from ramp tables or,
 * below 4 bits per pixel, with black-and-white QuickDraw. Value 1 draws checked or selected, value
 * 2 a bar, and other values an empty box. A click sets a checkbox to 1 minus its value; a radio
 * button sets itself to 1 and broadcasts msg_ControlClicked.
 */
#include "ui/CCheckBoxButton.h"

#include <algorithm>

#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"
#include "ui/UAGAUtils.h"
#include "ui/UDrawUtils.h"

namespace {

void RampFore(int inIndex) { RGBForeColor(&UAGAUtils::sColorRamp[inIndex]); }

}  // namespace

// ---- Layout and title, shared ----

void CToggleButton::CalcButtonRects(Rect& outButton, Rect& outTitle) {
  Rect f;
  CalcLocalFrameRect(f);
  // Setting the traits also returns their justification: right-justified (-1) text puts the box at
  // the right edge with the title to its left, and any other justification puts the box at the
  // left.
  const SInt16 justification = UTextTraits::SetPortTextTraits(mTxtrID);
  // The 12-pixel box is centred vertically: a frame from 0 to 20 gives mid 10 and a box from 4 to
  // 16.
  const int mid = f.top + (f.bottom - f.top) / 2;
  outButton.top = SInt16(mid - 6);
  outButton.bottom = SInt16(mid + 6);
  outTitle = f;
  if (justification != -1) {
    outButton.left = SInt16(f.left + 2);
    outButton.right = SInt16(f.left + 14);
    // Three pixels separate the box from the title.
    outTitle.left = SInt16(outButton.right + 3);
  } else {
    outButton.left = SInt16(f.right - 14);
    outButton.right = SInt16(f.right - 2);
    outTitle.right = SInt16(outButton.left - 3);
  }
  const SInt16 height = TitleLineHeight();
  // The title is one line centred on mid; a height of 12 with mid 10 gives top 4 and bottom 16.
  outTitle.bottom = SInt16(mid + height / 2);
  outTitle.top = SInt16(outTitle.bottom - height);
}

void CToggleButton::DrawButtonTitle(SInt16, const Rect& inTitle) {
  UTextTraits::SetPortTextTraits(mTxtrID);
  if (IsDimmed()) {
    // A fixed grey, not a ramp entry, marks a dimmed title, and justification -2 draws it flush
    // left.
    const RGBColor grey{0x8888, 0x8888, 0x8888};
    RGBForeColor(&grey);
  }
  UTextDrawing::DrawWithJustification(mTitle + 1, mTitle[0], inTitle, -2, true);
}

// ---- Checkbox ----

CCheckBoxButton::~CCheckBoxButton() = default;

void CCheckBoxButton::SetValue(SInt32 inValue) {
  // The base sets the value, then Draw repaints at once rather than waiting for an update.
  LControl::SetValue(inValue);
  Draw(nullptr);
}

void CCheckBoxButton::HotSpotResult(SInt16) {
  // 0 becomes 1 and 1 becomes 0; the message is broadcast after the new value has been drawn.
  SetValue(1 - GetValue());
  BroadcastMessage(msg_ControlClicked, this);
}

void CCheckBoxButton::DrawCheckbox(SInt16 inDepth, const Rect& inBox, bool inEnabled, bool inPressed) {
  const SInt32 value = GetValue();
  const Rect& b = inBox;
  if (inDepth < 4) {
    ForeColor(blackColor);
    FrameRect(&b);
    Rect inside = b;
    InsetRect(&inside, 1, 1);
    EraseRect(&inside);
    // Value 1 is an X from corner to corner, value 2 a 2-pixel bar, and any other value leaves the
    // box empty.
    if (value == 1) {
      UDrawUtils::DrawLine(inside.left, inside.top, inside.right - 1, inside.bottom - 1);
      UDrawUtils::DrawLine(inside.right - 1, inside.top, inside.left, inside.bottom - 1);
    } else if (value == 2) {
      Rect bar = inside;
      InsetRect(&bar, 1, 1);
      UDrawUtils::DrawLine(bar.left, bar.top + 3, bar.right - 1, bar.top + 3);
      UDrawUtils::DrawLine(bar.left, bar.top + 4, bar.right - 1, bar.top + 4);
    }
    // When pressed in black and white, the box gets a second, inner frame.
    if (inPressed) FrameRect(&inside);
    return;
  }
  static constexpr int kNormal[8] = {13, 0, 7, 2, 13, 5, 8, 0};
  static constexpr int kPressed[8] = {13, 10, 6, 8, 13, 10, 11, 0};
  static constexpr int kDimmed[8] = {7, 0, 5, 2, 7, 5, 5, 0};
  // Disabled outranks pressed. Entry 0 is the frame, 1 the inner top-left edge, 2 the inner
  // bottom-right edge, 3 the fill and two inner corners, 4 the check strokes, and 5 and 6 their
  // shadows.
  const int* set = !inEnabled ? kDimmed : inPressed ? kPressed : kNormal;
  // Fill, then frame, inner edges and inner corners.
  Rect inside = b;
  InsetRect(&inside, 1, 1);
  RampFore(set[3]);
  PaintRect(&inside);
  RampFore(set[0]);
  FrameRect(&b);
  const int l = inside.left, t = inside.top, r = inside.right - 1, btm = inside.bottom - 1;
  RampFore(set[1]);
  UDrawUtils::DrawLine(l, t, r - 1, t);
  UDrawUtils::DrawLine(l, t, l, btm - 1);
  RampFore(set[2]);
  UDrawUtils::DrawLine(l + 1, btm, r, btm);
  UDrawUtils::DrawLine(r, t + 1, r, btm);
  // The inner corners where the light and dark edges meet take the fill colour.
  SetCPixel(SInt16(l), SInt16(btm), &UAGAUtils::sColorRamp[set[3]]);
  SetCPixel(SInt16(r), SInt16(t), &UAGAUtils::sColorRamp[set[3]]);
  if (value == 1) {
    // Two double diagonals with their shadows.
    RampFore(set[5]);
    UDrawUtils::DrawLine(l + 2, t + 3, r - 1, btm);
    UDrawUtils::DrawLine(r - 1, t + 3, l + 2, btm);
    RampFore(set[6]);
    UDrawUtils::DrawLine(l + 3, btm, r, t + 3);
    RampFore(set[4]);
    UDrawUtils::DrawLine(l + 1, t + 1, r - 2, btm - 1);
    UDrawUtils::DrawLine(l + 2, t + 1, r - 1, btm - 1);
    UDrawUtils::DrawLine(r - 2, t + 1, l + 1, btm - 1);
    UDrawUtils::DrawLine(r - 1, t + 1, l + 2, btm - 1);
  } else if (value == 2) {
    RampFore(set[4]);
    // The bar rows are measured from the box's outer top, 4 and 5 pixels below it, with a shadow
    // row under them.
    UDrawUtils::DrawLine(l + 2, b.top + 3 + 1, r - 2, b.top + 3 + 1);
    UDrawUtils::DrawLine(l + 2, b.top + 4 + 1, r - 2, b.top + 4 + 1);
    RampFore(set[5]);
    UDrawUtils::DrawLine(l + 3, b.top + 5 + 1, r - 1, b.top + 5 + 1);
  }
}

// ---- Radio button ----

namespace {

// Ramp indices of the normal face, off; -1 is not drawn.
constexpr int kRadioOff[12][12] = {
    {-1, -1, -1, 5, 11, 13, 13, 11, 5, -1, -1, -1},
    {-1, 8, 13, 0, 0, 0, 1, 1, 2, 13, 8, -1},
    {-1, 13, 2, 0, 0, 0, 1, 1, 2, 4, 13, -1},
    {11, 2, 0, 0, 0, 1, 1, 2, 2, 4, 7, 11},
    {13, 2, 0, 0, 1, 1, 1, 2, 2, 4, 7, 13},
    {13, 2, 0, 0, 1, 1, 2, 2, 4, 4, 7, 13},
    {13, 1, 0, 1, 1, 2, 2, 2, 4, 4, 7, 13},
    {13, 1, 1, 1, 2, 2, 2, 4, 4, 5, 7, 13},
    {11, 1, 1, 2, 2, 2, 4, 4, 5, 5, 8, 11},
    {-1, 13, 2, 2, 2, 4, 4, 5, 5, 7, 13, -1},
    {-1, 8, 13, 4, 4, 5, 5, 7, 7, 13, 8, -1},
    {-1, -1, -1, 5, 11, 13, 13, 11, 5, -1, -1, -1},
};

// The ramp index of one cell for a face and value.
int RadioCell(int inRow, int inColumn, bool inEnabled, bool inPressed, SInt32 inValue) {
  int cell = kRadioOff[inRow][inColumn];
  if (cell < 0) return -1;
  // Off-table entries of 11 or more form the outline ring; they keep their colour unless the
  // button is disabled.
  const bool outline = cell >= 11;
  if (inValue == 1) {
    // A dark dot; the face around it darker, as when held.
    const bool dot = inRow >= 3 && inRow <= 8 && inColumn >= 3 && inColumn <= 8 &&
                     !((inRow == 3 || inRow == 8) && (inColumn == 3 || inColumn == 8));
    if (dot) {
      cell = 13;
    } else if (!outline) {
      // Outside the dot, column 1 takes 10, columns 0 and 2 take 8, and all other columns take 4.
      cell = inColumn <= 2 ? (inColumn == 1 ? 10 : 8) : 4;
    }
  } else if (inValue == 2) {
    // Value 2 draws a bar on rows 5 and 6 across columns 3 to 8.
    if (inRow >= 5 && inRow <= 6 && inColumn >= 3 && inColumn <= 8) cell = 13;
  }
  // Pressing raises every non-outline cell other than 13 by 7, capped at 11: entry 2 becomes 9,
  // and entry 5 becomes 11.
  if (inPressed && !outline && cell != 13) cell = std::min(cell + 7, 11);
  if (!inEnabled) {
    // Disabling changes only cells of 13, outline or dot, which become 7, and other outline cells,
    // which become 5; the inner face keeps its shades.
    if (outline || cell == 13) cell = cell == 13 ? 7 : 5;
  }
  return cell;
}

}  // namespace

CRadioButton::~CRadioButton() = default;

void CRadioButton::SetValue(SInt32 inValue) {
  LControl::SetValue(inValue);
  Draw(nullptr);
  // Only a value of 1 broadcasts, so clearing a radio button sends nothing.
  if (inValue == 1) BroadcastMessage(msg_ControlClicked, this);
}

// A click always selects the button and never clears it.
void CRadioButton::HotSpotResult(SInt16) { SetValue(1); }

void CRadioButton::DrawRadio(SInt16 inDepth, const Rect& inBox, bool inEnabled, bool inPressed) {
  const SInt32 value = GetValue();
  if (inDepth < 4) {
    PenNormal();
    ForeColor(blackColor);
    if (!inEnabled) {
      Pattern gray;
      GetQDGlobalsGray(&gray);
      PenPat(&gray);
    }
    Rect r = inBox;
    FrameOval(&r);
    InsetRect(&r, 1, 1);
    // The inner ring is black when pressed and white otherwise, giving a thicker outline while the
    // button is held.
    ForeColor(inPressed ? blackColor : whiteColor);
    FrameOval(&r);
    ForeColor(blackColor);
    InsetRect(&r, 1, 1);
    // Inside the two rings, value 1 paints a dot inset one more pixel, value 2 a 2-pixel-thick
    // bar, and any other value erases.
    if (value == 1) {
      InsetRect(&r, 1, 1);
      PaintOval(&r);
    } else if (value == 2) {
      InsetRect(&r, 1, 1);
      PenSize(2, 2);
      UDrawUtils::DrawLine(r.left, r.top + 2, r.right - 2, r.top + 2);
    } else {
      EraseOval(&r);
    }
    PenNormal();
    return;
  }
  // Each of the 144 cells is set as one pixel at its offset from the box's top-left corner, and -1
  // cells are left as they are.
  for (int row = 0; row < 12; ++row) {
    for (int column = 0; column < 12; ++column) {
      const int cell = RadioCell(row, column, inEnabled, inPressed, value);
      if (cell >= 0) SetCPixel(SInt16(inBox.left + column), SInt16(inBox.top + row), &UAGAUtils::sColorRamp[cell]);
    }
  }
}
