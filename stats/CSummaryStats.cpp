/*
 * Keeps the summary's named entries. Labels and groups are stored once each in arrays with chained
 * hash buckets of their own, and each snapshot maps label indexes to typed values through its own
 * chained table, so every snapshot shares the one label list. Snapshot 0 is the current one,
 * written by ModifyEntry and the Set helpers; TakeSnapshot inserts a copy of it at position 1, and
 * DeleteSnapshot removes any snapshot but 0. SummaryValueToString turns a stored value into
 * display text by its type byte and, for percentages and rates, the snapshot's totals and
 * duration. SaveSnapshots and LoadSnapshots carry snapshots 1 onwards through a preference store
 * as blocks of a 24-byte big-endian header and one 145-byte entry per label, matched back to
 * labels by name on load.
 */
#include "stats/CSummaryStats.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/StringUtils.h"
#include "foundation/TimeStamp.h"
#include "foundation/ULog4Cpp.h"
#include "packets/BigEndian.h"
#include "platform/toolbox/MacMemory.h"
#include "stats/IStatPrefsStore.h"

namespace {

log4cpp::Category& gSummaryStatsLog = log4cpp::Category::getInstance("CSummaryStats");
log4cpp::Category& gSnapshotLog = log4cpp::Category::getInstance("CSummarySnapshot");

// 'Snap' block layout.
constexpr UInt32 kSnapshotVersion = 1;
// Header: version in bytes 0 to 3, total packets in 4 to 11, total bytes in 12 to 19, duration in
// 20 to 23, all big-endian.
constexpr std::size_t kSnapshotHeaderSize = 24;
// Entry: label name in bytes 0 to 63, group name in 64 to 127, value in 128 to 143, type byte at
// 144.
constexpr std::size_t kSnapshotEntrySize = 145;

// The stored start time of a context whose capture has not started.
constexpr UInt64 kUnsetTime64 = ~UInt64(0);
// An unset time stored in 32 bits and then widened to 64; both forms are shown as "-".
constexpr UInt64 kUnsetTime32 = 0x00000000FFFFFFFFull;

// Copies at most 63 bytes of name into a 64-byte field, NUL-padded.
void CopyName(char (&field)[64], const char* name) {
  std::memset(field, 0, sizeof field);
  if (name != nullptr) {
    // strncpy stops after kMaxNameLength bytes and writes no terminator when the name is that
    // long; the memset above supplies the NUL padding.
    std::strncpy(field, name, CSummaryStats::kMaxNameLength);
  }
}

// A name as stored: cut to 63 bytes.
std::string Clip(const char* name) {
  if (name == nullptr) {
    return std::string();
  }
  // strnlen cuts the name where stored names are cut, so a lookup by a long label compares the
  // same bytes that AddLabel kept.
  return std::string(name, strnlen(name, CSummaryStats::kMaxNameLength));
}

void DecimalText(UInt64 value, char* out) {
  std::snprintf(out, 32, "%llu", static_cast<unsigned long long>(value));
}

void SetPString(Str255 out, const char* text) {
  // Length byte first, then the text; anything past 255 bytes is cut off.
  const std::size_t length = std::min<std::size_t>(std::strlen(text), 255);
  out[0] = UInt8(length);
  std::memcpy(out + 1, text, length);
}

// The 16 stored value bytes by the size class of the type byte.
void EncodeValue(const SSummaryValue& value, UInt8 type, UInt8* out) {
  // Unused bytes are zeroed so the saved block is fully defined; an unknown size class stores 16
  // zero bytes.
  std::memset(out, 0, 16);
  switch (type & kSummarySize_Mask) {
    case kSummarySize_UInt32: BigEndian::Store32(out, value.fUInt32); break;
    case kSummarySize_UInt64: BigEndian::Store64(out, value.fUInt64); break;
    case kSummarySize_BCPair:
      BigEndian::Store64(out, value.fBCPair.fBytes);
      BigEndian::Store64(out + 8, value.fBCPair.fPackets);
      break;
    default: break;
  }
}

SSummaryValue DecodeValue(const UInt8* in, UInt8 type) {
  SSummaryValue value;
  // An unknown size class decodes to an all-zero value.
  std::memset(&value, 0, sizeof value);
  switch (type & kSummarySize_Mask) {
    case kSummarySize_UInt32: value.fUInt32 = BigEndian::Load32(in); break;
    case kSummarySize_UInt64: value.fUInt64 = BigEndian::Load64(in); break;
    case kSummarySize_BCPair:
      value.fBCPair.fBytes = BigEndian::Load64(in);
      value.fBCPair.fPackets = BigEndian::Load64(in + 8);
      break;
    default: break;
  }
  return value;
}

}  // namespace

