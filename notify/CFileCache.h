// A single-page write-back cache over a file's data fork. The page covers the file bytes
// [page start, page start + buffer length), its start a multiple of 512; a range is in
// the page when it starts at or after the page start and ends within the buffer, whether
// or not the file reaches that far yet, which lets appended bytes land in the buffer.
//
// With a writer started, the cache writes through: every write lands in the page and is
// handed to the writer, whose thread puts it in the file; the page is never dirty, and
// pages are read as the file will be once the writer is done.
#pragma once

#include <chrono>
#include <memory>

#include "notify/CFileCacheWriter.h"
#include "platform/toolbox/MacTypes.h"

class LFile;

class CFileCache {
 public:
  CFileCache(LFile& file, unsigned long bufferLength);
  virtual ~CFileCache();
  CFileCache(const CFileCache&) = delete;
  CFileCache& operator=(const CFileCache&) = delete;

  // The data fork's length, read from the fork when not known.
  virtual long GetFileSize() const;
  // Flushes and sets the fork's length; 0, the File Manager's error, or -1 when the fork
  // is not open.
  virtual OSErr SetFileSize(long size);
  // Where length file bytes from offset can be read, or null; valid until the page moves.
  virtual const void* GetFileBytePtr(unsigned long offset, long length) const;
  // 0, or the error: -1 when nothing could be written (past the end, no page, fork not
  // open), else the File Manager's code.
  virtual OSErr WriteBytes(long offset, long length, const void* data);
  virtual OSErr Flush();
  // Forgets the page, the dirty mark and the file size.
  virtual void Invalidate();
  virtual unsigned long GetBufferSize() { return mBufferLength; }

  // Flushes the page and hands the file to a writer of its own (the fork must be open);
  // throws when the fork is not open or no writer can be had. The writer works on the
  // fork's own file through a descriptor of its own.
  void StartWriter(std::chrono::milliseconds syncInterval);
  // Writes out and syncs what the writer holds, then ends it; answers the error, and in
  // unwritten (when given) the records it could not write.
  OSErr StopWriter(std::size_t* unwritten = nullptr);
  CFileCacheWriter* GetWriter() const { return mWriter.get(); }

 protected:
  virtual void* InternalGetFileBytePtr(unsigned long offset, long length) const;
  virtual void* CacheFileBytes(unsigned long offset, long length) const;
  virtual bool BytesInPage(unsigned long offset, long length) const;
  virtual OSErr WriteCurrentPage() const;

 private:
  bool ForkOpen() const;

  LFile& mFile;
  std::unique_ptr<CFileCacheWriter> mWriter;
  char* mBuffer = nullptr;
  UInt32 mBufferLength;
  mutable SInt32 mFileSize = 0;
  mutable UInt32 mPageStart = 0xFFFFFFFFu;
  mutable bool mDirty = false;
};
