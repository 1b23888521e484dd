// The menu bar model shown on Document windows above their content, the about-to-show
// and chosen callbacks, and keys that stay the application's.
#include "platform/host/HostMenuBar.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "platform/host/HostApp.h"
#include "platform/host/HostEvents.h"
#include "platform/host/HostTesting.h"
#include "platform/host/HostWindow.h"

namespace host {
namespace {

using HostTesting::MenuItemView;
using HostTesting::MenuView;

// Modifiers are kept only when a key is given, so an item with no key equivalent (key 0) ends with
// keyModifiers 0 even though the default argument is Command; for example, Item("Recent") has no
// modifiers.
HostMenuItem Item(const char* text, char32_t key = 0, std::uint16_t keyModifiers = kModCmd) {
  HostMenuItem item;
  item.text = text;
  item.keyChar = key;
  item.keyModifiers = key ? keyModifiers : 0;
  return item;
}

// Separators are also made disabled, which the first test expects (enabled false, empty text and
// key text) and which ChooseMenuItem refuses at path {0, 2}.
HostMenuItem Separator() {
  HostMenuItem item;
  item.separator = true;
  item.enabled = false;
  return item;
}

// File (in the bar), Edit (in the bar, disabled) and Recent (a submenu of File).
std::vector<HostMenu> SampleModel() {
  // The brace fields are title, enabled, inBar and items, as the later uses of enabled and inBar
  // show; the item indices built here (New 0, Open 1, separator 2, Save & Quit 3, Recent 4) are
  // the ones every test below refers to.
  HostMenu file{"File", true, true, {}};
  file.items.push_back(Item("New", U'n'));
  HostMenuItem open = Item("Open\u2026", U'o', kModCmd | kModShift);
  open.enabled = false;
  file.items.push_back(open);
  file.items.push_back(Separator());
  // Command plus Option is expected to read as Ctrl+Alt+Q, and the check mark with bold and italic
  // style is expected to show as an icon with bold and italic set.
  HostMenuItem bold = Item("Save & Quit", U'q', kModCmd | kModOption);
  bold.mark = U'\u2713';
  bold.style = kMenuStyleBold | kMenuStyleItalic;
  file.items.push_back(bold);
  HostMenuItem recent = Item("Recent");
  // A submenu is named by its index in the returned vector, so 2 is the Recent menu built last;
  // Recent stays out of the bar because its inBar is false.
  recent.submenu = 2;
  file.items.push_back(recent);
  HostMenu edit{"Edit", false, true, {Item("Copy", U'c')}};
  HostMenu sub{"Recent", true, false, {Item("a.pcap")}};
  sub.items[0].mark = U'\u2022';
  return {file, edit, sub};
}

// ProcessEvents(0) pumps once before NextEvent empties the queue, so each call returns only what
// arrived since the previous drain.
std::vector<HostEvent> Drain() {
  ProcessEvents(0);
  std::vector<HostEvent> events;
  HostEvent ev;
  while (NextEvent(ev)) events.push_back(ev);
  return events;
}

bool SameRect(const HostRect& a, const HostRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Each test starts with one shown, active document window and an empty queue; TearDown clears the
// callbacks and the model before destroying the window, so neither outlives a test, then pumps and
// flushes what that queued.
class HostMenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    window = std::make_unique<HostWindow>(HostWindowKind::Document, HostRect{100, 120, 300, 270}, true);
    window->Show();
    window->Activate();
    Drain();
  }
  void TearDown() override {
    SetMenuBarCallbacks(nullptr, nullptr);
    SetMenuBarModel({});
    window.reset();
    ProcessEvents(0);
    FlushPendingEvents();
  }
  std::unique_ptr<HostWindow> window;
};

// A model set before a window exists still reaches it: later is created after SetMenuBarModel and
// shows the same bar, while the dialog shows none.
TEST_F(HostMenuBarTest, ModelShowsOnDocumentWindowsAsTextMarksAndKeyText) {
  HostWindow dialog(HostWindowKind::Dialog, HostRect{400, 120, 500, 200}, false);
  SetMenuBarModel(SampleModel());
  HostWindow later(HostWindowKind::Document, HostRect{100, 400, 200, 450}, false);

  EXPECT_TRUE(HostTesting::MenuBarOf(dialog).empty());
  for (HostWindow* w : {window.get(), &later}) {
    const std::vector<MenuView> bar = HostTesting::MenuBarOf(*w);
    ASSERT_EQ(bar.size(), 2u);  // the submenu is not in the bar
    EXPECT_EQ(bar[0].title, "File");
    EXPECT_TRUE(bar[0].enabled);
    EXPECT_EQ(bar[1].title, "Edit");
    EXPECT_FALSE(bar[1].enabled);
    EXPECT_FALSE(bar[1].items.at(0).enabled);  // in a disabled menu
  }

  const std::vector<MenuItemView> items = HostTesting::MenuBarOf(*window)[0].items;
  ASSERT_EQ(items.size(), 5u);
  struct Expected {
    const char* text;
    const char* keyText;
    bool enabled, separator;
    char32_t mark;
  };
  // Command reads as Ctrl and Option as Alt, with the letter uppercased last; isShortcut stays
  // false for every item, and an icon is expected exactly when the item has a mark.
  const Expected expected[] = {
      {"New", "Ctrl+N", true, false, 0},
      {"Open\u2026", "Ctrl+Shift+O", false, false, 0},
      {"", "", false, true, 0},
      {"Save & Quit", "Ctrl+Alt+Q", true, false, U'\u2713'},
      {"Recent", "", true, false, 0},
  };
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].text, expected[i].text);
    EXPECT_EQ(items[i].keyText, expected[i].keyText);
    EXPECT_FALSE(items[i].isShortcut);
    EXPECT_EQ(items[i].enabled, expected[i].enabled);
    EXPECT_EQ(items[i].separator, expected[i].separator);
    EXPECT_EQ(items[i].mark, expected[i].mark);
    EXPECT_EQ(items[i].hasIcon, expected[i].mark != 0);
  }
  EXPECT_TRUE(items[3].bold);
  EXPECT_TRUE(items[3].italic);
  EXPECT_FALSE(items[3].underline);
  EXPECT_FALSE(items[0].bold);
  ASSERT_EQ(items[4].submenu.size(), 1u);
  ASSERT_EQ(items[4].submenu[0].items.size(), 1u);
  EXPECT_EQ(items[4].submenu[0].items[0].text, "a.pcap");
  EXPECT_EQ(items[4].submenu[0].items[0].mark, U'\u2022');

  // A change shows at once; items keep their places.
  std::vector<HostMenu> model = SampleModel();
  model[0].items[0].enabled = false;
  model[0].items[3].mark = 0;
  model[0].items[3].style = kMenuStyleUnderline;
  model[0].items[1].text = "Open Recent";
  model[1].enabled = true;
  SetMenuBarModel(model);
  // Reading back through later, the window created after the first model, shows that an update
  // reaches every document window.
  const std::vector<MenuView> changed = HostTesting::MenuBarOf(later);
  EXPECT_FALSE(changed[0].items[0].enabled);
  EXPECT_EQ(changed[0].items[1].text, "Open Recent");
  EXPECT_EQ(changed[0].items[3].mark, 0u);
  EXPECT_FALSE(changed[0].items[3].hasIcon);
  EXPECT_FALSE(changed[0].items[3].bold);
  EXPECT_TRUE(changed[0].items[3].underline);
  EXPECT_TRUE(changed[1].enabled);
  // Enabling the Edit menu also enables Copy, which was reported disabled only because its menu
  // was.
  EXPECT_TRUE(changed[1].items[0].enabled);

  // Menus leave the bar and come back in the model's order.
  model[0].inBar = false;
  // File leaves the bar, and Recent is already out, so only Edit remains in the bar.
  model[0].items[4].submenu = -1;
  SetMenuBarModel(model);
  ASSERT_EQ(HostTesting::MenuBarOf(*window).size(), 1u);
  EXPECT_EQ(HostTesting::MenuBarOf(*window)[0].title, "Edit");
  model[0].inBar = true;
  // pop_back drops the Recent menu, which nothing refers to since File's item submenu is now -1;
  // with File back in the bar the order is File, then Edit.
  model.pop_back();
  SetMenuBarModel(model);
  ASSERT_EQ(HostTesting::MenuBarOf(*window).size(), 2u);
  EXPECT_EQ(HostTesting::MenuBarOf(*window)[0].title, "File");
}

