// The stock DNS decoders against messages that end early: short headers, record data shorter
// than its fields, messages cut by their own length, and DNS over TCP segments that hold
// one message, part of one, or several.
#include <memory>
#include <string>

#include "tests/decode/DecodeTestSupport.h"
#include "tests/decode/StockSamples.h"

using namespace decodetest;
using decodesamples::FrameCrc;
using decodesamples::FromHex;
using decodesamples::SamplePacket;

namespace {

class DnsDecoder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sDnsLib = std::make_unique<Library>();
    sDnsLib->LoadFolder(SKELVAR_BUNDLE_DIR "/decoders");
  }
  static void TearDownTestSuite() { sDnsLib.reset(); }
  void SetUp() override { DcodResetState(sDnsLib->Get()); }

  static std::string Decode(const Bytes& frame) {
    DECODE_RESULT result = 1;
    std::string text = Lines(sDnsLib->Text(SamplePacket(frame), 0, kDecodeTextPlain, &result));
    EXPECT_EQ(result, kDecodeNoErr);
    return text;
  }

  static std::unique_ptr<Library> sDnsLib;
};

std::unique_ptr<Library> DnsDecoder::sDnsLib;

void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

void AppendWord(Bytes& to, std::size_t word) {
  to.push_back(UInt8(word >> 8));
  to.push_back(UInt8(word));
}

// The 16-bit ones' complement sum of the bytes, added to sum.
UInt32 OnesSum(const Bytes& bytes, std::size_t from, std::size_t count, UInt32 sum = 0) {
  for (std::size_t i = 0; i < count; i += 2) {
    sum += UInt32(bytes[from + i] << 8) | (i + 1 < count ? bytes[from + i + 1] : 0u);
  }
  return sum;
}

