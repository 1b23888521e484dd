// The filter windows as the application sees them: their class registration, the user
// interface the filter manager runs them through, and the command that makes a filter
// from what a list has selected.
#pragma once

#include "filters/FilterTypes.h"
#include "filters/IFilterManagerUI.h"
#include "filters/ui/FilterWindowServices.h"

class CFilterListView;
class CMediaSpec;

class CFilterManagerUI : public IFilterManagerUI {
 public:
  long RunFilterDialog(CFilterManager& manager, CFilter& workingCopy, CNameTable* names) override;
  void ShowFilterWindow(CFilterManager& manager) override;
  void ObeyFilterListCommand(CommandT command, void* param) override;
  void ClearFilterListSelection() override;
  bool AskOpenFilterFile(FSSpec& outFile) override;
  bool AskSaveFilterFile(FSSpec& outFile, bool& outReplacing) override;

  // The list of the open filter window, or null.
  static CFilterListView* GetFilterListView();
};

namespace FilterWindows {

constexpr ResIDT kFilterWindowID = 7000;
constexpr PaneIDT kFilterListPane = 11;

// Registers the classes of the filter windows' layouts.
void RegisterClasses();
// Registers the classes, keeps the application's services and installs the user
// interface in the filter manager.
void Install(const SFilterWindowServices& inServices);
// A new filter opened in the filter dialog, kept only when the dialog ends with OK.
FILTER_ID NewFilter();

// A new filter of the conversation or packet the user selected (null values are
// absent), opened in the filter dialog; it is kept only when the dialog ends with OK.
// The new filter's ID, or kFilterID_Invalid when there is none.
FILTER_ID MakeFilterFromSelection(CMediaSpec* inAddress1, CMediaSpec* inAddress2, CMediaSpec* inPort1,
                                  CMediaSpec* inPort2, CMediaSpec* inProtocol, bool inBothWays);

}  // namespace FilterWindows
