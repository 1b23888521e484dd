// The filter manager: the registry, names, conversations, deletion and editing with
// their broadcasts, and the stored filters.
#include "filters/CFilterManager.h"

#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "filters/CAddressFilterNode.h"
#include "filters/CFilterPack.h"
#include "filters/CPortFilterNode.h"
#include "filters/CProtocolFilterNode.h"
#include "filters/FilterFile.h"
#include "packets/MediaSpecUtil.h"
#include "tests/filters/FilterTestSupport.h"

using filtertest::ErrorNode;
using filtertest::FakePrefs;
using filtertest::FakeUI;
using filtertest::LogCapture;
using filtertest::MessageRecorder;

namespace {

class FilterManagerTest : public ::testing::Test {
 protected:
  // The recorder hears every broadcast from this manager, which is how the tests count added,
  // changed and removed messages.
  void SetUp() override {
    ASSERT_TRUE(testtables::UseRealTables());  // the filter strings
    manager.AddListener(&recorder);
  }

  // NewFilter announces the filter before the name and root are set. A null root leaves a filter
  // with no condition.
  FILTER_ID Named(const char* name, CFilterNode* root = nullptr) {
    const FILTER_ID id = manager.NewFilter();
    CFilter* filter = Filter(id);
    filter->SetName(name);
    filter->SetRootNode(root);
    return id;
  }
  // An unknown ID is reported as a test failure and returns null.
  CFilter* Filter(FILTER_ID id) {
    CFilter* filter = nullptr;
    EXPECT_TRUE(manager.FilterIDToFilter(id, filter));
    return filter;
  }
  std::string NameOf(FILTER_ID id) { return Filter(id)->GetName(); }

  CFilterManager manager{nullptr};
  MessageRecorder recorder;
};

CMediaSpec MediaSpecOf(const char* text, UInt8 type) {
  CMediaSpec spec;
  EXPECT_TRUE(UMediaSpecUtils::StringToSpec(text, type, spec));
  return spec;
}

}  // namespace

// A second manager logs the failed check on the current manager and replaces it. When the second
// is destroyed the current manager becomes null, not the first one again.
TEST(FilterManagerCurrent, ASecondManagerSaysSoAndTakesOver) {
  LogCapture log;
  CFilterManager first(nullptr);
  EXPECT_EQ(CFilterManager::GetCurManager(), &first);
  {
    CFilterManager second(nullptr);
    EXPECT_TRUE(log.Contains("!(s_CurManager == 0)"));
    EXPECT_EQ(CFilterManager::GetCurManager(), &second);
  }
  EXPECT_EQ(CFilterManager::GetCurManager(), nullptr);
}

TEST_F(FilterManagerTest, NewFiltersAreRegisteredAndAnnounced) {
  const FILTER_ID a = manager.NewFilter();
  const FILTER_ID b = manager.NewFilter();
  EXPECT_EQ(recorder.Count(kMsg_FilterAdded), 2);
  // The second add message's parameter carries b's ID.
  EXPECT_EQ(ParamToFilterID(recorder.messages[1].second), b);
  EXPECT_EQ(manager.GetCount(), 2);
  EXPECT_EQ(manager.IndexToFilterID(0), a);
  EXPECT_EQ(manager.IndexToFilterID(1), b);
  // Out-of-range indexes give kFilterID_Invalid and an unknown ID gives index -1.
  EXPECT_EQ(manager.IndexToFilterID(2), kFilterID_Invalid);
  EXPECT_EQ(manager.IndexToFilterID(-1), kFilterID_Invalid);
  EXPECT_EQ(manager.FilterIDToIndex(b), 1);
  EXPECT_EQ(manager.FilterIDToIndex(0x4321), -1);
  EXPECT_TRUE(manager.IsValidFilterID(a));
  EXPECT_FALSE(manager.IsValidFilterID(0));

  FILTER_ID found = 0;
  EXPECT_TRUE(manager.FilterToFilterID(Filter(b), found));
  EXPECT_EQ(found, b);
  CFilter stranger;
  EXPECT_FALSE(manager.FilterToFilterID(&stranger, found));
  // On failure the found ID is cleared to 0, not left at its old value.
  EXPECT_EQ(found, 0);

  // An 80-character name comes back cut to 62 characters in the 64-byte buffer. An unknown ID
  // leaves the buffer empty.
  Filter(a)->SetName(std::string(80, 'n').c_str());
  char name[64];
  EXPECT_TRUE(manager.FilterIDToName(a, name));
  EXPECT_EQ(std::string(name), std::string(62, 'n'));
  EXPECT_FALSE(manager.FilterIDToName(0x4321, name));
  EXPECT_STREQ(name, "");
}

