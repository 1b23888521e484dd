// Filter packs: first-match IDs, the manager's broadcasts, copies, the listing, and
// recompiling while another thread runs the pack.
#include "filters/CFilterPack.h"

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "filters/CFilterManager.h"
#include "filters/CLengthFilterNode.h"
#include "tests/filters/FilterTestSupport.h"

using filtertest::ErrorNode;
using filtertest::LogCapture;
using filtertest::MakePacket;
using filtertest::PacketSpec;

namespace {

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
  FILTER_ID Compare(CFilterPack& pack, UInt8 flags) {
    CPacket packet = PacketWithFlags(flags);
    UInt16 slice = packet.GetActualLength();
    return pack.ComparePacket(packet, nullptr, slice);
  }

  CFilterManager manager{nullptr, nullptr};
};

}  // namespace

TEST_F(FilterPackTest, EmptyPacksMatchNothing) {
  CFilterPack pack;
  EXPECT_EQ(Compare(pack, 0x36), 0);
  pack.AddFilter(ErrorFilter(0x02), true);
  EXPECT_NE(Compare(pack, 0x02), 0);
  pack.RemoveAllFilters(true);
  EXPECT_EQ(Compare(pack, 0x02), 0);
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
  EXPECT_EQ(Compare(pack, 0x02), crc);
  EXPECT_EQ(Compare(pack, 0x20), any);
  EXPECT_EQ(Compare(pack, 0x00), 0);

  CFilterPack reversed;
  reversed.AddFilter(any, false);
  reversed.AddFilter(crc, true);
  EXPECT_EQ(Compare(reversed, 0x02), any);
}

TEST_F(FilterPackTest, FiltersWithoutConditionsNeverMatchAndDoNotDisturbTheOthers) {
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
  static_cast<CErrorFilterNode*>(filter->GetRootNode())->SetData(0x20);
  EXPECT_EQ(Compare(pack, 0x20), 0);  // not yet recompiled
  manager.BroadcastMessage(kMsg_FilterChanged, FilterIDToParam(other));
  EXPECT_EQ(Compare(pack, 0x20), id);

  SFilterUseQuery query{other, 0, 0};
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

TEST_F(FilterPackTest, RecompilingWhileAnotherThreadRunsThePackIsSafe) {
  const FILTER_ID crc = ErrorFilter(0x02);
  const FILTER_ID runt = ErrorFilter(0x20);
  CFilterPack pack;
  pack.AddFilter(crc, false);
  pack.AddFilter(runt, true);
  std::atomic<bool> stop{false};
  std::atomic<long> wrong{0};
  std::atomic<long> runs{0};
  std::thread replay([&] {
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
  for (int i = 0; i < 3000 || runs.load() < 1000; ++i) {
    static_cast<CErrorFilterNode*>(filter->GetRootNode())->SetData(i % 2 == 0 ? 0x02 : 0x04);
    pack.ListenToMessage(kMsg_FilterChanged, FilterIDToParam(crc));
    if (i % 100 == 0) {
      pack.RemoveFilter(runt, true);
      pack.AddFilter(runt, true);
    }
  }
  stop = true;
  replay.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(FilterPackWithoutManager, ListensToNothingAndSaysSoWhenItCompiles) {
  ASSERT_EQ(CFilterManager::GetCurManager(), nullptr);
  LogCapture log;
  CFilterPack pack;
  pack.AddFilter(12, true);
  EXPECT_TRUE(log.Contains("!(theManager != 0)"));
  CPacket packet = PacketWithFlags(0x02);
  UInt16 slice = 0;
  EXPECT_EQ(pack.ComparePacket(packet, nullptr, slice), 0);
}
