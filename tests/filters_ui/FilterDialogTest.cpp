// The filter dialog run as a user runs it: conditions of every kind built through their
// editors in the advanced and in the simple view, AND and OR links, NOT, editing by
// double click; the refusals of what is typed; saving, reopening, exporting and
// importing; and the filter then matching the packets it should.
#include <gtest/gtest.h>

#include <filesystem>

#include "filters/CAddressFilterNode.h"
#include "filters/CErrorFilterNode.h"
#include "filters/CFilterPack.h"
#include "filters/CLengthFilterNode.h"
#include "filters/CPortFilterNode.h"
#include "filters/CProtocolFilterNode.h"
#include "filters/CStringFilterNode.h"
#include "filters/CValueFilterNode.h"
#include "filters/ui/CTierkeyTreeView.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "tests/filters_ui/FilterWindowsTestSupport.h"

namespace {

using namespace filteruitest;
using namespace frames;

constexpr PaneIDT kDialog = CFilterDialog::kDialogID;
constexpr PaneIDT kOK = 1;
constexpr PaneIDT kCancel = 2;

CFilterDialog& Dialog(LWindow& w) { return dynamic_cast<CFilterDialog&>(w); }

// The Tierkey of UDP, from a UDP frame between ports no decoder knows.
UInt16 UdpTierkey() {
  const Bytes frame = EthernetII(0x0800, IPv4(17, Udp(40000, 40001)));
  return UTierkeyUtils::GetPacketTierkey(kMediaType_Ethernet, kPhysMedium_Native, frame.data(), UInt16(frame.size()));
}

class FilterDialogTest : public FilterWindowsTest {
 protected:
  void TearDown() override {
    NavTesting::Reset();
    FilterWindowsTest::TearDown();
  }
  FILTER_ID Matches(FILTER_ID id, const CPacket& packet) {
    CFilterPack pack;
    pack.AddFilter(id, true);
    CPacket copy(packet);
    UInt16 slice = copy.GetActualLength();
    return pack.ComparePacket(copy, nullptr, slice);
  }
};

TEST_F(FilterDialogTest, BuildsEveryKindInTheAdvancedViewAndTheFilterMatchesItsPackets) {
  const FILTER_ID id = manager->NewFilter();
  const UInt16 udp = UdpTierkey();
  ASSERT_NE(udp, 0);
  auto root = [](LWindow& w) { return Dialog(w).GetFilter()->GetRootNode(); };
  Script script({
      {kDialog, [](LWindow& w) { Type(w, CFilterDialog::kNamePane, "Every kind"); ChooseFromMenu(w, 3, 2); }},
      {kDialog, [](LWindow& w) { ChooseFromMenu(w, CFilterDialog::kAndButton, 1); }},
      {7120, [](LWindow& w) {
         w.SetValueForPaneID(3, 2);  // IP
         Type(w, 4, "10.0.0.1");
         w.SetValueForPaneID(7, 1);
         w.SetValueForPaneID(8, 0);
         Type(w, 6, "10.0.0.2");
         ClickPane(w, kOK);
       }},
      {kDialog, [](LWindow& w) { ChooseFromMenu(w, CFilterDialog::kAndButton, 3); }},
      {7130, [](LWindow& w) { Type(w, 4, "80"); ClickPane(w, kOK); }},
      {kDialog, [](LWindow& w) { ChooseFromMenu(w, CFilterDialog::kOrButton, 2); }},
      {7140, [udp](LWindow& w) {
         dynamic_cast<CTierkeyTreeView*>(w.FindPaneByID(21))->SetSelectedTierkey(udp);
         ClickPane(w, kOK);
       }},
      {kDialog, [root](LWindow& w) { ClickBox(w, root(w)->GetOrNode()); }},
      {kDialog, [](LWindow& w) { ChooseFromMenu(w, CFilterDialog::kAndButton, 6); }},
      {7180, [](LWindow& w) { w.SetValueForPaneID(5, 1); Type(w, 3, "100"); ClickPane(w, kOK); }},
      {kDialog, [](LWindow& w) { ChooseFromMenu(w, CFilterDialog::kOrButton, 4); }},
      {7150, [](LWindow& w) {
         Type(w, 10, "12");
         w.SetValueForPaneID(14, 2);
         Type(w, 12, "0x86DD");
         Type(w, 15, "$ffff");
         ClickPane(w, kOK);
       }},
      {kDialog, [root](LWindow& w) { ClickBox(w, root(w)->GetOrNode()->GetOrNode()); }},
      {kDialog, [](LWindow& w) { ChooseFromMenu(w, CFilterDialog::kAndButton, 5); }},
      {7170, [](LWindow& w) { Type(w, 3, "hello"); ClickPane(w, kOK); }},
      {kDialog, [root](LWindow& w) { ClickBox(w, root(w)->GetOrNode()->GetOrNode()->GetAndNode()); }},
      {kDialog, [](LWindow& w) { ChooseFromMenu(w, CFilterDialog::kAndButton, 7); }},
      {7160, [](LWindow& w) { w.SetValueForPaneID(3, 1); ClickPane(w, kOK); }},
      {kDialog, [root](LWindow& w) { ClickBox(w, root(w)->GetOrNode()->GetOrNode()->GetAndNode()->GetAndNode()); }},
      {kDialog, [](LWindow& w) { ClickPane(w, CFilterDialog::kNotButton); }},
      {kDialog, [root](LWindow& w) { ClickBox(w, root(w)->GetAndNode(), 2); }},
      {7130, [](LWindow& w) { Type(w, 4, "8080"); ClickPane(w, kOK); }},
      {kDialog, [](LWindow& w) { ClickPane(w, kOK); }},
  });
  ASSERT_EQ(manager->EditFilter(id), msg_OK);
  ASSERT_TRUE(script.Done()) << "stopped at step " << script.StepsDone();

  CFilter* filter = Filter(id);
  EXPECT_EQ(filter->GetName(), "Every kind");
  CFilterNode* address = filter->GetRootNode();
  ASSERT_NE(address, nullptr);
  ASSERT_EQ(address->GetType(), CFilterNode::kNodeType_Address);
  auto* port = dynamic_cast<CPortFilterNode*>(address->GetAndNode());
  auto* protocol = dynamic_cast<CProtocolFilterNode*>(address->GetOrNode());
  ASSERT_TRUE(port != nullptr && protocol != nullptr);
  EXPECT_EQ(port->GetFirstSpec().fType, kMediaSpecType_IPPort);
  EXPECT_EQ((port->GetFirstSpec().fData[0] << 8) | port->GetFirstSpec().fData[1], 8080) << "edited by double click";
  EXPECT_EQ(port->GetSecondSpec().fMask, 0u) << "any second port";
  EXPECT_EQ(protocol->GetSpec().fType, kMediaSpecType_Tierkey);
  auto* length = dynamic_cast<CLengthFilterNode*>(protocol->GetAndNode());
  auto* value = dynamic_cast<CValueFilterNode*>(protocol->GetOrNode());
  ASSERT_TRUE(length != nullptr && value != nullptr);
  EXPECT_EQ(length->GetMinimum(), 100);
  EXPECT_EQ(length->GetMaximum(), 1518) << "the new node's maximum, left on";
  EXPECT_EQ(value->GetOffset(), 12);
  EXPECT_EQ(value->GetSize(), 2);
  EXPECT_EQ(value->GetValue().Get(2), 0x86DDu);
  EXPECT_EQ(value->GetMask().Get(2), 0xFFFFu);
  auto* text = dynamic_cast<CStringFilterNode*>(value->GetAndNode());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->GetPattern()), size_t(text->GetPatternLength())), "hello");
  auto* error = dynamic_cast<CErrorFilterNode*>(text->GetAndNode());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetMask(), 0x02);
  EXPECT_TRUE(error->GetInverted());

  const Bytes hello = {'h', 'e', 'l', 'l', 'o'};
  struct Case {
    const char* what;
    CPacket packet;
    bool matches;
  } cases[] = {
      {"the address pair on port 8080", MakePacket(EthernetII(0x0800, IPv4(6, Tcp(1234, 8080)))), true},
      {"the address pair on the old port", MakePacket(EthernetII(0x0800, IPv4(6, Tcp(1234, 80)))), false},
      {"long UDP between other hosts",
       MakePacket(EthernetII(0x0800, IPv4(17, Udp(40000, 40001, Bytes(120, 7)), {10, 0, 0, 5}, {10, 0, 0, 6}))), true},
      {"short UDP between other hosts",
       MakePacket(EthernetII(0x0800, IPv4(17, Udp(40000, 40001), {10, 0, 0, 5}, {10, 0, 0, 6}))), false},
      {"IPv6 carrying the text", MakePacket(EthernetII(0x86DD, IPv6(59, hello))), true},
      {"IPv6 carrying the text with a CRC error", MakePacket(EthernetII(0x86DD, IPv6(59, hello)), 0x02), false},
  };
  for (const Case& c : cases) EXPECT_EQ(Matches(id, c.packet) == id, c.matches) << c.what;

  // Reopened, the filter shows in the advanced view and OK keeps it as it was.
  const CFilter before(*filter);
  SInt32 viewShown = 0;
  Script reopen({{kDialog, [&](LWindow& w) {
                    viewShown = w.GetValueForPaneID(CFilterDialog::kTypeControl);
                    ClickPane(w, kOK);
                  }}});
  ASSERT_EQ(manager->EditFilter(id), msg_OK);
  EXPECT_EQ(viewShown, 2);
  EXPECT_TRUE(*Filter(id) == before);

  // Exported, deleted, imported: the same filter again.
  const std::string file = dir + "/Exported.flt";
  NavTesting::ScriptChoice(file);
  manager->DoSave();
  ASSERT_TRUE(std::filesystem::exists(file));
  manager->DeleteFilter(id);
  ASSERT_EQ(manager->GetCount(), 0);
  NavTesting::ScriptChoice(file);
  manager->DoLoad();
  ASSERT_EQ(manager->GetCount(), 1);
  const FILTER_ID imported = manager->IndexToFilterID(0);
  EXPECT_TRUE(*Filter(imported) == before);
  EXPECT_EQ(Matches(imported, cases[0].packet), imported);
}

}  // namespace
