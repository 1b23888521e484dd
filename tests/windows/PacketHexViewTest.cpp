// The hex view: its dump text, hit test and selection shapes as pure functions, and the
// read-only and editable views of the decode window and the send-packet editor layouts:
// selection, keyboard editing, and the clipboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/hitoolbox/Events.h"
#include "platform/ppgui/LClipboard.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/windows/WindowsTestSupport.h"
#include "windows/CEditPacketDialog.h"
#include "windows/CPacketHexView.h"
#include "windows/CPacketWindow.h"

namespace {

using Bytes = std::vector<UInt8>;
using Part = CPacketHexView::WhichPart;

Bytes Range(int count, int first = 0) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(UInt8(first + i));
  return bytes;
}

std::string Dump(const Bytes& bytes, long perRow, bool hexOffsets, bool editable, const char* ebcdic = nullptr) {
  CPacketHexView::Layout layout;
  layout.bytesPerRow = perRow;
  layout.hexOffsets = hexOffsets;
  layout.blankLastRow = editable;
  layout.ebcdic = ebcdic;
  return CPacketHexView::CalcString(bytes, layout);
}

TEST(HexDump, RowsHoldOffsetHexGroupsBarAndCharacters) {
  const std::string sixteen = Dump(Range(16), 8, false, false);
  EXPECT_EQ(sixteen,
            "   0: 00 01 02 03 04 05 06 07 | ........\n"
            "   8: 08 09 0A 0B 0C 0D 0E 0F | ........\n");
  // An editable view keeps a blank row to append in: offset, filler, bar.
  EXPECT_EQ(Dump(Range(16), 8, false, true), sixteen + "  16: " + std::string(24, ' ') + "| \n");
  // A short row is padded with three blanks per missing byte before the bar.
  EXPECT_EQ(Dump({0x41, 0x42, 0x43, 0x0A, 0x7F}, 8, false, false),
            "   0: 41 42 43 0A 7F          | ABC..\n");
  // Hexadecimal offsets: the row at index 2 of 16-byte rows starts at 0x20.
  const std::string hexRows = Dump(Range(40), 16, true, false);
  EXPECT_EQ(hexRows.substr(hexRows.rfind("  20: ")), "  20: " + std::string("20 21 22 23 24 25 26 27 ") + std::string(24, ' ') + "|  !\"#$%&'\n");
  // Every row is 8 + 4B characters wide plus its line feed.
  EXPECT_EQ(hexRows.find('\n'), size_t(8 + 4 * 16));
  // Nothing to show: a read-only view has no row, an editable one its blank row.
  EXPECT_EQ(Dump({}, 16, true, false), "");
  EXPECT_EQ(Dump({}, 4, true, true), "   0: " + std::string(12, ' ') + "| \n");
}

TEST(HexDump, TheCharacterColumnReadsThroughTheEbcdicTableWhenGiven) {
  std::string table(256, '.');
  table[0xC1] = 'A';
  table[0x81] = 'a';
  EXPECT_EQ(Dump({0xC1, 0x81, 0x41}, 4, true, false, table.data()), "   0: C1 81 41    | Aa.\n");
  EXPECT_EQ(Dump({0xC1, 0x81, 0x41}, 4, true, false), "   0: C1 81 41    | ..A\n");
  EXPECT_EQ(CPacketHexView::BinaryToHex(Bytes{0x41, 0x42, 0x0A}), "41 42 0A ");
  EXPECT_EQ(CPacketHexView::BinaryToASCII(Bytes{0x41, 0x42, 0x0A}, nullptr), "AB.");
}

TEST(HexDump, HitTestMapsColumnsToBytesAndParts) {
  struct Case {
    SInt32 column, row;
    long offset;
    Part part;
  };
  // Eight bytes per row, 20 bytes: hex groups start at column 6, characters at 32.
  const Case cases[] = {
      {0, 0, 0, Part::kHexPart},     // the offset column: before the row's first byte
      {6, 1, 8, Part::kHexPart},     {9, 0, 1, Part::kHexPart},   {28, 0, 7, Part::kHexPart},
      {31, 0, 8, Part::kHexPart},    // the bar: after the row's last byte
      {32, 0, 0, Part::kASCIIPart},  {35, 1, 11, Part::kASCIIPart},
      {41, 0, 8, Part::kASCIIPart},  // right of the characters: after the row's last byte
      {41, 2, 20, Part::kASCIIPart}, {90, 5, 20, Part::kASCIIPart},  // clamped to the data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column) + " row " + std::to_string(c.row));
    Part part = Part::kNoPart;
    EXPECT_EQ(CPacketHexView::OffsetHitBy(c.column, c.row, 8, 20, part), c.offset);
    EXPECT_EQ(part, c.part);
  }
}

