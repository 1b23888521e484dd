// The packet list's commands that pass its rows on or change how it shows them: the
// options dialog, adding names, making filters, protocol information and finding in
// the decoded text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "decode/CDecodeManager.h"
#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/IFilterManagerUI.h"
#include "names/CNameTable.h"
#include "names/INameTableUI.h"
#include "platform/files/Files.h"
#include "platform/ppgui/LGAColorSwatchControl.h"
#include "statviews/StatListHooks.h"
#include "tests/windows/WindowsTestSupport.h"
#include "ui/CheckboxListView.h"
#include "ui/UKitchenSink.h"
#include "windows/CPacketWindow.h"

namespace {

using frames::Bytes;
using wintest::kBaseTime;

// Host n gets the six-byte hardware address {0x02, 0, 0, 0, 0, n}, so Mac(9) is 02:00:00:00:00:09,
// and every host number used in these tests gives a distinct address.
Bytes Mac(UInt8 host) { return {0x02, 0, 0, 0, 0, host}; }

// A frame between hosts 10.0.0.a and 10.0.0.b, each with its own hardware address.
Bytes Frame(UInt8 a, UInt8 b, UInt8 ipProtocol, const Bytes& transport) {
  // Both layers take their addresses from the same host numbers, so a and b name one machine each
  // on the IP and Ethernet layers; 0x0800 is the IPv4 EtherType. The AddName expectations show a
  // is the sender, since row 3 adds only host 2's addresses.
  return frames::EthernetII(0x0800, frames::IPv4(ipProtocol, transport, {10, 0, 0, a}, {10, 0, 0, b}), Mac(b), Mac(a));
}
Bytes Tcp(UInt8 a, UInt8 b, UInt16 sport, UInt16 dport) { return Frame(a, b, 6, frames::Tcp(sport, dport)); }
Bytes Udp(UInt8 a, UInt8 b, UInt16 sport, UInt16 dport) { return Frame(a, b, 17, frames::Udp(sport, dport)); }

// The address spec the name dialogs should receive for 10.0.0.host, compared with what
// RecordingNameDialogs records.
CMediaSpec Ip(UInt8 host) {
  const UInt8 bytes[4] = {10, 0, 0, host};
  return CMediaSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, 0, bytes);
}
// Built from the same Mac bytes the frames carry, so it matches the hardware address the list
// reads from a row.
CMediaSpec Hardware(UInt8 host) {
  const Bytes mac = Mac(host);
  return CMediaSpec(kMediaSpecClass_Address, kMediaSpecType_EthernetAddr, 0, mac.data());
}

// Name dialogs that record what they were opened for and cancel.
class RecordingNameDialogs : public INameTableUI {
 public:
  // Installs itself as the current name UI and keeps the one it replaced; the destructor puts that
  // back, so the substitution lasts exactly as long as the object and nested instances must end in
  // reverse order.
  RecordingNameDialogs() : mPrevious(&INameTableUI::Get()) { SetCurrent(this); }
  ~RecordingNameDialogs() override { SetCurrent(mPrevious); }
  void BeginProgress(const std::string&, UInt32, UInt32) override {}
  void SetProgress(UInt32) override {}
  void EndProgress() override {}
  // Reports that no lookup finished and that dialogs exist; the progress calls above do nothing.
  bool WaitForLookup(const std::function<bool()>&) override { return false; }
  bool HasDialogs() const override { return true; }
  // Appends each request in call order, so tests can check both which addresses were offered and
  // that none was offered twice; returning false leaves the entry unsaved.
  bool EditEntry(CNameTable&, SNameTableEntry& entry, UInt8 title) override {
    opened.emplace_back(entry.fSpec, title);
    return false;
  }
  std::vector<std::pair<CMediaSpec, UInt8>> opened;

 private:
  INameTableUI* mPrevious;
};

