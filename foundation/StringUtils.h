// String helpers: case-insensitive comparison, four-character codes, hex dumps, and
// conversions of length-prefixed strings, CFStrings and time stamps to std::string.
#pragma once

#include <sstream>
#include <string>

#include "platform/toolbox/MacTypes.h"

// Compare with both characters lowered by tolower; the difference of the first differing
// pair (as unsigned bytes), or 0.
int stricmp(const char* a, const char* b);
int strnicmp(const char* a, const char* b, int n);
// Reverses s in place and returns it.
char* strrev(char* s);

// The value as text in the radix (2 to 36, lower-case digits); other radixes give an empty
// string. A negative value has a "-" in radix 10 only; other radixes show its two's
// complement. out needs room for 66 characters.
void i64tot(SInt64 value, char* out, UInt32 radix);
void ui64tot(UInt64 value, char* out, UInt32 radix);

// Four characters, most significant byte first; bytes below 0x20 or from 0x80 up as "?".
std::string char4(UInt32 code);
// Two upper-case hex digits in a static buffer that the next call overwrites.
const char* hex2(char c);
// The character itself from 0x20 to 0x7F, otherwise ".".
char display(char c);
// Hex digits and a character column, bytesPerLine bytes a line; "NULL" for null data.
std::string hexDump(const void* data, UInt32 length, UInt32 bytesPerLine);

std::string p2stdstring(const unsigned char* s);

// An alert text (Mac Roman) of at most limit bytes. When it is longer, the names it quotes
// (between the quotation marks 0xD2 and 0xD3) are shortened in their middle with an
// ellipsis (0xC9), the longest first and none below a dozen characters, so that the words
// around them and the ends of every name stay; only a text whose words alone are too long
// is then cut at its end.
std::string FitQuotedNames(const std::string& text, size_t limit);
// The text of a CFString in Mac Roman.
std::string cf2stdstring(const void* cfString);

// Time of day ("hh:mm:ss") and date and time ("mm/dd/yyyy hh:mm:ss") of a time stamp.
std::string t2stdstring(const UInt64& timestamp);
std::string dt2stdstring(const UInt64& timestamp);
void i2(std::stringstream& stream, unsigned int value);
