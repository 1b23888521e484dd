/*
 * Turns decoded values into display text. FormatValueImp, FormatOffsetImp and the two time-stamp
 * formatters fill a caller's buffer. TagStreamToTagText walks a tag stream with CDecodeTagReader,
 * writes one table row per tag through a CTextStream, and then hands the text over. The
 * DecodeTagText helpers read a tag's bytes either from its inline data, when its length matches,
 * or from the packet at the tag's data offset after a bounds check. They render integers, protocol
 * numbers, addresses, times and 64-bit numbers; a missing or short packet gives an empty string or
 * false.
 */
#include "decode/DecodeFormat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "decode/CDecodeGlobalState.h"
#include "decode/CTextStream.h"
#include "foundation/ByteStream.h"
#include "foundation/StringUtils.h"
#include "foundation/TimeStamp.h"
#include "foundation/ULog4Cpp.h"
#include "platform/toolbox/DateTimeUtils.h"

namespace {

// Exactly 256 entries, so EbcdicToAscii can index it with any byte without a check.
const UInt8 kEbcdicTable[256] = {
    // 0x00 to 0x3F
    0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    // 0x40
    0x20, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x3C, 0x28, 0x2B, 0x2E,
    // 0x50
    0x26, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0xA7, 0x2E, 0x24, 0x2A, 0x29, 0x3B, 0x2E,
    // 0x60
    0x2D, 0x2F, 0x81, 0x80, 0xCB, 0x87, 0xCC, 0x8C, 0x8D, 0x84, 0x2E, 0x2C, 0x25, 0x5F, 0x3E, 0x3F,
    // 0x70
    0x2E, 0x83, 0x90, 0x91, 0x8F, 0x92, 0x94, 0x95, 0x93, 0x2E, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22,
    // 0x80
    0xAF, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    // 0x90
    0x2E, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0xBB, 0xBC, 0x2E, 0x2E, 0xAE, 0x2E,
    // 0xA0
    0xB5, 0x2E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    // 0xB0
    0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    // 0xC0
    0x2E, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    // 0xD0
    0x2E, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0xD8,
    // 0xE0
    0x2E, 0x2E, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x2E, 0x99, 0x85, 0x98, 0x97, 0xCD,
    // 0xF0
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x2E, 0x9E, 0x86, 0x9D, 0x9C, 0x2E,
};

// Indexed by tag class 0 to 8; TagStreamToTagText prints "?" for a larger class.
const char* const kClassNames[9] = {"UNINIT", "ENDLINE", "STRING",   "VALUE", "PROTOCOL",
                                    "ADDRESS", "TIME",   "DATADUMP", "PORT"};

// Names the tag types by number for the dump; a number without a case gives an empty name.
const char* TypeName(UInt8 type) {
  switch (type) {
    case 0: return "UNINIT";
    case 1: return "RAWSTRING";
    case 2: return "CSTRING";
    case 3: return "PSTRING";
    case 10: return "INT8";
    case 11: return "INT16";
    case 12: return "INT32";
    case 13: return "FOURCC";
    case 20: return "ETHERNET";
    case 21: return "LSAP";
    case 22: return "SNAP";
    case 30: return "ETHERNET";
    case 31: return "TOKENRING";
    case 32: return "IPv4";
    case 33: return "IPv6";
    case 34: return "ATALK1";
    case 35: return "ATALK2";
    case 36: return "ATALK3";
    case 37: return "ATALK4";
    case 40: return "ANSITIME";
    case 41: return "IPTIME";
    case 42: return "AFPTIME";
    case 50: return "IPPORT";
    case 51: return "NWPORT";
    default: return "";
  }
}

// Indexed by display type 0 to 7, guarded at use like the class names.
const char* const kDisplayNames[8] = {"UNSPEC", "BINARY", "SIGNED", "UNSIGNED",
                                      "HEX",    "ASCII",  "EBCDIC", "UNICODE"};

// The ctime text of Unix seconds without its line end.
std::string CTimeText(SInt64 seconds) {
  std::time_t t = std::time_t(seconds);
  char buffer[64];
  // ctime_r writes its text, line end included, into the buffer, which at 64 bytes is larger than
  // that text needs; on failure the result is empty.
  if (ctime_r(&t, buffer) == nullptr) {
    return "";
  }
  std::string text(buffer);
  // Strips the line end so the date can sit inside a row of text.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

UInt32 Swap32(UInt32 v) {
  // Reverses the four bytes, so 0x11223344 becomes 0x44332211.
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

}  // namespace

UInt8 EbcdicToAscii(UInt8 c) { return kEbcdicTable[c]; }

DECODE_RESULT FormatValueImp(char* out, SInt32 value, UInt32 mask, UInt8 size, UInt8 displayType,
                             UInt8 displayFlags) {
  if (out == nullptr) {
    return kDecodeErrBadArgument;
  }
  out[0] = 0;
  // The radix marks, % for binary and 0x for hex, are written unless kDecodeFlagNoRadixPrefix is
  // set.
  bool prefix = (displayFlags & kDecodeFlagNoRadixPrefix) == 0;
  switch (displayType) {
    case DECODE_DISPLAY_TYPE_BINARY: {
      char digits[40];
      UInt32 count = 0;
      UInt32 limit = UInt32(size) * 8;
      // Digits are taken from bit 0 upward while the mask bit is set, stopping at the first clear
      // bit or after size*8 bits, so the mask must already be shifted down as ReadInteger does.
      // Value 5, mask 0x7, size 1 gives "%101".
      for (UInt32 bit = 0; bit < 32 && bit < limit && ((mask >> bit) & 1u) != 0; ++bit) {
        digits[count++] = ((UInt32(value) >> bit) & 1u) != 0 ? '1' : '0';
      }
      char* p = out;
      if (prefix) {
        *p++ = '%';
      }
      // The digits were collected lowest first and are written in reverse, most significant first.
      while (count > 0) {
        *p++ = digits[--count];
      }
      *p = 0;
      break;
    }
    case DECODE_DISPLAY_TYPE_SIGNED_DECIMAL:
      // The value is cut to the field's width before sign extension, so 0xFF with size 1 prints
      // -1; any other size leaves the text empty.
      if (size == 1) {
        std::sprintf(out, "%d", int(SInt8(value)));
      } else if (size == 2) {
        std::sprintf(out, "%d", int(SInt16(value)));
      } else if (size == 4) {
        std::sprintf(out, "%ld", long(value));
      }
      break;
    case DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL:
      // Printed as the full 32-bit unsigned value, whatever the size.
      std::sprintf(out, "%lu", static_cast<unsigned long>(UInt32(value)));
      break;
    case DECODE_DISPLAY_TYPE_HEX: {
      char* p = out;
      if (prefix) {
        *p++ = '0';
        *p++ = 'x';
      }
      // Zero-padded to two digits per byte, so 0x1A with size 2 gives "0x001A"; sizes other than 1
      // and 2 print eight digits.
      if (size == 1) {
        std::sprintf(p, "%2.2X", unsigned(value & 0xFF));
      } else if (size == 2) {
        std::sprintf(p, "%4.4X", unsigned(value & 0xFFFF));
      } else {
        std::sprintf(p, "%8.8X", unsigned(UInt32(value)));
      }
      break;
    }
    // Other display types leave an empty string and still succeed.
    default:
      break;
  }
  return kDecodeNoErr;
}

DECODE_RESULT FormatOffsetImp(char* out, UInt16 offset, UInt16 size, UInt32 mask) {
  if (out == nullptr || size == 0) {
    return kDecodeErrBadArgument;
  }
  out[0] = 0;
  // Writes "[offset" and, for more than one byte, "-last"; offset 14 with size 2 gives "[14-15".
  char* p = out + std::sprintf(out, "[%u", unsigned(offset));
  if (size > 1) {
    p += std::sprintf(p, "-%u", unsigned(offset) + unsigned(size) - 1);
  }
  // The mask is shown only for 1, 2 or 4-byte fields and only when it is partial; mask 0x0FFF on 2
  // bytes ends the text as "[14-15 Mask 0x0FFF]".
  if ((size == 1 || size == 2 || size == 4) && mask != 0 && mask != DecodeTagText::FullMask(size)) {
    int digits = size * 2;
    p += std::sprintf(p, " Mask 0x%*.*X", digits, digits, unsigned(mask & DecodeTagText::FullMask(size)));
  }
  std::strcpy(p, "]");
  return kDecodeNoErr;
}

DECODE_RESULT FormatTimeStampToTimeImp(char* out, UInt8 timeFormat, UInt32 high, UInt32 low) {
  if (out == nullptr) {
    return kDecodeErrBadArgument;
  }
  out[0] = 0;
  // Only microsecond stamps since 1904 are handled; any other format, or a stamp the conversion
  // rejects, gives an empty string with success.
  if (timeFormat != kDecodeTimeFormatMicroseconds1904) {
    return kDecodeNoErr;
  }
  // The two halves form one 64-bit count of microseconds.
  UInt64 stamp = (UInt64(high) << 32) | low;
  tm date{};
  if (!CTimeStamp::TimeStampToLocalTime(stamp, date)) {
    return kDecodeNoErr;
  }
  // stamp % 1000000 is the microsecond part of the current second, printed as six digits after the
  // seconds.
  std::sprintf(out, "%.02d:%.02d:%.02d.%6.06lu", date.tm_hour, date.tm_min, date.tm_sec,
               static_cast<unsigned long>(stamp % 1000000));
  return kDecodeNoErr;
}

DECODE_RESULT FormatTimeStampToDateImp(char* out, UInt8 timeFormat, UInt32 high, UInt32 low) {
  if (out == nullptr) {
    return kDecodeErrBadArgument;
  }
  out[0] = 0;
  if (timeFormat != kDecodeTimeFormatMicroseconds1904) {
    return kDecodeNoErr;
  }
  UInt64 stamp = (UInt64(high) << 32) | low;
  tm date{};
  if (!CTimeStamp::TimeStampToLocalTime(stamp, date)) {
    return kDecodeNoErr;
  }
  // The month counts from 0 and the year from 1900, hence the adjustments; the text is
  // month/day/year.
  std::sprintf(out, "%.02d/%.02d/%.02d", date.tm_mon + 1, date.tm_mday, date.tm_year + 1900);
  return kDecodeNoErr;
}

DECODE_RESULT TagStreamToTagText(CDecodeLibRef* lib, const DECODE_TAG_STREAM* tags,
                                 DECODE_TEXT_STREAM* out) {
  if (!CDecodeLibRef::IsValid(lib) || tags == nullptr || out == nullptr) {
    return kDecodeErrBadArgument;
  }
  CTextStream text;
  // The header names the columns that the row format below lines up under.
  text.Write("nTagClass nTagType nTagLength nDataOffset nDataSize nDataMask nStyle nDisplayType\r\n");
  CDecodeTagReader reader(tags->pData, tags->nLength);
  DECODE_TAG tag{};
  const UInt8* inlineData = nullptr;
  while (reader.Next(tag, inlineData)) {
    // Out-of-range fields are flagged but still printed, as "?".
    SoftAssert_(tag.nTagClass <= 8);
    SoftAssert_(tag.nTagType <= 51);
    SoftAssert_(tag.nDisplayType <= 7);
    char line[160];
    // Rows end in CR LF like the header, and snprintf keeps each row within the 160-byte buffer.
    std::snprintf(line, sizeof(line), "%-10s%-10s%-10d %-11d %-9d $%8.8X $%2.2X   %-10s\r\n",
                  tag.nTagClass <= 8 ? kClassNames[tag.nTagClass] : "?",
                  tag.nTagType <= 51 ? TypeName(tag.nTagType) : "?", int(tag.nTagLength),
                  int(tag.nDataOffset), int(tag.nDataSize), unsigned(tag.nDataMask),
                  unsigned(tag.nStyle),
                  tag.nDisplayType <= 7 ? kDisplayNames[tag.nDisplayType] : "?");
    text.Write(line);
  }
  // The collected text goes to out with a NUL appended.
  HandOverText(text, out);
  return kDecodeNoErr;
}

namespace DecodeTagText {

// The byte count a tag covers, by its type: fixed for protocols and addresses, 4 or 3 for ATALK2
// by its data size, and otherwise the data size, with 1 for a size of 0.
UInt32 LookupSize(const DECODE_TAG& tag) {
  switch (tag.nTagType) {
    case DECODE_TAG_TYPE_PROTO_ETHERNET:
    case DECODE_TAG_TYPE_IPPORT:
    case DECODE_TAG_TYPE_NWPORT:
      return 2;
    case DECODE_TAG_TYPE_PROTO_LSAP:
      return 1;
    case DECODE_TAG_TYPE_PROTO_SNAP:
      return 5;
    case DECODE_TAG_TYPE_ADDR_ETHERNET:
    case DECODE_TAG_TYPE_ADDR_TOKENRING:
      return 6;
    case DECODE_TAG_TYPE_ADDR_IPV4:
      return 4;
    case DECODE_TAG_TYPE_ADDR_IPV6:
      return 16;
    case DECODE_TAG_TYPE_ADDR_ATALK2:
      return tag.nDataSize == 4 ? 4 : 3;
    default:
      return tag.nDataSize > 0 ? tag.nDataSize : 1;
  }
}

const UInt8* PacketBytes(const DECODE_PACKET* packet, UInt32 offset, UInt32 size) {
  if (packet == nullptr || packet->pData == nullptr) {
    return nullptr;
  }
  // The sum is taken in 64 bits so offset plus size cannot wrap; a range past nActualLength gives
  // null.
  if (UInt64(offset) + size > packet->nActualLength) {
    return nullptr;
  }
  return packet->pData + offset;
}

// Every size other than 1 and 2 gets the 32-bit mask.
UInt32 FullMask(UInt32 size) {
  switch (size) {
    case 1:
      return 0xFF;
    case 2:
      return 0xFFFF;
    default:
      return 0xFFFFFFFF;
  }
}

bool ReadInteger(const DECODE_TAG& tag, const UInt8* inlineData, const DECODE_PACKET* packet,
                 UInt32 size, bool swap, UInt32& value, UInt32& mask) {
  const UInt8* bytes = nullptr;
  bool fromPacket = false;
  // Inline data is used only when its length equals the wanted size; otherwise the bytes come from
  // the packet.
  if (inlineData != nullptr && tag.nTagLength == size) {
    bytes = inlineData;
  } else {
    bytes = PacketBytes(packet, tag.nDataOffset, size);
    fromPacket = true;
  }
  if (bytes == nullptr) {
    return false;
  }
  switch (size) {
    case 1:
      value = bytes[0];
      break;
    case 2:
      // Bytes are read big-endian. Only packet bytes are reversed, and only when swap is asked for
      // and the tag carries kDecodeFlagLittleEndian.
      value = UInt32((bytes[0] << 8) | bytes[1]);
      if (fromPacket && swap && (tag.nDisplayFlags & kDecodeFlagLittleEndian) != 0) {
        value = UInt32((bytes[1] << 8) | bytes[0]);
      }
      break;
    // Every size other than 1 and 2 reads four bytes.
    default:
      value = (UInt32(bytes[0]) << 24) | (UInt32(bytes[1]) << 16) | (UInt32(bytes[2]) << 8) |
              bytes[3];
      if (fromPacket && swap && (tag.nDisplayFlags & kDecodeFlagLittleEndian) != 0) {
        value = Swap32(value);
      }
      break;
  }
  mask = tag.nDataMask;
  // A partial mask is applied, then value and mask shift right together until the mask's lowest
  // bit is set. Value 0x1A5 with mask 0x0F0 gives value 0x0A and mask 0x0F, the form that
  // FormatValueImp's binary digits need.
  if (mask != FullMask(size)) {
    value &= mask;
    for (int step = 0; step < 32 && mask != 0 && (mask & 1u) == 0; ++step) {
      value >>= 1;
      mask >>= 1;
    }
  }
  return true;
}

// The protocol number in hex from its 2, 1 or 5 bytes, written as one run after a single 0x; bytes
// outside the packet, or any other tag type, give an empty string.
std::string ProtocolText(const DECODE_TAG& tag, const DECODE_PACKET* packet) {
  char text[32] = "";
  const UInt8* b = nullptr;
  switch (tag.nTagType) {
    case DECODE_TAG_TYPE_PROTO_ETHERNET:
      if ((b = PacketBytes(packet, tag.nDataOffset, 2)) != nullptr) {
        std::snprintf(text, sizeof(text), "0x%2.2X%2.2X", b[0], b[1]);
      }
      break;
    case DECODE_TAG_TYPE_PROTO_LSAP:
      if ((b = PacketBytes(packet, tag.nDataOffset, 1)) != nullptr) {
        std::snprintf(text, sizeof(text), "0x%2.2X", b[0]);
      }
      break;
    case DECODE_TAG_TYPE_PROTO_SNAP:
      if ((b = PacketBytes(packet, tag.nDataOffset, 5)) != nullptr) {
        std::snprintf(text, sizeof(text), "0x%2.2X%2.2X%2.2X%2.2X%2.2X", b[0], b[1], b[2], b[3],
                      b[4]);
      }
      break;
    default:
      break;
  }
  return text;
}

std::string AddressText(const DECODE_TAG& tag, const DECODE_PACKET* packet) {
  char text[64] = "";
  const UInt8* b = nullptr;
  switch (tag.nTagType) {
    case DECODE_TAG_TYPE_ADDR_ETHERNET:
    case DECODE_TAG_TYPE_ADDR_TOKENRING:
      if ((b = PacketBytes(packet, tag.nDataOffset, 6)) != nullptr) {
        std::snprintf(text, sizeof(text), "%2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X", b[0], b[1], b[2],
                      b[3], b[4], b[5]);
      }
      break;
    case DECODE_TAG_TYPE_ADDR_IPV4:
      if ((b = PacketBytes(packet, tag.nDataOffset, 4)) != nullptr) {
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
      }
      break;
    case DECODE_TAG_TYPE_ADDR_IPV6:
      if ((b = PacketBytes(packet, tag.nDataOffset, 16)) != nullptr) {
        char* p = text;
        // Eight groups of two bytes in hex joined by colons, with no shortening of zero runs; the
        // 39 characters fit the 64-byte buffer.
        for (int group = 0; group < 8; ++group) {
          p += std::sprintf(p, group == 0 ? "%2.2X%2.2X" : ":%2.2X%2.2X", b[2 * group],
                            b[2 * group + 1]);
        }
      }
      break;
    case DECODE_TAG_TYPE_ADDR_ATALK1:
    case DECODE_TAG_TYPE_ADDR_ATALK3:
    case DECODE_TAG_TYPE_ADDR_ATALK4:
      if ((b = PacketBytes(packet, tag.nDataOffset, 1)) != nullptr) {
        std::snprintf(text, sizeof(text), "%u", b[0]);
      }
      break;
    case DECODE_TAG_TYPE_ADDR_ATALK2: {
      // With a data size of 4 the first byte is skipped; the next three give a 16-bit network
      // number and a node, so bytes 01 02 03 show as "258.3".
      UInt32 start = UInt32(tag.nDataOffset) + (tag.nDataSize == 4 ? 1 : 0);
      if ((b = PacketBytes(packet, start, 3)) != nullptr) {
        std::snprintf(text, sizeof(text), "%u.%u", unsigned((b[0] << 8) | b[1]), b[2]);
      }
      break;
    }
    default:
      break;
  }
  return text;
}

std::string TimeText(const DECODE_TAG& tag, const UInt8* inlineData, const DECODE_PACKET* packet,
                     char msSeparator, bool ntp) {
  UInt32 value = 0;
  // Four bytes of inline data are read big-endian as they stand; packet bytes are swapped when the
  // tag carries kDecodeFlagLittleEndian.
  if (inlineData != nullptr && tag.nTagLength == 4) {
    value = (UInt32(inlineData[0]) << 24) | (UInt32(inlineData[1]) << 16) |
            (UInt32(inlineData[2]) << 8) | inlineData[3];
  } else {
    const UInt8* b = PacketBytes(packet, tag.nDataOffset, 4);
    if (b == nullptr) {
      return "";
    }
    value = (UInt32(b[0]) << 24) | (UInt32(b[1]) << 16) | (UInt32(b[2]) << 8) | b[3];
    if ((tag.nDisplayFlags & kDecodeFlagLittleEndian) != 0) {
      value = Swap32(value);
    }
  }
  char hex[16];
  // Every time starts with its raw value in hex; a readable form follows when the type has one.
  std::snprintf(hex, sizeof(hex), "0x%8.8X", unsigned(value));
  std::string text = hex;
  switch (tag.nTagType) {
    case DECODE_TAG_TYPE_ANSITIME:
      // Shown as a date only when the value is positive as a signed number.
      if (SInt32(value) > 0) {
        text += ' ';
        text += CTimeText(SInt32(value));
      }
      break;
    case DECODE_TAG_TYPE_IPTIME:
      // With the high bit set the value is marked non-standard. Otherwise it counts milliseconds
      // and the clock is taken modulo a day, so 45296789 shows as 12:34:56 with 789 after the
      // caller's separator.
      if ((value & 0x80000000u) != 0) {
        text += " Non-standard";
      } else {
        char clock[32];
        std::snprintf(clock, sizeof(clock), " %2.2u:%2.2u:%2.2u%c%3.3u",
                      unsigned(value / 3600000 % 24), unsigned(value / 60000 % 60),
                      unsigned(value / 1000 % 60), msSeparator, unsigned(value % 1000));
        text += clock;
      }
      break;
    case DECODE_TAG_TYPE_AFPTIME: {
      // A fixed offset is added in 32 bits and the sum is read as signed; only a positive result
      // is shown as a date.
      SInt32 unix = SInt32(value + 946684800u);
      if (unix > 0) {
        text += ' ';
        text += CTimeText(unix);
      }
      break;
    }
    case DECODE_TAG_TYPE_NTPTIME:
      // Seconds since 1900, in the era that holds 1970 to 2106: values below the 1970
      // point are past 2036, when the 32-bit count starts again.
      if (ntp && value != 0) {
        UInt32 unix = value - 2208988800u;
        // The exact 1970 point gives 0 and, like a zero value, is not shown.
        if (unix != 0) {
          text += ' ';
          text += CTimeText(SInt64(unix));
        }
      }
      break;
    default:
      break;
  }
  return text;
}

std::string Int64Text(const DECODE_TAG& tag, const UInt8* inlineData, const DECODE_PACKET* packet) {
  // Only the decimal display types have a 64-bit form; others give an empty string.
  if (tag.nDisplayType != DECODE_DISPLAY_TYPE_SIGNED_DECIMAL &&
      tag.nDisplayType != DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL) {
    return "";
  }
  const UInt8* b = nullptr;
  bool fromPacket = false;
  if (inlineData != nullptr && tag.nTagLength == 8) {
    b = inlineData;
  } else {
    b = PacketBytes(packet, tag.nDataOffset, 8);
    fromPacket = true;
  }
  if (b == nullptr) {
    return "";
  }
  UInt64 value = 0;
  // Bytes are read big-endian; the loop below reverses all eight for little-endian packet data,
  // never for inline data.
  for (int i = 0; i < 8; ++i) {
    value = (value << 8) | b[i];
  }
  if (fromPacket && (tag.nDisplayFlags & kDecodeFlagLittleEndian) != 0) {
    UInt64 swapped = 0;
    for (int i = 0; i < 8; ++i) {
      swapped = (swapped << 8) | ((value >> (8 * i)) & 0xFF);
    }
    value = swapped;
  }
  char text[72];
  if (tag.nDisplayType == DECODE_DISPLAY_TYPE_SIGNED_DECIMAL) {
    // Printed in base 10, signed or unsigned by display type, into a buffer with room for any
    // 64-bit value.
    i64tot(SInt64(value), text, 10);
  } else {
    ui64tot(value, text, 10);
  }
  return text;
}

}  // namespace DecodeTagText
