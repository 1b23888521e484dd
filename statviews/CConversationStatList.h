// The conversation statistics list: one row per conversation (source, destination,
// protocol, bytes, packets), a flat table sorted by several keys at once, rows coloured
// by one chosen party. CConversationStatView holds it with its header, refresh-interval
// popup, pause button and a row count.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/powerplant/LComparator.h"
#include "platform/powerplant/LListener.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LView.h"
#include "stats/CRegularPeriodical.h"
#include "stats/CStats.h"
#include "statviews/CStatListPanel.h"
#include "statviews/CStatListView.h"
#include "statviews/CStatNameCache.h"
#include "foundation/LargeBufferAllocator.h"
#include "ui/CTableView.h"

class CConversationStats;
class CEntityTable;
class CIntervalMenuListener;
class CNameTable;
class CStatContext;
class CTupleTable;
class IQuibSetup;

// A row of the storage.
#pragma pack(push, 4)
struct SConversationStatItem {
  UInt64 fBytes;
  UInt64 fPackets;
  UInt32 fStatIndex;
};
#pragma pack(pop)
static_assert(sizeof(SConversationStatItem) == 20);

class CConversationStatList : public CStatRecordsList<CTableView, CConversationStats>,
                              public LPeriodical,
                              public IPeriodical {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("CsSV");
  enum ColumnID : UInt8 { item_Source = 1, item_Destination = 2, item_Protocol = 3, item_Bytes = 4, item_Packets = 5 };
  enum ColorMode : UInt8 { kColorNone = 0, kColorSource = 1, kColorDestination = 2, kColorProtocol = 3, kColorIndex = 4 };

  class CComparator : public LComparator {
   public:
    explicit CComparator(CConversationStatList& inList) : mList(inList) {}
    SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                   UInt32 inSizeTwo) const override;
    // The same order on two rows, without the storage's generic interface.
    SInt32 CompareItems(const SConversationStatItem& inA, const SConversationStatItem& inB) const;
    // The row's value for the key at inPosition of the key order, made so that rows in
    // increasing value are in the list's order; equal values leave the next keys to decide.
    UInt64 SortKey(const SConversationStatItem& inItem, std::size_t inPosition) const;
    bool IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                   UInt32 inSizeTwo) const override;
    // Moves the column to the front of the key order.
    void SetSortBy(UInt8 inColumn);
    void SetSortOrder(UInt8 inOrder) { mOrder = inOrder; }
    UInt8 GetSortOrder() const { return mOrder; }
    const std::array<UInt8, 5>& GetKeyOrder() const { return mKeys; }
    // Changes whenever the ranks of the name columns may have changed.
    UInt32 GetRanksGeneration() const { return mList.mRanksGeneration; }

   private:
    CConversationStatList& mList;
    std::array<UInt8, 5> mKeys{item_Source, item_Bytes, item_Protocol, item_Destination, item_Packets};
    UInt8 mOrder = 1;
  };

  explicit CConversationStatList(LStream* inStream);
  ~CConversationStatList() override;

  void SetTableHeader(CTableHeader* inHeader) override;
  ColumnDefaultInfo* GetColumnDefaultInfo(UInt8 inColumnID) override;
  std::string GetTableCellString(long inRow, UInt8 inColumnID) const override;
  RGBColor GetTableCellColor(long inRow, UInt8 inColumnID) const override;
  void SetSortBy(UInt8 inColumnID, UInt16 inSortOrder) override;

  void SetContext(CConversationStats* inStats, CNameTable* inNames);
  void SpendTime(const EventRecord& inMacEvent) override;
  void AddUpdateAndSort() override;
  void Update();

  void SetPeriodTickCount(UInt32 inTicks) override;
  void StartPeriodical() override { StartIdling(); }
  void StopPeriodical() override { StopIdling(); }
  UInt32 GetPeriodTickCount() const { return mPeriod; }
  UInt32 GetNextDue() const { return mNextDue; }

  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;

  // The row's record (false when the row has none).
  bool GetRowItem(long inRow, SConversationStatItem& outItem) const;
  // The tuple entities of a record: source, destination, protocol.
  std::array<UInt32, 3> PartiesOf(UInt32 inStatIndex) const;

  UInt8 GetColorMode() const { return mColorMode; }
  CComparator* GetComparator() const { return mComparator; }

 protected:
  void FinishCreateSelf() override;
  void ShowSelf() override;
  void AddMissingRows() override;
  void RemoveAllRows() override;
  // The list refills from the collector at once.
  void RowsReset() override { AddMissingRows(); }
  void InstallComparator() override;
  bool SetSortKeys(UInt8 inColumnID, UInt8 inOrder) override;
  void PrepareSortRanks() override;
  void StartRefreshing() override;
  Parties PartiesOfRow(long inRow) const override;
  bool FilterOfRow(long inRow, StatListCommands::SFilterParties& outParties) const override;
  CFilterNode* RelatedNodeOfRow(long inRow) const override;

 private:
  friend class CComparator;
  // Ranks of every record's parties, rebuilt when names or rows changed.
  void PrepareSortKeys();
  CMediaSpec* SpecOf(UInt32 inEntity, CMediaSpec& outSpec) const;
  // The row's record and its tuple's parties; throws when the row or its tuple is missing, or
  // without a name table when the caller needs one.
  Parties RowParties(long inRow, SConversationStatItem& outItem, bool inNeedsNames) const;

  CTupleTable* mTupleTable = nullptr;
  CComparator* mComparator = nullptr;
  UInt32 mPeriod = 600;
  UInt32 mNextDue = 0;
  UInt8 mColorMode = kColorSource;

  // By record: the tuple's source, destination and protocol entities, and their ranks.
  LargeVector<std::array<UInt32, 3>> mParties;
  LargeVector<std::array<UInt32, 3>> mRanks;
  UInt32 mRanksGeneration = ~0u;
};

class CConversationStatView : public CStatListPanel<CConversationStatList> {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("CSVw");
  enum : PaneIDT { kListPane = 402, kCountPane = 403, kIntervalPane = 404, kPausePane = 408, kHeaderPane = 409 };

  explicit CConversationStatView(LStream* inStream);
  ~CConversationStatView() override;

  // The hub is needed: its name table names the parties.
  void SetContext(CStatContext* inContext, IQuibSetup* inSetup) override;

 protected:
  void BindList(CStatContext& inContext, CNameTable* inNames) override;
  void ContextChanged() override { UpdateCount(); }
  void RowsAdded() override { UpdateCount(); }

 private:
  void UpdateCount();
};
