// One sub-table: its hash indexes, removal and compression, wildcard and vendor entries,
// derived names and groups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "names/CNameSubTable.h"
#include "tests/names/NameTestSupport.h"

using namespace nametest;

namespace {

// A standalone sub-table with a recorder attached, so each test can count the messages an
// operation broadcasts; the fixed clock keeps the entry dates steady.
class NameSubTableTest : public ::testing::Test {
 protected:
  NameSubTableTest() { table.AddListener(&recorder); }

  // Adds a user-resolved entry through DoAddEntry and returns its index; flags such as
  // kNameFlag_Derived are passed through as given.
  SInt32 Add(const CMediaSpec& spec, const char* name, UInt8 flags = 0) {
    return table.DoAddEntry(Entry(spec, name, kResolveType_User, flags));
  }
  // Reads the name at an index and records a failure if that index does not give an entry.
  std::string NameAt(SInt32 index) {
    SNameTableEntry entry;
    EXPECT_TRUE(table.IndexToEntry(index, entry));
    return entry.fName;
  }

  StFixedClock clock;
  CNameSubTable table;
  MessageRecorder recorder;
};

}  // namespace

// The expected buckets pin each hash function, and the empty name falls in bucket 0; any change to
// a hash algorithm changes these numbers.
TEST_F(NameSubTableTest, HashesFollowTheStoredKeys) {
  struct {
    const char* name;
    UInt32 bucket;
  } names[] = {{"", 0}, {"ab", 378}, {"abc", 732}, {"ABCD", 167}};
  for (const auto& c : names) {
    EXPECT_EQ(table.CalculateHashName(c.name), c.bucket) << c.name;
  }
  EXPECT_EQ(table.CalculateHashSpec(IP(10, 1, 2, 3)), 739u);
  // Six bytes: the last four count.
  EXPECT_EQ(table.CalculateHashSpec(Ether({0xFF, 0xFF, 10, 1, 2, 3})), 739u);
  // Vendor lookups use their own hash, separate from the exact-spec hash.
  EXPECT_EQ(table.CalculateHashVendorSpec(Ether({0x00, 0x11, 0x22, 9, 9, 9})), 85u);
}

// Several entries may share one address or one name; the checks below show which one each lookup
// picks.
TEST_F(NameSubTableTest, LookupsBySpecificationAndName) {
  const SInt32 first = Add(IP(10, 0, 0, 1), "alpha");
  const SInt32 second = Add(IP(10, 0, 0, 1), "beta");  // the same address again
  SInt32 index = 0;
  ASSERT_TRUE(table.SpecToIndex(IP(10, 0, 0, 1), index));
  // Both entries stay in the table; the earlier "alpha" is still found by name below.
  EXPECT_EQ(index, second) << "the entry indexed last wins";
  EXPECT_FALSE(table.SpecToIndex(IP(10, 0, 0, 2), index));
  // A miss sets the index to 0; after compression the first entry is numbered 1, so 0 names no
  // entry.
  EXPECT_EQ(index, 0);

  const SInt32 hardware = Add(Ether({1, 2, 3, 4, 5, 6}), "gamma");
  Add(IP(10, 0, 0, 9), "gamma");
  // NameToIndex returns 1 when it finds an entry of the requested type, and prefers that entry
  // over one of another type; it returns 2 when only another type matches, as "alpha" of type
  // IPAddr does for an EthernetAddr request; it returns 0 when nothing matches, and matching is
  // case-sensitive.
  EXPECT_EQ(table.NameToIndex("gamma", kMediaSpecType_IPAddr, index), 1);
  EXPECT_NE(index, hardware);
  EXPECT_EQ(table.NameToIndex("alpha", kMediaSpecType_EthernetAddr, index), 2);
  EXPECT_EQ(index, first);
  EXPECT_EQ(table.NameToIndex("Alpha", kMediaSpecType_IPAddr, index), 0)
      << "names are case-sensitive";
  // Every add broadcasts msg_NameAdded, including the second entry for the repeated address.
  EXPECT_EQ(recorder.Count(msg_NameAdded), 4);
}

