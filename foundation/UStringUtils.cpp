/*
 * Builds Pascal strings (a length byte and then up to 255 bytes) and raw texts without terminator
 * from numbers, times, bytes and four-character codes. Numbers go through std::to_string, and
 * SetPString caps every Pascal result at 255 bytes. The three binary formatters share Binary and
 * differ only in width. ParamString copies the string into a handle so that Munger can grow it
 * while markers are replaced.
 */
#include "foundation/UStringUtils.h"

#include <cstring>
#include <string>

#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

namespace {

constexpr unsigned char kEllipsis = 0xC9;

// Text longer than 255 bytes is cut, because the length byte can count no more; a 300-byte text
// keeps its first 255.
void SetPString(Str255 out, const std::string& text) {
  std::size_t length = text.size() > 255 ? 255 : text.size();
  out[0] = UInt8(length);
  std::memcpy(out + 1, text.data(), length);
}

std::string Digits(unsigned long long value) { return std::to_string(value); }

// Takes the value modulo 100 and pads it with a zero, so 7 gives "07" and 125 gives "25". Callers
// pass minutes or seconds.
std::string TwoDigits(unsigned long value) {
  std::string text = std::to_string(value % 100);
  return text.size() < 2 ? "0" + text : text;
}

// Writes "%" and count digits and returns count + 1. For example, value 5 with width 8, highBit 2
// and count 3 gives "%101" and returns 4. If highBit is not below width, every digit is 0, even
// for bits inside the width. Bits below 0 also give 0.
long Binary(UInt32 value, int width, char* out, short highBit, short count) {
  long written = 0;
  out[written++] = '%';
  for (short i = 0; i < count; ++i) {
    int bit = highBit - i;
    bool set = highBit < width && bit >= 0 && ((value >> bit) & 1u) != 0;
    out[written++] = set ? '1' : '0';
  }
  return written;
}

// The first occurrence of the two characters in the handle, or -1.
long FindMarker(Handle h, char digit) {
  const char marker[2] = {'^', digit};
  long size = GetHandleSize(h);
  // The bound keeps the second character of the pair inside the handle.
  for (long i = 0; i + 1 < size; ++i) {
    if ((*h)[i] == marker[0] && (*h)[i + 1] == marker[1]) {
      return i;
    }
  }
  return -1;
}

}  // namespace

void UNumToString(unsigned long value, Str255 out) { SetPString(out, Digits(value)); }

void ULongNumToString(unsigned long long value, Str255 out) { SetPString(out, Digits(value)); }

void ULongNumToText(unsigned long long value, char* out) {
  std::string text = Digits(value);
  // Copies size + 1 bytes so that the terminator is included.
  std::memcpy(out, text.c_str(), text.size() + 1);
}

void CopyPString(ConstStr255Param src, Str255 dst, short maxBytes) {
  if (maxBytes < 1) {
    return;
  }
  // The count includes the length byte. With a source length of 10 and maxBytes 6, six bytes are
  // copied and the length becomes 5. memmove allows src and dst to be the same string.
  short count = short(src[0] + 1);
  if (count > maxBytes) {
    count = maxBytes;
  }
  std::memmove(dst, src, std::size_t(count));
  dst[0] = UInt8(count - 1);
}

void ConcatPString(Str255 dst, ConstStr255Param src, short maxBytes) {
  // room is what is still free under maxBytes - 1. A 250-byte dst with maxBytes 256 takes 5 more.
  int room = maxBytes - 1 - dst[0];
  if (room <= 0) {
    return;
  }
  int count = src[0] < room ? src[0] : room;
  std::memmove(dst + 1 + dst[0], src + 1, std::size_t(count));
  dst[0] = UInt8(dst[0] + count);
}

void PrefixPString(Str255 dst, ConstStr255Param prefix) {
  int count = prefix[0];
  if (count + dst[0] > 255) {
    count = 255 - dst[0];
  }
  if (count <= 0) {
    return;
  }
  // The prefix is copied before dst is moved because it may lie inside dst. The move then shifts
  // the existing characters right by count.
  unsigned char copy[256];
  std::memcpy(copy, prefix, std::size_t(prefix[0]) + 1);
  std::memmove(dst + 1 + count, dst + 1, dst[0]);
  std::memcpy(dst + 1, copy + 1, std::size_t(count));
  dst[0] = UInt8(dst[0] + count);
}

