/*
 * Checks how adapter choices are written to and read back from a stream, how they compare and
 * build adapters, how live devices get their visible names, descriptions, counters and rights, and
 * what a user without capture rights is told. Registering the factory's classes in SetUp comes
 * before any read, so the class tag in a stream can be turned back into an object. A stream holds
 * a four-byte tag, a 32-bit big-endian length, a four-byte class tag, the class's data and a
 * four-byte trailer. Live tests need root and are skipped otherwise.
 */
#include "capture/UInterfaceFactory.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "capture/CFileInterface.h"
#include "capture/CFileNetworkInterfaceInfo.h"
#include "capture/CLibPCapInterfaceInfo.h"
#include "capture/CLibPCapStatSet.h"
#include "capture/CNoneInterfaceInfo.h"
#include "capture/UCaptureAccess.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LHandleStream.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/system/Authorization.h"
#include "platform/system/NetInterfaces.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/capture/AdapterTestSupport.h"
#include "tests/capturetool/ToolTestSupport.h"
#include "tests/support/ForkedChild.h"
#include "ui/UAlertUtilsTesting.h"

namespace {

using namespace adaptertest;
namespace fs = std::filesystem;

// Serialises through the factory into a handle-backed stream and copies the handle's bytes out, so
// tests can compare exact bytes.
Bytes StreamOf(const NetworkInterfaceInfoPtr& info) {
  LHandleStream stream;
  UInterfaceFactory::InfoToStream(info, stream);
  Handle h = stream.GetDataHandle();
  return Bytes(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
}

// Copies the bytes into a new handle that the stream then reads, so any stream the tests build by
// hand goes through the same reader as a real one.
NetworkInterfaceInfoPtr FromBytes(const Bytes& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  LHandleStream stream(h);
  return UInterfaceFactory::InfoFromStream(stream);
}

// Copies at most one byte less than the buffer, and the zeroed ref keeps the path terminated even
// when it is cut short.
FSRef RefOf(const std::string& path) {
  FSRef ref{};
  std::strncpy(ref.path, path.c_str(), sizeof ref.path - 1);
  return ref;
}

class Descriptions : public ::testing::Test {
 protected:
  // Runs before every test, so each one reads streams with all classes known.
  void SetUp() override { UInterfaceFactory::RegisterClasses(); }
};

TEST_F(Descriptions, ChosenDeviceAndFileSurviveTheStream) {
  CLibPCapInterfaceInfo::UserVisibleInfo info;
  info.mDevice = "veth-x9";
  info.mName = "Ethernet Adapter (veth-x9)";
  info.mKind = "Ethernet";
  auto live = std::make_shared<CLibPCapInterfaceInfo>(info);
  Bytes bytes = StreamOf(live);
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'o', 'b', 'j', 'd'}));
  EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 12), (Bytes{'i', 'f', 'P', 'C'}));
  EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{'e', 'n', 'd', '.'}));
  // The length counts the class tag and the data but not the outer tag, itself or the trailer: 12
  // bytes fewer than the whole stream.
  EXPECT_EQ(BigEndian::Load32(&bytes[4]), bytes.size() - 12);

  NetworkInterfaceInfoPtr back = FromBytes(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->equals(*live));
  EXPECT_EQ(back->GetSlotString(), "veth-x9");
  EXPECT_EQ(back->GetNameString(), "Ethernet Adapter (veth-x9)");

  const std::string path = "/tmp/some folder/capture.pkt";
  auto file = std::make_shared<CFileNetworkInterfaceInfo>(RefOf(path));
  auto fileBack = std::dynamic_pointer_cast<CFileNetworkInterfaceInfo>(FromBytes(StreamOf(file)));
  ASSERT_NE(fileBack, nullptr);
  EXPECT_STREQ(fileBack->GetFile().path, path.c_str());

  // With no data the length is 4, only the class tag: 4 + 4 + 4 + 4 = 16 bytes.
  EXPECT_EQ(StreamOf(std::make_shared<CNoneInterfaceInfo>()),
            (Bytes{'o', 'b', 'j', 'd', 0, 0, 0, 4, 'i', 'f', 'N', 'O', 'e', 'n', 'd', '.'}));
  // The none choice reads back too, so that a restart restores it.
  NetworkInterfaceInfoPtr noneBack = FromBytes(StreamOf(std::make_shared<CNoneInterfaceInfo>()));
  ASSERT_NE(noneBack, nullptr);
  EXPECT_TRUE(noneBack->equals(CNoneInterfaceInfo()));
  // Writing no choice at all is an error, not an empty stream.
  EXPECT_THROW(StreamOf(nullptr), LException);
}

