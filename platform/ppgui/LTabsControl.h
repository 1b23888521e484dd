// Tabs along the top of a view whose sub-panes (usually a multi-panel view) lie in the
// area below them. The value is the selected tab (1-based); a click on another tab
// selects it and broadcasts the value message.
#pragma once

#include <string>
#include <vector>

#include "platform/ppgui/LControlView.h"

class LTabsControl : public LControlView {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("tabs");

  struct STab {
    Str255 title;
    Boolean enabled;
  };

  LTabsControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, const std::vector<STab>& inTabs,
               Boolean inSmall = false, ResIDT inTextTraitsID = 0);
  // The pane and control records (the value is the first tab shown), then s16 text
  // traits ID, u8 small tabs, u16 tab count and, per tab, its title (Pascal string) and
  // u8 enabled.
  explicit LTabsControl(LStream* inStream);

  SInt16 CountTabs() const { return SInt16(mTabs.size()); }
  void SetTabEnabled(SInt16 inTab, Boolean inEnabled);
  // The area under the tabs, in local coordinates.
  void CalcContentRect(Rect& outRect) const;

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;

  std::vector<STab> mTabs;
  Boolean mSmall = false;
  SInt32 mInitialValue = 1;
};
