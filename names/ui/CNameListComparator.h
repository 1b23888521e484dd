// The sort order of a name list: by name, type or value, ascending or descending, with
// groups before entries and a secondary key that always sorts ascending.
#pragma once

#include <memory>
#include <vector>

#include "names/SNameTableEntry.h"
#include "packets/MediaSpec.h"
#include "platform/powerplant/LComparator.h"

class CNameTable;
class CNameSubTable;
class CNameListItem;

class CNameListComparator : public LComparator {
 public:
  enum : UInt8 { kByName = 1, kByType = 2, kByValue = 3 };
  enum : UInt16 { kAscending = 1, kDescending = 2 };

  CNameListComparator(CNameTable& inTable, CNameSubTable& inSubTable);

  // The items are CNameListItem pointers, passed by address.
  SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne, UInt32 inSizeTwo) const override;
  bool IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne, UInt32 inSizeTwo) const override;
  std::unique_ptr<LComparator> Clone() const override;

  // Types, then the type's data bytes, then the masks.
  static SInt32 CompareSpec(const CMediaSpec& inX, const CMediaSpec& inY);

  // Gives every item its rank in this order (equal items share one), so that a sort
  // of many items compares ranks alone while UseRanks is on. The order is worked out
  // on keys copied side by side: comparing the items themselves reads entries spread
  // over the whole sub-table.
  void PrepareRanks(const std::vector<CNameListItem*>& inItems);
  void UseRanks(bool inUse) { mUseRanks = inUse; }

  void SetCompareBy(UInt8 inCompareBy) { mCompareBy = inCompareBy; }
  void SetSortOrder(UInt16 inSortOrder) { mSortOrder = inSortOrder; }
  UInt8 GetCompareBy() const { return mCompareBy; }
  UInt16 GetSortOrder() const { return mSortOrder; }

 private:
  SInt32 CompareItems(const CNameListItem* inA, const CNameListItem* inB, UInt8 inBy) const;
  SInt32 Primary(const CNameListItem* inA, const CNameListItem* inB, UInt8 inBy) const;
  const SNameTableEntry* EntryOf(const CNameListItem* inItem) const;
  // The entry's name in place, or the group's copied into the buffer (kNameFieldSize
  // bytes); null for an entry that cannot be reached.
  const char* NameOf(const CNameListItem* inItem, char* ioGroupName) const;

  struct SKey;
  SKey KeyOf(CNameListItem* inItem) const;
  // The order of two keys where their copied bytes decide it; 0 when the items must be
  // compared in full.
  SInt32 CompareKeys(const SKey& inA, const SKey& inB) const;

  CNameTable& mTable;
  CNameSubTable& mSubTable;
  UInt8 mCompareBy = kByName;
  UInt16 mSortOrder = kAscending;
  bool mUseRanks = false;
};
