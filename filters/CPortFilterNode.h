// Port node: two port values and the directions in which they may appear. A second
// media value with mask 0 stands for any port; accept 1->2 lets the first be the
// source and the second the destination, accept 2->1 the reverse.
#pragma once

#include <memory>

#include "filters/CSpecPairFilterNode.h"

class CPortFilterNode : public CSpecPairFilterNode {
 public:
  // Both media values empty (class and type 0), both directions accepted.
  CPortFilterNode();
  CPortFilterNode(const CPortFilterNode& other);
  explicit CPortFilterNode(const CByteStream& in);
  ~CPortFilterNode() override;

  std::unique_ptr<CFilterNode> Clone() const override;
  UInt8 GetType() const override { return kNodeType_Port; }
};
