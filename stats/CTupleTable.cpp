/*
 * Turns directed (source, protocol, destination) triples into 32-bit tuple indexes, with the
 * sub-table number in the top 4 bits and the item number in the low 28. The sub-table is picked
 * from the top nibble of the source entity index: 5 to 9 become 0 to 4. Each sub-table keeps its
 * tuples in a TStatIndexedRecords store probed by BucketHash. FindNextTuple walks a cursor with
 * GetNext and moves on to a later sub-table only when both ends are wildcards. ClearAll rebuilds
 * every sub-table and bumps the generation.
 */
#include "stats/CTupleTable.h"

#include "foundation/ULog4Cpp.h"
#include "packets/MediaSpec.h"
#include "stats/CEntityTable.h"

namespace {

// Handed to each sub-table's record store when the sub-table is built.
constexpr UInt16 kTuplesPerSegment = 256;
// The item field of a tuple index, so no sub-table can number items beyond 0x0FFFFFFF.
constexpr UInt32 kTupleItemMask = 0x0FFFFFFFu;

}  // namespace

// ---- CTupleSubTable ----

CTupleSubTable::CTupleSubTable() : m_Entries(kTuplesPerSegment) {}

CTupleSubTable::~CTupleSubTable() { Reset(); }

STupleEntry* CTupleSubTable::IndexToPtr(UInt32 item) const { return m_Entries.At(item); }

// index starts out invalid, so the caller sees kIndex_Invalid on every failure. An existing equal
// tuple is returned, and a new one is added only when add is true.
SInt16 CTupleSubTable::TupleToIndex(STupleEntry& tuple, UInt32& index, bool add) {
  index = CTupleTable::kIndex_Invalid;
  const UInt32 item = m_Entries.Find(BucketHash(tuple), [&tuple](const STupleEntry& e) {
    return e.fSource == tuple.fSource && e.fDestination == tuple.fDestination &&
           e.fProtocol == tuple.fProtocol;
  });
  if (item != m_Entries.kNone) {
    index = item;
    return CEntityTable::err_None;
  }
  if (!add) {
    return CEntityTable::err_NotFound;
  }
  return AddItem(tuple, index);
}

SInt16 CTupleSubTable::AddItem(STupleEntry& tuple, UInt32& index) {
  // Stops growing once the count passes the 28-bit item field. The caller gets err_NotFound, the
  // same as when Add fails.
  if (m_Entries.GetCount() > kTupleItemMask) {
    return CEntityTable::err_NotFound;
  }
  const UInt32 item = m_Entries.Add(BucketHash(tuple), [&tuple](STupleEntry& e) {
    e.fSource = tuple.fSource;
    e.fProtocol = tuple.fProtocol;
    e.fDestination = tuple.fDestination;
  });
  if (item == m_Entries.kNone) {
    return CEntityTable::err_NotFound;
  }
  index = item;
  return CEntityTable::err_None;
}

SInt16 CTupleSubTable::IndexToTuple(UInt32 item, STupleEntry& out) const {
  const STupleEntry* entry = IndexToPtr(item);
  if (entry == nullptr) {
    return CEntityTable::err_BadIndex;
  }
  out.fSource = entry->fSource;
  out.fProtocol = entry->fProtocol;
  out.fDestination = entry->fDestination;
  out.fNext = entry->fNext;
  return CEntityTable::err_None;
}

void CTupleSubTable::Reset() { m_Entries.Reset(); }

// ---- CTupleTable ----

CTupleTable::CTupleTable(CEntityTable& entities) : mEntities(entities) { InitTables(); }

CTupleTable::~CTupleTable() { CleanupTables(); }

// If a later allocation throws, the sub-tables already made are freed before the exception goes
// on.
void CTupleTable::InitTables() {
  try {
    for (CTupleSubTable*& table : mTables) {
      table = new CTupleSubTable;
    }
  } catch (...) {
    CleanupTables();
    throw;
  }
}

void CTupleTable::CleanupTables() {
  // Null pointers, from the {} initialiser or an earlier cleanup, make a repeated delete do
  // nothing.
  for (CTupleSubTable*& table : mTables) {
    delete table;
    table = nullptr;
  }
}

SInt16 CTupleTable::TupleToIndex(STupleEntry& tuple, UInt32& index, bool add) {
  index = kIndex_Invalid;
  // Example: source 0x60000012 has nibble 6, so sub-table 1; item 7 then gives index 0x10000007.
  const UInt8 table = EntityIndexToTableIndex(tuple.fSource);
  if (table == tableIndex_Bad) {
    return CEntityTable::err_BadType;
  }
  UInt32 item = 0;
  const SInt16 err = mTables[table]->TupleToIndex(tuple, item, add);
  if (err == CEntityTable::err_None) {
    index = TableAndIndexToTupleIndex(table, item);
  }
  return err;
}

SInt16 CTupleTable::IndexToTuple(UInt32 index, STupleEntry& out) const {
  UInt8 table = 0;
  UInt32 item = 0;
  TupleIndexToTableAndIndex(index, table, item);
  // Index 0xFFFFFFFF already splits into table 15, and nibbles 5 to 15 fail the table check.
  if (index == kIndex_Invalid || table >= tableIndex_Count) {
    return CEntityTable::err_BadIndex;
  }
  return mTables[table]->IndexToTuple(item, out);
}

