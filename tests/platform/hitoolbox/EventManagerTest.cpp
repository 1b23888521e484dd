// The classic event queue: host input in, EventRecords out, with update and activate
// events made from window state.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/hitoolbox/HIToolboxTestSupport.h"

namespace hittest {
namespace {

using EventManagerTest = HIToolboxTest;

TEST_F(EventManagerTest, MouseAndKeyEventsCarryWhereWhatAndModifiers) {
  WindowRef w = MakeWindow(100, 120);
  Drain();
  Rect content;
  ASSERT_EQ(GetWindowBounds(w, kWindowContentRgn, &content), noErr);

  // Point is {v, h}: v 10, h 20 in the window, so the event's global point is h = left+20, v =
  // top+10.
  HIToolboxTesting::PostMouseDown(w, Point{10, 20}, shiftKey);
  HIToolboxTesting::PostMouseUp(w, Point{10, 20}, shiftKey);
  HIToolboxTesting::PostKey(w, 'n', cmdKey);
  HIToolboxTesting::PostKey(w, 'N', cmdKey | shiftKey);
  HIToolboxTesting::PostKeyCode(w, 0x7B, 0x1C, optionKey);  // left arrow

  EventRecord e;
  // The mask leaves out update and activate events, so only the posted input is taken.
  ASSERT_TRUE(Next(e, everyEvent & ~updateMask & ~activMask));
  EXPECT_EQ(e.what, mouseDown);
  EXPECT_EQ(e.where.h, content.left + 20);
  EXPECT_EQ(e.where.v, content.top + 10);
  EXPECT_EQ(e.modifiers & (shiftKey | cmdKey | btnState), shiftKey);  // button down: btnState clear

  WindowRef hit = nullptr;
  EXPECT_EQ(FindWindow(e.where, &hit), inContent);
  EXPECT_EQ(hit, w);

  ASSERT_TRUE(Next(e, everyEvent & ~updateMask & ~activMask));
  EXPECT_EQ(e.what, mouseUp);
  EXPECT_EQ(e.where.h, content.left + 20);

  struct Key {
    UInt8 ch;
    UInt8 keyCode;
    EventModifiers mods;
  };
  // Each key gives a keyDown with the character in the low byte of message and the key code in the
  // next byte.
  for (const Key& k : {Key{'n', 0x2D, cmdKey}, Key{'N', 0x2D, cmdKey | shiftKey}, Key{0x1C, 0x7B, optionKey}}) {
    SCOPED_TRACE(int(k.ch));
    ASSERT_TRUE(Next(e, keyDownMask));
    EXPECT_EQ(e.what, keyDown);
    EXPECT_EQ(e.message & charCodeMask, k.ch);
    EXPECT_EQ((e.message & keyCodeMask) >> 8, k.keyCode);
    EXPECT_EQ(e.modifiers & (cmdKey | shiftKey | optionKey | controlKey), k.mods);
  }
  // The key-ups were left in the queue by the key-down mask.
  ASSERT_TRUE(EventAvail(keyUpMask, &e));
  EXPECT_EQ(e.what, keyUp);
  FlushEvents(keyUpMask, 0);
  EXPECT_FALSE(EventAvail(keyUpMask, &e));
}

// Window creation's events are drained first so the wait has nothing to return.
TEST_F(EventManagerTest, NullEventWhenIdleAfterTheSleepTime) {
  MakeWindow(50, 60);
  Drain();
  EventRecord e;
  const UInt32 start = TickCount();
  EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 6, nullptr));
  EXPECT_EQ(e.what, nullEvent);
  // The sleep is 6 ticks; the bound of 5 allows for tick rounding.
  EXPECT_GE(TickCount() - start, 5u);
}

