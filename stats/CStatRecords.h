// Fixed-size records in a segmented array (records never move once added), with the
// segments' addresses kept at hand so that reaching record n costs a shift and no call:
// the per-packet path reaches several records of each packet. The items per segment are
// rounded up to a power of two.
#pragma once

#include <vector>

#include "foundation/SegmentedArray.h"
#include "platform/toolbox/MacTypes.h"

class CStatRecords {
 public:
  CStatRecords(UInt32 itemSize, UInt16 itemsPerSegment)
      : mShift(ShiftFor(itemsPerSegment)),
        mArray(itemSize, UInt16(1u << mShift)),
        mItemSize(itemSize),
        mItemsPerSegment(UInt16(1u << mShift)) {}
  CStatRecords(const CStatRecords&) = delete;
  CStatRecords& operator=(const CStatRecords&) = delete;

  UInt32 GetCount() const { return mArray.GetCount(); }

  // Null when n is not below the count.
  UInt8* At(UInt32 n) const {
    if (n >= mArray.GetCount()) {
      return nullptr;
    }
    return mSegments[n >> mShift] + std::size_t(n & (mItemsPerSegment - 1u)) * mItemSize;
  }

  // Appends a record whose bytes are not set; null when no memory can be had.
  UInt8* Append() {
    const UInt32 n = mArray.GetCount();
    const bool newSegment = (n & (mItemsPerSegment - 1u)) == 0;
    try {
      if (newSegment) {
        mSegments.reserve(mSegments.size() + 1);
      }
    } catch (...) {
      return nullptr;
    }
    if (!mArray.AddItem(nullptr)) {
      return nullptr;
    }
    auto* item = static_cast<UInt8*>(mArray.GetItemPtr(n));
    if (newSegment) {
      mSegments.push_back(item);
    }
    return item;
  }

  void RemoveAllItems() {
    mArray.RemoveAllItems();
    std::vector<UInt8*>().swap(mSegments);
  }

  UInt32 GetMemoryUsed() const { return mArray.GetMemoryUsed(); }

 private:
  static UInt32 ShiftFor(UInt16 items) {
    UInt32 shift = 0;
    while (shift < 15 && (1u << shift) < items) {
      ++shift;
    }
    return shift;
  }

  UInt32 mShift;
  CSegmentedArray mArray;
  std::vector<UInt8*> mSegments;
  UInt32 mItemSize;
  UInt16 mItemsPerSegment;
};
