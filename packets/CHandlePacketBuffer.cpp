#include "packets/CHandlePacketBuffer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "foundation/StringUtils.h"
#include "foundation/TimeStamp.h"
#include "foundation/UFileAlerts.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UMemoryUtils.h"
#include "packets/BigEndian.h"
#include "packets/PacketFile.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LFile.h"
#include "platform/toolbox/DateTimeUtils.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/TextUtils.h"
#include "shared2/mac/UFileUtils.h"
#include "shared2/mac/ULeftTemporaryFiles.h"

namespace {

constexpr SInt32 kEntrySize = sizeof(SPacketMetaData);

std::function<void()>& WriteStartHook() {
  static std::function<void()> hook;
  return hook;
}

std::function<void()>& WritePieceHook() {
  static std::function<void()> hook;
  return hook;
}

log4cpp::Category& HandleBufferLog() { return log4cpp::Category::getInstance("CHandlePacketBuffer"); }

// A save's failure goes to its end, which logs it once in words with the file's path
// (WriteToFileNow): it is thrown without a line of its own.
[[noreturn]] void ThrowSaveError(OSErr err) { throw LException(ExceptionCode(err)); }

void ThrowIfError(OSErr err) {
  if (err != noErr) {
    ThrowSaveError(err);
  }
}

// Sets the paused flag under the lock for a scope and restores the previous value.
class StPause {
 public:
  StPause(std::mutex& lock, bool& paused) : mLock(lock), mPaused(paused) {
    std::lock_guard guard(mLock);
    mWas = mPaused;
    mPaused = true;
  }
  ~StPause() {
    std::lock_guard guard(mLock);
    mPaused = mWas;
  }
  StPause(const StPause&) = delete;
  StPause& operator=(const StPause&) = delete;

