// Alerts run through their modal loop with a clicker standing in for the user: the
// answer is the message of the button pressed, the window follows the height of its
// message within its minimum, a long text shows whole, an alert nobody can answer counts
// as cancelled, and scripted answers stand in for the alert window.
#include <gtest/gtest.h>

#include "foundation/StringUtils.h"
#include "foundation/UReporter.h"
#include "platform/hitoolbox/AppleEvents.h"
#include "platform/ppgui/LCaption.h"
#include "platform/ppgui/PPCommands.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/UAlertUtils.h"
#include "ui/UAlertUtilsTesting.h"
#include "ui/UKitchenSink.h"

namespace uitest {
namespace {

class AlertTest : public DialogTest {};

struct Shown {
  Rect bounds{};
  Rect minMax{};
  std::string message;
  bool visible = false;
};

Shown Observe(LWindow& inWindow) {
  Shown shown;
  inWindow.GetGlobalBounds(shown.bounds);
  inWindow.GetMinMaxSize(shown.minMax);
  shown.message = UKitchenSink::GetDescriptorForPaneID(inWindow, 3);
  shown.visible = inWindow.IsVisible();
  return shown;
}

TEST_F(AlertTest, AnswersTheMessageOfTheButtonPressed) {
  const struct {
    short alertID;
    PaneIDT button;
    SInt32 expected;
  } cases[] = {{10000, 1, 900}, {10001, 1, 900}, {10001, 2, 901}, {10002, 1, 900}, {10002, 2, 901}, {10002, 4, 902}};
  for (const auto& c : cases) {
    Clicker clicker(c.button);
    const SInt32 answer = UAlertUtils::ShowAlert(c.alertID, 0, PStr("Go on?"), 128, -1);
    EXPECT_TRUE(clicker.Clicked());
    EXPECT_EQ(answer, c.expected) << c.alertID << " button " << c.button;
    EXPECT_EQ(GetWindowList(), nullptr) << "the alert window is gone afterwards";
  }
}

TEST_F(AlertTest, TheWindowFollowsTheMessageHeightButNotBelowItsMinimum) {
  auto run = [](const unsigned char* inMessage) {
    Shown shown;
    Clicker clicker(1, [&](LWindow& w) { shown = Observe(w); });
    UAlertUtils::ShowAlert(10001, 0, inMessage, 128, -1);
    return shown;
  };
  const Shown bare = run(nullptr);
  ASSERT_TRUE(bare.visible);
  const int layoutHeight = bare.bounds.bottom - bare.bounds.top;
  EXPECT_EQ(layoutHeight, 148) << "no message: the layout's size";

  const Shown shortOne = run(PStr("Saved."));
  EXPECT_EQ(shortOne.message, "Saved.");
  EXPECT_EQ(shortOne.bounds.bottom - shortOne.bounds.top, shortOne.minMax.top) << "shrunk to the minimum";
  EXPECT_LT(shortOne.minMax.top, layoutHeight);
  EXPECT_EQ(shortOne.bounds.top, bare.bounds.top) << "the top-left corner stays";

  const std::string longText(250, 'w');  // one unbroken word wraps over many lines
  const Shown longOne = run(PStr(longText));
  EXPECT_GT(longOne.bounds.bottom - longOne.bounds.top, layoutHeight) << "grown for a long message";

  std::string words;
  for (int i = 0; i < 30; ++i) words += "word ";
  const Shown medium = run(PStr(words));
  const int mediumHeight = medium.bounds.bottom - medium.bounds.top;
  EXPECT_GT(mediumHeight, shortOne.bounds.bottom - shortOne.bounds.top);
  EXPECT_LT(mediumHeight, longOne.bounds.bottom - longOne.bounds.top);
}

// An alert shows its whole text, however long and however many names it quotes: the
// window grows to hold it. A name longer than the alert's room keeps its start and its end
// (extension included) around an ellipsis; a name in any script shows as it is.
TEST_F(AlertTest, AnAlertShowsItsWholeTextWithLongNamesShortenedInTheirMiddle) {
  const std::string longName =
      "capture-from-the-branch-office-router-on-the-third-floor-during-the-long-weekend-2026-12-17.pkt";
  const std::string shortened = longName.substr(0, 30) + "\u2026" + longName.substr(longName.size() - 29);
  const std::string cjkName = "\u6355\u83B7-\u529E\u516C\u5BA4-\u03A9mega.pkt";
  const std::string words = std::string(200, 'a') + " " + std::string(100, 'b');
  // The question Quit asks over eight saves still being written: its last words stay.
  std::string names;
  std::string shownNames;
  for (int i = 1; i <= 8; ++i) {
    const std::string name = "weekend-capture-of-the-branch-office-router-number-" + std::to_string(i) + "-of-eight.pkt";
    names += (i == 1 ? "" : ", ") + std::string("\u201C") + name + "\u201D";
    shownNames += (i == 1 ? "" : ", ") + std::string("\u201C") + ShortenMiddle(name, UAlertUtils::kNameLength) + "\u201D";
  }
  const std::string lastWords =
      " seconds for the save to end. OK quits at once: a save still writing its packets is cut and the file keeps "
      "what it held before it.";
  struct SCase {
    std::string text;  // Mac Roman or UTF-8
    std::string shown;  // UTF-8
  } const cases[] = {
      {words, words},
      {"The file \xD2" + longName + "\xD3 could not be saved (permission denied).",
       "The file \u201C" + shortened + "\u201D could not be saved (permission denied)."},
      {"The file \u201C" + cjkName + "\u201D could not be saved (permission denied).",
       "The file \u201C" + cjkName + "\u201D could not be saved (permission denied)."},
      {"The buffer is still being saved to " + names + ". Quitting waits up to 30" + lastWords,
       "The buffer is still being saved to " + shownNames + ". Quitting waits up to 30" + lastWords},
  };
  for (const SCase& c : cases) {
    Shown shown;
    std::string text;
    Clicker clicker(1, [&](LWindow& w) {
      shown = Observe(w);
      if (auto* caption = dynamic_cast<LCaption*>(w.FindPaneByID(3))) text = caption->GetTextUTF8();
    });
    UAlertUtils::ShowAlert(10001, c.text);
    ASSERT_TRUE(clicker.Clicked());
    EXPECT_EQ(text, c.shown);
    if (c.text.size() > 255) {
      EXPECT_GT(shown.bounds.bottom - shown.bounds.top, shown.minMax.top) << "grown to hold it";
    }
    // A scripted alert records what the window would show.
    StAlertScript script;
    UAlertUtils::Error(c.text);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].text, c.shown);
  }
}

