/*
 * Keeps a check box list in step with a filter manager: each row's cell data is a 16-bit filter
 * ID, and name and colour are looked up from the manager when a cell is drawn. SetFilterManager
 * refills the rows and starts listening to the manager; ListenToMessage then adds, removes or
 * reorders rows as filters change. Sort and the add and remove handlers save the selected filter
 * IDs first and reselect them afterwards, so the selection stays with the same filters when rows
 * move. A change of selection enables or disables the window's Edit button.
 */
#include "windows/CCaptureFilterChecklist.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/ui/CFilterListView.h"
#include "foundation/Win32.h"
#include "platform/powerplant/LComparator.h"
#include "platform/ppgui/LWindow.h"
#include "ui/UKitchenSink.h"

namespace {

class FilterOrder : public LComparator {
 public:
  explicit FilterOrder(const CFilterManager* inManager) : mManager(inManager) {}
  // Cell data that is not exactly two bytes counts as ID 0.
  SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne, UInt32 inSizeTwo) const override {
    UInt16 id1 = 0, id2 = 0;
    if (inSizeOne == sizeof id1) std::memcpy(&id1, inItemOne, sizeof id1);
    if (inSizeTwo == sizeof id2) std::memcpy(&id2, inItemTwo, sizeof id2);
    // Without a manager, IDs compare numerically: 3 and 7 give -4.
    return mManager != nullptr ? mManager->CompareForList(id1, id2) : SInt32(id1) - SInt32(id2);
  }
  std::unique_ptr<LComparator> Clone() const override { return std::make_unique<FilterOrder>(*this); }

 private:
  const CFilterManager* mManager;
};

}  // namespace

CCaptureFilterChecklist::CCaptureFilterChecklist(LStream* inStream) : CCheckboxListView(inStream) {}

void CCaptureFilterChecklist::SetFilterManager(CFilterManager* inManager) {
  // Removes every row, starting at row 1, without redrawing.
  if (GetCount() > 0) RemoveRows(GetCount(), 1, false);
  mManager = inManager;
  // A new comparator for each call, since it holds the manager pointer it uses.
  SetComparator(new FilterOrder(mManager), true);
  SetKeepSorted(true);
  if (mManager == nullptr) {
    SelectionChanged();
    return;
  }
  mManager->AddListener(this);
  for (long i = 0; i < mManager->GetCount(); ++i) {
    const UInt16 id = mManager->IndexToFilterID(i);
    // Rows go in after the last row without a redraw; keeping the list sorted puts each in order,
    // and a single Refresh follows.
    InsertRows(1, kLastRow, &id, sizeof(id), false);
  }
  Refresh();
  SelectionChanged();
}

UInt16 CCaptureFilterChecklist::RowToFilterID(long inRow) const {
  UInt16 id = 0;
  UInt32 size = sizeof(id);
  // A failed read or cell data of another size gives 0.
  if (!GetCellData(SInt32(inRow), &id, size) || size != sizeof(id)) return 0;
  return id;
}

long CCaptureFilterChecklist::FilterIDToRow(UInt16 inID) const {
  // Rows count from 1; 0 means the ID is not listed.
  for (long row = 1; row <= GetCount(); ++row) {
    if (RowToFilterID(row) == inID) return row;
  }
  return 0;
}

std::string CCaptureFilterChecklist::GetTableCellString(long inRow, UInt8) const {
  CFilter* filter = nullptr;
  // A row whose ID the manager does not know shows an empty name.
  if (mManager == nullptr || !mManager->FilterIDToFilter(RowToFilterID(inRow), filter) || filter == nullptr) return {};
  return filter->GetName();
}

RGBColor CCaptureFilterChecklist::GetTableCellColor(long inRow, UInt8) const {
  // Black unless the filter gives a colour.
  RGBColor colour{0, 0, 0};
  CFilter* filter = nullptr;
  if (mManager != nullptr && mManager->FilterIDToFilter(RowToFilterID(inRow), filter) && filter != nullptr) {
    ColorRefToRGB(filter->GetColor(), &colour);
  }
  return colour;
}

void CCaptureFilterChecklist::Sort() {
  // The checkboxes move with their filters without a check message, so the window's
  // filter pack is left as it is; the selection moves likewise.
  const std::vector<FILTER_ID> selected = FilterListCommands::SelectedIDs(*this);
  CCheckboxListView::Sort();
  FilterListCommands::SelectIDs(*this, selected);
}

void CCaptureFilterChecklist::SelectionChanged() {
  // The base class is called first, so the selected-cell count read below is already current.
  CCheckboxListView::SelectionChanged();
  if (LWindow* window = LWindow::FetchWindowObject(GetMacWindow())) {
    UKitchenSink::EnableIf(*window, GetSelectedCellCount() > 0, kEditButton);
  }
}

void CCaptureFilterChecklist::ListenToMessage(MessageT inMessage, void* ioParam) {
  // Read once for every message; the change message does not use it.
  const FILTER_ID id = ParamToFilterID(ioParam);
  switch (inMessage) {
    case kMsg_FilterAdded:
      // A filter already listed is not added twice.
      if (FilterIDToRow(id) == 0) {
        // The row lands at its place: the selection stays with its filter.
        const std::vector<FILTER_ID> selected = FilterListCommands::SelectedIDs(*this);
        InsertRows(1, kLastRow, &id, sizeof(id), true);
        FilterListCommands::SelectIDs(*this, selected);
      }
      return;
    case kMsg_FilterRemoved:
      // A filter with no row is ignored.
      if (const long row = FilterIDToRow(id)) {
        // A checked filter that goes is unchecked first, so its owner lets go of it.
        if (IsCheckboxChecked(row, 0)) SetCheckboxChecked(false, row, 0);
        const std::vector<FILTER_ID> selected = FilterListCommands::SelectedIDs(*this);
        RemoveRows(1, SInt32(row), true);
        FilterListCommands::SelectIDs(*this, selected);
        // The removed row may have been the selection.
        SelectionChanged();
      }
      return;
    case kMsg_FilterChanged:
      // A renamed filter moves to its place.
      InvalidateSort();
      Sort();
      // Names and colours are read when cells are drawn, so a redraw shows a rename even if the
      // order stays the same.
      Refresh();
      return;
    default:
      return;
  }
}
