// The lists of the registered filters. Both hold filter IDs only and ask the filter
// manager for names and colours whenever they draw or sort; both follow the manager's
// "FAdd", "FRem" and "FChn" and carry the filter commands ("FAdd", "FEdt", "FDup",
// "FRem", "OSpc", "SSel", print).
//
// CFilterListView is the list of the filter window; CFilterCheckboxListView has a
// checkbox in front of every row (the window that holds it decides what a checked row
// means); CFilterView is a panel of such a checklist and the filter buttons.
#pragma once

#include <memory>
#include <vector>

#include "filters/FilterTypes.h"
#include "platform/powerplant/LComparator.h"
#include "platform/powerplant/LListener.h"
#include "ui/CTableView.h"
#include "ui/CheckboxListView.h"

class CFilter;
class CFilterManager;

// By name (case and diacritics ignored), then by ID.
class CFilterListViewComparator : public LComparator {
 public:
  SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne, UInt32 inSizeTwo) const override;
  std::unique_ptr<LComparator> Clone() const override { return std::make_unique<CFilterListViewComparator>(*this); }
};

class CFilterCheckboxListViewComparator : public CFilterListViewComparator {
 public:
  std::unique_ptr<LComparator> Clone() const override {
    return std::make_unique<CFilterCheckboxListViewComparator>(*this);
  }
};

namespace FilterListCommands {
constexpr CommandT cmd_New = 'FAdd';
constexpr CommandT cmd_Edit = 'FEdt';
constexpr CommandT cmd_Duplicate = 'FDup';
constexpr CommandT cmd_Remove = 'FRem';
constexpr CommandT cmd_Load = 'OSpc';
constexpr CommandT cmd_SaveSelection = 'SSel';
constexpr CommandT cmd_Print = 9;

// Whether the command is a filter command; then outEnabled (and outName) are set.
bool FindStatus(const CListView& inList, CFilterManager* inManager, CommandT inCommand, Boolean& outEnabled,
                Str255 outName);
// Carries a filter command out on the list's selected rows; false for other commands.
bool Obey(CListView& inList, CFilterManager* inManager, CommandT inCommand);

// The filter IDs of the selected rows, first to last.
std::vector<FILTER_ID> SelectedIDs(const CListView& inList);
// Selects the rows holding the IDs and only those: the selection follows its filters when
// the rows move.
void SelectIDs(CListView& inList, const std::vector<FILTER_ID>& inIDs);
}  // namespace FilterListCommands

class CFilterListView : public CTableView, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("fltV");

  explicit CFilterListView(LStream* inStream);
  ~CFilterListView() override;

  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void DrawTableRow(long inRow, const Rect& inRowRect, UInt8 inSelected,
                    const std::vector<CTableHeader::ColumnInfo>& inColumns, ITableRenderer* inRenderer) override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  // Duplicate, Edit and Delete of the window follow the selection.
  void SelectionChanged() override;
  // The selection moves with its filters.
  void Sort() override;

  FILTER_ID GetFilterIDForCell(long inRow) const;

  // The window's buttons that act on the selected filters.
  static constexpr PaneIDT kDuplicateButton = 22;
  static constexpr PaneIDT kEditButton = 23;
  static constexpr PaneIDT kDeleteButton = 24;

 protected:
  void FinishCreateSelf() override;

 private:
  CFilterManager* mFilterManager = nullptr;
};

class CFilterCheckboxListView : public CCheckboxListView, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("FltL");

  explicit CFilterCheckboxListView(LStream* inStream);
  ~CFilterCheckboxListView() override;

  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  // Carries the checkboxes and the selection over by filter.
  void Sort() override;
  void SelectionChanged() override;
  std::string GetTableCellString(long inRow, UInt8 inColumnID) const override;
  RGBColor GetTableCellColor(long inRow, UInt8 inColumnID) const override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;

  virtual SInt32 FindCellByFilterID(FILTER_ID inID) const;
  FILTER_ID GetFilterIDForCell(long inRow) const;
  CFilter* GetFilterForRowIndex(long inRow) const;
  void DoRemoveSelectedFilters();
  void SyncTableFromFilterManager();

 protected:
  void FinishCreateSelf() override;

 private:
  CFilterManager* mFilterManager = nullptr;
};
