/*
 * Interns media values (addresses and protocols) into 32-bit entity indexes. Each sub-table,
 * chosen by value type, stores its values' data bytes as 16-byte zero-padded keys in order of
 * first appearance and finds them through a probe index on a hash of the whole key. CEntityTable
 * maps a type to its sub-table and packs the sub-table number and item number into one index. It
 * rebuilds a media value from an index using the type and class fixed for that sub-table. ClearAll
 * frees and rebuilds every sub-table and bumps the generation, so indexes handed out earlier must
 * be discarded.
 */
#include "stats/CEntityTable.h"

#include <cstdio>
#include <cstring>

#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"
#include "packets/Tkyr.h"

namespace {

// Entities per segment of a sub-table's items.
constexpr UInt16 kEntitiesPerSegment = 128;
// The low 28 bits of an entity index hold the item number. Add refuses once the count exceeds this
// mask, so a sub-table holds at most 2^28 items, numbered 0 to 0x0FFFFFFF.
constexpr UInt32 kItemMask = 0x0FFFFFFFu;

// Sub-table by media value type; 15 = none.
constexpr UInt8 kTableOfType[kMediaSpecTypeCount] = {
    15, 0,  1,  2,  15, 15, 3,  15, 15, 4,  5,  5,  15, 15, 15, 15, 15, 15,
    15, 15, 6,  7,  8,  15, 9,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15};

// One type and class per sub-table. Every type that maps to a sub-table comes back from
// IndexToEntity with that sub-table's single type.
struct SRebuilt {
  UInt8 fType;
  UInt8 fClass;
};

// The media value each sub-table rebuilds.
constexpr SRebuilt kRebuilt[CEntityTable::tableIndex_Count] = {
    {kMediaSpecType_EthernetProto, kMediaSpecClass_Protocol},
    {kMediaSpecType_LSAP, kMediaSpecClass_Protocol},
    {kMediaSpecType_SNAP, kMediaSpecClass_Protocol},
    {kMediaSpecType_MACCtl, kMediaSpecClass_Protocol},
    {kMediaSpecType_Tierkey, kMediaSpecClass_Protocol},
    {kMediaSpecType_EthernetAddr, kMediaSpecClass_Address},
    {kMediaSpecType_AppleTalkAddr, kMediaSpecClass_Address},
    {kMediaSpecType_IPAddr, kMediaSpecClass_Address},
    {kMediaSpecType_DECnetAddr, kMediaSpecClass_Address},
    {kMediaSpecType_IPv6Addr, kMediaSpecClass_Address},
};

// Bit masks of the first length bytes of a 16-byte key, as two words.
UInt64 LowMask(UInt16 length) { return length >= 8 ? ~UInt64(0) : (UInt64(1) << (8 * length)) - 1; }
// Example: for length 6, LowMask is (1 << 48) - 1 and HighMask is 0; for length 10, LowMask is all
// ones and HighMask is (1 << 16) - 1; for length 16 or more, both are all ones.
UInt64 HighMask(UInt16 length) {
  return length >= 16 ? ~UInt64(0) : length <= 8 ? 0 : (UInt64(1) << (8 * (length - 8))) - 1;
}

}  // namespace

// ---- CEntitySubTable ----

CEntitySubTable::CEntitySubTable(UInt16 dataLength)
    : m_Entries(sizeof(SEntityKey), kEntitiesPerSegment),
      mLowMask(LowMask(dataLength)),
      mHighMask(HighMask(dataLength)),
      mDataLength(dataLength) {}

// Reads only the value's own bytes (at most 16) and zero-fills the rest. It must give the same key
// as KeyOfSpecData, which loads 16 bytes and masks them; otherwise a value added by AddItem would
// not be found by EntityToIndex.
SEntityKey CEntitySubTable::KeyOf(const UInt8* data) const {
  SEntityKey key;
  UInt8 bytes[16] = {};
  std::memcpy(bytes, data, mDataLength < 16 ? mDataLength : 16);
  std::memcpy(&key.fLow, bytes, 8);
  std::memcpy(&key.fHigh, bytes + 8, 8);
  return key;
}

