// A list view with several columns. The columns, their order and widths live in a
// CTableHeader (set with SetTableHeader before columns are inserted); every draw asks
// it for the columns in display order. A cell is drawn by a column object fed from a
// row object (GetColumn and CreateRow), else by a renderer made for the drawing pass
// (CreateTableRenderer), else as the text of GetTableCellString in GetTableCellColor.
// Clicks on the header's buttons end in SetSortBy, which subclasses implement.
//
// A column is known to subclasses by an 8-bit column ID; the header knows it by its
// property ID 0x2800 | column ID (column objects bring their own property IDs).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/powerplant/LListener.h"
#include "ui/CColumn.h"
#include "ui/CListView.h"
#include "ui/CTableHeader.h"
#include "ui/IRow.h"

class CTableView : public CListView {
 public:
  // The 'STR#' of the column titles, by column ID.
  static constexpr ResIDT kColumnTitlesID = 1401;

  // How a new column is set up.
  class ColumnDefaultInfo {
   public:
    ColumnDefaultInfo() = default;
    ColumnDefaultInfo(SInt16 inJustification, UInt16 inMinWidth, UInt16 inMaxWidth, UInt16 inDefaultWidth,
                      UInt16 inTitleOffset, UInt32 inPropertyFlags)
        : mJustification(inJustification),
          mMinWidth(inMinWidth),
          mMaxWidth(inMaxWidth),
          mDefaultWidth(inDefaultWidth),
          mTitleOffset(inTitleOffset),
          mPropertyFlags(inPropertyFlags) {}
    ColumnDefaultInfo(const ColumnDefaultInfo&) = default;
    ColumnDefaultInfo& operator=(const ColumnDefaultInfo&) = default;

    // 0 left, 1 centred, -1 right.
    SInt16 mJustification = 0;
    UInt16 mMinWidth = 0;
    UInt16 mMaxWidth = 0;
    UInt16 mDefaultWidth = 0;
    UInt16 mTitleOffset = 0;
    // 0x10000 selection, 0x20000 movable, 0x40000 sortable.
    UInt32 mPropertyFlags = 0;
  };

  // Draws cells for one drawing pass; the table makes it, owns it and deletes it.
  class ITableRenderer {
   public:
    virtual ~ITableRenderer() = default;
    virtual void StartTable() {}
    virtual void StartRow(long inRow, const Rect& inRowRect) {
      (void)inRow;
      (void)inRowRect;
    }
    virtual void DrawCell(CTableView& inTable, long inRow, UInt8 inColumnID, const Rect& inCellRect,
                          bool inSelected) {
      (void)inTable, (void)inRow, (void)inColumnID, (void)inCellRect, (void)inSelected;
    }
  };

  // Hears the header: 'Thed' relayouts the table, 'Sort' sorts it.
  class HeaderListener : public LListener {
   public:
    explicit HeaderListener(CTableView& inTable) : mTable(inTable) {}
    ~HeaderListener() override = default;
    void ListenToMessage(MessageT inMessage, void* ioParam) override;

   private:
    CTableView& mTable;
  };

  // Reads what a list view reads.
  explicit CTableView(LStream* inStream);
  ~CTableView() override;

  // ---- Columns ----
  virtual void SetTableHeader(CTableHeader* inHeader);
  CTableHeader* GetTableHeader() const { return mTableHeader; }
  // The title is item inColumnID of 'STR#' 1401; a width of -1 takes the default width.
  void InsertColumn(UInt8 inColumnID, short inWidth);
  void InsertColumn(UInt8 inColumnID, const std::string& inTitle, short inWidth);
  // Null is thrown. The table keeps the pointer; the caller keeps the column.
  void InsertColumn(IColumn* inColumn);
  void RemoveColumn(UInt8 inColumnID);
  static UInt32 ColumnToPropertyID(UInt8 inColumnID) { return 0x2800u | inColumnID; }
  static UInt8 PropertyToColumnID(UInt32 inPropertyID) { return UInt8(inPropertyID & 0xFF); }
  virtual ColumnDefaultInfo* GetColumnDefaultInfo(UInt8 inColumnID);
  std::vector<CTableHeader::ColumnInfo> CreateColumnInfoVector() const;

  // ---- Cells ----
  // Base: the row number, a space and the column ID.
  virtual std::string GetTableCellString(long inRow, UInt8 inColumnID) const;
  // Base: black.
  virtual RGBColor GetTableCellColor(long inRow, UInt8 inColumnID) const;
  // Base: the column object inserted for the property, or null.
  virtual IColumn* GetColumn(UInt32 inPropertyID);
  // Base: null. The caller owns the result.
  virtual std::unique_ptr<IRow> CreateRow(long inRow);
  virtual ITableRenderer* CreateTableRenderer();

  // ---- Sorting ----
  // Reads the header's sort column and order and calls SetSortBy; no header is thrown.
  virtual void SortChanged();
  // Base: nothing.
  virtual void SetSortBy(UInt8 inColumnID, UInt16 inSortOrder);
  // 0 without a header.
  UInt8 GetSortByColumnID() const;

  // ---- Layout and hit testing ----
  // {row, column ID} under a local point; column 0 right of the last column.
  std::pair<long, long> FindCellHitBy(const Point& inLocalPoint) const;
  void LayoutChanged();
  void AdjustImageSize(bool inRefresh) override;
  void ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) override;
  // The first and last row touching the area being drawn (focuses the view).
  void CalcUpdateCells(long& outFirst, long& outLast);
  Rect GetUpdateRect();

  // ---- Drawing ----
  // Pixels between a column's edges and its cell rectangle on either side: 12 unless
  // set; 0 gives each cell its header column's rectangle exactly.
  void SetCellInset(SInt16 inInset) { mCellInset = inInset; }
  SInt16 GetCellInset() const { return mCellInset; }
  // Rows that paint their whole rectangle (as DrawTableRow does through HighlightRow):
  // the table then erases only the frame below its last row, not behind every row too.
  void SetRowsPaintBackground(bool inOn) { mRowsPaintBackground = inOn; }
  virtual void DrawTableRow(long inRow, const Rect& inRowRect, UInt8 inSelected,
                            const std::vector<CTableHeader::ColumnInfo>& inColumns, ITableRenderer* inRenderer);
  virtual void DrawTableCell(long inRow, UInt8 inColumnID, const Rect& inCellRect, bool inSelected,
                             const short& inJustification, ITableRenderer* inRenderer, const IRow* inRowObject);

 protected:
  void DrawSelf() override;
  void DrawCell(SInt32 inRow, const Rect& inCellRect, bool inHilite) override;
  void HiliteCell(SInt32 inRow, const Rect& inHiliteRect, bool inHilite) override;

 private:
  CTableHeader* mTableHeader = nullptr;
  HeaderListener mHeaderListener{*this};
  std::map<UInt32, IColumn*> mColumns;
  SInt16 mCellInset = 12;
  bool mRowsPaintBackground = false;
};
