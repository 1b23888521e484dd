#include "shared2/mac/ULeftTemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
// A file beside the record is read for its names only, up to this.
constexpr size_t kMostSideBytes = 16 << 20;
// How long every looking thread may be in a look without an answer before more are started.
constexpr std::chrono::milliseconds kLookerTurn{100};

struct SRecordPlace {
  std::mutex lock;
  std::string set;
  // Held while the record is read and written again, so that no change of this process is
  // lost; the lock file keeps those of other copies.
  std::mutex change;
};

SRecordPlace& Place() {
  // Never destroyed: a save left at exit may still use it.
  static SRecordPlace* const place = new SRecordPlace;
  return *place;
}

// Set once the exit has begun: the looks no longer change the record.
std::atomic<bool> gEnded{false};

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

std::string LeafOfEntry(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOfEntry(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// An entry as safe saves write it: two absolute paths to names in a folder, the temporary
// one named as a safe save names its temporary files.
bool IsEntry(const SLeftTemporary& entry) {
  const auto isName = [](const std::string& leaf) { return !leaf.empty() && leaf != "." && leaf != ".."; };
  return entry.temporary.size() > 1 && entry.temporary[0] == '/' && entry.file.size() > 1 && entry.file[0] == '/' &&
         SafeSaveProcessOf(LeafOfEntry(entry.temporary)) != 0 && isName(LeafOfEntry(entry.file));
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
  enum class EStatus { kNone, kRead, kRefused, kDamaged, kUnreadable };
  EStatus status = EStatus::kNone;
  std::vector<SLeftTemporary> entries;
  std::string problem;  // kRefused, kDamaged, kUnreadable: why
};

// The entries of the record's bytes; nothing with the problem when they are not entries.
std::optional<std::vector<SLeftTemporary>> Decode(const std::string& bytes, std::string& outProblem) {
  std::vector<SLeftTemporary> entries;
  if (!bytes.empty() && bytes.back() != '\0') {
    outProblem = "it is damaged: its last name is cut short";
    return std::nullopt;
  }
  std::vector<std::string> paths;
  for (size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    paths.push_back(bytes.substr(start, end - start));
  }
  if (paths.size() % 2 != 0) {
    outProblem = "it is damaged: its names are not in pairs";
    return std::nullopt;
  }
  for (size_t i = 0; i < paths.size(); i += 2) {
    const SLeftTemporary entry{paths[i], paths[i + 1]};
    if (!IsEntry(entry)) {
      outProblem = "it is damaged: entry " + std::to_string(i / 2 + 1) +
                   " is not a temporary file of a save and the file it was meant for";
      return std::nullopt;
    }
    entries.push_back(entry);
  }
  return entries;
}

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
  while (bytes.size() <= kMostRecordBytes) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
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
  if (bytes.size() > kMostRecordBytes) {
    record.status = SRecord::EStatus::kDamaged;
    record.problem = "it is damaged: it is larger than a record can be";
    return record;
  }
  std::optional<std::vector<SLeftTemporary>> entries = Decode(bytes, record.problem);
  if (!entries) {
    record.status = SRecord::EStatus::kDamaged;
    return record;
  }
  record.status = SRecord::EStatus::kRead;
  record.entries = std::move(*entries);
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

// Puts a record that cannot be used (the record or a file beside it) aside under a name of
// its own beside the record (never over another one); the name, or empty when it could not
// be moved.
std::string PutAside(const std::string& path, const std::string& recordPath) {
  for (int n = 1; n <= 100; ++n) {
    const std::string aside =
        recordPath + kLeftTemporaryDamagedSuffix + (n == 1 ? std::string() : "-" + std::to_string(n));
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

// A file's bytes (through a link too), without waiting on something other than a plain
// file: false when it cannot be read or holds more than inMost bytes.
bool ReadPlainFile(const std::string& path, size_t inMost, std::string& outBytes) {
  outBytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!read) errno = EINVAL;
  char chunk[4096];
  while (read && outBytes.size() <= inMost) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      read = got == 0;
      break;
    }
    outBytes.append(chunk, size_t(got));
  }
  ::close(fd);
  if (read && outBytes.size() > inMost) errno = EFBIG;
  return read && outBytes.size() <= inMost;
}

// The temporary files a record names, however damaged: every name of a safe save's
// temporary file in it, as the path it ends (or alone) with the path that follows it as the
// file it was meant for (when it is one).
std::vector<SLeftTemporary> NamedIn(const std::string& bytes) {
  std::vector<std::string> pieces;
  for (size_t start = 0;;) {
    const size_t end = bytes.find_first_of(std::string("\0\r\n", 3), start);
    pieces.push_back(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::vector<SLeftTemporary> named;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    for (size_t at = piece.find(".~"); at != std::string::npos; at = piece.find(".~", at + 1)) {
      const size_t tmp = piece.find(".tmp", at);
      if (tmp == std::string::npos) break;
      const std::string name = piece.substr(at, tmp + 4 - at);
      if (SafeSaveProcessOf(name) == 0) continue;
      SLeftTemporary entry;
      entry.temporary = piece[0] == '/' && at > 0 && piece[at - 1] == '/' && tmp + 4 == piece.size() ? piece : name;
      if (i + 1 < pieces.size() && !pieces[i + 1].empty() && pieces[i + 1][0] == '/' &&
          pieces[i + 1].find(".~") == std::string::npos) {
        entry.file = pieces[i + 1];
      }
      named.push_back(std::move(entry));
    }
  }
  return named;
}

// The files beside the record that name temporary files of its own (those put aside, those
// an exit kept when it could not change the record, those forgotten), with their kind's
// suffix; the lock file is not one.
std::vector<std::string> SideRecords(const std::string& recordPath, const char* inSuffix = "") {
  const std::string folder = FolderOfEntry(recordPath);
  const std::string prefix = LeafOfEntry(recordPath) + inSuffix;
  std::vector<std::string> sides;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return sides;
  while (const dirent* item = ::readdir(listing)) {
    const std::string name = item->d_name;
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        (*inSuffix != '\0' || name[prefix.size()] == '.') &&
        name != LeafOfEntry(recordPath) + kLeftTemporaryLockSuffix) {
      sides.push_back(folder + name);
    }
  }
  ::closedir(listing);
  std::sort(sides.begin(), sides.end());
  return sides;
}

// Keeps entries that could not go into the record in a file of their own beside it, this
// process's, which protects them and which the next start puts into the record and tells
// of; its path (empty when it could not be written).
std::string KeepBeside(const std::string& recordPath, const std::vector<SLeftTemporary>& entries) {
  const std::string bytes = Encode(entries);
  for (int n = 0; n < 100; ++n) {
    const std::string path = recordPath + kLeftTemporaryKeptSuffix + std::to_string(::getpid()) + "-" +
                             std::to_string(n);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return std::string();
    bool written = true;
    for (size_t done = 0; written && done < bytes.size();) {
      const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (put < 0 && errno == EINTR) continue;
      written = put > 0;
      if (written) done += size_t(put);
    }
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    if (written) return path;
    ::unlink(path.c_str());
    return std::string();
  }
  return std::string();
}

// The record's lock for this process's threads and for the other copies of the program: a
// lock file beside the record, taken within kLeftTemporaryLockBound.
class StRecordLock {
 public:
  explicit StRecordLock(const std::string& recordPath) : mHold(Place().change) {
    const std::string path = recordPath + kLeftTemporaryLockSuffix;
    mFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (mFd < 0) return;
    const auto until = std::chrono::steady_clock::now() + kLeftTemporaryLockBound;
    while (::flock(mFd, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
        mHeld = errno == EWOULDBLOCK || errno == EINTR;
        ::close(mFd);
        mFd = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    mLocked = true;
  }
  ~StRecordLock() {
    if (mFd >= 0) ::close(mFd);
  }
  StRecordLock(const StRecordLock&) = delete;
  StRecordLock& operator=(const StRecordLock&) = delete;
  bool Locked() const { return mLocked; }
  // Not locked because another holds the lock past the bound.
  bool Held() const { return mHeld; }

 private:
  std::lock_guard<std::mutex> mHold;
  int mFd = -1;
  bool mLocked = false;
  bool mHeld = false;
};

std::string Because(const char* what, int err) { return std::string(what) + " (" + std::strerror(err) + ")"; }

// Whether the folder (its descriptor) holds anything at all; the errno when it cannot be read.
std::optional<bool> HoldsAnything(int folderFd, int& outError) {
  const int readable = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) {
    outError = errno;
    return std::nullopt;
  }
  DIR* folder = ::fdopendir(readable);
  if (folder == nullptr) {
    outError = errno;
    ::close(readable);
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
    look.folderGone = errno == ENOENT || errno == ENOTDIR;
    // A folder on a disk that is not mounted is not there either.
    look.reason = look.folderGone ? std::string("its folder is not there: disk not mounted?")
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
    const std::optional<bool> holds = HoldsAnything(folderFd, error);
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

// The looks of one start: shared by the start and its looking threads. A thread holds the
// round alone (no other state of the process), so that one still in a call on a disk that
// does not answer at exit touches nothing else when the call returns.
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
  // The entries of each folder; the next folder no thread has taken.
  std::vector<std::vector<size_t>> folders;
  size_t nextFolder = 0;
  bool ending = false;
  size_t running = 0;
  size_t busy = 0;     // threads in a look
  size_t answers = 0;  // looks answered so far
};

// Takes folders one at a time until none is left: a folder whose disk does not answer holds
// this thread only.
void LookAtFolders(const std::shared_ptr<SRound>& round, const std::shared_ptr<std::atomic<bool>>& done) {
  for (;;) {
    std::vector<size_t> indexes;
    {
      std::lock_guard hold(round->lock);
      if (round->ending || round->nextFolder == round->folders.size()) break;
      indexes = round->folders[round->nextFolder++];
    }
    for (const size_t i : indexes) {
      SLeftTemporary entry;
      {
        std::lock_guard hold(round->lock);
        if (round->ending) break;
        entry = round->entries[i].look.entry;
        ++round->busy;
      }
      bool isGone = false;
      SLeftTemporaryLook look = LookAt(entry, isGone);
      {
        std::lock_guard hold(round->lock);
        --round->busy;
        ++round->answers;
        round->entries[i].look = std::move(look);
        round->entries[i].gone = isGone;
        round->entries[i].answered = true;
      }
      round->answeredSignal.notify_all();
    }
  }
  std::lock_guard hold(round->lock);
  --round->running;
  done->store(true);
  round->answeredSignal.notify_all();
}

struct SLooker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

struct SLooking {
  std::mutex lock;
  std::shared_ptr<SRound> latest;
  std::vector<SLooker> lookers;
};

SLooking& Looking() {
  // Never destroyed: it holds the threads of a look that may be in a call on a disk that
  // does not answer at exit.
  static SLooking* const looking = new SLooking;
  return *looking;
}

// Joins the looking threads that have ended, of every round.
void JoinEnded(SLooking& looking) {
  std::erase_if(looking.lookers, [](SLooker& looker) {
    if (!looker.done->load()) return false;
    looker.thread.join();
    return true;
  });
}

// Asks the round's threads to end and joins those that have. One still in a call on a disk
// that does not answer stays here, joinable: it holds the round alone and is joined by a
// later call once the call returns, or let go at the exit.
void EndRound(SLooking& looking) {
  if (looking.latest != nullptr) {
    std::lock_guard hold(looking.latest->lock);
    looking.latest->ending = true;
  }
  JoinEnded(looking);
}

// Starts up to inCount more looking threads of the round (of the latest look); the number
// started. Without a thread to be had, the folders left are looked at by those there are,
// or told as not answered and kept.
size_t StartLookers(const std::shared_ptr<SRound>& round, size_t inCount) {
  SLooking& looking = Looking();
  std::lock_guard hold(looking.lock);
  if (looking.latest != round) return 0;
  size_t started = 0;
  for (; started < inCount; ++started) {
    try {
      {
        std::lock_guard holdRound(round->lock);
        ++round->running;
      }
      SLooker looker;
      looker.thread = std::thread(LookAtFolders, round, looker.done);
      looking.lookers.push_back(std::move(looker));
    } catch (const std::system_error&) {
      std::lock_guard holdRound(round->lock);
      --round->running;
      break;
    }
  }
  return started;
}

// Drops the entries of the temporary files from the record. Those the user forgets (inKeep)
// are no longer told but stay protected: they go into the forgotten file beside it first.
OSErr Forget(const std::vector<std::string>& temporaries, bool inKeep) {
  const std::string recordPath = LeftTemporaryRecordPath();
  if (recordPath.empty()) return fnfErr;
  if (temporaries.empty()) return noErr;
  StRecordLock lock(recordPath);
  if (!lock.Locked()) return lock.Held() ? kLeftTemporaryLockHeldErr : OSErr(permErr);
  if (gEnded.load()) return permErr;
  SRecord record = ReadFrom(recordPath);
  if (record.status == SRecord::EStatus::kNone) return noErr;
  if (record.status != SRecord::EStatus::kRead) return ioErr;
  std::vector<SLeftTemporary> dropped;
  std::erase_if(record.entries, [&](const SLeftTemporary& entry) {
    const bool drop = std::find(temporaries.begin(), temporaries.end(), entry.temporary) != temporaries.end();
    if (drop) dropped.push_back(entry);
    return drop;
  });
  if (dropped.empty()) return noErr;
  if (inKeep) {
    const std::string forgottenPath = recordPath + kLeftTemporaryForgottenSuffix;
    SRecord forgotten = ReadFrom(forgottenPath);
    if (forgotten.status != SRecord::EStatus::kRead && forgotten.status != SRecord::EStatus::kNone) return ioErr;
    for (SLeftTemporary& entry : dropped) forgotten.entries.push_back(std::move(entry));
    if (Encode(forgotten.entries).size() > kMostRecordBytes) return kLeftTemporaryRecordFullErr;
    if (const OSErr err = WriteTo(forgottenPath, forgotten.entries); err != noErr) return err;
  }
  return WriteTo(recordPath, record.entries);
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
  if (record.status != SRecord::EStatus::kRead && record.status != SRecord::EStatus::kNone) return std::nullopt;
  std::vector<std::string> names;
  for (const SLeftTemporary& entry : record.entries) names.push_back(LeafOfEntry(entry.temporary));
  // Those beside it name theirs however they read: a name that cannot be known keeps all.
  for (const std::string& side : SideRecords(recordPath)) {
    std::string bytes;
    if (!ReadPlainFile(side, kMostSideBytes, bytes)) {
      if (errno == ENOENT) continue;
      return std::nullopt;
    }
    for (const SLeftTemporary& entry : NamedIn(bytes)) names.push_back(LeafOfEntry(entry.temporary));
  }
  return names;
}

OSErr RecordLeftTemporaries(const std::vector<SLeftTemporary>& entries, std::string* outKeptBeside) {
  if (outKeptBeside != nullptr) outKeptBeside->clear();
  const std::string recordPath = LeftTemporaryRecordPath();
  if (recordPath.empty()) return fnfErr;
  if (!std::all_of(entries.begin(), entries.end(), IsEntry)) return paramErr;
  if (entries.empty()) return noErr;
  // What cannot go into the record is kept beside it: the next start puts it in and tells.
  const auto keepBeside = [&](OSErr why) {
    const std::string kept = KeepBeside(recordPath, entries);
    if (outKeptBeside != nullptr) *outKeptBeside = kept;
    return why;
  };
  StRecordLock lock(recordPath);
  if (!lock.Locked()) return keepBeside(lock.Held() ? kLeftTemporaryLockHeldErr : OSErr(permErr));
  SRecord record = ReadFrom(recordPath);
  // One that is refused is left for the start to put aside and tell of; it keeps its names.
  if (record.status == SRecord::EStatus::kDamaged || record.status == SRecord::EStatus::kRefused) {
    return keepBeside(kLeftTemporaryRecordRefusedErr);
  }
  if (record.status == SRecord::EStatus::kUnreadable) return keepBeside(ioErr);
  std::vector<SLeftTemporary>& all = record.entries;
  for (const SLeftTemporary& entry : entries) {
    bool known = false;
    for (const SLeftTemporary& old : all) known = known || old.temporary == entry.temporary;
    if (!known) all.push_back(entry);
  }
  // Never a record the start would refuse.
  if (Encode(all).size() > kMostRecordBytes) return keepBeside(kLeftTemporaryRecordFullErr);
  const OSErr err = WriteTo(recordPath, all);
  return err == noErr ? err : keepBeside(err);
}

OSErr ForgetLeftTemporaries(const std::vector<std::string>& temporaries) { return Forget(temporaries, true); }

SLeftTemporaryLooks LookAtLeftTemporaries(std::chrono::milliseconds inBound) {
  const auto deadline = std::chrono::steady_clock::now() + inBound;
  gEnded = false;
  {
    SLooking& looking = Looking();
    std::lock_guard hold(looking.lock);
    JoinEnded(looking);
  }
  SLeftTemporaryLooks result;
  const std::string recordPath = LeftTemporaryRecordPath();
  if (recordPath.empty()) return result;
  SRecord record = ReadFrom(recordPath);
  const auto refused = [](const SRecord& inRecord) {
    return inRecord.status == SRecord::EStatus::kDamaged || inRecord.status == SRecord::EStatus::kRefused;
  };
  // Put aside, a file that cannot be used tells the names it holds, once; they stay kept.
  std::vector<SLeftTemporaryLook> aside;
  const auto putAside = [&](const std::string& inPath, const std::string& inRecordPath) {
    std::string bytes;
    const bool read = ReadPlainFile(inPath, kMostSideBytes, bytes);
    const std::string kept = PutAside(inPath, inRecordPath);
    if (kept.empty() || !read) return kept;
    for (SLeftTemporary& entry : NamedIn(bytes)) {
      SLeftTemporaryLook look;
      look.entry = std::move(entry);
      look.state = SLeftTemporaryLook::EState::kNamedAside;
      look.reason = kept;
      aside.push_back(std::move(look));
    }
    return kept;
  };
  const std::vector<std::string> keptBeside = SideRecords(recordPath, kLeftTemporaryKeptSuffix);
  if (refused(record) || !keptBeside.empty()) {
    // Read again under the lock: another copy may have just replaced it.
    StRecordLock lock(recordPath);
    if (lock.Locked()) {
      record = ReadFrom(recordPath);
      if (refused(record)) {
        result.recordProblem = record.problem;
        result.keptAside = putAside(recordPath, recordPath);
        if (!result.keptAside.empty()) record = SRecord{};
      }
      // What exits kept beside it goes into the record when it can, to be told as the rest.
      for (const std::string& kept : keptBeside) {
        SRecord more = ReadFrom(kept);
        if (refused(more)) putAside(kept, recordPath);
        if (more.status != SRecord::EStatus::kRead ||
            (record.status != SRecord::EStatus::kRead && record.status != SRecord::EStatus::kNone)) {
          continue;
        }
        std::vector<SLeftTemporary> all = record.entries;
        for (SLeftTemporary& entry : more.entries) {
          const bool known = std::any_of(all.begin(), all.end(), [&](const SLeftTemporary& old) {
            return old.temporary == entry.temporary;
          });
          if (!known) all.push_back(std::move(entry));
        }
        if (Encode(all).size() > kMostRecordBytes || WriteTo(recordPath, all) != noErr) continue;
        ::unlink(kept.c_str());
        result.recordedFromExits += all.size() - record.entries.size();
        record.status = SRecord::EStatus::kRead;
        record.entries = std::move(all);
      }
    }
  }
  if (record.status != SRecord::EStatus::kRead) {
    if (record.status != SRecord::EStatus::kNone) result.recordProblem = record.problem;
    result.looks = std::move(aside);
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
  if (entries.empty()) {
    result.looks = std::move(aside);
    return result;
  }
  auto round = std::make_shared<SRound>();
  round->entries.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) round->entries[i].look.entry = entries[i];
  std::map<std::string, std::vector<size_t>> byFolder;
  for (size_t i = 0; i < entries.size(); ++i) byFolder[FolderOfEntry(entries[i].temporary)].push_back(i);
  for (auto& [folder, indexes] : byFolder) round->folders.push_back(std::move(indexes));
  {
    SLooking& looking = Looking();
    std::lock_guard hold(looking.lock);
    EndRound(looking);
    looking.latest = round;
  }
  size_t started = StartLookers(round, std::min(round->folders.size(), kMostLeftTemporaryLookers));
  std::vector<std::string> gone;
  {
    std::unique_lock hold(round->lock);
    const auto allAnswered = [&] {
      return std::all_of(round->entries.begin(), round->entries.end(),
                         [](const SRound::SEntry& entry) { return entry.answered; });
    };
    // Threads held by disks that do not answer are not counted: while every thread has been
    // in a look for a whole turn without an answer and folders wait, more are started.
    while (!allAnswered() && std::chrono::steady_clock::now() < deadline) {
      const size_t answers = round->answers;
      round->answeredSignal.wait_until(
          hold, std::min(deadline, std::chrono::steady_clock::now() + kLookerTurn),
          [&] { return allAnswered() || round->answers != answers; });
      const size_t waiting = round->folders.size() - round->nextFolder;
      if (waiting == 0 || round->answers != answers || round->busy < round->running ||
          started >= kMostLeftTemporaryThreads) {
        continue;
      }
      hold.unlock();
      started += StartLookers(round, std::min({waiting, kMostLeftTemporaryLookers, kMostLeftTemporaryThreads - started}));
      hold.lock();
    }
    std::vector<bool> taken(round->entries.size(), true);
    for (size_t f = round->nextFolder; f < round->folders.size(); ++f) {
      for (const size_t i : round->folders[f]) taken[i] = false;
    }
    for (size_t i = 0; i < round->entries.size(); ++i) {
      SRound::SEntry& entry = round->entries[i];
      if (!entry.answered) {
        entry.late = true;
        SLeftTemporaryLook look = entry.look;
        look.state = SLeftTemporaryLook::EState::kUnanswered;
        look.reason = taken[i] ? std::string()
                               : "not looked at yet: the disks of " + std::to_string(round->busy) +
                                     " folders before it do not answer";
        result.looks.push_back(std::move(look));
      } else if (entry.gone) {
        gone.push_back(entry.look.entry.temporary);
      } else {
        result.looks.push_back(entry.look);
      }
    }
  }
  // Dropped once the record says the same; one that cannot be dropped now is looked at
  // again at the next start.
  Forget(gone, false);
  // One the record names is told by its look.
  for (SLeftTemporaryLook& look : aside) {
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const SLeftTemporary& entry) { return entry.temporary == look.entry.temporary; })) {
      result.looks.push_back(std::move(look));
    }
  }
  return result;
}

