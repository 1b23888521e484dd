/*
 * Keeps one page of a data fork in memory, so small reads and writes touch the fork only when the
 * page moves. Reads and writes go through InternalGetFileBytePtr, which serves a range from the
 * page or calls CacheFileBytes to load the 512-aligned page holding it, first writing back a dirty
 * page. Long writes bypass the page. Once StartWriter hands the fork to a CFileCacheWriter, writes
 * go to both the page and the writer's queue, the size is tracked here, and pages are loaded
 * through the writer. StopWriter drains the writer and returns the cache to direct File Manager
 * calls.
 */
#include "notify/CFileCache.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <log4cpp/Category.hh>

#include "foundation/ULog4Cpp.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LFile.h"
#include "platform/toolbox/MacMemory.h"

namespace {

log4cpp::Category& FileCacheLog() { return log4cpp::Category::getInstance("CFileCache"); }
constexpr UInt32 kNoPage = 0xFFFFFFFFu;

}  // namespace

CFileCache::CFileCache(LFile& file, unsigned long bufferLength)
    : mFile(file), mBufferLength(UInt32(bufferLength)) {
  // A zero length is only signalled, not refused; a failed allocation throws the Memory Manager's
  // error, or memFullErr when it reports none.
  SoftAssert_(bufferLength > 0);
  mBuffer = NewPtr(Size(bufferLength));
  if (mBuffer == nullptr) {
    LException::Throw(MemError() != noErr ? MemError() : OSErr(memFullErr));
  }
}

CFileCache::~CFileCache() { DisposePtr(mBuffer); }

bool CFileCache::ForkOpen() const { return mFile.GetDataForkRefNum() != refNum_Undefined; }

long CFileCache::GetFileSize() const {
  // A size of 0 also means unknown, so an empty file's fork is asked again on each call; with a
  // writer the fork lags, so the cached size is kept.
  if (mFileSize == 0 && mWriter == nullptr && ForkOpen()) {
    long eof = 0;
    if (GetEOF(mFile.GetDataForkRefNum(), &eof) != noErr) {
      FileCacheLog().error("Error getting file length");
    } else {
      mFileSize = SInt32(eof);
    }
  }
  return mFileSize;
}

OSErr CFileCache::SetFileSize(long size) {
  // With a writer the truncation is queued, and the page is dropped because it may hold bytes past
  // the new end.
  if (mWriter != nullptr) {
    mWriter->Truncate(size);
    mFileSize = SInt32(size);
    mPageStart = kNoPage;
    return noErr;
  }
  // The page is flushed before the length changes and forgotten after, so the next read reloads it
  // from the fork.
  OSErr err = Flush();
  if (!ForkOpen()) {
    return -1;
  }
  if (err == noErr) {
    err = SetEOF(mFile.GetDataForkRefNum(), size);
  }
  Invalidate();
  return err;
}

const void* CFileCache::GetFileBytePtr(unsigned long offset, long length) const {
  // A range longer than the buffer can never fit one page. Ranges reaching past the known size are
  // refused here, unlike in InternalGetFileBytePtr, which writes use to reach the end.
  if (UInt32(length) > mBufferLength) {
    SignalText_("!(inLength <= mBufferLength)");
    return nullptr;
  }
  if (long(offset) + length > GetFileSize()) {
    return nullptr;
  }
  return InternalGetFileBytePtr(offset, length);
}

void* CFileCache::InternalGetFileBytePtr(unsigned long offset, long length) const {
  if (UInt32(length) > mBufferLength) {
    SignalText_("!(inLength <= mBufferLength)");
    return nullptr;
  }
  if (BytesInPage(offset, length)) {
    return mBuffer + (offset - mPageStart);
  }
  return CacheFileBytes(offset, length);
}

bool CFileCache::BytesInPage(unsigned long offset, long length) const {
  if (mPageStart == kNoPage || offset < mPageStart) {
    return false;
  }
  // Example with a 4096-byte buffer and page start 1024: offset 5000, length 100 gives 3976 + 100
  // = 4076 ≤ 4096, so it is in the page.
  return (offset - mPageStart) + UInt32(length) <= mBufferLength;
}

