#include "capture/CRingBufferContiguous.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <log4cpp/Category.hh>

#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"

// The helpers below are inline: the library is built position-independent, and the
// compiler does not inline a function another module could replace.
namespace {

log4cpp::Category* gRingBufferContiguousLog = &log4cpp::Category::getInstance("CRingBufferContiguous");

// Words of the region may lie at any address and are shared with another process: they
// are copied, never dereferenced as typed values, and fenced where a tag or head hands a
// block from one side to the other.
UInt32 LoadWord(const UInt8* p) {
  UInt32 value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

void StoreWord(UInt8* p, UInt32 value) { std::memcpy(p, &value, sizeof value); }

}  // namespace

void CRingBufferContiguous::ReportDamage(const char* inFormat, ...) {
  const bool first = !mDamaged.exchange(true, std::memory_order_relaxed);
  if (!first && !gRingBufferContiguousLog->isDebugEnabled()) {
    return;
  }
  char text[256];
  va_list arguments;
  va_start(arguments, inFormat);
  std::vsnprintf(text, sizeof text, inFormat, arguments);
  va_end(arguments);
  if (first) {
    gRingBufferContiguousLog->error("%s (the ring is damaged; its further faults are not logged)", text);
  } else {
    gRingBufferContiguousLog->debug("%s", text);
  }
}

CRingBufferContiguous::XOverflow::XOverflow() : std::runtime_error("OK: buffer overflow") {}

CRingBufferContiguous::StWriteBuffer::StWriteBuffer(CRingBufferContiguous& inRingBuffer,
                                                    unsigned long inByteCount)
    : mRingBuffer(inRingBuffer), mWriteBuffer(inRingBuffer.AcquireWriteBuffer(inByteCount)) {}

CRingBufferContiguous::StWriteBuffer::~StWriteBuffer() { mRingBuffer.ReleaseWriteBuffer(); }

CRingBufferContiguous::StReadBuffer::StReadBuffer(CRingBufferContiguous& inRingBuffer)
    : mRingBuffer(inRingBuffer), mReadBuffer(nullptr), mByteCount(0) {
  mReadBuffer = mRingBuffer.AcquireReadBuffer(mByteCount);
}

CRingBufferContiguous::StReadBuffer::~StReadBuffer() {
  if (mReadBuffer != nullptr) {
    mRingBuffer.ReleaseReadBuffer();
  }
}

CRingBufferContiguous::CRingBufferContiguous(void* inBuffer,
                                             unsigned long inBufferCapacityByteCount) {
  if (inBuffer == nullptr) {
    ULog4Cpp::ThrowNull("inBuffer", __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  if (inBufferCapacityByteCount < kMinCapacityByteCount) {
    throw std::invalid_argument("inBufferCapacityByteCount < kMinCapacityByteCount");
  }
  if (inBufferCapacityByteCount < kMinUsableByteCount) {
    throw std::invalid_argument("inBufferCapacityByteCount leaves no room for a block tag");
  }
  if (inBufferCapacityByteCount > kMaxCapacityByteCount) {
    throw std::invalid_argument("inBufferCapacityByteCount > kMaxCapacityByteCount");
  }
  UInt8* region = static_cast<UInt8*>(inBuffer);
  mState = static_cast<State*>(inBuffer);
  mPreBufferPicket = region + sizeof(State);
  mBufferBegin = mPreBufferPicket + 4;
  mBufferEnd = region + inBufferCapacityByteCount - 4;
  mPostBufferPicket = mBufferEnd;
  mCapacityByteCount = UInt32(inBufferCapacityByteCount - kMinCapacityByteCount);

  StoreHead(&mState->mReadHead, 0);
  StoreHead(&mState->mWriteHead, 0);
  StoreWord(mPreBufferPicket, kPreBufferPicket);
  StoreWord(mPostBufferPicket, kPostBufferPicket);
  StoreTag(0, kTagEmpty);
  mDebug = gRingBufferContiguousLog->isDebugEnabled();
  if (mDebug) {
    gRingBufferContiguousLog->debug("CRingBufferContiguous() inBufferCapacityByteCount=%lu",
                inBufferCapacityByteCount);
  }
}

CRingBufferContiguous::~CRingBufferContiguous() = default;

inline UInt32 CRingBufferContiguous::LoadTag(UInt32 inOffset) const {
  UInt32 tag = LoadWord(mBufferBegin + inOffset);
  std::atomic_thread_fence(std::memory_order_acquire);
  return tag;
}

inline void CRingBufferContiguous::StoreTag(UInt32 inOffset, UInt32 inTag) {
  std::atomic_thread_fence(std::memory_order_release);
  StoreWord(mBufferBegin + inOffset, inTag);
}

inline SInt64 CRingBufferContiguous::LoadHead(const SInt64* inHead) const {
  SInt64 value;
  std::memcpy(&value, inHead, sizeof value);
  std::atomic_thread_fence(std::memory_order_acquire);
  return value;
}

inline void CRingBufferContiguous::StoreHead(SInt64* inHead, SInt64 inValue) {
  std::atomic_thread_fence(std::memory_order_release);
  std::memcpy(inHead, &inValue, sizeof inValue);
}

inline bool CRingBufferContiguous::ValidHead(SInt64 inHead, UInt32& outOffset) const {
  if (inHead < 0 || UInt64(inHead) + 4 > mCapacityByteCount) {
    return false;
  }
  outOffset = UInt32(inHead);
  return true;
}

inline bool CRingBufferContiguous::BlockFits(UInt32 inOffset, UInt64 inByteCount) const {
  return UInt64(inOffset) + inByteCount + 16 <= mCapacityByteCount;
}

inline bool CRingBufferContiguous::FindRoom(UInt32 inWriteHead, UInt32 inReadHead,
                                            UInt64 inNeeded, UInt32& outStart,
                                            bool& outWrapped) const {
  outStart = inWriteHead;
  outWrapped = false;
  if (inWriteHead + inNeeded > mCapacityByteCount) {
    // The block goes to the start of the data area, which must be free and lie wholly in
    // front of the reader. A read head of 0 while the writer stands further on means the
    // reader has not yet moved past the block at 0 (it may be releasing it right now: its
    // 'emty' tag is stored before the head moves), so nothing may be written there yet.
    // A read head beyond the writer means the reader is a lap behind; it may only look
    // so because the head is an old one, and then its lap's start is not free either.
    if (inWriteHead < inReadHead || LoadTag(0) != kTagEmpty || inReadHead == 0 ||
        inNeeded > inReadHead) {
      return false;
    }
    outStart = 0;
    outWrapped = true;
  } else if (inWriteHead < inReadHead && inWriteHead + inNeeded > inReadHead) {
    // One lap ahead of the reader: the block must end in front of it.
    return false;
  }
  return true;
}

void* CRingBufferContiguous::AcquireWriteBuffer(unsigned long inByteCount) {
  void* block = TryAcquireWriteBuffer(inByteCount);
  if (block == nullptr) {
    throw XOverflow();
  }
  return block;
}

void* CRingBufferContiguous::TryAcquireWriteBuffer(unsigned long inByteCount) {
  if (mDebug) {
    gRingBufferContiguousLog->debug("AcquireWriteBuffer() inByteCount=%lu", inByteCount);
  }
  UInt32 writeHead = 0;
  UInt32 readHead = 0;
  if (mWriter.mBatched) {
    writeHead = mWriter.mLocalHead;
    readHead = mWriter.mCachedReadHead;
  } else if (!ValidHead(LoadHead(&mState->mWriteHead), writeHead) ||
             !ValidHead(LoadHead(&mState->mReadHead), readHead)) {
    ReportDamage("AcquireWriteBuffer() ring heads out of range, refusing to write");
    return nullptr;
  }
  if (inByteCount > mCapacityByteCount) {
    return nullptr;
  }
  const UInt64 needed = UInt64(inByteCount) + 16;
  if (needed > mCapacityByteCount) {
    return nullptr;
  }

  UInt32 start = 0;
  bool wrapped = false;
  if (!FindRoom(writeHead, readHead, needed, start, wrapped)) {
    if (!mWriter.mBatched) {
      return nullptr;
    }
    // The reader may be waiting for blocks not yet published.
    if (mWriter.mUnpublished != 0) {
      PublishWriteHead();
    }
    // The reader's head read last may be old: look again before refusing.
    if (!ValidHead(LoadHead(&mState->mReadHead), readHead)) {
      ReportDamage("AcquireWriteBuffer() read head out of range, refusing to write");
      return nullptr;
    }
    mWriter.mCachedReadHead = readHead;
    if (!FindRoom(writeHead, readHead, needed, start, wrapped)) {
      return nullptr;
    }
  }

  const UInt32 count = UInt32(inByteCount);
  StoreWord(mBufferBegin + start, kTagEmpty);
  StoreWord(mBufferBegin + start + 4, count);
  StoreWord(mBufferBegin + start + 8 + count, kTagEndPicket);
  StoreWord(mBufferBegin + start + 12 + count, kTagEmpty);
  if (wrapped) {
    StoreTag(writeHead, kTagWrap);
    if (mWriter.mBatched) {
      mWriter.mLocalHead = 0;
    } else {
      StoreHead(&mState->mWriteHead, 0);
    }
  }
  mWriter.mAcquired = true;
  mWriter.mAcquiredOffset = start;
  mWriter.mAcquiredByteCount = count;
  return mBufferBegin + start + 8;
}

void CRingBufferContiguous::ReleaseWriteBuffer() {
  if (!mWriter.mAcquired) {
    gRingBufferContiguousLog->debug("ReleaseWriteBuffer() called without an acquired block");
    return;
  }
  mWriter.mAcquired = false;
  StoreTag(mWriter.mAcquiredOffset, kTagBegin);
  const UInt32 next =
      mWriter.mAcquiredOffset + UInt32(CalculatePicketedByteCount(mWriter.mAcquiredByteCount));
  if (mWriter.mBatched) {
    mWriter.mLocalHead = next;
    if (++mWriter.mUnpublished >= kBlocksPerPublish) {
      PublishWriteHead();
    }
  } else {
    StoreHead(&mState->mWriteHead, next);
  }
  if (mDebug) {
    gRingBufferContiguousLog->debug("ReleaseWriteBuffer() byteCount=%u", mWriter.mAcquiredByteCount);
  }
}

void* CRingBufferContiguous::AcquireReadBuffer(unsigned long& outByteCount) {
  outByteCount = 0;
  UInt32 readHead = 0;
  if (mReader.mBatched) {
    readHead = mReader.mLocalHead;
    if (readHead == mReader.mCachedWriteHead) {
      // Empty as far as this side knows: only the writer's head says more, and the block
      // tags stay untouched until it does.
      UInt32 writeHead = 0;
      if (!ValidHead(LoadHead(&mState->mWriteHead), writeHead)) {
        ReportDamage("AcquireReadBuffer() write head out of range, ring reads as empty");
        return nullptr;
      }
      mReader.mCachedWriteHead = writeHead;
      if (writeHead == readHead) {
        return nullptr;
      }
    }
  } else if (!ValidHead(LoadHead(&mState->mReadHead), readHead)) {
    ReportDamage("AcquireReadBuffer() read head out of range, ring reads as empty");
    return nullptr;
  }
  UInt32 tag = LoadTag(readHead);
  if (tag == kTagWrap) {
    readHead = 0;
    if (mReader.mBatched) {
      mReader.mLocalHead = 0;
      if (mReader.mCachedWriteHead == 0) {
        return nullptr;
      }
    } else {
      StoreHead(&mState->mReadHead, 0);
    }
    tag = LoadTag(0);
  }
  if (tag != kTagBegin) {
    return nullptr;
  }
  const UInt32 count = LoadWord(mBufferBegin + readHead + 4);
  if (!BlockFits(readHead, count)) {
    ReportDamage("AcquireReadBuffer() block at %u claims %u bytes, past the end of the ring",
                readHead, count);
    return nullptr;
  }
  outByteCount = count;
  if (mDebug) {
    gRingBufferContiguousLog->debug("AcquireReadBuffer() outByteCount=%u", count);
  }
  if (mReader.mBatched) {
    mReader.mAcquired = true;
    mReader.mAcquiredOffset = readHead;
    mReader.mAcquiredByteCount = count;
  }
  return mBufferBegin + readHead + 8;
}

void CRingBufferContiguous::ReleaseReadBuffer() {
  if (mReader.mBatched && mReader.mAcquired && mReader.mAcquiredOffset == mReader.mLocalHead) {
    // The block was checked when it was taken, and the writer leaves it alone until its
    // tag says it is free: nothing needs reading again.
    mReader.mAcquired = false;
    StoreTag(mReader.mAcquiredOffset, kTagEmpty);
    mReader.mLocalHead =
        mReader.mAcquiredOffset + UInt32(CalculatePicketedByteCount(mReader.mAcquiredByteCount));
    return;
  }
  mReader.mAcquired = false;
  UInt32 readHead = 0;
  if (mReader.mBatched) {
    readHead = mReader.mLocalHead;
  } else if (!ValidHead(LoadHead(&mState->mReadHead), readHead)) {
    ReportDamage("ReleaseReadBuffer() read head out of range");
    return;
  }
  const UInt32 tag = LoadTag(readHead);
  if (tag != kTagBegin) {
    if (mDebug) {
      gRingBufferContiguousLog->debug(tag == kTagEmpty ? "ReleaseReadBuffer() called when read head at an empty block"
                                   : "ReleaseReadBuffer() called when read head does not point "
                                     "at a block");
    }
    return;
  }
  const UInt32 count = LoadWord(mBufferBegin + readHead + 4);
  if (!BlockFits(readHead, count)) {
    ReportDamage("ReleaseReadBuffer() block at %u claims %u bytes, past the end of the ring",
                readHead, count);
    return;
  }
  // The block is marked free before the head moves on: once the writer sees the new head
  // it may reuse these bytes.
  StoreTag(readHead, kTagEmpty);
  const UInt32 next = readHead + UInt32(CalculatePicketedByteCount(count));
  if (mReader.mBatched) {
    mReader.mLocalHead = next;
  } else {
    StoreHead(&mState->mReadHead, next);
  }
  if (mDebug) {
    gRingBufferContiguousLog->debug("ReleaseReadBuffer() byteCount=%u", count);
  }
}

bool CRingBufferContiguous::BeginWriteBatch() {
  if (mWriter.mBatched) {
    return true;
  }
  if (!ValidHead(LoadHead(&mState->mWriteHead), mWriter.mLocalHead) ||
      !ValidHead(LoadHead(&mState->mReadHead), mWriter.mCachedReadHead)) {
    ReportDamage("BeginWriteBatch() ring heads out of range, refusing to write");
    return false;
  }
  mWriter.mBatched = true;
  mWriter.mUnpublished = 0;
  mWriter.mPublishedHead = mWriter.mLocalHead;
  return true;
}

void CRingBufferContiguous::EndWriteBatch() {
  if (!mWriter.mBatched) {
    return;
  }
  mWriter.mBatched = false;
  // A batch that wrote nothing leaves the heads' cache line alone.
  if (mWriter.mLocalHead != mWriter.mPublishedHead) {
    PublishWriteHead();
  }
}

void CRingBufferContiguous::PublishWriteHead() {
  mWriter.mUnpublished = 0;
  mWriter.mPublishedHead = mWriter.mLocalHead;
  StoreHead(&mState->mWriteHead, mWriter.mLocalHead);
}

bool CRingBufferContiguous::BeginReadBatch() {
  if (mReader.mBatched) {
    return true;
  }
  if (!ValidHead(LoadHead(&mState->mReadHead), mReader.mLocalHead) ||
      !ValidHead(LoadHead(&mState->mWriteHead), mReader.mCachedWriteHead)) {
    ReportDamage("BeginReadBatch() ring heads out of range, ring reads as empty");
    return false;
  }
  mReader.mBatched = true;
  mReader.mBatchStartHead = mReader.mLocalHead;
  return true;
}

void CRingBufferContiguous::EndReadBatch() {
  if (!mReader.mBatched) {
    return;
  }
  mReader.mBatched = false;
  mReader.mAcquired = false;
  // A reader polling an empty ring leaves the heads' cache line to the writer.
  if (mReader.mLocalHead != mReader.mBatchStartHead) {
    StoreHead(&mState->mReadHead, mReader.mLocalHead);
  }
}

void CRingBufferContiguous::CheckPickets() const {
  if (LoadWord(mPreBufferPicket) != kPreBufferPicket) {
    Log();
    throw std::runtime_error("buffer start overwritten");
  }
  if (LoadWord(mPostBufferPicket) != kPostBufferPicket) {
    Log();
    throw std::runtime_error("buffer end overwritten");
  }
}

void CRingBufferContiguous::Log() const { Log(*gRingBufferContiguousLog); }

void CRingBufferContiguous::Log(log4cpp::Category& ioLog) const {
  if (!ioLog.isDebugEnabled()) {
    return;
  }
  std::ostringstream text;
  text << "Log()\n" << hexDump(mPreBufferPicket, mCapacityByteCount + 8, 32);
  text << " mState=" << static_cast<const void*>(mState)
       << " mBufferBegin=" << static_cast<const void*>(mBufferBegin)
       << " mBufferEnd=" << static_cast<const void*>(mBufferEnd)
       << " mCapacityByteCount=" << mCapacityByteCount
       << " mPreBufferPicket=" << static_cast<const void*>(mPreBufferPicket)
       << " mPostBufferPicket=" << static_cast<const void*>(mPostBufferPicket)
       << " mReadHead=" << LoadHead(&mState->mReadHead)
       << " mWriteHead=" << LoadHead(&mState->mWriteHead);
  ioLog.debug(text.str());
}
