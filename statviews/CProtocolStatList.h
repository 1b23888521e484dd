// The protocol statistics list: bytes and packets per protocol as a tree that follows
// the Tierkey hierarchy, a collapsed row standing for its whole branch. CProtocolStatView
// holds it with its header, refresh-interval popup, pause button and a count.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/powerplant/LComparator.h"
#include "platform/powerplant/LListener.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"
#include "stats/CRegularPeriodical.h"
#include "stats/CStats.h"
#include "stats/IHtmlOutputHost.h"
#include "statviews/CProtocolStatTableRenderer.h"
#include "statviews/CStatListPanel.h"
#include "statviews/CStatListView.h"
#include "statviews/CStatNameCache.h"
#include "ui/CTreeListItem.h"
#include "ui/CTreeTable.h"

class CEntityTable;
class CIntervalMenuListener;
class CNameTable;
class CProtocolStats;
class CStatContext;
class IQuibSetup;

// A protocol's row: the counts of its record, copied at every update.
class CProtocolStatItem : public CProtocolEntry {
 public:
  CProtocolStatItem(UInt32 inStatIndex, UInt32 inProtocol) : CProtocolEntry(inProtocol), mStatIndex(inStatIndex) {}
  ~CProtocolStatItem() override;

  UInt32 GetStatIndex() const { return mStatIndex; }
  UInt32 GetProtocolEntity() const { return mProtocol; }
  UInt32 GetProtocolCount() const;

 private:
  UInt32 mStatIndex;
};

class CProtocolStatList : public CStatRecordsList<CTreeTable, CProtocolStats>, public CRegularPeriodical {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("PrSV");

  class CComparator : public LComparator {
   public:
    explicit CComparator(CProtocolStatList& inList) : mList(inList) {}
    SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                   UInt32 inSizeTwo) const override;
    bool IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                   UInt32 inSizeTwo) const override;
    void SetCompareBy(UInt8 inColumn) { mColumn = inColumn; }
    void SetSortOrder(UInt8 inOrder) { mOrder = inOrder; }

   private:
    SInt32 CompareItems(const CProtocolStatItem& inA, const CProtocolStatItem& inB, UInt8 inColumn) const;
    CProtocolStatList& mList;
    UInt8 mColumn = 1;
    UInt8 mOrder = 1;
  };

  class TableRenderer : public CProtocolStatTableRenderer {
   public:
    explicit TableRenderer(CProtocolStatList& inList) : mList(inList) {}
    void StartRow(long inRow, const Rect& inRowRect) override;
    CProtocolStatList& mList;
  };

  explicit CProtocolStatList(LStream* inStream);
  ~CProtocolStatList() override;

  void RegularPeriod() override { RefreshIfChanged(); }
  void AddUpdateAndSort() override;
  CProtocolStatItem* FindItem(UInt32 inIndex, CProtocolStatItem* inStart);
  void Update(CProtocolStatItem* inFirst);

  ITableRenderer* CreateTableRenderer() override;
  // The protocol column follows the width.
  void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
  // The text form of a cell: name, "n%" of the total, bytes, packets.
  std::string GetTableCellString(long inRow, UInt8 inColumnID) const override;

  // The rows shown (collapsed children not counted).
  virtual UInt32 GetProtocolCount() const { return UInt32(GetCount()); }

  CProtocolStatItem* ItemAt(long inRow) const { return static_cast<CProtocolStatItem*>(GetItem(inRow)); }
  void GetHtmlRows(std::vector<SHtmlProtocolRow>& outRows) const;

  CProtocolStats* GetProtocolStats() const { return Records(); }

 protected:
  void AddRecordRow(UInt32 inIndex) override;
  void InstallComparator() override;
  bool SetSortKeys(UInt8 inColumnID, UInt8 inOrder) override;
  void StartRefreshing() override;
  void RemoveAllRows() override;
  Parties PartiesOfRow(long inRow) const override;
  bool FilterOfRow(long inRow, StatListCommands::SFilterParties& outParties) const override;
  CFilterNode* RelatedNodeOfRow(long inRow) const override;

 private:
  CComparator* mComparator = nullptr;
  // The row of each record, by record index (null: none), so that a parent row is found
  // without a search through the tree.
  std::vector<CProtocolStatItem*> mItemsByIndex;
};

class CProtocolStatView : public CStatListPanel<CProtocolStatList> {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("PSVw");
  enum : PaneIDT { kListPane = 302, kIntervalPane = 304, kCountPane = 306, kPausePane = 308, kHeaderPane = 309 };

  explicit CProtocolStatView(LStream* inStream);
  ~CProtocolStatView() override;

 protected:
  void FinishList() override;
  void BindList(CStatContext& inContext, CNameTable* inNames) override;
  void ContextChanged() override;
  void RowsAdded() override;
  UInt32 DetailsEntityOfRow(long inRow) const override;
};
