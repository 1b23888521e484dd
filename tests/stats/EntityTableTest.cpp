// Entity and tuple interning: indexes, round trips, iteration, descent searches, and the
// chains that grow with the table.
#include "stats/CEntityTable.h"

#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ByteStream.h"
#include "stats/CTupleTable.h"
#include "tests/stats/StatTestSupport.h"

namespace {

// Pads data with zeros to 24 bytes so the pointer passed to CMediaSpec always covers a full value,
// even when the caller gives only the two bytes of a protocol; the mask defaults to 0.
CMediaSpec Spec(UInt8 specClass, UInt8 type, std::vector<UInt8> data, UInt32 mask = 0) {
  data.resize(24, 0);
  return CMediaSpec(specClass, type, mask, data.data());
}

// Only the sixth byte varies, so two calls with different `last` values give different addresses
// and equal values give the same one.
CMediaSpec Ethernet(UInt8 last) {
  return Spec(kMediaSpecClass_Address, kMediaSpecType_EthernetAddr, {0, 1, 2, 3, 4, last});
}

// Stores the address most significant byte first, so 0xC0A80001 becomes the bytes C0 A8 00 01,
// which is how the dump test below expects to see them.
CMediaSpec IPv4(UInt32 address) {
  return Spec(kMediaSpecClass_Address, kMediaSpecType_IPAddr,
              {UInt8(address >> 24), UInt8(address >> 16), UInt8(address >> 8), UInt8(address)});
}

// Starts from an all-zero protocol spec, lets the table write the id into it, then sets the mask
// to the type's full mask.
CMediaSpec Tierkey(UInt16 id) {
  CMediaSpec spec = Spec(kMediaSpecClass_Protocol, kMediaSpecType_Tierkey, {});
  CEntityTable::SetTierkeyID(spec, id);
  spec.fMask = spec.GetTypeMask();
  return spec;
}

// Asks for the entity to be created, and checks the result with EXPECT rather than ASSERT so the
// caller still gets whatever index the call left behind.
UInt32 Intern(CEntityTable& table, const CMediaSpec& spec) {
  UInt32 index = CEntityTable::kIndex_Invalid;
  EXPECT_EQ(table.EntityToIndex(spec, index, true), CEntityTable::err_None);
  return index;
}

// The top four bits of an index name the type's sub-table, so the first entry of the Nth case
// below is (N-1) << 28. rebuiltType is the fType that IndexToEntity gives back, which need not
// equal the type the spec was built with.
TEST(EntityTable, IndexesCarryTheSubTableOfEachSupportedType) {
  struct Case {
    UInt8 specClass;
    UInt8 type;
    std::vector<UInt8> data;
    UInt32 firstIndex;
    UInt8 rebuiltType;
  };
  const Case cases[] = {
      {1, kMediaSpecType_EthernetProto, {0x08, 0x00}, 0x00000000, 1},
      {1, kMediaSpecType_LSAP, {0x42}, 0x10000000, 2},
      {1, kMediaSpecType_SNAP, {0, 0, 0, 0x80, 0x9B}, 0x20000000, 3},
      {1, kMediaSpecType_MACCtl, {0x29}, 0x30000000, 6},
      {1, kMediaSpecType_Tierkey, {0xE8, 0x03}, 0x40000000, 9},
      {2, kMediaSpecType_EthernetAddr, {1, 2, 3, 4, 5, 6}, 0x50000000, 10},
      {2, kMediaSpecType_AppleTalkAddr, {0, 1, 9}, 0x60000000, 20},
      {2, kMediaSpecType_IPAddr, {192, 216, 124, 99}, 0x70000000, 21},
      {2, kMediaSpecType_DECnetAddr, {0x88, 0x01}, 0x80000000, 22},
      {2, kMediaSpecType_IPv6Addr, {0x20, 1, 0xD, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7},
       0x90000000, 24},
  };
  // One table serves every case, so the final count of 10 means exactly one entity landed in each
  // sub-table.
  CEntityTable table;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    const CMediaSpec spec = Spec(c.specClass, c.type, c.data);
    UInt32 index = 0;
    // A lookup that may not create must overwrite the caller's 0 with kIndex_Invalid, not leave it
    // unchanged.
    EXPECT_EQ(table.EntityToIndex(spec, index, false), CEntityTable::err_NotFound);
    EXPECT_EQ(index, CEntityTable::kIndex_Invalid);
    ASSERT_EQ(table.EntityToIndex(spec, index, true), CEntityTable::err_None);
    EXPECT_EQ(index, c.firstIndex);
    CMediaSpec back;
    ASSERT_EQ(table.IndexToEntity(index, back), CEntityTable::err_None);
    EXPECT_EQ(back.fType, c.rebuiltType);
    EXPECT_EQ(back.fClass, c.specClass);
    EXPECT_EQ(back.fMask, back.GetTypeMask());
    // The spec was built with mask 0 and the rebuilt one carries the full type mask, yet the two
    // still compare equal.
    EXPECT_TRUE(back == spec);
    EXPECT_EQ(table.GetCount(c.type), 1u);
  }
  EXPECT_EQ(table.GetCount(), 10u);
}

