/*
 * Keeps a list of items of one size packed end to end in one relocatable memory block, addressed
 * by 1-based index, with a comparator that can keep the list sorted. Each public change (insert,
 * remove, assign, swap, move) works out positions and a value, moves the bytes through
 * InsertStorage, RemoveStorage, AssignStorage or Reorder, then tells every attached LArrayIterator
 * so it can adjust. mIsSorted records whether the items are in comparator order; the sorted
 * inserts and searches use binary search and rely on it, so each change that can break the order
 * clears it. mDataStored counts the bytes in use, which can be fewer than the block's size because
 * Reserve grows the block ahead of need; Lock and Unlock nest through mLockCount.
 */
#include "platform/powerplant/LArray.h"

#include <algorithm>
#include <cstring>

#include "platform/powerplant/LArrayIterator.h"
#include "platform/powerplant/LComparator.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/toolbox/MacMemory.h"

namespace {

// Unlocks on every way out of a scope that locked the array.
class StArrayLock {
 public:
  explicit StArrayLock(const LArray& inArray) : mArray(inArray) { mArray.Lock(); }
  ~StArrayLock() { mArray.Unlock(); }
  StArrayLock(const StArrayLock&) = delete;
  StArrayLock& operator=(const StArrayLock&) = delete;

 private:
  // Held by reference, so the array must outlive the guard.
  const LArray& mArray;
};

// Allocates the item block or throws. If NewHandle fails while MemError reports noErr, memFullErr
// is thrown so the failure is never silent.
Handle NewItemsHandle(Size inBytes) {
  Handle h = NewHandle(inBytes);
  if (h == nullptr) {
    OSErr err = MemError();
    Throw_(err != noErr ? err : OSErr(memFullErr));
  }
  return h;
}

}  // namespace

// A zero item size is rejected because every item's offset is index times item size.
LArray::LArray(UInt32 inItemSize, LComparator* inComparator, bool inKeepSorted)
    : mItemSize(inItemSize), mKeepSorted(inKeepSorted) {
  if (inItemSize == 0) {
    Throw_(paramErr);
  }
  mItemsH = NewItemsHandle(0);
  // A comparator passed in is owned and deleted with the array; without one, the shared comparator
  // from GetComparator is used and never deleted.
  InitComparator(inComparator, inComparator != nullptr);
}

LArray::LArray(UInt32 inInitialCount, UInt32 inItemSize, LComparator* inComparator,
               bool inKeepSorted)
    : mItemSize(inItemSize), mKeepSorted(inKeepSorted) {
  if (inItemSize == 0) {
    Throw_(paramErr);
  }
  // Allocates room for inInitialCount items up front, e.g. 10 items of 8 bytes give an 80-byte
  // block, so Reserve only grows it past that.
  mItemsH = NewItemsHandle(Size(inInitialCount) * Size(inItemSize));
  InitComparator(inComparator, inComparator != nullptr);
}

// Adopts a block of packed items; the count is the block size divided by the item size.
LArray::LArray(UInt32 inItemSize, Handle inItemsHandle, LComparator* inComparator,
               bool inIsSorted, bool inKeepSorted)
    : mItemSize(inItemSize), mKeepSorted(inKeepSorted), mIsSorted(inIsSorted) {
  if (inItemSize == 0) {
    Throw_(paramErr);
  }
  if (inItemsHandle != nullptr && !IsHandleValid(inItemsHandle)) {
    Throw_(nilHandleErr);
  }
  Handle items = inItemsHandle != nullptr ? inItemsHandle : NewItemsHandle(0);
  Size bytes = GetHandleSize(items);
  // Example: a 25-byte block with 8-byte items holds 3 items, and the trailing byte is cut off
  // below.
  Size count = bytes / Size(inItemSize);
  // A count this large could not be indexed. A block made here is freed first; a block passed in
  // is left to the caller.
  if (count > index_Last - 1) {
    if (inItemsHandle == nullptr) {
      DisposeHandle(items);
    }
    Throw_(memFullErr);
  }
  if (count * Size(inItemSize) != bytes) {
    SetHandleSize(items, count * Size(inItemSize));
  }
  mItemsH = items;
  mItemCount = ArrayIndexT(count);
  mDataStored = count * Size(inItemSize);
  // Zero or one item is in order whatever inIsSorted said.
  if (mItemCount < 2) {
    mIsSorted = true;
  }
  InitComparator(inComparator, inComparator != nullptr);
}

