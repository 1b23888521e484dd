// A panel of a filter checklist (pane 500602) and the filter buttons (53004, 53006,
// 53007), which are enabled while a row of the checklist is selected.
#pragma once

#include "platform/powerplant/LListener.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"

class CFilterCheckboxListView;

class CFilterView : public LView, public LCommander, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("FILV");
  static constexpr PaneIDT kChecklistPane = 500602;
  static constexpr ResIDT kButtonsRidL = 5006;

  explicit CFilterView(LStream* inStream);
  ~CFilterView() override;

  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void UpdateButtons();
  CFilterCheckboxListView* GetChecklist();

 protected:
  void FinishCreateSelf() override;
};
