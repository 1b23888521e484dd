/*
 * Finds plug-in bundles in a folder, makes a CPlugin for each and keeps only those whose Load
 * succeeds, renumbering them so that IDs equal list positions. Saved per-plug-in settings are then
 * applied from fixed-size records in the preferences store. After that, a sorted index from
 * Tierkey to plug-in ID is built. The most recently constructed manager is published in
 * sCurManager, through which the static lookups and the filter host reach the plug-in list.
 * UnloadPlugins saves the settings and then has each plug-in write its preferences and unload.
 */
#include "plugins/CPluginManager.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "foundation/ArrayEx.h"
#include "foundation/StCFObject.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/StHandleBlock.h"
#include "platform/toolbox/MacMemory.h"
#include "plugins/CPlugin.h"
#include "plugins/CTierkeyComparator.h"
#include "plugins/IPluginManagerUI.h"
#include "plugins/IPluginPrefsStore.h"

namespace {

// A plug-in left out is told to the user; the log line was written by the caller.
void ShowLoadAlert(const std::string& text) { UReporter::Error(text); }

// Logger for load failures, damaged settings records and bundle filtering.
log4cpp::Category* gPluginManagerLog = &log4cpp::Category::getInstance("CPluginManager");

// The package type and creator a bundle must report for FindPlugins to keep it.
constexpr UInt32 kPluginPackageType = FOUR_CHAR_CODE("SVxm");
constexpr UInt32 kPluginCreator = FOUR_CHAR_CODE("zkSV");

// Offsets inside a settings record.
constexpr UInt32 kRecordActions = 32;
// Record layout: byte 0 is the name length, followed by the name; bytes 32–33 hold the enabled
// actions high byte first, byte 34 the enabled flag and byte 35 the maximum severity.
constexpr UInt32 kRecordEnabled = 34;
constexpr UInt32 kRecordSeverity = 35;
// A higher severity read from a record is lowered to this.
constexpr UInt8 kHighestSeverity = 3;

// The folder name of a bundle, for log lines and alerts.
std::string BundleName(CFBundleRef bundle) {
  // "?" comes back when the URL or its last component is missing or does not fit 1024 bytes as
  // UTF-8.
  StCFObject url(CFBundleCopyBundleURL(bundle));
  if (url.get() == nullptr) {
    return "?";
  }
  StCFObject name(CFURLCopyLastPathComponent(static_cast<CFURLRef>(url.get())));
  char text[1024];
  if (name.get() == nullptr || !CFStringGetCString(static_cast<CFStringRef>(name.get()), text,
                                                   sizeof text, kCFStringEncodingUTF8)) {
    return "?";
  }
  return text;
}

// The error of a failed load as the alert shows it.
std::string ErrorText(long code) {
  // A code of 42 gives "42". Codes above 0xFFFFFF are also shown as their four characters, as for
  // codes thrown through ThrowCode_.
  std::ostringstream text;
  text << code;
  if (code > 0xFFFFFF) {
    text << " '" << char4(UInt32(code)) << "'";
  }
  return text.str();
}

// The filters' view of the current manager. Safe on the replay task: it only reads the
// plug-in list.
class CPluginFilterHost : public IFilterPluginHost {
 public:
  // Each call reads sCurManager when it runs, so it follows whichever manager is current.
  bool GetPluginIndex(const char* name, UInt16& outID) override {
    return CPluginManager::GetPluginIndex(name, outID);
  }
  IPlugin* GetPlugin(UInt16 id) override { return CPluginManager::GetPlugin(id); }
  long Filter(IPlugin* plugin, CPluginClient* client, const CPacket& packet,
              short* sliceLength) override {
    return CPluginManager::Filter(plugin, client, packet, sliceLength);
  }
};

// The single instance the constructor registers as the current filter host.
CPluginFilterHost gFilterHost;

}  // namespace

CPluginManager* CPluginManager::sCurManager = nullptr;

