// The records each flow counts into. A flow is one combination of a packet's protocol
// and its hardware and network addresses (their types and bytes, each present or not):
// every packet of a flow interns the same entities and so counts into the same node,
// protocol and conversation records. Once a packet of a flow has been counted the long
// way, its records are kept here under the flow's values, and the next packets of the
// flow are counted with one lookup, without interning or finding a record.
//
// Records never move and are only dropped by a reset: the owner forgets the flows
// whenever a table they point into is reset or cleared.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

#include "packets/MediaSpec.h"
#include "platform/toolbox/MacTypes.h"
#include "stats/CStatPacket.h"

class CStatFlows {
 public:
  static constexpr UInt32 kNone = 0xFFFFFFFFu;
  // The records of a flow, kNone where it counts none.
  enum Record : UInt8 {
    kSrcNode,
    kDestNode,
    kProtocolRecord,
    kLogicalConversation,
    kPhysicalConversation,
    kRecordCount
  };
  using Records = UInt32[kRecordCount];

  CStatFlows() = default;
  CStatFlows(const CStatFlows&) = delete;
  CStatFlows& operator=(const CStatFlows&) = delete;

  // The records of the packet's flow, or null when the flow is not known. The flow's key
  // is kept for a Learn that follows.
  const UInt32* Find(CStatPacket& packet) {
    MakeLookup(packet.Packet(), mLast);
    return Find(mLast);
  }
  // A flow's key and hash, made ahead of its lookup when a batch is looked up ahead.
  static constexpr UInt8 kNoKey = 2;  // the values fit no key: the flow is never known
  struct Lookup {
    UInt64 fKey[8];
    UInt32 fHash = 0;
    UInt8 fTable = kNoKey;
  };
  void MakeLookup(CPacket& packet, Lookup& lookup) const {
    lookup.fTable = MakeKey(packet, lookup.fKey, lookup.fHash);
  }
  // Starts fetching the slot where the flow is looked up, without waiting for it. The
  // prefetches are inlined wherever they are asked for: a function that only prefetches
  // counts as one without effect, and the compiler drops the calls it leaves out of line.
  [[gnu::always_inline]] void Prefetch(const Lookup& lookup) const {
    switch (lookup.fTable) {
      case kShort: mShort.Prefetch(lookup.fHash); break;
      case kLong: mLong.Prefetch(lookup.fHash); break;
      default: break;
    }
  }
  // Reads the flow's own slot (ask for it first) and, when that holds another flow,
  // starts fetching the next one, where the lookup goes on.
  [[gnu::always_inline]] void PrefetchNext(const Lookup& lookup) const {
    switch (lookup.fTable) {
      case kShort: mShort.PrefetchNext(lookup.fHash); break;
      case kLong: mLong.PrefetchNext(lookup.fHash); break;
      default: break;
    }
  }
  // The records of the flow, or null, like Find, but leaving the flow last looked up
  // (for Learn) as it was. A flow found may move to another slot.
  const UInt32* Find(const Lookup& lookup) {
    switch (lookup.fTable) {
      case kShort: return mShort.Find(lookup.fKey, lookup.fHash);
      case kLong: return mLong.Find(lookup.fKey, lookup.fHash);
      default: return nullptr;
    }
  }
  // Whether the flow last looked up can be learned (its values fit a key and a table
  // has room for it).
  bool CanLearn() {
    switch (mLast.fTable) {
      case kShort: return mShort.MakeRoom();
      case kLong: return mLong.MakeRoom();
      default: return false;
    }
  }
  // Keeps the records of the flow last looked up; CanLearn must have said yes.
  void Learn(const Records& records) {
    switch (mLast.fTable) {
      case kShort: mShort.Insert(mLast.fKey, mLast.fHash, records); break;
      case kLong: mLong.Insert(mLast.fKey, mLast.fHash, records); break;
      default: break;
    }
  }
  void Reset() {
    mShort.Reset();
    mLong.Reset();
    mLast.fTable = kNoKey;
  }
  UInt32 GetCount() const { return mShort.GetCount() + mLong.GetCount(); }
  std::size_t GetMemoryUsed() const { return mShort.GetMemoryUsed() + mLong.GetMemoryUsed(); }