// A Token Ring address with the same six bytes maps to the Ethernet entry, and IndexToEntity
// reports it as Ethernet. Yet GetCount for Token Ring still reports 1.
TEST(EntityTable, SameBytesShareOneIndexAcrossEthernetAndTokenRing) {
  CEntityTable table;
  const UInt32 first = Intern(table, Ethernet(9));
  EXPECT_EQ(Intern(table, Ethernet(9)), first);
  const CMediaSpec ring = Spec(kMediaSpecClass_Address, kMediaSpecType_TokenRingAddr, {0, 1, 2, 3, 4, 9});
  EXPECT_EQ(Intern(table, ring), first);
  CMediaSpec back;
  table.IndexToEntity(first, back);
  EXPECT_EQ(back.fType, kMediaSpecType_EthernetAddr);
  EXPECT_EQ(table.GetCount(kMediaSpecType_TokenRingAddr), 1u);
  // A wildcard is interned by its data bytes alone.
  EXPECT_EQ(Intern(table, Spec(2, kMediaSpecType_EthernetAddr, {0, 1, 2, 3, 4, 9}, 0xF0000000)), first);
}

// Types with no sub-table, including 0 and 200, are refused with err_BadType: the index becomes
// kIndex_Invalid and nothing is counted.
TEST(EntityTable, RefusesTypesWithoutSubTableAndBadIndexes) {
  CEntityTable table;
  for (int type : {0, int(kMediaSpecType_LAP), int(kMediaSpecType_ATPort), int(kMediaSpecType_IPPort),
                   int(kMediaSpecType_NWPort), 200}) {
    UInt32 index = 0;
    EXPECT_EQ(table.EntityToIndex(Spec(3, UInt8(type), {0, 80}), index, true), CEntityTable::err_BadType);
    EXPECT_EQ(index, CEntityTable::kIndex_Invalid);
    EXPECT_EQ(table.GetCount(UInt8(type)), 0u);
  }
  EXPECT_EQ(table.GetCount(), 0u);
  CMediaSpec out;
  // kIndex_Invalid, the first slot of an empty sub-table, sub-table 0xA (which no type uses
  // above), and a slot past the end are all refused, and out is left invalid.
  for (UInt32 bad : {CEntityTable::kIndex_Invalid, 0x70000000u, 0xA0000000u, 0x70000005u}) {
    EXPECT_EQ(table.IndexToEntity(bad, out), CEntityTable::err_BadIndex);
    EXPECT_FALSE(out.IsValid());
  }
}

