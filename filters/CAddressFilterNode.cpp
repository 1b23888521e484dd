#include "filters/CAddressFilterNode.h"

#include <cstring>

#include "filters/FilterStreamIO.h"
#include "packets/MediaSpecUtil.h"

CAddressFilterNode::CAddressFilterNode() {
  std::memset(&mFirst, 0, sizeof mFirst);
  std::memset(&mSecond, 0, sizeof mSecond);
}

CAddressFilterNode::CAddressFilterNode(const CAddressFilterNode& other)
    : CFilterNode(other),
      mFirst(other.mFirst),
      mSecond(other.mSecond),
      mAccept1to2(other.mAccept1to2),
      mAccept2to1(other.mAccept2to1) {}

CAddressFilterNode::CAddressFilterNode(const CByteStream& in) : CFilterNode(in) {
  std::memset(&mFirst, 0, sizeof mFirst);
  std::memset(&mSecond, 0, sizeof mSecond);
  UInt8 byte = 0;
  FilterStreamIO::ReadSpec(in, mFirst);
  FilterStreamIO::ReadSpec(in, mSecond);
  if (FilterStreamIO::ReadU8(in, byte)) {
    mAccept1to2 = byte != 0;
  }
  if (FilterStreamIO::ReadU8(in, byte)) {
    mAccept2to1 = byte != 0;
  }
  ConvertOldIPMask(mFirst);
  ConvertOldIPMask(mSecond);
}

CAddressFilterNode::~CAddressFilterNode() = default;

CFilterNode* CAddressFilterNode::Clone() const { return new CAddressFilterNode(*this); }

bool CAddressFilterNode::operator==(const CFilterNode& other) const {
  if (other.GetType() != GetType()) {
    return false;
  }
  const auto* node = dynamic_cast<const CAddressFilterNode*>(&other);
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

void CAddressFilterNode::GetShortDescriptor(char* outText) const {
  if (outText == nullptr) {
    return;
  }
  outText[0] = '\0';
  if (!UMediaSpecUtils::SpecToString(CMediaSpec(mFirst), outText)) {
    outText[0] = '\0';
  }
}

void CAddressFilterNode::WriteData(CByteStream& out) const {
  FilterStreamIO::WriteSpec(out, mFirst);
  FilterStreamIO::WriteSpec(out, mSecond);
  FilterStreamIO::WriteU8(out, mAccept1to2 ? 1 : 0);
  FilterStreamIO::WriteU8(out, mAccept2to1 ? 1 : 0);
}

void CAddressFilterNode::SetData(const TMediaSpec& first, const TMediaSpec& second,
                                bool accept1to2, bool accept2to1) {
  mFirst = first;
  mSecond = second;
  mAccept1to2 = accept1to2;
  mAccept2to1 = accept2to1;
}

void CAddressFilterNode::ConvertOldIPMask(TMediaSpec& spec) {
  if (spec.fType != kMediaSpecType_IPAddr || spec.fMask == 0 || (spec.fMask & 0x07FFFFFF) != 0) {
    return;
  }
  UInt32 mask = 0;
  for (int i = 0; i < 4; ++i) {
    if ((spec.fMask & (0x80000000u >> i)) != 0) {
      mask |= 0xFF000000u >> (8 * i);
    }
  }
  spec.fMask = mask;
}
