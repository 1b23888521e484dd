// The windows and dialogs the filter manager opens: the filter dialog, the filter window and
// its list, and the file choosers. The filter user interface installs an implementation
// (CFilterManager::SetUserInterface); without one the manager runs headless: alerts are
// logged and answered OK, the dialog ends at once with Cancel, and no file is asked for.
// Alerts go through UReporter; without a reporter they are answered OK as well.
#pragma once

#include <string>

#include "foundation/UReporter.h"
#include "platform/powerplant/PPTypes.h"
#include "platform/toolbox/MacTypes.h"

class CFilter;
class CFilterManager;
class CNameTable;
struct FSSpec;

class IFilterManagerUI {
 public:
  virtual ~IFilterManagerUI();

  // Runs the filter dialog (PPob 7100) on the working copy until it is done; the last
  // message (900 OK, 901 Cancel, or another that ended it).
  virtual long RunFilterDialog(CFilterManager& manager, CFilter& workingCopy, CNameTable* names) = 0;
  // Brings the filter window (PPob 7000) to the front, making it on first use.
  virtual void ShowFilterWindow(CFilterManager& manager) = 0;
  // Hands a command to the filter window's list ("FAdd", "FDup", "FEdt", "FRem"); nothing
  // without a window.
  virtual void ObeyFilterListCommand(CommandT command, void* param) = 0;
  // Clears the selection of the filter window's list when the window is open.
  virtual void ClearFilterListSelection() = 0;
  // Asks for a filter file to load (CFilterManager::IsFilterFile decides what is shown);
  // false when the user cancels.
  virtual bool AskOpenFilterFile(FSSpec& outFile) = 0;
  // Asks where to save filters; false when the user cancels. outReplacing: the user chose
  // to replace an existing file.
  virtual bool AskSaveFilterFile(FSSpec& outFile, bool& outReplacing) = 0;
};