std::vector<SLeftTemporaryLook> TakeLateLeftTemporaryLooks() {
  std::shared_ptr<SRound> round;
  {
    SLooking& looking = Looking();
    std::lock_guard hold(looking.lock);
    JoinEnded(looking);
    round = looking.latest;
  }
  std::vector<SLeftTemporaryLook> late;
  if (round == nullptr || gEnded.load()) return late;
  std::vector<std::string> gone;
  {
    std::lock_guard hold(round->lock);
    if (round->ending) return late;
    for (SRound::SEntry& entry : round->entries) {
      if (!entry.late || !entry.answered || entry.taken) continue;
      entry.taken = true;
      if (entry.gone) {
        gone.push_back(entry.look.entry.temporary);
      } else {
        late.push_back(entry.look);
      }
    }
  }
  Forget(gone, false);
  return late;
}

void EndLeftTemporaryLooks() {
  gEnded = true;
  SLooking& looking = Looking();
  std::lock_guard hold(looking.lock);
  if (const std::shared_ptr<SRound> round = looking.latest) {
    // Those between two calls end at once; one in a call on a disk that does not answer is
    // waited for a moment only.
    std::unique_lock holdRound(round->lock);
    round->ending = true;
    round->answeredSignal.wait_for(holdRound, std::chrono::milliseconds(200), [&] { return round->running == 0; });
  }
  EndRound(looking);
  // Those left are in a call on a disk that does not answer, which no one may wait for at
  // the exit: let go, each touches only its round when the call returns, and ends then or
  // with the process.
  for (SLooker& looker : looking.lookers) looker.thread.detach();
  looking.lookers.clear();
}

size_t LeftTemporaryLookersRunning() {
  std::shared_ptr<SRound> round;
  {
    SLooking& looking = Looking();
    std::lock_guard hold(looking.lock);
    round = looking.latest;
  }
  if (round == nullptr) return 0;
  std::lock_guard hold(round->lock);
  return round->running;
}

size_t LeftTemporaryLookersHeld() {
  SLooking& looking = Looking();
  std::lock_guard hold(looking.lock);
  return looking.lookers.size();
}

std::string LeftTemporaryRecordingProblem(OSErr err) {
  switch (err) {
    case kLeftTemporaryLockHeldErr:
      return "another copy of the program held the record's lock for longer than " +
             std::to_string(kLeftTemporaryLockBound.count()) + " ms";
    case kLeftTemporaryRecordFullErr:
      return "the record would grow past the " + std::to_string(kMostRecordBytes) + " bytes it may hold";
    case kLeftTemporaryRecordRefusedErr:
      return "the record is not used: the next start puts it aside";
    default:
      return std::string();
  }
}
