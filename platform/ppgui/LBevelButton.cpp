/*
 * Builds a bevel button's system control from its stored behaviour, content, menu ID and menu
 * item, and sends reads and writes of content and menu item to the live control once it exists.
 * Both constructors set the title before CreateControl because MakeMacControl reads it back
 * through GetDescriptor. Until the control is made, the fields mContent and mInitialMenuItem stand
 * in for it; after that the control's data tags are read and written as well.
 */
#include "platform/ppgui/LBevelButton.h"

#include <algorithm>

#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LControlImp.h"

namespace {

// Any value outside toggles and sticky, push button included, maps to the system's push-button
// behaviour.
ControlBevelButtonBehavior ToMacBehavior(LBevelButton::EBehavior inBehavior) {
  switch (inBehavior) {
    case LBevelButton::behavior_Toggles: return kControlBehaviorToggles;
    case LBevelButton::behavior_Sticky: return kControlBehaviorSticky;
    default: return kControlBehaviorPushbutton;
  }
}

}  // namespace

// The control's maximum is 0 for a push button and 1 for toggles or sticky, so only those two can
// hold an on value.
LBevelButton::LBevelButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, EBehavior inBehavior,
                           const ControlButtonContentInfo& inContent, ResIDT inMENUid, ConstStringPtr inTitle,
                           ResIDT inTextTraitsID)
    : LControlPane(inPaneInfo, SControlInfo{inValueMessage, 0, 0, inBehavior == behavior_PushButton ? 0 : 1},
                   inTextTraitsID),
      LMenuController(this),
      mBehavior(inBehavior),
      mContent(inContent),
      mMENUid(inMENUid) {
  LControlPane::SetDescriptor(inTitle);
  CreateControl();
}

LBevelButton::LBevelButton(LStream* inStream) : LControlPane(inStream), LMenuController(this) {
  Str255 title;
  UInt16 behavior = 0;
  SInt16 contentType = 0, contentID = 0;
  UInt8 multiValue = 0;
  *inStream >> mTextTraitsID;
  inStream->ReadPString(title);
  *inStream >> behavior >> contentType >> contentID >> mMENUid >> multiValue >> mInitialMenuItem;
  // Behaviour must be 0 to 2 and content type 0 to kControlContentICONRes; any other value throws
  // err_BadStreamData before a control is built.
  if (behavior > behavior_Sticky || contentType < 0 || contentType > kControlContentICONRes) {
    Throw_(err_BadStreamData);
  }
  mBehavior = EBehavior(behavior);
  mContent.contentType = contentType;
  mContent.u.resID = contentID;
  mMultiValueMenu = multiValue != 0;
  LControlPane::SetDescriptor(title);
  CreateControl();
}

ControlRef LBevelButton::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  Str255 title;
  GetDescriptor(title);
  ControlRef control = nullptr;
  // The menu behaviour is multi-value when the stream or caller asked for it, else command menu; a
  // failed creation returns nullptr rather than throwing.
  if (CreateBevelButtonControl(inWindow, &inBounds, StCFString(title), kControlBevelButtonNormalBevel,
                               ToMacBehavior(mBehavior), &mContent, mMENUid,
                               mMultiValueMenu ? kControlBehaviorMultiValueMenu : kControlBehaviorCommandMenu, 0,
                               &control) != noErr) {
    return nullptr;
  }
  SetControl32BitValue(control, mValue);
  // Item 0 means no item chosen yet, so the menu value tag is set only for a positive item.
  if (mInitialMenuItem > 0) {
    SetControlData(control, 0, kControlBevelButtonMenuValueTag, sizeof mInitialMenuItem, &mInitialMenuItem);
  }
  return control;
}

void LBevelButton::GetContentInfo(ControlButtonContentInfo& outInfo) {
  if (mControlImp != nullptr) {
    // With a live control the content comes from its data tag; before that, from the cached copy.
    GetDataTag(0, kControlBevelButtonContentTag, sizeof outInfo, &outInfo);
  } else {
    outInfo = mContent;
  }
}

void LBevelButton::SetContentInfo(const ControlButtonContentInfo& inInfo) {
  mContent = inInfo;
  if (mControlImp != nullptr) {
    SetDataTag(0, kControlBevelButtonContentTag, sizeof mContent, &mContent);
  }
}

SInt16 LBevelButton::GetCurrentMenuItem() const {
  SInt16 item = mInitialMenuItem;
  if (mControlImp != nullptr) {
    mControlImp->GetDataTag(0, kControlBevelButtonMenuValueTag, sizeof item, &item, nullptr);
  }
  return item;
}

// The cache is updated even with no control, so MakeMacControl later applies the same item.
void LBevelButton::SetCurrentMenuItem(SInt16 inItem) {
  mInitialMenuItem = inItem;
  if (mControlImp != nullptr) {
    SetDataTag(0, kControlBevelButtonMenuValueTag, sizeof inItem, &inItem);
  }
  if (mMultiValueMenu) {
    if (MenuRef menu = GetMacMenuH()) {
      // Exactly one item ends up checked: item i is checked only when i equals inItem, so inItem 0
      // or one past the count unchecks all.
      for (SInt16 i = 1; i <= CountMenuItems(); ++i) CheckMenuItem(menu, MenuItemIndex(i), i == inItem);
    }
  }
}

void LBevelButton::HotSpotResult(SInt16 inHotSpot) {
  // A toggle or sticky button broadcast its new value already.
  if (inHotSpot == kControlMenuPart || mBehavior == behavior_PushButton) {
    BroadcastValueMessage();
  }
}
