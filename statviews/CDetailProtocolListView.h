// The details window's protocol tree: the protocols of the conversations the window
// sums, each Tierkey protocol under its parent, ancestors made on demand.
#pragma once

#include <unordered_map>

#include "platform/powerplant/LComparator.h"
#include "statviews/CProtocolStatTableRenderer.h"
#include "statviews/CStatListView.h"
#include "statviews/CStatNameCache.h"
#include "ui/CTreeTable.h"

// Only pointers to these are used here, so forward declarations are enough.
class CEntityTable;
class CNameTable;

// Orders two rows by the column set with SetCompareBy, in the direction set with SetSortOrder. It
// keeps a reference to the name cache rather than a copy, so the cache must outlive the
// comparator.
class CDetailProtocolStatsComparator : public LComparator {
 public:
  explicit CDetailProtocolStatsComparator(CStatNameCache& inNames) : mNames(inNames) {}
  SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne, UInt32 inSizeTwo) const override;
  bool IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32, UInt32) const override;
  void SetCompareBy(UInt8 inColumn) { mCompareBy = inColumn; }
  void SetSortOrder(UInt8 inOrder) { mOrder = inOrder; }

 private:
  SInt32 CompareEntries(const CProtocolEntry& inA, const CProtocolEntry& inB, UInt8 inColumn) const;
  CStatNameCache& mNames;
  // Column and order both start at 1 and stay there until the list sets its sort keys.
  UInt8 mCompareBy = 1;
  UInt8 mOrder = 1;
};

class CDetailProtocolListView : public CStatListView<CTreeTable> {
 public:
  // The four-character class ID and the LStream constructor let the view be built from a stream.
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("DPrL");

  class TableRenderer : public CProtocolStatTableRenderer {
   public:
    // The renderer keeps a reference to its list, so it must not be used once the list is gone.
    explicit TableRenderer(CDetailProtocolListView& inList) : mList(inList) {}
    void StartRow(long inRow, const Rect& inRowRect) override;
    CDetailProtocolListView& mList;
  };

  explicit CDetailProtocolListView(LStream* inStream);
  ~CDetailProtocolListView() override;

  virtual void SetContext(CEntityTable* inEntities, CNameTable* inNames);
  virtual void AddCount(UInt32 inEntity, UInt64 inBytes, UInt64 inPackets);
  virtual void Reset();
  virtual CProtocolEntry* FindEntity(UInt32 inEntity);
  virtual CProtocolEntry* RecursiveSearch(UInt32 inEntity, CProtocolEntry* inItem);
  virtual CProtocolEntry* AddItem(UInt32 inEntity);

  ITableRenderer* CreateTableRenderer() override;
  // The protocol column follows the width.
  void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
  std::string GetTableCellString(long inRow, UInt8 inColumnID) const override;

  // The cast is unchecked: every item the table holds is taken to be a CProtocolEntry.
  CProtocolEntry* EntryAt(long inRow) const { return static_cast<CProtocolEntry*>(GetItem(inRow)); }
  UInt64 GetTotalBytes() const { return mTotalBytes; }

 protected:
  void InstallComparator() override;
  bool SetSortKeys(UInt8 inColumnID, UInt8 inOrder) override;
  void RemoveAllRows() override;
  Parties PartiesOfRow(long inRow) const override;

 private:
  CDetailProtocolStatsComparator* mComparator = nullptr;
  UInt64 mTotalBytes = 0;
  // Every entry by its protocol entity: a count finds its row without a search.
  std::unordered_map<UInt32, CProtocolEntry*> mEntries;
};
