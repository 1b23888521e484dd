// Bundles: folders with an Info.plist and a shared object loaded with dlopen.
#include "platform/corefoundation/CFInternal.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/toolbox/Processes.h"

namespace {

// Returned for a package type or signature that is missing or is not exactly four MacRoman
// characters.
constexpr UInt32 kUnknownCode = FOUR_CHAR_CODE("????");

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "/a/b" gives "/a", while "/a" and a path with no slash both give "/".
std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// "/a/b" gives "b"; a path ending in a slash gives the empty string.
std::string Name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The path, contents and info are fixed at creation. NewBundle or CFBundleGetMainBundle sets
// executable and isProcess before the bundle is handed out. Only handle and reportedNoExecutable
// change afterwards, and only under mutex.
struct CFOpaqueBundle final : CFOpaqueObject {
  CFOpaqueBundle(std::string path, std::string contents, CFDictionaryRef info)
      : CFOpaqueObject(cfimpl::kTypeBundle, false),
        path(std::move(path)),
        contents(std::move(contents)),
        info(info) {}
  ~CFOpaqueBundle() override { CFRelease(info); }  // loaded code stays loaded

  // Locks because CFBundleLoadExecutable may set handle on another thread.
  std::string Describe(bool) const override {
    std::lock_guard lock(mutex);
    return "<CFBundle>{path = " + path + ", loaded = " + (handle != nullptr ? "yes" : "no") + "}";
  }

  const std::string path;      // the bundle folder
  const std::string contents;  // its Contents folder, or the bundle folder when flat
  const CFDictionaryRef info;  // never null
  std::string executable;      // path of the shared object; empty when none is named
  bool isProcess = false;      // the running program's own bundle and executable

  // Guards handle and reportedNoExecutable, and serializes loading so one bundle is never opened
  // twice at once.
  mutable std::mutex mutex;
  void* handle = nullptr;  // from dlopen, once loaded
  // Set after the first missing-executable report, so each bundle reports it only once.
  bool reportedNoExecutable = false;
};

namespace {

// The file's bytes; present is false when there is no file. Reading stops one byte past
// the largest property list accepted, so the parser reports the size.
std::string ReadInfoFile(const std::string& bundlePath, const std::string& file, bool& present) {
  present = false;
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is not reported: present stays false and the caller substitutes an empty
    // dictionary.
    if (errno != ENOENT) {
      cfimpl::ReportProblem("bundle " + bundlePath + ": cannot open Info.plist: " +
                            std::strerror(errno));
    }
    return std::string();
  }
  present = true;
  std::string bytes;
  char buffer[65536];
  // The size check comes before each read, so an oversized file leaves more bytes than
  // kMaxPropertyListSize for the parser to reject.
  while (bytes.size() <= cfimpl::kMaxPropertyListSize) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      cfimpl::ReportProblem("bundle " + bundlePath + ": cannot read Info.plist: " +
                            std::strerror(errno));
      // A read error discards what was read, but present stays true, so the empty text still goes
      // to the parser.
      bytes.clear();
      break;
    }
    if (count == 0) {
      break;
    }
    bytes.append(buffer, size_t(count));
  }
  close(fd);
  return bytes;
}

// Used whenever Info.plist is absent or unusable, which keeps a bundle's info from ever being
// null.
CFDictionaryRef EmptyDictionary() {
  return CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                            &kCFTypeDictionaryValueCallBacks);
}

CFDictionaryRef LoadInfo(const std::string& bundlePath, const std::string& contents) {
  bool present = false;
  std::string bytes = ReadInfoFile(bundlePath, contents + "/Info.plist", present);
  if (!present) {
    return EmptyDictionary();
  }
  std::string error;
  CFDictionaryRef info = cfimpl::CreateDictionaryFromPropertyList(bytes, error);
  // The parser's message is reported and an empty dictionary takes its place, so a bad Info.plist
  // does not stop the bundle from being created.
  if (info == nullptr) {
    cfimpl::ReportProblem("bundle " + bundlePath + ": Info.plist is unusable: " + error);
    return EmptyDictionary();
  }
  return info;
}

