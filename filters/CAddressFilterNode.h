// Address node: two address values and the directions in which they may appear. A second
// media value with mask 0 stands for any address; accept 1->2 lets the first be the
// source and the second the destination, accept 2->1 the reverse.
#pragma once

#include <memory>

#include "filters/CSpecPairFilterNode.h"

class CAddressFilterNode : public CSpecPairFilterNode {
 public:
  // Both media values empty (class and type 0), both directions accepted.
  CAddressFilterNode();
  CAddressFilterNode(const CAddressFilterNode& other);
  // Old per-byte IP masks are converted as they are read.
  explicit CAddressFilterNode(const CByteStream& in);
  ~CAddressFilterNode() override;

  std::unique_ptr<CFilterNode> Clone() const override;
  UInt8 GetType() const override { return kNodeType_Address; }

  // An IP address mask of the old per-byte form (no bit below the top five) becomes the
  // bit mask it stands for: 0xF0000000 -> 0xFFFFFFFF, 0xC0000000 -> 0xFFFF0000. Other
  // types and zero masks are left alone.
  static void ConvertOldIPMask(TMediaSpec& spec);
};
