#include "capture/CCaptureToolMemory.h"
#include "capture/CSharedFileMemoryBlock.h"
#include "capture/CToolLinkFolder.h"
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

#include <chrono>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr unsigned long kBlockSize = 10485760;

off_t FileSize(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

TEST(SharedFileMemoryBlock, RefusesBadArguments) {
  CToolLinkFolder folder;
  const std::string path = folder.GetFilePath("shared");
  try {
    CSharedFileMemoryBlock block("", kBlockSize);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "inFilePath must not be empty");
  }
  try {
    CSharedFileMemoryBlock block(path, 0);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "inByteCount must be greater than zero");
  }
  EXPECT_EQ(FileSize(path), -1) << "nothing may be made for refused arguments";
}

TEST(SharedFileMemoryBlock, MakesAPrivateFileOfTheSizeAndMapsIt) {
  CToolLinkFolder folder;
  const std::string path = folder.GetFilePath("shared");
  {
    CSharedFileMemoryBlock block(path, kBlockSize, CSharedFileMemoryBlock::kCreateNew);
    ASSERT_NE(block.get(), nullptr);
    EXPECT_EQ(block.GetByteCount(), kBlockSize);
    UInt8* bytes = static_cast<UInt8*>(block.get());
    EXPECT_EQ(bytes[kBlockSize - 1], 'Z');
    bytes[0] = 'A';
  }
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, off_t(kBlockSize));
  // The file stays; mapping it again shows what was written.
  CSharedFileMemoryBlock again(path, kBlockSize, CSharedFileMemoryBlock::kOpenPrivate);
  EXPECT_EQ(static_cast<UInt8*>(again.get())[0], 'A');
  EXPECT_THROW(CSharedFileMemoryBlock(path, 4096, CSharedFileMemoryBlock::kCreateNew),
               std::runtime_error);
}

TEST(SharedFileMemoryBlock, SmallerMappingOfALongerFile) {
  CToolLinkFolder folder;
  const std::string path = folder.GetFilePath("long");
  { std::ofstream(path) << std::string(100, 'x'); }
  ::chmod(path.c_str(), 0600);
  CSharedFileMemoryBlock block(path, 10);
  EXPECT_EQ(block.GetByteCount(), 10u);
  EXPECT_EQ(FileSize(path), 100);
  std::ifstream in(path);
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(contents[9], 'Z');
  EXPECT_EQ(contents[10], 'x');
}

TEST(SharedFileMemoryBlock, OpenPrivateRefusesFilesOthersCanReachOrLinks) {
  CToolLinkFolder folder;
  const std::string open = folder.GetFilePath("open");
  { std::ofstream(open) << "x"; }
  ::chmod(open.c_str(), 0644);
  EXPECT_THROW(CSharedFileMemoryBlock(open, 4096, CSharedFileMemoryBlock::kOpenPrivate),
               std::runtime_error);
  const std::string target = folder.GetFilePath("target");
  { std::ofstream(target) << "x"; }
  ::chmod(target.c_str(), 0600);
  const std::string link = folder.GetFilePath("link");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  for (auto disposition : {CSharedFileMemoryBlock::kOpenPrivate,
                           CSharedFileMemoryBlock::kOpenOrCreate}) {
    EXPECT_THROW(CSharedFileMemoryBlock(link, 4096, disposition), std::runtime_error);
  }
  EXPECT_EQ(FileSize(target), 1) << "the link's target must stay untouched";
  EXPECT_THROW(CSharedFileMemoryBlock(folder.GetFilePath("missing"), 4096,
                                      CSharedFileMemoryBlock::kOpenPrivate),
               std::runtime_error);
}

TEST(SharedFileMemoryBlock, TwoProcessesSeeEachOthersWrites) {
  CToolLinkFolder folder;
  const std::string path = folder.GetFilePath("shared");
  CSharedFileMemoryBlock block(path, 4096);
  volatile UInt8* bytes = static_cast<UInt8*>(block.get());
  bytes[0] = 0;
  const pid_t child = forked::Fork([&] {
    CSharedFileMemoryBlock own(path, 4096);
    volatile UInt8* mine = static_cast<UInt8*>(own.get());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (mine[0] != 'P' && std::chrono::steady_clock::now() < until) {
      ::usleep(1000);
    }
    mine[1] = mine[0] == 'P' ? 'C' : 'X';
  });
  ASSERT_GE(child, 0);
  bytes[0] = 'P';
  EXPECT_EQ(forked::Wait(child).value_or(-1), 0) << "the child's end";
  EXPECT_EQ(bytes[1], 'C');
}

