// The name table: names of media values, the add policy, resolver answers, coalesced
// broadcasts, the passive group and edited entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "names/CNameTable.h"
#include "tests/names/NameTestSupport.h"

using namespace nametest;

namespace {

// Separate recorders on the table and on its address sub-table let each test tell table-wide
// broadcasts apart from per-entry messages.
class NameTableTest : public ::testing::Test {
 protected:
  NameTableTest() : table(&store) {
    table.AddListener(&recorder);
    table.GetAddressSubTable()->AddListener(&addressRecorder);
  }

  std::string Name(const CMediaSpec& spec) {
    char name[CNameTable::kNameBufferSize];
    table.SpecToName(spec, name);
    return name;
  }
  // Looks up an exact spec in the address sub-table only, so it serves address specs alone.
  SNameTableEntry EntryOf(const CMediaSpec& spec) {
    SInt32 index = 0;
    SNameTableEntry entry;
    EXPECT_TRUE(table.GetAddressSubTable()->SpecToIndex(spec, index));
    table.GetAddressSubTable()->IndexToEntry(index, entry);
    return entry;
  }
  // Adds a user entry under the current option flags and returns whether the table accepted it.
  bool AddUser(const CMediaSpec& spec, const char* name) {
    SNameTableEntry entry = Entry(spec, name);
    return table.AddEntryWithCurrentOptions(entry);
  }

  StFixedClock clock;
  FakePrefsStore store;
  CNameTable table;
  MessageRecorder recorder;
  MessageRecorder addressRecorder;
};

}  // namespace

// With no entry, SpecToName returns false, writes the plain text of the value, and sets the
// colour, node type and resolve type outputs to 0 and kResolveType_None. SpecToNameWithPrefix adds
// "IP-" only to IP addresses.
TEST_F(NameTableTest, NamesOfSpecificationsWithoutEntries) {
  char name[CNameTable::kNameBufferSize];
  UInt32 colour = 1;
  UInt8 nodeType = 9;
  UInt8 resolveType = 0;
  EXPECT_FALSE(table.SpecToName(IP(192, 168, 1, 20), name, &colour, &nodeType, &resolveType));
  EXPECT_STREQ(name, "192.168.1.20");
  EXPECT_EQ(colour, 0u);
  EXPECT_EQ(nodeType, 0);
  EXPECT_EQ(resolveType, kResolveType_None);
  EXPECT_FALSE(table.SpecToNameWithPrefix(IP(192, 168, 1, 20), name));
  EXPECT_STREQ(name, "IP-192.168.1.20");
  EXPECT_FALSE(table.SpecToNameWithPrefix(Ether({1, 2, 3, 4, 5, 6}), name));
  EXPECT_EQ(std::string(name).rfind("IP-", 0), std::string::npos) << "hardware gets no prefix";
}

// For Tierkey protocol specs the name and colour come from UTierkeyUtils, even when the table
// holds an entry for them; the id bytes are the value 1201 copied in native byte order.
TEST_F(NameTableTest, TierkeyProtocolsNeverConsultTheTable) {
  ASSERT_TRUE(UseTestResources());
  UInt8 id[2];
  const UInt16 dns = 1201;
  std::memcpy(id, &dns, 2);
  const CMediaSpec protocol =
      Spec(kMediaSpecClass_Protocol, kMediaSpecType_Tierkey, {id[0], id[1]});
  SNameTableEntry entry = Entry(protocol, "my protocol name");
  // AddEntry still accepts the entry; only the lookups pass it by.
  ASSERT_TRUE(table.AddEntry(entry, false, true, true, true));

  char name[CNameTable::kNameBufferSize];
  UInt32 colour = 0;
  UInt8 resolveType = 0xFF;
  EXPECT_FALSE(table.SpecToName(protocol, name, &colour, nullptr, &resolveType));
  EXPECT_STRNE(name, "my protocol name");
  EXPECT_EQ(colour, UTierkeyUtils::GetColor(dns));
  EXPECT_NE(colour, 0u);
  EXPECT_EQ(resolveType, 0);
}

