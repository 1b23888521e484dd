// An offscreen graphics world over a rectangle: draw into it between BeginDrawing and
// EndDrawing, then copy its image to a port.
#pragma once

#include "platform/quickdraw/QDOffscreen.h"

class LGWorld {
 public:
  // The world's port bounds are inBounds. With useTempMem a failure to get the pixels
  // is retried without it; a world that cannot be made throws the QuickDraw error.
  explicit LGWorld(const Rect& inBounds, SInt16 inPixelDepth = 0, GWorldFlags inFlags = 0,
                   CTabHandle inCTableH = nullptr, GDHandle inGDeviceH = nullptr);
  virtual ~LGWorld();
  LGWorld(const LGWorld&) = delete;
  LGWorld& operator=(const LGWorld&) = delete;

  GWorldPtr GetMacGWorld() const { return mMacGWorld; }
  void GetBounds(Rect& outBounds) const { outBounds = mBounds; }

  // Makes the world the current port (keeping the previous one); false when its pixels
  // are not available.
  bool BeginDrawing();
  void EndDrawing();
  // Copies the whole world to inDestRect of inDestPort, through inMaskRegion (may be null).
  void CopyImage(GrafPtr inDestPort, const Rect& inDestRect, SInt16 inXferMode = srcCopy,
                 RgnHandle inMaskRegion = nullptr) const;

 private:
  GWorldPtr mMacGWorld = nullptr;
  Rect mBounds;
  CGrafPtr mSavePort = nullptr;
  GDHandle mSaveDevice = nullptr;
  bool mDrawing = false;
};
