// Specs, refs, catalog queries, folder iteration, volume queries and Finder information.
#include "platform/files/Files.h"
#include "platform/files/FilesInternal.h"

#include "platform/toolbox/DateTimeUtils.h"
#include "platform/toolbox/Processes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/statvfs.h>
#include <sys/xattr.h>

using namespace files_impl;

// The two views of a catalog block must agree where callers mix them.
static_assert(offsetof(HFileInfo, ioFlFndrInfo) == offsetof(DirInfo, ioDrUsrWds));
// The file view and folder view of one parameter block overlap in memory, so PBGetCatInfoSync can
// fill one view after clearing the shared bytes, and callers may read either view.
static_assert(offsetof(HFileInfo, ioDirID) == offsetof(DirInfo, ioDrDirID));
static_assert(offsetof(HFileInfo, ioFlCrDat) == offsetof(DirInfo, ioDrCrDat));
static_assert(offsetof(HFileInfo, ioFlMdDat) == offsetof(DirInfo, ioDrMdDat));
static_assert(offsetof(HFileInfo, ioFlParID) == offsetof(DirInfo, ioDrParID));
// PBGetCatInfoSync and PBHGetFInfoSync both read the index from the same offset, whichever view of
// the block the caller filled.
static_assert(offsetof(HFileInfo, ioFDirIndex) == offsetof(HFileParam, ioFDirIndex));
// FillCatalogInfo copies exactly sizeof(FileInfo) bytes into finderInfo, and a folder's 16 bytes
// stay zero.
static_assert(sizeof(FileInfo) == 16 && sizeof(FolderInfo) == 16);

namespace {

// GetProcessInformation fills the application's spec through this.
OSErr AppSpecMaker(const char* path, FSSpec* spec) {
  // Only the spec is wanted here, so the directory flag is not requested.
  return FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path), spec, nullptr);
}

// The flag is only a vehicle: initialising it runs the lambda during static initialisation, which
// installs the hook before any process query can ask for the application's spec.
const bool gAppSpecMakerInstalled = [] {
  SetProcessAppSpecMaker(AppSpecMaker);
  return true;
}();

// ---- Finder type and creator ----

constexpr char kTypeAttribute[] = "user.skelvar.type";
// Each code is kept in a user-namespace extended attribute as exactly four bytes, high byte first.
constexpr char kCreatorAttribute[] = "user.skelvar.creator";

struct ExtensionCodes {
  const char* extension;
  OSType type;
  OSType creator;
};

// Consulted only for a code whose attribute is absent. A zero creator leaves the creator unset.
// Only the first matching row is used.
constexpr ExtensionCodes kExtensionTable[] = {
    {"pkt", 'eDmP', 'zkSV'}, {"flt", 'Fltr', 'zkSV'}, {"dcd", 'DCod', 'zkSV'}, {"nam", 'TEXT', 'zkSV'},
    {"txt", 'TEXT', 0},      {"htm", 'TEXT', 0},      {"html", 'TEXT', 0},     {"rsrc", 'rsrc', 0},
};

// Any result other than four bytes counts as absent and leaves *code untouched. That covers a
// missing attribute, a shorter value, or a longer one that overflows the buffer. Bytes 0x01 0x02
// 0x03 0x04 give 0x01020304.
bool ReadCode(const std::string& path, const char* attribute, OSType* code) {
  unsigned char bytes[4];
  ssize_t n = getxattr(path.c_str(), attribute, bytes, sizeof bytes);
  if (n != 4) return false;
  *code = (OSType(bytes[0]) << 24) | (OSType(bytes[1]) << 16) | (OSType(bytes[2]) << 8) | OSType(bytes[3]);
  return true;
}

// Where the codes go: a path's file, or an open file's.
struct CodeTarget {
  // A non-null path selects the path-based calls; otherwise fd is used.
  const std::string* path = nullptr;
  int fd = -1;

