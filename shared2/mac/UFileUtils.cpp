/*
 * Wraps classic File Manager calls into helpers that look up catalog entries, convert between file
 * specs and paths, walk folders, make and clear temporary files, and read sizes and free space. It
 * also provides StSafeSave, which replaces a file by writing a private temporary file beside it
 * and renaming that file over the target. Many helpers fill a parameter block for one synchronous
 * catalog, file or volume call, pass its OSErr back and skip null out-pointers, and the OSErr
 * helpers that take a spec answer paramErr when it is null. StSafeSave works on POSIX descriptors:
 * the constructor creates the temporary file, Write appends, Commit syncs and renames, and the
 * destructor closes the descriptors and removes an uncommitted temporary file. Its first error
 * sticks and every later call returns it, leftovers of dead processes are cleared at the start of
 * each save, and a process-wide hook lets tests observe each stage.
 */
#include "shared2/mac/UFileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/toolbox/Gestalt.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/TextUtils.h"
#include "platform/toolbox/Timing.h"
#include "shared2/mac/ULeftTemporaryFiles.h"

namespace {

// Copies a Pascal string, cutting it to capacity - 1 text bytes so the length byte still fits;
// capacity must be at least 1. A null source gives an empty name. Example: a 70-byte name copied
// with capacity 64 keeps 63 bytes.
void CopyName(ConstStr255Param source, unsigned char* destination, std::size_t capacity) {
  std::size_t length = source == nullptr ? 0 : source[0];
  if (length > capacity - 1) {
    length = capacity - 1;
  }
  destination[0] = UInt8(length);
  if (length > 0) {
    std::memcpy(destination + 1, source + 1, length);
  }
}

// Appends count bytes to a Pascal string and drops whatever would pass 255 bytes. Example: length
// 250 plus 10 bytes copies 5 and leaves length 255.
void AppendPString(Str255 text, const char* more, std::size_t count) {
  std::size_t room = 255 - text[0];
  if (count > room) {
    count = room;
  }
  std::memcpy(text + 1 + text[0], more, count);
  text[0] = UInt8(text[0] + count);
}

// Maps an errno value to the nearest OSErr; any value not listed becomes ioErr.
OSErr ErrnoResult(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return fnfErr;
    case EACCES:
    case EPERM:
      return permErr;
    case EROFS:
      return wPrErr;
    case ENOSPC:
    case EDQUOT:
      return dskFulErr;
    case EISDIR:
    case ELOOP:
      return notAFileErr;
    case EFBIG:
      return fsDataTooBigErr;
    default:
      return ioErr;
  }
}

// The temporary-items folder, created when missing.
OSErr TemporaryFolder(SInt16* vRefNum, SInt32* dirID) {
  return FindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, vRefNum, dirID);
}

}  // namespace

// A null spec gives paramErr; otherwise the spec's volume, parent and name go to GetDirectoryID.
OSErr FSpGetDirectoryID(const FSSpec* spec, long* dirID, Boolean* isDirectory) {
  if (spec == nullptr) {
    return paramErr;
  }
  return GetDirectoryID(spec->vRefNum, spec->parID, spec->name, dirID, isDirectory);
}

// Reports whether the named item is a folder, and the ID of the folder it stands for: its own ID
// for a folder, its parent's ID for a file.
OSErr GetDirectoryID(SInt16 vRefNum, long dirID, ConstStr255Param name, long* outDirID,
                     Boolean* isDirectory) {
  CInfoPBRec pb{};
  Str255 nameBuffer{};
  // The name is cut to 63 bytes before the call.
  CopyName(name, nameBuffer, 64);
  pb.hFileInfo.ioNamePtr = nameBuffer;
  pb.hFileInfo.ioVRefNum = vRefNum;
  pb.hFileInfo.ioDirID = SInt32(dirID);
  // An empty name sets the index to -1, which makes the call describe the folder dirID itself
  // instead of an item inside it.
  pb.hFileInfo.ioFDirIndex = SInt16(nameBuffer[0] == 0 ? -1 : 0);
  OSErr err = PBGetCatInfoSync(&pb);
  if (err != noErr) {
    return err;
  }
  bool folder = (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) != 0;
  if (isDirectory != nullptr) {
    *isDirectory = folder;
  }
  if (outDirID != nullptr) {
    *outDirID = folder ? pb.dirInfo.ioDrDirID : pb.hFileInfo.ioFlParID;
  }
  return noErr;
}

