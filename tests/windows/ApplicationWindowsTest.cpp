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
#include "app/CQuibSetup.h"
#include "app/CSkelvarApp.h"
#include "app/UPrefsFile.h"
#include "capture/CInterface.h"
#include "packets/CHandlePacketBuffer.h"
#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/hitoolbox/Menus.h"
#include "platform/powerplant/LFile.h"
#include "platform/ppgui/LMenu.h"
#include "platform/ppgui/LMenuBar.h"
#include "platform/ppgui/LMultiPanelView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UDesktop.h"
#include "platform/resources/Resources.h"
#include "tests/app/ScratchHome.h"
#include "tests/windows/WindowsTestSupport.h"
#include "ui/UAlertUtilsTesting.h"
#include "ui/UWindowState.h"
#include "windows/CEditPacketDialog.h"
#include "windows/CPacketBufferView.h"
#include "windows/CPacketDocument.h"
#include "windows/CPacketListView.h"
#include "windows/CPacketWindow.h"
#include "windows/CSelectWindow.h"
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

std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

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

  // What Run does before its loop, with no adapter chooser at launch and no buffer
  // options asked for new windows.
  void Start() {
    app = std::make_unique<TestApp>();
    CPrefsFile* prefs = CSkelvarApp::GetPrefsFile();
    UPrefsFile::SetShowSelectInterfaceOnLaunch(false);
    prefs->SetValueByKey("ask buffer options on new", false);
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

}  // namespace

// Every kind of window that the user can resize, shrunk to its smallest size (at once, in
// steps, one side at a time) and grown back, has every pane where it was; at its smallest
// no two panes overlap that did not overlap before.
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
  // The send-packet editor, a dialog that resizes (shown here without its modal loop).
  std::unique_ptr<LWindow> editor(LWindow::CreateWindow(CEditPacketDialog::kPPobID, hub));
  ASSERT_NE(editor, nullptr);
  editor->Show();

  std::vector<std::string> tried;
  for (WindowRef ref = GetWindowList(); ref != nullptr; ref = GetNextWindow(ref)) {
    LWindow* window = LWindow::FetchWindowObject(ref);
    if (window == nullptr || !window->IsVisible() || !window->HasAttribute(windAttr_Resizable)) continue;
    const std::string name = Title(*window) + " (" + std::to_string(window->GetPaneID()) + ")";
    SCOPED_TRACE(name);
    tried.push_back(name);
    SDimension16 size;
    window->GetFrameSize(size);
    Rect limits;
    window->GetMinMaxSize(limits);
    const SInt16 minWidth = limits.left, minHeight = limits.top;
    ASSERT_LE(minWidth, size.width);
    ASSERT_LE(minHeight, size.height);
    const std::vector<PaneFrame> before = Layout(*window);
    const auto overlapping = OverlappingSiblings(*window);
    const std::vector<std::vector<std::pair<SInt16, SInt16>>> paths = {
        {{minWidth, minHeight}},
        {{SInt16((size.width + minWidth) / 2), SInt16((size.height + minHeight) / 2)}, {minWidth, minHeight}},
        {{minWidth, size.height}, {minWidth, minHeight}, {size.width, minHeight}, {minWidth, minHeight}},
    };
    for (size_t p = 0; p < paths.size(); ++p) {
      for (const auto& [width, height] : paths[p]) window->ResizeWindowTo(width, height);
      SDimension16 reached;
      window->GetFrameSize(reached);
      EXPECT_EQ(reached.width, paths[p].back().first);
      EXPECT_EQ(reached.height, paths[p].back().second);
      for (const auto& [a, b] : OverlappingSiblings(*window)) {
        if (overlapping.count({a, b}) == 0) {
          ADD_FAILURE() << "at its smallest, pane " << a->GetPaneID() << " overlaps pane " << b->GetPaneID()
                        << " (path " << p << ")";
        }
      }
      window->ResizeWindowTo(size.width, size.height);
      EXPECT_EQ(Layout(*window), before) << "path " << p;
    }
  }
  std::string names;
  for (const std::string& name : tried) names += name + "; ";
  RecordProperty("windows", names);
  EXPECT_GE(tried.size(), 12u) << names;
  std::cout << "resized: " << names << "\n";
  editor.reset();
  QuitAndEnd();
}
