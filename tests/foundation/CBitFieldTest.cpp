/*
 * Checks CBitField, whose bits are numbered from 1 to GetCount(), against literal patterns and a
 * std::vector<bool> model. Load builds a field from a string of '0' and '1', and Text reads it
 * back, so each edit can be compared as text. The searches take k in and out and return false when
 * no bit qualifies; the random test runs every search from every start, in range or not.
 */
#include "foundation/CBitField.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Bits 1..n from a string of '0' and '1'.
void Load(CBitField& field, const char* bits) {
  std::string text(bits);
  // The field grows by the string's length in clear bits first, since SetBit fails for a bit past
  // the count.
  field.InsertBitsAt(SInt32(text.size()), 0, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '1') {
      field.SetBit(SInt32(i + 1));
    }
  }
}

std::string Text(const CBitField& field) {
  std::string text;
  for (SInt32 k = 1; k <= field.GetCount(); ++k) {
    text += field.TestBit(k) ? '1' : '0';
  }
  return text;
}

}  // namespace

TEST(CBitField, EmptySetHasNothingToFind) {
  CBitField field;
  SInt32 k = 0;
  EXPECT_EQ(field.GetCount(), 0);
  EXPECT_FALSE(field.GetFirstSetBit(k));
  EXPECT_FALSE(field.GetLastClearBit(k));
  EXPECT_FALSE(field.SetBit(1));
  EXPECT_FALSE(field.TestBit(0));
}

TEST(CBitField, SearchesFromTheEdgeCases) {
  CBitField nine;
  Load(nine, "111111110");
  // Next and previous searches look strictly past k, so from 8 the next clear bit is 9, the last
  // one.
  SInt32 k = 8;
  EXPECT_TRUE(nine.GetNextClearBit(k));
  EXPECT_EQ(k, 9);
  EXPECT_TRUE(nine.GetFirstClearBit(k));
  EXPECT_EQ(k, 9);

  CBitField sixteen;
  Load(sixteen, "1111111101111111");
  EXPECT_TRUE(sixteen.GetLastClearBit(k));
  EXPECT_EQ(k, 9);

  CBitField ten;
  Load(ten, "0100000010");
  k = 10;
  EXPECT_TRUE(ten.GetPrevClearBit(k));
  EXPECT_EQ(k, 8);
  k = 10;
  EXPECT_TRUE(ten.GetPrevSetBit(k));
  EXPECT_EQ(k, 9);
  // A start beyond the count is clamped, so searching back from 99 finds the same 9 as from 10.
  k = 99;
  EXPECT_TRUE(ten.GetPrevSetBit(k));
  EXPECT_EQ(k, 9);
}

TEST(CBitField, SetAllOnAPartialByteKeepsSpareBitsOutOfTheAnswers) {
  CBitField field(3);
  field.SetAllBits();
  SInt32 k = 0;
  EXPECT_EQ(field.CountSetBits(), 3);
  EXPECT_FALSE(field.GetFirstClearBit(k));
  EXPECT_TRUE(field.GetLastSetBit(k));
  EXPECT_EQ(k, 3);
  field.ClearBit(2);
  EXPECT_TRUE(field.GetLastClearBit(k));
  EXPECT_EQ(k, 2);
  field.ToggleAllBits();
  EXPECT_EQ(Text(field), "010");

  // New bits at the end take the given value whatever the old spare bits held.
  CBitField grown(3);
  grown.SetAllBits();
  grown.InsertBitsAt(6, 3, 0);
  EXPECT_EQ(Text(grown), "111000000");
  EXPECT_EQ(grown.CountSetBits(), 3);
}

