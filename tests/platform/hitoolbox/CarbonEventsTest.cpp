// Carbon events: parameters, handler chains on window and application targets, command
// events, event-loop timers, app-modal loops and wheel events from the host.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/host/HostEvents.h"
#include "platform/host/HostWindow.h"
#include "tests/platform/hitoolbox/HIToolboxTestSupport.h"

namespace hittest {
namespace {

// Fixture that records every handler installed through Install and removes them all in TearDown,
// so a handler whose user data points at a test's local variable never outlives that test.
class CarbonEventsTest : public HIToolboxTest {
 protected:
  // Removes each ref still listed in handlers before the base teardown runs; a test that removes a
  // handler itself must also erase it from the vector, or TearDown would remove it a second time.
  void TearDown() override {
    for (EventHandlerRef ref : handlers) RemoveEventHandler(ref);
    HIToolboxTest::TearDown();
  }
  // Registers proc on target for exactly one class/kind pair and records the ref. The ASSERT is
  // fatal only inside this helper, so a failed install returns from Install and the test body
  // keeps going.
  void Install(EventTargetRef target, EventHandlerProcPtr proc, UInt32 cls, UInt32 kind, void* data) {
    const EventTypeSpec spec{cls, kind};
    EventHandlerRef ref = nullptr;
    // The UPP made here is passed straight to the install call and is not kept anywhere else.
    ASSERT_EQ(InstallEventHandler(target, NewEventHandlerUPP(proc), 1, &spec, data, &ref), noErr);
    handlers.push_back(ref);
  }
  // Builds a kEventCommandProcess event whose direct object is an HICommand carrying only
  // commandID, with every other field zeroed. The caller owns the result and must ReleaseEvent it.
  // EXPECT is used because gtest's ASSERT only works in functions that return void.
  static EventRef CommandEvent(UInt32 command) {
    EventRef event = nullptr;
    EXPECT_EQ(CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &event), noErr);
    HICommand hc{};
    hc.commandID = command;
    EXPECT_EQ(SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof hc, &hc), noErr);
    return event;
  }
  // Refs in install order, so in the first test index 1 is the second handler installed on the
  // window, the one named "newer".
  std::vector<EventHandlerRef> handlers;
};

// A command handler that logs its name and handles one command.
struct Log {
  // Gets the handler's name appended on every call, so a test can see which handlers ran for one
  // dispatch.
  std::vector<std::string> lines;
  UInt32 takes = 0;  // the command this handler handles
  std::string name;
};

// Handler that reads the HICommand and returns paramErr, without logging, if it is missing.
// Otherwise it logs its name and claims the event only when commandID equals takes.
// eventNotHandledErr lets dispatch move on to the next handler or target.
OSStatus Logging(EventHandlerCallRef, EventRef event, void* data) {
  auto* log = static_cast<Log*>(data);
  HICommand hc{};
  if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof hc, nullptr, &hc) != noErr)
    return paramErr;
  log->lines.push_back(log->name);
  return hc.commandID == log->takes ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
}