// Adding the bar leaves both windows' content bounds and raster sizes unchanged; the bar takes the
// strip directly above the content with the same left and right, and before any model its bounds
// are an empty rect.
TEST_F(HostMenuBarTest, BarSitsAboveTheContentWhichKeepsItsPlaceSizeAndInput) {
  HostWindow fixed(HostWindowKind::Document, HostRect{400, 300, 520, 380}, false);
  fixed.Show();
  Drain();
  const HostRect before = window->ContentBounds();
  const HostRect fixedBefore = fixed.ContentBounds();
  EXPECT_TRUE(SameRect(HostTesting::MenuBarBounds(*window), HostRect{}));

  SetMenuBarModel(SampleModel());
  for (HostWindow* w : {window.get(), &fixed}) {
    const HostRect content = w->ContentBounds();
    EXPECT_TRUE(SameRect(content, w == &fixed ? fixedBefore : before));
    EXPECT_EQ(w->Raster().Width(), content.Width());
    EXPECT_EQ(w->Raster().Height(), content.Height());
    const HostRect bar = HostTesting::MenuBarBounds(*w);
    EXPECT_GT(bar.Height(), 0);
    EXPECT_EQ(bar.bottom, content.top);
    EXPECT_EQ(bar.left, content.left);
    EXPECT_EQ(bar.right, content.right);
  }
  // Showing the bar is no resize or move of the content.
  for (const HostEvent& e : Drain()) {
    EXPECT_NE(e.kind, HostEventKind::Resized);
    EXPECT_NE(e.kind, HostEventKind::Moved);
  }

  // Local (5, 6) maps to global by the unchanged content origin, so the bar adds no offset to
  // input.
  HostTesting::InjectMouseDown(*window, HostPoint{5, 6});
  HostTesting::InjectMouseUp(*window, HostPoint{5, 6});
  std::vector<HostEvent> events = Drain();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].kind, HostEventKind::MouseDown);
  EXPECT_EQ(events[0].local.x, 5);
  EXPECT_EQ(events[0].local.y, 6);
  EXPECT_EQ(events[0].global.x, before.left + 5);
  EXPECT_EQ(events[0].global.y, before.top + 6);

  // Resizing to 260 by 90 and moving to (150, 200) gives content {150, 200, 410, 290}; the bar
  // follows with its bottom at the new top, 200.
  window->ResizeContent(260, 90);
  window->MoveContentTo(150, 200);
  EXPECT_TRUE(SameRect(window->ContentBounds(), HostRect{150, 200, 410, 290}));
  EXPECT_EQ(HostTesting::MenuBarBounds(*window).bottom, 200);

  // An empty model removes the bar from every window without touching either content rect.
  SetMenuBarModel({});
  EXPECT_TRUE(SameRect(window->ContentBounds(), HostRect{150, 200, 410, 290}));
  EXPECT_TRUE(SameRect(fixed.ContentBounds(), fixedBefore));
  EXPECT_TRUE(SameRect(HostTesting::MenuBarBounds(*window), HostRect{}));
  EXPECT_TRUE(HostTesting::MenuBarOf(*window).empty());
}

