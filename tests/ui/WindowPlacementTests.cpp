// Window placement through the preferences file: a persistent window writes its
// placement when it goes and takes it back (consuming it) when it is made again; the
// restore pins the size to the window's limits, keeps the size of a fixed-size window,
// refuses a placement whose title strip lies off the desktop, and follows the zoom state
// only for zoomable windows. The record is 10 big-endian bytes. A window larger than the
// desktop, from its layout or from a stored placement, shows fitted to the desktop, and
// zooming back never takes a window off it.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "foundation/StResourceFile.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/powerplant/LFile.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/PersistentWindow.h"
#include "ui/UWindowState.h"

namespace uitest {
namespace {

constexpr short kResizable = 29300;
constexpr short kFixed = 29301;
constexpr short kPlain = 29302;
constexpr short kLarge = 29303;
constexpr short kLargeFixed = 29304;
constexpr short kLargeZoomable = 29305;

class WindowPlacementTest : public DialogTest {
 protected:
  std::string ExtraSource() const override {
    return R"(
resource 'PPob' (29300, "resizable") {
  window 'PrsW' {
    id 29300; title "Resizable"; bounds 100, 120, 300, 200
    attributes titleBar | closeBox | resizable | zoomable | enabled | targetable
    minSize 120, 80; maxSize 400, 300
  }
}
resource 'PPob' (29301, "fixed") {
  window 'PrsW' {
    id 29301; title "Fixed"; bounds 100, 120, 300, 200
    attributes titleBar | closeBox | enabled | targetable
  }
}
resource 'PPob' (29303, "large") {
  window 'PrsW' {
    id 29303; title "Large"; bounds 40, 60, 2100, 1700
    attributes titleBar | closeBox | resizable | enabled | targetable
    minSize 300, 200; maxSize 4000, 4000
  }
}
resource 'PPob' (29304, "large and fixed") {
  window 'PrsW' {
    id 29304; title "Large, fixed"; bounds 40, 60, 2100, 1700
    attributes titleBar | closeBox | enabled | targetable
  }
}
resource 'PPob' (29305, "large and zoomable") {
  window 'PrsW' {
    id 29305; title "Large, zoomable"; bounds 40, 60, 700, 500
    attributes titleBar | closeBox | resizable | zoomable | enabled | targetable
    minSize 300, 200; maxSize 4000, 4000
  }
}
resource 'PPob' (29302, "plain") {
  window 'PrsW' {
    id 29302; title "Not zoomable"; bounds 100, 120, 300, 200
    attributes titleBar | closeBox | resizable | enabled | targetable
    maxSize 600, 500
  }
}
)";
  }

  void SetUp() override {
    DialogTest::SetUp();
    const std::string path = dir + "/Preferences";
    Boolean isDirectory = false;
    FSSpec spec;
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, &isDirectory);
    prefs = std::make_unique<LFile>(spec);
    prefs->CreateNewFile(FOUR_CHAR_CODE("Skel"), FOUR_CHAR_CODE("pref"));
    UWindowState::SetPreferencesFile(prefs.get());
    GetRegionBounds(GetGrayRgn(), &desktop);
  }

  void TearDown() override {
    UWindowState::SetPreferencesFile(nullptr);
    prefs.reset();
    DialogTest::TearDown();
  }

  // The stored record, empty when there is none.
  std::vector<UInt8> Stored(short id) {
    StResourceFork fork(prefs.get(), fsRdPerm);
    Handle h = Get1Resource(UWindowState::kResType, id);
    if (h == nullptr) return {};
    const auto* p = reinterpret_cast<const UInt8*>(*h);
    std::vector<UInt8> bytes(p, p + GetHandleSize(h));
    ReleaseResource(h);
    return bytes;
  }

  void Store(short id, const Rect& r, bool zoomed, UInt8 reserved = 0) {
    StResourceFork fork(prefs.get(), fsRdWrPerm);
    Handle h = NewHandle(10);
    SWindowStateData data;
    data.bounds = r;
    data.zoomed = zoomed;
    UWindowState::Encode(data, reinterpret_cast<UInt8*>(*h));
    (*h)[9] = char(reserved);
    if (Handle old = Get1Resource(UWindowState::kResType, id)) {
      RemoveResource(old);
      DisposeHandle(old);
    }
    const unsigned char noName[1] = {0};
    AddResource(h, UWindowState::kResType, id, noName);
    UpdateResFile(prefs->GetResourceForkRefNum());
  }

