/*
 * Exercises LArray, its iterator and LVariableArray through their public calls, using a Keyed item
 * whose comparator orders by key alone but judges identity by key and tag together, so where equal
 * keys land and whether a sort keeps their order can both be seen. The helpers copy every item out
 * by 1-based index into a vector, so a whole array can be compared in one expectation. The tests
 * cover kept-sorted insertion and assignment, stable sorting, clamping of positions and counts,
 * short and null source data, and inserting from the array's own storage. They also cover recovery
 * when the comparator throws inside Sort, locking, adopting a handle, and iterators that keep
 * working while items are removed or inserted or the array is deleted.
 */
#include "platform/powerplant/LArray.h"

#include <climits>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "platform/powerplant/LArrayIterator.h"
#include "platform/powerplant/LComparator.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LVariableArray.h"
#include "platform/toolbox/MacMemory.h"

namespace {

// Items with a key that orders them and a tag that tells equal keys apart.
struct Keyed {
  // Sort key: Compare and CompareToKey look only at this field.
  SInt32 key;
  // Tells items with equal keys apart, so a test can see where each one went.
  SInt32 tag;
};

class KeyComparator : public LComparator {
 public:
  SInt32 Compare(const void* a, const void* b, UInt32, UInt32) const override {
    SInt32 x = static_cast<const Keyed*>(a)->key;
    SInt32 y = static_cast<const Keyed*>(b)->key;
    // Gives -1, 0 or 1 from two comparisons instead of a subtraction, which could overflow for
    // keys such as INT_MIN and INT_MAX.
    return (x > y) - (x < y);
  }
  // Identity is key and tag together.
  bool IsEqualTo(const void* a, const void* b, UInt32, UInt32) const override {
    return std::memcmp(a, b, sizeof(Keyed)) == 0;
  }
  // Used by the key lookups, where the key argument is a bare SInt32 and not a Keyed.
  SInt32 CompareToKey(const void* item, UInt32, const void* key) const override {
    SInt32 x = static_cast<const Keyed*>(item)->key;
    SInt32 y = *static_cast<const SInt32*>(key);
    return (x > y) - (x < y);
  }
};

// Reads items 1 through GetCount() in order; a failed fetch is reported through EXPECT_TRUE and
// still pushes the 0 the value started with.
std::vector<SInt32> Longs(const LArray& array) {
  std::vector<SInt32> values;
  for (ArrayIndexT i = 1; i <= array.GetCount(); ++i) {
    SInt32 v = 0;
    EXPECT_TRUE(array.FetchItemAt(i, &v));
    values.push_back(v);
  }
  return values;
}

// Same as Longs for Keyed items; the value-initialised item makes a failed fetch yield {0, 0}.
std::vector<Keyed> Items(const LArray& array) {
  std::vector<Keyed> items;
  for (ArrayIndexT i = 1; i <= array.GetCount(); ++i) {
    Keyed k{};
    EXPECT_TRUE(array.FetchItemAt(i, &k));
    items.push_back(k);
  }
  return items;
}

// Inserts one SInt32, at the end unless a position is given, and returns the index that
// InsertItemsAt reports.
ArrayIndexT Insert(LArray& array, SInt32 value, ArrayIndexT at = LArray::index_Last) {
  return array.InsertItemsAt(1, at, &value, sizeof value);
}

}  // namespace

