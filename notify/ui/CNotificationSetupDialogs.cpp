/*
 * Runs the modal notification dialogs: the action list, a test notification and the editor for one
 * action. ConfigureNotifications duplicates the setup's actions into a StWorkingCopy, shows them
 * through CActionListView, and dispatches the list's messages to add, edit, delete, duplicate or
 * test actions. Each change to the copy is broadcast through the setup, so the list view adds or
 * drops rows to match. Only OK hands the copy to the setup through AdoptActions, and StWorkingCopy
 * deletes whatever actions the copy still holds when the run ends. ConfigureAction seeds the
 * editor from an existing action or a blank one, builds a fresh action of the chosen kind on OK,
 * and replaces the caller's action with it.
 */
#include "notify/ui/CNotificationSetupDialogs.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ULog4Cpp.h"
#include "notify/CAction.h"
#include "notify/CEMailAction.h"
#include "notify/CNotificationSetup.h"
#include "notify/CScriptAction.h"
#include "notify/CSpeakAction.h"
#include "notify/ui/CActionListView.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LMultiPanelView.h"
#include "platform/ppgui/LPopupButton.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/StDialogHandler.h"
#include "platform/ppgui/UNavServicesDialogs.h"
#include "platform/resources/Resources.h"
#include "platform/system/SpeechSynthesis.h"
#include "platform/toolbox/TextUtils.h"
#include "plugins/CPluginClient.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"

