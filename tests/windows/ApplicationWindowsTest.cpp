// The application with its real hub and windows: quitting with a packet document, a
// capture window and decode windows open; the hub's commands from a packet document's
// window; the recent-files menu; the Window menu and its Zoom.
#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/CPrefsFile.h"
#include "app/CQuibPrefsFile.h"
#include "app/CCaptureSession.h"
#include "app/CQuibSetup.h"
#include "app/CSkelvarApp.h"
#include "app/UPrefsFile.h"
#include "capture/CInterface.h"
#include "foundation/StringUtils.h"
#include "packets/CHandlePacketBuffer.h"
#include "packets/files/CSkelvarFileBuffer.h"
#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/hitoolbox/Menus.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/host/HostTesting.h"
#include "platform/host/HostWindow.h"
#include "platform/powerplant/LFile.h"
#include "platform/powerplant/LFileStream.h"
#include "platform/ppgui/LMenu.h"
#include "platform/ppgui/LMenuBar.h"
#include "platform/ppgui/LMultiPanelView.h"
#include "platform/ppgui/LScrollBar.h"
#include "platform/ppgui/LScrollerView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UDesktop.h"
#include "platform/resources/Resources.h"
#include "tests/app/ScratchHome.h"
#include "tests/windows/WindowsTestSupport.h"
#include "ui/UAlertUtils.h"
#include "ui/UAlertUtilsTesting.h"
#include "ui/UWindowState.h"
#include "windows/CEditPacketDialog.h"
#include "windows/CPacketBufferView.h"
#include "windows/CPacketDocument.h"
#include "windows/CPacketListView.h"
#include "windows/CPacketWindow.h"
#include "windows/CSelectWindow.h"
#include "statviews/CStatDetailsView.h"
#include "stats/CEntityTable.h"
#include "stats/CStatContext.h"
#include "names/SNameTableEntry.h"
#include "ui/CDividerPane.h"
#include "ui/CListView.h"
#include "tests/support/ApplicationLeftovers.h"
#include "tests/support/InstalledUIs.h"

namespace fs = std::filesystem;

namespace {

using wintest::kBaseTime;
using wintest::OwnedPacket;
using wintest::TcpFrame;

// An adapter that sends nowhere.
class QuietAdapter : public CInterface {
 protected:
  void InternalSendPacket(UInt8*, UInt16, UInt8) override {}
};

class TestApp : public CSkelvarApp {
 public:
  using CSkelvarApp::Initialize;
  using CSkelvarApp::MakeMenuBar;
};

FSSpec FileSpecOf(const std::string& inPath) {
  FSSpec spec{};
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(inPath.c_str()), &spec, nullptr);
  return spec;
}

std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// The texts of a menu's items from inFirst on, in UTF-8.
std::set<std::string> MenuItemTexts(MenuRef inMenu, MenuItemIndex inFirst) {
  std::set<std::string> texts;
  for (MenuItemIndex item = inFirst; item <= CountMenuItems(inMenu); ++item) {
    CFStringRef text = nullptr;
    if (CopyMenuItemTextAsCFString(inMenu, item, &text) != noErr) continue;
    char utf8[1024];
    if (CFStringGetCString(text, utf8, sizeof utf8, kCFStringEncodingUTF8)) texts.insert(utf8);
    CFRelease(text);
  }
  return texts;
}

class ApplicationWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = std::make_unique<StScratchHome>("app-windows");
    SkelvarSetMainBundlePath(SKELVAR_BUNDLE_DIR "/..");
    ASSERT_NE(CSkelvarApp::OpenApplicationResFile(), -1);
    savedFactory = IQuibSetup::GetFactory();
    CQuibSetup::InstallFactory();
    alerts = std::make_unique<StAlertScript>();
  }
  void TearDown() override {
    app.reset();
    EndApplicationLeftovers();
    IQuibSetup::SetFactory(savedFactory);
    gAppResFile = -1;
    alerts.reset();
    home.reset();
  }

  // What Run does before its loop, with no adapter chooser at launch, no buffer options
  // asked for new windows and, unless the preferences are a new user's, no question
  // before unsaved packets go.
  void Start(bool inNewUsersQuestion = false) {
    app = std::make_unique<TestApp>();
    CPrefsFile* prefs = CSkelvarApp::GetPrefsFile();
    UPrefsFile::SetShowSelectInterfaceOnLaunch(false);
    prefs->SetValueByKey("ask buffer options on new", false);
    if (!inNewUsersQuestion) prefs->SetValueByKey("ask discard", 0L);
    prefs->SetValueByKey("default buffer size", 1L << 20);
    app->MakeMenuBar();
    app->Initialize();
    hub = dynamic_cast<CQuibSetup*>(app->GetQuibSetup(false));
    ASSERT_NE(hub, nullptr);
  }
  void Turns(int inCount) {
    for (int turn = 0; turn < inCount; ++turn) app->ProcessNextEvent();
  }
  void QuitAndEnd() {
    ASSERT_TRUE(HIToolboxTesting::ChooseMenuCommand(cmd_Quit));
    for (int turn = 0; turn < 50 && app->GetState() != programState_Quitting; ++turn) app->ProcessNextEvent();
    EXPECT_EQ(app->GetState(), programState_Quitting);
    app.reset();
    hub = nullptr;
  }

  // A packet file of the program's own format with the TCP frames.
  FSSpec PacketFile(const std::string& inName, int inCount) {
    const fs::path path = home->Root() / inName;
    { std::ofstream create(path); }
    CHandlePacketBuffer buffer(kMediaType_Ethernet, 1 << 20);
    for (int i = 0; i < inCount; ++i) {
      OwnedPacket packet(TcpFrame(UInt8(1 + i % 5), 7, UInt16(2000 + i), 443), kBaseTime + UInt64(i) * 1000);
      EXPECT_EQ(buffer.WritePacket(&packet.Packet(), 0, 0), noErr);
    }
    FSSpec spec{};
    EXPECT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr), noErr);
    LFile file(spec);
    EXPECT_EQ(buffer.WriteToFile(file, 1 << 20, false), noErr);
    return spec;
  }

  std::vector<CPacketDocument*> Documents() {
    std::vector<CPacketDocument*> found;
    for (LCommander* sub : hub->GetSubCommanders()) {
      if (auto* document = dynamic_cast<CPacketDocument*>(sub)) found.push_back(document);
    }
    return found;
  }
  static CPacketListView& ListOf(CPacketDocument& inDocument) {
    CPacketBufferView& view = *inDocument.GetPacketBufferView();
    EventRecord event{};
    view.SpendTime(event);
    return *view.GetPacketListView();
  }
  static bool Enabled(LCommander& inTarget, CommandT inCommand) {
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    inTarget.ProcessCommandStatus(inCommand, enabled, usesMark, mark, name);
    return enabled;
  }

  std::unique_ptr<StScratchHome> home;
  std::unique_ptr<StAlertScript> alerts;
  StInstalledUIs installed;
  std::unique_ptr<TestApp> app;
  CQuibSetup* hub = nullptr;
  IQuibSetup::Factory savedFactory = nullptr;
};

