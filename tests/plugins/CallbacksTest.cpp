// The host functions plug-ins call back: which are answered when, and what they do with
// the plug-in's buffers, the preferences store, the name table and the clients.
#include "plugins/CPluginManager.h"

#include <cstring>
#include <ctime>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/StCFObject.h"
#include "foundation/UFileLocator.h"
#include "plugins/CPlugin.h"
#include "tests/packets/FrameBuilder.h"
#include "tests/plugins/PluginTestSupport.h"

namespace {

using namespace plugtest;
using QuibPlugin::PluginNameTableEntry;
using QuibPlugin::PluginParamBlock;
using QuibPlugin::QuibPlugCallbacks;

// GetQuibPlugCallbacks is static and fills the caller's table; the copy returned here gives each
// fixture its own table.
QuibPlugCallbacks HostTable() {
  QuibPlugCallbacks table{};
  return CPluginManager::GetQuibPlugCallbacks(table);
}

// Two probe plug-ins, Alpha and Beta, loaded from the plug-ins folder. While one of them
// handles message 10 (Reset) it runs that plug-in's body, which a test sets.
class CallbacksTest : public BundleTree {
 protected:
  // Each probe announces attributes 0x08 | 0x20 and actions 0x03, all enabled by default; the
  // notification test later disables 0x02 to mute notices.
  void SetUp() override {
    BundleTree::SetUp();
    for (const char* name : {"Alpha", "Beta"}) {
      ProbeState* probe = AddProbe(name);
      auto answer = std::make_shared<LoadAnswer>();
      answer->name = name;
      answer->attributes = 0x08 | 0x20;
      answer->supported = answer->defaults = 0x03;
      // These point into mBodies and mFilter instead of copying them, so a test can set a body
      // after loading and the handler sees it; std::map keeps element addresses fixed as keys are
      // added.
      std::function<void()>* body = &mBodies[name];
      std::function<int16_t(PluginParamBlock*)>* filter = &mFilter;
      Describe(probe, answer, [body, filter](int16_t message, PluginParamBlock* block) -> int16_t {
        // Only Reset runs the body, and only when one is set, so the messages sent during loading
        // do nothing.
        if (message == QuibPlugin::kPluginMessage_Reset && *body) {
          (*body)();
        }
        if (message == QuibPlugin::kPluginMessage_FilterPacket && *filter) {
          return (*filter)(block);
        }
        return 0;
      });
    }
    StCFObject folder(UFileLocator::PluginDirectory());
    mManager->LoadPlugins(static_cast<CFURLRef>(folder.get()));
    // Both probes must load, because Inside maps Alpha to ID 0 and Beta to ID 1.
    ASSERT_EQ(mManager->GetPluginVector().size(), 2u);
  }

  // Runs body inside the plug-in's message 10 for the client.
  void Inside(const std::string& name, std::function<void()> body) {
    mBodies[name] = std::move(body);
    CPluginClient* client = &mClient;
    IPlugin* plugin = mManager->IDToPlugin(name == "Alpha" ? 0 : 1);
    // Reset is sent straight to the plug-in with a context for the client, not through a client
    // operation, so no client is current while the body runs.
    plugin->Reset(mManager->GetContextFromClient(client, plugin));
    // Clearing the body keeps it from running on a later Reset and drops captures of the test's
    // locals.
    mBodies[name] = nullptr;
  }

  // Runs body inside message 10 with the client current, as the client operations do.
  void InsideClientCall(const std::string& name, std::function<void()> body) {
    mBodies[name] = std::move(body);
    // ResetCounts sends Reset with the client current; only the named plug-in's body is set, so
    // only that one runs.
    mManager->ResetCounts(&mClient);
    mBodies[name] = nullptr;
  }