TEST(LArray, KeptSortedInsertGoesToSortedPlaceAfterEqualItems) {
  LArray array(sizeof(Keyed), new KeyComparator, true);
  const Keyed input[] = {{5, 1}, {1, 2}, {9, 3}, {5, 4}, {-3, 5}, {5, 6}};
  // Trace: {5,1} starts the array at 1; {1,2} goes before it at 1; {9,3} goes after both at 3;
  // {5,4} goes after the existing 5 at 3; {-3,5} goes first at 1; {5,6} goes after both 5s at 5.
  const ArrayIndexT expectedIndex[] = {1, 1, 3, 3, 1, 5};
  for (size_t i = 0; i < std::size(input); ++i) {
    // The requested position is ignored in kept-sorted mode.
    EXPECT_EQ(array.InsertItemsAt(1, 1, &input[i], sizeof(Keyed)), expectedIndex[i]) << i;
  }
  std::vector<Keyed> items = Items(array);
  const SInt32 keys[] = {-3, 1, 5, 5, 5, 9};
  // Key 5 holds tags 1, 4 and 6 in the order they were inserted.
  const SInt32 tags[] = {5, 2, 1, 4, 6, 3};
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].key, keys[i]) << i;
    EXPECT_EQ(items[i].tag, tags[i]) << i;
  }
  EXPECT_TRUE(array.IsSorted());

  Keyed probe{5, 4};
  EXPECT_EQ(array.FetchIndexOf(&probe), 4);  // Compare finds the run, IsEqualTo the item
  probe = {5, 99};
  // The key finds the run of 5s, but no item in it has tag 99, so IsEqualTo matches nothing and
  // the result is 0.
  EXPECT_EQ(array.FetchIndexOf(&probe), 0);
  probe = {5, 0};
  // The insert position for key 5 falls after the whole run of three 5s at indices 3 to 5.
  EXPECT_EQ(array.FetchInsertIndexOf(&probe), 6);
  SInt32 key = 9;
  EXPECT_EQ(array.FetchIndexOfKey(&key), 6);
  key = 4;
  EXPECT_EQ(array.FetchIndexOfKey(&key), 0);
  // Key 4 is absent, so lookup gives 0; it would go after -3 and 1, which is index 3.
  EXPECT_EQ(array.FetchInsertIndexOfKey(&key), 3);
}

TEST(LArray, SortKeepsEqualItemsInTheirOrder) {
  LArray array(sizeof(Keyed), new KeyComparator, false);
  // Keys 2,1,2,1,2,0,1 with tags 1 to 7; a stable sort groups them as key 0 (tag 6), key 1 (tags
  // 2, 4, 7) and key 2 (tags 1, 3, 5).
  const Keyed input[] = {{2, 1}, {1, 2}, {2, 3}, {1, 4}, {2, 5}, {0, 6}, {1, 7}};
  for (const Keyed& k : input) {
    array.InsertItemsAt(1, LArray::index_Last, &k);
  }
  // Appending at index_Last while the array isn't kept sorted keeps input order, which is out of
  // key order here.
  EXPECT_FALSE(array.IsSorted());
  array.Sort();
  std::vector<SInt32> tags;
  for (const Keyed& k : Items(array)) {
    tags.push_back(k.tag);
  }
  EXPECT_EQ(tags, (std::vector<SInt32>{6, 2, 4, 7, 1, 3, 5}));
}

TEST(LArray, KeptSortedAssignMovesItemAndRemoveKeepsOrder) {
  LArray array(sizeof(Keyed), new KeyComparator, true);
  for (SInt32 k : {10, 20, 30, 40, 50}) {
    Keyed item{k, k};
    array.InsertItemsAt(1, LArray::index_Last, &item);
  }
  // Replacing item 2 (key 20) with key 45 puts the item back in sorted place, giving 10, 30, 40,
  // 45, 50.
  Keyed changed{45, 20};
  EXPECT_EQ(array.AssignItemsAt(1, 2, &changed), 4);  // 20 becomes 45: after 40
  changed = {5, 50};
  // Replacing the last item, 50, with key 5 moves it to the front: 5, 10, 30, 40, 45.
  EXPECT_EQ(array.AssignItemsAt(1, LArray::index_Last, &changed), 1);
  changed = {30, 99};
  EXPECT_EQ(array.AssignItemsAt(1, 3, &changed), 3);  // equal keys: stays after the equals
  std::vector<SInt32> keys;
  for (const Keyed& k : Items(array)) {
    keys.push_back(k.key);
  }
  EXPECT_EQ(keys, (std::vector<SInt32>{5, 10, 30, 40, 45}));

  // Removes two items starting at index 2, which are keys 10 and 30.
  array.RemoveItemsAt(2, 2);
  keys.clear();
  for (const Keyed& k : Items(array)) {
    keys.push_back(k.key);
  }
  EXPECT_EQ(keys, (std::vector<SInt32>{5, 40, 45}));
  EXPECT_TRUE(array.IsSorted());
  Keyed item{42, 0};
  // The requested index 1 is ignored: 42 sorts after 5 and 40, at 3.
  EXPECT_EQ(array.InsertItemsAt(1, 1, &item), 3);
}

