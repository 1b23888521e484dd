/*
 * Acts as the hub of the capture program: CQuibSetup builds and owns the services, the current
 * adapter, the capture sessions and the service windows, and sends menu commands to them. The
 * constructor builds the services in dependency order, and BuildPiece lets the optional ones fail
 * into mMissingServices. StartUp must run next: it sets the decode context, opens the message log
 * and loads the preferences, which may restore the adapter and reopen windows. ObeyCommand and
 * FindCommandStatus both use kQuibWindowSlots and LayoutExists, so a window command is enabled
 * only when its layout resource exists. The destructor saves the preferences first, then closes
 * windows and sessions and frees each service before the services it reads.
 */
#include "app/CQuibSetup.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "app/AppSupport.h"
#include "app/CPrefsFile.h"
#include "app/CPrefsStoreServices.h"
#include "app/StInterfaceCleanup.h"
#include "app/UPrefsFile.h"
#include "capture/CInterface.h"
#include "capture/CNoneInterfaceInfo.h"
#include "capture/UInterfaceFactory.h"
#include "decode/ui/UDecoderChoice.h"
#include "filters/CFilterManager.h"
#include "filters/ui/CFilterManagerCommander.h"
#include "filters/ui/FilterWindows.h"
#include "foundation/ByteStream.h"
#include "foundation/StringUtils.h"
#include "foundation/UFileAlerts.h"
#include "foundation/UFileLocator.h"
#include "foundation/ULog4Cpp.h"
#include "names/ActiveResolver.h"
#include "names/CNameTable.h"
#include "names/INameTableUI.h"
#include "names/SilentResolver.h"
#include "notify/CFileMessageLog.h"
#include "notify/CMessageLog.h"
#include "notify/CNotificationSetup.h"
#include "notify/ui/CMessageLogView.h"
#include "packets/BigEndian.h"
#include "packets/CHandlePacketBuffer.h"
#include "packets/CPacket.h"
#include "packets/handlers/CCapturePacketHandler.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LFile.h"
#include "platform/powerplant/LHandleStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LDocApplication.h"
#include "platform/ppgui/LMenuBar.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/UDesktop.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "plugins/CPluginManager.h"
#include "stats/CHtmlOutputManager.h"
#include "stats/CStatContext.h"
#include "stats/CStatisticsHandler.h"
#include "stats/CStats.h"
#include "stats/CSummaryStats.h"
#include "statviews/StatListsRegistry.h"
#include "stats/IHtmlOutputHost.h"
#include "stats/ui/HtmlOptionsDialog.h"
#include "ui/UAlertUtils.h"
#include "ui/UFileDialogs.h"
#include "ui/UKitchenSink.h"

namespace {

// The function-local static makes the category lookup happen only once, on first use.
log4cpp::Category& QuibSetupLog() {
  static log4cpp::Category& sLog = log4cpp::Category::getInstance("CQuibSetup");
  return sLog;
}
// The category exists from the start, as the log's configuration expects.
[[maybe_unused]] log4cpp::Category& gLogAtStart = QuibSetupLog();

// The capture access messages: item 2 tells that the stored adapter was not restored.
constexpr SInt16 kCaptureAccessListID = 1022;
constexpr SInt16 kAdapterNotRestoredIndex = 2;

constexpr log4cpp::Priority::PriorityLevel kDebug = log4cpp::Priority::DEBUG;

using appsupport::AlertText;
using appsupport::CommandText;
using appsupport::HandleWith;
using appsupport::HexOf;
using appsupport::PString;
using appsupport::StHandle;

// Returns a new hub allocated with new. InstallFactory registers this function.
IQuibSetup* MakeHub(LCommander* inSuper, CPrefsFile* inPrefs, CFURLRef inPluginFolder) {
  return new CQuibSetup(inSuper, inPrefs, inPluginFolder);
}

}  // namespace

// These lists are static, so every hub shares them. Each stays null until GetRecentList first
// builds it.
CRecentItemsList* CQuibSetup::sRecentAddresses = nullptr;
CRecentItemsList* CQuibSetup::sRecentPorts = nullptr;

// ---- the HTML report's view of the hub ----

class CQuibSetup::HtmlHost final : public IHtmlOutputHost {
 public:
  // Holds a reference to the hub, so it must not outlive it. The destructor frees
  // mHtmlOutputManager, its only user, before the statistics.
  explicit HtmlHost(CQuibSetup& inHub) : mHub(inHub) {}
  CStatContext* GetStatContext() override { return mHub.GetStatContext(); }
  IStatNameTable* GetNameTable() override { return mHub.mNameServices.get(); }
  IStatPrefsStore* GetPrefsStore() override { return mHub.mPrefsServices.get(); }
  void LogMessage(const char* brief, const char* detail, UInt8 severity) override {
    mHub.LogMessage(brief, detail, severity);
  }
  Boolean ObeyCommand(CommandT command, void* param) override { return mHub.ObeyCommand(command, param); }
  // Only the node and protocol statistics windows are checked. Any other ID gives false.
  bool IsStatisticsWindowOpen(SInt16 windowID) override {
    if (windowID == kNodeStatsWindow) {
      return mHub.mWindows.Find(cmd_NodeStatistics) != nullptr;
    }
    if (windowID == kProtocolStatsWindow) {
      return mHub.mWindows.Find(cmd_ProtocolStatistics) != nullptr;
    }
    return false;
  }
  // Find gives null when the window is closed, and that null is passed on to the registry as it
  // is.
  EHtmlListState GetNodeStatRows(std::vector<SHtmlNodeRow>& rows) override {
    return StatListsRegistry::GetNodeRows(mHub.mWindows.Find(cmd_NodeStatistics), rows);
  }
  EHtmlListState GetProtocolStatRows(std::vector<SHtmlProtocolRow>& rows) override {
    return StatListsRegistry::GetProtocolRows(mHub.mWindows.Find(cmd_ProtocolStatistics), rows);
  }

 private:
  CQuibSetup& mHub;
};

namespace {

// A service window: its kind in the hub's registry is the command that opens it.
struct SQuibWindowSlot {
  CommandT command;
  // The layout resource ID. While it is missing, the command is disabled and obeying it returns
  // false.
  ResIDT ppob;
  // The pane that ShowWindowBottleneck gives the statistics context to; -1 means the window
  // itself.
  PaneIDT contextPane;
};

// In the order the window list is saved.
constexpr SQuibWindowSlot kQuibWindowSlots[] = {
    {CQuibSetup::cmd_NetworkStatistics, 6410, -1},
    {CQuibSetup::cmd_NodeStatistics, 6200, 200},
    {CQuibSetup::cmd_ProtocolStatistics, 6300, 300},
    {CQuibSetup::cmd_ConversationStatistics, 6400, 400},
    {CQuibSetup::cmd_SummaryStatistics, 6500, 500},
    {CQuibSetup::cmd_SizeStatistics, 6000, 700},
    {CQuibSetup::cmd_HistoryStatistics, 6100, 800},
    {CQuibSetup::cmd_ShowMessageLog, 5100, 601},
    {CQuibSetup::cmd_ShowNameTable, 5300, -1},
    {CQuibSetup::cmd_SendWindow, 5050, 505000},
    {CQuibSetup::cmd_ShowHideToolbar, 1500, 0},
    {CQuibSetup::cmd_ErrorStatistics, 6403, -1},
};

}  // namespace

// ---- construction and shutdown ----

void CQuibSetup::InstallFactory() { IQuibSetup::SetFactory(&MakeHub); }

// Runs one optional construction step. When the step succeeds it returns at once. When it throws,
// the exception is logged under inName and the name is queued in mMissingServices, which the
// constructor reports in one alert at its end.
template <class Step>
void CQuibSetup::BuildPiece(const char* inName, Step&& inStep) {
  try {
    inStep();
    return;
  } catch (const LException& e) {
    QuibSetupLog().error(std::string("__ct() ") + inName + " left out: " + e.what());
  } catch (const std::exception& e) {
    QuibSetupLog().error(std::string("__ct() ") + inName + " left out: \"" + e.what() + "\"");
  } catch (...) {
    QuibSetupLog().error(std::string("__ct() ") + inName + " left out: unknown exception");
  }
  mMissingServices.emplace_back(inName);
}

