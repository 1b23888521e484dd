// The tunnel decoders and the frames they carry, the fragment and TCP flag decodes, and the
// field breakdowns of EDNS, router advertisements and DHCP: whole rendered text of
// representative frames, key lines of the rest, and every truncation.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "decode/DecodeFiles.h"
#include "tests/decode/DecodeTestSupport.h"
#include "tests/decode/StockSamples.h"

using namespace decodetest;
using namespace decodesamples;

namespace {

// Frames with correct checksums and frame check sequence.
const std::vector<SSample>& TunnelSamples() {
  // Built on the first call and kept for the rest of the run. Lookups take the first entry whose
  // name matches, so each name must be unique. FromHex skips every character that is not a hex
  // digit, which lets one frame's hex be split across several adjacent string literals.
  static const std::vector<SSample> kSamples = {
    {"vxlan",
     "00112233aabb6655443322110800450000561c46400040110a4f0a0000010a000002c73812b500420000080000000012"
     "34000a00000000020a00000000010800450000241c46400040019d3fc0a80001c0a80002080054351234000161626364"
     "65666768e82a1721"},
    {"gre",
     "00112233aabb66554433221108004500003c1c464000402f0a4b0a0000010a00000200000800450000241c4640004001"
     "9d3fc0a80002c0a8000100005c34123400026162636465666768f06ceb6b"},
    {"grekey",
     "00112233aabb6655443322110800450000501c464000402f0a370a0000010a000002200086dd0000002a60000000000c"
     "3a4020010db800000000000000000000000120010db80000000000000000000000028000456b0007000170696e673e1f"
     "d347"},
    {"erspan1",
     "00112233aabb6655443322110800450000421c464000402f0a450a0000010a000002000088beffffffffffff66554433"
     "2211080600010800060400016655443322110a0000010000000000000a000002f1b79ac6"},
    {"erspan2",
     "00112233aabb6655443322110800450000561c464000402f0a310a0000010a000002100088be0000000510642c070000"
     "00110a00000000020a00000000010800450000241c46400040019d3fc0a80001c0a80002080054351234000161626364"
     "65666768a2af1654"},
    {"erspan3",
     "00112233aabb66554433221108004500007a1c464000402f0a0d0a0000010a000002100022eb00000009206420070001"
     "e2400000003b080000000000000100112233aabb66554433221186dd600000000014114020010db80000000000000000"
     "0000000120010db80000000000000000000000021388003500147d60123401000000000000000000101f4d59"},
    {"geneve",
     "00112233aabb66554433221108004500005a1c46400040110a4b0a0000010a000002cb2017c1004600000100655800ab"
     "cd00010280000a00000000020a00000000010800450000241c46400040019d3fc0a80001c0a800020800543512340001"
     "6162636465666768af818a43"},
    {"tstamp",
     "00112233aabb665544332211d28b000100106553f100000001f40800450000201c46400040010a950a0000010a000002"
     "0800333700010001616263642c5a41b6"},
    {"ipfrag",
     "00112233aabb66554433221108004500002c1c4600b9401149c00a0000010a0000020035c73800000000000000000000"
     "00000000000000000000000072f02eba"},
    {"tcpae",
     "00112233aabb6655443322110800450000281c46400040060a880a0000010a000002c7380050000003e8000007d05110"
     "0400c391000000000000000062d9ec3a"},
    // Tunnels over IPv6, VLAN, PPPoE and two tags; GRE with every option, Geneve with one.
    {"vxlan6",
     "00112233aabb66554433221186dd600000000042114020010db800000000000000000000000120010db8000000000000"
     "000000000002c73812b50042420408000000000064000a00000000020a00000000010800450000241c46400040019d3f"
     "c0a80001c0a8000208005435123400016162636465666768a76570ac"},
    {"gre16vlan",
     "00112233aabb665544332211810000640800450000481c464000402f0a3f0a0000010a000002b000080047ec00000000"
     "001100000002450000241c46400040019d3fc0a80002c0a8000100005c3512340001616263646566676845b0b8bc"},
    {"genevepppoe",
     "00112233aabb665544332211886411000001006000214500005e1c46400040110a470a0000010a000002c73817c1004a"
     "0000020065580000c80001028001deadbeef0a00000000020a00000000010800450000241c46400040019d3fc0a80001"
     "c0a80002080054351234000161626364656667689759eeb6"},
    {"qinqgre6",
     "00112233aabb66554433221188a80064810000c886dd6000000000442f4020010db80000000000000000000000012001"
     "0db8000000000000000000000002200086dd00000007600000000014114020010db80000000000000000000000022001"
     "0db80000000000000000000000019c4000350014f4a7123401000000000000000000d0c15e4a"},
    // Field breakdowns.
    {"dnsedns",
     "00112233aabb6655443322110800450000691c46400040110a3c0a0000010a0000029c400035005507f7beef01200001"
     "000000000001076578616d706c6503636f6d000001000100002904d0000080000025000a000801020304050607080008"
     "000700011800c00002000b0002012c000c000400000000691fd95f"},
    {"dnsede",
     "00112233aabb6655443322110800450000451c46400040110a600a0000020a00000100359c40003108eabeef81850000"
     "00000000000100002904d0000000000012000f00080012706f6c696379000300096e73b71436ff"},
    {"ra",
     "33330000000100112233445586dd6000000000703afffe800000000000000211223344556677ff020000000000000000"
     "00000000000186003c3a40c807080000000000000000010100112233445505010000000005dc07010000000927c00801"
     "000000050708190300000000025820010db80000000000000000000000531f05000000000258076578616d706c650363"
     "6f6d00036c6162076578616d706c65036f7267000000cb653b4b"},
    {"dhcpreq",
     "ffffffffffff0011223344550800450001541c46400040115baac0a80101ffffffff004400430140a6d8010106013903"
     "f32600008000000000000000000000000000c0a801010011223344550000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000638253633501034d0703"
     "6162630264655113010000686f73742e6578616d706c652e636f6d520c01040000000702040a141e28790b080ac0a801"
     "0100c0a801012e01085d0200071a0205dcfffa9d8786"},
  };
  // Returns a reference to the static vector, so the entries and their string pointers stay valid
  // for the whole program.
  return kSamples;
}

// Finds a sample by a linear search on the name. A const char* name is compared with std::string's
// operator==, so it is the text that is compared, not the pointer.
Bytes TunnelSample(const std::string& name) {
  for (const SSample& sample : TunnelSamples()) {
    if (name == sample.m_Name) {
      return FromHex(sample.m_Hex);
    }
  }
  // An unknown name is a non-fatal failure, so the calling test goes on. It then decodes an empty
  // frame instead of stopping.
  ADD_FAILURE() << "no sample " << name;
  return {};
}

// Fixture shared by every test below. A single Library is loaded once per suite and kept in a
// static, while SetUp runs before each test.
class TunnelDecoders : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The folder path joins the SKELVAR_BUNDLE_DIR
  // macro with "/decoders" by adjacent string-literal concatenation.
  static void SetUpTestSuite() {
    sLib = std::make_unique<Library>();
    sLib->LoadFolder(SKELVAR_BUNDLE_DIR "/decoders");
  }
  // Runs after the last test, so the library is released here rather than when static objects are
  // destroyed at program exit.
  static void TearDownTestSuite() { sLib.reset(); }
  // Runs before every test and dereferences sLib, so it depends on SetUpTestSuite having run
  // first.
  void SetUp() override { DcodResetState(sLib->Get()); }

