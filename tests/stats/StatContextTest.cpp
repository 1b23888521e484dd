// A statistics context fed a known set of packets reports exact node, protocol,
// conversation, size, network, error, history and summary figures; resets, failures and
// the media-dependent collectors.
#include "stats/CStatContext.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/powerplant/LListener.h"
#include "tests/stats/StatTestSupport.h"

namespace {

using namespace stattest;

// Hardware addresses of hosts A, B and C. Tag() reports the last byte of a hardware address, which
// is why the expected rows below name these hosts 0x0A, 0x0B and 0x0C.
const Bytes kMacA = Mac(0x0A), kMacB = Mac(0x0B), kMacC = Mac(0x0C);
// Its first byte is not 0xFF, so Tag() reports its last byte, 0xFB, rather than treating it as the
// broadcast.
const Bytes kMacMulticast = {0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB};
// Tag() reports these by their fourth byte (1, 2, 3). The group address starts with 224, so it is
// reported as 224.
const Bytes kIpA = Ip(1), kIpB = Ip(2), kIpC = Ip(3), kIpMulticast = {224, 0, 0, 251};

// Tierkeys the real protocol tables give these frames. FeedAll() checks each packet against them,
// so a change in the tables stops the test before any figure is compared.
constexpr UInt16 kHttp = 1107, kTcp = 1100, kIp = 1000, kEthernetII = 2;
constexpr UInt16 kArp = 100, kArpRequest = 101, kUdp = 1200, kDns = 1201;

// Seconds after kT0 are scaled by 1e6 and truncated, so StampAt(2.5) is kT0 + 2500000.
UInt64 StampAt(double seconds) { return kT0 + UInt64(seconds * 1e6); }

// Pairs a built packet with the tierkey it is expected to be classified as.
struct Feed {
  CPacket packet;
  UInt16 tierkey;  // what the tables classify the frame as
};

// Eight packets between hosts A, B, C, the broadcast and a multicast group, over one
// Ethernet; three of them are errors (CRC, runt, oversize).
std::vector<Feed> KnownPackets() {
  std::vector<Feed> feed;
  auto add = [&](const Bytes& frame, PacketOptions o, UInt16 tierkey) {
    feed.push_back({MakePacket(frame, o), tierkey});
  };
  // The trailing numbers are frame lengths. Their sum is 64+1058+64+76+64+66+60+1606 = 3058, the
  // byte total that every collector and the context must report.
  add(Tcp4(kMacA, kMacB, kIpA, kIpB, 1234, 80), {StampAt(0.1)}, kHttp);                 // 64
  add(Tcp4(kMacB, kMacA, kIpB, kIpA, 80, 1234, 1000), {StampAt(0.2)}, kHttp);           // 1058
  add(frames::EthernetII(0x0806, frames::Arp(1), kBroadcast, kMacA), {StampAt(1.5)}, kArpRequest);  // 64
  add(Udp4(kMacC, kMacB, kIpC, kIpB, 5000, 53, 30), {StampAt(2.5)}, kDns);              // 76
  // The CRC flag makes this one of the three error frames. It is still counted in the 8-packet and
  // 3058-byte totals.
  add(Tcp4(kMacA, kMacB, kIpA, kIpB, 1234, 80), {StampAt(2.6), kPacketFlag_CRCError}, kHttp);  // 64
  add(Udp4(kMacC, kMacMulticast, kIpC, kIpMulticast, 40000, 40001, 20), {StampAt(3.2)}, kUdp);  // 66
  // The runt is built as a normal 64-byte TCP frame, then its length is forced to 60.
  PacketOptions runt{StampAt(3.3)};
  runt.length = 60;
  add(Tcp4(kMacA, kMacB, kIpA, kIpB, 1234, 80), runt, kHttp);                      // 60, runt
  // The 1560-byte payload makes a 1606-byte frame, which the error collector counts as oversize.
  add(Udp4(kMacA, kMacB, kIpA, kIpB, 40002, 40003, 1560), {StampAt(3.4)}, kUdp);        // 1606, oversize
  return feed;
}

class StatContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected tierkeys and every protocol row depend on the real tables, so nothing else can
    // run without them.
    ASSERT_TRUE(testtables::UseRealTables());
    // Resetting to native Ethernet fixes the media-dependent collectors. Here there are 7 size
    // buckets and 5 error counters, while Token Ring gives 10 and 13.
    context.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  }

  void FeedAll() {
    // KnownPackets() is called anew for each feed, so every test gets fresh packets in the same
    // order. That order decides the entity, node and conversation indexes.
    for (Feed& f : KnownPackets()) {
      ASSERT_EQ(f.packet.GetTierkey(), f.tierkey) << "the protocol tables classify differently";
      context.ProcessPacket(f.packet, nullptr);
    }
  }

  // Turns an entity index into its media spec. It flags a failed lookup but still returns the
  // default spec.
  CMediaSpec Entity(UInt32 index) {
    CMediaSpec spec;
    EXPECT_EQ(context.GetEntityTable()->IndexToEntity(index, spec), CEntityTable::err_None);
    return spec;
  }

  // Address bytes of an entity: the last byte of a hardware address, the last byte of an
  // IP address (224 for the group), or 0 for none.
  int Tag(UInt32 index) {
    // A node with no network address has an invalid logical index, which is reported as 0, as in
    // the hardware-only rows.
    if (index == CEntityTable::kIndex_Invalid) return 0;
    const CMediaSpec spec = Entity(index);
    // The broadcast is recognised by its first byte and reported as 0xFF. Any other hardware
    // address is reported by its sixth byte.
    if (spec.fType == kMediaSpecType_EthernetAddr) return spec.fData[0] == 0xFF ? 0xFF : spec.fData[5];
    if (spec.fType == kMediaSpecType_IPAddr) return spec.fData[0] == 224 ? 224 : spec.fData[3];
    // Any other entity type gives -1, which matches no expected value, so an unexpected type fails
    // the comparison.
    return -1;
  }

  // Protocols are stored as tierkey entities. The check makes sure the row really refers to a
  // protocol before its ID is read.
  UInt16 TierkeyOf(UInt32 index) {
    const CMediaSpec spec = Entity(index);
    EXPECT_EQ(spec.fType, kMediaSpecType_Tierkey);
    return CEntityTable::GetTierkeyID(spec);
  }

  FakePluginHost plugins;
  // Members are built in declaration order, so the plug-in host exists before the context is
  // constructed with it.
  CStatContext context{plugins, 1250000};
};

