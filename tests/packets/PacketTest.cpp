// The packet object: records, copies, flags, layers, and the protocol, addresses and
// ports it reads from its bytes.
#include "packets/CPacket.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "packets/MediaSpecUtil.h"
#include "packets/TierkeyIDs.h"
#include "packets/Tkyr.h"
#include "tests/packets/FrameBuilder.h"
#include "tests/packets/TestTables.h"

using namespace frames;

namespace {

// A record followed by its bytes, as the buffers hold them.
struct StoredPacket {
  // The 16-byte record, written field by field, followed by the frame bytes at offset 16.
  std::vector<UInt8> block;

  // A packet length of 0 means the frame's own size, and a slice of 0 means none. The time stamp
  // has a different value in each byte so byte order can be checked. An empty frame leaves only
  // the record, and the copy is skipped.
  StoredPacket(const Bytes& frame, UInt16 tierkey = 0, UInt16 packetLength = 0, UInt16 slice = 0) {
    block.resize(16 + frame.size());
    auto* r = Record();
    r->fTierkey = tierkey;
    r->fPacketLength = packetLength != 0 ? packetLength : UInt16(frame.size());
    r->fSliceLength = slice;
    r->fFlags = 0;
    r->fStatus = 0;
    r->fTimeStamp = 0x0102030405060708ull;
    if (!frame.empty()) {
      std::memcpy(block.data() + 16, frame.data(), frame.size());
    }
  }
  QuibPacket7* Record() { return reinterpret_cast<QuibPacket7*>(block.data()); }
};

// A classified packet over its own copy of the frame.
CPacket Classified(const Bytes& frame, UInt8 mediaType = 0, UInt8 medium = 0) {
  // The tierkey is computed from the frame first, and then the flags are fixed on the record. The
  // packet is built with true, so it owns a copy and stays valid after s goes out of scope at
  // return.
  StoredPacket s(frame, UTierkeyUtils::GetPacketTierkey(mediaType, medium, frame.data(),
                                                        UInt16(frame.size())));
  CPacket::FixPacketFlags(mediaType, medium, frame.data(), UInt16(frame.size()), s.Record());
  return CPacket(mediaType, medium, s.Record(), nullptr, true, 0, nullptr);
}

std::string SpecText(const CMediaSpec& spec) {
  char out[UMediaSpecUtils::kMaxSpecStringSize];
  // Returns "?" when the spec cannot be turned into text, so a failed conversion shows up as a
  // mismatch instead of reading an unset buffer.
  return UMediaSpecUtils::SpecToString(spec, out) ? out : "?";
}

// One row per frame: the text expected from each of the four getters, plus the spec types expected
// for the address and the port.
struct Expected {
  const char* what;
  Bytes frame;
  const char* srcLogical;  // "" when there is none
  const char* dstLogical;
  const char* srcPort;
  const char* dstPort;
  UInt8 addressType;
  UInt8 portType;
};

}  // namespace

TEST(Packet, RecordLayoutIsBigEndian) {
  // 0x1234, 0x0102 and 0x0304 go to the tierkey, packet length and slice length, each stored most
  // significant byte first.
  StoredPacket s(Bytes(60, 0), 0x1234, 0x0102, 0x0304);
  const UInt8* b = s.block.data();
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[1], 0x34);
  EXPECT_EQ(b[2], 0x01);
  EXPECT_EQ(b[5], 0x04);
  // The time stamp fills bytes 8 to 15: 0x01 first, 0x08 last.
  EXPECT_EQ(b[8], 0x01);
  EXPECT_EQ(b[15], 0x08);
  const CPacket p(0, 0, s.Record(), nullptr, false, 0, nullptr);
  EXPECT_EQ(p.GetTierkey(), 0x1234);
  // The actual length is the slice length when one is set: 0x0304, not the packet length 0x0102.
  EXPECT_EQ(p.GetActualLength(), 0x0304);
  EXPECT_EQ(p.GetTimeStamp(), 0x0102030405060708ull);
}

TEST(Packet, CopiesOwnTheirBytesAndSharedPacketsShareTheRecord) {
  StoredPacket s(Bytes(100, 0xAB));
  // An owning packet copies the record into its own block, so its header is not s.Record().
  // Copying an owning packet copies the block again.
  CPacket owned(0, 0, s.Record(), nullptr, true, 7, nullptr);
  ASSERT_TRUE(owned.IsValid());
  EXPECT_NE(owned.GetPacketHeader(), s.Record());
  CPacket copy = owned;
  EXPECT_NE(copy.GetPacketHeader(), owned.GetPacketHeader());
  copy.SetStatus(0x80);
  EXPECT_FALSE(owned.TestStatus(0x80));
  EXPECT_EQ(copy.GetPacketData()[99], 0xAB);

  // A non-owning packet and its copies all point at s.Record(), so a flag set through one shows in
  // the other and in the stored record.
  CPacket shared(0, 0, s.Record(), nullptr, false, 3, nullptr);
  CPacket other(shared);
  other.SetFlag(kPacketFlag_Trigger);
  EXPECT_TRUE(shared.TestFlag(kPacketFlag_Trigger));
  EXPECT_EQ(s.Record()->fFlags, kPacketFlag_Trigger);
  other.ClearFlag(kPacketFlag_Trigger);
  EXPECT_FALSE(shared.TestFlag(kPacketFlag_Trigger));

  // A slice of 60 of a 1518-byte packet copies 60 bytes.
  StoredPacket sliced(Bytes(60, 1), 0, 1518, 60);
  // The owning packet keeps the 60 stored bytes, the slice length, not the 1518 of the packet
  // length.
  CPacket slice(0, 0, sliced.Record(), nullptr, true, 0, nullptr);
  EXPECT_EQ(slice.GetActualLength(), 60);

  CPacket& self = owned;
  owned = self;  // self-assignment keeps the block
  EXPECT_TRUE(owned.IsValid());
  // After this assignment the former owning copy reads the shared record directly.
  copy = shared;  // an owning packet re-pointed at a shared record frees its block
  EXPECT_EQ(copy.GetPacketHeader(), s.Record());

  // A default packet has no record: getters return 0 or false, setters do nothing and CopyToBuffer
  // writes 0 bytes.
  CPacket empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(empty.GetTierkey(), 0);
  EXPECT_FALSE(empty.TestFlag(0xFF));
  empty.SetFlag(1);
  UInt8 buffer[32];
  EXPECT_EQ(empty.CopyToBuffer(buffer, 0), 0);
}

