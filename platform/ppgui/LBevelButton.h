// A bevel button: a title, an icon or both on a bevel, with an optional menu. Without
// a menu it behaves as a push button (a click broadcasts the value message), a toggle
// (each click flips the value) or a sticky button (a click sets the value to 1); a new
// value is broadcast. With a menu, a click pops it up and a choice becomes the current
// menu item and broadcasts the value message.
#pragma once

#include "platform/ppgui/LControlPane.h"
#include "platform/ppgui/LMenuController.h"

class LBevelButton : public LControlPane, public LMenuController {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("bbut");

  enum EBehavior : UInt16 { behavior_PushButton = 0, behavior_Toggles = 1, behavior_Sticky = 2 };

  LBevelButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, EBehavior inBehavior,
               const ControlButtonContentInfo& inContent, ResIDT inMENUid, ConstStringPtr inTitle,
               ResIDT inTextTraitsID = 0);
  // The pane and control records, then s16 text traits ID, the title (Pascal string),
  // u16 behaviour (0 push, 1 toggles, 2 sticky), s16 content type and s16 content
  // resource ID (ControlContentType: 0 none, 1 icon family, 2 'cicn', 3 'PICT', 4
  // 'ICON'), s16 'MENU' ID (0: none), u8 multi-value menu (the chosen item is checked)
  // and s16 initial menu item.
  explicit LBevelButton(LStream* inStream);

  void GetContentInfo(ControlButtonContentInfo& outInfo);
  void SetContentInfo(const ControlButtonContentInfo& inInfo);

  // The item last chosen from the menu.
  SInt16 GetCurrentMenuItem() const override;
  void SetCurrentMenuItem(SInt16 inItem) override;
  void SetMenuMinMax() override {}

  void HotSpotResult(SInt16 inHotSpot) override;

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;

  EBehavior mBehavior = behavior_PushButton;
  ControlButtonContentInfo mContent{};
  ResIDT mMENUid = 0;
  bool mMultiValueMenu = false;
  SInt16 mInitialMenuItem = 0;
};
