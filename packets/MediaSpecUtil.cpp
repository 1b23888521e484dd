/*
 * Converts media specifications between their text forms and their stored records, and gives each
 * type's display name, prefix and default text from one table indexed by type. SpecToString checks
 * the spec, then dispatches on class and type to a Format routine that writes characters straight
 * into the caller's buffer. StringToSpec dispatches on the type alone to a Parse routine that
 * clears the spec, reads the text with the small hex and decimal readers, and sets mask, class and
 * type only once the text has been read to its end. Bits taken from the top of fMask mark which
 * parts of the data are given; a part whose bits are clear is written and read as '*'. The swap
 * routines convert the mask, and the Tierkey ID, between stored and host byte order.
 */
#include "packets/MediaSpecUtil.h"

#include <bit>
#include <cctype>
#include <cstring>

#include "foundation/MemUtil.h"
#include "foundation/UNameUtils.h"
#include "foundation/ULog4Cpp.h"
#include "packets/Tkyr.h"

namespace {

// One table row per media type: display name, text prefix and default text. An empty string stands
// for none and reaches callers as null through NonEmpty.
struct TypeTexts {
  const char* type;
  const char* prefix;
  const char* def;
};

// Row position must match the type constants: row 20 is AppleTalk, 21 IP, 22 DECnet and 24 IPv6,
// the same numbers the Format routines assert.
const TypeTexts kTexts[kMediaSpecTypeCount] = {
    {"", "", ""},
    {"Ethernet Protocol", "ETHER-", "00-00"},
    {"LSAP", "LSAP-", "00"},
    {"SNAP", "SNAP-", "00-00-00-00-00"},
    {"LAP", "LAP-", "0"},
    {"DDP", "DDP-", "0"},
    {"MacCtl", "MACCTL-", "0"},
    {"", "", ""},
    {"", "", ""},
    {"Tierkey", "", ""},
    {"Ethernet", "", "00:00:00:00:00:00"},
    {"TokenRing", "", "00:00:00:00:00:00"},
    {"LAP Address", "", "0"},
    {"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""},
    {"", "", ""},
    {"AppleTalk", "AT-", "0.0"},
    {"IP", "IP-", "0.0.0.0"},
    {"DECnet", "DEC-", "0.0"},
    {"Other Address", "", ""},
    {"IPv6", "IPv6-", "0000:0000:0000:0000:0000:0000:0000:0000"},
    {"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""}, {"", "", ""},
    {"", "", ""},
    {"Error", "", ""},
    {"AT Port", "AT-", "0"},
    {"TCP-UDP Port", "IP-", "0"},
    {"NW Port", "NW-", "0"},
};

#define SIGNAL_(text) SignalText_(text)

// Turns an empty table entry into null so callers test for absence with one pointer check.
const char* NonEmpty(const char* s) { return (s != nullptr && s[0] != '\0') ? s : nullptr; }

// Gives -1 for any non-hex character, the terminating NUL included, which is how the readers find
// the end of a group.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly two hex digits.
bool ReadHexByte(const char*& p, UInt8& out) {
  // p[1] is read only when p[0] was a hex digit, so a text ending after one digit stops at its
  // NUL.
  const int hi = HexValue(p[0]);
  if (hi < 0) return false;
  const int lo = HexValue(p[1]);
  if (lo < 0) return false;
  // For example '3','F' gives 3*16+15 = 63.
  out = UInt8(hi * 16 + lo);
  p += 2;
  return true;
}

// A run of decimal digits; false when there is none. Values above limit fail (the run is
// still read without overflow).
bool ReadDecimal(const char*& p, UInt32 limit, UInt32& out) {
  if (*p < '0' || *p > '9') return false;
  UInt64 value = 0;
  while (*p >= '0' && *p <= '9') {
    // Once the value passes the limit it stops growing, but the remaining digits are still
    // consumed so p ends past the whole run. With limit 255, '1000' reaches 1000 and fails. The
    // value before each step is at most the limit, so value*10+9 always fits in 64 bits.
    if (value <= limit) {
      value = value * 10 + UInt64(*p - '0');
    }
    ++p;
  }
  if (value > limit) return false;
  out = UInt32(value);
  return true;
}

// Skips an optional '$' and then an optional '0x' or '0X', in that order, so '$0x1A' leaves '1A'.
const char* SkipPrefix(const char* p) {
  if (*p == '$') ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  return p;
}

// Counts ones from bit 31 downward: 0xFFFFFF00 gives 24.
UInt32 LeadingOnes(UInt32 mask) { return UInt32(std::countl_one(mask)); }

// Leading ones then only zeros.
bool IsPrefixMask(UInt32 mask) {
  const UInt32 n = LeadingOnes(mask);
  // The n == 32 case is tested first because shifting a 32-bit value by 32 is undefined.
  // 0xFFFFFF00 gives n=24 and shifts to 0, while 0xFF00FF00 gives n=8 and leaves bits set.
  return n == 32 || (mask << n) == 0;
}

// Byte swapping is its own inverse, so both directions share this. On a big-endian host the stored
// order is already host order and nothing changes. Only fMask and, for Tierkey specs, the two ID
// bytes are swapped; the other data bytes are left as a byte string.
void SwapSpec(TMediaSpec& spec) {
  if constexpr (std::endian::native == std::endian::little) {
    spec.fMask = MemUtil::Swap32(spec.fMask);
    if (spec.fType == kMediaSpecType_Tierkey) {
      const UInt8 b = spec.fData[0];
      spec.fData[0] = spec.fData[1];
      spec.fData[1] = b;
    }
  }
}

}  // namespace

const char* UMediaSpecUtils::GetMediaTypeString(UInt8 type) {
  // An out-of-range type signals and returns null instead of indexing past the table.
  if (type >= kMediaSpecTypeCount) {
    SIGNAL_("!(inType < (sizeof(s_pszTypeStrings)/sizeof(s_pszTypeStrings[0])))");
    return nullptr;
  }
  return NonEmpty(kTexts[type].type);
}

const char* UMediaSpecUtils::GetMediaTypePrefix(UInt8 type) {
  if (type >= kMediaSpecTypeCount) {
    SIGNAL_("!(inType < (sizeof(s_pszPrefixStrings)/sizeof(s_pszPrefixStrings[0])))");
    return nullptr;
  }
  return NonEmpty(kTexts[type].prefix);
}

const char* UMediaSpecUtils::GetMediaTypeDefault(UInt8 type) {
  if (type >= kMediaSpecTypeCount) {
    SIGNAL_("!(inType < (sizeof(s_pszDefaultStrings)/sizeof(s_pszDefaultStrings[0])))");
    return nullptr;
  }
  return NonEmpty(kTexts[type].def);
}

// Searches in type order with strcasecmp, so 'ip' and 'IP' both give 21. Rows with empty names
// never match, and 0 also means not found because row 0 has no name.
UInt8 UMediaSpecUtils::GetMediaTypeFromString(const char* text) {
  if (text == nullptr) return 0;
  for (UInt8 type = 0; type < kMediaSpecTypeCount; ++type) {
    const char* name = NonEmpty(kTexts[type].type);
    if (name != nullptr && strcasecmp(name, text) == 0) {
      return type;
    }
  }
  return 0;
}

// ---- writing ----

bool UMediaSpecUtils::SpecToString(const CMediaSpec& inSpec, char* outString) {
  if (outString == nullptr) {
    SIGNAL_("!(outString != 0)");
    return false;
  }
  if (!inSpec.IsValid()) {
    SIGNAL_("!(inSpec.IsValid())");
    return false;
  }
  // The buffer is emptied first, so every false return below leaves an empty string rather than
  // old contents.
  outString[0] = '\0';
  switch (inSpec.fClass) {
    case kMediaSpecClass_Protocol:
      switch (inSpec.fType) {
        case kMediaSpecType_EthernetProto: return FormatEthernetProto(inSpec, outString);
        case kMediaSpecType_LSAP: return FormatLSAP(inSpec, outString);
        case kMediaSpecType_SNAP: return FormatSNAP(inSpec, outString);
        case kMediaSpecType_Tierkey: {
          UInt16 id;
          // The ID is copied out with memcpy because fData is a plain byte array. It is used in
          // host order, the order NetworkToHostMediaSpec leaves it in.
          std::memcpy(&id, inSpec.fData, sizeof id);
          return UTierkeyUtils::GetShortName(id, outString);
        }
        default: return false;
      }
    case kMediaSpecClass_Address:
      switch (inSpec.fType) {
        case kMediaSpecType_EthernetAddr:
        case kMediaSpecType_TokenRingAddr: return FormatHardware(inSpec, outString);
        // A LAP address has no text form.
        case kMediaSpecType_LAPAddr: SIGNAL_("!(inSpec.fType != 12)"); return false;
        case kMediaSpecType_AppleTalkAddr: return FormatAppleTalk(inSpec, outString);
        case kMediaSpecType_IPAddr: return FormatIP(inSpec, outString);
        case kMediaSpecType_DECnetAddr: return FormatDECnet(inSpec, outString);
        case kMediaSpecType_IPv6Addr: return FormatIPv6(inSpec, outString);
        default: return false;
      }
    case kMediaSpecClass_Port:
      switch (inSpec.fType) {
        case kMediaSpecType_ATPort: return FormatATPort(inSpec, outString);
        case kMediaSpecType_IPPort: return FormatIPPort(inSpec, outString);
        case kMediaSpecType_NWPort: return FormatNWPort(inSpec, outString);
        default: return false;
      }
    default:
      return false;
  }
}

namespace {

// Text forms are written digit by digit: lists name tens of thousands of addresses at a
// time, and a formatted print costs several times the whole conversion.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Two upper-case hex digits.
char* PutHex(char* out, UInt8 value) {
  // The high nibble comes first, in upper case, so 0x0A writes '0A'. No NUL is written.
  out[0] = kHexDigits[value >> 4];
  out[1] = kHexDigits[value & 0x0F];
  return out + 2;
}

// The decimal digits of the value, without leading zeros.
char* PutDecimal(char* out, UInt32 value) {
  // Ten places hold the largest UInt32, 4294967295. Digits come out least significant first and
  // are copied back reversed. The do-while makes 0 write '0'. No NUL is written; callers end the
  // string.
  char digits[10];
  int count = 0;
  do {
    digits[count++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// Each byte as two hex digits, or "*" when its mask bit is clear.
void FormatBytes(const CMediaSpec& spec, UInt8 count, char separator, char* out) {
  for (UInt8 i = 0; i < count; ++i) {
    if (i > 0) *out++ = separator;
    // Byte i is given when mask bit 31-i is set. With count 2, bytes 08 00 and mask 0x80000000
    // write '08-*'.
    if ((spec.fMask & (0x80000000u >> i)) != 0) {
      out = PutHex(out, spec.fData[i]);
    } else {
      *out++ = '*';
    }
  }
  *out = '\0';
}

// The decimal number, or "*" when absent.
char* PutPart(char* out, bool present, UInt32 value) {
  if (present) return PutDecimal(out, value);
  *out = '*';
  return out + 1;
}

// "a.b" of two parts, each a decimal number or "*" when absent.
void FormatPair(bool hasFirst, UInt32 first, bool hasSecond, UInt32 second, char* out) {
  // FormatPair(true, 5, false, 0) writes '5.*'.
  out = PutPart(out, hasFirst, first);
  *out++ = '.';
  out = PutPart(out, hasSecond, second);
  *out = '\0';
}

}  // namespace

bool UMediaSpecUtils::FormatEthernetProto(const CMediaSpec& inSpec, char* outString) {
  SoftAssert_(inSpec.fClass == 1);
  SoftAssert_(inSpec.fType == 1);
  // Two bytes with '-' between them, the shape ParseHexGroups reads for two groups.
  FormatBytes(inSpec, 2, '-', outString);
  return true;
}

bool UMediaSpecUtils::FormatLSAP(const CMediaSpec& inSpec, char* outString) {
  SoftAssert_(inSpec.fClass == 1);
  SoftAssert_(inSpec.fType == 2);
  // Only bit 31 decides. Any other mask is expected to be 0 and writes '*'.
  if ((inSpec.fMask & 0x80000000u) != 0) {
    *PutHex(outString, inSpec.fData[0]) = '\0';
  } else {
    SoftAssert_(inSpec.fMask == 0);
    std::strcpy(outString, "*");
  }
  return true;
}

bool UMediaSpecUtils::FormatSNAP(const CMediaSpec& inSpec, char* outString) {
  SoftAssert_(inSpec.fClass == 1);
  SoftAssert_(inSpec.fType == 3);
  FormatBytes(inSpec, 5, '-', outString);
  return true;
}

bool UMediaSpecUtils::FormatHardware(const CMediaSpec& inSpec, char* outString) {
  SoftAssert_(inSpec.fClass == 2);
  SoftAssert_((inSpec.fType == 10) || (inSpec.fType == 11));
  FormatBytes(inSpec, 6, ':', outString);
  return true;
}

bool UMediaSpecUtils::FormatAppleTalk(const CMediaSpec& inSpec, char* outString) {
  SoftAssert_(inSpec.fClass == 2);
  SoftAssert_(inSpec.fType == 20);
  // The network is the big-endian 16-bit value in bytes 0-1 and the node is byte 2. Mask bits
  // 31-30 cover the network and bit 29 the node, as ParseAppleTalk sets them. Bytes 01 02 07 with
  // mask 0xE0000000 write '258.7'.
  const unsigned network = unsigned(inSpec.fData[0] << 8 | inSpec.fData[1]);
  const unsigned node = inSpec.fData[2];
  const UInt32 networkBits = inSpec.fMask & 0xC0000000u;
  const bool hasNode = (inSpec.fMask & 0x20000000u) != 0;
  // A network half-given has no text form.
  if (networkBits != 0 && networkBits != 0xC0000000u) {
    return true;
  }
  FormatPair(networkBits != 0, network, hasNode, node, outString);
  return true;
}

bool UMediaSpecUtils::FormatIP(const CMediaSpec& inSpec, char* outString) {
  SoftAssert_(inSpec.fClass == 2);
  SoftAssert_(inSpec.fType == 21);
  const UInt8* d = inSpec.fData;
  const UInt32 mask = inSpec.fMask;
  const UInt32 ones = LeadingOnes(mask);
  bool octetMask = true;
  for (int i = 0; i < 4; ++i) {
    // Byte i of the mask, top byte first, lines up with data byte i.
    const UInt8 m = UInt8(mask >> (24 - 8 * i));
    octetMask = octetMask && (m == 0 || m == 0xFF);
  }
  if (octetMask && !(IsPrefixMask(mask) && ones >= 1 && ones <= 31)) {
    // Every byte given, or whole bytes left open: the per-byte form reads back alike.
    char* out = outString;
    for (int i = 0; i < 4; ++i) {
      if (i > 0) *out++ = '.';
      if (((mask >> (24 - 8 * i)) & 0xFF) != 0) {
        out = PutDecimal(out, d[i]);
      } else {
        *out++ = '*';
      }
    }
    *out = '\0';
    return true;
  }
  UInt8 a[4];
  for (int i = 0; i < 4; ++i) {
    // Bits outside the mask are cleared so the network address is shown, as ParseIP stores it.
    a[i] = UInt8(d[i] & (mask >> (24 - 8 * i)));
  }
  char* out = outString;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) *out++ = '.';
    out = PutDecimal(out, a[i]);
  }
  *out++ = '/';
  out = PutDecimal(out, ones);
  *out = '\0';
  return true;
}

bool UMediaSpecUtils::FormatDECnet(const CMediaSpec& inSpec, char* outString) {
  SoftAssert_(inSpec.fClass == 2);
  SoftAssert_(inSpec.fType == 22);
  // The 16-bit value is little-endian in bytes 0-1, with the area in the top 6 bits and the node
  // in the low 10. Area 1, node 5 is 1029, stored 05 04 and written '1.5'. Mask bit 31 covers the
  // area and bit 30 the node.
  const unsigned value = unsigned(inSpec.fData[0] | (inSpec.fData[1] << 8));
  FormatPair((inSpec.fMask & 0x80000000u) != 0, (value >> 10) & 0x3F, (inSpec.fMask & 0x40000000u) != 0,
             value & 0x3FF, outString);
  return true;
}

bool UMediaSpecUtils::FormatIPv6(const CMediaSpec& inSpec, char* outString) {
  SoftAssert_(inSpec.fClass == 2);
  SoftAssert_(inSpec.fType == 24);
  char* out = outString;
  for (int i = 0; i < 8; ++i) {
    if (i > 0) *out++ = ':';
    // Group i (bytes 2i and 2i+1) is given by the bit pair starting at bit 31-2i. A given group is
    // written as four hex digits even though ParseIPv6 accepts one to four. The longest result is
    // 8*4+7 = 39 characters.
    const UInt32 nMask = 0xC0000000u >> (2 * i);
    if ((inSpec.fMask & nMask) == nMask) {
      out = PutHex(PutHex(out, inSpec.fData[2 * i]), inSpec.fData[2 * i + 1]);
    } else {
      SoftAssert_((nMask & inSpec.fMask) == 0);
      *out++ = '*';
    }
  }
  *out = '\0';
  return true;
}

bool UMediaSpecUtils::FormatATPort(const CMediaSpec& inSpec, char* outString) {
  SoftAssert_(inSpec.fClass == 3);
  SoftAssert_(inSpec.fType == 33);
  SoftAssert_(inSpec.fMask == 0x80000000);
  *PutDecimal(outString, inSpec.fData[0]) = '\0';
  return true;
}

bool UMediaSpecUtils::FormatIPPort(const CMediaSpec& inSpec, char* outString) {
  SoftAssert_(inSpec.fClass == 3);
  SoftAssert_(inSpec.fType == 34);
  SoftAssert_(inSpec.fMask == 0xC0000000);
  *PutDecimal(outString, UInt32(inSpec.fData[0] << 8 | inSpec.fData[1])) = '\0';
  return true;
}

bool UMediaSpecUtils::FormatNWPort(const CMediaSpec& inSpec, char* outString) {
  SoftAssert_(inSpec.fClass == 3);
  SoftAssert_(inSpec.fType == 35);
  SoftAssert_(inSpec.fMask == 0xC0000000);
  // Always '0x' followed by four hex digits, for example '0x12AB'. ParseNWPort reads this form
  // back because SkipPrefix removes the '0x'.
  outString[0] = '0';
  outString[1] = 'x';
  *PutHex(PutHex(outString + 2, inSpec.fData[0]), inSpec.fData[1]) = '\0';
  return true;
}

// ---- reading ----

bool UMediaSpecUtils::StringToSpec(const char* inString, UInt8 type, CMediaSpec& outSpec) {
  if (inString == nullptr) {
    SIGNAL_("!(inString != 0)");
    return false;
  }
  // Dispatch uses the type argument alone, and the Parse routine sets the class. Ethernet protocol
  // and SNAP share ParseHexGroups with 2 and 5 groups. AppleTalk and IP ports share
  // ParseDecimalPort with limits 255 and 65535. Tierkey has no parser and falls to the default.
  switch (type) {
    case kMediaSpecType_EthernetProto: return ParseHexGroups(inString, type, 2, outSpec);
    case kMediaSpecType_LSAP: return ParseLSAP(inString, outSpec);
    case kMediaSpecType_SNAP: return ParseHexGroups(inString, type, 5, outSpec);
    case kMediaSpecType_EthernetAddr:
    case kMediaSpecType_TokenRingAddr: return ParseHardware(inString, type, outSpec);
    case kMediaSpecType_AppleTalkAddr: return ParseAppleTalk(inString, outSpec);
    case kMediaSpecType_IPAddr: return ParseIP(inString, outSpec);
    case kMediaSpecType_DECnetAddr: return ParseDECnet(inString, outSpec);
    case kMediaSpecType_IPv6Addr: return ParseIPv6(inString, outSpec);
    case kMediaSpecType_ATPort: return ParseDecimalPort(inString, type, 255, outSpec);
    case kMediaSpecType_IPPort: return ParseDecimalPort(inString, type, 65535, outSpec);
    case kMediaSpecType_NWPort: return ParseNWPort(inString, outSpec);
    default:
      SIGNAL_("CNameTable::StringToSpec doesn't support this type.");
      return false;
  }
}

bool UMediaSpecUtils::ParseHexGroups(const char* text, UInt8 type, UInt8 groups,
                                     CMediaSpec& spec) {
  spec.Clear();
  const char* p = SkipPrefix(text);
  UInt32 mask = 0;
  for (UInt8 i = 0; i < groups; ++i) {
    // A group is '*' or exactly two hex digits, and the '-' after it is optional. So '0800',
    // '08-00' and '08-*' all read for two groups.
    if (*p == '*') {
      ++p;
    } else if (ReadHexByte(p, spec.fData[i])) {
      mask |= 0x80000000u >> i;
    } else {
      return false;
    }
    if (*p == '-') ++p;
  }
  // Leftover text is refused, for example a third group given for an Ethernet protocol.
  if (*p != '\0') return false;
  spec.fMask = mask;
  spec.fClass = kMediaSpecClass_Protocol;
  spec.fType = type;
  return true;
}

bool UMediaSpecUtils::ParseLSAP(const char* text, CMediaSpec& spec) {
  spec.Clear();
  const char* p = SkipPrefix(text);
  // '*' leaves fMask at 0, which FormatLSAP writes as '*'. One hex byte sets the type's mask.
  if (*p == '*') {
    spec.fMask = 0;
  } else if (ReadHexByte(p, spec.fData[0])) {
    spec.fMask = CMediaSpec::TypeMask(kMediaSpecType_LSAP);
  } else {
    return false;
  }
  spec.fClass = kMediaSpecClass_Protocol;
  spec.fType = kMediaSpecType_LSAP;
  return true;
}

bool UMediaSpecUtils::ParseHardware(const char* text, UInt8 type, CMediaSpec& spec) {
  spec.Clear();
  // No '$' or '0x' prefix is skipped here. The separator after each byte may be ':', '-', '.' or
  // absent, so '01:02:03:04:05:06' and '010203040506' read the same.
  const char* p = text;
  UInt32 mask = 0;
  for (int i = 0; i < 6; ++i) {
    if (*p == '*') {
      ++p;
    } else if (ReadHexByte(p, spec.fData[i])) {
      mask |= 0x80000000u >> i;
    } else {
      return false;
    }
    if (*p == ':' || *p == '-' || *p == '.') ++p;
  }
  if (*p != '\0') return false;
  spec.fMask = mask;
  spec.fClass = kMediaSpecClass_Address;
  spec.fType = type;
  return true;
}

bool UMediaSpecUtils::ParseAppleTalk(const char* text, CMediaSpec& spec) {
  spec.Clear();
  const char* p = text;
  UInt32 mask = 0;
  UInt32 value = 0;
  if (*p == '*') {
    ++p;
  } else if (ReadDecimal(p, 65535, value)) {
    spec.fData[0] = UInt8(value >> 8);
    spec.fData[1] = UInt8(value);
    mask |= 0xC0000000u;
  } else {
    return false;
  }
  // The '.' between the two parts is required. '*.*' gives mask 0.
  if (*p++ != '.') return false;
  if (*p == '*') {
    ++p;
  } else if (ReadDecimal(p, 255, value)) {
    spec.fData[2] = UInt8(value);
    mask |= 0x20000000u;
  } else {
    return false;
  }
  if (*p != '\0') return false;
  spec.fMask = mask;
  spec.fClass = kMediaSpecClass_Address;
  spec.fType = kMediaSpecType_AppleTalkAddr;
  return true;
}

bool UMediaSpecUtils::ParseIP(const char* text, CMediaSpec& spec) {
  spec.Clear();
  const char* p = text;
  UInt32 mask = 0;
  bool allNumbers = true;
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && *p++ != '.') return false;
    UInt32 value = 0;
    // A '*' leaves that byte out of the mask, while a number up to 255 puts the whole byte in.
    if (*p == '*') {
      ++p;
      allNumbers = false;
      continue;
    }
    if (*p >= '0' && *p <= '9') {
      if (!ReadDecimal(p, 255, value)) return false;
    }
    // An empty group reads as 0.
    spec.fData[i] = UInt8(value);
    mask |= 0xFF000000u >> (8 * i);
  }
  if (*p == '/') {
    ++p;
    if (!allNumbers) return false;
    UInt32 length = 0;
    if (!ReadDecimal(p, 0xFFFFFFFFu, length)) return false;
    // Lengths 0 and 32 are refused, which keeps the shift below between 1 and 31 bits.
    if (length < 1 || length > 31) return false;
    mask = ~0u << (32 - length);
    for (int i = 0; i < 4; ++i) {
      spec.fData[i] = UInt8(spec.fData[i] & (mask >> (24 - 8 * i)));
    }
    // Anything after the length is ignored.
  } else if (*p != '\0') {
    return false;
  }
  spec.fMask = mask;
  spec.fClass = kMediaSpecClass_Address;
  spec.fType = kMediaSpecType_IPAddr;
  return true;
}

bool UMediaSpecUtils::ParseDECnet(const char* text, CMediaSpec& spec) {
  spec.Clear();
  const char* p = text;
  UInt32 mask = 0;
  UInt32 area = 0;
  UInt32 node = 0;
  // The area (0-63) and the node (0-1023) may each be '*'. A part given as '*' stays 0 in the
  // packed value.
  if (*p == '*') {
    ++p;
  } else if (ReadDecimal(p, 63, area)) {
    mask |= 0x80000000u;
  } else {
    return false;
  }
  if (*p++ != '.') return false;
  if (*p == '*') {
    ++p;
  } else if (ReadDecimal(p, 1023, node)) {
    mask |= 0x40000000u;
  } else {
    return false;
  }
  if (*p != '\0') return false;
  // The largest value, 63*1024+1023 = 65535, fits 16 bits. It is stored low byte first, as
  // FormatDECnet reads it.
  const UInt32 value = area * 1024 + node;
  spec.fData[0] = UInt8(value);
  spec.fData[1] = UInt8(value >> 8);
  spec.fMask = mask;
  spec.fClass = kMediaSpecClass_Address;
  spec.fType = kMediaSpecType_DECnetAddr;
  return true;
}

// Eight ":"-separated groups, each "*" or one to four hex digits.
bool UMediaSpecUtils::ParseIPv6(const char* text, CMediaSpec& spec) {
  spec.Clear();
  const char* p = text;
  UInt32 mask = 0;
  for (int i = 0; i < 8; ++i) {
    if (i > 0 && *p++ != ':') return false;
    if (*p == '*') {
      ++p;
      continue;
    }
    unsigned value = 0;
    int digits = 0;
    // At most four hex digits are read. A fifth digit right after them fails the check below
    // instead of starting a new group, so '12345' is refused.
    for (int d; digits < 4 && (d = HexValue(*p)) >= 0; ++digits, ++p) {
      value = value * 16 + unsigned(d);
    }
    if (digits == 0 || HexValue(*p) >= 0) return false;
    // Each group is big-endian: '1a2b' stores 1A 2B.
    spec.fData[2 * i] = UInt8(value >> 8);
    spec.fData[2 * i + 1] = UInt8(value);
    mask |= 0xC0000000u >> (2 * i);
  }
  if (*p != '\0') return false;
  spec.fMask = mask;
  spec.fClass = kMediaSpecClass_Address;
  spec.fType = kMediaSpecType_IPv6Addr;
  return true;
}

bool UMediaSpecUtils::ParseDecimalPort(const char* text, UInt8 type, UInt32 limit,
                                       CMediaSpec& spec) {
  spec.Clear();
  const char* p = SkipPrefix(text);
  UInt32 value = 0;
  // Everything after the optional prefix must be digits within the limit. AT ports take one byte;
  // other ports take two big-endian bytes, so 8080 gives 1F 90.
  if (!ReadDecimal(p, limit, value) || *p != '\0') return false;
  if (type == kMediaSpecType_ATPort) {
    spec.fData[0] = UInt8(value);
  } else {
    spec.fData[0] = UInt8(value >> 8);
    spec.fData[1] = UInt8(value);
  }
  spec.fMask = CMediaSpec::TypeMask(type);
  spec.fClass = kMediaSpecClass_Port;
  spec.fType = type;
  return true;
}

bool UMediaSpecUtils::ParseNWPort(const char* text, CMediaSpec& spec) {
  spec.Clear();
  const char* p = SkipPrefix(text);
  for (int i = 0; i < 2; ++i) {
    // Exactly two hex bytes, each optionally followed by '-'. '0x12AB', '$12-AB' and '12AB' all
    // read the same.
    if (!ReadHexByte(p, spec.fData[i])) return false;
    if (*p == '-') ++p;
  }
  if (*p != '\0') return false;
  spec.fMask = CMediaSpec::TypeMask(kMediaSpecType_NWPort);
  spec.fClass = kMediaSpecClass_Port;
  spec.fType = kMediaSpecType_NWPort;
  return true;
}

void UMediaSpecUtils::NetworkToHostMediaSpec(TMediaSpec& spec) {
  // The Tierkey ID is recognised by the type byte, which needs no conversion.
  SwapSpec(spec);
}

void UMediaSpecUtils::HostToNetworkMediaSpec(TMediaSpec& spec) { SwapSpec(spec); }

// Wraps the C-string form as a Pascal string: a length byte, then the characters. A failed
// conversion gives an empty string.
void SpecToString(const CMediaSpec& spec, Str255 out) {
  char text[UMediaSpecUtils::kMaxSpecStringSize] = {0};
  if (!UMediaSpecUtils::SpecToString(spec, text)) {
    text[0] = '\0';
  }
  // strnlen caps the length at 255 so it fits in the length byte.
  std::size_t length = strnlen(text, 255);
  out[0] = UInt8(length);
  std::memcpy(out + 1, text, length);
}