// GetFirst succeeds on an empty sub-table and hands back its slot 0, so a walk must still check
// IndexToEntity or GetNext before trusting the index.
TEST(EntityTable, IterationAndClearing) {
  CEntityTable table;
  UInt32 index = 0;
  ASSERT_EQ(table.GetFirst(kMediaSpecType_IPAddr, index), CEntityTable::err_None);
  EXPECT_EQ(index, 0x70000000u);
  CMediaSpec out;
  EXPECT_EQ(table.IndexToEntity(index, out), CEntityTable::err_BadIndex);
  EXPECT_EQ(table.GetNext(index), CEntityTable::err_BadIndex);
  EXPECT_EQ(table.GetFirst(kMediaSpecType_IPPort, index), CEntityTable::err_BadType);

  for (UInt32 a = 1; a <= 3; ++a) Intern(table, IPv4(a));
  std::vector<UInt32> seen;
  ASSERT_EQ(table.GetFirst(kMediaSpecType_IPAddr, index), CEntityTable::err_None);
  // A do-while, because GetFirst already points at the first entity. The walk ends when GetNext
  // returns anything but err_None, and it visits the entries in the order they were added.
  do {
    table.IndexToEntity(index, out);
    seen.push_back(out.fData[3]);
  } while (table.GetNext(index) == CEntityTable::err_None);
  EXPECT_EQ(seen, (std::vector<UInt32>{1, 2, 3}));
  EXPECT_NE(table.GetMemoryUsed(), 0u);

  // ClearAll drops the entries and their memory, and numbering restarts at slot 0 of the
  // sub-table.
  table.ClearAll();
  EXPECT_EQ(table.GetCount(), 0u);
  EXPECT_EQ(table.GetMemoryUsed(), 0u);
  EXPECT_EQ(Intern(table, IPv4(3)), 0x70000000u);
}

// IsChildProtocol(child, parent) holds when parent is child itself or an ancestor in the tierkey
// tree. It fails the other way round, between siblings, for an address even against itself, and
// for kIndex_Invalid.
TEST(EntityTable, ChildProtocolsFollowTheTierkeyTree) {
  ASSERT_TRUE(testtables::UseRealTables());
  CEntityTable table;
  const UInt32 ip = Intern(table, Tierkey(1000));
  const UInt32 tcp = Intern(table, Tierkey(1100));
  const UInt32 http = Intern(table, Tierkey(1107));
  const UInt32 udp = Intern(table, Tierkey(1200));
  const UInt32 address = Intern(table, IPv4(1));
  EXPECT_TRUE(table.IsChildProtocol(http, tcp));
  EXPECT_TRUE(table.IsChildProtocol(http, ip));
  EXPECT_TRUE(table.IsChildProtocol(tcp, tcp));
  EXPECT_FALSE(table.IsChildProtocol(tcp, http));
  EXPECT_FALSE(table.IsChildProtocol(udp, tcp));
  EXPECT_FALSE(table.IsChildProtocol(address, address));
  EXPECT_FALSE(table.IsChildProtocol(CEntityTable::kIndex_Invalid, ip));
}

// Far more entities than chain heads: every one is found again, distinct ones stay
// distinct, and the dump still names the 1023-chain hash.
TEST(EntityTable, LookupsStayCorrectWhileTheChainsGrow) {
  CEntityTable table;
  // 60000 addresses spaced 7 apart. Each one takes the next slot, so address a lands at 0x70000000
  // + a.
  constexpr UInt32 kCount = 60000;
  for (UInt32 a = 0; a < kCount; ++a) {
    ASSERT_EQ(Intern(table, IPv4(0x0A000000 + a * 7)), 0x70000000u + a);
  }
  // Every 997th address is looked up again without creating, to check it kept its first index.
  for (UInt32 a = 0; a < kCount; a += 997) {
    UInt32 index = 0;
    ASSERT_EQ(table.EntityToIndex(IPv4(0x0A000000 + a * 7), index, false), CEntityTable::err_None);
    EXPECT_EQ(index, 0x70000000u + a);
  }
  UInt32 index = 0;
  // 0x0A000001 is 1 above the base, and 1 is no multiple of 7, so this address was never added.
  EXPECT_EQ(table.EntityToIndex(IPv4(0x0A000001), index, false), CEntityTable::err_NotFound);
  EXPECT_EQ(table.GetCount(kMediaSpecType_IPAddr), kCount);

  // A separate one-entry table keeps the dump short. Its line holds 0, the chain 526 and the four
  // data bytes, each written in hex followed by a space, with tabs between the fields.
  CEntityTable small;
  Intern(small, IPv4(0xC0A80001));
  CByteStream dump;
  small.DebugDump(dump);
  const std::string text(static_cast<const char*>(dump.GetData()), dump.GetLength());
  // 0xC0A80001 mod 1023 = 526.
  EXPECT_NE(text.find("0\t526\tC0 A8 00 01 \n"), std::string::npos) << text;
}