namespace {

// Dialog 1010, the action list.
constexpr ResIDT kConfigureDialogID = 1010;
constexpr PaneIDT kEditButton = 101002;
constexpr PaneIDT kDeleteButton = 101003;
constexpr PaneIDT kDuplicateButton = 101004;
constexpr PaneIDT kActionList = 101005;
constexpr MessageT msg_Test = FOUR_CHAR_CODE("Test");

// Dialog 1011, the test notification.
constexpr ResIDT kTestDialogID = 1011;
constexpr PaneIDT kTestShortText = 101103;
constexpr PaneIDT kTestLongText = 101104;
constexpr PaneIDT kTestSeverity = 101105;

// Dialog 1020, one action.
constexpr ResIDT kActionDialogID = 1020;
// Resources whose controls are linked to the action dialog's handler, so their messages come back
// from DoDialog.
constexpr ResIDT kPanelLinks[] = {1021, 1023, 1024, 1025};
constexpr PaneIDT kActionName = 102003;
constexpr PaneIDT kActionType = 102004;
constexpr PaneIDT kActionPanels = 102005;
constexpr PaneIDT kMailDestination = 102301;
constexpr PaneIDT kMailServer = 102302;
constexpr PaneIDT kMailReturnAddress = 102303;
constexpr PaneIDT kScriptCaption = 102402;
constexpr PaneIDT kVoicePopup = 102501;
constexpr PaneIDT kSpeechAvailable = 102505;
constexpr PaneIDT kSpeechNotAvailable = 102506;
constexpr MessageT msg_ChooseScript = FOUR_CHAR_CODE("Scrp");
constexpr MessageT msg_TestVoice = FOUR_CHAR_CODE("VTst");
// Values of the kActionType popup, also passed to SwitchToPanel as the panel to show.
enum : SInt32 { kKindLog = 1, kKindMail = 2, kKindScript = 3, kKindSpeak = 4 };
constexpr const char* kUntitledAction = "Untitled Action";

constexpr SInt16 kActionDialogAlertStrings = 2000;
constexpr SInt16 kItemNoName = 9;
constexpr SInt16 kItemVoiceFailed = 27;
constexpr SInt16 kItemNoScript = 28;
constexpr SInt16 kItemNoSpeech = 29;
constexpr SInt16 kActionDialogCaptionStrings = 2001;
constexpr SInt16 kItemNoScriptCaption = 16;
constexpr NavDialogOptionFlags kChooseScriptFlags = 0xA4;

std::string IndText(SInt16 inList, SInt16 inItem) {
  Str255 text;
  GetIndString(text, inList, inItem);
  return PascalToStdString(text);
}

void Alert(const std::string& inText) {
  Str255 text;
  StdStringToPascal(inText, text);
  UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
}

// Reports the named null value and throws. The file and line reported are those of this helper,
// not of the caller.
[[noreturn]] void ThrowNullNamed(const char* inName, const char* inFunction) {
  ULog4Cpp::ThrowNull(inName, inFunction, UDebugging::FileName(__FILE__), __LINE__);
}

SActionRecord ActionRecordAt(const CArrayEx& inArray, long inIndex) {
  SActionRecord record;
  // The result of GetItem is not checked, so an invalid index yields a default-constructed record.
  inArray.GetItem(SInt32(inIndex), &record);
  return record;
}

// Indexes travel in the void* parameter of broadcasts, and CActionListView casts them back.
void* IndexParam(long inIndex) { return reinterpret_cast<void*>(intptr_t(inIndex)); }

// Deletes the actions of a working copy that did not become the live list.
struct StWorkingCopy {
  // Holds SActionRecord items by value, and the actions they point to belong to this copy.
  CArrayEx array{sizeof(SActionRecord), nullptr, false};
  ~StWorkingCopy() {
    // Each record is removed before its action is deleted, so the array never holds a pointer to a
    // deleted action.
    while (array.GetCount() != 0) {
      const SActionRecord record = ActionRecordAt(array, 0);
      array.RemoveItems(1, 0);
      delete record.fAction;
    }
  }
};

// The voice popup shows the voices' names as the engine has them (Unicode, "Māori"); a
// voice description holds only their Mac Roman form, so items are matched to voices by
// the Unicode name.

std::string VoiceItemText(const LPopupButton& popup, SInt32 item) {
  CFStringRef text = nullptr;
  if (popup.GetMacMenuH() == nullptr ||
      CopyMenuItemTextAsCFString(popup.GetMacMenuH(), MenuItemIndex(item), &text) != noErr || text == nullptr) {
    return std::string();
  }
  // No character needs more than 4 UTF-8 bytes per UTF-16 unit, plus the terminator, so a 5-unit
  // name gets a 21-byte buffer.
  std::vector<char> utf8(size_t(CFStringGetLength(text)) * 4 + 1);
  std::string result;
  // A failed conversion returns an empty string, which ItemVoice treats as no voice.
  if (CFStringGetCString(text, utf8.data(), CFIndex(utf8.size()), kCFStringEncodingUTF8)) result = utf8.data();
  CFRelease(text);
  return result;
}

// The voice an item of the popup names.
bool ItemVoice(const LPopupButton& popup, SInt32 item, VoiceSpec& outVoice) {
  const std::string text = VoiceItemText(popup, item);
  SInt16 count = 0;
  // An unreadable item or a failed voice count means no voice.
  if (text.empty() || CountVoices(&count) != noErr) {
    return false;
  }
  // Voices are numbered from 1. The first voice whose name equals the item text wins, so duplicate
  // names resolve to the lower index.
  for (SInt16 index = 1; index <= count; ++index) {
    VoiceSpec voice{};
    std::string name;
    if (GetIndVoice(index, &voice) == noErr && GetVoiceName(&voice, name) == noErr && name == text) {
      outVoice = voice;
      return true;
    }
  }
  return false;
}

// Sets the popup to the voice's item; without one it stays as it is.
void SelectVoiceItem(LPopupButton& popup, const VoiceSpec& voice) {
  std::string name;
  if (GetVoiceName(&voice, name) != noErr) {
    return;
  }
  // Items run from 1 to GetMaxValue, which SetMenuMinMax set after the voices were appended.
  for (SInt32 item = 1; item <= popup.GetMaxValue(); ++item) {
    if (VoiceItemText(popup, item) == name) {
      popup.SetValue(item);
      return;
    }
  }
}

// Must be called inside a catch block, where the bare throw rethrows the exception being handled.
std::string DescribeFailure() {
  try {
    throw;
  } catch (const LException& e) {
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// One run of the dialogs on a setup.
class CNotificationDialogRun {
 public:
  // Holds the setup by reference. A run exists only for the length of one public call.
  explicit CNotificationDialogRun(CNotificationSetup& inSetup) : mSetup(inSetup) {}

  void ConfigureNotifications();
  bool ConfigureAction(CAction*& action);

 private:
  void EnableActionButtons(LView* view, bool enable);
  long GetFirstSelectedActionIndex(const LWindow& window) const;
  void DoEditAction(LWindow& window, CArrayEx& array);
  void DoAddAction(LWindow& window, CArrayEx& array);
  void DoDeleteAction(LWindow& window, CArrayEx& array);
  void DoDuplicateAction(LWindow& window, CArrayEx& array);
  void DoTestNotification(StDialogHandler& handler, CArrayEx& array);
  void SeedSpeechPanel(LWindow& window) const;
  void SeedDialog(LWindow& window, const CAction& action) const;
  void SeedDialogWithEmailAction(LWindow& window, const CEMailAction& action) const;
  void SeedDialogWithScriptAction(LWindow& window, const CScriptAction& action) const;
  void SeedDialogWithSpeakAction(LWindow& window, const CSpeakAction& action) const;
  void DoChooseScript(LWindow& window, FSSpec& spec, bool& chosen) const;
  void DoTestVoice(LWindow& window) const;
  CAction* CreateActionFromDialog(const LWindow& window, const FSSpec& spec, bool chosen) const;
  CAction* CreateLogActionFromDialog(const LWindow& window) const;
  CAction* CreateEmailActionFromDialog(const LWindow& window) const;
  CAction* CreateScriptActionFromDialog(const LWindow& window, const FSSpec& spec, bool chosen) const;
  CAction* CreateSpeakActionFromDialog(const LWindow& window) const;

  CNotificationSetup& mSetup;
};

}  // namespace

CNotificationSetupDialogs::~CNotificationSetupDialogs() = default;

// A fresh run per call, so no state carries over between dialogs.
void CNotificationSetupDialogs::ConfigureNotifications(CNotificationSetup& setup) {
  CNotificationDialogRun(setup).ConfigureNotifications();
}

bool CNotificationSetupDialogs::ConfigureAction(CNotificationSetup& setup, CAction*& action) {
  return CNotificationDialogRun(setup).ConfigureAction(action);
}

// ---- dialog 1010 ----

void CNotificationDialogRun::ConfigureNotifications() {
  // Declared before the handler so it is destroyed after the dialog and its list view, which
  // points at its array.
  StWorkingCopy workingCopy;
  StDialogHandler handler(kConfigureDialogID, LCommander::GetTopCommander());
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) {
    ThrowNullNamed("theDialog", __func__);
  }
  UKitchenSink::DuckTheDock(*dialog);
  // From here on the list view and every edit work on this copy, not on the setup's own list.
  mSetup.DuplicateActions(workingCopy.array);
  auto* actionListView = dynamic_cast<CActionListView*>(dialog->FindPaneByID(kActionList));
  if (actionListView == nullptr) {
    // Without the list the dialog still runs, but no row can be selected, so edit, delete and
    // duplicate stay disabled.
    SignalText_("!(actionListView != 0)");
  } else {
    actionListView->SetActionList(&workingCopy.array);
    // The handler hears the list's command messages, and the list hears the setup's add, remove
    // and change broadcasts that keep its rows in step with the copy.
    actionListView->AddListener(&handler);
    mSetup.AddListener(actionListView);
  }
  // The buttons start disabled unless a row is already selected.
  EnableActionButtons(dialog, GetFirstSelectedActionIndex(*dialog) >= 0);
  dialog->Show();

  MessageT message = msg_Nothing;
  while (message != msg_OK && message != msg_Cancel) {
    message = handler.DoDialog();
    // Buttons are re-evaluated after each list command and selection change. The test and
    // unrelated messages leave them as they are.
    bool refresh = true;
    switch (message) {
      case CActionListView::msg_Edit:
        DoEditAction(*dialog, workingCopy.array);
        break;
      case CActionListView::msg_Add:
        DoAddAction(*dialog, workingCopy.array);
        break;
      case CActionListView::msg_Delete:
        DoDeleteAction(*dialog, workingCopy.array);
        break;
      case CActionListView::msg_Duplicate:
        DoDuplicateAction(*dialog, workingCopy.array);
        break;
      case CActionListView::msg_SelectionChanged:
        break;
      case msg_Test:
        DoTestNotification(handler, workingCopy.array);
        refresh = false;
        break;
      default:
        refresh = false;
        break;
    }
    if (refresh) {
      EnableActionButtons(dialog, GetFirstSelectedActionIndex(*dialog) >= 0);
    }
  }
  // The view stops listening to the setup before the dialog and the view are destroyed when this
  // function returns.
  if (actionListView != nullptr) {
    mSetup.RemoveListener(actionListView);
  }
  if (message == msg_OK) {
    // Only OK hands the copy over. On Cancel the setup's actions stay as they were.
    mSetup.AdoptActions(workingCopy.array);
  }
}

void CNotificationDialogRun::EnableActionButtons(LView* view, bool enable) {
  if (view != nullptr) {
    UKitchenSink::EnableIf(*view, enable, kEditButton, kDeleteButton, kDuplicateButton);
  }
}

// Rows are one-based, so a first selected row of 3 gives index 2. No list or no selection gives
// -1.
long CNotificationDialogRun::GetFirstSelectedActionIndex(const LWindow& window) const {
  auto* list = dynamic_cast<CActionListView*>(const_cast<LWindow&>(window).FindPaneByID(kActionList));
  SInt32 row = 0;
  if (list == nullptr || !list->GetFirstSelectedCell(row)) {
    return -1;
  }
  return long(row - 1);
}

void CNotificationDialogRun::DoEditAction(LWindow& window, CArrayEx& array) {
  const long index = GetFirstSelectedActionIndex(window);
  // Only the first selected row is acted on, even when several are selected.
  if (index < 0 || !array.IsValidIndex(SInt32(index))) {
    return;
  }
  SActionRecord record = ActionRecordAt(array, index);
  // On OK, ConfigureAction deletes the old action and puts the new one in record.fAction. The
  // array points at the deleted action until SetItems writes the record back.
  if (ConfigureAction(record.fAction)) {
    array.SetItems(1, SInt32(index), &record, sizeof record);
  }
}

void CNotificationDialogRun::DoAddAction(LWindow&, CArrayEx& array) {
  SActionRecord record;
  // An empty record is appended and announced first, so the list shows its row while the editor is
  // open.
  const SInt32 index = array.AddItem(&record, sizeof record);
  mSetup.BroadcastMessage(msg_ActionAdded, IndexParam(index));
  CAction* action = nullptr;
  if (ConfigureAction(action)) {
    record.fAction = action;
    array.SetItems(1, index, &record, sizeof record);
  } else {
    // The removal is broadcast while the record still exists. The view only uses the index to drop
    // the matching row.
    mSetup.BroadcastMessage(msg_ActionRemoved, IndexParam(index));
    array.RemoveItems(1, index);
  }
}

void CNotificationDialogRun::DoDeleteAction(LWindow& window, CArrayEx& array) {
  const long index = GetFirstSelectedActionIndex(window);
  if (index < 0 || !array.IsValidIndex(SInt32(index))) {
    return;
  }
  // Copied out before removal, so the action can still be deleted once its row and record are
  // gone.
  const SActionRecord record = ActionRecordAt(array, index);
  mSetup.BroadcastMessage(msg_ActionRemoved, IndexParam(index));
  array.RemoveItems(1, SInt32(index));
  delete record.fAction;
}

void CNotificationDialogRun::DoDuplicateAction(LWindow& window, CArrayEx& array) {
  const long index = GetFirstSelectedActionIndex(window);
  if (index < 0 || !array.IsValidIndex(SInt32(index))) {
    return;
  }
  SActionRecord record = ActionRecordAt(array, index);
  // A record without an action has nothing to duplicate.
  if (record.fAction == nullptr) {
    return;
  }
  // The copy keeps the original's enabled flags but gets its own action object.
  record.fAction = record.fAction->Duplicate();
  const SInt32 added = array.AddItem(&record, sizeof record);
  // A failed append returns -1 and leaves the duplicate with no owner, so it is deleted here.
  if (added == -1) {
    delete record.fAction;
    return;
  }
  mSetup.BroadcastMessage(msg_ActionAdded, IndexParam(added));
}

// ---- dialog 1011 ----

void CNotificationDialogRun::DoTestNotification(StDialogHandler& handler, CArrayEx& array) {
  std::string shortText;
  std::string longText;
  UInt8 severity = 0;
  {
    // The test dialog runs under the list dialog's handler. Its scope closes the dialog before any
    // action runs.
    StDialogHandler test(kTestDialogID, &handler);
    LWindow* dialog = test.GetDialog();
    if (dialog == nullptr) {
      ThrowNullNamed("theDialog", __func__);
    }
    UKitchenSink::DuckTheDock(*dialog);
    dialog->Show();
    MessageT message = msg_Nothing;
    while (message != msg_OK && message != msg_Cancel) {
      message = test.DoDialog();
    }
    if (message != msg_OK) {
      return;
    }
    // Both texts are cut to 255 bytes.
    shortText = UKitchenSink::GetDescriptorForPaneID(*dialog, kTestShortText).substr(0, 255);
    longText = UKitchenSink::GetDescriptorForPaneID(*dialog, kTestLongText).substr(0, 255);
    const SInt32 item = dialog->GetValueForPaneID(kTestSeverity);
    // Popup items are one-based, so item 3 gives severity 2. Anything outside 1 to kSeverityLevels
    // gives 0.
    severity = UInt8(item >= 1 && item <= kSeverityLevels ? item - 1 : 0);
  }
  // With no actions configured, the test goes straight to the client's LogMessage, or nowhere when
  // there is no client.
  if (array.GetCount() == 0) {
    if (mSetup.GetClient() != nullptr) {
      mSetup.GetClient()->LogMessage(shortText.c_str(), longText.c_str(), severity);
    }
    return;
  }
  for (UInt32 i = 0; i < array.GetCount(); ++i) {
    const SActionRecord record = ActionRecordAt(array, long(i));
    // Only actions whose flag for the chosen severity is set are run. severity is always a valid
    // index here.
    if (record.fAction == nullptr || record.fEnabled[severity] == 0) {
      continue;
    }
    // A test shows what goes wrong; the e-mail action reports its own failures from its
    // sending thread.
    try {
      if (const auto* script = dynamic_cast<const CScriptAction*>(record.fAction)) {
        // The script runs on while the dialog goes on; how it ended is shown when it ends.
        const std::string title = "Result from action \"" + record.fAction->GetName() + "\"\r";
        // The callback holds its own copy of title, since it may run after this loop and the
        // record are gone.
        script->Start(shortText.c_str(), longText.c_str(), severity, [title](std::exception_ptr failure) {
          // A null exception_ptr means the script ended without failure, which shows nothing.
          if (failure == nullptr) {
            return;
          }
          try {
            std::rethrow_exception(failure);
          } catch (...) {
            // Rethrowing lets DescribeFailure take the message from the stored exception.
            Alert(title + DescribeFailure());
          }
        });
      } else {
        record.fAction->DoNotify(shortText.c_str(), longText.c_str(), severity, mSetup.GetClient());
      }
    } catch (...) {
      // Each failing action gets its own alert, and the loop goes on with the next one.
      Alert("Result from action \"" + record.fAction->GetName() + "\"\r" + DescribeFailure());
    }
  }
}

// ---- dialog 1020 ----

bool CNotificationDialogRun::ConfigureAction(CAction*& action) {
  // Reached from DoEditAction, from DoAddAction and from
  // CNotificationSetupDialogs::ConfigureAction, always under the top commander.
  StDialogHandler handler(kActionDialogID, LCommander::GetTopCommander());
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) {
    ThrowNullNamed("theDialog", __func__);
  }
  UKitchenSink::DuckTheDock(*dialog);
  auto* broadcaster = dynamic_cast<LControl*>(dialog->FindPaneByID(kActionType));
  if (broadcaster == nullptr) {
    ThrowNullNamed("broadcaster", __func__);
  }
  auto* mpv = dynamic_cast<LMultiPanelView*>(dialog->FindPaneByID(kActionPanels));
  if (mpv == nullptr) {
    ThrowNullNamed("mpv", __func__);
  }
  // Every panel is built up front, so each field exists for seeding and for reading on OK
  // whichever panel is showing.
  mpv->CreateAllPanels();
  for (ResIDT links : kPanelLinks) {
    UReanimator::LinkListenerToBroadcasters(&handler, dialog, links);
  }
  // The type popup drives the panel view directly, so changing the type switches panels without
  // passing through DoDialog.
  broadcaster->AddListener(mpv);

