/*
 * Starts the capture tool as a child process and supervises it over a shared memory block that
 * holds several rings. CreateMemory first makes a link folder with a pipe and a shared file, and
 * maps that file. A launch then starts the tool with the file's path and size, the device, the
 * pipe path and its log path. It is confirmed only when the first block in the capture feedback
 * ring is the child's own process ID. GetMemory launches and waits in a blocking loop, while
 * BeginLaunch followed by repeated PollLaunch calls does the same without blocking. KillTool ends
 * the tool's whole process group, and DeleteMemory releases everything and appends the tool's log
 * to the user's log.
 */
#include "capture/CCaptureToolCommunicator.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <log4cpp/Category.hh>

#include "capture/CSendToolCommunicator.h"
#include "capture/SToolStatus.h"
#include "foundation/StringUtils.h"
#include "foundation/UFileLocator.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/XErrno.h"
#include "platform/resources/Resources.h"
#include "platform/system/ChildProcess.h"
#include "platform/toolbox/Timing.h"

namespace {

log4cpp::Category* gLog = &log4cpp::Category::getInstance("CCaptureToolCommunicator");

constexpr UInt32 kPollTicks = 6;  // 0.1 s between looks at the feedback ring

// Turns a waitpid status into text for messages: a tool that called exit(2) gives "exit status 2",
// and one killed by SIGKILL gives "signal 9". Any other status, such as a stopped one, falls back
// to the raw number.
std::string StatusText(int status) {
  if (WIFEXITED(status)) {
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return "signal " + std::to_string(WTERMSIG(status));
  }
  return "status " + std::to_string(status);
}

// Blocks until the child is collected, retrying only when a signal interrupts the wait, so a child
// whose exec failed is not left behind as a zombie; its status is discarded.
void Reap(pid_t child) {
  int status;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

// Only checks the names and resolves the tool and user log paths. No memory or process exists
// until GetMemory or BeginLaunch is called.
CCaptureToolCommunicator::CCaptureToolCommunicator(const std::string& inToolName,
                                                   const std::string& inDeviceName,
                                                   AuthorizationRef inAuthorization,
                                                   unsigned long inSharedByteCount)
    : mDeviceName(inDeviceName),
      mSharedByteCount(inSharedByteCount),
      mAuthorization(inAuthorization) {
  if (inToolName.empty()) {
    throw std::invalid_argument("inToolName must not be empty");
  }
  if (inDeviceName.empty()) {
    throw std::invalid_argument("inDeviceName must not be empty");
  }
  mToolPath = UFileLocator::FullPath(UFileLocator::Tool(inToolName));
  mUserLogFilePath = UFileLocator::LogFilePath("skelvartool.log.txt");
  if (gLog->isDebugEnabled()) {
    gLog->debug("CCaptureToolCommunicator() tool=%s device=%s", mToolPath.c_str(),
                mDeviceName.c_str());
  }
}

CCaptureToolCommunicator::~CCaptureToolCommunicator() {
  // Reported or not, the process started is ended with whatever it started.
  KillTool();
  // KillTool runs first, so the tool is ended before the block it writes is released. Errors from
  // DeleteMemory, such as a failing unlink, are logged here rather than leaving the destructor.
  try {
    DeleteMemory();
  }
  SquelchExceptions_(*gLog, log4cpp::Priority::ERROR, "~CCaptureToolCommunicator")
}

// Falls back to built-in English text when the string list entry is missing or empty.
std::string CCaptureToolCommunicator::ToolDidNotStartText() {
  Str255 text;
  GetIndString(text, kErrorStringListID, kToolDidNotStartIndex);
  std::string message = p2stdstring(text);
  if (message.empty()) {
    message = "The capture tool did not start.";
  }
  return message;
}

// Later calls return the same memory. On the first call, LaunchTool is retried until a launch
// leaves mToolPID set or kLaunchTicks pass. A launch whose child reports a wrong ID or nothing in
// time clears mToolPID, so the loop tries again. A child that exits makes FinishLaunch throw,
// which stops the loop.
CCaptureToolMemory& CCaptureToolCommunicator::GetMemory() {
  if (mMemory != nullptr) {
    return *mMemory;
  }
  gLog->debug("GetMemory()");
  const UInt32 started = TickCount();
  CreateMemory();
  do {
    LaunchTool();
  } while (mToolPID == 0 && TickCount() - started < kLaunchTicks);
  if (mToolPID == 0) {
    std::string text = ToolDidNotStartText();
    gLog->error("GetMemory() %s", text.c_str());
    throw std::runtime_error(text);
  }
  if (mMemory == nullptr) {
    ULog4Cpp::ThrowNull("mMemory.get()", __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  return *mMemory;
}

CRingBufferContiguous& CCaptureToolCommunicator::GetPacketBuffer() {
  return GetMemory().GetPacketBuffer();
}

CRingBufferContiguous& CCaptureToolCommunicator::GetCaptureFeedbackBuffer() {
  return GetMemory().GetCaptureFeedbackBuffer();
}

CRingBufferContiguous& CCaptureToolCommunicator::GetSendFeedbackBuffer() {
  return GetMemory().GetSendFeedbackBuffer();
}

// Writes a deadline kWatchdogTicks ahead into shared memory. Before memory exists it does nothing,
// so it never starts a launch.
void CCaptureToolCommunicator::UpdateWatchdogTimer() {
  if (mMemory != nullptr) {
    mMemory->SetWatchdogTimer(TickCount() + kWatchdogTicks);
  }
}

// mPipePath is set only by CreateMemory, so this call may create the memory and launch the tool.
std::string CCaptureToolCommunicator::GetPipePath() {
  GetMemory();
  return mPipePath;
}

// Both start functions require exactly these six entries in this order.
std::vector<std::string> CCaptureToolCommunicator::BuildArgV() const {
  return {mToolPath,   mShareFilePath, std::to_string(mSharedByteCount),
          mDeviceName, mPipePath,      mLogFilePath};
}

// Every object is built in locals and moved into the members only after all of them succeeded, so
// a throw while creating the pipe, file or mapping leaves the members as they were.
void CCaptureToolCommunicator::CreateMemory() {
  gLog->debug("CreateMemory()");
  auto folder = std::make_unique<CToolLinkFolder>();
  const std::string pipePath = folder->GetFilePath("pipe");
  const std::string sharedPath = folder->GetFilePath("shared");
  CSendToolCommunicator::CreatePipe(pipePath);
  auto block = std::make_unique<CSharedFileMemoryBlock>(sharedPath, mSharedByteCount,
                                                        CSharedFileMemoryBlock::kCreateNew);
  // The tool is not trusted to leave the file's size alone.
  block->GuardAgainstShrinking();
  auto memory = std::make_unique<CCaptureToolMemory>(block->get(), mSharedByteCount);
  mFolder = std::move(folder);
  mShareFilePath = sharedPath;
  mSharedMemory = std::move(block);
  mMemory = std::move(memory);
  mPipePath = pipePath;
  mPipeRemover = std::make_unique<StFileDeleter>(pipePath);
  mLogFilePath = mFolder->GetFilePath(kToolLogName);
}

// Does nothing when either path is unset, or when the tool's log is missing or empty (the peek
// hits end of file); otherwise the whole log is appended in binary.
void CCaptureToolCommunicator::KeepToolLog() {
  if (mLogFilePath.empty() || mUserLogFilePath.empty()) {
    return;
  }
  std::ifstream from(mLogFilePath, std::ios::binary);
  if (!from || from.peek() == std::ifstream::traits_type::eof()) {
    return;
  }
  std::ofstream to(mUserLogFilePath, std::ios::binary | std::ios::app);
  to << from.rdbuf();
  if (!to) {
    gLog->error("KeepToolLog() could not append the tool's log to %s", mUserLogFilePath.c_str());
  }
}

// A non-null authorization selects the privileged start; otherwise a plain fork and exec is used.
void CCaptureToolCommunicator::LaunchTool() {
  if (mAuthorization != nullptr) {
    LaunchToolAuthorization();
  } else {
    LaunchToolForkExec();
  }
}

// args[0] is skipped because the tool path is passed as a separate parameter. The char pointers
// point into args, so args must outlive the call.
pid_t CCaptureToolCommunicator::StartToolAuthorization() {
  gLog->debug("LaunchToolAuthorization()");
  std::vector<std::string> args = BuildArgV();
  if (args.size() != 6) {
    throw std::runtime_error("bug in CCaptureToolCommunicator::BuildArgV()");
  }
  std::vector<char*> arguments;
  for (size_t i = 1; i < args.size(); ++i) {
    arguments.push_back(args[i].data());
  }
  arguments.push_back(nullptr);
  OSStatus result = AuthorizationExecuteWithPrivileges(
      mAuthorization, mToolPath.c_str(), kAuthorizationFlagDefaults, arguments.data(), nullptr);
  if (result != errAuthorizationSuccess) {
    ULog4Cpp::Throw(result, __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  const pid_t child = AuthorizationGetLastToolProcess();
  if (child <= 0) {
    throw std::runtime_error("the capture tool was started, but its process ID is not known");
  }
  mToolPID = SInt32(child);
  mToolRunning = true;
  gLog->debug(" started through the authorization, child pid=%d", int(child));
  return child;
}

void CCaptureToolCommunicator::LaunchToolAuthorization() { FinishLaunch(StartToolAuthorization()); }

// Exec failure is detected through a close-on-exec pipe. If exec succeeds, the write end closes
// and the parent's read returns 0. If it fails, the child writes its errno and exits with 127, so
// the read returns bytes.
pid_t CCaptureToolCommunicator::StartToolForkExec() {
  std::vector<std::string> args = BuildArgV();
  if (args.size() != 6) {
    throw std::runtime_error("bug in CCaptureToolCommunicator::BuildArgV()");
  }
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) {
    throw XErrno();
  }
  pid_t child = ::fork();
  if (child < 0) {
    XErrno error;
    ::close(status[0]);
    ::close(status[1]);
    throw error;
  }
  if (child == 0) {
    // A group of its own: the tool is ended with whatever it starts.
    ::setpgid(0, 0);
    CloseOnExecFrom3();
    ::execv(argv[0], argv.data());
    // Saved first, because the write below may change errno.
    int error = errno;
    ssize_t ignored = ::write(status[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::setpgid(child, child);
  ::close(status[1]);
  int execError = 0;
  ssize_t got;
  do {
    got = ::read(status[0], &execError, sizeof execError);
  } while (got < 0 && errno == EINTR);
  ::close(status[0]);
  if (got > 0) {
    Reap(child);
    gLog->error(" execl() error=%d \"%s\" path=%s", execError, std::strerror(execError),
                mToolPath.c_str());
    throw std::runtime_error("could not start " + mToolPath + ": " + std::strerror(execError));
  }

  mToolPID = SInt32(child);
  mToolRunning = true;
  if (gLog->isDebugEnabled()) {
    std::ostringstream text;
    text << " forked, child pid=" << child;
    for (size_t i = 0; i < args.size(); ++i) {
      text << " argv[ " << i << " ]=" << args[i];
    }
    gLog->debug(text.str());
  }
  return child;
}

void CCaptureToolCommunicator::LaunchToolForkExec() { FinishLaunch(StartToolForkExec()); }

// Example: child 4321 reporting 4321 leaves everything as set. A child that exited throws with its
// status. A timeout returns 0, and any other ID kills the child and clears mToolPID, so GetMemory
// retries.
void CCaptureToolCommunicator::FinishLaunch(pid_t child) {
  bool ended = false;
  int childStatus = 0;
  SInt32 pid = WaitForPIDPacket(child, ended, childStatus);
  if (ended) {
    mToolPID = 0;
    mToolRunning = false;
    std::string text = ToolDidNotStartText() + " (" + mToolPath + " ended with " +
                       StatusText(childStatus) + ")";
    gLog->error("LaunchTool() %s", text.c_str());
    throw std::runtime_error(text);
  }
  if (pid != SInt32(child)) {
    // Nothing came in time (or something else than the child's ID): this launch failed.
    gLog->error("LaunchTool() child %d reported %d, ending it", int(child), pid);
    KillTool();
    mToolPID = 0;
  }
}

// Creates the memory and starts the process without waiting; PollLaunch must then be called until
// it stops returning kLaunching. It returns at once when memory already exists. If the start
// throws, mLaunching is cleared again.
void CCaptureToolCommunicator::BeginLaunch() {
  if (mMemory != nullptr) {
    return;
  }
  gLog->debug("BeginLaunch()");
  CreateMemory();
  mLaunching = true;
  mLaunchTicks = TickCount();
  try {
    mLaunchChild = mAuthorization != nullptr ? StartToolAuthorization() : StartToolForkExec();
  } catch (...) {
    mLaunching = false;
    throw;
  }
}

// Once the launch is settled, later calls report only whether mToolPID is still set.
CCaptureToolCommunicator::LaunchState CCaptureToolCommunicator::PollLaunch(std::string& outWhy) {
  if (!mLaunching) {
    return mToolPID != 0 ? kLaunched : kLaunchFailed;
  }
  std::string problem;
  SInt32 pid = 0;
  const int got = TakePIDPacket(pid);
  if (got == 1) {
    if (pid == SInt32(mLaunchChild)) {
      mLaunching = false;
      return kLaunched;
    }
    problem = "it reported the process ID " + std::to_string(pid) + ", not its own (" +
              std::to_string(mLaunchChild) + ")";
  } else if (got < 0) {
    problem = "it wrote something else than its process ID";
  } else {
    int status = 0;
    // WNOHANG returns the child's ID only once it has exited, which also reaps it, so no kill is
    // needed on this branch.
    if (::waitpid(mLaunchChild, &status, WNOHANG) == mLaunchChild) {
      mLaunching = false;
      mToolRunning = false;
      mToolPID = 0;
      outWhy = ToolDidNotStartText() + " (" + mToolPath + " ended with " + StatusText(status) + ")";
      gLog->error("PollLaunch() %s", outWhy.c_str());
      return kLaunchFailed;
    }
    if (TickCount() - mLaunchTicks < kPIDWaitTicks) {
      return kLaunching;
    }
    problem = "it did not report within " + std::to_string(kPIDWaitTicks / 60) + " seconds";
  }
  mLaunching = false;
  // The process started, whatever it runs now, and everything it started.
  KillTool();
  mToolPID = 0;
  outWhy = ToolDidNotStartText() + " (" + problem + "; it was ended)";
  gLog->error("PollLaunch() %s", outWhy.c_str());
  return kLaunchFailed;
}

// Returns false when there is no tool, it is already known to be ended, or it is still running.
// WNOWAIT only peeks at the exit. The group is then killed, and only after that is the child
// reaped to read its status.
bool CCaptureToolCommunicator::CheckToolEnded(std::string& outHow) {
  if (mToolPID == 0 || !mToolRunning) {
    return false;
  }
  // Seen ended but not yet reaped: its group's ID cannot belong to another process while
  // what the tool started is ended with it.
  siginfo_t info{};
  // With WNOHANG and no exited child, waitid returns 0 but leaves si_pid zero; the zeroed info
  // makes that case fail this test.
  if (::waitid(P_PID, id_t(mToolPID), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != mToolPID) {
    return false;
  }
  ::kill(-mToolPID, SIGKILL);
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(mToolPID, &status, 0);
  } while (waited < 0 && errno == EINTR);
  outHow = waited == mToolPID ? StatusText(status) : "an unknown status";
  mToolRunning = false;
  gLog->info("the capture tool %d ended with %s", int(mToolPID), outHow.c_str());
  return true;
}

// Without a child ID, only a packet or the timeout ends the wait, so a tool that exits early is
// not noticed.
SInt32 CCaptureToolCommunicator::WaitForPIDPacket() {
  bool ended = false;
  int status = 0;
  return WaitForPIDPacket(0, ended, status);
}

// Returns the reported ID, or 0 on timeout or when the child exits. A wrong-sized block has
// already been consumed, so the loop looks again at once, without a delay.
SInt32 CCaptureToolCommunicator::WaitForPIDPacket(pid_t inChild, bool& outChildEnded,
                                                  int& outStatus) {
  outChildEnded = false;
  const UInt32 started = TickCount();
  for (;;) {
    SInt32 pid = 0;
    const int got = TakePIDPacket(pid);
    if (got > 0) {
      return pid;
    }
    if (got < 0) {
      continue;
    }
    if (inChild != 0) {
      pid_t result = ::waitpid(inChild, &outStatus, WNOHANG);
      if (result == inChild) {
        outChildEnded = true;
        return 0;
      }
    }
    if (TickCount() - started >= kPIDWaitTicks) {
      return 0;
    }
    if (gLog->isDebugEnabled()) {
      gLog->debug(" waiting %u ticks for child to write process ID",
                  kPIDWaitTicks - (TickCount() - started));
    }
    Delay(kPollTicks, nullptr);
  }
}

// Returns 1 with the ID, 0 when the ring is empty, or -1 when the first block is not exactly
// sizeof(SInt32) bytes. The block is released in both cases, so a bad block does not stop the
// ring.
int CCaptureToolCommunicator::TakePIDPacket(SInt32& outPID) {
  CRingBufferContiguous& feedback = mMemory->GetCaptureFeedbackBuffer();
  unsigned long count = 0;
  void* data = feedback.AcquireReadBuffer(count);
  if (data == nullptr) {
    return 0;
  }
  const bool isPID = count == sizeof outPID;
  if (isPID) {
    std::memcpy(&outPID, data, sizeof outPID);
  } else {
    gLog->error("WaitForPIDPacket() first block has %lu bytes, not a process ID", count);
  }
  feedback.ReleaseReadBuffer();
  return isPID ? 1 : -1;
}

// mToolRunning is cleared before signalling, so later calls do nothing. mToolPID is kept, and
// callers that need it cleared do so themselves.
void CCaptureToolCommunicator::KillTool() {
  // Once reaped, the ID may belong to another process: it is never signalled again.
  if (mToolPID == 0 || !mToolRunning) {
    return;
  }
  mToolRunning = false;
  // The tool leads a process group: whatever it runs or started ends with it. Signalled
  // before the tool is reaped, while no other process can have the group's ID.
  int result = ::kill(-mToolPID, SIGKILL);
  if (result != 0) {
    // Signals the tool alone when the group signal fails, for example when no group with that ID
    // exists.
    result = ::kill(mToolPID, SIGKILL);
  }
  gLog->debug(" kill() result=%d", result);
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(mToolPID, &status, WUNTRACED);
  } while (waited < 0 && errno == EINTR);
  gLog->debug(" wait( WUNTRACED ) result=%d", int(waited));
}

// The microseconds travel in the queued signal's value. Returns whether the signal was queued, not
// whether the tool acted on it.
bool CCaptureToolCommunicator::AskToolToDeliver(UInt64 inAskedMicroseconds) {
  // Once reaped, the ID may belong to another process.
  if (mToolPID <= 0 || !mToolRunning) {
    return false;
  }
  sigval asked{};
  asked.sival_ptr = reinterpret_cast<void*>(uintptr_t(inAskedMicroseconds));
  return ::sigqueue(mToolPID, kToolDeliverSignal, asked) == 0;
}

void CCaptureToolCommunicator::DeleteMemory() {
  // The ring view points into the mapped block, so it is released before the block.
  mMemory.reset();
  mSharedMemory.reset();
  if (!mShareFilePath.empty()) {
    // A file that is already gone counts as removed.
    if (::unlink(mShareFilePath.c_str()) != 0 && errno != ENOENT) {
      throw XErrno();
    }
    mShareFilePath.clear();
  }
  mPipeRemover.reset();
  try {
    // Copied before mFolder is reset, because the tool's log path lies inside that folder.
    KeepToolLog();
  }
  SquelchExceptions_(*gLog, log4cpp::Priority::ERROR, "DeleteMemory")
  mLogFilePath.clear();
  mFolder.reset();
}
