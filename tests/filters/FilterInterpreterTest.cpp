// The interpreter: operand logic, each test kind over real frames, and programs that do
// not hold together. Every program run here also runs in its prepared form, which must
// give the same answer and slice length.
#include "filters/FilterInterpreter.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filters/FilterOps.h"
#include "filters/FilterProgram.h"
#include "filters/OVMValue.h"
#include "packets/MediaSpecUtil.h"
#include "tests/filters/FilterTestSupport.h"

using frames::Bytes;
using frames::EthernetII;
using frames::IPv4;
using frames::Tcp;
using filtertest::MakePacket;
using filtertest::PacketSpec;

namespace {

using frames::operator+;
using frames::U16;
using V = std::vector<UInt8>;

// Lays out an operation as opcode, flags, a two-byte data length with the high byte first, then
// the data. For example, Op(7, 0, {1, 2, 3}) gives {7, 0, 0, 3, 1, 2, 3}. The interpreter steps
// over an opcode it does not know by reading this length.
V Op(UInt8 code, UInt8 flags = 0, const V& data = {}) {
  V op(4 + data.size());
  op[0] = code;
  op[1] = flags;
  op[2] = UInt8(data.size() >> 8);
  op[3] = UInt8(data.size());
  std::copy(data.begin(), data.end(), op.begin() + 4);
  return op;
}

// ID, OR and AND each carry one two-byte argument built by U16. For ID it is the filter ID to
// answer; for OR and AND it is the number of operands that follow.
V ID(UInt16 id) { return Op(FILTER_OP_ID, 0, U16(id)); }
V Or(UInt16 n) { return Op(FILTER_OP_OR, 0, U16(n)); }
V And(UInt16 n) { return Op(FILTER_OP_AND, 0, U16(n)); }
V Not() { return Op(FILTER_OP_NOT); }
V Halt() { return Op(FILTER_OP_HALT); }
V Length(UInt16 min, UInt16 max) { return Op(FILTER_OP_LENGTH, 0, U16(min) + U16(max)); }
// A length range of 0 to 0xFFFF admits every packet, so Yes always matches. In No the minimum of 1
// lies above the maximum of 0, so no length fits and No never matches.
V Yes() { return Length(0, 0xFFFF); }
V No() { return Length(1, 0); }
// The error test carries a single mask byte, which is compared with the packet's flags (see
// LengthAndErrorTests).
V Error(UInt8 mask) { return Op(FILTER_OP_ERROR, 0, {mask}); }
// The data is 14 bytes: size, a four-byte value, a four-byte mask, offset, operator, flags. In
// ValueTests, operators 1 to 6 behave as ==, >, >=, <, <=, != and 0 or 7 always match. Flag 1
// reads the packet bytes in network order, 0 reads them little-endian, and 2 compares them as
// signed.
V Value(UInt16 size, UInt32 value, UInt32 mask, UInt16 offset, UInt8 op, UInt8 flags) {
  const OVMValue v = OVMValue::Make(size, value);
  const OVMValue m = OVMValue::Make(size, mask, 0xFF);
  return Op(FILTER_OP_VALUE, 0,
            U16(size) + V(v.fBytes, v.fBytes + 4) + V(m.fBytes, m.fBytes + 4) + U16(offset) + V{op, flags});
}
// Start and end are cast to UInt16, so -1 is sent as 0xFFFF. StringTests shows that -1 means the
// packet's own bounds. The closing byte is 1 for a case-sensitive search.
V String(const std::string& pattern, SInt16 start, SInt16 end, bool caseSensitive) {
  return Op(FILTER_OP_STRING, 0,
            U16(UInt16(pattern.size())) + V(pattern.begin(), pattern.end()) + U16(UInt16(start)) +
                U16(UInt16(end)) + V{UInt8(caseSensitive)});
}
// The spec is taken by value, so the byte-order conversion changes only this copy. The bytes
// returned are the whole struct in network order, sizeof TMediaSpec of them.
V Stored(TMediaSpec spec) {
  UMediaSpecUtils::HostToNetworkMediaSpec(spec);
  const auto* p = reinterpret_cast<const UInt8*>(&spec);
  return V(p, p + sizeof spec);
}
// A parse failure becomes a test failure that names the text. A nonzero mask replaces the parsed
// mask; a mask of 0 keeps the parsed one.
TMediaSpec Spec(const char* text, UInt8 type, UInt32 mask = 0) {
  CMediaSpec spec;
  EXPECT_TRUE(UMediaSpecUtils::StringToSpec(text, type, spec)) << text;
  if (mask != 0) spec.fMask = mask;
  return spec;
}
// Only the class and type are set and the mask stays 0. The tests use this as the "any" second
// spec of an address or port test and as a protocol test that accepts any value of the type.
TMediaSpec AnyOf(UInt8 specClass, UInt8 type) {
  TMediaSpec spec{};
  spec.fClass = specClass;
  spec.fType = type;
  return spec;
}
// The ID is copied in host order into fData. Stored later converts the whole spec to network
// order.
TMediaSpec Tierkey(UInt16 id) {
  TMediaSpec spec{};
  spec.fClass = kMediaSpecClass_Protocol;
  spec.fType = kMediaSpecType_Tierkey;
  spec.fMask = 0xC0000000;
  std::memcpy(spec.fData, &id, 2);
  return spec;
}
// The direction goes into the flags byte, followed by both stored specs back to back. In the
// tests, 1 means the first spec is the source and the second the destination, 2 means the reverse,
// 3 means both ways, and 0 never matches.
V Address(UInt8 direction, const TMediaSpec& a, const TMediaSpec& b) {
  return Op(FILTER_OP_ADDRESS, direction, Stored(a) + Stored(b));
}
V Port(UInt8 direction, const TMediaSpec& a, const TMediaSpec& b) {
  return Op(FILTER_OP_PORT, direction, Stored(a) + Stored(b));
}
V Protocol(const TMediaSpec& spec) { return Op(FILTER_OP_PROTOCOL, 0, Stored(spec)); }

// consumed is how far the interpreter advanced pc, and slice is the slice length after the run.
struct Result {
  FILTER_ID id;
  std::size_t consumed;
  UInt16 slice;
};

// The prepared form of the program, when it has one, answers as the interpreter does.
void ExpectPreparedAgrees(const V& program, const CPacket& packet, UInt16 slice, FILTER_ID id,
                          UInt16 sliceAfter) {
  // Prepare returns null for programs its form does not model. Only programs it accepts are
  // checked. Run updates slice in place, so slice must start at the value the interpreter started
  // from.
  const std::unique_ptr<FilterProgram> prepared = FilterProgram::Prepare(program.data(), program.size());
  if (prepared != nullptr) {
    EXPECT_EQ(prepared->Run(packet, nullptr, slice), id) << "prepared form";
    EXPECT_EQ(slice, sliceAfter) << "prepared form";
  }
}

// The slice is saved before FilterCompare may lower it, because the prepared form must begin from
// the same value. Every run through this helper therefore also cross-checks the prepared form.
Result RunProgram(const V& program, const CPacket& packet, UInt16 slice = 1000) {
  const UInt8* start = program.data();
  const UInt8* pc = start;
  const UInt16 sliceBefore = slice;
  const FILTER_ID id = FilterCompare(packet, nullptr, slice, pc, start + program.size());
  ExpectPreparedAgrees(program, packet, sliceBefore, id, slice);
  return {id, std::size_t(pc - start), slice};
}

FILTER_ID Answer(const V& program, const CPacket& packet) { return RunProgram(program, packet).id; }

// An operation, the packet it runs on and whether it matches.
struct MatchCase {
  // The packet is held by reference, so each case must name a packet that outlives the case array.
  const char* what;
  V op;
  const CPacket& packet;
  bool match;
};

// Any nonzero ID, including 0xFFFF for a test without an ID, counts as a match.
void ExpectMatches(std::span<const MatchCase> cases) {
  for (const MatchCase& c : cases) {
    EXPECT_EQ(Answer(c.op, c.packet) != 0, c.match) << c.what;
  }
}

class FilterInterpreter : public ::testing::Test {
 protected:
  // A failed assertion here stops the test before its body runs.
  void SetUp() override { ASSERT_TRUE(testtables::UseRealTables()); }
};

// Builds Ethernet type 0x0800 over IPv4 protocol 6 carrying TCP, so a single packet has both
// addresses and ports.
Bytes TcpFrame(const Bytes& src, const Bytes& dst, UInt16 sport, UInt16 dport, const Bytes& payload = {}) {
  return EthernetII(0x0800, IPv4(6, Tcp(sport, dport, payload), src, dst));
}

}  // namespace

