// Message logs: the record layout, the memory ring, the log file across restarts, its
// repair, and writes that fail.
#include "notify/CFileMessageLog.h"
#include "notify/CMessageLog.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UReporter.h"
#include "foundation/UReporterTesting.h"
#include "notify/CFileCache.h"
#include "notify/CFileCacheWriter.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LFile.h"
#include "platform/powerplant/LListener.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/TextUtils.h"
#include "tests/notify/NotifyTestSupport.h"
#include "tests/support/AsAnotherUser.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/KillDuringSave.h"
#include "tests/support/NameSwapper.h"
#include "ui/UAlertUtilsTesting.h"

using notifytest::LogCapture;
using notifytest::StFileSizeLimit;
using notifytest::TempFolder;

namespace {

using Bytes = std::vector<UInt8>;

class Recorder : public LListener {
 public:
  void ListenToMessage(MessageT message, void* param) override {
    messages.push_back({message, param});
    if (message == msg_LogCleared) clearedValue = *static_cast<long*>(param);
  }
  int Count(MessageT message) const {
    int n = 0;
    for (const auto& m : messages) n += m.first == message;
    return n;
  }
  std::vector<std::pair<MessageT, void*>> messages;
  long clearedValue = -1;
};

struct Message {
  std::string shortText;
  std::string longText;
  UInt8 severity;
  UInt32 length;
};

Message Read(const CMessageLog& log, long index) {
  long length = 0;
  const auto* block = static_cast<const UInt8*>(log.GetMessage(index, length));
  if (block == nullptr) throw std::runtime_error("no message " + std::to_string(index));
  const SLogMessageBlock head = SLogMessageBlock::Decode(block);
  const char* shortText = reinterpret_cast<const char*>(block + 12);
  const char* longText = shortText + head.fShortLength + 1;
  return {shortText, longText, head.fSeverity, UInt32(length)};
}

Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

FSSpec Spec(const std::string& path) {
  FSSpec spec;
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
  return spec;
}

std::string AlertText(short item) {
  Str255 text;
  GetIndString(text, 2000, item);
  return PascalToStdString(text);
}

// A log over a file it keeps open for its life.
struct FileLog {
  explicit FileLog(const std::string& path) : file(Spec(path)), log(file) {}
  // Idle time as the event loop gives it, until done holds or the seconds pass.
  bool IdleUntil(const std::function<bool()>& done, double seconds) {
    return notifytest::WaitFor(
        [&] {
          log.ReportWriteState();
          UReporter::DeliverPending();
          return done();
        },
        seconds);
  }
  LFile file;
  CFileMessageLog log;
};

class MessageLogTest : public ::testing::Test {
 protected:
  void SetUp() override { notifytest::UseProgramStrings(); }
  TempFolder folder;
  std::string path = folder.Path("messages.log");
};

}  // namespace

TEST_F(MessageLogTest, MemoryLogRecordsHaveTheirLayout) {
  CMemoryMessageLog log(32767);
  Recorder recorder;
  log.AddListener(&recorder);
  log.LogMessage("abc", nullptr, 2);
  log.LogMessage("x", "long text", 9);  // any severity is stored as given
  log.LogMessage(nullptr, "ignored", 0);
  ASSERT_EQ(log.GetMessageCount(), 2);
  const Message first = Read(log, 0);
  EXPECT_EQ(first.length, 12u + 4 + 1);
  EXPECT_EQ(first.shortText, "abc");
  EXPECT_EQ(first.longText, "");
  EXPECT_EQ(first.severity, 2);
  const Message second = Read(log, 1);
  EXPECT_EQ(second.length, 12u + 2 + 10);
  EXPECT_EQ(second.longText, "long text");
  EXPECT_EQ(second.severity, 9);
  long length = 0;
  const auto* block = static_cast<const UInt8*>(log.GetMessage(0, length));
  EXPECT_EQ(block[10], 0);
  EXPECT_EQ(block[11], 3) << "short length without its NUL";
  EXPECT_EQ(SLogRecord::Decode(block - 8).fType, kLogRecordType);
  ASSERT_EQ(recorder.Count(msg_LogAdded), 2);
  EXPECT_EQ(recorder.messages[1].second, reinterpret_cast<void*>(1));
  EXPECT_EQ(log.GetMessage(2, length), nullptr);
}

TEST_F(MessageLogTest, AFullMemoryLogDropsTheOldestMessages) {
  CMemoryMessageLog log(400);
  for (int i = 0; i < 20; ++i) log.LogMessage(std::string("m").append(std::to_string(i)).c_str(), "", 0);
  const long before = log.GetMessageCount();
  ASSERT_LT(before, 20);
  EXPECT_EQ(Read(log, before - 1).shortText, "m19");
  // One large message takes the room of several small ones.
  log.LogMessage("large", std::string(150, 'L').c_str(), 1);
  EXPECT_LT(log.GetMessageCount(), before);
  EXPECT_EQ(Read(log, log.GetMessageCount() - 1).shortText, "large");
  for (long i = 0; i + 1 < log.GetMessageCount(); ++i) {
    EXPECT_EQ(Read(log, i).shortText[0], 'm');
  }

  // A message larger than the whole ring is dropped and reported; nothing else changes.
  LogCapture lines("CMessageLog");
  Recorder recorder;
  log.AddListener(&recorder);
  log.LogMessage("huge", std::string(500, 'H').c_str(), 0);
  EXPECT_TRUE(lines.Contains("Failed to write log message!"));
  EXPECT_EQ(recorder.Count(msg_LogAdded), 0);
  log.LogMessage("after", "", 0);
  EXPECT_EQ(Read(log, log.GetMessageCount() - 1).shortText, "after");
}

