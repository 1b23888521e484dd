// Every frame of a mixed set, built from bytes, classifies to the expected protocol of the
// application's tables.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "packets/BigEndian.h"
#include "packets/Tkyr.h"
#include "tests/packets/FrameBuilder.h"
#include "tests/packets/TestTables.h"

using namespace frames;

namespace {

// One frame built from bytes, with the tierkey ID and short name that the application's tables
// give it.
struct Case {
  const char* what;
  Bytes frame;
  UInt16 id;
  const char* shortName;
};

// The addresses are fixed, and ihl and fragment are passed on to IPv4 unchanged. Cases use ihl 6
// for one option word and 4 for a header too short.
Bytes V4(UInt8 protocol, const Bytes& payload, UInt8 ihl = 5, UInt16 fragment = 0) {
  return EthernetII(0x0800, IPv4(protocol, payload, {10, 0, 0, 1}, {10, 0, 0, 2}, ihl, fragment));
}
// The same frame with a version-0 IPv4 header.
Bytes Version0(Bytes frame) {
  // Byte 14 is the first byte of the IPv4 header after the 14-byte Ethernet II header: version in
  // the high nibble, header length in the low one. Masking keeps the length and clears the
  // version, so 0x45 becomes 0x05.
  frame[14] &= 0x0F;
  return frame;
}
Bytes V4Tcp(UInt16 sport, UInt16 dport) { return V4(6, Tcp(sport, dport)); }
Bytes V4Udp(UInt16 sport, UInt16 dport, const Bytes& payload = {}) {
  return V4(17, Udp(sport, dport, payload));
}
// next is the IPv6 next-header value; the payload follows the fixed header directly.
Bytes V6(UInt8 next, const Bytes& payload) { return EthernetII(0x86DD, IPv6(next, payload)); }
// One tag: tag control 0x0064 (VLAN 100) followed by the inner type and payload.
Bytes Vlan(UInt16 inner, const Bytes& payload) {
  return EthernetII(0x8100, U16(0x0064) + U16(inner) + payload);
}
// Session header: version and type 0x11, code 0, session 1, then a length that counts the 2-byte
// PPP protocol as well. A 40-byte payload gives length 42.
Bytes PppoeSession(UInt16 protocol, const Bytes& payload) {
  return EthernetII(0x8864, Bytes{0x11, 0x00} + U16(0x0001) + U16(UInt16(payload.size() + 2)) +
                                U16(protocol) + payload);
}
// A discovery header with the given code, session 0 and length 0, and no tags.
Bytes PppoeDiscovery(UInt8 code) {
  return EthernetII(0x8863, Bytes{0x11, code, 0, 0, 0, 0});
}
// Each 32-bit entry is the label shifted past the 12 low bits, the bottom-of-stack bit 0x100 on
// the last entry only, and TTL 64. Labels {100, 200} give 0x00064040 and then 0x000C8140.
Bytes Mpls(const std::vector<UInt32>& labels, const Bytes& payload) {
  Bytes stack;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const UInt32 entry = (labels[i] << 12) | (i + 1 == labels.size() ? 0x100u : 0u) | 64;
    stack = stack + Bytes{UInt8(entry >> 24), UInt8(entry >> 16), UInt8(entry >> 8), UInt8(entry)};
  }
  return EthernetII(0x8847, stack + payload);
}
// Both SAPs are 0x42, followed by a zero protocol identifier, the version, the BPDU type and 31
// zero bytes.
Bytes Bpdu(UInt8 version, UInt8 type) {
  return Ieee8023(Llc(0x42, 0x42) + Bytes{0, 0, version, type} + Bytes(31, 0));
}
// RTP: version 2, payload type 0 (or 200 for RTCP) between media ports.
Bytes Rtp(UInt16 sport, UInt16 dport, UInt8 payloadType) {
  // 0x80 leaves padding, extension and CSRC count at zero. Sequence is 1, time stamp 0 and SSRC 1.
  // The case with first byte 0x40 (version 1) between the same ports stays plain UDP.
  return V4Udp(sport, dport, Bytes{0x80, payloadType, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1});
}
// Bytes 0x10 and 0x20 are followed by llapType and then the DDP bytes. Type 1 carries a short DDP
// header and type 2 a long one.
Bytes Phase1(UInt8 llapType, const Bytes& ddp) {
  return EthernetII(0x809B, Bytes{0x10, 0x20, llapType} + ddp);
}
// Short DDP: length, destination and source socket, type.
Bytes ShortDdp(UInt8 type) { return Bytes{0, 10, 0xFD, 0xFE, type}; }
// A two-byte length of 20 comes before the flags byte. The frame is given its own destination and
// source addresses in place of EthernetII's defaults.
Bytes DecnetRouting(UInt8 flags) {
  return EthernetII(0x6003, Bytes{0, 20, flags}, {0xAB, 0, 0, 3, 0, 0}, {0xAA, 0, 4, 0, 0x05, 0x04});
}

