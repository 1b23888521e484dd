/*
 * Checks CSegmentedArray, which stores fixed-size items in segments holding a set number of items
 * each. Tests show that adding items never moves earlier ones and that memory grows one segment at
 * a time. Out-of-range indexes or a zero size yield nothing instead of failing.
 */
#include "foundation/SegmentedArray.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Entry {
  UInt32 id;
  UInt32 a;
  UInt32 b;
};

}  // namespace

TEST(CSegmentedArray, GrowsBySegmentsWithoutMovingItems) {
  CSegmentedArray array(sizeof(Entry), 100);
  EXPECT_EQ(array.GetMemoryUsed(), 0u);
  std::vector<void*> places;
  for (UInt32 i = 0; i < 250; ++i) {
    Entry e{i, i * 2, i * 3};
    ASSERT_TRUE(array.AddItem(&e));
    // The pointer is saved as soon as the item is added, so the later loop can prove that growing
    // the array never relocated it.
    places.push_back(array.GetItemPtr(i));
  }
  EXPECT_EQ(array.GetCount(), 250u);
  // Three segments of 100 twelve-byte items make 3600 bytes, and the count expected is 12 more
  // than that.
  EXPECT_EQ(array.GetMemoryUsed(), 3612u);
  for (UInt32 i = 0; i < 250; ++i) {
    EXPECT_EQ(array.GetItemPtr(i), places[i]) << i;
    Entry e{};
    ASSERT_TRUE(array.GetItem(i, &e));
    EXPECT_EQ(e.id, i);
    EXPECT_EQ(e.b, i * 3);
  }
  const Entry* last = static_cast<const Entry*>(array.GetItemPtr(CSegmentedArray::kIndex_Last));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->id, 249u);
}

TEST(CSegmentedArray, BadIndexesGiveNothing) {
  CSegmentedArray array(4, 3);
  EXPECT_EQ(array.GetItemPtr(CSegmentedArray::kIndex_Last), nullptr);
  EXPECT_EQ(array.GetItemPtr(0), nullptr);
  // A null source still adds one item, so index 0 becomes valid while index 1 stays out of range.
  EXPECT_TRUE(array.AddItem(nullptr));
  UInt32 value = 7;
  EXPECT_TRUE(array.SetItem(0, &value));
  EXPECT_FALSE(array.SetItem(1, &value));
  EXPECT_FALSE(array.GetItem(1, &value));
  EXPECT_EQ(array.GetItemPtr(1), nullptr);
  EXPECT_FALSE(array.IsValidIndex(CSegmentedArray::kIndex_Invalid));
  // Clearing frees every segment. The next add allocates one segment of three 4-byte items, which
  // reports 16 bytes.
  array.RemoveAllItems();
  EXPECT_EQ(array.GetCount(), 0u);
  EXPECT_EQ(array.GetMemoryUsed(), 0u);
  EXPECT_TRUE(array.AddItem(&value));
  EXPECT_EQ(array.GetMemoryUsed(), 16u);
}

TEST(CSegmentedArray, ZeroSizesAddNothing) {
  // A zero item size or a zero segment length makes every add fail, and the count stays at 0.
  CSegmentedArray none(0, 10);
  UInt8 x = 1;
  EXPECT_FALSE(none.AddItem(&x));
  CSegmentedArray empty(1, 0);
  EXPECT_FALSE(empty.AddItem(&x));
  EXPECT_EQ(empty.GetCount(), 0u);
}
