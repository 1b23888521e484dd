/*
 * Runs Navigation Services dialogs on the host's file chooser and question panels. Create builds a
 * __NavDialog that holds its own references to the option strings. NavDialogRun sends kNavCBStart
 * and then either asks a question or builds a host request, shown modally or as a sheet. Finish
 * stores the answer, remembers the folder per preference key and delivers the popup, user-action
 * and terminate callbacks. inCallback and disposed defer deletion until no frame still uses the
 * dialog. The classic calls wrap create, run, reply and dispose, and shared testing state scripts
 * answers and records each run.
 */
#include "platform/hitoolbox/Navigation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/hitoolbox/HIToolboxInternal.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/host/HostChoosers.h"
#include "platform/quickdraw/QDWindowPort.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/TextUtils.h"

// The object a NavDialogRef points to; it lives from Create until FreeIfDisposed deletes it.
struct __NavDialog {
  NavTesting::Kind kind = NavTesting::Kind::GetFile;
  // Its CFString fields and popupExtension hold references that Create retained and the destructor
  // releases.
  NavDialogCreationOptions options{};
  // Empty means every file type is listed.
  std::vector<OSType> types;
  OSType fileType = 0;
  OSType fileCreator = 0;
  NavAskSaveChangesAction askAction = kNavSaveChangesOther;
  NavEventUPP eventProc = nullptr;
  NavObjectFilterUPP filterProc = nullptr;
  void* clientData = nullptr;
  // The popup entries, from the popupExtension names or, in the classic calls, the caller's
  // handle.
  std::vector<NavMenuItemSpec> kinds;
  // The selected popup entry, set by kNavCtlSelectCustomType and by the host's answer.
  int kindIndex = 0;
  std::string folder;  // set through kNavCtlSetLocation

  // Created, then Running, then Done; NavDialogRun accepts only Created, so a dialog runs once.
  enum class State { Created, Running, Done } state = State::Created;
  NavUserAction action = kNavUserActionNone;
  host::FileChooserAnswer answer;
  // The host's sheet ID, 0 when no sheet is open.
  int sheet = 0;
  // The number of frames still using the dialog; while it is above 0, disposing only marks it.
  int inCallback = 0;
  // Set by NavDialogDispose; the object is deleted by FreeIfDisposed once inCallback is 0.
  bool disposed = false;

  ~__NavDialog() {
    for (CFStringRef s : {options.clientName, options.windowTitle, options.actionButtonLabel,
                          options.cancelButtonLabel, options.saveFileName, options.message}) {
      CFRelease(s);
    }
    CFRelease(options.popupExtension);
  }
};