// Tunnels. The inner frame is an Ethernet frame without padding.
Bytes Inner(UInt16 type, const Bytes& payload) { return kDst + kSrc + U16(type) + payload; }
// Flags byte, version byte 0, protocol, then four 0x5A bytes for each of the flags 0x80, 0x20 and
// 0x10 that is set. Flags 0xB0 make a 16-byte header. 0x40 adds nothing here, so the routing-field
// case appends its own four bytes.
Bytes GreHeader(UInt8 flags, UInt16 protocol) {
  Bytes options((((flags & 0x80) != 0) + ((flags & 0x20) != 0) + ((flags & 0x10) != 0)) * 4u, 0x5A);
  return Bytes{flags, 0} + U16(protocol) + options;
}
Bytes Gre(UInt8 flags, UInt16 protocol, const Bytes& payload) {
  return V4(47, GreHeader(flags, protocol) + payload);
}
// Destination port 4789 and an 8-byte header: flags 0x08 and identifier 0x001234 in bytes 4 to 6,
// then the inner frame.
Bytes VxlanUdp(const Bytes& inner) {
  return Udp(51000, 4789, Bytes{0x08, 0, 0, 0, 0, 0x12, 0x34, 0} + inner);
}
// The first byte holds the option length in 4-byte words, with version 0. Then come the protocol,
// identifier 0x000064 and optionWords * 4 bytes of 0x01. The value 63, or 252 bytes, is the most
// the 6-bit field read by the plain walk can hold.
Bytes GeneveUdp(UInt8 optionWords, UInt16 protocol, const Bytes& inner) {
  return Udp(51000, 6081, Bytes{optionWords, 0} + U16(protocol) + Bytes{0, 0, 0x64, 0} +
                              Bytes(optionWords * 4u, 0x01) + inner);
}
Bytes Vxlan(const Bytes& inner) { return V4(17, VxlanUdp(inner)); }
Bytes Geneve(UInt8 optionWords, UInt16 protocol, const Bytes& inner) {
  return V4(17, GeneveUdp(optionWords, protocol, inner));
}
// A header whose high nibble is 1, which the plain walk's GRE-then-ERSPAN step accepts when the
// sequence flag is set, skipping 8 bytes.
Bytes ErspanIIHeader() { return Bytes{0x10, 0x64, 0x00, 0x01, 0, 0, 0, 0}; }
// A 12-byte header whose high nibble is 2. Bit 0 of its last byte is clear, so no platform
// subheader follows.
Bytes ErspanIIIHeader() { return Bytes{0x20, 0x64, 0x00, 0x01, 0, 0, 0, 9, 0, 0, 0, 0}; }
// Two VLAN tags, the outer one of the given type.
Bytes QinQ(UInt16 outerType, UInt16 inner, const Bytes& payload) {
  // Outer tag 0x0064 of the given type, then an inner 0x8100 tag 0x00C8 (VLAN 200), then the inner
  // type.
  return EthernetII(outerType, U16(0x0064) + U16(0x8100) + U16(0x00C8) + U16(inner) + payload);
}
Bytes ErspanII(const Bytes& inner) {
  // The GRE sequence flag 0x10 adds 4 bytes, then the 8-byte version-1 header, the same bytes as
  // ErspanIIHeader.
  return Gre(0x10, 0x88BE, Bytes{0x10, 0x64, 0x00, 0x01, 0, 0, 0, 0} + inner);
}
Bytes ErspanIII(bool platform, const Bytes& inner) {
  // Bit 0 of the last header byte announces the 8-byte platform subheader appended after it. The
  // plain walk adds 8 when it sees that bit.
  Bytes header = {0x20, 0x64, 0x00, 0x01, 0, 0, 0, 9, 0, 0, 0, UInt8(platform ? 0x01 : 0x00)};
  if (platform) header = header + Bytes(8, 0x33);
  return Gre(0x10, 0x22EB, header + inner);
}
// A frame whose type is preceded by the vendor time stamp.
Bytes Stamped(UInt16 version, UInt16 type, const Bytes& payload) {
  // Version 0x0010 gets an 8-byte stamp and any other version gets 6, including 0x0030 in the
  // "other version" case.
  const Bytes stamp(version == 0x0010 ? 8 : 6, 0x77);
  return EthernetII(0xD28B, U16(1) + U16(version) + stamp + U16(type) + payload);
}
// Stores v big-endian, high byte first.
void Store16(Bytes& f, std::size_t at, UInt16 v) {
  f[at] = UInt8(v >> 8);
  f[at + 1] = UInt8(v);
}
// DNS over TCP: the 2-byte length and a query header.
const Bytes kTcpDnsQuery = U16(17) + Bytes{0x12, 0x34, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
Bytes WithTcpHeader(Bytes frame, UInt8 dataOffset, UInt8 flags, const Bytes& payload = {}) {
  // Places a TCP header of dataOffset words (options of no-operation bytes) and the payload
  // at offset 34, and the IPv4 total length to match.
  Bytes tcp = Tcp(40000, 53);
  // Byte 12 of the TCP header keeps the data offset in its high nibble; byte 13 holds the flags.
  tcp[12] = UInt8(dataOffset << 4);
  tcp[13] = flags;
  // 8 words make a 32-byte header and 10 words a 40-byte one.
  tcp.resize(dataOffset * 4u, 0x01);
  // Keeps the 14-byte Ethernet header and the 20-byte IPv4 header, dropping the old TCP header and
  // any padding.
  frame.resize(34);
  frame = frame + tcp + payload;
  // Offset 16 is the IPv4 total length, counted from byte 14. A 10-word header with no payload
  // gives 34 + 40 = 74 bytes, so the total length is 60. Padding comes after, outside the
  // datagram.
  Store16(frame, 16, UInt16(frame.size() - 14));
  return Pad(frame);
}
// A frame with the 16-bit length field at at set to value.
Bytes WithLength(Bytes f, std::size_t at, UInt16 value) {
  // The cases use 16 for the IPv4 total length and 18 for the IPv6 payload length behind Ethernet,
  // and 2 or 4 on a bare inner header.
  Store16(f, at, value);
  return f;
}
// An IPv6 routing header (of the given type, with its segments, 16 bytes each) before the
// next header.
Bytes Routing(UInt8 next, UInt8 type, UInt8 segments) {
  // The length byte counts 8-byte units past the first 8, which is two per 16-byte segment. Three
  // segments give length 6 and a 56-byte header, the same 56 that the plain walk's
  // extension-header step computes as 8 * (6 + 1).
  return Bytes{next, UInt8(2 * segments), type, segments, UInt8(segments - 1), 0, 0, 0} +
         Bytes(16u * segments, 0x20);
}
// A VLAN tag before the type of a tunnelled frame.
Bytes InnerVlan(UInt16 type, const Bytes& payload) {
  // Tag 0x0064 sits between the addresses and the inner type, with no padding after the payload.
  return kDst + kSrc + U16(0x8100) + U16(0x0064) + U16(type) + payload;
}

// Classification of an Ethernet frame spelled out from the tree's match data, term by term
// and node by node: what the classifier must answer, however it goes about it.
namespace plain {

// Above every offset of a frame whose length fits in 16 bits. A relative term or operation taken
// from this base lands at or past end, so it fails until a matched node's operation sets a real
// base.
constexpr UInt32 kNoBase = 0x10000;

// The top three bits of byte 0 give bits 8 to 10 and byte 1 the low 8, for 0 to 2047. Bit 0x10
// makes the offset relative to base. Bytes 0x30, 0x05 give 0x105, or base + 261.
UInt32 Offset(const UInt8* term, UInt32 base) {
  const UInt32 offset = (UInt32(term[0] & 0xE0) << 3) | term[1];
  return (term[0] & 0x10) != 0 ? base + offset : offset;
}

// Whether a node's tests hold on the first end bytes of the frame.
bool Matches(const TierkeyTreeNode* node, const Bytes& f, UInt32 base, UInt32 end) {
  // Byte 3 counts the groups, which start at byte 4. Each group has a 4-byte head whose byte 3
  // counts its terms, then 4 bytes per term: two offset bytes, a mask and a value. A node without
  // match data, with under 4 bytes or with no groups matches anything.
  const UInt8* m = node->fMatch;
  if (m == nullptr || node->fMatchLength < 4 || m[3] == 0) return true;
  UInt32 p = 4;
  for (UInt8 g = 0; g < m[3]; ++g) {
    const UInt8 terms = m[p + 3];
    bool all = true;
    for (UInt8 k = 0; k < terms; ++k) {
      const UInt8* t = m + p + 4 + 4 * k;
      const UInt32 at = Offset(t, base);
      // All terms of a group must hold, and a term at or beyond end fails, so a cut frame or a
      // length field that narrowed end makes the group fail.
      all = all && at < end && (f[at] & t[2]) == t[3];
    }
    // Groups are alternatives: the first group whose terms all hold makes the node match.
    if (all) return true;
    // Skips to the next group: one with 2 terms takes 4 + 8 = 12 bytes.
    p += 4 + 4 * UInt32(terms);
  }
  return false;
}

// Returns 0 when the 4 fixed bytes do not fit or the 0x40 flag is set. Otherwise it is 4, plus 4
// for each of 0x80, 0x20 and 0x10: 0xA0 gives 12.
UInt32 GreLength(const Bytes& f, UInt32 at, UInt32 end) {
  if (at + 4 > end || (f[at] & 0x40) != 0) return 0;
  return 4 + ((f[at] & 0x80) ? 4 : 0) + ((f[at] & 0x20) ? 4 : 0) + ((f[at] & 0x10) ? 4 : 0);
}

// The base a matched node's operation leaves: past a GRE, Geneve, ERSPAN or IPv6 extension
// header; and where an IPv4 or IPv6 datagram's length field ends the bytes tested below.
UInt32 Operation(const UInt8* m, const Bytes& f, UInt32 base, UInt32& end) {
  // The low 7 bits of byte 0 pick the operation. Bytes 1 and 2 give its offset, coded as in a
  // term.
  const UInt32 at = Offset(m + 1, base);
  switch (m[0] & 0x7F) {
    // Base moves past the GRE header, or to kNoBase when GreLength refuses it.
    case 1: {
      const UInt32 n = GreLength(f, at, end);
      return n != 0 ? at + n : kNoBase;
    }
    // 8 fixed bytes plus the 6-bit option word count: two words put the inner frame 16 bytes on.
    case 2: return at < end ? at + 8 + 4 * UInt32(f[at] & 0x3F) : kNoBase;
    // GRE followed by ERSPAN. Type 0x88BE without a sequence flag has the frame right after GRE;
    // with one, it needs a version-1 header of 8 bytes. Type 0x22EB needs a version-2 header of 12
    // bytes, plus 8 when the platform bit is set: GRE flags 0x10 with the platform bit put the
    // frame 8 + 12 + 8 = 28 bytes on.
    case 3: {
      const UInt32 n = GreLength(f, at, end);
      if (n == 0) return kNoBase;
      const UInt32 h = at + n;
      const UInt16 type = BigEndian::Load16(f.data() + at + 2);
      if (type == 0x88BE) {
        if ((f[at] & 0x10) == 0) return h;
        return h < end && (f[h] >> 4) == 1 ? h + 8 : kNoBase;
      }
      if (type == 0x22EB && h + 12 <= end && (f[h] >> 4) == 2) {
        return h + 12 + ((f[h + 11] & 0x01) ? 8 : 0);
      }
      return kNoBase;
    }
    // Not version 4, or a header length under 5 words, sets end to at, so nothing past the
    // header's start is tested. A total length below max(20, header length) does the same. A
    // nonzero total length narrows end to the datagram, and 0 leaves it alone. Base is unchanged
    // either way.
    case 5:
      if (at < end && (f[at] >> 4 != 4 || (f[at] & 0x0F) < 5)) {
        end = at;
      } else if (at + 4 <= end) {
        const UInt32 total = BigEndian::Load16(f.data() + at + 2);
        const UInt32 header = 4u * (f[at] & 0x0F);
        if (total != 0 && total < std::max<UInt32>(20, header)) end = at;
        else if (total != 0) end = std::min(end, at + total);
      }
      return base;
    // A nonzero payload length ends the bytes 40 bytes past the fixed header plus that length:
    // length 4 at offset 14 gives end 58, short of an 8-byte UDP header at 54.
    case 6:
      if (at + 6 <= end && BigEndian::Load16(f.data() + at + 4) != 0) {
        end = std::min<UInt32>(end, at + 40 + BigEndian::Load16(f.data() + at + 4));
      }
      return base;
    // The length byte counts 8-byte units past the first 8: length 0 skips 8 bytes. A header whose
    // length byte lies past end gives kNoBase.
    case 7: return at + 2 <= end ? at + 8 * (f[at + 1] + 1u) : kNoBase;
    default: return base;
  }
}

// Under 14 bytes gives 0. A type or length field above 1500 starts at the Ethernet II root, and
// anything else at the 802.3 root.
UInt16 Classify(const Bytes& f) {
  if (f.size() < 14) return 0;
  const TierkeyTreeNode* node = BigEndian::Load16(f.data() + 12) > 1500
                                    ? UTierkeyUtils::GetEType2RootNode()
                                    : UTierkeyUtils::GetIEEE8023RootNode();
  UInt16 best = 0;
  UInt32 base = kNoBase;
  UInt32 end = UInt32(f.size());
  // At each level the first sibling that matches wins, its tierkey becomes the answer, and the
  // walk goes on among its children. When none of them matches, the last winner's tierkey stands.
  while (node != nullptr) {
    while (node != nullptr && !Matches(node, f, base, end)) node = node->fSibling;
    if (node == nullptr) break;
    // End only ever shrinks, through min or through being set to an offset below it, so a deeper
    // node cannot test bytes that an outer length field excluded.
    if (node->fMatchLength >= 4) base = Operation(node->fMatch, f, base, end);
    best = node->fTierkey;
    node = node->fChild;
  }
  return best;
}

}  // namespace plain

// The expected IDs and short names are the values of the application's tables, written out by
// hand, and are not computed here.
std::vector<Case> MixedSet() {
  return {
      // Ethernet II: address resolution and link-layer control.
      {"ARP request", EthernetII(0x0806, Arp(1)), 101, "Request"},
      {"ARP reply", EthernetII(0x0806, Arp(2)), 102, "Reply"},
      {"RARP request", EthernetII(0x8035, Arp(3)), 111, "Request"},
      {"LLDP", EthernetII(0x88CC, Bytes{0x02, 0x07, 0x04}), 170, "LLDP"},
      {"EAPOL", EthernetII(0x888E, Bytes{0x01, 0x01, 0, 0}), 175, "EAPOL"},
      {"LACP", EthernetII(0x8809, Bytes{0x01, 0x01}), 180, "LACP"},
      {"unknown type", EthernetII(0x1234, Bytes{1, 2, 3}), 2, "Ethernet II"},
      // IPv4.
      {"ICMP echo request", V4(1, Icmp(8)), 1015, "Echo Request"},
      {"ICMP echo reply", V4(1, Icmp(0)), 1011, "Echo Reply"},
      {"ICMP unreachable", V4(1, Icmp(3, 3)), 1012, "Destination Unreachable"},
      {"ICMP time exceeded", V4(1, Icmp(11)), 1018, "Time Exceeded"},
      {"ICMP with IP options", V4(1, Icmp(8), 6), 1010, "ICMP"},
      {"IGMP query", V4(2, Bytes{0x11, 100, 0, 0, 0, 0, 0, 0}), 1041, "Membership Query"},
      {"IGMPv2 report with router alert", V4(2, Bytes{0x16, 0, 0, 0, 224, 0, 0, 251}, 6), 1043,
       "v2 Report"},
      {"IGMPv3 report", V4(2, Bytes{0x22, 0, 0, 0, 0, 0, 0, 1}, 6), 1045, "v3 Report"},
      {"TCP, unknown ports", V4Tcp(40000, 40001), 1100, "TCP"},
      {"TCP with IP options", V4(6, Tcp(40000, 80), 6), 1100, "TCP"},
      {"FTP data", V4Tcp(20, 40000), 1101, "FTP Data"},
      {"FTP", V4Tcp(40000, 21), 1102, "FTP"},
      {"SSH", V4Tcp(40000, 22), 1103, "SSH"},
      {"Telnet", V4Tcp(23, 40000), 1104, "Telnet"},
      {"SMTP", V4Tcp(40000, 25), 1105, "SMTP"},
      {"SMTP submission", V4Tcp(40000, 587), 1105, "SMTP"},
      {"DNS over TCP", V4(6, Tcp(40000, 53, kTcpDnsQuery)), 1106, "DNS"},
      {"DNS reply over TCP", V4(6, Tcp(53, 40000, kTcpDnsQuery)), 1106, "DNS"},
      {"TCP port 53, bare ACK", V4Tcp(40000, 53), 1100, "TCP"},
      {"TCP port 53, SYN with options", WithTcpHeader(V4Tcp(40000, 53), 10, 0x02), 1100, "TCP"},
      {"DNS over TCP after options", WithTcpHeader(V4Tcp(40000, 53), 8, 0x18, kTcpDnsQuery), 1106,
       "DNS"},
      {"HTTP", V4Tcp(40000, 80), 1107, "HTTP"},
      {"HTTP reply", V4Tcp(80, 40000), 1107, "HTTP"},
      {"HTTP alternate", V4Tcp(40000, 8080), 1107, "HTTP"},
      {"Kerberos over TCP", V4Tcp(40000, 88), 1108, "Kerberos"},
      {"POP3", V4Tcp(40000, 110), 1109, "POP3"},
      {"Sun RPC over TCP", V4Tcp(40000, 111), 1110, "Sun RPC"},
      {"NetBIOS session", V4Tcp(40000, 139), 1111, "NetBIOS Session"},
      {"IMAP", V4Tcp(40000, 143), 1112, "IMAP"},
      {"BGP", V4Tcp(179, 40000), 1113, "BGP"},
      {"LDAP", V4Tcp(40000, 389), 1114, "LDAP"},
      {"SMB", V4Tcp(40000, 445), 1115, "SMB"},
      {"RDP", V4Tcp(40000, 3389), 1116, "RDP"},
      {"NFS over TCP", V4Tcp(900, 2049), 1117, "NFS"},
      {"SIP over TCP", V4Tcp(40000, 5060), 1118, "SIP"},
      {"LLMNR over TCP", V4Tcp(40000, 5355), 1119, "LLMNR"},
      {"HTTPS", V4Tcp(40000, 443), 1120, "HTTPS"},
      {"IMAPS", V4Tcp(40000, 993), 1121, "TLS"},
      {"UDP, unknown ports", V4Udp(40000, 40001), 1200, "UDP"},
      {"UDP fragment, not the first", V4(17, Udp(40000, 53), 5, 0x00B9), 1005, "Fragment"},
      {"TCP fragment, offset bit 12", V4(6, Tcp(40000, 80), 5, 0x1000), 1005, "Fragment"},
      {"first fragment", V4(17, Udp(40000, 53), 5, 0x2000), 1201, "DNS"},
      {"DNS", V4Udp(40000, 53), 1201, "DNS"},
      {"DHCP", V4Udp(68, 67), 1202, "DHCP"},
      {"TFTP", V4Udp(40000, 69), 1203, "TFTP"},
      {"NTP", V4Udp(123, 123), 1204, "NTP"},
      {"NetBIOS name", V4Udp(137, 137), 1205, "NetBIOS Name"},
      {"NetBIOS datagram", V4Udp(138, 138), 1206, "NetBIOS Datagram"},
      {"SNMP", V4Udp(40000, 161), 1207, "SNMP"},
      {"SNMP trap", V4Udp(40000, 162), 1208, "SNMP Trap"},
      {"Syslog", V4Udp(40000, 514), 1209, "Syslog"},
      {"RIP", V4Udp(520, 520), 1210, "RIP"},
      {"Kerberos", V4Udp(40000, 88), 1212, "Kerberos"},
      {"Sun RPC", V4Udp(40000, 111), 1213, "Sun RPC"},
      {"NFS", V4Udp(900, 2049), 1214, "NFS"},
      {"CLDAP", V4Udp(40000, 389), 1215, "CLDAP"},
      {"SSDP", V4Udp(40000, 1900), 1216, "SSDP"},
      {"mDNS", V4Udp(5353, 5353), 1217, "mDNS"},
      {"LLMNR", V4Udp(40000, 5355), 1218, "LLMNR"},
      {"SIP", V4Udp(5060, 5060), 1219, "SIP"},
      {"QUIC", V4Udp(40000, 443), 1220, "QUIC"},
      {"IKE", V4Udp(500, 500), 1222, "IKE"},
      {"RADIUS access request", V4Udp(40000, 1812), 1225, "RADIUS"},
      {"RADIUS accounting response", V4Udp(1813, 40000), 1225, "RADIUS"},
      {"RADIUS, former port", V4Udp(40000, 1645), 1225, "RADIUS"},
      {"RADIUS change of authorization", V4Udp(40000, 3799), 1225, "RADIUS"},
      {"RTCP", Rtp(16385, 20001, 200), 1223, "RTCP"},
      {"RTP", Rtp(16384, 20000, 0), 1224, "RTP"},
      {"UDP between media ports, not RTP", V4Udp(16384, 20000, Bytes{0x40, 0, 0, 0}), 1200, "UDP"},
      {"SCTP", V4(132, Bytes(12, 0)), 1300, "SCTP"},
      {"GRE", V4(47, Bytes{0, 0, 0x88, 0x47}), 1310, "GRE"},
      {"GRE after IP options", V4(47, Bytes{0, 0, 0x08, 0x00} + IPv4(1, Icmp(8)), 6), 1310, "GRE"},
      {"ESP", V4(50, Bytes(8, 0)), 1320, "ESP"},
      {"AH", V4(51, Bytes(12, 0)), 1330, "AH"},
      {"OSPF hello", V4(89, Bytes{2, 1, 0, 44}), 1341, "Hello"},
      {"OSPF LS update", V4(89, Bytes{2, 4, 0, 44}), 1344, "LS Update"},
      {"VRRP", V4(112, Bytes{0x21, 1, 100, 1}), 1350, "VRRP"},
      {"IPv6 in IPv4", V4(41, IPv6(59, {})), 1360, "IPv6 in IP"},
      {"PIM", V4(103, Bytes{0x20, 0, 0, 0}), 1380, "PIM"},
      // Malformed network headers yield no transport.
      {"IPv4 header length 4", V4(6, Tcp(40000, 80), 4), 1000, "IP"},
      {"IPv4 header of version 5", [] { Bytes f = V4Tcp(40000, 80); f[14] = 0x55; return f; }(),
       1000, "IP"},
      {"IPv6 header of version 4", [] { Bytes f = V6(17, Udp(40000, 53)); f[14] = 0x40; return f; }(),
       8300, "IPv6"},
      // Behind the IPv4 type, a header that cannot be IPv4 is IP alone, whatever its protocol
      // byte (or a version-6 header's next header) names.
      {"IPv4 type, IPv6 DNS", EthernetII(0x0800, IPv6(17, Udp(40000, 53))), 1000, "IP"},
      {"VLAN, IPv4 type, ICMPv6", Vlan(0x0800, IPv6(58, Icmp(128))), 9000, "IP"},
      {"IPv4 header of version 0, GRE", Version0(V4(47, Bytes{0, 0, 0x88, 0x47})), 1000, "IP"},
      {"IPv4 header of version 0, a fragment", Version0(V4(17, Bytes(8, 0), 5, 0x00B9)), 1000, "IP"},
      {"IPv4 header length 4, GRE", V4(47, Bytes{0, 0, 0x88, 0x47}, 4), 1000, "IP"},
      {"IPv4 header length 4, IGMP", V4(2, Bytes{0x11, 0x64, 0, 0, 0, 0, 0, 0}, 4), 1000, "IP"},
      {"GRE, IPv4 type, version-6 header", Gre(0, 0x0800, IPv6(17, Udp(40000, 53))), 17010, "IP"},
      // Length fields: the transport header must lie inside the datagram they give.
      {"IPv4 total length of the header alone", WithLength(V4Udp(40000, 53), 16, 20), 1000, "IP"},
      {"IPv4 total length short of the UDP header", WithLength(V4Udp(40000, 53), 16, 27), 1000, "IP"},
      {"IPv4 total length short of the TCP header", WithLength(V4Tcp(40000, 80), 16, 39), 1000, "IP"},
      {"IPv4 total length below the header", WithLength(V4(1, Icmp(8)), 16, 12), 1000, "IP"},
      {"IPv4 total length below the options", WithLength(V4(1, Icmp(8), 15), 16, 40), 1000, "IP"},
      {"IPv4 total length exactly the UDP header", WithLength(V4Udp(40000, 53), 16, 28), 1201, "DNS"},
      {"IPv4 total length 0 (segmentation offload)", WithLength(V4Tcp(40000, 80), 16, 0), 1107,
       "HTTP"},
      {"IPv4 total length beyond the frame (a slice)", WithLength(V4Udp(40000, 53), 16, 1500), 1201,
       "DNS"},
      {"IPv6 payload length short of the UDP header", WithLength(V6(17, Udp(40000, 53)), 18, 4), 8300,
       "IPv6"},
      {"IPv6 payload length short of ICMPv6", WithLength(V6(58, Icmp(128)), 18, 3), 8300, "IPv6"},
      {"IPv6 payload length 0", WithLength(V6(17, Udp(40000, 53)), 18, 0), 8601, "DNS"},
      {"GRE, inner IPv4 too short for UDP", Gre(0, 0x0800, WithLength(IPv4(17, Udp(40000, 53)), 2, 24)),
       17010, "IP"},
      {"VLAN, IPv6 length short of TCP", Vlan(0x86DD, WithLength(IPv6(6, Tcp(40000, 80)), 4, 19)), 9300,
       "IPv6"},
      // Tunnels followed into the frames they carry.
      {"GRE, IPv4", Gre(0, 0x0800, IPv4(17, Udp(40000, 53))), 17211, "DNS"},
      {"GRE with key, IPv4", Gre(0x20, 0x0800, IPv4(1, Icmp(0))), 18021, "Echo Reply"},
      {"GRE with checksum and key", Gre(0xA0, 0x0800, IPv4(1, Icmp(0))), 18021, "Echo Reply"},
      {"GRE with checksum, key and sequence, Ethernet",
       Gre(0xB0, 0x6558, Inner(0x0800, IPv4(17, Udp(40000, 53)))), 16211, "DNS"},
      {"GRE with a routing field", Gre(0xC0, 0x0800, Bytes(4, 0) + IPv4(1, Icmp(0))), 1310, "GRE"},
      {"GRE, IPv6", Gre(0, 0x86DD, IPv6(6, Tcp(40000, 22))), 17603, "SSH"},
      {"GRE, Ethernet", Gre(0, 0x6558, Inner(0x0800, IPv4(6, Tcp(40000, 80)))), 15117, "HTTP"},
      {"GRE with sequence, Ethernet ARP", Gre(0x10, 0x6558, Inner(0x0806, Arp(2))), 16802, "Reply"},
      {"ERSPAN I", Gre(0, 0x88BE, Inner(0x0800, IPv4(1, Icmp(8)))), 11026, "Echo Request"},
      {"ERSPAN II", ErspanII(Inner(0x0800, IPv4(6, Tcp(22, 40000)))), 12114, "SSH"},
      {"ERSPAN III", ErspanIII(false, Inner(0x86DD, IPv6(58, Icmp(128)))), 13506, "Echo Request"},
      {"ERSPAN III, platform subheader", ErspanIII(true, Inner(0x0800, IPv4(17, Udp(123, 123)))),
       14215, "NTP"},
      {"ERSPAN I, VLAN, ICMP", Gre(0, 0x88BE, InnerVlan(0x0800, IPv4(1, Icmp(8)))), 56416,
       "Echo Request"},
      {"ERSPAN II, VLAN, SSH", ErspanII(InnerVlan(0x0800, IPv4(6, Tcp(22, 40000)))), 57104, "SSH"},
      {"ERSPAN III, VLAN, ARP", ErspanIII(false, InnerVlan(0x0806, Arp(1))), 58161, "Request"},
      {"ERSPAN III, platform subheader, VLAN, IPv6 DNS",
       ErspanIII(true, InnerVlan(0x86DD, IPv6(17, Udp(40000, 53)))), 58731, "DNS"},
      {"ERSPAN, fragment inside", Gre(0, 0x88BE, Inner(0x0800, IPv4(17, Udp(1, 2), {10, 0, 0, 1},
                                                                      {10, 0, 0, 2}, 5, 0x0010))),
       11016, "Fragment"},
      {"VXLAN, ICMP", Vxlan(Inner(0x0800, IPv4(1, Icmp(8)))), 19026, "Echo Request"},
      {"VXLAN, IPv6 HTTPS", Vxlan(Inner(0x86DD, IPv6(6, Tcp(40000, 443)))), 19621, "HTTPS"},
      {"VXLAN, ARP", Vxlan(Inner(0x0806, Arp(1))), 19802, "Request"},
      {"VXLAN, other type", Vxlan(Inner(0x88CC, Bytes(8, 0))), 19001, "Ethernet"},
      {"Geneve, Ethernet", Geneve(0, 0x6558, Inner(0x0800, IPv4(6, Tcp(40000, 40001)))), 20111, "TCP"},
      {"Geneve, IPv4", Geneve(0, 0x0800, IPv4(1, Icmp(8))), 21025, "Echo Request"},
      {"Geneve with options", Geneve(2, 0x6558, Inner(0x0800, IPv4(1, Icmp(8)))), 20026,
       "Echo Request"},
      {"Geneve with options, IPv6", Geneve(63, 0x86DD, IPv6(17, Udp(40000, 53))), 21701, "DNS"},
      {"Geneve, options past the frame", Geneve(63, 0x6558, Bytes{}), 20000, "Geneve"},
      // Tunnels over IPv6, VLAN, QinQ and PPPoE, with GRE headers of any length and Geneve
      // options.
      {"IPv6, GRE, IPv4", V6(47, GreHeader(0, 0x0800) + IPv4(1, Icmp(8))), 25216, "Echo Request"},
      {"IPv6, GRE with key and sequence, ERSPAN II",
       V6(47, GreHeader(0x30, 0x88BE) + ErspanIIHeader() + Inner(0x0800, IPv4(6, Tcp(22, 40000)))),
       24106, "SSH"},
      {"IPv6, VXLAN, IPv6 DNS", V6(17, VxlanUdp(Inner(0x86DD, IPv6(17, Udp(40000, 53))))), 26332,
       "DNS"},
      {"IPv6, Geneve with options", V6(17, GeneveUdp(3, 0x6558, Inner(0x0800, IPv4(1, Icmp(8))))),
       26417, "Echo Request"},
      {"VLAN, VXLAN", Vlan(0x0800, IPv4(17, VxlanUdp(Inner(0x0800, IPv4(6, Tcp(40000, 80)))))), 29509,
       "HTTP"},
      {"VLAN, GRE with checksum, ERSPAN III",
       Vlan(0x0800, IPv4(47, GreHeader(0x90, 0x22EB) + ErspanIIIHeader() +
                                Inner(0x0800, IPv4(17, Udp(123, 123))))),
       27807, "NTP"},
      {"VLAN IPv6, Geneve, IPv4", Vlan(0x86DD, IPv6(17, GeneveUdp(1, 0x0800, IPv4(1, Icmp(0))))),
       34212, "Echo Reply"},
      {"PPPoE, GRE, Ethernet ARP",
       PppoeSession(0x0021, IPv4(47, GreHeader(0x20, 0x6558) + Inner(0x0806, Arp(2)))), 35962,
       "Reply"},
      {"PPPoE IPv6, VXLAN", PppoeSession(0x0057, IPv6(17, VxlanUdp(Inner(0x0800, IPv4(17, Udp(1, 53)))))),
       40403, "DNS"},
      {"QinQ HTTP", QinQ(0x8100, 0x0800, IPv4(6, Tcp(40000, 80))), 60107, "HTTP"},
      {"QinQ, VXLAN", QinQ(0x8100, 0x0800, IPv4(17, VxlanUdp(Inner(0x0800, IPv4(1, Icmp(8)))))),
       43817, "Echo Request"},
      {"802.1ad HTTPS", QinQ(0x88A8, 0x0800, IPv4(6, Tcp(40000, 443))), 61120, "HTTPS"},
      {"802.1ad IPv6, GRE, IPv6",
       QinQ(0x88A8, 0x86DD, IPv6(47, GreHeader(0, 0x86DD) + IPv6(17, Udp(40000, 53)))), 54531,
       "DNS"},
      {"time stamp 64-bit, IPv4", Stamped(0x0010, 0x0800, IPv4(6, Tcp(40000, 443))), 22131, "HTTPS"},
      {"time stamp 48-bit, IPv6", Stamped(0x0020, 0x86DD, IPv6(17, Udp(40000, 53))), 23701, "DNS"},
      {"time stamp, other version", Stamped(0x0030, 0x0800, IPv4(1, Icmp(8))), 22000, "Timestamp"},
      // IPv6 and its extension headers.
      {"ICMPv6 echo request", V6(58, Icmp(128)), 8405, "Echo Request"},
      {"neighbor solicitation", V6(58, Icmp(135)), 8412, "Neighbor Solicitation"},
      {"router advertisement", V6(58, Icmp(134)), 8411, "Router Advertisement"},
      {"MLDv2 report after hop-by-hop", V6(0, Bytes{58, 0, 5, 2, 0, 0, 1, 0} + Icmp(143)), 8335,
       "MLDv2 Report"},
      {"hop-by-hop, other", V6(0, Bytes{17, 0, 5, 2, 0, 0, 1, 0} + Udp(1, 2)), 8310, "Hop-by-Hop"},
      {"IPv6 fragment", V6(44, Bytes{17, 0, 0, 1, 0, 0, 0, 1}), 8360, "Fragment"},
      {"IPv6 routing header", V6(43, Bytes(8, 0)), 8350, "Routing"},
      {"ICMPv6 after a routing header", V6(43, Routing(58, 0, 1) + Icmp(129)), 8806, "Echo Reply"},
      {"ICMPv6 after a segment routing header", V6(43, Routing(58, 4, 3) + Icmp(128)), 8805,
       "Echo Request"},
      {"UDP after a routing header", V6(43, Routing(17, 4, 1) + Udp(40000, 53)), 8350, "Routing"},
      {"routing header past the frame", V6(43, Routing(58, 4, 8)), 8350, "Routing"},
      {"IPv6 ESP", V6(50, Bytes(8, 0)), 8370, "ESP"},
      {"IPv6 destination options", V6(60, Bytes(8, 0)), 8390, "Destination Options"},
      {"IPv6 HTTPS", V6(6, Tcp(50000, 443)), 8520, "HTTPS"},
      {"IPv6 SSH", V6(6, Tcp(22, 50000)), 8503, "SSH"},
      {"IPv6 DNS", V6(17, Udp(50000, 53)), 8601, "DNS"},
      {"DHCPv6", V6(17, Udp(546, 547)), 8621, "DHCPv6"},
      {"IPv6 RADIUS", V6(17, Udp(40000, 1812)), 8625, "RADIUS"},
      {"RIPng", V6(17, Udp(521, 521)), 8611, "RIPng"},
      {"IPv6 mDNS", V6(17, Udp(5353, 5353)), 8617, "mDNS"},
      {"OSPFv3", V6(89, Bytes(16, 0)), 8710, "OSPFv3"},
      {"IPv6 SCTP", V6(132, Bytes(12, 0)), 8700, "SCTP"},
      // VLAN-tagged frames.
      {"VLAN HTTP", Vlan(0x0800, IPv4(6, Tcp(40000, 80))), 9107, "HTTP"},
      {"VLAN ICMP", Vlan(0x0800, IPv4(1, Icmp(8))), 9015, "Echo Request"},
      {"VLAN IPv6 DNS", Vlan(0x86DD, IPv6(17, Udp(40000, 53))), 9601, "DNS"},
      {"VLAN ARP", Vlan(0x0806, Arp(1)), 9700, "ARP"},
      {"VLAN, other", Vlan(0x9000, Bytes(4, 0)), 120, "VLAN"},
      // PPPoE.
      {"PADI", PppoeDiscovery(0x09), 131, "PADI"},
      {"PADT", PppoeDiscovery(0xA7), 135, "PADT"},
      {"PPP LCP", PppoeSession(0xC021, Bytes{1, 1, 0, 4}), 141, "LCP"},
      {"PPP IPCP", PppoeSession(0x8021, Bytes{1, 1, 0, 4}), 144, "IPCP"},
      {"PPPoE HTTPS", PppoeSession(0x0021, IPv4(6, Tcp(40000, 443))), 10120, "HTTPS"},
      {"PPPoE IPv6 ICMPv6", PppoeSession(0x0057, IPv6(58, Icmp(128))), 10405, "Echo Request"},
      // MPLS.
      {"MPLS IPv4", Mpls({100}, IPv4(1, Icmp(8))), 161, "IP"},
      {"MPLS two labels IPv6", Mpls({100, 200}, IPv6(59, {})), 162, "IPv6"},
      {"MPLS multicast", EthernetII(0x8848, Bytes(8, 0)), 165, "MPLS Multicast"},
      // IPX in its four framings.
      {"IPX NCP", EthernetII(0x8137, Ipx(17, 0x0451, 0x4003)), 3010, "NCP"},
      {"IPX SAP", EthernetII(0x8137, Ipx(4, 0x0452, 0x0452)), 3020, "SAP"},
      {"IPX SPX", EthernetII(0x8137, Ipx(5, 0x4010, 0x4011)), 3060, "SPX"},
      {"IPX, other", EthernetII(0x8137, Ipx(0, 0x4010, 0x4011)), 3000, "IPX"},
      {"raw 802.3 IPX NCP", Ieee8023(Ipx(17, 0x4003, 0x0451)), 3260, "NCP"},
      {"802.2 IPX RIP", Ieee8023(Llc(0xE0, 0xE0) + Ipx(1, 0x0453, 0x0453)), 3530, "IPX RIP"},
      {"802.2 IPX NetBIOS", Ieee8023(Llc(0xE0, 0xE0) + Ipx(20, 0x4010, 0x4011)), 3540, "NetBIOS"},
      {"SNAP IPX SAP", SnapFrame(0, 0x8137, Ipx(4, 0x0452, 0x0452)), 4020, "SAP"},
      // AppleTalk.
      {"AARP request", EthernetII(0x80F3, Aarp(1, 100, 5, 100, 6)), 401, "Request"},
      {"AARP response", EthernetII(0x80F3, Aarp(2, 100, 5, 100, 6)), 402, "Response"},
      {"AARP probe over SNAP", SnapFrame(0, 0x80F3, Aarp(3, 100, 5, 0, 0)), 453, "Probe"},
      {"phase 1 NBP", Phase1(1, ShortDdp(2)), 7302, "NBP"},
      {"phase 1 long DDP ATP", Phase1(2, LongDdp(3, 1, 2, 3, 4, 5, 6)), 7503, "ATP"},
      {"phase 1, other LLAP", Phase1(0x81, Bytes{0}), 7000, "AppleTalk"},
      {"phase 2 ZIP", SnapFrame(0x080007, 0x809B, LongDdp(6, 1, 2, 6, 4, 5, 6)), 7106, "ZIP"},
      {"phase 2 AEP", SnapFrame(0x080007, 0x809B, LongDdp(4, 1, 2, 4, 4, 5, 4)), 7104, "AEP"},
      {"phase 2 RTMP", SnapFrame(0x080007, 0x809B, LongDdp(1, 1, 2, 1, 4, 5, 1)), 7101, "RTMP"},
      // DECnet.
      {"DECnet router hello", DecnetRouting(0x0B), 5010, "Router Hello"},
      {"DECnet endnode hello", DecnetRouting(0x0D), 5020, "Endnode Hello"},
      {"DECnet data", DecnetRouting(0x2E), 5050, "Data"},
      {"LAT", EthernetII(0x6004, Bytes(10, 0)), 5200, "LAT"},
      {"MOP", EthernetII(0x6001, Bytes(10, 0)), 5100, "MOP Dump/Load"},
      // 802.3 with LLC and SNAP.
      {"STP configuration", Bpdu(0, 0x00), 211, "Config BPDU"},
      {"STP topology change", Bpdu(0, 0x80), 212, "TCN BPDU"},
      {"RSTP", Bpdu(2, 0x02), 213, "RSTP"},
      {"MSTP", Bpdu(3, 0x02), 214, "MSTP"},
      {"NetBEUI", Ieee8023(Llc(0xF0, 0xF0) + Bytes(10, 0)), 220, "NetBEUI"},
      {"IS-IS", Ieee8023(Llc(0xFE, 0xFE) + Bytes{0x83, 27, 1}), 261, "IS-IS"},
      {"unknown SAP", Ieee8023(Llc(0x06, 0x06) + Bytes(10, 0)), 1, "802.3"},
      {"SNAP HTTP", SnapFrame(0, 0x0800, IPv4(6, Tcp(40000, 80))), 2107, "HTTP"},
      {"SNAP DNS", SnapFrame(0, 0x0800, IPv4(17, Udp(40000, 53))), 2201, "DNS"},
      {"SNAP ICMP", SnapFrame(0, 0x0800, IPv4(1, Icmp(0))), 2011, "Echo Reply"},
      {"SNAP ARP", SnapFrame(0, 0x0806, Arp(1)), 231, "ARP"},
      {"CDP", SnapFrame(0x00000C, 0x2000, Bytes(10, 0)), 232, "CDP"},
      {"SNAP, unknown", SnapFrame(0x123456, 0x0001, Bytes(10, 0)), 230, "SNAP"},
  };
}

}  // namespace

