// Captions, group boxes, icon panes, text boxes and links in a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hitoolbox/InternetConfig.h"
#include "platform/powerplant/LDataStream.h"
#include "tests/ui/PanesTestSupport.h"
#include "ui/CDynamicCaption.h"
#include "ui/CGroupBox.h"
#include "ui/CIconPane.h"
#include "ui/CTextBox.h"
#include "ui/CTextButton.h"
#include "ui/CUrlCaption.h"

namespace uitest {
namespace {

class SmallPaneTest : public PanesTest {
 protected:
  void SetUp() override {
    PanesTest::SetUp();
    // Each launch records its last argument, or an empty string when there are no arguments, and
    // reports success. TearDown clears the hook before the fixture goes, so no later launch writes
    // into this fixture's vector.
    ICTesting::SetLaunchHook([this](const std::string&, const std::vector<std::string>& args) {
      launched.push_back(args.empty() ? "" : args.back());
      return 0;
    });
    ASSERT_NE(Open(9752), nullptr);
  }
  void TearDown() override {
    ICTesting::SetLaunchHook({});
    PanesTest::TearDown();
  }
  std::vector<std::string> launched;
};

TEST_F(SmallPaneTest, ADynamicCaptionChangesOnlyForANewTextOrNumber) {
  auto* caption = Pane<CDynamicCaption>(14);
  ASSERT_NE(caption, nullptr);
  Str255 text;
  caption->SetValue(7);
  // SetValue changes the text only when the number differs from what the text already reads. "007"
  // reads as 7, so it stays, while 8 replaces it with "8".
  EXPECT_EQ(Text(caption->GetDescriptor(text)), "007") << "007 already reads as 7";
  caption->SetValue(8);
  EXPECT_EQ(Text(caption->GetDescriptor(text)), "8");
  // Drawn at once: spoil a pixel of the text's line and set the same text again.
  const Rect frame = PortFrame(14);
  caption->FocusDraw();
  const RGBColor red{0xFFFF, 0, 0};
  // A red pixel 2 from the right and 2 below the top of the frame lies in the text's line. Setting
  // the same text must leave it. New text must erase and redraw at once, without any turn of the
  // event loop.
  SetCPixel(SInt16(frame.right - 2), SInt16(frame.top + 2), &red);
  caption->SetDescriptor(PStr("8"));
  EXPECT_EQ(At(frame.right - 2, frame.top + 2), 0xFF0000u) << "the same text draws nothing";
  caption->SetDescriptor(PStr("9"));
  EXPECT_NE(At(frame.right - 2, frame.top + 2), 0xFF0000u) << "a new text erases and draws at once";
}

TEST_F(SmallPaneTest, TheTextButtonOwnsItsClassID) {
  auto* button = Pane<CTextButton>(15);
  ASSERT_NE(button, nullptr) << "'TxtB' builds text buttons, not text boxes";
  const Rect frame = PortFrame(15);
  // Point is v first, so this clicks 8 below and 10 right of the frame's top-left corner. The
  // turns deliver the click, and the button's value becomes 1.
  HIToolboxTesting::PostClick(window->GetMacWindow(), Point{SInt16(frame.top + 8), SInt16(frame.left + 10)});
  Turns();
  EXPECT_EQ(button->GetValue(), 1);
}

TEST_F(SmallPaneTest, ALinkOpensOnlyWhenReleasedOverIt) {
  auto* link = Pane<CUrlCaption>(16);
  ASSERT_NE(link, nullptr);
  const Rect frame = PortFrame(16);
  // Inside is 8 below the frame's top. Outside is 40 below it, in the same column.
  const Point inside{SInt16(frame.top + 8), SInt16(frame.left + 20)};
  const Point outside{SInt16(frame.top + 40), SInt16(frame.left + 20)};
  WindowRef mac = window->GetMacWindow();
  const UInt32 before = At(inside.h, inside.v);
  // Pressing inside, then dragging out and releasing outside, must launch nothing and leave no
  // highlight behind.
  HIToolboxTesting::PostMouseDown(mac, inside);
  HIToolboxTesting::PostMouseMove(mac, outside, true);
  HIToolboxTesting::PostMouseUp(mac, outside);
  Turns();
  EXPECT_TRUE(launched.empty());
  EXPECT_EQ(At(inside.h, inside.v), before) << "left unhighlighted";

  // Leaving and coming back before the release launches exactly once, with the link's URL. The
  // highlight is also gone after the release.
  HIToolboxTesting::PostMouseDown(mac, inside);
  HIToolboxTesting::PostMouseMove(mac, outside, true);
  HIToolboxTesting::PostMouseMove(mac, inside, true);
  HIToolboxTesting::PostMouseUp(mac, inside);
  Turns();
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], "https://example.org/");
  EXPECT_EQ(At(inside.h, inside.v), before);
}

