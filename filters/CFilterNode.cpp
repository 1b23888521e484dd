/*
 * Implements the condition tree: linking children into and- and or-chains, taking a node out or
 * freeing a subtree, deep copying, and the prefix-order byte form that WriteToStream writes and
 * ReadSubtree reads. Every linking step also sets the child's parent pointer, and DeleteNode and
 * DeleteNodeTree rely on it to find which of the parent's two links holds a node. Reading turns
 * the kind byte into a concrete node through NewNodeOfKind, then reads the and-link and then the
 * or-link as subtrees. When copying or reading throws, the part of the tree already built is freed
 * before the exception goes on.
 */
#include "filters/CFilterNode.h"

#include <string>

#include <log4cpp/Category.hh>

#include "filters/CAddressFilterNode.h"
#include "filters/CErrorFilterNode.h"
#include "filters/CLengthFilterNode.h"
#include "filters/CPluginFilterNode.h"
#include "filters/CPortFilterNode.h"
#include "filters/CProtocolFilterNode.h"
#include "filters/CStringFilterNode.h"
#include "filters/CValueFilterNode.h"
#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"

namespace {
log4cpp::Category& gFilterNodeLog = log4cpp::Category::getInstance("CFilterNode");
}  // namespace

// The links keep their null defaults, so the copy belongs to no tree.
CFilterNode::CFilterNode(const CFilterNode& other) : mInverted(other.mInverted) {}

CFilterNode::CFilterNode(const CByteStream& in) {
  UInt8 inverted = 0;
  // On a failed read mInverted keeps its default, false.
  if (in.ReadBytes(&inverted, 1)) {
    mInverted = inverted != 0;
  }
}

CFilterNode::~CFilterNode() = default;

// Each side is checked for null before it is dereferenced; the recursion compares whole subtrees,
// and the kinds' overrides add their own data.
bool CFilterNode::operator==(const CFilterNode& other) const {
  if (mInverted != other.mInverted) {
    return false;
  }
  if ((mAndNode == nullptr) != (other.mAndNode == nullptr)) {
    return false;
  }
  if (mAndNode != nullptr && !(*mAndNode == *other.mAndNode)) {
    return false;
  }
  if ((mOrNode == nullptr) != (other.mOrNode == nullptr)) {
    return false;
  }
  return mOrNode == nullptr || *mOrNode == *other.mOrNode;
}

// A null node or this node itself is refused with a soft assert and nothing changes. Example: this
// has and-chain B→C and A brings A→D; the result is this→A→D→B→C, with B's parent now D.
void CFilterNode::AddAndNode(CFilterNode* inNode) {
  if (inNode == nullptr) {
    SoftAssert_(inNode != 0);
    return;
  }
  if (inNode == this) {
    SoftAssert_(inNode != this);
    return;
  }
  inNode->mParent = this;
  CFilterNode* old = mAndNode;
  mAndNode = inNode;
  if (old != nullptr) {
    CFilterNode* last = inNode;
    while (last->mAndNode != nullptr) {
      last = last->mAndNode;
    }
    last->mAndNode = old;
    old->mParent = last;
  }
}

// Mirrors AddAndNode on the or-links, for example this→A→D→B→C along or-links.
void CFilterNode::AddOrNode(CFilterNode* inNode) {
  if (inNode == nullptr) {
    SoftAssert_(inNode != 0);
    return;
  }
  if (inNode == this) {
    SoftAssert_(inNode != this);
    return;
  }
  inNode->mParent = this;
  CFilterNode* old = mOrNode;
  mOrNode = inNode;
  if (old != nullptr) {
    CFilterNode* last = inNode;
    while (last->mOrNode != nullptr) {
      last = last->mOrNode;
    }
    last->mOrNode = old;
    old->mParent = last;
  }
}

CFilterNode* CFilterNode::DeleteNode() {
  CFilterNode* parent = mParent;
  if (parent == nullptr) {
    // The root: the and-node, carrying this node's or-chain, or else the or-node stands
    // alone; the caller makes it the new root.
    if (mAndNode != nullptr) {
      mAndNode->mParent = nullptr;
      if (mOrNode != nullptr) {
        mAndNode->AddOrNode(mOrNode);
      }
    } else if (mOrNode != nullptr) {
      mOrNode->mParent = nullptr;
    }
    return nullptr;
  }
  // Under an or-link the and-subtree and then the or-chain join the parent's or-chain; AddOrNode
  // puts each new one in front, so the chain becomes the or-chain followed by the and-node. A
  // parent that links neither way is left unchanged, but it is still returned.
  if (parent->mOrNode == this) {
    parent->mOrNode = nullptr;
    if (mAndNode != nullptr) {
      parent->AddOrNode(mAndNode);
    }
    if (mOrNode != nullptr) {
      parent->AddOrNode(mOrNode);
    }
  } else if (parent->mAndNode == this) {
    // Under an and-link the and-node takes this node's place and this node's or-chain is added to
    // that and-node's or-chain; without an and-node, the or-node takes the and-link.
    parent->mAndNode = nullptr;
    if (mAndNode != nullptr) {
      parent->AddAndNode(mAndNode);
    }
    if (mOrNode != nullptr) {
      if (mAndNode != nullptr) {
        mAndNode->AddOrNode(mOrNode);
      } else {
        parent->AddAndNode(mOrNode);
      }
    }
  }
  return parent;
}

// The and-link is tested first, and only one link is cleared.
void CFilterNode::ClearLinkTo(const CFilterNode* child) {
  if (mAndNode == child) {
    mAndNode = nullptr;
  } else if (mOrNode == child) {
    mOrNode = nullptr;
  }
}

