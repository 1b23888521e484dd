// The packet list of a capture window over a real buffer and setup hub: its stored
// options, the text and colour of its cells, row lookups by packet number, hiding,
// selecting related packets and finding.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <chrono>
#include <string>
#include <vector>

#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/CProtocolFilterNode.h"
#include "notify/CTrigger.h"
#include "platform/toolbox/MacMemory.h"
#include "plugins/CPluginManager.h"
#include "tests/plugins/PluginTestSupport.h"
#include "platform/toolbox/Timing.h"
#include "tests/windows/WindowsTestSupport.h"
#include "ui/UAlertUtilsTesting.h"

namespace {

using wintest::kBaseTime;
using wintest::TcpFrame;

// Adds only read-back helpers to the base fixture. Opening windows, writing packets, idling and
// reading cell text all come from the base; these helpers turn the list's rows, scroll state and
// header into plain values for comparison.
class PacketListTest : public wintest::WindowsTest {
 protected:
  // Rows for the buffer's packets.
  void Fill(int count, UInt64 step = 1000) {
    // Sources cycle through hosts 1 to 3 and source ports 1000 to 1002, all going to host 9 on
    // port 80, with each stamp step microseconds after the last. For example, i = 4 writes host 2,
    // port 1001, at kBaseTime + 4000 with the default step, so packets 2 and 5 share host 2.
    for (int i = 0; i < count; ++i) {
      Write(TcpFrame(UInt8(1 + i % 3), 9, UInt16(1000 + i % 3), 80), kBaseTime + UInt64(i) * step);
    }
    // The list turns buffered packets into rows only on an idle turn, so GetCount would lag the
    // buffer without this call.
    Idle();
  }
  // Maps each row from 1 to GetCount to its buffer index. Hidden packets show up as gaps, as in
  // {0, 1, 2, 6, …} after indexes 3 to 5 are hidden.
  std::vector<SInt32> RowIndexes() {
    std::vector<SInt32> items;
    for (SInt32 row = 1; row <= List().GetCount(); ++row) items.push_back(List().RowToIndex(row));
    return items;
  }
  // The list's top row position, and whether its last row is in view.
  SInt32 Top() {
    // The vertical scroll position in image pixels; 0 means the first row is at the top of the
    // frame.
    SPoint32 position{};
    List().GetScrollPosition(position);
    return position.v;
  }
  bool EndShows() {
    SDimension16 frame{};
    List().GetFrameSize(frame);
    SDimension32 image{};
    List().GetImageSize(image);
    // The end is in view once the top plus the frame height reaches the image height. For example,
    // with an image of 2000, a frame of 300 and a top of 1700, 1700 + 300 >= 2000.
    return Top() + frame.height >= image.height;
  }
  std::vector<UInt8> HeaderColumns() {
    std::vector<UInt8> ids;
    // Converts each header column's property ID back to the list's column ID, in the order the
    // header shows them.
    for (const auto& column : List().CreateColumnInfoVector()) ids.push_back(CTableView::PropertyToColumnID(column.mPropertyID));
    return ids;
  }
};

TEST_F(PacketListTest, AFreshStoreShowsTheDefaultColumnsAndAChangedSetIsStoredAndShownAgain) {
  OpenWindow();
  // With a fresh store the list shows seven columns, the defaults.
  EXPECT_EQ(HeaderColumns(), (std::vector<UInt8>{1, 2, 6, 11, 13, 16, 17}));
  const SPacketListViewOptions& options = List().GetOptions();
  EXPECT_EQ(options.columnWidth[0], 59);
  EXPECT_EQ(options.columnWidth[6], 336);
  EXPECT_EQ(options.colorMode, 1);
  EXPECT_EQ(options.timeMode, 1);
  EXPECT_EQ(options.timePrecision, 1);
  EXPECT_EQ(options.showNames, 1);
  EXPECT_EQ(options.preferLogical, 1);

  // Seventeen columns: every one but the plug-in name.
  for (UInt8 id = 1; id <= 16; ++id) {
    // Inserts columns 3, 4, 5, 7, 8, 9, 10, 12, 14 and 15 at the end. Ten new columns plus the
    // seven defaults make 17, and 18 is never inserted.
    if (id != 1 && id != 2 && id != 6 && id != 11 && id != 13 && id != 16) List().InsertColumn(id, -1);
  }
  // Switches time precision to milliseconds; after the reopen the stored value must read 2.
  List().ObeyCommand('TMil', nullptr);
  // Closing and reopening makes the columns and options below come from the store rather than from
  // the live list.
  CloseWindow();
  OpenWindow();
  const std::vector<UInt8> shown = HeaderColumns();
  EXPECT_EQ(shown.size(), 17u);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 18), 0);
  EXPECT_EQ(List().GetOptions().timePrecision, 2);
}