// ---- CSummarySnapshot ----

CSummarySnapshot::CSummarySnapshot() : mChainHeads(kChainCount, -1) {}

CSummarySnapshot::CSummarySnapshot(const CSummarySnapshot& other) = default;

CSummarySnapshot::~CSummarySnapshot() = default;

void CSummarySnapshot::Reset() {
  mEntries.clear();
  mChainNext.clear();
  mChainHeads.assign(kChainCount, -1);
  mTotalPackets = 0;
  mTotalBytes = 0;
  mDuration = 0;
}

long CSummarySnapshot::Find(UInt32 labelIndex) const {
  // Entries are linked at the head of their chain, so the walk meets the newest first; -1 ends
  // every chain.
  for (long e = mChainHeads[CalculateLabelHash(labelIndex)]; e != -1; e = mChainNext[e]) {
    if (mEntries[e].fLabel == labelIndex) {
      return e;
    }
  }
  return -1;
}

bool CSummarySnapshot::LabelIndexToEntryIndex(UInt32 labelIndex, long& entryIndex, bool add) {
  entryIndex = Find(labelIndex);
  if (entryIndex != -1) {
    return true;
  }
  // A missing label is added only when add is true; otherwise the call fails and entryIndex stays
  // -1.
  return add && AddEntry(labelIndex, entryIndex);
}

bool CSummarySnapshot::AddEntry(UInt32 labelIndex, long& entryIndex) {
  entryIndex = -1;
  SSummaryStatEntry entry;
  std::memset(&entry, 0, sizeof entry);
  entry.fLabel = labelIndex;
  try {
    mEntries.push_back(entry);
    // If the chain link cannot be stored, the entry is popped again so mEntries and mChainNext
    // keep the same length, and the exception goes on to the outer handler, which logs it.
    try {
      mChainNext.push_back(-1);
    } catch (...) {
      mEntries.pop_back();
      throw;
    }
  } catch (const std::exception& e) {
    gSnapshotLog.error(std::string("AddEntry: entry not stored: ") + e.what());
    return false;
  }
  // The new entry becomes the head of its chain, its link pointing at the former head.
  const long index = long(mEntries.size()) - 1;
  long& head = mChainHeads[CalculateLabelHash(labelIndex)];
  mChainNext[index] = head;
  head = index;
  entryIndex = index;
  return true;
}

bool CSummarySnapshot::LabelIndexToValue(UInt32 labelIndex, SSummaryValue& value,
                                         UInt8& type) const {
  const long e = Find(labelIndex);
  if (e == -1) {
    return false;
  }
  value = mEntries[e].fValue;
  type = mEntries[e].fType;
  return true;
}

bool CSummarySnapshot::EntryIndexToEntry(long entryIndex, SSummaryStatEntry& out) const {
  if (entryIndex < 0 || entryIndex >= CountEntries()) {
    return false;
  }
  out = mEntries[entryIndex];
  return true;
}

bool CSummarySnapshot::EntryIndexToEntryPtr(long entryIndex, SSummaryStatEntry*& out) const {
  if (entryIndex < 0 || entryIndex >= CountEntries()) {
    out = nullptr;
    return false;
  }
  // A writable pointer into mEntries; it stays valid only until the next AddEntry may reallocate
  // the vector.
  out = const_cast<SSummaryStatEntry*>(&mEntries[entryIndex]);
  return true;
}

