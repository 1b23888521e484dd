#include "capture/CCaptureToolCommunicator.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/powerplant/LException.h"
#include "platform/toolbox/Timing.h"

namespace {

namespace fs = std::filesystem;

// Waits up to five seconds for the next block of the ring and takes it.
std::vector<UInt8> NextBlock(CRingBufferContiguous& ring) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    CRingBufferContiguous::StReadBuffer block(ring);
    if (block.get() != nullptr) {
      const UInt8* bytes = static_cast<const UInt8*>(block.get());
      return std::vector<UInt8>(bytes, bytes + block.getByteCount());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

bool Exists(const std::string& path) {
  struct stat info;
  return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

bool IsChild(pid_t pid) {
  int status;
  return ::waitpid(pid, &status, WNOHANG | WUNTRACED) != -1;
}

// Processes of the process group that have not ended (a zombie has).
int LiveMembersOf(pid_t group) {
  int count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
      continue;
    }
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    long parent = 0, processGroup = 0;
    rest >> state >> parent >> processGroup;
    count += rest && processGroup == long(group) && state != 'Z' && state != 'X';
  }
  return count;
}

// The processes whose parent is this one, zombies too.
std::set<long> ChildrenOfThisProcess() {
  std::set<long> children;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
      continue;
    }
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    if (rest && parent == long(::getpid())) {
      children.insert(std::atol(entry.path().filename().c_str()));
    }
  }
  return children;
}

// Members of the group still alive once those killed have had time to die: a killed
// process ends when the kernel gets to it, which a busy machine may put off.
int MembersLeftOf(pid_t group) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int live = LiveMembersOf(group);
  while (live != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    live = LiveMembersOf(group);
  }
  return live;
}

// An authorization holding the administrator right, or null when this user cannot have it.
AuthorizationRef AdministratorRight() {
  AuthorizationRef authorization = nullptr;
  AuthorizationItem right{kAuthorizationRightExecute, 0, nullptr, 0};
  AuthorizationRights rights{1, &right};
  if (AuthorizationCreate(&rights, nullptr, kAuthorizationFlagExtendRights, &authorization) !=
      errAuthorizationSuccess) {
    return nullptr;
  }
  return authorization;
}

// Polls a launch begun with BeginLaunch until it is decided, for at most ten seconds.
CCaptureToolCommunicator::LaunchState PollUntilDecided(CCaptureToolCommunicator& communicator,
                                                      std::string& why) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  CCaptureToolCommunicator::LaunchState state = communicator.PollLaunch(why);
  while (state == CCaptureToolCommunicator::kLaunching && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state = communicator.PollLaunch(why);
  }
  return state;
}

