/*
 * Keeps fixed-size items in one block obtained with malloc and realloc. mCount items fill
 * mUsedSize bytes (count times item size) inside mAllocatedSize bytes. Every change passes through
 * a few primitives: QuibItem and PokeItem copy single items, ShiftItems moves runs with memmove
 * and AdjustStorage resizes. Ordering and lookup go through the comparator. mIsSorted records
 * whether the items are in its order and selects binary or linear search, while mKeepSorted makes
 * every insertion land at its sorted place and turns swapping and moving off. The array deletes
 * its comparator only when it owns it.
 */
#include "foundation/ArrayEx.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// ---- Comparators ----

CComparator::~CComparator() = default;

// Gives a bytewise comparator; CopyArray uses Clone to give each copied array its own comparator.
std::unique_ptr<CComparator> CComparator::Clone() const { return std::make_unique<CComparator>(); }

SInt32 CComparator::Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const {
  // Only the shorter length is compared, so items whose common prefix matches compare equal
  // whatever their sizes; memcmp's result is reduced to -1, 0 or 1.
  int result = std::memcmp(a, b, std::min(sizeA, sizeB));
  return (result > 0) - (result < 0);
}

bool CComparator::IsEqualTo(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const {
  return Compare(a, b, sizeA, sizeB) == 0;
}

// With this default a key search never matches: BinarySearchByKey narrows down to nothing,
// LinearSearchByKey finds nothing and GetInsertIndexOfKey returns 0.
SInt32 CComparator::CompareToKey(const void*, UInt32, const void*) const { return 1; }

bool CComparator::IsEqualToKey(const void* item, UInt32 size, const void* key) const {
  return CompareToKey(item, size, key) == 0;
}

CComparator* CComparator::GetComparator() {
  static CComparator sShared;
  return &sShared;
}

CLongComparator::~CLongComparator() = default;

std::unique_ptr<CComparator> CLongComparator::Clone() const { return std::make_unique<CLongComparator>(); }

namespace {

// Reads through memcpy, so items need not be aligned for SInt32.
SInt32 LongAt(const void* p) {
  SInt32 value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// The allocation for a number of items; more than 32 bits is out of memory.
UInt32 BytesFor(UInt64 count, UInt32 itemSize) {
  // Multiplied in 64 bits: 0x40000000 items of 4 bytes give 0x100000000 bytes, more than 32 bits,
  // and throw -1 before anything is allocated.
  UInt64 bytes = count * itemSize;
  if (bytes > 0xFFFFFFFFu) {
    throw -1;
  }
  return UInt32(bytes);
}

}  // namespace

SInt32 CLongComparator::Compare(const void* a, const void* b, UInt32, UInt32) const {
  SInt32 x = LongAt(a);
  SInt32 y = LongAt(b);
  return (x > y) - (x < y);
}

bool CLongComparator::IsEqualTo(const void* a, const void* b, UInt32, UInt32) const {
  return LongAt(a) == LongAt(b);
}

CLongComparator* CLongComparator::GetComparator() {
  static CLongComparator sShared;
  return &sShared;
}

// ---- Construction ----

CArrayEx::CArrayEx() { InitArray(4, nullptr, false); }

CArrayEx::CArrayEx(UInt32 itemSize, CComparator* comparator, bool keepSorted) {
  InitArray(itemSize, comparator, keepSorted);
}

CArrayEx::CArrayEx(UInt32 reserve, UInt32 itemSize, CComparator* comparator, bool keepSorted) {
  InitArray(itemSize, comparator, keepSorted);
  try {
    // A throwing constructor runs no destructor, so the owned comparator taken by InitArray is
    // released here before rethrowing.
    AdjustAllocation(reserve, 0);
  } catch (...) {
    DestroyArray();
    throw;
  }
}

// Members start from their in-class defaults; CopyArray then sets every one.
CArrayEx::CArrayEx(const CArrayEx& other) { CopyArray(other); }

CArrayEx& CArrayEx::operator=(const CArrayEx& other) {
  // Without the check DestroyArray would free the very storage CopyArray is about to read.
  if (&other != this) {
    DestroyArray();
    CopyArray(other);
  }
  return *this;
}

CArrayEx::~CArrayEx() { DestroyArray(); }

void CArrayEx::InitArray(UInt32 itemSize, CComparator* comparator, bool keepSorted) {
  mItemSize = itemSize;
  mCount = 0;
  mUsedSize = 0;
  mAllocatedSize = 0;
  mKeepSorted = keepSorted;
  mIsSorted = true;
  mStorage = nullptr;
  if (comparator != nullptr) {
    mComparator = comparator;
    mOwnsComparator = true;
  } else {
    // The default is chosen by item size alone: any 4-byte item type is ordered as SInt32.
    mComparator = itemSize == 4 ? CLongComparator::GetComparator() : CComparator::GetComparator();
    mOwnsComparator = false;
  }
}

void CArrayEx::DestroyArray() {
  // Only an owned comparator is deleted; the shared defaults outlive every array.
  if (mOwnsComparator) {
    delete mComparator;
  }
  mComparator = nullptr;
  mOwnsComparator = false;
  std::free(mStorage);
  mStorage = nullptr;
  mCount = 0;
  mUsedSize = 0;
  mAllocatedSize = 0;
}

void CArrayEx::CopyArray(const CArrayEx& other) {
  char* storage = nullptr;
  // An empty source gives the copy no block at all.
  if (other.mUsedSize > 0) {
    storage = static_cast<char*>(std::malloc(other.mUsedSize));
    if (storage == nullptr) {
      throw -1;
    }
    std::memcpy(storage, other.mStorage, other.mUsedSize);
  }
  CComparator* comparator = other.mComparator;
  bool owns = false;
  // An owned comparator is cloned so each array deletes its own; a shared one stays shared by the
  // copy.
  if (other.mOwnsComparator && other.mComparator != nullptr) {
    try {
      comparator = other.mComparator->Clone().release();
    } catch (...) {
      std::free(storage);
      // The block already copied is freed; members are only written below, so a failed copy leaves
      // them as they were before CopyArray.
      throw -1;
    }
    owns = true;
  }
  mItemSize = other.mItemSize;
  mCount = other.mCount;
  mUsedSize = other.mUsedSize;
  // The copy's allocation is exactly its used size, with no slack.
  mAllocatedSize = other.mUsedSize;
  mKeepSorted = other.mKeepSorted;
  mIsSorted = other.mIsSorted;
  mComparator = comparator;
  mOwnsComparator = owns;
  mStorage = storage;
}

// ---- Settings ----

void CArrayEx::SetKeepSorted(bool keepSorted) {
  mKeepSorted = keepSorted;
  // Turning sorting off keeps the current order and the mIsSorted state.
  if (keepSorted) {
    Sort();
  }
}

void CArrayEx::SetComparator(CComparator* comparator, bool owns) {
  SoftAssert_(comparator != nullptr);
  if (comparator == nullptr) {
    return;
  }
  // Setting the same comparator again must not delete it, since it stays in use.
  if (mOwnsComparator && mComparator != comparator) {
    delete mComparator;
  }
  mComparator = comparator;
  mOwnsComparator = owns;
  // A new comparator may order differently, so more than one item counts as unsorted; with 0 or 1
  // items the state is unchanged.
  if (mCount > 1) {
    mIsSorted = false;
  }
  if (mKeepSorted) {
    Sort();
  }
}

// ---- Item access ----

void CArrayEx::SetCount(UInt32 count) {
  // BytesFor throws before the count changes; the allocation becomes exactly count items, dropping
  // any slack.
  InternalAdjustAllocation(0, BytesFor(count, mItemSize));
  mCount = count;
  mUsedSize = count * mItemSize;
}

UInt32 CArrayEx::GetItemSize(SInt32) const { return mItemSize; }

void* CArrayEx::GetData() const { return mStorage; }

bool CArrayEx::GetItem(SInt32 index, void* buffer) const {
  if (!IsValidIndex(index) || mStorage == nullptr || buffer == nullptr) {
    return false;
  }
  QuibItem(index, buffer);
  return true;
}

bool CArrayEx::GetItem(SInt32 index, void* buffer, UInt32& size) const {
  if (!IsValidIndex(index) || mStorage == nullptr || buffer == nullptr) {
    return false;
  }
  // A matching size copies through QuibItem, the overridable primitive; other sizes copy the
  // shorter length directly.
  if (size == mItemSize) {
    QuibItem(index, buffer);
  } else {
    size = std::min(size, mItemSize);
    std::memcpy(buffer, ItemAddress(index), size);
  }
  return true;
}

void* CArrayEx::GetItemPtr(SInt32 index) const {
  if (!IsValidIndex(index) || mStorage == nullptr) {
    return nullptr;
  }
  return ItemAddress(index);
}

// ---- Changes ----

SInt32 CArrayEx::AddItem(const void* data, UInt32 size) {
  if (mKeepSorted) {
    // In a kept-sorted array kArrayIndex_Last is only a placeholder: InsertItems replaces it with
    // the sorted position.
    return InsertItems(1, kArrayIndex_Last, data, size);
  }
  SoftAssert_(data != nullptr);
  if (data == nullptr) {
    return kArrayIndex_Invalid;
  }
  SInt32 index = SInt32(mCount);
  // The slot must exist before PokeItem writes it; the new index is the old count. Appending marks
  // the array unsorted without comparing against the last item.
  AdjustStorage(1, SInt32(mItemSize));
  PokeItem(index, data, size == 0 ? mItemSize : size);
  mIsSorted = false;
  return index;
}

SInt32 CArrayEx::InsertItems(UInt32 count, SInt32 index, const void* data, UInt32 size) {
  if (count == 0 || (mKeepSorted && data == nullptr)) {
    return kArrayIndex_Invalid;
  }
  // Larger counts could not be expressed as the signed delta given to AdjustStorage.
  if (count > 0x7FFFFFFFu) {
    throw -1;
  }
  if (size == 0) {
    size = mItemSize;
  }
  if (mKeepSorted) {
    // The binary insertion point only holds on sorted items, so a stale order is sorted first.
    if (!mIsSorted) {
      Sort();
    }
    index = GetInsertIndexOf(data, size);
  }
  if (index < 0) {
    index = 0;
  }
  // Clamping: kArrayIndex_Last with 3 items becomes 3, the end.
  if (UInt32(index) > mCount) {
    index = SInt32(mCount);
  }
  SInt32 oldCount = SInt32(mCount);
  AdjustStorage(SInt32(count), 0);
  // The array grows first, then the old items from index on move up by count: inserting 2 at index
  // 1 of 4 items moves items 1 to 3 into slots 3 to 5.
  ShiftItems(index, oldCount - 1, SInt32(count), 0);
  // An unsorted insert clears mIsSorted and a sorted one keeps it. Without data the new slots are
  // not written.
  mIsSorted = mKeepSorted;
  if (data != nullptr) {
    for (UInt32 i = 0; i < count; ++i) {
      PokeItem(index + SInt32(i), data, size);
    }
  }
  return index;
}

void CArrayEx::RemoveAllItems() {
  // Frees the block but keeps item size, comparator and sort flags.
  std::free(mStorage);
  mStorage = nullptr;
  mCount = 0;
  mUsedSize = 0;
  mAllocatedSize = 0;
}

void CArrayEx::RemoveItems(UInt32 count, SInt32 index) {
  if (mCount == 0 || count == 0) {
    return;
  }
  index = ResolveIndex(index);
  if (!IsValidIndex(index)) {
    return;
  }
  // The count is clamped to what remains: 5 items, index 3 and count 10 remove 2.
  count = std::min(count, mCount - UInt32(index));
  // The tail moves down before the block shrinks, since shrinking may realloc away the tail's
  // bytes.
  ShiftItems(index + SInt32(count), SInt32(mCount) - 1, -SInt32(count), 0);
  AdjustStorage(-SInt32(count), 0);
}

SInt32 CArrayEx::RemoveItem(const void* data, UInt32 size) {
  SInt32 index = GetIndexOf(data, size);
  if (index != kArrayIndex_Invalid) {
    RemoveItems(1, index);
  }
  return index;
}

SInt32 CArrayEx::SetItems(UInt32 count, SInt32 index, const void* data, UInt32 size) {
  if (mStorage == nullptr || count == 0) {
    return kArrayIndex_Invalid;
  }
  index = ResolveIndex(index);
  if (!IsValidIndex(index)) {
    return kArrayIndex_Invalid;
  }
  if (size == 0) {
    size = mItemSize;
  }
  // A kept-sorted array is not overwritten in place: the items are removed and count copies are
  // inserted at their sorted place, whose index is returned.
  if (mKeepSorted) {
    // Nothing to put back: keep the items rather than remove them.
    if (data == nullptr) {
      return kArrayIndex_Invalid;
    }
    RemoveItems(count, index);
    return InsertItems(count, index, data, size);
  }
  // Overwrites in place without growing: index 2 and count 5 in 4 items write slots 2 and 3 only.
  // The sum is taken in 64 bits so a huge count does not wrap.
  UInt32 last = std::min<UInt64>(UInt64(index) + count - 1, mCount - 1);
  if (data != nullptr) {
    for (UInt32 i = UInt32(index); i <= last; ++i) {
      PokeItem(SInt32(i), data, size);
    }
  }
  mIsSorted = false;
  return index;
}

void CArrayEx::SwapItems(SInt32 a, SInt32 b) {
  // Swapping, like moving below, would break a kept order, so it is ignored.
  if (mKeepSorted) {
    return;
  }
  a = ResolveIndex(a);
  b = ResolveIndex(b);
  if (a == b || !IsValidIndex(a) || !IsValidIndex(b)) {
    return;
  }
  std::vector<char> temp(mItemSize);
  InternalSwapItems(a, b, temp.data());
  mIsSorted = false;
}

void CArrayEx::MoveItem(SInt32 from, SInt32 to) {
  if (mKeepSorted) {
    return;
  }
  from = ResolveIndex(from);
  to = ResolveIndex(to);
  if (from == to || !IsValidIndex(from) || !IsValidIndex(to)) {
    return;
  }
  std::vector<char> temp(mItemSize);
  InternalMoveItem(from, to, temp.data());
  mIsSorted = false;
}

void CArrayEx::AdjustAllocation(UInt32 extra, UInt32) {
  // The allocation is exact, so this can also shrink the block down to the current items; BytesFor
  // throws on a 32-bit overflow.
  InternalAdjustAllocation(0, BytesFor(UInt64(mCount) + extra, mItemSize));
}

// ---- Sorting and searching ----

void CArrayEx::Sort() {
  if (mIsSorted) {
    return;
  }
  if (mCount > 1 && mComparator != nullptr) {
    SInt32 count = SInt32(mCount);
    // Shell sort with gaps 1, 4, 13, 40 and so on; the first gap is the first in that sequence
    // above count / 9. For 100 items the gaps are 13, 4 and 1.
    SInt32 gap = 1;
    while (gap <= count / 9) {
      gap = 3 * gap + 1;
    }
    std::vector<char> temp(mItemSize);
    for (; gap > 0; gap /= 3) {
      for (SInt32 i = gap; i < count; ++i) {
        // Each item is lifted into temp, larger items gap places back move up, and the item drops
        // into the hole; the final gap of 1 is a plain insertion sort.
        QuibItem(i, temp.data());
        SInt32 j = i;
        while (j >= gap &&
               mComparator->Compare(temp.data(), ItemAddress(j - gap), mItemSize, mItemSize) < 0) {
          InternalCopyItem(j - gap, j);
          j -= gap;
        }
        PokeItem(j, temp.data(), mItemSize);
      }
    }
  }
  // Marked sorted even without a comparator or with fewer than two items.
  mIsSorted = true;
}

SInt32 CArrayEx::GetIndexOf(const void* data, UInt32 size) const {
  if (mCount == 0 || data == nullptr || mComparator == nullptr) {
    return kArrayIndex_Invalid;
  }
  if (size == 0) {
    size = mItemSize;
  }
  // BinarySearch returns any matching index, which need not be the first of equal items;
  // LinearSearch returns the first.
  return mIsSorted ? BinarySearch(data, size) : LinearSearch(data, size);
}

SInt32 CArrayEx::GetIndexOfKey(const void* key) const {
  if (mCount == 0 || mComparator == nullptr) {
    return kArrayIndex_Invalid;
  }
  return mIsSorted ? BinarySearchByKey(key) : LinearSearchByKey(key);
}

SInt32 CArrayEx::GetInsertIndexOf(const void* data, UInt32 size) const {
  if (!mIsSorted || mCount == 0 || mComparator == nullptr || data == nullptr) {
    return kArrayIndex_Last;
  }
  if (size == 0) {
    size = mItemSize;
  }
  SInt32 low = 0;
  SInt32 high = SInt32(mCount) - 1;
  SInt32 middle = 0;
  SInt32 result = 0;
  while (low <= high) {
    middle = (low + high) / 2;
    // On a match the new item goes before the equal one. Otherwise the last probe decides: for
    // items 10, 20, 30 and data 25 the search ends at middle 2 with result above 0, giving 2. For
    // data 35 it ends at middle 2 with result below 0, giving 3.
    result = mComparator->Compare(ItemAddress(middle), data, mItemSize, size);
    if (result == 0) {
      return middle;
    }
    if (result < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return result < 0 ? middle + 1 : middle;
}

SInt32 CArrayEx::GetInsertIndexOfKey(const void* key) const {
  if (!mIsSorted || mCount == 0 || mComparator == nullptr) {
    return kArrayIndex_Last;
  }
  SInt32 low = 0;
  SInt32 high = SInt32(mCount) - 1;
  SInt32 middle = 0;
  SInt32 result = 0;
  while (low <= high) {
    middle = (low + high) / 2;
    // The same search as GetInsertIndexOf, using the key comparison.
    result = mComparator->CompareToKey(ItemAddress(middle), mItemSize, key);
    if (result == 0) {
      return middle;
    }
    if (result < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return result < 0 ? middle + 1 : middle;
}

SInt32 CArrayEx::LinearSearch(const void* data, UInt32 size) const {
  for (UInt32 i = 0; i < mCount; ++i) {
    // The searched data is passed first here, while the binary searches pass the item first.
    if (mComparator->IsEqualTo(data, ItemAddress(SInt32(i)), size, mItemSize)) {
      return SInt32(i);
    }
  }
  return kArrayIndex_Invalid;
}

SInt32 CArrayEx::LinearSearchByKey(const void* key) const {
  for (UInt32 i = 0; i < mCount; ++i) {
    if (mComparator->IsEqualToKey(ItemAddress(SInt32(i)), mItemSize, key)) {
      return SInt32(i);
    }
  }
  return kArrayIndex_Invalid;
}

SInt32 CArrayEx::BinarySearch(const void* data, UInt32 size) const {
  SInt32 low = 0;
  SInt32 high = SInt32(mCount) - 1;
  while (low <= high) {
    SInt32 middle = (low + high) / 2;
    SInt32 result = mComparator->Compare(ItemAddress(middle), data, mItemSize, size);
    if (result == 0) {
      return middle;
    }
    if (result < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return kArrayIndex_Invalid;
}

SInt32 CArrayEx::BinarySearchByKey(const void* key) const {
  SInt32 low = 0;
  SInt32 high = SInt32(mCount) - 1;
  while (low <= high) {
    SInt32 middle = (low + high) / 2;
    SInt32 result = mComparator->CompareToKey(ItemAddress(middle), mItemSize, key);
    if (result == 0) {
      return middle;
    }
    if (result < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return kArrayIndex_Invalid;
}

// ---- Primitives ----

void CArrayEx::QuibItem(SInt32 index, void* buffer) const {
  std::memcpy(buffer, ItemAddress(index), mItemSize);
}

void CArrayEx::PokeItem(SInt32 index, const void* data, UInt32 size) {
  // Writes at most one item; a shorter size leaves the rest of the slot as it was.
  std::memcpy(ItemAddress(index), data, std::min(size, mItemSize));
}

void CArrayEx::InternalAdjustAllocation(UInt32, UInt32 bytes) {
  // There is nothing to do when the size is unchanged and, for a non-zero size, a block exists.
  if (bytes == mAllocatedSize && (bytes == 0 || mStorage != nullptr)) {
    return;
  }
  if (bytes == 0) {
    std::free(mStorage);
    mStorage = nullptr;
    mAllocatedSize = 0;
    return;
  }
  void* block = std::realloc(mStorage, bytes);
  // realloc keeps the old block on failure, so the array stays unchanged when -1 is thrown.
  if (block == nullptr) {
    throw -1;
  }
  mStorage = static_cast<char*>(block);
  mAllocatedSize = bytes;
}

void CArrayEx::AdjustStorage(SInt32 deltaCount, SInt32) {
  UInt64 newCount = UInt64(SInt64(mCount) + deltaCount);
  UInt32 newUsed = BytesFor(newCount, mItemSize);
  if (newUsed > mAllocatedSize) {
    // Grow by at least the current allocation, so the block at least doubles.
    UInt64 grow = std::max<UInt64>(UInt64(newUsed) - mUsedSize, mAllocatedSize);
    // Allocated 16 bytes, all used, adding one 4-byte item: newUsed 20, grow 16, target 32. From
    // an empty block, adding one item allocates just 4 bytes.
    UInt64 target = std::min<UInt64>(UInt64(mAllocatedSize) + grow, 0xFFFFFFFFu);
    void* block = std::realloc(mStorage, std::size_t(target));
    if (block == nullptr) {
      // If the larger block cannot be had, the array falls back to exactly the bytes needed.
      target = newUsed;
      block = std::realloc(mStorage, std::size_t(target));
      if (block == nullptr) {
        throw -1;
      }
    }
    mStorage = static_cast<char*>(block);
    mAllocatedSize = UInt32(target);
  } else if (deltaCount < 0) {
    // Shrink by what was removed, so the slack stays the same.
    UInt32 target = newUsed + (mAllocatedSize - mUsedSize);
    // Allocated 32, used 24, removing two 4-byte items: newUsed 16, target 24, keeping 8 bytes of
    // slack. A target of 0 frees the block.
    if (target == 0) {
      std::free(mStorage);
      mStorage = nullptr;
      mAllocatedSize = 0;
    } else if (target != mAllocatedSize) {
      void* block = std::realloc(mStorage, target);
      // A failed shrink keeps the larger block; the counts are updated anyway.
      if (block != nullptr) {
        mStorage = static_cast<char*>(block);
        mAllocatedSize = target;
      }
    }
  }
  // Growing within the slack only updates the counts.
  mCount = UInt32(newCount);
  mUsedSize = newUsed;
}

void CArrayEx::ShiftItems(SInt32 first, SInt32 last, SInt32 deltaCount, SInt32) {
  if (first > last || deltaCount == 0) {
    return;
  }
  // memmove, since source and destination may overlap; the slots from first + deltaCount to last +
  // deltaCount must lie inside the allocation.
  std::memmove(ItemAddress(first + deltaCount), ItemAddress(first), GrabItemRangeSize(first, last));
}

void CArrayEx::InternalSwapItems(SInt32 a, SInt32 b, void* temp) {
  QuibItem(a, temp);
  InternalCopyItem(b, a);
  PokeItem(b, temp, mItemSize);
}

void CArrayEx::InternalMoveItem(SInt32 from, SInt32 to, void* temp) {
  QuibItem(from, temp);
  if (from < to) {
    // Moving forward shifts the items in between down one slot: from 1 to 3 moves items 2 and 3 to
    // slots 1 and 2, then the lifted item goes to 3.
    ShiftItems(from + 1, to, -1, 0);
  } else {
    ShiftItems(to, from - 1, 1, 0);
  }
  PokeItem(to, temp, mItemSize);
}

void CArrayEx::InternalCopyItem(SInt32 from, SInt32 to) {
  std::memmove(ItemAddress(to), ItemAddress(from), mItemSize);
}

UInt32 CArrayEx::GrabItemSize(SInt32) const { return mItemSize; }

UInt32 CArrayEx::GrabItemRangeSize(SInt32 first, SInt32 last) const {
  // The range is inclusive: first 2 and last 4 span three items.
  return UInt32(last - first + 1) * mItemSize;
}
