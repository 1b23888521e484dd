// Decode windows opened from a capture window's packet list with the stock decoders:
// the tree and the hex view following each other, stepping through the list, the hex
// pane switch, the ten-window limit, copying, re-decoding on an options change; and the
// send-packet editor storing and sending the edited bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "capture/CInterface.h"
#include "decode/CDecodeManager.h"
#include "decode/CDecodeTag.h"
#include "decode/ui/CDecodeTreeView.h"
#include "platform/files/Files.h"
#include "platform/hitoolbox/Events.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/ppgui/LBevelButton.h"
#include "platform/ppgui/LClipboard.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/LScrollerView.h"
#include "platform/ppgui/LScrollBar.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/decode/StockSamples.h"
#include "tests/support/ErrorLog.h"
#include "tests/windows/WindowsTestSupport.h"
#include "windows/CEditPacketDialog.h"
#include "windows/CPacketHexView.h"
#include "windows/CPacketWindow.h"

namespace {

using Bytes = std::vector<UInt8>;
using wintest::kBaseTime;
using wintest::TcpFrame;

FSSpec FolderSpec(const std::string& path) {
  FSSpec spec{};
  Boolean isDirectory = false;
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, &isDirectory);
  return spec;
}

std::vector<CPacketWindow*> PacketWindows() {
  std::vector<CPacketWindow*> windows;
  for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) {
    if (auto* window = dynamic_cast<CPacketWindow*>(LWindow::FetchWindowObject(w))) windows.push_back(window);
  }
  return windows;
}

std::string Title(LWindow& window) {
  Str255 title;
  window.GetDescriptor(title);
  return std::string(reinterpret_cast<const char*>(title + 1), title[0]);
}

std::vector<std::string> TreeRows(const CDecodeTreeView& tree) {
  std::vector<std::string> rows;
  for (long row = 1; row <= tree.GetCount(); ++row) rows.push_back(tree.GetDecodeItem(row)->GetItemText());
  return rows;
}

class PacketWindowTest : public wintest::WindowsTest {
 protected:
  void SetUp() override {
    wintest::WindowsTest::SetUp();
    ASSERT_EQ(CDecodeManager::Init(FolderSpec(SKELVAR_SOURCE_DIR "/decoders")), 0);
    CDecodeManager::SetContext(hub.get());
    CDecodeManager::ClearOptions(0xFF);
  }
  void TearDown() override {
    for (CPacketWindow* w : PacketWindows()) delete w;
    wintest::WindowsTest::TearDown();
  }

  // The DNS answer (without its frame check sequence, which the buffer adds), then
  // count - 1 TCP frames.
  void Fill(int count) {
    Bytes dns = decodesamples::StockSample("dns");
    dns.resize(dns.size() - 4);
    Write(dns, kBaseTime);
    for (int i = 1; i < count; ++i) Write(TcpFrame(UInt8(i), 9, UInt16(1000 + i), 80), kBaseTime + UInt64(i) * 1000);
    Idle();
  }
  void Decode(std::vector<SInt32> rows) {
    List().UnselectAllCells();
    for (SInt32 row : rows) List().SelectCell(row);
    LCommander::SwitchTarget(&List());
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name{};
    List().FindCommandStatus(CPacketListView::cmd_Decode, enabled, usesMark, mark, name);
    ASSERT_TRUE(enabled);
    ASSERT_TRUE(List().ObeyCommand(CPacketListView::cmd_Decode, nullptr));
  }
  CPacketWindow& Only() {
    std::vector<CPacketWindow*> windows = PacketWindows();
    EXPECT_EQ(windows.size(), 1u);
    return *windows.front();
  }
  static long HexStart(CPacketWindow& w) {
    long start = 0, end = 0;
    w.GetHexView()->GetSelection(start, end);
    return start;
  }
};

