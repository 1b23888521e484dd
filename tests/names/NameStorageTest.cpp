// Names, groups and resolve options in the preferences blocks: the stored byte layout,
// round trips, the older names block and damaged blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "names/CNameTable.h"
#include "tests/names/NameTestSupport.h"

using namespace nametest;

namespace {

class NameStorageTest : public ::testing::Test {
 protected:
  std::string Name(CNameTable& table, const CMediaSpec& spec) {
    char name[CNameTable::kNameBufferSize];
    table.SpecToName(spec, name);
    return name;
  }
  SNameTableEntry EntryOf(CNameTable& table, const CMediaSpec& spec) {
    SInt32 index = 0;
    SNameTableEntry entry;
    CNameSubTable* sub = table.ClassToSubTable(spec.fClass);
    EXPECT_TRUE(sub->SpecToIndex(spec, index));
    sub->IndexToEntry(index, entry);
    return entry;
  }
  static Bytes Record(const SNameTableEntry& entry) {
    Bytes bytes(SNameTableEntry::kStoredSize);
    entry.WriteStored(bytes.data());
    return bytes;
  }

  StFixedClock clock;
  FakePrefsStore store;
};

}  // namespace

// Fixes the stored entry record byte for byte, so records written by one build can be read by
// another; the name starts at offset 32 and ends at its first NUL.
TEST_F(NameStorageTest, EntryRecordIsBigEndianByteForByte) {
  SNameTableEntry entry = Entry(IP(10, 1, 2, 3), "host");
  entry.fColor = 0x00A1B2C3;
  entry.fModDate = 0x01020304;
  entry.fUsedDate = 0x05060708;
  entry.fNodeType = kNodeType_Router;
  entry.fResolveType = kResolveType_Active | kResolveSource_IP;
  entry.fGroup = 4;
  const Bytes bytes = Record(entry);
  const Bytes head = {2, 21, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 10, 1, 2, 3};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[32])), "host");
  // From offset 96: the colour 0x00A1B2C3, the modification date 0x01020304 and the used date
  // 0x05060708, each stored most-significant byte first, so 0x00A1B2C3 appears as 00 A1 B2 C3; the
  // four single bytes after them must also match exactly.
  const Bytes tail = {0x00, 0xA1, 0xB2, 0xC3, 1, 2, 3, 4, 5, 6, 7, 8, 3, 0x11, 4, 0};
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.begin() + 96));

  // Reading the record back must restore the spec, colour, modification date and resolve type; the
  // used date, node type and group are not compared.
  SNameTableEntry back;
  back.ReadStored(bytes.data());
  EXPECT_TRUE(back.fSpec == entry.fSpec);
  EXPECT_EQ(back.fColor, entry.fColor);
  EXPECT_EQ(back.fModDate, entry.fModDate);
  EXPECT_EQ(back.fResolveType, entry.fResolveType);
}

// State written by one table must reappear in a fresh table on the same store; leaving the inner
// block destroys the first table, and that is what writes the blocks.
TEST_F(NameStorageTest, NamesGroupsAndOptionsSurviveARestart) {
  {
    CNameTable table(&store);
    CNameSubTable* addresses = table.GetAddressSubTable();
    addresses->AddGroup("Servers");
    addresses->AddGroup("Learned");
    table.GetPortSubTable()->AddGroup("Web");
    SNameTableEntry server = Entry(IP(10, 0, 0, 1), "db");
    server.fGroup = 1;
    server.fColor = 0x00FF0000;
    ASSERT_TRUE(table.AddEntryWithCurrentOptions(server));
    SNameTableEntry port = Entry(Spec(3, kMediaSpecType_IPPort, {0x1F, 0x90}), "alt-http");
    ASSERT_TRUE(table.AddEntryWithCurrentOptions(port));
    SNameTableEntry protocol = Entry(Spec(1, kMediaSpecType_EthernetProto, {0x88, 0xCC}), "LLDP");
    ASSERT_TRUE(table.AddEntryWithCurrentOptions(protocol));
    table.SetOptionFlags(0x0412);
    table.SetSilentResolverActive(true);
    table.SetPassiveGroup(true, 2);
    // A 255-character hardware suffix has to come back whole, so the fixed 520-byte options block
    // has room for it.
    table.SetHardwareEntryOptions(true, false, std::string(255, 's').c_str());
  }
  // Entries are saved under id 129; groups and resolve options are saved under 128.
  ASSERT_TRUE(store.Has('Name', 129));
  // Entries of three different classes share one 'Name' block, with one kStoredSize record for
  // each.
  EXPECT_EQ(store.Block('Name', 129).size(), 3 * SNameTableEntry::kStoredSize);
  // This block holds exactly the two address groups; the port group "Web" is still restored below,
  // so it is kept somewhere other than this block.
  EXPECT_EQ(store.Block('Grup', 128).size(), 2 * SNameGroup::kStoredSize);
  EXPECT_EQ(store.Block('NRsl', 128).size(), 520u);

  CNameTable table(&store);
  EXPECT_EQ(Name(table, IP(10, 0, 0, 1)), "db");
  EXPECT_EQ(EntryOf(table, IP(10, 0, 0, 1)).fGroup, 1);
  EXPECT_EQ(EntryOf(table, IP(10, 0, 0, 1)).fColor, 0x00FF0000u);
  EXPECT_EQ(Name(table, Spec(3, kMediaSpecType_IPPort, {0x1F, 0x90})), "alt-http");
  EXPECT_EQ(Name(table, Spec(1, kMediaSpecType_EthernetProto, {0x88, 0xCC})), "LLDP");
  // Groups are numbered from 1 in the order they were added, so "Learned" is 2.
  EXPECT_EQ(table.GetAddressSubTable()->GroupNameToIndex("Learned"), 2u);
  EXPECT_EQ(table.GetPortSubTable()->GroupNameToIndex("Web"), 1u);
  EXPECT_EQ(table.GetOptionFlags(), 0x0412);
  EXPECT_TRUE(table.IsSilentResolverActive());
  EXPECT_TRUE(table.GetUsePassiveGroup());
  EXPECT_EQ(table.GetPassiveGroup(), 2);
  EXPECT_TRUE(table.GetAddHardwareEntry());
  EXPECT_FALSE(table.GetAddHardwareSuffix());
  EXPECT_EQ(std::string(table.GetHardwareSuffix()), std::string(255, 's'));
}