CPluginManager::CPluginManager(IPluginNameTable* inNameTable, IPluginPrefsStore* inPrefsFile)
    : mNameTable(inNameTable), mPrefsFile(inPrefsFile), mHostThread(std::this_thread::get_id()) {
  ThrowIfNull_(inPrefsFile);
  sCurManager = this;
  IFilterPluginHost::SetCurrent(&gFilterHost);
}

CPluginManager::~CPluginManager() {
  // Only the current manager clears the globals, so destroying an older manager leaves a newer
  // one's registration in place.
  if (sCurManager == this) {
    sCurManager = nullptr;
    if (IFilterPluginHost::GetCurrent() == &gFilterHost) {
      IFilterPluginHost::SetCurrent(nullptr);
    }
  }
}

void CPluginManager::ThrowNullPlugin() {
  ULog4Cpp::ThrowNull("plugin", __func__, UDebugging::FileName(__FILE__), __LINE__);
}

SInt16 CPluginManager::LoadPlugins(const CFURLRef& folder) {
  SoftAssert_(0 == mPluginVector.size());
  StCFObject bundles(FindPlugins(folder));
  CFArrayRef array = static_cast<CFArrayRef>(bundles.get());
  // PluginFactory makes one plug-in per array element in order, so index i below names the same
  // bundle in both.
  PluginVector plugins = PluginFactory(array);

  // A plug-in that fails to load is left out; the others still load.
  QuibPlugin::QuibPlugCallbacks callbacks;
  GetQuibPlugCallbacks(callbacks);
  PluginVector loaded;
  for (size_t i = 0; i < plugins.size(); ++i) {
    // The bundle name is taken before Load so that each catch handler can report it.
    std::string bundleName = BundleName(
        static_cast<CFBundleRef>(const_cast<void*>(CFArrayGetValueAtIndex(array, CFIndex(i)))));
    try {
      plugins[i]->Load(callbacks);
      loaded.push_back(plugins[i]);
      continue;
    } catch (const LException& e) {
      gPluginManagerLog->error("LoadPlugins: " + bundleName + " failed to load, error " +
                               ErrorText(e.GetErrorCode()) + ": " + e.what());
      ShowLoadAlert("The plug-in \"" + bundleName + "\" could not be loaded (error " +
                         ErrorText(e.GetErrorCode()) + ") and was left out.");
    } catch (const std::exception& e) {
      gPluginManagerLog->error("LoadPlugins: " + bundleName + " failed to load: " + e.what());
      ShowLoadAlert("The plug-in \"" + bundleName + "\" could not be loaded (" + e.what() +
                         ") and was left out.");
    } catch (...) {
      gPluginManagerLog->error("LoadPlugins: " + bundleName + " failed to load with an unknown exception");
      ShowLoadAlert("The plug-in \"" + bundleName +
                         "\" could not be loaded and was left out.");
    }
  }
  // IDs are positions in the list.
  for (size_t i = 0; i < loaded.size(); ++i) {
    loaded[i]->SetID(UInt16(i));
  }

  mPluginVector = loaded;
  // Runs after mPluginVector is set because it looks plug-ins up by name in that list.
  LoadPrefs();
  IPluginManagerUI::Get().AddPluginsToMenuBar(loaded);
  // A failure while building the index leaves it empty instead of failing the whole load.
  try {
    BuildTierkeyArray(loaded);
  } catch (...) {
    ClearTierkeyIndex();
  }
  return 0;
}

void CPluginManager::DoSettings() {
  if (IPluginManagerUI::Get().RunSettingsDialog(*this)) {
    BroadcastMessage(msg_PluginSettingsChanged, nullptr);
  }
}

// SavePrefs runs while the list is still full. The swap then empties the list before any plug-in
// is unloaded, so static lookups made during unloading find nothing.
void CPluginManager::UnloadPlugins() {
  SavePrefs();
  PluginVector taken;
  taken.swap(mPluginVector);
  Unload(taken);
}

