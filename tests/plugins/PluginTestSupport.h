// Test support of the plug-in host: bundle trees of probe plug-ins, an in-memory
// preferences store, a recording client, a name table, a packet buffer, frames and a
// recording user interface.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/StCFObject.h"
#include "foundation/UFileLocator.h"
#include "packets/CPacket.h"
#include "packets/CPacketBuffer.h"
#include "packets/Tkyr.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/powerplant/PPEvents.h"
#include "plugins/CPluginClient.h"
#include "plugins/CPluginManager.h"
#include "plugins/IPluginManagerUI.h"
#include "plugins/IPluginNameTable.h"
#include "plugins/IPluginPrefsStore.h"
#include "ui/UAlertUtilsTesting.h"
#include "tests/plugins/probe/ProbeState.h"

namespace plugtest {

namespace fs = std::filesystem;

inline std::string FourCC(UInt32 code) {
  return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// A bundle tree X.app/Contents with a Plugins folder, made the main bundle for the life
// of the fixture. Probe plug-ins are copies of the probe's shared object, so each has
// state of its own.
class BundleTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/plugins-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mRoot = pattern;
    mContents = mRoot + "/X.app/Contents";
    fs::create_directories(mContents + "/MacOS");
    fs::create_directories(PluginsFolder());
    std::ofstream(mContents + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleExecutable</key><string>X</string></dict></plist>\n";
    SkelvarSetMainBundlePath((mRoot + "/X.app").c_str());
    mAlerts = std::make_unique<StAlertScript>();
  }
  void TearDown() override {
    mAlerts.reset();
    SkelvarSetMainBundlePath(nullptr);
    for (CFBundleRef bundle : mBundles) {
      CFRelease(bundle);
    }
    fs::remove_all(mRoot);
  }

  std::string PluginsFolder() const { return mContents + "/Plugins"; }

  // A bundle Name.svp in the folder holding a copy of the shared object at code (none
  // when code is empty: the executable the bundle names is missing). Returns its path.
  std::string AddBundle(const std::string& folder, const std::string& name, const std::string& code,
                        UInt32 type = 'SVxm', UInt32 creator = 'zkSV',
                        const std::string& extension = ".svp") {
    const std::string bundle = folder + "/" + name + extension;
    fs::create_directories(bundle + "/Contents/MacOS");
    std::ofstream(bundle + "/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        << "<key>CFBundleExecutable</key><string>" << name << "</string>"
        << "<key>CFBundlePackageType</key><string>" << FourCC(type) << "</string>"
        << "<key>CFBundleSignature</key><string>" << FourCC(creator) << "</string>"
        << "<key>CFBundleVersion</key><string>2.5.1</string>"
        << "</dict></plist>\n";
    if (!code.empty()) {
      fs::copy_file(code, bundle + "/Contents/MacOS/" + name);
    }
    return bundle;
  }

  // A probe plug-in; with withCode false its executable is missing. Returns the probe's
  // state (null without code).
  ProbeState* AddProbe(const std::string& folder, const std::string& name,
                       UInt32 type = 'SVxm', UInt32 creator = 'zkSV', bool withCode = true,
                       const std::string& extension = ".svp") {
    const std::string bundle =
        AddBundle(folder, name, withCode ? PLUGINS_TEST_PROBE : "", type, creator, extension);
    return withCode ? StateOf(bundle) : nullptr;
  }
  ProbeState* AddProbe(const std::string& name) { return AddProbe(PluginsFolder(), name); }

  // The state of the probe in a bundle (its code is loaded for the rest of the run).
  ProbeState* StateOf(const std::string& bundlePath) {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bundlePath.c_str()),
        CFIndex(bundlePath.size()), true);
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    if (bundle == nullptr) {
      ADD_FAILURE() << "no bundle at " << bundlePath;
      return nullptr;
    }
    mBundles.push_back(bundle);
    auto get = reinterpret_cast<ProbeGetStateProc>(
        CFBundleGetFunctionPointerForName(bundle, CFSTR("ProbeGetState")));
    if (get == nullptr) {
      ADD_FAILURE() << "the probe in " << bundlePath << " does not load";
      return nullptr;
    }
    return get();
  }