TEST_F(MessageLogTest, ClearAllEmptiesTheRing) {
  CMemoryMessageLog log(1000);
  log.LogMessage("one", "", 0);
  long length = 0;
  const void* start = log.GetMessage(0, length);
  log.LogMessage("two", "", 0);
  Recorder recorder;
  log.AddListener(&recorder);
  log.ClearAll();
  EXPECT_EQ(log.GetMessageCount(), 0);
  ASSERT_EQ(recorder.Count(msg_LogCleared), 1);
  EXPECT_EQ(recorder.clearedValue, 0);
  log.LogMessage("three", "", 0);
  EXPECT_EQ(log.GetMessage(0, length), start) << "the next message starts the ring again";
}

TEST_F(MessageLogTest, SaveToBinaryWritesALogFile) {
  CMemoryMessageLog log(32767);
  log.SaveToBinary(Spec(path));
  EXPECT_EQ(FileBytes(path), (Bytes{1, 0, 0, 0}));

  log.LogMessage("first", "one", 1);
  log.LogMessage("second", nullptr, 3);
  log.SaveToBinary(Spec(path));
  EXPECT_EQ(FileBytes(path).size(), 4u + (8 + 12 + 6 + 4) + (8 + 12 + 7 + 1));
  FileLog reopened(path);
  ASSERT_EQ(reopened.log.GetMessageCount(), 2);
  EXPECT_EQ(Read(reopened.log, 0).longText, "one");
  EXPECT_EQ(Read(reopened.log, 1).shortText, "second");
  EXPECT_EQ(Read(reopened.log, 1).severity, 3);
}

TEST_F(MessageLogTest, ALogFileSurvivesRestart) {
  {
    FileLog log(path);
    EXPECT_EQ(FileBytes(path), (Bytes{1, 0, 0, 0}));
    log.log.LogMessage("abc", "", 0);
  }
  EXPECT_EQ(FileBytes(path).size(), 4u + 8 + 12 + 4 + 1);
  {
    FileLog log(path);
    ASSERT_EQ(log.log.GetMessageCount(), 1);
    for (UInt8 s = 0; s < 4; ++s) {
      log.log.LogMessage(("severity " + std::to_string(s)).c_str(), "details", s);
    }
  }
  FileLog log(path);
  ASSERT_EQ(log.log.GetMessageCount(), 5);
  EXPECT_EQ(Read(log.log, 0).shortText, "abc");
  for (UInt8 s = 0; s < 4; ++s) {
    const Message m = Read(log.log, s + 1);
    EXPECT_EQ(m.shortText, "severity " + std::to_string(s));
    EXPECT_EQ(m.longText, "details");
    EXPECT_EQ(m.severity, s);
  }
  EXPECT_EQ(FileBytes(path)[1], 0) << "not marked repaired";
}

TEST_F(MessageLogTest, ADamagedEndIsCutOffAndMarkedOnce) {
  {
    FileLog log(path);
    log.log.LogMessage("one", "", 0);
    log.log.LogMessage("two", "", 0);
  }
  const Bytes whole = FileBytes(path);
  for (size_t cut : {size_t(5), size_t(20)}) {  // inside the header, inside the body
    SCOPED_TRACE(cut);
    Bytes damaged = whole;
    damaged.insert(damaged.end(), whole.begin() + 4, whole.begin() + 4 + long(cut));
    WriteFile(path, damaged);
    {
      StAlertScript alerts;
      FileLog log(path);
      EXPECT_EQ(log.log.GetMessageCount(), 2);
      EXPECT_TRUE(alerts.Shown().empty());
    }
    Bytes repaired = whole;
    repaired[1] = 1;
    EXPECT_EQ(FileBytes(path), repaired);
    { FileLog clean(path); }  // a clean opening clears the mark
    EXPECT_EQ(FileBytes(path), whole);
  }

  // Damaged again while still marked: an alert, and the file is left as it is.
  Bytes marked = whole;
  marked[1] = 1;
  marked.insert(marked.end(), {0x6D, 0x73, 0x67, 0x30, 0, 0, 0x10, 0});
  WriteFile(path, marked);
  StAlertScript alerts;
  FileLog log(path);
  EXPECT_EQ(log.log.GetMessageCount(), 2);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].message, AlertText(58));
  EXPECT_EQ(FileBytes(path), marked);
}