void FourCharCodeToPString(OSType code, Str255 out) {
  out[0] = 4;
  out[1] = UInt8(code >> 24);
  out[2] = UInt8(code >> 16);
  out[3] = UInt8(code >> 8);
  out[4] = UInt8(code);
}

// Reads the four bytes after the length byte, whatever that byte holds.
void PStringToFourCharCode(ConstStr255Param text, OSType* code) {
  *code = (OSType(text[1]) << 24) | (OSType(text[2]) << 16) | (OSType(text[3]) << 8) | OSType(text[4]);
}

// Writes two digits per byte, one separator between bytes and two more for the prefix, with no
// terminator. For example, bytes 1A FF with '-' and prefix give "0x1A-FF" and return 7.
long BuffToHexText(const void* data, char* out, long length, char separator, Boolean prefix) {
  static const char kDigits[] = "0123456789ABCDEF";
  const UInt8* bytes = static_cast<const UInt8*>(data);
  long written = 0;
  if (prefix) {
    out[written++] = '0';
    out[written++] = 'x';
  }
  for (long i = 0; i < length; ++i) {
    if (i > 0 && separator != 0) {
      out[written++] = separator;
    }
    out[written++] = kDigits[bytes[i] >> 4];
    out[written++] = kDigits[bytes[i] & 0x0F];
  }
  return written;
}

void SecondsToTimeString(long seconds, Str255 out) {
  // A negative value counts as 0. 90061 gives 1 day, rest 3661, "1d 1:01:01".
  unsigned long total = seconds < 0 ? 0 : (unsigned long)seconds;
  unsigned long days = total / 86400;
  unsigned long rest = total % 86400;
  std::string text;
  if (days > 0) {
    text = Digits(days) + "d ";
  }
  text += Digits(rest / 3600) + ":" + TwoDigits(rest / 60 % 60) + ":" + TwoDigits(rest % 60);
  SetPString(out, text);
}

void TimeStampToString(unsigned long milliseconds, Str255 out) {
  unsigned long seconds = milliseconds / 1000;
  std::string ms = std::to_string(milliseconds % 1000);
  // The milliseconds are padded to three digits. 3723004 gives 3723 seconds and "1:02:03.004".
  ms.insert(0, 3 - ms.size(), '0');
  SetPString(out, Digits(seconds / 3600 % 24) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
                      TwoDigits(seconds % 60) + "." + ms);
}

// The digits are written without terminator, and their count is returned.
long UNumToText(unsigned long value, char* out) {
  std::string text = Digits(value);
  std::memcpy(out, text.data(), text.size());
  return long(text.size());
}

long NumToText(long value, char* out) {
  std::string text = std::to_string(value);
  std::memcpy(out, text.data(), text.size());
  return long(text.size());
}

long ByteToBinary(UInt8 value, char* out, short highBit, short count) {
  return Binary(value, 8, out, highBit, count);
}

long WordToBinary(UInt16 value, char* out, short highBit, short count) {
  return Binary(value, 16, out, highBit, count);
}

long LongToBinary(UInt32 value, char* out, short highBit, short count) {
  return Binary(value, 32, out, highBit, count);
}

// Every byte is followed by "." and only the last dot is not counted. For example, 0x0A000001
// writes "10.0.0.1." and returns 8.
long IPToText(unsigned long address, char* out) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    text += Digits((address >> shift) & 0xFF) + ".";
  }
  std::memcpy(out, text.data(), text.size());
  return long(text.size()) - 1;
}

unsigned char CharToPrintChar(unsigned char c) {
  if (c == ' ') {
    return 0xCA;
  }
  if (c >= 0x21 && c <= 0xD9 && c != 0x7F) {
    return c;
  }
  return 0xD0;
}

void BuffToAsciiText(const void* data, char* out, long length, unsigned char mask) {
  const UInt8* bytes = static_cast<const UInt8*>(data);
  for (long i = 0; i < length; ++i) {
    out[i] = char(CharToPrintChar(bytes[i] & mask));
  }
}

