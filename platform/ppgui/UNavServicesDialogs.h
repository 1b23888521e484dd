// The class library's file dialogs on Navigation Services: one-call helpers, a file
// chooser for open and choose dialogs, and a file designator for save dialogs. Each runs
// app-modal with the application's windows deactivated.
#pragma once

#include <string>

#include "platform/files/Files.h"
#include "platform/hitoolbox/Navigation.h"
#include "platform/ppgui/LFileTypeList.h"

namespace UNavServicesDialogs {

// Answers of AskSaveChanges.
enum : SInt16 { answer_Save = 1, answer_Cancel = 2, answer_DontSave = 3 };

void Load();
void Unload();

// Asks whether to save the changes of a document before it closes (or the application
// quits).
SInt16 AskSaveChanges(ConstStringPtr inDocumentName, ConstStringPtr inAppName, bool inQuitting);
// True when the user agrees to discard the changes of the document.
bool AskConfirmRevert(ConstStringPtr inDocumentName);

// One file of the type (0: any type); true when the user chose one.
bool AskOpenOneFile(OSType inFileType, FSSpec& outFileSpec,
                    NavDialogOptionFlags inFlags = kNavDefaultNavDlogOptions & ~kNavAllowMultipleFiles);
bool AskChooseOneFile(OSType inFileType, FSSpec& outFileSpec,
                      NavDialogOptionFlags inFlags = kNavDefaultNavDlogOptions & ~kNavAllowMultipleFiles);
// A folder: its FSSpec and its own directory ID.
bool AskChooseFolder(FSSpec& outFolderSpec, SInt32& outFolderDirID);
// A file to save to; outReplacing tells whether it exists and is to be replaced.
bool AskSaveFile(ConstStringPtr inDefaultName, OSType inFileType, FSSpec& outFileSpec, bool& outReplacing,
                 NavDialogOptionFlags inFlags = kNavDefaultNavDlogOptions);

// Owns a reply record and disposes of it.
class StNavReplyRecord {
 public:
  StNavReplyRecord();
  ~StNavReplyRecord();
  StNavReplyRecord(const StNavReplyRecord&) = delete;
  StNavReplyRecord& operator=(const StNavReplyRecord&) = delete;

  NavReplyRecord& Get() { return mNavReply; }
  const NavReplyRecord& Get() const { return mNavReply; }
  operator NavReplyRecord*() { return &mNavReply; }
  // Disposes of the reply and starts an empty one.
  void SetDefaultValues();

 private:
  NavReplyRecord mNavReply;
};

class LFileChooser {
 public:
  LFileChooser();
  virtual ~LFileChooser();
  LFileChooser(const LFileChooser&) = delete;
  LFileChooser& operator=(const LFileChooser&) = delete;

  // The classic options of the next dialog, to change before asking.
  NavDialogOptions* GetDialogOptions() { return &mNavOptions; }
  void SetDefaultLocation(const FSSpec& inFileSpec, bool inSelectIt);
  void SetObjectFilterProc(NavObjectFilterUPP inFilterProc) { mNavFilterProc = inFilterProc; }
  void SetPreviewProc(NavPreviewUPP inPreviewProc) { mNavPreviewProc = inPreviewProc; }

  // Each is true when the user chose; the choice stays until the next question.
  bool AskOpenFile(const LFileTypeList& inFileTypes);
  bool AskChooseOneFile(const LFileTypeList& inFileTypes, FSSpec& outFileSpec);
  bool AskChooseFolder(FSSpec& outFileSpec, SInt32& outFolderDirID);

  bool IsValid() const { return mNavReply.Get().validRecord; }
  SInt32 GetNumberOfFiles() const;
  // The chosen item at inIndex (from 1).
  void GetFileSpec(SInt32 inIndex, FSSpec& outFileSpec) const;
  const AEDescList& GetFileDescList() const { return mNavReply.Get().selection; }

 protected:
  StNavReplyRecord mNavReply;
  NavDialogOptions mNavOptions;
  NavObjectFilterUPP mNavFilterProc = nullptr;
  NavPreviewUPP mNavPreviewProc = nullptr;
  AEDesc mDefaultLocation;
  bool mSelectDefault = false;
};

class LFileDesignator {
 public:
  LFileDesignator();
  virtual ~LFileDesignator();
  LFileDesignator(const LFileDesignator&) = delete;
  LFileDesignator& operator=(const LFileDesignator&) = delete;

  NavDialogOptions* GetDialogOptions() { return &mNavOptions; }
  void SetFileType(OSType inFileType) { mFileType = inFileType; }
  void SetFileCreator(OSType inFileCreator) { mFileCreator = inFileCreator; }
  // The folder the dialog starts in.
  void SetDefaultLocation(const FSSpec& inFileSpec, bool inSelectIt);

  // Runs the save dialog proposing the name; true when the user designated a file.
  // Errors other than a cancel are thrown.
  virtual bool AskDesignateFile(ConstStringPtr inDefaultName);

  bool IsValid() const { return mNavReply.Get().validRecord; }
  // The designated file (it need not exist yet).
  void GetFileSpec(FSSpec& outFileSpec) const;
  // The designated file's name as the disk has it (empty when none was designated).
  std::string GetSaveFileDiskName() const;
  bool IsReplacing() const { return mNavReply.Get().replacing; }
  bool IsStationery() const { return mNavReply.Get().isStationery; }
  ScriptCode GetScriptCode() const { return mNavReply.Get().keyScript; }
  // Call after the file is written (no translation here).
  void CompleteSave();

 protected:
  StNavReplyRecord mNavReply;
  NavDialogOptions mNavOptions;
  OSType mFileType = FOUR_CHAR_CODE("TEXT");
  OSType mFileCreator = FOUR_CHAR_CODE("????");
  AEDesc mDefaultLocation;
  bool mSelectDefault = false;
};

}  // namespace UNavServicesDialogs
