// One row of a name list: a group of the sub-table or one of its entries, by 1-based
// index.
#pragma once

#include <cstddef>

#include "ui/CTreeListItem.h"

class CNameListItem : public CTreeListItem {
 public:
  enum : UInt8 { kGroup = 0, kEntry = 1 };

  CNameListItem(UInt8 inType, SInt32 inIndex, UInt16 inFlags) : CTreeListItem(inFlags), mType(inType), mIndex(inIndex) {}

  // Rows are taken from blocks of a pool shared by the lists (a list of 100,000 names
  // makes and frees them in bulk); the blocks go back once no row is left. Rows are made
  // and freed on the main thread only.
  static void* operator new(std::size_t inSize);
  static void operator delete(void* inItem, std::size_t inSize) noexcept;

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
