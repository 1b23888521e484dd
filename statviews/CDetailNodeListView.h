// The details window's address list: one row per address of the conversations the
// window sums, with the bytes and packets it sent and received within them.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/powerplant/LComparator.h"
#include "statviews/CSentReceivedSortable.h"
#include "statviews/CStatListView.h"
#include "statviews/CStatNameCache.h"
#include "ui/CTableView.h"
#include "ui/IRow.h"

class CEntityTable;
class CNameTable;

// A row as stored: 36 bytes, 4-byte aligned in the storage.
#pragma pack(push, 4)
struct SDetailNodeRow {
  UInt64 fBytesSent;
  UInt64 fBytesReceived;
  UInt64 fPacketsSent;
  UInt64 fPacketsReceived;
  UInt32 fEntity;
};
#pragma pack(pop)
static_assert(sizeof(SDetailNodeRow) == 36);

class CDetailNodeListView : public CStatListView<CTableView>, public CSentReceivedSortable {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("DNdL");
  static constexpr UInt32 kRowSize = 36;

  class Row : public IRow {
   public:
    std::string GetString(UInt32 inPropertyID) const override;
    RGBColor GetColor(UInt32) const override { return mColor; }
    UInt64 GetUInt64(UInt32 inPropertyID) const override;

    std::string mName;
    UInt64 mBytesReceived = 0, mPacketsReceived = 0, mBytesSent = 0, mPacketsSent = 0, mTotalBytes = 0;
    RGBColor mColor{0, 0, 0};
  };

  class CComparator : public CSentReceivedComparator {
   public:
    explicit CComparator(CDetailNodeListView& inList) : mList(inList) {}
    SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                   UInt32 inSizeTwo) const override;
    bool IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32, UInt32) const override;

   private:
    SInt32 CompareRows(const SDetailNodeRow& inA, const SDetailNodeRow& inB, UInt8 inColumn) const;
    CDetailNodeListView& mList;
  };

  explicit CDetailNodeListView(LStream* inStream);
  ~CDetailNodeListView() override;

  static const std::set<UInt8>& GetColumnIDSet();

  virtual void SetContext(CEntityTable* inEntities, CNameTable* inNames);
  virtual void AddCount(UInt32 inEntity, UInt64 inBytesSent, UInt64 inBytesReceived, UInt64 inPacketsSent,
                        UInt64 inPacketsReceived);
  virtual void Reset();
  // The stored row of the entity, or null.
  virtual SDetailNodeRow* FindEntity(UInt32 inEntity);
  void UpdateComparator() override;

  void SetTableHeader(CTableHeader* inHeader) override;
  ColumnDefaultInfo* GetColumnDefaultInfo(UInt8 inColumnID) override;
  void SetSortBy(UInt8 inColumnID, UInt16 inSortOrder) override;
  IColumn* GetColumn(UInt32 inPropertyID) override;
  std::unique_ptr<IRow> CreateRow(long inRow) override;

  bool GetRow(long inRow, SDetailNodeRow& outRow) const;
  UInt64 GetTotalBytes() const { return mTotalBytes; }
  // The traffic the rows' shares are taken of, when it is not the sum of what they sent.
  void SetTotalBytes(UInt64 inBytes) { mTotalBytes = inBytes; }

 protected:
  void InstallComparator() override;
  bool SetSortKeys(UInt8 inColumnID, UInt8 inOrder) override;
  Parties PartiesOfRow(long inRow) const override;

 private:
  CComparator* mComparator = nullptr;
  UInt64 mTotalBytes = 0;
  // The row of each entity; sorting moves rows, so a row found is checked against it.
  std::unordered_map<UInt32, SInt32> mRowOfEntity;
  void MapRows();
};
