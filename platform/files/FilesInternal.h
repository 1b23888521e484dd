// Shared helpers of the File Manager implementation: the node-ID table, name conversion
// between disk names and Mac names, path arithmetic and file status.
#pragma once

#include "platform/files/Files.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

namespace files_impl {

// ---- Paths ----

// Absolute (relative paths are taken from the current directory), lexically normal,
// without a trailing slash except for "/" itself.
std::string NormalizePath(std::string_view path);
// The folder holding path; "" for "/" (its parent is the volume's parent).
std::string ParentPath(const std::string& path);
// The last component; "/" for "/".
std::string LeafName(const std::string& path);
// Copies path into a spec or ref path field; false when it does not fit.
bool StorePath(char (&dst)[kFSPathCapacity], const std::string& path);
// The NUL-terminated text of a path field, or "" when it is not terminated.
std::string LoadPath(const char (&src)[kFSPathCapacity]);

// ---- Node IDs ----

// The ID of a normalized path, given out once and kept for the process.
SInt32 NodeIDForPath(const std::string& path);
// The path of an ID handed out before (2 is "/"); false for unknown IDs.
bool PathForNodeID(SInt32 id, std::string* path);
// Moves the IDs of a renamed item and of everything below it to the new path.
void RenameNodes(const std::string& oldPath, const std::string& newPath);

// ---- Names ----

// The Mac Roman name of the item at path: the volume name for "/", else the disk name
// converted, or its shortened "#<node ID>" form when it has no Mac Roman form or is longer
// than 63 bytes.
std::string MacNameForPath(const std::string& path);
// The disk name of a Mac name; bdNamErr for names no disk name can have.
OSErr MacNameToDiskName(std::string_view macName, std::string* diskName);
// The path of macName inside folder dirPath ("" is the volume's parent, holding "/").
// Shortened names are looked up by node ID. bdNamErr for illegal names.
OSErr ChildPath(const std::string& dirPath, std::string_view macName, std::string* path);
// The path of folder dirID on volume vRefNum (0: the current directory, 1: ""), which must
// be an existing folder: nsvErr, dirNFErr.
OSErr FolderPath(FSVolumeRefNum vRefNum, SInt32 dirID, std::string* path);
// The path a spec names (see FSSpec).
OSErr SpecPath(const FSSpec& spec, std::string* path);
// The name on disk of the item at a normalized path; the volume name for "/".
std::string DiskNameOfPath(const std::string& path);
// Fills a spec for a normalized path: noErr when the item exists, fnfErr when only its
// folder does, dirNFErr otherwise, pathTooLongErr when the path does not fit.
OSErr MakeSpec(const std::string& path, FSSpec* spec);
bool IsValidVolume(FSVolumeRefNum vRefNum);

// Pascal string helpers.
std::string PascalString(ConstStr255Param p);
void SetPascal(unsigned char* dst, std::string_view text, std::size_t maxLength);
// UTF-8 (malformed bytes become U+FFFD) into an HFSUniStr255, cut at 255 units.
void UTF8ToHFSUni(std::string_view utf8, HFSUniStr255* out);

// ---- File status ----

struct NodeStatus {
  bool isDirectory = false;
  bool isLocked = false;
  UInt64 size = 0;
  UInt64 physicalSize = 0;
  UInt32 mode = 0;
  UInt32 uid = 0;
  UInt32 gid = 0;
  dev_t device = 0;
  ino_t inode = 0;
  timespec created{};
  timespec modified{};
  timespec changed{};
  timespec accessed{};
};

// Follows symbolic links. Answers the File Manager error of a failure.
OSErr GetNodeStatus(const std::string& path, NodeStatus* status);
bool Exists(const std::string& path);
bool IsFolder(const std::string& path);
// The folder's items, sorted by name (bytewise), without "." and "..".
OSErr ListFolder(const std::string& path, std::vector<std::string>* names);

OSErr ErrnoToOSErr(int err);

// Local seconds since 1904, clamped to the 32-bit range.
UInt32 LocalMacSeconds(const timespec& t);
UTCDateTime UTCFromTimespec(const timespec& t);

// ---- Finder information and forks ----

// Type and creator: the extended attributes, else the extension table.
void GetTypeAndCreator(const std::string& path, OSType* type, OSType* creator);
// Stores non-zero codes, removes zero ones; noErr where extended attributes are unsupported.
OSErr SetTypeAndCreator(const std::string& path, OSType type, OSType creator);
// The same for an open file.
OSErr SetTypeAndCreator(int fd, OSType type, OSType creator);

// Open-fork state of a file, for catalog attributes and delete.
bool IsFileOpen(dev_t device, ino_t inode);

}  // namespace files_impl
