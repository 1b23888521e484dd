// The two ways a packet reads its network addresses and ports: the direct reading of the
// common frames (IPv4 or IPv6 behind Ethernet II) and the family readers that serve every
// frame. On every frame and every prefix of it, both must give the same values, and the
// direct reading must take exactly the frames it is meant for.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "tests/packets/FrameBuilder.h"
#include "tests/packets/TestTables.h"

using namespace frames;

// Reaches the two readings one at a time.
class CPacketReadingProbe {
 public:
  // The direct reading of the addresses on a packet that has read nothing yet; false when
  // it declines.
  static bool ReadDirectly(const CPacket& p) { return p.ReadCommonValues(false); }
  // Addresses and ports by the family readers alone.
  static void ReadByFamily(const CPacket& p) {
    p.ReadByFamily(false);
    p.ReadByFamily(true);
  }
};

namespace {

// The bytes in a block of exactly their size after the record, classified as on arrival.
struct Stored {
  std::vector<UInt8> block;
  Stored(const Bytes& frame, UInt8 mediaType, UInt8 medium, const UInt16* tierkey = nullptr)
      : block(16 + frame.size()) {
    if (!frame.empty()) std::memcpy(block.data() + 16, frame.data(), frame.size());
    auto* r = Record();
    const UInt16 n = UInt16(frame.size());
    r->fTierkey = tierkey != nullptr
                      ? *tierkey
                      : UTierkeyUtils::GetPacketTierkey(mediaType, medium, block.data() + 16, n);
    r->fPacketLength = n;
    r->fSliceLength = 0;
    r->fFlags = 0;
    r->fStatus = 0;
    r->fTimeStamp = 0;
    CPacket::FixPacketFlags(mediaType, medium, block.data() + 16, n, r);
  }
  QuibPacket7* Record() { return reinterpret_cast<QuibPacket7*>(block.data()); }
};

// The four values as text: class, type, mask and data bytes, or "-" when absent; the
// ports asked first or last.
std::string Values(const CPacket& p, bool portsFirst = false) {
  if (portsFirst) p.PeekSrcPort();
  std::string out;
  for (const CMediaSpec* v : {p.PeekSrcLogical(), p.PeekDestLogical(), p.PeekSrcPort(), p.PeekDestPort()}) {
    if (v == nullptr) {
      out += "- ";
      continue;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%u/%u/%08X:", v->fClass, v->fType, unsigned(v->fMask));
    out += text;
    for (UInt16 i = 0; i < v->GetDataLength(); ++i) {
      std::snprintf(text, sizeof text, "%02X", v->fData[i]);
      out += text;
    }
    out += ' ';
  }
  return out;
}

struct Row {
  const char* what;
  Bytes frame;
  UInt8 mediaType;
  UInt8 medium;
  bool direct;  // the whole frame is read directly
};

}  // namespace

TEST(PacketReading, DirectAndFamilyReadingsAgreeOnEveryFrameAndPrefix) {
  ASSERT_TRUE(testtables::UseRealTables());
  const Bytes a = {192, 168, 1, 2}, b = {10, 0, 0, 9};
  const Bytes vxlan = Udp(51000, 4789, Bytes{0x08, 0, 0, 0, 0, 0, 1, 0} + kDst + kSrc +
                                           U16(0x0800) + IPv4(6, Tcp(1, 80)));
  const Bytes longHeader = EthernetII(0x0800, IPv4(6, Tcp(7, 8), a, b, 15));
  const Row rows[] = {
      {"IPv4 TCP", EthernetII(0x0800, IPv4(6, Tcp(1025, 80), a, b)), 0, 0, true},
      {"IPv4 UDP", EthernetII(0x0800, IPv4(17, Udp(53, 4000), a, b)), 0, 0, true},
      {"IPv4 ICMP", EthernetII(0x0800, IPv4(1, Icmp(8), a, b)), 0, 0, true},
      {"IPv4 options", EthernetII(0x0800, IPv4(17, Udp(53, 4000), a, b, 15)), 0, 0, true},
      {"IPv4 later fragment", EthernetII(0x0800, IPv4(17, Udp(53, 4000), a, b, 5, 0x0008)), 0, 0, true},
      {"IPv4 first fragment", EthernetII(0x0800, IPv4(6, Tcp(7, 8), a, b, 5, 0x2000)), 0, 0, true},
      {"IPv4 header length below 20", EthernetII(0x0800, IPv4(6, Tcp(7, 8), a, b, 4)), 0, 0, true},
      {"IPv4 header length past the end", Bytes(longHeader.begin(), longHeader.begin() + 14 + 30), 0, 0, true},
      {"UDP in IPv6 in IPv4", EthernetII(0x0800, IPv4(41, IPv6(17, Udp(547, 546)), a, b)), 0, 0, true},
      {"IPv6 TCP", EthernetII(0x86DD, IPv6(6, Tcp(50000, 443))), 0, 0, true},
      {"IPv6 UDP", EthernetII(0x86DD, IPv6(17, Udp(5353, 5353))), 0, 0, true},
      {"ICMPv6", EthernetII(0x86DD, IPv6(58, Icmp(135) + Bytes(16, 0))), 0, 0, true},
      {"IPv6 fragment", EthernetII(0x86DD, IPv6(44, Bytes{17, 0, 0, 1, 0, 0, 0, 1} + Udp(1, 2))), 0, 0, true},
      // Neighbours the family readers keep.
      {"802.1Q IPv4", EthernetII(0x8100, U16(100) + U16(0x0800) + IPv4(6, Tcp(40000, 22), a, b)), 0, 0, false},
      {"802.1Q IPv6", EthernetII(0x8100, U16(100) + U16(0x86DD) + IPv6(17, Udp(1, 2))), 0, 0, false},
      {"SNAP IPv4", SnapFrame(0, 0x0800, IPv4(6, Tcp(7, 8), a, b)), 0, 0, false},
      {"VXLAN", EthernetII(0x0800, IPv4(17, vxlan, a, b)), 0, 0, false},
      {"GRE over IPv6", EthernetII(0x86DD, IPv6(47, Bytes{0, 0, 0x08, 0x00} + IPv4(17, Udp(1, 2)))), 0, 0, false},
      {"ARP", EthernetII(0x0806, Arp(1)), 0, 0, false},
      {"IPX", EthernetII(0x8137, Ipx(17, 0x0451, 0x4003)), 0, 0, false},
      {"802.3 IPX", Ieee8023(Llc(0xE0, 0xE0) + Ipx(4, 0x0452, 0x0453)), 0, 0, false},
      {"IPv4 bytes on Token Ring", EthernetII(0x0800, IPv4(6, Tcp(7, 8), a, b)), kMediaType_TokenRing, 0, false},
      {"IPv4 bytes on 802.11", EthernetII(0x0800, IPv4(6, Tcp(7, 8), a, b)), 0, kPhysMedium_80211, false},
      {"IPv4 in an 802.11 data frame",
       Bytes{0, 0, 0, 0, 0x08, 0x01, 0, 0} + kDst + kSrc + kDst + Bytes{0, 0} + Snap(0, 0x0800) +
           IPv4(6, Tcp(7, 8), a, b),
       0, kPhysMedium_80211, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    {
      Stored whole(r.frame, r.mediaType, r.medium);
      CPacket p(r.mediaType, r.medium, whole.Record(), nullptr, false, 0, nullptr);
      EXPECT_EQ(CPacketReadingProbe::ReadDirectly(p), r.direct) << "tierkey " << whole.Record()->fTierkey;
      if (r.direct) {
        // The frame has values to compare: the test is not between two empty readings.
        EXPECT_NE(p.PeekSrcLogical(), nullptr);
      }
    }
    // Every prefix, the bytes ending exactly where the stored ones do (the sanitizers
    // report a read past them).
    for (std::size_t n = r.frame.size() + 1; n-- > 0;) {
      SCOPED_TRACE(n);
      const Bytes prefix(r.frame.begin(), r.frame.begin() + long(n));
      Stored s(prefix, r.mediaType, r.medium);
      CPacket direct(r.mediaType, r.medium, s.Record(), nullptr, false, 0, nullptr);
      CPacket portsFirst(r.mediaType, r.medium, s.Record(), nullptr, false, 0, nullptr);
      CPacket general(r.mediaType, r.medium, s.Record(), nullptr, false, 0, nullptr);
      CPacketReadingProbe::ReadByFamily(general);
      const std::string expected = Values(general);
      ASSERT_EQ(Values(direct), expected);
      ASSERT_EQ(Values(portsFirst, true), expected);
    }
  }
}

// The direct reading goes by the packet's Tierkey ID as the family readers do: bytes of one
// kind under the ID of another are read as the ID says, and an unclassified frame has none.
TEST(PacketReading, TheTierkeyIDChoosesTheReading) {
  ASSERT_TRUE(testtables::UseRealTables());
  const Bytes v4 = EthernetII(0x0800, IPv4(6, Tcp(1, 2), {1, 2, 3, 4}, {5, 6, 7, 8}));
  const Bytes v6 = EthernetII(0x86DD, IPv6(17, Udp(3, 4)));
  const UInt16 idV4 = UTierkeyUtils::GetPacketTierkey(0, 0, v4.data(), UInt16(v4.size()));
  const UInt16 idV6 = UTierkeyUtils::GetPacketTierkey(0, 0, v6.data(), UInt16(v6.size()));
  const UInt16 none = 0;
  const Bytes arpFrame = EthernetII(0x0806, Arp(1));
  const UInt16 arp = UTierkeyUtils::GetPacketTierkey(0, 0, arpFrame.data(), UInt16(arpFrame.size()));
  struct Case {
    const char* what;
    const Bytes& frame;
    const UInt16* id;
    bool direct;
    const char* srcLogical;  // the first value's data bytes, "" when absent
  };
  const Case cases[] = {
      {"IPv6 bytes under an IPv4 ID", v6, &idV4, true, "00000000"},
      {"IPv4 bytes under an IPv6 ID", v4, &idV6, true, "40060000010203040506070800010002"},
      {"unclassified IPv4", v4, &none, false, ""},
      {"IPv4 under the ARP ID", v4, &arp, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stored s(c.frame, 0, 0, c.id);
    CPacket direct(0, 0, s.Record(), nullptr, false, 0, nullptr);
    CPacket general(0, 0, s.Record(), nullptr, false, 0, nullptr);
    EXPECT_EQ(CPacketReadingProbe::ReadDirectly(direct), c.direct);
    CPacketReadingProbe::ReadByFamily(general);
    EXPECT_EQ(Values(direct), Values(general));
    std::string first;
    if (const CMediaSpec* v = direct.PeekSrcLogical()) {
      for (UInt16 i = 0; i < v->GetDataLength(); ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", v->fData[i]);
        first += hex;
      }
    }
    EXPECT_EQ(first, c.srcLogical);
  }
}