// In these cases a matching test with no ID answers 0xFFFF. The last ID before a test names it,
// and an empty AND holds while an empty OR fails. An opcode the interpreter does not know fails on
// its own, but inside an OR it is stepped over by its length.
TEST_F(FilterInterpreter, OperandLogicAndIDs) {
  const CPacket packet = MakePacket(EthernetII(0x0800, Bytes(46, 0)));
  struct Case {
    const char* what;
    V program;
    FILTER_ID expected;
  } cases[] = {
      {"a program that starts with HALT", Halt() + Yes(), 0},
      {"an empty program", {}, 0},
      {"ID then a matching test", ID(7) + Yes(), 7},
      {"a matching test without an ID", Yes(), 0xFFFF},
      {"ID then HALT", ID(7) + Halt(), 0},
      {"the last ID counts", ID(7) + ID(8) + Yes(), 8},
      {"OR(0)", Or(0), 0},
      {"AND(0)", And(0), 0xFFFF},
      {"ID then AND(0)", ID(5) + And(0), 5},
      {"NOT of a matching test", Not() + Yes(), 0},
      {"NOT of a failing test", ID(4) + Not() + No(), 4},
      {"OR picks the first match", Or(3) + ID(1) + No() + ID(2) + Yes() + ID(3) + Yes(), 2},
      {"AND fails on one failure", ID(9) + And(3) + Yes() + No() + Yes(), 0},
      {"AND answers its last operand", And(2) + Yes() + ID(6) + Yes(), 6},
      {"AND with only IDs inside answers the outer ID", ID(3) + And(2) + Yes() + Yes(), 3},
      {"an unknown opcode never matches", Op(11, 0, {1, 2}), 0},
      {"an unknown opcode inside OR is stepped over", Or(2) + Op(200, 0, {1, 2, 3}) + ID(5) + Yes(), 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Answer(c.program, packet), c.expected) << c.what;
  }
  // A null pc answers 0 without reading anything. A default CPacket fails even Yes.
  UInt16 slice = 0;
  const UInt8* none = nullptr;
  const V yes = Yes();
  EXPECT_EQ(FilterCompare(packet, nullptr, slice, none, yes.data() + yes.size()), 0);
  EXPECT_EQ(Answer(yes, CPacket()), 0);
}

