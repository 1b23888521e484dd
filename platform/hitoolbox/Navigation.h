// Navigation Services: the choosers for opening, choosing and saving files, on the
// host's file chooser. A dialog runs app-modal (NavDialogRun returns when the user is
// done) or as a sheet on a window (NavDialogRun returns at once; the event procedure
// hears the user's action from the event loop when the sheet ends). The object filter
// decides which items of the shown folder are listed; it sees each as an FSSpec
// descriptor with its Finder information.
#pragma once

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/files/Files.h"
#include "platform/hitoolbox/AEDataModel.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/powerplant/PPEvents.h"
#include "platform/toolbox/MacTypes.h"

struct __NavDialog;
using NavDialogRef = __NavDialog*;
using NavContext = NavDialogRef;

using NavDialogOptionFlags = UInt32;
enum : NavDialogOptionFlags {
  kNavNoTypePopup = 0x00000001,
  kNavDontAutoTranslate = 0x00000002,
  kNavDontAddTranslateItems = 0x00000004,
  kNavAllFilesInPopup = 0x00000010,
  kNavAllowStationery = 0x00000020,
  kNavAllowPreviews = 0x00000040,
  kNavAllowMultipleFiles = 0x00000080,
  kNavAllowInvisibleFiles = 0x00000100,
  kNavDontResolveAliases = 0x00000200,
  kNavSelectDefaultLocation = 0x00000400,
  kNavSelectAllReadableItem = 0x00000800,
  kNavSupportPackages = 0x00001000,
  kNavAllowOpenPackages = 0x00002000,
  kNavDontAddRecentsItems = 0x00004000,
  kNavDontUseCustomFrame = 0x00008000,
  kNavDontConfirmReplacement = 0x00010000,
  kNavPreserveSaveFileExtension = 0x00020000,
};
// Multiple files, previews, stationery, no translation items.
constexpr NavDialogOptionFlags kNavDefaultNavDlogOptions = 0x000000E4;

using WindowModality = UInt32;
enum : WindowModality {
  kWindowModalityNone = 0,
  kWindowModalitySystemModal = 1,
  kWindowModalityAppModal = 2,
  kWindowModalityWindowModal = 3,  // a sheet on parentWindow
};

using NavEventCallbackMessage = SInt32;
enum : NavEventCallbackMessage {
  kNavCBEvent = 0,
  kNavCBCustomize = 1,
  kNavCBStart = 2,
  kNavCBTerminate = 3,
  kNavCBAdjustRect = 4,
  kNavCBNewLocation = 5,
  kNavCBShowDesktop = 6,
  kNavCBSelectEntry = 7,
  kNavCBPopupMenuSelect = 8,
  kNavCBAccept = 9,
  kNavCBCancel = 10,
  kNavCBAdjustPreview = 11,
  kNavCBUserAction = 12,
};

using NavUserAction = UInt32;
enum : NavUserAction {
  kNavUserActionNone = 0,
  kNavUserActionCancel = 1,
  kNavUserActionOpen = 2,
  kNavUserActionSaveAs = 3,
  kNavUserActionChoose = 4,
  kNavUserActionNewFolder = 5,
  kNavUserActionSaveChanges = 6,
  kNavUserActionDontSaveChanges = 7,
  kNavUserActionDiscardChanges = 8,
};

using NavFilterModes = SInt16;
enum : NavFilterModes { kNavFilteringBrowserList = 0, kNavFilteringFavorites = 1, kNavFilteringRecents = 2 };

using NavCustomControlMessage = SInt32;
enum : NavCustomControlMessage {
  kNavCtlSetLocation = 14,         // parm: AEDesc* of a folder (typeFSS or typeFSRef)
  kNavCtlSelectCustomType = 17,    // parm: NavMenuItemSpec* of the list of kinds
};

enum : OSErr {
  kNavWrongDialogStateErr = -5694,
  kNavWrongDialogClassErr = -5695,
  kNavInvalidSystemConfigErr = -5696,
  kNavInvalidCustomControlMessageErr = -5697,
};

constexpr UInt16 kNavMenuItemSpecVersion = 0;
constexpr UInt16 kNavReplyRecordVersion = 2;
constexpr UInt16 kNavDialogCreationOptionsVersion = 0;
constexpr UInt16 kNavDialogOptionsVersion = 0;
constexpr UInt16 kNavCBRecVersion = 1;

// One entry of a dialog's list of kinds.
struct NavMenuItemSpec {
  UInt16 version = kNavMenuItemSpecVersion;
  OSType menuCreator = 0;
  OSType menuType = 0;
  Str255 menuItemName{};
};
using NavMenuItemSpecArrayHandle = NavMenuItemSpec**;

