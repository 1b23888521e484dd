// The setup hub's modal dialogs: the link speed, the application's preferences and the
// protocol information shown for one Tierkey ID after another.
#include <string>

#include "app/AppSupport.h"
#include "app/CPrefsFile.h"
#include "app/CQuibSetup.h"
#include "app/UPrefsFile.h"
#include "foundation/ULog4Cpp.h"
#include "packets/Tkyr.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LStaticText.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/StDialogHandler.h"
#include "platform/ppgui/UDesktop.h"
#include "stats/CStatContext.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"

namespace {

log4cpp::Category& QuibSetupDialogsLog() { return log4cpp::Category::getInstance("CQuibSetup"); }

using appsupport::AlertText;
using appsupport::IndString;
using appsupport::PString;

constexpr SInt16 kCaptionStrings = 2001;

// The link-speed dialog.
constexpr ResIDT kNetworkSpeedDialogID = 1030;
enum : PaneIDT { kCustomSpeedPane = 5, kCustomSpeedFieldPane = 6 };
constexpr SInt16 kZeroSpeedString = 49;
// The custom speed is typed in kilobits per second: 1000 / 8 bytes per second each.
constexpr UInt32 kBytesPerKilobit = 125;

struct SPresetSpeed {
  PaneIDT pane;
  UInt32 bytesPerSecond;
};
// 10 Mbit/s, 100 Mbit/s and 1 Gbit/s: link speeds are decimal.
constexpr SPresetSpeed kPresetSpeeds[] = {
    {3, 10000000 / 8},
    {4, 100000000 / 8},
    {7, 1000000000 / 8},
};

// The preferences dialog.
constexpr ResIDT kPreferencesDialogID = 8300;
enum : PaneIDT {
  kAskDiscardPane = 3,
  kRestoreWindowsPane = 4,
  kPacketListScrollPane = 5,
  kPacketListSecondsPane = 6,
  kMessageLogScrollPane = 7,
  kMessageLogSecondsPane = 8,
};
constexpr const char* kAskDiscardKey = "ask discard";
constexpr const char* kRestoreWindowsKey = "restore windows";
constexpr long kDefaultResumeSeconds = 10;

struct SAutoScrollPanes {
  const char* windowKey;
  PaneIDT switchPane;
  PaneIDT secondsPane;
};
constexpr SAutoScrollPanes kAutoScrollPanes[] = {
    {UPrefsFile::kWindowKey_PacketList, kPacketListScrollPane, kPacketListSecondsPane},
    {UPrefsFile::kWindowKey_MessageLog, kMessageLogScrollPane, kMessageLogSecondsPane},
};

// The protocol-information dialog.
constexpr ResIDT kProtocolInfoDialogID = 6310;
enum : PaneIDT { kInfoNextPane = 1, kInfoStopPane = 2, kInfoLongNamePane = 3, kInfoTextPane = 4 };
constexpr SInt16 kLastInfoButtonString = 25;
constexpr SInt16 kNoDescriptionString = 26;

// Runs the dialog until OK or Cancel and answers which.
MessageT RunUntilOKOrCancel(StDialogHandler& inHandler) {
  MessageT message = msg_Nothing;
  while (message != msg_OK && message != msg_Cancel) {
    message = inHandler.DoDialog();
  }
  return message;
}

}  // namespace

void CQuibSetup::DoCommandNetworkSpeed() {
  QuibSetupDialogsLog().debug("DoCommandNetworkSpeed()");
  ThrowIfNull_(mStatContext);
  StDialogHandler handler(kNetworkSpeedDialogID, this);
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) {
    return;  // signalled by the handler
  }
  UKitchenSink::DuckTheDock(handler);

  // Compared as bytes per second, so that no speed wraps round to a preset in bits.
  const UInt32 current = mStatContext->GetMaxBytesPerSecond();
  PaneIDT selected = kCustomSpeedPane;
  for (const SPresetSpeed& preset : kPresetSpeeds) {
    if (preset.bytesPerSecond == current) {
      selected = preset.pane;
    }
  }
  dialog->SetValueForPaneID(selected, 1);
  dialog->SetValueForPaneID(kCustomSpeedFieldPane, SInt32(current / kBytesPerKilobit));
  dialog->Show();

  for (;;) {
    if (RunUntilOKOrCancel(handler) == msg_Cancel) {
      return;
    }
    if (dialog->GetValueForPaneID(kCustomSpeedPane) == 0 || dialog->GetValueForPaneID(kCustomSpeedFieldPane) > 0) {
      break;
    }
    UAlertUtils::Error(AlertText(kZeroSpeedString));
  }

  // The field takes seven digits and shows at most the eight of a stored speed
  // (UInt32 max / 125): the product stays within 32 bits.
  UInt32 bytesPerSecond = UInt32(dialog->GetValueForPaneID(kCustomSpeedFieldPane)) * kBytesPerKilobit;
  for (const SPresetSpeed& preset : kPresetSpeeds) {
    if (dialog->GetValueForPaneID(preset.pane) != 0) {
      bytesPerSecond = preset.bytesPerSecond;
    }
  }
  QuibSetupDialogsLog().debug("DoCommandNetworkSpeed() bytesPerSecond=" + std::to_string(bytesPerSecond));
  mStatContext->SetMaxBytesPerSecond(bytesPerSecond);
  // The utilisation figures of every window are drawn again.
  for (LWindow* window = UDesktop::FetchTopRegular(); window != nullptr; window = UDesktop::FetchNextRegular(window)) {
    window->Refresh();
  }
}