TEST(LArray, LongComparatorOrdersExtremesWithoutWrapping) {
  // INT_MIN and INT_MAX have to come out at the ends; a comparison that wrapped around would put
  // them in the wrong places.
  LArray array(sizeof(SInt32), new LLongComparator, true);
  for (SInt32 v : {1, INT_MIN, INT_MAX, -1, 0}) {
    Insert(array, v);
  }
  EXPECT_EQ(Longs(array), (std::vector<SInt32>{INT_MIN, -1, 0, 1, INT_MAX}));
}

TEST(LArray, UnsortedInsertClampsPositionAndRemoveClampsCount) {
  LArray array(sizeof(SInt32));
  // Trace: index 0 gives 1 and [1]; 100 past the end gives 2 and [1,2]; -5 gives 1 and [3,1,2]; 4
  // at 2 gives [3,4,1,2]; 5 is appended at 5.
  EXPECT_EQ(Insert(array, 1, 0), 1);
  EXPECT_EQ(Insert(array, 2, 100), 2);
  EXPECT_EQ(Insert(array, 3, -5), 1);
  EXPECT_EQ(Insert(array, 4, 2), 2);
  EXPECT_EQ(Insert(array, 5), 5);
  // Inserting zero items is refused with index_Bad and adds nothing.
  EXPECT_EQ(array.InsertItemsAt(0, 1, nullptr), LArray::index_Bad);
  EXPECT_EQ(Longs(array), (std::vector<SInt32>{3, 4, 1, 2, 5}));
  EXPECT_FALSE(array.IsSorted());

  array.RemoveItemsAt(10, 4);  // only items 4 and 5 exist
  EXPECT_EQ(Longs(array), (std::vector<SInt32>{3, 4, 1}));
  array.RemoveItemsAt(1, 0);   // bad positions change nothing
  array.RemoveItemsAt(1, 4);
  EXPECT_EQ(array.GetCount(), 3);
  // Keeps item 1 and drops everything after it.
  array.RemoveAllItemsAfter(1);
  EXPECT_EQ(Longs(array), (std::vector<SInt32>{3}));
}

TEST(LArray, InsertsCopiesPadsShortValuesAndRefusesBadPositions) {
  // Items are 8 bytes here, two SInt32 fields.
  LArray array(sizeof(Keyed));
  SInt32 shortValue = 7;  // only the first 4 of 8 bytes given
  // Three copies go in at 1 from a 4-byte source; the other 4 bytes of each item are zero-filled,
  // giving {7, 0} three times.
  EXPECT_EQ(array.InsertItemsAt(3, 1, &shortValue, sizeof shortValue), 1);
  EXPECT_EQ(array.InsertItemsAt(1, 1, nullptr), 1);  // a null item is all zeros
  std::vector<Keyed> items = Items(array);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].key, 0);
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(items[i].key, 7);
    EXPECT_EQ(items[i].tag, 0);
  }

  Keyed out{1, 1};
  UInt32 size = 4;
  // size works both ways: 4 limits the copy to the key field, and on return it holds the item's
  // full size, 8.
  EXPECT_TRUE(array.FetchItemAt(2, &out, size));
  EXPECT_EQ(size, sizeof(Keyed));
  EXPECT_EQ(out.key, 7);
  EXPECT_EQ(out.tag, 1);  // only 4 bytes were asked for
  size = 8;
  // Index 5 is past the 4 items, so the fetch fails and reports size 0.
  EXPECT_FALSE(array.FetchItemAt(5, &out, size));
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(array.FetchItemAt(0, &out));
  EXPECT_EQ(array.GetItemPtr(0), nullptr);
  EXPECT_EQ(array.GetItemPtr(5), nullptr);
  // index_Last resolves to the current count, 4.
  EXPECT_EQ(array.GetItemPtr(LArray::index_Last), array.GetItemPtr(4));
  // Assigning needs an existing index, and 9 is beyond the 4 items.
  EXPECT_EQ(array.AssignItemsAt(1, 9, &out), LArray::index_Bad);
}