// Or(3) matches on its first operand, ID(1)+Yes. skipped then holds exactly its other two
// operands: an AND over a NOT of a nested OR plus a Yes, and NOT No. consumed equal to
// program.size() shows the interpreter stops right behind them and never reads the tail HALT;
// SkipOps(2) must land at the same place.
TEST_F(FilterInterpreter, SteppingOverOperandsLandsBehindThem) {
  const CPacket packet = MakePacket(EthernetII(0x0800, Bytes(46, 0)));
  const V skipped = ID(2) + And(2) + Not() + Or(2) + No() + ID(4) + Yes() + Yes() + Not() + No();
  const V program = Or(3) + ID(1) + Yes() + skipped;
  const V tail = Halt();
  const Result r = RunProgram(program + tail, packet);
  EXPECT_EQ(r.id, 1);
  EXPECT_EQ(r.consumed, program.size());

  const UInt8* pc = skipped.data();
  SkipOps(2, pc, skipped.data() + skipped.size());
  EXPECT_EQ(pc, skipped.data() + skipped.size());
}

TEST_F(FilterInterpreter, ValueTests) {
  const CPacket ip = MakePacket(EthernetII(0x0800, Bytes(46, 0)));  // 64 bytes with the FCS
  Bytes signedFrame = EthernetII(0x0800, Bytes(46, 0));
  // Byte 14 becomes 0x80 (-128 signed, 128 unsigned) and byte 15 becomes 0x01. These feed the
  // signed and unsigned comparisons below.
  signedFrame[14] = 0x80;
  signedFrame[15] = 0x01;
  const CPacket signedBytes = MakePacket(signedFrame);
  struct Case {
    const char* what;
    const CPacket& packet;
    V op;
    bool match;
  } cases[] = {
      {"type 0x0800 in network order", ip, Value(2, 0x0800, 0xFFFF, 12, 1, 1), true},
      {"the same read little-endian is 0x0008", ip, Value(2, 0x0800, 0xFFFF, 12, 1, 0), false},
      {"little-endian 0x0008", ip, Value(2, 0x0008, 0xFFFF, 12, 1, 0), true},
      {"4 bytes under a mask", ip, Value(4, 0x08000000, 0xFF000000, 12, 1, 1), true},
      {"signed: -128 < -1", signedBytes, Value(1, 0xFF, 0xFF, 14, 4, 2), true},
      {"signed: 1 < -1 fails", signedBytes, Value(1, 0xFF, 0xFF, 15, 4, 2), false},
      {"unsigned: 128 < 255", signedBytes, Value(1, 0xFF, 0xFF, 14, 4, 0), true},
      {"unsigned: 1 < 255", signedBytes, Value(1, 0xFF, 0xFF, 15, 4, 0), true},
      {">", signedBytes, Value(1, 0x7F, 0xFF, 14, 2, 0), true},
      {">= equal", signedBytes, Value(1, 0x80, 0xFF, 14, 3, 0), true},
      {"<= greater", signedBytes, Value(1, 0x7F, 0xFF, 14, 5, 0), false},
      {"!=", signedBytes, Value(1, 0x80, 0xFF, 14, 6, 0), false},
      {"the last byte of the physical layer", ip, Value(1, 0, 0xFF, 63, 1, 1), true},
      {"one byte past it", ip, Value(1, 0, 0xFF, 64, 1, 1), false},
      {"four bytes ending at the end", ip, Value(4, 0, 0xFFFFFFFF, 60, 1, 1), true},
      {"four bytes one past the end", ip, Value(4, 0, 0xFFFFFFFF, 61, 1, 1), false},
      {"an offset that wraps in 16 bits", ip, Value(4, 0, 0, 0xFFFE, 1, 1), false},
      {"size 3 never matches", ip, Value(3, 0, 0, 0, 1, 1), false},
      {"operator 0 always matches", ip, Value(1, 0x55, 0xFF, 0, 0, 1), true},
      {"operator 7 always matches", ip, Value(1, 0x55, 0xFF, 0, 7, 1), true},
      {"a value op with short data", ip, Op(FILTER_OP_VALUE, 0, {0, 1, 0}), false},
  };
  // The 64-byte packet gives these bounds: 63 is the last readable offset, and four bytes fit at
  // 60 but not at 61. An offset of 0xFFFE plus four bytes wraps in 16 bits and is refused rather
  // than read from the packet's start.
  for (const Case& c : cases) {
    EXPECT_EQ(Answer(c.op, c.packet) != 0, c.match) << c.what;
  }
}

// With the routing flag set, offsets from 14 on are moved past the routing field whose length is
// in byte 14. Offsets below 14 stay as they are.
TEST_F(FilterInterpreter, TokenRingRoutingMovesOffsetsWithinThePacket) {
  // Token Ring: AC, FC, destination, source (routing bit set), routing field of 6 bytes
  // (length 6 in byte 14), then LLC.
  Bytes frame = {0x10, 0x40, 1, 2, 3, 4, 5, 6, 0x80 | 7, 8, 9, 10, 11, 12, 0x06, 0xAA, 0, 0, 0, 0};
  frame.insert(frame.end(), {0xAA, 0xAA, 0x03, 'T', 'R', '!'});
  PacketSpec tr;
  tr.frame = frame;
  tr.mediaType = kMediaType_TokenRing;
  tr.flags = kPacketFlag_RouteInfo;
  tr.tierkey = 0;
  const CPacket packet = MakePacket(tr);
  EXPECT_NE(Answer(Value(1, 0xAA, 0xFF, 14, 1, 1), packet), 0);  // 14 + 6 = 20: the DSAP
  EXPECT_NE(Answer(Value(1, 0x40, 0xFF, 1, 1, 1), packet), 0);   // below 14: unchanged
  EXPECT_NE(Answer(String("tr!", 14, -1, false), packet), 0);   // from 14 + 6 = 20
  EXPECT_EQ(Answer(String("TR!", 21, -1, true), packet), 0);

  // A routing length that points past the end of the packet.
  Bytes shortFrame(15, 0);
  // A routing length of 0x1F moves offset 14 past the end of this 15-byte frame, which has no FCS.
  // The value test fails even with operator 0, which matches everything elsewhere, so the failure
  // comes from the moved offset.
  shortFrame[14] = 0x1F;
  tr.frame = shortFrame;
  tr.addFCS = false;
  const CPacket cut = MakePacket(tr);
  EXPECT_EQ(Answer(Value(1, 0, 0, 14, 0, 1), cut), 0);
  EXPECT_EQ(Answer(String("x", 14, 15, true), cut), 0);
}

