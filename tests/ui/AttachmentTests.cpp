// The border and background attachments drawn on a pane of a window in colour and in
// black and white, the click broadcaster, the command lock-out and the theme attachment.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/powerplant/LListener.h"
#include "platform/powerplant/LDataStream.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/UEnvironment.h"
#include "tests/ui/PanesTestSupport.h"
#include "ui/CBorderAttachment.h"
#include "ui/UAGAUtils.h"

namespace uitest {
namespace {

// Pixel values come back from At packed as 0xRRGGBB, so an RGBColor with every channel at 0x4444
// reads back as 0x444444.
constexpr UInt32 kWhite = 0xFFFFFF, kBlack = 0x000000, kGrey = 0xAAAAAA;

// Switches the Appearance feature off before window 9751 opens, so every test draws on that window
// with the feature reported absent; host is its pane 3.
class BorderAttachmentTest : public PanesTest {
 protected:
  void SetUp() override {
    PanesTest::SetUp();
    UEnvironment::SetFeature(env_HasAppearance, false);
    ASSERT_NE(Open(9751), nullptr);
    host = window->FindPaneByID(3);  // (0, 108) to (300, 220)
  }
  // Draws the attachment for the host's frame inset by 20 and answers pixels around it.
  void Draw(LAttachment& inAttachment) {
    // Focuses the host first, so the QuickDraw calls below land in its port and the pixels can be
    // read back in port coordinates.
    host->FocusDraw();
    Rect r = PortFrame(3);
    InsetRect(&r, 20, 20);
    frame = r;
    // Paints a dark grey band reaching 4 pixels past the inset rect on each side, so any pixel the
    // attachment leaves alone reads as 0x444444, just outside the edge as well as just inside it;
    // that is how the cases tell drawn pixels from untouched ones.
    const RGBColor fill{0x4444, 0x4444, 0x4444};
    RGBForeColor(&fill);
    Rect around = r;
    InsetRect(&around, -4, -4);
    PaintRect(&around);
    // The attachment gets a pointer to r, while frame already holds the inset rect the test
    // measures against.
    inAttachment.Execute(msg_DrawOrPrint, &r);
  }
  LPane* host = nullptr;
  Rect frame{};
};

TEST_F(BorderAttachmentTest, DrawingAttachmentsFollowTheDeviceDepth) {
  const UInt32 fill = 0x444444;
  // Each attachment is made afresh for each depth, so nothing one draw leaves behind carries into
  // the next.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<LAttachment>()> make;
    // pixels at the host's left edge, one outside it, and one inside it, at mid-height
    UInt32 colour[3];
    UInt32 mono[3];
  } cases[] = {
      {"border", [] { return std::make_unique<CBorderAttachment>(); }, {kBlack, fill, fill}, {kBlack, fill, fill}},
      {"3D sunken", [] { return std::make_unique<C3DAttachment>(); }, {fill, kGrey, fill}, {fill, fill, fill}},
      {"3D raised", [] { return std::make_unique<C3DAttachment>(true); }, {fill, kWhite, fill}, {fill, fill, fill}},
      {"etched", [] { return std::make_unique<C3DBorderAttachment>(); }, {kGrey, fill, kWhite}, {kBlack, fill, fill}},
      {"AGA", [this] { return std::make_unique<CAGABorderAttachment>(host); }, {fill, 0xAAAAAA, fill},
       {fill, fill, fill}},
      {"modal", [] { return std::make_unique<CModalBorderAttachment>(); }, {0xDDDDDD, fill, kWhite},
       {fill, fill, fill}},
  };
  // Every case runs at depth 32 and again at depth 1; the etched case, for one, has a grey edge
  // and a white inner line in colour but only a black edge in black and white.
  for (SInt16 depth : {32, 1}) {
    UDeviceLoopTesting::SetDepth(depth);
    for (const Case& c : cases) {
      auto attachment = c.make();
      Draw(*attachment);
      const int v = (frame.top + frame.bottom) / 2;
      const UInt32* want = depth == 1 ? c.mono : c.colour;
      EXPECT_EQ(At(frame.left, v), want[0]) << c.name << " depth " << depth;
      EXPECT_EQ(At(frame.left - 1, v), want[1]) << c.name << " depth " << depth;
      EXPECT_EQ(At(frame.left + 1, v), want[2]) << c.name << " depth " << depth;
    }
  }
}

// (frame.left + 5, frame.top + 5) lies inside the inset rect, clear of any edge, so it reads the
// background itself rather than a border.
TEST_F(BorderAttachmentTest, ABackgroundFollowsThePanesScreen) {
  RGBColor blue{0, 0, 0xFFFF};
  CBackgroundAttachment background(host, &blue);
  Draw(background);
  EXPECT_EQ(At(frame.left + 5, frame.top + 5), 0x0000FFu);
  UDeviceLoopTesting::SetDepth(1);
  Draw(background);
  EXPECT_EQ(At(frame.left + 5, frame.top + 5), kWhite) << "erased on a monochrome screen";
}

// A bool adds as 0 or 1, so only 'Clik' messages raise the count and any other broadcast leaves it
// alone.
class Recorder : public LListener {
 public:
  int heard = 0;
  void ListenToMessage(MessageT inMessage, void*) override { heard += inMessage == 'Clik'; }
};

TEST_F(BorderAttachmentTest, AClickIsBroadcastAndStillHandled) {
  auto* clicks = new CClickBroadcasterAttachment(SInt32('Clik'));
  Recorder recorder;
  clicks->AddListener(&recorder);
  host->AddAttachment(clicks);
  // A Point is {v, h}; the test relies on (150, 150) falling inside the host, and Turns lets the
  // loop deliver the click.
  HIToolboxTesting::PostClick(window->GetMacWindow(), Point{150, 150});
  Turns();
  EXPECT_EQ(recorder.heard, 1);
}

TEST_F(BorderAttachmentTest, TheCommandDisablerDisablesEveryCommand) {
  // Enables every command it is asked about, so any false result afterwards comes from the
  // attachment.
  class Enabler : public LCommander {
   public:
    using LCommander::LCommander;
    void FindCommandStatus(CommandT, Boolean& outEnabled, Boolean&, UInt16&, Str255) override { outEnabled = true; }
  } commander(nullptr);
  Boolean enabled = false, usesMark = false;
  UInt16 mark = 0;
  Str255 name;
  commander.ProcessCommandStatus(42, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  // enabled is still true going in, so the false that follows shows the attachment clearing it,
  // not just leaving it unset.
  commander.AddAttachment(new CCmdDisablerAttachment());
  commander.ProcessCommandStatus(42, enabled, usesMark, mark, name);
  EXPECT_FALSE(enabled);
}

TEST_F(BorderAttachmentTest, AThemeAttachmentOnANonPaneLetsTheHostDraw) {
  UInt8 bytes[] = {0, 0, 0, 0, 1, 1, 0, 1, 0, 2};  // message 0, execute host, owned; brushes 1 and 2
  LDataStream stream(bytes, sizeof bytes);
  // Clears the default attachable before building from the stream, so the only host the theme
  // attachment gets is plain, below.
  LAttachable::SetDefaultAttachable(nullptr);
  CThemeAttachment theme(&stream);
  LAttachable plain;
  // The false tells plain that it does not own the stack-allocated theme, which is removed again
  // before it goes out of scope.
  plain.AddAttachment(&theme, nullptr, false);
  Rect r{0, 0, 10, 10};
  // A true result means the host's own drawing still goes ahead: plain is not a pane, and the
  // stream asked for the host to execute.
  EXPECT_TRUE(plain.ExecuteAttachments(msg_DrawOrPrint, &r));
  plain.RemoveAttachment(&theme);
}

}  // namespace
}  // namespace uitest
