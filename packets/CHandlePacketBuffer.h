// The packet buffer of a capture window: one block holding the packet records end to end
// from its start (so that they can be written to a packet file as they are) and their
// index entries growing down from its end.
//
// Writes may come from the replay thread while the main thread reads, resets, resizes or
// saves the buffer. One lock orders them: a reset or resize holds it for its whole run,
// a save pauses the buffer under it (writes that come during the save do not touch the
// storage) and reads the storage without it.
//
// With overflow on (continuous capture) the packets that come once the buffer is full go
// on into further blocks of the same size, up to kOverflowBytes in all; a wrap makes the
// first of them the buffer. So nothing is lost between the buffer filling up and its
// being saved and wrapped at idle time, even when idle time is slow to come, or while the
// save runs on a thread of its own. Packets the buffer had to turn away (no room, paused)
// are counted as lost.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "packets/CPacketBuffer.h"
#include "platform/powerplant/LPeriodical.h"

class LFile;
struct FSSpec;

class CHandlePacketBuffer : public CPacketBuffer, public LPeriodical {
 public:
  // The result of a save that wrote only the records that fit under the maximum size.
  static constexpr OSErr kFileFullErr = 17;
  // The most the overflow blocks hold together by default (at least one block).
  static constexpr SInt64 kOverflowBytes = 64 << 20;

  // Throws the Memory Manager error when the storage cannot be had.
  CHandlePacketBuffer(UInt8 mediaType, SInt32 size);
  ~CHandlePacketBuffer() override;

  OSErr WritePacket(CPacket* packet, FILTER_ID filterID, UInt16 sliceLength) override;
  CPacket GetPacket(SInt32 index, bool copy) const override;
  OSErr ResetBuffer(bool fullReset) override;
  SInt32 GetPacketCount() const override;
  // Overruns + rollover + packets held, those of the overflow block included.
  UInt64 GetPacketsSeen() const override;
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
  // Writes the records held (the buffer's, then those of the overflow blocks) to a packet file, appended to
  // it when append is set and the file already has a header, else as the whole new file. Only whole records
  // that fit under maxFileSize, and never past kMaxPacketFileLength, are written (kFileFullErr when some did
  // not). A new file is written beside the old one and replaces it only when complete; appended records are
  // cut off again when writing them fails. Otherwise 0, a File Manager or exception code, or -1. After the
  // checked open of the file to append to, every write, cut and sync goes through its fork; a replace leaves
  // the file object's fork closed.
  virtual OSErr WriteToFile(LFile& file, SInt64 maxFileSize, bool append);

  // The longest the buffer's end waits for a running write before it lets go of it.
  static constexpr std::chrono::milliseconds kWriteWaitBound{1000};