  FakePrefs mPrefs;
  FakeNameTable mNames;
  // Declared after the fakes it is given, so they are built before the manager and destroyed after
  // it.
  std::unique_ptr<CPluginManager> mManager = std::make_unique<CPluginManager>(&mNames, &mPrefs);
  RecordingClient mClient;
  std::map<std::string, std::function<void()>> mBodies;
  std::function<int16_t(PluginParamBlock*)> mFilter;
  // Filled after mManager is built.
  QuibPlugCallbacks mHost = HostTable();
};

TEST_F(CallbacksTest, EveryEntryIsFilledAndTheInertOnesChangeNothing) {
  void* entries[19];
  // The memcpy view is only valid while the table is exactly 19 pointers.
  static_assert(sizeof entries == sizeof(QuibPlugCallbacks));
  std::memcpy(entries, &mHost, sizeof entries);
  for (int i = 0; i < 19; ++i) {
    EXPECT_NE(entries[i], nullptr) << "entry " << i;
  }
  char text[8] = "keep";
  UInt16 parent = 77;
  UInt32 colour = 88;
  // These entries answer 0 and must leave the text, parent, colour and packet outputs untouched.
  EXPECT_EQ(mHost.mGetProtocolNameProc(1, text), 0);
  EXPECT_EQ(mHost.mGetProtocolLongNameProc(1, text), 0);
  EXPECT_EQ(mHost.mGetProtocolHierNameProc(1, text), 0);
  EXPECT_EQ(mHost.mGetProtocolParentProc(1, &parent), 0);
  EXPECT_EQ(mHost.mGetProtocolColorProc(1, &colour), 0);
  EXPECT_EQ(mHost.mSendPacketProc(reinterpret_cast<const uint8_t*>(text), 4), 0);
  EXPECT_EQ(mHost.mInsertPacketProc(nullptr, nullptr, nullptr, nullptr, 0, 0, 0), 0);
  UInt64 packets[1] = {5};
  EXPECT_EQ(mHost.mSelectPacketsProc(nullptr, nullptr, 1, packets, 0), 0);
  EXPECT_STREQ(text, "keep");
  EXPECT_EQ(parent, 77);
  EXPECT_EQ(colour, 88u);
  EXPECT_EQ(packets[0], 5u);
}

TEST_F(CallbacksTest, DescentFollowsTheProtocolTree) {
  // The IDs come from a real Ethernet, IPv4 and TCP port 80 frame and its parents in the protocol
  // tables.
  ASSERT_TRUE(UseTables());
  std::vector<UInt8> http = frames::EthernetII(0x0800, frames::IPv4(6, frames::Tcp(1234, 80)));
  const UInt16 httpID = UTierkeyUtils::GetPacketTierkey(kMediaType_Ethernet, kPhysMedium_Native,
                                                        http.data(), UInt16(http.size()));
  const UInt16 tcpID = UTierkeyUtils::GetParentID(httpID);
  const UInt16 ipID = UTierkeyUtils::GetParentID(tcpID);
  const UInt16 list[] = {ipID, tcpID};
  // The answer is 1 when the ID lies below a listed one, but 0 for ipID even though it is in the
  // list, so being listed is not descent; ID 0 or a null list gives -1.
  EXPECT_EQ(mHost.mIsDescendentOfProc(httpID, list, 2), 1);
  EXPECT_EQ(mHost.mIsDescendentOfProc(ipID, list, 2), 0);
  EXPECT_EQ(mHost.mIsDescendentOfProc(0, list, 2), -1);
  EXPECT_EQ(mHost.mIsDescendentOfProc(httpID, nullptr, 2), -1);
}

TEST_F(CallbacksTest, NotificationsNeedAClientAndTheNotifyAction) {
  // Outside any plug-in message no plug-in is current, so the notice is refused.
  EXPECT_EQ(mHost.mNotifyProc(nullptr, nullptr, 0, 3, "outside", nullptr), -1);

  mManager->IDToPlugin(0)->SetMaxSeverity(1);
  SInt16 answer = 99;
  InsideClientCall("Alpha",
                   [&] { answer = mHost.mNotifyProc(nullptr, nullptr, 0, 3, "hot", "details"); });
  // The notice arrives with severity 1 although 3 was asked for: the plug-in's maximum severity
  // caps it.
  EXPECT_EQ(answer, 0);
  ASSERT_EQ(mClient.notices.size(), 1u);
  EXPECT_EQ(mClient.notices[0].severity, 1);
  EXPECT_EQ(mClient.notices[0].shortText, "hot");
  EXPECT_EQ(mClient.notices[0].longText, "details");

  // Inside a message but with no client current (as during the column text).
  Inside("Alpha",
         [&] { answer = mHost.mNotifyProc(nullptr, nullptr, 0, 0, "no client", nullptr); });
  // A current plug-in is not enough; notices also need a current client.
  EXPECT_EQ(answer, -1);

  mManager->IDToPlugin(0)->DisableActions(0x02);
  InsideClientCall("Alpha",
                   [&] { answer = mHost.mNotifyProc(nullptr, nullptr, 0, 0, "muted", nullptr); });
  // With action 0x02 disabled the notice is refused and the client still holds only the first one.
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(mClient.notices.size(), 1u);
}

TEST_F(CallbacksTest, SummaryEntriesGoToTheCurrentClient) {
  SInt16 found = -5;
  SInt16 missing = -5;
  SInt16 modified = -5;
  UInt32 type = 0;
  void* value = nullptr;
  UInt8 extra = 9;
  InsideClientCall("Beta", [&] {
    found = mHost.mSummaryGetEntryProc(nullptr, nullptr, "Known", "G", &type, &value, &extra);
    missing = mHost.mSummaryGetEntryProc(nullptr, nullptr, "Unknown", "G", &type, &value, &extra);
    modified = mHost.mSummaryModifyEntryProc(nullptr, nullptr, "Entry", "G", 1, &type);
  });
  // The recording client answers "Known" with type 42 and extra 0, misses "Unknown", and answers
  // the modify with 7 after recording the entry's name.
  EXPECT_EQ(found, 1);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(type, 42u);
  EXPECT_EQ(extra, 0);
  EXPECT_EQ(modified, 7);
  EXPECT_EQ(mClient.modified, (std::vector<std::string>{"Entry"}));

  // With no client current, the lookup finds nothing and the modify is refused.
  EXPECT_EQ(mHost.mSummaryGetEntryProc(nullptr, nullptr, "Known", "G", &type, &value, &extra), 0);
  EXPECT_EQ(mHost.mSummaryModifyEntryProc(nullptr, nullptr, "Entry", "G", 1, &type), -1);
}

TEST_F(CallbacksTest, PreferencesBelongToTheCallingPlugin) {
  const UInt32 limit = 0x01020304;
  SInt16 answer = 99;
  Inside("Alpha", [&] { answer = mHost.mPrefsSetValueProc(nullptr, nullptr, "Limit", &limit, 4); });
  EXPECT_EQ(answer, 0);
  // The store key is the plug-in's name, a backslash and the key, so each plug-in has its own
  // namespace.
  ASSERT_EQ(mPrefs.items.count("Alpha\\Limit"), 1u);
  EXPECT_EQ(mPrefs.items["Alpha\\Limit"].size(), 4u);

  UInt32 size = 0;
  Inside("Beta",
         [&] { answer = mHost.mPrefsGetValueProc(nullptr, nullptr, "Limit", nullptr, &size); });
  // Beta's lookup of the same key misses, because it reads under Beta\Limit.
  EXPECT_EQ(answer, -1);

  size = 0;
  // A null buffer with a size asks only for the stored size.
  Inside("Alpha",
         [&] { answer = mHost.mPrefsGetValueProc(nullptr, nullptr, "Limit", nullptr, &size); });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(size, 4u);

  // A buffer too small for the stored value gets nothing and learns the size.
  UInt8 small[2] = {0xAA, 0xBB};
  size = sizeof small;
  Inside("Alpha",
         [&] { answer = mHost.mPrefsGetValueProc(nullptr, nullptr, "Limit", small, &size); });
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(size, 4u);
  // The too-small buffer keeps its old bytes.
  EXPECT_EQ(small[0], 0xAA);

  UInt32 read = 0;
  // A larger buffer is fine: 8 bytes take the 4 stored ones.
  size = 8;
  Inside("Alpha",
         [&] { answer = mHost.mPrefsGetValueProc(nullptr, nullptr, "Limit", &read, &size); });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(read, limit);

  // Outside the plug-in's messages, without a key, or without a store: refused.
  size = 8;
  EXPECT_EQ(mHost.mPrefsGetValueProc(nullptr, nullptr, "Limit", &read, &size), -1);
  EXPECT_EQ(mHost.mPrefsSetValueProc(nullptr, nullptr, "Limit", &limit, 4), -1);
  Inside("Alpha", [&] { answer = mHost.mPrefsSetValueProc(nullptr, nullptr, nullptr, &limit, 4); });
  EXPECT_EQ(answer, -1);
  // With no store set, even Alpha's read inside its own message is refused.
  IPluginPrefsStore::SetPrefsFile(nullptr);
  Inside("Alpha",
         [&] { answer = mHost.mPrefsGetValueProc(nullptr, nullptr, "Limit", &read, &size); });
  EXPECT_EQ(answer, -1);
}

TEST_F(CallbacksTest, NameLookupsStayInsideThePluginsBuffer) {
  UInt8 address[4] = {10, 0, 0, 9};
  char name[64];
  PluginNameTableEntry entry{address, name, "", 0, QuibPlugin::kPluginNameType_IP};
  EXPECT_EQ(mHost.mLookupNameProc(&entry), 0);
  // 64 bytes fit a 63-character name plus its NUL; the name written for the address must stay
  // within them.
  EXPECT_STREQ(name, "10.0.0.9");  // the text form of an address without a name

  SNameTableEntry known;
  known.fSpec = CMediaSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, 0, address);
  std::memset(known.fName, 'n', 63);
  known.fName[63] = '\0';
  mNames.entries.push_back(known);
  // A 200-character text form and a 63-character name must both end at 63 characters in the
  // 64-byte buffer.
  mNames.textForm = std::string(200, 't');
  EXPECT_EQ(mHost.mLookupNameProc(&entry), 0);
  EXPECT_EQ(std::strlen(name), 63u);