// A successful lookup writes the current clock time into the entry's used date.
TEST_F(NameTableTest, LookupStampsTheUsedDate) {
  ASSERT_TRUE(AddUser(IP(10, 0, 0, 1), "host"));
  clock.SetNow(1800000000);
  UInt32 colour = 0;
  char name[CNameTable::kNameBufferSize];
  ASSERT_TRUE(table.SpecToName(IP(10, 0, 0, 1), name, &colour));
  EXPECT_STREQ(name, "host");
  EXPECT_EQ(colour, 0x00112233u);
  EXPECT_EQ(EntryOf(IP(10, 0, 0, 1)).fUsedDate, 1800000000u);
}

// Under the default flags, a new name for a known address marks the old entry removed and adds a
// new one, so the count stays at 2 until compression.
TEST_F(NameTableTest, DefaultPolicyReplacesTheEntryOfTheSameAddress) {
  ASSERT_TRUE(AddUser(IP(10, 0, 0, 1), "old"));
  ASSERT_TRUE(AddUser(IP(10, 0, 0, 1), "new"));
  EXPECT_EQ(Name(IP(10, 0, 0, 1)), "new");
  EXPECT_EQ(table.GetAddressSubTable()->GetCount(), 2) << "the old one is removed, not gone";

  // With only AddNew and ReplaceSameName set, an existing user entry for the address blocks the
  // add.
  table.SetOptionFlags(CNameTable::kOption_AddNew | CNameTable::kOption_ReplaceSameName);
  EXPECT_FALSE(AddUser(IP(10, 0, 0, 1), "newer")) << "0x0200 clear: a user entry stays";
  EXPECT_EQ(Name(IP(10, 0, 0, 1)), "new");
}

// A derived entry never blocks a user entry, even when the flags allow no replacement.
TEST_F(NameTableTest, DerivedEntriesAreReplacedWhateverThePolicy) {
  table.SetOptionFlags(CNameTable::kOption_AddNew);
  ASSERT_TRUE(AddUser(IP(10, 1, 0, 0, 0xFFFF0000), "Lab"));
  EXPECT_EQ(Name(IP(10, 1, 2, 3)), "Lab.2.3");  // makes the derived entry
  ASSERT_TRUE(AddUser(IP(10, 1, 2, 3), "printer"));
  EXPECT_EQ(Name(IP(10, 1, 2, 3)), "printer");
}

// A name already in use under three policies: ReplaceSameAddress alone refuses the add,
// AllowDuplicateName keeps both entries, and ReplaceSameName replaces the entry that holds the
// name.
TEST_F(NameTableTest, DuplicateNamesFollowThePolicy) {
  ASSERT_TRUE(AddUser(IP(10, 0, 0, 1), "server"));
  table.SetOptionFlags(CNameTable::kOption_AddNew | CNameTable::kOption_ReplaceSameAddress);
  EXPECT_FALSE(AddUser(IP(10, 0, 0, 2), "server"));
  EXPECT_EQ(Name(IP(10, 0, 0, 2)), "10.0.0.2");

  table.SetOptionFlags(CNameTable::kOption_AddNew | CNameTable::kOption_AllowDuplicateName);
  EXPECT_TRUE(AddUser(IP(10, 0, 0, 2), "server"));
  EXPECT_EQ(Name(IP(10, 0, 0, 1)), "server");

  table.SetOptionFlags(CNameTable::kOption_AddNew | CNameTable::kOption_ReplaceSameName);
  EXPECT_TRUE(AddUser(IP(10, 0, 0, 3), "server"));
  EXPECT_EQ(Name(IP(10, 0, 0, 2)), "10.0.0.2") << "the entry of that name is replaced";
}

TEST_F(NameTableTest, SameAddressAndNameIsOverwrittenInPlace) {
  ASSERT_TRUE(AddUser(IP(10, 0, 0, 1), "host"));
  // Idling first sends and clears the broadcast still pending from the first add, so the counts
  // below start clean.
  IdleOnce();
  recorder.messages.clear();
  SNameTableEntry entry = Entry(IP(10, 0, 0, 1), "host");
  entry.fColor = 0x00ABCDEF;
  ASSERT_TRUE(table.AddEntryWithCurrentOptions(entry));
  EXPECT_EQ(table.GetAddressSubTable()->GetCount(), 1);
  EXPECT_EQ(EntryOf(IP(10, 0, 0, 1)).fColor, 0x00ABCDEFu);
  // The matching spec and name update the record in place: the count stays 1, the sub-table sends
  // msg_NameChanged, and nothing is left pending for the next idle.
  EXPECT_EQ(addressRecorder.Count(msg_NameChanged), 1);
  IdleOnce();
  EXPECT_EQ(recorder.Count(msg_NamesUpdated), 0);
}