// A record whose long text has no NUL before the record ends is damage: read the way
// every reader reads it (the long text after the short text's NUL), it would run on past
// the record, here past the end of the page buffer the file was read into.
TEST_F(MessageLogTest, ALongTextWithoutItsEndIsDamage) {
  const UInt32 length = CFileMessageLog::kCacheSize - 4 - 8;  // the record fills one page
  Bytes bytes = {1, 0, 0, 0, 0x6D, 0x73, 0x67, 0x30, UInt8(length >> 24), UInt8(length >> 16),
                 UInt8(length >> 8), UInt8(length)};
  const Bytes block = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};  // short text of one byte
  bytes.insert(bytes.end(), block.begin(), block.end());
  bytes.insert(bytes.end(), {'a', 0});
  bytes.resize(4 + 8 + length, 'x');  // the long text runs to the end of the file
  WriteFile(path, bytes);
  StAlertScript alerts;
  {
    FileLog log(path);
    EXPECT_EQ(log.log.GetMessageCount(), 0);
  }
  EXPECT_EQ(FileBytes(path), (Bytes{1, 1, 0, 0}));
}

TEST_F(MessageLogTest, UnreadableFilesFailToOpenWithAnAlert) {
  const std::vector<Bytes> files = {{2, 0, 0, 0}, {1, 0}};
  for (const Bytes& bytes : files) {
    WriteFile(path, bytes);
    StAlertScript alerts;
    LFile file(Spec(path));
    EXPECT_THROW(CFileMessageLog log(file), std::exception);
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].message, AlertText(40));
    EXPECT_EQ(file.GetDataForkRefNum(), refNum_Undefined);
    EXPECT_EQ(FileBytes(path), bytes);
  }
}

// A log is appended to: a link planted at its name (to another log, or to nothing) is
// refused, and neither the file it leads to nor the link changes.
TEST_F(MessageLogTest, ALinkPlantedAtTheLogsNameIsRefused) {
  const std::string victim = folder.Path("other.log");
  { FileLog other(victim); }
  const Bytes before = FileBytes(victim);
  ASSERT_FALSE(before.empty());
  for (const std::string& target : {victim, folder.Path("nothing-there")}) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    LFile file(Spec(path));
    EXPECT_THROW(CFileMessageLog log(file), std::exception) << target;
    EXPECT_EQ(file.GetDataForkRefNum(), refNum_Undefined);
    EXPECT_EQ(FileBytes(victim), before);
    struct stat info{};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << target;
    EXPECT_NE(::access(folder.Path("nothing-there").c_str(), F_OK), 0) << "nothing made through the link";
    ::unlink(path.c_str());
  }
}

// A message too long for one page used to be written whole and then taken for damage at
// the next start, which cut it and every later message off.
TEST_F(MessageLogTest, ALongMessageNeverMakesTheNextStartCutTheFile) {
  const std::string longText(40000, 'x');
  {
    FileLog log(path);
    log.log.LogMessage("before", "", 0);
    log.log.LogMessage("long", longText.c_str(), 2);
    log.log.LogMessage(std::string(30000, 's').c_str(), longText.c_str(), 3);
    log.log.LogMessage("after", "", 1);
    ASSERT_EQ(log.log.GetMessageCount(), 4);
    EXPECT_EQ(Read(log.log, 1).shortText, "long");  // served while the log runs
  }
  const size_t size = FileBytes(path).size();
  StAlertScript alerts;
  FileLog log(path);
  EXPECT_TRUE(alerts.Shown().empty());
  ASSERT_EQ(log.log.GetMessageCount(), 4);
  EXPECT_EQ(FileBytes(path).size(), size);
  EXPECT_EQ(FileBytes(path)[1], 0);
  const Message kept = Read(log.log, 1);
  EXPECT_EQ(kept.shortText, "long");
  EXPECT_EQ(kept.longText, longText.substr(0, kept.longText.size()));
  EXPECT_LE(kept.length, CFileMessageLog::kMaxRecordLength);
  EXPECT_EQ(Read(log.log, 2).length, CFileMessageLog::kMaxRecordLength);
  EXPECT_EQ(Read(log.log, 3).shortText, "after");
}

TEST_F(MessageLogTest, ClearAllLeavesTheHeader) {
  Bytes marked = {1, 1, 0, 0};
  WriteFile(path, marked);
  {
    FileLog log(path);  // clean reading clears the mark...
    log.log.LogMessage("gone", "", 0);
    log.log.ClearAll();
    EXPECT_EQ(log.log.GetMessageCount(), 0);
  }
  EXPECT_EQ(FileBytes(path), (Bytes{1, 0, 0, 0}));
  {
    FileLog log(path);
    log.log.LogMessage("gone", std::string(3000, 'g').c_str(), 0);
    log.log.ClearAll();
    log.log.LogMessage("kept", "", 0);
    EXPECT_EQ(Read(log.log, 0).shortText, "kept");
  }
  FileLog reopened(path);
  ASSERT_EQ(reopened.log.GetMessageCount(), 1);
  EXPECT_EQ(Read(reopened.log, 0).shortText, "kept");
  EXPECT_EQ(FileBytes(path).size(), 4u + 8 + 12 + 5 + 1);
}

