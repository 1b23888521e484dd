// A column that draws one line of text: the row's string for the column's property in
// the row's colour, optionally in a 14-pixel band centred in the cell.
#pragma once

#include "ui/CColumn.h"

class CColumnString : public CColumn {
 public:
  CColumnString() = default;
  CColumnString(UInt32 inPropertyID, std::string inTitle, SInt16 inAlignment, UInt16 inMinWidth, UInt16 inMaxWidth,
                UInt16 inDefaultWidth, UInt16 inTitleOffset, UInt32 inPropertyFlags, bool inVerticallyCentred)
      : CColumn(inPropertyID, std::move(inTitle), inAlignment, inMinWidth, inMaxWidth, inDefaultWidth, inTitleOffset,
                inPropertyFlags),
        mVerticallyCentred(inVerticallyCentred) {}
  CColumnString(const CColumnString&) = default;
  CColumnString& operator=(const CColumnString&) = default;
  ~CColumnString() override = default;

  bool IsVerticallyCentred() const { return mVerticallyCentred; }
  // The rectangle the text goes in.
  Rect CalcTextRect(const Rect& inCellRect) const;
  void DrawCell(CTableView& inTable, const IRow& inRow, const Rect& inCellRect, bool inSelected) const override;

 private:
  bool mVerticallyCentred = false;
};