// True only when the file-info call succeeds for the spec's volume, parent and name; any error,
// and a null spec, count as absent.
Boolean FileExists(const FSSpec* spec) {
  if (spec == nullptr) {
    return false;
  }
  HParamBlockRec pb{};
  Str63 name{};
  CopyName(spec->name, name, sizeof name);
  pb.fileParam.ioNamePtr = name;
  pb.fileParam.ioVRefNum = spec->vRefNum;
  pb.fileParam.ioDirID = spec->parID;
  pb.fileParam.ioFDirIndex = 0;
  return PBHGetFInfoSync(&pb) == noErr;
}

// Compares names ignoring case but not diacritical marks; a null on either side gives false, even
// when both are null.
Boolean IsEqualFSSpec(const FSSpec* a, const FSSpec* b) {
  if (a == nullptr || b == nullptr) {
    return false;
  }
  return a->vRefNum == b->vRefNum && a->parID == b->parID &&
         EqualString(a->name, b->name, false, true);
}

// Index 0 makes the FCB lookup go by refNum; the volume, parent ID and name it returns are turned
// into a spec.
OSErr ResFileRefNumToFSSpec(SInt16 refNum, FSSpec* spec) {
  if (spec == nullptr) {
    return paramErr;
  }
  FCBPBRec pb{};
  Str255 name{};
  pb.ioNamePtr = name;
  pb.ioRefNum = refNum;
  pb.ioFCBIndx = 0;
  OSErr err = PBGetFCBInfoSync(&pb);
  if (err != noErr) {
    return err;
  }
  return FSMakeFSSpec(pb.ioFCBVRefNum, pb.ioFCBParID, name, spec);
}

// Both the Gestalt file-system attribute check and the volume's own attribute bits must pass; any
// failed call answers false.
Boolean HasCatSearch(SInt16 vRefNum) {
  SInt32 response = 0;
  if (Gestalt(gestaltFSAttr, &response) != noErr || (response & 1) == 0) {
    return false;
  }
  GetVolParmsInfoBuffer info{};
  HParamBlockRec pb{};
  pb.ioParam.ioVRefNum = vRefNum;
  pb.ioParam.ioBuffer = reinterpret_cast<Ptr>(&info);
  pb.ioParam.ioReqCount = sizeof info;
  if (PBHGetVolParmsSync(&pb) != noErr) {
    return false;
  }
  return (info.vMAttrib & 0x7) != 0;
}

// The spec is normalised through FSMakeFSSpec and turned into a path. utimensat with null times
// then sets the folder's access and modification times to now, and errno is mapped through
// ErrnoResult.
OSErr TouchFolder(const FSSpec* spec) {
  if (spec == nullptr) {
    return paramErr;
  }
  FSSpec folder{};
  OSErr err = FSMakeFSSpec(spec->vRefNum, spec->parID, spec->name, &folder);
  if (err != noErr) {
    return err;
  }
  UInt8 path[kFSPathCapacity];
  err = FSpMakePath(&folder, path, sizeof path);
  if (err != noErr) {
    return err;
  }
  if (utimensat(AT_FDCWD, reinterpret_cast<const char*>(path), nullptr, 0) != 0) {
    return ErrnoResult(errno);
  }
  return noErr;
}