void CSummarySnapshot::ElapsedSecondsToString(UInt32 seconds, Str255 out) {
  char text[300];
  // Hours are not wrapped: 3725 seconds gives "1:02:05", 90000 gives "25:00:00".
  const int length = std::snprintf(text, sizeof text, "%u:%02u:%02u", unsigned(seconds / 3600),
                                   unsigned((seconds / 60) % 60), unsigned(seconds % 60));
  if (length < 0 || length > 255) {
    ThrowCode_(FOUR_CHAR_CODE("asrt"));
  }
  SetPString(out, text);
}

void CSummarySnapshot::SummaryValueToString(const SSummaryValue& value, UInt8 inType, UInt8 display,
                                            Str255 out, const CSummarySnapshot* snapshot) {
  const UInt8 size = inType & kSummarySize_Mask;
  const UInt8 kind = inType & kSummaryType_Mask;
  switch (kind) {
    case kSummaryType_Date:
    case kSummaryType_Time:
      // A mismatched size raises only a soft assertion; fUInt64 is read regardless.
      if (!((inType & kSummarySize_Mask) == kSummarySize_UInt64)) {
        SoftAssert_((inType & kSummarySize_Mask) == kSummarySize_UInt64);
      }
      // An unset time (all ones, or its old 32-bit form) has no date.
      if (value.fUInt64 == kUnsetTime32 || value.fUInt64 == kUnsetTime64) {
        SetPString(out, "-");
      } else if (kind == kSummaryType_Date) {
        CTimeStamp::TimeStampToDateString(value.fUInt64, out);
      } else {
        CTimeStamp::TimeStampToTimeString(value.fUInt64, CTimeStamp::kSeconds, out);
      }
      return;
    case kSummaryType_Duration:
      if (!((inType & kSummarySize_Mask) == kSummarySize_UInt32)) {
        SoftAssert_((inType & kSummarySize_Mask) == kSummarySize_UInt32);
      }
      ElapsedSecondsToString(value.fUInt32, out);
      return;
    case kSummaryType_Number: {
      char text[32];
      if (size == kSummarySize_UInt32) {
        DecimalText(value.fUInt32, text);
      } else if (size == kSummarySize_UInt64) {
        DecimalText(value.fUInt64, text);
      } else {
        std::strcpy(text, "-");
      }
      SetPString(out, text);
      return;
    }
    default: break;
  }

  // What is left are packet, byte and pair kinds; a single count fills only packets or bytes, by
  // kind, and the other stays 0.
  UInt64 packets = 0;
  UInt64 bytes = 0;
  if (size == kSummarySize_UInt32 || size == kSummarySize_UInt64) {
    const UInt64 number = size == kSummarySize_UInt32 ? value.fUInt32 : value.fUInt64;
    if (kind == kSummaryType_Packets) packets = number;
    if (kind == kSummaryType_Bytes) bytes = number;
  } else if (size == kSummarySize_BCPair) {
    bytes = value.fBCPair.fBytes;
    packets = value.fBCPair.fPackets;
  }

  char text[64];
  // 25 of 200 packets gives 0.125, shown as "12.500%"; a rate of 900 bytes over 60 seconds is
  // shown as "15.000".
  auto percent = [&](UInt64 part, UInt64 total) {
    const float quotient = float(double(part) / double(total));
    const float scaled = float(quotient * 100.0);
    std::snprintf(text, sizeof text, "%.3f%%", double(scaled));
  };
  auto rate = [&](UInt64 part, UInt32 seconds) {
    std::snprintf(text, sizeof text, "%.3f", double(float(double(part) / double(seconds))));
  };
  const UInt64 totalPackets = snapshot != nullptr ? snapshot->GetTotalPackets() : 0;
  const UInt64 totalBytes = snapshot != nullptr ? snapshot->GetTotalBytes() : 0;
  const UInt32 duration = snapshot != nullptr ? snapshot->GetDuration() : 0;
  // "-" where the kind lacks the quantity asked for or the denominator is zero; an unknown display
  // mode returns with out left untouched.
  switch (display) {
    case kSummaryDisplay_Packets:
      if (kind == kSummaryType_Bytes) std::strcpy(text, "-");
      else DecimalText(packets, text);
      break;
    case kSummaryDisplay_Bytes:
      if (kind == kSummaryType_Packets) std::strcpy(text, "-");
      else DecimalText(bytes, text);
      break;
    case kSummaryDisplay_PacketsPercent:
      if (kind == kSummaryType_Bytes || totalPackets == 0) std::strcpy(text, "-");
      else percent(packets, totalPackets);
      break;
    case kSummaryDisplay_BytesPercent:
      if (kind == kSummaryType_Packets || totalBytes == 0) std::strcpy(text, "-");
      else percent(bytes, totalBytes);
      break;
    case kSummaryDisplay_PacketsPerSecond:
      if (kind == kSummaryType_Bytes || duration == 0) std::strcpy(text, "-");
      else rate(packets, duration);
      break;
    case kSummaryDisplay_BytesPerSecond:
      if (kind == kSummaryType_Packets || duration == 0) std::strcpy(text, "-");
      else rate(bytes, duration);
      break;
    default: return;
  }
  SetPString(out, text);
}

