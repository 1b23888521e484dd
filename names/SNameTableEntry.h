// The name entry and group records of the name table, and their stored forms: the
// 112-byte entry and the 68-byte group record, big-endian, as the preferences blocks
// hold them.
#pragma once

#include "packets/MediaSpec.h"
#include "platform/toolbox/MacTypes.h"

// A name field: at most 63 characters and the NUL.
constexpr UInt32 kNameFieldSize = 64;
constexpr UInt32 kMaxNameLength = kNameFieldSize - 1;

// The group of an entry: 1-based; kNoGroup for none, so at most 254 groups.
constexpr UInt8 kNoGroup = 255;
constexpr UInt32 kMaxGroupCount = 254;

enum : UInt8 {
  kNodeType_Unknown = 0,
  kNodeType_Workstation = 1,
  kNodeType_Server = 2,
  kNodeType_Router = 3,
  kNodeType_Switch = 4,
  kNodeType_Repeater = 5,
  kNodeType_Printer = 6,
  kNodeType_AccessPoint = 7,
};

// The high nibble of fResolveType: how the name was obtained; the low nibble: its source.
enum : UInt8 {
  kResolveType_Unknown = 0x00,
  kResolveType_Active = 0x10,
  kResolveType_Passive = 0x20,
  kResolveType_User = 0x30,
  kResolveType_Plugin = 0x40,
  kResolveType_Wildcard = 0x60,
  kResolveType_None = 0xE0,
  kResolveType_All = 0xF0,
  kResolveTypeMask = 0xF0,
  kResolveSourceMask = 0x0F,
  kResolveSource_Unknown = 0,
  kResolveSource_IP = 1,
  kResolveSource_AppleTalk = 2,
};

enum : UInt8 {
  kNameFlag_Removed = 0x01,
  kNameFlag_Derived = 0x02,
};

// A media value with all 32 bytes set: class, type, the type's full mask and its data
// bytes (zeros when data is null).
CMediaSpec MakeFullSpec(UInt8 specClass, UInt8 specType, const UInt8* data);

// Copies at most 63 characters of text and a NUL into a name field; null gives "".
void CopyNameField(char* field, const char* text);

struct SNameTableEntry {
  static constexpr UInt32 kStoredSize = 112;

  CMediaSpec fSpec;
  char fName[kNameFieldSize];
  UInt32 fColor;     // 0x00BBGGRR
  UInt32 fModDate;   // seconds since 1970 UTC
  UInt32 fUsedDate;  // seconds since 1970 UTC
  UInt8 fNodeType;
  UInt8 fResolveType;
  UInt8 fGroup;
  UInt8 fFlags;

  // Only the media value is made (empty); every creator fills the other fields.
  SNameTableEntry() = default;

  void SetName(const char* text) { CopyNameField(fName, text); }

  // The stored record. Reading cuts an unterminated name at 63 characters.
  void WriteStored(UInt8* out) const;
  void ReadStored(const UInt8* in);
};
static_assert(sizeof(SNameTableEntry) == SNameTableEntry::kStoredSize);

struct SNameGroup {
  static constexpr UInt32 kStoredSize = 68;

  char fName[kNameFieldSize];
  UInt32 fReserved;  // always 0

  void WriteStored(UInt8* out) const;
  void ReadStored(const UInt8* in);
};
static_assert(sizeof(SNameGroup) == SNameGroup::kStoredSize);
