// Chain heads of a hash table whose records live elsewhere, addressed by position, each
// record holding the position of the next one in its chain (newest first). The table
// starts with 1023 heads and, whenever the records outnumber twice the heads, grows to
// twice as many plus one and relinks every record, so that chains stay short and a
// lookup costs the same in a table of a thousand records as in one of a million.
#pragma once

#include <vector>

#include "platform/toolbox/MacTypes.h"

class CStatHashChains {
 public:
  static constexpr UInt32 kInitialHeads = 1023;
  static constexpr UInt32 kEnd = 0xFFFFFFFFu;

  CStatHashChains() : mHeads(kInitialHeads, kEnd) {}

  // The first record of the chain of a key.
  UInt32 First(UInt32 key) const { return mHeads[key % mHeads.size()]; }

  // Makes record the first of its key's chain; returns the record that was first, which
  // becomes the record's next.
  UInt32 Link(UInt32 key, UInt32 record) {
    UInt32& head = mHeads[key % mHeads.size()];
    const UInt32 next = head;
    head = record;
    return next;
  }

  // After a record was appended: grows and relinks when count records are too many for
  // the heads. keyOf(i) gives record i's key, setNext(i, next) stores its next. A growth
  // that cannot get its memory keeps the old heads (longer chains, nothing lost).
  template <class KeyOf, class SetNext>
  void Fit(UInt32 count, KeyOf keyOf, SetNext setNext) {
    if (count <= 2 * UInt64(mHeads.size()) || mHeads.size() >= kMaxHeads) {
      return;
    }
    std::vector<UInt32> heads;
    try {
      heads.assign(mHeads.size() * 2 + 1, kEnd);
    } catch (...) {
      return;
    }
    mHeads.swap(heads);
    // Records in order of position, each put first: every chain ends newest first.
    for (UInt32 i = 0; i < count; ++i) {
      setNext(i, Link(keyOf(i), i));
    }
  }

  // Back to 1023 empty heads; the memory of a grown table is given back.
  void Reset() { std::vector<UInt32>(kInitialHeads, kEnd).swap(mHeads); }

  UInt32 GetHeadCount() const { return UInt32(mHeads.size()); }

 private:
  static constexpr std::size_t kMaxHeads = 1u << 26;
  std::vector<UInt32> mHeads;
};