void* CFileCache::CacheFileBytes(unsigned long offset, long length) const {
  // A page that cannot be written back must not be dropped: its bytes would be lost.
  if (mDirty && WriteCurrentPage() != noErr) {
    return nullptr;
  }
  // Pages start on 512-byte boundaries: offset 1300 gives page start 1024, leaving the range 276
  // bytes into the buffer.
  const UInt32 pageStart = UInt32(offset) & ~UInt32(511);
  // Only signalled: a range this long may still fit when its offset sits near its page start,
  // which the next check decides.
  if (UInt32(length) > mBufferLength - 511) {
    SignalText_("!(inLength <= mBufferLength - 511)");
  }
  // A range that would run past the buffer from its place in the page is refused.
  if ((offset - pageStart) + UInt32(length) > mBufferLength) {
    return nullptr;
  }
  if (!ForkOpen()) {
    FileCacheLog().error("Tried to cache bytes of unopened file!");
    return nullptr;
  }
  const long fileSize = GetFileSize();
  // A page may start exactly at the end of the file, which appending needs; only a start beyond
  // the end is refused.
  if (long(pageStart) > fileSize) {
    SignalText_("!(offset <= GetFileSize())");
    return nullptr;
  }
  if (mWriter != nullptr) {
    // readSize is 0 or less when the page starts at the file's end; then nothing is read.
    const long readSize = std::min<long>(mBufferLength, fileSize - long(pageStart));
    // Appending moves the page forward over bytes it holds already: no read needed.
    if (mPageStart != kNoPage && pageStart >= mPageStart && fileSize <= long(mPageStart + mBufferLength)) {
      if (readSize > 0) {
        std::memmove(mBuffer, mBuffer + (pageStart - mPageStart), size_t(readSize));
      }
    } else if (readSize > 0) {
      mWriter->Read(long(pageStart), mBuffer, readSize);
    }
    mPageStart = pageStart;
    return mBuffer + (offset - mPageStart);
  }
  const SInt16 ref = mFile.GetDataForkRefNum();
  // Without a writer the page is read straight from the fork; a seek or read error other than end
  // of file throws instead of returning null.
  OSErr err = SetFPos(ref, fsFromStart, long(pageStart));
  if (err != noErr) {
    LException::Throw(err);
  }
  long readSize = std::min<long>(mBufferLength, fileSize - long(pageStart));
  if (readSize > 0) {
    const long wanted = readSize;
    err = FSRead(ref, &readSize, mBuffer);
    if (err != noErr && err != eofErr) {
      LException::Throw(err);
    }
    // A short read is only signalled; the page still moves.
    if (readSize != wanted) {
      SignalText_("!(prevReadSize == readSize)");
    }
  }
  mPageStart = pageStart;
  return mBuffer + (offset - mPageStart);
}

OSErr CFileCache::WriteBytes(long offset, long length, const void* data) {
  // A write may start at the end of the file, never beyond it, and must carry at least one byte.
  if (offset > GetFileSize() || length < 1) {
    return -1;
  }
  if (mWriter != nullptr) {
    // A length below the buffer less 511 always fits a freshly aligned page, since the offset lies
    // at most 511 bytes into it; such writes are copied into the page too.
    void* page = UInt32(length) < mBufferLength - 511 ? InternalGetFileBytePtr(UInt32(offset), length) : nullptr;
    if (page != nullptr) {
      std::memcpy(page, data, size_t(length));
    } else if (mPageStart != kNoPage && UInt32(offset) < mPageStart + mBufferLength &&
               UInt32(offset + length) > mPageStart) {
      mPageStart = kNoPage;  // it would show the old bytes
    }
    // The page is never marked dirty here: only the writer puts these bytes in the file.
    mWriter->Write(offset, data, length);
    if (offset + length > mFileSize) {
      mFileSize = SInt32(offset + length);
    }
    return noErr;
  }
  OSErr result = noErr;
  // Without a writer, short writes stay in the page and reach the fork on the next flush or page
  // move; long ones flush and forget the page, then go straight to the fork.
  if (UInt32(length) < mBufferLength - 511) {
    void* page = InternalGetFileBytePtr(UInt32(offset), length);
    if (page == nullptr) {
      return -1;
    }
    std::memcpy(page, data, size_t(length));
    mDirty = true;
  } else {
    result = Flush();
    if (result != noErr) {
      return result;
    }
    Invalidate();
    if (!ForkOpen()) {
      FileCacheLog().error("Tried to write on unopened file!");
      return -1;
    }
    const SInt16 ref = mFile.GetDataForkRefNum();
    result = SetFPos(ref, fsFromStart, offset);
    if (result == noErr) {
      long count = length;
      result = FSWrite(ref, &count, data);
      if (result == noErr && count != length) {
        FileCacheLog().error("Didn't write requested amount of data.");
        result = -1;
      }
    }
    if (result != noErr) {
      return result;
    }
  }
  // The known size grows to cover appended bytes, so later reads of them are not refused.
  if (offset + length > mFileSize) {
    mFileSize = SInt32(offset + length);
  }
  return result;
}

