/*
 * Keeps the program's settings as byte values under text keys. In the resource file they are one
 * block, the key table: each record is the key with its closing zero, a 4-byte big-endian size,
 * then the bytes. InitPrefsFile looks beside the application, then in the user's preferences
 * folder; it sets an unreadable file aside and builds a first one when none opens. It then loads
 * the table and closes the fork, and each later read, write or removal opens the fork for its own
 * call. In memory, items sit in a vector reached through hash buckets of indexes, and the
 * destructor writes the table back. HoldWrites and ReleaseWrites gather disk updates, and the
 * first problem with the file becomes a text the caller takes once through TakeFileProblem.
 */
#include "app/CPrefsFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include "foundation/ByteStream.h"
#include "foundation/StResourceFile.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "packets/BigEndian.h"
#include "foundation/UResourceUtils.h"
#include "platform/files/Files.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/files/Files.h"
#include "platform/toolbox/Processes.h"
#include "platform/toolbox/TextUtils.h"

namespace {

log4cpp::Category& PrefsFileLog() { return log4cpp::Category::getInstance("CPrefsFile"); }

// Highest byte first: bits 31 to 24 become the first character, and a zero byte stays a zero
// character in the text.
std::string FourChars(unsigned long code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) {
    text[size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
  }
  return text;
}

// The typed values: 1, 2 or 4 bytes, most significant first.
template <typename T>
void StoreBigEndian(UInt8* out, T value) {
  // if constexpr picks the width from the type alone, so a 2-byte type stores exactly 2 bytes.
  if constexpr (sizeof(T) == 4) BigEndian::Store32(out, UInt32(value));
  else if constexpr (sizeof(T) == 2) BigEndian::Store16(out, UInt16(value));
  else *out = UInt8(value);
}

template <typename T>
T LoadBigEndian(const UInt8* in) {
  if constexpr (sizeof(T) == 4) return T(BigEndian::Load32(in));
  else if constexpr (sizeof(T) == 2) return T(BigEndian::Load16(in));
  else return T(*in);
}

}  // namespace

// ---- CPrefItem ----

CPrefItem::CPrefItem(const char* key) : mKey(key) {}

// Reads one key-table record. A missing key, a short size field, or a size larger than what is
// left in the stream throws before anything is allocated, so a damaged size cannot read past the
// end.
CPrefItem::CPrefItem(CByteStream& stream) {
  const char* key = stream.ReadString();
  if (key == nullptr) {
    ThrowCode_(FOUR_CHAR_CODE("asrt"));
  }
  mKey = key;
  UInt8 sizeBytes[4];
  if (!stream.ReadBytes(sizeBytes, 4)) {
    ThrowCode_(FOUR_CHAR_CODE("asrt"));
  }
  const UInt32 size = LoadBigEndian<UInt32>(sizeBytes);
  if (size > stream.GetLength() - stream.GetMarker()) {
    ThrowCode_(FOUR_CHAR_CODE("asrt"));
  }
  // A zero size leaves the item with no bytes, as SetValue does.
  if (size != 0) {
    mValue.reset(new UInt8[size]);
    stream.ReadBytes(mValue.get(), size);
    mSize = size;
  }
}

CPrefItem::~CPrefItem() = default;

bool CPrefItem::KeyMatches(XString& key) { return std::strcmp(static_cast<const char*>(mKey), static_cast<const char*>(key)) == 0; }

// The old value goes first, so every return leaves either the new bytes or none. Null data with a
// size signals and still reports success, leaving the item empty; a failed allocation returns
// false.
bool CPrefItem::SetValue(const void* data, unsigned long size) {
  mValue.reset();
  mSize = 0;
  if (data == nullptr && size > 0) {
    SignalText_("!(!(inValue == 0 && inSize > 0 ))");
    return true;
  }
  if (size == 0) {
    return true;
  }
  // nothrow: an allocation that fails is reported by the return value, not by an exception.
  UInt8* bytes = new (std::nothrow) UInt8[size];
  if (bytes == nullptr) {
    return false;
  }
  std::memcpy(bytes, data, size);
  mValue.reset(bytes);
  mSize = size;
  return true;
}

const void* CPrefItem::GetValue(unsigned long& size) const {
  size = mSize;
  return mValue.get();
}

