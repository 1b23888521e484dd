/*
 * Self-drawn toolkit buttons: CButtonControl tracks a click, keeps the Pascal-string title and
 * text traits, and draws through DrawSelf. For each device, DrawSelf asks the subclass for the
 * button and title rectangles, then paints the face for the current state (dimmed, pressed or
 * normal), the title and any extras. mPushed is set only by HotSpotAction during tracking, and it
 * selects the pressed face. CPushButton supplies grey-ramp faces from colour tables, a
 * black-and-white fallback below 4 bits per pixel, and a default ring that needs the frame grown
 * by 3 pixels on each side.
 */
#include "ui/CButtonControl.h"

#include <cstring>

#include "platform/powerplant/LStream.h"
#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"
#include "ui/UAGAUtils.h"
#include "ui/UDeviceLoop.h"
#include "ui/UDrawUtils.h"

// ---- CButtonControl ----

CButtonControl::CButtonControl() { mTitle[0] = 0; }

// The whole 256-byte title buffer is copied, not just its used length; mPushed is not copied and
// starts false.
CButtonControl::CButtonControl(const CButtonControl& inOriginal)
    : LAttachable(), LControl(), mTxtrID(inOriginal.mTxtrID) {
  std::memcpy(mTitle, inOriginal.mTitle, sizeof(mTitle));
}

CButtonControl::CButtonControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
                               SInt32 inMinValue, SInt32 inMaxValue, ConstStringPtr inTitle, SInt16 inTextTraitsID)
    : LControl(inPaneInfo, inValueMessage, inValue, inMinValue, inMaxValue), mTxtrID(inTextTraitsID) {
  // Copies the length byte plus that many characters, so a title of length 5 takes 6 bytes; mTitle
  // holds at most 255 characters.
  std::memcpy(mTitle, inTitle, size_t(inTitle[0]) + 1);
}

// The fields are read in stream order; the leading s16 and the trailing 4 bytes are read only so
// that the stream is left positioned past this record.
CButtonControl::CButtonControl(LStream* inStream) : LControl(inStream) {
  SInt16 ignored = 0;
  *inStream >> ignored >> mTxtrID;
  inStream->ReadPString(mTitle);
  SInt32 reserved = 0;
  *inStream >> reserved;
}

CButtonControl::~CButtonControl() = default;

StringPtr CButtonControl::GetDescriptor(Str255 outDescriptor) const {
  // outDescriptor must hold the length byte plus mTitle[0] characters; a Str255 always does.
  std::memcpy(outDescriptor, mTitle, size_t(mTitle[0]) + 1);
  return outDescriptor;
}

void CButtonControl::SetDescriptor(ConstStringPtr inDescriptor) {
  std::memcpy(mTitle, inDescriptor, size_t(inDescriptor[0]) + 1);
  // Refresh only invalidates the pane, so the new title appears on the next update rather than at
  // once.
  Refresh();
}

void CButtonControl::SetTextTraitsID(SInt16 inTextTraitsID) {
  mTxtrID = inTextTraitsID;
  Refresh();
}

void CButtonControl::ClickSelf(const SMouseDownEvent& inMouseDown) {
  const SInt16 hotSpot = FindHotSpot(inMouseDown.whereLocal);
  // Zero or less from FindHotSpot means the click missed every hot spot, and without a focused
  // port nothing can be tracked or drawn, so the click is ignored.
  if (hotSpot <= 0 || !FocusDraw()) return;
  const bool releasedInside = TrackHotSpot(hotSpot, inMouseDown.whereLocal, inMouseDown.macEvent.modifiers);
  // Whatever tracking left behind, the button is forced back to unpressed: the (false, true) pair
  // counts as a change, so HotSpotAction redraws the normal face before any result is acted on.
  mPushed = false;
  HotSpotAction(hotSpot, false, true);
  if (releasedInside) HotSpotResult(hotSpot);
}

void CButtonControl::HotSpotAction(SInt16, Boolean inCurrInside, Boolean inPrevInside) {
  // Only crossing the button's edge redraws; moving while staying inside or outside leaves the
  // face as drawn.
  if (inCurrInside == inPrevInside) return;
  mPushed = inCurrInside;
  if (FocusDraw()) DrawSelf();
}