  int Set(const char* attribute, const void* bytes, std::size_t size) const {
    return path != nullptr ? setxattr(path->c_str(), attribute, bytes, size, 0) : fsetxattr(fd, attribute, bytes, size, 0);
  }
  int Remove(const char* attribute) const {
    return path != nullptr ? removexattr(path->c_str(), attribute) : fremovexattr(fd, attribute);
  }
};

// A zero code means "no code" and deletes the attribute. An attribute that is already gone, or a
// file system that does not support attributes, is not an error.
OSErr WriteCode(const CodeTarget& target, const char* attribute, OSType code) {
  if (code == 0) {
    if (target.Remove(attribute) != 0 && errno != ENODATA && errno != ENOTSUP) {
      return ErrnoToOSErr(errno);
    }
    return noErr;
  }
  // Same byte order that ReadCode reassembles.
  const unsigned char bytes[4] = {UInt8(code >> 24), UInt8(code >> 16), UInt8(code >> 8), UInt8(code)};
  if (target.Set(attribute, bytes, sizeof bytes) != 0) {
    // File systems without user attributes keep no codes; the extension still answers.
    if (errno == ENOTSUP) return noErr;
    return ErrnoToOSErr(errno);
  }
  return noErr;
}

// The type is written first. If it fails, the creator is not touched. If the creator then fails,
// the new type stays written.
OSErr WriteCodes(const CodeTarget& target, OSType type, OSType creator) {
  OSErr err = WriteCode(target, kTypeAttribute, type);
  if (err != noErr) return err;
  return WriteCode(target, kCreatorAttribute, creator);
}

// ---- Catalog records ----

struct Node {
  // Path the node was loaded from, used again to build refs and specs.
  std::string path;
  // Raw status of the item.
  NodeStatus status;
  // Name as Mac callers see it; may be a shortened form carrying the node ID.
  std::string macName;
  SInt32 nodeID = 0;
  SInt32 parentID = 0;
  // Number of entries directly inside a folder; zero for files or when listing fails.
  UInt32 valence = 0;
  OSType type = 0;
  OSType creator = 0;
  // Whether the file is open through this layer, judged by device and inode.
  bool open = false;
};

// Only a failure of GetNodeStatus is reported. A folder that cannot be listed gets valence 0.
// Looking up IDs here also registers the path and its parent in the node table the first time they
// are seen.
OSErr LoadNode(const std::string& path, Node* node) {
  OSErr err = GetNodeStatus(path, &node->status);
  if (err != noErr) return err;
  node->path = path;
  node->macName = MacNameForPath(path);
  node->nodeID = NodeIDForPath(path);
  // The root's parent is the pseudo-folder above the volume.
  node->parentID = path == "/" ? fsRtParID : NodeIDForPath(ParentPath(path));
  if (node->status.isDirectory) {
    std::vector<std::string> names;
    if (ListFolder(path, &names) == noErr) node->valence = static_cast<UInt32>(names.size());
  } else {
    GetTypeAndCreator(path, &node->type, &node->creator);
    node->open = IsFileOpen(node->status.device, node->status.inode);
  }
  return noErr;
}

// An open file is reported with both the file-open and data-open bits, because this layer has no
// separate resource fork to distinguish.
SInt8 Attributes(const Node& node) {
  SInt8 a = 0;
  if (node.status.isDirectory) a |= kioFlAttribDirMask;
  if (node.status.isLocked) a |= kioFlAttribLockedMask;
  if (node.open) a |= kioFlAttribFileOpenMask | kioFlAttribDataOpenMask;
  return a;
}

// 3 GiB, for example, is reported as INT32_MAX rather than wrapping negative.
SInt32 Clamp32(UInt64 v) { return static_cast<SInt32>(std::min<UInt64>(v, INT32_MAX)); }

