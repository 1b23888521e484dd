// A pop-up menu of the classic kind: its value is the chosen item. Its stream is
// LStdControl's.
#pragma once

#include "platform/ppgui/LMenuController.h"
#include "platform/ppgui/LStdControl.h"

class LStdPopupMenu : public LStdControl, public LMenuController {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("popm");

  LStdPopupMenu(const SPaneInfo& inPaneInfo, MessageT inValueMessage, ResIDT inMENUid, ConstStringPtr inTitle,
                SInt16 inInitialItem, ResIDT inTextTraitsID = 0)
      : LStdControl(inPaneInfo, SControlInfo{inValueMessage, inInitialItem, 1, 0x7FFF}, kind_PopupMenu,
                    inTextTraitsID, inTitle, inMENUid),
        LMenuController(this) {}
  explicit LStdPopupMenu(LStream* inStream) : LStdControl(inStream, kind_PopupMenu), LMenuController(this) {}
};
