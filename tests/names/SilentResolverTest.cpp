// The passive resolver over packets built here: DNS answers (A and PTR records, compressed
// and plain names), NBP tuples, the ring and its drain, and damaged or cut packets.
#include <gtest/gtest.h>

#include <string>

#include "names/CNameTable.h"
#include "names/SilentResolver.h"
#include "packets/CPacketRingBuffer.h"
#include "tests/names/NameTestSupport.h"
#include "tests/packets/FrameBuilder.h"

using namespace nametest;
using frames::U16;
using frames::operator+;

namespace {

// Builds DNS wire labels from a dotted name: each label is a length byte and its characters, and a
// zero byte ends the name. Empty labels are skipped, so "a.bc" and "a.bc." both give {1, 'a', 2,
// 'b', 'c', 0}, and "" gives {0}.
Bytes Label(const std::string& dotted) {
  Bytes out;
  size_t start = 0;
  while (start <= dotted.size()) {
    const size_t dot = dotted.find('.', start);
    const std::string label =
        dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!label.empty()) {
      out.push_back(UInt8(label.size()));
      out.insert(out.end(), label.begin(), label.end());
    }
    if (dot == std::string::npos) {
      break;
    }
    start = dot + 1;
  }
  out.push_back(0);
  return out;
}

Bytes MessageHeader(UInt16 flags, UInt16 questions, UInt16 answers) {
  // A twelve-byte header: id, flags, then the question and answer counts, with the authority and
  // additional counts at zero.
  return U16(0x1234) + U16(flags) + U16(questions) + U16(answers) + U16(0) + U16(0);
}

// A question of type 1, an A record, and class 1, the Internet class.
Bytes Question(const std::string& name) { return Label(name) + U16(1) + U16(1); }

Bytes Record(const Bytes& owner, UInt16 type, const Bytes& data) {
  // Class 1, a TTL of 3600 seconds, then a data length taken from data, so the length field
  // matches the bytes that follow.
  return owner + U16(type) + U16(1) + Bytes{0, 0, 0x0E, 0x10} + U16(UInt16(data.size())) + data;
}

// A DNS compression pointer to offset 12, just past the header, where the first question's name
// begins. A record with this owner names the question's host.
const Bytes kPointerToQuestion = {0xC0, 12};

Bytes DNSFrame(const Bytes& message) {
  // UDP with port 53 on one side, in IPv4 (protocol 17), in Ethernet II with type 0x0800.
  return frames::EthernetII(0x0800, frames::IPv4(17, frames::Udp(53, 40000, message)));
}

Bytes NBPFrame(const Bytes& nbp) {
  return frames::SnapFrame(0x080007, 0x809B, frames::LongDdp(2, 0, 0xFF, 2, 0x0102, 0x33, 2) + nbp);
}

// An NBP tuple: network high byte first, node, a socket byte, a zero enumerator, then object, type
// and zone "*" as length-prefixed strings.
Bytes NBPTuple(UInt16 net, UInt8 node, const std::string& object, const std::string& type) {
  Bytes t = {UInt8(net >> 8), UInt8(net), node, 0xFD, 0};
  for (const std::string& s : {object, type, std::string("*")}) {
    t.push_back(UInt8(s.size()));
    t.insert(t.end(), s.begin(), s.end());
  }
  return t;
}

// A ring that hands out one broken copy first.
class BrokenSlotRing : public CPacketRingBuffer {
 public:
  // Same media type and size as the resolver's own ring, so only the broken hand-out differs.
  BrokenSlotRing() : CPacketRingBuffer(kMediaType_Ethernet, CSilentResolver::kRingSize) {}
  // Each of the first brokenLeft calls returns an empty packet instead of the stored one.
  // brokenLeft is mutable because GetPacket is const.
  CPacket GetPacket(SInt32 index, bool copy) const override {
    if (brokenLeft > 0) {
      --brokenLeft;
      return CPacket();
    }
    return CPacketRingBuffer::GetPacket(index, copy);
  }
  mutable int brokenLeft = 1;
};

class SilentResolverTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: the clock before the table, so its dates read fixed
  // time, and the table before the resolver that is given its address.
  SilentResolverTest() : table(&store), resolver(&table, false) {
    EXPECT_TRUE(UseTestResources());
    table.SetSilentResolverActive(true);
  }

  // The packet exists only during ProcessPacket, so the resolver has to take what it needs before
  // returning.
  void Feed(const Bytes& frame, UInt16 slice = 0) {
    TestPacket packet(frame, slice);
    resolver.ProcessPacket(packet.Packet());
  }
  // An address with no entry comes back in its printed form; the tests use this to see that
  // nothing was learned.
  std::string Name(const CMediaSpec& spec) {
    char name[CNameTable::kNameBufferSize];
    table.SpecToName(spec, name);
    return name;
  }
  // Counts the entries in the address subtable, where the learned names in these tests are stored.
  SInt32 Learned() const { return const_cast<CNameTable&>(table).GetAddressSubTable()->GetCount(); }

  StFixedClock clock;
  FakePrefsStore store;
  CNameTable table;
  CSilentResolver resolver;
};

const std::string kHost = "host.example.com";

}  // namespace

TEST_F(SilentResolverTest, WatchedProtocolsAreWhatTheTablesClassify) {
  TestPacket dns(DNSFrame(MessageHeader(0x8180, 1, 0) + Question(kHost)));
  EXPECT_EQ(dns.Tierkey(), CSilentResolver::kTierkey_DNS);
  TestPacket nbp(NBPFrame(Bytes{0x31, 1} + NBPTuple(1, 2, "a", "b")));
  EXPECT_EQ(nbp.Tierkey(), CSilentResolver::kTierkey_NBP);
  // The same DNS over IPv4 with an empty twelve-byte payload, but in a SNAP frame, which the
  // tables classify under a tierkey of its own.
  TestPacket snapDns(
      frames::SnapFrame(0, 0x0800, frames::IPv4(17, frames::Udp(53, 5000, Bytes(12, 0)))));
  EXPECT_EQ(snapDns.Tierkey(), CSilentResolver::kTierkey_SNAPDNS);
}

TEST_F(SilentResolverTest, ARecordsWithCompressedAndPlainOwners) {
  // Flags 0x8180 mark a response with no error. The answer's owner is the pointer to the question,
  // so the name is read from the question.
  Feed(DNSFrame(MessageHeader(0x8180, 1, 1) + Question(kHost) +
                Record(kPointerToQuestion, 1, {10, 1, 2, 3})));
  EXPECT_EQ(Name(IP(10, 1, 2, 3)), kHost);

  // The owner is written out in full, and that name is used rather than the question's.
  Feed(DNSFrame(MessageHeader(0x8180, 1, 1) + Question(kHost) +
                Record(Label("plain.example.com"), 1, {10, 1, 2, 4})));
  EXPECT_EQ(Name(IP(10, 1, 2, 4)), "plain.example.com");

  SInt32 index = 0;
  SNameTableEntry entry;
  table.GetAddressSubTable()->SpecToIndex(IP(10, 1, 2, 4), index);
  table.GetAddressSubTable()->IndexToEntry(index, entry);
  // A learned entry is marked passive, takes the colour GenerateAutoColor gives its address, and
  // is stamped with the fixed clock's time.
  EXPECT_EQ(entry.fResolveType, kResolveType_Passive);
  EXPECT_EQ(entry.fColor, CNameSubTable::GenerateAutoColor(IP(10, 1, 2, 4)));
  EXPECT_EQ(entry.fModDate, clock.Now());
}

TEST_F(SilentResolverTest, QueriesAndErrorsTeachNothing) {
  // 0x0100 has the response bit clear, so this is a query; 0x8183 below is a response with a
  // nonzero error code. Neither adds an entry.
  Feed(DNSFrame(MessageHeader(0x0100, 1, 1) + Question(kHost) +
                Record(kPointerToQuestion, 1, {1, 1, 1, 1})));
  Feed(DNSFrame(MessageHeader(0x8183, 1, 1) + Question(kHost) +
                Record(kPointerToQuestion, 1, {1, 1, 1, 2})));
  EXPECT_EQ(Learned(), 0);
}