TEST(HexDump, SelectionCellsCoverFirstMiddleAndLastRows) {
  using Cells = std::vector<CPacketHexView::CellRect>;
  auto flat = [](const Cells& cells) {
    std::vector<SInt32> v;
    for (const auto& c : cells) v.insert(v.end(), {c.left, c.top, c.right, c.bottom});
    return v;
  };
  EXPECT_TRUE(CPacketHexView::SelectionCells(3, 3, 8, Part::kHexPart).empty());
  // Bytes 2 to 4 of one row: hex columns 12 to 20 (the last blank left out).
  EXPECT_EQ(flat(CPacketHexView::SelectionCells(2, 5, 8, Part::kHexPart)), (std::vector<SInt32>{12, 0, 20, 1}));
  EXPECT_EQ(flat(CPacketHexView::SelectionCells(2, 5, 8, Part::kASCIIPart)), (std::vector<SInt32>{34, 0, 37, 1}));
  // A whole row ending on the row's end.
  EXPECT_EQ(flat(CPacketHexView::SelectionCells(8, 16, 8, Part::kHexPart)), (std::vector<SInt32>{6, 1, 29, 2}));
  // Bytes 6 to 17 run over three rows: the first row's tail, the middle row, the head
  // of the last.
  EXPECT_EQ(flat(CPacketHexView::SelectionCells(6, 18, 8, Part::kHexPart)),
            (std::vector<SInt32>{24, 0, 29, 1, 6, 1, 29, 2, 6, 2, 11, 3}));
}

class HexViewTest : public wintest::WindowsTest {
 protected:
  // A view whose bytes per row follow its frame.
  std::string ExtraSource() const override {
    return R"(resource 'PPob' (9700, "Free hex view") {
      window 'wind' {
        id 9700; title "Hex"; bounds 20, 20, 600, 200; proc document; hidden
        attributes regular | titleBar | enabled | targetable
        view 'HexV' { id 1; frame 0, 0, 600, 200; bind all; extra { s16 1100; s16 16; u8 16; bool false; bool true; bool false } }
      }
    })";
  }
  // The editable view of the send-packet editor, or the read-only view of a decode
  // window, each in its own (hidden) window.
  CPacketHexView& Editable() {
    layout = LWindow::CreateWindow(CEditPacketDialog::kPPobID, hub.get());
    auto* view = dynamic_cast<CPacketHexView*>(layout->FindPaneByID(CEditPacketDialog::kHexPane));
    EXPECT_NE(view, nullptr);
    EXPECT_TRUE(view->IsEditable());
    return *view;
  }
  CPacketHexView& ReadOnly() {
    layout = LWindow::CreateWindow(CPacketWindow::kPPobID, hub.get());
    auto* view = dynamic_cast<CPacketHexView*>(layout->FindPaneByID(CPacketWindow::kHexPane));
    EXPECT_NE(view, nullptr);
    EXPECT_FALSE(view->IsEditable());
    return *view;
  }
  void TearDown() override {
    delete layout;
    layout = nullptr;
    wintest::WindowsTest::TearDown();
  }

  static void Key(CPacketHexView& view, UInt8 key, UInt16 modifiers = 0) {
    EventRecord event{};
    event.what = keyDown;
    event.message = key;
    event.modifiers = modifiers;
    view.HandleKeyPress(event);
  }
  static void Type(CPacketHexView& view, const std::string& keys) {
    for (char c : keys) Key(view, UInt8(c));
  }
  static Bytes Data(const CPacketHexView& view) { return Bytes(view.GetData().begin(), view.GetData().end()); }
  static std::pair<long, long> Selection(const CPacketHexView& view) {
    long start = 0, end = 0;
    view.GetSelection(start, end);
    return {start, end};
  }
  static std::string Clip(LClipboard& clipboard, ResType type) {
    Handle h = NewHandle(0);
    const SInt32 size = clipboard.GetData(type, h);
    std::string text = size > 0 ? std::string(*h, size_t(size)) : std::string();
    DisposeHandle(h);
    return text;
  }

  // Counts the view's broadcasts.
  struct Counter : LListener {
    std::vector<MessageT> heard;
    void ListenToMessage(MessageT inMessage, void*) override { heard.push_back(inMessage); }
    long Count(MessageT m) const { return long(std::count(heard.begin(), heard.end(), m)); }
  };

  LWindow* layout = nullptr;
};