CQuibSetup::CQuibSetup(LCommander* inSuper, CPrefsFile* inPrefs, const CFURLRef& inPluginFolder)
    : IQuibSetup(inSuper), mPrefsFile(inPrefs) {
  QuibSetupLog().debug("__ct() inCommander=" + HexOf(inSuper) + " inPrefsFile=" + HexOf(inPrefs));
  // A null preferences file throws before anything is built.
  if (inPrefs == nullptr) {
    ULog4Cpp::ThrowNull("inPrefsFile", PP_FAIL_WHERE__);
  }
  // The manager is held locally so that a throw frees it. It moves into mPluginManager only after
  // every later step has succeeded.
  std::unique_ptr<CPluginManager> pluginManager;
  try {
    mPrefsServices = std::make_unique<CPrefsStoreServices>(*inPrefs);
    mPrefsServices->Install();
    CMessageLogView::SetPrefsBroadcaster(inPrefs);

    // A damaged names block must not cost the program its name table: without the
    // stored names it starts empty.
    BuildPiece("the stored names", [&] { mNameTable = std::make_unique<CNameTable>(mPrefsServices.get()); });
    // Null here means BuildPiece caught a failure. The table is then made without a preferences
    // store, so it starts with no stored names.
    if (mNameTable == nullptr) {
      mNameTable = std::make_unique<CNameTable>(nullptr);
    }
    mNameServices = std::make_unique<CNameTableServices>(*mNameTable);

    pluginManager = std::make_unique<CPluginManager>(mNameServices.get(), mPrefsServices.get());
    // The statistics context and handler need the plug-in manager, and the handler also needs the
    // hub, so they are built after both.
    mStatContext = std::make_unique<CStatContext>(*pluginManager, kDefaultBytesPerSecond);
    mStatsHandler = std::make_unique<CStatisticsHandler>(*mStatContext, pluginManager.get(), this);
    mSilentResolver = std::make_unique<CSilentResolver>(GetNameTable(), true);
    mActiveResolver = std::make_unique<CActiveResolver>();
    BuildPiece("the filters", [&] {
      mFilterManager = std::make_unique<CFilterManager>(mNameTable.get());
      mFilterCommander = std::make_unique<CFilterManagerCommander>(this, *mFilterManager);
    });
    BuildPiece("the notifications",
               [&] { mNotificationSetup = std::make_unique<CNotificationSetup>(mPrefsServices.get(), this); });
    // The host must exist before the report manager, which keeps a reference to it.
    mHtmlHost = std::make_unique<HtmlHost>(*this);
    BuildPiece("the HTML report", [&] { mHtmlOutputManager = std::make_unique<CHtmlOutputManager>(*mHtmlHost); });
    // The active resolver is attached only after the steps that can throw before it. The catch
    // below detaches it again.
    mNameTable->SetResolver(mActiveResolver.get());
    // With no plug-in folder nothing is loaded, and the plug-ins are not counted as missing.
    if (inPluginFolder != nullptr) {
      BuildPiece("the plug-ins", [&] { pluginManager->LoadPlugins(inPluginFolder); });
    }

    bool collect = true;
    // A missing setting is stored as true, so on a first start monitoring begins.
    if (!mPrefsFile->GetValueByKey("Collect Global Stats", collect)) {
      mPrefsFile->SetValueByKey("Collect Global Stats", true);
      collect = true;
    }
    if (collect) {
      DoStartGlobalStatsCapture();
    } else {
      DoStopGlobalStatsCapture();
    }

    unsigned long size = 0;
    const void* data = nullptr;
    // Only the key's presence is tested: size and data are not used afterwards.
    if (!mPrefsFile->GetValueByKey("ask buffer options on new", size, data)) {
      mPrefsFile->SetValueByKey("ask buffer options on new", true);
    }
    if (!mPrefsFile->GetValueByKey("default buffer size", size, data)) {
      UInt8 bytes[4];
      // The default is written as 4 raw big-endian bytes, the unsigned long layout that
      // DoCommandNew reads back.
      BigEndian::Store32(bytes, kDefaultBufferSize);
      mPrefsFile->SetValueByKey("default buffer size", sizeof bytes, bytes);
    }
    mPluginManager = std::move(pluginManager);
  } catch (const std::exception& e) {
    // Logs the error and rethrows it, so a hub that failed to build is never returned.
    QuibSetupLog().error(std::string("__ct() caught std::exception=\"") + e.what() + "\"");
    // The services die with the hub, in the reverse order of their declaration; the
    // name table lets go of the resolver first.
    if (mNameTable != nullptr) {
      mNameTable->SetResolver(nullptr);
    }
    throw;
  }

  // For example, if the filters and the HTML report failed, the alert reads "...left out: the
  // filters, the HTML report. The log has the details."
  if (!mMissingServices.empty()) {
    std::string text = "Some parts of the program could not be set up and were left out:";
    for (std::size_t i = 0; i < mMissingServices.size(); ++i) {
      text += (i == 0 ? " " : ", ") + mMissingServices[i];
    }
    text += ". The log has the details.";
    UAlertUtils::Error(text);
  }
}

// The order matters. The broadcaster is cleared and the preferences are saved while the adapter,
// the windows and every service still exist, because the save steps read all of them.
CQuibSetup::~CQuibSetup() {
  QuibSetupLog().debug("__dt()");
  CMessageLogView::SetPrefsBroadcaster(nullptr);
  SavePreferences();

  // The send window closes before the adapter it drives is cleaned up.
  mWindows.Close(cmd_SendWindow);
  if (mInterface != nullptr) {
    // Cleanup failures are only logged, so the destructor never throws.
    try {
      mInterface->Cleanup();
    }
    SquelchExceptions_(QuibSetupLog(), kDebug, "~CQuibSetup")
    mInterface.reset();
  }
  for (CommandT kind : {cmd_NetworkStatistics, cmd_NodeStatistics, cmd_ProtocolStatistics,
                        cmd_ConversationStatistics, cmd_SummaryStatistics, cmd_SizeStatistics,
                        cmd_HistoryStatistics, cmd_ErrorStatistics, cmd_ShowMessageLog, cmd_ShowNameTable}) {
    mWindows.Close(kind);
  }
  // The capture sessions end one after the other, the first made first; the list never
  // holds an ended one.
  while (!mCaptureSessions.empty()) {
    mCaptureSessions.erase(mCaptureSessions.begin());
  }
  // The other sub-commanders (the toolbar, packet documents, About and support windows,
  // but not the filter manager's commander, a member) go while the services their views
  // use still exist.
  CWindowRegistry::DeleteSubCommanders(*this, mFilterCommander.get());

  // The report reads the statistics and the hub: it goes before them (it saves its
  // options as it goes).
  mHtmlOutputManager.reset();
  // The handler and the silent resolver read the context, so the context is freed last of the
  // three.
  mStatsHandler.reset();
  mSilentResolver.reset();
  mStatContext.reset();

  // StartUp set this hub as the decode context. It is cleared before Kill, so nothing decodes
  // through a hub that is being destroyed.
  CDecodeManager::SetContext(nullptr);
  CDecodeManager::Kill();

  // The plug-ins go after the filters that may use them; the resolver after the name
  // table let go of it.
  mFilterCommander.reset();
  mFilterManager.reset();
  // Only the plug-ins are unloaded here. The manager object itself is freed with the other
  // members.
  if (mPluginManager != nullptr) {
    mPluginManager->UnloadPlugins();
  }
  if (mNameTable != nullptr) {
    mNameTable->SetResolver(nullptr);
  }
  // The other services die in the reverse order of their declaration.
}

// The message log is made before the preferences are loaded, so messages sent while the adapter
// and windows are restored reach it. Until MakeMessageLog runs, LogMessage drops every message.
void CQuibSetup::StartUp() {
  QuibSetupLog().debug("StartUp()");
  CDecodeManager::SetContext(this);
  MakeMessageLog();
  LoadPreferences();
}

void CQuibSetup::FileUsed(const FSSpec& inSpec) { mRecentFiles.AddRecentFile(inSpec); }

SInt16 CQuibSetup::ChooseDecoder(SInt16 inCount, const char* inNames, SInt16 inDefaultRow) {
  return UDecoderChoice::ChooseDecoder(inCount, inNames, inDefaultRow);
}

void CQuibSetup::LogMessage(const char* inShortText, const char* inLongText, unsigned char inSeverity) {
  if (mMessageLog != nullptr) {
    mMessageLog->LogMessage(inShortText, inLongText, inSeverity);
  }
}

void CQuibSetup::HandleNotify(UInt8 inSeverity, const char* inShortText, const char* inLongText) {
  if (mNotificationSetup != nullptr) {
    mNotificationSetup->DoNotify(inSeverity, inShortText, inLongText, this);
  }
}

