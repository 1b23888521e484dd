// The stock decoder files: the whole decode of sample frames of every protocol they know.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "decode/CDecodeProc.h"
#include "decode/DecodeFiles.h"
#include "foundation/XMLDoc.h"
#include "foundation/XMLParser.h"
#include "tests/decode/DecodeTestSupport.h"
#include "tests/decode/StockSamples.h"

using namespace decodetest;
using namespace decodesamples;

namespace {

// Fixture shared by every test below. One library of decoders is loaded for the whole suite and
// kept in a static member, and each test decodes through it with the Text helpers, so the load
// cost is paid once.
class StockDecoders : public ::testing::Test {
 protected:
  // Runs once, before the first test. The decoder files come from the decoders folder under the
  // directory named by the bundle macro. Load problems do not stop the suite here;
  // LoadWithoutProblems reports them.
  static void SetUpTestSuite() {
    sLib = std::make_unique<Library>();
    sLib->LoadFolder(SKELVAR_BUNDLE_DIR "/decoders");
  }
  // Runs once, after the last test, and releases the library.
  static void TearDownTestSuite() { sLib.reset(); }
  // Runs before each test. It calls DcodResetState on the library's handle, so a test starts from
  // the state that call leaves, not from what an earlier test's decodes left.
  void SetUp() override { DcodResetState(sLib->Get()); }

  static std::string Text(const DECODE_PACKET& packet, UInt32 options = 0,
                          UInt8 format = kDecodeTextPlain) {
    // The result starts at 1, not kDecodeNoErr. A decode that never writes the result then fails
    // the check below instead of passing.
    DECODE_RESULT result = 1;
    std::string text = sLib->Text(packet, options, format, &result);
    EXPECT_EQ(result, kDecodeNoErr);
    // Only plain text passes through Lines. XHTML and RTF come back exactly as decoded, for the
    // format checks.
    return format == kDecodeTextPlain ? Lines(text) : text;
  }
  static std::string Text(const Bytes& bytes, UInt32 options = 0) {
    // Short form for a sample's bytes: it wraps them with SamplePacket and asks for plain text.
    return Text(SamplePacket(bytes), options);
  }

  static std::unique_ptr<Library> sLib;
};

std::unique_ptr<Library> StockDecoders::sLib;

// Ops that name a decoder, need a global, or show a value at the value column.
bool IsJump(UInt32 code) {
  // Compares the code against each four-letter op name. The cast views each literal, four letters
  // and a closing zero, as the five-character array that DecodeOpCode takes.
  for (const char* jump : {"TEQU", "TNEQ", "TGTE", "TLTE", "TBIT", "TTST", "TLSE", "TNXT", "TSUB"}) {
    if (code == DecodeOpCode(*reinterpret_cast<const char(*)[5]>(jump))) {
      return true;
    }
  }
  return false;
}

// The first nine names are the arithmetic ops of IsArithmetic, and TEQU to TBIT are also jumps.
// One op can therefore fall under more than one check in EveryOpIsWellFormed.
bool NeedsGlobal(UInt32 code) {
  static const char* const kCodes[] = {
      "MOVE", "ANDG", "ORRG", "ADDG", "SUBG", "MULG", "DIVG", "MODG", "NOTG", "GBIT", "GBYT",
      "GWRD", "GLNG", "CEQU", "CNEQ", "CGTE", "CLTE", "CBIT", "SEQU", "SNEQ", "SGTE", "SLTE",
      "SBIT", "TEQU", "TNEQ", "TGTE", "TLTE", "TBIT", "CST#", "TST#", "MARK", "WHOA", "LSTE",
      "LSTZ", "HGLB", "DGLB", "BGLB"};
  for (const char* need : kCodes) {
    if (code == DecodeOpCode(*reinterpret_cast<const char(*)[5]>(need))) {
      return true;
    }
  }
  return false;
}

// Arithmetic ops whose TestGlobalFlag2 is set get an extra range check on their value.
bool IsArithmetic(UInt32 code) {
  for (const char* op : {"MOVE", "ANDG", "ORRG", "ADDG", "SUBG", "MULG", "DIVG", "MODG", "NOTG"}) {
    if (code == DecodeOpCode(*reinterpret_cast<const char(*)[5]>(op))) {
      return true;
    }
  }
  return false;
}

// A DNS query frame's decode ends with its last question (number inQuestion, named inName,
// type A, class IN), the questions of the 64,259 its header claims that the message lacks,
// and then the frame's check sequence, correct.
void ExpectEndsWithQuestion(const std::string& inText, const Bytes& inFrame, std::size_t inQuestion,
                            const std::string& inName) {
  // The expected check sequence is the frame's last four bytes, printed in frame order as eight
  // hex digits. The buffer holds those eight digits and the closing zero.
  const std::size_t length = inFrame.size();
  char fcs[9];
  std::snprintf(fcs, sizeof fcs, "%02X%02X%02X%02X", inFrame[length - 4], inFrame[length - 3],
                inFrame[length - 2], inFrame[length - 1]);
  // The trailing newline keeps the heading of question 3 from matching question 30 or 300.
  const std::string last = "  Question " + std::to_string(inQuestion) + "\n";
  const std::size_t at = inText.find(last);
  // A failed ASSERT here returns only from this helper; the calling test goes on to its next case.
  ASSERT_NE(at, std::string::npos) << length;
  // The whole rest of the text must equal this tail, so the named question must be the last one
  // shown. For inQuestion 3 the missing count is 64259 - 3 = 64256.
  EXPECT_EQ(inText.substr(at + last.size()), "    Name:                   " + inName +
                                                 "\n"
                                                 "    Type:                   1  A (IPv4 address)\n"
                                                 "    Class:                  1  IN (Internet)\n"
                                                 "  Missing questions:        " +
                                                 std::to_string(64259 - inQuestion) +
                                                 "  beyond the end of the message\n"
                                                 "Frame Check Sequence\n"
                                                 "  FCS:                      0x" +
                                                 std::string(fcs) + "  correct")
      << length;
}

}  // namespace

