// The demonstration window (resources/Demo.skr) in a running event loop: built from its
// layout, drawn into its port, and driven by injected clicks, keys and menu choices that
// travel through the event queue, the dispatcher and the commander chain.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/HostApp.h"
#include "platform/host/HostWindow.h"
#include "platform/ppgui/LApplication.h"
#include "platform/ppgui/LMenu.h"
#include "platform/ppgui/LMenuBar.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UKeyFilters.h"
#include "tests/platform/ppgui/PPGuiTestSupport.h"

namespace ppguitest {
namespace {

constexpr CommandT cmd_Clear = FOUR_CHAR_CODE("Clr ");
constexpr CommandT cmd_Mark = FOUR_CHAR_CODE("Mark");

// Stands in for the demonstration's area (class 'view'): takes clicks and keys.
class Area : public LView, public LCommander {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("view");
  explicit Area(LStream* inStream) : LView(inStream) {}

  std::vector<Point> clicks;
  std::string typed;
  bool marked = false;

  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override {
    const UInt8 character = UInt8(inKeyEvent.message & 0xFF);
    if (!UKeyFilters::IsPrintingChar(character) || (inKeyEvent.modifiers & cmdKey)) {
      return LCommander::HandleKeyPress(inKeyEvent);
    }
    typed += char(character);
    ShowText("Last key: " + std::string(1, char(character)));
    return true;
  }
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override {
    if (inCommand == cmd_Clear) {
      typed.clear();
      ShowText("Nothing typed yet.");
      return true;
    }
    if (inCommand == cmd_Mark) {
      marked = !marked;
      return true;
    }
    return LCommander::ObeyCommand(inCommand, ioParam);
  }
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override {
    if (inCommand == cmd_Clear) {
      outEnabled = !typed.empty();
    } else if (inCommand == cmd_Mark) {
      outEnabled = true;
      outUsesMark = true;
      outMark = marked ? checkMark : noMark;
    } else {
      LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
    }
  }

 protected:
  void ClickSelf(const SMouseDownEvent& inMouseDown) override {
    clicks.push_back(inMouseDown.whereLocal);
    SwitchTarget(this);
  }

 private:
  void ShowText(const std::string& inText) { FindPaneByID(21)->SetDescriptor(PStr(inText)); }
};

class DemoApp : public LApplication {
 public:
  std::vector<CommandT> commands;
  void MakeDemoMenuBar() { mMenuBar = new LMenuBar(9100); }

  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override {
    commands.push_back(inCommand);
    return LApplication::ObeyCommand(inCommand, ioParam);
  }
  // The items of the recent menu are enabled, as a recent-files list would have them.
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override {
    ResIDT menu;
    SInt16 item;
    if (IsSyntheticCommand(inCommand, menu, item) && menu == 9101) {
      outEnabled = true;
      return;
    }
    LApplication::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
};

class DemoWindowTest : public PPGuiTest {
 protected:
  void SetUp() override {
    PPGuiTest::SetUp();
    URegistrar::RegisterType<Area>();
    app = std::make_unique<DemoApp>();
    app->MakeDemoMenuBar();
    window = LWindow::CreateWindow(9100, app.get());
    ASSERT_NE(window, nullptr);
    area = dynamic_cast<Area*>(window->FindPaneByID(20));
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(RunUntil([&] { return window->IsActive() && !QDWindowNeedsUpdate(window->GetMacWindow()); }));
  }
  void TearDown() override {
    app.reset();
    PPGuiTest::TearDown();
  }

  // Turns of the application's loop until the condition holds (at most about 2 s).
  bool RunUntil(const std::function<bool()>& inDone) {
    for (int turn = 0; turn < 200; ++turn) {
      if (inDone()) return true;
      app->ProcessNextEvent();
    }
    return inDone();
  }
  void Settle() {
    RunUntil([&] { return window == nullptr || !QDWindowNeedsUpdate(window->GetMacWindow()); });
    for (int i = 0; i < 3; ++i) app->ProcessNextEvent();
  }

  // 0xRRGGBB at a port point.
  UInt32 Pixel(int h, int v) { return window->GetMacWindow()->HostWindow().Raster().PixelAt(h, v) & 0xFFFFFF; }
  int CountNot(const Rect& r, UInt32 color) {
    int n = 0;
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h) n += Pixel(h, v) != color;
    return n;
  }
  int Count(const Rect& r, UInt32 color) { return (r.bottom - r.top) * (r.right - r.left) - CountNot(r, color); }

