// What keeps the capture tool within bounds: the log file it accepts, the capabilities it
// keeps, and its end together with the application (the real tool, in a network
// namespace of the test's own; skipped when not root).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/CCaptureToolCommunicator.h"
#include "capture/CSendToolCommunicator.h"
#include "capture/CSharedFileMemoryBlock.h"
#include "capture/CToolLinkFolder.h"
#include "capturetool/ToolGuard.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "tests/capturetool/ToolTestSupport.h"
#include "tests/support/ForkedChild.h"

namespace {

namespace fs = std::filesystem;
using tooltest::NetworkNamespace;
using tooltest::ToolPath;
using tooltest::Texts;
using tooltest::WaitForStatus;

constexpr unsigned long long kRawOnly = 1ull << CAP_NET_RAW;

std::string MakeScratchFolder() {
  std::string pattern = "/tmp/hd-guard-XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// Sets an environment variable for the test's life.
class StEnv {
 public:
  StEnv(const char* name, const std::string& value) : mName(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) mOld = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~StEnv() {
    if (mOld) ::setenv(mName, mOld->c_str(), 1); else ::unsetenv(mName);
  }

 private:
  const char* mName;
  std::optional<std::string> mOld;
};

TEST(ToolLogFile, OnlyPrivateRegularFilesInTheLinkFolder) {
  CToolLinkFolder link;
  const std::string scratch = MakeScratchFolder();
  ASSERT_FALSE(scratch.empty());
  StEnv state("XDG_STATE_HOME", scratch + "/state");
  const std::string logFolder = scratch + "/state/Skelvar";
  fs::create_directories(logFolder);

  const std::string fifo = link.GetFilePath("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string target = link.GetFilePath("target");
  { std::ofstream(target) << "x"; }
  const std::string symlink = link.GetFilePath("symlink");
  ASSERT_EQ(::symlink(target.c_str(), symlink.c_str()), 0);
  const std::string hardlink = link.GetFilePath("hardlink");
  ASSERT_EQ(::link(target.c_str(), hardlink.c_str()), 0);
  fs::create_directory(link.GetFilePath("folder"));
  const std::string foreign = link.GetFilePath("foreign");
  { std::ofstream(foreign) << "x"; }
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }
  const std::string outside = scratch + "/outside.log";
  const std::string shared = link.GetFilePath("shared");
  { std::ofstream(shared) << "x"; }
  ::chmod(shared.c_str(), 0600);

  struct Case {
    std::string path;
    const char* why;  // part of the message, or null when the file is accepted
  };
  const std::vector<Case> cases = {
      {link.GetFilePath("tool.log"), nullptr},
      // The user's log folder is the program's to write; the tool never takes it from
      // the environment.
      {logFolder + "/skelvartool.log.txt", "must lie in the tool link folder"},
      {shared, "must not be the shared file"},
      {"tool.log", "absolute"},
      {outside, "must lie in"},
      {"/etc/hd-guard-test.log", "must lie in"},
      {fifo, "not a regular file"},
      {symlink, "not a regular file"},
      {link.GetFilePath("folder"), "not a regular file"},
      {hardlink, "more than one name"},
      {link.GetPath() + "/..", "must name a file"},
  };
  for (const Case& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    try {
      const int fd = ToolGuard::OpenLogFile(c.path, link.GetPath(), shared);
      EXPECT_EQ(c.why, nullptr) << c.path << " was accepted";
      struct stat info;
      ASSERT_EQ(::fstat(fd, &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode));
      EXPECT_EQ(info.st_mode & 0777, 0600u) << c.path;
      ::close(fd);
    } catch (const std::invalid_argument& e) {
      ASSERT_NE(c.why, nullptr) << c.path << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
    // An open that waited (on a FIFO, say) would not end at all.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.path;
  }
  if (root) {
    EXPECT_THROW(ToolGuard::OpenLogFile(foreign, link.GetPath()), std::invalid_argument);
  }
  EXPECT_FALSE(fs::exists(outside)) << "a refused file is not made";
  EXPECT_FALSE(fs::exists(logFolder + "/skelvartool.log.txt"));
  EXPECT_FALSE(fs::exists("/etc/hd-guard-test.log"));
  fs::remove_all(scratch);
}

// Runs inBody in a child process that first takes on the given user IDs with the given
// capabilities permitted; the child's exit status (0 when every check in it held).
int InChild(uid_t real, uid_t effective, unsigned long long permitted, int (*inBody)()) {
  const pid_t child = forked::Fork([&]() -> int {
    ::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0);
    if (::setresuid(real, effective, effective) != 0) return 90;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return 92;
    for (int word = 0; word < 2; ++word) {
      data[word].permitted &= __u32(permitted >> (32 * word));
      data[word].effective = effective == 0 ? data[word].permitted : 0;
      data[word].inheritable = 0;
    }
    if (::syscall(SYS_capset, &header, data) != 0) return 91;
    return inBody();
  });
  if (child < 0) return 98;
  const std::optional<int> status = forked::Wait(child);
  return status && *status < 128 ? *status : 99;
}

int LimitedToRawAndRaisedOnlyInScope() {
  try {
    const bool root = ::getuid() == 0;
    ToolGuard::LimitCapabilities();
    ToolGuard::LeaveRoot();
    const ToolGuard::CapabilitySets after = ToolGuard::CurrentCapabilities();
    if (after.effective != 0) return 1;
    if (after.permitted != kRawOnly) return 2;
    if (::getuid() != ::geteuid()) return 3;
    // Run as root, the tool is root no more, in no ID and no group.
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    ::getresuid(&ruid, &euid, &suid);
    ::getresgid(&rgid, &egid, &sgid);
    if (root && (ruid == 0 || euid == 0 || suid == 0 || rgid == 0 || egid == 0 || sgid == 0 ||
                 ::getgroups(0, nullptr) != 0)) {
      return 8;
    }
    {
      ToolGuard::StRawCapability raw;
      if (ToolGuard::CurrentCapabilities().effective != kRawOnly) return 4;
    }
    if (ToolGuard::CurrentCapabilities().effective != 0) return 5;
    // Started with cap_setpcap (root), the bounding set keeps cap_net_raw alone.
    if (::geteuid() == 0 && after.bounding != kRawOnly) return 6;
    return 0;
  } catch (...) {
    return 7;
  }
}

TEST(ToolCapabilities, OnlyRawIsKeptAndRaisedOnlyAroundAnOpen) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give a process capabilities";
  }
  const unsigned long long both = kRawOnly | (1ull << CAP_NET_ADMIN);
  const unsigned long long all = (1ull << (CAP_LAST_CAP + 1)) - 1;
  struct Case {
    const char* what;
    uid_t real, effective;
    unsigned long long permitted;
  };
  const Case cases[] = {
      {"root", 0, 0, all},
      {"set-user-ID root started by a user", 65534, 0, all},
      {"user with both network capabilities", 65534, 65534, both},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InChild(c.real, c.effective, c.permitted, &LimitedToRawAndRaisedOnlyInScope), 0)
        << c.what;
  }
}

