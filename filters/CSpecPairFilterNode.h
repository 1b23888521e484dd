// What address and port nodes share: two media values and the directions in which they
// may appear. A second media value with mask 0 stands for any value; accept 1->2 lets the
// first be the source and the second the destination, accept 2->1 the reverse.
#pragma once

#include "filters/CFilterNode.h"
#include "packets/MediaSpec.h"

class CSpecPairFilterNode : public CFilterNode {
 public:
  // Equal when the other node is of the same type with the same values and directions.
  bool operator==(const CFilterNode& other) const override;
  // The first media value as text.
  void GetShortDescriptor(char* outText) const override;
  void WriteData(CByteStream& out) const override;

  void SetData(const TMediaSpec& first, const TMediaSpec& second, bool accept1to2,
               bool accept2to1);
  const TMediaSpec& GetFirstSpec() const { return mFirst; }
  const TMediaSpec& GetSecondSpec() const { return mSecond; }
  bool GetAccept1to2() const { return mAccept1to2; }
  bool GetAccept2to1() const { return mAccept2to1; }

 protected:
  // Both media values empty (class and type 0), both directions accepted.
  CSpecPairFilterNode();
  CSpecPairFilterNode(const CSpecPairFilterNode& other);
  // Reads the two values and the two direction bytes that follow the node's header.
  explicit CSpecPairFilterNode(const CByteStream& in);
  ~CSpecPairFilterNode() override;

  TMediaSpec mFirst;
  TMediaSpec mSecond;
  bool mAccept1to2 = true;
  bool mAccept2to1 = true;
};
