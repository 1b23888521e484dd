/*
 * Checks UChecksum's Internet, DDP and CRC-32 routines against values computed here.
 * InternetChecksum, Put16, Datagram and ReferenceTransportChecksum work out by hand what the IPv4
 * header, TCP, UDP and ICMP checks should report, starting from one fixed 20-byte header. The
 * Check functions are expected to return false when a buffer cannot be checked. Otherwise they
 * report both the value stored in the packet and the value it should hold. So the tests corrupt a
 * field and confirm that expected stays put while stored follows the bytes.
 */
#include "foundation/UChecksum.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<UInt8>;

// RFC 1071 by the book: one's complement of the one's complement sum.
UInt16 InternetChecksum(const Bytes& data) {
  UInt32 sum = 0;
  // Bytes pair into big-endian words; an odd last byte is the high half of a word whose low half
  // is zero.
  for (std::size_t i = 0; i < data.size(); i += 2) {
    sum += UInt32(data[i]) << 8;
    if (i + 1 < data.size()) {
      sum += data[i + 1];
    }
  }
  // Carries fold back in: 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF, whose complement is 0.
  while (sum > 0xFFFF) {
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return UInt16(~sum);
}

void Put16(Bytes& data, std::size_t at, UInt16 value) {
  data[at] = UInt8(value >> 8);
  data[at + 1] = UInt8(value);
}

// The IPv4 header of the usual worked example (checksum 0xB861), 20 bytes.
Bytes ExampleHeader() {
  return {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
          0xB8, 0x61, 0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0xC7};
}

// An IPv4 datagram carrying the payload with the protocol, total length set.
Bytes Datagram(UInt8 protocol, const Bytes& payload) {
  Bytes ip = ExampleHeader();
  // Byte 9 takes the protocol, and bytes 2 and 3 take the total length of header plus payload; the
  // header checksum bytes stay as they were.
  ip[9] = protocol;
  Put16(ip, 2, UInt16(ip.size() + payload.size()));
  ip.insert(ip.end(), payload.begin(), payload.end());
  return ip;
}

// The checksum a TCP or UDP payload of the datagram should carry (field zeroed first).
UInt16 ReferenceTransportChecksum(const Bytes& ip, std::size_t field) {
  // Bytes 12 to 19 supply both addresses, followed by a zero byte, the protocol and the payload
  // length in two bytes.
  Bytes pseudo(ip.begin() + 12, ip.begin() + 20);
  pseudo.push_back(0);
  pseudo.push_back(ip[9]);
  std::size_t payloadLength = ip.size() - 20;
  pseudo.push_back(UInt8(payloadLength >> 8));
  pseudo.push_back(UInt8(payloadLength));
  Bytes payload(ip.begin() + 20, ip.end());
  // The field is zeroed so the sum ignores whatever value the datagram already carries.
  payload[field] = 0;
  payload[field + 1] = 0;
  pseudo.insert(pseudo.end(), payload.begin(), payload.end());
  return InternetChecksum(pseudo);
}

}  // namespace

