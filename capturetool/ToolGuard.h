// ToolGuard: what keeps SkelvarCaptureTool from outliving the application and from
// holding more privilege than capture needs.
//   - Parent: the tool ends when the process that started it ends (parent-death signal,
//     a check at start and a look at every watchdog check); it then removes the shared
//     file and the pipe the application can no longer remove, and leaves its log in the
//     link folder for the application's next start to keep.
//   - Capabilities: only cap_net_raw stays permitted (and in the bounding set where the
//     tool may change it); the effective set is empty except around the calls that
//     open a device. Started set-user-ID root, the tool becomes the real user; run by
//     root, it becomes an unprivileged user once its files, device and sockets are open.
//   - Log file: only in the link folder (the application copies it to the user's log when
//     the run ends; the tool depends on no environment variable for it), a regular file
//     of the user's other than the shared file, opened without following a link, blocking
//     or taking a terminal.
#pragma once

#include <sys/types.h>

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
// Paths must have been checked. The log file, which lies in the folder, stays, and with
// it the folder.
void SetLinkFiles(const std::string& inSharedFilePath, const std::string& inPipePath);
// The log file opened for appending (kept open by the caller): EndForParentGone writes
// its last line there.
void SetLogDescriptor(int inLogFd);
// Writes a last line into the log, removes the shared file and the pipe, and the folder
// when nothing is left in it (async-signal-safe), then ends the process with
// kParentGoneStatus.
[[noreturn]] void EndForParentGone();

// Keeps cap_net_raw permitted and nothing else, with an empty effective set; a set-user-ID
// root start becomes the real user. A tool whose real user is root keeps cap_setuid and
// cap_setgid permitted as well, for LeaveRoot. Throws std::runtime_error when the sets
// cannot be changed. Threads started afterwards inherit the reduced sets.
void LimitCapabilities();
// Run as root: becomes UnprivilegedIDs() (no supplementary groups), keeping only
// cap_net_raw permitted. To be called once the device, sockets and files are open and
// before any other thread starts (throws std::runtime_error otherwise, or when the IDs
// cannot be changed). Does nothing for any other user.
void LeaveRoot();
// The user and group a root tool becomes: the user who started the application through
// sudo or pkexec (SUDO_UID, PKEXEC_UID) when named, else "nobody" (65534).
struct UserIDs {
  uid_t uid;
  gid_t gid;
};
constexpr unsigned kNobodyID = 65534;
UserIDs UnprivilegedIDs();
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

// Opens the log file for appending after the checks above; the descriptor (close-on-exec).
// Throws std::invalid_argument with a message naming what is wrong.
int OpenLogFile(const std::string& inPath, const std::string& inLinkFolder,
                const std::string& inSharedFilePath = std::string());

}  // namespace ToolGuard
