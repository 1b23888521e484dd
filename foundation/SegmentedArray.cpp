/*
 * Items are stored in handles of mItemsPerSegment items each, listed in mSegments. m_nAllocCount
 * counts the slots all segments provide, and m_nItemCount those in use. AddItem adds a segment
 * only when every slot is taken, and item access splits the index into a segment number and a slot
 * within it.
 */
#include "foundation/SegmentedArray.h"

#include <cstring>

#include "platform/toolbox/MacMemory.h"

CSegmentedArray::CSegmentedArray(UInt32 inItemSize, UInt16 inItemsPerSegment)
    : mItemSize(inItemSize),
      mItemsPerSegment(inItemsPerSegment),
      mSegments(sizeof(Handle), nullptr, false) {
  SoftAssert_(inItemSize > 0);
  SoftAssert_(inItemsPerSegment > 0);
}

CSegmentedArray::~CSegmentedArray() { RemoveAllSegments(); }

bool CSegmentedArray::AddSegment() {
  if (mItemSize == 0 || mItemsPerSegment == 0) {
    return false;
  }
  UInt64 bytes = UInt64(mItemSize) * mItemsPerSegment;
  // Refuses a segment whose bytes exceed a 32-bit Size, or one that would carry the slot count
  // past kIndex_Last, so that no valid index reaches that special value.
  if (bytes > 0x7FFFFFFF || UInt64(m_nAllocCount) + mItemsPerSegment > kIndex_Last) {
    return false;
  }
  OSErr error = noErr;
  Handle segment = TempNewHandle(Size(bytes), &error);
  if (segment == nullptr) {
    // Only a memory shortage falls back to the application heap; other errors fail.
    if (error != memFullErr) {
      return false;
    }
    segment = NewHandle(Size(bytes));
    if (segment == nullptr) {
      return false;
    }
  }
  try {
    mSegments.AddItem(&segment, 0);
  } catch (...) {
    // The segment is not yet counted, so disposing of it keeps the counts matching the list.
    DisposeHandle(segment);
    return false;
  }
  m_nAllocCount += mItemsPerSegment;
  return true;
}

void CSegmentedArray::RemoveAllSegments() {
  for (UInt32 i = 0; i < mSegments.GetCount(); ++i) {
    Handle segment = nullptr;
    if (mSegments.GetItem(SInt32(i), &segment)) {
      DisposeHandle(segment);
    }
  }
  mSegments.RemoveAllItems();
  m_nAllocCount = 0;
}

bool CSegmentedArray::AddItem(const void* item) {
  if (m_nItemCount == m_nAllocCount && !AddSegment()) {
    return false;
  }
  ++m_nItemCount;
  if (item != nullptr) {
    std::memcpy(GetItemPtr(m_nItemCount - 1), item, mItemSize);
  }
  return true;
}

bool CSegmentedArray::SetItem(UInt32 index, const void* item) {
  SoftAssert_(IsValidIndex(index));
  if (!IsValidIndex(index) || item == nullptr) {
    return false;
  }
  std::memcpy(GetItemPtr(index), item, mItemSize);
  return true;
}

bool CSegmentedArray::GetItem(UInt32 index, void* out) const {
  if (!IsValidIndex(index) || out == nullptr) {
    return false;
  }
  std::memcpy(out, GetItemPtr(index), mItemSize);
  return true;
}

void* CSegmentedArray::GetItemPtr(UInt32 inIndex) const {
  if (m_nItemCount == 0) {
    return nullptr;
  }
  if (inIndex == kIndex_Last) {
    inIndex = m_nItemCount - 1;
  }
  SoftAssert_(IsValidIndex( inIndex ));
  if (!IsValidIndex(inIndex)) {
    return nullptr;
  }
  Handle segment = nullptr;
  if (!mSegments.GetItem(SInt32(inIndex / mItemsPerSegment), &segment) || segment == nullptr) {
    SoftAssert_(segment != nullptr);
    return nullptr;
  }
  // Example: with 4 items of 12 bytes per segment, index 6 is in segment 1 at byte 24.
  return *segment + std::size_t(inIndex % mItemsPerSegment) * mItemSize;
}

void CSegmentedArray::RemoveAllItems() {
  RemoveAllSegments();
  m_nItemCount = 0;
}

UInt32 CSegmentedArray::GetMemoryUsed() const {
  UInt64 segments = mSegments.GetCount();
  // Example: 3 segments of 4 items of 12 bytes give 144 plus 12, which is 156; the 64-bit product
  // is truncated to 32 bits.
  return UInt32(segments * mItemSize * mItemsPerSegment + 4 * segments);
}