TEST_F(EventManagerTest, InvalidatedWindowsGetOneUpdateEventFrontToBack) {
  WindowRef back = MakeWindow(40, 40);
  WindowRef front = MakeWindow(300, 40);
  Drain();
  const Rect r{0, 0, 10, 10};
  InvalWindowRect(back, &r);
  InvalWindowRect(front, &r);

  EventRecord e;
  ASSERT_TRUE(Next(e, updateMask));
  EXPECT_EQ(e.what, updateEvt);
  EXPECT_EQ(EventMessageToWindow(e.message), front);
  // Until the window is drawn the same update comes again.
  ASSERT_TRUE(Next(e, updateMask));
  EXPECT_EQ(EventMessageToWindow(e.message), front);
  BeginUpdate(front);
  EndUpdate(front);
  ASSERT_TRUE(Next(e, updateMask));
  EXPECT_EQ(EventMessageToWindow(e.message), back);
  BeginUpdate(back);
  EndUpdate(back);
  // With no update pending, a zero sleep returns false at once.
  EXPECT_FALSE(WaitNextEvent(updateMask, &e, 0, nullptr));

  // Hidden windows get none.
  InvalWindowRect(back, &r);
  HideWindow(back);
  // The window was invalidated and then hidden, yet no update is produced.
  EXPECT_FALSE(WaitNextEvent(updateMask, &e, 0, nullptr));
}

TEST_F(EventManagerTest, SelectWindowDeactivatesTheOldFrontWindowThenActivatesTheNew) {
  WindowRef a = MakeWindow(40, 40);
  WindowRef b = MakeWindow(300, 40);
  Drain();
  EXPECT_TRUE(IsWindowHilited(b));
  EXPECT_FALSE(IsWindowHilited(a));

  SelectWindow(a);
  EventRecord e;
  ASSERT_TRUE(Next(e, activMask));
  EXPECT_EQ(e.what, activateEvt);
  EXPECT_EQ(EventMessageToWindow(e.message), b);
  EXPECT_FALSE(e.modifiers & activeFlag);
  ASSERT_TRUE(Next(e, activMask));
  EXPECT_EQ(EventMessageToWindow(e.message), a);
  EXPECT_TRUE(e.modifiers & activeFlag);
  EXPECT_TRUE(IsWindowHilited(a));
  EXPECT_FALSE(IsWindowHilited(b));

  // Selecting the active window again changes nothing.
  SelectWindow(a);
  EXPECT_FALSE(WaitNextEvent(activMask, &e, 0, nullptr));

  // A disposed window leaves no event behind; the next one activates.
  DisposeWindow(a);
  ASSERT_TRUE(Next(e, activMask));
  EXPECT_EQ(EventMessageToWindow(e.message), b);
  EXPECT_TRUE(e.modifiers & activeFlag);
  // The message made from a disposed window no longer maps back to any window.
  EXPECT_EQ(EventMessageToWindow(WindowToEventMessage(a)), nullptr);
}

TEST_F(EventManagerTest, StillDownUntilTheReleaseIsQueued) {
  WindowRef w = MakeWindow(100, 100);
  Drain();
  HIToolboxTesting::PostMouseDown(w, Point{5, 5});
  EventRecord e;
  ASSERT_TRUE(Next(e, mDownMask));
  // StillDown and Button stay true while no mouse-up is queued.
  EXPECT_TRUE(StillDown());
  EXPECT_TRUE(Button());

  HIToolboxTesting::PostMouseMove(w, Point{5, 30}, true);
  EXPECT_TRUE(WaitMouseMoved(e.where));
  Point local;
  SetPortWindowPort(w);
  GetMouse(&local);
  // GetMouse answers in the local coordinates of the port just set, and Point{5,30} means v 5, h
  // 30.
  EXPECT_EQ(local.h, 30);
  EXPECT_EQ(local.v, 5);

  HIToolboxTesting::PostMouseUp(w, Point{5, 30});
  HIToolboxTesting::PumpHost();
  EXPECT_FALSE(StillDown());
  EXPECT_TRUE(EventAvail(mUpMask, &e));  // StillDown leaves it queued
  EXPECT_FALSE(WaitMouseUp());           // WaitMouseUp takes it
  EXPECT_FALSE(EventAvail(mUpMask, &e));
  EXPECT_FALSE(WaitMouseMoved(e.where));
}

