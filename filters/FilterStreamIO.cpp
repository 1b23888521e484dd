/*
 * Reads and writes integers most significant byte first, and media spec records in network form,
 * over a CByteStream. Each read fetches all of its bytes into a local first, so a short stream
 * returns false and leaves out untouched.
 */
#include "filters/FilterStreamIO.h"

#include "packets/MediaSpecUtil.h"

namespace FilterStreamIO {

bool ReadU8(const CByteStream& in, UInt8& out) { return in.ReadBytes(&out, 1); }

bool ReadU16(const CByteStream& in, UInt16& out) {
  UInt8 b[2];
  if (!in.ReadBytes(b, 2)) {
    return false;
  }
  // The bytes 0x12 0x34 give 0x1234.
  out = UInt16((UInt16(b[0]) << 8) | b[1]);
  return true;
}

bool ReadU32(const CByteStream& in, UInt32& out) {
  UInt8 b[4];
  if (!in.ReadBytes(b, 4)) {
    return false;
  }
  out = (UInt32(b[0]) << 24) | (UInt32(b[1]) << 16) | (UInt32(b[2]) << 8) | b[3];
  return true;
}

bool ReadSpec(const CByteStream& in, TMediaSpec& out) {
  // The record is converted in a local, and out is assigned only after the read succeeds.
  TMediaSpec spec;
  if (!in.ReadBytes(&spec, sizeof spec)) {
    return false;
  }
  UMediaSpecUtils::NetworkToHostMediaSpec(spec);
  out = spec;
  return true;
}

void WriteU8(CByteStream& out, UInt8 value) { out.WriteBytes(&value, 1); }

void WriteU16(CByteStream& out, UInt16 value) {
  const UInt8 b[2] = {UInt8(value >> 8), UInt8(value)};
  out.WriteBytes(b, 2);
}

void WriteU32(CByteStream& out, UInt32 value) {
  const UInt8 b[4] = {UInt8(value >> 24), UInt8(value >> 16), UInt8(value >> 8), UInt8(value)};
  out.WriteBytes(b, 4);
}

void WriteSpec(CByteStream& out, const TMediaSpec& spec) {
  // The conversion works on a copy, so the caller's record stays in host form.
  TMediaSpec stored = spec;
  UMediaSpecUtils::HostToNetworkMediaSpec(stored);
  out.WriteBytes(&stored, sizeof stored);
}

}  // namespace FilterStreamIO
