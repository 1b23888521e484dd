/*
 * Wraps Navigation Services file and question dialogs. The free helpers build an LFileChooser or
 * LFileDesignator, set its flags and ask once. Those classes keep dialog options, an optional
 * default location and a reply record; each Ask call resets the reply before running its dialog,
 * and the getters read it afterwards. Every dialog runs inside a StDesktopDeactivator scope, so
 * the windows are inactive while it is up and active again before any error is thrown. A user
 * cancel comes back as false rather than as an exception.
 */
#include "platform/ppgui/UNavServicesDialogs.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/UDesktop.h"
#include "platform/toolbox/TextUtils.h"

namespace UNavServicesDialogs {

namespace {

// The application's windows stay inactive while a dialog runs.
class StDesktopDeactivator {
 public:
  StDesktopDeactivator() { UDesktop::Deactivate(); }
  ~StDesktopDeactivator() { UDesktop::Activate(); }
  StDesktopDeactivator(const StDesktopDeactivator&) = delete;
  StDesktopDeactivator& operator=(const StDesktopDeactivator&) = delete;
};

// Copies the length byte plus that many characters, which always fits a Str255; a null source
// gives an empty string.
void CopyPString(ConstStringPtr inSource, Str255 outDest) {
  outDest[0] = 0;
  if (inSource != nullptr) std::memcpy(outDest, inSource, size_t(inSource[0]) + 1);
}

void SetLocation(AEDesc& ioLocation, const FSSpec& inSpec) {
  // Releases the previous descriptor before building the new one from the FSSpec.
  AEDisposeDesc(&ioLocation);
  AECreateDesc(typeFSS, &inSpec, sizeof inSpec, &ioLocation);
}

AEDesc* LocationOrNull(AEDesc& inLocation) {
  // A descriptor still of typeNull means no location was set, so the dialog is given null.
  return inLocation.descriptorType == typeNull ? nullptr : &inLocation;
}

CFStringRef MakeString(ConstStringPtr inText) {
  // Null or zero-length names give a null CFStringRef.
  if (inText == nullptr || inText[0] == 0) return nullptr;
  return CFStringCreateWithPascalString(nullptr, inText, kCFStringEncodingMacRoman);
}

// Runs a question dialog made from the document and application names; its user action.
template <typename CreateFn>
NavUserAction AskQuestion(ConstStringPtr inDocumentName, ConstStringPtr inAppName, CreateFn create) {
  NavDialogCreationOptions options;
  NavGetDefaultDialogCreationOptions(&options);
  options.saveFileName = MakeString(inDocumentName);
  options.clientName = MakeString(inAppName);
  NavDialogRef dialog = nullptr;
  // A creation error is thrown only after both option strings have been released.
  OSStatus err = create(&options, &dialog);
  CFRelease(options.saveFileName);
  CFRelease(options.clientName);
  ThrowIfOSStatus_(err);
  NavUserAction action = kNavUserActionCancel;
  {
    const StDesktopDeactivator deactivate;
    err = NavDialogRun(dialog);
    action = NavDialogGetUserAction(dialog);
  }
  NavDialogDispose(dialog);
  ThrowIfOSStatus_(err);
  return action;
}

}  // namespace

void Load() { NavLoad(); }

void Unload() { NavUnload(); }

SInt16 AskSaveChanges(ConstStringPtr inDocumentName, ConstStringPtr inAppName, bool inQuitting) {
  const NavAskSaveChangesAction reason =
      inQuitting ? kNavSaveChangesQuittingApplication : kNavSaveChangesClosingDocument;
  const NavUserAction action =
      AskQuestion(inDocumentName, inAppName, [reason](const NavDialogCreationOptions* o, NavDialogRef* d) {
        return NavCreateAskSaveChangesDialog(o, reason, nullptr, nullptr, d);
      });
  // Any action other than the two save answers, including the default cancel, maps to
  // answer_Cancel.
  switch (action) {
    case kNavUserActionSaveChanges: return answer_Save;
    case kNavUserActionDontSaveChanges: return answer_DontSave;
    default: return answer_Cancel;
  }
}

bool AskConfirmRevert(ConstStringPtr inDocumentName) {
  return AskQuestion(inDocumentName, nullptr, [](const NavDialogCreationOptions* o, NavDialogRef* d) {
           return NavCreateAskDiscardChangesDialog(o, nullptr, nullptr, d);
         }) == kNavUserActionDiscardChanges;
}

bool AskOpenOneFile(OSType inFileType, FSSpec& outFileSpec, NavDialogOptionFlags inFlags) {
  LFileChooser chooser;
  // The multiple-files flag is always removed and only the first chosen item is returned; a file
  // type of 0 passes an empty type list.
  chooser.GetDialogOptions()->dialogOptionFlags = inFlags & ~kNavAllowMultipleFiles;
  const LFileTypeList types = inFileType == 0 ? LFileTypeList() : LFileTypeList(inFileType);
  if (!chooser.AskOpenFile(types)) return false;
  chooser.GetFileSpec(1, outFileSpec);
  return true;
}

bool AskChooseOneFile(OSType inFileType, FSSpec& outFileSpec, NavDialogOptionFlags inFlags) {
  LFileChooser chooser;
  chooser.GetDialogOptions()->dialogOptionFlags = inFlags;
  const LFileTypeList types = inFileType == 0 ? LFileTypeList() : LFileTypeList(inFileType);
  return chooser.AskChooseOneFile(types, outFileSpec);
}

bool AskChooseFolder(FSSpec& outFolderSpec, SInt32& outFolderDirID) {
  LFileChooser chooser;
  return chooser.AskChooseFolder(outFolderSpec, outFolderDirID);
}

bool AskSaveFile(ConstStringPtr inDefaultName, OSType inFileType, FSSpec& outFileSpec, bool& outReplacing,
                 NavDialogOptionFlags inFlags) {
  LFileDesignator designator;
  designator.SetFileType(inFileType);
  designator.GetDialogOptions()->dialogOptionFlags = inFlags;
  if (!designator.AskDesignateFile(inDefaultName)) return false;
  designator.GetFileSpec(outFileSpec);
  outReplacing = designator.IsReplacing();
  return true;
}

// ---- StNavReplyRecord ----

StNavReplyRecord::StNavReplyRecord() = default;

StNavReplyRecord::~StNavReplyRecord() { NavDisposeReply(&mNavReply); }

void StNavReplyRecord::SetDefaultValues() {
  NavDisposeReply(&mNavReply);
  // Zeroing the record leaves validRecord false, so IsValid reports no choice until a dialog fills
  // the reply.
  mNavReply = NavReplyRecord{};
}

// ---- LFileChooser ----

LFileChooser::LFileChooser() { NavGetDefaultDialogOptions(&mNavOptions); }

LFileChooser::~LFileChooser() { AEDisposeDesc(&mDefaultLocation); }

void LFileChooser::SetDefaultLocation(const FSSpec& inFileSpec, bool inSelectIt) {
  SetLocation(mDefaultLocation, inFileSpec);
  mSelectDefault = inSelectIt;
}

bool LFileChooser::AskOpenFile(const LFileTypeList& inFileTypes) {
  // Clears the previous reply so a cancelled dialog cannot leave an old choice readable.
  mNavReply.SetDefaultValues();
  OSErr err = noErr;
  {
    const StDesktopDeactivator deactivate;
    err = NavGetFile(LocationOrNull(mDefaultLocation), mNavReply, &mNavOptions, nullptr, mNavPreviewProc,
                     mNavFilterProc, inFileTypes.TypeListHandle(), this);
  }
  // userCanceledErr is not thrown; the empty reply then makes this return false.
  if (err != noErr && err != userCanceledErr) Throw_(err);
  return IsValid() && GetNumberOfFiles() > 0;
}

bool LFileChooser::AskChooseOneFile(const LFileTypeList& inFileTypes, FSSpec& outFileSpec) {
  mNavReply.SetDefaultValues();
  // Works on a copy of the options, so the stored options keep their flags for later calls.
  NavDialogOptions options = mNavOptions;
  options.dialogOptionFlags &= ~kNavAllowMultipleFiles;
  OSErr err = noErr;
  {
    const StDesktopDeactivator deactivate;
    err = NavChooseFile(LocationOrNull(mDefaultLocation), mNavReply, &options, nullptr, mNavPreviewProc,
                        mNavFilterProc, inFileTypes.TypeListHandle(), this);
  }
  if (err != noErr && err != userCanceledErr) Throw_(err);
  if (!IsValid() || GetNumberOfFiles() < 1) return false;
  GetFileSpec(1, outFileSpec);
  return true;
}

bool LFileChooser::AskChooseFolder(FSSpec& outFileSpec, SInt32& outFolderDirID) {
  mNavReply.SetDefaultValues();
  NavDialogOptions options = mNavOptions;
  options.dialogOptionFlags &= ~kNavAllowMultipleFiles;
  OSErr err = noErr;
  {
    const StDesktopDeactivator deactivate;
    err = NavChooseFolder(LocationOrNull(mDefaultLocation), mNavReply, &options, nullptr, mNavFilterProc, this);
  }
  if (err != noErr && err != userCanceledErr) Throw_(err);
  if (!IsValid() || GetNumberOfFiles() < 1) return false;
  GetFileSpec(1, outFileSpec);
  FSRef ref{};
  FSCatalogInfo info{};
  // The directory ID is the folder's catalog node ID; it stays 0 when the FSRef or catalog lookup
  // fails, and the call still returns true.
  outFolderDirID = 0;
  if (FSpMakeFSRef(&outFileSpec, &ref) == noErr &&
      FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr) == noErr) {
    outFolderDirID = SInt32(info.nodeID);
  }
  return true;
}

