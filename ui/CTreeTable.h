// A tree list whose columns come from a fixed vector of column descriptions supplied
// by the subclass (column IDs 1, 2, 3 ... in the vector's order). The vector is not
// owned and must outlive the table.
#pragma once

#include <string>
#include <vector>

#include "ui/CTreeListView.h"

class CTreeTable : public CTreeListView {
 public:
  class ColumnInfo : public CTableView::ColumnDefaultInfo {
   public:
    ColumnInfo() = default;
    ColumnInfo(const ColumnDefaultInfo& inInfo, std::string inTitle)
        : ColumnDefaultInfo(inInfo), mTitle(std::move(inTitle)) {}
    ColumnInfo(const ColumnInfo&) = default;
    ColumnInfo& operator=(const ColumnInfo&) = default;

    std::string mTitle;
  };

  // A null vector is thrown.
  CTreeTable(LStream* inStream, const std::vector<ColumnInfo>* inColumns);
  ~CTreeTable() override;

  // Sets the header and inserts one column per element of the vector.
  void SetTableHeader(CTableHeader* inHeader) override;
  // The element inColumnID - 1; a column ID beyond the vector throws std::range_error.
  ColumnDefaultInfo* GetColumnDefaultInfo(UInt8 inColumnID) override;
  // Null is thrown, and so is a change once the table has a header.
  void SetColumnInfoVector(const std::vector<ColumnInfo>* inColumns);

 private:
  const std::vector<ColumnInfo>* mColumnInfo;
};