// A value is its type's data bytes alone: bytes of the media value past them do not make
// another entity, and a difference in the last of them does.
TEST(EntityTable, OnlyTheDataBytesOfTheTypeMakeTheEntity) {
  struct Case {
    UInt8 specClass;
    UInt8 type;
    std::size_t length;
  };
  // Each type's data length as reported by CMediaSpec::DataLength, from 2 bytes for a tierkey to
  // 16 for IPv6.
  const Case cases[] = {{kMediaSpecClass_Protocol, kMediaSpecType_Tierkey, 2},
                        {kMediaSpecClass_Protocol, kMediaSpecType_SNAP, 5},
                        {kMediaSpecClass_Address, kMediaSpecType_EthernetAddr, 6},
                        {kMediaSpecClass_Address, kMediaSpecType_IPAddr, 4},
                        {kMediaSpecClass_Address, kMediaSpecType_IPv6Addr, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    ASSERT_EQ(CMediaSpec::DataLength(c.type), c.length);
    CEntityTable table;
    // Bytes past the data length start as 0xEE, and the data bytes are 0x30, 0x31 and so on.
    std::vector<UInt8> data(24, 0xEE);
    for (std::size_t i = 0; i < c.length; ++i) data[i] = UInt8(0x30 + i);
    const UInt32 first = Intern(table, Spec(c.specClass, c.type, data));
    std::vector<UInt8> other = data;
    // Changing only the bytes past the data length must find the same entity.
    for (std::size_t i = c.length; i < other.size(); ++i) other[i] = UInt8(i);
    EXPECT_EQ(Intern(table, Spec(c.specClass, c.type, other)), first);
    // Flipping the low bit of the last data byte must create a second entity, hence a count of 2.
    other[c.length - 1] ^= 0x01;
    EXPECT_NE(Intern(table, Spec(c.specClass, c.type, other)), first);
    EXPECT_EQ(table.GetCount(c.type), 2u);
    CMediaSpec out;
    ASSERT_EQ(table.IndexToEntity(first, out), CEntityTable::err_None);
    // The entity read back keeps the first spec's data bytes; nothing past them is compared.
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + c.length, out.fData));
  }
}

// ---- Tuples ----

class TupleTableTest : public ::testing::Test {
 protected:
  // Interns three IPv4 hosts and four tierkeys that the tuple tests use as ends and protocols.
  // entities is declared before tuples, so it is built before the tuple table is constructed with
  // it.
  void SetUp() override {
    ASSERT_TRUE(testtables::UseRealTables());
    a = Intern(entities, IPv4(1));
    b = Intern(entities, IPv4(2));
    c = Intern(entities, IPv4(3));
    ip = Intern(entities, Tierkey(1000));
    tcp = Intern(entities, Tierkey(1100));
    http = Intern(entities, Tierkey(1107));
    udp = Intern(entities, Tierkey(1200));
  }