// A plain file name, so that an Info.plist cannot point outside the bundle.
bool IsFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Returns null for an empty path or one that is not a directory; otherwise the caller owns the
// returned bundle.
CFBundleRef NewBundle(const std::string& folder) {
  if (folder.empty() || !IsDirectory(folder)) {
    return nullptr;
  }
  std::error_code error;
  // With /home as the working directory, "x/./y/.." becomes "/home/x/". The trailing slash is then
  // dropped, except for the root "/".
  std::string path = std::filesystem::absolute(folder, error).lexically_normal().string();
  if (error || path.empty()) {
    return nullptr;
  }
  if (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  // A folder with Contents is laid out as Contents, Contents/MacOS and Contents/Resources; without
  // one it is flat, with Info.plist and the executable directly inside.
  std::string contents = IsDirectory(path + "/Contents") ? path + "/Contents" : path;
  auto* bundle = new CFOpaqueBundle(path, contents, LoadInfo(path, contents));
  // Only a string that is a plain file name is used. Any other value leaves executable empty,
  // which loading later reports.
  auto name = static_cast<CFStringRef>(
      CFDictionaryGetValue(bundle->info, CFSTR("CFBundleExecutable")));
  if (name != nullptr && CFGetTypeID(name) == CFStringGetTypeID()) {
    std::string file = cfimpl::StringToUTF8(name);
    if (IsFileName(file)) {
      // The executable "Tool" in /x/P.bundle gives /x/P.bundle/Contents/MacOS/Tool, or
      // /x/P.bundle/Tool when the bundle is flat.
      bundle->executable = contents == path ? path + "/" + file : contents + "/MacOS/" + file;
    } else {
      cfimpl::ReportProblem("bundle " + path + ": CFBundleExecutable \"" + file +
                            "\" is not a file name");
    }
  }
  return bundle;
}

CFURLRef CopyFolderURL(const std::string& path) { return cfimpl::CreateURLForPath(path, true); }

// The main bundle and the ones it replaced (kept, since callers do not own them).
struct MainBundleState {
  std::mutex mutex;
  CFBundleRef bundle = nullptr;
  // True once SkelvarSetMainBundlePath was given a path, which then takes precedence over the
  // environment.
  bool overridden = false;
  std::string overridePath;
  std::vector<CFBundleRef> retired;
};

MainBundleState& MainState() {
  // Never deleted, so the state is not destroyed during static destruction.
  static MainBundleState* state = new MainBundleState;  // lives until exit
  return *state;
}

}  // namespace

CFTypeID CFBundleGetTypeID() { return cfimpl::kTypeBundle; }

// Built on the first call and cached until SkelvarSetMainBundlePath retires it. The folder comes
// from the override path first, then SKELVAR_MAIN_BUNDLE, then the running program's location.
CFBundleRef CFBundleGetMainBundle() {
  MainBundleState& state = MainState();
  std::lock_guard lock(state.mutex);
  if (state.bundle != nullptr) {
    return state.bundle;
  }
  const char* fromEnvironment = std::getenv("SKELVAR_MAIN_BUNDLE");
  if (state.overridden) {
    state.bundle = NewBundle(state.overridePath);
  } else if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
    state.bundle = NewBundle(fromEnvironment);
  } else {
    std::string program = GetApplicationPath();
    // An unknown or relative program path returns null without caching anything, so the next call
    // tries again.
    if (program.empty() || program[0] != '/') {
      return nullptr;
    }
    std::string folder = Parent(program);
    std::string contents = Parent(folder);
    // /Apps/S.app/Contents/MacOS/s gives the bundle /Apps/S.app, while /opt/s/bin/s gives
    // /opt/s/bin, the program's own folder.
    bool inTree = Name(folder) == "MacOS" && Name(contents) == "Contents";
    state.bundle = NewBundle(inTree ? Parent(contents) : folder);
    if (state.bundle != nullptr) {
      // The program path replaces whatever CFBundleExecutable named, and isProcess makes loading
      // open the running program itself.
      state.bundle->executable = program;
      state.bundle->isProcess = true;
    }
  }
  return state.bundle;
}

// Retires the current main bundle so the next CFBundleGetMainBundle rebuilds it. A null path hands
// the choice back to the environment and the program location.
void SkelvarSetMainBundlePath(const char* path) {
  MainBundleState& state = MainState();
  std::lock_guard lock(state.mutex);
  if (state.bundle != nullptr) {
    state.retired.push_back(state.bundle);
    state.bundle = nullptr;
  }
  state.overridden = path != nullptr;
  state.overridePath = path == nullptr ? std::string() : std::string(path);
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
  return bundleURL == nullptr ? nullptr : NewBundle(cfimpl::URLPath(bundleURL));
}

// Lists the directory's subfolders whose extension after the last dot equals bundleType (any
// folder when bundleType is null). It returns a new array with a bundle for each folder that could
// be opened, ordered by name.
CFArrayRef CFBundleCreateBundlesFromDirectory(CFAllocatorRef, CFURLRef directoryURL,
                                              CFStringRef bundleType) {
  if (directoryURL == nullptr) {
    return nullptr;
  }
  std::string extension;
  if (bundleType != nullptr) {
    extension = cfimpl::StringToUTF8(bundleType);
    // An empty type string gives null rather than matching every folder.
    if (extension.empty()) {
      return nullptr;
    }
  }
  const std::string& folder = cfimpl::URLPath(directoryURL);
  std::error_code error;
  std::filesystem::directory_iterator items(folder, error);
  // An unreadable directory gives null, not an empty array.
  if (error) {
    return nullptr;
  }
  std::vector<std::string> names;
  for (const auto& item : items) {
    std::string name = item.path().filename().string();
    size_t dot = name.rfind('.');
    // dot > 0 keeps a hidden name such as ".plugin" from matching the extension "plugin".
    bool matches = bundleType == nullptr ||
                   (dot != std::string::npos && dot > 0 && name.substr(dot + 1) == extension);
    // is_directory follows symbolic links, and an error from it counts as not a directory.
    if (matches && item.is_directory(error)) {
      names.push_back(name);
    }
  }
  // Sorting makes the array order independent of the order the directory lists its entries.
  std::sort(names.begin(), names.end());
  CFMutableArrayRef bundles = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const std::string& name : names) {
    // Avoids "//name" when the directory is the root.
    CFBundleRef bundle = NewBundle(folder == "/" ? "/" + name : folder + "/" + name);
    if (bundle != nullptr) {
      CFArrayAppendValue(bundles, bundle);
      // The array retains the bundle through its callbacks, so this release leaves the array as
      // the only owner.
      CFRelease(bundle);
    }
  }
  return bundles;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
  return bundle == nullptr ? nullptr : CopyFolderURL(bundle->path);
}

