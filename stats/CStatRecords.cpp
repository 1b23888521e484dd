#include "stats/CStatRecords.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace {

constexpr std::size_t kLine = 64;
constexpr std::size_t kHugePage = std::size_t(1) << 21;
constexpr std::size_t kHugeAfter = 8 * kHugePage;
// Indexes stay clear of the values callers reserve for "none".
constexpr UInt64 kMaxCount = 0xEFFFFFFFu;

}  // namespace

void CStatRecords::Deleter::operator()(UInt8* block) const {
  ::operator delete[](block, std::align_val_t(fAlignment));
}

void CStatRecords::RemoveAllItems() {
  std::vector<UInt8*>().swap(mSegments);
  std::vector<Block>().swap(mBlocks);
  mHugeLeft = 0;
  mCount = 0;
}

bool CStatRecords::AddSegment() {
  const std::size_t bytes = std::size_t(mItemSize) * mItemsPerSegment;
  if (bytes == 0 || bytes > 0x7FFFFFFF ||
      UInt64(mSegments.size() + 1) * mItemsPerSegment > kMaxCount) {
    return false;
  }
  const std::size_t stride = (bytes + kLine - 1) & ~(kLine - 1);
  try {
    // By doubling: a table of many segments is not copied at every segment.
    if (mSegments.size() == mSegments.capacity()) {
      mSegments.reserve(std::max<std::size_t>(16, 2 * mSegments.size()));
    }
    if (mBlocks.size() == mBlocks.capacity()) {
      mBlocks.reserve(std::max<std::size_t>(16, 2 * mBlocks.size()));
    }
  } catch (...) {
    return false;
  }
  // Small tables take a block per segment; a large table cuts its segments from huge
  // blocks (a segment too large for one keeps a block of its own). The part of the last
  // huge block not yet used is then at most an eighth of the table.
  const bool huge =
      stride <= kHugePage / 2 && (mSegments.size() + 1) * stride > kHugeAfter;
  if (huge && mHugeLeft >= stride) {
    UInt8* segment = mBlocks.back().get() + (kHugePage - mHugeLeft);
    mHugeLeft -= stride;
    mSegments.push_back(segment);
    return true;
  }
  const std::size_t size = huge ? kHugePage : stride;
  const std::size_t alignment = huge ? kHugePage : kLine;
  Block block(static_cast<UInt8*>(::operator new[](size, std::align_val_t(alignment), std::nothrow)),
              Deleter{alignment});
  if (block == nullptr) {
    return false;
  }
  if (huge) {
    madvise(block.get(), size, MADV_HUGEPAGE);  // advice only: without it, small pages
    mHugeLeft = kHugePage - stride;
  }
  mSegments.push_back(block.get());
  mBlocks.push_back(std::move(block));
  return true;
}
