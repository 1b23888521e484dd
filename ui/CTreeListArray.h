// The cell storage of a tree list: one CTreeListItem pointer per visible row. Sorting
// sorts the tree itself, chain by chain of siblings, with the comparator set on the
// storage (it gets pointers to two CTreeListItem* values); the view then rebuilds its
// rows from the tree.
#pragma once

#include <span>
#include <vector>

#include "platform/powerplant/LArray.h"

class CTreeListItem;
class CTreeListView;

class CTreeListArray : public LArray {
 public:
  explicit CTreeListArray(CTreeListView* inTreeListView);
  ~CTreeListArray() override;

  // Sorts the whole tree from the view's root.
  void Sort() override;
  // Rows rewritten from the tree keep the tree's sorted state.
  ArrayIndexT AssignItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const void* inValue,
                            UInt32 inItemSize = 0) override;
  // Sorts the tree from the item's chain and marks the storage sorted or not.
  virtual void Sort(CTreeListItem* inItem, bool inSortedFlag);
  // The chain of the row's item only, or that chain and every chain below it.
  virtual void SortShallow(long inRow);
  virtual void SortDeep(long inRow);
  // Sort the chain from ioHead and set ioHead to its new first item.
  virtual void DoSortShallow(CTreeListItem*& ioHead);
  virtual void DoSortShallowQuick(CTreeListItem*& ioHead);
  virtual void DoSortDeep(CTreeListItem*& ioHead);

  void InternalQuickSort(CTreeListItem** ioItems, long inFirst, long inLast);

  // Relinks every chain of the view's tree in one pass so that siblings follow one
  // another as they do in inOrder, which holds each item of the tree once (an order
  // worked out beforehand, by keys rather than by the comparator). The items of a chain
  // share its parent, null for the top chain, whose new head becomes the view's root.
  // The storage is then marked sorted; the view's rows are left to be rebuilt.
  void ApplyOrder(std::span<CTreeListItem* const> inOrder);
  // The same from every item of the tree in depth-first order (each item followed by
  // everything below it): no lookup per item.
  void ApplyDepthFirstOrder(std::span<CTreeListItem* const> inOrder);
  // Writes the items into the rows from the first on, as many as there are rows (a view
  // rebuilding its rows from the tree); the sorted state is kept.
  void AssignRows(std::span<CTreeListItem* const> inItems);
  // Rows inserted or removed for an item put at its place in a sorted tree leave the
  // tree sorted: the view marks the storage sorted again afterwards.
  void MarkSorted() { mIsSorted = true; }

  // True with a comparator that orders items (not the shared byte-wise one).
  bool HasComparator() const;
  // True when the comparator puts inA after inB.
  bool Greater(CTreeListItem* inA, CTreeListItem* inB) const;

 private:
  enum class Depth { kShallow, kDeep };
  void SortFromRow(long inRow, Depth inDepth);
  // The row holding the item, or 0.
  long RowOf(const CTreeListItem* inItem) const;
  CTreeListItem* ItemAt(long inRow) const;
  // Links the items as one chain in the array's order and returns its head.
  static CTreeListItem* Relink(CTreeListItem** inItems, long inCount);

  CTreeListView* mTreeListView;
};
