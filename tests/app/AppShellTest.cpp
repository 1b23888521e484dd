// The application object in-process: command line, start-up into a menu bar with the
// hub steps, About and support windows, quitting through the command and the
// preferences the shutdown writes and the next start reads back.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/CAboutWindow.h"
#include "app/CLeftSavesAlert.h"
#include "app/CPrefsFile.h"
#include "app/CQuibPrefsFile.h"
#include "app/CSkelvarApp.h"
#include "app/CSplashWindow.h"
#include "app/CSupportWindow.h"
#include "decode/DecodeLib.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "notify/CEMailAction.h"
#include "notify/UActionThreads.h"
#include "packets/CHandlePacketBuffer.h"
#include "packets/CPacket.h"
#include "platform/hitoolbox/EventLoop.h"
#include "platform/hitoolbox/HIToolbox.h"
#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/host/HostRaster.h"
#include "platform/host/HostWindow.h"
#include "platform/powerplant/LFile.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LCaption.h"
#include "platform/ppgui/LMenu.h"
#include "platform/ppgui/LMenuBar.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/PPKeyCodes.h"
#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/quickdraw/QDWindowPort.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/TextUtils.h"
#include "plugins/CPluginManager.h"
#include "plugins/IPluginPrefsStore.h"
#include "selftest/CTestQuibSetup.h"
#include "shared2/mac/UFileUtils.h"
#include "shared2/mac/ULeftTemporaryFiles.h"
#include "tests/support/ApplicationLeftovers.h"
#include "tests/support/AsAnotherUser.h"
#include "tests/support/CallingAppender.h"
#include "tests/support/CategoryLines.h"
#include "tests/support/HungPaths.h"
#include "tests/support/InstalledUIs.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/SmallestSizeSupport.h"
#include "ui/UAlertUtils.h"
#include "ui/UAlertUtilsTesting.h"
#include "ui/UWindowState.h"

namespace fs = std::filesystem;

namespace {

// ---- command line ----

struct OptionCase {
  std::vector<std::string> arguments;
  bool runTests;
  bool printUsage;
  bool printHelp = false;
  std::vector<std::string> files = {};
};

class CommandLineTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(CommandLineTest, ReadsTheOptions) {
  std::vector<std::string> words{"Skelvar"};
  words.insert(words.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  const CSkelvarApp::CommandLineOptions options =
      CSkelvarApp::ExtractCommandLineOptions(int(words.size()), argv.data());
  EXPECT_EQ(options.runTests, GetParam().runTests);
  EXPECT_EQ(options.printUsage, GetParam().printUsage);
  EXPECT_EQ(options.printHelp, GetParam().printHelp);
  EXPECT_EQ(options.files, GetParam().files);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest,
                         ::testing::Values(OptionCase{{}, false, false},                  // the GUI
                                           OptionCase{{"-test"}, true, false},            // t with "est"
                                           OptionCase{{"-x"}, false, true},               // unknown
                                           OptionCase{{"-test", "-x"}, true, true},       // usage wins in main
                                           OptionCase{{"-d"}, false, true},               // missing name
                                           OptionCase{{"-psn_0_1234"}, false, false},     // Finder's argument
                                           OptionCase{{"-r", "file.pkt"}, false, false, false, {"file.pkt"}},
                                           OptionCase{{"a.pkt", "-d", "Names", "b.pkt"}, false, false, false,
                                                      {"a.pkt", "b.pkt"}},     // an option's argument is no file
                                           OptionCase{{"--help"}, false, false, true},
                                           OptionCase{{"-h"}, false, false, true},
                                           OptionCase{{"--frobnicate"}, false, true},
                                           // "--" ends the options: a name after it may begin with "-"
                                           OptionCase{{"--", "-capture.pkt", "-r"}, false, false, false,
                                                      {"-capture.pkt", "-r"}},
                                           OptionCase{{"a.pkt", "--", "--help"}, false, false, false,
                                                      {"a.pkt", "--help"}}));

TEST(CommandLine, TheFirstWrongOptionIsNamed) {
  struct Case {
    std::vector<std::string> arguments;
    std::string wrong;
  };
  for (const Case& c : {Case{{"-x"}, "unknown option -x"}, Case{{"-rq", "-y"}, "unknown option -q"},
                        Case{{"--frobnicate"}, "unknown option --frobnicate"},
                        Case{{"a.pkt", "-d"}, "option -d needs an argument"}, Case{{"-r", "a.pkt"}, ""}}) {
    std::vector<std::string> words{"Skelvar"};
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    const CSkelvarApp::CommandLineOptions options =
        CSkelvarApp::ExtractCommandLineOptions(int(words.size()), argv.data());
    EXPECT_EQ(options.wrongOption, c.wrong) << words.back();
    EXPECT_EQ(options.printUsage, !c.wrong.empty()) << words.back();
  }
}

TEST(CommandLine, DebugOptionSetsTheCategoryAndUsageNamesOptionsAndFiles) {
  log4cpp::Category& category = log4cpp::Category::getInstance("CommandLineProbe");
  category.setPriority(log4cpp::Priority::INFO);
  const char* argv[] = {"Skelvar", "-dCommandLineProbe", nullptr};
  CSkelvarApp::ExtractCommandLineOptions(2, argv);
  EXPECT_EQ(category.getPriority(), log4cpp::Priority::DEBUG);

  testing::internal::CaptureStdout();
  CSkelvarApp::Usage("/path/Skelvar");
  const std::string usage = testing::internal::GetCapturedStdout();
  EXPECT_EQ(usage.rfind("usage: /path/Skelvar [options] [file ...]\n", 0), 0u) << usage;
  for (const char* option : {"-test", "-dCATEGORY", "-r", "--help"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

// The program itself: exit status and what it prints, for the options that end it at once.
TEST(CommandLine, TheProgramPrintsOneUsageTextAndExitsWithItsStatus) {
  struct Case {
    std::string arguments;
    int status;
    bool usageOnStdout;
  };
  for (const Case& c : {Case{"--help", 0, true}, Case{"-h", 0, true}, Case{"--bogus", 2, false}, Case{"-x", 2, false}}) {
    SCOPED_TRACE(c.arguments);
    const std::string out = (fs::temp_directory_path() / ("usage-" + std::to_string(::getpid()))).string();
    const std::string command =
        std::string(SKELVAR_BUNDLE_DIR "/MacOS/Skelvar ") + c.arguments + " >" + out + ".1 2>" + out + ".2";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    std::ifstream o(out + ".1"), e(out + ".2");
    const std::string stdoutText((std::istreambuf_iterator<char>(o)), {});
    const std::string stderrText((std::istreambuf_iterator<char>(e)), {});
    std::string usage = c.usageOnStdout ? stdoutText : stderrText;
    if (!c.usageOnStdout) {
      // A wrong option is named on the line before the usage.
      const std::string named = "Skelvar: unknown option " + c.arguments + "\n";
      EXPECT_EQ(usage.rfind(named, 0), 0u) << usage;
      if (usage.rfind(named, 0) == 0) usage = usage.substr(named.size());
    }
    EXPECT_EQ(usage.rfind("usage: ", 0), 0u) << usage;
    EXPECT_EQ(usage.find("usage: ", 1), std::string::npos) << "one usage text";
    EXPECT_EQ((c.usageOnStdout ? stderrText : stdoutText), "");
    fs::remove(out + ".1");
    fs::remove(out + ".2");
  }
}

TEST(CommandLine, WithoutADisplayTheProgramSaysSoAndFails) {
  const std::string err = (fs::temp_directory_path() / ("nodisplay-" + std::to_string(::getpid()))).string();
  for (const char* display : {"", "DISPLAY=:97531"}) {
    SCOPED_TRACE(display);
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") + display +
                                " " SKELVAR_BUNDLE_DIR "/MacOS/Skelvar >/dev/null 2>" + err;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    std::ifstream in(err);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("display"), std::string::npos) << text;
  }
  fs::remove(err);
}

// ---- the support text ----

TEST(SupportText, VersionsAndLayout) {
  EXPECT_EQ(CSupportWindow::SystemVersion(0x1028), "10.2.8");
  EXPECT_EQ(CSupportWindow::SystemVersion(0x1030), "10.3");
  EXPECT_EQ(CSupportWindow::SystemVersion(0x0922), "9.2.2");
  EXPECT_EQ(CSupportWindow::DecoderVersion(0x01020004), "1.2.0.4");
  EXPECT_EQ(CSupportWindow::DecoderVersion(0xFF000A00), "255.0.10.0");

  EXPECT_EQ(CSupportWindow::ComposeSupportText("Linux 6.1.0 (Debian GNU/Linux 12 (bookworm))", "1.0.0",
                                               {"IP (version 1.2.0.4)"}, {}),
            "Support information:\n\nOS Version: Linux 6.1.0 (Debian GNU/Linux 12 (bookworm))\n\n"
            "Application version: 1.0.0\n\nDecoders:\nIP (version 1.2.0.4)\n\nPlugins:\n\n");
}

// The system line names this kernel and distribution.
TEST(SupportText, TheSystemIsThisKernelAndDistribution) {
  EXPECT_EQ(CSupportWindow::DistributionName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                             "VERSION_ID=\"12\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(CSupportWindow::DistributionName("ID=alpine\nNAME='Alpine Linux'\r\n"), "Alpine Linux");
  EXPECT_EQ(CSupportWindow::DistributionName("ID=none\n"), "");
  EXPECT_EQ(CSupportWindow::SystemDescription("Linux 6.1.0", ""), "Linux 6.1.0");

  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  const std::string kernel = std::string(names.sysname) + " " + names.release;
  const std::string here = CSupportWindow::SystemDescription();
  EXPECT_EQ(here.rfind(kernel, 0), 0u) << here;
  std::ifstream release("/etc/os-release");
  if (release) {
    std::ostringstream text;
    text << release.rdbuf();
    const std::string distribution = CSupportWindow::DistributionName(text.str());
    EXPECT_FALSE(distribution.empty());
    EXPECT_NE(here.find("(" + distribution + ")"), std::string::npos) << here;
  }
  EXPECT_EQ(here.find("Mac OS"), std::string::npos) << here;
}

TEST(SupportText, DecodersOfTheLibraryAndPluginsOfTheManager) {
  EXPECT_TRUE(CSupportWindow::GetDecoderList(nullptr).empty());
  FSSpec folder{};
  ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(SKELVAR_BUNDLE_DIR "/decoders"), &folder, nullptr),
            noErr);
  CDecodeLibRef* library = nullptr;
  ASSERT_EQ(DcodLoadDecoders(&folder, &library), 0u);
  UInt32 count = 0;
  ASSERT_EQ(DcodCountDecodeFiles(library, &count), 0u);
  const std::vector<std::string> lines = CSupportWindow::GetDecoderList(library);
  ASSERT_EQ(lines.size(), count);
  ASSERT_GT(count, 0u);
  DECODE_FILE_INFO info{};
  ASSERT_EQ(DcodGetDecodeFileInfo(library, 0, &info), 0u);
  EXPECT_EQ(lines[0], std::string(info.szName) + " (version " + CSupportWindow::DecoderVersion(info.nVersion) + ")");
  DcodUnloadDecoders(library);

  EXPECT_THROW(CSupportWindow::GetPluginList(nullptr), LException);
}

// ---- the application ----

constexpr const char* kKey = "shell test key";

// A store for the plug-in manager the support window lists.
class NullPluginStore : public IPluginPrefsStore {
 public:
  void ReadPreferences(ResType, SInt16, Handle&) override { throw LException(resNotFound); }
  void WritePreferences(ResType, SInt16, Handle) override {}
  bool GetValueByKey(const char*, UInt32&, const void*&) const override { return false; }
  void SetValueByKey(const char*, UInt32, const void*) override {}
};

// A hub that records its life and writes a key into the store when it goes.
struct HubLog {
  int made = 0;
  int startedUp = 0;
  bool throwInStartUp = false;
  CPrefsFile* prefsGiven = nullptr;
};
HubLog gHubLog;

class RecordingHub : public CTestQuibSetup {
 public:
  RecordingHub(LCommander* inSuper, CPrefsFile* inPrefs) : CTestQuibSetup(inSuper), mPrefs(inPrefs) {}
  ~RecordingHub() override {
    if (mPrefs != nullptr && CPrefsFile::GetPrefsFile() == mPrefs) {
      mPrefs->SetValueByKey("hub saved", 1L);
    }
  }
  void StartUp() override {
    ++gHubLog.startedUp;
    if (gHubLog.throwInStartUp) throw std::runtime_error("hub start-up failed");
  }
  CPrefsFile* GetPrefsFile() override { return mPrefs; }

 private:
  CPrefsFile* mPrefs;
};

IQuibSetup* MakeRecordingHub(LCommander* inSuper, CPrefsFile* inPrefs, CFURLRef inPluginFolder) {
  ++gHubLog.made;
  gHubLog.prefsGiven = inPrefs;
  EXPECT_NE(inPluginFolder, nullptr);
  return new RecordingHub(inSuper, inPrefs);
}

class TestApp : public CSkelvarApp {
 public:
  using CSkelvarApp::Initialize;
  using CSkelvarApp::MakeMenuBar;
};

std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

int CountWindows() {
  int n = 0;
  for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) ++n;
  return n;
}

class AppShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TestScratchFolder("appshell");
    fs::remove_all(root);
    fs::create_directories(root / "config");
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    SkelvarSetMainBundlePath(SKELVAR_BUNDLE_DIR "/..");
    ASSERT_NE(CSkelvarApp::OpenApplicationResFile(), -1);
    gHubLog = HubLog{};
    savedFactory = IQuibSetup::GetFactory();
    IQuibSetup::SetFactory(nullptr);
  }
  void TearDown() override {
    app.reset();
    EndApplicationLeftovers();
    IQuibSetup::SetFactory(savedFactory);
    gAppResFile = -1;
    ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root);
  }

  // Turns of the loop until the condition holds.
  bool RunUntil(const std::function<bool()>& inDone) {
    for (int turn = 0; turn < 100; ++turn) {
      if (inDone()) return true;
      app->ProcessNextEvent();
    }
    return inDone();
  }
  // What Run does before its loop.
  void Start() {
    app = std::make_unique<TestApp>();
    app->MakeMenuBar();
    app->Initialize();
  }
  // Quit through the command, as the menu item does, and end the application.
  void QuitAndEnd() {
    ASSERT_TRUE(HIToolboxTesting::ChooseMenuCommand(cmd_Quit));
    for (int turn = 0; turn < 50 && app->GetState() != programState_Quitting; ++turn) app->ProcessNextEvent();
    EXPECT_EQ(app->GetState(), programState_Quitting);
    app.reset();
  }
  fs::path PrefsPath() const { return root / "config" / CQuibPrefsFile::kBundleIdentifier; }
  // saves/cap.pkt (or the name), holding "old", for a save to replace or append to.
  fs::path OldSaveFile(FSSpec& outSpec, const std::string& inName = "cap.pkt") const {
    const fs::path folder = root / "saves";
    fs::create_directories(folder);
    const fs::path file = folder / inName;
    { std::ofstream(file) << "old"; }
    EXPECT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(file.c_str()), &outSpec, nullptr), noErr);
    return file;
  }

  StInstalledUIs installed;
  fs::path root;
  std::unique_ptr<TestApp> app;
  IQuibSetup::Factory savedFactory = nullptr;
};