namespace {

// Shared by every dialog and reset by NavTesting::Reset.
struct Testing {
  int scripts = 0;  // answers waiting in the host
  std::deque<NavUserAction> actions;  // answers of questions
  // The start folder used when no location was set and none is remembered.
  std::string startFolder;
  NavTesting::Run last;
  int runs = 0;
};

Testing& Test() {
  static Testing t;
  return t;
}

// The parent folder of the first accepted path, per preferenceKey, shared by the whole process.
std::map<UInt32, std::string>& RememberedFolders() {
  static std::map<UInt32, std::string> folders;
  return folders;
}

// Null and failed conversions give an empty string; the buffer allows 4 bytes per UTF-16 unit plus
// the NUL.
std::string Utf8(CFStringRef s) {
  if (s == nullptr) return {};
  std::vector<char> buffer(size_t(CFStringGetLength(s)) * 4 + 1);
  if (!CFStringGetCString(s, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingUTF8)) return {};
  return buffer.data();
}

std::string Utf8(ConstStr255Param p) {
  // p must not be null: its length byte is read.
  return MacRomanToUTF8(std::string_view(reinterpret_cast<const char*>(p + 1), p[0]));
}

// Gives the dialog its own reference, so the caller may release its copy.
CFStringRef Retained(CFStringRef s) { return s != nullptr ? static_cast<CFStringRef>(CFRetain(s)) : nullptr; }

std::string PathOf(const FSSpec& spec) {
  std::vector<UInt8> path(kFSPathCapacity);
  // The path comes back NUL-terminated; failure gives an empty string.
  if (FSpMakePath(&spec, path.data(), UInt32(path.size())) != noErr) return {};
  return reinterpret_cast<const char*>(path.data());
}

// The folder a location descriptor names (typeFSS or typeFSRef), or empty.
std::string FolderOf(const AEDesc* location) {
  if (location == nullptr || location->descriptorType == typeNull) return {};
  AEDesc spec;
  if (AECoerceDesc(location, typeFSS, &spec) != noErr) return {};
  FSSpec fs{};
  AEGetDescData(&spec, &fs, sizeof fs);
  AEDisposeDesc(&spec);
  std::string path = PathOf(fs);
  std::error_code ec;
  return std::filesystem::is_directory(path, ec) ? path : std::string();
}

bool TypeListed(const std::vector<OSType>& types, OSType type) {
  if (types.empty()) return true;
  // A "****" entry matches any type.
  return std::any_of(types.begin(), types.end(),
                     [type](OSType t) { return t == type || t == FOUR_CHAR_CODE("****"); });
}

// Whether the dialog lists the item: visibility, the type list, then the caller's filter.
// A filter that throws hides the item (it runs inside the host's chooser).
bool Lists(const __NavDialog& d, const std::string& path, bool isFolder) {
  const std::string name = std::filesystem::path(path).filename().string();
  if ((d.options.optionFlags & kNavAllowInvisibleFiles) == 0 && !name.empty() && name[0] == '.') return false;
  FSSpec spec{};
  Boolean isDirectory = false;
  const OSErr err = FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, &isDirectory);
  if (err != noErr) return false;
  NavFileOrFolderInfo info{};
  info.isFolder = isFolder;
  // Visibility comes from the name alone, whatever the flag says.
  info.visible = name.empty() || name[0] != '.';
  if (!isFolder) {
    FSpGetFInfo(&spec, &info.fileAndFolder.fileInfo.finderInfo);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    info.fileAndFolder.fileInfo.dataSize = ec ? 0 : UInt32(std::min<std::uintmax_t>(size, 0xFFFFFFFFu));
    if (!TypeListed(d.types, info.fileAndFolder.fileInfo.finderInfo.fdType)) return false;
  }
  if (d.filterProc == nullptr) return true;
  AEDesc item;
  if (AECreateDesc(typeFSS, &spec, sizeof spec, &item) != noErr) return false;
  bool shown = false;
  try {
    shown = d.filterProc(&item, &info, d.clientData, kNavFilteringBrowserList);
  } catch (...) {
    shown = false;
  }
  AEDisposeDesc(&item);
  return shown;
}

// context is the dialog itself, and window is set only for sheets. Raising inCallback means a
// NavDialogDispose from inside the event procedure only marks the dialog, so it is still there
// when the call returns.
void Call(__NavDialog& d, NavEventCallbackMessage selector, NavUserAction action = kNavUserActionNone,
          void* param = nullptr) {
  if (d.eventProc == nullptr) return;
  NavCBRec rec{};
  rec.version = kNavCBRecVersion;
  rec.context = &d;
  rec.window = d.options.modality == kWindowModalityWindowModal ? d.options.parentWindow : nullptr;
  rec.eventData.eventDataParms.param = param;
  rec.userAction = action;
  ++d.inCallback;
  try {
    d.eventProc(selector, &rec, d.clientData);
  } catch (...) {
    // Raised inside the chooser's callback: the choice simply does not complete.
  }
  --d.inCallback;
}

void FreeIfDisposed(__NavDialog* d) {
  // Callers lower inCallback before calling, so the last frame to leave is the one that deletes.
  if (d->disposed && d->inCallback == 0) delete d;
}

NavUserAction ActionFor(const __NavDialog& d, bool accepted) {
  // Questions give none here; RunQuestion sets their action itself.
  if (!accepted) return kNavUserActionCancel;
  switch (d.kind) {
    case NavTesting::Kind::GetFile: return kNavUserActionOpen;
    case NavTesting::Kind::ChooseFile:
    case NavTesting::Kind::ChooseFolder: return kNavUserActionChoose;
    case NavTesting::Kind::PutFile: return kNavUserActionSaveAs;
    case NavTesting::Kind::AskSaveChanges:
    case NavTesting::Kind::AskDiscardChanges: break;
  }
  return kNavUserActionNone;
}

