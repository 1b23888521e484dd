// The HTML report's options dialog.
#pragma once

class CHtmlOutputManager;

class HtmlOptionsDialog {
 public:
  // The modal options dialog (layout CHtmlOutputManager::kOptionsDialogID): enable,
  // interval, template and output folders, success messages. It refuses to close with
  // folders that do not fit, saves the manager's options after OK or Cancel, and offers to
  // open the statistics windows the report's tables come from.
  static void Run(CHtmlOutputManager& manager);
};
