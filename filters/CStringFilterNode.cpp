/*
 * Owns a byte pattern with its length, start and end offsets and a case flag, and copies,
 * compares, shows and streams them. The stream form is a 16-bit length, that many pattern bytes,
 * 16-bit start, 16-bit end and a case byte, and WriteData emits that order. Lengths are kept as
 * signed 16-bit values, so the stream constructor logs and throws for a length above 32767.
 */
#include "filters/CStringFilterNode.h"

#include <cstring>
#include <string>

#include <log4cpp/Category.hh>

#include "filters/FilterStreamIO.h"
#include "foundation/ULog4Cpp.h"

namespace {
// Category for stream-reading errors.
log4cpp::Category& gStringFilterNodeLog = log4cpp::Category::getInstance("CStringFilterNode");
}  // namespace

CStringFilterNode::CStringFilterNode(const CStringFilterNode& other)
    : CFilterNode(other),
      mLength(other.mLength),
      mStart(other.mStart),
      mEnd(other.mEnd),
      mCaseSensitive(other.mCaseSensitive) {
  // The copy gets its own buffer only when the source has pattern bytes; otherwise its pattern
  // stays null.
  if (other.mPattern != nullptr && other.mLength > 0) {
    mPattern.reset(new UInt8[std::size_t(other.mLength)]);
    std::memcpy(mPattern.get(), other.mPattern.get(), std::size_t(other.mLength));
  }
}

CStringFilterNode::CStringFilterNode(const CByteStream& in) : CFilterNode(in) {
  UInt16 length = 0;
  if (FilterStreamIO::ReadU16(in, length)) {
    // A stored length of 0x8000 becomes -32768 here, is logged and throws 'asrt'. The marker minus
    // 2 points back at the length field just read.
    const SInt16 signedLength = SInt16(length);
    if (signedLength < 0) {
      gStringFilterNodeLog.error("filter stream: string pattern length " + std::to_string(signedLength) +
                                 " is negative (offset " + std::to_string(in.GetMarker() - 2) + ")");
      ThrowCode_('asrt');
    }
    if (signedLength > 0) {
      // Room is checked before allocating. A length of 10 with 4 bytes left logs and throws
      // instead of reading past the end.
      const UInt32 left = FilterStreamIO::Remaining(in);
      if (left < UInt32(signedLength)) {
        gStringFilterNodeLog.error("filter stream: string pattern of " + std::to_string(signedLength) +
                                   " bytes runs past the end of the data (" + std::to_string(left) +
                                   " bytes left)");
        ThrowCode_('asrt');
      }
      mPattern.reset(new UInt8[std::size_t(signedLength)]);
      in.ReadBytes(mPattern.get(), UInt32(signedLength));
    }
    // A length of 0 sets mLength to 0 and leaves the pattern null.
    mLength = signedLength;
  }
  UInt16 value = 0;
  if (FilterStreamIO::ReadU16(in, value)) {
    // Offsets are stored as 16-bit patterns taken as signed, so 0xFFFF reads back as -1, the
    // no-bound value.
    mStart = SInt16(value);
  }
  if (FilterStreamIO::ReadU16(in, value)) {
    mEnd = SInt16(value);
  }
  UInt8 flag = 0;
  if (FilterStreamIO::ReadU8(in, flag)) {
    mCaseSensitive = flag != 0;
  }
}

CStringFilterNode::~CStringFilterNode() = default;

std::unique_ptr<CFilterNode> CStringFilterNode::Clone() const { return std::make_unique<CStringFilterNode>(*this); }

bool CStringFilterNode::operator==(const CFilterNode& other) const {
  if (other.GetType() != GetType()) {
    return false;
  }
  const auto* node = dynamic_cast<const CStringFilterNode*>(&other);
  if (node == nullptr || mLength != node->mLength || mStart != node->mStart ||
      mEnd != node->mEnd || mCaseSensitive != node->mCaseSensitive) {
    return false;
  }
  // Pattern bytes are compared only when both sides have a buffer, and only over the mLength bytes
  // already checked equal.
  if (mPattern != nullptr && node->mPattern != nullptr && mLength > 0 &&
      std::memcmp(mPattern.get(), node->mPattern.get(), std::size_t(mLength)) != 0) {
    return false;
  }
  return CFilterNode::operator==(other);
}

void CStringFilterNode::GetShortDescriptor(char* outText) const {
  if (outText == nullptr) {
    return;
  }
  // A 100-byte pattern shows its first 63 bytes and a NUL, so outText needs 64 bytes. The bytes
  // are copied raw, so a zero byte inside the pattern ends the text early.
  int n = mPattern != nullptr ? mLength : 0;
  if (n > kMaxDescriptorBytes) {
    n = kMaxDescriptorBytes;
  }
  if (n > 0) {
    std::memcpy(outText, mPattern.get(), std::size_t(n));
  }
  outText[n > 0 ? n : 0] = '\0';
}

void CStringFilterNode::WriteData(CByteStream& out) const {
  // A node without a buffer is written as length 0 with no bytes.
  const SInt16 length = mPattern != nullptr ? mLength : 0;
  FilterStreamIO::WriteU16(out, UInt16(length));
  if (length > 0) {
    out.WriteBytes(mPattern.get(), UInt32(length));
  }
  // -1 goes out as 0xFFFF and reads back as -1.
  FilterStreamIO::WriteU16(out, UInt16(mStart));
  FilterStreamIO::WriteU16(out, UInt16(mEnd));
  FilterStreamIO::WriteU8(out, mCaseSensitive ? 1 : 0);
}

void CStringFilterNode::SetData(const UInt8* bytes, SInt16 length, SInt16 start, SInt16 end,
                                bool caseSensitive) {
  SoftAssert_(length >= 0);
  // The old pattern is freed first, so null bytes or a length of 0 or below leave no pattern.
  mPattern.reset();
  mLength = 0;
  if (bytes != nullptr && length > 0) {
    mPattern.reset(new UInt8[std::size_t(length)]);
    std::memcpy(mPattern.get(), bytes, std::size_t(length));
    mLength = length;
  }
  mStart = start;
  mEnd = end;
  mCaseSensitive = caseSensitive;
}