void CButtonControl::DrawSelf() {
  // These stack objects save the pen, colours and text state and restore them when DrawSelf
  // returns, so subclass drawing does not leave the port altered.
  StColorPenState colorPen;
  StTextState textState;
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  // The lambda runs once per device the frame covers, with that device's depth, so each face
  // chooses between ramp colours and black-and-white drawing per screen.
  UDeviceLoop::ForEach(frame, [this](SInt16 inDepth) {
    Rect button;
    Rect title;
    CalcButtonRects(button, title);
    // Dimmed outranks pressed, so a disabled or inactive button never shows the pressed face.
    if (IsDimmed()) {
      DrawButtonDimmed(inDepth, button);
    } else if (mPushed) {
      DrawButtonPressed(inDepth, button);
    } else {
      DrawButtonNormal(inDepth, button);
    }
    DrawButtonTitle(inDepth, title);
    DrawExtras(inDepth);
  });
}

void CButtonControl::ActivateSelf() {
  // Refreshes only when the pane has become fully active, while DeactivateSelf refreshes for any
  // other state; both merely invalidate, unlike EnableSelf, which draws at once.
  if (GetActiveState() == triState_On) Refresh();
}

void CButtonControl::DeactivateSelf() {
  if (GetActiveState() != triState_On) Refresh();
}

// Drawing with a null region redraws the pane now, so the enabled look changes without waiting for
// an update.
void CButtonControl::EnableSelf() { Draw(nullptr); }

void CButtonControl::DisableSelf() { Draw(nullptr); }

// inIndex indexes the ramp directly; the tables and calls in these files use entries 0 to 13.
void CButtonControl::RampColor(int inIndex) { RGBForeColor(&UAGAUtils::sColorRamp[inIndex]); }

void CButtonControl::RampPixel(SInt16 inH, SInt16 inV, int inIndex) {
  SetCPixel(inH, inV, &UAGAUtils::sColorRamp[inIndex]);
}

// Leaves the port set to the title's text traits. For ascent 9, descent 2 and leading 1, the
// height is 12.
SInt16 CButtonControl::TitleLineHeight() const {
  UTextTraits::SetPortTextTraits(mTxtrID);
  FontInfo info;
  GetFontInfo(&info);
  return SInt16(info.ascent + info.descent + info.leading);
}

// ---- CPushButton ----

namespace {

// Outline, diagonal ends, fill, top-left bevel (two), bottom-right bevel (two).
constexpr int kNormalFace[7] = {13, 12, 2, 0, 0, 5, 8};
// The top-left bevel entries (11, 10) are higher than the bottom-right ones (8, 7), the reverse of
// the normal face, and the fill is 9 instead of 2.
constexpr int kPressedFace[7] = {13, 12, 9, 11, 10, 8, 7};
// Outline and corner diagonals share entry 7, and the bevels use the nearby entries 1, 4 and 5.
constexpr int kDimmedFace[7] = {7, 7, 2, 1, 1, 4, 5};

// With the default 1x1 pen, LineTo paints the end pixel too, so both endpoints are drawn.
void DrawLine(SInt16 h1, SInt16 v1, SInt16 h2, SInt16 v2) {
  MoveTo(h1, v1);
  LineTo(h2, v2);
}

// A one-pixel outline with corners cut by a two-step diagonal.
void CutCornerOutline(const Rect& r, int inOutline, int inDiagonal) {
  RGBForeColor(&UAGAUtils::sColorRamp[inOutline]);
  // Edges stop two pixels short of each corner. For a rect from left 0 to right 60, the top edge
  // runs from x 2 to x 57, and the diagonal pixel at (1,1) bridges the gap while the corner pixel
  // (0,0) stays untouched.
  DrawLine(SInt16(r.left + 2), r.top, SInt16(r.right - 3), r.top);
  DrawLine(SInt16(r.left + 2), SInt16(r.bottom - 1), SInt16(r.right - 3), SInt16(r.bottom - 1));
  DrawLine(r.left, SInt16(r.top + 2), r.left, SInt16(r.bottom - 3));
  DrawLine(SInt16(r.right - 1), SInt16(r.top + 2), SInt16(r.right - 1), SInt16(r.bottom - 3));
  const RGBColor& diagonal = UAGAUtils::sColorRamp[inDiagonal];
  SetCPixel(SInt16(r.left + 1), SInt16(r.top + 1), &diagonal);
  SetCPixel(SInt16(r.right - 2), SInt16(r.top + 1), &diagonal);
  SetCPixel(SInt16(r.left + 1), SInt16(r.bottom - 2), &diagonal);
  SetCPixel(SInt16(r.right - 2), SInt16(r.bottom - 2), &diagonal);
}

}  // namespace

