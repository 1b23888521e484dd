#include "stats/CStatRecords.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// Records of several sizes, enough of them that the table cuts its segments from huge
// blocks: each record keeps what was written into it (no two overlap, none moves), a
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

}  // namespace