TEST_F(AppShellTest, StartsIntoTheMenuBarWithoutAHub) {
  const int windowsBefore = CountWindows();
  Start();
  LMenuBar* bar = LMenuBar::GetCurrentMenuBar();
  ASSERT_NE(bar, nullptr);
  for (ResIDT id : {128, 129, 130, 131, 132, 133, 134, 135, 155, 162}) {
    EXPECT_NE(bar->FetchMenu(id), nullptr) << id;
  }
  // Find Next and Go To Next take the keys of Find and Go To with Shift.
  for (auto [from, to] : {std::pair<CommandT, CommandT>{'Find', 'FndN'}, {'GoTo', 'GNxt'}}) {
    ResIDT fromID = 0, toID = 0;
    LMenu *fromMenu = nullptr, *toMenu = nullptr;
    SInt16 fromItem = 0, toItem = 0;
    ASSERT_TRUE(bar->FindMenuItem(from, fromID, fromMenu, fromItem));
    ASSERT_TRUE(bar->FindMenuItem(to, toID, toMenu, toItem));
    CharParameter fromKey = 0, toKey = 0;
    UInt8 modifiers = 0;
    GetItemCmd(fromMenu->GetMacMenuH(), fromItem, &fromKey);
    GetItemCmd(toMenu->GetMacMenuH(), toItem, &toKey);
    GetMenuItemModifiers(toMenu->GetMacMenuH(), toItem, &modifiers);
    EXPECT_NE(fromKey, 0);
    EXPECT_EQ(toKey, fromKey);
    EXPECT_EQ(modifiers, kMenuShiftModifier);
  }
  // The splash is gone, the common characters are read, the store exists and is the
  // toolkit's, and the application is the target.
  EXPECT_EQ(CountWindows(), windowsBefore);
  ASSERT_NE(gCommonChar, nullptr);
  EXPECT_GT(gCommonChar[0], 90);
  ASSERT_NE(CPrefsFile::GetPrefsFile(), nullptr);
  EXPECT_EQ(UWindowState::GetPreferencesFile(), CPrefsFile::GetPrefsFile());
  EXPECT_EQ(gAppResFile, CSkelvarApp::OpenApplicationResFile());
  EXPECT_EQ(app->GetQuibSetup(true), nullptr);
  EXPECT_EQ(app->GetAboutBoxSuperCommander(), app.get());
  QuitAndEnd();
}

TEST_F(AppShellTest, AboutMenuItemOpensANewAboutWindowEachTime) {
  Start();
  auto aboutWindows = [] {
    std::vector<CAboutWindow*> found;
    for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) {
      if (auto* about = dynamic_cast<CAboutWindow*>(LWindow::FetchWindowObject(w))) found.push_back(about);
    }
    return found;
  };
  for (size_t i = 1; i <= 2; ++i) {
    ASSERT_TRUE(HIToolboxTesting::ChooseMenuCommand(cmd_About));
    ASSERT_TRUE(RunUntil([&] { return aboutWindows().size() == i; }));
  }
  const std::vector<CAboutWindow*> abouts = aboutWindows();
  ASSERT_EQ(abouts.size(), 2u);
  EXPECT_NE(abouts[0], abouts[1]);
  for (CAboutWindow* about : abouts) {
    EXPECT_TRUE(about->IsVisible());
    Str255 text;
    about->FindPaneByID(CAboutWindow::kVersionCaption)->GetDescriptor(text);
    EXPECT_EQ(Text(text), "Version 1.0.0");
    EXPECT_FALSE(about->FindPaneByID(CAboutWindow::kHiddenPane)->IsVisible());
    EXPECT_EQ(about->GetSuperCommander(), app.get());
  }
  QuitAndEnd();
}

