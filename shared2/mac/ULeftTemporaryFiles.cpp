#include "shared2/mac/ULeftTemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/files/Files.h"
#include "shared2/mac/UFileUtils.h"

namespace {

constexpr size_t kMostRecordBytes = 1 << 20;
// The most threads a start looks with; folders beyond share them.
constexpr size_t kMostLookers = 8;

struct SRecordPlace {
  std::mutex lock;
  std::string set;
  // Held while the record is read and written again, so that no change is lost.
  std::mutex change;
};

SRecordPlace& Place() {
  // Never destroyed: a save left at exit, or a look at a disk that did not answer, may
  // still use it.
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

struct SRecord {
  enum class EStatus { kNone, kRead, kRefused, kUnreadable };
  EStatus status = EStatus::kNone;
  std::vector<SLeftTemporary> entries;
  std::string problem;  // kRefused, kUnreadable: why
};

SRecord ReadFrom(const std::string& recordPath) {
  SRecord record;
  // Without waiting on something other than a plain file at the name (a FIFO would hold
  // the start), and no more than a record of many entries can hold.
  const int fd = ::open(recordPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) {
      record.status = errno == ELOOP ? SRecord::EStatus::kRefused : SRecord::EStatus::kUnreadable;
      record.problem =
          errno == ELOOP ? "it is a link" : std::string("it cannot be opened (") + std::strerror(errno) + ")";
    }
    return record;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    record.status = SRecord::EStatus::kUnreadable;
    record.problem = std::string("it cannot be looked at (") + std::strerror(errno) + ")";
    ::close(fd);
    return record;
  }
  // Names in it keep files from being removed and are shown to the user: only a record
  // this user alone may have written is used.
  record.problem = !S_ISREG(info.st_mode)                      ? "it is not a plain file"
                   : info.st_uid != ::geteuid()                ? "it belongs to another user"
                   : (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? "other users may write it"
                                                               : "";
  if (!record.problem.empty()) {
    record.status = SRecord::EStatus::kRefused;
    ::close(fd);
    return record;
  }
  std::string bytes;
  char chunk[4096];
  while (bytes.size() < kMostRecordBytes) {
    const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, kMostRecordBytes - bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      record.status = SRecord::EStatus::kUnreadable;
      record.problem = std::string("it cannot be read (") + std::strerror(errno) + ")";
      ::close(fd);
      return record;
    }
    if (got == 0) break;
    bytes.append(chunk, size_t(got));
  }
  ::close(fd);
  record.status = SRecord::EStatus::kRead;
  std::vector<std::string> paths;
  for (size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    paths.push_back(bytes.substr(start, end - start));
  }
  // A pair cut short is no entry; an empty path is none either.
  for (size_t i = 0; i + 1 < paths.size(); i += 2) {
    if (!paths[i].empty() && !paths[i + 1].empty()) record.entries.push_back({paths[i], paths[i + 1]});
  }
  return record;
}

OSErr WriteTo(const std::string& recordPath, const std::vector<SLeftTemporary>& entries) {
  if (entries.empty()) {
    return ::unlink(recordPath.c_str()) == 0 || errno == ENOENT ? OSErr(noErr) : OSErr(ioErr);
  }
  FSSpec spec{};
  const OSErr err = FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(recordPath.c_str()), &spec, nullptr);
  if (err != noErr && err != fnfErr) return err;
  const std::string bytes = Encode(entries);
  StSafeSave save(spec, 0, 0);
  // This user's alone, whatever the process's file mode mask: a record others may write is
  // refused.
  save.SetFinalMode(0600);
  save.Write(bytes.data(), long(bytes.size()));
  return save.Commit();
}

