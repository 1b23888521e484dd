/*
 * Keeps one media value, zeroed before any use. It reads and writes the value through the shared
 * spec stream helpers, compares it as CMediaSpec objects and shows it through the media spec text
 * conversion.
 */
#include "filters/CProtocolFilterNode.h"

#include <cstring>

#include "filters/FilterStreamIO.h"
#include "packets/MediaSpecUtil.h"

CProtocolFilterNode::CProtocolFilterNode() { std::memset(&mSpec, 0, sizeof mSpec); }

CProtocolFilterNode::CProtocolFilterNode(const CProtocolFilterNode& other)
    : CFilterNode(other), mSpec(other.mSpec) {}

CProtocolFilterNode::CProtocolFilterNode(const CByteStream& in) : CFilterNode(in) {
  // Zeroing first means any bytes ReadSpec does not fill are 0 rather than indeterminate.
  std::memset(&mSpec, 0, sizeof mSpec);
  FilterStreamIO::ReadSpec(in, mSpec);
}

CProtocolFilterNode::~CProtocolFilterNode() = default;

std::unique_ptr<CFilterNode> CProtocolFilterNode::Clone() const { return std::make_unique<CProtocolFilterNode>(*this); }

bool CProtocolFilterNode::operator==(const CFilterNode& other) const {
  if (other.GetType() != GetType()) {
    return false;
  }
  const auto* node = dynamic_cast<const CProtocolFilterNode*>(&other);
  if (node == nullptr || !(CMediaSpec(mSpec) == CMediaSpec(node->mSpec))) {
    return false;
  }
  return CFilterNode::operator==(other);
}

void CProtocolFilterNode::GetShortDescriptor(char* outText) const {
  if (outText == nullptr) {
    return;
  }
  // The text starts empty, and a failed conversion is reset to empty, so any partial text it wrote
  // is dropped.
  outText[0] = '\0';
  if (!UMediaSpecUtils::SpecToString(CMediaSpec(mSpec), outText)) {
    outText[0] = '\0';
  }
}

void CProtocolFilterNode::WriteData(CByteStream& out) const { FilterStreamIO::WriteSpec(out, mSpec); }

void CProtocolFilterNode::SetData(const TMediaSpec& spec) { mSpec = spec; }
