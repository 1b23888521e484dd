// The interface through which every holder of packets is read, and its counters.
#pragma once

#include "packets/CPacket.h"
#include "platform/toolbox/MacTypes.h"

// ID of the capture filter that accepted a packet: 0 none, 0xFFFF stored while filtering
// was off.
using FILTER_ID = UInt16;

// Result of a packet write that found no room.
constexpr OSErr kBufferFullErr = 30060;

// The plug-in ID cache of a new index entry says "not resolved yet".
constexpr UInt16 kPacketPluginIDInvalid = 0xFFFF;

// The per-packet index entry of a packet buffer.
struct SPacketMetaData {
  UInt32 fOffset;
  FILTER_ID fFilterID;
  UInt16 fPluginID;
};
static_assert(sizeof(SPacketMetaData) == 8);

class CPacketBuffer {
 public:
  static constexpr UInt64 kTimeNotSet = ~UInt64(0);

  explicit CPacketBuffer(UInt8 mediaType);
  virtual ~CPacketBuffer();
  CPacketBuffer(const CPacketBuffer&) = delete;
  CPacketBuffer& operator=(const CPacketBuffer&) = delete;

  // 0 on success, kBufferFullErr or an operating-system error otherwise.
  virtual OSErr WritePacket(CPacket* packet, FILTER_ID filterID, UInt16 sliceLength);
  virtual CPacket GetPacket(SInt32 index, bool copy) const = 0;
  virtual void ReleasePacket(SInt32 index);
  virtual void WrapBuffer();
  virtual OSErr ResetBuffer(bool fullReset) = 0;
  virtual void SetSlicing(UInt16 slicing) { mSlicing = slicing; }
  virtual UInt16 GetSlicing() const { return mSlicing; }
  virtual UInt64 GetRollover() const { return mRollover; }
  virtual SInt32 GetPacketCount() const { return mPacketCount; }
  // Overruns + rollover + packets held.
  virtual UInt64 GetPacketsSeen() const;
  virtual UInt64 GetPacketOverruns() const { return mOverruns; }
  virtual UInt64 GetStartTime() const { return mStartTime; }
  // Seconds since 1904 of the start time (low 32 bits).
  virtual UInt32 GetStartDateTime() const { return UInt32(mStartTime / 1000000); }
  virtual UInt32 GetDuration() const;
  virtual void SetStartTime(UInt64 time) { mStartTime = time; }
  virtual void SetStopTime(UInt64 time) { mStopTime = time; }
  virtual SInt32 GetFirstPacketNumber() const { return SInt32(UInt32(mRollover) + 1); }
  virtual SInt32 GetLastPacketNumber() const {
    return SInt32(UInt32(mRollover) + UInt32(mPacketCount));
  }
  virtual SInt32 GetBufferSize() const = 0;
  virtual SInt32 GetBufferUsed() const = 0;
  virtual bool IsBufferFull() const { return mBufferFull; }
  // Null when the index is not held.
  virtual SPacketMetaData* GetMetaData(SInt32 index) const = 0;
  virtual bool IsWriteEnabled() const { return true; }
  virtual bool IsReadEnabled() const { return true; }
  virtual void SetMediaType(UInt8 mediaType) { mMediaType = mediaType; }
  virtual UInt8 GetMediaType() const { return mMediaType; }
  virtual void SetPhysMedium(UInt8 physMedium) { mPhysMedium = physMedium; }
  virtual UInt8 GetPhysMedium() const { return mPhysMedium; }
  virtual SInt32 PacketIndexToPacketNumber(SInt32 index) const {
    return SInt32(UInt32(mRollover) + UInt32(index) + 1);
  }
  virtual SInt32 PacketNumberToPacketIndex(SInt32 number) const {
    return SInt32(UInt32(number) - UInt32(mRollover) - 1);
  }
  virtual void IncrementOverruns() { ++mOverruns; }

  // Called by CPacket for the slot a packet points into; they do nothing here.
  void AddPacketLock(UInt32 index) const { (void)index; }
  void ReleasePacketLock(UInt32 index) const { (void)index; }

  // Bytes a record takes when written with sliceLength: 16 + n + (n & 1).
  static UInt16 GetPacketSize(const CPacket* packet, UInt16 sliceLength);
  static UInt16 GetPacketSize(QuibPacket7* record, UInt16 sliceLength);
  // The same without the 16-bit wrap of records near 64 KB.
  static UInt32 GetRecordSize(const CPacket* packet, UInt16 sliceLength);

 protected:
  // The slice a write applies: the argument, capped by the buffer's slicing.
  UInt16 EffectiveSlice(UInt16 sliceLength) const {
    if (mSlicing != 0 && (sliceLength == 0 || sliceLength > mSlicing)) {
      return mSlicing;
    }
    return sliceLength;
  }

  UInt64 mOverruns = 0;
  UInt64 mRollover = 0;
  UInt64 mStartTime = kTimeNotSet;
  UInt64 mStopTime = kTimeNotSet;
  SInt32 mPacketCount = 0;
  UInt16 mSlicing = 0;
  bool mBufferFull = false;
  UInt8 mMediaType = 0;
  UInt8 mPhysMedium = 0;
};