std::string FolderOfEntry(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string LeafOfEntry(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Because(const char* what, int err) { return std::string(what) + " (" + std::strerror(err) + ")"; }

// Whether the folder holds anything at all; the errno when it cannot be read.
std::optional<bool> HoldsAnything(const std::string& folderPath, int& outError) {
  DIR* folder = ::opendir(folderPath.c_str());
  if (folder == nullptr) {
    outError = errno;
    return std::nullopt;
  }
  bool any = false;
  while (const dirent* item = ::readdir(folder)) {
    if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) {
      any = true;
      break;
    }
  }
  ::closedir(folder);
  return any;
}

// One look at a recorded temporary file; outGone when it is known gone.
SLeftTemporaryLook LookAt(const SLeftTemporary& entry, bool& outGone) {
  outGone = false;
  SLeftTemporaryLook look;
  look.entry = entry;
  look.state = SLeftTemporaryLook::EState::kAway;
  // Searching the folder needs no right to read it.
  const std::string folder = FolderOfEntry(entry.temporary);
  const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    look.reason = errno == ENOENT || errno == ENOTDIR ? std::string("its folder is not there")
                                                      : Because("its folder cannot be opened", errno);
    return look;
  }
  struct stat info {};
  if (::fstatat(folderFd, LeafOfEntry(entry.temporary).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    // Something other than a plain file at its name is not the temporary file.
    if (S_ISREG(info.st_mode)) {
      look.state = SLeftTemporaryLook::EState::kThere;
    } else {
      outGone = true;
    }
  } else if (errno != ENOENT) {
    look.reason = Because("it cannot be looked at", errno);
  } else if (struct stat file{};
             ::fstatat(folderFd, LeafOfEntry(entry.file).c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0) {
    outGone = true;
  } else {
    // Without the file the packets were meant for, only a folder that holds something is
    // known to be the one it was left in: an empty one may be where its disk is mounted
    // when it is there.
    int error = 0;
    const std::optional<bool> holds = HoldsAnything(folder, error);
    if (!holds) {
      look.reason = Because("its folder cannot be read", error);
    } else if (*holds) {
      outGone = true;
    } else {
      look.reason = "its folder is empty: its disk may not be mounted";
    }
  }
  ::close(folderFd);
  return look;
}

// Drops the entries of these temporary files from the record.
void Forget(const std::vector<std::string>& temporaries) {
  const std::string recordPath = LeftTemporaryRecordPath();
  if (recordPath.empty() || temporaries.empty()) return;
  std::lock_guard hold(Place().change);
  SRecord record = ReadFrom(recordPath);
  if (record.status != SRecord::EStatus::kRead) return;
  const size_t before = record.entries.size();
  std::erase_if(record.entries, [&](const SLeftTemporary& entry) {
    return std::find(temporaries.begin(), temporaries.end(), entry.temporary) != temporaries.end();
  });
  if (record.entries.size() != before) WriteTo(recordPath, record.entries);
}

// The looks of one start: shared by the start and the looking threads, which may outlive
// it while a disk does not answer.
struct SRound {
  struct SEntry {
    SLeftTemporaryLook look;
    bool answered = false;
    bool gone = false;
    bool late = false;   // told as unanswered: its answer is a late one
    bool taken = false;  // its late answer was handed over
  };
  std::mutex lock;
  std::condition_variable answeredSignal;
  std::vector<SEntry> entries;
};

struct SLooking {
  std::mutex lock;
  std::shared_ptr<SRound> latest;
};

SLooking& Looking() {
  // Never destroyed: a look may answer while the process exits.
  static SLooking* const looking = new SLooking;
  return *looking;
}

void LookAtEntries(const std::shared_ptr<SRound>& round, const std::vector<size_t>& indexes) {
  for (const size_t i : indexes) {
    SLeftTemporary entry;
    {
      std::lock_guard hold(round->lock);
      entry = round->entries[i].look.entry;
    }
    bool isGone = false;
    SLeftTemporaryLook look = LookAt(entry, isGone);
    // Answered once the record says the same.
    if (isGone) Forget({entry.temporary});
    {
      std::lock_guard hold(round->lock);
      round->entries[i].look = std::move(look);
      round->entries[i].gone = isGone;
      round->entries[i].answered = true;
    }
    round->answeredSignal.notify_all();
  }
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
  return recordPath.empty() ? std::vector<SLeftTemporary>{} : ReadFrom(recordPath).entries;
}

std::optional<std::vector<std::string>> LeftTemporaryNames() {
  const std::string recordPath = LeftTemporaryRecordPath();
  if (recordPath.empty()) return std::vector<std::string>{};
  const SRecord record = ReadFrom(recordPath);
  if (record.status == SRecord::EStatus::kRefused || record.status == SRecord::EStatus::kUnreadable) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (const SLeftTemporary& entry : record.entries) names.push_back(LeafOfEntry(entry.temporary));
  return names;
}

OSErr RecordLeftTemporaries(const std::vector<SLeftTemporary>& entries) {
  const std::string recordPath = LeftTemporaryRecordPath();
  if (recordPath.empty()) return fnfErr;
  std::lock_guard hold(Place().change);
  SRecord record = ReadFrom(recordPath);
  if (record.status == SRecord::EStatus::kRefused) {
    // A safe save would keep its owner and permissions: it goes, and a record of ours
    // takes its place.
    if (::unlink(recordPath.c_str()) != 0 && errno != ENOENT) return permErr;
    record.entries.clear();
  } else if (record.status == SRecord::EStatus::kUnreadable) {
    return ioErr;
  }
  std::vector<SLeftTemporary>& all = record.entries;
  for (const SLeftTemporary& entry : entries) {
    bool known = false;
    for (const SLeftTemporary& old : all) known = known || old.temporary == entry.temporary;
    if (!known) all.push_back(entry);
  }
  return WriteTo(recordPath, all);
}

SLeftTemporaryLooks LookAtLeftTemporaries(std::chrono::milliseconds inBound) {
  const auto deadline = std::chrono::steady_clock::now() + inBound;
  SLeftTemporaryLooks result;
  const std::string recordPath = LeftTemporaryRecordPath();
  if (recordPath.empty()) return result;
  SRecord record = ReadFrom(recordPath);
  if (record.status != SRecord::EStatus::kRead) {
    if (record.status != SRecord::EStatus::kNone) result.recordProblem = record.problem;
    return result;
  }
  // One entry a temporary file.
  std::vector<SLeftTemporary> entries;
  for (SLeftTemporary& entry : record.entries) {
    const bool known = std::any_of(entries.begin(), entries.end(), [&](const SLeftTemporary& old) {
      return old.temporary == entry.temporary;
    });
    if (!known) entries.push_back(std::move(entry));
  }
  if (entries.empty()) return result;
  auto round = std::make_shared<SRound>();
  round->entries.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) round->entries[i].look.entry = entries[i];
  {
    SLooking& looking = Looking();
    std::lock_guard hold(looking.lock);
    looking.latest = round;
  }
  // A folder a thread: a disk that does not answer holds up only the looks at its folders.
  std::map<std::string, std::vector<size_t>> byFolder;
  for (size_t i = 0; i < entries.size(); ++i) byFolder[FolderOfEntry(entries[i].temporary)].push_back(i);
  std::vector<std::vector<size_t>> shares(std::min(byFolder.size(), kMostLookers));
  size_t next = 0;
  for (auto& [folder, indexes] : byFolder) {
    std::vector<size_t>& share = shares[next++ % shares.size()];
    share.insert(share.end(), indexes.begin(), indexes.end());
  }
  for (std::vector<size_t>& share : shares) {
    try {
      // It holds the round alone, and ends by itself once its disks answer; the process
      // does not wait for a disk that never does.
      std::thread(LookAtEntries, round, std::move(share)).detach();
    } catch (const std::system_error&) {
      // No thread to be had: those entries are told as not answered, and kept.
    }
  }
  std::unique_lock hold(round->lock);
  round->answeredSignal.wait_until(hold, deadline, [&] {
    return std::all_of(round->entries.begin(), round->entries.end(),
                       [](const SRound::SEntry& entry) { return entry.answered; });
  });
  for (SRound::SEntry& entry : round->entries) {
    if (!entry.answered) {
      entry.late = true;
      SLeftTemporaryLook look = entry.look;
      look.state = SLeftTemporaryLook::EState::kUnanswered;
      look.reason.clear();
      result.looks.push_back(std::move(look));
    } else if (!entry.gone) {
      result.looks.push_back(entry.look);
    }
  }
  return result;
}

std::vector<SLeftTemporaryLook> TakeLateLeftTemporaryLooks() {
  std::shared_ptr<SRound> round;
  {
    SLooking& looking = Looking();
    std::lock_guard hold(looking.lock);
    round = looking.latest;
  }
  std::vector<SLeftTemporaryLook> late;
  if (round == nullptr) return late;
  std::lock_guard hold(round->lock);
  for (SRound::SEntry& entry : round->entries) {
    if (!entry.late || !entry.answered || entry.taken) continue;
    entry.taken = true;
    if (!entry.gone) late.push_back(entry.look);
  }
  return late;
}
