// Fixed-size slots for list rows, carved from blocks that grow fast up to a huge page,
// each block's slots handed out in turn as they are first needed; freed slots are reused
// first, and the blocks go back once no slot is taken. A list of 100,000 rows makes and
// frees them in bulk: one allocation per block instead of one per row, rows made together
// lie together, and the large blocks are advised into huge pages (a page fault per 4 KB
// of fresh rows cost more than making them). Used on the main thread only.
// Under AddressSanitizer a free slot is poisoned, so that a row used after it was deleted
// is still reported.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define SKELVAR_POOL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define SKELVAR_POOL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define SKELVAR_POOL_POISON(address, size) ((void)(address), (void)(size))
#define SKELVAR_POOL_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

template <std::size_t kSize, std::size_t kAlign>
class TItemPool {
 public:
  static constexpr std::size_t kSlotSize = kSize;

  TItemPool() = default;
  TItemPool(const TItemPool&) = delete;
  TItemPool& operator=(const TItemPool&) = delete;
  ~TItemPool() {
    for (const auto& [block, count] : mBlocks) Free(block, count);
  }

  void* Take() {
    Slot* slot = mFree;
    if (slot != nullptr) {
      SKELVAR_POOL_UNPOISON(slot, sizeof(Slot));
      mFree = slot->next;
    } else {
      if (mFresh == mFreshEnd) Grow();
      slot = mFresh++;
      SKELVAR_POOL_UNPOISON(slot, sizeof(Slot));
    }
    ++mLive;
    return slot;
  }

  void Give(void* inItem) noexcept {
    auto* slot = static_cast<Slot*>(inItem);
    slot->next = mFree;
    SKELVAR_POOL_POISON(slot, sizeof(Slot));
    mFree = slot;
    if (--mLive == 0) {
      for (const auto& [block, count] : mBlocks) Free(block, count);
      mFree = nullptr;
      mFresh = mFreshEnd = nullptr;
      mBlocks.clear();
      mNextBlock = kFirstBlock;
    }
  }

  std::size_t Live() const { return mLive; }

 private:
  union Slot {
    Slot* next;
    alignas(kAlign) unsigned char bytes[kSize];
  };
  static constexpr std::size_t kHugePage = std::size_t(2) << 20;
  static constexpr std::size_t kFirstBlock = 64;
  static constexpr std::size_t kLargestBlock = kHugePage / sizeof(Slot);

  void Grow() {
    Slot* block = nullptr;
    if (mNextBlock * sizeof(Slot) >= kHugePage / 8) {
      // A whole huge page.
      mNextBlock = kLargestBlock;
      block = static_cast<Slot*>(::operator new(kHugePage, std::align_val_t(kHugePage)));
      madvise(block, kHugePage, MADV_HUGEPAGE);  // advice only: without it, small pages
    } else {
      block = static_cast<Slot*>(::operator new(mNextBlock * sizeof(Slot), std::align_val_t(alignof(Slot))));
    }
    SKELVAR_POOL_POISON(block, mNextBlock * sizeof(Slot));
    mFresh = block;
    mFreshEnd = mFresh + mNextBlock;
    mBlocks.emplace_back(block, mNextBlock);
    // Four times larger each time, and soon a whole huge page: small blocks are faulted
    // in page by page, which costs more than the rows they hold.
    mNextBlock = std::min(mNextBlock * 4, kLargestBlock);
  }

  static void Free(Slot* inBlock, std::size_t inCount) {
    SKELVAR_POOL_UNPOISON(inBlock, inCount * sizeof(Slot));
    if (inCount == kLargestBlock) {
      ::operator delete(inBlock, std::align_val_t(kHugePage));
    } else {
      ::operator delete(inBlock, std::align_val_t(alignof(Slot)));
    }
  }

  std::vector<std::pair<Slot*, std::size_t>> mBlocks;
  Slot* mFree = nullptr;  // freed slots, linked through their first word
  Slot* mFresh = nullptr;  // the newest block's slots not handed out yet
  Slot* mFreshEnd = nullptr;
  std::size_t mLive = 0;
  std::size_t mNextBlock = kFirstBlock;
};

// Class-specific allocation of a row type T from one pool of its size; a subclass of
// another size goes to the heap.
template <class T>
struct TPooledItem {
  // Never destroyed: rows freed while statics go at exit still find their pool.
  static TItemPool<sizeof(T), alignof(T)>& Pool() {
    static auto* sPool = new TItemPool<sizeof(T), alignof(T)>;
    return *sPool;
  }
  static void* New(std::size_t inSize) { return inSize == sizeof(T) ? Pool().Take() : ::operator new(inSize); }
  static void Delete(void* inItem, std::size_t inSize) noexcept {
    if (inItem == nullptr) return;
    if (inSize != sizeof(T)) {
      ::operator delete(inItem);
      return;
    }
    Pool().Give(inItem);
  }
};