  FSSpec scriptSpec{};
  bool scriptChosen = false;
  // Must run before SeedDialog, which selects the edited action's voice in the menu filled here.
  SeedSpeechPanel(*dialog);
  if (action != nullptr) {
    SeedDialog(*dialog, *action);
  } else {
    // A new action starts with a placeholder name, and the type popup keeps its value from the
    // dialog resource.
    UKitchenSink::SetDescriptorForPaneID(*dialog, kActionName, kUntitledAction);
  }
  // Shows the panel for the seeded type before the dialog appears.
  mpv->SwitchToPanel(UInt16(broadcaster->GetValue()));
  dialog->Show();

  CAction* built = nullptr;
  MessageT message = msg_Nothing;
  // OK ends the loop only when CreateActionFromDialog builds an action. After its alert the user
  // can correct the fields and press OK again.
  while (true) {
    message = handler.DoDialog();
    if (message == msg_ChooseScript) {
      DoChooseScript(*dialog, scriptSpec, scriptChosen);
    } else if (message == msg_TestVoice) {
      DoTestVoice(*dialog);
    } else if (message == msg_OK) {
      built = CreateActionFromDialog(*dialog, scriptSpec, scriptChosen);
      if (built != nullptr) {
        break;
      }
    } else if (message == msg_Cancel) {
      break;
    }
  }
  // Cancel leaves action untouched and deletes nothing.
  if (message != msg_OK) {
    return false;
  }
  // Listeners get the old and new action as a pair while the old one still exists.
  std::pair<CAction*, CAction*> change(action, built);
  mSetup.BroadcastMessage(msg_ActionChanged, &change);
  // The caller's pointer now holds the new action. For a new action the old pointer is null and
  // the delete does nothing.
  delete action;
  action = built;
  return true;
}