  // A new bundle object for a bundle of the Plugins folder; released by the fixture.
  CFBundleRef BundleOf(const std::string& name) {
    const std::string path = PluginsFolder() + "/" + name + ".svp";
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.c_str()), CFIndex(path.size()),
        true);
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    if (bundle != nullptr) {
      mBundles.push_back(bundle);
    }
    return bundle;
  }

  // A probe that names itself name (the bundle is called the same) with those answers.
  ProbeState* Plugin(const std::string& name, UInt16 attributes = 0, UInt16 actions = 0x03,
                     std::vector<UInt16> tierkeys = {});

  // The manager loads the Plugins folder.
  static void LoadFromBundle(CPluginManager& manager);

  std::string mRoot;
  std::string mContents;
  std::vector<CFBundleRef> mBundles;
  std::unique_ptr<StAlertScript> mAlerts;
  // The texts of the alerts shown so far.
  std::vector<std::string> Alerts() const {
    std::vector<std::string> texts;
    for (const SShownAlert& alert : mAlerts->Shown()) texts.push_back(alert.message);
    return texts;
  }
};

// The load answer of a probe: name, attributes, actions and Tierkeys. The Tierkey list
// must outlive the load (the host copies it after the call).
struct LoadAnswer {
  std::string name;
  UInt16 attributes = 0;
  UInt16 supported = 0;
  UInt16 defaults = 0;
  std::vector<UInt16> tierkeys;
  void* reference = nullptr;
};

// Makes the probe answer message 0 as described and every other message with 0, unless
// other answers the message (a negative number from other means "answer 0").
inline void Describe(ProbeState* probe, std::shared_ptr<LoadAnswer> answer,
                     std::function<int16_t(int16_t, QuibPlugin::PluginParamBlock*)> other = {}) {
  probe->hook = [answer, other](int16_t message, QuibPlugin::PluginParamBlock* block) -> int16_t {
    if (message == QuibPlugin::kPluginMessage_Load) {
      QuibPlugin::PluginLoadParam& load = block->load;
      std::snprintf(load.fName, 256, "%s", answer->name.c_str());
      load.fAttributes = answer->attributes;
      load.fSupportedActions = answer->supported;
      load.fDefaultActions = answer->defaults;
      load.fTierkeyCount = UInt16(answer->tierkeys.size());
      load.fTierkeys = answer->tierkeys.empty() ? nullptr : answer->tierkeys.data();
      load.fPluginRef = answer->reference;
      return 0;
    }
    return other ? other(message, block) : 0;
  };
}

inline ProbeState* BundleTree::Plugin(const std::string& name, UInt16 attributes, UInt16 actions,
                                     std::vector<UInt16> tierkeys) {
  ProbeState* probe = AddProbe(name);
  auto answer = std::make_shared<LoadAnswer>();
  answer->name = name;
  answer->attributes = attributes;
  answer->supported = actions;
  answer->defaults = actions;
  answer->tierkeys = std::move(tierkeys);
  Describe(probe, answer);
  return probe;
}

inline void BundleTree::LoadFromBundle(CPluginManager& manager) {
  StCFObject folder(UFileLocator::PluginDirectory());
  EXPECT_EQ(manager.LoadPlugins(static_cast<CFURLRef>(folder.get())), 0);
}

// Typed blocks and key-value items in memory; the process-wide store while it lives.
class FakePrefs : public IPluginPrefsStore {
 public:
  FakePrefs() { IPluginPrefsStore::SetPrefsFile(this); }
  ~FakePrefs() override = default;

