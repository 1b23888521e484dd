// Filter packs: first-match IDs, the manager's broadcasts, copies, the listing, and
// recompiling while another thread runs the pack.
#include "filters/CFilterPack.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "filters/CAddressFilterNode.h"
#include "filters/CFilterManager.h"
#include "filters/CLengthFilterNode.h"
#include "filters/CPortFilterNode.h"
#include "filters/CProtocolFilterNode.h"
#include "filters/CStringFilterNode.h"
#include "filters/CValueFilterNode.h"
#include "filters/FilterInterpreter.h"
#include "filters/ReaderSlots.h"
#include "packets/TierkeyIDs.h"
#include "tests/filters/FilterTestSupport.h"

using filtertest::ErrorNode;
using filtertest::LogCapture;
using filtertest::MakePacket;
using filtertest::PacketSpec;

namespace {

// A plain Ethernet II frame of type 0x0800 with 46 zero bytes. Only the flags vary, and those are
// what error nodes test.
CPacket PacketWithFlags(UInt8 flags) {
  PacketSpec spec;
  spec.frame = frames::EthernetII(0x0800, frames::Bytes(46, 0));
  spec.flags = flags;
  spec.tierkey = 0;
  return MakePacket(spec);
}

class FilterPackTest : public ::testing::Test {
 protected:
  // A registered filter whose condition is an error node of the mask.
  FILTER_ID ErrorFilter(UInt8 mask) {
    const FILTER_ID id = manager.NewFilter();
    CFilter* filter = nullptr;
    manager.FilterIDToFilter(id, filter);
    filter->SetRootNode(ErrorNode(mask));
    return id;
  }
  // In these tests an error filter matches when the packet's flags share a bit with its mask. For
  // example, the mask 0x36 matches flags 0x20, and the mask 0x02 does not match 0x04.
  FILTER_ID Compare(CFilterPack& pack, UInt8 flags) {
    CPacket packet = PacketWithFlags(flags);
    UInt16 slice = packet.GetActualLength();
    return pack.ComparePacket(packet, nullptr, slice);
  }

  void RecompileWhileAnotherThreadRuns(bool slotsTaken);

  // Built with a null argument. Filters made through it are registered and broadcast changes to
  // the packs.
  CFilterManager manager{nullptr};
};

}  // namespace

TEST_F(FilterPackTest, EmptyPacksMatchNothing) {
  CFilterPack pack;
  EXPECT_EQ(Compare(pack, 0x36), 0);
  // The second argument asks for a rebuild. A filter matches only once the pack has been compiled.
  pack.AddFilter(ErrorFilter(0x02), true);
  EXPECT_NE(Compare(pack, 0x02), 0);
  pack.RemoveAllFilters(true);
  EXPECT_EQ(Compare(pack, 0x02), 0);
  // Clearing with a rebuild leaves an empty program.
  EXPECT_EQ(pack.GetProgram().GetLength(), 0u);
  // Without a rebuild the IDs are gone all the same.
  pack.AddFilter(ErrorFilter(0x02), true);
  pack.RemoveAllFilters(false);
  EXPECT_EQ(Compare(pack, 0x02), 0);
}

TEST_F(FilterPackTest, TheFirstMatchingFilterInPackOrderAnswers) {
  const FILTER_ID crc = ErrorFilter(0x02);
  const FILTER_ID any = ErrorFilter(0x36);
  CFilterPack pack;
  pack.AddFilter(crc, false);
  pack.AddFilter(any, true);
  // Flags 0x02 match both filters, but crc comes first in pack order, so it answers.
  EXPECT_EQ(Compare(pack, 0x02), crc);
  EXPECT_EQ(Compare(pack, 0x20), any);
  EXPECT_EQ(Compare(pack, 0x00), 0);

  CFilterPack reversed;
  reversed.AddFilter(any, false);
  reversed.AddFilter(crc, true);
  // With the order reversed, the catch-all 0x36 filter answers first.
  EXPECT_EQ(Compare(reversed, 0x02), any);
}