TEST_F(Descriptions, OldFormWithoutDataStillReads) {
  NetworkInterfaceInfoPtr live =
      FromBytes(Bytes{'o', 'b', 'j', 'd', 0, 0, 0, 4, 'i', 'f', 'P', 'C', 'e', 'n', 'd', '.'});
  ASSERT_NE(live, nullptr);
  // A live choice without a device name falls back to the device the class fetches itself, with no
  // visible name.
  EXPECT_EQ(live->GetSlotString(), CLibPCapInterfaceInfo::FetchDeviceName());
  EXPECT_EQ(live->GetNameString(), "");
  NetworkInterfaceInfoPtr file =
      FromBytes(Bytes{'o', 'b', 'j', 'd', 0, 0, 0, 4, 'i', 'f', 'F', 'L', 'e', 'n', 'd', '.'});
  ASSERT_NE(file, nullptr);
  // The class tag alone decides the type, so the cast is sound; the file choice comes back with no
  // file set.
  EXPECT_FALSE(std::static_pointer_cast<CFileNetworkInterfaceInfo>(file)->HasFile());
}

TEST_F(Descriptions, DamagedStreamsAreRefused) {
  // In order: a wrong outer tag, a length running past the stream, a trailer short by one byte, a
  // relative path (length 9 = 4 tag + 2 size + 3 characters), and a one-byte size of 9 with one
  // character behind it.
  const Bytes cases[] = {
      {'o', 'b', 'j', 'x', 0, 0, 0, 4, 'i', 'f', 'P', 'C', 'e', 'n', 'd', '.'},
      {'o', 'b', 'j', 'd', 0, 0, 0, 40, 'i', 'f', 'P', 'C', 'e', 'n', 'd', '.'},  // too long
      {'o', 'b', 'j', 'd', 0, 0, 0, 4, 'i', 'f', 'P', 'C', 'e', 'n', 'd'},        // no end
      // A path that is not absolute.
      {'o', 'b', 'j', 'd', 0, 0, 0, 9, 'i', 'f', 'F', 'L', 0, 3, 'a', '/', 'b', 'e', 'n', 'd', '.'},
      // A device name longer than its data.
      {'o', 'b', 'j', 'd', 0, 0, 0, 6, 'i', 'f', 'P', 'C', 9, 'x', 'e', 'n', 'd', '.'},
  };
  for (const Bytes& bytes : cases) {
    // The size is printed to show which case was accepted.
    EXPECT_ANY_THROW(FromBytes(bytes)) << bytes.size();
  }
}