  static Rect Bounds(LWindow& w) {
    Rect r;
    w.GetGlobalBounds(r);
    return r;
  }

  std::unique_ptr<LFile> prefs;
  Rect desktop{};
};

TEST_F(WindowPlacementTest, APersistentWindowSavesOnCloseAndComesBackThere) {
  LWindow* first = LWindow::CreateWindow(kResizable, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(Stored(kResizable).empty());
  const Rect moved{SInt16(desktop.top + 60), SInt16(desktop.left + 70), SInt16(desktop.top + 60 + 180),
                   SInt16(desktop.left + 70 + 250)};
  first->DoSetBounds(moved);
  const Rect placed = Bounds(*first);
  delete first;

  const std::vector<UInt8> bytes = Stored(kResizable);
  ASSERT_EQ(bytes.size(), 10u);
  const std::array<UInt8, 8> expected{UInt8(placed.top >> 8), UInt8(placed.top), UInt8(placed.left >> 8),
                                      UInt8(placed.left), UInt8(placed.bottom >> 8), UInt8(placed.bottom),
                                      UInt8(placed.right >> 8), UInt8(placed.right)};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin())) << "big-endian top, left, bottom, right";
  EXPECT_EQ(bytes[8], 0) << "not zoomed";

  LWindow* again = LWindow::CreateWindow(kResizable, nullptr);
  ASSERT_NE(again, nullptr);
  const Rect back = Bounds(*again);
  EXPECT_EQ(back.left, placed.left);
  EXPECT_EQ(back.top, placed.top);
  EXPECT_EQ(back.right - back.left, 250);
  EXPECT_EQ(back.bottom - back.top, 180);
  EXPECT_TRUE(Stored(kResizable).empty()) << "the record is consumed";

  // A second window of the same kind finds nothing and keeps its layout's place.
  LWindow* twin = LWindow::CreateWindow(kResizable, nullptr);
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(Bounds(*twin).left, 100);
  EXPECT_EQ(Bounds(*twin).top, 120);
  delete twin;
  delete again;
  EXPECT_EQ(Stored(kResizable).size(), 10u) << "written again";
}

TEST_F(WindowPlacementTest, RestorePinsTheSizeAndKeepsAFixedWindowsSize) {
  const SInt16 top = SInt16(desktop.top + 40), left = SInt16(desktop.left + 30);
  const struct {
    short window;
    Rect saved;
    int width, height;
    const char* what;
  } cases[] = {
      {kResizable, Rect{top, left, SInt16(top + 200), SInt16(left + 900)}, 400, 200, "wider than the maximum"},
      {kResizable, Rect{top, left, SInt16(top + 10), SInt16(left + 20)}, 120, 80, "smaller than the minimum"},
      {kResizable, Rect{top, left, SInt16(top + 150), SInt16(left + 260)}, 260, 150, "within the limits"},
      {kFixed, Rect{top, left, SInt16(top + 400), SInt16(left + 500)}, 300, 200, "fixed size keeps its own"},
  };
  for (const auto& c : cases) {
    Store(c.window, c.saved, false);
    LWindow* w = LWindow::CreateWindow(c.window, nullptr);
    ASSERT_NE(w, nullptr);
    const Rect r = Bounds(*w);
    EXPECT_EQ(r.left, left) << c.what;
    EXPECT_EQ(r.top, top) << c.what;
    EXPECT_EQ(r.right - r.left, c.width) << c.what;
    EXPECT_EQ(r.bottom - r.top, c.height) << c.what;
    delete w;
  }
}

