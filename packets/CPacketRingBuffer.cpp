/*
 * Packet records lie back to back in one block: the writer appends at mWritePos and the reader
 * consumes from mReadPos. When the tail has no room, the writer moves to the front and mWrapMark
 * marks where the data at the end stops; the reader jumps to the front on reaching it. Equal
 * positions always mean empty. Each step, in writing or in releasing, is the record size from
 * GetRecordSize.
 */
#include "packets/CPacketRingBuffer.h"

#include "foundation/ULog4Cpp.h"
#include "platform/toolbox/MacMemory.h"

CPacketRingBuffer::CPacketRingBuffer(UInt8 mediaType, SInt32 size) : CPacketBuffer(mediaType) {
  // A size of 0 or less gives an empty block, in which every write counts as an overrun.
  const Size bytes = size > 0 ? Size(size) : 0;
  Ptr block = NewPtr(bytes);
  if (block == nullptr || MemError() != noErr) {
    if (block != nullptr) {
      DisposePtr(block);
    }
    // One retry; after that, a null block or a memory error throws.
    block = NewPtr(bytes);
    if (block == nullptr) {
      ULog4Cpp::ThrowNull("mRingBuffer", __func__, UDebugging::FileName(__FILE__), __LINE__);
    }
    if (const OSErr err = MemError(); err != noErr) {
      DisposePtr(block);
      ThrowCode_(err);
    }
  }
  mStorage = reinterpret_cast<UInt8*>(block);
  mEnd = mStorage + bytes;
  mReadPos = mWritePos = mStorage;
}

CPacketRingBuffer::~CPacketRingBuffer() { DisposePtr(reinterpret_cast<Ptr>(mStorage)); }

OSErr CPacketRingBuffer::WritePacket(CPacket* packet, FILTER_ID, UInt16 sliceLength) {
  if (packet == nullptr || !packet->IsValid()) {
    return paramErr;
  }
  const UInt16 slice = EffectiveSlice(sliceLength);
  const UInt32 size = GetRecordSize(packet, slice);
  const std::lock_guard<std::mutex> hold(mLock);
  UInt8* at = nullptr;
  if (mWritePos >= mReadPos) {
    if (UInt32(mEnd - mWritePos) > size) {
      at = mWritePos;
    } else if (UInt32(mReadPos - mStorage) > size) {
      // Example: a 100-byte block, the writer at 90, the reader at 40 and a 20-byte record. The
      // tail of 10 is too small and the front of 40 fits, so the mark is 90.
      mWrapMark = mWritePos;
      mWritePos = mStorage;
      if (mReadPos == mWrapMark) {
        // The ring was empty: both positions start over at the front.
        mReadPos = mStorage;
        mWrapMark = nullptr;
      }
      at = mStorage;
    }
  } else if (UInt32(mReadPos - mWritePos) > size) {
    at = mWritePos;
  }
  if (at == nullptr) {
    IncrementOverruns();
    return kBufferFullErr;
  }
  packet->CopyToBuffer(at, slice);
  mWritePos = at + size;
  ++mPacketCount;
  return noErr;
}

CPacket CPacketRingBuffer::GetPacket(SInt32 index, bool copy) const {
  if (index != 0) {
    SignalText_("!(inIndex == index_First)");
  }
  const std::lock_guard<std::mutex> hold(mLock);
  if (mReadPos == mWritePos) {
    return CPacket();
  }
  return CPacket(GetMediaType(), GetPhysMedium(), reinterpret_cast<QuibPacket7*>(mReadPos), nullptr,
                 copy, 0, nullptr);
}

void CPacketRingBuffer::ReleasePacket(SInt32 index) {
  if (index != 0) {
    SignalText_("!(inIndex == index_First)");
  }
  const std::lock_guard<std::mutex> hold(mLock);
  if (mReadPos == mWritePos) {
    return;
  }
  const CPacket view(GetMediaType(), GetPhysMedium(), reinterpret_cast<QuibPacket7*>(mReadPos),
                     nullptr, false, 0, nullptr);
  mReadPos += GetRecordSize(&view, 0);
  // Past the wrap mark the tail is drained, so reading continues at the front.
  if (mWrapMark != nullptr && mReadPos >= mWrapMark) {
    mReadPos = mStorage;
    mWrapMark = nullptr;
  }
  --mPacketCount;
}

OSErr CPacketRingBuffer::ResetBuffer(bool fullReset) {
  const std::lock_guard<std::mutex> hold(mLock);
  mReadPos = mWritePos = mStorage;
  mWrapMark = nullptr;
  mPacketCount = 0;
  if (fullReset) {
    // Only a full reset clears overruns; WrapBuffer passes false.
    mOverruns = 0;
  }
  return noErr;
}

SInt32 CPacketRingBuffer::GetPacketCount() const {
  const std::lock_guard<std::mutex> hold(mLock);
  return mReadPos != mWritePos ? 1 : 0;
}

SInt32 CPacketRingBuffer::GetBufferUsed() const {
  const std::lock_guard<std::mutex> hold(mLock);
  if (mWritePos < mReadPos) {
    // Wrapped: the bytes from the reader to the mark plus the front up to the writer. In the
    // example above, after the write, this is 50 + 20 = 70.
    return SInt32((mWrapMark - mReadPos) + (mWritePos - mStorage));
  }
  return SInt32(mWritePos - mReadPos);
}
