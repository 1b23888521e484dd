// CPlugin over real bundles: what each operation sends, what a disabled plug-in still
// gets, what is taken over from the load block, and Plugwell.
#include "plugins/CPlugin.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "platform/powerplant/LException.h"
#include "plugins/CPluginManager.h"
#include "sampleplugin/Plugwell.h"
#include "tests/packets/FrameBuilder.h"
#include "tests/plugins/PluginTestSupport.h"

namespace {

using namespace plugtest;
using QuibPlugin::PluginParamBlock;

// Fixture over a temporary bundle tree; Loaded builds, loads and returns a CPlugin whose probe has
// already answered the load message, so each test starts from a loaded plug-in.
class PluginTest : public BundleTree {
 protected:
  // A loaded plug-in over the probe named name, answering messages through other.
  std::unique_ptr<CPlugin> Loaded(ProbeState*& probe, std::shared_ptr<LoadAnswer> answer,
                                  std::function<int16_t(int16_t, PluginParamBlock*)> other = {}) {
    // The probe bundle takes the answer's name, and BundleOf opens the same Name.svp, so the
    // plug-in and the returned probe state share one copy of the probe code.
    probe = AddProbe(answer->name);
    // Describe answers message 0 from answer and hands every other message to other; the hook
    // holds answer, so its Tierkey vector lives as long as the hook.
    Describe(probe, answer, std::move(other));
    auto plugin = std::make_unique<CPlugin>(BundleOf(answer->name));
    QuibPlugin::QuibPlugCallbacks callbacks;
    // The host's own callback table from CPluginManager, so the probe gets real entries rather
    // than a zeroed table.
    CPluginManager::GetQuibPlugCallbacks(callbacks);
    plugin->Load(callbacks);
    // Dropping the recorded load message lets each test index probe->messages from its own first
    // call.
    probe->messages.clear();
    return plugin;
  }

