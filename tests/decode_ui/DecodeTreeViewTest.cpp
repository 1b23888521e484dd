// The decode tree view: rows built from hand-made tag streams (layers, top-level lines,
// the last line), the words of a line, the byte ranges it reports and is asked about,
// the texts of field tags, long fields, and copying.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "decode/CDecodeManager.h"
#include "decode/CDecodeTag.h"
#include "decode/ui/CDecodeTreeView.h"
#include "decode/DecodeLib.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/ppgui/LClipboard.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/decode/DecodeTestSupport.h"
#include "tests/decode/StockSamples.h"
#include "tests/ui/DialogTestSupport.h"

namespace {

using Bytes = std::vector<UInt8>;

// A tag stream written tag by tag.
class Tags {
 public:
  // A label: inline text, no packet bytes.
  Tags& Label(const char* text, UInt8 style = kDecodeStylePlain, UInt8 column = 0, UInt8 flags = 0) {
    CDecodeTag tag(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_ASCII);
    tag.nStyle = style;
    tag.nColumn = column;
    tag.nDisplayFlags = flags;
    mStream.Write(tag, text, UInt32(std::strlen(text)));
    return *this;
  }
  // A field read from the packet.
  Tags& Field(UInt8 tagClass, UInt8 tagType, UInt8 display, UInt16 offset, UInt16 size, UInt8 flags = 0,
              UInt32 mask = 0) {
    CDecodeTag tag(tagClass, tagType, display);
    tag.nStyle = kDecodeStyleData;
    tag.nColumn = 1;
    tag.nDisplayFlags = flags;
    tag.nDataOffset = offset;
    tag.nDataSize = size;
    tag.nDataMask = mask != 0 ? mask : size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    mStream.Write(tag);
    return *this;
  }
  // A byte dump as the DUMP op writes it (its label comes separately).
  Tags& Dump(UInt16 offset, UInt16 size) {
    CDecodeTag tag(DECODE_TAG_CLASS_DATADUMP, 5, DECODE_DISPLAY_TYPE_UNSPECIFIED);
    tag.nStyle = kDecodeStylePlain;
    tag.nDataOffset = offset;
    tag.nDataSize = size;
    mStream.Write(tag);
    return *this;
  }
  Tags& End() {
    mStream.Write(CDecodeTag(DECODE_TAG_CLASS_ENDLINE, 0, 0));
    return *this;
  }
  // A heading line, then a field line "name value" over [offset, offset + size).
  Tags& Layer(const char* name) { return Label(name, kDecodeStyleLayer).End(); }
  Tags& Line(const char* name, UInt16 offset, UInt16 size) {
    return Label(name).Field(DECODE_TAG_CLASS_VALUE, size == 1 ? DECODE_TAG_TYPE_INT8 : DECODE_TAG_TYPE_INT16,
                             DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, offset, size).End();
  }
  DECODE_TAG_STREAM Stream() {
    DECODE_TAG_STREAM stream{};
    stream.pData = static_cast<UInt8*>(mStream.GetData());
    stream.nLength = mStream.GetLength();
    return stream;
  }

