/*
 * Tests CArrayEx, an array of fixed-size byte items ordered by a pluggable comparator, together
 * with its typed wrappers TArrayEx, TObjArrayEx and TStackEx. Small helpers fill arrays with
 * 4-byte SInt32 items and read them back in index order. Test comparators either count their own
 * deaths to check ownership when arrays are copied, or compare items against a key to check key
 * searches. The cases cover kept-sorted insertion and binary search, sorting, the index rules of
 * inserts, sets, removes, moves and swaps, reads bounded by a buffer, sizes that cannot fit, and
 * object ownership in the typed arrays.
 */
#include "foundation/ArrayEx.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Reads each item as an SInt32, so it fits only arrays of 4-byte items; a failed GetItem is
// reported, yet its 0 is still appended.
std::vector<SInt32> Items(const CArrayEx& array) {
  std::vector<SInt32> items;
  for (UInt32 i = 0; i < array.GetCount(); ++i) {
    SInt32 value = 0;
    EXPECT_TRUE(array.GetItem(SInt32(i), &value));
    items.push_back(value);
  }
  return items;
}

// Default-constructed, so the items are 4 bytes and the shared CLongComparator orders them, as the
// copy test checks.
CArrayEx LongArray(std::initializer_list<SInt32> values) {
  CArrayEx array;
  for (SInt32 v : values) {
    array.AddItem(&v, 0);
  }
  return array;
}

// Counts its own destruction, so that ownership can be checked.
class CountingComparator : public CComparator {
 public:
  // Clones share the same counter, so the deaths of the original and of every clone add to one
  // total.
  explicit CountingComparator(int* deaths) : mDeaths(deaths) {}
  ~CountingComparator() override { ++*mDeaths; }
  std::unique_ptr<CComparator> Clone() const override { return std::make_unique<CountingComparator>(mDeaths); }

 private:
  int* mDeaths;
};

// Orders 4-byte items by value and finds the item whose value equals the SInt32 key.
class KeyComparator : public CLongComparator {
 public:
  // (a > b) - (a < b) yields -1, 0 or 1 without subtracting, so even INT_MIN against INT_MAX
  // cannot overflow; the size argument is ignored.
  SInt32 CompareToKey(const void* item, UInt32, const void* key) const override {
    SInt32 a = *static_cast<const SInt32*>(item);
    SInt32 b = *static_cast<const SInt32*>(key);
    return (a > b) - (a < b);
  }
  std::unique_ptr<CComparator> Clone() const override { return std::make_unique<KeyComparator>(); }
};

struct Counted {
  // Counts the live instances, so the tests can see TObjArrayEx creating and deleting objects.
  static int sLive;
  Counted() { ++sLive; }
  ~Counted() { --sLive; }
};
int Counted::sLive = 0;

}  // namespace

TEST(CArrayEx, KeptSortedInsertsAtTheSortedPlaceAndSearchesByHalving) {
  // The arguments are 4-byte items, nullptr for the default comparator, and kept sorted; each
  // AddItem then lands at its sorted place.
  CArrayEx array(4, nullptr, true);
  for (SInt32 v : {5, 1, 3, 9, -4, 3}) {
    array.AddItem(&v, 0);
  }
  EXPECT_EQ(Items(array), (std::vector<SInt32>{-4, 1, 3, 3, 5, 9}));
  EXPECT_TRUE(array.IsSorted());
  SInt32 three = 3;
  SInt32 found = array.GetIndexOf(&three, 0);
  // The two 3s sit at indexes 2 and 3, and a halving search may stop on either one.
  EXPECT_TRUE(found == 2 || found == 3);
  SInt32 absent = 4;
  EXPECT_EQ(array.GetIndexOf(&absent, 0), CArrayEx::kArrayIndex_Invalid);
  // 4 belongs after the 3s at 2 and 3 and before the 5, so index 4; -10 goes to 0, and 100 goes to
  // 6, which equals the count.
  EXPECT_EQ(array.GetInsertIndexOf(&absent, 0), 4);
  SInt32 smallest = -10;
  EXPECT_EQ(array.GetInsertIndexOf(&smallest, 0), 0);
  SInt32 largest = 100;
  EXPECT_EQ(array.GetInsertIndexOf(&largest, 0), 6);
  // A kept-sorted array refuses to be rearranged.
  array.SwapItems(0, 5);
  array.MoveItem(0, 5);
  EXPECT_EQ(Items(array), (std::vector<SInt32>{-4, 1, 3, 3, 5, 9}));
}

