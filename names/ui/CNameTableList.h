// The list of one sub-table of the name table (addresses, protocols or ports) as a tree:
// groups are expandable rows with their entries beneath them, entries without a group
// are rows of their own. It adds, edits, groups, removes and clears names, sorts by
// name, type or value, moves entries between groups by dragging them within the list,
// and imports name files. The static IsNameFile tells name files from other files.
#pragma once

#include <memory>
#include <vector>

#include "names/SNameTableEntry.h"
#include "platform/files/Files.h"
#include "platform/hitoolbox/AEDataModel.h"
#include "platform/hitoolbox/Drag.h"
#include "platform/hitoolbox/Navigation.h"
#include "platform/powerplant/LListener.h"
#include "ui/CTreeTable.h"

class CNameTable;
class CNameSubTable;
class CNameListItem;
class CNameListComparator;

class CNameTableList : public CTreeTable, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("NLis");
  // Sent to listeners when the selection changed (no parameter).
  static constexpr MessageT msg_SelectionChanged = FOUR_CHAR_CODE("SelC");
  static constexpr FlavorType kDragFlavor = FOUR_CHAR_CODE("zkSV");

  enum : CommandT {
    cmd_Print = 9,
    cmd_RemoveAll = FOUR_CHAR_CODE("NRmA"),
    cmd_AddName = FOUR_CHAR_CODE("NAdd"),
    cmd_AddGroup = FOUR_CHAR_CODE("NGrp"),
    cmd_EditNames = FOUR_CHAR_CODE("NEdt"),
    cmd_RemoveNames = FOUR_CHAR_CODE("NRem"),
    cmd_ImportNames = FOUR_CHAR_CODE("OSpc"),
    cmd_SaveSelection = FOUR_CHAR_CODE("SSel"),
    cmd_ExportNames = FOUR_CHAR_CODE("NExp"),
  };

  // The tree table's data, then the u32 class of the sub-table shown (1 protocol, 2
  // address, 3 port), which chooses the columns; another class fails with 'nilP'.
  explicit CNameTableList(LStream* inStream);
  ~CNameTableList() override;

  // Binds the list to a sub-table of the table and builds the rows.
  void SetContext(CNameTable* inTable, CNameSubTable* inSubTable, UInt8 inClass);
  void DisableDelete() { mDeleteEnabled = false; }
  CNameSubTable* GetSubTable() const { return mSubTable; }
  CNameTable* GetNameTable() const { return mNameTable; }
  UInt8 GetSpecClass() const { return mClass; }

  // Finder type 'TEXT' with creator 'zkSV'; else a name of 5 or more characters ending in
  // ".nam" (any case); else "<NameTable" within the first 1024 bytes of the data fork.
  // Without info the Finder information is read from the file (none when that fails).
  // A file that cannot be read is not a name file.
  static bool IsNameFile(const FSSpec& inSpec, const FInfo* inInfo);
  // The open dialog's filter: folders and name files.
  static Boolean FilterFileFilterProc(AEDesc* inItem, void* inInfo, void* inCallBackUD, NavFilterModes inFilterMode);
  void AskOpenNameTableFile();
  void DoOpenNameTableFile(const FSSpec& inFile);
  // Writes the whole name table to a name file (XML) the user chooses; a file that
  // cannot be written is reported with an alert.
  void AskSaveNameTableFile();
  // False when the names could not be written; the file's error, if any, goes to outFileError.
  static bool WriteNameTableFile(CNameTable& inTable, const FSSpec& inFile, OSErr* outFileError = nullptr);

  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void Sort() override;
  // The rows are a copy of the tree: rebuilding them keeps the tree's sorted state.
  void BuildVisibleList(short inRow) override;
  void SetSortBy(UInt8 inColumnID, UInt16 inSortOrder) override;
  void SelectionChanged() override;
  ITableRenderer* CreateTableRenderer() override;
  std::string GetTableCellString(long inRow, UInt8 inColumnID) const override;

  void RebuildTree(bool inWithGroups);
  void ItemAdded(SInt32 inIndex);
  void ItemRemoved(SInt32 inIndex);
  void GroupAdded(SInt32 inIndex);
  void GroupRemoved(SInt32 inIndex);
  void DoRemoveSelectedItems();

  // The row's item (null for none).
  CNameListItem* GetNameItem(long inRow) const;
  // The row of a group (1-based group index), 0 when it is not visible.
  long GroupRow(SInt32 inGroupIndex) const;
  // The row of an entry, 0 when it is not visible.
  long EntryRow(SInt32 inEntryIndex) const;

  // The new-entry command: the entry dialog, then the add policy; an address that
  // already has an entry is replaced only when the user agrees.
  static void AddNewEntry(CNameTable& inTable);
  // Edits an entry of the sub-table; an edit that changes its value replaces it.
  static bool EditEntry(CNameTable& inTable, CNameSubTable& inSubTable, SInt32 inIndex);

  // Moves the entries of the items into the group of the target row (0: the top level);
  // false when an item is no entry or the target is no group. What a drop does.
  bool MoveItemsToGroupRow(const std::vector<CNameListItem*>& inItems, long inTargetRow);
  // The group row that a drop on the row goes to: the row itself when it is a group,
  // else the row of its group, else 0 (the top level).
  long DropTargetGroupRow(long inRow) const;

 protected:
  void FinishCreateSelf() override;
  bool ClickCell(SInt32 inRow, const SMouseDownEvent& inMouseDown) override;

 private:
  class TableRenderer;
  class DropArea;
  friend class DropArea;

  static const std::vector<ColumnInfo>* ColumnsFor(UInt32 inClass);
  void EditSelection();
  void DragSelectedItems(const SMouseDownEvent& inMouseDown);
  RgnHandle GetTreeItemRegion(CNameListItem& inItem);
  long GetCellHitByDrag(DragReference inDragRef);
  // The group row an entry goes under, null for the top level (a group without a row
  // signals and sends the entry to the top level).
  CNameListItem* GroupRowFor(const SNameTableEntry& inEntry) const;
  // Puts a new item in the chain of the parent (null: the top level): at its sorted place
  // in a sorted tree (true), else at the end and the whole tree sorted (false).
  bool PlaceItem(CNameListItem* inItem, CNameListItem* inParent);
  // An entry whose key or group changed moves to its new place.
  void EntryChanged(SInt32 inIndex);
  // The row item of an entry index, null when it has none.
  CNameListItem* EntryItem(SInt32 inIndex) const;
  void ForgetEntryItems(CTreeListItem* inFirst);
  void AppendTopLevel(CTreeListItem* inItem);
  void DeleteTree();
  // Clears the rows that show the item or one below it, before the item is deleted.
  void ForgetRowsOf(CTreeListItem* inItem);

  CNameTable* mNameTable = nullptr;
  CNameSubTable* mSubTable = nullptr;
  CNameListComparator* mComparator = nullptr;
  std::vector<CNameListItem*> mGroupRows;
  // The entry rows by entry index (position 0 unused), null for entries without a row.
  std::vector<CNameListItem*> mEntryRows;
  long mDropTargetRow = 0;
  UInt8 mClass = 0;
  bool mDeleteEnabled = true;
  std::unique_ptr<DropArea> mDropArea;
};