// Writes the file refuses (here: the file size limit, which with the program's own process
// settings fails a write instead of ending the program) are reported once, not per
// message, as "file too large"; the messages stay served while the program runs, and the
// file keeps whole records only.
TEST_F(MessageLogTest, FailedWritesAreReportedOnce) {
  LogCapture lines("CFileMessageLog");
  Recorder recorder;
  auto log = std::make_unique<FileLog>(path);
  log->log.AddListener(&recorder);

  StFileSizeLimit limit(4096);
  ASSERT_TRUE(limit.Set());
  for (int round = 0; round < 3; ++round) {  // the writer tries again each round
    for (int i = 0; i < 15; ++i) {
      const int n = round * 15 + i;
      log->log.LogMessage(("message " + std::to_string(n)).c_str(), std::string(1000, 'm').c_str(), UInt8(n % 4));
    }
    std::this_thread::sleep_for(CFileMessageLog::kFlushDelay + std::chrono::milliseconds(150));
    log->log.ReportWriteState();  // as the event loop's idle time does
  }
  EXPECT_EQ(recorder.Count(msg_LogAdded), 45);
  for (long i = 0; i < 45; i += 11) EXPECT_EQ(Read(log->log, i).shortText, "message " + std::to_string(i));
  log.reset();
  limit.Lift();

  const std::string text = lines.Text();
  EXPECT_NE(text.find("\u201Cmessages.log\u201D cannot be written (file too large)"), std::string::npos) << text;
  size_t reports = 0;
  for (size_t at = text.find("Failed to write log message!"); at != std::string::npos;
       at = text.find("Failed to write log message!", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 1u) << text;
  EXPECT_LE(FileBytes(path).size(), 4096u);
  StAlertScript alerts;
  FileLog reopened(path);
  EXPECT_TRUE(alerts.Shown().empty());
  EXPECT_EQ(FileBytes(path)[1], 0) << "no damage to repair";
  EXPECT_GT(reopened.log.GetMessageCount(), 0);
  for (long i = 0; i < reopened.log.GetMessageCount(); ++i) {
    EXPECT_EQ(Read(reopened.log, i).shortText, "message " + std::to_string(i));
  }
}

TEST_F(MessageLogTest, CacheWritesThatCannotLandAnswerFailure) {
  LFile file(Spec(path));
  file.CreateNewDataFile(FOUR_CHAR_CODE("zkSV"), FOUR_CHAR_CODE("LogF"));
  file.OpenDataFork(fsRdWrPerm);
  CFileCache cache(file, 20480);
  const Bytes data(20000, 7);
  EXPECT_EQ(cache.WriteBytes(1, 4, data.data()), -1) << "past the end of the file";
  EXPECT_EQ(cache.WriteBytes(0, 0, data.data()), -1);
  EXPECT_EQ(cache.WriteBytes(0, 100, data.data()), noErr);
  EXPECT_EQ(cache.WriteBytes(100, 19969, data.data()), noErr) << "written straight to the file";
  EXPECT_EQ(cache.GetFileSize(), 20069);
  EXPECT_EQ(FileBytes(path).size(), 20069u);
  ASSERT_NE(cache.GetFileBytePtr(20000, 69), nullptr);
  EXPECT_EQ(cache.GetFileBytePtr(20000, 70), nullptr) << "beyond the end";

  file.CloseDataFork();
  cache.Invalidate();
  EXPECT_EQ(cache.WriteBytes(0, 10, data.data()), -1) << "no page and no open fork";
  EXPECT_EQ(cache.WriteBytes(0, 19969, data.data()), -1);
  EXPECT_EQ(cache.SetFileSize(4), -1);
}

// The program killed (SIGKILL) after a notification while its event loop runs: the
// message is in the file when the log is opened again. Errors reach the file promptly,
// other messages within the flush delay; the child reports each sync (with the file's
// length) and is killed once the message is on the disk.
static int gSyncReport = -1;

static int ReportingSync(int fd) {
  const int result = ::fdatasync(fd);
  struct stat info {};
  ::fstat(fd, &info);
  const off_t size = info.st_size;
  ssize_t ignored = ::write(gSyncReport, &size, sizeof size);
  (void)ignored;
  return result;
}

TEST_F(MessageLogTest, AMessageSurvivesAKillOfTheProgram) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    UInt8 severity;
    bool waitForTheDelay;
  } const cases[] = {{0, true}, {1, true}, {2, false}, {3, false}};
  // The flush delay (or none), and then time for a busy machine.
  constexpr auto kBusy = std::chrono::seconds(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "severity " << int(c.severity));
    std::filesystem::remove(path);
    int reports[2];
    ASSERT_EQ(::pipe(reports), 0);
    const pid_t child = forked::Fork([&]() -> int {
      ::close(reports[0]);
      gSyncReport = reports[1];
      FileLog log(path);
      CFileCacheWriter::SetSyncFunction(&ReportingSync);
      log.log.LogMessage("before the crash", "the long text", c.severity);
      const off_t length = off_t(4 + 8 + Read(log.log, 0).length);
      if (::write(reports[1], &length, sizeof length) != sizeof length) return 1;
      for (;;) {
        EventRecord event{};
        LPeriodical::DevoteTimeToIdlers(event);
        ::usleep(5000);
      }
    });
    ::close(reports[1]);
    ASSERT_GE(child, 0);
    off_t length = 0;
    const bool ready = forked::ReadWithin(reports[0], &length, sizeof length);
    const Clock::time_point logged = Clock::now();
    bool synced = false;
    for (off_t size = 0; ready && !synced && forked::ReadWithin(reports[0], &size, sizeof size,
                                                               c.waitForTheDelay ? CFileMessageLog::kFlushDelay + kBusy : kBusy);) {
      synced = size >= length;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - logged);
    ::kill(child, SIGKILL);
    const std::optional<int> status = forked::Wait(child);
    ::close(reports[0]);
    ASSERT_TRUE(ready) << "the child did not log the message (it ended " << status.value_or(-1) << ")";
    ASSERT_TRUE(synced) << "the message was not synced within " << took.count() << " ms";
    EXPECT_EQ(status.value_or(-1), 128 + SIGKILL);

    FileLog reopened(path);
    ASSERT_EQ(reopened.log.GetMessageCount(), 1);
    EXPECT_EQ(Read(reopened.log, 0).shortText, "before the crash");
    EXPECT_EQ(Read(reopened.log, 0).severity, c.severity);
  }
}

