/*
 * CRingBuffer keeps a write offset, a read offset and a wrap mark where the reader's data ends
 * before it goes back to the start. The full flag tells a full ring from an empty one when the
 * offsets are equal. WriteData places each block whole, jumping to offset 0 when the tail is
 * short. ReadData hands out runs that end at the write offset or the wrap mark.
 */
#include "foundation/RingBuffer.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "foundation/ULog4Cpp.h"

CRingBuffer::CRingBuffer(SInt32 capacity, UInt8 options)
    : mCapacity(capacity > 0 ? capacity : 0), mWrapOffset(UInt32(mCapacity)), mOptions(options) {
  SoftAssert_(capacity > 0);
}

CRingBuffer::~CRingBuffer() {
  if (mDataPtr != nullptr) {
    DestroyBuffer(mDataPtr);
  }
}

void CRingBuffer::ForceAllocateMemory() {
  if (mDataPtr == nullptr) {
    mDataPtr = static_cast<char*>(AllocateBuffer(mCapacity));
  }
}

SInt32 CRingBuffer::GetContiguousFreeSpace() const {
  if (mFull) {
    return 0;
  }
  if (mWriteOffset < mReadOffset) {
    return SInt32(mReadOffset - mWriteOffset);
  }
  // Example: capacity 100, read 30, write 80: the tail holds 20 and the start 30, so 30 is
  // returned.
  SInt32 atEnd = mCapacity - SInt32(mWriteOffset);
  SInt32 atStart = SInt32(mReadOffset);
  return atEnd > atStart ? atEnd : atStart;
}

SInt32 CRingBuffer::WriteData(const void* data, SInt32 size) {
  if (size < 1) {
    ThrowCode_(FOUR_CHAR_CODE("asrt"));
  }
  while (GetContiguousFreeSpace() < size) {
    if ((mOptions & kBlockWhenFull) == 0) {
      throw std::length_error("ring buffer: no contiguous room for the write");
    }
    BlockFull();
  }
  if (mDataPtr == nullptr) {
    mDataPtr = static_cast<char*>(AllocateBuffer(mCapacity));
    if (mDataPtr == nullptr) {
      ULog4Cpp::ThrowNull("mDataPtr", __func__, UDebugging::FileName(__FILE__), __LINE__);
    }
  }
  if (mWriteOffset >= mReadOffset && SInt32(mCapacity - SInt32(mWriteOffset)) < size) {
    if (SInt32(mReadOffset) < size && mReadOffset != mWriteOffset) {
      ThrowCode_(FOUR_CHAR_CODE("asrt"));
    }
    if (mReadOffset == mWriteOffset) {
      // An empty ring: nothing lies beyond the old write offset for the reader to skip.
      mReadOffset = 0;
      mWrapOffset = UInt32(mCapacity);
    } else {
      // Example: capacity 100, read 30, write 80 and a 25-byte write: the 20-byte tail is short,
      // so data is marked to end at 80 and the block goes to offset 0, leaving the writer at 25.
      mWrapOffset = mWriteOffset;
    }
    mWriteOffset = 0;
  }
  SInt32 offset = SInt32(mWriteOffset);
  if (data != nullptr) {
    std::memcpy(mDataPtr + offset, data, std::size_t(size));
  }
  mWriteOffset += UInt32(size);
  // A write that ends at the buffer's end leaves the writer at its start, so that a ring
  // read empty again has room.
  if (mWriteOffset == UInt32(mCapacity)) {
    mWriteOffset = 0;
  }
  if (mWriteOffset == mReadOffset) {
    mFull = true;
  }
  return offset;
}

void CRingBuffer::WrapReader() {
  mReadOffset = 0;
  mWrapOffset = UInt32(mCapacity);
}

const void* CRingBuffer::ReadData(SInt32& size) {
  if (mReadOffset == mWrapOffset && mReadOffset != mWriteOffset) {
    WrapReader();
  }
  // When the reader is not behind the writer, a full ring included, the run ends at the wrap mark.
  SInt32 available = mReadOffset < mWriteOffset ? SInt32(mWriteOffset - mReadOffset)
                                                 : SInt32(mWrapOffset - mReadOffset);
  if (size > available) {
    size = available;
  }
  if (size < 0) {
    size = 0;
  }
  const void* result = mDataPtr != nullptr ? mDataPtr + mReadOffset : nullptr;
  mReadOffset += UInt32(size);
  mFull = false;
  // Example: read 30, wrap mark 80 and a request for 50 consume up to 80, and the reader moves
  // back to 0 with the mark reset to the capacity.
  if (mReadOffset == mWrapOffset) {
    WrapReader();
  }
  return result;
}

void* CRingBuffer::GetDataPtr(SInt32 offset) const { return mDataPtr + offset; }

void CRingBuffer::Reset() {
  mWriteOffset = 0;
  mReadOffset = 0;
  mWrapOffset = UInt32(mCapacity);
  mFull = false;
}

void* CRingBuffer::AllocateBuffer(SInt32 size) {
  // Allocation is nothrow, so WriteData can report a failure itself; a zero capacity still gets
  // one byte.
  return new (std::nothrow) char[std::size_t(size > 0 ? size : 1)];
}

void CRingBuffer::DestroyBuffer(void* buffer) { delete[] static_cast<char*>(buffer); }

void CRingBuffer::BlockFull() {}
void CRingBuffer::BlockEmpty() {}
void CRingBuffer::UnblockFull() {}
void CRingBuffer::UnblockEmpty() {}