void CPrefItem::WriteToStream(CByteStream& stream) const {
  // The key goes out with its closing zero, then the size, then the bytes: the layout the stream
  // constructor reads back.
  stream.WriteBytes(static_cast<const char*>(mKey), UInt32(std::strlen(static_cast<const char*>(mKey))) + 1);
  UInt8 sizeBytes[4];
  StoreBigEndian<UInt32>(sizeBytes, UInt32(mSize));
  stream.WriteBytes(sizeBytes, 4);
  if (mSize != 0) {
    stream.WriteBytes(mValue.get(), UInt32(mSize));
  }
}

UInt32 CPrefItem::CalculateHash() const { return CalculateHash(static_cast<const char*>(mKey)); }

// Sums the key in groups of 4 bytes, each group read as a big-endian number, with the sum wrapping
// at 32 bits: "abcde" gives 0x61626364 + 0x65 = 0x616263C9.
UInt32 CPrefItem::CalculateHash(const char* key) {
  UInt32 sum = 0;
  const size_t length = std::strlen(key);
  for (size_t group = 0; group < length; group += 4) {
    UInt32 value = 0;
    for (size_t i = group; i < group + 4 && i < length; ++i) {
      // Each byte is taken as a signed char: a high byte sets every bit above it.
      value = (value << 8) | UInt32(SInt32(static_cast<signed char>(key[i])));
    }
    sum += value;
  }
  return sum;
}

// ---- CPrefsFile ----

CPrefsFile* CPrefsFile::sPrefsFile = nullptr;

// One store at a time: a second one signals, then takes the first one's place in sPrefsFile.
CPrefsFile::CPrefsFile() {
  PrefsFileLog().debug("__ct()");
  if (sPrefsFile != nullptr) {
    SignalText_("!(s_pPrefsFile == 0)");
  }
  sPrefsFile = this;
  InitHashTable();
}

CPrefsFile::~CPrefsFile() {
  PrefsFileLog().debug("__dt()");
  // The table is saved before the hold is ended, so the release below flushes its write.
  SavePrefItems();
  if (mWritesHeld > 0) {
    // Writes still held are ended at once: setting the count to 1 makes this single release the
    // last one, so it updates the file.
    mWritesHeld = 1;
    ReleaseWrites();
  }
  CleanupHashTable();
  // Cleared only while it still names this store, so a later store that took over keeps its place.
  if (sPrefsFile == this) {
    sPrefsFile = nullptr;
  }
}

void CPrefsFile::InitHashTable() {
  for (auto& bucket : mBuckets) {
    bucket.clear();
  }
}

void CPrefsFile::CleanupHashTable() {
  InitHashTable();
  mItems.clear();
}

// The new index goes to the front of its bucket, so when a loaded table holds two records with one
// key, the later one is found. Items are never removed singly, so the stored indexes stay valid.
void CPrefsFile::AddItem(std::unique_ptr<CPrefItem> item) {
  const UInt32 bucket = item->CalculateHash() % kBucketCount;
  mItems.push_back(std::move(item));
  std::vector<SInt32>& chain = mBuckets[bucket];
  chain.insert(chain.begin(), SInt32(mItems.size() - 1));
}

SInt32 CPrefsFile::KeyToIndex(const char* key) const {
  if (key == nullptr) {
    return -1;
  }
  XString wanted(key);
  // Only the bucket of the key's hash is searched; the range check skips an index that names no
  // item.
  for (SInt32 index : mBuckets[CPrefItem::CalculateHash(key) % kBucketCount]) {
    if (index >= 0 && size_t(index) < mItems.size() && mItems[size_t(index)]->KeyMatches(wanted)) {
      return index;
    }
  }
  return -1;
}

