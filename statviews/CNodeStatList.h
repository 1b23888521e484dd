// The node statistics list: per node the packets and bytes it sent and received, its
// share of all bytes and its name, as a tree whose top rows are hardware addresses and
// whose children are the network addresses seen with them. CNodeStatView holds it with
// its header, refresh-interval popup, pause button, sent/received popup and two counts.
#pragma once

#include <array>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/powerplant/LComparator.h"
#include "platform/powerplant/LListener.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"
#include "stats/CRegularPeriodical.h"
#include "stats/CStats.h"
#include "stats/IHtmlOutputHost.h"
#include "statviews/CSentReceivedSortable.h"
#include "statviews/CStatListPanel.h"
#include "statviews/CStatListView.h"
#include "statviews/CStatNameCache.h"
#include "foundation/LargeBufferAllocator.h"
#include "ui/CTreeListItem.h"
#include "ui/CTreeTable.h"

class CEntityTable;
class CIntervalMenuListener;
class CNameTable;
class CNodeStats;
class CStatContext;
class IQuibSetup;

// A node row: copies of its record's counts, refreshed at every update.
class CDualStatItem : public CTreeListItem {
 public:
  explicit CDualStatItem(UInt32 inStatIndex, UInt32 inNodeEntity)
      : mStatIndex(inStatIndex), mNodeEntity(inNodeEntity) {}
  ~CDualStatItem() override;

  // Rows come from a pool (a list of 100,000 nodes makes and frees them in bulk).
  static void* operator new(std::size_t inSize);
  static void operator delete(void* inItem, std::size_t inSize) noexcept;

  UInt32 GetStatIndex() const { return mStatIndex; }
  // The network address when the record has one, else the hardware address.
  UInt32 GetNodeEntity() const { return mNodeEntity; }

  UInt64 mPacketsSent = 0;
  UInt64 mPacketsReceived = 0;
  UInt64 mBytesSent = 0;
  UInt64 mBytesReceived = 0;

 private:
  UInt32 mStatIndex;
  UInt32 mNodeEntity;
};