// ---- CSummaryStats ----

CSummaryStats::CSummaryStats()
    : mLabelHeads(kLabelChains, kNoIndex), mGroupHeads(kGroupChains, kNoIndex) {
  // The current snapshot sits at index 0 for the object's whole life, since DeleteSnapshot refuses
  // index 0.
  mSnapshots.push_back(std::make_unique<CSummarySnapshot>());
  mCurSnapshot = mSnapshots.front().get();
}

CSummaryStats::~CSummaryStats() = default;

UInt32 CSummaryStats::NameHash(const char* name) {
  // A byte-wise xor-then-multiply hash over the name up to its NUL; callers take it modulo the
  // bucket count.
  UInt32 hash = 2166136261u;
  for (const char* p = name; *p != '\0'; ++p) {
    hash = (hash ^ UInt8(*p)) * 16777619u;
  }
  return hash;
}

UInt32 CSummaryStats::LabelToIndex(const char* label) const {
  const std::string name = Clip(label);
  // Names compare exactly, case included, after clipping.
  for (UInt32 i = mLabelHeads[NameHash(name.c_str()) % kLabelChains]; i != kNoIndex;
       i = mLabelNext[i]) {
    if (name == mLabels[i].fName) {
      return i;
    }
  }
  return kNoIndex;
}

UInt32 CSummaryStats::GroupToIndex(const char* group) const {
  const std::string name = Clip(group);
  // Empty group names are never stored, so a label given no group gets kNoIndex as its group.
  if (name.empty()) {
    return kNoIndex;
  }
  for (UInt32 i = mGroupHeads[NameHash(name.c_str()) % kGroupChains]; i != kNoIndex;
       i = mGroupNext[i]) {
    if (name == mGroups[i].fName) {
      return i;
    }
  }
  return kNoIndex;
}

bool CSummaryStats::IndexToLabel(UInt32 labelIndex, char* nameOut, UInt32& groupIndex) const {
  if (labelIndex >= mLabels.size()) {
    nameOut[0] = '\0';
    groupIndex = kNoIndex;
    return false;
  }
  // The whole 64-byte field is copied, so nameOut must hold 64 bytes.
  std::memcpy(nameOut, mLabels[labelIndex].fName, sizeof mLabels[labelIndex].fName);
  groupIndex = mLabels[labelIndex].fGroup;
  return true;
}

bool CSummaryStats::IndexToGroup(UInt32 groupIndex, char* nameOut) const {
  if (groupIndex >= mGroups.size()) {
    nameOut[0] = '\0';
    return false;
  }
  std::memcpy(nameOut, mGroups[groupIndex].fName, sizeof mGroups[groupIndex].fName);
  return true;
}

