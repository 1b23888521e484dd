// Checksums carried inside captured packets: the AppleTalk DDP checksum, the IPv4 header
// checksum and the ICMP, IGMP, TCP and UDP checksums (the last two over the IPv4
// pseudo-header), each giving the stored value and the value the packet should carry;
// and the TCP, UDP and ICMPv6 checksums over the IPv6 pseudo-header; and the CRC-32 of the
// Ethernet frame check sequence. No check reads beyond the length
// it is given: a packet too short for what its headers state is not checked.
#pragma once

#include <array>

#include "platform/toolbox/MacTypes.h"

// The IPv4 pseudo-header, network byte order, summed as six 16-bit words.
struct PseudoIPHeader {
  UInt8 source[4];
  UInt8 destination[4];
  UInt8 zero;
  UInt8 protocol;
  UInt8 length[2];
};
static_assert(sizeof(PseudoIPHeader) == 12);

class UChecksum {
 public:
  // The kinds CheckIPDataChecksum and CheckIPv6DataChecksum report.
  enum : UInt8 { kKindICMP = 1, kKindIGMP = 2, kKindTCP = 3, kKindUDP = 4, kKindICMPv6 = 5 };

  // False when the buffer is too short for the datagram length it states. Otherwise the
  // stored checksum and the checksum of the datagram from offset 4.
  static bool CheckDDPChecksum(const UInt8* ddp, UInt16 length, UInt16* stored, UInt16* computed);
  // False when the buffer is shorter than 12 bytes or than the header length. Equal
  // stored and expected values mean the header verifies.
  static bool CheckIPHeaderChecksum(const UInt8* ip, UInt16 length, UInt16* stored,
                                    UInt16* expected);
  // For whole, unfragmented ICMP, IGMP, TCP and UDP datagrams held completely in the
  // buffer; false for anything else. UDP's checksum covers the UDP length, which must lie
  // between 8 and the IP payload's length.
  static bool CheckIPDataChecksum(const UInt8* ip, UInt16 length, UInt16* stored,
                                  UInt16* expected, UInt8* kind);
  // The same for the TCP, UDP or ICMPv6 message after an IPv6 header and its hop-by-hop,
  // destination options, routing (with no segments left), authentication and atomic
  // fragment (offset 0, no more fragments) headers, the packet held completely in the
  // buffer; false for other fragments and anything else.
  static bool CheckIPv6DataChecksum(const UInt8* ip, UInt16 length, UInt16* stored,
                                    UInt16* expected, UInt8* kind);

  // AppleTalk's checksum: add each byte and rotate left by one; 0 becomes 0xFFFF.
  static UInt16 CalculateDDPChecksum(UInt16 seed, const UInt8* data, UInt16 length);
  // The data include the stored checksum field: 0 when they verify, else the value the
  // field should hold.
  static UInt16 CalculateChecksum16(UInt16 stored, const UInt8* data, UInt16 length);
  static UInt16 CalculateChecksum16(UInt16 stored, const PseudoIPHeader* pseudo, const UInt8* data,
                                    UInt16 length);

  // IEEE 802.3 CRC-32 (reflected, 0xEDB88320), with its four bytes swapped.
  static UInt32 CRC32(const UInt8* data, unsigned long length);

 private:
  static const std::array<UInt32, 256> s_CRCTable;
};
