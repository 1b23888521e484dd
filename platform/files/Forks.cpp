// Open files: reference numbers, reading, writing, marks and ends of file; creating,
// deleting and renaming items.
#include "platform/files/Files.h"
#include "platform/files/FilesInternal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace files_impl;

namespace {

// One open descriptor, shared through shared_ptr so a call that found it keeps it alive while
// CloseRef removes it from the table. Each call checks fd < 0 under lock to catch a close that
// happened in between. device and inode identify the file for CheckNoWriter and IsFileOpen
// whatever path was used to open it.
struct Fork {
  std::mutex lock;
  int fd = -1;  // -1 once closed
  std::string path;
  bool writable = false;
  bool shared = false;
  // Position that fsAtMark and fsFromMark start from. Each read or write moves it to start plus
  // the bytes actually moved, even when the call fails partway.
  SInt64 mark = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

// Maps reference numbers to forks in ascending order, which PBGetFCBInfoSync's index walk relies
// on. The table lock guards only the map and next. Every function here releases it before taking a
// fork's lock, so the two locks are never nested the other way round.
struct ForkTable {
  std::mutex lock;
  std::map<FSIORefNum, std::shared_ptr<Fork>> forks;
  // Next number to try; it cycles through 1..0x7FFF, so 0, the value written on failed opens, is
  // never handed out.
  FSIORefNum next = 1;
};

ForkTable& Forks() {
  // Never destroyed: a save thread left to end on its own may still use it at exit.
  static ForkTable* const table = new ForkTable;
  return *table;
}

// Returns a copy of the shared_ptr, or null for an unknown number, so the caller's fork survives a
// concurrent CloseRef.
std::shared_ptr<Fork> FindFork(FSIORefNum ref) {
  ForkTable& t = Forks();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.forks.find(ref);
  return it == t.forks.end() ? nullptr : it->second;
}

// opWrErr with the other opener's number when this process has the file open for writing
// already, unshared.
OSErr CheckNoWriter(dev_t device, ino_t inode, FSIORefNum* refNum) {
  ForkTable& t = Forks();
  std::lock_guard<std::mutex> hold(t.lock);
  for (auto& [ref, fork] : t.forks) {
    // Only unshared writers conflict. Read-only and fsRdWrShPerm opens skip the check in OpenPath
    // and are skipped here too, so any number of them can coexist with one unshared writer.
    if (fork->writable && !fork->shared && fork->device == device && fork->inode == inode) {
      *refNum = ref;
      return opWrErr;
    }
  }
  return noErr;
}

// Gives the open descriptor a reference number; closes it when none is left.
OSErr AddFork(int fd, const std::string& path, bool writable, bool shared, dev_t device, ino_t inode,
              FSIORefNum* refNum) {
  auto fork = std::make_shared<Fork>();
  fork->fd = fd;
  fork->path = path;
  fork->writable = writable;
  fork->shared = shared;
  fork->device = device;
  fork->inode = inode;

  ForkTable& t = Forks();
  std::lock_guard<std::mutex> hold(t.lock);
  // Hand out numbers in turn, so a stale number is unlikely to reach a newer file.
  for (int tries = 0; tries < 0x7FFF; ++tries) {
    FSIORefNum ref = t.next;
    t.next = t.next == 0x7FFF ? 1 : static_cast<FSIORefNum>(t.next + 1);
    if (t.forks.count(ref) == 0) {
      t.forks.emplace(ref, fork);
      *refNum = ref;
      return noErr;
    }
  }
  // The caller does not keep the descriptor on failure, so it is closed here.
  close(fd);
  return tmfoErr;
}

OSErr OpenPath(const std::string& path, SInt8 permission, FSIORefNum* refNum) {
  if (refNum == nullptr) return paramErr;
  *refNum = 0;
  // Permissions outside fsCurPerm..fsRdWrShPerm are refused before the file is touched.
  if (permission < fsCurPerm || permission > fsRdWrShPerm) return paramErr;
  NodeStatus status;
  OSErr err = GetNodeStatus(path, &status);
  if (err != noErr) return err;
  // Folders are refused before anything is opened.
  if (status.isDirectory) return notAFileErr;

  // Every permission except fsRdPerm, fsCurPerm included, first asks for read-write.
  bool wantsWrite = permission != fsRdPerm;
  if (wantsWrite && permission != fsRdWrShPerm) {
    err = CheckNoWriter(status.device, status.inode, refNum);
    if (err != noErr) return err;
  }

  int fd = open(path.c_str(), (wantsWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  // Only fsCurPerm falls back to read-only when writing is refused. The fork is then recorded as
  // not writable, so WriteAt and SetSize answer wrPermErr. The writer check above has already run
  // for it.
  if (fd < 0 && permission == fsCurPerm && (errno == EACCES || errno == EROFS)) {
    wantsWrite = false;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  // A read-only file system maps to wPrErr; other failures go through ErrnoToOSErr.
  if (fd < 0) return errno == EROFS ? OSErr(wPrErr) : ErrnoToOSErr(errno);
  return AddFork(fd, path, wantsWrite, permission == fsRdWrShPerm, status.device, status.inode, refNum);
}

// Whether a file may take what this process appends: a plain file with no other name,
// owned by this process's user or by the owner of its folder (who may replace it anyway).
// A file another user put there could be read by that user, and a second name could lead
// anywhere, so both are refused.
OSErr CheckAppendTarget(const struct stat& file, const struct stat& folder) {
  if (!S_ISREG(file.st_mode) || file.st_nlink != 1) return notAFileErr;
  if (file.st_uid != geteuid() && file.st_uid != folder.st_uid) return permErr;
  return noErr;
}

OSErr OpenPathToAppend(const std::string& path, FSIORefNum* refNum) {
  if (refNum == nullptr) return paramErr;
  *refNum = 0;
  const std::string leaf = LeafName(path);
  // LeafName gives "/" for the root, which has no folder to hold it.
  if (leaf == "/") return notAFileErr;
  // The folder is held so both the stat and the later open look the leaf up in this same folder,
  // even if its path changes meanwhile.
  const int folderFd = open(ParentPath(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return errno == ENOENT || errno == ENOTDIR ? OSErr(dirNFErr) : ErrnoToOSErr(errno);
  struct stat folder;
  struct stat named;
  // With AT_SYMLINK_NOFOLLOW a symbolic link is described itself, so it fails S_ISREG and gets
  // notAFileErr rather than its target being used.
  if (fstat(folderFd, &folder) != 0 || fstatat(folderFd, leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    const int cause = errno;
    close(folderFd);
    return ErrnoToOSErr(cause);
  }
  OSErr err = CheckAppendTarget(named, folder);
  // The writer check runs only for a file that passed, with its device and inode as stat'ed here.
  if (err == noErr) err = CheckNoWriter(named.st_dev, named.st_ino, refNum);
  if (err != noErr) {
    close(folderFd);
    return err;
  }
  // What is at the name now is held without opening it (a FIFO or a device put there since
  // is never opened) and checked; only the file checked is then opened, through that hold.
  const int held = openat(folderFd, leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  // errno is saved because close may overwrite it.
  int cause = errno;
  close(folderFd);
  if (held < 0) return cause == ENOENT ? OSErr(fnfErr) : ErrnoToOSErr(cause);
  struct stat opened;
  if (fstat(held, &opened) != 0) {
    err = ErrnoToOSErr(errno);
  } else if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    err = notAFileErr;
  } else {
    err = CheckAppendTarget(opened, folder);
  }
  if (err != noErr) {
    close(held);
    return err;
  }
  // Opening the O_PATH hold through /proc/self/fd reaches the same inode without looking the name
  // up again.
  const std::string heldPath = "/proc/self/fd/" + std::to_string(held);
  const int fd = open(heldPath.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  cause = errno;
  close(held);
  if (fd < 0) return cause == EROFS ? OSErr(wPrErr) : ErrnoToOSErr(cause);
  // Checked a third time on the descriptor that will actually be kept.
  if (fstat(fd, &opened) != 0) {
    err = ErrnoToOSErr(errno);
  } else if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    err = notAFileErr;
  } else {
    err = CheckAppendTarget(opened, folder);
  }
  // O_NONBLOCK was only for the open; it is cleared so later writes through this fork block
  // normally.
  if (err == noErr && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = ErrnoToOSErr(errno);
  if (err != noErr) {
    close(fd);
    return err;
  }
  // Registered as writable and unshared, so later unshared writers of this file get opWrErr.
  return AddFork(fd, path, true, false, opened.st_dev, opened.st_ino, refNum);
}

// Removing the entry first stops new lookups. Taking the fork lock then waits for any read or
// write in progress before the descriptor closes. Callers still holding the fork see fd -1 and
// answer rfNumErr.
OSErr CloseRef(FSIORefNum ref) {
  std::shared_ptr<Fork> fork;
  {
    ForkTable& t = Forks();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.forks.find(ref);
    if (it == t.forks.end()) return rfNumErr;
    fork = it->second;
    t.forks.erase(it);
  }
  std::lock_guard<std::mutex> hold(fork->lock);
  int rc = close(fork->fd);
  fork->fd = -1;
  // An interrupted close still counts as closed, since the fork is already gone from the table.
  return rc == 0 || errno == EINTR ? OSErr(noErr) : OSErr(ioErr);
}

// Size of an open fork; -1 with *err set on failure.
SInt64 ForkSize(const Fork& fork, OSErr* err) {
  struct stat st;
  if (fstat(fork.fd, &st) != 0) {
    *err = ErrnoToOSErr(errno);
    return -1;
  }
  return st.st_size;
}

// The position a mode and offset name; posErr before the start.
OSErr ResolvePosition(const Fork& fork, UInt16 mode, SInt64 offset, SInt64* position) {
  SInt64 base = 0;
  switch (mode & 3) {
    case fsAtMark: *position = fork.mark; return noErr;
    case fsFromStart: base = 0; break;
    case fsFromMark: base = fork.mark; break;
    case fsFromLEOF: {
      OSErr err = noErr;
      base = ForkSize(fork, &err);
      if (base < 0) return err;
      break;
    }
  }
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return posErr;
  *position = base + offset;
  return noErr;
}

// Reads with pread at explicit positions, so the descriptor's own offset plays no part. It loops
// over short reads and retries EINTR. Example: 10-byte file, mark 6, request 8: 4 bytes are read,
// the next pread returns 0, and the call returns eofErr with actual 4 and mark 10.
OSErr ReadAt(FSIORefNum ref, UInt16 mode, SInt64 offset, UInt64 request, void* buffer, UInt64* actual) {
  *actual = 0;
  std::shared_ptr<Fork> fork = FindFork(ref);
  if (!fork) return rfNumErr;
  // A null buffer is accepted only for a zero-byte request.
  if (buffer == nullptr && request != 0) return paramErr;
  std::lock_guard<std::mutex> hold(fork->lock);
  if (fork->fd < 0) return rfNumErr;
  SInt64 start;
  OSErr err = ResolvePosition(*fork, mode, offset, &start);
  if (err != noErr) return err;
  auto* out = static_cast<char*>(buffer);
  UInt64 done = 0;
  while (done < request) {
    ssize_t n = pread(fork->fd, out + done, request - done, start + static_cast<SInt64>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = ErrnoToOSErr(errno);
      break;
    }
    if (n == 0) {
      err = eofErr;
      break;
    }
    done += static_cast<UInt64>(n);
  }
  fork->mark = start + static_cast<SInt64>(done);
  *actual = done;
  return err;
}

// Same pattern as ReadAt with pwrite. Writing past the end grows the file.
OSErr WriteAt(FSIORefNum ref, UInt16 mode, SInt64 offset, UInt64 request, const void* buffer, UInt64* actual) {
  *actual = 0;
  std::shared_ptr<Fork> fork = FindFork(ref);
  if (!fork) return rfNumErr;
  if (buffer == nullptr && request != 0) return paramErr;
  std::lock_guard<std::mutex> hold(fork->lock);
  if (fork->fd < 0) return rfNumErr;
  if (!fork->writable) return wrPermErr;
  SInt64 start;
  OSErr err = ResolvePosition(*fork, mode, offset, &start);
  if (err != noErr) return err;
  const auto* in = static_cast<const char*>(buffer);
  UInt64 done = 0;
  while (done < request) {
    ssize_t n = pwrite(fork->fd, in + done, request - done, start + static_cast<SInt64>(done));
    if (n < 0 && errno == EINTR) continue;
    // A write that moves zero bytes is treated as ioErr, so the loop cannot spin forever.
    if (n <= 0) {
      err = n < 0 ? ErrnoToOSErr(errno) : OSErr(ioErr);
      break;
    }
    done += static_cast<UInt64>(n);
  }
  fork->mark = start + static_cast<SInt64>(done);
  *actual = done;
  return err;
}

// A position past the end leaves the mark at the end and returns eofErr. Example: size 50,
// fsFromStart 80 gives mark 50 and eofErr.
OSErr SetMark(FSIORefNum ref, UInt16 mode, SInt64 offset) {
  std::shared_ptr<Fork> fork = FindFork(ref);
  if (!fork) return rfNumErr;
  std::lock_guard<std::mutex> hold(fork->lock);
  if (fork->fd < 0) return rfNumErr;
  SInt64 position;
  OSErr err = ResolvePosition(*fork, mode, offset, &position);
  if (err != noErr) return err;
  SInt64 size = ForkSize(*fork, &err);
  if (size < 0) return err;
  if (position > size) {
    fork->mark = size;
    return eofErr;
  }
  fork->mark = position;
  return noErr;
}

OSErr GetMark(FSIORefNum ref, SInt64* position) {
  if (position == nullptr) return paramErr;
  std::shared_ptr<Fork> fork = FindFork(ref);
  if (!fork) return rfNumErr;
  std::lock_guard<std::mutex> hold(fork->lock);
  if (fork->fd < 0) return rfNumErr;
  *position = fork->mark;
  return noErr;
}

OSErr GetSize(FSIORefNum ref, SInt64* size) {
  if (size == nullptr) return paramErr;
  std::shared_ptr<Fork> fork = FindFork(ref);
  if (!fork) return rfNumErr;
  std::lock_guard<std::mutex> hold(fork->lock);
  if (fork->fd < 0) return rfNumErr;
  OSErr err = noErr;
  SInt64 s = ForkSize(*fork, &err);
  if (s < 0) return err;
  *size = s;
  return noErr;
}

// The resolved position becomes the new length, growing or shrinking the file. Example: mark 90,
// new size 40, so the mark moves to 40.
OSErr SetSize(FSIORefNum ref, UInt16 mode, SInt64 offset) {
  std::shared_ptr<Fork> fork = FindFork(ref);
  if (!fork) return rfNumErr;
  std::lock_guard<std::mutex> hold(fork->lock);
  if (fork->fd < 0) return rfNumErr;
  if (!fork->writable) return wrPermErr;
  SInt64 size;
  OSErr err = ResolvePosition(*fork, mode, offset, &size);
  if (err != noErr) return err;
  if (ftruncate(fork->fd, size) != 0) return ErrnoToOSErr(errno);
  if (fork->mark > size) fork->mark = size;
  return noErr;
}

// Clamps a 64-bit count to the long the classic calls use.
long ToLong(SInt64 v) { return static_cast<long>(v); }

}  // namespace

namespace files_impl {

// Counts any open fork of the file, read-only or shared included. FSpDelete uses it.
bool IsFileOpen(dev_t device, ino_t inode) {
  ForkTable& t = Forks();
  std::lock_guard<std::mutex> hold(t.lock);
  for (auto& [ref, fork] : t.forks) {
    if (fork->device == device && fork->inode == inode) return true;
  }
  return false;
}

}  // namespace files_impl

// ---- Opening and closing ----

namespace {

// Opens the file spec names with open(path, refNum).
template <class Open>
OSErr OpenSpec(const FSSpec* spec, SInt16* refNum, Open open) {
  if (spec == nullptr) return paramErr;
  std::string path;
  OSErr err = SpecPath(*spec, &path);
  if (err != noErr) {
    if (refNum) *refNum = 0;
    return err;
  }
  return open(path, refNum);
}

}  // namespace

OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, SInt16* refNum) {
  return OpenSpec(spec, refNum,
                  [permission](const std::string& path, SInt16* ref) { return OpenPath(path, permission, ref); });
}

OSErr FSpOpenDFToAppend(const FSSpec* spec, SInt16* refNum) { return OpenSpec(spec, refNum, OpenPathToAppend); }

// Only the data fork exists here; its name is empty, matching FSOpenFork's zero-length
// requirement.
OSErr FSGetDataForkName(HFSUniStr255* dataForkName) {
  if (dataForkName == nullptr) return paramErr;
  dataForkName->length = 0;
  return noErr;
}

OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, SInt8 permissions,
                 FSIORefNum* forkRefNum) {
  (void)forkName;
  if (ref == nullptr) return paramErr;
  // Any named fork is refused; the name's contents are never read.
  if (forkNameLength != 0) return errFSForkNotFound;
  std::string path = LoadPath(ref->path);
  // An FSRef whose stored path loads as empty is rejected as bad.
  if (path.empty()) return errFSBadFSRef;
  return OpenPath(path, permissions, forkRefNum);
}

OSErr FSClose(SInt16 refNum) { return CloseRef(refNum); }
OSErr FSCloseFork(FSIORefNum forkRefNum) { return CloseRef(forkRefNum); }

// ---- Reading and writing ----

OSErr FSRead(SInt16 refNum, long* count, void* buffPtr) {
  if (count == nullptr || *count < 0) return paramErr;
  UInt64 actual = 0;
  OSErr err = ReadAt(refNum, fsAtMark, 0, static_cast<UInt64>(*count), buffPtr, &actual);
  *count = static_cast<long>(actual);
  return err;
}

// Writes at the mark; on return *count holds the bytes written, even after an error.
OSErr FSWrite(SInt16 refNum, long* count, const void* buffPtr) {
  if (count == nullptr || *count < 0) return paramErr;
  UInt64 actual = 0;
  OSErr err = WriteAt(refNum, fsAtMark, 0, static_cast<UInt64>(*count), buffPtr, &actual);
  *count = static_cast<long>(actual);
  return err;
}

// actualCount is optional; positionMode and offset go straight to ResolvePosition.
OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                 void* buffer, ByteCount* actualCount) {
  UInt64 actual = 0;
  OSErr err = ReadAt(forkRefNum, positionMode, positionOffset, requestCount, buffer, &actual);
  if (actualCount) *actualCount = actual;
  return err;
}

OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                  const void* buffer, ByteCount* actualCount) {
  UInt64 actual = 0;
  OSErr err = WriteAt(forkRefNum, positionMode, positionOffset, requestCount, buffer, &actual);
  if (actualCount) *actualCount = actual;
  return err;
}

// ---- Marks and ends of file ----

OSErr SetFPos(SInt16 refNum, SInt16 posMode, long posOff) {
  // posMode is reinterpreted as unsigned; ResolvePosition uses only its low two bits.
  return SetMark(refNum, static_cast<UInt16>(posMode), posOff);
}

OSErr GetFPos(SInt16 refNum, long* filePos) {
  if (filePos == nullptr) return paramErr;
  SInt64 position = 0;
  OSErr err = GetMark(refNum, &position);
  if (err == noErr) *filePos = ToLong(position);
  return err;
}

OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
  return SetMark(forkRefNum, positionMode, positionOffset);
}

OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64* position) { return GetMark(forkRefNum, position); }

OSErr GetEOF(SInt16 refNum, long* logEOF) {
  if (logEOF == nullptr) return paramErr;
  SInt64 size = 0;
  OSErr err = GetSize(refNum, &size);
  if (err == noErr) *logEOF = ToLong(size);
  return err;
}

// Negative lengths are refused here; otherwise this matches SetSize from the start.
OSErr SetEOF(SInt16 refNum, long logEOF) {
  if (logEOF < 0) return paramErr;
  return SetSize(refNum, fsFromStart, logEOF);
}

OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize) { return GetSize(forkRefNum, forkSize); }

// fsync is retried on EINTR and runs under the fork lock, so no close can slip in between.
OSErr FSFlushFork(FSIORefNum forkRefNum) {
  std::shared_ptr<Fork> fork = FindFork(forkRefNum);
  if (!fork) return rfNumErr;
  std::lock_guard<std::mutex> hold(fork->lock);
  if (fork->fd < 0) return rfNumErr;
  int rc;
  do {
    rc = fsync(fork->fd);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? OSErr(noErr) : ErrnoToOSErr(errno);
}

// The caller owns the copy and must close it. It stays open after FSCloseFork closes the original.
OSErr FSDuplicateForkDescriptor(FSIORefNum forkRefNum, int* fd) {
  if (fd == nullptr) return paramErr;
  *fd = -1;
  std::shared_ptr<Fork> fork = FindFork(forkRefNum);
  if (!fork) return rfNumErr;
  std::lock_guard<std::mutex> hold(fork->lock);
  if (fork->fd < 0) return rfNumErr;
  const int copy = fcntl(fork->fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return ErrnoToOSErr(errno);
  *fd = copy;
  return noErr;
}

OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
  return SetSize(forkRefNum, positionMode, positionOffset);
}

// ---- Open-file information ----

OSErr PBGetFCBInfoSync(FCBPBPtr pb) {
  if (pb == nullptr) return paramErr;
  FSIORefNum ref = pb->ioRefNum;
  std::shared_ptr<Fork> fork;
  {
    ForkTable& t = Forks();
    std::lock_guard<std::mutex> hold(t.lock);
    if (pb->ioFCBIndx > 0) {
      if (!IsValidVolume(pb->ioVRefNum)) return pb->ioResult = nsvErr;
      auto it = t.forks.begin();
      for (int i = 1; i < pb->ioFCBIndx && it != t.forks.end(); ++i) ++it;
      if (it == t.forks.end()) return pb->ioResult = fnOpnErr;
      ref = it->first;
      fork = it->second;
    } else {
      auto it = t.forks.find(ref);
      if (it == t.forks.end()) return pb->ioResult = rfNumErr;
      fork = it->second;
    }
  }
  std::lock_guard<std::mutex> hold(fork->lock);
  if (fork->fd < 0) return pb->ioResult = rfNumErr;
  struct stat st;
  if (fstat(fork->fd, &st) != 0) return pb->ioResult = ErrnoToOSErr(errno);
  if (pb->ioNamePtr) SetPascal(pb->ioNamePtr, MacNameForPath(fork->path), 63);
  pb->ioRefNum = ref;
  pb->ioVRefNum = kFSVolumeRefNum;
  pb->ioFCBFlNm = NodeIDForPath(fork->path);
  pb->ioFCBFlags = fork->writable ? kioFCBWriteMask : 0;
  pb->ioFCBStBlk = 0;
  // Sizes and positions beyond 32 bits are clipped. Example: a 3 GB file reports INT32_MAX.
  pb->ioFCBEOF = static_cast<SInt32>(std::min<SInt64>(st.st_size, INT32_MAX));
  // st_blocks counts 512-byte units, giving the physical length in bytes.
  pb->ioFCBPLen = static_cast<SInt32>(std::min<SInt64>(st.st_blocks * 512, INT32_MAX));
  pb->ioFCBCrPs = static_cast<SInt32>(std::min<SInt64>(fork->mark, INT32_MAX));
  pb->ioFCBVRefNum = kFSVolumeRefNum;
  pb->ioFCBClpSiz = 0;
  pb->ioFCBParID = NodeIDForPath(ParentPath(fork->path));
  return pb->ioResult = noErr;
}

// ---- Creating, deleting, renaming ----

OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag) {
  (void)scriptTag;
  // scriptTag is ignored; an empty name is refused before any path work.
  if (spec == nullptr) return paramErr;
  if (spec->name[0] == 0) return bdNamErr;
  std::string path;
  OSErr err = SpecPath(*spec, &path);
  if (err != noErr) return err;
  if (!IsFolder(ParentPath(path))) return dirNFErr;
  // O_EXCL makes creation fail if anything, even a symbolic link, already has the name. The 0666
  // mode is reduced by the umask.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return ErrnoToOSErr(errno);
  // Through the descriptor: whatever is put at the name meanwhile gets no codes.
  err = SetTypeAndCreator(fd, fileType, creator);
  close(fd);
  return err;
}

OSErr FSpDirCreate(const FSSpec* spec, ScriptCode scriptTag, SInt32* createdDirID) {
  (void)scriptTag;
  if (spec == nullptr) return paramErr;
  if (spec->name[0] == 0) return bdNamErr;
  std::string path;
  OSErr err = SpecPath(*spec, &path);
  if (err != noErr) return err;
  if (!IsFolder(ParentPath(path))) return dirNFErr;
  // The new folder's ID is derived from its path only after mkdir succeeds.
  if (mkdir(path.c_str(), 0777) != 0) return ErrnoToOSErr(errno);
  if (createdDirID) *createdDirID = NodeIDForPath(path);
  return noErr;
}

// The root is refused. lstat means a symbolic link is itself unlinked, not its target.
OSErr FSpDelete(const FSSpec* spec) {
  if (spec == nullptr) return paramErr;
  std::string path;
  OSErr err = SpecPath(*spec, &path);
  if (err != noErr) return err;
  if (path == "/") return fBsyErr;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return ErrnoToOSErr(errno);
  if (S_ISDIR(st.st_mode)) {
    // A non-empty folder reporting EEXIST becomes fBsyErr; other rmdir errors, ENOTEMPTY included,
    // go through ErrnoToOSErr.
    if (rmdir(path.c_str()) != 0) return errno == EEXIST ? OSErr(fBsyErr) : ErrnoToOSErr(errno);
    return noErr;
  }
  // Only regular files open in this process count as busy; other kinds are unlinked directly.
  if (S_ISREG(st.st_mode) && IsFileOpen(st.st_dev, st.st_ino)) return fBsyErr;
  if (unlink(path.c_str()) != 0) return ErrnoToOSErr(errno);
  return noErr;
}

// The new name is placed in the same folder. Renaming to the same path succeeds without touching
// disk.
OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName) {
  if (spec == nullptr || newName == nullptr) return paramErr;
  std::string path;
  OSErr err = SpecPath(*spec, &path);
  if (err != noErr) return err;
  if (path == "/") return bdNamErr;
  std::string target;
  err = ChildPath(ParentPath(path), PascalString(newName), &target);
  if (err != noErr) return err;
  if (!Exists(path)) return fnfErr;
  if (target == path) return noErr;
  // RENAME_NOREPLACE makes an existing target fail instead of being overwritten.
  if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return ErrnoToOSErr(errno);
    // File systems without the no-replace flag.
    if (Exists(target)) return dupFNErr;
    if (rename(path.c_str(), target.c_str()) != 0) return ErrnoToOSErr(errno);
  }
  // Node records are renamed only after the rename on disk has succeeded.
  RenameNodes(path, target);
  return noErr;
}