TEST_F(PacketListTest, AShortOrDamagedStoredBlockKeepsTheDefaultsForWhatItLacks) {
  SPacketListViewOptions options;
  options.InitOptions();
  options.colorMode = 5;
  options.flagChar[1] = 'X';
  const auto bytes = options.Encode();
  // The encoded block is 94 bytes. Column widths start at byte 0 as big-endian 16-bit values,
  // column IDs start at byte 64 and the colour mode sits at byte 89.
  ASSERT_EQ(bytes.size(), 94u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 59);        // first column width, big-endian
  EXPECT_EQ(bytes[64], 1);        // first column ID
  EXPECT_EQ(bytes[82], 0xA5);     // bullet for 802.3
  EXPECT_EQ(bytes[89], 5);        // colour mode

  SPacketListViewOptions read;
  read.InitOptions();
  // A 40-byte block still covers the width of column 6 at bytes 12 and 13. Every field past byte
  // 40 keeps the value InitOptions gave it.
  read.Decode(std::span<const UInt8>(bytes.data(), 40));  // widths and part of the colours
  EXPECT_EQ(read.columnWidth[6], 336);
  EXPECT_EQ(read.colorMode, 1);   // beyond the block: the default stays
  read.Decode(bytes);
  EXPECT_EQ(read.colorMode, 5);
  EXPECT_EQ(read.flagChar[1], 'X');
}