// Filter dialogs answered from a script (then OK), counting the dialogs.
class ScriptedFilterDialogs : public IFilterManagerUI {
 public:
  // Answers are consumed in order, one per dialog; the previous filter UI is saved first and
  // restored by the destructor.
  explicit ScriptedFilterDialogs(std::vector<long> inAnswers)
      : mAnswers(std::move(inAnswers)), mPrevious(CFilterManager::GetUserInterface()) {
    CFilterManager::SetUserInterface(this);
  }
  ~ScriptedFilterDialogs() override { CFilterManager::SetUserInterface(mPrevious); }
  // dialogs counts every call, including those past the script's end, which return 900. With {900,
  // msg_Cancel} the first dialog gets 900, the second msg_Cancel and any third 900 again.
  long RunFilterDialog(CFilterManager&, CFilter&, CNameTable*) override {
    const size_t at = size_t(dialogs++);
    return at < mAnswers.size() ? mAnswers[at] : 900;
  }
  // The window, list and file calls do nothing, and both file prompts report that no file was
  // chosen.
  void ShowFilterWindow(CFilterManager&) override {}
  void ObeyFilterListCommand(CommandT, void*) override {}
  void ClearFilterListSelection() override {}
  bool AskOpenFilterFile(FSSpec&) override { return false; }
  bool AskSaveFilterFile(FSSpec&, bool&) override { return false; }
  int dialogs = 0;

 private:
  std::vector<long> mAnswers;
  IFilterManagerUI* mPrevious;
};

class PacketListCommandsTest : public wintest::WindowsTest {
 protected:
  // Puts back the hooks copied when the fixture was built and shuts the decode manager down, since
  // several tests load decoders; both happen before the base teardown.
  void TearDown() override {
    StatListHooks::Hooks() = mSavedHooks;
    CDecodeManager::Kill();
    wintest::WindowsTest::TearDown();
  }

  // Writes the frames, makes their rows and makes the list the target.
  void Rows(const std::vector<Bytes>& inFrames) {
    // Frame times start one step after kBaseTime and rise by 1000 per frame, so each row has its
    // own increasing time.
    UInt64 time = kBaseTime;
    for (const Bytes& frame : inFrames) Write(frame, time += 1000);
    Idle();
    ASSERT_EQ(List().GetCount(), SInt32(inFrames.size()));
    // The list must be the target: the command-status test shows the row commands go off once no
    // commander is target.
    LCommander::SwitchTarget(&List());
  }
  // Rows are numbered from 1; the old selection is cleared first, so an empty vector leaves
  // nothing selected.
  void Select(const std::vector<SInt32>& inRows) {
    List().UnselectAllCells();
    for (SInt32 row : inRows) List().SelectCell(row);
  }
  // Only the enabled flag is returned; the mark and name outputs are scratch.
  bool Enabled(CommandT inCommand) {
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    List().FindCommandStatus(inCommand, enabled, usesMark, mark, name);
    return enabled;
  }
  // Column IDs in the order the header shows them, which the options tests compare after each
  // change.
  std::vector<UInt8> HeaderColumns() {
    std::vector<UInt8> ids;
    for (const auto& column : List().CreateColumnInfoVector()) ids.push_back(CTableView::PropertyToColumnID(column.mPropertyID));
    return ids;
  }
  // The rows a registered filter selects, starting from no selection.
  std::vector<SInt32> RowsOf(FILTER_ID inID) {
    // A failed lookup leaves filter null and is reported by EXPECT_TRUE, so the guard below skips
    // SelectRelated and an empty row list comes back.
    CFilter* filter = nullptr;
    EXPECT_TRUE(hub->GetFilterManager()->FilterIDToFilter(inID, filter));
    List().UnselectAllCells();
    if (filter != nullptr) List().SelectRelated(*filter);
    return uitest::SelectedRows(List());
  }

  // Copied when the fixture is built, before any test replaces a hook.
  SStatListHooks mSavedHooks = StatListHooks::Hooks();
};

// ---- Which commands are on ----

