// Alias Manager: alias records that hold a target's path.
//
// Record (big-endian):
//   0  u32  user type
//   4  u16  record size in bytes, this header included
//   6  u16  format version (1)
//   8  u16  flags (kMinimalFlag: made without a relative path)
//  10  u16  length a, then a bytes of the absolute UTF-8 target path
//   .  u16  length r, then r bytes of the target path relative to the folder of the file
//           the alias was made from
#include "platform/files/Files.h"
#include "platform/files/FilesInternal.h"

#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/TextUtils.h"

#include <cstring>
#include <filesystem>
#include <optional>

using namespace files_impl;

namespace {

// Decode turns away a record carrying any other version number.
constexpr UInt16 kAliasVersion = 1;
// Set in the flags of records made by the minimal calls, which never store a relative path.
constexpr UInt16 kMinimalFlag = 0x0001;
// Ten header bytes plus two two-byte lengths, so a record's size is 14 + a + r; the target "/a/b"
// with relative "b" gives 19.
constexpr std::size_t kFixedSize = 14;  // header plus both length fields

// The decoded record; Encode and Decode convert between it and the big-endian bytes.
struct AliasContents {
  OSType userType = 0;
  UInt16 flags = 0;
  std::string target;    // absolute
  std::string relative;  // may be empty
};

// High byte first: 0x1234 goes out as 0x12 then 0x34.
void PutU16(std::string& out, UInt16 v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

void PutU32(std::string& out, UInt32 v) {
  PutU16(out, static_cast<UInt16>(v >> 16));
  PutU16(out, static_cast<UInt16>(v));
}

// Callers make sure two readable bytes lie at p before calling.
UInt16 GetU16(const unsigned char* p) { return static_cast<UInt16>((p[0] << 8) | p[1]); }
UInt32 GetU32(const unsigned char* p) { return (UInt32(GetU16(p)) << 16) | GetU16(p + 2); }

// Gives nothing when the record would not fit the 16-bit size field; since that size covers both
// paths, each length cast below also fits.
std::optional<std::string> Encode(const AliasContents& a) {
  std::size_t size = kFixedSize + a.target.size() + a.relative.size();
  if (size > 0xFFFF) return std::nullopt;
  std::string out;
  out.reserve(size);
  PutU32(out, a.userType);
  PutU16(out, static_cast<UInt16>(size));
  PutU16(out, kAliasVersion);
  PutU16(out, a.flags);
  PutU16(out, static_cast<UInt16>(a.target.size()));
  out += a.target;
  PutU16(out, static_cast<UInt16>(a.relative.size()));
  out += a.relative;
  return out;
}

// A path must have no embedded NUL and stay shorter than kFSPathCapacity.
bool IsCleanPath(const std::string& p) { return p.find('\0') == std::string::npos && p.size() < kFSPathCapacity; }

// Reads and checks a record; paramErr for anything that does not add up.
OSErr Decode(AliasHandle alias, AliasContents* out) {
  // The checks run in this order so that each read stays inside both the handle and the declared
  // size.
  if (alias == nullptr) return nilHandleErr;
  Handle h = reinterpret_cast<Handle>(alias);
  Size handleSize = GetHandleSize(h);
  // Fourteen bytes at least, so the fields at offsets 4, 6 and 10 can be read.
  if (*h == nullptr || handleSize < static_cast<Size>(kFixedSize)) return paramErr;
  const auto* p = reinterpret_cast<const unsigned char*>(*h);
  UInt16 size = GetU16(p + 4);
  // The handle may be longer than the record; the trailing bytes are ignored.
  if (size < kFixedSize || size > handleSize || GetU16(p + 6) != kAliasVersion) return paramErr;
  std::size_t targetLength = GetU16(p + 10);
  // The relative length field at 12 + a must lie inside the record. With size 19 and a = 4, 18 ≤
  // 19 passes, and the field at offset 16 must then hold 1.
  if (12 + targetLength + 2 > size) return paramErr;
  std::size_t relativeLength = GetU16(p + 12 + targetLength);
  // The lengths must fill the record exactly, with no slack.
  if (kFixedSize + targetLength + relativeLength != size) return paramErr;
  out->userType = GetU32(p);
  out->flags = GetU16(p + 8);
  out->target.assign(reinterpret_cast<const char*>(p + 12), targetLength);
  out->relative.assign(reinterpret_cast<const char*>(p + 14 + targetLength), relativeLength);
  // The target must be absolute and the relative path must not be.
  if (out->target.empty() || out->target[0] != '/' || !IsCleanPath(out->target) || !IsCleanPath(out->relative) ||
      (!out->relative.empty() && out->relative[0] == '/')) {
    return paramErr;
  }
  out->target = NormalizePath(out->target);
  return noErr;
}

// *alias is written only on success; the public callers clear it beforehand.
OSErr MakeHandle(const AliasContents& a, AliasHandle* alias) {
  std::optional<std::string> bytes = Encode(a);
  if (!bytes) return pathTooLongErr;
  Handle h = NewHandle(static_cast<Size>(bytes->size()));
  if (h == nullptr) return memFullErr;
  std::memcpy(*h, bytes->data(), bytes->size());
  *alias = reinterpret_cast<AliasHandle>(h);
  return noErr;
}

// Rewrites a record in place; false when the handle cannot grow.
bool Rewrite(AliasHandle alias, const AliasContents& a) {
  std::optional<std::string> bytes = Encode(a);
  if (!bytes) return false;
  Handle h = reinterpret_cast<Handle>(alias);
  SetHandleSize(h, static_cast<Size>(bytes->size()));
  if (MemError() != noErr || GetHandleSize(h) != static_cast<Size>(bytes->size())) return false;
  std::memcpy(*h, bytes->data(), bytes->size());
  return true;
}

// The relative path is worked out lexically from the folder holding fromFile: target /a/b/c made
// from /a/d/f gives "../b/c". It stays empty when there is no fromFile or lexically_relative
// yields nothing.
OSErr NewAliasFromPaths(const std::string& fromFile, const std::string& target, bool minimal, AliasHandle* alias) {
  AliasContents a;
  a.target = target;
  a.flags = minimal ? kMinimalFlag : 0;
  if (!fromFile.empty()) {
    std::filesystem::path rel =
        std::filesystem::path(target).lexically_relative(std::filesystem::path(ParentPath(fromFile)));
    if (!rel.empty()) a.relative = rel.string();
  }
  return MakeHandle(a, alias);
}

// Finds the target: its absolute path, else its path relative to fromFile's folder
// (updating the record). found is empty when neither exists.
OSErr ResolvePaths(const std::string& fromFile, AliasHandle alias, std::string* found, Boolean* wasChanged) {
  if (wasChanged) *wasChanged = false;
  AliasContents a;
  OSErr err = Decode(alias, &a);
  if (err != noErr) return err;
  if (Exists(a.target)) {
    *found = a.target;
    return noErr;
  }
  // The relative path is tried only when the absolute one is gone; it is joined to the folder of
  // the file the alias is resolved from.
  if (!fromFile.empty() && !a.relative.empty()) {
    std::string moved = NormalizePath((std::filesystem::path(ParentPath(fromFile)) / a.relative).string());
    if (Exists(moved)) {
      *found = moved;
      a.target = moved;
      if (Rewrite(alias, a) && wasChanged) *wasChanged = true;
      return noErr;
    }
  }
  *found = a.target;
  return fnfErr;
}

OSErr SpecToExistingPath(const FSSpec* spec, std::string* path) {
  OSErr err = SpecPath(*spec, path);
  if (err != noErr) return err;
  return Exists(*path) ? noErr : fnfErr;
}

}  // namespace

// The target must exist. A fromFile whose path cannot be made is an error here, whereas
// ResolveAlias just skips the relative search.
OSErr NewAlias(const FSSpec* fromFile, const FSSpec* target, AliasHandle* alias) {
  if (target == nullptr || alias == nullptr) return paramErr;
  *alias = nullptr;
  std::string targetPath;
  OSErr err = SpecToExistingPath(target, &targetPath);
  if (err != noErr) return err;
  std::string fromPath;
  if (fromFile != nullptr) {
    err = SpecPath(*fromFile, &fromPath);
    if (err != noErr) return err;
  }
  return NewAliasFromPaths(fromPath, targetPath, false, alias);
}

OSErr NewAliasMinimal(const FSSpec* target, AliasHandle* alias) {
  if (target == nullptr || alias == nullptr) return paramErr;
  *alias = nullptr;
  std::string targetPath;
  OSErr err = SpecToExistingPath(target, &targetPath);
  if (err != noErr) return err;
  return NewAliasFromPaths("", targetPath, true, alias);
}

// Neither the zone nor the server is used, and the target need not exist. A text starting with "/"
// is taken as a disk path; any other text is a colon-separated path whose first part must be the
// volume name.
OSErr NewAliasMinimalFromFullPath(SInt16 fullPathLength, const void* fullPath, const unsigned char* zoneName,
                                  ConstStr31Param serverName, AliasHandle* alias) {
  (void)zoneName;
  (void)serverName;
  if (alias == nullptr || fullPath == nullptr || fullPathLength <= 0) return paramErr;
  *alias = nullptr;
  std::string text(static_cast<const char*>(fullPath), static_cast<std::size_t>(fullPathLength));
  if (text.find('\0') != std::string::npos) return bdNamErr;
  std::string path;
  if (text[0] == '/') {
    path = NormalizePath(text);
  } else {
    // "Volume:folder:file"; an empty component steps up one folder.
    std::vector<std::string> parts;
    std::size_t start = 0;
    // "Vol:a::b:" splits into Vol, a, "", b, "", which gives "/b": the empty part drops a, and the
    // final empty part ends the loop.
    while (true) {
      std::size_t colon = text.find(':', start);
      parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    // A text with no colon, such as "Vol", has one part and is refused.
    if (parts.size() < 2 || parts[0] != kFSVolumeName) return nsvErr;
    std::vector<std::string> disk;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (parts[i].empty()) {
        if (i + 1 == parts.size()) break;  // trailing colon
        // An empty part at the top, as in "Vol::", stays at the root.
        if (!disk.empty()) disk.pop_back();
        continue;
      }
      std::string name;
      OSErr err = MacNameToDiskName(parts[i], &name);
      if (err != noErr) return err;
      disk.push_back(name);
    }
    path.clear();
    for (const std::string& d : disk) path += "/" + d;
    // "Vol:" leaves no names and names the root.
    if (path.empty()) path.assign(1, '/');
  }
  return NewAliasFromPaths("", path, true, alias);
}

// When the stored path is gone, target is still filled from it and fnfErr is returned. target is
// left untouched only when the record could not be read.
OSErr ResolveAlias(const FSSpec* fromFile, AliasHandle alias, FSSpec* target, Boolean* wasChanged) {
  if (target == nullptr) return paramErr;
  std::string fromPath;
  if (fromFile != nullptr) {
    OSErr err = SpecPath(*fromFile, &fromPath);
    if (err != noErr) fromPath.clear();
  }
  std::string found;
  OSErr err = ResolvePaths(fromPath, alias, &found, wasChanged);
  if (found.empty()) return err;
  OSErr specErr = MakeSpec(found, target);
  return err != noErr ? err : specErr;
}

// Both paths must be absolute; a non-absolute path marks a bad FSRef.
OSErr FSNewAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* alias) {
  if (target == nullptr || alias == nullptr) return paramErr;
  *alias = nullptr;
  std::string targetPath = LoadPath(target->path);
  if (targetPath.empty() || targetPath[0] != '/') return errFSBadFSRef;
  if (!Exists(targetPath)) return fnfErr;
  std::string fromPath = fromFile ? LoadPath(fromFile->path) : std::string();
  if (!fromPath.empty() && fromPath[0] != '/') return errFSBadFSRef;
  return NewAliasFromPaths(fromPath, targetPath, false, alias);
}