TEST_F(Descriptions, EqualityAndFactory) {
  // b differs from a only in its visible name, so live choices compare by device alone.
  CLibPCapInterfaceInfo a("eth7"), b(CLibPCapInterfaceInfo::UserVisibleInfo{"eth7", "x", "", {}});
  CLibPCapInterfaceInfo c("eth8");
  CFileNetworkInterfaceInfo f1(RefOf("/a.pkt")), f2(RefOf("/b.pkt"));
  CNoneInterfaceInfo none;
  EXPECT_TRUE(a.equals(b));
  EXPECT_FALSE(a.equals(c));
  EXPECT_FALSE(a.equals(f1));
  // Two file choices are equal whatever their paths.
  EXPECT_TRUE(f1.equals(f2));
  EXPECT_FALSE(f1.equals(none));
  EXPECT_TRUE(none.equals(CNoneInterfaceInfo()));
  EXPECT_EQ(a.GetTypeString(), "Network");
  EXPECT_EQ(f1.GetAuthorizationState(), INetworkInterfaceInfo::kNoAuthorizationNeeded);

  // The none choice opens no adapter and yields null rather than throwing.
  EXPECT_EQ(UInterfaceFactory::CreateInterface(std::make_shared<CNoneInterfaceInfo>()), nullptr);
  EXPECT_THROW(UInterfaceFactory::CreateInterface(nullptr), LException);
  // A file choice with no file cannot build an adapter.
  EXPECT_THROW(UInterfaceFactory::CreateInterface(std::make_shared<CFileNetworkInterfaceInfo>()),
               LException);

  // The process id in the name keeps parallel runs apart.
  const fs::path path = fs::temp_directory_path() / ("desc-" + std::to_string(::getpid()) + ".pkt");
  Bytes bytes(50, 0);
  // Version 7 at byte 0 and the file length big-endian at offset 2; the last of those four bytes
  // is byte 5, so 50 there gives 00 00 00 32, the whole 50-byte file.
  bytes[0] = 7;
  bytes[5] = 50;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 50);
  std::unique_ptr<CInterface> adapter(UInterfaceFactory::CreateInterface(
      std::make_shared<CFileNetworkInterfaceInfo>(RefOf(path.string()))));
  ASSERT_NE(adapter, nullptr);
  // The factory opens the adapter it builds, so it is idle and its buffer holds the whole file.
  EXPECT_EQ(adapter->GetState(), CInterface::kStateIdle);
  EXPECT_EQ(static_cast<CFileInterface*>(adapter.get())->GetBufferSize(), 50u);
  fs::remove(path);
}

// Each case is handled by the first rule that matches: no listing when down or nameless, then
// names from the device name, wireless state, bus, slot and port.
TEST(DeviceDiscovery, NamesFollowTheFirstRuleThatApplies) {
  auto entry = [](std::string name, bool running, bool wireless, std::string bus,
                  std::string slot, std::string port) {
    netif::SInterfaceEntry e;
    e.name = std::move(name);
    e.running = running;
    e.wireless = wireless;
    e.bus = std::move(bus);
    e.slot = std::move(slot);
    e.port = std::move(port);
    return e;
  };
  const struct {
    netif::SInterfaceEntry entry;
    const char* name;  // null: not listed
  } cases[] = {
      {entry("eth0", false, false, "pci", "", ""), nullptr},
      {entry("", true, false, "", "", ""), nullptr},
      {entry("en0", true, true, "", "", ""), "Built-in Ethernet"},
      {entry("wlan0", true, true, "pci", "0000:03:00.0", ""), "Wireless Network Adapter"},
      {entry("enp3s0", true, false, "pci", "", "1"), "PCI Ethernet, Port 1"},
      {entry("enp3s0", true, false, "pci", "", ""), "PCI Ethernet"},
      {entry("enp3s0", true, false, "pci", "0000:03:00.0", "2"),
       "PCI Ethernet Slot 0000:03:00.0, Port 2"},
      {entry("veth1", true, false, "", "", ""), "Ethernet Adapter (veth1)"},
  };
  for (const auto& c : cases) {
    auto info = CLibPCapInterfaceInfo::MakeUserVisibleInfo(c.entry);
    if (c.name == nullptr) {
      EXPECT_FALSE(info.has_value()) << c.entry.name;
      continue;
    }
    ASSERT_TRUE(info.has_value()) << c.name;
    EXPECT_EQ(info->mName, c.name);
    // Every listed entry has the kind Ethernet and keeps its device name as the device.
    EXPECT_EQ(info->mKind, "Ethernet");
    EXPECT_EQ(info->mDevice, c.entry.name);
  }
}

// A fresh namespace holds just the loopback and the new pair, so the list is fully known.
TEST(DeviceDiscovery, ListsTheRunningEthernetLinksOfTheNamespace) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root";
  }
  tooltest::NetworkNamespace ns;
  ASSERT_TRUE(ns.IsReady()) << ns.GetError();
  std::string a, b;
  ASSERT_TRUE(ns.AddVethPair(a, b));
  // The loopback of a new namespace is down: only the pair is listed.
  std::vector<NetworkInterfaceInfoPtr> all = UInterfaceFactory::GetInterfaceInfoVector();
  // None and file always come first; the two live entries follow in no fixed order, hence the
  // sorting.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0]->GetClassID(), CNoneInterfaceInfo::class_ID);
  EXPECT_EQ(all[1]->GetClassID(), CFileNetworkInterfaceInfo::class_ID);
  std::vector<std::string> slots = {all[2]->GetSlotString(), all[3]->GetSlotString()};
  std::sort(slots.begin(), slots.end());
  std::vector<std::string> expected = {a, b};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(slots, expected);
  auto* live = static_cast<CLibPCapInterfaceInfo*>(all[2].get());
  EXPECT_NE(live->GetUserVisibleInfo().mMAC, (std::array<UInt8, 6>{})) << "veth has an address";
  // As root the lock is always open, and asking to lock has no effect.
  EXPECT_EQ(live->GetAuthorizationState(), INetworkInterfaceInfo::kUnlocked) << "root";
  live->SetAuthorizationState(INetworkInterfaceInfo::kLocked);
  EXPECT_EQ(live->GetAuthorizationState(), INetworkInterfaceInfo::kUnlocked);
}

