// A column that draws the icon family whose resource ID the row gives for the
// property, 16 × 16 in the middle of the cell.
#pragma once

#include "ui/CColumn.h"

class CColumnIcon : public CColumn {
 public:
  CColumnIcon() = default;
  CColumnIcon(UInt32 inPropertyID, std::string inTitle, SInt16 inAlignment, UInt16 inMinWidth, UInt16 inMaxWidth,
              UInt16 inDefaultWidth, UInt16 inTitleOffset, UInt32 inPropertyFlags)
      : CColumn(inPropertyID, std::move(inTitle), inAlignment, inMinWidth, inMaxWidth, inDefaultWidth, inTitleOffset,
                inPropertyFlags) {}
  CColumnIcon(const CColumnIcon&) = default;
  CColumnIcon& operator=(const CColumnIcon&) = default;
  ~CColumnIcon() override = default;

  // The 16 × 16 rectangle centred in the cell (offsets round towards zero).
  static Rect CalcIconRect(const Rect& inCellRect);
  void DrawCell(CTableView& inTable, const IRow& inRow, const Rect& inCellRect, bool inSelected) const override;
};