UInt16 Fold(UInt32 sum) {
  while (sum >> 16) {
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return UInt16(~sum);
}

enum class ETransport { kUdp, kMdns, kTcp };

// An Ethernet/IPv4 frame from 192.168.1.1 port 53 (5353 both ways for mDNS) carrying the
// payload over UDP (checksum none) or TCP, then the trailer bytes and a correct frame
// check sequence.
Bytes Frame(ETransport transport, const Bytes& payload, const Bytes& trailer) {
  const bool tcp = transport == ETransport::kTcp;
  Bytes frame = FromHex("00112233aabb 665544332211 0800");
  const std::size_t l4 = (tcp ? 20 : 8) + payload.size();
  const Bytes ip = FromHex("4500 0000 1c46 4000 40 00 0000 c0a80101 c0a8010a");
  Append(frame, ip);
  frame[16] = UInt8((20 + l4) >> 8);
  frame[17] = UInt8(20 + l4);
  frame[23] = tcp ? 6 : 17;
  const UInt16 ipSum = Fold(OnesSum(frame, 14, 20));
  frame[24] = UInt8(ipSum >> 8);
  frame[25] = UInt8(ipSum);
  const std::size_t start = frame.size();
  if (tcp) {
    Append(frame, FromHex("0035 c738 00000001 00000001 5018 ffff 0000 0000"));
  } else {
    Append(frame, FromHex(transport == ETransport::kMdns ? "14e9 14e9" : "0035 c738"));
    AppendWord(frame, l4);
    AppendWord(frame, 0);
  }
  Append(frame, payload);
  if (tcp) {
    UInt32 sum = OnesSum(frame, 26, 8) + 6 + UInt32(l4);
    const UInt16 tcpSum = Fold(OnesSum(frame, start, l4, sum));
    frame[start + 16] = UInt8(tcpSum >> 8);
    frame[start + 17] = UInt8(tcpSum);
  }
  Append(frame, trailer);
  const UInt32 fcs = FrameCrc(frame, frame.size());
  for (int i = 0; i < 4; ++i) {
    frame.push_back(UInt8(fcs >> (8 * i)));
  }
  return frame;
}

// One resource record: owner name, type, class, TTL 300, and the data with its length.
Bytes Record(const std::string& owner, UInt16 type, const std::string& data, UInt16 klass = 1) {
  Bytes record = FromHex(owner);
  AppendWord(record, type);
  AppendWord(record, klass);
  Append(record, FromHex("0000012c"));
  const Bytes bytes = FromHex(data);
  AppendWord(record, bytes.size());
  Append(record, bytes);
  return record;
}

// A response of every record type the decoders break down: example.com MX in the question
// at offset 12, nine answers, an SOA and an OPT record with five options.
Bytes Response() {
  Bytes message = FromHex("1a2b 8180 0001 0009 0001 0001  07 6578616d706c65 03 636f6d 00 000f 0001");
  Append(message, Record("c00c", 1, "5db8d822"));
  Append(message, Record("c00c", 0x1c, "20010db8000000000000000000000001"));
  Append(message, Record("03 777777 c00c", 5, "c00c"));
  Append(message, Record("c00c", 0xf, "000a 04 6d61696c c00c"));
  Append(message, Record("c00c", 0x10, "05 68656c6c6f 05 776f726c64"));
  Append(message, Record("04 5f736970 04 5f746370 c00c", 0x21, "000a 0014 13c4 03 737276 c00c"));
  Append(message, Record("c00c", 0xc, "c00c"));
  Append(message, Record("c00c", 0xd, "03 414243 03 444546"));
  Append(message, Record("c00c", 2, "03 6e7331 c00c"));
  Append(message,
         Record("c00c", 6, "03 6e7331 c00c 05 61646d696e c00c 7848e1f1 00000e10 00000384 00093a80 00000e10"));
  // OPT: cookie, client subnet, keepalive, padding, extended error.
  Append(message, FromHex("00 0029 1000 00 00 8000 0037"
                          "000a 0010 0102030405060708 1112131415161718"
                          "0008 0007 0001 18 00 c0a801"
                          "000b 0002 0064"
                          "000c 0004 00000000"
                          "000f 0006 0012 6f6f7073"));
  return message;
}

// An mDNS announcement: a shared PTR record, then SRV, TXT and A records that flush caches.
Bytes MdnsAnnouncement() {
  Bytes message = FromHex("0000 8400 0000 0004 0000 0000");
  Append(message, Record("05 5f68747470 04 5f746370 05 6c6f63616c 00", 0xc, "03 776562 c00c"));
  Append(message, Record("c028", 0x21, "0000 0000 0050 04 686f7374 c017", 0x8001));
  Append(message, Record("c028", 0x10, "06 706174683d2f", 0x8001));
  Append(message, Record("04 686f7374 c017", 1, "c0a80164", 0x8001));
  return message;
}

Bytes Query() {
  return FromHex("1a2c 0100 0001 0000 0000 0000 03 777777 07 6578616d706c65 03 636f6d 00 0001 0001");
}

// The message after its 2-byte length.
Bytes WithLength(const Bytes& message, std::size_t length) {
  Bytes out;
  AppendWord(out, length);
  Append(out, message);
  return out;
}

Bytes WithLength(const Bytes& message) { return WithLength(message, message.size()); }

Bytes Cut(const Bytes& bytes, std::size_t length) { return Bytes(bytes.begin(), bytes.begin() + length); }

bool IsDnsHeading(const std::string& line) {
  return line == "Domain Name System" || line == "DNS over TCP" || line == "Multicast Domain Name System";
}

// The lines of the DNS layers: from the first DNS heading up to the next layer's.
std::string DnsLines(const std::string& text) {
  std::string out;
  bool inDns = false;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string line = text.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line[0] != ' ') {
      if (IsDnsHeading(line)) {
        inDns = true;
      } else if (inDns) {
        break;
      }
    }
    if (inDns) {
      out += line + "\n";
    }
  }
  return out;
}

// The text from the line that starts with `from` to the end.
std::string From(const std::string& text, const std::string& from) {
  const std::size_t at = ("\n" + text).find("\n" + from);
  return at == std::string::npos ? "(no \"" + from + "\" in:)\n" + text : text.substr(at);
}

}  // namespace