// Saving a log replaces the file only with a whole new one.
TEST_F(MessageLogTest, SaveToBinaryKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
  CMemoryMessageLog small(32767);
  small.LogMessage("old", "one", 1);
  small.SaveToBinary(Spec(path));
  const Bytes older = FileBytes(path);
  CMemoryMessageLog large(4 << 20);
  const std::string text(30000, 'x');
  for (int i = 0; i < 120; ++i) large.LogMessage(("new " + std::to_string(i)).c_str(), text.c_str(), 0);
  large.SaveToBinary(Spec(path));
  const Bytes newer = FileBytes(path);
  for (const killtest::Micros moment : killtest::Moments(10, killtest::Micros(30000))) {
    small.SaveToBinary(Spec(path));
    killtest::KillWhileSaving([&] { large.SaveToBinary(Spec(path)); }, moment);
    const Bytes left = FileBytes(path);
    ASSERT_TRUE(left == older || left == newer) << moment.count() << " us: " << left.size() << " bytes";
  }
}

namespace {

// Counts the syncs of the log's writer: who called, when, and how long the file was.
struct SyncRecord {
  std::thread::id thread;
  std::chrono::steady_clock::time_point when;
  off_t size;
};
std::mutex gSyncsMutex;
std::vector<SyncRecord> gSyncs;

int RecordingSync(int fd) {
  struct stat info {};
  ::fstat(fd, &info);
  std::lock_guard<std::mutex> lock(gSyncsMutex);
  gSyncs.push_back({std::this_thread::get_id(), std::chrono::steady_clock::now(), info.st_size});
  return ::fdatasync(fd);
}

struct StRecordSyncs {
  StRecordSyncs() {
    std::lock_guard<std::mutex> lock(gSyncsMutex);
    gSyncs.clear();
    CFileCacheWriter::SetSyncFunction(&RecordingSync);
  }
  ~StRecordSyncs() { CFileCacheWriter::SetSyncFunction(nullptr); }
  std::vector<SyncRecord> Syncs() const {
    std::lock_guard<std::mutex> lock(gSyncsMutex);
    return gSyncs;
  }
};

// The file's length once every message of the log is in it.
off_t LengthOf(const CMessageLog& log) {
  off_t length = 4;
  for (long i = 0; i < log.GetMessageCount(); ++i) length += off_t(8 + Read(log, i).length);
  return length;
}

}  // namespace