TEST_F(StatContextTest, NodeFigures) {
  FeedAll();
  struct Row {
    int physical, logical;
    UInt64 packetsSent, bytesSent, packetsReceived, bytesReceived;
  };
  // Hardware-only parents come before the node with the network address.
  const Row expected[] = {
      {0x0A, 0, 1, 64, 0, 0},        {0x0A, 1, 4, 1794, 1, 1058}, {0x0B, 0, 0, 0, 0, 0},
      {0x0B, 2, 1, 1058, 5, 1870},   {0xFF, 0, 0, 0, 1, 64},      {0x0C, 0, 0, 0, 0, 0},
      {0x0C, 3, 2, 142, 0, 0},       {0xFB, 0, 0, 0, 0, 0},       {0xFB, 224, 0, 0, 1, 66},
  };
  // Traced for A with address 1: it sends packets 1, 5, 7 and 8 (64+64+60+1606 = 1794) and
  // receives packet 2 (1058). Its hardware-only parent row holds the ARP request, which has no
  // network address.
  CNodeStats& nodes = *context.GetNodeStats();
  ASSERT_EQ(nodes.GetCount(), std::size(expected));
  for (UInt32 n = 0; n < nodes.GetCount(); ++n) {
    SCOPED_TRACE(n);
    const SNodeStatEntry& e = *nodes.IndexToStats(n);
    EXPECT_EQ(Tag(e.fPhysical), expected[n].physical);
    EXPECT_EQ(Tag(e.fLogical), expected[n].logical);
    // B receives 1794 from A plus the 76-byte DNS query, giving 5 packets and 1870 bytes. C sends
    // 76+66 = 142.
    EXPECT_EQ(e.fPacketsSent, expected[n].packetsSent);
    EXPECT_EQ(e.fBytesSent, expected[n].bytesSent);
    EXPECT_EQ(e.fPacketsReceived, expected[n].packetsReceived);
    EXPECT_EQ(e.fBytesReceived, expected[n].bytesReceived);
    // Looking up the physical and logical pair of a row must lead back to the same index.
    EXPECT_EQ(nodes.EntitiesToIndex(e.fPhysical, e.fLogical), n);
  }
  // An index one past the last row yields no entry.
  EXPECT_EQ(nodes.IndexToStats(nodes.GetCount()), nullptr);
  EXPECT_EQ(nodes.GetTotalPackets(), 8u);
  EXPECT_EQ(nodes.GetTotalBytes(), 3058u);
}