 private:
  // A key: the five values' types in the low five bytes of the first word, then the
  // data bytes of each, zero past its length, in words of their own. A short key holds a
  // protocol of up to 3 bytes in the first word and network addresses of up to 8 bytes:
  // a flow, its hash and its records fill one cache line. A long key (IPv6, SNAP) gives
  // the protocol a word and each network address two.
  static constexpr std::size_t kShortWords = 5;
  static constexpr std::size_t kLongWords = 8;
  static_assert(sizeof(Lookup::fKey) == kLongWords * sizeof(UInt64));
  enum KeyTable : UInt8 { kShort, kLong, kNoTable };
  static_assert(kNoKey == kNoTable);

  template <std::size_t Words>
  class Table {
   public:
    struct alignas(Words == kShortWords ? 64 : 8) Slot {
      UInt64 fKey[Words];
      UInt32 fRecords[kRecordCount];
      UInt32 fHash;  // 0: a free slot
    };
    static_assert(Words != kShortWords || sizeof(Slot) == 64, "a short flow is one cache line");

    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const UInt32* Find(const UInt64* key, UInt32 hash) {
      if (mSlots == nullptr) {
        return nullptr;
      }
      const UInt32 home = hash & mMask;
      for (UInt32 i = home;; i = (i + 1) & mMask) {
        Slot& slot = mSlots[i];
        if (slot.fHash == 0) {
          return nullptr;
        }
        if (slot.fHash == hash && std::memcmp(slot.fKey, key, sizeof slot.fKey) == 0) {
          if (i == home || (++mPromote & kPromoteMask) != 0) {
            return slot.fRecords;
          }
          // Found past its own slot, one time in four: it takes that slot, whose flow
          // takes its place (every slot between the two is taken, so that flow is still
          // found). Flows looked up often so come to be found at the first slot they try,
          // without a second cache line.
          std::swap(slot, mSlots[home]);
          return mSlots[home].fRecords;
        }
      }
    }
    [[gnu::always_inline]] void Prefetch(UInt32 hash) const {
      if (mSlots != nullptr) {
        const Slot* slot = &mSlots[hash & mMask];
        __builtin_prefetch(slot);
        if constexpr (sizeof(Slot) > 64) {
          __builtin_prefetch(reinterpret_cast<const char*>(slot) + sizeof(Slot) - 1);
        }
      }
    }
    [[gnu::always_inline]] void PrefetchNext(UInt32 hash) const {
      if (mSlots == nullptr) {
        return;
      }
      const UInt32 home = hash & mMask;
      const UInt32 held = mSlots[home].fHash;
      if (held != 0 && held != hash) {
        Prefetch(home + 1);
      }
    }
    bool MakeRoom();
    void Insert(const UInt64* key, UInt32 hash, const Records& records);
    void Reset() {
      mSlots.reset();
      mMask = 0;
      mCount = 0;
    }
    UInt32 GetCount() const { return mCount; }
    std::size_t GetMemoryUsed() const {
      return mSlots == nullptr ? 0 : (std::size_t(mMask) + 1) * sizeof(Slot);
    }

   private:
    // A table of huge pages or more is mapped (fMapped its bytes), a smaller one allocated.
    struct Deleter {
      std::size_t fMapped;
      void operator()(Slot* slots) const;
    };
    bool Grow(UInt64 count);

    std::unique_ptr<Slot[], Deleter> mSlots{nullptr, Deleter{0}};
    UInt32 mMask = 0;
    UInt32 mCount = 0;
    UInt32 mPromote = 0;  // lookups found past their own slot
    static constexpr UInt32 kPromoteMask = 3;
  };

  // Which table the packet's key is for, the key (kLongWords words) in key and its hash.
  static KeyTable MakeKey(CPacket& packet, UInt64* key, UInt32& hash);

  Table<kShortWords> mShort;
  Table<kLongWords> mLong;
  Lookup mLast;  // the flow last looked up by Find(CStatPacket&), for Learn
};
