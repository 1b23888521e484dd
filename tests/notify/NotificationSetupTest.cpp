// The notification setup: dispatch by severity, the saved action list and its damage.
#include "notify/CNotificationSetup.h"

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "foundation/ByteStream.h"
#include "notify/CAction.h"
#include "notify/CEMailAction.h"
#include "notify/CMessageLog.h"
#include "notify/CScriptAction.h"
#include "notify/CSpeakAction.h"
#include "notify/INotificationSetupUI.h"
#include "tests/notify/NotifyTestSupport.h"

using notifytest::LogCapture;
using notifytest::MemoryPrefs;
using notifytest::RecordingClient;

namespace {

using Bytes = std::vector<UInt8>;

// One entry of the saved list: type, flags, the action's own stream form.
Bytes Entry(CAction& action, std::array<UInt8, 4> flags) {
  // The saved list has no count or separators, so each entry must carry its own head: the action
  // type in big-endian order, then four flag bytes. The action's own SaveToStream output follows.
  CByteStream stream;
  const UInt32 type = action.GetType();
  // The high byte of the type goes first, so a log action's head reads 'L','o','g',' ' as the byte
  // check further down expects. Flag byte N governs severity N, and a nonzero flag enables that
  // severity.
  const UInt8 head[8] = {UInt8(type >> 24), UInt8(type >> 16), UInt8(type >> 8), UInt8(type),
                         flags[0], flags[1], flags[2], flags[3]};
  stream.WriteBytes(head, 8);
  action.SaveToStream(&stream);
  // The stream is local to this function, so the vector copies its bytes out before the stream is
  // destroyed.
  const auto* p = static_cast<const UInt8*>(stream.GetData());
  return Bytes(p, p + stream.GetLength());
}

// The entries are simply laid end to end in the given order, which is all a saved list is.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class NotificationSetupTest : public ::testing::Test {
 protected:
  void SetUp() override { notifytest::UseProgramStrings(); }
  // operator[] creates an empty block under the action prefs key if none exists, so assigning
  // through this reference sets exactly what the next setup's constructor reads.
  Bytes& Saved() { return prefs.blocks[{kActionPrefsType, kActionPrefsID}]; }
  CLogAction Log(const std::string& name) {
    CLogAction action;
    action.SetName(name);
    return action;
  }

  MemoryPrefs prefs;
  RecordingClient client;
};

}  // namespace

TEST_F(NotificationSetupTest, AnEmptyListSendsEverySeverityToTheClientsLog) {
  // An empty list loads zero actions, yet DoNotify still hands every severity to the client's log.
  // A nullptr long text arrives there as an empty string.
  Saved() = {};
  CNotificationSetup setup(&prefs, &client);
  EXPECT_EQ(setup.GetActionCount(), 0);
  for (UInt8 s = 0; s < kSeverityLevels; ++s) setup.DoNotify(s, "short", nullptr, &client);
  ASSERT_EQ(client.logged.size(), 4u);
  for (UInt8 s = 0; s < kSeverityLevels; ++s) {
    EXPECT_EQ(client.logged[s].severity, s);
    EXPECT_EQ(client.logged[s].shortText, "short");
    EXPECT_EQ(client.logged[s].longText, "");
  }
}

TEST_F(NotificationSetupTest, OnlyActionsEnabledForTheSeverityRun) {
  CLogAction severeOnly = Log("severe");
  CLogAction noticeAndSevere = Log("both");
  // Flags {0,0,0,1} enable severity 3 only, and {0,1,0,1} enable severities 1 and 3. So severities
  // 0 and 2 reach no action, severity 1 logs once and severity 3 logs twice, for three entries in
  // all.
  Saved() = Join({Entry(severeOnly, {0, 0, 0, 1}), Entry(noticeAndSevere, {0, 1, 0, 1})});
  CNotificationSetup setup(&prefs, &client);
  ASSERT_EQ(setup.GetActionCount(), 2);

  setup.DoNotify(0, "zero", "", &client);
  setup.DoNotify(2, "two", "", &client);
  EXPECT_TRUE(client.logged.empty()) << "no fallback to the log when nothing is enabled";
  setup.DoNotify(1, "one", "long", &client);
  EXPECT_EQ(client.logged.size(), 1u);
  setup.DoNotify(3, "three", "", &client);
  EXPECT_EQ(client.logged.size(), 3u);
  EXPECT_EQ(client.logged.back().severity, 3);
  EXPECT_EQ(client.logged[0].longText, "long");
}