TEST_F(AppShellTest, QuittingSavesThePreferencesAndTheNextStartReadsThem) {
  Start();
  CPrefsFile::GetPrefsFile()->SetValueByKey(kKey, 42L);
  QuitAndEnd();
  EXPECT_EQ(CPrefsFile::GetPrefsFile(), nullptr);
  EXPECT_EQ(UWindowState::GetPreferencesFile(), nullptr);
  ASSERT_TRUE(fs::exists(PrefsPath()));

  Start();
  long value = 0;
  EXPECT_TRUE(CPrefsFile::GetPrefsFile()->GetValueByKey(kKey, value));
  EXPECT_EQ(value, 42);
  QuitAndEnd();
}

TEST_F(AppShellTest, HubIsMadeStartedAndGoesBeforeTheStore) {
  IQuibSetup::SetFactory(&MakeRecordingHub);
  Start();
  EXPECT_EQ(gHubLog.made, 1);
  EXPECT_EQ(gHubLog.startedUp, 1);
  EXPECT_EQ(gHubLog.prefsGiven, CPrefsFile::GetPrefsFile());
  IQuibSetup* hub = app->GetQuibSetup(false);
  ASSERT_NE(hub, nullptr);
  EXPECT_EQ(app->GetQuibSetup(true), hub);
  EXPECT_EQ(LCommander::GetTarget(), hub);
  EXPECT_EQ(app->GetAboutBoxSuperCommander(), hub);
  EXPECT_FALSE(app->AllowSubRemoval(hub));
  QuitAndEnd();

  // What the hub wrote as it went reached the file.
  IQuibSetup::SetFactory(nullptr);
  Start();
  long saved = 0;
  EXPECT_TRUE(CPrefsFile::GetPrefsFile()->GetValueByKey("hub saved", saved));
  EXPECT_EQ(saved, 1);
  QuitAndEnd();
}

TEST_F(AppShellTest, FailedHubStartUpIsLoggedAndStartUpGoesOn) {
  std::string logged;
  {
    testsupport::CategoryLines lines("CSkelvarApp");
    IQuibSetup::SetFactory(&MakeRecordingHub);
    gHubLog.throwInStartUp = true;
    Start();
    logged = lines.Take();
  }
  EXPECT_NE(logged.find("exception squelched in startup: \"hub start-up failed\""), std::string::npos)
      << logged;
  EXPECT_EQ(gHubLog.startedUp, 1);
  EXPECT_NE(app->GetQuibSetup(false), nullptr);
  QuitAndEnd();
}