// Every message cut at every offset decodes to the same text whatever bytes follow it in the
// frame: no field reads past the message's end.
TEST_F(DnsDecoder, NothingIsReadPastTheMessage) {
  const Bytes trailers[] = {Bytes(16, 0x00), Bytes(16, 0xC0),
                            FromHex("c8 05 41 42 43 44 45 00 01 00 01 00 00 00 00 00")};
  const Bytes response = Response();
  struct {
    const char* name;
    ETransport transport;
    Bytes payload;  // cut at every offset
  } cases[] = {
      {"response", ETransport::kUdp, response},
      {"mDNS", ETransport::kMdns, MdnsAnnouncement()},
      {"query", ETransport::kUdp, Query()},
      {"TCP", ETransport::kTcp, WithLength(response)},
      {"TCP, two messages", ETransport::kTcp,
       [&] {
         Bytes two = WithLength(Query());
         Append(two, WithLength(response));
         return two;
       }()},
      {"TCP, a length shorter than the message", ETransport::kTcp, WithLength(response, 40)},
  };
  for (const auto& c : cases) {
    std::size_t differ = 0;
    for (std::size_t length = 0; length <= c.payload.size(); ++length) {
      const Bytes payload = Cut(c.payload, length);
      const std::string first = DnsLines(Decode(Frame(c.transport, payload, trailers[0])));
      EXPECT_EQ(first.find("Decode stopped"), std::string::npos) << c.name << " " << length;
      for (std::size_t t = 1; t < std::size(trailers); ++t) {
        const std::string other = DnsLines(Decode(Frame(c.transport, payload, trailers[t])));
        if (other != first && ++differ <= 3) {
          ADD_FAILURE() << c.name << " cut to " << length << " bytes, trailer " << t << ":\n"
                        << first << "--- against ---\n"
                        << other;
        }
      }
    }
    EXPECT_EQ(differ, 0u) << c.name;
  }
}

namespace {

// A message and the lines its decode ends with, from the line that starts with `from` to
// the end of the DNS layers; the frame check sequence follows them, correct.
struct SEnding {
  const char* name;
  ETransport transport;
  Bytes payload;
  const char* from;
  std::string lines;
};

void ExpectEndings(const std::vector<SEnding>& cases, std::string (*decode)(const Bytes&)) {
  for (const SEnding& c : cases) {
    const std::string text = decode(Frame(c.transport, c.payload, Bytes(16, 0xC0)));
    EXPECT_EQ(From(DnsLines(text), c.from), c.lines) << c.name;
    EXPECT_NE(text.find("\nFrame Check Sequence\n  FCS:"), std::string::npos) << c.name;
    EXPECT_TRUE(text.ends_with("  correct")) << c.name;
  }
}

// Header counts, then records.
Bytes Message(const std::string& header, std::initializer_list<Bytes> records) {
  Bytes message = FromHex(header);
  for (const Bytes& record : records) {
    Append(message, record);
  }
  return message;
}

}  // namespace

