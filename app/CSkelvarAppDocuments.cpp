// The application object's documents: opening files by kind, printing, new documents,
// the Open dialog with its file filter, reopening from the Dock and the preferences.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/AppSupport.h"
#include "app/CQuibSetup.h"
#include "app/CSkelvarApp.h"
#include "app/HubWindows.h"
#include "filters/CFilterManager.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "names/CNameTable.h"
#include "names/ui/CNameTableList.h"
#include "packets/files/CLanalyzerFileBuffer.h"
#include "packets/files/CSkelvarFileBuffer.h"
#include "packets/files/CSnifferFileBuffer.h"
#include "packets/files/CTCPDumpFileBuffer.h"
#include "platform/files/Files.h"
#include "platform/hitoolbox/AEDataModel.h"
#include "platform/powerplant/LFile.h"
#include "platform/ppgui/LFileTypeList.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UDesktop.h"
#include "platform/ppgui/UNavServicesDialogs.h"
#include "ui/UAlertUtils.h"

namespace {

// Log category fetched by name; log4cpp hands back the same category for the same name, so these
// messages are switched with the application's other "CSkelvarApp" messages.
log4cpp::Category* gSkelvarAppDocumentsLog = &log4cpp::Category::getInstance("CSkelvarApp");

// Items of one string list of notices; the unknown-file text is taken from the alert texts
// instead.
constexpr ResIDT STRx_Notices = 130;
constexpr SInt16 kNotice_ForeignPacketFormat = 1;
constexpr SInt16 kNotice_ForeignCaptureFile = 4;
constexpr SInt16 kNotice_NoPacketDocuments = 5;
constexpr SInt16 kAlert_UnknownFile = 17;

// A notice that names no file, shown as an error alert.
void ShowNotice(SInt16 inItem) { UAlertUtils::Error(appsupport::IndString(STRx_Notices, inItem)); }

// An alert about one file, of several perhaps opened at once: ^0 stands for its name.
void ShowFileAlert(const std::string& inText, const FSSpec& inSpec) {
  UAlertUtils::Error(InsertName(inText, "^0", FSpGetDiskName(&inSpec)));
}

// A notice from the same list, with ^0 replaced by the file's name.
void ShowFileNotice(SInt16 inItem, const FSSpec& inSpec) {
  ShowFileAlert(appsupport::IndString(STRx_Notices, inItem), inSpec);
}

// True for capture files of the other analyzers' formats; OpenDocument only refuses these with a
// notice, but the Open dialog still lists them so that the notice can be shown.
bool IsForeignCaptureFile(const FSSpec& inSpec) {
  return CSnifferFileBuffer::IsSnifferFile(inSpec) || CTCPDumpFileBuffer::IsTCPDumpFile(inSpec) ||
         CLanalyzerFileBuffer::IsLanalyzerFile(inSpec);
}

}  // namespace

// The tests run in a fixed order: packet files first, then foreign capture files, filter files and
// name files. A file of no known kind, or a name file that could not be imported, ends in the
// unknown-file alert. A null spec is thrown.
void CSkelvarApp::OpenDocument(FSSpec* inMacFSSpec) {
  gSkelvarAppDocumentsLog->debug("OpenDocument()");
  ThrowIfNull_(inMacFSSpec);
  const FSSpec& spec = *inMacFSSpec;

  if (CSkelvarFileBuffer::IsSkelvarFile(spec)) {
    // A file that passes the packet-file test can still be a Morvane file, which is refused with a
    // notice and never opened.
    if (CSkelvarFileBuffer::IsMorvaneFile(spec)) {
      ShowFileNotice(kNotice_ForeignPacketFormat, spec);
      return;
    }
    const SHubWindowMakers::PacketDocumentMaker maker = HubWindows::Makers().makePacketDocument;
    // Without an installed maker there are no packet documents at all, so a notice takes the place
    // of the document.
    if (maker == nullptr) {
      ShowNotice(kNotice_NoPacketDocuments);
      return;
    }
    // The hub may still be null here when no hub factory is installed; the maker is called with
    // null then, and the file is recorded as used only when there is a hub.
    IQuibSetup* setup = GetQuibSetup(true);
    // The maker reads the file and reports its own failures; null means nothing opened.
    if (maker(setup, inMacFSSpec) != nullptr && setup != nullptr) {
      setup->FileUsed(spec);
    }
    return;
  }

  if (IsForeignCaptureFile(spec)) {
    ShowFileNotice(kNotice_ForeignCaptureFile, spec);
    return;
  }

  if (CFilterManager::IsFilterFile(spec, nullptr)) {
    // A filter file needs the current filter manager; without one the attempt is signalled and the
    // file dropped.
    CFilterManager* manager = CFilterManager::GetCurManager();
    if (manager == nullptr) {
      SignalText_("Tried to load filter file before filter manager was created!");
      return;
    }
    LFile file(spec);
    manager->LoadFile(file);
    if (IQuibSetup* setup = GetQuibSetup(true)) {
      setup->ObeyCommand(CQuibSetup::cmd_ShowFilterList, nullptr);
    }
    return;
  }

  if (CNameTableList::IsNameFile(spec, nullptr)) {
    IQuibSetup* setup = GetQuibSetup(true);
    CNameTable* names = setup != nullptr ? setup->GetNameTable() : nullptr;
    // An import counts as done only when it returns 0. Any other result, or a missing hub or name
    // table, falls through to the unknown-file alert below.
    if (names != nullptr && names->ImportNameTable(spec) == 0) {
      setup->ObeyCommand(CQuibSetup::cmd_ShowNameTable, nullptr);
      return;
    }
  }

  ShowFileAlert(appsupport::AlertText(kAlert_UnknownFile), spec);
}

