// The summary store: values and their broadcasts, snapshots, the 'Snap' blocks in the
// preferences, damaged blocks, and the text forms of values.
#include "stats/CSummaryStats.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/powerplant/LListener.h"
#include "tests/stats/StatTestSupport.h"

namespace {

using namespace stattest;

// Records every broadcast it hears as a message and parameter pair, in order, so tests can compare
// the whole sequence of broadcasts at once; it registers with the broadcaster as soon as it is
// built.
class Recorder : public LListener {
 public:
  explicit Recorder(LBroadcaster& b) { b.AddListener(this); }
  void ListenToMessage(MessageT message, void* param) override {
    // The parameter is pointer-sized, so it goes through intptr_t to long; that turns a snapshot
    // index sent as the parameter, such as 1 for a new snapshot or 3 for a deletion, into a plain
    // number to compare.
    messages.push_back({message, long(reinterpret_cast<std::intptr_t>(param))});
  }
  std::vector<std::pair<MessageT, long>> messages;
};

// Returns the Pascal-string text of a value. The buffer starts as the three bytes "xxx", so a
// display the converter does not handle leaves "xxx" in place, as the pair cases with display 0
// and 7 expect.
std::string Text(const SSummaryValue& value, UInt8 type, UInt8 display,
                 const CSummarySnapshot* snapshot) {
  Str255 out = {3, 'x', 'x', 'x'};
  CSummarySnapshot::SummaryValueToString(value, type, display, out, snapshot);
  // Byte 0 of a Str255 is the length and the characters start at byte 1.
  return std::string(reinterpret_cast<const char*>(out + 1), out[0]);
}

TEST(SummaryStats, ValuesAreStoredBySizeClassAndChangesBroadcast) {
  CSummaryStats summary;
  Recorder recorder(summary);
  const UInt32 zero = 0;
  summary.ModifyEntry("Frames", "Plug-in", 0x37, &zero);
  // A new label set to 0 is stored, but nothing is broadcast because the stored bytes are still
  // zero.
  EXPECT_TRUE(recorder.messages.empty());  // a new label at 0: the bytes did not change
  // For a label that already exists, the group passed in is not applied (the group stays "Plug-in"
  // below), and the value is still 0, so again nothing is broadcast.
  summary.ModifyEntry("Frames", "ignored", 0x37, &zero);
  EXPECT_TRUE(recorder.messages.empty());
  const UInt8 small = 200;
  // An 8-bit value of 200 under size class 1 is widened into the 32-bit class, so the type reads
  // back as 0x37. The bytes change, so exactly one msg_SummaryChanged is sent, with parameter 0.
  summary.ModifyEntry("Frames", nullptr, 0x17, &small);
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0], (std::pair<MessageT, long>{msg_SummaryChanged, 0}));

  char group[64];
  UInt32 type = 0;
  SSummaryValue value;
  ASSERT_TRUE(summary.GetEntry("Frames", group, &type, &value));
  EXPECT_STREQ(group, "Plug-in");  // a known label keeps its group
  EXPECT_EQ(type, 0x37u);
  EXPECT_EQ(value.fUInt32, 200u);

  const UInt16 word = 0xBEEF;
  // A 16-bit value under size class 2 is also widened to class 3, giving type 0x37 and 0xBEEF as
  // the 32-bit value.
  summary.ModifyEntry("Word", "", 0x27, &word);
  ASSERT_TRUE(summary.GetEntry("Word", group, &type, &value));
  EXPECT_EQ(type, 0x37u);
  EXPECT_EQ(value.fUInt32, 0xBEEFu);
  EXPECT_STREQ(group, "");

  // An unknown size class keeps the value; the type byte keeps only the kind.
  const UInt64 big = 99;
  // The high nibble 6 is not a known size class: the stored value stays 0xBEEF and only the kind
  // nibble is kept, so the type becomes 0x05.
  summary.ModifyEntry("Word", "", 0x65, &big);
  ASSERT_TRUE(summary.GetEntry("Word", nullptr, &type, &value));
  EXPECT_EQ(type, 0x05u);
  EXPECT_EQ(value.fUInt32, 0xBEEFu);

  const BCPair pair = {1000, 10};
  summary.ModifyEntry("Pair", "General", 0x56, &pair);
  ASSERT_TRUE(summary.GetEntry("Pair", nullptr, &type, &value));
  EXPECT_EQ(value.fBCPair.fBytes, 1000u);
  EXPECT_EQ(value.fBCPair.fPackets, 10u);

  // An empty label is refused without a dialog; nothing changes.
  const UInt32 labels = summary.CountLabels();
  // Both an empty label and a null label are refused, and the label count is unchanged afterwards.
  summary.ModifyEntry("", "General", 0x37, &zero);
  summary.ModifyEntry(nullptr, "General", 0x37, &zero);
  EXPECT_EQ(summary.CountLabels(), labels);
  EXPECT_FALSE(summary.GetEntry("Missing", nullptr, nullptr, nullptr));
}