TEST_F(CarbonEventsTest, CommandGoesThroughWindowHandlersNewestFirstThenTheApplication) {
  WindowRef w = MakeWindow(100, 100);
  // Each Log takes a different command, so each case stops the chain at a chosen handler.
  Log older{{}, 'old ', "older"};
  Log newer{{}, 'new ', "newer"};
  Log app{{}, 'zoom', "app"};
  Install(GetWindowEventTarget(w), Logging, kEventClassCommand, kEventCommandProcess, &older);
  Install(GetWindowEventTarget(w), Logging, kEventClassCommand, kEventCommandProcess, &newer);
  Install(GetApplicationEventTarget(), Logging, kEventClassCommand, kEventCommandProcess, &app);

  // The three vectors are the logs each handler should hold after one send to the window.
  struct Case {
    UInt32 command;
    OSStatus status;
    std::vector<std::string> newer, older, app;
  };
  // Trace for 'old ': newer runs first and declines, older takes it, and app is never called. For
  // 'quit' all three decline, so the window send reports eventNotHandledErr even after the
  // application handler ran.
  const Case cases[] = {
      {'new ', noErr, {"newer"}, {}, {}},
      {'old ', noErr, {"newer"}, {"older"}, {}},
      {'zoom', noErr, {"newer"}, {"older"}, {"app"}},
      {'quit', eventNotHandledErr, {"newer"}, {"older"}, {"app"}},
  };
  for (const Case& k : cases) {
    // The four-char command is printed as an integer in failure output.
    SCOPED_TRACE(k.command);
    // Logs are cleared so each case checks only its own dispatch.
    older.lines.clear();
    newer.lines.clear();
    app.lines.clear();
    EventRef event = CommandEvent(k.command);
    EXPECT_EQ(SendEventToEventTarget(event, GetWindowEventTarget(w)), k.status);
    ReleaseEvent(event);
    EXPECT_EQ(newer.lines, k.newer);
    EXPECT_EQ(older.lines, k.older);
    EXPECT_EQ(app.lines, k.app);
  }

  // Sent to the application, the window's handlers never see it.
  newer.lines.clear();
  EventRef event = CommandEvent('zoom');
  EXPECT_EQ(SendEventToEventTarget(event, GetApplicationEventTarget()), noErr);
  ReleaseEvent(event);
  EXPECT_TRUE(newer.lines.empty());

  // A removed handler is skipped.
  ASSERT_EQ(RemoveEventHandler(handlers[1]), noErr);
  // A second removal of the same ref is refused with paramErr.
  EXPECT_EQ(RemoveEventHandler(handlers[1]), paramErr);
  // Erasing the ref keeps TearDown from removing it again.
  handlers.erase(handlers.begin() + 1);
  newer.lines.clear();
  event = CommandEvent('new ');
  // With newer gone, 'new ' is declined by older ('old ') and by app ('zoom'), so nothing handles
  // it.
  EXPECT_EQ(SendEventToEventTarget(event, GetWindowEventTarget(w)), eventNotHandledErr);
  ReleaseEvent(event);
  EXPECT_TRUE(newer.lines.empty());
}

TEST_F(CarbonEventsTest, CallNextEventHandlerRunsTheRestOfTheChainOnce) {
  WindowRef w = MakeWindow(100, 100);
  // These are statics because the handlers are captureless lambdas, which convert to the plain
  // function pointer Install needs. innerCalls is reset because a static keeps its value between
  // runs.
  static int innerCalls = 0;
  static OSStatus nextResult = 0;
  innerCalls = 0;
  // Installed first, so it sits behind the outer handler and runs only when reached through the
  // chain.
  Install(
      GetWindowEventTarget(w),
      [](EventHandlerCallRef, EventRef, void*) -> OSStatus {
        ++innerCalls;
        // The value 7 is an arbitrary status that lets the test tell that CallNextEventHandler
        // passed the inner result back.
        return 7;
      },
      kEventClassCommand, kEventCommandProcess, nullptr);
  Install(
      GetWindowEventTarget(w),
      [](EventHandlerCallRef call, EventRef event, void*) -> OSStatus {
        // Runs the rest of the chain, here only the inner handler, and returns its status.
        nextResult = CallNextEventHandler(call, event);
        return eventNotHandledErr;  // the chain must not run the inner handler again
      },
      kEventClassCommand, kEventCommandProcess, nullptr);
  EventRef event = CommandEvent('abcd');
  // The send returns the outer handler's own status, not the 7 it got from the chain.
  EXPECT_EQ(SendEventToEventTarget(event, GetWindowEventTarget(w)), eventNotHandledErr);
  ReleaseEvent(event);
  EXPECT_EQ(nextResult, 7);
  // A count of 1 shows dispatch did not go on into the inner handler after the outer one declined.
  EXPECT_EQ(innerCalls, 1);
}