TEST_F(SilentResolverTest, OddRecordsAreSkippedAndTheNextOneRead) {
  // The first A record carries six data bytes instead of four, and the second is type 5, not an
  // address. Both are stepped over by their length fields, and the third gives the one entry.
  Feed(DNSFrame(MessageHeader(0x8180, 1, 3) + Question(kHost) +
                Record(kPointerToQuestion, 1, {9, 9, 9, 9, 9, 9}) +
                Record(kPointerToQuestion, 5, Label("alias.example.com")) +
                Record(kPointerToQuestion, 1, {10, 1, 2, 5})));
  EXPECT_EQ(Learned(), 1);
  EXPECT_EQ(Name(IP(10, 1, 2, 5)), kHost);
}

TEST_F(SilentResolverTest, PointerRecords) {
  Feed(DNSFrame(MessageHeader(0x8180, 0, 1) +
                Record(Label("4.3.2.1.in-addr.arpa"), 12, Label("printer.lab"))));
  EXPECT_EQ(Name(IP(1, 2, 3, 4)), "printer.lab");

  Feed(DNSFrame(MessageHeader(0x8180, 1, 1) + Question(kHost) +
                Record(Label("8.7.6.5.in-addr.arpa"), 12, kPointerToQuestion)));
  EXPECT_EQ(Name(IP(5, 6, 7, 8)), "5.6.7.8") << "a target that is only a pointer";

  // "4x" is not a number, so the owner names no address, and the count stays at the single entry
  // from the first PTR record.
  Feed(DNSFrame(MessageHeader(0x8180, 0, 1) + Record(Label("4x.3.2.1.in-addr.arpa"), 12, Label("bad"))));
  EXPECT_EQ(Learned(), 1);
}

TEST_F(SilentResolverTest, LongNamesAreCut) {
  const std::string longName = std::string(40, 'a') + "." + std::string(29, 'b');  // 70
  Feed(DNSFrame(MessageHeader(0x8180, 0, 1) + Record(Label(longName), 1, {10, 7, 7, 7})));
  // Of the 70 characters, only the first 63 are kept, which cuts into the second label.
  EXPECT_EQ(Name(IP(10, 7, 7, 7)), longName.substr(0, 63));
}

TEST_F(SilentResolverTest, NBPTuples) {
  // NBP's first byte holds the function in its high four bits and the tuple count, here three, in
  // its low four. The second byte is the request id.
  Feed(NBPFrame(Bytes{0x33, 9} + NBPTuple(0x0102, 0x33, "Mac", "  Macintosh") +
                NBPTuple(0x0102, 0x34, "Press Room", "LaserWriter") +
                NBPTuple(0x0102, 0x35, "Desk", "Workstation")));
  EXPECT_EQ(Name(AppleTalk(0x0102, 0x34)), "Press Room");
  // 0x0102 and 0x35 print as 258 and 53, the printed form of an address with no entry.
  EXPECT_EQ(Name(AppleTalk(0x0102, 0x35)), "258.53") << "one name at most per packet";
  EXPECT_EQ(Learned(), 1);
}

TEST_F(SilentResolverTest, NothingIsLearnedWhileSwitchedOff) {
  // Switched off after the fixture switched it on, so the packet reaches the resolver but must
  // leave the table empty.
  table.SetSilentResolverActive(false);
  Feed(DNSFrame(MessageHeader(0x8180, 1, 1) + Question(kHost) +
                Record(kPointerToQuestion, 1, {10, 1, 2, 3})));
  EXPECT_EQ(Learned(), 0);
}