// Each load problem becomes its own failure, with file and line. Then the four entry decoders must
// be found by name, and every loaded decode file must report version 0x01000000.
TEST_F(StockDecoders, LoadWithoutProblems) {
  for (const SDecodeLoadProblem& problem : GetDecodeLoadProblems()) {
    ADD_FAILURE() << problem.m_File << " line " << problem.m_nLine << ": " << problem.m_Text;
  }
  for (const char* entry : {"Ether Main", "Ether Send Main", "Ether Generic", "Ether Dump"}) {
    EXPECT_NE(FindDecoder(entry), nullptr) << entry;
  }
  UInt32 count = 0;
  DcodCountDecodeFiles(sLib->Get(), &count);
  for (UInt32 i = 0; i < count; ++i) {
    DECODE_FILE_INFO info{};
    DcodGetDecodeFileInfo(sLib->Get(), i, &info);
    EXPECT_EQ(info.nVersion, 0x01000000u) << info.szName;
  }
}

// Every op parses, every jump has a decoder to go to, every op that needs a global has
// one, and every label leaves room before the value column.
TEST_F(StockDecoders, EveryOpIsWellFormed) {
  // Walks every decoder location and parses its ops from the first one. Each op is counted and
  // described by file, line and decoder, so a failure points at the source text.
  UInt32 ops = 0;
  for (SInt32 i = 0; i < SInt32(gDecodeLocationArray.GetCount()); ++i) {
    // A copy of the location, so moving its parse offset leaves the global array as it was.
    CDecodePos pos = gDecodeLocationArray[i];
    const CDecodeFile* file = GetDecodeFile(pos.m_nFile);
    ASSERT_NE(file, nullptr);
    std::string decoder(file->m_pText + pos.m_nNameOffset, pos.m_nNameLength);
    pos.m_nParseOffset = pos.m_nFirstOpOffset;
    CDecodeOp op;
    DECODE_RESULT result;
    while ((result = ParseDecodeOp(pos, op)) == kDecodeNoErr) {
      ++ops;
      // The line is found from the op's label when it has one, otherwise from the parse offset
      // reached.
      std::string where = std::string(file->m_szName) + " line " +
                          std::to_string(DecodeTextLineOf(file->m_pText, file->m_nSize,
                                                          UInt32(op.m_pLabel != nullptr
                                                                     ? op.m_pLabel - file->m_pText
                                                                     : pos.m_nParseOffset))) +
                          " in " + decoder;
      char label[256];
      op.CopyLabel(label);
      EXPECT_NE(FindDecodeProc(op.m_nCode), nullptr) << where;
      if (IsJump(op.m_nCode)) {
        EXPECT_NE(FindDecoder(label), nullptr) << where << ": no decoder \"" << label << "\"";
      }
      if (NeedsGlobal(op.m_nCode)) {
        EXPECT_NE(op.GetGlobalIndex(), 0) << where;
      }
      if (IsArithmetic(op.m_nCode) && op.TestGlobalFlag2()) {
        EXPECT_TRUE(op.m_nValue >= 1 && op.m_nValue <= 31) << where;
      }
      // For a labelled op that starts a new line and puts its value at an absolute column, the
      // label must end before that column. A label at column 2 with 24 characters needs a value
      // column of at least 27.
      if ((op.m_nDataFlags & kDecodeOpFlagAbsolute) != 0 && op.HasLabel() &&
          (op.m_nLabelFlags & kDecodeOpFlagNewLine) != 0) {
        EXPECT_LT(op.m_nLabelColumn + op.m_nLabelLength, op.m_nDataColumn) << where << ": " << label;
      }
    }
    // Parsing must stop at the end of the decoder. An op that fails to parse ends the loop with
    // another result and fails here.
    EXPECT_EQ(result, kDecodeEndOfDecoder) << decoder;
  }
  // Guards against a walk that finds no decoders, or stops early, and so checks almost nothing.
  EXPECT_GT(ops, 1000u);
}

