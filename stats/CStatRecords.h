// Fixed-size records in segments (records never move once added), with the segments'
// addresses kept at hand so that reaching record n costs a shift and no call: the
// per-packet path reaches several records of each packet. The items per segment are
// rounded up to a power of two.
//
// Segments start on a cache line, so that a record whose size divides the line never
// straddles two lines. They are cut one after the other from blocks of memory aligned to
// huge pages, whose pages are only taken as records are written. Once a table has grown
// past a few hundred kilobytes, its blocks are made huge pages, those already written
// included: records reached at random then miss the address translation cache far less,
// the first records of the table (those of the first flows, often the busiest) as much as
// the later ones, while a small table takes no more memory than it writes.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/toolbox/MacTypes.h"

class CStatRecords {
 public:
  CStatRecords(UInt32 itemSize, UInt16 itemsPerSegment)
      : mShift(ShiftFor(itemsPerSegment)),
        mItemSize(itemSize),
        mItemsPerSegment(UInt16(1u << mShift)) {}
  CStatRecords(const CStatRecords&) = delete;
  CStatRecords& operator=(const CStatRecords&) = delete;

  UInt32 GetCount() const { return mCount; }

  // Null when n is not below the count.
  UInt8* At(UInt32 n) const {
    if (n >= mCount) {
      return nullptr;
    }
    return mSegments[n >> mShift] + std::size_t(n & (mItemsPerSegment - 1u)) * mItemSize;
  }

  // Appends a record whose bytes are not set; null when no memory can be had.
  UInt8* Append() {
    const UInt32 n = mCount;
    if ((n & (mItemsPerSegment - 1u)) == 0 && !AddSegment()) {
      return nullptr;
    }
    ++mCount;
    return At(n);
  }

  void RemoveAllItems();

  // Segment bytes plus 4 bytes per segment for its entry in the segment list.
  UInt32 GetMemoryUsed() const {
    const UInt64 segments = mSegments.size();
    return UInt32(segments * mItemSize * mItemsPerSegment + 4 * segments);
  }

 private:
  static UInt32 ShiftFor(UInt16 items) {
    UInt32 shift = 0;
    while (shift < 15 && (1u << shift) < items) {
      ++shift;
    }
    return shift;
  }
  bool AddSegment();

  struct Deleter {
    std::size_t fSize;
    void operator()(UInt8* block) const;
  };
  using Block = std::unique_ptr<UInt8[], Deleter>;

  UInt32 mShift;
  UInt32 mItemSize;
  UInt16 mItemsPerSegment;
  UInt32 mCount = 0;
  std::vector<UInt8*> mSegments;
  // The memory the segments lie in; the last block has mLeft bytes not yet cut into
  // segments. mHuge: the blocks are advised into huge pages.
  std::vector<Block> mBlocks;
  std::size_t mLeft = 0;
  bool mHuge = false;
};
