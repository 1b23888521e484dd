// The name table's blocks in the preferences store: 'Name' 129 (entries; 128 is the older
// form, read only), 'Grup' 128 to 130 (groups of the address, protocol and port
// sub-tables) and 'NRsl' 128 (resolve options). Every block is big-endian and read and
// written field by field.
#include <cstring>
#include <vector>

#include "foundation/ULog4Cpp.h"
#include "names/CNameTable.h"
#include "names/INamePrefsStore.h"
#include "platform/toolbox/MacMemory.h"

namespace {

// Logs under the same category name as the name table class, so load and save messages appear
// beside the table's own messages.
log4cpp::Category& sNameStorageLog = log4cpp::Category::getInstance("CNameTable");

constexpr ResType kNamesType = 'Name';
constexpr ResType kGroupsType = 'Grup';
constexpr ResType kOptionsType = 'NRsl';
constexpr SInt16 kNamesID = 129;
constexpr SInt16 kOldNamesID = 128;
constexpr SInt16 kAddressGroupsID = 128;
constexpr SInt16 kOptionsID = 128;
constexpr UInt8 kOptionsVersion = 1;
// Layout of the options block: byte 0 is the version, bytes 2 and 3 the flags, bytes 4 to 7
// single-byte settings, bytes 8 to 263 the passive group name and bytes 264 to 519 the hardware
// suffix; 264 is 8 + 256 and 520 is 264 + 256.
constexpr UInt32 kOptionsSize = 520;
constexpr UInt32 kPassiveGroupOffset = 8;
constexpr UInt32 kSuffixOffset = 264;
constexpr UInt32 kOptionStringSize = 256;

// A block read from the store as bytes; empty when it is missing or unreadable.
bool ReadBlock(INamePrefsStore* store, ResType type, SInt16 id, std::vector<UInt8>& out) {
  // The store may throw; any handle it produced is freed and the block counts as missing. On
  // success the bytes are copied out and the handle is freed, so the caller owns only the vector.
  Handle data = nullptr;
  try {
    store->ReadPreferences(type, id, data);
  } catch (...) {
    if (data != nullptr) {
      DisposeHandle(data);
    }
    return false;
  }
  if (data == nullptr) {
    return false;
  }
  const Size size = GetHandleSize(data);
  out.assign(reinterpret_cast<UInt8*>(*data), reinterpret_cast<UInt8*>(*data) + size);
  DisposeHandle(data);
  return true;
}

// Writes the bytes as a block; throws on failure, the handle is freed either way.
void WriteBlock(INamePrefsStore* store, ResType type, SInt16 id, const std::vector<UInt8>& bytes) {
  // A failed allocation throws MemError, or memFullErr when MemError reports noErr. An empty
  // vector still writes a zero-length block.
  Handle data = NewHandle(Size(bytes.size()));
  if (data == nullptr) {
    ULog4Cpp::Throw(MemError() != noErr ? long(MemError()) : long(memFullErr), "WriteBlock",
                    "NameStorage", __LINE__);
  }
  if (!bytes.empty()) {
    std::memcpy(*data, bytes.data(), bytes.size());
  }
  try {
    store->WritePreferences(type, id, data);
  } catch (...) {
    DisposeHandle(data);
    throw;
  }
  DisposeHandle(data);
}

// A NUL-terminated string of a fixed field of the options block.
std::string OptionString(const std::vector<UInt8>& block, UInt32 offset) {
  const char* text = reinterpret_cast<const char*>(block.data() + offset);
  // At most 255 characters are taken, so a field with no NUL in its 256 bytes is cut before its
  // last byte.
  return std::string(text, strnlen(text, kOptionStringSize - 1));
}

// The older names block holds an IP address mask as one bit per byte.
UInt32 ConvertOldIPMask(UInt32 oldMask) {
  // Each of the top four bits becomes a whole byte of the mask: an old mask of 0xC0000000 gives
  // 0xFFFF0000.
  UInt32 mask = 0;
  for (int i = 0; i < 4; ++i) {
    if ((oldMask & (0x80000000u >> i)) != 0) {
      mask |= 0xFF000000u >> (8 * i);
    }
  }
  return mask;
}

}  // namespace

