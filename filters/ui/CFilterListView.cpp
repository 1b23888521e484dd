/*
 * Shows the filter manager's filters as two kinds of list, a plain table for the filter window and
 * a checkbox list. Each row stores only a FILTER_ID, and the manager supplies names and colours
 * when a row is drawn or compared. FilterListCommands holds the command status and the command
 * handling that both lists share. Each list tries those shared functions first and passes anything
 * they decline to its base class. The lists stay in step with the manager through its added,
 * removed and changed messages. Each list re-sorts after a change and then reselects the same
 * filters by ID, because row numbers shift during a sort.
 */
#include "filters/ui/CFilterListView.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <log4cpp/Category.hh>

#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/Win32.h"
#include "platform/powerplant/LArray.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/ppgui/LWindow.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/TextUtils.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"

namespace {

log4cpp::Category& ListLog() { return log4cpp::Category::getInstance("CFilterCheckboxListView"); }

// The menu text of a command, when the string list has one.
void CopyIndString(Str255 outText, SInt16 inListID, SInt16 inItem) {
  // A null name buffer is allowed. The copy is made only when the string is non-empty, so the
  // caller's existing name is kept otherwise. The copy is the length byte plus that many
  // characters.
  if (outText == nullptr) return;
  Str255 text;
  GetIndString(text, inListID, inItem);
  if (text[0] != 0) std::memcpy(outText, text, size_t(text[0]) + 1);
}

FILTER_ID RowID(const CListView& inList, long inRow) {
  FILTER_ID id = 0;
  // Returns 0 when the cell data cannot be read.
  if (!inList.GetCellData(SInt32(inRow), &id)) return 0;
  return id;
}

}  // namespace

// ---------------------------------------------------------------------------
// Ordering

SInt32 CFilterListViewComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                                          UInt32 inSizeTwo) const {
  if (!(inSizeOne == inSizeTwo && inSizeOne == sizeof(FILTER_ID))) {
    SignalText_("!(inSize1 == inSize2 && inSize1 == sizeof( FILTER_ID ))");
    // Falls back to ordering by the item addresses when the sizes are not those of a FILTER_ID.
    return inItemOne < inItemTwo ? -1 : inItemOne > inItemTwo ? 1 : 0;
  }
  FILTER_ID id1 = 0, id2 = 0;
  std::memcpy(&id1, inItemOne, sizeof id1);
  std::memcpy(&id2, inItemTwo, sizeof id2);
  CFilterManager* manager = CFilterManager::GetCurManager();
  // With no current manager the IDs are compared by difference. For example, 5 and 3 give 2, so
  // the filter with ID 5 sorts after the one with ID 3.
  return manager != nullptr ? manager->CompareForList(id1, id2) : SInt32(id1) - SInt32(id2);
}

// ---------------------------------------------------------------------------
// Commands shared by both lists

bool FilterListCommands::FindStatus(const CListView& inList, CFilterManager* inManager, CommandT inCommand,
                                    Boolean& outEnabled, Str255 outName) {
  switch (inCommand) {
    // Print is always enabled. Whether a filter command is enabled depends on having a manager
    // and, for Edit, Duplicate and Remove, on at least one selected row.
    case cmd_Print:
      outEnabled = true;
      return true;
    case cmd_New:
      outEnabled = inManager != nullptr;
      return true;
    case cmd_Edit:
    case cmd_Duplicate:
    case cmd_Remove:
      outEnabled = inManager != nullptr && inList.GetSelectedCellCount() > 0;
      return true;
    case cmd_Load:
      outEnabled = inManager != nullptr;
      CopyIndString(outName, 1104, 2);
      return true;
    case cmd_SaveSelection:
      outEnabled = inList.GetCount() > 0;
      CopyIndString(outName, 1103, 4);
      return true;
    default:
      return false;
  }
}

// Collects IDs rather than row numbers, so callers can reapply the selection after rows move.
std::vector<FILTER_ID> FilterListCommands::SelectedIDs(const CListView& inList) {
  std::vector<FILTER_ID> ids;
  // Starts at 0, before the first row. GetNextSelectedCell moves row on to each selected row in
  // turn and returns false past the last one.
  SInt32 row = 0;
  while (inList.GetNextSelectedCell(row)) ids.push_back(RowID(inList, row));
  return ids;
}