// The user is done: the answer becomes the dialog's state, then the event procedure hears
// of a changed kind, the action and the end.
void Finish(__NavDialog* d, const host::FileChooserAnswer& answer) {
  d->answer = answer;
  d->state = __NavDialog::State::Done;
  d->action = ActionFor(*d, answer.accepted);
  d->sheet = 0;
  if (answer.accepted && !answer.paths.empty()) {
    // An accepted "/tmp/a/x.txt" remembers "/tmp/a" under the dialog's preference key.
    RememberedFolders()[d->options.preferenceKey] = std::filesystem::path(answer.paths.front()).parent_path().string();
  }
  ++d->inCallback;
  if (answer.typeIndex >= 0 && size_t(answer.typeIndex) < d->kinds.size()) {
    d->kindIndex = answer.typeIndex;
    Call(*d, kNavCBPopupMenuSelect, kNavUserActionNone, &d->kinds[size_t(answer.typeIndex)]);
  }
  Call(*d, kNavCBUserAction, d->action);
  Call(*d, kNavCBTerminate, d->action);
  --d->inCallback;
  FreeIfDisposed(d);
}

// Questions never reach the host chooser; OpenFiles is only a fallback.
host::FileChooserKind HostKind(NavTesting::Kind kind) {
  switch (kind) {
    case NavTesting::Kind::GetFile: return host::FileChooserKind::OpenFiles;
    case NavTesting::Kind::ChooseFile: return host::FileChooserKind::ChooseFile;
    case NavTesting::Kind::ChooseFolder: return host::FileChooserKind::ChooseFolder;
    case NavTesting::Kind::PutFile: return host::FileChooserKind::SaveFile;
    case NavTesting::Kind::AskSaveChanges:
    case NavTesting::Kind::AskDiscardChanges: break;
  }
  return host::FileChooserKind::OpenFiles;
}

// Order of preference: the location set on this dialog, the remembered folder if it is still a
// directory, then the test start folder, which may be empty.
std::string StartFolder(const __NavDialog& d) {
  if (!d.folder.empty()) return d.folder;
  const auto it = RememberedFolders().find(d.options.preferenceKey);
  if (it != RememberedFolders().end()) {
    std::error_code ec;
    if (std::filesystem::is_directory(it->second, ec)) return it->second;
  }
  return Test().startFolder;
}

// Snapshots the run into Test().last for NavTesting::LastRun.
void Record(const __NavDialog& d, const host::FileChooserRequest& request, bool sheet) {
  Testing& t = Test();
  ++t.runs;
  NavTesting::Run& run = t.last;
  run = NavTesting::Run{};
  run.kind = d.kind;
  run.flags = d.options.optionFlags;
  run.modality = d.options.modality;
  run.sheet = sheet;
  run.clientName = Utf8(d.options.clientName);
  run.windowTitle = Utf8(d.options.windowTitle);
  run.message = Utf8(d.options.message);
  run.saveFileName = Utf8(d.options.saveFileName);
  run.preferenceKey = d.options.preferenceKey;
  run.filtered = d.filterProc != nullptr;
  run.types = d.types;
  run.fileType = d.fileType;
  run.kinds = request.typeNames;
  run.kindIndex = d.kindIndex;
  run.folder = request.folder;
  // Only a test that scripts the answer pays for listing the folder.
  if (t.scripts == 0 || request.folder.empty()) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(request.folder, ec)) {
    std::error_code typeError;
    const bool folder = entry.is_directory(typeError);
    // A folder chooser lists only folders.
    if (d.kind == NavTesting::Kind::ChooseFolder && !folder) continue;
    if (request.shows(entry.path().string(), folder)) run.listed.push_back(entry.path().filename().string());
  }
  // Sorted so that results do not depend on directory order.
  std::sort(run.listed.begin(), run.listed.end());
}

host::FileChooserRequest RequestFor(__NavDialog& d) {
  host::FileChooserRequest request;
  request.kind = HostKind(d.kind);
  // The host's chooser has no prompt line: the prompt titles the window unless a title
  // was given.
  request.title = Utf8(d.options.windowTitle);
  // The title falls back to the message, then the client name.
  if (request.title.empty()) request.title = Utf8(d.options.message);
  if (request.title.empty()) request.title = Utf8(d.options.clientName);
  request.message = Utf8(d.options.message);
  request.acceptLabel = Utf8(d.options.actionButtonLabel);
  request.cancelLabel = Utf8(d.options.cancelButtonLabel);
  request.saveName = Utf8(d.options.saveFileName);
  request.folder = StartFolder(d);
  // Several files only for a get-file dialog with kNavAllowMultipleFiles.
  request.multiple = d.kind == NavTesting::Kind::GetFile && (d.options.optionFlags & kNavAllowMultipleFiles) != 0;
  request.showHidden = (d.options.optionFlags & kNavAllowInvisibleFiles) != 0;
  // Replacement is confirmed unless kNavDontConfirmReplacement is set.
  request.confirmReplace = (d.options.optionFlags & kNavDontConfirmReplacement) == 0;
  // kNavNoTypePopup sends no type names, although typeIndex is still sent.
  if ((d.options.optionFlags & kNavNoTypePopup) == 0) {
    for (const NavMenuItemSpec& kind : d.kinds) request.typeNames.push_back(Utf8(kind.menuItemName));
  }
  request.typeIndex = d.kindIndex;
  const __NavDialog* dialog = &d;
  // Captures the dialog by pointer, so the request is usable only while the dialog lives.
  request.shows = [dialog](const std::string& path, bool isFolder) { return Lists(*dialog, path, isFolder); };
  return request;
}

