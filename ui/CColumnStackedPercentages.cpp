#include "ui/CColumnStackedPercentages.h"

#include "ui/CTableView.h"
#include "ui/UKitchenSink.h"

void CColumnStackedPercentages::DrawCell(CTableView& inTable, const IRow& inRow, const Rect& inCellRect,
                                         bool) const {
  const UInt64 first = inRow.GetUInt64(GetPropertyID());
  const UInt64 second = inRow.GetUInt64(mSecondPropertyID);
  const UInt64 total = inRow.GetUInt64(mTotalPropertyID);
  const RGBColor colour = inRow.GetColor(GetPropertyID());
  // The table draws in QuickDraw: no Core Graphics context of its own.
  UKitchenSink::DrawStackedPercentages(inCellRect, nullptr, colour, first, second, total, inTable.IsPrinting());
}