// Returns false (0) in every case, whether or not an entry changed. With no context, nothing
// happens.
SInt16 CQuibSetup::HandleSummaryModifyEntry(const char* inLabel, const char* inGroup, UInt32 inType,
                                            const void* inValue) {
  if (mStatContext != nullptr) {
    mStatContext->GetSummaryStats()->ModifyEntry(inLabel, inGroup, inType, inValue);
  }
  return false;
}

// The group argument is ignored and null is passed in its place. When outFlags is given, it is
// cleared even if no entry was found.
bool CQuibSetup::HandleSummaryGetEntry(const char* inLabel, const char*, UInt32* outType, void* outValue,
                                       UInt8* outFlags) {
  if (mStatContext == nullptr) {
    return false;
  }
  const bool found = mStatContext->GetSummaryStats()->GetEntry(inLabel, nullptr, outType,
                                                               static_cast<SSummaryValue*>(outValue));
  if (outFlags != nullptr) {
    *outFlags = 0;
  }
  return found;
}

// Only logs the message; no message changes any state.
void CQuibSetup::ListenToMessage(MessageT inMessage, void*) {
  QuibSetupLog().debug("ListenToMessage() inMessage=" + CommandText(long(inMessage)));
}

// Gives an empty Pascal string: the length byte is 0.
void CQuibSetup::GetDescriptor(Str255 outDescriptor) const { outDescriptor[0] = 0; }

// ---- message log ----

namespace {

// The alert of a log file that could not be made: its name and why.
void TellLogNotMade(const FSSpec& inFile, OSErr inErr) {
  // Uses the text of alert 41, or the built-in text when that resource is missing.
  // NameFileAndReason then fills in the file's name and the error.
  std::string text = AlertText(41);
  if (text.empty()) text = "The log file \xD2^0\xD3 could not be created (^1); messages are kept in memory only.";
  UAlertUtils::Error(UFileAlerts::NameFileAndReason(text, inFile, inErr));
}

}  // namespace

// Tries three sources in turn: the file the stored alias resolves to, the default log location,
// then a file the user picks in a save dialog. If none of them gives a log, messages go to a
// memory log of kMemoryLogSize. Each failure falls through to the next step.
void CQuibSetup::MakeMessageLog() {
  QuibSetupLog().debug("MakeMessageLog()");
  try {
    StHandle alias;
    // A missing alias, or one that no longer resolves, throws into the empty catch and leaves
    // mMessageLogFile null.
    mPrefsFile->ReadPreferences(kLogAliasType, kLogAliasID, &alias.h);
    Boolean changed = false;
    mMessageLogFile = std::make_unique<LFile>(reinterpret_cast<AliasHandle>(alias.h), changed, nullptr);
  } catch (...) {
  }
  if (mMessageLogFile == nullptr) {
    try {
      mMessageLogFile = std::make_unique<LFile>(UFileLocator::LogFSSpec("log-window"));
    }
    SquelchExceptions_(QuibSetupLog(), kDebug, "MakeMessageLog")
  }
  // A file that opens but cannot be used as a log is dropped, so the next step starts again
  // without one.
  if (mMessageLogFile != nullptr) {
    try {
      mMessageLog = std::make_unique<CFileMessageLog>(*mMessageLogFile);
    } catch (...) {
      mMessageLogFile.reset();
    }
  }
  if (mMessageLog != nullptr) {
    return;
  }

  const PString kProposedName("log-window");
  FSSpec chosen{};
  bool replacing = false;
  if (UFileDialogs::AskSaveFile(kProposedName, FOUR_CHAR_CODE("LogF"), chosen, replacing, 0xE4)) {
    try {
      // The user agreed to replace an existing file. It is deleted first, so a new file is created
      // in its place.
      if (replacing) {
        const OSErr err = FSpDelete(&chosen);
        if (err != noErr) {
          Throw_(err);
        }
      }
      mMessageLogFile = std::make_unique<LFile>(chosen);
      mMessageLog = std::make_unique<CFileMessageLog>(*mMessageLogFile);
      try {
        // Storing the alias is best effort: if it fails, the log that was already made stays in
        // use.
        AliasHandle alias = mMessageLogFile->MakeAlias();
        if (alias != nullptr) {
          // The holder takes the alias handle, so it is freed after the write.
          StHandle holder;
          holder.h = reinterpret_cast<Handle>(alias);
          mPrefsFile->WritePreferences(kLogAliasType, kLogAliasID, holder.h);
        }
      } catch (...) {
      }
      return;
    } catch (const LException& e) {
      mMessageLog.reset();
      // The error code is 32 bits wide, and only its low 16 bits become the OSErr shown. For
      // example, 0xFFFFFFD3 gives -45.
      TellLogNotMade(chosen, OSErr(SInt16(UInt16(UInt32(e.GetErrorCode()) & 0xFFFF))));
    } catch (const std::bad_alloc&) {
      mMessageLog.reset();
      TellLogNotMade(chosen, memFullErr);
    } catch (...) {
      // The log refuses a file it cannot read as a log.
      mMessageLog.reset();
      TellLogNotMade(chosen, UFileAlerts::kNotOurFormatErr);
    }
  }
  // Reached on every path that produced no file log, whether the dialog was cancelled or the file
  // could not be made.
  mMessageLogFile.reset();
  mMessageLog = std::make_unique<CMemoryMessageLog>(kMemoryLogSize);
}

// ---- recent addresses and ports ----

CRecentItemsList* CQuibSetup::GetRecentList(CRecentItemsList*& ioList, SInt16 inID) {
  // The list is built once, and later calls return the same list.
  if (ioList != nullptr) {
    return ioList;
  }
  ioList = new CRecentItemsList(10);
  if (CPrefsFile* prefs = CPrefsFile::GetPrefsFile()) {
    try {
      StHandle block;
      // A missing block throws into the empty catch. The list then exists but stays empty.
      prefs->ReadPreferences(kRecentItemsType, inID, &block.h);
      const char* bytes = *block.h;
      const std::size_t size = std::size_t(GetHandleSize(block.h));
      std::vector<std::string> items;
      std::size_t at = 0;
      // The block holds NUL-terminated strings and ends with an empty one, as SaveRecentList
      // writes it. For example, "a\0bc\0\0" gives the items a and bc, and the empty string stops
      // the loop.
      while (at < size) {
        const void* end = std::memchr(bytes + at, 0, size - at);
        if (end == nullptr) {
          break;  // an unterminated last string is not read past the block
        }
        const std::size_t length = std::size_t(static_cast<const char*>(end) - (bytes + at));
        if (length == 0) {
          break;
        }
        items.emplace_back(bytes + at, length);
        // Adding 1 skips past the NUL.
        at += length + 1;
      }
      // Add puts each item first: the block's last item goes in first, so that the
      // list keeps the block's order and a save writes it back unchanged.
      for (auto item = items.rbegin(); item != items.rend(); ++item) {
        ioList->Add(item->c_str());
      }
    } catch (...) {
    }
  }
  return ioList;
}

CRecentItemsList* CQuibSetup::GetRecentAddresses() { return GetRecentList(sRecentAddresses, kRecentAddressesID); }

CRecentItemsList* CQuibSetup::GetRecentPorts() { return GetRecentList(sRecentPorts, kRecentPortsID); }

// ---- adapter, global statistics and sending ----

StInterfaceCleanup::~StInterfaceCleanup() {
  // A guard that holds no interface has nothing to clean.
  if (mInterface == nullptr) {
    return;
  }
  try {
    mInterface->Cleanup();
  }
  SquelchExceptions_(QuibSetupLog(), kDebug, "~StInterfaceCleanup")
}

// Replaces the current adapter. The old one is cleaned up and freed first. The new one then gets
// the resume hint and is added as a packet source for the statistics handler (reset to its media),
// the silent resolver and each windowed capture session, and then collection starts. A null
// argument only removes the current adapter. The hub takes ownership only when every step
// succeeds; if a step throws, the guard cleans the adapter up and the caller still owns it.
void CQuibSetup::SetInterface(CInterface* inInterface) {
  QuibSetupLog().debug("SetInterface()");
  if (mInterface != nullptr) {
    mInterface->Cleanup();
    mInterface.reset();
  }
  if (inInterface == nullptr) {
    return;
  }
  StInterfaceCleanup guard(inInterface);
  inInterface->SetResumeHint([this](bool inDeviceGone) { return ResumeHint(inDeviceGone); });
  if (mStatsHandler != nullptr) {
    mStatsHandler->Reset(inInterface->GetMediaType(), inInterface->GetPhysMedium(), inInterface->GetStatSet());
    inInterface->AddPacketHandler(mStatsHandler.get());
  }
  if (mSilentResolver != nullptr) {
    inInterface->AddPacketHandler(mSilentResolver.get());
  }
  // Sessions whose window has closed are dropped, so the new adapter does not feed them.
  DropCaptureSessionsWithoutWindow();
  for (const std::unique_ptr<CCaptureSession>& session : mCaptureSessions) {
    inInterface->AddPacketHandler(session->GetHandler());
  }
  inInterface->StartCollection();
  // Release stops the guard from cleaning up an adapter that is now running and is about to be
  // owned by the hub.
  guard.Release();
  mInterface.reset(inInterface);
}