TEST_F(HexViewTest, TypingHexDigitsBuildsBytesAHalfByteAtATime) {
  CPacketHexView& view = Editable();
  Counter counter;
  view.AddListener(&counter);
  view.SetSelection(0, 0, Part::kHexPart);
  Type(view, "4");
  EXPECT_TRUE(view.IsHalfByteEdited());
  EXPECT_EQ(Data(view), (Bytes{0x40}));
  EXPECT_EQ(Selection(view), std::make_pair(0L, 0L)) << "the caret stays before the half-typed byte";
  Type(view, "1");
  EXPECT_EQ(Data(view), (Bytes{0x41}));
  EXPECT_EQ(Selection(view), std::make_pair(1L, 1L));
  EXPECT_FALSE(view.IsHalfByteEdited());
  EXPECT_GE(counter.Count(CPacketHexView::msg_BytesChanged), 2);

  // Backspace after a lone first digit takes the half-typed byte away again.
  Type(view, "c");
  EXPECT_EQ(Data(view), (Bytes{0x41, 0xC0}));
  Key(view, 0x08);
  EXPECT_EQ(Data(view), (Bytes{0x41}));
  EXPECT_EQ(Selection(view), std::make_pair(1L, 1L));

  // A first digit then Right arrow keeps the byte with a zero low half, caret after it.
  Type(view, "F");
  Key(view, 0x1D);
  EXPECT_EQ(Data(view), (Bytes{0x41, 0xF0}));
  EXPECT_EQ(Selection(view), std::make_pair(2L, 2L));

  // A letter that is no hex digit changes nothing in the hex part.
  Type(view, "g");
  EXPECT_EQ(Data(view), (Bytes{0x41, 0xF0}));
  // In the character part every printing character is a byte.
  view.SetSelection(1, 1, Part::kASCIIPart);
  Type(view, "g!");
  EXPECT_EQ(Data(view), (Bytes{0x41, 'g', '!', 0xF0}));
  EXPECT_EQ(Selection(view), std::make_pair(3L, 3L));
  view.RemoveListener(&counter);
}

TEST_F(HexViewTest, DeletingAndMovingTheCaret) {
  CPacketHexView& view = Editable();
  view.SetData(Range(6).data(), 6);
  // Typing over a selection replaces it.
  view.SetSelection(1, 3, Part::kHexPart);
  Type(view, "ff");
  EXPECT_EQ(Data(view), (Bytes{0, 0xFF, 3, 4, 5}));
  // Forward delete removes the byte after the caret, nothing at the end.
  view.SetSelection(0, 0, Part::kHexPart);
  Key(view, 0x7F);
  EXPECT_EQ(Data(view), (Bytes{0xFF, 3, 4, 5}));
  view.SetSelection(4, 4, Part::kHexPart);
  Key(view, 0x7F);
  EXPECT_EQ(Data(view), (Bytes{0xFF, 3, 4, 5}));
  // Backspace at the start removes nothing; after byte 1 it removes byte 0.
  view.SetSelection(0, 0, Part::kHexPart);
  Key(view, 0x08);
  EXPECT_EQ(Data(view).size(), 4u);
  view.SetSelection(1, 1, Part::kHexPart);
  Key(view, 0x08);
  EXPECT_EQ(Data(view), (Bytes{3, 4, 5}));
  EXPECT_EQ(Selection(view), std::make_pair(0L, 0L));

  // After a click before byte 2, Shift-Right selects byte 2 and Shift-Left returns.
  view.SetSelectionAnchor(2);
  view.SetSelection(2, 2, Part::kHexPart);
  Key(view, 0x1D, shiftKey);
  EXPECT_EQ(Selection(view), std::make_pair(2L, 3L));
  Key(view, 0x1C, shiftKey);
  EXPECT_EQ(Selection(view), std::make_pair(2L, 2L));
  // Arrows stop at the data's ends.
  Key(view, 0x1F);
  EXPECT_EQ(Selection(view), std::make_pair(3L, 3L));
  Key(view, 0x1E);
  EXPECT_EQ(Selection(view), std::make_pair(0L, 0L));

  // Clear and Escape go on up the command chain and change no byte.
  Key(view, 0x1B);
  Key(view, 0x0B);
  EXPECT_EQ(Data(view), (Bytes{3, 4, 5}));
}

