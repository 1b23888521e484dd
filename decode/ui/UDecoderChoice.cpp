#include "decode/ui/UDecoderChoice.h"

#include <algorithm>
#include <cstring>

#include <log4cpp/Category.hh>

#include "decode/CDecodeManager.h"
#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LArray.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/StDialogHandler.h"
#include "ui/CListView.h"
#include "ui/UKitchenSink.h"

namespace {

log4cpp::Category* gDecoderChoiceLog = &log4cpp::Category::getInstance("UDecoderChoice");

// Enables OK while a row of the list is selected.
void EnableOKBySelection(LWindow& inDialog, const CListView& inList) {
  LPane* ok = inDialog.FindPaneByID(CDecodeManager::kChooseDecoderOKPane);
  if (ok == nullptr) {
    return;
  }
  if (inList.GetSelectedCellCount() > 0) {
    ok->Enable();
  } else {
    ok->Disable();
  }
}

}  // namespace

SInt16 UDecoderChoice::ChooseDecoder(SInt16 inCount, const char* inNames, SInt16 inDefaultRow) {
  gDecoderChoiceLog->debug("ChooseDecoder");
  if (inCount <= 0 || inNames == nullptr) {
    SignalText_("!(inCount > 0 && inNames != nullptr)");
    return -1;
  }
  StDialogHandler handler(CDecodeManager::kChooseDecoderDialogID, LCommander::GetTopCommander());
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) {
    return -1;  // signalled by the handler
  }
  UKitchenSink::DuckTheDock(handler);
  auto* list = dynamic_cast<CListView*>(dialog->FindPaneByID(CDecodeManager::kChooseDecoderListPane));
  if (list == nullptr) {
    SignalText_("decoder list missing");
    return -1;
  }
  // Rows of a known size, whatever the layout says.
  list->SetListStorage(new LArray(CDecodeManager::kChooseDecoderCellSize), true);
  const char* name = inNames;
  for (SInt16 row = 0; row < inCount; ++row) {
    const size_t length = std::strlen(name);
    // Room for the length byte and the NUL: longer names are cut. The NUL follows the
    // counted text; counted, it would be drawn as a missing-glyph box.
    const size_t shown = std::min<size_t>(length, CDecodeManager::kChooseDecoderCellSize - 2);
    UInt8 cell[CDecodeManager::kChooseDecoderCellSize] = {};
    cell[0] = UInt8(shown);
    std::memcpy(cell + 1, name, shown);
    list->InsertRows(1, CListView::kLastRow, cell, CDecodeManager::kChooseDecoderCellSize, false);
    name += length + 1;
  }
  list->SelectCell(inDefaultRow < 1 ? 1 : inDefaultRow);
  list->Refresh();
  dialog->Show();

  MessageT message = msg_Nothing;
  EnableOKBySelection(*dialog, *list);
  while (message != msg_OK && message != msg_Cancel) {
    message = handler.DoDialog();
    EnableOKBySelection(*dialog, *list);
  }
  SInt32 row = 0;
  if (message == msg_OK && list->GetFirstSelectedCell(row)) {
    return SInt16(row - 1);
  }
  return -1;
}