TEST_F(PacketListCommandsTest, TheCommandsThatTakeRowsNeedASelectionAndTheTarget) {
  OpenWindow();
  Rows({Tcp(1, 9, 1000, 80), Tcp(9, 1, 80, 1000)});
  // A hook that ignores its input is enough to let the protocol information command turn on.
  StatListHooks::Hooks().protocolInfo = [](long, unsigned short*) {};
  struct Case {
    CommandT command;
    // Expected enabled state with no row selected, with row 2 selected, and with row 2 still
    // selected but no target.
    bool none, selected, notTarget;
  };
  const Case cases[] = {
      {CPacketListView::cmd_ViewOptions, true, true, false},
      {CPacketListView::cmd_AddName, false, true, false},
      {CPacketListView::cmd_MakeFilter, false, true, false},
      {CPacketListView::cmd_ProtocolInfo, false, true, false},
  };
  for (const Case& c : cases) {
    // Labels each case with the four bytes of its command code read as characters.
    SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.command), 4));
    LCommander::SwitchTarget(&List());
    Select({});
    EXPECT_EQ(Enabled(c.command), c.none);
    Select({2});
    EXPECT_EQ(Enabled(c.command), c.selected);
    // Row 2 stays selected here, so this last check depends only on the target.
    LCommander::SwitchTarget(nullptr);
    EXPECT_EQ(Enabled(c.command), c.notTarget);
  }
  // Without anything to show the protocol information in, that command is off.
  LCommander::SwitchTarget(&List());
  StatListHooks::Hooks().protocolInfo = nullptr;
  EXPECT_FALSE(Enabled(CPacketListView::cmd_ProtocolInfo));
}

// ---- Options dialog ----

TEST_F(PacketListCommandsTest, TheOptionsDialogChangesMarksColoursAndColumnsAndStoresThemAtOnce) {
  OpenWindow();
  Rows({Tcp(1, 9, 1000, 80)});
  // The columns shown by default, in header order.
  ASSERT_EQ(HeaderColumns(), (std::vector<UInt8>{1, 2, 6, 11, 13, 16, 17}));
  std::vector<std::string> shownMarks;
  std::vector<long> shownTicks;
  uitest::Clicker ok(1, [&](LWindow& dialog) {
    // What the dialog starts with.
    for (PaneIDT pane : CPacketListView::kOptionsFlagChars) {
      shownMarks.push_back(UKitchenSink::GetDescriptorForPaneID(dialog, pane));
    }
    auto* columns = dynamic_cast<CCheckboxListView*>(dialog.FindPaneByID(CPacketListView::kOptionsColumns));
    ASSERT_NE(columns, nullptr);
    for (long row = 1; row <= columns->GetCount(); ++row) {
      if (columns->IsCheckboxChecked(row, 0)) shownTicks.push_back(row);
    }
    // The user's changes: new CRC and trigger marks, a new error colour, the size
    // column off and the time-delta column on.
    UKitchenSink::SetDescriptorForPaneID(dialog, 200202, "!");
    UKitchenSink::SetDescriptorForPaneID(dialog, 200210, "*");
    dynamic_cast<LGAColorSwatchControl*>(dialog.FindPaneByID(CPacketListView::kOptionsErrorColour))
        ->SetSwatchColor(RGBColor{0x1100, 0x2200, 0x3300});
    // Column 11 is removed and column 14 is added at the right end rather than at its place among
    // the IDs, as the header check below shows.
    columns->SetCheckboxChecked(false, 11, 0);
    columns->SetCheckboxChecked(true, 14, 0);
  });
  List().ObeyCommand(CPacketListView::cmd_ViewOptions, nullptr);
  ASSERT_TRUE(ok.Clicked());
  EXPECT_EQ(shownMarks, (std::vector<std::string>{"\xA5", "C", "F", "R", "O", "T"}));
  EXPECT_EQ(shownTicks, (std::vector<long>{1, 2, 6, 11, 13, 16, 17}));

  EXPECT_EQ(HeaderColumns(), (std::vector<UInt8>{1, 2, 6, 13, 16, 17, 14}));
  EXPECT_EQ(List().GetOptions().flagChar[1], '!');
  EXPECT_EQ(List().GetOptions().flagChar[5], '*');
  // The swatch's 16-bit channels 0x1100, 0x2200 and 0x3300 are kept as their high bytes with red
  // lowest: 0x11 | 0x22 << 8 | 0x33 << 16 = 0x332211.
  EXPECT_EQ(List().GetOptions().flagColor[1], 0x332211u);
  EXPECT_EQ(List().GetOptions().flagColor[5], 0x8F0390u) << "an unchanged swatch keeps its colour";

  // Stored at once: a window opened now shows the same, with no target change between.
  SPacketListViewOptions stored;
  // The decode starts from default options and then takes over whatever the stored bytes hold.
  stored.InitOptions();
  Handle h = nullptr;
  ASSERT_EQ(prefs->ReadPreferences(SPacketListViewOptions::kResType, SPacketListViewOptions::kResID, &h), noErr);
  stored.Decode(std::span<const UInt8>(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h))));
  DisposeHandle(h);
  EXPECT_EQ(stored.flagChar[1], '!');
  EXPECT_EQ(stored.flagColor[1], 0x332211u);
  // Only the first seven IDs are compared, the number of columns now shown.
  EXPECT_EQ(std::vector<UInt8>(stored.columnID.begin(), stored.columnID.begin() + 7),
            (std::vector<UInt8>{1, 2, 6, 13, 16, 17, 14}));
}