CEntitySubTable::~CEntitySubTable() { Reset(); }

// Example: a 4-byte value 0A 00 00 01 gives key 0x0A000001 = 167772161, and 167772161 % 1023 =
// 161. A value shorter than 4 bytes uses all of its bytes.
UInt32 CEntitySubTable::CalculateHash(const UInt8* data) const {
  const UInt16 first = mDataLength >= 4 ? UInt16(mDataLength - 4) : 0;
  UInt32 key = 0;
  for (UInt16 i = first; i < mDataLength; ++i) {
    key = (key << 8) | data[i];
  }
  return key % 1023;
}


SInt16 CEntitySubTable::EntityToIndex(const UInt8* data, UInt32& index, bool add) {
  return EntityToIndex(KeyOf(data), index, add);
}

// Reached after a failed lookup. Without add, this returns err_NotFound and leaves index as the
// caller set it.
SInt16 CEntitySubTable::Absent(const SEntityKey& key, UInt32 hash, UInt32& index, bool add) {
  if (!add) {
    return CEntityTable::err_NotFound;
  }
  return Add(key, hash, index);
}

// Appends without looking the value up first, so calling it for a value already present stores it
// a second time under a new item.
SInt16 CEntitySubTable::AddItem(const UInt8* data, UInt32& index) {
  const SEntityKey key = KeyOf(data);
  return Add(key, Hash(key), index);
}

// Room in both the item array and the probe index is checked before Append, so a refusal leaves
// the sub-table unchanged. The new item is the old count, which preserves order of first
// appearance. hash must be Hash(key), the value lookups probe with.
SInt16 CEntitySubTable::Add(const SEntityKey& key, UInt32 hash, UInt32& index) {
  if (m_Entries.GetCount() > kItemMask || !mIndex.MakeRoom()) {
    return CEntityTable::err_NotFound;
  }
  UInt8* pEntry = m_Entries.Append();
  if (pEntry == nullptr) {
    return CEntityTable::err_NotFound;
  }
  const UInt32 item = m_Entries.GetCount() - 1;
  std::memcpy(pEntry, &key, sizeof key);
  mIndex.Insert(hash, item);
  index = item;
  return CEntityTable::err_None;
}

// item is the sub-table's own item number, not an entity index. A missing item leaves out
// untouched.
SInt16 CEntitySubTable::IndexToEntity(UInt32 item, UInt8* out) const {
  const UInt8* pEntity = ItemPtr(item);
  if (pEntity == nullptr) {
    return CEntityTable::err_NotFound;
  }
  std::memcpy(out, pEntity, mDataLength < 16 ? mDataLength : 16);
  return CEntityTable::err_None;
}

// Clears the probe index before the items so no index slot is left pointing at a removed item.
void CEntitySubTable::Reset() {
  mIndex.Reset();
  m_Entries.RemoveAllItems();
}

// The hash column shows CalculateHash, not the hash the probe index uses, so it does not predict
// where lookups probe.
void CEntitySubTable::DebugDump(CByteStream& out) const {
  char line[128];
  out.Write("CEntitySubTable\n");
  std::snprintf(line, sizeof line, "DataSize: %u\n", unsigned(mDataLength));
  out.Write(line);
  std::snprintf(line, sizeof line, "Entries: %u\n", unsigned(GetCount()));
  out.Write(line);
  out.Write("Index\tHash\tValue\n");
  for (UInt32 item = 0; item < GetCount(); ++item) {
    const UInt8* pEntity = ItemPtr(item);
    std::string value;
    if (pEntity == nullptr) {
      value = "NULL";
    } else {
      for (UInt16 i = 0; i < mDataLength; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%2.2X ", unsigned(pEntity[i]));
        value += hex;
      }
    }
    std::snprintf(line, sizeof line, "%u\t%u\t", unsigned(item),
                  pEntity != nullptr ? unsigned(CalculateHash(pEntity)) : 0u);
    out.Write(line);
    out.Write(value.c_str());
    out.Write("\n");
  }
  out.Write("\n");
}