 private:
  CDecodeStream mStream;
};

DECODE_PACKET Packet(const Bytes& bytes) {
  DECODE_PACKET packet{};
  packet.nMediaType = kDecodeMediaEthernet;
  packet.nPacketLength = UInt16(bytes.size());
  packet.nActualLength = UInt16(bytes.size());
  packet.pData = bytes.data();
  return packet;
}

struct Heard : LListener {
  std::vector<std::pair<SInt16, SInt16>> ranges;
  void ListenToMessage(MessageT inMessage, void* ioParam) override {
    if (inMessage != CDecodeTreeView::msg_SelectionChanged) return;
    const auto* range = static_cast<const SInt16*>(ioParam);
    ranges.emplace_back(range[0], range[1]);
  }
};

class DecodeTreeViewTest : public uitest::DialogTest {
 protected:
  std::string ExtraSource() const override {
    return R"(resource 'PPob' (9800, "Decode tree") {
      window 'wind' {
        id 9800; title "Tree"; bounds 20, 20, 600, 400; proc document; hidden
        attributes regular | titleBar | enabled | targetable
        view 'DcdL' { id 1; frame 0, 0, 600, 400; bind all; scrollUnit 1, 18; extra { s32 18; s32 0; s32 0; s16 2; s16 0 } }
      }
    })";
  }
  void SetUp() override {
    uitest::DialogTest::SetUp();
    URegistrar::RegisterType<CDecodeTreeView>();
    window.reset(LWindow::CreateWindow(9800, nullptr));
    ASSERT_NE(window, nullptr);
    tree = dynamic_cast<CDecodeTreeView*>(window->FindPaneByID(1));
    ASSERT_NE(tree, nullptr);
  }
  void TearDown() override {
    window.reset();
    uitest::DialogTest::TearDown();
  }

  void Build(Tags& tags, const Bytes& bytes = Bytes(64, 0)) {
    packetBytes = bytes;
    tree->SetPacket(Packet(packetBytes), tags.Stream());
  }
  // The frame, decoded by the stock decoders, shown in the tree.
  void ShowStockDecode(const Bytes& frame) {
    decodetest::Library lib;
    lib.LoadFolder(SKELVAR_BUNDLE_DIR "/decoders");
    packetBytes = frame;
    const DECODE_PACKET packet = decodesamples::SamplePacket(packetBytes);
    DECODE_TAG_STREAM tags{};
    ASSERT_EQ(DcodPacketToTagStream(lib.Get(), &packet, 0, &tags), kDecodeNoErr);
    tree->SetPacket(packet, tags);
    DcodFreeTagStream(&tags);
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (long row = 1; row <= tree->GetCount(); ++row) rows.push_back(tree->GetDecodeItem(row)->GetItemText());
    return rows;
  }
  const CDecodeListItem& Item(long row) const { return *tree->GetDecodeItem(row); }

  std::unique_ptr<LWindow> window;
  CDecodeTreeView* tree = nullptr;
  Bytes packetBytes;
};

TEST_F(DecodeTreeViewTest, LinesGoUnderTheirLayerHeadingsAndTheFirstLineIsTheRoot) {
  Tags tags;
  tags.Layer("Frame").Line("Size", 0, 2).Layer("IP").Line("Version", 14, 1).Label("Last").Field(
      DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_INT8, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, 15, 1);
  Bytes bytes(64, 0);
  bytes[0] = 0x05;
  bytes[1] = 0xDC;
  bytes[14] = 0x45;
  bytes[15] = 7;
  Build(tags, bytes);
  // The first line is the root whatever its style; lines up to the next heading stay at
  // the top; a last line without a line end is still shown.
  ASSERT_EQ(Rows(), (std::vector<std::string>{"Frame", "Size 1500", "IP", "Version 69", "Last 7"}));
  EXPECT_EQ(Item(1).GetIconID(), CDecodeListItem::kIconPlain);
  EXPECT_EQ(Item(2).GetParent(), nullptr);
  EXPECT_EQ(Item(3).GetIconID(), CDecodeListItem::kIconLayer);
  EXPECT_TRUE(Item(3).TestFlag(CTreeListItem::kHasChildren) && Item(3).TestFlag(CTreeListItem::kExpanded));
  EXPECT_EQ(Item(4).GetParent(), &Item(3));
  EXPECT_EQ(Item(5).GetParent(), &Item(3));
  EXPECT_EQ(Item(4).GetDataOffset(), 14u);
  EXPECT_EQ(Item(4).GetDataSize(), 1u);

  // A stream that ends with a line end adds no empty row.
  Tags ended;
  ended.Layer("A").Layer("B").Line("x", 14, 2);
  Build(ended);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "B", "x 0"}));

  // A single line with no line end has no row before it: nothing is shown.
  Tags lone;
  lone.Label("alone");
  Build(lone);
  EXPECT_EQ(tree->GetCount(), 0);
}