TEST_F(SilentResolverTest, CutPacketsAreReadOnlyAsFarAsTheyGo) {
  const Bytes dns = DNSFrame(MessageHeader(0x8180, 1, 2) + Question(kHost) +
                             Record(kPointerToQuestion, 1, {10, 1, 2, 3}) +
                             Record(Label("4.3.2.1.in-addr.arpa"), 12, Label("printer.lab")));
  const Bytes nbp = NBPFrame(Bytes{0x32, 9} + NBPTuple(0x0102, 0x36, "Other", "AFPServer") +
                             NBPTuple(0x0102, 0x34, "Press Room", "LaserWriter"));
  for (const Bytes* frame : {&dns, &nbp}) {
    // Every length from one byte to the whole frame, without the four check bytes. Only the last
    // round holds every record, so the names checked below show the full packet was still read
    // after all the cut ones.
    for (UInt16 slice = 1; slice <= frame->size(); ++slice) {
      Feed(*frame, slice);  // the packet holds exactly `slice` bytes
    }
  }
  EXPECT_EQ(Name(IP(10, 1, 2, 3)), kHost);
  EXPECT_EQ(Name(AppleTalk(0x0102, 0x36)), "Other");
}

TEST(SilentResolverMessages, DNSAndNBPStayInsideTheirBytes) {
  StFixedClock clock;
  FakePrefsStore store;
  CNameTable table(&store);
  table.SetSilentResolverActive(true);
  CSilentResolver resolver(&table, false);
  // Two questions and two answers. The first answer points back to the first question; the second
  // answer's owner points to offset 0xFF and its data to 0xFE, both past the end of the message.
  const Bytes message = MessageHeader(0x8180, 2, 2) + Question(kHost) + Question("b.example") +
                        Record({0xC0, 12}, 1, {1, 2, 3, 4}) +
                        Record({0xC0, 0xFF}, 12, {0xC0, 0xFE});
  // Each prefix, from empty to whole, is copied into a buffer of exactly n bytes, so any read past
  // the given length leaves the buffer.
  for (size_t n = 0; n <= message.size(); ++n) {
    const Bytes exact(message.begin(), message.begin() + n);
    resolver.ProcessDNS(exact.data(), UInt16(n));
  }
  // 0x3F claims fifteen tuples while only one follows.
  const Bytes nbp = Bytes{0x3F, 1} + NBPTuple(1, 2, "a", "Workstation");
  for (size_t n = 0; n <= nbp.size(); ++n) {
    const Bytes exact(nbp.begin(), nbp.begin() + n);
    resolver.ProcessNBP(exact.data(), UInt16(n));
  }
  char text[256];
  // With the dot, 200 + 1 + 60 characters need 261 bytes, more than the name buffer takes. The
  // return is the 263 wire bytes read: 201 and 61 for the two labels and one for the end.
  const Bytes labels = Label(std::string(200, 'x') + "." + std::string(60, 'y'));
  EXPECT_EQ(CSilentResolver::GetDNSResourceName(labels.data(), labels.data(),
                                                labels.data() + labels.size(), text),
            short(labels.size()));
  EXPECT_EQ(std::string(text), std::string(200, 'x')) << "a label that does not fit ends the name";
}

// ---- the hub's instance: ring and drain ----

class SilentResolverRingTest : public ::testing::Test {
 protected:
  SilentResolverRingTest() : table(&store) {
    EXPECT_TRUE(UseTestResources());
    table.SetSilentResolverActive(true);
  }

  static Bytes Answer(UInt8 last) {
    return DNSFrame(MessageHeader(0x8180, 1, 1) + Question(std::string("h").append(std::to_string(last)).append(".example")) +
                    Record(kPointerToQuestion, 1, {10, 9, 9, last}));
  }
  void Deliver(CSilentResolver& resolver, const Bytes& frame) {
    TestPacket packet(frame);
    resolver.ReceivePacket(&packet.Packet());
  }
  std::string Name(const CMediaSpec& spec) {
    char name[CNameTable::kNameBufferSize];
    table.SpecToName(spec, name);
    return name;
  }

  StFixedClock clock;
  FakePrefsStore store;
  CNameTable table;
};

