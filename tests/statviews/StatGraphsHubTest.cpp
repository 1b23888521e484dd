// The setup hub with the statistics graph windows' layouts: their commands are enabled,
// each opens its window once, and the window (or its pane) shows the global context.
#include <memory>

#include "app/CPrefsFile.h"
#include "app/CQuibSetup.h"
#include "stats/CStatContext.h"
#include "statviews/CErrorStatisticsWindow.h"
#include "statviews/CHistoryGraphView.h"
#include "statviews/CHistoryView.h"
#include "statviews/CNetworkStatisticsWindow.h"
#include "statviews/CSizeView.h"
#include "statviews/CSummaryView.h"
#include "tests/app/ScratchHome.h"
#include "tests/statviews/StatGraphsTestSupport.h"

namespace statgraphs {
namespace {

// The preferences name is a Pascal string whose leading 0x0c is its length: the 12 characters that
// follow.
struct HubStore : CPrefsFile {
  HubStore() {
    const unsigned char name[] = "\x0cGraphs.prefs";
    InitPrefsFile(name, 'zkSV', 'pref');
  }
};

class StatGraphsHubTest : public StatGraphsTest {
 protected:
  // The scratch home is made first, then the preferences store, then the hub built on that store.
  // TearDown undoes them in reverse.
  void SetUp() override {
    StatGraphsTest::SetUp();
    home = std::make_unique<StScratchHome>("graphs-hub");
    prefs = std::make_unique<HubStore>();
    hub = std::make_unique<CQuibSetup>(nullptr, prefs.get(), nullptr);
  }
  void TearDown() override {
    hub.reset();  // deletes the windows it opened
    // Closes any windows left open and clears the fixture's window pointer.
    CloseAllWindowsFirst();
    prefs.reset();
    home.reset();
    StatGraphsTest::TearDown();
  }
  // Only the enabled flag is kept; the mark and menu text are discarded.
  bool Enabled(CommandT inCommand) {
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    hub->FindCommandStatus(inCommand, enabled, usesMark, mark, name);
    return enabled;
  }
  // Maps the front toolbox window to its window object.
  LWindow* Front() { return LWindow::FetchWindowObject(FrontWindow()); }
  std::unique_ptr<StScratchHome> home;
  std::unique_ptr<HubStore> prefs;
  std::unique_ptr<CQuibSetup> hub;
};

TEST_F(StatGraphsHubTest, EachCommandOpensItsWindowOnTheGlobalContext) {
  CStatContext* global = hub->GetStatContext();
  ASSERT_NE(global, nullptr);
  struct Case {
    CommandT command;
    PaneIDT pane;  // 0: the window itself
  } cases[] = {{CQuibSetup::cmd_NetworkStatistics, 0},
               {CQuibSetup::cmd_ErrorStatistics, 0},
               {CQuibSetup::cmd_HistoryStatistics, 800},
               {CQuibSetup::cmd_SizeStatistics, 700},
               {CQuibSetup::cmd_SummaryStatistics, 500}};
  // Each case checks the command is enabled, opens the window, and obeys the command again to find
  // the same window in front.
  for (const Case& c : cases) {
    EXPECT_TRUE(Enabled(c.command)) << c.command;
    ASSERT_TRUE(hub->ObeyCommand(c.command, nullptr)) << c.command;
    LWindow* window = Front();
    ASSERT_NE(window, nullptr) << c.command;
    ASSERT_TRUE(hub->ObeyCommand(c.command, nullptr));
    EXPECT_EQ(Front(), window) << "a second time brings the same window forward";
    // Pane 0 stands for the window itself; otherwise the case's pane is looked up inside the
    // window.
    LPane* pane = c.pane == 0 ? window : window->FindPaneByID(c.pane);
    ASSERT_NE(pane, nullptr) << c.command;
    if (auto* history = dynamic_cast<CHistoryView*>(pane)) {
      // The history graph's top speed must be the global context's link speed, compared as a
      // double.
      EXPECT_EQ(history->GetGraphView()->GetMaxSpeed(), double(global->GetMaxBytesPerSecond()));
      EXPECT_FALSE(history->GetGraphView()->IsPaused()) << "sampling the global context";
    } else if (auto* sizes = dynamic_cast<CSizeView*>(pane)) {
      EXPECT_TRUE(sizes->GetChart()->IsIdling());
    } else if (auto* summary = dynamic_cast<CSummaryView*>(pane)) {
      EXPECT_EQ(summary->GetTable()->ColumnIDs().front(), 1);
    } else {
      EXPECT_TRUE(dynamic_cast<CNetworkStatisticsWindow*>(pane) != nullptr ||
                  dynamic_cast<CErrorStatisticsWindow*>(pane) != nullptr);
      // The network and error windows are checked through their periodical, which must be idling.
      EXPECT_TRUE(dynamic_cast<LPeriodical*>(pane)->IsIdling()) << "refreshing from the global context";
    }
  }
}

}  // namespace
}  // namespace statgraphs