// Compares the whole plain decode of the DNS sample, every line and column, so any change in a
// field's label, value or note shows up here.
TEST_F(StockDecoders, DnsResponseWithCompressedNames) {
  EXPECT_EQ(Text(StockSample("dns")), R"(Packet Info
  Time:                     11:05:37.250000 04/10/2024
  Frame length:             113
  Flags:                    0x00
Ethernet Type 2
  Destination:              00:11:22:33:AA:BB
  Source:                   00:00:5E:00:01:01
  Type:                     0x0800  IPv4
Internet Protocol Version 4
  Version:                  4
  Header length:            5  (20-byte header)
  DSCP:                     0  default
  ECN:                      0  not ECN-capable
  Total length:             95
  Identification:           0x1C46
  Flags:                    0x02  don't fragment
  Fragment offset:          0
  Time to live:             64
  Protocol:                 17  UDP
  Header checksum:          0x9AEC
  Source:                   192.168.1.1
  Destination:              192.168.1.10
User Datagram Protocol
  Source port:              53  domain
  Destination port:         51000
  Length:                   75
  Checksum:                 0x65A3
Domain Name System
  Transaction ID:           0x1A2B
  Flags:                    0x8180
    Response:               1  response
    Opcode:                 0  standard query
    Authoritative:          0
    Truncated:              0
    Recursion desired:      1
    Recursion available:    1
    Reserved:               0
    Authentic data:         0
    Checking disabled:      0
    Response code:          0  no error
  Questions:                1
  Answer records:           2
  Authority records:        0
  Additional records:       0
  Question 1
    Name:                   www.example.com
    Type:                   1  A (IPv4 address)
    Class:                  1  IN (Internet)
  Answer 1
    Name:                   www.example.com
    Type:                   5  CNAME (canonical name)
    Class:                  1  IN (Internet)
    Time to live (s):       300
    Data length:            6
    Domain name:            web.example.com
  Answer 2
    Name:                   web.example.com
    Type:                   1  A (IPv4 address)
    Class:                  1  IN (Internet)
    Time to live (s):       300
    Data length:            4
    Address:                93.184.216.34
Frame Check Sequence
  FCS:                      0x9FB0F3AA  correct)");
}

// A TCP header length of 10 words is 40 bytes, so 20 bytes of options follow the fixed header, and
// each option is listed in its order.
TEST_F(StockDecoders, TcpSynWithOptions) {
  EXPECT_EQ(Text(StockSample("tcpsyn")), R"(Packet Info
  Time:                     11:05:37.250000 04/10/2024
  Frame length:             78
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
  Total length:             60
  Identification:           0x1C46
  Flags:                    0x02  don't fragment
  Fragment offset:          0
  Time to live:             64
  Protocol:                 6  TCP
  Header checksum:          0x0A74
  Source:                   10.0.0.1
  Destination:              10.0.0.2
Transmission Control Protocol
  Source port:              51000
  Destination port:         80  http
  Sequence number:          1000
  Acknowledgment number:    0
  Header length:            10  (40-byte header)
  Flags:                    0x0002  SYN
  Window:                   64240
  Checksum:                 0x3D63
  Urgent pointer:           0
  Options:
    Option:                 2  maximum segment size
    MSS:                    1460
    Option:                 4  selective acknowledgment permitted
    Option:                 8  timestamps
    Timestamp value:        12345
    Timestamp echo reply:   0
    Option:                 1  no operation
    Option:                 3  window scale
    Shift count:            7  (multiply by 128)
Frame Check Sequence
  FCS:                      0x5C406FEC  correct)");
}