// Saving writes only live entries: the derived "Lab.2.3" and the removed "gone" are left out,
// which leaves a single record.
TEST_F(NameStorageTest, SavingLeavesOutRemovedAndDerivedEntries) {
  {
    CNameTable table(&store);
    SNameTableEntry wild = Entry(IP(10, 1, 0, 0, 0xFFFF0000), "Lab");
    ASSERT_TRUE(table.AddEntryWithCurrentOptions(wild));
    EXPECT_EQ(Name(table, IP(10, 1, 2, 3)), "Lab.2.3");  // a derived entry
    SNameTableEntry gone = Entry(IP(10, 0, 0, 5), "gone");
    ASSERT_TRUE(table.AddEntryWithCurrentOptions(gone));
    // RemoveEntry only marks the entry removed; the sub-table tests show it stays in the table
    // until compression, so saving has to skip it itself.
    table.RemoveEntry(EntryOf(table, IP(10, 0, 0, 5)).fSpec);
  }
  EXPECT_EQ(store.Block('Name', 129).size(), SNameTableEntry::kStoredSize);
  CNameTable table(&store);
  EXPECT_EQ(table.GetAddressSubTable()->GetCount(), 1);
  // After the reload only the wildcard entry is present, and the first lookup builds the derived
  // name again.
  EXPECT_EQ(Name(table, IP(10, 1, 2, 3)), "Lab.2.3") << "derived again on demand";
}

// A names block under the older id 128 is read with its mask converted, and the result is written
// at once as block 129; the 128 block is left where it was.
TEST_F(NameStorageTest, OlderNamesBlockIsConverted) {
  SNameTableEntry old = Entry(IP(192, 168, 7, 0), "old net");
  // In the older mask each bit marks one whole byte, so 0xE0000000 covers bytes 1 to 3 and
  // converts to 0xFFFFFF00.
  old.fSpec.fMask = 0xE0000000;  // one bit per byte: the first three
  store.Block('Name', 128) = Record(old);
  {
    CNameTable table(&store);
    SInt32 index = 0;
    SNameTableEntry entry;
    ASSERT_TRUE(table.GetAddressSubTable()->IndexToEntry(1, entry));
    EXPECT_EQ(entry.fSpec.fMask, 0xFFFFFF00u);
    // The converted entry is a wildcard, and an exact-spec lookup does not return a wildcard, even
    // for its own network address.
    EXPECT_FALSE(table.GetAddressSubTable()->SpecToIndex(IP(192, 168, 7, 0), index));
    // The free fourth byte, 42, is appended to the wildcard name after a dot.
    EXPECT_EQ(Name(table, IP(192, 168, 7, 42)), "old net.42");
    ASSERT_TRUE(store.Has('Name', 129)) << "converted and written at once";
  }
  EXPECT_TRUE(store.Has('Name', 128));
}