OSErr CFileCache::Flush() { return mDirty ? WriteCurrentPage() : OSErr(noErr); }

OSErr CFileCache::WriteCurrentPage() const {
  if (!ForkOpen()) {
    FileCacheLog().error("Tried to write block on file that hasn't been opened");
    return -1;
  }
  if (mPageStart == kNoPage) {
    return noErr;
  }
  const SInt16 ref = mFile.GetDataForkRefNum();
  OSErr err = SetFPos(ref, fsFromStart, long(mPageStart));
  if (err != noErr) {
    return err;
  }
  // Only the part of the page inside the known size is written, so the buffer's unused tail never
  // lengthens the file.
  long count = std::min<long>(mBufferLength, GetFileSize() - long(mPageStart));
  if (count <= 0) {
    return noErr;
  }
  const long wanted = count;
  err = FSWrite(ref, &count, mBuffer);
  // A short write counts as a failure, so CacheFileBytes keeps the dirty page instead of dropping
  // it.
  if (err == noErr && count != wanted) {
    err = -1;
  }
  return err;
}

void CFileCache::Invalidate() {
  mPageStart = kNoPage;
  mDirty = false;
  // With a writer the file's own length lags behind: the cached one stays the truth.
  if (mWriter == nullptr) {
    mFileSize = 0;
  }
}

void CFileCache::StartWriter(std::chrono::milliseconds syncInterval) {
  // Starting twice keeps the first writer. The page is flushed first because it is never dirty
  // again while a writer runs.
  if (mWriter != nullptr) {
    return;
  }
  const OSErr err = Flush();
  if (err != noErr) {
    LException::Throw(err);
  }
  // The writer works on the file the fork has open, never on whatever its name leads to now.
  if (!ForkOpen()) {
    LException::Throw(rfNumErr);
  }
  // The size is read before the writer exists, while it still comes from the fork; afterwards
  // GetFileSize only answers the cached value.
  const long size = GetFileSize();
  int fd = -1;
  const OSErr dupErr = FSDuplicateForkDescriptor(mFile.GetDataForkRefNum(), &fd);
  if (dupErr != noErr) {
    LException::Throw(dupErr);
  }
  try {
    // If the writer cannot be built, the duplicated descriptor is closed here; once it is built,
    // the writer owns it.
    mWriter = std::make_unique<CFileCacheWriter>(fd, size, syncInterval);
  } catch (...) {
    ::close(fd);
    throw;
  }
  mDirty = false;
}

OSErr CFileCache::StopWriter(std::size_t* unwritten) {
  if (unwritten != nullptr) {
    *unwritten = 0;
  }
  if (mWriter == nullptr) {
    return noErr;
  }
  // Stop drains again; when the first drain failed, the second drain's result is the one returned,
  // so an error the retry clears is not reported.
  OSErr err = mWriter->Drain();
  // Once more: stopping tries again what failed.
  const OSErr last = mWriter->Stop();
  if (err != noErr) {
    err = last;
  }
  // The count is taken before the writer is destroyed, since the writer holds it.
  if (unwritten != nullptr && err != noErr) {
    *unwritten = mWriter->WritesNotOnDisk();
  }
  mWriter.reset();
  // Runs after the writer is gone, so it clears the cached size too, and the next GetFileSize
  // reads the fork.
  Invalidate();
  return err;
}