CFArrayRef CPluginManager::FindPlugins(const CFURLRef& folder) {
  // Only bundles with the "svp" extension are collected.
  StCFObject array(CFBundleCreateBundlesFromDirectory(kCFAllocatorDefault, folder, CFSTR("svp")));
  ThrowIfNull_(array.get());
  CFMutableArrayRef resultArray =
      CFArrayCreateMutableCopy(kCFAllocatorDefault, 0, static_cast<CFArrayRef>(array.get()));
  ThrowIfNull_(resultArray);
  StCFObject result(resultArray);
  const CFIndex count = CFArrayGetCount(resultArray);
  if (gPluginManagerLog->isDebugEnabled()) {
    std::ostringstream text;
    text << "FindPlugins"
         << " resultArray=" << resultArray << " itemCount=" << count;
    gPluginManagerLog->debug(text.str());
  }
  // Walking backwards keeps each removal from shifting the indexes not yet visited.
  for (CFIndex i = count - 1; i >= 0; --i) {
    CFBundleRef bundle =
        static_cast<CFBundleRef>(const_cast<void*>(CFArrayGetValueAtIndex(resultArray, i)));
    ThrowIfNull_(bundle);
    UInt32 type = 0;
    UInt32 creator = 0;
    CFBundleGetPackageInfo(bundle, &type, &creator);
    if (type == kPluginPackageType && creator == kPluginCreator) {
      continue;
    }
    if (gPluginManagerLog->isDebugEnabled()) {
      std::ostringstream text;
      text << "FindPlugins"
           << " removing non-plugin, creator=" << creator << "(" << char4(creator)
           << ") type=" << type << "(" << char4(type) << ")";
      gPluginManagerLog->debug(text.str());
    }
    CFArrayRemoveValueAtIndex(resultArray, i);
  }
  // Ownership passes to the caller, which must release the array.
  return static_cast<CFArrayRef>(result.release());
}

CPluginManager::PluginVector CPluginManager::PluginFactory(CFArrayRef inArray) {
  ThrowIfNull_(inArray);
  PluginVector plugins;
  const CFIndex count = CFArrayGetCount(inArray);
  for (CFIndex i = 0; i < count; ++i) {
    CFBundleRef bundle =
        static_cast<CFBundleRef>(const_cast<void*>(CFArrayGetValueAtIndex(inArray, i)));
    ThrowIfNull_(bundle);
    IPluginPtr plugin(new CPlugin(bundle));
    // Provisional IDs; LoadPlugins renumbers the plug-ins that load.
    plugin->SetID(UInt16(plugins.size()));
    plugins.push_back(plugin);
  }
  return plugins;
}

// Unlike LoadPlugins, the first plug-in that throws ends the loop and the exception reaches the
// caller.
void CPluginManager::Load(PluginVector& plugins) {
  QuibPlugin::QuibPlugCallbacks callbacks;
  GetQuibPlugCallbacks(callbacks);
  for (IPluginPtr& plugin : plugins) {
    if (plugin.get() == nullptr) {
      ThrowNullPlugin();
    }
    plugin->Load(callbacks);
  }
}

void CPluginManager::Unload(PluginVector& plugins) {
  for (IPluginPtr& plugin : plugins) {
    if (plugin.get() == nullptr) {
      continue;
    }
    // Exceptions are logged and dropped per plug-in so the rest still unload; if WritePrefs
    // throws, that plug-in's Unload is skipped.
    try {
      plugin->WritePrefs();
      plugin->Unload();
    }
    SquelchExceptions_(*gPluginManagerLog, log4cpp::Priority::ERROR, "CPluginManager::Unload")
  }
}

// Stops with a throw at the first null entry or failing plug-in; LoadPrefs swallows it.
void CPluginManager::ReadPrefs(PluginVector& plugins) {
  for (IPluginPtr& plugin : plugins) {
    if (plugin.get() == nullptr) {
      ThrowNullPlugin();
    }
    plugin->ReadPrefs();
  }
}

IPlugin* CPluginManager::FindPluginByCutName(const UInt8* name) const {
  // Only a name of exactly the field's length can be a cut one. It matches the first plug-in whose
  // longer full name starts with the same bytes.
  if (name[0] != kSettingsNameLength) {
    return nullptr;
  }
  for (const IPluginPtr& plugin : mPluginVector) {
    UInt8 full[256];
    plugin->GetName(full);
    if (full[0] > kSettingsNameLength &&
        std::memcmp(full + 1, name + 1, kSettingsNameLength) == 0) {
      return plugin.get();
    }
  }
  return nullptr;
}

