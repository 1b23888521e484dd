/*
 * Decides whether a file is a name file by three tests in turn, cheapest first: the Finder type
 * and creator, then a ".nam" suffix on its Pascal-string name, then a read of the data fork's
 * first bytes looking for the root element's opening text. Finder information passed in is used as
 * given; otherwise it is read from the file, and when that read fails only the type test is
 * skipped.
 */
#include "names/CNameTableList.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"

namespace {

log4cpp::Category& sLog = log4cpp::Category::getInstance("CNameTableList");

constexpr OSType kNameFileType = FOUR_CHAR_CODE("TEXT");
constexpr OSType kNameFileCreator = FOUR_CHAR_CODE("zkSV");
constexpr long kProbeSize = 1024;
constexpr std::string_view kRootMark = "<NameTable";

bool HasNameSuffix(const FSSpec& inSpec) {
  const UInt8 length = inSpec.name[0];
  if (length < 5) {
    return false;
  }
  // The name is length-prefixed, so its characters start at name + 1; for "a.nam" (length 5) the
  // tail starts at name + 2, the '.', and the length test above guarantees at least one character
  // before the suffix.
  const unsigned char* tail = inSpec.name + 1 + length - 4;
  return tail[0] == '.' && std::tolower(tail[1]) == 'n' && std::tolower(tail[2]) == 'a' &&
         std::tolower(tail[3]) == 'm';
}

// Whether the first bytes of the data fork hold the root element's name; false when the
// file cannot be opened or read.
bool HasNameTableRoot(const FSSpec& inSpec) {
  SInt16 refNum = -1;
  if (FSpOpenDF(&inSpec, fsRdPerm, &refNum) != noErr) {
    sLog.debug("IsNameFile() cannot open the file");
    return false;
  }
  char bytes[kProbeSize];
  long count = kProbeSize;
  const OSErr err = FSRead(refNum, &count, bytes);
  // Closing before the error test closes the file on every path, including a failed read.
  FSClose(refNum);
  // A file shorter than the probe reads with eofErr and the bytes it has.
  if ((err != noErr && err != eofErr) || count <= 0) {
    sLog.debug("IsNameFile() cannot read the file (%d)", int(err));
    return false;
  }
  // Only the count bytes actually read are searched, so a mark lying past the probe size is not
  // found.
  const bool found = std::string_view(bytes, size_t(count)).find(kRootMark) != std::string_view::npos;
  sLog.debug("IsNameFile() root element %s", found ? "found" : "not found");
  return found;
}

}  // namespace

bool CNameTableList::IsNameFile(const FSSpec& inSpec, const FInfo* inInfo) {
  sLog.debug("IsNameFile() \"%s\"", p2stdstring(inSpec.name).c_str());
  FInfo read{};
  // Finder information is fetched only when the caller gave none; if fetching fails, inInfo stays
  // null and the type test below is passed over.
  if (inInfo == nullptr && FSpGetFInfo(&inSpec, &read) == noErr) {
    inInfo = &read;
  }
  if (inInfo != nullptr && inInfo->fdType == kNameFileType && inInfo->fdCreator == kNameFileCreator) {
    sLog.debug("IsNameFile() type and creator match");
    return true;
  }
  if (HasNameSuffix(inSpec)) {
    sLog.debug("IsNameFile() name ends in .nam");
    return true;
  }
  return HasNameTableRoot(inSpec);
}
