/*
 * Holds a packet value test: size, 4-byte value and mask, offset, operator and flags. It copies,
 * compares, formats and streams them. The stream layout is a 16-bit size, four value bytes, four
 * mask bytes, a 16-bit offset, an operator byte and a flags byte, and WriteData emits that same
 * order. The text getters use the size to choose 2, 4 or otherwise 1 byte through OVMValue's Get,
 * and the flags to choose hexadecimal or signed output.
 */
#include "filters/CValueFilterNode.h"

#include <cstdio>

#include "filters/FilterStreamIO.h"

namespace {
// The longest text, "-2147483648" or "0xFFFFFFFF", fits in 16 bytes.
constexpr std::size_t kTextSize = 16;
}  // namespace

CValueFilterNode::CValueFilterNode() = default;

CValueFilterNode::CValueFilterNode(const CValueFilterNode& other)
    : CFilterNode(other),
      mSize(other.mSize),
      mValue(other.mValue),
      mMask(other.mMask),
      mOffset(other.mOffset),
      mOperator(other.mOperator),
      mFlags(other.mFlags) {}

// Size, operator and flags start at 0 here, so a stream that ends early does not keep the
// default-constructed 4, "=" and network order.
CValueFilterNode::CValueFilterNode(const CByteStream& in)
    : CFilterNode(in), mSize(0), mOperator(0), mFlags(0) {
  FilterStreamIO::ReadU16(in, mSize);
  OVMValue cell;
  // The value and mask are each assigned from a scratch cell only when all four bytes were read.
  if (in.ReadBytes(cell.fBytes, 4)) {
    mValue = cell;
  }
  if (in.ReadBytes(cell.fBytes, 4)) {
    mMask = cell;
  }
  FilterStreamIO::ReadU16(in, mOffset);
  FilterStreamIO::ReadU8(in, mOperator);
  FilterStreamIO::ReadU8(in, mFlags);
}

CValueFilterNode::~CValueFilterNode() = default;

std::unique_ptr<CFilterNode> CValueFilterNode::Clone() const { return std::make_unique<CValueFilterNode>(*this); }

bool CValueFilterNode::operator==(const CFilterNode& other) const {
  if (other.GetType() != GetType()) {
    return false;
  }
  const auto* node = dynamic_cast<const CValueFilterNode*>(&other);
  if (node == nullptr || mOffset != node->mOffset || mSize != node->mSize) {
    return false;
  }
  // Only sizes 1, 2 and 4 compare values. The masks are not compared directly, only each value
  // under its own mask, so values that differ only in masked-off bits are equal. Other sizes
  // compare no value.
  if (mSize == 1 || mSize == 2 || mSize == 4) {
    if ((mValue.Get(mSize) & mMask.Get(mSize)) != (node->mValue.Get(mSize) & node->mMask.Get(mSize))) {
      return false;
    }
  }
  if (mOperator != node->mOperator || mFlags != node->mFlags) {
    return false;
  }
  return CFilterNode::operator==(other);
}

void CValueFilterNode::GetShortDescriptor(char* outText) const { GetValue(outText); }

void CValueFilterNode::WriteData(CByteStream& out) const {
  FilterStreamIO::WriteU16(out, mSize);
  out.WriteBytes(mValue.fBytes, 4);
  out.WriteBytes(mMask.fBytes, 4);
  FilterStreamIO::WriteU16(out, mOffset);
  FilterStreamIO::WriteU8(out, mOperator);
  FilterStreamIO::WriteU8(out, mFlags);
}

void CValueFilterNode::SetData(UInt16 size, OVMValue value, OVMValue mask, UInt16 offset, UInt8 op,
                               UInt8 flags) {
  mSize = size;
  mValue = value;
  mMask = mask;
  mOffset = offset;
  mOperator = op;
  mFlags = flags;
}

void CValueFilterNode::GetValue(char* outText) const {
  if (outText == nullptr) {
    return;
  }
  // When both flags are set, hexadecimal wins over signed.
  const bool hex = (mFlags & kValueFlag_Hex) != 0;
  const bool isSigned = (mFlags & kValueFlag_Signed) != 0;
  const UInt32 v = mValue.Get(mSize);
  switch (mSize) {
    case 2:
      if (hex) {
        std::snprintf(outText, kTextSize, "0x%4.4X", unsigned(v));
      } else if (isSigned) {
        // Size 2 with Get giving 0xFFFE shows "-2" when signed, "0xFFFE" when hexadecimal and
        // "65534" otherwise.
        std::snprintf(outText, kTextSize, "%d", int(SInt16(UInt16(v))));
      } else {
        std::snprintf(outText, kTextSize, "%u", unsigned(v));
      }
      break;
    case 4:
      if (hex) {
        std::snprintf(outText, kTextSize, "0x%8.8X", unsigned(v));
      } else if (isSigned) {
        std::snprintf(outText, kTextSize, "%d", int(SInt32(v)));
      } else {
        std::snprintf(outText, kTextSize, "%u", unsigned(v));
      }
      break;
    // Any size other than 2 or 4, including 0 from a short stream, is formatted as one byte.
    default:
      if (hex) {
        std::snprintf(outText, kTextSize, "0x%2.2X", unsigned(v));
      } else if (isSigned) {
        std::snprintf(outText, kTextSize, "%d", int(SInt8(UInt8(v))));
      } else {
        std::snprintf(outText, kTextSize, "%u", unsigned(v));
      }
      break;
  }
}

void CValueFilterNode::GetMask(char* outText) const {
  if (outText == nullptr) {
    return;
  }
  switch (mSize) {
    case 2: std::snprintf(outText, kTextSize, "0x%4.4X", unsigned(mMask.Get(2))); break;
    case 4: std::snprintf(outText, kTextSize, "0x%8.8X", unsigned(mMask.Get(4))); break;
    // The one-byte case takes the first mask byte directly rather than through Get.
    default: std::snprintf(outText, kTextSize, "0x%2.2X", unsigned(mMask.fBytes[0])); break;
  }
}

void CValueFilterNode::GetOffset(char* outText) const {
  if (outText != nullptr) {
    // The offset is always unsigned decimal, at most "65535".
    std::snprintf(outText, kTextSize, "%u", unsigned(mOffset));
  }
}
