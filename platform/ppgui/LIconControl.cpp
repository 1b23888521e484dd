/*
 * Creates a toolbox icon control from a content record, given directly or read from the stream as
 * a type and resource ID. Each hot spot result broadcasts the value message.
 */
#include "platform/ppgui/LIconControl.h"

#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/powerplant/UReanimator.h"

LIconControl::LIconControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage,
                           const ControlButtonContentInfo& inContent, Boolean inTracks)
    : LControlPane(inPaneInfo, SControlInfo{inValueMessage, 0, 0, 0}), mContent(inContent), mTracks(inTracks) {
  CreateControl();
}

LIconControl::LIconControl(LStream* inStream) : LControlPane(inStream) {
  SInt16 type = 0, resID = 0;
  UInt8 tracks = 0;
  *inStream >> type >> resID >> tracks;
  // Content types outside the range from icon suite to 'ICON' throw before any control is made.
  if (type < kControlContentIconSuiteRes || type > kControlContentICONRes) {
    Throw_(err_BadStreamData);
  }
  mContent.contentType = type;
  mContent.u.resID = resID;
  mTracks = tracks != 0;
  CreateControl();
}

ControlRef LIconControl::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  ControlRef control = nullptr;
  // The toolbox flag is the opposite of mTracks, so an icon that does not track passes true.
  return CreateIconControl(inWindow, &inBounds, &mContent, !mTracks, &control) == noErr ? control : nullptr;
}

void LIconControl::SetContentInfo(const ControlButtonContentInfo& inInfo) {
  mContent = inInfo;
  if (GetMacControl() != nullptr) {
    SetDataTag(0, kControlIconContentTag, sizeof mContent, &mContent);
  }
}

void LIconControl::HotSpotResult(SInt16) { BroadcastValueMessage(); }