// 14 bytes of Ethernet header, 28 of ARP and 4 of check sequence leave 64 - 46 = 18 bytes, which
// show as the trailer's padding.
TEST_F(StockDecoders, ArpRequest) {
  EXPECT_EQ(Text(StockSample("arp")), R"(Packet Info
  Time:                     11:05:37.250000 04/10/2024
  Frame length:             64
  Flags:                    0x00
Ethernet Type 2
  Destination:              FF:FF:FF:FF:FF:FF  broadcast
  Source:                   66:55:44:33:22:11
  Type:                     0x0806  ARP
Address Resolution Protocol
  Hardware type:            1  Ethernet
  Protocol type:            0x0800  IPv4
  Hardware address length:  6
  Protocol address length:  4
  Operation:                1  request
  Sender hardware address:  66:55:44:33:22:11
  Sender protocol address:  10.0.0.1
  Target hardware address:  00:00:00:00:00:00
  Target protocol address:  10.0.0.2
Ethernet Trailer
  Padding:                  0x000000000000000000000000000000000000
Frame Check Sequence
  FCS:                      0x799D776C  correct)");
}

// 14 bytes of Ethernet header, 40 of IPv6, the 32-byte payload and 4 of check sequence make the
// 90-byte frame.
TEST_F(StockDecoders, NeighborSolicitation) {
  EXPECT_EQ(Text(StockSample("ns")), R"(Packet Info
  Time:                     11:05:37.250000 04/10/2024
  Frame length:             90
  Flags:                    0x00
Ethernet Type 2
  Destination:              33:33:FF:00:00:02  multicast
  Source:                   00:11:22:33:44:55
  Type:                     0x86DD  IPv6
Internet Protocol Version 6
  Version:                  6
  DSCP:                     0  default
  ECN:                      0  not ECN-capable
  Flow label:               0x00000000
  Payload length:           32
  Next header:              58  ICMPv6
  Hop limit:                255
  Source:                   FE80:0000:0000:0000:0211:2233:4455:6677
  Destination:              FF02:0000:0000:0000:0000:0001:FF00:0002
Internet Control Message Protocol v6
  Type:                     135  neighbor solicitation
  Code:                     0
  Checksum:                 0x46EF
  Reserved:                 0x00000000
  Target address:           FE80:0000:0000:0000:0000:0000:0000:0002
  Option:                   1  source link-layer address
    Length (8 bytes):       1
    Link-layer address:     00:11:22:33:44:55
Frame Check Sequence
  FCS:                      0x6D40983C  correct)");
}

// Each sample's plain decode must hold each listed line somewhere. The lists pick lines that show
// each protocol was reached and its fields named.
TEST_F(StockDecoders, KeyLinesOfEveryProtocol) {
  struct {
    const char* sample;
    std::vector<std::string> lines;
  } cases[] = {
      {"http",
       {"Hypertext Transfer Protocol", "  Request line:             GET /index.html HTTP/1.1",
        "    Host: www.example.com", "    Accept: */*"}},
      {"httpresp",
       {"  Status line:              HTTP/1.1 200 OK", "    Content-Length: 5", "  Body:",
        "  hello             68 65 6C 6C 6F"}},
      {"tls",
       {"Transport Layer Security", "  Record 1", "    Content type:           22  handshake",
        "    Version:                0x0301  TLS 1.0", "    Handshake type:         1  client hello",
        "    Handshake length:       72",
        "    Cipher suite:           0xC02F  TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256",
        "    Server name:            example.com", "    Supported version:      0x0304  TLS 1.3"}},
      {"icmp",
       {"Internet Control Message Protocol", "  Type:                     8  echo request",
        "  Identifier:               4660", "  Sequence number:          1",
        "  abcdefgh          61 62 63 64 65 66 67 68", "Ethernet Trailer"}},
      {"badip", {"  Header checksum:          0x1B91  incorrect, should be 0x0A91"}},
      {"badudp", {"  Checksum:                 0xCC7A  incorrect, should be 0xCD7A"}},
      {"hbh",
       {"Hop-by-Hop Options", "  Option:                   0x05  router alert",
        "  Type:                     143  multicast listener report v2", "  Address record 1",
        "    Multicast address:      FF02:0000:0000:0000:0000:0000:0000:00FB"}},
      {"dhcp",
       {"Dynamic Host Configuration Protocol", "  Flags:                    0x8000  broadcast",
        "  Client hardware address:  00:11:22:33:44:55", "  Server host name:         (not given)",
        "  Magic cookie:             0x63825363  DHCP",
        "    Message type:           1  DHCPDISCOVER", "    Address:                192.168.1.100",
        "    Parameter:              6  domain name server", "    Text:                   host",
        "  Option:                   255  end"}},
      {"ntp",
       {"Network Time Protocol", "  Mode:                     4  server",
        "  Stratum:                  2  secondary reference", "  Precision (log2 s):       -23",
        "  Reference ID:             192.168.1.1", "    Fraction:               0x80000000"}},
      {"vlan",
       {"802.1Q Virtual LAN", "  Priority:                 5  voice", "  VLAN ID:                  100",
        "  Type:                     0x0800  IPv4", "User Datagram Protocol"}},
      {"stp",
       {"IEEE 802.3", "  Length:                   38", "802.2 Logical Link Control",
        "  DSAP:                     0x42  Spanning Tree", "Spanning Tree Protocol",
        "  Root bridge:              00:11:22:33:44:55", "  Hello time (1/256 s):     512"}},
      {"nbp",
       {"Subnetwork Access Protocol", "  Organization code:        0x080007  Apple",
        "Datagram Delivery Protocol", "  Datagram length:          36",
        "  Destination node:         255  broadcast", "  DDP type:                 2  NBP",
        "Name Binding Protocol", "  Function:                 2  lookup", "  Tuple 1",
        "    Type:                   LaserWriter", "    Zone:                   *"}},
      {"aarp",
       {"AppleTalk Address Resolution Protocol", "  Function:                 3  probe",
        "  Sender AppleTalk address: 4660.128"}},
      {"igmp",
       {"  Options:", "    Option:                 0x94  router alert",
        "  Type:                     0x22  version 3 membership report", "  Group record 1",
        "    Record type:            4  change to exclude", "    Source address:         10.0.0.9"}},
  };
  for (const auto& c : cases) {
    std::string text = Text(StockSample(c.sample));
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(Contains(text, line)) << c.sample << ": missing \"" << line << "\"\n" << text;
    }
    // The last "0x" in the text is taken as the start of the check sequence's value; ten
    // characters hold the 0x and eight hex digits. That value must be reported as correct.
    EXPECT_TRUE(Contains(text, "  FCS:                      " + text.substr(text.rfind("0x"), 10) +
                                   "  correct"))
        << c.sample;
    // rfind at position 0 tests for a "bad" prefix. Only those samples may report an incorrect
    // checksum.
    if (std::string(c.sample).rfind("bad", 0) != 0) {
      EXPECT_EQ(text.find("incorrect"), std::string::npos) << c.sample;
    }
  }
}