TEST(SummaryStats, NamesAreCutTo63Bytes) {
  CSummaryStats summary;
  const std::string longLabel(80, 'L');
  const std::string longGroup(70, 'G');
  const UInt32 one = 1;
  summary.ModifyEntry(longLabel.c_str(), longGroup.c_str(), 0x37, &one);
  // Lookups cut the label as well: the 80-byte label and its 63-byte prefix both find index 0.
  EXPECT_EQ(summary.LabelToIndex(longLabel.c_str()), 0u);
  EXPECT_EQ(summary.LabelToIndex(std::string(63, 'L').c_str()), 0u);
  char name[64];
  UInt32 group = 0;
  ASSERT_TRUE(summary.IndexToLabel(0, name, group));
  EXPECT_EQ(std::string(name), std::string(63, 'L'));
  ASSERT_TRUE(summary.IndexToGroup(group, name));
  EXPECT_EQ(std::string(name), std::string(63, 'G'));
  // An index past the end returns false and sets the group out-parameter to kNoIndex. Passing that
  // back to IndexToGroup returns false and leaves an empty name.
  EXPECT_FALSE(summary.IndexToLabel(5, name, group));
  EXPECT_EQ(group, CSummaryStats::kNoIndex);
  EXPECT_FALSE(summary.IndexToGroup(CSummaryStats::kNoIndex, name));
  EXPECT_STREQ(name, "");
}

// Index 0 is the current snapshot. Each snapshot taken is inserted at index 1, so the newest comes
// first: index 1 holds 2 packets and index 2 holds 1.
TEST(SummaryStats, SnapshotsAreTakenAtOneAndDeletedByIndex) {
  CSummaryStats summary;
  Recorder recorder(summary);
  const UInt64 first = 1, second = 2;
  summary.SetTotalPackets(first);
  summary.TakeSnapshot();
  summary.SetTotalPackets(second);
  summary.TakeSnapshot();
  ASSERT_EQ(summary.CountSnapshots(), 3u);
  CSummarySnapshot* snapshot = nullptr;
  ASSERT_TRUE(summary.GetNthSnapshot(1, snapshot));
  EXPECT_EQ(snapshot->GetTotalPackets(), 2u);
  ASSERT_TRUE(summary.GetNthSnapshot(2, snapshot));
  EXPECT_EQ(snapshot->GetTotalPackets(), 1u);
  EXPECT_FALSE(summary.GetNthSnapshot(3, snapshot));

  recorder.messages.clear();
  summary.TakeSnapshot();
  // With four snapshots the valid indexes are 0 to 3. Deleting 0 (the current snapshot), 4 or -1
  // is ignored and sends nothing; only deleting 3 broadcasts, and the count drops from 4 to 3.
  summary.DeleteSnapshot(0);
  summary.DeleteSnapshot(4);
  summary.DeleteSnapshot(-1);
  summary.DeleteSnapshot(3);
  EXPECT_EQ(recorder.messages, (std::vector<std::pair<MessageT, long>>{{msg_SummaryNewSnapshot, 1},
                                                                         {msg_SummaryDeleted, 3}}));
  EXPECT_EQ(summary.CountSnapshots(), 3u);

  // Reset clears the current snapshot only.
  summary.Reset();
  // After Reset the current snapshot has no entries and a total of zero, while taken snapshots
  // keep their values.
  EXPECT_FALSE(summary.GetEntry("Total Packets", nullptr, nullptr, nullptr));
  EXPECT_EQ(summary.GetCurrentSnapshot()->GetTotalPackets(), 0u);
  ASSERT_TRUE(summary.GetNthSnapshot(1, snapshot));
  EXPECT_EQ(snapshot->GetTotalPackets(), 2u);
}

