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
class CTreeListItem;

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

  // The items in this order. The order is worked out on keys copied side by side, so
  // that most comparisons of a large list read neither entries spread over the whole
  // sub-table nor names in full.
  std::vector<CTreeListItem*> SortedItems(const std::vector<CNameListItem*>& inItems) const;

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

  CNameTable& mTable;
  CNameSubTable& mSubTable;
  UInt8 mCompareBy = kByName;
  UInt16 mSortOrder = kAscending;
};
