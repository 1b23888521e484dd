/*
 * Summary statistics shown as a tree of group and label rows (CSummaryTreeView) beside a table
 * with one column per snapshot (CSummaryListView), inside a container (CSummaryView) that finds
 * both panes by ID and wires them. The table shares the tree's row storage and mirrors its row
 * inserts, removals, vertical scrolling and selection; the mScrolling and mSelecting flags keep
 * each mirrored change from echoing back. The container's SetContext sets the header on the table
 * first, because the table's SetContext throws without one, and then gives the collector to the
 * table and the tree. The tree adds labels the collector gains while idling and rebuilds on a
 * reset. The table adds or removes columns on the collector's snapshot messages and takes the
 * print, delete and save commands the tree passes on.
 */
#include "statviews/CSummaryView.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <log4cpp/Category.hh>

#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LStream.h"
#include "platform/ppgui/LControl.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/resources/Resources.h"
#include "stats/CStatContext.h"
#include "stats/CSummaryStats.h"
#include "statviews/CStatListCommands.h"
#include "ui/CCMAttachment.h"
#include "ui/CTableHeader.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"

namespace {

// Sent by the view popup; the low byte of the SInt32 it points to is the display kind.
constexpr MessageT msg_ViewBy = FOUR_CHAR_CODE("VwBy");
constexpr ResIDT kContextMenu = 1405;

// An empty string item leaves the menu item's existing text in place.
void SetMenuText(Str255 outName, SInt16 inList, SInt16 inIndex) {
  Str255 text;
  GetIndString(text, inList, inIndex);
  if (text[0] != 0) std::memcpy(outName, text, size_t(text[0]) + 1);
}

void ShowSaveNotAvailable() {
  Str255 text;
  GetIndString(text, 130, 2);
  UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
}

}  // namespace

// ---- tree items ----

CSummaryTreeItem::CSummaryTreeItem(UInt32 inIndex, UInt8 inType)
    : CTreeListItem(inType == CSummaryTreeView::kCellType_Group ? kHasChildren : 0), mIndex(inIndex), mType(inType) {
  // Only the group and label types are expected, and only a group gets kHasChildren.
  if (!(inType == CSummaryTreeView::kCellType_Group || inType == CSummaryTreeView::kCellType_Label)) {
    SignalText_("!(inType == CSummaryTreeView::kCellType_Group || inType == CSummaryTreeView::kCellType_Label)");
  }
}

CSummaryTreeItem::~CSummaryTreeItem() = default;

// ---- table ----

CSummaryListView::CSummaryListView(LStream* inStream) : CTableView(inStream) {}

CSummaryListView::~CSummaryListView() {
  // The rows belong to the tree.
  if (!mOwnsStorage) mCellData = nullptr;
}

// The header must be set first. With no collector the left header is still set, but there are no
// columns and no listening. Each existing snapshot gets a column, the filler follows when there is
// just one, and the cells are redrawn only when there were snapshots.
void CSummaryListView::SetContext(CSummaryStats* inStats, CSummaryTreeView* inTree) {
  if (GetTableHeader() == nullptr) {
    throw std::runtime_error("call sequence error: cannot call SetContext() until after you SetTableHeader().");
  }
  mSummaryStats = inStats;
  mTreeView = inTree;
  if (inStats == nullptr) SignalText_("!(mSummaryStats != 0)");
  if (inTree == nullptr) SignalText_("!(mTreeView != 0)");
  SetLeftHeader(inTree);
  if (inStats == nullptr) return;
  inStats->AddListener(this);
  const UInt32 count = inStats->CountSnapshots();
  for (UInt32 i = 0; i < count; ++i) AddSnapshot();
  AddFakeyColumn();
  AdjustImageSize(false);
  if (count > 0) Refresh();
}

// The IDs come from the header's column list, in its order.
std::vector<UInt8> CSummaryListView::ColumnIDs() const {
  std::vector<UInt8> ids;
  for (const CTableHeader::ColumnInfo& column : CreateColumnInfoVector()) ids.push_back(PropertyToColumnID(column.mPropertyID));
  return ids;
}

