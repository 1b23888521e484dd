// The host functions of the callback table. A callback learns who calls from the host's
// state: the current manager, its current client and the current plug-in. Nothing is
// thrown back into a plug-in: a failure inside a callback is logged and answered as a
// refusal.
#include "plugins/CPluginManager.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>

#include "foundation/ULog4Cpp.h"
#include "names/SNameTableEntry.h"
#include "packets/CPacket.h"
#include "packets/MediaSpec.h"
#include "packets/Tkyr.h"
#include "platform/powerplant/LException.h"
#include "plugins/CPlugin.h"
#include "plugins/CPluginClient.h"
#include "plugins/IPluginManagerUI.h"
#include "plugins/IPluginNameTable.h"
#include "plugins/IPluginPrefsStore.h"

namespace {

// Every callback in this file logs to this one category: the debug lines of LogStart and the
// callbacks, and the errors that Guarded catches.
log4cpp::Category* gPluginManagerCallbacksLog = &log4cpp::Category::getInstance("CPluginManagerCallbacks");

// The name buffer of callback 7 holds 63 characters and the NUL.
constexpr size_t kPluginNameCapacity = 64;

// Runs body and returns its result. SquelchExceptions_ closes the try with the handlers that log
// any exception at ERROR under the function's name, and control then falls through to return
// refusal. This is how a failure turns into the callback's refusal code instead of unwinding into
// the plug-in.
template <class Result, class Body>
Result Guarded(const char* function, Result refusal, Body body) {
  try {
    return body();
  }
  SquelchExceptions_(*gPluginManagerCallbacksLog, log4cpp::Priority::ERROR, function) return refusal;
}

// Checks isDebugEnabled first so that the callbacks cost nothing extra when debug logging is off.
void LogStart(const char* function) {
  if (gPluginManagerCallbacksLog->isDebugEnabled()) {
    gPluginManagerCallbacksLog->debug(function);
  }
}

}  // namespace

// Does not look at the current manager or the thread, so the prefs callbacks add their own
// host-thread test.
CPlugin* CPluginManager::GetCurrentPlugin() { return CPlugin::GetCurrentPlugin(); }

// Reads sCurManager once, so the thread test and the result use the same pointer. Callbacks that
// need the clients or the name table treat null (no manager, or a call from another thread) as a
// refusal.
CPluginManager* CPluginManager::HostManager() {
  CPluginManager* manager = sCurManager;
  return manager != nullptr && manager->OnHostThread() ? manager : nullptr;
}

// The name-table callbacks reject a class or type of 0 as unconvertible. For example,
// kPluginNameType_IPPort gives Port/IPPort, while any type not listed gives Null/Null and is
// refused.
void CPluginManager::QuibPluginTypeToMediaTypeAndClass(UInt8 pluginType, UInt8& specClass,
                                                       UInt8& specType) {
  switch (pluginType) {
    case QuibPlugin::kPluginNameType_Ethernet:
      specClass = kMediaSpecClass_Address;
      specType = kMediaSpecType_EthernetAddr;
      break;
    case QuibPlugin::kPluginNameType_AppleTalk:
      specClass = kMediaSpecClass_Address;
      specType = kMediaSpecType_AppleTalkAddr;
      break;
    case QuibPlugin::kPluginNameType_IP:
      specClass = kMediaSpecClass_Address;
      specType = kMediaSpecType_IPAddr;
      break;
    case QuibPlugin::kPluginNameType_DECnet:
      specClass = kMediaSpecClass_Address;
      specType = kMediaSpecType_DECnetAddr;
      break;
    case QuibPlugin::kPluginNameType_IPv6:
      specClass = kMediaSpecClass_Address;
      specType = kMediaSpecType_IPv6Addr;
      break;
    case QuibPlugin::kPluginNameType_IPPort:
      specClass = kMediaSpecClass_Port;
      specType = kMediaSpecType_IPPort;
      break;
    case QuibPlugin::kPluginNameType_Tierkey:
      specClass = kMediaSpecClass_Protocol;
      specType = kMediaSpecType_Tierkey;
      break;
    case QuibPlugin::kPluginNameType_NWPort:
      specClass = kMediaSpecClass_Port;
      specType = kMediaSpecType_NWPort;
      break;
    default:
      specClass = kMediaSpecClass_Null;
      specType = kMediaSpecType_Null;
      break;
  }
}