// Uses the build's bundle tree, where Toolmimic and SkelvarCaptureTool lie.
class CommunicatorWithBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    SkelvarSetMainBundlePath(fs::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
  }
  void TearDown() override { SkelvarSetMainBundlePath(nullptr); }

  // One full cycle with Toolmimic; checks the hand-shake, the files and the clean-up.
  void RunToolmimic(AuthorizationRef authorization) {
    std::string shared;
    std::string pipe;
    SInt32 pid = 0;
    {
      CCaptureToolCommunicator communicator("Toolmimic", "/dev/nothing-here", authorization);
      EXPECT_EQ(communicator.GetShareFilePath(), "") << "nothing is made before first use";
      EXPECT_EQ(communicator.GetToolPID(), 0);

      CRingBufferContiguous& packets = communicator.GetPacketBuffer();
      pid = communicator.GetToolPID();
      ASSERT_GT(pid, 1);
      EXPECT_TRUE(IsChild(pid));
      EXPECT_EQ(NextBlock(packets), (std::vector<UInt8>{'H', 'o', 'l', 'a'}));
      const UInt32 euid = ::geteuid();
      std::vector<UInt8> expectedUid(4);
      std::memcpy(expectedUid.data(), &euid, 4);
      EXPECT_EQ(NextBlock(packets), expectedUid);

      shared = communicator.GetShareFilePath();
      pipe = communicator.GetPipePath();
      struct stat info;
      ASSERT_EQ(::lstat(shared.c_str(), &info), 0);
      EXPECT_EQ(info.st_size, off_t(CCaptureToolCommunicator::kSharedByteCount));
      EXPECT_EQ(info.st_mode & 0777, 0600u);
      ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
      EXPECT_TRUE(S_ISFIFO(info.st_mode));
      EXPECT_EQ(info.st_mode & 0777, 0600u);
      const std::string folder = fs::path(shared).parent_path();
      EXPECT_EQ(folder, fs::path(pipe).parent_path().string());
      ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0700u);

      std::vector<std::string> args = communicator.BuildArgV();
      ASSERT_EQ(args.size(), 6u);
      EXPECT_EQ(fs::path(args[0]).filename(), "Toolmimic");
      EXPECT_EQ(args[1], shared);
      EXPECT_EQ(args[2], "10485760");
      EXPECT_EQ(args[3], "/dev/nothing-here");
      EXPECT_EQ(args[4], pipe);
      // The tool's log lies beside the link files, where the tool can check it without
      // the environment.
      EXPECT_EQ(args[5], folder + "/tool.log");

      const UInt32 before = TickCount();
      communicator.UpdateWatchdogTimer();
      const UInt32 deadline = communicator.GetMemory().GetWatchdogTimer();
      EXPECT_GE(deadline, before + 300);
      EXPECT_LE(deadline, TickCount() + 300);
      EXPECT_EQ(communicator.GetToolPID(), pid) << "a second use starts nothing";
    }
    EXPECT_FALSE(IsChild(pid)) << "the tool must be killed and reaped";
    EXPECT_FALSE(Exists(shared));
    EXPECT_FALSE(Exists(pipe));
    EXPECT_FALSE(Exists(fs::path(shared).parent_path()));
  }
};

TEST_F(CommunicatorWithBundle, RefusesEmptyNamesAndMissingTools) {
  EXPECT_THROW(CCaptureToolCommunicator("", "eth0", nullptr), std::invalid_argument);
  EXPECT_THROW(CCaptureToolCommunicator("Toolmimic", "", nullptr), std::invalid_argument);
  EXPECT_THROW(CCaptureToolCommunicator("NoSuchTool", "eth0", nullptr), LException);
}

TEST_F(CommunicatorWithBundle, ToolmimicByForkAndExec) { RunToolmimic(nullptr); }

TEST_F(CommunicatorWithBundle, ToolmimicThroughAuthorization) {
  AuthorizationRef authorization = nullptr;
  ASSERT_EQ(AuthorizationCreate(nullptr, kAuthorizationEmptyEnvironment,
                                kAuthorizationFlagDefaults, &authorization),
            errAuthorizationSuccess);
  AuthorizationItem right{kAuthorizationRightExecute, 0, nullptr, 0};
  AuthorizationRights rights{1, &right};
  OSStatus status = AuthorizationCopyRights(authorization, &rights, nullptr,
                                            kAuthorizationFlagExtendRights, nullptr);
  if (status != errAuthorizationSuccess) {
    AuthorizationFree(authorization, kAuthorizationFlagDefaults);
    GTEST_SKIP() << "the administrator right needs root or the capture tool's capabilities";
  }
  RunToolmimic(authorization);
  AuthorizationFree(authorization, kAuthorizationFlagDestroyRights);
}

