/*
 * Wraps and draws text for SimpleTextBox: StyledLineBreak finds each line's end in the current
 * font, trailing spaces and line ends are trimmed, LineLeft places the trimmed run by
 * justification and DrawText draws it. The port's clip is narrowed to the box for the drawing and
 * restored afterwards.
 */
#include "foundation/gui/UStringUtils.h"

#include <algorithm>

#include "platform/quickdraw/QDLineBreak.h"
#include "platform/toolbox/TextUtils.h"

namespace {

enum : short { kJustDefault = 0, kJustCenter = 1, kJustRight = -1, kJustLeft = -2 };

bool IsLineEndOrSpace(UInt8 c) { return c == ' ' || c == 0x0D || c == 0x0A; }

SInt32 TextPixels(const UInt8* text, SInt32 length) {
  // TextWidth takes a 16-bit count, so only the first 32767 bytes of a run are measured.
  return TextWidth(text, 0, SInt16(std::min<SInt32>(length, 32767)));
}

// Where a line of the given width starts.
SInt32 LineLeft(const Rect& box, SInt32 lineWidth, short justification) {
  if (justification == kJustDefault) {
    // A system direction of 0 resolves to left; any other value resolves to right.
    justification = GetSysDirection() == 0 ? kJustLeft : kJustRight;
  }
  switch (justification) {
    case kJustCenter:
      // Box 10 to 110 and a 40-pixel line: 10 + (100 - 40) / 2 = 40.
      return box.left + (box.right - box.left - lineWidth) / 2;
    case kJustRight:
      return box.right - lineWidth;
    default:
      return box.left;
  }
}

}  // namespace

void SimpleTextBox(const void* text, long length, const Rect* box, short justification) {
  // Only the height is checked here; a negative width is clamped to 0 further on.
  if (text == nullptr || box == nullptr || length <= 0 || box->bottom <= box->top) {
    return;
  }
  const auto* bytes = static_cast<const UInt8*>(text);
  const SInt32 total = SInt32(std::min<long>(length, 0x7FFFFFFF));

  RgnHandle savedClip = NewRgn();
  GetClip(savedClip);
  RgnHandle clip = NewRgn();
  RectRgn(clip, box);
  // Intersecting with the saved clip keeps drawing inside whatever was already clipped.
  SectRgn(clip, savedClip, clip);
  SetClip(clip);
  DisposeRgn(clip);

  FontInfo info;
  GetFontInfo(&info);
  const SInt32 lineHeight = info.ascent + info.descent + info.leading;
  // Fixed is 16.16, so a 200-pixel box becomes 200 << 16.
  const Fixed boxWidth = Fixed(std::max(0, box->right - box->left)) << 16;
  SInt32 baseline = box->top + info.ascent + info.leading;
  SInt32 lineStart = 0;
  // Stops when the text runs out or a line's top reaches the bottom; a partly fitting last line is
  // drawn and clipped.
  while (lineStart < total && baseline - info.ascent < box->bottom) {
    Fixed width = boxWidth;
    SInt32 lineEnd = 1;  // the run starts the line
    StyledLineBreak(bytes, total, lineStart, total, 0, &width, &lineEnd);
    SInt32 visibleEnd = lineEnd;
    // Trailing spaces and returns are left out of the width, so centred and right-aligned lines
    // line up on their visible text.
    while (visibleEnd > lineStart && IsLineEndOrSpace(bytes[visibleEnd - 1])) {
      --visibleEnd;
    }
    const SInt32 visible = std::min<SInt32>(visibleEnd - lineStart, 32767);
    // A line of only spaces or returns draws nothing but still moves the baseline down, so blank
    // lines keep their height.
    if (visible > 0) {
      const SInt32 left = LineLeft(*box, TextPixels(bytes + lineStart, visible), justification);
      MoveTo(SInt16(left), SInt16(baseline));
      DrawText(bytes + lineStart, 0, SInt16(visible));
    }
    lineStart = lineEnd;
    baseline += lineHeight;
  }

  SetClip(savedClip);
  DisposeRgn(savedClip);
}