void CNotificationDialogRun::SeedSpeechPanel(LWindow& window) const {
  auto* voicePopup = dynamic_cast<LPopupButton*>(window.FindPaneByID(kVoicePopup));
  if (voicePopup == nullptr) {
    ThrowNullNamed("voicePopup", __func__);
  }
  // Without speech support the voice menu stays empty and a notice pane replaces the voice
  // controls.
  if (!CSpeakAction::HasSpeechManager()) {
    if (LPane* available = window.FindPaneByID(kSpeechAvailable)) available->Hide();
    if (LPane* missing = window.FindPaneByID(kSpeechNotAvailable)) missing->Show();
    return;
  }
  SInt16 count = 0;
  if (CountVoices(&count) != noErr) {
    return;
  }
  for (SInt16 index = 1; index <= count; ++index) {
    VoiceSpec voice{};
    std::string name;
    // Voices that fail to load or have no name are skipped, so item numbers need not match voice
    // indexes. ItemVoice therefore matches by name.
    if (GetIndVoice(index, &voice) != noErr || GetVoiceName(&voice, name) != noErr || name.empty()) {
      continue;
    }
    CFStringRef text = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
    if (text == nullptr) {
      continue;
    }
    AppendMenuItemTextWithCFString(voicePopup->GetMacMenuH(), text, 0, 0, nullptr);
    CFRelease(text);
  }
  // Updates the popup's range to cover the items just appended.
  voicePopup->SetMenuMinMax();
  // A new action speaks the user's language; an action being edited shows its own voice.
  VoiceSpec voice{};
  if (GetDefaultVoice(&voice) == noErr) {
    SelectVoiceItem(*voicePopup, voice);
  }
}

