// The capture window's list of filters, one row per filter of the filter manager with a
// check box; a row's cell data is the filter's 16-bit ID and its text the filter's name,
// in the filter's colour, sorted as the filter window sorts. It follows the manager:
// added filters get a row, removed ones lose theirs, renamed ones move.
#pragma once

#include "filters/FilterTypes.h"
#include "platform/powerplant/LListener.h"
#include "ui/CheckboxListView.h"

class CFilterManager;

class CCaptureFilterChecklist : public CCheckboxListView, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("CFCk");

  explicit CCaptureFilterChecklist(LStream* inStream);

  // Fills the rows from the manager (none for null) and follows its changes.
  void SetFilterManager(CFilterManager* inManager);
  // The filter ID of a row, or 0.
  UInt16 RowToFilterID(long inRow) const;
  long FilterIDToRow(UInt16 inID) const;

  std::string GetTableCellString(long inRow, UInt8 inColumnID) const override;
  RGBColor GetTableCellColor(long inRow, UInt8 inColumnID) const override;
  // Carries the checkboxes and the selection over by filter.
  void Sort() override;
  // The window's Edit button follows the selection.
  void SelectionChanged() override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;

  // The button of the window that edits the selected filter.
  static constexpr PaneIDT kEditButton = 500605;

 private:
  CFilterManager* mManager = nullptr;
};
