/*
 * Parses and formats length-prefixed strings: hardware-address patterns into bytes plus a mask of
 * real bytes, leading decimal digits into a long, and dotted-decimal addresses to and from a
 * packed 32-bit value. It also reverses bit order and maps colour indices through two fixed
 * tables. Each parser reads the length from byte 0 and the characters from byte 1 on.
 */
#include "foundation/UNameUtils.h"

#include <cstring>
#include <string>

namespace {

// Indexed directly by the incoming index; OldToNewColorIndex bounds the index by this array's
// size.
constexpr unsigned char kOldToNew[] = {255, 255, 220, 137, 167, 231, 201, 241, 177, 142, 101,
                                       89,  229, 195, 200, 212, 104, 106, 59,  191, 188, 199,
                                       176, 67,  70,  0,   43,  170, 71,  29,  200, 104};
constexpr unsigned char kPSToSystem[] = {255, 241, 221, 201, 59, 231, 199, 101,
                                         142, 200, 125, 211, 179, 171, 229, 106};

bool IsHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Only reached for 'A' to 'F', because every caller checks IsHex first.
  return c - 'A' + 10;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

short Str255ToHexString(ConstStr255Param text, unsigned char* bytes, short maxBytes,
                        unsigned char* mask) {
  int length = text[0];
  const unsigned char* s = text + 1;
  int i = 0;
  // A leading separator rejects the whole pattern before any prefix is looked for.
  if (length > 0 && (s[0] == ':' || s[0] == '-')) {
    return 0;
  }
  if (length >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    i = 2;
  } else if (length >= 1 && s[0] == '$') {
    i = 1;
  }
  if (maxBytes > 0) {
    // Clears one bit per possible byte, rounded up: maxBytes 10 clears (10 + 7) / 8 = 2 mask
    // bytes.
    std::memset(mask, 0, std::size_t((maxBytes + 7) / 8));
  }
  short stored = 0;
  while (i < length) {
    bool wildcard = s[i] == '*';
    // A lone trailing hex digit is not a pair, so it ends the scan without being stored.
    bool pair = i + 1 < length && IsHex(s[i]) && IsHex(s[i + 1]);
    if (!wildcard && !pair) {
      break;
    }
    // With maxBytes 2, "aa:bb:cc" stores aa and bb, then returns 0 on reaching cc.
    if (stored >= maxBytes) {
      return 0;  // more digits than room
    }
    if (wildcard) {
      // A wildcard leaves its mask bit clear, which is how it differs from a real 00 byte.
      bytes[stored] = 0;
      i += 1;
    } else {
      bytes[stored] = UInt8(HexValue(s[i]) * 16 + HexValue(s[i + 1]));
      // Byte 9, for example, sets bit 0x80 >> 1 = 0x40 of mask[1].
      mask[stored / 8] = UInt8(mask[stored / 8] | (0x80 >> (stored % 8)));
      i += 2;
    }
    ++stored;
    // At most one separator is skipped; a second in a row is neither wildcard nor hex, so the next
    // pass stops.
    if (i < length && (s[i] == ':' || s[i] == '-')) {
      ++i;
    }
  }
  return stored;
}

short Str255ToDecimalValue(const char* text, short length, long* value) {
  long result = 0;
  short used = 0;
  // A non-digit first character gives 0 digits used and a value of 0.
  while (used < length && IsDigit(UInt8(text[used]))) {
    result = result * 10 + (text[used] - '0');
    ++used;
  }
  *value = result;
  return used;
}

unsigned char BitReverse(unsigned char value) {
  unsigned char result = 0;
  // Bit n moves to bit 7 - n: 0x01 becomes 0x80 and 0x0F becomes 0xF0.
  for (int bit = 0; bit < 8; ++bit) {
    if ((value & (1u << bit)) != 0) {
      result = UInt8(result | (0x80u >> bit));
    }
  }
  return result;
}

void IPToStr255(unsigned long address, Str255 out) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) {
      text += '.';
    }
    text += std::to_string((address >> shift) & 0xFF);
  }
  out[0] = UInt8(text.size());
  std::memcpy(out + 1, text.data(), text.size());
}

Boolean Str255ToIP(ConstStr255Param text, unsigned long* address) {
  int length = text[0];
  const unsigned char* s = text + 1;
  unsigned long result = 0;
  int i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      // After the digit loop this position can only hold a non-digit or the end, so this fails
      // when the text ends before four numbers.
      if (i >= length || IsDigit(s[i])) {
        return false;
      }
      ++i;  // any single non-digit
    }
    if (i >= length || !IsDigit(s[i])) {
      return false;
    }
    unsigned long number = 0;  // only the low byte is stored, so it is kept modulo 256
    while (i < length && IsDigit(s[i])) {
      // 300 is stored as 44: 3, then 30, then 300 & 0xFF.
      number = (number * 10 + (s[i] - '0')) & 0xFF;
      ++i;
    }
    // Shifting before each OR leaves the first number in the top byte.
    result = (result << 8) | number;
  }
  *address = result;
  // Characters after the fourth number are not looked at.
  return true;
}

unsigned char OldToNewColorIndex(unsigned char index) {
  // sizeof an unsigned char array is its element count, so this bounds the index.
  return index < sizeof kOldToNew ? kOldToNew[index] : 255;
}

unsigned char PSColorToSystemColor(unsigned char index) {
  return index < sizeof kPSToSystem ? kPSToSystem[index] : 255;
}