  bool ItemEnabled(ResIDT menu, SInt16 item) { return IsMenuItemEnabled(GetMenuHandle(menu), MenuItemIndex(item)); }

  std::unique_ptr<DemoApp> app;
  LWindow* window = nullptr;
  Area* area = nullptr;
};

constexpr UInt32 kWhite = 0xFFFFFF;
constexpr UInt32 kAreaBack = 0xDCE8FA;
constexpr UInt32 kAreaBorder = 0x4A5A70;

TEST_F(DemoWindowTest, TheLayoutIsDrawnIntoTheWindowPort) {
  EXPECT_EQ(LCommander::GetTarget(), window) << "a targetable window takes the target when activated";
  // Outside every pane the window is erased white.
  EXPECT_EQ(Pixel(5, 5), kWhite);
  EXPECT_EQ(Pixel(350, 230), kWhite);
  // The area: its colour-erase attachment fills it, its border attachment frames it.
  EXPECT_EQ(Pixel(16, 112), kAreaBorder);
  EXPECT_EQ(Pixel(343, 223), kAreaBorder);
  EXPECT_EQ(Pixel(200, 112), kAreaBorder);
  EXPECT_EQ(Pixel(17, 113), kAreaBack);
  EXPECT_EQ(Pixel(300, 200), kAreaBack);
  EXPECT_EQ(Pixel(15, 112), kWhite);
  EXPECT_EQ(Pixel(344, 224), kWhite);
  // Text of the captions and the static text lies inside their frames.
  EXPECT_GT(CountNot(Rect{12, 16, 34, 344}, kWhite), 40) << "title caption";
  EXPECT_EQ(CountNot(Rect{12, 16, 34, 60}, kWhite), 0) << "centred: nothing at the far left";
  EXPECT_GT(CountNot(Rect{44, 40, 100, 344}, kWhite), 100) << "static text";
  EXPECT_GT(CountNot(Rect{120, 24, 140, 336}, kAreaBack), 30) << "area caption over the area's colour";
  EXPECT_EQ(CountNot(Rect{180, 17, 223, 343}, kAreaBack), 0) << "below the area caption";
  // The icon: its dot in the middle, its ring at the edge, nothing outside the ring.
  EXPECT_EQ(Pixel(16 + 7, 46 + 7), 0x000000u);
  EXPECT_EQ(Pixel(16 + 0, 46 + 7), 0x000000u);
  EXPECT_EQ(Pixel(16 + 0, 46 + 0), kWhite);
  EXPECT_EQ(Pixel(16 + 3, 46 + 7), kWhite);
}

TEST_F(DemoWindowTest, ClicksAndKeysTravelThroughTheEventLoopToThePane) {
  HIToolboxTesting::PostClick(window->GetMacWindow(), Point{200, 100});
  ASSERT_TRUE(RunUntil([&] { return !area->clicks.empty(); }));
  EXPECT_EQ(area->clicks[0].h, 84) << "local coordinates of the area";
  EXPECT_EQ(area->clicks[0].v, 88);
  EXPECT_EQ(LCommander::GetTarget(), area) << "the area made itself the target";

  // A click on the caption inside the area is the caption's, not the area's.
  HIToolboxTesting::PostClick(window->GetMacWindow(), Point{130, 100});
  Settle();
  EXPECT_EQ(area->clicks.size(), 1u);

  Settle();
  const int before = CountNot(Rect{120, 24, 160, 336}, kAreaBack);
  HIToolboxTesting::PostKey(window->GetMacWindow(), 'x');
  ASSERT_TRUE(RunUntil([&] { return area->typed == "x"; }));
  Settle();
  Str255 text;
  EXPECT_EQ(Text(window->FindPaneByID(21)->GetDescriptor(text)), "Last key: x");
  const int after = CountNot(Rect{120, 24, 160, 336}, kAreaBack);
  EXPECT_NE(before, after) << "the caption was drawn again with the new text";

  // Keys the area does not take go up the chain and are lost there.
  HIToolboxTesting::PostKeyCode(window->GetMacWindow(), 0x7E, 0x1E);
  Settle();
  EXPECT_EQ(area->typed, "x");
}

TEST_F(DemoWindowTest, MenusFollowTheTargetsCommandStatusAndSendItCommands) {
  HIToolboxTesting::PostClick(window->GetMacWindow(), Point{200, 100});
  ASSERT_TRUE(RunUntil([&] { return LCommander::GetTarget() == area; }));
  Settle();
  EXPECT_FALSE(ItemEnabled(9100, 1)) << "Clear: nothing typed";
  EXPECT_TRUE(ItemEnabled(9100, 2));
  EXPECT_TRUE(ItemEnabled(9100, 4)) << "Close: the window has a close box";

  HIToolboxTesting::PostKey(window->GetMacWindow(), 'a');
  ASSERT_TRUE(RunUntil([&] { return !area->typed.empty(); }));
  Settle();
  EXPECT_TRUE(ItemEnabled(9100, 1)) << "the menus were brought up to date after the key";

  // The key equivalent (Ctrl-K) chooses Clear.
  HIToolboxTesting::PostKey(window->GetMacWindow(), 'k', cmdKey);
  ASSERT_TRUE(RunUntil([&] { return area->typed.empty(); }));
  Settle();
  EXPECT_FALSE(ItemEnabled(9100, 1));
  EXPECT_FALSE(HIToolboxTesting::ChooseMenuItem(9100, 1)) << "a disabled item cannot be chosen";

  ASSERT_TRUE(HIToolboxTesting::ChooseMenuItem(9100, 2));
  ASSERT_TRUE(RunUntil([&] { return area->marked; }));
  Settle();
  CharParameter mark = 0;
  GetItemMark(GetMenuHandle(9100), 2, &mark);
  EXPECT_EQ(mark, checkMark);

  // Items without a command of their own report their menu and item.
  app->commands.clear();
  ASSERT_TRUE(HIToolboxTesting::ChooseMenuItem(9101, 2));
  RunUntil([&] { return !app->commands.empty(); });
  ASSERT_EQ(app->commands.size(), 1u);
  ResIDT menu = 0;
  SInt16 item = 0;
  ASSERT_TRUE(LCommander::IsSyntheticCommand(app->commands[0], menu, item));
  EXPECT_EQ(menu, 9101);
  EXPECT_EQ(item, 2);
  EXPECT_EQ(LMenuBar::GetCurrentMenuBar()->FetchMenu(9101)->CommandFromIndex(2), app->commands[0]);

  // Close (Ctrl-W) goes up to the window, which asks the application and closes.
  HIToolboxTesting::PostKey(window->GetMacWindow(), 'w', cmdKey);
  ASSERT_TRUE(RunUntil([&] { return GetWindowList() == nullptr; }));
  window = nullptr;
  EXPECT_EQ(LCommander::GetTarget(), app.get());
}

TEST_F(DemoWindowTest, ResizingTheWindowMovesThePanesByTheirBindings) {
  window->ResizeWindowBy(60, 40);
  Settle();
  SDimension16 size;
  window->FindPaneByID(20)->GetFrameSize(size);
  EXPECT_EQ(size.width, 388);
  EXPECT_EQ(size.height, 152);
  EXPECT_EQ(Pixel(403, 263), kAreaBorder) << "drawn at its new size";
  EXPECT_EQ(Pixel(402, 262), kAreaBack);

  window->ResizeWindowTo(100, 100);
  Rect bounds;
  window->GetGlobalBounds(bounds);
  EXPECT_EQ(bounds.right - bounds.left, 240) << "the minimum size holds";
  EXPECT_EQ(bounds.bottom - bounds.top, 180);

  // Zooming goes to the standard size and back.
  Rect standard;
  EXPECT_FALSE(window->CalcStandardBounds(standard));
  EXPECT_EQ(standard.right - standard.left, 480);
  window->SendAESetZoom();
  window->GetGlobalBounds(bounds);
  EXPECT_EQ(bounds, standard);
  EXPECT_TRUE(window->CalcStandardBounds(standard));
  window->SendAESetZoom();
  window->GetGlobalBounds(bounds);
  EXPECT_EQ(bounds.right - bounds.left, 240);
}

}  // namespace
}  // namespace ppguitest