  // An Ethernet II frame with EtherType 0x0800 carrying IPv4 with protocol 17, a UDP datagram from
  // port 1000 to port 53.
  std::vector<UInt8> mFrame = frames::EthernetII(0x0800, frames::IPv4(17, frames::Udp(1000, 53)));
  // Value-initialised, so flags and Tierkey start at zero unless a test sets them.
  QuibPacket7 mRecord{};
};

TEST_F(PluginTest, LoadTakesOverWhatThePluginDescribes) {
  static const UInt16 kTierkeys[] = {0x0101, 0x0202};
  ProbeState* probe = AddProbe("Alpha");
  int marker = 0;
  std::string nameSeen;
  std::string appPath;
  UInt32 version = 0;
  // The hook reads what the host put into the load block before overwriting it, so both directions
  // of message 0 are checked.
  probe->hook = [&](int16_t message, PluginParamBlock* block) -> int16_t {
    if (message != 0) {
      return 0;
    }
    QuibPlugin::PluginLoadParam& load = block->load;
    version = load.fAPIVersion;
    nameSeen = load.fName;
    // A null path is recorded as empty, so the checks below fail instead of crashing.
    appPath = load.fAppPath != nullptr ? load.fAppPath : "";
    std::strcpy(load.fName, "Alpha Analyzer");
    load.fAttributes = 0x23;
    load.fSupportedActions = 0x03;
    load.fDefaultActions = 0x01;
    load.fTierkeyCount = 2;
    load.fTierkeys = kTierkeys;
    load.fPluginRef = &marker;
    return 0;
  };
  CPlugin plugin(BundleOf("Alpha"));
  // Before Load the plug-in reports the default name, the same one the load block carries in to
  // the plug-in.
  EXPECT_EQ(plugin.GetName(), "z");
  QuibPlugin::QuibPlugCallbacks callbacks;
  CPluginManager::GetQuibPlugCallbacks(callbacks);
  EXPECT_EQ(plugin.Load(callbacks), 0);

  EXPECT_EQ(version, 5u);
  EXPECT_EQ(nameSeen, "z");
  EXPECT_FALSE(appPath.empty());
  EXPECT_EQ(appPath[0], '/');
  EXPECT_EQ(plugin.GetName(), "Alpha Analyzer");
  EXPECT_EQ(plugin.GetAttributes(), 0x23);
  EXPECT_EQ(plugin.GetSupportedActions(), 0x03);
  EXPECT_EQ(plugin.GetEnabledActions(), 0x01);
  ASSERT_EQ(plugin.GetTierkeyCount(), 2);
  EXPECT_NE(plugin.GetTierkeys(), kTierkeys);  // a copy of its own
  EXPECT_EQ(plugin.GetTierkeys()[1], 0x0202);
  EXPECT_TRUE(plugin.GetEnabled());
  EXPECT_EQ(plugin.GetMaxSeverity(), 3);
  // The version string is the CFBundleVersion that AddBundle writes into every probe's Info.plist.
  EXPECT_EQ(plugin.GetVersionString(), "2.5.1");
  // The probe got the host's table, not null entries.
  EXPECT_NE(probe->callbacks.mEventDispatchProc, nullptr);
}

// A non-zero answer to message 0 is thrown as an LException carrying that number, and the name and
// attributes written before it are not taken over.
TEST_F(PluginTest, LoadFailuresTakeNothingOver) {
  ProbeState* probe = AddProbe("Refuser");
  probe->hook = [](int16_t message, PluginParamBlock* block) -> int16_t {
    if (message == 0) {
      std::strcpy(block->load.fName, "Refuser");
      block->load.fAttributes = 0x01;
      return 12;
    }
    return 0;
  };
  CPlugin refuser(BundleOf("Refuser"));
  // A zeroed callback table is enough here, since every load in this test is expected to fail.
  QuibPlugin::QuibPlugCallbacks callbacks{};
  try {
    refuser.Load(callbacks);
    FAIL() << "a non-zero answer must fail the load";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), 12);
  }
  EXPECT_EQ(refuser.GetName(), "z");
  EXPECT_EQ(refuser.GetAttributes(), 0);

  // A count of Tierkeys without a list is a broken answer.
  ProbeState* broken = AddProbe("Broken");
  // Only the count is written; the hook leaves fTierkeys as it arrived.
  broken->hook = [](int16_t message, PluginParamBlock* block) -> int16_t {
    if (message == 0) {
      block->load.fTierkeyCount = 3;
    }
    return 0;
  };
  CPlugin brokenPlugin(BundleOf("Broken"));
  EXPECT_THROW(brokenPlugin.Load(callbacks), LException);
  // After the throw the count stays 0, so no partial Tierkey state is kept.
  EXPECT_EQ(brokenPlugin.GetTierkeyCount(), 0);

  // No entry point: the first message fails.
  AddProbe(PluginsFolder(), "NoCode", 'SVxm', 'zkSV', false);
  CPlugin noCode(BundleOf("NoCode"));
  EXPECT_THROW(noCode.Load(callbacks), LException);
  // A load that fails before any plug-in code runs still leaves no current plug-in set.
  EXPECT_EQ(CPlugin::GetCurrentPlugin(), nullptr);
}

