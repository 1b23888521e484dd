// The setup hub's dialogs (link speed, preferences, protocol information), run modally
// over a scratch preferences store with clicks posted as a user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AppSupport.h"
#include "app/CPrefsFile.h"
#include "app/CQuibSetup.h"
#include "app/RegisterClasses.h"
#include "app/UPrefsFile.h"
#include "packets/Tkyr.h"
#include "platform/powerplant/LListener.h"
#include "platform/ppgui/LStaticText.h"
#include "stats/CStatContext.h"
#include "tests/app/ScratchHome.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/UAlertUtilsTesting.h"
#include "tests/support/InstalledUIs.h"

namespace {

namespace fs = std::filesystem;
using uitest::Text;

struct TestStore : CPrefsFile {
  // The store's file name is specific to these tests, and it is created in the scratch home made
  // in SetUp, which must exist before any store is built.
  TestStore() { InitPrefsFile(uitest::PStr("HubDialogs.prefs"), 'zkSV', 'pref'); }
};

// Counts the store's change broadcasts.
struct ChangeCounter : LListener {
  // Every other message the store broadcasts is ignored, so `changes` counts only preference
  // changes.
  void ListenToMessage(MessageT message, void*) override {
    if (message == CPrefsFile::msg_PrefChanged) ++changes;
  }
  int changes = 0;
};

// The pane must exist, because the result of FindPaneByID is used without a check; the
// Pascal-style descriptor is turned into a std::string by Text.
std::string Descriptor(LWindow& window, PaneIDT pane) {
  Str255 text;
  window.FindPaneByID(pane)->GetDescriptor(text);
  return Text(text);
}

class HubDialogsTest : public uitest::DialogTest {
 protected:
  // These resource files are added to the base fixture's set, so the hub's dialogs, strings and
  // protocol table can be found.
  std::vector<std::string> ExtraFiles() const override {
    return {"resources/HubDialogs.skr", "resources/Strings.skr", "resources/Tierkey.skr"};
  }

  void SetUp() override {
    uitest::DialogTest::SetUp();
    RegisterClasses();
    home = std::make_unique<StScratchHome>("hub-dialogs");
  }
  // Teardown runs in reverse order of use: the hub holds the store's pointer, so it goes first,
  // and the scratch home outlives the store that was created inside it.
  void TearDown() override {
    hub.reset();
    prefs.reset();
    UTierkeyUtils::CleanupTierkeyUtils();
    home.reset();
    uitest::DialogTest::TearDown();
  }

  void MakeHub() {
    prefs = std::make_unique<TestStore>();
    // The hub is given the fresh store; its other two arguments stay null in every test here.
    hub = std::make_unique<CQuibSetup>(nullptr, prefs.get(), nullptr);
  }

  // The raw bytes of a key, empty when it is not stored.
  std::vector<UInt8> KeyBytes(const char* key) const {
    unsigned long size = 0;
    const void* data = nullptr;
    // A key that is not stored gives an empty vector, so tests can check that nothing was written.
    if (!prefs->GetValueByKey(key, size, data)) return {};
    const auto* bytes = static_cast<const UInt8*>(data);
    // The bytes are copied as stored; a long of 1 reads back as {0, 0, 0, 1}.
    return std::vector<UInt8>(bytes, bytes + size);
  }

