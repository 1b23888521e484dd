// Flows: a packet of a known flow counts into the records its flow learned, found by all
// of the packet's values; a context counting through its flows keeps exactly the tables
// of collectors counting alone, also when one of its tables is reset on its own.
#include "stats/CStatFlows.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stats/CConversationStats.h"
#include "stats/CEntityTable.h"
#include "stats/CNodeStats.h"
#include "stats/CProtocolStats.h"
#include "stats/CStatContext.h"
#include "stats/CStatPacket.h"
#include "stats/CTupleTable.h"
#include "tests/stats/StatTestSupport.h"

namespace {

using namespace stattest;

// An IPv6 address with a byte of its first half and its last byte given.
Bytes Ip6(UInt8 first, UInt8 last) {
  Bytes a = frames::IPv6Address(last);
  a[7] = first;
  return a;
}

Bytes Udp6(const Bytes& srcMac, const Bytes& dstMac, const Bytes& src, const Bytes& dst) {
  return frames::EthernetII(0x86DD, frames::IPv6(17, frames::Udp(5000, 53), src, dst), dstMac,
                            srcMac);
}

// One value differs between the packets of each pair but the last two; the first learns
// records, the second finds them only when it is of the same flow.
TEST(StatFlows, AFlowIsFoundByAllOfItsValues) {
  ASSERT_TRUE(testtables::UseRealTables());
  const Bytes a = Mac(1), b = Mac(2), c = Mac(3);
  auto tcp = [](const Bytes& from, const Bytes& to, UInt8 source, UInt8 destination) {
    return Tcp4(from, to, Ip(source), Ip(destination), 1000, 80);
  };
  const Bytes web = tcp(a, b, 1, 2);
  const Bytes dns6 = Udp6(a, b, Ip6(1, 9), Ip6(2, 9));
  struct Row {
    const char* change;
    Bytes learned;
    Bytes asked;
    bool same;
  };
  const Row rows[] = {
      {"protocol", web, Udp4(a, b, Ip(1), Ip(2), 1000, 53), false},
      {"source hardware address", web, tcp(c, b, 1, 2), false},
      {"destination hardware address", web, tcp(a, c, 1, 2), false},
      {"source network address", web, tcp(a, b, 3, 2), false},
      {"destination network address", web, tcp(a, b, 1, 3), false},
      {"ends swapped", web, Tcp4(b, a, Ip(2), Ip(1), 80, 1000), false},
      {"another frame without IP addresses", frames::EthernetII(0x88CC, Bytes(40, 0), b, a),
       frames::EthernetII(0x0806, frames::Arp(1), b, a), false},
      {"IPv6 source, first half", dns6, Udp6(a, b, Ip6(3, 9), Ip6(2, 9)), false},
      {"IPv6 source, last byte", dns6, Udp6(a, b, Ip6(1, 8), Ip6(2, 9)), false},
      {"IPv6 destination, last byte", dns6, Udp6(a, b, Ip6(1, 9), Ip6(2, 8)), false},
      {"ports and payload only", web, Tcp4(a, b, Ip(1), Ip(2), 2000, 80, 300), true},
      {"IPv6, ports only", dns6,
       frames::EthernetII(0x86DD, frames::IPv6(17, frames::Udp(6000, 53), Ip6(1, 9), Ip6(2, 9)), b,
                          a),
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.change);
    CEntityTable entities;
    CStatFlows flows;
    CPacket learned = MakePacket(row.learned);
    CStatPacket first(learned, entities);
    ASSERT_EQ(flows.Find(first), nullptr);
    ASSERT_TRUE(flows.CanLearn());
    const CStatFlows::Records records = {1, 2, 3, 4, 5};
    flows.Learn(records);
    CPacket asked = MakePacket(row.asked);
    CStatPacket second(asked, entities);
    const UInt32* found = flows.Find(second);
    if (row.same) {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(std::vector<UInt32>(found, found + CStatFlows::kRecordCount),
                std::vector<UInt32>(records, records + CStatFlows::kRecordCount));
    } else {
      EXPECT_EQ(found, nullptr);
    }
    // The learned flow itself is found again, and forgotten by a reset.
    CStatPacket again(learned, entities);
    EXPECT_NE(flows.Find(again), nullptr);
    flows.Reset();
    CStatPacket afterReset(learned, entities);
    EXPECT_EQ(flows.Find(afterReset), nullptr);
  }
}

// Every flow learned among thousands stays found with its own records as the tables grow.
TEST(StatFlows, ThousandsOfFlowsKeepTheirOwnRecords) {
  ASSERT_TRUE(testtables::UseRealTables());
  CEntityTable entities;
  CStatFlows flows;
  constexpr UInt32 kFlows = 3000;
  auto frame = [](UInt32 i) {
    const UInt8 x = UInt8(i), y = UInt8(i >> 8);
    return i % 3 == 0 ? Udp6(Mac(x), Mac(y), Ip6(y, x), Ip6(x, y))
                      : Tcp4(Mac(x), Mac(y), {10, y, x, 1}, {10, x, y, 2}, 1000, 80);
  };
  for (UInt32 i = 0; i < kFlows; ++i) {
    CPacket packet = MakePacket(frame(i));
    CStatPacket shared(packet, entities);
    ASSERT_EQ(flows.Find(shared), nullptr) << i;
    ASSERT_TRUE(flows.CanLearn());
    const CStatFlows::Records records = {i, i + 1, i + 2, i + 3, i + 4};
    flows.Learn(records);
  }
  EXPECT_EQ(flows.GetCount(), kFlows);
  const auto expectAllFound = [&] {
    for (UInt32 i = 0; i < kFlows; ++i) {
      CPacket packet = MakePacket(frame(i));
      CStatPacket shared(packet, entities);
      const UInt32* found = flows.Find(shared);
      ASSERT_NE(found, nullptr) << i;
      EXPECT_EQ(found[CStatFlows::kSrcNode], i);
      EXPECT_EQ(found[CStatFlows::kPhysicalConversation], i + 4);
    }
  };
  expectAllFound();
  // Lookups in a skewed order, through both entries, move flows found past their own
  // slot: every flow stays found with its own records, and no other flow is found.
  std::mt19937 random(11);
  std::vector<CPacket> packets;
  for (int n = 0; n < 40000; ++n) {
    const UInt32 i = UInt32(kFlows * std::pow(std::uniform_real_distribution<double>()(random), 3));
    packets.push_back(MakePacket(frame(i)));
    if (n % 2 == 0) {
      CStatPacket shared(packets.back(), entities);
      const UInt32* found = flows.Find(shared);
      ASSERT_NE(found, nullptr) << i;
      ASSERT_EQ(found[CStatFlows::kLogicalConversation], i + 3);
    }
  }
  for (CPacket& packet : packets) {
    CStatFlows::Lookup lookup;
    flows.MakeLookup(packet, lookup);
    ASSERT_NE(flows.Find(lookup), nullptr);
  }
  expectAllFound();
  for (UInt32 i = kFlows; i < kFlows + 300; ++i) {
    CPacket packet = MakePacket(frame(i + 70000));
    CStatPacket shared(packet, entities);
    EXPECT_EQ(flows.Find(shared), nullptr) << i;
  }
}

// Resident memory of the process, in bytes.
std::size_t ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE));
}