  // Decodes the named sample as a whole Ethernet frame stamped with kSampleTime, with no options
  // and plain text, and returns the result passed through Lines. The packet's pData points into
  // `bytes`, which stays alive until the call returns.
  static std::string Text(const std::string& sample) {
    const Bytes bytes = TunnelSample(sample);
    // Starts the result at 1 so that the check below can pass only if Text writes kDecodeNoErr
    // into it (unless kDecodeNoErr is itself 1).
    DECODE_RESULT result = 1;
    std::string text = sLib->Text(SamplePacket(bytes), 0, kDecodeTextPlain, &result);
    // EXPECT rather than ASSERT, so the text is still returned and compared even when the result
    // is wrong. The sample name is streamed in to say which frame failed.
    EXPECT_EQ(result, kDecodeNoErr) << sample;
    return Lines(text);
  }

  // Owns the decoder library for the whole suite. It is null before SetUpTestSuite runs and after
  // TearDownTestSuite.
  static std::unique_ptr<Library> sLib;
};

// Out-of-class definition that the static member needs; it starts out null.
std::unique_ptr<Library> TunnelDecoders::sLib;

}  // namespace

// Compares the whole rendering, so any change to a label, its padding, the order of fields or the
// layer headings fails this test. The frame length of 104 is the byte count of the sample's hex,
// which SamplePacket stores as both lengths.
TEST_F(TunnelDecoders, VxlanCarriesAnEthernetFrame) {
  // The raw literal is taken byte for byte: the two-space indents and the padding to the value
  // column are part of the expected text. There is no newline after the closing FCS line.
  EXPECT_EQ(Text("vxlan"), R"(Packet Info
  Time:                     11:05:37.250000 04/10/2024
  Frame length:             104
  Flags:                    0x00
Ethernet Type 2
  Destination:              00:11:22:33:AA:BB
  Source:                   66:55:44:33:22:11
  Type:                     0x0800  IPv4
Internet Protocol Version 4
  Version:                  4
  Header length:            5  (20-byte header)
  DSCP:                     0  default
  ECN:                      0  not ECN-capable
  Total length:             86
  Identification:           0x1C46
  Flags:                    0x02  don't fragment
  Fragment offset:          0
  Time to live:             64
  Protocol:                 17  UDP
  Header checksum:          0x0A4F
  Source:                   10.0.0.1
  Destination:              10.0.0.2
User Datagram Protocol
  Source port:              51000
  Destination port:         4789  vxlan
  Length:                   66
  Checksum:                 0x0000  none
Virtual eXtensible Local Area Network
  Flags:                    0x08  network identifier valid
  Reserved:                 0x000000
  Network identifier:       4660
  Reserved:                 0x00
Ethernet Type 2 (tunnelled)
  Destination:              0A:00:00:00:00:02
  Source:                   0A:00:00:00:00:01
  Type:                     0x0800  IPv4
Internet Protocol Version 4
  Version:                  4
  Header length:            5  (20-byte header)
  DSCP:                     0  default
  ECN:                      0  not ECN-capable
  Total length:             36
  Identification:           0x1C46
  Flags:                    0x02  don't fragment
  Fragment offset:          0
  Time to live:             64
  Protocol:                 1  ICMP
  Header checksum:          0x9D3F
  Source:                   192.168.0.1
  Destination:              192.168.0.2
Internet Control Message Protocol
  Type:                     8  echo request
  Code:                     0
  Checksum:                 0x5435
  Identifier:               4660
  Sequence number:          1
  Data:
  abcdefgh          61 62 63 64 65 66 67 68
Frame Check Sequence
  FCS:                      0xE82A1721  correct)");
}