TEST_F(DecodeTreeViewTest, ByteRangesRowLookupAndTheSelectedRange) {
  CDecodeManager manager(nullptr, kDecodeOptionByteRanges);
  Tags tags;
  tags.Layer("Top").Layer("IP").Line("Length", 14, 2).Line("Id", 16, 2).Line("Rest", 18, 16).Layer("UDP").Line(
      "Port", 40, 2);
  Build(tags);
  // Field rows show their bytes at column 60 in the offset style; headings show none.
  ASSERT_GE(tree->GetCount(), 7);
  EXPECT_EQ(Rows()[2], "Length 0" + std::string(60 - 8, ' ') + "[14-15]");
  EXPECT_EQ(Item(3).GetWordVector().back().style, kDecodeStyleOffset);
  EXPECT_EQ(Rows()[1], "IP");

  struct Case {
    UInt16 offset;
    long row;
  };
  for (const Case& c : {Case{13, 0}, Case{14, 3}, Case{15, 3}, Case{16, 4}, Case{33, 5}, Case{34, 0}, Case{41, 7}}) {
    SCOPED_TRACE("offset " + std::to_string(c.offset));
    EXPECT_EQ(tree->GetCellNumberFromOffset(c.offset), c.row);
  }

  Heard heard;
  tree->AddListener(&heard);
  tree->SelectCell(4);
  // A heading's range covers its children: bytes 14 to 33.
  tree->UnselectAllCells();
  tree->SelectCell(2);
  tree->RemoveListener(&heard);
  ASSERT_GE(heard.ranges.size(), 2u);
  EXPECT_EQ(heard.ranges.front(), std::make_pair(SInt16(16), SInt16(18)));
  EXPECT_EQ(heard.ranges.back(), std::make_pair(SInt16(14), SInt16(34)));

  // A byte inside a collapsed layer has no visible row.
  tree->ExpandOrCollapse(2);
  EXPECT_EQ(tree->GetCellNumberFromOffset(15), 0);
  EXPECT_EQ(tree->GetCellNumberFromOffset(40), 4);
}

TEST(DecodeListItem, WordsJoinOrStandApartByStyleAndColumn) {
  struct Piece {
    const char* text;
    UInt8 style, column, flags;
  };
  struct Case {
    std::vector<Piece> pieces;
    std::vector<std::pair<std::string, SInt32>> words;  // text, column
    std::string line;
  };
  const Case cases[] = {
      {{{"Type", 0, 0, 0}, {"0x0800", 0, 1, 0}}, {{"Type 0x0800", 0}}, "Type 0x0800"},
      {{{"Type", 0, 0, 0}, {"0x0800", 2, 1, 0}}, {{"Type", 0}, {"0x0800", 5}}, "Type 0x0800"},
      {{{"ab", 0, 0, 0}, {"cd", 0, 0, 0}}, {{"abcd", 0}}, "abcd"},
      {{{"ab", 0, 0, 0}, {"cd", 0, 4, 0}}, {{"ab", 0}, {"cd", 6}}, "ab    cd"},
      {{{"ab", 0, 0, 0}, {"cd", 0, 10, 0x02}}, {{"ab", 0}, {"cd", 10}}, "ab        cd"},
      // An absolute word may overwrite an earlier one.
      {{{"abcdef", 0, 0, 0}, {"XY", 3, 2, 0x02}}, {{"abcdef", 0}, {"XY", 2}}, "abXYef"},
  };
  for (const Case& c : cases) {
    CDecodeListItem item;
    for (const Piece& p : c.pieces) item.AddText(p.text, p.style, p.column, p.flags);
    std::vector<std::pair<std::string, SInt32>> words;
    for (const auto& w : item.GetWordVector()) words.emplace_back(w.text, w.column);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(item.GetItemText(), c.line);
  }
  CDecodeListItem tooLong;
  tooLong.AddText(std::string(1030, 'x').c_str(), 0, 0, 0);
  EXPECT_THROW(tooLong.GetItemText(), std::runtime_error);
}

