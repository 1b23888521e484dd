/*
 * Keeps one media class's name entries in a 1-based array and finds them through three hash tables
 * of buckets and a linear wildcard list, so a value or name resolves without scanning every entry.
 * DoAddEntry appends and indexes, DoRemoveEntry only flags and unlinks, and CompressItems later
 * drops flagged (and optionally derived) entries, renumbers the rest and rebuilds every index
 * through Rehash. A value matching no exact entry may be covered by a wildcard or vendor-prefix
 * entry, from which SpecToWildcardIndex stores a derived entry with a generated name. Adds,
 * removals, edits, clears, compressions and group adds and removals are broadcast with the index
 * as parameter.
 */
#include "names/CNameSubTable.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "names/UNameClock.h"
#include "packets/MediaSpecUtil.h"
#include "packets/Tkyr.h"

namespace {

log4cpp::Category& sNameSubTableLog = log4cpp::Category::getInstance("CNameSubTable");

// Broadcast parameters carry an entry or group index packed into the pointer itself; listeners
// unpack it with the matching integer cast.
void* IndexParam(SInt32 index) { return reinterpret_cast<void*>(intptr_t(index)); }

// The soft assertions of the derived names name this function and file.
void SignalWildcard(const char* message) {
  ULog4Cpp::Signal(message, "CreateWildcardName", "CNameSubTable", __LINE__);
}

std::string Hex2(UInt8 byte) {
  char text[3];
  CNameSubTable::HexToString(&byte, 1, text);
  return text;
}

// Bytes joined by sep: the first run of fixed bytes (mask bit set) once as wildName,
// every other byte in hexadecimal.
std::string JoinedBytes(const UInt8* data, UInt16 count, UInt32 mask, const char* wildName,
                        char sep) {
  std::string out;
  bool inFirstRun = false;
  bool firstRunDone = false;
  for (UInt16 i = 0; i < count; ++i) {
    const bool fixed = (mask & (0x80000000u >> i)) != 0;
    std::string part;
    if (fixed && !firstRunDone) {
      if (inFirstRun) {
        continue;  // the run is already written as the wildcard's name
      }
      inFirstRun = true;
      part = wildName;
    } else {
      if (inFirstRun) {
        firstRunDone = true;
      }
      part = Hex2(data[i]);
    }
    if (i > 0) {
      out += sep;
    }
    out += part;
  }
  return out;
}

// printf-style text in a 512-byte buffer; vsnprintf cuts longer output, and the attribute lets the
// compiler check arguments against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

}  // namespace

CNameSubTable::CNameSubTable()
    : mItems(sizeof(SNameTableEntry)), mWildcards(sizeof(SInt32)), mGroups(sizeof(SNameGroup)) {
  InitHashTables();
}

CNameSubTable::~CNameSubTable() { CleanupHashTables(); }

void CNameSubTable::InitHashTables() { CleanupHashTables(); }

void CNameSubTable::FreeBuckets(Bucket* buckets, UInt32 count) {
  for (UInt32 i = 0; i < count; ++i) {
    // Swapping with an empty vector releases the bucket's storage, which clear() would keep.
    Bucket().swap(buckets[i]);
  }
}

void CNameSubTable::CleanupHashTables() {
  FreeBuckets(mSpecHash, kSpecBuckets);
  FreeBuckets(mVendorHash, kVendorBuckets);
  FreeBuckets(mNameHash, kNameBuckets);
}

void CNameSubTable::Rehash() {
  CleanupHashTables();
  // The wildcard list is emptied as well, because IndexEntry re-adds every wildcard.
  mWildcards.RemoveItemsAt(UInt32(mWildcards.GetCount()), 1);
  const SInt32 count = mItems.GetCount();
  // Entries are indexed in array order, so buckets and the wildcard list again hold ascending
  // indexes. Called by CompressItems after flagged entries were dropped.
  for (SInt32 index = 1; index <= count; ++index) {
    try {
      IndexEntry(index, *static_cast<const SNameTableEntry*>(mItems.GetItemPtr(index)));
    } catch (...) {
      SignalText_("Error occured rehashing name table!");
    }
  }
}