TEST_F(AlertTest, AnAlertTheUserCannotBeAskedCountsAsCancelled) {
  const bool before = hitoolbox::SetUserInteractionAllowed(false);
  Clicker clicker(1);
  for (short alertID : {10000, 10001, 10002}) {
    EXPECT_EQ(UAlertUtils::ShowAlert(alertID, 0, PStr("Delete all?"), 128, -1), UAlertUtils::kAlertCancel);
  }
  hitoolbox::SetUserInteractionAllowed(before);
  EXPECT_FALSE(clicker.Clicked()) << "no alert window was shown";
}

TEST_F(AlertTest, AMissingLayoutIsCancelledNotAnswered) {
  EXPECT_EQ(UAlertUtils::ShowAlert(4242, 0, PStr("Anyone?"), 128, -1), UAlertUtils::kAlertCancel);
}

TEST_F(AlertTest, ScriptedAnswersStandInForTheUserInOrderThenTheDefault) {
  StAlertScript outer({901}, 900);
  EXPECT_EQ(UAlertUtils::ShowAlert(10001, 0, PStr("First?"), 128, -1), 901);
  {
    StAlertScript inner({902, 900}, 901);
    EXPECT_EQ(UAlertUtils::ShowAlert(10002, 0, PStr("Second?"), 128, -1), 902);
    EXPECT_EQ(UAlertUtils::ShowAlert(10002, 0, nullptr, 128, -1), 900);
    EXPECT_EQ(UAlertUtils::ShowAlert(10001, 0, PStr("Fourth?"), 128, -1), 901);
    ASSERT_EQ(inner.Shown().size(), 3u);
    EXPECT_EQ(inner.Shown()[0].alertID, 10002);
    EXPECT_EQ(inner.Shown()[0].message, "Second?");
    EXPECT_EQ(inner.Shown()[1].message, "");
  }
  UAlertUtils::Error("Third.");
  EXPECT_EQ(UAlertUtils::ShowAlert(10001, 0, PStr("Last?"), 128, -1), 900) << "the outer script again, past its answers";
  ASSERT_EQ(outer.Shown().size(), 3u);
  EXPECT_EQ(outer.Shown()[1].alertID, 10000);
  EXPECT_EQ(outer.Shown()[1].message, "Third.");
  EXPECT_EQ(StAlertScript::Current(), &outer);
}

