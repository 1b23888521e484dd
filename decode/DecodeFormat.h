// Value texts shared by every renderer of a tag stream: the formatting functions, the
// EBCDIC table, the tag dump, and the reading of a tag's value from its inline data or
// from the packet, never beyond the bytes present.
#pragma once

#include <string>

#include "decode/CDecodeTag.h"
#include "decode/DecodeLib.h"

DECODE_RESULT FormatValueImp(char* out, SInt32 value, UInt32 mask, UInt8 size, UInt8 displayType,
                             UInt8 displayFlags);
DECODE_RESULT FormatOffsetImp(char* out, UInt16 offset, UInt16 size, UInt32 mask);
DECODE_RESULT FormatTimeStampToTimeImp(char* out, UInt8 timeFormat, UInt32 high, UInt32 low);
DECODE_RESULT FormatTimeStampToDateImp(char* out, UInt8 timeFormat, UInt32 high, UInt32 low);

UInt8 EbcdicToAscii(UInt8 c);

// The tag dump (text format 3).
DECODE_RESULT TagStreamToTagText(CDecodeLibRef* lib, const DECODE_TAG_STREAM* tags,
                                 DECODE_TEXT_STREAM* out);

namespace DecodeTagText {

// The packet bytes [offset, offset + size); null when they are not all present.
const UInt8* PacketBytes(const DECODE_PACKET* packet, UInt32 offset, UInt32 size);

// The full mask of a field of size bytes (0xFF, 0xFFFF, 0xFFFFFFFF).
UInt32 FullMask(UInt32 size);

// The bytes a name lookup reads for a PROTOCOL, ADDRESS or PORT field.
UInt32 LookupSize(const DECODE_TAG& tag);

// INT8, INT16, INT32 and PORT values: inline when nTagLength equals size, else from the
// packet (swapped for 2 and 4 bytes under flag 0x10 when swap is set), masked and shifted
// so that the mask's lowest bit is bit 0. False when the bytes are not there.
bool ReadInteger(const DECODE_TAG& tag, const UInt8* inlineData, const DECODE_PACKET* packet,
                 UInt32 size, bool swap, UInt32& value, UInt32& mask);

// The text of a PROTOCOL or ADDRESS tag; empty when its bytes are not there.
std::string ProtocolText(const DECODE_TAG& tag, const DECODE_PACKET* packet);
std::string AddressText(const DECODE_TAG& tag, const DECODE_PACKET* packet);
// The text of a TIME tag; msSeparator goes before the milliseconds of an IP time, and
// ntp asks for the calendar text of an NTP time.
std::string TimeText(const DECODE_TAG& tag, const UInt8* inlineData, const DECODE_PACKET* packet,
                     char msSeparator, bool ntp);
// The 64-bit value of an INT64 tag in decimal; empty for displays other than SIGNED and
// UNSIGNED or when the bytes are not there.
std::string Int64Text(const DECODE_TAG& tag, const UInt8* inlineData, const DECODE_PACKET* packet);

}  // namespace DecodeTagText
