// The notification configuration, the test notification and the action settings dialog,
// each run through its modal loop with a stepper in place of the user: each kind of
// action is configured through its dialog and then acts.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "notify/CAction.h"
#include "notify/CEMailAction.h"
#include "notify/CNotificationSetup.h"
#include "notify/CScriptAction.h"
#include "notify/CSpeakAction.h"
#include "notify/ui/CActionListView.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/host/HostChoosers.h"
#include "platform/ppgui/LPopupButton.h"
#include "platform/system/SpeechSynthesis.h"
#include "platform/toolbox/TextUtils.h"
#include "tests/notify/NotifyTestSupport.h"
#include "tests/notify/SmtpTestServer.h"
#include "tests/notify_ui/SettingsDialogsTestSupport.h"
#include "ui/UAlertUtilsTesting.h"
#include "ui/UKitchenSink.h"

namespace settingstest {
namespace {

// Pane IDs looked up in the dialogs. The steps below also pass some of them as the pane to click,
// next to the plain 1 and 2 that the OK-or-Cancel test uses for OK and Cancel.
enum : PaneIDT {
  kName = 102003,
  kKind = 102004,
  kMailTo = 102301,
  kMailServer = 102302,
  kMailFrom = 102303,
  kScriptCaption = 102402,
  kChooseScript = 102401,
  kVoices = 102501,
  kTestVoice = 102502,
  kAddButton = 101001,
  kTestButton = 101007,
  kActionList = 101005,
};

// Fills the action dialog: kind, name and text fields.
std::function<void(LWindow&)> Fill(SInt32 inKind, const std::string& inName,
                                   std::vector<std::pair<PaneIDT, std::string>> inFields = {}) {
  // The step captures its arguments by copy, so it can still run after Fill has returned and the
  // braced field list is gone. The fields are set in the order given, after the kind and the name.
  return [=](LWindow& w) {
    w.SetValueForPaneID(kKind, inKind);
    UKitchenSink::SetDescriptorForPaneID(w, kName, inName);
    for (const auto& [pane, text] : inFields) UKitchenSink::SetDescriptorForPaneID(w, pane, text);
  };
}

// Selects the row and ticks its four severities, as the list's contextual menu does.
std::function<void(LWindow&)> EnableRow(SInt32 inRow) {
  return [=](LWindow& w) {
    // The list pane must exist in the window and must be a CActionListView. A dynamic_cast to a
    // reference throws std::bad_cast if it is not.
    auto& list = dynamic_cast<CActionListView&>(*w.FindPaneByID(kActionList));
    // Clearing first leaves the given row as the only selection, so cmd_CheckAll acts on that row
    // alone. Rows count from 1, so row 2 is the action at index 1.
    list.UnselectAllCells();
    list.SelectCell(inRow);
    list.ObeyCommand(CActionListView::cmd_CheckAll, nullptr);
  };
}

// A popup item's text as it was given (UTF-8), not its Mac Roman form.
std::string ItemText(const LPopupButton& inPopup, SInt32 inItem) {
  // The copied CFString is owned here and released below. If the copy fails, the empty result
  // makes an unreadable item compare unequal to any voice name.
  CFStringRef text = nullptr;
  if (CopyMenuItemTextAsCFString(inPopup.GetMacMenuH(), MenuItemIndex(inItem), &text) != noErr) return "";
  // Each UTF-16 unit needs at most 4 UTF-8 bytes, plus one byte for the terminator. For example,
  // "Māori" is 5 units, so the buffer is 21 bytes and the text takes 6.
  std::vector<char> utf8(size_t(CFStringGetLength(text)) * 4 + 1);
  std::string result;
  // If the conversion fails, result stays empty. The string is released either way.
  if (CFStringGetCString(text, utf8.data(), CFIndex(utf8.size()), kCFStringEncodingUTF8)) result = utf8.data();
  CFRelease(text);
  return result;
}

// The temporary stream is closed at the end of its statement, so the whole text is on disk before
// chmod makes the file runnable by its owner.
void WriteExecutable(const std::string& inPath, const std::string& inText) {
  std::ofstream(inPath) << inText;
  chmod(inPath.c_str(), 0700);
}

// A missing file yields an empty string, because nothing is copied into the stream.
std::string ReadFile(const std::string& inPath) {
  std::ifstream in(inPath);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test gets fresh in-memory prefs, a client that records what it is told, a
// CNotificationSetup over both, and a temporary folder for scripts.
class NotificationDialogsTest : public SettingsWindowsTest {
 protected:
  void SetUp() override {
    // Before anything starts the speech engine, which keeps the output it started with.
    SetSpeechOutputToBuffer(true);
    // Navigation choices are reset on both ends, so a file choice scripted by one test is never
    // picked up by the next.
    SettingsWindowsTest::SetUp();
    NavTesting::Reset();
    // The setup is given the addresses of prefs and client, so it is destroyed first in TearDown,
    // while they still exist.
    setup = std::make_unique<CNotificationSetup>(&prefs, &client);
  }
  void TearDown() override {
    setup.reset();
    NavTesting::Reset();
    SettingsWindowsTest::TearDown();
  }
  // The actions of the live list by name, in order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // Action indexes count from 0, while list rows count from 1: index 1 is row 2.
    for (long i = 0; i < setup->GetActionCount(); ++i) names.push_back(setup->IndexToAction(i)->GetName());
    return names;
  }

  notifytest::MemoryPrefs prefs;
  notifytest::RecordingClient client;
  std::unique_ptr<CNotificationSetup> setup;
  notifytest::TempFolder folder;
};

TEST_F(NotificationDialogsTest, AnEMailActionConfiguredInTheDialogSendsToTheServer) {
  notifytest::SmtpServer server;
  // Sending is pointed at the local test server. The port is set back to 25 at the end of the
  // test.
  CEMailAction::SetSMTPPort(server.port);
  StAlertScript alerts;
  CAction* action = nullptr;
  // One visit to the dialog: choose kind 2, fill in the mail fields, click OK.
  Stepper user({{1020,
                 Fill(2, "Mail the admin",
                      {{kMailTo, "admin@example.org"}, {kMailFrom, "skelvar@example.org"}, {kMailServer, "127.0.0.1"}}),
                 1}});
  // With a null action, ConfigureAction makes a new one and hands it back through the reference.
  // The test owns it from here on.
  ASSERT_TRUE(setup->ConfigureAction(action));
  std::unique_ptr<CAction> owned(action);
  auto* mail = dynamic_cast<CEMailAction*>(action);
  ASSERT_NE(mail, nullptr);
  EXPECT_EQ(mail->GetName(), "Mail the admin");
  EXPECT_EQ(mail->GetSMTPServer(), "127.0.0.1");

  // The mail is sent on a thread, so the test first waits for the mail threads to finish, then for
  // the server to have recorded the session.
  mail->DoNotify("link down", "eth0", 3, &client);
  ASSERT_TRUE(notifytest::FinishMailThreads());
  ASSERT_TRUE(notifytest::WaitFor([&] { return server.Sessions().size() == 1; }));
  const notifytest::Session session = server.Sessions()[0];
  // MAIL FROM is checked as the second command because the first one comes before it.
  ASSERT_GE(session.commands.size(), 3u);
  EXPECT_EQ(session.commands[1], "MAIL FROM:<skelvar@example.org>");
  EXPECT_EQ(session.commands[2], "RCPT TO:<admin@example.org>");
  EXPECT_NE(session.data.find("Subject: link down"), std::string::npos);
  // No alert means the sending reported no failure.
  EXPECT_TRUE(alerts.Shown().empty());
  CEMailAction::SetSMTPPort(25);
}

TEST_F(NotificationDialogsTest, AScriptActionRunsTheChosenProgramWithTheNotification) {
  const std::string script = folder.Path("record.sh");
  const std::string out = folder.Path("args.txt");
  // The script writes each of its arguments on a line of its own into the output file. The path is
  // in single quotes.
  WriteExecutable(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + "'\n");
  // The scripted choice is what the file chooser opened by kChooseScript returns.
  NavTesting::ScriptChoice(script);
  CAction* action = nullptr;
  // The dialog is visited twice: first to choose kind 3 and the script, then, showing the file's
  // name in its caption, to click OK.
  Stepper user({{1020, Fill(3, "Record"), kChooseScript},
                {1020, [](LWindow& w) { EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(w, kScriptCaption), "record.sh"); },
                 1}});
  ASSERT_TRUE(setup->ConfigureAction(action));
  std::unique_ptr<CAction> owned(action);
  auto* run = dynamic_cast<CScriptAction*>(action);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->GetScriptPath(), script);