// The file types an open or choose dialog lists (none: all).
struct NavTypeList {
  OSType componentSignature;
  SInt16 reserved;
  SInt16 osTypeCount;
  OSType osType[1];
};
using NavTypeListPtr = NavTypeList*;
using NavTypeListHandle = NavTypeList**;

struct NavReplyRecord {
  UInt16 version = kNavReplyRecordVersion;
  Boolean validRecord = false;
  Boolean replacing = false;  // a save names an existing file the user agreed to replace
  Boolean isStationery = false;
  Boolean translationNeeded = false;
  // Open/choose: the chosen items (typeFSS); save: the folder of the new file.
  AEDescList selection;
  ScriptCode keyScript = 0;
  Handle fileTranslation = nullptr;
  // A save's name, made with CFStringCreateWithFileSystemRepresentation so that a name that
  // is not UTF-8 keeps its bytes; the reply owns it.
  CFStringRef saveFileName = nullptr;
};

struct NavFileOrFolderInfo {
  UInt16 version;
  Boolean isFolder;
  Boolean visible;
  UInt32 creationDate;
  UInt32 modificationDate;
  union {
    struct {
      Boolean locked;
      Boolean resourceOpen;
      Boolean dataOpen;
      Boolean reserved1;
      UInt32 dataSize;
      UInt32 resourceSize;
      FInfo finderInfo;
      FXInfo finderXInfo;
    } fileInfo;
    struct {
      Boolean shareable;
      Boolean sharePoint;
      Boolean mounted;
      Boolean readable;
      Boolean writeable;
      Boolean reserved2;
      UInt32 numberOfFiles;
      DInfo finderDInfo;
      DXInfo finderDXInfo;
    } folderInfo;
  } fileAndFolder;
};

union NavEventDataInfo {
  EventRecord* event;
  void* param;  // kNavCBPopupMenuSelect: the NavMenuItemSpec*
};

struct NavEventData {
  NavEventDataInfo eventDataParms;
  SInt16 itemHit;
};

struct NavCBRec {
  UInt16 version;
  NavDialogRef context;
  WindowRef window;
  Rect customRect;
  Rect previewRect;
  NavEventData eventData;
  NavUserAction userAction;
  char reserved[218];
};
using NavCBRecPtr = NavCBRec*;

using NavEventProcPtr = void (*)(NavEventCallbackMessage callBackSelector, NavCBRecPtr callBackParms,
                                 void* callBackUD);
using NavPreviewProcPtr = Boolean (*)(NavCBRecPtr callBackParms, void* callBackUD);
// True when theItem is listed; info is a NavFileOrFolderInfo*.
using NavObjectFilterProcPtr = Boolean (*)(AEDesc* theItem, void* info, void* callBackUD, NavFilterModes filterMode);
using NavEventUPP = NavEventProcPtr;
using NavPreviewUPP = NavPreviewProcPtr;
using NavObjectFilterUPP = NavObjectFilterProcPtr;

inline NavEventUPP NewNavEventUPP(NavEventProcPtr p) { return p; }
inline NavPreviewUPP NewNavPreviewUPP(NavPreviewProcPtr p) { return p; }
inline NavObjectFilterUPP NewNavObjectFilterUPP(NavObjectFilterProcPtr p) { return p; }
inline void DisposeNavEventUPP(NavEventUPP) {}
inline void DisposeNavPreviewUPP(NavPreviewUPP) {}
inline void DisposeNavObjectFilterUPP(NavObjectFilterUPP) {}

struct NavDialogCreationOptions {
  UInt16 version;
  NavDialogOptionFlags optionFlags;
  Point location;  // (-1, -1): the host's choice
  CFStringRef clientName;
  CFStringRef windowTitle;
  CFStringRef actionButtonLabel;
  CFStringRef cancelButtonLabel;
  CFStringRef saveFileName;
  CFStringRef message;
  UInt32 preferenceKey;  // each key remembers its own last folder
  CFArrayRef popupExtension;  // of CFStrings: the list of kinds
  WindowModality modality;
  WindowRef parentWindow;
  char reserved[16];
};

// The classic form of the options, with Pascal strings.
struct NavDialogOptions {
  UInt16 version;
  NavDialogOptionFlags dialogOptionFlags;
  Point location;
  Str255 clientName;
  Str255 windowTitle;
  Str255 actionButtonLabel;
  Str255 cancelButtonLabel;
  Str255 savedFileName;
  Str255 message;
  UInt32 preferenceKey;
  NavMenuItemSpecArrayHandle popupExtension;
  char reserved[494];
};

