// A view that is a tab group for the commanders among its panes.
#pragma once

#include "platform/ppgui/LTabGroup.h"
#include "platform/ppgui/LView.h"

class LTabGroupView : public LView, public LTabGroup {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("tbgv");

  LTabGroupView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, LCommander* inSuper = nullptr)
      : LView(inPaneInfo, inViewInfo), LTabGroup(inSuper) {}
  // The pane and view records.
  explicit LTabGroupView(LStream* inStream) : LView(inStream), LTabGroup(inStream) {}
};
