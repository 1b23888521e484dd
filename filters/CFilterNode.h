// A node of a filter's condition tree. Each node tests one thing of a packet; its
// and-node continues an AND chain and its or-node opens an alternative (see FilterCompile
// for the exact meaning). A node owns its and- and or-subtrees, but its destructor frees
// only its own data: trees are freed with DeleteNodeTree.
#pragma once

#include <memory>

#include "platform/toolbox/MacTypes.h"

class CByteStream;

class CFilterNode {
 public:
  // The kind numbers (GetType).
  enum {
    kNodeType_Address = 1,
    kNodeType_Protocol = 2,
    kNodeType_Port = 3,
    kNodeType_Value = 4,
    kNodeType_Error = 5,
    kNodeType_String = 6,
    kNodeType_Length = 7,
    kNodeType_Plugin = 8,
  };

  // How deeply a tree read from a stream may nest through its links.
  static constexpr UInt32 kMaxStreamDepth = 256;

  CFilterNode() = default;
  // Copies the inverted flag only; the copy is unlinked.
  CFilterNode(const CFilterNode& other);
  // Unlinked; reads the inverted flag (left false when the stream is at its end).
  explicit CFilterNode(const CByteStream& in);
  CFilterNode& operator=(const CFilterNode&) = delete;
  virtual ~CFilterNode();

  // A new unlinked node of the same kind, kind data and inverted flag; the caller owns it.
  virtual std::unique_ptr<CFilterNode> Clone() const = 0;
  // Equal inverted flags and equal and- and or-subtrees; the kinds add their data.
  virtual bool operator==(const CFilterNode& other) const;
  virtual UInt8 GetType() const = 0;
  virtual bool GetInverted() const { return mInverted; }
  virtual void SetInverted(bool inverted) { mInverted = inverted; }
  // Short text of the node for the condition diagram.
  virtual void GetShortDescriptor(char* outText) const = 0;
  // The kind data of the node stream form.
  virtual void WriteData(CByteStream& out) const = 0;

  CFilterNode* GetParentNode() const { return mParent; }
  CFilterNode* GetAndNode() const { return mAndNode; }
  CFilterNode* GetOrNode() const { return mOrNode; }

  // Links node as the and-node; an and-chain this node had goes behind the end of the new
  // node's and-chain.
  void AddAndNode(CFilterNode* node);
  // The same on the or-links.
  void AddOrNode(CFilterNode* node);
  // Takes this node out of the tree and puts its children in its place; the node itself
  // keeps its links and is not freed. Answers the former parent.
  CFilterNode* DeleteNode();
  // Frees this node and its and-subtree; its or-chain too with withOrChain, otherwise the
  // or-chain takes this node's place under the parent.
  void DeleteNodeTree(bool withOrChain);

  // A deep copy with parent links set; null for null.
  static CFilterNode* DuplicateFilterTree(CFilterNode* root);

  // The subtree in prefix order: kind, inverted, kind data, and-subtree (or a 0 byte),
  // or-subtree (or a 0 byte).
  void WriteToStream(CByteStream& out) const;
  // Reads a subtree; null for kind 0, a kind above 8 or a stream at its end. A tree that
  // nests deeper than kMaxStreamDepth, or kind data that cannot be right (a negative or
  // overlong pattern), throws 'asrt' after logging what was wrong.
  static CFilterNode* FilterNodeFromStream(const CByteStream& in);

 private:
  static CFilterNode* ReadSubtree(const CByteStream& in, UInt32 depth);
  static CFilterNode* NewNodeOfKind(UInt8 kind, const CByteStream& in);
  void ClearLinkTo(const CFilterNode* child);

  CFilterNode* mParent = nullptr;
  CFilterNode* mAndNode = nullptr;
  CFilterNode* mOrNode = nullptr;
  bool mInverted = false;
};
