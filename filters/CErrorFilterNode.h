// Error node: matches a packet with any of the error flags of its mask (0x02 CRC error,
// 0x04 frame error, 0x10 oversize, 0x20 runt).
#pragma once

#include <memory>

#include "filters/CFilterNode.h"

class CErrorFilterNode : public CFilterNode {
 public:
  CErrorFilterNode() = default;
  CErrorFilterNode(const CErrorFilterNode& other);
  explicit CErrorFilterNode(const CByteStream& in);
  ~CErrorFilterNode() override;

  std::unique_ptr<CFilterNode> Clone() const override;
  bool operator==(const CFilterNode& other) const override;
  UInt8 GetType() const override { return kNodeType_Error; }
  // One letter per flag: C, F, O, R.
  void GetShortDescriptor(char* outText) const override;
  void WriteData(CByteStream& out) const override;

  void SetData(UInt8 mask) { mMask = mask; }
  UInt8 GetMask() const { return mMask; }

 private:
  UInt8 mMask = 0;
};