// FNV-1a over class, type, the mask's four bytes from the high end and the data bytes, so values
// differing only in mask get different keys.
UInt32 CNameSubTable::SpecKey(const CMediaSpec& spec) {
  UInt32 key = 2166136261u;
  auto mix = [&key](UInt8 byte) { key = (key ^ byte) * 16777619u; };
  mix(spec.fClass);
  mix(spec.fType);
  for (int shift = 24; shift >= 0; shift -= 8) {
    mix(UInt8(spec.fMask >> shift));
  }
  for (UInt16 i = 0; i < spec.GetDataLength(); ++i) {
    mix(spec.fData[i]);
  }
  return key;
}

UInt32 CNameSubTable::NameKey(const char* name) {
  UInt32 key = 2166136261u;
  for (const auto* p = reinterpret_cast<const UInt8*>(name); *p != 0; ++p) {
    key = (key ^ *p) * 16777619u;
  }
  return key;
}

void CNameSubTable::IndexEntry(SInt32 index, const SNameTableEntry& entry) {
  // Every entry goes into the name hash; its value goes into exactly one of the vendor hash, the
  // wildcard list or the spec hash. The vendor test comes first, so a vendor entry is never kept
  // in the wildcard list.
  const UInt32 nameBucket = CalculateHashName(entry.fName);
  mNameHash[nameBucket].push_back({index, NameKey(entry.fName)});
  if (IsVendorID(entry.fSpec)) {
    const UInt32 bucket = CalculateHashVendorSpec(entry.fSpec);
    mVendorHash[bucket].push_back({index, SpecKey(entry.fSpec)});
  } else if (entry.fSpec.IsWildcard()) {
    // Indexes reach here ascending from DoAddEntry and Rehash, which keeps this list sorted.
    mWildcards.InsertItemsAt(1, LArray::index_Last, &index);
  } else {
    const UInt32 bucket = CalculateHashSpec(entry.fSpec);
    mSpecHash[bucket].push_back({index, SpecKey(entry.fSpec)});
  }
}

bool CNameSubTable::Unlink(Bucket* buckets, UInt32 count, UInt32 hint, SInt32 index) {
  // The entry's own bucket first; the others only when its key changed since indexing.
  for (UInt32 pass = 0; pass <= count; ++pass) {
    // Pass 0 visits the hint bucket; passes 1 to count visit buckets 0 to count-1, skipping the
    // hint. Only the first node with the index is erased.
    const UInt32 bucket = pass == 0 ? hint : pass - 1;
    if (pass > 0 && bucket == hint) {
      continue;
    }
    Bucket& nodes = buckets[bucket];
    for (auto it = nodes.begin(); it != nodes.end(); ++it) {
      if (it->index == index) {
        nodes.erase(it);
        return true;
      }
    }
  }
  return false;
}

// ---- lookups ----

bool CNameSubTable::SpecToIndex(const CMediaSpec& spec, SInt32& index) const {
  index = 0;
  // A non-vendor wildcard cannot be hashed by its data, so the wildcard list is scanned in
  // ascending index order and the first entry equal in full, mask included, wins.
  if (!IsVendorID(spec) && spec.IsWildcard()) {
    const SInt32 count = mWildcards.GetCount();
    for (SInt32 i = 1; i <= count; ++i) {
      const SInt32 candidate = *static_cast<const SInt32*>(mWildcards.GetItemPtr(i));
      if (EntryAt(candidate)->fSpec == spec) {
        index = candidate;
        return true;
      }
    }
    return false;
  }
  const Bucket& nodes = IsVendorID(spec) ? mVendorHash[CalculateHashVendorSpec(spec)]
                                         : mSpecHash[CalculateHashSpec(spec)];
  const UInt32 key = SpecKey(spec);
  // From the back, so after a replacement appended a newer entry with this value, that one is
  // found first; key compares screen nodes before the full compare.
  for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
    if (node->key == key && EntryAt(node->index)->fSpec == spec) {
      index = node->index;
      return true;
    }
  }
  return false;
}

UInt8 CNameSubTable::NameToIndex(const char* name, UInt8 type, SInt32& index) const {
  index = 0;
  if (name == nullptr) {
    return 0;
  }
  const UInt32 key = NameKey(name);
  UInt8 result = 0;
  const Bucket& nodes = mNameHash[CalculateHashName(name)];
  for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
    if (node->key != key) {
      continue;
    }
    const SNameTableEntry* entry = EntryAt(node->index);
    if (std::strcmp(entry->fName, name) != 0) {
      continue;
    }
    index = node->index;
    // A match of the wanted type returns at once, even after name matches of other types were
    // seen.
    if (entry->fSpec.fType == type) {
      return 1;
    }
    result = 2;
  }
  return result;
}

