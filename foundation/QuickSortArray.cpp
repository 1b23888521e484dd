/*
 * Sort orders the LArray's items in place under a lock, calling QuickSort on the 1-based range of
 * all items. QuickSort picks a median-of-three pivot, partitions from both ends, recurses into the
 * smaller side and loops on the larger. It then finishes what remains of its range by insertion.
 * Items are copied bytewise through two scratch buffers of one item each.
 */
#include "foundation/QuickSortArray.h"

#include <cstring>
#include <vector>

#include "platform/powerplant/LComparator.h"

namespace {

// Ranges up to this size are finished by insertion.
constexpr ArrayIndexT kInsertionRange = 8;

class StArrayLock {
 public:
  // Lock and Unlock are paired by scope, so the unlock also happens if a comparator throws.
  explicit StArrayLock(const LArray& array) : mArray(array) { mArray.Lock(); }
  ~StArrayLock() { mArray.Unlock(); }
  StArrayLock(const StArrayLock&) = delete;
  StArrayLock& operator=(const StArrayLock&) = delete;

 private:
  const LArray& mArray;
};

}  // namespace

CQuickSortArray::CQuickSortArray(UInt32 inInitialCount, UInt32 inItemSize,
                                 LComparator* inComparator, bool inKeepSorted)
    : LArray(inInitialCount, inItemSize, inComparator, inKeepSorted) {}

CQuickSortArray::~CQuickSortArray() = default;

char* CQuickSortArray::ItemAt(ArrayIndexT inIndex) const {
  // Indexes are 1-based: with 8-byte items, index 3 starts 16 bytes into the handle's block.
  return *mItemsH + std::size_t(inIndex - 1) * mItemSize;
}

SInt32 CQuickSortArray::CompareAt(ArrayIndexT a, ArrayIndexT b) const {
  return mComparator->Compare(ItemAt(a), ItemAt(b), mItemSize, mItemSize);
}

void CQuickSortArray::SwapAt(ArrayIndexT a, ArrayIndexT b, char* temp) {
  std::memcpy(temp, ItemAt(a), mItemSize);
  std::memcpy(ItemAt(a), ItemAt(b), mItemSize);
  std::memcpy(ItemAt(b), temp, mItemSize);
}

void CQuickSortArray::Sort() {
  if (mIsSorted || mItemCount < 2 || mComparator == nullptr || mItemSize == 0) {
    return;
  }
  StArrayLock lock(*this);
  // The pivot is a copy because partitioning can swap the middle item away; temp backs every swap
  // and insertion.
  std::vector<char> pivot(mItemSize);
  std::vector<char> temp(mItemSize);
  QuickSort(1, mItemCount, pivot.data(), temp.data());
}

void CQuickSortArray::QuickSort(ArrayIndexT left, ArrayIndexT right, char* pivot, char* temp) {
  // Ranges of up to nine items, where right minus left is at most 8, skip partitioning and go to
  // the insertion pass.
  while (right - left > kInsertionRange) {
    ArrayIndexT middle = (left + right) / 2;
    if (CompareAt(left, right) > 0) {
      SwapAt(left, right, temp);
    }
    if (CompareAt(left, middle) > 0) {
      SwapAt(left, middle, temp);
    }
    if (CompareAt(middle, right) > 0) {
      SwapAt(middle, right, temp);
    }
    std::memcpy(pivot, ItemAt(middle), mItemSize);
    // The ends now bound both scans: item(left) <= pivot <= item(right).
    ArrayIndexT i = left;
    ArrayIndexT j = right;
    for (;;) {
      // Neither scan needs a bounds check: i stops at the latest at right and j at left, since the
      // ends were ordered against the pivot.
      do {
        ++i;
      } while (mComparator->Compare(pivot, ItemAt(i), mItemSize, mItemSize) > 0);
      do {
        --j;
      } while (mComparator->Compare(ItemAt(j), pivot, mItemSize, mItemSize) > 0);
      if (i >= j) {
        break;
      }
      SwapAt(i, j, temp);
    }
    // Recursing into the smaller part keeps the depth logarithmic.
    if (j - left < right - j) {
      QuickSort(left, j, pivot, temp);
      left = j + 1;
    } else {
      QuickSort(j + 1, right, pivot, temp);
      right = j;
    }
  }
  for (ArrayIndexT k = left + 1; k <= right; ++k) {
    std::memcpy(temp, ItemAt(k), mItemSize);
    ArrayIndexT m = k;
    while (m > left && mComparator->Compare(temp, ItemAt(m - 1), mItemSize, mItemSize) < 0) {
      std::memcpy(ItemAt(m), ItemAt(m - 1), mItemSize);
      --m;
    }
    std::memcpy(ItemAt(m), temp, mItemSize);
  }
}