// Every field is filled, whatever the caller asked for. The block is zeroed first, so fields with
// no source stay zero.
void FillCatalogInfo(const Node& node, FSCatalogInfo* info) {
  std::memset(info, 0, sizeof *info);
  const NodeStatus& s = node.status;
  if (s.isDirectory) info->nodeFlags |= kFSNodeIsDirectoryMask;
  if (s.isLocked) info->nodeFlags |= kFSNodeLockedMask;
  if (node.open) info->nodeFlags |= kFSNodeForkOpenMask | kFSNodeDataOpenMask;
  info->volume = kFSVolumeRefNum;
  info->parentDirID = static_cast<UInt32>(node.parentID);
  info->nodeID = static_cast<UInt32>(node.nodeID);
  info->createDate = UTCFromTimespec(s.created);
  info->contentModDate = UTCFromTimespec(s.modified);
  info->attributeModDate = UTCFromTimespec(s.changed);
  info->accessDate = UTCFromTimespec(s.accessed);
  // The first three slots carry owner, group and mode bits.
  info->permissions[0] = s.uid;
  info->permissions[1] = s.gid;
  info->permissions[2] = s.mode;
  if (!s.isDirectory) {
    FileInfo fi{};
    fi.fileType = node.type;
    fi.fileCreator = node.creator;
    std::memcpy(info->finderInfo, &fi, sizeof fi);
  }
  info->dataLogicalSize = s.size;
  info->dataPhysicalSize = s.physicalSize;
  info->valence = node.valence;
}

// The catalog item a block names: the n-th item of the folder, the folder itself, or the
// named item in it.
OSErr LocateCatalogItem(FSVolumeRefNum vRefNum, SInt32 dirID, SInt16 index, StringPtr namePtr, bool filesOnly,
                        std::string* path, bool* returnName) {
  // A positive index picks the n-th entry, counting from 1, of the sorted listing. A negative
  // index or an empty name picks the folder itself. Otherwise the named child is picked. An empty
  // folder path stands for the parent of the root, whose only item is the root.
  std::string folder;
  OSErr err = FolderPath(vRefNum, dirID, &folder);
  if (err != noErr) return err;
  // With an index the name buffer is output only: its contents are not read.
  std::string name = index == 0 ? PascalString(namePtr) : std::string();
  *returnName = index != 0 || (namePtr != nullptr && name.empty());
  if (index > 0) {
    if (folder.empty()) {
      if (index != 1 || filesOnly) return fnfErr;
      path->assign(1, '/');
      return noErr;
    }
    std::vector<std::string> names;
    err = ListFolder(folder, &names);
    if (err != noErr) return err;
    if (filesOnly) {
      // IsFolder follows symbolic links, so a link to a folder is also dropped. Indices then count
      // files only: with entries a, b (a folder) and c, index 2 means c.
      std::erase_if(names, [&](const std::string& n) { return IsFolder(folder == "/" ? "/" + n : folder + "/" + n); });
    }
    // With two entries, index 3 gives fnfErr.
    if (static_cast<std::size_t>(index) > names.size()) return fnfErr;
    const std::string& leaf = names[static_cast<std::size_t>(index) - 1];
    *path = folder == "/" ? "/" + leaf : folder + "/" + leaf;
    return noErr;
  }
  if (index < 0 || name.empty()) {
    if (filesOnly) return fnfErr;
    if (folder.empty()) return dirNFErr;
    *path = folder;
    return noErr;
  }
  // ChildPath may build a path for an item that is not there, so existence is checked afterwards.
  err = ChildPath(folder, name, path);
  if (err != noErr) return err;
  return Exists(*path) ? noErr : fnfErr;
}

// A null ref is allowed and simply not filled. An empty path, meaning the root's parent, stores an
// all-zero ref. The result is false only when StorePath refuses the path.
bool StoreRef(FSRef* ref, const std::string& path) {
  if (ref == nullptr) return true;
  if (path.empty()) {
    std::memset(ref, 0, sizeof *ref);
    return true;
  }
  return StorePath(ref->path, path);
}

}  // namespace