// The calling thread only hands messages over: every sync happens on the writer's
// thread, no more often than the flush delay allows, and a severe message is synced
// within about a second even right after a burst.
TEST_F(MessageLogTest, MessagesAreSyncedOffTheCallingThreadAndInOrder) {
  StRecordSyncs syncs;
  using Clock = std::chrono::steady_clock;
  long count = 0;
  {
    FileLog log(path);
    for (int i = 0; i < 2000; ++i) {
      log.log.LogMessage(("burst " + std::to_string(i)).c_str(), "details", UInt8(i % 4));
    }
    ASSERT_EQ(log.log.GetMessageCount(), 2000);
    for (long i = 0; i < 2000; i += 97) EXPECT_EQ(Read(log.log, i).shortText, "burst " + std::to_string(i));

    // Severe messages every 20 ms for 1.5 s: synced, but at most every flush delay.
    const Clock::time_point start = Clock::now();
    for (int i = 0; Clock::now() - start < std::chrono::milliseconds(1500); ++i) {
      log.log.LogMessage(("steady " + std::to_string(i)).c_str(), "", 3);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    log.log.LogMessage("the last error", "", 2);
    const Clock::time_point logged = Clock::now();
    const off_t length = LengthOf(log.log);
    Clock::time_point onDisk{};
    while (onDisk == Clock::time_point{} && Clock::now() - logged < std::chrono::seconds(3)) {
      for (const SyncRecord& sync : syncs.Syncs()) {
        if (sync.size >= length && sync.when >= logged) onDisk = sync.when;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(onDisk, Clock::time_point{}) << "the severe message was never synced";
    // A flush delay at most, plus the previous sync's own time on a busy disk.
    EXPECT_LT(onDisk - logged, std::chrono::milliseconds(1500));
    count = log.log.GetMessageCount();
  }
  const std::vector<SyncRecord> made = syncs.Syncs();
  ASSERT_GE(made.size(), 3u);
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_NE(made[i].thread, std::this_thread::get_id()) << "sync " << i << " on the calling thread";
    // The last one is the close's, which does not wait.
    if (i > 0 && i + 1 < made.size()) {
      EXPECT_GE(made[i].when - made[i - 1].when, CFileMessageLog::kFlushDelay - std::chrono::milliseconds(20))
          << "sync " << i;
    }
  }
  FileLog reopened(path);
  ASSERT_EQ(reopened.log.GetMessageCount(), count);
  for (long i = 0; i < 2000; i += 97) EXPECT_EQ(Read(reopened.log, i).shortText, "burst " + std::to_string(i));
  EXPECT_EQ(Read(reopened.log, reopened.log.GetMessageCount() - 1).shortText, "the last error");
}

// Closing the log, and the clean-up at quit (after which nothing else runs), put every
// message in the file, also those that had not waited for their sync yet.
TEST_F(MessageLogTest, EveryMessageReachesTheFileAtCloseAndAtQuit) {
  for (const bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "quit" : "close");
    std::filesystem::remove(path);
    auto logMessages = [&](CFileMessageLog& log) {
      for (int i = 0; i < 3000; ++i) log.LogMessage(("message " + std::to_string(i)).c_str(), "", UInt8(i % 2));
    };
    if (quit) {
      const pid_t child = forked::Fork([&] {
        FileLog log(path);
        logMessages(log.log);
        log.log.DoCleanup();
      });
      ASSERT_GE(child, 0);
      ASSERT_EQ(forked::Wait(child).value_or(-1), 0) << "the child's end (" << forked::kThrew << ": it threw)";
    } else {
      FileLog log(path);
      logMessages(log.log);
    }
    FileLog reopened(path);
    ASSERT_EQ(reopened.log.GetMessageCount(), 3000);
    for (long i = 0; i < 3000; i += 101) EXPECT_EQ(Read(reopened.log, i).shortText, "message " + std::to_string(i));
    EXPECT_EQ(Read(reopened.log, 2999).shortText, "message 2999");
  }
}

// The log is opened once, checked, and written only through that opening: another user
// who keeps swapping a link, a file of their own or a FIFO in at its name (the folder
// open to all) neither gets a byte of it nor has a victim's file opened, and no opening
// of the log blocks.
TEST_F(MessageLogTest, AnotherUserSwappingThingsInAtTheNameGetsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string root = path.substr(0, path.rfind('/'));
  ASSERT_TRUE(testsupport::AnotherUserReaches({root}));
  ASSERT_EQ(::chmod(root.c_str(), 0777), 0);
  const std::string hidden = folder.Path("private");
  ASSERT_EQ(::mkdir(hidden.c_str(), 0700), 0);
  const std::string victim = hidden + "/victim";
  WriteFile(victim, Bytes(100, 'v'));
  {
    // A log long enough that reading it takes a while.
    FileLog log(path);
    const std::string text(200, 't');
    for (int i = 0; i < 1500; ++i) log.log.LogMessage("filler", text.c_str(), 0);
  }
  StAlertScript alerts;
  testsupport::NameSwapper other(root, "messages.log", victim);
  ASSERT_TRUE(other.Ready());
  ASSERT_TRUE(other.Start());
  int opened = 0;
  const auto longest = other.RunRounds(
      150, 10,
      [&](int i) {
        try {
          FileLog log(path);
          ++opened;
          for (int k = 0; k < 20; ++k) log.log.LogMessage(("run " + std::to_string(i)).c_str(), "", 3);
          log.log.ClearAll();
          log.log.LogMessage("after clear", "", 3);
        } catch (const std::exception&) {
          // refused: something else was at the name
        }
      },
      [&] { return opened > 0; });
  ASSERT_TRUE(other.Stop());
  EXPECT_GT(opened, 0);
  EXPECT_EQ(other.FifoReadersFreed(), 0) << "an opening of the log blocked (the longest took " << longest.count() << " ms)";
  EXPECT_EQ(other.Touches(), 0) << "the victim, the other user's file or the FIFO was opened";
  EXPECT_EQ(other.VictimSize(), 100);
  EXPECT_EQ(other.OwnSize(), 0);
}

// A log file that cannot be made fails with the reason it could not be made, not with the
// missing file that follows from it.
TEST_F(MessageLogTest, ALogThatCannotBeMadeFailsWithTheReason) {
  const std::string readOnly = folder.Path("read-only");
  ASSERT_EQ(::mkdir(readOnly.c_str(), 0755), 0);
  if (::geteuid() != 0 || ::mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
    GTEST_SKIP() << "needs to mount a read-only disk";
  }
  OSErr code = noErr;
  try {
    LFile file(Spec(readOnly + "/messages.log"));
    CFileMessageLog log(file);
  } catch (const LException& e) {
    code = OSErr(e.GetErrorCode());
  }
  ::umount(readOnly.c_str());
  EXPECT_EQ(code, wPrErr);
}

namespace {

// Syncs of the log's writer fail with this errno while it is not 0, as on a full disk.
std::atomic<int> gSyncFailure{0};
std::atomic<int> gSyncsFailed{0};
std::atomic<int> gSyncsPassed{0};

int FailingSync(int fd) {
  if (const int failure = gSyncFailure.load(); failure != 0) {
    ++gSyncsFailed;
    errno = failure;
    return -1;
  }
  const int result = ::fdatasync(fd);
  ++gSyncsPassed;
  return result;
}

struct StFailingSyncs {
  StFailingSyncs() { CFileCacheWriter::SetSyncFunction(&FailingSync); }
  ~StFailingSyncs() {
    gSyncFailure = 0;
    CFileCacheWriter::SetSyncFunction(nullptr);
  }
};

}  // namespace

// A log file that cannot be written (a full disk, then a disk error) is told in an alert
// that names the file and says why in words, and in a log line that names both: once per
// failure, however many messages meet it, and failures that come while the alert waits
// merge into it with a count. Closing the log over a failure says what was lost.
TEST_F(MessageLogTest, AFailingLogFileIsToldOnceWithItsNameAndTheReason) {
  StRetellInterval retell(std::chrono::milliseconds(0));  // the merging is what counts here
  StFailingSyncs syncs;
  StAlertScript alerts;
  LogCapture lines("CFileMessageLog");
  auto log = std::make_unique<FileLog>(path);
  const auto idleUntil = [&](const std::function<bool()>& done) { return log->IdleUntil(done, 30); };
  const auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };

  gSyncFailure = ENOSPC;
  for (int i = 0; i < 3000; ++i)
    log->log.LogMessage(("message " + std::to_string(i)).c_str(), "", UInt8(i % 4));
  ASSERT_TRUE(idleUntil([&] { return !alerts.Shown().empty(); })) << lines.Text();
  // More messages and more failed attempts of the writer tell nothing new.
  for (int i = 0; i < 3000; ++i) log->log.LogMessage("more", "", 3);
  const int failed = gSyncsFailed;
  ASSERT_TRUE(idleUntil([&] { return gSyncsFailed >= failed + 3; }));
  ASSERT_EQ(alerts.Shown().size(), 1u);
  const std::string alert = alerts.Shown()[0].message;
  EXPECT_NE(alert.find("\xD2messages.log\xD3"), std::string::npos) << alert;
  EXPECT_NE(alert.find("the disk is full"), std::string::npos) << alert;
  EXPECT_EQ(alert.find("-34"), std::string::npos) << "a bare code: " << alert;
  const std::string first = lines.Text();
  EXPECT_EQ(count(first, "Failed to write log message!"), 1u) << first;
  EXPECT_NE(first.find("messages.log"), std::string::npos) << first;
  EXPECT_NE(first.find("the disk is full"), std::string::npos) << first;

  // While the alert waits (here: held), a failure of another kind and a new failure come,
  // each ended by a recovery before its turn: only the failure that goes on is told.
  UReporter::HoldReports(true);
  gSyncFailure = 0;
  ASSERT_TRUE(idleUntil([&] { return lines.Contains("is written again"); })) << lines.Text();
  gSyncFailure = EIO;
  log->log.LogMessage("after recovery", "", 3);
  ASSERT_TRUE(idleUntil([&] { return count(lines.Text(), "Failed to write log message!") >= 2; }));
  gSyncFailure = 0;
  ASSERT_TRUE(idleUntil([&] { return count(lines.Text(), "is written again") >= 2; })) << lines.Text();
  gSyncFailure = ENOSPC;
  log->log.LogMessage("after the second recovery", "", 3);
  ASSERT_TRUE(idleUntil([&] { return count(lines.Text(), "Failed to write log message!") >= 3; }));
  UReporter::HoldReports(false);
  ASSERT_TRUE(idleUntil([&] { return alerts.Shown().size() >= 2; }));
  EXPECT_EQ(alerts.Shown().size(), 2u);
  const std::string merged = alerts.Shown()[1].message;
  EXPECT_EQ(merged, "The message log file \xD2messages.log\xD3 cannot be written (the disk is full). Messages are kept "
                    "and written once it can be written again.");
  const std::string line = lines.Text();

  // The messages are still served; closing while the disk is full loses the last one, and
  // says so with the count, the file's name and the reason, in the log and an alert.
  EXPECT_EQ(log->log.GetMessageCount(), 6002);
  log.reset();
  const std::string closing = lines.Text().substr(line.size());
  const std::string lost =
      "1 message could not be written to the message log file \u201Cmessages.log\u201D (the disk is full); it is lost.";
  EXPECT_NE(closing.find(lost), std::string::npos) << closing;
  UReporter::DeliverPending();
  ASSERT_EQ(alerts.Shown().size(), 3u);
  EXPECT_EQ(alerts.Shown()[2].text, lost);
}