// Adds only set a pending flag, which the next idle turns into one msg_NamesUpdated before idling
// stops; a removal is broadcast at once.
TEST_F(NameTableTest, AdditionsBetweenIdleCallsBroadcastOnce) {
  for (UInt8 i = 1; i <= 10; ++i) {
    ASSERT_TRUE(AddUser(IP(10, 0, 0, i), ("host" + std::to_string(i)).c_str()));
  }
  EXPECT_EQ(recorder.Count(msg_NamesUpdated), 0);
  IdleOnce();
  EXPECT_EQ(recorder.Count(msg_NamesUpdated), 1);
  IdleOnce();
  EXPECT_EQ(recorder.Count(msg_NamesUpdated), 1);
  EXPECT_FALSE(table.IsIdling());

  SInt32 index = 0;
  table.GetAddressSubTable()->SpecToIndex(IP(10, 0, 0, 1), index);
  table.RemoveEntry(index, table.GetAddressSubTable());
  EXPECT_EQ(recorder.Count(msg_NamesUpdated), 2) << "a removal is announced at once";
}

// Resolver results become active entries: names longer than 63 characters are cut, a hardware
// address gets the name plus "[e]" with the IP source bit, and a nonzero status adds nothing.
TEST_F(NameTableTest, ResolverAnswersBecomeEntries) {
  const std::string longName(70, 'n');
  // An empty CMediaSpec for the hardware address means only the IP entry is added.
  table.ReceiveLookupResult(IP(10, 0, 0, 1), CMediaSpec(), longName.c_str(), nullptr, nullptr, 0);
  EXPECT_EQ(Name(IP(10, 0, 0, 1)), longName.substr(0, 63));

  const CMediaSpec hardware = Ether({0, 1, 2, 3, 4, 5});
  table.ReceiveLookupResult(IP(10, 0, 0, 2), hardware, "box", nullptr, nullptr, 0);
  EXPECT_EQ(Name(IP(10, 0, 0, 2)), "box");
  EXPECT_EQ(EntryOf(IP(10, 0, 0, 2)).fResolveType, kResolveType_Active);
  EXPECT_EQ(Name(hardware), "box[e]");
  EXPECT_EQ(EntryOf(hardware).fResolveType, kResolveType_Active | kResolveSource_IP);

  // With the nonzero status no entry is made, so the plain address text remains.
  table.ReceiveLookupResult(IP(10, 0, 0, 3), CMediaSpec(), "failed", nullptr, nullptr, -3154);
  EXPECT_EQ(Name(IP(10, 0, 0, 3)), "10.0.0.3");

  // A long name leaves no room for the suffix, and the hardware name stays in its field.
  const CMediaSpec other = Ether({0, 1, 2, 3, 4, 6});
  // A 63-character name fills the field, so the suffix is dropped.
  table.ReceiveLookupResult(IP(10, 0, 0, 4), other, longName.c_str(), nullptr, nullptr, 0);
  EXPECT_EQ(Name(other).size(), 63u);
}

// The passive group number follows renumbering: removing group 1 moves group 3 to 2, and removing
// the passive group itself resets it to kNoGroup.
TEST_F(NameTableTest, PassiveGroupFollowsGroupRemoval) {
  CNameSubTable* addresses = table.GetAddressSubTable();
  addresses->AddGroup("a");
  addresses->AddGroup("b");
  addresses->AddGroup("c");
  table.SetPassiveGroup(true, 3);
  addresses->RemoveGroup(1, false);
  EXPECT_EQ(table.GetPassiveGroup(), 2);
  addresses->RemoveGroup(2, false);
  EXPECT_EQ(table.GetPassiveGroup(), kNoGroup);

  addresses->AddGroup("learned");
  table.SetPassiveGroup(true, 2);
  SNameTableEntry learned = Entry(IP(10, 0, 0, 7), "seen", kResolveType_Passive);
  // A passive-resolved entry added under the current options is put in the passive group, here
  // group 2.
  ASSERT_TRUE(table.AddEntryWithCurrentOptions(learned));
  EXPECT_EQ(EntryOf(IP(10, 0, 0, 7)).fGroup, 2);
}