TEST(DecodeListItem, LinesStartAtTheSameEdgeWhateverTheirFirstLabelsColumnKind) {
  // Lines as a decoder writes them: a label at an absolute column, or at a relative one.
  CDecodeListItem absolute, relative;
  absolute.AddText("Authority records:", kDecodeStylePlain, 2, kDecodeFlagAbsoluteColumn);
  relative.AddText("Name:", kDecodeStylePlain, 4, 0);
  constexpr SInt16 kStart = 50;
  EXPECT_EQ(CDecodeListItem::WordLeft(absolute.GetWordVector().front(), nullptr, kStart, std::nullopt),
            kStart);
  EXPECT_EQ(CDecodeListItem::WordLeft(relative.GetWordVector().front(), nullptr, kStart, std::nullopt),
            kStart);

  // Later words, after one whose text ends at column 12: an absolute column, but clear of
  // the word before; relative columns 0, 1 and 6 past it give gaps of 0, 8 and 16.
  CDecodeListItem::Word before;
  before.text = "value";
  before.column = 7;
  struct Case {
    SInt32 column;
    bool absolute;
    SInt16 previousEnd, left;
  };
  for (const Case& c : {Case{20, true, 100, 210}, Case{20, true, 300, 308}, Case{12, false, 100, 100},
                        Case{13, false, 100, 108}, Case{18, false, 100, 116}}) {
    SCOPED_TRACE(std::to_string(c.column) + (c.absolute ? " absolute" : " relative"));
    CDecodeListItem::Word word;
    word.column = c.column;
    word.absolute = c.absolute;
    EXPECT_EQ(CDecodeListItem::WordLeft(word, &before, kStart, c.previousEnd), c.left);
  }
}

// A row drawn from the stock decoders: a label that goes on from its value with no gap
// (the total length of a segmentation-offload datagram) is drawn right after it, as the
// text reads; one that asks for a gap keeps it.
TEST_F(DecodeTreeViewTest, WordsAreDrawnWithTheGapsTheDecodersGaveThem) {
  Bytes frame = decodesamples::StockSample("http");
  frame[16] = frame[17] = 0;  // IPv4 total length 0
  ASSERT_NO_FATAL_FAILURE(ShowStockDecode(frame));
  struct Case {
    const char* row;
    const char* word;
    SInt32 gap;
  };
  for (const Case& c : {Case{"Total length:", ", taken from the frame: segmentation offload", 0},
                        Case{"Header length:", "(20-byte header)", 16}}) {
    SCOPED_TRACE(c.row);
    long row = 0;
    for (long r = 1; r <= tree->GetCount() && row == 0; ++r) {
      if (Item(r).GetItemText().rfind(c.row, 0) == 0) row = r;
    }
    ASSERT_NE(row, 0);
    // Laid out as the view does, every character 8 pixels wide.
    std::optional<SInt16> previousEnd;
    const CDecodeListItem::Word* previous = nullptr;
    bool found = false;
    for (const CDecodeListItem::Word& word : Item(row).GetWordVector()) {
      const SInt16 left = CDecodeListItem::WordLeft(word, previous, 40, previousEnd);
      if (word.text == c.word) {
        ASSERT_TRUE(previousEnd.has_value());
        EXPECT_EQ(left - *previousEnd, c.gap);
        found = true;
      }
      previousEnd = SInt16(left + 8 * SInt32(word.text.size()));
      previous = &word;
    }
    EXPECT_TRUE(found) << Item(row).GetItemText();
  }
}