// Full rendering of a GRE packet carrying a sequence number and ERSPAN type III with the platform
// subheader present. It is followed by an inner Ethernet frame over IPv6, UDP and a DNS query with
// no records. The frame is 140 bytes.
TEST_F(TunnelDecoders, ErspanTypeIIIWithPlatformSubheader) {
  // As with the VXLAN test, labels, padding and the order of fields must all match exactly.
  EXPECT_EQ(Text("erspan3"), R"(Packet Info
  Time:                     11:05:37.250000 04/10/2024
  Frame length:             140
  Flags:                    0x00
Ethernet Type 2
  Destination:              00:11:22:33:AA:BB
  Source:                   66:55:44:33:22:11
  Type:                     0x0800  IPv4
Internet Protocol Version 4
  Version:                  4
  Header length:            5  (20-byte header)
  DSCP:                     0  default
  ECN:                      0  not ECN-capable
  Total length:             122
  Identification:           0x1C46
  Flags:                    0x02  don't fragment
  Fragment offset:          0
  Time to live:             64
  Protocol:                 47  GRE
  Header checksum:          0x0A0D
  Source:                   10.0.0.1
  Destination:              10.0.0.2
Generic Routing Encapsulation
  Flags and version:        0x1000  sequence number
  Version:                  0
  Protocol type:            0x22EB  ERSPAN type III
  Sequence number:          9
ERSPAN Type III
  Version:                  2
  VLAN:                     100
  Class of service:         1
  Bad, short or oversized:  0
  Truncated:                0
  Session ID:               7
  Timestamp:                123456
  Security group tag:       0
  Protocol frame:           0
  Frame type:               0
  Hardware ID:              3
  Direction:                1  egress
  Timestamp granularity:    1  100 nanoseconds
  Platform subheader:       1  present
  Platform data:            0x0800000000000001
Ethernet Type 2 (tunnelled)
  Destination:              00:11:22:33:AA:BB
  Source:                   66:55:44:33:22:11
  Type:                     0x86DD  IPv6
Internet Protocol Version 6
  Version:                  6
  DSCP:                     0  default
  ECN:                      0  not ECN-capable
  Flow label:               0x00000000
  Payload length:           20
  Next header:              17  UDP
  Hop limit:                64
  Source:                   2001:0DB8:0000:0000:0000:0000:0000:0001
  Destination:              2001:0DB8:0000:0000:0000:0000:0000:0002
User Datagram Protocol
  Source port:              5000
  Destination port:         53  domain
  Length:                   20
  Checksum:                 0x7D60
Domain Name System
  Transaction ID:           0x1234
  Flags:                    0x0100
    Response:               0  query
    Opcode:                 0  standard query
    Authoritative:          0
    Truncated:              0
    Recursion desired:      1
    Recursion available:    0
    Reserved:               0
    Authentic data:         0
    Checking disabled:      0
    Response code:          0  no error
  Questions:                0
  Answer records:           0
  Authority records:        0
  Additional records:       0
Frame Check Sequence
  FCS:                      0x101F4D59  correct)");
}

