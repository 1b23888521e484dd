/*
 * Draws and measures text in the current port, wrapped to a given width. BreakTextLines does the
 * wrapping for both 8-bit and UniChar text, using a width function to measure runs and calling a
 * sink once per line; a sink that returns false stops the wrapping. The draw functions start at
 * the rectangle's top plus the font ascent, move down one line height per line and stop at the
 * bottom edge. The measure functions count every line and multiply by the line height.
 */
#include "platform/ppgui/UTextDrawing.h"

#include <algorithm>

#include "platform/ppgui/UTextTraits.h"
#include "platform/toolbox/TextUtils.h"

namespace {

SInt16 Width(const UInt8* inText, SInt32 inStart, SInt32 inLength) {
  // TextWidth takes 16-bit counts, so the length is clamped to 32767.
  return TextWidth(inText, SInt16(inStart), SInt16(std::min<SInt32>(inLength, 32767)));
}

SInt16 LineHeight(FontInfo& outInfo) {
  GetFontInfo(&outInfo);
  // Ascent plus descent plus leading of the current font; the filled info also serves for the
  // first baseline.
  return SInt16(outInfo.ascent + outInfo.descent + outInfo.leading);
}

// Where a line of the given width starts, for a justification.
SInt16 LineLeft(const Rect& inRect, SInt16 inLineWidth, SInt16 inJustification) {
  // teFlushDefault follows the system direction, where 0 gives flush left.
  if (inJustification == teFlushDefault) {
    inJustification = GetSysDirection() == 0 ? teFlushLeft : teFlushRight;
  }
  switch (inJustification) {
    case teCenter:
      // Example: a rectangle from 0 to 100 with a 40-pixel line starts the line at 30.
      return SInt16(inRect.left + (inRect.right - inRect.left - inLineWidth) / 2);
    case teFlushRight:
      return SInt16(inRect.right - inLineWidth);
    default:
      return inRect.left;
  }
}

// Breaks a text of any character type into lines (see DrawWithJustification); width
// measures a run of it.
template <class Char, class WidthOf, class Sink>
void BreakTextLines(const Char* inText, SInt32 inLength, SInt16 inWidth, WidthOf Width, Sink inSink) {
  SInt32 start = 0;
  while (start < inLength) {
    SInt32 end = start;
    // A paragraph ends at CR or LF; an empty paragraph still yields one zero-length line.
    while (end < inLength && inText[end] != '\r' && inText[end] != '\n') {
      ++end;
    }
    // Wrap the paragraph [start, end).
    SInt32 lineStart = start;
    while (true) {
      SInt32 fit = lineStart;
      SInt32 lastBreak = -1;
      while (fit < end && Width(inText, lineStart, fit + 1 - lineStart) <= inWidth) {
        if (inText[fit] == ' ') {
          lastBreak = fit;
        }
        ++fit;
      }
      if (fit >= end) {
        if (!inSink(lineStart, end - lineStart)) {
          return;
        }
        break;
      }
      // Example with 10-pixel characters and width 50: in "ab cd ef" the sixth character
      // overflows, so the line breaks at the space at index 2, giving "ab", and "cd ef" then fits.
      // With no space, the break falls where the overflow happened, but the line always takes at
      // least one character so an over-wide character cannot stall the loop.
      SInt32 lineEnd = lastBreak >= lineStart ? lastBreak : std::max(fit, lineStart + 1);
      if (!inSink(lineStart, lineEnd - lineStart)) {
        return;
      }
      lineStart = lineEnd;
      // Spaces at a break are skipped at the start of the next line; if only spaces remain, no
      // empty line follows.
      while (lineStart < end && inText[lineStart] == ' ') {
        ++lineStart;
      }
      if (lineStart >= end) {
        break;
      }
    }
    start = end + 1;
    // CR LF counts as one break, and a break at the very end adds no line.
    if (end < inLength && inText[end] == '\r' && start < inLength && inText[start] == '\n') {
      ++start;
    }
  }
}

SInt32 UnicodeWidth(const UniChar* inText, SInt32 inStart, SInt32 inLength) {
  return UnicodeTextWidth(inText + inStart, UniCharCount(inLength));
}

}  // namespace

template <class Sink>
void UTextDrawing::BreakLines(const UInt8* inText, SInt32 inLength, SInt16 inWidth, Sink inSink) {
  BreakTextLines(inText, inLength, inWidth, Width,
                 [&](SInt32 inStart, SInt32 inCount) { return inSink(Line{inStart, inCount}); });
}