TEST(DriverCounters, ReadFromTheStatisticsFolder) {
  // Stands in for the per-device statistics folder; the root is redirected before reading and
  // reset afterwards so other tests see the real one.
  const fs::path root = fs::temp_directory_path() / ("classnet-" + std::to_string(::getpid()));
  fs::create_directories(root / "eth9" / "statistics");
  const std::pair<const char*, const char*> files[] = {
      {"rx_packets", "4294967297"}, {"rx_errors", "2"}, {"tx_packets", "3"}, {"tx_errors", "4"},
      {"collisions", "5"},          {"rx_crc_errors", "6"}, {"rx_frame_errors", "7"}};
  for (const auto& [name, value] : files) {
    std::ofstream(root / "eth9" / "statistics" / name) << value << "\n";
  }
  netif::SetClassNetRoot(root.string());
  CLibPCapStatSet set("eth9");
  IONetworkStats stats = set.GetNetworkStats();
  EXPECT_EQ(stats.inputPackets, 1u) << "low 32 bits";
  EXPECT_EQ(stats.inputErrors, 2u);
  EXPECT_EQ(stats.outputPackets, 3u);
  EXPECT_EQ(stats.outputErrors, 4u);
  EXPECT_EQ(stats.collisions, 5u);
  IOEthernetStats ether = set.GetEthernetStats();
  EXPECT_EQ(ether.dot3StatsEntry.fcsErrors, 6u);
  EXPECT_EQ(ether.dot3StatsEntry.alignmentErrors, 7u);
  // A counter with no file reads as zero rather than failing.
  EXPECT_EQ(ether.dot3StatsEntry.frameTooLongs, 0u);

  CLibPCapStatSet missing("nonexistent0");
  try {
    missing.GetNetworkStats();
    ADD_FAILURE();
  } catch (const LException& e) {
    // A device with no statistics folder throws this code, not a read of zeros.
    EXPECT_EQ(e.GetErrorCode(), 'nilP');
  }
  // A device name that climbs out of the root is refused even though the folder it points to
  // exists.
  CLibPCapStatSet sneaky("../eth9");
  EXPECT_THROW(sneaky.GetNetworkStats(), LException);
  netif::SetClassNetRoot("");
  fs::remove_all(root);
}

// The chooser's list shows each entry's short description: it tells the rows apart and
// fits the column, where the full description (one sentence per kind) did not.
TEST_F(Descriptions, ShortDescriptionsTellTheRowsApart) {
  // Rows with a visible address show it after the device; one without shows the device only.
  CLibPCapInterfaceInfo::UserVisibleInfo withAddress{"eth3", "PCI Ethernet", "Ethernet",
                                                     {0x02, 0x42, 0xac, 0x11, 0x00, 0x02}};
  const std::vector<NetworkInterfaceInfoPtr> rows = {
      std::make_shared<CNoneInterfaceInfo>(), std::make_shared<CFileNetworkInterfaceInfo>(),
      std::make_shared<CLibPCapInterfaceInfo>(withAddress),
      std::make_shared<CLibPCapInterfaceInfo>("lo")};
  EXPECT_EQ(rows[2]->GetShortDescription(), "Capture from eth3 (02:42:ac:11:00:02)");
  EXPECT_EQ(rows[3]->GetShortDescription(), "Capture from lo");
  for (size_t i = 0; i < rows.size(); ++i) {
    // Every row must fit 40 characters and differ from each earlier row.
    EXPECT_LE(rows[i]->GetShortDescription().size(), 40u) << i;
    for (size_t j = 0; j < i; ++j) {
      EXPECT_NE(rows[i]->GetShortDescription(), rows[j]->GetShortDescription()) << i << " " << j;
    }
  }
}