TEST_F(CarbonEventsTest, ParametersKeepTypeAndSize) {
  EventRef event = nullptr;
  // The event time 12.5 is stored exactly as given and read back by GetEventTime.
  ASSERT_EQ(CreateEvent(nullptr, kEventClassMouse, kEventMouseWheelMoved, 12.5, 0, &event), noErr);
  EXPECT_EQ(GetEventClass(event), kEventClassMouse);
  EXPECT_EQ(GetEventKind(event), kEventMouseWheelMoved);
  EXPECT_EQ(GetEventTime(event), 12.5);
  const SInt32 delta = -3;
  ASSERT_EQ(SetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, sizeof delta, &delta), noErr);

  SInt32 got = 0;
  EventParamType type = 0;
  ByteCount size = 0;
  // A typed read fills the value and also reports the stored type and its full size.
  EXPECT_EQ(GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, &type, sizeof got, &size, &got), noErr);
  EXPECT_EQ(got, -3);
  EXPECT_EQ(type, typeSInt32);
  EXPECT_EQ(size, sizeof got);
  // typeWildCard with a zero-size buffer and null data succeeds, which allows a query of type and
  // size alone.
  EXPECT_EQ(GetEventParameter(event, kEventParamMouseWheelDelta, typeWildCard, &type, 0, &size, nullptr), noErr);
  // Asking for a type other than the stored one is refused.
  EXPECT_NE(GetEventParameter(event, kEventParamMouseWheelDelta, typeQDPoint, nullptr, sizeof got, nullptr, &got), noErr);
  // A missing parameter gives eventParameterNotFoundErr, which the test keeps apart from the type
  // mismatch above.
  EXPECT_EQ(GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof got, nullptr, &got),
            eventParameterNotFoundErr);
  // A short buffer gets the leading bytes only.
  UInt8 two[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  // With a 2-byte buffer only two bytes are written, so two[2] keeps 0xAA. size still reports the
  // full 4 bytes of the stored SInt32.
  EXPECT_EQ(GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, 2, &size, two), noErr);
  EXPECT_EQ(two[2], 0xAA);
  EXPECT_EQ(size, sizeof got);
  ReleaseEvent(event);
}

TEST_F(CarbonEventsTest, WheelFromTheHostReachesTheWindowHandlerWithDeltaAndLocation) {
  WindowRef w = MakeWindow(100, 100);
  Drain();
  struct Seen {
    SInt32 delta = 0;
    Point where{};
    UInt32 modifiers = 0;
    int count = 0;
  } seen;
  Install(
      GetWindowEventTarget(w),
      [](EventHandlerCallRef, EventRef event, void* data) -> OSStatus {
        auto* s = static_cast<Seen*>(data);
        // The delta is read as typeLongInteger, not the typeSInt32 used in
        // ParametersKeepTypeAndSize.
        EXPECT_EQ(GetEventParameter(event, kEventParamMouseWheelDelta, typeLongInteger, nullptr, sizeof s->delta,
                                    nullptr, &s->delta),
                  noErr);
        EXPECT_EQ(GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof s->where, nullptr,
                                    &s->where),
                  noErr);
        // The modifiers are read from the current event while the handler is being dispatched.
        s->modifiers = GetCurrentEventKeyModifiers();
        ++s->count;
        return noErr;
      },
      kEventClassMouse, kEventMouseWheelMoved, &seen);
  // Point is {v, h}, so this is v 30, h 40 in the window. With the content rect at left L and top
  // T, the handler sees the global point h = L+40, v = T+30.
  HIToolboxTesting::PostWheel(w, Point{30, 40}, -2, shiftKey);
  HIToolboxTesting::PumpHost();
  Rect c;
  GetWindowBounds(w, kWindowContentRgn, &c);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.delta, -2);
  EXPECT_EQ(seen.where.h, c.left + 40);
  EXPECT_EQ(seen.where.v, c.top + 30);
  EXPECT_EQ(seen.modifiers, UInt32(shiftKey));
}