// Text that parses as the requested type returns 1 with no entry involved; a name returns 1 for an
// entry of the requested type, which is preferred, and 2 for an entry of another type; no match
// returns 0 and leaves an invalid spec.
TEST_F(NameTableTest, NamesToSpecifications) {
  ASSERT_TRUE(AddUser(Ether({1, 2, 3, 4, 5, 6}), "gateway"));
  CMediaSpec spec;
  EXPECT_EQ(table.NameToSpec("10.9.8.7", kMediaSpecType_IPAddr, spec), 1);
  EXPECT_TRUE(spec == IP(10, 9, 8, 7));
  EXPECT_EQ(table.NameToSpec("gateway", kMediaSpecType_IPAddr, spec), 2);
  EXPECT_EQ(spec.fType, kMediaSpecType_EthernetAddr);
  ASSERT_TRUE(AddUser(IP(10, 0, 0, 1), "gateway"));
  EXPECT_EQ(table.NameToSpec("gateway", kMediaSpecType_IPAddr, spec), 1);
  EXPECT_TRUE(spec == IP(10, 0, 0, 1));
  EXPECT_EQ(table.NameToSpec("nobody", kMediaSpecType_IPAddr, spec), 0);
  EXPECT_FALSE(spec.IsValid());
}

TEST_F(NameTableTest, EditingAnAddressReplacesTheOldEntry) {
  ASSERT_TRUE(AddUser(IP(10, 0, 0, 1), "printer"));
  SInt32 index = 0;
  CNameSubTable* addresses = table.GetAddressSubTable();
  ASSERT_TRUE(addresses->SpecToIndex(IP(10, 0, 0, 1), index));
  SNameTableEntry edited;
  addresses->IndexToEntry(index, edited);
  edited.fSpec = IP(10, 0, 0, 99);
  // A changed address adds the edited entry and marks the old one removed, so compression leaves
  // one entry.
  ASSERT_TRUE(table.StoreEditedEntry(addresses, index, edited, true, true, true, true));
  EXPECT_EQ(Name(IP(10, 0, 0, 99)), "printer");
  EXPECT_EQ(Name(IP(10, 0, 0, 1)), "10.0.0.1") << "the old address keeps no entry";
  addresses->CompressItems(true);
  EXPECT_EQ(addresses->GetCount(), 1);

  // A store the policy refuses keeps the old entry.
  ASSERT_TRUE(AddUser(IP(10, 0, 0, 2), "scanner"));
  ASSERT_TRUE(addresses->SpecToIndex(IP(10, 0, 0, 2), index));
  addresses->IndexToEntry(index, edited);
  edited.fSpec = IP(10, 0, 0, 99);  // taken by the printer
  // With these flags, an address already held by another entry refuses the store, and the old
  // entry stays as it was.
  EXPECT_FALSE(table.StoreEditedEntry(addresses, index, edited, false, true, false, true));
  EXPECT_EQ(Name(IP(10, 0, 0, 2)), "scanner");

  // Renaming without a new address replaces in place of the same address.
  addresses->IndexToEntry(index, edited);
  // Only the name changes, so the entry for the same address is replaced.
  edited.SetName("copier");
  ASSERT_TRUE(table.StoreEditedEntry(addresses, index, edited, true, true, true, true));
  EXPECT_EQ(Name(IP(10, 0, 0, 2)), "copier");
}

TEST_F(NameTableTest, EntriesOfOtherClassesAreRefused) {
  SNameTableEntry entry = Entry(Spec(7, kMediaSpecType_IPAddr, {1, 2, 3, 4}), "odd");
  // A spec of class 7 is refused, and the table's count stays at 0.
  EXPECT_FALSE(table.AddEntry(entry, true, true, true, true));
  EXPECT_EQ(table.GetCount(), 0u);
}
