// The gauge read back from its window: the needle on linear and logarithmic scales, the
// tick marks, the digit display cut from the digit picture, the picture face clipped by
// its mask, and value changes that redraw only when the value really changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ScratchFolder.h"
#include "tests/ui/PanesTestSupport.h"
#include "ui/CGauge.h"

namespace uitest {
namespace {

constexpr UInt32 kNeedle1 = 0xC02020;
constexpr UInt32 kNeedle2 = 0x1848A0;
constexpr UInt32 kTicks = 0x303030;
constexpr UInt32 kFace = 0xE4E4E4;
constexpr UInt32 kDigitOn = 0x3CFF5A;
constexpr UInt32 kDigitOff = 0x101810;
constexpr UInt32 kPictureFace = 0xE9E5D6;
constexpr UInt32 kPictureCorner = 0x7A8290;

class GaugeTest : public PanesTest {
 protected:
  void SetUp() override {
    PanesTest::SetUp();
    ASSERT_NE(Open(9750), nullptr);
    linear = Pane<CGauge>(1);
    log = Pane<CGauge>(2);
    ASSERT_NE(linear, nullptr);
    ASSERT_NE(log, nullptr);
  }
  void Show(CGauge* inGauge, SInt32 inValue) {
    inGauge->SetValue(inValue);
    Turns(4);
  }
  CGauge* linear = nullptr;
  CGauge* log = nullptr;
};

TEST_F(GaugeTest, TheLinearNeedleSweepsFromSixOClockClockwiseToThree) {
  // Centre (80, 80), needle 52 pixels long, 3 pixels wide.
  struct Case {
    SInt32 value;
    int dh, dv;  // a point 30 pixels out along the needle
  } cases[] = {{0, 1, 30}, {50, -21, -21}, {100, 30, 1}};
  for (const Case& c : cases) {
    Show(linear, c.value);
    EXPECT_EQ(At(80 + c.dh, 80 + c.dv), kNeedle1) << "value " << c.value;
    EXPECT_EQ(At(80 - c.dh, 80 - c.dv), kFace) << "opposite side of value " << c.value;
  }
  EXPECT_DOUBLE_EQ(linear->CalcNeedleAngle(), 270.0);
}

TEST_F(GaugeTest, ARangeNotStartingAtZeroSpansTheWholeArc) {
  linear->SetMaxValue(110);
  linear->SetMinValue(10);
  Show(linear, 10);
  EXPECT_DOUBLE_EQ(linear->CalcNeedleAngle(), 0.0) << "the minimum points down";
  EXPECT_EQ(At(81, 110), kNeedle1);
  linear->SetValue(110);
  EXPECT_DOUBLE_EQ(linear->CalcNeedleAngle(), 270.0);
  linear->SetMinValue(110);
  EXPECT_DOUBLE_EQ(linear->CalcNeedleAngle(), 0.0) << "an empty range does not divide by zero";
}

TEST_F(GaugeTest, TheLogarithmicNeedleFollowsTheDecades) {
  // 1 to 1000: 100 is two decades of three, 180 degrees, straight up.
  EXPECT_NEAR(log->CalcNeedleAngle(), 180.0, 1e-4);
  EXPECT_EQ(At(221, 50), kNeedle2);
  Show(log, 10);
  EXPECT_NEAR(log->CalcNeedleAngle(), 90.0, 1e-4);
  EXPECT_EQ(At(190, 81), kNeedle2) << "one decade: nine o'clock";
  log->SetMinValue(10);
  log->SetValue(100);
  EXPECT_NEAR(log->CalcNeedleAngle(), 135.0, 1e-4) << "measured from the minimum's decade";
}

TEST_F(GaugeTest, TickMarksRunFromThreeOClockCounterClockwise) {
  // Ten intervals of 27 degrees; the first mark lies 51 to 56 pixels right of centre.
  EXPECT_EQ(At(133, 80), kTicks);
  EXPECT_EQ(At(80, 80 + 53), kTicks) << "the last mark at six o'clock";
  EXPECT_EQ(At(80 - 53, 80), kFace) << "no mark at nine o'clock (243 and 270 degrees only)";
}

TEST_F(GaugeTest, DigitsShowTheValueWithLeadingZerosAndNinesBeyond) {
  struct Case {
    SInt32 value;
    UInt8 digits[3];
  } cases[] = {{42, {0, 4, 2}}, {5000, {9, 9, 9}}, {-3, {0, 0, 0}}, {7, {0, 0, 7}}};
  for (const Case& c : cases) {
    linear->SetMaxValue(10000);
    linear->SetMinValue(-10);
    linear->SetValue(c.value);
    UInt8 digits[3];
    linear->CalcLEDDigits(digits);
    EXPECT_EQ(digits[0], c.digits[0]) << c.value;
    EXPECT_EQ(digits[1], c.digits[1]) << c.value;
    EXPECT_EQ(digits[2], c.digits[2]) << c.value;
  }
  // On screen: digits at (66, 100), 9 wide with a gap of 1. 42 is 0 4 2: the top bar
  // lit in 0 and 2, dark in 4; the upper right bar lit in all three.
  Show(linear, 42);
  EXPECT_EQ(At(66 + 3, 101), kDigitOn);
  EXPECT_EQ(At(76 + 3, 101), kDigitOff);
  EXPECT_EQ(At(86 + 3, 101), kDigitOn);
  EXPECT_EQ(At(86 + 7, 103), kDigitOn);
  linear->SetLEDPicID(0);
  Redraw();
  EXPECT_EQ(At(66 + 3, 101), kFace) << "no digit picture: no digits";
}

TEST_F(GaugeTest, ThePictureFaceIsClippedToItsMask) {
  EXPECT_EQ(At(190, 85), kPictureFace);
  EXPECT_EQ(At(162, 22), 0xFFFFFFu) << "outside the mask the face keeps the world's white";
  log->SetBGPicID(2000, 0);
  Redraw();
  EXPECT_EQ(At(162, 22), kPictureCorner) << "without the mask the whole picture shows";
  log->SetBGPicID(0, 0);
  Redraw();
  EXPECT_EQ(At(190, 85), kFace) << "no picture: the coloured oval";
}

TEST_F(GaugeTest, OnlyAChangedValueRedraws) {
  // Spoil a face pixel behind the gauge's back: a redraw would restore it.
  const Point spot{60, 100};  // v, h: upper face, clear of needle and ticks
  ASSERT_EQ(At(spot.h, spot.v), kFace);
  linear->FocusDraw();
  const RGBColor black{0, 0, 0};
  SetCPixel(spot.h, spot.v, &black);
  Show(linear, 50);
  EXPECT_EQ(At(spot.h, spot.v), 0x000000u) << "the same value draws nothing";
  Show(linear, 150);
  EXPECT_EQ(linear->GetValue(), 100) << "pinned to the maximum";
  EXPECT_EQ(At(spot.h, spot.v), kFace) << "a new value redraws";
}

// The window's image as a PNG file, at SKELVAR_GAUGE_PNG to look at, or in a scratch
// folder: its header gives the window's size.
TEST_F(GaugeTest, RendersToAPicture) {
  const std::filesystem::path scratch = TestScratchFolder("gauge");
  const char* wanted = std::getenv("SKELVAR_GAUGE_PNG");
  const std::filesystem::path path = wanted != nullptr ? std::filesystem::path(wanted) : scratch / "gauge.png";
  std::filesystem::create_directories(scratch);
  Show(linear, 64);
  Show(log, 200);
  const host::HostRaster& raster = window->GetMacWindow()->HostWindow().Raster();
  ASSERT_TRUE(raster.SavePng(path.c_str()));
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  ASSERT_TRUE(in.read(reinterpret_cast<char*>(head), sizeof head)) << path;
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(signature, signature + 8, head)) << "not a PNG file";
  const auto big = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
  EXPECT_EQ(std::string(head + 12, head + 16), "IHDR");
  EXPECT_EQ(big(16), raster.Width());
  EXPECT_EQ(big(20), raster.Height());
  in.close();
  std::filesystem::remove_all(scratch);
}

}  // namespace
}  // namespace uitest