TEST_F(SmallPaneTest, AnIconPaneWithoutItsIconDrawsThePlaceholder) {
  SPaneInfo info{20, 32, 32, true, true, {false, false, false, false}, 250, 120, 0, window};
  auto* icon = new CIconPane(info, CIconPane::kNoIcon, 0, 0, 0, 0);
  // There is no icon 0, so switching to 'cicn' throws and leaves the handle null.
  EXPECT_THROW(icon->SetGraphicsType(FOUR_CHAR_CODE("cicn")), LException) << "icon 0 does not exist";
  EXPECT_EQ(icon->GetIconHandle(), nullptr);
  Redraw();
  // The pane sits at h 250, v 120 and is 32 × 32. The placeholder's black frame shows at its
  // top-left corner and again 20 pixels down its left edge.
  EXPECT_EQ(At(250, 120), 0x000000u) << "black frame";
  EXPECT_EQ(At(250, 140), 0x000000u);
}

TEST_F(SmallPaneTest, TheGroupBoxTitleDimsWhenDisabled) {
  auto* box = Pane<CPrimaryGroupBox>(13);
  ASSERT_NE(box, nullptr);
  const Rect frame = PortFrame(13);
  // The etched frame: dark outline inside a white one.
  EXPECT_EQ(At(frame.left, frame.bottom - 10), 0x888888u);
  EXPECT_EQ(At(frame.left + 1, frame.bottom - 10), 0xFFFFFFu);
  box->Disable();
  Turns();
  // Disabled, the outline is drawn in a lighter grey.
  EXPECT_EQ(At(frame.left, frame.bottom - 10), 0xBBBBBBu);
  UDeviceLoopTesting::SetDepth(1);
  Redraw();
  // A grey-patterned black frame in black and white: neighbours alternate.
  const UInt32 a = At(frame.left, frame.bottom - 10), b = At(frame.left, frame.bottom - 11);
  EXPECT_NE(a, b);
  EXPECT_TRUE((a == 0 || a == 0xFFFFFF) && (b == 0 || b == 0xFFFFFF));
}

TEST_F(SmallPaneTest, ATextBoxCopiesAtMostWhatIsAskedFor) {
  // Pane record (no superview), then the text traits ID.
  UInt8 bytes[32] = {0, 0, 0, 30, 0, 100, 0, 40, 1, 1};
  LDataStream stream(bytes, sizeof bytes);
  CTextBox box(&stream);
  char buffer[16] = {'x'};
  SInt32 length = -1;
  // An empty box copies nothing and reports length 0, but still writes a zero over the 'x' at the
  // start of the buffer.
  EXPECT_EQ(box.GetText(buffer, 16, length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(buffer[0], 0);
  box.SetText("Hello, world", 12);
  // A limit of 5 copies "Hello" and stops, while the descriptor keeps all 12 characters.
  EXPECT_EQ(box.GetText(buffer, 5, length), 5);
  EXPECT_EQ(std::string(buffer, size_t(length)), "Hello");
  Str255 text;
  EXPECT_EQ(Text(box.GetDescriptor(text)), "Hello, world");
  box.SetDescriptor(PStr(""));
  EXPECT_EQ(Text(box.GetDescriptor(text)), "");
}

}  // namespace
}  // namespace uitest