// Loading keeps each whole record and ignores trailing fragments; damaged text fields are cut to
// 63 characters instead of being rejected.
TEST_F(NameStorageTest, DamagedBlocksLoadWhatIsWhole) {
  Bytes names = Record(Entry(IP(10, 0, 0, 1), "first"));
  Bytes unterminated = Record(Entry(IP(10, 0, 0, 2), ""));
  // All 64 bytes of the name field are filled, so no terminator is left; the loaded name is cut to
  // 63 characters.
  std::memset(&unterminated[32], 'x', 64);  // no NUL in the name field
  names.insert(names.end(), unterminated.begin(), unterminated.end());
  // Fifty bytes are less than one record, so they are ignored and the count stays at 2.
  names.insert(names.end(), 50, 0xEE);  // a partial record
  store.Block('Name', 129) = names;
  // One full group record of 'G' with no terminator, then ten stray bytes: this loads as one group
  // whose name is cut to 63 characters.
  Bytes groups(SNameGroup::kStoredSize + 10, 'G');  // unterminated, then a partial one
  store.Block('Grup', 128) = groups;
  // An options block shorter than the layout is ignored, and every option keeps its default,
  // including the "[e]" hardware suffix.
  store.Block('NRsl', 128) = Bytes{1, 0, 0x02, 0x21};  // too short

  CNameTable table(&store);
  EXPECT_EQ(table.GetAddressSubTable()->GetCount(), 2);
  EXPECT_EQ(Name(table, IP(10, 0, 0, 1)), "first");
  EXPECT_EQ(Name(table, IP(10, 0, 0, 2)), std::string(63, 'x'));
  ASSERT_EQ(table.GetAddressSubTable()->CountGroups(), 1u);
  char group[kNameFieldSize];
  table.GetAddressSubTable()->GetNthGroupName(1, group);
  EXPECT_EQ(std::string(group), std::string(63, 'G'));
  EXPECT_EQ(table.GetOptionFlags(), CNameTable::kDefaultOptionFlags);
  EXPECT_STREQ(table.GetHardwareSuffix(), "[e]");
}

// A full-length options block whose first byte is 2 is refused; unlike a missing or short block,
// the options then read as zero and off, not as the defaults.
TEST_F(NameStorageTest, OptionsOfAnotherVersionAreRefused) {
  store.Block('NRsl', 128) = Bytes(520, 0);
  store.Block('NRsl', 128)[0] = 2;
  CNameTable table(&store);
  EXPECT_EQ(table.GetOptionFlags(), 0);
  EXPECT_FALSE(table.GetAddHardwareEntry());
}

TEST_F(NameStorageTest, DeletedPassiveGroupReloadsAsNone) {
  {
    CNameTable table(&store);
    table.GetAddressSubTable()->AddGroup("learned");
    table.SetPassiveGroup(true, 1);
    table.GetAddressSubTable()->RemoveGroup(1, false);
  }
  // Removing the passive group clears it in the saved options too; the stored group name begins at
  // byte 8 and is written empty here.
  EXPECT_EQ(store.Block('NRsl', 128)[8], 0) << "stored as an empty name";
  CNameTable table(&store);
  // An empty stored group name loads as kNoGroup.
  EXPECT_EQ(table.GetPassiveGroup(), kNoGroup);
}

// With no blocks in the store, the options start at 0x0221 with hardware entries and suffix on; a
// null store gives a table that keeps its entries in memory only.
TEST_F(NameStorageTest, DefaultsWithoutBlocksAndWithoutStore) {
  CNameTable table(&store);
  EXPECT_EQ(table.GetOptionFlags(), 0x0221);
  EXPECT_TRUE(table.GetAddHardwareEntry());
  EXPECT_TRUE(table.GetAddHardwareSuffix());
  EXPECT_FALSE(table.IsSilentResolverActive());
  EXPECT_EQ(table.GetPassiveGroup(), kNoGroup);

  auto none = std::make_unique<CNameTable>(nullptr);
  SNameTableEntry entry = Entry(IP(1, 2, 3, 4), "kept in memory");
  EXPECT_TRUE(none->AddEntryWithCurrentOptions(entry));
  none.reset();  // saves nothing, throws nothing
}

// When the store fails every write, neither an explicit save nor the save done by the destructor
// may let an exception escape.
TEST_F(NameStorageTest, FailedSaveIsContained) {
  auto table = std::make_unique<CNameTable>(&store);
  SNameTableEntry entry = Entry(IP(1, 2, 3, 4), "x");
  ASSERT_TRUE(table->AddEntryWithCurrentOptions(entry));
  store.failWrites = true;
  EXPECT_NO_THROW(table->SaveNameTable());
  EXPECT_NO_THROW(table.reset());
}