// Decoding row 1 opens exactly one window titled with the packet number, and the test then checks
// in both directions that selecting a tree line and clicking a byte keep the two views in step.
TEST_F(PacketWindowTest, DecodingARowOpensAWindowWhoseTreeAndBytesFollowEachOther) {
  OpenWindow();
  Fill(3);
  Decode({1});
  CPacketWindow& w = Only();
  EXPECT_EQ(Title(w), "Packet #1");
  EXPECT_TRUE(w.IsVisible());
  // The bytes are the packet's, the tree its decode down to the DNS answer.
  const Bytes frame(w.GetHexView()->GetData().begin(), w.GetHexView()->GetData().end());
  EXPECT_EQ(frame.size(), size_t(w.GetPacket().GetActualLength()));
  // Offset 12 is the start of the Ethernet type field, and its high byte is 0x08 for an IPv4
  // frame, which the DNS sample is.
  EXPECT_EQ(frame[12], 0x08);
  const std::vector<std::string> rows = TreeRows(*w.GetTreeView());
  auto has = [&](const std::string& text) {
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has("192.168.1.1"));
  EXPECT_TRUE(has("web"));
  EXPECT_TRUE(has("93.184.216.34"));

  // A decoded line marks its bytes.
  CDecodeTreeView& tree = *w.GetTreeView();
  // Offset 26 is the first byte of the IPv4 source address, so this finds the tree line that
  // covers it; a result of 0 would mean no line covers it.
  const long sourceRow = tree.GetCellNumberFromOffset(26);
  ASSERT_GT(sourceRow, 0);
  const CDecodeListItem& source = *tree.GetDecodeItem(sourceRow);
  tree.UnselectAllCells();
  tree.SelectCell(SInt32(sourceRow));
  long start = 0, end = 0;
  w.GetHexView()->GetSelection(start, end);
  // The hex selection runs from the line's data offset to its offset plus size, so the end is
  // exclusive: a four-byte address at 26 selects 26 to 30.
  EXPECT_EQ(start, long(source.GetDataOffset()));
  EXPECT_EQ(end, long(source.GetDataOffset() + source.GetDataSize()));

  // A byte under the mouse selects the line that describes it.
  SInt32 offset = 31;  // the destination IPv4 address
  w.GetHexView()->BroadcastMessage(CPacketHexView::msg_ByteClicked, &offset);
  SInt32 selected = 0;
  ASSERT_TRUE(tree.GetFirstSelectedCell(selected));
  EXPECT_EQ(selected, tree.GetCellNumberFromOffset(31));
  // Offset 31 falls inside the destination address, whose line must differ from the source line
  // selected above, so this shows the click really moved the selection.
  EXPECT_NE(selected, sourceRow);
  // A byte no line describes leaves the selection as it was.
  const SInt32 before = selected;
  // 9999 lies far past the end of the frame, so no tree line can describe it.
  offset = 9999;
  w.GetHexView()->BroadcastMessage(CPacketHexView::msg_ByteClicked, &offset);
  ASSERT_TRUE(tree.GetFirstSelectedCell(selected));
  EXPECT_EQ(selected, before);
}

