/*
 * Address node made empty, by copy or from a stream. A node read from a stream has both of its
 * media values run through the old IP mask conversion before use, so a stored per-byte mask is
 * never matched as a bit mask.
 */
#include "filters/CAddressFilterNode.h"

CAddressFilterNode::CAddressFilterNode() = default;

CAddressFilterNode::CAddressFilterNode(const CAddressFilterNode& other) = default;

CAddressFilterNode::CAddressFilterNode(const CByteStream& in) : CSpecPairFilterNode(in) {
  ConvertOldIPMask(mFirst);
  ConvertOldIPMask(mSecond);
}

CAddressFilterNode::~CAddressFilterNode() = default;

std::unique_ptr<CFilterNode> CAddressFilterNode::Clone() const { return std::make_unique<CAddressFilterNode>(*this); }

void CAddressFilterNode::ConvertOldIPMask(TMediaSpec& spec) {
  // Only a nonzero IP mask whose bits all lie among the top five is taken to be of the old form;
  // any other mask is kept as read.
  if (spec.fType != kMediaSpecType_IPAddr || spec.fMask == 0 || (spec.fMask & 0x07FFFFFF) != 0) {
    return;
  }
  UInt32 mask = 0;
  for (int i = 0; i < 4; ++i) {
    // Bit i from the top selects address byte i. For example, 0xA0000000 sets bits 0 and 2 and
    // becomes 0xFF00FF00.
    if ((spec.fMask & (0x80000000u >> i)) != 0) {
      mask |= 0xFF000000u >> (8 * i);
    }
  }
  spec.fMask = mask;
}
