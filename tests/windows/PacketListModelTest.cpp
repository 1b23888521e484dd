// The packet list's model without a window: its rows over a real buffer with hidden
// packets left out, the text and colour of each column, the search over the rows and
// the stored options.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decode/DecodeLib.h"
#include "filters/CFilter.h"
#include "filters/CProtocolFilterNode.h"
#include "names/CNameTable.h"
#include "names/SNameTableEntry.h"
#include "platform/powerplant/LArray.h"
#include "tests/support/FixedZone.h"
#include "tests/windows/WindowsTestSupport.h"
#include "windows/CPacketListModel.h"

namespace {

using frames::Bytes;
using wintest::kBaseTime;
using wintest::TcpFrame;

Bytes UdpFrame(UInt8 a, UInt8 b, UInt16 sport, UInt16 dport) {
  const Bytes ip = frames::IPv4(17, frames::Udp(sport, dport), {10, 0, 0, a}, {10, 0, 0, b});
  return frames::EthernetII(0x0800, ip);
}

class PacketListModelTest : public wintest::WindowsTest {
 protected:
  void SetUp() override {
    wintest::WindowsTest::SetUp();
    buffer = std::make_unique<CHandlePacketBuffer>(kMediaType_Ethernet, 1 << 20);
    model.SetContext(buffer.get(), hub.get());
  }

  // Five packets between hosts 10.0.0.x, with one row each: web 1->2, UDP 2->1, web
  // 3->2, mail 1->3, web 2->1.
  void FillFive() {
    Write(TcpFrame(1, 2, 1025, 80), kBaseTime + 1500, kPacketFlag_CRCError | kPacketFlag_Runt);
    Write(UdpFrame(2, 1, 1053, 1025), kBaseTime + 2002500, kPacketFlag_Trigger);
    Write(TcpFrame(3, 2, 1026, 80), kBaseTime + 3000000);
    Write(TcpFrame(1, 3, 1030, 25), kBaseTime + 62002500, kPacketFlag_Oversize);
    Write(TcpFrame(2, 1, 80, 1025), kBaseTime + 62003000);
    AddRows(5);
    model.NumberRows(1, 5, 0);
  }
  // Rows appended as the view appends them: placeholders the model then numbers.
  void AddRows(SInt32 count) {
    const SInt32 zero = 0;
    model.RowStorage().InsertItemsAt(UInt32(count), LArray::index_Last, &zero, sizeof zero);
  }
  // Hides the packets of rows first to last and removes their rows, as the view does.
  void HideRows(SInt32 first, SInt32 last) {
    model.MarkRowsHidden(first, last);
    model.RowStorage().RemoveItemsAt(UInt32(last - first + 1), first);
  }
  std::vector<SInt32> RowIndexes() const {
    std::vector<SInt32> indexes;
    for (SInt32 row = 1; row <= model.GetRowCount(); ++row) indexes.push_back(model.RowToIndex(row));
    return indexes;
  }
  std::vector<bool> HiddenMarks() const {
    std::vector<bool> marks;
    for (SInt32 i = 0; i < buffer->GetPacketCount(); ++i) {
      marks.push_back(buffer->GetPacket(i, false).TestStatus(kPacketStatus_Hidden));
    }
    return marks;
  }
  CMediaSpec ProtocolOf(SInt32 index) const {
    CMediaSpec protocol;
    buffer->GetPacket(index, false).GetProtocol(protocol);
    return protocol;
  }
  std::string Cell(long row, UInt8 column) const { return model.CellText(row, column); }