TEST_F(AppShellTest, SupportWindowIsOneAndForgottenWhenClosed) {
  Start();
  // Without a plug-in manager the text cannot be made and no window stays.
  const int windowsBefore = CountWindows();
  EXPECT_ANY_THROW(app->ObeyCommand(CSkelvarApp::cmd_SupportWindow, nullptr));
  EXPECT_EQ(app->GetSupportWindow(), nullptr);
  EXPECT_EQ(CountWindows(), windowsBefore);

  NullPluginStore store;
  CPluginManager plugins(nullptr, &store);
  EXPECT_TRUE(app->ObeyCommand(CSkelvarApp::cmd_SupportWindow, nullptr));
  auto* support = dynamic_cast<CSupportWindow*>(app->GetSupportWindow());
  ASSERT_NE(support, nullptr);
  EXPECT_TRUE(support->IsVisible());
  const std::string& text = support->GetSupportText();
  EXPECT_EQ(text.rfind("Support information:\n\nOS Version: " + CSupportWindow::SystemDescription() + "\n\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("\nApplication version: 1.0.0\n\nDecoders:\n"), std::string::npos) << text;
  // No plug-ins: one empty line after the heading, and the text ends there.
  EXPECT_EQ(text.substr(text.size() - 10), "Plugins:\n\n");

  // The command again brings the same window forward.
  EXPECT_TRUE(app->ObeyCommand(CSkelvarApp::cmd_SupportWindow, nullptr));
  EXPECT_EQ(app->GetSupportWindow(), support);

  delete support;
  EXPECT_EQ(app->GetSupportWindow(), nullptr);
  QuitAndEnd();
}

// At its smallest the support window shows its heading whole above the text box.
TEST_F(AppShellTest, TheSupportWindowHidesNoTextAtItsSmallestSize) {
  Start();
  NullPluginStore store;
  CPluginManager plugins(nullptr, &store);
  ASSERT_TRUE(app->ObeyCommand(CSkelvarApp::cmd_SupportWindow, nullptr));
  LWindow* support = app->GetSupportWindow();
  ASSERT_NE(support, nullptr);
  const uitest::LayoutBaseline baseline = uitest::Baseline(*support);
  EXPECT_EQ(uitest::CoveredOrCut(*support, baseline), std::vector<std::string>{}) << "as it opens";
  auto* heading = dynamic_cast<LCaption*>(support->FindPaneByID(4));
  ASSERT_NE(heading, nullptr);
  for (const auto& [width, height] : uitest::SmallestSizes(*support)) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    support->ResizeWindowTo(width, height);
    EXPECT_EQ(uitest::CoveredOrCut(*support, baseline), std::vector<std::string>{});
    const Rect frame = uitest::PortFrameOf(*heading);
    EXPECT_LE(uitest::CaptionTextHeight(*support, *heading), frame.bottom - frame.top)
        << "the heading's lines stand above the text box";
  }
  delete support;
  QuitAndEnd();
}

TEST_F(AppShellTest, ADamagedPreferencesFileIsKeptAsideAndTheStartGoesOnWithDefaults) {
  // A good file, to cut short.
  Start();
  CPrefsFile::GetPrefsFile()->SetValueByKey(kKey, 42L);
  QuitAndEnd();
  std::string good;
  {
    std::ifstream in(PrefsPath(), std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(good.size(), 64u);

  for (const std::string& damaged : {good.substr(0, good.size() / 2), std::string("not a preferences file\n"),
                                     std::string(3000, '\xFF')}) {
    SCOPED_TRACE(damaged.size());
    fs::remove_all(root / "config");
    fs::create_directories(root / "config");
    std::ofstream(PrefsPath(), std::ios::binary) << damaged;

    StAlertScript alerts;
    Start();
    ASSERT_NE(CPrefsFile::GetPrefsFile(), nullptr);
    long value = 0;
    EXPECT_FALSE(CPrefsFile::GetPrefsFile()->GetValueByKey(kKey, value)) << "the defaults";
    const fs::path kept = PrefsPath().string() + ".damaged";
    ASSERT_TRUE(fs::exists(kept));
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged) << "kept as it was";
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_NE(alerts.Shown()[0].message.find(kept.string()), std::string::npos) << alerts.Shown()[0].message;
    QuitAndEnd();

    // The new file works, and the next start says nothing.
    StAlertScript quiet;
    Start();
    EXPECT_TRUE(quiet.Shown().empty());
    EXPECT_FALSE(fs::exists(PrefsPath().string() + ".damaged-2"));
    QuitAndEnd();
  }
}

// The kept copy of a damaged preferences file is named whole in its alert, also in a folder
// whose name Mac Roman cannot hold.
TEST_F(AppShellTest, TheKeptCopyOfDamagedPreferencesIsNamedByItsOwnPath) {
  const fs::path config = root / "\u8A2D\u5B9A-\u00C9t\u00E9";
  fs::create_directories(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  std::ofstream(config / CQuibPrefsFile::kBundleIdentifier, std::ios::binary) << "not a preferences file\n";
  StAlertScript alerts;
  Start();
  const std::string kept = (config / CQuibPrefsFile::kBundleIdentifier).string() + ".damaged";
  ASSERT_TRUE(fs::exists(kept));
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_NE(alerts.Shown()[0].text.find("\u201C" + kept + "\u201D"), std::string::npos)
      << alerts.Shown()[0].text;
  QuitAndEnd();
}

// A log line that holds a name not in UTF-8 is valid UTF-8 whole: the name's stray bytes are
// escaped as the name is shown, and the words and the name's own UTF-8 stay as they are.
TEST_F(AppShellTest, ALogLineHoldingANameThatIsNotUTF8IsValidUTF8) {
  const std::string path = (root / "gone-\u00E9t\u00E9-\u65E5\u672C-caf\xE9.pkt").string();
  testsupport::CategoryLines lines("CSkelvarApp", log4cpp::Priority::WARN);
  lines.UseLayout(new ULog4Cpp_Layout);
  StAlertScript alerts;
  Start();
  app->ReportUnusableDocument(path, "it does not exist");
  const std::string logged = lines.Take();
  EXPECT_TRUE(IsValidUTF8(logged)) << logged;
  EXPECT_NE(logged.find("cannot open \"" + (root / "gone-\u00E9t\u00E9-\u65E5\u672C-caf\\xE9.pkt").string() +
                        "\": it does not exist\n"),
            std::string::npos)
      << logged;
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_NE(alerts.Shown()[0].text.find("gone-\u00E9t\u00E9-\u65E5\u672C-caf\\xE9.pkt\u201D cannot be opened"),
            std::string::npos)
      << alerts.Shown()[0].text;
  QuitAndEnd();
}

// A file that cannot be opened is one log line with its name's control characters
// escaped, and its alert shows the name as titles and menus do.
TEST_F(AppShellTest, AFileThatCannotBeOpenedIsOneLogLineAndItsAlertShowsItsName) {
  const std::string path = (root / "FAKE\tERROR line\nWARN forged \xE9.pkt").string();
  testsupport::CategoryLines lines("CSkelvarApp", log4cpp::Priority::WARN);
  StAlertScript alerts;
  Start();
  app->ReportUnusableDocument(path, "it does not exist");
  const std::string logged = lines.Take();
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
  EXPECT_NE(logged.find("\"" + NameForDisplay(path) + "\""), std::string::npos) << logged;
  ASSERT_EQ(alerts.Shown().size(), 1u);
  const std::string shown = "FAKE\\x09ERROR line\\x0AWARN forged \\xE9.pkt\u201D cannot be opened";
  EXPECT_NE(alerts.Shown()[0].text.find(shown), std::string::npos) << alerts.Shown()[0].text;
  QuitAndEnd();
}

// The alert of the temporary files left at earlier exits answered by the test: each call's
// looks, the rows to tick (by temporary file) and the answer.
struct StLeftSavesScript {
  explicit StLeftSavesScript(std::vector<std::string> inForget = {},
                             CLeftSavesAlert::EAnswer inAnswer = CLeftSavesAlert::EAnswer::kGoOn) {
    CLeftSavesAlert::SetScriptForTesting(
        [this, inForget, inAnswer](const std::vector<SLeftTemporaryLook>& inLooks, std::vector<bool>& ioForget) {
          shown.push_back(inLooks);
          for (size_t i = 0; i < inLooks.size(); ++i) {
            ioForget[i] = std::find(inForget.begin(), inForget.end(), inLooks[i].entry.temporary) != inForget.end();
          }
          return inAnswer;
        });
  }
  ~StLeftSavesScript() { CLeftSavesAlert::SetScriptForTesting(nullptr); }
  StLeftSavesScript(const StLeftSavesScript&) = delete;
  StLeftSavesScript& operator=(const StLeftSavesScript&) = delete;
  // The looks, in the order shown, with the state of each temporary file.
  std::map<std::string, SLeftTemporaryLook::EState> States(size_t inAlert) const {
    std::map<std::string, SLeftTemporaryLook::EState> states;
    for (const SLeftTemporaryLook& look : shown.at(inAlert)) states[look.entry.temporary] = look.state;
    return states;
  }
  std::vector<std::vector<SLeftTemporaryLook>> shown;
};

// Temporary files that saves left at exit holding their new packets are named at the next
// start, all in one alert, with the file the packets were meant for and what is there now,
// at each start while they are there; once they are gone the start says nothing and the
// record forgets them.
TEST_F(AppShellTest, TheStartTellsOfTheTemporaryFilesSavesLeftInOneAlert) {
  using EState = SLeftTemporaryLook::EState;
  FSSpec spec{};
  const fs::path file = OldSaveFile(spec);
  const fs::path other = OldSaveFile(spec, "other.pkt");
  const fs::path temporary = file.parent_path() / ".~2147483646-0.tmp";
  const fs::path second = file.parent_path() / ".~2147483646-1.tmp";
  { std::ofstream(temporary) << "new packets"; }
  { std::ofstream(second) << "new packets"; }
  ASSERT_EQ(RecordLeftTemporaries({{temporary.string(), file.string()}, {second.string(), other.string()}}),
            noErr);
  const fs::path record = root / "config" / kLeftTemporaryRecordName;
  ASSERT_TRUE(fs::exists(record));
  for (const bool there : {true, true, false}) {
    SCOPED_TRACE(there);
    if (!there) {
      fs::remove(temporary);
      fs::remove(second);
    }
    StLeftSavesScript alert;
    Start();
    if (there) {
      ASSERT_EQ(alert.shown.size(), 1u) << "one alert for all";
      ASSERT_EQ(alert.shown[0].size(), 2u);
      EXPECT_EQ(alert.shown[0][0].entry.file, file.string());
      EXPECT_EQ(alert.States(0), (std::map<std::string, EState>{{temporary.string(), EState::kThere},
                                                                 {second.string(), EState::kThere}}));
      EXPECT_EQ(CLeftSavesAlert::StateText(alert.shown[0][0]),
                "there: rename it to \u2026.pkt or delete it");
    } else {
      EXPECT_TRUE(alert.shown.empty());
    }
    EXPECT_EQ(fs::exists(record), there);
    QuitAndEnd();
  }
  fs::remove_all(file.parent_path());
}

// 36 temporary files in 12 folders, 10 of them on a disk that does not answer: one alert,
// within the look's bound, and Quit chosen at it quits (the start's alerts end with it).
TEST_F(AppShellTest, ManyTemporaryFilesLeftBehindAreOneAlertAndQuitThereQuits) {
  std::vector<SLeftTemporary> entries;
  for (int folder = 0; folder < 12; ++folder) {
    const fs::path path = root / (folder < 10 ? "far" : "near") / ("d" + std::to_string(folder));
    fs::create_directories(path);
    for (int i = 0; i < 3; ++i) {
      const fs::path temporary = path / (".~2147483646-" + std::to_string(i) + ".tmp");
      { std::ofstream(temporary) << "new packets"; }
      entries.push_back({temporary.string(), (path / "cap.pkt").string()});
    }
  }
  ASSERT_EQ(RecordLeftTemporaries(entries), noErr);
  hungpaths::StHang hang((root / "far").string());
  StAlertScript alerts({SInt32(cmd_Quit)});
  const auto start = std::chrono::steady_clock::now();
  Start();
  EXPECT_LT(std::chrono::steady_clock::now() - start, hungpaths::kLongest / 2) << "never as long as the disk holds";
  ASSERT_EQ(alerts.Shown().size(), 1u) << "one alert for all 36";
  EXPECT_EQ(alerts.Shown()[0].alertID, CLeftSavesAlert::kAlertID);
  EXPECT_NE(alerts.Shown()[0].message.find("left 36 temporary files"), std::string::npos)
      << alerts.Shown()[0].message;
  EXPECT_TRUE(RunUntil([&] { return app->GetState() == programState_Quitting; })) << "Quit at the alert quits";
  hang.Release();
  app.reset();
  EXPECT_TRUE(hungpaths::WaitUntilNoneWaits());
  EXPECT_EQ(ReadLeftTemporaries().size(), 36u) << "all kept";
}

// The disk of a recorded temporary file that does not answer never holds the start: within
// the look's bound the user is told that it does not answer, and once the disk answers, at
// idle time, what is there.
TEST_F(AppShellTest, TheStartNeverWaitsOnTheDiskOfATemporaryFileLeftBehind) {
  using EState = SLeftTemporaryLook::EState;
  const fs::path far = root / "far";
  fs::create_directories(far);
  const fs::path temporary = far / ".~2147483646-0.tmp";
  { std::ofstream(temporary) << "new packets"; }
  ASSERT_EQ(RecordLeftTemporaries({{temporary.string(), (far / "cap.pkt").string()}}), noErr);
  hungpaths::StHang hang(far.string());
  StLeftSavesScript alert;
  const auto start = std::chrono::steady_clock::now();
  Start();
  // The hung disk holds its calls for kLongest: a start that waited on it would take that
  // long and find the file there. A busy machine may slow the start, never that much.
  EXPECT_LT(std::chrono::steady_clock::now() - start, hungpaths::kLongest / 2);
  ASSERT_EQ(alert.shown.size(), 1u);
  EXPECT_EQ(alert.States(0), (std::map<std::string, EState>{{temporary.string(), EState::kUnanswered}}));
  hang.Release();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (alert.shown.size() < 2 && std::chrono::steady_clock::now() < until) app->ProcessNextEvent();
  ASSERT_EQ(alert.shown.size(), 2u) << "told at idle time once the disk answers";
  EXPECT_EQ(alert.States(1), (std::map<std::string, EState>{{temporary.string(), EState::kThere}}));
  QuitAndEnd();
  EXPECT_TRUE(hungpaths::WaitUntilNoneWaits());
  EXPECT_EQ(ReadLeftTemporaries().size(), 1u);
}

// A folder deleted for good is forgotten once the user ticks it in the alert, and not told
// again; one the user keeps (the default), as for a disk that is away, is told again, and
// once its disk is back with the file, it is there.
TEST_F(AppShellTest, AFolderGoneForGoodIsForgottenAtTheUsersWordAndOneKeptIsToldAgain) {
  using EState = SLeftTemporaryLook::EState;
  const fs::path deleted = root / "deleted";
  const fs::path disk = root / "disk" / "saves";
  const fs::path gone = deleted / ".~2147483646-0.tmp";
  const fs::path away = disk / ".~2147483646-1.tmp";
  ASSERT_EQ(RecordLeftTemporaries({{gone.string(), (deleted / "a.pkt").string()},
                                   {away.string(), (disk / "cap.pkt").string()}}),
            noErr);
  {
    StLeftSavesScript alert({gone.string()});
    Start();
    ASSERT_EQ(alert.shown.size(), 1u);
    EXPECT_EQ(alert.States(0),
              (std::map<std::string, EState>{{gone.string(), EState::kAway}, {away.string(), EState::kAway}}));
    EXPECT_TRUE(CLeftSavesAlert::MayForget(alert.shown[0][0]));
    EXPECT_EQ(CLeftSavesAlert::StateText(alert.shown[0][0]), "its folder is not there: disk not mounted?");
    QuitAndEnd();
  }
  {
    StLeftSavesScript alert;
    Start();
    ASSERT_EQ(alert.shown.size(), 1u);
    EXPECT_EQ(alert.States(0), (std::map<std::string, EState>{{away.string(), EState::kAway}}))
        << "the one kept is told again, the one forgotten not";
    QuitAndEnd();
  }
  // The forgotten one's disk was only away: back, its temporary file outlives the saves
  // into its folder.
  fs::create_directories(deleted);
  { std::ofstream(gone) << std::string(100000, 'p'); }
  const std::string bytes = "saved";
  FSSpec other{};
  ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>((deleted / "other.pkt").c_str()), &other, nullptr), fnfErr);
  ASSERT_EQ(FSpSaveFileSafely(&other, 'zkSV', 'TEXT', bytes.data(), long(bytes.size())), noErr);
  ASSERT_TRUE(fs::exists(gone)) << "nothing once told is deleted without a word";
  EXPECT_EQ(fs::file_size(gone), 100000u);
  fs::create_directories(disk);
  { std::ofstream(away) << "new packets"; }
  StLeftSavesScript alert;
  Start();
  ASSERT_EQ(alert.shown.size(), 1u);
  EXPECT_EQ(alert.States(0), (std::map<std::string, EState>{{away.string(), EState::kThere}}));
  QuitAndEnd();
}

// The alert as the user answers it: the first row's box ticked, then the alert closed one
// way or another. Only OK forgets the row; every other way out keeps it.
TEST_F(AppShellTest, TheLeftSavesAlertForgetsATickedRowAtOKOnly) {
  Start();
  SLeftTemporaryLook look;
  look.entry = {(root / "gone" / ".~2147483646-0.tmp").string(), (root / "gone" / "cap.pkt").string()};
  look.state = SLeftTemporaryLook::EState::kAway;
  look.reason = "its folder is not there";
  look.folderGone = true;
  struct SCase {
    const char* name;
    std::function<void(WindowRef)> close;
    bool forgotten;
  };
  const SCase cases[] = {
      {"Return", [](WindowRef w) { HIToolboxTesting::PostKeyCode(w, 0x24, char_Return); }, true},
      {"Escape", [](WindowRef w) { HIToolboxTesting::PostKeyCode(w, 0x35, char_Escape); }, false},
      {"Command-period", [](WindowRef w) { HIToolboxTesting::PostKey(w, '.', cmdKey); }, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Once the alert shows: a click in the first row's box, then the way out.
    class CAnswerer : public LPeriodical {
     public:
      explicit CAnswerer(std::function<void(WindowRef)> inClose) : mClose(std::move(inClose)) { StartIdling(); }
      ~CAnswerer() override { StopIdling(); }
      void SpendTime(const EventRecord&) override {
        WindowRef front = FrontWindow();
        LWindow* window = front != nullptr ? LWindow::FetchWindowObject(front) : nullptr;
        LPane* place = window != nullptr && window->IsVisible() ? window->FindPaneByID(5) : nullptr;
        if (mDone || place == nullptr) return;
        Rect frame;
        place->CalcPortFrameRect(frame);
        HIToolboxTesting::PostClick(front, Point{SInt16(frame.top + 30), SInt16(frame.left + 10)});
        mClose(front);
        mDone = true;
      }
      bool mDone = false;

     private:
      std::function<void(WindowRef)> mClose;
    } answerer(c.close);
    std::vector<std::string> forget;
    EXPECT_EQ(CLeftSavesAlert::Show({look}, forget), CLeftSavesAlert::EAnswer::kGoOn);
    EXPECT_TRUE(answerer.mDone);
    EXPECT_EQ(forget, c.forgotten ? std::vector<std::string>{look.entry.temporary} : std::vector<std::string>{});
  }
  QuitAndEnd();
}

// The text above the list shows whole however long it grows (many rows, among them rows to
// forget and rows a record put aside names), to the alert script and in the window, where
// its pane takes the wrapped text's height and the list follows below it.
TEST_F(AppShellTest, TheLeftSavesAlertShowsItsLongTextWhole) {
  Start();
  std::vector<SLeftTemporaryLook> looks(120);
  for (size_t i = 0; i < looks.size(); ++i) {
    SLeftTemporaryLook& look = looks[i];
    const fs::path folder = root / ("saves" + std::to_string(i));
    look.entry = {(folder / ".~2147483646-0.tmp").string(), (folder / "cap.pkt").string()};
    if (i % 2 == 0) {
      look.state = SLeftTemporaryLook::EState::kAway;
      look.reason = "its folder is not there";
      look.folderGone = true;
    } else {
      look.state = SLeftTemporaryLook::EState::kNamedAside;
      look.reason = (root / "config" / "left.damaged").string();
    }
  }
  const std::string whole = CLeftSavesAlert::Summary(looks);
  ASSERT_GT(whole.size(), 255u);
  ASSERT_TRUE(whole.ends_with(" A record put aside keeps its own.")) << whole;
  std::vector<std::string> forget;
  {
    StAlertScript alerts;
    CLeftSavesAlert::Show(looks, forget);
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].text, whole);
  }
  // Once the alert shows: its text, the height it takes wrapped, where its pane ends and
  // where the list begins; then OK.
  class CReader : public LPeriodical {
   public:
    CReader() { StartIdling(); }
    ~CReader() override { StopIdling(); }
    void SpendTime(const EventRecord&) override {
      WindowRef front = FrontWindow();
      LWindow* window = front != nullptr ? LWindow::FetchWindowObject(front) : nullptr;
      LPane* place = window != nullptr && window->IsVisible() ? window->FindPaneByID(5) : nullptr;
      auto* caption = window != nullptr ? dynamic_cast<LCaption*>(window->FindPaneByID(3)) : nullptr;
      if (mDone || place == nullptr || caption == nullptr) return;
      mText = caption->GetTextUTF8();
      Rect frame;
      caption->CalcPortFrameRect(frame);
      mBottom = frame.bottom;
      mHeight = frame.bottom - frame.top;
      if (caption->FocusDraw()) {
        UTextTraits::SetPortTextTraits(caption->GetTextTraitsID());
        mWrapped = UTextDrawing::MeasureUnicodeHeight(UTF8ToUTF16(mText), SInt16(frame.right - frame.left));
      }
      place->CalcPortFrameRect(frame);
      mListTop = frame.top;
      mListHeight = frame.bottom - frame.top;
      HIToolboxTesting::PostKeyCode(front, 0x24, char_Return);
      mDone = true;
    }
    bool mDone = false;
    std::string mText;
    SInt32 mBottom = 0, mHeight = 0, mListTop = 0, mListHeight = 0, mWrapped = -1;
  } reader;
  EXPECT_EQ(CLeftSavesAlert::Show(looks, forget), CLeftSavesAlert::EAnswer::kGoOn);
  ASSERT_TRUE(reader.mDone);
  EXPECT_EQ(reader.mText, whole);
  EXPECT_GT(reader.mWrapped, 0);
  EXPECT_GE(reader.mHeight, reader.mWrapped) << "the text's pane holds every line";
  EXPECT_LE(reader.mBottom, reader.mListTop) << "the list begins below it";
  EXPECT_GE(reader.mListHeight, 200) << "and keeps its height";
  QuitAndEnd();
}