// ---- CEntityTable ----

CEntityTable::CEntityTable() { InitTables(); }

CEntityTable::~CEntityTable() { CleanupTables(); }

// Each sub-table is sized by the data length of the type it rebuilds. If a constructor throws, the
// tables already built are freed and the exception is rethrown, so no partly built set is left.
void CEntityTable::InitTables() {
  try {
    for (UInt8 i = 0; i < tableIndex_Count; ++i) {
      UInt8 type = 0;
      UInt8 specClass = 0;
      const SInt16 err = TableIndexToTypeAndClass(i, type, specClass);
      SoftAssert_(err == err_None);
      mTables[i] = new CEntitySubTable(CMediaSpec::DataLength(type));
    }
  } catch (...) {
    CleanupTables();
    throw;
  }
}

// Nulling each pointer makes a second call harmless, as happens when the destructor runs after a
// failed rebuild.
void CEntityTable::CleanupTables() {
  for (CEntitySubTable*& table : mTables) {
    delete table;
    table = nullptr;
  }
}

// Only the type chooses the sub-table. The 16 data bytes are masked to the sub-table's length.
// Example: item 5 of sub-table 7 becomes entity index 0x70000005.
SInt16 CEntityTable::EntityToIndex(const CMediaSpec& spec, UInt32& index, bool add) {
  index = kIndex_Invalid;
  const UInt8 table = TypeAndClassToTableIndex(spec.fType, spec.fClass);
  if (table == tableIndex_Bad) {
    return err_BadType;
  }
  UInt32 item = 0;
  CEntitySubTable& subTable = *mTables[table];
  const SInt16 err = subTable.EntityToIndex(subTable.KeyOfSpecData(spec.fData), item, add);
  if (err == err_None) {
    index = TableIndexAndIndexToEntityIndex(table, item);
  }
  return err;
}

SInt16 CEntityTable::AddEntity(CMediaSpec& spec) {
  UInt32 index = kIndex_Invalid;
  return EntityToIndex(spec, index, true);
}

// kIndex_Invalid splits into sub-table 15, which is also rejected. On any failure, out is cleared
// and then given its type mask.
SInt16 CEntityTable::IndexToEntity(UInt32 index, CMediaSpec& out) const {
  out.Clear();
  SInt16 err = err_BadIndex;
  UInt8 table = 0;
  UInt32 item = 0;
  EntityIndexToTypeAndIndex(index, table, item);
  if (index != kIndex_Invalid && table < tableIndex_Count && item < mTables[table]->GetCount()) {
    TableIndexToTypeAndClass(table, out.fType, out.fClass);
    if (mTables[table]->IndexToEntity(item, out.fData) == err_None) {
      err = err_None;
    } else {
      SignalText_("!(pEntity != 0)");
      out.Clear();
    }
  }
  out.fMask = out.GetTypeMask();
  return err;
}

// The generation is bumped before the tables are rebuilt, so a holder of old indexes sees the
// change.
void CEntityTable::ClearAll() {
  ++mGeneration;
  CleanupTables();
  InitTables();
}

UInt32 CEntityTable::GetCount(UInt8 type) const {
  if (type == 0xFF) {
    UInt32 count = 0;
    for (const CEntitySubTable* table : mTables) {
      count += table->GetCount();
    }
    return count;
  }
  // The class argument is ignored by the lookup, so 0 is passed.
  const UInt8 table = TypeAndClassToTableIndex(type, 0);
  return table == tableIndex_Bad ? 0 : mTables[table]->GetCount();
}

UInt32 CEntityTable::GetMemoryUsed() const {
  UInt32 bytes = 0;
  for (const CEntitySubTable* table : mTables) {
    bytes += table->GetMemoryUsed();
  }
  return bytes;
}

