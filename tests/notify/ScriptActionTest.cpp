// The script action: the executable receives the handler name and the five texts, is run
// without a shell, fails quietly, and leaves nothing behind per call.
#include "notify/CScriptAction.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ByteStream.h"
#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/hitoolbox/Events.h"
#include "foundation/UReporter.h"
#include "tests/notify/NotifyTestSupport.h"
#include "ui/UAlertUtilsTesting.h"

using notifytest::FinishThreads;
using notifytest::LogCapture;
using notifytest::TempFolder;

namespace {

void WriteExecutable(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  chmod(path.c_str(), 0700);
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int OpenDescriptors() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++n;
    closedir(dir);
  }
  return n;
}

class ScriptActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    notifytest::UseProgramStrings();
    // Each argument on a line of its own, then the count.
    WriteExecutable(script, "#!/bin/sh\nout=\"$(dirname \"$0\")/args.txt\"\n"
                            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out\"\n"
                            "echo \"count=$#\" >> \"$out\"\n");
    action.SetName("Script");
    Choose(action, script);
  }
  void TearDown() override { CScriptAction::SetTimeLimit(30); }

  static void Choose(CScriptAction& a, const std::string& path) {
    FSSpec spec;
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
    a.SetScriptFile(spec);
  }

  TempFolder folder;
  std::string script = folder.Path("notify me.sh");
  std::string output = folder.Path("args.txt");
  CScriptAction action;
};

}  // namespace

TEST_F(ScriptActionTest, TheScriptReceivesTheHandlerAndTheFiveTexts) {
  // Shell syntax in a text stays a plain argument: nothing runs it.
  action.DoNotify("Short; touch pwned", "Long $(touch pwned) text", 2, nullptr);
  ASSERT_TRUE(FinishThreads());
  const std::vector<std::string> lines = Lines(output);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "handlenotify");
  EXPECT_EQ(lines[1], "Short; touch pwned");
  EXPECT_EQ(lines[2], "Long $(touch pwned) text");
  EXPECT_EQ(lines[3], "Warning");
  EXPECT_NE(lines[4].find('/'), std::string::npos) << "date " << lines[4];
  EXPECT_EQ(std::count(lines[5].begin(), lines[5].end(), ':'), 2) << "time " << lines[5];
  EXPECT_EQ(lines[6], "count=6");
  EXPECT_FALSE(std::ifstream(folder.Path("pwned")).good());

  action.DoNotify("again", nullptr, 0, nullptr);
  ASSERT_TRUE(FinishThreads());
  const std::vector<std::string> second = Lines(output);
  ASSERT_EQ(second.size(), 7u);
  EXPECT_EQ(second[2], "") << "a missing long text is an empty argument";
  EXPECT_EQ(second[3], "Information");
}

TEST_F(ScriptActionTest, FailuresAreOnlyLogged) {
  struct Case {
    const char* what;
    std::string body;  // empty: no script chosen
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"no script chosen", "", "DoNotify"},
      {"non-zero exit", "#!/bin/sh\nexit 3\n", "failed with status 3"},
      {"not executable", "", "cannot be run: it is not executable"},
      {"not found", "", "cannot be run: it was not found"},
      {"runs too long", "#!/bin/sh\nexec sleep 30\n", "did not finish within its time limit"},
  };
  CScriptAction::SetTimeLimit(0.5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture lines("CScriptAction");
    CScriptAction failing;
    const std::string path = folder.Path(std::string(c.what) + ".sh");
    if (!c.body.empty()) {
      WriteExecutable(path, c.body);
      Choose(failing, path);
    } else if (std::string(c.what) == "not executable") {
      std::ofstream(path) << "#!/bin/sh\n";
      Choose(failing, path);
    } else if (std::string(c.what) == "not found") {
      Choose(failing, path);
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(failing.DoNotify("short", "long", 1, nullptr));
    ASSERT_TRUE(FinishThreads());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(lines.Contains("squelched in DoNotify")) << lines.Text();
    EXPECT_TRUE(lines.Contains(c.logged));
  }
}