TEST(Packet, CopyToBufferCutsAndPads) {
  struct Row {
    UInt16 length;
    UInt16 cut;
    UInt16 result;
    UInt16 slice;
    bool sliced;
  };
  // Columns are data length, cut, bytes reported, slice length written and sliced status. A cut of
  // 100 out of 200 gives 16 + 100 = 116 and marks the copy sliced. A cut of 0, or one at or above
  // the length, copies everything: 16 + 200 = 216, unsliced. 61 bytes report 16 + 61 + 1 = 78.
  const Row rows[] = {{200, 100, 116, 100, true}, {200, 0, 216, 0, false},
                      {200, 200, 216, 0, false},  {200, 300, 216, 0, false},
                      {61, 0, 78, 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cut);
    StoredPacket s(Bytes(r.length, 0x5A));
    const CPacket p(0, 0, s.Record(), nullptr, false, 0, nullptr);
    // One spare byte prefilled with 0xEE shows where writing stopped.
    std::vector<UInt8> out(16 + r.length + 1, 0xEE);
    EXPECT_EQ(p.CopyToBuffer(out.data(), r.cut), r.result);
    const auto* copy = reinterpret_cast<const QuibPacket7*>(out.data());
    EXPECT_EQ(UInt16(copy->fSliceLength), r.slice);
    EXPECT_EQ((copy->fStatus & kPacketStatus_Sliced) != 0, r.sliced);
    // n is the cut when sliced and the whole length otherwise, so out[16 + n - 1] is the last data
    // byte written.
    const std::size_t n = r.sliced ? r.cut : r.length;
    EXPECT_EQ(out[16 + n - 1], 0x5A);
    EXPECT_EQ(out[16 + n], 0xEE);  // the pad byte is not written
  }
}

TEST(Packet, FixPacketFlags) {
  struct Row {
    UInt8 mediaType;
    UInt16 typeField;
    UInt16 packetLength;
    UInt8 before;
    UInt8 after;
  };
  // Columns are media type, the field at bytes 12 and 13, packet length, and flags before and
  // after. With type 0x0800, length 63 sets 0x20 and 1519 sets 0x10, while 64 and 1518 set
  // neither. A field of 1500 sets 0x80, but 1501 does not.
  const Row rows[] = {
      {0, 0x0800, 63, 0, 0x20},        {0, 0x0800, 64, 0, 0},
      {0, 0x0800, 1518, 0, 0},         {0, 0x0800, 1519, 0, 0x10},
      {0, 1500, 100, 0, 0x80},         {0, 1501, 100, 0, 0},
      {0, 0x0800, 100, 0x4F, 0x46},    // CRC, alignment and trigger survive; 0x01, 0x08 not
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.packetLength);
    Bytes frame(60, 0);
    frame[12] = UInt8(r.typeField >> 8);
    frame[13] = UInt8(r.typeField);
    StoredPacket s(frame, 0, r.packetLength);
    s.Record()->fFlags = r.before;
    // Flags are computed from the frame bytes passed here, not from the copy stored after the
    // record.
    CPacket::FixPacketFlags(r.mediaType, 0, frame.data(), 60, s.Record());
    EXPECT_EQ(s.Record()->fFlags, r.after);
  }
  // Token Ring: MAC frames and route information.
  Bytes tr(20, 0);
  StoredPacket s(tr);
  s.Record()->fFlags = 0x42;
  // tr changes after s copied it. That does not matter, because FixPacketFlags reads the frame
  // bytes passed to it. With byte 1 at 0x10, 0x42 becomes 0x41.
  tr[1] = 0x10;
  CPacket::FixPacketFlags(1, 0, tr.data(), 20, s.Record());
  EXPECT_EQ(s.Record()->fFlags, 0x41);
  // With byte 1 at 0x40 and the high bit of source byte 8 set, 0x41 becomes 0xC8: 0x01 is cleared
  // while 0x08 and 0x80 are set.
  tr[1] = 0x40;
  tr[8] = 0x80;
  CPacket::FixPacketFlags(1, 0, tr.data(), 20, s.Record());
  EXPECT_EQ(s.Record()->fFlags, 0xC8);
  // Other media and a missing record leave everything alone.
  s.Record()->fFlags = 0x33;
  // Media type 0 on medium 1 changes nothing, and a null record must simply be skipped.
  CPacket::FixPacketFlags(0, 1, tr.data(), 20, s.Record());
  EXPECT_EQ(s.Record()->fFlags, 0x33);
  CPacket::FixPacketFlags(0, 0, tr.data(), 20, nullptr);
}

TEST(Packet, LayerWalk) {
  constexpr long kSkip = -2;  // not looked at
  struct Row {
    const char* what;
    UInt8 mediaType;
    UInt8 medium;
    UInt8 flags;
    Bytes frame;
    long physical, link, network, ipData, tcpData, udpData;  // offsets, -1 = none
  };
  // Offsets in the first row: the MAC header is 14 bytes and the IPv4 header 20, so IP data starts
  // at 34. A 20-byte TCP header puts TCP data at 54, and the UDP data start is 34 + 8 = 42 even in
  // this TCP frame.
  Bytes tcp40 = IPv4(6, Tcp(1, 2, Bytes(20, 0)));  // 20-byte TCP header and 20 data bytes
  // With nothing after the 8-byte UDP header there is no UDP data. One more byte makes it present
  // at 42 with length 1, and the 42 bytes are too few for a TCP header.
  Bytes udp8 = IPv4(17, Udp(1, 2));
  Bytes udp9 = IPv4(17, Udp(1, 2, Bytes{7}));
  Bytes wlanData(4 + 30 + 10, 0);
  // After the 4-byte prefix come the frame control byte and the flags. 0x03 sets both
  // distribution-system bits, giving a 30-byte header that holds a fourth address.
  wlanData[4] = 0x08;
  wlanData[5] = 0x03;
  Bytes wlanManagement(4 + 24, 0);
  Bytes wlanControl(4 + 20, 0);
  // 0xB4 is the control frame the wireless test calls RTS.
  wlanControl[4] = 0xB4;
  // The network layer starts after the link header: 8 SNAP bytes give 22 and 3 LLC bytes give 17,
  // while raw 802.3 with 0xFFFF adds nothing and stays at 14. Route information moves the Token
  // Ring link to 18. A medium other than 0 or 1 gives no layers at all.
  const Row rows[] = {
      {"Ethernet II TCP", 0, 0, 0, Bytes(14, 0) + tcp40, 0, 14, 14, 34, 54, 42},
      {"14 bytes", 0, 0, 0, Bytes(14, 0), 0, -1, -1, -1, -1, -1},
      {"UDP of 8 bytes", 0, 0, 0, Bytes(14, 0) + udp8, 0, 14, 14, 34, -1, -1},
      {"UDP of 9 bytes", 0, 0, 0, Bytes(14, 0) + udp9, 0, 14, 14, 34, -1, 42},
      {"SNAP", 0, 0, 0x80, Bytes(14, 0) + Snap(0, 0x0800) + Bytes(30, 0), 0, 14, 22, kSkip, kSkip, kSkip},
      {"LLC", 0, 0, 0x80, Bytes(14, 0) + Llc(0xE0, 0xE0) + Bytes(40, 0), 0, 14, 17, kSkip, kSkip, kSkip},
      {"raw 802.3", 0, 0, 0x80, Bytes(14, 0) + Bytes{0xFF, 0xFF} + Bytes(40, 0), 0, 14, 14, kSkip, kSkip, kSkip},
      {"Token Ring with routing", 1, 0, 0x08,
       Bytes{0, 0x40, 1, 2, 3, 4, 5, 6, 0x80, 1, 2, 3, 4, 5, 0x84, 0, 0, 0} + Bytes(20, 0), 0, 18,
       26, kSkip, kSkip, kSkip},
      {"802.11 data between distribution systems", 0, 1, 0, wlanData, 4, 34, 42, kSkip, kSkip,
       kSkip},
      {"802.11 management of 24 bytes", 0, 1, 0, wlanManagement, 4, -1, -1, -1, -1, -1},
      {"802.11 control", 0, 1, 0, wlanControl, 4, -1, -1, -1, -1, -1},
      {"802.11 of 4 bytes", 0, 1, 0, Bytes(4, 0), -1, -1, -1, -1, -1, -1},
      {"802.11 of 5 bytes", 0, 1, 0, Bytes(5, 0), 4, 4, -1, -1, -1, -1},
      {"unknown medium", 0, 7, 0, Bytes(60, 0), -1, -1, -1, -1, -1, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    StoredPacket s(r.frame);
    s.Record()->fFlags = r.flags;
    const CPacket p(r.mediaType, r.medium, s.Record(), nullptr, false, 0, nullptr);
    const UInt8* base = p.GetPacketData();
    // Rows marked kSkip are not checked, and negative values expect null. Otherwise both the
    // offset from the data start and the length up to the frame's end must match.
    auto check = [&](UInt8* layer, UInt16 length, long expected) {
      if (expected == kSkip) return;
      if (expected < 0) {
        EXPECT_EQ(layer, nullptr);
      } else {
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer - base, expected);
        EXPECT_EQ(length, r.frame.size() - std::size_t(expected));
      }
    };
    UInt16 n = 0;
    UInt8* l = p.GetPhysicalLayer(&n);
    check(l, n, r.physical);
    l = p.GetLinkLayer(&n);
    check(l, n, r.link);
    l = p.GetNetworkLayer(&n);
    check(l, n, r.network);
    l = p.GetIPDataStart(&n);
    check(l, n, r.ipData);
    l = p.GetTCPDataStart(&n);
    check(l, n, r.tcpData);
    l = p.GetUDPDataStart(&n);
    check(l, n, r.udpData);
    // No row builds ICMP, so the ICMP data start is null throughout.
    EXPECT_EQ(p.GetICMPDataStart(&n), nullptr);
  }
}

