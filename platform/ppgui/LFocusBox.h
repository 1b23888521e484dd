// A focus ring: a pane placed around another one (usually a list) that shows while that
// pane is the target; the owner shows and hides it.
#pragma once

#include "platform/ppgui/LPane.h"

class LFocusBox : public LPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("fbox");

  explicit LFocusBox(const SPaneInfo& inPaneInfo);
  // The pane record.
  explicit LFocusBox(LStream* inStream);

  // Clicks go through to what lies under the ring.
  bool IsHitBy(SInt32 inHorizPort, SInt32 inVertPort) override;

 protected:
  void DrawSelf() override;
};