TEST(LArray, InsertingAnItemOfTheArrayItselfSurvivesTheBlockMoving) {
  LArray array(sizeof(SInt32));
  Insert(array, 42);
  // Each pass copies item 1 onto the end. Growing the handle may move the block the source pointer
  // points into, and every copy must still read 42.
  for (int i = 0; i < 200; ++i) {
    // The source lies in the block that grows (and may move) during the insertion.
    array.InsertItemsAt(1, LArray::index_Last, array.GetItemPtr(1));
  }
  EXPECT_EQ(Longs(array), std::vector<SInt32>(201, 42));
}

TEST(LArray, ThrowingComparatorLeavesArrayWholeAndUnsorted) {
  // Counts calls and throws once more than limit calls have been made; a limit of 0 turns throwing
  // off.
  struct Throwing : LComparator {
    mutable int calls = 0;
    int limit = 0;
    SInt32 Compare(const void* a, const void* b, UInt32, UInt32) const override {
      if (limit > 0 && ++calls > limit) {
        throw std::runtime_error("time's up");
      }
      SInt32 x = *static_cast<const SInt32*>(a);
      SInt32 y = *static_cast<const SInt32*>(b);
      return (x > y) - (x < y);
    }
  };
  auto* comparator = new Throwing;
  LArray array(sizeof(SInt32), comparator, false);
  std::vector<SInt32> before;
  for (SInt32 v = 0; v < 50; ++v) {
    // 37 and 50 share no factor, so v*37 mod 50 hits each of 0 to 49 once, in the scrambled order
    // 0, 37, 24, 11 and so on.
    SInt32 value = (v * 37) % 50;
    Insert(array, value);
    before.push_back(value);
  }
  // Twenty comparisons are too few to sort 50 items, so Sort throws partway through.
  comparator->limit = 20;
  EXPECT_THROW(array.Sort(), std::runtime_error);
  // After the throw the items are in their original order, the array isn't marked sorted and it
  // isn't left locked.
  EXPECT_EQ(Longs(array), before);
  EXPECT_FALSE(array.IsSorted());
  EXPECT_FALSE(array.IsLocked());

  comparator->limit = 0;
  array.Sort();
  EXPECT_TRUE(array.IsSorted());
  std::vector<SInt32> sorted = Longs(array);
  for (SInt32 v = 0; v < 50; ++v) {
    // A permutation of 0 to 49 sorts to the identity, so the item at 0-based position v equals v.
    EXPECT_EQ(sorted[size_t(v)], v);
  }
}