TEST_F(DecodeTreeViewTest, FieldTextsIncludingSixtyFourBitValuesEbcdicPortsAndTimes) {
  Bytes bytes(64, 0);
  const Bytes big{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  std::copy(big.begin(), big.end(), bytes.begin() + 20);
  bytes[30] = 0xC8;  // EBCDIC "HI"
  bytes[31] = 0xC9;
  bytes[32] = 0x35;  // port 0x3500 read little-endian: 53
  bytes[33] = 0x00;
  const UInt32 ms = ((13 * 60 + 5) * 60 + 9) * 1000 + 42;  // 13:05:09.042
  for (int i = 0; i < 4; ++i) bytes[size_t(34 + i)] = UInt8(ms >> (24 - 8 * i));
  bytes[40] = 0x0A;
  bytes[41] = 0x00;
  bytes[42] = 0x00;
  bytes[43] = 0x01;
  struct Case {
    UInt8 tagClass, tagType, display;
    UInt16 offset, size;
    UInt8 flags;
    std::string text;
  };
  const Case cases[] = {
      {DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_INT64, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, 20, 8, 0,
       "1311768467463790320"},
      {DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_EBCDIC, 30, 2, 0, "HI"},
      {DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_HEX, 30, 2, 0, "0xC8C9"},
      {DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_UNICODE, 30, 2, 0, ""},
      {DECODE_TAG_CLASS_PORT, DECODE_TAG_TYPE_IPPORT, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, 32, 2, 0x10, "53"},
      {DECODE_TAG_CLASS_PORT, DECODE_TAG_TYPE_IPPORT, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, 32, 2, 0, "13568"},
      {DECODE_TAG_CLASS_TIME, DECODE_TAG_TYPE_IPTIME, DECODE_DISPLAY_TYPE_HEX, 34, 4, 0, "0x02CED3B2 13:05:09:042"},
      {DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_IPV4, DECODE_DISPLAY_TYPE_UNSPECIFIED, 40, 4, 0, "10.0.0.1"},
      // A field past the bytes present shows nothing.
      {DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_INT64, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, 60, 8, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Tags tags;
    tags.Layer("L").Label("f").Field(c.tagClass, c.tagType, c.display, c.offset, c.size, c.flags).End();
    Build(tags, bytes);
    ASSERT_EQ(tree->GetCount(), 2);
    EXPECT_EQ(Item(2).GetItemText(), c.text.empty() ? "f" : "f " + c.text);
  }
  // Address lines carry the address icons.
  Tags addresses;
  addresses.Layer("L")
      .Field(DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_ETHERNET, 0, 0, 6).End()
      .Field(DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_IPV4, 0, 40, 4).End()
      .Line("plain", 0, 1);
  Build(addresses, bytes);
  ASSERT_EQ(tree->GetCount(), 4);
  EXPECT_EQ(Item(2).GetIconID(), CDecodeListItem::kIconHardwareAddress);
  EXPECT_EQ(Item(3).GetIconID(), CDecodeListItem::kIconNetworkAddress);
  EXPECT_EQ(Item(4).GetIconID(), CDecodeListItem::kIconPlain);
}

TEST_F(DecodeTreeViewTest, ALongFieldWrapsOntoRowsThatKeepItsBytes) {
  Bytes bytes(400);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = UInt8(i);
  Tags tags;
  tags.Layer("Payload").Label("Data:").Field(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING,
                                             DECODE_DISPLAY_TYPE_HEX, 20, 300).End().Line("After", 2, 1);
  Build(tags, bytes);
  // 602 characters of hex: "Data:" and the first 96 on the line, the rest on
  // continuation rows of at most 96 characters, all in place of one overlong row.
  const std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), size_t(1 + 7 + 1));
  EXPECT_EQ(rows.back(), "After 2");
  std::string joined = rows[1].substr(std::strlen("Data: "));
  for (size_t i = 2; i + 1 < rows.size(); ++i) {
    EXPECT_LE(rows[i].size(), std::strlen("Data: ") + CDecodeTreeView::kWrapLength);
    joined += rows[i].substr(rows[i].find_first_not_of(' '));
  }
  std::string expected = "0x";
  char digits[3];
  for (int i = 20; i < 320; ++i) {
    std::snprintf(digits, sizeof digits, "%2.2X", bytes[size_t(i)]);
    expected += digits;
  }
  EXPECT_EQ(joined, expected);
  // Every piece stands for the field's bytes.
  for (long row = 2; row <= 8; ++row) {
    EXPECT_EQ(Item(row).GetDataOffset(), 20u);
    EXPECT_EQ(Item(row).GetDataSize(), 300u);
  }
  EXPECT_EQ(tree->GetCellNumberFromOffset(319), 2);
}