void CQuibSetup::DoCommandSelectEthernet2(const NetworkInterfaceInfoPtr* inInfo) {
  QuibSetupLog().debug("DoCommandSelectEthernet2()");
  if (inInfo == nullptr) {
    ULog4Cpp::ThrowNull("info", PP_FAIL_WHERE__);
  }
  try {
    // The new adapter is made and checked first: one that refuses at once (a replay file
    // this program cannot play) leaves the adapter chosen before as it was.
    std::unique_ptr<CInterface> adapter(UInterfaceFactory::CreateInterface(*inInfo));
    if (adapter != nullptr) {
      adapter->CheckCollectable();
    }
    // The old adapter is removed before the new description is stored. If the factory returned
    // null, the hub is left with no adapter but with the new description.
    SetInterface(nullptr);
    mInterfaceInfo = *inInfo;
    SetInterface(adapter.get());
    // mInterface now owns the adapter, so the local pointer gives it up. If SetInterface threw,
    // the local pointer still owns the adapter and frees it.
    adapter.release();
  } catch (const LException& e) {
    // A user's cancel brings no alert.
    if (e.GetErrorCode() != userCanceledErr) {
      UAlertUtils::Error(e.what());
    }
  } catch (const std::exception& e) {
    UAlertUtils::Error(e.what());
  } catch (...) {
    UAlertUtils::Error(AlertText(69));
  }
}

void CQuibSetup::DoStartGlobalStatsCapture() {
  QuibSetupLog().debug("DoStartGlobalStatsCapture()");
  ThrowIfNull_(mStatsHandler);
  ThrowIfNull_(mStatContext);
  // If packets have already been counted, the user is asked first (alert 24). Any answer other
  // than the first choice leaves capture as it was.
  if (mStatContext->GetTotalPackets() != 0) {
    const PString kQuestion(AlertText(24));
    if (UAlertUtils::ShowAlert(10001, 0, kQuestion, 128, -1) != UAlertUtils::kAlertFirstChoice) {
      return;
    }
  }
  if (mInterface != nullptr) {
    // After the adapter's capture failed, monitoring collects again (a new capture tool).
    try {
      mInterface->ResumeIfEnded();
    } catch (const std::exception& e) {
      UAlertUtils::Error(e.what());
    }
    // The handler is reset to the current adapter's media before capture starts.
    mStatsHandler->Reset(mInterface->GetMediaType(), mInterface->GetPhysMedium(), mInterface->GetStatSet());
  }
  mStatsHandler->StartCapture();
  if (mSilentResolver != nullptr) {
    mSilentResolver->StartCapture();
  }
}

void CQuibSetup::DoStopGlobalStatsCapture() {
  QuibSetupLog().debug("DoStopGlobalStatsCapture()");
  ThrowIfNull_(mStatsHandler);
  mStatsHandler->StopCapture();
  if (mSilentResolver != nullptr) {
    mSilentResolver->StopCapture();
  }
}

// Builds the end of a message about an adapter whose capture has ended. If any capture session has
// a window, the adapter's own start hint is used. Otherwise, if monitoring is on, the text points
// to Monitor Network, and if not, to opening a capture window. inDeviceGone chooses the wording
// for a device that has gone away.
std::string CQuibSetup::ResumeHint(bool inDeviceGone) const {
  const bool startButton = std::any_of(mCaptureSessions.begin(), mCaptureSessions.end(),
                                       [](const std::unique_ptr<CCaptureSession>& session) {
                                         return session->GetWindow() != nullptr;
                                       });
  if (startButton) {
    return CInterface::StartResumeHint(inDeviceGone);
  }
  if (mStatsHandler != nullptr && mStatsHandler->IsCapturing()) {
    return inDeviceGone ? ". Choose Monitor Network in the Statistics menu when it is back, or choose the "
                          "adapter again."
                        : ". Choose Monitor Network in the Statistics menu to monitor again.";
  }
  return inDeviceGone ? ". Open a capture window and press Start when it is back."
                      : ". Open a capture window and press Start to capture again.";
}

bool CQuibSetup::IsMonitoring() const {
  // An adapter whose capture ended by itself delivers nothing until it is started again.
  return mStatsHandler != nullptr && mStatsHandler->IsCapturing() &&
         (mInterface == nullptr || !mInterface->HasEndedByItself());
}

void CQuibSetup::DoCommandStartStopMonitor() {
  QuibSetupLog().debug("DoCommandStartStopMonitor()");
  ThrowIfNull_(mStatsHandler);
  // The toggle follows the effective state: an adapter whose capture ended by itself counts as not
  // monitoring, so the command starts monitoring again instead of stopping it.
  const bool start = !IsMonitoring();
  if (start) {
    DoStartGlobalStatsCapture();
  } else {
    DoStopGlobalStatsCapture();
  }
  ThrowIfNull_(mPrefsFile);
  // The new state is stored so that the constructor restores it on the next start.
  mPrefsFile->SetValueByKey("Collect Global Stats", start);
}

void CQuibSetup::DoCommandResetMonitor() {
  QuibSetupLog().debug("DoCommandResetMonitor()");
  ThrowIfNull_(mStatsHandler);
  // Capture is stopped around the reset and restarted only if it was running. With no adapter, the
  // handler is reset to media 0 and no stat set.
  const bool wasCapturing = mStatsHandler->IsCapturing();
  if (wasCapturing) {
    mStatsHandler->StopCapture();
  }
  if (mInterface != nullptr) {
    mStatsHandler->Reset(mInterface->GetMediaType(), mInterface->GetPhysMedium(), mInterface->GetStatSet());
  } else {
    mStatsHandler->Reset(0, 0, nullptr);
  }
  if (wasCapturing) {
    mStatsHandler->StartCapture();
  }
}

void CQuibSetup::DoCommandTransmitOne() {
  QuibSetupLog().debug("DoCommandTransmitOne()");
  if (mInterface == nullptr) {
    ULog4Cpp::ThrowNull("interface", PP_FAIL_WHERE__);
  }
  CPacket copy = mInterface->GetSendPacket();
  try {
    // A failed send is shown in an alert and logged, and the command does not throw.
    mInterface->SendPacket(copy, mInterface->GetSendFlags());
  } catch (const std::exception& e) {
    // Sending that cannot go on (the capture tool never took the frames) is said each time.
    QuibSetupLog().error(std::string("Send One: ") + e.what());
    UAlertUtils::Error(std::string("The packet was not sent: ") + e.what());
  }
}

void CQuibSetup::DoCommandInitiateSend() {
  QuibSetupLog().debug("DoCommandInitiateSend()");
  if (mInterface == nullptr) {
    ULog4Cpp::ThrowNull("interface", PP_FAIL_WHERE__);
  }
  // One command does both jobs. If a send is running, it halts; otherwise the send window's period
  // and count, when that window is open, are applied before sending starts.
  if (mInterface->IsSending()) {
    mInterface->HaltSend();
  } else {
    if (ISendPanel* panel = SendView()) {
      UInt32 period = 0;
      UInt32 count = 0;
      panel->GetSendSettings(period, count);
      mInterface->SetSendInterval(period, count);
    }
    mInterface->InitiateSend();
  }
  // The panel is told after either branch, so its controls match the new state.
  if (ISendPanel* panel = SendView()) {
    panel->SendToggled();
  }
}

void CQuibSetup::DoCommandInhibitFCS() {
  QuibSetupLog().debug("DoCommandInhibitFCS()");
  if (mInterface == nullptr) {
    ULog4Cpp::ThrowNull("interface", PP_FAIL_WHERE__);
  }
  CPacket copy = mInterface->GetSendPacket();
  if (mInterface->CheckSendFlag(1)) {
    mInterface->ClearSendFlag(1);
  } else {
    mInterface->SetSendFlag(1);
  }
  // The packet is set again so that it carries the changed flags. An invalid packet is left alone.
  if (copy.IsValid()) {
    mInterface->SetSendPacket(copy, mInterface->GetSendFlags());
  }
}