TEST(CBitField, InsertRemoveAndRanges) {
  CBitField field;
  Load(field, "01");
  // InsertBitsAt takes a count, the number of bits before the insertion point and the value. Two
  // 1s at 0 turn 01 into 1101, and a point past the end, 99, appends.
  field.InsertBitsAt(2, 0, 1);
  EXPECT_EQ(Text(field), "1101");
  field.InsertBitsAt(1, 99, 1);
  EXPECT_EQ(Text(field), "11011");
  // RemoveBitsAt takes a count and the first bit: 2 from bit 2 drops 10 from 11011. A count
  // running past the end stops there, and a first bit past the end removes nothing.
  field.RemoveBitsAt(2, 2);
  EXPECT_EQ(Text(field), "111");
  field.RemoveBitsAt(5, 3);
  EXPECT_EQ(Text(field), "11");
  field.RemoveBitsAt(1, 3);
  EXPECT_EQ(Text(field), "11");

  CBitField twenty(20);
  // The range calls take first and last bits: 0..100 is clipped to 1..20, the reversed 5..3 clears
  // nothing, and 3..18 clears all but two bits at each end.
  twenty.SetBitRange(0, 100);
  EXPECT_EQ(twenty.CountSetBits(), 20);
  twenty.ClearBitRange(5, 3);
  EXPECT_EQ(twenty.CountClearBits(), 0);
  twenty.ClearBitRange(3, 18);
  EXPECT_EQ(Text(twenty), "11000000000000000011");

  char buffer[6];
  SInt32 size = sizeof buffer;
  // A six-byte buffer holds five digits and the terminator, and size comes back as 5.
  twenty.BitFieldToString(buffer, size);
  EXPECT_STREQ(buffer, "11000");
  EXPECT_EQ(size, 5);
}

// Every search agrees with a plain vector of bools, on sets dense and sparse.
TEST(CBitField, SearchesAgreeWithAPlainModel) {
  std::mt19937 random(11);
  for (int round = 0; round < 60; ++round) {
    SInt32 count = SInt32(random() % 70) + 1;
    // Counts from 1 to 70 and densities of 2, 20 and 50 percent in turn give sparse, mixed and
    // dense fields.
    int density = round % 3 == 0 ? 2 : (round % 3 == 1 ? 20 : 50);
    std::vector<bool> model(std::size_t(count) + 1, false);
    CBitField field(count);
    for (SInt32 k = 1; k <= count; ++k) {
      if (int(random() % 100) < density) {
        model[std::size_t(k)] = true;
        field.SetBit(k);
      }
    }
    // A double toggle must give back exactly the same bits, spare ones included.
    if (round % 2 == 0) {
      field.ToggleAllBits();
      field.ToggleAllBits();
    }
    auto next = [&](SInt32 from, bool set) {
      for (SInt32 k = std::max<SInt32>(from + 1, 1); k <= count; ++k) {
        if (model[std::size_t(k)] == set) return k;
      }
      return SInt32(0);
    };
    auto prev = [&](SInt32 from, bool set) {
      for (SInt32 k = std::min(from - 1, count); k >= 1; --k) {
        if (model[std::size_t(k)] == set) return k;
      }
      return SInt32(0);
    };
    // Starts from -1 to count + 2 cover every bit plus out-of-range starts on both sides; in the
    // models 0 means not found.
    for (SInt32 from = -1; from <= count + 2; ++from) {
      SInt32 k = from;
      bool found = field.GetNextSetBit(k);
      EXPECT_EQ(found ? k : 0, next(from, true)) << count << " next set from " << from;
      k = from;
      found = field.GetNextClearBit(k);
      EXPECT_EQ(found ? k : 0, next(from, false)) << count << " next clear from " << from;
      k = from;
      found = field.GetPrevSetBit(k);
      EXPECT_EQ(found ? k : 0, prev(from, true)) << count << " prev set from " << from;
      k = from;
      found = field.GetPrevClearBit(k);
      EXPECT_EQ(found ? k : 0, prev(from, false)) << count << " prev clear from " << from;
    }
    SInt32 k = 0;
    EXPECT_EQ(field.GetFirstSetBit(k) ? k : 0, next(0, true));
    EXPECT_EQ(field.GetFirstClearBit(k) ? k : 0, next(0, false));
    EXPECT_EQ(field.GetLastSetBit(k) ? k : 0, prev(count + 1, true));
    EXPECT_EQ(field.GetLastClearBit(k) ? k : 0, prev(count + 1, false));
    SInt32 ones = 0;
    for (SInt32 i = 1; i <= count; ++i) ones += model[std::size_t(i)] ? 1 : 0;
    EXPECT_EQ(field.CountSetBits(), ones);
  }
}
