#include "shared2/mac/ULeftTemporaryFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/files/Files.h"
#include "shared2/mac/UFileUtils.h"

namespace {

constexpr size_t kMostRecordBytes = 1 << 20;

struct SRecordPlace {
  std::mutex lock;
  std::string set;
};

SRecordPlace& Place() {
  // Never destroyed: a save left at exit may still look at it.
  static SRecordPlace* const place = new SRecordPlace;
  return *place;
}

std::string FindRecordPath() {
  FSVolumeRefNum vRefNum = 0;
  SInt32 dirID = 0;
  if (FindFolder(kUserDomain, kPreferencesFolderType, true, &vRefNum, &dirID) != noErr) return std::string();
  Str255 name;
  name[0] = UInt8(std::strlen(kLeftTemporaryRecordName));
  std::memcpy(name + 1, kLeftTemporaryRecordName, name[0]);
  FSSpec spec{};
  const OSErr err = FSMakeFSSpec(vRefNum, dirID, name, &spec);
  if (err != noErr && err != fnfErr) return std::string();
  UInt8 path[kFSPathCapacity];
  if (FSpMakePath(&spec, path, sizeof path) != noErr) return std::string();
  return reinterpret_cast<const char*>(path);
}

// Entries are the two paths, each ended by a NUL (no path holds one).
std::string Encode(const std::vector<SLeftTemporary>& entries) {
  std::string bytes;
  for (const SLeftTemporary& entry : entries) {
    bytes += entry.temporary;
    bytes += '\0';
    bytes += entry.file;
    bytes += '\0';
  }
  return bytes;
}

std::vector<SLeftTemporary> ReadFrom(const std::string& recordPath) {
  std::vector<SLeftTemporary> entries;
  // Without waiting on something other than a plain file at the name (a FIFO would hold
  // the start), and no more than a record of many entries can hold.
  const int fd = ::open(recordPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return entries;
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return entries;
  }
  std::string bytes;
  char chunk[4096];
  while (bytes.size() < kMostRecordBytes) {
    const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, kMostRecordBytes - bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(chunk, size_t(got));
  }
  ::close(fd);
  std::vector<std::string> paths;
  for (size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    paths.push_back(bytes.substr(start, end - start));
  }
  // A pair cut short is no entry; an empty path is none either.
  for (size_t i = 0; i + 1 < paths.size(); i += 2) {
    if (!paths[i].empty() && !paths[i + 1].empty()) entries.push_back({paths[i], paths[i + 1]});
  }
  return entries;
}

OSErr WriteTo(const std::string& recordPath, const std::vector<SLeftTemporary>& entries) {
  if (entries.empty()) {
    return ::unlink(recordPath.c_str()) == 0 || errno == ENOENT ? OSErr(noErr) : OSErr(ioErr);
  }
  FSSpec spec{};
  const OSErr err = FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(recordPath.c_str()), &spec, nullptr);
  if (err != noErr && err != fnfErr) return err;
  const std::string bytes = Encode(entries);
  return FSpSaveFileSafely(&spec, 0, 0, bytes.data(), long(bytes.size()));
}

bool Exists(const std::string& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string LeftTemporaryRecordPath() {
  {
    SRecordPlace& place = Place();
    std::lock_guard hold(place.lock);
    if (!place.set.empty()) return place.set;
  }
  return FindRecordPath();
}

void SetLeftTemporaryRecordPath(const std::string& path) {
  SRecordPlace& place = Place();
  std::lock_guard hold(place.lock);
  place.set = path;
}

std::vector<SLeftTemporary> ReadLeftTemporaries() {
  const std::string recordPath = LeftTemporaryRecordPath();
  return recordPath.empty() ? std::vector<SLeftTemporary>{} : ReadFrom(recordPath);
}

std::vector<std::pair<dev_t, ino_t>> LeftTemporaryFileIDs() {
  std::vector<std::pair<dev_t, ino_t>> ids;
  for (const SLeftTemporary& entry : ReadLeftTemporaries()) {
    struct stat recorded{};
    if (::lstat(entry.temporary.c_str(), &recorded) == 0) ids.emplace_back(recorded.st_dev, recorded.st_ino);
  }
  return ids;
}

OSErr RecordLeftTemporaries(const std::vector<SLeftTemporary>& entries) {
  const std::string recordPath = LeftTemporaryRecordPath();
  if (recordPath.empty()) return fnfErr;
  std::vector<SLeftTemporary> all = ReadFrom(recordPath);
  for (const SLeftTemporary& entry : entries) {
    bool known = false;
    for (const SLeftTemporary& old : all) known = known || old.temporary == entry.temporary;
    if (!known) all.push_back(entry);
  }
  return WriteTo(recordPath, all);
}

std::vector<SLeftTemporary> TakeLeftTemporaries() {
  const std::string recordPath = LeftTemporaryRecordPath();
  if (recordPath.empty()) return {};
  const std::vector<SLeftTemporary> all = ReadFrom(recordPath);
  std::vector<SLeftTemporary> left;
  for (const SLeftTemporary& entry : all) {
    if (Exists(entry.temporary)) left.push_back(entry);
  }
  if (left.size() != all.size()) WriteTo(recordPath, left);
  return left;
}