TEST(CaptureToolMemory, Layout) {
  std::vector<UInt64> storage(3104 / 8 + 1);
  try {
    CCaptureToolMemory memory(storage.data(), 3103);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "inByteCount must be greater than 3104");
  }
  EXPECT_THROW(CCaptureToolMemory(nullptr, 3104), std::invalid_argument);

  std::memset(storage.data(), 0xFF, 3104);
  CCaptureToolMemory memory(storage.data(), 3104);
  EXPECT_EQ(memory.GetStatistics()->mWatchdogTimer, 0u);
  EXPECT_EQ(memory.GetStatistics()->mDroppedPacketCount, 0u);
  EXPECT_EQ(memory.GetSentPacketCount(), 0u);
  EXPECT_EQ(memory.GetSentByteCount(), 0u);
  EXPECT_EQ(memory.GetRefusedPacketCount(), 0u);
  EXPECT_EQ(memory.GetRefusedError(), 0u);
  EXPECT_EQ(memory.GetCaptureFeedbackBuffer().GetCapacityByteCount(), 1000u);
  EXPECT_EQ(memory.GetSendFeedbackBuffer().GetCapacityByteCount(), 1000u);
  EXPECT_EQ(memory.GetPacketBuffer().GetCapacityByteCount(), 1000u);
  const UInt8* bytes = reinterpret_cast<const UInt8*>(storage.data());
  for (unsigned long ringStart : {32ul, 1056ul, 2080ul}) {
    UInt32 picket;
    std::memcpy(&picket, bytes + ringStart + 16, 4);
    EXPECT_EQ(picket, UInt32('BEGN')) << ringStart;
    std::memcpy(&picket, bytes + ringStart + 1020, 4);
    EXPECT_EQ(picket, UInt32('ENDO')) << ringStart;
  }
  for (CRingBufferContiguous* ring :
       {&memory.GetCaptureFeedbackBuffer(), &memory.GetSendFeedbackBuffer(),
        &memory.GetPacketBuffer()}) {
    unsigned long count = 1;
    EXPECT_EQ(ring->AcquireReadBuffer(count), nullptr);
  }
  memory.IncrementDroppedPacketCount();
  memory.SetWatchdogTimer(1234);
  EXPECT_EQ(memory.GetStatistics()->mDroppedPacketCount, 1u);
  EXPECT_EQ(memory.GetWatchdogTimer(), 1234u);
  memory.AddSentPacket(60);
  memory.AddSentPacket(1500);
  memory.AddRefusedPacket(100);
  EXPECT_EQ(memory.GetSentPacketCount(), 2u);
  EXPECT_EQ(memory.GetSentByteCount(), 1560u);
  EXPECT_EQ(memory.GetRefusedPacketCount(), 1u);
  EXPECT_EQ(memory.GetRefusedError(), 100u);
  const UInt8* words = reinterpret_cast<const UInt8*>(storage.data());
  UInt64 sent;
  std::memcpy(&sent, words + 8, 8);
  EXPECT_EQ(sent, 2u);
}

class ToolLinkPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    shared = folder.GetFilePath("shared");
    pipe = folder.GetFilePath("pipe");
    CSharedFileMemoryBlock block(shared, 4096, CSharedFileMemoryBlock::kCreateNew);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  }
  CToolLinkFolder folder;
  std::string shared;
  std::string pipe;
};

