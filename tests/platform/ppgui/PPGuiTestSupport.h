// Shared fixture: the demonstration resources (resources/Demo.skr) plus sources of the
// test compiled into a resource file that is current for the test, the interface classes
// registered, and nothing (windows, menus, commanders, queued events) left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hitoolbox/HIToolbox.h"
#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/ppgui/LCaption.h"
#include "platform/ppgui/LColorEraseAttachment.h"
#include "platform/ppgui/LBorderAttachment.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LDialogBox.h"
#include "platform/ppgui/LEraseAttachment.h"
#include "platform/ppgui/LIconPane.h"
#include "platform/ppgui/LKeyScrollAttachment.h"
#include "platform/ppgui/LPaintAttachment.h"
#include "platform/ppgui/LPicture.h"
#include "platform/ppgui/LPlaceHolder.h"
#include "platform/ppgui/LStaticText.h"
#include "platform/ppgui/LView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/resources/Resources.h"
#include "tests/support/CompiledResources.h"

namespace ppguitest {

// Reads a Pascal string: the first byte is the length and that many characters follow it, so `s`
// must not be null.
inline std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// A Pascal string from text (at most 255 characters).
struct PStr {
  // Text longer than 255 characters is cut to its first 255; bytes past the length byte's count
  // are left unset.
  explicit PStr(const std::string& s) {
    bytes[0] = UInt8(s.size() > 255 ? 255 : s.size());
    for (int i = 0; i < bytes[0]; ++i) bytes[1 + i] = UInt8(s[size_t(i)]);
  }
  // The implicit conversion lets a PStr be passed wherever a ConstStringPtr is expected; the
  // pointer is only good while the PStr lives.
  operator ConstStringPtr() const { return bytes; }
  Str255 bytes;
};

// Each type registered here can be built from resources; SetUp calls this right after
// UnregisterAll, so every test starts with exactly this set.
inline void RegisterInterfaceClasses() {
  URegistrar::RegisterType<LPane>();
  URegistrar::RegisterType<LView>();
  URegistrar::RegisterType<LWindow>();
  URegistrar::RegisterType<LDialogBox>();
  URegistrar::RegisterType<LCaption>();
  URegistrar::RegisterType<LStaticText>();
  URegistrar::RegisterType<LIconPane>();
  URegistrar::RegisterType<LPicture>();
  URegistrar::RegisterType<LPlaceHolder>();
  URegistrar::RegisterType<LBorderAttachment>();
  URegistrar::RegisterType<LPaintAttachment>();
  URegistrar::RegisterType<LEraseAttachment>();
  URegistrar::RegisterType<LColorEraseAttachment>();
  URegistrar::RegisterType<LKeyScrollAttachment>();
}

class PPGuiTest : public ::testing::Test {
 protected:
  // Extra resource source compiled with the demonstration resources.
  virtual std::string ExtraSource() const { return ""; }

  // Order matters: the resource state is reset before compiling, and ASSERT_TRUE returns from
  // SetUp at once if the compiled file cannot be opened, so registration is skipped then.
  void SetUp() override {
    ResourcesTesting::Reset();
    ASSERT_TRUE(testresources::CompileAndOpen("ppgui", {"resources/Demo.skr"}, ExtraSource(), dir, resFile));
    URegistrar::UnregisterAll();
    RegisterInterfaceClasses();
  }

  void TearDown() override {
    // Each pass takes the current front window and must remove it, or the loop never ends; windows
    // with a PowerPlant object are deleted through it, the rest disposed directly.
    while (WindowRef w = GetWindowList()) {
      if (LWindow* window = LWindow::FetchWindowObject(w)) {
        delete window;
      } else {
        DisposeWindow(w);
      }
    }
    // Once the windows are gone, the target, menu bar, menu hook, host work, queued events,
    // registry and resource state are all cleared, and the compiled resources' directory is
    // removed last.
    LCommander::SwitchTarget(nullptr);
    ClearMenuBar();
    hitoolbox::SetMenuOpeningHook(nullptr, nullptr);
    HIToolboxTesting::PumpHost();
    FlushEvents(everyEvent, 0);
    URegistrar::UnregisterAll();
    ResourcesTesting::Reset();
    std::filesystem::remove_all(dir);
  }

  // Filled in by CompileAndOpen; resFile stays -1 until a file is opened.
  std::string dir;
  ResFileRefNum resFile = -1;
};

}  // namespace ppguitest
