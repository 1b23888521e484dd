// Text traits and text drawing, key classes, drawing-state holders, offscreen worlds,
// static text height, place holders and key scrolling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ppgui/LGWorld.h"
#include "platform/ppgui/PPKeyCodes.h"
#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UEnvironment.h"
#include "platform/ppgui/UKeyFilters.h"
#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/quickdraw/Fonts.h"
#include "platform/quickdraw/Icons.h"
#include "tests/platform/ppgui/PPGuiTestSupport.h"

namespace ppguitest {
namespace {

// Draws into a 100-high, 200-wide offscreen world; resource 9500 gives full traits, and 9501
// serves as the damaged record the fallback test needs.
class UtilitiesTest : public PPGuiTest {
 protected:
  std::string ExtraSource() const override {
    return R"(
resource 'Txtr' (9500) { traits { size 18; style italic; justify right; mode srcCopy; color #FF0000; font "Courier" } }
resource 'Txtr' (9501) { hex "000C 0000" }
)";
  }
  // The world's port is made current and reset to normal pen and colors, then erased, so every
  // pixel starts white for Dark to count.
  void SetUp() override {
    PPGuiTest::SetUp();
    GetGWorld(&savedPort, &savedDevice);
    const Rect bounds{0, 0, 100, 200};
    world = std::make_unique<LGWorld>(bounds);
    ASSERT_TRUE(world->BeginDrawing());
    StColorPenState::Normalize();
    EraseRect(&bounds);
  }
  // The world goes first, then the saved port is restored, and the base teardown runs last.
  void TearDown() override {
    world.reset();
    SetGWorld(savedPort, savedDevice);
    PPGuiTest::TearDown();
  }
  // Reads the current port and returns 0xRRGGBB, built from the top 8 bits of each 16-bit channel.
  static UInt32 At(int h, int v) {
    RGBColor c;
    GetCPixel(SInt16(h), SInt16(v), &c);
    return (UInt32(c.red >> 8) << 16) | (UInt32(c.green >> 8) << 8) | (c.blue >> 8);
  }
  // Counts the non-white pixels in r, with right and bottom excluded.
  static int Dark(const Rect& r) {
    int n = 0;
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h) n += At(h, v) != 0xFFFFFF;
    return n;
  }
  // The line height of the current port's font; the later tests set the font first so it matches
  // what the code under test uses.
  static int LineHeight() {
    FontInfo info;
    GetFontInfo(&info);
    return info.ascent + info.descent + info.leading;
  }

