// A view whose radio buttons (its direct sub-panes) form one radio group.
#pragma once

#include "platform/ppgui/LRadioGroup.h"
#include "platform/ppgui/LView.h"

class LRadioGroupView : public LView {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("rgpv");

  LRadioGroupView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo);
  // The pane and view records.
  explicit LRadioGroupView(LStream* inStream);

  LRadioGroup& GetRadioGroup() { return mGroup; }
  LControl* GetCurrentRadio() const { return mGroup.GetCurrentRadio(); }
  PaneIDT GetCurrentRadioID() const { return mGroup.GetCurrentRadioID(); }

 protected:
  void FinishCreateSelf() override;

  LRadioGroup mGroup;
};