TEST(UChecksum, Rfc1071Example) {
  const UInt8 data[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
  // The first argument is the value held in the data's checksum field. These eight bytes hold
  // none, so 0 is passed and the result is their checksum.
  EXPECT_EQ(UChecksum::CalculateChecksum16(0, data, 8), 0x220D);
  const UInt8 verified[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7, 0x22, 0x0D};
  // With the right value appended, the whole sum checks out and the result is 0.
  EXPECT_EQ(UChecksum::CalculateChecksum16(0x220D, verified, 10), 0);
  // A wrong stored value yields the right one.
  const UInt8 wrong[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7, 0x12, 0x34};
  EXPECT_EQ(UChecksum::CalculateChecksum16(0x1234, wrong, 10), 0x220D);
}

TEST(UChecksum, IPHeaderVerifiesAndNamesTheRightValueWhenChanged) {
  Bytes ip = ExampleHeader();
  UInt16 stored = 0;
  UInt16 expected = 0;
  ASSERT_TRUE(UChecksum::CheckIPHeaderChecksum(ip.data(), UInt16(ip.size()), &stored, &expected));
  EXPECT_EQ(stored, 0xB861);
  EXPECT_EQ(expected, 0xB861);

  ip[8] = 0x3F;  // TTL changed
  ASSERT_TRUE(UChecksum::CheckIPHeaderChecksum(ip.data(), UInt16(ip.size()), &stored, &expected));
  EXPECT_NE(expected, stored);
  // Writing expected into bytes 10 and 11 makes the header verify, and its full sum comes to 0.
  Put16(ip, 10, expected);
  ASSERT_TRUE(UChecksum::CheckIPHeaderChecksum(ip.data(), UInt16(ip.size()), &stored, &expected));
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(InternetChecksum(ip), 0);
}

TEST(UChecksum, IPHeaderLongerThanTheBufferIsNotChecked) {
  Bytes ip = ExampleHeader();
  ip[0] = 0x46;  // 24-byte header in 20 bytes
  UInt16 stored = 1;
  UInt16 expected = 2;
  // All three calls must return false: the header asks for more than the buffer holds, the 11-byte
  // buffer does not reach the checksum's second byte at index 11, and the length is 0.
  EXPECT_FALSE(UChecksum::CheckIPHeaderChecksum(ip.data(), UInt16(ip.size()), &stored, &expected));
  Bytes tiny(ip.begin(), ip.begin() + 11);
  tiny[0] = 0x42;
  EXPECT_FALSE(UChecksum::CheckIPHeaderChecksum(tiny.data(), UInt16(tiny.size()), &stored, &expected));
  EXPECT_FALSE(UChecksum::CheckIPHeaderChecksum(ip.data(), 0, &stored, &expected));
}

TEST(UChecksum, TransportChecksumsOverThePseudoHeader) {
  struct Case {
    const char* what;
    UInt8 protocol;
    std::size_t payloadLength;
    std::size_t field;
    UInt8 kind;
  };
  // UDP keeps its checksum at payload offset 6 and TCP at 16; the odd 25-byte TCP payload makes
  // the last byte a padded high half.
  const Case cases[] = {
      {"UDP", 17, 13, 6, UChecksum::kKindUDP},
      {"TCP, odd length", 6, 25, 16, UChecksum::kKindTCP},
      {"TCP, even length", 6, 40, 16, UChecksum::kKindTCP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes payload(c.payloadLength);
    for (std::size_t i = 0; i < payload.size(); ++i) {
      // Bytes vary with position (i * 37 + 11, wrapping at 256), so a dropped or shifted byte
      // changes the sum.
      payload[i] = UInt8(i * 37 + 11);
    }
    if (c.protocol == 17) {
      // UDP's own length field at offset 4 is set to the payload size, since the UDP check sums
      // only up to that length.
      Put16(payload, 4, UInt16(payload.size()));
    }
    Bytes ip = Datagram(c.protocol, payload);
    UInt16 right = ReferenceTransportChecksum(ip, c.field);
    Put16(ip, 20 + c.field, right);
    UInt16 stored = 0;
    UInt16 expected = 0;
    UInt8 kind = 0;
    ASSERT_TRUE(UChecksum::CheckIPDataChecksum(ip.data(), UInt16(ip.size()), &stored, &expected, &kind));
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(stored, right);
    EXPECT_EQ(expected, right);

    // The XOR changes the stored checksum only: stored follows the bytes while expected still
    // names the right value.
    Put16(ip, 20 + c.field, UInt16(right ^ 0x5A5A));
    ASSERT_TRUE(UChecksum::CheckIPDataChecksum(ip.data(), UInt16(ip.size()), &stored, &expected, &kind));
    EXPECT_EQ(stored, UInt16(right ^ 0x5A5A));
    EXPECT_EQ(expected, right);
  }
}

TEST(UChecksum, IcmpChecksumCoversThePayloadOnly) {
  // The checksum field at offset 2 is zero while summing. ICMP has no pseudo-header, so the plain
  // checksum of the message is the right value.
  Bytes echo = {8, 0, 0, 0, 0x12, 0x34, 0x00, 0x01, 'p', 'i', 'n'};
  UInt16 right = InternetChecksum(echo);
  Put16(echo, 2, right);
  Bytes ip = Datagram(1, echo);
  UInt16 stored = 0;
  UInt16 expected = 0;
  UInt8 kind = 0;
  ASSERT_TRUE(UChecksum::CheckIPDataChecksum(ip.data(), UInt16(ip.size()), &stored, &expected, &kind));
  EXPECT_EQ(kind, UChecksum::kKindICMP);
  EXPECT_EQ(stored, right);
  EXPECT_EQ(expected, right);
}

// Each buffer is exactly as long as its contents, so a read past it is caught.
TEST(UChecksum, DatagramsThatCannotBeCheckedAreRefusedWithoutReadingPastThem) {
  Bytes udp = Datagram(17, Bytes(8, 0x11));
  struct Case {
    const char* what;
    Bytes ip;
  };
  std::vector<Case> cases;
  cases.push_back({"seven bytes", Bytes(udp.begin(), udp.begin() + 7)});
  cases.push_back({"header cut short", Bytes(udp.begin(), udp.begin() + 19)});
  {
    Bytes b = udp;
    b[6] = 0x20;  // More Fragments
    cases.push_back({"more fragments", b});
  }
  {
    Bytes b = udp;
    b[7] = 0x01;  // offset 1
    cases.push_back({"fragment offset", b});
  }
  cases.push_back({"total length beyond the buffer", Bytes(udp.begin(), udp.end() - 1)});
  {
    Bytes b = udp;
    b[0] = 0x44;  // 16-byte header
    cases.push_back({"header length below 20", b});
  }
  {
    Bytes b = udp;
    b[0] = 0x4F;  // 60-byte header, more than the total length
    cases.push_back({"header length above total length", b});
  }
  {
    // Each payload from here on is too short for its checksum field: UDP needs 8 bytes, TCP 18 and
    // ICMP 4.
    Bytes b = Datagram(17, Bytes(6, 0x11));
    cases.push_back({"UDP payload without its checksum field", b});
  }
  {
    Bytes b = Datagram(6, Bytes(17, 0x22));
    cases.push_back({"TCP payload without its checksum field", b});
  }
  {
    Bytes b = Datagram(1, Bytes(3, 0x22));
    cases.push_back({"ICMP payload without its checksum field", b});
  }
  cases.push_back({"other protocol", Datagram(50, Bytes(8, 0x33))});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes exact(c.ip);
    exact.shrink_to_fit();
    UInt16 stored = 0;
    UInt16 expected = 0;
    UInt8 kind = 0;
    EXPECT_FALSE(UChecksum::CheckIPDataChecksum(exact.data(), UInt16(exact.size()), &stored, &expected,
                                                &kind));
  }
}

TEST(UChecksum, DDPChecksumFollowsTheStatedLength) {
  Bytes ddp = {0x00, 13, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  UInt16 stored = 0;
  UInt16 computed = 0;
  // The DDP length is the low 10 bits of bytes 0 and 1, and the stored checksum is bytes 2 and 3.
  // The computed value covers the bytes from 4 on, here 13 - 4 = 9.
  ASSERT_TRUE(UChecksum::CheckDDPChecksum(ddp.data(), 13, &stored, &computed));
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(computed, UChecksum::CalculateDDPChecksum(0, ddp.data() + 4, 9));
  // A buffer of 12 is shorter than the stated 13, so nothing is checked.
  EXPECT_FALSE(UChecksum::CheckDDPChecksum(ddp.data(), 12, &stored, &computed));

  ddp[0] = 0x3C;  // hop count bits above the 10-bit length
  ASSERT_TRUE(UChecksum::CheckDDPChecksum(ddp.data(), 13, &stored, &computed));
  ddp[1] = 3;
  ddp[0] = 0;
  // A stated length of 3 does not cover the four bytes before the data, and a one-byte buffer
  // cannot even hold the length.
  EXPECT_FALSE(UChecksum::CheckDDPChecksum(ddp.data(), 13, &stored, &computed));
  EXPECT_FALSE(UChecksum::CheckDDPChecksum(ddp.data(), 1, &stored, &computed));
}

TEST(UChecksum, DDPChecksumAddsAndRotates) {
  const UInt8 data[] = {0x01, 0x80};
  // 0 + 1 = 1, rotated 2; 2 + 0x80 = 0x82, rotated 0x104.
  EXPECT_EQ(UChecksum::CalculateDDPChecksum(0, data, 2), 0x0104);
  const UInt8 top[] = {0xFF};
  // 0x8000 + 0xFF = 0x80FF, rotated 0x01FF.
  EXPECT_EQ(UChecksum::CalculateDDPChecksum(0x8000, top, 1), 0x01FF);
  // With no bytes and a start of 0 the result is 0xFFFF, not 0.
  EXPECT_EQ(UChecksum::CalculateDDPChecksum(0, data, 0), 0xFFFF);
}

TEST(UChecksum, CRC32KnownValues) {
  const char* digits = "123456789";
  EXPECT_EQ(UChecksum::CRC32(reinterpret_cast<const UInt8*>(digits), 9), 0x2639F4CBu);
  // A null pointer with length 0 is accepted and gives 0.
  EXPECT_EQ(UChecksum::CRC32(nullptr, 0), 0u);
  const char* fox = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(UChecksum::CRC32(reinterpret_cast<const UInt8*>(fox), std::strlen(fox)), 0x39A34F41u);
}

// IPv6: the pseudo-header of both addresses, the upper-layer length and the next header,
// found past the extension headers that leave the destination as it stands; fragments,
// routing headers with segments left and packets not held whole are not checked.
TEST(UChecksum, IPv6DataChecksumAfterExtensionHeaders) {
  // fe80::1 to ff02::16, a hop-by-hop header (router alert, PadN) and an ICMPv6 MLDv2
  // report of 20 bytes whose checksum is 0x7012.
  const Bytes hopByHop = {0x3A, 0x00, 0x05, 0x02, 0x00, 0x00, 0x01, 0x00};
  const Bytes report = {0x8F, 0x00, 0x70, 0x12, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00,
                        0x00, 0x00, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // Builds a 40-byte header with the extension type at byte 6 and hop limit 1, then appends the
  // extension header and the report. Bytes 4 and 5 get the length of everything after the first
  // 40.
  auto packet = [&](UInt8 extension, const Bytes& header) {
    Bytes ip = {0x60, 0, 0, 0, 0, 0, extension, 1};
    for (int i = 0; i < 16; ++i) ip.push_back(i == 0 ? 0xFE : i == 1 ? 0x80 : i == 15 ? 0x01 : 0x00);
    for (int i = 0; i < 16; ++i) ip.push_back(i == 0 ? 0xFF : i == 1 ? 0x02 : i == 15 ? 0x16 : 0x00);
    ip.insert(ip.end(), header.begin(), header.end());
    ip.insert(ip.end(), report.begin(), report.end());
    Put16(ip, 4, UInt16(ip.size() - 40));
    return ip;
  };
  Bytes whole = packet(0, hopByHop);
  UInt16 stored = 0;
  UInt16 expected = 0;
  UInt8 kind = 0;
  ASSERT_TRUE(UChecksum::CheckIPv6DataChecksum(whole.data(), UInt16(whole.size()), &stored, &expected, &kind));
  EXPECT_EQ(kind, UChecksum::kKindICMPv6);
  EXPECT_EQ(stored, 0x7012);
  EXPECT_EQ(expected, 0x7012);
  // Raising the last byte by 1 adds 1 to the sum, so its complement drops from 0x7012 to 0x7011.
  whole[whole.size() - 1] ^= 0x01;
  ASSERT_TRUE(UChecksum::CheckIPv6DataChecksum(whole.data(), UInt16(whole.size()), &stored, &expected, &kind));
  EXPECT_EQ(expected, 0x7011) << "the last byte is the low byte of a word";

  Bytes routing = {0x3A, 0x00, 0x00, 0x01, 0, 0, 0, 0};  // segments left 1
  Bytes fragment = {0x3A, 0x00, 0x00, 0x01, 0, 0, 0, 1};  // more fragments
  Bytes later = {0x3A, 0x00, 0x00, 0x08, 0, 0, 0, 1};     // offset 8
  // In the "past the payload" case, the length byte 5 makes the hop-by-hop header (5 + 1) * 8 = 48
  // bytes, more than the 28 bytes that follow the fixed header.
  struct {
    const char* what;
    Bytes ip;
    std::size_t cut;
  } refused[] = {
      {"routing header with a segment left", packet(43, routing), 0},
      {"first fragment", packet(44, fragment), 0},
      {"later fragment", packet(44, later), 0},
      {"one byte missing", packet(0, hopByHop), 1},
      {"extension header past the payload", packet(0, Bytes{0x3A, 0x05, 0, 0, 0, 0, 0, 0}), 0},
      {"no IPv6 header", Bytes(39, 0x60), 0},
  };
  for (auto& c : refused) {
    SCOPED_TRACE(c.what);
    // cut drops that many bytes from the end, so one case is a byte shorter than its payload
    // length states.
    Bytes exact(c.ip.begin(), c.ip.end() - std::ptrdiff_t(c.cut));
    EXPECT_FALSE(UChecksum::CheckIPv6DataChecksum(exact.data(), UInt16(exact.size()), &stored, &expected, &kind));
  }

  // An atomic fragment (offset 0, no more fragments) holds the whole datagram.
  Bytes atomic = packet(44, Bytes{0x3A, 0x00, 0x00, 0x00, 0, 0, 0, 1});
  ASSERT_TRUE(UChecksum::CheckIPv6DataChecksum(atomic.data(), UInt16(atomic.size()), &stored, &expected, &kind));
  EXPECT_EQ(expected, 0x7012);
  atomic[atomic.size() - 1] ^= 0x01;
  ASSERT_TRUE(UChecksum::CheckIPv6DataChecksum(atomic.data(), UInt16(atomic.size()), &stored, &expected, &kind));
  // The change leaves the checksum field untouched, so stored stays 0x7012 while expected follows
  // the changed byte.
  EXPECT_EQ(stored, 0x7012);
  EXPECT_EQ(expected, 0x7011);
}

// UDP's checksum covers the UDP length and its pseudo-header counts that length, whatever
// the IP payload holds after it; a UDP length below 8 or beyond the payload is not checked.
TEST(UChecksum, UdpChecksumCoversTheUdpLength) {
  const Bytes body = {0x11, 0x22, 0x33, 0x44, 0x55};
  // The checksum over the pseudo-header words given and the UDP datagram of the length.
  auto reference = [](UInt32 pseudo, const Bytes& udp, std::size_t length) {
    Bytes data(udp.begin(), udp.begin() + std::ptrdiff_t(length));
    data[6] = 0;
    data[7] = 0;
    for (std::size_t i = 0; i < length; i += 2) {
      pseudo += UInt32(data[i]) << 8 | (i + 1 < length ? data[i + 1] : 0u);
    }
    while (pseudo > 0xFFFF) {
      pseudo = (pseudo & 0xFFFF) + (pseudo >> 16);
    }
    return UInt16(~pseudo);
  };
  struct {
    const char* what;
    bool ipv6;
    std::size_t udpLength;  // the length field; the payload is 8 + 5 + 3 bytes
    bool checked;
  } cases[] = {
      {"IPv4, shorter than the payload", false, 13, true},
      {"IPv4, the whole payload", false, 16, true},
      {"IPv4, below the header", false, 4, false},
      {"IPv4, beyond the payload", false, 300, false},
      {"IPv6, shorter than the payload", true, 13, true},
      {"IPv6, beyond the payload", true, 17, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes udp = {0x04, 0xD2, 0x00, 0x35, 0, 0, 0, 0};
    Put16(udp, 4, UInt16(c.udpLength));
    udp.insert(udp.end(), body.begin(), body.end());
    udp.insert(udp.end(), {0xA5, 0x5A, 0xC3});  // bytes after the UDP datagram
    Bytes ip;
    // The pseudo-header counts protocol 17 and the UDP length field, not the IP payload length;
    // the address words are added below.
    UInt32 pseudo = 17 + UInt32(c.udpLength);
    if (c.ipv6) {
      ip = {0x60, 0, 0, 0, 0, 0, 17, 64};
      for (int i = 0; i < 32; ++i) ip.push_back(UInt8(i == 0 || i == 16 ? 0xFE : i == 1 || i == 17 ? 0x80 : i));
      ip.insert(ip.end(), udp.begin(), udp.end());
      Put16(ip, 4, UInt16(udp.size()));
      // Bytes 8 to 39 hold both IPv6 addresses; for IPv4 they are bytes 12 to 19.
      for (std::size_t i = 8; i < 40; i += 2) pseudo += UInt32(ip[i]) << 8 | ip[i + 1];
    } else {
      ip = Datagram(17, udp);
      for (std::size_t i = 12; i < 20; i += 2) pseudo += UInt32(ip[i]) << 8 | ip[i + 1];
    }
    // The UDP checksum sits 6 bytes into the UDP header after the 40- or 20-byte IP header: 46 or
    // 26.
    const std::size_t field = ip.size() - udp.size() + 6;
    const UInt16 right = c.checked ? reference(pseudo, udp, c.udpLength) : 0x1234;
    UInt16 stored = 0;
    UInt16 expected = 0;
    UInt8 kind = 0;
    auto check = [&] {
      return c.ipv6 ? UChecksum::CheckIPv6DataChecksum(ip.data(), UInt16(ip.size()), &stored, &expected, &kind)
                    : UChecksum::CheckIPDataChecksum(ip.data(), UInt16(ip.size()), &stored, &expected, &kind);
    };
    Put16(ip, field, right);
    // Refused cases end here: a length of 4 is below the 8-byte UDP header, and 300 or 17 exceed
    // the 16 bytes of UDP payload.
    ASSERT_EQ(check(), c.checked);
    if (!c.checked) {
      continue;
    }
    EXPECT_EQ(kind, UChecksum::kKindUDP);
    EXPECT_EQ(expected, right);
    Put16(ip, field, UInt16(right ^ 0x0F0F));
    ASSERT_TRUE(check());
    EXPECT_EQ(stored, UInt16(right ^ 0x0F0F));
    EXPECT_EQ(expected, right);
  }
}