  UInt32 Add(UInt32 source, UInt32 protocol, UInt32 destination) {
    // The fields go source, protocol, destination, then a trailing 0.
    STupleEntry tuple = {source, protocol, destination, 0};
    UInt32 index = CTupleTable::kIndex_Invalid;
    EXPECT_EQ(tuples.TupleToIndex(tuple, index, true), CEntityTable::err_None);
    return index;
  }

  // Starting from kIndex_Invalid, each FindNextTuple call moves cursor to the next match, and the
  // first result other than err_None ends the walk. The argument order is source, destination,
  // protocol, unlike STupleEntry.
  std::vector<UInt32> FindAll(UInt32 source, UInt32 destination, UInt32 protocol, bool either) {
    std::vector<UInt32> found;
    UInt32 cursor = CTupleTable::kIndex_Invalid;
    while (tuples.FindNextTuple(source, destination, protocol, cursor, either) == CEntityTable::err_None) {
      found.push_back(cursor);
    }
    return found;
  }

  CEntityTable entities;
  CTupleTable tuples{entities};
  UInt32 a = 0, b = 0, c = 0, ip = 0, tcp = 0, http = 0, udp = 0;
};

// a to b and b to a are two tuples; adding a to b again returns its first index. Tuples of IPv4
// ends live in sub-table 2 and are counted under the IPv4 address type.
TEST_F(TupleTableTest, DirectionIsPartOfTheKey) {
  const UInt32 ab = Add(a, tcp, b);
  const UInt32 ba = Add(b, tcp, a);
  EXPECT_NE(ab, ba);
  EXPECT_EQ(Add(a, tcp, b), ab);
  EXPECT_EQ(ab, 0x20000000u);
  EXPECT_EQ(ba, 0x20000001u);
  STupleEntry out;
  ASSERT_EQ(tuples.IndexToTuple(ba, out), CEntityTable::err_None);
  EXPECT_EQ(out.fSource, b);
  EXPECT_EQ(out.fDestination, a);
  EXPECT_EQ(out.fProtocol, tcp);
  EXPECT_EQ(tuples.GetCount(kMediaSpecType_IPAddr), 2u);
  EXPECT_EQ(tuples.GetCount(kMediaSpecType_AppleTalkAddr), 0u);
  EXPECT_EQ(tuples.GetCount(), 2u);

  // A protocol entity or kIndex_Invalid as source gives err_BadType. A slot past the end, or an
  // index in another sub-table, gives err_BadIndex.
  STupleEntry bad = {tcp, tcp, a, 0};
  UInt32 index = 0;
  EXPECT_EQ(tuples.TupleToIndex(bad, index, true), CEntityTable::err_BadType);
  STupleEntry none = {CEntityTable::kIndex_Invalid, tcp, a, 0};
  EXPECT_EQ(tuples.TupleToIndex(none, index, true), CEntityTable::err_BadType);
  EXPECT_EQ(tuples.IndexToTuple(0x20000005u, out), CEntityTable::err_BadIndex);
  EXPECT_EQ(tuples.IndexToTuple(0x70000000u, out), CEntityTable::err_BadIndex);
}

// kIndex_Invalid matches any end or protocol, and either=true also accepts the reversed direction.
// A protocol also matches its descendants: tcp finds the http tuple, ip finds all four, and udp
// finds only a to c.
TEST_F(TupleTableTest, FindNextTupleByEndsDirectionAndProtocolDescent) {
  const UInt32 abHttp = Add(a, http, b);
  const UInt32 baTcp = Add(b, tcp, a);
  const UInt32 acUdp = Add(a, udp, c);
  const UInt32 cbIp = Add(c, ip, b);
  const UInt32 none = CTupleTable::kIndex_Invalid;

  EXPECT_EQ(FindAll(a, b, none, true), (std::vector<UInt32>{abHttp, baTcp}));
  EXPECT_EQ(FindAll(a, b, none, false), (std::vector<UInt32>{abHttp}));
  EXPECT_EQ(FindAll(a, none, none, false), (std::vector<UInt32>{abHttp, acUdp}));
  EXPECT_EQ(FindAll(none, b, none, false), (std::vector<UInt32>{abHttp, cbIp}));
  EXPECT_EQ(FindAll(a, b, tcp, true), (std::vector<UInt32>{abHttp, baTcp}));
  EXPECT_EQ(FindAll(a, b, http, true), (std::vector<UInt32>{abHttp}));
  EXPECT_EQ(FindAll(none, none, ip, false), (std::vector<UInt32>{abHttp, baTcp, acUdp, cbIp}));
  EXPECT_EQ(FindAll(none, none, udp, false), (std::vector<UInt32>{acUdp}));
  EXPECT_TRUE(FindAll(b, c, udp, true).empty());
}

