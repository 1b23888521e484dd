/*
 * Keeps a chain of open resource files in memory. Each file is decoded whole when it opens into
 * records that hold their stored bytes, and handles are made on demand and mapped back to their
 * records. Edits made through a handle marked changed are copied into the stored bytes on write,
 * release, detach, dispose or close. WriteFile then encodes the whole file and puts it in place of
 * the old one through a temporary file and a rename. Lookups run from the current file back toward
 * the oldest, and each call leaves its result for ResError.
 */
#include "platform/resources/Resources.h"

#include "platform/files/Files.h"
#include "platform/resources/format/ResourceFileFormat.h"
#include "platform/toolbox/MacMemory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct ResFile;

// One resource of an open file. stored holds what will be written; handle, while it exists, is the
// caller's copy, tied back to this record through the state's map.
struct Resource {
  ResFile* file = nullptr;
  ResType type = 0;
  ResID id = 0;
  std::string name;
  ResAttributes attrs = 0;
  std::vector<UInt8> stored;  // contents as they will be written
  Handle handle = nullptr;
  bool loaded = false;  // the handle holds the contents (not an empty SetResLoad(false) handle)
};

// refNum is unique among the open files. dirty means the stored contents or the resource info
// differ from what was last written.
struct ResFile {
  ResFileRefNum refNum = -1;
  std::string path;
  bool writable = false;
  bool dirty = false;
  UInt16 fileAttrs = 0;
  // Grouped by type, in file order.
  std::vector<std::unique_ptr<Resource>> resources;
};

// Declared here because State's constructor installs it as the hook that runs when a resource
// handle is disposed of.
void OnResourceHandleDisposed(Handle h);