TEST_F(WindowPlacementTest, APlacementOffTheDesktopIsRefusedAndRemoved) {
  const SInt16 width = 200, height = 100;
  // The title strip is the top 15 pixels of the content.
  const Rect below{SInt16(desktop.bottom + 5), desktop.left, SInt16(desktop.bottom + 5 + height),
                   SInt16(desktop.left + width)};
  const Rect beside{desktop.top, SInt16(desktop.right + 10), SInt16(desktop.top + height),
                    SInt16(desktop.right + 10 + width)};
  for (const Rect& off : {below, beside}) {
    Store(kPlain, off, false);
    LWindow* w = LWindow::CreateWindow(kPlain, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Bounds(*w).left, 100) << "the layout's place";
    EXPECT_EQ(Bounds(*w).top, 120);
    EXPECT_TRUE(Stored(kPlain).empty()) << "the stale record is removed";
    w->Hide();
    // Destroying writes the layout's place back.
    delete w;
  }

  // A strip that touches the desktop by one pixel is applied, then brought on screen.
  const Rect touching{SInt16(desktop.bottom - 1), SInt16(desktop.left + 40), SInt16(desktop.bottom - 1 + height),
                      SInt16(desktop.left + 40 + width)};
  Store(kPlain, touching, false);
  LWindow* w = LWindow::CreateWindow(kPlain, nullptr);
  ASSERT_NE(w, nullptr);
  const Rect r = Bounds(*w);
  EXPECT_NE(r.top, 120) << "applied";
  EXPECT_LE(r.bottom, desktop.bottom) << "moved onto the screen";
  EXPECT_EQ(r.right - r.left, width);
  delete w;
}

TEST_F(WindowPlacementTest, TheZoomStateIsFollowedOnlyByZoomableWindows) {
  const Rect saved{SInt16(desktop.top + 50), SInt16(desktop.left + 50), SInt16(desktop.top + 150),
                   SInt16(desktop.left + 200)};
  for (short id : {kResizable, kPlain}) {
    Store(id, saved, true, 0xFF);  // the reserved byte means nothing
    LWindow* w = LWindow::CreateWindow(id, nullptr);
    ASSERT_NE(w, nullptr);
    Rect standard;
    const bool zoomed = w->CalcStandardBounds(standard);
    EXPECT_EQ(zoomed, id == kResizable) << id;
    delete w;
    EXPECT_EQ(Stored(id)[8], id == kResizable ? 1 : 0) << "the zoom state is saved with the window";
  }
}

TEST_F(WindowPlacementTest, ResultsForMissingRecordsAndNullArguments) {
  SWindowInfo info{};
  info.paneID = 77;
  info.bounds = Rect{100, 100, 200, 300};
  info.attributes = windAttr_TitleBar | windAttr_Resizable;
  info.maximumSize = SDimension16{32767, 32767};
  LWindow window(info);
  EXPECT_EQ(UWindowState::RestoreWindowPosition(&window, prefs.get(), 77), resNotFound);
  EXPECT_EQ(Bounds(window).left, 100) << "unchanged";
  EXPECT_EQ(UWindowState::SaveWindowPosition(nullptr, prefs.get(), 77), -1);
  EXPECT_EQ(UWindowState::SaveWindowPosition(&window, nullptr, 77), -1);
  EXPECT_EQ(UWindowState::RestoreWindowPosition(nullptr, prefs.get(), 77), -1);
  EXPECT_EQ(UWindowState::SaveWindowPosition(&window, prefs.get(), 77), 0);
  EXPECT_EQ(UWindowState::RestoreWindowPosition(&window, prefs.get(), 77), 0);

  // A record cut short is refused and left for the next save to overwrite.
  {
    StResourceFork fork(prefs.get(), fsRdWrPerm);
    Handle h = Get1Resource(UWindowState::kResType, 77);
    ASSERT_NE(h, nullptr);
    SetHandleSize(h, 4);
    ChangedResource(h);
    UpdateResFile(prefs->GetResourceForkRefNum());
  }
  EXPECT_EQ(UWindowState::RestoreWindowPosition(&window, prefs.get(), 77), resNotFound);
  EXPECT_EQ(UWindowState::SaveWindowPosition(&window, prefs.get(), 77), 0);
  EXPECT_EQ(Stored(77).size(), 10u);
}

