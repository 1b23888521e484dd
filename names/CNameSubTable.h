// The entries of one CMediaSpec class (addresses, protocols or ports) with
// three hash indexes over them (by media value, by vendor prefix, by name), the list of
// wildcard entries and the class's groups. Indexes of entries and groups are 1-based; 0
// means none. Main thread only.
#pragma once

#include <vector>

#include "names/SNameTableEntry.h"
#include "packets/MediaSpec.h"
#include "platform/powerplant/LArray.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/toolbox/MacTypes.h"

// The sub-tables' broadcasts; the parameter is the entry or group index (null for 'IndC').
enum : MessageT {
  msg_NameAdded = 'NAdd',
  msg_NameChanged = 'NChn',
  msg_NameRemoved = 'NRem',
  msg_NameIndexesChanged = 'IndC',
  msg_NameGroupAdded = 'GrpA',
  msg_NameGroupRemoved = 'GrpR',
};

// Palette entry (index mod 24) of the 24-colour legacy palette, as 0x00BBGGRR.
UInt32 GetSV3xIndexedColor(UInt8 index);

class CNameSubTable : public LBroadcaster {
 public:
  static constexpr UInt32 kSpecBuckets = 1023;
  static constexpr UInt32 kVendorBuckets = 253;
  static constexpr UInt32 kNameBuckets = 1023;

  CNameSubTable();
  ~CNameSubTable() override;

  CNameSubTable(const CNameSubTable&) = delete;
  CNameSubTable& operator=(const CNameSubTable&) = delete;

  // Lookups.
  bool SpecToIndex(const CMediaSpec& spec, SInt32& index) const;
  // 1: an entry of that name and type; 2: only entries of that name with another type
  // (index of the last one met); 0: none.
  UInt8 NameToIndex(const char* name, UInt8 type, SInt32& index) const;
  // Creates the derived entry of the first wildcard or vendor entry covering the media value.
  bool SpecToWildcardIndex(const CMediaSpec& spec, SInt32& index);
  bool IndexToEntry(SInt32 index, SNameTableEntry& out) const;
  bool IndexToEntryPtr(SInt32 index, SNameTableEntry*& out) const;
  // Entries in the array, removed ones included.
  SInt32 GetCount() const { return mItems.GetCount(); }
  UInt32 SpecToColor(const CMediaSpec& spec) const;

  // Changes.
  SInt32 DoAddEntry(const SNameTableEntry& entry);
  void DoRemoveEntry(SInt32 index);
  // The stored media value and name must not change: they are index keys.
  void SetEntryAtIndex(SInt32 index, const SNameTableEntry& entry);
  void ClearAll();
  void CompressItems(bool dropDerived);
  void ExpireItems(UInt32 time, UInt8 resolveType);

  // Groups. A name longer than 63 characters is cut; a 255th group is refused (0).
  SInt32 AddGroup(const char* name);
  void RemoveGroup(UInt32 index, bool removeItems);
  void RemoveGroup(const char* name, bool removeItems);
  void RenameGroup(UInt32 index, const char* name);
  // Case-insensitive; kNoGroup when none.
  UInt32 GroupNameToIndex(const char* name) const;
  void GetNthGroupName(UInt32 n, char* out) const;
  UInt32 CountGroups() const { return UInt32(mGroups.GetCount()); }
  bool MoveEntryToGroup(const CMediaSpec& spec, UInt32 group);
  SInt32 MoveEntryToGroup(const CMediaSpec& spec, const char* groupName);

  static UInt32 GenerateAutoColor(const CMediaSpec& spec);
  static UInt16 HexToString(const UInt8* data, UInt16 count, char* out);
  void CreateWildcardName(const CMediaSpec& spec, const char* wildName, UInt32 wildMask,
                          char* out) const;
  UInt32 CalculateHashSpec(const CMediaSpec& spec) const;
  UInt32 CalculateHashVendorSpec(const CMediaSpec& spec) const;
  UInt32 CalculateHashName(const char* name) const;
  bool IsVendorID(const CMediaSpec& spec) const;

 private:
  // A bucket node. The key is a fingerprint of the media value or name the entry was
  // indexed under: a bucket is walked by keys, and only an entry whose key matches is
  // compared in full. A bucket keeps its nodes in indexing order and is walked from the
  // back, so the entry indexed last is met first.
  struct HashNode {
    SInt32 index;
    UInt32 key;
  };
  using Bucket = std::vector<HashNode>;

  static UInt32 SpecKey(const CMediaSpec& spec);
  static UInt32 NameKey(const char* name);
  const SNameTableEntry* EntryAt(SInt32 index) const {
    return static_cast<const SNameTableEntry*>(mItems.GetItemPtr(index));
  }

  void InitHashTables();
  void CleanupHashTables();
  void Rehash();
  // Puts the entry at index into its indexes.
  void IndexEntry(SInt32 index, const SNameTableEntry& entry);
  static bool Unlink(Bucket* buckets, UInt32 count, UInt32 hint, SInt32 index);
  static void FreeBuckets(Bucket* buckets, UInt32 count);
  SInt32 MakeDerivedEntry(const CMediaSpec& spec, const SNameTableEntry& wildcard);

  Bucket mSpecHash[kSpecBuckets];
  Bucket mVendorHash[kVendorBuckets];
  Bucket mNameHash[kNameBuckets];
  LArray mItems;      // SNameTableEntry
  LArray mWildcards;  // SInt32 entry indexes, ascending
  LArray mGroups;     // SNameGroup
};
