// The manager's calls on behalf of clients: contexts, packets, the plug-in column with
// its cache, applying, selecting and filtering, and a plug-in of the application's
// plug-ins folder driven end to end.
#include "plugins/CPluginManager.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "foundation/StCFObject.h"
#include "foundation/UFileLocator.h"
#include "platform/powerplant/LException.h"
#include "tests/packets/FrameBuilder.h"
#include "tests/plugins/PluginTestSupport.h"

namespace {

using namespace plugtest;
using QuibPlugin::PluginParamBlock;

// Scans the probe's whole message log and returns how many entries carry the given message number,
// or zero when it never got one.
int CountOf(const ProbeState* probe, int16_t message) {
  int count = 0;
  for (const ProbeMessage& m : probe->messages) {
    count += m.message == message ? 1 : 0;
  }
  return count;
}

// Each test starts with a two-packet buffer: an IPv4/TCP frame to port 80 and an ARP frame. It
// also has the Tierkey of the TCP frame and the two levels above it. The Plugin helper puts fake
// plug-ins in the folder that Load reads.
class DispatchTest : public BundleTree {
 protected:
  void SetUp() override {
    BundleTree::SetUp();
    // The Tierkey lookups below need the tables. A fatal assertion here ends SetUp, and the test
    // body is not run.
    ASSERT_TRUE(UseTables());
    // EtherType 0x0800 with IP protocol 6 gives a TCP segment inside IPv4. 0x0806 on the next
    // frame is ARP.
    mHttp = mBuffer.Add(frames::EthernetII(0x0800, frames::IPv4(6, frames::Tcp(1234, 80))));
    mArp = mBuffer.Add(frames::EthernetII(0x0806, frames::Arp(1)));
    mHttpID = mBuffer.GetPacket(mHttp, false).GetTierkey();
    // Two steps up the parent chain from the frame's own Tierkey give the TCP and IP keys, which
    // the probes below ask for.
    mTcpID = UTierkeyUtils::GetParentID(mHttpID);
    mIpID = UTierkeyUtils::GetParentID(mTcpID);
    ASSERT_NE(mHttpID, 0);
    ASSERT_NE(mTcpID, 0);
    ASSERT_NE(mIpID, 0);
  }

  // A probe named name; every context it creates is a distinct pointer, and text gives
  // its column text per packet (null: none).
  ProbeState* Plugin(const std::string& name, UInt16 attributes, std::vector<UInt16> tierkeys,
                     std::function<const char*(const PluginParamBlock&)> text = {},
                     UInt16 actions = 0x03) {
    ProbeState* probe = AddProbe(name);
    // The probe reports this at load: its name, attribute bits, Tierkeys, and the same bits as
    // both its supported and its default actions.
    auto answer = std::make_shared<LoadAnswer>();
    answer->name = name;
    answer->attributes = attributes;
    answer->supported = actions;
    answer->defaults = actions;
    answer->tierkeys = std::move(tierkeys);
    // The contexts are held in a shared vector so the callback's copies keep them alive. Each int
    // is heap-allocated, so its address stays put when the vector grows and every CreateContext
    // hands out a distinct, non-null pointer.
    auto contexts = std::make_shared<std::vector<std::unique_ptr<int>>>();
    Describe(probe, answer, [contexts, text](int16_t message, PluginParamBlock* block) -> int16_t {
      if (message == QuibPlugin::kPluginMessage_CreateContext) {
        // The int's value is its position, which is 0 for the first context.
        contexts->push_back(std::make_unique<int>(int(contexts->size())));
        *block->createContext.fContextOut = contexts->back().get();
      } else if (message == QuibPlugin::kPluginMessage_GetPacketString && text) {
        // A null answer is written as an empty string. The copy is cut to fit the plug-in's
        // 256-byte text field.
        const char* answerText = text(*block);
        std::snprintf(block->packetString.fText, 256, "%s",
                      answerText != nullptr ? answerText : "");
      }
      // Every message, including ones the probe ignores, reports success.
      return 0;
    });
    return probe;
  }

  void Load() {
    StCFObject folder(UFileLocator::PluginDirectory());
    mManager.LoadPlugins(static_cast<CFURLRef>(folder.get()));
    // Marks both packets as not yet looked up, so each column test starts without a cached owner.
    mBuffer.GetMetaData(mHttp)->fPluginID = IPlugin::kIDInvalid;
    mBuffer.GetMetaData(mArp)->fPluginID = IPlugin::kIDInvalid;
  }

