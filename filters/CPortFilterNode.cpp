/*
 * Gives the spec-pair base the port type. Data, streaming and comparison all come from that base,
 * and Clone copies the node as a port node.
 */
#include "filters/CPortFilterNode.h"

CPortFilterNode::CPortFilterNode() = default;

CPortFilterNode::CPortFilterNode(const CPortFilterNode& other) = default;

CPortFilterNode::CPortFilterNode(const CByteStream& in) : CSpecPairFilterNode(in) {}

CPortFilterNode::~CPortFilterNode() = default;

std::unique_ptr<CFilterNode> CPortFilterNode::Clone() const { return std::make_unique<CPortFilterNode>(*this); }
