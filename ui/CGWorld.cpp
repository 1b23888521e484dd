/*
 * Owns a QuickDraw offscreen world for one rectangle. Construction and Update erase it and mark it
 * ready; BeginDrawing saves the current port and device and makes the world current, EndDrawing
 * restores them, and the copy methods blit from the world into that saved port. The calls must
 * come in that order, since the copies use the port saved by the last BeginDrawing.
 */
#include "ui/CGWorld.h"

#include "foundation/ULog4Cpp.h"

CGWorld::CGWorld(const Rect& inBounds, short inDepth, unsigned long inFlags, CTabHandle inColors, GDHandle inDevice)
    : mBounds(inBounds) {
  QDErr status = NewGWorld(&mMacGWorld, inDepth, &mBounds, inColors, inDevice, GWorldFlags(inFlags));
  // When the world cannot be made in temporary memory, it is tried once more without that flag.
  if ((status != noErr || mMacGWorld == nullptr) && (inFlags & useTempMem) != 0) {
    status = NewGWorld(&mMacGWorld, inDepth, &mBounds, inColors, inDevice, GWorldFlags(inFlags & ~useTempMem));
  }
  if (status != noErr || mMacGWorld == nullptr) {
    // A world that could not be made stays null and unready, so BeginDrawing answers false.
    mMacGWorld = nullptr;
    return;
  }
  EraseWorld(true);
  mReady = true;
}

CGWorld::~CGWorld() {
  if (mMacGWorld != nullptr) DisposeGWorld(mMacGWorld);
}

bool CGWorld::Exists() const {
  if (mMacGWorld == nullptr) {
    SignalText_("!(mMacGWorld != 0)");
    return false;
  }
  return true;
}

void CGWorld::EraseWorld(bool inClipToPort) {
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(mMacGWorld, nullptr);
  // The origin at the bounds' top-left makes drawing coordinates match the bounds: with left 50
  // and top 100, the point 50,100 is the first pixel.
  SetOrigin(mBounds.left, mBounds.top);
  PixMapHandle pixels = GetGWorldPixMap(mMacGWorld);
  LockPixels(pixels);
  if (inClipToPort) {
    Rect portBounds;
    GetPortBounds(mMacGWorld, &portBounds);
    ClipRect(&portBounds);
  }
  EraseRect(&mBounds);
  UnlockPixels(pixels);
  // The caller's port and device are restored, so erasing never changes where the caller draws.
  SetGWorld(savedPort, savedDevice);
}

GWorldFlags CGWorld::Update(const Rect& inBounds, short inDepth, unsigned long inFlags, CTabHandle inColors,
                            GDHandle inDevice) {
  if (!Exists()) return gwFlagErr;
  mBounds = inBounds;
  const GWorldFlags result = UpdateGWorld(&mMacGWorld, inDepth, &mBounds, inColors, inDevice, GWorldFlags(inFlags));
  if ((result & gwFlagErr) == 0 && mMacGWorld != nullptr) {
    // The clip follows the new bounds, as at construction.
    EraseWorld(true);
    mReady = true;
  } else {
    // A failed update leaves the world unready, so drawing falls back to the caller.
    mReady = false;
  }
  return result;
}

bool CGWorld::BeginDrawing() {
  if (!mReady) return false;
  const bool locked = LockPixels(GetGWorldPixMap(mMacGWorld));
  if (locked) {
    GetGWorld(&mSavePort, &mSaveDevice);
    SetGWorld(mMacGWorld, nullptr);
  }
  return locked;
}

void CGWorld::EndDrawing() {
  if (!Exists()) return;
  UnlockPixels(GetGWorldPixMap(mMacGWorld));
  SetGWorld(mSavePort, mSaveDevice);
}

void CGWorld::CopyImage(const Rect& inDest, short inMode, RgnHandle inMask) {
  CopyPartialImage(mBounds, inDest, inMode, inMask);
}

void CGWorld::CopyPartialImage(const Rect& inSource, const Rect& inDest, short inMode, RgnHandle inMask) {
  if (!Exists()) return;
  SetGWorld(mSavePort, mSaveDevice);
  // Black foreground and white background keep CopyBits from colourising the copied pixels.
  ForeColor(blackColor);
  BackColor(whiteColor);
  CopyBits(GetPortBitMapForCopyBits(mMacGWorld), GetPortBitMapForCopyBits(mSavePort), &inSource, &inDest, inMode,
           inMask);
}