TEST_F(FilterManagerTest, NameLookupsIgnoreCase) {
  const FILTER_ID web = Named("web");
  FILTER_ID found = 0;
  // The comparison ignores case but not length, so "webs" misses.
  EXPECT_TRUE(manager.FilterNameToID("WEB", found));
  EXPECT_EQ(found, web);
  EXPECT_FALSE(manager.FilterNameToID("webs", found));
}

TEST_F(FilterManagerTest, UniqueNamesCountOnFromATrailingNumber) {
  Named("Web");
  Named("Web 3");
  Named("Web x");
  Named("Web 4");
  Named("Web 99999999999999999999");
  const std::string sixty(60, 'a');
  Named((sixty + " 99").c_str());
  Named(sixty.c_str());
  // A trailing number is counted on past every taken name: "Web 3" skips the taken "Web 4" and
  // gives "Web 5". A name without a number gets " 1". The 20-digit number is not counted on; it
  // just gets " 1". Sixty letters plus " 100" would be 64 characters, so the stem is cut to 59 to
  // stay within 63.
  const std::pair<std::string, std::string> cases[] = {
      {"Free", "Free"},
      {"Web 3", "Web 5"},   // Web 4 is taken too
      {"Web", "Web 1"},
      {"web", "web 1"},
      {"Web x", "Web x 1"},
      {"Web 99999999999999999999", "Web 99999999999999999999 1"},
      {sixty + " 99", sixty.substr(0, 59) + " 100"},
      {sixty, sixty + " 1"},
  };
  for (const auto& [name, unique] : cases) {
    EXPECT_EQ(manager.FindUniqueName(name), unique) << name;
    char buffer[64];
    // The buffer form must also stay within 63 characters plus the terminator.
    std::strcpy(buffer, name.substr(0, 63).c_str());
    manager.FindUniqueName(buffer);
    EXPECT_LE(std::strlen(buffer), 63u);
  }
}

TEST_F(FilterManagerTest, DuplicatesAreNamedAsCopiesOnce) {
  const FILTER_ID web = Named("Web", ErrorNode(0x02));
  // Copies are named "copy" once: the copy of copy1 becomes "Web copy 2", not a second "copy". Its
  // root is a separate node equal in content to the original.
  const FILTER_ID copy1 = manager.DuplicateFilter(web);
  const FILTER_ID copy2 = manager.DuplicateFilter(web);
  const FILTER_ID copy3 = manager.DuplicateFilter(copy1);
  EXPECT_EQ(NameOf(copy1), "Web copy");
  EXPECT_EQ(NameOf(copy2), "Web copy 1");
  EXPECT_EQ(NameOf(copy3), "Web copy 2");
  EXPECT_NE(Filter(copy1)->GetRootNode(), Filter(web)->GetRootNode());
  EXPECT_TRUE(*Filter(copy1)->GetRootNode() == *Filter(web)->GetRootNode());
  EXPECT_EQ(manager.DuplicateFilter(0x4321), kFilterID_Invalid);
  // Four adds are broadcast: the original and three copies. The failed duplicate adds none.
  EXPECT_EQ(recorder.Count(kMsg_FilterAdded), 4);
}

