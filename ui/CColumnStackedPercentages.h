// A column of two stacked percentage bars: the row's numbers for the property and the
// second property, each as a share of its number for the total property.
#pragma once

#include "ui/CColumn.h"

class CColumnStackedPercentages : public CColumn {
 public:
  CColumnStackedPercentages() = default;
  CColumnStackedPercentages(UInt32 inPropertyID, UInt32 inSecondPropertyID, UInt32 inTotalPropertyID,
                            std::string inTitle, SInt16 inAlignment, UInt16 inMinWidth, UInt16 inMaxWidth,
                            UInt16 inDefaultWidth, UInt16 inTitleOffset, UInt32 inPropertyFlags)
      : CColumn(inPropertyID, std::move(inTitle), inAlignment, inMinWidth, inMaxWidth, inDefaultWidth, inTitleOffset,
                inPropertyFlags),
        mSecondPropertyID(inSecondPropertyID),
        mTotalPropertyID(inTotalPropertyID) {}
  CColumnStackedPercentages(const CColumnStackedPercentages&) = default;
  CColumnStackedPercentages& operator=(const CColumnStackedPercentages&) = default;
  ~CColumnStackedPercentages() override = default;

  UInt32 GetSecondPropertyID() const { return mSecondPropertyID; }
  UInt32 GetTotalPropertyID() const { return mTotalPropertyID; }
  void DrawCell(CTableView& inTable, const IRow& inRow, const Rect& inCellRect, bool inSelected) const override;

 private:
  UInt32 mSecondPropertyID = 0;
  UInt32 mTotalPropertyID = 0;
};