// Fills the table in place and hands the same reference back, so a caller can fill it and pass it
// on in one expression. Load sends the filled table to each plug-in with message 0.
QuibPlugin::QuibPlugCallbacks& CPluginManager::GetQuibPlugCallbacks(
    QuibPlugin::QuibPlugCallbacks& table) {
  table.mGetProtocolNameProc = &GetProtocolNameCallback;
  table.mGetProtocolLongNameProc = &GetProtocolLongNameCallback;
  table.mGetProtocolHierNameProc = &GetProtocolHierNameCallback;
  table.mGetProtocolParentProc = &GetProtocolParentCallback;
  table.mGetProtocolColorProc = &GetProtocolColorCallback;
  table.mIsDescendentOfProc = &IsDescendentOfCallback;
  table.mNotifyProc = &NotifyCallback;
  table.mLookupNameProc = &LookupNameCallback;
  table.mLookupEntryProc = &LookupEntryCallback;
  table.mAddNameEntryProc = &AddNameEntryCallback;
  table.mSendPacketProc = &SendPacketCallback;
  table.mSummaryGetEntryProc = &SummaryGetEntryCallback;
  table.mSummaryModifyEntryProc = &SummaryModifyEntryCallback;
  table.mPacketGetLayerProc = &PacketGetLayerCallback;
  table.mPrefsGetValueProc = &PrefsGetValueCallback;
  table.mPrefsSetValueProc = &PrefsSetValueCallback;
  table.mInsertPacketProc = &InsertPacketCallback;
  table.mSelectPacketsProc = &SelectPacketsCallback;
  table.mEventDispatchProc = &EventDispatchCallback;
  return table;
}

// This callback and the other protocol-query callbacks below only log and report 0. They never
// write the output argument, so the plug-in's buffer keeps whatever it held before the call.
SInt16 CPluginManager::GetProtocolNameCallback(UInt16, char*) {
  LogStart("GetProtocolNameCallback");
  return 0;
}

SInt16 CPluginManager::GetProtocolLongNameCallback(UInt16, char*) {
  LogStart("GetProtocolLongNameCallback");
  return 0;
}

SInt16 CPluginManager::GetProtocolHierNameCallback(UInt16, char*) {
  LogStart("GetProtocolHierNameCallback");
  return 0;
}

SInt16 CPluginManager::GetProtocolParentCallback(UInt16, UInt16*) {
  LogStart("GetProtocolParentCallback");
  return 0;
}

SInt16 CPluginManager::GetProtocolColorCallback(UInt16, UInt32*) {
  LogStart("GetProtocolColorCallback");
  return 0;
}

// A null list or a count of zero or less is refused with -1 before the utility is called. An
// exception from the utility also gives -1.
SInt16 CPluginManager::IsDescendentOfCallback(UInt16 tierkey, const UInt16* list, SInt16 count) {
  LogStart("IsDescendentOfCallback");
  if (list == nullptr || count <= 0) {
    return -1;
  }
  return Guarded<SInt16>("IsDescendentOfCallback", -1, [&] {
    return UTierkeyUtils::IsDescendentOfAnyArray(tierkey, list, count);
  });
}

SInt16 CPluginManager::NotifyCallback(void*, void*, UInt64, UInt8 severity, const char* shortText,
                                      const char* longText) {
  // Only the severity and the short text are logged; the long text is passed on to the client but
  // never logged.
  if (gPluginManagerCallbacksLog->isDebugEnabled()) {
    std::ostringstream text;
    text << "NotifyCallback"
         << " severity=" << int(severity)
         << " shortText=" << (shortText != nullptr ? shortText : "(null)");
    gPluginManagerCallbacksLog->debug(text.str());
  }
  return Guarded<SInt16>("NotifyCallback", -1, [&]() -> SInt16 {
    // Notifying needs four things: the host thread, a current client, a current plug-in, and
    // kPluginAction_Notify among that plug-in's enabled actions. Without any one of them the
    // answer is -1.
    CPluginManager* manager = HostManager();
    CPluginClient* client = manager != nullptr ? manager->GetCurrentClient() : nullptr;
    CPlugin* plugin = GetCurrentPlugin();
    if (client == nullptr || plugin == nullptr ||
        (plugin->GetEnabledActions() & QuibPlugin::kPluginAction_Notify) == 0) {
      return -1;
    }
    // The severity is capped at the plug-in's maximum. For example, a severity of 5 with a maximum
    // of 3 reaches the client as 3.
    client->HandleNotify(std::min(severity, plugin->GetMaxSeverity()), shortText, longText);
    return 0;
  });
}