// A flow table that grows through tables of megabytes and is reset gives their memory
// back: a second round of the same leaves the process no larger than the first did.
TEST(StatFlows, TablesOutgrownOrResetGiveTheirMemoryBack) {
  ASSERT_TRUE(testtables::UseRealTables());
  CEntityTable entities;
  CStatFlows flows;
  constexpr UInt32 kFlows = 100000;  // a table of 16 MB, after tables of 2, 4 and 8 MB
  // Made once, so that the rounds allocate nothing but the flows' tables.
  std::vector<CPacket> packets;
  packets.reserve(kFlows);
  for (UInt32 i = 0; i < kFlows; ++i) {
    packets.push_back(MakePacket(
        Tcp4(Mac(1), Mac(2), {10, UInt8(i >> 16), UInt8(i >> 8), UInt8(i)}, Ip(1), 1000, 80)));
  }
  std::size_t after[2] = {};
  for (std::size_t& resident : after) {
    for (UInt32 i = 0; i < kFlows; ++i) {
      CStatPacket shared(packets[i], entities);
      ASSERT_EQ(flows.Find(shared), nullptr) << i;
      ASSERT_TRUE(flows.CanLearn());
      const CStatFlows::Records records = {i, i, i, i, i};
      flows.Learn(records);
    }
    EXPECT_GE(flows.GetMemoryUsed(), std::size_t(16) << 20);
    flows.Reset();
    resident = ResidentBytes();
  }
  EXPECT_LE(after[1], after[0] + (std::size_t(4) << 20))
      << "first round " << after[0] << " bytes, second " << after[1];
}