TEST_F(CarbonEventsTest, HostMovesAndResizesReachTheWindowAsBoundsChanged) {
  // The previous bounds expected below, {100,100,250,300}, show that this makes a content rect 200
  // wide and 150 high at left 100, top 100.
  WindowRef w = MakeWindow(100, 100, 200, 150);
  Drain();
  struct Seen {
    UInt32 attributes = 0;
    Rect previous{}, current{};
    int count = 0;
  } seen;
  Install(
      GetWindowEventTarget(w),
      [](EventHandlerCallRef, EventRef event, void* data) -> OSStatus {
        auto* s = static_cast<Seen*>(data);
        // The returned statuses are ignored, so a missing parameter leaves that field at its last
        // value.
        GetEventParameter(event, kEventParamAttributes, typeUInt32, nullptr, sizeof s->attributes, nullptr,
                          &s->attributes);
        GetEventParameter(event, kEventParamPreviousBounds, typeQDRectangle, nullptr, sizeof s->previous, nullptr,
                          &s->previous);
        GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof s->current, nullptr,
                          &s->current);
        ++s->count;
        return noErr;
      },
      kEventClassWindow, kEventWindowBoundsChanged, &seen);

  // What the host reports after the user dragged the frame, then resized it.
  host::HostEvent moved;
  // The posted event carries only its kind and window. The new frame is read from the host window,
  // which is why the window is moved before the event is posted.
  moved.kind = host::HostEventKind::Moved;
  moved.window = &w->HostWindow();
  w->HostWindow().MoveContentTo(130, 140);
  host::PostEvent(moved);
  HIToolboxTesting::PumpHost();
  EXPECT_EQ(seen.count, 1);
  // A move alone sets the drag and origin bits, not the size bit.
  EXPECT_EQ(seen.attributes, UInt32(kWindowBoundsChangeUserDrag | kWindowBoundsChangeOriginChanged));
  EXPECT_EQ(seen.previous, (Rect{100, 100, 250, 300}));
  // MoveContentTo(130, 140) gives left 130 and top 140, with the size unchanged:
  // {140,130,290,330}.
  EXPECT_EQ(seen.current, (Rect{140, 130, 290, 330}));
  // A pure move leaves nothing to redraw, while the resize below does.
  EXPECT_FALSE(QDWindowNeedsUpdate(w));

  // The copy keeps the same window pointer and changes only the kind.
  host::HostEvent resized = moved;
  resized.kind = host::HostEventKind::Resized;
  w->HostWindow().ResizeContent(220, 160);
  host::PostEvent(resized);
  HIToolboxTesting::PumpHost();
  EXPECT_EQ(seen.count, 2);
  EXPECT_EQ(seen.attributes, UInt32(kWindowBoundsChangeUserResize | kWindowBoundsChangeSizeChanged));
  // ResizeContent(220, 160) keeps the origin: bottom 140+160 = 300, right 130+220 = 350.
  EXPECT_EQ(seen.current, (Rect{140, 130, 300, 350}));
  EXPECT_TRUE(QDWindowNeedsUpdate(w));

  // A report with nothing changed sends nothing.
  host::PostEvent(moved);
  HIToolboxTesting::PumpHost();
  EXPECT_EQ(seen.count, 2);
}

TEST_F(CarbonEventsTest, TimersRepeatOnTheMainThreadInsideWaitNextEventUntilRemoved) {
  struct State {
    int fired = 0;
    std::thread::id thread;
  } state;
  EventLoopTimerRef timer = nullptr;
  // First fire after 0 s, then every 0.02 s, run by the main event loop.
  ASSERT_EQ(InstallEventLoopTimer(
                GetMainEventLoop(), 0, 0.02,
                NewEventLoopTimerUPP([](EventLoopTimerRef, void* data) {
                  auto* s = static_cast<State*>(data);
                  ++s->fired;
                  s->thread = std::this_thread::get_id();
                }),
                &state, &timer),
            noErr);
  EventRecord e;
  const UInt32 start = TickCount();
  while (state.fired < 3 && TickCount() - start < 120) WaitNextEvent(everyEvent, &e, 30, nullptr);
  EXPECT_EQ(state.fired, 3);
  // The callback ran on the thread that called WaitNextEvent.
  EXPECT_EQ(state.thread, std::this_thread::get_id());
  // A timer wakes the wait: without that, the two sleeps between the firings alone would
  // take 60 ticks.
  EXPECT_LT(TickCount() - start, 50u);

  ASSERT_EQ(RemoveEventLoopTimer(timer), noErr);
  // Removing the same timer twice is refused with paramErr.
  EXPECT_EQ(RemoveEventLoopTimer(timer), paramErr);
  const int before = state.fired;
  // 6 ticks is about 0.1 s, five of the old intervals, and the removed timer fires in none of
  // them.
  WaitNextEvent(everyEvent, &e, 6, nullptr);
  EXPECT_EQ(state.fired, before);
}