SInt32 LFileChooser::GetNumberOfFiles() const {
  long count = 0;
  // An invalid reply or a failed count both report 0 files.
  if (!IsValid() || AECountItems(&mNavReply.Get().selection, &count) != noErr) return 0;
  return SInt32(count);
}

void LFileChooser::GetFileSpec(SInt32 inIndex, FSSpec& outFileSpec) const {
  // inIndex counts from 1; any AEGetNthPtr failure, such as an index past the count, is thrown.
  ThrowIfOSErr_(AEGetNthPtr(&mNavReply.Get().selection, inIndex, typeFSS, nullptr, nullptr, &outFileSpec,
                            sizeof outFileSpec, nullptr));
}

// ---- LFileDesignator ----

LFileDesignator::LFileDesignator() { NavGetDefaultDialogOptions(&mNavOptions); }

LFileDesignator::~LFileDesignator() { AEDisposeDesc(&mDefaultLocation); }

void LFileDesignator::SetDefaultLocation(const FSSpec& inFileSpec, bool inSelectIt) {
  SetLocation(mDefaultLocation, inFileSpec);
  mSelectDefault = inSelectIt;
}

bool LFileDesignator::AskDesignateFile(ConstStringPtr inDefaultName) {
  mNavReply.SetDefaultValues();
  // A null default name leaves savedFileName empty.
  CopyPString(inDefaultName, mNavOptions.savedFileName);
  OSErr err = noErr;
  {
    const StDesktopDeactivator deactivate;
    err = NavPutFile(LocationOrNull(mDefaultLocation), mNavReply, &mNavOptions, nullptr, mFileType, mFileCreator,
                     this);
  }
  if (err != noErr && err != userCanceledErr) Throw_(err);
  return IsValid();
}

