// Fixture of the control class tests: the controls demonstration window
// (resources/ControlsDemo.skr) built from its layout under an application whose event
// loop the tests turn, with a listener linked to its controls.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/powerplant/LListener.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/ppgui/LApplication.h"
#include "platform/ppgui/LBorderAttachment.h"
#include "platform/ppgui/LCMAttachment.h"
#include "platform/ppgui/LCaption.h"
#include "platform/ppgui/LFocusBox.h"
#include "platform/ppgui/LMLTEPane.h"
#include "platform/ppgui/LRadioGroup.h"
#include "platform/ppgui/LScroller.h"
#include "platform/ppgui/LStdButton.h"
#include "platform/ppgui/LStdCheckBox.h"
#include "platform/ppgui/LStdControl.h"
#include "platform/ppgui/LStdPopupMenu.h"
#include "platform/ppgui/LStdRadioButton.h"
#include "platform/ppgui/LTabGroup.h"
#include "platform/ppgui/LTabGroupView.h"
#include "platform/ppgui/LTextEditView.h"
#include "platform/ppgui/LView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/LWindowThemeAttachment.h"
#include "platform/ppgui/UControlRegistry.h"
#include "platform/ppgui/UViewReanimator.h"
#include "tests/platform/controls/ControlTestSupport.h"

namespace controltest {

// Remembers the messages it hears and what their parameters pointed at.
class MessageLog : public LListener {
 public:
  struct Entry {
    MessageT message;
    void* param;
    SInt32 value;  // *param for value messages
  };
  std::vector<Entry> entries;

  void ListenToMessage(MessageT inMessage, void* ioParam) override {
    entries.push_back(Entry{inMessage, ioParam, 0});
    valueMessages.push_back(inMessage);
    lastParam = ioParam;
  }
  // The messages heard, in order.
  std::vector<MessageT> valueMessages;
  void* lastParam = nullptr;
  void Clear() {
    entries.clear();
    valueMessages.clear();
    lastParam = nullptr;
  }
  bool Heard(MessageT inMessage) const {
    for (const Entry& e : entries) {
      if (e.message == inMessage) return true;
    }
    return false;
  }
};

inline void RegisterControlClasses() {
  URegistrar::RegisterType<LPane>();
  URegistrar::RegisterType<LView>();
  URegistrar::RegisterType<LWindow>();
  URegistrar::RegisterType<LCaption>();
  URegistrar::RegisterType<LStdControl>();
  URegistrar::RegisterType<LStdButton>();
  URegistrar::RegisterType<LStdCheckBox>();
  URegistrar::RegisterType<LStdRadioButton>();
  URegistrar::RegisterType<LStdPopupMenu>();
  URegistrar::RegisterType<LScroller>();
  URegistrar::RegisterType<LCMAttachment>();
  URegistrar::RegisterType<LWindowThemeAttachment>();
  URegistrar::RegisterType<LRadioGroup>();
  URegistrar::RegisterType<LTabGroup>();
  URegistrar::RegisterType<LTabGroupView>();
  URegistrar::RegisterType<LFocusBox>();
  URegistrar::RegisterType<LMLTEPane>();
  URegistrar::RegisterType<LTextEditView>();
  UControlRegistry::RegisterClasses();
}

class ControlWindowTest : public ResourceTest {
 protected:
  std::vector<std::string> SourceFiles() const override { return {"resources/ControlsDemo.skr"}; }

  void SetUp() override {
    ResourceTest::SetUp();
    URegistrar::UnregisterAll();
    RegisterControlClasses();
    app = std::make_unique<LApplication>();
    window = LWindow::CreateWindow(9200, app.get());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(RunUntil([&] { return window->IsActive() && !QDWindowNeedsUpdate(window->GetMacWindow()); }));
  }

  void TearDown() override {
    while (WindowRef w = GetWindowList()) {
      if (LWindow* object = LWindow::FetchWindowObject(w)) {
        delete object;
      } else {
        DisposeWindow(w);
      }
    }
    window = nullptr;
    LCommander::SwitchTarget(nullptr);
    app.reset();
    URegistrar::UnregisterAll();
    ResourceTest::TearDown();
  }

  // Turns of the application's loop until the condition holds (at most about 2 s).
  bool RunUntil(const std::function<bool()>& inDone) {
    for (int turn = 0; turn < 200; ++turn) {
      if (inDone()) return true;
      app->ProcessNextEvent();
    }
    return inDone();
  }
  // Handles what is queued (clicks, keys, updates).
  void Settle() {
    RunUntil([&] { return !QDWindowNeedsUpdate(window->GetMacWindow()); });
    for (int i = 0; i < 4; ++i) app->ProcessNextEvent();
  }

  template <class T>
  T* Pane(PaneIDT id) {
    return dynamic_cast<T*>(window->FindPaneByID(id));
  }

  // Port coordinates of a point of a pane's frame (fractions of its size).
  Point At(PaneIDT id, double fx = 0.5, double fy = 0.5) {
    LPane* pane = window->FindPaneByID(id);
    Rect frame{};
    EXPECT_TRUE(pane != nullptr && pane->CalcPortFrameRect(frame)) << id;
    return Point{SInt16(frame.top + (frame.bottom - frame.top) * fy), SInt16(frame.left + (frame.right - frame.left) * fx)};
  }
  void Click(Point where, EventModifiers modifiers = 0) {
    HIToolboxTesting::PostClick(window->GetMacWindow(), where, modifiers);
    Settle();
  }
  // Tab goes by its key code: it has no character key of its own.
  void Type(const std::string& keys, EventModifiers modifiers = 0) {
    for (char ch : keys) {
      if (ch == '\t') {
        HIToolboxTesting::PostKeyCode(window->GetMacWindow(), 0x30, '\t', modifiers);
      } else {
        HIToolboxTesting::PostKey(window->GetMacWindow(), UInt8(ch), modifiers);
      }
    }
    Settle();
  }
  UInt32 WindowPixel(int h, int v) { return Pixel(window->GetMacWindow(), h, v); }

  std::unique_ptr<LApplication> app;
  LWindow* window = nullptr;
};

}  // namespace controltest