// outDialog is cleared first, so it is null on every failure. Missing options mean the defaults. A
// window-modal dialog without a parent window record gives paramErr, and the unique_ptr then frees
// the half-built dialog.
OSStatus Create(NavTesting::Kind kind, const NavDialogCreationOptions* inOptions, NavEventUPP eventProc,
                NavObjectFilterUPP filterProc, void* clientData, NavDialogRef* outDialog) {
  if (outDialog == nullptr) return paramErr;
  *outDialog = nullptr;
  auto d = std::make_unique<__NavDialog>();
  d->kind = kind;
  if (inOptions != nullptr) {
    d->options = *inOptions;
  } else {
    NavGetDefaultDialogCreationOptions(&d->options);
  }
  NavDialogCreationOptions& o = d->options;
  for (CFStringRef* s : {&o.clientName, &o.windowTitle, &o.actionButtonLabel, &o.cancelButtonLabel,
                         &o.saveFileName, &o.message}) {
    *s = Retained(*s);
  }
  if (o.popupExtension != nullptr) {
    CFRetain(o.popupExtension);
    for (CFIndex i = 0; i < CFArrayGetCount(o.popupExtension); ++i) {
      auto name = static_cast<CFStringRef>(CFArrayGetValueAtIndex(o.popupExtension, i));
      NavMenuItemSpec spec;
      // A null name leaves the entry at its default; the buffer has room for 255 bytes plus the
      // length.
      if (name != nullptr) CFStringGetPascalString(name, spec.menuItemName, 256, kCFStringEncodingMacRoman);
      d->kinds.push_back(spec);
    }
  }
  if (o.modality == kWindowModalityWindowModal && hitoolbox::Record(o.parentWindow) == nullptr) return paramErr;
  d->eventProc = eventProc;
  d->filterProc = filterProc;
  d->clientData = clientData;
  *outDialog = d.release();
  return noErr;
}

void SetTypes(__NavDialog& d, NavTypeListHandle typeList) {
  if (typeList == nullptr || *typeList == nullptr) return;
  const NavTypeList& list = **typeList;
  const Size bytes = GetHandleSize(reinterpret_cast<Handle>(typeList));
  // How many OSTypes the handle really holds after the header.
  const Size room = (bytes - Size(offsetof(NavTypeList, osType))) / Size(sizeof(OSType));
  // The count is clamped to the room and to 0: osTypeCount 5 in a handle holding 3 gives 3, and a
  // negative count gives 0.
  const SInt16 count = std::max<SInt16>(0, std::min<SInt16>(list.osTypeCount, SInt16(std::max<Size>(room, 0))));
  d.types.resize(size_t(count));
  std::memcpy(d.types.data(), reinterpret_cast<const char*>(&list) + offsetof(NavTypeList, osType),
              size_t(count) * sizeof(OSType));
}

bool IsQuestion(const __NavDialog& d) {
  return d.kind == NavTesting::Kind::AskSaveChanges || d.kind == NavTesting::Kind::AskDiscardChanges;
}

