// CCaptureToolCommunicator: the application's handle on one run of the capture tool for
// one device. On first use it makes a private folder holding the shared block and the
// send pipe, starts the tool (through Authorization Services when it holds an
// authorization, else with fork and exec) and waits for the tool's process ID. Then it
// hands out the rings and moves the watchdog deadline on; at the end it kills the tool
// and removes both files and the folder.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/CCaptureToolMemory.h"
#include "capture/CSharedFileMemoryBlock.h"
#include "capture/CToolLinkFolder.h"
#include "foundation/StFileDeleter.h"
#include "platform/system/Authorization.h"

class CCaptureToolCommunicator {
 public:
  static constexpr unsigned long kSharedByteCount = 10485760;
  static constexpr UInt32 kLaunchTicks = 1800;
  static constexpr UInt32 kPIDWaitTicks = 300;
  static constexpr UInt32 kWatchdogTicks = 300;
  static constexpr SInt16 kErrorStringListID = 2000;
  static constexpr SInt16 kToolDidNotStartIndex = 69;
  // The tool's log, in the link folder; appended to the user's "skelvartool.log.txt"
  // when the folder is removed.
  static constexpr const char* kToolLogName = "tool.log";

  // Finds the tool in the bundle (Contents/<name>.app/Contents/MacOS/<name>); makes
  // nothing and starts nothing. inAuthorization may be null (fork and exec). The shared
  // block has inSharedByteCount bytes (smaller ones are for tests).
  CCaptureToolCommunicator(const std::string& inToolName, const std::string& inDeviceName,
                           AuthorizationRef inAuthorization,
                           unsigned long inSharedByteCount = kSharedByteCount);
  // Kills the tool, unmaps the block and removes the files.
  ~CCaptureToolCommunicator();
  CCaptureToolCommunicator(const CCaptureToolCommunicator&) = delete;
  CCaptureToolCommunicator& operator=(const CCaptureToolCommunicator&) = delete;

  // The layout, making the files and starting the tool on first use.
  CCaptureToolMemory& GetMemory();
  CRingBufferContiguous& GetPacketBuffer();
  CRingBufferContiguous& GetCaptureFeedbackBuffer();
  CRingBufferContiguous& GetSendFeedbackBuffer();
  // The watchdog deadline becomes TickCount() + 300. Safe from a timer thread; does
  // nothing before the memory exists (it never starts the tool).
  void UpdateWatchdogTimer();

  // Starting without waiting, for callers that must not block: BeginLaunch makes the
  // files and starts the tool once; PollLaunch then looks, without waiting, whether the
  // tool has reported its process ID. A tool that ends first, or reports nothing (or
  // something else) within kPIDWaitTicks, is killed and reaped, and the launch fails
  // with outWhy. GetMemory() afterwards gives the memory without launching again.
  enum LaunchState { kLaunching, kLaunched, kLaunchFailed };
  void BeginLaunch();
  LaunchState PollLaunch(std::string& outWhy);
  // The tool shrank the shared file (the block then reads as zeros).
  bool SharedBlockShrunk() const { return mSharedMemory != nullptr && mSharedMemory->WasShrunk(); }
  // Whether the launched tool has ended (it is reaped then); outHow says how.
  bool CheckToolEnded(std::string& outHow);
  // The send pipe (starts the tool when needed).
  std::string GetPipePath();
  // Asks the running tool to hand over every frame its device held at inAskedMicroseconds
  // (since 1970, the time of asking), followed by a delivered record with that time; false
  // when no tool runs that could be asked. Requests made while one is pending may be
  // merged into it: the delivered record then says the earlier time.
  bool AskToolToDeliver(UInt64 inAskedMicroseconds);

  SInt32 GetToolPID() const { return mToolPID; }
  std::string GetShareFilePath() const { return mShareFilePath; }
  // The tool's six arguments: tool path, shared file, byte count, device, pipe, log file
  // (in the link folder).
  std::vector<std::string> BuildArgV() const;

  void CreateMemory();
  void LaunchTool();
  void LaunchToolAuthorization();
  void LaunchToolForkExec();
  // The process ID the tool writes first into the capture feedback ring, or 0 when none
  // came within 300 ticks.
  SInt32 WaitForPIDPacket();
  void KillTool();
  void DeleteMemory();

 private:
  // As WaitForPIDPacket; stops early when inChild (not 0) has ended.
  SInt32 WaitForPIDPacket(pid_t inChild, bool& outChildEnded, int& outStatus);
  // The process ID block when one waits in the capture feedback ring: 1 and outPID; 0 when
  // nothing waits; -1 when the first block is something else (it is consumed).
  int TakePIDPacket(SInt32& outPID);
  // Start the tool without waiting, in a process group of its own that it leads; the
  // child's process ID, which the tool must report.
  pid_t StartToolForkExec();
  pid_t StartToolAuthorization();
  // Waits for the child to report; a child that reports something else is ended.
  void FinishLaunch(pid_t inChild);
  static std::string ToolDidNotStartText();
  // Appends the tool's log to the user's.
  void KeepToolLog();

  std::unique_ptr<CToolLinkFolder> mFolder;
  std::string mToolPath;
  std::string mShareFilePath;
  std::unique_ptr<CSharedFileMemoryBlock> mSharedMemory;
  std::string mDeviceName;
  unsigned long mSharedByteCount;
  std::unique_ptr<CCaptureToolMemory> mMemory;
  // The child started (reported or not); 0 while none runs.
  SInt32 mToolPID = 0;
  bool mToolRunning = false;  // a child not yet killed and reaped
  // BeginLaunch's child and start.
  pid_t mLaunchChild = 0;
  UInt32 mLaunchTicks = 0;
  bool mLaunching = false;
  AuthorizationRef mAuthorization;
  std::string mPipePath;
  std::unique_ptr<StFileDeleter> mPipeRemover;
  std::string mLogFilePath;
  std::string mUserLogFilePath;
};