// Packet 3 is hidden first, leaving list rows 1, 2 and 3 for packets 1, 2 and 4, so stepping from
// 2 must land on 4 and stepping back from 4 must land on 2.
TEST_F(PacketWindowTest, StepsThroughTheListSkippingHiddenPacketsInTheSameWindow) {
  OpenWindow();
  Fill(4);
  // Hide packet 3.
  List().UnselectAllCells();
  List().SelectCell(3);
  LCommander::SwitchTarget(&List());
  // This hides the selected row, so the list drops from four rows to three.
  List().ObeyCommand(CPacketListView::cmd_HideSelected, nullptr);
  ASSERT_EQ(List().GetCount(), 3);

  Decode({2});
  CPacketWindow& w = Only();
  ASSERT_EQ(Title(w), "Packet #2");
  // The tree is scrolled down first so that the check below can show that moving to the next
  // packet resets the scroll to the top.
  w.GetTreeView()->ScrollImageTo(0, 90, false);
  w.ListenToMessage(CPacketWindow::msg_NextPacket, nullptr);
  EXPECT_EQ(Title(w), "Packet #4");
  SPoint32 scroll{};
  w.GetTreeView()->GetScrollPosition(scroll);
  EXPECT_EQ(scroll.v, 0) << "another packet is shown from its first line";
  EXPECT_EQ(w.GetPacketNumber(), 4);
  // The list's single selection followed the window.
  SInt32 row = 0;
  ASSERT_TRUE(List().GetFirstSelectedCell(row));
  // Packet 4 sits in list row 3 because packet 3 is hidden.
  EXPECT_EQ(row, 3);
  w.ListenToMessage(CPacketWindow::msg_NextPacket, nullptr);
  // A next step at the last packet changes nothing; likewise the previous step at packet 1 below
  // stays on 1, and the same window is reused throughout.
  EXPECT_EQ(w.GetPacketNumber(), 4) << "nothing follows the last packet";
  // Two previous steps go from 4 through 2 to 1, skipping the hidden packet.
  w.ListenToMessage(CPacketWindow::msg_PreviousPacket, nullptr);
  w.ListenToMessage(CPacketWindow::msg_PreviousPacket, nullptr);
  EXPECT_EQ(w.GetPacketNumber(), 1);
  w.ListenToMessage(CPacketWindow::msg_PreviousPacket, nullptr);
  EXPECT_EQ(w.GetPacketNumber(), 1);
  EXPECT_EQ(PacketWindows().size(), 1u);
  // The bytes follow the packet.
  EXPECT_EQ(w.GetHexView()->GetDataLength(), long(w.GetPacket().GetActualLength()));

  // With two rows selected the list's selection stays where it is.
  List().UnselectAllCells();
  List().SelectCell(1);
  List().SelectCell(2);
  // The window moves from packet 1 to packet 2 while the list keeps both selected rows, because
  // the list only follows a single selection.
  w.ListenToMessage(CPacketWindow::msg_NextPacket, nullptr);
  EXPECT_EQ(w.GetPacketNumber(), 2);
  EXPECT_EQ(List().GetSelectedCellCount(), 2);
  ASSERT_TRUE(List().GetFirstSelectedCell(row));
  EXPECT_EQ(row, 1);

  // Command-Right arrow clicks the next-packet button.
  EventRecord key{};
  key.what = keyDown;
  // The key press goes to the window itself and moves it from 2 past the hidden 3 to 4.
  key.message = 0x1D;
  key.modifiers = cmdKey;
  w.HandleKeyPress(key);
  EXPECT_EQ(w.GetPacketNumber(), 4);
  // Also when the tree is the target, with a heading selected that the arrow would open.
  long heading = 1;
  // This looks for the first tree line that has children; if none has any, the search stops at the
  // last row and selects that row instead.
  while (heading < w.GetTreeView()->GetCount() &&
         !w.GetTreeView()->GetDecodeItem(heading)->TestFlag(CTreeListItem::kHasChildren)) {
    ++heading;
  }
  w.GetTreeView()->SelectCell(SInt32(heading));
  key.message = 0x1C;
  // With the tree as the target and a heading selected, the Command key with 0x1C still steps the
  // window back from 4 to 2 rather than acting on the heading.
  w.GetTreeView()->HandleKeyPress(key);
  EXPECT_EQ(w.GetPacketNumber(), 2);
}

TEST_F(PacketWindowTest, DecodeWindowsCloseWithTheCaptureWindowTheyStepThrough) {
  OpenWindow();
  Fill(3);
  // Two selected rows open two windows, and closing the capture window they step through must
  // delete both.
  Decode({1, 2});
  ASSERT_EQ(PacketWindows().size(), 2u);
  CloseWindow();
  EXPECT_TRUE(PacketWindows().empty());
}

