// The summary of one statistics context: named figures (labels), each optionally in a
// group, with one value per label in the current snapshot (snapshot 0) and frozen copies
// in saved snapshots (1 = the most recent). The saved snapshots of the global context
// live in the preferences as 'Snap' blocks.
//
// Broadcasts: 'SumC' (a value of the current snapshot changed; parameter the label
// index), 'SumS' (a snapshot was taken; parameter 1), 'SumD' (a saved snapshot was
// deleted; parameter its index). Parameters are the numbers themselves, cast to void*.
#pragma once

#include <memory>
#include <vector>

#include "platform/powerplant/LBroadcaster.h"
#include "platform/toolbox/MacTypes.h"

class IStatPrefsStore;

// Type byte: size class in the high nibble, kind in the low nibble.
enum : UInt8 {
  kSummarySize_Mask = 0xF0,
  kSummaryType_Mask = 0x0F,
  kSummarySize_UInt8 = 0x10,
  kSummarySize_UInt16 = 0x20,
  kSummarySize_UInt32 = 0x30,
  kSummarySize_UInt64 = 0x40,
  kSummarySize_BCPair = 0x50,
  kSummaryType_Date = 1,
  kSummaryType_Time = 2,
  kSummaryType_Duration = 3,
  kSummaryType_Packets = 4,
  kSummaryType_Bytes = 5,
  kSummaryType_BytesPackets = 6,
  kSummaryType_Number = 7,
};

// How SummaryValueToString shows a count.
enum : UInt8 {
  kSummaryDisplay_Packets = 1,
  kSummaryDisplay_Bytes = 2,
  kSummaryDisplay_PacketsPercent = 3,
  kSummaryDisplay_BytesPercent = 4,
  kSummaryDisplay_PacketsPerSecond = 5,
  kSummaryDisplay_BytesPerSecond = 6,
};

constexpr MessageT msg_SummaryChanged = FOUR_CHAR_CODE("SumC");
constexpr MessageT msg_SummaryNewSnapshot = FOUR_CHAR_CODE("SumS");
constexpr MessageT msg_SummaryDeleted = FOUR_CHAR_CODE("SumD");
constexpr ResType kSnapshotResType = FOUR_CHAR_CODE("Snap");

struct BCPair {
  UInt64 fBytes;
  UInt64 fPackets;
};

union SSummaryValue {
  UInt32 fUInt32;
  UInt64 fUInt64;
  BCPair fBCPair;
  UInt8 fBytes[16];
};
static_assert(sizeof(SSummaryValue) == 16);

struct SSummaryStatEntry {
  UInt32 fLabel;
  UInt8 fType;
  SSummaryValue fValue;
};

class CSummarySnapshot {
 public:
  static constexpr UInt32 kChainCount = 103;

  CSummarySnapshot();
  CSummarySnapshot(const CSummarySnapshot& other);
  CSummarySnapshot& operator=(const CSummarySnapshot&) = delete;
  ~CSummarySnapshot();

  void Reset();
  bool LabelIndexToEntryIndex(UInt32 labelIndex, long& entryIndex, bool add);
  // A new entry of type 0 and value 0; entryIndex -1 and false when it cannot be stored.
  bool AddEntry(UInt32 labelIndex, long& entryIndex);
  bool LabelIndexToValue(UInt32 labelIndex, SSummaryValue& value, UInt8& type) const;
  bool EntryIndexToEntry(long entryIndex, SSummaryStatEntry& out) const;
  // Valid until the snapshot changes.
  bool EntryIndexToEntryPtr(long entryIndex, SSummaryStatEntry*& out) const;
  // Entries in the order they were first set.
  long CountEntries() const { return long(mEntries.size()); }
  static UInt32 CalculateLabelHash(UInt32 labelIndex) { return labelIndex % kChainCount; }

  UInt32 GetDuration() const { return mDuration; }
  void SetDuration(UInt32 seconds) { mDuration = seconds; }
  UInt64 GetTotalBytes() const { return mTotalBytes; }
  void SetTotalBytes(UInt64 bytes) { mTotalBytes = bytes; }
  UInt64 GetTotalPackets() const { return mTotalPackets; }
  void SetTotalPackets(UInt64 packets) { mTotalPackets = packets; }

