// The collectors on their own: protocol rows of every Tierkey ID, size buckets at their
// boundaries, Token Ring MAC error reports, driver counters, sampling on idle turns and
// history gaps.
#include <chrono>
#include <random>
#include <vector>

#include <string>

#include <gtest/gtest.h>

#include "stats/CEntityTable.h"
#include "stats/CErrorStats.h"
#include "stats/CHistoryStats.h"
#include "stats/CNetworkStats.h"
#include "stats/CProtocolStats.h"
#include "stats/CSizeStats.h"
#include "stats/CStatContext.h"
#include "tests/stats/StatTestSupport.h"

namespace {

using namespace stattest;
using frames::operator+;

// ---- Protocol rows of a small Tierkey tree ----

void Put16(Bytes& b, UInt32 v) {
  b.push_back(UInt8(v >> 8));
  b.push_back(UInt8(v));
}

// A tree of IDs with parents and no byte tests.
bool LoadTree(const std::vector<std::pair<UInt16, UInt16>>& nodes) {
  testtables::ForgetTables();
  UTierkeyUtils::CleanupTierkeyUtils();
  Bytes tree = {0, 0, 0, 1};
  Put16(tree, UInt16(nodes.size()));
  for (const auto& [id, parent] : nodes) {
    Put16(tree, 8 + 4);
    Put16(tree, id);
    Put16(tree, parent);
    Put16(tree, id);
    Put16(tree, 0);
    Put16(tree, 0);
    tree.insert(tree.end(), {0, 0, 0, 0});
  }
  return UTierkeyUtils::InitTierkeys(tree.data(), UInt32(tree.size()));
}

class SmallTree : public ::testing::Test {
 protected:
  void TearDown() override {
    testtables::ForgetTables();
    UTierkeyUtils::CleanupTierkeyUtils();
  }
};

TEST_F(SmallTree, EveryTierkeyIdGetsItsAncestorsAsRows) {
  // 5 and 7 are low IDs with parents; 12 hangs from a third root.
  ASSERT_TRUE(LoadTree({{1, 0}, {2, 0}, {5, 2}, {1500, 5}, {7, 1}, {8, 7}, {3, 0}, {12, 3}}));
  ASSERT_EQ(UTierkeyUtils::GetParentID(5), 2);
  CEntityTable entities;
  CProtocolStats protocols(entities);
  auto row = [&](UInt16 id) {
    CMediaSpec spec(kMediaSpecClass_Protocol, kMediaSpecType_Tierkey, 0, nullptr);
    std::memset(spec.fData, 0, sizeof spec.fData);
    CEntityTable::SetTierkeyID(spec, id);
    UInt32 entity = 0;
    EXPECT_EQ(entities.EntityToIndex(spec, entity, true), CEntityTable::err_None);
    return protocols.FindIndexFor(entity, true);
  };
  auto ids = [&] {
    std::vector<UInt16> out;
    for (UInt32 n = 0; n < protocols.GetCount(); ++n) {
      CMediaSpec spec;
      entities.IndexToEntity(protocols.IndexToStats(n)->fProtocol, spec);
      out.push_back(CEntityTable::GetTierkeyID(spec));
    }
    return out;
  };
  EXPECT_EQ(row(1500), 2u);
  EXPECT_EQ(ids(), (std::vector<UInt16>{2, 5, 1500}));
  EXPECT_EQ(row(8), 5u);
  EXPECT_EQ(ids(), (std::vector<UInt16>{2, 5, 1500, 1, 7, 8}));
  EXPECT_EQ(row(12), 7u);
  EXPECT_EQ(ids(), (std::vector<UInt16>{2, 5, 1500, 1, 7, 8, 3, 12}));
  EXPECT_EQ(row(5), 1u);  // already there
}

// ---- Size buckets ----

struct SizeCase {
  UInt8 mediaType;
  UInt8 physMedium;
  UInt16 length;
  const char* bucket;
};

class SizeBuckets : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeBuckets, LengthFallsIntoItsBucket) {
  const SizeCase& c = GetParam();
  CSizeStats sizes;
  sizes.Reset(c.mediaType, c.physMedium);
  PacketOptions o;
  o.length = c.length;
  o.mediaType = c.mediaType;
  o.physMedium = c.physMedium;
  o.tierkey = 0;
  sizes.ProcessPacket(MakePacket(Bytes(60, 0), o));
  UInt32 counted = 0;
  for (UInt32 n = 0; n < sizes.GetCount(); ++n) {
    if (sizes.IndexToStats(n) == 1) {
      ++counted;
      EXPECT_STREQ(sizes.IndexToName(n), c.bucket);
    }
  }
  EXPECT_EQ(counted, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, SizeBuckets,
    ::testing::Values(SizeCase{0, 0, 64, "<= 64"}, SizeCase{0, 0, 65, "65-127"},
                      SizeCase{0, 0, 1517, "1024-1517"}, SizeCase{0, 0, 1518, ">= 1518"},
                      SizeCase{1, 0, 63, "18-63"}, SizeCase{1, 0, 64, "64-127"},
                      SizeCase{1, 0, 17999, "8192-17999"}, SizeCase{1, 0, 18000, ">= 18000"},
                      SizeCase{0, 1, 63, "< 64"}, SizeCase{0, 1, 64, "64-127"},
                      SizeCase{0, 1, 2047, "1024-2047"}, SizeCase{0, 1, 4000, "2048-2346"}),
    [](const ::testing::TestParamInfo<SizeCase>& info) {
      // Stable names: the default one prints the bucket text's address.
      return "media" + std::to_string(info.param.mediaType) + "_phys" +
             std::to_string(info.param.physMedium) + "_len" + std::to_string(info.param.length);
    });

TEST(SizeStats, NothingIsCountedBeforeTheFirstReset) {
  CSizeStats sizes;
  PacketOptions o;
  o.tierkey = 0;
  sizes.ProcessPacket(MakePacket(Bytes(60, 0), o));
  EXPECT_EQ(sizes.GetCount(), 0u);
  EXPECT_EQ(sizes.IndexToStats(0), 0u);
  sizes.Reset(kMediaType_Ethernet, kPhysMedium_Native);
  EXPECT_EQ(sizes.IndexToStats(7), 0u);
  EXPECT_EQ(sizes.IndexToName(7), nullptr);
}

// ---- Errors ----

// A Token Ring MAC frame to the Ring Error Monitor: access and frame control, addresses,
// the major vector header and the subvectors.
Bytes RingErrorFrame(UInt8 command, const Bytes& subvectors, bool routed = false) {
  Bytes frame = {0x10, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x08};
  frame = frame + Bytes{UInt8(routed ? 0x80 : 0x00), 0x11, 0x22, 0x33, 0x44, 0x55};
  if (routed) frame = frame + Bytes{0x04, 0x00, 0x00, 0x00};  // 4-byte routing field
  const UInt16 length = UInt16(4 + subvectors.size());
  return frame + Bytes{UInt8(length >> 8), UInt8(length), 0x60, command} + subvectors;
}

std::vector<UInt64> Counts(const CErrorStats& errors) {
  std::vector<UInt64> out;
  for (UInt32 n = 0; n < errors.GetCount(); ++n) out.push_back(errors.IndexToStats(n));
  return out;
}

CPacket RingPacket(const Bytes& frame, UInt8 flags = 0) {
  PacketOptions o;
  o.mediaType = kMediaType_TokenRing;
  o.tierkey = 0;
  o.flags = flags;
  return MakePacket(frame, o);
}

TEST(ErrorStats, TokenRingErrorReportsAddTheirCounts) {
  CErrorStats errors;
  errors.SetSamplePeriod(1);
  errors.Reset(kMediaType_TokenRing, kPhysMedium_Native);
  ASSERT_EQ(errors.GetCount(), 13u);
  // Isolating counts 1, 2, 0, 0; non-isolating 0, 0, 0, 0, 3; error code 2.
  const Bytes soft = {6, 0x2D, 1, 2, 0, 0, 7, 0x2E, 0, 0, 0, 0, 3, 4, 0x30, 0, 2};
  errors.ProcessPacket(RingPacket(RingErrorFrame(0x29, soft)));
  EXPECT_EQ(Counts(errors), (std::vector<UInt64>{7, 1, 2, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0}));
  // The same behind a routing field; a monitor error report.
  errors.ProcessPacket(RingPacket(RingErrorFrame(0x28, {4, 0x30, 0, 3}, true), kPacketFlag_RouteInfo));
  EXPECT_EQ(errors.IndexToStats(12), 1u);
  EXPECT_EQ(errors.IndexToStats(0), 8u);
  EXPECT_STREQ(errors.IndexToName(12), "Duplicate Address");
}

TEST(ErrorStats, TokenRingFramesAreReadOnlyWithinTheirBytes) {
  CErrorStats errors;
  errors.Reset(kMediaType_TokenRing, kPhysMedium_Native);
  const std::vector<Bytes> ignored = {
      // Other commands and other destinations.
      RingErrorFrame(0x27, {6, 0x2D, 1, 1, 1, 1}),
      [] {
        Bytes f = RingErrorFrame(0x29, {6, 0x2D, 1, 1, 1, 1});
        f[7] = 0x09;
        return f;
      }(),
      // A subvector whose length runs past the packet (frame check sequence included).
      RingErrorFrame(0x29, {20, 0x2D, 1, 1, 1, 1}),
      // Subvectors too short for their counts: the counts are not read past them.
      RingErrorFrame(0x29, {4, 0x2D, 5, 5, 4, 0x2E, 5, 5, 3, 0x30, 0}),
      // A long-form subvector that claims more than there is.
      RingErrorFrame(0x29, {0xFF, 0x2D, 0x01, 0x00, 1, 1, 1, 1}),
      // Zero length ends the walk.
      RingErrorFrame(0x29, {0, 0x2D, 1, 1, 1, 1}),
      // Shorter than a MAC header.
      Bytes{0x10, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x08, 0, 0, 0, 0, 0, 0},
  };
  for (const Bytes& frame : ignored) {
    errors.ProcessPacket(RingPacket(frame));
  }
  EXPECT_EQ(errors.IndexToStats(0), 0u);
  // The long form with a length that fits is read.
  errors.ProcessPacket(RingPacket(RingErrorFrame(0x29, {0xFF, 0x2D, 0x00, 0x08, 1, 0, 0, 0})));
  EXPECT_EQ(errors.IndexToStats(1), 1u);
}

class FakeStatSet : public IStatSet {
 public:
  IONetworkStats GetNetworkStats() override { return {}; }
  IOEthernetStats GetEthernetStats() override { return stats; }
  IOEthernetStats stats{};
};

TEST(ErrorStats, DriverCountersAddTheirIncreasesAtEachSample) {
  FakeClock clock;
  FakeStatSet driver;
  driver.stats.dot3StatsEntry.fcsErrors = 100;
  driver.stats.dot3StatsEntry.frameTooLongs = 0xFFFFFFF0;
  CErrorStats errors;
  errors.SetSamplePeriod(1);
  errors.Reset(kMediaType_Ethernet, kPhysMedium_Native);
  errors.SetStatSet(&driver);
  errors.ProcessNoPackets();  // starts the sample clock
  driver.stats.dot3StatsEntry.fcsErrors = 103;
  driver.stats.dot3StatsEntry.alignmentErrors = 2;
  driver.stats.dot3RxExtraEntry.frameTooShorts = 1;
  driver.stats.dot3StatsEntry.frameTooLongs = 5;  // wrapped: adds nothing
  clock.timeStamp += 2 * kSecond;
  errors.ProcessNoPackets();
  EXPECT_EQ(Counts(errors), (std::vector<UInt64>{6, 3, 2, 1, 0}));
  driver.stats.dot3StatsEntry.frameTooLongs = 7;
  clock.timeStamp += kSecond;
  errors.ProcessNoPackets();
  EXPECT_EQ(Counts(errors), (std::vector<UInt64>{8, 3, 2, 1, 2}));
  // Driver increases appear in the sample after the one that polled them.
  EXPECT_DOUBLE_EQ(errors.GetSampledErrorsPerSecond(), 6.0);
}

// ---- Sampling ----

TEST(NetworkStats, IdleTurnsTakeOneSamplePerWholeSecond) {
  FakeClock clock;
  CNetworkStats network;
  network.SetSamplePeriod(1);
  PacketOptions o{kT0 + kSecond / 2};
  o.tierkey = 0;
  network.ProcessPacket(MakePacket(Bytes(60, 0), o));
  EXPECT_DOUBLE_EQ(network.GetSampledPacketsPerSecond(), 0.0);
  clock.timeStamp = kT0 + 2 * kSecond;  // past the first boundary
  network.ProcessNoPackets();
  EXPECT_EQ(network.GetSamplesFilled(), 1);
  EXPECT_DOUBLE_EQ(network.GetSampledPacketsPerSecond(), 0.0);  // one sample: no rate
  for (int i = 0; i < 3; ++i) {
    o.time = clock.timeStamp;
    network.ProcessPacket(MakePacket(Bytes(60, 0), o));
  }
  clock.timeStamp += kSecond;
  network.ProcessNoPackets();
  EXPECT_EQ(network.GetSamplesFilled(), 2);
  EXPECT_DOUBLE_EQ(network.GetSampledPacketsPerSecond(), 3.0);
  EXPECT_DOUBLE_EQ(network.GetSampledUtilization(), 8.0 * (3 * 64 + 8 * 3));

  network.Reset();
  EXPECT_EQ(network.GetTotalPackets(), 0u);
  EXPECT_EQ(network.GetSamplesFilled(), 0);
  network.SetSamplePeriod(0);  // refused: sampling stays off
  clock.timeStamp += 5 * kSecond;
  network.ProcessNoPackets();
  EXPECT_EQ(network.GetSamplesFilled(), 0);
}

// ---- History ----

CPacket At(UInt64 time, UInt16 length = 100) {
  PacketOptions o{time};
  o.length = length;
  o.tierkey = 0;
  return MakePacket(Bytes(60, 0), o);
}

std::vector<SHistorySample> Samples(CHistoryStats& history, int duration, long& sequence) {
  std::vector<SHistorySample> out;
  SHistorySample sample;
  UInt32 time = 0;
  while (history.GetNextSample(sequence, sample, time, duration)) out.push_back(sample);
  return out;
}

TEST(HistoryStats, QuietSecondsBecomeZeroSamples) {
  CHistoryStats history;
  history.ProcessPacket(At(kT0 + 100000));
  history.ProcessPacket(At(kT0 + 200000));
  history.ProcessPacket(At(kT0 + 10 * kSecond + 500000));
  long sequence = 0;
  const std::vector<SHistorySample> samples = Samples(history, 0, sequence);
  ASSERT_EQ(samples.size(), 10u);
  EXPECT_EQ(samples[0].fPackets, 2u);
  EXPECT_EQ(samples[0].fBytes, 200u);
  for (std::size_t i = 1; i < 10; ++i) EXPECT_EQ(samples[i].fPackets, 0u) << i;
  long five = 0;
  ASSERT_EQ(Samples(history, 1, five).size(), 2u);  // intervals ending at 5 s and 10 s
}

// After a reset, the packets of an earlier capture (a file replayed) start samples from
// their own times, whatever the times before the reset were.
TEST(HistoryStats, AResetForgetsTheSampleTimesBeforeIt) {
  CHistoryStats history;
  history.ProcessPacket(At(kT0 + 20 * kSecond));
  history.Reset();
  history.ProcessPacket(At(kT0 + 100000));
  history.ProcessPacket(At(kT0 + 200000));
  history.ProcessPacket(At(kT0 + 3 * kSecond + 500000));
  long sequence = 0;
  const std::vector<SHistorySample> samples = Samples(history, 0, sequence);
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[0].fPackets, 2u);
  EXPECT_EQ(samples[1].fPackets, 0u);
  EXPECT_EQ(samples[2].fPackets, 0u);
}

