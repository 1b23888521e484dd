#include "ui/UAlertUtils.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/gui/UAEIdleUtils.h"
#include "platform/hitoolbox/AppleEvents.h"
#include "platform/ppgui/LCaption.h"
#include "platform/ppgui/LStaticText.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/StAlertHandler.h"
#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/quickdraw/Icons.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/TextUtils.h"
#include "ui/UAlertUtilsTesting.h"

namespace {

constexpr PaneIDT kMessagePaneID = 3;

// Asks for the user's attention (a notification while the application is in the
// background); true when the alert may be shown.
bool MayInteract(short inIconID, short inSoundID) {
  NMRec request{};
  request.qType = nmType;
  request.nmMark = 1;
  IconSuiteRef iconSuite = nullptr;
  if (GetIconSuite(&iconSuite, inIconID, svAllAvailableData) == noErr && iconSuite != nullptr) {
    request.nmIcon = reinterpret_cast<Handle>(iconSuite);
  } else {
    iconSuite = nullptr;
  }
  Handle sound = nullptr;
  if (inSoundID == -1) {
    request.nmSound = reinterpret_cast<Handle>(-1);
  } else if (inSoundID >= 1) {
    sound = GetResource(FOUR_CHAR_CODE("snd "), inSoundID);
    if (sound != nullptr) {
      HNoPurge(sound);
      request.nmSound = sound;
    }
  }
  const OSErr status = AEInteractWithUser(kNoTimeOut, &request, UAEIdleUtils::GetAEIdleUPP());
  if (iconSuite != nullptr) DisposeIconSuite(iconSuite, true);
  if (sound != nullptr) ReleaseResource(sound);
  return status == noErr;
}

// Puts the message (UTF-8) into the message pane and lets the window follow the height of
// the wrapped text, but not below its minimum height: the whole text shows, however long.
void FitMessage(LWindow& inWindow, const std::string& inMessage) {
  LPane* pane = inWindow.FindPaneByID(kMessagePaneID);
  if (pane == nullptr) {
    SignalText_("!(thePane != 0)");
    return;
  }
  ResIDT traitsID = 0;
  if (auto* caption = dynamic_cast<LCaption*>(pane)) {
    traitsID = caption->GetTextTraitsID();
    caption->SetTextUTF8(inMessage);
  } else {
    if (auto* staticText = dynamic_cast<LStaticText*>(pane)) traitsID = staticText->GetTextTraitsID();
    std::string macRoman;
    UTF8ToMacRoman(inMessage, macRoman, '?');
    Str255 text;
    StdStringToPascal(macRoman, text);
    pane->SetDescriptor(text);
  }

  Rect frame;
  if (!pane->FocusDraw() || !pane->CalcLocalFrameRect(frame)) return;
  UTextTraits::SetPortTextTraits(traitsID);
  const SInt32 textHeight = UTextDrawing::MeasureUnicodeHeight(UTF8ToUTF16(inMessage), SInt16(frame.right - frame.left));
  const SInt32 delta = textHeight - (frame.bottom - frame.top);

  Rect bounds;
  inWindow.GetGlobalBounds(bounds);
  bounds.bottom = SInt16(std::min<SInt32>(bounds.bottom + delta, 32767));
  Rect limits;
  inWindow.GetMinMaxSize(limits);
  if (bounds.bottom - bounds.top < limits.top) bounds.bottom = SInt16(bounds.top + limits.top);
  inWindow.DoSetBounds(bounds);
}

// What an alert shows of a text (Mac Roman or UTF-8): in UTF-8, its long names shortened in
// their middle. The whole text goes to the log when that shortened anything.
std::string AlertMessage(const std::string& inText) {
  const std::string whole = TextToUTF8(inText);
  std::string shown = ShortenQuotedNames(whole, UAlertUtils::kNameLength);
  if (shown != whole) log4cpp::Category::getInstance("UAlertUtils").info("alert: " + NameForDisplay(whole));
  return shown;
}

// The alerts that are up, innermost last: the window, the key a withdrawal names it by
// (null: none), and whether it was withdrawn.
struct SAlertUp {
  LWindow* window;
  const void* key;
  bool withdrawn;
};
std::vector<SAlertUp>& AlertsUp() {
  static std::vector<SAlertUp> sUp;
  return sUp;
}

SInt32 ShowKeyedAlert(short alertID, const std::string* message, short iconID, short soundID, const void* key);

// An alert that lets Quit through: it ends the alert as if cancelled, holds the reports
// still waiting (they are logged at quit, not shown) and passes Quit on to the application.
class CQuittableAlertHandler : public StAlertHandler {
 public:
  using StAlertHandler::StAlertHandler;

  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override {
    if (inCommand != cmd_Quit) return StAlertHandler::ObeyCommand(inCommand, ioParam);
    mMessage = UAlertUtils::kAlertCancel;
    mQuit = true;
    return true;
  }
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override {
    if (inCommand == cmd_Quit) {
      outEnabled = true;
      return;
    }
    StAlertHandler::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
  bool QuitChosen() const { return mQuit; }

 private:
  bool mQuit = false;
};

}  // namespace

SInt32 UAlertUtils::ShowAlert(short alertID, short, const unsigned char* message, short iconID, short soundID) {
  if (message == nullptr) return ShowKeyedAlert(alertID, nullptr, iconID, soundID, nullptr);
  const std::string text = AlertMessage(std::string(reinterpret_cast<const char*>(message + 1), message[0]));
  return ShowKeyedAlert(alertID, &text, iconID, soundID, nullptr);
}

namespace {

SInt32 ShowKeyedAlert(short alertID, const std::string* message, short iconID, short soundID, const void* key) {
  if (StAlertScript* script = StAlertScript::Current()) return script->AnswerText(alertID, message, key);

  // An alert nobody can answer counts as cancelled, so that no caller goes ahead with
  // what it asked about.
  if (!MayInteract(iconID, soundID)) return UAlertUtils::kAlertCancel;

  MessageT answer = msg_Nothing;
  bool quit = false;
  {
    CQuittableAlertHandler handler(alertID, LCommander::GetTopCommander());
    LWindow* window = handler.GetDialog();
    if (window == nullptr) {
      SignalText_("!(theDialog != 0)");
      return UAlertUtils::kAlertCancel;
    }
    if (message != nullptr) FitMessage(*window, *message);
    window->Show();
    AlertsUp().push_back(SAlertUp{window, key, false});
    const std::size_t index = AlertsUp().size() - 1;
    struct StUp {
      ~StUp() { AlertsUp().pop_back(); }
    } up;
    while (answer == msg_Nothing && !AlertsUp()[index].withdrawn) answer = handler.DoDialog();
    if (AlertsUp()[index].withdrawn) answer = UAlertUtils::kAlertCancel;
    quit = handler.QuitChosen();
  }
  if (quit) {
    UReporter::HoldReports(true);
    if (LCommander* top = LCommander::GetTopCommander()) top->ProcessCommand(cmd_Quit, nullptr);
  }
  return answer;
}

}  // namespace

void UAlertUtils::Withdraw(const void* inKey) {
  if (inKey == nullptr) return;
  if (StAlertScript* script = StAlertScript::Current()) script->Withdraw(inKey);
  for (SAlertUp& each : AlertsUp()) {
    if (each.key == inKey && !each.withdrawn) {
      each.withdrawn = true;
      each.window->Hide();
    }
  }
}

void UAlertUtils::UpdateMessage(const unsigned char* message) {
  if (AlertsUp().empty() || message == nullptr) return;
  LWindow& window = *AlertsUp().back().window;
  FitMessage(window, AlertMessage(std::string(reinterpret_cast<const char*>(message + 1), message[0])));
  window.Refresh();
}

IReporter& UAlertUtils::Reporter() {
  class AlertReporter : public IReporter {
   public:
    SInt32 Alert(short alertID, const unsigned char* message, short iconID, short soundID) override {
      return ShowAlert(alertID, 0, message, iconID, soundID);
    }
    void Update(const unsigned char* message) override { UpdateMessage(message); }
  };
  static AlertReporter reporter;
  return reporter;
}

void UAlertUtils::Error(const std::string& text) { Error(text, nullptr); }

void UAlertUtils::Error(const std::string& text, const void* inKey) {
  const std::string message = AlertMessage(text);
  ShowKeyedAlert(10000, &message, 128, -1, inKey);
}

SInt32 UAlertUtils::ShowAlert(short alertID, const std::string& text) {
  const std::string message = AlertMessage(text);
  return ShowKeyedAlert(alertID, &message, 128, -1, nullptr);
}