// Asks a question about a document and ends the dialog with the action of the answer.
void RunQuestion(__NavDialog* d) {
  const std::string document = Utf8(d->options.saveFileName);
  std::string application = Utf8(d->options.clientName);
  std::string text;
  std::vector<std::string> buttons;
  std::vector<NavUserAction> actions;
  if (d->kind == NavTesting::Kind::AskSaveChanges) {
    text = "Do you want to save the changes you made in the document \u201C" + document + "\u201D";
    if (d->askAction == kNavSaveChangesQuittingApplication) {
      // When quitting, the application's name is added if known.
      text += " before quitting" + (application.empty() ? std::string() : " " + application);
    } else if (d->askAction == kNavSaveChangesClosingDocument) {
      text += " before closing it";
    }
    text += "?\nYour changes will be lost if you don\u2019t save them.";
    buttons = {"Save", "Don\u2019t Save", "Cancel"};
    actions = {kNavUserActionSaveChanges, kNavUserActionDontSaveChanges, kNavUserActionCancel};
  } else {
    text = "Do you want to revert to the last saved version of \u201C" + document +
           "\u201D?\nYour current changes will be lost.";
    buttons = {"Revert", "Cancel"};
    actions = {kNavUserActionDiscardChanges, kNavUserActionCancel};
  }
  Testing& t = Test();
  ++t.runs;
  t.last = NavTesting::Run{};
  t.last.kind = d->kind;
  t.last.flags = d->options.optionFlags;
  t.last.clientName = application;
  t.last.saveFileName = document;
  t.last.question = text;
  if (!t.actions.empty()) {
    const auto it = std::find(actions.begin(), actions.end(), t.actions.front());
    host::ChooserTesting::ScriptQuestionAnswer(it == actions.end() ? -1 : int(it - actions.begin()));
    t.actions.pop_front();
  }
  const int cancel = int(buttons.size()) - 1;
  const int button = host::RunQuestion(application, text, buttons, 0, cancel);
  d->state = __NavDialog::State::Done;
  // A result of -1 or 5 with three buttons gives the cancel action.
  d->action = actions[size_t(button >= 0 && button <= cancel ? button : cancel)];
  ++d->inCallback;
  Call(*d, kNavCBUserAction, d->action);
  Call(*d, kNavCBTerminate, d->action);
  --d->inCallback;
  FreeIfDisposed(d);
}

}  // namespace

// Always available; loading and unloading do nothing.
Boolean NavServicesAvailable() { return true; }
OSErr NavLoad() { return noErr; }
OSErr NavUnload() { return noErr; }

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* outOptions) {
  if (outOptions == nullptr) return paramErr;
  *outOptions = NavDialogCreationOptions{};
  outOptions->version = kNavDialogCreationOptionsVersion;
  outOptions->optionFlags = kNavDefaultNavDlogOptions;
  outOptions->location = Point{-1, -1};
  // App-modal by default, so the classic calls never open a sheet.
  outOptions->modality = kWindowModalityAppModal;
  return noErr;
}

// The preview procedure is ignored; the types are set only when creation succeeded.
OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* inOptions, NavTypeListHandle inTypeList,
                                NavEventUPP inEventProc, NavPreviewUPP, NavObjectFilterUPP inFilterProc,
                                void* inClientData, NavDialogRef* outDialog) {
  const OSStatus err = Create(NavTesting::Kind::GetFile, inOptions, inEventProc, inFilterProc, inClientData, outDialog);
  if (err == noErr) SetTypes(**outDialog, inTypeList);
  return err;
}

OSStatus NavCreateChooseFileDialog(const NavDialogCreationOptions* inOptions, NavTypeListHandle inTypeList,
                                   NavEventUPP inEventProc, NavPreviewUPP, NavObjectFilterUPP inFilterProc,
                                   void* inClientData, NavDialogRef* outDialog) {
  const OSStatus err =
      Create(NavTesting::Kind::ChooseFile, inOptions, inEventProc, inFilterProc, inClientData, outDialog);
  if (err == noErr) SetTypes(**outDialog, inTypeList);
  return err;
}

OSStatus NavCreateChooseFolderDialog(const NavDialogCreationOptions* inOptions, NavEventUPP inEventProc,
                                     NavObjectFilterUPP inFilterProc, void* inClientData, NavDialogRef* outDialog) {
  return Create(NavTesting::Kind::ChooseFolder, inOptions, inEventProc, inFilterProc, inClientData, outDialog);
}

OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* inOptions, OSType inFileType, OSType inFileCreator,
                                NavEventUPP inEventProc, void* inClientData, NavDialogRef* outDialog) {
  // A save dialog has no filter procedure.
  const OSStatus err = Create(NavTesting::Kind::PutFile, inOptions, inEventProc, nullptr, inClientData, outDialog);
  if (err == noErr) {
    (*outDialog)->fileType = inFileType;
    (*outDialog)->fileCreator = inFileCreator;
  }
  return err;
}

OSStatus NavCreateAskSaveChangesDialog(const NavDialogCreationOptions* inOptions, NavAskSaveChangesAction inAction,
                                       NavEventUPP inEventProc, void* inClientData, NavDialogRef* outDialog) {
  const OSStatus err =
      Create(NavTesting::Kind::AskSaveChanges, inOptions, inEventProc, nullptr, inClientData, outDialog);
  if (err == noErr) (*outDialog)->askAction = inAction;
  return err;
}

