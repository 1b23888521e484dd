/*
 * Checks the text side of the QuickDraw layer on a 300-by-60 offscreen world. It covers several
 * behaviours: drawn ink stays within the measured width and the font's ascent and descent, Monaco
 * is monospaced, size 0 gives the size-12 metrics, font names and numbers map both ways, and Mac
 * Roman bytes measure as their Unicode characters. It also checks how the transfer modes paint,
 * that the usual mode blends exactly a host font's shaped coverage, and how TruncText and
 * TruncString shorten text. TextTest supplies the world and the Inked scan, and P turns C strings
 * into Pascal strings for the calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/HostFont.h"
#include "platform/quickdraw/Fonts.h"
#include "tests/platform/quickdraw/QDTestSupport.h"

namespace qdtest {
namespace {

class TextTest : public WorldTest {
 protected:
  // Rect order is top, left, bottom, right, so the world is 60 rows by 300 columns, the same area
  // Inked scans.
  void SetUp() override { Make(Rect{0, 0, 60, 300}); }
  // Columns and rows that hold non-white pixels.
  Rect Inked() {
    // The box starts inverted so the first inked pixel sets every side; if nothing is inked it
    // stays with top above bottom.
    Rect box{32767, 32767, -32768, -32768};
    for (int v = 0; v < 60; ++v)
      for (int h = 0; h < 300; ++h)
        if (At(h, v) != 0xFFFFFF) {
          box.left = std::min<SInt16>(box.left, SInt16(h));
          // Right and bottom are one past the last inked column and row, matching the exclusive
          // right and bottom edges of a Rect.
          box.right = std::max<SInt16>(box.right, SInt16(h + 1));
          box.top = std::min<SInt16>(box.top, SInt16(v));
          box.bottom = std::max<SInt16>(box.bottom, SInt16(v + 1));
        }
    return box;
  }
};

// Returns a length byte followed by the bytes. The one static buffer is reused, so each call
// overwrites the string the previous call returned; every use here passes it on before calling P
// again.
Str255* P(const char* s) {
  static Str255 buf;
  buf[0] = UInt8(std::strlen(s));
  std::memcpy(buf + 1, s, buf[0]);
  return &buf;
}

TEST_F(TextTest, DrawnExtentMatchesMeasuredWidth) {
  for (SInt16 font : {SInt16(systemFont), SInt16(kFontIDGeneva), SInt16(kFontIDMonaco), SInt16(kFontIDTimes)}) {
    SCOPED_TRACE(font);
    Rect all{0, 0, 60, 300};
    EraseRect(&all);
    TextFont(font);
    TextSize(14);
    const SInt16 width = StringWidth(*P("Hamburgefonts 1234"));
    // Offset 1 skips the leading x and count 18 is the length of "Hamburgefonts 1234", so
    // TextWidth measures the same characters from a C buffer.
    EXPECT_EQ(width, TextWidth("xHamburgefonts 1234", 1, 18));
    MoveTo(20, 40);
    DrawString(*P("Hamburgefonts 1234"));
    Point pen;
    GetPen(&pen);
    EXPECT_EQ(pen.h, 20 + width);
    EXPECT_EQ(pen.v, 40);
    FontInfo info;
    GetFontInfo(&info);
    const Rect ink = Inked();
    // Ink may overhang the pen's start and end by one pixel, and the right edge must come within 4
    // pixels of the end so that a missing tail fails.
    EXPECT_GE(ink.left, 20 - 1);
    EXPECT_LE(ink.right, 20 + width + 1);
    EXPECT_GE(ink.right, 20 + width - 4);  // the last glyph reaches near the end
    // Vertically the ink must lie between baseline 40 minus the ascent and 40 plus the descent.
    EXPECT_GE(ink.top, 40 - info.ascent);
    EXPECT_LE(ink.bottom, 40 + info.descent);
  }
}

TEST_F(TextTest, MonacoIsMonospacedAndSizeZeroIsTwelve) {
  TextFont(kFontIDMonaco);
  TextSize(12);
  const SInt16 w = CharWidth('i');
  EXPECT_GT(w, 0);
  EXPECT_EQ(CharWidth('W'), w);
  // Four different characters take exactly 4 × w pixels only if every glyph has the same advance.
  EXPECT_EQ(TextWidth("iW.m", 0, 4), 4 * w);
  FontInfo twelve, zero, big;
  GetFontInfo(&twelve);
  // Size 0 is compared with size 12 on ascent and widMax, so it must give the same metrics.
  TextSize(0);
  GetFontInfo(&zero);
  EXPECT_EQ(zero.ascent, twelve.ascent);
  EXPECT_EQ(zero.widMax, twelve.widMax);
  TextSize(24);
  GetFontInfo(&big);
  EXPECT_GT(big.ascent, twelve.ascent);
  EXPECT_GT(CharWidth('i'), w);
}

TEST_F(TextTest, FontNamesAndNumbers) {
  SInt16 id = -1;
  GetFNum(*P("monaco"), &id);
  EXPECT_EQ(id, kFontIDMonaco);
  // A name not among the built-in fonts still gets a number, 1024 or above. Asking again in other
  // letter case returns that number, and GetFontName gives back the spelling first used.
  GetFNum(*P("Some Font"), &id);
  EXPECT_GE(id, 1024);
  SInt16 again = -1;
  GetFNum(*P("SOME FONT"), &again);
  EXPECT_EQ(again, id);
  Str255 name;
  GetFontName(id, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Some Font");
  GetFontName(kFontIDCourier, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Courier");
}

TEST_F(TextTest, MacRomanBytesMeasureAsTheirCharacters) {
  TextFont(kFontIDGeneva);
  TextSize(12);
  host::HostFontSpec spec;
  spec.family = "Geneva";
  spec.pixelSize = 12;
  host::HostFont font(spec);
  EXPECT_EQ(CharWidth(0xC9), font.CharWidth(u'\u2026'));  // ellipsis
  EXPECT_EQ(CharWidth(0x8E), font.CharWidth(u'\u00E9'));  // e acute
  EXPECT_EQ(TextWidth("\xA5\xA5", 0, 2), font.TextWidth(u"\u2022\u2022"));  // bullets
}

TEST_F(TextTest, TextModes) {
  TextFont(kFontIDGeneva);
  TextSize(16);
  // srcCopy paints the character box in the background colour first.
  RGBBackColor(&kBlue);
  // More than 20 blue pixels in rows 10..39, columns 10..59, around the text show that the
  // character box was filled.
  TextMode(srcCopy);
  MoveTo(10, 30);
  DrawString(*P("ab"));
  EXPECT_GT(Count(Rect{10, 10, 40, 60}, 0x0000FF), 20);
  RGBBackColor(&kWhite);
  Rect all{0, 0, 60, 300};
  EraseRect(&all);
  // srcXor twice leaves nothing.
  TextMode(srcXor);
  MoveTo(10, 30);
  // Black ink xored onto white makes black pixels. Drawing the same string at the same pen
  // position xors them back, so all 60 × 300 = 18000 pixels are white again.
  DrawString(*P("Xor"));
  EXPECT_GT(Count(all, 0x000000), 10);
  MoveTo(10, 30);
  DrawString(*P("Xor"));
  EXPECT_EQ(Count(all, 0xFFFFFF), 60 * 300);
  // srcBic draws in the background colour: white letters on black.
  PaintRect(&all);
  TextMode(srcBic);
  MoveTo(10, 30);
  DrawString(*P("Bic"));
  EXPECT_GT(Count(all, 0xFFFFFF), 10);
}

// Text in the usual mode, drawn over pixels of many colours and through clips of
// several shapes, lays its colour over each pixel by the coverage the toolkit gives the
// whole text shaped at once, and leaves every other pixel as it was.
TEST_F(TextTest, UsualModeBlendsTheShapedCoverageOverThePixelsInsideTheClip) {
  struct Font {
    SInt16 id;
    const char* family;
    SInt16 size;
    Style face;
  };
  const Font fonts[] = {{kFontIDGeneva, "Geneva", 12, normal}, {kFontIDGeneva, "Geneva", 10, bold}, {kFontIDMonaco, "Monaco", 9, normal}};
  const char* const texts[] = {"Destination Unreachable", "10.0.0.1", "23:59:59.123456", "Echo Request", "1234567"};
  // Whole, cut by a rectangle through the text, and an L of two rectangles.
  const std::vector<Rect> clips[] = {{Rect{-32000, -32000, 32000, 32000}}, {Rect{0, 0, 60, 47}},
                                     {Rect{0, 0, 36, 300}, Rect{36, 0, 60, 80}}};
  const RGBColor fore{0x1000, 0x8000, 0xC000};
  // Gives the expected pixel for coverage a in 0..255. Each channel is dc·(255−a)+sc·a over 255,
  // rounded by adding 127; for dc 255, sc 0 and a 128 this is (32385+127)/255 = 127.
  auto blend = [](std::uint32_t d, std::uint32_t s, int a) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
      const int dc = int((d >> shift) & 0xFF), sc = int((s >> shift) & 0xFF);
      out |= std::uint32_t((dc * (255 - a) + sc * a + 127) / 255) << shift;
    }
    return out;
  };
  for (const Font& f : fonts) {
    host::HostFontSpec spec;
    spec.family = f.family;
    spec.pixelSize = f.size;
    spec.bold = (f.face & bold) != 0;
    const host::HostFont reference(spec);
    for (const char* text : texts) {
      for (const std::vector<Rect>& clip : clips) {
        // A background of columns and rows of changing colours.
        const Rect all{0, 0, 60, 300};
        // The clip is reset first, because the previous pass left its own clip in place and the
        // background must reach every pixel.
        ClipRect(&all);
        for (SInt16 h = 0; h < 300; ++h) {
          // Red follows h mod 7, green follows h mod 5, and blue steps every 30 columns, so
          // neighbouring columns differ.
          const RGBColor c{UInt16((h % 7) * 0x2400), UInt16(0xFFFF - (h % 5) * 0x3000), UInt16(h / 30 * 0x1800)};
          RGBForeColor(&c);
          // Every third column is painted only in rows 0..29, so its lower rows keep what the
          // previous pass left there; the snapshot below records whatever they hold.
          Rect column{0, h, SInt16(h % 3 == 0 ? 30 : 60), SInt16(h + 1)};
          PaintRect(&column);
        }
        std::vector<std::uint32_t> before;
        for (int v = 0; v < 60; ++v)
          for (int h = 0; h < 300; ++h) before.push_back(At(h, v));
        RgnHandle region = NewRgn();
        for (const Rect& r : clip) {
          RgnHandle part = NewRgn();
          RectRgn(part, &r);
          // UnionRgn writes into region itself, so the clip grows one rectangle at a time.
          UnionRgn(region, part, region);
          DisposeRgn(part);
        }
        SetClip(region);
        TextFont(f.id);
        TextSize(f.size);
        TextFace(f.face);
        TextMode(srcOr);
        RGBForeColor(&fore);
        MoveTo(7, 40);
        DrawString(*P(text));
        const std::u16string u(text, text + std::strlen(text));
        // The host font shapes the whole string at once. Its mask's left and top are relative to
        // the pen at (7, 40).
        const host::CoverageMask shaped = reference.RenderShaped(u);
        int differing = 0, inked = 0;
        for (int v = 0; v < 60; ++v) {
          for (int h = 0; h < 300; ++h) {
            // Maps a world pixel into the mask: with pen h 7 and a mask left of −1, mask column 0
            // is world column 6.
            const int column = h - 7 - shaped.left, row = v - 40 - shaped.top;
            const bool inside = column >= 0 && row >= 0 && column < shaped.width && row < shaped.height;
            // Coverage counts only inside both the mask and the clip region; PtInRgn takes the
            // point as v, h.
            const int a = inside && PtInRgn(Point{SInt16(v), SInt16(h)}, region) ? shaped.At(column, row) : 0;
            const std::uint32_t was = before[std::size_t(v) * 300 + std::size_t(h)];
            const std::uint32_t expected = a == 0 ? was : blend(was, Rgb(fore), a);
            inked += a != 0;
            differing += At(h, v) != expected;
          }
        }
        DisposeRgn(region);
        TextFace(normal);
        // The inked count stops a pass that draws nothing from matching trivially.
        EXPECT_GT(inked, 20) << text;
        EXPECT_EQ(differing, 0) << f.family << " " << f.size << " " << text << " clip of " << clip.size();
      }
    }
  }
}

// One row of the truncation table: the input text, the width to fit in Monaco cells, where to cut,
// and the expected result code and text.
struct TruncCase {
  const char* text;
  int widthChars;  // width to fit, in Monaco character widths
  TruncCode where;
  SInt16 result;
  const char* expected;  // with '~' for the ellipsis byte 0xC9
};

TEST_F(TextTest, TruncTextShortensAtEndOrMiddle) {
  TextFont(kFontIDMonaco);
  TextSize(12);
  // In Monaco every character, the ellipsis included, is w wide, so a width of n cells fits
  // exactly n characters.
  const int w = CharWidth('a');
  ASSERT_EQ(CharWidth(0xC9), w);  // one cell per character in a monospaced font
  // At the end, 6 cells keep five letters and the ellipsis. In the middle, 6 cells keep three
  // letters before the ellipsis and two after, and 5 cells keep two and two. 1 cell holds only the
  // ellipsis, and 0 cells hold nothing.
  const TruncCase cases[] = {
      {"abcdefghij", 10, truncEnd, NotTruncated, "abcdefghij"},
      {"abcdefghij", 20, truncMiddle, NotTruncated, "abcdefghij"},
      {"abcdefghij", 6, truncEnd, Truncated, "abcde~"},
      {"abcdefghij", 6, truncMiddle, Truncated, "abc~ij"},
      {"abcdefghij", 5, truncMiddle, Truncated, "ab~ij"},
      {"abcdefghij", 1, truncEnd, Truncated, "~"},
      {"abcdefghij", 0, truncMiddle, Truncated, ""},
  };
  for (const TruncCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " in " << c.widthChars << " where " << c.where);
    // TruncText shortens the buffer in place and writes the new length back through length.
    char buf[64];
    std::strcpy(buf, c.text);
    SInt16 length = SInt16(std::strlen(buf));
    EXPECT_EQ(TruncText(SInt16(c.widthChars * w), buf, &length, c.where), c.result);
    std::string got(buf, std::size_t(length));
    std::replace(got.begin(), got.end(), char(0xC9), '~');
    EXPECT_EQ(got, c.expected);
    EXPECT_LE(TextWidth(buf, 0, length), c.widthChars * w);
  }
  Str255 s;
  std::memcpy(s, "\x08" "abcdefgh", 9);
  // "abcdefgh" in 4 cells becomes "ab", the ellipsis, then "h", with the length byte set to 4.
  EXPECT_EQ(TruncString(SInt16(4 * w), s, truncMiddle), Truncated);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "ab\xC9h");
  // A negative length is refused with TruncErr.
  SInt16 bad = -1;
  char dummy[2] = {};
  EXPECT_EQ(TruncText(10, dummy, &bad, truncEnd), TruncErr);
}

}  // namespace
}  // namespace qdtest