// Names go into the log with their control characters escaped: a name cannot forge a line.
// A record that names files other than a save's is refused whole, told in one log line and
// kept aside, and no alert names its files.
TEST_F(AppShellTest, TheLogShowsNamesEscapedAndADamagedRecordIsOneLogLine) {
  const fs::path folder = root / "saves";
  fs::create_directories(folder);
  const fs::path temporary = folder / ".~2147483646-0.tmp";
  { std::ofstream(temporary) << "new packets"; }
  ASSERT_EQ(RecordLeftTemporaries({{temporary.string(), (folder / "cap\nWARN injected.pkt").string()}}), noErr);
  {
    testsupport::CategoryLines lines("CSkelvarApp", log4cpp::Priority::INFO);
    StAlertScript alerts;
    Start();
    EXPECT_EQ(alerts.Shown().size(), 1u);
    const std::string logged = lines.Take();
    EXPECT_NE(logged.find("cap\\x0AWARN injected.pkt"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("\nWARN injected"), std::string::npos) << logged;
    QuitAndEnd();
  }
  const fs::path record = root / "config" / kLeftTemporaryRecordName;
  const std::string damaged = std::string("/etc/passwd") + '\0' + "/etc/shadow" + '\0';
  { std::ofstream(record, std::ios::binary) << damaged; }
  testsupport::CategoryLines lines("CSkelvarApp", log4cpp::Priority::WARN);
  StAlertScript alerts;
  Start();
  EXPECT_TRUE(alerts.Shown().empty());
  const std::string logged = lines.Take();
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
  EXPECT_NE(logged.find("is not used: it is damaged"), std::string::npos) << logged;
  const fs::path aside = record.string() + kLeftTemporaryDamagedSuffix;
  EXPECT_NE(logged.find("it is kept as \"" + aside.string() + "\""), std::string::npos) << logged;
  std::ifstream in(aside, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
  EXPECT_FALSE(fs::exists(record));
  QuitAndEnd();
}

// A record of temporary files that others may write is not used: the start puts it aside,
// the log says why and where, and the alert names its files as named by it, once.
TEST_F(AppShellTest, TheStartRefusesARecordOthersMayWriteWithALogLine) {
  FSSpec spec{};
  const fs::path file = OldSaveFile(spec);
  const fs::path temporary = file.parent_path() / ".~2147483646-0.tmp";
  { std::ofstream(temporary) << "new packets"; }
  ASSERT_EQ(RecordLeftTemporaries({{temporary.string(), file.string()}}), noErr);
  const fs::path record = root / "config" / kLeftTemporaryRecordName;
  ASSERT_EQ(::chmod(record.c_str(), 0666), 0);
  testsupport::CategoryLines lines("CSkelvarApp", log4cpp::Priority::WARN);
  {
    StLeftSavesScript alert;
    Start();
    ASSERT_EQ(alert.shown.size(), 1u);
    ASSERT_EQ(alert.shown[0].size(), 1u);
    EXPECT_EQ(alert.shown[0][0].entry.temporary, temporary.string());
    const std::string aside = record.string() + kLeftTemporaryDamagedSuffix;
    EXPECT_EQ(CLeftSavesAlert::StateText(alert.shown[0][0]),
              "named by \u201C" + fs::path(aside).filename().string() + "\u201D");
    EXPECT_FALSE(CLeftSavesAlert::MayForget(alert.shown[0][0]));
    const std::string logged = lines.Take();
    EXPECT_NE(logged.find(record.string() + "\", is not used: other users may write it; it is kept as \"" + aside),
              std::string::npos)
        << logged;
    QuitAndEnd();
  }
  StLeftSavesScript alert;
  Start();
  EXPECT_TRUE(alert.shown.empty()) << "told once";
  EXPECT_TRUE(fs::exists(temporary));
  QuitAndEnd();
  fs::remove_all(file.parent_path());
}

TEST_F(AppShellTest, TheSplashIsDrawnWhenShownBeforeAnyEventLoopRuns) {
  CSplashWindow splash;
  splash.Show();
  // Start-up goes on at once: what the window shows now is all it shows.
  host::HostRaster& image = splash.GetWindow()->HostWindow().Raster();
  int dark = 0;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) dark += (image.PixelAt(x, y) & 0xFF) < 0x80;
  }
  EXPECT_GT(dark, 100) << "the name and the start-up step are drawn";
  EXPECT_TRUE(hitoolbox::IsWindowExposed(splash.GetWindow()));
}