TEST_F(DecodeTreeViewTest, CopyJoinsTheSelectedRowsWithReturnsAndEndsWithANul) {
  LClipboard clipboard;
  Tags tags;
  tags.Layer("Top").Layer("IP").Line("Length", 14, 2).Line("Id", 16, 2);
  Build(tags);
  Boolean enabled = true, usesMark = false;
  UInt16 mark = 0;
  Str255 name{};
  tree->FindCommandStatus(cmd_Copy, enabled, usesMark, mark, name);
  EXPECT_FALSE(enabled);
  tree->SelectCell(3);
  tree->SelectCell(4);
  tree->FindCommandStatus(cmd_Copy, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  ASSERT_TRUE(tree->ObeyCommand(cmd_Copy, nullptr));
  Handle h = NewHandle(0);
  const SInt32 size = clipboard.GetData('TEXT', h);
  const std::string copied(*h, size_t(std::max<SInt32>(size, 0)));
  DisposeHandle(h);
  EXPECT_EQ(copied, std::string("Length 0\rId 0") + '\0');
}

}  // namespace

TEST_F(DecodeTreeViewTest, ADumpNamesItsLabelOnceAndKeepsItsBytes) {
  Tags tags;
  tags.Layer("Top").Layer("UDP").Label("Data:").Dump(42, 80).End().Label("Padding:").Dump(60, 4).End().Dump(
      10, 3).End();
  Build(tags, Bytes(128, 0));
  ASSERT_EQ(Rows(), (std::vector<std::string>{"Top", "UDP", "Data: (80 bytes)", "Padding: (4 bytes)",
                                               "Data: (3 bytes)"}));
  EXPECT_EQ(Item(3).GetDataOffset(), 42u);
  EXPECT_EQ(Item(3).GetDataSize(), 80u);
  EXPECT_EQ(Item(5).GetDataOffset(), 10u);
  EXPECT_EQ(Item(5).GetDataSize(), 3u);
}

TEST_F(DecodeTreeViewTest, ADnsNameCoversItsLengthBytesAndPointerWhereItStands) {
  // A response for www.example.com: the question's name in full, the answers' names as
  // pointers, the CNAME's data "web" and a pointer. Each name's row covers the bytes it
  // occupies in its record, and not the characters it borrows through a pointer.
  ASSERT_NO_FATAL_FAILURE(ShowStockDecode(decodesamples::StockSample("dns")));

  // Each name as "text offset+size".
  std::vector<std::string> names;
  long cname = 0;
  for (long row = 1; row <= tree->GetCount(); ++row) {
    const std::string text = Item(row).GetItemText();
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    const std::string line = text.substr(start);
    if (line.rfind("Name:", 0) != 0 && line.rfind("Domain name:", 0) != 0) continue;
    if (line.rfind("Domain", 0) == 0) cname = row;
    names.push_back(line.substr(line.find_last_of(' ') + 1) + " " + std::to_string(Item(row).GetDataOffset()) +
                    "+" + std::to_string(Item(row).GetDataSize()));
  }
  // DNS starts at 42: the question's name at 54 (17 bytes down to its zero), the answers'
  // pointers at 75 and 93, the CNAME's data at 87 (length, "web", pointer).
  EXPECT_EQ(names, (std::vector<std::string>{"www.example.com 54+17", "www.example.com 75+2",
                                              "web.example.com 87+6", "web.example.com 93+2"}));
  ASSERT_NE(cname, 0);
  Heard heard;
  tree->AddListener(&heard);
  tree->SelectCell(cname);
  EXPECT_EQ(heard.ranges, (std::vector<std::pair<SInt16, SInt16>>{{87, 93}}));
}