TEST_F(HostMenuBarTest, AboutToShowRunsBeforeTheMenuAppearsAndItsChangesShow) {
  SetMenuBarModel(SampleModel());
  struct Seen {
    std::vector<int> menus;
    bool openDuringCallback = true;
  };
  // The callback lambdas capture nothing, so they reach the test's state and window through these
  // statics; seen is set back to nullptr at the end.
  static Seen* seen = nullptr;
  Seen s;
  seen = &s;
  static HostWindow* shownOn = nullptr;
  shownOn = window.get();
  // The first argument is the about-to-show callback, which receives the menu index; the chosen
  // callback, second, is null here.
  SetMenuBarCallbacks(
      [](int menu) {
        seen->menus.push_back(menu);
        seen->openDuringCallback = HostTesting::MenuBarOf(*shownOn)[0].open;
        std::vector<HostMenu> model = SampleModel();
        model[0].items[0].enabled = false;
        model[0].items[0].mark = U'\u25C6';
        model[0].items.push_back(Item("Added", U'a'));  // a different item count: the menu is rebuilt
        SetMenuBarModel(model);
      },
      nullptr);

  // OpenMenu returns whether the menu opened; the callback ran while File was not yet open, and
  // the model it set is already what the open menu shows: six items, the new mark and Ctrl+A.
  ASSERT_TRUE(HostTesting::OpenMenu(*window, 0));
  EXPECT_EQ(s.menus, std::vector<int>{0});
  EXPECT_FALSE(s.openDuringCallback);
  const MenuView file = HostTesting::MenuBarOf(*window)[0];
  EXPECT_TRUE(file.open);
  ASSERT_EQ(file.items.size(), 6u);
  EXPECT_FALSE(file.items[0].enabled);
  EXPECT_EQ(file.items[0].mark, U'\u25C6');
  EXPECT_EQ(file.items[5].text, "Added");
  EXPECT_EQ(file.items[5].keyText, "Ctrl+A");
  HostTesting::CloseMenus(*window);
  EXPECT_FALSE(HostTesting::MenuBarOf(*window)[0].open);

  EXPECT_FALSE(HostTesting::OpenMenu(*window, 1));  // Edit is disabled: it does not open
  // A menu that does not open never triggers the about-to-show callback, so the list still holds
  // only 0.
  EXPECT_EQ(s.menus, std::vector<int>{0});
  seen = nullptr;
}

