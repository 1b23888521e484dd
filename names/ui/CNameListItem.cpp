#include "names/ui/CNameListItem.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define SKELVAR_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define SKELVAR_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define SKELVAR_POISON(address, size) ((void)(address), (void)(size))
#define SKELVAR_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

// Fixed-size slots carved from blocks that grow in size, each block's slots handed out
// in turn as they are first needed; freed slots are reused first.
// Under AddressSanitizer a free slot is poisoned, so that a row used after it was
// deleted is still reported.
class ItemPool {
 public:
  void* Take() {
    Slot* slot = mFree;
    if (slot != nullptr) {
      SKELVAR_UNPOISON(slot, sizeof(Slot));
      mFree = slot->next;
    } else {
      if (mFresh == mFreshEnd) Grow();
      slot = mFresh++;
      SKELVAR_UNPOISON(slot, sizeof(Slot));
    }
    ++mLive;
    return slot;
  }

  void Give(void* inItem) noexcept {
    auto* slot = static_cast<Slot*>(inItem);
    slot->next = mFree;
    SKELVAR_POISON(slot, sizeof(Slot));
    mFree = slot;
    if (--mLive == 0) {
      // No row is left: the blocks go back.
      for (const auto& [block, count] : mBlocks) SKELVAR_UNPOISON(block.get(), count * sizeof(Slot));
      mFree = nullptr;
      mFresh = mFreshEnd = nullptr;
      mBlocks.clear();
      mNextBlock = kFirstBlock;
    }
  }

 private:
  union Slot {
    Slot* next;
    alignas(CNameListItem) unsigned char bytes[sizeof(CNameListItem)];
  };
  static constexpr size_t kFirstBlock = 64;
  static constexpr size_t kLargestBlock = 16384;

  void Grow() {
    auto block = std::make_unique_for_overwrite<Slot[]>(mNextBlock);
    SKELVAR_POISON(block.get(), mNextBlock * sizeof(Slot));
    mFresh = block.get();
    mFreshEnd = mFresh + mNextBlock;
    mBlocks.emplace_back(std::move(block), mNextBlock);
    mNextBlock = std::min(mNextBlock * 2, kLargestBlock);
  }

  std::vector<std::pair<std::unique_ptr<Slot[]>, size_t>> mBlocks;
  Slot* mFree = nullptr;       // freed slots, linked through their first word
  Slot* mFresh = nullptr;      // the newest block's slots not handed out yet
  Slot* mFreshEnd = nullptr;
  size_t mLive = 0;
  size_t mNextBlock = kFirstBlock;
};

ItemPool& Pool() {
  static ItemPool sPool;
  return sPool;
}

}  // namespace

void* CNameListItem::operator new(std::size_t inSize) {
  // A subclass of another size has no slot.
  if (inSize != sizeof(CNameListItem)) return ::operator new(inSize);
  return Pool().Take();
}

void CNameListItem::operator delete(void* inItem, std::size_t inSize) noexcept {
  if (inItem == nullptr) return;
  if (inSize != sizeof(CNameListItem)) {
    ::operator delete(inItem);
    return;
  }
  Pool().Give(inItem);
}