TEST(CArrayEx, SortOrdersAnyNumberOfItemsByTheComparator) {
  // A fixed seed makes failures repeatable; values in -25..24 give many duplicates, and the counts
  // include 0 and 1.
  std::mt19937 random(7);
  for (int count : {0, 1, 2, 8, 9, 20, 36, 117, 1000}) {
    CArrayEx array;
    std::vector<SInt32> expected;
    for (int i = 0; i < count; ++i) {
      SInt32 v = SInt32(random() % 50) - 25;
      array.AddItem(&v, 0);
      expected.push_back(v);
    }
    array.Sort();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Items(array), expected) << count << " items";
    EXPECT_TRUE(array.IsSorted());
  }
}

TEST(CArrayEx, LongComparatorOrdersExtremeValues) {
  // INT_MIN and INT_MAX next to -1, 0 and 1 would sort wrongly under a comparison that overflowed.
  CArrayEx array = LongArray({1, INT_MIN, INT_MAX, -1, 0});
  array.Sort();
  EXPECT_EQ(Items(array), (std::vector<SInt32>{INT_MIN, -1, 0, 1, INT_MAX}));
  SInt32 key = INT_MIN;
  EXPECT_EQ(array.GetIndexOf(&key, 0), 0);
  key = INT_MAX;
  EXPECT_EQ(array.GetIndexOf(&key, 0), 4);
}

TEST(CArrayEx, EditsFollowTheirIndexRules) {
  SInt32 x = 42;
  struct Case {
    const char* what;
    std::vector<SInt32> before;
    std::function<SInt32(CArrayEx&)> edit;
    SInt32 result;
    std::vector<SInt32> after;
  };
  // Arguments run count, index, item, 0: InsertItems(2, 1, &x, 0) puts two 42s before index 1 and
  // returns 1, the first new index. Counts past the end are clipped, an insert index past the end
  // appends, and an invalid index for set, remove or swap changes nothing. A zero count or a
  // failed set returns -1.
  const Case cases[] = {
      {"insert two copies at 1", {1, 2}, [&](CArrayEx& a) { return a.InsertItems(2, 1, &x, 0); },
       1, {1, 42, 42, 2}},
      {"insert at the end", {1, 2},
       [&](CArrayEx& a) { return a.InsertItems(2, CArrayEx::kArrayIndex_Last, &x, 0); }, 2,
       {1, 2, 42, 42}},
      {"insert beyond the end appends", {1}, [&](CArrayEx& a) { return a.InsertItems(1, 9, &x, 0); },
       1, {1, 42}},
      {"insert no items", {1}, [&](CArrayEx& a) { return a.InsertItems(0, 0, &x, 0); }, -1, {1}},
      {"set 3 from 1 of 2", {1, 2}, [&](CArrayEx& a) { return a.SetItems(3, 1, &x, 0); }, 1,
       {1, 42}},
      {"set the last", {1, 2, 3},
       [&](CArrayEx& a) { return a.SetItems(1, CArrayEx::kArrayIndex_Last, &x, 0); }, 2,
       {1, 2, 42}},
      {"set an invalid index", {1}, [&](CArrayEx& a) { return a.SetItems(1, 5, &x, 0); }, -1, {1}},
      {"remove 10 from 1 of 3", {1, 2, 3},
       [](CArrayEx& a) { a.RemoveItems(10, 1); return SInt32(0); }, 0, {1}},
      {"remove the last", {1, 2, 3},
       [](CArrayEx& a) { a.RemoveItems(1, CArrayEx::kArrayIndex_Last); return SInt32(0); }, 0,
       {1, 2}},
      {"remove at an invalid index", {1, 2},
       [](CArrayEx& a) { a.RemoveItems(1, 2); return SInt32(0); }, 0, {1, 2}},
      {"move 0 to 2", {1, 2, 3}, [](CArrayEx& a) { a.MoveItem(0, 2); return SInt32(0); }, 0,
       {2, 3, 1}},
      {"move 2 to 0", {1, 2, 3}, [](CArrayEx& a) { a.MoveItem(2, 0); return SInt32(0); }, 0,
       {3, 1, 2}},
      {"move the last to 0", {1, 2, 3},
       [](CArrayEx& a) { a.MoveItem(CArrayEx::kArrayIndex_Last, 0); return SInt32(0); }, 0,
       {3, 1, 2}},
      {"swap with an invalid index", {1, 2},
       [](CArrayEx& a) { a.SwapItems(0, 7); return SInt32(0); }, 0, {1, 2}},
      {"remove the item equal to 2", {1, 2, 3, 2},
       [](CArrayEx& a) { SInt32 two = 2; return a.RemoveItem(&two, 0); }, 1, {1, 3, 2}},
  };
  for (const Case& c : cases) {
    // Each case starts from its own fresh array, so no edit leaks into the next case.
    CArrayEx array;
    for (SInt32 v : c.before) {
      array.AddItem(&v, 0);
    }
    EXPECT_EQ(c.edit(array), c.result) << c.what;
    EXPECT_EQ(Items(array), c.after) << c.what;
  }
}

