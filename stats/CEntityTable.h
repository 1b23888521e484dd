// Interning of CMediaSpec values (addresses and protocols) into 32-bit entity
// indexes: the sub-table number in the top 4 bits, the item number in the low 28. A
// table only grows; ClearAll empties it and voids every index handed out.
#pragma once

#include <cstring>

#include "packets/MediaSpec.h"
#include "platform/toolbox/MacTypes.h"
#include "stats/CStatProbeIndex.h"
#include "stats/CStatRecords.h"

class CByteStream;

// The data bytes of an entity as two words, zero past its length.
struct SEntityKey {
  UInt64 fLow = 0;
  UInt64 fHigh = 0;
  bool operator==(const SEntityKey&) const = default;
};

// The media values of one sub-table: the data bytes of each, in order of first appearance,
// found through a hash index.
class CEntitySubTable {
 public:
  explicit CEntitySubTable(UInt16 dataLength);
  ~CEntitySubTable();
  CEntitySubTable(const CEntitySubTable&) = delete;
  CEntitySubTable& operator=(const CEntitySubTable&) = delete;

  SInt16 EntityToIndex(const UInt8* data, UInt32& index, bool add);
  SInt16 EntityToIndex(const SEntityKey& key, UInt32& index, bool add) {
    const UInt32 hash = Hash(key);
    const UInt32 found = mIndex.Find(hash, [this, &key](UInt32 item) {
      const auto* pEntity = reinterpret_cast<const SEntityKey*>(ItemPtr(item));
      return pEntity != nullptr && *pEntity == key;
    });
    if (found == CStatProbeIndex::kNone) {
      return Absent(key, hash, index, add);
    }
    index = found;
    return 0;  // CEntityTable::err_None
  }
  // The key of data bytes given in a buffer of at least 16 bytes (a media value's data),
  // with two loads.
  SEntityKey KeyOfSpecData(const UInt8* data) const {
    SEntityKey key;
    std::memcpy(&key.fLow, data, 8);
    std::memcpy(&key.fHigh, data + 8, 8);
    key.fLow &= mLowMask;
    key.fHigh &= mHighMask;
    return key;
  }
  SInt16 AddItem(const UInt8* data, UInt32& index);
  SInt16 IndexToEntity(UInt32 item, UInt8* out) const;
  void Reset();
  UInt32 GetCount() const { return m_Entries.GetCount(); }
  UInt32 GetMemoryUsed() const { return m_Entries.GetMemoryUsed(); }
  UInt16 GetDataLength() const { return mDataLength; }
  // 0 to 1022: the last four data bytes (all of them when fewer) as a big-endian number,
  // modulo 1023. The debug dump shows it; lookups probe on a hash of all data bytes.
  UInt32 CalculateHash(const UInt8* data) const;
  void DebugDump(CByteStream& out) const;

 private:
  SEntityKey KeyOf(const UInt8* data) const;
  static UInt32 Hash(const SEntityKey& key) {
    const UInt64 h = key.fLow * 0x9E3779B97F4A7C15ull ^ (key.fHigh + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    return CStatProbeIndex::Mix(UInt32(h >> 32) ^ UInt32(h));
  }
  SInt16 Add(const SEntityKey& key, UInt32 hash, UInt32& index);
  SInt16 Absent(const SEntityKey& key, UInt32 hash, UInt32& index, bool add);
  // The key of an item (its data bytes, zero-padded to 16); null past the end.
  UInt8* ItemPtr(UInt32 item) const { return m_Entries.At(item); }

  CStatRecords m_Entries;
  CStatProbeIndex mIndex;
  UInt64 mLowMask;
  UInt64 mHighMask;
  UInt16 mDataLength;
};

class CEntityTable {
 public:
  static constexpr UInt32 kIndex_Invalid = 0xFFFFFFFFu;
  static constexpr UInt32 tableIndex_Mask = 0xF0000000u;
  static constexpr UInt8 tableIndex_Count = 10;
  static constexpr UInt8 tableIndex_Bad = 15;

  enum : SInt16 { err_None = 0, err_NotFound = -1, err_BadIndex = -2, err_BadType = -3 };

  CEntityTable();
  ~CEntityTable();
  CEntityTable(const CEntityTable&) = delete;
  CEntityTable& operator=(const CEntityTable&) = delete;

  // index is kIndex_Invalid unless the result is err_None. The class byte and the mask
  // of the media value are not looked at: a wildcard is interned by its data bytes alone.
  SInt16 EntityToIndex(const CMediaSpec& spec, UInt32& index, bool add);
  SInt16 AddEntity(CMediaSpec& spec);
  // out's mask is the full mask of its type whatever the result; a Token Ring address
  // comes back as type 10.
  SInt16 IndexToEntity(UInt32 index, CMediaSpec& out) const;
  void ClearAll();
  // Changes whenever the table is cleared.
  UInt32 GetGeneration() const { return mGeneration; }

  // Items of the type's sub-table; 0xFF counts all of them; 0 for a type without one.
  UInt32 GetCount(UInt8 type = 0xFF) const;
  UInt32 GetMemoryUsed() const;
  // Item 0 of the type's sub-table, even when it is empty.
  SInt16 GetFirst(UInt8 type, UInt32& index) const;
  // The next item of the same sub-table; err_BadIndex past the end (index advanced).
  SInt16 GetNext(UInt32& index) const;
  // Both are Tierkey protocols and the first is the second or descends from it.
  bool IsChildProtocol(UInt32 entity, UInt32 ancestor) const;
  void DebugDump(CByteStream& out) const;

  void EntityIndexToTypeAndIndex(UInt32 index, UInt8& subTable, UInt32& item) const;
  UInt32 TableIndexAndIndexToEntityIndex(UInt8 subTable, UInt32 item) const;
  UInt8 TypeAndClassToTableIndex(UInt8 type, UInt8 specClass) const;
  SInt16 TableIndexToTypeAndClass(UInt8 subTable, UInt8& type, UInt8& specClass) const;

  // The Tierkey ID of a type-9 media value (host order in memory).
  static UInt16 GetTierkeyID(const CMediaSpec& spec);
  static void SetTierkeyID(CMediaSpec& spec, UInt16 id);

 private:
  void InitTables();
  void CleanupTables();

  CEntitySubTable* mTables[tableIndex_Count] = {};
  UInt32 mGeneration = 0;
};