TEST(Packet, ProtocolIsTierkeyOrRaw) {
  // Protocol, address and port text depend on the loaded tables, so the test stops if they cannot
  // be used.
  ASSERT_TRUE(testtables::UseRealTables());
  // With tierkey 5 in the record, GetProtocol gives the raw Ethernet type 08-00.
  StoredPacket s(EthernetII(0x0800, IPv4(6, Tcp(1, 80))), 5);
  CPacket p(0, 0, s.Record(), nullptr, false, 0, nullptr);
  CMediaSpec spec;
  ASSERT_TRUE(p.GetProtocol(spec));
  EXPECT_EQ(spec.fType, kMediaSpecType_EthernetProto);
  EXPECT_EQ(SpecText(spec), "08-00");

  s.Record()->fTierkey = 1000;
  // SetPacket recomputes from the changed record. With tierkey 1000 the protocol becomes a tierkey
  // spec shown as IP with mask 0xC0000000, while GetRawProtocol still gives the frame's 08-00.
  p.SetPacket(0, 0, s.Record(), nullptr, false, 0, nullptr);  // re-pointing recomputes
  ASSERT_TRUE(p.GetProtocol(spec));
  EXPECT_EQ(spec.fType, kMediaSpecType_Tierkey);
  EXPECT_EQ(spec.fMask, 0xC0000000u);
  EXPECT_EQ(SpecText(spec), "IP");
  ASSERT_TRUE(p.GetRawProtocol(spec));
  EXPECT_EQ(SpecText(spec), "08-00");

  struct Row {
    Bytes llc;
    UInt8 type;
    const char* text;
  };
  // With the LLC flag set and tierkey 0, the protocol comes from the 802.2 header. It is a
  // one-byte LSAP, shown as 42 for Llc(0x00, 0x42) and FF for the raw 0xFFFF bytes, or else the
  // five-byte SNAP value.
  const Row rows[] = {
      {Llc(0xE0, 0xE0), kMediaSpecType_LSAP, "E0"},
      {Bytes{0xFF, 0xFF, 0, 0}, kMediaSpecType_LSAP, "FF"},
      {Llc(0x00, 0x42), kMediaSpecType_LSAP, "42"},
      {Snap(0, 0x0800), kMediaSpecType_SNAP, "00-00-00-08-00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    // Tierkey 0 keeps the table out of it, so the result rests on the flag and the bytes alone.
    StoredPacket llc(Ieee8023(r.llc + Bytes(20, 0)), 0);
    llc.Record()->fFlags = kPacketFlag_LLC;
    CPacket q(0, 0, llc.Record(), nullptr, false, 0, nullptr);
    ASSERT_TRUE(q.GetProtocol(spec));
    EXPECT_EQ(spec.fType, r.type);
    EXPECT_EQ(SpecText(spec), r.text);
  }
}

TEST(Packet, AddressesAndPortsOfEachFamily) {
  ASSERT_TRUE(testtables::UseRealTables());
  // IPv4 fragments and ICMP give addresses but no ports. IPv6 in IPv4 (protocol 41) gives the
  // outer IPv4 addresses with the inner UDP ports. IPX gives hex ports with no logical address, an
  // AARP request gives only a source, and ARP and LAT give nothing.
  const Expected rows[] = {
      {"IPv4 TCP", EthernetII(0x0800, IPv4(6, Tcp(1025, 80), {192, 168, 1, 2}, {10, 0, 0, 9})),
       "192.168.1.2", "10.0.0.9", "1025", "80", kMediaSpecType_IPAddr, kMediaSpecType_IPPort},
      {"IPv4 UDP with options",
       EthernetII(0x0800, IPv4(17, Udp(53, 4000), {1, 2, 3, 4}, {5, 6, 7, 8}, 6)), "1.2.3.4",
       "5.6.7.8", "53", "4000", kMediaSpecType_IPAddr, kMediaSpecType_IPPort},
      {"IPv4 fragment", EthernetII(0x0800, IPv4(17, Udp(53, 4000), {1, 2, 3, 4}, {5, 6, 7, 8}, 5, 8)),
       "1.2.3.4", "5.6.7.8", "", "", kMediaSpecType_IPAddr, kMediaSpecType_IPPort},
      {"IPv4 ICMP", EthernetII(0x0800, IPv4(1, Icmp(8), {1, 2, 3, 4}, {5, 6, 7, 8})), "1.2.3.4",
       "5.6.7.8", "", "", kMediaSpecType_IPAddr, kMediaSpecType_IPPort},
      {"UDP in IPv6 in IPv4",
       EthernetII(0x0800, IPv4(41, IPv6(17, Udp(547, 546)), {1, 2, 3, 4}, {5, 6, 7, 8})),
       "1.2.3.4", "5.6.7.8", "547", "546", kMediaSpecType_IPAddr, kMediaSpecType_IPPort},
      {"ICMPv6 in IPv6 in IPv4",
       EthernetII(0x0800, IPv4(41, IPv6(58, Icmp(128) + Bytes(40, 0)), {1, 2, 3, 4}, {5, 6, 7, 8})),
       "1.2.3.4", "5.6.7.8", "", "", kMediaSpecType_IPAddr, kMediaSpecType_IPPort},
      {"SNAP IPv4", SnapFrame(0, 0x0800, IPv4(6, Tcp(7, 8), {9, 9, 9, 9}, {8, 8, 8, 8})),
       "9.9.9.9", "8.8.8.8", "7", "8", kMediaSpecType_IPAddr, kMediaSpecType_IPPort},
      {"IPv6 UDP", EthernetII(0x86DD, IPv6(17, Udp(5353, 5353))),
       "2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:0DB8:0000:0000:0000:0000:0000:0002",
       "5353", "5353", kMediaSpecType_IPv6Addr, kMediaSpecType_IPPort},
      {"IPv6 fragment", EthernetII(0x86DD, IPv6(44, Bytes{17, 0, 0, 1, 0, 0, 0, 1} + Udp(1, 2))),
       "2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:0DB8:0000:0000:0000:0000:0000:0002", "",
       "", kMediaSpecType_IPv6Addr, kMediaSpecType_IPPort},
      {"IPX", EthernetII(0x8137, Ipx(17, 0x0451, 0x4003)), "", "", "0x4003", "0x0451", 0,
       kMediaSpecType_NWPort},
      {"802.2 IPX", Ieee8023(Llc(0xE0, 0xE0) + Ipx(4, 0x0452, 0x0453)), "", "", "0x0453",
       "0x0452", 0, kMediaSpecType_NWPort},
      {"phase 2 DDP", SnapFrame(0x080007, 0x809B, LongDdp(2, 100, 7, 2, 200, 9, 253)), "200.9",
       "100.7", "253", "2", kMediaSpecType_AppleTalkAddr, kMediaSpecType_ATPort},
      {"phase 1 short DDP", EthernetII(0x809B, Bytes{0x10, 0x20, 1, 0, 10, 0xFD, 0xFE, 2}), "0.32",
       "0.16", "254", "253", kMediaSpecType_AppleTalkAddr, kMediaSpecType_ATPort},
      {"phase 1 long DDP", EthernetII(0x809B, Bytes{0x10, 0x20, 2} + LongDdp(3, 5, 6, 7, 8, 9, 10)),
       "8.9", "5.6", "10", "7", kMediaSpecType_AppleTalkAddr, kMediaSpecType_ATPort},
      {"AARP response", EthernetII(0x80F3, Aarp(2, 300, 4, 301, 5)), "300.4", "301.5", "", "",
       kMediaSpecType_AppleTalkAddr, 0},
      {"AARP request", EthernetII(0x80F3, Aarp(1, 300, 4, 301, 5)), "300.4", "", "", "",
       kMediaSpecType_AppleTalkAddr, 0},
      {"AARP response over SNAP", SnapFrame(0, 0x80F3, Aarp(2, 300, 4, 301, 5)), "300.4", "301.5",
       "", "", kMediaSpecType_AppleTalkAddr, 0},
      {"DECnet", EthernetII(0x6003, Bytes{0, 20, 0x0B}, {0xAA, 0, 4, 0, 0x07, 0x08},
                            {0xAA, 0, 4, 0, 0x05, 0x04}),
       "1.5", "2.7", "", "", kMediaSpecType_DECnetAddr, 0},
      {"LAT from a non-DECnet address", EthernetII(0x6004, Bytes(10, 0)), "", "", "", "", 0, 0},
      {"ARP", EthernetII(0x0806, Arp(1)), "", "", "", "", 0, 0},
  };
  // Worked rows: short DDP takes its addresses from the two node bytes ahead of it, so source 0x20
  // gives 0.32 and destination 0x10 gives 0.16. DECnet reads the last two MAC bytes low byte
  // first: 0x0807 = 2 * 1024 + 7 gives 2.7, and 0x0405 gives 1.5.
  for (const Expected& r : rows) {
    SCOPED_TRACE(r.what);
    // Each frame is classified in order: tierkey, then flags, then an owning packet.
    CPacket p = Classified(r.frame);
    CMediaSpec spec;
    const bool hasSrc = p.GetSrcLogical(spec);
    EXPECT_EQ(hasSrc ? SpecText(spec) : "", r.srcLogical);
    if (hasSrc) {
      EXPECT_EQ(spec.fClass, kMediaSpecClass_Address);
      EXPECT_EQ(spec.fType, r.addressType);
      // The mask returned is the full mask of the spec's type.
      EXPECT_EQ(spec.fMask, spec.GetTypeMask());
    }
    EXPECT_EQ(p.GetDestLogical(spec) ? SpecText(spec) : "", r.dstLogical);
    const bool hasPort = p.GetSrcPort(spec);
    EXPECT_EQ(hasPort ? SpecText(spec) : "", r.srcPort);
    if (hasPort) {
      EXPECT_EQ(spec.fClass, kMediaSpecClass_Port);
      EXPECT_EQ(spec.fType, r.portType);
      EXPECT_EQ(spec.fMask, spec.GetTypeMask());
    }
    EXPECT_EQ(p.GetDestPort(spec) ? SpecText(spec) : "", r.dstPort);
    // Every row is Ethernet II, SNAP or 802.3 on media type 0, so each has an Ethernet source
    // address.
    ASSERT_TRUE(p.GetSrcPhysical(spec));
    EXPECT_EQ(spec.fType, kMediaSpecType_EthernetAddr);
  }
}

// Tunnelled frames give the addresses and ports of the innermost IP header, whatever
// carries it; a tunnel whose inner frame is not IP gives the outer header's (or, over VLAN,
// none, as the VLAN frame itself).
TEST(Packet, TunnelsGiveTheInnerAddressesAndPorts) {
  ASSERT_TRUE(testtables::UseRealTables());
  const Bytes inner4 = IPv4(17, Udp(5000, 53), {192, 168, 7, 5}, {192, 168, 7, 9});
  // The inner Ethernet frame carried by the tunnels: destination, source, type 0x0800 and the
  // inner IPv4 packet.
  const Bytes innerFrame = kDst + kSrc + U16(0x0800) + inner4;
  // UDP to port 4789 carrying an 8-byte VXLAN header followed by the inner frame.
  const Bytes vxlan = Udp(51000, 4789, Bytes{0x08, 0, 0, 0, 0, 0, 1, 0} + innerFrame);
  const Bytes outer4[2] = {{1, 1, 1, 1}, {2, 2, 2, 2}};
  struct Row {
    const char* what;
    Bytes frame;
    const char* values;
  };
  // GRE flags 0x30 add 8 bytes for key and sequence. The Geneve option length of 1 adds 4 option
  // bytes before an IPv6 payload. The inner fragment keeps its addresses but loses its ports, and
  // ARP inside VXLAN is not IP, so the outer addresses and VXLAN ports are given.
  const Row rows[] = {
      {"VXLAN", EthernetII(0x0800, IPv4(17, vxlan, outer4[0], outer4[1])),
       "192.168.7.5 192.168.7.9 5000 53"},
      {"GRE with key and sequence over IPv6",
       EthernetII(0x86DD, IPv6(47, Bytes{0x30, 0, 0x08, 0x00} + Bytes(8, 0) + inner4)),
       "192.168.7.5 192.168.7.9 5000 53"},
      {"IPv6 in Geneve with options over VLAN",
       EthernetII(0x8100, U16(5) + U16(0x0800) +
                              IPv4(17, Udp(1, 6081, Bytes{1, 0, 0x86, 0xDD, 0, 0, 1, 0} +
                                                        Bytes(4, 0) + IPv6(6, Tcp(1234, 443))),
                                   outer4[0], outer4[1])),
       "2001:0DB8:0000:0000:0000:0000:0000:0001 2001:0DB8:0000:0000:0000:0000:0000:0002 1234 443"},
      {"inner fragment", EthernetII(0x0800, IPv4(47, Bytes{0, 0, 0x08, 0x00} +
                                                          IPv4(17, Udp(1, 2), {3, 3, 3, 3},
                                                               {4, 4, 4, 4}, 5, 0x0010),
                                                  outer4[0], outer4[1])),
       "3.3.3.3 4.4.4.4 - -"},
      {"time stamp", EthernetII(0xD28B, U16(1) + U16(0x0010) + Bytes(8, 0) + U16(0x0800) + inner4),
       "192.168.7.5 192.168.7.9 5000 53"},
      {"ARP in VXLAN",
       EthernetII(0x0800, IPv4(17, Udp(51000, 4789, Bytes{0x08, 0, 0, 0, 0, 0, 1, 0} + kDst + kSrc +
                                                        U16(0x0806) + Arp(1)),
                               outer4[0], outer4[1])),
       "1.1.1.1 2.2.2.2 51000 4789"},
      // Behind the IPv4 type, a header that cannot be IPv4 is no inner network header.
      {"version-6 header behind the IPv4 type in GRE",
       EthernetII(0x0800, IPv4(47, Bytes{0, 0, 0x08, 0x00} + IPv6(17, Udp(5000, 53)), outer4[0],
                               outer4[1])),
       "1.1.1.1 2.2.2.2 - -"},
      {"IPv4 header of version 0 in GRE",
       EthernetII(0x0800, IPv4(47, Bytes{0, 0, 0x08, 0x00} + Bytes{0x05} +
                                       Bytes(inner4.begin() + 1, inner4.end()),
                               outer4[0], outer4[1])),
       "1.1.1.1 2.2.2.2 - -"},
      {"ARP in VXLAN over VLAN",
       EthernetII(0x8100, U16(5) + U16(0x0800) +
                              IPv4(17, Udp(51000, 4789, Bytes{0x08, 0, 0, 0, 0, 0, 1, 0} + kDst +
                                                            kSrc + U16(0x0806) + Arp(1)))),
       "- - - -"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // On failure the tierkey is printed to show how the frame was classified.
    CPacket p = Classified(r.frame);
    CMediaSpec spec;
    std::string out;
    out += (p.GetSrcLogical(spec) ? SpecText(spec) : "-") + " ";
    out += (p.GetDestLogical(spec) ? SpecText(spec) : "-") + " ";
    out += (p.GetSrcPort(spec) ? SpecText(spec) : "-") + " ";
    out += p.GetDestPort(spec) ? SpecText(spec) : "-";
    EXPECT_EQ(out, r.values) << "tierkey " << p.GetTierkey();
  }
}

// A header length that runs past the stored bytes, one below 20, or a header of another
// version yields no port.
TEST(Packet, MalformedNetworkHeadersYieldNoPorts) {
  ASSERT_TRUE(testtables::UseRealTables());
  struct Row {
    const char* what;
    UInt8 ihlByte;
    std::size_t networkBytes;
  };
  // Header lengths of 0 and 4 bytes fall below 20, 60 runs past the 40 stored bytes, 8 bytes
  // cannot hold a header, and versions 5 and 6 are not IPv4. None of them may give a port.
  const Row rows[] = {
      {"header length 0", 0x40, 30}, {"header length 4", 0x41, 30},
      {"header length 60 in 40 bytes", 0x4F, 40}, {"8 bytes of network layer", 0x45, 8},
      {"header length 0 in 2 bytes", 0x40, 2}, {"version 5", 0x55, 60}, {"version 6", 0x65, 60},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Bytes ip = IPv4(6, Tcp(1, 80));
    ip[0] = r.ihlByte;
    ip.resize(r.networkBytes);
    const Bytes frame = kDst + kSrc + U16(0x0800) + ip;  // unpadded: the stored bytes end here
    // Tierkey 1100 is stored whatever the bytes, so the port readers must check the header
    // themselves.
    StoredPacket s(frame, 1100);
    CPacket p(0, 0, s.Record(), nullptr, false, 0, nullptr);
    CMediaSpec spec;
    EXPECT_FALSE(p.GetSrcPort(spec));
    EXPECT_FALSE(p.GetDestPort(spec));
  }
  // For IPv6 frames, a first byte of 0x60 gives ports and 0x40 does not.
  for (UInt8 version : {0x40, 0x60}) {
    Bytes ip = IPv6(17, Udp(5353, 5353));
    ip[0] = version;
    StoredPacket s(EthernetII(0x86DD, ip), 8600);
    CPacket p(0, 0, s.Record(), nullptr, false, 0, nullptr);
    CMediaSpec spec;
    EXPECT_EQ(p.GetSrcPort(spec), version == 0x60) << int(version);
  }
}

// Source and destination port are read apart: a frame that ends after the source port
// gives it alone.
TEST(Packet, FrameEndingBetweenThePortsGivesTheSourcePortAlone) {
  ASSERT_TRUE(testtables::UseRealTables());
  struct Row {
    const char* what;
    Bytes frame;
    std::size_t transport;  // where the TCP or UDP header starts
  };
  // Transport offsets are 14 + 20 = 34, 14 + 40 = 54 and 14 + 20 + 40 = 74.
  const Row rows[] = {
      {"TCP in IPv4", EthernetII(0x0800, IPv4(6, Tcp(1025, 80))), 34},
      {"UDP in IPv6", EthernetII(0x86DD, IPv6(17, Udp(1025, 53))), 54},
      {"UDP in IPv6 in IPv4", EthernetII(0x0800, IPv4(41, IPv6(17, Udp(1025, 53)))), 74},
  };
  for (const Row& r : rows) {
    // Cuts run from the transport start to four bytes past it. The source port needs 2 of those
    // bytes and the destination port all 4.
    for (std::size_t cut = r.transport; cut <= r.transport + 4; ++cut) {
      SCOPED_TRACE(std::string(r.what) + ", " + std::to_string(cut) + " bytes");
      CPacket p = Classified(Bytes(r.frame.begin(), r.frame.begin() + long(cut)));
      CMediaSpec spec;
      EXPECT_EQ(p.GetSrcPort(spec) ? SpecText(spec) : "-", cut >= r.transport + 2 ? "1025" : "-");
      EXPECT_EQ(p.GetDestPort(spec) ? SpecText(spec) : "-", cut >= r.transport + 4
                                                            ? (r.transport == 34 ? "80" : "53")
                                                            : "-");
    }
  }
}

// One packet object re-pointed from frame to frame (as the engines reuse theirs) reads
// every frame by its own header family, whatever the family of the frame before.
TEST(Packet, RepointedPacketReadsEachFrameByItsOwnFamily) {
  ASSERT_TRUE(testtables::UseRealTables());
  // Frames of different families in turn. The list ends on IPv4 UDP, so on the second pass the
  // IPv4 TCP frame follows it.
  const Bytes frames[] = {
      EthernetII(0x0800, IPv4(6, Tcp(1025, 80), {192, 168, 1, 2}, {10, 0, 0, 9})),
      EthernetII(0x8137, Ipx(17, 0x0451, 0x4003)),
      EthernetII(0x86DD, IPv6(17, Udp(5353, 5353))),
      EthernetII(0x80F3, Aarp(2, 300, 4, 301, 5)),
      SnapFrame(0x080007, 0x809B, LongDdp(2, 100, 7, 2, 200, 9, 253)),
      EthernetII(0x0806, Arp(1)),
      EthernetII(0x0800, IPv4(17, Udp(53, 4000), {1, 2, 3, 4}, {5, 6, 7, 8})),
  };
  std::vector<StoredPacket> stored;
  for (const Bytes& f : frames) {
    // Tierkeys are computed once and the flags are left unfixed; fresh and reused read the same
    // record either way.
    stored.emplace_back(f, UTierkeyUtils::GetPacketTierkey(0, 0, f.data(), UInt16(f.size())));
  }
  auto values = [](CPacket& p) {
    CMediaSpec spec;
    std::string out;
    out += (p.GetSrcLogical(spec) ? SpecText(spec) : "-") + " ";
    out += (p.GetDestLogical(spec) ? SpecText(spec) : "-") + " ";
    out += (p.GetSrcPort(spec) ? SpecText(spec) : "-") + " ";
    out += p.GetDestPort(spec) ? SpecText(spec) : "-";
    return out;
  };
  CPacket reused;
  // Two passes, so the first frame is also read after the last.
  for (int pass = 0; pass < 2; ++pass) {
    for (StoredPacket& s : stored) {
      // A freshly built packet is the reference that the reused one must match.
      CPacket fresh(0, 0, s.Record(), nullptr, false, 0, nullptr);
      reused.SetPacket(0, 0, s.Record(), nullptr, false, 0, nullptr);
      EXPECT_EQ(values(reused), values(fresh)) << "tierkey " << s.Record()->fTierkey;
    }
  }
}

// The families addresses and ports are read by are disjoint subtrees of the loaded tables.
TEST(Packet, HeaderFamiliesAreDisjointSubtrees) {
  ASSERT_TRUE(testtables::UseRealTables());
  const UInt16 families[] = {
      TierkeyID::kIPv4,   TierkeyID::kIPv4OverSNAP, TierkeyID::kIPv6,     TierkeyID::kIPX,
      TierkeyID::kIPXRaw, TierkeyID::kIPXOverLLC,   TierkeyID::kIPXOverSNAP, TierkeyID::kAARP,
      TierkeyID::kAARPOverSNAP, TierkeyID::kDDP,    TierkeyID::kShortDDP, TierkeyID::kLLAPLongDDP,
      TierkeyID::kDECnet, TierkeyID::kLAT};
  for (UInt16 a : families) {
    // A parent of 0 means the family is absent from the tables.
    EXPECT_NE(UTierkeyUtils::GetParentID(a), 0) << a << " is not in the tables";
    for (UInt16 b : families) {
      if (a != b) {
        // Each ordered pair is visited, so both directions are checked.
        EXPECT_FALSE(UTierkeyUtils::IsDescendentOf(a, b)) << a << " lies under " << b;
      }
    }
  }
}

TEST(Packet, ValuesAreCachedUntilRepointed) {
  ASSERT_TRUE(testtables::UseRealTables());
  // 16 + 26 is the first byte of the IPv4 source address: 16 record bytes, the 14-byte MAC header,
  // and offset 12 in the IPv4 header.
  StoredPacket s(EthernetII(0x0800, IPv4(6, Tcp(1025, 80), {1, 1, 1, 1}, {2, 2, 2, 2})), 1107);
  CPacket p(0, 0, s.Record(), nullptr, false, 0, nullptr);
  CMediaSpec spec;
  ASSERT_TRUE(p.GetSrcLogical(spec));
  s.block[16 + 26] = 9;  // change the bytes behind the packet's back
  // The cached value survives the change and still reads 1.1.1.1.
  ASSERT_TRUE(p.GetSrcLogical(spec));
  EXPECT_EQ(SpecText(spec), "1.1.1.1");
  // Re-pointing at the same record drops the cache, so the changed byte shows as 9.1.1.1.
  p.SetPacket(0, 0, s.Record(), nullptr, false, 0, nullptr);
  ASSERT_TRUE(p.GetSrcLogical(spec));
  EXPECT_EQ(SpecText(spec), "9.1.1.1");
}

// Source and destination are read together; whichever is asked first, each value is its
// own, also where only one of the pair exists.
TEST(Packet, PairedValuesDoNotDependOnTheOrderAsked) {
  ASSERT_TRUE(testtables::UseRealTables());
  using Getter = bool (CPacket::*)(CMediaSpec&);
  // Three source and destination pairs, read front to back by one packet and back to front by the
  // other.
  const Getter getters[] = {&CPacket::GetSrcPhysical, &CPacket::GetDestPhysical,
                            &CPacket::GetSrcLogical,  &CPacket::GetDestLogical,
                            &CPacket::GetSrcPort,     &CPacket::GetDestPort};
  const Bytes inner4 = IPv4(17, Udp(5000, 53), {192, 168, 7, 5}, {192, 168, 7, 9});
  struct Row {
    const char* what;
    Bytes frame;
    UInt8 mediaType;
    const char* values;  // in the order of getters, "-" for none
  };
  // An Ethernet frame cut to 8 bytes has a destination but no source. The Token Ring source's
  // first byte 0x82 is shown as 02, and the GRE row gives the inner addresses and ports.
  const Row rows[] = {
      {"IPv4 TCP", EthernetII(0x0800, IPv4(6, Tcp(1025, 80), {1, 2, 3, 4}, {5, 6, 7, 8})), 0,
       "66:77:88:99:AA:BB 00:11:22:33:44:55 1.2.3.4 5.6.7.8 1025 80"},
      {"GRE tunnel", EthernetII(0x0800, IPv4(47, Bytes{0, 0, 0x08, 0x00} + inner4)), 0,
       "66:77:88:99:AA:BB 00:11:22:33:44:55 192.168.7.5 192.168.7.9 5000 53"},
      {"AARP request", EthernetII(0x80F3, Aarp(1, 300, 4, 301, 5)), 0,
       "66:77:88:99:AA:BB 00:11:22:33:44:55 300.4 - - -"},
      {"Ethernet cut after the destination", Bytes{1, 2, 3, 4, 5, 6, 7, 8}, 0,
       "- 01:02:03:04:05:06 - - - -"},
      {"Token Ring", Bytes{0, 0x40, 1, 2, 3, 4, 5, 6, 0x82, 9, 9, 9, 9, 9} + Bytes(20, 0), 1,
       "02:09:09:09:09:09 01:02:03:04:05:06 - - - -"},
  };
  auto read = [](CPacket& p, Getter getter) -> std::string {
    CMediaSpec spec;
    return (p.*getter)(spec) ? SpecText(spec) : std::string("-");
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    StoredPacket s(r.frame, UTierkeyUtils::GetPacketTierkey(r.mediaType, 0, r.frame.data(),
                                                            UInt16(r.frame.size())));
    CPacket forward(r.mediaType, 0, s.Record(), nullptr, false, 0, nullptr);
    CPacket backward(r.mediaType, 0, s.Record(), nullptr, false, 0, nullptr);
    // reversed is filled by getter index, so the backward pass can be compared in forward order.
    std::string first, reversed[6];
    for (int i = 0; i < 6; ++i) {
      if (i > 0) first += ' ';
      first += read(forward, getters[i]);
    }
    // In this pass each pair's destination is asked for before its source.
    for (int i = 5; i >= 0; --i) reversed[i] = read(backward, getters[i]);
    std::string second;
    for (int i = 0; i < 6; ++i) second += (i == 0 ? "" : " ") + reversed[i];
    EXPECT_EQ(first, r.values);
    EXPECT_EQ(second, r.values);
  }
}

TEST(Packet, MulticastAndBroadcast) {
  struct Row {
    UInt8 mediaType;
    Bytes dst;
    bool multicast;
    bool broadcast;
  };
  // On Ethernet, 01:00:5E:00:00:01 is multicast and all-ones is broadcast. On Token Ring,
  // C0:00:FF:FF:FF:FF and all-ones both count as broadcast, and C0:00:80:00:00:01 as multicast.
  const Row rows[] = {
      {0, {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}, true, false},
      {0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, true},
      {0, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, false, false},
      {1, {0xC0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, false, true},
      {1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, true},
      {1, {0xC0, 0x00, 0x80, 0x00, 0x00, 0x01}, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mediaType);
    // Token Ring frames are built as two control bytes, destination, source and padding.
    const Bytes frame = r.mediaType == 0 ? EthernetII(0x0800, Bytes(40, 0), r.dst)
                                         : Bytes{0, 0x40} + r.dst + kSrc + Bytes(20, 0);
    StoredPacket s(frame);
    const CPacket p(r.mediaType, 0, s.Record(), nullptr, false, 0, nullptr);
    EXPECT_EQ(p.IsMulticast(), r.multicast);
    EXPECT_EQ(p.IsBroadcast(), r.broadcast);
  }
  // Media type 5 is neither of the two types used above, so even all-ones bytes are neither
  // multicast nor broadcast.
  StoredPacket odd(Bytes(60, 0xFF));
  const CPacket unknown(5, 0, odd.Record(), nullptr, false, 0, nullptr);
  EXPECT_FALSE(unknown.IsMulticast());
  EXPECT_FALSE(unknown.IsBroadcast());
}

TEST(Packet, TokenRingSourceLosesTheRouteBit) {
  // Source byte 8 is 0x82. Its high bit is removed to give 02:09:09:09:09:09, while the
  // destination is shown unchanged.
  Bytes tr = Bytes{0, 0x40, 1, 2, 3, 4, 5, 6, 0x82, 9, 9, 9, 9, 9} + Bytes(20, 0);
  StoredPacket s(tr);
  CPacket p(1, 0, s.Record(), nullptr, false, 0, nullptr);
  CMediaSpec spec;
  ASSERT_TRUE(p.GetSrcPhysical(spec));
  EXPECT_EQ(spec.fType, kMediaSpecType_TokenRingAddr);
  EXPECT_EQ(SpecText(spec), "02:09:09:09:09:09");
  ASSERT_TRUE(p.GetDestPhysical(spec));
  EXPECT_EQ(SpecText(spec), "01:02:03:04:05:06");
}

TEST(Packet, WirelessAddresses) {
  // After a 4-byte prefix come frame control fc, flags ds, 2 duration bytes, addresses 1 to 3 each
  // filled with its own number, 2 sequence bytes, address 4 and 8 trailing bytes. A spec's first
  // byte therefore tells which field it came from.
  auto frame = [](UInt8 fc, UInt8 ds) {
    Bytes f = {0, 0, 0, 0, fc, ds, 0, 0};
    for (UInt8 a = 1; a <= 4; ++a) {
      f = f + Bytes(6, a);
      if (a == 3) f = f + Bytes{0, 0};  // sequence control before the fourth address
    }
    return f + Bytes(8, 0);
  };
  struct Row {
    const char* what;
    UInt8 fc;
    UInt8 ds;
    // Address byte (1 to 4 for the four address fields, 0 none) of destination, source,
    // BSSID, receiver, transmitter, address 1 to 4.
    int values[9];
  };
  // Data with ds 1 gives destination 3, source 2 and BSSID 1; ds 2 gives 1, 3 and 2. With both
  // bits set, destination is 3 and source 4, with no BSSID and a fourth address. RTS has a
  // receiver and a transmitter, CF-End has BSSID 2, and ACK has only address 1.
  const Row rows[] = {
      {"data to the distribution system", 0x08, 1, {3, 2, 1, 0, 0, 1, 2, 3, 0}},
      {"data from the distribution system", 0x08, 2, {1, 3, 2, 0, 0, 1, 2, 3, 0}},
      {"data between distribution systems", 0x08, 3, {3, 4, 0, 1, 2, 1, 2, 3, 4}},
      {"management", 0x80, 0, {1, 2, 3, 0, 0, 1, 2, 3, 0}},
      {"RTS", 0xB4, 0, {1, 2, 0, 1, 2, 1, 2, 0, 0}},
      {"CF-End", 0xE4, 0, {1, 2, 2, 1, 0, 1, 2, 0, 0}},
      {"ACK", 0xD4, 0, {1, 0, 0, 1, 0, 1, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    StoredPacket s(frame(r.fc, r.ds));
    CPacket p(0, 1, s.Record(), nullptr, false, 0, nullptr);
    bool (CPacket::*getters[9])(CMediaSpec&) = {
        &CPacket::GetDestPhysical, &CPacket::GetSrcPhysical, &CPacket::GetBSSID,
        &CPacket::GetReceiver,     &CPacket::GetTransmitter, &CPacket::GetAddress1,
        &CPacket::GetAddress2,     &CPacket::GetAddress3,    &CPacket::GetAddress4};
    for (int i = 0; i < 9; ++i) {
      SCOPED_TRACE(i);
      CMediaSpec spec;
      const bool found = (p.*getters[i])(spec);
      // found must match whether the row expects the field. When found, the spec's first byte
      // names the field it was read from.
      EXPECT_EQ(found, r.values[i] != 0);
      if (found) {
        EXPECT_EQ(spec.fData[0], r.values[i]);
      }
    }
  }
  // A wired packet on medium 0 has no 802.11 addresses.
  StoredPacket ethernet(Bytes(60, 0));
  CPacket wired(0, 0, ethernet.Record(), nullptr, false, 0, nullptr);
  CMediaSpec spec;
  EXPECT_FALSE(wired.GetBSSID(spec));
  EXPECT_FALSE(wired.GetAddress1(spec));
}

// Every prefix of every frame, down to nothing: the computations read only stored bytes
// (the sanitizers report any read past them).
TEST(Packet, TruncatedFramesNeverReadPastTheStoredBytes) {
  ASSERT_TRUE(testtables::UseRealTables());
  // Nine plain frames of different families, then four tunnelled ones.
  const Bytes frames[] = {
      EthernetII(0x0800, IPv4(6, Tcp(1, 80))),
      EthernetII(0x0800, IPv4(41, IPv6(17, Udp(1, 2)))),
      EthernetII(0x86DD, IPv6(17, Udp(1, 2))),
      EthernetII(0x8137, Ipx(17, 0x0451, 0x4003)),
      EthernetII(0x809B, Bytes{0x10, 0x20, 2} + LongDdp(3, 5, 6, 7, 8, 9, 10)),
      EthernetII(0x80F3, Aarp(2, 300, 4, 301, 5)),
      EthernetII(0x6003, Bytes{0, 20, 0x0B}, {0xAA, 0, 4, 0, 7, 8}, {0xAA, 0, 4, 0, 5, 4}),
      SnapFrame(0x080007, 0x809B, LongDdp(2, 100, 7, 2, 200, 9, 253)),
      Ieee8023(Llc(0xE0, 0xE0) + Ipx(4, 0x0452, 0x0453)),
      // Tunnels: the inner header is found and read within the bytes too.
      EthernetII(0x0800, IPv4(17, Udp(1, 4789, Bytes{0x08, 0, 0, 0, 0, 0, 1, 0} + kDst + kSrc +
                                                    U16(0x86DD) + IPv6(6, Tcp(1, 443))))),
      EthernetII(0x86DD, IPv6(47, Bytes{0xB0, 0, 0x08, 0x00} + Bytes(12, 0) + IPv4(17, Udp(1, 2)))),
      EthernetII(0x8100, U16(5) + U16(0x0800) +
                             IPv4(17, Udp(1, 6081, Bytes{2, 0, 0x65, 0x58, 0, 0, 1, 0} +
                                                       Bytes(8, 0) + kDst + kSrc + U16(0x0800) +
                                                       IPv4(6, Tcp(1, 80))))),
      EthernetII(0x0800, IPv4(47, Bytes{0x10, 0, 0x22, 0xEB, 0, 0, 0, 1} +
                                      Bytes{0x20, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1} + Bytes(8, 0) +
                                      kDst + kSrc + U16(0x0800) + IPv4(1, Icmp(8)))),
  };
  for (const Bytes& full : frames) {
    // Each prefix is read under all four media type and medium pairs, including pairs that do not
    // match the frame.
    for (UInt8 medium = 0; medium <= 1; ++medium) {
      for (UInt8 mediaType = 0; mediaType <= 1; ++mediaType) {
        // n runs from one short of the full size down to 0, so the whole frame itself is not among
        // the prefixes.
        for (std::size_t n = full.size(); n-- > 0;) {
          // The stored bytes live in a block of exactly their size.
          std::vector<UInt8> block(16 + n);
          StoredPacket s(Bytes(full.begin(), full.begin() + long(n)));
          std::memcpy(block.data(), s.block.data(), block.size());
          auto* record = reinterpret_cast<QuibPacket7*>(block.data());
          // Tierkey and flags are derived from the truncated bytes, so classification is exercised
          // on short frames too.
          record->fTierkey = UTierkeyUtils::GetPacketTierkey(mediaType, medium, block.data() + 16,
                                                             UInt16(n));
          CPacket::FixPacketFlags(mediaType, medium, block.data() + 16, UInt16(n), record);
          CPacket p(mediaType, medium, record, nullptr, false, 0, nullptr);
          CMediaSpec spec;
          // Results are ignored; each call is here only for the bytes it reads.
          p.GetProtocol(spec);
          p.GetRawProtocol(spec);
          p.GetSrcPhysical(spec);
          p.GetDestPhysical(spec);
          p.GetSrcLogical(spec);
          p.GetDestLogical(spec);
          p.GetSrcPort(spec);
          p.GetDestPort(spec);
          p.IsMulticast();
          p.IsBroadcast();
          UInt16 length = 0;
          p.GetTCPDataStart(&length);
          p.GetUDPDataStart(&length);
          if (medium == 1) {
            p.GetAddress1(spec);
            p.GetAddress2(spec);
            p.GetAddress3(spec);
            p.GetAddress4(spec);
          }
        }
      }
    }
  }
  // A record-only packet and a packet with tables for a family but no bytes.
  StoredPacket s(Bytes{}, 1100);
  // With tierkey 1100 but no bytes, the port and address readers must both find nothing.
  CPacket p(0, 0, s.Record(), nullptr, false, 0, nullptr);
  CMediaSpec spec;
  EXPECT_FALSE(p.GetSrcPort(spec));
  EXPECT_FALSE(p.GetSrcLogical(spec));
}