namespace files_impl {

// Each code is resolved on its own: a stored attribute wins, and the extension table fills
// whichever code is still missing. Names such as ".profile", with the dot first, have no
// extension. Extensions match case-insensitively, so "READ.TXT" uses the "txt" row.
void GetTypeAndCreator(const std::string& path, OSType* type, OSType* creator) {
  *type = 0;
  *creator = 0;
  bool haveType = ReadCode(path, kTypeAttribute, type);
  bool haveCreator = ReadCode(path, kCreatorAttribute, creator);
  if (haveType && haveCreator) return;
  std::string leaf = LeafName(path);
  std::size_t dot = leaf.rfind('.');
  if (dot == std::string::npos || dot == 0) return;
  std::string ext = leaf.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const ExtensionCodes& e : kExtensionTable) {
    if (ext == e.extension) {
      if (!haveType) *type = e.type;
      if (!haveCreator) *creator = e.creator;
      return;
    }
  }
}

// Writes through the path, so symbolic links are followed by the attribute calls.
OSErr SetTypeAndCreator(const std::string& path, OSType type, OSType creator) {
  return WriteCodes(CodeTarget{&path, -1}, type, creator);
}

// Variant for an already open descriptor.
OSErr SetTypeAndCreator(int fd, OSType type, OSType creator) { return WriteCodes(CodeTarget{nullptr, fd}, type, creator); }

}  // namespace files_impl

// ---- Comparison ----

bool operator==(const FSSpec& a, const FSSpec& b) {
  // A reference number of 0 means the default volume, so it compares equal to kFSVolumeRefNum.
  auto volume = [](FSVolumeRefNum v) { return v == 0 ? kFSVolumeRefNum : v; };
  // The stored path is ignored: only volume, parent ID and name decide equality. Name bytes past
  // 63 are not compared.
  return volume(a.vRefNum) == volume(b.vRefNum) && a.parID == b.parID && a.name[0] == b.name[0] &&
         std::memcmp(a.name + 1, b.name + 1, std::min<std::size_t>(a.name[0], 63)) == 0;
}

// Compares the stored path strings exactly; no normalisation happens here.
bool operator==(const FSRef& a, const FSRef& b) { return LoadPath(a.path) == LoadPath(b.path); }

// ---- Specs and refs ----

OSErr FSMakeFSSpec(FSVolumeRefNum vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec) {
  // An empty name makes the spec name the folder itself. A missing item still yields a filled
  // spec, with fnfErr from MakeSpec.
  if (spec == nullptr) return paramErr;
  std::string folder;
  OSErr err = FolderPath(vRefNum, dirID, &folder);
  if (err != noErr) return err;
  std::string name = PascalString(fileName);
  std::string path;
  if (name.empty()) {
    // The root's parent cannot itself be named by a spec.
    if (folder.empty()) return dirNFErr;
    path = folder;
  } else {
    err = ChildPath(folder, name, &path);
    if (err != noErr) return err;
  }
  return MakeSpec(path, spec);
}

// Unlike a spec, a ref can only be made for an item that exists.
OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef) {
  if (source == nullptr || newRef == nullptr) return paramErr;
  std::string path;
  OSErr err = SpecPath(*source, &path);
  if (err != noErr) return err;
  if (!Exists(path)) return fnfErr;
  return StoreRef(newRef, path) ? OSErr(noErr) : OSErr(pathTooLongErr);
}

// An empty C string is rejected before normalisation would turn it into the working directory.
OSErr FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
  if (path == nullptr || ref == nullptr || path[0] == 0) return paramErr;
  std::string p = NormalizePath(reinterpret_cast<const char*>(path));
  NodeStatus status;
  OSErr err = GetNodeStatus(p, &status);
  // A non-folder in the middle of the path is reported as a missing file.
  if (err != noErr) return err == dirNFErr ? OSErr(fnfErr) : err;
  if (!StoreRef(ref, p)) return pathTooLongErr;
  if (isDirectory) *isDirectory = status.isDirectory;
  return noErr;
}