  std::memset(address, 0, sizeof address);
  // LookupEntry goes the other way, from the name back to the address, which it writes into
  // address.
  std::strcpy(name, known.fName);
  EXPECT_EQ(mHost.mLookupEntryProc(&entry), 0);
  EXPECT_EQ(address[0], 10);
  EXPECT_EQ(address[3], 9);
  entry.fType = QuibPlugin::kPluginNameType_Ethernet;  // the name exists only as an IP address
  EXPECT_EQ(mHost.mLookupEntryProc(&entry), -1);

  entry.fType = 8;
  // An unhandled type is refused by all three calls, as is a null entry.
  EXPECT_EQ(mHost.mLookupNameProc(&entry), -1);
  EXPECT_EQ(mHost.mLookupEntryProc(&entry), -1);
  EXPECT_EQ(mHost.mAddNameEntryProc(&entry, 0x01), -1);
  EXPECT_EQ(mHost.mLookupNameProc(nullptr), -1);
}

TEST_F(CallbacksTest, AddedNamesGetTheirGroupAndPolicy) {
  UInt8 address[6] = {0, 1, 2, 3, 4, 5};
  char name[] = "printer";
  // The type is read from its low byte, so 0x0100 counts as 0, which stores the six bytes as an
  // Ethernet address.
  PluginNameTableEntry entry{address, name, "Office", 0, 0x0100};  // only the low byte counts
  const UInt32 before = UInt32(std::time(nullptr));
  EXPECT_EQ(mHost.mAddNameEntryProc(&entry, 0x20 | 0x01), 0);
  EXPECT_EQ(mHost.mAddNameEntryProc(&entry, 0x10 | 0x200), 0);
  entry.fGroup = "";
  EXPECT_EQ(mHost.mAddNameEntryProc(&entry, 0), 0);

  ASSERT_EQ(mNames.entries.size(), 3u);
  EXPECT_EQ(mNames.groups[kMediaSpecClass_Address], (std::vector<std::string>{"Office"}));
  const SNameTableEntry& first = mNames.entries[0];
  EXPECT_EQ(first.fSpec.fClass, kMediaSpecClass_Address);
  EXPECT_EQ(first.fSpec.fType, kMediaSpecType_EthernetAddr);
  EXPECT_EQ(first.fSpec.fData[5], 5);
  EXPECT_STREQ(first.fName, "printer");
  EXPECT_EQ(first.fColor, 0x00123456u);
  EXPECT_GE(first.fModDate, before);
  EXPECT_EQ(first.fModDate, first.fUsedDate);
  EXPECT_EQ(first.fResolveType, 0x40);
  EXPECT_EQ(first.fNodeType, 0);
  EXPECT_EQ(first.fFlags, 0);
  EXPECT_EQ(first.fGroup, 1);
  // The second add finds the Office group made by the first, the empty group gives kNoGroup, and
  // the groups list holds Office once.
  EXPECT_EQ(mNames.entries[1].fGroup, 1);  // the group made the first time is found again
  EXPECT_EQ(mNames.entries[2].fGroup, kNoGroup);
  // lastPolicy records only the latest add, which was made with flags 0.
  EXPECT_EQ(mNames.lastPolicy, (std::vector<bool>{false, false, false, false}));

  mNames.entries.clear();
  mHost.mAddNameEntryProc(&entry, 0x10 | 0x200);
  // Flags 0x10 | 0x200 turn on the second and third policy switches.
  EXPECT_EQ(mNames.lastPolicy, (std::vector<bool>{false, true, true, false}));

  // A manager made without a name table becomes the current one, so the shared callbacks now find
  // no table and refuse the add.
  CPluginManager unnamed(nullptr, &mPrefs);  // the current manager has no name table
  EXPECT_EQ(mHost.mAddNameEntryProc(&entry, 0x01), -1);
}

