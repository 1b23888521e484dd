/*
 * Fronts three CNameSubTable instances, one per media class, routing each call by the value's
 * class. Names are looked up exactly, then through wildcard or vendor derivation, and otherwise
 * replaced by the value's text form. New entries from the edit dialog or the active resolver go
 * through AddEntry, whose flags decide whether an entry of the same value or name is replaced,
 * kept beside it or blocks the add. Adds in one event cycle yield one 'names updated' broadcast on
 * the next idle call; the table and options load on construction and save on destruction.
 */
#include "names/CNameTable.h"

#include <cstring>
#include <string>

#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "names/INameTableUI.h"
#include "names/UNameClock.h"
#include "packets/MediaSpecUtil.h"
#include "packets/Tkyr.h"
#include "platform/resources/Resources.h"

namespace {

log4cpp::Category& sNameTableLog = log4cpp::Category::getInstance("CNameTable");

// Resource string-list IDs, indexed by media type.
constexpr SInt16 kTypeNameStrings = 2003;
constexpr SInt16 kTypePrefixStrings = 2006;

// The prefixes of text forms without a name, by media type.
const char* const kPrefixStrings[kMediaSpecTypeCount] = {
    "",      "ETHER-", "LSAP-", "SNAP-", "LAP-", "DDP-", "MACCTL", "", "",    "",    "",     "",
    "",      "",       "",      "",      "",     "",     "",       "", "AT-", "IP-", "DEC-", "",
    "IPv6-", "",       "",      "",      "",     "",     "",       "", "",    "AT-", "IP-",  "NW-",
};

// Cuts text to kNameBufferSize - 1 characters plus terminator.
void CopyText(char* out, const std::string& text) {
  const size_t length = std::min<size_t>(text.size(), CNameTable::kNameBufferSize - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

}  // namespace

CNameTable::CNameTable(INamePrefsStore* prefsFile) : mPrefsFile(prefsFile) {
  LoadNameTable();
  LoadResolveOptions();
  // Only the address sub-table is listened to, so only its group removals renumber the passive
  // group.
  mAddressSubTable.AddListener(this);
}

CNameTable::~CNameTable() {
  try {
    SaveNameTable();
    SaveResolveOptions();
  }
  // A failing save is logged rather than thrown out of the destructor.
  SquelchExceptions_(sNameTableLog, log4cpp::Priority::ERROR, "~CNameTable")
}

CNameSubTable* CNameTable::ClassToSubTable(UInt8 specClass) {
  switch (specClass) {
    case kMediaSpecClass_Protocol:
      return &mProtocolSubTable;
    case kMediaSpecClass_Address:
      return &mAddressSubTable;
    case kMediaSpecClass_Port:
      return &mPortSubTable;
    default:
      return nullptr;
  }
}

UInt32 CNameTable::GetCount() const {
  return UInt32(mAddressSubTable.GetCount() + mProtocolSubTable.GetCount() +
                mPortSubTable.GetCount());
}

// ---- names of media values ----

bool CNameTable::LookUpName(const CMediaSpec& spec, char* name, UInt32* color, UInt8* nodeType,
                            UInt8* resolveType) {
  // Names exist only for addresses, for protocols other than Tierkey and for ports other than
  // ATPort.
  if (spec.fClass != kMediaSpecClass_Address &&
      (spec.fClass != kMediaSpecClass_Protocol || spec.fType == kMediaSpecType_Tierkey) &&
      (spec.fClass != kMediaSpecClass_Port || spec.fType == kMediaSpecType_ATPort)) {
    return false;
  }
  CNameSubTable* table = ClassToSubTable(spec.fClass);
  SInt32 index = 0;
  SNameTableEntry* entry = nullptr;
  // An exact entry first; otherwise a covering wildcard or vendor entry stores a derived one, so a
  // lookup can grow the table. The pointer is taken after that append, so it is current.
  if (table == nullptr || !(table->SpecToIndex(spec, index) || table->SpecToWildcardIndex(spec, index)) ||
      !table->IndexToEntryPtr(index, entry)) {
    return false;
  }
  CopyNameField(name, entry->fName);
  if (color != nullptr) {
    *color = entry->fColor;
  }
  if (nodeType != nullptr) {
    *nodeType = entry->fNodeType;
  }
  if (resolveType != nullptr) {
    *resolveType = entry->fResolveType;
  }
  // Marks the entry as used now, which spares it from ExpireItems with an earlier cutoff.
  entry->fUsedDate = UNameClock::Now();
  return true;
}

bool CNameTable::SpecToName(const CMediaSpec& spec, char* name, UInt32* color, UInt8* nodeType,
                            UInt8* resolveType) {
  if (LookUpName(spec, name, color, nodeType, resolveType)) {
    return true;
  }
  // On a miss name still gets the text form and false is returned; resolveType tells a nameable
  // value (None) from one that cannot be named (Unknown).
  const bool named = spec.fClass == kMediaSpecClass_Address ||
                     (spec.fClass == kMediaSpecClass_Protocol && spec.fType != kMediaSpecType_Tierkey) ||
                     (spec.fClass == kMediaSpecClass_Port && spec.fType != kMediaSpecType_ATPort);
  SpecToString(spec, name);
  if (color != nullptr) {
    *color = SpecToColor(spec);
  }
  if (nodeType != nullptr) {
    *nodeType = kNodeType_Unknown;
  }
  if (resolveType != nullptr) {
    *resolveType = named && ClassToSubTable(spec.fClass) != nullptr ? kResolveType_None : kResolveType_Unknown;
  }
  return false;
}

const char* CNameTable::GetTextPrefix(UInt8 type) {
  return type < kMediaSpecTypeCount ? kPrefixStrings[type] : "";
}

bool CNameTable::SpecToNameWithPrefix(const CMediaSpec& spec, char* name, UInt32* color,
                                      UInt8* nodeType, UInt8* resolveType) {
  if (SpecToName(spec, name, color, nodeType, resolveType)) {
    return true;
  }
  // The prefix goes only before a text form; a found name is returned as is.
  const char* prefix = "";
  if (spec.fType < kMediaSpecTypeCount) {
    prefix = kPrefixStrings[spec.fType];
  } else {
    SignalText_("!(inSpec.fType <= 35)");
  }
  CopyText(name, std::string(prefix) + name);
  return false;
}

bool CNameTable::ExactSpecToName(const CMediaSpec& spec, char* name) {
  CNameSubTable* table = ClassToSubTable(spec.fClass);
  SInt32 index = 0;
  SNameTableEntry* entry = nullptr;
  if (table == nullptr || !table->SpecToIndex(spec, index) ||
      !table->IndexToEntryPtr(index, entry)) {
    return false;
  }
  CopyNameField(name, entry->fName);
  return true;
}

void CNameTable::SpecToString(const CMediaSpec& spec, char* text) {
  if (!UMediaSpecUtils::SpecToString(spec, text)) {
    text[0] = '\0';
  }
}

void CNameTable::SpecToStringWithPrefix(const CMediaSpec& spec, char* text) {
  char value[UMediaSpecUtils::kMaxSpecStringSize];
  SpecToString(spec, value);
  Str255 prefix;
  // The prefix here is a Pascal string from resources rather than kPrefixStrings; type 0 gets
  // none.
  prefix[0] = 0;
  if (spec.fType != 0) {
    GetIndString(prefix, kTypePrefixStrings, spec.fType);
  }
  CopyText(text, p2stdstring(prefix) + value);
}

void CNameTable::SpecToTypeString(const CMediaSpec& spec, UInt8* typeName) {
  typeName[0] = 0;
  if (spec.fType != 0) {
    GetIndString(typeName, kTypeNameStrings, spec.fType);
  }
}

bool CNameTable::StringToSpec(const char* text, UInt8 type, CMediaSpec& spec) {
  return text != nullptr && UMediaSpecUtils::StringToSpec(text, type, spec);
}

UInt8 CNameTable::NameToSpec(const char* text, UInt8 type, CMediaSpec& spec) {
  // Reset first, so a 0 result leaves spec with the null class and type.
  spec.fClass = kMediaSpecClass_Null;
  spec.fType = kMediaSpecType_Null;
  if (text == nullptr) {
    return 0;
  }
  CMediaSpec parsed;
  // Text that parses as a literal value of the type wins over any name.
  if (StringToSpec(text, type, parsed)) {
    spec = parsed;
    return 1;
  }
  UInt8 result = 0;
  // Searched address, protocol, port. A name and type match returns 1 at once; a name-only match
  // stores its value and the search goes on, so a later exact match still wins, and otherwise 2
  // comes back with the last name-only value.
  for (CNameSubTable* table : {&mAddressSubTable, &mProtocolSubTable, &mPortSubTable}) {
    SInt32 index = 0;
    const UInt8 found = table->NameToIndex(text, type, index);
    SNameTableEntry* entry = nullptr;
    if (found == 0 || !table->IndexToEntryPtr(index, entry)) {
      continue;
    }
    spec = entry->fSpec;
    if (found == 1) {
      return 1;
    }
    result = 2;
  }
  return result;
}

UInt32 CNameTable::SpecToColor(const CMediaSpec& spec) {
  if (spec.fType != kMediaSpecType_Tierkey) {
    return 0;
  }
  UInt16 id;
  std::memcpy(&id, spec.fData, sizeof id);
  return UTierkeyUtils::GetColor(id);
}

UInt32 CNameTable::GenerateAutoColor(const CMediaSpec& spec) {
  return CNameSubTable::GenerateAutoColor(spec);
}

// ---- adding and removing ----

bool CNameTable::AddEntry(SNameTableEntry& entry, bool replaceSameName, bool allowDuplicateName,
                          bool replaceSameAddress, bool addNew) {
  CNameSubTable* theTable = ClassToSubTable(entry.fSpec.fClass);
  if (theTable == nullptr) {
    SignalText_("!(theTable != 0)");
    return false;
  }
  entry.fName[kMaxNameLength] = '\0';

  SInt32 sameAddress = 0;
  SNameTableEntry* addressEntry = nullptr;
  if (theTable->SpecToIndex(entry.fSpec, sameAddress)) {
    theTable->IndexToEntryPtr(sameAddress, addressEntry);
  }
  // A derived entry of the same value is always replaceable; any other blocks the add unless
  // replaceSameAddress.
  if (addressEntry != nullptr && (addressEntry->fFlags & kNameFlag_Derived) == 0 &&
      !replaceSameAddress) {
    return false;
  }

  SInt32 sameName = 0;
  SNameTableEntry* nameEntry = nullptr;
  // Result 2, the name used only by another type, counts as no same-name entry.
  if (theTable->NameToIndex(entry.fName, entry.fSpec.fType, sameName) == 1) {
    theTable->IndexToEntryPtr(sameName, nameEntry);
  } else {
    sameName = 0;
  }
  if (nameEntry != nullptr && (nameEntry->fFlags & kNameFlag_Derived) == 0 && !replaceSameName &&
      !allowDuplicateName) {
    return false;
  }

  // Passively resolved entries go to the passive group when that option is on.
  if (entry.fResolveType == kResolveType_Passive && mUsePassiveGroup != 0) {
    entry.fGroup = mPassiveGroup;
  }

  // When one entry holds both value and name it is overwritten in place, keeps its index and only
  // the sub-table's 'NChn' broadcast follows.
  if (sameAddress != 0 && sameAddress == sameName) {
    theTable->SetEntryAtIndex(sameAddress, entry);
    return true;
  }
  bool appended = false;
  // Otherwise the old entry is flagged and the new one appended under a new index. A same-value
  // match takes precedence, keeping a different entry that holds the name; a derived same-name
  // entry with neither replacing nor duplicating allowed adds nothing.
  if (sameAddress != 0) {
    RemoveEntry(sameAddress, theTable);
    theTable->DoAddEntry(entry);
    appended = true;
  } else if (sameName != 0) {
    if (replaceSameName) {
      RemoveEntry(sameName, theTable);
      theTable->DoAddEntry(entry);
      appended = true;
    } else if (allowDuplicateName) {
      theTable->DoAddEntry(entry);
      appended = true;
    }
  } else if (addNew) {
    theTable->DoAddEntry(entry);
    appended = true;
  }
  if (appended) {
    BroadcastNamesUpdated();
  }
  return appended;
}

bool CNameTable::AddEntryWithCurrentOptions(SNameTableEntry& entry) {
  return AddEntry(entry, (mOptionFlags & kOption_ReplaceSameName) != 0,
                  (mOptionFlags & kOption_AllowDuplicateName) != 0,
                  (mOptionFlags & kOption_ReplaceSameAddress) != 0,
                  (mOptionFlags & kOption_AddNew) != 0);
}

bool CNameTable::StoreEditedEntry(CNameSubTable* oldTable, SInt32 oldIndex, SNameTableEntry& edited,
                                  bool replaceSameName, bool allowDuplicateName,
                                  bool replaceSameAddress, bool addNew) {
  SNameTableEntry* old = nullptr;
  // The old value is saved first because AddEntry may overwrite or flag the old entry.
  CMediaSpec oldSpec;
  const bool haveOld = oldTable != nullptr && oldTable->IndexToEntryPtr(oldIndex, old) &&
                       (old->fFlags & kNameFlag_Removed) == 0;
  if (haveOld) {
    oldSpec = old->fSpec;
  }
  if (!AddEntry(edited, replaceSameName, allowDuplicateName, replaceSameAddress, addNew)) {
    return false;
  }
  // Removed only when the value changed and oldIndex still holds a live entry with the old value,
  // that is, AddEntry did not already replace it. Appends never renumber, so oldIndex still names
  // that entry.
  if (haveOld && !(oldSpec == edited.fSpec) && oldTable->IndexToEntryPtr(oldIndex, old) &&
      (old->fFlags & kNameFlag_Removed) == 0 && old->fSpec == oldSpec) {
    RemoveEntry(oldIndex, oldTable);
  }
  return true;
}

void CNameTable::RemoveEntry(SInt32 index, CNameSubTable* subTable) {
  // Index 0 means no entry; a removal is broadcast at once, unlike adds.
  if (index == 0 || subTable == nullptr) {
    return;
  }
  subTable->DoRemoveEntry(index);
  BroadcastMessage(msg_NamesUpdated, nullptr);
}

void CNameTable::RemoveEntry(const CMediaSpec& spec) {
  CNameSubTable* table = ClassToSubTable(spec.fClass);
  SInt32 index = 0;
  // Only an exact entry is removed; a value covered by a wildcard is left alone.
  if (table != nullptr && table->SpecToIndex(spec, index)) {
    RemoveEntry(index, table);
  }
}

void CNameTable::ClearAll() {
  mAddressSubTable.ClearAll();
  mProtocolSubTable.ClearAll();
  mPortSubTable.ClearAll();
}

// ---- the active resolver ----

void CNameTable::SetResolver(CActiveResolver* resolver) {
  // A null resolver is ignored and the current one kept; results return through
  // ReceiveLookupResult.
  if (resolver == nullptr) {
    return;
  }
  mResolver = resolver;
  resolver->AddListener(this);
}

void CNameTable::ResolveName(CMediaSpec& address) {
  if (mResolver != nullptr) {
    mResolver->AddressToName(address, nullptr, nullptr);
  }
}

void CNameTable::ResolveName(CMediaSpec& address, CMediaSpec& hardware) {
  if (mResolver != nullptr) {
    mResolver->AddressToName(address, hardware, nullptr, nullptr);
  }
}

void CNameTable::ReceiveLookupResult(const CMediaSpec& address, const CMediaSpec& second,
                                     const char* name, CActiveResolverListener*, const void*,
                                     long error) {
  if (error != 0) {
    return;
  }
  SNameTableEntry entry;
  entry.fSpec = address;
  entry.SetName(name);
  entry.fColor = GenerateAutoColor(address);
  entry.fModDate = entry.fUsedDate = UNameClock::Now();
  entry.fNodeType = kNodeType_Unknown;
  entry.fResolveType = kResolveType_Active;
  entry.fGroup = kNoGroup;
  entry.fFlags = 0;
  AddEntryWithCurrentOptions(entry);

  // When the second value is valid and the option is on, it gets the same name plus the optional
  // suffix, replaces a same-name entry, never duplicates a name and leaves a non-derived entry of
  // that value alone. Source bits record whether the name came from an IP or AppleTalk address.
  if (second.IsValid() && mAddHardwareEntry != 0) {
    std::string hardwareName = entry.fName;
    if (mAddHardwareSuffix != 0) {
      hardwareName += mHardwareSuffix;
    }
    entry.fSpec = second;
    entry.SetName(hardwareName.c_str());
    entry.fColor = GenerateAutoColor(second);
    entry.fNodeType = kNodeType_Unknown;
    entry.fResolveType = kResolveType_Active;
    if (address.fType == kMediaSpecType_IPAddr) {
      entry.fResolveType |= kResolveSource_IP;
    } else if (address.fType == kMediaSpecType_AppleTalkAddr) {
      entry.fResolveType |= kResolveSource_AppleTalk;
    }
    entry.fGroup = kNoGroup;
    entry.fFlags = 0;
    AddEntry(entry, true, false, false, true);
  }
}

// ---- options ----

void CNameTable::SetHardwareEntryOptions(bool addEntry, bool addSuffix, const char* suffix) {
  mAddHardwareEntry = addEntry ? 1 : 0;
  mAddHardwareSuffix = addSuffix ? 1 : 0;
  // Cut to fit mHardwareSuffix with its terminator; null gives an empty suffix.
  const size_t length = suffix == nullptr ? 0 : strnlen(suffix, sizeof mHardwareSuffix - 1);
  std::memcpy(mHardwareSuffix, suffix == nullptr ? "" : suffix, length);
  mHardwareSuffix[length] = '\0';
}

void CNameTable::SetPassiveGroup(bool use, UInt8 group) {
  mUsePassiveGroup = use ? 1 : 0;
  mPassiveGroup = group;
}

void CNameTable::SetDefaultOptions() {
  mOptionFlags = kDefaultOptionFlags;
  mAddHardwareEntry = 1;
  mAddHardwareSuffix = 1;
  mSilentResolverActive = 0;
  mUsePassiveGroup = 0;
  mPassiveGroup = kNoGroup;
  std::strcpy(mHardwareSuffix, "[e]");
}

// ---- broadcasting ----

void CNameTable::StopBroadcasting() {
  // Table and sub-tables pause and resume together, so no sub-table message escapes while the
  // table is quiet.
  LBroadcaster::StopBroadcasting();
  mAddressSubTable.StopBroadcasting();
  mProtocolSubTable.StopBroadcasting();
  mPortSubTable.StopBroadcasting();
}

void CNameTable::StartBroadcasting() {
  LBroadcaster::StartBroadcasting();
  mAddressSubTable.StartBroadcasting();
  mProtocolSubTable.StartBroadcasting();
  mPortSubTable.StartBroadcasting();
}

void CNameTable::NamesImported() {
  // After an import listeners rebuild: names updated now, and 'IndC' from each sub-table since
  // indexes may have changed.
  BroadcastMessage(msg_NamesUpdated, nullptr);
  mAddressSubTable.BroadcastMessage(msg_NameIndexesChanged, nullptr);
  mProtocolSubTable.BroadcastMessage(msg_NameIndexesChanged, nullptr);
  mPortSubTable.BroadcastMessage(msg_NameIndexesChanged, nullptr);
}

void CNameTable::BroadcastNamesUpdated() {
  // Only flags and asks for idle time; any number of adds before the next idle call give one
  // broadcast.
  mNamesUpdatedPending = true;
  StartIdling();
}

void CNameTable::SpendTime(const EventRecord&) {
  // Idling stops first, so the broadcast fires once until the next BroadcastNamesUpdated.
  StopIdling();
  if (mNamesUpdatedPending) {
    mNamesUpdatedPending = false;
    BroadcastMessage(msg_NamesUpdated, nullptr);
  }
}

void CNameTable::ListenToMessage(MessageT inMessage, void* ioParam) {
  if (inMessage != msg_NameGroupRemoved) {
    return;
  }
  const auto removed = UInt32(reinterpret_cast<intptr_t>(ioParam));
  // Mirrors RemoveGroup's renumbering: with passive group 3, removing group 3 clears it, removing
  // group 2 makes it 2, removing group 4 leaves it.
  if (removed == mPassiveGroup) {
    mPassiveGroup = kNoGroup;
  } else if (mPassiveGroup != kNoGroup && mPassiveGroup > removed) {
    --mPassiveGroup;
  }
}

// ---- dialogs ----

void CNameTable::Insert(const CMediaSpec& spec, UInt8 title) {
  CNameSubTable* subTable = ClassToSubTable(spec.fClass);
  if (subTable == nullptr) {
    SignalText_("!(subTable != 0)");
    return;
  }
  SInt32 index = 0;
  SNameTableEntry entry;
  // A value with no exact entry starts a blank user entry with a generated colour; index 0 marks
  // it as new.
  if (!subTable->SpecToIndex(spec, index) || !subTable->IndexToEntry(index, entry)) {
    index = 0;
    entry = SNameTableEntry{};
    entry.fSpec = spec;
    entry.fColor = GenerateAutoColor(spec);
    entry.fNodeType = 0;
    entry.fResolveType = kResolveType_User;
    entry.fGroup = kNoGroup;
    entry.fFlags = 0;
  }
  if (!DoEditEntry(entry, title)) {
    // A cancelled dialog changes nothing.
    return;
  }
  entry.fModDate = entry.fUsedDate = UNameClock::Now();
  // An edit that changed the value replaces the entry it started from.
  StoreEditedEntry(index != 0 ? subTable : nullptr, index, entry, false, true, true, true);
}

bool CNameTable::DoEditEntry(SNameTableEntry& entry, UInt8 title) {
  return INameTableUI::Get().EditEntry(*this, entry, title);
}

bool CNameTable::ChooseAddress(CMediaSpec& spec) { return INameTableUI::Get().ChooseAddress(*this, spec); }

void CNameTable::DoResolveOptions() { INameTableUI::Get().EditResolveOptions(*this); }
