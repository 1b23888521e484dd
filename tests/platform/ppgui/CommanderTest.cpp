// The command chain: target switching and duty, latent paths, commands, command status
// and keys passed up the chain, attachments that intercept them, and removal.
#include "platform/ppgui/LCommander.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/powerplant/LAttachment.h"
#include "platform/powerplant/LException.h"
#include "platform/ppgui/PPCommands.h"

namespace {

// Shared by every Recorder and cleared in SetUp, so each test sees only its own entries.
std::vector<std::string> gLog;

class Recorder : public LCommander {
 public:
  // inHandles is the one command this commander obeys and answers status for; 0 means none.
  Recorder(const char* inName, LCommander* inSuper, CommandT inHandles = 0)
      : LCommander(inSuper), mName(inName), mHandles(inHandles) {}
  // Logs before the LCommander destructor runs, so "~name" comes before anything that destructor
  // triggers.
  ~Recorder() override { gLog.push_back("~" + mName); }

  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override {
    if (inCommand == mHandles) {
      gLog.push_back(mName + " obeys");
      return true;
    }
    // Any other command goes to the base, which passes it to the super commander.
    return LCommander::ObeyCommand(inCommand, ioParam);
  }
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override {
    if (inCommand == mHandles) {
      outEnabled = true;
      outUsesMark = true;
      outMark = 0x12;
      return;
    }
    LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override {
    // A key is handled when its character matches the name's first letter, so 'w' belongs to "w"
    // and 'a' to "app".
    if (char(inKeyEvent.message & 0xFF) == mName[0]) {
      gLog.push_back(mName + " key");
      return true;
    }
    return LCommander::HandleKeyPress(inKeyEvent);
  }
  // Refuses only the sub stored in mKeep.
  Boolean AllowSubRemoval(LCommander* inSub) override { return inSub != mKeep; }

  LCommander* mKeep = nullptr;

 protected:
  void BeTarget() override { gLog.push_back(mName + " be"); }
  void DontBeTarget() override { gLog.push_back(mName + " dont"); }

 private:
  std::string mName;
  CommandT mHandles;
};

// Swallows one command or key.
class Interceptor : public LAttachment {
 public:
  // false is passed as the second argument; the tests show that the commander's own handling is
  // skipped when this attachment runs.
  explicit Interceptor(MessageT inMessage) : LAttachment(inMessage, false) {}
  int count = 0;

 protected:
  void ExecuteSelf(MessageT, void*) override { ++count; }
};

class CommanderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    // Clears any target left from an earlier test; whatever this logs is dropped on the next line.
    LCommander::SwitchTarget(nullptr);
    gLog.clear();
  }
  void TearDown() override { LCommander::SwitchTarget(nullptr); }
};

// A key-down event (what 3) with the character in the low byte of message, where HandleKeyPress
// looks for it.
EventRecord Key(char inChar) {
  EventRecord event{};
  event.what = 3;
  event.message = UInt8(inChar);
  return event;
}