void CNotificationDialogRun::SeedDialog(LWindow& window, const CAction& action) const {
  // Names are cut to 255 bytes for the text field.
  UKitchenSink::SetDescriptorForPaneID(window, kActionName, action.GetName().substr(0, 255));
  SInt32 kind = 0;
  switch (action.GetType()) {
    case kActionType_Log:
      kind = kKindLog;
      break;
    case kActionType_Mail: {
      kind = kKindMail;
      const auto* mail = dynamic_cast<const CEMailAction*>(&action);
      // A type code that does not match the object's class throws.
      if (mail == nullptr) ThrowNullNamed("action", __func__);
      SeedDialogWithEmailAction(window, *mail);
      break;
    }
    case kActionType_Script: {
      kind = kKindScript;
      const auto* script = dynamic_cast<const CScriptAction*>(&action);
      if (script == nullptr) ThrowNullNamed("action", __func__);
      SeedDialogWithScriptAction(window, *script);
      break;
    }
    case kActionType_Speak: {
      kind = kKindSpeak;
      const auto* speak = dynamic_cast<const CSpeakAction*>(&action);
      if (speak == nullptr) ThrowNullNamed("action", __func__);
      SeedDialogWithSpeakAction(window, *speak);
      break;
    }
    // Unknown types leave kind at 0, a value no kKind constant uses.
    default:
      break;
  }
  window.SetValueForPaneID(kActionType, kind);
}

