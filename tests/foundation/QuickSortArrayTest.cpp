/*
 * Checks CQuickSortArray::Sort against std::sort on random, few-valued, ascending and descending
 * inputs of several sizes, and checks that each Sort call re-sorts items changed in place.
 */
#include "foundation/QuickSortArray.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/powerplant/LComparator.h"

namespace {

// FetchItemAt indexes run from 1 to GetCount, so an empty array yields an empty vector.
std::vector<SInt32> LArrayItems(const LArray& array) {
  std::vector<SInt32> items;
  for (ArrayIndexT i = 1; i <= array.GetCount(); ++i) {
    SInt32 value = 0;
    EXPECT_TRUE(array.FetchItemAt(i, &value));
    items.push_back(value);
  }
  return items;
}

}  // namespace

TEST(CQuickSortArray, SortsEveryShapeOfInput) {
  std::mt19937 random(5);
  // Shape 1 draws only from 0 to 2, so duplicates abound, and sizes 0 to 2 cover the trivial
  // cases.
  for (int count : {0, 1, 2, 9, 10, 100, 5000}) {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<SInt32> values(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        switch (shape) {
          case 0: values[std::size_t(i)] = SInt32(random() % 2000001) - 1000000; break;
          case 1: values[std::size_t(i)] = SInt32(random() % 3); break;
          case 2: values[std::size_t(i)] = i; break;
          default: values[std::size_t(i)] = count - i; break;
        }
      }
      CQuickSortArray array(0, sizeof(SInt32), new LLongComparator, false);
      for (SInt32 v : values) {
        array.InsertItemsAt(1, LArray::index_Last, &v);
      }
      array.Sort();
      std::sort(values.begin(), values.end());
      EXPECT_EQ(LArrayItems(array), values) << count << " items, shape " << shape;
      // Sort must not leave the array locked.
      EXPECT_FALSE(array.IsLocked());
    }
  }
}

TEST(CQuickSortArray, SortsAgainOnEveryCall) {
  CQuickSortArray array(4, sizeof(SInt32), new LLongComparator, false);
  for (SInt32 v : {3, 1, 2}) {
    array.InsertItemsAt(1, LArray::index_Last, &v);
  }
  array.Sort();
  EXPECT_EQ(LArrayItems(array), (std::vector<SInt32>{1, 2, 3}));
  // Writing through the item pointer bypasses the array, so the next Sort must compare anew: the
  // first item, 1, becomes 9, giving {2, 3, 9}.
  SInt32* first = static_cast<SInt32*>(array.GetItemPtr(1));
  *first = 9;  // changed behind the array's back
  array.Sort();
  EXPECT_EQ(LArrayItems(array), (std::vector<SInt32>{2, 3, 9}));
}