TEST(LArray, LockedArrayCannotGrowButKeepsItsItems) {
  LArray array(sizeof(SInt32));
  Insert(array, 1);
  Insert(array, 2);
  // Two 4-byte items fill exactly 8 bytes of handle.
  EXPECT_EQ(GetHandleSize(array.GetItemsHandle()), 8);
  array.Lock();
  // Locks nest: after two Lock calls and one Unlock the array stays locked.
  array.Lock();
  array.Unlock();
  EXPECT_TRUE(array.IsLocked());
  void* first = array.GetItemPtr(1);
  try {
    // A locked array can't grow, so the insert throws an LException with memFullErr; the block
    // must not move and both items stay.
    Insert(array, 3);
    ADD_FAILURE() << "a locked array grew";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), memFullErr);
  }
  EXPECT_EQ(array.GetItemPtr(1), first);
  EXPECT_EQ(Longs(array), (std::vector<SInt32>{1, 2}));
  // This second Unlock matches the remaining Lock, and after it the array can grow again.
  array.Unlock();
  EXPECT_FALSE(array.IsLocked());
  Insert(array, 3);
  EXPECT_EQ(array.GetCount(), 3);
}

TEST(LArray, AdoptsDetachedHandleAndDropsPartialItem) {
  const UInt8 bytes[] = {0x00, 0x80, 0x13, 0x88, 0xFF, 0xFF, 0x01};  // three s16 and a stray byte
  Handle h = nullptr;
  ASSERT_EQ(PtrToHand(bytes, &h, sizeof bytes), noErr);
  // Item size 2 over 7 bytes makes 3 whole items; the stray byte is cut off and the handle shrinks
  // to 6. The array uses h itself as its storage, as the GetItemsHandle check shows.
  LArray array(2, h);
  EXPECT_EQ(array.GetCount(), 3);
  EXPECT_EQ(array.GetItemsHandle(), h);
  EXPECT_EQ(GetHandleSize(h), 6);
  const UInt8* third = static_cast<const UInt8*>(array.GetItemPtr(3));
  EXPECT_EQ(third[0], 0xFF);
  EXPECT_EQ(third[1], 0xFF);
}

TEST(LArray, SwapAndMoveAreRefusedWhenKeptSorted) {
  LArray array(sizeof(SInt32));
  for (SInt32 v : {1, 2, 3, 4}) {
    Insert(array, v);
  }
  // index_Last names item 4, so items 1 and 4 change places.
  array.SwapItems(1, LArray::index_Last);
  EXPECT_EQ(Longs(array), (std::vector<SInt32>{4, 2, 3, 1}));
  // Moving item 1 to index 3 takes out 4 and puts it back after 2 and 3.
  array.MoveItem(1, 3);
  EXPECT_EQ(Longs(array), (std::vector<SInt32>{2, 3, 4, 1}));
  array.SetComparator(new LLongComparator);
  // Turning on kept-sorted mode sorts the items already present right away.
  array.SetKeepSorted(true);
  EXPECT_EQ(Longs(array), (std::vector<SInt32>{1, 2, 3, 4}));
  // In kept-sorted mode these two calls leave the order as it is.
  array.SwapItems(1, 2);
  array.MoveItem(1, 4);
  EXPECT_EQ(Longs(array), (std::vector<SInt32>{1, 2, 3, 4}));
}

TEST(LArrayIterator, FollowsRemovalsAndInsertionsDuringIteration) {
  LArray array(sizeof(SInt32));
  for (SInt32 v = 1; v <= 6; ++v) {
    Insert(array, v);
  }
  std::vector<SInt32> visited;
  LArrayIterator iterator(array);
  SInt32 v;
  // Trace: once 2 is removed the iterator still moves on to 3; removing 1 and 5 leaves [3,4,6];
  // 99, inserted after 4, is visited next, then 6.
  while (iterator.Next(&v)) {
    visited.push_back(v);
    if (v == 2) {
      array.RemoveItemsAt(1, iterator.GetCurrentIndex());  // the current item
      // Current fails once the current item has been removed.
      EXPECT_FALSE(iterator.Current(&v));
    } else if (v == 3) {
      SInt32 five = 5;
      array.RemoveItemsAt(1, 1);                             // one already visited
      array.RemoveItemsAt(1, array.FetchIndexOf(&five));     // one still ahead
    } else if (v == 4) {
      Insert(array, 99, iterator.GetCurrentIndex() + 1);    // right after the current one
    }
  }
  EXPECT_EQ(visited, (std::vector<SInt32>{1, 2, 3, 4, 99, 6}));
  EXPECT_EQ(Longs(array), (std::vector<SInt32>{3, 4, 99, 6}));

  visited.clear();
  LArrayIterator backwards(array, LArrayIterator::from_End);
  // Removing each item just visited doesn't stop Previous from reaching the earlier ones, so all
  // four are seen and the array ends up empty.
  while (backwards.Previous(&v)) {
    visited.push_back(v);
    array.RemoveItemsAt(1, backwards.GetCurrentIndex());
  }
  EXPECT_EQ(visited, (std::vector<SInt32>{6, 99, 4, 3}));
  EXPECT_EQ(array.GetCount(), 0);
}

