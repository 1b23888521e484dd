// Media specifications: the one value type that names a protocol, an address or a port
// seen on the network, optionally with a mask that leaves parts of it open (a wildcard).
#pragma once

#include <cstring>

#include "platform/toolbox/MacTypes.h"

class CByteStream;

enum : UInt8 {
  kMediaSpecClass_Null = 0,
  kMediaSpecClass_Protocol = 1,
  kMediaSpecClass_Address = 2,
  kMediaSpecClass_Port = 3,
};

enum : UInt8 {
  kMediaSpecType_Null = 0,
  kMediaSpecType_EthernetProto = 1,
  kMediaSpecType_LSAP = 2,
  kMediaSpecType_SNAP = 3,
  kMediaSpecType_LAP = 4,
  kMediaSpecType_DDP = 5,
  kMediaSpecType_MACCtl = 6,
  kMediaSpecType_Tierkey = 9,
  kMediaSpecType_EthernetAddr = 10,
  kMediaSpecType_TokenRingAddr = 11,
  kMediaSpecType_LAPAddr = 12,
  kMediaSpecType_AppleTalkAddr = 20,
  kMediaSpecType_IPAddr = 21,
  kMediaSpecType_DECnetAddr = 22,
  kMediaSpecType_OtherAddr = 23,
  kMediaSpecType_IPv6Addr = 24,
  kMediaSpecType_Error = 32,
  kMediaSpecType_ATPort = 33,
  kMediaSpecType_IPPort = 34,
  kMediaSpecType_NWPort = 35,
};

// Number of type numbers (0 to 35) the tables cover.
constexpr UInt8 kMediaSpecTypeCount = 36;

// Data length of each type; unassigned numbers have 0.
inline constexpr UInt8 kMediaSpecDataLengths[kMediaSpecTypeCount] = {
    0, 2, 1, 5, 1, 1, 1, 0, 0, 2,   // 0-9
    6, 6, 6, 0, 0, 0, 0, 0, 0, 0,   // 10-19
    3, 4, 2, 0, 16, 0, 0, 0, 0, 0,  // 20-29
    0, 0, 1, 1, 2, 2,               // 30-35
};

// The plain 32-byte record. In memory the mask (and the Tierkey ID of type 9) is in host
// order; stored copies are big-endian (UMediaSpecUtils converts).
struct TMediaSpec {
  UInt8 fClass;
  UInt8 fType;
  UInt8 fReserved[2];
  UInt32 fMask;
  UInt8 fData[24];
};
static_assert(sizeof(TMediaSpec) == 32);

class CMediaSpec : public TMediaSpec {
 public:
  // Class and type 0 (invalid); the rest is not set.
  CMediaSpec() {
    fClass = kMediaSpecClass_Null;
    fType = kMediaSpecType_Null;
  }
  CMediaSpec(const CMediaSpec&) = default;
  CMediaSpec(const TMediaSpec& spec) : TMediaSpec(spec) {}  // NOLINT: plain copy
  // A mask of 0 takes the type's full mask; the type's data length of bytes is copied
  // from data. Inline: with a constant type the mask and the copy's length are constants.
  CMediaSpec(UInt8 specClass, UInt8 specType, UInt32 mask, const UInt8* data) {
    fClass = specClass;
    fType = specType;
    fMask = mask != 0 ? mask : TypeMask(specType);
    const UInt16 length = DataLength(specType);
    if (length != 0 && data != nullptr) {
      std::memcpy(fData, data, length);
    }
  }
  CMediaSpec& operator=(const CMediaSpec&) = default;
  CMediaSpec& operator=(const TMediaSpec& spec) {
    TMediaSpec::operator=(spec);
    return *this;
  }

  void Clear();
  // Class and type 0; mask and data kept.
  void Invalidate() {
    fClass = kMediaSpecClass_Null;
    fType = kMediaSpecType_Null;
  }
  bool IsValid() const { return fClass != 0 && fType != 0; }
  UInt16 GetDataLength() const { return DataLength(fType); }
  UInt32 GetTypeMask() const { return TypeMask(fType); }
  // The mask lacks at least one bit of the type's full mask.
  bool IsWildcard() const {
    const UInt32 full = GetTypeMask();
    return (fMask & full) != full;
  }

  // Class, type and mask equal, and the type's data bytes equal.
  bool operator==(const CMediaSpec& other) const;
  bool operator!=(const CMediaSpec& other) const { return !(*this == other); }
  // Positive when other sorts after this one: types, then masks (32-bit difference),
  // then data bytes.
  SInt32 Compare(const CMediaSpec& other) const;
  // True when the two match under both masks.
  bool CompareWithMask(const CMediaSpec& other) const;
  // Sum of the type's data bytes.
  UInt32 CalculateHash() const;
  // Two lines of text: class, type and mask; then all 24 data bytes in hex.
  void Dump(CByteStream& stream) const;

  static constexpr UInt16 DataLength(UInt8 type) {
    return type < kMediaSpecTypeCount ? kMediaSpecDataLengths[type] : 0;
  }
  static constexpr UInt32 TypeMask(UInt8 type) {
    switch (type) {
      case kMediaSpecType_EthernetProto: return 0xC0000000;
      case kMediaSpecType_LSAP: return 0x80000000;
      case kMediaSpecType_SNAP: return 0xF8000000;
      case kMediaSpecType_Tierkey: return 0xC0000000;
      case kMediaSpecType_EthernetAddr: return 0xFC000000;
      case kMediaSpecType_TokenRingAddr: return 0xFC000000;
      case kMediaSpecType_AppleTalkAddr: return 0xE0000000;
      case kMediaSpecType_IPAddr: return 0xFFFFFFFF;
      case kMediaSpecType_DECnetAddr: return 0xC0000000;
      case kMediaSpecType_IPv6Addr: return 0xFFFF0000;
      case kMediaSpecType_ATPort: return 0x80000000;
      case kMediaSpecType_IPPort: return 0xC0000000;
      case kMediaSpecType_NWPort: return 0xC0000000;
      default: {
        // One bit per data byte from bit 31 down.
        UInt32 mask = 0;
        for (UInt16 i = 0; i < DataLength(type) && i < 32; ++i) {
          mask |= 0x80000000u >> i;
        }
        return mask;
      }
    }
  }
};