// The capability sets of every thread of a process, from /proc.
std::vector<ToolGuard::CapabilitySets> ThreadCapabilities(pid_t pid) {
  std::vector<ToolGuard::CapabilitySets> sets;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream status(task.path() / "status");
    ToolGuard::CapabilitySets one;
    std::string line;
    while (std::getline(status, line)) {
      const auto value = [&] { return std::stoull(line.substr(line.find(':') + 1), nullptr, 16); };
      if (line.rfind("CapEff:", 0) == 0) one.effective = value();
      if (line.rfind("CapPrm:", 0) == 0) one.permitted = value();
      if (line.rfind("CapBnd:", 0) == 0) one.bounding = value();
    }
    sets.push_back(one);
  }
  return sets;
}

// The user and group IDs (real, effective, saved, file system) and the supplementary groups
// of every thread of a process, from /proc.
struct ThreadIDs {
  std::vector<long> uids, gids, groups;
};
std::vector<ThreadIDs> ThreadUserIDs(pid_t pid) {
  std::vector<ThreadIDs> all;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream status(task.path() / "status");
    ThreadIDs one;
    std::string line;
    while (std::getline(status, line)) {
      const auto numbers = [&] {
        std::istringstream in(line.substr(line.find(':') + 1));
        std::vector<long> values;
        for (long v; in >> v;) values.push_back(v);
        return values;
      };
      if (line.rfind("Uid:", 0) == 0) one.uids = numbers();
      if (line.rfind("Gid:", 0) == 0) one.gids = numbers();
      if (line.rfind("Groups:", 0) == 0) one.groups = numbers();
    }
    all.push_back(one);
  }
  return all;
}

// The children of this process, from /proc.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    pid_t pid;
    while (in >> pid) children.push_back(pid);
  }
  return children;
}