TEST(Classification, MixedSetClassifiesAsExpected) {
  // Loads the application's own tables, so the expected IDs refer to them.
  ASSERT_TRUE(testtables::UseRealTables());
  for (const Case& c : MixedSet()) {
    SCOPED_TRACE(c.what);
    // The two leading zeros are passed as they stand. The length is cast to UInt16, which every
    // frame of the set fits.
    EXPECT_EQ(UTierkeyUtils::GetPacketTierkey(0, 0, c.frame.data(), UInt16(c.frame.size())), c.id);
    // One char more than kMaxNameLength, for the terminating zero.
    char name[UTierkeyUtils::kMaxNameLength + 1];
    EXPECT_TRUE(UTierkeyUtils::GetShortName(c.id, name));
    EXPECT_STREQ(name, c.shortName);
  }
}

TEST(Classification, TablesNameColourAndPlaceTheFamilies) {
  ASSERT_TRUE(testtables::UseRealTables());
  struct Row {
    UInt16 id;
    UInt16 family;
    const char* hierarchical;
    const char* longName;
  };
  const Row rows[] = {
      {1107, 1000, "IP/TCP/HTTP", "Hypertext Transfer Protocol"},
      {2201, 2000, "SNAP/IP/UDP/DNS", "Domain Name System"},
      {8520, 8300, "IPv6/TCP/HTTPS", "HTTP over TLS"},
      {3010, 3000, "IPX/NCP", "NetWare Core Protocol"},
      {3260, 3250, "IPX (raw)/NCP", "NetWare Core Protocol"},
      {3530, 3500, "IPX (LLC)/IPX RIP", "IPX Routing Information Protocol"},
      {4020, 4000, "SNAP/IPX (SNAP)/SAP", "Service Advertising Protocol"},
      {402, 400, "AARP/Response", "AARP Response"},
      {453, 450, "SNAP/AARP/Probe", "AARP Probe"},
      {7106, 7100, "SNAP/DDP/ZIP", "Zone Information Protocol"},
      {7302, 7300, "AppleTalk/DDP (short)/NBP", "Name Binding Protocol"},
      {7503, 7500, "AppleTalk/DDP/ATP", "AppleTalk Transaction Protocol"},
      {5010, 5000, "DECnet/Router Hello", "DECnet Ethernet Router Hello"},
      {5200, 5200, "LAT", "DEC Local Area Transport"},
      {19026, 1000, "IP/UDP/VXLAN/Ethernet/IP/ICMP/Echo Request", "ICMP Echo Request"},
      {12114, 1000, "IP/GRE/ERSPAN II/Ethernet/IP/TCP/SSH", "Secure Shell"},
  };
  // One buffer sized for descriptions is reused for hierarchical and long names, so those must
  // also fit kMaxDescriptionLength.
  char text[UTierkeyUtils::kMaxDescriptionLength + 1];
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_TRUE(UTierkeyUtils::IsDescendentOf(r.id, r.family));
    EXPECT_TRUE(UTierkeyUtils::GetHierarchicalName(r.id, text));
    EXPECT_STREQ(text, r.hierarchical);
    EXPECT_TRUE(UTierkeyUtils::GetLongName(r.id, text));
    EXPECT_STREQ(text, r.longName);
    EXPECT_NE(UTierkeyUtils::GetColor(r.id), 0u);
    EXPECT_TRUE(UTierkeyUtils::GetDescription(r.id, text));
    // Only a description of more than ten characters passes, so an empty or stub text fails.
    EXPECT_GT(std::string(text).size(), 10u);
  }
  EXPECT_EQ(UTierkeyUtils::GetDepth(1107), 4);
  // 1107 sits at depth 4 and its colour is entry 4 of the table. 1015 uses entry 23.
  EXPECT_EQ(UTierkeyUtils::GetColor(1107), UTierkeyUtils::s_ColorTable[4]);
  EXPECT_EQ(UTierkeyUtils::GetColor(1015), UTierkeyUtils::s_ColorTable[23]);  // ICMP's red
  // The families of the address and port layouts are kept apart.
  for (UInt16 family : {400, 450, 1000, 2000, 3000, 3250, 3500, 4000, 5000, 5200, 7100, 7300,
                        7500, 8300}) {
    SCOPED_TRACE(family);
    // Each family is found by SearchHash. The inner loop covers every ordered pair of distinct
    // families, 14 * 13 = 182 checks, so none descends from another in either direction.
    EXPECT_NE(UTierkeyUtils::SearchHash(family), UTierkeyUtils::kNoIndex);
    for (UInt16 other : {400, 450, 1000, 2000, 3000, 3250, 3500, 4000, 5000, 5200, 7100, 7300,
                         7500, 8300}) {
      if (other != family) {
        EXPECT_FALSE(UTierkeyUtils::IsDescendentOf(family, other));
      }
    }
  }
}

