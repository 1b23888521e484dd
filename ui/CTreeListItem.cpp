#include "ui/CTreeListItem.h"

#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/UDebugging.h"

CTreeListItem::~CTreeListItem() {
  if (mParent != nullptr && mParent->mChild == this) mParent->mChild = mSibling;
  if (mPrevSibling != nullptr) mPrevSibling->mSibling = mSibling;
  if (mSibling != nullptr) mSibling->mPrevSibling = mPrevSibling;
}

void CTreeListItem::Link(CTreeListItem* inItem, CTreeListItem* inParent, SInt16 inDepth) {
  inItem->mParent = inParent;
  inItem->mDepth = inDepth;
}

void CTreeListItem::AddChild(CTreeListItem* inChild) {
  if (inChild == nullptr) {
    SignalText_("!(inChild != 0)");
    return;
  }
  if (mChild == nullptr) {
    mChild = inChild;
    inChild->mPrevSibling = nullptr;
    inChild->mSibling = nullptr;
    Link(inChild, this, SInt16(mDepth + 1));
    return;
  }
  mChild->AddSibling(inChild);
}

void CTreeListItem::AddSibling(CTreeListItem* inSibling) {
  if (inSibling == nullptr) {
    SignalText_("!(inSibling != 0)");
    return;
  }
  CTreeListItem* last = this;
  while (last->mSibling != nullptr) last = last->mSibling;
  last->mSibling = inSibling;
  inSibling->mPrevSibling = last;
  inSibling->mSibling = nullptr;
  Link(inSibling, mParent, mDepth);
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
  inSibling->mSibling = mSibling;
  inSibling->mPrevSibling = this;
  if (mSibling != nullptr) mSibling->mPrevSibling = inSibling;
  mSibling = inSibling;
  Link(inSibling, mParent, mDepth);
}

void CTreeListItem::Delete(CTreeListItem* inItem) {
  if (inItem == nullptr) return;
  // Each child unlinks itself from the item as it goes.
  while (inItem->mChild != nullptr) Delete(inItem->mChild);
  delete inItem;
}

void CTreeListItem::DeleteGeneration(CTreeListItem* inItem) {
  while (inItem != nullptr) {
    CTreeListItem* next = inItem->mSibling != nullptr ? inItem->mSibling : inItem->mPrevSibling;
    CTreeListItem* child = inItem->mChild;
    // The children lose their parent before it goes.
    for (CTreeListItem* c = child; c != nullptr; c = c->mSibling) c->mParent = nullptr;
    inItem->mChild = nullptr;
    delete inItem;
    DeleteGeneration(child);
    inItem = next;
  }
}