class CNodeStatList : public CStatRecordsList<CTreeTable, CNodeStats>,
                      public CRegularPeriodical,
                      public CSentReceivedSortable {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("DuSV");
  enum ColumnID : UInt8 { item_Node = 1, item_Util = 2, item_Bytes = 3, item_Packets = 4 };

  // The counts of a row as shown: its own, plus its direct children's while collapsed.
  struct SCounts {
    UInt64 bytesSent = 0, bytesReceived = 0, packetsSent = 0, packetsReceived = 0;
  };

  class CComparator : public CSentReceivedComparator {
   public:
    explicit CComparator(CNodeStatList& inList) : mList(inList) {}
    SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                   UInt32 inSizeTwo) const override;
    bool IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                   UInt32 inSizeTwo) const override;
    // The order of Compare as keys: rows in increasing (key, tie) in the list's order.
    // A row's figure is its own plus its direct children's: OwnValue gives each row's own
    // part, the list adds them up, and Key turns the sum and the name's rank into the key.
    // False when the column has no such order.
    bool HasKeys() const { return mColumn >= item_Node && mColumn <= item_Packets; }
    bool SumsChildren() const { return mColumn != item_Node; }
    UInt64 OwnValue(const CDualStatItem& inItem) const;
    void Key(UInt64 inValue, UInt32 inRank, UInt64& outKey, UInt32& outTie) const;

   private:
    SInt32 CompareItems(const CDualStatItem& inA, const CDualStatItem& inB, UInt8 inColumn) const;

    CNodeStatList& mList;
  };

  class TableRenderer : public CTableView::ITableRenderer {
   public:
    explicit TableRenderer(CNodeStatList& inList) : mList(inList) {}
    void StartRow(long inRow, const Rect& inRowRect) override;
    void DrawCell(CTableView& inTable, long inRow, UInt8 inColumnID, const Rect& inCellRect,
                  bool inSelected) override;

    CNodeStatList& mList;
    CDualStatItem* mStatItem = nullptr;
    RGBColor mColor{0, 0, 0};
    std::string mName;
    SCounts mCounts;
  };

  explicit CNodeStatList(LStream* inStream);
  ~CNodeStatList() override;

  static const std::vector<CTreeTable::ColumnInfo>& GetColumnInfoVector();
  static const std::set<UInt8>& GetColumnIDSet();

  void RegularPeriod() override { RefreshIfChanged(); }
  void AddUpdateAndSort() override;
  CDualStatItem* FindItem(UInt32 inIndex);
  // Every row takes its record's figures.
  void Update();

  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  // Every chain of the tree in the comparator's order, from one key per row; the rows are
  // built from the sorted keys.
  void Sort() override;
  void SetSortBy(UInt8 inColumnID, UInt16 inSortOrder) override;
  void UpdateComparator() override;
  ITableRenderer* CreateTableRenderer() override;
  // The text form of a cell: the name; "s% r%" of the last total; "sent received".
  std::string GetTableCellString(long inRow, UInt8 inColumnID) const override;

  // The row's item, or null.
  CDualStatItem* ItemAt(long inRow) const { return static_cast<CDualStatItem*>(GetItem(inRow)); }
  SCounts CountsOf(const CDualStatItem& inItem, bool inWithChildren) const;
  std::string NameOf(const CDualStatItem& inItem, UInt32* outColor);
  // The shown rows as the HTML report reads them.
  void GetHtmlRows(std::vector<SHtmlNodeRow>& outRows) const;

  CNodeStats* GetNodeStats() const { return Records(); }

 protected:
  void AddRecordRow(UInt32 inIndex) override;
  void RemoveAllRows() override;
  void InstallComparator() override;
  bool SetSortKeys(UInt8 inColumnID, UInt8 inOrder) override;
  void StartRefreshing() override { StartIdling(); }
  Parties PartiesOfRow(long inRow) const override;
  bool FilterOfRow(long inRow, StatListCommands::SFilterParties& outParties) const override;
  CFilterNode* RelatedNodeOfRow(long inRow) const override;
  // The network address of each selected row looked up with its hardware address.
  void ResolveSelectedNames() override;

 private:
  // The selection before rows are added: new rows follow it.
  void NoteSelection();
  void SelectPending();

  CComparator* mComparator = nullptr;
  // Items that arrived selected, selected once the rows are rebuilt.
  std::unordered_set<CTreeListItem*> mPendingSelected;
  std::unordered_set<CTreeListItem*> mSelectedItems;
  // The row of each record, by record index (null: none).
  LargeVector<CDualStatItem*> mItemsByIndex;
  // Rows were linked into the tree since the rows were last built from it.
  bool mRowsStale = true;
  // A record's figures differed from its row's at the last update.
  bool mFiguresChanged = false;
  // The names' ranks the rows were last sorted with.
  UInt32 mSortedGeneration = ~0u;
  // Sort buffers, kept from one refresh to the next. mKeyed holds a key per record index
  // before it is sorted; `group` is the chain: 0 for the top level, else the parent's
  // record index + 1 (a record without a row: one past every record).
  struct SKeyed {
    UInt32 group;
    UInt32 tie;
    UInt64 key;
    CDualStatItem* item;
  };
  LargeVector<SKeyed> mKeyed;
  LargeVector<UInt32> mGroupStart;  // by group: its first place in the sorted mKeyed
  LargeVector<CTreeListItem*> mDepthFirst;
  std::vector<std::pair<std::size_t, UInt32>> mDescent;  // (place in mKeyed, group)
  bool mAllSelected = false;
};

class CNodeStatView : public CStatListPanel<CNodeStatList> {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("NSVw");
  enum : PaneIDT {
    kListPane = 203,
    kHeaderPane = 204,
    kIntervalPane = 205,
    kHardwareCountPane = 206,
    kNetworkCountPane = 207,
    kPausePane = 208,
    kSortPopupPane = 209,
  };

  explicit CNodeStatView(LStream* inStream);
  ~CNodeStatView() override;

 protected:
  void FinishList() override;
  void BindList(CStatContext& inContext, CNameTable* inNames) override;
  void ContextChanged() override { SetCounts(); }
  void RowsAdded() override { SetCounts(); }
  UInt32 DetailsEntityOfRow(long inRow) const override;

 private:
  void SetCounts();
};
