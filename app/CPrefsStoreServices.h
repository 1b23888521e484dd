// The preferences store as each engine asks for it: one object that serves every
// engine's store interface over the application's CPrefsFile, and installs itself where
// an engine looks for a process-wide store. Also the name table as the statistics
// engine and the plug-in host see it.
#pragma once

#include <vector>

#include "capture/ICapturePrefsStore.h"
#include "decode/IDecodePrefsStore.h"
#include "filters/IFilterPrefsStore.h"
#include "names/INamePrefsStore.h"
#include "notify/INotifyPrefsStore.h"
#include "plugins/IPluginNameTable.h"
#include "plugins/IPluginPrefsStore.h"
#include "stats/IStatNameTable.h"
#include "stats/IStatPrefsStore.h"

class CNameTable;
class CPrefsFile;

class CPrefsStoreServices : public IFilterPrefsStore,
                            public INamePrefsStore,
                            public IStatPrefsStore,
                            public IPluginPrefsStore,
                            public INotifyPrefsStore,
                            public ICapturePrefsStore,
                            public IDecodePrefsStore {
 public:
  // The store is borrowed and must outlive this object.
  explicit CPrefsStoreServices(CPrefsFile& prefs);
  // Leaves every global slot that still names this object empty.
  ~CPrefsStoreServices() override;
  CPrefsStoreServices(const CPrefsStoreServices&) = delete;
  CPrefsStoreServices& operator=(const CPrefsStoreServices&) = delete;

  // Makes this object the process-wide store of the filters, the plug-ins, the adapters
  // and the decode manager.
  void Install();
  void Uninstall();

  void ReadPreferences(ResType type, SInt16 id, Handle& outData) override;
  void WritePreferences(ResType type, SInt16 id, Handle data) override;
  std::vector<SInt16> GetPreferenceIDs(OSType type) override;
  void RemovePreferences(OSType type, SInt16 id) override;
  bool GetValueByKey(const char* key, UInt32& size, const void*& data) const override;
  void SetValueByKey(const char* key, UInt32 size, const void* data) override;

  CPrefsFile& GetStore() { return mPrefs; }

 private:
  CPrefsFile& mPrefs;
};

// The name table seen through the statistics' and the plug-ins' name interfaces.
class CNameTableServices : public IStatNameTable, public IPluginNameTable {
 public:
  explicit CNameTableServices(CNameTable& names) : mNames(names) {}

  bool SpecToNameWithPrefix(const CMediaSpec& spec, char* name, UInt32* color, UInt8* nodeType,
                            UInt8* resolveType) override;
  bool SpecToName(const CMediaSpec& spec, char* name) override;
  UInt8 NameToSpec(const char* text, UInt8 specType, CMediaSpec& spec) override;
  UInt32 GenerateAutoColor(const CMediaSpec& spec) override;
  bool AddEntry(SNameTableEntry& entry, bool replaceSameName, bool allowDuplicateName,
                bool replaceSameAddress, bool addNew) override;
  bool HasSubTable(UInt8 specClass) override;
  UInt8 GroupNameToIndex(UInt8 specClass, const char* group) override;
  UInt8 AddGroup(UInt8 specClass, const char* group) override;

 private:
  CNameTable& mNames;
};
