// Shared fixture of the Control Manager and control class tests: resources compiled from
// sources of the test and made current, clicks and keys sent through the event queue,
// and nothing (windows, scripts, queued events) left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hitoolbox/ControlsTesting.h"
#include "platform/hitoolbox/HIToolbox.h"
#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/host/HostWindow.h"
#include "platform/resources/Resources.h"
#include "tests/support/CompiledResources.h"

namespace controltest {

inline std::string Text(ConstStr255Param s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// A Pascal string from text (at most 255 characters).
struct PStr {
  explicit PStr(const std::string& s) {
    bytes[0] = UInt8(s.size() > 255 ? 255 : s.size());
    for (int i = 0; i < bytes[0]; ++i) bytes[1 + i] = UInt8(s[size_t(i)]);
  }
  operator ConstStringPtr() const { return bytes; }
  Str255 bytes;
};

// A CFString for the length of a statement.
struct CFStr {
  explicit CFStr(const char* s) : ref(CFStringCreateWithCString(nullptr, s, kCFStringEncodingMacRoman)) {}
  ~CFStr() { CFRelease(ref); }
  CFStr(const CFStr&) = delete;
  CFStr& operator=(const CFStr&) = delete;
  operator CFStringRef() const { return ref; }
  CFStringRef ref;
};

class ResourceTest : public ::testing::Test {
 protected:
  // Resource sources compiled for the test.
  virtual std::vector<std::string> SourceFiles() const { return {}; }
  virtual std::string Source() const { return ""; }

  void SetUp() override {
    ResourcesTesting::Reset();
    ASSERT_TRUE(testresources::CompileAndOpen("controls", SourceFiles(), Source(), dir, resFile));
    ControlsTesting::ClearScripts();
  }

  void TearDown() override {
    while (WindowRef w = GetWindowList()) DisposeWindow(w);
    ControlsTesting::ClearScripts();
    HIToolboxTesting::PumpHost();
    FlushEvents(everyEvent, 0);
    ResourcesTesting::Reset();
    std::filesystem::remove_all(dir);
  }

  // 0xRRGGBB at a port pixel.
  static UInt32 Pixel(WindowRef w, int h, int v) { return w->HostWindow().Raster().PixelAt(h, v) & 0xFFFFFF; }
  static int CountNot(WindowRef w, const Rect& r, UInt32 color) {
    int n = 0;
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h) n += Pixel(w, h, v) != color;
    return n;
  }
  // The pixels of a rectangle, to compare before and after.
  static std::vector<UInt32> Pixels(WindowRef w, const Rect& r) {
    std::vector<UInt32> out;
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h) out.push_back(Pixel(w, h, v));
    return out;
  }

  std::string dir;
  ResFileRefNum resFile = -1;
};

}  // namespace controltest
