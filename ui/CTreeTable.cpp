/*
 * Supplies a tree list's columns from the vector of column descriptions. Column ID n stands for
 * element n - 1. The columns are inserted when the header is set, and the vector can be swapped
 * only before that.
 */
#include "ui/CTreeTable.h"

#include <stdexcept>

#include "foundation/ULog4Cpp.h"

CTreeTable::CTreeTable(LStream* inStream, const std::vector<ColumnInfo>* inColumns)
    : CTreeListView(inStream), mColumnInfo(inColumns) {
  if (inColumns == nullptr) ULog4Cpp::ThrowNull("inColumnInfoVector", __func__, "CTreeTable", __LINE__);
  mIndentStep = 10;
}

CTreeTable::~CTreeTable() = default;

void CTreeTable::SetTableHeader(CTableHeader* inHeader) {
  CTableView::SetTableHeader(inHeader);
  UInt8 columnID = 1;
  // IDs count from 1 in vector order, so each inserted column matches GetColumnDefaultInfo's
  // element n - 1.
  for (const ColumnInfo& column : *mColumnInfo) {
    CTableView::InsertColumn(columnID++, column.mTitle, -1);
  }
}

CTableView::ColumnDefaultInfo* CTreeTable::GetColumnDefaultInfo(UInt8 inColumnID) {
  if (inColumnID == 0) throw std::range_error("inColumnID must not be 0");
  // Example: with three descriptions, ID 3 returns element 2 and ID 4 throws.
  if (inColumnID > mColumnInfo->size()) throw std::range_error("inColumnID too large");
  // The vector is the subclass's constant; the info is only read.
  return const_cast<ColumnInfo*>(&(*mColumnInfo)[inColumnID - 1]);
}

void CTreeTable::SetColumnInfoVector(const std::vector<ColumnInfo>* inColumns) {
  if (inColumns == nullptr) ULog4Cpp::ThrowNull("inColumnInfoVector", __func__, "CTreeTable", __LINE__);
  if (GetTableHeader() != nullptr) {
    throw std::runtime_error("too late! cannot change column info vector once you have a table header");
  }
  mColumnInfo = inColumns;
}
