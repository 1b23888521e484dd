// The plug-in host: finds the plug-in bundles of a folder, loads them, keeps the user's
// settings for each, indexes them by protocol for the packet list, calls them on behalf
// of clients, and gives them the host functions of the callback table. One manager
// exists per application; the one constructed last is current.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "filters/IFilterPluginHost.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/toolbox/MacTypes.h"
#include "plugins/IPlugin.h"
#include "plugins/QuibPlugin.h"
#include "stats/IStatPluginHost.h"

class CPacket;
class CPacketBuffer;
class CPlugin;
class CPluginClient;
class IPluginNameTable;
class IPluginPrefsStore;

// The statistics engine reaches the manager as its plug-in host; the filters reach the
// current manager through the filter host it installs.
class CPluginManager : public LBroadcaster, public IStatPluginHost {
 public:
  using PluginVector = std::vector<IPluginPtr>;

  // The per-plug-in settings in the preferences store: 36-byte records.
  static constexpr ResType kSettingsType = 'PrmP';
  static constexpr SInt16 kSettingsID = 128;
  static constexpr UInt32 kSettingsRecordSize = 36;
  // Characters of a name a settings record holds.
  static constexpr UInt8 kSettingsNameLength = 31;
  // Broadcast after the user confirmed the settings dialog.
  static constexpr MessageT msg_PluginSettingsChanged = FOUR_CHAR_CODE("PlgS");

  // The name table may be null; a null store is the null-pointer failure "inPrefsFile".
  // Installs the filter host (IFilterPluginHost) that answers for the current manager.
  CPluginManager(IPluginNameTable* inNameTable, IPluginPrefsStore* inPrefsFile);
  // Sends no messages (that is UnloadPlugins' job). The filter host goes with the last
  // current manager.
  ~CPluginManager() override;
  CPluginManager(const CPluginManager&) = delete;
  CPluginManager& operator=(const CPluginManager&) = delete;

  // Loads the folder's plug-ins; always 0, failures of the folder are thrown. A plug-in
  // that fails to load is left out, with a log line and an alert. The loaded ones go to
  // the plug-ins menu of the installed user interface (IPluginManagerUI).
  SInt16 LoadPlugins(const CFURLRef& folder);
  // Saves the settings, then sends WritePrefs and Unload to each plug-in and lets go of
  // them.
  void UnloadPlugins();
  // The settings dialog (PPob 5010) of the installed user interface, modal: the plug-ins
  // take its settings on OK, and msg_PluginSettingsChanged is broadcast.
  void DoSettings();

  // The steps of loading, each usable alone.
  // A new array (the caller releases it) of the folder's ".svp" bundles of type 'SVxm'
  // and creator 'zkSV'.
  static CFArrayRef FindPlugins(const CFURLRef& folder);
  // One new plug-in per bundle, IDs 0, 1, 2 ... in array order.
  static PluginVector PluginFactory(CFArrayRef inArray);
  // Message 0 with the host's callback table to each, in order; failures propagate.
  static void Load(PluginVector& plugins);
  // WritePrefs and Unload to each, in order; a failure of one is logged and the next one
  // still unloads.
  static void Unload(PluginVector& plugins);
  static void ReadPrefs(PluginVector& plugins);
  // Fills the 19 entries and returns the table.
  static QuibPlugin::QuibPlugCallbacks& GetQuibPlugCallbacks(QuibPlugin::QuibPlugCallbacks& table);

  // Applies the stored settings and sends ReadPrefs; failures are swallowed.
  void LoadPrefs();
  // Stores the settings of the loaded plug-ins; failures are swallowed.
  void SavePrefs();
  // The Tierkey index: every registered Tierkey with its plug-in, deepest protocol first,
  // and the plug-ins that registered none.
  void BuildTierkeyArray(PluginVector& plugins);
  // In ID order, every enabled plug-in whose attributes include all the required bits.
  PluginVector PluginsWithAttributes(UInt16 inReqAttributes) const;