TEST_F(ToolLinkPaths, FolderIsPrivate) {
  struct stat info;
  ASSERT_EQ(::lstat(folder.GetPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_NO_THROW(CToolLinkFolder::CheckLinkPaths(shared, pipe));
}

TEST_F(ToolLinkPaths, RefusedPaths) {
  CToolLinkFolder other;
  const std::string otherPipe = other.GetFilePath("pipe");
  ASSERT_EQ(::mkfifo(otherPipe.c_str(), 0600), 0);
  const std::string regularAsPipe = folder.GetFilePath("regular");
  { std::ofstream(regularAsPipe) << "x"; }
  ::chmod(regularAsPipe.c_str(), 0600);
  const std::string linkToShared = folder.GetFilePath("link");
  ASSERT_EQ(::symlink(shared.c_str(), linkToShared.c_str()), 0);
  // The same folder reached through a link to its parent.
  const std::string parent = CToolLinkFolder::ParentOf(folder.GetPath());
  const std::string aliasOfParent = other.GetFilePath("alias");
  ASSERT_EQ(::symlink(parent.c_str(), aliasOfParent.c_str()), 0);
  const std::string throughLink =
      aliasOfParent + folder.GetPath().substr(parent.size() == 1 ? 0 : parent.size());
  const std::string dotted = folder.GetPath() + "/../" +
                             folder.GetPath().substr(folder.GetPath().rfind('/') + 1) + "/shared";

  struct Case {
    const char* what;
    std::string shared;
    std::string pipe;
  };
  const Case cases[] = {
      {"relative path", "shared", "pipe"},
      {"empty path", "", pipe},
      {"dot-dot part", dotted, pipe},
      {"pipe in another folder", shared, otherPipe},
      {"regular file as pipe", shared, regularAsPipe},
      {"pipe as shared file", pipe, pipe},
      {"link as shared file", linkToShared, pipe},
      {"missing shared file", folder.GetFilePath("missing"), pipe},
      {"link above the folder", throughLink + "/shared", throughLink + "/pipe"},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(CToolLinkFolder::CheckLinkPaths(c.shared, c.pipe), std::invalid_argument)
        << c.what;
  }
  ::chmod(shared.c_str(), 0640);
  EXPECT_THROW(CToolLinkFolder::CheckLinkPaths(shared, pipe), std::invalid_argument);
  ::chmod(shared.c_str(), 0600);
  ::chmod(folder.GetPath().c_str(), 0755);
  EXPECT_THROW(CToolLinkFolder::CheckLinkPaths(shared, pipe), std::invalid_argument);
  ::chmod(folder.GetPath().c_str(), 0700);
  EXPECT_NO_THROW(CToolLinkFolder::CheckLinkPaths(shared, pipe));
}

TEST(ToolLinkFolder, RemovesItselfAndItsFiles) {
  std::string path;
  {
    CToolLinkFolder folder;
    path = folder.GetPath();
    std::ofstream(folder.GetFilePath("left-over")) << "x";
  }
  struct stat info;
  EXPECT_NE(::lstat(path.c_str(), &info), 0);
  const std::string a = CToolLinkFolder::FreshPath("x");
  const std::string b = CToolLinkFolder::FreshPath("x");
  EXPECT_NE(a, b);
  EXPECT_EQ(CToolLinkFolder::ParentOf(a), CToolLinkFolder::ParentOf(b));
  EXPECT_NE(::lstat(a.c_str(), &info), 0) << "fresh paths are not made";
}

// Link folders whose maker ended (the program died before the tool's first look, say)
// are removed at the next start; those of running processes, of other users and
// anything else in the temporary folder stay.
TEST(ToolLinkFolder, SweepRemovesOnlyTheFoldersOfEndedMakers) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/ca-sweep-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string temporary = pattern;
  const char* old = std::getenv("TMPDIR");
  const std::string oldValue = old != nullptr ? old : "";
  ::setenv("TMPDIR", temporary.c_str(), 1);

  // A maker that ends without removing its folder.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t maker = forked::Fork([&] {
    auto* folder = new CToolLinkFolder;  // never deleted: the process dies with it
    std::ofstream(folder->GetFilePath("shared")) << "x";
    const std::string path = folder->GetPath();
    ssize_t ignored = ::write(report[1], path.c_str(), path.size());
    (void)ignored;
  });
  ::close(report[1]);
  char buffer[4096] = {};
  ASSERT_GT(::read(report[0], buffer, sizeof buffer - 1), 0);
  ::close(report[0]);
  ::waitpid(maker, nullptr, 0);
  const std::string ended = buffer;

  {
    CToolLinkFolder live;
    // This process's ID with another start time: the ID was taken over.
    const std::string name = fs::path(live.GetPath()).filename();
    const std::string tag = name.substr(std::strlen("skelvar-link."));
    const std::string reused =
        temporary + "/skelvar-link." + tag.substr(0, tag.find('-')) + "-1.AbC123";
    fs::create_directory(reused);
    const std::string unrelated = temporary + "/skelvar-link.notapid";
    fs::create_directory(unrelated);
    const std::string nameless = temporary + "/skelvar-link.Xy12Ab";  // no maker named
    fs::create_directory(nameless);
    std::string foreign;
    if (::geteuid() == 0) {
      foreign = temporary + "/skelvar-link.999999-5.Qw12Er";
      fs::create_directory(foreign);
      ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(CToolLinkFolder::SweepStale(), 2);
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_FALSE(fs::exists(reused));
    EXPECT_TRUE(fs::exists(live.GetPath()));
    EXPECT_TRUE(fs::exists(unrelated));
    EXPECT_TRUE(fs::exists(nameless));
    if (!foreign.empty()) {
      EXPECT_TRUE(fs::exists(foreign)) << "another user's folder is not ours to remove";
    }
  }
  if (old != nullptr) {
    ::setenv("TMPDIR", oldValue.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  fs::remove_all(temporary);
}

// The tool log left in an ended session's folder is appended to the kept log before the
// folder goes; a folder whose log cannot be kept stays.
TEST(ToolLinkFolder, SweepKeepsTheEndedSessionsToolLog) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/ca-sweeplog-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string temporary = pattern;
  const char* old = std::getenv("TMPDIR");
  const std::string oldValue = old != nullptr ? old : "";
  ::setenv("TMPDIR", temporary.c_str(), 1);
  {
    // Folders named after this process with another start time count as ended.
    const CToolLinkFolder live;
    const std::string name = fs::path(live.GetPath()).filename();
    const std::string tag = name.substr(std::strlen("skelvar-link."));
    const std::string stem = temporary + "/skelvar-link." + tag.substr(0, tag.find('-')) + "-1.";
    struct Case {
      const char* suffix;
      const char* log;  // null: no log file
    };
    const Case cases[] = {{"Aa0001", "dead session\n"}, {"Aa0002", ""}, {"Aa0003", nullptr}};
    for (const Case& c : cases) {
      fs::create_directory(stem + c.suffix);
      std::ofstream(stem + c.suffix + "/shared") << "x";
      if (c.log != nullptr) std::ofstream(stem + c.suffix + "/tool.log") << c.log;
    }
    const std::string kept = temporary + "/skelvartool.log.txt";
    std::ofstream(kept) << "earlier\n";
    EXPECT_EQ(CToolLinkFolder::SweepStale("tool.log", kept), 3);
    for (const Case& c : cases) EXPECT_FALSE(fs::exists(stem + c.suffix)) << c.suffix;
    std::ifstream in(kept);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier\ndead session\n");

    // The kept log cannot be written: the folder and its log stay for a later sweep.
    fs::create_directory(stem + "Aa0004");
    std::ofstream(stem + "Aa0004/tool.log") << "kept for later\n";
    EXPECT_EQ(CToolLinkFolder::SweepStale("tool.log", temporary + "/no such folder/log.txt"), 0);
    EXPECT_TRUE(fs::exists(stem + "Aa0004/tool.log"));
  }
  if (old != nullptr) {
    ::setenv("TMPDIR", oldValue.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  fs::remove_all(temporary);
}

// The tool maps the shared file as far as it goes: a larger byte count is refused and
// the file is not grown (nor its last byte written).
TEST(SharedFileMemoryBlock, PrivateOpenNeverGrowsTheFile) {
  CToolLinkFolder folder;
  const std::string path = folder.GetFilePath("shared");
  {
    CSharedFileMemoryBlock made(path, 8192, CSharedFileMemoryBlock::kCreateNew);
    std::memset(made.get(), 'a', 8192);
  }
  EXPECT_THROW(CSharedFileMemoryBlock(path, 8193, CSharedFileMemoryBlock::kOpenPrivate),
               std::invalid_argument);
  EXPECT_THROW(CSharedFileMemoryBlock(path, 1ul << 30, CSharedFileMemoryBlock::kOpenPrivate),
               std::invalid_argument);
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 8192);
  {
    CSharedFileMemoryBlock opened(path, 4096, CSharedFileMemoryBlock::kOpenPrivate);
    EXPECT_EQ(static_cast<const char*>(opened.get())[4095], 'a');
  }
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, std::string(8192, 'a')) << "nothing written by opening";
}


// The other side cuts the file short under a guarded block: touching the block finds
// zeros instead of ending the process, and the block says it was shrunk. Other blocks
// are not affected.
TEST(SharedFileMemoryBlock, GuardedBlockSurvivesTheFileBeingCutShort) {
  CToolLinkFolder folder;
  const std::string guardedPath = folder.GetFilePath("guarded");
  const std::string otherPath = folder.GetFilePath("other");
  CSharedFileMemoryBlock guarded(guardedPath, 65536, CSharedFileMemoryBlock::kCreateNew);
  CSharedFileMemoryBlock other(otherPath, 8192, CSharedFileMemoryBlock::kCreateNew);
  guarded.GuardAgainstShrinking();
  volatile UInt8* bytes = static_cast<UInt8*>(guarded.get());
  bytes[60000] = 0xAB;
  static_cast<UInt8*>(other.get())[100] = 0xCD;
  EXPECT_FALSE(guarded.WasShrunk());
  ASSERT_EQ(::truncate(guardedPath.c_str(), 0), 0);
  EXPECT_EQ(bytes[60000], 0);
  bytes[70] = 1;  // writes go to the private zero pages
  EXPECT_EQ(bytes[70], 1);
  EXPECT_TRUE(guarded.WasShrunk());
  EXPECT_EQ(static_cast<UInt8*>(other.get())[100], 0xCD);
  EXPECT_FALSE(other.WasShrunk());
}

// A SIGBUS that someone sends (kill, sigqueue, tgkill) is no fault in a guarded block: it
// has the effect it has without the guard, and the guard stays for a later real fault. A
// real fault outside every guarded block ends the process as it would without the guard,
// also when SIGBUS is ignored (a fault cannot be). Each case runs in a fresh process (this
// program again, running the case below), whose SIGBUS disposition before the guard is the
// case's: set by the case, or (inherited) by the process that started it.
enum class BusBefore { kDefault, kIgnored, kHandler, kInheritedIgnored };
enum class BusSent { kKill, kQueue, kThread, kFaultOutside };
volatile sig_atomic_t gSentBusCount = 0;
void CountSentBus(int) { gSentBusCount = gSentBusCount + 1; }

// Run by the tests below in a process of its own: SKELVAR_BUS_CASE holds the disposition,
// the way of sending, the file and the descriptor to report progress on.
TEST(SharedBlockGuard, DISABLED_SentSIGBUSChild) {
  const char* spec = std::getenv("SKELVAR_BUS_CASE");
  ASSERT_NE(spec, nullptr);
  int before = 0, sent = 0, progress = -1;
  char path[4096] = {0};
  ASSERT_EQ(std::sscanf(spec, "%d %d %d %4095s", &before, &sent, &progress, path), 4);
  if (BusBefore(before) != BusBefore::kInheritedIgnored) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = BusBefore(before) == BusBefore::kDefault   ? SIG_DFL
                        : BusBefore(before) == BusBefore::kIgnored ? SIG_IGN
                                                                   : &CountSentBus;
    ::sigaction(SIGBUS, &action, nullptr);
  }
  CSharedFileMemoryBlock block(path, 65536, CSharedFileMemoryBlock::kCreateNew);
  block.GuardAgainstShrinking();
  switch (BusSent(sent)) {
    case BusSent::kKill:
      ::kill(::getpid(), SIGBUS);
      break;
    case BusSent::kQueue:
      ::sigqueue(::getpid(), SIGBUS, sigval{});
      break;
    case BusSent::kThread:
      ::syscall(SYS_tgkill, ::getpid(), ::syscall(SYS_gettid), SIGBUS);
      break;
    case BusSent::kFaultOutside: {
      const std::string outsidePath = std::string(path) + "-outside";
      CSharedFileMemoryBlock outside(outsidePath, 65536, CSharedFileMemoryBlock::kCreateNew);
      volatile UInt8* outsideBytes = static_cast<UInt8*>(outside.get());
      outsideBytes[60000] = 1;
      if (::truncate(outsidePath.c_str(), 0) != 0) ::_exit(4);
      outsideBytes[60000] = 2;  // a real bus fault in no guarded block
      ::_exit(5);
    }
  }
  const char survived = 'S';
  if (::write(progress, &survived, 1) != 1) ::_exit(1);
  // A real fault in the block later is still caught.
  volatile UInt8* bytes = static_cast<UInt8*>(block.get());
  bytes[60000] = 0xAB;
  if (::truncate(path, 0) != 0) ::_exit(2);
  const bool zeros = bytes[60000] == 0;
  ::_exit(zeros && block.WasShrunk() ? 40 + int(gSentBusCount) : 3);
}