TEST_F(CallbacksTest, LayersAreThePacketsLayers) {
  // With the frame check sequence, as the host stores packets.
  std::vector<UInt8> frame =
      frames::EthernetII(0x0800, frames::IPv4(6, frames::Tcp(1000, 80, {1, 2, 3})));
  // Four zero bytes are appended for the check sequence, and fPacketLength counts them.
  frame.resize(frame.size() + 4, 0);
  QuibPacket7 record{};
  record.fPacketLength = UInt16(frame.size());
  CPacket packet(kMediaType_Ethernet, kPhysMedium_Native, &record, frame.data(), false, 0, nullptr);
  using Layer = UInt8* (CPacket::*)(UInt16*) const;
  const struct {
    UInt8 number;
    Layer layer;
  } cases[] = {{0, &CPacket::GetPhysicalLayer},
               {1, &CPacket::GetIPHeaderStart},
               {2, &CPacket::GetUDPHeaderStart},
               {3, &CPacket::GetTCPHeaderStart},
               {4, &CPacket::GetICMPHeaderStart},
               {0x80, &CPacket::GetNetworkLayer},
               {0x81, &CPacket::GetIPDataStart},
               {0x82, &CPacket::GetUDPDataStart},
               {0x83, &CPacket::GetTCPDataStart},
               {0x84, nullptr},
               {5, nullptr},
               {0x85, nullptr}};
  const auto* plugRecord = reinterpret_cast<const QuibPlugin::PluginPacket*>(&record);
  // Each layer number must give the same pointer and length as the matching CPacket accessor;
  // 0x84, 5 and 0x85 have none and must give nullptr.
  for (const auto& c : cases) {
    UInt16 length = 0;
    const UInt8* layer = mHost.mPacketGetLayerProc(
        c.number, kMediaType_Ethernet, kPhysMedium_Native, plugRecord, frame.data(), &length);
    if (c.layer == nullptr) {
      EXPECT_EQ(layer, nullptr) << int(c.number);
      continue;
    }
    UInt16 expectedLength = 0;
    const UInt8* expected = (packet.*c.layer)(&expectedLength);
    ASSERT_NE(expected, nullptr) << int(c.number);
    EXPECT_EQ(layer, expected) << int(c.number);
    EXPECT_EQ(length, expectedLength) << int(c.number);
  }
  UInt16 length = 0;
  // A missing record or a missing length pointer gives nullptr.
  EXPECT_EQ(mHost.mPacketGetLayerProc(0, 0, 0, nullptr, frame.data(), &length), nullptr);
  EXPECT_EQ(mHost.mPacketGetLayerProc(0, 0, 0, plugRecord, frame.data(), nullptr), nullptr);
}

