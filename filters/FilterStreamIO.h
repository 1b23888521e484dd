// Big-endian fields of the filter stream forms, read from and written to a CByteStream.
// A read that the stream cannot satisfy answers false and leaves the field alone.
#pragma once

#include "foundation/ByteStream.h"
#include "packets/MediaSpec.h"
#include "platform/toolbox/MacTypes.h"

namespace FilterStreamIO {

bool ReadU8(const CByteStream& in, UInt8& out);
bool ReadU16(const CByteStream& in, UInt16& out);
bool ReadU32(const CByteStream& in, UInt32& out);
// A 32-byte record in its stored (network) form, converted to host form.
bool ReadSpec(const CByteStream& in, TMediaSpec& out);

void WriteU8(CByteStream& out, UInt8 value);
void WriteU16(CByteStream& out, UInt16 value);
void WriteU32(CByteStream& out, UInt32 value);
// The record in its stored (network) form.
void WriteSpec(CByteStream& out, const TMediaSpec& spec);

// The bytes left after the marker.
inline UInt32 Remaining(const CByteStream& in) {
  return in.GetMarker() < in.GetLength() ? in.GetLength() - in.GetMarker() : 0;
}

}  // namespace FilterStreamIO