void CNotificationDialogRun::SeedDialogWithEmailAction(LWindow& window, const CEMailAction& action) const {
  UKitchenSink::SetDescriptorForPaneID(window, kMailDestination, action.GetDestinationAddress());
  UKitchenSink::SetDescriptorForPaneID(window, kMailReturnAddress, action.GetReturnAddress());
  UKitchenSink::SetDescriptorForPaneID(window, kMailServer, action.GetSMTPServer());
}

void CNotificationDialogRun::SeedDialogWithScriptAction(LWindow& window, const CScriptAction& action) const {
  // Without a chosen file the caption keeps the text from the dialog resource.
  if (action.IsScriptChosen()) {
    UKitchenSink::SetDescriptorForPaneID(window, kScriptCaption, PascalToStdString(action.GetScriptFile().name));
  }
}

void CNotificationDialogRun::SeedDialogWithSpeakAction(LWindow& window, const CSpeakAction& action) const {
  auto* voicePopup = dynamic_cast<LPopupButton*>(window.FindPaneByID(kVoicePopup));
  if (voicePopup == nullptr || !CSpeakAction::HasSpeechManager()) {
    return;
  }
  SelectVoiceItem(*voicePopup, action.GetVoice());
}

void CNotificationDialogRun::DoChooseScript(LWindow& window, FSSpec& spec, bool& chosen) const {
  // A script here is any executable file: no file type is asked for.
  chosen = UNavServicesDialogs::AskChooseOneFile(0, spec, kChooseScriptFlags);
  // A cancelled choice also clears chosen, so OK then asks for a script even if one was picked
  // before.
  UKitchenSink::SetDescriptorForPaneID(window, kScriptCaption,
                                       chosen ? PascalToStdString(spec.name)
                                              : IndText(kActionDialogCaptionStrings, kItemNoScriptCaption));
}

