/*
 * Works out which of the two capture capabilities the capture tool's file lacks, and words the
 * advice the user sees. MissingCapabilities reads the file's security.capability attribute.
 * MissingRightsText builds on it, filling a localized string, or a built-in English one, with the
 * missing names and a setcap command quoted for the shell.
 */
#include "capture/UCaptureAccess.h"

#include <linux/capability.h>
#include <sys/xattr.h>

#include <cstring>

#include "foundation/StringUtils.h"
#include "platform/resources/Resources.h"
#include "platform/system/Authorization.h"

namespace UCaptureAccess {
namespace {

constexpr SInt16 kStringListID = 1022;
constexpr SInt16 kMissingRightsIndex = 1;

UInt32 LittleEndian32(const unsigned char* bytes) {
  return UInt32(bytes[0]) | UInt32(bytes[1]) << 8 | UInt32(bytes[2]) << 16 | UInt32(bytes[3]) << 24;
}

void Replace(std::string& ioText, const std::string& inMark, const std::string& inWith) {
  const std::string::size_type at = ioText.find(inMark);
  if (at != std::string::npos) {
    ioText.replace(at, inMark.size(), inWith);
  }
}

// The path as a shell word.
std::string ShellWord(const std::string& inPath) {
  // A path made only of these characters needs no quoting. Any other path, an empty one included,
  // goes in single quotes, with each quote inside it becoming '\'' ("/opt/my tool" gives '/opt/my
  // tool').
  const bool plain = !inPath.empty() && inPath.find_first_not_of(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-") == std::string::npos;
  if (plain) {
    return inPath;
  }
  std::string word = "'";
  for (char c : inPath) {
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return word + "'";
}

}  // namespace

std::vector<std::string> MissingCapabilities(const std::string& inToolPath) {
  // vfs_cap_data: a little-endian word of revision and flags, then permitted and
  // inheritable words for capabilities 0-31 (and 32-63 from revision 2 on).
  unsigned char data[64] = {};
  const ssize_t length = ::getxattr(inToolPath.c_str(), "security.capability", data, sizeof data);
  UInt32 permitted = 0;
  bool effective = false;
  // With fewer than 12 bytes or an unknown revision, permitted stays 0 and effective stays false,
  // so both capabilities count as missing. Fewer than 12 covers a short attribute and no attribute
  // at all, for which getxattr returns -1.
  if (length >= 12) {
    const UInt32 magic = LittleEndian32(data);
    const UInt32 revision = magic & VFS_CAP_REVISION_MASK;
    if (revision == VFS_CAP_REVISION_1 || revision == VFS_CAP_REVISION_2 ||
        revision == VFS_CAP_REVISION_3) {
      // Only the first permitted word is read; both capabilities checked have numbers below 32.
      permitted = LittleEndian32(data + 4);
      effective = (magic & VFS_CAP_FLAGS_EFFECTIVE) != 0;
    }
  }
  std::vector<std::string> missing;
  for (const auto& [bit, name] : {std::pair{CAP_NET_RAW, "cap_net_raw"},
                                  std::pair{CAP_NET_ADMIN, "cap_net_admin"}}) {
    // Without the effective flag the permitted capabilities are not raised when the tool runs, so
    // the file counts as lacking both.
    if (!effective || (permitted & (1u << bit)) == 0) {
      missing.emplace_back(name);
    }
  }
  return missing;
}

std::string MissingRightsText(const std::string& inToolPath) {
  std::vector<std::string> missing = MissingCapabilities(inToolPath);
  if (missing.empty()) {
    // The file has them, yet they do not take (a file system mounted nosuid, say).
    missing = {"cap_net_raw", "cap_net_admin"};
  }
  std::string names = missing.front();
  for (size_t i = 1; i < missing.size(); ++i) {
    names += " and " + missing[i];
  }
  Str255 item;
  GetIndString(item, kStringListID, kMissingRightsIndex);
  std::string text = p2stdstring(item);
  if (text.empty()) {
    text = "Live capture needs ^0 (or Skelvar run as root). As root, run:\r"
           "setcap cap_net_raw,cap_net_admin+ep ^1";
  }
  // Only the first "^0" and the first "^1" are replaced; a string that lacks one of them leaves
  // out the names or the command.
  Replace(text, "^0", names);
  Replace(text, "^1", ShellWord(inToolPath));
  return text;
}

std::string MissingRightsText() { return MissingRightsText(AuthorizationGetPrivilegedToolPath()); }

}  // namespace UCaptureAccess
