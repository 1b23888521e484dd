/*
 * A list view whose rows are split into columns laid out by a CTableHeader. The header holds the
 * column order, widths and sort. The table listens through mHeaderListener: on 'Thed' it
 * recomputes the image size, and on 'Sort' it passes the sort on. The table asks the header for
 * the column list at every draw. Each cell is drawn by the registered IColumn when a row object
 * exists, else by a renderer, else as text. Horizontal scrolling is forwarded to the header so its
 * titles stay over their columns.
 */
#include "ui/CTableView.h"

#include <algorithm>
#include <memory>

#include "foundation/ULog4Cpp.h"
#include "platform/resources/Resources.h"

namespace {
log4cpp::Category* gTableViewLog = &log4cpp::Category::getInstance("CTableView");

// The default of every column ID: created on first use, never freed.
CTableView::ColumnDefaultInfo& SharedDefaultInfo() {
  // One object serves every column ID, so changing it changes the defaults of all columns.
  static auto* info = new CTableView::ColumnDefaultInfo(0, 50, 150, 100, 0, 0x70000);
  return *info;
}
}  // namespace

void CTableView::HeaderListener::ListenToMessage(MessageT inMessage, void*) {
  switch (inMessage) {
    case CTableHeader::msg_ColumnsChanged:
      // Column moves and resizes change the image width, so the layout is redone.
      mTable.LayoutChanged();
      break;
    case CTableHeader::msg_SortChanged:
      mTable.SortChanged();
      break;
    default:
      break;
  }
}

CTableView::CTableView(LStream* inStream) : CListView(inStream) {}

CTableView::~CTableView() = default;

// ---------------------------------------------------------------------------
// Columns

void CTableView::SetTableHeader(CTableHeader* inHeader) {
  gTableViewLog->debug("CTableView::SetTableHeader(%p)", static_cast<void*>(inHeader));
  // A header set before stops being heard, so that its messages do not reach the table twice.
  if (mTableHeader != nullptr && mTableHeader != inHeader) mTableHeader->RemoveListener(&mHeaderListener);
  mTableHeader = inHeader;
  // A null header leaves the table headerless: column inserts then only update mColumns, and
  // drawing a row throws.
  if (mTableHeader != nullptr) mTableHeader->AddListener(&mHeaderListener);
}

void CTableView::InsertColumn(UInt8 inColumnID, short inWidth) {
  Str255 title;
  // The title is the entry at the column ID's index in the kColumnTitlesID string list, and the
  // Pascal length byte sets the string length. An absent entry gives an empty title.
  GetIndString(title, kColumnTitlesID, inColumnID);
  InsertColumn(inColumnID, std::string(reinterpret_cast<const char*>(title + 1), title[0]), inWidth);
}

void CTableView::InsertColumn(UInt8 inColumnID, const std::string& inTitle, short inWidth) {
  gTableViewLog->debug("CTableView::InsertColumn(%u, %s, %d)", unsigned(inColumnID), inTitle.c_str(), int(inWidth));
  const ColumnDefaultInfo* info = GetColumnDefaultInfo(inColumnID);
  // Width -1 selects the column's default width; any other value is used as is.
  const UInt16 width = inWidth == -1 ? info->mDefaultWidth : UInt16(inWidth);
  if (mTableHeader != nullptr) {
    // The header knows columns only by property ID, converted here from the 8-bit column ID.
    mTableHeader->AddColumn(ColumnToPropertyID(inColumnID), inTitle, width, info->mJustification, info->mMinWidth,
                            info->mMaxWidth, info->mTitleOffset, info->mPropertyFlags);
  }
  LayoutChanged();
}

void CTableView::InsertColumn(IColumn* inColumn) {
  if (inColumn == nullptr) ULog4Cpp::ThrowNull("inColumn", __func__, "CTableView", __LINE__);
  // A second column with the same property ID replaces the earlier map entry before the header is
  // asked to add it.
  mColumns[inColumn->GetPropertyID()] = inColumn;
  if (mTableHeader != nullptr) {
    mTableHeader->AddColumn(inColumn->GetPropertyID(), inColumn->GetTitle(), inColumn->GetDefaultWidth(),
                            inColumn->GetAlignment(), inColumn->GetMinWidth(), inColumn->GetMaxWidth(),
                            inColumn->GetTitleOffset(), inColumn->GetPropertyFlags());
  }
  LayoutChanged();
}

void CTableView::RemoveColumn(UInt8 inColumnID) {
  gTableViewLog->debug("CTableView::RemoveColumn(%u)", unsigned(inColumnID));
  if (mTableHeader != nullptr) {
    mTableHeader->RemoveColumn(ColumnToPropertyID(inColumnID));
    mColumns.erase(ColumnToPropertyID(inColumnID));
  }
  LayoutChanged();
}