TEST_F(PacketWindowTest, TheHexPaneHidesAndComesBackWithTheSameSizes) {
  OpenWindow();
  Fill(1);
  Decode({1});
  CPacketWindow& w = Only();
  LPane* treeScroller = w.FindPaneByID(CPacketWindow::kTreeScrollerPane);
  LPane* hexScroller = w.FindPaneByID(CPacketWindow::kHexScrollerPane);
  auto* button = dynamic_cast<LBevelButton*>(w.FindPaneByID(CPacketWindow::kHexButton));
  ASSERT_TRUE(treeScroller != nullptr && hexScroller != nullptr && button != nullptr);
  SDimension16 before{}, hex{}, hidden{}, after{};
  treeScroller->GetFrameSize(before);
  hexScroller->GetFrameSize(hex);
  // The same message toggles the hex pane, first hiding it here and then showing it again below.
  w.ListenToMessage(CPacketWindow::msg_ShowHex, nullptr);
  treeScroller->GetFrameSize(hidden);
  EXPECT_FALSE(w.IsHexShown());
  EXPECT_FALSE(hexScroller->IsVisible());
  // While the pane is hidden, the tree scroller takes the hex scroller's height plus the divider
  // gap, so the window height is unchanged.
  EXPECT_EQ(hidden.height, before.height + hex.height + CPacketWindow::kDividerGap);
  ControlButtonContentInfo content{};
  button->GetContentInfo(content);
  // The button's icon shows the pane's state, switching between the hidden and shown resources on
  // each toggle.
  EXPECT_EQ(content.u.resID, CPacketWindow::kHexHiddenIcon);
  w.ListenToMessage(CPacketWindow::msg_ShowHex, nullptr);
  treeScroller->GetFrameSize(after);
  // When the pane is shown again, the tree returns to its height before hiding, and the hex pane
  // keeps its own.
  EXPECT_EQ(after.height, before.height);
  EXPECT_TRUE(hexScroller->IsVisible());
  button->GetContentInfo(content);
  EXPECT_EQ(content.u.resID, CPacketWindow::kHexShownIcon);
}

TEST_F(PacketWindowTest, TheTreeDividerAndBytesFillTheWindowAndFollowItsSize) {
  OpenWindow();
  Fill(1);
  Decode({1});
  CPacketWindow& w = Only();
  // Each pane must span the window's full content width, and the hex scroller must reach the
  // content bottom; the check runs once as built, once after growing and once after shrinking.
  auto expectFilled = [&](const char* when) {
    SCOPED_TRACE(when);
    SDimension16 size{};
    w.GetFrameSize(size);
    Rect content{};
    w.CalcPortFrameRect(content);
    for (PaneIDT id : {CPacketWindow::kTreeScrollerPane, CPacketWindow::kDividerPane, CPacketWindow::kHexScrollerPane}) {
      Rect frame{};
      ASSERT_TRUE(w.FindPaneByID(id)->CalcPortFrameRect(frame));
      EXPECT_EQ(frame.left, content.left) << "pane " << id;
      EXPECT_EQ(frame.right, content.left + size.width) << "pane " << id;
    }
    Rect hex{};
    w.FindPaneByID(CPacketWindow::kHexScrollerPane)->CalcPortFrameRect(hex);
    EXPECT_EQ(hex.bottom, content.top + size.height);
  };
  expectFilled("as built");
  w.ResizeWindowBy(120, 60);
  expectFilled("grown");
  // After both resizes the window ends 80 pixels narrower and 40 shorter than it was built.
  w.ResizeWindowBy(-200, -100);
  expectFilled("shrunk");
}