class ToolLife : public ::testing::Test {
 protected:
  void SetUp() override {
    network.emplace();
    // A normal user skips; as root a namespace that cannot be made fails the test.
    if (!network->IsReady() && ::geteuid() != 0) {
      GTEST_SKIP() << network->GetError();
    }
    ASSERT_TRUE(network->IsReady()) << "as root: " << network->GetError();
    ASSERT_TRUE(network->SetUp("lo", true));
    SkelvarSetMainBundlePath(fs::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
    scratch = MakeScratchFolder();
    ASSERT_FALSE(scratch.empty());
  }
  void TearDown() override {
    for (pid_t pid : Children()) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    SkelvarSetMainBundlePath(nullptr);
    network.reset();
    if (!scratch.empty()) fs::remove_all(scratch);
  }

  // Runs the tool itself with the given log path (empty: a FIFO in the link folder),
  // beside a shared file this process maps (as the application does); its exit status,
  // or -1 when it did not end within inSeconds.
  int RunTool(const std::string& inLogPath, double inSeconds, std::string& outStderr) {
    CToolLinkFolder link;
    const std::string shared = link.GetFilePath("shared");
    const std::string pipe = link.GetFilePath("pipe");
    CSharedFileMemoryBlock block(shared, 4096);
    CSendToolCommunicator::CreatePipe(pipe);
    const std::string log = inLogPath.empty() ? link.GetFilePath("tool.log") : inLogPath;
    if (inLogPath.empty() && ::mkfifo(log.c_str(), 0600) != 0) {
      return -2;
    }
    return RunToolWith({shared, "4096", "lo", pipe, log}, inSeconds, outStderr);
  }

  // Runs the tool with the five arguments given; its exit status, or -1 when it did not
  // end within inSeconds.
  int RunToolWith(const std::vector<std::string>& inArgs, double inSeconds, std::string& outStderr) {
    const std::string errors = scratch + "/stderr";
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 2);
      const std::string tool = ToolPath();
      std::vector<char*> argv{const_cast<char*>(tool.c_str())};
      for (const std::string& arg : inArgs) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(tool.c_str(), argv.data());
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(inSeconds);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream in(errors);
    outStderr.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::optional<NetworkNamespace> network;
  std::string scratch;
};

// Each bad path the tool is given ends it with the path check's own message, not with a
// word about the application; nothing it is given is grown or taken as its log.
TEST_F(ToolLife, EveryRefusedPathHasItsOwnMessage) {
  CToolLinkFolder link;
  const std::string shared = link.GetFilePath("shared");
  const std::string pipe = link.GetFilePath("pipe");
  const std::string log = link.GetFilePath("tool.log");
  CSharedFileMemoryBlock block(shared, 4096);  // mapped here, as the application does
  CSendToolCommunicator::CreatePipe(pipe);
  const std::string name = fs::path(link.GetPath()).filename();
  const std::string linked = scratch + "/linked";
  ASSERT_EQ(::symlink(link.GetPath().c_str(), linked.c_str()), 0);
  const std::string foreign = link.GetFilePath("foreign");
  { std::ofstream(foreign) << std::string(4096, 'x'); }
  ::chmod(foreign.c_str(), 0600);
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);  // this fixture runs as root
  const std::string tooLong = "/" + std::string(5000, 'a') + "/shared";
  const std::string tooLongPipe = "/" + std::string(5000, 'a') + "/pipe";

  struct Case {
    const char* what;
    std::vector<std::string> args;  // shared file, byte count, device, pipe, log
    const char* message;
  };
  const std::vector<Case> cases = {
      {"..", {link.GetPath() + "/../" + name + "/shared", "4096", "lo", pipe, log}, ". or .. parts"},
      {"symbolic link", {linked + "/shared", "4096", "lo", linked + "/pipe", linked + "/tool.log"},
       "without symbolic links"},
      {"relative", {"shared", "4096", "lo", "pipe", "tool.log"}, "must be absolute"},
      {"very long", {tooLong, "4096", "lo", tooLongPipe, log}, "longer than"},
      {"another user's file", {foreign, "4096", "lo", pipe, log}, "does not belong to the user"},
      {"FIFO as shared file", {pipe, "4096", "lo", pipe, log}, "not a regular file"},
      {"shared file as log", {shared, "4096", "lo", pipe, shared}, "must not be the shared file"},
      {"byte count beyond the file", {shared, "1048576", "lo", pipe, log},
       "exceeds the shared file's size"},
  };
  for (const Case& c : cases) {
    std::string errors;
    EXPECT_EQ(RunToolWith(c.args, 5.0, errors), 2) << c.what << ": " << errors;
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
    EXPECT_EQ(errors.find("is gone"), std::string::npos) << c.what << ": " << errors;
  }
  EXPECT_EQ(fs::file_size(shared), 4096u) << "the shared file is never grown";
  EXPECT_EQ(fs::file_size(foreign), 4096u);
}