// Save… into a folder the user may not write: an alert names the file and says why, and
// nothing is thrown out of the command.
TEST_F(AppShellTest, SupportReportThatCannotBeSavedSaysSo) {
  Start();
  NullPluginStore store;
  CPluginManager plugins(nullptr, &store);
  ASSERT_TRUE(app->ObeyCommand(CSkelvarApp::cmd_SupportWindow, nullptr));
  auto* support = dynamic_cast<CSupportWindow*>(app->GetSupportWindow());
  ASSERT_NE(support, nullptr);
  const fs::path locked = root / "locked";
  fs::create_directories(locked);
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  // Failure bits: 1 no alert or more than one, 2 the alert lacks the name or the reason,
  // 4 something was thrown out of the command.
  ASSERT_TRUE(testsupport::AnotherUserReaches({locked}));
  const int failed = testsupport::AsAnotherUser([&] {
    int bits = 0;
    try {
      StAlertScript alerts;
      NavTesting::ScriptChoice((locked / "Skelvar Support").string());
      support->ListenToMessage(CSupportWindow::msg_Save, nullptr);
      if (alerts.Shown().size() != 1) return 1;
      const std::string& text = alerts.Shown().front().message;
      if (text != "The file \xD2Skelvar Support\xD3 could not be saved (permission denied).") {
        std::fprintf(stderr, "alert: %s\n", text.c_str());
        bits |= 2;
      }
    } catch (...) {
      bits |= 4;
    }
    return bits;
  });
  EXPECT_EQ(failed, 0);
  EXPECT_TRUE(fs::is_empty(locked));
  ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
  delete support;
  QuitAndEnd();
}

TEST_F(AppShellTest, SupportReportReplacesAnOldFileWhole) {
  const fs::path target = root / "Skelvar Support";
  { std::ofstream(target) << std::string(5000, 'x'); }
  FSSpec spec{};
  ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(target.c_str()), &spec, nullptr), noErr);
  const std::string report = "Support information:\n\nshort\n";
  CSupportWindow::WriteTextFile(spec, report);

  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), report);
  FInfo info{};
  ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
  if (info.fdType != 0) {  // where the file system keeps types
    EXPECT_EQ(info.fdType, FOUR_CHAR_CODE("TEXT"));
    EXPECT_EQ(info.fdCreator, FOUR_CHAR_CODE("????"));
  }
  // Nothing else is left in the folder.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(root)) entries += entry.path().filename() != "config";
  EXPECT_EQ(entries, 1);
}

// Twenty records of 100 bytes, 116 in a packet file.
void FillBuffer(CHandlePacketBuffer& buffer) {
  for (int i = 0; i < 20; ++i) {
    std::vector<UInt8> block(16 + 100);
    std::fill(block.begin() + 16, block.end(), UInt8(i));
    auto* record = reinterpret_cast<QuibPacket7*>(block.data());
    record->fPacketLength = 100;
    record->fTimeStamp = UInt64(1000 + i) * 1000000;
    CPacket packet;
    packet.SetPacket(0, 0, record, nullptr, false, 0, nullptr);
    ASSERT_EQ(buffer.WritePacket(&packet, 0, 0), noErr);
  }
}