void CPluginManager::LoadPrefs() {
  try {
    Handle data = nullptr;
    mPrefsFile->ReadPreferences(kSettingsType, kSettingsID, data);
    StHandleBlock holder(data);
    const Size size = data != nullptr ? GetHandleSize(data) : 0;
    // A trailing partial record is ignored, and no data gives a count of 0.
    const UInt32 count = UInt32(size) / kSettingsRecordSize;
    for (UInt32 i = 0; i < count; ++i) {
      const UInt8* record = reinterpret_cast<const UInt8*>(*data) + i * kSettingsRecordSize;
      UInt8 name[256] = {};
      UInt8 length = record[0];
      if (length > kSettingsNameLength) {
        // A damaged record: its name field holds no more than this.
        gPluginManagerLog->error("LoadPrefs: record " + std::to_string(i) + " has a name length of " +
                                 std::to_string(length) + ", more than its field holds; name cut to " +
                                 std::to_string(kSettingsNameLength));
        length = kSettingsNameLength;
      }
      name[0] = length;
      std::memcpy(name + 1, record + 1, length);
      // A cut name is tried after an exact match fails; records naming no loaded plug-in are
      // skipped.
      IPlugin* plugin = FindPluginByName(name);
      if (plugin == nullptr) {
        plugin = FindPluginByCutName(name);
      }
      if (plugin == nullptr) {
        continue;
      }
      UInt8 severity = record[kRecordSeverity];
      if (severity > kHighestSeverity) {
        gPluginManagerLog->error("LoadPrefs: record " + std::to_string(i) + " has severity " +
                                 std::to_string(severity) + "; the highest, 3, is used");
        severity = kHighestSeverity;
      }
      // Actions are stored high byte first: bytes 0x01, 0x02 give 0x0102.
      plugin->SetEnabledActions(UInt16((record[kRecordActions] << 8) | record[kRecordActions + 1]));
      plugin->SetMaxSeverity(severity);
      plugin->SetEnabled(record[kRecordEnabled] != 0);
    }
  } catch (...) {
  }
  try {
    ReadPrefs(mPluginVector);
  } catch (...) {
  }
}

void CPluginManager::SavePrefs() {
  try {
    // One record per plug-in, in list order; a failure anywhere writes nothing and is swallowed.
    Handle theHandle = NewHandleClear(Size(mPluginVector.size() * kSettingsRecordSize));
    ThrowIfNull_(theHandle);
    StHandleBlock holder(theHandle);
    UInt8* records = reinterpret_cast<UInt8*>(*theHandle);
    for (size_t i = 0; i < mPluginVector.size(); ++i) {
      UInt8* record = records + i * kSettingsRecordSize;
      std::memset(record, 0, kSettingsRecordSize);
      UInt8 name[256];
      mPluginVector[i]->GetName(name);
      // The field holds a length byte and 31 characters; a longer name is cut.
      const UInt8 length = std::min(name[0], kSettingsNameLength);
      record[0] = length;
      std::memcpy(record + 1, name + 1, length);
      const UInt16 actions = mPluginVector[i]->GetEnabledActions();
      record[kRecordActions] = UInt8(actions >> 8);
      record[kRecordActions + 1] = UInt8(actions);
      record[kRecordEnabled] = mPluginVector[i]->GetEnabled() ? 1 : 0;
      record[kRecordSeverity] = mPluginVector[i]->GetMaxSeverity();
    }
    mPrefsFile->WritePreferences(kSettingsType, kSettingsID, theHandle);
  } catch (...) {
  }
}

void CPluginManager::ClearTierkeyIndex() {
  mIndexTierkeys.clear();
  mIndexPluginIDs.clear();
  mNoTierkeyIDs.clear();
}

