#include "app/CSkelvarApp.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "app/AppSupport.h"
#include "app/CAboutWindow.h"
#include "app/CLeftSavesAlert.h"
#include "app/CQuibPrefsFile.h"
#include "app/CSplashWindow.h"
#include "app/CSupportWindow.h"
#include "app/CWindowRegistry.h"
#include "app/RegisterClasses.h"
#include "capture/CCaptureToolCommunicator.h"
#include "capture/CToolLinkFolder.h"
#include "decode/CDecodeManager.h"
#include "foundation/ConfigureLog.h"
#include "foundation/StCFObject.h"
#include "foundation/StringUtils.h"
#include "foundation/UFileAlerts.h"
#include "foundation/UFileLocator.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "notify/UActionThreads.h"
#include "packets/CHandlePacketBuffer.h"
#include "packets/Tkyr.h"
#include "platform/hitoolbox/Menus.h"
#include "platform/host/HostApp.h"
#include "platform/powerplant/LCleanupTask.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LClipboard.h"
#include "platform/ppgui/LMLTEPane.h"
#include "platform/ppgui/LMenu.h"
#include "platform/ppgui/LMenuBar.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/LYieldAttachment.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UCMMUtils.h"
#include "platform/ppgui/UDesktop.h"
#include "platform/ppgui/UEnvironment.h"
#include "platform/ppgui/UMainThread.h"
#include "platform/ppgui/UNavServicesDialogs.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/Gestalt.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/TextUtils.h"
#include "shared2/mac/ULeftTemporaryFiles.h"
#include "ui/ModifierAttachment.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"
#include "ui/UWindowState.h"

unsigned char* gCommonChar = nullptr;

