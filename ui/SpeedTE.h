// Inserting runs of text into a styled text record with one preset style (an element of
// the application's 'styl' 130) or one palette colour each, without building a style
// scrap per call. The record is our small styled text: the bytes and their style runs.
#pragma once

#include <string>
#include <vector>

#include "platform/quickdraw/Quickdraw.h"

// One style run: 20 bytes in a 'styl' resource (s32 start, s16 height, s16 ascent,
// s16 font, u8 face, u8 filler, s16 size, 3 × u16 colour).
struct ScrpSTElement {
  SInt32 scrpStartChar = 0;
  SInt16 scrpHeight = 0;
  SInt16 scrpAscent = 0;
  SInt16 scrpFont = 0;
  Style scrpFace = 0;
  SInt16 scrpSize = 0;
  RGBColor scrpColor{0, 0, 0};
};

struct TERec {
  GrafPtr inPort = nullptr;
  std::string text;                 // Mac Roman bytes
  std::vector<ScrpSTElement> runs;  // sorted by start character
};
using TEHandle = TERec**;

// Appends the text with the scrap's first style (its start character counted from the
// insertion point).
void TEStyleInsert(const void* inText, SInt32 inLength, const ScrpSTElement& inStyle, TEHandle inTE);

void SpeedTEPrime(TEHandle inTE);
void SpeedTEDump(TEHandle inTE);
// Nothing is inserted when the styles are missing or the index is out of range.
void SpeedTEStyleInsert(const char* inText, short inLength, short inStyleIndex, TEHandle inTE);
void SpeedTEColorInsert(const char* inText, short inLength, short inColorIndex, TEHandle inTE);

namespace SpeedTETesting {
// Forgets the loaded styles, so that the next insert primes again.
void Reset();
}  // namespace SpeedTETesting