OSStatus NavCreateAskDiscardChangesDialog(const NavDialogCreationOptions* inOptions, NavEventUPP inEventProc,
                                          void* inClientData, NavDialogRef* outDialog) {
  return Create(NavTesting::Kind::AskDiscardChanges, inOptions, inEventProc, nullptr, inClientData, outDialog);
}

// Refuses anything but a fresh, undisposed dialog. A dispose during kNavCBStart frees it and still
// returns noErr. A sheet returns at once and finishes later from the host's answer; otherwise the
// chooser runs modally and Finish runs before returning.
OSStatus NavDialogRun(NavDialogRef inDialog) {
  if (inDialog == nullptr) return paramErr;
  if (inDialog->state != __NavDialog::State::Created || inDialog->disposed) return kNavWrongDialogStateErr;
  inDialog->state = __NavDialog::State::Running;
  ++inDialog->inCallback;
  Call(*inDialog, kNavCBStart);
  --inDialog->inCallback;
  if (inDialog->disposed) {
    FreeIfDisposed(inDialog);
    return noErr;
  }
  if (IsQuestion(*inDialog)) {
    RunQuestion(inDialog);
    return noErr;
  }
  const host::FileChooserRequest request = RequestFor(*inDialog);
  const bool sheet = inDialog->options.modality == kWindowModalityWindowModal;
  Record(*inDialog, request, sheet);
  // The run uses up one scripted answer, after Record has seen the count.
  if (Test().scripts > 0) --Test().scripts;
  if (sheet) {
    // The parent was checked in Create.
    host::HostWindow* parent = &inDialog->options.parentWindow->HostWindow();
    inDialog->sheet = host::OpenFileChooserSheet(
        request, parent, [inDialog](const host::FileChooserAnswer& answer) { Finish(inDialog, answer); });
    return noErr;
  }
  ++inDialog->inCallback;  // a dispose from another callback waits for the answer
  const host::FileChooserAnswer answer = host::RunFileChooser(request);
  --inDialog->inCallback;
  Finish(inDialog, answer);
  return noErr;
}

// The reply is cleared first, and only an accepted, finished dialog fills it. For a save,
// selection holds the folder's FSSpec and saveFileName the name; a folder that cannot be resolved
// gives fnfErr. For the other kinds, paths that give no FSSpec are skipped, so selection may hold
// fewer items than were chosen.
OSStatus NavDialogGetReply(NavDialogRef inDialog, NavReplyRecord* outReply) {
  if (inDialog == nullptr || outReply == nullptr) return paramErr;
  *outReply = NavReplyRecord{};
  if (inDialog->state != __NavDialog::State::Done || !inDialog->answer.accepted) return kNavWrongDialogStateErr;
  AECreateList(nullptr, 0, false, &outReply->selection);
  const host::FileChooserAnswer& answer = inDialog->answer;
  if (inDialog->kind == NavTesting::Kind::PutFile) {
    const std::filesystem::path path(answer.paths.front());
    FSSpec folder{};
    Boolean isDirectory = false;
    const std::string parent = path.parent_path().string();
    // The name as the disk will have it, also when it is not UTF-8; kept when the folder is
    // gone, so that the caller can name the file it could not have.
    outReply->saveFileName = CFStringCreateWithFileSystemRepresentation(nullptr, path.filename().string().c_str());
    if (FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(parent.c_str()), &folder, &isDirectory) != noErr) {
      AEDisposeDesc(&outReply->selection);
      return fnfErr;
    }
    AEPutPtr(&outReply->selection, 0, typeFSS, &folder, sizeof folder);
    outReply->replacing = answer.replacing;
  } else {
    for (const std::string& path : answer.paths) {
      FSSpec spec{};
      Boolean isDirectory = false;
      if (FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, &isDirectory) == noErr) {
        AEPutPtr(&outReply->selection, 0, typeFSS, &spec, sizeof spec);
      }
    }
  }
  outReply->validRecord = true;
  return noErr;
}

NavUserAction NavDialogGetUserAction(NavDialogRef inDialog) {
  // Stays none until the dialog finishes.
  return inDialog != nullptr ? inDialog->action : kNavUserActionNone;
}