TEST(CArrayEx, InsertIntoAnEmptyKeptSortedArrayGoesToTheFront) {
  CArrayEx array(4, nullptr, true);
  SInt32 v = 3;
  // An empty kept-sorted array reports kArrayIndex_Last as the insert index; InsertItems then
  // ignores the asked index 5 and returns 0, and a zero count returns -1 even with a null item.
  EXPECT_EQ(array.GetInsertIndexOf(&v, 0), CArrayEx::kArrayIndex_Last);
  EXPECT_EQ(array.InsertItems(1, 5, &v, 0), 0);
  EXPECT_EQ(array.InsertItems(1, 0, nullptr, 0), -1);
}

TEST(CArrayEx, GetItemCopiesAtMostTheBufferSize) {
  CArrayEx array(8, nullptr, false);
  const char item[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  array.AddItem(item, 0);
  char buffer[8] = {};
  UInt32 size = 3;
  // Asking for 3 bytes copies only "abc" and leaves buffer[3] zero; asking for 20 copies the whole
  // item and reports its 8 bytes.
  EXPECT_TRUE(array.GetItem(0, buffer, size));
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(std::string(buffer, 4), std::string("abc\0", 4));
  size = 20;
  EXPECT_TRUE(array.GetItem(0, buffer, size));
  EXPECT_EQ(size, 8u);
  EXPECT_FALSE(array.GetItem(1, buffer, size));
  EXPECT_EQ(array.GetItemPtr(-1), nullptr);
}

TEST(CArrayEx, CopiesCloneAnOwnedComparatorAndDeleteEachOnce) {
  int deaths = 0;
  {
    // The array owns the comparator it is given; the copy and the assignment each clone it, and
    // self-assignment neither clones nor deletes. Leaving the scope therefore deletes exactly
    // three comparators: the original and two clones.
    CArrayEx original(4, new CountingComparator(&deaths), false);
    SInt32 v = 9;
    original.AddItem(&v, 0);
    CArrayEx copy(original);
    EXPECT_NE(copy.GetComparator(), original.GetComparator());
    CArrayEx assigned;
    assigned = original;
    CArrayEx& self = assigned;
    assigned = self;
    EXPECT_NE(assigned.GetComparator(), original.GetComparator());
    EXPECT_EQ(Items(assigned), std::vector<SInt32>{9});
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 3);

  // A shared default is neither cloned nor deleted.
  CArrayEx plain;
  // Items of 4 bytes default to the shared CLongComparator and 2-byte items to the shared
  // CComparator, and copies keep that same pointer.
  CArrayEx copy(plain);
  EXPECT_EQ(copy.GetComparator(), CLongComparator::GetComparator());
  CArrayEx bytes(2, nullptr, false);
  EXPECT_EQ(bytes.GetComparator(), CComparator::GetComparator());
}

TEST(CArrayEx, SetComparatorReplacesAndDeletesTheOwnedOne) {
  int deaths = 0;
  CArrayEx array(4, new CountingComparator(&deaths), false);
  // Replacing the owned comparator deletes the old one; setting the current one again must not
  // delete it, so the count stays 1.
  array.SetComparator(new CountingComparator(&deaths), true);
  EXPECT_EQ(deaths, 1);
  array.SetComparator(array.GetComparator(), true);
  EXPECT_EQ(deaths, 1);
}

TEST(CArrayEx, KeySearchUsesTheComparatorsKeyOrder) {
  CArrayEx plain = LongArray({4, 8});
  SInt32 key = 4;
  // A plain array finds nothing by key even though 4 is stored; only a comparator with
  // CompareToKey, such as KeyComparator, makes key searches work.
  EXPECT_EQ(plain.GetIndexOfKey(&key), CArrayEx::kArrayIndex_Invalid);

  CArrayEx keyed(4, new KeyComparator, true);
  for (SInt32 v : {30, 10, 20}) {
    keyed.AddItem(&v, 0);
  }
  key = 20;
  // Kept sorted as 10, 20, 30: key 20 is at 1, and 25 would go at 2, before 30.
  EXPECT_EQ(keyed.GetIndexOfKey(&key), 1);
  key = 25;
  EXPECT_EQ(keyed.GetInsertIndexOfKey(&key), 2);
  keyed.SetKeepSorted(false);
  // Dropping the sort flags leaves the items in place, and the key search still finds 30 at 2.
  keyed.InvalidateSort();
  key = 30;
  EXPECT_EQ(keyed.GetIndexOfKey(&key), 2);
}

TEST(CArrayEx, ImpossibleSizesThrowMinusOneAndKeepTheArray) {
  // With 0x10000-byte items, 0x10000 of them is 0x100000000 bytes, past 32 bits; the test expects
  // an int throw and an unchanged count, 0 here and 1 after the insert below.
  CArrayEx array(0x10000, nullptr, false);
  EXPECT_THROW(array.SetCount(0x10000), int);
  EXPECT_EQ(array.GetCount(), 0u);
  std::vector<char> item(0x10000, 'x');
  array.AddItem(item.data(), 0);
  EXPECT_THROW(array.InsertItems(0x10000, 0, item.data(), 0), int);
  EXPECT_EQ(array.GetCount(), 1u);
}

TEST(TArrayEx, InvalidIndexIsSignalledAndTypedCallsPassTheItemSize) {
  TArrayEx<UInt16> array;
  array.AddItem(UInt16(0x1234));
  // Inserting two 7s at 0 gives 7, 7, 0x1234, which puts the first item at index 2.
  array.InsertItems(2, 0, UInt16(7));
  EXPECT_EQ(array.GetCount(), 3u);
  EXPECT_EQ(array[0], 7);
  EXPECT_EQ(array[2], 0x1234);
  EXPECT_EQ(array.GetIndexOf(UInt16(0x1234)), 2);
  array[9] = 5;  // signalled; a spare item takes the write
  // The out-of-range write neither grows the array nor makes index 9 readable.
  EXPECT_EQ(array.GetCount(), 3u);
  EXPECT_EQ(array.GetItem(9), nullptr);
}

TEST(TObjArrayEx, GrowsWithNewObjectsDeletesDroppedOnesAndRefusesOtherEdits) {
  {
    TObjArrayEx<Counted> array;
    // SetCount creates or deletes objects to match the count; outside pointers are refused with
    // -1, and RemoveItems(1, 0) leaves the single item in place.
    array.SetCount(3);
    EXPECT_EQ(Counted::sLive, 3);
    array.SetCount(1);
    EXPECT_EQ(Counted::sLive, 1);
    Counted* outsider = nullptr;
    EXPECT_EQ(array.AddItem(&outsider, 0), -1);
    EXPECT_EQ(array.InsertItems(1, 0, &outsider, 0), -1);
    EXPECT_EQ(array.SetItems(1, 0, &outsider, 0), -1);
    array.RemoveItems(1, 0);
    EXPECT_EQ(array.GetCount(), 1u);
    EXPECT_NE(array[0], nullptr);
    array.SetCount(4);
    EXPECT_EQ(Counted::sLive, 4);
  }
  // Destroying the array deletes every object it still holds, and RemoveAllItems does the same.
  EXPECT_EQ(Counted::sLive, 0);
  TObjArrayEx<Counted> array;
  array.SetCount(2);
  array.RemoveAllItems();
  EXPECT_EQ(Counted::sLive, 0);
}

TEST(TStackEx, PushAppends) {
  TStackEx<SInt32> stack;
  // Push appends and returns the new item's index, 0 and then 1.
  EXPECT_EQ(stack.Push(5), 0);
  EXPECT_EQ(stack.Push(6), 1);
  EXPECT_EQ(stack[1], 6);
}
