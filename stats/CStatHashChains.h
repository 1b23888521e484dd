// Chain heads of a hash table whose records live elsewhere, addressed by position, each
// record holding the position of the next one in its chain (newest first). The table
// starts with 1024 heads and, whenever the records outnumber the heads, doubles
// them and relinks every record, so that chains stay short and a lookup costs the same
// in a table of a thousand records as in one of a million. Callers hash their keys with
// Mix, which spreads keys that differ in a few low bits (consecutive item numbers, sums
// of them) over all heads.
#pragma once

#include <vector>

#include "platform/toolbox/MacTypes.h"

class CStatHashChains {
 public:
  static constexpr UInt32 kInitialHeads = 1024;
  static constexpr UInt32 kEnd = 0xFFFFFFFFu;

  CStatHashChains() : mHeads(kInitialHeads, kEnd), mMask(kInitialHeads - 1) {}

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

  // The first record of the chain of a hash.
  UInt32 First(UInt32 hash) const { return mHeads[hash & mMask]; }

  // Makes record the first of its chain; returns the record that was first, which
  // becomes the record's next.
  UInt32 Link(UInt32 hash, UInt32 record) {
    UInt32& head = mHeads[hash & mMask];
    const UInt32 next = head;
    head = record;
    return next;
  }

  // After a record was appended: grows and relinks when count records are too many for
  // the heads. hashOf(i) gives record i's hash, setNext(i, next) stores its next. A
  // growth that cannot get its memory keeps the old heads (longer chains, nothing lost).
  template <class HashOf, class SetNext>
  void Fit(UInt32 count, HashOf hashOf, SetNext setNext) {
    if (count <= UInt64(mHeads.size()) || mHeads.size() >= kMaxHeads) {
      return;
    }
    std::vector<UInt32> heads;
    try {
      heads.assign(mHeads.size() * 2, kEnd);
    } catch (...) {
      return;
    }
    mHeads.swap(heads);
    mMask = UInt32(mHeads.size() - 1);
    // Records in order of position, each put first: every chain ends newest first.
    for (UInt32 i = 0; i < count; ++i) {
      setNext(i, Link(hashOf(i), i));
    }
  }

  // Back to the first heads, all empty; the memory of a grown table is given back.
  void Reset() {
    std::vector<UInt32>(kInitialHeads, kEnd).swap(mHeads);
    mMask = kInitialHeads - 1;
  }

  UInt32 GetHeadCount() const { return UInt32(mHeads.size()); }

 private:
  static constexpr std::size_t kMaxHeads = std::size_t(1) << 26;
  std::vector<UInt32> mHeads;
  UInt32 mMask;
};