// Item size 0 marks variable-size items, so ItemSizeOrDefault takes each call's own size.
LArray::LArray(VariableSizeTag, LComparator* inComparator, bool inKeepSorted)
    : mItemSize(0), mKeepSorted(inKeepSorted) {
  mItemsH = NewItemsHandle(0);
  InitComparator(inComparator, inComparator != nullptr);
}

// Iterators are told first so they stop using the array before its block is freed.
LArray::~LArray() {
  for (LArrayIterator* iterator : mIterators) {
    iterator->ArrayDied();
  }
  if (mOwnsComparator) {
    delete mComparator;
  }
  DisposeHandle(mItemsH);
}

void LArray::InitComparator(LComparator* inComparator, bool inOwns) {
  if (inComparator == nullptr) {
    mComparator = LComparator::GetComparator();
    mOwnsComparator = false;
  } else {
    mComparator = inComparator;
    mOwnsComparator = inOwns;
  }
}

// For 4-byte fixed items, 0 gives 4 and 6 gives 6; for variable-size items the given size comes
// back unchanged, even 0.
UInt32 LArray::ItemSizeOrDefault(UInt32 inItemSize) const {
  if (mItemSize != 0) {
    return inItemSize == 0 ? mItemSize : inItemSize;
  }
  return inItemSize;
}

// ---------------------------------------------------------------------------------------
// Access

UInt32 LArray::GetItemSize(ArrayIndexT) const { return mItemSize; }

// Points at offset (index - 1) * item size, e.g. index 3 with 4-byte items is offset 8. The
// pointer goes stale if the block moves, as when an insert grows it, unless the array is locked.
void* LArray::GetItemPtr(ArrayIndexT inIndex) const {
  inIndex = Resolve(inIndex);
  if (!ValidIndex(inIndex)) {
    return nullptr;
  }
  return *mItemsH + Size(inIndex - 1) * Size(mItemSize);
}

// Copies the whole item; a null outItem only checks that the index resolves to a valid item.
bool LArray::FetchItemAt(ArrayIndexT inIndex, void* outItem) const {
  inIndex = Resolve(inIndex);
  if (!ValidIndex(inIndex)) {
    return false;
  }
  if (outItem != nullptr) {
    std::memcpy(outItem, GetItemPtr(inIndex), GetItemSize(inIndex));
  }
  return true;
}

// Copies at most ioItemSize bytes, then reports the item's real size in ioItemSize, so a small
// buffer still learns the full size; a bad index sets the size to 0.
bool LArray::FetchItemAt(ArrayIndexT inIndex, void* outItem, UInt32& ioItemSize) const {
  inIndex = Resolve(inIndex);
  if (!ValidIndex(inIndex)) {
    ioItemSize = 0;
    return false;
  }
  UInt32 size = GetItemSize(inIndex);
  if (outItem != nullptr) {
    std::memcpy(outItem, GetItemPtr(inIndex), std::min(size, ioItemSize));
  }
  ioItemSize = size;
  return true;
}

// ---------------------------------------------------------------------------------------
// Changes

namespace {

// The value every inserted or assigned item gets: a fixed-size array pads a short
// value with zeros and cuts a long one; a null item is all zeros. A copy also keeps
// the value valid when it points into the array's own block, which may move.
struct Value {
  std::vector<char> bytes;  // never empty, so data() is never null
  UInt32 size;
};

// With fixed size 4, a 2-byte value {1,2} becomes {1,2,0,0} and a 6-byte value keeps its first 4
// bytes; with fixed size 0 the given size is used as is.
Value MakeValue(const void* inItem, UInt32 inGivenSize, UInt32 inFixedSize) {
  Value value;
  value.size = inFixedSize != 0 ? inFixedSize : inGivenSize;
  // At least one byte, so data() can be passed on even for a zero-size item.
  value.bytes.assign(std::max<UInt32>(value.size, 1), 0);
  if (inItem != nullptr && value.size > 0) {
    std::memcpy(value.bytes.data(), inItem, std::min(inGivenSize, value.size));
  }
  return value;
}

}  // namespace