// Columns ticked go to the right end of the list; the list scrolls so that the first of
// them shows, and the image keeps every column's width for the scroll bar.
TEST_F(PacketListCommandsTest, ColumnsTickedInTheOptionsDialogComeIntoView) {
  OpenWindow();
  Rows({Tcp(1, 9, 1000, 80)});
  uitest::Clicker ok(1, [&](LWindow& dialog) {
    auto* columns = dynamic_cast<CCheckboxListView*>(dialog.FindPaneByID(CPacketListView::kOptionsColumns));
    ASSERT_NE(columns, nullptr);
    // These four are appended in the order ticked, after the seven default columns.
    for (long row : {5, 9, 10, 12}) columns->SetCheckboxChecked(true, row, 0);
  });
  List().ObeyCommand(CPacketListView::cmd_ViewOptions, nullptr);
  ASSERT_TRUE(ok.Clicked());
  ASSERT_EQ(HeaderColumns(), (std::vector<UInt8>{1, 2, 6, 11, 13, 16, 17, 5, 9, 10, 12}));

  SInt32 left = 0, total = 0, added = 0;
  // left ends as the x position where column 5, the first added one, starts, and added as its
  // width; total sums every width.
  for (const CTableHeader::ColumnInfo& column : List().CreateColumnInfoVector()) {
    if (CTableView::PropertyToColumnID(column.mPropertyID) == 5) {
      left = total;
      added = column.mWidth;
    }
    total += column.mWidth;
  }
  SDimension32 image{};
  List().GetImageSize(image);
  EXPECT_EQ(image.width, total);
  SDimension16 frame{};
  List().GetFrameSize(frame);
  // Without this the list would need no scrolling and the position checks below would prove
  // nothing.
  ASSERT_GT(image.width, frame.width) << "the columns are wider than the list";
  SPoint32 position{};
  List().GetScrollPosition(position);
  // Column 5 lies wholly inside the visible span, and that span does not run past the image's
  // right edge.
  EXPECT_LE(position.h, left) << "the source port column shows";
  EXPECT_GE(position.h + frame.width, left + added);
  EXPECT_LE(position.h + frame.width, image.width);
}

TEST_F(PacketListCommandsTest, TheOptionsDialogRefusesBadMarksAndNoColumnsAndCancelChangesNothing) {
  OpenWindow();
  Rows({Tcp(1, 9, 1000, 80)});
  const SPacketListViewOptions before = List().GetOptions();
  struct Case {
    const char* what;
    std::string crcMark;
    bool untickAll;
    std::string alert;
  };
  const Case cases[] = {
      {"empty mark", "", false, "Each of these fields must hold exactly one character."},
      {"two characters", "ab", false, "Each of these fields must hold exactly one character."},
      {"no column", "C", true, "Please choose at least one column."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh script per case, so Shown holds only this case's alert.
    StAlertScript alerts;
    // OK is refused with the alert and the dialog stays open for Cancel.
    uitest::Clicker clicks({1, 2}, [&](LWindow& dialog) {
      if (dialog.FindPaneByID(200202) == nullptr) return;
      UKitchenSink::SetDescriptorForPaneID(dialog, 200202, c.crcMark);
      UKitchenSink::SetDescriptorForPaneID(dialog, 200210, "#");
      if (c.untickAll) {
        auto* columns = dynamic_cast<CCheckboxListView*>(dialog.FindPaneByID(CPacketListView::kOptionsColumns));
        for (long row = 1; row <= columns->GetCount(); ++row) columns->SetCheckboxChecked(false, row, 0);
      }
    });
    List().ObeyCommand(CPacketListView::cmd_ViewOptions, nullptr);
    EXPECT_TRUE(clicks.Clicked());
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].message, c.alert);
    // After Cancel the columns and marks are those the list started with.
    EXPECT_EQ(HeaderColumns(), (std::vector<UInt8>{1, 2, 6, 11, 13, 16, 17}));
    EXPECT_EQ(List().GetOptions().flagChar, before.flagChar);
  }
}