// At the window's smallest, a dump row is wider than its pane: the scroller's horizontal
// bar takes the view to the row's last column.
TEST_F(PacketWindowTest, TheDumpsLastColumnIsReachedAtTheSmallestSize) {
  OpenWindow();
  Fill(1);
  Decode({1});
  CPacketWindow& w = Only();
  SDimension16 first{};
  w.GetFrameSize(first);
  Rect limits{};
  w.GetMinMaxSize(limits);
  // The window is resized to the minimum width and height that GetMinMaxSize reports.
  w.ResizeWindowTo(limits.left, limits.top);
  CPacketHexView& hex = *w.GetHexView();
  const std::string& text = hex.GetText();
  SInt32 columns = 0;
  // This measures the widest dump row in characters; the last row may have no trailing newline, so
  // the end of the text also ends a row.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    columns = std::max(columns, SInt32(end - start));
    start = end + 1;
  }
  // If the row width ever changes, this assertion fails before the scrolling checks run.
  ASSERT_EQ(columns, 4 * 16 + 8);
  // ColumnLeft of one past the last column gives the pixel position where the row ends.
  const SInt32 right = hex.ColumnLeft(columns);
  SDimension16 frame{};
  hex.GetFrameSize(frame);
  // The check only means something if the row is wider than the view at this size.
  ASSERT_LT(frame.width, right) << "the row fits: the test shows nothing";
  auto* scroller = dynamic_cast<LScrollerView*>(hex.GetSuperView());
  ASSERT_NE(scroller, nullptr);
  LScrollBar* bar = scroller->GetHScrollbar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->IsVisible());
  ASSERT_TRUE(bar->IsEnabled());
  // Dragging the thumb to its maximum must scroll far enough that the row's end comes into view.
  scroller->ThumbScroll(bar, bar->GetMaxValue());
  SPoint32 scroll{};
  hex.GetScrollPosition(scroll);
  EXPECT_GE(scroll.h + frame.width, right);
  // Grown again, the rows show from their first column.
  w.ResizeWindowTo(first.width, first.height);
  hex.GetScrollPosition(scroll);
  // When the window is resized back to its first size, the horizontal scroll returns to 0.
  EXPECT_EQ(scroll.h, 0);
  // The bar sits below the view, not over its last row.
  Rect barFrame{}, viewFrame{};
  bar->CalcPortFrameRect(barFrame);
  hex.CalcPortFrameRect(viewFrame);
  EXPECT_LE(viewFrame.bottom, barFrame.top);
}

// Twelve selected rows exceed the limit of ten, so an alert comes first; the first scripted answer
// opens nothing, and the second opens the first ten packets.
TEST_F(PacketWindowTest, MoreThanTenSelectedRowsAskFirstAndOpenTen) {
  OpenWindow();
  Fill(12);
  std::vector<SInt32> all;
  for (SInt32 r = 1; r <= 12; ++r) all.push_back(r);
  {
    StAlertScript script({901});
    Decode(all);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].alertID, 10001);
    // The alert text reports the selected count and the limit.
    EXPECT_EQ(script.Shown()[0].message, "12 packets are selected.  Only the first 10 will be displayed.");
  }
  EXPECT_TRUE(PacketWindows().empty());
  {
    StAlertScript script({900});
    Decode(all);
  }
  std::vector<std::string> titles;
  for (CPacketWindow* w : PacketWindows()) titles.push_back(Title(*w));
  // The titles are sorted as strings, so "Packet #10" comes before "Packet #2"; the test counts
  // titles instead of checking their positions.
  std::sort(titles.begin(), titles.end());
  ASSERT_EQ(titles.size(), 10u);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Packet #11"), 0);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Packet #10"), 1);
}

TEST_F(PacketWindowTest, CopyGivesTextRecordAndBytesAndOptionChangesDecodeAgain) {
  LClipboard clipboard;
  OpenWindow();
  Fill(1);
  Decode({1});
  CPacketWindow& w = Only();
  // Copy puts three flavors on the clipboard: readable text, the raw bytes, and a record that is
  // 16 bytes longer than the raw bytes.
  ASSERT_TRUE(w.ObeyCommand(cmd_Copy, nullptr));
  auto size = [&](ResType type) { return clipboard.GetData(type, nullptr); };
  EXPECT_GT(size('TEXT'), 100);
  EXPECT_EQ(size('bina'), SInt32(w.GetPacket().GetActualLength()));
  EXPECT_EQ(size('Pckt'), size('bina') + 16);

  // Byte ranges switched on: field lines show them at once.
  const std::vector<std::string> plain = TreeRows(*w.GetTreeView());
  // Setting the option alone re-decodes the open window, so the rows change without a message
  // being sent to the window.
  CDecodeManager::SetOptions(kDecodeOptionByteRanges);
  const std::vector<std::string> ranged = TreeRows(*w.GetTreeView());
  // The same lines come back, now carrying byte ranges such as the source address at 26-29, a
  // range the rows lacked while the option was off.
  ASSERT_EQ(ranged.size(), plain.size());
  EXPECT_TRUE(std::any_of(ranged.begin(), ranged.end(), [](const std::string& r) { return r.find("[26-29]") != std::string::npos; }));
  EXPECT_FALSE(std::any_of(plain.begin(), plain.end(), [](const std::string& r) { return r.find("[26-29]") != std::string::npos; }));
}

