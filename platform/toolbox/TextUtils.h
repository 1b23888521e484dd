// Text utilities: Pascal strings, Mac Roman comparisons and case, numbers, and the
// conversion between Mac Roman bytes and Unicode.
#pragma once

#include <string>
#include <string_view>

#include "platform/toolbox/MacTypes.h"

// ---- Pascal (length-prefixed) strings ----

// Copies C text into a Pascal string, at most 255 bytes.
void c2pstrcpy(Str255 dst, const char* src);
// Copies a Pascal string into C text; dst needs 256 bytes.
void p2cstrcpy(char* dst, ConstStr255Param src);
void CopyCStringToPascal(const char* src, Str255 dst);
void CopyPascalStringToC(ConstStr255Param src, char* dst);
// In-place conversions; both return their argument.
StringPtr c2pstr(char* aStr);
char* p2cstr(StringPtr aStr);

// Pascal string bytes as they are (no text conversion).
std::string PascalToStdString(ConstStr255Param src);
// At most 255 bytes of text into a Pascal string.
void StdStringToPascal(std::string_view src, Str255 dst);

// ---- Comparison and case (Mac Roman) ----

// True when equal; without caseSens upper and lower case letters match, without diacSens
// letters match their forms without diacritical marks (e.g. 'é' matches 'e').
Boolean EqualString(ConstStr255Param a, ConstStr255Param b, Boolean caseSens, Boolean diacSens);
// -1, 0 or 1 as a sorts before, with or after b, comparing byte values after the same folds;
// a proper prefix sorts first.
SInt16 RelString(ConstStr255Param a, ConstStr255Param b, Boolean caseSens, Boolean diacSens);
// 0 when the strings are identical byte for byte, else 1.
SInt16 IdenticalString(ConstStr255Param a, ConstStr255Param b, Handle itl2Handle);
// Upper case in place; without diacSens the diacritical marks are removed too.
void UpperString(Str255 theString, Boolean diacSens);
void UpperText(Ptr textPtr, SInt16 len);
void LowerText(Ptr textPtr, SInt16 len);
void StripDiacritics(Ptr textPtr, SInt16 len, ScriptCode script);

// The Mac Roman folds, one byte at a time.
UInt8 MacRomanToUpper(UInt8 c);
UInt8 MacRomanToLower(UInt8 c);
UInt8 MacRomanStripDiacritic(UInt8 c);

// The system script's line direction: 0 left to right (always), -1 right to left.
SInt16 GetSysDirection();

// ---- Numbers ----

// Signed decimal text, "-" for negative numbers.
void NumToString(long theNum, Str255 theString);
// Reads an optional sign and the decimal digits after it, stopping at the first other
// character (which is not reported: callers validate the text first).
void StringToNum(ConstStr255Param theString, long* theNum);

// ---- Mac Roman and Unicode ----

// The Unicode character of a Mac Roman byte (every byte has one).
char16_t MacRomanToUnicode(UInt8 c);
// The Mac Roman byte of a Unicode character, or -1 when there is none.
int UnicodeToMacRoman(char32_t c);

std::u16string MacRomanToUTF16(std::string_view macRoman);
std::string MacRomanToUTF8(std::string_view macRoman);

// Converts text to Mac Roman. A character without a Mac Roman form (and malformed UTF-8 or
// an unpaired surrogate) becomes lossByte; when lossByte is 0 the conversion stops there
// and returns false, leaving out holding what was converted before.
bool UTF16ToMacRoman(std::u16string_view utf16, std::string& out, UInt8 lossByte = 0);
bool UTF8ToMacRoman(std::string_view utf8, std::string& out, UInt8 lossByte = 0);

// UTF-8 as UTF-16; malformed bytes become U+FFFD.
std::u16string UTF8ToUTF16(std::string_view utf8);
// True when every byte of text belongs to a well-formed UTF-8 sequence.
bool IsValidUTF8(std::string_view text);

// Appends one code point as UTF-8.
void AppendUTF8(std::string& out, char32_t c);

// Where the character after the one at text[i] starts: past a well-formed UTF-8 sequence,
// or past one byte that belongs to none.
size_t NextCharacterStart(std::string_view text, size_t i);
// The form in which a file's name (any bytes) is shown: well-formed UTF-8 as it is; a byte
// that belongs to no UTF-8 sequence, and a control character (a tab, a line feed), as a
// "\xNN" escape, so that the name stays on one line and its bytes can be read back from it.
std::string NameForDisplay(std::string_view name);