// Removing only flags an entry: it is still counted and can be read by index, but neither lookup
// finds it until CompressItems throws it away.
TEST_F(NameSubTableTest, RemovedEntriesStayUntilCompressed) {
  const SInt32 a = Add(IP(10, 0, 0, 1), "a");
  const SInt32 b = Add(IP(10, 0, 0, 2), "b");
  // Compression also drops derived entries, so only "b" survives.
  Add(IP(10, 0, 0, 3), "derived", kNameFlag_Derived);
  table.DoRemoveEntry(a);
  // An index past the end is ignored, and no message is sent.
  table.DoRemoveEntry(99);  // out of range: nothing

  SNameTableEntry entry;
  ASSERT_TRUE(table.IndexToEntry(a, entry));
  EXPECT_EQ(entry.fFlags & kNameFlag_Removed, kNameFlag_Removed);
  SInt32 index = 0;
  EXPECT_FALSE(table.SpecToIndex(IP(10, 0, 0, 1), index));
  EXPECT_EQ(table.NameToIndex("a", kMediaSpecType_IPAddr, index), 0);
  EXPECT_EQ(table.GetCount(), 3);
  EXPECT_EQ(recorder.Count(msg_NameRemoved), 1);

  // Compression renumbers the survivors and broadcasts msg_NameIndexesChanged once, so anyone
  // holding an old index must look it up again.
  table.CompressItems(true);
  EXPECT_EQ(table.GetCount(), 1);
  EXPECT_EQ(recorder.Count(msg_NameIndexesChanged), 1);
  ASSERT_TRUE(table.SpecToIndex(IP(10, 0, 0, 2), index));
  EXPECT_EQ(index, 1) << "renumbered from " << b;
  EXPECT_EQ(table.NameToIndex("b", kMediaSpecType_IPAddr, index), 1);
}

// A hardware entry whose mask covers the first three bytes names a vendor; the first wildcard
// lookup of a station under that vendor creates a derived entry for it.
TEST_F(NameSubTableTest, VendorEntryDerivesNamesForItsAddresses) {
  Add(Ether({0x00, 0x11, 0x22, 0, 0, 0}, 0xE0000000), "Acme");
  SInt32 index = 0;
  const CMediaSpec station = Ether({0x00, 0x11, 0x22, 0xAB, 0x0C, 0x01});
  EXPECT_FALSE(table.SpecToIndex(station, index));
  // The exact lookup misses; SpecToWildcardIndex creates the derived entry and returns its index.
  ASSERT_TRUE(table.SpecToWildcardIndex(station, index));

  SNameTableEntry derived;
  ASSERT_TRUE(table.IndexToEntry(index, derived));
  // The free bytes follow the vendor name in two-digit hex, each after a colon: AB, 0C, 01.
  EXPECT_STREQ(derived.fName, "Acme:AB:0C:01");
  EXPECT_EQ(derived.fResolveType, kResolveType_Wildcard);
  EXPECT_EQ(derived.fFlags, kNameFlag_Derived);
  // A derived entry carries the wildcard resolve type, only the Derived flag, and no group.
  EXPECT_EQ(derived.fGroup, kNoGroup);
  SInt32 again = 0;
  EXPECT_TRUE(table.SpecToIndex(station, again));
  EXPECT_EQ(again, index) << "the derived entry is found directly the next time";
  // A different third byte falls outside the mask, so no wildcard matches.
  EXPECT_FALSE(table.SpecToWildcardIndex(Ether({0x00, 0x11, 0x23, 1, 2, 3}), index));
}

// IP wildcard names add each unmasked byte in decimal, after a dot.
TEST_F(NameSubTableTest, IPWildcardNamesTheFreeBytes) {
  Add(IP(10, 1, 0, 0, 0xFFFF0000), "Lab");
  SInt32 index = 0;
  ASSERT_TRUE(table.SpecToWildcardIndex(IP(10, 1, 2, 3), index));
  EXPECT_EQ(NameAt(index), "Lab.2.3");
  ASSERT_TRUE(table.SpecToWildcardIndex(IP(10, 1, 0, 5), index));
  EXPECT_EQ(NameAt(index), "Lab.5") << "a free byte of 0 is not written";
}

