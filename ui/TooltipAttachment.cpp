/*
 * Shows one shared tooltip window under a pane once the mouse has rested on it. CTooltipAttachment
 * starts timing on the first entered or within message and, once its delay in ticks has passed
 * while the pane is active, converts the pane's frame to global coordinates and calls
 * UTooltip::ShowTooltip. UTooltip keeps the window in statics: it is made on first use while
 * tooltips are on, hidden between tooltips, and closed when the attachment count drops to zero.
 * CTooltipWindow sizes itself to its text, centres itself below the pane and draws a bevelled face
 * in the given colours.
 */
#include "ui/TooltipAttachment.h"

#include <algorithm>
#include <cstring>

#include "platform/powerplant/LStream.h"
#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/toolbox/Timing.h"

namespace {

// Copies the length byte and inSource[0] characters, so a 5-character string copies 6 bytes; a
// null source gives the empty string.
void CopyPString(ConstStr255Param inSource, Str255 outDest) {
  if (inSource == nullptr) {
    outDest[0] = 0;
    return;
  }
  std::memmove(outDest, inSource, size_t(inSource[0]) + 1);
}

// Port, text and colour state of the current port, put back at the end of the scope.
class StTooltipDrawing {
 public:
  // The port is switched before the text and colour states are taken, so they record the tooltip
  // port's state rather than the caller's.
  explicit StTooltipDrawing(GrafPtr inPort) {
    GetPort(&mSavedPort);
    if (inPort != nullptr) SetPort(inPort);
    mText = std::make_unique<StTextState>();
    mColors = std::make_unique<StColorPenState>();
  }
  // The two states are put back first, while the tooltip port is still current, and only then is
  // the saved port restored.
  ~StTooltipDrawing() {
    mColors.reset();
    mText.reset();
    SetPort(mSavedPort);
  }
  StTooltipDrawing(const StTooltipDrawing&) = delete;
  StTooltipDrawing& operator=(const StTooltipDrawing&) = delete;

 private:
  GrafPtr mSavedPort = nullptr;
  std::unique_ptr<StTextState> mText;
  std::unique_ptr<StColorPenState> mColors;
};

}  // namespace

// ---- CTooltipWindow ----

CTooltipWindow::CTooltipWindow(LCommander* inSuperCommander, const Rect& inGlobalBounds, ConstStringPtr inTitle,
                               SInt16 inProcID, UInt32 inAttributes, WindowRef inBehind)
    : LWindow(inSuperCommander, inGlobalBounds, inTitle, inProcID, inAttributes, inBehind) {}

CTooltipWindow::~CTooltipWindow() = default;

void CTooltipWindow::SetTooltip(const Rect& inGlobalRect, SInt16 inTextTraitsID, ConstStr255Param inText,
                                const RGBColor& inFace, const RGBColor& inHighlight, const RGBColor& inShadow) {
  // Measuring and drawing happen in the window's own port and font, and the caller's state comes
  // back when this returns.
  StTooltipDrawing state(GetMacPort());
  Hide();
  mTextTraitsID = inTextTraitsID;
  mFace = inFace;
  mHighlight = inHighlight;
  mShadow = inShadow;
  CopyPString(inText, mText);

  // The traits go into the window port first, so that StringWidth and GetFontInfo measure with the
  // tooltip's font.
  UTextTraits::SetPortTextTraits(mTextTraitsID);
  // Worked sizes: text 60 pixels wide gives a 69-pixel window, and ascent 9 plus descent 3 gives a
  // height of 15.
  const SInt16 width = SInt16(StringWidth(mText) + 9);
  FontInfo info;
  GetFontInfo(&info);
  const SInt16 height = SInt16(info.ascent + info.descent + 3);
  ResizeWindowTo(width, height);
  // Centring: a pane from 100 to 200 with a 69-pixel tooltip gives 100 + 31 / 2 = 115; a tooltip
  // wider than the pane gets a negative offset and overhangs both sides.
  const int left = inGlobalRect.left + ((inGlobalRect.right - inGlobalRect.left) - width) / 2;
  MoveWindowTo(SInt16(left), SInt16(inGlobalRect.bottom + 3));
  Select();
  Show();
}

void CTooltipWindow::DrawSelf() {
  StTooltipDrawing state(GetMacPort());
  Rect frame;
  CalcLocalFrameRect(frame);
  RGBBackColor(&mFace);
  EraseRect(&frame);
  // A one-pixel bevel: light at the top and left, dark at the bottom and right.
  RGBForeColor(&mHighlight);
  MoveTo(frame.left, SInt16(frame.bottom - 2));
  LineTo(frame.left, frame.top);
  LineTo(SInt16(frame.right - 2), frame.top);
  RGBForeColor(&mShadow);
  MoveTo(SInt16(frame.left + 1), SInt16(frame.bottom - 1));
  LineTo(SInt16(frame.right - 1), SInt16(frame.bottom - 1));
  LineTo(SInt16(frame.right - 1), SInt16(frame.top + 1));
  // The text box starts one pixel below the top highlight line and reaches one pixel further
  // right.
  frame.top += 1;
  frame.right += 1;
  UTextTraits::SetPortTextTraits(mTextTraitsID);
  UTextDrawing::DrawTruncatedWithJust(mText, frame, 1, true, false, TruncCode(0));
}