  run->DoNotify("capture stopped", "by trigger", 1, &client);
  // The script runs on a thread, so the test waits for it before reading the file.
  ASSERT_TRUE(notifytest::FinishThreads());
  std::istringstream lines(ReadFile(out));
  std::vector<std::string> args;
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  // "$@" leaves out the script's own path, so the six lines are the six arguments it was given.
  // Only the first four are checked.
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[0], "handlenotify");
  EXPECT_EQ(args[1], "capture stopped");
  EXPECT_EQ(args[2], "by trigger");
  EXPECT_EQ(args[3], CNotificationSetup::GetSeverityString(1));
}

TEST_F(NotificationDialogsTest, EditingAScriptActionAsksForTheScriptAgain) {
  StAlertScript alerts;
  auto* original = new CScriptAction;
  original->SetName("Old script");
  CAction* action = original;
  // OK is clicked first with no script chosen. It is refused with an alert and the dialog stays
  // open, so the second visit clicks Cancel.
  Stepper user({{1020, {}, 1}, {1020, {}, 2}});
  // On Cancel, ConfigureAction returns false and leaves the reference on the original action,
  // which the test still owns and frees.
  EXPECT_FALSE(setup->ConfigureAction(action));
  EXPECT_EQ(action, original) << "Cancel keeps the action";
  std::unique_ptr<CAction> owned(action);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].message, ListText(2000, 28));
}

