// The plug-in manager's operations for clients: contexts, the current client, packets,
// the plug-in column, applying, selecting and filtering.
#include "plugins/CPluginManager.h"

#include <algorithm>
#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"
#include "packets/CPacketBuffer.h"
#include "packets/Tkyr.h"
#include "plugins/CPluginClient.h"

namespace {

// A NUL-terminated text in a 256-byte buffer becomes a length-byte string in place.
void CToPascalInPlace(UInt8* text) {
  // Forcing the last byte to 0 caps strlen at 255, so the length always fits in the length byte.
  // For example, "abc" becomes the bytes 3, 'a', 'b', 'c'. memmove is needed because source and
  // destination overlap by one byte.
  text[255] = 0;
  const size_t length = std::strlen(reinterpret_cast<const char*>(text));
  std::memmove(text + 1, text, length);
  text[0] = UInt8(length);
}

}  // namespace

// Saves the manager's current client and installs the given one. The destructor restores the saved
// client at scope exit, so nested scopes unwind in order.
CPluginManager::StPluginClient::StPluginClient(CPluginClient* client, CPluginManager& manager)
    : mManager(manager), mSavedClient(manager.mCurrentClient) {
  manager.mCurrentClient = client;
}

CPluginManager::StPluginClient::~StPluginClient() { mManager.mCurrentClient = mSavedClient; }

CPluginClient* CPluginManager::GetCurrentClient() const {
  // Callers off the host thread get null instead of the client installed by StPluginClient.
  return OnHostThread() ? mCurrentClient : nullptr;
}

// Contexts are created lazily. The first call for a client and plug-in makes one with
// CreateContext and stores it in the client; later calls return the stored one. A null client
// throws before anything is created.
void* CPluginManager::GetContextFromClient(CPluginClient* client, IPlugin* plugin) {
  ThrowIfNull_(client);
  void* context = nullptr;
  if (!client->GetContextForPlugin(plugin, context)) {
    context = plugin->CreateContext();
    client->SetContextForPlugin(plugin, context);
  }
  return context;
}

// DoForEachPluginWithContext hands each plug-in and its context to the lambda, which forwards one
// message; the four methods below follow the same pattern.
void CPluginManager::ResetCounts(CPluginClient* client) {
  DoForEachPluginWithContext(client,
                             [](IPlugin* plugin, void* context) { plugin->Reset(context); });
}

void CPluginManager::UpdateSummary(CPluginClient* client) {
  DoForEachPluginWithContext(client,
                             [](IPlugin* plugin, void* context) { plugin->Summary(context); });
}

void CPluginManager::StartCapture(CPluginClient* client) {
  DoForEachPluginWithContext(client,
                             [](IPlugin* plugin, void* context) { plugin->StartCapture(context); });
}

void CPluginManager::StopCapture(CPluginClient* client) {
  DoForEachPluginWithContext(client,
                             [](IPlugin* plugin, void* context) { plugin->StopCapture(context); });
}

void CPluginManager::PacketsLoaded(CPluginClient* client) {
  DoForEachPluginWithContext(
      client, [](IPlugin* plugin, void* context) { plugin->PacketsLoaded(context); });
}

void CPluginManager::ProcessPacket(CPluginClient* client, CPacket* packet) {
  // Keeps client current for the whole loop, so GetCurrentClient returns it while the plug-ins
  // run.
  StPluginClient current(client, *this);
  for (size_t i = 0; i < mPluginVector.size(); ++i) {
    // Copying the counted pointer takes a share, which holds the plug-in alive through its calls
    // in this iteration.
    IPluginPtr plugin = mPluginVector[i];
    if (plugin.get() == nullptr) {
      ThrowNullPlugin();
    }
    UInt16 tierkey = 0;
    // WantsPacket sets tierkey to the matched Tierkey, or 0. Only wanting plug-ins get a context,
    // so others never have one created for this client here.
    if (plugin->WantsPacket(*packet, tierkey)) {
      plugin->ProcessPacket(GetContextFromClient(client, plugin.get()), packet, tierkey);
    }
  }
}

