// An open-addressing hash index over records that live elsewhere, addressed by position.
// Each slot holds a record's position and its key's hash, stored when it was added, so
// that a lookup reads one slot run (eight slots to a cache line) and reaches a record
// only where the stored hash is the key's; growing moves slots without reading a record.
// Slots are probed linearly from hash & mask and double when three quarters are taken.
// Callers hash their keys with Mix, which spreads keys that differ in a few low bits
// (consecutive item numbers, sums of them) over all slots.
#pragma once

#include <memory>
#include <new>

#include "platform/toolbox/MacTypes.h"

class CStatProbeIndex {
 public:
  static constexpr UInt32 kNone = 0xFFFFFFFFu;
  static constexpr UInt32 kInitialSlots = 64;

  CStatProbeIndex() = default;
  CStatProbeIndex(const CStatProbeIndex&) = delete;
  CStatProbeIndex& operator=(const CStatProbeIndex&) = delete;

  // A 32-bit finaliser: every input bit affects every output bit.
  static UInt32 Mix(UInt32 h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
  }
  static UInt32 Mix(UInt32 a, UInt32 b) { return Mix(a ^ Mix(b + 0x9E3779B9u)); }
  static UInt32 Mix(UInt32 a, UInt32 b, UInt32 c) { return Mix(a, Mix(b, c)); }

  // The position for which matches(position) holds among those added under hash; kNone
  // when none.
  template <class Matches>
  UInt32 Find(UInt32 hash, Matches matches) const {
    if (mSlots == nullptr) {
      return kNone;
    }
    for (UInt32 i = hash & mMask;; i = (i + 1) & mMask) {
      const Slot& slot = mSlots[i];
      if (slot.fPosition == kNone) {
        return kNone;
      }
      if (slot.fHash == hash && matches(slot.fPosition)) {
        return slot.fPosition;
      }
    }
  }

  // Makes sure that one more position can be added; false only when the index is full
  // and cannot get the memory to grow (a growth that fails while free slots remain
  // leaves the index fuller, nothing lost).
  bool MakeRoom() {
    if (UInt64(mCount + 1) * 4 <= UInt64(mMask + 1) * 3 && mSlots != nullptr) {
      return true;
    }
    const UInt64 slots = mSlots == nullptr ? kInitialSlots : UInt64(mMask + 1) * 2;
    if (slots <= kMaxSlots && Grow(UInt32(slots))) {
      return true;
    }
    return mSlots != nullptr && mCount + 1 < mMask + 1;
  }

  // Adds a position under hash; MakeRoom must have said yes first.
  void Insert(UInt32 hash, UInt32 position) {
    Place(mSlots.get(), mMask, hash, position);
    ++mCount;
  }

  // Back to no slots; the memory is given back.
  void Reset() {
    mSlots.reset();
    mMask = 0;
    mCount = 0;
  }

  UInt32 GetCount() const { return mCount; }
  UInt32 GetSlotCount() const { return mSlots == nullptr ? 0 : mMask + 1; }
  UInt32 GetMemoryUsed() const { return GetSlotCount() * UInt32(sizeof(Slot)); }

 private:
  struct Slot {
    UInt32 fHash;
    UInt32 fPosition;
  };
  static constexpr UInt64 kMaxSlots = UInt64(1) << 29;

  static void Place(Slot* slots, UInt32 mask, UInt32 hash, UInt32 position) {
    UInt32 i = hash & mask;
    while (slots[i].fPosition != kNone) {
      i = (i + 1) & mask;
    }
    slots[i] = {hash, position};
  }

  bool Grow(UInt32 count) {
    std::unique_ptr<Slot[]> slots;
    try {
      slots = std::make_unique_for_overwrite<Slot[]>(count);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (UInt32 i = 0; i < count; ++i) {
      slots[i] = {0, kNone};
    }
    const UInt32 mask = count - 1;
    if (mSlots != nullptr) {
      for (UInt32 i = 0; i <= mMask; ++i) {
        if (mSlots[i].fPosition != kNone) {
          Place(slots.get(), mask, mSlots[i].fHash, mSlots[i].fPosition);
        }
      }
    }
    mSlots = std::move(slots);
    mMask = mask;
    return true;
  }

  std::unique_ptr<Slot[]> mSlots;
  UInt32 mMask = 0;
  UInt32 mCount = 0;
};
