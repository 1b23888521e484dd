// A column of a table view: its header properties and how it draws one cell from the
// values a row object gives it.
#pragma once

#include <string>
#include <utility>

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

// A column's stored attributes; subclasses draw the cells.
class CColumn : public IColumn {
 public:
  CColumn() = default;
  CColumn(UInt32 inPropertyID, std::string inTitle, SInt16 inAlignment, UInt16 inMinWidth, UInt16 inMaxWidth,
          UInt16 inDefaultWidth, UInt16 inTitleOffset, UInt32 inPropertyFlags)
      : mPropertyID(inPropertyID),
        mTitle(std::move(inTitle)),
        mAlignment(inAlignment),
        mMinWidth(inMinWidth),
        mMaxWidth(inMaxWidth),
        mDefaultWidth(inDefaultWidth),
        mTitleOffset(inTitleOffset),
        mPropertyFlags(inPropertyFlags) {}
  CColumn(const CColumn&) = default;
  CColumn& operator=(const CColumn&) = default;
  ~CColumn() override = default;

  UInt32 GetPropertyID() const override { return mPropertyID; }
  const std::string& GetTitle() const override { return mTitle; }
  SInt16 GetAlignment() const override { return mAlignment; }
  UInt16 GetMinWidth() const override { return mMinWidth; }
  UInt16 GetMaxWidth() const override { return mMaxWidth; }
  UInt16 GetDefaultWidth() const override { return mDefaultWidth; }
  UInt16 GetTitleOffset() const override { return mTitleOffset; }
  UInt32 GetPropertyFlags() const override { return mPropertyFlags; }

 private:
  UInt32 mPropertyID = 0;
  std::string mTitle = "unknown column";
  SInt16 mAlignment = 0;
  UInt16 mMinWidth = 80;
  UInt16 mMaxWidth = 200;
  UInt16 mDefaultWidth = 100;
  UInt16 mTitleOffset = 0;
  UInt32 mPropertyFlags = 0x60000;
};