// Record data shorter than the fields of its type: the fields it lacks are named and marked,
// the bytes it holds shown, and the message goes on after the record.
TEST_F(DnsDecoder, ARecordsDataLengthBoundsItsFields) {
  const Bytes a = Record("00", 1, "c0a80101");
  const std::vector<SEnding> cases = {
      {"MX of 1 byte", ETransport::kUdp, Message("1a2b 8180 0000 0001 0000 0000", {Record("00", 0xf, "11")}),
       "    Data length:",
       "    Data length:            1\n"
       "    Preference:  beyond the end of the record\n"
       "    Data:                   0x11\n"},
      {"MX of 1 byte, then an A record", ETransport::kUdp,
       Message("1a2b 8180 0000 0002 0000 0000", {Record("00", 0xf, "11"), a}), "    Preference:",
       "    Preference:  beyond the end of the record\n"
       "    Data:                   0x11\n"
       "  Answer 2\n"
       "    Name:                   <root>\n"
       "    Type:                   1  A (IPv4 address)\n"
       "    Class:                  1  IN (Internet)\n"
       "    Time to live (s):       300\n"
       "    Data length:            4\n"
       "    Address:                192.168.1.1\n"},
      {"MX whose name runs past the data", ETransport::kUdp,
       Message("1a2b 8180 0000 0001 0000 0000", {Record("00", 0xf, "000a 04 6d61")}), "    Data length:",
       "    Data length:            5\n"
       "    Preference:             10\n"
       "    Mail exchange:  beyond the end of the record\n"
       "    Data:                   0x046D61\n"},
      {"SRV of 2 bytes", ETransport::kUdp,
       Message("1a2b 8180 0000 0001 0000 0000", {Record("00", 0x21, "1111")}), "    Data length:",
       "    Data length:            2\n"
       "    Priority:               4369\n"
       "    Weight:  beyond the end of the record\n"},
      {"SRV of 5 bytes", ETransport::kUdp,
       Message("1a2b 8180 0000 0001 0000 0000", {Record("00", 0x21, "1111 2222 33")}), "    Weight:",
       "    Weight:                 8738\n"
       "    Port:  beyond the end of the record\n"
       "    Data:                   0x33\n"},
      {"SOA of its names only", ETransport::kUdp,
       Message("1a2b 8180 0000 0000 0001 0000", {Record("00", 6, "00 00")}), "    Data length:",
       "    Data length:            2\n"
       "    Primary server:         <root>\n"
       "    Responsible mailbox:    <root>\n"
       "    Serial number:  beyond the end of the record\n"},
      {"SOA without its last field", ETransport::kUdp,
       Message("1a2b 8180 0000 0000 0001 0000",
               {Record("00", 6, "00 00 11111111 22222222 33333333 44444444 55")}),
       "    Expire limit (s):",
       "    Expire limit (s):       1145324612\n"
       "    Minimum TTL (s):  beyond the end of the record\n"
       "    Data:                   0x55\n"},
      {"TXT whose length byte runs past the data", ETransport::kUdp,
       Message("1a2b 8180 0000 0002 0000 0000", {Record("00", 0x10, "02 6869 c8 4142"), a}),
       "    Data length:",
       "    Data length:            6\n"
       "    Text:                   hi\n"
       "    Text:  beyond the end of the record\n"
       "    Data:                   0xC84142\n"
       "  Answer 2\n"
       "    Name:                   <root>\n"
       "    Type:                   1  A (IPv4 address)\n"
       "    Class:                  1  IN (Internet)\n"
       "    Time to live (s):       300\n"
       "    Data length:            4\n"
       "    Address:                192.168.1.1\n"},
  };
  ExpectEndings(cases, Decode);
}

// A message shorter than its 12-byte header, or that ends between items where its header
// claims more, or whose end cuts a record: marked, with nothing taken from the bytes after it.
TEST_F(DnsDecoder, AMessageEndsWhereItsLengthSays) {
  const std::vector<SEnding> cases = {
      {"1 byte", ETransport::kUdp, FromHex("1a"), "Domain Name System",
       "Domain Name System\n"
       "  Transaction ID:  beyond the end of the message\n"
       "    Data:                   0x1A\n"},
      {"4 bytes", ETransport::kUdp, FromHex("1a2b 0100"), "    Response code:",
       "    Response code:          0  no error\n"
       "  Questions:  beyond the end of the message\n"},
      {"11 bytes", ETransport::kUdp, FromHex("1a2b 0100 0001 0002 0003 00"), "  Questions:",
       "  Questions:                1\n"
       "  Answer records:           2\n"
       "  Authority records:        3\n"
       "  Additional records:  beyond the end of the message\n"
       "    Data:                   0x00\n"},
      {"mDNS, 5 bytes", ETransport::kMdns, FromHex("0000 8400 00"), "    Response code:",
       "    Response code:          0  no error\n"
       "  Questions:  beyond the end of the message\n"
       "    Data:                   0x00\n"},
      {"no question after the header", ETransport::kUdp, FromHex("1a2b 0100 0002 0000 0001 0003"),
       "  Questions:",
       "  Questions:                2\n"
       "  Answer records:           0\n"
       "  Authority records:        1\n"
       "  Additional records:       3\n"
       "  Missing questions:        2  beyond the end of the message\n"
       "  Missing authority:        1  beyond the end of the message\n"
       "  Missing additional:       3  beyond the end of the message\n"},
      {"answers missing", ETransport::kUdp,
       Message("1a2b 8180 0000 0003 0000 0001", {Record("00", 1, "c0a80101")}), "    Address:",
       "    Address:                192.168.1.1\n"
       "  Missing answers:          2  beyond the end of the message\n"
       "  Missing additional:       1  beyond the end of the message\n"},
      {"the message's end cuts the data", ETransport::kUdp,
       Cut(Message("1a2b 8180 0000 0001 0000 0000", {Record("00", 1, "c0a80101")}), 12 + 11 + 2),
       "    Data length:",
       "    Data length:            4  beyond the end of the message\n"
       "    Data:                   0xC0A8\n"},
  };
  ExpectEndings(cases, Decode);
}