// A tool that reports another process's ID is refused and ended, and the reason names the
// ID it reported.
TEST_F(CommunicatorWithBundle, AToolReportingAnotherProcessIDIsEndedAndTheIDNamed) {
  AuthorizationRef authorization = AdministratorRight();
  ::setenv("TOOLMIMIC_MODE", "foreign", 1);
  for (AuthorizationRef launch : {AuthorizationRef(nullptr), authorization}) {
    SCOPED_TRACE(launch != nullptr ? "through the authorization" : "fork and exec");
    CCaptureToolCommunicator communicator("Toolmimic", "eth0", launch);
    communicator.BeginLaunch();
    const pid_t child = communicator.GetToolPID();
    ASSERT_GT(child, 1);
    std::string why;
    EXPECT_EQ(PollUntilDecided(communicator, why), CCaptureToolCommunicator::kLaunchFailed);
    EXPECT_NE(why.find("the process ID " + std::to_string(::getpid()) + ","), std::string::npos) << why;
    EXPECT_EQ(why.find("process ID 0"), std::string::npos) << why;
    EXPECT_FALSE(IsChild(child)) << "ended and reaped";
    if (authorization == nullptr) break;
  }
  ::unsetenv("TOOLMIMIC_MODE");
  if (authorization != nullptr) AuthorizationFree(authorization, kAuthorizationFlagDefaults);
}

TEST_F(CommunicatorWithBundle, GetPipePathStartsTheTool) {
  CCaptureToolCommunicator communicator("Toolmimic", "eth0", nullptr);
  EXPECT_FALSE(communicator.GetPipePath().empty());
  EXPECT_GT(communicator.GetToolPID(), 1);
}

// A bundle of its own, holding tools that cannot run or end at once.
class CommunicatorWithBrokenTools : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/skelvar-test-bundle.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    bundle = root + "/Broken.app";
    AddTool("NotExecutable", "#!/bin/sh\nexit 0\n", 0644);
    // Counts its runs in a file next to it.
    AddTool("EndsAtOnce", "#!/bin/sh\necho ran >>\"$0.runs\"\nexit 3\n", 0755);
    SkelvarSetMainBundlePath(bundle.c_str());
  }
  void TearDown() override {
    SkelvarSetMainBundlePath(nullptr);
    fs::remove_all(root);
  }
  void AddTool(const std::string& name, const std::string& script, fs::perms mode) {
    fs::path folder = fs::path(bundle) / "Contents" / (name + ".app") / "Contents" / "MacOS";
    fs::create_directories(folder);
    std::ofstream(folder / name) << script;
    fs::permissions(folder / name, mode);
  }
  void AddTool(const std::string& name, const std::string& script, int mode) {
    AddTool(name, script, static_cast<fs::perms>(mode));
  }
  std::string root;
  std::string bundle;
};

// A tool that cannot be started is a failure at once, not a running tool nor a 30-second
// wait: one that cannot be executed fails the launch, and one that ends is seen to end and
// is not started again.
TEST_F(CommunicatorWithBrokenTools, LaunchFailuresAreReported) {
  if (::geteuid() == 0) {
    // Root may execute anything with an execute bit only; take the bits away entirely.
    fs::permissions(fs::path(bundle) / "Contents/NotExecutable.app/Contents/MacOS/NotExecutable",
                    static_cast<fs::perms>(0600));
  }
  const std::string runs = bundle + "/Contents/EndsAtOnce.app/Contents/MacOS/EndsAtOnce.runs";
  struct {
    const char* tool;
    const char* why;  // in the failure's text
  } cases[] = {{"NotExecutable", "could not start"}, {"EndsAtOnce", "ended with exit status 3"}};
  // A child the process has of its own (as a sanitizer's helper may be) is not the
  // communicator's: only the children a launch leaves count.
  const pid_t bystander = ::fork();
  ASSERT_GE(bystander, 0);
  if (bystander == 0) {
    ::pause();
    ::_exit(0);
  }
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const std::set<long> before = ChildrenOfThisProcess();
    std::string folder;
    {
      CCaptureToolCommunicator communicator(c.tool, "eth0", nullptr);
      try {
        communicator.GetPacketBuffer();
        ADD_FAILURE() << c.tool << ": no failure";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << c.tool << ": " << e.what();
      }
      EXPECT_EQ(communicator.GetToolPID(), 0) << c.tool;
      folder = fs::path(communicator.GetShareFilePath()).parent_path();
    }
    // Launch attempts go on for 30 s while a tool is not seen to fail.
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::seconds(CCaptureToolCommunicator::kLaunchTicks / 60))
        << c.tool;
    EXPECT_FALSE(Exists(folder)) << c.tool;
    for (const long child : ChildrenOfThisProcess()) {
      EXPECT_TRUE(before.count(child) != 0) << c.tool << ": child " << child << " was left behind";
    }
  }
  ::kill(bystander, SIGKILL);
  int status;
  ::waitpid(bystander, &status, 0);
  std::ifstream counted(runs);
  std::string all((std::istreambuf_iterator<char>(counted)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "ran\n") << "EndsAtOnce was not run exactly once";
}

