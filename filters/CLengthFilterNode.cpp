/*
 * Holds a length node's minimum and maximum, which it copies, compares, shows as short text and
 * keeps in the stream as two 16-bit values after the base node's data. The stream constructor
 * reads them in the order WriteData writes them: minimum first, then maximum.
 */
#include "filters/CLengthFilterNode.h"

#include <cstdio>

#include "filters/FilterStreamIO.h"

CLengthFilterNode::CLengthFilterNode(const CLengthFilterNode& other)
    : CFilterNode(other), mMinimum(other.mMinimum), mMaximum(other.mMaximum) {}

CLengthFilterNode::CLengthFilterNode(const CByteStream& in) : CFilterNode(in) {
  FilterStreamIO::ReadU16(in, mMinimum);
  FilterStreamIO::ReadU16(in, mMaximum);
}

CLengthFilterNode::~CLengthFilterNode() = default;

std::unique_ptr<CFilterNode> CLengthFilterNode::Clone() const { return std::make_unique<CLengthFilterNode>(*this); }

// The type is checked before the cast, so the cast runs only on nodes that report the length kind.
// A null cast result still gives false.
bool CLengthFilterNode::operator==(const CFilterNode& other) const {
  if (other.GetType() != GetType()) {
    return false;
  }
  const auto* node = dynamic_cast<const CLengthFilterNode*>(&other);
  if (node == nullptr || mMinimum != node->mMinimum || mMaximum != node->mMaximum) {
    return false;
  }
  return CFilterNode::operator==(other);
}

void CLengthFilterNode::GetShortDescriptor(char* outText) const {
  if (outText == nullptr) {
    return;
  }
  // The longest text, ">=65535 & <=65535", fits in 32 bytes.
  if (mMinimum != 0 && mMaximum != 0xFFFF) {
    // Both bounds are set: minimum 64 and maximum 1518 give ">=64 & <=1518".
    std::snprintf(outText, 32, ">=%i & <=%i", int(mMinimum), int(mMaximum));
  } else if (mMinimum != 0) {
    std::snprintf(outText, 32, ">=%i", int(mMinimum));
  } else if (mMaximum == 0xFFFF) {
    // Minimum 0 and maximum 0xFFFF bound nothing.
    std::snprintf(outText, 32, "Any");
  } else {
    // Minimum 0 and maximum 1518 give "<=1518".
    std::snprintf(outText, 32, "<=%i", int(mMaximum));
  }
}

void CLengthFilterNode::WriteData(CByteStream& out) const {
  FilterStreamIO::WriteU16(out, mMinimum);
  FilterStreamIO::WriteU16(out, mMaximum);
}