// mIsDefault is copied so the copy keeps the ring and the grown frame of the original.
CPushButton::CPushButton(const CPushButton& inOriginal)
    : LAttachable(), CButtonControl(inOriginal), mIsDefault(inOriginal.mIsDefault) {}

CPushButton::CPushButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, SInt32 inMinValue,
                         SInt32 inMaxValue, ConstStringPtr inTitle, SInt16 inTextTraitsID)
    : CButtonControl(inPaneInfo, inValueMessage, inValue, inMinValue, inMaxValue, inTitle, inTextTraitsID) {}

CPushButton::~CPushButton() = default;

void CPushButton::HotSpotResult(SInt16 inHotSpot) {
  // Redraws the face unpressed once more before broadcasting, so the released face is on screen
  // before listeners run.
  HotSpotAction(inHotSpot, false, true);
  BroadcastValueMessage();
}

void CPushButton::SetDefaultButton(Boolean inDefault, Boolean inRefresh) {
  // Comparing as bool makes any nonzero Boolean equal to true, so a repeated call returns early
  // and the frame is never grown or shrunk twice.
  if (bool(inDefault) == bool(mIsDefault)) return;
  mIsDefault = inDefault;
  SDimension16 size;
  GetFrameSize(size);
  if (inDefault) {
    // Growing by 6 and moving by -3 keeps the face where it was: a 60x20 frame at (10,10) becomes
    // 66x26 at (7,7).
    ResizeFrameTo(SInt16(size.width + 6), SInt16(size.height + 6), false);
    MoveBy(-3, -3, false);
    if (inRefresh) Refresh();
  } else {
    // Refresh comes before shrinking so the invalidated area still covers the ring that is about
    // to fall outside the frame; when growing, it comes after so it covers the larger frame.
    if (inRefresh) Refresh();
    ResizeFrameTo(SInt16(size.width - 6), SInt16(size.height - 6), false);
    MoveBy(3, 3, false);
  }
}

void CPushButton::CalcButtonRects(Rect& outButton, Rect& outTitle) {
  CalcLocalFrameRect(outButton);
  // A default button's frame includes the 3-pixel ring, so the face is inset back to its size
  // without the ring.
  if (mIsDefault) InsetRect(&outButton, 3, 3);
  outTitle = outButton;
  // The title is one line tall, centred in the face, then raised one pixel: with a 20-pixel face
  // and a 12-pixel line, it starts 4 pixels down, then 3.
  outTitle.bottom = SInt16(outTitle.top + TitleLineHeight());
  UDrawUtils::CenterRectInRect(&outTitle, &outButton);
  OffsetRect(&outTitle, 0, -1);
}

void CPushButton::DrawFace(const Rect& inButton, const int (&inColors)[7], SInt16 inDepth) {
  // Below 4 bits per pixel, the face is a black rounded frame with its inside erased, and the
  // colour table is ignored.
  if (inDepth < 4) {
    PenNormal();
    FrameRoundRect(&inButton, 8, 8);
    Rect inside = inButton;
    InsetRect(&inside, 1, 1);
    EraseRoundRect(&inside, 6, 6);
    return;
  }
  const Rect& b = inButton;
  Rect fill = b;
  InsetRect(&fill, 1, 1);
  // The fill goes first so the outline and bevels drawn afterwards lie on top of it.
  RGBForeColor(&UAGAUtils::sColorRamp[inColors[2]]);
  PaintRect(&fill);
  CutCornerOutline(b, inColors[0], inColors[1]);
  // Top and left bevel.
  RampColor(inColors[3]);
  DrawLine(SInt16(b.left + 2), SInt16(b.top + 1), SInt16(b.right - 3), SInt16(b.top + 1));
  RampColor(inColors[4]);
  DrawLine(SInt16(b.left + 1), SInt16(b.top + 2), SInt16(b.left + 1), SInt16(b.bottom - 3));
  // Bottom and right bevel: the outer line, then the inner one.
  RampColor(inColors[6]);
  DrawLine(SInt16(b.left + 2), SInt16(b.bottom - 2), SInt16(b.right - 3), SInt16(b.bottom - 2));
  DrawLine(SInt16(b.right - 2), SInt16(b.top + 2), SInt16(b.right - 2), SInt16(b.bottom - 3));
  RampColor(inColors[5]);
  DrawLine(SInt16(b.left + 3), SInt16(b.bottom - 3), SInt16(b.right - 3), SInt16(b.bottom - 3));
  DrawLine(SInt16(b.right - 3), SInt16(b.top + 3), SInt16(b.right - 3), SInt16(b.bottom - 3));
  // The identity of the table, not its contents, marks the pressed face. Only the normal and
  // dimmed faces get ramp entry 4 at the two joints where the light and dark bevels meet.
  if (&inColors != &kPressedFace) {
    RampPixel(SInt16(b.left + 1), SInt16(b.bottom - 3), 4);
    RampPixel(SInt16(b.right - 3), SInt16(b.top + 1), 4);
  }
}