// A tool that never reports is ended, whatever it runs by then and with whatever it
// started: when its launch times out, and when the communicator goes while it starts.
TEST_F(CommunicatorWithBrokenTools, AToolThatNeverReportsIsEndedWithWhatItStarted) {
  AddTool("SilentScript", "#!/bin/sh\nsleep 120 &\nexec sleep 121\n", 0755);
  AuthorizationRef authorization = AdministratorRight();
  for (const bool timeOut : {true, false}) {
    for (AuthorizationRef launch : {AuthorizationRef(nullptr), authorization}) {
      SCOPED_TRACE(std::string(timeOut ? "timed out" : "communicator gone") +
                   (launch != nullptr ? ", through the authorization" : ", fork and exec"));
      pid_t group = 0;
      {
        CCaptureToolCommunicator communicator("SilentScript", "eth0", launch);
        communicator.BeginLaunch();
        group = communicator.GetToolPID();
        ASSERT_GT(group, 1);
        // The script has exec'd and its background child runs.
        for (int i = 0; i < 1500 && LiveMembersOf(group) < 2; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(LiveMembersOf(group), 2);
        if (timeOut) {
          std::string why;
          EXPECT_EQ(PollUntilDecided(communicator, why), CCaptureToolCommunicator::kLaunchFailed);
          EXPECT_NE(why.find("did not report"), std::string::npos) << why;
          EXPECT_NE(why.find("it was ended"), std::string::npos) << why;
          EXPECT_EQ(MembersLeftOf(group), 0) << "ended, as the text says";
        }
      }
      EXPECT_EQ(MembersLeftOf(group), 0);
      EXPECT_FALSE(IsChild(group));
      if (authorization == nullptr) break;
    }
  }
  if (authorization != nullptr) AuthorizationFree(authorization, kAuthorizationFlagDefaults);
}

TEST_F(CommunicatorWithBrokenTools, AuthorizationLaunchOfAToolThatCannotRun) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root for the administrator right";
  }
  fs::permissions(fs::path(bundle) / "Contents/NotExecutable.app/Contents/MacOS/NotExecutable",
                  static_cast<fs::perms>(0600));
  AuthorizationRef authorization = nullptr;
  AuthorizationItem right{kAuthorizationRightExecute, 0, nullptr, 0};
  AuthorizationRights rights{1, &right};
  ASSERT_EQ(AuthorizationCreate(&rights, nullptr, kAuthorizationFlagExtendRights, &authorization),
            errAuthorizationSuccess);
  {
    CCaptureToolCommunicator communicator("NotExecutable", "eth0", authorization);
    try {
      communicator.GetMemory();
      ADD_FAILURE() << "launch reported as success";
    } catch (const LException& e) {
      EXPECT_EQ(e.GetErrorCode(), errAuthorizationToolExecuteFailure);
    }
  }
  AuthorizationFree(authorization, kAuthorizationFlagDefaults);
}

}  // namespace