// The path is written as a NUL-terminated C string, so a ten-character path needs maxPathSize of
// at least 11.
OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  if (ref == nullptr || path == nullptr) return paramErr;
  std::string p = LoadPath(ref->path);
  if (p.empty() || p[0] != '/') return errFSBadFSRef;
  if (p.size() + 1 > maxPathSize) return pathTooLongErr;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return noErr;
}

// The spec is filled even when the item is missing. The directory flag is set only for an existing
// folder.
OSErr FSPathMakeFSSpec(const UInt8* path, FSSpec* spec, Boolean* isDirectory) {
  if (path == nullptr || spec == nullptr || path[0] == 0) return paramErr;
  std::string p = NormalizePath(reinterpret_cast<const char*>(path));
  OSErr err = MakeSpec(p, spec);
  if (isDirectory) *isDirectory = err == noErr && IsFolder(p);
  return err;
}

// An empty result means the spec named the root's parent, which has no path.
OSErr FSpMakePath(const FSSpec* spec, UInt8* path, UInt32 maxPathSize) {
  if (spec == nullptr || path == nullptr) return paramErr;
  std::string p;
  OSErr err = SpecPath(*spec, &p);
  if (err != noErr) return err;
  if (p.empty()) return dirNFErr;
  if (p.size() + 1 > maxPathSize) return pathTooLongErr;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return noErr;
}

// ---- Catalog information ----

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef) {
  (void)whichInfo;
  if (ref == nullptr) return paramErr;
  std::string path = LoadPath(ref->path);
  // A ref whose path is empty or relative was never made by StoreRef from a real item.
  if (path.empty() || path[0] != '/') return errFSBadFSRef;
  Node node;
  OSErr err = LoadNode(path, &node);
  if (err != noErr) return err == dirNFErr ? OSErr(fnfErr) : err;
  if (catalogInfo) FillCatalogInfo(node, catalogInfo);
  // The root reports the volume name rather than "/".
  if (outName) UTF8ToHFSUni(path == "/" ? std::string(kFSVolumeName) : LeafName(path), outName);
  if (fsSpec) {
    err = MakeSpec(path, fsSpec);
    if (err != noErr) return err;
  }
  // The root's parent ref comes back all zero.
  if (!StoreRef(parentRef, ParentPath(path))) return pathTooLongErr;
  return noErr;
}

OSErr PBGetCatInfoSync(CInfoPBPtr pb) {
  if (pb == nullptr) return paramErr;
  HFileInfo& f = pb->hFileInfo;
  std::string path;
  bool returnName = false;
  // Folders are allowed here, so one call serves both files and directories.
  OSErr err = LocateCatalogItem(f.ioVRefNum, f.ioDirID, f.ioFDirIndex, f.ioNamePtr, false, &path, &returnName);
  Node node;
  if (err == noErr) err = LoadNode(path, &node);
  // Only a by-name lookup turns a missing folder into a missing file. For indexed lookups dirNFErr
  // describes the containing folder itself.
  if (err != noErr) return f.ioResult = (err == dirNFErr && f.ioFDirIndex == 0 ? OSErr(fnfErr) : err);

  // Clear everything after the index, then fill the file or folder view.
  constexpr std::size_t kFrom = offsetof(HFileInfo, ioFlAttrib);
  // Bytes before ioFlAttrib keep what the caller passed (name pointer, volume, index and so on).
  // The whole rest of the union is zeroed so neither view is left with stale data.
  std::memset(reinterpret_cast<char*>(pb) + kFrom, 0, sizeof(CInfoPBRec) - kFrom);
  if (returnName && f.ioNamePtr) SetPascal(f.ioNamePtr, node.macName, 63);
  f.ioFRefNum = 0;
  f.ioFlAttrib = Attributes(node);
  if (node.status.isDirectory) {
    DirInfo& d = pb->dirInfo;
    d.ioDrDirID = node.nodeID;
    // Folders with more than 65535 entries report 65535.
    d.ioDrNmFls = static_cast<UInt16>(std::min<UInt32>(node.valence, 0xFFFF));
    // Block dates are local Mac seconds, unlike the UTC dates in FSCatalogInfo.
    d.ioDrCrDat = LocalMacSeconds(node.status.created);
    d.ioDrMdDat = LocalMacSeconds(node.status.modified);
    d.ioDrParID = node.parentID;
  } else {
    f.ioFlFndrInfo.fdType = node.type;
    f.ioFlFndrInfo.fdCreator = node.creator;
    f.ioDirID = node.nodeID;
    f.ioFlLgLen = Clamp32(node.status.size);
    f.ioFlPyLen = Clamp32(node.status.physicalSize);
    f.ioFlCrDat = LocalMacSeconds(node.status.created);
    f.ioFlMdDat = LocalMacSeconds(node.status.modified);
    f.ioFlParID = node.parentID;
  }
  return f.ioResult = noErr;
}

