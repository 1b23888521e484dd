/*
 * Converts name entries and groups to and from their big-endian stored records. An entry record
 * holds the media value in bytes 0–31, the name field at 32, color and the two dates at 96–107,
 * and the node type, resolve type, group and flags bytes at 108–111. A group record is the name
 * field followed by a zero word at 64. MakeFullSpec and CopyNameField build the media value and
 * name fields that entries are made from.
 */
#include "names/SNameTableEntry.h"

#include <cstring>

#include "packets/MediaSpecUtil.h"

namespace {

// Most significant byte first: a color 0x00BBGGRR is stored as 00 BB GG RR.
void PutU32(UInt8* out, UInt32 value) {
  out[0] = UInt8(value >> 24);
  out[1] = UInt8(value >> 16);
  out[2] = UInt8(value >> 8);
  out[3] = UInt8(value);
}

UInt32 GetU32(const UInt8* in) {
  return UInt32(in[0]) << 24 | UInt32(in[1]) << 16 | UInt32(in[2]) << 8 | UInt32(in[3]);
}

// A stored name field: up to the NUL, at most 63 characters.
void ReadNameField(char* field, const UInt8* in) {
  // strnlen stops at 63, so an unterminated stored name is cut there, and the memset always zeroes
  // at least the last byte of the field.
  const size_t length = strnlen(reinterpret_cast<const char*>(in), kMaxNameLength);
  std::memcpy(field, in, length);
  std::memset(field + length, 0, kNameFieldSize - length);
}

}  // namespace

CMediaSpec MakeFullSpec(UInt8 specClass, UInt8 specType, const UInt8* data) {
  CMediaSpec spec;
  // Clearing first leaves every data byte past the type's DataLength at zero, and leaves all data
  // zero when data is null.
  spec.Clear();
  spec.fClass = specClass;
  spec.fType = specType;
  spec.fMask = CMediaSpec::TypeMask(specType);
  const UInt16 length = CMediaSpec::DataLength(specType);
  if (data != nullptr && length != 0) {
    std::memcpy(spec.fData, data, length);
  }
  return spec;
}

void CopyNameField(char* field, const char* text) {
  // A null or empty text gives length 0, so only the NUL is written. memmove lets text overlap the
  // field.
  const size_t length = text == nullptr ? 0 : strnlen(text, kMaxNameLength);
  if (length > 0) {
    std::memmove(field, text, length);
  }
  field[length] = '\0';
}

void SNameTableEntry::WriteStored(UInt8* out) const {
  // The entry is converted through a copy, so fSpec itself stays in host order.
  TMediaSpec spec = fSpec;
  UMediaSpecUtils::HostToNetworkMediaSpec(spec);
  out[0] = spec.fClass;
  out[1] = spec.fType;
  out[2] = spec.fReserved[0];
  out[3] = spec.fReserved[1];
  std::memcpy(out + 4, &spec.fMask, 4);  // already big-endian
  std::memcpy(out + 8, spec.fData, sizeof spec.fData);
  // The name field is zeroed first, so the bytes after the name are zeros and a 63-character name
  // still ends in a NUL.
  std::memset(out + 32, 0, kNameFieldSize);
  std::memcpy(out + 32, fName, strnlen(fName, kMaxNameLength));
  PutU32(out + 96, fColor);
  PutU32(out + 100, fModDate);
  PutU32(out + 104, fUsedDate);
  out[108] = fNodeType;
  out[109] = fResolveType;
  out[110] = fGroup;
  out[111] = fFlags;
}

void SNameTableEntry::ReadStored(const UInt8* in) {
  TMediaSpec spec;
  spec.fClass = in[0];
  spec.fType = in[1];
  spec.fReserved[0] = in[2];
  spec.fReserved[1] = in[3];
  std::memcpy(&spec.fMask, in + 4, 4);
  std::memcpy(spec.fData, in + 8, sizeof spec.fData);
  UMediaSpecUtils::NetworkToHostMediaSpec(spec);
  fSpec = spec;
  ReadNameField(fName, in + 32);
  fColor = GetU32(in + 96);
  fModDate = GetU32(in + 100);
  fUsedDate = GetU32(in + 104);
  fNodeType = in[108];
  fResolveType = in[109];
  fGroup = in[110];
  fFlags = in[111];
}

void SNameGroup::WriteStored(UInt8* out) const {
  std::memset(out, 0, kNameFieldSize);
  std::memcpy(out, fName, strnlen(fName, kMaxNameLength));
  // The reserved word is written as zero whatever fReserved holds.
  PutU32(out + 64, 0);
}

void SNameGroup::ReadStored(const UInt8* in) {
  ReadNameField(fName, in);
  // The stored reserved bytes are not read; the field is reset to 0.
  fReserved = 0;
}
