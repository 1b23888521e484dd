// CSegmentedArray: fixed-size items kept in separately allocated segments of a fixed
// number of items each, so the array grows without moving what it holds. Segments come
// from temporary memory first, then from the application heap.
#pragma once

#include "foundation/ArrayEx.h"
#include "platform/toolbox/MacTypes.h"

class CSegmentedArray {
 public:
  static constexpr UInt32 kIndex_Invalid = 0xFFFFFFFFu;
  // As an argument of GetItemPtr: the last item.
  static constexpr UInt32 kIndex_Last = 0xEFFFFFFFu;

  CSegmentedArray(UInt32 itemSize, UInt16 itemsPerSegment);
  ~CSegmentedArray();
  CSegmentedArray(const CSegmentedArray&) = delete;
  CSegmentedArray& operator=(const CSegmentedArray&) = delete;

  UInt32 GetCount() const { return m_nItemCount; }
  bool IsValidIndex(UInt32 index) const { return index < m_nItemCount; }

  // Appends one item (left uninitialised for a null pointer); false when no segment can
  // be had.
  bool AddItem(const void* item);
  bool SetItem(UInt32 index, const void* item);
  bool GetItem(UInt32 index, void* out) const;
  // Valid only until the next memory allocation.
  void* GetItemPtr(UInt32 index) const;
  void RemoveAllItems();
  // Segment bytes plus 4 bytes per segment for its entry in the segment list.
  UInt32 GetMemoryUsed() const;

 protected:
  bool AddSegment();
  void RemoveAllSegments();

 private:
  UInt32 mItemSize;
  UInt16 mItemsPerSegment;
  UInt32 m_nItemCount = 0;
  UInt32 m_nAllocCount = 0;
  CArrayEx mSegments;
};
