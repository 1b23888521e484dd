/*
 * Checks the headless host window through its raster and its queued events: pixels across a
 * resize, injected mouse, key and close input, destruction and activation. Each test gets a shown
 * 200 by 150 document window from the fixture and reads events by pumping once with
 * ProcessEvents(0) and then emptying NextEvent, so results reflect only input injected since the
 * previous drain. Positions come back in window-local and global form, the global one being the
 * content origin plus the local point.
 */
#include "platform/host/HostWindow.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/host/HostApp.h"
#include "platform/host/HostEvents.h"
#include "platform/host/HostTesting.h"

namespace host {
namespace {

std::vector<HostEvent> Drain() {
  ProcessEvents(0);
  std::vector<HostEvent> events;
  HostEvent ev;
  while (NextEvent(ev)) events.push_back(ev);
  return events;
}

const HostEvent* Find(const std::vector<HostEvent>& events, HostEventKind kind) {
  for (const HostEvent& e : events) {
    if (e.kind == kind) return &e;
  }
  return nullptr;
}

class HostWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    // Content rect {100, 120, 300, 270} gives the 200 by 150 raster the first test asserts.
    window = std::make_unique<HostWindow>(HostWindowKind::Document, HostRect{100, 120, 300, 270}, true);
    window->Show();
    Drain();
  }
  void TearDown() override {
    window.reset();
    FlushPendingEvents();
  }
  std::unique_ptr<HostWindow> window;
};

TEST_F(HostWindowTest, ImageIsTheContentAndKeepsPixelsAcrossResize) {
  EXPECT_TRUE(IsHeadless());
  HostRaster& raster = window->Raster();
  ASSERT_EQ(raster.Width(), 200);
  ASSERT_EQ(raster.Height(), 150);
  // A fresh raster starts opaque white, 0xFFFFFFFF.
  EXPECT_EQ(raster.PixelAt(10, 10), 0xFFFFFFFFu);
  // Bits is addressed with a row stride counted in pixels, so (7, 5) is index 5 * stride + 7;
  // MarkDirty names that one pixel, and Flush leaves the dirty area empty.
  raster.Bits()[5 * raster.StridePixels() + 7] = 0xFF123456u;
  raster.MarkDirty(HostRect{7, 5, 8, 6});
  window->Flush();
  EXPECT_TRUE(raster.DirtyArea().IsEmpty());

  // Widening to 250 and shortening to 100 keeps the pixel at (7, 5) and fills the new area white,
  // as at (240, 50).
  window->ResizeContent(250, 100);
  EXPECT_EQ(raster.Width(), 250);
  EXPECT_EQ(raster.Height(), 100);
  EXPECT_EQ(raster.PixelAt(7, 5), 0xFF123456u);
  EXPECT_EQ(raster.PixelAt(240, 50), 0xFFFFFFFFu);
  EXPECT_EQ(window->ContentBounds().Width(), 250);
  // A resize by the program is not reported back as an event.
  EXPECT_EQ(Find(Drain(), HostEventKind::Resized), nullptr);
}

TEST_F(HostWindowTest, MouseClickArrivesWithPositionsModifiersAndClickCount) {
  const HostRect content = window->ContentBounds();
  // Only the first press and release carry Shift; the second press lands one pixel away at (31,
  // 41).
  HostTesting::InjectMouseDown(*window, HostPoint{30, 40}, kModShift);
  HostTesting::InjectMouseUp(*window, HostPoint{30, 40}, kModShift);
  HostTesting::InjectMouseDown(*window, HostPoint{31, 41});
  std::vector<HostEvent> events = Drain();
  std::vector<HostEvent> clicks;
  for (const HostEvent& e : events) {
    if (e.kind == HostEventKind::MouseDown || e.kind == HostEventKind::MouseUp) clicks.push_back(e);
  }
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(clicks[0].kind, HostEventKind::MouseDown);
  EXPECT_EQ(clicks[0].window, window.get());
  EXPECT_EQ(clicks[0].local.x, 30);
  EXPECT_EQ(clicks[0].local.y, 40);
  EXPECT_EQ(clicks[0].global.x, content.left + 30);
  EXPECT_EQ(clicks[0].global.y, content.top + 40);
  EXPECT_TRUE(clicks[0].modifiers & kModShift);
  EXPECT_FALSE(clicks[0].modifiers & kModButtonState);
  EXPECT_EQ(clicks[0].clickCount, 1);
  EXPECT_EQ(clicks[1].kind, HostEventKind::MouseUp);
  EXPECT_EQ(clicks[2].clickCount, 2);  // a second press close by, soon after: a double click
  EXPECT_TRUE(IsMouseButtonDown());
  HostTesting::InjectMouseUp(*window, HostPoint{31, 41});
  Drain();
  EXPECT_FALSE(IsMouseButtonDown());
  // After the release CurrentModifiers has kModButtonState set, while during the press it was
  // clear, so the bit is set when the button is up.
  EXPECT_TRUE(CurrentModifiers() & kModButtonState);
}

