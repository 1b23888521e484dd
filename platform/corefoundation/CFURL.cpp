// File URLs: an absolute path and whether it names a folder.
#include "platform/corefoundation/CFInternal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/files/Files.h"

// Keeps the normalized path, the directory flag and the URL text built from both. The text string
// is created once and released in the destructor.
struct CFOpaqueURL final : CFOpaqueObject {
  CFOpaqueURL(std::string path, bool isDirectory, CFStringRef string)
      : CFOpaqueObject(cfimpl::kTypeURL, false),
        path(std::move(path)),
        isDirectory(isDirectory),
        string(string) {}
  ~CFOpaqueURL() override { CFRelease(string); }

  bool Equals(const CFOpaqueObject& other) const override {
    const auto& that = static_cast<const CFOpaqueURL&>(other);
    // The text string is left out because it follows from path and isDirectory.
    return path == that.path && isDirectory == that.isDirectory;
  }
  // Hashes the path alone, which equal URLs always share.
  CFHashCode Hash() const override { return std::hash<std::string>()(path); }
  std::string Describe(bool) const override { return cfimpl::StringToUTF8(string); }

  const std::string path;  // absolute, no repeated or final "/" (except the root itself)
  const bool isDirectory;
  const CFStringRef string;
};

namespace {

// Joins with the working folder when relative, and drops empty components.
std::string NormalPath(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    // getcwd fails with ERANGE when the buffer is too small, so the buffer doubles until the path
    // fits. Any other error yields an empty path, which NewURL turns into null.
    std::vector<char> cwd(4096);
    while (getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE) {
        return std::string();
      }
      cwd.resize(cwd.size() * 2);
    }
    full = std::string(cwd.data()) + "/" + full;
  }
  std::string out;
  out.reserve(full.size());
  // Collapses runs of slashes and then drops a final one, but keeps "." and ".." as they are. With
  // working folder /tmp, "a//b/" becomes "/tmp/a/b".
  for (char c : full) {
    if (c == '/' && !out.empty() && out.back() == '/') {
      continue;
    }
    out += c;
  }
  if (out.size() > 1 && out.back() == '/') {
    out.pop_back();
  }
  return out;
}

std::string URLText(const std::string& path, bool isDirectory) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "file://";
  for (char c : path) {
    auto b = UInt8(c);
    // Letters, digits and the listed punctuation pass through. Every other byte, including UTF-8
    // bytes above 0x7F, is written as %XX, so a space becomes %20.
    bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                 std::strchr("-._~/!$&'()*+,;=:@", b) != nullptr;
    // The b != 0 test is needed because strchr also finds the terminating NUL of its set.
    if (plain && b != 0) {
      text += c;
    } else {
      text += '%';
      text += kHex[b >> 4];
      text += kHex[b & 0x0F];
    }
  }
  if (isDirectory && path != "/") {
    text += '/';
  }
  return text;
}

// A URL of the path; null when the path is unusable (empty, holding a NUL).
CFURLRef NewURL(const std::string& path, bool isDirectory) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    return nullptr;
  }
  std::string normal = NormalPath(path);
  if (normal.empty()) {
    return nullptr;
  }
  std::string text = URLText(normal, isDirectory);
  // Escaping leaves only ASCII bytes in the text, so ASCII decoding accepts it.
  CFStringRef string = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                               CFIndex(text.size()), kCFStringEncodingASCII, false);
  return new CFOpaqueURL(std::move(normal), isDirectory, string);
}

std::string LastComponent(const std::string& path) {
  size_t slash = path.rfind('/');
  // The root is its own last component, and a path with no slash is returned whole.
  if (path == "/" || slash == std::string::npos) {
    return path;
  }
  return path.substr(slash + 1);
}

}  // namespace

namespace cfimpl {

const std::string& URLPath(CFURLRef url) { return url->path; }
CFURLRef CreateURLForPath(const std::string& path, bool isDirectory) {
  return NewURL(path, isDirectory);
}

}  // namespace cfimpl

CFTypeID CFURLGetTypeID() { return cfimpl::kTypeURL; }

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory) {
  // Only POSIX paths are accepted. An empty path is rejected before conversion, so an empty result
  // from StringToUTF8 can only mean failure.
  if (filePath == nullptr || pathStyle != kCFURLPOSIXPathStyle || CFStringGetLength(filePath) == 0) {
    return nullptr;
  }
  std::string path = cfimpl::StringToUTF8(filePath);
  return path.empty() ? nullptr : NewURL(path, isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
  if (buffer == nullptr || bufLen <= 0) {
    return nullptr;
  }
  return NewURL(std::string(reinterpret_cast<const char*>(buffer), size_t(bufLen)), isDirectory);
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory) {
  if (url == nullptr || pathComponent == nullptr) {
    return nullptr;
  }
  std::string component = cfimpl::StringToUTF8(pathComponent);
  if (component.empty() && CFStringGetLength(pathComponent) > 0) {
    return nullptr;  // not convertible
  }
  // NewURL cleans up the join: "/" plus "x" gives "//x", stored as "/x", and an empty component
  // gives "/a/", stored as "/a".
  return NewURL(url->path + "/" + component, isDirectory);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
  if (url == nullptr) {
    return nullptr;
  }
  size_t slash = url->path.rfind('/');
  // A slash at index 0 means the parent is the root, and the root's own parent is the root. The
  // result is always marked as a folder.
  return NewURL(slash == 0 || slash == std::string::npos ? "/" : url->path.substr(0, slash), true);
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef, const FSRef* fsRef) {
  if (fsRef == nullptr) {
    return nullptr;
  }
  std::vector<UInt8> path(kFSPathCapacity);
  if (FSRefMakePath(fsRef, path.data(), UInt32(path.size())) != noErr) {
    return nullptr;
  }
  std::string text(reinterpret_cast<const char*>(path.data()));
  struct stat info {};
  // A path that stat cannot read is treated as a file.
  bool isDirectory = stat(text.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  return NewURL(text, isDirectory);
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef) {
  if (url == nullptr || fsRef == nullptr) {
    return false;
  }
  return FSPathMakeRef(reinterpret_cast<const UInt8*>(url->path.c_str()), fsRef, nullptr) == noErr;
}

CFStringRef CFURLGetString(CFURLRef url) { return url == nullptr ? nullptr : url->string; }

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle) {
  if (url == nullptr || pathStyle != kCFURLPOSIXPathStyle) {
    return nullptr;
  }
  return cfimpl::CreateStringFromUTF8(url->path);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
  if (url == nullptr || buffer == nullptr || maxBufLen <= 0 ||
      url->path.size() >= size_t(maxBufLen)) {
    return false;
  }
  std::memcpy(buffer, url->path.c_str(), url->path.size() + 1);
  return true;
}

Boolean CFURLHasDirectoryPath(CFURLRef url) { return url != nullptr && url->isDirectory; }

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
  return url == nullptr ? nullptr : cfimpl::CreateStringFromUTF8(LastComponent(url->path));
}

CFStringRef CFURLCopyPathExtension(CFURLRef url) {
  if (url == nullptr) {
    return nullptr;
  }
  std::string name = LastComponent(url->path);
  size_t dot = name.rfind('.');
  // A leading dot, as in ".profile", or a final dot gives no extension; "archive.tar.gz" gives
  // "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
    return nullptr;
  }
  return cfimpl::CreateStringFromUTF8(name.substr(dot + 1));
}
