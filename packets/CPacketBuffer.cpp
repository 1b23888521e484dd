/*
 * Default hooks for packet buffers, totals built from the protected counters, and the size of a
 * stored record, which writers and readers use to step from one record to the next.
 */
#include "packets/CPacketBuffer.h"

#include "foundation/ULog4Cpp.h"
#include "platform/toolbox/DateTimeUtils.h"

CPacketBuffer::CPacketBuffer(UInt8 mediaType) : mMediaType(mediaType) {}

CPacketBuffer::~CPacketBuffer() = default;

OSErr CPacketBuffer::WritePacket(CPacket*, FILTER_ID, UInt16) {
  SignalText_("Write Packet called on buffer which doesn't support writing!");
  return noErr;
}

void CPacketBuffer::ReleasePacket(SInt32) {}

void CPacketBuffer::WrapBuffer() { ResetBuffer(false); }

UInt64 CPacketBuffer::GetPacketsSeen() const {
  return mOverruns + mRollover + UInt64(SInt64(mPacketCount));
}

UInt32 CPacketBuffer::GetDuration() const {
  if (mStartTime == kTimeNotSet) {
    return 0;
  }
  if (mStopTime == kTimeNotSet) {
    UInt32 now = 0;
    GetDateTime(&now);
    // Still running: the start time is in microseconds, so it is scaled to seconds and taken from
    // the current clock's seconds.
    return UInt32(UInt64(now) - mStartTime / 1000000);
  }
  return UInt32((mStopTime - mStartTime) / 1000000);
}

UInt32 CPacketBuffer::GetRecordSize(const CPacket* packet, UInt16 sliceLength) {
  if (packet == nullptr) {
    return 0;
  }
  const UInt32 actual = packet->GetActualLength();
  // A slice of 0, or one longer than the packet, keeps the whole packet.
  const UInt32 n = (sliceLength != 0 && sliceLength < actual) ? sliceLength : actual;
  // A 16-byte header plus data padded to even length: 61 bytes give 16 + 61 + 1 = 78.
  return 16 + n + (n & 1);
}

UInt16 CPacketBuffer::GetPacketSize(const CPacket* packet, UInt16 sliceLength) {
  return UInt16(GetRecordSize(packet, sliceLength));
}

UInt16 CPacketBuffer::GetPacketSize(QuibPacket7* record, UInt16 sliceLength) {
  const CPacket view(0, 0, record, nullptr, false, 0, nullptr);
  return GetPacketSize(&view, sliceLength);
}