// Flipping every bit of the last byte makes the stored sequence differ from the computed one: 0x75
// becomes 0x8A.
TEST_F(StockDecoders, FrameCheckSequence) {
  Bytes frame = StockSample("icmp");
  frame.back() ^= 0xFF;
  EXPECT_TRUE(Contains(Text(frame), "  FCS:                      0xE648048A  incorrect, should be 0xE6480475"))
      << Text(frame);
  // A sequence of four zero bytes is reported as not captured instead of incorrect.
  std::fill(frame.end() - 4, frame.end(), 0);
  EXPECT_TRUE(Contains(Text(frame), "  FCS:                      0x00000000  not captured"));

  // A sliced frame has no check sequence, and its payload ends where the bytes end.
  Bytes dns = StockSample("dns");
  DECODE_PACKET sliced = SamplePacket(dns);
  // The capture holds 60 of the sample's 113 bytes, which cuts off the check sequence at the end.
  sliced.nActualLength = 60;
  std::string text = Text(sliced);
  EXPECT_TRUE(Contains(text, "  Captured length:          60")) << text;
  EXPECT_EQ(text.find("Frame Check Sequence"), std::string::npos);
  EXPECT_NE(text.find("Domain Name System"), std::string::npos);
}

TEST_F(StockDecoders, GenericAndSendDecoders) {
  Bytes frame = StockSample("icmp");
  // The generic-only option shows the Ethernet type field as type or length and gives no IPv4
  // decode. It still shows the packet info and the check sequence.
  std::string generic = Text(frame, kDecodeOptionGenericOnly);
  EXPECT_TRUE(Contains(generic, "Packet Info"));
  EXPECT_TRUE(Contains(generic, "  Type or length:           0x0800"));
  EXPECT_EQ(generic.find("Internet Protocol"), std::string::npos);
  EXPECT_TRUE(Contains(generic, "Frame Check Sequence"));

  // With send decoders, the text must begin with the send header, the frame length and the
  // Ethernet header, without the packet info lines. It must still reach ICMP.
  std::string send = Text(frame, kDecodeOptionSendDecoders);
  EXPECT_EQ(send.rfind("Packet to Send\n  Frame length:             64\nEthernet Type 2\n", 0), 0u)
      << send;
  EXPECT_TRUE(Contains(send, "Internet Control Message Protocol"));
}