// Reads a big-endian 32-bit value at a byte offset, so the checks on stored blocks do not depend
// on the host's byte order.
UInt32 Be32(const std::vector<UInt8>& b, std::size_t at) {
  return (UInt32(b[at]) << 24) | (UInt32(b[at + 1]) << 16) | (UInt32(b[at + 2]) << 8) | b[at + 3];
}

UInt64 Be64(const std::vector<UInt8>& b, std::size_t at) {
  return (UInt64(Be32(b, at)) << 32) | Be32(b, at + 4);
}

class SnapshotStorage : public ::testing::Test {
 protected:
  TempFolder folder;
  ResourcePrefsStore prefs{folder / "prefs"};
};

// A block is a 24-byte header followed by one 145-byte entry per known label: a 64-byte label, a
// 64-byte group, value bytes at offset 128 and a type byte at offset 144. With three labels that
// is 24 + 3 * 145 = 459 bytes.
TEST_F(SnapshotStorage, SavedBlocksHoldOneEntryPerLabelInTheStoredLayout) {
  CSummaryStats summary;
  const UInt64 packets = 12;
  const UInt32 duration = 3725;
  summary.SetTotalPackets(packets);
  summary.SetDuration(duration);
  summary.TakeSnapshot();
  const BCPair pair = {0x0102030405060708ull, 9};
  // This label exists only in the current snapshot, not in the snapshot already taken, yet the
  // saved block still gets an entry for it.
  summary.ModifyEntry("Later", "", 0x56, &pair);  // a label the snapshot lacks
  ASSERT_TRUE(summary.SaveSnapshots(&prefs));

  const std::vector<UInt8> block = prefs.Get(kSnapshotResType, 1);
  ASSERT_EQ(block.size(), 24u + 3 * 145);
  EXPECT_EQ(Be32(block, 0), 1u);
  EXPECT_EQ(Be64(block, 4), 12u);
  EXPECT_EQ(Be64(block, 12), 0u);
  EXPECT_EQ(Be32(block, 20), 3725u);
  // Entry 0: "Total Packets" in "General", a u64 count.
  const std::size_t e0 = 24;
  EXPECT_STREQ(reinterpret_cast<const char*>(&block[e0]), "Total Packets");
  EXPECT_STREQ(reinterpret_cast<const char*>(&block[e0 + 64]), "General");
  EXPECT_EQ(Be64(block, e0 + 128), 12u);
  EXPECT_EQ(block[e0 + 144], 0x44);
  // Entry 1: "Duration", a u32 in the first four value bytes.
  const std::size_t e1 = e0 + 145;
  EXPECT_STREQ(reinterpret_cast<const char*>(&block[e1]), "Duration");
  EXPECT_EQ(Be32(block, e1 + 128), 3725u);
  EXPECT_EQ(block[e1 + 144], 0x33);
  // Entry 2: the label the snapshot lacked, written with type 0 and a zero value.
  const std::size_t e2 = e1 + 145;
  EXPECT_STREQ(reinterpret_cast<const char*>(&block[e2]), "Later");
  EXPECT_EQ(block[e2 + 64], 0);
  EXPECT_EQ(Be64(block, e2 + 128), 0u);
  EXPECT_EQ(block[e2 + 144], 0);
  CSummarySnapshot* saved = nullptr;
  summary.GetNthSnapshot(1, saved);
  // Saving also adds the missing entry to the in-memory snapshot itself.
  EXPECT_EQ(saved->CountEntries(), 3);  // it gained the entry

  // Loading appends; labels found only in the blocks join the list with their group.
  CSummaryStats loaded;
  loaded.LoadSnapshots(&prefs);
  // Loaded snapshots are appended after the current one, so the count is 2: the current snapshot
  // plus the one from the block.
  ASSERT_EQ(loaded.CountSnapshots(), 2u);
  CSummarySnapshot* snapshot = nullptr;
  loaded.GetNthSnapshot(1, snapshot);
  EXPECT_EQ(snapshot->GetTotalPackets(), 12u);
  EXPECT_EQ(snapshot->GetDuration(), 3725u);
  SSummaryValue value;
  UInt8 type = 0;
  ASSERT_TRUE(snapshot->LabelIndexToValue(loaded.LabelToIndex("Total Packets"), value, type));
  EXPECT_EQ(value.fUInt64, 12u);
  EXPECT_EQ(type, 0x44);
  char group[64];
  UInt32 groupIndex = 0;
  loaded.IndexToLabel(loaded.LabelToIndex("Duration"), group, groupIndex);
  loaded.IndexToGroup(groupIndex, group);
  EXPECT_STREQ(group, "General");
  // The current snapshot has none of them.
  EXPECT_FALSE(loaded.GetEntry("Duration", nullptr, nullptr, nullptr));
}

