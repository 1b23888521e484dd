// Menus from 'MENU' and 'MBAR' resources, key equivalents, the menu bar on the host
// windows, and choices made on the host reaching the application through MenuSelect.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/HostEvents.h"
#include "platform/host/HostTesting.h"
#include "platform/host/HostWindow.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/platform/hitoolbox/HIToolboxTestSupport.h"
#include "tools/skelrez/Compiler.h"

namespace hittest {
namespace {

// SetUp compiles this source into the test's resource file. File has five items, the separator
// included. Edit is disabled as a whole. Menu 131 is reached through Edit's Recent item. MBAR 130
// names menu 999, which does not exist.
constexpr const char* kSource = R"(
resource 'MENU' (128) {
  menu {
    title "File"
    item "New" cmd 2 key 'N'
    item "Open…" cmd 3 key 'O'
    separator
    item "Find Next" cmd 'FndN' key 'G' shift
    item "Quit" cmd 10 key 'Q'
  }
}
resource 'MENU' (129) {
  menu {
    title "Edit"
    disabled
    item "Copy" cmd 13 key 'C'
    item "Bold" cmd 'Bold' style bold mark check disabled
    item "Recent" submenu 131
  }
}
resource 'MENU' (131) { menu { title "Recent"; item "a.pcap" cmd 'rec1' } }
resource 'MBAR' (128) { menubar { 128, 129 } }
resource 'MBAR' (130) { menubar { 128, 999 } }
)";

// The first byte is the length and the text follows, so "\x04View" gives "View".
std::string Text(ConstStr255Param s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

std::string ItemText(MenuRef menu, MenuItemIndex item) {
  Str255 s;
  GetMenuItemText(menu, item, s);
  return Text(s);
}

// Each test gets a fresh resource file in its own temporary directory. TearDown undoes handlers,
// menus and the file, and it must run before the base fixture clears the bar.
class MenuManagerTest : public HIToolboxTest {
 protected:
  void SetUp() override {
    ResourcesTesting::Reset();
    // mkdtemp rewrites the XXXXXX in place, so pattern then names the directory it created.
    char pattern[] = "/tmp/skelvar-hit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    skelrez::Compiler compiler;
    compiler.AddSource("menus.skr", kSource);
    // The compiled image is encoded in resource-file form and written to disk, so OpenResFile
    // reads it as it would any other file.
    const std::vector<UInt8> bytes = ResourceFileFormat::Encode(compiler.Result().image);
    const std::string path = dir + "/menus.rsrc";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    ref = OpenResFile(path.c_str(), 3);
    ASSERT_GT(ref, 0);
    // Makes the new file current, so GetResource, GetMenu, GetNewMBar and AddResource in the tests
    // work on it.
    UseResFile(ref);
  }
  void TearDown() override {
    // The fixture holds the handlers that tests install and removes them here, before the base
    // TearDown disposes the windows and menus.
    for (EventHandlerRef h : handlers) RemoveEventHandler(h);
    // Menus are found by ID through the menu list, so this has to run before the base TearDown's
    // ClearMenuBar. After ClearMenuBar, GetMenuHandle gives null, as BuildingMenusInCode shows.
    for (MenuID id : {128, 129, 131}) DisposeMenu(GetMenuHandle(id));
    HIToolboxTest::TearDown();
    ResourcesTesting::Reset();
    std::filesystem::remove_all(dir);
  }
  // Builds the bar from MBAR 128 and then adds menu 131, so that Edit's Recent item and the ID
  // lookups can find it.
  void InstallBar() {
    MenuBarHandle bar = GetNewMBar(128);
    ASSERT_NE(bar, nullptr);
    SetMenuBar(bar);
    // The handle can be disposed because the installed bar does not depend on it;
    // BuildingMenusInCode restores a bar the same way and then finds its menus.
    DisposeMenuBar(bar);
    MenuRef recent = GetMenu(131);
    ASSERT_NE(recent, nullptr);
    // hierMenu adds Recent only as a submenu, so the host bar still shows just File and Edit.
    InsertMenu(recent, hierMenu);
  }
  std::string dir;
  ResFileRefNum ref = -1;
  std::vector<EventHandlerRef> handlers;
};

TEST_F(MenuManagerTest, MenuBarFromResourcesHasTheItemsTheSourceNames) {
  InstallBar();
  MenuRef file = GetMenuHandle(128);
  MenuRef edit = GetMenuHandle(129);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(edit, nullptr);
  Str255 title;
  EXPECT_EQ(Text(GetMenuTitle(file, title)), "File");
  // The separator counts as an item, which gives five.
  ASSERT_EQ(CountMenuItems(file), 5);
  // Item index 0 stands for the whole menu, which reports whether the menu itself is enabled.
  EXPECT_TRUE(IsMenuItemEnabled(file, 0));
  EXPECT_FALSE(IsMenuItemEnabled(edit, 0));

  struct Item {
    MenuRef menu;
    MenuItemIndex index;
    std::string text;
    MenuCommand command;
    CharParameter key;
    UInt8 modifiers;
    bool separator;
  };
  // Each row gives the expected text, command, key, modifiers and separator flag. A separator
  // reads back as "-" with no command and no key.
  const Item items[] = {
      {file, 1, "New", 2, 'N', kMenuNoModifiers, false},
      {file, 2, "Open\xC9", 3, 'O', kMenuNoModifiers, false},  // the ellipsis in Mac Roman
      {file, 3, "-", 0, 0, kMenuNoModifiers, true},
      {file, 4, "Find Next", 'FndN', 'G', kMenuShiftModifier, false},
      {edit, 3, "Recent", 0, 0, kMenuNoModifiers, false},
  };
  for (const Item& k : items) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(ItemText(k.menu, k.index), k.text);
    // Each out value starts at something no row expects, so a call that leaves it untouched fails
    // the check.
    MenuCommand command = 1;
    EXPECT_EQ(GetMenuItemCommandID(k.menu, k.index, &command), noErr);
    EXPECT_EQ(command, k.command);
    CharParameter key = -1;
    GetItemCmd(k.menu, k.index, &key);
    EXPECT_EQ(key, k.key);
    UInt8 modifiers = 0xFF;
    EXPECT_EQ(GetMenuItemModifiers(k.menu, k.index, &modifiers), noErr);
    EXPECT_EQ(modifiers, k.modifiers);
    EXPECT_EQ(bool(IsMenuItemSeparator(k.menu, k.index)), k.separator);
  }
  CharParameter mark = 0;
  GetItemMark(edit, 2, &mark);
  EXPECT_EQ(mark, checkMark);
  SInt16 style = 0;
  GetItemStyle(edit, 2, &style);
  EXPECT_EQ(style, 1);  // bold
  EXPECT_FALSE(IsMenuItemEnabled(edit, 2));
  MenuID sub = 0;
  EXPECT_EQ(GetMenuItemHierarchicalID(edit, 3, &sub), noErr);
  EXPECT_EQ(sub, 131);

  MenuRef found = nullptr;
  MenuItemIndex index = 0;
  // A null menu searches every menu in the list, submenus included; the first 'rec1' is item 1 of
  // menu 131.
  EXPECT_EQ(GetIndMenuItemWithCommandID(nullptr, 'rec1', 1, &found, &index), noErr);
  EXPECT_EQ(found, GetMenuHandle(131));
  EXPECT_EQ(index, 1);
  // Starting from Edit still finds the item, by following Recent's submenu.
  EXPECT_EQ(GetIndMenuItemWithCommandID(edit, 'rec1', 1, &found, &index), noErr);  // through the submenu
  EXPECT_EQ(GetIndMenuItemWithCommandID(nullptr, 'none', 1, &found, &index), menuItemNotFoundErr);
  // File has five items, so item 6 is not found even when no out pointer is given.
  EXPECT_EQ(GetMenuItemCommandID(file, 6, nullptr), menuItemNotFoundErr);

  // A bar naming a missing menu, and missing resources, give nothing.
  EXPECT_EQ(GetNewMBar(130), nullptr);
  EXPECT_EQ(GetNewMBar(404), nullptr);
  EXPECT_EQ(GetMenu(404), nullptr);
}

TEST_F(MenuManagerTest, DamagedMenuResourcesAreRefused) {
  Handle good = GetResource('MENU', 128);
  ASSERT_NE(good, nullptr);
  // Copies the bytes of the valid File menu to damage them below.
  const std::vector<UInt8> bytes(*good, *good + GetHandleSize(good));
  // Every truncation, and an item count larger than the items.
  std::vector<std::vector<UInt8>> damaged;
  // Every proper prefix, from empty up to one byte short; n = 0 gives a zero-length resource.
  for (size_t n = 0; n < bytes.size(); ++n) damaged.emplace_back(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
  std::vector<UInt8> counted = bytes;
  // Skips 2 + 1 + 1 bytes and then a Pascal string whose length byte is bytes[3], which gives the
  // offset of the next field. For example, bytes[3] = 4 gives countAt = 8, and byte 9 is raised.
  const size_t countAt = 2 + 1 + 1 + bytes[3];
  // Raising the low byte claims one item more than the data holds.
  counted[countAt + 1] = UInt8(counted[countAt + 1] + 1);
  damaged.push_back(counted);
  // IDs from 1000 upward give each damaged copy its own resource, away from 128 to 131.
  SInt16 id = 1000;
  for (const std::vector<UInt8>& d : damaged) {
    SCOPED_TRACE(d.size());
    Handle h = NewHandle(Size(d.size()));
    if (!d.empty()) std::memcpy(*h, d.data(), d.size());
    // Adds the copy to the current file, so GetMenu finds it and must refuse it.
    AddResource(h, 'MENU', id, nullptr);
    EXPECT_EQ(GetMenu(id), nullptr);
    ++id;
  }
  // The first two bytes form a count of 2, but only one byte follows, which is too short for two
  // 16-bit menu IDs.
  Handle mbar = NewHandle(3);
  (*mbar)[0] = 0;
  (*mbar)[1] = 2;
  (*mbar)[2] = 0;
  AddResource(mbar, 'MBAR', 200, nullptr);
  EXPECT_EQ(GetNewMBar(200), nullptr);
}

TEST_F(MenuManagerTest, KeyEquivalentsFindEnabledItemsWithTheirModifiers) {
  InstallBar();
  MenuRef file = GetMenuHandle(128);
  auto key = [](UInt8 ch, EventModifiers modifiers) {
    EventRecord e{};
    e.what = keyDown;
    e.message = ch;
    e.modifiers = modifiers;
    return MenuEvent(&e);
  };
  // The menu ID goes in the high 16 bits and the item in the low 16; 'n' matches New's 'N'
  // regardless of case, giving 0x00800001.
  EXPECT_EQ(MenuKey('n'), (128 << 16) | 1);
  EXPECT_EQ(MenuKey('O'), (128 << 16) | 2);
  // Find Next's equivalent carries Shift, and MenuKey passes no modifiers, so nothing matches.
  EXPECT_EQ(MenuKey('g'), 0);  // needs Shift
  EXPECT_EQ(MenuKey('c'), 0);  // its menu is disabled
  // MenuEvent takes the character from the message and also checks the modifiers, so Command with
  // Shift reaches item 4.
  EXPECT_EQ(key('G', cmdKey | shiftKey), UInt32((128 << 16) | 4));
  EXPECT_EQ(key('g', cmdKey), 0u);
  EXPECT_EQ(key('n', cmdKey), UInt32((128 << 16) | 1));
  // An extra Option key makes the modifiers differ from New's, so there is no match.
  EXPECT_EQ(key('n', cmdKey | optionKey), 0u);
  EXPECT_EQ(key('n', 0), 0u);  // no Command key
  // A disabled item is skipped even though its key matches.
  DisableMenuItem(file, 1);
  EXPECT_EQ(MenuKey('n'), 0);
  // Enabling item 0 enables Edit as a whole, which makes Copy's equivalent reachable.
  EnableMenuItem(GetMenuHandle(129), 0);
  EXPECT_EQ(MenuKey('c'), (129 << 16) | 1);
}

TEST_F(MenuManagerTest, ChosenItemComesBackAsAMenuBarClick) {
  WindowRef w = MakeWindow(100, 100);
  InstallBar();
  Drain();
  struct Hook {
    std::vector<MenuID> opened;
    bool disableNew = false;
  } hook;
  // The hook runs for each menu about to open, with the data pointer passed back to it. Here it
  // disables or enables New on every opening.
  hitoolbox::SetMenuOpeningHook(
      [](MenuRef menu, void* data) {
        auto* h = static_cast<Hook*>(data);
        h->opened.push_back(GetMenuID(menu));
        if (h->disableNew) DisableMenuItem(menu, 1);
        else EnableMenuItem(menu, 1);
      },
      &hook);

  hook.disableNew = true;
  // Choosing command 2 opens File, and the hook then disables New. The choice fails and no
  // mouse-down is queued, but the opening is still recorded.
  EXPECT_FALSE(HIToolboxTesting::ChooseMenuCommand(2));
  EXPECT_EQ(hook.opened, std::vector<MenuID>{128});
  EventRecord e;
  EXPECT_FALSE(EventAvail(mDownMask, &e));

  hook.disableNew = false;
  // With New enabled again, the choice posts a mouse-down in the menu bar, which the application
  // hands to MenuSelect like a real click.
  ASSERT_TRUE(HIToolboxTesting::ChooseMenuCommand(2));
  ASSERT_TRUE(Next(e, mDownMask));
  WindowRef hit = w;
  // hit starts at w, so the null result proves that FindWindow overwrote it for the menu bar.
  EXPECT_EQ(FindWindow(e.where, &hit), inMenuBar);
  EXPECT_EQ(hit, nullptr);
  EXPECT_EQ(MenuSelect(e.where), (128 << 16) | 1);
  // The first MenuSelect consumes the pending choice, so a second one at the same point gives 0.
  EXPECT_EQ(MenuSelect(e.where), 0);  // the choice is taken

  // The second choice fails and queues nothing, so Next below gets the mouse-down for menu 131's
  // item.
  EXPECT_TRUE(HIToolboxTesting::ChooseMenuItem(131, 1));
  EXPECT_FALSE(HIToolboxTesting::ChooseMenuItem(128, 3));  // a separator
  EXPECT_FALSE(HIToolboxTesting::ChooseMenuCommand('none'));
  ASSERT_TRUE(Next(e, mDownMask));
  EXPECT_EQ(MenuSelect(e.where), (131 << 16) | 1);
}

TEST_F(MenuManagerTest, ACommandHandlerThatTakesTheItemLeavesMenuSelectNothing) {
  MakeWindow(100, 100);
  InstallBar();
  Drain();
  // Static so that the captureless lambda can store into it. It keeps the last command the handler
  // saw.
  static HICommand seen;
  const EventTypeSpec spec{kEventClassCommand, kEventCommandProcess};
  EventHandlerRef h = nullptr;
  ASSERT_EQ(InstallEventHandler(
                GetApplicationEventTarget(),
                [](EventHandlerCallRef, EventRef event, void*) -> OSStatus {
                  GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof seen, nullptr, &seen);
                  // Only command 10 is claimed; for any other, eventNotHandledErr sends the choice
                  // back to MenuSelect.
                  return seen.commandID == 10 ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
                },
                1, &spec, nullptr, &h),
            noErr);
  // Recorded so that TearDown removes it.
  handlers.push_back(h);

  EventRecord e;
  ASSERT_TRUE(HIToolboxTesting::ChooseMenuCommand(10));
  ASSERT_TRUE(Next(e, mDownMask));
  // The handler took the choice, so MenuSelect gives 0 even though the click was queued.
  EXPECT_EQ(MenuSelect(e.where), 0);
  EXPECT_EQ(seen.commandID, 10u);
  EXPECT_EQ(seen.attributes, UInt32(kHICommandFromMenu));
  EXPECT_EQ(seen.menu.menuRef, GetMenuHandle(128));
  // Command 10 is item 5 of File, after the separator at 3 and Find Next at 4.
  EXPECT_EQ(seen.menu.menuItemIndex, 5);

  // Not handled: the choice goes on to the caller.
  ASSERT_TRUE(HIToolboxTesting::ChooseMenuCommand(3));
  ASSERT_TRUE(Next(e, mDownMask));
  EXPECT_EQ(MenuSelect(e.where), (128 << 16) | 2);
  EXPECT_EQ(seen.commandID, 3u);
  // Item 5's 'Q' equivalent also reaches the handler, which takes command 10, so MenuKey gives 0.
  EXPECT_EQ(MenuKey('q'), 0);
}

TEST_F(MenuManagerTest, MenuBarShowsOnTheHostWindowAboveItsContent) {
  WindowRef w = MakeWindow(100, 100);
  host::HostWindow& hw = w->HostWindow();
  Drain();
  Rect contentBefore;
  GetWindowBounds(w, kWindowContentRgn, &contentBefore);
  InstallBar();
  DrawMenuBar();

  // MenuBarOf returns a copy of the host's view, so it has to be read again after each change.
  std::vector<host::HostTesting::MenuView> bar = host::HostTesting::MenuBarOf(hw);
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_EQ(bar[0].title, "File");
  EXPECT_EQ(bar[1].title, "Edit");
  EXPECT_FALSE(bar[1].enabled);
  struct Expected {
    size_t menu, item;
    const char* text;
    const char* keyText;
    bool enabled;
    char32_t mark;
  };
  // Menu and item positions on the host count from zero, so {0, 0} is File's item 1. Items under
  // the disabled Edit menu show as disabled.
  const Expected expected[] = {
      {0, 0, "New", "Ctrl+N", true, 0},
      {0, 1, "Open\u2026", "Ctrl+O", true, 0},  // Mac Roman shown as UTF-8
      {0, 3, "Find Next", "Ctrl+Shift+G", true, 0},
      {1, 1, "Bold", "", false, U'\u2713'},
      {1, 2, "Recent", "", false, 0},
  };
  for (const Expected& x : expected) {
    SCOPED_TRACE(x.text);
    const host::HostTesting::MenuItemView& item = bar[x.menu].items.at(x.item);
    EXPECT_EQ(item.text, x.text);
    EXPECT_EQ(item.keyText, x.keyText);
    EXPECT_EQ(item.enabled, x.enabled);
    EXPECT_EQ(item.mark, x.mark);
  }
  EXPECT_TRUE(bar[0].items[2].separator);
  EXPECT_TRUE(bar[1].items[1].bold);
  ASSERT_EQ(bar[1].items[2].submenu.size(), 1u);
  EXPECT_EQ(bar[1].items[2].submenu[0].items.at(0).text, "a.pcap");

  // The content stays where it was; the bar lies on top of it.
  Rect contentAfter;
  GetWindowBounds(w, kWindowContentRgn, &contentAfter);
  EXPECT_EQ(contentAfter.top, contentBefore.top);
  EXPECT_EQ(contentAfter.left, contentBefore.left);
  EXPECT_EQ(contentAfter.bottom, contentBefore.bottom);
  // The bar's bottom edge meets the unchanged content top, so the bar covers the top of the host
  // window instead of pushing the content down.
  EXPECT_EQ(host::HostTesting::MenuBarBounds(hw).bottom, contentBefore.top);
  // Nothing moved, so no update was queued.
  EXPECT_FALSE(EventAvail(updateMask, nullptr));  // nothing to redraw

  // Changes reach the host at the next pass of the event loop.
  MenuRef file = GetMenuHandle(128);
  DisableMenuItem(file, 1);
  SetItemMark(file, 2, diamondMark);
  EnableMenuItem(GetMenuHandle(129), 0);
  InvalMenuBar();
  EventRecord e;
  // A pass with a zero timeout is enough to push the queued menu changes to the host.
  WaitNextEvent(everyEvent, &e, 0, nullptr);
  bar = host::HostTesting::MenuBarOf(hw);
  EXPECT_FALSE(bar[0].items[0].enabled);
  EXPECT_EQ(bar[0].items[1].mark, U'\u25C6');
  EXPECT_TRUE(bar[1].enabled);

  ClearMenuBar();
  DrawMenuBar();
  EXPECT_TRUE(host::HostTesting::MenuBarOf(hw).empty());
}

TEST_F(MenuManagerTest, HostMenuRunsTheOpeningHookBeforeItShows) {
  WindowRef w = MakeWindow(100, 100);
  InstallBar();
  DrawMenuBar();
  Drain();
  struct Hook {
    std::vector<MenuID> opened;
    bool sawOpen = false;
    host::HostWindow* window;
  } hook{{}, false, &w->HostWindow()};
  hitoolbox::SetMenuOpeningHook(
      [](MenuRef menu, void* data) {
        auto* h = static_cast<Hook*>(data);
        h->opened.push_back(GetMenuID(menu));
        // Records whether the host already showed File open when the hook ran; false means the
        // hook ran before the menu was shown.
        h->sawOpen = host::HostTesting::MenuBarOf(*h->window)[0].open;
        DisableMenuItem(menu, 1);
        CheckMenuItem(menu, 2, true);
      },
      &hook);
  // Opens the host's first menu, File.
  ASSERT_TRUE(host::HostTesting::OpenMenu(w->HostWindow(), 0));
  EXPECT_EQ(hook.opened, std::vector<MenuID>{128});
  EXPECT_FALSE(hook.sawOpen);
  const host::HostTesting::MenuView file = host::HostTesting::MenuBarOf(w->HostWindow())[0];
  EXPECT_TRUE(file.open);
  EXPECT_FALSE(file.items.at(0).enabled);
  EXPECT_EQ(file.items.at(1).mark, U'\u2713');
  host::HostTesting::CloseMenus(w->HostWindow());
}

TEST_F(MenuManagerTest, HostChoicesAndCommandKeysArriveThroughWaitNextEvent) {
  WindowRef w = MakeWindow(100, 100);
  host::HostWindow& hw = w->HostWindow();
  InstallBar();
  EnableMenuItem(GetMenuHandle(129), 0);
  DrawMenuBar();
  Drain();

  EventRecord e;
  // The path is made of zero-based host positions, so {0, 1} is File's item 2, Open.
  ASSERT_TRUE(host::HostTesting::ChooseMenuItem(hw, {0, 1}));
  ASSERT_TRUE(Next(e, mDownMask));
  WindowRef hit = w;
  EXPECT_EQ(FindWindow(e.where, &hit), inMenuBar);
  EXPECT_EQ(MenuSelect(e.where), (128 << 16) | 2);

  ASSERT_TRUE(host::HostTesting::ChooseMenuItem(hw, {1, 2, 0}));  // Edit > Recent > a.pcap
  ASSERT_TRUE(Next(e, mDownMask));
  EXPECT_EQ(MenuSelect(e.where), (131 << 16) | 1);
  // Bold is disabled, so the choice fails and queues no click, which the next check confirms.
  EXPECT_FALSE(host::HostTesting::ChooseMenuItem(hw, {1, 1}));  // disabled
  EXPECT_FALSE(EventAvail(mDownMask, &e));

  // Command keys are not taken by the host menu bar: they come as key-downs.
  SelectWindow(w);
  Drain();
  // Sent as a system key with Command and Shift; it arrives as a key-down, and MenuEvent then maps
  // it to Find Next.
  host::HostTesting::InjectSystemKey(hw, 0x05, 'g', host::kModCmd | host::kModShift);
  ASSERT_TRUE(Next(e, keyDownMask));
  EXPECT_TRUE(e.modifiers & cmdKey);
  EXPECT_EQ(MenuEvent(&e), UInt32((128 << 16) | 4));
}

TEST_F(MenuManagerTest, BuildingMenusInCode) {
  const unsigned char title[] = "\x04View";
  MenuRef view = NewMenu(300, title);
  const unsigned char one[] = "\x03One";
  const unsigned char two[] = "\x03Two";
  const unsigned char dash[] = "\x01-";
  AppendMenuItemText(view, one);
  AppendMenuItemText(view, two);
  // After the two appends the items are One, Two. Inserting after 1 gives One, -, Two, and
  // inserting after 0 gives Two, One, -, Two.
  InsertMenuItemText(view, dash, 1);
  InsertMenuItemText(view, two, 0);
  ASSERT_EQ(CountMenuItems(view), 4);
  EXPECT_EQ(ItemText(view, 1), "Two");
  EXPECT_EQ(ItemText(view, 2), "One");
  EXPECT_TRUE(IsMenuItemSeparator(view, 3));
  // Deleting item 1 leaves One, -, Two. The range starting at item 2 then stops at the last item,
  // leaving One.
  DeleteMenuItem(view, 1);
  DeleteMenuItems(view, 2, 99);
  ASSERT_EQ(CountMenuItems(view), 1);
  EXPECT_EQ(ItemText(view, 1), "One");
  DeleteMenuItem(view, 5);  // out of range: nothing
  EXPECT_EQ(CountMenuItems(view), 1);
  // Appended with attributes 0 and command 'bull'. Its Pascal text holds the Mac Roman form, while
  // the CF text is kept as given.
  CFStringRef cf = CFStringCreateWithCString(nullptr, "\xE2\x80\xA2 Bullet", kCFStringEncodingUTF8);
  MenuItemIndex added = 0;
  ASSERT_EQ(AppendMenuItemTextWithCFString(view, cf, 0, 'bull', &added), noErr);
  CFRelease(cf);
  EXPECT_EQ(added, 2);
  EXPECT_EQ(ItemText(view, 2), "\xA5 Bullet");
  // A text Mac Roman cannot hold is kept as given for display; a Mac Roman text set
  // later replaces it.
  auto given = [&](MenuItemIndex item) {
    // An item whose text cannot be copied gives an empty string.
    CFStringRef text = nullptr;
    char utf8[64] = {};
    if (CopyMenuItemTextAsCFString(view, item, &text) == noErr) {
      CFStringGetCString(text, utf8, sizeof utf8, kCFStringEncodingUTF8);
      CFRelease(text);
    }
    return std::string(utf8);
  };
  EXPECT_EQ(given(2), "\xE2\x80\xA2 Bullet");
  cf = CFStringCreateWithCString(nullptr, "M\xC4\x81ori", kCFStringEncodingUTF8);
  ASSERT_EQ(SetMenuItemTextWithCFString(view, 2, cf), noErr);
  CFRelease(cf);
  EXPECT_EQ(given(2), "M\xC4\x81ori");
  // A character that Mac Roman lacks becomes '?' in the Pascal text, while the CF copy keeps it.
  EXPECT_EQ(ItemText(view, 2), "M?ori");
  const unsigned char plain[] = "\x05Maori";
  SetMenuItemText(view, 2, plain);
  // Setting a Pascal text replaces the stored CF text as well.
  EXPECT_EQ(given(2), "Maori");
  CheckMenuItem(view, 2, true);
  CharParameter mark = 0;
  GetItemMark(view, 2, &mark);
  EXPECT_EQ(mark, checkMark);
  CheckMenuItem(view, 2, false);
  GetItemMark(view, 2, &mark);
  EXPECT_EQ(mark, noMark);

  // Bar order: before a given menu, or at the end.
  const unsigned char t2[] = "\x01X";
  MenuRef first = NewMenu(301, t2);
  // Before ID 0 means at the end. Inserting 301 before 300 then gives the bar order 301, 300.
  InsertMenu(view, 0);
  InsertMenu(first, 300);
  // The bar is saved, cleared and restored, which shows that SetMenuBar brings back the same
  // menus.
  MenuBarHandle bar = GetMenuBar();
  ClearMenuBar();
  EXPECT_EQ(GetMenuHandle(300), nullptr);
  SetMenuBar(bar);
  DisposeMenuBar(bar);
  EXPECT_EQ(GetMenuHandle(300), view);
  SetItemCmd(view, 1, 'K');
  SetItemCmd(first, 0, 'K');  // item 0 is no item: nothing
  const unsigned char k[] = "\x01K";
  AppendMenuItemText(first, k);
  SetItemCmd(first, 1, 'K');
  // Both menus give item 1 the key 'K'. The search follows bar order, so menu 301 is found first.
  EXPECT_EQ(MenuKey('k'), (301 << 16) | 1);  // the first menu of the bar wins
  DeleteMenu(301);
  EXPECT_EQ(MenuKey('k'), (300 << 16) | 1);
  // Disposing a menu that is in the bar also removes it from the bar, so its key equivalent no
  // longer matches.
  DisposeMenu(view);  // leaves the bar too
  EXPECT_EQ(GetMenuHandle(300), nullptr);
  EXPECT_EQ(MenuKey('k'), 0);
  DisposeMenu(first);
}

}  // namespace
}  // namespace hittest
