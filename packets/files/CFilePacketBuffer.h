// The base of the readers that present a packet file as a read-only packet buffer. The
// file is indexed once by OpenFile (one 24-byte entry per packet in memory); packet data
// is served from a window of the file held in a cache, so that files larger than memory
// can be browsed. A packet's data pointer stays valid until the window moves.
//
// Every offset and length read from a file is checked against the file's length before
// it is used, so a damaged or crafted file ends indexing instead of reaching outside the
// file or the cache.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "packets/CPacketBuffer.h"
#include "packets/PacketFile.h"

class LFileStream;
class IFileProgress;

class CFilePacketBuffer : public CPacketBuffer {
 public:
  // Read permission.
  static constexpr SInt16 kReadPermission = 1;
  // The cache always holds at least this much, so that any record and its data fit.
  static constexpr UInt32 kMinimumCacheSize = 0x20000;

  CFilePacketBuffer(LFileStream* file, UInt8 mediaType, SInt16 permission, UInt32 cacheSize);
  ~CFilePacketBuffer() override;

  CPacket GetPacket(SInt32 index, bool copy) const override;
  void ReleasePacket(SInt32 index) override;
  OSErr ResetBuffer(bool fullReset) override;
  SInt32 GetBufferSize() const override;
  SInt32 GetBufferUsed() const override;
  SPacketMetaData* GetMetaData(SInt32 index) const override;
  bool IsWriteEnabled() const override { return false; }
  bool IsReadEnabled() const override { return true; }

  // True when the file was indexed (possibly in part), false when it was refused; an
  // alert has told the user why.
  virtual bool OpenFile() = 0;

  virtual const UInt8* CachePacketData(SInt32 index) const;
  virtual const UInt8* GetPacketDataPtr(SInt32 index) const;
  virtual bool PacketDataInCache(SInt32 index) const;
  virtual const UInt8* CacheFileByte(SInt64 offset) const;
  // length consecutive bytes of the file at offset, or null when they do not all lie in
  // the file (or length exceeds the cache).
  virtual const UInt8* GetFileBytePtr(SInt64 offset, UInt32 length) const;
  virtual bool ByteInCache(SInt64 offset, UInt32 length) const;
  virtual QuibPacket7* GetPacketHeaderPtr(SInt32 index) const;

  SInt64 GetFileLength() const { return mFileLength; }
  // The file is longer than 32-bit offsets reach (known once it is open for reading).
  bool IsTooLong() const { return mTooLong; }
  // True, after an alert naming the file, when the file is too long to be read.
  bool RefusedAsTooLong() const;
  // The cache in use (0 until the file is opened for reading).
  UInt32 GetCacheSize() const { return UInt32(mCache.size()); }
  SInt64 GetCacheOffset() const { return mCacheOffset; }

 protected:
  // The first step of every reader: the data fork open for reading (when it is not open
  // yet), the file's length taken (at most 4 GB) and its first bytes in the cache.
  void OpenForReading();

  // The index; entries are appended while indexing.
  std::vector<SFilePacketEntry> mIndex;
  // The most entries a file of this length can hold with records of minRecord bytes
  // after headerBytes: the cap of any count read from the file.
  size_t MaxEntries(UInt32 headerBytes, UInt32 minRecord) const;
  // Appends an entry; false when there is no memory for it.
  bool AppendEntry();
  // Room in the index for the entries the rest of the file likely holds, judged by the
  // records indexed so far (the next starts at offset, the first at headerBytes), and never
  // more than records of minRecord bytes could fill: a full index then grows without
  // copying itself again and again. Without memory for it the index stays as it is.
  void ReserveFor(SInt64 offset, UInt32 headerBytes, UInt32 minRecord);
  // Fills the frame flags that the readers derive from the data, for the media type.
  void SetFrameFlags(QuibPacket7& record, const UInt8* data, UInt32 length) const;
  // Finishes indexing: the packet count, and the cache centred on the first packet.
  void FinishIndex();
  // The string lists of the readers' alert texts and progress captions, and the alert of
  // one button.
  static constexpr short kAlertList = 2000;
  static constexpr short kCaptionList = 2001;
  static constexpr short kOneButtonAlert = 10000;
  // Shows alert alertID with item `item` of string list `list`, its ^0 the file's name;
  // answers the button.
  SInt32 Alert(short alertID, short list, short item) const;

  // A progress display (UFileProgress) over [min, max], touched at most every periodTicks.
  class StIndexProgress {
   public:
    StIndexProgress(bool show, short captionList, short captionItem, UInt32 min, UInt32 max,
                    UInt32 periodTicks);
    StIndexProgress(bool show, const unsigned char* caption, UInt32 min, UInt32 max,
                    UInt32 periodTicks);
    ~StIndexProgress();
    StIndexProgress(const StIndexProgress&) = delete;
    StIndexProgress& operator=(const StIndexProgress&) = delete;
    void Update(UInt32 value);
    void Finish(UInt32 value);

   private:
    void Show(const unsigned char* caption, UInt32 min, UInt32 max);
    std::unique_ptr<IFileProgress> mProgress;
    UInt32 mPeriod;
    UInt32 mNext = 0;
  };

  LFileStream* mFile;
  SInt64 mFileLength = 0;

 private:
  const UInt8* LoadWindow(SInt64 start, SInt64 wanted) const;

  // The cache's bytes are left as they come: only what a read filled is ever handed out,
  // and a reader of a small file touches no more of it than the file's length.
  struct SCache {
    std::unique_ptr<UInt8[]> bytes;
    size_t count = 0;
    void resize(size_t n) {
      bytes.reset(new UInt8[n]);
      count = n;
    }
    UInt8* data() const { return bytes.get(); }
    size_t size() const { return count; }
  };
  mutable SCache mCache;
  UInt32 mCacheCapacity = kMinimumCacheSize;
  mutable SInt64 mCacheOffset = 0;
  mutable UInt32 mCacheFill = 0;  // bytes of the window actually read
  bool mTooLong = false;
};