// Collectors counting alone, each interning for itself.
struct Alone {
  CEntityTable entities;
  CTupleTable tuples{entities};
  CNodeStats nodes{entities};
  CProtocolStats protocols{entities};
  CConversationStats conversations{entities, tuples};
  void Count(CPacket& packet) {
    nodes.ProcessPacket(packet);
    protocols.ProcessPacket(packet);
    conversations.ProcessPacket(packet);
  }
};

// Packets over hundreds of flows: routed IPv4 (the same addresses behind other hardware
// addresses), IPv6, frames without network addresses, AppleTalk, broadcasts, multicasts
// and error frames.
std::vector<CPacket> MixedPackets() {
  std::vector<CPacket> packets;
  for (UInt32 i = 0; i < 600; ++i) {
    const UInt8 x = UInt8(i % 40), y = UInt8(40 + i % 23), router = UInt8(200 + i % 3);
    PacketOptions o{kT0 + i * kSecond / 100};
    if (i % 17 == 0) o.flags = kPacketFlag_CRCError;
    Bytes frame;
    switch (i % 8) {
      case 0: frame = Tcp4(Mac(x), Mac(router), Ip(x), {192, 168, 0, y}, 1000, 80, i % 5); break;
      case 1: frame = Udp4(Mac(router), Mac(x), {192, 168, 0, y}, Ip(x), 53, 2000, i % 7); break;
      case 2: frame = Udp6(Mac(x), Mac(y), Ip6(x, y), Ip6(y, x)); break;
      case 3: frame = frames::EthernetII(0x88CC, Bytes(40, 0), Mac(y), Mac(x)); break;
      case 4: frame = frames::EthernetII(0x0806, frames::Arp(1), kBroadcast, Mac(x)); break;
      case 5:
        frame = frames::EthernetII(0x80F3, frames::Aarp(1, 300, x, 301, y), Mac(y), Mac(x));
        break;
      case 6: frame = Tcp4(Mac(x), Mac(y), Ip(x), Ip(y), 1000, 443, i % 11); break;
      default:
        frame = Udp4(Mac(x), {0x01, 0x00, 0x5E, 0, 0, 0xFB}, Ip(x), {224, 0, 0, 251}, 5353, 5353);
        break;
    }
    packets.push_back(MakePacket(frame, o));
  }
  return packets;
}

// Four rounds of the packets, every round after the first shuffled.
std::vector<std::size_t> ShuffledRounds(std::size_t count) {
  std::mt19937 random(5);
  std::vector<std::size_t> order;
  for (int round = 0; round < 4; ++round) {
    for (std::size_t i = 0; i < count; ++i) order.push_back(i);
  }
  std::shuffle(order.begin() + std::ptrdiff_t(count), order.end(), random);
  return order;
}