TEST_F(HostMenuBarTest, ChosenItemIsReportedAfterTheMenusClosed) {
  SetMenuBarModel(SampleModel());
  static std::vector<std::pair<int, int>> chosen;
  static std::vector<int> opened;
  chosen.clear();
  opened.clear();
  SetMenuBarCallbacks([](int menu) { opened.push_back(menu); },
                      [](int menu, int item) { chosen.emplace_back(menu, item); });

  // A path is a menu index followed by one item index per level, so {0, 4, 0} goes File, then
  // Recent, then a.pcap.
  ASSERT_TRUE(HostTesting::ChooseMenuItem(*window, {0, 0}));
  EXPECT_TRUE(chosen.empty());  // not from inside the menu code
  EXPECT_FALSE(HostTesting::MenuBarOf(*window)[0].open);
  // The choice reaches the callback only on the next pump, once the menus have closed.
  ProcessEvents(0);
  EXPECT_EQ(chosen, (std::vector<std::pair<int, int>>{{0, 0}}));

  ASSERT_TRUE(HostTesting::ChooseMenuItem(*window, {0, 4, 0}));  // through the submenu
  ProcessEvents(0);
  // A submenu item is reported with the submenu's own index in the model, 2, not File's index.
  EXPECT_EQ(chosen.back(), std::make_pair(2, 0));
  // Each choice opened File, and the second also opened Recent, giving 0, 0, 2.
  EXPECT_EQ(opened, (std::vector<int>{0, 0, 2}));

  const std::vector<std::vector<int>> refused = {
      {0, 1},  // disabled item
      {0, 2},  // separator
      {0, 4},  // an item with a submenu is no choice
      {0, 9},  // no such item
      {1, 0},  // disabled menu
      {5, 0},  // no such menu
  };
  for (const std::vector<int>& path : refused) {
    EXPECT_FALSE(HostTesting::ChooseMenuItem(*window, path)) << path[0] << "," << path[1];
  }
  ProcessEvents(0);
  // None of the refused paths added a choice, so only the two earlier ones remain.
  EXPECT_EQ(chosen.size(), 2u);
}

// Key equivalents with Command or Option are not taken by the menu bar: each key with a character
// must still arrive at the window as a KeyDown with its Command and Option bits intact.
TEST_F(HostMenuBarTest, CommandAndOptionKeysStayWithTheContent) {
  SetMenuBarModel(SampleModel());
  struct Key {
    std::uint8_t keyCode, charCode;
    std::uint16_t modifiers;
  };
  const Key keys[] = {
      {0x2D, 'n', kModCmd},              // the key equivalent of File > New
      {0x0C, 'q', kModCmd | kModOption},  // of Save & Quit
      {0x3A, 0, kModOption},             // Option alone, pressed and released
      {0x00, 'a', 0},                    // still reaches the content after it
  };
  for (const Key& k : keys) {
    HostTesting::InjectSystemKey(*window, k.keyCode, k.charCode, k.modifiers);
    const std::vector<HostEvent> events = Drain();
    // Option alone gives no character, so no KeyDown is checked for it; the plain key after it
    // shows input still reaches the content.
    if (k.charCode == 0) continue;
    const HostEvent* down = nullptr;
    for (const HostEvent& e : events) {
      // The last KeyDown in the batch is the one checked.
      if (e.kind == HostEventKind::KeyDown) down = &e;
    }
    ASSERT_NE(down, nullptr) << int(k.keyCode);
    EXPECT_EQ(down->window, window.get());
    EXPECT_EQ(down->charCode, k.charCode);
    EXPECT_EQ(down->modifiers & (kModCmd | kModOption), k.modifiers);
  }
}

}  // namespace
}  // namespace host
