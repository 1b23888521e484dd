// A column of two lines: the row's string for the property over its string for the
// second property, both flush right in the property's colour.
#pragma once

#include "ui/CColumn.h"

class CColumnStackedStrings : public CColumn {
 public:
  CColumnStackedStrings() = default;
  CColumnStackedStrings(UInt32 inPropertyID, UInt32 inSecondPropertyID, std::string inTitle, SInt16 inAlignment,
                        UInt16 inMinWidth, UInt16 inMaxWidth, UInt16 inDefaultWidth, UInt16 inTitleOffset,
                        UInt32 inPropertyFlags)
      : CColumn(inPropertyID, std::move(inTitle), inAlignment, inMinWidth, inMaxWidth, inDefaultWidth, inTitleOffset,
                inPropertyFlags),
        mSecondPropertyID(inSecondPropertyID) {}
  CColumnStackedStrings(const CColumnStackedStrings&) = default;
  CColumnStackedStrings& operator=(const CColumnStackedStrings&) = default;
  ~CColumnStackedStrings() override = default;

  UInt32 GetSecondPropertyID() const { return mSecondPropertyID; }
  void DrawCell(CTableView& inTable, const IRow& inRow, const Rect& inCellRect, bool inSelected) const override;

 private:
  UInt32 mSecondPropertyID = 0;
};