TEST_F(PluginTest, DisabledPluginGetsOnlyTheAlwaysMessages) {
  auto answer = std::make_shared<LoadAnswer>();
  answer->name = "Quiet";
  // With attributes 0x7F and both actions on, only the disabled flag can keep these messages away.
  answer->attributes = 0x7F;
  answer->supported = answer->defaults = 0x03;
  ProbeState* probe = nullptr;
  auto plugin = Loaded(probe, answer);
  plugin->SetEnabled(false);

  CPacket packet(kMediaType_Ethernet, kPhysMedium_Native, &mRecord, mFrame.data(), false, 0,
                 nullptr);
  // The buffer starts non-empty so the check shows the host clears it rather than leaving it
  // alone.
  char text[256] = "unchanged";
  short length = 0;
  // Calls that are not sent report -1, or false for the boolean ones.
  EXPECT_EQ(plugin->ProcessPacket(nullptr, &packet, 0), -1);
  EXPECT_EQ(plugin->GetPacketString(&packet, text, 0, nullptr)[0], '\0');
  EXPECT_FALSE(plugin->BeginApply(nullptr));
  EXPECT_FALSE(plugin->ApplyPacket(&packet, 0, nullptr));
  EXPECT_EQ(plugin->EndApply(nullptr), -1);
  EXPECT_FALSE(plugin->BeginSelect(nullptr));
  EXPECT_FALSE(plugin->SelectPacket(&packet, 0, nullptr));
  EXPECT_EQ(plugin->EndSelect(nullptr), -1);
  EXPECT_EQ(plugin->Reset(nullptr), -1);
  EXPECT_EQ(plugin->StartCapture(nullptr), -1);
  EXPECT_EQ(plugin->StopCapture(nullptr), -1);
  EXPECT_EQ(plugin->PacketsLoaded(nullptr), -1);
  EXPECT_EQ(plugin->Summary(nullptr), -1);
  EXPECT_EQ(plugin->FilterPacket(packet, 0, nullptr, length), -1);
  // None of the packet, apply, select, capture or summary calls reached the probe.
  EXPECT_TRUE(probe->messages.empty());

  plugin->Unload();
  plugin->ReadPrefs();
  plugin->WritePrefs();
  plugin->CreateContext();
  plugin->About();
  plugin->Options();
  // Unload, ReadPrefs, WritePrefs, CreateContext, About and Options still go through while
  // disabled, as messages 1, 2, 3, 4, 14 and 15 in call order.
  EXPECT_EQ(probe->Numbers(), (std::vector<int16_t>{1, 2, 3, 4, 14, 15}));
}