// The filler goes first, so the new column's ID n + 1 follows the real columns. With none, the
// column is titled with item 8; otherwise with item 9 and its number, so the second column is item
// 9 followed by " 1".
void CSummaryListView::AddSnapshot() {
  RemoveFakeyColumn();
  const size_t n = CountColumns();
  const std::string title = n == 0 ? StatListCommands::ListText(2001, 8)
                                   : StatListCommands::ListText(2001, 9) + " " + std::to_string(n);
  InsertColumn(UInt8(n + 1), title, -1);
  AdjustImageSize(false);
}

// Only a table with exactly one real column and no filler gets one, so the lone first column
// always has the filler after it.
void CSummaryListView::AddFakeyColumn() {
  if (mHasFiller || CountColumns() != 1) return;
  InsertColumn(kFillerColumn, std::string(), -1);
  mHasFiller = true;
}

void CSummaryListView::RemoveFakeyColumn() {
  if (!mHasFiller) return;
  RemoveColumn(kFillerColumn);
  mHasFiller = false;
}

// Column c shows snapshot c - 1, so column 1 (snapshot 0) can never be deleted. With 3 snapshots,
// only columns 2 and 3 can.
bool CSummaryListView::CanDeleteColumnID(UInt8 inColumnID) const {
  return mSummaryStats != nullptr && inColumnID > 1 && inColumnID <= mSummaryStats->CountSnapshots();
}

// Reselecting the selected column broadcasts nothing; otherwise the new ID is broadcast as an
// SInt32, and the container updates its delete button from it.
void CSummaryListView::SelectColumnID(UInt8 inColumnID) {
  if (inColumnID == mSelectedColumn) return;
  mSelectedColumn = inColumnID;
  SInt32 id = inColumnID;
  BroadcastMessage(msg_ColumnSelected, &id);
}

// The selection follows its snapshot: deleting the selected column leaves none selected (0), and
// deleting one before it moves it left, so with column 4 selected, deleting 2 selects 3. The
// collector has already dropped the snapshot, so its count + 1 is the old last column.
void CSummaryListView::SnapshotDeleted(UInt8 inColumnID) {
  if (inColumnID == mSelectedColumn) {
    SelectColumnID(0);
  } else if (inColumnID < mSelectedColumn) {
    SelectColumnID(UInt8(mSelectedColumn - 1));
  }
  // Columns are positional: the last one goes, the others show what is now at their place.
  if (mSummaryStats != nullptr) RemoveColumn(UInt8(mSummaryStats->CountSnapshots() + 1));
  AddFakeyColumn();
  Refresh();
}

// Columns are not touched here; they change only in SnapshotDeleted, which ListenToMessage runs on
// msg_SummaryDeleted.
void CSummaryListView::DeleteSelectedSnapshot() {
  if (!CanDeleteColumnID(mSelectedColumn)) return;
  mSummaryStats->DeleteSnapshot(long(mSelectedColumn) - 1);
  Refresh();
}

void CSummaryListView::DoSaveStatistics() const { ShowSaveNotAvailable(); }

// The rows live in the tree's storage, so only the count, the selection bits and the image change.
// The position is clamped: with 10 rows, inserting at row 50 inserts at row 11.
void CSummaryListView::InsertRows(SInt32 inCount, SInt32 inAtRow, const void*, UInt32, bool inRefresh) {
  if (inCount < 1) return;
  const SInt32 at = std::clamp<SInt32>(inAtRow, 1, mRows + 1);
  mRows += inCount;
  if (mMultipleSelection) mSelection.InsertBitsAt(inCount, at - 1, 0);
  AdjustImageSize(false);
  if (inRefresh) RefreshCellRange(at, mRows);
}

// The count is clamped to the rows left: with 10 rows, removing 5 from row 8 removes 3. Rows are
// marked for redraw before the count shrinks, while they still lie inside the table.
void CSummaryListView::RemoveRows(SInt32 inCount, SInt32 inFromRow, bool inRefresh) {
  if (inCount < 1 || inFromRow < 1 || inFromRow > mRows) return;
  const SInt32 count = std::min(inCount, mRows - inFromRow + 1);
  if (inRefresh) RefreshCellRange(inFromRow, mRows);
  if (mMultipleSelection) mSelection.RemoveBitsAt(count, inFromRow - 1);
  mRows -= count;
  if (mRows < 0) {
    SignalText_("!(mRows >= 0)");
    mRows = 0;
  }
  AdjustImageSize(false);
}

