/*
 * Keeps the checked rows of a one-box-per-row list as a set of 1-based row numbers beside the base
 * list's data. Insertion, removal and sorting call the base list and then rebuild the set so that
 * each mark stays on its row. SetCheckboxChecked flips a mark and broadcasts, and the check
 * commands also go through it. Row text comes from the cell data and row colour from an optional
 * owner callback.
 */
#include "ui/CheckboxListView.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LArray.h"
#include "platform/powerplant/LStream.h"

namespace {
log4cpp::Category* gCheckboxListViewLog = &log4cpp::Category::getInstance("CCheckboxListView");
}

CCheckboxListView::CCheckboxListView(LStream* inStream) : CCheckboxTableView(inStream, 1) {
  SInt32 message = 0;
  *inStream >> message;
  mToggleMessage = MessageT(message);
}

CCheckboxListView::~CCheckboxListView() = default;

bool CCheckboxListView::IsCheckboxChecked(long inRow, int) const { return mChecked.count(inRow) != 0; }

void CCheckboxListView::SetCheckboxChecked(bool inChecked, long inRow, int) {
  // Setting a box to its current state does nothing, so no message is sent for a non-change.
  if (IsCheckboxChecked(inRow, 0) == inChecked) return;
  if (inChecked) {
    mChecked.insert(inRow);
  } else {
    mChecked.erase(inRow);
  }
  long row = inRow;
  BroadcastMessage(mToggleMessage, &row);
  Refresh();
}

RGBColor CCheckboxListView::GetTableCellColor(long inRow, UInt8 inColumnID) const {
  // Without an owner callback the base colour is used.
  return mRowColors ? mRowColors(inRow) : CCheckboxTableView::GetTableCellColor(inRow, inColumnID);
}

std::string CCheckboxListView::GetTableCellString(long inRow, UInt8) const {
  UInt8 buffer[256];
  std::memset(buffer, 0, sizeof buffer);
  UInt32 size = sizeof buffer;
  if (!GetCellData(SInt32(inRow), buffer, size) || size == 0) return {};
  // The length byte counts only up to the bytes actually returned: a size of 6 with a length byte
  // of 9 gives 5 characters.
  const size_t length = std::min<size_t>(buffer[0], std::min<UInt32>(size, sizeof buffer) - 1);
  return std::string(reinterpret_cast<const char*>(buffer + 1), length);
}

void CCheckboxListView::LogChecked(const char* inWhen) const {
  // Returns before building the row string when debug output is off.
  if (!gCheckboxListViewLog->isDebugEnabled()) return;
  std::string rows;
  for (long row : mChecked) rows += std::to_string(row) + " ";
  gCheckboxListViewLog->debug("%s checked: %s", inWhen, rows.c_str());
}

SInt32 CCheckboxListView::InsertionRow(SInt32 inAtRow, const void* inData, UInt32 inDataSize) const {
  const LArray* storage = GetListStorage();
  if (storage == nullptr) return std::max(std::min(inAtRow, GetCount()), SInt32(1));
  if (storage->IsKeptSorted()) return storage->FetchInsertIndexOf(inData, inDataSize);
  // Example for the unsorted case: with 5 rows, 99 becomes 6 and 0 becomes 1.
  return std::clamp(inAtRow, SInt32(1), GetCount() + 1);
}

void CCheckboxListView::InsertRows(SInt32 inCount, SInt32 inAtRow, const void* inData, UInt32 inDataSize,
                                   bool inRefresh) {
  if (inCount < 1) {
    CCheckboxTableView::InsertRows(inCount, inAtRow, inData, inDataSize, inRefresh);
    return;
  }
  LogChecked("before insertion");
  // The new rows take the place of the row at the insertion point, which moves down
  // with its check mark (a kept-sorted list inserts where the item sorts).
  const SInt32 at = InsertionRow(inAtRow, inData, inDataSize);
  // Example: inserting 2 rows at row 3 turns {1, 3, 5} into {1, 5, 7}. The position is found
  // before the base call because a sorted list's index depends on its contents before the
  // insertion.
  std::set<long> moved;
  for (long row : mChecked) moved.insert(row >= at ? row + inCount : row);
  CCheckboxTableView::InsertRows(inCount, inAtRow, inData, inDataSize, inRefresh);
  // The set is swapped only after the base insertion returns, so if that throws the old set is
  // kept.
  mChecked.swap(moved);
  LogChecked("after insertion");
}

