/*
 * Keeps the links of one tree-list node and two kinds of last-item hints: a parent's mLastChild,
 * and for a top-level chain a head and its last item that name each other through mChainLast and
 * mChainHead. The add methods find the end through GetLastSibling, which trusts a hint only after
 * checking that it has no next item and the right parent; otherwise it walks with WalkToEnd and
 * records what it found. The setters drop or pass on hints so that outside relinking cannot leave
 * one pointing at the wrong item. Pair unpairs both ends first, so an item holds at most one
 * partner in each direction. The destructor splices the item out of its chain, and Delete and
 * DeleteGeneration free whole subtrees.
 */
#include "ui/CTreeListItem.h"

#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/UDebugging.h"

CTreeListItem::~CTreeListItem() {
  if (mParent != nullptr) {
    if (mParent->mChild == this) mParent->mChild = mSibling;
    if (mParent->mLastChild == this) {
      // The previous item becomes the last child only when it has the same parent; otherwise the
      // hint is cleared and GetLastChild walks again.
      mParent->mLastChild = mPrevSibling != nullptr && mPrevSibling->mParent == mParent ? mPrevSibling : nullptr;
    }
  }
  // The head's link passes to the next item when the head goes, the last item's to the
  // one before it.
  CTreeListItem* head = mChainHead;
  CTreeListItem* last = mChainLast;
  // Unpairing first clears the partner's link, so the Pair calls below never touch this item.
  // Example: in chain A-B-C with A paired to C, deleting C pairs A with B, and deleting A pairs B
  // with C.
  Unpair(this);
  if (head != nullptr && head != this && mPrevSibling != nullptr) Pair(head, mPrevSibling);
  if (last != nullptr && last != this && mSibling != nullptr) Pair(mSibling, last);
  // The neighbours are joined around the item; its own links are left as they are.
  if (mPrevSibling != nullptr) mPrevSibling->mSibling = mSibling;
  if (mSibling != nullptr) mSibling->mPrevSibling = mPrevSibling;
}

// ---------------------------------------------------------------------------
// Links set from outside keep the last-item hints safe: an item leaving its parent or its
// place in a top-level chain takes its hint along.

void CTreeListItem::SetParent(CTreeListItem* inParent) {
  // Only a real change of parent touches hints. Chain pairs belong only to top-level items, so
  // they are dropped when the item gains a parent and kept when it loses one.
  if (inParent != mParent) {
    if (mParent != nullptr && mParent->mLastChild == this) mParent->mLastChild = nullptr;
    if (inParent != nullptr) Unpair(this);
  }
  mParent = inParent;
}

void CTreeListItem::SetChild(CTreeListItem* inChild) {
  mChild = inChild;
  // No child means no last child. A non-null child keeps the hint, which GetLastChild checks
  // before use.
  if (inChild == nullptr) mLastChild = nullptr;
}

void CTreeListItem::SetSibling(CTreeListItem* inSibling) {
  if (inSibling == mSibling) return;
  // A head whose chain is cut or joined no longer knows its end.
  if (mChainLast != nullptr && mChainLast != this) Unpair(this);
  mSibling = inSibling;
  // A last item given an item with nothing after it hands its place on (relinking a
  // chain in order, or linking an item at its end).
  if (inSibling == nullptr || inSibling->mSibling != nullptr) return;
  if (mParent != nullptr && mParent->mLastChild == this && inSibling->mParent == mParent) {
    mParent->mLastChild = inSibling;
  } else if (mChainHead != nullptr && mParent == nullptr && inSibling->mParent == nullptr) {
    Pair(mChainHead, inSibling);
  }
}

void CTreeListItem::SetPrevSibling(CTreeListItem* inPrevSibling) {
  // Whether an item heads a chain or ends it depends on its previous item, so any change drops
  // both of its pair links.
  if (inPrevSibling != mPrevSibling && (mChainHead != nullptr || mChainLast != nullptr)) Unpair(this);
  mPrevSibling = inPrevSibling;
}

CTreeListItem* CTreeListItem::GetLastChild() {
  if (mChild == nullptr) return nullptr;
  CTreeListItem* last = mLastChild;
  // The hint is trusted only while it ends the chain and still belongs to this item.
  if (last == nullptr || last->mSibling != nullptr || last->mParent != this) {
    last = WalkToEnd(mChild);
    // The end is recorded only when the walked-to item still names this item as parent.
    mLastChild = last->mParent == this ? last : nullptr;
  }
  return last;
}

CTreeListItem* CTreeListItem::GetLastSibling() {
  // An item with nothing after it is its own chain's end.
  if (mSibling == nullptr) return this;
  if (mParent != nullptr) {
    CTreeListItem* last = mParent->mLastChild;
    if (last != nullptr && last->mSibling == nullptr && last->mParent == mParent) return last;
    last = WalkToEnd(this);
    if (last->mParent == mParent) mParent->mLastChild = last;
    return last;
  }
  // Only a top-level head keeps a pair; a top-level item further along walks on every call.
  if (mPrevSibling == nullptr) {
    CTreeListItem* last = mChainLast;
    if (last != nullptr && last->mSibling == nullptr && last->mParent == nullptr) return last;
    last = WalkToEnd(this);
    Pair(this, last);
    return last;
  }
  return WalkToEnd(this);
}

