// What the statistics lists share, over a tree (CTreeTable) or a flat table (CTableView):
// the binding to a statistics collector and a name table, the refresh when the figures
// changed, the reset, the sort by a header click, and the commands on the selected rows
// (filters, related packets, names, protocol information, details, print, save). A list
// gives its rows, columns and comparisons, and per row the entities behind it.
#pragma once

#include <array>
#include <vector>

#include "platform/powerplant/LListener.h"
#include "statviews/CStatListCommands.h"
#include "statviews/CStatNameCache.h"
#include "ui/CTableView.h"
#include "ui/CTreeTable.h"

class CEntityTable;
class CFilterNode;
class CNameTable;
class CStats;

// The shared commands a list offers, with its texts for them.
struct SStatListCommandSet {
  bool makeFilter = false;
  bool selectRelated = false;
  bool addName = false;
  bool protocolInfo = false;
  bool resolveNames = false;
  bool showNames = false;
  bool nameDisplay = false;
  bool protocolColumn = false;
  // Item of STR# 2001 naming the details command; 0: the list has none.
  SInt16 detailsText = 0;
  // Item of STR# 1103 naming the save command; 0: the list has none.
  SInt16 saveText = 0;
  // Title (STR# 129) of the name dialog for each party of a row: node or source,
  // destination, protocol.
  std::array<SInt16, 3> nameTitles{0, 0, 0};
};

template <class TTable>
class CStatListView : public TTable, public LListener {
 public:
  // A row's parties: node or source, destination, protocol (kIndex_Invalid: none).
  using Parties = std::array<UInt32, 3>;

  template <class... TArgs>
  CStatListView(const SStatListCommandSet& inCommands, CStatNameCache::ENameOrder inNameOrder, TArgs&&... inArgs)
      : TTable(static_cast<TArgs&&>(inArgs)...), mCommands(inCommands), mNameCache{inNameOrder} {}
  ~CStatListView() override;

  // "StRs" empties the list; "NUpd" shows new names.
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void SetSortBy(UInt8 inColumnID, UInt16 inSortOrder) override;

  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  // One filter per selected row, each opened in the filter dialog; the refresh waits.
  virtual void DoMakeFilter();
  // The packets of any selected row selected in the packet view above.
  virtual void DoSelectRelated();
  virtual void DoSaveStatistics() const {}

  // Copies the collector's new records and figures into the rows, sorts and redraws.
  virtual void AddUpdateAndSort() {}

  UInt64 GetLastTotal() const { return mLastTotal; }
  UInt32 GetRowsAdded() const { return mRowsAdded; }
  bool GetShowNames() const { return mShowNames; }
  CEntityTable* GetEntityTable() const { return mEntityTable; }
  CNameTable* GetNameTable() const { return mNameTable; }
  CStatNameCache& GetNameCache() { return mNameCache; }

 protected:
  // Refreshed before it shows.
  void ShowSelf() override;

  // Binds the list to the collector (null: none) and the names, emptying the rows of the
  // one before; then the comparator, the rows of the records there are, the refresh.
  void AttachStats(CStats* inStats, CEntityTable* inEntities, CNameTable* inNames);
  // The periodic refresh: a shown list whose collector counted bytes since the last one.
  void RefreshIfChanged();
  // Sets the order of a header click; false when the list has no comparator yet.
  bool ApplySortBy(UInt8 inColumnID, UInt16 inSortOrder);
  // Deletes every row.
  void EmptyRows();

  template <class TFunction>
  void ForEachSelectedRow(TFunction&& inFunction) const {
    SInt32 row = 0;
    for (bool more = this->GetFirstSelectedCell(row); more; more = this->GetNextSelectedCell(row)) {
      inFunction(row);
    }
  }

  // What each list gives. The collector's record count and bytes (0 without one).
  virtual UInt32 RecordCount() const { return 0; }
  virtual UInt64 RecordedBytes() const { return 0; }
  // A row for the record at the index.
  virtual void AddRecordRow(UInt32) {}
  // Rows for the records that have none yet.
  virtual void AddMissingRows();
  // Every row gone, with what the list kept of them.
  virtual void RemoveAllRows();
  // After a reset of the collector emptied the rows.
  virtual void RowsReset() {}
  virtual void InstallComparator() {}
  // Sets the comparator's order; false when there is none.
  virtual bool SetSortKeys(UInt8, UInt8) { return false; }
  // The names' ranks the comparator reads, before a sort.
  virtual void PrepareSortRanks() { mNameCache.PrepareRanks(); }
  // The refresh starts after AttachStats.
  virtual void StartRefreshing() {}
  virtual Parties PartiesOfRow(long) const;
  // The filter of a row; false: none.
  virtual bool FilterOfRow(long, StatListCommands::SFilterParties&) const { return false; }
  // The select-related node of a row (the caller owns it); null: none.
  virtual CFilterNode* RelatedNodeOfRow(long) const { return nullptr; }
  // Looks up the names of the selected rows' node parties, each once.
  virtual void ResolveSelectedNames();

  CStats* mStats = nullptr;
  CEntityTable* mEntityTable = nullptr;
  CNameTable* mNameTable = nullptr;
  const SStatListCommandSet& mCommands;
  // The collector's bytes at the last refresh.
  UInt64 mLastTotal = 0;
  // Records with a row, counted from the first.
  UInt32 mRowsAdded = 0;
  bool mShowNames = true;
  mutable CStatNameCache mNameCache;

 private:
  // Whether the command is one of the shared ones the list offers.
  bool Offers(CommandT inCommand) const;
  void OfferNames();
  void ShowProtocolInfo();
};

extern template class CStatListView<CTreeTable>;
extern template class CStatListView<CTableView>;

// A list of one collector's records.
template <class TTable, class TStats>
class CStatRecordsList : public CStatListView<TTable> {
 public:
  using CStatListView<TTable>::CStatListView;
  ~CStatRecordsList() override;

  // The collector (null: none) and the name table; the rows of the collector before go.
  void SetContext(TStats* inStats, CNameTable* inNames);

 protected:
  UInt32 RecordCount() const override;
  UInt64 RecordedBytes() const override;

  // The collector the list was given (null: none).
  TStats* Records() const { return static_cast<TStats*>(this->mStats); }
};

class CConversationStats;
class CNodeStats;
class CProtocolStats;
extern template class CStatRecordsList<CTreeTable, CNodeStats>;
extern template class CStatRecordsList<CTreeTable, CProtocolStats>;
extern template class CStatRecordsList<CTableView, CConversationStats>;