void CPrefsFile::InitPrefsFile(const unsigned char* name, unsigned long creator, unsigned long type) {
  // Set before anything can fail, so every problem noted from here on is told to the user.
  mHasFile = true;
  PrefsFileLog().debug(std::string("InitPrefsFile inName=") + p2stdstring(name) + " inCreator=" + FourChars(creator) +
              " inFileType=" + FourChars(type));
  if (LocatePrefsFile(name, creator, type)) {
    // A file that opens but neither verifies nor converts is rebuilt with the defaults.
    if (!VerifyPrefsFile() && ConvertPrefsFile() != noErr) {
      PrefsFileLog().error("InitPrefsFile found prefs file but it didn't verify or convert. Building a new default prefs file.");
      ThrowIfOSErr_(BuildDefaultPrefsFile());
    }
  } else {
    // Nothing opened at either place: the specifier is left at the preferences folder's file,
    // which is moved aside if it exists but could not be opened.
    SetAsideDamagedFile();
    PrefsFileLog().info("InitPrefsFile found no prefs file. Building a new default prefs file.");
    BuildFirstPrefsFile(name, creator, type);
  }
  // Loading opens the fork for its own read, so the fork can be closed right after.
  LoadPrefItems();
  CloseResourceFork();
  // A file this user may read but not replace (another user's, say): the settings are
  // used, and the user is told that changes will not be kept.
  const std::string path = FilePath();
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // AT_EACCESS checks with the effective IDs; replacing the file needs write access to the file
  // and write and search access to its folder.
  if (!path.empty() && (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 ||
                        ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)) {
    NoteFileProblem("cannot be changed", permErr);
  }
}