TEST_F(NotificationDialogsTest, ASpeakActionConfiguredInTheDialogSpeaksWithTheChosenVoice) {
  SetSpeechOutputToBuffer(true);
  if (!CSpeakAction::HasSpeechManager()) GTEST_SKIP() << "no speech engine";
  // Samples left from earlier are drained, so the waits below only see speech made by this test.
  TakeSynthesizedSamples();
  StAlertScript alerts;
  std::string voiceName;
  CAction* action = nullptr;
  // The first visit fills in the dialog, notes the chosen voice's name and clicks Test Voice. The
  // dialog stays open for a second visit that clicks OK.
  Stepper user({{1020,
                 [&](LWindow& w) {
                   Fill(4, "Say it")(w);
                   auto& voices = dynamic_cast<LPopupButton&>(*w.FindPaneByID(kVoices));
                   ASSERT_GE(voices.GetMaxValue(), 1);
                   Str255 name;
                   // The popup's value is the 1-based item that is chosen. Its Pascal string is
                   // turned into a std::string for comparison.
                   voices.GetMenuItemText(SInt16(voices.GetValue()), name);
                   voiceName = ppguitest::Text(name);
                 },
                 kTestVoice},
                {1020, {}, 1}});
  ASSERT_TRUE(setup->ConfigureAction(action));
  std::unique_ptr<CAction> owned(action);
  EXPECT_TRUE(alerts.Shown().empty());
  EXPECT_TRUE(notifytest::WaitFor([] { return !TakeSynthesizedSamples().empty(); })) << "the voice test is heard";

  auto* speak = dynamic_cast<CSpeakAction*>(action);
  ASSERT_NE(speak, nullptr);
  EXPECT_TRUE(speak->IsVoiceValid());
  VoiceDescription description{};
  // The voice kept by the action is the one whose name the popup showed as chosen.
  ASSERT_EQ(GetVoiceDescription(&speak->GetVoice(), &description, sizeof description), noErr);
  EXPECT_EQ(ppguitest::Text(description.name), voiceName);
  speak->DoNotify("capture started", nullptr, 0, &client);
  EXPECT_TRUE(notifytest::WaitFor([] { return !TakeSynthesizedSamples().empty(); }));
}