void CNameTable::LoadNameTable() {
  if (mPrefsFile == nullptr) {
    sNameStorageLog.error("LoadNameTable() mPrefsFile == NULL, cannot load name table");
    return;
  }
  // Groups are read before the names, from ids 128, 129 and 130 for the address, protocol and port
  // sub-tables in that order.
  static const char* const kGroupLines[3] = {"LoadNameTable() reading address groups...",
                                             "LoadNameTable() reading protocol groups...",
                                             "LoadNameTable() reading port groups..."};
  CNameSubTable* tables[3] = {&mAddressSubTable, &mProtocolSubTable, &mPortSubTable};
  for (int i = 0; i < 3; ++i) {
    sNameStorageLog.debug(kGroupLines[i]);
    std::vector<UInt8> block;
    // A missing or unreadable group block skips only that sub-table's groups.
    if (!ReadBlock(mPrefsFile, kGroupsType, SInt16(kAddressGroupsID + i), block)) {
      continue;
    }
    // Groups are fixed-size records; any partial record at the end is left out.
    for (size_t at = 0; at + SNameGroup::kStoredSize <= block.size();
         at += SNameGroup::kStoredSize) {
      SNameGroup group;
      group.ReadStored(block.data() + at);
      tables[i]->AddGroup(group.fName);
    }
  }

  sNameStorageLog.debug("LoadNameTable() reading names...");
  // The current names block is tried first. If it is missing, the older block 128 is read with its
  // IP masks converted and then saved at once, so the next load finds block 129.
  if (LoadNames(kNamesID, false)) {
    sNameStorageLog.debug("LoadNameTable() reading names 2...");
    return;
  }
  sNameStorageLog.debug("LoadNameTable() reading names caught exception, trying old name format");
  if (LoadNames(kOldNamesID, true)) {
    sNameStorageLog.debug("LoadNameTable() found old name format");
    SaveNameTable();
    return;
  }
  sNameStorageLog.debug("could not load name table");
}

bool CNameTable::LoadNames(SInt16 id, bool oldFormat) {
  std::vector<UInt8> block;
  if (!ReadBlock(mPrefsFile, kNamesType, id, block)) {
    return false;
  }
  // A partial record at the end is left out.
  for (size_t at = 0; at + SNameTableEntry::kStoredSize <= block.size();
       at += SNameTableEntry::kStoredSize) {
    SNameTableEntry entry;
    entry.ReadStored(block.data() + at);
    // Only IP address entries of the older form carry the one-bit-per-byte mask.
    if (oldFormat && entry.fSpec.fType == kMediaSpecType_IPAddr) {
      entry.fSpec.fMask = ConvertOldIPMask(entry.fSpec.fMask);
    }
    // An entry whose class maps to no sub-table is dropped.
    if (CNameSubTable* table = ClassToSubTable(entry.fSpec.fClass)) {
      table->DoAddEntry(entry);
    }
  }
  return true;
}