// Returns item 0 without checking that it exists; an empty sub-table shows only through GetCount
// or the next GetNext.
SInt16 CEntityTable::GetFirst(UInt8 type, UInt32& index) const {
  const UInt8 table = TypeAndClassToTableIndex(type, 0);
  if (table == tableIndex_Bad) {
    return err_BadType;
  }
  index = TableIndexAndIndexToEntityIndex(table, 0);
  return err_None;
}

// Example: 0x70000004 in a sub-table of 5 items becomes 0x70000005 and returns err_BadIndex,
// because 5 is not below 5.
SInt16 CEntityTable::GetNext(UInt32& index) const {
  UInt8 nTableIndex = 0;
  UInt32 item = 0;
  EntityIndexToTypeAndIndex(index, nTableIndex, item);
  if (!(nTableIndex < tableIndex_Count)) {
    SoftAssert_(nTableIndex < tableIndex_Count);
    return err_BadIndex;
  }
  ++item;
  index = TableIndexAndIndexToEntityIndex(nTableIndex, item & kItemMask);
  return item < mTables[nTableIndex]->GetCount() ? err_None : err_BadIndex;
}

// Both indexes must rebuild to Tierkey values; an equal ID counts as a child.
bool CEntityTable::IsChildProtocol(UInt32 entity, UInt32 ancestor) const {
  CMediaSpec child;
  CMediaSpec parent;
  if (IndexToEntity(entity, child) != err_None || IndexToEntity(ancestor, parent) != err_None) {
    return false;
  }
  if (child.fType != kMediaSpecType_Tierkey || parent.fType != kMediaSpecType_Tierkey) {
    return false;
  }
  const UInt16 childID = GetTierkeyID(child);
  const UInt16 parentID = GetTierkeyID(parent);
  return childID == parentID || UTierkeyUtils::IsDescendentOf(childID, parentID);
}

void CEntityTable::DebugDump(CByteStream& out) const {
  out.Write("CEntityTable\n");
  for (UInt8 i = 0; i < tableIndex_Count; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "CEntitySubTable #%u:\n", unsigned(i));
    out.Write(line);
    mTables[i]->DebugDump(out);
  }
}

void CEntityTable::EntityIndexToTypeAndIndex(UInt32 index, UInt8& subTable, UInt32& item) const {
  subTable = UInt8(index >> 28);
  item = index & kItemMask;
}

UInt32 CEntityTable::TableIndexAndIndexToEntityIndex(UInt8 subTable, UInt32 inEntryIndex) const {
  // Items above 28 bits are cut off, which the soft assertion reports.
  const UInt32 nEntityIndex = (UInt32(subTable) << 28) | (inEntryIndex & kItemMask);
  SoftAssert_(inEntryIndex == (nEntityIndex & (~tableIndex_Mask)));
  return nEntityIndex;
}

// Only the type is used; any type past the table, or one mapped to 15, gives tableIndex_Bad.
UInt8 CEntityTable::TypeAndClassToTableIndex(UInt8 type, UInt8) const {
  return type < kMediaSpecTypeCount ? kTableOfType[type] : tableIndex_Bad;
}

SInt16 CEntityTable::TableIndexToTypeAndClass(UInt8 subTable, UInt8& type, UInt8& specClass) const {
  if (subTable >= tableIndex_Count) {
    type = 0;
    specClass = 0;
    return tableIndex_Bad;
  }
  type = kRebuilt[subTable].fType;
  specClass = kRebuilt[subTable].fClass;
  return err_None;
}

// The first two data bytes, copied as they lie in memory.
UInt16 CEntityTable::GetTierkeyID(const CMediaSpec& spec) {
  UInt16 id = 0;
  std::memcpy(&id, spec.fData, sizeof id);
  return id;
}

void CEntityTable::SetTierkeyID(CMediaSpec& spec, UInt16 id) {
  std::memcpy(spec.fData, &id, sizeof id);
}
