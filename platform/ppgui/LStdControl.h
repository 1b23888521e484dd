// A control of the classic kinds, chosen by a control definition number: push button
// (0), check box (1), radio button (2), scroll bar (16) and pop-up menu (1008); the
// Appearance numbers of the same kinds (368, 369, 370, 384 to 387, 400 to 403) and the
// use-window-font variants (+8 on the classic ones) are accepted too. Its Mac control is
// GetMacControl. Clicks: a push button broadcasts its value message, a check box
// toggles, a radio button turns on (broadcasting msg_ControlClicked); the others take
// the value their control ends with.
#pragma once

#include "platform/ppgui/LControlPane.h"

class LStdControl : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("sctl");

  enum EKind : SInt16 { kind_PushButton, kind_CheckBox, kind_RadioButton, kind_ScrollBar, kind_PopupMenu };

  LStdControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, SInt32 inMinValue,
              SInt32 inMaxValue, SInt16 inControlKind, ResIDT inTextTraitsID, ConstStringPtr inTitle,
              SInt32 inMacRefCon);
  // A pop-up menu's 'MENU' ID is inMinValue (its range is its items).
  // The stream: the pane and control records, then s16 control definition number, s16
  // text traits ID, the title (Pascal string), s32 the control's reference value and s16
  // the 'MENU' ID of a pop-up menu. An unknown number throws err_BadStreamData.
  explicit LStdControl(LStream* inStream);

  // The kind of a control definition number, or -1.
  static SInt16 KindOfProcID(SInt16 inProcID);
  EKind GetKind() const { return mKind; }

  void SetValue(SInt32 inValue) override;
  void HotSpotResult(SInt16 inHotSpot) override;

 protected:
  // For subclasses that fix the kind.
  LStdControl(const SPaneInfo& inPaneInfo, const SControlInfo& inControlInfo, EKind inKind, ResIDT inTextTraitsID,
              ConstStringPtr inTitle, ResIDT inMENUid = 0);
  LStdControl(LStream* inStream, EKind inKind);

  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;
  void FinishCreateSelf() override;

  EKind mKind = kind_PushButton;
  SInt32 mMacRefCon = 0;
  ResIDT mMENUid = 0;

 private:
  static SControlInfo ControlInfoFor(SInt16 inProcID, MessageT inValueMessage, SInt32 inValue, SInt32 inMinValue,
                                     SInt32 inMaxValue);
  void ReadStdControl(LStream* inStream, SInt16* outProcID);
};
