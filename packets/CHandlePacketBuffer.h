// The packet buffer of a capture window: one block holding the packet records end to end
// from its start (so that they can be written to a packet file as they are) and their
// index entries growing down from its end.
//
// Writes may come from the replay thread while the main thread reads, resets, resizes or
// saves the buffer. One lock orders them: a reset or resize holds it for its whole run,
// a save pauses the buffer under it (writes that come during the save are counted as
// overruns and do not touch the storage) and reads the storage without it.
#pragma once

#include <mutex>
#include <string>

#include "packets/CPacketBuffer.h"
#include "platform/powerplant/LPeriodical.h"

class LFile;

class CHandlePacketBuffer : public CPacketBuffer, public LPeriodical {
 public:
  // The result of a save that wrote only the records that fit under the maximum size.
  static constexpr OSErr kFileFullErr = 17;

  // Throws the Memory Manager error when the storage cannot be had.
  CHandlePacketBuffer(UInt8 mediaType, SInt32 size);
  ~CHandlePacketBuffer() override;

  OSErr WritePacket(CPacket* packet, FILTER_ID filterID, UInt16 sliceLength) override;
  CPacket GetPacket(SInt32 index, bool copy) const override;
  OSErr ResetBuffer(bool fullReset) override;
  SInt32 GetPacketCount() const override;
  UInt64 GetPacketOverruns() const override;
  UInt64 GetRollover() const override;
  SInt32 GetBufferSize() const override;
  SInt32 GetBufferUsed() const override;
  SPacketMetaData* GetMetaData(SInt32 index) const override;
  void IncrementOverruns() override;

  void SpendTime(const EventRecord& inMacEvent) override;

  // Discards the contents; 0 or the Memory Manager error (the buffer is then empty and
  // has no storage).
  virtual OSErr ResizeBuffer(SInt32 newSize);
  // Writes the records held to a packet file, appended to it when append is set and the
  // file already has a header, else as the whole new file. Only whole records that fit
  // under maxFileSize are written (kFileFullErr when some did not). A new file is written
  // beside the old one and replaces it only when complete; appended records are cut off
  // again when writing them fails. Otherwise 0, a File Manager or exception code, or -1.
  virtual OSErr WriteToFile(LFile& file, SInt32 maxFileSize, bool append);

  bool IsPaused() const;

 private:
  struct SFit {
    SInt32 count = 0;   // whole records
    UInt32 bytes = 0;   // their length
  };

  // Callers hold mLock.
  void ResetLocked(bool fullReset);
  void EmptyLocked();
  const SPacketMetaData* EntryLocked(SInt32 index) const;
  // The leading records that end within room bytes.
  SFit FitRecords(SInt64 room) const;
  UInt32 RecordSeconds(SInt32 index) const;
  OSErr AppendToFile(LFile& file, SInt16 refNum, SInt64 fileLength, SInt64 maxFileSize);
  OSErr ReplaceFile(LFile& file, SInt64 maxFileSize);

  mutable std::mutex mLock;
  Handle mStorage = nullptr;
  UInt8* mDataWrite = nullptr;
  UInt8* mIndexWrite = nullptr;
  UInt8* mEnd = nullptr;
  SInt32 mDataUsed = 0;
  SInt32 mFree = 0;
  SInt32 mIndexUsed = 0;
  bool mPaused = false;
};