namespace {

log4cpp::Category* gSkelvarAppLog = &log4cpp::Category::getInstance("CSkelvarApp");

constexpr ResIDT STRx_Environment = 128;
// How long the quit waits for the actions' threads to end.
constexpr double kActionsQuitSeconds = 3;
constexpr ResIDT STRx_SplashStatus = 2005;
constexpr ResIDT STR_CommonChars = 1000;
constexpr CommandT cmd_Find = FOUR_CHAR_CODE("Find");
constexpr CommandT cmd_FindNext = FOUR_CHAR_CODE("FndN");
constexpr CommandT cmd_GoTo = FOUR_CHAR_CODE("GoTo");
constexpr CommandT cmd_GoToNext = FOUR_CHAR_CODE("GNxt");
constexpr UInt32 kHICommandZoom = FOUR_CHAR_CODE("zoom");
constexpr ResIDT MENU_Help = 135;

// The standard Window menu once it is in the menu bar.
MenuID gWindowMenuID = 0;

using appsupport::CommandText;
using appsupport::HexOf;

// Whether the log file holds text, which this run logged: a file-size limit or a full disk
// may have kept it out.
bool LogHolds(const std::string& text) {
  if (text.empty()) return false;
  std::ifstream log(UFileLocator::LogFilePath("skelvar.log.txt"), std::ios::binary);
  if (!log) return false;
  // This run's last lines are at the end.
  constexpr std::streamoff kTail = 64 * 1024;
  log.seekg(0, std::ios::end);
  const std::streamoff size = log.tellg();
  log.seekg(size > kTail ? size - kTail : 0);
  const std::string tail((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // On a line of this process: an earlier run may have logged the same.
  const std::string process = "\t[" + std::to_string(::getpid()) + "]\t";
  for (size_t at = tail.find(text); at != std::string::npos; at = tail.find(text, at + 1)) {
    const size_t start = tail.rfind('\n', at);
    const std::string line = tail.substr(start == std::string::npos ? 0 : start + 1, at - (start == std::string::npos ? 0 : start + 1));
    if (line.find(process) != std::string::npos) return true;
  }
  return false;
}

// Every mode writes the log; without a log folder the program goes on without a file.
// Opening the log resets the priorities, so the log options are applied again.
void OpenLog(const CSkelvarApp::CommandLineOptions& inOptions) {
  try {
    ULog4Cpp::Init(UFileLocator::LogFilePath("skelvar.log.txt"));
  } catch (const std::exception& e) {
    std::cerr << "Skelvar: no log file: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "Skelvar: no log file" << std::endl;
  }
  ConfigureLog();
  if (inOptions.debugAll) {
    log4cpp::Category::getRoot().setPriority(log4cpp::Priority::DEBUG);
  }
  for (const std::string& category : inOptions.debugCategories) {
    ULog4Cpp::SetPriority(category, log4cpp::Priority::DEBUG);
    gSkelvarAppLog->info("debugging log enabled for " + category);
  }
}

// The application's copy of the key equivalent of one command's item on another's,
// with Shift added.
void CopyCommandKey(LMenuBar& inMenuBar, CommandT inFrom, CommandT inTo) {
  ResIDT fromID = 0;
  ResIDT toID = 0;
  LMenu* fromMenu = nullptr;
  LMenu* toMenu = nullptr;
  SInt16 fromItem = 0;
  SInt16 toItem = 0;
  if (!inMenuBar.FindMenuItem(inFrom, fromID, fromMenu, fromItem) ||
      !inMenuBar.FindMenuItem(inTo, toID, toMenu, toItem)) {
    gSkelvarAppLog->warn("SetAdditionalMenuModifiers() no menu item for " + char4(UInt32(inFrom)) + " or " +
               char4(UInt32(inTo)));
    return;
  }
  CharParameter key = 0;
  GetItemCmd(fromMenu->GetMacMenuH(), MenuItemIndex(fromItem), &key);
  SetItemCmd(toMenu->GetMacMenuH(), MenuItemIndex(toItem), key);
  SetMenuItemModifiers(toMenu->GetMacMenuH(), MenuItemIndex(toItem), kMenuShiftModifier);
}

// Deletes the splash window at the end of Initialize, also when a step throws.
using SplashHolder = std::unique_ptr<CSplashWindow>;

CSkelvarApp::SSelfTestRunner& SelfTestRunner() {
  static CSkelvarApp::SSelfTestRunner runner;
  return runner;
}

}  // namespace

// ---- the program ----

int CSkelvarApp::main(int argc, const char* const* argv) {
  StopDockBouncing();
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "Skelvar";
  const CommandLineOptions options = ExtractCommandLineOptions(argc, argv);
  if (options.printUsage) {
    std::cerr << "Skelvar: " << options.wrongOption << "\n";
    Usage(program, std::cerr);
    return 2;
  }
  if (options.printHelp) {
    Usage(program, std::cout);
    return 0;
  }
  if (options.runTests) {
    // The self-tests write preferences and logs: never the user's own.
    if (!SelfTestRunner().makePrivateHome || !SelfTestRunner().run) {
      std::cerr << "Skelvar: this program has no self-tests" << std::endl;
      return 1;
    }
    std::shared_ptr<void> home;
    try {
      home = SelfTestRunner().makePrivateHome();
    } catch (const std::exception& e) {
      std::cerr << "Skelvar: the self-tests need a private home folder: " << e.what() << std::endl;
      return 1;
    }
    OpenLog(options);
    OpenApplicationResFile();
    // Failed self-tests reach the exit status, so that scripts can see them.
    return Test() ? 0 : 1;
  }
  std::string why;
  if (!host::DisplayReachable(&why)) {
    std::cerr << "Skelvar: " << why << std::endl;
    return 1;
  }
  OpenLog(options);
  gSkelvarAppLog->debug("main()");
  OpenApplicationResFile();
  return RunGUI(options.files) ? 0 : 1;
}

CSkelvarApp::CommandLineOptions CSkelvarApp::ExtractCommandLineOptions(int argc, const char* const* argv) {
  CommandLineOptions options;
  static const option kLongOptions[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  optind = 0;  // a full restart of getopt, so that it can run more than once
  opterr = 0;  // one usage text in place of a message per letter
  int option = 0;
  char** arguments = const_cast<char**>(argv);
  // The leading '-' returns the other arguments in order, as option 1; the ':' after it
  // tells a missing argument from an unknown option.
  while ((option = getopt_long(argc, arguments, "-:d:t:p:rh", kLongOptions, nullptr)) != -1) {
    switch (option) {
      case 1:
        options.files.emplace_back(optarg);
        break;
      case 'd':
        options.debugCategories.emplace_back(optarg);
        ULog4Cpp::SetPriority(optarg, log4cpp::Priority::DEBUG);
        break;
      case 'r':
        options.debugAll = true;
        log4cpp::Category::getRoot().setPriority(log4cpp::Priority::DEBUG);
        break;
      case 't':
        // The argument is ignored: "-test" reads as option t with the argument "est".
        options.runTests = true;
        break;
      case 'p':
        // Swallows a process-identification argument.
        break;
      case 'h':
        options.printHelp = true;
        break;
      case ':':
        if (!options.printUsage) {
          options.wrongOption = std::string("option -") + char(optopt) + " needs an argument";
        }
        options.printUsage = true;
        break;
      default:
        if (!options.printUsage) {
          const char* word = optind > 0 && optind <= argc ? argv[optind - 1] : nullptr;
          options.wrongOption = optopt != 0 ? std::string("unknown option -") + char(optopt)
                                            : std::string("unknown option ") + (word != nullptr ? word : "");
        }
        options.printUsage = true;
        break;
    }
  }
  // "--" ends the options: what follows it are files, also a name that begins with "-".
  for (int i = optind; i > 0 && i < argc; ++i) options.files.emplace_back(argv[i]);
  optind = 0;
  return options;
}

void CSkelvarApp::Usage(const char* inProgram) { Usage(inProgram, std::cout); }

void CSkelvarApp::Usage(const char* inProgram, std::ostream& out) {
  out << "usage: " << inProgram << " [options] [file ...]\n"
      << "\n"
      << "Starts the packet analyzer and opens each file named: packet files, capture files of\n"
      << "other analyzers, filter files and name files.\n"
      << "\n"
      << "options:\n"
      << "  -test          run the self-tests and exit (status 0 when every test passes)\n"
      << "  -dCATEGORY     log the debugging messages of CATEGORY (may be repeated)\n"
      << "  -r             log the debugging messages of every category\n"
      << "  -h, --help     print this text and exit\n"
      << "\n"
      << "The log is written to $XDG_STATE_HOME/Skelvar (default ~/.local/state/Skelvar).\n"
      << std::flush;
}

bool CSkelvarApp::Test() { return RunUnitTests(); }

bool CSkelvarApp::RunUnitTests() { return SelfTestRunner().run && SelfTestRunner().run(); }

void CSkelvarApp::InstallSelfTestRunner(SSelfTestRunner inRunner) { SelfTestRunner() = std::move(inRunner); }

// Nothing bounces on this system while the program starts.
void CSkelvarApp::StopDockBouncing() {}

SInt16 CSkelvarApp::OpenApplicationResFile() {
  static SInt16 sRefNum = -1;
  if (sRefNum != -1) {
    UseResFile(sRefNum);
    if (ResError() == noErr) {
      return sRefNum;
    }
    sRefNum = -1;  // closed meanwhile
  }
  try {
    CFURLRef url = UFileLocator::CreateBundleURL("Resources/Skelvar.rsrc", false);
    StCFObject holder(url);
    UInt8 path[kFSPathCapacity] = {0};
    if (CFURLGetFileSystemRepresentation(url, true, path, sizeof path)) {
      sRefNum = OpenResFile(reinterpret_cast<const char*>(path), fsRdPerm);
    }
    if (sRefNum == -1) {
      gSkelvarAppLog->error(std::string("OpenApplicationResFile() cannot open ") + reinterpret_cast<const char*>(path));
    } else {
      UseResFile(sRefNum);
    }
  } catch (const std::exception& e) {
    gSkelvarAppLog->error(std::string("OpenApplicationResFile() ") + e.what());
  } catch (...) {
    gSkelvarAppLog->error("OpenApplicationResFile() no application bundle");
  }
  return sRefNum;
}

bool CSkelvarApp::RunGUI(const std::vector<std::string>& inFiles) {
  gSkelvarAppLog->debug("RunGUI()");
  if (!InitGUI()) {
    return false;
  }
  gSkelvarAppLog->debug("RunGUI() creating UMainThread");
  // For the life of the process; held where the leak checker can see it.
  static UMainThread* volatile sMainThread = new UMainThread;
  (void)sMainThread;
  bool started = false;
  {
    gSkelvarAppLog->debug("RunGUI() creating application object");
    CSkelvarApp app;
    app.AddAttachment(new LYieldAttachment(-1));
    app.SetCommandLineFiles(inFiles);
    gSkelvarAppLog->debug("RunGUI() entering event loop");
    app.Run();
    started = app.GetState() == programState_Quitting;
    // The actions' sendings and scripts (with their process groups) end with the program;
    // reports still waiting are logged when the reporter goes.
    UActionThreads::Shutdown(kActionsQuitSeconds);
  }
  DeinitGUI();
  LCleanupTask::CleanUpAtExit();
  if (!started) {
    // The log may be cut short by what stopped the start: the reason goes here as well.
    const std::string& why = StartFailure();
    // The log is pointed at only when it holds the failure.
    std::cerr << "Skelvar: the application could not start" << (why.empty() ? std::string() : ": " + why)
              << (why.empty() || LogHolds("Initialize() failed: " + why) ? " (see the log)"
                                                                          : " (the log could not be written)")
              << std::endl;
  }
  return started;
}

bool CSkelvarApp::InitGUI() {
  gSkelvarAppLog->debug("InitGUI");
  // The heap and the toolbox need no start-up here.
  LMLTEPane::Initialize(0, 175, nullptr, 0, 0);
  if (!CheckEnvironment()) {
    return false;
  }
  RegisterHelpBook();
  return true;
}

void CSkelvarApp::DeinitGUI() {
  gSkelvarAppLog->debug("DeinitGUI");
  LMLTEPane::Terminate();
}

bool CSkelvarApp::CheckEnvironment() {
  gSkelvarAppLog->debug("CheckEnvironment()");
  SInt16 messageIndex = 0;
  SInt32 response = 0;
  if (Gestalt(gestaltOpenTpt, &response) != noErr || response == 0) {
    messageIndex = 1;
  } else {
    UEnvironment::InitEnvironment();
    if (UEnvironment::HasFeature(env_HasAppearance)) {
      return true;
    }
    messageIndex = 2;
  }
  Str255 message;
  GetIndString(message, STRx_Environment, messageIndex);
  UAlertUtils::ShowAlert(10000, 0, message, 128, -1);
  return false;
}

// Help books are not registered on this system: the help menu's items carry the help.
void CSkelvarApp::RegisterHelpBook() {}

void CSkelvarApp::GetAppLocation(FSSpec& outSpec) { outSpec = UFileLocator::Application(); }

// ---- the application object ----

namespace {

// Asks the application at idle time to tell of failed saves let go of, and of the late
// answers of the looks at temporary files left at an earlier exit.
class CLetGoSaveTeller : public LPeriodical {
 public:
  CLetGoSaveTeller() { StartIdling(0.5); }
  void SpendTime(const EventRecord&) override {
    CSkelvarApp::TellFailedLetGoSaves();
    CSkelvarApp::TellLateLeftSaves();
  }
};

}  // namespace

CSkelvarApp::CSkelvarApp() {
  gSkelvarAppLog->debug("__ct()");
  UDebugging::SetDebugThrow(debugAction_Debugger);
  UDebugging::SetDebugSignal(debugAction_Debugger);
  RegisterClasses();
  InstallHICommandHandler();
}

CSkelvarApp::~CSkelvarApp() {
  gSkelvarAppLog->debug("__dt() this=" + HexOf(this));
  // The exit begins: the looks at temporary files left behind no longer change their record.
  EndLeftTemporaryLooks();
  // What is left to tell is told at the end, with the saves still running.
  mLetGoTeller.reset();
  // Everything the windows, the hub and the store keep at quit reaches the preferences
  // file in one write, when the store goes (none when nothing changed): a quit cut short
  // at any moment leaves the last complete preferences.
  if (CPrefsFile* prefs = CPrefsFile::GetPrefsFile()) {
    prefs->HoldWrites();
  }
  try {
    UNavServicesDialogs::Unload();
    // Windows and documents outside the hub use it as they go: they go first.
    CWindowRegistry::DeleteSubCommanders(*this, mQuibSetup);
    IQuibSetup* setup = mQuibSetup;
    mQuibSetup = nullptr;
    delete setup;
  } catch (...) {
  }
  // The windows are gone: their saves that did not end are the program's now.
  try {
    EndLetGoSaves();
  } catch (...) {
  }
  try {
    if (CPrefsFile* prefs = CPrefsFile::GetPrefsFile()) {
      if (UWindowState::GetPreferencesFile() == prefs) {
        UWindowState::SetPreferencesFile(nullptr);
      }
      prefs->SavePrefItems();
      prefs->ReleaseWrites();
      const std::string problem = prefs->TakeFileProblem();
      delete prefs;
      ReportPreferencesProblem(problem);
    }
  } catch (...) {
  }
  // Reports held while quitting (the message log's last messages lost, a failure that
  // waited for its turn) are told now, in one alert, as the saves let go of are: no later
  // time comes. The actions' threads end first, their finished failures held with the rest,
  // so that nothing sends or fails while that alert is up.
  try {
    UActionThreads::DeliverFinished();
    UActionThreads::Shutdown(kActionsQuitSeconds);
    UReporter::TellAllAtQuit();
  } catch (...) {
  }
  if (mHICommandHandler != nullptr) {
    RemoveEventHandler(mHICommandHandler);
  }
  // The Window menu Initialize built goes with the application.
  if (gWindowMenuID != 0) {
    if (MenuRef windowMenu = GetMenuHandle(gWindowMenuID)) {
      DisposeMenu(windowMenu);
    }
    gWindowMenuID = 0;
  }
}

void CSkelvarApp::InstallHICommandHandler() {
  static EventHandlerUPP sHandler = NewEventHandlerUPP(&CSkelvarApp::HICallback);
  const EventTypeSpec types[] = {{kEventClassCommand, kEventCommandProcess}};
  (void)InstallApplicationEventHandler(sHandler, 1, types, this, &mHICommandHandler);
}

void CSkelvarApp::MakeMenuBar() {
  LDocApplication::MakeMenuBar();
  // Submenus named by items (also by items of submenus), each installed once.
  std::vector<LMenu*> pending(mMenuBar->GetMenus());
  while (!pending.empty()) {
    LMenu* menu = pending.back();
    pending.pop_back();
    for (SInt16 item = 1; item <= menu->CountItems(); ++item) {
      MenuID submenuID = 0;
      if (GetMenuItemHierarchicalID(menu->GetMacMenuH(), MenuItemIndex(item), &submenuID) != noErr ||
          submenuID == 0 || mMenuBar->FetchMenu(submenuID) != nullptr) {
        continue;
      }
      auto* submenu = new LMenu(submenuID);
      mMenuBar->InstallMenu(submenu, hierMenu);
      pending.push_back(submenu);
    }
  }
}

std::string& CSkelvarApp::StartFailure() {
  static std::string sFailure;
  return sFailure;
}

std::string& CSkelvarApp::StartStep() {
  static std::string sStep;
  return sStep;
}

void CSkelvarApp::Initialize() {
  try {
    InitializeSteps();
  } catch (...) {
    // What was being set up when it failed, and why.
    std::string reason;
    try {
      throw;
    } catch (const LException& e) {
      const auto code = e.GetErrorCode();
      reason = code >= -32768 && code <= 32767 ? UFileAlerts::Reason(OSErr(code)) : std::string(e.what());
    } catch (const std::exception& e) {
      reason = e.what();
    } catch (...) {
      reason = "an unknown failure";
    }
    StartFailure() = StartStep().empty() ? reason : StartStep() + " (" + reason + ")";
    StartStep().clear();
    gSkelvarAppLog->error("Initialize() failed: " + StartFailure());
    throw;
  }
}

void CSkelvarApp::InitializeSteps() {
  gSkelvarAppLog->debug("Initialize()");
  UEnvironment::InitEnvironment();

  SplashHolder splash(new CSplashWindow);
  splash->Show();

  UCMMUtils::Initialize();
  gAppResFile = CurResFile();
  GetPrefsFile();
  SetSleepTime(1);
  mLetGoTeller = std::make_unique<CLetGoSaveTeller>();
  AddAttachment(new LClipboard);
  AddAttachment(new CModifierAttachment);
  SetAdditionalMenuModifiers();
  InitCommonCharsString();
  BuildWindowMenu();
  UNavServicesDialogs::Load();
  // Link folders of capture tools whose program ended before removing them; the tool's
  // log in each joins the user's tool log first.
  CToolLinkFolder::SweepStale(CCaptureToolCommunicator::kToolLogName,
                              UFileLocator::LogFilePath("skelvartool.log.txt"));

  splash->UpdateStatus(STRx_SplashStatus, 1);
  if (!UTierkeyUtils::InitTierkeyUtils(nullptr)) {
    gSkelvarAppLog->error("Initialize() the protocol tables could not be loaded");
  }
  if (IQuibSetup* setup = GetQuibSetup(true)) {
    SwitchTarget(setup);
  } else {
    gSkelvarAppLog->info("Initialize() no setup hub: the hub's start-up steps are left out");
  }
  splash->UpdateStatus(STRx_SplashStatus, 2);
  InitDecoders();
  splash->UpdateStatus(STRx_SplashStatus, 3);
  // There is no Open Transport to start on this system.
  splash.reset();
  ReportDamagedPreferences();

  if (mQuibSetup != nullptr) {
    try {
      mQuibSetup->StartUp();
    } catch (const std::exception& e) {
      gSkelvarAppLog->error(std::string("exception squelched in startup: \"") + e.what() + "\"");
    } catch (...) {
      gSkelvarAppLog->error("unknown exception(...) squelched in startup");
    }
    if (CPrefsFile* prefs = CPrefsFile::GetPrefsFile()) {
      ReportPreferencesProblem(prefs->TakeFileProblem());
    }
  }
  // Last: Quit chosen at its alert quits at the loop's first turn, with nothing else asked.
  ReportLeftSaves();
  gSkelvarAppLog->debug(std::string("Initialize") + " done");
}

IQuibSetup* CSkelvarApp::GetQuibSetup(bool inCreate) {
  if (mQuibSetup == nullptr && inCreate && IQuibSetup::GetFactory() != nullptr) {
    CPrefsFile* prefs = GetPrefsFile();
    StCFObject pluginFolder(UFileLocator::PluginDirectory());
    mQuibSetup = IQuibSetup::GetFactory()(this, prefs, static_cast<CFURLRef>(pluginFolder.get()));
  }
  return mQuibSetup;
}

void CSkelvarApp::SetQuibSetup(IQuibSetup* inSetup) {
  if (inSetup == mQuibSetup) {
    return;
  }
  delete mQuibSetup;
  mQuibSetup = inSetup;
}

CPrefsFile* CSkelvarApp::GetPrefsFile() {
  if (CPrefsFile::GetPrefsFile() == nullptr) {
    StartStep() = "the preferences file could not be set up";
    new CQuibPrefsFile;  // registers itself as the store
    StartStep().clear();
    UWindowState::SetPreferencesFile(CPrefsFile::GetPrefsFile());
  }
  return CPrefsFile::GetPrefsFile();
}

void CSkelvarApp::InitCommonCharsString() {
  gSkelvarAppLog->debug("InitCommonCharsString()");
  if (gCommonChar != nullptr) {
    return;
  }
  Handle theStringH = Handle(GetString(STR_CommonChars));
  ThrowIfNull_(theStringH);
  const Size size = GetHandleSize(theStringH);
  gCommonChar = new unsigned char[size_t(size)];
  std::memcpy(gCommonChar, *theStringH, size_t(size));
  ReleaseResource(theStringH);
}

void CSkelvarApp::BuildWindowMenu() {
  gSkelvarAppLog->debug("BuildWindowMenu");
  if (gWindowMenuID != 0 && GetMenuHandle(gWindowMenuID) != nullptr) {
    return;
  }
  MenuRef windowMenu = nullptr;
  if (CreateStandardWindowMenu(0, &windowMenu) != noErr || windowMenu == nullptr) {
    return;
  }
  // Before the Help menu, where users look for it.
  LMenuBar* menuBar = LMenuBar::GetCurrentMenuBar();
  const bool hasHelp = menuBar != nullptr && menuBar->FetchMenu(MENU_Help) != nullptr;
  InsertMenu(windowMenu, hasHelp ? MENU_Help : 0);
  gWindowMenuID = GetMenuID(windowMenu);
  DrawMenuBar();
}

namespace {

// Minimize, Zoom, a separator and Bring All to Front.
constexpr UInt16 kStandardWindowItems = 4;

// The window that Zoom acts on: the front regular window, when it can zoom.
LWindow* ZoomableFrontWindow() {
  LWindow* window = UDesktop::FetchTopRegular();
  return window != nullptr && window->HasAttribute(windAttr_Zoomable) ? window : nullptr;
}

}  // namespace

std::vector<LWindow*> CSkelvarApp::WindowMenuWindows() {
  std::vector<LWindow*> windows;
  for (WindowRef ref = GetWindowList(); ref != nullptr; ref = GetNextWindow(ref)) {
    LWindow* window = LWindow::FetchWindowObject(ref);
    if (window != nullptr && window->IsVisible() && window->HasAttribute(windAttr_Regular)) {
      windows.push_back(window);
    }
  }
  return windows;
}

MenuID CSkelvarApp::WindowMenuID() { return gWindowMenuID; }

void CSkelvarApp::SyncWindowMenu() {
  MenuRef menu = gWindowMenuID != 0 ? GetMenuHandle(gWindowMenuID) : nullptr;
  if (menu == nullptr) {
    return;
  }
  if (CountMenuItems(menu) > kStandardWindowItems) {
    DeleteMenuItems(menu, kStandardWindowItems + 1, CountMenuItems(menu) - kStandardWindowItems);
  }
  MenuRef zoomMenu = nullptr;
  MenuItemIndex zoomItem = 0;
  if (GetIndMenuItemWithCommandID(menu, kHICommandZoom, 1, &zoomMenu, &zoomItem) == noErr) {
    if (ZoomableFrontWindow() != nullptr) {
      EnableMenuItem(zoomMenu, zoomItem);
    } else {
      DisableMenuItem(zoomMenu, zoomItem);
    }
  }
  const std::vector<LWindow*> windows = WindowMenuWindows();
  if (windows.empty()) {
    return;
  }
  AppendMenuItemText(menu, reinterpret_cast<ConstStr255Param>("\x01-"));
  // The titles (a file's own name as shown) shortened in their middle to fit the menu,
  // escapes kept whole, but whole where that would leave two alike.
  std::vector<std::string> titles;
  for (LWindow* window : windows) {
    const std::string title = window->GetTitleUTF8();
    titles.push_back(title.empty() ? std::string("Untitled") : title);
  }
  titles = ShortenNamesDistinct(titles, kMenuNameLength);
  for (size_t i = 0; i < windows.size(); ++i) {
    // Item texts are taken literally: a leading '-' must not make a separator.
    AppendMenuItemText(menu, reinterpret_cast<ConstStr255Param>("\x01 "));
    const MenuItemIndex item = CountMenuItems(menu);
    CFStringRef text =
        CFStringCreateWithCString(nullptr, NameForDisplay(titles[i]).c_str(), kCFStringEncodingUTF8);
    if (text != nullptr) {
      SetMenuItemTextWithCFString(menu, item, text);
      CFRelease(text);
    }
    SetItemMark(menu, item, i == 0 ? CharParameter(checkMark) : CharParameter(noMark));
  }
}

void CSkelvarApp::UpdateMenus() {
  LDocApplication::UpdateMenus();
  SyncWindowMenu();
}

void CSkelvarApp::SetAdditionalMenuModifiers() {
  LMenuBar* menuBar = LMenuBar::GetCurrentMenuBar();
  if (menuBar == nullptr) {
    return;
  }
  CopyCommandKey(*menuBar, cmd_Find, cmd_FindNext);
  CopyCommandKey(*menuBar, cmd_GoTo, cmd_GoToNext);
}

void CSkelvarApp::InitDecoders() {
  FSSpec folder{};
  UFileLocator::FSRefToFSSpec(UFileLocator::DecoderDirectory(), folder);
  const SInt32 result = CDecodeManager::Init(folder);
  if (result != 0) {
    ThrowCode_(result);
  }
  // The hub gives the decode manager its name table.
  CDecodeManager::SetContext(dynamic_cast<IDecodeSetup*>(GetQuibSetup(true)));
}

// ---- commands ----

Boolean CSkelvarApp::ObeyCommand(CommandT inCommand, void* ioParam) {
  gSkelvarAppLog->debug("ObeyCommand() inCommand=" + CommandText(inCommand));
  if (inCommand == cmd_SupportWindow) {
    DoSupportWindow();
    return true;
  }
  ResIDT menuID = 0;
  SInt16 item = 0;
  if (IsSyntheticCommand(inCommand, menuID, item) && gWindowMenuID != 0 && menuID == gWindowMenuID) {
    // A listed window: its place in the list, after the standard items and a separator.
    const std::vector<LWindow*> windows = WindowMenuWindows();
    const SInt32 index = SInt32(item) - SInt32(kStandardWindowItems) - 2;
    if (index >= 0 && index < SInt32(windows.size())) {
      UDesktop::SelectDeskWindow(windows[size_t(index)]);
      return true;
    }
    // The standard Window menu's items carry their own command IDs.
    HICommand command{};
    command.attributes = kHICommandFromMenu;
    if (MenuRef menu = GetMenuHandle(menuID)) {
      MenuCommand id = 0;
      GetMenuItemCommandID(menu, MenuItemIndex(item), &id);
      command.commandID = id;
      command.menu.menuRef = menu;
      command.menu.menuItemIndex = MenuItemIndex(item);
    }
    HandleHICommand(command);
    return true;
  }
  return LDocApplication::ObeyCommand(inCommand, ioParam);
}

void CSkelvarApp::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                    Str255 outName) {
  if (inCommand == cmd_SupportWindow || inCommand == cmd_Unused) {
    outEnabled = true;
    return;
  }
  LDocApplication::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

void CSkelvarApp::DoQuit(SInt32 inSaveOption) {
  UReporter::HoldReports(true);
  LDocApplication::DoQuit(inSaveOption);
  if (GetState() != programState_Quitting) {
    UReporter::HoldReports(false);
  }
}

Boolean CSkelvarApp::AllowSubRemoval(LCommander* inSub) {
  return inSub == nullptr || inSub != GetQuibSetup(true);
}

void CSkelvarApp::BeTarget() {
  gSkelvarAppLog->debug("BeTarget() this=" + HexOf(this));
  if (mQuibSetup != nullptr) {
    mQuibSetup->RestoreTarget();
  }
}

namespace {

// What an alert says of a save let go of (UTF-8: the files' names as shown); nothing for one that
// ended with all its packets. The alert shortens long names, never the log.
std::string LetGoEndText(const CHandlePacketBuffer::SLetGoEnd& inEnd) {
  const std::string file = "\u201C" + NameForDisplay(inEnd.file) + "\u201D";
  const std::string temporary = inEnd.temporary.empty() ? std::string("a temporary file")
                                                        : "\u201C" + NameForDisplay(inEnd.temporary) + "\u201D";
  if (inEnd.completing) {
    const std::string seconds = std::to_string(CHandlePacketBuffer::kExitWaitBound.count() / 1000);
    return "The save to " + file + " was already putting its packets in place: it ends first. Should its " +
           "disk not answer in " + seconds + " seconds, " +
           (inEnd.replace ? "the file stays as it was and " + temporary + " beside it holds the new packets."
                          : std::string("the file's header counts only the packets it held before it."));
  }
  if (inEnd.unanswered) {
    return "The save to " + file + " was cut, but its disk does not answer: " +
           (inEnd.replace ? "the file stays as it was before it, and " + temporary +
                                " beside it may be left with part of the new packets."
                          : std::string("the file may be incomplete. Its header counts only the packets it held "
                                        "before it; part of the new ones may follow them."));
  }
  if (inEnd.cut) {
    return "The save to " + file + " was cut: " +
           (inEnd.replace ? "the file stays as it was before it." : "the file keeps the packets it held before it.");
  }
  if (inEnd.unsaved <= 0) return std::string();
  const std::string lost = std::to_string(inEnd.unsaved) + " packets were not saved.";
  // Only a save let go of while it ran went on by itself; one that had ended failed before.
  const std::string save = "The save to " + file + (inEnd.wentOnAlone ? " that went on by itself" : "");
  if (inEnd.result == CHandlePacketBuffer::kFileFullErr) {
    return save + " reached the file's size limit: " + lost;
  }
  return save + " failed (" + TextToUTF8(UFileAlerts::Reason(inEnd.result)) + "): " + lost;
}

// Logs each look with both paths whole (their control characters escaped) and shows them
// all in one alert; forgets the entries the user chose to; Quit at the alert quits.
void TellLeftSaves(const std::vector<SLeftTemporaryLook>& inLooks) {
  if (inLooks.empty()) return;
  for (const SLeftTemporaryLook& look : inLooks) {
    const std::string paths =
        (look.entry.file.empty() ? std::string("new packets") : "the packets meant for \"" + NameForDisplay(look.entry.file) + "\"") +
        " are in \"" + NameForDisplay(look.entry.temporary) + "\"";
    switch (look.state) {
      case SLeftTemporaryLook::EState::kThere:
        gSkelvarAppLog->warn(paths);
        break;
      case SLeftTemporaryLook::EState::kAway:
        gSkelvarAppLog->warn(paths + ", which could not be looked at: " + look.reason);
        break;
      case SLeftTemporaryLook::EState::kUnanswered:
        gSkelvarAppLog->warn(paths + ", whose disk did not answer within " +
                             std::to_string(CSkelvarApp::kLeftLookBound.count()) + " ms");
        break;
      case SLeftTemporaryLook::EState::kNamedAside:
        gSkelvarAppLog->warn(paths + ", as the record put aside as \"" + NameForDisplay(look.reason) +
                             "\" says; it is kept while that is there");
        break;
    }
  }
  std::vector<std::string> forget;
  const CLeftSavesAlert::EAnswer answer = CLeftSavesAlert::Show(inLooks, forget);
  if (!forget.empty()) {
    const OSErr result = ForgetLeftTemporaries(forget);
    for (const std::string& temporary : forget) {
      gSkelvarAppLog->info((result == noErr ? "forgotten at the user's word: \"" : "not forgotten (error " +
                                                                                     std::to_string(result) + "): \"") +
                           NameForDisplay(temporary) + "\"");
    }
  }
  if (answer == CLeftSavesAlert::EAnswer::kQuit) {
    gSkelvarAppLog->info("Quit chosen at the alert of temporary files left by saves");
    if (LApplication* application = LApplication::GetApplication()) application->SendAEQuit();
  }
}

}  // namespace

void CSkelvarApp::TellFailedLetGoSaves() {
  // An alert up lets idle time go on: what it brings is told after it.
  static bool telling = false;
  if (telling) return;
  telling = true;
  struct StDone {
    ~StDone() { telling = false; }
  } done;
  for (const auto& end : CHandlePacketBuffer::TakeFailedLetGoWrites()) {
    const std::string text = LetGoEndText(end);
    if (!text.empty()) UAlertUtils::Error(text);
  }
}

std::string CSkelvarApp::QuitSaveQuestion(const std::vector<std::string>& inFiles) {
  std::string ask = "The buffer is still being saved to ";
  for (size_t i = 0; i < inFiles.size(); ++i) {
    ask.append(i == 0 ? "" : ", ").append("\u201C").append(NameForDisplay(inFiles[i])).append("\u201D");
  }
  ask.append(". Quitting waits up to ").append(std::to_string(kQuitSaveWaitSeconds));
  ask.append(
      " seconds for the save to end. OK quits at once: a save still writing its packets is cut and the file "
      "keeps what it held before it.");
  return ask;
}

void CSkelvarApp::EndLetGoSaves() {
  // Those that ended without their packets first, then those still running.
  std::vector<CHandlePacketBuffer::SLetGoEnd> ends = CHandlePacketBuffer::TakeFailedLetGoWrites();
  const std::vector<std::string> files = CHandlePacketBuffer::LetGoWriteFiles();
  std::chrono::milliseconds bound(0);
  if (!files.empty()) {
    std::string names;
    for (const std::string& file : files) {
      if (!names.empty()) names.append(", ");
      names.append("\u201C").append(NameForDisplay(file)).append("\u201D");
    }
    const bool now = UAlertUtils::ShowAlert(10001, QuitSaveQuestion(files)) == UAlertUtils::kAlertFirstChoice;
    gSkelvarAppLog->info(std::string(now ? "quitting at once over saves to " : "quitting waits for saves to ") +
                         names);
    if (!now) bound = std::chrono::milliseconds(kQuitSaveWaitSeconds * 1000);
  }
  // Every save let go of ends here, also one that ended after the first look above: with
  // none running, nothing is waited for.
  for (auto& end : CHandlePacketBuffer::EndLetGoWrites(bound)) ends.push_back(std::move(end));
  // One alert a file: each names it.
  for (const auto& end : ends) {
    const std::string text = LetGoEndText(end);
    if (!text.empty()) UAlertUtils::Error(text);
  }
}

void CSkelvarApp::ReportDamagedPreferences() {
  CPrefsFile* prefs = CPrefsFile::GetPrefsFile();
  if (prefs == nullptr) {
    return;
  }
  if (!prefs->DamagedFileCopy().empty()) {
    // The copy's path says where both files are; it is shown whole, as every name is.
    UAlertUtils::Error(
        InsertName(std::string(prefs->DamagedFileWasUnreadable()
                                   ? "The preferences file could not be read (permission denied)."
                                   : "The preferences file was damaged.") +
                       " It is kept as \xD2^0\xD3 and Skelvar starts with the default preferences.",
                   "^0", prefs->DamagedFileCopy()));
  }
  ReportPreferencesProblem(prefs->TakeFileProblem());
}

namespace {

// While the alerts of temporary files left behind are up, the late answers wait for them.
bool gTellingLeftSaves = false;

struct StTellingLeftSaves {
  StTellingLeftSaves() { gTellingLeftSaves = true; }
  ~StTellingLeftSaves() { gTellingLeftSaves = false; }
};

}  // namespace

void CSkelvarApp::ReportLeftSaves() {
  StTellingLeftSaves telling;
  const SLeftTemporaryLooks left = LookAtLeftTemporaries(kLeftLookBound);
  if (!left.recordProblem.empty()) {
    gSkelvarAppLog->warn("the record of temporary files left by saves, \"" + NameForDisplay(LeftTemporaryRecordPath()) +
                         "\", is not used: " + left.recordProblem +
                         (left.keptAside.empty() ? std::string()
                                                 : "; it is kept as \"" + NameForDisplay(left.keptAside) + "\""));
  }
  if (left.recordedFromExits > 0) {
    gSkelvarAppLog->warn(std::to_string(left.recordedFromExits) +
                         " temporary files that earlier exits could not record are recorded now");
  }
  TellLeftSaves(left.looks);
}

void CSkelvarApp::TellLateLeftSaves() {
  // An alert up lets idle time go on: what it brings is told after it.
  if (gTellingLeftSaves) return;
  // Quit chosen: nothing more is told.
  if (LApplication* application = LApplication::GetApplication();
      application != nullptr && application->GetState() == programState_Quitting) {
    return;
  }
  StTellingLeftSaves telling;
  TellLeftSaves(TakeLateLeftTemporaryLooks());
}

void CSkelvarApp::ReportPreferencesProblem(const std::string& inProblem) {
  if (inProblem.empty()) {
    return;
  }
  UAlertUtils::Error(inProblem);
}

void CSkelvarApp::ReportUnusableDocument(const std::string& inPath, const std::string& inReason) {
  gSkelvarAppLog->warn("cannot open \"" + NameForDisplay(inPath) + "\": " + inReason);
  UAlertUtils::Error("The file \u201C" + NameForDisplay(inPath) + "\u201D cannot be opened: " + inReason +
                     ".");
}

void CSkelvarApp::GetApplicationWindowText(std::string& outTitle, std::string& outMessage) {
  outTitle = "Skelvar";
  outMessage = "Choose New Capture Window or Open\u2026 in the File menu to begin.";
}

void CSkelvarApp::ShowAboutBox() {
  gSkelvarAppLog->debug("ShowAboutBox()");
  CAboutWindow::CreateAndShowAboutBox(GetAboutBoxSuperCommander());
}

LCommander* CSkelvarApp::GetAboutBoxSuperCommander() {
  if (LCommander* setup = GetQuibSetup(true)) {
    return setup;
  }
  return this;
}

void CSkelvarApp::ListenToMessage(MessageT inMessage, void* ioParam) {
  gSkelvarAppLog->debug("ListenToMessage() inMessage=" + CommandText(inMessage));
  if (inMessage == CSupportWindow::msg_WindowClosing && ioParam != nullptr && ioParam == mSupportWindow) {
    mSupportWindow = nullptr;
  }
}

void CSkelvarApp::DoSupportWindow() {
  if (mSupportWindow != nullptr) {
    UDesktop::SelectDeskWindow(mSupportWindow);
    return;
  }
  std::unique_ptr<LWindow> window(LWindow::CreateWindow(CSupportWindow::kPPobID, GetAboutBoxSuperCommander()));
  ThrowIfNull_(window);
  UKitchenSink::DuckTheDock(*window);
  // The window tells when it goes, so that it is never reached after.
  LBroadcaster* broadcaster = dynamic_cast<LBroadcaster*>(window.get());
  ThrowIfNull_(broadcaster);
  broadcaster->AddListener(this);
  window->Show();
  mSupportWindow = window.release();
}

// ---- Carbon commands ----

OSStatus CSkelvarApp::HICallback(EventHandlerCallRef, EventRef inEvent, void* inUserData) {
  const UInt32 eventClass = GetEventClass(inEvent);
  const UInt32 eventKind = GetEventKind(inEvent);
  gSkelvarAppLog->debug(std::string("HICallback eventClass=") + char4(eventClass) + " eventKind=" + std::to_string(eventKind));
  if (eventClass != kEventClassCommand || eventKind != kEventCommandProcess) {
    return eventNotHandledErr;
  }
  try {
    HICommand command{};
    if (GetEventParameter(inEvent, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr,
                          &command) != noErr) {
      return eventNotHandledErr;
    }
    gSkelvarAppLog->debug(" command=" + char4(command.commandID));
    auto* app = static_cast<CSkelvarApp*>(inUserData);
    if (app != nullptr && app->HandleHICommand(command)) {
      return noErr;
    }
  }
  SquelchExceptions_(*gSkelvarAppLog, log4cpp::Priority::DEBUG, "HICallback")
  return eventNotHandledErr;
}

bool CSkelvarApp::HandleHICommand(const HICommand& inCommand) {
  if (inCommand.commandID == kHICommandZoom) {
    HandleHIZoom();
    return true;
  }
  return false;
}

void CSkelvarApp::HandleHIZoom() {
  if (LWindow* window = ZoomableFrontWindow()) {
    window->SendAESetZoom();
  }
}
