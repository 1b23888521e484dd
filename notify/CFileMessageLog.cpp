/*
 * Keeps log messages as records appended to one file, reached through mCache, with mIndex holding
 * each message record's file offset in order. The constructor creates the file or opens an
 * existing one to append, writes a fresh header or checks the records already there, then starts
 * the cache's writer thread. LogMessage encodes a record, appends it and broadcasts msg_LogAdded
 * with its index. A CLogWriteReporter polls ReportWriteState from idle time, turning the writer's
 * reports and the dropped-message count into log lines and alerts. The destructor stops the writer
 * and tells how many messages never reached the disk.
 */
#include "notify/CFileMessageLog.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include <log4cpp/Category.hh>

#include "foundation/StringUtils.h"
#include "foundation/UFileAlerts.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LFile.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/TextUtils.h"

namespace {

log4cpp::Category& FileMessageLogCategory() { return log4cpp::Category::getInstance("CFileMessageLog"); }

// The first header byte; ParseFile refuses a file whose first byte differs.
constexpr UInt8 kLogFileVersion = 1;
// ShowAlert reads its text from the string list kAlertStrings at these items.
constexpr SInt16 kAlertStrings = 2000;
constexpr short kItemNoMemory = 4;
constexpr short kItemUnreadable = 40;
constexpr short kItemDamagedTwice = 58;

// Lets the log report its writer's news from the event loop's idle time.
class CLogWriteReporter : public LPeriodical {
 public:
  // Polls every quarter second. It holds the log by reference, which is why the destructor resets
  // mReporter before anything else.
  explicit CLogWriteReporter(CFileMessageLog& log) : mLog(log) { StartIdling(0.25); }
  void SpendTime(const EventRecord&) override { mLog.ReportWriteState(); }

 private:
  CFileMessageLog& mLog;
};

}  // namespace

CFileMessageLog::CFileMessageLog(LFile& file)
    : mIndex(4, nullptr, false), mCache(file, kCacheSize), mFile(file) {
  bool created = false;
  OSErr createErr = noErr;
  {
    // Creating fails whenever the file already exists, so debug actions are silenced for that
    // expected throw.
    StValueChanger_DebugThrow quiet(debugAction_Nothing);
    try {
      mFile.CreateNewDataFile(FOUR_CHAR_CODE("zkSV"), FOUR_CHAR_CODE("LogF"), ScriptCode(-1));
      created = true;
    } catch (const LException& e) {
      // Keeps the low 16 bits of the code as an OSErr. Exceptions of other types leave createErr
      // at noErr, so their cause is never reported.
      createErr = OSErr(SInt16(UInt16(UInt32(e.GetErrorCode()) & 0xFFFF)));
    } catch (...) {
    }
  }
  // The log is appended to: a link or another user's file planted at its name is refused.
  try {
    mFile.OpenDataForkToAppend();
  } catch (const LException& e) {
    // No file there because none could be made: that is the reason to give.
    if (e.GetErrorCode() == fnfErr && createErr != noErr && createErr != dupFNErr) {
      LException::Throw(createErr);
    }
    throw;
  }
  try {
    // A new file gets its header written and flushed before the writer starts, so the file is
    // never left without a header.
    if (created) {
      const UInt8 header[4] = {kLogFileVersion, 0, 0, 0};
      if (mCache.WriteBytes(0, 4, header) != noErr || mCache.Flush() != noErr) {
        LException::Throw(ioErr);
      }
    } else {
      ParseFile();
    }
    try {
      // Without a thread GetWriter answers null from here on. LogMessage, DoCleanup and
      // ReportWriteState then take their writer-less paths.
      mCache.StartWriter(kFlushDelay);
    } catch (const std::exception& e) {
      FileMessageLogCategory().warn(std::string("message log: no writer thread, the log writes as it goes: ") +
                                    e.what());
    }
  } catch (...) {
    // Any failure after the fork was opened closes it again, whether it comes from the header
    // write, ParseFile or an unexpected exception.
    mFile.CloseDataFork();
    throw;
  }
  // Made last, so idle time never reaches a log whose constructor could still throw.
  mReporter = std::make_unique<CLogWriteReporter>(*this);
}

