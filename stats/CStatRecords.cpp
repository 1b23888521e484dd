#include "stats/CStatRecords.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

// The C library may not name it yet; a kernel without it refuses the advice, which is harmless.
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace {

constexpr std::size_t kLine = 64;
constexpr std::size_t kHugePage = std::size_t(1) << 21;
// The bytes of segments past which a table's blocks are made huge pages.
constexpr std::size_t kHugeAfter = std::size_t(1) << 18;
// Indexes stay clear of the values callers reserve for "none".
constexpr UInt64 kMaxCount = 0xEFFFFFFFu;

}  // namespace

void CStatRecords::Deleter::operator()(UInt8* block) const { munmap(block, fSize); }

CStatRecords::Block CStatRecords::NewBlock(std::size_t size) {
  // Mapped with a huge page to spare, then trimmed to a huge page boundary at both ends.
  const std::size_t mapped = size + kHugePage;
  void* at = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) {
    return Block(nullptr, Deleter{0});
  }
  auto* start = static_cast<UInt8*>(at);
  const std::size_t head = (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
  if (head != 0) {
    munmap(start, head);
  }
  munmap(start + head + size, kHugePage - head);
  return Block(start + head, Deleter{size});
}

void CStatRecords::AdviseHuge(const Block& block, bool written) {
  // Advice only: without it, or without a free huge page, the block keeps small pages.
  madvise(block.get(), block.get_deleter().fSize, MADV_HUGEPAGE);
  // The pages already written are gathered into huge pages now rather than some time later.
  if (written) {
    madvise(block.get(), block.get_deleter().fSize, MADV_COLLAPSE);
  }
}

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
    // A new block: a huge page, or as many as a segment too large for one needs. The
    // part of the last block left unused stays unwritten and so takes no memory.
    const std::size_t size = (stride + kHugePage - 1) & ~(kHugePage - 1);
    Block block = NewBlock(size);
    if (block == nullptr) {
      return false;
    }
    if (mHuge) {
      AdviseHuge(block, false);
    } else {
      // Small pages, whatever the system's default, until the table has grown.
      madvise(block.get(), size, MADV_NOHUGEPAGE);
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
      AdviseHuge(each, true);
    }
  }
  return true;
}