UInt32 CSummaryStats::AddGroup(const char* group) {
  const std::string name = Clip(group);
  if (name.empty()) {
    return kNoIndex;
  }
  SGroup record;
  CopyName(record.fName, name.c_str());
  try {
    mGroups.push_back(record);
    mGroupNext.push_back(kNoIndex);
  } catch (const std::exception& e) {
    // If only the second push_back failed, the first is undone so both vectors keep the same
    // length; if the first failed, neither changed.
    if (mGroupNext.size() < mGroups.size()) mGroups.pop_back();
    gSummaryStatsLog.error(std::string("AddGroup: group not stored: ") + e.what());
    return kNoIndex;
  }
  // Linked at the head of its bucket, as in AddLabel below.
  const UInt32 index = UInt32(mGroups.size() - 1);
  UInt32& head = mGroupHeads[NameHash(name.c_str()) % kGroupChains];
  mGroupNext[index] = head;
  head = index;
  return index;
}

UInt32 CSummaryStats::AddLabel(const char* label, const char* group) {
  const std::string name = Clip(label);
  if (name.empty()) {
    return kNoIndex;
  }
  // A group that cannot be added leaves kNoIndex, and the label is still added without a group.
  UInt32 groupIndex = GroupToIndex(group);
  if (groupIndex == kNoIndex) {
    groupIndex = AddGroup(group);
  }
  SLabel record;
  CopyName(record.fName, name.c_str());
  record.fGroup = groupIndex;
  try {
    mLabels.push_back(record);
    mLabelNext.push_back(kNoIndex);
  } catch (const std::exception& e) {
    if (mLabelNext.size() < mLabels.size()) mLabels.pop_back();
    gSummaryStatsLog.error(std::string("AddLabel: label not stored: ") + e.what());
    return kNoIndex;
  }
  const UInt32 index = UInt32(mLabels.size() - 1);
  UInt32& head = mLabelHeads[NameHash(name.c_str()) % kLabelChains];
  mLabelNext[index] = head;
  head = index;
  return index;
}

void CSummaryStats::ModifyEntry(const char* label, const char* group, UInt32 type,
                                const void* value) {
  UInt32 labelIndex = LabelToIndex(label);
  if (labelIndex == kNoIndex) {
    // Matched without regard to case, and only when the label is new.
    if (group != nullptr && stricmp(group, "debug") == 0) {
      SignalText_("For debugging with SummaryStats, call SummaryDebugEntry!");
    }
    labelIndex = AddLabel(label, group);
  }
  if (labelIndex == kNoIndex) {
    // An empty label (a plug-in may pass one at every summary update) is refused with a
    // log line, not an alert.
    gSummaryStatsLog.error("ModifyEntry: a summary entry needs a label; the entry is not stored");
    return;
  }
  long entryIndex = -1;
  SSummaryStatEntry* entry = nullptr;
  // The current snapshot gets an entry for the label on its first write.
  if (!mCurSnapshot->LabelIndexToEntryIndex(labelIndex, entryIndex, true) ||
      !mCurSnapshot->EntryIndexToEntryPtr(entryIndex, entry)) {
    return;
  }
  // Kept so msg_SummaryChanged goes out only when the value's bytes change; a type change alone
  // sends nothing.
  const SSummaryValue before = entry->fValue;
  // The kind bits are kept and the size bits rebuilt from what is stored: UInt8 and UInt16 values
  // widen to UInt32, so readers meet only three size classes. An unknown size leaves the size bits
  // zero and the value unchanged.
  entry->fType = UInt8(type & kSummaryType_Mask);
  const UInt8 size = UInt8(type & kSummarySize_Mask);
  if (value == nullptr) {
    // With a null value the type is still rewritten and the old value kept.
    SoftAssert_(value != 0);
  } else {
    switch (size) {
      case kSummarySize_UInt8:
        entry->fValue.fUInt32 = *static_cast<const UInt8*>(value);
        entry->fType |= kSummarySize_UInt32;
        break;
      case kSummarySize_UInt16: {
        UInt16 v;
        std::memcpy(&v, value, sizeof v);
        entry->fValue.fUInt32 = v;
        entry->fType |= kSummarySize_UInt32;
        break;
      }
      case kSummarySize_UInt32:
        std::memcpy(&entry->fValue.fUInt32, value, sizeof(UInt32));
        entry->fType |= kSummarySize_UInt32;
        break;
      case kSummarySize_UInt64:
        std::memcpy(&entry->fValue.fUInt64, value, sizeof(UInt64));
        entry->fType |= kSummarySize_UInt64;
        break;
      case kSummarySize_BCPair:
        std::memcpy(&entry->fValue.fBCPair, value, sizeof(BCPair));
        entry->fType |= kSummarySize_BCPair;
        break;
      default: break;
    }
  }
  if (std::memcmp(&before, &entry->fValue, sizeof before) != 0) {
    // The label index travels in the message's pointer argument.
    BroadcastMessage(msg_SummaryChanged, reinterpret_cast<void*>(std::uintptr_t(labelIndex)));
  }
}

