// String helpers: case-insensitive comparison, four-character codes, hex dumps, and
// conversions of length-prefixed strings, CFStrings and time stamps to std::string.
#pragma once

#include <sstream>
#include <string>
#include <vector>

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

// Texts the program shows or logs are in one encoding whole: Mac Roman (the words of its
// resources), or UTF-8 once they carry a name (InsertName, NameForDisplay). A text with
// bytes from 0x80 up that is well-formed UTF-8 is UTF-8 (Mac Roman texts hardly ever are).
bool IsTextUTF8(const std::string& text);
// The text in UTF-8, whichever of the two it is.
std::string TextToUTF8(const std::string& text);
// A name (any bytes, read as UTF-8) of at most maxChars characters: a longer one keeps its
// start and its end around an ellipsis "…", the end holding its extension while one
// character of the start fits beside it. A character is never cut in two, nor an escape of
// a name as NameForDisplay shows it ("\xNN", four characters), so a shown name may be
// shortened as well as the name itself.
std::string ShortenMiddle(const std::string& name, size_t maxChars);
// The longest a name in a menu shows.
constexpr size_t kMenuNameLength = 60;
// Names as a menu shows them: each ShortenMiddle'd to maxChars, except those that would then
// read like another that differs (they stay whole), so that every item tells its file.
std::vector<std::string> ShortenNamesDistinct(const std::vector<std::string>& names, size_t maxChars);
// The text with every name it quotes (between its opening and closing quotation marks, in
// either encoding) longer than maxChars shortened in its middle; a quoted path (with a "/")
// stays whole, as it says where the file is.
std::string ShortenQuotedNames(const std::string& text, size_t maxChars);
// text (Mac Roman: a resource's words, composed whole before the name goes in) with its
// first marker ("^0") replaced by a name (its bytes on disk, shown as NameForDisplay shows
// them), all in UTF-8.
std::string InsertName(const std::string& text, const std::string& marker, const std::string& name);
// An alert text (Mac Roman or UTF-8) of at most limit bytes. When it is longer, the names
// it quotes are shortened in their middle with an ellipsis, the longest first and none
// below a dozen characters while that is enough, else down to a few, so that the words
// around them and the ends of every name stay; only a text whose words alone are too long
// is then cut at its end (at a whole character).
std::string FitQuotedNames(const std::string& text, size_t limit);
// The text of a CFString in Mac Roman.
std::string cf2stdstring(const void* cfString);

// Time of day ("hh:mm:ss") and date and time ("mm/dd/yyyy hh:mm:ss") of a time stamp.
std::string t2stdstring(const UInt64& timestamp);
std::string dt2stdstring(const UInt64& timestamp);
void i2(std::stringstream& stream, unsigned int value);