void WaitForTheSavesLetGoOf() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (CHandlePacketBuffer::RunningLetGoWrites() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A save of a full buffer that a window let go of is the program's until it ends: Quit
// names its file and waits for it, or cuts it when the user quits at once. The file is
// then whole, or as it was before that save with no temporary file beside it, and the
// alert says which. Both show the file's name as every name is shown (a tab escaped, not a
// gap).
TEST_F(AppShellTest, QuitWaitsForASaveLetGoOfOrCutsItWhenAskedTo) {
  for (const bool atOnce : {false, true}) {
    SCOPED_TRACE(atOnce ? "quit at once" : "quit waits");
    FSSpec spec{};
    const fs::path file = OldSaveFile(spec, "cap\there \xE9.pkt");
    // The disk answers a little late, or not before the test lets it.
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    CHandlePacketBuffer::SetWriteStartHook([&gate, &opened, &open, atOnce] {
      std::unique_lock lock(gate);
      opened.wait_for(lock, atOnce ? std::chrono::milliseconds(60000) : std::chrono::milliseconds(300),
                      [&] { return open; });
    });
    Start();
    {
      CHandlePacketBuffer buffer(0, 1 << 16);
      ASSERT_NO_FATAL_FAILURE(FillBuffer(buffer));
      ASSERT_TRUE(buffer.StartWriteToFile(spec, 1 << 30, false));
      CHandlePacketBuffer::SetWriteStartHook(nullptr);
      ASSERT_TRUE(buffer.LetGoOfWrite());  // as a window closed over it does
    }
    StAlertScript alerts({atOnce ? UAlertUtils::kAlertFirstChoice : UAlertUtils::kAlertCancel});
    QuitAndEnd();
    ASSERT_GE(alerts.Shown().size(), 1u);
    EXPECT_NE(alerts.Shown()[0].text.find("still being saved to \u201C" "cap\\x09here \\xE9.pkt\u201D"),
              std::string::npos)
        << alerts.Shown()[0].text;
    if (atOnce) {
      ASSERT_EQ(alerts.Shown().size(), 2u);
      EXPECT_NE(alerts.Shown()[1].text.find("\u201C" "cap\\x09here \\xE9.pkt\u201D was cut: the file stays as it was "
                                            "before it"),
                std::string::npos)
          << alerts.Shown()[1].text;
      std::ifstream in(file);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    } else {
      EXPECT_EQ(alerts.Shown().size(), 1u);
      EXPECT_EQ(CHandlePacketBuffer::RunningLetGoWrites(), 0);
      EXPECT_EQ(fs::file_size(file), 50u + 20 * 116);
    }
    {
      std::lock_guard lock(gate);
      open = true;
    }
    opened.notify_all();
    WaitForTheSavesLetGoOf();
    ASSERT_EQ(CHandlePacketBuffer::RunningLetGoWrites(), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file";
    if (atOnce) {
      EXPECT_EQ(fs::file_size(file), 3u) << "the cut save wrote nothing after all";
    }
    fs::remove_all(file.parent_path());
  }
}

// The line that names the saves Quit waits for or cuts holds each name with its control
// characters escaped: a name cannot forge a line.
TEST_F(AppShellTest, QuitNamesTheSavesLetGoOfInOneLogLine) {
  const std::string name = "cap\x01\nWARN forged line.pkt";
  FSSpec spec{};
  const fs::path file = OldSaveFile(spec, name);
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  CHandlePacketBuffer::SetWriteStartHook([&gate, &opened, &open] {
    std::unique_lock lock(gate);
    opened.wait_for(lock, std::chrono::seconds(60), [&] { return open; });
  });
  Start();
  {
    CHandlePacketBuffer buffer(0, 1 << 16);
    ASSERT_NO_FATAL_FAILURE(FillBuffer(buffer));
    ASSERT_TRUE(buffer.StartWriteToFile(spec, 1 << 30, false));
    CHandlePacketBuffer::SetWriteStartHook(nullptr);
    ASSERT_TRUE(buffer.LetGoOfWrite());
  }
  testsupport::CategoryLines lines("CSkelvarApp", log4cpp::Priority::INFO);
  StAlertScript alerts({UAlertUtils::kAlertFirstChoice});
  QuitAndEnd();
  {
    std::lock_guard lock(gate);
    open = true;
  }
  opened.notify_all();
  WaitForTheSavesLetGoOf();
  const std::string logged = lines.Take();
  EXPECT_NE(logged.find("quitting at once over saves to \u201C" + NameForDisplay(name) + "\u201D"),
            std::string::npos)
      << logged;
  EXPECT_EQ(logged.find("\nWARN forged"), std::string::npos) << logged;
  fs::remove_all(file.parent_path());
}

// A replace held while its new file takes the old one's name can no longer be cut: quitting
// at once says so and lets it end, and the file then holds the new packets. The alert names
// the file and the temporary file whole, also a file name of 60 characters.
std::mutex gRenameGate;
std::condition_variable gRenameOpened;
bool gRenameHeld = false;
bool gRenameOpen = false;

TEST_F(AppShellTest, QuitAtOnceTellsOfASaveAlreadyPuttingItsFileInPlace) {
  for (const std::string& name : {std::string("cap.pkt"), std::string(56, 'n') + ".pkt"}) {
    SCOPED_TRACE(name);
    {
      std::lock_guard lock(gRenameGate);
      gRenameHeld = false;
      gRenameOpen = false;
    }
    FSSpec spec{};
    const fs::path file = OldSaveFile(spec, name);
    StSafeSave::SetStageHookForTesting([](StSafeSave::Stage stage, const std::string&) {
      if (stage != StSafeSave::Stage::BeforeRename) return;
      std::unique_lock lock(gRenameGate);
      gRenameHeld = true;
      gRenameOpened.notify_all();
      gRenameOpened.wait_for(lock, std::chrono::seconds(60), [] { return gRenameOpen; });
    });
    struct StUnhook {
      ~StUnhook() {
        {
          std::lock_guard lock(gRenameGate);
          gRenameOpen = true;
        }
        gRenameOpened.notify_all();
        WaitForTheSavesLetGoOf();
        StSafeSave::SetStageHookForTesting(nullptr);
      }
    } unhook;
    Start();
    {
      CHandlePacketBuffer buffer(0, 1 << 16);
      ASSERT_NO_FATAL_FAILURE(FillBuffer(buffer));
      ASSERT_TRUE(buffer.StartWriteToFile(spec, 1 << 30, false));
      {
        std::unique_lock lock(gRenameGate);
        ASSERT_TRUE(gRenameOpened.wait_for(lock, std::chrono::seconds(60), [] { return gRenameHeld; }));
      }
      ASSERT_TRUE(buffer.LetGoOfWrite());
    }
    StAlertScript alerts({UAlertUtils::kAlertFirstChoice});
    QuitAndEnd();
    ASSERT_EQ(alerts.Shown().size(), 2u);
    EXPECT_NE(alerts.Shown()[0].message.find("still being saved to \xD2" + name + "\xD3."), std::string::npos)
        << alerts.Shown()[0].message;
    const std::string& told = alerts.Shown()[1].message;
    EXPECT_NE(told.find("\xD2" + name + "\xD3 was already putting its packets in place: it ends first"),
              std::string::npos)
        << told;
    // Should the rename outlast the exit's bound, the alert has said where the new packets are.
    const std::string temporary = "\xD2.~" + std::to_string(::getpid()) + "-";
    const size_t at = told.find("the file stays as it was and " + temporary);
    ASSERT_NE(at, std::string::npos) << told;
    EXPECT_NE(told.find(".tmp\xD3 beside it holds the new packets.", at), std::string::npos) << told;
    {
      std::lock_guard lock(gRenameGate);
      gRenameOpen = true;
    }
    gRenameOpened.notify_all();
    WaitForTheSavesLetGoOf();
    ASSERT_EQ(CHandlePacketBuffer::RunningLetGoWrites(), 0);
    EXPECT_EQ(fs::file_size(file), 50u + 20 * 116) << "the save ended whole";
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file";
    fs::remove_all(file.parent_path());
  }
}

// Quitting at once over a save whose disk stops answering in the middle of its packets
// does not wait for the disk: the alert names the file and says what it may hold until the
// disk answers, and the write then undoes what it wrote.
TEST_F(AppShellTest, QuitAtOnceOverASaveWhoseDiskDoesNotAnswerSaysWhatTheFileMayHold) {
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "append" : "replace");
    FSSpec spec{};
    const fs::path file = OldSaveFile(spec);
    if (append) {
      // A packet file of its own to append to.
      CHandlePacketBuffer first(0, 1 << 16);
      ASSERT_NO_FATAL_FAILURE(FillBuffer(first));
      LFile target(spec);
      ASSERT_EQ(first.WriteToFile(target, 1 << 30, false), noErr);
    }
    const std::uintmax_t sizeBefore = fs::file_size(file);
    std::mutex gate;
    std::condition_variable changed;
    bool held = false;
    bool open = false;
    CHandlePacketBuffer::SetWritePieceHook([&] {
      std::unique_lock lock(gate);
      held = true;
      changed.notify_all();
      changed.wait_for(lock, std::chrono::seconds(60), [&] { return open; });
    });
    Start();
    {
      CHandlePacketBuffer buffer(0, 1 << 16);
      ASSERT_NO_FATAL_FAILURE(FillBuffer(buffer));
      ASSERT_TRUE(buffer.StartWriteToFile(spec, 1 << 30, append));
      CHandlePacketBuffer::SetWritePieceHook(nullptr);
      {
        std::unique_lock lock(gate);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return held; }));
      }
      ASSERT_TRUE(buffer.LetGoOfWrite());
    }
    StAlertScript alerts({UAlertUtils::kAlertFirstChoice});
    const auto start = std::chrono::steady_clock::now();
    QuitAndEnd();
    EXPECT_LT(std::chrono::steady_clock::now() - start, CHandlePacketBuffer::kCutAnswerBound + std::chrono::seconds(3));
    ASSERT_EQ(alerts.Shown().size(), 2u);
    const std::string& told = alerts.Shown()[1].message;
    EXPECT_NE(told.find("\xD2" "cap.pkt\xD3 was cut, but its disk does not answer"), std::string::npos) << told;
    EXPECT_NE(told.find(append ? "Its header counts only the packets it held before it"
                               : "the file stays as it was before it, and \xD2.~"),
              std::string::npos)
        << told;
    {
      std::lock_guard lock(gate);
      open = true;
    }
    changed.notify_all();
    WaitForTheSavesLetGoOf();
    ASSERT_EQ(CHandlePacketBuffer::RunningLetGoWrites(), 0);
    EXPECT_EQ(fs::file_size(file), sizeBefore) << "the write undid what it wrote";
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file";
    fs::remove_all(file.parent_path());
  }
}

// A save let go of that fails is told, with the file, the reason and the packets not saved:
// at idle time while the program runs, else at Quit, once.
TEST_F(AppShellTest, ASaveLetGoOfThatFailsIsToldWhileTheProgramRunsOrAtQuit) {
  for (const bool idle : {true, false}) {
    SCOPED_TRACE(idle ? "while running" : "at quit");
    FSSpec spec{};
    const fs::path file = OldSaveFile(spec);
    fs::remove(file);
    std::mutex gate;
    std::condition_variable changed;
    bool held = false;
    bool open = false;
    CHandlePacketBuffer::SetWriteStartHook([&] {
      std::unique_lock lock(gate);
      held = true;
      changed.notify_all();
      changed.wait_for(lock, std::chrono::seconds(60), [&] { return open; });
    });
    Start();
    StAlertScript alerts;
    {
      CHandlePacketBuffer buffer(0, 1 << 16);
      ASSERT_NO_FATAL_FAILURE(FillBuffer(buffer));
      ASSERT_TRUE(buffer.StartWriteToFile(spec, 1 << 30, false));
      CHandlePacketBuffer::SetWriteStartHook(nullptr);
      {
        std::unique_lock lock(gate);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return held; }));
      }
      ASSERT_TRUE(buffer.LetGoOfWrite());
    }
    // A folder takes the file's name before the save goes on.
    fs::create_directory(file);
    {
      std::lock_guard lock(gate);
      open = true;
    }
    changed.notify_all();
    WaitForTheSavesLetGoOf();
    if (idle) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (alerts.Shown().empty() && std::chrono::steady_clock::now() < until) app->ProcessNextEvent();
      ASSERT_EQ(alerts.Shown().size(), 1u) << "told while the program runs";
    }
    QuitAndEnd();
    ASSERT_EQ(alerts.Shown().size(), 1u) << "told once";
    EXPECT_EQ(alerts.Shown()[0].message,
              "The save to \xD2" "cap.pkt\xD3 that went on by itself failed (a folder is at that name): 20 packets "
              "were not saved.");
    fs::remove_all(file.parent_path());
  }
}