// Stands in for the application: records the commands that reach the top.
class RecordingTop : public LCommander {
 public:
  RecordingTop() : mBefore(GetTopCommander()) { SetTopCommander(this); }
  ~RecordingTop() override { SetTopCommander(mBefore); }
  Boolean ObeyCommand(CommandT inCommand, void*) override {
    obeyed.push_back(inCommand);
    return true;
  }
  std::vector<CommandT> obeyed;

 private:
  LCommander* mBefore;
};

// Does its work once, in the first idle turn in which the front window is visible.
class OnceShown : public LPeriodical {
 public:
  explicit OnceShown(std::function<void(LWindow&)> inWork) : mWork(std::move(inWork)) { StartIdling(); }
  ~OnceShown() override { StopIdling(); }
  void SpendTime(const EventRecord&) override {
    WindowRef front = FrontWindow();
    LWindow* window = front != nullptr ? LWindow::FetchWindowObject(front) : nullptr;
    if (mDone || window == nullptr || !window->IsVisible()) return;
    mDone = true;
    mWork(*window);
  }

 private:
  std::function<void(LWindow&)> mWork;
  bool mDone = false;
};

// Quit works while an alert is up: the menu item is enabled, the alert ends as cancelled,
// the engines' waiting reports are held and the application hears Quit.
TEST_F(AlertTest, QuitWhileAnAlertIsUpEndsItAsCancelledAndPassesQuitOn) {
  for (short alertID : {10000, 10001, 10002}) {
    RecordingTop top;
    Boolean enabled = false;
    OnceShown quitter([&](LWindow&) {
      LCommander* target = LCommander::GetTarget() != nullptr ? LCommander::GetTarget() : &top;
      Boolean usesMark = false;
      UInt16 mark = 0;
      Str255 name = {0};
      target->ProcessCommandStatus(cmd_Quit, enabled, usesMark, mark, name);
      target->ProcessCommand(cmd_Quit);
    });
    EXPECT_EQ(UAlertUtils::ShowAlert(alertID, 0, PStr("Go on?"), 128, -1), UAlertUtils::kAlertCancel)
        << alertID;
    EXPECT_TRUE(enabled) << alertID;
    EXPECT_EQ(top.obeyed, std::vector<CommandT>{cmd_Quit}) << alertID;
    EXPECT_TRUE(UReporter::AreReportsHeld());
    UReporter::HoldReports(false);
    EXPECT_EQ(GetWindowList(), nullptr);
  }
}

// A merged report's count grows while its alert is up: the alert shows the new text.
TEST_F(AlertTest, TheMessageOfTheAlertUpCanBeReplaced) {
  std::string before;
  std::string after;
  OnceShown updater([&](LWindow& w) {
    before = Observe(w).message;
    UAlertUtils::Reporter().Update(PStr("No route to the mail server (7 times)"));
    after = Observe(w).message;
  });
  Clicker clicker(1);
  UAlertUtils::Reporter().Alert(10000, PStr("No route to the mail server"), 128, -1);
  EXPECT_TRUE(clicker.Clicked());
  EXPECT_EQ(before, "No route to the mail server");
  EXPECT_EQ(after, "No route to the mail server (7 times)");
  UAlertUtils::UpdateMessage(PStr("none is up"));  // nothing to change, nothing breaks
}

}  // namespace
}  // namespace uitest