TEST_F(CarbonEventsTest, OneShotTimerRearmedByNextFireTime) {
  int fired = 0;
  EventLoopTimerRef timer = nullptr;
  // One-shot timer: 0.01 s delay with interval 0. The captureless lambda is passed directly where
  // a timer proc is expected.
  ASSERT_EQ(InstallEventLoopTimer(GetCurrentEventLoop(), 0.01, 0,
                                  [](EventLoopTimerRef, void* data) { ++*static_cast<int*>(data); }, &fired, &timer),
            noErr);
  EventRecord e;
  // The 6-tick wait covers the 0.01 s delay. The 3-tick wait after it shows a one-shot timer does
  // not repeat.
  WaitNextEvent(everyEvent, &e, 6, nullptr);
  WaitNextEvent(everyEvent, &e, 3, nullptr);
  EXPECT_EQ(fired, 1);
  // A next fire time of 0 rearms the timer to fire at once.
  ASSERT_EQ(SetEventLoopTimerNextFireTime(timer, 0), noErr);
  WaitNextEvent(everyEvent, &e, 3, nullptr);
  EXPECT_EQ(fired, 2);
  // kEventDurationForever parks the timer, so it does not fire in the wait below.
  ASSERT_EQ(SetEventLoopTimerNextFireTime(timer, kEventDurationForever), noErr);
  WaitNextEvent(everyEvent, &e, 3, nullptr);
  EXPECT_EQ(fired, 2);
  RemoveEventLoopTimer(timer);
}

TEST_F(CarbonEventsTest, AppModalLoopRunsUntilQuitFromATimerAndRefusesOtherWindows) {
  WindowRef other = MakeWindow(500, 100);
  WindowRef dialog = MakeWindow(100, 100, 200, 100, kMovableModalWindowClass, kWindowNoAttributes);
  Drain();
  int otherClicks = 0;
  int dialogClicks = 0;
  auto count = [](EventHandlerCallRef, EventRef, void* data) -> OSStatus {
    ++*static_cast<int*>(data);
    return noErr;
  };
  Install(GetWindowEventTarget(other), count, kEventClassMouse, kEventMouseDown, &otherClicks);
  Install(GetWindowEventTarget(dialog), count, kEventClassMouse, kEventMouseDown, &dialogClicks);
  struct State {
    WindowRef dialog;
    WindowRef other;
    int ticks = 0;
  } state{dialog, other};
  EventLoopTimerRef timer = nullptr;
  // RunAppModalLoopForWindow does not return until the loop is quit, so this timer drives the test
  // from inside it. It posts clicks on both windows at tick 1 and quits at tick 5.
  ASSERT_EQ(InstallEventLoopTimer(
                GetMainEventLoop(), 0.01, 0.01,
                [](EventLoopTimerRef, void* data) {
                  auto* s = static_cast<State*>(data);
                  if (++s->ticks == 1) {
                    HIToolboxTesting::PostClick(s->other, Point{10, 10});
                    HIToolboxTesting::PostClick(s->dialog, Point{10, 10});
                  }
                  if (s->ticks == 5) {
                    EXPECT_EQ(QuitAppModalLoopForWindow(s->dialog), noErr);
                  }
                },
                &state, &timer),
            noErr);
  // Quitting before the loop runs gives errAppModalLoopNotRunning.
  EXPECT_EQ(QuitAppModalLoopForWindow(dialog), errAppModalLoopNotRunning);
  EXPECT_EQ(RunAppModalLoopForWindow(dialog), noErr);
  // Exactly 5 ticks shows the loop returned right after the quit in the fifth firing.
  EXPECT_EQ(state.ticks, 5);
  RemoveEventLoopTimer(timer);
  EXPECT_EQ(dialogClicks, 1);
  EXPECT_EQ(otherClicks, 0);

  // Outside the loop the other window takes clicks again.
  HIToolboxTesting::PostClick(other, Point{10, 10});
  Drain();
  // The count is 1, not 2, so the click refused during the loop was dropped rather than held until
  // afterward.
  EXPECT_EQ(otherClicks, 1);
}

