/*
 * Fills a single-selection tree list with one CTierkeyTreeItem per node it reaches in the two
 * protocol node trees from UTierkeyUtils, the 802.3 tree first and the Ethernet II tree as its
 * sibling, and draws each row as the ID's hierarchical name in the ID's colour. RebuildTree
 * replaces the whole item generation and then rebuilds the visible list so rows exist.
 * SetSelectedTierkey finds the item depth first, expands its ancestors and selects its row. Every
 * selection change is rebroadcast with the first selected row.
 */
#include "filters/ui/CTierkeyTreeView.h"

#include <log4cpp/Category.hh>

#include "foundation/ULog4Cpp.h"
#include "foundation/Win32.h"
#include "packets/Tkyr.h"

namespace {
log4cpp::Category& TierkeyTreeViewLog() { return log4cpp::Category::getInstance("CTierkeyTreeView"); }
}  // namespace

CTierkeyTreeItem::~CTierkeyTreeItem() = default;

void CTierkeyTreeItem::AddChild(CTreeListItem* inChild) {
  // The flag is set before delegating, so the item counts as a parent as soon as it gets its first
  // child.
  SetFlag(kHasChildren);
  CTreeListItem::AddChild(inChild);
}

CTierkeyTreeItem* CTierkeyTreeItem::FindTierkeyItem(UInt16 inID) {
  // Walks this item's sibling chain; the recursive call on each child covers that child's own
  // siblings and descendants, so the first match in depth-first order is returned.
  for (CTierkeyTreeItem* item = this; item != nullptr; item = static_cast<CTierkeyTreeItem*>(item->GetSibling())) {
    if (item->mTierkey == inID) return item;
    if (auto* child = static_cast<CTierkeyTreeItem*>(item->GetChild())) {
      if (CTierkeyTreeItem* found = child->FindTierkeyItem(inID)) return found;
    }
  }
  return nullptr;
}

CTierkeyTreeView::CTierkeyTreeView(LStream* inStream) : CTreeListView(inStream) {
  mMultipleSelection = false;
  RebuildTree();
}

CTierkeyTreeView::~CTierkeyTreeView() = default;

void CTierkeyTreeView::RebuildTree() {
  // The root is detached before the old items are deleted, so the view never points at freed ones.
  if (CTreeListItem* old = GetRootItem()) {
    SetRootItem(nullptr);
    CTreeListItem::DeleteGeneration(old);
  }
  CTreeListItem* first = RecursiveBuildTree(UTierkeyUtils::GetIEEE8023RootNode(), nullptr);
  if (first != nullptr) {
    // The second tree is only attached when the first was built.
    if (CTreeListItem* second = RecursiveBuildTree(UTierkeyUtils::GetEType2RootNode(), nullptr)) {
      first->AddSibling(second);
    }
  }
  SetRootItem(first);
  BuildVisibleList(0);
}

CTreeListItem* CTierkeyTreeView::RecursiveBuildTree(const TierkeyTreeNode* inNode, CTreeListItem* inParent) {
  CTreeListItem* firstMade = nullptr;
  // Without a parent only inNode itself is built: the step sets node to null, so the top nodes'
  // siblings are not followed. Under a parent the whole sibling chain is built.
  for (const TierkeyTreeNode* node = inNode; node != nullptr; node = inParent != nullptr ? node->fSibling : nullptr) {
    try {
      auto* item = new CTierkeyTreeItem(node->fTierkey);
      if (inParent != nullptr) inParent->AddChild(item);
      if (firstMade == nullptr) firstMade = item;
      RecursiveBuildTree(node->fChild, item);
    } catch (...) {
      // A failed item is logged and skipped together with its subtree; the loop goes on with the
      // next sibling.
      TierkeyTreeViewLog().error("RecursiveBuildTree: could not build the item of Tierkey %u",
                                 unsigned(node->fTierkey));
    }
  }
  return firstMade;
}

UInt16 CTierkeyTreeView::GetSelectedTierkey() const {
  SInt32 row = 0;
  if (!GetFirstSelectedCell(row)) return 0;
  // Also returns 0 when the row's item is not a CTierkeyTreeItem.
  auto* item = dynamic_cast<CTierkeyTreeItem*>(GetItem(row));
  return item != nullptr ? item->GetTierkey() : 0;
}

void CTierkeyTreeView::SetSelectedTierkey(UInt16 inID) {
  auto* root = static_cast<CTierkeyTreeItem*>(GetRootItem());
  CTierkeyTreeItem* item = root != nullptr ? root->FindTierkeyItem(inID) : nullptr;
  if (item == nullptr) return;
  // Ancestors must be expanded and the visible list rebuilt before the item has a row to find.
  for (CTreeListItem* up = item->GetParent(); up != nullptr; up = up->GetParent()) up->SetFlag(CTreeListItem::kExpanded);
  BuildVisibleList(0);
  CTreeListItem* key = item;
  // Looks the row up by the bytes of the item pointer; a result of 0 or less is taken as not in
  // the visible list.
  const SInt32 row = FetchIndexOf(&key, sizeof key);
  if (row <= 0) return;
  SelectCell(row);
  ScrollCellIntoFrame(row);
}

void CTierkeyTreeView::SelectionChanged() {
  CTreeListView::SelectionChanged();
  SInt32 row = 0;
  // The result is not checked: with no selection the message carries whatever GetFirstSelectedCell
  // leaves in row, starting from 0.
  GetFirstSelectedCell(row);
  BroadcastMessage(kMsg_SelectionChanged, &row);
}

void CTierkeyTreeView::DrawTableRow(long inRow, const Rect& inRowRect, UInt8 inSelected,
                                    const std::vector<CTableHeader::ColumnInfo>&, ITableRenderer*) {
  CTreeListItem* item = GetItem(inRow);
  if (item == nullptr) ULog4Cpp::ThrowNull("theItem", __func__, "CTierkeyTreeView", __LINE__);
  Rect r = inRowRect;
  // Both the triangle and the text are drawn from 12 pixels in; DrawText adds the item's depth
  // indent.
  r.left = SInt16(r.left + 12);
  HighlightRow(inSelected != 0, inRowRect);
  DrawTriangle(inRow, r);
  auto* tierkeyItem = dynamic_cast<CTierkeyTreeItem*>(item);
  DrawText(r, tierkeyItem != nullptr ? tierkeyItem->GetTierkey() : 0, CalcIndent(*item));
}

void CTierkeyTreeView::DrawText(const Rect& inRect, UInt16 inID, SInt16 inIndent) const {
  // One byte beyond the longest name, for the terminating null.
  char name[UTierkeyUtils::kMaxNameLength + 1] = "";
  UTierkeyUtils::GetHierarchicalName(inID, name);
  RGBColor colour;
  // The stored colour is a COLORREF, while TextBox takes an RGBColor.
  ColorRefToRGB(UTierkeyUtils::GetColor(inID), &colour);
  Rect r = inRect;
  r.left = SInt16(r.left + inIndent);
  TextBox(name, colour, r, 0, nullptr);
}