TEST_F(NotificationSetupTest, SeveritiesOutOfRangeAreRefused) {
  Saved() = {};
  CNotificationSetup setup(&prefs, &client);
  // The two entry points refuse severity 4 with different exception types. DoNotify throws
  // invalid_argument before anything reaches the client, while GetSeverityString throws
  // range_error.
  EXPECT_THROW(setup.DoNotify(4, "x", nullptr, &client), std::invalid_argument);
  EXPECT_TRUE(client.logged.empty());
  try {
    CNotificationSetup::GetSeverityString(4);
    FAIL() << "no exception";
  } catch (const std::range_error& e) {
    EXPECT_STREQ(e.what(), "inSeverity not in range [severity_Informational..severity_Severe]");
  }
  EXPECT_EQ(CNotificationSetup::GetSeverityString(0), "Information");
  EXPECT_EQ(CNotificationSetup::GetSeverityString(3), "Critical");
}

TEST_F(NotificationSetupTest, TheListIsSavedByteForByteAsItWasRead) {
  CLogAction log = Log("Log it");
  CEMailAction mail("to@example.org", "from@example.org", "smtp.example.org");
  mail.SetName("Mail it");
  CScriptAction script;
  script.SetName("Run it");
  notifytest::TempFolder folder;
  const std::string scriptPath = folder.Path("notify-script");
  // An empty file is created first so that FSPathMakeFSSpec has an existing path to resolve.
  fclose(fopen(scriptPath.c_str(), "w"));
  FSSpec spec;
  ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(scriptPath.c_str()), &spec, nullptr), noErr);
  script.SetScriptFile(spec);
  CSpeakAction speak;
  speak.SetName("Say it");
  speak.SetVoice(VoiceSpec{0x65737061, 0x12345678});
  // Each entry gets a different flag pattern, so the round trip also checks that flags stay with
  // their own action.
  const Bytes original = Join({Entry(log, {1, 1, 1, 1}), Entry(mail, {0, 0, 1, 1}),
                               Entry(script, {1, 0, 0, 0}), Entry(speak, {0, 1, 0, 0})});
  // The log entry's exact bytes: type, flags, name and NUL.
  const Bytes logEntry = {'L', 'o', 'g', ' ', 1, 1, 1, 1, 'L', 'o', 'g', ' ', 'i', 't', 0};
  // Only the prefix is compared: the first entry's exact head and NUL-terminated name.
  ASSERT_TRUE(std::equal(logEntry.begin(), logEntry.end(), original.begin()));

  Saved() = original;
  {
    // Loading the list and then destroying the setup at the closing brace writes the list back to
    // the block read from.
    CNotificationSetup setup(&prefs, &client);
    ASSERT_EQ(setup.GetActionCount(), 4);
    const UInt32 types[] = {kActionType_Log, kActionType_Mail, kActionType_Script, kActionType_Speak};
    const char* names[] = {"Log it", "Mail it", "Run it", "Say it"};
    for (long i = 0; i < 4; ++i) {
      ASSERT_NE(setup.IndexToAction(i), nullptr);
      EXPECT_EQ(setup.IndexToAction(i)->GetType(), types[i]);
      EXPECT_EQ(setup.IndexToAction(i)->GetName(), names[i]);
      EXPECT_EQ(setup.ActionToIndex(setup.IndexToAction(i)), i);
    }
    auto* loadedMail = dynamic_cast<CEMailAction*>(setup.IndexToAction(1));
    EXPECT_EQ(loadedMail->GetSMTPServer(), "smtp.example.org");
    auto* loadedScript = dynamic_cast<CScriptAction*>(setup.IndexToAction(2));
    EXPECT_EQ(loadedScript->GetScriptPath(), scriptPath);
    auto* loadedSpeak = dynamic_cast<CSpeakAction*>(setup.IndexToAction(3));
    EXPECT_EQ(loadedSpeak->GetVoice().id, 0x12345678u);
    EXPECT_TRUE(loadedSpeak->IsVoiceValid());
    // The block is emptied before the setup is destroyed, so the equality after the scope can only
    // come from the save and not from leftover bytes.
    Saved().clear();
  }
  EXPECT_EQ(Saved(), original);
}

