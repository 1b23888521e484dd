/*
 * Builds a Mac tabs control from a list of titled tabs, each enabled or not, with values 1 to the
 * tab count. The list is always updated, so enabling changes made before the Mac control exists
 * are used when it is built; the area under the tabs is reported in local coordinates.
 */
#include "platform/ppgui/LTabsControl.h"

#include <algorithm>
#include <cstring>

#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LControlImp.h"

LTabsControl::LTabsControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
                           const std::vector<STab>& inTabs, Boolean inSmall, ResIDT inTextTraitsID)
    : LControlView(inPaneInfo, SViewInfo{{inPaneInfo.width, inPaneInfo.height}, {0, 0}, {1, 1}, false},
                   SControlInfo{inValueMessage, inValue, 1, SInt32(inTabs.size())}, inTextTraitsID),
      mTabs(inTabs),
      mSmall(inSmall),
      mInitialValue(inValue) {
  CreateControl();
}

LTabsControl::LTabsControl(LStream* inStream) : LControlView(inStream) {
  ResIDT textTraits = 0;
  UInt8 small = 0;
  UInt16 count = 0;
  *inStream >> textTraits >> small >> count;
  for (UInt16 i = 0; i < count; ++i) {
    STab tab{};
    UInt8 enabled = 0;
    inStream->ReadPString(tab.title);
    *inStream >> enabled;
    tab.enabled = enabled != 0;
    mTabs.push_back(tab);
  }
  mSmall = small != 0;
  // The stream's value is the first tab shown, raised to 1 when it is 0 or negative.
  mInitialValue = std::max<SInt32>(1, mControlInfo.value);
  CreateControl();
  if (textTraits != 0) {
    // Nonzero traits are applied after CreateControl, through the control's sub-pane.
    GetControlSubPane()->SetTextTraitsID(textTraits);
  }
}

ControlRef LTabsControl::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  std::vector<CFStringRef> names;
  std::vector<ControlTabEntry> entries;
  for (const STab& tab : mTabs) {
    // Titles are converted as MacRoman, and every string is released after creation whether or not
    // it succeeded.
    names.push_back(CFStringCreateWithPascalString(nullptr, tab.title, kCFStringEncodingMacRoman));
    entries.push_back(ControlTabEntry{nullptr, names.back(), tab.enabled});
  }
  ControlRef control = nullptr;
  const OSStatus err = CreateTabsControl(inWindow, &inBounds, mSmall ? kControlTabSizeSmall : kControlTabSizeLarge,
                                         kControlTabDirectionNorth, UInt16(entries.size()), entries.data(), &control);
  for (CFStringRef name : names) {
    if (name != nullptr) {
      CFRelease(name);
    }
  }
  if (err != noErr) {
    return nullptr;
  }
  // The selected tab is set here because the control is created without one.
  SetControl32BitValue(control, mInitialValue);
  return control;
}

void LTabsControl::SetTabEnabled(SInt16 inTab, Boolean inEnabled) {
  // Tabs are numbered from 1; 0 or CountTabs()+1 is ignored.
  if (inTab < 1 || inTab > CountTabs()) {
    return;
  }
  mTabs[size_t(inTab - 1)].enabled = inEnabled;
  if (GetMacControl() != nullptr) {
    SetDataTag(inTab, kControlTabEnabledFlagTag, sizeof inEnabled, &inEnabled);
  }
}

void LTabsControl::CalcContentRect(Rect& outRect) const {
  CalcLocalFrameRect(outRect);
  ControlRef control = GetMacControl();
  Rect content;
  Rect frame;
  // Without a control or its content rectangle, the whole local frame is returned.
  if (control != nullptr && GetControlData(control, 0, kControlTabContentRectTag, sizeof content, &content, nullptr) ==
                                noErr &&
      CalcPortFrameRect(frame)) {
    // Port to local: the frame's offset.
    OffsetRect(&content, SInt16(outRect.left - frame.left), SInt16(outRect.top - frame.top));
    outRect = content;
  }
}