// Takes time in proportion to the chain length; inItem must not be null.
CTreeListItem* CTreeListItem::WalkToEnd(CTreeListItem* inItem) {
  while (inItem->mSibling != nullptr) inItem = inItem->mSibling;
  return inItem;
}

// Unpairing both ends first also clears the link of any earlier partner of either end.
void CTreeListItem::Pair(CTreeListItem* inHead, CTreeListItem* inLast) {
  Unpair(inHead);
  Unpair(inLast);
  inHead->mChainLast = inLast;
  inLast->mChainHead = inHead;
}

void CTreeListItem::Unpair(CTreeListItem* inItem) {
  if (inItem->mChainLast != nullptr) {
    inItem->mChainLast->mChainHead = nullptr;
    inItem->mChainLast = nullptr;
  }
  if (inItem->mChainHead != nullptr) {
    inItem->mChainHead->mChainLast = nullptr;
    inItem->mChainHead = nullptr;
  }
}

// Runs before an item is relinked, so no old hint still names it as a chain's end.
void CTreeListItem::ForgetHints(CTreeListItem* inItem) {
  if (inItem->mParent != nullptr && inItem->mParent->mLastChild == inItem) inItem->mParent->mLastChild = nullptr;
  Unpair(inItem);
}

// A top-level item with no known head records nothing; a later GetLastSibling walks and pairs.
void CTreeListItem::NoteLast(CTreeListItem* inItem, CTreeListItem* inHead) {
  if (inItem->mParent != nullptr) {
    inItem->mParent->mLastChild = inItem;
  } else if (inHead != nullptr) {
    Pair(inHead, inItem);
  }
}

// ---------------------------------------------------------------------------

void CTreeListItem::Link(CTreeListItem* inItem, CTreeListItem* inParent, SInt16 inDepth) {
  inItem->mParent = inParent;
  inItem->mDepth = inDepth;
}

void CTreeListItem::AddChild(CTreeListItem* inChild) {
  if (inChild == nullptr) {
    SignalText_("!(inChild != 0)");
    return;
  }
  // The first child is also the last, so the hint is set at once.
  if (mChild == nullptr) {
    ForgetHints(inChild);
    mChild = inChild;
    inChild->mPrevSibling = nullptr;
    inChild->mSibling = nullptr;
    Link(inChild, this, SInt16(mDepth + 1));
    mLastChild = inChild;
    return;
  }
  mChild->AddSibling(inChild);
}

void CTreeListItem::AddSibling(CTreeListItem* inSibling) {
  if (inSibling == nullptr) {
    SignalText_("!(inSibling != 0)");
    return;
  }
  CTreeListItem* last = GetLastSibling();
  CTreeListItem* head = nullptr;
  // The head is the last item's partner, or this item when it starts the chain. Otherwise it is
  // null and no pair is recorded.
  if (mParent == nullptr) head = last->mChainHead != nullptr ? last->mChainHead : (mPrevSibling == nullptr ? this : nullptr);
  // Dropped before linking, so the item's old parent or head no longer names it.
  ForgetHints(inSibling);
  last->mSibling = inSibling;
  inSibling->mPrevSibling = last;
  inSibling->mSibling = nullptr;
  Link(inSibling, mParent, mDepth);
  NoteLast(inSibling, head);
}

void CTreeListItem::AddFirstChild(CTreeListItem* inChild) {
  if (inChild == nullptr) {
    SignalText_("!(inChild != 0)");
    return;
  }
  if (mChild == nullptr) {
    AddChild(inChild);
    return;
  }
  mChild->AddFirstSibling(inChild);
}

void CTreeListItem::AddFirstSibling(CTreeListItem* inSibling) {
  if (inSibling == nullptr) {
    SignalText_("!(inSibling != 0)");
    return;
  }
  ForgetHints(inSibling);
  // Only when this item ended its chain does the new item become the end.
  const bool wasLast = mSibling == nullptr;
  CTreeListItem* head = mChainHead != nullptr ? mChainHead : (mPrevSibling == nullptr ? this : nullptr);
  inSibling->mSibling = mSibling;
  inSibling->mPrevSibling = this;
  if (mSibling != nullptr) mSibling->mPrevSibling = inSibling;
  mSibling = inSibling;
  Link(inSibling, mParent, mDepth);
  if (wasLast) NoteLast(inSibling, mParent == nullptr ? head : nullptr);
}

void CTreeListItem::Delete(CTreeListItem* inItem) {
  // The loop ends because each child's destructor moves its parent's mChild on to the next
  // sibling.
  if (inItem == nullptr) return;
  // Each child unlinks itself from the item as it goes.
  while (inItem->mChild != nullptr) Delete(inItem->mChild);
  delete inItem;
}

void CTreeListItem::DeleteGeneration(CTreeListItem* inItem) {
  while (inItem != nullptr) {
    // The next item is the following one if any, else the previous one. Example: starting at B in
    // A-B-C, B goes, then C; C's previous has become A, so A goes last.
    CTreeListItem* next = inItem->mSibling != nullptr ? inItem->mSibling : inItem->mPrevSibling;
    CTreeListItem* child = inItem->mChild;
    // The children lose their parent before it goes.
    for (CTreeListItem* c = child; c != nullptr; c = c->mSibling) c->mParent = nullptr;
    inItem->mChild = nullptr;
    inItem->mLastChild = nullptr;
    delete inItem;
    DeleteGeneration(child);
    inItem = next;
  }
}
