// The statistics lists' name cache: ranks follow the (name, media value) order whether
// entities arrive at once or over many refreshes, and a change of names re-orders them.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "names/SNameTableEntry.h"
#include "packets/Tkyr.h"
#include "platform/toolbox/TextUtils.h"
#include "stats/CEntityTable.h"
#include "statviews/CStatNameCache.h"
#include "tests/statviews/StatListsTestSupport.h"

using namespace statlisttest;

namespace {

class NameCache : public StatListsTest {
 protected:
  // Host x's network address, interned.
  UInt32 Host(UInt8 x) {
    const UInt8 ip[4] = {10, 0, 0, x};
    CMediaSpec spec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, 0, ip);
    UInt32 index = CEntityTable::kIndex_Invalid;
    EXPECT_EQ(entities.EntityToIndex(spec, index, true), CEntityTable::err_None);
    return index;
  }

  void Name(UInt8 x, const char* inName) {
    SNameTableEntry entry;
    const UInt8 ip[4] = {10, 0, 0, x};
    entry.fSpec = CMediaSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, 0, ip);
    entry.SetName(inName);
    entry.fResolveType = kResolveType_User;
    entry.fGroup = kNoGroup;
    ASSERT_TRUE(names->AddEntry(entry, true, false, true, true));
  }

  // Every pair of hosts ranks as their shown names order (the text order of the list,
  // then the address bytes).
  void ExpectOrder(CStatNameCache& ioCache, bool inCaseInsensitive, const std::vector<UInt8>& inHosts) {
    ioCache.PrepareRanks();
    std::map<UInt8, std::string> shown;
    for (UInt8 x : inHosts) shown[x] = ioCache.Get(Host(x)).name;
    const auto textOrder = [&](const std::string& a, const std::string& b) {
      if (!inCaseInsensitive) return std::string_view(a).compare(b) < 0 ? -1 : (a == b ? 0 : 1);
      Str255 pa;
      Str255 pb;
      StdStringToPascal(a, pa);
      StdStringToPascal(b, pb);
      return int(RelString(pa, pb, false, false));
    };
    for (UInt8 a : inHosts) {
      for (UInt8 b : inHosts) {
        if (a == b) continue;
        const int byText = textOrder(shown[a], shown[b]);
        const bool aFirst = byText < 0 || (byText == 0 && a < b);
        EXPECT_EQ(ioCache.Rank(Host(a)) < ioCache.Rank(Host(b)), aFirst)
            << "10.0.0." << int(a) << " \"" << shown[a] << "\" against 10.0.0." << int(b) << " \"" << shown[b] << "\"";
      }
    }
  }

  CEntityTable entities;
};

TEST_F(NameCache, RanksFollowTheNameOrderWhenEntitiesArriveInBatches) {
  // Names differing only in case or diacritics ('\x80' is A-umlaut), one shorter than
  // another, and unnamed hosts between them.
  // Long names alike in their first 32 bytes or more, and one ending at the 32nd.
  const std::vector<std::pair<UInt8, const char*>> named = {
      {7, "alpha"}, {3, "Alpha"}, {12, "\x80lpha"}, {9, "alph"}, {20, "beta"}, {15, "ZETA"}, {4, "alpha"},
      {25, "server-room-b-rack-12-unit-40-port-2"}, {30, "server-room-b-rack-12-unit-40-por"},
      {40, "Server-room-b-rack-12-unit-40-port-10"}, {11, "server-room-b-rack-12-unit-40-pb"},
      {5, "server-room-b-rack-12-unit-40-p"}, {10, "server-room-b-rack-12-unit-40-port-2"}};
  for (const auto& [x, name] : named) Name(x, name);
  for (bool caseInsensitive : {false, true}) {
    SCOPED_TRACE(caseInsensitive ? "case-insensitive" : "bytes");
    CStatNameCache cache(caseInsensitive ? CStatNameCache::ENameOrder::kCaseInsensitive
                                         : CStatNameCache::ENameOrder::kBytes);
    cache.Bind(&entities, names.get());
    // Three refreshes, each bringing entities that sort before, between and after the
    // ones already ranked.
    const std::vector<std::vector<UInt8>> batches = {{20, 1, 7, 30}, {3, 25, 15, 2, 12}, {9, 4, 10, 5, 40, 11}};
    std::vector<UInt8> seen;
    for (const auto& batch : batches) {
      for (UInt8 x : batch) {
        cache.Get(Host(x));
        seen.push_back(x);
      }
      ExpectOrder(cache, caseInsensitive, seen);
    }
  }
}