TEST_F(CommanderTest, SwitchingTargetPutsTheChainOnDutyAndRestoresLatentPaths) {
  Recorder app("app", nullptr);
  Recorder w1("w1", &app);
  Recorder e1("e1", &w1);
  Recorder f1("f1", &w1);
  Recorder w2("w2", &app);

  // Only e1 is told it became the target; its supers go on duty without a call.
  LCommander::SwitchTarget(&e1);
  EXPECT_EQ(LCommander::GetTarget(), &e1);
  EXPECT_EQ(gLog, (std::vector<std::string>{"e1 be"}));
  for (LCommander* c : {static_cast<LCommander*>(&app), static_cast<LCommander*>(&w1), static_cast<LCommander*>(&e1)})
    EXPECT_EQ(c->GetOnDutyState(), triState_On);
  EXPECT_EQ(f1.GetOnDutyState(), triState_Off);

  // To another window: the first window's path stays remembered as its latent path.
  gLog.clear();
  LCommander::SwitchTarget(&w2);
  // The old target's "dont" is logged before the new target's "be".
  EXPECT_EQ(gLog, (std::vector<std::string>{"e1 dont", "w2 be"}));
  EXPECT_EQ(w1.GetOnDutyState(), triState_Off);
  EXPECT_EQ(w1.GetLatentSub(), &e1);
  EXPECT_EQ(app.GetLatentSub(), &w2);

  // RestoreTarget follows latent subs down from w1 and reaches e1.
  w1.RestoreTarget();
  EXPECT_EQ(LCommander::GetTarget(), &e1);
  EXPECT_EQ(w2.GetOnDutyState(), triState_Off);

  // Up to an ancestor: the path below it is latent.
  LCommander::SwitchTarget(&w1);
  EXPECT_EQ(w1.GetOnDutyState(), triState_On);
  EXPECT_EQ(e1.GetOnDutyState(), triState_Latent);
  // app's latent sub is now w1, whose latent sub is e1.
  app.RestoreTarget();
  EXPECT_EQ(LCommander::GetTarget(), &e1);

  // A latent sub set by hand becomes the path RestoreTarget follows.
  w1.SetLatentSub(&f1);
  LCommander::SwitchTarget(&app);
  app.RestoreTarget();
  EXPECT_EQ(LCommander::GetTarget(), &f1);
}

TEST_F(CommanderTest, CommandsStatusAndKeysGoUpUntilSomeoneHandlesThem) {
  Recorder app("app", nullptr, cmd_Quit);
  Recorder window("w", &app, cmd_Close);
  Recorder field("f", &window, cmd_Copy);
  LCommander::SwitchTarget(&field);

  // field passes cmd_Quit to the window and then to the app, which obeys it.
  EXPECT_TRUE(field.ProcessCommand(cmd_Quit));
  EXPECT_TRUE(field.ProcessCommand(cmd_Close));
  // Nobody handles cmd_Paste, so it returns false after reaching the top.
  EXPECT_FALSE(field.ProcessCommand(cmd_Paste));
  EXPECT_EQ(gLog, (std::vector<std::string>{"f be", "app obeys", "w obeys"}));

  Boolean enabled = true, usesMark = false;
  UInt16 mark = 0;
  Str255 name = {0};
  field.ProcessCommandStatus(cmd_Close, enabled, usesMark, mark, name);
  // The window answered for cmd_Close with its mark.
  EXPECT_TRUE(enabled && usesMark && mark == 0x12);
  enabled = true;
  field.ProcessCommandStatus(cmd_Paste, enabled, usesMark, mark, name);
  EXPECT_FALSE(enabled) << "nobody enables it: the top answers disabled";

  gLog.clear();
  EXPECT_TRUE(field.ProcessKeyPress(Key('w')));
  EXPECT_TRUE(field.ProcessKeyPress(Key('a')));
  // 'z' matches no name and reaches the top unhandled.
  EXPECT_FALSE(field.ProcessKeyPress(Key('z')));
  EXPECT_EQ(gLog, (std::vector<std::string>{"w key", "app key"}));
}

TEST_F(CommanderTest, AttachmentsRunBeforeTheCommanderAndCanTakeTheCommand) {
  Recorder app("app", nullptr, cmd_Quit);
  auto* quit = new Interceptor(MessageT(cmd_Quit));
  app.AddAttachment(quit);
  EXPECT_TRUE(app.ProcessCommand(cmd_Quit)) << "taken by the attachment";
  EXPECT_EQ(quit->count, 1);
  // The app never logged "obeys", because the attachment ran instead.
  EXPECT_TRUE(gLog.empty());

  auto* status = new Interceptor(msg_CommandStatus);
  app.AddAttachment(status);
  Boolean enabled = false, usesMark = false;
  UInt16 mark = 0;
  Str255 name = {0};
  app.ProcessCommandStatus(cmd_Quit, enabled, usesMark, mark, name);
  EXPECT_EQ(status->count, 1);
  EXPECT_FALSE(enabled) << "the commander's own answer was skipped";

  auto* keys = new Interceptor(msg_KeyPress);
  app.AddAttachment(keys);
  EXPECT_TRUE(app.ProcessKeyPress(Key('a')));
  EXPECT_EQ(keys->count, 1);
  EXPECT_TRUE(gLog.empty());
}

