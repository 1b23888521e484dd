// A column of a table view: its header properties and how it draws one cell from the
// values a row object gives it.
#pragma once

#include <string>

#include "platform/quickdraw/Quickdraw.h"
#include "platform/toolbox/MacTypes.h"

class CTableView;
class IRow;

class IColumn {
 public:
  virtual ~IColumn() = default;
  // The Data Browser property ID of the column.
  virtual UInt32 GetPropertyID() const = 0;
  virtual const std::string& GetTitle() const = 0;
  // 0 left, 1 centred, -1 right.
  virtual SInt16 GetAlignment() const = 0;
  virtual UInt16 GetMinWidth() const = 0;
  // 0xFFFF: no limit.
  virtual UInt16 GetMaxWidth() const = 0;
  virtual UInt16 GetDefaultWidth() const = 0;
  virtual UInt16 GetTitleOffset() const = 0;
  // Data Browser property flags (selection, movable, sortable).
  virtual UInt32 GetPropertyFlags() const = 0;
  virtual void DrawCell(CTableView& inTable, const IRow& inRow, const Rect& inCellRect, bool inSelected) const = 0;
};
