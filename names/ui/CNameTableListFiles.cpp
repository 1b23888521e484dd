// The name list's part that deals with files: which files are name files, the open
// dialog that lists them and their import.
#include "names/ui/CNameTableList.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "foundation/ByteStream.h"
#include "foundation/StringUtils.h"
#include "foundation/UFileAlerts.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "names/CNameTable.h"
#include "names/INameTableUI.h"
#include "names/NameTableFile.h"
#include "platform/files/Files.h"
#include "platform/ppgui/LFileTypeList.h"
#include "platform/ppgui/UNavServicesDialogs.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/TextUtils.h"
#include "shared2/mac/UFileUtils.h"
#include "ui/UAlertUtils.h"
#include "ui/UFileDialogs.h"

namespace {

// Category shared by every log line of this file, named after the list class.
log4cpp::Category& sNameTableListFilesLog = log4cpp::Category::getInstance("CNameTableList");

constexpr OSType kNameFileType = FOUR_CHAR_CODE("TEXT");
constexpr OSType kNameFileCreator = FOUR_CHAR_CODE("zkSV");
// The content probe reads at most this many bytes, so a root element that starts later is not
// seen.
constexpr long kProbeSize = 1024;
constexpr std::string_view kRootMark = "<NameTable";

// The name is a Pascal string: byte 0 holds the length. A name of exactly ".nam" (4 characters) is
// refused, so something must come before the suffix.
bool HasNameSuffix(const FSSpec& inSpec) {
  const UInt8 length = inSpec.name[0];
  if (length < 5) {
    return false;
  }
  // The last four characters start at 1 + length - 4; for "a.nam" (length 5) that is offset 2,
  // giving ".nam".
  const unsigned char* tail = inSpec.name + 1 + length - 4;
  return tail[0] == '.' && std::tolower(tail[1]) == 'n' && std::tolower(tail[2]) == 'a' &&
         std::tolower(tail[3]) == 'm';
}

// Whether the first bytes of the data fork hold the root element's name; false when the
// file cannot be opened or read.
bool HasNameTableRoot(const FSSpec& inSpec) {
  SInt16 refNum = -1;
  if (FSpOpenDF(&inSpec, fsRdPerm, &refNum) != noErr) {
    sNameTableListFilesLog.debug("IsNameFile() cannot open the file");
    return false;
  }
  char bytes[kProbeSize];
  long count = kProbeSize;
  const OSErr err = FSRead(refNum, &count, bytes);
  // The file is closed before the result is checked, so no path leaves it open.
  FSClose(refNum);
  // A file shorter than the probe reads with eofErr and the bytes it has.
  if ((err != noErr && err != eofErr) || count <= 0) {
    sNameTableListFilesLog.debug("IsNameFile() cannot read the file (%d)", int(err));
    return false;
  }
  // Only the count bytes actually read are searched; the buffer has no terminator and is never
  // treated as a C string.
  const bool found = std::string_view(bytes, size_t(count)).find(kRootMark) != std::string_view::npos;
  sNameTableListFilesLog.debug("IsNameFile() root element %s", found ? "found" : "not found");
  return found;
}

}  // namespace

bool CNameTableList::IsNameFile(const FSSpec& inSpec, const FInfo* inInfo) {
  sNameTableListFilesLog.debug("IsNameFile() \"%s\"", p2stdstring(inSpec.name).c_str());
  FInfo read{};
  // Finder information is read only when the caller gave none; if that read fails inInfo stays
  // null and the type and creator test is skipped.
  if (inInfo == nullptr && FSpGetFInfo(&inSpec, &read) == noErr) {
    inInfo = &read;
  }
  if (inInfo != nullptr && inInfo->fdType == kNameFileType && inInfo->fdCreator == kNameFileCreator) {
    sNameTableListFilesLog.debug("IsNameFile() type and creator match");
    return true;
  }
  if (HasNameSuffix(inSpec)) {
    sNameTableListFilesLog.debug("IsNameFile() name ends in .nam");
    return true;
  }
  // The content probe comes last because it is the only test that opens the file.
  return HasNameTableRoot(inSpec);
}