// Only vertical scrolling is mirrored, and never while printing. The tree is scrolled to this
// table's position, and this table's mScrolling keeps the tree from scrolling it back.
void CSummaryListView::ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) {
  CTableView::ScrollImageBy(inLeftDelta, inTopDelta, inRefresh);
  if (inTopDelta == 0 || mTreeView == nullptr || IsPrinting() || mTreeView->mScrolling) return;
  mScrolling = true;
  SPoint32 mine, theirs;
  GetScrollPosition(mine);
  mTreeView->GetScrollPosition(theirs);
  mTreeView->ScrollPinnedImageBy(0, mine.v - theirs.v, inRefresh);
  mScrolling = false;
}

// The tree gets this table's first selected row, or no selection at all.
void CSummaryListView::SelectionChanged() {
  if (mTreeView == nullptr || mTreeView->mSelecting) return;
  mSelecting = true;
  SInt32 row = 0;
  if (GetFirstSelectedCell(row)) {
    mTreeView->UnselectAllCells();
    mTreeView->SelectCell(row);
  } else {
    mTreeView->UnselectAllCells();
  }
  mSelecting = false;
}

// For msg_SummaryDeleted the pointer carries the deleted snapshot's index, and + 1 makes it a
// column ID: snapshot 2 is column 3.
void CSummaryListView::ListenToMessage(MessageT inMessage, void* ioParam) {
  switch (inMessage) {
    case msg_ViewBy:
      if (ioParam != nullptr) {
        const UInt8 kind = UInt8(*static_cast<const SInt32*>(ioParam) & 0xFF);
        mDisplayKind = kind;
        Refresh();
      }
      break;
    case msg_SummaryNewSnapshot:
      AddSnapshot();
      Refresh();
      break;
    case msg_SummaryDeleted:
      SnapshotDeleted(UInt8(reinterpret_cast<std::intptr_t>(ioParam) + 1));
      break;
    case msg_SummaryChanged:
      Refresh();
      break;
    default:
      break;
  }
}