// The voice popup of a new speech action starts on the user's language, and its names are
// shown with their own characters, also those Mac Roman lacks.
TEST_F(NotificationDialogsTest, ANewSpeakActionStartsOnTheVoiceOfTheUsersLanguage) {
  SetSpeechOutputToBuffer(true);
  if (!CSpeakAction::HasSpeechManager()) GTEST_SKIP() << "no speech engine";
  // getenv's pointer may not survive setenv, so the old value is copied before LC_ALL is changed.
  const char* saved = std::getenv("LC_ALL");
  const std::string savedValue = saved != nullptr ? saved : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  std::string selected;
  std::vector<std::string> items;
  CAction* action = nullptr;
  Stepper user({{1020,
                 [&](LWindow& w) {
                   Fill(4, "Say it")(w);
                   auto& voices = dynamic_cast<LPopupButton&>(*w.FindPaneByID(kVoices));
                   // Popup items run from 1 to GetMaxValue, and the chosen one is noted when its
                   // item number equals the popup's value.
                   for (SInt16 item = 1; item <= voices.GetMaxValue(); ++item) {
                     items.push_back(ItemText(voices, item));
                     if (item == voices.GetValue()) selected = items.back();
                   }
                 },
                 2}});
  EXPECT_FALSE(setup->ConfigureAction(action));
  // LC_ALL is restored before any ASSERT can end the test, so a failure never leaves the locale
  // changed for later tests.
  if (saved != nullptr) {
    setenv("LC_ALL", savedValue.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  ASSERT_TRUE(user.Done());
  EXPECT_EQ(selected, "German");
  EXPECT_NE(std::find(items.begin(), items.end(), "Norwegian Bokmål"), items.end());
  EXPECT_NE(std::find(items.begin(), items.end(), "Māori"), items.end());
  // The absence of "Maori" shows the name was not folded to the nearest Mac Roman text.
  EXPECT_EQ(std::find(items.begin(), items.end(), "Maori"), items.end());
}

// A voice whose name Mac Roman cannot hold: the open popup menu shows it as it is, the
// action keeps the voice chosen by it, and editing the action shows it chosen again.
TEST_F(NotificationDialogsTest, AVoiceNamedBeyondMacRomanIsShownChosenAndKept) {
  SetSpeechOutputToBuffer(true);
  if (!CSpeakAction::HasSpeechManager()) GTEST_SKIP() << "no speech engine";
  // Stays -1 if no item reads "Māori", which the ASSERT after the dialog reports.
  int maori = -1;
  std::vector<std::string> shown;
  CAction* action = nullptr;
  Stepper user({{1020,
                 [&](LWindow& w) {
                   Fill(4, "Say it")(w);
                   auto& voices = dynamic_cast<LPopupButton&>(*w.FindPaneByID(kVoices));
                   for (SInt16 item = 1; item <= voices.GetMaxValue(); ++item) {
                     // ScriptPopupChoice takes a 0-based index, while popup items count from 1.
                     // For example, item 5 is index 4.
                     if (ItemText(voices, item) == "Māori") maori = item - 1;
                   }
                   // The choice is scripted before the click on kVoices, so the host popup opened
                   // by that click picks it.
                   host::ChooserTesting::ScriptPopupChoice(maori);
                 },
                 kVoices},
                {1020,
                 [&](LWindow&) {
                   // The second visit reads the items the host popup last showed, then clicks OK.
                   for (const host::PopupItem& item : host::ChooserTesting::LastPopupItems()) shown.push_back(item.text);
                 },
                 1}});
  ASSERT_TRUE(setup->ConfigureAction(action));
  std::unique_ptr<CAction> owned(action);
  ASSERT_GE(maori, 0) << "no voice \"Māori\"";
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Māori"), shown.end());
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "Maori"), shown.end());
  auto* speak = dynamic_cast<CSpeakAction*>(action);
  ASSERT_NE(speak, nullptr);
  std::string kept;
  ASSERT_EQ(GetVoiceName(&speak->GetVoice(), kept), noErr);
  EXPECT_EQ(kept, "Māori");

  std::string selected;
  // The same action is opened again. The popup should start on its kept voice, and Cancel leaves
  // the action as it was.
  Stepper again({{1020,
                  [&](LWindow& w) {
                    auto& voices = dynamic_cast<LPopupButton&>(*w.FindPaneByID(kVoices));
                    selected = ItemText(voices, voices.GetValue());
                  },
                  2}});
  EXPECT_FALSE(setup->ConfigureAction(action));
  EXPECT_EQ(selected, "Māori");
}