// Unlike ResolveAlias, target is left untouched on any error, fnfErr included.
OSErr FSResolveAlias(const FSRef* fromFile, AliasHandle alias, FSRef* target, Boolean* wasChanged) {
  if (target == nullptr) return paramErr;
  std::string fromPath = fromFile ? LoadPath(fromFile->path) : std::string();
  std::string found;
  OSErr err = ResolvePaths(fromPath, alias, &found, wasChanged);
  if (err != noErr) return err;
  return StorePath(target->path, found) ? OSErr(noErr) : OSErr(pathTooLongErr);
}

OSErr GetAliasInfo(AliasHandle alias, AliasInfoType index, Str63 theString) {
  if (theString == nullptr) return paramErr;
  theString[0] = 0;
  AliasContents a;
  OSErr err = Decode(alias, &a);
  if (err != noErr) return err;
  // Zone and server give an empty string.
  if (index == asiZoneName || index == asiServerName) return noErr;
  if (index == asiVolumeName) {
    SetPascal(theString, kFSVolumeName, 63);
    return noErr;
  }
  // A count n from asiZoneName upward names the item n folders above the target. For the target
  // /a/b/c, 0 gives c and 1 gives b; names are cut to 63 characters.
  if (index < asiZoneName) return paramErr;
  std::string path = a.target;
  for (AliasInfoType i = 0; i < index && path != "/"; ++i) path = ParentPath(path);
  if (path == "/") return noErr;  // past the top folder: the volume holds it
  SetPascal(theString, MacNameForPath(path), 63);
  return noErr;
}

// Indices below asiAliasName give the Mac name converted to UTF-8. Other indices decode the record
// again and return the disk name, free of the 63-character limit; GetAliasInfo then only serves to
// check the handle and the index.
OSErr GetAliasDiskName(AliasHandle alias, AliasInfoType index, std::string* name) {
  if (name == nullptr) return paramErr;
  name->clear();
  Str63 macName;
  OSErr err = GetAliasInfo(alias, index, macName);
  if (err != noErr || index < asiAliasName) {
    if (err == noErr) *name = MacRomanToUTF8(PascalString(macName));
    return err;
  }
  AliasContents a;
  err = Decode(alias, &a);
  if (err != noErr) return err;
  std::string path = a.target;
  for (AliasInfoType i = 0; i < index && path != "/"; ++i) path = ParentPath(path);
  if (path != "/") *name = DiskNameOfPath(path);
  return noErr;
}
