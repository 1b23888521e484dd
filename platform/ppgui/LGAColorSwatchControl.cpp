/*
 * Keeps a copy of the colour in mColor alongside the toolbox swatch control. Reads take the
 * control's colour tag, or the copy when there is no control yet. TrackHotSpot compares the
 * control's colour after tracking with the copy to find out whether a new colour was picked.
 */
#include "platform/ppgui/LGAColorSwatchControl.h"

#include "platform/powerplant/LStream.h"
#include "platform/ppgui/LControlImp.h"

LGAColorSwatchControl::LGAColorSwatchControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage,
                                             const RGBColor& inColor)
    : LControlPane(inPaneInfo, SControlInfo{inValueMessage, 0, 0, 0}), mColor(inColor) {
  CreateControl();
}

LGAColorSwatchControl::LGAColorSwatchControl(LStream* inStream) : LControlPane(inStream) {
  *inStream >> mColor;
  CreateControl();
}

ControlRef LGAColorSwatchControl::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  ControlRef control = nullptr;
  return CreateColorSwatchControl(inWindow, &inBounds, &mColor, &control) == noErr ? control : nullptr;
}

void LGAColorSwatchControl::GetSwatchColor(RGBColor& outColor) const {
  outColor = mColor;
  // Without a control, the cached copy is the answer.
  if (mControlImp != nullptr) {
    mControlImp->GetDataTag(0, kControlColorSwatchColorTag, sizeof outColor, &outColor, nullptr);
  }
}

void LGAColorSwatchControl::SetSwatchColor(const RGBColor& inColor) {
  mColor = inColor;
  if (mControlImp != nullptr) {
    FocusDraw();
    mControlImp->SetDataTag(0, kControlColorSwatchColorTag, sizeof mColor, &mColor);
  }
}

Boolean LGAColorSwatchControl::TrackHotSpot(SInt16 inHotSpot, Point inPoint, SInt16 inModifiers) {
  const Boolean clicked = LControlPane::TrackHotSpot(inHotSpot, inPoint, inModifiers);
  RGBColor now;
  GetSwatchColor(now);
  // Only a real change updates the copy and broadcasts, so a click that leaves the colour as it
  // was sends nothing.
  if (now.red != mColor.red || now.green != mColor.green || now.blue != mColor.blue) {
    mColor = now;
    if (mValueMessage != msg_Nothing) {
      BroadcastMessage(mValueMessage, this);
    }
  }
  return clicked;
}