TEST_F(FilterManagerTest, ConversationsBecomeAndChains) {
  CMediaSpec a1 = MediaSpecOf("10.0.0.1", kMediaSpecType_IPAddr);
  CMediaSpec a2 = MediaSpecOf("10.0.0.2", kMediaSpecType_IPAddr);
  CMediaSpec p1 = MediaSpecOf("80", kMediaSpecType_IPPort);
  CMediaSpec proto = MediaSpecOf("0800", kMediaSpecType_EthernetProto);
  CMediaSpec none;

  // With no first address and an empty second, only the protocol node is built, and the filter
  // keeps the default name.
  const FILTER_ID onlyProtocol = manager.MakeFilterFromConversation(nullptr, &none, nullptr, nullptr, &proto, true);
  const CFilterNode* root = Filter(onlyProtocol)->GetRootNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetType(), CFilterNode::kNodeType_Protocol);
  EXPECT_EQ(root->GetAndNode(), nullptr);
  EXPECT_EQ(NameOf(onlyProtocol), "Untitled Filter");

  // The last argument false gives an address test in the 1->2 direction only. With only the second
  // port given, that port becomes the port node's first spec, and the node accepts only 2->1 so it
  // still applies to the destination.
  const FILTER_ID pair = manager.MakeFilterFromConversation(&a1, &a2, nullptr, &p1, &proto, false);
  const auto* address = dynamic_cast<const CAddressFilterNode*>(Filter(pair)->GetRootNode());
  ASSERT_NE(address, nullptr);
  EXPECT_TRUE(CMediaSpec(address->GetFirstSpec()) == a1);
  EXPECT_TRUE(CMediaSpec(address->GetSecondSpec()) == a2);
  EXPECT_TRUE(address->GetAccept1to2());
  EXPECT_FALSE(address->GetAccept2to1());
  const auto* port = dynamic_cast<const CPortFilterNode*>(address->GetAndNode());
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(CMediaSpec(port->GetFirstSpec()) == p1);  // only the second port: it leads
  EXPECT_EQ(port->GetSecondSpec().fMask, 0u);
  EXPECT_FALSE(port->GetAccept1to2());
  EXPECT_TRUE(port->GetAccept2to1());
  ASSERT_NE(port->GetAndNode(), nullptr);
  EXPECT_EQ(port->GetAndNode()->GetType(), CFilterNode::kNodeType_Protocol);

  // A lone address gets an empty second spec of the same type, and true accepts both directions.
  const FILTER_ID one = manager.MakeFilterFromConversation(&a1, nullptr, nullptr, nullptr, nullptr, true);
  const auto* single = dynamic_cast<const CAddressFilterNode*>(Filter(one)->GetRootNode());
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->GetSecondSpec().fMask, 0u);
  EXPECT_EQ(single->GetSecondSpec().fType, kMediaSpecType_IPAddr);
  EXPECT_TRUE(single->GetAccept1to2() && single->GetAccept2to1());
  // Building these filters broadcasts no change messages.
  EXPECT_EQ(recorder.Count(kMsg_FilterChanged), 0);
}

TEST_F(FilterManagerTest, DeletingAFilterInUseAsksFirst) {
  FakeUI ui;
  const FILTER_ID id = Named("Used", ErrorNode(0x02));
  CFilterPack pack;
  pack.AddFilter(id, true);

  // Cancel keeps the filter both registered and in the pack, but the remove request is broadcast
  // on each attempt.
  ui.alertAnswer = msg_Cancel;
  manager.DeleteFilter(id);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].id, kFilterAlert_Question);
  EXPECT_EQ(ui.alerts[0].text, "This filter is in use. Delete it anyway?");
  EXPECT_TRUE(manager.IsValidFilterID(id));
  EXPECT_TRUE(pack.Contains(id));

  ui.alertAnswer = msg_OK;
  manager.DeleteFilter(id);
  EXPECT_FALSE(manager.IsValidFilterID(id));
  EXPECT_FALSE(pack.Contains(id));
  EXPECT_EQ(recorder.Count(kMsg_FilterRemoveRequest), 2);
  EXPECT_EQ(recorder.Count(kMsg_FilterRemoved), 1);

  // An ID that is no longer registered returns before any broadcast.
  manager.DeleteFilter(id);  // no longer registered: nothing happens
  EXPECT_EQ(recorder.Count(kMsg_FilterRemoveRequest), 2);

  const FILTER_ID unused = Named("Free");
  manager.DeleteFilter(unused);
  // The alert count stays at 2, so a filter that is not in use is deleted without a question.
  EXPECT_EQ(ui.alerts.size(), 2u);
  EXPECT_FALSE(manager.IsValidFilterID(unused));
}

