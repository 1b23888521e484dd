/*
 * Converts decode tags between the in-memory DECODE_TAG struct and the 16-byte big-endian header
 * of the tag stream. CDecodeTagReader walks a stream header by header. The CDecodeTag constructors
 * build tags whose style fields come from an op's data or label settings. CDecodeStream writes
 * headers, with or without inline data, through a buffer that grows in proportion to its length.
 */
#include "decode/CDecodeTag.h"

#include <cstring>

#include "decode/CDecodeOp.h"

// Multi-byte fields go most significant byte first: an nTagLength of 0x0102 becomes out[0] = 0x01
// and out[1] = 0x02.
void PackDecodeTag(const DECODE_TAG& tag, UInt8 out[kDecodeTagHeaderSize]) {
  out[0] = UInt8(tag.nTagLength >> 8);
  out[1] = UInt8(tag.nTagLength);
  out[2] = tag.nTagClass;
  out[3] = tag.nTagType;
  out[4] = tag.nDisplayType;
  out[5] = tag.nDisplayFlags;
  out[6] = tag.nColumn;
  out[7] = tag.nStyle;
  out[8] = UInt8(tag.nDataOffset >> 8);
  out[9] = UInt8(tag.nDataOffset);
  out[10] = UInt8(tag.nDataSize >> 8);
  out[11] = UInt8(tag.nDataSize);
  out[12] = UInt8(tag.nDataMask >> 24);
  out[13] = UInt8(tag.nDataMask >> 16);
  out[14] = UInt8(tag.nDataMask >> 8);
  out[15] = UInt8(tag.nDataMask);
}

void UnpackDecodeTag(const UInt8 in[kDecodeTagHeaderSize], DECODE_TAG& tag) {
  tag.nTagLength = UInt16((in[0] << 8) | in[1]);
  tag.nTagClass = in[2];
  tag.nTagType = in[3];
  tag.nDisplayType = in[4];
  tag.nDisplayFlags = in[5];
  tag.nColumn = in[6];
  tag.nStyle = in[7];
  tag.nDataOffset = UInt16((in[8] << 8) | in[9]);
  tag.nDataSize = UInt16((in[10] << 8) | in[11]);
  tag.nDataMask = (UInt32(in[12]) << 24) | (UInt32(in[13]) << 16) | (UInt32(in[14]) << 8) | in[15];
}

bool CDecodeTagReader::Next(DECODE_TAG& tag, const UInt8*& inlineData) {
  // Fewer than 16 bytes left cannot hold a header, so any trailing partial header ends the walk.
  if (mData == nullptr || mOffset >= mLength || mLength - mOffset < kDecodeTagHeaderSize) {
    return false;
  }
  UnpackDecodeTag(mData + mOffset, tag);
  UInt32 dataStart = mOffset + kDecodeTagHeaderSize;
  // Inline data running past the end moves the offset to the end, so every later call also returns
  // false.
  if (tag.nTagLength > mLength - dataStart) {
    mOffset = mLength;
    return false;
  }
  inlineData = tag.nTagLength > 0 ? mData + dataStart : nullptr;
  mOffset = dataStart + tag.nTagLength;
  return true;
}

CDecodeTag::CDecodeTag(UInt8 tagClass, UInt8 tagType, UInt8 displayType) {
  // Only the DECODE_TAG base is zeroed, so every field the other constructors leave alone starts
  // at 0.
  std::memset(static_cast<DECODE_TAG*>(this), 0, sizeof(DECODE_TAG));
  nTagClass = tagClass;
  nTagType = tagType;
  nDisplayType = displayType;
}

CDecodeTag::CDecodeTag(UInt8 tagClass, UInt8 tagType, UInt8 displayType, const CDecodeOp& op,
                       UInt16 offset, UInt16 size, UInt32 mask)
    : CDecodeTag(tagClass, tagType, displayType) {
  nDisplayFlags = op.m_nDataFlags;
  nColumn = op.m_nDataColumn;
  nStyle = op.m_nDataStyle;
  nDataOffset = offset;
  nDataSize = size;
  nDataMask = mask;
}

CDecodeTag::CDecodeTag(UInt8 tagClass, UInt8 tagType, UInt8 displayType, const CDecodeOp& op,
                       EFromLabel)
    : CDecodeTag(tagClass, tagType, displayType) {
  nDisplayFlags = op.m_nLabelFlags;
  nColumn = op.m_nLabelColumn;
  nStyle = op.m_nLabelStyle;
}

bool CDecodeStream::WriteBytes(const void* data, UInt32 size) {
  if (GetLength() / 2 > GetChunkSize()) {
    SetChunkSize(GetLength() / 2);
  }
  return CByteStream::WriteBytes(data, size);
}

void CDecodeStream::Write(const CDecodeTag& tag) {
  DECODE_TAG header = tag;
  // Forcing the length to 0 keeps a reader from treating the bytes that follow as this tag's
  // inline data.
  header.nTagLength = 0;
  UInt8 bytes[kDecodeTagHeaderSize];
  PackDecodeTag(header, bytes);
  WriteBytes(bytes, kDecodeTagHeaderSize);
}

void CDecodeStream::Write(const CDecodeTag& tag, const void* data, UInt32 length) {
  if (data == nullptr) {
    length = 0;
  }
  // nTagLength holds only 16 bits, so data beyond 65535 bytes is dropped rather than making the
  // length wrap.
  if (length > 0xFFFF) {
    length = 0xFFFF;
  }
  DECODE_TAG header = tag;
  header.nTagLength = UInt16(length);
  UInt8 bytes[kDecodeTagHeaderSize];
  PackDecodeTag(header, bytes);
  WriteBytes(bytes, kDecodeTagHeaderSize);
  if (length > 0) {
    WriteBytes(data, length);
  }
}
