/*
 * Holds two media values and two direction flags for derived nodes such as the port node. In the
 * stream, the first value comes before the second, followed by one byte per direction. WriteData
 * emits them in the order the stream constructor reads them. Equality compares the type, both
 * values as CMediaSpec, both flags and then the base data.
 */
#include "filters/CSpecPairFilterNode.h"

#include <cstring>

#include "filters/FilterStreamIO.h"
#include "packets/MediaSpecUtil.h"

CSpecPairFilterNode::CSpecPairFilterNode() {
  std::memset(&mFirst, 0, sizeof mFirst);
  std::memset(&mSecond, 0, sizeof mSecond);
}

CSpecPairFilterNode::CSpecPairFilterNode(const CSpecPairFilterNode& other)
    : CFilterNode(other),
      mFirst(other.mFirst),
      mSecond(other.mSecond),
      mAccept1to2(other.mAccept1to2),
      mAccept2to1(other.mAccept2to1) {}

CSpecPairFilterNode::CSpecPairFilterNode(const CByteStream& in) : CFilterNode(in) {
  std::memset(&mFirst, 0, sizeof mFirst);
  std::memset(&mSecond, 0, sizeof mSecond);
  // Each direction byte is applied only if it was read, and any nonzero byte means true. A stream
  // that ends early keeps the default of true.
  UInt8 byte = 0;
  FilterStreamIO::ReadSpec(in, mFirst);
  FilterStreamIO::ReadSpec(in, mSecond);
  if (FilterStreamIO::ReadU8(in, byte)) {
    mAccept1to2 = byte != 0;
  }
  if (FilterStreamIO::ReadU8(in, byte)) {
    mAccept2to1 = byte != 0;
  }
}

CSpecPairFilterNode::~CSpecPairFilterNode() = default;

bool CSpecPairFilterNode::operator==(const CFilterNode& other) const {
  // GetType is virtual, so nodes of different derived kinds that share this base never compare
  // equal.
  if (other.GetType() != GetType()) {
    return false;
  }
  const auto* node = dynamic_cast<const CSpecPairFilterNode*>(&other);
  if (node == nullptr) {
    return false;
  }
  if (!(CMediaSpec(mFirst) == CMediaSpec(node->mFirst)) ||
      !(CMediaSpec(mSecond) == CMediaSpec(node->mSecond)) ||
      mAccept1to2 != node->mAccept1to2 || mAccept2to1 != node->mAccept2to1) {
    return false;
  }
  return CFilterNode::operator==(other);
}

void CSpecPairFilterNode::GetShortDescriptor(char* outText) const {
  if (outText == nullptr) {
    return;
  }
  outText[0] = '\0';
  // Only the first value appears in the text. The second value and the directions are not shown.
  if (!UMediaSpecUtils::SpecToString(CMediaSpec(mFirst), outText)) {
    outText[0] = '\0';
  }
}

void CSpecPairFilterNode::WriteData(CByteStream& out) const {
  FilterStreamIO::WriteSpec(out, mFirst);
  FilterStreamIO::WriteSpec(out, mSecond);
  // The flags are written as 1 or 0, which the stream constructor reads back as nonzero or zero.
  FilterStreamIO::WriteU8(out, mAccept1to2 ? 1 : 0);
  FilterStreamIO::WriteU8(out, mAccept2to1 ? 1 : 0);
}

void CSpecPairFilterNode::SetData(const TMediaSpec& first, const TMediaSpec& second,
                                  bool accept1to2, bool accept2to1) {
  mFirst = first;
  mSecond = second;
  mAccept1to2 = accept1to2;
  mAccept2to1 = accept2to1;
}