// ---- Names ----

TEST_F(PacketListCommandsTest, AddNameOffersEveryAddressOfTheSelectedPacketsOnceWithItsTitle) {
  OpenWindow();
  Rows({Tcp(1, 9, 1000, 80), Tcp(9, 1, 80, 1000), Tcp(2, 9, 1001, 80), Tcp(3, 4, 5, 6)});
  RecordingNameDialogs dialogs;
  // Row 2 swaps row 1's hosts, so all its addresses were already offered; row 3 shares host 9 with
  // row 1, so only its sender is new.
  Select({1, 2, 3});
  List().ObeyCommand(CPacketListView::cmd_AddName, nullptr);
  // Titles 2 and 3 go with a packet's sender's IP and hardware address, 4 and 5 with its
  // receiver's.
  const std::vector<std::pair<CMediaSpec, UInt8>> expected = {
      {Ip(1), 2}, {Hardware(1), 3}, {Ip(9), 4}, {Hardware(9), 5},  // row 1
                                                                   // row 2: the same four
      {Ip(2), 2}, {Hardware(2), 3},                                // row 3: its source only
  };
  ASSERT_EQ(dialogs.opened.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(dialogs.opened[i].first == expected[i].first) << "dialog " << i;
    EXPECT_EQ(dialogs.opened[i].second, expected[i].second) << "dialog " << i;
  }
}

// ---- Filters ----

TEST_F(PacketListCommandsTest, MakeFilterKeepsTheConfirmedConversationFiltersInBothDirections) {
  OpenWindow();
  // Rows 1, 2 and 5: one conversation both ways; 3 another port; 4 another host.
  Rows({Tcp(1, 9, 1000, 80), Tcp(9, 1, 80, 1000), Tcp(1, 9, 1001, 80), Tcp(2, 9, 1000, 80), Tcp(1, 9, 1000, 80)});
  CFilterManager& manager = *hub->GetFilterManager();
  const long before = manager.GetCount();
  {
    // Two selected rows give two dialogs: the filter from row 1 is kept and the one from row 4
    // gets msg_Cancel.
    ScriptedFilterDialogs dialogs({900, msg_Cancel});
    Select({1, 4});
    List().ObeyCommand(CPacketListView::cmd_MakeFilter, nullptr);
    EXPECT_EQ(dialogs.dialogs, 2);
  }
  ASSERT_EQ(manager.GetCount(), before + 1) << "the cancelled filter is deleted again";
  const FILTER_ID kept = manager.IndexToFilterID(manager.GetCount() - 1);
  // Row 1's filter also matches row 2 (same hosts and ports, reversed) and row 5 (a repeat), but
  // not row 3 (port 1001) or row 4 (host 2).
  EXPECT_EQ(RowsOf(kept), (std::vector<SInt32>{1, 2, 5}));

  // With physical addresses preferred the filter is made of the hardware addresses.
  List().ObeyCommand(CPacketListView::cmd_PreferPhysical, nullptr);
  {
    // Only row 4 carries host 2's hardware address, so a filter built from hardware addresses
    // selects that row alone.
    ScriptedFilterDialogs dialogs({900});
    Select({4});
    List().ObeyCommand(CPacketListView::cmd_MakeFilter, nullptr);
  }
  ASSERT_EQ(manager.GetCount(), before + 2);
  CFilter* filter = nullptr;
  ASSERT_TRUE(manager.FilterIDToFilter(manager.IndexToFilterID(manager.GetCount() - 1), filter));
  EXPECT_EQ(RowsOf(manager.IndexToFilterID(manager.GetCount() - 1)), (std::vector<SInt32>{4}));
}