TEST_F(FilterInterpreter, StringTests) {
  Bytes frame = EthernetII(0x0800, Bytes(46, 0));
  // Bytes 20 to 24 are set to x, A, B, C, x, as the patterns below name them. The A B C run sits
  // at 21 to 23.
  const Bytes text = {0x78, 0x41, 0x42, 0x43, 0x78};
  std::copy(text.begin(), text.end(), frame.begin() + 20);
  const CPacket packet = MakePacket(frame);
  struct Case {
    const char* what;
    V op;
    bool match;
  } cases[] = {
      {"folded pattern, case ignored", String("abc", -1, -1, false), true},
      {"case sensitive", String("abc", -1, -1, true), false},
      {"case sensitive, exact", String("ABC", -1, -1, true), true},
      {"ends exactly at the end offset", String("ABC", 20, 24, true), true},
      {"one byte too long for the end offset", String("ABC", 20, 23, true), false},
      {"starts after it", String("ABC", 22, -1, true), false},
      {"an end of 0 means the packet end", String("x", 24, 0, true), true},
      {"an end past the packet is cut", String("x", 24, 30000, true), true},
      {"an empty pattern never matches", String("", -1, -1, true), false},
      {"a start past the end", String("a", 32000, -1, false), false},
      {"a pattern longer than the packet", String(std::string(100, 'x'), -1, -1, false), false},
      {"a pattern length past the op's data", Op(FILTER_OP_STRING, 0, U16(50) + V{'a', 0, 0, 0, 0, 0}), false},
  };
  // The end offset is exclusive. ABC ends at byte 23, so an end of 24 admits it and 23 does not. A
  // start of 22 misses the A at 21.
  for (const Case& c : cases) {
    EXPECT_EQ(Answer(c.op, packet) != 0, c.match) << c.what;
  }

  // A start of the pattern that does not go on as the pattern comes first: the search
  // goes past it, in short windows and long ones.
  Bytes decoyed = frame;
  // Bytes 16 and 17 become A and B with no C behind them, and byte 50 becomes a lone A near the
  // end. The search must back off each false start and keep looking.
  decoyed[16] = 0x41;
  decoyed[17] = 0x42;
  decoyed[50] = 0x41;
  const CPacket decoy = MakePacket(decoyed);
  const Case searches[] = {
      {"short window", String("ABC", 16, 24, true), true},
      {"long window", String("ABC", -1, -1, true), true},
      {"long window, folded", String("abc", 10, -1, false), true},
      {"only the false start in the window", String("ABC", 14, 20, true), false},
      {"a false start late in the window", String("ABC", 22, -1, true), false},
  };
  for (const Case& c : searches) {
    EXPECT_EQ(Answer(c.op, decoy) != 0, c.match) << c.what;
  }
}

TEST_F(FilterInterpreter, LengthAndErrorTests) {
  // total includes the 4-byte FCS that MakePacket adds, so the frame is cut to total - 4 bytes.
  // For example, sized(63) builds a 59-byte frame.
  auto sized = [](std::size_t total, UInt8 flags = 0) {
    PacketSpec spec;
    spec.frame = EthernetII(0x0800, Bytes(46, 0));
    spec.frame.resize(total - 4, 0);
    spec.flags = flags;
    return MakePacket(spec);
  };
  // Both bounds of the length range are inclusive: 64 and 1518 match, 63 and 1519 do not.
  EXPECT_NE(Answer(Length(64, 1518), sized(64)), 0);
  EXPECT_NE(Answer(Length(64, 1518), sized(1518)), 0);
  EXPECT_EQ(Answer(Length(64, 1518), sized(63)), 0);
  EXPECT_EQ(Answer(Length(64, 1518), sized(1519)), 0);
  // The error test matches when the mask shares a bit with the packet's error flags. The runt flag
  // lies in 0x36 but not in 0x02, and the route-info flag lies outside 0x36.
  EXPECT_NE(Answer(Error(0x36), sized(64, kPacketFlag_Runt)), 0);
  EXPECT_EQ(Answer(Error(0x02), sized(64, kPacketFlag_Runt)), 0);
  EXPECT_EQ(Answer(Error(0x36), sized(64, kPacketFlag_RouteInfo)), 0);
}