  std::string Column(SInt32 index) {
    return mManager.GetPluginPacketString(&mBuffer, index, mClient);
  }

  FakePrefs mPrefs;
  // Members are built in declaration order, so mPrefs exists before the manager takes its address.
  CPluginManager mManager{nullptr, &mPrefs};
  RecordingClient mClient;
  TestPacketBuffer mBuffer;
  SInt32 mHttp = 0;
  SInt32 mArp = 0;
  UInt16 mHttpID = 0;
  UInt16 mTcpID = 0;
  UInt16 mIpID = 0;
};

TEST_F(DispatchTest, EachClientGetsOneContextPerPlugin) {
  ProbeState* alpha = Plugin("Alpha", 0, {});
  ProbeState* beta = Plugin("Beta", 0, {});
  Load();
  // Plug-ins get IDs in name order, so ID 1 is Beta.
  mManager.IDToPlugin(1)->SetEnabled(false);
  // Drops the load-time messages so only the capture calls below are checked.
  alpha->messages.clear();
  beta->messages.clear();

  RecordingClient other;
  mManager.StartCapture(&mClient);
  mManager.StopCapture(&mClient);
  mManager.StartCapture(&other);
  // 4 makes a context. The sequence is: context for mClient, start, stop, then a fresh context for
  // the other client and its start.
  EXPECT_EQ(alpha->Numbers(), (std::vector<int16_t>{4, 11, 12, 4, 11}));
  // Entry 1 is mClient's start. Its stop at entry 2 must carry the same context, and the other
  // client's start at entry 4 must carry a different one.
  const void* first = alpha->messages[1].block.context.fContext;
  EXPECT_EQ(alpha->messages[2].block.context.fContext, first);
  EXPECT_NE(alpha->messages[4].block.context.fContext, first);
  EXPECT_NE(first, nullptr);
  // A disabled plug-in still makes its contexts, and gets nothing else.
  EXPECT_EQ(beta->Numbers(), (std::vector<int16_t>{4, 4}));

  mManager.ResetCounts(&mClient);
  mManager.PacketsLoaded(&mClient);
  mManager.UpdateSummary(&mClient);  // Alpha lacks the summary attribute
  // The calls for mClient reuse its existing context, so no 4 appears. ResetCounts adds 10 and
  // PacketsLoaded adds 13.
  EXPECT_EQ(alpha->Numbers(), (std::vector<int16_t>{4, 11, 12, 4, 11, 10, 13}));
  // A null client is rejected with an exception rather than given a context.
  EXPECT_THROW(mManager.StartCapture(nullptr), LException);
}

TEST_F(DispatchTest, PacketsGoToThePluginsThatWantThem) {
  ProbeState* tcp = Plugin("Tcp", 0x01, {mTcpID});
  ProbeState* arp = Plugin("Arp", 0x01, {UInt16(mBuffer.GetPacket(mArp, false).GetTierkey())});
  ProbeState* quiet = Plugin("Quiet", 0x00, {});
  Load();
  for (ProbeState* p : {tcp, arp, quiet}) {
    p->messages.clear();
  }
  CPacket http = mBuffer.GetPacket(mHttp, false);
  // Tcp wants the TCP key, and the HTTP frame sits below it, so Tcp gets a context and then
  // message 6.
  mManager.ProcessPacket(&mClient, &http);
  ASSERT_EQ(tcp->Numbers(), (std::vector<int16_t>{4, 6}));
  // The key sent is the wanted ancestor key, not the frame's own Tierkey.
  EXPECT_EQ(tcp->messages[1].block.packet.fTierkey, mTcpID);
  EXPECT_TRUE(arp->messages.empty());  // no context for a packet it does not want
  // Quiet lacks attribute 0x01, so it gets its context but no packet.
  EXPECT_EQ(quiet->Numbers(), (std::vector<int16_t>{4}));
}

TEST_F(DispatchTest, ColumnTextComesFromTheNearestPluginAndIsCached) {
  Plugin("Alpha", 0x02, {mIpID}, [](const PluginParamBlock&) { return "alpha"; });
  ProbeState* beta = Plugin("Beta", 0x02, {}, [](const PluginParamBlock&) { return ""; });
  ProbeState* gamma =
      Plugin("Gamma", 0x02, {mHttpID}, [](const PluginParamBlock&) { return "gamma"; });
  Plugin("Omega", 0x02, {}, [](const PluginParamBlock&) { return "omega"; });
  Load();

  // Gamma's key is the frame's own, so it beats Alpha's IP-level key. Gamma's ID, 2, is stored in
  // the packet's metadata.
  EXPECT_EQ(Column(mHttp), "gamma");
  EXPECT_EQ(mBuffer.GetMetaData(mHttp)->fPluginID, 2);
  // The cache keeps who to ask, not the text. The second lookup still asks Gamma once more.
  const int asked = CountOf(gamma, 7);
  EXPECT_EQ(Column(mHttp), "gamma");
  EXPECT_EQ(CountOf(gamma, 7), asked + 1);

  // With Gamma's column switched off the search starts again.
  mManager.IDToPlugin(2)->DisableActions(0x01);
  // Alpha matches at the IP level, so the metadata now holds 0.
  EXPECT_EQ(Column(mHttp), "alpha");
  EXPECT_EQ(mBuffer.GetMetaData(mHttp)->fPluginID, 0);

  // Of the two plug-ins without Tierkeys only the second answers.
  EXPECT_EQ(Column(mArp), "omega");
  EXPECT_EQ(mBuffer.GetMetaData(mArp)->fPluginID, 3);
  EXPECT_EQ(CountOf(beta, 7), 1);
}

TEST_F(DispatchTest, PacketsWithoutTextAskNobodyAgain) {
  ProbeState* beta = Plugin("Beta", 0x02, {}, [](const PluginParamBlock&) { return ""; });
  Load();
  EXPECT_EQ(Column(mHttp), "");
  // An empty answer caches kIDNone rather than kIDInvalid.
  EXPECT_EQ(mBuffer.GetMetaData(mHttp)->fPluginID, IPlugin::kIDNone);
  const int asked = CountOf(beta, 7);
  // The buffer is length-prefixed and holds three characters, so any write to it would show.
  UInt8 text[256] = {3, 'o', 'l', 'd'};
  // A packet cached as kIDNone returns false at once, without asking Beta or touching the buffer.
  EXPECT_FALSE(mManager.GetPluginPacketString(&mBuffer, mHttp, text, mClient));
  EXPECT_EQ(CountOf(beta, 7), asked);
  EXPECT_EQ(text[0], 3);  // the caller's buffer is not written
  // Index 99 is past the buffer's two packets.
  EXPECT_FALSE(mManager.GetPluginPacketString(&mBuffer, 99, text, mClient));
}

TEST_F(DispatchTest, ErrorPacketsReachTheColumnOnlyOfPluginsThatAskForThem) {
  ProbeState* alpha = Plugin("Alpha", 0x02, {}, [](const PluginParamBlock&) { return "alpha"; });
  // 0x42 is the column bit 0x02 plus 0x40. By the checks below, only Beta is asked about the
  // CRC-error frame.
  Plugin("Beta", 0x42, {}, [](const PluginParamBlock&) { return "beta"; });
  ProbeState* gamma =
      Plugin("Gamma", 0x02, {mTcpID}, [](const PluginParamBlock&) { return "gamma"; });
  Load();
  SInt32 bad = mBuffer.Add(frames::EthernetII(0x0800, frames::IPv4(6, frames::Tcp(1234, 80))),
                           kPacketFlag_CRCError);
  EXPECT_EQ(Column(bad), "beta");
  EXPECT_EQ(CountOf(alpha, 7), 0);
  // Gamma's TCP key would match this frame, but the error flag keeps it out.
  EXPECT_EQ(CountOf(gamma, 7), 0);
  EXPECT_EQ(Column(mHttp), "gamma");
}

TEST_F(DispatchTest, ApplyRunsThePhasesOverTheWantedPackets) {
  ProbeState* tcp =
      Plugin("Tcp", 0x02, {mTcpID}, [](const PluginParamBlock&) { return "applied"; });
  ProbeState* mute = Plugin("Mute", 0x00, {});
  Load();
  tcp->messages.clear();
  mute->messages.clear();
  SInt32 indexes[] = {mHttp, mArp, mHttp};
  // 99 shows that even a missing plug-in resets the count.
  UInt32 applied = 99;

  UInt8 missing[] = {5, 'N', 'o', 'b', 'o', 'd'};
  mManager.ApplyPlugin(&mClient, missing, &mBuffer, 3, indexes, applied);
  EXPECT_EQ(applied, 0u);

  UInt8 tcpName[] = {3, 'T', 'c', 'p'};
  mManager.ApplyPlugin(&mClient, tcpName, &mBuffer, 3, indexes, applied);
  EXPECT_EQ(applied, 2u);
  // The sequence is: context, begin phase 8, then a phase 8 and text request 7 for each of the two
  // HTTP entries (the ARP entry is skipped), and an end phase 8. So applied is 2.
  EXPECT_EQ(tcp->Numbers(), (std::vector<int16_t>{4, 8, 8, 7, 8, 7, 8}));
  // Applying records Tcp as the HTTP frame's column owner but leaves the skipped ARP frame
  // unlooked.
  EXPECT_EQ(mBuffer.GetMetaData(mHttp)->fPluginID, 1);  // Mute is 0, Tcp 1
  EXPECT_EQ(mBuffer.GetMetaData(mArp)->fPluginID, IPlugin::kIDInvalid);

  // Without the text attribute only the begin and end phases are sent.
  UInt8 muteName[] = {4, 'M', 'u', 't', 'e'};
  mManager.ApplyPlugin(&mClient, muteName, &mBuffer, 3, indexes, applied);
  EXPECT_EQ(applied, 0u);
  EXPECT_EQ(mute->Numbers(), (std::vector<int16_t>{4, 8, 8}));

  // No enabled action: nothing is sent.
  mute->messages.clear();
  // Mute is ID 0 because it sorts before Tcp.
  mManager.IDToPlugin(0)->SetEnabledActions(0);
  mManager.ApplyPlugin(&mClient, muteName, &mBuffer, 3, indexes, applied);
  EXPECT_TRUE(mute->messages.empty());
}

TEST_F(DispatchTest, SelectAsksOnlyAboutWantedPackets) {
  ProbeState* tcp = Plugin("Tcp", 0x04, {mTcpID});
  Load();
  tcp->messages.clear();
  IPlugin* plugin = mManager.IDToPlugin(0);
  CPacket http = mBuffer.GetPacket(mHttp, false);
  CPacket arp = mBuffer.GetPacket(mArp, false);
  EXPECT_TRUE(mManager.BeginSelect(&mClient, plugin));
  EXPECT_TRUE(mManager.SelectPacket(&mClient, plugin, http));
  EXPECT_FALSE(mManager.SelectPacket(&mClient, plugin, arp));
  mManager.EndSelect(&mClient, plugin);
  // The sequence is: context, begin 9, a 9 for the HTTP frame, and end 9. The ARP frame is
  // answered false without a message.
  EXPECT_EQ(tcp->Numbers(), (std::vector<int16_t>{4, 9, 9, 9}));
  EXPECT_EQ(tcp->messages[2].block.phase.fTierkey, mTcpID);
}

TEST_F(DispatchTest, FilterAnswersForWantedPacketsWithTheClientAsReference) {
  ProbeState* tcp = Plugin("Tcp", 0x20, {mTcpID});
  Load();
  // The hook answers the filter message by writing a length of 54, so a changed length shows the
  // plug-in was asked.
  tcp->hook = [](int16_t message, PluginParamBlock* block) -> int16_t {
    if (message == QuibPlugin::kPluginMessage_FilterPacket) {
      block->filter.fLength = 54;
      return 0;
    }
    return 0;
  };
  tcp->messages.clear();
  IPlugin* plugin = mManager.IDToPlugin(0);
  short length = 1;
  // The unwanted ARP frame gives -1 and leaves the caller's length at 1.
  EXPECT_EQ(CPluginManager::Filter(plugin, &mClient, mBuffer.GetPacket(mArp, false), &length), -1);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(CPluginManager::Filter(plugin, &mClient, mBuffer.GetPacket(mHttp, false), &length), 0);
  EXPECT_EQ(length, 54);
  // Message 17 is the filter. Only the wanted frame reached the plug-in, and no 4 came before it.
  ASSERT_EQ(tcp->Numbers(), (std::vector<int16_t>{17}));  // no context is made for a filter
  EXPECT_EQ(tcp->messages[0].block.filter.fClientRef, &mClient);
}

// A plug-in in the application's plug-ins folder is found, loaded and called for
// packets, summaries and filters, and its notifications and summary entries reach the
// client.
TEST_F(DispatchTest, FoundPluginIsCalledForPacketsSummariesAndFilters) {
  ProbeState* probe = AddProbe("Watcher");
  auto answer = std::make_shared<LoadAnswer>();
  answer->name = "Watcher";
  // By the checks below, 0x01 brings packets, 0x08 brings summaries and 0x20 brings filters.
  answer->attributes = 0x01 | 0x08 | 0x20;
  answer->supported = answer->defaults = 0x03;
  answer->tierkeys = {mTcpID};
  Describe(probe, answer, [probe](int16_t message, PluginParamBlock* block) -> int16_t {
    // These are the host callbacks the probe was handed at load. Notices and summary entries sent
    // through them must reach the client.
    const QuibPlugin::QuibPlugCallbacks& host = probe->callbacks;
    switch (message) {
      case QuibPlugin::kPluginMessage_ProcessPacket:
        host.mNotifyProc(nullptr, nullptr, 0, 2, "tcp seen", nullptr);
        break;
      case QuibPlugin::kPluginMessage_Summary: {
        UInt32 count = 1;
        host.mSummaryModifyEntryProc(nullptr, nullptr, "TCP packets", "Watcher", 1, &count);
        break;
      }
      case QuibPlugin::kPluginMessage_FilterPacket:
        // This answers 1 only when no Tierkey is given. The wanted HTTP frame carries the TCP key,
        // so the answer is 0.
        return block->filter.fTierkey == 0 ? 1 : 0;
    }
    return 0;
  });
  Load();
  ASSERT_EQ(mManager.GetPluginVector().size(), 1u);

  // As the statistics engine and the filters reach the manager.
  IStatPluginHost& statistics = mManager;
  // The filter host is a process-wide current object, which is this manager while it lives.
  IFilterPluginHost* filters = IFilterPluginHost::GetCurrent();
  ASSERT_NE(filters, nullptr);

  CPacket http = mBuffer.GetPacket(mHttp, false);
  statistics.ProcessPacket(&mClient, &http);
  ASSERT_EQ(mClient.notices.size(), 1u);
  EXPECT_EQ(mClient.notices[0].shortText, "tcp seen");
  EXPECT_EQ(mClient.notices[0].severity, 2);

  statistics.UpdateSummary(&mClient);
  EXPECT_EQ(mClient.modified, (std::vector<std::string>{"TCP packets"}));

  // 99 is not a valid ID here, so the lookup must overwrite it.
  UInt16 id = 99;
  ASSERT_TRUE(filters->GetPluginIndex("Watcher", id));
  short length = 0;
  EXPECT_EQ(filters->Filter(filters->GetPlugin(id), &mClient, http, &length), 0);
  // The ARP check below must not raise this count, because the unwanted frame is answered -1 by
  // the manager.
  EXPECT_EQ(CountOf(probe, 17), 1);
  EXPECT_EQ(
      filters->Filter(filters->GetPlugin(id), &mClient, mBuffer.GetPacket(mArp, false), &length),
      -1);
}

TEST_F(DispatchTest, PluginWrittenInCAnswersThroughTheSameLayout) {
  // A plug-in built in C from the test data goes through the same message block layout as the
  // probes.
  AddBundle(PluginsFolder(), "Minimal", PLUGINS_TEST_MINIMAL);
  Load();
  ASSERT_EQ(mManager.GetPluginVector().size(), 1u);
  IPlugin* plugin = mManager.IDToPlugin(0);
  EXPECT_EQ(plugin->GetName(), "Minimal C");
  // Its column text is the frame length, printed in decimal after "length ".
  EXPECT_EQ(Column(mHttp), "length " + std::to_string(mBuffer.GetPacket(mHttp, false).GetPacketLength()));
  short length = 0;
  EXPECT_EQ(CPluginManager::Filter(plugin, &mClient, mBuffer.GetPacket(mHttp, false), &length), 0);
  EXPECT_EQ(length, 14);
  // This plug-in is asked about the ARP frame too, and its own answer 1 comes back instead of -1.
  EXPECT_EQ(CPluginManager::Filter(plugin, &mClient, mBuffer.GetPacket(mArp, false), &length), 1);
}

TEST_F(DispatchTest, FilterHostGoesWithTheManager) {
  EXPECT_NE(IFilterPluginHost::GetCurrent(), nullptr);
  {
    // A second manager lives and dies while mManager still exists.
    CPluginManager later(nullptr, &mPrefs);
    EXPECT_NE(IFilterPluginHost::GetCurrent(), nullptr);
  }
  // Destroying any manager clears the current filter host and the current manager, even while
  // another one lives.
  EXPECT_EQ(IFilterPluginHost::GetCurrent(), nullptr);
  EXPECT_EQ(CPluginManager::GetCurManager(), nullptr);
}

}  // namespace