TEST_F(PacketListTest, CellsShowNumberFlagsSizeAddressesPortsAndTimes) {
  OpenWindow();
  List().ObeyCommand(CPacketListView::cmd_ShowNames, nullptr);  // addresses as text
  Write(TcpFrame(1, 2, 1025, 80), kBaseTime + 1500, kPacketFlag_CRCError | kPacketFlag_Runt);
  Write(TcpFrame(2, 1, 80, 1025), kBaseTime + 2002500, kPacketFlag_Trigger);
  Write(TcpFrame(1, 2, 1025, 80), kBaseTime + 62002500, 0x80 | kPacketFlag_RouteInfo | kPacketFlag_Oversize);
  Idle();
  ASSERT_EQ(List().GetCount(), 3);

  struct Case {
    long row;
    UInt8 column;
    std::string text;
  };
  // Column 14 is the time since the previous row. Row 2 is 2002500 − 1500 = 2001000 µs, shown as
  // "02.001000". Row 3 is 62002500 − 2002500 = 60000000 µs, shown as "01:00.000000".
  const Case cases[] = {
      {1, 1, "1"},
      {3, 1, "3"},
      {1, 10, "CR"},
      {2, 10, "T"},
      {3, 10, "\xA5O"},  // route information has no mark; oversize still shows
      {1, 11, "64"},
      {1, 14, ""},
      {2, 14, "02.001000"},
      {3, 14, "01:00.000000"},
      {1, 12, "01/01/2026"},
      {1, 13, "00:00:00.001500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.column));
    EXPECT_EQ(Cell(c.row, c.column), c.text);
  }
  // Addresses and ports have their text forms; the logical address is preferred.
  EXPECT_NE(Cell(1, 2).find("10.0.0.1"), std::string::npos);
  EXPECT_NE(Cell(1, 6).find("10.0.0.2"), std::string::npos);
  EXPECT_NE(Cell(2, 2).find("10.0.0.2"), std::string::npos);
  EXPECT_NE(Cell(1, 5).find("1025"), std::string::npos);
  EXPECT_NE(Cell(1, 9).find("80"), std::string::npos);
  List().ObeyCommand(CPacketListView::cmd_PreferPhysical, nullptr);
  EXPECT_NE(Cell(1, 2).find("66"), std::string::npos) << Cell(1, 2);

  // Time since the previous row, in milliseconds; since the buffer's start.
  List().ObeyCommand('TRel', nullptr);
  List().ObeyCommand('TMil', nullptr);
  EXPECT_EQ(Cell(1, 13), "");
  EXPECT_EQ(Cell(2, 13), "02.001");
  buffer->SetStartTime(kBaseTime);
  // Measured from the buffer start, row 3 is at 62002.5 ms, and the expected text shows the half
  // millisecond rounding up to "01:02.003".
  List().ObeyCommand('TSes', nullptr);
  EXPECT_EQ(Cell(3, 13), "01:02.003");
}

TEST_F(PacketListTest, FlagColoursMarkErrorsThenTriggers) {
  OpenWindow();
  Write(TcpFrame(1, 2, 1, 2), kBaseTime, kPacketFlag_CRCError | kPacketFlag_Runt);
  Write(TcpFrame(1, 2, 1, 2), kBaseTime, kPacketFlag_Trigger);
  Write(TcpFrame(1, 2, 1, 2), kBaseTime, kPacketFlag_Trigger | kPacketFlag_FrameError);
  Write(TcpFrame(1, 2, 1, 2), kBaseTime, 0);
  Idle();
  List().ObeyCommand('CFlg', nullptr);
  // Row 3 carries both a trigger and a frame error yet gets row 1's colour, so the error colour
  // wins over the trigger colour. Row 4 has no flags and gets 0.
  const UInt32 expected[] = {0x0F01CB, 0x8F0390, 0x0F01CB, 0};
  for (SInt32 row = 1; row <= 4; ++row) {
    CPacket packet = buffer->GetPacket(row - 1, false);
    // Nothing is hidden, so the row's buffer index is row − 1.
    EXPECT_EQ(List().Model().RowColour(packet, row - 1), expected[row - 1]) << "row " << row;
  }
  Boolean enabled = false, usesMark = false;
  UInt16 mark = 0;
  Str255 name;
  List().FindCommandStatus('CFlg', enabled, usesMark, mark, name);
  // The active colour mode's menu item carries a nonzero mark and the other modes' items carry
  // none.
  EXPECT_EQ(mark, 19);
  List().FindCommandStatus('CSrc', enabled, usesMark, mark, name);
  EXPECT_EQ(mark, 0);
}

TEST_F(PacketListTest, RowLookupsByNumberSkipHiddenPacketsAndFollowAWrap) {
  OpenWindow();
  Fill(10);
  // Hide packets 4 to 6.
  for (SInt32 row = 4; row <= 6; ++row) List().SelectCell(row);
  LCommander::SwitchTarget(&List());
  List().ObeyCommand(CPacketListView::cmd_HideSelected, nullptr);
  ASSERT_EQ(RowIndexes(), (std::vector<SInt32>{0, 1, 2, 6, 7, 8, 9}));
  for (SInt32 i : {3, 4, 5}) EXPECT_TRUE(buffer->GetPacket(i, false).TestStatus(kPacketStatus_Hidden));

  struct Case {
    long number;
    long row, next, previous;
  };
  // Packet 5 is hidden and so has no row; its neighbours are row 4 (packet 7) and row 3. Packet 11
  // is past the buffer, and only its previous row exists.
  const Case cases[] = {
      {1, 1, 2, 0}, {3, 3, 4, 2}, {5, 0, 4, 3}, {7, 4, 5, 3}, {10, 7, 0, 6}, {11, 0, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("packet " + std::to_string(c.number));
    EXPECT_EQ(List().PacketNumberToCellIndex(c.number), c.row);
    EXPECT_EQ(List().GetNextCell(c.number), c.next);
    EXPECT_EQ(List().GetPreviousCell(c.number), c.previous);
  }

  // Unhiding restores every row in buffer order and clears the mark.
  List().ObeyCommand(CPacketListView::cmd_UnhideAll, nullptr);
  EXPECT_EQ(RowIndexes(), (std::vector<SInt32>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  for (SInt32 i = 0; i < 10; ++i) EXPECT_FALSE(buffer->GetPacket(i, false).TestStatus(kPacketStatus_Hidden));

  // After a wrap row 1 holds index 0 and shows the rollover count plus 1.
  window->BroadcastMessage(CPacketBufferView::msg_Wrap, window);
  buffer->WrapBuffer();
  Fill(2);
  EXPECT_EQ(RowIndexes(), (std::vector<SInt32>{0, 1}));
  // After the wrap, row numbering restarts at index 0 while packet numbers carry on. A packet's
  // number is rollover + index + 1, so the second row is rollover + 2.
  EXPECT_EQ(Cell(1, 1), std::to_string(buffer->GetRollover() + 1));
  EXPECT_EQ(List().PacketNumberToCellIndex(long(buffer->GetRollover() + 2)), 2);
}

TEST_F(PacketListTest, HidingIsRefusedWhileCapturingAndHideUnselectedKeepsTheSelection) {
  OpenWindow();
  Fill(6);
  LCommander::SwitchTarget(&List());
  List().SelectCell(2);
  List().SelectCell(5);
  Boolean enabled = false, usesMark = false;
  UInt16 mark = 0;
  Str255 name;
  // While hiding is locked, the hide command is disabled.
  List().LockHide();
  List().FindCommandStatus(CPacketListView::cmd_HideSelected, enabled, usesMark, mark, name);
  EXPECT_FALSE(enabled);
  List().UnlockHide();
  List().FindCommandStatus(CPacketListView::cmd_HideUnselected, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  List().ObeyCommand(CPacketListView::cmd_HideUnselected, nullptr);
  // Hide Unselected leaves only the selected rows 2 and 5, which are indexes 1 and 4. The
  // selection stays on them.
  EXPECT_EQ(RowIndexes(), (std::vector<SInt32>{1, 4}));
  EXPECT_EQ(List().GetSelectedCellCount(), 2);
  // The statistics start again from the visible rows.
  View().ProcessPackets(-1);
  EXPECT_EQ(View().GetProcessedCount(), 2u);
}

// The list follows arriving rows only while automatic scrolling is on: off in a new
// list, turned on (scrolling to the end at once) and off again by its command.
TEST_F(PacketListTest, ArrivingRowsAreFollowedOnlyWhileAutomaticScrollingIsOn) {
  OpenWindow();
  auto arrive = [&](int count) {
    for (int i = 0; i < count; ++i) Write(TcpFrame(1, 2, 3, 4), kBaseTime);
    Idle();
    // The signed difference keeps the wait correct across a wrap of the tick counter. Waiting one
    // tick past the paint delay lets the second Idle paint the pending rows.
    const UInt32 wait = TickCount() + CPacketListView::kNewRowsPaintTicks + 1;
    while (SInt32(TickCount() - wait) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Idle();
  };
  auto mark = [&] {
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name;
    List().FindCommandStatus(CPacketListView::cmd_AutoScroll, enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    return mark;
  };
  EXPECT_FALSE(List().GetAutoScroll());
  EXPECT_EQ(mark(), 0);
  arrive(200);
  ASSERT_EQ(List().GetCount(), 200);
  // With automatic scrolling off, 200 rows leave the top where it started.
  EXPECT_EQ(Top(), 0);
  EXPECT_FALSE(EndShows());

  List().ObeyCommand(CPacketListView::cmd_AutoScroll, nullptr);
  EXPECT_TRUE(List().GetAutoScroll());
  EXPECT_NE(mark(), 0);
  EXPECT_TRUE(EndShows());
  arrive(200);
  EXPECT_TRUE(EndShows());
  // The position reached while following, which must hold once scrolling is off again.
  const SInt32 followed = Top();

  List().ObeyCommand(CPacketListView::cmd_AutoScroll, nullptr);
  EXPECT_FALSE(List().GetAutoScroll());
  EXPECT_EQ(mark(), 0);
  arrive(200);
  EXPECT_EQ(List().GetCount(), 600);
  EXPECT_EQ(Top(), followed);
  EXPECT_FALSE(EndShows());
}

TEST_F(PacketListTest, FastArrivalsFollowTheEndAFewTimesASecondWithEveryRowThereAtOnce) {
  OpenWindow();
  List().SetAutoScroll(true);
  for (int i = 0; i < 200; ++i) Write(TcpFrame(1, 2, 3, 4), kBaseTime);
  const UInt32 start = TickCount();
  // An empty event record is enough to give the view one idle turn.
  View().SpendTime(EventRecord{});
  ASSERT_EQ(List().GetCount(), 200);
  EXPECT_TRUE(EndShows());
  const SInt32 before = Top();
  // More rows at once: they are rows at once, and the list follows them no later than
  // the next idle turn after a tenth of a second.
  for (int i = 0; i < 200; ++i) Write(TcpFrame(1, 2, 3, 4), kBaseTime);
  View().SpendTime(EventRecord{});
  // The no-move check applies only if less than the paint delay has passed since the first turn.
  // On a slow run the interval may already be over, and the list may rightly have moved.
  const bool quick = TickCount() - start < CPacketListView::kNewRowsPaintTicks;
  EXPECT_EQ(List().GetCount(), 400);
  if (quick) {
    EXPECT_EQ(Top(), before) << "moved again within a tenth of a second";
  }
  const UInt32 wait = TickCount() + CPacketListView::kNewRowsPaintTicks + 1;
  while (SInt32(TickCount() - wait) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Idle();
  EXPECT_TRUE(EndShows());
  EXPECT_GT(Top(), before);
}

TEST_F(PacketListTest, SelectRelatedTakesTheConversationInBothDirections) {
  OpenWindow();
  Write(TcpFrame(1, 2, 1025, 80), kBaseTime);  // 1: the conversation
  Write(TcpFrame(2, 1, 80, 1025), kBaseTime);  // 2: its answer
  Write(TcpFrame(1, 2, 1026, 80), kBaseTime);  // 3: another port
  Write(TcpFrame(1, 3, 1025, 80), kBaseTime);  // 4: another host
  // Same hosts and ports as packet 1 but a different protocol, so it is not related.
  Write(frames::EthernetII(0x0800, frames::IPv4(17, frames::Udp(1025, 80), {10, 0, 0, 1}, {10, 0, 0, 2})),
        kBaseTime);                             // 5: UDP
  Write(TcpFrame(1, 2, 1025, 80), kBaseTime);  // 6: the conversation again
  Idle();
  List().SelectCell(1);
  CMediaSpec source, destination, protocol, sourcePort, destinationPort;
  CPacket first = buffer->GetPacket(0, false);
  ASSERT_TRUE(first.GetSrcLogical(source) && first.GetDestLogical(destination));
  first.GetProtocol(protocol);
  first.GetSrcPort(sourcePort);
  first.GetDestPort(destinationPort);
  List().UnselectAllCells();
  // Three packets match: 1, its reply 2 with addresses and ports swapped, and 6. Packets 3, 4 and
  // 5 each differ in port, host or protocol.
  EXPECT_EQ(List().SelectRelated(&source, &destination, &protocol, &sourcePort, &destinationPort), 3);
  std::vector<SInt32> selected;
  SInt32 row = 0;
  // The selection is read by walking from the first selected row to each next one until none is
  // left.
  if (List().GetFirstSelectedCell(row)) {
    do selected.push_back(row);
    while (List().GetNextSelectedCell(row));
  }
  EXPECT_EQ(selected, (std::vector<SInt32>{1, 2, 6}));

  // Nothing to relate by selects nothing.
  List().UnselectAllCells();
  CMediaSpec none;
  // Empty specs match no packet.
  EXPECT_EQ(List().SelectRelated(&none, &none, &none, &none, &none), 0);
  EXPECT_EQ(List().GetSelectedCellCount(), 0);
}

TEST_F(PacketListTest, FindNextStartsAfterTheSelectedRowAndReachesTheLastRow) {
  OpenWindow();
  Fill(5);
  // Packets 2 and 5 come from 10.0.0.2.
  List().Model().SetFindRequest(1, {10, 0, 0, 2}, true);
  List().SelectCell(2);
  EXPECT_TRUE(List().DoFindNext());
  SInt32 row = 0;
  ASSERT_TRUE(List().GetFirstSelectedCell(row));
  EXPECT_EQ(row, 5);
  EXPECT_EQ(List().GetSelectedCellCount(), 1);
  {
    // Captures the alert instead of showing it. Searching past row 5 finds nothing, and the
    // message is recorded.
    StAlertScript alerts;
    EXPECT_FALSE(List().DoFindNext());
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].message, "Nothing was found.");
  }
  // A failed find leaves the selection on row 5.
  List().GetFirstSelectedCell(row);
  EXPECT_EQ(row, 5);
  // The row text: columns joined by tabs, ending in a line feed.
  const std::string line = List().GetCellString(1);
  EXPECT_EQ(line.substr(0, 2), "1\t");
  EXPECT_EQ(line.back(), '\n');
  // Six tabs join the seven default columns.
  EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6);
}

}  // namespace

namespace {

// A plug-in that knows a packet only once the statistics handed it over (message 6): it
// gives "seen" for such a packet and no text for one it never got.
class SeenPlugin {
 public:
  // Builds a bundle in a new temporary folder: an Info.plist and the probe library copied in as
  // its executable. It then hooks the probe and has the manager load plug-ins from the folder.
  // Loaded is true only if the manager then holds exactly one plug-in.
  explicit SeenPlugin(CPluginManager& manager) {
    char pattern[] = "/tmp/packet-list-plugin-XXXXXX";
    // If the folder cannot be made, mLoaded stays false and the test's assertion fails.
    if (mkdtemp(pattern) == nullptr) return;
    mFolder = pattern;
    const std::string contents = mFolder + "/Seen.svp/Contents";
    std::filesystem::create_directories(contents + "/MacOS");
    std::ofstream(contents + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleExecutable</key><string>Seen</string>"
           "<key>CFBundlePackageType</key><string>SVxm</string>"
           "<key>CFBundleSignature</key><string>zkSV</string></dict></plist>\n";
    const std::string code = contents + "/MacOS/Seen";
    std::filesystem::copy_file(PLUGINS_TEST_PROBE, code);
    // Opens the copied file itself to reach the probe's state through ProbeGetState.
    mCode = dlopen(code.c_str(), RTLD_NOW);
    auto get = mCode != nullptr ? reinterpret_cast<ProbeGetStateProc>(dlsym(mCode, "ProbeGetState")) : nullptr;
    if (get == nullptr) return;
    mState = get();
    auto answer = std::make_shared<plugtest::LoadAnswer>();
    answer->name = "Seen";
    answer->attributes = QuibPlugin::kPluginAttr_Statistics | QuibPlugin::kPluginAttr_PacketText;
    answer->supported = answer->defaults = QuibPlugin::kPluginAction_Column;
    // The hook answers two messages. ProcessPacket records the packet's stamp, and GetPacketString
    // writes "seen" only for a recorded stamp, otherwise an empty string. Every message returns 0.
    plugtest::Describe(mState, answer, [this](int16_t message, QuibPlugin::PluginParamBlock* block) -> int16_t {
      if (message == QuibPlugin::kPluginMessage_ProcessPacket) {
        mSeen.insert(Stamp(block->packet.fPacket));
      } else if (message == QuibPlugin::kPluginMessage_GetPacketString) {
        std::snprintf(block->packetString.fText, 256, "%s",
                      mSeen.count(Stamp(block->packetString.fPacket)) != 0 ? "seen" : "");
      }
      return 0;
    });
    // The URL names the folder as a directory; it is released right after loading, as its creator
    // owns it.
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(mFolder.c_str()), CFIndex(mFolder.size()), true);
    manager.LoadPlugins(url);
    CFRelease(url);
    mLoaded = manager.GetPluginVector().size() == 1;
  }
  ~SeenPlugin() {
    // The manager keeps the plug-in loaded after this object is gone.
    if (mState != nullptr) mState->hook = nullptr;
    if (mCode != nullptr) dlclose(mCode);
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder);
  }
  // Not copyable, since each copy's destructor would clear the hook, close the handle and remove
  // the folder again.
  SeenPlugin(const SeenPlugin&) = delete;
  SeenPlugin& operator=(const SeenPlugin&) = delete;
  bool Loaded() const { return mLoaded; }

 private:
  static UInt64 Stamp(const QuibPlugin::PluginPacket* packet) {
    UInt64 stamp = 0;
    // Copies the eight stamp bytes with memcpy, so no alignment of fTimeStamp is assumed.
    std::memcpy(&stamp, packet->fTimeStamp, sizeof stamp);
    return stamp;
  }
  std::string mFolder;
  void* mCode = nullptr;
  ProbeState* mState = nullptr;
  std::set<UInt64> mSeen;
  bool mLoaded = false;
};

}  // namespace

TEST_F(PacketListTest, PluginTextIsAskedOnlyAfterThePluginsGotThePacket) {
  using wintest::OwnedPacket;
  SeenPlugin plugin(*hub->GetPluginManager());
  ASSERT_TRUE(plugin.Loaded());
  const frames::Bytes udp = frames::EthernetII(0x0800, frames::IPv4(17, frames::Udp(1053, 53)));
  struct Case {
    const char* name;
    bool startTrigger;  // a filter start trigger on UDP: the TCP packet before it stays out
  };
  const Case cases[] = {{"first packet of a capture", false}, {"packet that fired the start trigger", true}};
  UInt64 time = kBaseTime;  // never the same twice: the plug-in knows packets by time
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWindow();
    // The start trigger is one filter whose root matches UDP's protocol, acting as start/stop. The
    // capture therefore begins with the first UDP packet.
    if (c.startTrigger) {
      CFilterManager& filters = *hub->GetFilterManager();
      const FILTER_ID id = filters.NewFilter();
      CFilter* filter = nullptr;
      ASSERT_TRUE(filters.FilterIDToFilter(id, filter));
      auto* node = new CProtocolFilterNode;
      CMediaSpec protocol;
      ASSERT_TRUE(OwnedPacket(udp, kBaseTime).Packet().GetProtocol(protocol));
      node->SetData(protocol);
      filter->SetRootNode(node);
      CTrigger start;
      start.SetFilterTrigger(true);
      start.GetFilterPack().AddFilter(id, true);
      start.SetActionFlagSet(CTrigger::kAction_StartStop);
      window->SetTriggers(&start, nullptr);
    }
    window->DoStartCapture();
    // Without the trigger this TCP packet becomes row 1. With the trigger it arrives before
    // capture starts and gets no row.
    OwnedPacket tcp(TcpFrame(1, 2, 1025, 80), time += 1000);
    handler->ReceivePacket(&tcp.Packet());
    for (int i = 0; i < 3; ++i) {
      OwnedPacket packet(udp, time += 1000);
      handler->ReceivePacket(&packet.Packet());
      // Each row arrives on an idle turn of its own, after a quiet spell.
      const UInt32 wait = TickCount() + CPacketListView::kNewRowsPaintTicks + 1;
      while (SInt32(TickCount() - wait) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Idle();
    }
    window->DoStopCapture();
    // Three UDP rows, plus the TCP row when there is no trigger.
    ASSERT_EQ(List().GetCount(), c.startTrigger ? 3 : 4);
    // Only the packet that fired the start trigger carries the trigger flag.
    EXPECT_EQ(buffer->GetPacket(0, false).TestFlag(kPacketFlag_Trigger), c.startTrigger);
    // Each row's plug-in column shows "seen", so the list asked for text only for packets the
    // statistics had already passed to the plug-in.
    for (long row = 1; row <= List().GetCount(); ++row) EXPECT_EQ(Cell(row, 17), "seen") << "row " << row;
    // Closing gives the next case a fresh window and triggers.
    CloseWindow();
  }
}