// The packet's metadata caches which plug-in gives its column text. kIDNone returns false at once.
// A valid ID asks that plug-in directly. kIDInvalid searches the Tierkey index and then the
// plug-ins with no Tierkey, caching the first that gives non-empty text.
bool CPluginManager::GetPluginPacketString(CPacketBuffer* buffer, SInt32 index, UInt8* text,
                                           CPluginClient& client) {
  SPacketMetaData* metaData = buffer->GetMetaData(index);
  if (metaData == nullptr || metaData->fPluginID == IPlugin::kIDNone) {
    return false;
  }
  CPacket packet = buffer->GetPacket(index, false);
  if (!packet.IsValid()) {
    SoftAssert_(packet.IsValid());
    return false;
  }
  const UInt16 packetTierkey = packet.GetTierkey();
  char* out = reinterpret_cast<char*>(text);

  // If the cached plug-in is gone or its column action is off, the cache is reset to kIDInvalid
  // and the search below runs.
  if (metaData->fPluginID != IPlugin::kIDInvalid) {
    IPlugin* plugin = IDToPlugin(metaData->fPluginID);
    if (plugin == nullptr ||
        (plugin->GetEnabledActions() & QuibPlugin::kPluginAction_Column) == 0) {
      metaData->fPluginID = IPlugin::kIDInvalid;
    } else {
      UInt16 tierkey = 0;
      if (!plugin->WantsPacket(packet, tierkey)) {
        SignalText_("Plugin didn't want packet!");
        return false;
      }
      plugin->GetPacketString(&packet, out, tierkey, GetContextFromClient(&client, plugin));
      CToPascalInPlace(text);
      // The cache is kept even when this text is empty; only the return value reports it.
      return text[0] != 0;
    }
  }

  // Plug-ins registered for the packet's protocol or an ancestor, nearest first.
  const size_t count = mIndexTierkeys.size();
  size_t position = 0;
  while (metaData->fPluginID == IPlugin::kIDInvalid && position < count) {
    // IsDescendentOfAnyArray takes an SInt16 count, so the slice is capped at 0x7FFF. found is
    // relative to position: with position 3 and found 2 the entry is 5, and the next round starts
    // at 6, so each entry is tried at most once.
    const SInt16 remaining = SInt16(std::min<size_t>(count - position, 0x7FFF));
    const SInt16 found =
        UTierkeyUtils::IsDescendentOfAnyArray(packetTierkey, &mIndexTierkeys[position], remaining);
    // No further matching entry ends the search.
    if (found < 0) {
      break;
    }
    const size_t entry = position + size_t(found);
    IPlugin* pPlugin = IDToPlugin(mIndexPluginIDs[entry]);
    ThrowIfNull_(pPlugin);
    UInt16 wanted = 0;
    // Error packets go only to plug-ins that asked for them.
    if (pPlugin->WantsPacket(packet, wanted)) {
      // Passes the index entry's Tierkey, not the one WantsPacket returned.
      pPlugin->GetPacketString(&packet, out, mIndexTierkeys[entry],
                               GetContextFromClient(&client, pPlugin));
      // Only a non-empty text sets the cache, which ends the loop through its condition. An empty
      // text moves on to the next match.
      if (out[0] != '\0') {
        CToPascalInPlace(text);
        metaData->fPluginID = mIndexPluginIDs[entry];
      }
    }
    position = entry + 1;
  }

  // Then the plug-ins that want every packet, in ID order.
  for (size_t i = 0; metaData->fPluginID == IPlugin::kIDInvalid && i < mNoTierkeyIDs.size(); ++i) {
    IPlugin* plugin = IDToPlugin(mNoTierkeyIDs[i]);
    if (plugin == nullptr) {
      SoftAssert_(plugin != nullptr);
      continue;
    }
    UInt16 wanted = 0;
    if (!plugin->WantsPacket(packet, wanted)) {
      continue;
    }
    // These plug-ins registered no Tierkey, so they are given 0.
    plugin->GetPacketString(&packet, out, 0, GetContextFromClient(&client, plugin));
    if (out[0] != '\0') {
      CToPascalInPlace(text);
      metaData->fPluginID = mNoTierkeyIDs[i];
    }
  }
  // Caching kIDNone makes later calls for this packet return false without searching.
  if (metaData->fPluginID == IPlugin::kIDInvalid) {
    metaData->fPluginID = IPlugin::kIDNone;
    return false;
  }
  return text[0] != 0;
}