bool CSummaryStats::GetEntry(const char* label, char* group, UInt32* type,
                             SSummaryValue* value) const {
  const UInt32 labelIndex = LabelToIndex(label);
  UInt32 groupIndex = kNoIndex;
  UInt32 entryType = 0;
  SSummaryValue entryValue;
  if (!GetEntry(labelIndex, groupIndex, entryType, entryValue)) {
    return false;
  }
  if (group != nullptr) {
    // group must hold 64 bytes; a label without a group yields an empty string.
    IndexToGroup(groupIndex, group);
  }
  if (type != nullptr) *type = entryType;
  if (value != nullptr) *value = entryValue;
  return true;
}

bool CSummaryStats::GetEntry(UInt32 labelIndex, UInt32& groupIndex, UInt32& type,
                             SSummaryValue& value) const {
  // A known label with no entry in the current snapshot fails in LabelIndexToValue below.
  if (labelIndex == kNoIndex || labelIndex >= mLabels.size()) {
    return false;
  }
  UInt8 entryType = 0;
  if (!mCurSnapshot->LabelIndexToValue(labelIndex, value, entryType)) {
    return false;
  }
  groupIndex = mLabels[labelIndex].fGroup;
  type = entryType;
  return true;
}

// Only the current snapshot is cleared; labels, groups and saved snapshots remain.
void CSummaryStats::Reset() { mCurSnapshot->Reset(); }

void CSummaryStats::TakeSnapshot() {
  try {
    auto copy = std::make_unique<CSummarySnapshot>(*mCurSnapshot);
    // Inserted at 1, so the newest saved snapshot comes first and older ones move up one; the
    // message carries that index.
    mSnapshots.insert(mSnapshots.begin() + 1, std::move(copy));
  } catch (const std::exception& e) {
    gSummaryStatsLog.error(std::string("TakeSnapshot: snapshot not stored: ") + e.what());
    return;
  }
  BroadcastMessage(msg_SummaryNewSnapshot, reinterpret_cast<void*>(std::uintptr_t(1)));
}

void CSummaryStats::DeleteSnapshot(long n) {
  if (n <= 0 || std::size_t(n) >= mSnapshots.size()) {
    return;
  }
  // gone keeps the snapshot alive until the function returns, after the broadcast.
  std::unique_ptr<CSummarySnapshot> gone = std::move(mSnapshots[n]);
  mSnapshots.erase(mSnapshots.begin() + n);
  BroadcastMessage(msg_SummaryDeleted, reinterpret_cast<void*>(std::intptr_t(n)));
}

bool CSummaryStats::GetNthSnapshot(UInt32 n, CSummarySnapshot*& out) const {
  if (n >= mSnapshots.size()) {
    out = nullptr;
    return false;
  }
  out = mSnapshots[n].get();
  return true;
}

void CSummaryStats::SetStartTime(const UInt64& stamp) {
  ModifyEntry("Start Date", "General", kSummarySize_UInt64 | kSummaryType_Date, &stamp);
  ModifyEntry("Start Time", "General", kSummarySize_UInt64 | kSummaryType_Time, &stamp);
}

void CSummaryStats::SetDuration(UInt32 seconds) {
  ModifyEntry("Duration", "General", kSummarySize_UInt32 | kSummaryType_Duration, &seconds);
  mCurSnapshot->SetDuration(seconds);
}

