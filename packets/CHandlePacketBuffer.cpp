#include "packets/CHandlePacketBuffer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/TimeStamp.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UMemoryUtils.h"
#include "packets/BigEndian.h"
#include "packets/PacketFile.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LFile.h"
#include "platform/toolbox/DateTimeUtils.h"
#include "platform/toolbox/MacMemory.h"

namespace {

constexpr SInt32 kEntrySize = sizeof(SPacketMetaData);
constexpr ScriptCode kSystemScript = -1;

void ThrowIfError(OSErr err) {
  if (err != noErr) {
    ThrowCode_(err);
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
    ThrowCode_(ioErr);
  }
}

}  // namespace

CHandlePacketBuffer::CHandlePacketBuffer(UInt8 mediaType, SInt32 size) : CPacketBuffer(mediaType) {
  const OSErr err = MyNewHandleTempFirst(std::max<SInt32>(size, 0), &mStorage);
  if (err != noErr || mStorage == nullptr) {
    mStorage = nullptr;
    ThrowCode_(err != noErr ? err : OSErr(memFullErr));
  }
  HLockHi(mStorage);
  EmptyLocked();
  StartIdling();
}

CHandlePacketBuffer::~CHandlePacketBuffer() {
  if (mStorage != nullptr) {
    MyDisposeHandle(mStorage);
  }
}

void CHandlePacketBuffer::EmptyLocked() {
  mPacketCount = 0;
  mDataUsed = 0;
  mIndexUsed = 0;
  mBufferFull = false;
  if (mStorage == nullptr) {
    mFree = 0;
    mDataWrite = mIndexWrite = mEnd = nullptr;
    return;
  }
  const Size size = GetHandleSize(mStorage);
  auto* start = reinterpret_cast<UInt8*>(*mStorage);
  mFree = SInt32(size);
  mEnd = start + size;
  mIndexWrite = mEnd - kEntrySize;
  mDataWrite = start;
}

OSErr CHandlePacketBuffer::WritePacket(CPacket* packet, FILTER_ID filterID, UInt16 sliceLength) {
  std::lock_guard guard(mLock);
  if (mPaused || mStorage == nullptr || mBufferFull || packet == nullptr || !packet->IsValid()) {
    ++mOverruns;
    return noErr;
  }
  const UInt16 slice = EffectiveSlice(sliceLength);
  const UInt32 size = GetRecordSize(packet, slice);
  if (UInt32(size + kEntrySize) > UInt32(mFree)) {
    mBufferFull = true;
    ++mOverruns;
    return kBufferFullErr;
  }
  packet->CopyToBuffer(mDataWrite, slice);

  auto* start = reinterpret_cast<UInt8*>(*mStorage);
  SPacketMetaData entry{};
  entry.fOffset = UInt32(mDataWrite - start);
  entry.fFilterID = filterID;
  entry.fPluginID = kPacketPluginIDInvalid;
  std::memcpy(mIndexWrite, &entry, sizeof entry);

  mIndexUsed += kEntrySize;
  mIndexWrite -= kEntrySize;
  mDataUsed += SInt32(size);
  mDataWrite += size;
  mFree -= SInt32(size + kEntrySize);
  ++mPacketCount;
  return noErr;
}

const SPacketMetaData* CHandlePacketBuffer::EntryLocked(SInt32 index) const {
  if (mStorage == nullptr || UInt32(index) >= UInt32(mPacketCount)) {
    return nullptr;
  }
  return reinterpret_cast<const SPacketMetaData*>(mEnd - kEntrySize * (index + 1));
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
  auto* record = reinterpret_cast<QuibPacket7*>(*mStorage + entry->fOffset);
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
  return mFree + mIndexUsed + mDataUsed;
}

SInt32 CHandlePacketBuffer::GetBufferUsed() const {
  std::lock_guard guard(mLock);
  return mDataUsed + mIndexUsed;
}

bool CHandlePacketBuffer::IsPaused() const {
  std::lock_guard guard(mLock);
  return mPaused;
}

void CHandlePacketBuffer::SpendTime(const EventRecord&) {}