void UTextDrawing::DrawWithJustification(const void* inText, SInt32 inLength, const Rect& inRect,
                                         SInt16 inJustification, Boolean inFirstLineOnly) {
  if (inText == nullptr || inLength <= 0) {
    return;
  }
  const auto* text = static_cast<const UInt8*>(inText);
  FontInfo info;
  const SInt16 lineHeight = LineHeight(info);
  SInt32 baseline = inRect.top + info.ascent;
  const SInt16 width = SInt16(std::max(0, inRect.right - inRect.left));
  BreakLines(text, inLength, width, [&](const Line& inLine) {
    // Stops once the top of the next line would be at or below the rectangle's bottom.
    if (baseline - info.ascent >= inRect.bottom) {
      return false;
    }
    const SInt16 lineWidth = Width(text, inLine.start, inLine.length);
    MoveTo(LineLeft(inRect, lineWidth, inJustification), SInt16(baseline));
    DrawText(text, SInt16(inLine.start), SInt16(inLine.length));
    baseline += lineHeight;
    return !inFirstLineOnly;
  });
}

SInt32 UTextDrawing::MeasureHeight(const void* inText, SInt32 inLength, SInt16 inWidth) {
  if (inText == nullptr || inLength <= 0) {
    return 0;
  }
  FontInfo info;
  const SInt16 lineHeight = LineHeight(info);
  SInt32 lines = 0;
  BreakLines(static_cast<const UInt8*>(inText), inLength, inWidth, [&](const Line&) {
    ++lines;
    return true;
  });
  // Every line, blank ones included, adds one line height; no bottom limit applies here.
  return lines * lineHeight;
}

void UTextDrawing::DrawUnicodeWithJustification(const std::u16string& inText, const Rect& inRect,
                                                SInt16 inJustification) {
  if (inText.empty()) {
    return;
  }
  const auto* text = reinterpret_cast<const UniChar*>(inText.data());
  FontInfo info;
  const SInt16 lineHeight = LineHeight(info);
  SInt32 baseline = inRect.top + info.ascent;
  const SInt16 width = SInt16(std::max(0, inRect.right - inRect.left));
  BreakTextLines(text, SInt32(inText.size()), width, UnicodeWidth, [&](SInt32 inStart, SInt32 inCount) {
    if (baseline - info.ascent >= inRect.bottom) {
      return false;
    }
    const SInt32 lineWidth = UnicodeWidth(text, inStart, inCount);
    MoveTo(LineLeft(inRect, SInt16(std::min<SInt32>(lineWidth, 32767)), inJustification), SInt16(baseline));
    DrawUnicodeText(text + inStart, UniCharCount(inCount));
    baseline += lineHeight;
    return true;
  });
}

SInt32 UTextDrawing::MeasureUnicodeHeight(const std::u16string& inText, SInt16 inWidth) {
  if (inText.empty()) {
    return 0;
  }
  FontInfo info;
  const SInt16 lineHeight = LineHeight(info);
  SInt32 lines = 0;
  BreakTextLines(reinterpret_cast<const UniChar*>(inText.data()), SInt32(inText.size()), inWidth, UnicodeWidth,
                 [&](SInt32, SInt32) {
                   ++lines;
                   return true;
                 });
  return lines * lineHeight;
}

void UTextDrawing::DrawTruncatedWithJust(ConstStringPtr inString, const Rect& inRect, SInt16 inJustification,
                                         Boolean inVertCenter, Boolean inEraseFirst, TruncCode inTruncWhere) {
  if (inEraseFirst) {
    EraseRect(&inRect);
  }
  // The rectangle is erased even when there is no string to draw.
  if (inString == nullptr || inString[0] == 0) {
    return;
  }
  Str255 text;
  std::copy(inString, inString + inString[0] + 1, text);
  TruncString(SInt16(inRect.right - inRect.left), text, inTruncWhere);
  FontInfo info;
  GetFontInfo(&info);
  SInt16 baseline = SInt16(inRect.top + info.ascent);
  if (inVertCenter) {
    const SInt16 height = SInt16(info.ascent + info.descent);
    // Example: a 20-pixel-tall rectangle with ascent 12 and descent 4 leaves 4 spare pixels, so
    // the baseline is top + 2 + 12.
    baseline = SInt16(inRect.top + (inRect.bottom - inRect.top - height) / 2 + info.ascent);
  }
  MoveTo(LineLeft(inRect, StringWidth(text), inJustification), baseline);
  DrawString(text);
}