TEST(LArrayIterator, ResetsAndOutlivesItsArray) {
  auto* array = new LArray(sizeof(SInt32));
  for (SInt32 v = 1; v <= 3; ++v) {
    Insert(*array, v);
  }
  LArrayIterator iterator(*array);
  SInt32 v = 0;
  // After ResetTo(2), Next yields the item after index 2.
  iterator.ResetTo(2);
  ASSERT_TRUE(iterator.Next(&v));
  EXPECT_EQ(v, 3);
  EXPECT_FALSE(iterator.Next(&v));
  // After running off the end, Previous returns item 2.
  ASSERT_TRUE(iterator.Previous(&v));
  EXPECT_EQ(v, 2);
  // Once its array is deleted, every call on the iterator returns false.
  delete array;
  EXPECT_FALSE(iterator.Next(&v));
  EXPECT_FALSE(iterator.Previous(&v));
  EXPECT_FALSE(iterator.Current(&v));
}

TEST(LVariableArray, ItemsKeepTheirOwnSizesThroughChanges) {
  LVariableArray array;
  array.InsertItemsAt(1, LArray::index_Last, "alpha", 5);
  array.InsertItemsAt(1, LArray::index_Last, "", 0);
  // Two copies of "xy" go in at the front, giving xy, xy, alpha, and the empty item.
  array.InsertItemsAt(2, 1, "xy", 2);
  // xy xy alpha <empty>
  EXPECT_EQ(array.GetCount(), 4);
  EXPECT_EQ(array.GetItemSize(3), 5u);
  EXPECT_EQ(array.GetItemSize(4), 0u);
  // Only this item's size changes, to 11 bytes; since the array isn't kept sorted, the item stays
  // at 2.
  EXPECT_EQ(array.AssignItemsAt(1, 2, "longer text", 11), 2);
  array.RemoveItemsAt(1, 1);
  // After item 1 is removed the items are longer text, alpha and the empty one; this replaces
  // alpha with "a".
  array.AssignItemsAt(1, 2, "a", 1);

  auto text = [&](ArrayIndexT i) {
    char buffer[32] = {};
    // size goes in as the buffer's capacity and comes back as the item's length, which is how many
    // bytes the string takes.
    UInt32 size = sizeof buffer;
    EXPECT_TRUE(array.FetchItemAt(i, buffer, size));
    return std::string(buffer, size);
  };
  ASSERT_EQ(array.GetCount(), 3);
  EXPECT_EQ(text(1), "longer text");
  EXPECT_EQ(text(2), "a");
  EXPECT_EQ(text(3), "");
  // A lookup given the contents and size 1 finds the one-byte item at 2.
  EXPECT_EQ(array.FetchIndexOf("a", 1), 2);

  array.SetComparator(nullptr);  // byte order, shorter first
  array.SetKeepSorted(true);
  EXPECT_EQ(text(1), "");
  EXPECT_EQ(text(2), "a");
  EXPECT_EQ(text(3), "longer text");
  // Kept sorted, "b" goes between "a" and "longer text" at 3, and the requested index 1 is
  // ignored.
  EXPECT_EQ(array.InsertItemsAt(1, 1, "b", 1), 3);
}
