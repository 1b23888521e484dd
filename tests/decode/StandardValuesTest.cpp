// The stock decoders show each value as its standard defines it: bridge priorities, coded
// times, NTP control and private messages, impossible IP headers, and checksum verdicts
// (a stored 0 included) on every path that decodes the same protocol.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/decode/DecodeTestSupport.h"
#include "tests/decode/StockSamples.h"

using namespace decodetest;
using decodesamples::FrameCrc;
using decodesamples::SamplePacket;

namespace {

class StandardValues : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sLib = std::make_unique<Library>();
    sLib->LoadFolder(SKELVAR_BUNDLE_DIR "/decoders");
  }
  static void TearDownTestSuite() { sLib.reset(); }
  void SetUp() override { DcodResetState(sLib->Get()); }

  static std::string Text(const DECODE_PACKET& packet) {
    DECODE_RESULT result = 1;
    std::string text = Lines(sLib->Text(packet, 0, kDecodeTextPlain, &result));
    EXPECT_EQ(result, kDecodeNoErr);
    return text;
  }
  static std::string Text(const Bytes& frame) { return Text(SamplePacket(frame)); }

  static std::unique_ptr<Library> sLib;
};

std::unique_ptr<Library> StandardValues::sLib;

void SvPut16(Bytes& b, std::size_t at, unsigned value) {
  b[at] = UInt8(value >> 8);
  b[at + 1] = UInt8(value);
}

unsigned SvGet16(const Bytes& b, std::size_t at) { return unsigned(b[at] << 8 | b[at + 1]); }

// The Internet checksum of the bytes, starting from a partial sum.
unsigned SvChecksum(const Bytes& b, std::size_t from, std::size_t to, unsigned long sum = 0) {
  for (std::size_t i = from; i < to; i += 2) {
    sum += unsigned(b[i] << 8) | (i + 1 < to ? b[i + 1] : 0u);
  }
  while (sum > 0xFFFF) {
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return unsigned(~sum & 0xFFFF);
}

// The offset of the checksum field in a transport header.
std::size_t SvChecksumField(UInt8 protocol) {
  return protocol == 6 ? 16 : protocol == 17 ? 6 : 2;
}

// An IPv4 datagram with correct header and payload checksums (ICMP, IGMP, TCP, UDP).
Bytes SvIpv4(UInt8 protocol, const Bytes& payload) {
  Bytes ip = Hex("4500 0000 1c46 0000 4000 0000 0a000001 0a000002");
  ip[9] = protocol;
  SvPut16(ip, 2, unsigned(20 + payload.size()));
  ip.insert(ip.end(), payload.begin(), payload.end());
  const std::size_t field = 20 + SvChecksumField(protocol);
  if (protocol == 6 || protocol == 17) {
    SvPut16(ip, field, 0);
    unsigned long pseudo = SvGet16(ip, 12) + SvGet16(ip, 14) + SvGet16(ip, 16) + SvGet16(ip, 18) + protocol +
                           payload.size();
    unsigned sum = SvChecksum(ip, 20, ip.size(), pseudo);
    SvPut16(ip, field, protocol == 17 && sum == 0 ? 0xFFFF : sum);
  } else if (protocol == 1 || protocol == 2) {
    SvPut16(ip, field, 0);
    SvPut16(ip, field, SvChecksum(ip, 20, ip.size()));
  }
  SvPut16(ip, 10, SvChecksum(ip, 0, 20));
  return ip;
}

// An IPv6 packet with a correct TCP, UDP or ICMPv6 checksum.
Bytes SvIpv6(UInt8 next, const Bytes& payload) {
  Bytes ip = Hex("6000 0000 0000 0040 fe800000000000000000000000000001 fe800000000000000000000000000002");
  ip[6] = next;
  SvPut16(ip, 4, unsigned(payload.size()));
  ip.insert(ip.end(), payload.begin(), payload.end());
  const std::size_t field = 40 + SvChecksumField(next);
  SvPut16(ip, field, 0);
  unsigned long pseudo = payload.size() + next;
  for (std::size_t i = 8; i < 40; i += 2) {
    pseudo += SvGet16(ip, i);
  }
  unsigned sum = SvChecksum(ip, 40, ip.size(), pseudo);
  SvPut16(ip, field, next == 17 && sum == 0 ? 0xFFFF : sum);
  return ip;
}

// An Ethernet frame (with an 802.1Q tag when asked) of the payload, padded to 60 bytes,
// with its check sequence.
Bytes SvEther(unsigned type, const Bytes& payload, bool tagged = false) {
  Bytes frame = Hex("00112233aabb 665544332211");
  if (tagged) {
    const Bytes tag = Hex("8100 0064");
    frame.insert(frame.end(), tag.begin(), tag.end());
  }
  frame.push_back(UInt8(type >> 8));
  frame.push_back(UInt8(type));
  frame.insert(frame.end(), payload.begin(), payload.end());
  frame.resize(std::max<std::size_t>(frame.size(), 60), 0);
  const std::uint32_t fcs = FrameCrc(frame, frame.size());
  for (int i = 0; i < 4; ++i) {
    frame.push_back(UInt8(fcs >> (8 * i)));
  }
  return frame;
}

// The frame with new bytes at an offset and its check sequence made right again.
Bytes SvPatched(Bytes frame, std::size_t at, const Bytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), frame.begin() + std::ptrdiff_t(at));
  frame.resize(frame.size() - 4);
  const std::uint32_t fcs = FrameCrc(frame, frame.size());
  for (int i = 0; i < 4; ++i) {
    frame.push_back(UInt8(fcs >> (8 * i)));
  }
  return frame;
}

