/*
 * Runs the HTML report's options dialog over a working copy of the manager's options. The panes
 * are filled from the copy, and a folder choice updates it as soon as it is made. OK reads the
 * remaining panes into the copy, checks it with CHtmlOutputManager::CheckOptions and only then
 * hands it to the manager. Cancel leaves the manager's options as they were. In both cases the
 * options are saved, and the user may be offered to open the statistics windows.
 */
#include "stats/ui/HtmlOptionsDialog.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files/Files.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/StDialogHandler.h"
#include "platform/ppgui/UNavServicesDialogs.h"
#include "platform/resources/Resources.h"
#include "stats/CHtmlOutputManager.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"

namespace {

enum : PaneIDT {
  kEnablePane = 3,
  kIntervalPane = 4,
  kChooseTemplatePane = 5,
  kTemplateNamePane = 6,
  kChooseOutputPane = 7,
  kOutputNamePane = 8,
  kLogOnSuccessPane = 9,
  kIntervalUnitPane = 10,
};

constexpr SInt16 kMessageStrings = 2000;
constexpr SInt16 kCaptionStrings = 2001;

void SetCaption(LWindow& dialog, PaneIDT pane, const std::string& text) {
  Str255 bytes;
  // A Pascal string: the length byte caps the copy at 255 bytes, so a longer name is cut short
  // rather than overrunning the buffer.
  bytes[0] = UInt8(std::min<size_t>(text.size(), 255));
  std::memcpy(bytes + 1, text.data(), bytes[0]);
  dialog.SetDescriptorForPaneID(pane, bytes);
}

// The folder's name, or the "none chosen" caption.
void ShowFolder(LWindow& dialog, PaneIDT pane, bool chosen, const std::string& path) {
  if (chosen) {
    // Only the last component of the path is shown, e.g. "/a/b/Reports" shows "Reports".
    SetCaption(dialog, pane, std::filesystem::path(path).filename().string());
    return;
  }
  Str255 none;
  GetIndString(none, kCaptionStrings, CHtmlOutputManager::kNoFolderCaptionString);
  dialog.SetDescriptorForPaneID(pane, none);
}

// The user's choice of a folder as a path; false when cancelled.
bool ChooseFolder(std::string& path) {
  FSSpec folder{};
  SInt32 dirID = 0;
  if (!UNavServicesDialogs::AskChooseFolder(folder, dirID)) {
    return false;
  }
  UInt8 buffer[kFSPathCapacity];
  if (FSpMakePath(&folder, buffer, sizeof buffer) != noErr) {
    return false;
  }
  path = reinterpret_cast<const char*>(buffer);
  return true;
}

void EnableByCheckBox(LWindow& dialog) {
  UKitchenSink::EnableIfChecked(dialog, kEnablePane, kIntervalPane, kIntervalUnitPane);
}

}  // namespace

void HtmlOptionsDialog::Run(CHtmlOutputManager& manager) {
  StDialogHandler handler(CHtmlOutputManager::kOptionsDialogID, LCommander::GetTopCommander());
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) {
    return;  // signalled by the handler
  }
  UKitchenSink::DuckTheDock(handler);

  SHtmlOutputOptions working = manager.GetOptions();
  dialog->SetValueForPaneID(kEnablePane, working.fEnabled ? 1 : 0);
  // The pane holds a signed value, so an interval above 0x7FFFFFFF is shown as 0x7FFFFFFF.
  dialog->SetValueForPaneID(kIntervalPane, SInt32(std::min<UInt32>(working.fInterval, 0x7FFFFFFF)));
  ShowFolder(*dialog, kTemplateNamePane, working.fTemplateChosen, working.fTemplateFolder);
  ShowFolder(*dialog, kOutputNamePane, working.fOutputChosen, working.fOutputFolder);
  dialog->SetValueForPaneID(kLogOnSuccessPane, working.fLogOnSuccess ? 1 : 0);
  EnableByCheckBox(*dialog);
  dialog->Show();

  for (;;) {
    const MessageT message = handler.DoDialog();
    if (message == kEnablePane) {
      // The interval panes follow the checkbox each time it is clicked.
      EnableByCheckBox(*dialog);
    } else if (message == kChooseTemplatePane) {
      if (ChooseFolder(working.fTemplateFolder)) {
        working.fTemplateChosen = true;
        ShowFolder(*dialog, kTemplateNamePane, true, working.fTemplateFolder);
      }
    } else if (message == kChooseOutputPane) {
      if (ChooseFolder(working.fOutputFolder)) {
        working.fOutputChosen = true;
        ShowFolder(*dialog, kOutputNamePane, true, working.fOutputFolder);
      }
    } else if (message == msg_OK) {
      working.fEnabled = dialog->GetValueForPaneID(kEnablePane) != 0;
      // A negative entry is read back as 0.
      working.fInterval = UInt32(std::max<SInt32>(dialog->GetValueForPaneID(kIntervalPane), 0));
      working.fLogOnSuccess = dialog->GetValueForPaneID(kLogOnSuccessPane) != 0;
      // A nonzero refusal indexes the message strings. After the alert the loop goes on, so the
      // dialog stays open with the user's edits.
      if (const SInt16 refusal = CHtmlOutputManager::CheckOptions(working); refusal != 0) {
        Str255 text;
        GetIndString(text, kMessageStrings, refusal);
        UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
        continue;
      }
      manager.SetOptions(working);
      break;
    } else if (message == msg_Cancel) {
      break;
    }
  }
  // Reached after OK and after Cancel alike; after Cancel it saves the options the manager already
  // had.
  manager.SaveOptions();

  if (manager.NeedsStatisticsWindows()) {
    Str255 text;
    GetIndString(text, kMessageStrings, CHtmlOutputManager::kOpenStatisticsWindowsString);
    if (UAlertUtils::ShowAlert(10001, 0, text, 128, -1) == UAlertUtils::kAlertFirstChoice) {
      manager.OpenStatisticsWindows();
    }
  }
}
