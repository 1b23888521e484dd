// The message log kept in a file: a 4-byte header {version 1, repaired, 0, 0} and the
// records back to back. Opening reads the file back, checks every record and cuts the
// file at the first damaged one, marking it repaired. All access goes through a
// one-page cache of 20480 bytes.
//
// Messages reach the file within half a second of arriving (errors at once), so that a
// crash loses no more than that; the idle time of the event loop writes them out.
//
// A message is cut to fit one page (its record at most kMaxRecordLength bytes after the
// record header), so that every stored message can be served and the next opening never
// takes it for damage.
#pragma once

#include <chrono>
#include <memory>

#include "notify/CFileCache.h"
#include "notify/CMessageLog.h"
#include "platform/powerplant/LCleanupTask.h"

class LFile;
class LPeriodical;

class CFileMessageLog : public CMessageLog, public LCleanupTask {
 public:
  static constexpr UInt32 kCacheSize = 20480;
  static constexpr UInt32 kMaxRecordLength = kCacheSize - 512;
  // Messages of this severity and above are written and flushed to the disk at once.
  static constexpr UInt8 kFlushAtOnceSeverity = 2;
  // The longest a message waits in the cache.
  static constexpr std::chrono::milliseconds kFlushDelay{500};

  // Opens or creates the log file; throws when an existing file cannot be read (after
  // an alert). The log opens and closes the file's data fork but never deletes file.
  explicit CFileMessageLog(LFile& file);
  ~CFileMessageLog() override;

  void LogMessage(const char* shortText, const char* longText, UInt8 severity) override;
  const void* GetMessage(long index, long& length) const override;
  long GetMessageCount() const override;
  void ClearAll() override;
  void DoCleanup() override;
  // Writes waiting messages out when they have waited kFlushDelay (or now when forced).
  void FlushPending(bool force);

 protected:
  virtual void ParseFile();
  virtual void FixCorruptFile(unsigned long length);

 private:
  void ReadHeader(UInt8* header) const;
  void ShowAlert(short item) const;
  // Writes the cache to the file and the file to the disk.
  void FlushToDisk();

  CArrayEx mIndex;
  mutable CFileCache mCache;
  LFile& mFile;
  bool mPending = false;
  std::chrono::steady_clock::time_point mPendingSince;
  std::unique_ptr<LPeriodical> mFlusher;
};