TEST_F(FilterInterpreter, ProtocolTests) {
  const CPacket tcp = MakePacket(TcpFrame({10, 0, 0, 1}, {10, 0, 0, 2}, 1234, 80));
  const CPacket arp = MakePacket(EthernetII(0x0806, Bytes(28, 0)));
  // The TCP tierkey must be above 10 and have a parent. The IP parent's tierkey matching the TCP
  // packet shows that the test also accepts ancestors of the packet's protocol.
  const UInt16 tcpID = tcp.GetTierkey();
  ASSERT_GT(tcpID, 10);
  const UInt16 ipID = UTierkeyUtils::GetParentID(tcpID);
  ASSERT_NE(ipID, 0);
  EXPECT_NE(Answer(Protocol(Tierkey(tcpID)), tcp), 0);
  EXPECT_NE(Answer(Protocol(Tierkey(ipID)), tcp), 0);
  EXPECT_EQ(Answer(Protocol(Tierkey(tcpID)), arp), 0);
  EXPECT_EQ(Answer(Protocol(Tierkey(arp.GetTierkey())), tcp), 0);

  PacketSpec low;
  low.frame = EthernetII(0x0800, Bytes(46, 0));
  low.tierkey = 10;
  // A packet whose own tierkey is 10 does not match Tierkey(10).
  EXPECT_EQ(Answer(Protocol(Tierkey(10)), MakePacket(low)), 0);

  EXPECT_NE(Answer(Protocol(Spec("0800", kMediaSpecType_EthernetProto)), tcp), 0);
  EXPECT_EQ(Answer(Protocol(Spec("0806", kMediaSpecType_EthernetProto)), tcp), 0);

  // Two-byte values under masks that keep one byte, and values of another type.
  const CPacket ipv6 = MakePacket(EthernetII(0x86DD, frames::IPv6(6, Tcp(1, 80))));
  // Mask 0x80000000 keeps the first byte of a two-byte value and 0x40000000 keeps the second. 4688
  // is 0x1250: its low byte 0x50 is port 80, the TCP destination here, and its high byte 0x12
  // matches neither port. The IPv6 cases show that an IPv4 address test misses an IPv6 packet
  // while a port test still reads its TCP ports.
  const MatchCase cases[] = {
      {"type, first byte only", Protocol(Spec("08FF", kMediaSpecType_EthernetProto, 0x80000000)), tcp, true},
      {"type, first byte differs", Protocol(Spec("0900", kMediaSpecType_EthernetProto, 0x80000000)), tcp, false},
      {"type, second byte only", Protocol(Spec("FF00", kMediaSpecType_EthernetProto, 0x40000000)), tcp, true},
      {"type, second byte differs", Protocol(Spec("0806", kMediaSpecType_EthernetProto, 0x40000000)), tcp, false},
      {"any type", Protocol(AnyOf(kMediaSpecClass_Protocol, kMediaSpecType_EthernetProto)), arp, true},
      {"port, low byte only", Port(2, Spec("4688", kMediaSpecType_IPPort, 0x40000000),
                                   AnyOf(kMediaSpecClass_Port, kMediaSpecType_IPPort)), tcp, true},
      {"port, high byte only", Port(2, Spec("4688", kMediaSpecType_IPPort, 0x80000000),
                                    AnyOf(kMediaSpecClass_Port, kMediaSpecType_IPPort)), tcp, false},
      {"IPv4 address of an IPv6 packet", Address(3, Spec("0.0.0.0", kMediaSpecType_IPAddr, 0x80000000),
                                                 AnyOf(kMediaSpecClass_Address, kMediaSpecType_IPAddr)), ipv6, false},
      {"IPv6 port", Port(3, Spec("80", kMediaSpecType_IPPort), AnyOf(kMediaSpecClass_Port, kMediaSpecType_IPPort)), ipv6,
       true},
  };
  ExpectMatches(cases);
}

TEST_F(FilterInterpreter, AddressDirections) {
  const TMediaSpec net10 = Spec("10.0.0.0", kMediaSpecType_IPAddr, 0xFF000000);
  const TMediaSpec net10_1 = Spec("10.1.0.0", kMediaSpecType_IPAddr, 0xFFFF0000);
  const TMediaSpec any = AnyOf(kMediaSpecClass_Address, kMediaSpecType_IPAddr);
  const CPacket out = MakePacket(TcpFrame({10, 1, 2, 3}, {10, 9, 9, 9}, 1, 2));
  const CPacket back = MakePacket(TcpFrame({10, 9, 9, 9}, {10, 1, 2, 3}, 2, 1));
  const CPacket other = MakePacket(TcpFrame({192, 168, 0, 1}, {10, 1, 2, 3}, 2, 1));
  const CPacket arp = MakePacket(EthernetII(0x0806, Bytes(28, 0)));
  const MatchCase cases[] = {
      {"both ways: the source matched, the destination did not", Address(3, net10, net10_1), out, false},
      {"both ways: found the other way round", Address(3, net10, net10_1), back, true},
      {"1->2", Address(1, net10_1, net10), out, true},
      {"1->2 the other way", Address(1, net10_1, net10), back, false},
      {"2->1", Address(2, net10_1, net10), back, true},
      {"2->1 the other way", Address(2, net10_1, net10), out, false},
      {"any second address", Address(1, net10_1, any), out, true},
      {"both ways to any", Address(3, net10_1, any), other, true},
      {"a direction of 0", Address(0, net10, any), out, false},
      {"no network address", Address(3, net10, any), arp, false},
      {"hardware source", Address(1, Spec("66:77:88:99:AA:BB", kMediaSpecType_EthernetAddr),
                                  AnyOf(kMediaSpecClass_Address, kMediaSpecType_EthernetAddr)), arp, true},
      {"hardware destination", Address(2, Spec("66:77:88:99:AA:BB", kMediaSpecType_EthernetAddr),
                                       AnyOf(kMediaSpecClass_Address, kMediaSpecType_EthernetAddr)), arp, false},
  };
  ExpectMatches(cases);
}