// A damaged list must not stop the program: the default actions take its place.
TEST_F(NotificationSetupTest, ADamagedListLeavesTheDefaultActionsAndALogLine) {
  CLogAction log = Log("first");
  CEMailAction mail("to@example.org", "from@example.org", "smtp.example.org");
  const Bytes good = Entry(log, {1, 1, 1, 1});
  Bytes mailEntry = Entry(mail, {1, 1, 1, 1});
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // Each case breaks a different step of reading: an entry head cut short, an unknown type, a name
  // without its terminating NUL, mail settings cut short and speak settings cut short. Cases with
  // a good first entry show that this entry is dropped too, since one action remains and the
  // default log line appears.
  const std::vector<Case> cases = {
      {"short entry head", Join({good, Bytes{'L', 'o', 'g'}})},
      {"unknown type", Join({good, Bytes{'X', 'x', 'x', 'x', 1, 1, 1, 1, 'n', 0}})},
      {"name without NUL", Bytes{'L', 'o', 'g', ' ', 1, 1, 1, 1, 'n', 'a'}},
      {"mail settings cut short", Join({good, Bytes(mailEntry.begin(), mailEntry.end() - 3)})},
      {"speak settings cut short", Bytes{'S', 'p', 'e', 'k', 1, 1, 1, 1, 0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Saved() = c.bytes;
    // The capture must exist before the constructor runs, because the load reports the damage
    // while constructing. A fresh client per case keeps the count of four from adding up across
    // cases.
    LogCapture lines("CNotificationSetup");
    RecordingClient local;
    CNotificationSetup setup(&prefs, &local);
    EXPECT_TRUE(lines.Contains("using the default actions"));
    ASSERT_EQ(setup.GetActionCount(), 1);
    EXPECT_EQ(setup.IndexToAction(0)->GetType(), kActionType_Log);
    // The default action is enabled for all four severities, so each notification is logged
    // exactly once.
    for (UInt8 s = 0; s < kSeverityLevels; ++s) setup.DoNotify(s, "after damage", nullptr, &local);
    EXPECT_EQ(local.logged.size(), 4u);
  }
  // A missing list is treated the same way.
  prefs.blocks.clear();
  CNotificationSetup setup(&prefs, &client);
  EXPECT_EQ(setup.GetActionCount(), 1);
}

TEST_F(NotificationSetupTest, AFailedSaveIsLoggedAndKeepsTheOldList) {
  CLogAction log = Log("kept");
  Saved() = Entry(log, {1, 0, 0, 0});
  const Bytes before = Saved();
  // With writes failing, the save at destruction fails; it is reported on the "PowerPlant" log
  // channel and the stored block stays as it was.
  prefs.failWrites = true;
  LogCapture lines("PowerPlant");
  { CNotificationSetup setup(&prefs, &client); }
  EXPECT_TRUE(lines.Contains("CNotificationSetup::SaveActions - failed save actions"));
  EXPECT_EQ(Saved(), before);
}

// The road of a notification to a message log, for every severity.
TEST_F(NotificationSetupTest, EverySeverityReachesTheMessageLog) {
  CLogAction log = Log("Message Log");
  Saved() = Entry(log, {1, 1, 1, 1});
  CMemoryMessageLog messages(32767);
  // The client forwards every logged notification into the in-memory message log, so its stored
  // blocks can be checked.
  client.forward = [&messages](const char* s, const char* l, UInt8 severity) {
    messages.LogMessage(s, l, severity);
  };
  CNotificationSetup setup(&prefs, &client);
  const char* texts[] = {"info", "notice", "warning", "severe"};
  for (UInt8 s = 0; s < kSeverityLevels; ++s) setup.DoNotify(s, texts[s], "details", &client);
  ASSERT_EQ(messages.GetMessageCount(), 4);
  for (long i = 0; i < 4; ++i) {
    long length = 0;
    const auto* block = static_cast<const UInt8*>(messages.GetMessage(i, length));
    ASSERT_NE(block, nullptr);
    // Per these checks, byte 8 of a stored message holds the severity and the short text starts at
    // offset 12 as a C string.
    EXPECT_EQ(block[8], UInt8(i));
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 12), texts[i]);
  }
}

