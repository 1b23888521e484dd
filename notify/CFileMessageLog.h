// The message log kept in a file: a 4-byte header {version 1, repaired, 0, 0} and the
// records back to back. Opening reads the file back, checks every record and cuts the
// file at the first damaged one, marking it repaired. All access goes through a
// one-page cache of 20480 bytes.
//
// A message is cut to fit one page (its record at most kMaxRecordLength bytes after the
// record header), so that every stored message can be served and the next opening never
// takes it for damage.
#pragma once

#include "notify/CFileCache.h"
#include "notify/CMessageLog.h"
#include "platform/powerplant/LCleanupTask.h"

class LFile;

class CFileMessageLog : public CMessageLog, public LCleanupTask {
 public:
  static constexpr UInt32 kCacheSize = 20480;
  static constexpr UInt32 kMaxRecordLength = kCacheSize - 512;

  // Opens or creates the log file; throws when an existing file cannot be read (after
  // an alert). The log opens and closes the file's data fork but never deletes file.
  explicit CFileMessageLog(LFile& file);
  ~CFileMessageLog() override;

  void LogMessage(const char* shortText, const char* longText, UInt8 severity) override;
  const void* GetMessage(long index, long& length) const override;
  long GetMessageCount() const override;
  void ClearAll() override;
  void DoCleanup() override;

 protected:
  virtual void ParseFile();
  virtual void FixCorruptFile(unsigned long length);

 private:
  void ReadHeader(UInt8* header) const;
  void ShowAlert(short item) const;

  CArrayEx mIndex;
  mutable CFileCache mCache;
  LFile& mFile;
};
