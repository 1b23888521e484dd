// One row of a name list: a group of the sub-table or one of its entries, by 1-based
// index.
#pragma once

#include "ui/CTreeListItem.h"

class CNameListItem : public CTreeListItem {
 public:
  enum : UInt8 { kGroup = 0, kEntry = 1 };

  CNameListItem(UInt8 inType, SInt32 inIndex, UInt16 inFlags) : CTreeListItem(inFlags), mType(inType), mIndex(inIndex) {}

  void GetItemInfo(UInt8& outType, SInt32& outIndex) const {
    outType = mType;
    outIndex = mIndex;
  }
  UInt8 GetItemType() const { return mType; }
  SInt32 GetIndex() const { return mIndex; }
  bool IsGroup() const { return mType == kGroup; }
  void DecrementIndex() { --mIndex; }

 private:
  UInt8 mType;
  SInt32 mIndex;
};