void CNameTable::SaveNameTable() {
  if (mPrefsFile == nullptr) {
    sNameStorageLog.error("SaveNameTable() mPrefsFile == NULL, cannot save name table");
    return;
  }
  CNameSubTable* tables[3] = {&mAddressSubTable, &mProtocolSubTable, &mPortSubTable};
  try {
    std::vector<UInt8> names;
    for (CNameSubTable* table : tables) {
      // Every sub-table is compressed before any index is read, so the indexes walked below are
      // those after compression.
      table->CompressItems(true);
    }
    for (CNameSubTable* table : tables) {
      const SInt32 count = table->GetCount();
      // Sub-table indexes run from 1; an index that yields no entry writes nothing. Entries of all
      // three sub-tables go into one block, address entries first.
      for (SInt32 index = 1; index <= count; ++index) {
        SNameTableEntry* entry = nullptr;
        if (table->IndexToEntryPtr(index, entry)) {
          const size_t at = names.size();
          names.resize(at + SNameTableEntry::kStoredSize);
          entry->WriteStored(names.data() + at);
        }
      }
    }
    WriteBlock(mPrefsFile, kNamesType, kNamesID, names);

    // Each sub-table's groups go to its own block, 128 + i, matching the order LoadNameTable reads
    // them.
    for (int i = 0; i < 3; ++i) {
      std::vector<UInt8> groups;
      const UInt32 count = tables[i]->CountGroups();
      for (UInt32 n = 1; n <= count; ++n) {
        SNameGroup group{};
        tables[i]->GetNthGroupName(n, group.fName);
        const size_t at = groups.size();
        groups.resize(at + SNameGroup::kStoredSize);
        group.WriteStored(groups.data() + at);
      }
      WriteBlock(mPrefsFile, kGroupsType, SInt16(kAddressGroupsID + i), groups);
    }
  } catch (const std::exception& e) {
    // Not lost silently: the names stay in memory and the failure is in the log.
    sNameStorageLog.error("could not save name table: %s", e.what());
  } catch (...) {
    // Failures are logged and not passed on; blocks written before the failure stay written.
    sNameStorageLog.error("could not save name table");
  }
}

void CNameTable::LoadResolveOptions() {
  std::vector<UInt8> block;
  if (mPrefsFile == nullptr || !ReadBlock(mPrefsFile, kOptionsType, kOptionsID, block) ||
      block.empty()) {
    // A missing or empty block falls back to the defaults.
    SetDefaultOptions();
    return;
  }
  if (block[0] != kOptionsVersion) {
    // A block of another version is signalled and the current option values are kept, not reset to
    // the defaults.
    SignalText_("Invalid Name options version!");
    return;
  }
  if (block.size() < kOptionsSize) {
    sNameStorageLog.warn("resolve options block too short (%u bytes of %u); using the defaults",
              unsigned(block.size()), unsigned(kOptionsSize));
    SetDefaultOptions();
    return;
  }
  // The flags are big-endian: bytes 0x01 and 0x02 give 0x0102.
  mOptionFlags = UInt16(block[2] << 8 | block[3]);
  mAddHardwareEntry = block[4];
  mAddHardwareSuffix = block[5];
  mSilentResolverActive = block[6];
  mUsePassiveGroup = block[7];
  const std::string suffix = OptionString(block, kSuffixOffset);
  std::memcpy(mHardwareSuffix, suffix.c_str(), suffix.size() + 1);
  const std::string group = OptionString(block, kPassiveGroupOffset);
  // An empty name means no passive group; otherwise the name is looked up in the address
  // sub-table.
  mPassiveGroup =
      UInt8(group.empty() ? kNoGroup : mAddressSubTable.GroupNameToIndex(group.c_str()));
}

void CNameTable::SaveResolveOptions() {
  if (mPrefsFile == nullptr) {
    return;
  }
  // The block starts zero-filled, so byte 1 stays zero and both string fields are NUL-terminated
  // even though the group name is copied without its NUL.
  std::vector<UInt8> block(kOptionsSize, 0);
  block[0] = kOptionsVersion;
  block[2] = UInt8(mOptionFlags >> 8);
  block[3] = UInt8(mOptionFlags);
  block[4] = mAddHardwareEntry;
  block[5] = mAddHardwareSuffix;
  block[6] = mSilentResolverActive;
  block[7] = mUsePassiveGroup;
  char group[kNameFieldSize];
  mAddressSubTable.GetNthGroupName(mPassiveGroup, group);
  std::memcpy(block.data() + kPassiveGroupOffset, group, std::strlen(group));
  std::memcpy(block.data() + kSuffixOffset, mHardwareSuffix,
              strnlen(mHardwareSuffix, kOptionStringSize - 1));
  // Unlike SaveNameTable, a write failure here is thrown to the caller.
  WriteBlock(mPrefsFile, kOptionsType, kOptionsID, block);
}
