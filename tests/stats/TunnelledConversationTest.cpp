// A tunnelled frame counts between the hosts inside the tunnel, as the statistics of a
// frame sent between them directly would.
#include "stats/CStatContext.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/stats/StatTestSupport.h"

namespace {

using namespace stattest;
using frames::operator+;

// Gives dotted text for an IPv4 entity index: "?" when the entity table cannot resolve the index,
// "other" for any entity that is not an IP address (such as a hardware address), otherwise the
// first four data bytes in order.
std::string Address(CStatContext& context, UInt32 index) {
  CMediaSpec spec;
  if (context.GetEntityTable()->IndexToEntity(index, spec) != CEntityTable::err_None) return "?";
  if (spec.fType != kMediaSpecType_IPAddr) return "other";
  return std::to_string(spec.fData[0]) + "." + std::to_string(spec.fData[1]) + "." +
         std::to_string(spec.fData[2]) + "." + std::to_string(spec.fData[3]);
}

}  // namespace

TEST(TunnelledStatistics, VxlanFrameIsAConversationOfItsInnerHosts) {
  ASSERT_TRUE(testtables::UseRealTables());
  FakePluginHost plugins;
  CStatContext context{plugins, 1250000};
  context.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  // 10.0.0.1 tunnels to 10.0.0.2 an HTTP segment from 192.168.7.5 to 192.168.7.9.
  const Bytes inner = Mac(0x0D) + Mac(0x0C) + frames::U16(0x0800) +
                      frames::IPv4(6, frames::Tcp(40000, 80), {192, 168, 7, 5}, {192, 168, 7, 9});
  // The eight-byte VXLAN header goes in front of the inner Ethernet frame, and the outer UDP
  // segment carries it to port 4789, the well-known VXLAN port.
  const Bytes vxlan = Bytes{0x08, 0, 0, 0, 0, 0x12, 0x34, 0} + inner;
  CPacket packet = MakePacket(frames::EthernetII(
      0x0800, frames::IPv4(17, frames::Udp(51000, 4789, vxlan), Ip(1), Ip(2)), Mac(0x0B), Mac(0x0A)));
  // The decoder must have recognised the whole layer stack before statistics are counted; the
  // message names the layers expected.
  ASSERT_EQ(packet.GetTierkey(), 19118) << "VXLAN/Ethernet/IP/TCP/HTTP";
  context.ProcessPacket(packet, nullptr);

  CConversationStats& conversations = *context.GetConversationStats();
  int logical = 0;
  // Each conversation holds only a tuple index, so its endpoints are resolved through the tuple
  // table and then the entity table.
  for (UInt32 n = 0; n < conversations.GetCount(); ++n) {
    STupleEntry tuple;
    ASSERT_EQ(context.GetTupleTable()->IndexToTuple(conversations.IndexToStats(n)->fTuple, tuple),
              CEntityTable::err_None);
    const std::string source = Address(context, tuple.fSource);
    if (source == "other") continue;  // the hardware addresses' conversation
    ++logical;
    EXPECT_EQ(source, "192.168.7.5");
    EXPECT_EQ(Address(context, tuple.fDestination), "192.168.7.9");
  }
  // Exactly one IP conversation: the loop already requires every IP source to be the inner host,
  // so the outer 10.0.0.x pair must not count, and the inner pair must not be counted twice.
  EXPECT_EQ(logical, 1);
}