// Returns a Handle holding a Pascal string of the folders from the top of the parent chain down to
// the spec's parent, each followed by a colon, without the spec's own name: a chain of HD then
// Docs gives HD:Docs:. The caller owns and disposes the Handle. Any failed lookup, a path over 255
// bytes or a failed allocation gives nullptr.
Handle PathNameFromFSSpec(const FSSpec* spec) {
  if (spec == nullptr) {
    return nullptr;
  }
  // The folders from the spec's folder up to the volume, innermost first.
  std::vector<std::string> names;
  long dirID = spec->parID;
  for (int level = 0; dirID != fsRtParID; ++level) {
    // Stops after 1001 lookups, so a parent chain that never reaches fsRtParID cannot loop
    // forever.
    if (level > 1000) {
      return nullptr;
    }
    CInfoPBRec pb{};
    Str63 name{};
    pb.dirInfo.ioNamePtr = name;
    pb.dirInfo.ioVRefNum = spec->vRefNum;
    pb.dirInfo.ioDrDirID = SInt32(dirID);
    // Index -1 asks for the folder dirID itself, so each pass yields that folder's name and,
    // through ioDrParID, the next folder up.
    pb.dirInfo.ioFDirIndex = -1;
    if (PBGetCatInfoSync(&pb) != noErr) {
      return nullptr;
    }
    names.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
    dirID = pb.dirInfo.ioDrParID;
  }
  std::string path;
  // Reversed so the outermost folder comes first.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    path += *it;
    path += ':';
  }
  if (path.size() > 255) {
    return nullptr;
  }
  Handle h = NewHandle(Size(path.size() + 1));
  if (h == nullptr) {
    return nullptr;
  }
  (*h)[0] = char(path.size());
  std::memcpy(*h + 1, path.data(), path.size());
  return h;
}

// Resolves a full path of length bytes, which need not end in a NUL, by building a minimal alias
// and resolving it. The alias is disposed whether or not resolution succeeds.
OSErr PathNameToFSSpec(const char* path, SInt16 length, FSSpec* spec) {
  if (path == nullptr || length <= 0 || spec == nullptr) {
    return paramErr;
  }
  AliasHandle alias = nullptr;
  OSErr err = NewAliasMinimalFromFullPath(length, path, nullptr, nullptr, &alias);
  if (err != noErr) {
    return err;
  }
  Boolean changed = false;
  err = ResolveAlias(nullptr, alias, spec, &changed);
  DisposeHandle(reinterpret_cast<Handle>(alias));
  return err;
}

// Tries the path as given first. Only a not-found result for a path that does not start with a
// slash is retried, with the text before the first colon replaced by kFSVolumeName, so
// Other:Docs:a becomes kFSVolumeName followed by :Docs:a.
OSErr VirtualPathNameToFSSpec(const char* path, SInt16 length, FSSpec* spec) {
  OSErr err = PathNameToFSSpec(path, length, spec);
  // A null path gives paramErr from the first call, so path is never read here.
  if (err != fnfErr || path[0] == '/') {
    return err;
  }
  const char* colon = static_cast<const char*>(std::memchr(path, ':', std::size_t(length)));
  if (colon == nullptr) {
    return err;
  }
  FSSpec volume{};
  // The retry happens only when that volume's root can be reached; any failed retry step returns
  // the first fnfErr.
  if (FSMakeFSSpec(kFSVolumeRefNum, fsRtDirID, nullptr, &volume) != noErr) {
    return err;
  }
  std::string retry = std::string(kFSVolumeName) + std::string(colon, path + length);
  // The retried length must fit the SInt16 length parameter.
  if (retry.size() > 0x7FFF) {
    return err;
  }
  return PathNameToFSSpec(retry.data(), SInt16(retry.size()), spec);
}

// Writes a name of at most 31 bytes into out, which needs 32 bytes. Slashes, colons and returns
// become spaces, and a leading dot becomes an underscore, so .a/b becomes _a b. A null or empty
// name gives Untitled.
void MakeLegalFileName(ConstStr255Param in, Str255 out) {
  if (in == nullptr || in[0] == 0) {
    static const char kUntitled[] = "Untitled";
    out[0] = sizeof kUntitled - 1;
    std::memcpy(out + 1, kUntitled, sizeof kUntitled - 1);
    return;
  }
  UInt8 length = in[0] > 31 ? 31 : in[0];
  out[0] = length;
  for (UInt8 i = 1; i <= length; ++i) {
    unsigned char c = in[i];
    if (c == '/' || c == ':' || c == '\r') {
      c = ' ';
    }
    out[i] = c;
  }
  if (out[1] == '.') {
    out[1] = '_';
  }
}