  // The value as text (a length-prefixed string). display picks how a count is shown
  // (kSummaryDisplay_...); the snapshot gives the totals and duration of percentages and
  // rates. A display of 0 or above 6 leaves out untouched for counts.
  static void SummaryValueToString(const SSummaryValue& value, UInt8 type, UInt8 display,
                                   Str255 out, const CSummarySnapshot* snapshot);
  // hours:mm:ss, hours not padded.
  static void ElapsedSecondsToString(UInt32 seconds, Str255 out);

 private:
  long Find(UInt32 labelIndex) const;

  std::vector<SSummaryStatEntry> mEntries;
  UInt64 mTotalPackets = 0;
  UInt64 mTotalBytes = 0;
  UInt32 mDuration = 0;
  // Chain heads by label hash and the next entry of each entry; -1 ends a chain.
  std::vector<long> mChainHeads;
  std::vector<long> mChainNext;
};

class CSummaryStats : public LBroadcaster {
 public:
  // Label and group names hold at most this many bytes; longer ones are cut.
  static constexpr UInt32 kMaxNameLength = 63;
  static constexpr UInt32 kNoIndex = 0xFFFFFFFFu;

  CSummaryStats();
  ~CSummaryStats() override;
  CSummaryStats(const CSummaryStats&) = delete;
  CSummaryStats& operator=(const CSummaryStats&) = delete;

  // Sets the label's value in the current snapshot; value points at a u8, u16, u32, u64
  // or BCPair by the type's size class.
  void ModifyEntry(const char* label, const char* group, UInt32 type, const void* value);
  bool GetEntry(const char* label, char* group, UInt32* type, SSummaryValue* value) const;
  bool GetEntry(UInt32 labelIndex, UInt32& groupIndex, UInt32& type, SSummaryValue& value) const;
  // Clears the current snapshot; labels, groups and saved snapshots stay.
  void Reset();
  void TakeSnapshot();
  void DeleteSnapshot(long n);
  // True when every saved snapshot was stored.
  bool SaveSnapshots(IStatPrefsStore* prefs);
  void LoadSnapshots(IStatPrefsStore* prefs);

  void SetStartTime(const UInt64& stamp);
  void SetDuration(UInt32 seconds);
  void SetTotalBytes(UInt64 bytes);
  void SetTotalPackets(UInt64 packets);

  UInt32 LabelToIndex(const char* label) const;
  UInt32 GroupToIndex(const char* group) const;
  // nameOut holds at least 64 bytes.
  bool IndexToLabel(UInt32 labelIndex, char* nameOut, UInt32& groupIndex) const;
  bool IndexToGroup(UInt32 groupIndex, char* nameOut) const;
  UInt32 AddGroup(const char* group);
  UInt32 AddLabel(const char* label, const char* group);

  bool GetNthSnapshot(UInt32 n, CSummarySnapshot*& out) const;
  CSummarySnapshot* GetCurrentSnapshot() const { return mCurSnapshot; }
  UInt32 CountLabels() const { return UInt32(mLabels.size()); }
  UInt32 CountGroups() const { return UInt32(mGroups.size()); }
  UInt32 CountSnapshots() const { return UInt32(mSnapshots.size()); }
  void SummaryDebugEntry(const char* label, UInt8 type, const void* value);

 private:
  struct SLabel {
    char fName[64];
    UInt32 fGroup;
  };
  struct SGroup {
    char fName[64];
  };
  static constexpr UInt32 kLabelChains = 61;
  static constexpr UInt32 kGroupChains = 23;

  static UInt32 NameHash(const char* name);
  void LoadSnapshot(const UInt8* data, std::size_t size, SInt16 id);

  std::vector<SLabel> mLabels;
  std::vector<SGroup> mGroups;
  std::vector<std::unique_ptr<CSummarySnapshot>> mSnapshots;
  CSummarySnapshot* mCurSnapshot = nullptr;
  std::vector<UInt32> mLabelHeads;
  std::vector<UInt32> mLabelNext;
  std::vector<UInt32> mGroupHeads;
  std::vector<UInt32> mGroupNext;
};