// Decodes every sample as XHTML and as RTF, with header and footer, both without options and with
// byte ranges and EBCDIC dumps.
TEST_F(StockDecoders, EveryFormatIsWellFormed) {
  for (const SSample& sample : StockSamples()) {
    Bytes bytes = Hex(sample.m_Hex);
    DECODE_PACKET packet = SamplePacket(bytes);
    for (UInt32 options : {0u, UInt32(kDecodeOptionByteRanges | kDecodeOptionEbcdicDumps)}) {
      std::string xhtml = Text(packet, options, kDecodeTextXHTML | kDecodeTextWithHeader | kDecodeTextWithFooter);
      XXMLParser parser;
      try {
        // Only whether parsing throws matters; the returned document is deleted at once.
        delete parser.DoParse(xhtml.data(), long(xhtml.size()));
      } catch (const XParseException& e) {
        ADD_FAILURE() << sample.m_Name << ": XHTML line " << e.GetLine() << " column " << e.GetColumn();
      }
      std::string rtf = Text(packet, options, kDecodeTextRTF | kDecodeTextWithHeader | kDecodeTextWithFooter);
      // RTF groups must balance. A backslash skips the next character so escaped braces are not
      // counted, the depth may never go below zero, and it must end at zero.
      int depth = 0;
      for (size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
          ++i;
        } else if (rtf[i] == '{') {
          ++depth;
        } else if (rtf[i] == '}') {
          --depth;
          ASSERT_GE(depth, 0) << sample.m_Name;
        }
      }
      EXPECT_EQ(depth, 0) << sample.m_Name;
    }
  }
}

// Cut, sliced and damaged frames decode without error and never read outside the bytes
// they have (the sanitizer build checks the reads).
TEST_F(StockDecoders, DamagedFramesStillDecode) {
  // A fixed seed makes the same damage happen on every run, so a failure can be repeated.
  std::mt19937 random(12345);
  for (const SSample& sample : StockSamples()) {
    Bytes frame = Hex(sample.m_Hex);
    // Every prefix of the frame, from empty to whole, is decoded twice: once as tags, and once as
    // text of a packet whose stated length is the full frame while only the prefix is present.
    for (size_t length = 0; length <= frame.size(); ++length) {
      Bytes cut(frame.begin(), frame.begin() + length);
      DECODE_RESULT result = 1;
      sLib->Tags(Packet(cut), 0, &result);
      EXPECT_EQ(result, kDecodeNoErr) << sample.m_Name << " cut to " << length;
      DECODE_PACKET sliced = Packet(cut);
      sliced.nPacketLength = UInt16(frame.size());
      sLib->Text(sliced, kDecodeOptionByteRanges, kDecodeTextPlain, &result);
      EXPECT_EQ(result, kDecodeNoErr) << sample.m_Name << " sliced to " << length;
    }
    // For each sample, 200 copies get one to four bytes overwritten at random places with random
    // values. Each copy must still decode as XHTML with byte ranges.
    for (int round = 0; round < 200; ++round) {
      Bytes damaged = frame;
      int changes = 1 + int(random() % 4);
      for (int i = 0; i < changes; ++i) {
        damaged[random() % damaged.size()] = UInt8(random());
      }
      DECODE_RESULT result = 1;
      sLib->Text(Packet(damaged), kDecodeOptionByteRanges, kDecodeTextXHTML, &result);
      EXPECT_EQ(result, kDecodeNoErr) << sample.m_Name << " round " << round;
    }
  }
}

// The largest frame a packet record holds, full of HTTP header lines (the costliest text
// for the stock decoders, which look at every character), decodes within the limits.
TEST_F(StockDecoders, TheLargestFramesDecodeWithinTheLimits) {
  Bytes frame = StockSample("http");
  // Fifty-four header bytes (14 + 20 + 20) as the frame is built here. Keeping 26 more keeps the
  // request line.
  const std::size_t header = 14 + 20 + 20;
  frame.resize(header + 26);  // up to the end of the request line
  std::string line = "X-Filler: 0123456789012345678901234567890123456789\r\n";
  // Each filler line is 52 bytes. Lines are added while one more still leaves 4 bytes below 65535,
  // and the rest is filled with spaces.
  while (frame.size() + line.size() + 4 <= 65535) {
    frame.insert(frame.end(), line.begin(), line.end());
  }
  frame.resize(65535, ' ');
  // The IPv4 total length counts everything after the 14-byte Ethernet header except the last 4
  // bytes: 65535 - 18 = 65517. It is written big-endian into bytes 16 and 17, as 0xFF and 0xED.
  UInt16 total = UInt16(frame.size() - 14 - 4);
  frame[16] = UInt8(total >> 8);
  frame[17] = UInt8(total);
  DECODE_RESULT result = 1;
  std::string text = sLib->Text(SamplePacket(frame), 0, kDecodeTextPlain, &result);
  EXPECT_EQ(result, kDecodeNoErr);
  EXPECT_NE(text.find("X-Filler: 0123456789"), std::string::npos);
}