  void ReadPreferences(ResType type, SInt16 id, Handle& outData) override {
    ++reads;
    auto it = blocks.find({type, id});
    if (it == blocks.end()) {
      throw std::runtime_error("resNotFound");
    }
    outData = NewHandle(Size(it->second.size()));
    if (!it->second.empty()) {
      std::memcpy(*outData, it->second.data(), it->second.size());
    }
  }
  void WritePreferences(ResType type, SInt16 id, Handle data) override {
    ++writes;
    const Size size = GetHandleSize(data);
    const UInt8* bytes = reinterpret_cast<const UInt8*>(*data);
    blocks[{type, id}] = std::vector<UInt8>(bytes, bytes + size);
  }
  bool GetValueByKey(const char* key, UInt32& size, const void*& data) const override {
    auto it = items.find(key);
    if (it == items.end()) {
      return false;
    }
    size = UInt32(it->second.size());
    data = it->second.data();
    return true;
  }
  void SetValueByKey(const char* key, UInt32 size, const void* data) override {
    const UInt8* bytes = static_cast<const UInt8*>(data);
    items[key] = std::vector<UInt8>(bytes, bytes + size);
  }

  std::map<std::pair<ResType, SInt16>, std::vector<UInt8>> blocks;
  std::map<std::string, std::vector<UInt8>> items;
  int reads = 0;
  int writes = 0;
};

// Records what plug-ins send to it.
class RecordingClient : public CPluginClient {
 public:
  struct Notice {
    UInt8 severity;
    std::string shortText;
    std::string longText;
  };

  void HandleNotify(UInt8 severity, const char* shortText, const char* longText) override {
    notices.push_back(
        {severity, shortText != nullptr ? shortText : "", longText != nullptr ? longText : ""});
  }
  SInt16 HandleSummaryModifyEntry(const char* label, const char*, UInt32, const void*) override {
    modified.push_back(label != nullptr ? label : "");
    return 7;
  }
  bool HandleSummaryGetEntry(const char* label, const char*, UInt32* type, void*,
                             UInt8* extra) override {
    if (extra != nullptr) {
      *extra = 0;
    }
    if (type != nullptr) {
      *type = 42;
    }
    return label != nullptr && std::string(label) == "Known";
  }
  void LogMessage(const char*, const char*, UInt8) override {}

  std::vector<Notice> notices;
  std::vector<std::string> modified;
};

// A name table of a few entries.
class FakeNameTable : public IPluginNameTable {
 public:
  bool SpecToName(const CMediaSpec& spec, char* name) override {
    for (const SNameTableEntry& entry : entries) {
      if (entry.fSpec == spec) {
        std::snprintf(name, 256, "%s", entry.fName);
        return true;
      }
    }
    std::snprintf(name, 256, "%s", textForm.c_str());
    return false;
  }
  UInt8 NameToSpec(const char* text, UInt8 specType, CMediaSpec& spec) override {
    UInt8 result = 0;
    for (const SNameTableEntry& entry : entries) {
      if (std::strcmp(entry.fName, text) == 0) {
        spec = entry.fSpec;
        if (entry.fSpec.fType == specType) {
          return 1;
        }
        result = 2;
      }
    }
    return result;
  }
  UInt32 GenerateAutoColor(const CMediaSpec&) override { return 0x00123456; }
  bool AddEntry(SNameTableEntry& entry, bool replaceSameName, bool allowDuplicateName,
                bool replaceSameAddress, bool addNew) override {
    entries.push_back(entry);
    lastPolicy = {replaceSameName, allowDuplicateName, replaceSameAddress, addNew};
    return true;
  }
  bool HasSubTable(UInt8 specClass) override { return specClass >= 1 && specClass <= 3; }
  UInt8 GroupNameToIndex(UInt8 specClass, const char* group) override {
    for (size_t i = 0; i < groups[specClass].size(); ++i) {
      if (groups[specClass][i] == group) {
        return UInt8(i + 1);
      }
    }
    return kNoGroup;
  }
  UInt8 AddGroup(UInt8 specClass, const char* group) override {
    groups[specClass].push_back(group);
    return UInt8(groups[specClass].size());
  }

