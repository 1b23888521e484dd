/*
 * Draws the row's property string in its colour with the column's alignment, in the whole cell or
 * in a centred 14-pixel band.
 */
#include "ui/CColumnString.h"

#include "ui/CTableView.h"

Rect CColumnString::CalcTextRect(const Rect& inCellRect) const {
  Rect r = inCellRect;
  if (mVerticallyCentred) {
    // A cell from 10 to 40 has its middle at 25, so the band spans 18–32.
    const int mid = (inCellRect.top + inCellRect.bottom) / 2;
    r.top = SInt16(mid - 7);
    r.bottom = SInt16(r.top + 14);
  }
  return r;
}

void CColumnString::DrawCell(CTableView& inTable, const IRow& inRow, const Rect& inCellRect, bool) const {
  inTable.TextBox(inRow.GetString(GetPropertyID()), inRow.GetColor(GetPropertyID()), CalcTextRect(inCellRect),
                  GetAlignment(), nullptr);
}