// Everything goes before the hub it uses; under the address sanitizer a list or window
// that reached a deleted hub ends the test.
TEST_F(ApplicationWindowsTest, QuittingWithADocumentACaptureWindowAndDecodeWindowsOpenEndsCleanly) {
  Start();
  FSSpec file = PacketFile("quit.pkt", 12);
  app->OpenDocument(&file);
  ASSERT_EQ(Documents().size(), 1u);
  CPacketListView& documentList = ListOf(*Documents()[0]);
  ASSERT_EQ(documentList.GetCount(), 12);
  ASSERT_NE(CPacketWindow::DecodePacketInNewWindow(&documentList, &documentList, 3, hub), nullptr);

  hub->SetInterface(new QuietAdapter);
  ASSERT_TRUE(hub->ObeyCommand(cmd_New, nullptr));
  ASSERT_EQ(hub->GetCaptureSessions().size(), 1u);
  const CCaptureSession& capture = *hub->GetCaptureSessions()[0];
  OwnedPacket packet(TcpFrame(1, 2, 3, 4), kBaseTime);
  ASSERT_EQ(capture.GetBuffer()->WritePacket(&packet.Packet(), 0, 0), noErr);
  auto* captureView = dynamic_cast<CPacketBufferView*>(capture.GetWindow()->FindPaneByID(CPacketDocument::kPacketBufferViewPane));
  ASSERT_NE(captureView, nullptr);
  EventRecord event{};
  captureView->SpendTime(event);
  CPacketListView& captureList = *captureView->GetPacketListView();
  ASSERT_EQ(captureList.GetCount(), 1);
  ASSERT_NE(CPacketWindow::DecodePacketInNewWindow(&captureList, &captureList, 1, hub), nullptr);
  Turns(5);
  QuitAndEnd();
  EXPECT_EQ(GetWindowList(), nullptr) << "every window went with the application";
}

// Quit asks before the packets of a capture window that were never saved go, one
// question a window naming it and its count, with that window in front: Cancel, or a Save
// As cancelled, keeps the program running with every window and packet; Save writes each
// window's packets to the file chosen, then quits; Don't Save quits. The question is on
// for a new user; turned off, nothing asks.
TEST_F(ApplicationWindowsTest, QuitAsksBeforeTheUnsavedPacketsOfEachCaptureWindowGo) {
  constexpr SInt32 kSave = UAlertUtils::kAlertFirstChoice;
  constexpr SInt32 kCancel = UAlertUtils::kAlertCancel;
  constexpr SInt32 kDontSave = 902;
  const struct {
    const char* name;
    bool askOff;  // the user unticked the question
    std::vector<SInt32> answers;
    bool cancelSaveAs;
    bool quits;
  } cases[] = {
      {"Cancel", false, {kCancel}, false, false},
      {"Save, its Save As cancelled", false, {kSave}, true, false},
      {"Don't Save, then Cancel", false, {kDontSave, kCancel}, false, false},
      {"Save", false, {kSave, kSave}, false, true},
      {"Don't Save", false, {kDontSave, kDontSave}, false, true},
      {"question off", true, {}, false, true},
  };
  const std::vector<int> counts = {1, 5};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(true);
    if (c.askOff) CSkelvarApp::GetPrefsFile()->SetValueByKey("ask discard", 0L);
    hub->SetInterface(new QuietAdapter);
    std::vector<std::string> titles;
    for (int count : counts) {
      ASSERT_TRUE(hub->ObeyCommand(cmd_New, nullptr));
      const CCaptureSession& capture = *hub->GetCaptureSessions().back();
      for (int i = 0; i < count; ++i) {
        OwnedPacket packet(TcpFrame(1, 2, UInt16(3 + i), 4), kBaseTime + UInt64(i) * 1000);
        ASSERT_EQ(capture.GetBuffer()->WritePacket(&packet.Packet(), 0, 0), noErr);
      }
      Str255 title;
      capture.GetWindow()->GetDescriptor(title);
      titles.push_back(Text(title));
    }
    StAlertScript said(c.answers, kCancel);
    std::vector<std::string> files;
    std::vector<std::string> fronts;  // the title of the window in front as each question is up
    said.WhileUp([&](size_t inIndex) {
      Str255 front = {0};
      if (LWindow* window = LWindow::FetchWindowObject(FrontWindow())) window->GetDescriptor(front);
      fronts.push_back(Text(front));
      if (c.cancelSaveAs) {
        NavTesting::ScriptCancel();
        return;
      }
      files.push_back((home->Root() / ("quit-" + std::to_string(inIndex) + ".pkt")).string());
      NavTesting::ScriptChoice(files.back());
    });
    ASSERT_TRUE(HIToolboxTesting::ChooseMenuCommand(cmd_Quit));
    for (int turn = 0; turn < 50 && app->GetState() != programState_Quitting; ++turn) app->ProcessNextEvent();
    EXPECT_EQ(app->GetState() == programState_Quitting, c.quits);
    ASSERT_EQ(said.Shown().size(), c.answers.size());
    std::vector<size_t> asked;  // the window each question named
    ASSERT_EQ(fronts.size(), said.Shown().size());
    for (size_t q = 0; q < said.Shown().size(); ++q) {
      const auto& shown = said.Shown()[q];
      EXPECT_EQ(shown.alertID, 10004);
      EXPECT_TRUE(!fronts[q].empty() && shown.message.find(fronts[q]) != std::string::npos)
          << "the window asked about is in front: " << fronts[q] << " / " << shown.message;
      EXPECT_NE(shown.message.find(" before quitting?"), std::string::npos) << shown.message;
      for (size_t w = 0; w < counts.size(); ++w) {
        const std::string packets = counts[w] == 1 ? " packet of " : " packets of ";
        if (shown.message.find("Save the " + std::to_string(counts[w]) + packets) != std::string::npos &&
            shown.message.find(titles[w]) != std::string::npos) {
          asked.push_back(w);
        }
      }
    }
    EXPECT_EQ(asked.size(), said.Shown().size()) << "each question names a window and its count";
    if (!c.quits) {
      ASSERT_EQ(hub->GetCaptureSessions().size(), counts.size()) << "every window stays";
      for (size_t w = 0; w < counts.size(); ++w) {
        EXPECT_EQ(hub->GetCaptureSessions()[w]->GetBuffer()->GetPacketCount(), counts[w]);
      }
    }
    if (!c.answers.empty() && c.answers.front() == kSave && !c.cancelSaveAs) {
      ASSERT_EQ(files.size(), asked.size());
      for (size_t i = 0; i < files.size(); ++i) {
        LFileStream stream(FileSpecOf(files[i]));
        CSkelvarFileBuffer saved(&stream, 0, 262144);
        ASSERT_TRUE(saved.OpenFile()) << files[i];
        EXPECT_EQ(saved.GetPacketCount(), counts[asked[i]]) << "every packet of the window";
      }
    }
    NavTesting::Reset();
    app.reset();
    hub = nullptr;
    EndApplicationLeftovers();
  }
}