TEST_F(PacketListCommandsTest, MakeFilterAsksBeforeManyRowsAndAnAbortEndsTheSeries) {
  OpenWindow();
  std::vector<Bytes> frames;
  // Source ports 2000 to 2011 make each of the twelve rows its own conversation.
  for (UInt8 i = 0; i < 12; ++i) frames.push_back(Tcp(1, 9, UInt16(2000 + i), 80));
  Rows(frames);
  CFilterManager& manager = *hub->GetFilterManager();
  const long before = manager.GetCount();
  std::vector<SInt32> all;
  for (SInt32 row = 1; row <= 12; ++row) all.push_back(row);
  Select(all);
  {
    // Answering the alert with msg_Cancel ends the command before any filter dialog opens.
    StAlertScript alerts({msg_Cancel});
    ScriptedFilterDialogs dialogs({});
    List().ObeyCommand(CPacketListView::cmd_MakeFilter, nullptr);
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].alertID, 10001);
    EXPECT_EQ(dialogs.dialogs, 0);
  }
  {
    // Go on; the third filter dialog is aborted: two filters kept, no more dialogs.
    StAlertScript alerts({900});
    // 'Abrt' from the third dialog ends the series after three of twelve rows; the first two
    // answers keep their filters.
    ScriptedFilterDialogs dialogs({900, 900, 'Abrt'});
    List().ObeyCommand(CPacketListView::cmd_MakeFilter, nullptr);
    EXPECT_EQ(dialogs.dialogs, 3);
  }
  EXPECT_EQ(manager.GetCount(), before + 2);
  {
    StAlertScript alerts;
    ScriptedFilterDialogs dialogs({});
    Select({1, 2});
    List().ObeyCommand(CPacketListView::cmd_MakeFilter, nullptr);
    EXPECT_TRUE(alerts.Shown().empty()) << "ten rows or fewer are not asked about";
    EXPECT_EQ(dialogs.dialogs, 2);
  }
}

// ---- Protocol information ----

std::vector<unsigned short> gInfoIDs;

TEST_F(PacketListCommandsTest, ProtocolInfoPassesTheTierkeyProtocolOfEverySelectedPacket) {
  OpenWindow();
  // Rows 1 and 3 are TCP to port 80; rows 2 and 4 are UDP on port 53.
  Rows({Tcp(1, 9, 1000, 80), Udp(1, 9, 53, 53), Tcp(2, 9, 1001, 80), Udp(3, 9, 53, 53)});
  gInfoIDs.clear();
  StatListHooks::Hooks().protocolInfo = [](long count, unsigned short* ids) { gInfoIDs.assign(ids, ids + count); };
  Select({1, 2, 3});
  List().ObeyCommand(CPacketListView::cmd_ProtocolInfo, nullptr);
  ASSERT_EQ(gInfoIDs.size(), 3u);
  EXPECT_NE(gInfoIDs[0], 0);
  EXPECT_EQ(gInfoIDs[0], gInfoIDs[2]) << "repeats are kept";
  EXPECT_NE(gInfoIDs[0], gInfoIDs[1]) << "HTTP over TCP and DNS over UDP differ";
  const unsigned short udp = gInfoIDs[1];
  // Row 4 alone gives one ID equal to row 2's, both being UDP port 53; assign also drops the
  // earlier three.
  Select({4});
  List().ObeyCommand(CPacketListView::cmd_ProtocolInfo, nullptr);
  EXPECT_EQ(gInfoIDs, (std::vector<unsigned short>{udp}));
}

// ---- Finding in the decoded text ----

TEST_F(PacketListCommandsTest, FindOfDecodedTextSearchesWhatTheDecodersShow) {
  FSSpec folder{};
  Boolean isDirectory = false;
  // The decoders come from the source tree and Init must report 0 before any decode can run.
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(SKELVAR_SOURCE_DIR "/decoders"), &folder, &isDirectory);
  ASSERT_EQ(CDecodeManager::Init(folder), 0);
  OpenWindow();
  // Row 3 is the only UDP frame, so only its decode holds the field searched for.
  Rows({Tcp(1, 9, 1000, 80), Tcp(9, 1, 80, 1000), Udp(1, 9, 5353, 5353), Tcp(1, 9, 1000, 80)});
  const std::string field = "Datagram";  // in the UDP decode, not in any row's text
  for (SInt32 row = 1; row <= 4; ++row) {
    EXPECT_EQ(List().GetCellString(row).find(field), std::string::npos);
  }
  // With request kind 3 the search fails and the alert is absorbed; the same bytes under kind 4
  // find row 3.
  List().Model().SetFindRequest(3, Bytes(field.begin(), field.end()), false);
  {
    StAlertScript alerts;
    EXPECT_FALSE(List().DoFindNext()) << "the row text does not hold it";
  }
  List().Model().SetFindRequest(4, Bytes(field.begin(), field.end()), false);
  Select({});
  EXPECT_TRUE(List().DoFindNext());
  EXPECT_EQ(uitest::SelectedRows(List()), (std::vector<SInt32>{3}));
  StAlertScript alerts;
  // A second search starting from row 3 finds nothing, shows one alert and leaves row 3 selected.
  EXPECT_FALSE(List().DoFindNext()) << "no later row decodes to it";
  EXPECT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(uitest::SelectedRows(List()), (std::vector<SInt32>{3}));
}

