/*
 * Shows a 'PICT' resource stretched over the view's image. DrawSelf loads the picture by ID, maps
 * the image's corners (0, 0) and the image size to local coordinates, and draws it there. Changing
 * the ID asks for a redraw.
 */
#include "platform/ppgui/LPicture.h"

#include "platform/powerplant/LStream.h"

LPicture::LPicture(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, ResIDT inPICTid)
    : LView(inPaneInfo, inViewInfo), mPICTid(inPICTid) {}

LPicture::LPicture(LStream* inStream) : LView(inStream) { *inStream >> mPICTid; }

void LPicture::SetPictureID(ResIDT inPICTid) {
  // Only a different ID refreshes, so setting the same ID costs no redraw.
  if (inPICTid != mPICTid) {
    mPICTid = inPICTid;
    Refresh();
  }
}

void LPicture::DrawSelf() {
  PicHandle picture = GetPicture(mPICTid);
  // No picture of that ID: nothing is drawn and nothing is released.
  if (picture == nullptr) {
    return;
  }
  const SPoint32 topLeft{0, 0};
  const SPoint32 bottomRight{mImageSize.width, mImageSize.height};
  Point localTopLeft, localBottomRight;
  // Going through image coordinates makes the picture follow the image when the view scrolls, not
  // the frame.
  ImageToLocalPoint(topLeft, localTopLeft);
  ImageToLocalPoint(bottomRight, localBottomRight);
  const Rect where{localTopLeft.v, localTopLeft.h, localBottomRight.v, localBottomRight.h};
  DrawPicture(picture, &where);
  KillPicture(picture);
}