TEST_F(FilterPackTest, FiltersWithoutConditionsNeverMatchAndDoNotDisturbTheOthers) {
  // NewFilter gives a filter with no root node.
  const FILTER_ID empty1 = manager.NewFilter();
  const FILTER_ID empty2 = manager.NewFilter();
  const FILTER_ID crc = ErrorFilter(0x02);
  CFilterPack alone;
  alone.AddFilter(empty1, true);
  EXPECT_EQ(Compare(alone, 0x36), 0);

  CFilterPack mixed;
  mixed.AddFilter(crc, false);
  mixed.AddFilter(empty1, false);
  mixed.AddFilter(empty2, true);
  EXPECT_EQ(Compare(mixed, 0x02), crc);
  EXPECT_EQ(Compare(mixed, 0x04), 0);

  CFilterPack emptyFirst;
  emptyFirst.AddFilter(empty1, false);
  emptyFirst.AddFilter(empty2, false);
  emptyFirst.AddFilter(crc, true);
  EXPECT_EQ(Compare(emptyFirst, 0x02), crc);
}

// The same ID may be added twice. A removal message takes out only the first entry, so the pack
// still contains the ID and still matches it.
TEST_F(FilterPackTest, DuplicatesStayAndARemovalTakesOnlyTheFirst) {
  const FILTER_ID id = ErrorFilter(0x02);
  CFilterPack pack;
  pack.AddFilter(id, false);
  pack.AddFilter(id, true);
  EXPECT_EQ(pack.GetFilterList().GetCount(), 2u);
  pack.ListenToMessage(kMsg_FilterRemoved, FilterIDToParam(id));
  EXPECT_TRUE(pack.Contains(id));
  EXPECT_EQ(Compare(pack, 0x02), id);
  pack.RemoveFilter(id, true);
  EXPECT_FALSE(pack.Contains(id));
  // Removing an ID that is not present leaves the pack unchanged.
  pack.RemoveFilter(id, true);  // absent: nothing changes
  EXPECT_EQ(Compare(pack, 0x02), 0);
}

TEST_F(FilterPackTest, AnyChangeBroadcastRecompilesAndUseQueriesAreAnswered) {
  const FILTER_ID id = ErrorFilter(0x02);
  const FILTER_ID other = ErrorFilter(0x04);
  CFilterPack pack;
  pack.AddFilter(id, true);
  CFilter* filter = nullptr;
  manager.FilterIDToFilter(id, filter);
  // Editing a node in place does not recompile the pack.
  static_cast<CErrorFilterNode*>(filter->GetRootNode())->SetData(0x20);
  EXPECT_EQ(Compare(pack, 0x20), 0);  // not yet recompiled
  // A change broadcast about a filter the pack does not even hold still recompiles it, so the
  // edited mask 0x20 takes effect.
  manager.BroadcastMessage(kMsg_FilterChanged, FilterIDToParam(other));
  EXPECT_EQ(Compare(pack, 0x20), id);

  SFilterUseQuery query{other, 0, 0};
  // A remove request about an ID the pack does not hold leaves the query's inUse at 0. For a held
  // ID it is set to 1, and locked stays 0.
  pack.ListenToMessage(kMsg_FilterRemoveRequest, &query);
  EXPECT_EQ(query.inUse, 0);
  query.id = id;
  pack.ListenToMessage(kMsg_FilterRemoveRequest, &query);
  EXPECT_EQ(query.inUse, 1);
  EXPECT_EQ(query.locked, 0);
}

TEST_F(FilterPackTest, DeletingAFilterTakesItOutOfThePack) {
  const FILTER_ID id = ErrorFilter(0x02);
  CFilterPack pack;
  pack.AddFilter(id, true);
  // Deleting through the manager reaches the pack, so the ID leaves both the list and the program.
  manager.DeleteFilter(id);
  EXPECT_FALSE(pack.Contains(id));
  EXPECT_EQ(Compare(pack, 0x02), 0);
}

TEST_F(FilterPackTest, AssignedPacksAnswerAsTheirSource) {
  const FILTER_ID crc = ErrorFilter(0x02);
  const FILTER_ID runt = ErrorFilter(0x20);
  CFilterPack source;
  source.AddFilter(crc, false);
  source.AddFilter(runt, true);
  CFilterPack target;
  target.AddFilter(ErrorFilter(0x04), true);
  // Assignment replaces the target's earlier filter. The target must then answer every flag
  // pattern as the source does and produce an identical listing.
  target = source;
  EXPECT_EQ(target.GetFilterList().GetCount(), 2u);
  for (UInt8 flags : {0x02, 0x20, 0x04, 0x00}) {
    EXPECT_EQ(Compare(target, flags), Compare(source, flags)) << int(flags);
  }
  CByteStream a, b;
  source.Dump(a);
  target.Dump(b);
  EXPECT_EQ(std::string(static_cast<char*>(a.GetData()), a.GetLength()),
            std::string(static_cast<char*>(b.GetData()), b.GetLength()));

  // A copy-constructed pack answers without an explicit rebuild.
  CFilterPack copy(source);
  EXPECT_EQ(Compare(copy, 0x20), runt);
}

