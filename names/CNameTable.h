// The program's one name service: CMediaSpec values (addresses, protocols, ports) to
// names and colours and back, the add policy for new names, the answers of the active
// resolver and the resolve options that steer learning. Entries live in three
// sub-tables; names, groups and options are kept in the preferences store. Main thread
// only.
#pragma once

#include "names/ActiveResolver.h"
#include "names/CNameSubTable.h"
#include "names/SNameTableEntry.h"
#include "packets/MediaSpec.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/LListener.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/toolbox/MacTypes.h"

class INamePrefsStore;
struct FSSpec;

// Broadcast once per idle pass after additions, at once after a removal or an import.
constexpr MessageT msg_NamesUpdated = 'NUpd';

class CNameTable : public LBroadcaster,
                   public CActiveResolverListener,
                   public LListener,
                   public LPeriodical {
 public:
  // Buffers that receive a name or a text form hold this many bytes.
  static constexpr UInt32 kNameBufferSize = 256;

  // The add policy bits of the option flags (and of the plug-in interface's flags word).
  enum : UInt16 {
    kOption_AddNew = 0x0001,
    kOption_DontAddNew = 0x0002,
    kOption_AllowDuplicateName = 0x0010,
    kOption_ReplaceSameName = 0x0020,
    kOption_KeepSameName = 0x0040,
    kOption_ReplaceSameAddress = 0x0200,
    kOption_KeepSameAddress = 0x0400,
    kDefaultOptionFlags = 0x0221,
  };

  // Loads groups, names and options from the store (which may be null).
  explicit CNameTable(INamePrefsStore* prefsFile);
  // Saves names, groups and options.
  ~CNameTable() override;

  CNameTable(const CNameTable&) = delete;
  CNameTable& operator=(const CNameTable&) = delete;

  // Sub-tables: class 1 protocol, 2 address, 3 port; null for others.
  CNameSubTable* ClassToSubTable(UInt8 specClass);
  CNameSubTable* GetAddressSubTable() { return &mAddressSubTable; }
  CNameSubTable* GetProtocolSubTable() { return &mProtocolSubTable; }
  CNameSubTable* GetPortSubTable() { return &mPortSubTable; }
  UInt32 GetCount() const;

  // The name of the media value (found, or derived from a wildcard entry), else its text form; the
  // out-pointers may be null. name holds kNameBufferSize bytes.
  bool SpecToName(const CMediaSpec& spec, char* name, UInt32* color = nullptr,
                  UInt8* nodeType = nullptr, UInt8* resolveType = nullptr);
  // The name of the media value (found, or derived from a wildcard entry) as SpecToName
  // finds it; false, with name and the out-pointers untouched, when it has none: no text
  // form is made.
  bool LookUpName(const CMediaSpec& spec, char* name, UInt32* color = nullptr, UInt8* nodeType = nullptr,
                  UInt8* resolveType = nullptr);
  // The prefix SpecToNameWithPrefix puts before a text form of the type; "" for none.
  static const char* GetTextPrefix(UInt8 type);
  // As SpecToName; a text form gets the type's prefix ("IP-", "AT-", ...).
  bool SpecToNameWithPrefix(const CMediaSpec& spec, char* name, UInt32* color = nullptr,
                            UInt8* nodeType = nullptr, UInt8* resolveType = nullptr);
  // An entry of exactly that media value, without wildcards or time stamp.
  bool ExactSpecToName(const CMediaSpec& spec, char* name);
  void SpecToString(const CMediaSpec& spec, char* text);
  // The text form after item (type) of string list 2006.
  void SpecToStringWithPrefix(const CMediaSpec& spec, char* text);
  // Item (type) of string list 2003, length-prefixed.
  void SpecToTypeString(const CMediaSpec& spec, UInt8* typeName);
  bool StringToSpec(const char* text, UInt8 type, CMediaSpec& spec);
  // 1: text parses as the type or names an entry of that type; 2: only an entry of
  // another type carries the name; 0: none.
  UInt8 NameToSpec(const char* text, UInt8 type, CMediaSpec& spec);
  // The Tierkey colour of a type-9 media value, else 0.
  UInt32 SpecToColor(const CMediaSpec& spec);
  UInt32 GenerateAutoColor(const CMediaSpec& spec);

  // The add policy; entry may get the passive group.
  bool AddEntry(SNameTableEntry& entry, bool replaceSameName, bool allowDuplicateName,
                bool replaceSameAddress, bool addNew);
  bool AddEntryWithCurrentOptions(SNameTableEntry& entry);
  // Stores an entry edited from the one at (oldTable, oldIndex) with the given policy;
  // when the edit changed its media value and the store succeeded, the old entry is
  // removed, so that changing an address never leaves the old entry behind.
  bool StoreEditedEntry(CNameSubTable* oldTable, SInt32 oldIndex, SNameTableEntry& edited,
                        bool replaceSameName, bool allowDuplicateName, bool replaceSameAddress,
                        bool addNew);
  void RemoveEntry(SInt32 index, CNameSubTable* subTable);
  void RemoveEntry(const CMediaSpec& spec);
  // Entries and groups of all three sub-tables; the options stay.
  void ClearAll();

  // The active resolver; the name table becomes its listener.
  void SetResolver(CActiveResolver* resolver);
  CActiveResolver* GetResolver() const { return mResolver; }
  void ResolveName(CMediaSpec& address);
  void ResolveName(CMediaSpec& address, CMediaSpec& hardware);

  // Resolve options.
  UInt16 GetOptionFlags() const { return mOptionFlags; }
  void SetOptionFlags(UInt16 flags) { mOptionFlags = flags; }
  bool IsSilentResolverActive() const { return mSilentResolverActive != 0; }
  void SetSilentResolverActive(bool active) { mSilentResolverActive = active ? 1 : 0; }
  bool GetAddHardwareEntry() const { return mAddHardwareEntry != 0; }
  bool GetAddHardwareSuffix() const { return mAddHardwareSuffix != 0; }
  const char* GetHardwareSuffix() const { return mHardwareSuffix; }
  void SetHardwareEntryOptions(bool addEntry, bool addSuffix, const char* suffix);
  bool GetUsePassiveGroup() const { return mUsePassiveGroup != 0; }
  UInt8 GetPassiveGroup() const { return mPassiveGroup; }
  void SetPassiveGroup(bool use, UInt8 group);

  // Broadcasting of the table and its sub-tables; while stopped, messages are dropped.
  void StopBroadcasting();
  void StartBroadcasting();
  void NamesImported();
  // Schedules one 'NUpd' for the next idle call.
  void BroadcastNamesUpdated();

  void SpendTime(const EventRecord& inMacEvent) override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void ReceiveLookupResult(const CMediaSpec& address, const CMediaSpec& second, const char* name,
                           CActiveResolverListener* listener, const void* ref, long error) override;

  // Storage in the preferences blocks.
  void LoadNameTable();
  void SaveNameTable();
  void LoadResolveOptions();
  void SaveResolveOptions();

  // The name dialogs (they need an installed INameTableUI with dialogs). Insert names
  // spec through the entry dialog, starting from its entry when it has one; title is an
  // item of string list 129, 0 for none. An edit that changes the value replaces the
  // old entry.
  void Insert(const CMediaSpec& spec, UInt8 title);
  bool DoEditEntry(SNameTableEntry& entry, UInt8 title);
  bool ChooseAddress(CMediaSpec& spec);
  void DoResolveOptions();

  // Imports a name file (XML or text) after asking whether it joins or replaces the
  // names, and says what was read; 0, or -1 when the file is empty or could not be read
  // (then nothing was asked or changed, and the caller says so).
  SInt32 ImportNameTable(const FSSpec& file);

 private:
  void SetDefaultOptions();
  // Reads the 'Name' block into the sub-tables; false when it is missing or unreadable.
  bool LoadNames(SInt16 id, bool oldFormat);

  INamePrefsStore* mPrefsFile;
  CActiveResolver* mResolver = nullptr;
  CNameSubTable mAddressSubTable;
  CNameSubTable mProtocolSubTable;
  CNameSubTable mPortSubTable;
  UInt16 mOptionFlags = 0;
  UInt8 mAddHardwareEntry = 0;
  UInt8 mAddHardwareSuffix = 0;
  UInt8 mSilentResolverActive = 0;
  UInt8 mUsePassiveGroup = 0;
  UInt8 mPassiveGroup = 0;
  char mHardwareSuffix[256] = {};
  bool mNamesUpdatedPending = false;
};