// A user whose capture tool lacks the capabilities is told, in one alert, which ones and
// the exact setcap command for this tool's path, and that running as root works too;
// the lock stays locked.
TEST_F(Descriptions, UnlockWithoutCapabilitiesShowsTheSetcapCommand) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to set file capabilities and to become another user";
  }
  // Any setcap found on the shell's path will do.
  if (tooltest::Run("command -v setcap >/dev/null") != 0) {
    GTEST_SKIP() << "setcap is missing";
  }
  ASSERT_TRUE(UseTables());
  char pattern[] = "/tmp/ca-access-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  // The space checks that the command shown quotes the path.
  const std::string tool = folder + "/Skelvar Tool";  // a space: the path is quoted
  { std::ofstream(tool) << "#!/bin/sh\n"; }
  ::chmod(folder.c_str(), 0755);
  ::chmod(tool.c_str(), 0755);

  struct Case {
    const char* capabilities;  // given to the file, or null
    const char* named;         // named as missing
  };
  const Case cases[] = {
      {nullptr, "needs cap_net_raw and cap_net_admin ("},
      {"cap_net_raw+ep", "needs cap_net_admin ("},
      {"cap_net_admin+ep", "needs cap_net_raw ("},
      {"cap_net_raw,cap_net_admin+p", "needs cap_net_raw and cap_net_admin ("},  // not effective
  };
  for (const Case& c : cases) {
    // Removing the rights first keeps each case from inheriting the one before.
    tooltest::Run("setcap -r '" + tool + "' 2>/dev/null");
    if (c.capabilities != nullptr) {
      ASSERT_EQ(tooltest::Run(std::string("setcap ") + c.capabilities + " '" + tool + "'"), 0);
    }
    EXPECT_NE(UCaptureAccess::MissingRightsText(tool).find(c.named), std::string::npos)
        << UCaptureAccess::MissingRightsText(tool);
  }
  tooltest::Run("setcap -r '" + tool + "' 2>/dev/null");

  // The child gives up root for good, which the test process must not do, and reports through its
  // exit code.
  const pid_t child = forked::Fork([&]() -> int {
    // Not root, and the tool without capabilities.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      // An exit code of 90 sets bits that the failure flags never use, so a failed drop cannot
      // pass as success.
      return 90;
    }
    // Points the rights check at the tool without capabilities.
    AuthorizationSetPrivilegedToolPath(tool.c_str());
    int failures = 0;
    {
      CLibPCapInterfaceInfo live("lo");
      // Collects the alerts instead of showing them, for the checks below.
      StAlertScript alerts;
      if (live.GetAuthorizationState() != INetworkInterfaceInfo::kLocked) failures |= 1;
      live.SetAuthorizationState(INetworkInterfaceInfo::kUnlocked);
      // Unlocking without the rights leaves the state locked.
      if (live.GetAuthorizationState() != INetworkInterfaceInfo::kLocked) failures |= 2;
      if (alerts.Shown().size() != 1) {
        failures |= 4;
      } else {
        const std::string& text = alerts.Shown()[0].message;
        for (const std::string& part :
             {std::string("cap_net_raw and cap_net_admin"),
              "setcap cap_net_raw,cap_net_admin+ep '" + tool + "'", std::string("as root")}) {
          // The alert must name both rights, give the exact command quoting this path and mention
          // root.
          if (text.find(part) == std::string::npos) failures |= 8;
        }
      }
    }
    // Clears the tool path before the child returns.
    AuthorizationSetPrivilegedToolPath(nullptr);
    return failures;
  });
  ASSERT_GE(child, 0);
  // A child that never exits normally gives -1, which fails this check.
  EXPECT_EQ(forked::Wait(child).value_or(-1), 0) << "1/2 not locked, 4 not one alert, 8 text lacks a part, "
                                                 << forked::kThrew << " threw";
  std::filesystem::remove_all(folder);
}

}  // namespace
