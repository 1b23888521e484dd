// Address node: two address values and the directions in which they may appear. A second
// media value with mask 0 stands for any address; accept 1->2 lets the first be the
// source and the second the destination, accept 2->1 the reverse.
#pragma once

#include "filters/CFilterNode.h"
#include "packets/MediaSpec.h"

class CAddressFilterNode : public CFilterNode {
 public:
  // Both media values empty (class and type 0), both directions accepted.
  CAddressFilterNode();
  CAddressFilterNode(const CAddressFilterNode& other);
  explicit CAddressFilterNode(const CByteStream& in);
  ~CAddressFilterNode() override;

  CFilterNode* Clone() const override;
  bool operator==(const CFilterNode& other) const override;
  UInt8 GetType() const override { return kNodeType_Address; }
  // The first media value as text.
  void GetShortDescriptor(char* outText) const override;
  void WriteData(CByteStream& out) const override;

  void SetData(const TMediaSpec& first, const TMediaSpec& second, bool accept1to2,
               bool accept2to1);
  const TMediaSpec& GetFirstSpec() const { return mFirst; }
  const TMediaSpec& GetSecondSpec() const { return mSecond; }
  bool GetAccept1to2() const { return mAccept1to2; }
  bool GetAccept2to1() const { return mAccept2to1; }

  // An IP address mask of the old per-byte form (no bit below the top five) becomes the
  // bit mask it stands for: 0xF0000000 -> 0xFFFFFFFF, 0xC0000000 -> 0xFFFF0000. Other
  // types and zero masks are left alone.
  static void ConvertOldIPMask(TMediaSpec& spec);

 private:
  TMediaSpec mFirst;
  TMediaSpec mSecond;
  bool mAccept1to2 = true;
  bool mAccept2to1 = true;
};