OSErr PBHGetFInfoSync(HParmBlkPtr pb) {
  if (pb == nullptr) return paramErr;
  HFileParam& f = pb->fileParam;
  std::string path;
  bool returnName = false;
  // A negative index is treated as a lookup by name.
  SInt16 index = f.ioFDirIndex < 0 ? 0 : f.ioFDirIndex;
  OSErr err = LocateCatalogItem(f.ioVRefNum, f.ioDirID, index, f.ioNamePtr, true, &path, &returnName);
  Node node;
  if (err == noErr) err = LoadNode(path, &node);
  // This call describes files only, so a folder found by name counts as not found.
  if (err == noErr && node.status.isDirectory) err = fnfErr;
  if (err != noErr) return f.ioResult = (err == dirNFErr && index == 0 ? OSErr(fnfErr) : err);

  // The name buffer is written only for indexed lookups; a by-name lookup keeps the caller's name.
  if (returnName && index > 0 && f.ioNamePtr) SetPascal(f.ioNamePtr, node.macName, 63);
  f.ioFRefNum = 0;
  f.ioFlAttrib = Attributes(node);
  f.ioFlVersNum = 0;
  // No Finder flags or location are stored, so all but type and creator read as zero.
  f.ioFlFndrInfo = FInfo{};
  f.ioFlFndrInfo.fdType = node.type;
  f.ioFlFndrInfo.fdCreator = node.creator;
  f.ioDirID = node.nodeID;
  f.ioFlStBlk = 0;
  f.ioFlLgLen = Clamp32(node.status.size);
  f.ioFlPyLen = Clamp32(node.status.physicalSize);
  // There is no resource fork, so all its fields are zero.
  f.ioFlRStBlk = 0;
  f.ioFlRLgLen = 0;
  f.ioFlRPyLen = 0;
  f.ioFlCrDat = LocalMacSeconds(node.status.created);
  f.ioFlMdDat = LocalMacSeconds(node.status.modified);
  return f.ioResult = noErr;
}

// ---- Volumes ----

OSErr PBHGetVolParmsSync(HParmBlkPtr pb) {
  if (pb == nullptr) return paramErr;
  HIOParam& io = pb->ioParam;
  // The volume check comes first, so a bad volume is reported even when the buffer is also bad.
  if (!IsValidVolume(io.ioVRefNum)) return io.ioResult = nsvErr;
  if (io.ioBuffer == nullptr || io.ioReqCount <= 0) return io.ioResult = paramErr;
  GetVolParmsInfoBuffer info{};
  info.vMVersion = 4;
  info.vMAttrib = 0;  // no catalog search, no desktop database, no shared access
  info.vMMaxNameLength = NAME_MAX;
  // Only as many bytes as the caller asked for are copied, and the count actually copied is
  // reported. With ioReqCount 6, just the first 6 bytes arrive.
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(io.ioReqCount), sizeof info);
  std::memcpy(io.ioBuffer, &info, n);
  io.ioActCount = static_cast<long>(n);
  return io.ioResult = noErr;
}