// ---- UTooltip ----

bool UTooltip::sInitialized = false;
CTooltipWindow* UTooltip::sWindow = nullptr;
bool UTooltip::sShowTooltips = true;

// No window is made while tooltips are off, and false comes back then even if a window already
// exists.
bool UTooltip::InitTooltip() {
  if (!sInitialized && sShowTooltips) {
    const Rect empty{0, 0, 0, 0};
    const unsigned char noTitle[1] = {0};
    sWindow = new CTooltipWindow(LCommander::GetTopCommander(), empty, noTitle, kWindowProcID, kWindowAttributes,
                                 kFirstWindowOfClass);
    // Initialization counts as done only when a window was actually created.
    sInitialized = sWindow != nullptr;
  }
  return sInitialized && sShowTooltips;
}

// The statics are cleared before DoClose, so any call made during the close finds no window, and a
// later InitTooltip makes a new one.
void UTooltip::DestroyTooltip() {
  if (!sInitialized) return;
  CTooltipWindow* window = sWindow;
  sWindow = nullptr;
  sInitialized = false;
  if (window != nullptr) window->DoClose();
}

void UTooltip::ShowTooltip(const Rect& inGlobalRect, SInt16 inTextTraitsID, ConstStr255Param inText,
                           const RGBColor& inFace, const RGBColor& inHighlight, const RGBColor& inShadow) {
  if (InitTooltip()) sWindow->SetTooltip(inGlobalRect, inTextTraitsID, inText, inFace, inHighlight, inShadow);
}

void UTooltip::HideTooltip() {
  // Does nothing before the first tooltip or after the window has been destroyed.
  if (sInitialized && sWindow != nullptr) sWindow->Hide();
}

void UTooltip::SetTooltipState(bool inOn) {
  sShowTooltips = inOn;
  if (!inOn) HideTooltip();
}

// ---- CTooltipAttachment ----

SInt16 CTooltipAttachment::sCount = 0;

// Fields are read in stream order: text traits, descriptor, delay, then the three colours; both
// constructors count the attachment.
CTooltipAttachment::CTooltipAttachment(LStream* inStream) : LAttachment(inStream) {
  *inStream >> mTextTraitsID;
  inStream->ReadPString(mDescriptor);
  *inStream >> mDelay;
  *inStream >> mFace >> mHighlight >> mShadow;
  ++sCount;
}

CTooltipAttachment::CTooltipAttachment(MessageT inMessage, bool inExecuteHost)
    : LAttachment(inMessage, inExecuteHost) {
  ++sCount;
}

// The last attachment to go closes the shared window; any other one hides it only if this one was
// showing it.
CTooltipAttachment::~CTooltipAttachment() {
  --sCount;
  if (sCount <= 0) {
    UTooltip::DestroyTooltip();
  } else if (mShown) {
    UTooltip::HideTooltip();
  }
}

// Clearing mShown lets the next within message show the tooltip again with the new traits, while
// timing keeps running.
void CTooltipAttachment::SetTextTraitsID(SInt16 inTextTraitsID) {
  mTextTraitsID = inTextTraitsID;
  mShown = false;
}

// The new text shows at the next within message, because mShown is false and the delay has already
// passed.
void CTooltipAttachment::SetDescriptor(ConstStr255Param inDescriptor) {
  CopyPString(inDescriptor, mDescriptor);
  mShown = false;
}

// mShown is left alone, so the new colours appear only at the next showing.
void CTooltipAttachment::SetColors(const RGBColor& inFace, const RGBColor& inHighlight, const RGBColor& inShadow) {
  mFace = inFace;
  mHighlight = inHighlight;
  mShadow = inShadow;
}

// The first entered or within message starts the clock; later within messages show the tooltip
// once the delay has passed. An inactive pane hides a shown tooltip but keeps the clock running.
void CTooltipAttachment::ExecuteSelf(MessageT inMessage, void*) {
  switch (inMessage) {
    case msg_MouseEntered:
    case msg_MouseWithin: {
      auto* pane = dynamic_cast<LPane*>(mOwnerHost);
      if (pane == nullptr || !UTooltip::GetTooltipState()) return;
      if (!pane->IsActive()) {
        if (mShown) UTooltip::HideTooltip();
      } else if (!mTiming) {
        mTiming = true;
        mStartTicks = TickCount();
      } else if (!mShown && UInt32(TickCount() - mStartTicks) >= mDelay) {
        Rect frame;
        pane->CalcPortFrameRect(frame);
        // Point holds v before h, so the frame's top-left and bottom-right are built field by
        // field before each is converted to global coordinates.
        Point topLeft{frame.top, frame.left};
        Point botRight{frame.bottom, frame.right};
        pane->PortToGlobalPoint(topLeft);
        pane->PortToGlobalPoint(botRight);
        const Rect global{topLeft.v, topLeft.h, botRight.v, botRight.h};
        UTooltip::ShowTooltip(global, mTextTraitsID, mDescriptor, mFace, mHighlight, mShadow);
        mShown = true;
      }
      break;
    }
    // Leaving the pane stops the clock, so the next entry waits the full delay again.
    case msg_MouseLeft:
      if (mShown) {
        UTooltip::HideTooltip();
        mShown = false;
      }
      mTiming = false;
      break;
    default:
      break;
  }
}