std::string CPluginManager::GetPluginPacketString(CPacketBuffer* buffer, SInt32 index,
                                                  CPluginClient& client) {
  // The buffer is zeroed so an untouched text reads as empty. text[0] holds the length, and the
  // characters start at text + 1.
  UInt8 text[256] = {};
  if (!GetPluginPacketString(buffer, index, text, client)) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The plug-in is found by its length-byte name. If it is missing or has no enabled action, the
// method returns with applied 0 and no BeginApply. Otherwise BeginApply and EndApply bracket every
// packet.
void CPluginManager::ApplyPlugin(CPluginClient* client, UInt8* name, CPacketBuffer* buffer,
                                 SInt32 count, SInt32* indexes, UInt32& applied) {
  StPluginClient current(client, *this);
  applied = 0;
  IPlugin* plugin = FindPluginByName(name);
  if (plugin == nullptr || plugin->GetEnabledActions() == 0) {
    return;
  }
  void* context = GetContextFromClient(client, plugin);
  plugin->BeginApply(context);
  const bool givesText = (plugin->GetAttributes() & QuibPlugin::kPluginAttr_PacketText) != 0;
  for (SInt32 i = 0; i < count; ++i) {
    CPacket packet = buffer->GetPacket(indexes[i], false);
    SPacketMetaData* metaData = buffer->GetMetaData(indexes[i]);
    UInt16 tierkey = 0;
    // Packets that are invalid, unwanted or without metadata are skipped and not counted. So is
    // every packet when the plug-in lacks the PacketText attribute or the column action.
    if (!packet.IsValid() || !plugin->WantsPacket(packet, tierkey) || metaData == nullptr ||
        !givesText || (plugin->GetEnabledActions() & QuibPlugin::kPluginAction_Column) == 0) {
      continue;
    }
    if (!plugin->ApplyPacket(&packet, tierkey, context)) {
      continue;
    }
    char text[256];
    plugin->GetPacketString(&packet, text, tierkey, context);
    // A non-empty text caches this plug-in for the packet's column. applied still counts accepted
    // packets whose text is empty.
    if (text[0] != '\0') {
      metaData->fPluginID = plugin->GetID();
    }
    ++applied;
  }
  plugin->EndApply(context);
}

// The three select steps share the client's context. SelectPacket answers false for an unwanted
// packet without asking the plug-in.
bool CPluginManager::BeginSelect(CPluginClient* client, IPlugin* plugin) {
  return plugin->BeginSelect(GetContextFromClient(client, plugin));
}

bool CPluginManager::SelectPacket(CPluginClient* client, IPlugin* plugin, CPacket& packet) {
  UInt16 tierkey = 0;
  if (!plugin->WantsPacket(packet, tierkey)) {
    return false;
  }
  return plugin->SelectPacket(&packet, tierkey, GetContextFromClient(client, plugin));
}

SInt16 CPluginManager::EndSelect(CPluginClient* client, IPlugin* plugin) {
  return plugin->EndSelect(GetContextFromClient(client, plugin));
}

// Returns -1 for a null plug-in or an unwanted packet, leaving length untouched. The plug-in
// receives client itself, not a created context. returned starts as the packet's actual length,
// and the plug-in's answer is written back only when length is non-null.
SInt16 CPluginManager::Filter(IPlugin* plugin, CPluginClient* client, const CPacket& packet,
                              short* length) {
  UInt16 tierkey = 0;
  if (plugin == nullptr || !plugin->WantsPacket(packet, tierkey)) {
    return -1;
  }
  short returned = short(packet.GetActualLength());
  SInt16 answer = plugin->FilterPacket(packet, tierkey, client, returned);
  if (length != nullptr) {
    *length = returned;
  }
  return answer;
}