CFileMessageLog::~CFileMessageLog() {
  // Idle calls stop first; then one last ReportWriteState picks up news the writer had before it
  // is stopped.
  mReporter.reset();
  ReportWriteState();
  std::size_t unwritten = 0;
  // unwritten receives the writes that are not known to be on the disk.
  const OSErr err = mCache.StopWriter(&unwritten);
  // Those dropped while too many waited are lost as well.
  const unsigned long lost = unwritten + mDropped;
  if (err != noErr || lost != 0) {
    // Prefers Stop's error, else the writer's last failure. For example, err noErr, unwritten 0
    // and mDropped 3 still tells "3 messages … are lost", with a reason only if mLastWriteError is
    // set.
    const OSErr reason = err != noErr ? err : mLastWriteError;
    std::string text = std::to_string(lost) + (lost == 1 ? " message" : " messages") +
                       " could not be written to the message log file " + FileName();
    if (reason != noErr) text += " (" + TextToUTF8(UFileAlerts::Reason(reason)) + ")";
    text += lost == 1 ? "; it is lost." : "; they are lost.";
    TellFailure("message log: ", text, reason);
  }
  mFile.CloseDataFork();
}

void CFileMessageLog::DoCleanup() {
  OSErr err = noErr;
  if (CFileCacheWriter* writer = mCache.GetWriter()) {
    // Drain waits for the writer thread, while Flush writes on this thread. Either way, err is the
    // result of this last attempt.
    err = writer->Drain();
  } else {
    err = mCache.Flush();
  }
  ReportWriteState();
  if (err != noErr) {
    TellFailure("message log: ",
                "The last messages could not be written to the message log file " + FileName() + " (" +
                    TextToUTF8(UFileAlerts::Reason(err)) + ").",
                err);
  }
}

void CFileMessageLog::ReportWriteState() {
  CFileCacheWriter* writer = mCache.GetWriter();
  if (writer == nullptr) {
    return;
  }
  // TakeReport answers what has gathered since it was last called, so each piece of news is
  // handled once here.
  const CFileCacheWriter::SReport report = writer->TakeReport();
  // Told by the state the writer is in now: a recovery that did not last is none, and a
  // failure that is already over lost nothing (its messages were written since).
  if (report.newError != noErr && !report.failing) {
    FileMessageLogCategory().error("Failed to write log message! The message log file " + FileName() +
                                   " could not be written for a moment (error " +
                                   std::to_string(report.newError) + ")");
  } else if (report.newError != noErr && !(report.recovered && report.newError == mLastWriteError)) {
    mLastWriteError = report.newError;
    TellFailure("Failed to write log message! ",
                "The message log file " + FileName() + " cannot be written (" +
                    TextToUTF8(UFileAlerts::Reason(report.newError)) +
                    "). Messages are kept and written once it can be written again.",
                report.newError);
  }
  // A recovery counts only if the writer is not failing again.
  if (report.recovered && !report.failing) {
    mLastWriteError = noErr;
    FileMessageLogCategory().notice("message log: the message log file " + FileName() + " is written again");
    // A failure that waits to be told is over, its messages written; one that was told,
    // the user hears is over.
    UReporter::Recovered(FailureSource(), "The message log file " + FileName() + " is written again.", true);
  }
  if (mDropped == 0) return;
  // Dropping counts as over once the queue falls under half the limit (8 MiB). The hysteresis
  // keeps a queue that hovers at the limit from reporting an end every poll.
  if (writer->QueuedBytes() < kMaxQueuedBytes / 2) {
    TellDropped(true);
    mDropped = mDroppedTold = 0;
  } else if (mDroppedTold == 0 || mLastWriteError != mDroppedToldError ||
             (mDropped != mDroppedTold && std::chrono::steady_clock::now() - mDroppedToldAt >= kDroppedTellInterval)) {
    // The reporter decides when the alert shows; what waits or is up carries the newest
    // count and reason.
    TellDropped(false);
  }
}