// A name may hold 255 bytes with its closing zero. A longer one, in place or followed
// through pointers (one that points back to its own start never ends), is shown up to
// there and marked, and the message goes on after it: every question of the frame is
// shown, and the frame check sequence.
TEST_F(StockDecoders, NamesLongerThan255BytesAreMarkedAndTheMessageGoesOn) {
  // Names in place of 127 and 128 one-character labels (255 and 257 bytes), each followed
  // by a compression pointer to it.
  auto inPlace = [](int labels) {
    // Each one-character label takes two bytes, so 127 labels and the closing zero make 255 bytes.
    // The length adds 5 bytes for zero, type and class, 6 for the pointer question and 4 for the
    // check sequence. So 127 labels give 54 + 35 + 254 + 15 = 358.
    Bytes questions = FirstDnsQuestion();
    for (int i = 0; i < labels; ++i) {
      questions.push_back(1);
      questions.push_back('y');
    }
    const Bytes end = FromHex("00 0001 0001");
    questions.insert(questions.end(), end.begin(), end.end());
    return DnsQueryFrame(questions, FromHex("c02f 0001 0001"), 54 + 35 + 2 * labels + 5 + 6 + 4);
  };
  // Builds the expected name line for 127 one-character labels. The 28-character prefix is the
  // name field's label.
  auto labels127 = [](char c) {
    std::string name(1, c);
    for (int i = 1; i < 127; ++i) {
      name += std::string(".") + c;
    }
    return "    Name:                   " + name;
  };
  const std::string kMark = "  name longer than 255 bytes";
  // Each case gives the frame, the number of the last question shown, how many names carry the
  // mark, and the second question's full name line.
  struct {
    Bytes frame;
    std::size_t questions;
    std::size_t marked;
    std::string secondName;  // the second question's name line
  } cases[] = {
      {inPlace(127), 3, 0, labels127('y')},
      // The third question's name, through a pointer, is marked as well.
      {inPlace(128), 3, 2, labels127('y') + kMark},
      // Its first label is "xx": 126 labels fit.
      {LoopingNameDnsFrame(63208), 9520, 1, "    Name:                   x" + labels127('x').substr(30) + kMark},
  };
  for (const auto& c : cases) {
    const Bytes& frame = c.frame;
    const std::size_t length = frame.size();
    // A decode that keeps following pointers for 20 seconds or more fails here.
    const auto start = std::chrono::steady_clock::now();
    const std::string text = Text(SamplePacket(frame));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << length;
    EXPECT_EQ(text.find("Decode stopped"), std::string::npos) << length;
    std::size_t marks = 0;
    // Counts every occurrence of the mark, searching again from one character past each find.
    for (std::size_t at = text.find(kMark); at != std::string::npos; at = text.find(kMark, at + 1)) {
      ++marks;
    }
    EXPECT_EQ(marks, c.marked) << length;
    const std::string second = "  Question 2\n";
    const std::size_t at2 = text.find(second);
    ASSERT_NE(at2, std::string::npos) << length;
    // One more character than the expected line is compared, so the line must end with a newline
    // right after it.
    EXPECT_EQ(text.substr(at2 + second.size(), c.secondName.size() + 1), c.secondName + "\n") << length;
    // With three questions, the last is the pointer to the second's name. Its expected name is the
    // second name line past its 28-character label, mark included when there is one.
    ExpectEndsWithQuestion(text, frame, c.questions,
                           c.questions == 3 ? c.secondName.substr(28) : "www.mail.eux.west.example.com");
  }
}

// A DNS query claiming 64,259 questions, each after the first a compression pointer to
// the first name: every question the frame holds is shown, however long the frame, and
// the frame check sequence after them.
TEST_F(StockDecoders, ManyCompressedQuestionsDecodeToTheEndOfTheFrame) {
  // Each question after the first is 6 bytes: a two-byte pointer plus two bytes each of type and
  // class. Each length leaves a whole number of them, so 201 gives 1 + 108 / 6 = 19 questions.
  for (std::size_t length : {201u, 24003u, 34359u, 65535u}) {
    const Bytes frame = ManyQuestionsDnsFrame(length);
    const std::string text = Text(SamplePacket(frame));
    // 93 bytes hold the headers, the first question and the check sequence.
    ExpectEndsWithQuestion(text, frame, 1 + (length - 93) / 6, "www.mail.eux.west.example.com");
  }
}