// Notifications that come while a lane's runs all go and as many wait as may are dropped:
// the user is told how many in one alert that names the action, and the runs that were
// taken all run.
TEST_F(ScriptActionTest, RunsDroppedAsTooManyWaitAreToldInOneAlert) {
  const std::string release = folder.Path("release");
  const std::string ran = folder.Path("ran");
  const std::string path = folder.Path("slow.sh");
  WriteExecutable(path, "#!/bin/sh\nwhile [ ! -e \"" + release + "\" ]; do sleep 0.02; done\necho >> \"" + ran +
                            "\"\n");
  CScriptAction slow;
  slow.SetName("Slow");
  Choose(slow, path);
  StAlertScript alerts;
  const int taken = UActionThreads::kMaxRunning + UActionThreads::kMaxWaiting;
  const int extra = 5;
  {
    // As on the notification path: nothing is shown from inside it.
    UReporter::StDeliveringPackets delivering;
    for (int i = 0; i < taken + extra; ++i) slow.DoNotify("short", nullptr, 0, nullptr);
  }
  EXPECT_TRUE(alerts.Shown().empty());
  UReporter::DeliverPending();
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].message,
            "The script action \"Slow\" dropped " + std::to_string(extra) + " runs, as too many waited.");
  std::ofstream(release) << "go\n";
  ASSERT_TRUE(FinishThreads(30));
  EXPECT_EQ(Lines(ran).size(), size_t(taken));
}

// The script runs on while the program goes on: the notification returns at once, an
// event-loop timer keeps firing on time, and the time limit still ends the script.
TEST_F(ScriptActionTest, AHangingScriptLeavesTheEventLoopTurning) {
  using Clock = std::chrono::steady_clock;
  const std::string path = folder.Path("hang.sh");
  WriteExecutable(path, "#!/bin/sh\nexec sleep 30\n");
  CScriptAction hanging;
  Choose(hanging, path);
  CScriptAction::SetTimeLimit(2);
  LogCapture lines("CScriptAction");
  EventRecord warmUp{};
  WaitNextEvent(everyEvent, &warmUp, 0, nullptr);  // the host starts on the first call

  struct Firings {
    Clock::time_point start;
    std::vector<double> at;  // seconds after the notification
  } firings;
  firings.start = Clock::now();
  hanging.DoNotify("short", nullptr, 0, nullptr);
  // Waiting for the script would take its 2-s time limit.
  EXPECT_LT(Clock::now() - firings.start, std::chrono::milliseconds(1500)) << "the notification waited";
  EventLoopTimerRef timer = nullptr;
  InstallEventLoopTimer(
      GetMainEventLoop(), 0.1, 0.1,
      [](EventLoopTimerRef, void* data) {
        auto* f = static_cast<Firings*>(data);
        f->at.push_back(std::chrono::duration<double>(Clock::now() - f->start).count());
      },
      &firings, &timer);
  // The program's loop: wait for events, take the threads' work.
  while (UActionThreads::CountLive() > 0 && Clock::now() - firings.start < std::chrono::seconds(10)) {
    EventRecord event{};
    WaitNextEvent(everyEvent, &event, 1, nullptr);
    LPeriodical::DevoteTimeToIdlers(event);
  }
  RemoveEventLoopTimer(timer);
  const double ran = std::chrono::duration<double>(Clock::now() - firings.start).count();

  EXPECT_EQ(UActionThreads::CountLive(), 0);
  EXPECT_GE(ran, 2.0) << "the time limit is kept";
  EXPECT_LT(ran, 6.0);
  // Every 0.1 s for 2 s; a blocked loop would fire once, after the 2 s.
  ASSERT_GE(firings.at.size(), 10u) << "the timer fired " << firings.at.size() << " times in " << ran << " s";
  EXPECT_LT(firings.at.front(), 0.6);
  for (size_t i = 1; i < firings.at.size(); ++i) {
    EXPECT_LT(firings.at[i] - firings.at[i - 1], 0.6) << "a gap before firing " << i;
  }
  EXPECT_TRUE(lines.Contains("did not finish within its time limit")) << lines.Text();
}

// Every call spawns, waits and closes: no descriptor, no child process is left over.
TEST_F(ScriptActionTest, NothingIsLeftBehindPerCall) {
  action.DoNotify("warm up", nullptr, 0, nullptr);
  ASSERT_TRUE(FinishThreads());
  const int descriptors = OpenDescriptors();
  CScriptAction failing;
  Choose(failing, folder.Path("missing.sh"));
  for (int i = 0; i < 20; ++i) {
    action.DoNotify("call", nullptr, 0, nullptr);
    failing.DoNotify("call", nullptr, 0, nullptr);
  }
  ASSERT_TRUE(FinishThreads());
  EXPECT_EQ(OpenDescriptors(), descriptors);

  // The program's descriptors are not handed to the script.
  const int raw = open("/dev/null", O_RDONLY);
  const int inherited = dup2(raw, 42);
  close(raw);
  const std::string probe = folder.Path("probe.sh");
  WriteExecutable(probe, "#!/bin/sh\nif [ -e /proc/$$/fd/42 ]; then exit 7; fi\n");
  LogCapture lines("CScriptAction");
  CScriptAction prober;
  Choose(prober, probe);
  prober.DoNotify("probe", nullptr, 0, nullptr);
  ASSERT_TRUE(FinishThreads());
  EXPECT_FALSE(lines.Contains("squelched")) << lines.Text();
  close(inherited);
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unwaited";
  EXPECT_EQ(errno, ECHILD);
}