OSErr CHandlePacketBuffer::ResetBuffer(bool fullReset) {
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
  EmptyLocked();
  if (fullReset) {
    mRollover = 0;
    mOverruns = 0;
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
  std::lock_guard guard(mLock);
  const bool was = mPaused;
  mPaused = true;
  const Size size = std::max<SInt32>(newSize, 0);
  bool resized = false;
  if (mStorage != nullptr) {
    HUnlock(mStorage);
    resized = MySetHandleSize(mStorage, size) == noErr && GetHandleSize(mStorage) == size;
  }
  if (!resized) {
    if (mStorage != nullptr) {
      MyDisposeHandle(mStorage);
      mStorage = nullptr;
    }
    const OSErr err = MyNewHandleTempFirst(size, &mStorage);
    if (err != noErr || mStorage == nullptr) {
      mStorage = nullptr;
      EmptyLocked();
      mPaused = was;
      return err != noErr ? err : OSErr(memFullErr);
    }
  }
  HLockHi(mStorage);
  ResetLocked(true);
  mPaused = was;
  return noErr;
}

CHandlePacketBuffer::SFit CHandlePacketBuffer::FitRecords(SInt64 room) const {
  SFit fit;
  if (room >= mDataUsed) {
    fit.count = mPacketCount;
    fit.bytes = UInt32(mDataUsed);
    return fit;
  }
  // Records lie end to end in index order; record i ends where record i + 1 starts.
  for (SInt32 i = 0; i < mPacketCount; ++i) {
    const UInt32 end = (i + 1 < mPacketCount) ? EntryLocked(i + 1)->fOffset : UInt32(mDataUsed);
    if (SInt64(end) > room) {
      break;
    }
    fit.count = i + 1;
    fit.bytes = end;
  }
  return fit;
}

UInt32 CHandlePacketBuffer::RecordSeconds(SInt32 index) const {
  const SPacketMetaData* entry = EntryLocked(index);
  if (entry == nullptr) {
    return 0;
  }
  const auto* record = reinterpret_cast<const QuibPacket7*>(*mStorage + entry->fOffset);
  return CTimeStamp::TimeStampToSysTime(UInt64(record->fTimeStamp));
}

OSErr CHandlePacketBuffer::WriteToFile(LFile& file, SInt32 maxFileSize, bool append) {
  // Writers turn away while paused, so the storage stays as it is without the lock.
  StPause pause(mLock, mPaused);
  try {
    SInt16 refNum = file.GetDataForkRefNum();
    if (refNum == refNum_Undefined) {
      try {
        refNum = file.OpenDataFork(fsRdWrPerm);
      } catch (...) {
        if (!append) {
          return -1;
        }
        file.CreateNewDataFile(kPacketFileCreator, kPacketFileType);
        refNum = file.OpenDataFork(fsRdWrPerm);
      }
    }
    ThrowIfError(SetFPos(refNum, fsFromStart, 0));
    long length = 0;
    ThrowIfError(GetEOF(refNum, &length));
    if (append && length >= SInt32(QuibFileHeader::kSize)) {
      return AppendToFile(file, refNum, length, maxFileSize);
    }
    return ReplaceFile(file, maxFileSize);
  } catch (const LException& e) {
    return OSErr(SInt16(UInt16(UInt32(e.GetErrorCode()) & 0xFFFF)));
  } catch (...) {
    return -1;
  }
}

OSErr CHandlePacketBuffer::AppendToFile(LFile&, SInt16 refNum, SInt64 fileLength,
                                        SInt64 maxFileSize) {
  std::array<UInt8, QuibFileHeader::kSize> bytes{};
  long readSize = long(bytes.size());
  const OSErr readErr = FSRead(refNum, &readSize, bytes.data());
  if (readErr != noErr && readErr != eofErr) {
    ThrowCode_(readErr);
  }
  if (readSize != long(bytes.size())) {
    SignalText_("!(readSize == sizeof( fileHeader ))");
  }
  ThrowIfError(SetFPos(refNum, fsFromStart, 0));
  QuibFileHeader header = QuibFileHeader::Read(bytes);
  if ((header.fVersion & 0x7F) != kPacketFileVersion) {
    ThrowCode_('asrt');
  }

  const SInt64 room = maxFileSize - fileLength;
  if (room < 0) {
    return kFileFullErr;
  }
  const SFit fit = FitRecords(room);

  header.fStatus = 0;
  header.fFileLength = UInt32(fileLength + fit.bytes);
  header.fPacketCount += UInt32(fit.count);
  GetDateTime(&header.fDate);
  if (fit.count > 0) {
    header.fLastPacketTime = RecordSeconds(fit.count - 1);
  }

  // The records first: when they cannot be written the file is cut back to its old
  // length and its header is still the old one.
  if (fit.bytes > 0) {
    try {
      ThrowIfError(SetFPos(refNum, fsFromStart, long(fileLength)));
      WriteAll(refNum, *mStorage, long(fit.bytes));
    } catch (...) {
      SetEOF(refNum, long(fileLength));
      throw;
    }
  }
  header.Write(bytes);
  ThrowIfError(SetFPos(refNum, fsFromStart, 0));
  WriteAll(refNum, bytes.data(), long(bytes.size()));
  ThrowIfError(SetFPos(refNum, fsFromStart, long(fileLength + fit.bytes)));
  return fit.count < mPacketCount ? kFileFullErr : OSErr(noErr);
}

OSErr CHandlePacketBuffer::ReplaceFile(LFile& file, SInt64 maxFileSize) {
  // The header counts toward the maximum size.
  const SInt64 room = maxFileSize - SInt64(QuibFileHeader::kSize);
  if (room < 0) {
    return kFileFullErr;
  }
  const SFit fit = FitRecords(room);

  QuibFileHeader header;
  header.fVersion = kPacketFileVersion;
  header.fFileLength = fit.bytes + QuibFileHeader::kSize;
  header.fPacketCount = UInt32(fit.count);
  GetDateTime(&header.fDate);
  if (fit.count > 0) {
    header.fFirstPacketTime = RecordSeconds(0);
    header.fLastPacketTime = RecordSeconds(fit.count - 1);
  }
  std::array<UInt8, QuibFileHeader::kSize> bytes{};
  header.Write(bytes);

  // The new contents go to a file beside the target, which replaces it when complete.
  FSSpec target;
  file.GetSpecifier(target);
  FSSpec temp{};
  static std::atomic<UInt32> sCounter{0};
  bool created = false;
  for (int attempt = 0; attempt < 100 && !created; ++attempt) {
    const std::string name =
        ".~" + std::to_string(getpid()) + "-" + std::to_string(sCounter.fetch_add(1)) + ".tmp";
    Str255 pname;
    pname[0] = UInt8(name.size());
    std::memcpy(pname + 1, name.data(), name.size());
    OSErr err = FSMakeFSSpec(target.vRefNum, target.parID, pname, &temp);
    if (err == noErr) {
      continue;  // taken
    }
    if (err == fnfErr) {
      err = FSpCreate(&temp, kPacketFileCreator, kPacketFileType, kSystemScript);
    }
    if (err == noErr) {
      created = true;
    } else if (err != dupFNErr) {
      ThrowCode_(err);
    }
  }
  if (!created) {
    ThrowCode_(dupFNErr);
  }
  SInt16 tempRef = refNum_Undefined;
  try {
    ThrowIfError(FSpOpenDF(&temp, fsRdWrPerm, &tempRef));
    WriteAll(tempRef, bytes.data(), long(bytes.size()));
    if (fit.bytes > 0) {
      WriteAll(tempRef, *mStorage, long(fit.bytes));
    }
    const OSErr closeErr = FSClose(tempRef);
    tempRef = refNum_Undefined;
    ThrowIfError(closeErr);

    UInt8 tempPath[kFSPathCapacity];
    UInt8 targetPath[kFSPathCapacity];
    ThrowIfError(FSpMakePath(&temp, tempPath, sizeof tempPath));
    ThrowIfError(FSpMakePath(&target, targetPath, sizeof targetPath));
    if (std::rename(reinterpret_cast<const char*>(tempPath),
                    reinterpret_cast<const char*>(targetPath)) != 0) {
      ThrowCode_(ioErr);
    }
  } catch (...) {
    if (tempRef != refNum_Undefined) {
      FSClose(tempRef);
    }
    FSpDelete(&temp);
    throw;
  }
  // The file object's fork still refers to the replaced file: open the new one instead.
  file.CloseDataFork();
  const SInt16 refNum = file.OpenDataFork(fsRdWrPerm);
  ThrowIfError(SetFPos(refNum, fsFromLEOF, 0));
  return fit.count < mPacketCount ? kFileFullErr : OSErr(noErr);
}
