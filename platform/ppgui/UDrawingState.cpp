/*
 * Scope guards for QuickDraw drawing state: each constructor records one piece of state (current
 * port, colours, pen, text settings, clip region or origin) and its destructor puts it back. The
 * colour, pen, text and clip guards remember the port that was current when they were made and
 * restore into that port through InPort, which switches to it briefly and then switches back. That
 * way the restore lands in the right port even if another port is current by then.
 */
#include "platform/ppgui/UDrawingState.h"

#include "platform/quickdraw/Fonts.h"

namespace {

// Runs inAction with inPort current, when it is a port that still exists.
template <class F>
void InPort(GrafPtr inPort, F inAction) {
  // A null port or one that fails IsValidPort is left alone, and the state recorded for it is
  // dropped.
  if (inPort == nullptr || !IsValidPort(inPort)) {
    return;
  }
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(inPort);
  inAction();
  if (saved != nullptr && IsValidPort(saved)) {
    SetPort(saved);
  }
}

GrafPtr CurrentPort() {
  GrafPtr port = nullptr;
  GetPort(&port);
  return port;
}

}  // namespace

StGrafPortSaver::StGrafPortSaver() : mSavedPort(CurrentPort()) {}

// A null inPort keeps whichever port is current, but the port saved here is still restored on
// destruction.
StGrafPortSaver::StGrafPortSaver(GrafPtr inPort) : mSavedPort(CurrentPort()) {
  if (inPort != nullptr) {
    SetPort(inPort);
  }
}

StGrafPortSaver::~StGrafPortSaver() {
  if (mSavedPort != nullptr && IsValidPort(mSavedPort)) {
    SetPort(mSavedPort);
  }
}

StColorState::StColorState() : mPort(CurrentPort()) {
  GetForeColor(&mForeColor);
  GetBackColor(&mBackColor);
}

StColorState::~StColorState() {
  InPort(mPort, [this] {
    RGBForeColor(&mForeColor);
    RGBBackColor(&mBackColor);
  });
}

void StColorState::Normalize() {
  // Normalize acts on whichever port is current, not on a saved one; components run from 0 to
  // 0xFFFF, so this is black on white.
  const RGBColor black{0, 0, 0};
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&black);
  RGBBackColor(&white);
}

StPenState::StPenState() : mPort(CurrentPort()) { GetPenState(&mPenState); }

StPenState::~StPenState() {
  InPort(mPort, [this] { SetPenState(&mPenState); });
}

void StPenState::Normalize() { PenNormal(); }

void StColorPenState::Normalize() {
  StColorState::Normalize();
  StPenState::Normalize();
}

StTextState::StTextState() : mPort(CurrentPort()) {
  mFont = GetPortTextFont(mPort);
  mSize = GetPortTextSize(mPort);
  mFace = GetPortTextFace(mPort);
  mMode = GetPortTextMode(mPort);
}

StTextState::~StTextState() {
  InPort(mPort, [this] {
    TextFont(mFont);
    TextSize(mSize);
    TextFace(mFace);
    TextMode(mMode);
  });
}

void StTextState::Normalize() {
  TextFont(systemFont);
  // Size 0 asks for the font's default size.
  TextSize(0);
  TextFace(normal);
  TextMode(srcOr);
}

StClipRgnState::StClipRgnState() : mPort(CurrentPort()), mSavedClip(NewRgn()) { GetClip(mSavedClip); }

StClipRgnState::StClipRgnState(const Rect& inClipRect) : StClipRgnState() { ClipRect(&inClipRect); }

StClipRgnState::StClipRgnState(RgnHandle inClipRgn) : StClipRgnState() {
  if (inClipRgn != nullptr) {
    SetClip(inClipRgn);
  }
}

StClipRgnState::~StClipRgnState() {
  InPort(mPort, [this] { SetClip(mSavedClip); });
  DisposeRgn(mSavedClip);
}

void StClipRgnState::ClipToIntersection(const Rect& inRect) {
  RgnHandle rgn = NewRgn();
  RectRgn(rgn, &inRect);
  ClipToIntersection(rgn);
  DisposeRgn(rgn);
}

// Intersects with the clip saved at construction, not the current clip, so a second call replaces
// the first instead of narrowing it further; a null region changes nothing.
void StClipRgnState::ClipToIntersection(RgnHandle inRgn) {
  if (inRgn == nullptr) {
    return;
  }
  RgnHandle clip = NewRgn();
  SectRgn(mSavedClip, inRgn, clip);
  SetClip(clip);
  DisposeRgn(clip);
}

StPortOriginState::StPortOriginState(GrafPtr inPort) : mPort(inPort), mOrigin{0, 0} {
  if (mPort != nullptr) {
    Rect bounds;
    GetPortBounds(mPort, &bounds);
    // Point holds v before h, so this stores top as v and left as h, and the destructor hands them
    // back to SetOrigin as (left, top).
    mOrigin = Point{bounds.top, bounds.left};
  }
}

StPortOriginState::~StPortOriginState() {
  InPort(mPort, [this] { SetOrigin(mOrigin.h, mOrigin.v); });
}
