// An etched separator line, horizontal when the pane is wider than high, else vertical.
#pragma once

#include "platform/ppgui/LPane.h"

class CSeparatorPane : public LPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("SepP");

  CSeparatorPane();
  explicit CSeparatorPane(const SPaneInfo& inPaneInfo);
  explicit CSeparatorPane(LStream* inStream);
  ~CSeparatorPane() override;

  static CSeparatorPane* CreateSeparatorPaneStream(LStream* inStream);

  bool IsHorizontal() const { return mFrameSize.width > mFrameSize.height; }

 protected:
  void DrawSelf() override;
};
