/*
 * Splits the cell into two stacked halves and draws the two property strings flush right, in the
 * first property's colour.
 */
#include "ui/CColumnStackedStrings.h"

#include "ui/CTableView.h"
#include "ui/UKitchenSink.h"

void CColumnStackedStrings::DrawCell(CTableView& inTable, const IRow& inRow, const Rect& inCellRect, bool) const {
  const std::string upperText = inRow.GetString(GetPropertyID());
  const std::string lowerText = inRow.GetString(mSecondPropertyID);
  const RGBColor colour = inRow.GetColor(GetPropertyID());
  Rect upper, lower;
  UKitchenSink::DivideRect(inCellRect, upper, lower);
  // −1 is flush right, whatever alignment the column itself has.
  inTable.TextBox(upperText, colour, upper, -1, nullptr);
  inTable.TextBox(lowerText, colour, lower, -1, nullptr);
}
