// Shared fixture: an offscreen world as the current port, with pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/quickdraw/QDOffscreen.h"
#include "platform/quickdraw/Quickdraw.h"

namespace qdtest {

constexpr RGBColor kRed{0xFFFF, 0, 0};
constexpr RGBColor kBlue{0, 0, 0xFFFF};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kBlack{0, 0, 0};

// 0x00RRGGBB of a colour as stored in 32-bit pixels.
inline std::uint32_t Rgb(const RGBColor& c) { return (std::uint32_t(c.red >> 8) << 16) | (std::uint32_t(c.green >> 8) << 8) | (c.blue >> 8); }

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(Rect{0, 0, 30, 40}); }
  void TearDown() override {
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
  }
  void Make(const Rect& bounds, SInt16 depth = 32) {
    GetGWorld(&savedPort, &savedDevice);
    ASSERT_EQ(NewGWorld(&world, depth, &bounds, nullptr, nullptr, 0), noErr);
    SetGWorld(world, nullptr);
    PenNormal();
    RGBForeColor(&kBlack);
    RGBBackColor(&kWhite);
  }
  // Pixel at local (h, v), as 0x00RRGGBB.
  std::uint32_t At(int h, int v) {
    RGBColor c;
    GetCPixel(SInt16(h), SInt16(v), &c);
    return Rgb(c);
  }
  // The pixels of rows top..bottom-1, columns left..right-1 as text: '#' for `on`, '.' else.
  std::string Picture(int left, int top, int right, int bottom, std::uint32_t on) {
    std::string s;
    for (int v = top; v < bottom; ++v) {
      for (int h = left; h < right; ++h) s += At(h, v) == on ? '#' : '.';
      s += '\n';
    }
    return s;
  }
  int Count(const Rect& area, std::uint32_t color) {
    int n = 0;
    for (int v = area.top; v < area.bottom; ++v)
      for (int h = area.left; h < area.right; ++h) n += At(h, v) == color;
    return n;
  }

  GWorldPtr world = nullptr;
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
};

}  // namespace qdtest
