// CRingBufferContiguous: a lock-free ring of variable-length blocks laid over a region of
// memory shared by one writer process and one reader process. Every block lies in one
// piece, so the reader works on it in place.
//
// Region of T bytes: s64 read head, s64 write head, picket 'BEGN', data area of T - 24
// bytes, picket 'ENDO'. Block at data offset p with n bytes: tag ('emty', 'begn' or
// 'wrap'), u32 n, the n bytes, 'endo', then the next block's tag 'emty'. Words are in the
// machine's byte order and may lie at any address.
//
// The other side of a ring is another process: every head and byte count read from the
// region is checked before it is used as an offset, and a region whose heads or counts do
// not make sense reads as empty (reader) or full (writer).
#pragma once

#include <atomic>
#include <stdexcept>

#include "platform/toolbox/MacTypes.h"

namespace log4cpp {
class Category;
}

class CRingBufferContiguous {
 public:
  struct State {
    SInt64 mReadHead;
    SInt64 mWriteHead;
  };

  // No room for the block: the ring is unchanged.
  class XOverflow : public std::runtime_error {
   public:
    XOverflow();
  };

  // Reserves a block on construction and always publishes it on destruction.
  class StWriteBuffer {
   public:
    StWriteBuffer(CRingBufferContiguous& inRingBuffer, unsigned long inByteCount);
    ~StWriteBuffer();
    StWriteBuffer(const StWriteBuffer&) = delete;
    StWriteBuffer& operator=(const StWriteBuffer&) = delete;
    void* get() const { return mWriteBuffer; }

   private:
    CRingBufferContiguous& mRingBuffer;
    void* mWriteBuffer;
  };

  // Takes the next block (or null and 0) and gives it back when one was taken.
  class StReadBuffer {
   public:
    explicit StReadBuffer(CRingBufferContiguous& inRingBuffer);
    ~StReadBuffer();
    StReadBuffer(const StReadBuffer&) = delete;
    StReadBuffer& operator=(const StReadBuffer&) = delete;
    void* get() const { return mReadBuffer; }
    unsigned long getByteCount() const { return mByteCount; }

   private:
    CRingBufferContiguous& mRingBuffer;
    void* mReadBuffer;
    unsigned long mByteCount;
  };

  static constexpr unsigned long kMinCapacityByteCount = 24;
  static constexpr UInt32 kBlocksPerPublish = 64;
  // Regions must leave room for one tag in the data area, and offsets must stay well
  // inside 32 bits.
  static constexpr unsigned long kMinUsableByteCount = kMinCapacityByteCount + 4;
  static constexpr unsigned long kMaxCapacityByteCount = 0x7FFFFFFF;

  static constexpr UInt32 kTagEmpty = 'emty';
  static constexpr UInt32 kTagBegin = 'begn';
  static constexpr UInt32 kTagWrap = 'wrap';
  static constexpr UInt32 kTagEndPicket = 'endo';
  static constexpr UInt32 kPreBufferPicket = 'BEGN';
  static constexpr UInt32 kPostBufferPicket = 'ENDO';

  // Formats the region: both heads 0, the pickets, 'emty' at data offset 0.
  CRingBufferContiguous(void* inBuffer, unsigned long inBufferCapacityByteCount);
  ~CRingBufferContiguous();
  CRingBufferContiguous(const CRingBufferContiguous&) = delete;
  CRingBufferContiguous& operator=(const CRingBufferContiguous&) = delete;

  // Writer: the data address of a new block of inByteCount bytes; XOverflow when it does
  // not fit. The block stays invisible until ReleaseWriteBuffer.
  void* AcquireWriteBuffer(unsigned long inByteCount);
  // The same without the exception: null when the block does not fit, for writers that
  // count a full ring as a drop on every frame.
  void* TryAcquireWriteBuffer(unsigned long inByteCount);
  void ReleaseWriteBuffer();

  // Reader: the next published block, or null with outByteCount 0.
  void* AcquireReadBuffer(unsigned long& outByteCount);
  void ReleaseReadBuffer();