// A filter message on another thread, as during file replay, neither disturbs the plug-in
// the main thread is serving nor reaches the clients or the store from that thread.
TEST_F(CallbacksTest, FilterOnAnotherThreadLeavesTheMainThreadsPluginAlone) {
  std::vector<UInt8> frame = frames::EthernetII(0x0800, frames::IPv4(17, frames::Udp(1000, 53)));
  QuibPacket7 record{};
  record.fPacketLength = UInt16(frame.size() + 4);
  CPacket packet(kMediaType_Ethernet, kPhysMedium_Native, &record, frame.data(), false, 0, nullptr);

  // inside tells the main thread that the filter has started; release holds the filter inside
  // Beta's message until the main thread has made its checks.
  std::promise<void> inside;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  SInt16 fromReplay[2] = {99, 99};
  // Runs on the replay thread; both callbacks must be refused there, even though Beta\Limit is
  // stored.
  mFilter = [&](PluginParamBlock*) -> int16_t {
    UInt32 size = 0;
    fromReplay[0] = mHost.mNotifyProc(nullptr, nullptr, 0, 0, "replay", nullptr);
    fromReplay[1] = mHost.mPrefsGetValueProc(nullptr, nullptr, "Limit", nullptr, &size);
    inside.set_value();
    released.wait();  // stays inside Beta's message while the main thread goes on
    return 0;
  };
  const UInt32 limit = 3;
  mPrefs.SetValueByKey("Beta\\Limit", 4, &limit);
  SInt16 duringReplay = 99;
  CPlugin* current = nullptr;
  InsideClientCall("Alpha", [&] {
    std::thread replay([&] {
      short length = 0;
      // The static Filter sends Beta its filter message from this second thread.
      CPluginManager::Filter(mManager->IDToPlugin(1), &mClient, packet, &length);
    });
    inside.get_future().wait();
    // While Beta's filter runs on the other thread, the main thread must still see Alpha as
    // current.
    current = CPluginManager::GetCurrentPlugin();
    duringReplay = mHost.mNotifyProc(nullptr, nullptr, 0, 1, "main", nullptr);
    release.set_value();
    // Joined inside the lambda, so the locals the thread uses are still alive.
    replay.join();
  });
  EXPECT_EQ(fromReplay[0], -1);
  EXPECT_EQ(fromReplay[1], -1);
  EXPECT_EQ(current, mManager->IDToPlugin(0));
  EXPECT_EQ(duringReplay, 0);
  ASSERT_EQ(mClient.notices.size(), 1u);
  EXPECT_EQ(mClient.notices[0].shortText, "main");
}