TEST_F(StatContextTest, ProtocolFigures) {
  FeedAll();
  struct Row {
    UInt16 id;
    UInt64 packets, bytes;
  };
  // Every protocol has its ancestors as rows, each before its children.
  const Row expected[] = {{kEthernetII, 0, 0}, {kIp, 0, 0},      {kTcp, 0, 0},   {kHttp, 4, 1246},
                          {kArp, 0, 0},        {kArpRequest, 1, 64}, {kUdp, 2, 1672}, {kDns, 1, 76}};
  // Only leaf protocols carry counts; the ancestor rows stay at zero. HTTP is 64+1058+64+60 =
  // 1246, and UDP is the 66-byte multicast frame plus the 1606-byte oversize frame, 1672.
  CProtocolStats& protocols = *context.GetProtocolStats();
  ASSERT_EQ(protocols.GetCount(), std::size(expected));
  for (UInt32 n = 0; n < protocols.GetCount(); ++n) {
    SCOPED_TRACE(n);
    const SProtocolStatEntry& e = *protocols.IndexToStats(n);
    EXPECT_EQ(TierkeyOf(e.fProtocol), expected[n].id);
    EXPECT_EQ(e.fPackets, expected[n].packets);
    EXPECT_EQ(e.fBytes, expected[n].bytes);
    // Each protocol entity must map back to the row index it was read from.
    EXPECT_EQ(protocols.EntityToIndex(e.fProtocol), n);
  }
  EXPECT_EQ(protocols.GetTotalPackets(), 8u);
  EXPECT_EQ(protocols.GetTotalBytes(), 3058u);
}

TEST_F(StatContextTest, ConversationFigures) {
  FeedAll();
  struct Row {
    int source, destination;
    UInt16 protocol;
    UInt64 packets, bytes;
    UInt16 smallest, largest;
  };
  // Each packet counts between network addresses (when it has them) and between
  // hardware addresses; replies are conversations of their own.
  const Row expected[] = {
      {1, 2, kHttp, 3, 188, 60, 64},           {0x0A, 0x0B, kHttp, 3, 188, 60, 64},
      {2, 1, kHttp, 1, 1058, 1058, 1058},      {0x0B, 0x0A, kHttp, 1, 1058, 1058, 1058},
      {0x0A, 0xFF, kArpRequest, 1, 64, 64, 64}, {3, 2, kDns, 1, 76, 76, 76},
      {0x0C, 0x0B, kDns, 1, 76, 76, 76},       {3, 224, kUdp, 1, 66, 66, 66},
      {0x0C, 0xFB, kUdp, 1, 66, 66, 66},       {1, 2, kUdp, 1, 1606, 1606, 1606},
      {0x0A, 0x0B, kUdp, 1, 1606, 1606, 1606},
  };
  // Traced for A to B over HTTP: packets 1, 5 and 7 give 64+64+60 = 188 bytes. The smallest is the
  // 60-byte runt and the largest is 64.
  CConversationStats& conversations = *context.GetConversationStats();
  ASSERT_EQ(conversations.GetCount(), std::size(expected));
  for (UInt32 n = 0; n < conversations.GetCount(); ++n) {
    SCOPED_TRACE(n);
    const SConversationStatEntry& e = *conversations.IndexToStats(n);
    STupleEntry tuple;
    // Conversations store a tuple index; the tuple table resolves it to source, destination and
    // protocol entities.
    ASSERT_EQ(context.GetTupleTable()->IndexToTuple(e.fTuple, tuple), CEntityTable::err_None);
    EXPECT_EQ(Tag(tuple.fSource), expected[n].source);
    EXPECT_EQ(Tag(tuple.fDestination), expected[n].destination);
    EXPECT_EQ(TierkeyOf(tuple.fProtocol), expected[n].protocol);
    EXPECT_EQ(e.fPackets, expected[n].packets);
    EXPECT_EQ(e.fBytes, expected[n].bytes);
    EXPECT_EQ(e.fSmallest, expected[n].smallest);
    EXPECT_EQ(e.fLargest, expected[n].largest);
  }
  EXPECT_EQ(conversations.GetTotalBytes(), 3058u);

  // The conversations between A and B in both directions, in tuple order.
  const STupleEntry first = [&] {
    STupleEntry t;
    context.GetTupleTable()->IndexToTuple(conversations.IndexToStats(0)->fTuple, t);
    return t;
  }();
  // Row 2 of the protocol table is TCP, following the ancestor order checked in ProtocolFigures.
  const UInt32 tcp = context.GetProtocolStats()->IndexToStats(2)->fProtocol;
  auto between = [&](UInt32 protocol) {
    std::vector<UInt32> records;
    // The search starts from the invalid index. Each successful GetNextIndex call moves index to
    // the next match, and the loop ends on the first error.
    UInt32 index = CTupleTable::kIndex_Invalid;
    while (conversations.GetNextIndex(index, first.fSource, first.fDestination, protocol) ==
           CEntityTable::err_None) {
      records.push_back(index);
    }
    return records;
  };
  // With no protocol filter, the network-address conversations between hosts 1 and 2 are found in
  // both directions: 0 (HTTP A to B), 2 (HTTP B to A) and 9 (UDP). The hardware-address
  // conversations are not found, because their ends are other entities.
  EXPECT_EQ(between(CEntityTable::kIndex_Invalid), (std::vector<UInt32>{0, 2, 9}));
  // Filtering on TCP, the parent of HTTP, keeps the two HTTP conversations and drops the UDP one
  // at 9, so the filter admits descendant protocols.
  EXPECT_EQ(between(tcp), (std::vector<UInt32>{0, 2}));
}