// Walks dirID and its subfolders on vRefNum through EnumerateCatalog. The result stays fnfErr
// unless a callback changes record.result, and the walk's own error is not returned.
OSErr SearchFiles(SInt16 vRefNum, long dirID, FileSearchMatchProc matchProc,
                  FileSearchFolderProc folderProc, SInt16 /*reserved*/, void* data) {
  SFileSearchRec record{};
  record.pb.hFileInfo.ioVRefNum = vRefNum;
  record.matchProc = matchProc;
  record.folderProc = folderProc;
  record.data = data;
  record.depth = 0;
  record.result = fnfErr;
  record.found = false;
  EnumerateCatalog(&record, dirID);
  return record.result;
}

// Visits the items of dirID by index from 1, handing folders to folderProc and files to matchProc
// through the shared record, whose pb holds the current item's catalog info. The walk ends when a
// callback sets found, when the indexed lookup fails (which ends each folder), or at index 0x7FFF.
OSErr EnumerateCatalog(SFileSearchRec* ioRecord, long dirID) {
  if (ioRecord == nullptr) {
    return paramErr;
  }
  SInt16 vRefNum = ioRecord->pb.hFileInfo.ioVRefNum;
  Str63 name{};
  OSErr err = noErr;
  for (SInt16 index = 1; !ioRecord->found; ++index) {
    CInfoPBRec& pb = ioRecord->pb;
    // The whole block is cleared on each pass because a callback or a nested walk may have left
    // other values in it.
    std::memset(&pb, 0, sizeof pb);
    name[0] = 0;
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = vRefNum;
    pb.hFileInfo.ioDirID = SInt32(dirID);
    pb.hFileInfo.ioFDirIndex = index;
    err = PBGetCatInfoSync(&pb);
    if (err != noErr) {
      break;
    }
    if ((pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) != 0) {
      // Taken before folderProc and the nested walk run, because both reuse pb.
      long folderID = pb.dirInfo.ioDrDirID;
      // Without a folderProc every folder is entered; nesting stops at kFileSearchMaxDepth.
      bool enter = ioRecord->folderProc == nullptr || ioRecord->folderProc(ioRecord);
      if (enter && ioRecord->depth < kFileSearchMaxDepth) {
        ++ioRecord->depth;
        EnumerateCatalog(ioRecord, folderID);
        --ioRecord->depth;
      }
    } else if (ioRecord->matchProc != nullptr) {
      ioRecord->matchProc(ioRecord);
    }
    if (index == 0x7FFF) {
      break;
    }
  }
  // Each pass also clears the volume, so it is put back for whoever reads the record next.
  ioRecord->pb.hFileInfo.ioVRefNum = vRefNum;
  return err;
}

// Creates an empty file in the temporary-items folder. Its name is the four prefix characters,
// -tmp- and a decimal number that starts at TickCount and grows by one for each name already
// taken. With prefix ABCD and 12345 ticks, the first try is ABCD-tmp-12345.
OSErr CreateTemporaryFile(OSType prefix, OSType creator, OSType fileType, FSSpec* spec) {
  if (spec == nullptr) {
    return paramErr;
  }
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  OSErr err = TemporaryFolder(&vRefNum, &dirID);
  if (err != noErr) {
    return err;
  }
  const char code[4] = {char(prefix >> 24), char(prefix >> 16), char(prefix >> 8), char(prefix)};
  UInt32 number = TickCount();
  for (int attempt = 0; attempt < 10000; ++attempt, ++number) {
    Str255 name{};
    AppendPString(name, code, 4);
    AppendPString(name, "-tmp-", 5);
    std::string digits = std::to_string(number);
    AppendPString(name, digits.data(), digits.size());
    err = FSMakeFSSpec(vRefNum, dirID, name, spec);
    // fnfErr is the expected answer for a free name; any other error ends the search.
    if (err != noErr && err != fnfErr) {
      return err;
    }
    err = FSpCreate(spec, creator, fileType, 0);
    // Only a duplicate name leads to another try; success and other errors return at once, and
    // 10000 duplicates in a row give dupFNErr.
    if (err != dupFNErr) {
      return err;
    }
  }
  return dupFNErr;
}

