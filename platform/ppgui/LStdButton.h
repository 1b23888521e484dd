// A push button of the classic kind. Its stream is LStdControl's; the control definition number
// there is ignored.
#pragma once

#include "platform/ppgui/LStdControl.h"

class LStdButton : public LStdControl {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("pbut");

  LStdButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, ConstStringPtr inTitle,
       ResIDT inTextTraitsID = 0)
      : LStdControl(inPaneInfo, SControlInfo{inValueMessage, inValue, 0, 1}, kind_PushButton, inTextTraitsID, inTitle) {}
  explicit LStdButton(LStream* inStream) : LStdControl(inStream, kind_PushButton) {}
};