// For each value type, the mask bits choose which bytes the wildcard name replaces, and the
// remaining bytes are printed the way that type prints them. For protocol 08 06, mask 0x80000000
// replaces the first byte and gives "Wild-6", while mask 0x40000000 replaces the second and gives
// "8-Wild".
TEST_F(NameSubTableTest, DerivedNamesOfEveryKind) {
  char out[256];
  struct {
    CMediaSpec spec;
    const char* wildName;
    UInt32 mask;
    const char* expected;
  } cases[] = {
      {Spec(1, kMediaSpecType_EthernetProto, {0x08, 0x06}), "Wild", 0x80000000, "Wild-6"},
      {Spec(1, kMediaSpecType_EthernetProto, {0x08, 0x06}), "Wild", 0x40000000, "8-Wild"},
      {Spec(1, kMediaSpecType_SNAP, {0x00, 0x00, 0x0C, 0x20, 0x00}), "Cisco", 0xE0000000,
       "Cisco-20-00"},
      {Spec(1, kMediaSpecType_SNAP, {0x00, 0x00, 0x0C, 0x20, 0x00}), "X", 0x60000000, "00-X-20-00"},
      {Spec(1, kMediaSpecType_LSAP, {0x42}), "X", 0x40000000, ""},
      {AppleTalk(300, 7), "Zone", 0xC0000000, "Zone.7"},
      {AppleTalk(300, 7), "Net", 0x20000000, "300.Net"},
      {AppleTalk(300, 7), "N", 0xE0000000, "300.7"},
      {Spec(2, kMediaSpecType_DECnetAddr, {0x05, 0x0C}), "Area", 0x80000000, "3.Area"},
      {Spec(2, kMediaSpecType_DECnetAddr, {0x05, 0x0C}), "Area", 0x40000000, "Area.5"},
      {Spec(2, kMediaSpecType_IPv6Addr,
            {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34}),
       "Site", 0xF0000000, "Site:0:0:0:0:0:1234"},
      {Spec(3, kMediaSpecType_ATPort, {200}), "ignored", 0x80000000, "200"},
      {Spec(3, kMediaSpecType_IPPort, {0x1F, 0x90}), "ignored", 0xC0000000, "8080"},
      {Spec(3, kMediaSpecType_NWPort, {0x04, 0x51}), "ignored", 0xC0000000, "1105"},
      {IP(10, 1, 2, 3), "All", 0, "10.1.2.3"},  // all wild: the plain text
  };
  for (const auto& c : cases) {
    // Port types ignore the wildcard name and print the whole number: 0x1F90 gives 8080 and 0x0451
    // gives 1105; the LSAP case gives an empty string.
    table.CreateWildcardName(c.spec, c.wildName, c.mask, out);
    EXPECT_STREQ(out, c.expected) << "type " << int(c.spec.fType) << " mask " << std::hex << c.mask;
  }
}

// The 63-character wildcard name plus ".200.201" does not fit the name field, so the derived name
// is cut to 63 characters, which leaves just the wildcard name.
TEST_F(NameSubTableTest, DerivedNameIsCutToAField) {
  const std::string longName(63, 'w');
  Add(IP(10, 1, 0, 0, 0xFFFF0000), longName.c_str());
  SInt32 index = 0;
  ASSERT_TRUE(table.SpecToWildcardIndex(IP(10, 1, 200, 201), index));
  EXPECT_EQ(NameAt(index), longName);
}

// Removing group 2 takes its members out of any group and moves each later group, and its members,
// down by one.
TEST_F(NameSubTableTest, RemovingAGroupRenumbersTheOthers) {
  ASSERT_EQ(table.AddGroup("one"), 1);
  ASSERT_EQ(table.AddGroup("two"), 2);
  ASSERT_EQ(table.AddGroup("three"), 3);
  SNameTableEntry inTwo = Entry(IP(1, 1, 1, 2), "in two");
  inTwo.fGroup = 2;
  SNameTableEntry inThree = Entry(IP(1, 1, 1, 3), "in three");
  inThree.fGroup = 3;
  const SInt32 two = table.DoAddEntry(inTwo);
  const SInt32 three = table.DoAddEntry(inThree);

  table.RemoveGroup(2, false);
  EXPECT_EQ(table.CountGroups(), 2u);
  SNameTableEntry entry;
  table.IndexToEntry(two, entry);
  EXPECT_EQ(entry.fGroup, kNoGroup);
  table.IndexToEntry(three, entry);
  EXPECT_EQ(entry.fGroup, 2);
  ASSERT_EQ(recorder.Count(msg_NameGroupRemoved), 1);
  // The message carries the number of the removed group, 2.
  EXPECT_EQ(recorder.messages.back().second, 2);

  // When deletion is requested, the group's members are marked removed instead of being ungrouped.
  table.RemoveGroup(2, true);  // "three" now; its member is marked removed
  table.IndexToEntry(three, entry);
  EXPECT_EQ(entry.fFlags & kNameFlag_Removed, kNameFlag_Removed);
}

