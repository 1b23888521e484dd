// The standard columns: made once and shared, their attributes, and where the string
// and icon columns put what they draw in a cell.
#include <gtest/gtest.h>

#include "ui/CColumnIcon.h"
#include "ui/CColumnStackedPercentages.h"
#include "ui/CColumnStackedStrings.h"
#include "ui/CColumnString.h"
#include "ui/UColumns.h"

namespace {

// Each accessor is called twice through a member-function pointer, so a column rebuilt on every
// call fails the identity check even when its attributes match.
TEST(Columns, TheStandardColumnsAreMadeOnceWithTheirAttributes) {
  UColumns& columns = UColumns::GetInstance();
  EXPECT_EQ(&columns, &UColumns::GetInstance());
  struct Case {
    // A pointer to a UColumns member function, so one loop body can check every standard column.
    IColumn* (UColumns::*accessor)();
    const char* property;
    const char* title;
    SInt16 alignment;
    UInt16 minWidth, maxWidth, defaultWidth;
  } cases[] = {
      {&UColumns::Name, "name", "Name", 0, 80, 0xFFFF, 150},
      {&UColumns::Node, "node", "Node", 0, 80, 0xFFFF, 150},
      {&UColumns::ByteCountStacked, "oubc", "Bytes", -1, 80, 0xFFFF, 150},
      {&UColumns::PacketCountStacked, "oupc", "Packets", -1, 80, 0xFFFF, 150},
      {&UColumns::UtilizationStacked, "oubc", "Percentage", 1, 80, 0xFFFF, 150},
      {&UColumns::Icon, "icon", "", 0, 30, 30, 30},
      {&UColumns::Date, "date", "Date", 0, 80, 0xFFFF, 80},
      {&UColumns::Time, "time", "Time", 0, 80, 0xFFFF, 80},
      {&UColumns::Message, "mess", "Message", 0, 80, 0xFFFF, 180},
  };
  for (const Case& c : cases) {
    IColumn* column = (columns.*c.accessor)();
    ASSERT_NE(column, nullptr) << c.title;
    EXPECT_EQ(column, (columns.*c.accessor)()) << c.title << ": the same object every time";
    // Packs the four characters big-endian into a four-char code, the first in the top byte:
    // "name" gives 'n' << 24 | 'a' << 16 | 'm' << 8 | 'e'. The UInt8 casts stop a char above 127
    // from sign-extending into the higher bytes.
    const UInt32 property = (UInt32(UInt8(c.property[0])) << 24) | (UInt32(UInt8(c.property[1])) << 16) |
                            (UInt32(UInt8(c.property[2])) << 8) | UInt8(c.property[3]);
    EXPECT_EQ(column->GetPropertyID(), property) << c.title;
    EXPECT_EQ(column->GetTitle(), c.title);
    EXPECT_EQ(column->GetAlignment(), c.alignment) << c.title;
    EXPECT_EQ(column->GetMinWidth(), c.minWidth) << c.title;
    EXPECT_EQ(column->GetMaxWidth(), c.maxWidth) << c.title;
    EXPECT_EQ(column->GetDefaultWidth(), c.defaultWidth) << c.title;
    EXPECT_EQ(column->GetPropertyFlags(), 0x60000u) << c.title;
  }
  // Bytes and Percentage both report "oubc" above, so the casts check the second property that
  // each stacked kind adds; a wrong subclass stops at the ASSERT instead of being dereferenced.
  auto* bytes = dynamic_cast<CColumnStackedStrings*>(columns.ByteCountStacked());
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes->GetSecondPropertyID(), UInt32(FOUR_CHAR_CODE("inbc")));
  auto* share = dynamic_cast<CColumnStackedPercentages*>(columns.UtilizationStacked());
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(share->GetTotalPropertyID(), UInt32(FOUR_CHAR_CODE("ttbc")));
  // Name and Node differ only in vertical centring, the flag that decides how CalcTextRect below
  // places text.
  EXPECT_FALSE(dynamic_cast<CColumnString*>(columns.Name())->IsVerticallyCentred());
  EXPECT_TRUE(dynamic_cast<CColumnString*>(columns.Node())->IsVerticallyCentred());
}

TEST(Columns, TextAndIconsArePlacedInTheCell) {
  // Two columns alike except for the last argument, the centring flag that IsVerticallyCentred
  // reports.
  const CColumnString centred(1, "t", 0, 10, 100, 50, 0, 0, true);
  const CColumnString plain(1, "t", 0, 10, 100, 50, 0, 0, false);
  const Rect row{100, 20, 130, 80};
  // Rect runs top, left, bottom, right, so the row is 130 - 100 = 30 high; a 14-pixel band starts
  // (30 - 14) / 2 = 8 below the top, at 108, and ends at 122, with the sides unchanged.
  EXPECT_EQ(centred.CalcTextRect(row), (Rect{108, 20, 122, 80})) << "a 14-pixel band in a 30-pixel row";
  EXPECT_EQ(plain.CalcTextRect(row), row);
  // The middle of -31 and -10 is -20.5, which integer division truncates toward zero to -20, so
  // the band spans -20 - 7 = -27 to -20 + 7 = -13; rounding down would give -28 to -14.
  EXPECT_EQ(centred.CalcTextRect(Rect{-31, 0, -10, 10}), (Rect{-27, 0, -13, 10})) << "the middle rounds to zero";

  struct Case {
    // Each case pairs a cell with the 16-by-16 icon rectangle expected centred in it.
    Rect cell, icon;
  } cases[] = {
      {{0, 0, 20, 30}, {2, 7, 18, 23}},
      {{10, 40, 27, 46}, {10, 35, 26, 51}},  // narrower than the icon: partly left of the cell
      {{0, 0, 16, 16}, {0, 0, 16, 16}},
  };
  // In the second case the cell is 17 high and 6 wide, so the offsets are (17 - 16) / 2 = 0 and (6
  // - 16) / 2 = -5, giving top 10 and left 35.
  for (const Case& c : cases) EXPECT_EQ(CColumnIcon::CalcIconRect(c.cell), c.icon);
}

}  // namespace