  CPacketListModel model;
};

TEST_F(PacketListModelTest, RowsLeaveHiddenPacketsOutAndKeepBufferOrder) {
  FillFive();
  ASSERT_EQ(RowIndexes(), (std::vector<SInt32>{0, 1, 2, 3, 4}));
  HideRows(2, 3);
  EXPECT_EQ(RowIndexes(), (std::vector<SInt32>{0, 3, 4}));
  EXPECT_EQ(HiddenMarks(), (std::vector<bool>{false, true, true, false, false}));
  EXPECT_EQ(model.RowToIndex(0), -1);
  EXPECT_EQ(model.RowToIndex(4), -1);

  // A filter gives rows, not buffer indexes: the web packets left are in rows 1 and 3.
  CFilter web;
  auto* node = new CProtocolFilterNode;
  node->SetData(ProtocolOf(0));
  web.SetRootNode(node);
  EXPECT_EQ(model.RowsPassing(web), (std::vector<SInt32>{1, 3}));

  // Packet numbers: 2 and 3 have no row; the neighbours skip them.
  struct Case {
    long number;
    long row, next, previous;
  };
  const Case cases[] = {{1, 1, 2, 0}, {2, 0, 2, 1}, {4, 2, 3, 1}, {5, 3, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("packet " + std::to_string(c.number));
    EXPECT_EQ(model.PacketNumberToRow(c.number), c.row);
    EXPECT_EQ(model.NextRow(c.number), c.next);
    EXPECT_EQ(model.PreviousRow(c.number), c.previous);
  }

  // Showing every packet again, as unhiding does.
  AddRows(2);
  model.NumberRows(1, 5, 0);
  model.ClearHiddenMarks();
  EXPECT_EQ(RowIndexes(), (std::vector<SInt32>{0, 1, 2, 3, 4}));
  EXPECT_EQ(HiddenMarks(), (std::vector<bool>(5, false)));
}

TEST_F(PacketListModelTest, ColumnTextsFollowTheOptionsAndTheRowsShown) {
  FillFive();
  HideRows(2, 3);  // rows: packets 1, 4, 5
  SPacketListViewOptions& options = model.Options();
  options.showNames = 0;
  options.flagChar[1] = 'E';  // the CRC error's mark

  struct Case {
    long row;
    UInt8 column;
    std::string text;
  };
  const Case cases[] = {
      {1, 1, "1"},
      {2, 1, "4"},  // the packet number, not the row number
      {1, 3, "IP-10.0.0.1"},
      {2, 7, "IP-10.0.0.3"},
      {1, 10, "ER"},
      {2, 10, "O"},
      {3, 10, ""},
      {1, 11, "64"},
      {1, 12, "01/01/2026"},
      {1, 13, "00:00:00.001500"},
      {1, 14, ""},
      {2, 14, "01:02.001000"},  // since the row above, packet 1: the hidden ones do not count
      {3, 14, "00.000500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.column));
    EXPECT_EQ(Cell(c.row, c.column), c.text);
  }

  // Ports, protocol and hardware addresses have their text forms; the address columns
  // take the logical address unless the physical one is preferred.
  EXPECT_NE(Cell(1, 5).find("1025"), std::string::npos) << Cell(1, 5);
  EXPECT_NE(Cell(1, 9).find("80"), std::string::npos) << Cell(1, 9);
  EXPECT_NE(Cell(2, 16), Cell(1, 16));
  EXPECT_EQ(Cell(1, 2), Cell(1, 3));
  EXPECT_EQ(Cell(1, 6), "IP-10.0.0.2");
  options.preferLogical = 0;
  EXPECT_EQ(Cell(1, 2), Cell(1, 4));
  EXPECT_NE(Cell(1, 2), Cell(1, 3));

  // Milliseconds; the time column since the previous row and since the buffer's start.
  options.timePrecision = 2;
  options.timeMode = 3;
  EXPECT_EQ(Cell(2, 13), "01:02.001");
  options.timeMode = 2;
  EXPECT_EQ(Cell(2, 13), "");  // the buffer has no start time yet
  buffer->SetStartTime(kBaseTime);
  EXPECT_EQ(Cell(2, 13), "01:02.003");

  // A row without a packet has no cells; the row text joins the columns asked for.
  EXPECT_THROW(Cell(4, 1), std::range_error);
  EXPECT_EQ(model.RowText(2, {1, 10, 11}), "4\tO\t64\n");
  EXPECT_EQ(model.RowText(4, {1}), "");
}

// Packets stamped at the start-up offset show the local time of their instant, as the
// decode view shows it: summer packets of a program started in winter, and packets from
// 2040-02-06 on, when the 1904 clock passes 32 bits.
TEST_F(PacketListModelTest, DateAndTimeColumnsShowTheLocalTimeOfEachPacket) {
  struct Case {
    SInt64 unixSeconds;
    UInt32 micro;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {1782907200, 250, "07/01/2026", "14:00:00.000250"},   // 2026-07-01 12:00 UTC
      {1768478400, 0, "01/15/2026", "13:00:00.000000"},     // 2026-01-15 12:00 UTC
      {2212142400, 5, "02/06/2040", "13:00:00.000005"},     // 2040-02-06 12:00 UTC
      {2248304400, 1, "03/31/2041", "03:00:00.000001"},     // 2041-03-31 01:00 UTC
  };
  const testzone::StZone winterStart(testzone::kCentralEurope, 3600);
  for (const Case& c : cases) {
    timeval tv{};
    tv.tv_sec = time_t(c.unixSeconds);
    tv.tv_usec = suseconds_t(c.micro);
    Write(TcpFrame(1, 2, 1025, 80), CTimeStamp::TimevalToTimestamp(tv));
  }
  AddRows(SInt32(std::size(cases)));
  model.NumberRows(1, SInt32(std::size(cases)), 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const long row = long(i + 1);
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(Cell(row, 12), cases[i].date);
    EXPECT_EQ(Cell(row, 13), cases[i].time);
    // The decode view's texts of the same stamp.
    const UInt64 stamp = buffer->GetPacket(SInt32(i), false).GetTimeStamp();
    char decoded[64];
    ASSERT_EQ(DcodFormatTimeStampToTime(decoded, kDecodeTimeFormatMicroseconds1904, UInt32(stamp >> 32), UInt32(stamp)),
              kDecodeNoErr);
    EXPECT_EQ(Cell(row, 13), decoded);
    ASSERT_EQ(DcodFormatTimeStampToDate(decoded, kDecodeTimeFormatMicroseconds1904, UInt32(stamp >> 32), UInt32(stamp)),
              kDecodeNoErr);
    EXPECT_EQ(Cell(row, 12), decoded);
  }
}

TEST_F(PacketListModelTest, NamesGiveTheAddressTextAndColour) {
  FillFive();
  const UInt8 host[4] = {10, 0, 0, 1};
  SNameTableEntry entry;
  entry.fSpec = CMediaSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, 0, host);
  entry.SetName("alpha");
  entry.fColor = 0x0000FF;
  entry.fResolveType = kResolveType_User;
  entry.fGroup = kNoGroup;
  ASSERT_TRUE(hub->GetNameTable()->AddEntry(entry, true, false, true, true));

  EXPECT_EQ(Cell(1, 2), "alpha");
  EXPECT_EQ(Cell(2, 6), "alpha");
  EXPECT_EQ(model.CellColour(1, 2), 0x0000FFu);
  EXPECT_EQ(model.CellColour(1, 11), 0u);

  // The row colour of the source, destination and flag modes.
  auto rowColour = [&](SInt32 row) {
    SInt32 index = -1;
    CPacket packet = model.PacketOfRow(row, index);
    return model.RowColour(packet, index);
  };
  model.Options().colorMode = 1;
  EXPECT_EQ(rowColour(1), 0x0000FFu);
  EXPECT_EQ(rowColour(4), 0x0000FFu);
  model.Options().colorMode = 2;
  EXPECT_EQ(rowColour(2), 0x0000FFu);
  EXPECT_EQ(rowColour(5), 0x0000FFu);
  EXPECT_NE(rowColour(1), 0x0000FFu);
  model.Options().colorMode = 5;
  EXPECT_EQ(rowColour(1), model.GetOptions().flagColor[1]);
  EXPECT_EQ(rowColour(2), model.GetOptions().flagColor[5]);
  EXPECT_EQ(rowColour(3), 0u);

  // Without names the address is the text form again.
  model.Options().showNames = 0;
  EXPECT_EQ(Cell(1, 2), "IP-10.0.0.1");
}

TEST_F(PacketListModelTest, FindRowSearchesBytesOrRowTextFromTheStartRow) {
  FillFive();
  HideRows(2, 2);  // rows: packets 1, 3, 4, 5
  const std::vector<UInt8> columns = {1, 3, 7};
  std::vector<SInt32> visited;
  auto find = [&](UInt8 kind, const std::string& pattern, bool matchCase, SInt32 from) {
    model.SetFindRequest(kind, std::vector<UInt8>(pattern.begin(), pattern.end()), matchCase);
    visited.clear();
    return model.FindRow(from, columns, [&](SInt32 row) { visited.push_back(row); });
  };
  const std::string host3 = {10, 0, 0, 3};
  const std::string host2 = {10, 0, 0, 2};
  model.Options().showNames = 0;

  struct Case {
    UInt8 kind;
    std::string pattern;
    bool matchCase;
    SInt32 from;
    SInt32 row;
  };
  const Case cases[] = {
      {1, host3, true, 1, 2},        // the bytes of 10.0.0.3 in packet 3
      {1, host3, true, 3, 3},        // from row 3 on: packet 4, to 10.0.0.3
      {1, host2, true, 4, 4},
      {1, host2, true, 5, 0},        // past the last row
      {3, "IP-10.0.0.3", true, 1, 2},
      {3, "ip-10.0.0.3", true, 1, 0},
      {3, "ip-10.0.0.3", false, 3, 3},
      {3, "4\t", true, 1, 3},        // the number column of packet 4
      {3, "\t", true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " '" + c.pattern + "' from " + std::to_string(c.from));
    EXPECT_EQ(find(c.kind, c.pattern, c.matchCase, c.from), c.row);
    // Each row from the start is looked at until the one found.
    std::vector<SInt32> expected;
    const SInt32 last = c.row != 0 ? c.row : model.GetRowCount();
    for (SInt32 row = c.from; row <= last; ++row) expected.push_back(row);
    EXPECT_EQ(visited, expected);
  }

  // A hexadecimal request searches the bytes.
  std::vector<UInt8> bytes;
  ASSERT_TRUE(CPacketListModel::HexToBinary("0a000003", bytes));
  model.SetFindRequest(2, bytes, true);
  EXPECT_EQ(model.FindRow(1, columns), 2);

  // The request: cut to 255 bytes; none once cleared.
  model.SetFindRequest(1, std::vector<UInt8>(300, 'x'), false);
  EXPECT_TRUE(model.HasFindRequest());
  EXPECT_EQ(model.GetFindPattern().size(), 255u);
  EXPECT_FALSE(model.GetMatchCase());
  model.ClearFindRequest();
  EXPECT_FALSE(model.HasFindRequest());
  EXPECT_EQ(model.FindRow(1, columns), 0);
}

TEST_F(PacketListModelTest, HexadecimalPatternsAndTheByteSearch) {
  struct HexCase {
    const char* text;
    bool ok;
    std::vector<UInt8> bytes;
  };
  const HexCase hex[] = {
      {"0x0A-0b:0C", true, {0x0A, 0x0B, 0x0C}},
      {"$ff 1", true, {0xFF, 0x01}},
      {"abc", true, {0xAB, 0x0C}},
      {"0x0G", false, {}},
      {"", false, {}},
      {"12 z4", false, {}},
  };
  for (const HexCase& c : hex) {
    std::vector<UInt8> bytes;
    EXPECT_EQ(CPacketListModel::HexToBinary(c.text, bytes), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
  EXPECT_EQ(CPacketListModel::BinaryToHex({0x0A, 0xFF, 0x00}), "0A FF 00");

  const std::string data = "GET /Index.html HTTP/1.1";
  auto find = [&](const std::string& pattern, bool matchCase, long start) {
    const auto* wanted = reinterpret_cast<const UInt8*>(pattern.data());
    const auto* bytes = reinterpret_cast<const UInt8*>(data.data());
    return CPacketListModel::FindPattern(wanted, pattern.size(), bytes, data.size(), matchCase, start);
  };
  EXPECT_EQ(find("index", true, 0), -1);
  EXPECT_EQ(find("index", false, 0), 5);
  EXPECT_EQ(find("HTTP", true, 16), 16);
  EXPECT_EQ(find("HTTP", true, 17), -1);
  EXPECT_EQ(find("1.1", true, 21), 21);
  EXPECT_EQ(find("1.1", true, 22), -1);
  EXPECT_EQ(find("", true, 0), -1);
  EXPECT_EQ(find("T", true, long(data.size())), -1);
}

TEST_F(PacketListModelTest, OptionsWrittenAreReadByTheNextContext) {
  model.Options().timeMode = 3;
  model.Options().columnID = {11, 1};
  model.WriteOptions();
  CPacketListModel next;
  next.SetContext(buffer.get(), hub.get());
  EXPECT_EQ(next.GetOptions().timeMode, 3);
  EXPECT_EQ(next.GetOptions().VisibleColumnCount(), 2u);
  EXPECT_EQ(next.GetOptions().columnID[0], 11);
  // Without a hub: the defaults.
  next.SetContext(buffer.get(), nullptr);
  EXPECT_EQ(next.GetOptions().timeMode, 1);
  EXPECT_EQ(next.GetOptions().VisibleColumnCount(), 7u);
}

}  // namespace