OSErr PBHGetVInfoSync(HParmBlkPtr pb) {
  if (pb == nullptr) return paramErr;
  HVolumeParam& v = pb->volumeParam;
  // Index 1 names the single volume. A higher index is out of range. Zero or a negative index
  // falls back to the reference number.
  if (v.ioVolIndex > 1 || (v.ioVolIndex <= 0 && !IsValidVolume(v.ioVRefNum))) return v.ioResult = nsvErr;
  struct statvfs fs;
  if (statvfs("/", &fs) != 0) return v.ioResult = ErrnoToOSErr(errno);
  NodeStatus root;
  OSErr err = GetNodeStatus("/", &root);
  if (err != noErr) return v.ioResult = err;
  std::vector<std::string> names;
  // A listing failure leaves the list empty, so the file count reads 0.
  ListFolder("/", &names);

  // Allocation blocks large enough that the volume has at most 65535 of them.
  UInt64 unit = fs.f_frsize ? fs.f_frsize : 512;
  // Worked example: 100 GiB with 512-byte units doubles the block up to 2 MiB, since 1 MiB still
  // leaves 102400 blocks while 2 MiB leaves 51200. The block never grows past 2 GiB, so it fits
  // ioVAlBlkSiz.
  UInt64 total = static_cast<UInt64>(fs.f_blocks) * unit;
  UInt64 block = unit;
  while (total / block > 0xFFFF || block > 0x80000000ULL) {
    if (block >= 0x80000000ULL) break;
    block *= 2;
  }
  // Space available to unprivileged users, in bytes.
  UInt64 free = static_cast<UInt64>(fs.f_bavail) * unit;

  if (v.ioNamePtr) SetPascal(v.ioNamePtr, kFSVolumeName, 27);
  v.ioVRefNum = kFSVolumeRefNum;
  v.ioVCrDate = LocalMacSeconds(root.created);
  v.ioVLsMod = LocalMacSeconds(root.modified);
  v.ioVAtrb = 0;
  // Counts only entries directly in the root.
  v.ioVNmFls = static_cast<UInt16>(std::min<std::size_t>(names.size(), 0xFFFF));
  v.ioVBitMap = 0;
  v.ioAllocPtr = 0;
  v.ioVNmAlBlks = static_cast<UInt16>(std::min<UInt64>(total / block, 0xFFFF));
  v.ioVAlBlkSiz = static_cast<UInt32>(block);
  v.ioVClpSiz = static_cast<UInt32>(block);
  v.ioAlBlSt = 0;
  v.ioVNxtCNID = 0;
  // Free blocks are clamped like the total, so a block size reached at the 2 GiB cap can still
  // over-report by saturation rather than wrap.
  v.ioVFrBlk = static_cast<UInt16>(std::min<UInt64>(free / block, 0xFFFF));
  v.ioVSigWord = 0x482B;  // 'H+'
  v.ioVDrvInfo = 1;
  v.ioVDRefNum = -1;
  v.ioVFSID = 0;
  v.ioVBkUp = 0;
  v.ioVSeqNum = 0;
  v.ioVWrCnt = 0;
  // Files are estimated as inodes in use on the root file system.
  v.ioVFilCnt = static_cast<UInt32>(std::min<UInt64>(fs.f_files - fs.f_ffree, 0xFFFFFFFF));
  v.ioVDirCnt = 0;
  std::memset(v.ioVFndrInfo, 0, sizeof v.ioVFndrInfo);
  return v.ioResult = noErr;
}

// ---- Folder iteration ----

struct OpaqueFSIterator {
  // Folder the iterator walks; entries are joined onto it.
  std::string folder;
  // Snapshot taken at open time. Items created later are not seen, and items removed later are
  // skipped.
  std::vector<std::string> names;
  // Position of the next entry to hand out.
  std::size_t next = 0;
};