TEST_F(NotificationDialogsTest, ANewLogActionNeedsANameAndLogsToTheClient) {
  StAlertScript alerts;
  CAction* action = nullptr;
  // An empty name with OK is refused with an alert and the dialog stays open. The second visit
  // sets a name and clicks OK.
  Stepper user({{1020, Fill(1, ""), 1},
                {1020, [](LWindow& w) { UKitchenSink::SetDescriptorForPaneID(w, kName, "Untitled Action"); }, 1}});
  ASSERT_TRUE(setup->ConfigureAction(action));
  std::unique_ptr<CAction> owned(action);
  ASSERT_EQ(alerts.Shown().size(), 1u) << "an empty name is refused and the dialog stays";
  EXPECT_EQ(alerts.Shown()[0].message, ListText(2000, 9));
  ASSERT_EQ(action->GetType(), kActionType_Log);
  EXPECT_EQ(action->GetName(), "Untitled Action");
  action->DoNotify("hello", nullptr, 2, &client);
  ASSERT_EQ(client.logged.size(), 1u);
  EXPECT_EQ(client.logged[0].shortText, "hello");
}

TEST_F(NotificationDialogsTest, OKMakesTheEditedListLiveAndCancelForgetsIt) {
  // The prefs start with a single action, "Message Log".
  ASSERT_EQ(Names(), std::vector<std::string>{"Message Log"});
  // The first pass cancels and the second clicks OK. So only one "Second log" is left, which shows
  // that the cancelled edit was forgotten.
  for (const bool ok : {false, true}) {
    // Add is clicked in the list dialog, the new action is filled in and OKed, then row 2 gets all
    // four severities and the list dialog is closed.
    Stepper user({{1010, {}, kAddButton},
                  {1020, Fill(1, "Second log"), 1},
                  {1010, EnableRow(2), ok ? 1 : 2}});
    setup->ConfigureNotifications();
    ASSERT_TRUE(user.Done());
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"Message Log", "Second log"}));
  SActionRecord record;
  // Record 1 is "Second log", the action at row 2. cmd_CheckAll set all four of its enabled flags.
  ASSERT_TRUE(setup->GetActionRecord(1, record));
  EXPECT_EQ(std::vector<UInt8>(record.fEnabled, record.fEnabled + 4), std::vector<UInt8>(4, 1));
  // Both log actions are enabled for severity 3, so each logs once.
  setup->DoNotify(3, "twice", nullptr, &client);
  EXPECT_EQ(client.logged.size(), 2u) << "both log actions run";
}

// Delete leaves the selection on the row that took the deleted one's place, so a second
// Delete removes the action that was below the first.
TEST_F(NotificationDialogsTest, DeleteSelectsTheRowThatTakesTheDeletedOnesPlace) {
  std::vector<SInt32> selectedAfterDelete;
  auto deleteSelected = [&](LWindow& w) {
    auto& list = dynamic_cast<CActionListView&>(*w.FindPaneByID(kActionList));
    list.ObeyCommand(CActionListView::cmd_DeleteAction, nullptr);
  };
  auto noteSelection = [&](LWindow& w) {
    auto& list = dynamic_cast<CActionListView&>(*w.FindPaneByID(kActionList));
    // Row 0 is noted when nothing is selected.
    SInt32 row = 0;
    selectedAfterDelete.push_back(list.GetFirstSelectedCell(row) ? row : 0);
  };
  // After the three adds, rows 1 to 4 are Message Log, Second, Third and Fourth. Deleting row 2
  // moves Third to row 2. The next delete moves Fourth there. Deleting Fourth, now the last row,
  // moves the selection to row 1. That gives {2, 2, 1}.
  Stepper user({{1010, {}, kAddButton},
                {1020, Fill(1, "Second"), 1},
                {1010, {}, kAddButton},
                {1020, Fill(1, "Third"), 1},
                {1010, {}, kAddButton},
                {1020, Fill(1, "Fourth"), 1},
                {1010,
                 [&](LWindow& w) {
                   auto& list = dynamic_cast<CActionListView&>(*w.FindPaneByID(kActionList));
                   list.UnselectAllCells();
                   list.SelectCell(2);
                   deleteSelected(w);
                 }},
                {1010, [&](LWindow& w) {
                   noteSelection(w);
                   deleteSelected(w);
                 }},
                {1010, [&](LWindow& w) {
                   noteSelection(w);
                   deleteSelected(w);  // the last row: the one above it takes the selection
                 }},
                {1010, noteSelection, 1}});
  setup->ConfigureNotifications();
  ASSERT_TRUE(user.Done());
  EXPECT_EQ(selectedAfterDelete, (std::vector<SInt32>{2, 2, 1}));
  EXPECT_EQ(Names(), std::vector<std::string>{"Message Log"});
}

