// The tag record of the decode tag stream, its code tables, the tag and the tag writer.
// A tag is a 16-byte big-endian header followed by nTagLength bytes of inline data.
#pragma once

#include "foundation/ByteStream.h"
#include "platform/toolbox/MacTypes.h"

class CDecodeOp;

enum DECODE_TAG_CLASS : UInt8 {
  DECODE_TAG_CLASS_UNINIT = 0,
  DECODE_TAG_CLASS_ENDLINE = 1,
  DECODE_TAG_CLASS_STRING = 2,
  DECODE_TAG_CLASS_VALUE = 3,
  DECODE_TAG_CLASS_PROTOCOL = 4,
  DECODE_TAG_CLASS_ADDRESS = 5,
  DECODE_TAG_CLASS_TIME = 6,
  DECODE_TAG_CLASS_DATADUMP = 7,
  DECODE_TAG_CLASS_PORT = 8,
};

enum DECODE_TAG_TYPE : UInt8 {
  DECODE_TAG_TYPE_UNINIT = 0,
  DECODE_TAG_TYPE_RAW_STRING = 1,
  DECODE_TAG_TYPE_CSTRING = 2,
  DECODE_TAG_TYPE_PSTRING = 3,
  DECODE_TAG_TYPE_INT8 = 10,
  DECODE_TAG_TYPE_INT16 = 11,
  DECODE_TAG_TYPE_INT32 = 12,
  DECODE_TAG_TYPE_INT64 = 13,
  DECODE_TAG_TYPE_OSTYPE = 14,
  DECODE_TAG_TYPE_PROTO_ETHERNET = 20,
  DECODE_TAG_TYPE_PROTO_LSAP = 21,
  DECODE_TAG_TYPE_PROTO_SNAP = 22,
  DECODE_TAG_TYPE_ADDR_ETHERNET = 30,
  DECODE_TAG_TYPE_ADDR_TOKENRING = 31,
  DECODE_TAG_TYPE_ADDR_IPV4 = 32,
  DECODE_TAG_TYPE_ADDR_IPV6 = 33,
  DECODE_TAG_TYPE_ADDR_ATALK1 = 34,
  DECODE_TAG_TYPE_ADDR_ATALK2 = 35,
  DECODE_TAG_TYPE_ADDR_ATALK3 = 36,
  DECODE_TAG_TYPE_ADDR_ATALK4 = 37,
  DECODE_TAG_TYPE_ANSITIME = 40,
  DECODE_TAG_TYPE_IPTIME = 41,
  DECODE_TAG_TYPE_AFPTIME = 42,
  DECODE_TAG_TYPE_NTPTIME = 43,
  DECODE_TAG_TYPE_IPPORT = 50,
  DECODE_TAG_TYPE_NWPORT = 51,
};

enum DECODE_DISPLAY_TYPE : UInt8 {
  DECODE_DISPLAY_TYPE_UNSPECIFIED = 0,
  DECODE_DISPLAY_TYPE_BINARY = 1,
  DECODE_DISPLAY_TYPE_SIGNED_DECIMAL = 2,
  DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL = 3,
  DECODE_DISPLAY_TYPE_HEX = 4,
  DECODE_DISPLAY_TYPE_ASCII = 5,
  DECODE_DISPLAY_TYPE_EBCDIC = 6,
  DECODE_DISPLAY_TYPE_UNICODE = 7,
};

// nDisplayFlags bits.
enum : UInt8 {
  kDecodeFlagNewLine = 0x01,  // set from the ops' own flags; no renderer reads it
  kDecodeFlagAbsoluteColumn = 0x02,
  kDecodeFlagNoRadixPrefix = 0x04,
  kDecodeFlagClearBit7 = 0x08,
  kDecodeFlagLittleEndian = 0x10,
};

// Text styles.
enum : UInt8 {
  kDecodeStylePlain = 0,
  kDecodeStyleLayer = 1,
  kDecodeStyleData = 2,
  kDecodeStyleHeader = 3,
  kDecodeStyleMessage = 4,
  kDecodeStyleDump = 5,
  kDecodeStyleDebug = 6,
  kDecodeStyleOffset = 7,
  kDecodeStyleEmpty = 8,  // only on an empty UNINIT tag
};

constexpr UInt32 kDecodeTagHeaderSize = 16;

struct DECODE_TAG {
  UInt16 nTagLength;
  UInt8 nTagClass;
  UInt8 nTagType;
  UInt8 nDisplayType;
  UInt8 nDisplayFlags;
  UInt8 nColumn;
  UInt8 nStyle;
  UInt16 nDataOffset;
  UInt16 nDataSize;
  UInt32 nDataMask;
};

// The 16-byte stream form of a header, big-endian.
void PackDecodeTag(const DECODE_TAG& tag, UInt8 out[kDecodeTagHeaderSize]);
void UnpackDecodeTag(const UInt8 in[kDecodeTagHeaderSize], DECODE_TAG& tag);

// Walks a tag stream. A header or inline data that would run past the stream's end ends
// the walk, so a damaged stream is never read beyond its length.
class CDecodeTagReader {
 public:
  CDecodeTagReader(const UInt8* data, UInt32 length) : mData(data), mLength(length) {}

  // The next tag and its inline data (null when nTagLength is 0); false at the end.
  bool Next(DECODE_TAG& tag, const UInt8*& inlineData);
  UInt32 GetOffset() const { return mOffset; }

 private:
  const UInt8* mData;
  UInt32 mLength;
  UInt32 mOffset = 0;
};

class CDecodeTag : public DECODE_TAG {
 public:
  enum EFromLabel { kFromLabel };

  CDecodeTag(UInt8 tagClass, UInt8 tagType, UInt8 displayType);
  // Display flags, column and style from the op's data style.
  CDecodeTag(UInt8 tagClass, UInt8 tagType, UInt8 displayType, const CDecodeOp& op,
             UInt16 offset, UInt16 size, UInt32 mask);
  // Display flags, column and style from the op's label style; no packet bytes.
  CDecodeTag(UInt8 tagClass, UInt8 tagType, UInt8 displayType, const CDecodeOp& op,
             EFromLabel);
};

// The tag writer.
class CDecodeStream : public CByteStream {
 public:
  CDecodeStream() = default;
  ~CDecodeStream() override = default;

  // The header alone, nTagLength forced to 0.
  void Write(const CDecodeTag& tag);
  // The header with nTagLength = length, then the data (at most 65535 bytes are kept).
  void Write(const CDecodeTag& tag, const void* data, UInt32 length);
  // Grows the buffer by half its size at a time, so that a long stream is not copied
  // over and over.
  bool WriteBytes(const void* data, UInt32 size) override;
};

// A plain record that nothing in the system builds.
struct SDecodeStreamSpec {
  SDecodeStreamSpec() = default;
  SDecodeStreamSpec(UInt8 a, UInt8 b, UInt16 c, UInt16 d) : m_nA(a), m_nB(b), m_nC(c), m_nD(d) {}

  UInt8 m_nA = 0;
  UInt8 m_nB = 0;
  UInt16 m_nC = 0;
  UInt16 m_nD = 0;
  UInt16 m_nE = 0;
};