// Unasked, the in-use question answers OK without a reporter (the manager's headless
// answer) and Cancel during packet delivery.
TEST_F(FilterManagerTest, TheInUseQuestionUnaskedIsOKHeadlessAndCancelDuringDelivery) {
  FakeUI ui;
  struct Case {
    const char* label;
    bool reporter, delivering, deleted;
  };
  // Without a reporter the question is answered OK and the filter goes. While packets are being
  // delivered it is answered Cancel and the filter stays. Neither case shows an alert.
  for (const Case& c : {Case{"headless", false, false, true}, Case{"during delivery", true, true, false}}) {
    const FILTER_ID id = Named(c.label, ErrorNode(0x02));
    CFilterPack pack;
    pack.AddFilter(id, true);
    IReporter* const reporter = c.reporter ? UReporter::Installed() : UReporter::Install(nullptr);
    {
      std::optional<UReporter::StDeliveringPackets> delivering;
      if (c.delivering) delivering.emplace();
      manager.DeleteFilter(id);
    }
    // The reporter saved above is put back, so the next case and later tests see it.
    UReporter::Install(reporter);
    EXPECT_TRUE(ui.alerts.empty()) << c.label;
    EXPECT_EQ(manager.IsValidFilterID(id), !c.deleted) << c.label;
  }
}

TEST_F(FilterManagerTest, LockedFiltersAreNotDeleted) {
  FakeUI ui;
  const FILTER_ID id = Named("Locked");
  // The recorder reports the filter as locked. The manager then shows a note instead of the
  // question and keeps the filter.
  recorder.setLocked = true;
  manager.DeleteFilter(id);
  ASSERT_EQ(ui.alerts.size(), 1u);
  EXPECT_EQ(ui.alerts[0].id, kFilterAlert_Note);
  EXPECT_EQ(ui.alerts[0].text, "This filter is locked and cannot be deleted.");
  EXPECT_TRUE(manager.IsValidFilterID(id));
}

TEST_F(FilterManagerTest, EditingStoresTheCopyOnlyOnOK) {
  FakeUI ui;
  const FILTER_ID id = Named("Edit me", ErrorNode(0x02));
  CFilterPack pack;
  pack.AddFilter(id, true);
  // The dialog edits a working copy. Its changes reach the filter only when the dialog answers OK.
  ui.editDialog = [](CFilter& copy) {
    copy.SetName("Edited");
    static_cast<CErrorFilterNode*>(copy.GetRootNode())->SetData(0x20);
  };

  ui.dialogAnswer = msg_Cancel;
  EXPECT_EQ(manager.EditFilter(id, true), msg_Cancel);
  EXPECT_EQ(ui.dialogFilterID, id);  // the working copy carries the filter's ID
  EXPECT_EQ(NameOf(id), "Edit me");
  EXPECT_EQ(recorder.Count(kMsg_FilterChanged), 0);

  ui.dialogAnswer = msg_OK;
  ui.alertAnswer = msg_OK;
  EXPECT_EQ(manager.EditFilter(id, true), msg_OK);
  EXPECT_EQ(NameOf(id), "Edited");
  EXPECT_TRUE(manager.IsValidFilterID(id));
  EXPECT_EQ(recorder.Count(kMsg_FilterChanged), 1);
  // The pack recompiled before EditFilter returned.
  CPacket runt = filtertest::MakePacket(filtertest::PacketSpec{frames::EthernetII(0x0800, frames::Bytes(46, 0)), 0x20});
  UInt16 slice = 0;
  EXPECT_EQ(pack.ComparePacket(runt, nullptr, slice), id);
  EXPECT_EQ(ui.alerts.size(), 2u);  // the pack's use was asked about each time

  // Cancelling the in-use question ends the edit before the dialog opens, so the dialog count does
  // not change.
  ui.alertAnswer = msg_Cancel;
  const int dialogs = ui.dialogs;
  EXPECT_EQ(manager.EditFilter(id, true), msg_Cancel);
  EXPECT_EQ(ui.dialogs, dialogs);
  EXPECT_EQ(manager.EditFilter(0x4321, true), msg_Cancel);
}

TEST_F(FilterManagerTest, WithoutAUserInterfaceNothingIsAskedOrShown) {
  LogCapture log;
  const FILTER_ID id = Named("Quiet");
  // With no FakeUI in place, editing logs the failed dialog check and answers Cancel. Showing the
  // window throws an LException with code 'nilP'.
  EXPECT_EQ(manager.EditFilter(id, false), msg_Cancel);
  EXPECT_TRUE(log.Contains("!(filterDialog != 0)"));
  try {
    manager.ShowFilterWindow();
    ADD_FAILURE() << "no window without a user interface";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), 'nilP');
  }
}