// A question or record that the end of its message cuts (in its name, its fixed fields or
// its data) is marked, and the bytes of it that the message holds are shown in it: no field
// takes bytes from beyond the message, and what follows the message (the frame check
// sequence, or nothing in a frame the capture cut) is shown as it is.
TEST_F(StockDecoders, ACutQuestionOrRecordIsMarkedAndKeepsItsBytes) {
  // Each expected tail is built from these pieces: the name line, the cut marker, and a data line
  // for the raw bytes left.
  const std::string kName = "    Name:                   ";
  const std::string kNoName = "    Name:";  // no label shown before the cut
  const std::string kCut = "  beyond the end of the message\n";
  const std::string kData = "    Data:                   0x";
  const std::string kFull = kName + "www.mail.eux.west.example.com";
  // The same check-sequence section the helper builds, from the frame's last four bytes.
  auto fcs = [](const Bytes& frame) {
    const std::size_t length = frame.size();
    char text[80];
    std::snprintf(text, sizeof text,
                  "Frame Check Sequence\n  FCS:                      0x%02X%02X%02X%02X  correct",
                  frame[length - 4], frame[length - 3], frame[length - 2], frame[length - 1]);
    return std::string(text);
  };
  // Whole frames whose DNS query ends inside a question: the check sequence follows.
  struct {
    // The length is the whole frame's, including its 4-byte check sequence.
    std::size_t length;
    std::string question;  // the heading of the last question
    std::string shown;     // what it shows
  } queries[] = {
      // Inside the first name, in place: the labels up to the cut one, then its bytes.
      {60, "  Question 1\n", kNoName + kCut + kData + "0377\n"},
      {70, "  Question 1\n", kName + "www.mail" + kCut + kData + "036575\n"},
      {88, "  Question 1\n", kFull + kCut},
      // One byte of a compression pointer.
      {100, "  Question 3\n", kNoName + kCut + kData + "C0\n"},
      // The name whole, then none, one, two or three bytes of type and class.
      {101, "  Question 3\n", kFull + kCut},
      {102, "  Question 3\n", kFull + kCut + kData + "00\n"},
      {103, "  Question 3\n", kFull + kCut + kData + "0001\n"},
      {104, "  Question 3\n", kFull + kCut + kData + "000100\n"},
      {24000, "  Question 3986\n", kFull + kCut + kData + "00\n"},
  };
  // rfind takes the last heading, which is where the cut falls. For 24000, 24000 - 93 = 23907 =
  // 3984 × 6 + 3, so question 3986 holds its pointer and one byte of type, shown as data 00.
  for (const auto& c : queries) {
    const Bytes frame = ManyQuestionsDnsFrame(c.length);
    const std::string text = Text(SamplePacket(frame));
    const std::size_t at = text.rfind(c.question);
    ASSERT_NE(at, std::string::npos) << c.length << "\n" << text;
    // The text from the heading on must be exactly what that question shows, followed directly by
    // the check-sequence section.
    EXPECT_EQ(text.substr(at + c.question.size()), c.shown + fcs(frame)) << c.length;
  }

  // A response whose capture ends inside its last answer (an A record): the capture named as
  // what cut it, no padding, no check sequence, the answer's bytes in the answer.
  const std::string kCaptureCut = "  beyond the end of the capture\n";
  // The sample is 113 bytes, so a capture of 109 holds everything but the check sequence.
  const Bytes dns = StockSample("dns");
  const std::string kHead = kName +
                            "web.example.com\n"
                            "    Type:                   1  A (IPv4 address)\n"
                            "    Class:                  1  IN (Internet)\n"
                            "    Time to live (s):       300\n"
                            "    Data length:            4";
  // Counting back from 109, the last answer's four address bytes start at 105 and its ten fixed
  // bytes at 95. So a capture of 96 holds one fixed byte, 104 holds nine (TTL 300 is 0000012C),
  // 105 holds all ten and no data, and 108 holds three address bytes.
  struct {
    UInt16 captured;
    std::string shown;
  } responses[] = {
      {96, kName + "web.example.com" + kCaptureCut + kData + "00"},
      {100, kName + "web.example.com" + kCaptureCut + kData + "0001000100"},
      {104, kName + "web.example.com" + kCaptureCut + kData + "000100010000012C00"},
      {105, kHead + kCaptureCut.substr(0, kCaptureCut.size() - 1)},
      {108, kHead + kCaptureCut + kData + "5DB8D8"},
      {109, kHead + "\n    Address:                93.184.216.34"},
  };
  // nActualLength sets how much was captured. The answer's text must run to the end of the decode,
  // with no padding or check-sequence section after it.
  for (const auto& c : responses) {
    DECODE_PACKET sliced = SamplePacket(dns);
    sliced.nActualLength = c.captured;
    const std::string text = Text(sliced);
    const std::string answer = "  Answer 2\n";
    const std::size_t at = text.find(answer);
    ASSERT_NE(at, std::string::npos) << c.captured << "\n" << text;
    EXPECT_EQ(text.substr(at + answer.size()), c.shown) << c.captured;
  }
}