TEST_F(NotificationDialogsTest, TheTestNotificationRunsTheEditedActionsAndShowsAFailingScript) {
  StAlertScript alerts;
  const std::string script = folder.Path("fails.sh");
  // The script exits with status 3, which the alert is expected to quote.
  WriteExecutable(script, "#!/bin/sh\nexit 3\n");
  NavTesting::ScriptChoice(script);
  // A failing script action is added and enabled. Test is clicked, and in the test dialog the
  // message and severity are set, then OK. The list dialog is then cancelled.
  Stepper user({{1010, {}, kAddButton},
                {1020, Fill(3, "Broken"), kChooseScript},
                {1020, {}, 1},
                {1010, EnableRow(2), kTestButton},
                {1011,
                 [](LWindow& w) {
                   UKitchenSink::SetDescriptorForPaneID(w, 101103, "test message");
                   w.SetValueForPaneID(101105, 1);  // the first item: severity 0
                 },
                 1},
                // The script's failure is shown while the dialog is still open.
                {1010, {}, 2, [&] { return !alerts.Shown().empty(); }}});
  setup->ConfigureNotifications();
  ASSERT_TRUE(user.Done());
  // Of the working copy's actions, only Message Log writes to the client. The script's failure
  // goes to the alert instead.
  ASSERT_EQ(client.logged.size(), 1u) << "the log action of the working copy";
  EXPECT_EQ(client.logged[0].shortText, "test message");
  EXPECT_EQ(client.logged[0].severity, 0);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_NE(alerts.Shown()[0].message.find("Broken"), std::string::npos);
  EXPECT_NE(alerts.Shown()[0].message.find("status 3"), std::string::npos) << alerts.Shown()[0].message;
  // Cancel leaves the live list unchanged, even though the test ran the edited copy.
  EXPECT_EQ(Names(), std::vector<std::string>{"Message Log"}) << "Cancel keeps the live list";
}

// The test notification's e-mail fails (nobody listens on the port): the alert says so in
// words, and shows while the Notifications dialog is still open.
TEST_F(NotificationDialogsTest, AnEMailFailureIsShownWhileTheDialogIsOpen) {
  // Nothing listens on this port, so the connection is refused.
  CEMailAction::SetSMTPPort(notifytest::UnusedPort());
  StAlertScript alerts;
  std::vector<std::string> shownWhileOpen;
  Stepper user({{1010, {}, kAddButton},
                {1020,
                 Fill(2, "Mail the admin",
                      {{kMailTo, "admin@example.org"}, {kMailFrom, "skelvar@example.org"}, {kMailServer, "127.0.0.1"}}),
                 1},
                {1010, EnableRow(2), kTestButton},
                {1011, [](LWindow& w) { UKitchenSink::SetDescriptorForPaneID(w, 101103, "test message"); }, 1},
                {1010,
                 [&](LWindow&) {
                   // The alerts are copied during the last visit, so only those shown while the
                   // list dialog was still open count.
                   for (const auto& alert : alerts.Shown()) shownWhileOpen.push_back(alert.message);
                 },
                 2, [&] { return !alerts.Shown().empty(); }}});
  setup->ConfigureNotifications();
  // The port is restored right after the dialog, before any ASSERT can end the test.
  CEMailAction::SetSMTPPort(25);
  ASSERT_TRUE(user.Done());
  ASSERT_EQ(shownWhileOpen.size(), 1u);
  EXPECT_NE(shownWhileOpen[0].find("Result from email action \"Mail the admin\""), std::string::npos);
  EXPECT_NE(shownWhileOpen[0].find("connection refused"), std::string::npos) << shownWhileOpen[0];
}