// Rounds of the mixed packets in a shuffled order. Halfway through, one collector or the
// entity table of the context, and the same one of the collectors alone, is reset on its
// own.
TEST(StatFlows, AContextCountsAsCollectorsAloneThroughResetsOfAnyOneTable) {
  ASSERT_TRUE(testtables::UseRealTables());
  std::vector<CPacket> packets = MixedPackets();
  const std::vector<std::size_t> order = ShuffledRounds(packets.size());

  struct Row {
    const char* reset;
    std::function<void(CStatContext&, Alone&)> apply;
  };
  const Row rows[] = {
      {"nothing", [](CStatContext&, Alone&) {}},
      {"nodes",
       [](CStatContext& c, Alone& a) {
         c.GetNodeStats()->Reset();
         a.nodes.Reset();
       }},
      {"protocols",
       [](CStatContext& c, Alone& a) {
         c.GetProtocolStats()->Reset();
         a.protocols.Reset();
       }},
      {"conversations",
       [](CStatContext& c, Alone& a) {
         c.GetConversationStats()->Reset();
         a.conversations.Reset();
       }},
      {"entities",
       [](CStatContext& c, Alone& a) {
         c.GetEntityTable()->ClearAll();
         a.entities.ClearAll();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reset);
    FakePluginHost plugins;
    CStatContext context(plugins, 0);
    context.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
    Alone alone;
    for (std::size_t n = 0; n < order.size(); ++n) {
      if (n == order.size() / 2) row.apply(context, alone);
      CPacket& packet = packets[order[n]];
      context.ProcessPacket(packet, nullptr);
      alone.Count(packet);
    }
    EXPECT_GT(alone.conversations.GetCount(), 300u);
    EXPECT_EQ(EntityDump(*context.GetEntityTable()), EntityDump(alone.entities));
    EXPECT_EQ(context.GetTupleTable()->GetCount(), alone.tuples.GetCount());
    EXPECT_EQ(RecordDump(*context.GetNodeStats(), *context.GetProtocolStats(),
                         *context.GetConversationStats()),
              RecordDump(alone.nodes, alone.protocols, alone.conversations));
  }
}

// The same shuffled rounds counted one packet at a time and through the batch entry in
// batches of uneven sizes, with a reset of the context, or of one table, between two
// batches halfway: every table and figure comes out the same.
TEST(StatFlows, TheBatchEntryCountsAsOnePacketAtATime) {
  ASSERT_TRUE(testtables::UseRealTables());
  std::vector<CPacket> packets = MixedPackets();
  const std::vector<std::size_t> order = ShuffledRounds(packets.size());
  struct Row {
    const char* reset;
    std::function<void(CStatContext&)> apply;
  };
  const Row rows[] = {
      {"nothing", [](CStatContext&) {}},
      {"the context",
       [](CStatContext& c) { c.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr); }},
      {"conversations", [](CStatContext& c) { c.GetConversationStats()->Reset(); }},
      {"entities", [](CStatContext& c) { c.GetEntityTable()->ClearAll(); }},
  };
  const std::size_t sizes[] = {1, 64, 3, 17, 64, 8, 2, 41};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reset);
    FakePluginHost onePlugins, batchPlugins;
    CStatContext one(onePlugins, 0), batched(batchPlugins, 0);
    one.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
    batched.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
    const std::size_t half = order.size() / 2;
    for (std::size_t n = 0; n < order.size(); ++n) {
      if (n == half) row.apply(one);
      one.ProcessPacket(packets[order[n]], nullptr);
    }
    std::vector<CPacket> batch;
    std::size_t next = 0;
    for (std::size_t b = 0; next < order.size(); ++b) {
      if (next == half) row.apply(batched);
      // A batch ends at the reset.
      const std::size_t end = std::min({next + sizes[b % std::size(sizes)], order.size(),
                                        next < half ? half : order.size()});
      batch.clear();
      for (; next < end; ++next) batch.push_back(packets[order[next]]);
      batched.ProcessPackets(std::span<CPacket>(batch), nullptr);
    }
    EXPECT_GT(one.GetConversationStats()->GetCount(), 100u);
    EXPECT_EQ(ContextDump(batched), ContextDump(one));
    EXPECT_EQ(batchPlugins.packets, onePlugins.packets);
  }
}

}  // namespace
