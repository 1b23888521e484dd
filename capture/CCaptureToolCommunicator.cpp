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

std::string StatusText(int status) {
  if (WIFEXITED(status)) {
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return "signal " + std::to_string(WTERMSIG(status));
  }
  return "status " + std::to_string(status);
}

void Reap(pid_t child) {
  int status;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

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
  KillTool();
  try {
    DeleteMemory();
  }
  SquelchExceptions_(*gLog, log4cpp::Priority::ERROR, "~CCaptureToolCommunicator")
}

std::string CCaptureToolCommunicator::ToolDidNotStartText() {
  Str255 text;
  GetIndString(text, kErrorStringListID, kToolDidNotStartIndex);
  std::string message = p2stdstring(text);
  if (message.empty()) {
    message = "The capture tool did not start.";
  }
  return message;
}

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

void CCaptureToolCommunicator::UpdateWatchdogTimer() {
  GetMemory().SetWatchdogTimer(TickCount() + kWatchdogTicks);
}

std::string CCaptureToolCommunicator::GetPipePath() {
  GetMemory();
  return mPipePath;
}

std::vector<std::string> CCaptureToolCommunicator::BuildArgV() const {
  return {mToolPath,   mShareFilePath, std::to_string(mSharedByteCount),
          mDeviceName, mPipePath,      mLogFilePath};
}

void CCaptureToolCommunicator::CreateMemory() {
  gLog->debug("CreateMemory()");
  auto folder = std::make_unique<CToolLinkFolder>();
  const std::string pipePath = folder->GetFilePath("pipe");
  const std::string sharedPath = folder->GetFilePath("shared");
  CSendToolCommunicator::CreatePipe(pipePath);
  auto block = std::make_unique<CSharedFileMemoryBlock>(sharedPath, mSharedByteCount,
                                                        CSharedFileMemoryBlock::kCreateNew);
  auto memory = std::make_unique<CCaptureToolMemory>(block->get(), mSharedByteCount);
  mFolder = std::move(folder);
  mShareFilePath = sharedPath;
  mSharedMemory = std::move(block);
  mMemory = std::move(memory);
  mPipePath = pipePath;
  mPipeRemover = std::make_unique<StFileDeleter>(pipePath);
  mLogFilePath = mFolder->GetFilePath(kToolLogName);
}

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

void CCaptureToolCommunicator::LaunchTool() {
  if (mAuthorization != nullptr) {
    LaunchToolAuthorization();
  } else {
    LaunchToolForkExec();
  }
}

void CCaptureToolCommunicator::LaunchToolAuthorization() {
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
  bool ended = false;
  int status = 0;
  SInt32 pid = WaitForPIDPacket(0, ended, status);
  // The process ID comes out of shared memory and is killed later: it must be a live
  // child of this process.
  if (pid > 0 && ::waitpid(pid, &status, WNOHANG) != 0) {
    gLog->error("LaunchToolAuthorization() process ID %d is not a running child of this "
                "process, ignored",
                pid);
    pid = 0;
  }
  mToolPID = pid < 0 ? 0 : pid;
  mToolRunning = mToolPID != 0;
}

void CCaptureToolCommunicator::LaunchToolForkExec() {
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
    CloseOnExecFrom3();
    ::execv(argv[0], argv.data());
    int error = errno;
    ssize_t ignored = ::write(status[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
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

  bool ended = false;
  int childStatus = 0;
  SInt32 pid = WaitForPIDPacket(child, ended, childStatus);
  if (ended) {
    mToolPID = 0;
    mToolRunning = false;
    std::string text = ToolDidNotStartText() + " (" + mToolPath + " ended with " +
                       StatusText(childStatus) + ")";
    gLog->error("LaunchToolForkExec() %s", text.c_str());
    throw std::runtime_error(text);
  }
  if (pid != SInt32(child)) {
    // Nothing came in time (or something else than the child's ID): this launch failed.
    gLog->error("LaunchToolForkExec() child %d reported %d, ending it", int(child), pid);
    KillTool();
    mToolPID = 0;
  }
}

SInt32 CCaptureToolCommunicator::WaitForPIDPacket() {
  bool ended = false;
  int status = 0;
  return WaitForPIDPacket(0, ended, status);
}

SInt32 CCaptureToolCommunicator::WaitForPIDPacket(pid_t inChild, bool& outChildEnded,
                                                  int& outStatus) {
  outChildEnded = false;
  CRingBufferContiguous& feedback = mMemory->GetCaptureFeedbackBuffer();
  const UInt32 started = TickCount();
  for (;;) {
    unsigned long count = 0;
    void* data = feedback.AcquireReadBuffer(count);
    if (data != nullptr) {
      SInt32 pid = 0;
      const bool isPID = count == sizeof pid;
      if (isPID) {
        std::memcpy(&pid, data, sizeof pid);
      } else {
        gLog->error("WaitForPIDPacket() first block has %lu bytes, not a process ID", count);
      }
      feedback.ReleaseReadBuffer();
      if (isPID) {
        return pid;
      }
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

void CCaptureToolCommunicator::KillTool() {
  // Once reaped, the ID may belong to another process: it is never signalled again.
  if (mToolPID == 0 || !mToolRunning) {
    return;
  }
  mToolRunning = false;
  int result = ::kill(mToolPID, SIGKILL);
  gLog->debug(" kill() result=%d", result);
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(mToolPID, &status, WUNTRACED);
  } while (waited < 0 && errno == EINTR);
  gLog->debug(" wait( WUNTRACED ) result=%d", int(waited));
}

void CCaptureToolCommunicator::DeleteMemory() {
  mMemory.reset();
  mSharedMemory.reset();
  if (!mShareFilePath.empty()) {
    if (::unlink(mShareFilePath.c_str()) != 0 && errno != ENOENT) {
      throw XErrno();
    }
    mShareFilePath.clear();
  }
  mPipeRemover.reset();
  try {
    KeepToolLog();
  }
  SquelchExceptions_(*gLog, log4cpp::Priority::ERROR, "DeleteMemory")
  mLogFilePath.clear();
  mFolder.reset();
}
