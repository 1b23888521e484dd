// The protocol picker: the whole loaded protocol hierarchy (the 802.3 branch, then the
// Ethernet II branch) as a one-column tree, one row per Tierkey ID showing its
// hierarchical name in its colour. Single selection; "SelC" on every selection change.
#pragma once

#include "ui/CTreeListItem.h"
#include "ui/CTreeListView.h"

struct TierkeyTreeNode;

class CTierkeyTreeItem : public CTreeListItem {
 public:
  explicit CTierkeyTreeItem(UInt16 inID) : mTierkey(inID) {}
  ~CTierkeyTreeItem() override;

  // Marks this item as having children first.
  void AddChild(CTreeListItem* inChild) override;
  UInt16 GetTierkey() const { return mTierkey; }
  // Depth first: this item, its children, then its following siblings.
  CTierkeyTreeItem* FindTierkeyItem(UInt16 inID);

 private:
  UInt16 mTierkey;
};

class CTierkeyTreeView : public CTreeListView {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("PrTV");
  static constexpr MessageT kMsg_SelectionChanged = 'SelC';

  // Reads what a tree list reads; the selection is single whatever the stream says.
  explicit CTierkeyTreeView(LStream* inStream);
  ~CTierkeyTreeView() override;

  void RebuildTree();
  // 0 without a selection.
  UInt16 GetSelectedTierkey() const;
  // Selects the ID's row, expanding its ancestors; nothing when the ID is not in the tree.
  void SetSelectedTierkey(UInt16 inID);

  void SelectionChanged() override;
  void DrawTableRow(long inRow, const Rect& inRowRect, UInt8 inSelected,
                    const std::vector<CTableHeader::ColumnInfo>& inColumns, ITableRenderer* inRenderer) override;

 protected:
  virtual CTreeListItem* RecursiveBuildTree(const TierkeyTreeNode* inNode, CTreeListItem* inParent);
  void DrawText(const Rect& inRect, UInt16 inID, SInt16 inIndent) const;
};