  StInstalledUIs installed;
  std::unique_ptr<StScratchHome> home;
  std::unique_ptr<TestStore> prefs;
  std::unique_ptr<CQuibSetup> hub;
};

// ---- Link speed ----

TEST_F(HubDialogsTest, LinkSpeedShowsTheCurrentSpeedAndSetsTheChosenOne) {
  struct Case {
    const char* what;
    UInt32 current;         // bytes per second before
    PaneIDT shownButton;    // the radio button that is on
    SInt32 shownKilobits;   // field 6
    SInt32 typed;           // typed into field 6 before the clicks (-1: nothing)
    std::vector<PaneIDT> clicks;
    UInt32 expected;        // bytes per second after
  };
  // Buttons 3, 4, 7 and 5 mean 10 Mbit/s, 100 Mbit/s, 1 Gbit/s and another speed; 1 is OK and 2 is
  // Cancel. A custom speed is kilobits times 1000 / 8, so 2048 typed gives 256000. The top case
  // shows 4294967295 * 8 / 1000 = 34359738 kilobits, which turns back into 34359738 * 1000 / 8 =
  // 4294967250. The binary case shows 1310720 * 8 / 1000 = 10485.
  const Case cases[] = {
      {"100 Mbit/s, then 10", 12500000, 4, 100000, -1, {3, 1}, 1250000},
      {"10 Mbit/s, then 1 Gbit/s", 1250000, 3, 10000, -1, {7, 1}, 125000000},
      {"1 Gbit/s kept", 125000000, 7, 1000000, -1, {1}, 125000000},
      {"binary 10 Mbit/s is no preset", 1310720, 5, 10485, -1, {3, 1}, 1250000},
      {"other speed, custom typed", 1000000, 5, 8000, 2048, {1}, 256000},
      {"custom chosen over a preset", 12500000, 4, 100000, 4096, {5, 1}, 512000},
      {"top of the range stays in 32 bits", 0xFFFFFFFF, 5, 34359738, -1, {1}, 4294967250u},
      {"Cancel changes nothing", 12500000, 4, 100000, 1, {5, 2}, 12500000},
  };
  // Each case gets its own hub and store, which are reset at the end of the loop, so no speed
  // carries over into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeHub();
    hub->GetStatContext()->SetMaxBytesPerSecond(c.current);
    std::vector<SInt32> shown;
    uitest::Clicker clicker(c.clicks, [&](LWindow& dialog) {
      // The callback runs again for later clicks, so only its first call records the state as it
      // was opened. The typed value is entered after that record, so it is not captured.
      if (!shown.empty()) return;
      // Each button is recorded as its ID when it is on and 0 when it is off, so exactly one entry
      // is expected to be nonzero.
      for (PaneIDT pane : {3, 4, 7, 5}) shown.push_back(dialog.GetValueForPaneID(pane) != 0 ? pane : 0);
      shown.push_back(dialog.GetValueForPaneID(6));
      if (c.typed >= 0) dialog.SetValueForPaneID(6, c.typed);
    });
    StAlertScript alerts;
    hub->DoCommandNetworkSpeed();
    ASSERT_TRUE(clicker.Clicked());
    std::vector<SInt32> expectedShown;
    for (PaneIDT pane : {3, 4, 7, 5}) expectedShown.push_back(pane == c.shownButton ? pane : 0);
    expectedShown.push_back(c.shownKilobits);
    EXPECT_EQ(shown, expectedShown);
    EXPECT_EQ(hub->GetStatContext()->GetMaxBytesPerSecond(), c.expected);
    // A valid choice must never raise an alert.
    EXPECT_TRUE(alerts.Shown().empty());
    hub.reset();
    prefs.reset();
  }
}

TEST_F(HubDialogsTest, LinkSpeedRefusesACustomSpeedOfZeroAndStaysOpen) {
  MakeHub();
  hub->GetStatContext()->SetMaxBytesPerSecond(12500000);
  int step = 0;
  bool openAfterAlert = false;
  // The clicks pick another speed, press OK with 0 (refused), then pick 10 Mbit/s and press OK
  // again.
  uitest::Clicker clicker({5, 1, 3, 1}, [&](LWindow& dialog) {
    if (step == 0) dialog.SetValueForPaneID(6, 0);
    // The callback's third call comes after the refused OK; at that point the dialog must still be
    // showing, with the custom button still on.
    if (step == 2) openAfterAlert = dialog.IsVisible() && dialog.GetValueForPaneID(5) == 1;
    ++step;
  });
  StAlertScript alerts;
  hub->DoCommandNetworkSpeed();
  ASSERT_TRUE(clicker.Clicked());
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].alertID, 10000);
  EXPECT_EQ(alerts.Shown()[0].message, appsupport::AlertText(49));
  // This check keeps the text comparison above from passing on two empty strings.
  EXPECT_FALSE(alerts.Shown()[0].message.empty());
  EXPECT_TRUE(openAfterAlert);
  // The refused OK set nothing; the second one took 10 Mbit/s.
  EXPECT_EQ(hub->GetStatContext()->GetMaxBytesPerSecond(), 1250000u);
}

// ---- Preferences ----

