// ToolGuard: what keeps SkelvarCaptureTool from outliving the application and from
// holding more privilege than capture needs.
//   - Parent: the tool ends when the process that started it ends (parent-death signal,
//     a check at start and a look at every watchdog check); it then removes the link
//     folder the application can no longer remove.
//   - Capabilities: only cap_net_raw stays permitted (and in the bounding set where the
//     tool may change it); the effective set is empty except around the calls that
//     open a device. Started set-user-ID root, the tool becomes the real user.
//   - Log file: only in the link folder or the user's own log folder, a regular file of
//     the user's, opened without following a link, blocking or taking a terminal.
#pragma once

#include <string>

namespace ToolGuard {

// Status of a tool whose parent is gone, as for an expired watchdog.
constexpr int kParentGoneStatus = 1;

// Takes the calling process's parent as the application: arms the parent-death signal,
// then checks that the parent is still there and holds inSharedFilePath mapped (so it is
// the application that made the link). False when it is not.
bool WatchParent(const std::string& inSharedFilePath);
// The parent taken by WatchParent has ended (the tool has been handed to another).
bool ParentGone();
// Files to remove, and then their folder, when the tool ends because the parent is gone.
// Paths must have been checked; the log file is removed only when it lies in the folder.
void SetLinkFiles(const std::string& inSharedFilePath, const std::string& inPipePath,
                  const std::string& inLogFilePath);
// Removes the link files and the folder set above (async-signal-safe), then ends the
// process with kParentGoneStatus.
[[noreturn]] void EndForParentGone();

// Keeps cap_net_raw permitted and nothing else, with an empty effective set; a set-user-ID
// root start becomes the real user. Throws std::runtime_error when the sets cannot be
// changed. Threads started afterwards inherit the reduced sets.
void LimitCapabilities();
// The capability sets of this thread (effective, permitted, bounding) as bit masks.
struct CapabilitySets {
  unsigned long long effective = 0;
  unsigned long long permitted = 0;
  unsigned long long bounding = 0;
};
CapabilitySets CurrentCapabilities();

// Raises cap_net_raw in the calling thread's effective set while it lives, when it is
// permitted (a tool without it goes on and lets the open fail as it would).
class StRawCapability {
 public:
  StRawCapability();
  ~StRawCapability();
  StRawCapability(const StRawCapability&) = delete;
  StRawCapability& operator=(const StRawCapability&) = delete;

 private:
  bool mRaised = false;
};

// The user's log folder ("<state folder>/Skelvar", the state folder from XDG_STATE_HOME
// unless the tool runs with privileges it was given, else ~/.local/state of the real
// user).
std::string UserLogFolder();
// Opens the log file for appending after the checks above; the descriptor (close-on-exec).
// Throws std::invalid_argument with a message naming what is wrong.
int OpenLogFile(const std::string& inPath, const std::string& inLinkFolder);

}  // namespace ToolGuard