SInt16 CTupleTable::FindNextTuple(UInt32 inSrc, UInt32 inDest, UInt32 protocol, UInt32& cursor,
                                  bool eitherDirection) const {
  const bool anySource = inSrc == kIndex_Invalid;
  const bool anyDestination = inDest == kIndex_Invalid;
  // A fresh search starts at item 0 of the sub-table of the given end (the source if set, else the
  // destination), or of sub-table 0 when both are wildcards.
  if (cursor == kIndex_Invalid) {
    UInt8 nTable = 0;
    if (!anySource || !anyDestination) {
      if (!anySource && !anyDestination) {
        SoftAssert_((inSrc & 0xF0000000) == (inDest & 0xF0000000));
      }
      nTable = EntityIndexToTableIndex(anySource ? inDest : inSrc);
      if (!(nTable != tableIndex_Bad)) {
        SoftAssert_(nTable != tableIndex_Bad);
        return CEntityTable::err_NotFound;
      }
    }
    cursor = TableAndIndexToTupleIndex(nTable, 0);
  } else {
    // GetNext may step past the end; its result is ignored because the loop checks the bounds
    // itself.
    GetNext(cursor);
  }

  for (;;) {
    UInt8 table = 0;
    UInt32 item = 0;
    TupleIndexToTableAndIndex(cursor, table, item);
    if (table >= tableIndex_Count) {
      return CEntityTable::err_NotFound;
    }
    // With a fixed end only one sub-table can hold matches, so running off its end finishes the
    // search.
    if (item >= mTables[table]->GetCount()) {
      if (!anySource || !anyDestination || table + 1 >= tableIndex_Count) {
        return CEntityTable::err_NotFound;
      }
      cursor = TableAndIndexToTupleIndex(UInt8(table + 1), 0);
      continue;
    }
    const STupleEntry* entry = mTables[table]->IndexToPtr(item);
    if (entry != nullptr) {
      bool matched = (anySource || entry->fSource == inSrc) &&
                     (anyDestination || entry->fDestination == inDest);
      if (!matched && eitherDirection) {
        matched = (anySource || entry->fDestination == inSrc) &&
                  (anyDestination || entry->fSource == inDest);
      }
      // The protocol matches exactly or when IsChildProtocol says the entry's protocol lies below
      // the asked one.
      if (matched && (protocol == kIndex_Invalid || entry->fProtocol == protocol ||
                      mEntities.IsChildProtocol(entry->fProtocol, protocol))) {
        // cursor stays on the match, so the next call resumes after it.
        return CEntityTable::err_None;
      }
    }
    GetNext(cursor);
  }
}

void CTupleTable::ClearAll() {
  // Any tuple index handed out before this point is no longer valid afterwards.
  ++mGeneration;
  CleanupTables();
  InitTables();
}

UInt32 CTupleTable::GetCount(UInt8 type) const {
  if (type == 0xFF) {
    UInt32 count = 0;
    for (const CTupleSubTable* table : mTables) {
      count += table->GetCount();
    }
    return count;
  }
  const UInt8 table = SpecTypeToTableIndex(type);
  return table == tableIndex_Bad ? 0 : mTables[table]->GetCount();
}

UInt32 CTupleTable::GetMemoryUsed() const {
  UInt32 bytes = 0;
  for (const CTupleSubTable* table : mTables) {
    bytes += table->GetMemoryUsed();
  }
  return bytes;
}

SInt16 CTupleTable::GetFirst(UInt8 type, UInt32& index) const {
  index = kIndex_Invalid;
  const UInt8 table = SpecTypeToTableIndex(type);
  if (table == tableIndex_Bad) {
    return CEntityTable::err_BadType;
  }
  index = TableAndIndexToTupleIndex(table, 0);
  return CEntityTable::err_None;
}

SInt16 CTupleTable::GetNext(UInt32& index) const {
  UInt8 tableIndex = 0;
  UInt32 item = 0;
  TupleIndexToTableAndIndex(index, tableIndex, item);
  if (!(tableIndex < tableIndex_Count)) {
    SoftAssert_(tableIndex < tableIndex_Count);
    return CEntityTable::err_BadIndex;
  }
  ++item;
  index = TableAndIndexToTupleIndex(tableIndex, item);
  // index is advanced even when err_BadIndex says the new item is past the end.
  return item < mTables[tableIndex]->GetCount() ? CEntityTable::err_None
                                                : CEntityTable::err_BadIndex;
}

void CTupleTable::TupleIndexToTableAndIndex(UInt32 index, UInt8& table, UInt32& item) const {
  // Example: 0x20000005 splits into table 2, item 5.
  table = UInt8(index >> 28);
  item = index & kTupleItemMask;
}

UInt32 CTupleTable::TableAndIndexToTupleIndex(UInt8 table, UInt32 item) const {
  return (UInt32(table) << 28) | (item & kTupleItemMask);
}

// Only entity kinds 5 to 9 own a sub-table; every other kind gives tableIndex_Bad.
UInt8 CTupleTable::EntityIndexToTableIndex(UInt32 entity) const {
  switch (entity >> 28) {
    case 5: return 0;
    case 6: return 1;
    case 7: return 2;
    case 8: return 3;
    case 9: return 4;
    default: return tableIndex_Bad;
  }
}

UInt8 CTupleTable::SpecTypeToTableIndex(UInt8 type) const {
  switch (type) {
    case kMediaSpecType_EthernetAddr:
    // Ethernet and Token Ring addresses share sub-table 0, so GetCount for either type counts
    // both.
    case kMediaSpecType_TokenRingAddr: return 0;
    case kMediaSpecType_AppleTalkAddr: return 1;
    case kMediaSpecType_IPAddr: return 2;
    case kMediaSpecType_DECnetAddr: return 3;
    case kMediaSpecType_IPv6Addr: return 4;
    default: return tableIndex_Bad;
  }
}