void CSummaryStats::SetTotalBytes(UInt64 bytes) {
  ModifyEntry("Total Bytes", "General", kSummarySize_UInt64 | kSummaryType_Bytes, &bytes);
  mCurSnapshot->SetTotalBytes(bytes);
}

void CSummaryStats::SetTotalPackets(UInt64 packets) {
  ModifyEntry("Total Packets", "General", kSummarySize_UInt64 | kSummaryType_Packets, &packets);
  mCurSnapshot->SetTotalPackets(packets);
}

void CSummaryStats::SummaryDebugEntry(const char*, UInt8, const void*) {}

// Each saved snapshot i goes to block 'Snap' i, replacing what was there; blocks left
// over from an earlier, longer list are removed afterwards. Nothing is removed before
// its replacement is written, so a failed write loses no snapshot that was stored.
bool CSummaryStats::SaveSnapshots(IStatPrefsStore* prefs) {
  ThrowIfNull_(prefs);
  bool allSaved = true;
  // Preference ids are SInt16, so at most 32767 snapshots are saved; the current snapshot at index
  // 0 is not counted.
  const UInt32 saved = std::min<UInt32>(CountSnapshots() - 1, 0x7FFF);
  if (CountSnapshots() - 1 > saved) {
    gSummaryStatsLog.error("SaveSnapshots: only the first 32767 snapshots are saved");
    allSaved = false;
  }
  for (UInt32 i = 1; i <= saved; ++i) {
    CSummarySnapshot& snapshot = *mSnapshots[i];
    // One entry slot per label, zero-filled; a snapshot lacking a label gets a zeroed entry for it
    // from the add=true lookup below, kept in the snapshot afterwards.
    std::vector<UInt8> record(kSnapshotHeaderSize + kSnapshotEntrySize * mLabels.size(), 0);
    BigEndian::Store32(&record[0], kSnapshotVersion);
    BigEndian::Store64(&record[4], snapshot.GetTotalPackets());
    BigEndian::Store64(&record[12], snapshot.GetTotalBytes());
    BigEndian::Store32(&record[20], snapshot.GetDuration());
    for (UInt32 label = 0; label < mLabels.size(); ++label) {
      UInt8* p = &record[kSnapshotHeaderSize + kSnapshotEntrySize * label];
      long entryIndex = -1;
      SSummaryStatEntry* entry = nullptr;
      if (!snapshot.LabelIndexToEntryIndex(label, entryIndex, true) ||
          !snapshot.EntryIndexToEntryPtr(entryIndex, entry)) {
        continue;
      }
      // 63 bytes of name; byte 63 stays zero from the vector's fill, so the stored name always
      // ends in NUL.
      std::memcpy(p, mLabels[label].fName, 63);
      char groupName[64];
      IndexToGroup(mLabels[label].fGroup, groupName);
      // At most 63 bytes of group name; a label without a group leaves the field zero.
      std::memcpy(p + 64, groupName, strnlen(groupName, 63));
      EncodeValue(entry->fValue, entry->fType, p + 128);
      p[144] = entry->fType;
    }
    Handle handle = nullptr;
    try {
      // The handle is disposed below whether or not the write succeeded.
      if (PtrToHand(record.data(), &handle, long(record.size())) != noErr || handle == nullptr) {
        ThrowCode_(memFullErr);
      }
      prefs->WritePreferences(kSnapshotResType, SInt16(i), handle);
    } catch (const std::exception& e) {
      gSummaryStatsLog.error("SaveSnapshots: snapshot " + std::to_string(i) + " not saved: " + e.what());
      allSaved = false;
    }
    if (handle != nullptr) {
      DisposeHandle(handle);
    }
  }
  try {
    // Runs after every write, so only ids outside 1 to saved are removed.
    for (SInt16 id : prefs->GetPreferenceIDs(kSnapshotResType)) {
      if (id < 1 || UInt32(id) > saved) {
        prefs->RemovePreferences(kSnapshotResType, id);
      }
    }
  } catch (const std::exception& e) {
    gSummaryStatsLog.error(std::string("SaveSnapshots: old snapshots not removed: ") + e.what());
    allSaved = false;
  }
  return allSaved;
}