// Checks every tunnel sample except vxlan and erspan3, which are covered line by line above. Only
// chosen lines are checked, by substring, so their order and all other lines are free to change.
TEST_F(TunnelDecoders, KeyLinesOfEveryTunnel) {
  // Each expected string includes the label padding, so the column where the value starts is
  // checked as well as the value.
  struct {
    const char* sample;
    std::vector<std::string> lines;
  } cases[] = {
      {"gre",
       {"Generic Routing Encapsulation", "  Flags and version:        0x0000",
        "  Protocol type:            0x0800  IPv4", "  Type:                     0  echo reply",
        "  Source:                   192.168.0.2"}},
      {"grekey",
       {"  Flags and version:        0x2000  key", "  Key:                      0x0000002A",
        "  Next header:              58  ICMPv6", "  Type:                     128  echo request"}},
      {"erspan1",
       {"  Protocol type:            0x88BE  ERSPAN", "ERSPAN Type I", "Ethernet Type 2 (tunnelled)",
        "  Type:                     0x0806  ARP", "  Target protocol address:  10.0.0.2"}},
      {"erspan2",
       {"  Flags and version:        0x1000  sequence number", "  Sequence number:          5",
        "ERSPAN Type II", "  Version:                  1", "  VLAN:                     100",
        "  Session ID:               7", "  Index:                    17",
        "  Destination:              0A:00:00:00:00:02", "  Type:                     8  echo request"}},
      {"vxlan6",
       {"  Next header:              17  UDP", "  Destination port:         4789  vxlan",
        "  Network identifier:       100", "Ethernet Type 2 (tunnelled)",
        "  Source:                   192.168.0.1", "  Type:                     8  echo request"}},
      {"gre16vlan",
       {"  VLAN ID:                  100", "  Protocol:                 47  GRE",
        "  Flags and version:        0xB000  checksum  key  sequence number",
        "  Checksum:                 0x47EC", "  Reserved:                 0x0000",
        "  Key:                      0x00000011",
        "  Sequence number:          2", "  Source:                   192.168.0.2",
        "  Type:                     0  echo reply"}},
      {"genevepppoe",
       {"PPP over Ethernet Session", "  Code:                     0x00  session data",
        "  Session ID:               0x0001", "  PPP protocol:             0x0021  IPv4",
        "  Destination port:         6081  geneve", "  Options length (4 bytes): 2",
        "  ........          01 02 80 01 DE AD BE EF", "Ethernet Type 2 (tunnelled)",
        "  Type:                     8  echo request"}},
      {"qinqgre6",
       {"  VLAN ID:                  100", "  VLAN ID:                  200",
        "  Next header:              47  GRE", "  Protocol type:            0x86DD  IPv6",
        "  Key:                      0x00000007", "  Destination port:         53  domain",
        "  Transaction ID:           0x1234"}},
      {"geneve",
       {"  Destination port:         6081  geneve",
        "Generic Network Virtualization Encapsulation", "  Options length (4 bytes): 1",
        "  Protocol type:            0x6558  transparent Ethernet bridging",
        "  Network identifier:       43981", "  ....              01 02 80 00",
        "Ethernet Type 2 (tunnelled)", "  Type:                     8  echo request"}},
      {"tstamp",
       {"  Type:                     0xD28B  vendor time stamp", "Vendor Time Stamp",
        "  Version:                  0x0010  64-bit", "  Seconds:                  1700000000",
        "  Nanoseconds:              500", "  Type:                     0x0800  IPv4",
        "Internet Control Message Protocol"}},
      {"ipfrag",
       {"  Fragment offset:          185  (byte 1480)", "  Protocol:                 17  UDP",
        "Fragment Data", "  .5.8............  00 35 C7 38 00 00 00 00 00 00 00 00 00 00 00 00"}},
      {"tcpae", {"  Flags:                    0x0110  AE  ACK"}},
      {"dnsedns",
       {"    Type:                   41  OPT (EDNS options)", "    EDNS flags:             0x8000  DNSSEC OK",
        "    Option:                 10  COOKIE", "    Client cookie:          0x0102030405060708",
        "    Option:                 8  client subnet", "    Family:                 1  IPv4",
        "    Source prefix length:   24", "    Scope prefix length:    0",
        "    Address:                192.0.2.0", "    Option:                 11  TCP keepalive",
        "    Timeout (100 ms):       300", "    Option:                 12  padding",
        "    Padding (bytes):        4"}},
      {"dnsede",
       {"    Option:                 15  extended DNS error", "    Info code:              18  prohibited",
        "    Extra text:             policy", "    Option:                 3  NSID (name server identifier)",
        "    Option length:          9  beyond the end of the record", "    Data:                   0x6E73"}},
      {"ra",
       {"  Flags:                    0xC8  managed address configuration  other configuration",
        "    Managed address:        1", "    Home agent:             0",
        "    Router preference:      1  high", "  Option:                   7  advertisement interval",
        "    Interval (ms):          600000", "  Option:                   8  home agent information",
        "    Preference:             5", "    Lifetime (s):           1800",
        "  Option:                   31  DNS search list", "    Domain name:            example.com",
        "    Domain name:            lab.example.org", "    Padding:                0x0000"}},
      {"dhcpreq",
       {"  Flags:                    0x8000  broadcast", "    Broadcast:              1  reply by broadcast",
        "  Option:                   77  user class", "    User class:             abc",
        "    User class:             de", "  Option:                   81  client FQDN",
        "    Flags:                  0x01  server updates", "    Domain name:            host.example.com",
        "    Sub-option:             1  agent circuit ID", "    Value:                  0x0A141E28",
        "  Option:                   121  classless static route", "    Destination prefix:     8",
        "    Destination bytes:      0x0A", "    Router:                 192.168.1.1",
        "    Node type:              0x08  H-node", "    Architecture:           7  x64 UEFI",
        "    Size (bytes):           1500", "  Option:                   255  end"}},
  };
  // For each case, decodes the sample once and then checks three things. Every listed line must
  // appear, the word "incorrect" must appear nowhere, and the frame check sequence must be shown
  // as correct.
  for (const auto& c : cases) {
    const std::string text = Text(c.sample);
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(Contains(text, line)) << c.sample << ": missing \"" << line << "\"\n" << text;
    }
    // Searching for "incorrect" catches a field the decoder flags as incorrect anywhere in the
    // text, not only in the FCS line.
    EXPECT_EQ(text.find("incorrect"), std::string::npos) << c.sample << "\n" << text;
    // Builds the expected FCS line from the last "0x" in the text plus the ten characters that
    // follow it, "0x" and eight hex digits; for vxlan those are 0xE82A1721. The line must then
    // read "  correct" after them. The FCS must be the last hex value in the output, and if no
    // "0x" appears at all, rfind returns npos and substr throws std::out_of_range.
    EXPECT_TRUE(Contains(text, "  FCS:                      " + text.substr(text.rfind("0x"), 10) +
                                   "  correct"))
        << c.sample << "\n" << text;
  }
}

