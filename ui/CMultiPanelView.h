// The class library's multi-panel view, which fits a panel bound on all four sides to
// its own frame, erases what the current panel's sub-panes leave uncovered, and gives the
// target back to the current panel when it is shown or when the view becomes the target.
#pragma once

#include "platform/ppgui/LMultiPanelView.h"

class CMultiPanelView : public LMultiPanelView {
 public:
  explicit CMultiPanelView(LStream* inStream);
  ~CMultiPanelView() override;

  LView* CreatePanel(UInt16 inIndex) override;

 protected:
  void ShowPanel(UInt16 inIndex) override;
  void BeTarget() override;
  void DrawSelf() override;
};
