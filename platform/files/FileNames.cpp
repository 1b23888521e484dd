// Paths, node IDs, name conversion and file status for the File Manager.
#include "platform/files/FilesInternal.h"

#include "platform/toolbox/DateTimeUtils.h"
#include "platform/toolbox/TextUtils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>

namespace files_impl {

// ---- Paths ----

std::string NormalizePath(std::string_view path) {
  // A relative path is taken from the working directory, or from "/" if that cannot be read. The
  // result is lexical only: symbolic links and ".." are not checked against the disk. For example
  // "a/../b/" in /home becomes "/home/b".
  std::filesystem::path p{std::string(path)};
  if (p.is_relative()) {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    p = (ec ? std::filesystem::path("/") : cwd) / p;
  }
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  // lexically_normal keeps a leading "//"; POSIX lets us fold it.
  while (s.size() > 1 && s[0] == '/' && s[1] == '/') s.erase(0, 1);
  return s.empty() ? std::string("/") : s;
}

// The root's parent is the empty string, which other functions treat as the pseudo-folder above
// the volume. "/a" gives "/" and "/a/b" gives "/a".
std::string ParentPath(const std::string& path) {
  if (path == "/" || path.empty()) return "";
  std::size_t slash = path.rfind('/');
  if (slash == 0 || slash == std::string::npos) return "/";
  return path.substr(0, slash);
}

// The root is its own leaf; a path without a slash is returned whole.
std::string LeafName(const std::string& path) {
  if (path == "/") return path;
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One byte is always left for the terminating NUL. A path with an embedded NUL is refused because
// it would load back truncated. The rest of the buffer is zero-filled, so byte-wise copies carry
// no stale text.
bool StorePath(char (&dst)[kFSPathCapacity], const std::string& path) {
  if (path.size() >= kFSPathCapacity || path.find('\0') != std::string::npos) return false;
  std::memset(dst, 0, sizeof dst);
  std::memcpy(dst, path.data(), path.size());
  return true;
}

// A buffer with no NUL inside its capacity loads as empty, which callers reject as a bad ref.
std::string LoadPath(const char (&src)[kFSPathCapacity]) {
  std::size_t n = strnlen(src, kFSPathCapacity);
  if (n == kFSPathCapacity) return {};
  return std::string(src, n);
}

// ---- Node IDs ----

namespace {

// IDs below this are left to fixed folders such as the root and its parent.
constexpr SInt32 kFirstFreeNodeID = 16;

// The two maps are kept as exact inverses, and are only touched while holding lock.
struct NodeTable {
  std::mutex lock;
  std::unordered_map<std::string, SInt32> byPath{{"/", fsRtDirID}};
  std::unordered_map<SInt32, std::string> byID{{fsRtDirID, "/"}};
  SInt32 next = kFirstFreeNodeID;
};

NodeTable& Nodes() {
  // Never destroyed: a save thread left to end on its own may still name files at exit.
  static NodeTable* const table = new NodeTable;
  return *table;
}

}  // namespace

// A path gets a new ID the first time it is seen, whether or not it exists, and keeps it; IDs are
// never reused. Keys are exact strings, so callers must pass normalised paths or one item can get
// two IDs.
SInt32 NodeIDForPath(const std::string& path) {
  NodeTable& t = Nodes();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.byPath.find(path);
  if (it != t.byPath.end()) return it->second;
  SInt32 id = t.next++;
  t.byPath.emplace(path, id);
  t.byID.emplace(id, path);
  return id;
}

// Only IDs handed out by NodeIDForPath, or the root's, are found.
bool PathForNodeID(SInt32 id, std::string* path) {
  NodeTable& t = Nodes();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.byID.find(id);
  if (it == t.byID.end()) return false;
  *path = it->second;
  return true;
}

// Moves the path and everything below it, keeping their IDs so that specs holding them as parent
// IDs still resolve. Renaming "/a" to "/b" moves "/a/x" to "/b/x". "/ab" does not move, because
// the prefix ends in a slash.
void RenameNodes(const std::string& oldPath, const std::string& newPath) {
  NodeTable& t = Nodes();
  std::lock_guard<std::mutex> hold(t.lock);
  const std::string prefix = oldPath + "/";
  std::vector<std::pair<std::string, SInt32>> moved;
  for (auto it = t.byPath.begin(); it != t.byPath.end();) {
    if (it->first == oldPath || it->first.compare(0, prefix.size(), prefix) == 0) {
      // Every moved ID is re-entered under its new path.
      moved.emplace_back(newPath + it->first.substr(oldPath.size()), it->second);
      it = t.byPath.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [path, id] : moved) {
    // A path that already had its own ID (an item that was replaced) gives it up.
    auto old = t.byPath.find(path);
    if (old != t.byPath.end()) {
      t.byID.erase(old->second);
      t.byPath.erase(old);
    }
    t.byPath.emplace(path, id);
    // Overwrites the old path stored for this ID.
    t.byID[id] = path;
  }
}

// ---- Names ----

namespace {

// Longest name a Mac caller can hold.
constexpr std::size_t kMaxMacName = 63;
// Longest extension, counted in bytes of the disk name, that a shortened name keeps.
constexpr std::size_t kMaxExtension = 16;  // dot included

// Mac name of a disk name without shortening; false when there is no exact form.
bool ExactMacName(const std::string& diskName, std::string* macName) {
  // Mac names use ':' as a separator, so a disk ':' shows as '/' and MacNameToDiskName swaps it
  // back.
  std::string swapped = diskName;
  for (char& c : swapped) {
    if (c == ':') c = '/';
  }
  std::string out;
  if (!UTF8ToMacRoman(swapped, out, 0)) return false;
  *macName = std::move(out);
  return true;
}

// Same conversion as ExactMacName, but passes '?' as the replacement so it always yields a name.
std::string LossyMacName(const std::string& diskName) {
  std::string swapped = diskName;
  for (char& c : swapped) {
    if (c == ':') c = '/';
  }
  std::string out;
  UTF8ToMacRoman(swapped, out, '?');
  return out;
}

// For example, ID 6699 gives "#1A2B".
std::string HexID(SInt32 id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%X", static_cast<unsigned>(id));
  return buf;
}

// A name of an 80-byte stem plus ".txt" with ID 6699 gives 54 stem bytes, then "#1A2B", then
// ".txt": 63 in all. The ID makes the short name unique within the table and lets ChildPath find
// the item again.
std::string ShortMacName(const std::string& diskName, SInt32 id) {
  std::string stem = diskName;
  std::string ext;
  std::size_t dot = diskName.rfind('.');
  if (dot != std::string::npos && dot > 0 && diskName.size() - dot <= kMaxExtension) {
    stem = diskName.substr(0, dot);
    ext = LossyMacName(diskName.substr(dot));
  }
  std::string suffix = HexID(id);
  std::string prefix = LossyMacName(stem);
  std::size_t room = kMaxMacName - suffix.size() - ext.size();
  if (prefix.size() > room) prefix.resize(room);
  return prefix + suffix + ext;
}

// The node ID in a shortened name ("...#1A2B" or "...#1A2B.ext"), or 0.
SInt32 ShortNameID(std::string_view name) {
  std::size_t hash = name.rfind('#');
  if (hash == std::string_view::npos) return 0;
  std::size_t i = hash + 1;
  UInt32 id = 0;
  std::size_t digits = 0;
  while (i < name.size() && std::isxdigit(static_cast<unsigned char>(name[i])) && digits < 8) {
    char c = name[i];
    id = id * 16 + static_cast<UInt32>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                   : (std::toupper(c) - 'A' + 10));
    ++i;
    ++digits;
  }
  if (digits == 0 || (i < name.size() && name[i] != '.')) return 0;
  return static_cast<SInt32>(id);
}

}  // namespace

// The exact conversion is used when it fits in 63 bytes. Otherwise a shortened name carrying the
// node ID is used, which also registers the path in the node table.
std::string MacNameForPath(const std::string& path) {
  if (path == "/") return kFSVolumeName;
  std::string disk = LeafName(path);
  std::string mac;
  if (ExactMacName(disk, &mac) && mac.size() <= kMaxMacName) return mac;
  return ShortMacName(disk, NodeIDForPath(path));
}

// A ':' or a NUL cannot appear in a single Mac name, so either is rejected. "." and ".." are
// rejected because they would name another folder. NAME_MAX is checked against the UTF-8 bytes.
OSErr MacNameToDiskName(std::string_view macName, std::string* diskName) {
  if (macName.empty()) return bdNamErr;
  std::string swapped(macName);
  for (char& c : swapped) {
    if (c == ':' || c == '\0') return bdNamErr;
    if (c == '/') c = ':';
  }
  std::string utf8 = MacRomanToUTF8(swapped);
  if (utf8 == "." || utf8 == ".." || utf8.size() > NAME_MAX) return bdNamErr;
  *diskName = std::move(utf8);
  return noErr;
}

OSErr ChildPath(const std::string& dirPath, std::string_view macName, std::string* path) {
  if (dirPath.empty()) {
    // The volume's parent holds only the root.
    if (macName == kFSVolumeName) {
      path->assign(1, '/');
      return noErr;
    }
    return macName.empty() ? bdNamErr : fnfErr;
  }
  std::string disk;
  OSErr err = MacNameToDiskName(macName, &disk);
  if (err != noErr) return err;
  std::string candidate = dirPath == "/" ? "/" + disk : dirPath + "/" + disk;
  struct stat st;
  // Only when the literal name is absent is it tried as a shortened name. The ID match is accepted
  // only if that item lives in this folder and still shortens to exactly this name, so a stale or
  // copied short name is not resolved.
  if (lstat(candidate.c_str(), &st) != 0) {
    SInt32 id = ShortNameID(macName);
    std::string known;
    if (id != 0 && PathForNodeID(id, &known) && ParentPath(known) == dirPath && MacNameForPath(known) == macName) {
      candidate = known;
    }
  }
  *path = std::move(candidate);
  return noErr;
}

// Zero stands for the default volume; the only other accepted number is kFSVolumeRefNum.
bool IsValidVolume(FSVolumeRefNum vRefNum) { return vRefNum == 0 || vRefNum == kFSVolumeRefNum; }

// fsRtParID gives the empty path of the root's parent. Zero gives the current working directory.
// Any other ID must be known and must still be a folder.
OSErr FolderPath(FSVolumeRefNum vRefNum, SInt32 dirID, std::string* path) {
  if (!IsValidVolume(vRefNum)) return nsvErr;
  if (dirID == fsRtParID) {
    path->clear();
    return noErr;
  }
  std::string p;
  if (dirID == 0) {
    p = NormalizePath(".");
  } else if (!PathForNodeID(dirID, &p)) {
    return dirNFErr;
  }
  if (!IsFolder(p)) return dirNFErr;
  *path = std::move(p);
  return noErr;
}

OSErr SpecPath(const FSSpec& spec, std::string* path) {
  if (!IsValidVolume(spec.vRefNum)) return nsvErr;
  // A Mac name never exceeds 63 bytes, so anything longer is a malformed spec.
  if (spec.name[0] > 63) return bdNamErr;
  std::string name(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
  std::string stored = LoadPath(spec.path);
  // The stored path is used only while it still agrees with the spec's parent ID and name, so a
  // spec whose fields were edited resolves from the fields instead.
  if (!stored.empty() && stored[0] == '/') {
    bool agrees;
    if (stored == "/") {
      agrees = spec.parID == fsRtParID && name == kFSVolumeName;
    } else {
      agrees = NodeIDForPath(ParentPath(stored)) == spec.parID && MacNameForPath(stored) == name;
    }
    if (agrees) {
      *path = std::move(stored);
      return noErr;
    }
  }
  std::string folder;
  OSErr err = FolderPath(spec.vRefNum, spec.parID, &folder);
  if (err != noErr) return err;
  if (name.empty()) {
    if (folder.empty()) return dirNFErr;
    *path = std::move(folder);
    return noErr;
  }
  // Falls back to resolving the name inside the parent folder, including shortened names.
  return ChildPath(folder, name, path);
}

std::string DiskNameOfPath(const std::string& path) { return path == "/" ? std::string(kFSVolumeName) : LeafName(path); }

// The spec is filled whenever the path fits, even for a missing item. The result is fnfErr when
// the parent folder exists and dirNFErr when it does not.
OSErr MakeSpec(const std::string& path, FSSpec* spec) {
  std::memset(spec, 0, sizeof *spec);
  spec->vRefNum = kFSVolumeRefNum;
  // On a path too long to store, the spec stays zeroed apart from its volume.
  if (!StorePath(spec->path, path)) return pathTooLongErr;
  std::string parent = ParentPath(path);
  spec->parID = path == "/" ? fsRtParID : NodeIDForPath(parent);
  SetPascal(spec->name, MacNameForPath(path), 63);
  if (Exists(path)) return noErr;
  return IsFolder(parent) ? fnfErr : dirNFErr;
}

// A null string reads as empty.
std::string PascalString(ConstStr255Param p) {
  if (p == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Truncation counts bytes, and dst must hold maxLength + 1 bytes.
void SetPascal(unsigned char* dst, std::string_view text, std::size_t maxLength) {
  std::size_t n = std::min(text.size(), maxLength);
  dst[0] = static_cast<unsigned char>(n);
  std::memcpy(dst + 1, text.data(), n);
}

// Invalid input becomes U+FFFD one byte at a time, so decoding always advances. Overlong forms,
// surrogate code points and values past U+10FFFF count as invalid. U+1F600 becomes the pair D83D
// DE00.
void UTF8ToHFSUni(std::string_view s, HFSUniStr255* out) {
  std::u16string units;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len != 0 && i + len <= s.size();
    if (ok && len == 1) {
      cp = c;
    } else if (ok) {
      // The lead byte keeps its low 7 - len bits, for example the low five bits of a two-byte
      // lead.
      cp = c & (0x7F >> len);
      for (std::size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        cp = (cp << 6) | (cc & 0x3F);
      }
      static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    }
    if (!ok) {
      cp = 0xFFFD;
      len = 1;
    }
    if (cp >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  // An HFS Unicode name holds at most 255 code units; longer names are cut.
  std::size_t n = std::min<std::size_t>(units.size(), 255);
  // Never end on half of a surrogate pair.
  if (n == 255 && units[254] >= 0xD800 && units[254] <= 0xDBFF) n = 254;
  out->length = static_cast<UInt16>(n);
  for (std::size_t k = 0; k < n; ++k) out->unicode[k] = units[k];
}

// ---- File status ----

OSErr ErrnoToOSErr(int err) {
  // Any errno not listed maps to ioErr.
  switch (err) {
    case 0: return noErr;
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EACCES:
    case EPERM: return permErr;
    case EROFS: return wPrErr;
    case EEXIST: return dupFNErr;
    case ENOSPC:
    case EDQUOT: return dskFulErr;
    case EMFILE:
    case ENFILE: return tmfoErr;
    case ENAMETOOLONG: return bdNamErr;
    case EISDIR: return notAFileErr;
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY: return fBsyErr;
    case EBADF: return rfNumErr;
    case EFBIG: return fsDataTooBigErr;
    case EINVAL: return paramErr;
    case ENOMEM: return memFullErr;
    default: return ioErr;
  }
}

OSErr GetNodeStatus(const std::string& path, NodeStatus* status) {
  struct statx sx;
  // With no flags, statx follows symbolic links, so a link reports its target.
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return ErrnoToOSErr(errno);
  auto ts = [](const struct statx_timestamp& t) {
    timespec r{};
    r.tv_sec = t.tv_sec;
    r.tv_nsec = t.tv_nsec;
    return r;
  };
  status->isDirectory = S_ISDIR(sx.stx_mode);
  // An item counts as locked when nobody has write permission.
  status->isLocked = (sx.stx_mode & 0222) == 0;
  status->size = S_ISREG(sx.stx_mode) ? sx.stx_size : 0;
  // Physical size counts 512-byte blocks. Only regular files report sizes.
  status->physicalSize = S_ISREG(sx.stx_mode) ? sx.stx_blocks * 512 : 0;
  status->mode = sx.stx_mode;
  status->uid = sx.stx_uid;
  status->gid = sx.stx_gid;
  status->device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  status->inode = sx.stx_ino;
  status->modified = ts(sx.stx_mtime);
  status->changed = ts(sx.stx_ctime);
  status->accessed = ts(sx.stx_atime);
  // When the file system gives no birth time, the modification time is used instead.
  status->created = (sx.stx_mask & STATX_BTIME) ? ts(sx.stx_btime) : status->modified;
  return noErr;
}

bool Exists(const std::string& path) {
  struct stat st;
  // The lstat fallback makes a dangling symbolic link count as existing.
  return !path.empty() && (stat(path.c_str(), &st) == 0 || lstat(path.c_str(), &st) == 0);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  // Follows symbolic links, so a link to a folder counts as a folder.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

OSErr ListFolder(const std::string& path, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = opendir(path.c_str());
  // A missing folder is reported as dirNFErr rather than fnfErr.
  if (dir == nullptr) return errno == ENOENT ? OSErr(dirNFErr) : ErrnoToOSErr(errno);
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names->emplace_back(entry->d_name);
  }
  closedir(dir);
  // Sorting by bytes keeps indexed lookups stable between calls while the folder is unchanged.
  std::sort(names->begin(), names->end());
  return noErr;
}

UInt32 LocalMacSeconds(const timespec& t) {
  std::time_t secs = t.tv_sec;
  std::tm local{};
  localtime_r(&secs, &local);
  // The UTC offset in force at that instant shifts the time to local wall-clock seconds. The
  // result is clamped to the unsigned 32-bit range.
  SInt64 mac = static_cast<SInt64>(t.tv_sec) + kMacEpochToUnixEpoch + local.tm_gmtoff;
  return static_cast<UInt32>(std::clamp<SInt64>(mac, 0, 0xFFFFFFFFLL));
}

UTCDateTime UTCFromTimespec(const timespec& t) {
  UTCDateTime r{};
  // Times before the Mac epoch return an all-zero date.
  SInt64 mac = static_cast<SInt64>(t.tv_sec) + kMacEpochToUnixEpoch;
  if (mac < 0) return r;
  r.highSeconds = static_cast<UInt16>((mac >> 32) & 0xFFFF);
  r.lowSeconds = static_cast<UInt32>(mac & 0xFFFFFFFF);
  // The fraction is in 1/65536 of a second: 500000000 ns gives 32768.
  r.fraction = static_cast<UInt16>((static_cast<UInt64>(t.tv_nsec) << 16) / 1000000000ULL);
  return r;
}

}  // namespace files_impl

// A spec that resolves gives its item's disk name. Otherwise the spec name is converted as a Mac
// name, and if that is rejected (for example it holds ':') it is decoded from MacRoman as it
// stands.
std::string FSpGetDiskName(const FSSpec* spec) {
  if (spec == nullptr) return {};
  std::string path;
  if (files_impl::SpecPath(*spec, &path) == noErr) return files_impl::DiskNameOfPath(path);
  // The length byte is capped at the buffer's size.
  const std::size_t length = std::min<std::size_t>(spec->name[0], sizeof spec->name - 1);
  std::string disk;
  if (files_impl::MacNameToDiskName(std::string_view(reinterpret_cast<const char*>(spec->name + 1), length), &disk) ==
      noErr) {
    return disk;
  }
  return MacRomanToUTF8(std::string_view(reinterpret_cast<const char*>(spec->name + 1), length));
}

// An empty or unterminated ref gives an empty name; the root gives the volume name.
std::string FSRefGetDiskName(const FSRef* ref) {
  if (ref == nullptr) return {};
  const std::string path = files_impl::LoadPath(ref->path);
  return path.empty() ? std::string() : files_impl::DiskNameOfPath(path);
}
