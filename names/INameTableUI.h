// The alerts, the import progress and the modal lookup wait that the name table and the
// active resolver show. The name windows install an implementation; without one the
// names run headless: alerts are logged and answered OK (a three-button alert with its
// third button, so that an import joins the names already there), progress is not shown
// and a lookup wait gives idle time until the answer is in.
#pragma once

#include <functional>
#include <string>

#include "platform/toolbox/MacTypes.h"

class INameTableUI {
 public:
  // The third button of alert 10002 (join the names of a file to the current ones).
  static constexpr long kMergeMessage = 902;

  virtual ~INameTableUI();

  // Alert 10000 (one button), 10001 (OK and Cancel) or 10002 (replace, cancel, merge)
  // with the text: 900 OK or replace, 901 Cancel, kMergeMessage for the third button.
  virtual long ShowAlert(SInt16 alertID, const std::string& text) = 0;

  // The progress dialog of a name-file import (PPob 8001).
  virtual void BeginProgress(const std::string& caption, UInt32 minimum, UInt32 maximum) = 0;
  virtual void SetProgress(UInt32 position) = 0;
  virtual void EndProgress() = 0;

  // The modal wait of a synchronous lookup (dialog 5311): gives idle time to the
  // periodicals until isDone() holds or the user cancels. True when cancelled.
  virtual bool WaitForLookup(const std::function<bool()>& isDone) = 0;

  // The installed implementation, or the headless one; never null.
  static INameTableUI& Get();
  static void SetCurrent(INameTableUI* ui);
};