TEST_F(CallbacksTest, NestedMessagesGiveTheOuterPluginBack) {
  SInt16 answer = 99;
  InsideClientCall("Alpha", [&] {
    // About sends Beta a message inside Alpha's; when it returns Alpha must be current again, or
    // the notice below would be refused.
    mManager->IDToPlugin(1)->About();  // another plug-in's message while Alpha's runs
    answer = mHost.mNotifyProc(nullptr, nullptr, 0, 0, "still Alpha", nullptr);
  });
  EXPECT_EQ(answer, 0);
  // Once the outer message ends, no plug-in is current.
  EXPECT_EQ(CPluginManager::GetCurrentPlugin(), nullptr);
}

TEST_F(CallbacksTest, EventsGoToTheInstalledInterfaceFromTheHostThreadOnly) {
  RecordingPluginUI ui;
  // A null event is ignored.
  mHost.mEventDispatchProc(nullptr);
  EventRecord event{};
  event.what = 6;  // an update event
  std::thread other([&] { mHost.mEventDispatchProc(&event); });
  other.join();
  mHost.mEventDispatchProc(&event);
  // The event sent from the other thread is dropped, so only the host thread's update event
  // reaches the installed interface.
  EXPECT_EQ(ui.events, (std::vector<EventKind>{6}));
}

}  // namespace