void CNotificationDialogRun::DoTestVoice(LWindow& window) const {
  auto* voicePopup = dynamic_cast<LPopupButton*>(window.FindPaneByID(kVoicePopup));
  if (voicePopup == nullptr) {
    ThrowNullNamed("voicePopup", __func__);
  }
  if (!CSpeakAction::HasSpeechManager()) {
    Alert(IndText(kActionDialogAlertStrings, kItemNoSpeech));
    return;
  }
  VoiceSpec voice{};
  VoiceDescription description{};
  // One alert text for every failure: handed to TestVoice as its failure callback and also called
  // here when a step fails.
  const auto failed = [] { Alert(IndText(kActionDialogAlertStrings, kItemVoiceFailed)); };
  // The Unicode item text finds the VoiceSpec, whose description supplies the Mac Roman name
  // TestVoice takes.
  if (!ItemVoice(*voicePopup, voicePopup->GetValue(), voice) ||
      GetVoiceDescription(&voice, &description, sizeof description) != noErr ||
      !CSpeakAction::TestVoice(description.name, failed)) {
    failed();
  }
}

CAction* CNotificationDialogRun::CreateActionFromDialog(const LWindow& window, const FSSpec& spec,
                                                    bool chosen) const {
  LWindow& dialog = const_cast<LWindow&>(window);
  const SInt32 kind = dialog.GetValueForPaneID(kActionType);
  const std::string name = UKitchenSink::GetDescriptorForPaneID(dialog, kActionName);
  // An empty name is refused before any action object is made.
  if (name.empty()) {
    Alert(IndText(kActionDialogAlertStrings, kItemNoName));
    return nullptr;
  }
  CAction* action = nullptr;
  switch (kind) {
    case kKindLog:
      action = CreateLogActionFromDialog(window);
      break;
    case kKindMail:
      action = CreateEmailActionFromDialog(window);
      break;
    case kKindScript:
      action = CreateScriptActionFromDialog(window, spec, chosen);
      break;
    case kKindSpeak:
      action = CreateSpeakActionFromDialog(window);
      break;
    // An unknown kind yields null with no alert, so pressing OK does nothing.
    default:
      break;
  }
  if (action != nullptr) {
    // The name is set here for every kind, so none of the Create helpers sets it.
    action->SetName(name);
  }
  return action;
}