void CFilterNode::DeleteNodeTree(bool withOrChain) {
  CFilterNode* parent = mParent;
  // This has to be captured before ClearLinkTo erases the evidence.
  const bool wasOrNode = parent != nullptr && parent->mOrNode == this;
  if (parent != nullptr) {
    parent->ClearLinkTo(this);
    mParent = nullptr;
  }
  if (mAndNode != nullptr) {
    CFilterNode* andNode = mAndNode;
    // The child's own call clears this node's and-link through ClearLinkTo, because the child's
    // parent is still this node.
    andNode->DeleteNodeTree(true);
  }
  if (mOrNode != nullptr) {
    CFilterNode* orNode = mOrNode;
    if (withOrChain || parent == nullptr) {
      // A root's or-chain has no place to go and is freed with it.
      orNode->DeleteNodeTree(true);
    } else {
      mOrNode = nullptr;
      orNode->mParent = nullptr;
      // The or-chain goes back into the same kind of link that this node held.
      if (wasOrNode) {
        parent->AddOrNode(orNode);
      } else {
        parent->AddAndNode(orNode);
      }
    }
  }
  // Nodes must be heap-allocated; the caller's pointer is dangling from here on.
  delete this;
}

CFilterNode* CFilterNode::DuplicateFilterTree(CFilterNode* root) {
  if (root == nullptr) {
    return nullptr;
  }
  // Clone copies the kind data and the inverted flag but no links; the recursion links each copied
  // child and sets its parent.
  CFilterNode* copy = root->Clone().release();
  try {
    if (root->mAndNode != nullptr) {
      copy->mAndNode = DuplicateFilterTree(root->mAndNode);
      copy->mAndNode->mParent = copy;
    }
    if (root->mOrNode != nullptr) {
      copy->mOrNode = DuplicateFilterTree(root->mOrNode);
      copy->mOrNode->mParent = copy;
    }
  } catch (...) {
    // The copy is a root, so DeleteNodeTree(true) frees it with every child already linked.
    copy->DeleteNodeTree(true);
    throw;
  }
  return copy;
}

void CFilterNode::WriteToStream(CByteStream& out) const {
  // Example: a lone address node that is not inverted writes 1, 0, its address data, 0, 0.
  const UInt8 head[2] = {GetType(), UInt8(mInverted ? 1 : 0)};
  out.WriteBytes(head, 2);
  WriteData(out);
  const UInt8 none = 0;
  if (mAndNode != nullptr) {
    mAndNode->WriteToStream(out);
  } else {
    out.WriteBytes(&none, 1);
  }
  if (mOrNode != nullptr) {
    mOrNode->WriteToStream(out);
  } else {
    out.WriteBytes(&none, 1);
  }
}

// Starts at depth 1, so the root-level rule for an unknown kind applies.
CFilterNode* CFilterNode::FilterNodeFromStream(const CByteStream& in) { return ReadSubtree(in, 1); }

// ReadSubtree calls this only with kinds 1 to 8, and each of them has a case.
CFilterNode* CFilterNode::NewNodeOfKind(UInt8 kind, const CByteStream& in) {
  switch (kind) {
    case kNodeType_Address: return new CAddressFilterNode(in);
    case kNodeType_Protocol: return new CProtocolFilterNode(in);
    case kNodeType_Port: return new CPortFilterNode(in);
    case kNodeType_Value: return new CValueFilterNode(in);
    case kNodeType_Error: return new CErrorFilterNode(in);
    case kNodeType_String: return new CStringFilterNode(in);
    case kNodeType_Length: return new CLengthFilterNode(in);
    case kNodeType_Plugin: return new CPluginFilterNode(in);
    default: return nullptr;
  }
}

CFilterNode* CFilterNode::ReadSubtree(const CByteStream& in, UInt32 depth) {
  // The offset is taken before the kind byte is read, for the log messages.
  const UInt32 at = in.GetMarker();
  UInt8 kind = 0;
  if (!in.ReadBytes(&kind, 1) || kind == 0) {
    return nullptr;
  }
  if (kind > kNodeType_Plugin) {
    // At the root this is the normal end of a filter without conditions (the next
    // record's type); inside a tree the data are damaged.
    if (depth > 1) {
      gFilterNodeLog.error("filter stream: unknown node kind " + std::to_string(kind) + " at offset " +
                           std::to_string(at) + "; the condition tree ends there");
    }
    return nullptr;
  }
  // The kind is checked before the depth, so a terminating byte at the depth limit is not an
  // error. Depth 1 is the root, so a chain of 256 nodes reads and the 257th level throws.
  if (depth > kMaxStreamDepth) {
    gFilterNodeLog.error("filter stream: condition tree nests deeper than " +
                         std::to_string(kMaxStreamDepth) + " nodes at offset " + std::to_string(at));
    ThrowCode_('asrt');
  }
  CFilterNode* node = NewNodeOfKind(kind, in);
  try {
    // The and-subtree comes before the or-subtree, the order in which WriteToStream writes them.
    if (CFilterNode* andNode = ReadSubtree(in, depth + 1)) {
      node->mAndNode = andNode;
      andNode->mParent = node;
    }
    if (CFilterNode* orNode = ReadSubtree(in, depth + 1)) {
      node->mOrNode = orNode;
      orNode->mParent = node;
    }
  } catch (...) {
    node->DeleteNodeTree(true);
    throw;
  }
  return node;
}