TEST_F(ToolLife, LogOutsideTheAllowedFoldersOrAFifoIsRefusedAtOnce) {
  const std::string outside = "/etc/hd-guard-tool.log";
  for (const std::string& path : {std::string(), outside}) {
    std::string errors;
    // A FIFO opened blocking would hang the tool for good; 5 s leaves room for a loaded machine.
    EXPECT_EQ(RunTool(path, 5.0, errors), 2) << path;
    EXPECT_NE(errors.find("log file"), std::string::npos) << errors;
  }
  EXPECT_FALSE(fs::exists(outside));
}

TEST_F(ToolLife, HoldsNoEffectiveCapabilityWhileCapturing) {
  auto tool = std::make_unique<CCaptureToolCommunicator>("SkelvarCaptureTool", "lo", nullptr);
  std::vector<SToolStatus> read;
  ASSERT_TRUE(WaitForStatus(tool->GetCaptureFeedbackBuffer(), SToolStatus::kStarted, 5, read)) << Texts(read);
  tool->UpdateWatchdogTimer();
  // A reopen of the device raises the capability for the open alone, and succeeds.
  CSendToolCommunicator sender(tool->GetPipePath(), tool->GetSendFeedbackBuffer());
  sender.ResetPromiscuousMode();
  ASSERT_TRUE(WaitForStatus(tool->GetSendFeedbackBuffer(), SToolStatus::kReopened, 5, read)) << Texts(read);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  tooltest::Bytes error = tooltest::NextBlock(tool->GetCaptureFeedbackBuffer(), 0);
  EXPECT_TRUE(error.empty()) << "a record after the reopen";
  const auto threads = ThreadCapabilities(tool->GetToolPID());
  EXPECT_GE(threads.size(), 3u) << "capture, pipe listener and more";
  for (const auto& sets : threads) {
    EXPECT_EQ(sets.effective, 0u);
    EXPECT_EQ(sets.permitted, kRawOnly);
    EXPECT_EQ(sets.bounding, kRawOnly);
  }
  // Started by root (this test), the tool left root once its files, device and sockets
  // were open: every thread, every ID.
  const auto ids = ThreadUserIDs(tool->GetToolPID());
  ASSERT_EQ(ids.size(), threads.size());
  const ToolGuard::UserIDs expected = ToolGuard::UnprivilegedIDs();
  for (const auto& one : ids) {
    EXPECT_EQ(one.uids, std::vector<long>(4, long(expected.uid)));
    EXPECT_EQ(one.gids, std::vector<long>(4, long(expected.gid)));
    EXPECT_TRUE(one.groups.empty());
  }
  EXPECT_NE(expected.uid, 0u);
  EXPECT_NE(expected.gid, 0u);
}

TEST_F(ToolLife, EndsWithinTwoSecondsOfTheApplicationAtAnyPointOfLaunch) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);  // orphans come here
  StEnv tmp("TMPDIR", scratch);
  // Milliseconds between the application's start and its death; -1: after the launch.
  for (int delay : {0, 1, 2, 5, 10, 20, 40, 80, 160, -1}) {
    int launched[2];
    ASSERT_EQ(::pipe(launched), 0);
    const pid_t application = forked::Fork([&] {
      ::close(launched[0]);
      CCaptureToolCommunicator tool("SkelvarCaptureTool", "lo", nullptr);
      tool.GetMemory();
      const char ready = 1;
      ssize_t ignored = ::write(launched[1], &ready, 1);
      (void)ignored;
      ::pause();
    });
    ::close(launched[1]);
    ASSERT_GE(application, 0);
    if (delay >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    } else {
      char ready = 0;
      ASSERT_TRUE(forked::ReadWithin(launched[0], &ready, 1)) << "the application did not launch the tool";
    }
    ::close(launched[0]);
    ::kill(application, SIGKILL);
    ::waitpid(application, nullptr, 0);
    const auto killed = std::chrono::steady_clock::now();
    bool ended = false;
    while (std::chrono::steady_clock::now() - killed < std::chrono::seconds(2)) {
      const pid_t reaped = ::waitpid(-1, nullptr, WNOHANG);
      if (reaped < 0 && errno == ECHILD) {
        ended = true;
        break;
      }
      if (reaped == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(ended) << "a tool outlived its application by 2 s; killed " << delay << " ms in";
    for (pid_t pid : Children()) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (delay < 0) {
      // The tool outlived the application. Started by root, it left root and cannot
      // remove the link folder: the program's next start sweeps it.
      CToolLinkFolder::SweepStale();
      for (const auto& entry : fs::directory_iterator(scratch)) {
        EXPECT_EQ(entry.path().filename().string().rfind("skelvar-link.", 0), std::string::npos)
            << entry.path();
      }
    }
    for (const auto& entry : fs::directory_iterator(scratch)) fs::remove_all(entry.path());
  }
}

}  // namespace