void CFileMessageLog::TellDropped(bool final) {
  const std::string count = std::to_string(mDropped) + " messages";
  std::string text;
  if (final) {
    text = count + " were dropped while the message log file " + FileName() + " could not be written.";
  } else {
    text = mLastWriteError != noErr ? "The message log file " + FileName() + " cannot be written (" +
                                          TextToUTF8(UFileAlerts::Reason(mLastWriteError)) + ") and too many messages wait"
                                    : "Too many messages wait for the message log file " + FileName();
    text += ": " + count + " have been dropped so far. New ones are dropped and counted.";
  }
  const auto now = std::chrono::steady_clock::now();
  // The log hears of the count as often as the reporter tells a failure again.
  if (final || mDroppedLoggedAt == std::chrono::steady_clock::time_point{} ||
      mLastWriteError != mDroppedToldError || now - mDroppedLoggedAt >= UReporter::RetellInterval()) {
    FileMessageLogCategory().error("message log: " + text);
    // A final telling resets the time, so the next round of dropping logs its first count at once.
    mDroppedLoggedAt = final ? std::chrono::steady_clock::time_point{} : now;
  }
  // The newest count replaces the one an alert that is up or waits shows; a new reason is
  // told at once.
  UReporter::ErrorLatest(
      text, "message log dropping " + std::to_string(reinterpret_cast<std::uintptr_t>(this)),
      final || mLastWriteError == noErr ? std::string() : TextToUTF8(UFileAlerts::Reason(mLastWriteError)));
  mDroppedTold = mDropped;
  mDroppedToldAt = now;
  mDroppedToldError = mLastWriteError;
}

std::string CFileMessageLog::FileName() const {
  FSSpec spec{};
  mFile.GetSpecifier(spec);
  // The name is wrapped in curly quotes.
  return "\u201C" + NameForDisplay(FSpGetDiskName(&spec)) + "\u201D";
}

void CFileMessageLog::TellFailure(const char* logPrefix, const std::string& text, OSErr err) {
  // The log line carries the code as well; the alert says it in words only. All of the
  // log's failures merge into one alert while it is up or waits.
  FileMessageLogCategory().error(logPrefix +
                                 (err != noErr ? text + " (error " + std::to_string(err) + ")" : text));
  // The error code goes to the alert only as a separate detail string, empty for noErr.
  UReporter::Error(text, FailureSource(), err != noErr ? "error " + std::to_string(err) : std::string());
}

std::string CFileMessageLog::FailureSource() const {
  // Built from the object's address, so two logs never merge their reports and each log's
  // Recovered calls match its Error calls.
  return "message log " + std::to_string(reinterpret_cast<std::uintptr_t>(this));
}

void CFileMessageLog::ShowAlert(short item) const {
  Str255 text;
  GetIndString(text, kAlertStrings, item);
  UReporter::Alert(10000, text, 128, -1);
}