// Deletes files in the temporary-items folder whose names start with the four prefix characters,
// whatever follows, and skips folders and items with any of the tested attribute bits set. The
// last failed deletion's error is returned, and names that no longer make a spec are passed over.
OSErr DeleteTemporaryFiles(OSType prefix) {
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  OSErr err = TemporaryFolder(&vRefNum, &dirID);
  if (err != noErr) {
    return err;
  }
  const unsigned char code[4] = {UInt8(prefix >> 24), UInt8(prefix >> 16), UInt8(prefix >> 8),
                                 UInt8(prefix)};
  // Names first, deletions after: deleting while walking by index would skip items.
  std::vector<std::vector<unsigned char>> doomed;
  for (SInt16 index = 1; index < 0x7FFF; ++index) {
    CInfoPBRec pb{};
    Str63 name{};
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = vRefNum;
    pb.hFileInfo.ioDirID = dirID;
    pb.hFileInfo.ioFDirIndex = index;
    if (PBGetCatInfoSync(&pb) != noErr) {
      break;
    }
    const SInt8 attributes = pb.hFileInfo.ioFlAttrib;
    bool isFile = (attributes & kioFlAttribDirMask) == 0;
    bool canDelete = (UInt8(attributes) & (0x80 | 0x08 | 0x04)) == 0;
    if (isFile && canDelete && name[0] >= 4 && std::memcmp(name + 1, code, 4) == 0) {
      doomed.emplace_back(name, name + 1 + name[0]);
    }
  }
  OSErr result = noErr;
  for (const auto& name : doomed) {
    FSSpec spec{};
    if (FSMakeFSSpec(vRefNum, dirID, name.data(), &spec) == noErr) {
      OSErr deleted = FSpDelete(&spec);
      if (deleted != noErr) {
        result = deleted;
      }
    }
  }
  return result;
}

// Free bytes are the free allocation blocks times the allocation block size; index 0 selects the
// volume by vRefNum.
OSErr GetFreeDiskSpace(SInt16 vRefNum, unsigned long* bytes) {
  if (bytes == nullptr) {
    return paramErr;
  }
  HParamBlockRec pb{};
  pb.volumeParam.ioVRefNum = vRefNum;
  pb.volumeParam.ioVolIndex = 0;
  OSErr err = PBHGetVInfoSync(&pb);
  if (err != noErr) {
    return err;
  }
  *bytes = (unsigned long)pb.volumeParam.ioVFrBlk * pb.volumeParam.ioVAlBlkSiz;
  return noErr;
}

// A failed query answers false, as does too little space.
Boolean HasFreeDiskSpace(SInt16 vRefNum, unsigned long bytes) {
  unsigned long free = 0;
  return GetFreeDiskSpace(vRefNum, &free) == noErr && free >= bytes;
}

// Reports the logical sizes of the data and resource forks. Either out-pointer may be null, and
// the name is cut to 63 bytes.
OSErr GetFileSize(SInt16 vRefNum, long dirID, ConstStr255Param name, long* dataBytes,
                  long* resourceBytes) {
  HParamBlockRec pb{};
  Str63 nameBuffer{};
  CopyName(name, nameBuffer, sizeof nameBuffer);
  pb.fileParam.ioNamePtr = nameBuffer;
  pb.fileParam.ioVRefNum = vRefNum;
  pb.fileParam.ioDirID = SInt32(dirID);
  pb.fileParam.ioFDirIndex = 0;
  OSErr err = PBHGetFInfoSync(&pb);
  if (err != noErr) {
    return err;
  }
  if (dataBytes != nullptr) {
    *dataBytes = pb.fileParam.ioFlLgLen;
  }
  if (resourceBytes != nullptr) {
    *resourceBytes = pb.fileParam.ioFlRLgLen;
  }
  return noErr;
}

OSErr FSpGetFileSize(const FSSpec* spec, long* dataBytes, long* resourceBytes) {
  if (spec == nullptr) {
    return paramErr;
  }
  return GetFileSize(spec->vRefNum, spec->parID, spec->name, dataBytes, resourceBytes);
}