// A packet window brought to the front by a click outside its list takes the commands:
// Close and Ctrl+W close it, not the decode window that was in front before (whose
// commander is that list).
TEST_F(ApplicationWindowsTest, CloseActsOnTheWindowBroughtToTheFrontByAClickOutsideItsList) {
  Start();
  hub->SetInterface(new QuietAdapter);
  struct Case {
    const char* label;
    bool capture;  // a capture window, else a packet document
    bool key;      // Ctrl+W, else the menu's Close
  };
  const Case cases[] = {{"document, menu", false, false}, {"capture window, Ctrl+W", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LWindow* window = nullptr;
    CPacketListView* list = nullptr;
    if (c.capture) {
      ASSERT_TRUE(hub->ObeyCommand(cmd_New, nullptr));
      ASSERT_EQ(hub->GetCaptureSessions().size(), 1u);
      const CCaptureSession& capture = *hub->GetCaptureSessions()[0];
      OwnedPacket packet(TcpFrame(1, 2, 3, 4), kBaseTime);
      ASSERT_EQ(capture.GetBuffer()->WritePacket(&packet.Packet(), 0, 0), noErr);
      window = capture.GetWindow();
      auto* view = dynamic_cast<CPacketBufferView*>(window->FindPaneByID(CPacketDocument::kPacketBufferViewPane));
      ASSERT_NE(view, nullptr);
      EventRecord event{};
      view->SpendTime(event);
      list = view->GetPacketListView();
    } else {
      FSSpec file = PacketFile("front.pkt", 3);
      app->OpenDocument(&file);
      ASSERT_EQ(Documents().size(), 1u);
      window = Documents()[0]->GetWindow();
      list = &ListOf(*Documents()[0]);
    }
    Turns(5);
    LCommander::SwitchTarget(list);
    CPacketWindow* decode = CPacketWindow::DecodePacketInNewWindow(list, list, 1, hub);
    ASSERT_NE(decode, nullptr);
    Turns(5);
    ASSERT_EQ(FrontWindow(), decode->GetMacWindow());

    // A click in the window's top left corner, above its list.
    Rect listFrame;
    ASSERT_TRUE(list->CalcPortFrameRect(listFrame));
    const Point outside{2, 2};
    ASSERT_FALSE(::PtInRect(outside, &listFrame));
    HIToolboxTesting::PostClick(window->GetMacWindow(), outside);
    Turns(10);
    ASSERT_EQ(FrontWindow(), window->GetMacWindow());

    WindowRef front = window->GetMacWindow();
    if (c.key) {
      // Ctrl+W, with Ctrl let go at the end.
      HIToolboxTesting::PostKeyDown(front, 0x0D, 'w', cmdKey);
      HIToolboxTesting::PostKeyUp(front, 0x0D, 'w', 0);
    } else {
      ASSERT_TRUE(HIToolboxTesting::ChooseMenuCommand(cmd_Close));
    }
    Turns(10);
    for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) {
      EXPECT_NE(w, front) << "the window in front is closed";
    }
    EXPECT_TRUE(Documents().empty());
    EXPECT_TRUE(hub->GetCaptureSessions().empty());
  }
  QuitAndEnd();
}

// The hub's commands reach it from a packet document's list as they do from a capture
// window: the document is the hub's sub-commander.
TEST_F(ApplicationWindowsTest, TheHubsCommandsAreEnabledFromAPacketDocument) {
  Start();
  FSSpec file = PacketFile("commands.pkt", 3);
  app->OpenDocument(&file);
  ASSERT_EQ(Documents().size(), 1u);
  CPacketListView& list = ListOf(*Documents()[0]);
  LCommander::SwitchTarget(&list);
  for (CommandT command :
       {CommandT(cmd_Preferences), CommandT(CQuibSetup::cmd_SelectEthernet), CommandT(CQuibSetup::cmd_SendWindow),
        CommandT(CQuibSetup::cmd_NetworkSpeed), CommandT(CQuibSetup::cmd_ShowMessageLog),
        CommandT(CQuibSetup::cmd_NetworkStatistics), CommandT(CQuibSetup::cmd_SummaryStatistics),
        CommandT(CQuibSetup::cmd_DecodeGenericOnly), CommandT(CQuibSetup::cmd_RecentFiles), CommandT(cmd_New),
        CommandT(cmd_Open), CommandT(cmd_Quit)}) {
    EXPECT_TRUE(Enabled(list, command)) << command;
  }
  QuitAndEnd();
}

// A file opened goes on the Open Recent menu, which is enabled once it holds a file and
// whose item opens the file again; the list is kept for the next start.
TEST_F(ApplicationWindowsTest, OpenRecentListsTheFilesOpenedAndOpensOne) {
  Start();
  LMenuBar* bar = LMenuBar::GetCurrentMenuBar();
  ASSERT_NE(bar, nullptr);
  ResIDT fileMenuID = 0;
  LMenu* fileMenu = nullptr;
  SInt16 recentItem = 0;
  ASSERT_TRUE(bar->FindMenuItem(CQuibSetup::cmd_RecentFiles, fileMenuID, fileMenu, recentItem));
  MenuID submenu = 0;
  ASSERT_EQ(GetMenuItemHierarchicalID(fileMenu->GetMacMenuH(), MenuItemIndex(recentItem), &submenu), noErr);
  EXPECT_EQ(submenu, CQuibSetup::kRecentFilesMenuID);
  LMenu* recent = bar->FetchMenu(CQuibSetup::kRecentFilesMenuID);
  ASSERT_NE(recent, nullptr);

  app->UpdateMenus();
  EXPECT_FALSE(IsMenuItemEnabled(fileMenu->GetMacMenuH(), MenuItemIndex(recentItem))) << "no file yet";

  FSSpec first = PacketFile("first.pkt", 2);
  FSSpec second = PacketFile("second.pkt", 2);
  app->OpenDocument(&first);
  app->OpenDocument(&second);
  ASSERT_EQ(Documents().size(), 2u);
  app->UpdateMenus();
  EXPECT_TRUE(IsMenuItemEnabled(fileMenu->GetMacMenuH(), MenuItemIndex(recentItem)));
  ASSERT_EQ(recent->CountItems(), 2);
  Str255 name;
  GetMenuItemText(recent->GetMacMenuH(), 1, name);
  EXPECT_EQ(Text(name), "second.pkt") << "newest first";
  GetMenuItemText(recent->GetMacMenuH(), 2, name);
  EXPECT_EQ(Text(name), "first.pkt");

  // Closing both and choosing the older one opens it.
  for (CPacketDocument* document : Documents()) delete document;
  ASSERT_TRUE(HIToolboxTesting::ChooseMenuItem(CQuibSetup::kRecentFilesMenuID, 2));
  for (int turn = 0; turn < 50 && Documents().empty(); ++turn) app->ProcessNextEvent();
  ASSERT_EQ(Documents().size(), 1u);
  Str255 title;
  Documents()[0]->GetWindow()->GetDescriptor(title);
  EXPECT_EQ(Text(title), "first.pkt");
  QuitAndEnd();

  Start();
  recent = LMenuBar::GetCurrentMenuBar()->FetchMenu(CQuibSetup::kRecentFilesMenuID);
  ASSERT_NE(recent, nullptr);
  ASSERT_EQ(recent->CountItems(), 2);
  GetMenuItemText(recent->GetMacMenuH(), 1, name);
  EXPECT_EQ(Text(name), "first.pkt");
  QuitAndEnd();
}

