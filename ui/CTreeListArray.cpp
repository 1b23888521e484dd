#include "ui/CTreeListArray.h"

#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LComparator.h"
#include "platform/powerplant/UDebugging.h"
#include "ui/CTreeListItem.h"
#include "ui/CTreeListView.h"

namespace {
// The items of a chain in order; empty when memory runs out.
std::vector<CTreeListItem*> ChainOf(CTreeListItem* inHead) {
  std::vector<CTreeListItem*> items;
  try {
    for (CTreeListItem* item = inHead; item != nullptr; item = item->GetSibling()) items.push_back(item);
  } catch (const std::bad_alloc&) {
    items.clear();
  }
  return items;
}
}  // namespace

CTreeListArray::CTreeListArray(CTreeListView* inTreeListView)
    : LArray(sizeof(CTreeListItem*), nullptr, false), mTreeListView(inTreeListView) {}

CTreeListArray::~CTreeListArray() = default;

bool CTreeListArray::HasComparator() const {
  // The shared byte-wise comparator stands for none: item pointers have no order.
  return mComparator != nullptr && mComparator != LComparator::GetComparator();
}

bool CTreeListArray::Greater(CTreeListItem* inA, CTreeListItem* inB) const {
  return mComparator->Compare(&inA, &inB, sizeof(CTreeListItem*), sizeof(CTreeListItem*)) > 0;
}

CTreeListItem* CTreeListArray::ItemAt(long inRow) const {
  CTreeListItem* item = nullptr;
  if (!FetchItemAt(ArrayIndexT(inRow), &item)) return nullptr;
  return item;
}

long CTreeListArray::RowOf(const CTreeListItem* inItem) const {
  // By pointer: the comparator orders items, it does not tell them apart.
  for (ArrayIndexT row = 1; row <= mItemCount; ++row) {
    if (ItemAt(row) == inItem) return row;
  }
  return 0;
}

ArrayIndexT CTreeListArray::AssignItemsAt(UInt32 inCount, ArrayIndexT inAtIndex, const void* inValue,
                                          UInt32 inItemSize) {
  // The rows are a copy of the tree: writing them does not change the tree's order.
  const bool sorted = mIsSorted;
  const ArrayIndexT at = LArray::AssignItemsAt(inCount, inAtIndex, inValue, inItemSize);
  mIsSorted = sorted;
  return at;
}

void CTreeListArray::Sort() {
  if (mTreeListView == nullptr) {
    SignalText_("!(mTreeListView != 0)");
    return;
  }
  Sort(mTreeListView->GetRootItem(), true);
}

void CTreeListArray::Sort(CTreeListItem* inItem, bool inSortedFlag) {
  if (inItem == nullptr) return;
  SortDeep(RowOf(inItem));
  mIsSorted = inSortedFlag;
}

void CTreeListArray::SortShallow(long inRow) { SortFromRow(inRow, Depth::kShallow); }

void CTreeListArray::SortDeep(long inRow) { SortFromRow(inRow, Depth::kDeep); }

void CTreeListArray::SortFromRow(long inRow, Depth inDepth) {
  if (mIsSorted || mItemCount <= 1) return;
  if (inRow > mItemCount) inRow = mItemCount;
  if (inRow < 1) inRow = 1;
  CTreeListItem* item = ItemAt(inRow);
  if (item == nullptr) return;
  // The chain is sorted from its first item.
  while (item->GetPrevSibling() != nullptr) item = item->GetPrevSibling();
  const bool isRoot = mTreeListView != nullptr && item == mTreeListView->GetRootItem();
  CTreeListItem* parent = item->GetParent();
  CTreeListItem* head = item;
  if (inDepth == Depth::kShallow) {
    DoSortShallowQuick(head);
  } else {
    DoSortDeep(head);
  }
  if (isRoot) {
    mTreeListView->SetRootItem(head);
  } else if (parent != nullptr) {
    parent->SetChild(head);
  }
}

CTreeListItem* CTreeListArray::Relink(CTreeListItem** inItems, long inCount) {
  for (long i = 0; i < inCount; ++i) {
    inItems[i]->SetSibling(nullptr);
    inItems[i]->SetPrevSibling(nullptr);
  }
  CTreeListItem* head = inItems[0];
  for (long i = 1; i < inCount; ++i) {
    CTreeListItem* item = inItems[i];
    if (item->GetPrevSibling() != nullptr || item->GetSibling() != nullptr) {
      SignalText_("Item in sorted array twice!?!?!?");
    }
    inItems[i - 1]->SetSibling(item);
    item->SetPrevSibling(inItems[i - 1]);
  }
  inItems[inCount - 1]->SetSibling(nullptr);
  return head;
}

void CTreeListArray::DoSortShallowQuick(CTreeListItem*& ioHead) {
  if (!HasComparator() || ioHead == nullptr) return;
  std::vector<CTreeListItem*> items = ChainOf(ioHead);
  if (items.size() < 2) return;
  InternalQuickSort(items.data(), 0, long(items.size()) - 1);
  ioHead = Relink(items.data(), long(items.size()));
}

