// Fixed-size records of one kind, in order of addition, found by key through hash chains:
// the table under the node and protocol collectors and the tuple sub-tables. Entry is a
// plain record with a UInt32 fNext, which the table keeps.
#pragma once

#include <cstring>

#include "platform/toolbox/MacTypes.h"
#include "stats/CStatHashChains.h"
#include "stats/CStatRecords.h"

template <class Entry>
class TStatChainedRecords {
 public:
  static constexpr UInt32 kNone = 0xFFFFFFFFu;

  explicit TStatChainedRecords(UInt16 itemsPerSegment) : mRecords(sizeof(Entry), itemsPerSegment) {}
  TStatChainedRecords(const TStatChainedRecords&) = delete;
  TStatChainedRecords& operator=(const TStatChainedRecords&) = delete;

  UInt32 GetCount() const { return mRecords.GetCount(); }
  UInt32 GetMemoryUsed() const { return mRecords.GetMemoryUsed(); }
  // Null when n is not below the count.
  Entry* At(UInt32 n) const { return reinterpret_cast<Entry*>(mRecords.At(n)); }

  // The record on the chain of hash for which matches(entry) holds; kNone when none.
  template <class Matches>
  UInt32 Find(UInt32 hash, Matches matches) const {
    for (UInt32 n = mChains.First(hash); n != CStatHashChains::kEnd;) {
      const Entry* entry = At(n);
      if (entry == nullptr) {
        return kNone;  // a broken chain: nothing past it can be reached
      }
      if (matches(*entry)) {
        return n;
      }
      n = entry->fNext;
    }
    return kNone;
  }

  // Appends a zeroed record with fill(entry) applied, first on the chain of hash; kNone
  // when no memory can be had. hashOf(entry) gives a stored record's hash again when the
  // chains grow.
  template <class Fill, class HashOf>
  UInt32 Add(UInt32 hash, Fill fill, HashOf hashOf) {
    auto* entry = reinterpret_cast<Entry*>(mRecords.Append());
    if (entry == nullptr) {
      return kNone;
    }
    const UInt32 n = mRecords.GetCount() - 1;
    std::memset(static_cast<void*>(entry), 0, sizeof *entry);
    fill(*entry);
    entry->fNext = mChains.Link(hash, n);
    mChains.Fit(
        mRecords.GetCount(), [this, &hashOf](UInt32 i) { return hashOf(*At(i)); },
        [this](UInt32 i, UInt32 next) { At(i)->fNext = next; });
    return n;
  }

  void Reset() {
    mChains.Reset();
    mRecords.RemoveAllItems();
  }

 private:
  CStatRecords mRecords;
  CStatHashChains mChains;
};