TEST_F(SnapshotStorage, SavingReplacesBlocksInPlaceAndDropsLeftovers) {
  CSummaryStats summary;
  for (UInt64 packets = 1; packets <= 3; ++packets) {
    summary.SetTotalPackets(packets);
    summary.TakeSnapshot();
  }
  ASSERT_TRUE(summary.SaveSnapshots(&prefs));
  // Block IDs follow snapshot order from 1, so block 1 holds the newest snapshot, which has 3
  // packets.
  EXPECT_EQ(prefs.GetPreferenceIDs(kSnapshotResType), (std::vector<SInt16>{1, 2, 3}));

  // A failed write leaves what was stored; nothing is removed ahead of it.
  summary.DeleteSnapshot(1);
  prefs.failWrites = true;
  EXPECT_FALSE(summary.SaveSnapshots(&prefs));
  prefs.failWrites = false;
  // The failed save returns false and block 1 still holds 3 packets, so no stored block was
  // removed or rewritten before the failure.
  EXPECT_EQ(Be64(prefs.Get(kSnapshotResType, 1), 4), 3u);

  ASSERT_TRUE(summary.SaveSnapshots(&prefs));
  // Once the write succeeds, blocks 1 and 2 are rewritten (2 packets, then 1 packet) and block 3,
  // no longer used, is removed.
  EXPECT_EQ(prefs.GetPreferenceIDs(kSnapshotResType), (std::vector<SInt16>{1, 2}));
  EXPECT_EQ(Be64(prefs.Get(kSnapshotResType, 1), 4), 2u);
  EXPECT_EQ(Be64(prefs.Get(kSnapshotResType, 2), 4), 1u);
}

TEST_F(SnapshotStorage, DamagedBlocksAreSkippedOrReadSafely) {
  // A header with version 1 in byte 3 and a packet total of 7 in the low byte of the 64-bit field
  // at offset 4.
  std::vector<UInt8> good(24, 0);
  good[3] = 1;
  good[11] = 7;  // 7 packets
  std::vector<UInt8> entry(145, 'A');  // label and group without a NUL
  entry[144] = 0x44;
  std::vector<UInt8> unterminated = good;
  unterminated.insert(unterminated.end(), entry.begin(), entry.end());
  unterminated.insert(unterminated.end(), 100, 0);  // and a partial entry after it
  std::vector<UInt8> otherVersion = good;
  otherVersion[3] = 2;
  prefs.Put(kSnapshotResType, 1, {0, 0, 0, 1, 0});  // shorter than its header
  prefs.Put(kSnapshotResType, 2, otherVersion);
  prefs.Put(kSnapshotResType, 3, unterminated);
  prefs.Put(kSnapshotResType, 4, {});

  CSummaryStats summary;
  summary.LoadSnapshots(&prefs);
  // Only block 3 is loaded. Block 1 is shorter than its header, block 2 has version 2 and block 4
  // is empty, so each of those is skipped.
  ASSERT_EQ(summary.CountSnapshots(), 2u);
  CSummarySnapshot* snapshot = nullptr;
  summary.GetNthSnapshot(1, snapshot);
  EXPECT_EQ(snapshot->GetTotalPackets(), 7u);
  ASSERT_EQ(summary.CountLabels(), 1u);
  char name[64];
  UInt32 group = 0;
  summary.IndexToLabel(0, name, group);
  // The unterminated label is read as its first 63 bytes, and the partial entry after it adds no
  // label.
  EXPECT_EQ(std::string(name), std::string(63, 'A'));
  SSummaryValue value;
  UInt8 type = 0;
  ASSERT_TRUE(snapshot->LabelIndexToValue(0, value, type));
  // The value is read from the entry's eight 'A' bytes.
  EXPECT_EQ(value.fUInt64, 0x4141414141414141ull);
}