// One entry per Tierkey and plug-in pair is sorted with CTierkeyComparator into two parallel
// vectors of equal length. Plug-ins without a list go to mNoTierkeyIDs instead. The members are
// swapped in only at the end, so a throw leaves the index cleared by the first step.
void CPluginManager::BuildTierkeyArray(PluginVector& plugins) {
  ClearTierkeyIndex();
  CArrayEx entries(sizeof(STierkeyIndexEntry), new CTierkeyComparator, false);
  std::vector<UInt16> without;
  for (IPluginPtr& plugin : plugins) {
    IPlugin* pPlugin = plugin.get();
    ThrowIfNull_(pPlugin);
    const UInt16 count = pPlugin->GetTierkeyCount();
    const UInt16* tierkeys = pPlugin->GetTierkeys();
    if (count == 0 || tierkeys == nullptr) {
      without.push_back(pPlugin->GetID());
      continue;
    }
    for (UInt16 i = 0; i < count; ++i) {
      STierkeyIndexEntry entry{tierkeys[i], pPlugin->GetID()};
      entries.AddItem(&entry, sizeof entry);
    }
  }
  entries.Sort();
  std::vector<UInt16> indexTierkeys;
  std::vector<UInt16> indexPlugins;
  for (SInt32 i = 0; i < SInt32(entries.GetCount()); ++i) {
    STierkeyIndexEntry entry{};
    entries.GetItem(i, &entry);
    indexTierkeys.push_back(entry.fTierkey);
    indexPlugins.push_back(entry.fPluginID);
  }
  mIndexTierkeys.swap(indexTierkeys);
  mIndexPluginIDs.swap(indexPlugins);
  mNoTierkeyIDs.swap(without);
}

bool CPluginManager::EnabledWithAttributes(const IPlugin& plugin, UInt16 inReqAttributes) {
  // Every required bit must be set, so 0 matches any enabled plug-in; required 0x0003 with
  // attributes 0x0001 fails.
  return plugin.GetEnabled() && (plugin.GetAttributes() & inReqAttributes) == inReqAttributes;
}

CPluginManager::PluginVector CPluginManager::PluginsWithAttributes(UInt16 inReqAttributes) const {
  PluginVector plugins;
  for (const IPluginPtr& plugin : mPluginVector) {
    if (EnabledWithAttributes(*plugin, inReqAttributes)) {
      plugins.push_back(plugin);
    }
  }
  return plugins;
}

IPlugin* CPluginManager::IDToPlugin(UInt16 id) const {
  // IDs are list positions; any ID past the end gives null.
  if (id >= mPluginVector.size()) {
    return nullptr;
  }
  return mPluginVector[id].get();
}

IPlugin* CPluginManager::NameToPlugin(const UInt8* name) const {
  if (name == nullptr) {
    return nullptr;
  }
  for (const IPluginPtr& plugin : mPluginVector) {
    if (plugin.get() != nullptr && plugin->MatchesName(name)) {
      return plugin.get();
    }
  }
  return nullptr;
}

bool CPluginManager::GetPluginIndex(const char* name, UInt16& id) {
  if (sCurManager == nullptr || name == nullptr) {
    return false;
  }
  UInt8 pascal[256];
  // Names longer than 255 characters are cut to fit the length byte before the exact comparison.
  const size_t length = std::min<size_t>(std::strlen(name), 255);
  pascal[0] = UInt8(length);
  std::memcpy(pascal + 1, name, length);
  IPlugin* plugin = sCurManager->NameToPlugin(pascal);
  if (plugin == nullptr) {
    return false;
  }
  id = plugin->GetID();
  return true;
}

IPlugin* CPluginManager::GetPlugin(UInt16 id) {
  CPluginManager* manager = sCurManager;
  return manager != nullptr ? manager->IDToPlugin(id) : nullptr;
}

UInt32 CPluginManager::CountPluginsWithAttributes(UInt16 bits) {
  CPluginManager* manager = sCurManager;
  // Unlike GetPlugin, this throws when no manager is current.
  ThrowIfNull_(manager);
  UInt32 count = 0;
  for (const IPluginPtr& plugin : manager->mPluginVector) {
    if (EnabledWithAttributes(*plugin, bits)) {
      ++count;
    }
  }
  return count;
}