// Every column ID gets the single shared default object.
CTableView::ColumnDefaultInfo* CTableView::GetColumnDefaultInfo(UInt8) { return &SharedDefaultInfo(); }

std::vector<CTableHeader::ColumnInfo> CTableView::CreateColumnInfoVector() const {
  if (mTableHeader == nullptr) return {};
  return mTableHeader->CreateColumnInfoVector();
}

// ---------------------------------------------------------------------------
// Cells

std::string CTableView::GetTableCellString(long inRow, UInt8 inColumnID) const {
  // Placeholder text; example: row 3, column 2 gives "3 2".
  return std::to_string(inRow) + " " + std::to_string(unsigned(inColumnID));
}

RGBColor CTableView::GetTableCellColor(long, UInt8) const { return RGBColor{0, 0, 0}; }

// operator[] returns null for an unknown property ID and leaves a null entry in the map.
IColumn* CTableView::GetColumn(UInt32 inPropertyID) { return mColumns[inPropertyID]; }

// Null makes DrawTableCell skip the IColumn path for every cell.
std::unique_ptr<IRow> CTableView::CreateRow(long) { return nullptr; }

// Null makes cells fall back to plain text.
CTableView::ITableRenderer* CTableView::CreateTableRenderer() { return nullptr; }

// ---------------------------------------------------------------------------
// Sorting

void CTableView::SortChanged() {
  if (mTableHeader == nullptr) ULog4Cpp::ThrowNull("tableHeader", __func__, "CTableView", __LINE__);
  UInt32 property = 0;
  UInt16 order = 0;
  mTableHeader->GetSortOrder(property, order);
  gTableViewLog->debug("CTableView::SortChanged() property=%u order=%u", unsigned(property), unsigned(order));
  // The header's property ID is converted back to a column ID; SetSortBy here ignores the request.
  SetSortBy(PropertyToColumnID(property), order);
}

void CTableView::SetSortBy(UInt8, UInt16) {}

UInt8 CTableView::GetSortByColumnID() const {
  if (mTableHeader == nullptr) return 0;
  UInt32 property = 0;
  UInt16 order = 0;
  mTableHeader->GetSortOrder(property, order);
  return PropertyToColumnID(property);
}

// ---------------------------------------------------------------------------
// Layout

std::pair<long, long> CTableView::FindCellHitBy(const Point& inLocalPoint) const {
  SPoint32 image;
  LocalToImagePoint(inLocalPoint, image);
  const long row = GetCellHitBy(image);
  long right = 0;
  // Widths are added left to right until the point falls inside a column. Example: widths 100 and
  // 150 with h 120 give the second column. A point past all columns gives column 0.
  for (const CTableHeader::ColumnInfo& column : CreateColumnInfoVector()) {
    right += column.mWidth;
    if (right >= image.h) return {row, PropertyToColumnID(column.mPropertyID)};
  }
  return {row, 0};
}

void CTableView::LayoutChanged() {
  AdjustImageSize(true);
  Refresh();
}

void CTableView::AdjustImageSize(bool inRefresh) {
  // The width is the sum of the header's column widths, or the current width when there is no
  // header. The height is rows times row height, capped at 0x7FFFFFFF; example: 100 rows of 16
  // give 1600.
  const SInt32 width = mTableHeader != nullptr ? SInt32(mTableHeader->GetTableImageWidth()) : mImageSize.width;
  const SInt32 height = SInt32(std::min<SInt64>(SInt64(mRows) * mRowHeight, 0x7FFFFFFF));
  ResizeImageTo(width, height, inRefresh);
}

void CTableView::ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) {
  if (inLeftDelta != 0 && mTableHeader != nullptr) {
    // The header gets the table's new left offset, which is frame left minus image left after the
    // move. Example: frame at 0, image at -200 and a delta of 50 give 250. The header is moved
    // before the table scrolls.
    mTableHeader->ScrollImageTo(inLeftDelta + mFrameLocation.h - mImageLocation.h, 0, inRefresh);
  }
  LView::ScrollImageBy(inLeftDelta, inTopDelta, inRefresh);
}

void CTableView::CalcUpdateCells(long& outFirst, long& outLast) {
  const Rect area = CalcDrawArea();
  SInt32 first = 0, last = 0;
  // An empty draw area gives 0 and 0, so DrawSelf draws no rows.
  if (!EmptyRect(&area)) FetchIntersectingCells(area, first, last);
  outFirst = first;
  outLast = last;
}

Rect CTableView::GetUpdateRect() { return CalcDrawArea(); }

// ---------------------------------------------------------------------------
// Drawing