SInt16 CPluginManager::LookupNameCallback(QuibPlugin::PluginNameTableEntry* entry) {
  LogStart("LookupNameCallback");
  return Guarded<SInt16>("LookupNameCallback", -1, [&]() -> SInt16 {
    if (entry == nullptr || entry->fAddress == nullptr || entry->fName == nullptr) {
      return -1;
    }
    UInt8 specClass = 0;
    UInt8 specType = 0;
    // Only the low byte of fType is kept when the type is converted.
    QuibPluginTypeToMediaTypeAndClass(UInt8(entry->fType), specClass, specType);
    CPluginManager* manager = HostManager();
    if (specClass == 0 || specType == 0 || manager == nullptr || manager->mNameTable == nullptr) {
      return -1;
    }
    CMediaSpec spec(specClass, specType, 0, entry->fAddress);
    // The buffer is zeroed, so a spec with no name gives an empty string. The cut at index 63
    // means that an 80-character name copies 63 characters plus the NUL, which is 64 bytes, the
    // capacity of fName.
    char name[256] = {};
    manager->mNameTable->SpecToName(spec, name);
    name[kPluginNameCapacity - 1] = '\0';
    std::memcpy(entry->fName, name, std::strlen(name) + 1);
    return 0;
  });
}

SInt16 CPluginManager::LookupEntryCallback(QuibPlugin::PluginNameTableEntry* entry) {
  LogStart("LookupEntryCallback");
  return Guarded<SInt16>("LookupEntryCallback", -1, [&]() -> SInt16 {
    if (entry == nullptr || entry->fAddress == nullptr || entry->fName == nullptr) {
      return -1;
    }
    UInt8 specClass = 0;
    UInt8 specType = 0;
    QuibPluginTypeToMediaTypeAndClass(UInt8(entry->fType), specClass, specType);
    CPluginManager* manager = HostManager();
    if (specClass == 0 || specType == 0 || manager == nullptr || manager->mNameTable == nullptr) {
      return -1;
    }
    CMediaSpec spec;
    // Only a result of exactly 1 from NameToSpec counts as found; every other result is refused.
    if (manager->mNameTable->NameToSpec(entry->fName, specType, spec) != 1) {
      return -1;
    }
    // Copies as many bytes as the spec's data length for its type. The plug-in's fAddress must
    // hold that many bytes.
    std::memcpy(entry->fAddress, spec.fData, spec.GetDataLength());
    return 0;
  });
}

SInt16 CPluginManager::AddNameEntryCallback(const QuibPlugin::PluginNameTableEntry* entry,
                                            UInt16 flags) {
  LogStart("AddNameEntryCallback");
  return Guarded<SInt16>("AddNameEntryCallback", -1, [&]() -> SInt16 {
    if (entry == nullptr || entry->fAddress == nullptr) {
      return -1;
    }
    UInt8 specClass = 0;
    UInt8 specType = 0;
    QuibPluginTypeToMediaTypeAndClass(UInt8(entry->fType), specClass, specType);
    CPluginManager* manager = HostManager();
    if (specClass == 0 || specType == 0 || manager == nullptr || manager->mNameTable == nullptr) {
      return -1;
    }
    IPluginNameTable& table = *manager->mNameTable;
    SNameTableEntry nameEntry;
    nameEntry.fSpec = CMediaSpec(specClass, specType, 0, entry->fAddress);
    // Zeroing the field and copying at most one byte less than its size keeps the name
    // NUL-terminated. A null fName gives an empty name.
    std::memset(nameEntry.fName, 0, sizeof nameEntry.fName);
    if (entry->fName != nullptr) {
      std::strncpy(nameEntry.fName, entry->fName, sizeof nameEntry.fName - 1);
    }
    nameEntry.fColor = table.GenerateAutoColor(nameEntry.fSpec);
    // The current time is cut to 32 bits and used as both the modification and last-use date.
    const UInt32 now = UInt32(std::time(nullptr));
    nameEntry.fModDate = now;
    nameEntry.fUsedDate = now;
    nameEntry.fNodeType = 0;
    nameEntry.fResolveType = kResolveType_Plugin;
    nameEntry.fGroup = kNoGroup;
    nameEntry.fFlags = 0;
    // A group is set only for a non-empty group string. It is looked up by name and created when
    // missing.
    if (entry->fGroup != nullptr && entry->fGroup[0] != '\0') {
      // With no sub-table for the class, the soft assert reports the problem and the entry is
      // still added, with kNoGroup.
      if (!table.HasSubTable(specClass)) {
        SoftAssert_(table.HasSubTable(specClass));
      } else {
        UInt8 group = table.GroupNameToIndex(specClass, entry->fGroup);
        if (group == kNoGroup) {
          group = table.AddGroup(specClass, entry->fGroup);
        }
        nameEntry.fGroup = group;
      }
    }
    // The four flag bits map in order to AddEntry's four switches. AddEntry's outcome is not
    // checked, so the callback always reports 0 once it gets this far.
    table.AddEntry(nameEntry, (flags & QuibPlugin::kPluginAddName_ReplaceSameName) != 0,
                   (flags & QuibPlugin::kPluginAddName_AllowDuplicateName) != 0,
                   (flags & QuibPlugin::kPluginAddName_ReplaceSameAddress) != 0,
                   (flags & QuibPlugin::kPluginAddName_AddNew) != 0);
    return 0;
  });
}