  std::unique_ptr<LGWorld> world;
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
};

TEST_F(UtilitiesTest, TextTraitsComeFromTheirResourceOrFallBackToTheSystemFont) {
  TextTraitsRecord traits;
  UTextTraits::LoadTextTraits(traits, 9500);
  EXPECT_EQ(traits.size, 18);
  EXPECT_EQ(traits.style, italic);
  EXPECT_EQ(traits.justification, teFlushRight);
  EXPECT_EQ(traits.color, (RGBColor{0xFFFF, 0, 0}));
  EXPECT_EQ(Text(traits.fontName), "Courier");
  EXPECT_EQ(traits.fontNumber, kFontIDCourier);

  // Besides setting the port's font, size, face, mode and fore color, it returns the
  // justification.
  EXPECT_EQ(UTextTraits::SetPortTextTraits(ResIDT(9500)), teFlushRight);
  CGrafPtr port = world->GetMacGWorld();
  EXPECT_EQ(GetPortTextSize(port), 18);
  EXPECT_EQ(GetPortTextFont(port), kFontIDCourier);
  EXPECT_EQ(GetPortTextFace(port), italic);
  EXPECT_EQ(GetPortTextMode(port), srcCopy);
  RGBColor fore;
  GetForeColor(&fore);
  EXPECT_EQ(fore, (RGBColor{0xFFFF, 0, 0}));

  // Missing, system (0) and damaged traits are the system traits.
  for (ResIDT id : {ResIDT(0), ResIDT(4242), ResIDT(9501)}) {
    TextTraitsRecord fallback;
    UTextTraits::LoadTextTraits(fallback, id);
    EXPECT_EQ(fallback.size, 0) << id;
    EXPECT_EQ(fallback.fontNumber, systemFont) << id;
    EXPECT_EQ(fallback.mode, srcOr) << id;
  }
  const UInt8 nameTooLong[] = {0, 12, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 'a', 'b'};
  // ParseTextTraits returns false for this record instead of filling in traits.
  EXPECT_FALSE(UTextTraits::ParseTextTraits(nameTooLong, sizeof nameTooLong, traits));
}

TEST_F(UtilitiesTest, TextIsBrokenIntoLinesThatFitAndJustified) {
  // Heights are measured in the current port's font, so the size is set before the line height is
  // taken.
  TextSize(12);
  const int line = LineHeight();
  struct Case {
    std::string text;
    SInt16 width;
    int lines;
  };
  const Case cases[] = {
      {"short", 190, 1},
      {"one two three four five six seven", 60, 0},  // several: counted below
      {"first\rsecond\rthird", 190, 3},
      {"first\r\nsecond", 190, 2},
      {"averyveryverylongwordwithoutanyspaceatall", 40, 0},
      {"", 100, 0},
  };
  for (const Case& c : cases) {
    const SInt32 height = UTextDrawing::MeasureHeight(c.text.data(), SInt32(c.text.size()), c.width);
    // Cases with a line count of 0 and non-empty text are only checked to wrap onto more than two
    // whole lines; empty text measures 0.
    if (c.lines > 0 || c.text.empty()) {
      EXPECT_EQ(height, c.lines * line) << c.text;
    } else {
      EXPECT_GT(height, 2 * line) << c.text << ": wrapped";
      EXPECT_EQ(height % line, 0) << c.text;
    }
  }

  // Right justification puts the text against the right edge.
  const std::string word = "word";
  // In a box whose right edge is 190, right-justified text starts at about 190 − width; one pixel
  // of slack is left before the checked blank area ends.
  const SInt16 width = TextWidth(word.data(), 0, SInt16(word.size()));
  const Rect box{10, 10, 90, 190};
  UTextDrawing::DrawWithJustification(word.data(), SInt32(word.size()), box, teFlushRight);
  EXPECT_EQ(Dark(Rect{10, 10, SInt16(10 + line), SInt16(190 - width - 1)}), 0) << "nothing left of the word";
  EXPECT_GT(Dark(Rect{10, SInt16(190 - width), SInt16(10 + line), 190}), 0);

  // First line only: a text that would wrap stops after its first line.
  const Rect lower{40, 10, 99, 190};
  EraseRect(&lower);
  const std::string wrapping = "a text long enough to take several lines in this box";
  // The last argument, true, draws the first line only, so nothing may appear below one line
  // height from the box's top.
  UTextDrawing::DrawWithJustification(wrapping.data(), SInt32(wrapping.size()), lower, teFlushLeft, true);
  EXPECT_GT(Dark(Rect{40, 10, SInt16(40 + line), 190}), 0);
  EXPECT_EQ(Dark(Rect{SInt16(40 + line), 10, 99, 190}), 0);
}

TEST_F(UtilitiesTest, KeysAreClassified) {
  struct Case {
    UInt16 character;
    bool navigation, printing, deleting;
  };
  for (const Case& c : {Case{char_Home, true, false, false}, Case{char_PageDown, true, false, false},
                        Case{char_UpArrow, true, false, false}, Case{char_Return, false, false, false},
                        Case{'a', false, true, false}, Case{' ', false, true, false}, Case{0xA5, false, true, false},
                        Case{char_Backspace, false, false, true}, Case{char_FwdDelete, false, false, true},
                        Case{char_Escape, false, false, false}}) {
    EXPECT_EQ(UKeyFilters::IsNavigationKey(c.character), c.navigation) << c.character;
    EXPECT_EQ(UKeyFilters::IsPrintingChar(c.character), c.printing) << c.character;
    EXPECT_EQ(UKeyFilters::IsTEDeleteKey(c.character), c.deleting) << c.character;
  }
}

// At the end of the block the holders are destroyed in reverse order (origin, clip, then pen
// state); inside it the pen is normalized to size 1, and afterwards red, pen size 3, origin 0 and
// the 5..50 clip are all back.
TEST_F(UtilitiesTest, HoldersRestoreWhatTheyKept) {
  const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
  RGBForeColor(&red);
  PenSize(3, 3);
  const Rect clip{5, 5, 50, 50};
  ClipRect(&clip);
  {
    StColorPenState saved;
    StClipRgnState clipped(Rect{0, 0, 10, 10});
    StPortOriginState origin(world->GetMacGWorld());
    StColorPenState::Normalize();
    RGBForeColor(&blue);
    SetOrigin(20, 20);
    Point size;
    GetPortPenSize(world->GetMacGWorld(), &size);
    EXPECT_EQ(size.h, 1);
  }
  RGBColor fore;
  GetForeColor(&fore);
  EXPECT_EQ(fore, red);
  Point size;
  GetPortPenSize(world->GetMacGWorld(), &size);
  EXPECT_EQ(size.h, 3);
  Rect bounds;
  GetPortBounds(world->GetMacGWorld(), &bounds);
  EXPECT_EQ(bounds.left, 0);
  RgnHandle now = NewRgn();
  GetClip(now);
  Rect clipBounds;
  GetRegionBounds(now, &clipBounds);
  EXPECT_EQ(clipBounds, clip);
  DisposeRgn(now);
}

TEST_F(UtilitiesTest, AnOffscreenWorldCopiesItsImageToAPort) {
  const Rect small{0, 0, 10, 10};
  // A 10 × 10, 32-bit world in temporary memory; EndDrawing must restore the fixture's port.
  LGWorld offscreen(small, 32, useTempMem);
  ASSERT_TRUE(offscreen.BeginDrawing());
  const RGBColor green{0, 0xFFFF, 0};
  RGBForeColor(&green);
  PaintRect(&small);
  offscreen.EndDrawing();
  EXPECT_EQ(GetQDGlobalsThePort(), world->GetMacGWorld()) << "the previous port is back";
  // The target rect is top 20, left 30, bottom 30, right 40, so h 35, v 25 is inside and comes out
  // green, while h 45 is outside and stays white.
  offscreen.CopyImage(world->GetMacGWorld(), Rect{20, 30, 30, 40});
  EXPECT_EQ(At(35, 25), 0x00FF00u);
  EXPECT_EQ(At(45, 25), 0xFFFFFFu);
  EXPECT_THROW(LGWorld(Rect{0, 0, 0, 0}), LException) << "an empty world";
}

TEST_F(UtilitiesTest, StaticTextTellsTheHeightOfItsWrappedText) {
  SPaneInfo info{};
  info.width = 60;
  info.height = 20;
  info.visible = info.enabled = true;
  LStaticText text(info, PStr("several words that will not fit on one line"), 0);
  SInt16 height = 0;
  Size size = 0;
  // The height tag fills an SInt16 and reports its size; with text traits 0, the static text
  // measures in the system font.
  text.GetDataTag(0, LStaticText::kTextHeightTag, sizeof height, &height, &size);
  EXPECT_EQ(size, Size(sizeof height));
  // The port gets the system font, size 0 and normal face, so LineHeight matches the static text's
  // lines.
  TextFont(systemFont);
  TextSize(0);
  TextFace(normal);
  const int line = LineHeight();
  EXPECT_GT(height, 2 * line);
  EXPECT_EQ(height % line, 0);
  EXPECT_EQ(GetQDGlobalsThePort(), world->GetMacGWorld());
  EXPECT_THROW(text.GetDataTag(0, FOUR_CHAR_CODE("junk"), sizeof height, &height), LException);
}

TEST_F(UtilitiesTest, APlaceHolderLendsItsFrameAndGivesThePaneBack) {
  SPaneInfo topInfo{};
  topInfo.width = 300;
  topInfo.height = 300;
  topInfo.visible = topInfo.enabled = true;
  LView top(topInfo, SViewInfo{{300, 300}, {0, 0}, {1, 1}, 0});
  auto* holder = new LPlaceHolder;
  holder->PutInside(&top, false);
  holder->ResizeFrameTo(80, 40, false);
  holder->PlaceInSuperImageAt(100, 150, false);
  SPaneInfo paneInfo = topInfo;
  paneInfo.left = 5;
  paneInfo.top = 6;
  paneInfo.width = 20;
  paneInfo.height = 10;
  paneInfo.superView = &top;
  auto* pane = new LPane(paneInfo);

  // With kAlignNone the occupant takes the holder's whole frame: (100, 150), 80 × 40.
  holder->InstallOccupant(pane, kAlignNone);
  EXPECT_EQ(pane->GetSuperView(), holder);
  SPoint32 location;
  SDimension16 size;
  pane->GetFrameLocation(location);
  pane->GetFrameSize(size);
  EXPECT_EQ(location.h, 100);
  EXPECT_EQ(location.v, 150);
  EXPECT_EQ(size.width, 80);
  EXPECT_EQ(size.height, 40);

  // RemoveOccupant hands the pane back to its old super view with its old frame, (5, 6) and 20
  // wide.
  EXPECT_EQ(holder->RemoveOccupant(), pane);
  EXPECT_EQ(pane->GetSuperView(), &top);
  pane->GetFrameLocation(location);
  pane->GetFrameSize(size);
  EXPECT_EQ(location.h, 5);
  EXPECT_EQ(location.v, 6);
  EXPECT_EQ(size.width, 20);

  // Centered both ways, the 20 × 10 pane lands at 100 + (80 − 20) / 2 = 130 and 150 + (40 − 10) /
  // 2 = 165.
  holder->InstallOccupant(pane, kAlignAbsoluteCenter);
  pane->GetFrameLocation(location);
  EXPECT_EQ(location.h, 130);
  EXPECT_EQ(location.v, 165);
  delete holder;
  EXPECT_EQ(pane->GetSuperView(), &top) << "given back when the place holder goes";
}

TEST_F(UtilitiesTest, PageKeysScrollAViewAndOtherKeysPass) {
  SPaneInfo info{};
  info.width = 100;
  info.height = 100;
  info.visible = info.enabled = true;
  // A 100-high frame over a 1000-high image with a vertical scroll unit of 10: a page is 100 − 10
  // = 90, so PageDown goes to 90, then 180. End goes to 1000 − 100 = 900, PageUp to 810, and Home
  // to 0.
  LView view(info, SViewInfo{{100, 1000}, {0, 0}, {1, 10}, 0});
  LCommander commander(nullptr);
  commander.AddAttachment(new LKeyScrollAttachment(&view));
  struct Case {
    UInt8 character;
    SInt32 position;
    bool taken;
  };
  for (const Case& c : {Case{char_PageDown, 90, true}, Case{char_PageDown, 180, true}, Case{char_End, 900, true},
                        Case{char_PageUp, 810, true}, Case{'a', 810, false}, Case{char_Home, 0, true}}) {
    EventRecord key{};
    // what 3 is a key-down, and the character code sits in the message; 'a' is not taken and
    // leaves the scroll position unchanged.
    key.what = 3;
    key.message = c.character;
    EXPECT_EQ(bool(commander.ProcessKeyPress(key)), c.taken) << int(c.character);
    SPoint32 position;
    view.GetScrollPosition(position);
    EXPECT_EQ(position.v, c.position) << int(c.character);
  }
  EXPECT_TRUE(UEnvironment::HasFeature(env_HasAppearance));
}

}  // namespace
}  // namespace ppguitest