// A log file that stays unwritable (here: past the file-size limit) while messages keep
// coming: once kMaxQueuedBytes wait, new messages are dropped, and the user is told so with
// the count at once, again with the grown count while it goes on (no more often than the
// reporter tells a failure again), and when the file takes the messages again.
TEST_F(MessageLogTest, DroppedMessagesAreToldWithTheirCountWhileTheFileStaysUnwritable) {
  using namespace std::chrono;
  const milliseconds interval(400);
  StRetellInterval retell(interval);
  StAlertScript alerts;
  LogCapture lines("CFileMessageLog");
  auto log = std::make_unique<FileLog>(path);
  StFileSizeLimit limit(8192);
  ASSERT_TRUE(limit.Set());
  const auto idleUntil = [&](const std::function<bool()>& done) { return log->IdleUntil(done, 60); };
  const auto alertWith = [&](const std::string& part) {
    for (const SShownAlert& alert : alerts.Shown())
      if (alert.message.find(part) != std::string::npos) return true;
    return false;
  };
  const std::string longText(16000, 'm');
  const int fit = int(CFileMessageLog::kMaxQueuedBytes / (longText.size() + 40));
  for (int i = 0; i < fit + 10; ++i) log->log.LogMessage(("message " + std::to_string(i)).c_str(), longText.c_str(), 1);
  const long kept = log->log.GetMessageCount();
  const long dropped = fit + 10 - kept;
  ASSERT_GT(dropped, 0);
  const std::string first = std::to_string(dropped) + " messages have been dropped so far";
  ASSERT_TRUE(idleUntil([&] { return alertWith(first); })) << lines.Text();
  const steady_clock::time_point told = steady_clock::now();
  ASSERT_TRUE(idleUntil([&] { return alertWith("\xD2messages.log\xD3 cannot be written (file too large)"); }))
      << lines.Text();
  EXPECT_TRUE(lines.Contains(first)) << lines.Text();

  // The dropping goes on: the grown count is told again after the interval.
  for (int i = 0; i < 25; ++i) log->log.LogMessage("more", "", 1);
  const std::string grown = std::to_string(dropped + 25) + " messages have been dropped so far";
  ASSERT_TRUE(idleUntil([&] { return alertWith(grown); })) << lines.Text();
  EXPECT_GE(steady_clock::now() - told, interval - milliseconds(100));

  // The file takes the messages again: the final count is told once the queue went down.
  limit.Lift();
  const std::string final = std::to_string(dropped + 25) + " messages were dropped while the message log file";
  ASSERT_TRUE(idleUntil([&] { return lines.Contains(final); })) << lines.Text();
  EXPECT_EQ(log->log.GetMessageCount(), kept);
}