 private:
  std::mutex& mLock;
  bool& mPaused;
  bool mWas = false;
};

// Writes count bytes at the mark.
void WriteAll(SInt16 refNum, const void* bytes, long count) {
  long written = count;
  ThrowIfError(FSWrite(refNum, &written, bytes));
  if (written != count) {
    ThrowSaveError(ioErr);
  }
}

// The POSIX path of an FSSpec; empty when it has none.
std::string PathOf(const FSSpec& spec) {
  UInt8 path[kFSPathCapacity];
  if (FSpMakePath(&spec, path, sizeof path) != noErr) {
    return std::string();
  }
  return reinterpret_cast<const char*>(path);
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// Reads count bytes at offset; false when the file ends first.
bool ReadAt(SInt16 refNum, SInt64 offset, void* bytes, long count) {
  if (SetFPos(refNum, fsFromStart, long(offset)) != noErr) {
    return false;
  }
  long got = count;
  const OSErr err = FSRead(refNum, &got, bytes);
  return (err == noErr || err == eofErr) && got == count;
}

// The end of the whole records from the header on, at most `counted` of them, in a file
// of fileLength bytes; their number goes to outCount.
SInt64 WholeRecordsEnd(SInt16 refNum, SInt64 fileLength, UInt32 counted, UInt32& outCount) {
  SInt64 p = QuibFileHeader::kSize;
  outCount = 0;
  while (outCount < counted) {
    QuibPacket7 record;
    if (p + SInt64(sizeof record) > fileLength || !ReadAt(refNum, p, &record, sizeof record)) {
      break;
    }
    const UInt32 n = UInt16(record.fSliceLength) != 0 ? UInt16(record.fSliceLength)
                                                       : UInt16(record.fPacketLength);
    // A record's data must lie in the file (the pad byte of the last one may be missing).
    if (p + SInt64(sizeof record + n) > fileLength) {
      break;
    }
    p = std::min<SInt64>(p + SInt64(sizeof record + PaddedLength(n)), fileLength);
    ++outCount;
  }
  return p;
}

}  // namespace

void CHandlePacketBuffer::SArea::Empty() {
  count = 0;
  dataUsed = 0;
  indexUsed = 0;
  if (storage == nullptr) {
    free = 0;
    dataWrite = indexWrite = end = nullptr;
    return;
  }
  const Size size = GetHandleSize(storage);
  auto* start = reinterpret_cast<UInt8*>(*storage);
  free = SInt32(size);
  end = start + size;
  indexWrite = end - kEntrySize;
  dataWrite = start;
}

bool CHandlePacketBuffer::SArea::Append(CPacket& packet, UInt16 slice, UInt32 size, FILTER_ID filterID) {
  if (storage == nullptr || UInt32(size + kEntrySize) > UInt32(free)) {
    return false;
  }
  packet.CopyToBuffer(dataWrite, slice);
  SPacketMetaData entry{};
  entry.fOffset = UInt32(dataWrite - reinterpret_cast<UInt8*>(*storage));
  entry.fFilterID = filterID;
  entry.fPluginID = kPacketPluginIDInvalid;
  std::memcpy(indexWrite, &entry, sizeof entry);
  indexUsed += kEntrySize;
  indexWrite -= kEntrySize;
  dataUsed += SInt32(size);
  dataWrite += size;
  free -= SInt32(size + kEntrySize);
  ++count;
  return true;
}

void CHandlePacketBuffer::SArea::Dispose() {
  if (storage != nullptr) {
    MyDisposeHandle(storage);
    storage = nullptr;
  }
  Empty();
}

CHandlePacketBuffer::CHandlePacketBuffer(UInt8 mediaType, SInt32 size) : CPacketBuffer(mediaType) {
  const OSErr err = MyNewHandleTempFirst(std::max<SInt32>(size, 0), &mArea.storage);
  if (err != noErr || mArea.storage == nullptr) {
    mArea.storage = nullptr;
    ThrowCode_(err != noErr ? err : OSErr(memFullErr));
  }
  HLockHi(mArea.storage);
  EmptyLocked();
  StartIdling();
}

CHandlePacketBuffer::~CHandlePacketBuffer() {
  // A write that does not end (a disk that does not answer) does not hold the buffer's
  // owner: it is let go of, with the storage it reads. One that failed and whose result was
  // not taken is let go of too, so that it is told.
  WaitForWriteEnd(kWriteWaitBound);
  LetGoOfWrite();
  ForgetLetGoWrites();
  mArea.Dispose();
  EmptyOverflowLocked();
  FreeSparesLocked();
}

void CHandlePacketBuffer::EmptyLocked() {
  mArea.Empty();
  mPacketCount = 0;
  mBufferFull = false;
}

OSErr CHandlePacketBuffer::WritePacket(CPacket* packet, FILTER_ID filterID, UInt16 sliceLength) {
  std::lock_guard guard(mLock);
  if (packet == nullptr || !packet->IsValid()) {
    ++mOverruns;
    return noErr;
  }
  if (mArea.storage == nullptr) {
    ++mOverruns;
    ++mLost;
    return noErr;
  }
  const UInt16 slice = EffectiveSlice(sliceLength);
  const UInt32 size = GetRecordSize(packet, slice);
  OSErr result = noErr;
  if (!mPaused && !mBufferFull) {
    if (mArea.Append(*packet, slice, size, filterID)) {
      mPacketCount = mArea.count;
      return noErr;
    }
    mBufferFull = true;
    result = kBufferFullErr;
  }
  // A full buffer is left as it is (a save may be reading it): the packet goes on into
  // the overflow blocks, or is lost.
  if (mBufferFull) {
    SArea* block = OverflowBlockLocked(size);
    if (block != nullptr && block->Append(*packet, slice, size, filterID)) {
      return result;
    }
  }
  ++mOverruns;
  ++mLost;
  return result;
}

const SPacketMetaData* CHandlePacketBuffer::EntryLocked(SInt32 index) const {
  if (mArea.storage == nullptr || UInt32(index) >= UInt32(mPacketCount)) {
    return nullptr;
  }
  return reinterpret_cast<const SPacketMetaData*>(mArea.end - kEntrySize * (index + 1));
}

CPacket CHandlePacketBuffer::GetPacket(SInt32 index, bool copy) const {
  std::lock_guard guard(mLock);
  if (index >= mPacketCount) {
    SignalText_("!(inIndex < mPacketCount)");
  }
  const SPacketMetaData* entry = EntryLocked(index);
  if (entry == nullptr) {
    return CPacket();
  }
  auto* record = reinterpret_cast<QuibPacket7*>(*mArea.storage + entry->fOffset);
  return CPacket(mMediaType, mPhysMedium, record, nullptr, copy, 0, nullptr);
}

SPacketMetaData* CHandlePacketBuffer::GetMetaData(SInt32 index) const {
  std::lock_guard guard(mLock);
  return const_cast<SPacketMetaData*>(EntryLocked(index));
}

SInt32 CHandlePacketBuffer::GetPacketCount() const {
  std::lock_guard guard(mLock);
  return mPacketCount;
}

UInt64 CHandlePacketBuffer::GetPacketsSeen() const {
  std::lock_guard guard(mLock);
  UInt64 seen = mOverruns + mRollover + UInt64(SInt64(mPacketCount));
  for (const SArea& block : mOverflow) seen += UInt64(SInt64(block.count));
  return seen;
}

UInt64 CHandlePacketBuffer::GetPacketOverruns() const {
  std::lock_guard guard(mLock);
  return mOverruns;
}

UInt64 CHandlePacketBuffer::GetRollover() const {
  std::lock_guard guard(mLock);
  return mRollover;
}

void CHandlePacketBuffer::IncrementOverruns() {
  std::lock_guard guard(mLock);
  ++mOverruns;
}

SInt32 CHandlePacketBuffer::GetBufferSize() const {
  std::lock_guard guard(mLock);
  return mArea.free + mArea.indexUsed + mArea.dataUsed;
}

SInt32 CHandlePacketBuffer::GetBufferUsed() const {
  std::lock_guard guard(mLock);
  return mArea.dataUsed + mArea.indexUsed;
}

bool CHandlePacketBuffer::IsPaused() const {
  std::lock_guard guard(mLock);
  return mPaused;
}

void CHandlePacketBuffer::SpendTime(const EventRecord&) {}

bool CHandlePacketBuffer::SetOverflow(bool on, SInt64 budget) {
  std::lock_guard guard(mLock);
  mOverflowOn = on;
  mOverflowBudget = budget;
  if (!on) {
    const UInt64 discarded = UInt64(SInt64(EmptyOverflowLocked()));
    mLost += discarded;
    mOverruns += discarded;
    FreeSparesLocked();
    return true;
  }
  if (!mSpares.empty() || !mOverflow.empty()) {
    return true;
  }
  // One block is made now, so that a buffer without memory for it says so at once.
  SArea* block = OverflowBlockLocked(0);
  if (block == nullptr) {
    return false;
  }
  mSpares.push_back(block->storage);
  mOverflow.pop_back();
  return true;
}

CHandlePacketBuffer::SArea* CHandlePacketBuffer::OverflowBlockLocked(UInt32 recordBytes) {
  if (!mOverflowOn || mArea.storage == nullptr) {
    return nullptr;
  }
  if (!mOverflow.empty() && UInt32(recordBytes + kEntrySize) <= UInt32(mOverflow.back().free)) {
    return &mOverflow.back();
  }
  const Size size = GetHandleSize(mArea.storage);
  // A record no block can hold gets none.
  if (SInt64(recordBytes) + kEntrySize > size ||
      (!mOverflow.empty() && SInt64(mOverflow.size() + 1) * size > mOverflowBudget)) {
    return nullptr;
  }
  SArea block;
  if (!mSpares.empty()) {
    block.storage = mSpares.back();
    mSpares.pop_back();
  } else {
    const OSErr err = MyNewHandleTempFirst(size, &block.storage);
    if (err != noErr || block.storage == nullptr) {
      return nullptr;
    }
    HLockHi(block.storage);
  }
  block.Empty();
  mOverflow.push_back(block);
  return &mOverflow.back();
}

SInt32 CHandlePacketBuffer::EmptyOverflowLocked() {
  SInt32 count = 0;
  for (SArea& block : mOverflow) {
    count += block.count;
    mSpares.push_back(block.storage);
  }
  mOverflow.clear();
  return count;
}

void CHandlePacketBuffer::FreeSparesLocked() {
  for (Handle spare : mSpares) MyDisposeHandle(spare);
  mSpares.clear();
}

bool CHandlePacketBuffer::HasOverflow() const {
  std::lock_guard guard(mLock);
  return mOverflowOn;
}

SInt32 CHandlePacketBuffer::GetOverflowCount() const {
  std::lock_guard guard(mLock);
  SInt32 count = 0;
  for (const SArea& block : mOverflow) count += block.count;
  return count;
}

SInt32 CHandlePacketBuffer::DiscardOverflow() {
  std::lock_guard guard(mLock);
  const SInt32 discarded = EmptyOverflowLocked();
  // Seen and lost: the packets seen stay as many as before.
  mLost += UInt64(SInt64(discarded));
  mOverruns += UInt64(SInt64(discarded));
  return discarded;
}

UInt64 CHandlePacketBuffer::GetLostCount() const {
  std::lock_guard guard(mLock);
  return mLost;
}

OSErr CHandlePacketBuffer::ResetBuffer(bool fullReset) {
  WaitForWrite();
  std::lock_guard guard(mLock);
  ResetLocked(fullReset);
  return noErr;
}

void CHandlePacketBuffer::ResetLocked(bool fullReset) {
  const bool was = mPaused;
  mPaused = true;
  if (!fullReset) {
    mRollover += UInt64(SInt64(mPacketCount));
  }
  if (!fullReset && !mOverflow.empty()) {
    // The first overflow block, with the packets that came first once the buffer filled,
    // becomes the buffer; it is full when more came after it.
    mSpares.push_back(mArea.storage);
    mArea = mOverflow.front();
    mOverflow.pop_front();
    mPacketCount = mArea.count;
    mBufferFull = !mOverflow.empty();
  } else {
    EmptyLocked();
    EmptyOverflowLocked();
  }
  if (fullReset) {
    mRollover = 0;
    mOverruns = 0;
    mLost = 0;
    if (mStopTime != kTimeNotSet) {
      mStopTime = CTimeStamp::GetTimeStamp();
    } else {
      mStartTime = kTimeNotSet;
      mStopTime = kTimeNotSet;
    }
  }
  mPaused = was;
}

OSErr CHandlePacketBuffer::ResizeBuffer(SInt32 newSize) {
  WaitForWrite();
  std::lock_guard guard(mLock);
  const bool was = mPaused;
  mPaused = true;
  const Size size = std::max<SInt32>(newSize, 0);
  bool resized = false;
  if (mArea.storage != nullptr) {
    HUnlock(mArea.storage);
    resized = MySetHandleSize(mArea.storage, size) == noErr && GetHandleSize(mArea.storage) == size;
  }
  if (!resized) {
    mArea.Dispose();
    const OSErr err = MyNewHandleTempFirst(size, &mArea.storage);
    if (err != noErr || mArea.storage == nullptr) {
      mArea.storage = nullptr;
      EmptyLocked();
      EmptyOverflowLocked();
      FreeSparesLocked();
      mPaused = was;
      return err != noErr ? err : OSErr(memFullErr);
    }
  }
  HLockHi(mArea.storage);
  // Overflow blocks have the buffer's size: those of the old size go.
  EmptyOverflowLocked();
  FreeSparesLocked();
  ResetLocked(true);
  mPaused = was;
  return noErr;
}

CHandlePacketBuffer::SRecords CHandlePacketBuffer::RecordsLocked() const {
  SRecords records;
  if (mArea.storage != nullptr) {
    records.data = reinterpret_cast<const UInt8*>(*mArea.storage);
    records.end = mArea.end;
    records.count = mPacketCount;
    records.dataUsed = mArea.dataUsed;
  }
  return records;
}

CHandlePacketBuffer::SRecordList CHandlePacketBuffer::AllRecordsLocked() const {
  SRecordList list{RecordsLocked()};
  for (const SArea& block : mOverflow) {
    if (block.storage == nullptr || block.count == 0) continue;
    list.push_back(
        SRecords{reinterpret_cast<const UInt8*>(*block.storage), block.end, block.count, block.dataUsed});
  }
  return list;
}

const SPacketMetaData* CHandlePacketBuffer::Entry(const SRecords& records, SInt32 index) {
  if (records.data == nullptr || UInt32(index) >= UInt32(records.count)) {
    return nullptr;
  }
  return reinterpret_cast<const SPacketMetaData*>(records.end - kEntrySize * (index + 1));
}

CHandlePacketBuffer::SFit CHandlePacketBuffer::FitRecords(const SRecords& records, SInt64 room) {
  SFit fit;
  if (room >= records.dataUsed) {
    fit.count = records.count;
    fit.bytes = UInt32(records.dataUsed);
    return fit;
  }
  // Records lie end to end in index order; record i ends where record i + 1 starts.
  for (SInt32 i = 0; i < records.count; ++i) {
    const UInt32 end = (i + 1 < records.count) ? Entry(records, i + 1)->fOffset : UInt32(records.dataUsed);
    if (SInt64(end) > room) {
      break;
    }
    fit.count = i + 1;
    fit.bytes = end;
  }
  return fit;
}

std::vector<CHandlePacketBuffer::SFit> CHandlePacketBuffer::FitAll(const SRecordList& list, SInt64 room) {
  std::vector<SFit> fits;
  for (const SRecords& records : list) {
    const SFit fit = FitRecords(records, room);
    fits.push_back(fit);
    room -= fit.bytes;
    if (fit.count < records.count) break;
  }
  return fits;
}

UInt32 CHandlePacketBuffer::RecordSeconds(const SRecords& records, SInt32 index) {
  const SPacketMetaData* entry = Entry(records, index);
  if (entry == nullptr) {
    return 0;
  }
  const auto* record = reinterpret_cast<const QuibPacket7*>(records.data + entry->fOffset);
  return CTimeStamp::TimeStampToSysTime(UInt64(record->fTimeStamp));
}

namespace {

// What the fits of a list come to.
struct STotals {
  SInt32 records = 0;  // in the list
  SInt32 count = 0;    // that fit
  UInt32 bytes = 0;
};

// The records of a list and those of them that fit.
template <class List, class Fits>
STotals Totals(const List& list, const Fits& fits) {
  STotals totals;
  for (const auto& records : list) totals.records += records.count;
  for (const auto& fit : fits) {
    totals.count += fit.count;
    totals.bytes += fit.bytes;
  }
  return totals;
}

// Records go to the disk in pieces of this size, so that a write that is cut stops soon.
constexpr long kWritePiece = 1 << 20;

}  // namespace

OSErr CHandlePacketBuffer::WriteToFile(LFile& file, SInt64 maxFileSize, bool append) {
  WaitForWrite();
  // Writers turn away while paused, so the storage stays as it is without the lock.
  StPause pause(mLock, mPaused);
  SRecordList list;
  {
    std::lock_guard guard(mLock);
    list = AllRecordsLocked();
  }
  return WriteToFileNow(list, file, maxFileSize, append, nullptr);
}

struct CHandlePacketBuffer::SWriteJob {
  std::mutex lock;
  std::condition_variable endedSignal;
  bool ended = false;
  OSErr result = -1;
  // Null once the buffer let go of the write; while set, the buffer lives.
  CHandlePacketBuffer* owner = nullptr;
  bool wasPaused = false;
  // The storage the write reads, once the buffer let go of it: freed when the write ends.
  Handle storage = nullptr;
  // For the owner of the writes let go of: the file, the packets given and those the file got.
  std::string fileName;
  bool replace = false;
  SInt32 records = 0;
  SInt32 saved = 0;
  // The write has begun on the file; one cut before that never touches it.
  bool begun = false;
  bool cut = false;
  // The header or the new name is being put in place: the write is no longer cut.
  bool committing = false;
  // Let go of while it ran.
  bool wentOnAlone = false;
  // A replace's temporary file, named once made, and the folder it and the file are in.
  std::string temporary;
  std::string folder;
  std::function<void()> pieceHook;