struct SBusCase {
  const char* what;
  BusBefore before;
  BusSent sent;
  bool survives;  // the signal does not end the process
};

// Runs the case in a child and checks how it ended. A child that has not ended within a
// generous bound (one spinning on a fault) is killed and the case fails.
void RunBusCase(const SBusCase& c, CToolLinkFolder& folder, int index) {
  SCOPED_TRACE(c.what);
  const std::string path = folder.GetFilePath("guarded" + std::to_string(index));
  int progress[2];
  ASSERT_EQ(::pipe(progress), 0);
  const std::string spec = std::to_string(int(c.before)) + " " + std::to_string(int(c.sent)) + " " +
                           std::to_string(progress[1]) + " " + path;
  // The child's environment is made here: between fork and exec only exec is called.
  std::vector<std::string> environment = {"SKELVAR_BUS_CASE=" + spec};
  const char* options = std::getenv("ASAN_OPTIONS");
  // No sanitizer report for the signal a case ends by, and no sanitizer handler in place
  // of the disposition the child was started with.
  environment.push_back(std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") + ":handle_sigbus=0");
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "ASAN_OPTIONS=", 13) != 0) environment.emplace_back(*variable);
  }
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  char program[] = "SharedMemoryTest";
  char filter[] = "--gtest_filter=SharedBlockGuard.DISABLED_SentSIGBUSChild";
  char disabled[] = "--gtest_also_run_disabled_tests";
  char* argv[] = {program, filter, disabled, nullptr};
  const bool ignoreInChild = c.before == BusBefore::kInheritedIgnored;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(progress[0]);
    if (ignoreInChild) ::signal(SIGBUS, SIG_IGN);
    ::execve("/proc/self/exe", argv, envp.data());
    ::_exit(127);
  }
  ::close(progress[1]);
  int status = 0;
  pid_t ended = 0;
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < bound) {
    ::usleep(10000);
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  char got = 0;
  const bool survived = ::read(progress[0], &got, 1) == 1;
  ::close(progress[0]);
  ASSERT_EQ(ended, child) << "the child did not end within 30 s";
  EXPECT_EQ(survived, c.survives) << "status " << status;
  if (c.survives) {
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), c.before == BusBefore::kHandler ? 41 : 40)
        << "the guard caught the cut (and the handler before it got the sent signal)";
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGBUS);
  }
}

TEST(SharedBlockGuard, ASentSIGBUSIsPassedOnAndTheGuardStays) {
  const SBusCase cases[] = {
      {"default, kill", BusBefore::kDefault, BusSent::kKill, false},
      {"default, tgkill", BusBefore::kDefault, BusSent::kThread, false},
      {"ignored, kill", BusBefore::kIgnored, BusSent::kKill, true},
      {"handler, sigqueue", BusBefore::kHandler, BusSent::kQueue, true},
  };
  CToolLinkFolder folder;
  int index = 0;
  for (const SBusCase& c : cases) RunBusCase(c, folder, index++);
}

TEST(SharedBlockGuard, ARealFaultOutsideTheGuardedBlocksEndsTheProcessEvenWithSIGBUSIgnored) {
  const SBusCase cases[] = {
      {"default", BusBefore::kDefault, BusSent::kFaultOutside, false},
      {"ignored", BusBefore::kIgnored, BusSent::kFaultOutside, false},
      {"ignored by the parent", BusBefore::kInheritedIgnored, BusSent::kFaultOutside, false},
  };
  CToolLinkFolder folder;
  int index = 0;
  for (const SBusCase& c : cases) RunBusCase(c, folder, index++);
}

}  // namespace