Boolean NavServicesAvailable();
OSErr NavLoad();
OSErr NavUnload();

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* outOptions);
// The options are copied; the strings are retained.
OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* inOptions, NavTypeListHandle inTypeList,
                                NavEventUPP inEventProc, NavPreviewUPP inPreviewProc,
                                NavObjectFilterUPP inFilterProc, void* inClientData, NavDialogRef* outDialog);
OSStatus NavCreateChooseFileDialog(const NavDialogCreationOptions* inOptions, NavTypeListHandle inTypeList,
                                   NavEventUPP inEventProc, NavPreviewUPP inPreviewProc,
                                   NavObjectFilterUPP inFilterProc, void* inClientData, NavDialogRef* outDialog);
OSStatus NavCreateChooseFolderDialog(const NavDialogCreationOptions* inOptions, NavEventUPP inEventProc,
                                     NavObjectFilterUPP inFilterProc, void* inClientData, NavDialogRef* outDialog);
OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* inOptions, OSType inFileType, OSType inFileCreator,
                                NavEventUPP inEventProc, void* inClientData, NavDialogRef* outDialog);

using NavAskSaveChangesAction = UInt32;
enum : NavAskSaveChangesAction {
  kNavSaveChangesOther = 0,
  kNavSaveChangesClosingDocument = 1,
  kNavSaveChangesQuittingApplication = 2,
};
// Questions about a document (saveFileName) of the application (clientName); their user
// action is kNavUserActionSaveChanges, DontSaveChanges, DiscardChanges or Cancel. They
// always run app-modal.
OSStatus NavCreateAskSaveChangesDialog(const NavDialogCreationOptions* inOptions, NavAskSaveChangesAction inAction,
                                       NavEventUPP inEventProc, void* inClientData, NavDialogRef* outDialog);
OSStatus NavCreateAskDiscardChangesDialog(const NavDialogCreationOptions* inOptions, NavEventUPP inEventProc,
                                          void* inClientData, NavDialogRef* outDialog);
// kNavWrongDialogStateErr when the dialog already ran or is running.
OSStatus NavDialogRun(NavDialogRef inDialog);
// kNavWrongDialogStateErr before the user is done or after a cancel; fnfErr for a save
// whose folder is gone, the reply then holding only the name (dispose of it all the same).
OSStatus NavDialogGetReply(NavDialogRef inDialog, NavReplyRecord* outReply);
NavUserAction NavDialogGetUserAction(NavDialogRef inDialog);
WindowRef NavDialogGetWindow(NavDialogRef inDialog);
// Closes an open sheet without an answer and frees the dialog; safe inside its own
// event procedure.
void NavDialogDispose(NavDialogRef inDialog);
OSErr NavDisposeReply(NavReplyRecord* inReply);
OSErr NavCustomControl(NavDialogRef inContext, NavCustomControlMessage inSelector, void* ioParms);
// Nothing to complete on this system (no translation).
OSErr NavCompleteSave(NavReplyRecord* inReply, UInt16 inHowToTranslate);

// The classic calls: an app-modal dialog from NavDialogOptions, the reply in outReply.
// userCanceledErr when the user cancels.
OSErr NavGetDefaultDialogOptions(NavDialogOptions* outOptions);
OSErr NavGetFile(AEDesc* inDefaultLocation, NavReplyRecord* outReply, const NavDialogOptions* inOptions,
                 NavEventUPP inEventProc, NavPreviewUPP inPreviewProc, NavObjectFilterUPP inFilterProc,
                 NavTypeListHandle inTypeList, void* inClientData);
OSErr NavChooseFile(AEDesc* inDefaultLocation, NavReplyRecord* outReply, const NavDialogOptions* inOptions,
                    NavEventUPP inEventProc, NavPreviewUPP inPreviewProc, NavObjectFilterUPP inFilterProc,
                    NavTypeListHandle inTypeList, void* inClientData);
OSErr NavChooseFolder(AEDesc* inDefaultLocation, NavReplyRecord* outReply, const NavDialogOptions* inOptions,
                      NavEventUPP inEventProc, NavObjectFilterUPP inFilterProc, void* inClientData);
OSErr NavPutFile(AEDesc* inDefaultLocation, NavReplyRecord* outReply, const NavDialogOptions* inOptions,
                 NavEventUPP inEventProc, OSType inFileType, OSType inFileCreator, void* inClientData);