WindowRef NavDialogGetWindow(NavDialogRef inDialog) {
  // Only a sheet has a window: its parent.
  if (inDialog == nullptr || inDialog->options.modality != kWindowModalityWindowModal) return nullptr;
  return inDialog->options.parentWindow;
}

void NavDialogDispose(NavDialogRef inDialog) {
  // A second dispose is ignored. An open sheet is closed, and the object is freed now or when the
  // last frame using it returns.
  if (inDialog == nullptr || inDialog->disposed) return;
  inDialog->disposed = true;
  if (inDialog->sheet != 0) {
    host::CloseFileChooserSheet(inDialog->sheet);
    inDialog->sheet = 0;
  }
  FreeIfDisposed(inDialog);
}

// Frees the selection and the save name and marks the record invalid, so it can be disposed of
// again.
OSErr NavDisposeReply(NavReplyRecord* inReply) {
  if (inReply == nullptr) return paramErr;
  AEDisposeDesc(&inReply->selection);
  CFRelease(inReply->saveFileName);
  inReply->saveFileName = nullptr;
  inReply->validRecord = false;
  return noErr;
}

// kNavCtlSetLocation takes only an existing folder, else fnfErr. kNavCtlSelectCustomType needs the
// same name bytes (length byte included), type and creator as an entry, else paramErr.
OSErr NavCustomControl(NavDialogRef inContext, NavCustomControlMessage inSelector, void* ioParms) {
  if (inContext == nullptr || ioParms == nullptr) return paramErr;
  switch (inSelector) {
    case kNavCtlSetLocation: {
      const std::string folder = FolderOf(static_cast<const AEDesc*>(ioParms));
      if (folder.empty()) return fnfErr;
      inContext->folder = folder;
      return noErr;
    }
    case kNavCtlSelectCustomType: {
      const auto* wanted = static_cast<const NavMenuItemSpec*>(ioParms);
      for (size_t i = 0; i < inContext->kinds.size(); ++i) {
        const NavMenuItemSpec& kind = inContext->kinds[i];
        if (std::memcmp(kind.menuItemName, wanted->menuItemName, size_t(wanted->menuItemName[0]) + 1) == 0 &&
            kind.menuType == wanted->menuType && kind.menuCreator == wanted->menuCreator) {
          inContext->kindIndex = int(i);
          return noErr;
        }
      }
      return paramErr;
    }
    default: return kNavInvalidCustomControlMessageErr;
  }
}

// Nothing to do after a save; only a null reply is refused.
OSErr NavCompleteSave(NavReplyRecord* inReply, UInt16) { return inReply != nullptr ? noErr : paramErr; }

// ---- The classic calls ----

namespace {

// Empty Pascal strings become null, and the others become new CFStrings that ReleaseStrings
// releases once Create has retained its own.
NavDialogCreationOptions CreationOptions(const NavDialogOptions* in) {
  NavDialogCreationOptions o;
  NavGetDefaultDialogCreationOptions(&o);
  if (in == nullptr) return o;
  auto string = [](ConstStr255Param p) {
    return p[0] == 0 ? nullptr : CFStringCreateWithPascalString(nullptr, p, kCFStringEncodingMacRoman);
  };
  o.optionFlags = in->dialogOptionFlags;
  o.location = in->location;
  o.clientName = string(in->clientName);
  o.windowTitle = string(in->windowTitle);
  o.actionButtonLabel = string(in->actionButtonLabel);
  o.cancelButtonLabel = string(in->cancelButtonLabel);
  o.saveFileName = string(in->savedFileName);
  o.message = string(in->message);
  o.preferenceKey = in->preferenceKey;
  return o;
}

void ReleaseStrings(NavDialogCreationOptions& o) {
  for (CFStringRef s : {o.clientName, o.windowTitle, o.actionButtonLabel, o.cancelButtonLabel, o.saveFileName,
                        o.message}) {
    CFRelease(s);
  }
}

// Runs a dialog made by create, app-modal, and fills the reply.
template <typename CreateFn>
OSErr RunClassic(const NavDialogOptions* inOptions, AEDesc* location, NavReplyRecord* outReply, CreateFn create) {
  if (outReply == nullptr) return paramErr;
  *outReply = NavReplyRecord{};
  NavDialogCreationOptions options = CreationOptions(inOptions);
  NavDialogRef dialog = nullptr;
  OSStatus err = create(&options, &dialog);
  ReleaseStrings(options);
  if (err != noErr) return OSErr(err);
  if (inOptions != nullptr && inOptions->popupExtension != nullptr && *inOptions->popupExtension != nullptr) {
    const Size count = GetHandleSize(reinterpret_cast<Handle>(inOptions->popupExtension)) / Size(sizeof(NavMenuItemSpec));
    dialog->kinds.assign(*inOptions->popupExtension, *inOptions->popupExtension + count);
  }
  dialog->folder = FolderOf(location);
  err = NavDialogRun(dialog);
  if (err == noErr) {
    err = dialog->action == kNavUserActionCancel ? OSStatus(userCanceledErr) : NavDialogGetReply(dialog, outReply);
  }
  NavDialogDispose(dialog);
  return OSErr(err);
}

}  // namespace