TEST_F(TupleTableTest, SearchWithoutEndsWalksEveryAddressKind) {
  // Ethernet-ended tuples go to sub-table 0 and IPv6-ended ones to sub-table 4. A search with no
  // ends walks the sub-tables in order, so the results come out as hw, net, six.
  const UInt32 macA = Intern(entities, CMediaSpec(Spec(2, kMediaSpecType_EthernetAddr, {1, 1, 1, 1, 1, 1})));
  const UInt32 macB = Intern(entities, CMediaSpec(Spec(2, kMediaSpecType_EthernetAddr, {2, 2, 2, 2, 2, 2})));
  const UInt32 v6 = Intern(entities, Spec(2, kMediaSpecType_IPv6Addr, {1}));
  const UInt32 hw = Add(macA, tcp, macB);
  const UInt32 net = Add(a, tcp, b);
  const UInt32 six = Add(v6, tcp, v6);
  const UInt32 none = CTupleTable::kIndex_Invalid;
  EXPECT_EQ(hw >> 28, 0u);
  EXPECT_EQ(six >> 28, 4u);
  EXPECT_EQ(FindAll(none, none, none, true), (std::vector<UInt32>{hw, net, six}));
  // A protocol entity as source matches no tuple sub-table, so the search finds nothing rather
  // than failing.
  EXPECT_TRUE(FindAll(udp, none, none, true).empty());  // no tuple kind: nothing

  // Clearing the tuples restarts numbering at the first slot of the IPv4 tuple sub-table.
  tuples.ClearAll();
  EXPECT_EQ(tuples.GetCount(), 0u);
  EXPECT_EQ(Add(b, tcp, a), 0x20000000u);
}

TEST_F(TupleTableTest, LookupsStayCorrectWhileTheChainsGrow) {
  std::vector<UInt32> hosts;
  // 300 hosts times 100 destinations (every third one) gives 30000 tuples, far more than the
  // chains, so many share a chain.
  for (UInt32 h = 0; h < 300; ++h) hosts.push_back(Intern(entities, IPv4(0x0B000000 + h)));
  std::vector<UInt32> indexes;
  for (UInt32 s = 0; s < 300; ++s) {
    for (UInt32 d = 0; d < 300; d += 3) {
      indexes.push_back(Add(hosts[s], tcp, hosts[d]));
    }
  }
  // Every tuple got its own index.
  EXPECT_EQ(std::set<UInt32>(indexes.begin(), indexes.end()).size(), indexes.size());
  std::size_t n = 0;
  for (UInt32 s = 0; s < 300; ++s) {
    for (UInt32 d = 0; d < 300; d += 3) {
      STupleEntry tuple = {hosts[s], tcp, hosts[d], 0};
      UInt32 index = 0;
      // Lookups without creating return each tuple's first index, in insertion order.
      ASSERT_EQ(tuples.TupleToIndex(tuple, index, false), CEntityTable::err_None);
      ASSERT_EQ(index, indexes[n++]);
    }
  }
  STupleEntry absent = {hosts[0], udp, hosts[0], 0};
  UInt32 index = 0;
  EXPECT_EQ(tuples.TupleToIndex(absent, index, false), CEntityTable::err_NotFound);
}

}  // namespace