namespace {

// The decode of Query() with that transaction ID.
std::string QueryLines(const std::string& id) {
  return "Domain Name System\n"
         "  Transaction ID:           " +
         id +
         "\n"
         "  Flags:                    0x0100\n"
         "    Response:               0  query\n"
         "    Opcode:                 0  standard query\n"
         "    Authoritative:          0\n"
         "    Truncated:              0\n"
         "    Recursion desired:      1\n"
         "    Recursion available:    0\n"
         "    Reserved:               0\n"
         "    Authentic data:         0\n"
         "    Checking disabled:      0\n"
         "    Response code:          0  no error\n"
         "  Questions:                1\n"
         "  Answer records:           0\n"
         "  Authority records:        0\n"
         "  Additional records:       0\n"
         "  Question 1\n"
         "    Name:                   www.example.com\n"
         "    Type:                   1  A (IPv4 address)\n"
         "    Class:                  1  IN (Internet)\n";
}

}  // namespace

// DNS over TCP: each message follows its 2-byte length, which ends it; the bytes after it
// are the next message.
TEST_F(DnsDecoder, EachMessageOverTcpEndsAtItsLength) {
  Bytes two = WithLength(Query());
  Bytes second = Query();
  second[1] = 0x2d;
  Append(two, WithLength(second));
  Bytes shorter = WithLength(Query(), 31);
  const std::vector<SEnding> cases = {
      {"two messages", ETransport::kTcp, two, "DNS over TCP",
       "DNS over TCP\n  Message length:           33\n" + QueryLines("0x1A2C") +
           "DNS over TCP\n  Message length:           33\n" + QueryLines("0x1A2D")},
      {"a length shorter than the segment", ETransport::kTcp, shorter, "  Question 1",
       "  Question 1\n"
       "    Name:                   www.example.com  beyond the end of the message\n"
       "    Data:                   0x0001\n"
       "DNS over TCP\n"
       "  Message length:           1  beyond the end of the TCP segment\n"
       "Domain Name System\n"
       "  Transaction ID:  beyond the end of the TCP segment\n"},
      {"a length longer than the segment", ETransport::kTcp, WithLength(Query(), 100), "DNS over TCP",
       "DNS over TCP\n  Message length:           100  beyond the end of the TCP segment\n" + QueryLines("0x1A2C")},
      {"a segment of 1 byte", ETransport::kTcp, FromHex("00"), "DNS over TCP",
       "DNS over TCP\n"
       "  Message length:  beyond the end of the TCP segment\n"
       "    Data:                   0x00\n"},
  };
  ExpectEndings(cases, Decode);
}

