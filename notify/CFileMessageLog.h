// The message log kept in a file: a 4-byte header {version 1, repaired, 0, 0} and the
// records back to back. Opening reads the file back, checks every record and cuts the
// file at the first damaged one, marking it repaired. All access goes through a
// one-page cache of 20480 bytes.
//
// Once open, the log writes through its cache to a writer thread that puts the messages
// in the file and syncs it at most every kFlushDelay: severe messages as soon as that
// allows, others within kFlushDelay of arriving, so a crash loses at most about a second.
// The calling thread only copies bytes. Should the file refuse them, the messages stay
// served, are written when it takes them again, and the failure is logged once; when the
// file takes them again, a failure report that waits is withdrawn and a failure that was
// told is told over. Past kMaxQueuedBytes waiting, new messages are dropped and counted,
// and the count is told when the dropping starts, again while it goes on (as often as the
// reporter retells a failure) and when it ends. Closing the log over a failure tells how
// many messages are lost.
//
// A message is cut to fit one page (its record at most kMaxRecordLength bytes after the
// record header), so that every stored message can be served and the next opening never
// takes it for damage.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "notify/CFileCache.h"
#include "notify/CMessageLog.h"
#include "platform/powerplant/LCleanupTask.h"

class LFile;
class LPeriodical;

class CFileMessageLog : public CMessageLog, public LCleanupTask {
 public:
  static constexpr UInt32 kCacheSize = 20480;
  static constexpr UInt32 kMaxRecordLength = kCacheSize - 512;
  // Messages of this severity and above are synced as soon as kFlushDelay allows.
  static constexpr UInt8 kFlushAtOnceSeverity = 2;
  // The shortest time between two syncs, and the longest a message waits for one.
  static constexpr std::chrono::milliseconds kFlushDelay{500};
  static constexpr std::size_t kMaxQueuedBytes = 16 << 20;
  // How often a growing count of dropped messages goes to the reporter.
  static constexpr std::chrono::seconds kDroppedTellInterval{1};

  // Opens or creates the log file; throws when an existing file cannot be read (after
  // an alert). The log opens and closes the file's data fork but never deletes file.
  explicit CFileMessageLog(LFile& file);
  ~CFileMessageLog() override;

  void LogMessage(const char* shortText, const char* longText, UInt8 severity) override;
  const void* GetMessage(long index, long& length) const override;
  long GetMessageCount() const override;
  void ClearAll() override;
  // Writes and syncs every message logged so far (waits for the disk).
  void DoCleanup() override;
  // Tells what the writer has to tell: a failure once (logged and in an alert that names
  // the file and the reason), when the file works again, and the count of messages dropped.
  void ReportWriteState();

 protected:
  virtual void ParseFile();
  virtual void FixCorruptFile(unsigned long length);

 private:
  void ReadHeader(UInt8* header) const;
  void ShowAlert(short item) const;
  // The file's name in quotes, for the texts that tell of it.
  std::string FileName() const;
  // The source of the log's failure reports.
  std::string FailureSource() const;
  // Logs text after logPrefix (with err's code) and raises it as the log's alert, which
  // merges repeats.
  void TellFailure(const char* logPrefix, const std::string& text, OSErr err);
  // Logs and alerts the count of messages dropped so far; final: the dropping has ended.
  void TellDropped(bool final);

  CArrayEx mIndex;
  mutable CFileCache mCache;
  LFile& mFile;
  unsigned long mDropped = 0;  // messages dropped since the writer fell behind
  unsigned long mDroppedTold = 0;  // of those, the count last told
  std::chrono::steady_clock::time_point mDroppedToldAt{};
  OSErr mDroppedToldError = noErr;  // the failure the last count told
  std::chrono::steady_clock::time_point mDroppedLoggedAt{};
  OSErr mLastWriteError = noErr;  // the writer's latest failure, noErr once it recovered
  bool mWriteFailing = false;  // without a writer: a failure was told, no message got in since
  OSErr mWriteFailure = noErr;  // without a writer: the failure told
  std::unique_ptr<LPeriodical> mReporter;
};