namespace {

bool AllLettersAndDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The process that a temporary file named "<...>.<process ID>-XXXXXX" belongs to; 0 for
// other names.
pid_t WriterOf(const std::string& name) {
  // For ".Prefs.1234-a1B2c3", '-' sits 7 from the end with six letters or digits after it, and
  // "1234" lies between the last dot and the '-', so the writer is 1234; ".Prefs.1234-first0"
  // gives 1234 too.
  constexpr size_t kTail = 7;  // "-XXXXXX"
  if (name.size() <= kTail + 2 || name[name.size() - kTail] != '-' ||
      !AllLettersAndDigits(name.substr(name.size() - kTail + 1))) {
    return 0;
  }
  const size_t dot = name.rfind('.', name.size() - kTail);
  if (dot == std::string::npos) {
    return 0;
  }
  const std::string digits = name.substr(dot + 1, name.size() - kTail - dot - 1);
  // At most 10 digits keep stoull from overflowing; 0 and values above 0x7FFFFFFF are not taken as
  // a process.
  if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  const unsigned long long pid = std::stoull(digits);
  return pid == 0 || pid > 0x7FFFFFFF ? 0 : pid_t(pid);
}

// Signal 0 sends nothing and only checks the process. Only ESRCH counts as ended, so another
// user's process, which gives EPERM, counts as running.
bool HasEnded(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

void CPrefsFile::RemoveStrayTemporaryFiles(const FSSpec& inPrefsSpec) {
  // A resource file is replaced through ".<name>.<process ID>-XXXXXX" beside it, and a
  // first file is built as ".<name>.<process ID>-first0" (which is replaced in turn
  // through "..<name>..."): one whose process has ended is never used again. Files of
  // the older form ".<name>.XXXXXX" go after a minute, which keeps one being written.
  FSSpec folderSpec{};
  UInt8 folderPath[kFSPathCapacity];
  if (FSMakeFSSpec(inPrefsSpec.vRefNum, inPrefsSpec.parID, nullptr, &folderSpec) != noErr ||
      FSpMakePath(&folderSpec, folderPath, sizeof folderPath) != noErr) {
    return;
  }
  // The Pascal name: its length byte, then the characters.
  const std::string base(reinterpret_cast<const char*>(inPrefsSpec.name) + 1, inPrefsSpec.name[0]);
  const std::string prefix = "." + base + ".";
  const std::string nestedPrefix = "." + prefix;
  DIR* folder = ::opendir(reinterpret_cast<const char*>(folderPath));
  if (folder == nullptr) {
    return;
  }
  const time_t now = ::time(nullptr);
  // Names are gathered first and removed after the scan, so the folder does not change while
  // readdir walks it.
  std::vector<std::string> doomed;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0 && name.compare(0, nestedPrefix.size(), nestedPrefix) != 0) {
      continue;
    }
    struct stat info;
    // Links, folders and other users' files are left alone; AT_SYMLINK_NOFOLLOW looks at a link
    // itself, not at what it names.
    if (::fstatat(::dirfd(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid()) {
      continue;
    }
    const pid_t writer = WriterOf(name);
    // The older form is the prefix followed by exactly six letters or digits, with no process ID.
    const bool olderForm = name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
                           AllLettersAndDigits(name.substr(prefix.size()));
    // A file of this process is kept even when its name matches.
    if ((writer != 0 && writer != ::getpid() && HasEnded(writer)) ||
        (writer == 0 && olderForm && now - info.st_mtime > 60)) {
      doomed.push_back(name);
    }
  }
  for (const std::string& name : doomed) {
    ::unlinkat(::dirfd(folder), name.c_str(), 0);
  }
  ::closedir(folder);
}

void CPrefsFile::BuildFirstPrefsFile(const unsigned char* name, unsigned long creator, unsigned long type) {
  // Built beside its place under a name of this process, and given its own name only
  // when complete: a start cut short leaves no half-built store, only a file that the
  // next start removes.
  const std::string finalName = p2stdstring(name);
  // The building name carries this process's ID, so a later start can tell that its writer has
  // ended and remove it.
  const std::string building = "." + finalName + "." + std::to_string(::getpid()) + "-first0";
  // A Pascal name holds at most 255 characters.
  if (building.size() > 255) {
    Throw_(bdNamErr);
  }
  Str255 buildingName;
  buildingName[0] = UInt8(building.size());
  std::memcpy(buildingName + 1, building.data(), building.size());
  // Creation sets the specifier to the building name in the system disk's preferences folder, so
  // FilePath then gives that file's path.
  const OSErr created = CreatePrefsFile(buildingName, creator, type);
  const std::string buildingPath = FilePath();
  if (created != noErr) {
    // What could not be made whole (a file-size limit cut it short) is not left behind, and
    // the reason is the making's, not that of reading what it left.
    if (!buildingPath.empty()) {
      ::unlink(buildingPath.c_str());
    }
    Throw_(created);
  }
  try {
    OpenResourceFork(fsRdWrPerm);
    ThrowIfOSErr_(BuildDefaultPrefsFile());
    CloseResourceFork();
    FSSpec spec{};
    GetSpecifier(spec);
    // fnfErr is the usual answer, because the final file does not exist yet; the spec is made all
    // the same.
    const OSErr err = FSMakeFSSpec(spec.vRefNum, spec.parID, name, &spec);
    if (err != noErr && err != fnfErr) {
      Throw_(err);
    }
    const std::string finalPath = std::filesystem::path(buildingPath).replace_filename(finalName).string();
    if (buildingPath.empty() || std::rename(buildingPath.c_str(), finalPath.c_str()) != 0) {
      Throw_(ioErr);
    }
    // The specifier takes the final name only after the rename succeeded, and the fork is reopened
    // under that name.
    SetSpecifier(spec);
    OpenResourceFork(fsRdWrPerm);
  } catch (...) {
    // Closing may fail too; its error is swallowed so that the first exception is the one
    // rethrown.
    try {
      CloseResourceFork();
    } catch (...) {
    }
    if (!buildingPath.empty()) {
      ::unlink(buildingPath.c_str());
    }
    throw;
  }
}

// Empty when the spec cannot be made into a reference, as for a file that does not exist.
std::string CPrefsFile::FilePath() const {
  FSSpec spec{};
  GetSpecifier(spec);
  FSRef ref;
  UInt8 path[kFSPathCapacity] = {0};
  if (FSpMakeFSRef(&spec, &ref) != noErr || FSRefMakePath(&ref, path, sizeof path) != noErr) {
    return std::string();
  }
  return reinterpret_cast<const char*>(path);
}

void CPrefsFile::SetAsideDamagedFile() {
  const std::string path = FilePath();
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(path, error)) {
    return;  // no file: a first start
  }
  // errno is read right after faccessat: EACCES means the file exists but this user may not read
  // it.
  mDamagedFileUnreadable = ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0 && errno == EACCES;
  std::string copy = path + ".damaged";
  // The first free name is taken: "prefs.damaged", then "prefs.damaged-2", "-3" and on.
  for (int n = 2; std::filesystem::exists(copy, error); ++n) {
    copy = path + ".damaged-" + std::to_string(n);
  }
  std::filesystem::rename(path, copy, error);
  if (error) {
    PrefsFileLog().error("InitPrefsFile: the damaged preferences file " + NameForDisplay(path) +
                         " could not be set aside: " + error.message());
    return;  // making the new file fails in turn, and says so
  }
  PrefsFileLog().warn("InitPrefsFile: the preferences file " + NameForDisplay(path) +
                      " cannot be read; it is kept as " + NameForDisplay(copy) +
                      " and the default preferences are used");
  mDamagedFileCopy = copy;
}

bool CPrefsFile::LocatePrefsFile(const unsigned char* name, unsigned long, unsigned long) {
  auto tryOpen = [this]() {
    // Read-write first, then read-only, so a file this user may only read is still used; the
    // changer keeps failed opens from setting off the debug throw action.
    for (SInt16 permission : {SInt16(fsRdWrPerm), SInt16(fsRdPerm)}) {
      try {
        StValueChanger_DebugThrow quiet(debugAction_Nothing);
        OpenResourceFork(permission);
        return true;
      } catch (const LException&) {
      }
    }
    return false;
  };

  // Beside the application first.
  ProcessSerialNumber psn{0, kCurrentProcess};
  FSSpec appSpec{};
  ProcessInfoRec info{};
  info.processInfoLength = sizeof info;
  info.processAppSpec = &appSpec;
  ThrowIfOSErr_(GetProcessInformation(&psn, &info));
  FSSpec spec = appSpec;
  // The length byte and characters of the name replace the application's own name, keeping the
  // application's folder.
  std::memcpy(spec.name, name, size_t(name[0]) + 1);
  SetSpecifier(spec);
  RemoveStrayTemporaryFiles(spec);
  if (tryOpen()) {
    return true;
  }

  // Then in the user's preferences folder.
  FSVolumeRefNum vRefNum = 0;
  SInt32 dirID = 0;
  // The folder is created when it is missing.
  ThrowIfOSErr_(FindFolder(kUserDomain, kPreferencesFolderType, true, &vRefNum, &dirID));
  OSErr err = FSMakeFSSpec(vRefNum, dirID, name, &spec);
  if (err != noErr && err != fnfErr) {
    Throw_(err);
  }
  SetSpecifier(spec);
  RemoveStrayTemporaryFiles(spec);
  return tryOpen();
}

OSErr CPrefsFile::CreatePrefsFile(const unsigned char* name, unsigned long creator, unsigned long type) {
  FSVolumeRefNum vRefNum = 0;
  SInt32 dirID = 0;
  ThrowIfOSErr_(FindFolder(kOnSystemDisk, kPreferencesFolderType, true, &vRefNum, &dirID));
  FSSpec spec{};
  const OSErr err = FSMakeFSSpec(vRefNum, dirID, name, &spec);
  if (err != noErr && err != fnfErr) {
    Throw_(err);
  }
  SetSpecifier(spec);
  try {
    // Failures of creation become error codes, and one that is not an LException becomes -1.
    StValueChanger_DebugThrow quiet(debugAction_Nothing);
    CreateNewFile(OSType(creator), OSType(type), -1);
  } catch (const LException& e) {
    return OSErr(e.GetErrorCode());
  } catch (...) {
    return -1;
  }
  return noErr;
}

namespace {

std::string ReasonOf(OSErr err) {
  switch (err) {
    case permErr:
    case wrPermErr:
    case wPrErr:
      return "permission denied";
    case dskFulErr:
      return "the disk is full";
    case fnfErr:
    case dirNFErr:
      return "it or its folder is missing";
    default:
      return "error " + std::to_string(err);
  }
}

OSErr ErrorOf(const LException& e) { return OSErr(e.GetErrorCode()); }

}  // namespace

// Every problem is logged; only the first one becomes the text for the user.
void CPrefsFile::NoteFileProblem(const std::string& inWhat, OSErr inErr) {
  std::string path = FilePath();
  if (path.empty()) {
    // A file (or folder) that is gone: the path it had.
    FSSpec spec{};
    GetSpecifier(spec);
    UInt8 named[kFSPathCapacity] = {0};
    if (FSpMakePath(&spec, named, sizeof named) == noErr) {
      path = reinterpret_cast<const char*>(named);
    }
  }
  PrefsFileLog().error("the preferences file " + NameForDisplay(path) + " " + inWhat + ": " + ReasonOf(inErr));
  // A store that was never given a file has nothing to tell the user about.
  if (mHasFile && mFileProblem.empty() && !mFileProblemNoted) {
    mFileProblem = "The preferences file \u201C" + NameForDisplay(path) + "\u201D " + inWhat + " (" + ReasonOf(inErr) +
                   "). Settings changed in this session will not be kept.";
  }
}

// Hands over the text and clears it. Once a text has been taken, later problems are logged but not
// kept, so the user is told once.
std::string CPrefsFile::TakeFileProblem() {
  std::string problem;
  problem.swap(mFileProblem);
  mFileProblemNoted = mFileProblemNoted || !problem.empty();
  return problem;
}

OSErr CPrefsFile::ReadPreferences(unsigned long type, short id, Handle* out) {
  StValueChanger_DebugThrow quiet(debugAction_Nothing);
  try {
    // Reading needs no more than read permission: a file this user may not change is
    // still read.
    StResourceFork fork(this, fsRdPerm);
    Handle data = Get1Resource(ResType(type), id);
    if (data == nullptr) {
      const OSErr err = ResError();
      // Get1Resource gives null with no Resource Manager error when the block is absent; that case
      // becomes resNotFound.
      Throw_(err != noErr ? err : OSErr(resNotFound));
    }
    // Once detached, the handle no longer belongs to the Resource Manager, and the caller disposes
    // of it.
    DetachResource(data);
    ThrowIfResError_();
    *out = data;
  } catch (const LException& e) {
    // A missing block, such as a key table not written yet, is ordinary and not a problem of the
    // file.
    if (ErrorOf(e) != resNotFound) {
      NoteFileProblem("cannot be read", ErrorOf(e));
    }
    throw;
  }
  return noErr;
}

void CPrefsFile::WriteOpenFile() {
  // While writes are held, the update waits for ReleaseWrites.
  if (mWritesHeld > 0) {
    return;
  }
  UpdateResFile(GetResourceForkRefNum());
  ThrowIfResError_();
}

OSErr CPrefsFile::WritePreferences(unsigned long type, short id, Handle data) {
  ThrowIfNil_(data);
  StValueChanger_DebugThrow quiet(debugAction_Nothing);
  try {
    StResourceFork fork(this, fsRdWrPerm);
    // The block is changed in place, never removed first: the file is written once, with
    // the new block, and not at all when the block holds these bytes already.
    const Size size = GetHandleSize(data);
    if (Handle block = Get1Resource(ResType(type), id)) {
      // Same size and same bytes mean nothing changes and nothing is written; two empty blocks
      // count as the same.
      const bool same = GetHandleSize(block) == size && (size == 0 || std::memcmp(*block, *data, size_t(size)) == 0);
      OSErr err = noErr;
      if (!same) {
        SetHandleSize(block, size);
        err = MemError();
        if (err == noErr) {
          if (size != 0) {
            std::memcpy(*block, *data, size_t(size));
          }
          ChangedResource(block);
          err = ResError();
        }
      }
      ReleaseResource(block);
      ThrowIfOSErr_(err);
      if (same) {
        return noErr;
      }
    } else {
      // The Resource Manager takes the handle it adds; the caller keeps its own.
      Handle copy = data;
      // HandToHand replaces copy with a new handle holding the same bytes.
      ThrowIfOSErr_(HandToHand(&copy));
      AddResource(copy, ResType(type), id, reinterpret_cast<const unsigned char*>(""));
      const OSErr err = ResError();
      if (err != noErr) {
        DisposeHandle(copy);
        Throw_(err);
      }
      ReleaseResource(copy);
    }
    WriteOpenFile();
  } catch (const LException& e) {
    NoteFileProblem("cannot be changed", ErrorOf(e));
    throw;
  }
  return noErr;
}

void CPrefsFile::RemovePreferences(unsigned long type, short id) {
  StValueChanger_DebugThrow quiet(debugAction_Nothing);
  try {
    StResourceFork fork(this, fsRdWrPerm);
    Handle block = Get1Resource(ResType(type), id);
    // No block: nothing to remove, and no error.
    if (block == nullptr) {
      return;
    }
    RemoveResource(block);
    const OSErr err = ResError();
    if (err != noErr) {
      ReleaseResource(block);
      Throw_(err);
    }
    // Once removed, the handle is no longer a resource, so it is disposed of here.
    DisposeHandle(block);
    WriteOpenFile();
  } catch (const LException& e) {
    NoteFileProblem("cannot be changed", ErrorOf(e));
    throw;
  }
}

void CPrefsFile::HoldWrites() {
  // Holds nest: only the first one opens the fork, and only when the fork is not already open.
  if (mWritesHeld++ > 0) {
    return;
  }
  mHoldOpenedFork = false;
  if (GetResourceForkRefNum() != -1) {
    return;
  }
  try {
    StValueChanger_DebugThrow quiet(debugAction_Nothing);
    OpenResourceFork(fsRdWrPerm);
    // Marked only when this hold opened the fork, so the last release closes just what the hold
    // opened.
    mHoldOpenedFork = GetResourceForkRefNum() != -1;
  } catch (...) {
    // Each write opens the file and fails in turn, and says so.
  }
}

OSErr CPrefsFile::ReleaseWrites() {
  // A release with no hold does nothing, and only the last of nested releases updates the file.
  if (mWritesHeld == 0 || --mWritesHeld > 0) {
    return noErr;
  }
  OSErr err = noErr;
  if (const SInt16 refNum = GetResourceForkRefNum(); refNum != -1) {
    UpdateResFile(refNum);
    err = ResError();
  }
  if (mHoldOpenedFork) {
    mHoldOpenedFork = false;
    try {
      StValueChanger_DebugThrow quiet(debugAction_Nothing);
      CloseResourceFork();
    } catch (...) {
    }
  }
  if (err != noErr) {
    NoteFileProblem("cannot be changed", err);
  }
  return err;
}

void CPrefsFile::SetValueByKey(const char* key, unsigned long size, const void* data) {
  const SInt32 index = KeyToIndex(key);
  // A new key gets a new item; if the item cannot be made, the store stays as it was and no
  // message is sent.
  if (index < 0) {
    try {
      auto item = std::make_unique<CPrefItem>(key);
      if (!item->SetValue(data, size)) {
        ThrowCode_(FOUR_CHAR_CODE("asrt"));
      }
      AddItem(std::move(item));
    } catch (...) {
      return;  // logged by the failure function; the store is unchanged
    }
  } else {
    mItems[size_t(index)]->SetValue(data, size);
  }
  // Listeners get the key as the message parameter.
  BroadcastMessage(msg_PrefChanged, const_cast<char*>(key));
}

void CPrefsFile::SetValueByKey(const char* key, long value) {
  UInt8 bytes[4];
  // Kept in 4 bytes, most significant first: 258 becomes 00 00 01 02.
  StoreBigEndian<SInt32>(bytes, SInt32(value));
  SetValueByKey(key, 4, bytes);
}

void CPrefsFile::SetValueByKey(const char* key, unsigned long value) {
  UInt8 bytes[4];
  StoreBigEndian<UInt32>(bytes, UInt32(value));
  SetValueByKey(key, 4, bytes);
}

void CPrefsFile::SetValueByKey(const char* key, short value) {
  UInt8 bytes[2];
  StoreBigEndian<SInt16>(bytes, value);
  SetValueByKey(key, 2, bytes);
}

void CPrefsFile::SetValueByKey(const char* key, unsigned short value) {
  UInt8 bytes[2];
  StoreBigEndian<UInt16>(bytes, value);
  SetValueByKey(key, 2, bytes);
}

void CPrefsFile::SetValueByKey(const char* key, signed char value) {
  // -1 is kept as the byte FF and read back as -1.
  const UInt8 byte = UInt8(value);
  SetValueByKey(key, 1, &byte);
}

void CPrefsFile::SetValueByKey(const char* key, unsigned char value) { SetValueByKey(key, 1, &value); }

void CPrefsFile::SetValueByKey(const char* key, bool value) {
  const UInt8 byte = value ? 1 : 0;
  SetValueByKey(key, 1, &byte);
}

// A found key with an empty value gives true, with size 0 and data null.
bool CPrefsFile::GetValueByKey(const char* key, unsigned long& size, const void*& data) const {
  size = 0;
  data = nullptr;
  const SInt32 index = KeyToIndex(key);
  if (index < 0) {
    return false;
  }
  data = mItems[size_t(index)]->GetValue(size);
  return true;
}

template <typename T>
bool CPrefsFile::GetTypedValue(const char* key, T& value) const {
  unsigned long size = 0;
  const void* data = nullptr;
  if (!GetValueByKey(key, size, data)) {
    return false;
  }
  // The stored size must match the type, so a value kept in 2 bytes is not read as a long.
  if (size != sizeof(T) || data == nullptr) {
    SignalText_("GetValueByKey returned wronged sized value!");
    return false;
  }
  value = LoadBigEndian<T>(static_cast<const UInt8*>(data));
  return true;
}

bool CPrefsFile::GetValueByKey(const char* key, long& value) const {
  SInt32 stored = 0;
  // Read as a 4-byte signed value, so a stored FF FF FF FE gives -2.
  if (!GetTypedValue(key, stored)) {
    return false;
  }
  value = stored;
  return true;
}

bool CPrefsFile::GetValueByKey(const char* key, unsigned long& value) const {
  UInt32 stored = 0;
  if (!GetTypedValue(key, stored)) {
    return false;
  }
  value = stored;
  return true;
}

bool CPrefsFile::GetValueByKey(const char* key, short& value) const { return GetTypedValue(key, value); }
bool CPrefsFile::GetValueByKey(const char* key, unsigned short& value) const { return GetTypedValue(key, value); }
bool CPrefsFile::GetValueByKey(const char* key, signed char& value) const { return GetTypedValue(key, value); }
bool CPrefsFile::GetValueByKey(const char* key, unsigned char& value) const { return GetTypedValue(key, value); }

bool CPrefsFile::GetValueByKey(const char* key, bool& value) const {
  unsigned long size = 0;
  const void* data = nullptr;
  if (!GetValueByKey(key, size, data)) {
    return false;
  }
  if (size != 1 || data == nullptr) {
    // A value of the wrong size is logged with its bytes in hex, 16 to a line.
    std::ostringstream text;
    text << "GetValueByKey() returned wrong size, expected=" << 1 << " got=" << size << " data=";
    const UInt8* bytes = static_cast<const UInt8*>(data);
    for (unsigned long i = 0; i < size; ++i) {
      if (i % 16 == 0) {
        text << '\n';
      }
      text << std::hex << std::setw(2) << std::setfill('0') << unsigned(bytes[i]) << ' ';
    }
    PrefsFileLog().error(text.str());
    return false;
  }
  // Any nonzero byte reads as true.
  value = *static_cast<const UInt8*>(data) != 0;
  return true;
}

bool CPrefsFile::GetValueByKey(const char* key, unsigned long& size, const unsigned char*& data) const {
  const void* raw = nullptr;
  const bool found = GetValueByKey(key, size, raw);
  data = static_cast<const unsigned char*>(raw);
  return found;
}

bool CPrefsFile::GetValueByKey(const char* key, unsigned long& size, const char*& data) const {
  const void* raw = nullptr;
  const bool found = GetValueByKey(key, size, raw);
  data = static_cast<const char*>(raw);
  return found;
}

void CPrefsFile::LoadPrefItems() {
  CByteStream stream;
  try {
    Handle table = nullptr;
    ReadPreferences(kKeyTableType, kKeyTableID, &table);
    stream = table;
    DisposeHandle(table);
  } catch (...) {
    return;  // no table: the store starts empty
  }
  // Records are read one after another until the stream ends.
  while (!stream.AtEnd()) {
    try {
      AddItem(std::make_unique<CPrefItem>(stream));
    } catch (...) {
      // A record cut short ends the table; the records before it stay.
      PrefsFileLog().warn("LoadPrefItems: the key table ends in a damaged record");
      return;
    }
  }
}

// Writes every item as one block, in vector order. Nothing escapes, because this runs from the
// destructor: errors are logged instead.
void CPrefsFile::SavePrefItems() {
  try {
    CByteStream stream;
    for (const auto& item : mItems) {
      item->WriteToStream(stream);
    }
    // An empty store still writes an empty table.
    Handle table = NewHandle(Size(stream.GetLength()));
    ThrowIfMemError_();
    ThrowIfNil_(table);
    if (stream.GetLength() != 0) {
      std::memcpy(*table, stream.GetData(), stream.GetLength());
    }
    try {
      WritePreferences(kKeyTableType, kKeyTableID, table);
    } catch (...) {
      DisposeHandle(table);
      throw;
    }
    DisposeHandle(table);
  } catch (const std::exception& e) {
    PrefsFileLog().error(std::string("SavePrefItems: the key table could not be written: ") + e.what());
  } catch (...) {
    PrefsFileLog().error("SavePrefItems: the key table could not be written");
  }
}
