/*
 * Wraps a QuickDraw GWorld. The constructor makes it or throws. BeginDrawing locks its pixels and
 * saves the current port and device before switching to it, and EndDrawing restores them and
 * unlocks. mDrawing makes both calls safe to repeat and lets the destructor end an unfinished
 * drawing before disposing the world.
 */
#include "platform/ppgui/LGWorld.h"

#include "platform/powerplant/UDebugging.h"

LGWorld::LGWorld(const Rect& inBounds, SInt16 inPixelDepth, GWorldFlags inFlags, CTabHandle inCTableH,
                 GDHandle inGDeviceH)
    : mBounds(inBounds) {
  QDErr err = NewGWorld(&mMacGWorld, inPixelDepth, &inBounds, inCTableH, inGDeviceH, inFlags);
  if (err != noErr && (inFlags & useTempMem) != 0) {
    err = NewGWorld(&mMacGWorld, inPixelDepth, &inBounds, inCTableH, inGDeviceH, inFlags & ~useTempMem);
  }
  // A null world with noErr still throws (memFullErr), so no object exists without a world.
  if (err != noErr || mMacGWorld == nullptr) {
    mMacGWorld = nullptr;
    Throw_(err != noErr ? err : OSErr(memFullErr));
  }
}

LGWorld::~LGWorld() {
  if (mDrawing) {
    EndDrawing();
  }
  DisposeGWorld(mMacGWorld);
}

bool LGWorld::BeginDrawing() {
  if (mDrawing) {
    return true;
  }
  // If the pixels cannot be locked, the current port is left untouched.
  if (!LockPixels(GetGWorldPixMap(mMacGWorld))) {
    return false;
  }
  GetGWorld(&mSavePort, &mSaveDevice);
  SetGWorld(mMacGWorld, nullptr);
  mDrawing = true;
  return true;
}

void LGWorld::EndDrawing() {
  if (!mDrawing) {
    return;
  }
  SetGWorld(mSavePort, mSaveDevice);
  UnlockPixels(GetGWorldPixMap(mMacGWorld));
  mDrawing = false;
}

void LGWorld::CopyImage(GrafPtr inDestPort, const Rect& inDestRect, SInt16 inXferMode, RgnHandle inMaskRegion) const {
  if (inDestPort == nullptr) {
    return;
  }
  CopyBits(GetPortBitMapForCopyBits(mMacGWorld), GetPortBitMapForCopyBits(inDestPort), &mBounds, &inDestRect,
           inXferMode, inMaskRegion);
}