// Every frame of the set, cut at every length and with bytes changed at random, classifies
// as the plain walk of the tree's match data does.
TEST(Classification, AgreesWithThePlainWalkOfTheTree) {
  ASSERT_TRUE(testtables::UseRealTables());
  // A fixed seed makes every run change the same bytes, so a failure repeats.
  std::mt19937 random(20261214);
  for (const Case& c : MixedSet()) {
    SCOPED_TRACE(c.what);
    // An ASSERT inside the lambda returns only from the lambda. ASSERT_NO_FATAL_FAILURE around
    // each call stops the test at the first disagreement, with the frame printed.
    auto check = [](const Bytes& f) {
      const UInt16 id = UTierkeyUtils::GetPacketTierkey(0, 0, f.data(), UInt16(f.size()));
      ASSERT_EQ(id, plain::Classify(f)) << ::testing::PrintToString(f);
    };
    // Every prefix from the empty frame, which the plain walk answers with 0, up to the whole
    // frame: size + 1 cuts.
    for (std::size_t cut = 0; cut <= c.frame.size(); ++cut) {
      const Bytes f(c.frame.begin(), c.frame.begin() + std::ptrdiff_t(cut));
      ASSERT_NO_FATAL_FAILURE(check(f));
    }
    for (int round = 0; round < 200; ++round) {
      // Each of the 200 rounds starts from an unchanged copy, so the changes do not pile up across
      // rounds.
      Bytes f = c.frame;
      // One to three bytes of the headers changed: to a random value or a neighbour's.
      for (int n = int(random() % 3); n >= 0; --n) {
        // Positions fall within the first 96 bytes, or the whole frame if it is shorter. The frame
        // must not be empty, since its size is the modulus.
        const std::size_t at = random() % std::min<std::size_t>(f.size(), 96);
        // random() & 1 chooses between a fresh random byte and the old byte with one of its 8 bits
        // flipped.
        f[at] = (random() & 1) != 0 ? UInt8(random()) : UInt8(f[at] ^ (1u << (random() % 8)));
      }
      ASSERT_NO_FATAL_FAILURE(check(f));
    }
  }
}
