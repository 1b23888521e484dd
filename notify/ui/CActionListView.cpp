/*
 * Shows a working array of action records as checkbox rows and turns the user's edits into array
 * writes and broadcast messages. SetActionList adds one row per record. After that,
 * ListenToMessage keeps the row count in step with the add, remove and change messages the
 * notification setup broadcasts while the dialog edits the array. Ticking a box or using check-all
 * writes the record back through SetItems and broadcasts msg_Checked with the row number. Add,
 * delete, duplicate and edit only broadcast a message and leave the work to the listening dialog.
 */
#include "notify/ui/CActionListView.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "notify/CAction.h"
#include "notify/CNotificationSetup.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/powerplant/UDebugging.h"
#include "ui/CCMAttachment.h"

// One checkbox per severity level, so box index n reads and writes fEnabled[n] of the row's
// record.
CActionListView::CActionListView(LStream* inStream) : CCheckboxTableView(inStream, kSeverityLevels) {}

CActionListView::~CActionListView() = default;

void CActionListView::FinishCreateSelf() {
  CCheckboxTableView::FinishCreateSelf();
  // Menu commands chosen here reach ObeyCommand, and FindCommandStatus decides which are enabled.
  auto* menu = new CCMAttachment(this, msg_AnyMessage);
  menu->SetTemplateMenuID(kContextMenuID);
  AddAttachment(menu);
}

void CActionListView::SetActionList(CArrayEx* inArray) {
  mActionArray = inArray;
  // A null or empty array adds no rows. Rows are appended after any the view already has.
  if (mActionArray != nullptr && mActionArray->GetCount() != 0) {
    InsertRows(SInt32(mActionArray->GetCount()), kLastRow, nullptr, 0, true);
  }
}

void CActionListView::ListenToMessage(MessageT inMessage, void* ioParam) {
  switch (inMessage) {
    case msg_ActionAdded:
      // The index in ioParam is not read, and the new row is always appended as the last row.
      InsertRows(1, kLastRow, nullptr, 0, true);
      Refresh();
      break;
    case msg_ActionRemoved: {
      // The removed record's own row goes, so that the selection stays with its records;
      // a selected row that goes hands the selection to the row that takes its place.
      const SInt32 row = SInt32(reinterpret_cast<intptr_t>(ioParam)) + 1;
      // ioParam carries the zero-based record index, so index 2 removes row 3. An index outside
      // the rows shown is ignored.
      if (row < 1 || row > mRows) {
        break;
      }
      // Read before RemoveRows, which takes the row and its selection away.
      const bool wasSelected = CellIsSelected(row);
      RemoveRows(1, row, true);
      if (wasSelected && mRows > 0) {
        // Removing selected row 5 of 5 leaves 4 rows, so min selects the new last row 4. Otherwise
        // the row that moved up into number 5 is selected.
        SelectCell(std::min(row, mRows));
      }
      Refresh();
      break;
    }
    // Only a repaint: a changed action keeps its row, and names are read from the array on every
    // draw.
    case msg_ActionChanged:
      Refresh();
      break;
    default:
      break;
  }
}

// The dialog hears this and re-enables its edit, delete and duplicate buttons from the new
// selection.
void CActionListView::SelectionChanged() { BroadcastMessage(msg_SelectionChanged, nullptr); }

std::string CActionListView::GetTableCellString(long inRow, UInt8) const {
  SActionRecord actionRecord;
  // No array, or a row past its end, throws through ULog4Cpp. A record without an action shows an
  // empty name.
  if (mActionArray == nullptr || !mActionArray->GetItem(SInt32(inRow - 1), &actionRecord)) {
    ULog4Cpp::ThrowNull("actionRecord", __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  return actionRecord.fAction != nullptr ? actionRecord.fAction->GetName() : std::string();
}

bool CActionListView::IsCheckboxChecked(long inRow, int inBox) const {
  SActionRecord record;
  // Out-of-range boxes or rows read as unchecked instead of failing.
  if (inBox < 0 || inBox >= kSeverityLevels || mActionArray == nullptr ||
      !mActionArray->GetItem(SInt32(inRow - 1), &record)) {
    return false;
  }
  return record.fEnabled[inBox] != 0;
}

void CActionListView::SetCheckboxChecked(bool inChecked, long inRow, int inBox) {
  SActionRecord record;
  if (inBox < 0 || inBox >= kSeverityLevels || mActionArray == nullptr ||
      !mActionArray->GetItem(SInt32(inRow - 1), &record)) {
    return;
  }
  // record is a copy, so the flag takes effect only once SetItems writes it back.
  record.fEnabled[inBox] = inChecked ? 1 : 0;
  mActionArray->SetItems(1, SInt32(inRow - 1), &record, sizeof record);
  // Listeners get the one-based row number, not the zero-based record index.
  BroadcastMessage(msg_Checked, reinterpret_cast<void*>(intptr_t(inRow)));
}

void CActionListView::SetAllFlags(UInt8 inValue) {
  SInt32 row = 0;
  // GetNextSelectedCell steps row through the selected rows starting from 0. Each selected record
  // gets every severity flag set to inValue and its own msg_Checked.
  while (GetNextSelectedCell(row)) {
    SActionRecord record;
    if (mActionArray == nullptr || !mActionArray->GetItem(row - 1, &record)) {
      continue;
    }
    std::memset(record.fEnabled, inValue, sizeof record.fEnabled);
    mActionArray->SetItems(1, row - 1, &record, sizeof record);
    BroadcastMessage(msg_Checked, reinterpret_cast<void*>(intptr_t(row)));
  }
  Refresh();
}

void CActionListView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                        UInt16& outMark, Str255 outName) {
  switch (inCommand) {
    case cmd_AddAction:
      outEnabled = true;
      return;
    case cmd_DeleteAction:
    case cmd_DuplicateAction:
    case cmd_EditAction:
    case cmd_CheckAll:
    case cmd_UncheckAll:
      // These act on the selection, so they are enabled only while at least one row is selected.
      outEnabled = GetSelectedCellCount() > 0;
      return;
    default:
      CCheckboxTableView::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
      return;
  }
}

// Add, delete, duplicate and edit change records and actions the dialog owns, so they are only
// announced. Check and uncheck all touch only flags and are done here.
Boolean CActionListView::ObeyCommand(CommandT inCommand, void* ioParam) {
  switch (inCommand) {
    case cmd_AddAction:
      BroadcastMessage(msg_Add, nullptr);
      return true;
    case cmd_DeleteAction:
      BroadcastMessage(msg_Delete, nullptr);
      return true;
    case cmd_DuplicateAction:
      BroadcastMessage(msg_Duplicate, nullptr);
      return true;
    case cmd_EditAction:
      BroadcastMessage(msg_Edit, nullptr);
      return true;
    case cmd_CheckAll:
      SetAllFlags(1);
      return true;
    case cmd_UncheckAll:
      SetAllFlags(0);
      return true;
    default:
      return CCheckboxTableView::ObeyCommand(inCommand, ioParam);
  }
}