  static constexpr unsigned long CalculatePicketedByteCount(unsigned long inByteCount) {
    return inByteCount + 12;
  }

  // Batches, for a side that moves many blocks at a time (one thread per side). The
  // blocks keep their tags, but a batched writer moves its head in the region only every
  // kBlocksPerPublish blocks, when the ring is full and at the end of the batch; a
  // batched reader moves its head at the end of the batch. Each side reads the other's
  // head only when the value it read last says full (writer) or empty (reader), so a
  // reader that has caught up waits on the head and leaves the writer's lines alone.
  // The heads share a cache line: moving them for every block costs more than the block.
  // False when the region's heads are out of range (nothing is batched then).
  bool BeginWriteBatch();
  void EndWriteBatch();
  bool BeginReadBatch();
  void EndReadBatch();

  // Throws std::runtime_error when a picket has been overwritten.
  void CheckPickets() const;

  // Debug dump of the region and the members.
  void Log() const;
  void Log(log4cpp::Category& ioLog) const;

  unsigned long GetCapacityByteCount() const { return mCapacityByteCount; }
  // A head or a block count of the region was found out of range: the other side broke
  // the ring, which stays unusable. Readable from any thread.
  bool IsDamaged() const { return mDamaged.load(std::memory_order_relaxed); }

 private:
  // Marks the ring damaged; only the first fault is logged as an error, the ring being
  // polled far too often to log each.
  void ReportDamage(const char* inFormat, ...) __attribute__((format(printf, 2, 3)));
  UInt32 LoadTag(UInt32 inOffset) const;
  void StoreTag(UInt32 inOffset, UInt32 inTag);
  SInt64 LoadHead(const SInt64* inHead) const;
  void StoreHead(SInt64* inHead, SInt64 inValue);
  // The head as an offset at which a tag fits, or false when the value is out of range.
  bool ValidHead(SInt64 inHead, UInt32& outOffset) const;
  // A block of inByteCount bytes at inOffset, with the next tag behind it, lies inside.
  bool BlockFits(UInt32 inOffset, UInt64 inByteCount) const;
  // Where a block of inNeeded bytes with its tags goes, seen from these heads.
  // A batched writer's head into the region.
  void PublishWriteHead();
  bool FindRoom(UInt32 inWriteHead, UInt32 inReadHead, UInt64 inNeeded, UInt32& outStart,
                bool& outWrapped) const;

  State* mState;
  UInt8* mBufferBegin;
  UInt8* mBufferEnd;
  UInt32 mCapacityByteCount;
  UInt8* mPreBufferPicket;
  UInt8* mPostBufferPicket;
  // Debug logging of every block, as the log was set when the ring was laid out: asking
  // the log on every block costs more than the block.
  bool mDebug = false;
  std::atomic<bool> mDamaged{false};

  // Each side's own state lies on a cache line of its own, so that a writer and a reader
  // in one process do not slow each other down.
  struct alignas(64) WriterSide {
    // The writer's own record of the block it reserved: where it lies and how long it
    // is, so that publishing never depends on bytes the other process can change.
    bool mAcquired = false;
    UInt32 mAcquiredOffset = 0;
    UInt32 mAcquiredByteCount = 0;
    // Batched: its own head, its last look at the reader's, blocks not yet published.
    bool mBatched = false;
    UInt32 mLocalHead = 0;
    UInt32 mCachedReadHead = 0;
    UInt32 mUnpublished = 0;
    UInt32 mPublishedHead = 0;
  };
  struct alignas(64) ReaderSide {
    // Batched: its own head and its last look at the writer's, and its record of the
    // block it took, so that releasing it reads nothing of the region again.
    bool mBatched = false;
    UInt32 mLocalHead = 0;
    UInt32 mCachedWriteHead = 0;
    UInt32 mBatchStartHead = 0;
    bool mAcquired = false;
    UInt32 mAcquiredOffset = 0;
    UInt32 mAcquiredByteCount = 0;
  };
  WriterSide mWriter;
  ReaderSide mReader;
};