TEST_F(NameCache, LearnedNamesShowAtOnceAndReorderTheRanks) {
  Name(5, "mid");
  CStatNameCache cache(CStatNameCache::ENameOrder::kBytes);
  cache.Bind(&entities, names.get());
  const std::vector<UInt8> hosts = {1, 2, 5, 8, 9};
  for (UInt8 x : hosts) cache.Get(Host(x));
  ExpectOrder(cache, false, hosts);
  const UInt32 generation = cache.GetGeneration();
  // 10.0.0.9 is learned as "Aaron": it now ranks before every "IP-..." text.
  Name(9, "Aaron");
  cache.NamesChanged();
  EXPECT_NE(cache.GetGeneration(), generation) << "lists must take the ranks again";
  EXPECT_EQ(cache.Get(Host(9)).name, "Aaron");
  ExpectOrder(cache, false, hosts);
  EXPECT_EQ(cache.Rank(Host(9)), 0u);
  // A rename found through Rank alone, with no Get first.
  Name(1, "zz");
  cache.NamesChanged();
  EXPECT_GT(cache.Rank(Host(1)), cache.Rank(Host(5)));
  ExpectOrder(cache, false, hosts);
  // After a reset the entities come back one by one and rank among themselves alone.
  cache.Clear();
  ExpectOrder(cache, false, {8, 2});
  EXPECT_EQ(cache.Rank(Host(2)), 0u);
}

// Unnamed entities of every kind show the name table's own text form with its prefix,
// and named ones their name and colour.
TEST_F(NameCache, TextFormsAreTheNameTables) {
  const UInt8 ip[4] = {192, 168, 7, 200};
  const UInt8 hw[6] = {0x00, 0x1B, 0x63, 0xA9, 0xF0, 0x0E};
  const UInt8 at[3] = {0x04, 0xD2, 0x7B};
  const UInt8 dec[2] = {0x05, 0x04};
  const UInt8 v6[16] = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0x01};
  const UInt8 ether[2] = {0x08, 0x06};
  const UInt8 lsap[1] = {0xE0};
  const UInt8 snap[5] = {0x00, 0x00, 0x0C, 0x20, 0x00};
  const UInt8 macControl[2] = {0x00, 0x01};
  // The first protocol the loaded tables name.
  UInt16 id = 1;
  char shortName[UTierkeyUtils::kMaxNameLength + 1];
  while (id < 4096 && !UTierkeyUtils::GetShortName(id, shortName)) ++id;
  ASSERT_LT(id, 4096);
  UInt8 tierkey[2];
  std::memcpy(tierkey, &id, sizeof id);
  const std::vector<CMediaSpec> specs = {
      CMediaSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, 0, ip),
      CMediaSpec(kMediaSpecClass_Address, kMediaSpecType_EthernetAddr, 0, hw),
      CMediaSpec(kMediaSpecClass_Address, kMediaSpecType_AppleTalkAddr, 0, at),
      CMediaSpec(kMediaSpecClass_Address, kMediaSpecType_DECnetAddr, 0, dec),
      CMediaSpec(kMediaSpecClass_Address, kMediaSpecType_IPv6Addr, 0, v6),
      CMediaSpec(kMediaSpecClass_Protocol, kMediaSpecType_EthernetProto, 0, ether),
      CMediaSpec(kMediaSpecClass_Protocol, kMediaSpecType_LSAP, 0, lsap),
      CMediaSpec(kMediaSpecClass_Protocol, kMediaSpecType_SNAP, 0, snap),
      CMediaSpec(kMediaSpecClass_Protocol, kMediaSpecType_MACCtl, 0, macControl),
      CMediaSpec(kMediaSpecClass_Protocol, kMediaSpecType_Tierkey, 0, tierkey),
  };
  Name(3, "named-host");
  const UInt8 named[4] = {10, 0, 0, 3};
  std::vector<CMediaSpec> all = specs;
  all.emplace_back(kMediaSpecClass_Address, kMediaSpecType_IPAddr, 0, named);
  CStatNameCache cache(CStatNameCache::ENameOrder::kBytes);
  cache.Bind(&entities, names.get());
  for (const CMediaSpec& spec : all) {
    UInt32 index = CEntityTable::kIndex_Invalid;
    ASSERT_EQ(entities.EntityToIndex(spec, index, true), CEntityTable::err_None);
    char expected[CNameTable::kNameBufferSize];
    UInt32 color = 0;
    names->SpecToNameWithPrefix(spec, expected, &color);
    SCOPED_TRACE(expected);
    const CStatNameCache::Entry& entry = cache.Get(index);
    EXPECT_TRUE(entry.readable);
    EXPECT_EQ(entry.name, expected);
    EXPECT_EQ(entry.color, color);
  }
  EXPECT_EQ(cache.Get(Host(3)).name, "named-host");
}

}  // namespace