void CQuibSetup::DoCommandNew() {
  QuibSetupLog().debug("DoCommandNew()");
  const SHubWindowMakers::CaptureWindowBuilder build = HubWindows::Makers().buildCaptureWindow;
  // Without a capture window builder the command does nothing, and FindCommandStatus disables it.
  if (build == nullptr) {
    QuibSetupLog().debug("DoCommandNew() no capture windows in this program");
    return;
  }
  // With no adapter, the user is offered the adapter chooser (alert 64). If there is still no
  // adapter afterwards, nothing is made.
  if (mInterface == nullptr) {
    const PString kQuestion(AlertText(64));
    if (UAlertUtils::ShowAlert(10001, 0, kQuestion, 128, -1) != UAlertUtils::kAlertFirstChoice) {
      return;
    }
    ObeyCommand(cmd_SelectEthernet, nullptr);
    if (mInterface == nullptr) {
      return;
    }
  }
  const UInt8 mediaType = mInterface->GetMediaType();
  // Uses 20971520 bytes (20 MiB) unless a size is stored.
  unsigned long size = 20971520;
  unsigned long stored = 0;
  if (mPrefsFile != nullptr && mPrefsFile->GetValueByKey("default buffer size", stored)) {
    size = stored;
  }
  // A stored size past what a buffer size can express asks for the largest one.
  const SInt32 bufferSize = size > 0x7FFFFFFFul ? SInt32(0x7FFFFFFF) : SInt32(size);

  DropCaptureSessionsWithoutWindow();
  // made points to the session once it has been pushed, so the catch removes exactly that session.
  // Before the push it is null, and since no stored session is null, nothing is removed.
  const CCaptureSession* made = nullptr;
  try {
    std::unique_ptr<CPacketBuffer> buffer;
    try {
      buffer = std::make_unique<CHandlePacketBuffer>(mediaType, bufferSize);
    } catch (...) {
      // A missing key means ask, so the alert below is skipped. With the setting off, the user may
      // cancel (alert 62). Otherwise a size-0 buffer is made.
      bool askOnNew = true;
      if (mPrefsFile == nullptr || !mPrefsFile->GetValueByKey("ask buffer options on new", askOnNew)) {
        askOnNew = true;
      }
      if (!askOnNew) {
        const PString kQuestion(AlertText(62));
        if (UAlertUtils::ShowAlert(10001, 0, kQuestion, 128, -1) == UAlertUtils::kAlertCancel) {
          // The user's cancel: thrown to end the command, not logged as a failure.
          StValueChanger_DebugThrow quiet(debugAction_Nothing);
          // Debug actions are off for this one throw.
          ULog4Cpp::Throw('asrt', "DoCommandNew", "CQuibSetup", __LINE__);
        }
      }
      // A buffer of size 0: the window asks for its buffer options.
      buffer = std::make_unique<CHandlePacketBuffer>(mediaType, 0);
    }
    auto handler = std::make_unique<CCapturePacketHandler>(buffer.get());
    auto session = std::make_unique<CCaptureSession>(*this, std::move(buffer), std::move(handler));
    // The session owns the buffer and the handler, and the window gets plain pointers to them.
    LWindow* window = build(this, session->GetHandler(), session->GetBuffer(), this);
    if (window == nullptr) {
      // The user cancelled the buffer options: the command ends, and no failure is logged.
      StValueChanger_DebugThrow quiet(debugAction_Nothing);
      ULog4Cpp::ThrowNull("data.window", PP_FAIL_WHERE__);
    }
    session->SetWindow(window);
    made = session.get();
    mCaptureSessions.push_back(std::move(session));
    // A running adapter feeds the new session at once. With no adapter, SetInterface adds the
    // session later.
    if (mInterface != nullptr) {
      mInterface->AddPacketHandler(made->GetHandler());
    }
    window->Show();
    UDesktop::SelectDeskWindow(window);
    BroadcastMessage(msg_NewWindow, window);
  } catch (...) {
    QuibSetupLog().debug("DoCommandNew() abandoned");
    // This catch takes every failure, the cancels above included, so the command never throws.
    std::erase_if(mCaptureSessions, [made](const std::unique_ptr<CCaptureSession>& session) {
      return session.get() == made;
    });
  }
}

void CQuibSetup::DoCommandSelectEthernet() {
  QuibSetupLog().debug("DoCommandSelectEthernet()");
  const SHubWindowMakers::AdapterChooser choose = HubWindows::Makers().chooseAdapter;
  if (choose == nullptr) {
    QuibSetupLog().debug("DoCommandSelectEthernet() no adapter chooser in this program");
    return;
  }
  choose(UInterfaceFactory::GetInterfaceInfoVector(), mInterfaceInfo, this);
}

void CQuibSetup::DoCommandEditSendPacket() {
  QuibSetupLog().debug("DoCommandEditSendPacket()");
  if (const SHubWindowMakers::SendPacketEditor edit = HubWindows::Makers().editSendPacket) {
    edit(mInterface.get());
  }
}

void CQuibSetup::DoCommandSendWindow() {
  QuibSetupLog().debug("DoCommandSendWindow()");
  // Reuses the open send window, or makes one from layout 5050. Pane 505000 gets the statistics
  // context, and SendView looks up the same pane.
  LWindow* window = ShowWindowBottleneck(mWindows.Find(cmd_SendWindow), 5050, 505000);
  ThrowIfNull_(window);
  mWindows.Set(cmd_SendWindow, window);
}

ISendPanel* CQuibSetup::SendView() const {
  LWindow* window = mWindows.Find(cmd_SendWindow);
  // Returns null when the window is closed or its pane is not a send panel.
  return window != nullptr ? dynamic_cast<ISendPanel*>(window->FindPaneByID(505000)) : nullptr;
}

void CQuibSetup::DropCaptureSessionsWithoutWindow() {
  std::erase_if(mCaptureSessions,
                [](const std::unique_ptr<CCaptureSession>& session) { return session->GetWindow() == nullptr; });
}

// Runs before a sub-commander is removed. It forgets the registry slot of a closing service window
// and ends the capture session that owns the window. Closing the node or protocol statistics
// window while HTML output is on asks first (alert 55). A cancel keeps the window and its slot and
// returns false.
Boolean CQuibSetup::AllowSubRemoval(LCommander* inSub) {
  Boolean allow = true;
  for (const SQuibWindowSlot& slot : kQuibWindowSlots) {
    LWindow* window = mWindows.Find(slot.command);
    if (window == nullptr || static_cast<LCommander*>(window) != inSub) {
      continue;
    }
    if ((slot.command == cmd_NodeStatistics || slot.command == cmd_ProtocolStatistics) &&
        mHtmlOutputManager != nullptr && mHtmlOutputManager->IsHtmlOutputEnabled()) {
      const PString kQuestion(AlertText(55));
      if (UAlertUtils::ShowAlert(10001, 0, kQuestion, 128, -1) == UAlertUtils::kAlertCancel) {
        allow = false;
        break;
      }
    }
    if (slot.command == cmd_ShowHideToolbar) {
      QuibSetupLog().debug("AllowSubRemoval() toolbar closed");
    }
    // The slot is forgotten before the window is deleted, so a later Find never returns it.
    mWindows.Forget(slot.command);
  }
  for (auto session = mCaptureSessions.begin(); session != mCaptureSessions.end(); ++session) {
    LWindow* window = (*session)->GetWindow();
    if (window != nullptr && static_cast<LCommander*>(window) == inSub) {
      // The window's closer deletes it once the session has ended.
      (*session)->SpareWindow();
      mCaptureSessions.erase(session);
      break;
    }
  }
  // Menus are refreshed because the state of windows and sessions has changed.
  LCommander::SetUpdateCommandStatus(true);
  return allow;
}

// ---- preferences ----

bool CQuibSetup::IsPrefsSettingOn(const char* inKey) {
  QuibSetupLog().debug(std::string("IsPrefsSettingOn() key=") + inKey);
  ThrowIfNull_(mPrefsFile);
  long value = 0;
  // The setting is on only when the stored value reads exactly 1. A missing key or any other value
  // counts as off.
  return mPrefsFile->GetValueByKey(inKey, value) && value == 1;
}

void CQuibSetup::LoadPreferences() {
  QuibSetupLog().debug("LoadPreferences()");
  LoadPreferencesInterface();
  LoadPreferencesSummaryStats();
  LoadPreferencesNetworkSpeed();
  LoadPreferencesWindowList();
  LoadPreferencesRecentFileList();
  // The adapter chooser opens at the end, and only when no adapter was restored and the preference
  // asks for it.
  if (UPrefsFile::GetShowSelectInterfaceOnLaunch() && mInterface == nullptr) {
    ObeyCommand(cmd_SelectEthernet, nullptr);
  }
}