namespace {

// A script that starts two "sleep 300" of its own and waits; its own pid and theirs go to
// the file, one a line.
const char kSpawningScript[] =
    "#!/bin/sh\nout=\"$(dirname \"$0\")/pids.txt\"\necho $$ > \"$out.tmp\"\n"
    "sleep 300 & echo $! >> \"$out.tmp\"\nsleep 300 & echo $! >> \"$out.tmp\"\n"
    "mv \"$out.tmp\" \"$out\"\nwait\n";

// Gone, or a corpse nobody has buried yet.
bool HasEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// A killed process takes a moment to go: each is given up to three seconds.
bool Ended(pid_t pid) {
  return notifytest::WaitFor([pid] { return HasEnded(pid); }, 3);
}

std::vector<pid_t> Pids(const std::string& path) {
  std::vector<pid_t> pids;
  for (const std::string& line : Lines(path)) pids.push_back(pid_t(std::stol(line)));
  return pids;
}

// Quits the action threads (in a death-test child) and exits 0 when the quit came within a
// second and ended every process whose ID the script wrote; what is left is killed. The
// child's own scratch folder (that of the pids file) is removed: exit skips the fixture's
// clean-up.
[[noreturn]] void QuitAndExit(const std::string& pidsPath, bool started) {
  const auto quit = std::chrono::steady_clock::now();
  const bool ended = UActionThreads::Shutdown(5);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - quit).count();
  bool allEnded = true;
  for (pid_t pid : Pids(pidsPath)) allEnded = allEnded && Ended(pid);
  const bool ok = started && ended && took < 1 && allEnded;
  if (!ok) {
    std::fprintf(stderr, "started=%d ended=%d took=%g allEnded=%d\n", started, ended, took, allEnded);
    for (pid_t pid : Pids(pidsPath)) {
      if (!HasEnded(pid)) kill(pid, SIGKILL);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(pidsPath).parent_path(), ignored);
  std::exit(ok ? 0 : 1);
}

}  // namespace

// At the time limit the script's whole process group ends, not only the script.
TEST_F(ScriptActionTest, ATimedOutScriptLeavesNoneOfItsProcesses) {
  const std::string path = folder.Path("spawner.sh");
  WriteExecutable(path, kSpawningScript);
  CScriptAction spawner;
  Choose(spawner, path);
  CScriptAction::SetTimeLimit(1);
  LogCapture lines("CScriptAction");
  spawner.DoNotify("short", nullptr, 0, nullptr);
  ASSERT_TRUE(FinishThreads());
  EXPECT_TRUE(lines.Contains("did not finish within its time limit")) << lines.Text();
  const std::vector<pid_t> pids = Pids(folder.Path("pids.txt"));
  ASSERT_EQ(pids.size(), 3u);
  for (pid_t pid : pids) {
    const bool ended = Ended(pid);
    EXPECT_TRUE(ended) << "process " << pid << " lives on";
    if (!ended) kill(pid, SIGKILL);
  }
}

