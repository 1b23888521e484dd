/*
 * A view holding a filter checklist and its buttons. The view listens to both. Button messages are
 * passed to the checklist as commands of the same code, and after each one, and after each 'SelC'
 * selection broadcast, the view re-enables its buttons based on whether any row is selected.
 */
#include "filters/ui/CFilterView.h"

#include <log4cpp/Category.hh>

#include "filters/ui/CFilterListView.h"
#include "platform/powerplant/UReanimator.h"
#include "ui/UKitchenSink.h"

namespace {
log4cpp::Category& FilterViewLog() { return log4cpp::Category::getInstance("CFilterView"); }
}  // namespace

CFilterView::CFilterView(LStream* inStream) : LView(inStream) {}

CFilterView::~CFilterView() = default;

CFilterCheckboxListView* CFilterView::GetChecklist() {
  return dynamic_cast<CFilterCheckboxListView*>(FindPaneByID(kChecklistPane));
}

void CFilterView::FinishCreateSelf() {
  LView::FinishCreateSelf();
  // Links the buttons listed in resource 5006 to this view as listener.
  UReanimator::LinkListenerToBroadcasters(this, this, kButtonsRidL);
  if (CFilterCheckboxListView* list = GetChecklist()) {
    list->AddListener(this);
    // Makes the checklist the latent subcommander, so it takes command focus when this view is
    // activated.
    SetLatentSub(list);
  }
  UpdateButtons();
}

void CFilterView::UpdateButtons() {
  CFilterCheckboxListView* list = GetChecklist();
  UKitchenSink::EnableIf(*this, list != nullptr && list->GetSelectedCellCount() > 0, 53004, 53006, 53007);
}

void CFilterView::ListenToMessage(MessageT inMessage, void* ioParam) {
  (void)ioParam;
  FilterViewLog().debug("ListenToMessage %ld", long(inMessage));
  switch (inMessage) {
    case 'FAdd':
    case 'FDup':
    case 'FEdt':
    case 'FRem':
    case 'OSpc':
    case 'SSel':
      // Each message code is passed as a command code, with a null parameter. The buttons are then
      // updated because the command may have changed the selection.
      if (CFilterCheckboxListView* list = GetChecklist()) list->ObeyCommand(CommandT(inMessage), nullptr);
      UpdateButtons();
      break;
    case 'SelC':
      UpdateButtons();
      break;
    default:
      break;
  }
}