TEST_F(HubDialogsTest, PreferencesShowTheStoredValuesAndOkStoresThePanes) {
  MakeHub();
  prefs->SetValueByKey("ask discard", 1L);
  prefs->SetValueByKey("restore windows", 0L);
  UPrefsFile::SetResumeAutoScroll(UPrefsFile::kWindowKey_PacketList, true);
  UPrefsFile::SetResumeAutoScrollSecondCount(UPrefsFile::kWindowKey_PacketList, 0);
  UPrefsFile::SetResumeAutoScroll(UPrefsFile::kWindowKey_MessageLog, false);
  UPrefsFile::SetResumeAutoScrollSecondCount(UPrefsFile::kWindowKey_MessageLog, 25);

  std::vector<SInt32> shown;
  // Turn "restore windows" and the message log's switch on, then OK.
  uitest::Clicker clicker({4, 7, 1}, [&](LWindow& dialog) {
    if (!shown.empty()) return;
    for (PaneIDT pane = 3; pane <= 8; ++pane) shown.push_back(dialog.GetValueForPaneID(pane));
  });
  hub->DoCommandPreferences();
  ASSERT_TRUE(clicker.Clicked());
  // A second count of 0 shows as 10.
  EXPECT_EQ(shown, (std::vector<SInt32>{1, 0, 1, 10, 0, 25}));

  // Pressing OK stores every pane, so the shown 10 replaces the stored 0 for the packet list's
  // seconds.
  EXPECT_EQ(KeyBytes("ask discard"), (std::vector<UInt8>{0, 0, 0, 1}));
  EXPECT_EQ(KeyBytes("restore windows"), (std::vector<UInt8>{0, 0, 0, 1}));
  EXPECT_TRUE(UPrefsFile::GetResumeAutoScroll(UPrefsFile::kWindowKey_PacketList));
  EXPECT_EQ(UPrefsFile::GetResumeAutoScrollSecondCount(UPrefsFile::kWindowKey_PacketList), 10);
  EXPECT_TRUE(UPrefsFile::GetResumeAutoScroll(UPrefsFile::kWindowKey_MessageLog));
  EXPECT_EQ(UPrefsFile::GetResumeAutoScrollSecondCount(UPrefsFile::kWindowKey_MessageLog), 25);
}

TEST_F(HubDialogsTest, PreferencesStoreNothingOnCancelAndTheLayoutsValuesOnOk) {
  struct Case {
    const char* what;
    std::vector<PaneIDT> clicks;
    bool stored;
  };
  // Cancel first changes panes 3 and 5, to show that edits are dropped; the OK case clicks nothing
  // but OK.
  for (const Case& c : {Case{"Cancel", {3, 5, 2}, false}, Case{"OK untouched", {1}, true}}) {
    SCOPED_TRACE(c.what);
    MakeHub();
    ChangeCounter counter;
    prefs->AddListener(&counter);
    uitest::Clicker clicker(c.clicks);
    hub->DoCommandPreferences();
    ASSERT_TRUE(clicker.Clicked());
    if (c.stored) {
      // Nothing was stored before: the layout's switches (the question before packets are
      // discarded on, reopening off) and 10 seconds are taken.
      EXPECT_EQ(KeyBytes("ask discard"), (std::vector<UInt8>{0, 0, 0, 1}));
      EXPECT_EQ(KeyBytes("restore windows"), (std::vector<UInt8>{0, 0, 0, 0}));
      EXPECT_EQ(UPrefsFile::GetResumeAutoScrollSecondCount(UPrefsFile::kWindowKey_MessageLog), 10);
      // Six broadcasts come out, one for each of the six values the dialog shows.
      EXPECT_EQ(counter.changes, 6);
    } else {
      EXPECT_TRUE(KeyBytes("ask discard").empty());
      EXPECT_TRUE(KeyBytes("restore windows").empty());
      // Cancel must leave the store untouched and broadcast nothing.
      EXPECT_EQ(counter.changes, 0);
    }
    hub.reset();
    prefs.reset();
  }
}

// ---- Protocol information ----

// What one protocol-information dialog showed.
struct SInfoShown {
  std::string title, longName, text, nextTitle;
  bool stopVisible = false;
  // textHeight is the height the static text reports for its text; paneHeight is the frame height
  // it was given.
  SInt16 textHeight = 0, paneHeight = 0;
};

class ProtocolInfoTest : public HubDialogsTest {
 protected:
  void SetUp() override {
    HubDialogsTest::SetUp();
    // If the protocol table cannot be loaded, the test stops here, before any ID is looked up.
    ASSERT_TRUE(UTierkeyUtils::InitTierkeyUtils());
  }

