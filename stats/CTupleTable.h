// Interning of directed (source, protocol, destination) entity triples into 32-bit
// tuple indexes for the conversation statistics: the sub-table (by the kind of the
// source address) in the top 4 bits, the item number in the low 28.
#pragma once

#include "platform/toolbox/MacTypes.h"
#include "stats/CStatIndexedRecords.h"
#include "stats/CStatProbeIndex.h"

class CEntityTable;

struct STupleEntry {
  UInt32 fSource;
  UInt32 fProtocol;
  UInt32 fDestination;
  // Not used: tuples are found through the sub-table's index. 0xFFFFFFFF in the table.
  UInt32 fNext;
};

class CTupleSubTable {
 public:
  CTupleSubTable();
  ~CTupleSubTable();
  CTupleSubTable(const CTupleSubTable&) = delete;
  CTupleSubTable& operator=(const CTupleSubTable&) = delete;

  // Source, destination and protocol must all be equal: A to B and B to A are two tuples.
  SInt16 TupleToIndex(STupleEntry& tuple, UInt32& index, bool add);
  SInt16 AddItem(STupleEntry& tuple, UInt32& index);
  SInt16 IndexToTuple(UInt32 item, STupleEntry& out) const;
  // Null past the end.
  STupleEntry* IndexToPtr(UInt32 item) const;
  void Reset();
  UInt32 GetCount() const { return m_Entries.GetCount(); }
  UInt32 GetMemoryUsed() const { return m_Entries.GetMemoryUsed(); }
  // 0 to 1022: (source item + destination item x 8 + protocol x 32) modulo 1023, in
  // 32-bit arithmetic. Lookups probe on BucketHash, which also spreads the tuples of a
  // few hosts with many conversations.
  UInt32 CalculateHash(const STupleEntry& tuple) const {
    return ((tuple.fSource & 0x0FFFFFFFu) + (tuple.fDestination & 0x0FFFFFFFu) * 8 +
            tuple.fProtocol * 32) %
           1023;
  }

 private:
  static UInt32 BucketHash(const STupleEntry& tuple) {
    return CStatProbeIndex::Mix(tuple.fSource, tuple.fDestination, tuple.fProtocol);
  }

  TStatIndexedRecords<STupleEntry> m_Entries;
};

class CTupleTable {
 public:
  static constexpr UInt32 kIndex_Invalid = 0xFFFFFFFFu;
  static constexpr UInt8 tableIndex_Count = 5;
  static constexpr UInt8 tableIndex_Bad = 15;

  explicit CTupleTable(CEntityTable& entities);
  ~CTupleTable();
  CTupleTable(const CTupleTable&) = delete;
  CTupleTable& operator=(const CTupleTable&) = delete;

  // -3 when the source entity is of no tuple kind.
  SInt16 TupleToIndex(STupleEntry& tuple, UInt32& index, bool add);
  SInt16 IndexToTuple(UInt32 index, STupleEntry& out) const;
  // The next tuple after cursor (kIndex_Invalid: from the start) that joins source and
  // destination (either may be kIndex_Invalid = any), in either direction when asked,
  // over protocol or a protocol below it (kIndex_Invalid = any); -1 when none.
  SInt16 FindNextTuple(UInt32 source, UInt32 destination, UInt32 protocol, UInt32& cursor,
                       bool eitherDirection) const;
  void ClearAll();
  // Changes whenever the table is cleared.
  UInt32 GetGeneration() const { return mGeneration; }
  // Tuples of the sub-table of an address type; 0xFF counts all.
  UInt32 GetCount(UInt8 type = 0xFF) const;
  UInt32 GetMemoryUsed() const;
  SInt16 GetFirst(UInt8 type, UInt32& index) const;
  SInt16 GetNext(UInt32& index) const;

  void TupleIndexToTableAndIndex(UInt32 index, UInt8& table, UInt32& item) const;
  UInt32 TableAndIndexToTupleIndex(UInt8 table, UInt32 item) const;
  UInt8 EntityIndexToTableIndex(UInt32 entity) const;
  UInt8 SpecTypeToTableIndex(UInt8 type) const;

 private:
  void InitTables();
  void CleanupTables();

  CEntityTable& mEntities;
  CTupleSubTable* mTables[tableIndex_Count] = {};
  UInt32 mGeneration = 0;
};