CFURLRef CFBundleCopySupportFilesDirectoryURL(CFBundleRef bundle) {
  return bundle == nullptr ? nullptr : CopyFolderURL(bundle->contents);
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
  if (bundle == nullptr) {
    return nullptr;
  }
  // A flat bundle keeps its resources in the bundle folder itself. Neither this folder nor PlugIns
  // is checked for existence.
  return CopyFolderURL(bundle->contents == bundle->path ? bundle->path
                                                        : bundle->contents + "/Resources");
}

CFURLRef CFBundleCopyBuiltInPlugInsURL(CFBundleRef bundle) {
  return bundle == nullptr ? nullptr : CopyFolderURL(bundle->contents + "/PlugIns");
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
  // Null when no usable CFBundleExecutable was named.
  if (bundle == nullptr || bundle->executable.empty()) {
    return nullptr;
  }
  return cfimpl::CreateURLForPath(bundle->executable, false);
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) {
  // Returns the bundle's own dictionary without retaining it; the dictionary lives as long as the
  // bundle.
  return bundle == nullptr ? nullptr : bundle->info;
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
  return bundle == nullptr || key == nullptr ? nullptr : CFDictionaryGetValue(bundle->info, key);
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
  CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleIdentifier"));
  // A value that is not a string yields null.
  return CFGetTypeID(value) == CFStringGetTypeID() ? static_cast<CFStringRef>(value) : nullptr;
}

namespace {

// Packs four MacRoman characters, most significant first: "APPL" gives 0x4150504C. The strlen
// check rejects a code shortened by an embedded NUL.
UInt32 FourCharacterValue(CFBundleRef bundle, CFStringRef key) {
  auto value = static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(bundle, key));
  char code[5];
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID() ||
      CFStringGetLength(value) != 4 ||
      !CFStringGetCString(value, code, sizeof code, kCFStringEncodingMacRoman) ||
      std::strlen(code) != 4) {
    return kUnknownCode;
  }
  return (UInt32(UInt8(code[0])) << 24) | (UInt32(UInt8(code[1])) << 16) |
         (UInt32(UInt8(code[2])) << 8) | UInt32(UInt8(code[3]));
}

}  // namespace

void CFBundleGetPackageInfo(CFBundleRef bundle, UInt32* packageType, UInt32* packageCreator) {
  if (packageType != nullptr) {
    *packageType = FourCharacterValue(bundle, CFSTR("CFBundlePackageType"));
  }
  if (packageCreator != nullptr) {
    *packageCreator = FourCharacterValue(bundle, CFSTR("CFBundleSignature"));
  }
}

// Loads once per bundle, and later calls return true from the stored handle. A failed load stores
// nothing, so each later call retries and reports again.
Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
  if (bundle == nullptr) {
    return false;
  }
  std::lock_guard lock(bundle->mutex);
  if (bundle->handle != nullptr) {
    return true;
  }
  if (bundle->executable.empty()) {
    if (!bundle->reportedNoExecutable) {
      cfimpl::ReportProblem("bundle " + bundle->path + ": Info.plist names no CFBundleExecutable");
      bundle->reportedNoExecutable = true;
    }
    return false;
  }
  // Local binding keeps one plug-in's symbols from answering for another's.
  void* handle = bundle->isProcess ? dlopen(nullptr, RTLD_NOW)
                                   : dlopen(bundle->executable.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // Read right after the failing dlopen, so the message belongs to this call.
    const char* reason = dlerror();
    cfimpl::ReportProblem("bundle " + bundle->path + ": cannot load " + bundle->executable + ": " +
                          (reason != nullptr ? reason : "unknown error"));
    return false;
  }
  bundle->handle = handle;
  return true;
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) {
  if (bundle == nullptr) {
    return false;
  }
  std::lock_guard lock(bundle->mutex);
  return bundle->handle != nullptr;
}

// Loads the executable on demand. The lookup then runs under the lock, with a handle that stays
// set once loading has succeeded.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) {
  if (bundle == nullptr || functionName == nullptr || !CFBundleLoadExecutable(bundle)) {
    return nullptr;
  }
  std::string name = cfimpl::StringToUTF8(functionName);
  if (name.empty()) {
    return nullptr;
  }
  std::lock_guard lock(bundle->mutex);
  return dlsym(bundle->handle, name.c_str());
}