// An alert raised while a dialog runs its app-modal loop (an error met by the dialog's own
// action) takes the clicks; the dialog under it and the windows behind take none.
TEST_F(CarbonEventsTest, AnAlertInFrontOfTheAppModalWindowTakesTheClicks) {
  WindowRef other = MakeWindow(500, 100);
  WindowRef dialog = MakeWindow(100, 100, 200, 100, kMovableModalWindowClass, kWindowNoAttributes);
  WindowRef alert = MakeWindow(150, 300, 200, 80, kMovableAlertWindowClass, kWindowNoAttributes);
  Drain();
  int clicks[3] = {0, 0, 0};
  auto count = [](EventHandlerCallRef, EventRef, void* data) -> OSStatus {
    ++*static_cast<int*>(data);
    return noErr;
  };
  Install(GetWindowEventTarget(other), count, kEventClassMouse, kEventMouseDown, &clicks[0]);
  Install(GetWindowEventTarget(dialog), count, kEventClassMouse, kEventMouseDown, &clicks[1]);
  Install(GetWindowEventTarget(alert), count, kEventClassMouse, kEventMouseDown, &clicks[2]);
  struct State {
    WindowRef other, dialog, alert;
    int ticks = 0;
  } state{other, dialog, alert};
  EventLoopTimerRef timer = nullptr;
  ASSERT_EQ(InstallEventLoopTimer(
                GetMainEventLoop(), 0.01, 0.01,
                [](EventLoopTimerRef, void* data) {
                  auto* s = static_cast<State*>(data);
                  if (++s->ticks == 1) {
                    // At tick 1 each of the three windows gets one click at the same local point.
                    for (WindowRef w : {s->other, s->dialog, s->alert}) HIToolboxTesting::PostClick(w, Point{10, 10});
                  }
                  if (s->ticks == 5) {
                    // Gone, the alert hands the clicks back to the dialog.
                    HideWindow(s->alert);
                    HIToolboxTesting::PostClick(s->dialog, Point{10, 10});
                  }
                  // The quit status is not checked here, unlike in the previous test.
                  if (s->ticks == 10) QuitAppModalLoopForWindow(s->dialog);
                },
                &state, &timer),
            noErr);
  EXPECT_EQ(RunAppModalLoopForWindow(dialog), noErr);
  RemoveEventLoopTimer(timer);
  EXPECT_EQ(clicks[2], 1) << "the alert in front";
  EXPECT_EQ(clicks[1], 1) << "the dialog, only once its alert is gone";
  EXPECT_EQ(clicks[0], 0) << "the window behind";
}

// What the modal-loop hook saw.
struct HookLog {
  WindowRef dialog = nullptr;
  WindowRef other = nullptr;
  int nulls = 0;
  int otherUpdates = 0;
  int otherDeactivates = 0;
  int dialogActivates = 0;
  int dialogClicks = 0;
  int otherClicks = 0;
  int ticks = 0;
};
// The hook is a plain function with no user-data argument, so it reaches its log through this
// global. The pointer is set before the loop and cleared after it.
HookLog* gHookLog = nullptr;

// Sorts each EventRecord the modal loop hands to the hook into HookLog counters. Windows are
// matched by their event message, and clicks by hit-testing the global point.
void LogModalEvent(const EventRecord& e) {
  HookLog& log = *gHookLog;
  WindowRef clicked = nullptr;
  switch (e.what) {
    case nullEvent: ++log.nulls; break;
    case updateEvt:
      if (EventMessageToWindow(e.message) == log.other) ++log.otherUpdates;
      break;
    case activateEvt:
      // activeFlag clear means a deactivate, and set means an activate.
      if (EventMessageToWindow(e.message) == log.other && !(e.modifiers & activeFlag)) ++log.otherDeactivates;
      if (EventMessageToWindow(e.message) == log.dialog && (e.modifiers & activeFlag)) ++log.dialogActivates;
      break;
    case mouseDown:
      // FindWindow maps the global click point to the window under it.
      FindWindow(e.where, &clicked);
      if (clicked == log.dialog) ++log.dialogClicks;
      if (clicked == log.other) ++log.otherClicks;
      break;
    default: break;
  }
}