bool CNameSubTable::SpecToWildcardIndex(const CMediaSpec& spec, SInt32& index) {
  // Wildcards win over vendor entries; they are tried in ascending index order and the first whose
  // masked bytes match covers the value.
  index = 0;
  const SInt32 count = mWildcards.GetCount();
  for (SInt32 i = 1; i <= count; ++i) {
    const SInt32 candidate = *static_cast<const SInt32*>(mWildcards.GetItemPtr(i));
    const auto* wildcard = static_cast<const SNameTableEntry*>(mItems.GetItemPtr(candidate));
    if (spec.CompareWithMask(wildcard->fSpec)) {
      // Copied because MakeDerivedEntry appends to mItems, which may move the array and leave the
      // pointer dangling.
      const SNameTableEntry copy = *wildcard;
      index = MakeDerivedEntry(spec, copy);
      return true;
    }
  }
  // Vendor entries cover only Ethernet and Token Ring addresses. A bucket can hold other prefixes
  // that hash alike, so the first three bytes are compared in full.
  if (spec.fClass == kMediaSpecClass_Address &&
      (spec.fType == kMediaSpecType_EthernetAddr || spec.fType == kMediaSpecType_TokenRingAddr)) {
    const Bucket& nodes = mVendorHash[CalculateHashVendorSpec(spec)];
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
      const auto* vendor = static_cast<const SNameTableEntry*>(mItems.GetItemPtr(node->index));
      if (std::memcmp(vendor->fSpec.fData, spec.fData, 3) == 0) {
        const SNameTableEntry copy = *vendor;
        index = MakeDerivedEntry(spec, copy);
        return true;
      }
    }
  }
  return false;
}

// The derived entry gets a generated name, a colour from its value and kNameFlag_Derived, which
// lets AddEntry replace it and CompressItems(true) drop it. Once appended and indexed, a later
// SpecToIndex finds it directly.
SInt32 CNameSubTable::MakeDerivedEntry(const CMediaSpec& spec, const SNameTableEntry& wildcard) {
  char name[256];
  CreateWildcardName(spec, wildcard.fName, wildcard.fSpec.fMask, name);
  SNameTableEntry entry;
  entry.fSpec = spec;
  entry.SetName(name);
  entry.fColor = GenerateAutoColor(spec);
  entry.fModDate = entry.fUsedDate = UNameClock::Now();
  entry.fNodeType = kNodeType_Unknown;
  entry.fResolveType = kResolveType_Wildcard;
  entry.fGroup = kNoGroup;
  entry.fFlags = kNameFlag_Derived;
  return DoAddEntry(entry);
}

bool CNameSubTable::IndexToEntry(SInt32 index, SNameTableEntry& out) const {
  return mItems.FetchItemAt(index, &out);
}

bool CNameSubTable::IndexToEntryPtr(SInt32 index, SNameTableEntry*& out) const {
  // Points into the array's storage; any insert or removal in mItems may move it.
  out = static_cast<SNameTableEntry*>(mItems.GetItemPtr(index));
  return out != nullptr;
}

UInt32 CNameSubTable::SpecToColor(const CMediaSpec& spec) const {
  // Only Tierkey values carry a colour, read from the first two data bytes in host byte order; all
  // others give 0.
  if (spec.fType != kMediaSpecType_Tierkey) {
    return 0;
  }
  UInt16 id;
  std::memcpy(&id, spec.fData, sizeof id);
  return UTierkeyUtils::GetColor(id);
}

// ---- changes ----

SInt32 CNameSubTable::DoAddEntry(const SNameTableEntry& entry) {
  SNameTableEntry copy = entry;
  // Forces a terminator at the last name position so a full name field cannot run on.
  copy.fName[kMaxNameLength] = '\0';
  mItems.InsertItemsAt(1, LArray::index_Last, &copy);
  // Appended last, so the new index equals the new count; indexing comes before the broadcast so
  // listeners can already look the entry up.
  const SInt32 index = mItems.GetCount();
  IndexEntry(index, copy);
  BroadcastMessage(msg_NameAdded, IndexParam(index));
  return index;
}