  // The plug-in at that position, or null; takes no owner (safe on the replay task).
  IPlugin* IDToPlugin(UInt16 id) const;
  // The first plug-in whose length-byte name matches, or null.
  IPlugin* NameToPlugin(const UInt8* name) const;
  IPlugin* FindPluginByName(const UInt8* name) const { return NameToPlugin(name); }
  // Of the current manager: true with the ID of the plug-in of that name.
  static bool GetPluginIndex(const char* name, UInt16& id);
  static IPlugin* GetPlugin(UInt16 id);
  // Enabled plug-ins of the current manager whose attributes include all the bits.
  static UInt32 CountPluginsWithAttributes(UInt16 bits);
  const PluginVector& GetPluginVector() const { return mPluginVector; }
  static CPluginManager* GetCurManager() { return sCurManager; }
  static CPluginManager* GetPluginManager() { return sCurManager; }

  // The Tierkey index as built (for the packet list and its tests).
  const std::vector<UInt16>& GetIndexTierkeys() const { return mIndexTierkeys; }
  const std::vector<UInt16>& GetIndexPluginIDs() const { return mIndexPluginIDs; }
  const std::vector<UInt16>& GetPluginsWithoutTierkeys() const { return mNoTierkeyIDs; }

  // ---- Dispatch for clients ----

  // Makes a client current for its scope and puts the earlier one back after it.
  class StPluginClient {
   public:
    StPluginClient(CPluginClient* client, CPluginManager& manager);
    ~StPluginClient();
    StPluginClient(const StPluginClient&) = delete;
    StPluginClient& operator=(const StPluginClient&) = delete;

   private:
    CPluginManager& mManager;
    CPluginClient* mSavedClient;
  };

  // The client on whose behalf plug-ins are being called, seen from the host's thread;
  // null outside such calls and on every other thread.
  CPluginClient* GetCurrentClient() const;

  // The client's context for the plug-in, asked of the plug-in (message 4) the first
  // time and kept by the client.
  void* GetContextFromClient(CPluginClient* client, IPlugin* plugin);

  // With the client current, F(plugin, context) for every plug-in in ID order.
  template <class F>
  void DoForEachPluginWithContext(CPluginClient* client, F function);

  void ResetCounts(CPluginClient* client) override;
  void UpdateSummary(CPluginClient* client) override;
  void StartCapture(CPluginClient* client) override;
  void StopCapture(CPluginClient* client) override;
  void PacketsLoaded(CPluginClient* client);
  // Message 6 to every plug-in that wants the packet.
  void ProcessPacket(CPluginClient* client, CPacket* packet) override;

  // The plug-in column text of a packet as a length-byte string in text (256 bytes);
  // true when it is not empty. Caches the plug-in that gave it in the packet's metadata.
  bool GetPluginPacketString(CPacketBuffer* buffer, SInt32 index, UInt8* text,
                             CPluginClient& client);
  std::string GetPluginPacketString(CPacketBuffer* buffer, SInt32 index, CPluginClient& client);
  // Runs the plug-in named by the length-byte name over the listed packets; applied
  // counts the packets it accepted.
  void ApplyPlugin(CPluginClient* client, UInt8* name, CPacketBuffer* buffer, SInt32 count,
                   SInt32* indexes, UInt32& applied);
  bool BeginSelect(CPluginClient* client, IPlugin* plugin);
  bool SelectPacket(CPluginClient* client, IPlugin* plugin, CPacket& packet);
  SInt16 EndSelect(CPluginClient* client, IPlugin* plugin);
  // -1 when the plug-in does not want the packet, else its filter answer (0: match);
  // length receives the slice length it hands back. Safe on the replay task.
  static SInt16 Filter(IPlugin* plugin, CPluginClient* client, const CPacket& packet,
                       short* length);

  // ---- Host callbacks ----

  // The plug-in whose message the calling thread is handling, or null.
  static CPlugin* GetCurrentPlugin();
  // Name type of the call interface to class and type of a CMediaSpec; 0 and
  // 0 for a type without conversion.
  static void QuibPluginTypeToMediaTypeAndClass(UInt8 pluginType, UInt8& specClass,
                                                UInt8& specType);