// Every file is shown by its own name, whatever its length or characters: whole in its
// window's title; in the Window menu and Open Recent shortened in its middle, two names
// that differ only at their end told apart; and in the alert about a file that cannot be
// read.
TEST_F(ApplicationWindowsTest, AFileIsShownByItsOwnNameInItsTitleTheMenusAndItsAlert) {
  Start();
  const std::string stem =
      "capture-from-the-branch-office-router-on-the-third-floor-during-the-long-weekend-2026-12-";
  const std::vector<std::string> names = {stem + "17.pkt", stem + "18.pkt",
                                          "\u6355\u83B7-\u529E\u516C\u5BA4-\u03A9mega.pkt"};
  for (const std::string& name : names) {
    FSSpec file = PacketFile(name, 3);
    app->OpenDocument(&file);
  }
  ASSERT_EQ(Documents().size(), 3u);
  std::set<std::string> titles;
  for (CPacketDocument* document : Documents()) titles.insert(document->GetWindow()->GetTitleUTF8());
  EXPECT_EQ(titles, std::set<std::string>(names.begin(), names.end()));

  std::set<std::string> expected;
  for (const std::string& name : names) expected.insert(ShortenMiddle(name, kMenuNameLength));
  ASSERT_EQ(expected.size(), 3u) << "the shortened names keep their ends apart";
  EXPECT_TRUE(expected.count(names[2])) << "a short name stays whole";
  app->UpdateMenus();
  EXPECT_EQ(MenuItemTexts(GetMenuHandle(CSkelvarApp::WindowMenuID()), 6), expected);
  LMenu* recent = LMenuBar::GetCurrentMenuBar()->FetchMenu(CQuibSetup::kRecentFilesMenuID);
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(MenuItemTexts(recent->GetMacMenuH(), 1), expected);

  for (const std::string& name : {stem + "cut-short.pkt", std::string("\u6355\u83B7-\u77ED.pkt")}) {
    SCOPED_TRACE(name);
    FSSpec file = PacketFile(name, 3);
    fs::resize_file(home->Root() / name, 30);
    const size_t before = alerts->Shown().size();
    app->OpenDocument(&file);
    ASSERT_EQ(alerts->Shown().size(), before + 1);
    const std::string& text = alerts->Shown().back().text;
    EXPECT_NE(text.find("\u201C" + ShortenMiddle(name, UAlertUtils::kNameLength) + "\u201D"), std::string::npos)
        << text;
  }
  QuitAndEnd();
}

// A name that is not UTF-8 (Latin-1 from an older system), or that holds a tab, is shown
// with those bytes escaped in its title, the Window menu, Open Recent (also after a
// restart) and its alert, and is opened by its bytes on disk from File › Open and Open
// Recent.
TEST_F(ApplicationWindowsTest, ANameThatIsNotUTF8OrHoldsATabIsShownEscapedAndOpenedByItsBytes) {
  const std::string latin1 = "r\xE9seau-caf\xE9-2026.pkt";
  const std::string tab = "tab\there.pkt";
  const std::set<std::string> shown = {"r\\xE9seau-caf\\xE9-2026.pkt", "tab\\x09here.pkt"};
  Start();
  PacketFile(latin1, 3);
  NavTesting::ScriptChoice((home->Root() / latin1).string());
  app->ChooseDocument();
  for (int turn = 0; turn < 50 && Documents().empty(); ++turn) app->ProcessNextEvent();
  ASSERT_EQ(Documents().size(), 1u) << "File > Open opens it";
  FSSpec second = PacketFile(tab, 3);
  app->OpenDocument(&second);
  ASSERT_EQ(Documents().size(), 2u);
  std::set<std::string> titles;
  for (CPacketDocument* document : Documents()) titles.insert(document->GetWindow()->GetTitleUTF8());
  EXPECT_EQ(titles, shown);
  app->UpdateMenus();
  EXPECT_EQ(MenuItemTexts(GetMenuHandle(CSkelvarApp::WindowMenuID()), 6), shown);
  LMenu* recent = LMenuBar::GetCurrentMenuBar()->FetchMenu(CQuibSetup::kRecentFilesMenuID);
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(MenuItemTexts(recent->GetMacMenuH(), 1), shown);

  const std::string empty = "caf\xE9-empty.pkt";
  FSSpec twin = PacketFile(empty, 3);
  fs::resize_file(home->Root() / empty, 30);
  const size_t before = alerts->Shown().size();
  app->OpenDocument(&twin);
  ASSERT_EQ(alerts->Shown().size(), before + 1);
  EXPECT_NE(alerts->Shown().back().text.find("\u201C" "caf\\xE9-empty.pkt\u201D"), std::string::npos)
      << alerts->Shown().back().text;
  QuitAndEnd();

  Start();
  recent = LMenuBar::GetCurrentMenuBar()->FetchMenu(CQuibSetup::kRecentFilesMenuID);
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(MenuItemTexts(recent->GetMacMenuH(), 1), shown);
  ASSERT_TRUE(HIToolboxTesting::ChooseMenuItem(CQuibSetup::kRecentFilesMenuID, 2));
  for (int turn = 0; turn < 50 && Documents().empty(); ++turn) app->ProcessNextEvent();
  ASSERT_EQ(Documents().size(), 1u);
  EXPECT_EQ(Documents()[0]->GetWindow()->GetTitleUTF8(), "r\\xE9seau-caf\\xE9-2026.pkt");
  QuitAndEnd();
}

// A long name shown escaped is shortened in the Window menu and Open Recent as it is shown,
// never through an escape: one that does not fit whole is left out.
TEST_F(ApplicationWindowsTest, ALongNameShownEscapedIsShortenedInTheMenusBetweenItsEscapes) {
  // The shown name's start and end of the menu's length fall inside its two escapes.
  const std::string name =
      std::string(28, 'a') + "\xE9" + std::string(60, 'b') + "\xE9" + std::string(23, 'c') + ".pkt";
  const std::string shown = std::string(28, 'a') + "\u2026" + std::string(23, 'c') + ".pkt";
  Start();
  FSSpec file = PacketFile(name, 3);
  app->OpenDocument(&file);
  ASSERT_EQ(Documents().size(), 1u);
  app->UpdateMenus();
  const auto itemText = [](MenuRef inMenu, MenuItemIndex inItem) {
    CFStringRef text = nullptr;
    if (CopyMenuItemTextAsCFString(inMenu, inItem, &text) != noErr) return std::string();
    char utf8[1024] = "";
    CFStringGetCString(text, utf8, sizeof utf8, kCFStringEncodingUTF8);
    CFRelease(text);
    return std::string(utf8);
  };
  EXPECT_EQ(itemText(GetMenuHandle(CSkelvarApp::WindowMenuID()), 6), shown);
  LMenu* recent = LMenuBar::GetCurrentMenuBar()->FetchMenu(CQuibSetup::kRecentFilesMenuID);
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(itemText(recent->GetMacMenuH(), 1), shown);
  QuitAndEnd();
}