TEST_F(FilterInterpreter, PortDirections) {
  const TMediaSpec http = Spec("80", kMediaSpecType_IPPort);
  const TMediaSpec any = AnyOf(kMediaSpecClass_Port, kMediaSpecType_IPPort);
  const CPacket request = MakePacket(TcpFrame({10, 0, 0, 1}, {10, 0, 0, 2}, 40000, 80));
  const CPacket arp = MakePacket(EthernetII(0x0806, Bytes(28, 0)));
  // The request goes from port 40000 to port 80. Direction 2 puts the first spec on the
  // destination, so http matches there and not as the source.
  EXPECT_NE(Answer(Port(2, http, any), request), 0);
  EXPECT_EQ(Answer(Port(1, http, any), request), 0);
  EXPECT_NE(Answer(Port(3, http, any), request), 0);
  EXPECT_NE(Answer(Port(1, Spec("40000", kMediaSpecType_IPPort), http), request), 0);
  EXPECT_EQ(Answer(Port(3, http, any), arp), 0);
}

// A pack of many one-test filters answers the first filter in list order that matches,
// whatever kinds of test come before and after it: every rotation of the list, with a
// two-test filter in it or not, against what each filter answers on its own.
TEST_F(FilterInterpreter, LongPacksAnswerTheFirstFilterThatMatches) {
  const TMediaSpec anyAddress = AnyOf(kMediaSpecClass_Address, kMediaSpecType_IPAddr);
  const TMediaSpec anyPort = AnyOf(kMediaSpecClass_Port, kMediaSpecType_IPPort);
  const TMediaSpec net10 = Spec("10.0.0.0", kMediaSpecType_IPAddr, 0xFF000000);
  const TMediaSpec net10_1 = Spec("10.1.0.0", kMediaSpecType_IPAddr, 0xFFFF0000);
  // Each packet is built so that every filter below matches some packet and misses another. out
  // carries "GET ", other carries a 1100-byte payload for the length range, and runt carries the
  // error flag.
  const CPacket out = MakePacket(TcpFrame({10, 1, 2, 3}, {10, 9, 9, 9}, 40000, 80, Bytes{'G', 'E', 'T', ' '}));
  const CPacket back = MakePacket(TcpFrame({10, 9, 9, 9}, {10, 1, 2, 3}, 80, 40000));
  Bytes otherFrame = TcpFrame({192, 168, 0, 1}, {10, 0, 0, 2}, 2, 1, Bytes(1100, 'x'));
  // Flipping a bit of the source hardware address keeps this frame from matching the
  // hardware-source filter.
  otherFrame[11] ^= 1;  // another hardware source
  const CPacket other = MakePacket(otherFrame);
  const CPacket arp = MakePacket(EthernetII(0x0806, Bytes(28, 0)));
  const CPacket ipv6 = MakePacket(EthernetII(0x86DD, frames::IPv6(6, Tcp(1, 80))));
  PacketSpec runtSpec;
  runtSpec.frame = EthernetII(0x0800, Bytes(46, 0));
  runtSpec.flags = kPacketFlag_Runt;
  const CPacket runt = MakePacket(runtSpec);
  const UInt16 tcpID = out.GetTierkey();
  ASSERT_GT(tcpID, 10);

  const std::vector<V> tests = {
      Address(3, net10_1, anyAddress),
      Address(1, Spec("10.9.9.9", kMediaSpecType_IPAddr), anyAddress),
      Address(2, Spec("10.0.0.2", kMediaSpecType_IPAddr), anyAddress),
      Address(3, net10, net10_1),
      Address(1, Spec("66:77:88:99:AA:BB", kMediaSpecType_EthernetAddr),
              AnyOf(kMediaSpecClass_Address, kMediaSpecType_EthernetAddr)),
      Port(3, Spec("1", kMediaSpecType_IPPort), anyPort),
      Port(1, Spec("40000", kMediaSpecType_IPPort), anyPort),
      Port(2, Spec("4688", kMediaSpecType_IPPort, 0x40000000), anyPort),
      Protocol(Spec("0806", kMediaSpecType_EthernetProto)),
      Protocol(Spec("86FF", kMediaSpecType_EthernetProto, 0x80000000)),
      Protocol(Tierkey(tcpID)),
      Value(1, 6, 0xFF, 23, 1, 1),
      String("GET", -1, -1, true),
      Length(1000, 1518),
      Error(0x36),
  };
  const CPacket* packets[] = {&out, &back, &other, &arp, &ipv6, &runt};
  // What each filter answers on its own, by packet.
  std::vector<std::vector<bool>> alone;
  for (const CPacket* packet : packets) {
    std::vector<bool> row;
    // Each filter is run alone, with no ID, so any nonzero answer (0xFFFF) counts as a match.
    for (const V& test : tests) row.push_back(Answer(test, *packet) != 0);
    alone.push_back(row);
  }
  // Every filter matches some packet and misses another, so that the order counts.
  for (std::size_t t = 0; t < tests.size(); ++t) {
    bool some = false, all = true;
    for (const auto& row : alone) {
      some = some || row[t];
      all = all && row[t];
    }
    EXPECT_TRUE(some && !all) << "filter " << t;
  }

  // The two-test filter holds only for a port 80 packet of at most 100 bytes. Placing it in front
  // or in the middle shows that an AND operand inside the OR takes its turn by position.
  const V pair = And(2) + Port(3, Spec("80", kMediaSpecType_IPPort), anyPort) + Length(0, 100);
  const std::size_t n = tests.size();
  for (int withPair = 0; withPair < 3; ++withPair) {
    for (std::size_t rotation = 0; rotation < n; ++rotation) {
      // IDs are the filter's index + 1; the two-test filter is ID 100, placed in the middle
      // or at the front.
      V program = Or(UInt16(n + (withPair != 0 ? 1 : 0)));
      std::vector<std::size_t> order;
      for (std::size_t i = 0; i < n; ++i) order.push_back((i + rotation) % n);
      if (withPair == 2) program = program + ID(100) + pair;
      for (std::size_t i = 0; i < n; ++i) {
        if (withPair == 1 && i == n / 2) program = program + ID(100) + pair;
        program = program + ID(UInt16(order[i] + 1)) + tests[order[i]];
      }
      program = program + Halt();
      for (std::size_t p = 0; p < std::size(packets); ++p) {
        const bool pairHolds = Answer(pair, *packets[p]) != 0;
        FILTER_ID expected = 0;
        // Walks the rotated order as the interpreter would and stops at the pair's slot if the
        // pair holds. With n = 15 and withPair 1, the pair sits before the eighth listed filter:
        // if none of the first seven match and the pair holds, the answer is 100.
        for (std::size_t i = 0; i < n && expected == 0; ++i) {
          if (withPair == 2 && pairHolds) break;
          if (withPair == 1 && i == n / 2 && pairHolds) break;
          if (alone[p][order[i]]) expected = FILTER_ID(order[i] + 1);
        }
        // Reached only when nothing before the pair matched. If the pair does not hold either, the
        // answer stays 0.
        if (expected == 0 && withPair != 0 && pairHolds) expected = 100;
        EXPECT_EQ(Answer(program, *packets[p]), expected)
            << "packet " << p << ", rotation " << rotation << ", two-test filter " << withPair;
      }
    }
  }
}