void CTreeListArray::InternalQuickSort(CTreeListItem** a, long lo, long hi) {
  while (hi - lo > 8) {
    const long m = (lo + hi) / 2;
    if (Greater(a[lo], a[hi])) std::swap(a[lo], a[hi]);
    if (Greater(a[lo], a[m])) std::swap(a[lo], a[m]);
    if (Greater(a[m], a[hi])) std::swap(a[m], a[hi]);
    CTreeListItem* pivot = a[m];
    long i = lo;
    long j = hi;
    for (;;) {
      do ++i;
      while (Greater(pivot, a[i]));
      do --j;
      while (Greater(a[j], pivot));
      if (j <= i) break;
      std::swap(a[i], a[j]);
    }
    InternalQuickSort(a, lo, j);
    lo = j + 1;
  }
  // Straight insertion; equal items keep their order.
  for (long k = lo + 1; k <= hi; ++k) {
    CTreeListItem* item = a[k];
    long p = k;
    while (p > lo && Greater(a[p - 1], item)) {
      a[p] = a[p - 1];
      --p;
    }
    a[p] = item;
  }
}

void CTreeListArray::DoSortShallow(CTreeListItem*& ioHead) {
  if (!HasComparator() || ioHead == nullptr) return;
  std::vector<CTreeListItem*> chain = ChainOf(ioHead);
  const long n = long(chain.size());
  if (n < 2) return;
  // Heapsort over a one-based view of the chain.
  auto a = [&](long i) -> CTreeListItem*& { return chain[size_t(i - 1)]; };
  auto siftDown = [&](long root, long end) {
    while (2 * root <= end) {
      long child = 2 * root;
      if (child < end && Greater(a(child + 1), a(child))) ++child;
      if (!Greater(a(child), a(root))) return;
      std::swap(a(root), a(child));
      root = child;
    }
  };
  for (long start = n / 2; start >= 1; --start) siftDown(start, n);
  for (long end = n; end > 1; --end) {
    std::swap(a(1), a(end));
    siftDown(1, end - 1);
  }
  ioHead = Relink(chain.data(), n);
}

void CTreeListArray::DoSortDeep(CTreeListItem*& ioHead) {
  if (ioHead == nullptr) return;
  DoSortShallowQuick(ioHead);
  for (CTreeListItem* item = ioHead; item != nullptr; item = item->GetSibling()) {
    CTreeListItem* child = item->GetChild();
    if (child == nullptr) continue;
    DoSortDeep(child);
    item->SetChild(child);
  }
}

namespace {

// Links the item after inPrevious in its parent's chain, or as the chain's first item (for
// the top chain: ioRoot).
void LinkAfter(CTreeListItem* inItem, CTreeListItem* inPrevious, CTreeListItem*& ioRoot) {
  inItem->SetPrevSibling(inPrevious);
  inItem->SetSibling(nullptr);
  if (inPrevious != nullptr) {
    inPrevious->SetSibling(inItem);
  } else if (CTreeListItem* parent = inItem->GetParent()) {
    parent->SetChild(inItem);
  } else {
    ioRoot = inItem;
  }
}

}  // namespace

void CTreeListArray::ApplyOrder(std::span<CTreeListItem* const> inOrder) {
  if (mTreeListView == nullptr) {
    SignalText_("!(mTreeListView != 0)");
    return;
  }
  // The last item linked in each chain, by parent; the items of one chain mostly come
  // in runs, so the previous parent is tried before the map.
  std::unordered_map<CTreeListItem*, CTreeListItem*> tails;
  CTreeListItem* lastParent = nullptr;
  CTreeListItem** lastTail = nullptr;
  CTreeListItem* root = nullptr;
  for (CTreeListItem* item : inOrder) {
    CTreeListItem* parent = item->GetParent();
    if (lastTail == nullptr || parent != lastParent) {
      lastTail = &tails.try_emplace(parent, nullptr).first->second;
      lastParent = parent;
    }
    LinkAfter(item, *lastTail, root);
    *lastTail = item;
  }
  if (root != nullptr) mTreeListView->SetRootItem(root);
  mIsSorted = true;
}

void CTreeListArray::ApplyDepthFirstOrder(std::span<CTreeListItem* const> inOrder) {
  if (mTreeListView == nullptr) {
    SignalText_("!(mTreeListView != 0)");
    return;
  }
  // The path from the top to the latest item: each with the last child linked to it so
  // far. An item's parent is on the path (depth-first order); what lies below the parent
  // is done with.
  struct SLevel {
    CTreeListItem* item;
    CTreeListItem* lastChild;
  };
  std::vector<SLevel> path{{nullptr, nullptr}};
  CTreeListItem* root = nullptr;
  for (CTreeListItem* item : inOrder) {
    CTreeListItem* parent = item->GetParent();
    while (path.size() > 1 && path.back().item != parent) path.pop_back();
    if (path.back().item != parent) {
      // Not depth first after all: the lookup per item relinks every chain anew.
      SignalText_("!(items in depth-first order)");
      ApplyOrder(inOrder);
      return;
    }
    LinkAfter(item, path.back().lastChild, root);
    path.back().lastChild = item;
    path.push_back({item, nullptr});
  }
  if (root != nullptr) mTreeListView->SetRootItem(root);
  mIsSorted = true;
}

void CTreeListArray::AssignRows(std::span<CTreeListItem* const> inItems) {
  if (inItems.size() != size_t(mItemCount)) {
    SignalText_("!(one item per row)");
    return;
  }
  if (!inItems.empty()) std::memcpy(GetItemPtr(1), inItems.data(), inItems.size() * sizeof(CTreeListItem*));
}
