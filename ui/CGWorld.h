// An offscreen drawing world over a rectangle of a drawing: draw into it between
// BeginDrawing and EndDrawing, then copy the image to the port that was current at
// BeginDrawing in one go, without flicker. A world that could not be made is not
// ready: BeginDrawing answers false and the caller draws directly.
#pragma once

#include "platform/quickdraw/QDOffscreen.h"
#include "platform/quickdraw/Quickdraw.h"

class CGWorld {
 public:
  CGWorld(const Rect& inBounds, short inDepth, unsigned long inFlags, CTabHandle inColors, GDHandle inDevice);
  ~CGWorld();
  CGWorld(const CGWorld&) = delete;
  CGWorld& operator=(const CGWorld&) = delete;

  // New bounds (and depth); answers UpdateGWorld's result.
  GWorldFlags Update(const Rect& inBounds, short inDepth, unsigned long inFlags, CTabHandle inColors,
                     GDHandle inDevice);
  bool BeginDrawing();
  void EndDrawing();
  void CopyImage(const Rect& inDest, short inMode, RgnHandle inMask);
  void CopyPartialImage(const Rect& inSource, const Rect& inDest, short inMode, RgnHandle inMask);

  bool IsReady() const { return mReady; }
  GWorldPtr GetMacGWorld() const { return mMacGWorld; }
  const Rect& GetBounds() const { return mBounds; }

 private:
  bool Exists() const;
  // Makes the world current with its origin at the bounds' top-left and erases them.
  void EraseWorld(bool inClipToPort);

  GWorldPtr mMacGWorld = nullptr;
  Rect mBounds{0, 0, 0, 0};
  CGrafPtr mSavePort = nullptr;
  GDHandle mSaveDevice = nullptr;
  bool mReady = false;
};
