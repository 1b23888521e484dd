// An ordered collection of fixed-size items held in one relocatable block (a handle).
// Positions are 1-based. An optional comparator orders and searches the items; in
// kept-sorted mode every insertion goes to its sorted place.
//
// Memory failures throw LException with the Memory Manager's code and leave the array
// as it was; so does a comparator that throws out of Sort. Bad positions are answered
// with false, null, 0 or no effect.
#pragma once

#include <vector>

#include "platform/powerplant/PPTypes.h"
#include "platform/toolbox/MacTypes.h"

class LArrayIterator;
class LComparator;

class LArray {
 public:
  static constexpr ArrayIndexT index_Bad = 0;
  static constexpr ArrayIndexT index_First = 1;
  // As a position: the last item, or after the last item when inserting.
  static constexpr ArrayIndexT index_Last = 0x7FFFFFFF;

  // A null comparator selects the shared byte-wise comparator; a given one is owned.
  explicit LArray(UInt32 inItemSize, LComparator* inComparator = nullptr,
                  bool inKeepSorted = false);
  // Reserves room for inInitialCount items; the array starts empty.
  LArray(UInt32 inInitialCount, UInt32 inItemSize, LComparator* inComparator,
         bool inKeepSorted);
  // Takes over a handle of items (a detached resource, for instance): the count is the
  // handle size divided by the item size; trailing bytes of a partial item are dropped.
  LArray(UInt32 inItemSize, Handle inItemsHandle, LComparator* inComparator = nullptr,
         bool inIsSorted = false, bool inKeepSorted = false);
  virtual ~LArray();

  LArray(const LArray&) = delete;
  LArray& operator=(const LArray&) = delete;

  ArrayIndexT GetCount() const { return mItemCount; }
  bool ValidIndex(ArrayIndexT inIndex) const { return inIndex >= 1 && inIndex <= mItemCount; }

  virtual UInt32 GetItemSize(ArrayIndexT inIndex) const;
  // Copies the item; false for a bad position.
  virtual bool FetchItemAt(ArrayIndexT inIndex, void* outItem) const;
  // Copies at most ioItemSize bytes and sets ioItemSize to the item's size (0 for a
  // bad position).
  virtual bool FetchItemAt(ArrayIndexT inIndex, void* outItem, UInt32& ioItemSize) const;
  // Points into the block: valid until the array next changes (or while locked).
  virtual void* GetItemPtr(ArrayIndexT inIndex) const;

  // Inserts inCount copies of the item (zeros when inItem is null). The position is
  // clamped to 1..count+1, or is the sorted place when the array is kept sorted.
  // A size of 0 means the array's item size. Returns the position used, or index_Bad
  // when inCount is 0.
  virtual ArrayIndexT InsertItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const void* inItem,
                                    UInt32 inItemSize = 0);
  // Removes up to inCount items from inAtIndex on.
  virtual void RemoveItemsAt(UInt32 inCount, ArrayIndexT inAtIndex);
  virtual void RemoveAllItemsAfter(ArrayIndexT inIndex);
  // Replaces inCount items from inAtIndex with copies of the value. A kept-sorted array
  // moves them to their sorted place. Returns the position of the first assigned item,
  // or index_Bad for a bad position.
  virtual ArrayIndexT AssignItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const void* inValue,
                                    UInt32 inItemSize = 0);
  // Both do nothing on a kept-sorted array.
  virtual void SwapItems(ArrayIndexT inIndexA, ArrayIndexT inIndexB);
  virtual void MoveItem(ArrayIndexT inFromIndex, ArrayIndexT inToIndex);

  // Sorts by the comparator (stable) unless the array is marked sorted.
  virtual void Sort();

  // The first item equal to the given one (IsEqualTo), or index_Bad. A kept-sorted
  // array is searched by halves with Compare and the run of items that Compare finds
  // equal is checked with IsEqualTo; other arrays are searched from the start.
  virtual ArrayIndexT FetchIndexOf(const void* inItem, UInt32 inItemSize = 0) const;
  // The same with CompareToKey and IsEqualToKey.
  virtual ArrayIndexT FetchIndexOfKey(const void* inKey) const;
  // Where the item would be inserted to keep the order (after equal items); count+1
  // when the array is not sorted.
  virtual ArrayIndexT FetchInsertIndexOf(const void* inItem, UInt32 inItemSize = 0) const;
  virtual ArrayIndexT FetchInsertIndexOfKey(const void* inKey) const;

  // Locks the block in place; calls nest. A locked array cannot grow.
  void Lock() const;
  void Unlock() const;
  bool IsLocked() const { return mLockCount > 0; }

  bool IsSorted() const { return mIsSorted; }
  void InvalidateSort() { mIsSorted = false; }
  bool IsKeptSorted() const { return mKeepSorted; }
  // Switching it on sorts the array when needed.
  void SetKeepSorted(bool inKeepSorted);
  // Replaces the comparator (deleting an owned one) and invalidates the sort; a
  // kept-sorted array sorts again. Null selects the shared byte-wise comparator.
  void SetComparator(LComparator* inComparator, bool inOwnsComparator = true);
  LComparator* GetComparator() const { return mComparator; }

  // The block holding the items, trimmed to exactly count × item size bytes.
  Handle GetItemsHandle();

 protected:
  // For subclasses with items of varying size (inItemSize 0).
  struct VariableSizeTag {};
  LArray(VariableSizeTag, LComparator* inComparator, bool inKeepSorted);

  // Storage primitives. Each throws before changing anything when memory fails.
  virtual void InsertStorage(UInt32 inCount, ArrayIndexT inAtIndex, const void* inItem,
                             UInt32 inItemSize);
  virtual void RemoveStorage(UInt32 inCount, ArrayIndexT inAtIndex);
  virtual void AssignStorage(UInt32 inCount, ArrayIndexT inAtIndex, const void* inValue,
                             UInt32 inItemSize);
  // Rearranges the items: new position i holds the item that was at inOrder[i - 1].
  virtual void Reorder(const std::vector<ArrayIndexT>& inOrder);

  // Keeps live iterators in step.
  void ItemsInserted(UInt32 inCount, ArrayIndexT inAtIndex);
  void ItemsRemoved(UInt32 inCount, ArrayIndexT inAtIndex);

  // Resolves index_Last to the last item.
  ArrayIndexT Resolve(ArrayIndexT inIndex) const {
    return inIndex == index_Last ? mItemCount : inIndex;
  }
  // Grows or shrinks mItemsH to hold at least inBytes; throws on failure.
  void Reserve(Size inBytes);

  UInt32 mItemSize;
  ArrayIndexT mItemCount = 0;
  Handle mItemsH = nullptr;
  Size mDataStored = 0;
  LComparator* mComparator = nullptr;
  bool mOwnsComparator = false;
  bool mKeepSorted = false;
  bool mIsSorted = true;
  mutable UInt32 mLockCount = 0;

 private:
  friend class LArrayIterator;
  void AttachIterator(LArrayIterator* inIterator) const;
  void DetachIterator(LArrayIterator* inIterator) const;
  void InitComparator(LComparator* inComparator, bool inOwns);
  UInt32 ItemSizeOrDefault(UInt32 inItemSize) const;

  mutable std::vector<LArrayIterator*> mIterators;
};