// Each step catches its own failures, so one failed save does not stop the ones after it.
void CQuibSetup::SavePreferences() {
  QuibSetupLog().debug("SavePreferences()");
  SavePreferencesInterface();
  SavePreferencesSummaryStats();
  SavePreferencesRecentAddressList();
  SavePreferencesRecentPortList();
  SavePreferencesNetworkSpeed();
  SavePreferencesWindowList();
  SavePreferencesRecentFileList();
}

void CQuibSetup::LoadPreferencesInterface() {
  QuibSetupLog().debug("LoadPreferencesInterface()");
  try {
    // A failure while reading the setting is only logged, and the restore goes on.
    if (!IsPrefsSettingOn("restore interface")) {
      return;
    }
  }
  SquelchExceptions_(QuibSetupLog(), kDebug, "LoadPreferencesInterface")
  try {
    StHandle block;
    mPrefsFile->ReadPreferences(kInterfaceType, kInterfaceID, &block.h);
    if (block.h == nullptr) {
      ULog4Cpp::ThrowNull("prefsH", PP_FAIL_WHERE__);
    }
    LHandleStream stream(block.h);
    // Clearing block.h stops the StHandle from freeing the handle that the stream now owns.
    block.h = nullptr;  // the stream owns it now
    NetworkInterfaceInfoPtr info = UInterfaceFactory::InfoFromStream(stream);
    if (info == nullptr) {
      // An empty runtime_error reaches RestoreNoAdapter with no reason to show.
      throw std::runtime_error(std::string());
    }
    std::unique_ptr<CInterface> adapter(UInterfaceFactory::CreateInterface(info));
    // The description is stored before SetInterface runs, so it is still saved if the adapter does
    // not start.
    mInterfaceInfo = info;
    SetInterface(adapter.get());
    adapter.release();
  } catch (const LException& e) {
    // An adapter that refused with its own alert needs no reason repeated, and the
    // failure functions' texts (code, function, file and line) are for the log only.
    const std::string why = e.what();
    // If what() starts with "Throw ", "Null Pointer" or "Signal", or the code is a user cancel,
    // the text is logged and the alert shows no reason. Any other text is shown in the alert.
    const bool plain = e.GetErrorCode() != userCanceledErr && why.rfind("Throw ", 0) != 0 &&
                       why.rfind("Null Pointer", 0) != 0 && why.rfind("Signal", 0) != 0;
    if (!plain) {
      QuibSetupLog().error("LoadPreferencesInterface() " + why);
    }
    RestoreNoAdapter(plain ? why : std::string());
  } catch (const std::exception& e) {
    RestoreNoAdapter(e.what());
  } catch (...) {
    RestoreNoAdapter(std::string());
  }
}

void CQuibSetup::RestoreNoAdapter(const std::string& inWhy) {
  // Start-up goes on without an adapter; the user is told in plain words, once.
  QuibSetupLog().error("LoadPreferencesInterface() the stored adapter was not restored: " + inWhy);
  // The none description replaces the stored one, so the next save writes it and the failed
  // adapter is not tried again on the next start.
  mInterfaceInfo = std::make_shared<CNoneInterfaceInfo>();
  std::string text = appsupport::IndString(kCaptureAccessListID, kAdapterNotRestoredIndex);
  if (text.empty()) {
    text = "The adapter used last time could not be opened, so no adapter is in use.";
  }
  if (!inWhy.empty()) {
    // The reason follows two returns when the total fits the 255 bytes of a Pascal string;
    // otherwise the reason is shown alone. For example, 200 bytes of text plus a 60-byte reason
    // make 262, so only the reason is shown.
    text = text.size() + 2 + inWhy.size() <= 255 ? text + "\r\r" + inWhy : inWhy;
  }
  UAlertUtils::Error(text);
}

void CQuibSetup::SavePreferencesInterface() {
  QuibSetupLog().debug("SavePreferencesInterface()");
  try {
    ThrowIfNull_(mPrefsFile);
    if (mInterfaceInfo == nullptr) {
      // No adapter was ever chosen: the stored description stays as it was.
      QuibSetupLog().debug("SavePreferencesInterface() no adapter description");
      return;
    }
    LHandleStream stream;
    UInterfaceFactory::InfoToStream(mInterfaceInfo, stream);
    mPrefsFile->WritePreferences(kInterfaceType, kInterfaceID, stream.GetDataHandle());
  }
  SquelchExceptions_(QuibSetupLog(), kDebug, "SavePreferencesInterface")
}

void CQuibSetup::LoadPreferencesSummaryStats() {
  QuibSetupLog().debug("LoadPreferencesSummaryStats()");
  try {
    ThrowIfNull_(mStatContext);
    CSummaryStats* stats = mStatContext->GetSummaryStats();
    ThrowIfNull_(stats);
    // Snapshots go through the preferences services, not mPrefsFile. A missing context or missing
    // stats is only logged.
    stats->LoadSnapshots(mPrefsServices.get());
  }
  SquelchExceptions_(QuibSetupLog(), kDebug, "LoadPreferencesSummaryStats")
}

void CQuibSetup::SavePreferencesSummaryStats() {
  QuibSetupLog().debug("SavePreferencesSummaryStats()");
  try {
    ThrowIfNull_(mStatContext);
    CSummaryStats* stats = mStatContext->GetSummaryStats();
    ThrowIfNull_(stats);
    stats->SaveSnapshots(mPrefsServices.get());
  }
  SquelchExceptions_(QuibSetupLog(), kDebug, "SavePreferencesSummaryStats")
}

void CQuibSetup::LoadPreferencesNetworkSpeed() {
  QuibSetupLog().debug("LoadPreferencesNetworkSpeed()");
  try {
    ThrowIfNull_(mPrefsFile);
    ThrowIfNull_(mStatContext);
    UInt32 speed = kDefaultBytesPerSecond;
    StHandle block;
    mPrefsFile->ReadPreferences(kNetworkSpeedType, kNetworkSpeedID, &block.h);
    // No block, or a block shorter than 4 bytes, keeps the default.
    if (block.h != nullptr && GetHandleSize(block.h) >= 4) {
      speed = BigEndian::Load32(reinterpret_cast<const UInt8*>(*block.h));
    }
    // A stored speed of 0 would be divided by: it stands for the default.
    if (speed == 0) {
      speed = kDefaultBytesPerSecond;
    }
    // Earlier versions stored the presets in binary megabits.
    switch (speed) {
      // For example, 1310720 (10 × 2^20 / 8) becomes 1250000.
      case 10485760 / 8: speed = 10000000 / 8; break;
      case 104857600 / 8: speed = 100000000 / 8; break;
      case 1073741824 / 8: speed = 1000000000 / 8; break;
      default: break;
    }
    mStatContext->SetMaxBytesPerSecond(speed);
  }
  SquelchExceptions_(QuibSetupLog(), kDebug, "LoadPreferencesNetworkSpeed")
}

void CQuibSetup::SavePreferencesNetworkSpeed() {
  QuibSetupLog().debug("SavePreferencesNetworkSpeed()");
  try {
    ThrowIfNull_(mStatContext);
    UInt8 bytes[4];
    // Written as 4 big-endian bytes, the form LoadPreferencesNetworkSpeed reads back.
    BigEndian::Store32(bytes, mStatContext->GetMaxBytesPerSecond());
    StHandle data;
    data.h = HandleWith(bytes, sizeof bytes);
    mPrefsFile->WritePreferences(kNetworkSpeedType, kNetworkSpeedID, data.h);
  }
  SquelchExceptions_(QuibSetupLog(), kDebug, "SavePreferencesNetworkSpeed")
}

void CQuibSetup::LoadPreferencesWindowList() {
  QuibSetupLog().debug("LoadPreferencesWindowList()");
  // restored stays false when reading throws, and then only the network statistics window is
  // opened. With "restore windows" off, the early return opens nothing.
  bool restored = false;
  try {
    if (!IsPrefsSettingOn("restore windows")) {
      return;
    }
    StHandle block;
    mPrefsFile->ReadPreferences(kWindowListType, kWindowListID, &block.h);
    const std::size_t size = std::size_t(GetHandleSize(block.h));
    if (size >= 4) {
      std::vector<UInt8> bytes(reinterpret_cast<const UInt8*>(*block.h),
                               reinterpret_cast<const UInt8*>(*block.h) + size);
      // Each 4-byte big-endian value is obeyed as a command, as if it had been chosen. A leftover
      // partial group is ignored; for example, 10 bytes give two commands.
      for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        ObeyCommand(CommandT(BigEndian::Load32(bytes.data() + at)), nullptr);
      }
    }
    // A block without commands was written with no window open: nothing to reopen.
    restored = true;
  }
  SquelchExceptions_(QuibSetupLog(), kDebug, "LoadPreferencesWindowList")
  if (!restored) {
    try {
      ObeyCommand(cmd_NetworkStatistics, nullptr);
    }
    SquelchExceptions_(QuibSetupLog(), kDebug, "LoadPreferencesWindowList")
  }
}