TEST_F(PluginTest, MessagesCarryTheirBlocks) {
  auto answer = std::make_shared<LoadAnswer>();
  answer->name = "Blocks";
  answer->attributes = 0x1F;
  answer->supported = answer->defaults = 0x01;
  ProbeState* probe = nullptr;
  int context = 0;
  // The hook answers each kind of message so the host's use of the reply can be checked, while the
  // recorded blocks show what the host sent.
  auto plugin = Loaded(probe, answer, [&](int16_t message, PluginParamBlock* block) -> int16_t {
    switch (message) {
      case QuibPlugin::kPluginMessage_CreateContext:
        *block->createContext.fContextOut = &context;
        break;
      case QuibPlugin::kPluginMessage_GetPacketString:
        std::strcpy(block->packetString.fText, "a text");
        break;
      case QuibPlugin::kPluginMessage_Apply:
      case QuibPlugin::kPluginMessage_Select:
        if (block->phase.fPhase == QuibPlugin::kPluginPhase_Begin) {
          // Message 8 is Apply; distinct cookies show which phase sequence each cookie travels in.
          block->phase.fCookie = message == 8 ? 0xA11 : 0x5E1;
        }
        break;
      case QuibPlugin::kPluginMessage_FilterPacket:
        // The length written here must be copied back into the caller's length.
        block->filter.fLength = 20;
        return 0;
    }
    return 0;
  });

  mRecord.fTierkey = 0x0777;
  // The record length is the frame size plus four; the filter block must carry this value, not the
  // frame size.
  mRecord.fPacketLength = UInt16(mFrame.size() + 4);
  CPacket packet(kMediaType_Ethernet, kPhysMedium_80211, &mRecord, mFrame.data(), false, 0,
                 nullptr);
  void* created = plugin->CreateContext();
  EXPECT_EQ(created, &context);

  // Tierkey 0x0101 is passed explicitly and must reach the block in place of the record's 0x0777.
  plugin->ProcessPacket(created, &packet, 0x0101);
  char text[256];
  EXPECT_STREQ(plugin->GetPacketString(&packet, text, 0x0101, created), "a text");
  EXPECT_TRUE(plugin->BeginApply(created));
  EXPECT_TRUE(plugin->ApplyPacket(&packet, 0x0101, created));
  plugin->EndApply(created);
  EXPECT_TRUE(plugin->BeginSelect(created));
  EXPECT_TRUE(plugin->SelectPacket(&packet, 0x0101, created));
  plugin->EndSelect(created);
  short length = 0;
  // &context is the same pointer CreateContext returned.
  EXPECT_EQ(plugin->FilterPacket(packet, 0x0101, &context, length), 0);
  EXPECT_EQ(length, 20);

  const auto& m = probe->messages;
  // CreateContext 4, ProcessPacket 6, GetPacketString 7, three Apply phases 8, three Select phases
  // 9, then FilterPacket 17; ASSERT so the indices below exist.
  ASSERT_EQ(probe->Numbers(), (std::vector<int16_t>{4, 6, 7, 8, 8, 8, 9, 9, 9, 17}));
  const QuibPlugin::PluginPacketParam& process = m[1].block.packet;
  // The block points at the caller's record and frame bytes themselves.
  EXPECT_EQ(process.fPacket, reinterpret_cast<const QuibPlugin::PluginPacket*>(&mRecord));
  EXPECT_EQ(process.fPacketData, mFrame.data());
  // The medium is the 802.11 value given to CPacket, while the media type stays Ethernet.
  EXPECT_EQ(process.fPhysMedium, kPhysMedium_80211);
  EXPECT_EQ(process.fTierkey, 0x0101);
  EXPECT_EQ(process.fContext, created);
  EXPECT_EQ(m[2].block.packetString.fContext, created);

  // Apply: begin with cookie 0 and no packet; the cookie comes back in packet and end.
  EXPECT_EQ(m[3].block.phase.fPhase, QuibPlugin::kPluginPhase_Begin);
  EXPECT_EQ(m[3].block.phase.fCookie, 0u);
  EXPECT_EQ(m[3].block.phase.fPacket, nullptr);
  EXPECT_EQ(m[4].block.phase.fPhase, QuibPlugin::kPluginPhase_Packet);
  EXPECT_EQ(m[4].block.phase.fCookie, 0xA11u);
  EXPECT_EQ(m[5].block.phase.fPhase, QuibPlugin::kPluginPhase_End);
  EXPECT_EQ(m[5].block.phase.fCookie, 0xA11u);
  // Select: the end phase carries 0, not the cookie.
  EXPECT_EQ(m[7].block.phase.fCookie, 0x5E1u);
  EXPECT_EQ(m[8].block.phase.fPhase, QuibPlugin::kPluginPhase_End);
  EXPECT_EQ(m[8].block.phase.fCookie, 0u);

  // Index 9 is FilterPacket, the last message sent.
  const QuibPlugin::PluginFilterParam& filter = m[9].block.filter;
  EXPECT_EQ(filter.fLength, SInt16(mFrame.size() + 4));
  EXPECT_EQ(filter.fClientRef, &context);
  EXPECT_EQ(filter.fTierkey, 0x0101);
  EXPECT_EQ(filter.fMediaType, kMediaType_Ethernet);
}