CAction* CNotificationDialogRun::CreateLogActionFromDialog(const LWindow&) const { return new CLogAction; }

CAction* CNotificationDialogRun::CreateEmailActionFromDialog(const LWindow& window) const {
  LWindow& dialog = const_cast<LWindow&>(window);
  // Fields are passed as typed, empty ones included.
  return new CEMailAction(UKitchenSink::GetDescriptorForPaneID(dialog, kMailDestination),
                          UKitchenSink::GetDescriptorForPaneID(dialog, kMailReturnAddress),
                          UKitchenSink::GetDescriptorForPaneID(dialog, kMailServer));
}

CAction* CNotificationDialogRun::CreateScriptActionFromDialog(const LWindow&, const FSSpec& spec, bool chosen) const {
  // chosen reflects only a script picked during this run of the dialog.
  if (!chosen) {
    Alert(IndText(kActionDialogAlertStrings, kItemNoScript));
    return nullptr;
  }
  auto* action = new CScriptAction;
  action->SetScriptFile(spec);
  return action;
}

CAction* CNotificationDialogRun::CreateSpeakActionFromDialog(const LWindow& window) const {
  auto* voicePopup = dynamic_cast<LPopupButton*>(const_cast<LWindow&>(window).FindPaneByID(kVoicePopup));
  if (voicePopup == nullptr || !CSpeakAction::HasSpeechManager()) {
    Alert(IndText(kActionDialogAlertStrings, kItemNoSpeech));
    return nullptr;
  }
  auto* action = new CSpeakAction;
  VoiceSpec voice{};
  // An item that matches no voice still yields an action, marked as having no valid voice.
  if (ItemVoice(*voicePopup, voicePopup->GetValue(), voice)) {
    action->SetVoice(voice);
  } else {
    action->SetVoiceValid(false);
  }
  return action;
}
