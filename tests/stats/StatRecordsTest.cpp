#include "stats/CStatRecords.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "stats/StatMemory.h"

namespace {

constexpr std::size_t kHugePage = UStatMemory::kHugePage;

// How many pages of [start, start + bytes) are in memory.
std::size_t ResidentPages(const void* start, std::size_t bytes) {
  const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(start) & ~(page - 1);
  std::vector<unsigned char> resident((bytes + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(at), bytes, resident.data()) != 0) {
    ADD_FAILURE() << "mincore failed";
    return 0;
  }
  return std::size_t(std::count_if(resident.begin(), resident.end(),
                                   [](unsigned char c) { return (c & 1) != 0; }));
}

// Whether this system gathers a block's written pages into a huge page when asked.
bool CanGatherHugePages() {
  void* block = UStatMemory::Map(kHugePage);
  if (block == nullptr) {
    return false;
  }
  static_cast<UInt8*>(block)[0] = 1;
  const bool gathered = UStatMemory::AdviseHugePages(block, kHugePage, true);
  UStatMemory::Unmap(block, kHugePage);
  return gathered;
}

// Records of several sizes, enough of them that the table spans many huge blocks: each
// record keeps what was written into it (no two overlap, none moves), a
// record whose size divides a cache line lies within one line, and an emptied table
// fills again from index 0.
TEST(StatRecords, RecordsKeepTheirBytesAndLinesThroughGrowth) {
  struct Case {
    UInt32 fItemSize;
    UInt16 fPerSegment;
  };
  const Case cases[] = {{32, 256}, {44, 256}, {16, 1000}, {64, 8}};
  constexpr UInt32 kCount = 1200000;  // past 16 MB for every size above
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fItemSize);
    CStatRecords records(c.fItemSize, c.fPerSegment);
    for (int pass = 0; pass < 2; ++pass) {
      for (UInt32 n = 0; n < kCount; ++n) {
        UInt8* record = records.Append();
        ASSERT_TRUE(record != nullptr && record == records.At(n)) << "record " << n;
        std::memset(record, 0, c.fItemSize);
        std::memcpy(record, &n, sizeof n);
        record[c.fItemSize - 1] = UInt8(n * 7 + pass);
      }
      EXPECT_EQ(records.GetCount(), kCount);
      EXPECT_EQ(records.At(kCount), nullptr);
      UInt32 changed = 0;
      UInt32 straddling = 0;
      for (UInt32 n = 0; n < kCount; ++n) {
        const UInt8* record = records.At(n);
        UInt32 stored = 0;
        std::memcpy(&stored, record, sizeof stored);
        changed += stored != n || record[c.fItemSize - 1] != UInt8(n * 7 + pass);
        const auto at = reinterpret_cast<std::uintptr_t>(record);
        straddling += 64 % c.fItemSize == 0 && at / 64 != (at + c.fItemSize - 1) / 64;
      }
      EXPECT_EQ(changed, 0u);
      EXPECT_EQ(straddling, 0u);
      EXPECT_GE(records.GetMemoryUsed(), kCount * c.fItemSize);
      records.RemoveAllItems();
      EXPECT_EQ(records.GetCount(), 0u);
      EXPECT_EQ(records.At(0), nullptr);
      EXPECT_EQ(records.GetMemoryUsed(), 0u);
    }
  }
}

// A small table takes the memory of the records it writes, not a huge page; once it has
// grown past a few hundred kilobytes its first records lie in a huge page as well as the
// later ones (where the system grants huge pages).
TEST(StatRecords, OnlyAGrownTableTakesHugePagesFromItsFirstRecord) {
  const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  CStatRecords records(32, 256);
  const auto fill = [&records](UInt32 count) {
    while (records.GetCount() < count) {
      UInt8* record = records.Append();
      ASSERT_NE(record, nullptr);
      std::memset(record, 0xA5, 32);
    }
  };
  fill(2048);  // 64 KB
  const std::size_t small = ResidentPages(records.At(0), kHugePage) * page;
  EXPECT_GE(small, std::size_t(64) << 10);
  EXPECT_LE(small, std::size_t(128) << 10);
  if (!CanGatherHugePages()) {
    GTEST_SKIP() << "this system gathers no pages into huge pages";
  }
  fill(32768);  // 1 MB, one block
  EXPECT_EQ(ResidentPages(records.At(0), kHugePage), kHugePage / page);
  EXPECT_EQ(*records.At(0), 0xA5);
}

}  // namespace