// Nothing is sent; 0 is reported for every packet.
SInt16 CPluginManager::SendPacketCallback(const UInt8*, UInt16) {
  LogStart("SendPacketCallback");
  return 0;
}

SInt16 CPluginManager::SummaryGetEntryCallback(void*, void*, const char* label, const char* group,
                                               UInt32* type, void** value, UInt8* extra) {
  LogStart("SummaryGetEntryCallback");
  // This callback uses 0 as its refusal, not -1. It returns 1 only when the client supplied the
  // entry, and 0 when there is no client, when the client declines, or when an exception is
  // thrown.
  return Guarded<SInt16>("SummaryGetEntryCallback", 0, [&]() -> SInt16 {
    CPluginManager* manager = HostManager();
    CPluginClient* client = manager != nullptr ? manager->GetCurrentClient() : nullptr;
    if (client == nullptr) {
      return 0;
    }
    return client->HandleSummaryGetEntry(label, group, type, value, extra) ? 1 : 0;
  });
}

SInt16 CPluginManager::SummaryModifyEntryCallback(void*, void*, const char* label,
                                                  const char* group, UInt32 type, void* value) {
  // Unlike the other callbacks it logs no start line. It returns the client's own answer, or -1
  // when there is no client or an exception is thrown.
  return Guarded<SInt16>("SummaryModifyEntryCallback", -1, [&]() -> SInt16 {
    CPluginManager* manager = HostManager();
    CPluginClient* client = manager != nullptr ? manager->GetCurrentClient() : nullptr;
    if (client == nullptr) {
      return -1;
    }
    return client->HandleSummaryModifyEntry(label, group, type, value);
  });
}

const UInt8* CPluginManager::PacketGetLayerCallback(UInt8 layerType, UInt8 mediaType,
                                                    UInt8 physMedium,
                                                    const QuibPlugin::PluginPacket* record,
                                                    const UInt8* bytes, UInt16* length) {
  if (gPluginManagerCallbacksLog->isDebugEnabled()) {
    std::ostringstream text;
    text << "PacketGetLayerCallback"
         << " inLayerType=" << int(layerType) << " inMediaType=" << int(mediaType)
         << " inPhysMedium=" << int(physMedium);
    gPluginManagerCallbacksLog->debug(text.str());
  }
  // The null checks come before the packet is built, since the packet would otherwise wrap null
  // pointers.
  if (record == nullptr || bytes == nullptr || length == nullptr) {
    return nullptr;
  }
  return Guarded<const UInt8*>("PacketGetLayerCallback", nullptr, [&]() -> const UInt8* {
    // The packet only points at the caller's record and bytes.
    CPacket packet(mediaType, physMedium,
                   const_cast<QuibPacket7*>(reinterpret_cast<const QuibPacket7*>(record)),
                   const_cast<UInt8*>(bytes), false, 0, nullptr);
    // Each getter writes the layer length into length. An unknown layer type returns null and
    // leaves length untouched.
    switch (layerType) {
      case QuibPlugin::kPluginLayer_Physical:
        return packet.GetPhysicalLayer(length);
      case QuibPlugin::kPluginLayer_IPHeader:
        return packet.GetIPHeaderStart(length);
      case QuibPlugin::kPluginLayer_UDPHeader:
        return packet.GetUDPHeaderStart(length);
      case QuibPlugin::kPluginLayer_TCPHeader:
        return packet.GetTCPHeaderStart(length);
      case QuibPlugin::kPluginLayer_ICMPHeader:
        return packet.GetICMPHeaderStart(length);
      case QuibPlugin::kPluginLayer_Network:
        return packet.GetNetworkLayer(length);
      case QuibPlugin::kPluginLayer_IPData:
        return packet.GetIPDataStart(length);
      case QuibPlugin::kPluginLayer_UDPData:
        return packet.GetUDPDataStart(length);
      case QuibPlugin::kPluginLayer_TCPData:
        return packet.GetTCPDataStart(length);
      case QuibPlugin::kPluginLayer_ICMPData:
        return packet.GetICMPDataStart(length);
      default:
        return nullptr;
    }
  });
}