  // The first ID whose short name is the given one.
  static UInt16 IDNamed(const std::string& name) {
    // The scan covers IDs 1 to 0xFFFE in order. A missing name is reported as a failure, and 0 is
    // returned.
    for (UInt32 id = 1; id < 0xFFFF; ++id) {
      // The buffer holds one byte more than the longest name, for the terminator. It starts empty,
      // so a failed lookup never matches a name.
      char text[UTierkeyUtils::kMaxNameLength + 1] = "";
      if (UTierkeyUtils::GetShortName(UInt16(id), text) && name == text) return UInt16(id);
    }
    ADD_FAILURE() << "no protocol named " << name;
    return 0;
  }
  static std::string Description(UInt16 id) {
    char text[UTierkeyUtils::kMaxDescriptionLength + 1] = "";
    // The call's result is ignored; an ID with no description gives the empty string, because the
    // buffer started empty.
    UTierkeyUtils::GetDescription(id, text);
    return text;
  }

  // The dialogs shown for the IDs while the clicks last; outClicked tells whether all
  // clicks were used.
  std::vector<SInfoShown> Run(std::vector<unsigned short> ids, std::vector<PaneIDT> clicks, bool& outClicked) {
    std::vector<SInfoShown> shown;
    // One record is made per callback call. With one click per dialog, that is one record per
    // dialog shown.
    uitest::Clicker clicker(clicks, [&](LWindow& dialog) {
      SInfoShown s;
      Str255 title;
      dialog.GetDescriptor(title);
      s.title = Text(title);
      s.longName = Descriptor(dialog, 3);
      s.text = Descriptor(dialog, 4);
      s.nextTitle = Descriptor(dialog, 1);
      s.stopVisible = dialog.FindPaneByID(2)->IsVisible();
      // Pane 4 is taken to be an LStaticText; its height tag gives the measured height of the
      // text.
      auto* text = dynamic_cast<LStaticText*>(dialog.FindPaneByID(4));
      text->GetDataTag(0, LStaticText::kTextHeightTag, sizeof s.textHeight, &s.textHeight);
      SDimension16 frame;
      text->GetFrameSize(frame);
      s.paneHeight = frame.height;
      shown.push_back(s);
    });
    CQuibSetup::DoProtocolInfo(long(ids.size()), ids.data());
    outClicked = clicker.Clicked();
    return shown;
  }
};

TEST_F(ProtocolInfoTest, OneDialogPerIDAndOnlyTheLastOneEndsTheSeries) {
  const UInt16 http = IDNamed("HTTP"), ssh = IDNamed("SSH");
  const UInt16 unknown = 0xFFFE;
  ASSERT_FALSE(Description(http).empty());
  ASSERT_NE(Description(http), Description(ssh));
  ASSERT_TRUE(Description(unknown).empty());

  bool clicked = false;
  const std::vector<SInfoShown> shown = Run({http, unknown, ssh}, {1, 1, 1}, clicked);
  EXPECT_TRUE(clicked);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].title, "HTTP");
  EXPECT_EQ(shown[0].longName, "Hypertext Transfer Protocol");
  EXPECT_EQ(shown[0].text, Description(http));
  // An unknown ID shows an empty title and a fallback text from string list 2001.
  EXPECT_EQ(shown[1].title, "");
  EXPECT_EQ(shown[1].text, appsupport::IndString(2001, 26));
  EXPECT_EQ(shown[2].title, "SSH");
  EXPECT_EQ(shown[2].text, Description(ssh));
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(i);
    const bool last = i + 1 == shown.size();
    EXPECT_EQ(shown[i].stopVisible, !last);
    // Only the last dialog hides Stop and retitles its next button with entry 25, which marks the
    // end of the series.
    EXPECT_EQ(shown[i].nextTitle == appsupport::IndString(2001, 25), last);
    // The window follows the text's height.
    EXPECT_GT(shown[i].textHeight, 0);
    EXPECT_EQ(shown[i].paneHeight, shown[i].textHeight);
  }
}

TEST_F(ProtocolInfoTest, StopInTheFirstDialogEndsTheSeries) {
  const UInt16 http = IDNamed("HTTP");
  // `clicked` starts as true, so a false result can only come from Run.
  bool clicked = true;
  // Spare clicks would go to a second dialog, were there one.
  const std::vector<SInfoShown> shown = Run({http, http, http}, {2, 1, 1}, clicked);
  EXPECT_FALSE(clicked);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].stopVisible);
  // Stop disposes of the dialog; no window is left open.
  EXPECT_EQ(GetWindowList(), nullptr) << "the dialog is gone";
}

}  // namespace
