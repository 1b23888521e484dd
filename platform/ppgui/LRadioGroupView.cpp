/*
 * Once its layout is finished, puts its direct radio buttons into its own group: LRadioButton
 * panes, or LStdControl panes of radio kind. Deeper sub-panes are not looked at.
 */
#include "platform/ppgui/LRadioGroupView.h"

#include "platform/ppgui/LRadioButton.h"
#include "platform/ppgui/LStdControl.h"

LRadioGroupView::LRadioGroupView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
    : LView(inPaneInfo, inViewInfo) {}

LRadioGroupView::LRadioGroupView(LStream* inStream) : LView(inStream) {}

void LRadioGroupView::FinishCreateSelf() {
  for (LPane* sub : GetSubPanes()) {
    auto* std = dynamic_cast<LStdControl*>(sub);
    if (dynamic_cast<LRadioButton*>(sub) != nullptr ||
        (std != nullptr && std->GetKind() == LStdControl::kind_RadioButton)) {
      mGroup.AddRadio(static_cast<LControl*>(sub));
    }
  }
}
