// A first-in first-out queue of packet records in one flat block: a packet handler writes
// into it once per packet and idle-time work drains it later. One writer and one reader;
// they may run on different threads (the writer on the file-replay task): a lock guards the
// positions, and a record handed out stays untouched until it is released.
#pragma once

#include <mutex>

#include "packets/CPacketBuffer.h"

class CPacketRingBuffer : public CPacketBuffer {
 public:
  // Throws when the storage cannot be allocated.
  CPacketRingBuffer(UInt8 mediaType, SInt32 size);
  ~CPacketRingBuffer() override;

  OSErr WritePacket(CPacket* packet, FILTER_ID filterID, UInt16 sliceLength) override;
  // The oldest packet (the index must be 0); an empty packet when the ring is empty.
  CPacket GetPacket(SInt32 index, bool copy) const override;
  // Drops the oldest packet (the index must be 0).
  void ReleasePacket(SInt32 index) override;
  OSErr ResetBuffer(bool fullReset) override;
  // 1 while anything is held, else 0: an emptiness test, not a count.
  SInt32 GetPacketCount() const override;
  SInt32 GetBufferSize() const override { return SInt32(mEnd - mStorage); }
  SInt32 GetBufferUsed() const override;
  SPacketMetaData* GetMetaData(SInt32) const override { return nullptr; }

 private:
  UInt8* mStorage = nullptr;
  UInt8* mReadPos = nullptr;
  UInt8* mWritePos = nullptr;
  // Where the records at the end stop after the writer wrapped; null otherwise.
  UInt8* mWrapMark = nullptr;
  UInt8* mEnd = nullptr;
  mutable std::mutex mLock;
};