// A DNS query of 34,359 bytes made of thousands of compressed questions decodes to its
// end; a decoder that goes round without reading shows what it decoded and a note where
// it stopped. Neither is an error in the log.
TEST_F(PacketWindowTest, LongDecodesRunToTheEndAndStoppedOnesShowWhatWasDecoded) {
  testsupport::ErrorLog errors;
  OpenWindow();
  // The frame is built at the stated size, and the four trailing check-sequence bytes are dropped
  // because the buffer adds them when the frame is written.
  Bytes dns = decodesamples::ManyQuestionsDnsFrame(34359);
  dns.resize(dns.size() - 4);
  Write(dns, kBaseTime);
  Idle();
  Decode({1});
  CPacketWindow& w = Only();
  std::vector<std::string> rows = TreeRows(*w.GetTreeView());
  auto count = [&](const std::string& text) {
    return std::count_if(rows.begin(), rows.end(),
                         [&](const std::string& r) { return r.find(text) != std::string::npos; });
  };
  EXPECT_EQ(count("Question 5712"), 1);
  // Each of the 5712 questions decodes the same compressed name, so a count lower than 5712 would
  // mean the decode ended early.
  EXPECT_EQ(count("www.mail.eux.west.example.com"), 5712);
  EXPECT_EQ(count("Decode stopped"), 0);

  // Decoders whose loop reads nothing.
  std::string folder = (std::filesystem::temp_directory_path() / "loopdecodersXXXXXX").string();
  // mkdtemp replaces the trailing X's in place to make a unique directory name, which is why the
  // string's own buffer is passed.
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  {
    std::FILE* file = std::fopen((folder + "/Loop.dcd").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(
        "* 1.0.0.0\n"
        "dcod Ether Main;\n  LABL 0 0 0 81 Looping;\n  HWRD 0 0 A2 C0 First word:;\n"
        "  TNXT 0 0 0 0 Loop;\n"
        "dcod Loop;\n  GBYT 0 1;\n  TNXT 0 0 0 0 Loop;\n"
        "dcod Ether Dump;\n  LABL 0 0 0 81 Dump;\n",
        file);
    std::fclose(file);
  }
  // Swaps the decoder set for the folder's decoders for as long as this object lives, and its
  // destructor reloads the stock decoders so later tests find them again.
  struct StDecoders {
    explicit StDecoders(const std::string& path) {
      CDecodeManager::Kill();
      CDecodeManager::Init(FolderSpec(path));
    }
    ~StDecoders() {
      CDecodeManager::Kill();
      CDecodeManager::Init(FolderSpec(SKELVAR_SOURCE_DIR "/decoders"));
    }
  } looping(folder);
  // The folder is removed straight after Init and the re-decode below still uses the looping
  // decoders, so Init must already have read them.
  std::filesystem::remove_all(folder);
  // The options-changed message makes the window decode its packet again, this time with the
  // looping decoders.
  w.ListenToMessage(CDecodeManager::msg_OptionsChanged, nullptr);
  rows = TreeRows(*w.GetTreeView());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "Looping");
  EXPECT_EQ(rows[1].substr(0, 12), "First word: ");
  // Main gives the label and the word; Loop then jumps to itself, and the decode stops at offset
  // 2, after the word, leaving the note as the third row.
  EXPECT_EQ(rows[2], "Decode stopped at offset 2: the decoders went round without reading further");
  EXPECT_EQ(w.GetTreeView()->GetDecodeItem(3)->GetWordVector().front().style, kDecodeStyleMessage);
  // (A window placement without a preferences file is an error of its own here.)
  const std::string logged = errors.Take();
  // Neither the window nor the decoders may have written to the error log while this test ran.
  EXPECT_EQ(logged.find("CPacketWindow"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("CDecode"), std::string::npos) << logged;
}

// ---- The send-packet editor ----

// An adapter that records what it transmits.
class RecordingAdapter : public CInterface {
 public:
  // Holds one entry for each transmission, containing only the packet bytes that follow the
  // header.
  std::vector<Bytes> sent;

 protected:
  // The buffer begins with a QuibPacket7 header, so the recorded bytes start just past it and run
  // for length bytes; the last argument is ignored.
  void InternalSendPacket(UInt8* buffer, UInt16 length, UInt8) override {
    sent.emplace_back(buffer + sizeof(QuibPacket7), buffer + sizeof(QuibPacket7) + length);
  }
  // The open, close and collection hooks do nothing, so this adapter can send without any device
  // behind it.
  void OpenSelf() override {}
  void CloseSelf() override {}
  void StartCollectionSelf() override {}
  void StopCollectionSelf() override {}
};

// Returns the adapter's stored send packet as bytes, or an empty vector when it has no valid send
// packet.
Bytes SendBytes(CInterface& adapter) {
  CPacket packet = adapter.GetSendPacket();
  if (!packet.IsValid()) return {};
  return Bytes(packet.GetPacketData(), packet.GetPacketData() + packet.GetActualLength());
}

class EditPacketTest : public PacketWindowTest {
 protected:
  // The reference form of dynamic_cast throws if the window is not the edit dialog.
  static CEditPacketDialog& Dialog(LWindow& w) { return dynamic_cast<CEditPacketDialog&>(w); }
  static std::string Caption(LWindow& w, PaneIDT id) {
    Str255 text;
    w.FindPaneByID(id)->GetDescriptor(text);
    // A Pascal string holds its length in the first byte, followed by the characters.
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }
  static void Type(CPacketHexView& view, const std::string& keys) {
    for (char c : keys) {
      EventRecord event{};
      event.what = keyDown;
      // Each character is sent as a key-down event whose message holds the character code.
      event.message = UInt8(c);
      view.HandleKeyPress(event);
    }
  }
  void SetSend(RecordingAdapter& adapter, Bytes bytes) {
    wintest::OwnedPacket packet(bytes, 0);
    // A return value of 0 means the adapter accepted the packet as its send packet.
    ASSERT_EQ(adapter.SetSendPacket(packet.Packet(), 0), 0);
  }
};

TEST_F(EditPacketTest, SendSendsTheEditedBytesAndOkStoresThemAsTheSendPacket) {
  RecordingAdapter adapter;
  Bytes dns = decodesamples::StockSample("dns");
  dns.resize(dns.size() - 4);
  SetSend(adapter, dns);
  const Bytes original = SendBytes(adapter);
  // The stored send packet is four bytes longer than the bytes passed in.
  ASSERT_EQ(original.size(), dns.size() + 4);

  Bytes edited = original;
  std::fill(edited.begin(), edited.begin() + 6, 0xFF);
  int turn = 0;
  // The callback runs before each scripted click: on the first turn it edits the bytes before
  // Send, and on the second it checks what Send did before button 1 stores the packet.
  uitest::Clicker clicker({CEditPacketDialog::kSendButton, 1}, [&](LWindow& w) {
    CEditPacketDialog& dialog = Dialog(w);
    if (turn++ == 0) {
      EXPECT_EQ(Caption(w, CEditPacketDialog::kLengthPane), std::to_string(original.size()));
      EXPECT_GT(dialog.GetTreeView()->GetCount(), 5);
      // The destination becomes the broadcast address, typed over the selected bytes.
      CPacketHexView& hex = *dialog.GetHexView();
      hex.SetSelection(0, 6, CPacketHexView::kHexPart);
      // The caption shows the first and last bytes inclusively, so the selection from 0 to 6 reads
      // "0 - 5".
      EXPECT_EQ(Caption(w, CEditPacketDialog::kSelectionPane), "0 - 5");
      Type(hex, "ffffffffffff");
      EXPECT_EQ(Bytes(hex.GetData().begin(), hex.GetData().end()), edited);
      // Twelve hex digits replace the six selected bytes and leave no selection, which the caption
      // shows as "-".
      EXPECT_EQ(Caption(w, CEditPacketDialog::kSelectionPane), "-");
      hex.SetSelection(14, 15, CPacketHexView::kKeepPart);
      // A one-byte selection from 14 to 15 shows only its start.
      EXPECT_EQ(Caption(w, CEditPacketDialog::kSelectionPane), "14");
      const std::vector<std::string> rows = TreeRows(*dialog.GetTreeView());
      // The dialog's tree has already re-decoded the edited bytes as a broadcast destination.
      EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                              [](const std::string& r) { return r.find("FF:FF:FF:FF:FF:FF") != std::string::npos; }));
    } else {
      // Send went out and kept the dialog open; the stored packet is still the old one.
      ASSERT_EQ(adapter.sent.size(), 1u);
      EXPECT_EQ(adapter.sent[0], edited);  // the live adapter leaves out the last four
      // Send transmits the edited bytes without storing them, so the stored packet is still the
      // original.
      EXPECT_EQ(SendBytes(adapter), original);
    }
  });
  CEditPacketDialog::EditSendPacket(&adapter);
  EXPECT_TRUE(clicker.Clicked());
  const Bytes stored = SendBytes(adapter);
  ASSERT_EQ(stored.size(), edited.size());
  // After the final click the stored packet matches the edited bytes, compared byte by byte.
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i], edited[i]) << "byte " << i;
}