TEST_F(CarbonEventsTest, AppModalLoopHandsTheEventsItDoesNotUseToTheHook) {
  WindowRef other = MakeWindow(500, 100);
  Drain();
  // Shown without taking events: its activation happens inside the loop.
  WindowRef dialog = MakeWindow(100, 100, 200, 100, kMovableModalWindowClass, kWindowNoAttributes);
  HookLog log;
  log.dialog = dialog;
  log.other = other;
  gHookLog = &log;
  // The setter returns the previous hook, so nullptr here means no hook was installed.
  ASSERT_EQ(hitoolbox::SetModalLoopEventHook(&LogModalEvent), nullptr);
  EventLoopTimerRef timer = nullptr;
  ASSERT_EQ(InstallEventLoopTimer(
                GetMainEventLoop(), 0.01, 0.01,
                [](EventLoopTimerRef, void*) {
                  HookLog& s = *gHookLog;
                  if (++s.ticks == 1) {
                    // Invalidating part of the window behind gives the loop an update event to
                    // pass on.
                    const Rect area{0, 0, 20, 20};
                    InvalWindowRect(s.other, &area);
                    HIToolboxTesting::PostClick(s.other, Point{10, 10});
                    HIToolboxTesting::PostClick(s.dialog, Point{10, 10});
                  }
                  // At 0.01 s per firing, 20 ticks give the loop about 0.2 s of idle time for the
                  // null events counted below.
                  if (s.ticks == 20) QuitAppModalLoopForWindow(s.dialog);
                },
                nullptr, &timer),
            noErr);
  EXPECT_EQ(RunAppModalLoopForWindow(dialog), noErr);
  RemoveEventLoopTimer(timer);
  // Clearing the hook returns this test's hook, showing it stayed installed through the loop.
  EXPECT_EQ(hitoolbox::SetModalLoopEventHook(nullptr), &LogModalEvent);
  gHookLog = nullptr;

  EXPECT_GE(log.nulls, 10) << "idle time";
  EXPECT_EQ(log.otherUpdates, 1) << "the undrawn region was emptied after the hook";
  EXPECT_FALSE(QDWindowNeedsUpdate(other));
  EXPECT_EQ(log.otherDeactivates, 1);
  EXPECT_EQ(log.dialogActivates, 1);
  EXPECT_EQ(log.dialogClicks, 1) << "no Carbon handler took the click in the modal window";
  EXPECT_EQ(log.otherClicks, 0) << "the click behind was refused";
}

TEST_F(CarbonEventsTest, MouseDownGoesToACarbonHandlerBeforeTheQueue) {
  WindowRef carbon = MakeWindow(100, 100);
  WindowRef classic = MakeWindow(400, 100);
  Drain();
  int clicks = 0;
  Install(
      GetWindowEventTarget(carbon),
      [](EventHandlerCallRef, EventRef, void* data) -> OSStatus {
        ++*static_cast<int*>(data);
        return noErr;
      },
      kEventClassMouse, kEventMouseDown, &clicks);
  // The carbon window's handler consumes its click during dispatch, so only the classic window's
  // mouse-down reaches the queue.
  HIToolboxTesting::PostMouseDown(carbon, Point{5, 5});
  HIToolboxTesting::PostMouseDown(classic, Point{5, 5});
  EventRecord e;
  ASSERT_TRUE(Next(e, mDownMask));
  EXPECT_EQ(clicks, 1);
  WindowRef hit = nullptr;
  FindWindow(e.where, &hit);
  // The one queued mouse-down hit-tests to the classic window.
  EXPECT_EQ(hit, classic);
}

}  // namespace
}  // namespace hittest