// Shown, a window lies on the desktop with its title bar: a resizable one keeps its place
// and is made as small as the desktop needs, a fixed one moves to the desktop's top left.
TEST_F(WindowPlacementTest, AWindowLargerThanTheDesktopShowsFittedToIt) {
  auto onDesktop = [&](LWindow& w) {
    Rect r = Bounds(w);
    r.top = SInt16(r.top - kTitleBarHeight);
    return r.left >= desktop.left && r.top >= desktop.top && r.right <= desktop.right && r.bottom <= desktop.bottom;
  };
  LWindow* fromLayout = LWindow::CreateWindow(kLarge, nullptr);
  ASSERT_NE(fromLayout, nullptr);
  fromLayout->Show();
  EXPECT_TRUE(onDesktop(*fromLayout));
  const Rect fitted = Bounds(*fromLayout);
  EXPECT_EQ(fitted, (Rect{60, 40, desktop.bottom, desktop.right})) << "at its place, only as much smaller as needed";
  delete fromLayout;

  // Stored on a larger screen, beyond this one's bottom right.
  Store(kLarge,
        Rect{SInt16(desktop.bottom - 300), SInt16(desktop.right - 200), SInt16(desktop.bottom + 900),
             SInt16(desktop.right + 1500)},
        false);
  LWindow* fromStore = LWindow::CreateWindow(kLarge, nullptr);
  ASSERT_NE(fromStore, nullptr);
  fromStore->Show();
  EXPECT_TRUE(onDesktop(*fromStore));
  delete fromStore;

  LWindow* fixed = LWindow::CreateWindow(kLargeFixed, nullptr);
  ASSERT_NE(fixed, nullptr);
  fixed->Show();
  const Rect moved = Bounds(*fixed);
  EXPECT_EQ(moved.left, desktop.left);
  EXPECT_EQ(moved.top, desktop.top + kTitleBarHeight);
  EXPECT_EQ(moved.right - moved.left, 2100) << "a fixed size stays";
  delete fixed;
}

// Zooming back gives the window its user's bounds as far as the desktop holds them: the
// size of a window zoomed out on a larger screen and made again here is fitted to this
// one; a window left reaching past the bottom comes back moved onto the desktop, its size
// kept.
TEST_F(WindowPlacementTest, ZoomingBackKeepsTheWindowOnTheDesktop) {
  auto offDesktop = [&](LWindow& w) -> std::string {
    Rect r = Bounds(w);
    r.top = SInt16(r.top - kTitleBarHeight);
    if (r.left >= desktop.left && r.top >= desktop.top && r.right <= desktop.right &&
        r.bottom <= desktop.bottom)
      return "";
    return std::string("{") + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
           std::to_string(r.right) + " " + std::to_string(r.bottom) + "} beyond the desktop";
  };
  const SInt16 wide = SInt16(desktop.right - desktop.left), high = SInt16(desktop.bottom - desktop.top);
  struct Case {
    const char* what;
    Rect bounds;
    bool stored;           // else set on the window, then zoomed out
    SInt16 width, height;  // after zooming back; 0: as large as the desktop takes
  };
  const Case cases[] = {
      {"zoomed out on a larger screen",
       Rect{SInt16(desktop.top + kTitleBarHeight + 4), SInt16(desktop.left + 4),
            SInt16(desktop.top + 2 * high), SInt16(desktop.left + 2 * wide)},
       true, 0, 0},
      {"reaching past the bottom right",
       Rect{SInt16(desktop.bottom - 150), SInt16(desktop.right - 200), SInt16(desktop.bottom + 150),
            SInt16(desktop.right + 200)},
       false, 400, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.stored) Store(kLargeZoomable, c.bounds, true);
    LWindow* w = LWindow::CreateWindow(kLargeZoomable, nullptr);
    ASSERT_NE(w, nullptr);
    w->Show();
    Rect standard;
    if (!c.stored) {
      w->DoSetBounds(c.bounds);
      ASSERT_NE(offDesktop(*w), "");
      w->DoSetZoom(true);
    }
    ASSERT_TRUE(w->CalcStandardBounds(standard)) << "zoomed out";
    EXPECT_EQ(offDesktop(*w), "");
    for (int round = 1; round <= 2; ++round) {
      w->DoSetZoom(false);
      EXPECT_EQ(offDesktop(*w), "") << "zoomed back, round " << round;
      const Rect back = Bounds(*w);
      if (c.width != 0) {
        EXPECT_EQ(back.right - back.left, c.width);
        EXPECT_EQ(back.bottom - back.top, c.height);
      } else {
        EXPECT_EQ(back.right - back.left, wide);
        EXPECT_EQ(back.bottom - back.top, high - kTitleBarHeight);
      }
      w->DoSetZoom(true);
      EXPECT_EQ(offDesktop(*w), "") << "zoomed out, round " << round;
    }
    delete w;
  }
}

}  // namespace
}  // namespace uitest