// Whether the thread is gone from the process, waiting for it at most the bound.
bool ThreadEnds(pid_t inThread, std::chrono::seconds inBound) {
  const fs::path task = "/proc/self/task/" + std::to_string(inThread);
  const auto until = std::chrono::steady_clock::now() + inBound;
  while (fs::exists(task)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Every save let go of that fails is told at Quit, whatever the moment it fails: also one
// that fails while Quit takes those that failed before it. A save that had failed when it
// was let go of is not said to have gone on by itself.
TEST_F(AppShellTest, QuitTellsOfEverySaveLetGoOfThatFailsWhateverTheMoment) {
  const fs::path folder = root / "saves";
  fs::create_directories(folder);
  const auto spec = [&](const char* inName) {
    FSSpec made{};
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>((folder / inName).c_str()), &made, nullptr);
    return made;
  };
  // The running one, held before it writes; it fails at the file's size limit without a
  // line of its own.
  std::mutex gate;
  std::condition_variable changed;
  bool held = false;
  bool open = false;
  std::atomic<pid_t> runner{0};
  CHandlePacketBuffer::SetWriteStartHook([&] {
    std::unique_lock lock(gate);
    runner = pid_t(::gettid());
    held = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return open; });
  });
  const auto release = [&] {
    {
      std::lock_guard lock(gate);
      open = true;
    }
    changed.notify_all();
  };
  struct StRelease {
    std::function<void()> release;
    ~StRelease() {
      release();
      WaitForTheSavesLetGoOf();
    }
  } atEnd{release};
  {
    CHandlePacketBuffer running(0, 1 << 16);
    ASSERT_NO_FATAL_FAILURE(FillBuffer(running));
    ASSERT_TRUE(running.StartWriteToFile(spec("running.pkt"), 10, false));
    CHandlePacketBuffer::SetWriteStartHook(nullptr);
    {
      std::unique_lock lock(gate);
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return held; }));
    }
    ASSERT_TRUE(running.LetGoOfWrite());
  }
  // The one that had failed when it was let go of: a folder at its name.
  fs::create_directory(folder / "failed.pkt");
  {
    CHandlePacketBuffer failed(0, 1 << 16);
    ASSERT_NO_FATAL_FAILURE(FillBuffer(failed));
    ASSERT_TRUE(failed.StartWriteToFile(spec("failed.pkt"), 1 << 30, false));
    ASSERT_TRUE(failed.WaitForWrite(std::chrono::seconds(60)));
    ASSERT_TRUE(failed.LetGoOfWrite());
  }
  // While Quit tells of the failed one, the running one fails and ends.
  bool ended = false;
  log4cpp::Category& log = log4cpp::Category::getInstance("CHandlePacketBuffer");
  auto* calling = new testsupport::CallingAppender([&](const std::string& inLine) {
    if (inLine.find("failed.pkt") == std::string::npos || std::exchange(ended, true)) return;
    release();
    EXPECT_TRUE(ThreadEnds(runner.load(), std::chrono::seconds(60)));
  });
  log.addAppender(calling);
  struct StDetach {
    log4cpp::Category& log;
    log4cpp::Appender* appender;
    ~StDetach() { log.removeAppender(appender); }
  } detach{log, calling};
  StAlertScript alerts;
  CSkelvarApp::EndLetGoSaves();
  EXPECT_TRUE(ended);
  std::vector<std::string> told;
  for (const auto& shown : alerts.Shown()) told.push_back(shown.message);
  EXPECT_EQ(told, (std::vector<std::string>{
                      "The save to \xD2"
                      "failed.pkt\xD3 failed (a folder is at that name): 20 packets were not saved.",
                      "The save to \xD2"
                      "running.pkt\xD3 that went on by itself reached the file's size limit: 20 "
                      "packets were not saved."}));
}

}  // namespace

// A name too long for its place keeps its start and its end with the extension, never
// cutting a character in two; one that fits stays whole.
// Quit while e-mail actions' sendings wait on a server that never answers and their
// failures are held: what is held is told in one alert that says the program quits, no
// sending goes on while it is up, and the quit ends within seconds of its answer.
TEST_F(AppShellTest, QuitTellsWhatIsHeldInOneAlertAndEndsSoonAfterIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs the fixture again, in a scratch folder of its own that it removes.
  const auto leave = [&](int inCode) {
    std::error_code ignored;
    fs::remove_all(root, ignored);
    std::exit(inCode);
  };
  const auto child = [&] {
    // Connections wait in its queue, never answered.
    const int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(peer, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(peer, 64) != 0 ||
        getsockname(peer, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      leave(2);
    }
    CEMailAction::SetSMTPPort(ntohs(address.sin_port));
    Start();
    StAlertScript alerts;
    const int actions = 10;
    std::vector<std::unique_ptr<CEMailAction>> mail;
    for (int i = 0; i < actions; ++i) {
      mail.push_back(std::make_unique<CEMailAction>("admin@example.org", "skelvar@example.org", "127.0.0.1"));
      mail.back()->SetName("MX " + std::to_string(i));
      mail.back()->DoNotify("link down", nullptr, 3, nullptr);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (UActionThreads::CountRunning() < actions && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int sending = UActionThreads::CountRunning();
    UReporter::HoldReports(true);
    for (int i = 0; i < actions; ++i) {
      for (int n = 0; n < 3; ++n) {
        UReporter::Error(
            "Result from email action \"MX " + std::to_string(i) + "\"\nResult: 550 5.7.1 refused",
            "mail " + std::to_string(i));
      }
    }
    int sendingWhileUp = -1;
    std::chrono::steady_clock::time_point answered{};
    alerts.WhileUp([&](size_t) {
      sendingWhileUp = UActionThreads::CountRunning();
      answered = std::chrono::steady_clock::now();
    });
    QuitAndEnd();
    const double ending = std::chrono::duration<double>(std::chrono::steady_clock::now() - answered).count();
    const bool ok = sending == actions && alerts.Shown().size() == 1 &&
                    alerts.Shown()[0].message.rfind(
                        "Skelvar is quitting. Not told yet (10):\nResult from email "
                        "action \"MX 0\" (3 times)\n",
                        0) == 0 &&
                    sendingWhileUp == 0 && ending < 10;
    if (!ok) {
      std::fprintf(stderr, "%d sending, %zu alerts, %d sending while up, ended %g s after the answer\n",
                   sending, alerts.Shown().size(), sendingWhileUp, ending);
      for (const SShownAlert& alert : alerts.Shown())
        std::fprintf(stderr, "alert: %s\n", alert.message.c_str());
    }
    leave(ok ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// The list's columns show names as every name is shown: stray bytes and control
// characters escaped, never a gap or a sign for what cannot be drawn.
TEST(LeftSavesAlert, ARowShowsItsNamesAsEveryNameIsShown) {
  SLeftTemporaryLook look;
  look.entry.temporary = "/saves/.~2147483646-0\t.tmp";
  look.entry.file = "/saves/caf\xE9\tmeant.pkt";
  look.state = SLeftTemporaryLook::EState::kNamedAside;
  look.reason = "/prefs/record\n\xE9.aside";
  const std::array<std::string, 3> row = CLeftSavesAlert::RowTexts(look);
  EXPECT_EQ(row[0], "/saves/.~2147483646-0\\x09.tmp");
  EXPECT_EQ(row[1], "caf\\xE9\\x09meant.pkt");
  EXPECT_EQ(row[2], "named by \u201Crecord\\x0A\\xE9.aside\u201D");
}

TEST(LeftSavesAlert, ALongNameIsShortenedInItsMiddleKeepingItsExtension) {
  const auto fitsIn = [](size_t inMost) {
    return [inMost](const std::string& text) {
      size_t characters = 0;
      for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      return characters <= inMost;
    };
  };
  const struct {
    std::string name;
    size_t most;
    std::string shown;
  } cases[] = {
      {"cap.pkt", 20, "cap.pkt"},
      {"abcdefghijklmnopqrstuvwxyz.pkt", 15, "abcdefg\u2026xyz.pkt"},
      {"Gr\u00F6\u00DFe \u00FCber alles und noch mehr.pkt", 12, "Gr\u00F6\u00DFe \u2026r.pkt"},
      {"\u65E5\u672C\u8A9E\u306E\u30AD\u30E3\u30D7\u30C1\u30E3.pkt", 9, "\u65E5\u672C\u8A9E\u306E\u2026.pkt"},
  };
  for (const auto& c : cases) {
    const std::string shown = CLeftSavesAlert::Shortened(c.name, fitsIn(c.most));
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_TRUE(fitsIn(c.most)(shown)) << shown;
  }
  // A width nothing fits leaves the ellipsis, also of an empty name or one of stray bytes.
  const auto never = [](const std::string&) { return false; };
  for (const std::string& name : {std::string(), std::string("a"), std::string("caf\xE9.pkt")}) {
    EXPECT_EQ(CLeftSavesAlert::Shortened(name, never), name.size() > 1 ? "\u2026" : name) << name;
  }
}