  // WriteToFile on a thread of its own, so that a large buffer is saved without holding
  // up the caller; the buffer is paused meanwhile (a full buffer's new packets go on into
  // the overflow blocks). False when a write is still running or its result not taken.
  // The thread reads the records as they stand at the start (the pause keeps them) and
  // touches nothing else of the buffer's, so that it may outlive it (LetGoOfWrite).
  bool StartWriteToFile(const FSSpec& spec, SInt64 maxFileSize, bool append);
  // True once the write started last has ended: its result, handed over once.
  bool TakeWriteResult(OSErr& outResult);
  // True from StartWriteToFile until its result is taken.
  bool HasWrite() const { return mWriteUntaken; }
  // Waits for a running write to end (its result is still for TakeWriteResult). Whatever
  // changes the storage, and a save, waits first.
  void WaitForWrite();
  // The same for at most inBound; true when no write runs any more.
  bool WaitForWrite(std::chrono::milliseconds inBound);
  // A write still running is left to end on its own: it is given the storage it reads
  // (freed when it ends) and the buffer is left empty and without storage (ResizeBuffer
  // gives it new). One that ended without all its packets in the file (an error, or the
  // maximum size) is let go of too, the buffer emptied: both are the process's then, and
  // their end is told (TakeFailedLetGoWrites, EndLetGoWrites). One that ended well is
  // joined and its result dropped. True when the write was let go of; outRunning says
  // whether it still runs. The buffer's end does this once a running write has not ended
  // within kWriteWaitBound.
  bool LetGoOfWrite(bool* outRunning = nullptr);
  // Writes let go of that have not ended yet, in the whole process.
  static int RunningLetGoWrites();
  // The names of the files those writes are writing, in the order they were let go.
  static std::vector<std::string> LetGoWriteFiles();
  // What became of a write let go of.
  struct SLetGoEnd {
    std::string file;        // the file's name
    bool replace = false;    // a new file in place of the old one (else an append)
    bool finished = false;   // ended by itself with the records that fit (unsaved: the others)
    bool cut = false;        // cut: the file holds what it held before
    bool unanswered = false;  // cut, but not stopped: its disk did not answer. An append's
                              // header counts only the old records; part of the new ones may
                              // follow them. A replace leaves the old file and may leave its
                              // temporary file.
    bool completing = false;  // still putting its header or name in place, not cut
    bool wentOnAlone = false;  // let go of while it ran (else it had ended, without all its packets)
    OSErr result = noErr;    // how one that ended by itself ended
    SInt32 unsaved = 0;      // packets the file did not get
    std::string temporary;   // a replace's temporary file beside the file, once made
    std::string folder;      // the path of the folder both are in (with its slash), with it
  };
  // The owner of the writes let go of: waits at most inBound for them to end and cuts those
  // still running then; answers what became of each not told before (one cut before is not
  // told again). A cut never waits on the disk: the write undoes what it wrote at its next
  // step (an append's file cut back to the records its header counts, a replace's temporary
  // file gone); cut writes that began, and those putting their header or new name in
  // place, which are left to finish, are given kCutAnswerBound to stop or end. Those that
  // ended by themselves without all their packets count them as lost in the buffer that
  // let go of them while it lives. Called at Quit, and at exit with kExitWaitBound for
  // whatever is still running then; logs each end.
  static std::vector<SLetGoEnd> EndLetGoWrites(std::chrono::milliseconds inBound);
  // The owner at exit: as EndLetGoWrites, and a replace still putting its new file in place
  // then has its temporary file and the file it was to replace recorded
  // (ULeftTemporaryFiles), its lock waited for as long as anywhere else and its disk
  // kCutAnswerBound more at most; the log line says when, and why, it could not be recorded.
  static std::vector<SLetGoEnd> EndLetGoWritesAtExit(std::chrono::milliseconds inBound);
  static constexpr std::chrono::milliseconds kExitWaitBound{10000};
  static constexpr std::chrono::milliseconds kCutAnswerBound{1000};
  // The writes let go of that have ended by themselves without all their packets in the file
  // since last asked, handed over once; their packets not saved count as lost in the buffer
  // that let go of them while it lives.
  static std::vector<SLetGoEnd> TakeFailedLetGoWrites();
  // The result of a write that was cut.
  static constexpr OSErr kWriteCutErr = -128;
  // Called on the writing thread before it writes (tests hold a write back with it).
  static void SetWriteStartHook(std::function<void()> inHook);
  // Called on the writing thread after each piece of records it wrote (tests hold a write
  // in its middle with it).
  static void SetWritePieceHook(std::function<void()> inHook);

  bool IsPaused() const;

  // Turns overflow on (with a first block ready) or off; budget: the most bytes the
  // blocks may hold together. False when there is no memory for a block.
  bool SetOverflow(bool on, SInt64 budget = kOverflowBytes);
  bool HasOverflow() const;
  // Packets held in the overflow blocks.
  SInt32 GetOverflowCount() const;
  // Empties the overflow blocks, counting their packets as lost (and still as seen, as
  // every packet the buffer turned away); answers how many.
  SInt32 DiscardOverflow();
  // Packets that came while capturing and could not be kept, since the last full reset.
  UInt64 GetLostCount() const;