Boolean CNameTableList::FilterFileFilterProc(AEDesc* inItem, void* inInfo, void*, NavFilterModes) {
  // Items that are not file specs are left visible, since they cannot be tested.
  if (inItem == nullptr || inItem->descriptorType != typeFSS) {
    return true;
  }
  const auto* info = static_cast<const NavFileOrFolderInfo*>(inInfo);
  if (info != nullptr && info->isFolder) {
    return true;
  }
  FSSpec spec{};
  // An item whose spec cannot be extracted is hidden.
  if (AEGetDescData(inItem, &spec, sizeof spec) != noErr) {
    return false;
  }
  // Navigation's own Finder information is passed on, so IsNameFile does not read it from the file
  // again.
  return IsNameFile(spec, info != nullptr ? &info->fileAndFolder.fileInfo.finderInfo : nullptr);
}

void CNameTableList::AskOpenNameTableFile() {
  static const OSType kTypes[] = {FOUR_CHAR_CODE("TEXT"), FOUR_CHAR_CODE("SVnm"), 0, FOUR_CHAR_CODE("????"),
                                  FOUR_CHAR_CODE("****")};
  UNavServicesDialogs::LFileChooser chooser;
  chooser.GetDialogOptions()->dialogOptionFlags &= ~NavDialogOptionFlags(kNavAllowPreviews);
  chooser.SetObjectFilterProc(NewNavObjectFilterUPP(&CNameTableList::FilterFileFilterProc));
  // The count of the type list comes from the array size, so entries can be added without changing
  // it.
  if (chooser.AskOpenFile(LFileTypeList(SInt16(sizeof kTypes / sizeof kTypes[0]), kTypes))) {
    FSSpec spec{};
    // Only the first chosen file is imported.
    chooser.GetFileSpec(1, spec);
    DoOpenNameTableFile(spec);
  }
}

void CNameTableList::DoOpenNameTableFile(const FSSpec& inFile) {
  // A nonzero import result counts as failure; with no table bound nothing happens and no alert is
  // shown.
  if (mNameTable != nullptr && mNameTable->ImportNameTable(inFile) != 0) {
    UReporter::Error("The file \u201C" + NameForDisplay(FSpGetDiskName(&inFile)) +
                     "\u201D is empty or could not be read. No names were read.");
  }
}

bool CNameTableList::WriteNameTableFile(CNameTable& inTable, const FSSpec& inFile, OSErr* outFileError) {
  // Reset first so that a failed export, which never touches the file, returns false with noErr.
  if (outFileError != nullptr) {
    *outFileError = noErr;
  }
  CByteStream data;
  // The XML is built in memory first; when that fails no file is created or changed.
  if (!NameTableFile::NameTableExportXML(&inTable, data)) {
    return false;
  }
  // The old file stays whole until the new one is complete on the disk.
  const OSErr err = FSpSaveFileSafely(&inFile, kNameFileCreator, kNameFileType, data.GetData(), long(data.GetLength()));
  if (outFileError != nullptr) {
    *outFileError = err;
  }
  return err == noErr;
}

void CNameTableList::AskSaveNameTableFile() {
  if (mNameTable == nullptr) {
    return;
  }
  // Pascal string whose length byte, 9, matches the nine characters of "Names.nam".
  static const UInt8 kDefaultName[] = "\x09Names.nam";
  FSSpec spec{};
  bool replacing = false;
  if (!UFileDialogs::AskSaveFile(kDefaultName, kNameFileType, spec, replacing)) {
    return;
  }
  OSErr fileError = noErr;
  if (WriteNameTableFile(*mNameTable, spec, &fileError)) {
    return;
  }
  // A file error gets the file alert; a false result with no file error means the export itself
  // failed, which gets the generic alert below.
  if (fileError != noErr) {
    UFileAlerts::SaveFailed(spec, fileError);
    return;
  }
  Str255 text;
  GetIndString(text, 2000, 5);
  UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
}