void CCheckboxListView::RemoveRows(SInt32 inCount, SInt32 inFromRow, bool inRefresh) {
  const SInt32 before = GetCount();
  CCheckboxTableView::RemoveRows(inCount, inFromRow, inRefresh);
  // The shift uses the rows actually removed, which may be fewer than asked.
  const SInt32 removed = before - GetCount();
  if (removed <= 0) return;
  const long from = std::max(inFromRow, SInt32(1));
  std::set<long> kept;
  // Example: removing 3 rows from row 4 turns {2, 5, 8} into {2, 5}. Row 5 lies in 4..6 and is
  // dropped, and row 8 moves to 5.
  for (long row : mChecked) {
    if (row < from) {
      kept.insert(row);
    } else if (row >= from + removed) {
      kept.insert(row - removed);
    }
  }
  mChecked.swap(kept);
}

void CCheckboxListView::Sort() {
  const LArray* storage = GetListStorage();
  if (mChecked.empty() || storage == nullptr) {
    CCheckboxTableView::Sort();
    return;
  }
  auto rowData = [storage](long inRow) {
    const void* item = storage->GetItemPtr(ArrayIndexT(inRow));
    return item == nullptr ? std::string()
                           : std::string(static_cast<const char*>(item), storage->GetItemSize(ArrayIndexT(inRow)));
  };
  // Rows with equal data are alike: the marks are counted per data and given back to as
  // many rows holding it.
  std::map<std::string, long> marks;
  for (long row : mChecked) ++marks[rowData(row)];
  CCheckboxTableView::Sort();
  std::set<long> moved;
  // Marks go to the first rows holding matching data. Rows b, a, b with row 3 checked sort to a,
  // b, b, and row 2 becomes checked.
  for (long row = 1; row <= GetCount(); ++row) {
    const auto it = marks.find(rowData(row));
    if (it == marks.end() || it->second == 0) continue;
    --it->second;
    moved.insert(row);
  }
  // An unchanged set skips the log and the refresh.
  if (moved == mChecked) return;
  mChecked.swap(moved);
  LogChecked("after sorting");
  Refresh();
}

void CCheckboxListView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                          UInt16& outMark, Str255 outName) {
  SInt32 first = 0;
  switch (inCommand) {
    case cmd_Check:
    case cmd_Uncheck:
      // Enabled when any row is selected.
      outEnabled = GetFirstSelectedCell(first);
      return;
    case cmd_CheckAll:
      outEnabled = GetCheckedCellCount() != GetCount();
      return;
    case cmd_UncheckAll:
      outEnabled = GetCheckedCellCount() > 0;
      return;
    default:
      CCheckboxTableView::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
}

Boolean CCheckboxListView::ObeyCommand(CommandT inCommand, void* ioParam) {
  switch (inCommand) {
    case cmd_Check:
    case cmd_Uncheck: {
      const bool check = inCommand == cmd_Check;
      SInt32 row = 0;
      for (bool more = GetFirstSelectedCell(row); more; more = GetNextSelectedCell(row)) {
        // Only rows whose box differs are set, so each real change broadcasts once.
        if (IsCheckboxChecked(row, 0) != check) SetCheckboxChecked(check, row, 0);
      }
      return true;
    }
    case cmd_CheckAll:
    case cmd_UncheckAll: {
      const bool check = inCommand == cmd_CheckAll;
      for (SInt32 row = 1; row <= GetCount(); ++row) {
        if (IsCheckboxChecked(row, 0) != check) SetCheckboxChecked(check, row, 0);
      }
      return true;
    }
    default:
      return CCheckboxTableView::ObeyCommand(inCommand, ioParam);
  }
}