TEST_F(CommanderTest, DeletingCommandersMovesTheTargetUpAndTakesTheSubsAlong) {
  Recorder app("app", nullptr);
  auto* window = new Recorder("w", &app);
  auto* field = new Recorder("f", window);
  LCommander::SetDefaultCommander(window);
  LCommander::SwitchTarget(field);
  gLog.clear();

  // The Recorder destructor logs "~w"; then the base destructor moves the target from field up to
  // app and deletes field.
  delete window;
  EXPECT_EQ(LCommander::GetTarget(), &app);
  EXPECT_EQ(gLog, (std::vector<std::string>{"~w", "f dont", "app be", "~f"}));
  EXPECT_TRUE(app.GetSubCommanders().empty());
  EXPECT_EQ(app.GetLatentSub(), nullptr);
  // The default commander was the deleted window, so it is cleared.
  EXPECT_EQ(LCommander::GetDefaultCommander(), nullptr);

  // Moving a commander that holds the target under another super.
  Recorder other("o", nullptr);
  auto* moved = new Recorder("m", &app);
  LCommander::SwitchTarget(moved);
  // Moving the target holder away hands the target to its old super.
  moved->SetSuperCommander(&other);
  EXPECT_EQ(LCommander::GetTarget(), &app);
  EXPECT_EQ(other.GetSubCommanders(), std::vector<LCommander*>{moved});
  EXPECT_THROW(other.SetSuperCommander(moved), LException) << "a loop";
}

TEST_F(CommanderTest, QuitAsksEverySubAndRemovalAsksTheSuper) {
  Recorder app("app", nullptr);
  Recorder keep("keep", &app);
  app.mKeep = &keep;
  EXPECT_FALSE(app.AllowSubRemoval(&keep));
  Recorder other("other", &app);
  EXPECT_TRUE(app.AllowSubRemoval(&other));

  // Refuses to quit and counts how often it is asked.
  class Stubborn : public LCommander {
   public:
    using LCommander::LCommander;
    int asked = 0;

   protected:
    Boolean AttemptQuitSelf(SInt32) override {
      ++asked;
      return false;
    }
  };
  auto* stubborn = new Stubborn(&other);
  // app's quit reaches stubborn, two levels below it, and that refusal makes AttemptQuit fail.
  EXPECT_FALSE(app.AttemptQuit(0));
  EXPECT_EQ(stubborn->asked, 1);
}

TEST_F(CommanderTest, SyntheticCommandsCarryMenuAndItem) {
  struct Case {
    ResIDT menu;
    SInt16 item;
  };
  // The cases include the largest SInt16 as the item and as the menu, so both fields must
  // round-trip at their maximum.
  for (const Case& c : {Case{155, 1}, Case{162, 10}, Case{1, 0x7FFF}, Case{0x7FFF, 1}}) {
    const CommandT command = LCommander::SyntheticCommandFor(c.menu, c.item);
    ResIDT menu = 0;
    SInt16 item = 0;
    ASSERT_TRUE(LCommander::IsSyntheticCommand(command, menu, item)) << c.menu;
    EXPECT_EQ(menu, c.menu);
    EXPECT_EQ(item, c.item);
  }
  ResIDT menu;
  SInt16 item;
  // Ordinary commands, including a four-char code and a negative value, must not be read as
  // synthetic ones.
  for (CommandT plain : {cmd_Nothing, cmd_UseMenuItem, cmd_Quit, CommandT(FOUR_CHAR_CODE("Clr ")), CommandT(-0xFFFF)})
    EXPECT_FALSE(LCommander::IsSyntheticCommand(plain, menu, item)) << plain;
}

}  // namespace