TEST(HistoryStats, AGapLongerThanTheSpanRestartsEveryDuration) {
  CHistoryStats history;
  history.ProcessPacket(At(kT0));
  const auto started = std::chrono::steady_clock::now();
  history.ProcessPacket(At(kT0 + UInt64(25) * 3600 * kSecond));
  // Thirty years later, on an idle turn: no second-by-second catching up.
  FakeClock clock;
  clock.timeStamp = kT0 + UInt64(30) * 365 * 86400 * kSecond;
  history.ProcessNoPackets();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  for (int d = 0; d < kHistoryStatsDurations; ++d) {
    SCOPED_TRACE(d);
    const int samples = history.GetMaxSamples(d);
    EXPECT_EQ(history.GetSequenceCount(d), 2 * (samples - 1));
    long sequence = 0;
    const std::vector<SHistorySample> kept = Samples(history, d, sequence);
    ASSERT_EQ(kept.size(), std::size_t(samples));  // an old sequence skips to the oldest kept
    for (const SHistorySample& s : kept) EXPECT_EQ(s.fPackets, 0u);
  }
  EXPECT_EQ(history.GetSampleInterval(4), 60);
  EXPECT_EQ(history.GetSampleInterval(5), 0);
}

}  // namespace

namespace {

// Frames of random bytes and lengths, on every medium and with random flags: the
// collectors count each one and read nothing outside it (the build checks addresses).
TEST(Collectors, RandomFramesAreCountedWithoutHarm) {
  ASSERT_TRUE(testtables::UseRealTables());
  FakePluginHost plugins;
  std::mt19937 random(20240601);
  for (const auto& [mediaType, physMedium] :
       {std::pair<UInt8, UInt8>{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
    CStatContext context(plugins, 0);
    context.Reset(nullptr, mediaType, physMedium, nullptr);
    UInt64 bytes = 0;
    for (int i = 0; i < 5000; ++i) {
      Bytes frame(random() % 160);
      for (UInt8& b : frame) b = UInt8(random());
      if (mediaType == kMediaType_TokenRing && frame.size() > 20 && random() % 2 == 0) {
        // Many of them addressed to the Ring Error Monitor, with a report command.
        const Bytes head = {0x10, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x08};
        std::copy(head.begin(), head.end(), frame.begin());
        frame[17] = UInt8(0x28 + random() % 2);
      }
      PacketOptions o{kT0 + UInt64(i) * 1000};
      o.mediaType = mediaType;
      o.physMedium = physMedium;
      o.flags = UInt8(random());
      o.length = UInt16(frame.size() + random() % 8);
      if (o.length == 0) o.length = 1;
      CPacket packet = MakePacket(frame, o);
      bytes += packet.GetPacketLength();
      context.ProcessPacket(packet, nullptr);
    }
    EXPECT_EQ(context.GetTotalPackets(), 5000u);
    EXPECT_EQ(context.GetTotalBytes(), bytes);
    EXPECT_EQ(context.GetNodeStats()->GetTotalPackets(), 5000u);
    context.UpdateSummary(nullptr);
  }
}

}  // namespace