// The single instance lives in S(). With the hook installed, a resource handle disposed of
// anywhere drops out of byHandle and keeps its pending edits.
struct State {
  State() { SetResourceHandleDisposeHook(&OnResourceHandleDisposed); }
  // The handles of the files still open at exit are freed with them (nothing is written).
  ~State() {
    // The hook is cleared first, so the disposals below do not call back into a State that is
    // being destroyed.
    SetResourceHandleDisposeHook(nullptr);
    for (auto& f : chain) {
      for (auto& r : f->resources) {
        if (r->handle != nullptr) {
          SetHandleResourceFlag(r->handle, false);
          DisposeHandle(r->handle);
          r->handle = nullptr;
        }
      }
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  std::vector<std::unique_ptr<ResFile>> chain;  // in opening order: front = oldest
  // 0 means that no file is current.
  ResFileRefNum current = 0;
  // The last number given out; NextRefNum continues from it.
  ResFileRefNum lastRefNum = 0;
  bool resLoad = true;
  // Every handle currently tied to a resource maps to its record; Unhook and the dispose hook
  // remove the entries.
  std::unordered_map<Handle, Resource*> byHandle;
  // When set, WriteReplacing calls it at two stages with the temporary file's path.
  std::function<void(ResourcesTesting::WriteStage, const char*)> writeHook;
};

// Most public calls set this; ResError reads it.
OSErr gResErr = noErr;

State& S() {
  static State state;
  return state;
}

void SetErr(OSErr err) { gResErr = err; }

// A linear search; it gives null for a number no open file holds, 0 included.
ResFile* FindFile(ResFileRefNum refNum) {
  for (auto& f : S().chain) {
    if (f->refNum == refNum) {
      return f.get();
    }
  }
  return nullptr;
}

// Gives chain.size() when the file is not in the chain.
std::size_t IndexOf(const ResFile* file) {
  auto& chain = S().chain;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (chain[i].get() == file) {
      return i;
    }
  }
  return chain.size();
}

// Files searched by the chain calls, current first, then the older ones.
std::vector<ResFile*> SearchOrder() {
  std::vector<ResFile*> order;
  ResFile* cur = FindFile(S().current);
  if (cur == nullptr) {
    return order;
  }
  auto& chain = S().chain;
  // i starts one past the current file's index and is decremented before each use, so the body
  // sees that index down to 0. With chain [A, B, C] and B current, the order is B, A; files opened
  // after the current one are not searched.
  for (std::size_t i = IndexOf(cur) + 1; i-- > 0;) {
    order.push_back(chain[i].get());
  }
  return order;
}

Resource* Lookup(Handle h) {
  if (h == nullptr) {
    return nullptr;
  }
  auto it = S().byHandle.find(h);
  return it == S().byHandle.end() ? nullptr : it->second;
}

// Reads a Pascal string, a length byte followed by that many bytes; null gives an empty name.
std::string NameOf(ConstStr255Param name) {
  if (name == nullptr) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// Compares without regard to case for ASCII letters only, so "Icon" matches a length-prefixed
// "ICON"; bytes above 'z', accented letters included, must match exactly.
bool SameName(const std::string& a, ConstStr255Param b) {
  if (b == nullptr || a.size() != b[0]) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = UInt8(a[i]);
    unsigned char y = b[i + 1];
    if (x >= 'a' && x <= 'z') x = UInt8(x - 32);
    if (y >= 'a' && y <= 'z') y = UInt8(y - 32);
    if (x != y) {
      return false;
    }
  }
  return true;
}

// The first match in file order.
Resource* FindIn(ResFile* f, ResType type, ResID id) {
  for (auto& r : f->resources) {
    if (r->type == type && r->id == id) {
      return r.get();
    }
  }
  return nullptr;
}

Resource* FindNamedIn(ResFile* f, ResType type, ConstStr255Param name) {
  for (auto& r : f->resources) {
    if (r->type == type && SameName(r->name, name)) {
      return r.get();
    }
  }
  return nullptr;
}

// index is 1-based and counts only resources of the given type; index 2 gives the second resource
// of that type in file order.
Resource* FindIndIn(ResFile* f, ResType type, int index) {
  if (index < 1) {
    return nullptr;
  }
  for (auto& r : f->resources) {
    if (r->type == type && --index == 0) {
      return r.get();
    }
  }
  return nullptr;
}

int CountIn(const ResFile* f, ResType type) {
  return int(std::count_if(f->resources.begin(), f->resources.end(),
                           [&](const auto& r) { return r->type == type; }));
}

// Types in the order in which they first appear in the file.
std::vector<ResType> TypesIn(const ResFile* f) {
  std::vector<ResType> types;
  for (auto& r : f->resources) {
    if (std::find(types.begin(), types.end(), r->type) == types.end()) {
      types.push_back(r->type);
    }
  }
  return types;
}

// Sizes the handle to the stored bytes and copies them in. On a memory error, loaded is left as it
// was; empty contents copy nothing.
bool FillHandle(Resource* r) {
  SetHandleSize(r->handle, Size(r->stored.size()));
  if (MemError() != noErr) {
    return false;
  }
  if (!r->stored.empty()) {
    std::memcpy(*r->handle, r->stored.data(), r->stored.size());
  }
  r->loaded = true;
  return true;
}

// The resource's handle, made (and filled when loading is on) on first use.
Handle HandleFor(Resource* r) {
  if (r->handle != nullptr) {
    if (!r->loaded && S().resLoad && !FillHandle(r)) {
      SetErr(memFullErr);
      return nullptr;
    }
    SetErr(noErr);
    return r->handle;
  }
  Handle h = NewEmptyHandle();
  if (h == nullptr) {
    SetErr(memFullErr);
    return nullptr;
  }
  r->handle = h;
  r->loaded = false;
  if (S().resLoad && !FillHandle(r)) {
    r->handle = nullptr;
    DisposeHandle(h);
    SetErr(memFullErr);
    return nullptr;
  }
  // The flag and the map entry are set only after a successful fill, so a handle that failed is
  // never tied to a resource.
  SetHandleResourceFlag(h, true);
  S().byHandle[h] = r;
  SetErr(noErr);
  return h;
}

Handle Answer(Resource* r) {
  if (r == nullptr) {
    SetErr(resNotFound);
    return nullptr;
  }
  return HandleFor(r);
}

// Keeps the handle's contents as the resource's pending contents.
void Snapshot(Resource* r) {
  if (r->handle != nullptr && r->loaded) {
    const Size n = GetHandleSize(r->handle);
    r->stored.assign(reinterpret_cast<UInt8*>(*r->handle),
                     reinterpret_cast<UInt8*>(*r->handle) + n);
  }
  r->attrs = ResAttributes(r->attrs & ~resChanged);
  r->file->dirty = true;
}

// Cuts the tie between a resource and its handle; the handle stays alive.
void Unhook(Resource* r) {
  if (r->handle == nullptr) {
    return;
  }
  S().byHandle.erase(r->handle);
  SetHandleResourceFlag(r->handle, false);
  r->handle = nullptr;
  r->loaded = false;
}

// Handles not tied to a resource are ignored. Pending edits are copied into stored first, so
// disposing of a changed handle does not lose them.
void OnResourceHandleDisposed(Handle h) {
  Resource* r = Lookup(h);
  if (r == nullptr) {
    return;
  }
  if ((r->attrs & resChanged) != 0) {
    Snapshot(r);
  }
  S().byHandle.erase(h);
  r->handle = nullptr;
  r->loaded = false;
}

// Any errno not listed gives ioErr.
OSErr ErrnoToOSErr(int e) {
  switch (e) {
    case ENOENT:
      return fnfErr;
    case EACCES:
    case EPERM:
    case EROFS:
      return permErr;
    case ENOSPC:
    case EDQUOT:
      return dskFulErr;
    case EFBIG:
      return fsDataTooBigErr;
    default:
      return ioErr;
  }
}

// Retries after EINTR and goes on after short writes. On false, errno is the one from the failing
// write.
bool WriteAll(int fd, const UInt8* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

// Copies the user extended attributes (Finder type and creator) of the old file.
void CopyUserXattrs(const std::string& from, int toFd) {
  ssize_t len = ::llistxattr(from.c_str(), nullptr, 0);
  if (len <= 0) {
    return;
  }
  std::vector<char> names(std::size_t(len) + 1, '\0');
  len = ::llistxattr(from.c_str(), names.data(), names.size() - 1);
  if (len <= 0) {
    return;
  }
  // The list holds NUL-terminated names placed end to end.
  for (const char* n = names.data(); n < names.data() + len; n += std::strlen(n) + 1) {
    if (std::strncmp(n, "user.", 5) != 0) {
      continue;
    }
    ssize_t vlen = ::lgetxattr(from.c_str(), n, nullptr, 0);
    if (vlen < 0) {
      continue;
    }
    std::vector<char> value(std::size_t(vlen) + 1);
    vlen = ::lgetxattr(from.c_str(), n, value.data(), value.size());
    if (vlen >= 0) {
      ::fsetxattr(toFd, n, value.data(), std::size_t(vlen), 0);
    }
  }
}

// Six letters and digits for a temporary name, different on every call.
std::string UniqueTail() {
  // Mixes a counter, multiplied by an odd constant, with the process ID and the clock, then takes
  // six base-62 digits from the low end. The caller still retries when a name clashes.
  static std::atomic<UInt64> counter{0};
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  UInt64 value = (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^ UInt64(::getpid()) ^
                 UInt64(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string tail(6, '0');
  for (char& c : tail) {
    c = kDigits[value % 62];
    value /= 62;
  }
  return tail;
}

// Writes the bytes to a temporary file beside path, then renames it over path. The
// temporary file's name, ".<name>.<process ID>-XXXXXX", tells whose write left it. It
// is made anew, never through a link, readable by this user alone, and everything after
// goes through its descriptor: the replaced file's owner (or its group where the process
// may not give files away), attributes and permissions, the contents, the flush. The
// name is renamed only while it still leads to that file.
OSErr WriteReplacing(const std::string& path, const std::vector<UInt8>& bytes) {
  const fs::path p(path);
  const std::string dir = p.parent_path().empty() ? "." : p.parent_path().string();
  const std::string leaf = p.filename().string();
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    return ErrnoToOSErr(errno);
  }
  std::string temp;
  int fd = -1;
  // Up to 100 names are tried. Only EEXIST leads to another try; any other error stops the loop.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = "." + leaf + "." + std::to_string(::getpid()) + "-" + UniqueTail();
    fd = ::openat(dfd, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    const int e = errno;
    ::close(dfd);
    return ErrnoToOSErr(e);
  }
  // The temporary file's device and inode, compared later to confirm that its name still leads to
  // this file.
  struct stat made{};
  ::fstat(fd, &made);
  // Removes the temporary name while it is still this write's file.
  auto dropTemp = [&] {
    struct stat now{};
    if (::fstatat(dfd, temp.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == made.st_dev &&
        now.st_ino == made.st_ino) {
      ::unlinkat(dfd, temp.c_str(), 0);
    }
  };
  auto fail = [&](int e) {
    ::close(fd);
    dropTemp();
    ::close(dfd);
    return ErrnoToOSErr(e);
  };
  struct stat old{};
  // Owner, group and attributes are copied only when the old name is a regular file, not followed
  // through a link. Otherwise the new file keeps mode 0600 and the process's owner.
  if (::fstatat(dfd, leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
    // If giving the file to the old owner fails, only the group is set.
    if ((old.st_uid != made.st_uid || old.st_gid != made.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
      (void)::fchown(fd, uid_t(-1), old.st_gid);
    }
    CopyUserXattrs(path, fd);
  }
  const std::string tempPath = dir + "/" + temp;
  auto& hook = S().writeHook;
  // The write is split so the hook can run midway; 10 bytes are written as 5, then the hook, then
  // 5.
  const std::size_t half = bytes.size() / 2;
  if (!WriteAll(fd, bytes.data(), half)) {
    return fail(errno);
  }
  if (hook) {
    hook(ResourcesTesting::WriteStage::HalfWritten, tempPath.c_str());
  }
  // The replaced file's permissions once the contents are complete.
  if (!WriteAll(fd, bytes.data() + half, bytes.size() - half) ||
      (S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0) || ::fsync(fd) != 0) {
    return fail(errno);
  }
  if (hook) {
    hook(ResourcesTesting::WriteStage::BeforeRename, tempPath.c_str());
  }
  if (::close(fd) != 0) {
    const int e = errno;
    dropTemp();
    ::close(dfd);
    return ErrnoToOSErr(e);
  }
  // The identity is checked again just before renaming; if the name now leads elsewhere, nothing
  // is renamed and ioErr is returned.
  struct stat now{};
  if (::fstatat(dfd, temp.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != made.st_dev ||
      now.st_ino != made.st_ino) {
    ::close(dfd);
    return ioErr;  // another's file took the name: it never replaces this one
  }
  if (::renameat(dfd, temp.c_str(), dfd, leaf.c_str()) != 0) {
    const int e = errno;
    dropTemp();
    ::close(dfd);
    return ErrnoToOSErr(e);
  }
  ::fsync(dfd);
  ::close(dfd);
  return noErr;
}

// Reads to end of file in 64 KiB chunks. out is cleared only once the file has opened, and on a
// read error it holds whatever was read so far.
OSErr ReadWhole(const std::string& path, std::vector<UInt8>& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return ErrnoToOSErr(errno);
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return ErrnoToOSErr(e);
  }
  out.clear();
  UInt8 buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      int e = errno;
      ::close(fd);
      return ErrnoToOSErr(e);
    }
    if (n == 0) {
      break;
    }
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return noErr;
}

// Needs write access to the file, and write and search access to its directory, since
// WriteReplacing creates and renames names there.
bool CanWrite(const std::string& path) {
  const fs::path p(path);
  const std::string dir = p.parent_path().empty() ? "." : p.parent_path().string();
  return ::access(path.c_str(), W_OK) == 0 && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// Numbers run from 1 to 0x7FFF and wrap, skipping any that an open file holds; after 0x7FFF comes
// 1. When every number is taken the result is -1.
ResFileRefNum NextRefNum() {
  State& s = S();
  for (int tries = 0; tries < 0x7FFF; ++tries) {
    s.lastRefNum = ResFileRefNum(s.lastRefNum >= 0x7FFF ? 1 : s.lastRefNum + 1);
    if (FindFile(s.lastRefNum) == nullptr) {
      return s.lastRefNum;
    }
  }
  return -1;
}

// Snapshots come first, so edits still in handles reach stored and mark the file dirty. A file
// that is not dirty returns noErr even when read-only; dirty is cleared only after a successful
// write.
OSErr WriteFile(ResFile* f) {
  for (auto& r : f->resources) {
    if ((r->attrs & resChanged) != 0) {
      Snapshot(r.get());
    }
  }
  if (!f->dirty) {
    return noErr;
  }
  if (!f->writable) {
    return wrPermErr;
  }
  ResourceFileFormat::Image image;
  image.fileAttributes = f->fileAttrs;
  image.entries.reserve(f->resources.size());
  for (auto& r : f->resources) {
    // Only the low byte of the attributes is written.
    image.entries.push_back({r->type, r->id, r->name, UInt8(r->attrs), r->stored});
  }
  OSErr err = WriteReplacing(f->path, ResourceFileFormat::Encode(image));
  if (err == noErr) {
    f->dirty = false;
  }
  return err;
}

// The current file when it may be changed, else null with ResError set.
ResFile* WritableCurrent(OSErr missing) {
  ResFile* f = FindFile(S().current);
  if (f == nullptr) {
    SetErr(missing);
    return nullptr;
  }
  if (!f->writable) {
    SetErr(wrPermErr);
    return nullptr;
  }
  return f;
}

// A resource that may be changed, else null with ResError set.
Resource* ChangeableResource(Handle h, OSErr missing) {
  Resource* r = Lookup(h);
  if (r == nullptr) {
    SetErr(missing);
    return nullptr;
  }
  if (!r->file->writable) {
    SetErr(wrPermErr);
    return nullptr;
  }
  return r;
}

}  // namespace

OSErr ResError() { return gResErr; }

ResFileRefNum CurResFile() {
  SetErr(noErr);
  return S().current;
}

// 0 makes the oldest open file current, or no file when the chain is empty.
void UseResFile(ResFileRefNum refNum) {
  State& s = S();
  if (refNum == 0) {
    s.current = s.chain.empty() ? 0 : s.chain.front()->refNum;
    SetErr(noErr);
    return;
  }
  if (FindFile(refNum) == nullptr) {
    SetErr(resFNotFound);
    return;
  }
  s.current = refNum;
  SetErr(noErr);
}

// -1 for a handle that is not tied to a resource.
ResFileRefNum HomeResFile(Handle theResource) {
  Resource* r = Lookup(theResource);
  if (r == nullptr) {
    SetErr(resNotFound);
    return -1;
  }
  SetErr(noErr);
  return r->file->refNum;
}

// permission runs from 0 to 4: 1 opens read-only, 2 and above require write access, and 0 is
// writable when the file system allows it. Paths are made canonical, so the same file reached by
// another path gives back the open refNum without being read again and without changing the
// current file.
ResFileRefNum OpenResFile(const char* path, SInt8 permission) {
  if (path == nullptr || *path == '\0' || permission < 0 || permission > 4) {
    SetErr(paramErr);
    return -1;
  }
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (!fs::exists(st)) {
    SetErr(fnfErr);
    return -1;
  }
  if (!fs::is_regular_file(st)) {
    SetErr(notAFileErr);
    return -1;
  }
  const std::string canonical = fs::canonical(path, ec).string();
  if (ec) {
    SetErr(ioErr);
    return -1;
  }
  for (auto& f : S().chain) {
    if (f->path == canonical) {
      // A file opened for reading may be reopened for writing when the file allows it.
      if (permission >= 2 && !f->writable) {
        if (!CanWrite(canonical)) {
          SetErr(permErr);
          return -1;
        }
        f->writable = true;
      }
      SetErr(noErr);
      return f->refNum;
    }
  }
  if (::access(canonical.c_str(), R_OK) != 0) {
    SetErr(permErr);
    return -1;
  }
  const bool writable = CanWrite(canonical);
  if (permission >= 2 && !writable) {
    SetErr(permErr);
    return -1;
  }

  std::vector<UInt8> bytes;
  // Read and decode errors are passed on to ResError unchanged.
  OSErr err = ReadWhole(canonical, bytes);
  ResourceFileFormat::Image image;
  if (err == noErr) {
    err = ResourceFileFormat::Decode(bytes.data(), bytes.size(), image);
  }
  if (err != noErr) {
    SetErr(err);
    return -1;
  }
  const ResFileRefNum refNum = NextRefNum();
  if (refNum < 0) {
    SetErr(tmfoErr);
    return -1;
  }
  auto file = std::make_unique<ResFile>();
  file->refNum = refNum;
  file->path = canonical;
  file->writable = permission != 1 && writable;
  file->fileAttrs = image.fileAttributes;
  for (auto& e : image.entries) {
    auto r = std::make_unique<Resource>();
    r->file = file.get();
    r->type = e.type;
    r->id = e.id;
    r->name = std::move(e.name);
    r->attrs = e.attributes;
    r->stored = std::move(e.data);
    file->resources.push_back(std::move(r));
  }
  // The new file goes at the newest end of the chain and becomes current.
  S().chain.push_back(std::move(file));
  S().current = refNum;
  SetErr(noErr);
  return refNum;
}

// Refuses with dupFNErr when the path exists and is not a regular file or is not empty. A missing
// or empty file gets an encoded empty image; the mode 0666 is reduced by the umask.
void CreateResFile(const char* path) {
  if (path == nullptr || *path == '\0') {
    SetErr(paramErr);
    return;
  }
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (fs::exists(st) && (!fs::is_regular_file(st) || fs::file_size(path, ec) != 0)) {
    SetErr(dupFNErr);
    return;
  }
  const std::vector<UInt8> bytes = ResourceFileFormat::Encode({});
  // A new or empty file has nothing to protect, so it is written in place.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetErr(ErrnoToOSErr(errno));
    return;
  }
  if (!WriteAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    SetErr(ErrnoToOSErr(e));
    return;
  }
  SetErr(::close(fd) == 0 ? OSErr(noErr) : ErrnoToOSErr(errno));
}

ResFileRefNum FSpOpenResFile(const FSSpec* spec, SInt8 permission) {
  UInt8 path[kFSPathCapacity];
  const OSErr err = spec == nullptr ? OSErr(paramErr) : FSpMakePath(spec, path, sizeof path);
  if (err != noErr) {
    SetErr(err);
    return -1;
  }
  return OpenResFile(reinterpret_cast<const char*>(path), permission);
}

// FSpCreate runs only when the path does not exist; for an existing file, CreateResFile alone
// decides, and it refuses a non-empty one.
void FSpCreateResFile(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag) {
  UInt8 path[kFSPathCapacity];
  const OSErr err = spec == nullptr ? OSErr(paramErr) : FSpMakePath(spec, path, sizeof path);
  if (err != noErr) {
    SetErr(err);
    return;
  }
  // A new file gets its Finder type and creator from the File Manager.
  std::error_code ec;
  if (!fs::exists(reinterpret_cast<const char*>(path), ec)) {
    const OSErr created = FSpCreate(spec, creator, fileType, scriptTag);
    if (created != noErr) {
      SetErr(created);
      return;
    }
  }
  CreateResFile(reinterpret_cast<const char*>(path));
}

ResFileRefNum FSOpenResFile(const FSRef* ref, SInt8 permission) {
  UInt8 path[kFSPathCapacity];
  const OSErr err = ref == nullptr ? OSErr(paramErr) : FSRefMakePath(ref, path, sizeof path);
  if (err != noErr) {
    SetErr(err);
    return -1;
  }
  return OpenResFile(reinterpret_cast<const char*>(path), permission);
}

// The name arguments are not used; refNum receives -1 on failure.
OSErr FSOpenResourceFile(const FSRef* ref, UniCharCount, const UniChar*, SInt8 permissions,
                         ResFileRefNum* refNum) {
  const ResFileRefNum result = FSOpenResFile(ref, permissions);
  if (refNum != nullptr) {
    *refNum = result;
  }
  return ResError();
}

// The file is written first, but it closes even when the write fails, and that error is what
// ResError then gives. Handles are unhooked before disposal, so the hook does not snapshot into a
// file that is going away. The current file becomes the next older one; when the oldest closes,
// the one after it; when the last closes, 0.
void CloseResFile(ResFileRefNum refNum) {
  State& s = S();
  ResFile* f = FindFile(refNum);
  if (f == nullptr) {
    SetErr(resFNotFound);
    return;
  }
  const OSErr err = WriteFile(f);
  for (auto& r : f->resources) {
    if (r->handle != nullptr) {
      Handle h = r->handle;
      Unhook(r.get());
      DisposeHandle(h);
    }
  }
  const std::size_t index = IndexOf(f);
  if (s.current == refNum) {
    if (index > 0) {
      s.current = s.chain[index - 1]->refNum;
    } else {
      s.current = s.chain.size() > 1 ? s.chain[1]->refNum : 0;
    }
  }
  s.chain.erase(s.chain.begin() + std::ptrdiff_t(index));
  SetErr(err);
}

// Writes the file without closing it.
void UpdateResFile(ResFileRefNum refNum) {
  ResFile* f = FindFile(refNum);
  if (f == nullptr) {
    SetErr(resFNotFound);
    return;
  }
  SetErr(WriteFile(f));
}

// Searches only the current file.
Handle Get1Resource(ResType theType, ResID theID) {
  ResFile* f = FindFile(S().current);
  return Answer(f == nullptr ? nullptr : FindIn(f, theType, theID));
}

// The first match in search order, so a nearer file hides an older one's resource with the same
// type and ID.
Handle GetResource(ResType theType, ResID theID) {
  for (ResFile* f : SearchOrder()) {
    if (Resource* r = FindIn(f, theType, theID)) {
      return HandleFor(r);
    }
  }
  return Answer(nullptr);
}

Handle Get1NamedResource(ResType theType, ConstStr255Param name) {
  ResFile* f = FindFile(S().current);
  return Answer(f == nullptr ? nullptr : FindNamedIn(f, theType, name));
}

Handle GetNamedResource(ResType theType, ConstStr255Param name) {
  for (ResFile* f : SearchOrder()) {
    if (Resource* r = FindNamedIn(f, theType, name)) {
      return HandleFor(r);
    }
  }
  return Answer(nullptr);
}

Handle Get1IndResource(ResType theType, ResourceIndex index) {
  ResFile* f = FindFile(S().current);
  return Answer(f == nullptr ? nullptr : FindIndIn(f, theType, index));
}

// With the current file holding 'ICON' 128 and an older file holding 128 and 129, index 2 gives
// the older 129. An index below 1 never reaches 0 and gives resNotFound.
Handle GetIndResource(ResType theType, ResourceIndex index) {
  // Counts through the chain; a type and ID hidden by a nearer file counts once.
  int left = index;
  std::vector<ResID> seen;
  for (ResFile* f : SearchOrder()) {
    for (auto& r : f->resources) {
      if (r->type != theType || std::find(seen.begin(), seen.end(), r->id) != seen.end()) {
        continue;
      }
      seen.push_back(r->id);
      if (--left == 0) {
        return HandleFor(r.get());
      }
    }
  }
  return Answer(nullptr);
}

ResourceCount Count1Resources(ResType theType) {
  ResFile* f = FindFile(S().current);
  SetErr(noErr);
  return ResourceCount(f == nullptr ? 0 : CountIn(f, theType));
}

// Counts distinct IDs of the type across the search order, so a hidden resource counts once.
ResourceCount CountResources(ResType theType) {
  std::vector<ResID> seen;
  for (ResFile* f : SearchOrder()) {
    for (auto& r : f->resources) {
      if (r->type == theType && std::find(seen.begin(), seen.end(), r->id) == seen.end()) {
        seen.push_back(r->id);
      }
    }
  }
  SetErr(noErr);
  return ResourceCount(seen.size());
}

ResourceCount Count1Types() {
  ResFile* f = FindFile(S().current);
  SetErr(noErr);
  return ResourceCount(f == nullptr ? 0 : TypesIn(f).size());
}

ResourceCount CountTypes() {
  std::vector<ResType> all;
  for (ResFile* f : SearchOrder()) {
    for (ResType t : TypesIn(f)) {
      if (std::find(all.begin(), all.end(), t) == all.end()) {
        all.push_back(t);
      }
    }
  }
  SetErr(noErr);
  return ResourceCount(all.size());
}

// An index out of range gives type 0 and resNotFound.
void Get1IndType(ResType* theType, ResourceIndex index) {
  ResFile* f = FindFile(S().current);
  const std::vector<ResType> types = f == nullptr ? std::vector<ResType>{} : TypesIn(f);
  const bool ok = index >= 1 && std::size_t(index) <= types.size();
  if (theType != nullptr) {
    *theType = ok ? types[std::size_t(index) - 1] : 0;
  }
  SetErr(ok ? noErr : resNotFound);
}

void GetIndType(ResType* theType, ResourceIndex index) {
  std::vector<ResType> all;
  for (ResFile* f : SearchOrder()) {
    for (ResType t : TypesIn(f)) {
      if (std::find(all.begin(), all.end(), t) == all.end()) {
        all.push_back(t);
      }
    }
  }
  const bool ok = index >= 1 && std::size_t(index) <= all.size();
  if (theType != nullptr) {
    *theType = ok ? all[std::size_t(index) - 1] : 0;
  }
  SetErr(ok ? noErr : resNotFound);
}

// The first ID from 128 upward that no searched file uses for the type; when all are used, 0 with
// addResFailed.
ResID UniqueID(ResType theType) {
  const std::vector<ResFile*> order = SearchOrder();
  for (int id = 128; id <= 0x7FFF; ++id) {
    bool used = false;
    for (ResFile* f : order) {
      used = used || FindIn(f, theType, ResID(id)) != nullptr;
    }
    if (!used) {
      SetErr(noErr);
      return ResID(id);
    }
  }
  SetErr(addResFailed);
  return 0;
}

// With no current file, 128 is returned.
ResID Unique1ID(ResType theType) {
  ResFile* f = FindFile(S().current);
  for (int id = 128; id <= 0x7FFF; ++id) {
    if (f == nullptr || FindIn(f, theType, ResID(id)) == nullptr) {
      SetErr(noErr);
      return ResID(id);
    }
  }
  SetErr(addResFailed);
  return 0;
}

// Affects only handles made or filled later by HandleFor.
void SetResLoad(Boolean load) {
  S().resLoad = load != 0;
  SetErr(noErr);
}

void LoadResource(Handle theResource) {
  Resource* r = Lookup(theResource);
  if (r == nullptr) {
    SetErr(resNotFound);
    return;
  }
  // A handle that is already loaded is left alone, so edits in it are kept.
  if (!r->loaded && !FillHandle(r)) {
    SetErr(memFullErr);
    return;
  }
  SetErr(noErr);
}

// Pending edits go into stored first, and the handle is unhooked before disposal, so the dispose
// hook finds nothing to do.
void ReleaseResource(Handle theResource) {
  Resource* r = Lookup(theResource);
  if (r == nullptr) {
    SetErr(resNotFound);
    return;
  }
  if ((r->attrs & resChanged) != 0) {
    Snapshot(r);
  }
  Unhook(r);
  DisposeHandle(theResource);
  SetErr(noErr);
}

// The handle is filled, so the caller keeps the full contents, and is then no longer a resource. A
// later Get call makes a new handle from stored.
void DetachResource(Handle theResource) {
  Resource* r = Lookup(theResource);
  if (r == nullptr) {
    SetErr(resNotFound);
    return;
  }
  if ((r->attrs & resChanged) != 0) {
    Snapshot(r);
  }
  if (!r->loaded) {
    FillHandle(r);
  }
  Unhook(r);
  SetErr(noErr);
}

void GetResInfo(Handle theResource, ResID* theID, ResType* theType, StringPtr name) {
  Resource* r = Lookup(theResource);
  if (r == nullptr) {
    SetErr(resNotFound);
    return;
  }
  if (theID != nullptr) {
    *theID = r->id;
  }
  if (theType != nullptr) {
    *theType = r->type;
  }
  if (name != nullptr) {
    // Names longer than 255 bytes are cut to fit the Pascal string.
    const std::size_t n = std::min<std::size_t>(r->name.size(), 255);
    name[0] = UInt8(n);
    std::memcpy(name + 1, r->name.data(), n);
  }
  SetErr(noErr);
}

// Refused for protected resources and for an ID that another resource of the same type in the same
// file holds; keeping the same ID is allowed, and a null name keeps the old name.
void SetResInfo(Handle theResource, ResID theID, ConstStr255Param name) {
  Resource* r = ChangeableResource(theResource, resNotFound);
  if (r == nullptr) {
    return;
  }
  if ((r->attrs & resProtected) != 0) {
    SetErr(resAttrErr);
    return;
  }
  Resource* other = FindIn(r->file, r->type, theID);
  if (other != nullptr && other != r) {
    SetErr(resAttrErr);
    return;
  }
  r->id = theID;
  if (name != nullptr) {
    r->name = NameOf(name);
  }
  r->file->dirty = true;
  SetErr(noErr);
}

ResAttributes GetResAttrs(Handle theResource) {
  Resource* r = Lookup(theResource);
  if (r == nullptr) {
    SetErr(resNotFound);
    return 0;
  }
  SetErr(noErr);
  return r->attrs;
}

void SetResAttrs(Handle theResource, ResAttributes attrs) {
  Resource* r = ChangeableResource(theResource, resNotFound);
  if (r == nullptr) {
    return;
  }
  // resChanged keeps its current state whatever attrs holds, and only the low 8 bits are kept.
  r->attrs = ResAttributes((attrs & ~resChanged & 0xFF) | (r->attrs & resChanged));
  r->file->dirty = true;
  SetErr(noErr);
}

// The size of the stored bytes, not of the handle.
long GetResourceSizeOnDisk(Handle theResource) {
  Resource* r = Lookup(theResource);
  if (r == nullptr) {
    SetErr(resNotFound);
    return -1;
  }
  SetErr(noErr);
  return long(r->stored.size());
}

// The larger of the stored size and, when loaded, the handle's size.
long GetMaxResourceSize(Handle theResource) {
  Resource* r = Lookup(theResource);
  if (r == nullptr) {
    SetErr(resNotFound);
    return -1;
  }
  long size = long(r->stored.size());
  if (r->loaded) {
    size = std::max<long>(size, GetHandleSize(theResource));
  }
  SetErr(noErr);
  return size;
}

// The handle must be valid and not already a resource; it then belongs to the resource. It starts
// marked changed, so the next write copies its contents into stored.
void AddResource(Handle theData, ResType theType, ResID theID, ConstStr255Param name) {
  if (theData == nullptr || !IsHandleValid(theData) || Lookup(theData) != nullptr) {
    SetErr(addResFailed);
    return;
  }
  ResFile* f = WritableCurrent(addResFailed);
  if (f == nullptr) {
    return;
  }
  if (FindIn(f, theType, theID) != nullptr) {
    SetErr(addResFailed);
    return;
  }
  auto r = std::make_unique<Resource>();
  r->file = f;
  r->type = theType;
  r->id = theID;
  r->name = NameOf(name);
  r->attrs = resChanged;
  r->handle = theData;
  r->loaded = true;
  SetHandleResourceFlag(theData, true);
  S().byHandle[theData] = r.get();
  // Keep the resources of one type together.
  auto last = std::find_if(f->resources.rbegin(), f->resources.rend(),
                           [&](const auto& x) { return x->type == theType; });
  // base() of the reverse iterator points just past the last resource of the type; with none, the
  // new one goes at the end.
  f->resources.insert(last == f->resources.rend() ? f->resources.end() : last.base(),
                      std::move(r));
  f->dirty = true;
  SetErr(noErr);
}

// Only marks the resource; its contents are copied on write, release, detach, dispose or close.
void ChangedResource(Handle theResource) {
  Resource* r = ChangeableResource(theResource, resNotFound);
  if (r == nullptr) {
    return;
  }
  if ((r->attrs & resProtected) != 0) {
    SetErr(resAttrErr);
    return;
  }
  r->attrs = ResAttributes(r->attrs | resChanged);
  r->file->dirty = true;
  SetErr(noErr);
}

void RemoveResource(Handle theResource) {
  Resource* r = ChangeableResource(theResource, rmvResFailed);
  if (r == nullptr) {
    return;
  }
  if ((r->attrs & resProtected) != 0) {
    SetErr(rmvResFailed);
    return;
  }
  ResFile* f = r->file;
  // The handle is unhooked but not disposed of; it stays with the caller.
  Unhook(r);
  f->resources.erase(std::find_if(f->resources.begin(), f->resources.end(),
                                  [&](const auto& x) { return x.get() == r; }));
  f->dirty = true;
  SetErr(noErr);
}

// Copies the handle into stored only; the file on disk changes at UpdateResFile or CloseResFile.
// An unchanged resource gives noErr even in a read-only file.
void WriteResource(Handle theResource) {
  Resource* r = Lookup(theResource);
  if (r == nullptr) {
    SetErr(resNotFound);
    return;
  }
  if ((r->attrs & resChanged) != 0) {
    if (!r->file->writable) {
      SetErr(wrPermErr);
      return;
    }
    Snapshot(r);
  }
  SetErr(noErr);
}

// The list is a big-endian 2-byte count followed by Pascal strings, indexed from 1. Bytes 00 02,
// 03 'a' 'b' 'c', 01 'd' give "d" for index 2. A missing resource leaves an empty string and
// GetResource's error.
void GetIndString(Str255 theString, SInt16 strListID, SInt16 index) {
  if (theString == nullptr) {
    return;
  }
  theString[0] = 0;
  Handle h = GetResource('STR#', strListID);
  if (h == nullptr) {
    return;
  }
  const Size size = GetHandleSize(h);
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  if (size < 2 || index < 1) {
    SetErr(resNotFound);
    return;
  }
  const int count = (p[0] << 8) | p[1];
  Size pos = 2;
  for (int i = 1; i <= count && pos < size; ++i) {
    const Size len = p[pos];
    if (pos + 1 + len > size) {
      break;  // a damaged list: items past this point are missing
    }
    if (i == index) {
      theString[0] = UInt8(len);
      std::memcpy(theString + 1, p + pos + 1, std::size_t(len));
      SetErr(noErr);
      return;
    }
    pos += 1 + len;
  }
  SetErr(resNotFound);
}

StringHandle GetString(SInt16 stringID) {
  return reinterpret_cast<StringHandle>(GetResource('STR ', stringID));
}

namespace ResourcesTesting {

void SetWriteHook(std::function<void(WriteStage, const char*)> hook) {
  S().writeHook = std::move(hook);
}

// Closes every file without writing. lastRefNum is not reset, so later numbers continue from it.
void Reset() {
  State& s = S();
  for (auto& f : s.chain) {
    for (auto& r : f->resources) {
      if (r->handle != nullptr) {
        Handle h = r->handle;
        Unhook(r.get());
        DisposeHandle(h);
      }
    }
  }
  s.chain.clear();
  s.current = 0;
  s.resLoad = true;
  s.writeHook = nullptr;
  gResErr = noErr;
}

}  // namespace ResourcesTesting