// Returns the process ID in a temporary name of the form .~pid-counter.tmp, or 0 when the name
// does not fit: .~4321-7.tmp gives 4321, while .~12.tmp and .~-7.tmp give 0. Each number must be 1
// to 10 digits, which keeps stoull in range. A pid above 0x7FFFFFFF, or equal to 0, also gives 0.
long SafeSaveProcessOf(const std::string& name) {
  const std::string prefix = ".~";
  const std::string suffix = ".tmp";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, 2, prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return 0;
  }
  const std::string middle = name.substr(2, name.size() - 2 - suffix.size());
  // The first dash splits the parts, so a second dash fails the digit test.
  const std::size_t dash = middle.find('-');
  const auto digits = [](const std::string& text) {
    return !text.empty() && text.size() <= 10 &&
           text.find_first_not_of("0123456789") == std::string::npos;
  };
  if (dash == std::string::npos || !digits(middle.substr(0, dash)) ||
      !digits(middle.substr(dash + 1))) {
    return 0;
  }
  const unsigned long long pid = std::stoull(middle.substr(0, dash));
  return pid > 0x7FFFFFFF ? 0 : long(pid);
}

// Deletes temporary files of earlier saves in folderPath (an empty path means the current folder)
// when their process is gone, they are regular files rather than links, and the effective user
// owns them.
void RemoveStrayTemporaryFiles(const std::string& folderPath) {
  DIR* folder = ::opendir(folderPath.empty() ? "." : folderPath.c_str());
  if (folder == nullptr) {
    return;
  }
  const int folderFd = ::dirfd(folder);
  std::vector<std::string> doomed;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    const long pid = SafeSaveProcessOf(name);
    struct stat info{};
    // Signal 0 only probes. ESRCH means no such process, while EPERM means one exists, so its file
    // stays; this process's own files are never taken because its own pid answers.
    if (pid != 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH &&
        ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid()) {
      // Removal waits until the whole listing has been read.
      doomed.push_back(name);
    }
  }
  // Those the record of temporary files left at exit names hold new contents and stay. They
  // are known by name from the record alone: the disks of other recorded files, which may
  // not answer, are never asked. A record that cannot be read or used keeps every one.
  if (!doomed.empty()) {
    const std::optional<std::vector<std::string>> kept = LeftTemporaryNames();
    for (const std::string& name : doomed) {
      if (kept && std::find(kept->begin(), kept->end(), name) == kept->end())
        ::unlinkat(folderFd, name.c_str(), 0);
    }
  }
  ::closedir(folder);
}

namespace {

// The spec's POSIX path, or an empty string when it cannot be made, which the constructor treats
// as fnfErr.
std::string PathOfSpec(const FSSpec& spec) {
  UInt8 path[kFSPathCapacity];
  if (FSpMakePath(&spec, path, sizeof path) != noErr) {
    return std::string();
  }
  return reinterpret_cast<const char*>(path);
}

// The folder part, trailing slash included, so names can be appended: /a/b.txt gives /a/, and a
// path without a slash gives a dot.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// The part after the last slash: /a/b.txt gives b.txt, and /a/ gives an empty name, which the
// constructor rejects.
std::string LeafOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's file mode mask, read without changing it (umask would, for a moment, for
// every thread); 022 when the system does not tell.
mode_t CurrentUmask() {
  // The status file's Umask line is octal. Only the permission bits are kept, and a missing file
  // or line leaves 022.
  std::FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) {
    return 022;
  }
  mode_t mask = 022;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    unsigned value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = mode_t(value & 0777);
      break;
    }
  }
  std::fclose(status);
  return mask;
}

// The Finder type and creator, kept where the File Manager keeps them, set through the
// descriptor. A file system without user attributes keeps none (the extension answers).
OSErr SetCodes(int fd, OSType creator, OSType fileType) {
  const std::pair<const char*, OSType> codes[] = {{"user.skelvar.type", fileType},
                                                  {"user.skelvar.creator", creator}};
  for (const auto& [attribute, code] : codes) {
    if (code == 0) {
      continue;
    }
    // Each nonzero code is stored as four bytes, most significant first, so TEXT is written as the
    // letters T, E, X, T; a zero code writes nothing.
    const unsigned char bytes[4] = {UInt8(code >> 24), UInt8(code >> 16), UInt8(code >> 8), UInt8(code)};
    // ENOTSUP is passed over; any other failure stops the loop and is mapped through ErrnoResult.
    if (::fsetxattr(fd, attribute, bytes, sizeof bytes, 0) != 0 && errno != ENOTSUP) {
      return ErrnoResult(errno);
    }
  }
  return noErr;
}

