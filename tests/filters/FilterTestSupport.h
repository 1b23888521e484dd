// Shared pieces of the filter tests: packets over their own bytes, log capture, and
// doubles of the plug-in host, the preferences store and the filter user interface.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include "filters/CErrorFilterNode.h"
#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/IFilterManagerUI.h"
#include "filters/IFilterPluginHost.h"
#include "filters/IFilterPrefsStore.h"
#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LListener.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/packets/FrameBuilder.h"
#include "tests/packets/TestTables.h"

namespace filtertest {

using frames::Bytes;

constexpr UInt16 kClassify = 0xFFFF;

// A packet that owns a copy of its record and bytes. The bytes are the frame followed by
// the 4 bytes that stand for the frame check sequence, as captured packets have them.
struct PacketSpec {
  Bytes frame;
  UInt8 flags = 0;
  UInt8 mediaType = kMediaType_Ethernet;
  UInt16 tierkey = kClassify;  // kClassify: from the protocol tables
  UInt16 slice = 0;
  bool addFCS = true;
};

inline CPacket MakePacket(const PacketSpec& spec) {
  Bytes bytes = spec.frame;
  if (spec.addFCS) {
    bytes.insert(bytes.end(), 4, 0);
  }
  std::vector<UInt8> block(16 + bytes.size());
  auto* record = reinterpret_cast<QuibPacket7*>(block.data());
  record->fTierkey = spec.tierkey != kClassify
                         ? spec.tierkey
                         : UTierkeyUtils::GetPacketTierkey(spec.mediaType, kPhysMedium_Native,
                                                           bytes.data(), UInt16(bytes.size()));
  record->fPacketLength = UInt16(bytes.size());
  record->fSliceLength = spec.slice;
  record->fFlags = spec.flags;
  record->fStatus = 0;
  record->fTimeStamp = 0;
  if (!bytes.empty()) {
    std::memcpy(block.data() + 16, bytes.data(), bytes.size());
  }
  return CPacket(spec.mediaType, kPhysMedium_Native, record, nullptr, true, 0, nullptr);
}

inline CPacket MakePacket(const Bytes& frame) {
  PacketSpec spec;
  spec.frame = frame;
  return MakePacket(spec);
}

// The lines one category writes while the capture lives; failed checks (the "PowerPlant"
// category) are logged meanwhile.
class LogCapture {
 public:
  explicit LogCapture(const std::string& name = "PowerPlant")
      : mCategory(log4cpp::Category::getInstance(name)),
        mAppender(new log4cpp::StringQueueAppender("filtertest-" + name)),
        mSignal(UDebugging::GetDebugSignal()),
        mThrow(UDebugging::GetDebugThrow()),
        mPriority(mCategory.getPriority()) {
    mCategory.addAppender(mAppender);
    mCategory.setPriority(log4cpp::Priority::DEBUG);
    UDebugging::SetDebugSignal(debugAction_Alert);
    UDebugging::SetDebugThrow(debugAction_Alert);
  }
  ~LogCapture() {
    mCategory.removeAppender(mAppender);
    mCategory.setPriority(mPriority);
    UDebugging::SetDebugSignal(mSignal);
    UDebugging::SetDebugThrow(mThrow);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() {
    std::string text;
    auto& queue = mAppender->getQueue();
    while (!queue.empty()) {
      text += queue.front();
      queue.pop();
    }
    mSeen += text;
    return mSeen;
  }
  bool Contains(const std::string& part) { return Text().find(part) != std::string::npos; }
  int Count(const std::string& part) {
    const std::string text = Text();
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

 private:
  log4cpp::Category& mCategory;
  log4cpp::StringQueueAppender* mAppender;
  EDebugAction mSignal;
  EDebugAction mThrow;
  log4cpp::Priority::Value mPriority;
  std::string mSeen;
};

// Plug-ins by name and ID; each answers with a function of the packet.
class FakePluginHost : public IFilterPluginHost {
 public:
  struct Plugin {
    std::string name;
    std::function<long(const CPacket&, short*)> filter;
  };

  FakePluginHost() { IFilterPluginHost::SetCurrent(this); }
  ~FakePluginHost() override { IFilterPluginHost::SetCurrent(nullptr); }

  void Add(UInt16 id, std::string name, std::function<long(const CPacket&, short*)> filter) {
    mPlugins[id] = Plugin{std::move(name), std::move(filter)};
  }

  bool GetPluginIndex(const char* name, UInt16& outID) override {
    for (auto& [id, plugin] : mPlugins) {
      if (plugin.name == name) {
        outID = id;
        return true;
      }
    }
    return false;
  }
  IPlugin* GetPlugin(UInt16 id) override {
    auto it = mPlugins.find(id);
    return it != mPlugins.end() ? reinterpret_cast<IPlugin*>(&it->second) : nullptr;
  }
  long Filter(IPlugin* plugin, CPluginClient* client, const CPacket& packet, short* slice) override {
    lastClient = client;
    ++calls;
    return reinterpret_cast<Plugin*>(plugin)->filter(packet, slice);
  }

  CPluginClient* lastClient = nullptr;
  int calls = 0;

 private:
  std::map<UInt16, Plugin> mPlugins;
};

// Typed blocks in memory.
class FakePrefs : public IFilterPrefsStore {
 public:
  FakePrefs() { IFilterPrefsStore::SetPrefsFile(this); }
  ~FakePrefs() override { IFilterPrefsStore::SetPrefsFile(nullptr); }

  void ReadPreferences(ResType type, SInt16 id, Handle& outData) override {
    auto it = blocks.find({type, id});
    if (it == blocks.end()) {
      LException::Throw(resNotFound);
    }
    outData = NewHandle(Size(it->second.size()));
    if (!it->second.empty()) {
      std::memcpy(*outData, it->second.data(), it->second.size());
    }
  }
  void WritePreferences(ResType type, SInt16 id, Handle data) override {
    const Size n = GetHandleSize(data);
    blocks[{type, id}].assign(reinterpret_cast<UInt8*>(*data), reinterpret_cast<UInt8*>(*data) + n);
  }

  std::map<std::pair<ResType, SInt16>, std::vector<UInt8>> blocks;
};

// Records alerts and answers them, the dialog and the file choosers from scripts.
// It is the installed reporter too, for the alerts the manager raises through UReporter.
class FakeUI : public IFilterManagerUI, public IReporter {
 public:
  FakeUI() : mOuterReporter(UReporter::Install(this)) { CFilterManager::SetUserInterface(this); }
  ~FakeUI() override {
    CFilterManager::SetUserInterface(nullptr);
    UReporter::Install(mOuterReporter);
  }

  SInt32 Alert(short alertID, const unsigned char* message, short, short) override {
    alerts.push_back({alertID, message != nullptr ? std::string(reinterpret_cast<const char*>(message + 1), message[0])
                                                  : std::string()});
    return SInt32(alertAnswer);
  }
  long RunFilterDialog(CFilterManager&, CFilter& workingCopy, CNameTable*) override {
    ++dialogs;
    dialogFilterID = workingCopy.GetID();
    if (editDialog) editDialog(workingCopy);
    return dialogAnswer;
  }
  void ShowFilterWindow(CFilterManager&) override { ++windowShown; }
  void ObeyFilterListCommand(CommandT command, void*) override { listCommands.push_back(command); }
  void ClearFilterListSelection() override { ++selectionCleared; }
  bool AskOpenFilterFile(FSSpec&) override { return false; }
  bool AskSaveFilterFile(FSSpec& spec, bool&) override {
    if (!saveAs) return false;
    spec = *saveAs;
    return true;
  }

  struct ShownAlert {
    SInt16 id;
    std::string text;
  };
  std::vector<ShownAlert> alerts;
  long alertAnswer = msg_OK;
  long dialogAnswer = msg_Cancel;
  std::function<void(CFilter&)> editDialog;
  std::optional<FSSpec> saveAs;  // the file the save command is given
  FILTER_ID dialogFilterID = 0;
  int dialogs = 0;
  int windowShown = 0;
  int selectionCleared = 0;
  std::vector<CommandT> listCommands;

 private:
  IReporter* mOuterReporter;
};

}  // namespace filtertest

namespace filtertest {

// Records every message of the broadcasters it listens to.
class MessageRecorder : public LListener {
 public:
  void ListenToMessage(MessageT message, void* param) override {
    messages.push_back({message, param});
    if (message == kMsg_FilterRemoveRequest && param != nullptr) {
      auto* query = static_cast<SFilterUseQuery*>(param);
      if (setInUse) query->inUse = 1;
      if (setLocked) query->locked = 1;
    }
  }
  int Count(MessageT message) const {
    int n = 0;
    for (const auto& m : messages) n += m.first == message;
    return n;
  }
  std::vector<std::pair<MessageT, void*>> messages;
  bool setInUse = false;
  bool setLocked = false;
};

// An error node that matches packets with any of the flags.
inline CFilterNode* ErrorNode(UInt8 mask) {
  auto* node = new CErrorFilterNode;
  node->SetData(mask);
  return node;
}

// Owns a node tree, with its OR chain.
struct TreeDeleter {
  void operator()(CFilterNode* n) const {
    if (n != nullptr) n->DeleteNodeTree(true);
  }
};
using Tree = std::unique_ptr<CFilterNode, TreeDeleter>;

}  // namespace filtertest