namespace {
void AddWindow(const LWindow* inWindow, long inCommand, long* ioCommands, long& ioCount) {
  // Closed windows (null) are skipped, and the count stops at 32, the size of the caller's array.
  if (inWindow != nullptr && ioCount < 32) {
    QuibSetupLog().debug("SavePreferencesWindowList/AddWindow() command=" + CommandText(inCommand));
    ioCommands[ioCount++] = inCommand;
  }
}
}  // namespace

void CQuibSetup::SavePreferencesWindowList() {
  QuibSetupLog().debug("SavePreferencesWindowList()");
  try {
    long commands[32] = {};
    long count = 0;
    for (const SQuibWindowSlot& slot : kQuibWindowSlots) {
      AddWindow(mWindows.Find(slot.command), long(slot.command), commands, count);
    }
    // The filter list window is not in the registry, so it is found by its window ID, 7000, and
    // saved as cmd_ShowFilterList.
    AddWindow(LWindow::FindWindowByID(7000), long(cmd_ShowFilterList), commands, count);
    // The count may be 0, and then an empty block is written.
    std::vector<UInt8> bytes(std::size_t(count) * 4);
    for (long i = 0; i < count; ++i) {
      BigEndian::Store32(bytes.data() + i * 4, UInt32(commands[i]));
    }
    StHandle data;
    data.h = HandleWith(bytes.data(), bytes.size());
    mPrefsFile->WritePreferences(kWindowListType, kWindowListID, data.h);
  }
  SquelchExceptions_(QuibSetupLog(), kDebug, "SavePreferencesWindowList")
}

void CQuibSetup::LoadPreferencesRecentFileList() {
  QuibSetupLog().debug("LoadPreferencesRecentFileList()");
  try {
    mRecentFiles.SetMaxRecent(10);
    LMenuBar* menuBar = LMenuBar::GetCurrentMenuBar();
    if (menuBar != nullptr) {
      if (LMenu* menu = menuBar->FetchMenu(kRecentFilesMenuID)) {
        mRecentFiles.SetRelatedMenu(menu);
      }
    }
    CPrefsFile* prefs = CPrefsFile::GetPrefsFile();
    if (prefs == nullptr) {
      ULog4Cpp::ThrowNull("prefsFile", PP_FAIL_WHERE__);
    }
    unsigned long size = 0;
    const void* data = nullptr;
    // A missing key leaves the list empty.
    if (prefs->GetValueByKey("recent files", size, data) && data != nullptr) {
      CByteStream stream(const_cast<void*>(data), UInt32(size), false);
      mRecentFiles.LoadFromStream(stream);
    }
  }
  SquelchExceptions_(QuibSetupLog(), kDebug, "LoadPreferencesRecentFileList")
}

void CQuibSetup::SavePreferencesRecentFileList() {
  QuibSetupLog().debug("SavePreferencesRecentFileList()");
  try {
    CByteStream stream;
    mRecentFiles.SaveToStream(stream);
    mPrefsFile->SetValueByKey("recent files", stream.GetLength(), stream.GetData());
  }
  SquelchExceptions_(QuibSetupLog(), kDebug, "SavePreferencesRecentFileList")
}

void CQuibSetup::SaveRecentList(CRecentItemsList* inList, SInt16 inID) {
  // A null list was never built, so the stored block stays as it was.
  if (inList == nullptr) {
    return;
  }
  try {
    std::vector<UInt8> bytes;
    char item[256];
    // Each item is read into 256 bytes, at most 255 of them, and the last byte is forced to NUL.
    // Items that Get refuses are skipped.
    for (int i = 0; i < inList->GetCount(); ++i) {
      if (inList->Get(i, item, 255)) {
        item[255] = 0;
        bytes.insert(bytes.end(), item, item + std::strlen(item) + 1);
      }
    }
    // The empty string that ends the block is the one GetRecentList stops at. For example, the
    // items a and bc give "a\0bc\0\0".
    bytes.push_back(0);
    StHandle data;
    data.h = HandleWith(bytes.data(), bytes.size());
    mPrefsFile->WritePreferences(kRecentItemsType, inID, data.h);
  }
  SquelchExceptions_(QuibSetupLog(), kDebug, "SavePreferencesRecentList")
}

void CQuibSetup::SavePreferencesRecentAddressList() {
  QuibSetupLog().debug("SavePreferencesRecentAddressList()");
  SaveRecentList(sRecentAddresses, kRecentAddressesID);
}

void CQuibSetup::SavePreferencesRecentPortList() {
  QuibSetupLog().debug("SavePreferencesRecentPortList()");
  SaveRecentList(sRecentPorts, kRecentPortsID);
}

// ---- commands and windows ----

bool CQuibSetup::LayoutExists(ResIDT inPPobID) {
  // A missing layout is a normal answer here, so debug actions are off during the lookup.
  StValueChanger_DebugThrow quiet(debugAction_Nothing);
  Handle layout = GetResource(FOUR_CHAR_CODE("PPob"), inPPobID);
  if (layout == nullptr) {
    return false;
  }
  // Only existence is wanted, so the resource is released at once.
  ReleaseResource(layout);
  return true;
}

// Shows an existing window, or makes one from inPPobID. For a new window, the pane inPaneID (-1
// for the window itself) gets the statistics context if it holds one. The window is then shown and
// selected. made frees a new window if anything throws before release; an existing window is never
// freed here.
LWindow* CQuibSetup::ShowWindowBottleneck(LWindow* inWindow, ResIDT inPPobID, PaneIDT inPaneID) {
  QuibSetupLog().debug("ShowWindowBottleneck() inWindow=" + HexOf(inWindow) + " inPPobID=" + std::to_string(inPPobID) +
              " inPaneID=" + std::to_string(inPaneID));
  LWindow* window = inWindow;
  std::unique_ptr<LWindow> made;  // a new window, until it is shown
  if (window == nullptr) {
    made.reset(LWindow::CreateWindow(inPPobID, this));
    window = made.get();
    ThrowIfNull_(window);
    UKitchenSink::DuckTheDock(*window);
    LPane* pane = inPaneID == -1 ? window : window->FindPaneByID(inPaneID);
    if (auto* holder = dynamic_cast<IStatisticsContextHolder*>(pane)) {
      holder->SetContext(GetStatContext(), this);
    }
  }
  window->Show();
  UDesktop::SelectDeskWindow(window);
  made.release();
  return window;
}

void CQuibSetup::DoCommandShowHideToolbar() {
  QuibSetupLog().debug("DoCommandShowHideToolbar()");
  LWindow* toolbar = mWindows.Find(cmd_ShowHideToolbar);
  // A visible toolbar is closed. Otherwise a new toolbar window is made from layout 1500 and
  // registered.
  if (toolbar != nullptr && toolbar->IsVisible()) {
    mWindows.Close(cmd_ShowHideToolbar);
    return;
  }
  toolbar = LWindow::CreateWindow(1500, this);
  ThrowIfNull_(toolbar);
  mWindows.Set(cmd_ShowHideToolbar, toolbar);
  UKitchenSink::DuckTheDock(*toolbar);
}

