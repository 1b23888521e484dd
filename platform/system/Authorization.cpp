/*
 * Implements authorization references over a process-wide registry of live pointers guarded by one
 * mutex. Each public call looks its reference up there first, so a freed or unknown pointer yields
 * errAuthorizationInvalidRef instead of being used. AuthorizationCopyRights sets a reference's
 * adminGranted flag when the process runs as root or when the tool file has the capture
 * capabilities. AuthorizationExecuteWithPrivileges requires that flag, then forks and execs the
 * tool, learning whether exec succeeded through a close-on-exec status pipe.
 */
#include "platform/system/Authorization.h"

#include <fcntl.h>
#include <sys/capability.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/system/ChildProcess.h"

struct AuthorizationOpaqueRef {
  bool adminGranted = false;
};

namespace {

// Kept per thread, so each thread reads back only the tool it started itself.
thread_local pid_t gLastToolProcess = 0;

constexpr const char* kToolInBundle = "SkelvarCaptureTool.app/Contents/MacOS/SkelvarCaptureTool";

struct Registry {
  std::mutex mutex;
  std::set<const AuthorizationOpaqueRef*> refs;
  bool toolPathSet = false;
  std::string toolPath;
};

Registry& GetRegistry() {
  // The registry is never destroyed, so it stays usable while other objects are destroyed at exit.
  static Registry* registry = new Registry;  // lives until exit
  return *registry;
}

// The live reference for ref, or null; called with the registry locked.
AuthorizationOpaqueRef* Find(Registry& registry, AuthorizationRef ref) {
  auto found = registry.refs.find(ref);
  // The set holds const pointers because AuthorizationRef is const, but each object was created
  // non-const by AuthorizationCreate, so casting the const away is well defined.
  return found == registry.refs.end() ? nullptr : const_cast<AuthorizationOpaqueRef*>(*found);
}

std::string DefaultToolPath() {
  CFBundleRef bundle = CFBundleGetMainBundle();
  if (bundle == nullptr) {
    return std::string();
  }
  CFURLRef contents = CFBundleCopySupportFilesDirectoryURL(bundle);
  if (contents == nullptr) {
    return std::string();
  }
  UInt8 buffer[PATH_MAX];
  // This fails when the path does not fit in PATH_MAX bytes; any failure in this function gives an
  // empty path, which CanGrantAdmin treats as no grant.
  bool ok = CFURLGetFileSystemRepresentation(contents, true, buffer, sizeof buffer);
  CFRelease(contents);
  if (!ok) {
    return std::string();
  }
  std::string path(reinterpret_cast<const char*>(buffer));
  if (!path.empty() && path.back() != '/') {
    path += '/';
  }
  return path + kToolInBundle;
}

bool CanGrantAdmin() {
  if (::geteuid() == 0) {
    return true;
  }
  std::string tool = AuthorizationGetPrivilegedToolPath();
  return !tool.empty() && AuthorizationToolHasCaptureCapabilities(tool.c_str());
}

bool IsAdminRight(const AuthorizationItem& item) {
  return item.name != nullptr && std::strcmp(item.name, kAuthorizationRightExecute) == 0;
}

}  // namespace

OSStatus AuthorizationCreate(const AuthorizationRights* rights,
                             const AuthorizationEnvironment* environment,
                             AuthorizationFlags flags, AuthorizationRef* authorization) {
  // A null authorization is allowed only when rights are given; the call is then a one-shot check,
  // and its reference is freed before returning.
  if (authorization == nullptr && rights == nullptr) {
    return errAuthorizationInvalidPointer;
  }
  auto* ref = new (std::nothrow) AuthorizationOpaqueRef;
  if (ref == nullptr) {
    return errAuthorizationInternal;
  }
  {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    registry.refs.insert(ref);
  }
  OSStatus status = errAuthorizationSuccess;
  // Rights are checked at creation only when the extend flag is set and at least one right is
  // asked for; otherwise the new reference starts with nothing granted.
  if (rights != nullptr && rights->count > 0 && (flags & kAuthorizationFlagExtendRights) != 0) {
    status = AuthorizationCopyRights(ref, rights, environment, flags, nullptr);
  }
  if (authorization == nullptr || status != errAuthorizationSuccess) {
    AuthorizationFree(ref, kAuthorizationFlagDefaults);
    if (authorization != nullptr) {
      *authorization = nullptr;
    }
    return status;
  }
  *authorization = ref;
  return errAuthorizationSuccess;
}

OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  AuthorizationOpaqueRef* ref = Find(registry, authorization);
  if (ref == nullptr) {
    return errAuthorizationInvalidRef;
  }
  if ((flags & kAuthorizationFlagDestroyRights) != 0) {
    ref->adminGranted = false;
  }
  registry.refs.erase(ref);
  delete ref;
  return errAuthorizationSuccess;
}

OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const AuthorizationRights* rights,
                                 const AuthorizationEnvironment* /*environment*/,
                                 AuthorizationFlags flags, AuthorizationRights** authorizedRights) {
  if (authorizedRights != nullptr) {
    *authorizedRights = nullptr;
  }
  if (rights == nullptr || (rights->count > 0 && rights->items == nullptr)) {
    return errAuthorizationInvalidSet;
  }
  bool held;
  {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    AuthorizationOpaqueRef* ref = Find(registry, authorization);
    if (ref == nullptr) {
      return errAuthorizationInvalidRef;
    }
    // The lock is released before CanGrantAdmin runs, because it reads file capabilities and takes
    // the same non-recursive mutex inside AuthorizationGetPrivilegedToolPath.
    held = ref->adminGranted;
  }
  const bool extend = (flags & kAuthorizationFlagExtendRights) != 0;
  bool grantAdmin = held;
  // CanGrantAdmin runs at most once, and only when the admin right is asked for, is not yet held,
  // and extension is allowed.
  if (!held && extend) {
    for (UInt32 i = 0; i < rights->count; ++i) {
      if (IsAdminRight(rights->items[i])) {
        grantAdmin = CanGrantAdmin();
        break;
      }
    }
  }
  std::vector<const AuthorizationItem*> granted;
  UInt32 refused = 0;
  // Any right other than the admin right is always refused.
  for (UInt32 i = 0; i < rights->count; ++i) {
    if (IsAdminRight(rights->items[i]) && grantAdmin) {
      granted.push_back(&rights->items[i]);
    } else {
      ++refused;
    }
  }
  // With rights {admin, other} and admin grantable, one right is granted and one refused: the call
  // fails unless kAuthorizationFlagPartialRights is set, and then the returned set holds only the
  // admin right.
  if (refused > 0 && ((flags & kAuthorizationFlagPartialRights) == 0 || granted.empty())) {
    if (!extend) {
      return errAuthorizationDenied;
    }
    return (flags & kAuthorizationFlagInteractionAllowed) != 0
               ? OSStatus(errAuthorizationDenied)
               : OSStatus(errAuthorizationInteractionNotAllowed);
  }
  // With kAuthorizationFlagPreAuthorize the rights are checked but the reference is left
  // unchanged.
  if (grantAdmin && (flags & kAuthorizationFlagPreAuthorize) == 0) {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    // The reference is looked up again because another thread may have freed it while the lock was
    // released.
    AuthorizationOpaqueRef* ref = Find(registry, authorization);
    if (ref == nullptr) {
      return errAuthorizationInvalidRef;
    }
    ref->adminGranted = true;
  }
  if (authorizedRights != nullptr) {
    auto* set = new (std::nothrow) AuthorizationItemSet{0, nullptr};
    if (set == nullptr) {
      return errAuthorizationInternal;
    }
    if (!granted.empty()) {
      set->items = new (std::nothrow) AuthorizationItem[granted.size()];
      if (set->items == nullptr) {
        delete set;
        return errAuthorizationInternal;
      }
      for (const AuthorizationItem* item : granted) {
        // Only the name is handed back; values are never copied.
        set->items[set->count++] = AuthorizationItem{strdup(item->name), 0, nullptr, 0};
      }
    }
    *authorizedRights = set;
  }
  return errAuthorizationSuccess;
}

OSStatus AuthorizationFreeItemSet(AuthorizationItemSet* set) {
  if (set == nullptr) {
    return errAuthorizationInvalidSet;
  }
  for (UInt32 i = 0; i < set->count; ++i) {
    std::free(const_cast<char*>(set->items[i].name));
  }
  delete[] set->items;
  delete set;
  return errAuthorizationSuccess;
}

OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization,
                                            const char* pathToTool, AuthorizationFlags /*options*/,
                                            char* const* arguments, FILE** communicationsPipe) {
  if (communicationsPipe != nullptr) {
    *communicationsPipe = nullptr;
  }
  if (pathToTool == nullptr || pathToTool[0] == '\0') {
    return errAuthorizationInvalidPointer;
  }
  {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    AuthorizationOpaqueRef* ref = Find(registry, authorization);
    if (ref == nullptr) {
      return errAuthorizationInvalidRef;
    }
    // The grant is checked only here; the lock is released before forking.
    if (!ref->adminGranted) {
      return errAuthorizationDenied;
    }
  }

  // Everything the child needs is made before the fork: it only calls
  // async-signal-safe functions.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(pathToTool));
  // A null arguments pointer gives an argv holding just the tool path and the terminating null.
  for (char* const* argument = arguments; argument != nullptr && *argument != nullptr;
       ++argument) {
    argv.push_back(*argument);
  }
  argv.push_back(nullptr);

  int status[2];
  // A successful exec closes the child's write end, so the parent's read sees end of file; a
  // failed exec writes errno into the pipe instead.
  if (::pipe2(status, O_CLOEXEC) != 0) {
    return errAuthorizationInternal;
  }
  int streams[2] = {-1, -1};
  // SOCK_CLOEXEC keeps both socket ends out of the tool. The dup2 calls below give the child
  // copies on standard input and output without that flag, so those copies survive exec.
  if (communicationsPipe != nullptr &&
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, streams) != 0) {
    ::close(status[0]);
    ::close(status[1]);
    return errAuthorizationInternal;
  }

  pid_t child = ::fork();
  if (child < 0) {
    ::close(status[0]);
    ::close(status[1]);
    if (streams[0] >= 0) {
      ::close(streams[0]);
      ::close(streams[1]);
    }
    return errAuthorizationInternal;
  }
  if (child == 0) {
    ::setpgid(0, 0);
    if (streams[1] >= 0) {
      ::dup2(streams[1], STDIN_FILENO);
      ::dup2(streams[1], STDOUT_FILENO);
    }
    // The status pipe is already close-on-exec, so its write end can still report a failed exec
    // after this call.
    CloseOnExecFrom3();
    ::execv(pathToTool, argv.data());
    int error = errno;
    ssize_t ignored = ::write(status[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }

  // Also here, so that the group exists when this call returns, whichever runs first.
  ::setpgid(child, child);
  ::close(status[1]);
  if (streams[1] >= 0) {
    ::close(streams[1]);
  }
  int error = 0;
  ssize_t got;
  do {
    got = ::read(status[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(status[0]);
  // Any bytes read mean the child sent its errno after a failed exec; zero bytes mean the pipe
  // closed at exec.
  if (got > 0) {
    // exec failed: the child has ended, reap it.
    int ignored;
    while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
    }
    if (streams[0] >= 0) {
      ::close(streams[0]);
    }
    errno = error;
    return errAuthorizationToolExecuteFailure;
  }
  gLastToolProcess = child;
  if (communicationsPipe != nullptr) {
    *communicationsPipe = ::fdopen(streams[0], "r+");
    // If fdopen fails, the socket is closed and the stream stays null, while the call still
    // answers success with the tool running.
    if (*communicationsPipe == nullptr) {
      ::close(streams[0]);
    }
  }
  return errAuthorizationSuccess;
}

pid_t AuthorizationGetLastToolProcess() { return gLastToolProcess; }

void AuthorizationSetPrivilegedToolPath(const char* path) {
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  // Null clears the override, so the next lookup falls back to the bundle path.
  registry.toolPathSet = path != nullptr;
  registry.toolPath = path != nullptr ? path : "";
}

std::string AuthorizationGetPrivilegedToolPath() {
  {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    if (registry.toolPathSet) {
      return registry.toolPath;
    }
  }
  // When no path was set, the default is computed on each call, outside the lock.
  return DefaultToolPath();
}

bool AuthorizationToolHasCaptureCapabilities(const char* path) {
  if (path == nullptr) {
    return false;
  }
  // cap_get_file returns null when the file has no capabilities or cannot be read, and that counts
  // as not capable.
  cap_t caps = ::cap_get_file(path);
  if (caps == nullptr) {
    return false;
  }
  bool ok = true;
  // All four combinations of the two capabilities and the permitted and effective sets must be
  // set. The loop has no early return, so cap_free always runs.
  for (cap_value_t capability : {CAP_NET_RAW, CAP_NET_ADMIN}) {
    for (cap_flag_t set : {CAP_PERMITTED, CAP_EFFECTIVE}) {
      cap_flag_value_t value = CAP_CLEAR;
      if (::cap_get_flag(caps, capability, set, &value) != 0 || value != CAP_SET) {
        ok = false;
      }
    }
  }
  ::cap_free(caps);
  return ok;
}