void CSummaryStats::LoadSnapshots(IStatPrefsStore* prefs) {
  ThrowIfNull_(prefs);
  std::vector<SInt16> ids;
  try {
    ids = prefs->GetPreferenceIDs(kSnapshotResType);
  } catch (const std::exception& e) {
    gSummaryStatsLog.error(std::string("LoadSnapshots: ") + e.what());
    return;
  }
  for (SInt16 id : ids) {
    Handle handle = nullptr;
    try {
      prefs->ReadPreferences(kSnapshotResType, id, handle);
    } catch (const std::exception& e) {
      gSummaryStatsLog.error("LoadSnapshots: snapshot " + std::to_string(id) + " not read: " + e.what());
      continue;
    }
    if (handle == nullptr) {
      continue;
    }
    // The bytes are copied out and the handle disposed before parsing, so a throw from
    // LoadSnapshot leaves no handle behind.
    std::vector<UInt8> data(std::size_t(GetHandleSize(handle)));
    if (!data.empty()) {
      std::memcpy(data.data(), *handle, data.size());
    }
    DisposeHandle(handle);
    try {
      // An LException from parsing skips this snapshot alone; the others still load.
      LoadSnapshot(data.data(), data.size(), id);
    } catch (const LException& e) {
      gSummaryStatsLog.error("LoadSnapshots: snapshot " + std::to_string(id) + " skipped: " + e.what());
    }
  }
}

void CSummaryStats::LoadSnapshot(const UInt8* data, std::size_t size, SInt16 id) {
  // A block shorter than the header, or of another version, throws before any snapshot is built.
  if (size < kSnapshotHeaderSize) {
    gSummaryStatsLog.error("LoadSnapshots: snapshot " + std::to_string(id) + " is " + std::to_string(size) +
                           " bytes, shorter than its 24-byte header");
    ThrowCode_(FOUR_CHAR_CODE("asrt"));
  }
  if (BigEndian::Load32(data) != kSnapshotVersion) {
    ThrowCode_(FOUR_CHAR_CODE("asrt"));
  }
  auto snapshot = std::make_unique<CSummarySnapshot>();
  snapshot->SetTotalPackets(BigEndian::Load64(data + 4));
  snapshot->SetTotalBytes(BigEndian::Load64(data + 12));
  snapshot->SetDuration(BigEndian::Load32(data + 20));
  std::size_t offset = kSnapshotHeaderSize;
  // Entries are read while a whole one fits: 324 bytes give two entries and a warning about 10
  // bytes left over.
  for (; offset + kSnapshotEntrySize <= size; offset += kSnapshotEntrySize) {
    const UInt8* p = data + offset;
    char label[64];
    char group[64];
    std::memcpy(label, p, 63);
    label[63] = '\0';
    std::memcpy(group, p + 64, 63);
    group[63] = '\0';
    // Matched by name, and added when unknown, so a block saved under a different label order
    // still reaches the right entries.
    UInt32 labelIndex = LabelToIndex(label);
    if (labelIndex == kNoIndex) {
      labelIndex = AddLabel(label, group);
    }
    long entryIndex = -1;
    SSummaryStatEntry* entry = nullptr;
    if (labelIndex == kNoIndex || !snapshot->LabelIndexToEntryIndex(labelIndex, entryIndex, true) ||
        !snapshot->EntryIndexToEntryPtr(entryIndex, entry)) {
      continue;
    }
    // The type byte is stored as read; the value is decoded by its size class.
    entry->fType = p[144];
    entry->fValue = DecodeValue(p + 128, entry->fType);
  }
  if (offset != size) {
    gSummaryStatsLog.warn("LoadSnapshots: snapshot " + std::to_string(id) + " ends in a partial entry of " +
                          std::to_string(size - offset) + " bytes, which is ignored");
  }
  // Loaded snapshots follow those already held, in the order the store returned their ids.
  mSnapshots.push_back(std::move(snapshot));
}