// Windows of the same layout open down and to the right of each other, and the Window
// menu lists the windows, front first with a check, and brings the one chosen forward.
TEST_F(ApplicationWindowsTest, NewWindowsOpenStaggeredAndTheWindowMenuListsThem) {
  Start();
  FSSpec one = PacketFile("one.pkt", 3);
  FSSpec two = PacketFile("two.pkt", 3);
  app->OpenDocument(&one);
  app->OpenDocument(&two);
  ASSERT_EQ(Documents().size(), 2u);
  CPacketListView& list = ListOf(*Documents()[1]);
  CPacketWindow* first = CPacketWindow::DecodePacketInNewWindow(&list, &list, 1, hub);
  CPacketWindow* second = CPacketWindow::DecodePacketInNewWindow(&list, &list, 2, hub);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  auto topLeft = [](LWindow* inWindow) {
    Rect bounds;
    inWindow->GetGlobalBounds(bounds);
    return std::pair<int, int>(bounds.left, bounds.top);
  };
  EXPECT_NE(topLeft(Documents()[0]->GetWindow()), topLeft(Documents()[1]->GetWindow()));
  EXPECT_NE(topLeft(first), topLeft(second));

  app->UpdateMenus();
  MenuRef menu = GetMenuHandle(CSkelvarApp::WindowMenuID());
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> listed;
  std::vector<bool> checked;
  for (MenuItemIndex item = 6; item <= CountMenuItems(menu); ++item) {
    Str255 text;
    GetMenuItemText(menu, item, text);
    listed.push_back(Text(text));
    CharParameter mark = 0;
    GetItemMark(menu, item, &mark);
    checked.push_back(mark != 0);
  }
  ASSERT_TRUE(IsMenuItemSeparator(menu, 5));
  ASSERT_EQ(listed.size(), 4u);
  Str255 title;
  LWindow::FetchWindowObject(FrontWindow())->GetDescriptor(title);
  EXPECT_EQ(listed[0], Text(title)) << "the front window first";
  EXPECT_EQ(checked, (std::vector<bool>{true, false, false, false}));
  for (const char* name : {"one.pkt", "two.pkt"}) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
  }

  // The last one listed comes to the front and is listed first.
  ASSERT_TRUE(HIToolboxTesting::ChooseMenuItem(CSkelvarApp::WindowMenuID(), 9));
  auto frontTitle = [] {
    Str255 text;
    LWindow::FetchWindowObject(FrontWindow())->GetDescriptor(text);
    return Text(text);
  };
  for (int turn = 0; turn < 20 && frontTitle() != listed[3]; ++turn) app->ProcessNextEvent();
  EXPECT_EQ(frontTitle(), listed[3]);
  app->UpdateMenus();
  GetMenuItemText(menu, 6, title);
  EXPECT_EQ(Text(title), listed[3]);
  QuitAndEnd();
}

}  // namespace

namespace {

// The failure lines ("PowerPlant") and the document's lines while the capture lives.
class FailureLines {
 public:
  FailureLines() {
    for (log4cpp::Category* category : {mFailures, mDocument}) {
      auto* appender = new log4cpp::StringQueueAppender("failure-lines");
      category->addAppender(appender);
      mAppenders.push_back(appender);
    }
  }
  ~FailureLines() {
    mFailures->removeAppender(mAppenders[0]);
    mDocument->removeAppender(mAppenders[1]);
  }
  FailureLines(const FailureLines&) = delete;
  FailureLines& operator=(const FailureLines&) = delete;

  std::string Text() {
    for (log4cpp::StringQueueAppender* appender : mAppenders) {
      for (auto& queue = appender->getQueue(); !queue.empty(); queue.pop()) mText += queue.front();
    }
    return mText;
  }

 private:
  log4cpp::Category* mFailures = &log4cpp::Category::getInstance("PowerPlant");
  log4cpp::Category* mDocument = &log4cpp::Category::getInstance("CPacketDocument");
  std::vector<log4cpp::StringQueueAppender*> mAppenders;
  std::string mText;
};

}  // namespace

// Selecting in a packet document reads every packet of the file and logs nothing: a file
// buffer's packets are not released one by one.
TEST_F(ApplicationWindowsTest, SelectingOverALargePacketDocumentLogsNothing) {
  Start();
  const int packets = 10000;
  FSSpec file = PacketFile("large.pkt", packets);
  app->OpenDocument(&file);
  ASSERT_EQ(Documents().size(), 1u);
  CPacketListView& list = ListOf(*Documents()[0]);
  ASSERT_EQ(list.GetCount(), packets);
  FailureLines lines;
  ASSERT_TRUE(list.ObeyCommand(CPacketListView::cmd_SelectPackets, nullptr));
  CSelectWindow* select = CSelectWindow::FindForList(&list);
  ASSERT_NE(select, nullptr);
  select->SetValueForPaneID(CSelectWindow::kSizeRadio, 1);
  select->SetValueForPaneID(CSelectWindow::kMinimumField, 0);
  select->SetValueForPaneID(CSelectWindow::kMaximumField, 9000);
  {
    uitest::Clicker ok(1);
    select->ListenToMessage(msg_OK, nullptr);
  }
  long selected = 0;
  for (SInt32 row = 1; row <= list.GetCount(); ++row) selected += list.CellIsSelected(row) ? 1 : 0;
  EXPECT_EQ(selected, packets);
  EXPECT_EQ(lines.Text(), "");
  QuitAndEnd();
}

// A file the reader refuses (too short to hold its header, or larger than a packet file can
// be) gives its alert and no window, and the refusal is not logged again as a failure.
TEST_F(ApplicationWindowsTest, ARefusedPacketFileGivesItsAlertAndLogsNoFailure) {
  Start();
  FailureLines lines;
  const struct {
    const char* name;
    off_t size;
  } cases[] = {{"short.pkt", 30}, {"huge.pkt", off_t(4) * 1024 * 1024 * 1024 + 512}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FSSpec file = PacketFile(c.name, 3);
    const fs::path path = home->Root() / c.name;
    fs::resize_file(path, std::uintmax_t(c.size));  // a sparse tail for the large one
    const size_t alertsBefore = alerts->Shown().size();
    app->OpenDocument(&file);
    EXPECT_TRUE(Documents().empty());
    EXPECT_EQ(alerts->Shown().size(), alertsBefore + 1);
    fs::remove(path);
  }
  const std::string text = lines.Text();
  EXPECT_EQ(text.find("Throw"), std::string::npos) << text;
  EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
  QuitAndEnd();
}

