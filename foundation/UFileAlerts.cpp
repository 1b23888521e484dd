#include "foundation/UFileAlerts.h"

#include <cstring>

#include "foundation/UReporter.h"
#include "foundation/UStringUtils.h"
#include "platform/resources/Resources.h"

#include <log4cpp/Category.hh>

namespace {

constexpr SInt16 kFileAlertList = 2011;
enum : SInt16 {
  kSaveFailed = 1,
  kPermissionDenied,
  kReadOnlyDisk,
  kDiskFull,
  kFolderMissing,
  kNotAPlainFile,
  kInUse,
  kLocked,
  kOtherError,
};

// Item of the list, or the text the program has without its resources.
std::string Item(SInt16 item) {
  static const char* const kFallback[] = {
      "",
      "The file \xD2^0\xD3 could not be saved (^1).",
      "permission denied",
      "the disk is read-only",
      "the disk is full",
      "its folder does not exist",
      "a link or something other than a plain file of its own is at that name",
      "the file is in use",
      "the file is locked",
      "error ^0",
  };
  Str255 text;
  GetIndString(text, kFileAlertList, item);
  if (text[0] != 0) return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  return kFallback[item >= kSaveFailed && item <= kOtherError ? item : 0];
}

// item with "^0" and "^1" replaced.
std::string Fill(SInt16 item, const std::string& first, const std::string& second = std::string()) {
  const auto pascal = [](const std::string& s, Str255 out) {
    out[0] = UInt8(std::min<std::size_t>(s.size(), 255));
    std::memcpy(out + 1, s.data(), out[0]);
  };
  Str255 text;
  Str255 one;
  Str255 two;
  pascal(Item(item), text);
  pascal(first, one);
  pascal(second, two);
  ParamString(text, one, two, nullptr, nullptr, sizeof text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

}  // namespace

namespace UFileAlerts {

std::string Reason(OSErr err) {
  switch (err) {
    case permErr:
    case wrPermErr:
      return Item(kPermissionDenied);
    case wPrErr:
    case vLckdErr:
      return Item(kReadOnlyDisk);
    case dskFulErr:
      return Item(kDiskFull);
    case fnfErr:
    case dirNFErr:
      return Item(kFolderMissing);
    case notAFileErr:
      return Item(kNotAPlainFile);
    case fBsyErr:
    case opWrErr:
      return Item(kInUse);
    case fLckdErr:
      return Item(kLocked);
    default:
      return Fill(kOtherError, std::to_string(err));
  }
}

std::string SaveFailedText(const FSSpec& file, OSErr err) {
  return Fill(kSaveFailed, std::string(reinterpret_cast<const char*>(file.name + 1), file.name[0]), Reason(err));
}

void SaveFailed(const FSSpec& file, OSErr err) {
  const std::string text = SaveFailedText(file, err);
  log4cpp::Category::getInstance("UFileAlerts").error(text + " (error " + std::to_string(err) + ")");
  UReporter::Error(text);
}

}  // namespace UFileAlerts
