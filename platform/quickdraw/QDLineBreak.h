// Line breaking of text in the current port's font.
#pragma once

#include "platform/toolbox/MacTypes.h"

using StyledLineBreakCode = SInt8;
enum : StyledLineBreakCode {
  smBreakWord = 0,      // the line ends at a word boundary (or after a return)
  smBreakChar = 1,      // a word wider than the line was broken between characters
  smBreakOverflow = 2,  // the whole run fits
};

// Finds where the line that holds textStart..textEnd (a run of the text of textLen
// bytes) ends when *textWidth (Fixed, pixels) is left on the line. On entry *textOffset
// is non-zero when the run starts the line. On return *textOffset is the offset after the
// last character of the line:
// - smBreakOverflow: the run fits; *textOffset is textEnd and *textWidth is decreased by
//   the run's width.
// - smBreakWord: after the last space that fits, or after a return (CR, LF, or CR LF);
//   spaces at the end of a line never make it overflow. When the run does not start the
//   line and has no such place, the break is at textStart.
// - smBreakChar: the run starts the line and its first word is wider than the line: the
//   break is after the characters that fit, at least one.
// flags is unused (0).
StyledLineBreakCode StyledLineBreak(const void* textPtr, SInt32 textLen, SInt32 textStart, SInt32 textEnd,
                                    SInt32 flags, Fixed* textWidth, SInt32* textOffset);