TEST_F(PluginTest, AttributesAndActionsGateTheirMessages) {
  auto answer = std::make_shared<LoadAnswer>();
  answer->name = "Plain";
  answer->attributes = 0x02;  // texts, but the column action is off
  // Defaults stay 0, so no action is enabled after the load.
  answer->supported = 0x03;
  ProbeState* probe = nullptr;
  auto plugin = Loaded(probe, answer, [](int16_t message, PluginParamBlock* block) -> int16_t {
    if (message == QuibPlugin::kPluginMessage_GetPacketString) {
      std::strcpy(block->packetString.fText, "should not be asked");
    }
    return 0;
  });
  CPacket packet(kMediaType_Ethernet, kPhysMedium_Native, &mRecord, mFrame.data(), false, 0,
                 nullptr);
  char text[256] = "old";
  // The gated text comes back empty although the buffer held "old".
  EXPECT_STREQ(plugin->GetPacketString(&packet, text, 0, nullptr), "");
  EXPECT_EQ(plugin->ProcessPacket(nullptr, &packet, 0), -1);
  EXPECT_FALSE(plugin->BeginSelect(nullptr));
  // Options and Summary return -1 without a message under attributes 0x02.
  EXPECT_EQ(plugin->Options(), -1);
  EXPECT_EQ(plugin->Summary(nullptr), -1);
  EXPECT_TRUE(probe->messages.empty());

  // Enabling action 0x01 alone opens packet strings, the text attribute being set already.
  plugin->EnableActions(0x01);
  EXPECT_STREQ(plugin->GetPacketString(&packet, text, 0, nullptr), "should not be asked");
  plugin->DisableActions(0x01);
  // DisableActions clears the bit again, leaving no action enabled.
  EXPECT_EQ(plugin->GetEnabledActions(), 0);
}