void CNameSubTable::DoRemoveEntry(SInt32 index) {
  auto* entry = static_cast<SNameTableEntry*>(mItems.GetItemPtr(index));
  if (entry == nullptr) {
    return;
  }
  // The entry stays in the array, flagged, so no other index shifts; only its hash nodes or
  // wildcard slot go. CompressItems removes it for good.
  entry->fFlags |= kNameFlag_Removed;
  if (IsVendorID(entry->fSpec)) {
    // The bucket is computed from the stored value; Unlink scans the other buckets if the node is
    // not there.
    Unlink(mVendorHash, kVendorBuckets, CalculateHashVendorSpec(entry->fSpec), index);
  } else if (entry->fSpec.IsWildcard()) {
    const SInt32 at = mWildcards.FetchIndexOf(&index);
    if (at != LArray::index_Bad) {
      mWildcards.RemoveItemsAt(1, at);
    }
  } else {
    Unlink(mSpecHash, kSpecBuckets, CalculateHashSpec(entry->fSpec), index);
  }
  Unlink(mNameHash, kNameBuckets, CalculateHashName(entry->fName), index);
  BroadcastMessage(msg_NameRemoved, IndexParam(index));
}

void CNameSubTable::SetEntryAtIndex(SInt32 index, const SNameTableEntry& entry) {
  // Index keys are not updated here; a changed value or name is only signalled, and the entry is
  // written anyway.
  auto* theItemPtr = static_cast<SNameTableEntry*>(mItems.GetItemPtr(index));
  if (theItemPtr == nullptr) {
    return;
  }
  if (!(theItemPtr->fSpec == entry.fSpec)) {
    SignalText_("!(theItemPtr->fSpec == inEntry.fSpec)");
  }
  if (std::strncmp(theItemPtr->fName, entry.fName, kNameFieldSize) != 0) {
    SignalText_("!(strcmp( theItemPtr->fName, inEntry.fName ) == 0)");
  }
  *theItemPtr = entry;
  theItemPtr->fName[kMaxNameLength] = '\0';
  BroadcastMessage(msg_NameChanged, IndexParam(index));
}

void CNameSubTable::ClearAll() {
  CleanupHashTables();
  mWildcards.RemoveItemsAt(UInt32(mWildcards.GetCount()), 1);
  mItems.RemoveItemsAt(UInt32(mItems.GetCount()), 1);
  mGroups.RemoveItemsAt(UInt32(mGroups.GetCount()), 1);
  BroadcastMessage(msg_NameIndexesChanged, nullptr);
}

void CNameSubTable::CompressItems(bool dropDerived) {
  // Survivors are copied out and refilled in their old order, renumbering them 1..n: with entries
  // 1 to 4 and entry 2 flagged, entries 3 and 4 become 2 and 3.
  std::vector<SNameTableEntry> kept;
  kept.reserve(size_t(mItems.GetCount()));
  const SInt32 count = mItems.GetCount();
  for (SInt32 index = 1; index <= count; ++index) {
    const auto* entry = static_cast<const SNameTableEntry*>(mItems.GetItemPtr(index));
    if ((entry->fFlags & kNameFlag_Removed) != 0 ||
        (dropDerived && (entry->fFlags & kNameFlag_Derived) != 0)) {
      continue;
    }
    kept.push_back(*entry);
  }
  mItems.RemoveItemsAt(UInt32(count), 1);
  for (const SNameTableEntry& entry : kept) {
    mItems.InsertItemsAt(1, LArray::index_Last, &entry);
  }
  // The indexes are rebuilt before listeners hear of the change, so that lookups made
  // while they rebuild find the new numbers.
  Rehash();
  BroadcastMessage(msg_NameIndexesChanged, nullptr);
}

void CNameSubTable::ExpireItems(UInt32 time, UInt8 resolveType) {
  for (SInt32 index = mItems.GetCount(); index >= 1; --index) {
    auto* pEntry = static_cast<SNameTableEntry*>(mItems.GetItemPtr(index));
    if (pEntry == nullptr) {
      SignalText_("!(pEntry != 0)");
      continue;
    }
    // Entries last used at or before time are flagged when their resolve source matches under
    // kResolveTypeMask, or always with kResolveType_All. They are neither unlinked nor broadcast,
    // so lookups still find them until CompressItems.
    if (pEntry->fUsedDate <= time &&
        (resolveType == kResolveType_All ||
         (pEntry->fResolveType & kResolveTypeMask) == (resolveType & kResolveTypeMask))) {
      pEntry->fFlags |= kNameFlag_Removed;
    }
  }
}

