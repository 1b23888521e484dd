// The filter dialog run as a user runs it: conditions of every kind built through their
// editors in the advanced and in the simple view, AND and OR links, NOT, editing by
// double click; the refusals of what is typed; saving, reopening, exporting and
// importing; and the filter then matching the packets it should.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "platform/toolbox/TextUtils.h"

#include "filters/CAddressFilterNode.h"
#include "filters/CErrorFilterNode.h"
#include "filters/CFilterPack.h"
#include "filters/CLengthFilterNode.h"
#include "filters/CPortFilterNode.h"
#include "filters/CProtocolFilterNode.h"
#include "filters/CStringFilterNode.h"
#include "filters/CValueFilterNode.h"
#include "filters/ui/CTierkeyTreeView.h"
#include "names/INameTableUI.h"
#include "platform/ppgui/LPopupButton.h"
#include "names/SNameTableEntry.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "tests/filters_ui/FilterWindowsTestSupport.h"
#include "tests/support/NamesAsShown.h"

namespace {

using namespace filteruitest;
using namespace frames;

// The dialog's own window ID, used as the step key of every script step aimed at the filter dialog
// rather than at one of its condition editors.
constexpr PaneIDT kDialog = CFilterDialog::kDialogID;
// OK and Cancel carry panes 1 and 2 in the dialog and in every condition editor the scripts drive,
// so this one pair of constants serves all of those windows.
constexpr PaneIDT kOK = 1;
constexpr PaneIDT kCancel = 2;

// A dynamic_cast to a reference throws std::bad_cast when the window is not a CFilterDialog, so a
// step run against the wrong window fails loudly instead of reading a wrong object.
CFilterDialog& Dialog(LWindow& w) { return dynamic_cast<CFilterDialog&>(w); }

// The Tierkey of UDP, from a UDP frame between ports no decoder knows.
UInt16 UdpTierkey() {
  // EtherType 0x0800 with IP protocol 17 builds an IPv4 UDP frame; the Tierkey is taken from real
  // frame bytes, so the protocol condition and the packets it is later matched against agree by
  // construction.
  const Bytes frame = EthernetII(0x0800, IPv4(17, Udp(40000, 40001)));
  return UTierkeyUtils::GetPacketTierkey(kMediaType_Ethernet, kPhysMedium_Native, frame.data(), UInt16(frame.size()));
}

class FilterDialogTest : public FilterWindowsTest {
 protected:
  void TearDown() override {
    NavTesting::Reset();
    FilterWindowsTest::TearDown();
  }
  // A one-filter pack answers with the ID of the filter that takes the packet; callers compare
  // that with id, so any other answer counts as no match. The comparison runs on a copy, so a
  // const case-table packet can be passed.
  FILTER_ID Matches(FILTER_ID id, const CPacket& packet) {
    CFilterPack pack;
    pack.AddFilter(id, true);
    CPacket copy(packet);
    // The whole packet length is offered as the slice, so conditions that look deep into the
    // frame, such as the string search, see all of it.
    UInt16 slice = copy.GetActualLength();
    return pack.ComparePacket(copy, nullptr, slice);
  }
};

// Builds the tree address AND port OR protocol, protocol AND length OR value, value AND string AND
// NOT error, then edits the port from 80 to 8080; each ClickBox selects the node that the next AND
// or OR menu item attaches its new condition to.
TEST_F(FilterDialogTest, BuildsEveryKindInTheAdvancedViewAndTheFilterMatchesItsPackets) {
  const FILTER_ID id = manager->NewFilter();
  const UInt16 udp = UdpTierkey();
  // Zero would mean the frame decoded to no Tierkey; both the protocol step and the UDP cases
  // below depend on a real one.
  ASSERT_NE(udp, 0);
  // Read again at each step because the tree grows between steps, and the nodes a step walks to
  // only exist once the earlier steps have run.
  auto root = [](LWindow& w) { return Dialog(w).GetFilter()->GetRootNode(); };
  Script script({
      {kDialog, [](LWindow& w) { Type(w, CFilterDialog::kNamePane, "Every kind"); ChooseFromMenu(w, 3, 2); }},
      {kDialog, [](LWindow& w) { ChooseFromMenu(w, CFilterDialog::kAndButton, 1); }},
      {7120, [](LWindow& w) {
         w.SetValueForPaneID(3, 2);  // IP
         Type(w, 4, "10.0.0.1");
         // Pane 7 is the editor's "Only" box, as the second-field test below shows, which makes
         // field 6 the second address of the pair.
         w.SetValueForPaneID(7, 1);
         w.SetValueForPaneID(8, 0);
         Type(w, 6, "10.0.0.2");
         ClickPane(w, kOK);
       }},
      {kDialog, [](LWindow& w) { ChooseFromMenu(w, CFilterDialog::kAndButton, 3); }},
      {7130, [](LWindow& w) { Type(w, 4, "80"); ClickPane(w, kOK); }},
      {kDialog, [](LWindow& w) { ChooseFromMenu(w, CFilterDialog::kOrButton, 2); }},
      {7140, [udp](LWindow& w) {
         // Sets the tree view's selection directly by Tierkey instead of clicking a row, then
         // accepts.
         dynamic_cast<CTierkeyTreeView*>(w.FindPaneByID(21))->SetSelectedTierkey(udp);
         ClickPane(w, kOK);
       }},
      {kDialog, [root](LWindow& w) { ClickBox(w, root(w)->GetOrNode()); }},
      {kDialog, [](LWindow& w) { ChooseFromMenu(w, CFilterDialog::kAndButton, 6); }},
      {7180, [](LWindow& w) { w.SetValueForPaneID(5, 1); Type(w, 3, "100"); ClickPane(w, kOK); }},
      {kDialog, [](LWindow& w) { ChooseFromMenu(w, CFilterDialog::kOrButton, 4); }},
      {7150, [](LWindow& w) {
         // Offset 12 of an Ethernet II frame is its EtherType field; popup 14 set to 2 yields the
         // two-byte size checked below, and the value in 0x form and the mask in $ form are both
         // read as hexadecimal.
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
  // EditFilter runs the dialog modally while the script answers each window as it appears; msg_OK
  // means the final OK was accepted.
  ASSERT_EQ(manager->EditFilter(id), msg_OK);
  // Done stays false when a window the script waits for never appears; StepsDone tells how far the
  // run got.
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
  // The port is stored big-endian in the first two data bytes: 8080 is 0x1F90, so fData[0] is 0x1F
  // and fData[1] is 0x90.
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
  // Get(2) reads two bytes, matching the size chosen in the editor; the typed 0x86DD and the $ffff
  // mask both come back unchanged.
  EXPECT_EQ(value->GetValue().Get(2), 0x86DDu);
  EXPECT_EQ(value->GetMask().Get(2), 0xFFFFu);
  auto* text = dynamic_cast<CStringFilterNode*>(value->GetAndNode());
  ASSERT_NE(text, nullptr);
  // The pattern is read with its explicit length rather than as a terminated C string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->GetPattern()), size_t(text->GetPatternLength())), "hello");
  auto* error = dynamic_cast<CErrorFilterNode*>(text->GetAndNode());
  ASSERT_NE(error, nullptr);
  // 0x02 is also the flag the CRC-error case below puts on its packet, which the inverted node
  // must then reject.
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
  // The first two rows use the helper's default hosts, which must be the filter's pair for 8080 to
  // match, while 80, edited away, no longer does. A UDP frame with no payload is far under the
  // 100-byte minimum, one with 120 payload bytes over it. The IPv6 rows pass the EtherType value
  // and the "hello" search, and the 0x02 flag trips the NOT.
  for (const Case& c : cases) EXPECT_EQ(Matches(id, c.packet) == id, c.matches) << c.what;

  // Reopened, the filter shows in the advanced view and OK keeps it as it was.
  const CFilter before(*filter);
  SInt32 viewShown = 0;
  Script reopen({{kDialog, [&](LWindow& w) {
                    // 2 is the advanced view's value of the view control; the simple-view test
                    // below reads 1 for its own filter.
                    viewShown = w.GetValueForPaneID(CFilterDialog::kTypeControl);
                    ClickPane(w, kOK);
                  }}});
  ASSERT_EQ(manager->EditFilter(id), msg_OK);
  EXPECT_EQ(viewShown, 2);
  EXPECT_TRUE(*Filter(id) == before);

  // Exported, deleted, imported: the same filter again.
  const std::string file = dir + "/Exported.flt";
  // The save chooser is scripted to answer with this path, so DoSave writes there without a
  // chooser on screen.
  NavTesting::ScriptChoice(file);
  manager->DoSave();
  ASSERT_TRUE(std::filesystem::exists(file));
  // With the only filter deleted the count is 0, so a filter present after DoLoad can only have
  // come from the file.
  manager->DeleteFilter(id);
  ASSERT_EQ(manager->GetCount(), 0);
  NavTesting::ScriptChoice(file);
  manager->DoLoad();
  ASSERT_EQ(manager->GetCount(), 1);
  // The imported filter is looked up by index instead of reusing id.
  const FILTER_ID imported = manager->IndexToFilterID(0);
  EXPECT_TRUE(*Filter(imported) == before);
  // Matching case 0 again shows that the imported tree filters packets, beyond comparing equal to
  // the saved one.
  EXPECT_EQ(Matches(imported, cases[0].packet), imported);
}

}  // namespace

namespace {

// A filter save to a file the chooser cannot give (a name too long for its deep folder) names it
// in an alert and writes nothing.
TEST_F(FilterDialogTest, AFilterSaveToAFileThatCannotBeHadNamesItAndSaysWhy) {
  // Each name is one the chooser cannot give for saving into the folder; all are tried in turn
  // against the same empty folder.
  const SUnusableSaveNames unusable = UnusableSaveNames(dir, ".flt");
  const std::string& folder = unusable.folder;
  for (const SUnusableSaveNames::SName& c : unusable.names) {
    // Tags every failure in this iteration with the case's description.
    SCOPED_TRACE(c.what);
    // A fresh alert script per iteration, so Shown() holds only the alerts of this one save.
    StAlertScript alerts;
    NavTesting::ScriptChoice(c.path);
    manager->DoSave();
    ASSERT_EQ(alerts.Shown().size(), 1u);
    const std::string& text = alerts.Shown()[0].message;
    // c.shown is the name as the alert should print it, which need not equal the path given to the
    // chooser.
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    EXPECT_NE(text.find("could not be saved"), std::string::npos) << text;
    // The folder staying empty after each attempt shows that no partial file is left behind.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
}

// In the simple view, ticking each section's box adds its condition; the saved result is one AND
// chain in section order.
TEST_F(FilterDialogTest, TheSimpleViewBuildsAddressProtocolAndPortAndShowsThemAgain) {
  const FILTER_ID id = manager->NewFilter();
  const UInt16 udp = UdpTierkey();
  Script script({
      {kDialog, [](LWindow& w) { Type(w, CFilterDialog::kNamePane, "Simple"); ClickPane(w, CFilterDialog::kAddressBox); }},
      {kDialog, [](LWindow& w) {
         w.SetValueForPaneID(CFilterDialog::kAddressType, 2);  // IP
         Type(w, CFilterDialog::kAddress1, "10.0.0.1");
         // Ticks "Only"; the second address is typed in the next step, once the dialog has handled
         // the click.
         ClickPane(w, CFilterDialog::kAddress2Used);
       }},
      {kDialog, [](LWindow& w) {
         Type(w, CFilterDialog::kAddress2, "10.0.0.2");
         // Direction item 1 yields first-to-second only, as the Accept checks below confirm.
         ChooseFromMenu(w, CFilterDialog::kAddressDirection, 1);
       }},
      {kDialog, [](LWindow& w) { ClickPane(w, CFilterDialog::kProtocolBox); }},
      {kDialog, [](LWindow& w) { ClickPane(w, CFilterDialog::kProtocolButton); }},
      {7140, [udp](LWindow& w) {
         dynamic_cast<CTierkeyTreeView*>(w.FindPaneByID(21))->SetSelectedTierkey(udp);
         ClickPane(w, kOK);
       }},
      {kDialog, [](LWindow& w) { ClickPane(w, CFilterDialog::kPortBox); }},
      {kDialog, [](LWindow& w) { Type(w, CFilterDialog::kPort1, "53"); ClickPane(w, kOK); }},
  });
  ASSERT_EQ(manager->EditFilter(id), msg_OK);
  ASSERT_TRUE(script.Done()) << "stopped at step " << script.StepsDone();

  CFilterNode* node = Filter(id)->GetRootNode();
  std::vector<UInt8> kinds;
  // Walks the AND links from the root and records each node's type.
  for (CFilterNode* n = node; n != nullptr; n = n->GetAndNode()) kinds.push_back(n->GetType());
  EXPECT_EQ(kinds, (std::vector<UInt8>{1, 2, 3})) << "address, protocol, port";
  auto* address = dynamic_cast<CAddressFilterNode*>(node);
  ASSERT_NE(address, nullptr);
  EXPECT_TRUE(address->GetAccept1to2());
  EXPECT_FALSE(address->GetAccept2to1()) << "first to second only";
  // recent is the fixture's recent-address list, and both typed addresses land in it.
  EXPECT_EQ(recent, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"})) << "the first address ends up on top";

  const struct {
    const char* what;
    CPacket packet;
    bool matches;
  } cases[] = {
      {"DNS query from the first to the second", MakePacket(EthernetII(0x0800, IPv4(17, Udp(3000, 53)))), true},
      {"the answer back", MakePacket(EthernetII(0x0800, IPv4(17, Udp(53, 3000), {10, 0, 0, 2}, {10, 0, 0, 1}))), false},
      {"TCP on port 53", MakePacket(EthernetII(0x0800, IPv4(6, Tcp(3000, 53)))), false},
  };
  // The query uses the helper's default hosts, which the filter's pair must match, in the
  // first-to-second direction; the answer swaps them explicitly and fails the direction; TCP to 53
  // has the right hosts and port but fails the UDP condition.
  for (const auto& c : cases) EXPECT_EQ(Matches(id, c.packet) == id, c.matches) << c.what;

  // Reopened: the simple view with the fields as they were typed.
  std::map<PaneIDT, std::string> shown;
  SInt32 view = 0, used = 0;
  Script reopen({{kDialog, [&](LWindow& w) {
                    view = w.GetValueForPaneID(CFilterDialog::kTypeControl);
                    used = w.GetValueForPaneID(CFilterDialog::kAddress2Used);
                    // Text reads what each field displays, so exact equality shows the reopened
                    // dialog puts back the text as typed.
                    for (PaneIDT p : {CFilterDialog::kAddress1, CFilterDialog::kAddress2, CFilterDialog::kPort1}) {
                      shown[p] = Text(w, p);
                    }
                    // Cancel leaves the filter as saved, and EditFilter reports msg_Cancel.
                    ClickPane(w, kCancel);
                  }}});
  EXPECT_EQ(manager->EditFilter(id), msg_Cancel);
  EXPECT_EQ(view, 1);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(shown[CFilterDialog::kAddress1], "10.0.0.1");
  EXPECT_EQ(shown[CFilterDialog::kAddress2], "10.0.0.2");
  EXPECT_EQ(shown[CFilterDialog::kPort1], "53");
}

// Keys as typed, one posted key per character, into the window's keyboard target.
void TypeKeys(LWindow& inWindow, const std::string& inText) {
  // Each character becomes a posted key event on the Mac window, so it lands in whichever field
  // holds keyboard focus; unlike Type, which is given the pane, this is what lets the test see
  // where focus went.
  for (char c : inText) HIToolboxTesting::PostKey(inWindow.GetMacWindow(), UInt8(c));
}

// "Only:" makes the second field usable: a click puts the keyboard there, and what is typed
// lands in it, not in the first field. In the simple view (address and port) and in the
// address and port editors.
TEST_F(FilterDialogTest, TheSecondFieldTakesTheKeysOnceOnlyIsChosen) {
  // Rows for the simple view tick a section box first; editor rows use box 0, since only the
  // simple-view branch clicks one.
  const struct {
    const char* what;
    PaneIDT window;
    PaneIDT box;  // 0: none to tick
    PaneIDT type;
    SInt32 typeValue;
    PaneIDT first;
    PaneIDT only;
    PaneIDT second;
    const char* firstText;
    const char* secondText;
  } cases[] = {
      {"simple view, address", kDialog, CFilterDialog::kAddressBox, CFilterDialog::kAddressType, 2,
       CFilterDialog::kAddress1, CFilterDialog::kAddress2Used, CFilterDialog::kAddress2, "10.0.0.1", "10.0.0.2"},
      {"simple view, port", kDialog, CFilterDialog::kPortBox, CFilterDialog::kPortType, 1, CFilterDialog::kPort1,
       CFilterDialog::kPort2Used, CFilterDialog::kPort2, "53", "8053"},
      {"address editor", 7120, 0, 3, 2, 4, 7, 6, "10.0.0.1", "10.0.0.2"},
      {"port editor", 7130, 0, 3, 1, 4, 7, 6, "53", "8053"},
  };
  for (const auto& c : cases) {
    std::string first, second;
    std::vector<Step> steps;
    // Steps capture c, first and second by reference; all of them run inside EditFilter below,
    // within the same iteration.
    if (c.window == kDialog) {
      steps.push_back({kDialog, [&](LWindow& w) { ClickPane(w, c.box); }});
    } else {
      // A new condition of the editor's kind from the advanced view's AND menu.
      steps.push_back({kDialog, [](LWindow& w) { ChooseFromMenu(w, CFilterDialog::kTypeControl, 2); }});
      steps.push_back({kDialog, [&](LWindow& w) {
                         // AND item 1 opens the address editor 7120 and item 3 the port editor
                         // 7130, the same items the first test uses.
                         ChooseFromMenu(w, CFilterDialog::kAndButton, c.window == 7120 ? 1 : 3);
                       }});
    }
    steps.push_back({c.window, [&](LWindow& w) {
                       // The type is set and the first field clicked in one step; each later step
                       // either posts keys or clicks, so it acts on the window as the previous
                       // step left it.
                       w.SetValueForPaneID(c.type, c.typeValue);
                       ClickPane(w, c.first);
                     }});
    steps.push_back({c.window, [&](LWindow& w) { TypeKeys(w, c.firstText); }});
    // Clicking "Only" and then the second field is the move under test: the keys posted next must
    // reach the second field, and the first must keep its own text.
    steps.push_back({c.window, [&](LWindow& w) { ClickPane(w, c.only); }});
    steps.push_back({c.window, [&](LWindow& w) { ClickPane(w, c.second); }});
    steps.push_back({c.window, [&](LWindow& w) { TypeKeys(w, c.secondText); }});
    steps.push_back({c.window, [&](LWindow& w) {
                       first = Text(w, c.first);
                       second = Text(w, c.second);
                       ClickPane(w, kCancel);
                     }});
    // An editor's Cancel returns to the dialog, which needs its own Cancel before EditFilter can
    // return.
    if (c.window != kDialog) steps.push_back({kDialog, [](LWindow& w) { ClickPane(w, kCancel); }});
    const FILTER_ID id = manager->NewFilter();
    Script script(steps);
    EXPECT_EQ(manager->EditFilter(id), msg_Cancel) << c.what;
    EXPECT_TRUE(script.Done()) << c.what << ": stopped at step " << script.StepsDone();
    EXPECT_EQ(first, c.firstText) << c.what;
    EXPECT_EQ(second, c.secondText) << c.what;
    // Each case gets a filter of its own, deleted afterwards, so no case starts from another's
    // leftovers.
    manager->DeleteFilter(id);
  }
}

// The name table's address chooser as the names window installs it, answering with one
// address and noting the table it was asked to choose from.
class ChooserUI : public INameTableUI {
 public:
  // Registers itself as the current name table UI on construction and unregisters on destruction,
  // so it answers only while the object lives.
  explicit ChooserUI(const CMediaSpec& inAnswer) : answer(inAnswer) { INameTableUI::SetCurrent(this); }
  ~ChooserUI() override { INameTableUI::SetCurrent(nullptr); }
  void BeginProgress(const std::string&, UInt32, UInt32) override {}
  void SetProgress(UInt32) override {}
  void EndProgress() override {}
  // Returns false without calling the function it is given.
  bool WaitForLookup(const std::function<bool()>&) override { return false; }
  bool HasDialogs() const override { return true; }
  // Records every table it is asked to choose from and always answers with the same address,
  // reporting a choice made.
  bool ChooseAddress(CNameTable& table, CMediaSpec& spec) override {
    tables.push_back(&table);
    spec = answer;
    return true;
  }
  CMediaSpec answer;
  std::vector<CNameTable*> tables;
};

// "Choose from Names…" sits two items above the end of a recent-address popup.
void ChooseFromNames(LWindow& inWindow, PaneIDT inPopup) {
  // In a void helper a failed ASSERT returns from the helper only; the calling step goes on.
  auto* popup = dynamic_cast<LPopupButton*>(inWindow.FindPaneByID(inPopup));
  ASSERT_NE(popup, nullptr);
  const SInt16 count = popup->CountMenuItems();
  Str255 text;
  // The menu text is a Pascal string, a length byte followed by the characters; with 8 items this
  // reads item 6.
  popup->GetMenuItemText(SInt16(count - 2), text);
  // rfind with position 0 is a prefix test, so any trailing ellipsis after "Choose from Names" is
  // allowed.
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]).rfind("Choose from Names", 0), 0u);
  ChooseFromMenu(inWindow, inPopup, MenuItemIndex(count - 2));
}

TEST_F(FilterDialogTest, ChooseFromNamesFillsTheAddressFromTheNameTable) {
  const UInt8 bytes[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  const CMediaSpec switchAddress = MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_EthernetAddr, bytes);
  char expected[CNameTable::kNameBufferSize] = "";
  // The expected text comes from the same name table the dialog is given, so the test follows
  // whatever name that table shows for the address.
  names->SpecToName(switchAddress, expected);
  // Computed with the dialog's own mapping from spec type to popup value, not hard-coded.
  const SInt32 ethernet = SInt32(CFilterDialog::MediaSpecTypeToPopupValue(kMediaSpecType_EthernetAddr));
  recent = {"10.0.0.9"};
  // Installed for the whole test; both choices below reach this object.
  ChooserUI chooser(switchAddress);

  // The simple view's first address, then the Address condition editor's.
  std::string simpleText, editorText;
  SInt32 simpleType = 0, editorType = 0;
  const FILTER_ID id = manager->NewFilter();
  Script simple({
      {kDialog, [](LWindow& w) {
         // IP is chosen first, so finding the Ethernet type afterwards shows that choosing from
         // the names changed it.
         w.SetValueForPaneID(CFilterDialog::kAddressType, 2);  // IP
         ClickPane(w, CFilterDialog::kAddressBox);
       }},
      {kDialog, [](LWindow& w) { ChooseFromNames(w, CFilterDialog::kRecent1); }},
      {kDialog, [&](LWindow& w) {
         simpleText = Text(w, CFilterDialog::kAddress1);
         simpleType = w.GetValueForPaneID(CFilterDialog::kAddressType);
         ClickPane(w, kCancel);
       }},
  });
  EXPECT_EQ(manager->EditFilter(id), msg_Cancel);
  ASSERT_TRUE(simple.Done()) << "stopped at step " << simple.StepsDone();
  Script editor({
      {kDialog, [](LWindow& w) { ChooseFromMenu(w, 3, 2); }},
      {kDialog, [](LWindow& w) { ChooseFromMenu(w, CFilterDialog::kAndButton, 1); }},
      {7120, [](LWindow& w) {
         w.SetValueForPaneID(3, 2);  // IP
         ChooseFromNames(w, 41);
       }},
      {7120, [&](LWindow& w) {
         editorText = Text(w, 4);
         editorType = w.GetValueForPaneID(3);
         ClickPane(w, kCancel);
       }},
      {kDialog, [](LWindow& w) { ClickPane(w, kCancel); }},
  });
  EXPECT_EQ(manager->EditFilter(id), msg_Cancel);
  ASSERT_TRUE(editor.Done()) << "stopped at step " << editor.StepsDone();
  // One entry per choice, both the fixture's table, one from the simple view and one from the
  // Address editor.
  EXPECT_EQ(chooser.tables, (std::vector<CNameTable*>{names.get(), names.get()})) << "the filters' own name table";
  EXPECT_EQ(simpleText, expected);
  EXPECT_EQ(simpleType, ethernet) << "the type follows the chosen address";
  EXPECT_EQ(editorText, expected);
  EXPECT_EQ(editorType, ethernet);
}

// Each case fills the dialog wrongly and presses OK; a refusal shows one alert and leaves the
// dialog open, so the second step can still read the field and cancel.
TEST_F(FilterDialogTest, RefusesWhatIsTypedWrongAndKeepsTheTextOpenForCorrection) {
  const FILTER_ID other = manager->NewFilter();
  // The case that types "taken" is refused, so names are compared regardless of case.
  Filter(other)->SetName("Taken");
  struct Case {
    const char* what;
    std::function<void(LWindow&)> fill;
    SInt16 item;
    PaneIDT field;
  } cases[] = {
      {"no condition", [](LWindow& w) { Type(w, 5, "Fine"); }, CFilterDialog::kStr_NoCondition, 5},
      {"an address out of range",
       [](LWindow& w) {
         w.SetValueForPaneID(CFilterDialog::kAddressBox, 1);
         w.SetValueForPaneID(CFilterDialog::kAddressType, 2);
         // 300 does not fit an address byte, whose range is 0 to 255.
         Type(w, CFilterDialog::kAddress1, "10.0.0.300");
       },
       CFilterDialog::kStr_Address1, CFilterDialog::kAddress1},
      {"a port out of range",
       [](LWindow& w) {
         w.SetValueForPaneID(CFilterDialog::kPortBox, 1);
         // 65536 is one past the largest 16-bit port, 65535.
         Type(w, CFilterDialog::kPort1, "65536");
       },
       CFilterDialog::kStr_Port1, CFilterDialog::kPort1},
      {"a protocol condition without a protocol", [](LWindow& w) { w.SetValueForPaneID(CFilterDialog::kProtocolBox, 1); },
       CFilterDialog::kStr_NoProtocol, 5},
      {"an empty name",
       [](LWindow& w) {
         w.SetValueForPaneID(CFilterDialog::kPortBox, 1);
         Type(w, CFilterDialog::kPort1, "80");
         // Two spaces are refused as an empty name, so blanks alone do not count as a name.
         Type(w, 5, "  ");
       },
       CFilterDialog::kStr_EmptyName, CFilterDialog::kPort1},
      {"a name of 60 characters",
       [](LWindow& w) {
         w.SetValueForPaneID(CFilterDialog::kPortBox, 1);
         Type(w, CFilterDialog::kPort1, "80");
         Type(w, 5, std::string(60, 'n'));
       },
       CFilterDialog::kStr_NameTooLong, 5},
      {"another filter's name",
       [](LWindow& w) {
         w.SetValueForPaneID(CFilterDialog::kPortBox, 1);
         Type(w, CFilterDialog::kPort1, "80");
         Type(w, 5, "taken");
       },
       CFilterDialog::kStr_NameTaken, 5},
  };
  for (const Case& c : cases) {
    const FILTER_ID id = manager->NewFilter();
    StAlertScript alerts;
    std::string before, after;
    // The first step reads the field just before OK so the second can compare; the second runs
    // only if the dialog stays open after the refusal.
    Script script({
        {kDialog, [&](LWindow& w) { c.fill(w); before = Text(w, c.field); ClickPane(w, kOK); }},
        {kDialog, [&](LWindow& w) { after = Text(w, c.field); ClickPane(w, kCancel); }},
    });
    EXPECT_EQ(manager->EditFilter(id), msg_Cancel) << c.what;
    ASSERT_EQ(alerts.Shown().size(), 1u) << c.what;
    Str255 expected;
    // Fetches item c.item of the dialog's string list as a Pascal string, converted below by its
    // length byte for comparison.
    GetIndString(expected, CFilterDialog::kStrings, c.item);
    EXPECT_EQ(alerts.Shown()[0].message, std::string(reinterpret_cast<const char*>(expected + 1), expected[0])) << c.what;
    EXPECT_EQ(after, before) << c.what << ": the text stays for correction";
    // After a refusal and Cancel, the new filter still has no root node.
    EXPECT_EQ(Filter(id)->GetRootNode(), nullptr) << c.what << ": nothing stored";
    manager->DeleteFilter(id);
  }
}

// The dialog is created without EditFilter and given a context directly, so EditFilterNode can run
// each editor on a loose node.
TEST_F(FilterDialogTest, EditorsRefuseNumbersThatDoNotFit) {
  CFilter filter;
  auto* dialog = dynamic_cast<CFilterDialog*>(LWindow::CreateWindow(kDialog, nullptr));
  ASSERT_NE(dialog, nullptr);
  dialog->SetContext(&filter, names.get());
  // The wrap cases in the table are 16-bit: 65536 is 0x10000, whose low 16 bits are 0; 40000 as a
  // signed 16-bit value is 40000 - 65536 = -25536; 70000 leaves 70000 - 65536 = 4464.
  struct Case {
    const char* what;
    PaneIDT editor;
    std::function<void(LWindow&)> fill;
    SInt16 item;  // 0: accepted
  } cases[] = {
      {"value: offset 65535", 7150, [](LWindow& w) { Type(w, 10, "65535"); }, 0},
      {"value: offset 65536 would wrap to 0", 7150, [](LWindow& w) { Type(w, 10, "65536"); }, CFilterDialog::kStr_ValueOffset},
      {"value: a negative offset", 7150, [](LWindow& w) { Type(w, 10, "-1"); }, CFilterDialog::kStr_ValueOffset},
      {"value: 256 in one byte", 7150, [](LWindow& w) { w.SetValueForPaneID(14, 1); Type(w, 12, "256"); }, CFilterDialog::kStr_ValueTooLarge},
      {"value: 255 in one byte", 7150, [](LWindow& w) { w.SetValueForPaneID(14, 1); Type(w, 12, "255"); }, 0},
      {"value: -1 in four bytes", 7150, [](LWindow& w) { w.SetValueForPaneID(14, 3); Type(w, 12, "-1"); }, 0},
      {"value: stray characters", 7150, [](LWindow& w) { Type(w, 12, "0x1G"); }, CFilterDialog::kStr_ValueNumber},
      {"value: a prefix alone", 7150, [](LWindow& w) { Type(w, 12, "0x"); }, CFilterDialog::kStr_ValueNumber},
      {"value: a mask with stray characters", 7150, [](LWindow& w) { Type(w, 15, "$FFZ"); }, CFilterDialog::kStr_Mask},
      {"string: no text", 7170, [](LWindow& w) { Type(w, 3, ""); }, CFilterDialog::kStr_EmptyPattern},
      {"string: start 10, end 10", 7170,
       [](LWindow& w) {
         Type(w, 3, "x");
         w.SetValueForPaneID(5, 1);
         Type(w, 6, "10");
         w.SetValueForPaneID(7, 1);
         Type(w, 8, "10");
       },
       CFilterDialog::kStr_StartNotBeforeEnd},
      {"string: start 40000 would wrap negative", 7170,
       [](LWindow& w) {
         Type(w, 3, "x");
         w.SetValueForPaneID(5, 1);
         Type(w, 6, "40000");
       },
       CFilterDialog::kStr_StringOffset},
      {"length: minimum above maximum", 7180,
       [](LWindow& w) {
         w.SetValueForPaneID(5, 1);
         Type(w, 3, "200");
         w.SetValueForPaneID(6, 1);
         Type(w, 4, "100");
       },
       CFilterDialog::kStr_MinAboveMax},
      {"length: 70000 would wrap", 7180,
       [](LWindow& w) {
         w.SetValueForPaneID(5, 1);
         Type(w, 3, "70000");
       },
       CFilterDialog::kStr_LengthRange},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CFilterNode> node;
    if (c.editor == 7150) node = std::make_unique<CValueFilterNode>();
    if (c.editor == 7170) node = std::make_unique<CStringFilterNode>();
    if (c.editor == 7180) node = std::make_unique<CLengthFilterNode>();
    // The copy is taken before the editor runs, so a refused edit can be checked to have left the
    // node as it was.
    std::unique_ptr<CFilterNode> original(node->Clone());
    StAlertScript alerts;
    Script script({
        {c.editor, [&](LWindow& w) { c.fill(w); ClickPane(w, kOK); }},
        {c.editor, [](LWindow& w) { ClickPane(w, kCancel); }},
    });
    // True when the editor's OK was accepted; a refusal keeps the editor open, and the script's
    // Cancel step makes this return false.
    const bool accepted = dialog->EditFilterNode(node.get());
    if (c.item == 0) {
      EXPECT_TRUE(accepted) << c.what;
      EXPECT_TRUE(alerts.Shown().empty()) << c.what;
      // Accepted cases close the editor on the first step, so their Cancel step is never used.
      continue;
    }
    EXPECT_FALSE(accepted) << c.what;
    ASSERT_EQ(alerts.Shown().size(), 1u) << c.what;
    Str255 expected;
    GetIndString(expected, CFilterDialog::kStrings, c.item);
    EXPECT_EQ(alerts.Shown()[0].message, std::string(reinterpret_cast<const char*>(expected + 1), expected[0])) << c.what;
    EXPECT_TRUE(*node == *original) << c.what << ": the node is unchanged";
  }
}

TEST(FilterNumberParser, ReadsDecimalAndBothHexadecimalForms) {
  struct Case {
    const char* text;
    bool ok;
    long value;
  } cases[] = {
      {"", true, 0},       {"-", true, 0},        {"42", true, 42},     {"-12", true, -12},
      {"0x1F", true, 31},  {"$1f", true, 31},     {"0X1f", true, 31},   {"0x", false, 0},
      {"$", false, 0},     {"12a", false, 0},     {"0x1G", false, 0},   {"4294967295", true, -1},
      {"0xFFFFFFFF", true, -1},
  };
  for (const Case& c : cases) {
    Str255 text;
    // StringToValue takes a Pascal string, so each C string is converted first.
    c2pstrcpy(text, c.text);
    long value = 0;
    EXPECT_EQ(CFilterDialog::StringToValue(text, value), c.ok) << c.text;
    if (c.ok) {
      // Empty text and a lone "-" are accepted as 0, while a prefix with no digits is refused; the
      // parser works in 32 bits, so 4294967295 and 0xFFFFFFFF both come back as -1.
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
