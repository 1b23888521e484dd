// Holders that save a part of the current port's drawing state and restore it when they
// go out of scope. Normalize sets that part to the plain default.
#pragma once

#include "platform/quickdraw/Quickdraw.h"

// The current port.
class StGrafPortSaver {
 public:
  StGrafPortSaver();
  explicit StGrafPortSaver(GrafPtr inPort);  // also makes inPort current
  ~StGrafPortSaver();
  StGrafPortSaver(const StGrafPortSaver&) = delete;
  StGrafPortSaver& operator=(const StGrafPortSaver&) = delete;

 private:
  GrafPtr mSavedPort;
};

// Fore and back colours: black on white.
class StColorState {
 public:
  StColorState();
  ~StColorState();
  StColorState(const StColorState&) = delete;
  StColorState& operator=(const StColorState&) = delete;
  static void Normalize();

 private:
  GrafPtr mPort;
  RGBColor mForeColor;
  RGBColor mBackColor;
};

// Pen location, size, mode and pattern: PenNormal.
class StPenState {
 public:
  StPenState();
  ~StPenState();
  StPenState(const StPenState&) = delete;
  StPenState& operator=(const StPenState&) = delete;
  static void Normalize();

 private:
  GrafPtr mPort;
  PenState mPenState;
};

// Both of the above.
class StColorPenState {
 public:
  StColorPenState() = default;
  static void Normalize();

 private:
  StColorState mColorState;
  StPenState mPenState;
};

// Font, size, face and mode: the system font, default size, plain, srcOr.
class StTextState {
 public:
  StTextState();
  ~StTextState();
  StTextState(const StTextState&) = delete;
  StTextState& operator=(const StTextState&) = delete;
  static void Normalize();

 private:
  GrafPtr mPort;
  SInt16 mFont;
  SInt16 mSize;
  Style mFace;
  SInt16 mMode;
};

// The clip region; the constructors with a shape clip to it.
class StClipRgnState {
 public:
  StClipRgnState();
  explicit StClipRgnState(const Rect& inClipRect);
  explicit StClipRgnState(RgnHandle inClipRgn);
  ~StClipRgnState();
  StClipRgnState(const StClipRgnState&) = delete;
  StClipRgnState& operator=(const StClipRgnState&) = delete;
  // Clips to the intersection of the saved clip region and the shape.
  void ClipToIntersection(const Rect& inRect);
  void ClipToIntersection(RgnHandle inRgn);

 private:
  GrafPtr mPort;
  RgnHandle mSavedClip;
};

// The port's origin.
class StPortOriginState {
 public:
  explicit StPortOriginState(GrafPtr inPort);
  ~StPortOriginState();
  StPortOriginState(const StPortOriginState&) = delete;
  StPortOriginState& operator=(const StPortOriginState&) = delete;

 private:
  GrafPtr mPort;
  Point mOrigin;
};