// ---- groups ----

SInt32 CNameSubTable::AddGroup(const char* name) {
  if (CountGroups() >= kMaxGroupCount) {
    sNameSubTableLog.warn("AddGroup: no room for a further group \"%s\"", name != nullptr ? name : "");
    return 0;
  }
  SNameGroup group{};
  CopyNameField(group.fName, name);
  mGroups.InsertItemsAt(1, LArray::index_Last, &group);
  const SInt32 index = mGroups.GetCount();
  BroadcastMessage(msg_NameGroupAdded, IndexParam(index));
  return index;
}

void CNameSubTable::RemoveGroup(UInt32 index, bool removeItems) {
  if (!mGroups.ValidIndex(SInt32(index))) {
    return;
  }
  // Later groups move down by one, so entry group numbers follow: removing group 2 of 4 turns
  // group 3 into 2 and group 4 into 3. kNoGroup is excluded from the decrement.
  mGroups.RemoveItemsAt(1, SInt32(index));
  const SInt32 count = mItems.GetCount();
  for (SInt32 i = 1; i <= count; ++i) {
    auto* entry = static_cast<SNameTableEntry*>(mItems.GetItemPtr(i));
    if (entry->fGroup == index) {
      if (removeItems) {
        // Only flagged, as in ExpireItems; such entries stay in the indexes until CompressItems.
        entry->fFlags |= kNameFlag_Removed;
      } else {
        entry->fGroup = kNoGroup;
      }
    } else if (entry->fGroup != kNoGroup && entry->fGroup > index) {
      --entry->fGroup;
    }
  }
  BroadcastMessage(msg_NameGroupRemoved, IndexParam(SInt32(index)));
}

void CNameSubTable::RemoveGroup(const char* name, bool removeItems) {
  if (name == nullptr) {
    return;
  }
  const SInt32 count = mGroups.GetCount();
  for (SInt32 i = 1; i <= count; ++i) {
    // Exact, case-sensitive match, unlike GroupNameToIndex; the first such group is removed.
    if (std::strcmp(static_cast<const SNameGroup*>(mGroups.GetItemPtr(i))->fName, name) == 0) {
      RemoveGroup(UInt32(i), removeItems);
      return;
    }
  }
}

void CNameSubTable::RenameGroup(UInt32 index, const char* name) {
  auto* group = static_cast<SNameGroup*>(mGroups.GetItemPtr(SInt32(index)));
  if (group != nullptr) {
    CopyNameField(group->fName, name);
  }
}

UInt32 CNameSubTable::GroupNameToIndex(const char* name) const {
  if (name == nullptr) {
    return kNoGroup;
  }
  const SInt32 count = mGroups.GetCount();
  for (SInt32 i = 1; i <= count; ++i) {
    if (stricmp(static_cast<const SNameGroup*>(mGroups.GetItemPtr(i))->fName, name) == 0) {
      return UInt32(i);
    }
  }
  return kNoGroup;
}

void CNameSubTable::GetNthGroupName(UInt32 n, char* out) const {
  const auto* group = static_cast<const SNameGroup*>(mGroups.GetItemPtr(SInt32(n)));
  // out gets an empty string for an index outside the list; it must hold a name field.
  CopyNameField(out, group != nullptr ? group->fName : "");
}

bool CNameSubTable::MoveEntryToGroup(const CMediaSpec& spec, UInt32 group) {
  SInt32 index;
  if (!SpecToIndex(spec, index)) {
    return false;
  }
  SNameTableEntry entry;
  // Written back through SetEntryAtIndex, so a real change is broadcast as 'NChn'; value and name
  // are unchanged, so nothing is signalled. The group number is narrowed to a byte.
  IndexToEntry(index, entry);
  if (entry.fGroup != group) {
    entry.fGroup = UInt8(group);
    SetEntryAtIndex(index, entry);
  }
  return true;
}