// Masking keeps each index at or below 255, so the check for at least 256 bytes keeps every lookup
// inside the table.
void BuffToEbcdicText(const void* data, char* out, long length, unsigned char mask) {
  static const unsigned char kName[] = {12, 'E', 'b', 'c', 'd', 'i', 'c', '2', 'A', 's', 'c', 'i', 'i'};
  Handle table = GetNamedResource('TEXT', kName);
  if (table == nullptr || GetHandleSize(table) < 256) {
    BuffToAsciiText(data, out, length, mask);
    return;
  }
  const UInt8* bytes = static_cast<const UInt8*>(data);
  const UInt8* map = reinterpret_cast<const UInt8*>(*table);
  for (long i = 0; i < length; ++i) {
    UInt8 c = map[bytes[i] & mask];
    out[i] = c == 0 ? '-' : char(c);
  }
}

OSErr ParamString(Str255 text, ConstStr255Param p0, ConstStr255Param p1, ConstStr255Param p2,
                  ConstStr255Param p3, short maxBytes) {
  // For each marker, the search covers the whole handle as it stands, including parameters
  // inserted before it. Only the first "^0" to "^3" of each digit is replaced.
  Handle h = NewHandle(text[0]);
  if (h == nullptr) {
    return MemError();
  }
  if (text[0] > 0) {
    std::memcpy(*h, text + 1, text[0]);
  }
  ConstStr255Param parameters[4] = {p0, p1, p2, p3};
  for (int i = 0; i < 4; ++i) {
    long at = FindMarker(h, char('0' + i));
    if (at < 0) {
      continue;
    }
    const unsigned char* with = parameters[i];
    long withLength = with == nullptr ? 0 : with[0];
    static const unsigned char kNothing = 0;
    // Munger replaces the two marker bytes with the parameter's bytes. For an empty or null
    // parameter, zero bytes are inserted from a one-byte dummy, so the marker is simply deleted.
    Munger(h, at, nullptr, 2, withLength > 0 ? with + 1 : &kNothing, withLength);
    OSErr err = MemError();
    if (err != noErr) {
      DisposeHandle(h);
      return err;
    }
  }
  long size = GetHandleSize(h);
  // The length is limited to maxBytes - 1, to 255 at most and to 0 at least.
  long limit = maxBytes - 1;
  if (limit > 255) {
    limit = 255;
  }
  if (size > limit) {
    size = limit < 0 ? 0 : limit;
  }
  text[0] = UInt8(size);
  if (size > 0) {  // an empty handle has no block
    std::memcpy(text + 1, *h, std::size_t(size));
  }
  DisposeHandle(h);
  return noErr;
}

short TruncTextByLength(short maxLength, char* text, long* length, short where) {
  if (maxLength < 1 || *length <= maxLength) {
    return 0;
  }
  // Any value of where other than kTruncMiddle truncates at the end. In the middle case, length 20
  // with maxLength 9 gives side 4: the first 4 characters, the ellipsis and the last 4, length 9.
  // An even maxLength such as 10 also gives 9.
  if (where == kTruncMiddle) {
    long side = (maxLength - 1) / 2;
    std::memmove(text + side + 1, text + *length - side, std::size_t(side));
    text[side] = char(kEllipsis);
    *length = 2 * side + 1;
  } else {
    text[maxLength - 1] = char(kEllipsis);
    *length = maxLength;
  }
  return 1;
}

short TruncStringByLength(short maxLength, Str255 text, short where) {
  long length = text[0];
  short changed = TruncTextByLength(maxLength, reinterpret_cast<char*>(text + 1), &length, where);
  // When changed, the new length never exceeds the old one, so it fits the length byte.
  if (changed != 0 && length <= 255) {
    text[0] = UInt8(length);
  }
  return changed;
}

short CountLines(ConstStr255Param text) {
  short lines = 1;
  for (int i = 1; i <= text[0]; ++i) {
    // CR and LF are counted one by one, so "a\r\nb" gives 3.
    if (text[i] == '\r' || text[i] == '\n') {
      ++lines;
    }
  }
  return lines;
}
