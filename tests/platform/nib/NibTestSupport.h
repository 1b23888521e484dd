// Shared fixture of the NIB window, Data Browser and help tag tests: the demo NIB
// compiled and made current, input sent through the event queue and handled the way an
// application's loop would, and a log of the commands a window's handler hears.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/controls/ControlTestSupport.h"

namespace nibtest {

using controltest::CFStr;

class NibTest : public controltest::ResourceTest {
 protected:
  std::vector<std::string> SourceFiles() const override { return {"resources/NibDemo.skr"}; }

  // A window of the demo NIB file, shown unless told otherwise.
  WindowRef MakeNibWindow(const char* name, bool show = true) {
    IBNibRef nib = nullptr;
    EXPECT_EQ(CreateNibReference(CFStr("NibDemo"), &nib), noErr);
    WindowRef window = nullptr;
    EXPECT_EQ(CreateWindowFromNib(nib, CFStr(name), &window), noErr);
    DisposeNibReference(nib);
    if (window != nullptr && show) {
      ShowWindow(window);
      Drain();
    }
    return window;
  }

  static ControlRef Control(WindowRef window, OSType signature, SInt32 id) {
    const ControlID cid{signature, id};
    ControlRef c = nullptr;
    GetControlByID(window, &cid, &c);
    return c;
  }

  static Point Center(ControlRef c) {
    Rect r;
    GetControlBounds(c, &r);
    return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
  }

  // Runs the event loop until the queue stays empty; whatever no handler takes is dropped.
  static void Drain() {
    EventRecord e;
    for (int idle = 0; idle < 3;) {
      if (WaitNextEvent(everyEvent, &e, 2, nullptr)) {
        idle = 0;
        if (e.what == updateEvt) {
          WindowRef w = EventMessageToWindow(e.message);
          BeginUpdate(w);
          EndUpdate(w);
        }
      } else {
        ++idle;
      }
    }
  }

  // A press at one point, a drag to another and the release there.
  static void Drag(WindowRef window, Point from, Point to) {
    HIToolboxTesting::PostMouseDown(window, from);
    HIToolboxTesting::PostMouseMove(window, to, true);
    HIToolboxTesting::PostMouseUp(window, to);
    Drain();
  }
  static void Click(WindowRef window, Point at, EventModifiers modifiers = 0) {
    HIToolboxTesting::PostClick(window, at, modifiers);
    Drain();
  }

  // Commands sent to a window's target; a chosen command ends the window's modal loop.
  struct CommandLog {
    WindowRef window = nullptr;
    UInt32 quitOn = 0;
    std::vector<UInt32> heard;
  };
  static OSStatus LogCommand(EventHandlerCallRef, EventRef event, void* userData) {
    auto* log = static_cast<CommandLog*>(userData);
    HICommand command{};
    if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command) !=
        noErr) {
      return eventNotHandledErr;
    }
    log->heard.push_back(command.commandID);
    if (command.commandID == log->quitOn) QuitAppModalLoopForWindow(log->window);
    return noErr;
  }
  static void Listen(CommandLog& log, WindowRef window, UInt32 quitOn = 0) {
    log.window = window;
    log.quitOn = quitOn;
    const EventTypeSpec spec{kEventClassCommand, kEventCommandProcess};
    ASSERT_EQ(InstallWindowEventHandler(window, NewEventHandlerUPP(LogCommand), 1, &spec, &log, nullptr), noErr);
  }

  // Runs the window's app-modal loop; false when it had to be ended after five seconds.
  static bool RunModal(WindowRef window) {
    struct Guard {
      WindowRef window;
      bool fired = false;
    } guard{window};
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(
        GetMainEventLoop(), 5.0, 0,
        [](EventLoopTimerRef, void* data) {
          auto* g = static_cast<Guard*>(data);
          g->fired = true;
          QuitAppModalLoopForWindow(g->window);
        },
        &guard, &timer);
    const OSStatus status = RunAppModalLoopForWindow(window);
    RemoveEventLoopTimer(timer);
    return status == noErr && !guard.fired;
  }

  // The text of a static or edit text control.
  static std::string TextOf(ControlRef c) {
    char buffer[256] = {};
    Size size = 0;
    EXPECT_EQ(GetControlData(c, kControlEntireControl, kControlStaticTextTextTag, sizeof buffer - 1, buffer, &size),
              noErr);
    return std::string(buffer, size_t(std::min<Size>(size, sizeof buffer - 1)));
  }
};

}  // namespace nibtest