// Window › Zoom is there only for a front window that can zoom: it zooms a packet
// document's window; over the filter list, which cannot zoom, it is disabled, and the
// command sent all the same changes nothing and logs nothing.
TEST_F(ApplicationWindowsTest, ZoomIsEnabledOnlyForAWindowThatCanZoom) {
  Start();
  FSSpec file = PacketFile("zoom.pkt", 3);
  app->OpenDocument(&file);
  ASSERT_EQ(Documents().size(), 1u);
  LWindow* document = Documents()[0]->GetWindow();
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(document->HasAttribute(windAttr_Zoomable));
  auto bounds = [](LWindow* inWindow) {
    Rect r;
    inWindow->GetGlobalBounds(r);
    return std::array<SInt16, 4>{r.left, r.top, r.right, r.bottom};
  };
  auto zoomEnabled = [&] {
    app->UpdateMenus();
    MenuRef menu = nullptr;
    MenuItemIndex item = 0;
    EXPECT_EQ(GetIndMenuItemWithCommandID(nullptr, kHICommandZoomWindow, 1, &menu, &item), noErr);
    return menu != nullptr && IsMenuItemEnabled(menu, item);
  };
  FailureLines lines;

  document->Select();
  ASSERT_EQ(UDesktop::FetchTopRegular(), document);
  EXPECT_TRUE(zoomEnabled());
  const auto before = bounds(document);
  ASSERT_TRUE(HIToolboxTesting::ChooseMenuCommand(kHICommandZoomWindow));
  for (int turn = 0; turn < 20 && bounds(document) == before; ++turn) app->ProcessNextEvent();
  EXPECT_NE(bounds(document), before) << "the document's window did not zoom";

  ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_ShowFilterList, nullptr));
  Turns(3);
  LWindow* filters = LWindow::FindWindowByID(7000);
  ASSERT_NE(filters, nullptr);
  ASSERT_EQ(UDesktop::FetchTopRegular(), filters);
  ASSERT_FALSE(filters->HasAttribute(windAttr_Zoomable));
  EXPECT_FALSE(zoomEnabled());
  EXPECT_FALSE(HIToolboxTesting::ChooseMenuCommand(kHICommandZoomWindow));
  const auto filtersBefore = bounds(filters);
  HICommand zoom{};
  zoom.commandID = kHICommandZoomWindow;
  EXPECT_NO_THROW(EXPECT_TRUE(app->HandleHICommand(zoom)));
  Turns(3);
  EXPECT_EQ(bounds(filters), filtersBefore);
  EXPECT_EQ(lines.Text(), "");
  QuitAndEnd();
}

namespace {

using PaneFrame = std::array<SInt32, 4>;  // left, top, right, bottom in port coordinates

PaneFrame FrameOf(const LPane& inPane) {
  SPoint32 at;
  inPane.GetFrameLocation(at);
  SDimension16 size;
  inPane.GetFrameSize(size);
  return PaneFrame{at.h, at.v, at.h + size.width, at.v + size.height};
}

// Every pane of the window, the window first, depth first.
std::vector<const LPane*> PaneTree(const LPane& inTop) {
  std::vector<const LPane*> panes{&inTop};
  for (size_t i = 0; i < panes.size(); ++i) {
    if (auto* view = dynamic_cast<const LView*>(panes[i])) {
      for (const LPane* sub : view->GetSubPanes()) panes.push_back(sub);
    }
  }
  return panes;
}

std::vector<PaneFrame> Layout(const LWindow& inWindow) {
  std::vector<PaneFrame> frames;
  for (const LPane* pane : PaneTree(inWindow)) frames.push_back(FrameOf(*pane));
  return frames;
}

bool Overlap(const PaneFrame& a, const PaneFrame& b) {
  return std::max(a[0], b[0]) < std::min(a[2], b[2]) && std::max(a[1], b[1]) < std::min(a[3], b[3]);
}

// The pairs of sibling panes whose frames overlap, shown or not (a hidden pane may be
// shown at any size), but for the panels of a multi-panel view, shown one at a time.
std::set<std::pair<const LPane*, const LPane*>> OverlappingSiblings(const LWindow& inWindow) {
  std::set<std::pair<const LPane*, const LPane*>> pairs;
  for (const LPane* pane : PaneTree(inWindow)) {
    auto* view = dynamic_cast<const LView*>(pane);
    if (view == nullptr || dynamic_cast<const LMultiPanelView*>(view) != nullptr) continue;
    const std::vector<LPane*>& subs = view->GetSubPanes();
    for (size_t i = 0; i < subs.size(); ++i) {
      for (size_t j = i + 1; j < subs.size(); ++j) {
        if (Overlap(FrameOf(*subs[i]), FrameOf(*subs[j]))) pairs.emplace(subs[i], subs[j]);
      }
    }
  }
  return pairs;
}

std::string Title(const LWindow& inWindow) {
  Str255 title;
  inWindow.GetDescriptor(title);
  return Text(title);
}

// Where the window's content image shows, against the window as the window system holds
// it: the content fills the window below its menu bar, at the place and size of the
// window's frame. Empty when it does.
std::string ContentMisfit(LWindow& inWindow) {
  host::HostWindow& host = inWindow.GetMacWindow()->HostWindow();
  const host::HostRect shown = host::HostTesting::ShownContentBounds(host);
  const host::HostRect whole = host::HostTesting::WindowBounds(host);
  Rect bounds;
  inWindow.GetGlobalBounds(bounds);
  SDimension16 frame;
  inWindow.GetFrameSize(frame);
  std::string misfit;
  auto expect = [&](const char* inWhat, int inHave, int inWant) {
    if (inHave != inWant) misfit += std::string(inWhat) + " " + std::to_string(inHave) + " for " + std::to_string(inWant) + "; ";
  };
  expect("content shown wide", shown.Width(), frame.width);
  expect("content shown high", shown.Height(), frame.height);
  expect("image wide", host.Raster().Width(), frame.width);
  expect("image high", host.Raster().Height(), frame.height);
  expect("content left", shown.left, bounds.left);
  expect("content top", shown.top, bounds.top);
  expect("window left", whole.left, shown.left);
  expect("window right", whole.right, shown.right);
  expect("window bottom", whole.bottom, shown.bottom);
  return misfit;
}

// The shown panes that a user cannot fully see: "cut <id>" for one empty or reaching out
// of its view, "<id> covers <id>" for shown siblings that overlap. Views that scroll
// their image are not looked into.
std::set<std::string> HiddenControls(const LWindow& inWindow) {
  std::set<std::string> found;
  std::vector<const LView*> views{&inWindow};
  for (size_t v = 0; v < views.size(); ++v) {
    const LView& view = *views[v];
    const PaneFrame outer = FrameOf(view);
    std::vector<const LPane*> shown;
    for (const LPane* sub : view.GetSubPanes()) {
      if (sub->IsVisible()) shown.push_back(sub);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
      const PaneFrame f = FrameOf(*shown[i]);
      const std::string id = std::to_string(shown[i]->GetPaneID());
      if (f[2] <= f[0] || f[3] <= f[1] || f[0] < outer[0] || f[1] < outer[1] || f[2] > outer[2] || f[3] > outer[3]) {
        found.insert("cut " + id);
      }
      for (size_t j = i + 1; j < shown.size(); ++j) {
        if (Overlap(f, FrameOf(*shown[j]))) found.insert(id + " covers " + std::to_string(shown[j]->GetPaneID()));
      }
      auto* sub = dynamic_cast<const LView*>(shown[i]);
      if (sub == nullptr) continue;
      SDimension32 image;
      sub->GetImageSize(image);
      SDimension16 size;
      sub->GetFrameSize(size);
      if (image.width == size.width && image.height == size.height) views.push_back(sub);
    }
  }
  return found;
}

// What the shown lists and scrolled views hold that the user cannot bring into sight at
// the window's present size: "rows of <id>" or "columns of <id>" for one whose image
// reaches past its frame though every shown scroll bar of the window is at its end (a
// list without a bar of its own may follow one that has). Scroll positions are given back.
std::set<std::string> UnreachableImages(LWindow& inWindow) {
  std::vector<std::pair<LView*, SPoint32>> views;
  std::vector<LScrollerView*> scrollers;
  for (const LPane* pane : PaneTree(inWindow)) {
    auto* view = const_cast<LView*>(dynamic_cast<const LView*>(pane));
    if (view == nullptr || !view->IsVisible()) continue;
    auto* scroller = dynamic_cast<LScrollerView*>(view);
    if (scroller != nullptr) scrollers.push_back(scroller);
    if (scroller != nullptr && scroller->GetScrollingView() != nullptr) {
      SPoint32 at;
      scroller->GetScrollingView()->GetScrollPosition(at);
      views.emplace_back(scroller->GetScrollingView(), at);
    } else if (dynamic_cast<CListView*>(view) != nullptr &&
               dynamic_cast<LScrollerView*>(view->GetSuperView()) == nullptr) {
      SPoint32 at;
      view->GetScrollPosition(at);
      views.emplace_back(view, at);
    }
  }
  for (LScrollerView* scroller : scrollers) {
    for (LScrollBar* bar : {scroller->GetVScrollbar(), scroller->GetHScrollbar()}) {
      if (bar != nullptr && bar->IsVisible() && bar->IsEnabled())
        scroller->ThumbScroll(bar, bar->GetMaxValue());
    }
  }
  std::set<std::string> found;
  for (const auto& [view, at] : views) {
    SDimension32 image;
    view->GetImageSize(image);
    SDimension16 frame;
    view->GetFrameSize(frame);
    SPoint32 now;
    view->GetScrollPosition(now);
    const std::string id = std::to_string(view->GetPaneID());
    if (now.v + frame.height < image.height) found.insert("rows of " + id);
    if (now.h + frame.width < image.width) found.insert("columns of " + id);
  }
  for (const auto& [view, at] : views) view->ScrollImageTo(at.h, at.v, false);
  for (LScrollerView* scroller : scrollers) scroller->AdjustScrollBars();
  return found;
}

std::vector<LMultiPanelView*> PanelViews(const LWindow& inWindow) {
  std::vector<LMultiPanelView*> found;
  for (const LPane* pane : PaneTree(inWindow)) {
    if (auto* panels = dynamic_cast<const LMultiPanelView*>(pane); panels != nullptr && panels->IsVisible()) {
      found.push_back(const_cast<LMultiPanelView*>(panels));
    }
  }
  return found;
}

std::vector<CDividerPane*> Dividers(const LWindow& inWindow) {
  std::vector<CDividerPane*> found;
  for (const LPane* pane : PaneTree(inWindow)) {
    if (auto* divider = dynamic_cast<const CDividerPane*>(pane)) found.push_back(const_cast<CDividerPane*>(divider));
  }
  return found;
}

// The window's image as drawn now.
std::vector<std::uint32_t> Pixels(LWindow& inWindow) {
  const host::HostRaster& raster = inWindow.GetMacWindow()->HostWindow().Raster();
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < raster.Height(); ++y) {
    for (int x = 0; x < raster.Width(); ++x) pixels.push_back(raster.PixelAt(x, y));
  }
  return pixels;
}

}  // namespace