TEST_F(DecodeTreeViewTest, ADnsNameThatGoesWrongCoversWhatItReadInPlace) {
  struct {
    const char* name;  // the question's name, at frame offset 54
    std::string row;
  } cases[] = {
      {"00", "<root> 54+1"},
      // Pointers must lead back: forward or to itself, nothing is read in place.
      {"c036", "malformed name 0+0"},
      {"c00c", "malformed name 0+0"},
      // A loop stops after 32 pointers; the label and the first pointer stand in place.
      {"03777777c00c", "malformed name 54+6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A query from 10.0.0.1 to port 53 of 10.0.0.2 with the one question.
    const std::string dns = std::string("123401000001000000000000") + c.name + "00010001";
    const size_t udp = 8 + dns.size() / 2;
    char headers[128];
    std::snprintf(headers, sizeof headers, "0800 450000%02zx000040004011 0000 0a000001 0a000002 c738003500%02zx0000",
                  20 + udp, udp);
    // The frame ends in a check sequence (not captured): the decoders take the last four
    // bytes of a whole frame for it.
    ASSERT_NO_FATAL_FAILURE(ShowStockDecode(
        decodetest::Hex(std::string("00112233aabb665544332211") + headers + dns + "00000000")));
    std::string row;
    for (long r = 1; r <= tree->GetCount() && row.empty(); ++r) {
      const std::string text = Item(r).GetItemText();
      if (text.find("Name:") == std::string::npos) continue;
      const size_t end = text.find_last_not_of(' ');
      const size_t found = text.rfind("  ", end);
      const size_t word = found == std::string::npos ? 0 : found + 2;
      row = text.substr(word, end + 1 - word) + " " +
            std::to_string(Item(r).GetDataOffset()) + "+" + std::to_string(Item(r).GetDataSize());
    }
    EXPECT_EQ(row, c.row) << c.name;
  }
}

// A row wider than the frame: the image reaches its end, so that scrolled fully right
// the tree shows the end of the row (a DNS name of 253 characters and its mark) with
// blank space after it. Short decodes keep the image at 1000 pixels, and one that
// follows a wide decode brings a view scrolled past its image back.
TEST_F(DecodeTreeViewTest, TheImageReachesTheEndOfItsWidestRow) {
  ASSERT_NO_FATAL_FAILURE(ShowStockDecode(decodesamples::LoopingNameDnsFrame(6106)));
  long marked = 0;
  for (long row = 1; row <= tree->GetCount() && marked == 0; ++row) {
    if (Item(row).GetItemText().find("name longer than 255 bytes") != std::string::npos) marked = row;
  }
  ASSERT_NE(marked, 0);

  window->Show();
  SDimension32 image;
  tree->GetImageSize(image);
  SDimension16 frameSize;
  tree->GetFrameSize(frameSize);
  tree->ScrollImageTo(image.width - frameSize.width, (marked - 1) * tree->GetRowHeight(), false);
  tree->FocusDraw();
  tree->Draw(nullptr);
  // The marked row is the frame's top row; the rightmost inked column of it.
  Rect port;
  tree->CalcPortFrameRect(port);
  const int right = port.right;
  int lastInk = -1;
  for (int h = right - 1; h >= port.left && lastInk < 0; --h) {
    for (int v = port.top; v < port.top + tree->GetRowHeight(); ++v) {
      if (Pixel(window->GetMacWindow(), h, v) != 0xFFFFFF) {
        lastInk = h;
        break;
      }
    }
  }
  // The row ends inside the frame, near its right edge: not cut, and not far short of it.
  EXPECT_LT(lastInk, right - 8) << "image " << image.width << ", frame " << frameSize.width;
  EXPECT_GT(lastInk, right - 100) << "image " << image.width << ", frame " << frameSize.width;

  Tags shorter;
  shorter.Layer("Top").Layer("IP").Line("Length", 14, 2);
  Build(shorter);
  tree->GetImageSize(image);
  EXPECT_EQ(image.width, 1000);
  SPoint32 scroll;
  tree->GetScrollPosition(scroll);
  EXPECT_EQ(scroll.h, 1000 - frameSize.width);
}