std::string LFileDesignator::GetSaveFileDiskName() const {
  const CFStringRef saveName = mNavReply.Get().saveFileName;
  if (saveName == nullptr) return {};
  // The buffer is sized to the largest possible file-system representation; a failed conversion
  // yields an empty name.
  std::vector<char> name(size_t(CFStringGetMaximumSizeOfFileSystemRepresentation(saveName)));
  if (!CFStringGetFileSystemRepresentation(saveName, name.data(), CFIndex(name.size()))) return {};
  return name.data();
}

void LFileDesignator::GetFileSpec(FSSpec& outFileSpec) const {
  FSSpec folder{};
  // The first selection item is read as the folder to save in; the file name comes from
  // GetSaveFileDiskName.
  ThrowIfOSErr_(
      AEGetNthPtr(&mNavReply.Get().selection, 1, typeFSS, nullptr, nullptr, &folder, sizeof folder, nullptr));
  std::vector<UInt8> path(kFSPathCapacity);
  ThrowIfOSErr_(FSpMakePath(&folder, path.data(), UInt32(path.size())));
  // The name's own bytes, also when they are not UTF-8.
  const std::string name = GetSaveFileDiskName();
  if (name.empty()) Throw_(paramErr);
  std::string full(reinterpret_cast<const char*>(path.data()));
  // Example: folder path "/Volumes/Disk/Docs" and name "Notes" give "/Volumes/Disk/Docs/Notes"; a
  // path already ending in '/' gets no second slash.
  if (full.empty() || full.back() != '/') full += '/';
  full += name;
  Boolean isDirectory = false;
  const OSErr err = FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(full.c_str()), &outFileSpec, &isDirectory);
  // fnfErr is accepted because the designated file need not exist yet.
  if (err != noErr && err != fnfErr) Throw_(err);
}

void LFileDesignator::CompleteSave() { NavCompleteSave(mNavReply, 0); }

}  // namespace UNavServicesDialogs