// Group names match case-insensitively and are numbered from 1; numbers 0 and past the last group
// give an empty name.
TEST_F(NameSubTableTest, GroupNames) {
  table.AddGroup("Servers");
  EXPECT_EQ(table.GroupNameToIndex("sErVeRs"), 1u);
  EXPECT_EQ(table.GroupNameToIndex("Printers"), kNoGroup);
  char name[kNameFieldSize];
  table.GetNthGroupName(0, name);
  EXPECT_STREQ(name, "");
  table.GetNthGroupName(2, name);
  EXPECT_STREQ(name, "");

  const std::string longName(100, 'g');
  // A 100-character group name is stored cut to 63 characters.
  const SInt32 index = table.AddGroup(longName.c_str());
  table.GetNthGroupName(UInt32(index), name);
  EXPECT_EQ(std::string(name), longName.substr(0, 63));
  table.RenameGroup(UInt32(index), "short");
  table.GetNthGroupName(UInt32(index), name);
  EXPECT_STREQ(name, "short");

  // Adding groups stops at kMaxGroupCount; once that limit is reached, AddGroup returns 0 and adds
  // nothing.
  while (table.CountGroups() < kMaxGroupCount) {
    ASSERT_GT(table.AddGroup("more"), 0);
  }
  EXPECT_EQ(table.AddGroup("one too many"), 0) << "255 would mean no group";
  EXPECT_EQ(table.CountGroups(), kMaxGroupCount);
}

// MoveEntryToGroup takes either a group number or a group name. A name that matches no group
// returns -1, a null name takes the entry out of its group and returns kNoGroup, and an address
// without an entry returns false.
TEST_F(NameSubTableTest, MovingAnEntryToAGroupBroadcastsTheChange) {
  table.AddGroup("g1");
  const SInt32 index = Add(IP(10, 0, 0, 1), "host");
  EXPECT_TRUE(table.MoveEntryToGroup(IP(10, 0, 0, 1), 1));
  EXPECT_EQ(recorder.Count(msg_NameChanged), 1);
  EXPECT_EQ(table.MoveEntryToGroup(IP(10, 0, 0, 1), "nope"), -1);
  EXPECT_EQ(table.MoveEntryToGroup(IP(10, 0, 0, 1), static_cast<const char*>(nullptr)),
            SInt32(kNoGroup));
  SNameTableEntry entry;
  table.IndexToEntry(index, entry);
  EXPECT_EQ(entry.fGroup, kNoGroup);
  EXPECT_FALSE(table.MoveEntryToGroup(IP(10, 0, 0, 2), 1));
}

TEST_F(NameSubTableTest, AutomaticColourComesFromTheDataBytes) {
  // 10 + 1 + 2 + 3 = 16: palette entry 16.
  EXPECT_EQ(CNameSubTable::GenerateAutoColor(IP(10, 1, 2, 3)), 0x0055007Fu);
  // 200 + 100 = 300 wraps to 44; 44 mod 24 = 20.
  EXPECT_EQ(CNameSubTable::GenerateAutoColor(Spec(3, kMediaSpecType_IPPort, {200, 100})),
            0x00AA7F00u);
  // Palette index 25 gives the same colour as index 1, which is the 24-entry wrap that the example
  // above relies on.
  EXPECT_EQ(GetSV3xIndexedColor(25), GetSV3xIndexedColor(1));
}

// ClearAll removes wildcard entries, plain entries and all groups, and announces the renumbering
// once.
TEST_F(NameSubTableTest, ClearAllEmptiesEntriesAndGroups) {
  table.AddGroup("g");
  Add(IP(10, 1, 0, 0, 0xFFFF0000), "wild");
  Add(IP(10, 0, 0, 1), "host");
  table.ClearAll();
  EXPECT_EQ(table.GetCount(), 0);
  EXPECT_EQ(table.CountGroups(), 0u);
  SInt32 index = 0;
  EXPECT_FALSE(table.SpecToIndex(IP(10, 0, 0, 1), index));
  EXPECT_FALSE(table.SpecToWildcardIndex(IP(10, 1, 2, 3), index));
  EXPECT_EQ(recorder.Count(msg_NameIndexesChanged), 1);
}