TEST_F(PluginTest, AboutAndOptionsRunWithTheDesktopDeactivated) {
  RecordingPluginUI ui;
  auto answer = std::make_shared<LoadAnswer>();
  answer->name = "Modal";
  answer->attributes = QuibPlugin::kPluginAttr_Options;
  ProbeState* probe = nullptr;
  std::vector<int> deactivatedDuring;
  // Describe answers the load message itself, so this hook runs only for About, Options and Reset;
  // each entry is deactivations minus activations at that moment.
  auto plugin = Loaded(probe, answer, [&](int16_t, PluginParamBlock*) -> int16_t {
    deactivatedDuring.push_back(ui.deactivations - ui.activations);
    return 0;
  });
  plugin->About();
  plugin->Options();
  plugin->Reset(nullptr);  // not modal: the desktop is left alone
  // About and Options run with the desktop deactivated once, Reset with it untouched.
  EXPECT_EQ(deactivatedDuring, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(ui.deactivations, 2);
  // Each deactivation is matched by an activation once the call returns.
  EXPECT_EQ(ui.activations, 2);

  auto plainAnswer = std::make_shared<LoadAnswer>();
  plainAnswer->name = "Plain";
  ProbeState* plainProbe = nullptr;
  auto plain = Loaded(plainProbe, plainAnswer);
  // With no attributes Options is refused before the desktop is touched.
  EXPECT_EQ(plain->Options(), -1);
  EXPECT_EQ(ui.deactivations, 2) << "no options, no modal interface";
}

TEST_F(PluginTest, TextThatFillsTheBufferStaysInside) {
  auto answer = std::make_shared<LoadAnswer>();
  answer->name = "Verbose";
  answer->attributes = 0x02;
  answer->supported = answer->defaults = 0x01;
  ProbeState* probe = nullptr;
  auto plugin = Loaded(probe, answer, [](int16_t message, PluginParamBlock* block) -> int16_t {
    if (message == QuibPlugin::kPluginMessage_GetPacketString) {
      // The hook fills all 256 bytes of the block's text.
      std::memset(block->packetString.fText, 'x', 256);  // no terminating NUL
    }
    return 0;
  });
  CPacket packet(kMediaType_Ethernet, kPhysMedium_Native, &mRecord, mFrame.data(), false, 0,
                 nullptr);
  char text[256];
  // The host terminates inside the 256-byte buffer, leaving 255 characters.
  EXPECT_EQ(std::strlen(plugin->GetPacketString(&packet, text, 0, nullptr)), 255u);
}

// Names compare as Pascal strings byte for byte, so case and length both count.
TEST_F(PluginTest, NamesMatchExactly) {
  auto answer = std::make_shared<LoadAnswer>();
  answer->name = "Alpha";
  ProbeState* probe = nullptr;
  auto plugin = Loaded(probe, answer);
  const struct {
    const char* name;
    bool matches;
  } cases[] = {
      {"Alpha", true}, {"alpha", false}, {"Alph", false}, {"Alphabet", false}, {"", false}};
  for (const auto& c : cases) {
    UInt8 pascal[256];
    // Pascal form: a length byte, then the characters; the empty name is a lone zero byte.
    pascal[0] = UInt8(std::strlen(c.name));
    std::memcpy(pascal + 1, c.name, pascal[0]);
    EXPECT_EQ(plugin->MatchesName(pascal), c.matches) << c.name;
  }
  UInt8 out[256];
  // GetName(out) writes the name back in the same Pascal form.
  plugin->GetName(out);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(std::memcmp(out + 1, "Alpha", 5), 0);
}

TEST_F(PluginTest, ErrorPacketsOnlyForPluginsThatAskForThem) {
  // The compiled protocol tables must be open for GetPacketTierkey and GetParentID to give keys.
  ASSERT_TRUE(UseTables());
  std::vector<UInt8> http = frames::EthernetII(0x0800, frames::IPv4(6, frames::Tcp(1234, 80)));
  QuibPacket7 record{};
  // The frame is TCP from port 1234 to 80 over IPv4 protocol 6; its Tierkey, parent and
  // grandparent follow.
  record.fTierkey = UTierkeyUtils::GetPacketTierkey(kMediaType_Ethernet, kPhysMedium_Native,
                                                    http.data(), UInt16(http.size()));
  const UInt16 httpID = record.fTierkey;
  const UInt16 tcpID = UTierkeyUtils::GetParentID(httpID);
  const UInt16 ipID = UTierkeyUtils::GetParentID(tcpID);
  // Zero keys would leave the ancestor checks below without meaning.
  ASSERT_NE(httpID, 0);
  ASSERT_NE(tcpID, 0);
  ASSERT_NE(ipID, 0);
  CPacket packet(kMediaType_Ethernet, kPhysMedium_Native, &record, http.data(), false, 0, nullptr);

  auto answer = std::make_shared<LoadAnswer>();
  answer->name = "Ip";
  // Registers the IP and TCP ancestors but not the packet's own key.
  answer->tierkeys = {ipID, tcpID};
  ProbeState* probe = nullptr;
  auto plugin = Loaded(probe, answer);
  // 99 matches none of the keys, so a pass shows WantsPacket wrote the key.
  UInt16 tierkey = 99;
  EXPECT_TRUE(plugin->WantsPacket(packet, tierkey));
  EXPECT_EQ(tierkey, tcpID);  // the nearest registered ancestor

  // A CRC error flag on the record turns the same packet away.
  record.fFlags = kPacketFlag_CRCError;
  EXPECT_FALSE(plugin->WantsPacket(packet, tierkey));

  auto all = std::make_shared<LoadAnswer>();
  all->name = "All";
  // With attribute 0x40 the same error packet is accepted and the Tierkey reported as 0.
  all->attributes = 0x40;
  auto everything = Loaded(probe, all);
  EXPECT_TRUE(everything->WantsPacket(packet, tierkey));
  EXPECT_EQ(tierkey, 0);

  // Only the record's flags and Tierkey change; the frame bytes stay the HTTP frame, so this check
  // varies the Tierkey alone, which lies outside the IP and TCP keys.
  record.fFlags = 0;
  const std::vector<UInt8> arp = frames::EthernetII(0x0806, frames::Arp(1));
  record.fTierkey = UTierkeyUtils::GetPacketTierkey(kMediaType_Ethernet, kPhysMedium_Native,
                                                    arp.data(), UInt16(arp.size()));
  ASSERT_NE(UInt16(record.fTierkey), 0);
  EXPECT_FALSE(plugin->WantsPacket(packet, tierkey));
}

TEST_F(PluginTest, PlugwellKeepsTheTableBetweenItsMarkers) {
  // Opens the sample Plugwell bundle directly, outside the bundle tree.
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>(PLUGINS_TEST_PLUGWELL),
      CFIndex(std::strlen(PLUGINS_TEST_PLUGWELL)), true);
  CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
  CFRelease(url);
  ASSERT_NE(bundle, nullptr);
  UInt32 type = 0;
  UInt32 creator = 0;
  CFBundleGetPackageInfo(bundle, &type, &creator);
  // Its type and creator codes are the same ones AddBundle gives the probes.
  EXPECT_EQ(type, UInt32('SVxm'));
  EXPECT_EQ(creator, UInt32('zkSV'));

  // Static so the captureless lambdas below, which convert to the plain function pointers of the
  // callback table, can reach them.
  static int sCalls;
  static const char* sText;
  sCalls = 0;
  sText = "unset";
  QuibPlugin::QuibPlugCallbacks callbacks{};
  callbacks.mGetProtocolNameProc = [](uint16_t, char* text) -> int16_t {
    ++sCalls;
    sText = text;
    return 0;
  };
  // A non-null send-packet entry gives the copied table something to compare.
  callbacks.mSendPacketProc = [](const uint8_t*, uint16_t) -> int16_t { return 0; };
  // Its reference points at the object: 'head', the table, 'tail'.
  auto entry = reinterpret_cast<PlugInMainProc>(
      CFBundleGetFunctionPointerForName(bundle, CFSTR("PlugInMain")));
  ASSERT_NE(entry, nullptr);
  PluginParamBlock block;
  // Zeroing the block leaves every field the load does not set empty.
  std::memset(&block, 0, sizeof block);
  char name[256] = "z";
  block.load.fAPIVersion = 5;
  block.load.fName = name;
  block.load.fCallbacks = &callbacks;
  // Message 0 goes straight to the entry point, with no host in between.
  ASSERT_EQ(entry(0, &block), 0);
  const auto* object = static_cast<const UInt8*>(block.load.fPluginRef);
  ASSERT_NE(object, nullptr);
  UInt32 head = 0;
  UInt32 tail = 0;
  QuibPlugin::QuibPlugCallbacks copied{};
  std::memcpy(&head, object, 4);
  // The table sits between the two marker words, at Plugwell's own field offsets.
  std::memcpy(&copied, object + offsetof(Plugwell, fCallbacks), sizeof copied);
  std::memcpy(&tail, object + offsetof(Plugwell, fTail), 4);
  EXPECT_EQ(head, 0x68656164u);
  EXPECT_EQ(tail, 0x7461696Cu);
  EXPECT_EQ(copied.mSendPacketProc, callbacks.mSendPacketProc);
  EXPECT_EQ(std::string(name), "z");  // it names itself nothing
  // The load called the protocol-name callback once, with a null text pointer.
  EXPECT_EQ(sCalls, 1);
  EXPECT_EQ(sText, nullptr);

  CPlugin plugin(bundle);
  CFRelease(bundle);  // the plug-in keeps its own reference
  plugin.Load(callbacks);
  // Loading through CPlugin sends message 0 again, calling the callback once more.
  EXPECT_EQ(sCalls, 2);

  // Seen from the host it keeps every default.
  EXPECT_EQ(plugin.GetName(), "z");
  EXPECT_EQ(plugin.GetAttributes(), 0);
  EXPECT_EQ(plugin.GetTierkeyCount(), 0);
  EXPECT_EQ(plugin.GetVersionString().empty(), false);
  // Messages 1 through 17 with a null block all answer 0.
  for (short message = 1; message <= 17; ++message) {
    EXPECT_EQ(plugin.SendMessage(message, nullptr, true), 0) << message;
  }
}

}  // namespace
