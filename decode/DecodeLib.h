// The decoder library's flat interface: every entry point is an unmangled Dcod function
// over plain records, and every outcome a DECODE_RESULT code. The library throws nothing
// of its own; only a writer that cannot grow its buffer lets its exception (the integer
// -1) pass through.
#pragma once

#include "platform/toolbox/MacTypes.h"

struct FSSpec;
class CDecodeOp;
class CDecodeLibRef;

using DECODE_RESULT = UInt32;

enum : DECODE_RESULT {
  kDecodeNoErr = 0,
  kDecodeErrBadArgument = 0x01000001,
  kDecodeErrIndexFile = 0x01000002,
  kDecodeErrSyntax = 0x01000003,
  kDecodeErrNotFound = 0x02000001,
  kDecodeErrStringMissing = 0x02000002,
  kDecodeErrChecksumMedia = 0x02000004,
  kDecodeErrDivideByZero = 0x02000005,
  kDecodeErrBadGlobal = 0x02000006,
  // One packet's decode met a bound on its work, its calls or its tags (a decoder that
  // loops without end). DcodPacketToTagStream hands out the tags written until then,
  // ending in a line that says where the decode stopped, and returns 0.
  kDecodeErrLimit = 0x02000007,
  // Interpreter control codes; they never reach the library's callers.
  kDecodeEndOfDecoder = 0x04000001,
  kDecodeOutOfData = 0x04000002,
  kDecodeJump = 0x04000004,
};

constexpr UInt32 kDecodeLibVersion = 0x01020004;

// Media types of DECODE_PACKET.
enum : UInt8 { kDecodeMediaEthernet = 1, kDecodeMediaTokenRing = 2, kDecodeMedia80211 = 3 };

// Decode option bits.
enum : UInt32 {
  kDecodeOptionGenericOnly = 0x01,
  kDecodeOptionEbcdicDumps = 0x02,
  kDecodeOptionByteRanges = 0x04,
  kDecodeOptionAskAtChoice = 0x08,
  kDecodeOptionSendDecoders = 0x10,
};

// Text format byte: the low six bits select the format, the high bits ask for the
// header and the footer.
enum : UInt8 {
  kDecodeTextPlain = 1,
  kDecodeTextRTF = 2,
  kDecodeTextTagDump = 3,
  kDecodeTextXHTML = 4,
  kDecodeTextFormatMask = 0x3F,
  kDecodeTextWithFooter = 0x40,
  kDecodeTextWithHeader = 0x80,
};

// Time stamp form 3: microseconds since 1904-01-01 local time.
constexpr UInt8 kDecodeTimeFormatMicroseconds1904 = 3;

struct DECODE_PACKET {
  UInt8 nMediaType;
  UInt8 nTimeFormat;
  UInt8 nFlags;
  UInt8 nStatus;
  UInt16 nPacketLength;  // on the wire, frame check sequence included
  UInt16 nActualLength;  // bytes present at pData; every bounds check uses it
  UInt64 nTimeStamp;
  const UInt8* pData;
};

struct DECODE_TAG_STREAM {
  UInt8* pData;  // malloc'ed by the library, freed with DcodFreeTagStream
  UInt32 nLength;
  char szDecoderName[256];  // decoder chosen at a choice point; "?" when none was
};

struct DECODE_TEXT_STREAM {
  char* pData;  // NUL-terminated, malloc'ed by the library, freed with DcodFreeTextStream
  UInt32 nLength;  // NUL included
};

// The cursor and globals handed to the user-op callback and taken back from it.
struct DECODE_USER_STATE {
  UInt32 nOptions;
  const DECODE_PACKET* pPacket;
  UInt16 nOffset;
  UInt8 nBitOffset;
  UInt8 bPrevTest;
  SInt32 nGlobals[32];
};

using DecodeNameLookupProc = UInt8 (*)(UInt8 tagClass, UInt8 tagType, const UInt8* fieldBytes,
                                       UInt32* colourOut, char* nameOut);
using DecodeChooseDecoderProc = SInt16 (*)(SInt16 count, const char* names, SInt16 defaultRow);
using DecodeUserOpProc = UInt32 (*)(const CDecodeOp& op, DECODE_USER_STATE* state,
                                    DECODE_TAG_STREAM* out);

struct DECODE_CALLBACKS {
  DecodeNameLookupProc pNameLookupProc;
  DecodeChooseDecoderProc pChooseDecoderProc;
  DecodeUserOpProc pUserOpProc;
};

struct DECODE_FILE_INFO {
  UInt32 nVersion;
  UInt32 nSize;
  char szName[256];
};

extern "C" {
UInt32 DcodGetLibVersion();
DECODE_RESULT DcodLoadDecoders(const FSSpec* folder, CDecodeLibRef** out);
DECODE_RESULT DcodUnloadDecoders(CDecodeLibRef* lib);
DECODE_RESULT DcodResetState(CDecodeLibRef* lib);
DECODE_RESULT DcodPacketToTagStream(CDecodeLibRef* lib, const DECODE_PACKET* packet,
                                    UInt32 options, DECODE_TAG_STREAM* out);
DECODE_RESULT DcodAllocTagStream(DECODE_TAG_STREAM* stream, UInt32 size);
DECODE_RESULT DcodFreeTagStream(DECODE_TAG_STREAM* stream);
DECODE_RESULT DcodInterpretTagStream(CDecodeLibRef* lib, UInt8 format,
                                     const DECODE_PACKET* packet, UInt32 options,
                                     const DECODE_TAG_STREAM* tags, DECODE_TEXT_STREAM* out);
DECODE_RESULT DcodFormatTextHeader(UInt8 format, DECODE_TEXT_STREAM* out);
DECODE_RESULT DcodFormatTextFooter(UInt8 format, DECODE_TEXT_STREAM* out);
DECODE_RESULT DcodFreeTextStream(DECODE_TEXT_STREAM* stream);
DECODE_RESULT DcodFormatValue(char* out, SInt32 value, UInt32 mask, UInt8 size,
                              UInt8 displayType, UInt8 displayFlags);
DECODE_RESULT DcodFormatOffset(char* out, UInt16 offset, UInt16 size, UInt32 mask);
DECODE_RESULT DcodFormatTimeStampToTime(char* out, UInt8 timeFormat, UInt32 high, UInt32 low);
DECODE_RESULT DcodFormatTimeStampToDate(char* out, UInt8 timeFormat, UInt32 high, UInt32 low);
DECODE_RESULT DcodGetCallbacks(CDecodeLibRef* lib, DECODE_CALLBACKS* out);
DECODE_RESULT DcodSetCallbacks(CDecodeLibRef* lib, DECODE_CALLBACKS* callbacks);
DECODE_RESULT DcodCountDecodeFiles(CDecodeLibRef* lib, UInt32* out);
DECODE_RESULT DcodGetDecodeFileInfo(CDecodeLibRef* lib, UInt32 index, DECODE_FILE_INFO* out);
}