// A log disk that fills and is freed again and again: the failure is told, and its end in
// the source's next turn (one alert a retell interval), however often it flaps meanwhile.
TEST_F(MessageLogTest, AFlappingLogDiskHasOneAlertAnInterval) {
  using namespace std::chrono;
  const milliseconds interval(5000);
  StRetellInterval retell(interval);
  StFailingSyncs syncs;
  StAlertScript alerts;
  LogCapture lines("CFileMessageLog");
  auto log = std::make_unique<FileLog>(path);
  const auto idleUntil = [&](const std::function<bool()>& done) { return log->IdleUntil(done, 30); };
  const auto count = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };

  gSyncFailure = ENOSPC;
  log->log.LogMessage("first", "", 3);
  ASSERT_TRUE(idleUntil([&] { return alerts.Shown().size() == 1; })) << lines.Text();
  std::vector<steady_clock::time_point> shownAt{steady_clock::now()};
  for (size_t flap = 1; flap <= 2; ++flap) {
    gSyncFailure = 0;
    ASSERT_TRUE(idleUntil([&] { return count(lines.Text(), "is written again") == flap; })) << lines.Text();
    gSyncFailure = ENOSPC;
    log->log.LogMessage("again", "", 3);
    ASSERT_TRUE(idleUntil([&] { return count(lines.Text(), "Failed to write log message!") == flap + 1; }))
        << lines.Text();
  }
  ASSERT_LT(steady_clock::now() - shownAt[0], interval) << "too slow a machine for this interval";
  gSyncFailure = 0;
  ASSERT_TRUE(idleUntil([&] {
    while (shownAt.size() < alerts.Shown().size()) shownAt.push_back(steady_clock::now());
    return alerts.Shown().size() >= 2;
  })) << lines.Text();
  EXPECT_EQ(alerts.Shown()[1].message, "The message log file \xD2messages.log\xD3 is written again.");
  EXPECT_GE(shownAt[1] - shownAt[0], interval - milliseconds(50)) << "its end came within the interval";
}

// The writer recovers and fails again between two looks at it: the failure goes on, so
// neither is it withdrawn nor its end told.
TEST_F(MessageLogTest, ARecoveryThatDidNotLastIsNotTold) {
  StRetellInterval retell(std::chrono::milliseconds(0));
  StFailingSyncs syncs;
  StAlertScript alerts;
  LogCapture lines("CFileMessageLog");
  LogCapture reports("Report");
  auto log = std::make_unique<FileLog>(path);
  gSyncFailure = ENOSPC;
  log->log.LogMessage("first", "", 3);
  ASSERT_TRUE(log->IdleUntil([&] { return alerts.Shown().size() == 1; }, 30)) << lines.Text();

  // No idle time meanwhile: both come in one report of the writer.
  gSyncFailure = 0;
  const int passed = gSyncsPassed;
  log->log.LogMessage("written", "", 3);
  ASSERT_TRUE(notifytest::WaitFor([&] { return gSyncsPassed > passed; }, 30));
  gSyncFailure = ENOSPC;
  const int failed = gSyncsFailed;
  log->log.LogMessage("not written", "", 3);
  ASSERT_TRUE(notifytest::WaitFor([&] { return gSyncsFailed > failed; }, 30));
  log->log.ReportWriteState();
  UReporter::DeliverPending();
  EXPECT_EQ(alerts.Shown().size(), 1u) << alerts.Shown().back().message;
  EXPECT_FALSE(lines.Contains("is written again")) << lines.Text();
  EXPECT_FALSE(reports.Contains("report withdrawn")) << reports.Text();
}