  // The write begins on the file; false once cut.
  bool Begin() {
    std::lock_guard hold(lock);
    if (cut) return false;
    begun = true;
    return true;
  }
  // The write goes on; false once it was cut.
  bool Going() {
    std::lock_guard hold(lock);
    return !cut;
  }
  // The write makes the file anew through a temporary file (also an append to a file too
  // short to hold a header).
  bool Replacing(const std::string& tempName, const std::string& inFolder) {
    std::lock_guard hold(lock);
    if (cut) return false;
    replace = true;
    temporary = tempName;
    folder = inFolder;
    return true;
  }
  // The header or the name goes in place now; false once cut.
  bool Committing() {
    std::lock_guard hold(lock);
    if (cut) return false;
    committing = true;
    return true;
  }
  void Saved(SInt32 count) {
    std::lock_guard hold(lock);
    saved = count;
  }
  // The owner cuts a write that has not ended. Nothing here waits on the disk: the write
  // undoes what it wrote at its next step (the append cut back, the temporary file gone).
  // False when it ended or is putting its header or name in place.
  bool Cut() {
    std::lock_guard hold(lock);
    if (ended || committing) return false;
    cut = true;
    return true;
  }
  // Whether the file may hold anything of a cut write: it began and has not stopped.
  bool MayHoldSomethingLocked() const { return cut && begun && !ended; }
  // What became of it, as it stands (the caller holds the lock).
  SLetGoEnd EndLocked() const {
    SLetGoEnd end;
    end.file = fileName;
    end.replace = replace;
    end.result = ended ? result : OSErr(noErr);
    end.cut = cut;
    end.unanswered = MayHoldSomethingLocked();
    end.completing = !ended && committing;
    end.wentOnAlone = wentOnAlone;
    end.finished = ended && !cut && (result == noErr || result == kFileFullErr);
    end.unsaved = end.finished ? std::max<SInt32>(records - saved, 0) : records;
    end.temporary = replace ? temporary : std::string();
    end.folder = replace ? folder : std::string();
    return end;
  }
};

struct CHandlePacketBuffer::SLetGo {
  struct SWrite {
    std::shared_ptr<SWriteJob> job;
    std::thread thread;
    // The buffer that let go of it while it lives (its losses count those not saved).
    CHandlePacketBuffer* former = nullptr;
  };
  std::mutex lock;
  std::vector<SWrite> writes;
  bool ownedAtExit = false;
};

CHandlePacketBuffer::SLetGo& CHandlePacketBuffer::LetGo() {
  // Never destroyed: a write let go of may still end while the process exits.
  static SLetGo* const letGo = new SLetGo;
  return *letGo;
}

int CHandlePacketBuffer::RunningLetGoWrites() {
  SLetGo& letGo = LetGo();
  std::lock_guard hold(letGo.lock);
  int running = 0;
  for (const auto& write : letGo.writes) {
    std::lock_guard jobHold(write.job->lock);
    running += write.job->ended ? 0 : 1;
  }
  return running;
}

std::vector<std::string> CHandlePacketBuffer::LetGoWriteFiles() {
  SLetGo& letGo = LetGo();
  std::lock_guard hold(letGo.lock);
  std::vector<std::string> files;
  for (const auto& write : letGo.writes) {
    std::lock_guard jobHold(write.job->lock);
    if (!write.job->ended) files.push_back(write.job->fileName);
  }
  return files;
}

namespace {

// The log line of a write let go of that ended, was cut or may not have stopped; unrecorded:
// why the temporary file it leaves could not be recorded for the next start.
void LogLetGoEnd(const CHandlePacketBuffer::SLetGoEnd& end, const std::string& unrecorded = std::string()) {
  const std::string escaped = NameForDisplay(end.file);
  const std::string name = "\"" + escaped + "\"";
  const std::string temporary =
      end.temporary.empty() ? std::string() : " \"" + NameForDisplay(end.temporary) + "\"";
  if (end.completing) {
    HandleBufferLog().warn(
        "the save to " + name + " was still putting its packets in place: " +
        (end.replace
             ? "should it not end, the file stays as it was and the temporary file" + temporary +
                   " beside it holds the new packets" +
                   (unrecorded.empty() ? std::string()
                                       : "; it could not be recorded for the next start (" + unrecorded + ")")
             : "should it not end, the file's header counts only the packets it "
               "held before it"));
  } else if (end.unanswered) {
    HandleBufferLog().warn("the save to " + name + " was cut while its disk did not answer: " +
                           (end.replace ? "the file stays as it was; the temporary file" + temporary +
                                              " beside it may be left with part of the new packets"
                                        : "the file's header counts only the packets it held before it; part "
                                          "of the new ones may follow them"));
  } else if (end.cut) {
    HandleBufferLog().warn("the save to " + name + " was cut: " +
                           (end.replace ? "the file stays as it was before it"
                                        : "the file keeps the packets it held before it"));
  } else if (end.unsaved > 0) {
    HandleBufferLog().error("the save to " + name + (end.wentOnAlone ? " that went on by itself " : " ") +
                            (end.result == CHandlePacketBuffer::kFileFullErr
                                 ? std::string("reached the file's size limit")
                                 : "failed (" + TextToUTF8(UFileAlerts::Reason(end.result)) + ")") +
                            ": " + std::to_string(end.unsaved) + " packets were not saved");
  }
}

// Records the temporary files left holding new packets, waiting at most inBound for the
// record's disk; why they are not recorded (empty once they are).
std::string RecordLeftTemporariesWithin(std::vector<SLeftTemporary> inEntries,
                                        std::chrono::milliseconds inBound) {
  struct SRecording {
    std::mutex lock;
    std::condition_variable doneSignal;
    bool done = false;
    OSErr result = noErr;
    std::string keptBeside;
  };
  const auto recording = std::make_shared<SRecording>();
  std::thread writer;
  try {
    writer = std::thread([recording, entries = std::move(inEntries)] {
      std::string keptBeside;
      const OSErr result = RecordLeftTemporaries(entries, &keptBeside);
      std::lock_guard hold(recording->lock);
      recording->result = result;
      recording->keptBeside = std::move(keptBeside);
      recording->done = true;
      recording->doneSignal.notify_all();
    });
  } catch (const std::system_error& e) {
    return std::string("no thread to write the record: ") + e.what();
  }
  std::unique_lock hold(recording->lock);
  if (!recording->doneSignal.wait_for(hold, inBound, [&] { return recording->done; })) {
    hold.unlock();
    // It holds nothing of the caller's: it ends with the process.
    writer.detach();
    return "its disk did not answer";
  }
  const OSErr result = recording->result;
  const std::string keptBeside = recording->keptBeside;
  hold.unlock();
  writer.join();
  if (result == noErr) return std::string();
  std::string why = LeftTemporaryRecordingProblem(result);
  if (why.empty()) why = TextToUTF8(UFileAlerts::Reason(result));
  return why + (keptBeside.empty() ? std::string()
                                   : "; it is kept in \"" + NameForDisplay(keptBeside) + "\", which the next start tells of");
}

}  // namespace

std::vector<CHandlePacketBuffer::SLetGoEnd> CHandlePacketBuffer::EndLetGoWrites(
    std::chrono::milliseconds inBound) {
  return EndLetGoWrites(inBound, false);
}

std::vector<CHandlePacketBuffer::SLetGoEnd> CHandlePacketBuffer::EndLetGoWritesAtExit(
    std::chrono::milliseconds inBound) {
  return EndLetGoWrites(inBound, true);
}

std::vector<CHandlePacketBuffer::SLetGoEnd> CHandlePacketBuffer::EndLetGoWrites(
    std::chrono::milliseconds inBound, bool inRecordLeft) {
  const auto deadline = std::chrono::steady_clock::now() + inBound;
  std::vector<SLetGo::SWrite> writes;
  {
    SLetGo& letGo = LetGo();
    std::lock_guard hold(letGo.lock);
    writes.swap(letGo.writes);
  }
  // One cut before was told then; the others are waited for, up to the bound, and cut.
  std::vector<bool> told(writes.size());
  std::vector<bool> waitAfterCut(writes.size());
  for (size_t i = 0; i < writes.size(); ++i) {
    SWriteJob& job = *writes[i].job;
    std::unique_lock hold(job.lock);
    told[i] = job.cut;
    if (!told[i] && !job.ended) job.endedSignal.wait_until(hold, deadline, [&] { return job.ended; });
  }
  for (size_t i = 0; i < writes.size(); ++i) {
    SWriteJob& job = *writes[i].job;
    if (told[i]) continue;
    job.Cut();
    std::lock_guard hold(job.lock);
    waitAfterCut[i] = !job.ended && (job.committing || job.begun);
  }
  // A write cut on its way, or putting its header or name in place, is given a moment to
  // stop or end; the disk is never waited on longer.
  const auto answerDeadline = std::chrono::steady_clock::now() + kCutAnswerBound;
  std::vector<SLetGoEnd> ends;
  std::vector<SLetGo::SWrite> stillRunning;
  for (size_t i = 0; i < writes.size(); ++i) {
    SLetGo::SWrite& write = writes[i];
    SWriteJob& job = *write.job;
    SLetGoEnd end;
    bool ended = false;
    {
      std::unique_lock hold(job.lock);
      if (waitAfterCut[i]) job.endedSignal.wait_until(hold, answerDeadline, [&] { return job.ended; });
      ended = job.ended;
      end = job.EndLocked();
    }
    if (ended) {
      if (write.thread.joinable()) write.thread.join();
      if (!told[i] && end.unsaved > 0 && write.former != nullptr) write.former->CountUnsaved(end.unsaved);
    } else {
      // It stops at its next step; joined once it has. Nothing it uses goes before the process.
      stillRunning.push_back(std::move(write));
    }
    if (told[i]) continue;
    ends.push_back(std::move(end));
  }
  if (!stillRunning.empty()) {
    SLetGo& letGo = LetGo();
    std::lock_guard hold(letGo.lock);
    for (SLetGo::SWrite& write : stillRunning) letGo.writes.push_back(std::move(write));
  }
  // A replace still putting its new file in place when the process goes leaves its
  // temporary file holding the new packets: recorded, the next start tells of it and no
  // save removes it.
  std::vector<SLeftTemporary> left;
  for (const SLetGoEnd& end : ends) {
    if (inRecordLeft && end.completing && end.replace && !end.temporary.empty() && !end.folder.empty()) {
      left.push_back({end.folder + end.temporary, end.folder + end.file});
    }
  }
  const std::string unrecorded =
      left.empty() ? std::string() : RecordLeftTemporariesWithin(left, kLeftTemporaryLockBound + kCutAnswerBound);
  for (const SLetGoEnd& end : ends) LogLetGoEnd(end, end.completing ? unrecorded : std::string());
  return ends;
}

std::vector<CHandlePacketBuffer::SLetGoEnd> CHandlePacketBuffer::TakeFailedLetGoWrites() {
  std::vector<SLetGoEnd> failed;
  SLetGo& letGo = LetGo();
  std::lock_guard hold(letGo.lock);
  std::erase_if(letGo.writes, [&](SLetGo::SWrite& write) {
    SLetGoEnd end;
    {
      std::lock_guard jobHold(write.job->lock);
      if (!write.job->ended) return false;
      end = write.job->EndLocked();
    }
    // Ended: the thread has only its last steps left.
    if (write.thread.joinable()) write.thread.join();
    if (!end.cut && end.unsaved > 0) {
      if (write.former != nullptr) write.former->CountUnsaved(end.unsaved);
      LogLetGoEnd(end);
      failed.push_back(std::move(end));
    }
    return true;
  });
  return failed;
}

void CHandlePacketBuffer::CountUnsaved(SInt32 inCount) {
  std::lock_guard guard(mLock);
  mLost += UInt64(SInt64(inCount));
}

bool CHandlePacketBuffer::StartWriteToFile(const FSSpec& spec, SInt64 maxFileSize, bool append) {
  if (mWriteUntaken) return false;
  auto job = std::make_shared<SWriteJob>();
  job->owner = this;
  // The file's own name: the log, the alerts and the record of left temporaries use it.
  job->fileName = FSpGetDiskName(&spec);
  job->replace = !append;
  job->pieceHook = WritePieceHook();
  SRecords records;
  {
    // Paused until the write ends: the records it reads stay as they are.
    std::lock_guard guard(mLock);
    job->wasPaused = mPaused;
    mPaused = true;
    records = RecordsLocked();
  }
  job->records = records.count;
  mWriteJob = job;
  mWriteUntaken = true;
  const auto write = [job, records, spec, maxFileSize, append, hook = WriteStartHook()] {
    OSErr result = -1;
    try {
      if (hook) hook();
      LFile file(spec);
      result = WriteToFileNow(SRecordList{records}, file, maxFileSize, append, job.get());
    } catch (...) {
    }
    Handle orphan = nullptr;
    {
      std::lock_guard hold(job->lock);
      job->result = result;
      if (job->owner != nullptr) {
        std::lock_guard guard(job->owner->mLock);
        job->owner->mPaused = job->wasPaused;
      } else {
        orphan = std::exchange(job->storage, nullptr);
      }
      job->ended = true;
    }
    job->endedSignal.notify_all();
    if (orphan != nullptr) MyDisposeHandle(orphan);
  };
  try {
    mWriter = std::thread(write);
  } catch (const std::system_error& e) {
    // No thread to be had: the save is made here and now, as it used to be.
    HandleBufferLog().warn(std::string("no thread for the save, saving at once: ") + e.what());
    write();
  }
  return true;
}

bool CHandlePacketBuffer::TakeWriteResult(OSErr& outResult) {
  if (!mWriteUntaken) return false;
  if (mWriteJob != nullptr) {
    std::lock_guard hold(mWriteJob->lock);
    if (!mWriteJob->ended) return false;
    mWriteResult = mWriteJob->result;
  }
  // Ended: the thread has only its last steps left.
  if (mWriter.joinable()) mWriter.join();
  mWriteJob.reset();
  mWriteUntaken = false;
  outResult = mWriteResult;
  return true;
}

void CHandlePacketBuffer::SetWriteStartHook(std::function<void()> inHook) { WriteStartHook() = std::move(inHook); }

void CHandlePacketBuffer::SetWritePieceHook(std::function<void()> inHook) {
  WritePieceHook() = std::move(inHook);
}

void CHandlePacketBuffer::WaitForWrite() {
  if (mWriter.joinable()) mWriter.join();
  if (mWriteJob != nullptr) {
    std::lock_guard hold(mWriteJob->lock);
    mWriteResult = mWriteJob->result;
  }
}

bool CHandlePacketBuffer::WaitForWrite(std::chrono::milliseconds inBound) {
  if (!WaitForWriteEnd(inBound)) return false;
  WaitForWrite();
  return true;
}

bool CHandlePacketBuffer::WaitForWriteEnd(std::chrono::milliseconds inBound) {
  if (mWriteJob == nullptr || !mWriter.joinable()) return true;
  std::unique_lock hold(mWriteJob->lock);
  return mWriteJob->endedSignal.wait_for(hold, inBound, [this] { return mWriteJob->ended; });
}

namespace {

void OwnLetGoWritesAtExit() {
  CHandlePacketBuffer::EndLetGoWritesAtExit(CHandlePacketBuffer::kExitWaitBound);
}

}  // namespace

bool CHandlePacketBuffer::LetGoOfWrite(bool* outRunning) {
  if (outRunning != nullptr) *outRunning = false;
  if (!mWriteUntaken || mWriteJob == nullptr) return false;
  bool running = false;
  bool failed = false;
  {
    std::lock_guard hold(mWriteJob->lock);
    running = !mWriteJob->ended;
    // One that ended without all its packets in the file is told as one let go of.
    failed = mWriteJob->ended && mWriteJob->result != noErr;
    if (running || failed) {
      mWriteJob->owner = nullptr;
      std::lock_guard guard(mLock);
      // A running write goes on reading the storage: it is the write's now. New packets
      // have nowhere to go until the buffer is given storage again. The packets held go
      // with the save and those of the overflow blocks are lost: both stay among those seen.
      if (running) {
        mWriteJob->wentOnAlone = true;
        mWriteJob->storage = std::exchange(mArea.storage, nullptr);
        mPaused = mWriteJob->wasPaused;
      }
      mRollover += UInt64(SInt64(mPacketCount));
      const UInt64 discarded = UInt64(SInt64(EmptyOverflowLocked()));
      mLost += discarded;
      mOverruns += discarded;
      EmptyLocked();
    }
  }
  if (running || failed) {
    SLetGo& letGo = LetGo();
    std::lock_guard hold(letGo.lock);
    // Writes that ended well meanwhile are joined; those that did not are kept to be told.
    std::erase_if(letGo.writes, [](SLetGo::SWrite& write) {
      {
        std::lock_guard jobHold(write.job->lock);
        if (!write.job->ended || write.job->EndLocked().unsaved > 0) return false;
      }
      if (write.thread.joinable()) write.thread.join();
      return true;
    });
    if (failed && mWriter.joinable()) mWriter.join();
    letGo.writes.push_back(SLetGo::SWrite{mWriteJob, std::move(mWriter), this});
    // Whatever is still running when the process exits is finished or cut before anything
    // it uses is destroyed.
    if (!std::exchange(letGo.ownedAtExit, true)) std::atexit(OwnLetGoWritesAtExit);
    if (running)
      HandleBufferLog().warn("the save to \"" + NameForDisplay(mWriteJob->fileName) +
                             "\" did not end: it is left to end on its own");
  } else if (mWriter.joinable()) {
    mWriter.join();
  }
  mWriteJob.reset();
  mWriteUntaken = false;
  if (outRunning != nullptr) *outRunning = running;
  return running || failed;
}

void CHandlePacketBuffer::ForgetLetGoWrites() {
  SLetGo& letGo = LetGo();
  std::lock_guard hold(letGo.lock);
  for (SLetGo::SWrite& write : letGo.writes) {
    if (write.former == this) write.former = nullptr;
  }
}

OSErr CHandlePacketBuffer::WriteToFileNow(const SRecordList& list, LFile& file, SInt64 maxFileSize,
                                          bool append, SWriteJob* job) {
  const OSErr result = WriteToFileChecked(list, file, maxFileSize, append, job);
  if (result != noErr && result != kFileFullErr && result != kWriteCutErr) {
    FSSpec spec;
    file.GetSpecifier(spec);
    std::string path = PathOf(spec);
    if (path.empty()) path = FSpGetDiskName(&spec);
    HandleBufferLog().error("the save to \"" + NameForDisplay(path) +
                            "\" failed: " + TextToUTF8(UFileAlerts::Reason(result)));
  }
  return result;
}

OSErr CHandlePacketBuffer::WriteToFileChecked(const SRecordList& list, LFile& file, SInt64 maxFileSize,
                                              bool append, SWriteJob* job) {
  try {
    if (job != nullptr && !job->Begin()) {
      return kWriteCutErr;
    }
    // The file's length field has 32 bits: no file grows past what it can say.
    maxFileSize = std::min<SInt64>(maxFileSize, kMaxPacketFileLength);
    SInt16 refNum = file.GetDataForkRefNum();
    // A fork opened here to append to is closed here.
    struct StAppendFork {
      SInt16 refNum = refNum_Undefined;
      ~StAppendFork() {
        if (refNum != refNum_Undefined) FSClose(refNum);
      }
    } appendFork;
    if (refNum == refNum_Undefined) {
      FSSpec spec;
      file.GetSpecifier(spec);
      if (append) {
        // The file at the name itself, never what a link there leads to, and only one that
        // is ours. A save file that is not there yet is made, not first tried and failed on.
        OSErr err = FSpOpenDFToAppend(&spec, &appendFork.refNum);
        if (err == fnfErr) {
          err = FSpCreate(&spec, kPacketFileCreator, kPacketFileType, -1);
          // Made meanwhile by someone else: the open below decides whether it is ours.
          if (err == noErr || err == dupFNErr) err = FSpOpenDFToAppend(&spec, &appendFork.refNum);
        }
        long dirID = 0;
        Boolean isFolder = false;
        if (err == notAFileErr && FSpGetDirectoryID(&spec, &dirID, &isFolder) == noErr && isFolder) {
          return UFileAlerts::kFolderAtNameErr;
        }
        ThrowIfError(err);
        refNum = appendFork.refNum;
      } else {
        // A replace writes a new file beside it and never opens what is at the name. A
        // name with nothing at it gets the new file; a folder there is refused.
        long dirID = 0;
        Boolean isFolder = false;
        if (FSpGetDirectoryID(&spec, &dirID, &isFolder) == noErr && isFolder) {
          return UFileAlerts::kFolderAtNameErr;
        }
        return ReplaceFile(list, file, maxFileSize, job);
      }
    }
    if (!append) {
      return ReplaceFile(list, file, maxFileSize, job);
    }
    ThrowIfError(SetFPos(refNum, fsFromStart, 0));
    long length = 0;
    ThrowIfError(GetEOF(refNum, &length));
    if (length >= SInt32(QuibFileHeader::kSize)) {
      FSSpec spec;
      file.GetSpecifier(spec);
      return AppendToFile(list, refNum, length, maxFileSize, spec, job);
    }
    return ReplaceFile(list, file, maxFileSize, job);
  } catch (const LException& e) {
    return OSErr(SInt16(UInt16(UInt32(e.GetErrorCode()) & 0xFFFF)));
  } catch (...) {
    return -1;
  }
}

OSErr CHandlePacketBuffer::AppendToFile(const SRecordList& list, SInt16 refNum, SInt64 fileLength,
                                        SInt64 maxFileSize, const FSSpec& spec, SWriteJob* job) {
  std::array<UInt8, QuibFileHeader::kSize> bytes{};
  long readSize = long(bytes.size());
  const OSErr readErr = FSRead(refNum, &readSize, bytes.data());
  if (readErr != noErr && readErr != eofErr) {
    ThrowSaveError(readErr);
  }
  if (readSize != long(bytes.size())) {
    SignalText_("!(readSize == sizeof( fileHeader ))");
  }
  ThrowIfError(SetFPos(refNum, fsFromStart, 0));
  QuibFileHeader header = QuibFileHeader::Read(bytes);
  if ((header.fVersion & 0x7F) != kPacketFileVersion) {
    ThrowSaveError(UFileAlerts::kNotOurFormatErr);
  }
  const std::string path = PathOf(spec);
  RemoveStrayTemporaryFiles(FolderOf(path));

  // The saved records end where the header says. Bytes past that are records of an
  // append that was cut short (the header is written after them): they are cut off, so
  // that the new header never counts them. A file shorter than its header says keeps
  // the whole records that remain.
  SInt64 end = header.fFileLength;
  if (end < SInt64(QuibFileHeader::kSize) || end > fileLength) {
    UInt32 whole = 0;
    end = WholeRecordsEnd(refNum, fileLength, header.fPacketCount, whole);
    header.fPacketCount = whole;
  }
  const SInt64 room = maxFileSize - end;
  if (room < 0) {
    return kFileFullErr;
  }
  const std::vector<SFit> fits = FitAll(list, room);
  const STotals totals = Totals(list, fits);

  header.fStatus = 0;
  header.fFileLength = UInt32(end + totals.bytes);
  header.fPacketCount += UInt32(totals.count);
  GetDateTime(&header.fDate);
  for (size_t i = fits.size(); i-- > 0;) {
    if (fits[i].count > 0) {
      header.fLastPacketTime = RecordSeconds(list[i], fits[i].count - 1);
      break;
    }
  }

  // The records first, on the disk before the header counts them: a file cut short at
  // any point keeps a header that describes whole records only. When the records cannot
  // be written, or the write is cut, the file is cut back and its header is still the old
  // one.
  if (end != fileLength) {
    ThrowIfError(SetEOF(refNum, long(end)));
  }
  if (job != nullptr && !job->Going()) {
    return kWriteCutErr;
  }
  if (totals.bytes > 0) {
    try {
      ThrowIfError(SetFPos(refNum, fsFromStart, long(end)));
      for (size_t i = 0; i < fits.size(); ++i) {
        for (long done = 0; done < long(fits[i].bytes); done += kWritePiece) {
          long count = std::min<long>(kWritePiece, long(fits[i].bytes) - done);
          const long wanted = count;
          const OSErr err = FSWrite(refNum, &count, list[i].data + done);
          if (job != nullptr && job->pieceHook) job->pieceHook();
          // A cut write stops before it says anything of its own.
          if (job != nullptr && !job->Going()) {
            SetEOF(refNum, long(end));
            return kWriteCutErr;
          }
          ThrowIfError(err);
          if (count != wanted) ThrowSaveError(ioErr);
        }
      }
      const OSErr flushed = FSFlushFork(refNum);
      if (job != nullptr && !job->Committing()) {
        SetEOF(refNum, long(end));
        return kWriteCutErr;
      }
      ThrowIfError(flushed);
    } catch (...) {
      SetEOF(refNum, long(end));
      throw;
    }
  } else if (job != nullptr && !job->Committing()) {
    return kWriteCutErr;
  }
  header.Write(bytes);
  try {
    ThrowIfError(SetFPos(refNum, fsFromStart, 0));
    WriteAll(refNum, bytes.data(), long(bytes.size()));
  } catch (...) {
    // The old header stands: the records it does not count go again.
    SetEOF(refNum, long(end));
    throw;
  }
  ThrowIfError(FSFlushFork(refNum));
  ThrowIfError(SetFPos(refNum, fsFromStart, long(end + totals.bytes)));
  if (job != nullptr) job->Saved(totals.count);
  return totals.count < totals.records ? kFileFullErr : OSErr(noErr);
}

OSErr CHandlePacketBuffer::ReplaceFile(const SRecordList& list, LFile& file, SInt64 maxFileSize,
                                       SWriteJob* job) {
  // The header counts toward the maximum size.
  const SInt64 room = maxFileSize - SInt64(QuibFileHeader::kSize);
  if (room < 0) {
    return kFileFullErr;
  }
  const std::vector<SFit> fits = FitAll(list, room);
  const STotals totals = Totals(list, fits);

  QuibFileHeader header;
  header.fVersion = kPacketFileVersion;
  header.fFileLength = totals.bytes + QuibFileHeader::kSize;
  header.fPacketCount = UInt32(totals.count);
  GetDateTime(&header.fDate);
  bool first = true;
  for (size_t i = 0; i < fits.size(); ++i) {
    if (fits[i].count == 0) continue;
    if (std::exchange(first, false)) header.fFirstPacketTime = RecordSeconds(list[i], 0);
    header.fLastPacketTime = RecordSeconds(list[i], fits[i].count - 1);
  }
  std::array<UInt8, QuibFileHeader::kSize> bytes{};
  header.Write(bytes);

  // The new contents go to a file beside the target, which replaces it when complete; a
  // save that fails or is cut leaves no file of its own.
  FSSpec target;
  file.GetSpecifier(target);
  StSafeSave save(target, kPacketFileCreator, kPacketFileType);
  if (job != nullptr && !job->Replacing(save.TempName(), FolderOf(PathOf(target)))) {
    return kWriteCutErr;
  }
  save.Write(bytes.data(), long(bytes.size()));
  for (size_t i = 0; i < fits.size(); ++i) {
    for (long done = 0; done < long(fits[i].bytes); done += kWritePiece) {
      save.Write(list[i].data + done, std::min<long>(kWritePiece, long(fits[i].bytes) - done));
      if (job != nullptr && job->pieceHook) job->pieceHook();
      if (job != nullptr && !job->Going()) return kWriteCutErr;
    }
  }
  // The flush to the disk may hang: a cut meanwhile stops the save before the rename, and
  // the temporary file goes with it.
  const OSErr synced = save.Sync();
  if (job != nullptr && !job->Committing()) {
    return kWriteCutErr;
  }
  ThrowIfError(synced);
  ThrowIfError(save.Commit());
  // The file object's fork, if open, refers to the replaced file: it is closed. The new
  // file is not opened again by its name, where anything may stand by now.
  file.CloseDataFork();
  if (job != nullptr) job->Saved(totals.count);
  return totals.count < totals.records ? kFileFullErr : OSErr(noErr);
}
