// Where the packet list draws its cells: each cell in its header column's rectangle, the
// text as far from the column's edges as the title, whole at the default widths, and
// the cells following a column the user resized.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/hitoolbox/DataBrowser.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/toolbox/Timing.h"
#include "tests/windows/WindowsTestSupport.h"

namespace {

using wintest::kBaseTime;
using wintest::TcpFrame;

// A list that notes every cell it draws: its port rectangle, its text and the width of
// that text in the font it is drawn in.
class RecordingList : public CPacketListView {
 public:
  using CPacketListView::CPacketListView;
  struct Cell {
    UInt8 column = 0;
    Rect port{};
    std::string text;
    int textWidth = 0;
  };
  std::vector<Cell> cells;

  void DrawTableCell(long inRow, UInt8 inColumnID, const Rect& inCellRect, bool inSelected,
                     const short& inJustification, ITableRenderer* inRenderer, const IRow* inRowObject) override {
    Cell cell;
    cell.column = inColumnID;
    Point topLeft{inCellRect.top, inCellRect.left};
    Point bottomRight{inCellRect.bottom, inCellRect.right};
    LocalToPortPoint(topLeft);
    LocalToPortPoint(bottomRight);
    cell.port = Rect{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
    cell.text = GetTableCellString(inRow, inColumnID);
    cell.textWidth = TextWidth(cell.text.data(), 0, SInt16(cell.text.size()));
    cells.push_back(cell);
    CPacketListView::DrawTableCell(inRow, inColumnID, inCellRect, inSelected, inJustification, inRenderer,
                                   inRowObject);
  }
};

// A buffer whose packet numbers start past a million.
class RolledBuffer : public CHandlePacketBuffer {
 public:
  using CHandlePacketBuffer::CHandlePacketBuffer;
  void Roll(UInt64 inPackets) { mRollover = inPackets; }
};

class PacketListLayoutTest : public wintest::WindowsTest {
 protected:
  void SetUp() override {
    wintest::WindowsTest::SetUp();
    URegistrar::RegisterType<RecordingList>(CPacketListView::class_ID);
  }

  void OpenRolled() {
    auto rolled = std::make_unique<RolledBuffer>(kMediaType_Ethernet, 1 << 20);
    RolledBuffer* roll = rolled.get();
    buffer = std::move(rolled);
    handler = std::make_unique<CCapturePacketHandler>(buffer.get());
    window = dynamic_cast<CCaptureWindow*>(CCaptureWindow::BuildWindow(hub.get(), handler.get(), buffer.get(), hub.get()));
    ASSERT_NE(window, nullptr);
    roll->Roll(1234560);  // after the window's reset of its buffer
    list = dynamic_cast<RecordingList*>(&List());
    ASSERT_NE(list, nullptr);
    header = list->GetTableHeader();
    ASSERT_NE(header, nullptr);
  }

  // The rows painted once their time has come, then the whole window drawn.
  void Draw() {
    const UInt32 wait = TickCount() + CPacketListView::kNewRowsPaintTicks + 1;
    while (SInt32(TickCount() - wait) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Idle();
    list->cells.clear();
    window->Refresh();
    window->UpdatePort();
  }

  // Left and right port edges of each header column, by column ID.
  std::map<UInt8, std::pair<int, int>> HeaderSpans() {
    Rect frame{};
    header->CalcPortFrameRect(frame);
    int x = frame.left - header->GetImageLeft();
    std::map<UInt8, std::pair<int, int>> spans;
    for (const CTableHeader::ColumnInfo& column : header->CreateColumnInfoVector()) {
      spans[CTableView::PropertyToColumnID(column.mPropertyID)] = {x, x + column.mWidth};
      x += column.mWidth;
    }
    return spans;
  }

  void ExpectCellsInHeaderColumns() {
    const auto spans = HeaderSpans();
    ASSERT_FALSE(list->cells.empty());
    for (const RecordingList::Cell& cell : list->cells) {
      const auto found = spans.find(cell.column);
      ASSERT_NE(found, spans.end()) << int(cell.column);
      EXPECT_EQ(cell.port.left, found->second.first) << "column " << int(cell.column);
      EXPECT_EQ(cell.port.right, found->second.second) << "column " << int(cell.column);
    }
  }

  RecordingList* list = nullptr;
  CTableHeader* header = nullptr;
};

TEST_F(PacketListLayoutTest, CellsTakeTheirHeaderColumnsAndHoldTheirTextWholeAtTheDefaultWidths) {
  OpenRolled();
  // Seven-digit numbers, full time stamps and the longer protocol names.
  const frames::Bytes unreachable =
      frames::EthernetII(0x0800, frames::IPv4(1, frames::Icmp(3, 3)));
  Write(unreachable, kBaseTime + 23 * 3600000000ull + 59 * 60000000ull + 59999999ull);
  Write(TcpFrame(1, 2, 1024, 80), kBaseTime + 12 * 3600000000ull + 345678ull);
  Write(frames::EthernetII(0x0806, frames::Arp(1)), kBaseTime + 1);
  window->Show();
  Idle();
  Draw();
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetTableCellString(1, 1), "1234561");
  ExpectCellsInHeaderColumns();

  // Every text fits between the insets its title keeps; the plug-in text has none here.
  int checked = 0;
  for (const RecordingList::Cell& cell : list->cells) {
    if (cell.column == 17) continue;
    ++checked;
    EXPECT_LE(cell.textWidth + 2 * CTableHeader::kTitleInset, cell.port.right - cell.port.left)
        << "column " << int(cell.column) << " cuts \"" << cell.text << "\"";
  }
  EXPECT_EQ(checked, 3 * 6);
}

TEST_F(PacketListLayoutTest, CellsFollowAColumnTheUserResized) {
  OpenRolled();
  for (int i = 0; i < 5; ++i) Write(TcpFrame(UInt8(1 + i), 9, 1000, 80), kBaseTime + UInt64(i) * 1000);
  window->Show();
  Idle();
  // What a drag of the time column's right edge leaves behind: a new width and the
  // header's 'Thed'.
  const UInt32 time = CTableView::ColumnToPropertyID(13);
  ASSERT_EQ(SetDataBrowserTableViewNamedColumnWidth(header->GetMacControl(), time, 170), noErr);
  header->BroadcastMessage(CTableHeader::msg_ColumnsChanged, header);
  Draw();
  ExpectCellsInHeaderColumns();
  const auto spans = HeaderSpans();
  EXPECT_EQ(spans.at(13).second - spans.at(13).first, 170);
  SDimension32 image{};
  list->GetImageSize(image);
  EXPECT_EQ(image.width, SInt32(header->GetTableImageWidth()));
}

}  // namespace
