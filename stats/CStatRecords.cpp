#include "stats/CStatRecords.h"

#include <algorithm>

#include "stats/StatMemory.h"

namespace {

constexpr std::size_t kLine = 64;
// The bytes of segments past which a table's blocks are made huge pages.
constexpr std::size_t kHugeAfter = std::size_t(1) << 18;
// Indexes stay clear of the values callers reserve for "none".
constexpr UInt64 kMaxCount = 0xEFFFFFFFu;

}  // namespace

void CStatRecords::Deleter::operator()(UInt8* block) const { UStatMemory::Unmap(block, fSize); }

void CStatRecords::RemoveAllItems() {
  std::vector<UInt8*>().swap(mSegments);
  std::vector<Block>().swap(mBlocks);
  mLeft = 0;
  mHuge = false;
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
  if (mLeft < stride) {
    // A new block: a huge page, or as many as a segment too large for one needs. While
    // the table keeps small pages, the part of a block not yet cut takes no memory.
    const std::size_t size = UStatMemory::HugePagesFor(stride);
    Block block(static_cast<UInt8*>(UStatMemory::Map(size)), Deleter{size});
    if (block == nullptr) {
      return false;
    }
    if (mHuge) {
      UStatMemory::AdviseHugePages(block.get(), size, false);
    } else {
      // Small pages, whatever the system's default, until the table has grown.
      UStatMemory::AdviseSmallPages(block.get(), size);
    }
    mLeft = size;
    mBlocks.push_back(std::move(block));
  }
  const Block& block = mBlocks.back();
  UInt8* segment = block.get() + (block.get_deleter().fSize - mLeft);
  mLeft -= stride;
  mSegments.push_back(segment);
  if (!mHuge && mSegments.size() * stride > kHugeAfter) {
    mHuge = true;
    for (const Block& each : mBlocks) {
      UStatMemory::AdviseHugePages(each.get(), each.get_deleter().fSize, true);
    }
  }
  return true;
}
