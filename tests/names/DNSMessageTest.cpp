// The DNS message codec: parsing with compression, malformed messages, building, and the
// display texts of record data, types, classes and times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names/CDNSMessage.h"
#include "tests/names/NameTestSupport.h"
#include "tests/packets/FrameBuilder.h"

using namespace nametest;
using frames::U16;

namespace {

// Joins the parts in order into one byte vector, so whole messages can be laid out field by field.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) {
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

// Builds the 12-byte header: ID 0xBEEF, a fixed flags word, then the question, answer, authority
// and additional counts, each written by U16.
Bytes Header(UInt16 qd, UInt16 an, UInt16 ns, UInt16 ar) {
  return Cat({U16(0xBEEF), U16(0x8180), U16(qd), U16(an), U16(ns), U16(ar)});
}

const Bytes kQuestion = {3, 'w', 'w', 'w', 7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0, 0, 1, 0, 1};

// Lays out one record: the owner name as given, the type, class 1, a TTL of 60 as four big-endian
// bytes, the data length taken from data.size(), then the data.
Bytes RR(const Bytes& owner, UInt16 type, const Bytes& data) {
  return Cat({owner, U16(type), U16(1), Bytes{0, 0, 0, 60}, U16(UInt16(data.size())), data});
}

// Reads the XString through its const char* conversion so gtest compares text, not objects.
std::string Text(const XString& s) { return static_cast<const char*>(s); }

}  // namespace

TEST(DNSMessage, CompressedAnswersAreExpanded) {
  // The second answer is a CNAME whose data is "cdn" followed by a pointer to offset 16, which
  // must expand to "cdn.example".
  const Bytes message = Cat({Header(1, 2, 0, 0), kQuestion, RR({0xC0, 12}, 1, {93, 184, 216, 34}),
                             RR({0xC0, 12}, 5, {3, 'c', 'd', 'n', 0xC0, 16})});
  CDNSMessage dns(message.data(), UInt32(message.size()));
  EXPECT_EQ(dns.GetID(), 0xBEEF);
  XString name;
  UInt16 type = 0;
  UInt16 dnsClass = 0;
  ASSERT_TRUE(dns.GetQuery(0, name, type, dnsClass));
  EXPECT_EQ(Text(name), "www.example");
  UInt32 ttl = 0;
  UInt8 data[64];
  // GetAnswer takes length as the buffer size and hands back the data length in it, so it is reset
  // before each call.
  UInt16 length = sizeof data;
  ASSERT_TRUE(dns.GetAnswer(0, name, type, dnsClass, ttl, length, data));
  EXPECT_EQ(Text(name), "www.example");
  EXPECT_EQ(ttl, 60u);
  EXPECT_EQ(length, 4);
  length = sizeof data;
  ASSERT_TRUE(dns.GetAnswer(1, name, type, dnsClass, ttl, length, data));
  XString cname;
  // The data is handed back with the pointer expanded, so EntryDataToString reads the name without
  // the message.
  CDNSMessage::EntryDataToString(type, data, length, cname);
  EXPECT_EQ(Text(cname), "cdn.example") << "stored uncompressed";
  // The expanded name needs more than three bytes, so this call must fail; index 2 then fails
  // because only two answers exist.
  length = 3;
  EXPECT_FALSE(dns.GetAnswer(1, name, type, dnsClass, ttl, length, data)) << "buffer too small";
  EXPECT_FALSE(dns.GetAnswer(2, name, type, dnsClass, ttl, length, data));
}

TEST(DNSMessage, MalformedMessagesFail) {
  // Each must fail: eleven bytes are shorter than a header, pointers that loop or point past the
  // end are not followed, a label or record cut short is refused, and a type-99 record in the
  // additional section rejects the whole message.
  const std::vector<Bytes> bad = {
      Bytes(11, 0),
      Cat({Header(1, 0, 0, 0), {0xC0, 12, 0, 1, 0, 1}}),              // a pointer to itself
      Cat({Header(1, 0, 0, 0), {1, 'a', 0xC0, 12, 0, 1, 0, 1}}),      // a pointer loop
      Cat({Header(1, 0, 0, 0), {0xC0, 40, 0, 1, 0, 1}}),              // a pointer past the end
      Cat({Header(1, 0, 0, 0), {5, 'a', 'b'}}),                       // a label past the end
      Cat({Header(1, 0, 0, 1), kQuestion, RR({0xC0, 12}, 99, {1})}),  // additional of no rule
      Cat({Header(1, 1, 0, 0), kQuestion, {0xC0, 12, 0, 1}}),         // a record cut short
  };
  for (const Bytes& message : bad) {
    // A fresh object per message shows that a failed parse leaves no question readable.
    CDNSMessage dns;
    EXPECT_FALSE(dns.ParseData(message.data(), UInt32(message.size()))) << message.size();
    XString name;
    UInt16 type;
    UInt16 dnsClass;
    EXPECT_FALSE(dns.GetQuery(0, name, type, dnsClass)) << "emptied";
  }
}