// Dialogs in place of the windows: the configuration renames the working copy's actions,
// the action settings give a new log action.
class RenamingDialogs : public INotificationSetupUI {
 public:
  void ConfigureNotifications(CNotificationSetup& setup) override {
    // DuplicateActions fills the array with records holding copies of the live actions, so
    // renaming touches only the copies. AdoptActions then moves those records into the live list,
    // leaving the array empty.
    CArrayEx copy(sizeof(SActionRecord), nullptr, false);
    setup.DuplicateActions(copy);
    for (UInt32 i = 0; i < copy.GetCount(); ++i) {
      SActionRecord record;
      copy.GetItem(SInt32(i), &record);
      copies.push_back(record.fAction);
      record.fAction->SetName("Copy " + record.fAction->GetName());
    }
    setup.AdoptActions(copy);
    left = copy.GetCount();
  }
  bool ConfigureAction(CNotificationSetup&, CAction*& action) override {
    // Ownership passes through the reference: the incoming action is deleted (a no-op for nullptr)
    // and the caller owns the new one.
    delete action;
    action = new CLogAction;
    action->SetName("Built");
    return true;
  }

  std::vector<CAction*> copies;
  // 99 is only a starting value, so reading 0 afterwards proves the count was taken after
  // adoption.
  UInt32 left = 99;
};

TEST_F(NotificationSetupTest, TheDialogsAreTheInstalledOnesAndWithoutThemNothingChanges) {
  // The fixture stored no list, so this setup holds the single default action, named "Message
  // Log".
  CNotificationSetup setup(&prefs, &client);
  CAction* const original = setup.IndexToAction(0);
  CAction* action = original;
  // With no interface installed, both calls do nothing: ConfigureAction returns false and leaves
  // the pointer and the list untouched.
  CNotificationSetup::SetUserInterface(nullptr);
  setup.ConfigureNotifications();
  EXPECT_FALSE(setup.ConfigureAction(action));
  EXPECT_EQ(action, original);
  EXPECT_EQ(setup.IndexToAction(0), original);
  EXPECT_EQ(setup.GetActionCount(), 1);

  RenamingDialogs dialogs;
  CNotificationSetup::SetUserInterface(&dialogs);
  setup.ConfigureNotifications();
  CAction* added = nullptr;
  ASSERT_TRUE(setup.ConfigureAction(added));
  // The interface is set through a static, and the dialogs object is local, so it is cleared again
  // before the test ends.
  CNotificationSetup::SetUserInterface(nullptr);
  std::unique_ptr<CAction> built(added);
  EXPECT_EQ(built->GetName(), "Built");
  ASSERT_EQ(dialogs.copies.size(), 1u);
  EXPECT_NE(dialogs.copies[0], original) << "the dialog edits copies";
  EXPECT_EQ(dialogs.left, 0u) << "the live list takes the records";
  ASSERT_EQ(setup.GetActionCount(), 1);
  EXPECT_EQ(setup.IndexToAction(0), dialogs.copies[0]);
  EXPECT_EQ(setup.IndexToAction(0)->GetName(), "Copy Message Log");
  SActionRecord record;
  ASSERT_TRUE(setup.GetActionRecord(0, record));
  // The default action's flags come through duplication and adoption unchanged, with all four
  // severities enabled.
  EXPECT_EQ(std::vector<UInt8>(record.fEnabled, record.fEnabled + 4), std::vector<UInt8>(4, 1));
}
