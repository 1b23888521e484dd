/*
 * Compares, matches, hashes and dumps media specs. Every operation but Dump reads only the type's
 * data length of bytes from fData, so bytes beyond it never affect equality, order, matching or
 * hash. Matching uses per-type masks. Generic types give one mask bit per data byte from bit 31
 * down. IP addresses are masked bit by bit, and DECnet addresses use the top two mask bits.
 */
#include "packets/MediaSpec.h"

#include <cstdio>
#include <cstring>

#include "foundation/ByteStream.h"

namespace {

const char* const kClassNames[] = {"kMediaSpecClass_Null", "kMediaSpecClass_Protocol",
                                   "kMediaSpecClass_Address", "kMediaSpecClass_Port"};

const char* TypeName(UInt8 type) {
  switch (type) {
    case kMediaSpecType_Null: return "kMediaSpecType_Null";
    case kMediaSpecType_EthernetProto: return "kMediaSpecType_EthernetProto";
    case kMediaSpecType_LSAP: return "kMediaSpecType_LSAP";
    case kMediaSpecType_SNAP: return "kMediaSpecType_SNAP";
    case kMediaSpecType_LAP: return "kMediaSpecType_LAP";
    case kMediaSpecType_DDP: return "kMediaSpecType_DDP";
    case kMediaSpecType_MACCtl: return "kMediaSpecType_MACCtl";
    case kMediaSpecType_Tierkey: return "kMediaSpecType_Tierkey";
    case kMediaSpecType_EthernetAddr: return "kMediaSpecType_EthernetAddr";
    case kMediaSpecType_TokenRingAddr: return "kMediaSpecType_TokenRingAddr";
    case kMediaSpecType_LAPAddr: return "kMediaSpecType_LAPAddr";
    case kMediaSpecType_AppleTalkAddr: return "kMediaSpecType_AppleTalkAddr";
    case kMediaSpecType_IPAddr: return "kMediaSpecType_IPAddr";
    case kMediaSpecType_DECnetAddr: return "kMediaSpecType_DECnetAddr";
    case kMediaSpecType_OtherAddr: return "kMediaSpecType_OtherAddr";
    case kMediaSpecType_IPv6Addr: return "kMediaSpecType_IPv6Addr";
    case kMediaSpecType_Error: return "kMediaSpecType_Error";
    case kMediaSpecType_ATPort: return "kMediaSpecType_ATPort";
    case kMediaSpecType_IPPort: return "kMediaSpecType_IPPort";
    case kMediaSpecType_NWPort: return "kMediaSpecType_NWPort";
    default: return "INVALID";
  }
}

UInt32 LoadBE32(const UInt8* p) {
  return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
}

}  // namespace

void CMediaSpec::Clear() { std::memset(static_cast<TMediaSpec*>(this), 0, sizeof(TMediaSpec)); }

bool CMediaSpec::operator==(const CMediaSpec& other) const {
  return fClass == other.fClass && fType == other.fType && fMask == other.fMask &&
         std::memcmp(fData, other.fData, GetDataLength()) == 0;
}

SInt32 CMediaSpec::Compare(const CMediaSpec& other) const {
  if (fType != other.fType) {
    // Differences are other minus this, so a positive result means other sorts later.
    return SInt32(other.fType) - SInt32(fType);
  }
  if (fMask != other.fMask) {
    // Taken modulo 2^32 and read as signed: other 0xFFFFFFFF against this 0 gives -1.
    return SInt32(UInt32(other.fMask - fMask));
  }
  for (UInt16 i = 0; i < GetDataLength(); ++i) {
    if (other.fData[i] != fData[i]) {
      return SInt32(other.fData[i]) - SInt32(fData[i]);
    }
  }
  return 0;
}

bool CMediaSpec::CompareWithMask(const CMediaSpec& other) const {
  if (fClass != other.fClass || fType != other.fType) {
    return false;
  }
  if (fType == kMediaSpecType_DECnetAddr) {
    // The top two bits of both masks, ANDed, pick the value bits. Any other result leaves
    // valueMask 0, so every pair matches.
    const UInt16 m = UInt16((fMask >> 16) & (other.fMask >> 16));
    UInt16 valueMask = 0;
    if (m == 0xC000) {
      valueMask = 0xFFFF;
    } else if (m == 0x8000) {
      valueMask = 0xFC00;
    } else if (m == 0x4000) {
      valueMask = 0x03FF;
    }
    // Low byte first: bytes 0x34 0x12 give 0x1234.
    const UInt16 a = UInt16(fData[0] | (fData[1] << 8));
    const UInt16 b = UInt16(other.fData[0] | (other.fData[1] << 8));
    return (a & valueMask) == (b & valueMask);
  }
  if (fType == kMediaSpecType_IPAddr) {
    const UInt32 m = fMask & other.fMask;
    // Read big-endian so that mask bit 31 covers the first address byte: mask 0xFFFFFF00 ignores
    // the last.
    return (LoadBE32(fData) & m) == (LoadBE32(other.fData) & m);
  }
  const UInt32 both = fMask & other.fMask;
  for (UInt16 i = 0; i < GetDataLength(); ++i) {
    // Bit 31 - i gates byte i, and a byte is compared only when both masks keep it.
    if ((both & (0x80000000u >> i)) != 0 && fData[i] != other.fData[i]) {
      return false;
    }
  }
  return true;
}

UInt32 CMediaSpec::CalculateHash() const {
  UInt32 sum = 0;
  for (UInt16 i = 0; i < GetDataLength(); ++i) {
    // A plain byte sum: class, type and mask do not enter the hash.
    sum += fData[i];
  }
  return sum;
}

void CMediaSpec::Dump(CByteStream& stream) const {
  // Big enough for either line; the data line needs 5 + 24 * 3 + 2 = 79 bytes.
  char line[160];
  std::snprintf(line, sizeof line, "class=%s,type=%s,mask=0x%8.8X\n",
                fClass < 4 ? kClassNames[fClass] : "INVALID", TypeName(fType),
                static_cast<unsigned>(fMask));
  stream.Write(line);
  char* p = line;
  // snprintf returns the characters written, so p advances; each size leaves room for the
  // terminator that the next call overwrites.
  p += std::snprintf(p, 6, "data=");
  for (UInt8 byte : fData) {
    p += std::snprintf(p, 4, "%2.2X ", byte);
  }
  std::snprintf(p, 2, "\n");
  stream.Write(line);
}