// The snapshot totals are 8 packets, 1000 bytes and 4 seconds. The pair cases show the display
// codes: 1 gives packets (4), 2 bytes (500), 3 share of packets (4/8 = 50%), 4 share of bytes
// (500/1000 = 50%), 5 packets per second (4/4 = 1.000) and 6 bytes per second (500/4 = 125.000). A
// display that does not fit the value's kind gives "-".
TEST(SummaryValueText, EachKindAndDisplay) {
  CSummarySnapshot snapshot;
  snapshot.SetTotalPackets(8);
  snapshot.SetTotalBytes(1000);
  snapshot.SetDuration(4);
  SSummaryValue packets{};
  packets.fUInt64 = 1;
  SSummaryValue bytes{};
  bytes.fUInt32 = 250;
  SSummaryValue pair{};
  pair.fBCPair = {500, 4};
  SSummaryValue seconds{};
  seconds.fUInt32 = 3725;
  SSummaryValue unset{};
  unset.fUInt64 = 0xFFFFFFFFull;
  SSummaryValue allOnes{};
  allOnes.fUInt64 = ~UInt64(0);
  SSummaryValue number{};
  number.fUInt64 = 1234567890123ull;

  struct Case {
    const SSummaryValue* value;
    UInt8 type, display;
    const CSummarySnapshot* snapshot;
    const char* text;
  };
  const Case cases[] = {
      {&packets, 0x44, 1, &snapshot, "1"},
      {&packets, 0x44, 2, &snapshot, "-"},
      {&packets, 0x44, 3, &snapshot, "12.500%"},
      {&packets, 0x44, 4, &snapshot, "-"},
      {&packets, 0x44, 5, &snapshot, "0.250"},
      {&bytes, 0x35, 1, &snapshot, "-"},
      {&bytes, 0x35, 2, &snapshot, "250"},
      {&bytes, 0x35, 4, &snapshot, "25.000%"},
      {&bytes, 0x35, 6, &snapshot, "62.500"},
      {&pair, 0x56, 1, &snapshot, "4"},
      {&pair, 0x56, 2, &snapshot, "500"},
      {&pair, 0x56, 3, &snapshot, "50.000%"},
      {&pair, 0x56, 4, &snapshot, "50.000%"},
      {&pair, 0x56, 5, &snapshot, "1.000"},
      {&pair, 0x56, 6, &snapshot, "125.000"},
      {&pair, 0x56, 3, nullptr, "-"},
      {&pair, 0x56, 0, &snapshot, "xxx"},
      {&pair, 0x56, 7, &snapshot, "xxx"},
      {&seconds, 0x33, 1, nullptr, "1:02:05"},
      {&unset, 0x41, 0, nullptr, "-"},
      {&allOnes, 0x42, 0, nullptr, "-"},
      {&number, 0x47, 0, nullptr, "1234567890123"},
      {&bytes, 0x37, 0, nullptr, "250"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(*c.value, c.type, c.display, c.snapshot), c.text)
        << "type " << int(c.type) << " display " << int(c.display);
  }
  SSummaryValue date{};
  date.fUInt64 = kT0;
  // The same timestamp is shown as a date with type 0x41 and as a time of day with type 0x42.
  EXPECT_EQ(Text(date, 0x41, 0, nullptr), "01/01/2020");
  EXPECT_EQ(Text(date, 0x42, 0, nullptr), "00:00:00");

  Str255 out;
  CSummarySnapshot::ElapsedSecondsToString(0, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "0:00:00");
  // Hours are not folded into days. 4000000000 seconds is 1111111 hours (3999999600 seconds) with
  // 400 seconds left over, which is 6:40.
  CSummarySnapshot::ElapsedSecondsToString(4000000000u, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "1111111:06:40");
}

}  // namespace