TEST_F(StatContextTest, SizeNetworkErrorAndHistoryFigures) {
  FeedAll();
  const UInt64 sizes[] = {4, 2, 0, 0, 0, 1, 1};
  const CSizeStats& size = *context.GetSizeStats();
  ASSERT_EQ(size.GetCount(), 7u);
  // Each bucket's name is printed on failure to show which size range is off.
  for (UInt32 n = 0; n < 7; ++n) EXPECT_EQ(size.IndexToStats(n), sizes[n]) << size.IndexToName(n);

  const CNetworkStats& network = *context.GetNetworkStats();
  EXPECT_EQ(network.GetTotalPackets(), 8u);
  EXPECT_EQ(network.GetTotalBytes(), 3058u);
  // The only broadcast is the 64-byte ARP request, and the only multicast is the 66-byte UDP
  // frame.
  EXPECT_EQ(network.GetTotalBroadcastPackets(), 1u);
  EXPECT_EQ(network.GetTotalBroadcastBytes(), 64u);
  EXPECT_EQ(network.GetTotalMulticastPackets(), 1u);
  EXPECT_EQ(network.GetTotalMulticastBytes(), 66u);
  // Samples at the whole seconds 1, 2 and 3 of packet time; the last two are kept:
  // 3 packets / 1186 bytes, then 5 / 1326.
  EXPECT_EQ(network.GetSamplesFilled(), 2);
  // The network samples are cumulative. By second 2 there are 3 packets and 1186 bytes; by second
  // 3 the DNS and CRC frames bring this to 5 packets and 1326 bytes, so the rate is 2 packets per
  // second.
  EXPECT_DOUBLE_EQ(network.GetSampledPacketsPerSecond(), 2.0);
  // The 140 bytes between the two kept samples, plus 8 for each of the 2 packets, times 8.
  EXPECT_DOUBLE_EQ(network.GetSampledUtilization(), 8.0 * (140 + 8 * 2));

  const CErrorStats& errors = *context.GetErrorStats();
  const char* names[] = {"Total", "CRC", "Frame Alignment", "Runt", "Oversize"};
  const UInt64 counts[] = {3, 1, 0, 1, 1};
  ASSERT_EQ(errors.GetCount(), 5u);
  for (UInt32 n = 0; n < 5; ++n) {
    EXPECT_STREQ(errors.IndexToName(n), names[n]);
    EXPECT_EQ(errors.IndexToStats(n), counts[n]) << names[n];
  }
  // Only the CRC frame at 2.6 falls between the last two samples, giving 1 error per second.
  EXPECT_DOUBLE_EQ(errors.GetSampledErrorsPerSecond(), 1.0);

  // One-second history: the intervals ending at seconds 1, 2 and 3 are written, the
  // fourth is still being filled.
  CHistoryStats& history = *context.GetHistoryStats();
  struct Sample {
    UInt32 packets, bytes, endSecond;
  };
  // Per interval, not cumulative. Up to second 1 there are packets 1 and 2 (1122 bytes), then the
  // ARP request (64), then DNS and CRC (76+64 = 140). The three frames after second 3 are still in
  // the open interval.
  const Sample samples[] = {{2, 1122, 1}, {1, 64, 2}, {2, 140, 3}};
  long sequence = 0;
  SHistorySample sample;
  UInt32 time = 0;
  for (const Sample& expected : samples) {
    // GetNextSample advances sequence itself, so reusing the variable walks the written samples in
    // order.
    ASSERT_TRUE(history.GetNextSample(sequence, sample, time, 0));
    EXPECT_EQ(sample.fPackets, expected.packets);
    EXPECT_EQ(sample.fBytes, expected.bytes);
    // Each sample is stamped with the whole second at which its interval ends.
    EXPECT_EQ(time, UInt32(kT0 / kSecond) + expected.endSecond);
  }
  EXPECT_FALSE(history.GetNextSample(sequence, sample, time, 0));
  long five = 0;
  // With 1 as the last argument, no sample has been written yet, even when starting from a fresh
  // sequence.
  EXPECT_FALSE(history.GetNextSample(five, sample, time, 1));
  // With 0, utilization is the bytes times 8, with no per-packet addition: 1122 × 8 = 8976.
  EXPECT_DOUBLE_EQ(history.GetSampleValue({2, 1122}, kHistoryStatsUnit_Utilization, 0), 8976.0);
  // With 1, the values are divided by five: 10 packets give 2.0 and 1000 bytes give 200.0. An
  // unknown unit, 9, gives 0.
  EXPECT_DOUBLE_EQ(history.GetSampleValue({10, 1000}, kHistoryStatsUnit_PacketPerSecond, 1), 2.0);
  EXPECT_DOUBLE_EQ(history.GetSampleValue({10, 1000}, kHistoryStatsUnit_BytesPerSecond, 1), 200.0);
  EXPECT_DOUBLE_EQ(history.GetSampleValue({10, 1000}, 9, 1), 0.0);
}

