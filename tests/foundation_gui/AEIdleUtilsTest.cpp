// The Apple Event idle procedure keeps the event loop going and cancels on the user's
// Command-period or Escape.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/gui/UAEIdleUtils.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LEventDispatcher.h"
#include "tests/platform/hitoolbox/HIToolboxTestSupport.h"

namespace hittest {
namespace {

// Records, in call order, the event kinds handed to DispatchEvent and UseIdleTime, so each step
// can compare the whole history.
class RecordingDispatcher : public LEventDispatcher {
 public:
  void DispatchEvent(const EventRecord& inMacEvent) override { dispatched.push_back(inMacEvent.what); }
  void UseIdleTime(const EventRecord& inMacEvent) override { idled.push_back(inMacEvent.what); }
  std::vector<EventKind> dispatched;
  std::vector<EventKind> idled;
};

// Counts SpendTime calls. StartRepeating registers it, so the idle procedure's time passes reach
// it.
class CountingRepeater : public LPeriodical {
 public:
  void SpendTime(const EventRecord&) override { ++calls; }
  int calls = 0;
};

class AEIdleUtilsTest : public HIToolboxTest {
 protected:
  // Calls the procedure as a waiting call does; sleep and region start as markers.
  Boolean Idle(EventKind what) {
    EventRecord event{};
    event.what = what;
    sleep = 99;
    region = marker;
    return UAEIdleUtils::GetAEIdleUPP()(&event, &sleep, &region);
  }

  // The marker is a real region, so the test can tell whether the procedure replaced the caller's
  // region pointer. It is disposed before the base teardown.
  RgnHandle marker = NewRgn();
  long sleep = 0;
  RgnHandle region = nullptr;

  void TearDown() override {
    DisposeRgn(marker);
    HIToolboxTest::TearDown();
  }
};

TEST_F(AEIdleUtilsTest, HandsEventsToTheCurrentDispatcherAndTimeToRepeaters) {
  // No dispatcher may be current at the start, or the first call below would already be handled.
  ASSERT_EQ(LEventDispatcher::GetCurrentEventDispatcher(), nullptr);
  CountingRepeater repeater;
  repeater.StartRepeating();

  // Without a dispatcher nothing is handled and nothing changed.
  EXPECT_FALSE(Idle(nullEvent));
  EXPECT_EQ(sleep, 99);
  EXPECT_EQ(region, marker);
  EXPECT_EQ(repeater.calls, 0);

  RecordingDispatcher dispatcher;
  struct Step {
    EventKind what;
    std::vector<EventKind> dispatched;
    std::vector<EventKind> idled;
  };
  // A null event goes only to UseIdleTime and other kinds go only to DispatchEvent. That is why
  // idled keeps its single entry while dispatched grows.
  const Step steps[] = {
      {nullEvent, {}, {nullEvent}},
      {keyDown, {keyDown}, {nullEvent}},
      {updateEvt, {keyDown, updateEvt}, {nullEvent}},
  };
  int turns = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_FALSE(Idle(s.what));
    ++turns;
    EXPECT_EQ(dispatcher.dispatched, s.dispatched);
    EXPECT_EQ(dispatcher.idled, s.idled);
    EXPECT_EQ(repeater.calls, turns);
    // With a dispatcher present, every call runs the repeaters once, sets sleep to 1 and clears
    // the region, whatever the event kind.
    EXPECT_EQ(sleep, 1);
    EXPECT_EQ(region, nullptr);
  }
}

TEST_F(AEIdleUtilsTest, QueuedUserCancelEndsTheWaitAndIsTakenOut) {
  WindowRef w = MakeWindow(100, 100);
  // Drain empties the queue after the window is made, so only the posted keys are seen.
  Drain();
  RecordingDispatcher dispatcher;

  HIToolboxTesting::PostKey(w, 'x', cmdKey);
  EXPECT_FALSE(Idle(nullEvent));  // other keys stay queued
  HIToolboxTesting::PostKey(w, '.', cmdKey);
  // Command-period ends the wait and is removed from the queue, so the next call finds nothing to
  // cancel.
  EXPECT_TRUE(Idle(nullEvent));
  EXPECT_FALSE(Idle(nullEvent));
  HIToolboxTesting::PostKeyCode(w, 0x35, 0x1B, 0);  // Escape
  EXPECT_TRUE(Idle(nullEvent));

  EventRecord e;
  ASSERT_TRUE(Next(e, keyDownMask));
  EXPECT_EQ(e.message & charCodeMask, UInt32('x'));
  // Only Command-x is left, which shows that both cancel keys were taken out of the queue.
  EXPECT_FALSE(EventAvail(keyDownMask, &e));
}

}  // namespace
}  // namespace hittest