SInt32 CNameSubTable::MoveEntryToGroup(const CMediaSpec& spec, const char* groupName) {
  // A null group name means no group; an unknown name returns -1 and moves nothing. Otherwise the
  // group index is returned whether or not the entry was found.
  UInt32 group = kNoGroup;
  if (groupName != nullptr) {
    group = GroupNameToIndex(groupName);
    if (group == kNoGroup) {
      return -1;
    }
  }
  MoveEntryToGroup(spec, group);
  return SInt32(group);
}

// ---- static helpers ----

UInt32 CNameSubTable::GenerateAutoColor(const CMediaSpec& spec) {
  // Data bytes summed modulo 256, then mod 24 as palette entry: 0A 0B 0C sum to 33, giving entry
  // 9.
  UInt8 sum = 0;
  for (UInt16 i = 0; i < spec.GetDataLength(); ++i) {
    sum = UInt8(sum + spec.fData[i]);
  }
  return GetSV3xIndexedColor(UInt8(sum % 24));
}

// out must hold 2*count+1 characters; the digit count is returned, so byte 0xAB gives AB and 2.
UInt16 CNameSubTable::HexToString(const UInt8* data, UInt16 count, char* out) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (UInt16 i = 0; i < count; ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 0x0F];
  }
  out[2 * count] = '\0';
  return UInt16(2 * count);
}

void CNameSubTable::CreateWildcardName(const CMediaSpec& spec, const char* wildName,
                                       UInt32 wildMask, char* out) const {
  // out holds 256 bytes; callers cut the result to a name field.
  std::string name;
  const UInt8* d = spec.fData;
  if (wildName == nullptr) {
    wildName = "";
  }
  // No fixed bit means the entry covers everything; signalled, and the plain text form of the
  // value is used.
  if (wildMask == 0) {
    SignalWildcard("Invalid Name Entry - all wild");
    char text[UMediaSpecUtils::kMaxSpecStringSize];
    if (!UMediaSpecUtils::SpecToString(spec, text)) {
      text[0] = '\0';
    }
    name = text;
  } else if (spec.fClass == kMediaSpecClass_Protocol) {
    if (spec.fType == kMediaSpecType_EthernetProto) {
      // Mask 0x80000000 fixes byte 0, giving wildName, a dash and byte 1 in unpadded hex (W-6 for
      // 06); any other mask writes byte 0 first.
      name = wildMask == 0x80000000u ? Format("%s-%X", wildName, d[1])
                                     : Format("%X-%s", d[0], wildName);
    } else if (spec.fType == kMediaSpecType_SNAP) {
      name = JoinedBytes(d, 5, wildMask, wildName, '-');
    }
  } else if (spec.fClass == kMediaSpecClass_Address) {
    switch (spec.fType) {
      case kMediaSpecType_EthernetAddr:
      case kMediaSpecType_TokenRingAddr:
        name = JoinedBytes(d, 6, wildMask, wildName, ':');
        break;
      case kMediaSpecType_LAPAddr:
        SignalWildcard("!(inSpec.fType != 12)");
        break;
      case kMediaSpecType_AppleTalkAddr: {
        // Network is bytes 0-1 big-endian, node byte 2: data 00 05 1A gives W.26 with mask
        // 0xC0000000 and 5.W with 0x20000000; a full mask prints both numbers without the name.
        const int network = d[0] << 8 | d[1];
        const int node = d[2];
        if (wildMask == 0xC0000000u) {
          name = Format("%s.%d", wildName, node);
        } else if (wildMask == 0x20000000u) {
          name = Format("%d.%s", network, wildName);
        } else {
          if (wildMask != 0xE0000000u) {
            SignalWildcard("!(inMask == 0xE0000000)");
          }
          name = Format("%d.%d", network, node);
        }
        break;
      }
      case kMediaSpecType_IPAddr: {
        name = wildName;
        for (int i = 0; i < 4; ++i) {
          const UInt8 freeByte = UInt8(d[i] & ~UInt8(wildMask >> (24 - 8 * i)));
          if (freeByte != 0) {
            name += Format(".%u", unsigned(freeByte));
          }
        }
        break;
      }
      case kMediaSpecType_DECnetAddr: {
        // A 16-bit value from bytes 0-1, low byte first, split into its top six and low ten bits:
        // data 05 04 is 1029, giving 1.W with mask 0x80000000 and W.5 otherwise.
        const int value = d[0] | d[1] << 8;
        name = wildMask == 0x80000000u ? Format("%d.%s", value >> 10, wildName)
                                       : Format("%s.%d", wildName, value & 0x3FF);
        break;
      }
      case kMediaSpecType_IPv6Addr: {
        bool inFirstRun = false;
        bool firstRunDone = false;
        for (int group = 0; group < 8; ++group) {
          // Two mask bits per 16-bit group from the top; a half-set pair is signalled but counts
          // as fixed. Mask 0xF0000000 fixes groups 0 and 1, giving W followed by groups 2 to 7,
          // such as W:0:0:0:0:0:1.
          const UInt32 shiftMask = 0xC0000000u >> (2 * group);
          const bool fixed = (wildMask & shiftMask) != 0;
          std::string part;
          if (fixed && !firstRunDone) {
            if ((wildMask & shiftMask) != shiftMask) {
              SignalWildcard("!((shiftMask & inMask) == shiftMask)");
            }
            if (inFirstRun) {
              continue;
            }
            inFirstRun = true;
            part = wildName;
          } else {
            if (inFirstRun) {
              firstRunDone = true;
            }
            part = Format("%X", unsigned(d[2 * group] << 8 | d[2 * group + 1]));
          }
          if (group > 0) {
            name += ':';
          }
          name += part;
        }
        break;
      }
      default:
        break;
    }
  } else if (spec.fClass == kMediaSpecClass_Port) {
    // Ports ignore wildName: ATPort prints byte 0, IPPort and NWPort bytes 0-1 big-endian.
    if (spec.fType == kMediaSpecType_ATPort) {
      if (wildMask != 0x80000000u) {
        SignalWildcard("!(inMask == 0x80000000)");
      }
      name = Format("%d", d[0]);
    } else if (spec.fType == kMediaSpecType_IPPort || spec.fType == kMediaSpecType_NWPort) {
      if (wildMask != 0xC0000000u) {
        SignalWildcard("!(inMask == 0xC0000000)");
      }
      name = Format("%d", d[0] << 8 | d[1]);
    }
  }
  const size_t length = std::min<size_t>(name.size(), 255);
  std::memcpy(out, name.data(), length);
  out[length] = '\0';
}