// Commands are handled in this order: synthetic recent-file items, the toolbar, the send window,
// the window slots, then the switch. Any other command goes to LCommander.
Boolean CQuibSetup::ObeyCommand(CommandT inCommand, void* ioParam) {
  QuibSetupLog().debug("ObeyCommand() inCommand=" + CommandText(long(inCommand)));
  ResIDT menuID = 0;
  SInt16 item = 0;
  // Synthetic commands carry a menu and an item. Only the recent-files menu is handled here: item
  // chooses the file, which is reopened through an open-document event sent to the application.
  if (IsSyntheticCommand(inCommand, menuID, item)) {
    if (menuID != kRecentFilesMenuID) {
      return LCommander::ObeyCommand(inCommand, ioParam);
    }
    FSSpec spec{};
    if (mRecentFiles.GetNthFile(item, spec)) {
      if (auto* app = dynamic_cast<LDocApplication*>(GetSuperCommander())) {
        app->SendAEOpenDoc(spec);
      }
    }
    return true;
  }
  if (inCommand == cmd_ShowHideToolbar) {
    // A command whose layout is missing returns false, which matches its disabled menu item.
    if (!LayoutExists(1500)) {
      return false;
    }
    DoCommandShowHideToolbar();
    return true;
  }
  if (inCommand == cmd_SendWindow || inCommand == cmd_SendWindowAndSend) {
    if (!LayoutExists(5050)) {
      return false;
    }
    DoCommandSendWindow();
    if (inCommand == cmd_SendWindowAndSend) {
      DoCommandInitiateSend();
    }
    return true;
  }
  // The window slots share one path: reuse or make the window, then register it.
  for (const SQuibWindowSlot& slot : kQuibWindowSlots) {
    if (slot.command == inCommand) {
      if (!LayoutExists(slot.ppob)) {
        return false;
      }
      mWindows.Set(slot.command, ShowWindowBottleneck(mWindows.Find(slot.command), slot.ppob, slot.contextPane));
      return true;
    }
  }
  switch (inCommand) {
    case cmd_New:
      DoCommandNew();
      return true;
    case cmd_Preferences:
      DoCommandPreferences();
      return true;
    case cmd_NetworkSpeed:
      DoCommandNetworkSpeed();
      return true;
    case cmd_SelectEthernet:
      DoCommandSelectEthernet();
      return true;
    case cmd_EditSendPacket:
      DoCommandEditSendPacket();
      return true;
    case cmd_ResolveOptions:
      if (mNameTable == nullptr || !INameTableUI::Get().HasDialogs()) {
        return false;
      }
      mNameTable->DoResolveOptions();
      return true;
    case cmd_DecodeGenericOnly:
    case cmd_DecodeEBCDIC:
    case cmd_DecodeByteRanges:
    case cmd_DecodeAskAtChoice:
      // Each decode command maps to one option bit by its offset from cmd_DecodeGenericOnly. For
      // example, an offset of 2 gives 1u << 2 = 4.
      CDecodeManager::ToggleOptions(1u << (inCommand - cmd_DecodeGenericOnly));
      return true;
    case cmd_SelectEthernet2:
      // ioParam must point to the chosen description; a null one throws in
      // DoCommandSelectEthernet2.
      DoCommandSelectEthernet2(static_cast<const NetworkInterfaceInfoPtr*>(ioParam));
      return true;
    case cmd_HTMLOutputOptions:
      ThrowIfNull_(mHtmlOutputManager);
      HtmlOptionsDialog::Run(*mHtmlOutputManager);
      return true;
    case cmd_PluginOptions:
      ThrowIfNull_(mPluginManager);
      mPluginManager->DoSettings();
      return true;
    case cmd_ConfigureNotifications:
      ThrowIfNull_(mNotificationSetup);
      mNotificationSetup->ConfigureNotifications();
      return true;
    case cmd_InhibitFCS:
      DoCommandInhibitFCS();
      return true;
    case cmd_ShowFilterList:
      ThrowIfNull_(mFilterManager);
      mFilterManager->ShowFilterWindow();
      return true;
    case cmd_NewFilter:
      ThrowIfNull_(mFilterManager);
      FilterWindows::NewFilter();
      return true;
    case cmd_TransmitOne:
      DoCommandTransmitOne();
      return true;
    case cmd_InitiateSend:
      DoCommandInitiateSend();
      return true;
    case cmd_StartStopMonitor:
      DoCommandStartStopMonitor();
      return true;
    case cmd_ResetMonitor:
      DoCommandResetMonitor();
      return true;
    default:
      return LCommander::ObeyCommand(inCommand, ioParam);
  }
}

// Follows the same dispatch as ObeyCommand, so the enabled state of each command matches whether
// obeying it would act. Window commands depend on their layout resources; the others depend on the
// services and the adapter's state.
void CQuibSetup::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                   UInt16& outMark, Str255 outName) {
  auto mark = [&](bool inOn) {
    outEnabled = true;
    outUsesMark = true;
    // 18 is the Toolbox check-mark character, and 0 clears the mark.
    outMark = inOn ? 18 : 0;
  };
  auto sendPacketReady = [&] {
    // Ready means an adapter exists and its send packet size, read as SInt16, is at least 1.
    return mInterface != nullptr && SInt16(mInterface->GetSendPacketSize()) >= 1;
  };
  ResIDT menuID = 0;
  SInt16 item = 0;
  // Recent-file items are always enabled.
  if (IsSyntheticCommand(inCommand, menuID, item) && menuID == kRecentFilesMenuID) {
    outEnabled = true;
    return;
  }
  if (inCommand == cmd_ShowHideToolbar) {
    if (LayoutExists(1500)) {
      const LWindow* toolbar = mWindows.Find(cmd_ShowHideToolbar);
      mark(toolbar != nullptr && toolbar->IsVisible());
    } else {
      outEnabled = false;
    }
    return;
  }
  for (const SQuibWindowSlot& slot : kQuibWindowSlots) {
    if (slot.command == inCommand) {
      outEnabled = LayoutExists(slot.ppob);
      return;
    }
  }
  switch (inCommand) {
    case cmd_New: {
      outEnabled = HubWindows::Makers().buildCaptureWindow != nullptr;
      // A missing key reads as off here.
      bool askOnNew = false;
      if (mPrefsFile == nullptr || !mPrefsFile->GetValueByKey("ask buffer options on new", askOnNew)) {
        askOnNew = false;
      }
      // The item is named by string 52 of list 2001 when there is no adapter or asking is on, and
      // by string 53 otherwise. A missing string leaves the name unchanged.
      const std::string name = appsupport::IndString(2001, mInterface == nullptr || askOnNew ? 52 : 53);
      if (!name.empty()) {
        const PString text(name);
        // Copies the Pascal string together with its length byte.
        std::memcpy(outName, text.bytes, std::size_t(text.bytes[0]) + 1);
      }
      return;
    }
    case cmd_Preferences:
      outEnabled = LayoutExists(8300);
      return;
    case cmd_NetworkSpeed:
      outEnabled = LayoutExists(1030);
      return;
    case cmd_SelectEthernet:
      // Not while a stopped capture waits for the packets still on their way from the
      // adapter (as Buffer Options): a new adapter would end that capture short.
      outEnabled = HubWindows::Makers().chooseAdapter != nullptr &&
                   (mInterface == nullptr || !mInterface->IsFlushing());
      return;
    case cmd_EditSendPacket:
      outEnabled = HubWindows::Makers().editSendPacket != nullptr && sendPacketReady();
      return;
    case cmd_SendWindowAndSend:
      outEnabled = LayoutExists(5050);
      return;
    case cmd_ResolveOptions:
      outEnabled = mNameTable != nullptr && INameTableUI::Get().HasDialogs();
      return;
    case cmd_PluginOptions:
      outEnabled = mPluginManager != nullptr && LayoutExists(5010);
      return;
    case cmd_ConfigureNotifications:
      outEnabled = mNotificationSetup != nullptr && LayoutExists(1010);
      return;
    case cmd_DecodeGenericOnly:
    case cmd_DecodeEBCDIC:
    case cmd_DecodeByteRanges:
    case cmd_DecodeAskAtChoice:
      mark(CDecodeManager::TestOptions(1u << (inCommand - cmd_DecodeGenericOnly)));
      return;
    case cmd_HTMLOutputOptions:
      mark(mHtmlOutputManager != nullptr && mHtmlOutputManager->IsHtmlOutputEnabled());
      return;
    case cmd_InhibitFCS:
      if (mInterface != nullptr) {
        mark(mInterface->CheckSendFlag(1));
      } else {
        outEnabled = false;
      }
      return;
    case cmd_ShowFilterList:
    case cmd_ResetMonitor:
      outEnabled = true;
      return;
    case cmd_NewFilter:
      outEnabled = mFilterManager != nullptr;
      return;
    case cmd_RecentFiles:
      outEnabled = mRecentFiles.GetCount() >= 1;
      return;
    case cmd_TransmitOne:
      outEnabled = sendPacketReady();
      return;
    case cmd_InitiateSend:
      // Timed sending that cannot send (no capture runs) is not offered; a running one can
      // always be halted.
      outEnabled = sendPacketReady() && (mInterface->IsSending() || mInterface->CanSendNow());
      if (outEnabled) {
        // This line runs only with an adapter, because outEnabled required sendPacketReady.
        const char* name = mInterface->IsSending() ? "Halt Send" : "Initiate Send";
        outName[0] = UInt8(std::strlen(name));
        std::memcpy(outName + 1, name, outName[0]);
      }
      return;
    case cmd_StartStopMonitor:
      mark(IsMonitoring());
      return;
    default:
      // Commands this hub does not know keep the base class's status.
      LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
}