TEST_F(FilterManagerTest, WindowButtonsBecomeListCommands) {
  FakeUI ui;
  manager.ShowFilterWindow();
  EXPECT_EQ(ui.windowShown, 1);
  // The four buttons map to list commands 'FAdd', 'FDup', 'FEdt' and 'FRem'. Any other message,
  // such as 'Othr', sends none.
  for (MessageT message : {MessageT('Add '), MessageT('Dup '), MessageT('Edit'), MessageT('Dlet'), MessageT('Othr')}) {
    manager.ListenToMessage(message, nullptr);
  }
  EXPECT_EQ(ui.listCommands, (std::vector<CommandT>{'FAdd', 'FDup', 'FEdt', 'FRem'}));
}

TEST(FilterManagerStorage, FiltersOutliveTheManagerInThePreferences) {
  FakePrefs prefs;
  std::vector<FILTER_ID> ids;
  {
    CFilterManager manager(nullptr);
    // With no stored block yet, a new manager starts empty.
    EXPECT_EQ(manager.GetCount(), 0);  // a first run: no block yet
    for (UInt8 mask : {0x02, 0x20}) {
      const FILTER_ID id = manager.NewFilter();
      CFilter* f = nullptr;
      manager.FilterIDToFilter(id, f);
      f->SetName(mask == 0x02 ? "CRC" : "Runts");
      f->SetColor(0x00123456);
      f->SetRootNode(ErrorNode(mask));
      ids.push_back(id);
    }
    manager.NewFilter();  // never given a condition
  }
  // The block is written when the manager is destroyed. The filter without a condition is left out
  // of it, so two filters come back.
  ASSERT_EQ(prefs.blocks.count({'Filt', 128}), 1u);
  CFilterManager again(nullptr);
  ASSERT_EQ(again.GetCount(), 2) << "a filter without a condition does not come back";
  CFilter* f = nullptr;
  ASSERT_TRUE(again.FilterIDToFilter(again.IndexToFilterID(1), f));
  EXPECT_EQ(f->GetName(), "Runts");
  EXPECT_EQ(f->GetColor(), 0x00123456u);
  EXPECT_EQ(static_cast<CErrorFilterNode*>(f->GetRootNode())->GetMask(), 0x20);
  // Loaded filters get new IDs. An intact block is not copied to 129.
  EXPECT_NE(again.IndexToFilterID(0), ids[0]);  // new IDs
  EXPECT_EQ(prefs.blocks.count({'Filt', 129}), 0u);
}

TEST(FilterManagerStorage, ADamagedBlockLoadsWhatItCanAndIsKeptAside) {
  FakePrefs prefs;
  std::vector<UInt8> block;
  {
    CFilterManager manager(nullptr);
    for (int i = 0; i < 2; ++i) {
      CFilter* f = nullptr;
      manager.FilterIDToFilter(manager.NewFilter(), f);
      f->SetRootNode(ErrorNode(0x02));
    }
  }
  block = prefs.blocks[{'Filt', 128}];
  // Cut the last record short: its colour is incomplete.
  block.erase(block.end() - 2, block.end());
  prefs.blocks[{'Filt', 128}] = block;

  LogCapture log("CFilterManager");
  LogCapture fileLog("FilterFile");
  {
    CFilterManager manager(nullptr);
    EXPECT_EQ(manager.GetCount(), 1) << "the cut record adds no filter";
    EXPECT_TRUE(fileLog.Contains("runs past the end of the data"));
    EXPECT_TRUE(log.Contains("could not be read whole"));
  }
  // The damaged block is copied unchanged to 'Filt' 129 when the manager is destroyed, after
  // loading kept the one whole record.
  EXPECT_EQ((prefs.blocks[{'Filt', 129}]), block);
  EXPECT_TRUE(log.Contains("kept as 'Filt' 129"));

  // A block of a later version is kept as it was, too.
  std::vector<UInt8> later = {'v', 'e', 'r', 's', 0, 0, 0, 4, 2, 0, 0, 0};
  // This block's version header names a later version. It too is copied unchanged to 129.
  prefs.blocks[{'Filt', 128}] = later;
  { CFilterManager manager(nullptr); }
  EXPECT_EQ((prefs.blocks[{'Filt', 129}]), later);
}