TEST_F(EditPacketTest, APacketNoLongerThanItsCheckSequenceIsRefusedAndCancelKeepsTheOldOne) {
  RecordingAdapter adapter;
  SetSend(adapter, TcpFrame(1, 2, 1000, 80));
  const Bytes original = SendBytes(adapter);
  StAlertScript alerts;
  // The scripted clicks are OK, Send and then button 2; because the callback edits only while the
  // length is not 3, it shortens the packet on the first turn and leaves it alone on later ones.
  uitest::Clicker clicker({1, CEditPacketDialog::kSendButton, 2}, [&](LWindow& w) {
    CPacketHexView& hex = *Dialog(w).GetHexView();
    if (hex.GetDataLength() != 3) {
      // Selecting from 3 to the end and deleting it leaves three bytes, which is no more than a
      // four-byte check sequence.
      hex.SetSelection(3, hex.GetDataLength(), CPacketHexView::kHexPart);
      EventRecord del{};
      del.what = keyDown;
      del.message = 0x08;
      hex.HandleKeyPress(del);
      EXPECT_EQ(Caption(w, CEditPacketDialog::kLengthPane), "3");
    }
  });
  CEditPacketDialog::EditSendPacket(&adapter);
  EXPECT_TRUE(clicker.Clicked());
  // OK and Send each said why; nothing was sent or stored.
  ASSERT_EQ(alerts.Shown().size(), 2u);
  EXPECT_NE(alerts.Shown()[0].message.find("frame check sequence"), std::string::npos);
  EXPECT_TRUE(adapter.sent.empty());
  EXPECT_EQ(SendBytes(adapter), original);
}

TEST_F(EditPacketTest, AnEmptySendPacketShowsNothingAndOkAsksForBytes) {
  RecordingAdapter adapter;
  StAlertScript alerts;
  // With no send packet, the dialog opens with no bytes, no tree lines and a hidden decoder
  // button.
  uitest::Clicker clicker({1, 2}, [&](LWindow& w) {
    EXPECT_EQ(Dialog(w).GetHexView()->GetDataLength(), 0);
    EXPECT_EQ(Dialog(w).GetTreeView()->GetCount(), 0);
    EXPECT_EQ(Caption(w, CEditPacketDialog::kLengthPane), "0");
    EXPECT_FALSE(w.FindPaneByID(CEditPacketDialog::kDecoderButton)->IsVisible());
  });
  CEditPacketDialog::EditSendPacket(&adapter);
  EXPECT_TRUE(clicker.Clicked());
  // The one alert comes from OK refusing empty bytes, and the adapter is still left without a
  // valid send packet.
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_FALSE(adapter.GetSendPacket().IsValid());
  // Passing a null adapter makes EditSendPacket throw instead of opening a dialog.
  EXPECT_ANY_THROW(CEditPacketDialog::EditSendPacket(nullptr));
}

}  // namespace
