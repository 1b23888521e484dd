#include "filters/CPortFilterNode.h"

CPortFilterNode::CPortFilterNode() = default;

CPortFilterNode::CPortFilterNode(const CPortFilterNode& other) = default;

CPortFilterNode::CPortFilterNode(const CByteStream& in) : CSpecPairFilterNode(in) {}

CPortFilterNode::~CPortFilterNode() = default;

CFilterNode* CPortFilterNode::Clone() const { return new CPortFilterNode(*this); }
