// A node of a tree list: linked to its parent, its first child and its siblings, with
// a depth and flags. Subclasses add the data a row shows. A parent keeps its last child
// and the head of a top-level chain its last item, so that appending costs the same
// however long the chain is; both are hints, checked before use and found again by a
// walk when links set from outside left them behind.
#pragma once

#include "platform/toolbox/MacTypes.h"

class CTreeListItem {
 public:
  static constexpr UInt16 kHasChildren = 0x0001;
  static constexpr UInt16 kExpanded = 0x0002;
  // Meaningful only while a view rebuilds its visible rows.
  static constexpr UInt16 kSelected = 0x0008;

  explicit CTreeListItem(UInt16 inFlags = 0) : mFlags(inFlags) {}
  // Unlinks the item from its parent and siblings; the children are left alone.
  virtual ~CTreeListItem();
  CTreeListItem(const CTreeListItem&) = delete;
  CTreeListItem& operator=(const CTreeListItem&) = delete;

  // After the last child.
  virtual void AddChild(CTreeListItem* inChild);
  // At the end of the chain that follows this item.
  virtual void AddSibling(CTreeListItem* inSibling);
  // The first child when there is none, else right after the first child.
  virtual void AddFirstChild(CTreeListItem* inChild);
  // Right after this item, which stays the head of its chain.
  virtual void AddFirstSibling(CTreeListItem* inSibling);

  CTreeListItem* GetParent() const { return mParent; }
  void SetParent(CTreeListItem* inParent);
  CTreeListItem* GetChild() const { return mChild; }
  void SetChild(CTreeListItem* inChild);
  CTreeListItem* GetSibling() const { return mSibling; }
  void SetSibling(CTreeListItem* inSibling);
  CTreeListItem* GetPrevSibling() const { return mPrevSibling; }
  void SetPrevSibling(CTreeListItem* inPrevSibling);
  // The last item of the child chain (null: no children).
  CTreeListItem* GetLastChild();
  // The last item of the chain that follows this item.
  CTreeListItem* GetLastSibling();
  SInt16 GetDepth() const { return mDepth; }
  void SetDepth(SInt16 inDepth) { mDepth = inDepth; }
  UInt16 GetFlags() const { return mFlags; }
  // True when any bit of the mask is set.
  bool TestFlag(UInt16 inMask) const { return (mFlags & inMask) != 0; }
  void SetFlag(UInt16 inMask) { mFlags = UInt16(mFlags | inMask); }
  void ClearFlag(UInt16 inMask) { mFlags = UInt16(mFlags & ~inMask); }
  void InvertFlag(UInt16 inMask) { mFlags = UInt16(mFlags ^ inMask); }

  // Deletes the item and everything below it (null: nothing).
  static void Delete(CTreeListItem* inItem);
  // Deletes the item, all its siblings in both directions and everything below them.
  static void DeleteGeneration(CTreeListItem* inItem);

 private:
  void Link(CTreeListItem* inItem, CTreeListItem* inParent, SInt16 inDepth);
  // Records inItem, which has just been linked with no item after it, as its chain's last.
  void NoteLast(CTreeListItem* inItem, CTreeListItem* inHead);
  // Drops what the item's old parent and chain head knew of it.
  static void ForgetHints(CTreeListItem* inItem);
  static void Pair(CTreeListItem* inHead, CTreeListItem* inLast);
  static void Unpair(CTreeListItem* inItem);
  static CTreeListItem* WalkToEnd(CTreeListItem* inItem);

  CTreeListItem* mParent = nullptr;
  CTreeListItem* mChild = nullptr;
  CTreeListItem* mSibling = nullptr;
  CTreeListItem* mPrevSibling = nullptr;
  SInt16 mDepth = 0;
  UInt16 mFlags = 0;
  // The last child, valid while it has no next sibling and this item as its parent.
  CTreeListItem* mLastChild = nullptr;
  // A top-level chain's head and its last item name each other, so that either going
  // away clears the other's link.
  CTreeListItem* mChainLast = nullptr;
  CTreeListItem* mChainHead = nullptr;
};
