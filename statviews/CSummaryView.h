// The summary of a statistics context as a two-pane table: a tree of groups and labels
// (CSummaryTreeView, also the table's row header) and one column per snapshot
// (CSummaryListView: the current snapshot first, then the saved ones, newest first),
// tied together by a container (CSummaryView) with a view-by popup, a snapshot button
// and a delete button. Tree and table share one row storage, so row n of the table is
// always the label of row n of the tree.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/powerplant/LListener.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"
#include "stats/CStats.h"
#include "ui/CTableView.h"
#include "ui/CTreeListItem.h"
#include "ui/CTreeListView.h"

class CSummaryStats;
class CSummaryTreeView;
class LControl;

class CSummaryTreeItem : public CTreeListItem {
 public:
  CSummaryTreeItem(UInt32 inIndex, UInt8 inType);
  ~CSummaryTreeItem() override;
  UInt32 GetIndex() const { return mIndex; }
  UInt8 GetType() const { return mType; }

 private:
  UInt32 mIndex;
  UInt8 mType;
};

class CSummaryListView : public CTableView, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("SumT");
  static constexpr UInt8 kCurrentColumn = 1;
  static constexpr UInt8 kFillerColumn = 255;
  static constexpr MessageT msg_ColumnSelected = 0x434F4CC6;
  static constexpr CommandT cmd_DeleteAllSnapshots = FOUR_CHAR_CODE("DASn");
  static constexpr CommandT cmd_DeleteSnapshot = FOUR_CHAR_CODE("DSnp");

  explicit CSummaryListView(LStream* inStream);
  ~CSummaryListView() override;

  void SetContext(CSummaryStats* inStats, CSummaryTreeView* inTree);
  void AddSnapshot();
  void SnapshotDeleted(UInt8 inColumnID);
  void DeleteSelectedSnapshot();
  void SelectColumnID(UInt8 inColumnID);
  UInt8 GetSelectedColumnID() const { return mSelectedColumn; }
  bool CanDeleteColumnID(UInt8 inColumnID) const;
  void AddFakeyColumn();
  void RemoveFakeyColumn();
  bool IsFakeyColumn(UInt8 inColumnID) const { return inColumnID == kFillerColumn; }
  UInt8 GetDisplayKind() const { return mDisplayKind; }
  void DoSaveStatistics() const;
  // The column IDs in display order.
  std::vector<UInt8> ColumnIDs() const;

  void InsertRows(SInt32 inCount, SInt32 inAtRow, const void* inData, UInt32 inDataSize, bool inRefresh) override;
  void RemoveRows(SInt32 inCount, SInt32 inFromRow, bool inRefresh) override;
  void ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void SelectionChanged() override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  ColumnDefaultInfo* GetColumnDefaultInfo(UInt8 inColumnID) override;
  std::string GetTableCellString(long inRow, UInt8 inColumnID) const override;
  void DoOneTrackMouse(const Point& inLocal, UInt16 inModifiers) override;

  // Echo guards of the scroll and selection kept in step with the tree.
  bool mScrolling = false;
  bool mSelecting = false;

 protected:
  void DrawTableCell(long inRow, UInt8 inColumnID, const Rect& inCellRect, bool inSelected,
                     const short& inJustification, ITableRenderer* inRenderer, const IRow* inRowObject) override;

 private:
  size_t CountColumns() const { return ColumnIDs().size(); }

  CSummaryStats* mSummaryStats = nullptr;
  CSummaryTreeView* mTreeView = nullptr;
  UInt8 mDisplayKind = 1;
  bool mHasFiller = false;
  UInt8 mSelectedColumn = 0;
};

class CSummaryTreeView : public CTreeListView, public LPeriodical, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("SumH");
  enum : UInt8 { kCellType_Group = 1, kCellType_Label = 2 };

  explicit CSummaryTreeView(LStream* inStream);
  ~CSummaryTreeView() override;

  void SetContext(CSummaryStats* inStats, CSummaryListView* inTable);
  void InsertLabel(UInt32 inLabelIndex);
  CSummaryTreeItem* InsertGroup(UInt32 inGroupIndex);
  CSummaryTreeItem* FindGroupItem(UInt32 inGroupIndex) const;
  CSummaryTreeItem* GetSummaryItem(long inRow) const;
  // The text of a row: its group's or label's name.
  std::string RowName(long inRow) const;

  void SpendTime(const EventRecord& inMacEvent) override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void SelectionChanged() override;
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void InsertRows(SInt32 inCount, SInt32 inAtRow, const void* inData, UInt32 inDataSize, bool inRefresh) override;
  void RemoveRows(SInt32 inCount, SInt32 inFromRow, bool inRefresh) override;
  void ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) override;
  bool ScrollToPanel(const PanelSpec& inPanel) override;
  // The tree's own handling of a command, for the table's collapse and expand.
  Boolean ObeyTreeCommand(CommandT inCommand, void* ioParam) { return CTreeListView::ObeyCommand(inCommand, ioParam); }

  bool mScrolling = false;
  bool mSelecting = false;

 protected:
  void ActivateSelf() override;
  void DrawTableRow(long inRow, const Rect& inRowRect, UInt8 inSelected,
                    const std::vector<CTableHeader::ColumnInfo>& inColumns, ITableRenderer* inRenderer) override;

 private:
  UInt32 mLabelCount = 0;
  // The row of each group, by group index.
  std::unordered_map<UInt32, CSummaryTreeItem*> mGroupItems;
  CSummaryStats* mSummaryStats = nullptr;
  CSummaryListView* mListView = nullptr;
};

class CSummaryView : public LView, public LListener, public LCommander, public IStatisticsContextHolder {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("SumV");
  static constexpr MessageT msg_TakeSnapshot = FOUR_CHAR_CODE("Snap");
  static constexpr MessageT msg_Delete = FOUR_CHAR_CODE("Dlet");

  // After the view records, eight s32 pane IDs: table, column header, tree, view-by
  // popup, (unused), second header (-1 none), delete button (-1 none), snapshot button
  // (-1 none).
  explicit CSummaryView(LStream* inStream);
  ~CSummaryView() override;

  void SetContext(CStatContext* inContext, IQuibSetup* inSetup) override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void UpdateDeleteButton();
  CSummaryListView* GetTable() const { return mListView; }
  CSummaryTreeView* GetTree() const;

 protected:
  void FinishCreateSelf() override;
  void ShowSelf() override;
  void BeTarget() override;

 private:
  PaneIDT mTableID, mHeaderID, mTreeID, mPopupID, mUnusedID, mSecondHeaderID, mDeleteID, mSnapshotID;
  CSummaryStats* mSummaryStats = nullptr;
  LPane* mHeaderView = nullptr;
  LControl* mDeleteButton = nullptr;
  CSummaryListView* mListView = nullptr;
};
