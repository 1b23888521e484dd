// Length node: matches a packet whose length on the wire (frame check sequence included)
// lies between the minimum and the maximum.
#pragma once

#include <memory>

#include "filters/CFilterNode.h"

class CLengthFilterNode : public CFilterNode {
 public:
  CLengthFilterNode() = default;
  CLengthFilterNode(const CLengthFilterNode& other);
  explicit CLengthFilterNode(const CByteStream& in);
  ~CLengthFilterNode() override;

  std::unique_ptr<CFilterNode> Clone() const override;
  bool operator==(const CFilterNode& other) const override;
  UInt8 GetType() const override { return kNodeType_Length; }
  // ">=min & <=max", ">=min", "<=max" or "Any" (a minimum of 0 and a maximum of 0xFFFF
  // are no bounds).
  void GetShortDescriptor(char* outText) const override;
  void WriteData(CByteStream& out) const override;

  void SetData(UInt16 minimum, UInt16 maximum) {
    mMinimum = minimum;
    mMaximum = maximum;
  }
  UInt16 GetMinimum() const { return mMinimum; }
  UInt16 GetMaximum() const { return mMaximum; }

 private:
  UInt16 mMinimum = 64;
  UInt16 mMaximum = 1518;
};