void CFileMessageLog::ReadHeader(UInt8* header) const {
  // A null pointer means the cache could not supply the bytes; ThrowNull then throws, and
  // ParseFile turns that into an unreadable-file alert.
  const void* p = mCache.GetFileBytePtr(0, 4);
  if (p == nullptr) {
    ULog4Cpp::ThrowNull("ptr", __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  std::memcpy(header, p, 4);
}

// Walks the records from offset 4. Each record has an 8-byte header holding its type and length,
// then fLength body bytes. Records of other types are only checked to fit inside the file and are
// skipped.
void CFileMessageLog::ParseFile() {
  try {
    UInt8 header[4];
    ReadHeader(header);
    if (header[0] != kLogFileVersion) {
      ThrowCode_(FOUR_CHAR_CODE("asrt"));
    }
    const long fileSize = mCache.GetFileSize();
    UInt64 offset = 4;
    bool damaged = false;
    while (offset < UInt64(fileSize)) {
      const auto* head = static_cast<const UInt8*>(mCache.GetFileBytePtr(UInt32(offset), 8));
      if (head == nullptr) {
        damaged = true;
        break;
      }
      const SLogRecord record = SLogRecord::Decode(head);
      // The sum is taken in 64 bits, so a huge fLength cannot wrap past fileSize.
      if (offset + 8 + record.fLength > UInt64(fileSize)) {
        damaged = true;
        break;
      }
      if (record.fType == kLogRecordType) {
        const auto* blockBytes =
            static_cast<const UInt8*>(mCache.GetFileBytePtr(UInt32(offset + 8), 12));
        if (blockBytes != nullptr) {
          const SLogMessageBlock block = SLogMessageBlock::Decode(blockBytes);
          const UInt32 shortEnd = UInt32(block.fShortLength) + 12;
          // The 12-byte block and the short text must end inside the record, and the record must
          // be smaller than the cache page, so that GetFileBytePtr can serve it whole.
          if (shortEnd >= record.fLength || record.fLength >= kCacheSize) {
            damaged = true;
            break;
          }
          // Both texts must end inside the record: the long text starts after the short
          // text's NUL and needs a NUL of its own before the record ends.
          const auto* body =
              static_cast<const UInt8*>(mCache.GetFileBytePtr(UInt32(offset + 8), long(record.fLength)));
          // For example, fShortLength 5 gives shortEnd 17. fLength must exceed 18, and a NUL must
          // appear in bytes 18 to fLength-1 of the body.
          if (body == nullptr || shortEnd + 1 >= record.fLength ||
              std::memchr(body + shortEnd + 1, 0, record.fLength - shortEnd - 1) == nullptr) {
            damaged = true;
            break;
          }
          const UInt32 item = UInt32(offset);
          mIndex.InsertItems(1, 0x7FFFFFFF, &item, 4);
        }
      }
      offset += 8 + record.fLength;
    }
    // The file is cut at the offset of the first bad record. A clean file that carries the
    // repaired mark has it cleared, so the next damage can be repaired again.
    if (damaged) {
      FixCorruptFile(UInt32(offset));
    } else if (header[1] != 0) {
      header[1] = 0;
      if (mCache.WriteBytes(0, 4, header) != noErr || mCache.Flush() != noErr) {
        FileMessageLogCategory().error("message log: the repaired mark could not be cleared");
      }
    }
  } catch (const std::bad_alloc&) {
    // Each failure shows its alert, then becomes a runtime_error so that the constructor fails.
    ShowAlert(kItemNoMemory);
    throw std::runtime_error("message log: out of memory while reading the log file");
  } catch (const LException& e) {
    ShowAlert(e.GetErrorCode() == memFullErr ? kItemNoMemory : kItemUnreadable);
    throw std::runtime_error(std::string("message log: the log file cannot be read: ") + e.what());
  } catch (const std::exception& e) {
    ShowAlert(kItemUnreadable);
    throw std::runtime_error(std::string("message log: the log file cannot be read: ") + e.what());
  }
}

void CFileMessageLog::FixCorruptFile(unsigned long length) {
  const void* p = mCache.GetFileBytePtr(0, 4);
  if (p == nullptr) {
    return;
  }
  UInt8 header[4];
  std::memcpy(header, p, 4);
  // A second damage before the mark was cleared shows an alert and leaves the file uncut.
  if (header[1] != 0) {
    ShowAlert(kItemDamagedTwice);
    return;
  }
  header[1] = 1;
  // The mark is written before the length is cut.
  if (mCache.WriteBytes(0, 4, header) != noErr || mCache.SetFileSize(long(length)) != noErr) {
    FileMessageLogCategory().error("message log: the damaged end of the log file could not be cut off");
  }
}

void CFileMessageLog::LogMessage(const char* shortText, const char* longText, UInt8 severity) {
  if (shortText == nullptr) {
    SignalText_("!(inShortDesc != 0)");
    return;
  }
  CFileCacheWriter* writer = mCache.GetWriter();
  // Once the queue reaches the limit, messages are counted instead of written. Only the first drop
  // is logged here; ReportWriteState tells the rest.
  if (writer != nullptr && writer->QueuedBytes() >= kMaxQueuedBytes) {
    if (mDropped++ == 0) {
      FileMessageLogCategory().error(
          "Failed to write log message! Too many messages wait for the message log file " + FileName() +
          "; new ones are dropped and counted.");
    }
    return;
  }
  long offset = -1;
  try {
    // SLogTexts cuts the texts to kMaxRecordLength.
    const SLogTexts texts(shortText, longText, kMaxRecordLength);
    const UInt32 length = texts.RecordLength();
    std::vector<UInt8> bytes(kLogRecordHeaderSize + length);
    SLogRecord{kLogRecordType, length}.Encode(bytes.data());
    texts.EncodeBody(bytes.data() + kLogRecordHeaderSize, severity);

    // Records are appended at the current end of the file.
    offset = mCache.GetFileSize();
    if (writer != nullptr) {
      // One write: the writer never sees part of a record.
      const OSErr err = mCache.WriteBytes(offset, long(bytes.size()), bytes.data());
      if (err != noErr) {
        LException::Throw(err);
      }
    } else {
      // Without a writer, the record goes out in four parts: header, block, short text with its
      // NUL, and long text with its NUL.
      const UInt8* p = bytes.data();
      const long parts[4] = {kLogRecordHeaderSize, kLogMessageBlockSize, long(texts.shortLength) + 1,
                             long(texts.longLength) + 1};
      long at = offset;
      for (long part : parts) {
        const OSErr err = mCache.WriteBytes(at, part, p);
        if (err != noErr) {
          LException::Throw(err);
        }
        at += part;
        p += part;
      }
    }
    // The index stores the record's file offset; GetMessage reads the record back from it.
    const UInt32 item = UInt32(offset);
    const SInt32 index = mIndex.InsertItems(1, 0x7FFFFFFF, &item, 4);
    // Severity 2 and above asks for a sync as soon as the interval allows.
    if (writer != nullptr && severity >= kFlushAtOnceSeverity) {
      writer->SyncSoon();
    }
    BroadcastMessage(msg_LogAdded, reinterpret_cast<void*>(intptr_t(index)));
    if (mWriteFailing) {
      mWriteFailing = false;
      UReporter::Recovered(FailureSource(), "The message log file " + FileName() + " is written again.",
                           true);
    }
  } catch (const std::exception& e) {
    // Without a writer each message meets the failure: told once until a message gets in,
    // or its reason changes.
    const auto* failure = dynamic_cast<const LException*>(&e);
    // Exceptions other than LException are reported as qErr.
    const OSErr err = failure != nullptr ? OSErr(failure->GetErrorCode()) : OSErr(qErr);
    if (!mWriteFailing || err != mWriteFailure) {
      mWriteFailing = true;
      mWriteFailure = err;
      TellFailure(
          "Failed to write log message! ",
          "The message log file " + FileName() + " cannot be written (" + TextToUTF8(UFileAlerts::Reason(err)) + ").",
          err);
    }
    // Leave no partial record behind for the next opening to take for damage.
    if (offset > 0 && mCache.GetFileSize() > offset) {
      mCache.SetFileSize(offset);
    }
  }
}

// Answers a pointer into the cache at the record body, with length set to the record's fLength. It
// answers null with length 0 for an unknown index or bytes the cache cannot supply.
const void* CFileMessageLog::GetMessage(long index, long& length) const {
  UInt32 offset = 0;
  length = 0;
  if (!mIndex.GetItem(SInt32(index), &offset)) {
    return nullptr;
  }
  const auto* head = static_cast<const UInt8*>(mCache.GetFileBytePtr(offset, 8));
  if (head == nullptr) {
    return nullptr;
  }
  length = long(SLogRecord::Decode(head).fLength);
  return mCache.GetFileBytePtr(offset + 8, length);
}

long CFileMessageLog::GetMessageCount() const { return long(mIndex.GetCount()); }

void CFileMessageLog::ClearAll() {
  mIndex.RemoveAllItems();
  // The file keeps its 4-byte header, so a later opening still parses it.
  if (mCache.SetFileSize(4) != noErr) {
    FileMessageLogCategory().error("message log: the log file could not be emptied");
  }
  if (CFileCacheWriter* writer = mCache.GetWriter()) {
    writer->SyncSoon();
  }
  long zero = 0;
  BroadcastMessage(msg_LogCleared, &zero);
}