// Every cut of every sample, and damaged copies, decode without error (the sanitizer
// build checks that no read leaves the bytes).
TEST_F(TunnelDecoders, CutAndDamagedFramesStillDecode) {
  // A fixed seed gives the same sequence of damage on every run, since std::mt19937's output is
  // fixed by the standard. A failing round number therefore names the same bytes each time.
  std::mt19937 random(4789);
  // Uses only this file's samples, not the stock frames.
  for (const SSample& sample : TunnelSamples()) {
    const Bytes frame = FromHex(sample.m_Hex);
    // Runs from 0 to the full size inclusive, so both the empty packet and the uncut frame are
    // decoded. A frame of n bytes gives n + 1 cuts.
    for (size_t length = 0; length <= frame.size(); ++length) {
      // Copies only the first `length` bytes, so a decoder that reads past them leaves the
      // vector's data.
      const Bytes cut(frame.begin(), frame.begin() + length);
      DECODE_RESULT result = 1;
      // Produces the tag output of the cut frame with option 0; only the result is checked.
      sLib->Tags(Packet(cut), 0, &result);
      EXPECT_EQ(result, kDecodeNoErr) << sample.m_Name << " cut to " << length;
      // Raises nPacketLength to the uncut size, so the packet claims more bytes than the cut
      // holds. This reaches the decode paths where the stated length and the data held disagree.
      DECODE_PACKET sliced = Packet(cut);
      sliced.nPacketLength = UInt16(frame.size());
      // The second pass asks for byte ranges as well as the text; again only the result is
      // checked, not the text.
      sLib->Text(sliced, kDecodeOptionByteRanges, kDecodeTextPlain, &result);
      EXPECT_EQ(result, kDecodeNoErr) << sample.m_Name << " sliced to " << length;
    }
    // Makes 200 damaged copies of each sample. Damage breaks lengths, type fields and checksums in
    // ways that the clean cuts above never produce.
    for (int round = 0; round < 200; ++round) {
      Bytes damaged = frame;
      // Changes between 1 and 4 bytes per round, since random() % 4 is 0 to 3.
      const int changes = 1 + int(random() % 4);
      for (int i = 0; i < changes; ++i) {
        // Uses a uniform random position, which is never out of range because each sample is
        // nonempty. UInt8 keeps only the low 8 bits of the draw. The same position can be drawn
        // twice and a byte can keep its value, so some rounds may leave the frame unchanged.
        damaged[random() % damaged.size()] = UInt8(random());
      }
      DECODE_RESULT result = 1;
      // Decodes the whole damaged frame at its full size, so only the altered bytes differ from
      // the clean sample.
      sLib->Text(Packet(damaged), kDecodeOptionByteRanges, kDecodeTextPlain, &result);
      EXPECT_EQ(result, kDecodeNoErr) << sample.m_Name << " round " << round;
    }
  }
}
