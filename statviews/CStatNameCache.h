// Names of the entities a statistics list shows, looked up once per entity and kept until
// the names change ("NUpd") or the context is reset. Sorting by a name column compares
// ranks: every cached entity has its place in the order of (name, media value), so a
// comparison costs two lookups and no string work however many rows there are.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "packets/MediaSpec.h"
#include "platform/toolbox/MacTypes.h"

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

  explicit CStatNameCache(ENameOrder inOrder) : mOrder(inOrder) {}

  void Bind(CEntityTable* inEntities, CNameTable* inNames);
  // Forget every name (names changed, or the entity indexes are no longer valid).
  void Clear();

  // The entity's entry; an unreadable or invalid entity has an empty name.
  const Entry& Get(UInt32 inEntity);
  // The entity's place in the name order (equal names ordered by media value).
  UInt32 Rank(UInt32 inEntity);
  // Orders the entries added since the last call; lists call it before sorting.
  void PrepareRanks();

  // The first difference of two media values: type, then data bytes over the type's
  // length; the sign is that of b's byte minus a's.
  // Changes whenever ranks may have changed (new entries ordered, names forgotten).
  UInt32 GetGeneration() const { return mGeneration; }

  static SInt32 CompareSpec(const CMediaSpec& inA, const CMediaSpec& inB);
  // Name order of two texts (negative: a first).
  SInt32 CompareNames(const std::string& inA, const std::string& inB) const;

 private:
  ENameOrder mOrder;
  CEntityTable* mEntities = nullptr;
  CNameTable* mNames = nullptr;
  std::unordered_map<UInt32, Entry> mEntries;
  bool mRanksDirty = false;
  UInt32 mGeneration = 0;
};