  std::vector<SNameTableEntry> entries;
  std::map<UInt8, std::vector<std::string>> groups;
  std::vector<bool> lastPolicy;
  // What SpecToName writes on a miss.
  std::string textForm = "10.0.0.9";
};

// Packets in memory with their metadata records.
class TestPacketBuffer : public CPacketBuffer {
 public:
  TestPacketBuffer() : CPacketBuffer(kMediaType_Ethernet) {}

  // Adds a frame; flags become the record's flags byte.
  SInt32 Add(const std::vector<UInt8>& frame, UInt8 flags = 0) {
    auto stored = std::make_unique<Stored>();
    stored->bytes = frame;
    stored->record = QuibPacket7{};
    stored->record.fTierkey = UTierkeyUtils::GetPacketTierkey(
        kMediaType_Ethernet, kPhysMedium_Native, frame.data(), UInt16(frame.size()));
    stored->record.fPacketLength = UInt16(frame.size() + 4);
    stored->record.fFlags = flags;
    stored->meta = SPacketMetaData{0, 0, kPacketPluginIDInvalid};
    mPackets.push_back(std::move(stored));
    return SInt32(mPackets.size() - 1);
  }

  CPacket GetPacket(SInt32 index, bool copy) const override {
    if (index < 0 || size_t(index) >= mPackets.size()) {
      return CPacket();
    }
    Stored& stored = *mPackets[size_t(index)];
    return CPacket(kMediaType_Ethernet, kPhysMedium_Native, &stored.record, stored.bytes.data(),
                   copy, UInt32(index), copy ? nullptr : this);
  }
  OSErr ResetBuffer(bool) override { return noErr; }
  SInt32 GetBufferSize() const override { return 0; }
  SInt32 GetBufferUsed() const override { return 0; }
  SPacketMetaData* GetMetaData(SInt32 index) const override {
    if (index < 0 || size_t(index) >= mPackets.size()) {
      return nullptr;
    }
    return &mPackets[size_t(index)]->meta;
  }

 private:
  struct Stored {
    QuibPacket7 record;
    std::vector<UInt8> bytes;
    SPacketMetaData meta;
  };
  std::vector<std::unique_ptr<Stored>> mPackets;
};

// The compiled protocol tables, opened and loaded once per test program.
inline bool UseTables() {
  static bool loaded = false;
  if (!loaded) {
    ResFileRefNum ref = OpenResFile(PLUGINS_TEST_TABLES, 1);
    if (ref == -1) {
      return false;
    }
    UseResFile(ref);
    loaded = UTierkeyUtils::InitTierkeyUtils(nullptr);
  }
  return loaded;
}

// Records what the host asks of its user interface; installed while it lives.
class RecordingPluginUI : public IPluginManagerUI {
 public:
  RecordingPluginUI() { IPluginManagerUI::SetCurrent(this); }
  ~RecordingPluginUI() override { IPluginManagerUI::SetCurrent(nullptr); }

  void AddPluginsToMenuBar(const std::vector<IPluginPtr>& plugins) override {
    std::vector<std::string> names;
    for (const IPluginPtr& plugin : plugins) names.push_back(plugin->GetName());
    menus.push_back(names);
  }
  bool RunSettingsDialog(CPluginManager& manager) override {
    settingsManagers.push_back(&manager);
    return settingsAnswer;
  }
  void DeactivateDesktop() override { ++deactivations; }
  void ActivateDesktop() override { ++activations; }
  void DispatchEvent(const EventRecord& event) override { events.push_back(event.what); }

  // Each call's plug-in names, in the order given.
  std::vector<std::vector<std::string>> menus;
  std::vector<CPluginManager*> settingsManagers;
  bool settingsAnswer = true;
  int deactivations = 0;
  int activations = 0;
  std::vector<EventKind> events;
};

}  // namespace plugtest
