// A list with one check box in front of every row. The checked rows are kept as a set
// of row numbers that follows row insertions, removals and sorting; every change of a
// box broadcasts the toggle message read from the layout (parameter: a pointer to a long
// holding the row). Rows that only move change no box and broadcast nothing. The text of
// a row is its cell data read as a Pascal string.
#pragma once

#include <functional>
#include <set>

#include "ui/CCheckboxTableView.h"

class CCheckboxListView : public CCheckboxTableView {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("ChkL");
  static constexpr CommandT cmd_Check = FOUR_CHAR_CODE("Chek");
  static constexpr CommandT cmd_Uncheck = FOUR_CHAR_CODE("!Chk");
  static constexpr CommandT cmd_CheckAll = FOUR_CHAR_CODE("ChkA");
  static constexpr CommandT cmd_UncheckAll = FOUR_CHAR_CODE("!CkA");

  // The list view's data, then s32 toggle message.
  explicit CCheckboxListView(LStream* inStream);
  ~CCheckboxListView() override;

  bool IsCheckboxChecked(long inRow, int inBox) const override;
  void SetCheckboxChecked(bool inChecked, long inRow, int inBox) override;
  std::string GetTableCellString(long inRow, UInt8 inColumnID) const override;
  // The colour of a row's text from its owner; unset, the rows are black.
  void SetRowColors(std::function<RGBColor(long inRow)> inColors) { mRowColors = std::move(inColors); }
  RGBColor GetTableCellColor(long inRow, UInt8 inColumnID) const override;
  long GetCheckedCellCount() const { return long(mChecked.size()); }
  MessageT GetToggleMessage() const { return mToggleMessage; }

  // Checked rows at or after the place the new rows go move down with their rows.
  void InsertRows(SInt32 inCount, SInt32 inAtRow, const void* inData, UInt32 inDataSize, bool inRefresh) override;
  // Checked rows inside the removed range are dropped; those after it move up.
  void RemoveRows(SInt32 inCount, SInt32 inFromRow, bool inRefresh) override;
  // The marks move with their rows' data, without a toggle message.
  void Sort() override;

  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;

 private:
  // The row the base list inserts at for these arguments.
  SInt32 InsertionRow(SInt32 inAtRow, const void* inData, UInt32 inDataSize) const;
  void LogChecked(const char* inWhen) const;

  std::set<long> mChecked;
  MessageT mToggleMessage = 0;
  std::function<RGBColor(long)> mRowColors;
};