OSErr NavGetDefaultDialogOptions(NavDialogOptions* outOptions) {
  if (outOptions == nullptr) return paramErr;
  // Cleared first, so every field not set here is zero.
  std::memset(outOptions, 0, sizeof *outOptions);
  outOptions->version = kNavDialogOptionsVersion;
  outOptions->dialogOptionFlags = kNavDefaultNavDlogOptions;
  outOptions->location = Point{-1, -1};
  return noErr;
}

OSErr NavGetFile(AEDesc* inDefaultLocation, NavReplyRecord* outReply, const NavDialogOptions* inOptions,
                 NavEventUPP inEventProc, NavPreviewUPP inPreviewProc, NavObjectFilterUPP inFilterProc,
                 NavTypeListHandle inTypeList, void* inClientData) {
  // Each classic call forwards its arguments to the matching create call inside RunClassic.
  return RunClassic(inOptions, inDefaultLocation, outReply, [&](NavDialogCreationOptions* o, NavDialogRef* d) {
    return NavCreateGetFileDialog(o, inTypeList, inEventProc, inPreviewProc, inFilterProc, inClientData, d);
  });
}

OSErr NavChooseFile(AEDesc* inDefaultLocation, NavReplyRecord* outReply, const NavDialogOptions* inOptions,
                    NavEventUPP inEventProc, NavPreviewUPP inPreviewProc, NavObjectFilterUPP inFilterProc,
                    NavTypeListHandle inTypeList, void* inClientData) {
  return RunClassic(inOptions, inDefaultLocation, outReply, [&](NavDialogCreationOptions* o, NavDialogRef* d) {
    return NavCreateChooseFileDialog(o, inTypeList, inEventProc, inPreviewProc, inFilterProc, inClientData, d);
  });
}

OSErr NavChooseFolder(AEDesc* inDefaultLocation, NavReplyRecord* outReply, const NavDialogOptions* inOptions,
                      NavEventUPP inEventProc, NavObjectFilterUPP inFilterProc, void* inClientData) {
  return RunClassic(inOptions, inDefaultLocation, outReply, [&](NavDialogCreationOptions* o, NavDialogRef* d) {
    return NavCreateChooseFolderDialog(o, inEventProc, inFilterProc, inClientData, d);
  });
}

OSErr NavPutFile(AEDesc* inDefaultLocation, NavReplyRecord* outReply, const NavDialogOptions* inOptions,
                 NavEventUPP inEventProc, OSType inFileType, OSType inFileCreator, void* inClientData) {
  return RunClassic(inOptions, inDefaultLocation, outReply, [&](NavDialogCreationOptions* o, NavDialogRef* d) {
    return NavCreatePutFileDialog(o, inFileType, inFileCreator, inEventProc, inClientData, d);
  });
}

// ---- Testing ----

namespace NavTesting {

// Hands the answer to the host and counts it, so Record knows to list the folder.
void ScriptChoice(const std::vector<std::string>& paths, int kindIndex) {
  host::ChooserTesting::ScriptFileChoice(paths, kindIndex);
  ++Test().scripts;
}

void ScriptChoice(const std::string& path) { ScriptChoice(std::vector<std::string>{path}); }

// An empty path list scripts a cancel.
void ScriptCancel() { ScriptChoice(std::vector<std::string>{}); }

// Queued; each question uses up the front one.
void ScriptAction(NavUserAction action) { Test().actions.push_back(action); }

void SetStartFolder(const std::string& folder) { Test().startFolder = folder; }

// Clears the host's scripts, the test state and the remembered folders, so runs do not leak into
// each other.
void Reset() {
  host::ChooserTesting::ClearScripts();
  Test() = Testing{};
  RememberedFolders().clear();
}

Run LastRun() { return Test().last; }

int RunCount() { return Test().runs; }

}  // namespace NavTesting