TEST_F(FilterInterpreter, PluginTestsAndTheSliceLength) {
  filtertest::FakePluginHost host;
  short answer = 0;
  long verdict = 0;
  // The callback writes answer into the slice and returns verdict. The op's single data byte, 4,
  // selects this plug-in.
  host.Add(4, "p", [&](const CPacket&, short* slice) {
    *slice = answer;
    return verdict;
  });
  const CPacket packet = MakePacket(EthernetII(0x0800, Bytes(46, 0)));
  const V op = Op(FILTER_OP_PLUGIN, 0, {4});
  struct Case {
    long verdict;
    short answer;
    FILTER_ID id;
    UInt16 slice;
  } cases[] = {
      {0, 200, 0xFFFF, 200}, {0, 0, 0xFFFF, 64}, {0, 1200, 0xFFFF, 1000},
      {0, -5, 0xFFFF, 1000}, {1, 200, 0, 1000},  {-1, 200, 0, 1000},
  };
  for (const Case& c : cases) {
    verdict = c.verdict;
    answer = c.answer;
    const Result r = RunProgram(op, packet, 1000);
    EXPECT_EQ(r.id, c.id) << c.verdict << " " << c.answer;
    EXPECT_EQ(r.slice, c.slice) << c.verdict << " " << c.answer;
  }
  EXPECT_EQ(Answer(Op(FILTER_OP_PLUGIN, 0, {5}), packet), 0);  // no such plug-in

  // A plug-in asked where its answer changes nothing still sets the slice length; one
  // stepped over is not asked.
  verdict = 0;
  // With answer 300, a plug-in that runs lowers the slice from 1000 to 300 even when its result is
  // discarded under ID 0 or followed by a matching test. An operand skipped after the OR or AND is
  // decided leaves 1000.
  answer = 300;
  const struct {
    const char* what;
    V program;
    FILTER_ID id;
    UInt16 slice;
  } uses[] = {
      {"under an ID of 0", ID(0) + op, 0, 300},
      {"before a test that matches anyway", Or(2) + op + Yes(), 0xFFFF, 300},
      {"behind a test that matched", Or(2) + Yes() + op, 0xFFFF, 1000},
      {"behind a test that failed", And(2) + No() + op, 0, 1000},
  };
  for (const auto& use : uses) {
    const Result r = RunProgram(use.program, packet, 1000);
    EXPECT_EQ(r.id, use.id) << use.what;
    EXPECT_EQ(r.slice, use.slice) << use.what;
  }
}

