// Fixed-size records of one kind, in order of addition, found by key through an
// open-addressing index: the table under the node and protocol collectors and the tuple
// sub-tables. Entry is a plain record with a UInt32 fNext, which the table sets to kNone.
#pragma once

#include <cstring>

#include "platform/toolbox/MacTypes.h"
#include "stats/CStatProbeIndex.h"
#include "stats/CStatRecords.h"

template <class Entry>
class TStatIndexedRecords {
 public:
  static constexpr UInt32 kNone = CStatProbeIndex::kNone;

  explicit TStatIndexedRecords(UInt16 itemsPerSegment) : mRecords(sizeof(Entry), itemsPerSegment) {}
  TStatIndexedRecords(const TStatIndexedRecords&) = delete;
  TStatIndexedRecords& operator=(const TStatIndexedRecords&) = delete;

  UInt32 GetCount() const { return mRecords.GetCount(); }
  UInt32 GetMemoryUsed() const { return mRecords.GetMemoryUsed(); }
  UInt32 GetIndexMemoryUsed() const { return mIndex.GetMemoryUsed(); }
  // Null when n is not below the count.
  Entry* At(UInt32 n) const { return reinterpret_cast<Entry*>(mRecords.At(n)); }

  // The record added under hash for which matches(entry) holds; kNone when none.
  template <class Matches>
  UInt32 Find(UInt32 hash, Matches matches) const {
    return mIndex.Find(hash, [this, &matches](UInt32 n) {
      const Entry* entry = At(n);
      return entry != nullptr && matches(*entry);
    });
  }

  // Appends a zeroed record with fill(entry) applied, found under hash from then on;
  // kNone when no memory can be had.
  template <class Fill>
  UInt32 Add(UInt32 hash, Fill fill) {
    if (!mIndex.MakeRoom()) {
      return kNone;
    }
    auto* entry = reinterpret_cast<Entry*>(mRecords.Append());
    if (entry == nullptr) {
      return kNone;
    }
    const UInt32 n = mRecords.GetCount() - 1;
    std::memset(static_cast<void*>(entry), 0, sizeof *entry);
    fill(*entry);
    entry->fNext = kNone;
    mIndex.Insert(hash, n);
    return n;
  }

  void Reset() {
    mIndex.Reset();
    mRecords.RemoveAllItems();
  }

 private:
  CStatRecords mRecords;
  CStatProbeIndex mIndex;
};
