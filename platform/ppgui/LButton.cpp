/*
 * Draws a resource graphic in the button's frame and swaps the normal and pushed graphic as the
 * mouse enters or leaves during tracking. The graphic kind decides which resource call loads and
 * draws it.
 */
#include "platform/ppgui/LButton.h"

#include "platform/powerplant/LStream.h"
#include "platform/quickdraw/Icons.h"

LButton::LButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, ResType inGraphicsType, ResIDT inNormalID,
                 ResIDT inPushedID)
    : LControl(inPaneInfo, inValueMessage, 0, 0, 0),
      mGraphicsType(inGraphicsType),
      mNormalID(inNormalID),
      mPushedID(inPushedID) {}

LButton::LButton(LStream* inStream) : LControl(inStream) {
  SInt32 type = 0;
  *inStream >> type >> mNormalID >> mPushedID;
  mGraphicsType = ResType(type);
}

void LButton::HotSpotAction(SInt16, Boolean inCurrInside, Boolean inPrevInside) {
  // Redraws only on a crossing of the frame edge, e.g. dragging out flips mPushed to false and
  // shows the normal graphic.
  if (inCurrInside == inPrevInside) return;
  mPushed = inCurrInside;
  if (FocusDraw()) DrawSelf();
}

void LButton::HotSpotResult(SInt16) { BroadcastValueMessage(); }

void LButton::DrawSelf() { DrawGraphic(mPushed ? mPushedID : mNormalID); }

void LButton::DrawGraphic(ResIDT inGraphicID) {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  if (mGraphicsType == FOUR_CHAR_CODE("cicn")) {
    // The colour icon is loaded and disposed on every draw; a missing resource draws nothing.
    if (CIconHandle icon = GetCIcon(inGraphicID)) {
      PlotCIcon(&frame, icon);
      DisposeCIcon(icon);
    }
  } else if (mGraphicsType == FOUR_CHAR_CODE("PICT")) {
    // The picture is drawn scaled to the frame rectangle.
    if (PicHandle picture = GetPicture(inGraphicID)) DrawPicture(picture, &frame);
  } else {
    // Any other type is drawn as an icon family by ID, centred, dimmed when the button is
    // disabled.
    PlotIconID(&frame, kAlignAbsoluteCenter, IsEnabled() ? kTransformNone : kTransformDisabled, inGraphicID);
  }
}