// One hook for the whole process, atomic so a test may set it while saves run on other threads;
// null means no hook.
std::atomic<StSafeSave::StageHook> sStageHook{nullptr};

}  // namespace

// Takes effect for every StSafeSave from its next stage on; null turns the hook off.
void StSafeSave::SetStageHookForTesting(StageHook hook) { sStageHook.store(hook); }

// Gives the hook the stage and the temporary file's full path; without a hook it does nothing.
void StSafeSave::AtStage(Stage stage) const {
  if (const StageHook hook = sStageHook.load()) {
    hook(stage, mFolderPath + mTempName);
  }
}

// Each failure stores an error in mError and returns, so later calls on the save return that error
// without touching the file. The folder is opened once, and every later step names files relative
// to that descriptor.
StSafeSave::StSafeSave(const FSSpec& target, OSType creator, OSType fileType) {
  const std::string targetPath = PathOfSpec(target);
  if (targetPath.empty() || LeafOf(targetPath).empty()) {
    mError = fnfErr;
    return;
  }
  mFolderPath = FolderOf(targetPath);
  mTargetName = LeafOf(targetPath);
  // Clears leftovers of dead processes before this save adds its own.
  RemoveStrayTemporaryFiles(mFolderPath);
  mFolderFd = ::open(mFolderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (mFolderFd < 0) {
    mError = ErrnoResult(errno);
    return;
  }
  // A new file of ours alone: an existing name, a link among them, is never used.
  static std::atomic<UInt32> sCounter{0};
  // Names take the form .~pid-counter.tmp, which SafeSaveProcessOf reads back. O_EXCL with
  // O_NOFOLLOW refuses any existing entry, so EEXIST moves on to the next counter value and any
  // other error stops. After 100 taken names the save fails with dupFNErr.
  for (int attempt = 0; attempt < 100 && mFd < 0; ++attempt) {
    const std::string name =
        ".~" + std::to_string(::getpid()) + "-" + std::to_string(sCounter.fetch_add(1)) + ".tmp";
    mFd = ::openat(mFolderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (mFd >= 0) {
      mTempName = name;
    } else if (errno != EEXIST) {
      mError = ErrnoResult(errno);
      return;
    }
  }
  if (mFd < 0) {
    mError = dupFNErr;
    return;
  }
  struct stat made{};
  if (::fstat(mFd, &made) != 0) {
    mError = ErrnoResult(errno);
    return;
  }
  // Device and inode identify this file later, when Abandon and Commit check that a name still
  // leads to it.
  mDevice = made.st_dev;
  mInode = made.st_ino;
  mError = SetCodes(mFd, creator, fileType);
  if (mError != noErr) {
    return;
  }
  // The replaced file's owner now, while the file is still private; its permissions
  // when the contents are complete. A link in the target's place is not the file: it is
  // replaced like a new one.
  struct stat old{};
  if (::fstatat(mFolderFd, mTargetName.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
    // If the full owner cannot be set, only the group is tried, and a failure there too is
    // ignored.
    if ((old.st_uid != made.st_uid || old.st_gid != made.st_gid) &&
        ::fchown(mFd, old.st_uid, old.st_gid) != 0) {
      (void)::fchown(mFd, uid_t(-1), old.st_gid);
    }
    // Keeps the old file's permission bits, including setuid, setgid and sticky. A new target gets
    // 0666 less the umask, so a umask of 022 gives 0644. Both are applied only in Sync.
    mFinalMode = old.st_mode & 07777;
  } else {
    mFinalMode = 0666 & ~CurrentUmask();
  }
  AtStage(Stage::Created);
}

// Removes the uncommitted temporary file. It does nothing when none was made, after a successful
// rename, or when the folder is not open.
void StSafeSave::Abandon() {
  if (mTempName.empty() || mCommitted || mFolderFd < 0) {
    return;
  }
  // Only while the name still leads to the file this save made.
  struct stat now {};
  if (::fstatat(mFolderFd, mTempName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == mDevice &&
      now.st_ino == mInode) {
    ::unlinkat(mFolderFd, mTempName.c_str(), 0);
  }
}

// The file descriptor is closed first; Abandon needs only the folder descriptor, which is closed
// last.
StSafeSave::~StSafeSave() {
  if (mFd >= 0) {
    ::close(mFd);
  }
  Abandon();
  if (mFolderFd >= 0) {
    ::close(mFolderFd);
  }
}

// Appends count bytes, looping over partial writes and retrying after EINTR. A zero or negative
// count writes nothing and returns the current error, and a write of 0 bytes counts as ioErr. Any
// error sticks in mError.
OSErr StSafeSave::Write(const void* bytes, long count) {
  if (mError != noErr || count <= 0) {
    return mError;
  }
  const char* next = static_cast<const char*>(bytes);
  std::size_t left = std::size_t(count);
  while (left > 0) {
    const ssize_t written = ::write(mFd, next, left);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      mError = written < 0 ? ErrnoResult(errno) : OSErr(ioErr);
      if (written < 0 && (errno == ENOSPC || errno == EDQUOT)) {
        mError = dskFulErr;
      }
      return mError;
    }
    next += written;
    left -= std::size_t(written);
  }
  return mError;
}

// Runs once: it sets the final permissions, then flushes the contents, and a failure sticks in
// mError.
OSErr StSafeSave::Sync() {
  if (mError != noErr || mSynced) {
    return mError;
  }
  AtStage(Stage::Written);
  if (::fchmod(mFd, mFinalMode) != 0 || ::fsync(mFd) != 0) {
    return mError = ErrnoResult(errno);
  }
  mSynced = true;
  return mError;
}

// Any failure before the rename leaves the target untouched and the temporary file for the
// destructor to remove.
OSErr StSafeSave::Commit() {
  // The contents and permissions reach the disk before the name does, and the name
  // before the save counts as done.
  if (Sync() != noErr) {
    return mError;
  }
  AtStage(Stage::BeforeRename);
  // The name is renamed only while it leads to this save's file: one that another user
  // put in its place (in a folder others may write) is never put over the target.
  struct stat now{};
  if (::fstatat(mFolderFd, mTempName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    return mError = ErrnoResult(errno);
  }
  if (now.st_dev != mDevice || now.st_ino != mInode) {
    return mError = ioErr;
  }
  if (::renameat(mFolderFd, mTempName.c_str(), mFolderFd, mTargetName.c_str()) != 0) {
    return mError = ErrnoResult(errno);
  }
  // Set right after the rename, so the destructor never removes whatever now has the temporary
  // name.
  mCommitted = true;
  // Between the look and the rename the name may still have changed hands: the save
  // counts as done only when the target is this save's file.
  if (::fstatat(mFolderFd, mTargetName.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != mDevice ||
      now.st_ino != mInode) {
    return mError = ioErr;
  }
  // mFd is cleared whether or not close succeeds, so the destructor does not close it again; EINTR
  // from close counts as closed.
  const int closed = ::close(mFd);
  mFd = -1;
  if (closed != 0 && errno != EINTR) {
    return mError = ErrnoResult(errno);
  }
  // Flushing the folder makes the rename itself reach the disk; a failure here is returned, but
  // the target has already been replaced.
  if (::fsync(mFolderFd) != 0) {
    mError = ErrnoResult(errno);
  }
  return mError;
}

// Saves count bytes over target in one call. Write's result can be ignored because its error
// sticks and Commit returns it. Null bytes are allowed only with a zero count, which saves an
// empty file.
OSErr FSpSaveFileSafely(const FSSpec* target, OSType creator, OSType fileType, const void* bytes,
                        long count) {
  if (target == nullptr || (bytes == nullptr && count > 0)) {
    return paramErr;
  }
  StSafeSave save(*target, creator, fileType);
  save.Write(bytes, count);
  return save.Commit();
}