void FilterListCommands::SelectIDs(CListView& inList, const std::vector<FILTER_ID>& inIDs) {
  // Rows are numbered from 1. Each row's ID is searched for in inIDs, so the cost is rows times
  // IDs.
  for (SInt32 row = 1; row <= inList.GetCount(); ++row) {
    const bool wanted = std::find(inIDs.begin(), inIDs.end(), RowID(inList, row)) != inIDs.end();
    // Only rows whose state must change are touched.
    if (wanted == inList.CellIsSelected(row)) continue;
    wanted ? inList.SelectCell(row) : inList.UnselectCell(row);
  }
}

bool FilterListCommands::Obey(CListView& inList, CFilterManager* inManager, CommandT inCommand) {
  switch (inCommand) {
    case cmd_Print:
      inList.DoPrint();
      return true;
    case cmd_SaveSelection: {
      Str255 text;
      // Save Selection only shows an alert built from string list 130.
      GetIndString(text, 130, 2);
      UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
      return true;
    }
    case cmd_New:
    case cmd_Edit:
    case cmd_Duplicate:
    case cmd_Remove:
    case cmd_Load:
      break;
    default:
      return false;
  }
  // Without a manager the filter commands are still reported as handled, so they never reach the
  // base class, but nothing is done.
  if (inManager == nullptr) return true;
  switch (inCommand) {
    case cmd_New: {
      const FILTER_ID id = inManager->NewFilter();
      // A new filter goes straight to its editor. If the user cancels, the filter is deleted
      // again, so a cancelled New leaves no trace.
      if (id != kFilterID_Invalid && inManager->EditFilter(id, false) == msg_Cancel) inManager->DeleteFilter(id);
      return true;
    }
    case cmd_Edit:
      for (FILTER_ID id : SelectedIDs(inList)) inManager->EditFilter(id, false);
      return true;
    case cmd_Duplicate:
      // The copies join the list while it is walked: the IDs are taken first.
      for (FILTER_ID id : SelectedIDs(inList)) inManager->DuplicateFilter(id);
      return true;
    case cmd_Remove: {
      // IDs are taken before any delete. The rows may shift as filters are removed, and by-ID
      // deletes are unaffected. The deletes run from the last selected row to the first.
      const std::vector<FILTER_ID> ids = SelectedIDs(inList);
      for (auto it = ids.rbegin(); it != ids.rend(); ++it) inManager->DeleteFilter(*it);
      return true;
    }
    case cmd_Load:
      inManager->DoLoad();
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// The filter window's list

CFilterListView::CFilterListView(LStream* inStream) : CTableView(inStream) {}

CFilterListView::~CFilterListView() = default;

void CFilterListView::FinishCreateSelf() {
  CTableView::FinishCreateSelf();
  // Rows store raw FILTER_IDs. The comparator orders them by the manager's CompareForList.
  SetListStorage(new LArray(0, sizeof(FILTER_ID), nullptr, false), true);
  SetComparator(new CFilterListViewComparator, true);
  SetKeepSorted(true);
  // The manager is fetched once. A manager that becomes current later is not picked up.
  mFilterManager = CFilterManager::GetCurManager();
  if (mFilterManager == nullptr) return;
  // Rows are filled in the manager's index order, 0 to GetCount() - 1.
  for (long i = 0; i < mFilterManager->GetCount(); ++i) {
    const FILTER_ID id = mFilterManager->IndexToFilterID(i);
    InsertRows(1, kLastRow, &id, sizeof id, false);
  }
}

FILTER_ID CFilterListView::GetFilterIDForCell(long inRow) const { return RowID(*this, inRow); }

void CFilterListView::SelectionChanged() {
  CTableView::SelectionChanged();
  if (LWindow* window = LWindow::FetchWindowObject(GetMacWindow())) {
    // The window's Duplicate, Edit and Delete buttons are enabled only while at least one row is
    // selected.
    UKitchenSink::EnableIf(*window, GetSelectedCellCount() > 0, kDuplicateButton, kEditButton, kDeleteButton);
  }
}

void CFilterListView::Sort() {
  // Sorting reorders rows, so the selection is kept by ID across it.
  const std::vector<FILTER_ID> selected = FilterListCommands::SelectedIDs(*this);
  CTableView::Sort();
  FilterListCommands::SelectIDs(*this, selected);
}

void CFilterListView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                        UInt16& outMark, Str255 outName) {
  if (!FilterListCommands::FindStatus(*this, mFilterManager, inCommand, outEnabled, outName)) {
    CTableView::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
}

Boolean CFilterListView::ObeyCommand(CommandT inCommand, void* ioParam) {
  if (FilterListCommands::Obey(*this, mFilterManager, inCommand)) return true;
  return CTableView::ObeyCommand(inCommand, ioParam);
}

void CFilterListView::ListenToMessage(MessageT inMessage, void* ioParam) {
  // The message parameter is read as a filter ID for every message, including ones that are
  // ignored.
  const FILTER_ID id = ParamToFilterID(ioParam);
  switch (inMessage) {
    case kMsg_FilterAdded: {
      // Inserting a row can shift the rows below it, so the selection is saved and reapplied by
      // ID.
      const std::vector<FILTER_ID> selected = FilterListCommands::SelectedIDs(*this);
      InsertRows(1, kLastRow, &id, sizeof id, true);
      FilterListCommands::SelectIDs(*this, selected);
      Refresh();
      break;
    }
    case kMsg_FilterRemoved: {
      const std::vector<FILTER_ID> selected = FilterListCommands::SelectedIDs(*this);
      // The sort is marked invalid so that Sort reorders the rows. An ID that is not in the list
      // leaves the rows unchanged.
      InvalidateSort();
      const SInt32 row = FetchIndexOf(&id, sizeof id);
      if (row > 0) RemoveRows(1, row, true);
      Sort();
      FilterListCommands::SelectIDs(*this, selected);
      // The removed row may have been the selection.
      SelectionChanged();
      break;
    }
    case kMsg_FilterChanged:
      InvalidateSort();
      Sort();
      Refresh();
      break;
    default:
      break;
  }
}

void CFilterListView::DrawTableRow(long inRow, const Rect& inRowRect, UInt8 inSelected,
                                   const std::vector<CTableHeader::ColumnInfo>&, ITableRenderer*) {
  HighlightRow(inSelected != 0, inRowRect);
  FILTER_ID id = 0;
  // A row without an ID, or with an ID the manager does not know, stops drawing with an exception.
  if (!GetCellData(SInt32(inRow), &id)) throw std::runtime_error("couldn't get row data");
  CFilter* filter = nullptr;
  if (mFilterManager == nullptr || !mFilterManager->FilterIDToFilter(id, filter)) {
    throw std::runtime_error("couldn't get filter");
  }
  RGBColor colour;
  ColorRefToRGB(filter->GetColor(), &colour);
  Rect r = inRowRect;
  // The name is drawn 10 pixels in from the row's left edge, in the filter's own colour.
  r.left = SInt16(r.left + 10);
  TextBox(filter->GetName(), colour, r, 0, nullptr);
}

// ---------------------------------------------------------------------------
// The checklist

CFilterCheckboxListView::CFilterCheckboxListView(LStream* inStream) : CCheckboxListView(inStream) {
  // Storage, comparator and manager are set here in the constructor, unlike in CFilterListView, so
  // they already exist when FinishCreateSelf fills the rows.
  SetListStorage(new LArray(0, sizeof(FILTER_ID), nullptr, false), true);
  SetComparator(new CFilterCheckboxListViewComparator, true);
  mFilterManager = CFilterManager::GetCurManager();
}

CFilterCheckboxListView::~CFilterCheckboxListView() = default;

void CFilterCheckboxListView::FinishCreateSelf() {
  CCheckboxListView::FinishCreateSelf();
  // The rows are filled before the list starts listening to the manager. With no manager the list
  // stays empty and never hears of changes.
  SyncTableFromFilterManager();
  if (mFilterManager == nullptr) {
    SoftAssert_(mFilterManager != 0);
    return;
  }
  mFilterManager->AddListener(this);
}

FILTER_ID CFilterCheckboxListView::GetFilterIDForCell(long inRow) const { return RowID(*this, inRow); }

CFilter* CFilterCheckboxListView::GetFilterForRowIndex(long inRow) const {
  if (mFilterManager == nullptr) ULog4Cpp::ThrowNull("filterManager", __func__, "CFilterCheckboxListView", __LINE__);
  CFilter* filter = nullptr;
  // The lookup's result is not checked. For an unknown ID the filter stays null, and the cell
  // string and colour accessors throw.
  mFilterManager->FilterIDToFilter(GetFilterIDForCell(inRow), filter);
  return filter;
}

SInt32 CFilterCheckboxListView::FindCellByFilterID(FILTER_ID inID) const {
  const SInt32 row = FetchIndexOf(&inID, sizeof inID);
  // Any non-positive index from the lookup becomes 0, meaning no row.
  return row > 0 ? row : 0;
}

std::string CFilterCheckboxListView::GetTableCellString(long inRow, UInt8) const {
  CFilter* filter = GetFilterForRowIndex(inRow);
  if (filter == nullptr) ULog4Cpp::ThrowNull("filter", __func__, "CFilterCheckboxListView", __LINE__);
  return filter->GetName();
}

RGBColor CFilterCheckboxListView::GetTableCellColor(long inRow, UInt8) const {
  CFilter* filter = GetFilterForRowIndex(inRow);
  if (filter == nullptr) ULog4Cpp::ThrowNull("filter", __func__, "CFilterCheckboxListView", __LINE__);
  RGBColor colour;
  ColorRefToRGB(filter->GetColor(), &colour);
  return colour;
}

void CFilterCheckboxListView::SelectionChanged() {
  CCheckboxListView::SelectionChanged();
  // Tells listeners such as CFilterView that the selection changed, with this list as the
  // parameter.
  BroadcastMessage('SelC', this);
}

void CFilterCheckboxListView::SyncTableFromFilterManager() {
  if (mFilterManager == nullptr) {
    SoftAssert_(mFilterManager != 0);
    return;
  }
  // Removes every row, starting at row 1. The list is then rebuilt from the manager and sorted.
  RemoveRows(GetCount(), 1, false);
  for (long i = 0; i < mFilterManager->GetCount(); ++i) {
    const FILTER_ID id = mFilterManager->IndexToFilterID(i);
    InsertRows(1, kLastRow, &id, sizeof id, false);
  }
  Sort();
}

void CFilterCheckboxListView::Sort() {
  // Debug logging is checked once. Both logging loops run only when it is on.
  const bool debug = ListLog().isDebugEnabled();
  for (SInt32 row = 1; debug && row <= GetCount(); ++row) {
    if (IsCheckboxChecked(row, 0)) ListLog().debug("Sort: checked %u", unsigned(GetFilterIDForCell(row)));
  }
  // The checkboxes move with their filters (no row is checked or unchecked by it), the
  // selection likewise.
  const std::vector<FILTER_ID> selected = FilterListCommands::SelectedIDs(*this);
  // The overridden Sort keeps the selection by ID. Later callers here, such as the handling of the
  // added message, rely on this.
  CCheckboxListView::Sort();
  FilterListCommands::SelectIDs(*this, selected);
  for (SInt32 row = 1; debug && row <= GetCount(); ++row) {
    ListLog().debug("Sort: row %d filter %u checked %d", int(row), unsigned(GetFilterIDForCell(row)),
                    int(IsCheckboxChecked(row, 0)));
  }
}

void CFilterCheckboxListView::DoRemoveSelectedFilters() {
  FilterListCommands::Obey(*this, mFilterManager, FilterListCommands::cmd_Remove);
}

void CFilterCheckboxListView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                                UInt16& outMark, Str255 outName) {
  // Print is always enabled for the checklist. The base status is asked for only so that it can be
  // logged along with the commander chain, and is then overridden.
  if (inCommand == FilterListCommands::cmd_Print) {
    CCheckboxListView::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
    ListLog().debug("FindCommandStatus print: base enabled %d", int(outEnabled));
    UKitchenSink::DumpCommanderChain(ListLog(), LCommander::GetTarget());
    outEnabled = true;
    return;
  }
  if (!FilterListCommands::FindStatus(*this, mFilterManager, inCommand, outEnabled, outName)) {
    CCheckboxListView::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
}

Boolean CFilterCheckboxListView::ObeyCommand(CommandT inCommand, void* ioParam) {
  if (FilterListCommands::Obey(*this, mFilterManager, inCommand)) return true;
  return CCheckboxListView::ObeyCommand(inCommand, ioParam);
}

void CFilterCheckboxListView::ListenToMessage(MessageT inMessage, void* ioParam) {
  const FILTER_ID id = ParamToFilterID(ioParam);
  switch (inMessage) {
    case kMsg_FilterAdded:
      InsertRows(1, kLastRow, &id, sizeof id, true);
      InvalidateSort();
      Sort();
      Refresh();
      break;
    case kMsg_FilterRemoved: {
      InvalidateSort();
      const SInt32 row = FindCellByFilterID(id);
      // An ID that is not in the list is signalled, and the function returns without sorting or
      // refreshing.
      if (row == 0) {
        SignalText_("!(removeCell != cellIndex_Bad)");
        return;
      }
      const std::vector<FILTER_ID> selected = FilterListCommands::SelectedIDs(*this);
      RemoveRows(1, row, true);
      Sort();
      FilterListCommands::SelectIDs(*this, selected);
      Refresh();
      // The removed row may have been the selection.
      SelectionChanged();
      break;
    }
    case kMsg_FilterChanged:
      InvalidateSort();
      Sort();
      Refresh();
      break;
    default:
      break;
  }
}
