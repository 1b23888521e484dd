// Value node: compares the 1, 2 or 4 bytes at an offset of the packet's physical layer,
// under a mask, with a value.
#pragma once

#include <memory>

#include "filters/CFilterNode.h"
#include "filters/OVMValue.h"

// Operators.
enum : UInt8 {
  kValueOp_Equal = 1,
  kValueOp_Greater = 2,
  kValueOp_GreaterOrEqual = 3,
  kValueOp_Less = 4,
  kValueOp_LessOrEqual = 5,
  kValueOp_NotEqual = 6,
};

// Flags.
enum : UInt8 {
  kValueFlag_NetworkOrder = 0x01,  // the packet holds the value big-endian (else little)
  kValueFlag_Signed = 0x02,
  kValueFlag_Hex = 0x04,  // shown in hexadecimal
};

class CValueFilterNode : public CFilterNode {
 public:
  // Size 4, value 0, mask 0xFFFFFFFF, offset 0, "=", network byte order.
  CValueFilterNode();
  CValueFilterNode(const CValueFilterNode& other);
  // Fields the stream does not hold keep: size 0, value 0, mask 0xFFFFFFFF, offset 0,
  // operator 0, flags 0.
  explicit CValueFilterNode(const CByteStream& in);
  ~CValueFilterNode() override;

  std::unique_ptr<CFilterNode> Clone() const override;
  // Offset, size, operator and flags equal, and the values equal under their own masks.
  bool operator==(const CFilterNode& other) const override;
  UInt8 GetType() const override { return kNodeType_Value; }
  // The value (GetValue).
  void GetShortDescriptor(char* outText) const override;
  void WriteData(CByteStream& out) const override;

  void SetData(UInt16 size, OVMValue value, OVMValue mask, UInt16 offset, UInt8 op, UInt8 flags);

  // Texts of the value (hexadecimal, signed or unsigned decimal by the flags), the mask
  // (hexadecimal) and the offset.
  void GetValue(char* outText) const;
  void GetMask(char* outText) const;
  void GetOffset(char* outText) const;

  UInt16 GetSize() const { return mSize; }
  OVMValue GetValue() const { return mValue; }
  OVMValue GetMask() const { return mMask; }
  UInt16 GetOffset() const { return mOffset; }
  UInt8 GetOperator() const { return mOperator; }
  UInt8 GetFlags() const { return mFlags; }

 private:
  UInt16 mSize = 4;
  OVMValue mValue{{0, 0, 0, 0}};
  OVMValue mMask{{0xFF, 0xFF, 0xFF, 0xFF}};
  UInt16 mOffset = 0;
  UInt8 mOperator = kValueOp_Equal;
  UInt8 mFlags = kValueFlag_NetworkOrder;
};
