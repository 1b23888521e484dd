/*
 * Draws a 16 × 16 icon, chosen by the row's property value, centred in the cell.
 */
#include "ui/CColumnIcon.h"

#include "platform/quickdraw/Icons.h"
#include "ui/CTableView.h"

Rect CColumnIcon::CalcIconRect(const Rect& inCellRect) {
  Rect r;
  // A cell 20 high and 100 wide from the origin gives top 2 and left 42. A cell smaller than 16
  // gives a negative offset.
  r.top = SInt16(inCellRect.top + (inCellRect.bottom - inCellRect.top - 16) / 2);
  r.left = SInt16(inCellRect.left + (inCellRect.right - inCellRect.left - 16) / 2);
  r.bottom = SInt16(r.top + 16);
  r.right = SInt16(r.left + 16);
  return r;
}

void CColumnIcon::DrawCell(CTableView&, const IRow& inRow, const Rect& inCellRect, bool) const {
  // Only the low 16 bits are used, as a signed resource ID: 0x1FF80 gives 0xFF80, which is −128.
  const SInt16 id = SInt16(UInt16(inRow.GetUInt64(GetPropertyID()) & 0xFFFF));
  const Rect r = CalcIconRect(inCellRect);
  PlotIconID(&r, kAlignNone, kTransformNone, id);
}
