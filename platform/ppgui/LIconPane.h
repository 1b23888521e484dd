// A pane showing an icon family ('ICN#', 'ics#' and the colour members) in its frame,
// dimmed while the pane is disabled.
#pragma once

#include "platform/ppgui/LPane.h"

class LIconPane : public LPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("icnp");

  LIconPane(const SPaneInfo& inPaneInfo, ResIDT inIconID);
  // The pane record, then the icon family ID (s16).
  explicit LIconPane(LStream* inStream);

  ResIDT GetIconID() const { return mIconID; }
  void SetIconID(ResIDT inIconID);

 protected:
  void DrawSelf() override;
  void EnableSelf() override { Refresh(); }
  void DisableSelf() override { Refresh(); }

  ResIDT mIconID;
};