TEST(DNSMessage, AnswersWithoutADataRuleAreDropped) {
  // The counts give one question, two answers and one authority record, so the first type-99
  // record is an answer and the second an authority record.
  const Bytes message = Cat({Header(1, 2, 1, 0), kQuestion, RR({0xC0, 12}, 99, {1, 2}),
                             RR({0xC0, 12}, 1, {10, 0, 0, 1}), RR({0xC0, 12}, 99, {7})});
  CDNSMessage dns;
  ASSERT_TRUE(dns.ParseData(message.data(), UInt32(message.size())));
  XString name;
  UInt16 type = 0;
  UInt16 dnsClass = 0;
  UInt32 ttl = 0;
  UInt8 data[16];
  UInt16 length = sizeof data;
  // The type-99 answer is dropped, so index 0 is the A record and index 1 does not exist.
  ASSERT_TRUE(dns.GetAnswer(0, name, type, dnsClass, ttl, length, data));
  EXPECT_EQ(type, 1);
  EXPECT_FALSE(dns.GetAnswer(1, name, type, dnsClass, ttl, length, data));
  length = sizeof data;
  // The authority record of type 99 is kept with no data, while MalformedMessagesFail expects one
  // in the additional section to fail the parse.
  ASSERT_TRUE(dns.GetAuthority(0, name, type, dnsClass, ttl, length, data)) << "kept without data";
  EXPECT_EQ(length, 0);
}

TEST(DNSMessage, BuildsTheWireForm) {
  CDNSMessage dns;
  dns.SetID(0x1234);
  dns.AddQuery("a.bc", 1, 1);
  Bytes out(22);
  // One byte short: BuildData fails and writes the size it needs, 22 = 12 header + 6 for "a.bc" as
  // 1 a 2 b c 0 + 4 for type and class.
  SInt32 length = SInt32(out.size()) - 1;
  EXPECT_FALSE(dns.BuildData(out.data(), length));
  EXPECT_EQ(length, 22);
  ASSERT_TRUE(dns.BuildData(out.data(), length));
  // Only the ID was set, so flags and the other counts stay zero.
  const Bytes expected = {0x12, 0x34, 0,   0, 0,   1,   0, 0, 0, 0, 0,
                          0,    1,    'a', 2, 'b', 'c', 0, 0, 1, 0, 1};
  EXPECT_EQ(out, expected);

  CDNSMessage back(out.data(), UInt32(out.size()));
  XString name;
  UInt16 type = 0;
  UInt16 dnsClass = 0;
  ASSERT_TRUE(back.GetQuery(0, name, type, dnsClass));
  EXPECT_EQ(Text(name), "a.bc");

  CDNSMessage root;
  root.AddQuery("", 2, 1);
  // "x." is written as 1 x 0, three bytes, and the record adds ten bytes of type, class, TTL and
  // length before its four data bytes.
  root.AddAnswer("x.", 1, 1, 5, 4, Bytes{1, 2, 3, 4}.data());
  length = 64;
  Bytes wire(64);
  ASSERT_TRUE(root.BuildData(wire.data(), length));
  EXPECT_EQ(length, 12 + 5 + 3 + 10 + 4) << "the root is one zero byte; a final dot adds none";
}

TEST(DNSMessage, RecordDataAsText) {
  // Type 11 reads an address, a protocol byte (6 TCP, 17 UDP) and a port bitmap whose first byte's
  // highest bit is port 0, so 0x60 gives ports 1 and 2 and 0x00 0x80 gives port 8; three-byte A
  // data and an unknown type give empty text, and type 10 prints each byte in hex followed by a
  // space.
  struct {
    UInt16 type;
    Bytes data;
    const char* text;
  } cases[] = {
      {1, {192, 0, 2, 1}, "192.0.2.1"},
      {1, {192, 0, 2}, ""},
      {11, {10, 0, 0, 1, 6, 0x60}, "10.0.0.1 - TCP Ports: 1, 2"},
      {11, {10, 0, 0, 1, 17, 0x00, 0x80}, "10.0.0.1 - UDP Ports: 8"},
      {13, {3, 'A', 'R', 'M', 5, 'L', 'i', 'n', 'u', 'x'}, "CPU: ARM\r\nOS: Linux"},
      {15, {0, 10, 2, 'm', 'x', 0}, "Preference: 10\r\nExchange: mx"},
      {16, {2, 'h', 'i', 9, 'x'}, "hi"},
      {10, {0xAB, 0x01}, "AB 01 "},
      {99, {1, 2}, ""},
  };
  // In the type-16 row the second string claims 9 bytes with only one left, and the expected text
  // stops after "hi".
  for (const auto& c : cases) {
    XString text;
    CDNSMessage::EntryDataToString(c.type, c.data.data(), UInt16(c.data.size()), text);
    EXPECT_EQ(Text(text), c.text) << "type " << c.type;
  }
}

TEST(DNSMessage, TypesClassesAndTimes) {
  XString text;
  // 252 has a name, while 28 is expected as hex text "0X1C".
  CDNSMessage::TypeToString(252, text);
  EXPECT_EQ(Text(text), "AXFR");
  CDNSMessage::TypeToString(28, text);
  EXPECT_EQ(Text(text), "0X1C");
  CDNSMessage::ClassToString(3, text);
  EXPECT_EQ(Text(text), "CH");
  // 90061 = 86400 + 3600 + 60 + 1 gives one of each unit; 604800 is seven days and prints as 1w;
  // zero prints as a bare 0 with no unit.
  struct {
    UInt32 seconds;
    const char* text;
  } times[] = {{0, "0"}, {59, "59s"}, {604800, "1w"}, {90061, "1d 1h 1m 1s"}};
  for (const auto& t : times) {
    CDNSMessage::SecondsToElapsedTime(t.seconds, text);
    EXPECT_EQ(Text(text), t.text);
  }
  XString address;
  // The four labels before in-addr.arpa are read in reverse order; a name lacking the arpa part,
  // or an empty one, is refused.
  EXPECT_TRUE(CDNSMessage::ArpaToIpAddr("4.3.2.1.in-addr.arpa", address));
  EXPECT_EQ(Text(address), "1.2.3.4");
  address = "";
  EXPECT_FALSE(CDNSMessage::ArpaToIpAddr("4.3.in-addr", address));
  EXPECT_FALSE(CDNSMessage::ArpaToIpAddr("", address));
}