// Inserts inCount copies of one value and returns where the run starts, or index_Bad for a zero
// count. A kept-sorted array ignores inAtIndex and places the run after equal items; otherwise the
// index is clamped, e.g. 0 becomes 1 and 99 in a 5-item array becomes 6, an append.
ArrayIndexT LArray::InsertItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const void* inItem,
                                  UInt32 inItemSize) {
  if (inCount == 0) {
    return index_Bad;
  }
  // Keeps the new count below index_Last - 1 so the count never overflows the index type.
  if (inCount > UInt32(index_Last - 1 - mItemCount)) {
    Throw_(memFullErr);
  }
  // The copy is taken before InsertStorage grows the block, so a value pointing into the array
  // stays readable.
  Value value = MakeValue(inItem, ItemSizeOrDefault(inItemSize), mItemSize);
  UInt32 size = value.size;

  ArrayIndexT at;
  if (mKeepSorted) {
    // FetchInsertIndexOf's binary search needs the items in order.
    if (!mIsSorted) {
      Sort();
    }
    at = FetchInsertIndexOf(value.bytes.data(), size);
  } else {
    at = inAtIndex < 1 ? 1 : (inAtIndex > mItemCount ? mItemCount + 1 : inAtIndex);
  }

  InsertStorage(inCount, at, value.bytes.data(), size);
  mItemCount += ArrayIndexT(inCount);
  if (!mKeepSorted) {
    mIsSorted = false;
  }
  // Iterators are told only once storage and count agree.
  ItemsInserted(inCount, at);
  return at;
}

// The count is cut at the array's end, e.g. removing 10 from index 4 of 6 items removes 3.
void LArray::RemoveItemsAt(UInt32 inCount, ArrayIndexT inAtIndex) {
  inAtIndex = Resolve(inAtIndex);
  if (inCount == 0 || !ValidIndex(inAtIndex)) {
    return;
  }
  UInt32 count = std::min(inCount, UInt32(mItemCount - inAtIndex + 1));
  RemoveStorage(count, inAtIndex);
  mItemCount -= ArrayIndexT(count);
  if (mItemCount < 2) {
    mIsSorted = true;
  }
  ItemsRemoved(count, inAtIndex);
}

// Keeps the first inIndex items: with 6 items, 2 removes 4 items from index 3; a negative index
// empties the array.
void LArray::RemoveAllItemsAfter(ArrayIndexT inIndex) {
  if (inIndex < 0) {
    inIndex = 0;
  }
  if (inIndex < mItemCount) {
    RemoveItemsAt(UInt32(mItemCount - inIndex), inIndex + 1);
  }
}