// Only flat iteration is supported. The caller owns the returned iterator and must release it with
// FSCloseIterator.
OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator) {
  if (container == nullptr || iterator == nullptr) return paramErr;
  *iterator = nullptr;
  if (iteratorFlags != kFSIterateFlat) return errFSIteratorNotSupported;
  std::string path = LoadPath(container->path);
  // A ref that does not hold an absolute path is rejected before any file system access.
  if (path.empty() || path[0] != '/') return errFSBadFSRef;
  if (!Exists(path)) return fnfErr;
  if (!IsFolder(path)) return errFSNotAFolder;
  auto* it = new OpaqueFSIterator;
  it->folder = path;
  OSErr err = ListFolder(path, &it->names);
  if (err != noErr) {
    delete it;
    return err;
  }
  *iterator = it;
  return noErr;
}

// Releases an iterator from FSOpenIterator; the pointer must not be used afterwards.
OSErr FSCloseIterator(FSIterator iterator) {
  if (iterator == nullptr) return errFSIteratorNotFound;
  delete iterator;
  return noErr;
}

// Output arrays are filled densely at index n, the count of items returned so far. Call repeatedly
// until errFSNoMoreItems: with five entries and a maximum of 3, the calls return 3, then 2, then 0
// with that error.
OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount* actualObjects,
                           Boolean* containerChanged, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfos,
                           FSRef* refs, FSSpec* specs, HFSUniStr255* names) {
  (void)whichInfo;
  if (iterator == nullptr) return errFSIteratorNotFound;
  if (actualObjects == nullptr) return paramErr;
  *actualObjects = 0;
  if (containerChanged) *containerChanged = false;
  if (maximumObjects == 0) return errFSBadItemCount;
  ItemCount n = 0;
  while (n < maximumObjects && iterator->next < iterator->names.size()) {
    const std::string& leaf = iterator->names[iterator->next++];
    std::string path = iterator->folder == "/" ? "/" + leaf : iterator->folder + "/" + leaf;
    Node node;
    // An entry that vanished since the iterator opened is skipped, and the container is flagged as
    // changed.
    if (LoadNode(path, &node) != noErr) {
      if (containerChanged) *containerChanged = true;
      continue;
    }
    if (catalogInfos) FillCatalogInfo(node, &catalogInfos[n]);
    // An item whose path does not fit a ref is skipped. Its catalog slot is overwritten by the
    // next item.
    if (refs && !StoreRef(&refs[n], path)) continue;
    if (specs) MakeSpec(path, &specs[n]);
    if (names) UTF8ToHFSUni(leaf, &names[n]);
    ++n;
  }
  *actualObjects = n;
  // An error is reported only when nothing was returned; a short batch is still noErr.
  return n == 0 ? OSErr(errFSNoMoreItems) : OSErr(noErr);
}

// ---- Finder information ----

OSErr FSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo) {
  if (spec == nullptr || fndrInfo == nullptr) return paramErr;
  std::string path;
  OSErr err = SpecPath(*spec, &path);
  if (err != noErr) return err;
  NodeStatus status;
  err = GetNodeStatus(path, &status);
  if (err != noErr) return err == dirNFErr ? OSErr(fnfErr) : err;
  // Finder information is defined only for files, so a folder is reported as a missing file.
  if (status.isDirectory) return fnfErr;
  *fndrInfo = FInfo{};
  GetTypeAndCreator(path, &fndrInfo->fdType, &fndrInfo->fdCreator);
  return noErr;
}

OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo) {
  if (spec == nullptr || fndrInfo == nullptr) return paramErr;
  std::string path;
  OSErr err = SpecPath(*spec, &path);
  if (err != noErr) return err;
  NodeStatus status;
  err = GetNodeStatus(path, &status);
  if (err != noErr) return err == dirNFErr ? OSErr(fnfErr) : err;
  if (status.isDirectory) return fnfErr;
  // Only type and creator are stored; the other FInfo fields are ignored.
  return SetTypeAndCreator(path, fndrInfo->fdType, fndrInfo->fdCreator);
}