// ---- Decode pass ----

TEST_F(PacketListCommandsTest, TheDecodePassIsOfferedForSelectedRowsAndDecodesEachOne) {
  FSSpec folder{};
  Boolean isDirectory = false;
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(SKELVAR_SOURCE_DIR "/decoders"), &folder, &isDirectory);
  ASSERT_EQ(CDecodeManager::Init(folder), 0);
  OpenWindow();
  Rows({Tcp(1, 9, 1000, 80), Udp(1, 9, 5353, 5353), Tcp(2, 9, 1001, 80), Tcp(3, 9, 1002, 80)});
  Select({});
  EXPECT_FALSE(Enabled(CPacketListView::cmd_DecodePass));
  Select({2, 4});
  EXPECT_TRUE(Enabled(CPacketListView::cmd_DecodePass));
  // One thread per selected row: rows 2 and 4 give 2.
  EXPECT_EQ(List().DoMakeThreads(), 2);
  EXPECT_TRUE(List().ObeyCommand(CPacketListView::cmd_DecodePass, nullptr));
  EXPECT_EQ(uitest::SelectedRows(List()), (std::vector<SInt32>{2, 4})) << "the selection stays";
}

// ---- Go To Packet ----

// The packet number is typed into the dialog; a number with no row is refused with an
// alert and the dialog stays; a good one selects its row and decodes it in a window.
TEST_F(PacketListCommandsTest, GoToSelectsAndDecodesThePacketTypedAndRefusesANumberWithoutARow) {
  FSSpec folder{};
  Boolean isDirectory = false;
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(SKELVAR_SOURCE_DIR "/decoders"), &folder, &isDirectory);
  ASSERT_EQ(CDecodeManager::Init(folder), 0);
  OpenWindow();
  Rows({Tcp(1, 9, 1000, 80), Tcp(2, 9, 1001, 80), Tcp(3, 9, 1002, 80), Tcp(4, 9, 1003, 80), Tcp(5, 9, 1004, 80)});
  // Row 2 selected, so the dialog starts out holding "2".
  List().SelectCell(2);
  EXPECT_TRUE(Enabled(CPacketListView::cmd_GoTo));
  // Collects every open window whose object is a decode window.
  auto decodeWindows = [] {
    std::vector<CPacketWindow*> found;
    for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) {
      if (auto* decode = dynamic_cast<CPacketWindow*>(LWindow::FetchWindowObject(w))) found.push_back(decode);
    }
    return found;
  };
  std::vector<std::string> typed;
  StAlertScript alerts;
  // The first visit types 99, which has no row, and the dialog stays up; the second types 4, which
  // is accepted.
  uitest::Clicker go({1, 1}, [&](LWindow& dialog) {
    typed.push_back(UKitchenSink::GetDescriptorForPaneID(dialog, 3));
    UKitchenSink::SetDescriptorForPaneID(dialog, 3, typed.size() == 1 ? "99" : "4");
  });
  List().ObeyCommand(CPacketListView::cmd_GoTo, nullptr);
  ASSERT_TRUE(go.Clicked());
  EXPECT_EQ(typed, (std::vector<std::string>{"2", "99"})) << "the selected packet's number is offered first";
  EXPECT_EQ(alerts.Shown().size(), 1u) << "no row for packet 99";
  EXPECT_EQ(uitest::SelectedRows(List()), (std::vector<SInt32>{4}));
  const std::vector<CPacketWindow*> windows = decodeWindows();
  ASSERT_EQ(windows.size(), 1u);
  // The decode window's super commander is the list, so its commands go on up through the list.
  EXPECT_EQ(windows[0]->GetSuperCommander(), &List());
}

}  // namespace