TEST_F(SilentResolverRingTest, WatchedPacketsAreDrainedAtIdleTime) {
  CSilentResolver resolver(&table, true);
  // A new resolver starts out idling, before any packet has arrived.
  EXPECT_TRUE(resolver.IsIdling());
  Deliver(resolver, Answer(1));
  // A TCP frame is not a watched protocol, so it is not copied into the ring.
  Deliver(resolver,
          frames::EthernetII(0x0800, frames::IPv4(6, frames::Tcp(1, 80))));  // not watched
  // Receiving only copies into the ring; the name appears once an idle pass drains it.
  EXPECT_EQ(Name(IP(10, 9, 9, 1)), "10.9.9.1");
  IdleOnce();
  EXPECT_EQ(Name(IP(10, 9, 9, 1)), "h1.example");
  EXPECT_EQ(resolver.GetRing()->GetPacketCount(), 0);

  EXPECT_FALSE(resolver.IsIdling()) << "an empty ring asks for no time";

  Deliver(resolver, Answer(2));
  EXPECT_TRUE(resolver.IsIdling());
  IdleOnce();
  EXPECT_EQ(Name(IP(10, 9, 9, 2)), "10.9.9.2") << "the next drain waits 60 ticks";
  EXPECT_GT(LPeriodical::SecondsToNextCall(), 0.5) << "the event loop may sleep until then";
  // The fixed clock has not moved since the first drain, and moving it by exactly the drain period
  // is enough for the next call to drain.
  clock.AdvanceTicks(CSilentResolver::kDrainPeriod);
  resolver.SpendTime(EventRecord{});  // the loop's call when the wait is over
  EXPECT_EQ(Name(IP(10, 9, 9, 2)), "h2.example");
  EXPECT_FALSE(resolver.IsIdling());
}

TEST_F(SilentResolverRingTest, NothingIsCopiedWhileNotCapturing) {
  CSilentResolver resolver(&table, true);
  // Capture is stopped before delivery, so the ring stays empty.
  resolver.StopCapture();
  Deliver(resolver, Answer(3));
  EXPECT_EQ(resolver.GetRing()->GetPacketCount(), 0);
}

TEST_F(SilentResolverRingTest, RingDrainsWhileLearningIsOff) {
  // Learning is switched off before the resolver is built. The ring still fills and empties, but
  // nothing is added to the table.
  table.SetSilentResolverActive(false);
  CSilentResolver resolver(&table, true);
  Deliver(resolver, Answer(4));
  EXPECT_NE(resolver.GetRing()->GetPacketCount(), 0);
  IdleOnce();
  EXPECT_EQ(resolver.GetRing()->GetPacketCount(), 0);
  EXPECT_EQ(table.GetAddressSubTable()->GetCount(), 0);
}

TEST_F(SilentResolverRingTest, OneBadSlotDoesNotStopLearning) {
  // Passed to the resolver as a raw pointer and not deleted here; the test keeps it only to read
  // brokenLeft.
  auto* ring = new BrokenSlotRing;
  CSilentResolver resolver(&table, ring);
  // Both answers sit in the ring. The drain gets the empty copy for the first and learns the
  // second.
  Deliver(resolver, Answer(5));
  Deliver(resolver, Answer(6));
  IdleOnce();
  EXPECT_EQ(ring->brokenLeft, 0);
  EXPECT_EQ(Name(IP(10, 9, 9, 5)), "10.9.9.5") << "the broken slot was released";
  EXPECT_EQ(Name(IP(10, 9, 9, 6)), "h6.example");
  // Moves past the drain period, so the next idle pass drains again.
  clock.AdvanceTicks(CSilentResolver::kDrainPeriod);
  Deliver(resolver, Answer(7));
  IdleOnce();
  EXPECT_EQ(Name(IP(10, 9, 9, 7)), "h7.example");
}

TEST_F(SilentResolverRingTest, AFullRingDropsFurtherPackets) {
  CSilentResolver resolver(&table, true);
  // More answers than the ring holds. UInt8(i) wraps, so i = 256 builds the answer for h0 again.
  for (int i = 0; i < 400; ++i) {
    Deliver(resolver, Answer(UInt8(i)));
  }
  // Overruns count the packets that were dropped; the earliest copies stay, so h0 is still
  // learned.
  EXPECT_GT(resolver.GetRing()->GetPacketOverruns(), 0u);
  IdleOnce();
  EXPECT_EQ(Name(IP(10, 9, 9, 0)), "h0.example");
}