// A cut names what cut it: the capture's slice, a TCP segment that ends before the message's
// length says, or the message's own lengths.
TEST_F(DnsDecoder, ACutNamesWhatCutTheMessage) {
  const Bytes a = Message("1a2b 8180 0000 0001 0000 0000", {Record("00", 1, "c0a80101")});
  // The last two bytes of the record data are read as the next message's length.
  const Bytes lengthShort = WithLength(a, 25);
  struct {
    const char* name;
    ETransport transport;
    Bytes payload;
    std::size_t captured;  // bytes of the payload captured (0: the whole frame)
    const char* from;
    std::string lines;
  } cases[] = {
      {"capture sliced in the record data", ETransport::kUdp, a, 12 + 11 + 2, "    Data length:",
       "    Data length:            4  beyond the end of the capture\n"
       "    Data:                   0xC0A8\n"},
      {"capture sliced after the header", ETransport::kUdp, a, 12, "  Additional records:",
       "  Additional records:       0\n"
       "  Missing answers:          1  beyond the end of the capture\n"},
      {"capture sliced in a name", ETransport::kUdp, Query(), 12 + 6, "  Question 1",
       "  Question 1\n"
       "    Name:                   www  beyond the end of the capture\n"
       "    Data:                   0x0765\n"},
      {"segment ends in the record data", ETransport::kTcp, WithLength(Cut(a, 25), a.size()), 0, "    Data length:",
       "    Data length:            4  beyond the end of the TCP segment\n"
       "    Data:                   0xC0A8\n"},
      {"segment ends in a name", ETransport::kTcp, WithLength(Cut(Query(), 18), 33), 0, "  Question 1",
       "  Question 1\n"
       "    Name:                   www  beyond the end of the TCP segment\n"
       "    Data:                   0x0765\n"},
      {"segment ends after the header", ETransport::kTcp, WithLength(Cut(a, 12), a.size()), 0,
       "  Additional records:",
       "  Additional records:       0\n"
       "  Missing answers:          1  beyond the end of the TCP segment\n"},
      {"the message's length ends in the record data", ETransport::kTcp, lengthShort, 0, "    Data length:",
       "    Data length:            4  beyond the end of the message\n"
       "    Data:                   0xC0A8\n"
       "DNS over TCP\n"
       "  Message length:           257  beyond the end of the TCP segment\n"
       "Domain Name System\n"
       "  Transaction ID:  beyond the end of the TCP segment\n"},
      {"capture sliced in a message over TCP", ETransport::kTcp, WithLength(a), 2 + 2, "DNS over TCP",
       "DNS over TCP\n"
       "  Message length:           " + std::to_string(a.size()) + "  beyond the end of the capture\n"
       "Domain Name System\n"
       "  Transaction ID:           0x1A2B\n"
       "  Flags:  beyond the end of the capture\n"},
      {"capture sliced in the length over TCP", ETransport::kTcp, WithLength(a), 1, "DNS over TCP",
       "DNS over TCP\n"
       "  Message length:  beyond the end of the capture\n"
       "    Data:                   0x00\n"},
      {"the header claims more than the message", ETransport::kTcp,
       WithLength(Message("1a2b 8180 0000 0002 0000 0000", {Record("00", 1, "c0a80101")})), 0, "    Address:",
       "    Address:                192.168.1.1\n"
       "  Missing answers:          1  beyond the end of the message\n"},
  };
  for (const auto& c : cases) {
    const Bytes frame = Frame(c.transport, c.payload, Bytes(16, 0xC0));
    DECODE_PACKET packet = SamplePacket(frame);
    if (c.captured != 0) {
      packet.nActualLength = UInt16(14 + 20 + (c.transport == ETransport::kTcp ? 20 : 8) + c.captured);
    }
    DECODE_RESULT result = 1;
    const std::string text = Lines(sDnsLib->Text(packet, 0, kDecodeTextPlain, &result));
    EXPECT_EQ(result, kDecodeNoErr) << c.name;
    EXPECT_EQ(From(DnsLines(text), c.from), c.lines) << c.name;
    EXPECT_EQ(text.find("incorrect"), std::string::npos) << c.name << "\n" << text;
  }
}

namespace {

// A query of `questions` questions whose names are 255 bytes of one-character labels
// ("a.a…a"), the first in place and the others compression pointers to it.
Bytes LongNamesQuery(std::size_t questions) {
  Bytes message = FromHex("1a2b 0100 0000 0000 0000 0000");
  message[4] = UInt8(questions >> 8);
  message[5] = UInt8(questions);
  for (int i = 0; i < 127; ++i) {
    Append(message, FromHex("01 61"));
  }
  Append(message, FromHex("00 0001 0001"));
  for (std::size_t i = 1; i < questions; ++i) {
    Append(message, FromHex("c00c 0001 0001"));
  }
  return message;
}

}  // namespace

// A legal query of 16,339 bytes whose 2,679 questions have names of 255 bytes, the first in
// place and the others compression pointers to it: the labels the pointers lead to cost
// little work and one line part each, and every question is decoded.
TEST_F(DnsDecoder, ALongQueryOfLongNamesDecodesWhole) {
  const Bytes message = LongNamesQuery(2679);
  ASSERT_EQ(message.size(), 16339u);
  std::string name = "a";
  for (int i = 1; i < 127; ++i) {
    name += ".a";
  }
  const std::string text = Decode(Frame(ETransport::kUdp, message, {}));
  EXPECT_EQ(text.find("Decode stopped"), std::string::npos);
  EXPECT_EQ(From(DnsLines(text), "  Question 2679"),
            "  Question 2679\n"
            "    Name:                   " +
                name +
                "\n"
                "    Type:                   1  A (IPv4 address)\n"
                "    Class:                  1  IN (Internet)\n");
}