// Overwrites up to inCount items from inAtIndex with one value and returns where the run ends up;
// in a kept-sorted array the run is then moved to its sorted place.
ArrayIndexT LArray::AssignItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const void* inValue,
                                  UInt32 inItemSize) {
  inAtIndex = Resolve(inAtIndex);
  if (inCount == 0 || !ValidIndex(inAtIndex)) {
    return index_Bad;
  }
  UInt32 count = std::min(inCount, UInt32(mItemCount - inAtIndex + 1));
  Value value = MakeValue(inValue, ItemSizeOrDefault(inItemSize), mItemSize);
  UInt32 size = value.size;
  AssignStorage(count, inAtIndex, value.bytes.data(), size);

  if (!mKeepSorted || !mIsSorted) {
    mIsSorted = false;
    return inAtIndex;
  }

  // The other items are still in order: find the place of the assigned run among them
  // (after equal items) and move the run there. Until then the array is not sorted, in
  // case the comparator throws.
  mIsSorted = false;
  ArrayIndexT others = mItemCount - ArrayIndexT(count);
  // Maps the k-th item outside the run to its index: with the run at 3..4, others 1, 2, 3 map to
  // 1, 2, 5.
  auto otherAt = [&](ArrayIndexT k) { return k < inAtIndex ? k : k + ArrayIndexT(count); };
  ArrayIndexT lo = 1;
  ArrayIndexT hi = others + 1;
  // Finds the first other item greater than the value, so the run lands after equal items.
  while (lo < hi) {
    ArrayIndexT mid = lo + (hi - lo) / 2;
    ArrayIndexT index = otherAt(mid);
    if (mComparator->Compare(GetItemPtr(index), value.bytes.data(), GetItemSize(index), size) <=
        0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // newAt counts among the others, and once the others before it are placed it is also the run's
  // first index in the full array.
  ArrayIndexT newAt = lo;
  mIsSorted = true;
  if (newAt == inAtIndex) {
    return inAtIndex;
  }
  // The new order: others before newAt, then the run, then the remaining others.
  std::vector<ArrayIndexT> order;
  order.reserve(size_t(mItemCount));
  for (ArrayIndexT k = 1; k < newAt; ++k) {
    order.push_back(otherAt(k));
  }
  for (UInt32 i = 0; i < count; ++i) {
    order.push_back(inAtIndex + ArrayIndexT(i));
  }
  for (ArrayIndexT k = newAt; k <= others; ++k) {
    order.push_back(otherAt(k));
  }
  Reorder(order);
  // Iterators see the move as a removal followed by an insertion.
  ItemsRemoved(count, inAtIndex);
  ItemsInserted(count, newAt);
  return newAt;
}

// Refused in a kept-sorted array, since swapping would break the order, and for bad or equal
// indexes.
void LArray::SwapItems(ArrayIndexT inIndexA, ArrayIndexT inIndexB) {
  inIndexA = Resolve(inIndexA);
  inIndexB = Resolve(inIndexB);
  if (mKeepSorted || !ValidIndex(inIndexA) || !ValidIndex(inIndexB) || inIndexA == inIndexB) {
    return;
  }
  std::vector<ArrayIndexT> order(static_cast<size_t>(mItemCount));
  for (ArrayIndexT i = 1; i <= mItemCount; ++i) {
    order[size_t(i - 1)] = i;
  }
  std::swap(order[size_t(inIndexA - 1)], order[size_t(inIndexB - 1)]);
  Reorder(order);
  mIsSorted = false;
}

// inToIndex is the item's final index: moving 2 to 5 in 5 items leaves [1,3,4,5], inserts 2 at
// position 5 and gives [1,3,4,5,2].
void LArray::MoveItem(ArrayIndexT inFromIndex, ArrayIndexT inToIndex) {
  inFromIndex = Resolve(inFromIndex);
  inToIndex = Resolve(inToIndex);
  if (mKeepSorted || !ValidIndex(inFromIndex) || !ValidIndex(inToIndex) ||
      inFromIndex == inToIndex) {
    return;
  }
  std::vector<ArrayIndexT> order;
  order.reserve(size_t(mItemCount));
  for (ArrayIndexT i = 1; i <= mItemCount; ++i) {
    if (i != inFromIndex) {
      order.push_back(i);
    }
  }
  order.insert(order.begin() + (inToIndex - 1), inFromIndex);
  Reorder(order);
  mIsSorted = false;
  ItemsRemoved(1, inFromIndex);
  ItemsInserted(1, inToIndex);
}

// ---------------------------------------------------------------------------------------
// Sorting and searching

// A merge sort of positions: it never reads outside the array whatever the comparator
// answers, and the items only move once the order is complete, so a comparator that
// throws leaves them as they were.
void LArray::Sort() {
  if (mIsSorted || mItemCount < 2) {
    mIsSorted = true;
    return;
  }
  size_t n = size_t(mItemCount);
  std::vector<ArrayIndexT> order(n);
  std::vector<ArrayIndexT> merged(n);
  for (size_t i = 0; i < n; ++i) {
    order[i] = ArrayIndexT(i + 1);
  }
  {
    // Locked while the comparator runs so the item pointers it receives stay valid.
    StArrayLock lock(*this);
    auto before = [this](ArrayIndexT a, ArrayIndexT b) {
      return mComparator->Compare(GetItemPtr(a), GetItemPtr(b), GetItemSize(a), GetItemSize(b)) <
             0;
    };
    // Bottom-up: runs of width 1, 2, 4 and so on are merged in pairs, each pass writing into
    // merged and then swapping buffers; 5 items take three passes.
    for (size_t width = 1; width < n; width *= 2) {
      for (size_t left = 0; left < n; left += 2 * width) {
        size_t mid = std::min(left + width, n);
        size_t right = std::min(left + 2 * width, n);
        size_t i = left;
        size_t j = mid;
        size_t k = left;
        while (i < mid && j < right) {
          // Takes from the right run only when strictly before, so equal items keep their order.
          merged[k++] = before(order[j], order[i]) ? order[j++] : order[i++];
        }
        while (i < mid) {
          merged[k++] = order[i++];
        }
        while (j < right) {
          merged[k++] = order[j++];
        }
      }
      order.swap(merged);
    }
  }
  Reorder(order);
  mIsSorted = true;
}

// In a kept-sorted array a binary search finds the first item not less than inItem, then scans the
// equal run; otherwise a linear scan. A null item finds nothing.
ArrayIndexT LArray::FetchIndexOf(const void* inItem, UInt32 inItemSize) const {
  if (inItem == nullptr) {
    return index_Bad;
  }
  UInt32 size = ItemSizeOrDefault(inItemSize);
  if (mKeepSorted && mIsSorted) {
    ArrayIndexT lo = 1;
    ArrayIndexT hi = mItemCount + 1;
    while (lo < hi) {
      ArrayIndexT mid = lo + (hi - lo) / 2;
      if (mComparator->Compare(GetItemPtr(mid), inItem, GetItemSize(mid), size) < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    // Items that compare equal may still fail IsEqualTo, so each one in the equal run is checked.
    for (ArrayIndexT i = lo; i <= mItemCount; ++i) {
      if (mComparator->Compare(GetItemPtr(i), inItem, GetItemSize(i), size) != 0) {
        break;
      }
      if (mComparator->IsEqualTo(inItem, GetItemPtr(i), size, GetItemSize(i))) {
        return i;
      }
    }
    return index_Bad;
  }
  for (ArrayIndexT i = 1; i <= mItemCount; ++i) {
    if (mComparator->IsEqualTo(inItem, GetItemPtr(i), size, GetItemSize(i))) {
      return i;
    }
  }
  return index_Bad;
}

// The same search as FetchIndexOf, by key through CompareToKey and IsEqualToKey.
ArrayIndexT LArray::FetchIndexOfKey(const void* inKey) const {
  if (mKeepSorted && mIsSorted) {
    ArrayIndexT lo = 1;
    ArrayIndexT hi = mItemCount + 1;
    while (lo < hi) {
      ArrayIndexT mid = lo + (hi - lo) / 2;
      if (mComparator->CompareToKey(GetItemPtr(mid), GetItemSize(mid), inKey) < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    for (ArrayIndexT i = lo; i <= mItemCount; ++i) {
      if (mComparator->CompareToKey(GetItemPtr(i), GetItemSize(i), inKey) != 0) {
        break;
      }
      if (mComparator->IsEqualToKey(GetItemPtr(i), GetItemSize(i), inKey)) {
        return i;
      }
    }
    return index_Bad;
  }
  for (ArrayIndexT i = 1; i <= mItemCount; ++i) {
    if (mComparator->IsEqualToKey(GetItemPtr(i), GetItemSize(i), inKey)) {
      return i;
    }
  }
  return index_Bad;
}

// Returns the index after the last item not greater than inItem; an unsorted array or null item
// gives the end. Example: items 1,3,3,5 and value 3 give 4.
ArrayIndexT LArray::FetchInsertIndexOf(const void* inItem, UInt32 inItemSize) const {
  if (!mIsSorted || inItem == nullptr) {
    return mItemCount + 1;
  }
  UInt32 size = ItemSizeOrDefault(inItemSize);
  ArrayIndexT lo = 1;
  ArrayIndexT hi = mItemCount + 1;
  while (lo < hi) {
    ArrayIndexT mid = lo + (hi - lo) / 2;
    if (mComparator->Compare(GetItemPtr(mid), inItem, GetItemSize(mid), size) <= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The key form of FetchInsertIndexOf, with the same after-equal placement.
ArrayIndexT LArray::FetchInsertIndexOfKey(const void* inKey) const {
  if (!mIsSorted) {
    return mItemCount + 1;
  }
  ArrayIndexT lo = 1;
  ArrayIndexT hi = mItemCount + 1;
  while (lo < hi) {
    ArrayIndexT mid = lo + (hi - lo) / 2;
    if (mComparator->CompareToKey(GetItemPtr(mid), GetItemSize(mid), inKey) <= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// ---------------------------------------------------------------------------------------
// State

void LArray::Lock() const {
  // Only the outermost of nested locks locks the block.
  if (mLockCount++ == 0) {
    HLock(mItemsH);
  }
}

// Unmatched calls are ignored; the block unlocks when the last nested lock ends.
void LArray::Unlock() const {
  if (mLockCount == 0) {
    return;
  }
  if (--mLockCount == 0) {
    HUnlock(mItemsH);
  }
}

// Turning sorted mode on sorts at once, so later inserts and searches can use binary search.
void LArray::SetKeepSorted(bool inKeepSorted) {
  mKeepSorted = inKeepSorted;
  if (mKeepSorted && !mIsSorted) {
    Sort();
  }
}

// The order depends on the comparator, so the array is marked unsorted (unless under 2 items) and
// re-sorted only in kept-sorted mode; passing the current comparator only changes ownership.
void LArray::SetComparator(LComparator* inComparator, bool inOwnsComparator) {
  if (inComparator == mComparator) {
    mOwnsComparator = inComparator != nullptr && inOwnsComparator;
  } else {
    if (mOwnsComparator) {
      delete mComparator;
    }
    InitComparator(inComparator, inOwnsComparator);
  }
  mIsSorted = mItemCount < 2;
  if (mKeepSorted) {
    Sort();
  }
}

// Trims reserved space first, so the handle holds only the stored items, e.g. 3 items of 8 bytes
// give a 24-byte handle.
Handle LArray::GetItemsHandle() {
  if (GetHandleSize(mItemsH) > mDataStored) {
    SetHandleSize(mItemsH, mDataStored);
  }
  return mItemsH;
}

// ---------------------------------------------------------------------------------------
// Storage of fixed-size items

void LArray::Reserve(Size inBytes) {
  Size have = GetHandleSize(mItemsH);
  if (inBytes <= have) {
    return;
  }
  // Grows to at least double the size so repeated inserts seldom reallocate; if that fails it
  // retries with the exact size before throwing.
  SetHandleSize(mItemsH, std::max(inBytes, have * 2));
  if (MemError() != noErr) {
    SetHandleSize(mItemsH, inBytes);
    ThrowIfMemError_();
  }
}

void LArray::InsertStorage(UInt32 inCount, ArrayIndexT inAtIndex, const void* inItem, UInt32) {
  Size bytes = Size(inCount) * Size(mItemSize);
  Reserve(mDataStored + bytes);
  // Computed after Reserve because growing the block may move it.
  char* at = *mItemsH + Size(inAtIndex - 1) * Size(mItemSize);
  std::memmove(at + bytes, at, size_t(mDataStored - (at - *mItemsH)));
  for (UInt32 i = 0; i < inCount; ++i) {
    std::memcpy(at + Size(i) * Size(mItemSize), inItem, mItemSize);
  }
  mDataStored += bytes;
}

void LArray::RemoveStorage(UInt32 inCount, ArrayIndexT inAtIndex) {
  Size bytes = Size(inCount) * Size(mItemSize);
  char* at = *mItemsH + Size(inAtIndex - 1) * Size(mItemSize);
  // Closes the gap by moving the tail down over the removed items.
  std::memmove(at, at + bytes, size_t(mDataStored - (at - *mItemsH) - bytes));
  mDataStored -= bytes;
  // Give back memory once most of the block is unused; a locked block stays as it is.
  if (mLockCount == 0 && GetHandleSize(mItemsH) > 2 * mDataStored + 1024) {
    SetHandleSize(mItemsH, mDataStored);
  }
}

// Overwrites inCount consecutive items with the same value; count and size stay unchanged.
void LArray::AssignStorage(UInt32 inCount, ArrayIndexT inAtIndex, const void* inValue, UInt32) {
  char* at = *mItemsH + Size(inAtIndex - 1) * Size(mItemSize);
  for (UInt32 i = 0; i < inCount; ++i) {
    std::memcpy(at + Size(i) * Size(mItemSize), inValue, mItemSize);
  }
}

// inOrder gives, for each new position, the old index of the item to put there; reading from a
// copy lets the block be rewritten in place. Example: {2,1} swaps two items.
void LArray::Reorder(const std::vector<ArrayIndexT>& inOrder) {
  std::vector<char> copy(*mItemsH, *mItemsH + mDataStored);
  char* out = *mItemsH;
  for (ArrayIndexT from : inOrder) {
    std::memcpy(out, copy.data() + Size(from - 1) * Size(mItemSize), mItemSize);
    out += mItemSize;
  }
}

// ---------------------------------------------------------------------------------------
// Iterators

void LArray::AttachIterator(LArrayIterator* inIterator) const { mIterators.push_back(inIterator); }

// Removes only the first registration of the iterator; unknown ones are ignored.
void LArray::DetachIterator(LArrayIterator* inIterator) const {
  auto it = std::find(mIterators.begin(), mIterators.end(), inIterator);
  if (it != mIterators.end()) {
    mIterators.erase(it);
  }
}

// Lets each attached iterator shift its position to follow the items.
void LArray::ItemsInserted(UInt32 inCount, ArrayIndexT inAtIndex) {
  for (LArrayIterator* iterator : mIterators) {
    iterator->ItemsInserted(ArrayIndexT(inCount), inAtIndex);
  }
}

void LArray::ItemsRemoved(UInt32 inCount, ArrayIndexT inAtIndex) {
  for (LArrayIterator* iterator : mIterators) {
    iterator->ItemsRemoved(ArrayIndexT(inCount), inAtIndex);
  }
}