std::string SvHex16(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

const Bytes kSvTcp = Hex("c738 0050 000003e8 00000000 5010 faf0 0000 0000 68656c6c6f");
const Bytes kSvUdp = Hex("04d2 270f 000d 0000 78797a6162");
const Bytes kSvIcmp = Hex("0800 0000 1234 0001 6162636465666768");
const Bytes kSvIcmpv6 = Hex("8000 0000 1234 0001 6162636465666768");
const Bytes kHostName = Hex("0c 04 686f7374");

// An IPv4 datagram whose payload holds a sound UDP datagram of 13 bytes and 3 bytes more.
Bytes SvShortUdp() {
  Bytes ip = SvIpv4(17, kSvUdp);
  for (UInt8 extra : {0xA5, 0x5A, 0xC3}) {
    ip.push_back(extra);
  }
  SvPut16(ip, 2, unsigned(ip.size()));
  SvPut16(ip, 10, 0);
  SvPut16(ip, 10, SvChecksum(ip, 0, 20));
  return ip;
}

}  // namespace

// Each frame is sound but for one checksum field: the damaged field is marked with the
// value it should hold, whatever carries the protocol, and a stored 0 is marked wherever
// 0 does not mean "no checksum".
TEST_F(StandardValues, ChecksumVerdictsOnEveryPath) {
  const Bytes tcp4 = SvIpv4(6, kSvTcp);
  const Bytes udp4 = SvIpv4(17, kSvUdp);
  const Bytes icmp4 = SvIpv4(1, kSvIcmp);
  const Bytes inner = SvIpv4(4, SvIpv4(17, kSvUdp));  // UDP in IPv4 in IPv4
  // UDP of 13 bytes in an IP payload of 16: its checksum covers its own length.
  const Bytes shortUdp = SvShortUdp();
  // UDP behind an atomic fragment header (offset 0, no more fragments).
  Bytes atomic = SvIpv6(17, kSvUdp);
  const Bytes fragment = Hex("11 00 0000 00000001");
  atomic.insert(atomic.begin() + 40, fragment.begin(), fragment.end());
  atomic[6] = 44;
  SvPut16(atomic, 4, SvGet16(atomic, 4) + 8);
  struct {
    const char* name;
    Bytes frame;
    std::size_t field;  // offset of the checksum field in the frame
    Bytes stored;       // what the field is set to
  } cases[] = {
      {"IPv4 header, 0", SvEther(0x800, tcp4), 14 + 10, Hex("0000")},
      {"TCP, 0", SvEther(0x800, tcp4), 14 + 20 + 16, Hex("0000")},
      {"ICMP, 0", SvEther(0x800, icmp4), 14 + 20 + 2, Hex("0000")},
      {"tagged IPv4 header", SvEther(0x800, tcp4, true), 18 + 10, Hex("1234")},
      {"tagged TCP", SvEther(0x800, tcp4, true), 18 + 20 + 16, Hex("1234")},
      {"tagged UDP", SvEther(0x800, udp4, true), 18 + 20 + 6, Hex("1234")},
      {"TCP over IPv6", SvEther(0x86DD, SvIpv6(6, kSvTcp)), 14 + 40 + 16, Hex("1234")},
      {"UDP over IPv6", SvEther(0x86DD, SvIpv6(17, kSvUdp)), 14 + 40 + 6, Hex("1234")},
      {"UDP over IPv6, 0", SvEther(0x86DD, SvIpv6(17, kSvUdp)), 14 + 40 + 6, Hex("0000")},
      {"ICMPv6", SvEther(0x86DD, SvIpv6(58, kSvIcmpv6)), 14 + 40 + 2, Hex("1234")},
      {"inner IPv4 header", SvEther(0x800, inner), 14 + 20 + 10, Hex("1234")},
      {"inner UDP", SvEther(0x800, inner), 14 + 40 + 6, Hex("1234")},
      {"UDP shorter than its IP payload", SvEther(0x800, shortUdp), 14 + 20 + 6, Hex("1234")},
      {"UDP in an atomic IPv6 fragment", SvEther(0x86DD, atomic), 14 + 48 + 6, Hex("1234")},
  };
  for (const auto& c : cases) {
    const std::string sound = Text(c.frame);
    EXPECT_EQ(sound.find("incorrect"), std::string::npos) << c.name << "\n" << sound;
    const unsigned right = SvGet16(c.frame, c.field);
    const std::string text = Text(SvPatched(c.frame, c.field, c.stored));
    const std::string mark = SvHex16(SvGet16(c.stored, 0)) + "  incorrect, should be " + SvHex16(right) + "\n";
    EXPECT_NE(text.find(mark), std::string::npos) << c.name << ": " << mark << text;
    EXPECT_EQ(text.find("none"), std::string::npos) << c.name << "\n" << text;
  }

  // Over IPv4, UDP's 0 is "no checksum".
  const std::string none = Text(SvPatched(SvEther(0x800, udp4), 14 + 20 + 6, Hex("0000")));
  EXPECT_NE(none.find("  Checksum:                 0x0000  none\n"), std::string::npos) << none;
  EXPECT_EQ(none.find("incorrect"), std::string::npos) << none;
}

// A record as the tcpdump-file reader makes it: the frame without its check sequence, the
// packet length counting 4 bytes more. Payload checksums are judged all the same.
TEST_F(StandardValues, ChecksumVerdictsInRecordsOfTcpdumpFiles) {
  struct {
    const char* name;
    Bytes frame;
    std::size_t field;
  } cases[] = {
      {"TCP", SvEther(0x800, SvIpv4(6, kSvTcp)), 14 + 20 + 16},
      {"UDP", SvEther(0x800, SvIpv4(17, kSvUdp)), 14 + 20 + 6},
      {"ICMP", SvEther(0x800, SvIpv4(1, kSvIcmp)), 14 + 20 + 2},
      {"TCP over IPv6", SvEther(0x86DD, SvIpv6(6, kSvTcp)), 14 + 40 + 16},
  };
  for (const auto& c : cases) {
    const unsigned right = SvGet16(c.frame, c.field);
    for (bool damaged : {false, true}) {
      Bytes frame(c.frame.begin(), c.frame.end() - 4);
      if (damaged) {
        SvPut16(frame, c.field, right ^ 0x0101);
      }
      DECODE_PACKET packet = SamplePacket(frame);
      packet.nPacketLength = UInt16(frame.size() + 4);
      const std::string text = Text(packet);
      const std::string mark = "  incorrect, should be " + SvHex16(right);
      EXPECT_EQ(text.find(mark) != std::string::npos, damaged) << c.name << "\n" << text;
      EXPECT_EQ(text.find("Frame Check Sequence"), std::string::npos) << c.name;
    }
  }
}