void CTableView::DrawSelf() {
  long first = 0, last = 0;
  CalcUpdateCells(first, last);
  ApplyForeAndBackColors();
  Rect frame;
  CalcLocalFrameRect(frame);
  // Printing never erases. On screen, when rows paint their own background, only the area below
  // the last drawn row is erased.
  if (!IsPrinting()) {
    Rect lastRect;
    if (mRowsPaintBackground && last >= 1 && GetLocalCellRect(SInt32(last), lastRect)) {
      frame.top = std::max(frame.top, lastRect.bottom);
    }
    if (!EmptyRect(&frame)) EraseRect(&frame);
  }

  // The renderer is owned by this scope and deleted at its end; a null renderer makes cells use
  // IColumn or text.
  std::unique_ptr<ITableRenderer> renderer(CreateTableRenderer());
  if (renderer != nullptr) renderer->StartTable();
  // The column list is fetched once and shared by every row of this draw.
  const std::vector<CTableHeader::ColumnInfo> columns = CreateColumnInfoVector();
  ApplyTextTraits();
  // A first row of 0 draws nothing, since rows count from 1.
  for (long row = first; row >= 1 && row <= last; ++row) {
    Rect rect;
    if (!GetLocalCellRect(SInt32(row), rect)) continue;
    // Colors are reset before each row so nothing a previous row set carries over.
    ApplyForeAndBackColors();
    if (renderer != nullptr) renderer->StartRow(row, rect);
    DrawTableRow(row, rect, GetSelect(SInt32(row)), columns, renderer.get());
  }
  ApplyForeAndBackColors();
}

void CTableView::DrawCell(SInt32 inRow, const Rect& inCellRect, bool inHilite) {
  // Drawing a single row builds its own column list and renderer, the same as one pass of
  // DrawSelf.
  const std::vector<CTableHeader::ColumnInfo> columns = CreateColumnInfoVector();
  std::unique_ptr<ITableRenderer> renderer(CreateTableRenderer());
  if (renderer != nullptr) {
    renderer->StartTable();
    renderer->StartRow(inRow, inCellRect);
  }
  ApplyTextTraits();
  DrawTableRow(inRow, inCellRect, inHilite, columns, renderer.get());
}

void CTableView::HiliteCell(SInt32 inRow, const Rect& inHiliteRect, bool inHilite) {
  if (!FocusDraw()) return;
  if (IsVisible()) {
    // Erases before redrawing so the old highlight does not show through.
    EraseRect(&inHiliteRect);
    DrawCell(inRow, inHiliteRect, inHilite);
  }
}

void CTableView::DrawTableRow(long inRow, const Rect& inRowRect, UInt8 inSelected,
                              const std::vector<CTableHeader::ColumnInfo>& inColumns, ITableRenderer* inRenderer) {
  // The highlight is drawn first so the cells draw over it.
  HighlightRow(inSelected != 0, inRowRect);
  if (mTableHeader == nullptr) ULog4Cpp::ThrowNull("tableHeader", __func__, "CTableView", __LINE__);
  std::unique_ptr<IRow> rowObject = CreateRow(inRow);
  // x advances by each column's width, and each cell is inset by mCellInset on both sides.
  // Example: row left 0, inset 2 and widths 100 and 150 give cells from 2 to 98 and from 102 to
  // 248.
  SInt32 x = inRowRect.left;
  for (const CTableHeader::ColumnInfo& column : inColumns) {
    const UInt8 columnID = PropertyToColumnID(column.mPropertyID);
    const ColumnDefaultInfo* info = GetColumnDefaultInfo(columnID);
    Rect cell = inRowRect;
    cell.left = SInt16(x + mCellInset);
    cell.right = SInt16(x + column.mWidth - mCellInset);
    x += column.mWidth;
    DrawTableCell(inRow, columnID, cell, inSelected != 0, info->mJustification, inRenderer, rowObject.get());
  }
}

void CTableView::DrawTableCell(long inRow, UInt8 inColumnID, const Rect& inCellRect, bool inSelected,
                               const short& inJustification, ITableRenderer* inRenderer, const IRow* inRowObject) {
  // Draws with the first available of: the IColumn registered for this column (only when a row
  // object exists), then the renderer, then plain text in the cell's color.
  if (inRowObject != nullptr) {
    if (IColumn* column = GetColumn(ColumnToPropertyID(inColumnID))) {
      column->DrawCell(*this, *inRowObject, inCellRect, inSelected);
      return;
    }
  }
  if (inRenderer != nullptr) {
    inRenderer->DrawCell(*this, inRow, inColumnID, inCellRect, inSelected);
    return;
  }
  TextBox(GetTableCellString(inRow, inColumnID), GetTableCellColor(inRow, inColumnID), inCellRect, inJustification,
          nullptr);
}
