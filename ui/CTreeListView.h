// A table that shows a tree of CTreeListItem objects: each visible item is a row, an
// item with children shows a disclosure triangle, and expanding or collapsing an item
// shows or hides its descendants. The view owns the tree; its rows hold item pointers
// and are rebuilt from the tree (BuildVisibleList) after every change of what shows.
// The selection is carried through the items during a rebuild.
#pragma once

#include <span>
#include <vector>

#include "ui/CTableView.h"
#include "ui/CTreeListItem.h"

class CTreeListView : public CTableView {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("TreV");
  static constexpr CommandT cmd_CollapseAll = FOUR_CHAR_CODE("ClpA");
  static constexpr CommandT cmd_ExpandAll = FOUR_CHAR_CODE("XpnA");

  // Reads what a table view reads.
  explicit CTreeListView(LStream* inStream);
  // Deletes the tree.
  ~CTreeListView() override;

  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  // Sorts the tree with the list's comparator and rebuilds the rows.
  void Sort() override;
  bool DoNavigationKey(const EventRecord& inKeyEvent) override;

  // Rows are added or removed at inRow.
  virtual void BuildVisibleList(short inRow);
  // The same, from every item of the tree in depth-first order (each item followed by
  // everything below it) as the caller already has it: one pass over the array and no
  // walk along the links.
  void BuildVisibleListFromOrder(std::span<CTreeListItem* const> inDepthFirst, short inRow);
  virtual void ExpandOrCollapse(long inRow);
  virtual void SortShallow(long inRow);
  virtual void SortDeep(long inRow);
  virtual long CountVisibleItems(CTreeListItem* inFirst);
  virtual void ClearSelectedItemBit(CTreeListItem* inFirst);
  virtual void CopySelectionStateToList();
  virtual void SetItemsInList(CTreeListItem* inFirst, long* ioRow);
  // Set or clear the expanded flag of every item with children, the chain from inFirst
  // and everything below it.
  virtual void ExpandSubItems(CTreeListItem* inFirst);
  virtual void CollapseSubItems(CTreeListItem* inFirst);
  // For subclasses' row drawing: inRect's left edge is the row's left + 12.
  virtual void DrawTriangle(long inRow, const Rect& inRect);

  void SetRootItem(CTreeListItem* inRoot) { mRootItem = inRoot; }
  CTreeListItem* GetRootItem() const { return mRootItem; }
  CTreeListItem* GetItem(long inRow) const;
  SInt16 GetIndentStep() const { return mIndentStep; }

  // True when every ancestor of the item is expanded (top-level items always show).
  bool IsItemShown(const CTreeListItem* inItem) const;
  // The row showing the item, 0 when it does not show. In a sorted tree the row is found
  // by binary search over the rows of the item's chain; otherwise the rows are scanned.
  long VisibleRowOf(const CTreeListItem* inItem) const;
  // Links the item, which is in no chain, into the chain of inParent (null: the top
  // level) at its sorted place, and gives it and its shown descendants rows when that
  // chain shows; the tree stays sorted. False, with nothing changed, when the tree is
  // not sorted or the list has no comparator: the caller links it and sorts.
  bool InsertItemSorted(CTreeListItem* inItem, CTreeListItem* inParent);
  // Removes the rows of the item and of its shown descendants and unlinks the item from
  // its chain, its children staying with it; the item is not deleted.
  void UnlinkItem(CTreeListItem* inItem);
  void DrawTriangle(const Rect& inRect, CTreeListItem& inItem) const;
  // (depth - 1) × indent step + 30.
  SInt16 CalcIndent(const CTreeListItem& inItem) const;
  // 16 × 12, ending 4 pixels left of the indent position, centred on the row.
  Rect CalcTriangleRect(const Rect& inRect, SInt16 inIndent) const;

 protected:
  bool ClickCell(SInt32 inRow, const SMouseDownEvent& inMouseDown) override;
  void InitTreeListView();

  CTreeListItem* mRootItem = nullptr;
  SInt16 mIndentStep = 6;

 private:
  // The rows rebuilt from the tree, walked along its links or (given) from every item in
  // depth-first order.
  void BuildRows(short inRow, const std::span<CTreeListItem* const>* inDepthFirst);
  // The items of the selected rows, sorted by address; the rows lose their selection.
  std::vector<CTreeListItem*> ChosenItems();
  // The rows become inRows (added or removed at inRow) with inSelected selected.
  void SetVisibleRows(std::span<CTreeListItem* const> inRows, const std::vector<SInt32>& inSelected, short inRow);
};