TEST_F(StatContextTest, TotalsAndSummary) {
  FeedAll();
  EXPECT_EQ(context.GetTotalPackets(), 8u);
  EXPECT_EQ(context.GetTotalBytes(), 3058u);
  EXPECT_EQ(context.GetBroadcastPackets(), 1u);
  EXPECT_EQ(context.GetMulticastBytes(), 66u);
  // Every packet reached the plug-in host, error frames included.
  EXPECT_EQ(plugins.packets, 8);
  EXPECT_NE(context.GetMemoryUsed(), 0u);

  // Filling the summary calls the plug-ins exactly once.
  context.UpdateSummary(nullptr);
  EXPECT_EQ(plugins.summaries, 1);
  CSummaryStats& summary = *context.GetSummaryStats();
  struct Entry {
    const char* label;
    const char* group;
    UInt32 type;
    UInt64 value;
  };
  // Five physical addresses are seen: A, B, C, the broadcast and the multicast one. Four IP
  // addresses are seen: 1, 2, 3 and the group. Eight protocols count the ancestor rows too.
  const Entry expected[] = {
      {"Total Bytes", "General", 0x45, 3058},
      {"Total Packets", "General", 0x44, 8},
      {"Physical Addresses Seen", "Counts", 0x37, 5},
      {"AppleTalk Addresses Seen", "Counts", 0x37, 0},
      {"IP Addresses Seen", "Counts", 0x37, 4},
      {"DECnet Addresses Seen", "Counts", 0x37, 0},
      {"Protocols Seen", "Counts", 0x37, 8},
      {"Total", "Errors", 0x44, 3},
      {"CRC", "Errors", 0x44, 1},
      {"Frame Alignment", "Errors", 0x44, 0},
      {"Runt", "Errors", 0x44, 1},
      {"Oversize", "Errors", 0x44, 1},
  };
  for (const Entry& e : expected) {
    SCOPED_TRACE(e.label);
    char group[64];
    UInt32 type = 0;
    SSummaryValue value;
    ASSERT_TRUE(summary.GetEntry(e.label, group, &type, &value));
    EXPECT_STREQ(group, e.group);
    EXPECT_EQ(type, e.type);
    // A type whose high nibble is 0x30 holds its value in the 32-bit field; the others use the
    // 64-bit field.
    EXPECT_EQ((type & 0xF0) == 0x30 ? value.fUInt32 : value.fUInt64, e.value);
  }
  SSummaryValue value;
  UInt32 type = 0;
  ASSERT_TRUE(summary.GetEntry("Total Broadcast", nullptr, &type, &value));
  // Broadcast and multicast entries carry a bytes and packets pair rather than a single number.
  EXPECT_EQ(type, 0x56u);
  EXPECT_EQ(value.fBCPair.fBytes, 64u);
  EXPECT_EQ(value.fBCPair.fPackets, 1u);
  ASSERT_TRUE(summary.GetEntry("Total Multicast", nullptr, &type, &value));
  EXPECT_EQ(value.fBCPair.fBytes, 66u);
  EXPECT_EQ(value.fBCPair.fPackets, 1u);
  EXPECT_EQ(summary.GetCurrentSnapshot()->GetTotalBytes(), 3058u);
  EXPECT_EQ(summary.GetCurrentSnapshot()->GetTotalPackets(), 8u);
}

