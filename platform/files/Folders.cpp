// Folder Manager: the user's special folders, after the XDG base directories.
#include "platform/files/Files.h"
#include "platform/files/FilesInternal.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace files_impl;

namespace {

// Uses $HOME when it is absolute, else the home directory of this user's password entry, else "/";
// a lookup that fails, including one whose entry outgrows the 4096-byte buffer, also gives "/".
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return NormalizePath(home);
  struct passwd pw;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return NormalizePath(found->pw_dir);
  }
  return "/";
}

// An XDG variable counts only when it holds an absolute path.
std::string XDGFolder(const char* variable, const char* fallbackBelowHome) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return NormalizePath(value);
  // With XDG_CONFIG_HOME unset and HOME=/home/u, XDGFolder("XDG_CONFIG_HOME", ".config") gives
  // /home/u/.config.
  return NormalizePath(HomeFolder() + "/" + fallbackBelowHome);
}

// Process-wide state of the temporary folder: the once flag runs creation a single time, and a
// failure is kept in error so later calls get the same error without retrying.
struct TemporaryFolder {
  std::once_flag once;
  std::string path;
  OSErr error = noErr;
};

TemporaryFolder& Temporary() {
  static TemporaryFolder folder;
  return folder;
}

// The temporary-items folder goes away with the process when nothing was left in it.
void RemoveTemporaryFolder() {
  const std::string& path = Temporary().path;
  // rmdir fails on a folder that still holds items, so such a folder is left in place.
  if (!path.empty()) rmdir(path.c_str());
}

OSErr TemporaryFolderPath(std::string* path) {
  TemporaryFolder& t = Temporary();
  std::call_once(t.once, [&t] {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && tmp[0] == '/') ? NormalizePath(tmp) : std::string("/tmp");
    // A base of "/" would otherwise give "//skelvar-XXXXXX"; mkdtemp replaces the X's in place and
    // creates the folder with mode 0700.
    std::string pattern = (base == "/" ? std::string() : base) + "/skelvar-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      t.error = ErrnoToOSErr(errno);
      return;
    }
    t.path = pattern;
    // Registered only after a successful mkdtemp, and only once because it runs inside call_once.
    std::atexit(RemoveTemporaryFolder);
  });
  if (t.error != noErr) return t.error;
  *path = t.path;
  return noErr;
}

// Makes every missing folder of path with mode 0700.
OSErr MakeFolders(const std::string& path) {
  // Works from the top down: ParentPath gives "" above "/", which ends the recursion.
  if (IsFolder(path)) return noErr;
  if (Exists(path)) return dirNFErr;
  std::string parent = ParentPath(path);
  if (!parent.empty()) {
    OSErr err = MakeFolders(parent);
    if (err != noErr) return err;
  }
  // EEXIST is allowed because another thread or process may make the folder at the same moment;
  // the IsFolder check then confirms that a folder is there.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return ErrnoToOSErr(errno);
  return IsFolder(path) ? noErr : dirNFErr;
}

}  // namespace

OSErr FindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder, FSVolumeRefNum* foundVRefNum,
                 SInt32* foundDirID) {
  (void)vRefNum;  // one user, one volume: every domain is the user's
  if (foundVRefNum == nullptr || foundDirID == nullptr) return paramErr;
  std::string path;
  switch (folderType) {
    case kPreferencesFolderType: path = XDGFolder("XDG_CONFIG_HOME", ".config"); break;
    case kLogsFolderType: path = XDGFolder("XDG_STATE_HOME", ".local/state"); break;
    case kDomainLibraryFolderType:
    case kApplicationSupportFolderType: path = XDGFolder("XDG_DATA_HOME", ".local/share"); break;
    case kDesktopFolderType: path = NormalizePath(HomeFolder() + "/Desktop"); break;
    case kTemporaryFolderType:
    case kChewableItemsFolderType: {
      OSErr err = TemporaryFolderPath(&path);
      if (err != noErr) return err;
      break;
    }
    default: return fnfErr;
  }
  // The temporary folder may have been removed since it was made, so it too is remade here when
  // createFolder is set.
  if (!IsFolder(path)) {
    if (!createFolder) return fnfErr;
    OSErr err = MakeFolders(path);
    if (err != noErr) return err;
  }
  *foundVRefNum = kFSVolumeRefNum;
  *foundDirID = NodeIDForPath(path);
  return noErr;
}