// The save item takes item 10 of STR# 1103. The collapse and expand commands are answered by the
// tree's CTreeListView version, called qualified so that the tree's own override is skipped.
void CSummaryListView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                         UInt16& outMark, Str255 outName) {
  switch (inCommand) {
    case cmd_Print:
      outEnabled = GetCount() > 0;
      return;
    case cmd_DeleteAllSnapshots:
      outEnabled = true;
      return;
    case cmd_DeleteSnapshot:
      outEnabled = CanDeleteColumnID(mSelectedColumn);
      return;
    case StatListCommands::cmd_SaveStatistics:
      outEnabled = true;
      SetMenuText(outName, 1103, 10);
      return;
    case CTreeListView::cmd_CollapseAll:
    case CTreeListView::cmd_ExpandAll:
      if (mTreeView != nullptr) {
        mTreeView->CTreeListView::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
        return;
      }
      break;
    default:
      break;
  }
  CTableView::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

// Snapshots are deleted from the highest index down; index 0, the first column's, is never passed.
Boolean CSummaryListView::ObeyCommand(CommandT inCommand, void* ioParam) {
  switch (inCommand) {
    case cmd_Print:
      DoPrint();
      return true;
    case cmd_DeleteAllSnapshots:
      if (mSummaryStats != nullptr) {
        for (long n = long(mSummaryStats->CountSnapshots()); n >= 1; --n) mSummaryStats->DeleteSnapshot(n);
      }
      SelectColumnID(0);
      AddFakeyColumn();
      Refresh();
      return true;
    case cmd_DeleteSnapshot:
      DeleteSelectedSnapshot();
      return true;
    case StatListCommands::cmd_SaveStatistics:
      DoSaveStatistics();
      return true;
    case CTreeListView::cmd_CollapseAll:
    case CTreeListView::cmd_ExpandAll:
      if (mTreeView != nullptr) return mTreeView->ObeyTreeCommand(inCommand, ioParam);
      break;
    default:
      break;
  }
  return CTableView::ObeyCommand(inCommand, ioParam);
}

// One shared record for each kind of column: the first, the filler, and every snapshot column.
CTableView::ColumnDefaultInfo* CSummaryListView::GetColumnDefaultInfo(UInt8 inColumnID) {
  static ColumnDefaultInfo current(-1, 100, 150, 120, 0, 0);
  static ColumnDefaultInfo saved(-1, 100, 150, 100, 0, 0);
  static ColumnDefaultInfo filler(-1, 10, 10, 10, 0, 0);
  if (inColumnID == kCurrentColumn) return &current;
  if (inColumnID == kFillerColumn) return &filler;
  return &saved;
}

// The filler and group rows are blank, and a label the snapshot has no value for shows "-". Column
// c reads snapshot c - 1. A row without data throws.
std::string CSummaryListView::GetTableCellString(long inRow, UInt8 inColumnID) const {
  if (IsFakeyColumn(inColumnID)) return std::string();
  CTreeListItem* item = nullptr;
  if (!GetCellData(SInt32(inRow), &item) || item == nullptr) throw std::runtime_error("error getting item");
  const auto* summary = dynamic_cast<const CSummaryTreeItem*>(item);
  if (summary == nullptr || summary->GetType() != CSummaryTreeView::kCellType_Label || mSummaryStats == nullptr) {
    return std::string();
  }
  CSummarySnapshot* snapshot = nullptr;
  if (inColumnID == 0 || !mSummaryStats->GetNthSnapshot(UInt32(inColumnID - 1), snapshot)) return std::string();
  SSummaryValue value{};
  UInt8 type = 0;
  if (!snapshot->LabelIndexToValue(summary->GetIndex(), value, type)) return "-";
  Str255 text;
  text[0] = 0;
  CSummarySnapshot::SummaryValueToString(value, type, mDisplayKind, text, snapshot);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void CSummaryListView::DrawTableCell(long inRow, UInt8 inColumnID, const Rect& inCellRect, bool inSelected,
                                     const short& inJustification, ITableRenderer* inRenderer,
                                     const IRow* inRowObject) {
  // On unselected rows the selected column is inverted, widened by 12 pixels on each side. Column
  // 0 is never highlighted.
  if (inColumnID == mSelectedColumn && inColumnID != 0 && !inSelected) {
    // The whole cell, not only its text rectangle, shows the column's selection.
    Rect cell = inCellRect;
    cell.left = SInt16(cell.left - 12);
    cell.right = SInt16(cell.right + 12);
    UKitchenSink::InvertSelected(cell, false);
  }
  CTableView::DrawTableCell(inRow, inColumnID, inCellRect, inSelected, inJustification, inRenderer, inRowObject);
}

// A click in any column other than 0 selects that column and redraws.
void CSummaryListView::DoOneTrackMouse(const Point& inLocal, UInt16 inModifiers) {
  CTableView::DoOneTrackMouse(inLocal, inModifiers);
  const UInt8 column = UInt8(FindCellHitBy(inLocal).second);
  if (column != 0 && column != mSelectedColumn) {
    SelectColumnID(column);
    Refresh();
  }
}

// ---- tree ----

CSummaryTreeView::CSummaryTreeView(LStream* inStream) : CTreeListView(inStream) {}

// Stops the idling that SetContext started.
CSummaryTreeView::~CSummaryTreeView() { StopIdling(); }

// The table is given the tree's storage without owning it. mLabelCount records the labels
// inserted, so SpendTime adds only the ones after them.
void CSummaryTreeView::SetContext(CSummaryStats* inStats, CSummaryListView* inTable) {
  if (inStats == nullptr) SignalText_("!(mSummaryStats != 0)");
  if (inTable == nullptr) SignalText_("!(inListView != 0)");
  if (inStats == nullptr || inTable == nullptr) return;
  mSummaryStats = inStats;
  mListView = inTable;
  inTable->SetListStorage(GetListStorage(), false);
  const UInt32 labels = inStats->CountLabels();
  for (UInt32 i = 0; i < labels; ++i) InsertLabel(i);
  mLabelCount = labels;
  BuildVisibleList(1);
  StartIdling();
}

CSummaryTreeItem* CSummaryTreeView::FindGroupItem(UInt32 inGroupIndex) const {
  const auto found = mGroupItems.find(inGroupIndex);
  return found != mGroupItems.end() ? found->second : nullptr;
}

// Groups start expanded. The first item becomes the root at depth 1; every later one becomes a
// sibling of the root.
CSummaryTreeItem* CSummaryTreeView::InsertGroup(UInt32 inGroupIndex) {
  auto* item = new CSummaryTreeItem(inGroupIndex, kCellType_Group);
  item->SetFlag(CTreeListItem::kExpanded);
  mGroupItems[inGroupIndex] = item;
  if (GetRootItem() == nullptr) {
    item->SetDepth(1);
    SetRootItem(item);
  } else {
    GetRootItem()->AddSibling(item);
  }
  return item;
}

// A label the collector cannot name adds nothing. A label with no group sits at the top level; a
// grouped one goes under its group, which its first label creates.
void CSummaryTreeView::InsertLabel(UInt32 inLabelIndex) {
  if (mSummaryStats == nullptr) return;
  char name[64];
  UInt32 group = CSummaryStats::kNoIndex;
  if (!mSummaryStats->IndexToLabel(inLabelIndex, name, group)) return;
  auto* item = new CSummaryTreeItem(inLabelIndex, kCellType_Label);
  if (group == CSummaryStats::kNoIndex) {
    if (GetRootItem() == nullptr) {
      item->SetDepth(1);
      SetRootItem(item);
    } else {
      GetRootItem()->AddSibling(item);
    }
    return;
  }
  CSummaryTreeItem* parent = FindGroupItem(group);
  if (parent == nullptr) parent = InsertGroup(group);
  if (parent == nullptr) {
    delete item;
    ULog4Cpp::ThrowNull("parentItem", __func__, "CSummaryTreeView", __LINE__);
  }
  parent->AddChild(item);
}

CSummaryTreeItem* CSummaryTreeView::GetSummaryItem(long inRow) const {
  return dynamic_cast<CSummaryTreeItem*>(GetItem(inRow));
}

// Group and label names come from different lookups; both are read into a 64-byte buffer.
std::string CSummaryTreeView::RowName(long inRow) const {
  const CSummaryTreeItem* item = GetSummaryItem(inRow);
  if (item == nullptr || mSummaryStats == nullptr) return std::string();
  char name[64] = {};
  if (item->GetType() == kCellType_Group) {
    mSummaryStats->IndexToGroup(item->GetIndex(), name);
  } else {
    UInt32 group = 0;
    mSummaryStats->IndexToLabel(item->GetIndex(), name, group);
  }
  return name;
}

// Adds every label the collector gained since the last call and rebuilds the visible rows only
// when one was added.
void CSummaryTreeView::SpendTime(const EventRecord&) {
  if (mSummaryStats == nullptr) return;
  bool added = false;
  while (mLabelCount < mSummaryStats->CountLabels()) {
    InsertLabel(mLabelCount++);
    added = true;
  }
  if (added) BuildVisibleList(1);
}

// Catches up on new labels as soon as the tree is activated, without waiting for the next idle.
void CSummaryTreeView::ActivateSelf() {
  CTreeListView::ActivateSelf();
  SpendTime(EventRecord{});
}

// On a reset the root is detached and the visible rows rebuilt before the old items are deleted,
// so no row refers to a deleted item. With the count at 0, SpendTime adds every label again.
void CSummaryTreeView::ListenToMessage(MessageT inMessage, void*) {
  if (inMessage != msg_StatsReset) return;
  mLabelCount = 0;
  mGroupItems.clear();
  CTreeListItem* old = GetRootItem();
  SetRootItem(nullptr);
  BuildVisibleList(1);
  CTreeListItem::DeleteGeneration(old);
}

// The table's selection is cleared first, then takes this tree's first selected row.
void CSummaryTreeView::SelectionChanged() {
  if (mListView == nullptr || mListView->mSelecting) return;
  mSelecting = true;
  SInt32 row = 0;
  mListView->UnselectAllCells();
  if (GetFirstSelectedCell(row)) mListView->SelectCell(row);
  mSelecting = false;
}

// Print, delete and save are answered by the table, which owns the snapshots.
void CSummaryTreeView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                         UInt16& outMark, Str255 outName) {
  if (mListView != nullptr && inCommand != cmd_CollapseAll && inCommand != cmd_ExpandAll) {
    switch (inCommand) {
      case cmd_Print:
      case CSummaryListView::cmd_DeleteAllSnapshots:
      case CSummaryListView::cmd_DeleteSnapshot:
      case StatListCommands::cmd_SaveStatistics:
        mListView->FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
        return;
      default:
        break;
    }
  }
  CTreeListView::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

Boolean CSummaryTreeView::ObeyCommand(CommandT inCommand, void* ioParam) {
  if (mListView != nullptr) {
    switch (inCommand) {
      case cmd_Print:
      case CSummaryListView::cmd_DeleteAllSnapshots:
      case CSummaryListView::cmd_DeleteSnapshot:
      case StatListCommands::cmd_SaveStatistics:
        return mListView->ObeyCommand(inCommand, ioParam);
      default:
        break;
    }
  }
  return CTreeListView::ObeyCommand(inCommand, ioParam);
}

// The table shares this tree's storage, so it only takes the count, with no data.
void CSummaryTreeView::InsertRows(SInt32 inCount, SInt32 inAtRow, const void* inData, UInt32 inDataSize,
                                  bool inRefresh) {
  CTreeListView::InsertRows(inCount, inAtRow, inData, inDataSize, inRefresh);
  if (mListView != nullptr) mListView->InsertRows(inCount, inAtRow, nullptr, 0, inRefresh);
}

void CSummaryTreeView::RemoveRows(SInt32 inCount, SInt32 inFromRow, bool inRefresh) {
  CTreeListView::RemoveRows(inCount, inFromRow, inRefresh);
  if (mListView != nullptr) mListView->RemoveRows(inCount, inFromRow, inRefresh);
}

void CSummaryTreeView::ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) {
  CTreeListView::ScrollImageBy(inLeftDelta, inTopDelta, inRefresh);
  if (inTopDelta == 0 || mListView == nullptr || IsPrinting() || mListView->mScrolling) return;
  mScrolling = true;
  SPoint32 mine, theirs;
  GetScrollPosition(mine);
  mListView->GetScrollPosition(theirs);
  mListView->ScrollPinnedImageBy(0, mine.v - theirs.v, inRefresh);
  mScrolling = false;
}

// Always scrolls to the first horizontal panel, whatever panel was asked for.
bool CSummaryTreeView::ScrollToPanel(const PanelSpec& inPanel) {
  PanelSpec panel = inPanel;
  panel.horizIndex = 1;
  return CTreeListView::ScrollToPanel(panel);
}

// The text is inset 12 pixels for the disclosure triangle and then by the item's indent; the
// column list is not used.
void CSummaryTreeView::DrawTableRow(long inRow, const Rect& inRowRect, UInt8 inSelected,
                                    const std::vector<CTableHeader::ColumnInfo>&, ITableRenderer*) {
  if (mSummaryStats == nullptr) return;
  const CSummaryTreeItem* item = GetSummaryItem(inRow);
  Rect rect = inRowRect;
  rect.left = SInt16(rect.left + 12);
  HighlightRow(inSelected != 0, inRowRect);
  DrawTriangle(inRow, rect);
  if (item == nullptr) return;
  Rect text = rect;
  text.left = SInt16(rect.left + CalcIndent(*item));
  const RGBColor black{0, 0, 0};
  TextBox(RowName(inRow), black, text, 0, nullptr);
}

// ---- container ----

CSummaryView::CSummaryView(LStream* inStream) : LView(inStream) {
  *inStream >> mTableID >> mHeaderID >> mTreeID >> mPopupID >> mUnusedID >> mSecondHeaderID >> mDeleteID >>
      mSnapshotID;
}

CSummaryView::~CSummaryView() = default;

CSummaryTreeView* CSummaryView::GetTree() const {
  return dynamic_cast<CSummaryTreeView*>(const_cast<CSummaryView*>(this)->FindPaneByID(mTreeID));
}

// If any of the three panes is missing, nothing is wired. The popup sends msg_ViewBy to the table,
// and the table sends msg_ColumnSelected here; the table and the tree each get the context menu.
void CSummaryView::FinishCreateSelf() {
  auto* table = dynamic_cast<CSummaryListView*>(FindPaneByID(mTableID));
  CSummaryTreeView* tree = GetTree();
  auto* popup = dynamic_cast<LControl*>(FindPaneByID(mPopupID));
  if (table == nullptr || tree == nullptr || popup == nullptr) return;
  popup->AddListener(table);
  if (tree->GetSuperCommander() == this) SetLatentSub(tree);
  table->AddListener(this);
  for (LAttachable* host : {static_cast<LAttachable*>(table), static_cast<LAttachable*>(tree)}) {
    auto* menu = new CCMAttachment(dynamic_cast<LCommander*>(host), msg_AnyMessage);
    menu->SetTemplateMenuID(kContextMenu);
    host->AddAttachment(menu);
  }
}

// Showing makes the table the target; BeTarget passes it to the tree instead.
void CSummaryView::ShowSelf() {
  if (mListView != nullptr) SwitchTarget(mListView);
}

void CSummaryView::BeTarget() {
  if (CSummaryTreeView* tree = GetTree()) SwitchTarget(tree);
}

// The order matters: the header is set before the table's SetContext, which throws without one,
// and the tree learns of resets from the context only after it is filled. The delete button starts
// disabled until a deletable column is selected.
void CSummaryView::SetContext(CStatContext* inContext, IQuibSetup*) {
  if (inContext == nullptr) {
    SignalText_("!(inContext != 0)");
    return;
  }
  mSummaryStats = inContext->GetSummaryStats();
  mListView = dynamic_cast<CSummaryListView*>(FindPaneByID(mTableID));
  if (mListView == nullptr) ULog4Cpp::ThrowNull("listView", __func__, "CSummaryView", __LINE__);
  CSummaryTreeView* tree = GetTree();
  if (tree == nullptr) ULog4Cpp::ThrowNull("treeView", __func__, "CSummaryView", __LINE__);
  auto* header = dynamic_cast<CTableHeader*>(FindPaneByID(mHeaderID));
  if (header == nullptr) ULog4Cpp::ThrowNull("mHeaderView", __func__, "CSummaryView", __LINE__);
  mHeaderView = header;
  if (mSecondHeaderID != -1) (void)FindPaneByID(mSecondHeaderID);
  if (mDeleteID != -1) {
    mDeleteButton = dynamic_cast<LControl*>(FindPaneByID(mDeleteID));
    if (mDeleteButton == nullptr) ULog4Cpp::ThrowNull("mDeleteButton", __func__, "CSummaryView", __LINE__);
    mDeleteButton->Disable();
    mDeleteButton->AddListener(this);
  }
  if (mSnapshotID != -1) {
    if (auto* snapshot = dynamic_cast<LControl*>(FindPaneByID(mSnapshotID))) snapshot->AddListener(this);
  }
  header->AddListener(this);
  mListView->SetTableHeader(header);
  mListView->SetContext(mSummaryStats, tree);
  tree->SetContext(mSummaryStats, mListView);
  inContext->AddListener(tree);
}

// The delete button goes through the table's command, so it gets the same check as the menu.
void CSummaryView::ListenToMessage(MessageT inMessage, void*) {
  switch (inMessage) {
    case msg_TakeSnapshot:
      if (mSummaryStats != nullptr) mSummaryStats->TakeSnapshot();
      break;
    case msg_Delete:
      if (mListView != nullptr) mListView->ObeyCommand(CSummaryListView::cmd_DeleteSnapshot, nullptr);
      break;
    case CSummaryListView::msg_ColumnSelected:
      UpdateDeleteButton();
      break;
    default:
      break;
  }
}

// The button is enabled only when the selected column can be deleted, by the same rule as
// cmd_DeleteSnapshot.
void CSummaryView::UpdateDeleteButton() {
  if (mDeleteButton == nullptr || mListView == nullptr) return;
  if (mListView->CanDeleteColumnID(mListView->GetSelectedColumnID())) {
    mDeleteButton->Enable();
  } else {
    mDeleteButton->Disable();
  }
}
