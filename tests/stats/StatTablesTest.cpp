// The hash index under the statistics tables, and the conversation collector finding the
// records of known conversations through its key index while it grows.
#include "stats/CStatProbeIndex.h"

#include <map>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "stats/CConversationStats.h"
#include "stats/CEntityTable.h"
#include "stats/CStatPacket.h"
#include "stats/CTupleTable.h"
#include "tests/stats/StatTestSupport.h"

namespace {

using namespace stattest;

// Positions added under hashes that collide in every way the slots can see (equal
// hashes, equal low bits): each is found again through every growth, and only under
// its own hash.
TEST(StatProbeIndex, PositionsAreFoundThroughGrowthWhateverTheirHashesShare) {
  struct Case {
    const char* name;
    UInt32 (*hash)(UInt32);
  };
  const Case cases[] = {
      {"one hash for all", [](UInt32) { return 0x12345678u; }},
      {"same low bits", [](UInt32 p) { return (p % 7) << 20; }},
      {"mixed", [](UInt32 p) { return CStatProbeIndex::Mix(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStatProbeIndex index;
    EXPECT_EQ(index.Find(c.hash(0), [](UInt32) { return true; }), CStatProbeIndex::kNone);
    constexpr UInt32 kCount = 700;
    for (UInt32 p = 0; p < kCount; ++p) {
      ASSERT_TRUE(index.MakeRoom());
      index.Insert(c.hash(p), p);
    }
    EXPECT_EQ(index.GetCount(), kCount);
    EXPECT_GE(UInt64(index.GetSlotCount()) * 3, UInt64(kCount) * 4);
    for (UInt32 p = 0; p < kCount; ++p) {
      ASSERT_EQ(index.Find(c.hash(p), [p](UInt32 q) { return q == p; }), p);
    }
    EXPECT_EQ(index.Find(c.hash(3), [](UInt32 q) { return q == kCount; }), CStatProbeIndex::kNone);
    // A hash no position was added under never reaches the matcher.
    if (c.hash(0) != c.hash(1)) {
      EXPECT_EQ(index.Find(0xFFFFFFFEu, [](UInt32) { return true; }), CStatProbeIndex::kNone);
    }
    index.Reset();
    EXPECT_EQ(index.GetSlotCount(), 0u);
    EXPECT_EQ(index.Find(c.hash(5), [](UInt32) { return true; }), CStatProbeIndex::kNone);
  }
}

Bytes Mac16(UInt16 host) { return {0x00, 0x10, 0x20, 0x30, UInt8(host >> 8), UInt8(host)}; }
Bytes Ip16(UInt16 host) { return {10, 1, UInt8(host >> 8), UInt8(host)}; }

// Thousands of conversations, each seen a different number of times over several rounds:
// the collector alone keeps one record per tuple, with exactly its own packets, and the
// record of a tuple is the one its tuple index leads to.
TEST(ConversationStats, EveryConversationKeepsOneRecordWithItsOwnCounts) {
  ASSERT_TRUE(testtables::UseRealTables());
  CEntityTable entities;
  CTupleTable tuples(entities);
  CConversationStats conversations(entities, tuples);
  constexpr UInt16 kPairs = 1500;
  constexpr int kRounds = 4;
  auto frame = [](UInt16 i) {
    const UInt16 a = UInt16(i % 97), b = UInt16(100 + i);
    return i % 2 == 0 ? Tcp4(Mac16(a), Mac16(b), Ip16(a), Ip16(b), 1000, 80)
                      : Udp4(Mac16(b), Mac16(a), Ip16(b), Ip16(a), 53, 2000, i % 50);
  };
  std::vector<UInt64> expected(kPairs, 0);
  for (int round = 0; round < kRounds; ++round) {
    for (UInt16 i = 0; i < kPairs; ++i) {
      if (i % (round + 1) != 0) continue;
      CPacket packet = MakePacket(frame(i));
      CStatPacket shared(packet, entities);
      conversations.Count(shared);
      ++expected[i];
    }
  }
  // Two tuples per pair (network and hardware addresses), in order of first packet.
  ASSERT_EQ(conversations.GetCount(), 2u * kPairs);
  ASSERT_EQ(tuples.GetCount(), 2u * kPairs);
  std::map<std::tuple<UInt32, UInt32, UInt32>, UInt32> seen;
  for (UInt32 n = 0; n < conversations.GetCount(); ++n) {
    SCOPED_TRACE(n);
    const SConversationStatEntry& e = *conversations.IndexToStats(n);
    EXPECT_EQ(conversations.TupleIndexToIndex(e.fTuple), n);
    STupleEntry t;
    ASSERT_EQ(tuples.IndexToTuple(e.fTuple, t), CEntityTable::err_None);
    EXPECT_TRUE(seen.emplace(std::make_tuple(t.fSource, t.fProtocol, t.fDestination), n).second);
    EXPECT_EQ(e.fPackets, expected[n / 2]);
    const UInt16 length = UInt16(frame(UInt16(n / 2)).size() + 4);
    EXPECT_EQ(e.fBytes, expected[n / 2] * length);
    EXPECT_EQ(e.fSmallest, length);
    EXPECT_EQ(e.fLargest, length);
  }

  // After a reset the same packets make new records from the first again.
  conversations.Reset();
  tuples.ClearAll();
  entities.ClearAll();
  CPacket packet = MakePacket(frame(7));
  CStatPacket shared(packet, entities);
  conversations.Count(shared);
  ASSERT_EQ(conversations.GetCount(), 2u);
  EXPECT_EQ(conversations.IndexToStats(0)->fPackets, 1u);
  EXPECT_EQ(conversations.IndexToStats(1)->fPackets, 1u);
}

}  // namespace