TEST_F(HexViewTest, CutCopyClearAndPasteWorkOnTheSelectedBytes) {
  LClipboard clipboard;
  CPacketHexView& view = Editable();
  const Bytes bytes{0x41, 0x42, 0x0A, 0x43};
  view.SetData(bytes.data(), long(bytes.size()));

  Boolean enabled = false, usesMark = false;
  UInt16 mark = 0;
  Str255 name{};
  view.SetSelection(0, 3, Part::kHexPart);
  view.DoCopy();
  EXPECT_EQ(Clip(clipboard, 'bina'), "AB\n");
  EXPECT_EQ(Clip(clipboard, 'TEXT'), "41 42 0A ");
  view.SetSelection(0, 3, Part::kASCIIPart);
  view.DoCopy();
  EXPECT_EQ(Clip(clipboard, 'TEXT'), "AB.");

  // Cut from byte 0 removes exactly the selection and leaves the caret at its start.
  view.SetSelection(0, 2, Part::kHexPart);
  view.FindCommandStatus(cmd_Cut, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  view.ObeyCommand(cmd_Cut, nullptr);
  EXPECT_EQ(Data(view), (Bytes{0x0A, 0x43}));
  EXPECT_EQ(Selection(view), std::make_pair(0L, 0L));
  EXPECT_EQ(Clip(clipboard, 'bina'), "AB");

  // Paste puts the raw bytes back at the caret.
  view.ObeyCommand(cmd_Paste, nullptr);
  EXPECT_EQ(Data(view), bytes);
  EXPECT_EQ(Selection(view), std::make_pair(2L, 2L));

  view.SetSelection(0, 1, Part::kHexPart);
  view.ObeyCommand(cmd_Clear, nullptr);
  EXPECT_EQ(Data(view), (Bytes{0x42, 0x0A, 0x43}));

  // Text alone can be pasted into the character part only, as its character codes.
  clipboard.SetData('TEXT', "12", 2, true);
  view.SetSelection(0, 0, Part::kHexPart);
  view.FindCommandStatus(cmd_Paste, enabled, usesMark, mark, name);
  EXPECT_FALSE(enabled);
  view.SetSelection(0, 0, Part::kASCIIPart);
  view.FindCommandStatus(cmd_Paste, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  view.ObeyCommand(cmd_Paste, nullptr);
  EXPECT_EQ(Data(view), (Bytes{'1', '2', 0x42, 0x0A, 0x43}));
}

TEST_F(HexViewTest, AReadOnlyViewReportsBytesAndKeepsItsData) {
  CPacketHexView& view = ReadOnly();
  Counter counter;
  view.AddListener(&counter);
  view.SetData(Range(40).data(), 40);
  // A selection inside shorter data is kept; one reaching beyond it goes back to 0.
  view.SetSelection(4, 10, Part::kHexPart);
  EXPECT_EQ(counter.Count(CPacketHexView::msg_SelectionChanged), 1);
  view.SetSelection(4, 10, Part::kKeepPart);
  EXPECT_EQ(counter.Count(CPacketHexView::msg_SelectionChanged), 1) << "an unchanged selection says nothing";
  view.SetData(Range(20).data(), 20);
  EXPECT_EQ(Selection(view), std::make_pair(4L, 10L));
  view.SetData(Range(10).data(), 10);
  EXPECT_EQ(Selection(view), std::make_pair(0L, 0L));
  // Selections are clamped to the data.
  view.SetSelection(7, 99, Part::kHexPart);
  EXPECT_EQ(Selection(view), std::make_pair(7L, 10L));
  // Keys neither edit nor move anything.
  Type(view, "41");
  Key(view, 0x08);
  EXPECT_EQ(Data(view), Range(10));
  EXPECT_FALSE(view.IsHalfByteEdited());
  view.RemoveListener(&counter);
}

TEST_F(HexViewTest, BytesPerRowFollowTheFrameWidth) {
  layout = LWindow::CreateWindow(9700, hub.get());
  ASSERT_NE(layout, nullptr);
  auto& view = dynamic_cast<CPacketHexView&>(*layout->FindPaneByID(1));
  view.SetData(Range(64).data(), 64);
  const long wide = view.GetBytesPerRow();
  EXPECT_GE(wide, 8);
  // Each row of the text holds that many bytes, the last row the rest.
  const std::string& text = view.GetText();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), (64 + wide - 1) / wide);
  // A frame too narrow for one byte still shows one byte per row.
  view.ResizeFrameBy(SInt16(-600), 0, false);
  EXPECT_EQ(view.GetBytesPerRow(), 1);
  EXPECT_EQ(std::count(view.GetText().begin(), view.GetText().end(), '\n'), 64);
}

}  // namespace