TEST_F(FilterPackTest, TheListingNamesEveryOp) {
  const FILTER_ID id = ErrorFilter(0x36);
  CFilter* filter = nullptr;
  manager.FilterIDToFilter(id, filter);
  auto* length = new CLengthFilterNode;
  length->SetInverted(true);
  filter->GetRootNode()->AddAndNode(length);
  CFilterPack pack;
  pack.AddFilter(id, true);
  CByteStream out;
  pack.Dump(out);
  // The error op's flags=54 is the mask 0x36 in decimal. The inverted length node appears as NOT
  // followed by LENGTH with the default bounds 64 and 1518.
  const std::string expected = "Filters: 1\nFilter stream is 39 bytes long.\n"
                               "FILTER_OP_OR,0,2:(1)\n"
                               "FILTER_OP_ID,0,2:ID=" + std::to_string(id) + "\n"
                               "FILTER_OP_AND,0,2:(2)\n"
                               "FILTER_OP_ERROR,0,1:flags=54\n"
                               "FILTER_OP_NOT,0,0:\n"
                               "FILTER_OP_LENGTH,0,4:min=64,max=1518\n"
                               "FILTER_OP_HALT,0,0:";
  EXPECT_EQ(std::string(static_cast<char*>(out.GetData()), out.GetLength()), expected);
}

