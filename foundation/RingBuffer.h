// CRingBuffer: a byte ring that stores each write contiguously, wrapping to the start of
// its buffer when the end is too short. It does not frame records: the user keeps its own
// record structure and reads only what it knows to have been written.
#pragma once

#include "platform/toolbox/MacTypes.h"

class CRingBuffer {
 public:
  // Option bit 0: a write that does not fit calls BlockFull and tries again.
  static constexpr UInt8 kBlockWhenFull = 0x01;

  CRingBuffer(SInt32 capacity, UInt8 options);
  virtual ~CRingBuffer();
  CRingBuffer(const CRingBuffer&) = delete;
  CRingBuffer& operator=(const CRingBuffer&) = delete;

  virtual void ForceAllocateMemory();
  // Stores size bytes contiguously (only reserves them for null data) and returns their
  // offset. A size below 1 throws 'asrt'; a write that does not fit throws std::exception
  // unless the options say to block.
  virtual SInt32 WriteData(const void* data, SInt32 size);
  // The next contiguous bytes to read; consumes at most size of them and sets size to the
  // number consumed.
  virtual const void* ReadData(SInt32& size);
  virtual void* GetDataPtr(SInt32 offset) const;
  virtual SInt32 GetContiguousFreeSpace() const;
  // Empties the ring; the buffer stays allocated.
  virtual void Reset();

 protected:
  virtual void* AllocateBuffer(SInt32 size);
  virtual void DestroyBuffer(void* buffer);
  // Hooks for a ring that waits for space or data; the ring calls only BlockFull.
  virtual void BlockFull();
  virtual void BlockEmpty();
  virtual void UnblockFull();
  virtual void UnblockEmpty();

 private:
  // The reader returns to the start; the mark of the end of data goes with it.
  void WrapReader();

  char* mDataPtr = nullptr;
  SInt32 mCapacity;
  UInt32 mWriteOffset = 0;
  UInt32 mReadOffset = 0;
  UInt32 mWrapOffset;
  bool mFull = false;
  UInt8 mOptions;
};