  static SInt16 GetProtocolNameCallback(UInt16 tierkey, char* text);
  static SInt16 GetProtocolLongNameCallback(UInt16 tierkey, char* text);
  static SInt16 GetProtocolHierNameCallback(UInt16 tierkey, char* text);
  static SInt16 GetProtocolParentCallback(UInt16 tierkey, UInt16* parent);
  static SInt16 GetProtocolColorCallback(UInt16 tierkey, UInt32* colour);
  static SInt16 IsDescendentOfCallback(UInt16 tierkey, const UInt16* list, SInt16 count);
  static SInt16 NotifyCallback(void*, void*, UInt64, UInt8 severity, const char* shortText,
                               const char* longText);
  static SInt16 LookupNameCallback(QuibPlugin::PluginNameTableEntry* entry);
  static SInt16 LookupEntryCallback(QuibPlugin::PluginNameTableEntry* entry);
  static SInt16 AddNameEntryCallback(const QuibPlugin::PluginNameTableEntry* entry, UInt16 flags);
  static SInt16 SendPacketCallback(const UInt8* bytes, UInt16 length);
  static SInt16 SummaryGetEntryCallback(void*, void*, const char* label, const char* group,
                                        UInt32* type, void** value, UInt8* extra);
  static SInt16 SummaryModifyEntryCallback(void*, void*, const char* label, const char* group,
                                           UInt32 type, void* value);
  static const UInt8* PacketGetLayerCallback(UInt8 layerType, UInt8 mediaType, UInt8 physMedium,
                                             const QuibPlugin::PluginPacket* record,
                                             const UInt8* bytes, UInt16* length);
  static SInt16 PrefsGetValueCallback(void*, void*, const char* key, void* value, UInt32* size);
  static SInt16 PrefsSetValueCallback(void*, void*, const char* key, const void* value,
                                      UInt32 size);
  static SInt16 InsertPacketCallback(void*, void*, const QuibPlugin::PluginPacket*, const UInt8*,
                                     UInt8, UInt8, UInt32);
  static SInt16 SelectPacketsCallback(void*, void*, UInt32, UInt64*, UInt32);
  static void EventDispatchCallback(const EventRecord* event);

 private:
  // True on the thread that made the manager: the only one that may reach the clients,
  // the name table and the preferences store.
  bool OnHostThread() const { return std::this_thread::get_id() == mHostThread; }
  // The current manager when the call comes from its thread, else null.
  static CPluginManager* HostManager();
  // The plug-in of a settings record whose name was cut to the field's 31 characters.
  IPlugin* FindPluginByCutName(const UInt8* name) const;
  void ClearTierkeyIndex();
  // Enabled and has every bit of inReqAttributes.
  static bool EnabledWithAttributes(const IPlugin& plugin, UInt16 inReqAttributes);
  // The null-pointer failure "plugin".
  [[noreturn]] static void ThrowNullPlugin();

  PluginVector mPluginVector;
  CPluginClient* mCurrentClient = nullptr;
  IPluginNameTable* mNameTable;
  std::vector<UInt16> mIndexTierkeys;
  std::vector<UInt16> mIndexPluginIDs;
  std::vector<UInt16> mNoTierkeyIDs;
  IPluginPrefsStore* mPrefsFile;
  std::thread::id mHostThread;

  static CPluginManager* sCurManager;
};

template <class F>
void CPluginManager::DoForEachPluginWithContext(CPluginClient* client, F function) {
  StPluginClient current(client, *this);
  // By position: a plug-in that lets events run may cause plug-ins to be loaded again.
  for (size_t i = 0; i < mPluginVector.size(); ++i) {
    IPluginPtr plugin = mPluginVector[i];
    if (plugin.get() == nullptr) {
      ThrowNullPlugin();
    }
    function(plugin.get(), GetContextFromClient(client, plugin.get()));
  }
}