UInt32 CNameSubTable::CalculateHashSpec(const CMediaSpec& spec) const {
  // The last up to four data bytes, big-endian, mod 1023: data ending 0A 00 00 01 is 167772161,
  // bucket 161.
  const UInt16 n = spec.GetDataLength();
  UInt32 key = 0;
  const UInt16 first = n >= 4 ? UInt16(n - 4) : 0;
  for (UInt16 i = first; i < n; ++i) {
    key = key << 8 | spec.fData[i];
  }
  return key % kSpecBuckets;
}

UInt32 CNameSubTable::CalculateHashVendorSpec(const CMediaSpec& spec) const {
  // The three-byte prefix big-endian mod 253: 01 02 03 is 66051, bucket 18.
  const UInt32 key = UInt32(spec.fData[0]) << 16 | UInt32(spec.fData[1]) << 8 | spec.fData[2];
  return key % kVendorBuckets;
}

UInt32 CNameSubTable::CalculateHashName(const char* name) const {
  // Sums big-endian 16-bit pairs, an odd first byte alone, mod 1023: abc gives 97 + 0x6263 =
  // 25284, bucket 732; an empty name is bucket 0.
  const auto* text = reinterpret_cast<const UInt8*>(name);
  const UInt16 length = UInt16(std::strlen(name));
  UInt32 sum = 0;
  UInt16 i = 0;
  if ((length & 1) != 0) {
    sum = text[0];
    i = 1;
  }
  for (; i < length; i = UInt16(i + 2)) {
    sum += UInt32(text[i]) << 8 | text[i + 1];
  }
  return sum % kNameBuckets;
}

bool CNameSubTable::IsVendorID(const CMediaSpec& spec) const {
  // Only Ethernet or Token Ring addresses with exactly their first three bytes fixed count as
  // vendor entries.
  return spec.fClass == kMediaSpecClass_Address &&
         (spec.fType == kMediaSpecType_EthernetAddr ||
          spec.fType == kMediaSpecType_TokenRingAddr) &&
         spec.fMask == 0xE0000000u;
}
