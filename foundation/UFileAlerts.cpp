/*
 * Builds the text of a failed-save alert. Reason maps a File Manager code to a few words, and the
 * save-failed pattern gets the reason at ^1 and the file's name at ^0. SaveFailed logs the result
 * with its code and passes it to UReporter. Every text comes from the 'STR#' list by index, with
 * built-in English used when the list gives nothing.
 */
#include "foundation/UFileAlerts.h"

#include <cstring>

#include "foundation/StringUtils.h"
#include "foundation/UReporter.h"
#include "foundation/UStringUtils.h"
#include "platform/files/Files.h"
#include "platform/resources/Resources.h"

#include <log4cpp/Category.hh>

namespace {

// The 'STR#' list GetIndString reads; its indices are the enum below.
constexpr SInt16 kFileAlertList = 2011;
// Indices start at 1, as in a 'STR#' list; kFallback holds each text at the same index, with index
// 0 as the empty answer for anything out of range.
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
  kDiskError,
  kTooManyOpen,
  kBadName,
  kNameTaken,
  kTooLarge,
  kNoMemory,
  kEndedEarly,
  kNoDisk,
  kNotOurFormat,
  kFolderFull,
  kClosedMeanwhile,
  kUnexpected,
  kFolderAtName,
  kLastItem = kFolderAtName,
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
      "an unexpected error, code ^0",
      "the disk reported an input/output error",
      "too many files are open",
      "the name cannot be used for a file there",
      "something else already has that name",
      "file too large",
      "there is not enough memory",
      "the file is shorter than its contents say",
      "the disk is not available",
      "the file is not in a format this program writes, or it is damaged",
      "the folder is full",
      "the file was closed while it was being written",
      "the file could not be written for an unknown reason",
      "a folder is at that name",
  };
  Str255 text;
  GetIndString(text, kFileAlertList, item);
  // A length byte of 0 means the list gave nothing, so the built-in text is used; otherwise the
  // Pascal string is taken without its length byte.
  if (text[0] != 0) return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  // Out-of-range items, such as 0 or 23, fall to the empty entry.
  return kFallback[item >= kSaveFailed && item <= kLastItem ? item : 0];
}

// text with the first "^0" and the first "^1" replaced, nothing cut: the alert that shows
// it fits it, shortening the names it quotes (FitQuotedNames).
std::string FillText(const std::string& pattern, const std::string& first, const std::string& second) {
  std::string text = pattern;
  const size_t one = text.find("^0");
  const size_t two = text.find("^1");
  // The later one first, so that the earlier's position holds.
  if (one != std::string::npos && two != std::string::npos && two > one) {
    text.replace(two, 2, second);
    text.replace(one, 2, first);
  } else {
    // Here ^1 is missing or comes first, so replacing ^0 first still leaves ^1 where it was.
    if (one != std::string::npos) text.replace(one, 2, first);
    if (two != std::string::npos) text.replace(two, 2, second);
  }
  return text;
}

// Any ^1 in the item is replaced by nothing.
std::string Fill(SInt16 item, const std::string& first) { return FillText(Item(item), first, std::string()); }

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
    case kFolderAtNameErr:
      return Item(kFolderAtName);
    case fBsyErr:
    case opWrErr:
      return Item(kInUse);
    case fLckdErr:
      return Item(kLocked);
    case ioErr:
      return Item(kDiskError);
    case tmfoErr:
      return Item(kTooManyOpen);
    case bdNamErr:
    case pathTooLongErr:
      return Item(kBadName);
    case dupFNErr:
      return Item(kNameTaken);
    case fsDataTooBigErr:
    case fxRangeErr:
      return Item(kTooLarge);
    case memFullErr:
    case mFulErr:
      return Item(kNoMemory);
    case eofErr:
    case posErr:
      return Item(kEndedEarly);
    case nsvErr:
      return Item(kNoDisk);
    case kNotOurFormatErr:
      return Item(kNotOurFormat);
    case dirFulErr:
      return Item(kFolderFull);
    case rfNumErr:
    case fnOpnErr:
      return Item(kClosedMeanwhile);
    case qErr:  // -1: a failure that came without a code of its own
    case paramErr:
      return Item(kUnexpected);
    default:
      // An unlisted code names itself, e.g. -5000 gives the built-in "an unexpected error, code
      // -5000".
      return Fill(kOtherError, std::to_string(err));
  }
}

std::string NameFileAndReason(const std::string& text, const FSSpec& file, OSErr err) {
  // The file's own name, whole, as every name is shown: the text is UTF-8.
  return InsertName(FillText(text, "^0", Reason(err)), "^0", FSpGetDiskName(&file));
}

std::string SaveFailedText(const FSSpec& file, OSErr err) { return NameFileAndReason(Item(kSaveFailed), file, err); }

std::string SaveFailedText(const std::string& diskName, OSErr err) {
  return InsertName(FillText(Item(kSaveFailed), "^0", Reason(err)), "^0", diskName);
}

void SaveFailed(const FSSpec& file, OSErr err) {
  const std::string text = SaveFailedText(file, err);
  // The log keeps the numeric code, which the alert text leaves out for listed codes.
  log4cpp::Category::getInstance("UFileAlerts").error(text + " (error " + std::to_string(err) + ")");
  UReporter::Error(text);
}

}  // namespace UFileAlerts
