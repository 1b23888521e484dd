/*
 * Forwards each engine's preference calls to one borrowed CPrefsFile, and the name-table calls to
 * one borrowed CNameTable. Blocks are read, written and removed through the store's own methods,
 * key values pass through with their size converted between UInt32 and unsigned long, and block
 * IDs are listed straight from the file's resource fork. Install puts this object in the filter,
 * plug-in, capture and decode interfaces' global slots. Uninstall, which the destructor also runs,
 * clears only the slots that still point here, so a store installed later is left in place.
 */
#include "app/CPrefsStoreServices.h"

#include "app/CPrefsFile.h"
#include "foundation/StResourceFile.h"
#include "names/CNameSubTable.h"
#include "names/CNameTable.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

CPrefsStoreServices::CPrefsStoreServices(CPrefsFile& prefs) : mPrefs(prefs) {}

CPrefsStoreServices::~CPrefsStoreServices() { Uninstall(); }

void CPrefsStoreServices::Install() {
  IFilterPrefsStore::SetPrefsFile(this);
  IPluginPrefsStore::SetPrefsFile(this);
  ICapturePrefsStore::SetPrefsFile(this);
  IDecodePrefsStore::SetPrefsFile(this);
}

void CPrefsStoreServices::Uninstall() {
  if (IFilterPrefsStore::GetPrefsFile() == this) {
    IFilterPrefsStore::SetPrefsFile(nullptr);
  }
  if (IPluginPrefsStore::GetPrefsFile() == this) {
    IPluginPrefsStore::SetPrefsFile(nullptr);
  }
  if (ICapturePrefsStore::GetPrefsFile() == this) {
    ICapturePrefsStore::SetPrefsFile(nullptr);
  }
  if (IDecodePrefsStore::GetPrefsFile() == this) {
    IDecodePrefsStore::SetPrefsFile(nullptr);
  }
}

void CPrefsStoreServices::ReadPreferences(ResType type, SInt16 id, Handle& outData) {
  // The handle is cleared before the call. When the store throws (a missing block comes as
  // resNotFound), the caller is left with null rather than whatever it passed in.
  outData = nullptr;
  mPrefs.ReadPreferences(type, id, &outData);
}

void CPrefsStoreServices::WritePreferences(ResType type, SInt16 id, Handle data) {
  mPrefs.WritePreferences(type, id, data);
}

std::vector<SInt16> CPrefsStoreServices::GetPreferenceIDs(OSType type) {
  // While this object lives, the debug throw action is set to do nothing. The changer puts the old
  // action back when the scope ends.
  StValueChanger_DebugThrow quiet(debugAction_Nothing);
  // Listing needs no more than read permission: a file this user may not change still lists.
  StResourceFork fork(&mPrefs, fsRdPerm);
  std::vector<SInt16> ids;
  // Count1Resources and Get1IndResource search only the current resource file, not the resource
  // chain, and indices run from 1 to count inclusive.
  const ResourceCount count = Count1Resources(type);
  for (ResourceCount index = 1; index <= count; ++index) {
    Handle block = Get1IndResource(type, ResourceIndex(index));
    // A block that cannot be loaded is skipped, so the list can hold fewer IDs than count.
    if (block == nullptr) {
      continue;
    }
    ResID id = 0;
    ResType blockType = 0;
    GetResInfo(block, &id, &blockType, nullptr);
    ids.push_back(SInt16(id));
    // Only the ID is kept, so each loaded block is released right after its info is read.
    ReleaseResource(block);
  }
  return ids;
}

void CPrefsStoreServices::RemovePreferences(OSType type, SInt16 id) { mPrefs.RemovePreferences(type, id); }

bool CPrefsStoreServices::GetValueByKey(const char* key, UInt32& size, const void*& data) const {
  unsigned long stored = 0;
  const bool found = mPrefs.GetValueByKey(key, stored, data);
  // The store reports the size as unsigned long, and it is narrowed here to the interface's
  // UInt32.
  size = UInt32(stored);
  return found;
}

void CPrefsStoreServices::SetValueByKey(const char* key, UInt32 size, const void* data) {
  mPrefs.SetValueByKey(key, static_cast<unsigned long>(size), data);
}

// ---- the name table ----

bool CNameTableServices::SpecToNameWithPrefix(const CMediaSpec& spec, char* name, UInt32* color,
                                              UInt8* nodeType, UInt8* resolveType) {
  return mNames.SpecToNameWithPrefix(spec, name, color, nodeType, resolveType);
}

bool CNameTableServices::SpecToName(const CMediaSpec& spec, char* name) { return mNames.SpecToName(spec, name); }

UInt8 CNameTableServices::NameToSpec(const char* text, UInt8 specType, CMediaSpec& spec) {
  return mNames.NameToSpec(text, specType, spec);
}

UInt32 CNameTableServices::GenerateAutoColor(const CMediaSpec& spec) { return mNames.GenerateAutoColor(spec); }

bool CNameTableServices::AddEntry(SNameTableEntry& entry, bool replaceSameName, bool allowDuplicateName,
                                  bool replaceSameAddress, bool addNew) {
  return mNames.AddEntry(entry, replaceSameName, allowDuplicateName, replaceSameAddress, addNew);
}

bool CNameTableServices::HasSubTable(UInt8 specClass) { return mNames.ClassToSubTable(specClass) != nullptr; }

UInt8 CNameTableServices::GroupNameToIndex(UInt8 specClass, const char* group) {
  // A missing sub-table and a null group name both answer kNoGroup without searching.
  CNameSubTable* table = mNames.ClassToSubTable(specClass);
  if (table == nullptr || group == nullptr) {
    return kNoGroup;
  }
  const UInt32 index = table->GroupNameToIndex(group);
  // A group index that cannot fit in a byte is also reported as kNoGroup. For example, 300 gives
  // kNoGroup, and 12 gives 12.
  return index > 0xFF ? kNoGroup : UInt8(index);
}

UInt8 CNameTableServices::AddGroup(UInt8 specClass, const char* group) {
  CNameSubTable* table = mNames.ClassToSubTable(specClass);
  if (table == nullptr || group == nullptr) {
    return 0;
  }
  const SInt32 index = table->AddGroup(group);
  // A negative index and one above 255 both come back as 0, so 0 is the answer for every failure
  // here.
  return index < 0 || index > 0xFF ? 0 : UInt8(index);
}
