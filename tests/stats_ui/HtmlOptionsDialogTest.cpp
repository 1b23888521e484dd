// The HTML report's options dialog, run modally with clicks posted as a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/ppgui/LTabGroup.h"
#include "stats/CHtmlOutputManager.h"
#include "stats/IHtmlOutputHost.h"
#include "stats/ui/HtmlOptionsDialog.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/UAlertUtils.h"
#include "ui/UAlertUtilsTesting.h"

namespace {

namespace fs = std::filesystem;

// A host with no context, name table or preference store. It records each command sent to
// ObeyCommand and reports only the node statistics window as open (while nodeWindowOpen holds), so
// every other window counts as closed.
class OptionsHost : public IHtmlOutputHost {
 public:
  CStatContext* GetStatContext() override { return nullptr; }
  IStatNameTable* GetNameTable() override { return nullptr; }
  IStatPrefsStore* GetPrefsStore() override { return nullptr; }
  void LogMessage(const char*, const char*, UInt8) override {}
  Boolean ObeyCommand(CommandT command, void*) override {
    commands.push_back(command);
    return true;
  }
  bool IsStatisticsWindowOpen(SInt16 id) override { return id == kNodeStatsWindow && nodeWindowOpen; }
  EHtmlListState GetNodeStatRows(std::vector<SHtmlNodeRow>&) override { return EHtmlListState::kWindowClosed; }
  EHtmlListState GetProtocolStatRows(std::vector<SHtmlProtocolRow>&) override {
    return EHtmlListState::kWindowClosed;
  }
  std::vector<CommandT> commands;
  bool nodeWindowOpen = true;
};

std::string ReadSource(const std::string& name) {
  std::ifstream in(std::string(SKELVAR_SOURCE_DIR) + "/resources/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class HtmlOptionsDialogTest : public uitest::DialogTest {
 protected:
  // The dialog's resources come from the HTML report file and the strings file, added to the
  // fixture's own source.
  std::string ExtraSource() const override { return ReadSource("HtmlReport.skr") + ReadSource("Strings.skr"); }
  void SetUp() override {
    uitest::DialogTest::SetUp();
    URegistrar::RegisterType<LTabGroup>();
    // Clears chooser answers scripted by earlier tests; TearDown clears them again so none reach
    // the next test.
    NavTesting::Reset();
    // The folders exist on disk, so the chooser's scripted choices name real folders under the
    // fixture's dir.
    fs::create_directories(dir + "/templates");
    fs::create_directories(dir + "/pages");
  }
  void TearDown() override {
    NavTesting::Reset();
    uitest::DialogTest::TearDown();
  }

  // Before each click, the chooser's answer that click will need (none for an empty
  // entry).
  std::function<void(LWindow&)> Answers(std::vector<std::string> folders) {
    // Runs before each click; step counts clicks. With clicks {3, 5, 7, 1} and answers {"",
    // templates, pages}, click 3 gets no answer, 5 gets templates, 7 gets pages, and 1, past the
    // list, gets none.
    return [folders = std::move(folders), step = size_t(0)](LWindow&) mutable {
      if (step < folders.size() && !folders[step].empty()) NavTesting::ScriptChoice(folders[step]);
      ++step;
    };
  }

  OptionsHost host;
};

TEST_F(HtmlOptionsDialogTest, OkTakesTheChosenFoldersAndOffersTheStatisticsWindows) {
  CHtmlOutputManager manager(host);
  // Answers the one expected alert with its first choice.
  StAlertScript alerts({UAlertUtils::kAlertFirstChoice});
  uitest::Clicker clicker({3, 5, 7, 1}, Answers({"", dir + "/templates", dir + "/pages"}));
  HtmlOptionsDialog::Run(manager);
  ASSERT_TRUE(clicker.Clicked());

  const SHtmlOutputOptions& options = manager.GetOptions();
  EXPECT_TRUE(options.fEnabled);
  EXPECT_TRUE(options.fTemplateChosen);
  EXPECT_TRUE(options.fOutputChosen);
  EXPECT_EQ(fs::path(options.fTemplateFolder), fs::path(dir + "/templates"));
  EXPECT_EQ(fs::path(options.fOutputFolder), fs::path(dir + "/pages"));
  EXPECT_EQ(options.fInterval, 60u);

  ASSERT_EQ(alerts.Shown().size(), 1u) << "only the question about the statistics windows";
  EXPECT_EQ(alerts.Shown()[0].alertID, 10001);
  // The host reports the node window open and the protocol window closed, so only the protocol
  // statistics command is sent.
  EXPECT_EQ(host.commands, (std::vector<CommandT>{IHtmlOutputHost::cmd_ProtocolStatistics}))
      << "only the closed window is opened";
}

TEST_F(HtmlOptionsDialogTest, OkIsRefusedForOneFolderTwiceAndCancelKeepsTheOldOptions) {
  CHtmlOutputManager manager(host);
  StAlertScript alerts;
  // Both chooser clicks answer the same pages folder, so OK (1) is refused with alert 10000, and
  // the last click, 2, closes the dialog without saving.
  uitest::Clicker clicker({3, 5, 7, 1, 2}, Answers({"", dir + "/pages", dir + "/pages"}));
  HtmlOptionsDialog::Run(manager);
  ASSERT_TRUE(clicker.Clicked());

  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].alertID, 10000);
  EXPECT_NE(alerts.Shown()[0].message.find("different"), std::string::npos) << alerts.Shown()[0].message;
  EXPECT_FALSE(manager.GetOptions().fEnabled) << "Cancel leaves the options as they were";
  EXPECT_FALSE(manager.GetOptions().fTemplateChosen);
  // The options were never accepted, so no statistics window is offered or opened.
  EXPECT_TRUE(host.commands.empty());
}

TEST_F(HtmlOptionsDialogTest, OkWithoutFoldersNamesTheMissingOne) {
  CHtmlOutputManager manager(host);
  StAlertScript alerts;
  // No answers are scripted, so neither folder is chosen; OK brings an alert that names the
  // template folder, and 2 then closes the dialog.
  uitest::Clicker clicker({3, 1, 2});
  HtmlOptionsDialog::Run(manager);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_NE(alerts.Shown()[0].message.find("template"), std::string::npos) << alerts.Shown()[0].message;
  EXPECT_FALSE(manager.GetOptions().fEnabled);
}

}  // namespace