void CPushButton::DrawButtonNormal(SInt16 inDepth, const Rect& inButton) { DrawFace(inButton, kNormalFace, inDepth); }

void CPushButton::DrawButtonPressed(SInt16 inDepth, const Rect& inButton) {
  DrawFace(inButton, kPressedFace, inDepth);
}

void CPushButton::DrawButtonDimmed(SInt16 inDepth, const Rect& inButton) { DrawFace(inButton, kDimmedFace, inDepth); }

void CPushButton::DrawButtonTitle(SInt16 inDepth, const Rect& inTitle) {
  // Sets the port's font before either branch draws the title.
  UTextTraits::SetPortTextTraits(mTxtrID);
  if (inDepth >= 4) {
    if (IsDimmed()) {
      // Ramp 7 greys a dimmed title and ramp 0 lightens it on the dark pressed face; otherwise the
      // current foreground colour is kept. Justification 1 centres the text.
      RampColor(7);
    } else if (mPushed) {
      RampColor(0);
    }
    UTextDrawing::DrawWithJustification(mTitle + 1, mTitle[0], inTitle, 1, true);
    return;
  }
  UTextDrawing::DrawWithJustification(mTitle + 1, mTitle[0], inTitle, 1, true);
  Rect button;
  Rect title;
  CalcButtonRects(button, title);
  // In black and white, a pressed enabled button inverts its inside, which flips the title already
  // drawn to white on black.
  if (mPushed && IsEnabled()) {
    InsetRect(&button, 1, 1);
    InvertRoundRect(&button, 6, 6);
  } else if (IsDimmed()) {
    // patBic with the grey pattern clears every other pixel of the title area, inset by 1
    // vertically and 3 horizontally, so the text looks grey.
    Rect grey = inTitle;
    InsetRect(&grey, 1, 1);
    InsetRect(&grey, 2, 0);
    Pattern gray;
    GetQDGlobalsGray(&gray);
    PenPat(&gray);
    PenMode(patBic);
    PaintRect(&grey);
    PenNormal();
  }
}

void CPushButton::DrawExtras(SInt16 inDepth) {
  // Only a default button draws its ring, which fills the 3 pixels that CalcButtonRects left
  // outside the face.
  if (mIsDefault) DrawDefaultOutline(inDepth);
}

void CPushButton::DrawDefaultOutline(SInt16 inDepth) {
  Rect f;
  CalcLocalFrameRect(f);
  // In black and white, the ring is a 2-pixel rounded frame, drawn in the grey pattern when
  // dimmed.
  if (inDepth < 4) {
    PenNormal();
    PenSize(2, 2);
    if (IsDimmed()) {
      Pattern gray;
      GetQDGlobalsGray(&gray);
      PenPat(&gray);
    }
    ForeColor(blackColor);
    FrameRoundRect(&f, 11, 11);
    PenNormal();
    return;
  }
  const bool dimmed = IsDimmed();
  // The full frame gets the same cut-corner outline as the face, 3 pixels outside it. A dimmed
  // ring uses entry 7 for the outline and 4 for both bands.
  CutCornerOutline(f, dimmed ? 7 : 13, dimmed ? 7 : 12);
  Rect band = f;
  InsetRect(&band, 1, 1);
  // Outer band: light at the top and left, shaded at the bottom and right.
  RampColor(dimmed ? 4 : 2);
  DrawLine(SInt16(band.left + 1), band.top, SInt16(band.right - 2), band.top);
  DrawLine(band.left, SInt16(band.top + 1), band.left, SInt16(band.bottom - 2));
  RampColor(dimmed ? 4 : 8);
  DrawLine(SInt16(band.left + 1), SInt16(band.bottom - 1), SInt16(band.right - 2), SInt16(band.bottom - 1));
  RampColor(dimmed ? 4 : 7);
  DrawLine(SInt16(band.right - 1), SInt16(band.top + 1), SInt16(band.right - 1), SInt16(band.bottom - 2));
  // Inner band on all four sides.
  InsetRect(&band, 1, 1);
  // The inner band lies 2 pixels inside the frame, right against the face's own outline.
  RampColor(dimmed ? 4 : 5);
  FrameRect(&band);
}
