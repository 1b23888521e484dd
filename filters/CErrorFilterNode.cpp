/*
 * Error node whose only state is the flag mask. The stream constructor reads the mask as one u8
 * after the base node's part, and WriteData writes it back the same way. Comparison and the short
 * descriptor both work from the mask alone.
 */
#include "filters/CErrorFilterNode.h"

#include "filters/FilterStreamIO.h"

CErrorFilterNode::CErrorFilterNode(const CErrorFilterNode& other)
    : CFilterNode(other), mMask(other.mMask) {}

CErrorFilterNode::CErrorFilterNode(const CByteStream& in) : CFilterNode(in) {
  FilterStreamIO::ReadU8(in, mMask);
}

CErrorFilterNode::~CErrorFilterNode() = default;

std::unique_ptr<CFilterNode> CErrorFilterNode::Clone() const { return std::make_unique<CErrorFilterNode>(*this); }

bool CErrorFilterNode::operator==(const CFilterNode& other) const {
  // The type test comes before the cast, so a node of another kind never matches. The base
  // comparison then covers the shared part.
  if (other.GetType() != GetType()) {
    return false;
  }
  const auto* node = dynamic_cast<const CErrorFilterNode*>(&other);
  if (node == nullptr || mMask != node->mMask) {
    return false;
  }
  return CFilterNode::operator==(other);
}

void CErrorFilterNode::GetShortDescriptor(char* outText) const {
  if (outText == nullptr) {
    return;
  }
  // Flags are taken in this order, so mask 0x22 gives "CR"; bits outside the table add nothing.
  // The buffer needs room for up to four letters and the NUL.
  static constexpr struct {
    UInt8 flag;
    char letter;
  } kLetters[] = {{0x02, 'C'}, {0x04, 'F'}, {0x10, 'O'}, {0x20, 'R'}};
  char* p = outText;
  for (const auto& l : kLetters) {
    if ((mMask & l.flag) != 0) {
      *p++ = l.letter;
    }
  }
  *p = '\0';
}

void CErrorFilterNode::WriteData(CByteStream& out) const { FilterStreamIO::WriteU8(out, mMask); }