TEST_F(FilterInterpreter, ProgramsThatDoNotHoldTogetherStayWithinThemselves) {
  const CPacket packet = MakePacket(EthernetII(0x0800, Bytes(46, 0)));
  // A pack whose second and third filters have no conditions: after the first matches,
  // the operands stepped over run out at the end of the program.
  const V pack = Or(3) + ID(1) + Yes() + ID(2) + ID(3) + Halt();
  Result r = RunProgram(pack, packet);
  EXPECT_EQ(r.id, 1);
  EXPECT_LE(r.consumed, pack.size());
  // The same with the conditionless filters first: the match of the last names it.
  EXPECT_EQ(Answer(Or(3) + ID(2) + ID(3) + ID(1) + Yes() + Halt(), packet), 1);

  // Each program is malformed in one way: an operand count larger than what follows, a header or
  // length that runs past the end, a missing argument, or media data shorter than two specs.
  const V cases[] = {
      Or(5) + Yes(),                        // counts more operands than follow
      And(5) + Yes() + Yes(),
      V{FILTER_OP_LENGTH, 0, 0},            // a header cut short
      Op(FILTER_OP_LENGTH, 0, {0, 0, 0xFF, 0xFF}) + V{FILTER_OP_OR, 0, 0x10, 0},  // a length past the end
      Not(),                                // NOT of nothing
      Op(FILTER_OP_OR, 0, {}),              // OR without its count
      Op(FILTER_OP_ADDRESS, 3, V(10, 0)),   // media values cut short
      Op(FILTER_OP_PORT, 1, V(10, 0)),
      Op(FILTER_OP_PROTOCOL, 0, V(31, 0)),
      Op(FILTER_OP_ERROR, 0, {}),
      Op(FILTER_OP_PLUGIN, 0, {}),
  };
  for (const V& program : cases) {
    // Run on a copy of exactly the program's size so that any read past it is caught.
    std::unique_ptr<UInt8[]> exact(new UInt8[program.size() + 1]);
    std::memcpy(exact.get(), program.data(), program.size());
    const UInt8* pc = exact.get();
    UInt16 slice = 0;
    // Both the evaluator and SkipOps must leave pc at or before the end. Neither the answer nor
    // the slice matters here.
    FilterCompare(packet, nullptr, slice, pc, exact.get() + program.size());
    EXPECT_LE(pc, exact.get() + program.size());
    pc = exact.get();
    SkipOps(3, pc, exact.get() + program.size());
    EXPECT_LE(pc, exact.get() + program.size());
  }
}

TEST_F(FilterInterpreter, NestingDeeperThanTheLimitNeverMatches) {
  const CPacket packet = MakePacket(EthernetII(0x0800, Bytes(46, 0)));
  V deep;
  // The loop adds 4 * kFilterMaxNesting NOTs, an even number, so logically the result is Yes. It
  // still answers 0 because the depth is over the limit. The 101 NOTs below, an odd count over No,
  // stay within the limit and match.
  for (UInt32 i = 0; i < 2 * kFilterMaxNesting; ++i) deep = deep + Not() + Not();
  deep = deep + Yes();
  EXPECT_EQ(Answer(deep, packet), 0);
  V fine;
  for (int i = 0; i < 101; ++i) fine = fine + Not();
  EXPECT_NE(Answer(fine + No(), packet), 0);
}

TEST_F(FilterInterpreter, RandomProgramsNeverReadOutsideThemselves) {
  const CPacket packet = MakePacket(TcpFrame({10, 0, 0, 1}, {10, 0, 0, 2}, 1, 80, Bytes(20, 'a')));
  const CPacket other = MakePacket(EthernetII(0x0800, Bytes(46, 0)));
  // The fixed seed makes every round reproducible, so a failure names a round that can be
  // replayed.
  std::mt19937 random(12345);
  int prepared = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::size_t size = random() % 96;
    std::unique_ptr<UInt8[]> program(new UInt8[size + 1]);
    for (std::size_t i = 0; i < size; ++i) {
      // Mostly small opcodes and small lengths, so that programs often parse.
      const UInt32 r = random();
      // The byte at offset 2 of each four-byte group is the high length byte when groups line up
      // with op headers. Keeping it to 0 to 2 caps such lengths below 768.
      program[i] = UInt8((i % 4 == 0) ? r % 14 : (i % 4 == 2 ? r % 3 : r));
    }
    const UInt8* pc = program.get();
    UInt16 slice = 0;
    const FILTER_ID id = FilterCompare(packet, nullptr, slice, pc, program.get() + size);
    ASSERT_LE(pc, program.get() + size);
    // The prepared form reads its own copy and answers the same, on both packets.
    if (auto form = FilterProgram::Prepare(program.get(), size)) {
      ++prepared;
      slice = 0;
      ASSERT_EQ(form->Run(packet, nullptr, slice), id) << "round " << round;
      pc = program.get();
      // The interpreter is rerun on the second packet, so the prepared form is checked against it
      // on a packet that lacks TCP and payload.
      const FILTER_ID otherID = FilterCompare(other, nullptr, slice, pc, program.get() + size);
      ASSERT_EQ(form->Run(other, nullptr, slice), otherID) << "round " << round;
    }
  }
  // Most random programs are well formed enough to be prepared.
  EXPECT_GT(prepared, 1000);
}

TEST_F(FilterInterpreter, ProgramsBeyondWhatThePreparedFormModelsAreNotPrepared) {
  // Bytes behind an inner halt (the interpreter steps over the halt when it skips), an OR
  // without its count, and nesting deeper than the limit.
  V deep;
  for (UInt32 i = 0; i <= kFilterMaxNesting; ++i) deep = deep + Not();
  // These are an OR whose operand is followed by a HALT and then more bytes, an OR without its
  // count, and kFilterMaxNesting + 1 NOTs. Prepare must refuse each rather than model it
  // differently from the interpreter.
  const V cases[] = {Or(2) + Yes() + Halt() + Yes(), Op(FILTER_OP_OR, 0, {}) + Yes(), deep + Yes()};
  for (const V& program : cases) {
    EXPECT_EQ(FilterProgram::Prepare(program.data(), program.size()), nullptr);
  }
  // What a pack compiles, conditionless filters and the closing halt included, is prepared.
  const V pack = Or(3) + ID(1) + No() + ID(2) + ID(3) + And(2) + Yes() + Not() + No() + Halt();
  ASSERT_NE(FilterProgram::Prepare(pack.data(), pack.size()), nullptr);
  // ID(1)+No fails. The second operand stacks IDs 2 and 3 in front of AND(Yes, NOT No), which
  // holds, so the last ID, 3, answers.
  EXPECT_EQ(Answer(pack, MakePacket(EthernetII(0x0800, Bytes(46, 0)))), 3);
}