// The first word of a bridge ID: the priority (in units of 4096) and the system ID
// extension, for the root bridge and for the sending bridge.
TEST_F(StandardValues, BridgePriorityAndSystemIdExtension) {
  struct {
    const char* word;
    const char* priority;
    const char* extension;
  } cases[] = {
      {"8001", "32768  (4096 x 8)", "1"},
      {"7002", "28672  (4096 x 7)", "2"},
      {"0FFF", "0  (4096 x 0)", "4095"},
      {"F000", "61440  (4096 x 15)", "0"},
  };
  for (const auto& root : cases) {
    for (const auto& bridge : cases) {
      const Bytes bpdu = Hex(std::string("0000 00 00 00") + root.word + "001122334455 00000004" +
                             bridge.word + "665544332211 8002 0000 1400 0200 0f00");
      Bytes llc = Hex("424203");
      llc.insert(llc.end(), bpdu.begin(), bpdu.end());
      // To 01:80:C2:00:00:00, with the 802.3 length in place of a type.
      const Bytes frame = SvPatched(SvEther(unsigned(llc.size()), llc), 0, Hex("0180c2000000"));
      const std::string text = Text(frame);
      const std::string expected = std::string("  Root bridge priority:     ") + root.priority +
                                   "\n  System ID extension:      " + root.extension +
                                   "\n  Root bridge:              00:11:22:33:44:55"
                                   "\n  Root path cost:           4"
                                   "\n  Bridge priority:          " +
                                   bridge.priority + "\n  System ID extension:      " + bridge.extension +
                                   "\n  Bridge:                   66:55:44:33:22:11\n";
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
  }
}

// IGMPv3 and MLDv2 queries code their maximum response time and query interval: from 128
// (MLD's response code from 32768) on, a mantissa and an exponent. Older queries keep
// their plain value.
TEST_F(StandardValues, CodedTimesOfQueries) {
  struct {
    unsigned response;   // code
    unsigned interval;   // code
    const char* responseShown;
    const char* intervalShown;
  } igmp[] = {
      {100, 125, "100", "125"},
      {127, 127, "127", "127"},
      {128, 128, "128", "128"},
      {254, 200, "30720", "3072"},
      {255, 255, "31744", "31744"},
  };
  for (const auto& c : igmp) {
    Bytes query = Hex("11 00 0000 00000000 02 00 0000");
    query[1] = UInt8(c.response);
    query[9] = UInt8(c.interval);
    const std::string text = Text(SvEther(0x800, SvIpv4(2, query)));
    char code[32];
    std::snprintf(code, sizeof code, "%u", c.response);
    const std::string response = std::string("  Max response code:        ") + code +
                                 "\n    Max response (1/10 s):  " + c.responseShown + "\n";
    std::snprintf(code, sizeof code, "%u", c.interval);
    const std::string interval = std::string("  Query interval code:      ") + code +
                                 "\n    Query interval (s):     " + c.intervalShown + "\n";
    EXPECT_NE(text.find(response), std::string::npos) << response << text;
    EXPECT_NE(text.find(interval), std::string::npos) << interval << text;
    EXPECT_EQ(text.find("incorrect"), std::string::npos) << text;
  }
  // An IGMPv2 query of 8 bytes: the value itself, in tenths of a second.
  const std::string v2 = Text(SvEther(0x800, SvIpv4(2, Hex("11 fe 0000 00000000"))));
  EXPECT_NE(v2.find("  Max response (1/10 s):    254\n"), std::string::npos) << v2;
  EXPECT_EQ(v2.find("code"), std::string::npos) << v2;

  struct {
    unsigned response;
    const char* shown;
  } mld[] = {
      {1000, "1000"},
      {0x7FFF, "32767"},
      {0x8000, "32768"},
      {0x8123, "35096"},
      {0xFFFF, "8387584"},
  };
  for (const auto& c : mld) {
    Bytes query = Hex("8200 0000 0000 0000 00000000000000000000000000000000 02 7d 0000");
    SvPut16(query, 4, c.response);
    const std::string text = Text(SvEther(0x86DD, SvIpv6(58, query)));
    char code[32];
    std::snprintf(code, sizeof code, "%u", c.response);
    const std::string response = std::string("  Max response code:        ") + code +
                                 "\n    Max response (ms):      " + c.shown + "\n";
    EXPECT_NE(text.find(response), std::string::npos) << response << text;
    EXPECT_NE(text.find("\n    Query interval (s):     125\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("incorrect"), std::string::npos) << text;
  }
  // An MLDv1 query of 24 bytes keeps its delay in milliseconds.
  const std::string v1 = Text(SvEther(0x86DD, SvIpv6(58, Hex("8200 0000 ffff 0000 00000000000000000000000000000000"))));
  EXPECT_NE(v1.find("  Max response delay (ms):  65535\n"), std::string::npos) << v1;
}

// Modes 6 and 7 are control and private messages, not time packets: no leap indicator
// meanings, no stratum, their own headers.
TEST_F(StandardValues, NtpControlAndPrivateMessages) {
  struct {
    const char* message;
    const char* heading;
    std::vector<std::string> lines;
  } cases[] = {
      {"97 00 03 2a 0000 0000 00000000 00000000 00000000", "NTP Private Message",
       {"  Response:                 1  response", "  More:                     0",
        "  Version:                  2", "  Mode:                     7  private message",
        "  Authenticated:            0", "  Sequence:                 0",
        "  Implementation:           3  reference implementation",
        "  Request code:             42  monitor list", "  Error:                    0  none",
        "  Number of items:          0", "  Item size:                0"}},
      {"17 00 03 2a 0000 0000 00000000 00000000 00000000", "NTP Private Message",
       {"  Response:                 0  request", "  Mode:                     7  private message"}},
      {"16 02 0001 0000 0000 0000 0000", "NTP Control Message",
       {"  Leap indicator:           0", "  Version:                  2",
        "  Mode:                     6  control message", "  Response:                 0  command",
        "  Opcode:                   2  read variables", "  Count:                    0"}},
      {"96 02 0001 0000 0000 0000 0000", "NTP Control Message",
       {"  Leap indicator:           2", "  Mode:                     6  control message"}},
  };
  for (const auto& c : cases) {
    const Bytes udp = Hex(std::string("007b 007b 0000 0000") + c.message);
    Bytes datagram = udp;
    SvPut16(datagram, 4, unsigned(udp.size()));
    const std::string text = Text(SvEther(0x800, SvIpv4(17, datagram)));
    EXPECT_TRUE(Contains(text, c.heading)) << text;
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(Contains(text, line)) << line << "\n" << text;
    }
    EXPECT_EQ(text.find("Stratum"), std::string::npos) << text;
    EXPECT_EQ(text.find("seconds"), std::string::npos) << text;
    EXPECT_EQ(text.find("Network Time Protocol"), std::string::npos) << text;
    EXPECT_EQ(text.find("incorrect"), std::string::npos) << text;
  }
}

// A header that cannot be is marked, and nothing is decoded from bytes it cannot hold.
TEST_F(StandardValues, ImpossibleIpHeadersAreMarkedAndEndTheDecode) {
  const Bytes udp4 = SvIpv4(17, kSvUdp);
  auto withHeader = [](Bytes ip, std::size_t at, unsigned value) {
    ip[at] = UInt8(value);
    SvPut16(ip, 10, 0);
    SvPut16(ip, 10, SvChecksum(ip, 0, 20));
    return ip;
  };
  Bytes total19 = udp4;
  SvPut16(total19, 2, 19);
  SvPut16(total19, 10, 0);
  SvPut16(total19, 10, SvChecksum(total19, 0, 20));
  Bytes v6 = SvIpv6(17, kSvUdp);
  v6[0] = 0x00;
  struct {
    const char* name;
    Bytes frame;
    std::string mark;
    bool headerShown;  // the addresses of the header are shown
  } cases[] = {
      {"version 1", SvEther(0x800, withHeader(udp4, 0, 0x15)),
       "  Version:                  1  impossible, should be 4\n", false},
      {"header length 4", SvEther(0x800, withHeader(udp4, 0, 0x44)),
       "  Header length:            4  (16-byte header)  impossible, less than 5\n", false},
      {"header length 0", SvEther(0x800, withHeader(udp4, 0, 0x40)),
       "  Header length:            0  (0-byte header)  impossible, less than 5\n", false},
      {"total length 19", SvEther(0x800, total19),
       "  Total length:             19  impossible, less than the header\n", true},
      {"IPv6 version 0", SvEther(0x86DD, v6), "  Version:                  0  impossible, should be 6\n",
       false},
  };
  for (const auto& c : cases) {
    const std::string text = Text(c.frame);
    EXPECT_NE(text.find(c.mark), std::string::npos) << c.name << "\n" << text;
    EXPECT_EQ(text.find("User Datagram Protocol"), std::string::npos) << c.name << "\n" << text;
    EXPECT_EQ(text.find("Destination:              10.0.0.2") != std::string::npos, c.headerShown)
        << c.name << "\n" << text;
    EXPECT_EQ(text.find("incorrect"), std::string::npos) << c.name << "\n" << text;
    EXPECT_NE(text.find("FCS:"), std::string::npos) << c.name << "\n" << text;
  }
  // The sound frame these come from is decoded to its end.
  const std::string sound = Text(SvEther(0x800, udp4));
  EXPECT_NE(sound.find("User Datagram Protocol"), std::string::npos) << sound;
  EXPECT_EQ(sound.find("impossible"), std::string::npos) << sound;
}

namespace {

// The IPv4 datagram with a new total length and its header checksum made right again.
Bytes SvTotalLength(Bytes ip, unsigned total) {
  SvPut16(ip, 2, total);
  SvPut16(ip, 10, 0);
  SvPut16(ip, 10, SvChecksum(ip, 0, 20));
  return ip;
}

// The bytes with a 16-bit value at an offset.
Bytes SvWith16(Bytes b, std::size_t at, unsigned value) {
  SvPut16(b, at, value);
  return b;
}

}  // namespace

// Each length field is judged by its standard. A total length of 0 over a payload is what a
// sending host with segmentation offload records: the datagram is taken from the frame and
// decoded on. A length that cannot be is marked and what follows it is shown as data, not
// decoded and not taken for the frame's padding; one the capture cut is no such length.
TEST_F(StandardValues, LengthsAreJudgedByTheirStandards) {
  std::string body = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 2000\r\n\r\n";
  body.resize(body.size() + 2000, 'x');
  Bytes http = Hex("0050 c738 00001388 000003e9 5018 01f6 0000 0000");
  http.insert(http.end(), body.begin(), body.end());
  const Bytes tso = SvTotalLength(SvIpv4(6, http), 0);
  // A UDP datagram of 20 bytes to port 53: a DNS header follows its own.
  const Bytes dns = SvIpv4(17, Hex("c738 0035 0014 0000 1a2b 0100 0000 0000 0000 0000"));
  const Bytes udp4 = SvIpv4(17, kSvUdp);
  Bytes offset3 = SvIpv4(6, kSvTcp);
  offset3[20 + 12] = 0x30;
  Bytes offset15 = SvIpv4(6, kSvTcp);
  offset15[20 + 12] = 0xF0;
  // A SYN with 20 bytes of options, captured up to 4 bytes into them.
  const Bytes syn = SvEther(0x800, SvIpv4(6, Hex("c738 0050 000003e8 00000000 a002 faf0 0000 0000"
                                                 "020405b4 0402 080a 00003039 00000000 01 030307")));
  const Bytes synCut(syn.begin(), syn.begin() + 14 + 20 + 20 + 4);
  const Bytes beyond = SvTotalLength(udp4, 1000);
  const Bytes plain = Hex("00112233aabb 665544332211 0800");
  struct {
    const char* name;
    Bytes frame;
    unsigned packetLength;  // the length on the wire, when not the bytes present
    std::vector<std::string> shown;
    std::vector<std::string> absent;
  } cases[] = {
      {"total length 0 over a payload", SvEther(0x800, tso), 0,
       {"  Total length:             0, taken from the frame: segmentation offload\n",
        "Transmission Control Protocol\n", "Hypertext Transfer Protocol\n", "FCS:"},
       {"impossible", "Ethernet Trailer", "\nData\n", "incorrect"}},
      {"total length below the header", SvEther(0x800, SvTotalLength(udp4, 19)), 0,
       {"  Total length:             19  impossible, less than the header\n", "\nData\n", "FCS:"},
       {"User Datagram Protocol", "Ethernet Trailer"}},
      {"total length beyond the frame", SvEther(0x800, beyond), 0,
       {"  Total length:             1000  impossible, more than the frame holds\n", "\nData\n", "FCS:"},
       {"User Datagram Protocol", "Ethernet Trailer"}},
      {"total length beyond the frame, no check sequence recorded",
       [&] { Bytes f = plain; f.insert(f.end(), beyond.begin(), beyond.end()); return f; }(),
       unsigned(14 + beyond.size() + 4),
       {"  Total length:             1000  impossible, more than the frame holds\n", "\nData\n"},
       {"User Datagram Protocol", "Ethernet Trailer"}},
      {"total length the capture cut",
       [&] { Bytes f = plain; f.insert(f.end(), beyond.begin(), beyond.end()); return f; }(),
       14 + 1000 + 4, {"  Total length:             1000\n", "User Datagram Protocol\n"}, {"impossible"}},
      {"version 6 behind the IPv4 type", SvEther(0x800, SvIpv6(17, kSvUdp)), 0,
       {"  Version:                  6  impossible, should be 4\n", "\nData\n", "FCS:"},
       {"Internet Protocol Version 6", "User Datagram Protocol", "Ethernet Trailer"}},
      {"payload length beyond the frame", SvEther(0x86DD, SvWith16(SvIpv6(17, kSvUdp), 4, 200)), 0,
       {"  Payload length:           200  impossible, more than the frame holds\n", "\nData\n", "FCS:"},
       {"User Datagram Protocol", "Ethernet Trailer"}},
      {"TCP header length 3", SvEther(0x800, offset3), 0,
       {"  Header length:            3  (12-byte header)  impossible, less than 5\n", "\nData\n", "FCS:"},
       {"Window:", "Ethernet Trailer"}},
      {"TCP header length beyond the segment", SvEther(0x800, offset15), 0,
       {"  Header length:            15  (60-byte header)  impossible, more than the segment holds\n", "\nData\n",
        "FCS:"},
       {"Window:", "Ethernet Trailer"}},
      {"TCP options the capture cut", synCut, unsigned(syn.size()),
       {"  Header length:            10  (40-byte header)\n", "  Window:"}, {"impossible"}},
      {"UDP length 4", SvEther(0x800, SvWith16(dns, 20 + 4, 4)), 0,
       {"  Length:                   4  impossible, less than 8\n", "\nData\n", "FCS:"},
       {"Domain Name System", "Ethernet Trailer", "incorrect"}},
      {"UDP length beyond the datagram", SvEther(0x800, SvWith16(dns, 20 + 4, 300)), 0,
       {"  Length:                   300  impossible, more than the datagram holds\n", "\nData\n", "FCS:"},
       {"Domain Name System", "Ethernet Trailer", "incorrect"}},
      {"UDP length short of the datagram", SvEther(0x800, SvShortUdp()), 0,
       {"  Length:                   13\n", "\nData\n"},
       {"impossible", "Ethernet Trailer", "incorrect"}},
      {"UDP length within the datagram", SvEther(0x800, dns), 0,
       {"  Length:                   20\n", "Domain Name System\n"}, {"impossible", "\nData\n"}},
  };
  for (const auto& c : cases) {
    DECODE_PACKET packet = SamplePacket(c.frame);
    if (c.packetLength != 0) {
      packet.nPacketLength = UInt16(c.packetLength);
    }
    const std::string text = Text(packet);
    for (const std::string& line : c.shown) {
      EXPECT_NE(text.find(line), std::string::npos) << c.name << ": " << line << "\n" << text;
    }
    for (const std::string& line : c.absent) {
      EXPECT_EQ(text.find(line), std::string::npos) << c.name << ": " << line << "\n" << text;
    }
  }
}

// An 802.1ad service tag is headed as such, before the 802.1Q tag it carries; IGMP version 1
// has an unused byte where version 2 has the maximum response time.
TEST_F(StandardValues, TagsAndFieldsAreNamedByTheirStandards) {
  Bytes stacked = Hex("0064 8100 00c8 0800");
  const Bytes udp4 = SvIpv4(17, kSvUdp);
  stacked.insert(stacked.end(), udp4.begin(), udp4.end());
  struct {
    const char* name;
    Bytes frame;
    std::string shown;
    const char* absent;
  } cases[] = {
      {"802.1ad then 802.1Q", SvEther(0x88A8, stacked),
       "802.1ad Provider Bridging\n  Priority:                 0  best effort\n  Drop eligible:            0\n"
       "  VLAN ID:                  100\n  Type:                     0x8100  802.1Q VLAN\n"
       "802.1Q Virtual LAN\n",
       nullptr},
      {"IGMPv1 report", SvEther(0x800, SvIpv4(2, Hex("12 00 0000 e0000001"))),
       "  Unused:                   0x00\n  Checksum:", "Max response"},
      {"IGMPv1 query", SvEther(0x800, SvIpv4(2, Hex("11 00 0000 00000000"))),
       "  Unused:                   0x00\n  Checksum:", "Max response"},
      {"IGMPv2 query", SvEther(0x800, SvIpv4(2, Hex("11 64 0000 00000000"))),
       "  Max response (1/10 s):    100\n  Checksum:", "Unused"},
  };
  for (const auto& c : cases) {
    const std::string text = Text(c.frame);
    EXPECT_NE(text.find(c.shown), std::string::npos) << c.name << "\n" << text;
    if (c.absent != nullptr) {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << c.name << "\n" << text;
    }
    EXPECT_EQ(text.find("incorrect"), std::string::npos) << c.name << "\n" << text;
  }
}

// An item that runs past its layer's end is marked with what cut it: the capture when the
// frame was sliced there, else the message itself.
TEST_F(StandardValues, CutMarkNamesWhatCutTheItem) {
  const Bytes sample = decodesamples::StockSample("dhcp");
  const std::size_t udpAt = 14 + 20;
  Bytes udp(sample.begin() + std::ptrdiff_t(udpAt), sample.begin() + std::ptrdiff_t(udpAt + SvGet16(sample, udpAt + 4)));
  // The options end with host name "host" (option 12) and the end option.
  const std::size_t hostAt = std::size_t(std::search(udp.begin(), udp.end(), kHostName.begin(), kHostName.end()) - udp.begin());
  ASSERT_LT(hostAt, udp.size());
  struct {
    const char* name;
    UInt8 hostLength;      // the host name option's length
    std::size_t captured;  // bytes captured of the frame (0: all)
    const char* mark;
  } cases[] = {
      {"length past the message", 0x40, 0, "beyond the end of the message"},
      {"capture sliced in the option", 4, 14 + 20 + hostAt + 4, "beyond the end of the capture"},
      {"capture sliced, length past the capture", 0x40, 14 + 20 + hostAt + 4, "beyond the end of the capture"},
  };
  for (const auto& c : cases) {
    Bytes datagram = udp;
    datagram[hostAt + 1] = c.hostLength;
    const Bytes frame = SvEther(0x800, SvIpv4(17, datagram));
    DECODE_PACKET packet = SamplePacket(frame);
    if (c.captured != 0) {
      packet.nActualLength = UInt16(c.captured);
    }
    const std::string text = Text(packet);
    char length[80];
    std::snprintf(length, sizeof length, "    Length:                 %u  %s\n", unsigned(c.hostLength), c.mark);
    EXPECT_NE(text.find(std::string("  Option:                   12  host name\n") + length), std::string::npos)
        << c.name << "\n" << text;
    EXPECT_EQ(text.find("incorrect"), std::string::npos) << c.name << "\n" << text;
  }
}

// The same mark for a message of its own length carried by TCP: the stock decoders with a
// message decoder in place of the choice of application, which marks its message's body.
TEST(StandardValuesCut, TheTcpSegmentOrTheCaptureCutsAMessageOfItsOwnLength) {
  Library::Files files;
  for (const auto& entry : std::filesystem::directory_iterator(SKELVAR_BUNDLE_DIR "/decoders")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (entry.path().filename() == "TCP.dcd") {
      const std::string choice = "TNXT 0 0 0 0 TCP Application;";
      ASSERT_NE(text.find(choice), std::string::npos);
      text.replace(text.find(choice), choice.size(), "TNXT 0 0 0 0 Length Message;");
    }
    files.emplace_back(entry.path().filename().string(), text);
  }
  // Global 24 = where the message says it ends: after its 2-byte length and that many bytes.
  files.emplace_back("Message.dcd",
                     "dcod Length Message;\n"
                     "  TSUB 0 0 0 0 Offset;\n"
                     "  DWRD 0 5 A2 C0 Message length:;\n"
                     "  MOVE 15 98;\n"
                     "  ADDG 2 18;\n"
                     "  ADDG 5 98;\n"
                     "  LABL 0 0 0 C0 Body;\n"
                     "  TSUB 0 0 0 0 Cut Mark;\n");
  Library lib(files);
  struct {
    const char* name;
    unsigned claimed;      // the message's length
    std::size_t captured;  // bytes captured (0: all)
    const char* mark;
  } cases[] = {
      {"longer than the segment", 100, 0, "beyond the end of the TCP segment"},
      {"within the segment", 3, 0, "beyond the end of the message"},
      {"longer than the segment, capture sliced", 100, 14 + 20 + 20 + 4, "beyond the end of the capture"},
  };
  for (const auto& c : cases) {
    Bytes tcp = kSvTcp;
    const Bytes message = Hex("0000 6162636465666768");
    tcp.insert(tcp.end(), message.begin(), message.end());
    SvPut16(tcp, 20 + 5, c.claimed);  // after the 20-byte header and "hello"
    tcp.erase(tcp.begin() + 20, tcp.begin() + 25);
    SvPut16(tcp, 0, 40000);
    SvPut16(tcp, 2, 40001);
    const Bytes frame = SvEther(0x800, SvIpv4(6, tcp));
    DECODE_PACKET packet = SamplePacket(frame);
    if (c.captured != 0) {
      packet.nActualLength = UInt16(c.captured);
    }
    DECODE_RESULT result = 1;
    const std::string text = Lines(lib.Text(packet, 0, kDecodeTextPlain, &result));
    EXPECT_EQ(result, kDecodeNoErr) << c.name;
    EXPECT_NE(text.find(std::string("  Body  ") + c.mark + "\n"), std::string::npos) << c.name << "\n" << text;
    EXPECT_EQ(text.find("incorrect"), std::string::npos) << c.name << "\n" << text;
  }
}

namespace {

// A DNS answer of exactly `size` bytes to a TXT query for example.com: TXT records of up to
// 255 characters and an EDNS0 OPT record offering 4096-byte answers.
Bytes SvDnsAnswer(std::size_t size) {
  Bytes dns = Hex("1a2b 8180 0001 0000 0000 0001 076578616d706c6503636f6d00 0010 0001");
  const Bytes opt = Hex("00 0029 1000 00000000 0000");
  unsigned answers = 0;
  while (dns.size() + opt.size() < size) {
    const std::size_t left = size - dns.size() - opt.size();
    const std::size_t text = std::min<std::size_t>(255, left - 13);  // 13: all of a record but its text
    const Bytes head = Hex("c00c 0010 0001 0000012c");
    dns.insert(dns.end(), head.begin(), head.end());
    dns.push_back(UInt8((text + 1) >> 8));
    dns.push_back(UInt8(text + 1));
    dns.push_back(UInt8(text));
    dns.resize(dns.size() + text, UInt8('a' + answers % 26));
    ++answers;
  }
  dns.insert(dns.end(), opt.begin(), opt.end());
  SvPut16(dns, 6, answers);
  return dns;
}

// A UDP datagram with its length and a checksum over the IPv4 pseudo-header of SvIpv4.
Bytes SvUdpDatagram(unsigned source, unsigned destination, const Bytes& payload) {
  Bytes udp(8, 0);
  SvPut16(udp, 0, source);
  SvPut16(udp, 2, destination);
  SvPut16(udp, 4, unsigned(8 + payload.size()));
  udp.insert(udp.end(), payload.begin(), payload.end());
  const Bytes ip = SvIpv4(17, udp);
  return Bytes(ip.begin() + 20, ip.end());
}

// One IPv4 fragment of a datagram of the protocol: the bytes at `offset`, `more` fragments
// after them.
Bytes SvIpv4Fragment(const Bytes& datagram, std::size_t offset, std::size_t length, bool more,
                     UInt8 protocol = 17) {
  Bytes ip = Hex("4500 0000 1c46 0000 4000 0000 0a000001 0a000002");
  ip[9] = protocol;
  ip.insert(ip.end(), datagram.begin() + std::ptrdiff_t(offset),
            datagram.begin() + std::ptrdiff_t(std::min(datagram.size(), offset + length)));
  SvPut16(ip, 6, unsigned((more ? 0x2000 : 0) | offset / 8));
  return SvTotalLength(ip, unsigned(ip.size()));
}

// One IPv6 fragment of a datagram behind a fragment header.
Bytes SvIpv6Fragment(const Bytes& datagram, std::size_t offset, std::size_t length, bool more) {
  Bytes ip =
      Hex("6000 0000 0000 2c40 fe800000000000000000000000000001 fe800000000000000000000000000002"
          "1100 0000 0000 4d2e");
  SvPut16(ip, 40 + 2, unsigned(offset | (more ? 1 : 0)));
  ip.insert(ip.end(), datagram.begin() + std::ptrdiff_t(offset),
            datagram.begin() + std::ptrdiff_t(std::min(datagram.size(), offset + length)));
  SvPut16(ip, 4, unsigned(ip.size() - 40));
  return ip;
}

// An Ethernet frame of exactly `size` bytes without its check sequence, whose IPv4 total
// length fills it with a TCP segment or a UDP datagram between unassigned ports.
Bytes SvFullFrame(std::size_t size, UInt8 protocol) {
  const std::size_t header = protocol == 6 ? 20 : 8;
  Bytes transport =
      protocol == 6 ? Hex("9c40 9c41 000003e8 00000000 5010 faf0 0000 0000") : Hex("9c40 9c41 0000 0000");
  transport.resize(size - 14 - 20, 0);
  for (std::size_t i = header; i < transport.size(); ++i) {
    transport[i] = UInt8(i * 7);
  }
  if (protocol == 17) {
    SvPut16(transport, 4, unsigned(transport.size()));
  }
  Bytes frame = Hex("00112233aabb 665544332211 0800");
  const Bytes ip = SvIpv4(protocol, transport);
  frame.insert(frame.end(), ip.begin(), ip.end());
  return frame;
}

}  // namespace

// A UDP length in the first fragment of a datagram is the whole datagram's: it may run past
// the fragment, the application is decoded from what the fragment holds and what runs past
// it is marked as cut by the fragment. Without more fragments that length is impossible.
// A record's length at its 16-bit limit may stand for a longer frame: an IP length that
// reaches to or past the record's end is decoded on, and no check sequence is taken from
// the frame's last bytes.
TEST_F(StandardValues, FirstFragmentsAndFramesAtTheRecordLimitDecodeOn) {
  const Bytes dnsUdp = SvUdpDatagram(53, 40000, SvDnsAnswer(1903));
  ASSERT_EQ(dnsUdp.size(), 1911u);
  // An RX call of AFS: its 28-byte header and the call's data, 5700 bytes in all.
  Bytes rx = Hex("5a3b0c1d 80000004 00000001 00000001 00000001 01 01 00 00 0000 0000");
  rx.resize(5700 - 8, 0x42);
  const Bytes rxUdp = SvUdpDatagram(7001, 7000, rx);
  const Bytes synTcp =
      Hex("c738 0050 000003e8 00000000 a002 faf0 0000 0000 020405b4 0402 080a 00003039 00000000 01 030307");
  const std::string dnsLength = "  Length:                   1911";
  const std::string rxLength = "  Length:                   5700";
  const std::string whole = "  the whole datagram's: later fragments hold the rest\n";
  const std::string beyond = "  impossible, more than the datagram holds\n";
  struct Case {
    std::string name;
    Bytes frame;            // the bytes present
    unsigned packetLength;  // the record's length, when not the bytes present
    std::vector<std::string> shown;
    std::vector<std::string> absent;
  };
  std::vector<Case> cases = {
      {"IPv4 first fragment of a DNS answer",
       SvEther(0x800, SvIpv4Fragment(dnsUdp, 0, 1480, true)),
       0,
       {dnsLength + whole, "Domain Name System\n", "beyond the end of the fragment\n", "FCS:"},
       {"impossible", "\nData\n", "beyond the end of the message", "incorrect"}},
      {"IPv4 DNS answer longer than its datagram",
       SvEther(0x800, SvIpv4Fragment(dnsUdp, 0, 1480, false)),
       0,
       {dnsLength + beyond, "\nData\n", "FCS:"},
       {"Domain Name System", "later fragments"}},
      {"IPv4 second fragment of a DNS answer",
       SvEther(0x800, SvIpv4Fragment(dnsUdp, 1480, 1480, false)),
       0,
       {"Fragment Data\n", "FCS:"},
       {"User Datagram Protocol", "impossible"}},
      {"IPv6 first fragment of a DNS answer",
       SvEther(0x86DD, SvIpv6Fragment(dnsUdp, 0, 1448, true)),
       0,
       {dnsLength + whole, "Domain Name System\n", "beyond the end of the fragment\n", "FCS:"},
       {"impossible", "\nData\n", "beyond the end of the message", "incorrect"}},
      {"IPv6 DNS answer longer than its datagram",
       SvEther(0x86DD, SvIpv6Fragment(dnsUdp, 0, 1448, false)),
       0,
       {dnsLength + beyond, "\nData\n", "FCS:"},
       {"Domain Name System", "later fragments"}},
      {"IPv6 second fragment of a DNS answer",
       SvEther(0x86DD, SvIpv6Fragment(dnsUdp, 1448, 1448, true)),
       0,
       {"Fragment Data\n", "FCS:"},
       {"User Datagram Protocol", "impossible"}},
      {"IPv4 first fragment of an RX call",
       SvEther(0x800, SvIpv4Fragment(rxUdp, 0, 1480, true)),
       0,
       {rxLength + whole, "  Destination port:         7000", "  Data:", "FCS:"},
       {"impossible", "\nData\n"}},
      {"IPv4 RX call longer than its datagram",
       SvEther(0x800, SvIpv4Fragment(rxUdp, 0, 1480, false)),
       0,
       {rxLength + beyond, "\nData\n", "FCS:"},
       {"later fragments"}},
      {"IPv6 first fragment of an RX call",
       SvEther(0x86DD, SvIpv6Fragment(rxUdp, 0, 1448, true)),
       0,
       {rxLength + whole, "  Data:", "FCS:"},
       {"impossible", "\nData\n"}},
      // A TCP header whose options the first fragment cuts: the segment goes on after it.
      {"IPv4 first fragment within a TCP header",
       SvEther(0x800, SvIpv4Fragment(synTcp, 0, 32, true, 6)),
       0,
       {"  Header length:            10  (40-byte header)\n", "  Window:",
        "  Options:  beyond the end of the fragment\n    Data:                   0x020405B404020"},
       {"impossible", "Timestamp"}},
      {"IPv4 TCP header longer than its datagram",
       SvEther(0x800, SvIpv4Fragment(synTcp, 0, 32, false, 6)),
       0,
       {"  Header length:            10  (40-byte header)  impossible, more than the segment holds\n"},
       {"  Window:"}},
  };
  const std::string atLimit =
      "  Frame length:             65535  the most a record holds: the frame may be longer\n";
  for (UInt8 protocol : {UInt8(6), UInt8(17)}) {
    const char* layer = protocol == 6 ? "Transmission Control Protocol\n" : "User Datagram Protocol\n";
    for (std::size_t size = 65529; size <= 65535; ++size) {
      // A tcpdump file's record: the check sequence counted in its length, not stored.
      const bool limit = size + 4 > 65535;
      Case file{"file record of " + std::to_string(size) + " bytes, protocol " + std::to_string(protocol),
                SvFullFrame(size, protocol),
                unsigned(std::min<std::size_t>(size + 4, 65535)),
                {layer},
                {}};
      file.absent = {"impossible", "incorrect", "FCS:", "Ethernet Trailer", "beyond the end"};
      if (limit) {
        file.shown.push_back(atLimit);
      }
      cases.push_back(file);
      // What the live adapter keeps: 4 zero bytes for the check sequence after the frame,
      // and at the limit the frame alone, at most the most a sliced record stores.
      Bytes live = SvFullFrame(size, protocol);
      live.resize(size + 4, 0);
      Case kept{"live record of " + std::to_string(size) + " bytes, protocol " + std::to_string(protocol),
                live,
                0,
                {layer},
                {"impossible", "incorrect", "Ethernet Trailer", "beyond the end"}};
      if (size + 4 >= 65535) {
        kept.frame.resize(std::min<std::size_t>(size, 65534));
        kept.packetLength = 65535;
        kept.shown.push_back(atLimit);
        kept.absent.push_back("FCS:");
      } else {
        kept.shown.push_back("  FCS:                      0x00000000  not captured");
      }
      cases.push_back(kept);
    }
    // A frame of 65,549 bytes, as loopback capture and receive offload deliver them.
    Bytes longer = SvFullFrame(65549, protocol);
    longer.resize(65534);
    cases.push_back({"live record of 65549 bytes, protocol " + std::to_string(protocol),
                     longer,
                     65535,
                     {layer, atLimit, "  Captured length:          65534\n"},
                     {"impossible", "FCS:", "Ethernet Trailer"}});
  }
  for (const auto& c : cases) {
    DECODE_PACKET packet = SamplePacket(c.frame);
    if (c.packetLength != 0) {
      packet.nPacketLength = UInt16(c.packetLength);
    }
    const std::string text = Text(packet);
    // The dumps of the long frames shortened to their first and last lines.
    const std::string shown =
        text.size() < 6000 ? text : text.substr(0, 3000) + "...\n" + text.substr(text.size() - 1000);
    for (const std::string& line : c.shown) {
      EXPECT_NE(text.find(line), std::string::npos) << c.name << ": " << line << "\n" << shown;
    }
    for (const std::string& line : c.absent) {
      EXPECT_EQ(text.find(line), std::string::npos) << c.name << ": " << line << "\n" << shown;
    }
  }
}