TEST_F(EventManagerTest, TrackMouseLocationReportsDragsThenTheRelease) {
  WindowRef w = MakeWindow(100, 100);
  Drain();
  HIToolboxTesting::PostMouseDown(w, Point{10, 10});
  EventRecord e;
  ASSERT_TRUE(Next(e, mDownMask));

  HIToolboxTesting::PostMouseMove(w, Point{12, 40}, true);
  Point pt;
  MouseTrackingResult result = 0;
  // Reports the drag point in the port's local coordinates: h 40, v 12.
  ASSERT_EQ(TrackMouseLocation(GetWindowPort(w), &pt, &result), noErr);
  EXPECT_EQ(result, kMouseTrackingMouseDragged);
  EXPECT_EQ(pt.h, 40);
  EXPECT_EQ(pt.v, 12);

  HIToolboxTesting::PostMouseUp(w, Point{20, 50}, shiftKey);
  UInt32 mods = 0;
  // Options 0 with no timeout. The release comes back with its point and the shift modifier.
  ASSERT_EQ(TrackMouseLocationWithOptions(GetWindowPort(w), 0, kEventDurationForever, &pt, &mods, &result), noErr);
  EXPECT_EQ(result, kMouseTrackingMouseUp);
  EXPECT_EQ(pt.h, 50);
  EXPECT_EQ(pt.v, 20);
  EXPECT_EQ(mods, UInt32(shiftKey));
  EXPECT_FALSE(EventAvail(mUpMask, &e));  // consumed
}

TEST_F(EventManagerTest, KeysHeldAndUserCancel) {
  WindowRef w = MakeWindow(100, 100);
  Drain();
  HIToolboxTesting::PostKeyDown(w, 0x00, 'a', 0);
  HIToolboxTesting::PumpHost();
  KeyMap keys;
  GetKeys(keys);
  const auto* bytes = reinterpret_cast<const UInt8*>(keys);
  // In KeyMap, key code 0 is the lowest bit of byte 0.
  EXPECT_TRUE(bytes[0] & 1);  // key code 0 ('a')
  HIToolboxTesting::PostKeyUp(w, 0x00, 'a', 0);
  HIToolboxTesting::PumpHost();
  GetKeys(keys);
  EXPECT_FALSE(bytes[0] & 1);
  FlushEvents(everyEvent, 0);

  EXPECT_FALSE(CheckEventQueueForUserCancel());
  HIToolboxTesting::PostKey(w, 'x');
  HIToolboxTesting::PostKey(w, '.', cmdKey);
  // Command-period is found even with 'x' queued ahead of it. It is removed and 'x' stays in the
  // queue.
  EXPECT_TRUE(CheckEventQueueForUserCancel());
  EXPECT_FALSE(CheckEventQueueForUserCancel());  // taken out
  EventRecord e;
  ASSERT_TRUE(Next(e, keyDownMask));
  EXPECT_EQ(e.message & charCodeMask, UInt32('x'));
  HIToolboxTesting::PostKeyCode(w, 0x35, 0x1B, 0);  // Escape
  // Escape alone also counts as a cancel.
  EXPECT_TRUE(CheckEventQueueForUserCancel());
}

TEST_F(EventManagerTest, MouseRegionGivesMouseMovedWhenOutside) {
  WindowRef w = MakeWindow(100, 100);
  Drain();
  HIToolboxTesting::PostMouseMove(w, Point{10, 10}, false);
  HIToolboxTesting::PumpHost();
  Point global;
  GetGlobalMouse(&global);
  RgnHandle around = NewRgn();
  // A 10×10 global box centred on the pointer; no move event is made while the pointer stays
  // inside it.
  SetRectRgn(around, SInt16(global.h - 5), SInt16(global.v - 5), SInt16(global.h + 5), SInt16(global.v + 5));
  EventRecord e;
  EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 0, around));
  HIToolboxTesting::PostMouseMove(w, Point{10, 40}, false);
  // The move from h 10 to h 40 leaves the box, giving an osEvt with mouseMovedMessage in the
  // message's top byte.
  ASSERT_TRUE(WaitNextEvent(everyEvent, &e, 10, around));
  EXPECT_EQ(e.what, osEvt);
  EXPECT_EQ(e.message >> 24, UInt32(mouseMovedMessage));
  DisposeRgn(around);
}

}  // namespace
}  // namespace hittest