void CSkelvarApp::PrintDocument(FSSpec* inMacFSSpec) {
  gSkelvarAppDocumentsLog->debug("PrintDocument()");
  // A null spec is signalled and ignored here, where OpenDocument throws instead.
  if (inMacFSSpec == nullptr) {
    SignalText_("!(inMacFSSpec != 0)");
    return;
  }
  const SHubWindowMakers::PacketDocumentMaker maker = HubWindows::Makers().makePacketDocument;
  if (maker == nullptr) {
    gSkelvarAppDocumentsLog->debug("PrintDocument() no packet documents");
    return;
  }
  // There is no printing on this system: the document is made for the request and goes
  // again.
  std::unique_ptr<LModelObject> document(maker(GetQuibSetup(true), inMacFSSpec));
}

LModelObject* CSkelvarApp::MakeNewDocument() {
  gSkelvarAppDocumentsLog->debug("MakeNewDocument()");
  const SHubWindowMakers::PacketDocumentMaker maker = HubWindows::Makers().makePacketDocument;
  // Callers must allow null: there is no new document when no packet document maker is installed.
  if (maker == nullptr) {
    gSkelvarAppDocumentsLog->debug("MakeNewDocument() no packet documents");
    return nullptr;
  }
  return maker(GetQuibSetup(true), nullptr);
}

void CSkelvarApp::ChooseDocument() {
  gSkelvarAppDocumentsLog->debug("ChooseDocument()");
  UNavServicesDialogs::LFileChooser chooser;
  // Previews are turned off; which files are listed is decided by SVFileFilterProc.
  chooser.GetDialogOptions()->dialogOptionFlags &= ~NavDialogOptionFlags(kNavAllowPreviews);
  chooser.SetObjectFilterProc(NewNavObjectFilterUPP(&CSkelvarApp::SVFileFilterProc));
  if (!chooser.AskOpenFile(LFileTypeList())) {
    return;
  }
  // Every file chosen, in the order chosen; each is opened by its kind and a failure of one
  // stops none of the others.
  std::vector<FSSpec> chosen(size_t(std::max<SInt32>(chooser.GetNumberOfFiles(), 0)));
  // GetFileSpec counts from 1, so slot i holds file i + 1; a negative count from the chooser gives
  // an empty list above.
  for (size_t i = 0; i < chosen.size(); ++i) {
    chooser.GetFileSpec(SInt32(i + 1), chosen[i]);
  }
  SendAEOpenDocList(chosen);
}

// Returning true lists the item. Items that are not file specs are always listed, and so are
// folders, so that they can be browsed.
Boolean CSkelvarApp::SVFileFilterProc(AEDesc* inItem, void* inInfo, void*, NavFilterModes) {
  if (inItem == nullptr || inItem->descriptorType != typeFSS) {
    return true;
  }
  const auto* info = static_cast<const NavFileOrFolderInfo*>(inInfo);
  if (info != nullptr && info->isFolder) {
    return true;
  }
  FSSpec spec{};
  // An item whose data cannot be read as an FSSpec is hidden.
  if (AEGetDescData(inItem, &spec, sizeof spec) != noErr) {
    return false;
  }
  // The name and filter tests get the Finder info when the dialog supplies it, and null otherwise.
  const FInfo* finderInfo = info != nullptr ? &info->fileAndFolder.fileInfo.finderInfo : nullptr;
  return CSkelvarFileBuffer::IsSkelvarFile(spec) || IsForeignCaptureFile(spec) ||
         CNameTableList::IsNameFile(spec, finderInfo) || CFilterManager::IsFilterFile(spec, finderInfo);
}

void CSkelvarApp::DoReopenApp() {
  gSkelvarAppDocumentsLog->debug("DoReopenApp()");
  // Ignored in any program state but processing events, for example while starting up or quitting.
  if (GetState() != programState_ProcessingEvents) {
    return;
  }
  // When a regular window is open it is brought forward and nothing new is made.
  if (LWindow* front = UDesktop::FetchTopRegular()) {
    UDesktop::SelectDeskWindow(front);
    return;
  }
  IQuibSetup* setup = GetQuibSetup(true);
  // A new capture window is made only when the hub has an interface and asks for no buffer options
  // first; otherwise nothing happens.
  if (setup != nullptr && setup->GetInterface() != nullptr && !HubWindows::ShowDialogBeforeNew(*setup)) {
    setup->ObeyCommand(cmd_New, nullptr);
  }
}

void CSkelvarApp::DoPreferences() {
  // Uses the existing hub and never makes one, so before any hub exists Preferences does nothing.
  if (mQuibSetup != nullptr) {
    mQuibSetup->ObeyCommand(cmd_Preferences, nullptr);
  }
}