// Four events queued before a single pump each keep their own global position rather than the
// mouse's last place, which MousePosition reports as the final point, (150, 90).
TEST_F(HostWindowTest, MouseEventsQueuedBeforeOnePumpKeepTheirOwnGlobalPositions) {
  const HostRect content = window->ContentBounds();
  HostTesting::InjectMouseDown(*window, HostPoint{10, 20});
  HostTesting::InjectMouseUp(*window, HostPoint{10, 20});
  HostTesting::InjectMouseDown(*window, HostPoint{150, 90});
  HostTesting::InjectMouseUp(*window, HostPoint{150, 90});
  std::vector<HostEvent> downs;
  for (const HostEvent& e : Drain()) {
    if (e.kind == HostEventKind::MouseDown) downs.push_back(e);
  }
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].global.x, content.left + 10);
  EXPECT_EQ(downs[0].global.y, content.top + 20);
  EXPECT_EQ(downs[1].global.x, content.left + 150);
  EXPECT_EQ(downs[1].global.y, content.top + 90);
  EXPECT_EQ(MousePosition().x, content.left + 150);
  EXPECT_EQ(MousePosition().y, content.top + 90);
}

TEST_F(HostWindowTest, KeysArriveAsMacKeyAndCharacterCodes) {
  struct Case {
    std::uint8_t keyCode, charCode;
    std::uint16_t modifiers;
  };
  // Each case gives a key code, a character code and the Command, Shift and Option bits expected
  // back; other modifier bits are masked off in the comparison.
  const Case cases[] = {
      {0x00, 'a', 0},            // the A key
      {0x08, 'c', kModCmd},      // Command-C keeps its letter
      {0x12, '!', kModShift},    // shifted 1
      {kKeyReturn, 0x0D, 0},
      {kKeyTab, 0x09, 0},        // not taken for focus moves
      {kKeyLeft, 0x1C, 0},
      {kKeyForwardDelete, 0x7F, 0},
  };
  for (const Case& c : cases) {
    HostTesting::InjectKeyDown(*window, c.keyCode, c.charCode, c.modifiers);
    HostTesting::InjectKeyUp(*window, c.keyCode, c.charCode, c.modifiers);
    std::vector<HostEvent> events = Drain();
    const HostEvent* down = Find(events, HostEventKind::KeyDown);
    const HostEvent* up = Find(events, HostEventKind::KeyUp);
    ASSERT_NE(down, nullptr) << int(c.keyCode);
    ASSERT_NE(up, nullptr) << int(c.keyCode);
    EXPECT_EQ(down->keyCode, c.keyCode);
    EXPECT_EQ(down->charCode, c.charCode) << int(c.keyCode);
    EXPECT_EQ(down->modifiers & (kModCmd | kModShift | kModOption), c.modifiers);
    EXPECT_EQ(down->window, window.get());
  }
}

// A close request only queues a CloseRequest event; the window stays visible.
TEST_F(HostWindowTest, CloseRequestIsQueuedAndTheWindowStays) {
  HostTesting::InjectCloseRequest(*window);
  const std::vector<HostEvent> events = Drain();
  const HostEvent* close = Find(events, HostEventKind::CloseRequest);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->window, window.get());
  EXPECT_TRUE(window->IsVisible());
}

TEST_F(HostWindowTest, DestroyedWindowLeavesNoEventsBehind) {
  HostTesting::InjectMouseDown(*window, HostPoint{1, 1});
  ProcessEvents(0);
  // At least one event for the window is pending before it is destroyed; afterwards no pending
  // event may be left with a null window.
  ASSERT_GT(PendingEventCount(), 0u);
  window.reset();
  for (std::size_t i = 0; i < PendingEventCount(); ++i) EXPECT_NE(PendingEventAt(i).window, nullptr);
}

TEST_F(HostWindowTest, ActivationIsReported) {
  // other is activated and drained first, so window->Activate() is a real change and yields an
  // Activate event naming window.
  HostWindow other(HostWindowKind::Document, HostRect{400, 100, 500, 200}, false);
  other.Show();
  other.Activate();
  Drain();
  window->Activate();
  const std::vector<HostEvent> events = Drain();
  const HostEvent* activate = Find(events, HostEventKind::Activate);
  ASSERT_NE(activate, nullptr);
  EXPECT_EQ(activate->window, window.get());
  EXPECT_TRUE(window->IsActive());
  EXPECT_EQ(ActiveWindow(), window.get());
}

}  // namespace
}  // namespace host