// At quit a running script's whole process group ends at once, and the process exits 0.
TEST_F(ScriptActionTest, QuitEndsARunningScriptWithEverythingItStarted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = folder.Path("spawner.sh");
  WriteExecutable(path, kSpawningScript);
  // The child's side: exits 0 when all went as it should.
  const auto child = [&] {
    CScriptAction spawner;
    Choose(spawner, path);
    spawner.DoNotify("short", nullptr, 0, nullptr);
    const std::string pidsPath = folder.Path("pids.txt");
    const bool started = notifytest::WaitFor([&] { return Lines(pidsPath).size() == 3; });
    QuitAndExit(pidsPath, started);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

namespace {

// A script that leaves a "sleep 301" of its own running and exits at once; the child's pid
// goes to the file, the script's own to "script.pid".
const char kLeavingScript[] =
    "#!/bin/sh\nout=\"$(dirname \"$0\")/pids.txt\"\necho $$ > \"$(dirname \"$0\")/script.pid\"\n"
    "sleep 301 & echo $! > \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\nexit 0\n";

}  // namespace

// A script that exits leaving a child in its group: the run waits for the group, and at the
// time limit the child is ended too; a child that ends by itself ends the run without a
// failure.
TEST_F(ScriptActionTest, WhatAScriptLeavesRunningEndsAtTheTimeLimit) {
  const std::string path = folder.Path("leaver.sh");
  WriteExecutable(path, kLeavingScript);
  CScriptAction leaver;
  Choose(leaver, path);
  // Long enough for the script itself to exit first on a busy machine.
  CScriptAction::SetTimeLimit(3);
  LogCapture lines("CScriptAction");
  const auto start = std::chrono::steady_clock::now();
  leaver.DoNotify("short", nullptr, 0, nullptr);
  ASSERT_TRUE(FinishThreads());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the run waited for the group";
  EXPECT_TRUE(lines.Contains("left processes running past its time limit")) << lines.Text();
  const std::vector<pid_t> pids = Pids(folder.Path("pids.txt"));
  ASSERT_EQ(pids.size(), 1u);
  const bool ended = Ended(pids[0]);
  EXPECT_TRUE(ended) << "the script's child " << pids[0] << " lives on";
  if (!ended) kill(pids[0], SIGKILL);

  const std::string quick = folder.Path("quick.sh");
  WriteExecutable(quick, "#!/bin/sh\nsleep 0.3 &\nexit 0\n");
  CScriptAction brief;
  Choose(brief, quick);
  CScriptAction::SetTimeLimit(10);
  LogCapture quiet("CScriptAction");
  const auto again = std::chrono::steady_clock::now();
  brief.DoNotify("short", nullptr, 0, nullptr);
  ASSERT_TRUE(FinishThreads());
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count();
  EXPECT_GE(took, 0.3);
  EXPECT_LT(took, 5);
  EXPECT_FALSE(quiet.Contains("squelched")) << quiet.Text();
}

// At quit the group of a script that has already exited ends too.
TEST_F(ScriptActionTest, QuitEndsWhatAnExitedScriptLeftRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = folder.Path("leaver.sh");
  WriteExecutable(path, kLeavingScript);
  const auto child = [&] {
    CScriptAction leaver;
    Choose(leaver, path);
    leaver.DoNotify("short", nullptr, 0, nullptr);
    const std::string pidsPath = folder.Path("pids.txt");
    const bool started = notifytest::WaitFor([&] { return Lines(pidsPath).size() == 1; });
    const std::vector<pid_t> script = Pids(folder.Path("script.pid"));
    const bool exited = script.size() == 1 && Ended(script[0]);
    if (!exited) std::fprintf(stderr, "the script did not exit\n");
    QuitAndExit(pidsPath, started && exited);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ScriptActionTest, TheStoredFormKeepsTheRecordAndThePath) {
  CByteStream stream;
  action.SaveToStream(&stream);
  const auto* bytes = static_cast<const UInt8*>(stream.GetData());
  const size_t nameEnd = 7;  // "Script" and NUL
  const FSSpec& spec = action.GetScriptFile();
  EXPECT_EQ((bytes[nameEnd] << 8) | bytes[nameEnd + 1], UInt16(spec.vRefNum));
  EXPECT_EQ(0, std::memcmp(bytes + nameEnd + 6, spec.name, spec.name[0] + 1));
  EXPECT_EQ(bytes[nameEnd + 70], 1) << "script chosen";
  const UInt32 pathLength = (UInt32(bytes[nameEnd + 71]) << 24) | (UInt32(bytes[nameEnd + 72]) << 16) |
                            (UInt32(bytes[nameEnd + 73]) << 8) | bytes[nameEnd + 74];
  EXPECT_EQ(pathLength, script.size());
  EXPECT_EQ(stream.GetLength(), nameEnd + 71 + 4 + script.size());

  stream.SetMarker(0, kMarkerFromStart);
  CScriptAction loaded;
  loaded.ReadStream(&stream);
  EXPECT_TRUE(stream.AtEnd());
  EXPECT_TRUE(loaded.IsScriptChosen());
  EXPECT_EQ(loaded.GetScriptPath(), script);
  std::unique_ptr<CAction> duplicate(loaded.Duplicate());
  static_cast<CScriptAction*>(duplicate.get())->DoNotify("from the copy", nullptr, 0, nullptr);
  ASSERT_TRUE(FinishThreads());
  ASSERT_FALSE(Lines(output).empty());
  EXPECT_EQ(Lines(output)[1], "from the copy");

  // Never chosen: the flag says so and nothing runs.
  CScriptAction fresh;
  CByteStream empty;
  fresh.SaveToStream(&empty);
  empty.SetMarker(0, kMarkerFromStart);
  CScriptAction reread;
  reread.ReadStream(&empty);
  EXPECT_FALSE(reread.IsScriptChosen());
  EXPECT_EQ(reread.GetScriptPath(), "");
}