 private:
  static std::vector<SLetGoEnd> EndLetGoWrites(std::chrono::milliseconds inBound, bool inRecordLeft);
  struct SFit {
    SInt32 count = 0;   // whole records
    UInt32 bytes = 0;   // their length
  };

  // One block of storage: records end to end from its start, index entries growing down
  // from its end.
  struct SArea {
    Handle storage = nullptr;
    UInt8* dataWrite = nullptr;
    UInt8* indexWrite = nullptr;
    UInt8* end = nullptr;
    SInt32 dataUsed = 0;
    SInt32 free = 0;
    SInt32 indexUsed = 0;
    SInt32 count = 0;
    // Empties the block (none without storage).
    void Empty();
    // Appends a record of `size` bytes; false when it does not fit.
    bool Append(CPacket& packet, UInt16 slice, UInt32 size, FILTER_ID filterID);
    void Dispose();
  };

  // Callers hold mLock.
  void ResetLocked(bool fullReset);
  void EmptyLocked();
  // The overflow block to append to, made when needed; null when none may be made.
  SArea* OverflowBlockLocked(UInt32 recordBytes);
  // Empties the overflow blocks into the spares; answers the packets they held.
  SInt32 EmptyOverflowLocked();
  void FreeSparesLocked();
  const SPacketMetaData* EntryLocked(SInt32 index) const;
  // The records a write reads: those of the buffer when it starts.
  struct SRecords {
    const UInt8* data = nullptr;  // the first record
    const UInt8* end = nullptr;   // the end of the storage, where the index entries grow down from
    SInt32 count = 0;
    SInt32 dataUsed = 0;
  };
  // What a write on its thread shares with the buffer.
  struct SWriteJob;

  SRecords RecordsLocked() const;
  static const SPacketMetaData* Entry(const SRecords& records, SInt32 index);
  // The leading records that end within room bytes.
  static SFit FitRecords(const SRecords& records, SInt64 room);
  static UInt32 RecordSeconds(const SRecords& records, SInt32 index);
  // The records of the buffer and then of each overflow block, in order of arrival.
  using SRecordList = std::vector<SRecords>;
  SRecordList AllRecordsLocked() const;
  // The leading records of the list that end within room bytes: per area, up to the first
  // that does not fit whole.
  static std::vector<SFit> FitAll(const SRecordList& list, SInt64 room);
  // A write on its thread passes its job, through which it may be cut; null otherwise.
  // Logs a failure with the file's path and the reason.
  static OSErr WriteToFileNow(const SRecordList& list, LFile& file, SInt64 maxFileSize, bool append,
                              SWriteJob* job);
  static OSErr WriteToFileChecked(const SRecordList& list, LFile& file, SInt64 maxFileSize, bool append,
                                  SWriteJob* job);
  static OSErr AppendToFile(const SRecordList& list, SInt16 refNum, SInt64 fileLength, SInt64 maxFileSize,
                            const FSSpec& spec, SWriteJob* job);
  static OSErr ReplaceFile(const SRecordList& list, LFile& file, SInt64 maxFileSize, SWriteJob* job);
  // The writes let go of, for the whole process.
  struct SLetGo;
  static SLetGo& LetGo();
  // Packets of a save let go of that the file did not get count as lost.
  void CountUnsaved(SInt32 inCount);
  // The writes this buffer let go of no longer count on it.
  void ForgetLetGoWrites();
  // Waits at most inBound for a running write to end, without joining it.
  bool WaitForWriteEnd(std::chrono::milliseconds inBound);

  mutable std::mutex mLock;
  SArea mArea;  // the buffer; mPacketCount follows its count
  bool mOverflowOn = false;
  SInt64 mOverflowBudget = kOverflowBytes;
  std::deque<SArea> mOverflow;  // in order of arrival
  std::vector<Handle> mSpares;  // emptied blocks of the buffer's size, for reuse
  UInt64 mLost = 0;
  bool mPaused = false;
  // The background write: its thread and what it shares with the buffer.
  std::thread mWriter;
  std::shared_ptr<SWriteJob> mWriteJob;
  OSErr mWriteResult = noErr;
  bool mWriteUntaken = false;
};
