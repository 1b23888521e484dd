/*
 * Stores items of differing sizes back to back in one handle. mOffsets holds each item's start
 * plus one final entry for the end, so item n spans mOffsets[n-1] up to mOffsets[n]. Each storage
 * method moves the bytes first. It then shifts the offsets after the changed range by the same
 * byte delta, which keeps that rule true.
 */
#include "platform/powerplant/LVariableArray.h"

#include <cstring>
#include <new>

#include "platform/powerplant/UDebugging.h"
#include "platform/toolbox/MacMemory.h"

LVariableArray::LVariableArray(LComparator* inComparator, bool inKeepSorted)
    : LArray(VariableSizeTag{}, inComparator, inKeepSorted) {}

LVariableArray::~LVariableArray() = default;

UInt32 LVariableArray::GetItemSize(ArrayIndexT inIndex) const {
  inIndex = Resolve(inIndex);
  if (!ValidIndex(inIndex)) {
    return 0;
  }
  return UInt32(mOffsets[size_t(inIndex)] - mOffsets[size_t(inIndex - 1)]);
}

void* LVariableArray::GetItemPtr(ArrayIndexT inIndex) const {
  inIndex = Resolve(inIndex);
  if (!ValidIndex(inIndex) || *mItemsH == nullptr) {
    return nullptr;
  }
  return *mItemsH + mOffsets[size_t(inIndex - 1)];
}

void LVariableArray::InsertStorage(UInt32 inCount, ArrayIndexT inAtIndex, const void* inItem,
                                   UInt32 inItemSize) {
  Size bytes = Size(inCount) * Size(inItemSize);
  try {
    // Room for the offsets is reserved and the handle is grown before any byte moves, so a failure
    // at these two steps leaves the array unchanged.
    mOffsets.reserve(mOffsets.size() + inCount);
  } catch (const std::bad_alloc&) {
    Throw_(memFullErr);
  }
  Reserve(mDataStored + bytes);

  size_t first = size_t(inAtIndex - 1);
  Size start = mOffsets[first];
  if (bytes > 0) {
    char* at = *mItemsH + start;
    std::memmove(at + bytes, at, size_t(mDataStored - start));
    for (UInt32 i = 0; i < inCount; ++i) {
      std::memcpy(at + Size(i) * Size(inItemSize), inItem, inItemSize);
    }
  }
  mDataStored += bytes;

  // Example: offsets 0,4,10, inserting 2 items of 3 bytes at index 2. start is 4 and bytes is 6,
  // and the old bytes 4..10 move to 10..16. The offsets from index 1 on become 0,10,16, and
  // inserting 4,7 gives 0,4,7,10,16.
  for (size_t i = first; i < mOffsets.size(); ++i) {
    mOffsets[i] += bytes;
  }
  std::vector<Size> added(inCount);
  for (UInt32 i = 0; i < inCount; ++i) {
    added[i] = start + Size(i) * Size(inItemSize);
  }
  mOffsets.insert(mOffsets.begin() + std::ptrdiff_t(first), added.begin(), added.end());
}

void LVariableArray::RemoveStorage(UInt32 inCount, ArrayIndexT inAtIndex) {
  size_t first = size_t(inAtIndex - 1);
  Size start = mOffsets[first];
  // end is where the item after the last removed one starts, or the final entry when removing
  // through the last item.
  Size end = mOffsets[first + inCount];
  Size bytes = end - start;
  if (bytes > 0) {
    std::memmove(*mItemsH + start, *mItemsH + end, size_t(mDataStored - end));
  }
  mDataStored -= bytes;
  // Example: offsets 0,4,7,10,16, removing 2 items at index 2. Bytes 10..16 move to 4, and erasing
  // entries 1 and 2 leaves 0,10,16. Subtracting 6 from index 1 on gives 0,4,10.
  mOffsets.erase(mOffsets.begin() + std::ptrdiff_t(first),
                 mOffsets.begin() + std::ptrdiff_t(first + inCount));
  for (size_t i = first; i < mOffsets.size(); ++i) {
    mOffsets[i] -= bytes;
  }
  // The handle shrinks only when mLockCount is 0 and it holds more than twice the data plus 1024
  // bytes.
  if (mLockCount == 0 && GetHandleSize(mItemsH) > 2 * mDataStored + 1024) {
    SetHandleSize(mItemsH, mDataStored);
  }
}

void LVariableArray::AssignStorage(UInt32 inCount, ArrayIndexT inAtIndex, const void* inValue,
                                   UInt32 inItemSize) {
  size_t first = size_t(inAtIndex - 1);
  Size start = mOffsets[first];
  Size end = mOffsets[first + inCount];
  Size newBytes = Size(inCount) * Size(inItemSize);
  Size delta = newBytes - (end - start);
  // A negative delta needs no room, since the tail only moves down.
  if (delta > 0) {
    Reserve(mDataStored + delta);
  }
  // Taken after Reserve, so it points at the block as Reserve leaves it.
  char* base = *mItemsH;
  if (delta != 0 && mDataStored > end) {
    std::memmove(base + end + delta, base + end, size_t(mDataStored - end));
  }
  for (UInt32 i = 0; i < inCount; ++i) {
    if (inItemSize > 0) {
      std::memcpy(base + start + Size(i) * Size(inItemSize), inValue, inItemSize);
    }
    // Example: offsets 0,4,10,16, assigning one 2-byte item at index 2, so delta is -4. Bytes
    // 10..16 move to 6, entry 1 stays 4, and the later entries drop by 4, giving 0,4,6,12.
    mOffsets[first + i] = start + Size(i) * Size(inItemSize);
  }
  for (size_t i = first + inCount; i < mOffsets.size(); ++i) {
    mOffsets[i] += delta;
  }
  mDataStored += delta;
}

void LVariableArray::Reorder(const std::vector<ArrayIndexT>& inOrder) {
  // Data and offsets are copied first because writing items into their new places overwrites bytes
  // and offsets still to be read. inOrder[i] is the 1-based old index of the item that moves to
  // position i + 1.
  std::vector<char> copy(*mItemsH, *mItemsH + mDataStored);
  std::vector<Size> offsets(mOffsets);
  char* base = *mItemsH;
  Size out = 0;
  for (size_t i = 0; i < inOrder.size(); ++i) {
    size_t from = size_t(inOrder[i] - 1);
    Size length = offsets[from + 1] - offsets[from];
    if (length > 0) {
      std::memcpy(base + out, copy.data() + offsets[from], size_t(length));
    }
    mOffsets[i] = out;
    out += length;
  }
  mOffsets[inOrder.size()] = out;
}
