// Shared fixture of the pane tests: the gauge pictures and demonstration layouts plus
// sources of the test compiled with the alert resources, the toolkit's pane classes
// registered, an event dispatcher to run turns, and helpers to read window pixels.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/ppgui/LEventDispatcher.h"
#include "platform/ppgui/LWindow.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/UDeviceLoop.h"
#include "ui/UToolkitPanesRegistry.h"

namespace uitest {

inline std::string ReadSource(const char* inName) {
  std::ifstream in(std::string(SKELVAR_SOURCE_DIR) + "/resources/" + inName);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline UInt32 Rgb(const RGBColor& c) { return (UInt32(c.red >> 8) << 16) | (UInt32(c.green >> 8) << 8) | (c.blue >> 8); }

// An event loop the test turns by hand.
struct TurningDispatcher : LEventDispatcher {
  void Turn() { DoEventTurn(nullptr, 1); }
};

class PanesTest : public DialogTest {
 protected:
  virtual std::string TestSource() const { return ""; }
  std::string ExtraSource() const override {
    return ReadSource("Gauge.skr") + ReadSource("PanesDemo.skr") + TestSource();
  }
  void SetUp() override {
    DialogTest::SetUp();
    URegistrar::RegisterType<LPane>(FOUR_CHAR_CODE("pane"));
    UToolkitPanesRegistry::RegisterClasses();
  }
  void TearDown() override {
    UDeviceLoopTesting::SetDepth(0);
    window = nullptr;
    DialogTest::TearDown();
  }
  LWindow* Open(ResIDT inID) {
    window = LWindow::CreateWindow(inID, nullptr);
    if (window != nullptr) {
      window->Show();
      Turns();
    }
    return window;
  }
  void Turns(int inCount = 10) {
    for (int i = 0; i < inCount; ++i) dispatcher.Turn();
  }
  // Draws the window's content now.
  void Redraw() {
    window->Refresh();
    Turns(4);
  }
  template <class T>
  T* Pane(PaneIDT inID) {
    return dynamic_cast<T*>(window->FindPaneByID(inID));
  }
  Rect PortFrame(PaneIDT inID) {
    Rect r{0, 0, 0, 0};
    window->FindPaneByID(inID)->CalcPortFrameRect(r);
    return r;
  }
  UInt32 At(int h, int v) { return Pixel(window->GetMacWindow(), h, v); }

  TurningDispatcher dispatcher;
  LWindow* window = nullptr;
};

}  // namespace uitest
