// Names of the entities a statistics list shows, looked up once per entity and kept until
// the names change ("NUpd": each entry looks its name up again at its next use) or the
// context is reset. Sorting by a name column compares ranks: every cached entity has its
// place in the order of (name, media value), so a comparison costs two lookups and no
// string work however many rows there are.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "packets/MediaSpec.h"
#include "platform/toolbox/MacTypes.h"
#include "foundation/LargeBufferAllocator.h"

class CEntityTable;
class CNameTable;

class CStatNameCache {
 public:
  // How names order: byte by byte, case-sensitively, or ignoring case and diacritics.
  enum class ENameOrder { kBytes, kCaseInsensitive };

  struct Entry {
    std::string name;  // the name, or the text form behind its type's prefix
    UInt32 color = 0;  // the name table's colour
    CMediaSpec spec;
    bool readable = false;  // the entity table gave its media value
    UInt32 rank = 0;
  };

  explicit CStatNameCache(ENameOrder inOrder);

  void Bind(CEntityTable* inEntities, CNameTable* inNames);
  // Forget every entity (the entity indexes are no longer valid).
  void Clear();
  // Room for this many more entries, taken in one step rather than by doubling.
  void Reserve(std::size_t inMore);
  // The name table changed: every entry looks its name up again when next used, and the
  // next ranks take the new names.
  void NamesChanged();

  // The entity's entry; an unreadable or invalid entity has an empty name. The reference
  // stays valid until Clear.
  const Entry& Get(UInt32 inEntity);
  // The entity's place in the name order (equal names ordered by media value).
  UInt32 Rank(UInt32 inEntity);
  // Orders the entries added (or renamed) since the last call; lists call it before sorting.
  void PrepareRanks();

  // Changes whenever ranks may have changed (new entries ordered, names changed).
  UInt32 GetGeneration() const { return mGeneration; }

  // The first difference of two media values: type, then data bytes over the type's
  // length; the sign is that of b's byte minus a's.
  static SInt32 CompareSpec(const CMediaSpec& inA, const CMediaSpec& inB);
  // Name order of two texts (negative: a first).
  SInt32 CompareNames(const std::string& inA, const std::string& inB) const;

 private:
  struct Item {
    // Entries come from a pool: a list of 100,000 nodes adds them in one go.
    static void* operator new(std::size_t inSize);
    static void operator delete(void* inItem, std::size_t inSize) noexcept;

    Entry entry;
    bool stale = false;  // its name predates the last change of names
  };
  // A ranked entry: the first bytes of its order key packed most significant first (zero
  // past the key's end: names hold no zero byte), so that most comparisons read no item.
  struct RankKey {
    std::array<UInt64, 4> words;
    UInt32 position;
  };

  Item* Find(UInt32 inEntity);
  Item& Add(UInt32 inEntity);
  // Reads the name and colour.
  void LookUp(Item& ioItem);
  // The name as the order compares it: its bytes folded to plain upper case over at most
  // 255 bytes when case and diacritics do not count, else the name itself.
  std::size_t OrderLength(const Item& inItem) const {
    const std::size_t length = inItem.entry.name.size();
    return mOrder == ENameOrder::kCaseInsensitive ? std::min<std::size_t>(length, 255) : length;
  }
  UInt8 OrderByte(const Item& inItem, std::size_t inAt) const {
    const UInt8 byte = UInt8(inItem.entry.name[inAt]);
    return mFold != nullptr ? mFold[byte] : byte;
  }
  // The order of two entries' order keys: bytes, then lengths (negative: a first).
  int CompareOrderKeys(const Item& inA, const Item& inB) const;
  RankKey MakeRankKey(UInt32 inPosition) const;
  // The order of Before on two ranked entries.
  bool KeyBefore(const RankKey& inA, const RankKey& inB) const {
    for (std::size_t i = 0; i < inA.words.size(); ++i) {
      if (inA.words[i] != inB.words[i]) return inA.words[i] < inB.words[i];
    }
    return Before(*mItems[inA.position], *mItems[inB.position]);
  }
  // (name, media value) order of two entries.
  bool Before(const Item& inA, const Item& inB) const;
  // Equal in name and media value: they share a rank.
  bool SameRank(const Item& inA, const Item& inB) const;

  ENameOrder mOrder;
  const UInt8* mFold = nullptr;  // each byte folded, when case and diacritics do not count
  CEntityTable* mEntities = nullptr;
  CNameTable* mNames = nullptr;
  // Entries in order of first use; their addresses never move.
  LargeVector<std::unique_ptr<Item>> mItems;
  // By sub-table (the index's top 4 bits) and item number: the entry's position + 1.
  std::array<std::vector<UInt32>, 16> mSlots;
  // Positions of entities whose item number lies far beyond the others (or invalid).
  std::unordered_map<UInt32, UInt32> mOther;
  // Every entry's key: the first mRankedCount in rank order, those after them new (made
  // as each entry is added, while it is at hand).
  LargeVector<RankKey> mRanked;
  std::size_t mRankedCount = 0;
  bool mRanksDirty = false;
  bool mAnyStale = false;
  UInt32 mGeneration = 0;
};
