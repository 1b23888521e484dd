// The level meter: values pinned to its scale, lit height in whole eight-pixel
// segments, and the lit picture revealed from the bottom of the scale up to that height.
#include "statviews/CTamrelGraph.h"

#include "tests/statviews/StatGraphsTestSupport.h"

namespace statgraphs {
namespace {

constexpr UInt32 kLitGreen = 0x30E040;
constexpr UInt32 kUnlitGreen = 0x1E4424;
constexpr UInt32 kLitRed = 0xF03030;

TEST(LevelMeter, LitHeightRoundsToSegmentsFromSixPixels) {
  struct Case {
    float value;
    SInt16 lit;
  } cases[] = {{0.0f, 0}, {5.0f / 136, 0}, {6.0f / 136, 8}, {0.5f, 64}, {1.0f, 136}, {2.0f, 136}, {-1.0f, 0}};
  for (const Case& c : cases) EXPECT_EQ(CTamrelGraph::LitHeight(c.value), c.lit) << c.value;
}

class LevelMeterTest : public StatGraphsTest {
 protected:
  void SetUp() override {
    StatGraphsTest::SetUp();
    ASSERT_NE(Open(6410), nullptr);
    meter = Pane<CTamrelGraph>(109);
    ASSERT_NE(meter, nullptr);
    frame = PortFrame(109);
  }
  // The colour of the segment whose bottom is n segments above the bottom of the scale.
  UInt32 Segment(int n) { return At(frame.left + 18, frame.top + 149 - 8 * n - 4); }
  CTamrelGraph* meter = nullptr;
  Rect frame{};
};

TEST_F(LevelMeterTest, PercentagesArePinnedAndLightWholeSegments) {
  struct Case {
    SInt32 percent;
    float level;
    int litSegments;
  } cases[] = {{50, 0.5f, 8}, {150, 1.0f, 17}, {-5, 0.0f, 0}, {4, 0.04f, 0}, {5, 0.05f, 1}};
  for (const Case& c : cases) {
    meter->SetValue(c.percent);
    Turns(3);
    EXPECT_FLOAT_EQ(meter->GetLevel(), c.level) << c.percent;
    if (c.litSegments > 0) {
      EXPECT_NE(Segment(c.litSegments - 1), kUnlitGreen) << c.percent << ": top lit segment";
    }
    if (c.litSegments < 17) {
      const UInt32 unlit = Segment(c.litSegments);
      EXPECT_TRUE(unlit != kLitGreen && unlit != kLitRed) << c.percent << ": first unlit segment " << std::hex << unlit;
    }
  }
  meter->SetValue(50);
  Turns(3);
  EXPECT_EQ(Segment(0), kLitGreen);
  EXPECT_EQ(Segment(7), kLitGreen);
  EXPECT_EQ(Segment(8), kUnlitGreen);
}

TEST_F(LevelMeterTest, WithoutTheLitPictureOnlyTheScaleShows) {
  auto* other = Pane<CTamrelGraph>(110);
  ASSERT_NE(other, nullptr);
  other->SetPictureID(6411);  // its lit picture would be 6412, which does not exist
  other->SetValue(100);
  Turns(3);
  const Rect f = PortFrame(110);
  EXPECT_EQ(At(f.left + 18, f.top + 149 - 4), kLitGreen) << "the picture itself is the lit one";
  other->SetPictureID(6410);
  Turns(3);
  EXPECT_EQ(At(f.left + 18, f.top + 149 - 4), kLitGreen) << "back to the pair: lit to the top";
  EXPECT_EQ(At(f.left + 18, f.top + 13 + 4), kLitRed);
}

}  // namespace
}  // namespace statgraphs