// Duplicate makes an action of its own at once: the copy's sendings go in a lane of their
// own beside the original's, and each lane's drops are told under its own action's name;
// the edited original keeps its identity.
TEST_F(NotificationDialogsTest, ADuplicatedActionIsAnActionOfItsOwn) {
  // The peer accepts connections but never answers. It is held in a unique_ptr so it can be
  // destroyed in the middle of the test.
  auto peer = std::make_unique<notifytest::SilentPeer>();
  CEMailAction::SetSMTPPort(peer->port);
  StAlertScript alerts;
  notifytest::LogCapture lines("UActionThreads");
  // The first session adds an enabled mail action at row 2. The second session duplicates it.
  Stepper adding({{1010, {}, kAddButton},
                  {1020,
                   Fill(2, "Mail",
                        {{kMailTo, "admin@example.org"}, {kMailFrom, "skelvar@example.org"}, {kMailServer, "127.0.0.1"}}),
                   1},
                  {1010, EnableRow(2), 1}});
  setup->ConfigureNotifications();
  ASSERT_TRUE(adding.Done());
  // The mail action's ID is kept to check that the duplicate session leaves the original with the
  // same identity.
  const UInt64 original = setup->IndexToAction(1)->GetID();
  Stepper duplicating({{1010,
                        [](LWindow& w) {
                          auto& list = dynamic_cast<CActionListView&>(*w.FindPaneByID(kActionList));
                          list.UnselectAllCells();
                          list.SelectCell(2);
                          list.ObeyCommand(CActionListView::cmd_DuplicateAction, nullptr);
                        }},
                       {1010, {}, 1}});
  setup->ConfigureNotifications();
  ASSERT_TRUE(duplicating.Done());
  ASSERT_EQ(Names(), (std::vector<std::string>{"Message Log", "Mail", "Mail"}));
  EXPECT_EQ(setup->IndexToAction(1)->GetID(), original) << "the edit gave the original another identity";
  EXPECT_NE(setup->IndexToAction(2)->GetID(), original) << "the duplicate took the original's identity";
  // The copy is renamed so that each lane's drop report can be told apart by name.
  setup->IndexToAction(2)->SetName("Mail copy");

  // Each action's sendings wait for a peer that never answers: the lanes fill and drop.
  const int perAction = UActionThreads::kMaxRunning + UActionThreads::kMaxWaiting + 2;
  for (int i = 0; i < perAction; ++i) setup->DoNotify(3, "link down", nullptr, &client);
  // Each lane's running places connect to the peer, so twice kMaxRunning connections are expected.
  EXPECT_TRUE(notifytest::WaitFor([&] { return peer->accepted == 2 * UActionThreads::kMaxRunning; }, 5))
      << peer->accepted << " sendings reached the peer";
  EXPECT_EQ(UActionThreads::CountRunning(), 2 * UActionThreads::kMaxRunning);
  // Destroying the peer closes its connections, so the waiting sendings fail and end.
  peer.reset();  // the sendings fail and end
  ASSERT_TRUE(notifytest::FinishMailThreads());
  for (const std::string name : {"Mail", "Mail copy"}) {
    const std::string dropped = "email action \"" + name + "\": 2 runs dropped (too many waited)";
    EXPECT_TRUE(notifytest::WaitFor(
        [&] {
          // The drop reports come out from idle time, so the wait drives the idlers itself.
          LPeriodical::DevoteTimeToIdlers(EventRecord{});
          return lines.Contains(dropped);
        },
        5))
        << lines.Text();
  }
  CEMailAction::SetSMTPPort(25);
}

}  // namespace
}  // namespace settingstest