SInt16 CPluginManager::PrefsGetValueCallback(void*, void*, const char* key, void* value,
                                             UInt32* size) {
  LogStart("PrefsGetValueCallback");
  return Guarded<SInt16>("PrefsGetValueCallback", -1, [&]() -> SInt16 {
    CPlugin* plugin = GetCurrentPlugin();
    IPluginPrefsStore* store = IPluginPrefsStore::GetPrefsFile();
    // Unlike HostManager, this test lets the call through when no manager exists at all. It
    // refuses only a call made off the current manager's thread.
    if (key == nullptr || size == nullptr || plugin == nullptr || store == nullptr ||
        (sCurManager != nullptr && !sCurManager->OnHostThread())) {
      return -1;
    }
    // Keys are kept apart per plug-in. For example, a plug-in named Foo asking for Color reads the
    // key "Foo\Color".
    const std::string fullKey = plugin->GetName() + "\\" + key;
    // On entry *size holds the capacity of the caller's buffer; on return it holds the stored
    // size.
    const UInt32 capacity = *size;
    UInt32 storedSize = 0;
    const void* data = nullptr;
    if (!store->GetValueByKey(fullKey.c_str(), storedSize, data)) {
      *size = 0;
      return -1;
    }
    *size = storedSize;
    // A null value makes the call a size query: it returns 0 with *size set and copies nothing.
    // For example, with 12 bytes stored and a capacity of 8, *size becomes 12, the result is -1
    // and nothing is copied.
    if (value != nullptr) {
      // Never more than the caller's buffer holds; *size tells how much is needed.
      if (storedSize > capacity) {
        return -1;
      }
      if (storedSize != 0) {
        std::memcpy(value, data, storedSize);
      }
    }
    return 0;
  });
}

SInt16 CPluginManager::PrefsSetValueCallback(void*, void*, const char* key, const void* value,
                                             UInt32 size) {
  LogStart("PrefsSetValueCallback");
  return Guarded<SInt16>("PrefsSetValueCallback", -1, [&]() -> SInt16 {
    CPlugin* plugin = GetCurrentPlugin();
    IPluginPrefsStore* store = IPluginPrefsStore::GetPrefsFile();
    if (key == nullptr || value == nullptr || plugin == nullptr || store == nullptr ||
        (sCurManager != nullptr && !sCurManager->OnHostThread())) {
      return -1;
    }
    // Uses the same "name\key" form as PrefsGetValueCallback, so a value set here is read back
    // there. The store's handling of the write is not checked, and the callback always reports 0
    // once it gets this far.
    const std::string fullKey = plugin->GetName() + "\\" + key;
    store->SetValueByKey(fullKey.c_str(), size, value);
    return 0;
  });
}

// Neither callback inserts or selects anything; both report 0.
SInt16 CPluginManager::InsertPacketCallback(void*, void*, const QuibPlugin::PluginPacket*,
                                            const UInt8*, UInt8, UInt8, UInt32) {
  LogStart("InsertPacketCallback");
  return 0;
}

SInt16 CPluginManager::SelectPacketsCallback(void*, void*, UInt32, UInt64*, UInt32) {
  LogStart("SelectPacketsCallback");
  return 0;
}

void CPluginManager::EventDispatchCallback(const EventRecord* event) {
  LogStart("EventDispatchCallback");
  // A null event, or a call made off the current manager's thread, is dropped without any report.
  // When no manager exists, the event is still dispatched.
  if (event == nullptr || (sCurManager != nullptr && !sCurManager->OnHostThread())) {
    return;
  }
  // The int result is only there to satisfy Guarded and is discarded. An exception from the user
  // interface is logged and not passed back to the plug-in.
  Guarded<int>("EventDispatchCallback", 0, [&] {
    IPluginManagerUI::Get().DispatchEvent(*event);
    return 0;
  });
}
