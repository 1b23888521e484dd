/*
 * Makes a caption act as a link whenever URLs can be opened: each draw picks link or plain traits,
 * the cursor comes from the stream's cursor ID, and a press is tracked with an inverted frame. A
 * release inside blinks the frame and hands the URL to Internet Config.
 */
#include "ui/CUrlCaption.h"

#include <cstring>

#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/powerplant/LStream.h"
#include "platform/ppgui/UInternetConfig.h"
#include "platform/toolbox/Timing.h"

namespace {

// Inverts the rectangle in the highlight colour.
void Hilite(const Rect& inRect) {
  LMSetHiliteMode(UInt8(LMGetHiliteMode() & ~(1 << hiliteBit)));
  InvertRect(&inRect);
}

}  // namespace

CUrlCaption::CUrlCaption(LStream* inStream) : LCaption(inStream) {
  inStream->ReadPString(mURL);
  *inStream >> mPlainTraitsID >> mCursorID;
}

CUrlCaption::~CUrlCaption() = default;

CUrlCaption* CUrlCaption::CreateUrlCaptionStream(LStream* inStream) { return new CUrlCaption(inStream); }

void CUrlCaption::SetURL(unsigned char* inURL) {
  if (inURL == nullptr) {
    mURL[0] = 0;
    return;
  }
  // Copies the length byte and that many characters, so a Pascal string of length 10 moves 11
  // bytes.
  std::memcpy(mURL, inURL, size_t(inURL[0]) + 1);
}

// The link traits are the ones the base caption read.
void CUrlCaption::FinishCreateSelf() { mLinkTraitsID = GetTextTraitsID(); }

void CUrlCaption::DrawSelf() {
  // Set directly: a refresh from here would only draw again.
  mTxtrID = UInternetConfig::PP_ICAvailable() ? mLinkTraitsID : mPlainTraitsID;
  LCaption::DrawSelf();
}

void CUrlCaption::AdjustMouseSelf(Point, const EventRecord&, RgnHandle) {
  if (UInternetConfig::PP_ICAvailable()) {
    if (CursHandle cursor = GetCursor(mCursorID)) SetCursor(*cursor);
    return;
  }
  Cursor arrow;
  SetCursor(GetQDGlobalsArrow(&arrow));
}

void CUrlCaption::ClickSelf(const SMouseDownEvent&) {
  if (!UInternetConfig::PP_ICAvailable()) return;
  if (!FocusDraw()) return;
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  Hilite(frame);
  bool inside = true;
  for (;;) {
    Point where;
    MouseTrackingResult result = kMouseTrackingMouseUp;
    if (TrackMouseLocation(nullptr, &where, &result) != noErr) break;
    const bool nowInside = PtInRect(where, &frame);
    if (nowInside != inside) {
      Hilite(frame);
      inside = nowInside;
    }
    if (result == kMouseTrackingMouseUp) break;
  }
  // The frame is highlighted exactly when inside is true, so a release outside leaves it plain and
  // opens nothing.
  if (!inside) return;
  // Clears the highlight; then three on-off blinks of 5 ticks each leave the frame plain again.
  Hilite(frame);
  for (int i = 0; i < 3; ++i) {
    UInt32 ticks = 0;
    Hilite(frame);
    Delay(5, &ticks);
    Hilite(frame);
    Delay(5, &ticks);
  }
  long start = 0;
  long end = mURL[0];
  const Str255 hint = {0};
  UInternetConfig::PP_ICLaunchURL(hint, reinterpret_cast<const char*>(mURL + 1), mURL[0], &start, &end);
}