// Counts "sRst" and what the context holds when it arrives.
class ResetListener : public LListener {
 public:
  // Registers itself on construction, so a listener created before a reset hears it.
  explicit ResetListener(CStatContext& c) : context(c) { context.AddListener(this); }
  void ListenToMessage(MessageT message, void*) override {
    // Other messages the context broadcasts are ignored.
    if (message != msg_StatsReset) return;
    ++resets;
    entitiesAtReset = context.GetEntityTable()->GetCount();
    packetsAtReset = context.GetTotalPackets();
  }
  CStatContext& context;
  int resets = 0;
  // Starts at 99 so that, if the reset message never arrives, the check for zero entities cannot
  // pass.
  UInt32 entitiesAtReset = 99;
  UInt64 packetsAtReset = 0;
};

TEST_F(StatContextTest, ResetEmptiesEverythingAndBroadcastsOnce) {
  FeedAll();
  // Setting a start time makes its clearing by Reset visible below.
  context.SetStartTime(kT0);
  ResetListener listener(context);
  const int resetsBefore = plugins.resets;
  context.Reset(nullptr, kMediaType_TokenRing, kPhysMedium_Native, nullptr);
  EXPECT_EQ(listener.resets, 1);
  // The entity table is already empty when the message arrives, but the packet total still reads
  // 8, so tables are cleared before the broadcast and totals are zeroed after it.
  EXPECT_EQ(listener.entitiesAtReset, 0u);  // after the tables were cleared
  EXPECT_EQ(listener.packetsAtReset, 8u);   // before the totals were zeroed
  EXPECT_EQ(plugins.resets, resetsBefore + 1);
  EXPECT_EQ(context.GetTotalPackets(), 0u);
  EXPECT_EQ(context.GetBroadcastBytes(), 0u);
  EXPECT_EQ(context.GetNodeStats()->GetCount(), 0u);
  EXPECT_EQ(context.GetProtocolStats()->GetCount(), 0u);
  EXPECT_EQ(context.GetConversationStats()->GetCount(), 0u);
  EXPECT_EQ(context.GetTupleTable()->GetCount(), 0u);
  EXPECT_EQ(context.GetStartTime(), CStatContext::kTimeUnset);
  EXPECT_EQ(context.GetStopTime(), CStatContext::kTimeUnset);
  EXPECT_EQ(context.GetDurationInSeconds(), 0u);
  EXPECT_EQ(context.CalcMaxBytesForDuration(), 0u);
  // Switching to Token Ring rebuilds the size and error collectors with 10 buckets and 13
  // counters.
  EXPECT_EQ(context.GetSizeStats()->GetCount(), 10u);
  EXPECT_EQ(context.GetErrorStats()->GetCount(), 13u);

  // A Token Ring context writes all 13 error counters into the summary.
  context.UpdateSummary(nullptr);
  UInt32 errorEntries = 0;
  CSummaryStats& summary = *context.GetSummaryStats();
  // Entries are matched to the Errors group by group index, not by name.
  const UInt32 errorsGroup = summary.GroupToIndex("Errors");
  for (UInt32 label = 0; label < summary.CountLabels(); ++label) {
    UInt32 group = 0, type = 0;
    SSummaryValue value;
    if (summary.GetEntry(label, group, type, value) && group == errorsGroup) ++errorEntries;
  }
  EXPECT_EQ(errorEntries, 13u);

  // A wireless context: two counters.
  CStatContext wireless(plugins, 0);
  // For an 802.11 context, the error summary holds only Total and CRC; the missing Runt entry
  // shows the counters follow the physical medium.
  wireless.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_80211, nullptr);
  wireless.UpdateSummary(nullptr);
  CSummaryStats& wirelessSummary = *wireless.GetSummaryStats();
  EXPECT_TRUE(wirelessSummary.GetEntry("Total", nullptr, nullptr, nullptr));
  EXPECT_TRUE(wirelessSummary.GetEntry("CRC", nullptr, nullptr, nullptr));
  EXPECT_FALSE(wirelessSummary.GetEntry("Runt", nullptr, nullptr, nullptr));
}