// Every kind of window that the user can resize, shrunk to its smallest size (at once, in
// steps, one side at a time) and grown back, has every pane where it was; at its smallest
// no two panes overlap that did not overlap before, its content fills the window (menu
// bar included) and no shown control is cut or covered that was not at its first size.
// The same after each divider is dragged to enlarge its lower or right side: the panes
// draw where they went, and the window's smallest size hides nothing either. At its
// first size, at every smallest one and in every panel of a multi-panel view at the
// smallest, each row and column of a list can be brought into sight with its bars.
TEST_F(ApplicationWindowsTest, EveryResizableWindowComesBackFromItsSmallestSize) {
  Start();
  hub->SetInterface(new QuietAdapter);
  ASSERT_TRUE(hub->ObeyCommand(cmd_New, nullptr));
  FSSpec file = PacketFile("sizes.pkt", 40);
  app->OpenDocument(&file);
  ASSERT_EQ(Documents().size(), 1u);
  CPacketListView& list = ListOf(*Documents()[0]);
  ASSERT_NE(CPacketWindow::DecodePacketInNewWindow(&list, &list, 2, hub), nullptr);
  for (CommandT command :
       {CommandT(CQuibSetup::cmd_SizeStatistics), CommandT(CQuibSetup::cmd_HistoryStatistics),
        CommandT(CQuibSetup::cmd_NodeStatistics), CommandT(CQuibSetup::cmd_ProtocolStatistics),
        CommandT(CQuibSetup::cmd_ConversationStatistics), CommandT(CQuibSetup::cmd_NetworkStatistics),
        CommandT(CQuibSetup::cmd_ErrorStatistics), CommandT(CQuibSetup::cmd_SummaryStatistics),
        CommandT(CQuibSetup::cmd_ShowMessageLog), CommandT(CQuibSetup::cmd_ShowNameTable),
        CommandT(CQuibSetup::cmd_ShowFilterList), CommandT(CQuibSetup::cmd_SendWindow)}) {
    Documents()[0]->GetWindow()->Select();
    if (Enabled(*hub, command)) hub->ObeyCommand(command, nullptr);
    Turns(2);
  }
  ASSERT_TRUE(app->ObeyCommand(CSkelvarApp::cmd_SupportWindow, nullptr));
  // The details of a host.
  const UInt8 address[4] = {10, 0, 0, 7};
  const CMediaSpec host = MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, address);
  UInt32 entity = CEntityTable::kIndex_Invalid;
  ASSERT_EQ(hub->GetStatContext()->GetEntityTable()->EntityToIndex(host, entity, true), CEntityTable::err_None);
  ASSERT_NE(CStatDetailsView::OpenWindow(hub, hub, hub->GetStatContext(), entity, CEntityTable::kIndex_Invalid,
                                         CEntityTable::kIndex_Invalid),
            nullptr);
  Turns(2);
  // The send-packet editor, a dialog that resizes (shown here without its modal loop).
  std::unique_ptr<LWindow> editor(LWindow::CreateWindow(CEditPacketDialog::kPPobID, hub));
  ASSERT_NE(editor, nullptr);
  editor->Show();

  std::vector<std::string> tried;
  std::vector<LWindow*> windows;
  for (WindowRef ref = GetWindowList(); ref != nullptr; ref = GetNextWindow(ref)) {
    LWindow* window = LWindow::FetchWindowObject(ref);
    if (window != nullptr && window->IsVisible() && window->HasAttribute(windAttr_Resizable)) windows.push_back(window);
  }
  for (LWindow* window : windows) {
    const std::string name = Title(*window) + " (" + std::to_string(window->GetPaneID()) + ")";
    SCOPED_TRACE(name);
    tried.push_back(name);
    EXPECT_EQ(ContentMisfit(*window), "");
    SDimension16 size;
    window->GetFrameSize(size);
    Rect limits;
    window->GetMinMaxSize(limits);
    const SInt16 minWidth = limits.left, minHeight = limits.top;
    ASSERT_LE(minWidth, size.width);
    ASSERT_LE(minHeight, size.height);
    const auto overlapping = OverlappingSiblings(*window);
    const std::set<std::string> hiddenAtFirst = HiddenControls(*window);
    const std::vector<std::vector<std::pair<SInt16, SInt16>>> paths = {
        {{minWidth, minHeight}},
        {{SInt16((size.width + minWidth) / 2), SInt16((size.height + minHeight) / 2)}, {minWidth, minHeight}},
        {{minWidth, size.height}, {minWidth, minHeight}, {size.width, minHeight}, {minWidth, minHeight}},
    };
    auto shrinkAndGrow = [&](const std::string& inAfter) {
      const std::vector<PaneFrame> before = Layout(*window);
      for (size_t p = 0; p < paths.size(); ++p) {
        SCOPED_TRACE(inAfter + "path " + std::to_string(p));
        for (const auto& [width, height] : paths[p]) window->ResizeWindowTo(width, height);
        SDimension16 reached;
        window->GetFrameSize(reached);
        EXPECT_EQ(reached.width, paths[p].back().first);
        EXPECT_EQ(reached.height, paths[p].back().second);
        EXPECT_EQ(ContentMisfit(*window), "");
        for (const auto& [a, b] : OverlappingSiblings(*window)) {
          if (overlapping.count({a, b}) == 0) {
            ADD_FAILURE() << "at its smallest, pane " << a->GetPaneID() << " overlaps pane " << b->GetPaneID();
          }
        }
        for (const std::string& hidden : HiddenControls(*window)) {
          if (hiddenAtFirst.count(hidden) == 0) {
            ADD_FAILURE() << "at its smallest: " << hidden;
          }
        }
        for (const std::string& unreachable : UnreachableImages(*window)) {
          ADD_FAILURE() << "at its smallest, out of reach: " << unreachable;
        }
        window->ResizeWindowTo(size.width, size.height);
        EXPECT_EQ(Layout(*window), before);
        EXPECT_EQ(ContentMisfit(*window), "");
      }
    };
    shrinkAndGrow("");
    EXPECT_EQ(UnreachableImages(*window), std::set<std::string>()) << "at its first size";
    // At its smallest, every panel of its multi-panel views in turn.
    window->ResizeWindowTo(minWidth, minHeight);
    for (LMultiPanelView* panels : PanelViews(*window)) {
      const UInt16 shown = panels->GetCurrentIndex();
      for (UInt16 panel = 1; panel <= panels->GetPanelCount(); ++panel) {
        panels->SwitchToPanel(panel);
        Turns(3);
        for (const std::string& unreachable : UnreachableImages(*window)) {
          ADD_FAILURE() << "at its smallest, panel " << panel << " of " << panels->GetPaneID()
                        << ", out of reach: " << unreachable;
        }
      }
      panels->SwitchToPanel(shown);
    }
    window->ResizeWindowTo(size.width, size.height);
    for (CDividerPane* divider : Dividers(*window)) {
      if (!divider->IsVisible()) continue;
      SCOPED_TRACE("divider " + std::to_string(divider->GetPaneID()));
      // The editor, modal, would take the click of any other window.
      if (window != editor.get()) editor->Hide();
      window->Select();
      Turns(3);
      // As far up (or left) as the drag goes: the lower (right) side at its largest.
      Rect grip;
      divider->CalcHotSpot(grip);
      Point start{SInt16((grip.top + grip.bottom) / 2), SInt16((grip.left + grip.right) / 2)};
      divider->LocalToPortPoint(start);
      // Released within the drag's limits (the smallest the upper or left side may be).
      const PaneFrame super = FrameOf(*divider->GetSuperView());
      const Point end = divider->IsHorizontal() ? Point{SInt16(start.v - (start.v - super[1]) * 2 / 5), start.h}
                                                : Point{start.v, SInt16(start.h - (start.h - super[0]) * 2 / 5)};
      const std::vector<PaneFrame> undragged = Layout(*window);
      window->UpdatePort();  // what earlier changes left to draw
      // The press goes to the divider as the window gives it; the moves and the release
      // come through the event queue while the divider follows the mouse.
      WindowRef mac = window->GetMacWindow();
      HIToolboxTesting::PostMouseMove(mac, start, true);
      HIToolboxTesting::PostMouseMove(mac, Point{SInt16((start.v + end.v) / 2), SInt16((start.h + end.h) / 2)}, true);
      HIToolboxTesting::PostMouseMove(mac, end, true);
      HIToolboxTesting::PostMouseUp(mac, end);
      SMouseDownEvent press{};
      press.wherePort = start;
      press.whereLocal = start;
      press.macEvent.what = mouseDown;
      press.macEvent.when = TickCount();
      press.macEvent.where = start;
      window->PortToGlobalPoint(press.macEvent.where);
      window->Click(press);
      Turns(10);
      if (window != editor.get()) editor->Show();
      EXPECT_NE(Layout(*window), undragged) << "the divider did not move";
      // Every pane drew where the drag left it: the drawing after a resize (one pixel
      // larger and back, every pane placed again) is the same.
      window->UpdatePort();
      const std::vector<PaneFrame> dragged = Layout(*window);
      const std::vector<std::uint32_t> drawn = Pixels(*window);
      window->ResizeWindowBy(1, 1);
      window->ResizeWindowBy(-1, -1);
      ASSERT_EQ(Layout(*window), dragged);
      window->UpdatePort();
      EXPECT_TRUE(Pixels(*window) == drawn) << "a pane was not drawn after the divider moved";
      for (const std::string& hidden : HiddenControls(*window)) {
        if (hiddenAtFirst.count(hidden) == 0) ADD_FAILURE() << "after the drag: " << hidden;
      }
      shrinkAndGrow("after the drag, ");
    }
  }
  std::string names;
  for (const std::string& name : tried) names += name + "; ";
  RecordProperty("windows", names);
  EXPECT_GE(tried.size(), 14u) << names;
  std::cout << "resized: " << names << "\n";
  editor.reset();
  QuitAndEnd();
}
