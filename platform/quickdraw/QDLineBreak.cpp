/*
 * Finds where a line ends inside a run of bytes by measuring ever longer prefixes with TextWidth
 * and comparing them, in Fixed units, with the width left on the line. It stops at the first
 * return, at the last space before the text overflows, or with a forced break inside a word.
 */
#include "platform/quickdraw/QDLineBreak.h"

#include <algorithm>

#include "platform/quickdraw/Quickdraw.h"

namespace {

constexpr UInt8 kCR = 0x0D;
constexpr UInt8 kLF = 0x0A;

// Width in pixels of count bytes from text (TextWidth takes 16-bit offsets).
SInt32 Width(const UInt8* text, SInt32 count) {
  return TextWidth(text, 0, SInt16(std::min<SInt32>(count, 32767)));
}

}  // namespace

StyledLineBreakCode StyledLineBreak(const void* textPtr, SInt32 textLen, SInt32 textStart, SInt32 textEnd,
                                    SInt32 /*flags*/, Fixed* textWidth, SInt32* textOffset) {
  const auto* text = static_cast<const UInt8*>(textPtr);
  // A non-zero *textOffset on entry marks a run that starts the line; only such a run may be
  // broken inside a word.
  const bool startsLine = *textOffset != 0;
  textEnd = std::clamp(textEnd, SInt32(0), std::max(textLen, SInt32(0)));
  textStart = std::clamp(textStart, SInt32(0), textEnd);
  const UInt8* run = text + textStart;
  const SInt64 available = *textWidth;  // Fixed
  SInt32 lastBreak = -1;                // offset after the last space so far
  for (SInt32 i = textStart; i < textEnd; ++i) {
    const UInt8 c = text[i];
    if (c == kCR || c == kLF) {
      SInt32 after = i + 1;
      if (c == kCR && after < textEnd && text[after] == kLF) ++after;
      *textOffset = after;
      return smBreakWord;
    }
    if (c == ' ') {
      lastBreak = i + 1;
      continue;
    }
    // The prefix textStart..i is compared in Fixed: 50 pixels is 50*65536 and fits if it is at
    // most *textWidth. Spaces skip this test, so trailing spaces never overflow.
    if (SInt64(Width(run, i + 1 - textStart)) * 65536 <= available) continue;
    // Character i does not fit.
    if (lastBreak > textStart) {
      *textOffset = lastBreak;
      return smBreakWord;
    }
    if (!startsLine) {
      *textOffset = textStart;
      return smBreakWord;
    }
    *textOffset = std::max(i, textStart + 1);
    return smBreakChar;
  }
  *textOffset = textEnd;
  *textWidth = Fixed(available - SInt64(Width(run, textEnd - textStart)) * 65536);
  return smBreakOverflow;
}