TEST_F(StatContextTest, DurationFollowsTheClockUntilStopped) {
  FakeClock clock;
  clock.timeStamp = kT0 + 90 * kSecond;
  // With no start time set, the duration is 0 whatever the clock says.
  EXPECT_EQ(context.GetDurationInSeconds(), 0u);
  context.SetStartTime(kT0);
  // Until a stop time is set, the duration is measured from the start time to the fake clock's
  // current stamp.
  EXPECT_EQ(context.GetDurationInSeconds(), 90u);
  clock.timeStamp += 10 * kSecond;
  EXPECT_EQ(context.GetDurationInSeconds(), 100u);
  // The byte ceiling is the duration times the per-second maximum: 100 × sMaxBytesPerSecond.
  EXPECT_EQ(context.CalcMaxBytesForDuration(), 100u * CStatContext::sMaxBytesPerSecond);
  context.SetStopTime(kT0 + 120 * kSecond);
  clock.timeStamp += 1000 * kSecond;
  // Once stopped, the clock no longer matters: 1000 more seconds still leave 120.
  EXPECT_EQ(context.GetDurationInSeconds(), 120u);
  SSummaryValue value;
  // The summary reports the duration and start date without an UpdateSummary call in this test.
  ASSERT_TRUE(context.GetSummaryStats()->GetEntry("Duration", nullptr, nullptr, &value));
  EXPECT_EQ(value.fUInt32, 120u);
  ASSERT_TRUE(context.GetSummaryStats()->GetEntry("Start Date", nullptr, nullptr, &value));
  EXPECT_EQ(value.fUInt64, kT0);
}

TEST_F(StatContextTest, APacketWhosePlugInThrowsIsNotTotalledAndTheNextOneIs) {
  std::vector<Feed> feed = KnownPackets();
  plugins.throwOnPacket = true;
  // The call returns normally, so the plug-in's exception is caught inside ProcessPacket.
  context.ProcessPacket(feed[0].packet, nullptr);
  // The collectors before the plug-ins counted it; those after and the totals did not.
  EXPECT_EQ(context.GetNodeStats()->GetTotalPackets(), 1u);
  // The node and size collectors had already counted the packet, while the network collector and
  // the context totals had not.
  EXPECT_EQ(context.GetSizeStats()->IndexToStats(0), 1u);
  EXPECT_EQ(context.GetNetworkStats()->GetTotalPackets(), 0u);
  EXPECT_EQ(context.GetTotalPackets(), 0u);
  plugins.throwOnPacket = false;
  // Once the plug-ins stop throwing, the next packet is counted everywhere, and nothing from the
  // failed one leaks into the totals.
  context.ProcessPacket(feed[1].packet, nullptr);
  EXPECT_EQ(context.GetTotalPackets(), 1u);
  EXPECT_EQ(context.GetTotalBytes(), 1058u);
  EXPECT_EQ(context.GetNetworkStats()->GetTotalPackets(), 1u);
}

TEST_F(StatContextTest, WirelessErrorFramesOnlyReachTheTotals) {
  CStatContext wireless(plugins, 0);
  wireless.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_80211, nullptr);
  PacketOptions o{kT0, kPacketFlag_CRCError};
  o.physMedium = kPhysMedium_80211;
  // Tierkey 0 leaves the frame unclassified.
  o.tierkey = 0;
  CPacket packet = MakePacket(Bytes(64, 0x01), o);
  wireless.ProcessPacket(packet, nullptr);
  EXPECT_EQ(wireless.GetNodeStats()->GetTotalPackets(), 1u);
  // The error frame raises the node, protocol and conversation totals but creates no rows in any
  // of them.
  EXPECT_EQ(wireless.GetNodeStats()->GetCount(), 0u);
  EXPECT_EQ(wireless.GetProtocolStats()->GetTotalPackets(), 1u);
  EXPECT_EQ(wireless.GetProtocolStats()->GetCount(), 0u);
  EXPECT_EQ(wireless.GetConversationStats()->GetTotalBytes(), 68u);
  EXPECT_EQ(wireless.GetConversationStats()->GetCount(), 0u);
  EXPECT_EQ(wireless.GetNetworkStats()->GetTotalPackets(), 1u);
  EXPECT_EQ(wireless.GetNetworkStats()->GetTotalMulticastPackets(), 0u);
  // The frame is counted both under Total and under CRC.
  EXPECT_EQ(wireless.GetErrorStats()->IndexToStats(0), 1u);
  EXPECT_EQ(wireless.GetErrorStats()->IndexToStats(1), 1u);
}

}  // namespace