// Recompiles the pack over and over while another thread runs it; with slotsTaken the
// running thread has all its reader slots in use already (reads nested in others).
void FilterPackTest::RecompileWhileAnotherThreadRuns(bool slotsTaken) {
  // The replay packet has flags 0x22, so the only valid answers are crc, runt or, while runt is
  // briefly removed, 0. Any other answer counts as wrong.
  const FILTER_ID crc = ErrorFilter(0x02);
  const FILTER_ID runt = ErrorFilter(0x20);
  CFilterPack pack;
  pack.AddFilter(crc, false);
  pack.AddFilter(runt, true);
  std::atomic<bool> stop{false};
  std::atomic<long> wrong{0};
  std::atomic<long> runs{0};
  std::thread replay([&] {
    std::vector<std::unique_ptr<ReaderSlots::Slot>> taken;
    // With slotsTaken, the reader thread holds all kDepth slots for the whole run, so its
    // comparisons run with none free.
    while (slotsTaken && taken.size() < ReaderSlots::kDepth) {
      taken.push_back(std::make_unique<ReaderSlots::Slot>());
    }
    CPacket packet = PacketWithFlags(0x22);
    while (!stop.load()) {
      UInt16 slice = packet.GetActualLength();
      const FILTER_ID answer = pack.ComparePacket(packet, nullptr, slice);
      if (answer != crc && answer != runt && answer != 0) ++wrong;
      ++runs;
    }
  });
  CFilter* filter = nullptr;
  manager.FilterIDToFilter(crc, filter);
  // The loop runs at least 3000 recompiles and keeps going until the reader has made 1000
  // comparisons, so the two threads overlap.
  for (int i = 0; i < 3000 || runs.load() < 1000; ++i) {
    // Switching crc's mask between 0x02 and 0x04 changes which filter answers after each
    // recompile.
    static_cast<CErrorFilterNode*>(filter->GetRootNode())->SetData(i % 2 == 0 ? 0x02 : 0x04);
    pack.ListenToMessage(kMsg_FilterChanged, FilterIDToParam(crc));
    // Every hundredth pass also removes and re-adds runt, so the filter list itself changes under
    // the reader.
    if (i % 100 == 0) {
      pack.RemoveFilter(runt, true);
      pack.AddFilter(runt, true);
    }
  }
  stop = true;
  replay.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(FilterPackTest, RecompilingWhileAnotherThreadRunsThePackIsSafe) { RecompileWhileAnotherThreadRuns(false); }

TEST_F(FilterPackTest, RecompilingWhileAThreadWithoutFreeReaderSlotsRunsThePackIsSafe) {
  RecompileWhileAnotherThreadRuns(true);
}

namespace {

TMediaSpec MakeSpec(UInt8 specClass, UInt8 type, UInt32 mask, const frames::Bytes& data) {
  TMediaSpec spec{};
  spec.fClass = specClass;
  spec.fType = type;
  spec.fMask = mask;
  std::copy(data.begin(), data.end(), spec.fData);
  return spec;
}

// Each host spec is 10.0.0.x with a full mask. A zero mask with no data stands for any address;
// AnyPort does the same for ports.
TMediaSpec IPv4Host(UInt8 last) { return MakeSpec(2, kMediaSpecType_IPAddr, 0xFFFFFFFF, {10, 0, 0, last}); }
TMediaSpec AnyIPv4() { return MakeSpec(2, kMediaSpecType_IPAddr, 0, {}); }
TMediaSpec IPPort(UInt16 port) {
  // The port is stored big-endian in the first two data bytes.
  return MakeSpec(3, kMediaSpecType_IPPort, 0xC0000000, {UInt8(port >> 8), UInt8(port)});
}
TMediaSpec AnyPort() { return MakeSpec(3, kMediaSpecType_IPPort, 0, {}); }

// A negative b leaves the second address open, as any IPv4 address.
CFilterNode* Host(UInt8 a, int b, bool there, bool back) {
  auto* node = new CAddressFilterNode;
  node->SetData(IPv4Host(a), b < 0 ? AnyIPv4() : IPv4Host(UInt8(b)), there, back);
  return node;
}

CFilterNode* PortNode(UInt16 port, bool there = true, bool back = true) {
  auto* node = new CPortFilterNode;
  node->SetData(IPPort(port), AnyPort(), there, back);
  return node;
}

}  // namespace

// Packs of every kind of condition answer, packet by packet, as interpreting their own
// program does, in either order of their filters and after a recompile.
TEST_F(FilterPackTest, PacksAnswerAsTheirInterpretedProgram) {
  // The comparison needs the real tables, so the test stops here if they cannot be loaded.
  ASSERT_TRUE(testtables::UseRealTables());
  using namespace frames;
  std::vector<FILTER_ID> ids;
  // Registers the node as a new filter's root, records the ID in pack order, and returns the node
  // so links can be added to it.
  auto add = [&](CFilterNode* root) {
    const FILTER_ID id = manager.NewFilter();
    CFilter* filter = nullptr;
    manager.FilterIDToFilter(id, filter);
    filter->SetRootNode(root);
    ids.push_back(id);
    return root;
  };
  add(Host(9, -1, true, true));
  add(Host(1, 2, true, false));
  add(Host(2, 1, false, true));
  {
    auto* node = new CAddressFilterNode;
    node->SetData(MakeSpec(2, kMediaSpecType_EthernetAddr, 0xFC000000, kSrc), AnyIPv4(), true, false);
    add(node);
  }
  add(PortNode(53));
  add(PortNode(8080, false, true));
  {
    auto* node = new CProtocolFilterNode;
    TMediaSpec spec = MakeSpec(1, kMediaSpecType_Tierkey, 0xC0000000, {});
    std::memcpy(spec.fData, &TierkeyID::kIPv6, 2);
    node->SetData(spec);
    add(node);
    auto* arp = new CProtocolFilterNode;
    arp->SetData(MakeSpec(1, kMediaSpecType_EthernetProto, 0xC0000000, {0x08, 0x06}));
    add(arp);
  }
  {
    auto* node = new CValueFilterNode;
    node->SetData(1, OVMValue::Make(1, 17), OVMValue::Make(1, 0xFF, 0xFF), 23, kValueOp_Equal, 1);
    add(node);
    auto* get = new CStringFilterNode;
    get->SetData(reinterpret_cast<const UInt8*>("get"), 3, 0, 0, false);
    add(get);
    auto* length = new CLengthFilterNode;
    length->SetData(300, 2000);
    add(length);
    add(filtertest::ErrorNode(0x02));
  }
  // Port 80 and not from 10.0.0.1; port 22 or 25.
  CFilterNode* web = add(PortNode(80));
  CFilterNode* notFrom = Host(1, -1, true, false);
  notFrom->SetInverted(true);
  web->AddAndNode(notFrom);
  // The or-link makes this filter match port 22 or port 25.
  add(PortNode(22))->AddOrNode(PortNode(25));

  const Bytes get = {'G', 'E', 'T', ' ', '/'};
  const PacketSpec specs[] = {
      {EthernetII(0x0800, IPv4(6, Tcp(40000, 80, get), {10, 0, 0, 3}, {10, 0, 0, 4})), 0},
      {EthernetII(0x0800, IPv4(6, Tcp(40000, 80), {10, 0, 0, 1}, {10, 0, 0, 4})), 0},
      {EthernetII(0x0800, IPv4(6, Tcp(22, 40000), {10, 0, 0, 1}, {10, 0, 0, 2})), 0},
      {EthernetII(0x0800, IPv4(6, Tcp(22, 40000), {10, 0, 0, 2}, {10, 0, 0, 1})), 0},
      {EthernetII(0x0800, IPv4(17, Udp(5353, 53), {10, 0, 0, 5}, {10, 0, 0, 9})), 0},
      {EthernetII(0x0800, IPv4(17, Udp(8080, 25), {10, 0, 0, 5}, {10, 0, 0, 6})), 0},
      {EthernetII(0x0800, IPv4(17, Udp(25, 8080), {10, 0, 0, 5}, {10, 0, 0, 6})), 0},
      {EthernetII(0x0800, IPv4(1, Icmp(8) + Bytes(400, 'x'), {10, 0, 0, 7}, {10, 0, 0, 8})), 0},
      {EthernetII(0x0800, IPv4(1, Icmp(8), {10, 0, 0, 7}, {10, 0, 0, 8})), 0x02},
      {EthernetII(0x86DD, IPv6(6, Tcp(1000, 80))), 0},
      {EthernetII(0x0806, Arp(1)), 0},
      {EthernetII(0x0806, Arp(1), kDst, kDst), 0},
      {Ieee8023(Llc(0x42, 0x42) + Bytes(40, 0), kDst, kDst), 0},
  };
  // Each packet runs through the compiled pack and through FilterCompare, which interprets the
  // pack's own program; the two answers must agree. All answers are collected to check how many
  // filters the frames reach.
  auto check = [&](CFilterPack& pack, std::set<FILTER_ID>& answers) {
    const CByteStream& program = pack.GetProgram();
    for (const PacketSpec& spec : specs) {
      CPacket packet = MakePacket(spec);
      UInt16 slice = packet.GetActualLength();
      const FILTER_ID interpreted = FilterCompare(packet, nullptr, slice, program);
      const FILTER_ID answer = pack.ComparePacket(packet, nullptr, slice);
      EXPECT_EQ(answer, interpreted) << "frame " << (&spec - specs);
      answers.insert(answer);
    }
  };
  CFilterPack forward;
  CFilterPack backward;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Only the last AddFilter in each pack asks for the rebuild.
    forward.AddFilter(ids[i], i + 1 == ids.size());
    backward.AddFilter(ids[ids.size() - 1 - i], i + 1 == ids.size());
  }
  std::set<FILTER_ID> answers;
  check(forward, answers);
  check(backward, answers);
  // The frames reach most of the filters, so that the comparison means something.
  EXPECT_GE(answers.size(), 10u);
  // Retargeting the web filter to port 22 and then broadcasting a change checks that the
  // recompiled pack still agrees with its new program.
  static_cast<CSpecPairFilterNode*>(web)->SetData(IPPort(22), AnyPort(), true, true);
  manager.BroadcastMessage(kMsg_FilterChanged, FilterIDToParam(ids[0]));
  check(forward, answers);
}

TEST(FilterPackWithoutManager, ListensToNothingAndSaysSoWhenItCompiles) {
  // No manager is current here, so the pack cannot subscribe. AddFilter logs the failed check, and
  // the packet matches nothing.
  ASSERT_EQ(CFilterManager::GetCurManager(), nullptr);
  LogCapture log;
  CFilterPack pack;
  pack.AddFilter(12, true);
  EXPECT_TRUE(log.Contains("!(theManager != 0)"));
  CPacket packet = PacketWithFlags(0x02);
  UInt16 slice = 0;
  EXPECT_EQ(pack.ComparePacket(packet, nullptr, slice), 0);
}