void CQuibSetup::DoCommandPreferences() {
  QuibSetupDialogsLog().debug("DoCommandPreferences()");
  ThrowIfNull_(mPrefsFile);
  StDialogHandler handler(kPreferencesDialogID, this);
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) {
    return;  // signalled by the handler
  }
  UKitchenSink::DuckTheDock(handler);

  // A switch that was never stored keeps the layout's value.
  for (const auto& [pane, key] : {std::pair{kAskDiscardPane, kAskDiscardKey}, std::pair{kRestoreWindowsPane, kRestoreWindowsKey}}) {
    long value = 0;
    if (mPrefsFile->GetValueByKey(key, value)) {
      dialog->SetValueForPaneID(pane, SInt32(value));
    }
  }
  for (const SAutoScrollPanes& panes : kAutoScrollPanes) {
    dialog->SetValueForPaneID(panes.switchPane, UPrefsFile::GetResumeAutoScroll(panes.windowKey) ? 1 : 0);
    const long seconds = UPrefsFile::GetResumeAutoScrollSecondCount(panes.windowKey);
    dialog->SetValueForPaneID(panes.secondsPane, SInt32(seconds > 0 ? seconds : kDefaultResumeSeconds));
  }
  dialog->Show();

  if (RunUntilOKOrCancel(handler) != msg_OK) {
    return;
  }
  mPrefsFile->SetValueByKey(kAskDiscardKey, long(dialog->GetValueForPaneID(kAskDiscardPane)));
  mPrefsFile->SetValueByKey(kRestoreWindowsKey, long(dialog->GetValueForPaneID(kRestoreWindowsPane)));
  for (const SAutoScrollPanes& panes : kAutoScrollPanes) {
    UPrefsFile::SetResumeAutoScroll(panes.windowKey, dialog->GetValueForPaneID(panes.switchPane) == 1);
    UPrefsFile::SetResumeAutoScrollSecondCount(panes.windowKey, long(dialog->GetValueForPaneID(panes.secondsPane)));
  }
}

void CQuibSetup::DoProtocolInfo(long inCount, unsigned short* inTierkeyIDs) {
  QuibSetupDialogsLog().debug("DoProtocolInfo() inCount=" + std::to_string(inCount));
  if (inCount <= 0 || inTierkeyIDs == nullptr) {
    return;
  }
  StDialogHandler handler(kProtocolInfoDialogID, LCommander::GetTopCommander());
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) {
    return;  // signalled by the handler
  }
  UKitchenSink::DuckTheDock(handler);
  auto* pTextPane = dynamic_cast<LStaticText*>(dialog->FindPaneByID(kInfoTextPane));
  ThrowIfNull_(pTextPane);

  MessageT answer = msg_Nothing;
  for (const unsigned short* id = inTierkeyIDs; inCount > 0 && answer != msg_Cancel; ++id, --inCount) {
    // An ID the tables do not know shows empty names.
    char name[UTierkeyUtils::kMaxNameLength + 1] = "";
    UTierkeyUtils::GetShortName(*id, name);
    dialog->SetDescriptor(PString(name));
    name[0] = 0;
    UTierkeyUtils::GetLongName(*id, name);
    dialog->SetDescriptorForPaneID(kInfoLongNamePane, PString(name));
    char description[UTierkeyUtils::kMaxDescriptionLength + 1] = "";
    UTierkeyUtils::GetDescription(*id, description);
    pTextPane->SetDescriptor(
        PString(description[0] != 0 ? std::string(description) : IndString(kCaptionStrings, kNoDescriptionString)));

    // The window follows the height of the wrapped text; the text pane is bound to all
    // four sides and so takes the new height.
    SInt16 textHeight = 0;
    pTextPane->GetDataTag(0, LStaticText::kTextHeightTag, sizeof textHeight, &textHeight);
    SDimension16 frame;
    pTextPane->GetFrameSize(frame);
    if (textHeight != frame.height) {
      dialog->ResizeWindowBy(0, SInt16(textHeight - frame.height));
    }
    if (inCount == 1) {
      if (LPane* stop = dialog->FindPaneByID(kInfoStopPane)) {
        stop->Hide();
      }
      dialog->SetDescriptorForPaneID(kInfoNextPane, PString(IndString(kCaptionStrings, kLastInfoButtonString)));
    }
    dialog->Show();
    dialog->Refresh();
    answer = RunUntilOKOrCancel(handler);
  }
}