// The context interns each packet's protocol and addresses once for its node, protocol
// and conversation collectors. Its tables must come out exactly as when each collector
// interns for itself: the same entities under the same indexes and the same records.
TEST_F(StatContextTest, SharedInterningGivesTheTablesOfCollectorsCountingAlone) {
  std::vector<Feed> feed = KnownPackets();
  // The added frames are stamped at second 4 with no expected tierkey, since they are never
  // checked against one.
  auto add = [&](const Bytes& frame) { feed.push_back({MakePacket(frame, {StampAt(4)}), 0}); };
  // Lopsided ends: a sender with a network address and a target without one, frames
  // without network addresses, another address family, and a frame too short for one.
  add(frames::EthernetII(0x80F3, frames::Aarp(1, 300, 4, 301, 5), kMacB, kMacC));
  add(frames::EthernetII(0x86DD, frames::IPv6(17, frames::Udp(5353, 5353)), kMacMulticast, kMacA));
  add(frames::SnapFrame(0x080007, 0x809B, frames::LongDdp(2, 100, 7, 2, 200, 9, 253)));
  add(frames::EthernetII(0x88CC, Bytes(40, 0), kMacC, kMacA));
  // Eight bytes: too short to carry any network address.
  add(Bytes{0x00, 0x10, 0x20, 0x30, 0x40, 0x0A, 0x00, 0x10});
  // The reply reverses the request's ends, so the tables meet the same addresses again from the
  // other side.
  add(frames::EthernetII(0x80F3, frames::Aarp(2, 301, 5, 300, 4), kMacC, kMacB));

  // The standalone collectors share their own entity and tuple tables, separate from the
  // context's.
  CEntityTable entities;
  CTupleTable tuples(entities);
  CNodeStats nodes(entities);
  CProtocolStats protocols(entities);
  CConversationStats conversations(entities, tuples);
  // Each packet goes to the context and then to each standalone collector in the same order, so
  // both sides intern entities in the same sequence.
  for (Feed& f : feed) {
    context.ProcessPacket(f.packet, nullptr);
    nodes.ProcessPacket(f.packet);
    protocols.ProcessPacket(f.packet);
    conversations.ProcessPacket(f.packet);
  }

  // The standalone conversation collector must have recorded more than ten conversations; the
  // known packets alone give eleven.
  EXPECT_GT(conversations.GetCount(), 10u);
  // The entities must be equal and in the same order, which also makes their indexes equal.
  EXPECT_EQ(EntityDump(*context.GetEntityTable()), EntityDump(entities));
  EXPECT_EQ(context.GetTupleTable()->GetCount(), tuples.GetCount());
  EXPECT_EQ(RecordDump(*context.GetNodeStats(), *context.GetProtocolStats(),
                       *context.GetConversationStats()),
            RecordDump(nodes, protocols, conversations));
}

// A conversation needs both ends: the conversation collector interns no address of a
// packet whose other end has none, where the node collector does.
TEST_F(StatContextTest, ConversationsInternOnlyPacketsWithBothEnds) {
  // The packet is built with a sender that has a network address and a target that has none.
  CPacket request = MakePacket(frames::EthernetII(0x80F3, frames::Aarp(1, 300, 4, 301, 5), kMacB, kMacC));
  struct Row {
    const char* collector;
    UInt32 appleTalkAddresses;
  };
  // Each collector runs alone on fresh tables, so the AppleTalk count reflects only that
  // collector's interning.
  for (const Row& row : {Row{"conversations", 0}, Row{"nodes", 1}}) {
    SCOPED_TRACE(row.collector);
    CEntityTable entities;
    CTupleTable tuples(entities);
    CConversationStats conversations(entities, tuples);
    CNodeStats nodes(entities);
    if (std::string(row.collector) == "nodes") {
      nodes.ProcessPacket(request);
    } else {
      conversations.ProcessPacket(request);
      // The conversation is still recorded, between the two hardware addresses.
      EXPECT_EQ(conversations.GetCount(), 1u);  // between the hardware addresses only
    }
    // The node collector interns the sender's AppleTalk address; the conversation collector
    // interns none.
    EXPECT_EQ(entities.GetCount(kMediaSpecType_AppleTalkAddr), row.appleTalkAddresses);
  }
}
