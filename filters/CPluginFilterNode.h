// Plug-in node: a loaded plug-in, named here, decides whether a packet matches.
#pragma once

#include <memory>

#include "filters/CFilterNode.h"

class CPluginFilterNode : public CFilterNode {
 public:
  // No name.
  CPluginFilterNode() = default;
  CPluginFilterNode(const CPluginFilterNode& other);
  // A stream that ends before the name's last byte leaves the node without a name.
  explicit CPluginFilterNode(const CByteStream& in);
  ~CPluginFilterNode() override;

  std::unique_ptr<CFilterNode> Clone() const override;
  bool operator==(const CFilterNode& other) const override;
  UInt8 GetType() const override { return kNodeType_Plugin; }
  // The name (at most kMaxDescriptorLength characters), or "<none>".
  void GetShortDescriptor(char* outText) const override;
  void WriteData(CByteStream& out) const override;

  // Stores a copy; null leaves no name.
  void SetData(const char* name);
  // The name, or null.
  const char* GetPluginName() const { return m_pPluginName.get(); }

  static constexpr std::size_t kMaxDescriptorLength = 255;

 private:
  std::unique_ptr<char[]> m_pPluginName;
};
