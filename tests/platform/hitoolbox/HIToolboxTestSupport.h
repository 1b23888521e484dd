// A fixture that leaves no window, menu or queued event behind for the next test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/hitoolbox/HIToolbox.h"
#include "platform/hitoolbox/HIToolboxTesting.h"

namespace hittest {

class HIToolboxTest : public ::testing::Test {
 protected:
  void TearDown() override {
    while (WindowRef w = GetWindowList()) DisposeWindow(w);
    ClearMenuBar();
    hitoolbox::SetMenuOpeningHook(nullptr, nullptr);
    HIToolboxTesting::PumpHost();
    FlushEvents(everyEvent, 0);
  }

  // A visible document window with its content at (left, top), size w × h.
  static WindowRef MakeWindow(SInt16 left, SInt16 top, SInt16 w = 200, SInt16 h = 150,
                              WindowClass cls = kDocumentWindowClass,
                              WindowAttributes attrs = kWindowStandardDocumentAttributes) {
    const Rect bounds{top, left, SInt16(top + h), SInt16(left + w)};
    WindowRef window = nullptr;
    EXPECT_EQ(CreateNewWindow(cls, attrs, &bounds, &window), noErr);
    ShowWindow(window);
    return window;
  }

  // The next event of the mask, waiting up to a second for it (null events skipped).
  static bool Next(EventRecord& e, EventMask mask = everyEvent) {
    for (int i = 0; i < 60; ++i) {
      if (WaitNextEvent(mask, &e, 1, nullptr)) return true;
    }
    return false;
  }

  // Takes every pending event (drawing nothing for updates) and gives back their kinds.
  static std::vector<EventKind> Drain(EventMask mask = everyEvent) {
    std::vector<EventKind> kinds;
    EventRecord e;
    while (WaitNextEvent(mask, &e, 3, nullptr)) {
      kinds.push_back(e.what);
      if (e.what == updateEvt) {
        BeginUpdate(EventMessageToWindow(e.message));
        EndUpdate(EventMessageToWindow(e.message));
      }
    }
    return kinds;
  }
};

}  // namespace hittest
