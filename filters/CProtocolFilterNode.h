// Protocol node: a Tierkey protocol (type 9; the packet's protocol or one below it
// matches) or a raw protocol value (Ethernet type, LSAP, SNAP).
#pragma once

#include <memory>

#include "filters/CFilterNode.h"
#include "packets/MediaSpec.h"

class CProtocolFilterNode : public CFilterNode {
 public:
  // An empty media value (class and type 0).
  CProtocolFilterNode();
  CProtocolFilterNode(const CProtocolFilterNode& other);
  explicit CProtocolFilterNode(const CByteStream& in);
  ~CProtocolFilterNode() override;

  std::unique_ptr<CFilterNode> Clone() const override;
  bool operator==(const CFilterNode& other) const override;
  UInt8 GetType() const override { return kNodeType_Protocol; }
  void GetShortDescriptor(char* outText) const override;
  void WriteData(CByteStream& out) const override;

  void SetData(const TMediaSpec& spec);
  const TMediaSpec& GetSpec() const { return mSpec; }

 private:
  TMediaSpec mSpec;
};
