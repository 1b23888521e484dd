// The statistics lists fed from a replayed capture file: rows, totals, percentages and
// sort orders against counts the test makes from the frames themselves; the commands
// that make filters and select related packets; the details window.
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <strings.h>

#include "filters/CFilterManager.h"
#include "filters/IFilterManagerUI.h"
#include "names/INameTableUI.h"
#include "names/ui/UNameWindows.h"
#include "platform/powerplant/LString.h"
#include "platform/ppgui/LMenu.h"
#include "platform/ppgui/LMenuBar.h"
#include "platform/ppgui/LControl.h"
#include "platform/ppgui/LPopupButton.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/powerplant/UReanimator.h"
#include "stats/CConversationStats.h"
#include "stats/CNodeStats.h"
#include "stats/CProtocolStats.h"
#include "stats/CTupleTable.h"
#include "statviews/CConversationStatList.h"
#include "statviews/CDetailNodeListView.h"
#include "statviews/CDetailProtocolListView.h"
#include "statviews/CIntervalMenuListener.h"
#include "statviews/CNodeStatList.h"
#include "statviews/CProtocolStatList.h"
#include "statviews/CStatDetailsView.h"
#include "statviews/StatListHooks.h"
#include "ui/CCMAttachment.h"
#include "tests/statviews/StatListsTestSupport.h"
#include "tests/ui/SmallestSizeSupport.h"

using namespace statlisttest;

namespace {

// Checks the node, protocol and conversation statistics lists and the details window against
// figures the test recomputes from the replayed frames. Each fixture replays a fixed traffic set
// into the statistics context, opens a view from its window layout, refreshes the list, and
// compares rows, totals, sort orders, pane texts and menu states with maps built from the parallel
// frames, lengths and protocols vectors. Commands reopens the capture file so that filter programs
// produced by the lists can be run over every stored packet and matched to frame indexes.
// OkDialogs and NamingDialogs register themselves for their own lifetime and record what the lists
// ask. Later tests load their own Tierkey tree and drive the interval popup, the pause button, the
// HTML row export and panel creation.
struct Counts {
  UInt64 bytesSent = 0, bytesReceived = 0, packetsSent = 0, packetsReceived = 0;
  bool operator==(const Counts&) const = default;
};

// Builds the same "hardware/network" string that NodeKeyOf makes from a list row, so expected
// figures and shown rows meet on one map key. A frame without IP gives "mac/" with nothing after
// the slash, which is also how the key of a top hardware row ends.
std::string NodeKey(const Bytes& inMac, const Bytes& inIp) { return MacKey(inMac) + "/" + (inIp.empty() ? "" : IpKey(inIp)); }

// What the node list must show, per (hardware, network) address, from the frames alone.
std::map<std::string, Counts> ExpectedNodes(const std::vector<SFrame>& inFrames, const std::vector<UInt16>& inLengths) {
  // Each frame adds its length to its sender's sent figures and to its receiver's received
  // figures. inLengths runs parallel to inFrames, so it needs an entry for every frame. Example: a
  // 100-byte frame from A to B gives A 100 bytes and 1 packet sent, and B 100 bytes and 1 packet
  // received.
  std::map<std::string, Counts> nodes;
  for (std::size_t i = 0; i < inFrames.size(); ++i) {
    // operator[] creates a zeroed entry the first time a key is seen, so an address that only ever
    // sends still has received figures, and they are zero.
    Counts& from = nodes[NodeKey(inFrames[i].srcMac, inFrames[i].srcIp)];
    from.bytesSent += inLengths[i];
    ++from.packetsSent;
    Counts& to = nodes[NodeKey(inFrames[i].dstMac, inFrames[i].dstIp)];
    to.bytesReceived += inLengths[i];
    ++to.packetsReceived;
  }
  return nodes;
}

// Replays the fixed traffic once per test into the statistics context. frames keeps those frames
// so that a test can extend them, as the router test does, and recompute what each list must show.
class Lists : public StatListsTest {
 protected:
  void SetUp() override {
    StatListsTest::SetUp();
    // frames is filled before Replay and extended in the same order as Replay extends lengths and
    // protocols, so index i means the same frame in all three vectors.
    frames = Traffic();
    Replay(frames);
  }

  // Reads the collector record behind a row and builds its key in NodeKey's form. The network part
  // is added only when fLogical is a valid index, so a record holding only a hardware address
  // gives a key ending in "/".
  std::string NodeKeyOf(const CDualStatItem& inItem) {
    const SNodeStatEntry* entry = context->GetNodeStats()->IndexToStats(inItem.GetStatIndex());
    return EntityKey(entry->fPhysical) + "/" +
           (entry->fLogical == CEntityTable::kIndex_Invalid ? "" : EntityKey(entry->fLogical));
  }
  // Returns the prefixed name the name table gives the entity, which is the text the lists show
  // and sort on. The buffer starts zeroed, so an entity that yields no text returns an empty
  // string.
  std::string NameOf(UInt32 inEntity) {
    char name[CNameTable::kNameBufferSize] = {};
    names->SpecToNameWithPrefix(SpecOf(inEntity), name);
    return name;
  }

  // The frames replayed in SetUp, plus any a test appends after replaying them, kept in replay
  // order.
  std::vector<SFrame> frames;
};

// ---- Node list ----

TEST_F(Lists, NodeRowsTotalsAndPercentagesMatchTheCapture) {
  auto* view = OpenView<CNodeStatView>(6200, 200);
  ASSERT_NE(view, nullptr);
  CNodeStatList& list = *view->GetList();
  // A freshly opened list holds no rows. AddUpdateAndSort fills it from the collectors, so every
  // row read below depends on this call.
  list.AddUpdateAndSort();

  const auto expected = ExpectedNodes(frames, lengths);
  // The list's last total must equal the byte sum of all replayed frames, because it is the
  // denominator of the percentage column checked further down.
  UInt64 total = 0;
  for (UInt16 length : lengths) total += length;
  EXPECT_EQ(list.GetLastTotal(), total);

  // Every record has its row, network addresses under their hardware address; a hardware
  // address that only stands above its network addresses counts nothing itself.
  std::set<std::string> seen;
  // Top rows form a sibling chain from the root item, and each row's network addresses form a
  // child chain under it.
  for (CTreeListItem* top = list.GetRootItem(); top != nullptr; top = top->GetSibling()) {
    auto& item = static_cast<CDualStatItem&>(*top);
    const std::string topKey = NodeKeyOf(item);
    // A top row's record has no network address, so its key ends with the slash NodeKeyOf adds.
    EXPECT_EQ(topKey.back(), '/') << "a top row is a hardware address alone";
    for (CTreeListItem* c = top->GetChild(); c != nullptr; c = c->GetSibling()) {
      auto& child = static_cast<CDualStatItem&>(*c);
      const std::string key = NodeKeyOf(child);
      // A child's key must start with its parent's key. For example, "mac/" is the prefix of
      // "mac/ip" only when the child shares that hardware address.
      EXPECT_EQ(key.substr(0, topKey.size()), topKey) << "child under another hardware address";
      seen.insert(key);
      const auto found = expected.find(key);
      ASSERT_NE(found, expected.end()) << key;
      EXPECT_EQ((Counts{child.mBytesSent, child.mBytesReceived, child.mPacketsSent, child.mPacketsReceived}),
                found->second)
          << key;
    }
    seen.insert(topKey);
    const auto found = expected.find(topKey);
    // A top row whose hardware address only ever carried IP has no frames of its own without IP,
    // so it has no entry in expected and must show all zeros.
    const Counts own = found == expected.end() ? Counts{} : found->second;
    EXPECT_EQ((Counts{item.mBytesSent, item.mBytesReceived, item.mPacketsSent, item.mPacketsReceived}), own) << topKey;
  }
  // The reverse check: every address pair the frames produced must have appeared as a row
  // somewhere in the tree.
  for (const auto& [key, counts] : expected) EXPECT_TRUE(seen.count(key)) << "no row for " << key;

  // Shown figures and percentages of every row: parents are expanded, so their own.
  for (SInt32 row = 1; row <= list.GetCount(); ++row) {
    // Rows are numbered from 1. With every parent expanded, each row shows only its own record, so
    // parents are compared with their own figures and not with those of their branch.
    const CDualStatItem* item = list.ItemAt(row);
    const auto found = expected.find(NodeKeyOf(*item));
    const Counts c = found == expected.end() ? Counts{} : found->second;
    // Column 3 shows bytes sent and bytes received separated by a space, and column 4 shows the
    // same for packets.
    EXPECT_EQ(list.GetTableCellString(row, 3), std::to_string(c.bytesSent) + " " + std::to_string(c.bytesReceived));
    EXPECT_EQ(list.GetTableCellString(row, 4),
              std::to_string(c.packetsSent) + " " + std::to_string(c.packetsReceived));
    // The percentage is 100 times the figure, integer-divided by the total. For example, 150 bytes
    // sent out of 1000 shows "15%", and 9 out of 1000 shows "0%".
    EXPECT_EQ(list.GetTableCellString(row, 2), std::to_string(100 * c.bytesSent / total) + "% " +
                                                   std::to_string(100 * c.bytesReceived / total) + "%");
  }

  // The counts under the list: hardware and network addresses.
  std::set<std::string> macs, ips;
  // Both ends of every frame count as hardware addresses. Network addresses come only from frames
  // with IP, and both ends are taken together because a frame with a source IP also has a
  // destination IP.
  for (const SFrame& f : frames) {
    macs.insert(MacKey(f.srcMac)), macs.insert(MacKey(f.dstMac));
    if (!f.srcIp.empty()) ips.insert(IpKey(f.srcIp)), ips.insert(IpKey(f.dstIp));
  }
  // The count panes show the number of distinct addresses, not the number of rows: a hardware
  // address with several network addresses counts once under each.
  EXPECT_EQ(PaneText(*view, CNodeStatView::kHardwareCountPane), std::to_string(macs.size()));
  EXPECT_EQ(PaneText(*view, CNodeStatView::kNetworkCountPane), std::to_string(ips.size()));
  Shot(*view, "nodes");
}

// The counts under the node list have room for seven digits, a million addresses and
// more, each count and caption clear of the next.
TEST_F(Lists, NodeCountsShowTheirWholeFigure) {
  // Only the layout is checked here, so the list itself is never filled.
  auto* view = OpenView<CNodeStatView>(6200, 200);
  ASSERT_NE(view, nullptr);
  // The panes are expected in this order from left to right: the sort popup, pane 211, the
  // hardware count, pane 212, and the network count.
  const PaneIDT row[] = {CNodeStatView::kSortPopupPane, 211, CNodeStatView::kHardwareCountPane, 212,
                         CNodeStatView::kNetworkCountPane};
  // right holds the right edge of the previous pane. It starts at 0, so the first pane only has to
  // lie inside the port.
  SInt32 right = 0;
  for (PaneIDT id : row) {
    LPane* pane = view->FindPaneByID(id);
    ASSERT_NE(pane, nullptr) << id;
    Rect frame;
    ASSERT_TRUE(pane->CalcPortFrameRect(frame)) << id;
    // A pane whose left edge falls before the previous pane's right edge overlaps it.
    EXPECT_GE(frame.left, right) << id << " overlaps the pane before it";
    right = frame.right;
    // Only the two count panes are filled with the wide figure. The popup and panes 211 and 212
    // are only checked for overlap.
    if (id != CNodeStatView::kHardwareCountPane && id != CNodeStatView::kNetworkCountPane) continue;
    // 9999999 is the largest seven-digit figure. The pane must accept it unchanged before its
    // drawn width is measured.
    view->SetValueForPaneID(id, 9999999);
    ASSERT_EQ(PaneText(*view, id), "9999999");
    // FocusDraw prepares the pane's port and text traits 6201 are applied to it, so TextWidth
    // measures the figure in that port.
    pane->FocusDraw();
    UTextTraits::SetPortTextTraits(6201);
    EXPECT_LE(TextWidth("9999999", 0, 7), frame.right - frame.left) << id << ": the figure is cut";
  }
  Rect window;
  view->CalcPortFrameRect(window);
  // After the loop, right is the right edge of the network count, the last pane, which must lie
  // within the window.
  EXPECT_LE(right, window.right);
}

TEST_F(Lists, NodeRowsSortByEveryColumnAndBySentOrReceived) {
  // A router: one hardware address sends for three network addresses, so that a top row
  // has several children to order.
  std::vector<SFrame> routed;
  // Hardware address 5 sends for IP hosts 7, 8 and 9 to IP 1. The UDP payload of 20 times the host
  // number (140, 160 and 180 bytes) gives each child a different length, so figure sorts among
  // those children have no ties.
  for (UInt8 far : {7, 8, 9}) {
    const Bytes udp = frames::Udp(53, 5353, Bytes(20 * std::size_t(far), 0x44));
    routed.push_back({frames::EthernetII(0x0800, frames::IPv4(17, udp, Ip(far), Ip(1)), Mac(1), Mac(5)), Mac(5), Mac(1),
                      Ip(far), Ip(1)});
  }
  // The router frames are replayed first and then appended to frames, so frames stays in step with
  // lengths, which Replay extends.
  Replay(routed);
  frames.insert(frames.end(), routed.begin(), routed.end());
  auto* view = OpenView<CNodeStatView>(6200, 200);
  ASSERT_NE(view, nullptr);
  CNodeStatList& list = *view->GetList();
  list.AddUpdateAndSort();
  auto* popup = dynamic_cast<LPopupButton*>(view->FindPaneByID(CNodeStatView::kSortPopupPane));
  ASSERT_NE(popup, nullptr);
  // Built after appending, so the routed frames are included: hardware address 5 gets three
  // network children.
  const auto expected = ExpectedNodes(frames, lengths);

  // A row's figures for sorting: its own and its children's, from the frames.
  const auto figures = [&](const CDualStatItem& inItem) {
    // A top row's sort figure is its own record plus each direct child's record. A row missing
    // from expected, such as a top row that carries nothing itself, adds zero.
    Counts sum;
    const auto add = [&](const CTreeListItem& i) {
      const auto found = expected.find(NodeKeyOf(static_cast<const CDualStatItem&>(i)));
      if (found == expected.end()) return;
      sum.bytesSent += found->second.bytesSent, sum.bytesReceived += found->second.bytesReceived;
      sum.packetsSent += found->second.packetsSent, sum.packetsReceived += found->second.packetsReceived;
    };
    add(inItem);
    for (CTreeListItem* c = inItem.GetChild(); c != nullptr; c = c->GetSibling()) add(*c);
    return sum;
  };

  // order is 1 for ascending and 2 for descending. choice is the popup item: 1 sorts by sent, 2 by
  // received, and 3 by their sum, as value() below reads them.
  struct Case { UInt8 column; UInt16 order; SInt32 choice; };
  // Column 1 is the name column and ignores choice. Column 4 sorts by packets; columns 2 and 3
  // sort by bytes.
  const Case cases[] = {{1, 1, 3}, {1, 2, 3}, {2, 1, 3}, {3, 2, 3}, {3, 1, 1}, {3, 2, 2}, {4, 1, 3}, {4, 2, 1}};
  for (const Case& c : cases) {
    // The popup is set before sorting so that SortBy already uses the chosen figure.
    popup->SetValue(c.choice);
    SortBy(list, c.column, c.order);
    // The sent/received popup only affects the figure columns, so it must be disabled while the
    // list sorts by name.
    EXPECT_EQ(popup->IsEnabled(), c.column != 1) << "the sent/received popup serves the figure columns";
    // Each chain in order: the top rows, and the network addresses under each of them.
    const auto checkChain = [&](CTreeListItem* inHead) {
      // The chain is collected first so that each adjacent pair can be compared in order.
      std::vector<const CDualStatItem*> tops;
      for (CTreeListItem* t = inHead; t != nullptr; t = t->GetSibling()) {
        tops.push_back(static_cast<CDualStatItem*>(t));
      }
      for (std::size_t i = 1; i < tops.size(); ++i) {
        const std::string nameA = NameOf(tops[i - 1]->GetNodeEntity());
        const std::string nameB = NameOf(tops[i]->GetNodeEntity());
        // Names are compared without regard to case, here and for the tie rule below.
        const int byName = strcasecmp(nameA.c_str(), nameB.c_str());
        // A name sort must be strictly ordered, so two rows with equal names would fail in both
        // directions.
        if (c.column == 1) {
          EXPECT_TRUE(c.order == 1 ? byName < 0 : byName > 0) << nameA << " then " << nameB;
          continue;
        }
        const Counts a = figures(*tops[i - 1]);
        const Counts b = figures(*tops[i]);
        const bool packets = c.column == 4;
        const auto value = [&](const Counts& x) {
          const UInt64 sent = packets ? x.packetsSent : x.bytesSent;
          const UInt64 received = packets ? x.packetsReceived : x.bytesReceived;
          // Example: with choice 3, a row with 100 bytes sent and 40 received has a value of 140
          // and sorts below a row with 150 when the order is ascending.
          return c.choice == 1 ? sent : c.choice == 2 ? received : sent + received;
        };
        // In the node list, equal figures always order from Z to A, whatever the sort direction.
        // The protocol list below uses A to Z.
        if (value(a) == value(b)) {
          EXPECT_GT(byName, 0) << "equal figures order from Z to A: " << nameA << " then " << nameB;
        } else {
          EXPECT_TRUE(c.order == 1 ? value(a) < value(b) : value(a) > value(b))
              << "column " << int(c.column) << " order " << c.order << " choice " << c.choice;
        }
      }
      // Returns the length of the chain so the caller can confirm there were enough pairs to
      // compare.
      return tops.size();
    };
    // At least four top rows, so the top-level order is checked across at least three pairs.
    ASSERT_GE(checkChain(list.GetRootItem()), 4u);
    std::size_t longestChildChain = 0;
    for (CTreeListItem* t = list.GetRootItem(); t != nullptr; t = t->GetSibling()) {
      // Each child chain is checked with the same rules. A row with no children gives an empty
      // chain, whose length is 0.
      longestChildChain = std::max(longestChildChain, checkChain(t->GetChild()));
    }
    // The router frames ensure at least one child chain with two or more rows, so the ordering of
    // children is actually checked.
    EXPECT_GE(longestChildChain, 2u) << "the capture has a hardware address with several network addresses";
  }
}

// ---- Protocol list ----

TEST_F(Lists, ProtocolRowsFollowTheHierarchyAndAddUpToTheTotal) {
  auto* view = OpenView<CProtocolStatView>(6300, 300);
  ASSERT_NE(view, nullptr);
  CProtocolStatList& list = *view->GetList();
  list.AddUpdateAndSort();

  // Each frame adds its bytes and one packet to the protocol key recorded for it, so each
  // protocol's own figures come straight from the frames.
  std::map<std::string, std::pair<UInt64, UInt64>> own;  // bytes, packets by protocol
  for (std::size_t i = 0; i < frames.size(); ++i) {
    auto& o = own[protocols[i]];
    o.first += lengths[i];
    ++o.second;
  }
  UInt64 sum = 0;
  std::set<std::string> seen;
  // Walks each sibling chain, checking every row against its parent's Tierkey ID, then descends
  // into the row's children with the row's own ID as their parent.
  std::function<void(CTreeListItem*, UInt16)> walk = [&](CTreeListItem* first, UInt16 parentID) {
    for (CTreeListItem* each = first; each != nullptr; each = each->GetSibling()) {
      auto& item = static_cast<CProtocolStatItem&>(*each);
      const CMediaSpec spec = SpecOf(item.GetProtocolEntity());
      // A row that is not a Tierkey protocol counts as ID 0.
      const UInt16 id = spec.fType == kMediaSpecType_Tierkey ? CEntityTable::GetTierkeyID(spec) : 0;
      // The Tierkey parent of each row's ID must be the ID of the row it sits under. Because a
      // non-Tierkey row expects a parent of 0, such rows may appear only at the top level.
      EXPECT_EQ(id == 0 ? 0 : UTierkeyUtils::GetParentID(id), parentID) << "protocol " << Key(spec);
      const auto found = own.find(Key(spec));
      // A row that only groups other protocols, with no frames of its own, must show zero bytes
      // and packets.
      const auto expect = found == own.end() ? std::pair<UInt64, UInt64>{} : found->second;
      EXPECT_EQ(item.mBytes, expect.first) << id;
      EXPECT_EQ(item.mPackets, expect.second) << id;
      // Summing only own bytes must give the list total, so each frame is counted under exactly
      // one row.
      sum += item.mBytes;
      seen.insert(Key(spec));
      walk(item.GetChild(), id);
    }
  };
  walk(list.GetRootItem(), 0);
  EXPECT_EQ(sum, list.GetLastTotal());
  for (const auto& [key, figures] : own) EXPECT_TRUE(seen.count(key)) << "no row for " << key;
  // The count pane shows the list's row count.
  EXPECT_EQ(PaneText(*view, CProtocolStatView::kCountPane), std::to_string(list.GetCount()));

  // Collapsing a row makes it show its whole branch: under Ethernet II, everything but
  // the frames without a Tierkey protocol.
  SInt32 ethernet = 0;
  for (SInt32 r = 1; r <= list.GetCount(); ++r) {
    // Top rows have depth 1. The Ethernet II row is the top row with children; if there were
    // several such rows, the last one would be used.
    if (list.ItemAt(r)->GetDepth() == 1 && list.ItemAt(r)->TestFlag(CTreeListItem::kHasChildren)) ethernet = r;
  }
  ASSERT_NE(ethernet, 0);
  UInt64 untyped = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Frames without IP are the ones without a Tierkey protocol, and they count outside the
    // Ethernet II branch.
    if (frames[i].srcIp.empty()) untyped += lengths[i];
  }
  // When collapsed, a row's byte cell shows its whole branch. For example, a total of 5000 with
  // 300 untyped bytes should show "4700".
  list.ExpandOrCollapse(ethernet);
  EXPECT_EQ(list.GetTableCellString(ethernet, 3), std::to_string(list.GetLastTotal() - untyped));
  // Expanding the row again restores the tree as it was before the screenshot.
  list.ExpandOrCollapse(ethernet);
  Shot(*view, "protocols");
}

TEST_F(Lists, ProtocolRowsSortByEveryColumn) {
  auto* view = OpenView<CProtocolStatView>(6300, 300);
  ASSERT_NE(view, nullptr);
  CProtocolStatList& list = *view->GetList();
  list.AddUpdateAndSort();
  const auto name = [&](const CProtocolStatItem* i) { return NameOf(i->GetProtocolEntity()); };
  const auto byName = [](const std::string& a, const std::string& b) {
    // Names are compared byte by byte, so case matters here, unlike the strcasecmp comparison in
    // the node test.
    return LString::CompareBytes(a.data(), b.data(), UInt8(a.size()), UInt8(b.size()));
  };
  // Every column is checked in both directions. Columns 2 and 3 both compare bytes, and column 4
  // compares packets.
  for (UInt8 column = 1; column <= 4; ++column) {
    for (UInt16 order = 1; order <= 2; ++order) {
      SortBy(list, column, order);
      int pairs = 0;
      // Children are checked before each pair of siblings, so every level of the tree is compared,
      // and pairs counts the comparisons across all levels.
      std::function<void(CTreeListItem*)> check = [&](CTreeListItem* first) {
        for (CTreeListItem* each = first; each != nullptr; each = each->GetSibling()) {
          check(each->GetChild());
          // The last row in a chain has no following sibling to compare with.
          if (each->GetSibling() == nullptr) continue;
          const auto* a = static_cast<CProtocolStatItem*>(each);
          const auto* b = static_cast<CProtocolStatItem*>(each->GetSibling());
          UInt64 bytesA, packetsA, bytesB, packetsB;
          // Both rows report their figures through GetValues with its third argument true, and the
          // sort order is judged on those values.
          a->GetValues(bytesA, packetsA, true);
          b->GetValues(bytesB, packetsB, true);
          const UInt64 va = column == 4 ? packetsA : bytesA;
          const UInt64 vb = column == 4 ? packetsB : bytesB;
          const int names = byName(name(a), name(b));
          ++pairs;
          if (column == 1) {
            EXPECT_TRUE(order == 1 ? names < 0 : names > 0) << name(a) << " then " << name(b);
          } else if (va == vb) {
            // Equal figures in the protocol list order from A to Z whatever the direction, the
            // opposite of the node list rule.
            EXPECT_LT(names, 0) << "equal figures order from A to Z";
          } else {
            EXPECT_TRUE(order == 1 ? va < vb : va > vb) << "column " << int(column) << " order " << order;
          }
        }
      };
      check(list.GetRootItem());
      // More than two pairs must have been compared for each column and order, so a tree that is
      // almost empty cannot pass.
      EXPECT_GT(pairs, 2);
    }
  }
}

// ---- Conversation list ----

struct ConvKey {
  // Entity keys of the two parties and the protocol. The defaulted <=> orders keys by source, then
  // destination, then protocol, which lets ConvKey be a std::map key.
  std::string source, destination, protocol;
  auto operator<=>(const ConvKey&) const = default;
};

TEST_F(Lists, ConversationRowsAndMultiKeySorting) {
  auto* view = OpenView<CConversationStatView>(6400, 400);
  ASSERT_NE(view, nullptr);
  CConversationStatList& list = *view->GetList();
  // The conversation list fills through Update, unlike the two tree lists, which use
  // AddUpdateAndSort.
  list.Update();

  // Each frame is one conversation between hardware addresses and, with IP, one between
  // network addresses.
  std::map<ConvKey, std::pair<UInt64, UInt64>> expected;
  const auto tally = [&] {
    // Cleared first so that calling tally again after more traffic rebuilds the figures instead of
    // adding the old frames a second time.
    expected.clear();
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const std::string protocol = protocols[i];
      // Every frame belongs to one conversation between hardware addresses, counted under its
      // recorded protocol.
      auto& byMac = expected[{MacKey(frames[i].srcMac), MacKey(frames[i].dstMac), protocol}];
      byMac.first += lengths[i], ++byMac.second;
      // A frame with IP also adds to the conversation between its network addresses, so one IP
      // frame yields two keys.
      if (!frames[i].srcIp.empty()) {
        auto& byIp = expected[{IpKey(frames[i].srcIp), IpKey(frames[i].dstIp), protocol}];
        byIp.first += lengths[i], ++byIp.second;
      }
    }
  };
  tally();
  // Each distinct key must have exactly one row, so the row count equals the number of keys.
  ASSERT_EQ(list.GetCount(), SInt32(expected.size()));
  EXPECT_EQ(PaneText(*view, CConversationStatView::kCountPane), std::to_string(expected.size()));

  struct Row { UInt32 index; ConvKey key; std::array<std::string, 3> names; UInt64 bytes, packets; };
  // Reads every shown row in display order. As a side effect, it checks each row's bytes, packets
  // and byte cell against the tallied figures.
  const auto rows = [&] {
    std::vector<Row> out;
    for (SInt32 r = 1; r <= list.GetCount(); ++r) {
      SConversationStatItem item{};
      EXPECT_TRUE(list.GetRowItem(r, item));
      // PartiesOf gives the source, destination and protocol entities in that order, matching the
      // slots of ConvKey and of the name columns 1 to 3.
      const auto parties = list.PartiesOf(item.fStatIndex);
      Row row{item.fStatIndex, {EntityKey(parties[0]), EntityKey(parties[1]), EntityKey(parties[2])},
              {NameOf(parties[0]), NameOf(parties[1]), NameOf(parties[2])}, item.fBytes, item.fPackets};
      const auto found = expected.find(row.key);
      EXPECT_NE(found, expected.end()) << row.key.source << " " << row.key.destination;
      if (found != expected.end()) {
        EXPECT_EQ(row.bytes, found->second.first);
        EXPECT_EQ(row.packets, found->second.second);
        EXPECT_EQ(list.GetTableCellString(r, 4), std::to_string(found->second.first));
      }
      out.push_back(row);
    }
    return out;
  };
  // The order the keys give, made here from names and figures.
  const auto expectOrder = [&](std::vector<Row> inRows, std::array<UInt8, 5> inKeys, UInt16 inOrder) {
    // Keys 1 to 3 compare the shown names byte by byte, key 4 compares bytes and key 5 compares
    // packets. The first key that differs decides, and the direction applies to every key, so
    // descending also reverses ties.
    std::stable_sort(inRows.begin(), inRows.end(), [&](const Row& a, const Row& b) {
      for (UInt8 key : inKeys) {
        int r = 0;
        if (key <= 3) {
          const std::string& x = a.names[key - 1];
          const std::string& y = b.names[key - 1];
          r = LString::CompareBytes(x.data(), y.data(), UInt8(x.size()), UInt8(y.size()));
          if (r == 0) r = a.key.source == b.key.source ? 0 : 0;  // equal names: same entity here
        } else {
          const UInt64 x = key == 4 ? a.bytes : a.packets;
          const UInt64 y = key == 4 ? b.bytes : b.packets;
          r = x < y ? -1 : x > y ? 1 : 0;
        }
        if (r != 0) return inOrder == 1 ? r < 0 : r > 0;
      }
      // Rows equal on all five keys compare as equal, and stable_sort keeps them in their input
      // order, which is the order currently shown.
      return false;
    });
    std::vector<UInt32> order;
    for (const Row& r : inRows) order.push_back(r.index);
    return order;
  };
  const auto shown = [&] {
    std::vector<UInt32> order;
    for (const Row& r : rows()) order.push_back(r.index);
    return order;
  };

  // A freshly filled list sorts ascending with the key order source, bytes, protocol, destination,
  // packets.
  EXPECT_EQ(shown(), expectOrder(rows(), {1, 4, 3, 2, 5}, 1)) << "source, bytes, protocol, destination, packets";
  Shot(*view, "conversations");
  // Clicking a column moves its key to the front and keeps the rest in order. From {1,4,3,2,5},
  // clicking 5 gives {5,1,4,3,2}, and clicking 3 then gives {3,5,1,4,2}.
  SortBy(list, 5, 1);
  SortBy(list, 3, 1);
  EXPECT_EQ(list.GetComparator()->GetKeyOrder(), (std::array<UInt8, 5>{3, 5, 1, 4, 2}));
  EXPECT_EQ(shown(), expectOrder(rows(), {3, 5, 1, 4, 2}, 1));
  // Clicking column 4 descending moves bytes to the front, giving {4,3,5,1,2}, and sets every key
  // descending.
  SortBy(list, 4, 2);
  EXPECT_EQ(shown(), expectOrder(rows(), {4, 3, 5, 1, 2}, 2)) << "largest first, ties by the next keys, decreasing";
  SConversationStatItem first{};
  ASSERT_TRUE(list.GetRowItem(1, first));
  for (SInt32 r = 2; r <= list.GetCount(); ++r) {
    SConversationStatItem item{};
    list.GetRowItem(r, item);
    // With bytes leading in descending order, no later row may exceed the first row's bytes.
    EXPECT_GE(first.fBytes, item.fBytes);
  }

  // More traffic: the last conversation overtakes the others and a new one starts. The
  // next refresh puts the rows whose figures changed in their places among the others.
  const std::vector<SFrame> more = {Tcp(3, 1, 22, 50000, 1400), Tcp(3, 1, 22, 50000, 1400),
                                    Udp(2, 3, 5353, 53, 20), Tcp(1, 2, 40000, 80, 10)};
  // The frames are appended before the replay and the tally, so frames, lengths and protocols stay
  // parallel.
  frames.insert(frames.end(), more.begin(), more.end());
  Replay(more);
  tally();
  // Only the list refresh is under test here: the rows that changed, and the new conversation,
  // must take their place in the current sort.
  list.Update();
  ASSERT_EQ(list.GetCount(), SInt32(expected.size()));
  const std::vector<UInt32> after = shown();
  // The key order {4,3,5,1,2} with descending direction survives the refresh.
  EXPECT_EQ(after, expectOrder(rows(), {4, 3, 5, 1, 2}, 2));
  SConversationStatItem top{};
  ASSERT_TRUE(list.GetRowItem(1, top));
  const std::string leader = EntityKey(list.PartiesOf(top.fStatIndex)[0]);
  // The two 1400-byte TCP frames from host 3 add 2800 bytes, so that conversation must now have
  // the most bytes. Its source is IP 3 at the network level or MAC 3 at the hardware level.
  EXPECT_TRUE(leader == IpKey(Ip(3)) || leader == MacKey(Mac(3))) << "the grown conversation leads, not " << leader;
  SortBy(list, 1, 1);
  // Clicking column 1 moves source to the front: from {4,3,5,1,2} the order becomes {1,4,3,5,2},
  // ascending.
  EXPECT_EQ(shown(), expectOrder(rows(), {1, 4, 3, 5, 2}, 1));
}

// ---- Commands ----

class OkDialogs : public IFilterManagerUI {
 public:
  // The instance stays registered with CFilterManager for its lifetime and unregisters in the
  // destructor, so a test declares it before anything that can ask for a filter dialog.
  OkDialogs() { CFilterManager::SetUserInterface(this); }
  ~OkDialogs() override { CFilterManager::SetUserInterface(nullptr); }
  // Counts each dialog request and returns the configured answer without showing anything.
  long RunFilterDialog(CFilterManager&, CFilter&, CNameTable*) override {
    ++dialogs;
    return answer;
  }
  void ShowFilterWindow(CFilterManager&) override {}
  void ObeyFilterListCommand(CommandT, void*) override {}
  void ClearFilterListSelection() override {}
  bool AskOpenFilterFile(FSSpec&) override { return false; }
  bool AskSaveFilterFile(FSSpec&, bool&) override { return false; }
  // Counts every call made during the test. It is never reset, so later checks compare against
  // running totals.
  int dialogs = 0;
  // The tests show that 900 keeps the filter the dialog was asked about and 901 removes it again.
  long answer = 900;
};

class Commands : public Lists {
 protected:
  // The frames a compiled filter accepts, read back from the capture file.
  std::vector<std::size_t> Accepted(const CByteStream& inProgram) {
    // Runs the compiled filter over each packet read back from the file and returns the indexes it
    // accepts. The indexes are compared with positions in frames, so this relies on the file
    // holding the packets in replay order.
    std::vector<std::size_t> accepted;
    for (SInt32 i = 0; i < reader->GetPacketCount(); ++i) {
      CPacket packet = reader->GetPacket(i, true);
      UInt16 slice = 0;
      // Any non-zero result counts as accepted. slice is an output parameter that the tests do not
      // read.
      if (FilterCompare(packet, nullptr, slice, inProgram) != 0) accepted.push_back(std::size_t(i));
    }
    return accepted;
  }
  void SetUp() override {
    Lists::SetUp();
    FSSpec spec{};
    // The file is opened after Lists::SetUp has replayed the traffic, so it is read with all the
    // SetUp frames already in place.
    const std::string path = dir + "/capture.dmp";
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
    stream = std::make_unique<LFileStream>(spec);
    // The reader is given the raw stream pointer and the Ethernet media type, with a buffer of
    // 262144 bytes.
    reader = std::make_unique<CTCPDumpFileBuffer>(stream.get(), kMediaType_Ethernet, 262144);
    ASSERT_TRUE(reader->OpenFile());
  }
  void TearDown() override {
    // The reader holds a raw pointer to the stream, so it is destroyed first, and both go before
    // the base fixture's teardown.
    reader.reset();
    stream.reset();
    Lists::TearDown();
  }
  // The row of the conversation between the two IP hosts over the protocol of the frame.
  SInt32 ConversationRow(CConversationStatList& inList, UInt8 inFrom, UInt8 inTo, const Bytes& inFrame) {
    // Returns the first row of the IP conversation from host inFrom to host inTo over the protocol
    // recorded for inFrame, or 0 if there is none. Hardware-level conversations never match,
    // because their parties are MAC keys.
    for (SInt32 r = 1; r <= inList.GetCount(); ++r) {
      SConversationStatItem item{};
      inList.GetRowItem(r, item);
      const auto parties = inList.PartiesOf(item.fStatIndex);
      if (EntityKey(parties[0]) == IpKey(Ip(inFrom)) && EntityKey(parties[1]) == IpKey(Ip(inTo)) &&
          EntityKey(parties[2]) == ProtocolKey(inFrame)) {
        return r;
      }
    }
    return 0;
  }
  std::unique_ptr<LFileStream> stream;
  std::unique_ptr<CTCPDumpFileBuffer> reader;
};

TEST_F(Commands, MakeFilterAndSelectRelatedOnAConversationMatchExactlyItsPackets) {
  // Declared first so that the dialog hook is installed before the manager and list exist, and
  // removed only after they are gone.
  OkDialogs dialogs;
  CFilterManager manager(names.get());
  auto* view = OpenView<CConversationStatView>(6400, 400);
  ASSERT_NE(view, nullptr);
  CConversationStatList& list = *view->GetList();
  list.Update();
  const SInt32 row = ConversationRow(list, 1, 2, frames[0].bytes);
  ASSERT_NE(row, 0);
  std::vector<std::size_t> mine;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The frames expected to match the filter: IP 1 to IP 2 over the protocol of frames[0], in
    // that direction only. There must be five of them.
    if (frames[i].srcIp == Ip(1) && frames[i].dstIp == Ip(2) && protocols[i] == ProtocolKey(frames[0].bytes)) {
      mine.push_back(i);
    }
  }
  ASSERT_EQ(mine.size(), 5u);
  list.SelectCell(row);

  const long before = manager.GetCount();
  // Making a filter from one selected row asks one dialog, and the default answer of 900 keeps the
  // result as one new filter.
  ASSERT_TRUE(list.ObeyCommand(FOUR_CHAR_CODE("FAdd"), nullptr));
  EXPECT_EQ(dialogs.dialogs, 1);
  ASSERT_EQ(manager.GetCount(), before + 1);
  CFilter* filter = nullptr;
  // The new filter is the last one, found through its index and then its ID.
  ASSERT_TRUE(manager.FilterIDToFilter(manager.IndexToFilterID(manager.GetCount() - 1), filter));
  CByteStream program;
  FilterCompile(*filter, program);
  // The compiled filter must accept exactly the conversation's frames: no frame from the other
  // direction or another protocol, and none missing.
  EXPECT_EQ(Accepted(program), mine);

  Boolean enabled = false, usesMark = false;
  UInt16 mark = 0;
  Str255 text = {0};
  // With no hub above it, nothing can select packets, so the command reports itself disabled.
  list.FindCommandStatus(FOUR_CHAR_CODE("SelR"), enabled, usesMark, mark, text);
  EXPECT_FALSE(enabled) << "the list is not under a commander that selects packets";
  // ObeyCommand still reports the command as handled, but the hub's counter shows that nothing
  // acted on it.
  ASSERT_TRUE(list.ObeyCommand(FOUR_CHAR_CODE("SelR"), nullptr));
  EXPECT_EQ(hub->selectRelatedCount, 0) << "nothing up the chain obeys it";
}

// The conversation list's contextual menu is made from its template: with a row selected
// under a view that selects packets it offers every command, Select Related Packets too.
TEST_F(Commands, TheConversationMenuOffersSelectRelatedPacketsUnderAPacketView) {
  // The window is created under the hub, so commands the list does not handle pass up to the hub.
  LWindow* window = LWindow::CreateWindow(6400, hub.get());
  ASSERT_NE(window, nullptr);
  auto* view = dynamic_cast<CConversationStatView*>(window->FindPaneByID(400));
  ASSERT_NE(view, nullptr);
  view->SetContext(context.get(), hub.get());
  CConversationStatList& list = *view->GetList();
  list.Update();
  list.SelectCell(1);
  // Builds the contextual menu from template 1402 as the attachment would for the list, and
  // returns the item texts read from it as Pascal strings.
  const auto items = [&] {
    CCMAttachment attachment(&list, msg_AnyMessage);
    attachment.SetTemplateMenuID(1402);
    // The menu title is an empty Pascal string, whose length byte is zero.
    MenuRef menu = NewMenu(1402, reinterpret_cast<ConstStringPtr>("\0"));
    attachment.PopulateMenu(menu);
    std::vector<std::string> texts;
    for (MenuItemIndex i = 1; i <= CountMenuItems(menu); ++i) {
      Str255 text;
      GetMenuItemText(menu, i, text);
      // text[0] is the length byte, and the characters follow it.
      texts.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    DisposeMenu(menu);
    return texts;
  };
  const auto offered = items();
  EXPECT_NE(std::find(offered.begin(), offered.end(), "Select Related Packets"), offered.end());
  EXPECT_NE(std::find(offered.begin(), offered.end(), "Show Names"), offered.end());
  // Where nothing can select packets the command has nothing to do and is left out.
  hub->selectRelatedEnabled = false;
  const auto alone = items();
  EXPECT_EQ(std::find(alone.begin(), alone.end(), "Select Related Packets"), alone.end());
}

TEST_F(Commands, SelectRelatedGoesUpToTheViewThatSelectsPackets) {
  // The views under the hub, as under a packet view that selects packets.
  LWindow* window = LWindow::CreateWindow(6400, hub.get());
  ASSERT_NE(window, nullptr);
  auto* view = dynamic_cast<CConversationStatView*>(window->FindPaneByID(400));
  ASSERT_NE(view, nullptr);
  view->SetContext(context.get(), hub.get());
  CConversationStatList& list = *view->GetList();
  list.Update();
  // The conversation from IP 3 to IP 1 over the last frame's protocol. The test expects only the
  // last frame to belong to it.
  const SInt32 row = ConversationRow(list, 3, 1, frames.back().bytes);
  ASSERT_NE(row, 0);
  list.SelectCell(row);
  Boolean enabled = false, usesMark = false;
  UInt16 mark = 0;
  Str255 text = {0};
  list.FindCommandStatus(FOUR_CHAR_CODE("SelR"), enabled, usesMark, mark, text);
  EXPECT_TRUE(enabled);
  ASSERT_TRUE(list.ObeyCommand(FOUR_CHAR_CODE("SelR"), nullptr));
  ASSERT_EQ(hub->selectRelatedCount, 1);
  // The hub receives a filter program that, run over the file, accepts only the last frame.
  EXPECT_EQ(Accepted(*hub->selected), std::vector<std::size_t>{frames.size() - 1});

  // Three node rows: one address node per row, each further one an or-child.
  auto* nodes = OpenView<CNodeStatView>(6200, 200, hub.get());
  ASSERT_NE(nodes, nullptr);
  CNodeStatList& nodeList = *nodes->GetList();
  nodeList.AddUpdateAndSort();
  std::vector<std::size_t> touching;
  SInt32 found = 0;
  // Selects the row whose network address is IP 3, and counts the matches so that the test stops
  // unless there is exactly one.
  for (SInt32 r = 1; r <= nodeList.GetCount(); ++r) {
    const SNodeStatEntry* entry = context->GetNodeStats()->IndexToStats(nodeList.ItemAt(r)->GetStatIndex());
    if (entry->fLogical != CEntityTable::kIndex_Invalid && EntityKey(entry->fLogical) == IpKey(Ip(3))) {
      nodeList.SelectCell(r);
      ++found;
    }
  }
  ASSERT_EQ(found, 1);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Every frame with IP 3 at either end: a node's related packets include both directions.
    if (frames[i].srcIp == Ip(3) || frames[i].dstIp == Ip(3)) touching.push_back(i);
  }
  ASSERT_TRUE(nodeList.ObeyCommand(FOUR_CHAR_CODE("SelR"), nullptr));
  // The counter is cumulative, so 2 means this second request reached the hub.
  ASSERT_EQ(hub->selectRelatedCount, 2);
  EXPECT_EQ(Accepted(*hub->selected), touching);
}

TEST_F(Commands, MakeFilterAsksFirstForMoreThanTenRowsAndKeepsOnlyConfirmedFilters) {
  OkDialogs dialogs;
  CFilterManager manager(names.get());
  auto* view = OpenView<CNodeStatView>(6200, 200);
  ASSERT_NE(view, nullptr);
  CNodeStatList& list = *view->GetList();
  list.AddUpdateAndSort();
  // At least seven rows; the more-than-ten branch below runs only if the list actually has more
  // than ten.
  ASSERT_GE(list.GetCount(), 7);
  // With no one to answer it, the question counts as Cancel: no filter, no dialog.
  for (SInt32 r = 1; r <= list.GetCount(); ++r) list.SelectCell(r);
  const long before = manager.GetCount();
  // With more than ten rows selected, the list asks before making filters. Nothing answers that
  // question here, which counts as Cancel, so no filter dialog opens.
  if (list.GetSelectedCellCount() > 10) {
    list.ObeyCommand(FOUR_CHAR_CODE("FAdd"), nullptr);
    EXPECT_EQ(dialogs.dialogs, 0);
  }
  // Two rows are selected for the next steps, and answer 901 makes each dialog a cancel.
  list.UnselectAllCells();
  list.SelectCell(1);
  list.SelectCell(2);
  dialogs.answer = 901;
  list.ObeyCommand(FOUR_CHAR_CODE("FAdd"), nullptr);
  // The counter still holds 0 from the first step, so 2 here means exactly one dialog for each of
  // the two rows.
  EXPECT_EQ(dialogs.dialogs, 2) << "one dialog per row";
  EXPECT_EQ(manager.GetCount(), before) << "cancelled filters are removed again";
  dialogs.answer = 900;
  // With answer 900, each of the two rows leaves one filter.
  list.ObeyCommand(FOUR_CHAR_CODE("FAdd"), nullptr);
  EXPECT_EQ(manager.GetCount(), before + 2);
}

TEST_F(Commands, ColourModesAndShowNames) {
  auto* view = OpenView<CConversationStatView>(6400, 400);
  ASSERT_NE(view, nullptr);
  CConversationStatList& list = *view->GetList();
  list.Update();
  // The five colour modes, which behave as a group of radio items.
  const CommandT modes[] = {FOUR_CHAR_CODE("CSrc"), FOUR_CHAR_CODE("CDes"), FOUR_CHAR_CODE("CPro"),
                            FOUR_CHAR_CODE("CInd"), FOUR_CHAR_CODE("CNon")};
  for (CommandT chosen : modes) {
    // After a mode is chosen, every mode reports itself enabled and marked, and exactly one
    // carries mark 19, the chosen one, which the test counts as the diamond.
    list.ObeyCommand(chosen, nullptr);
    int diamonds = 0;
    for (CommandT each : modes) {
      Boolean enabled = false, usesMark = false;
      UInt16 mark = 0;
      Str255 text = {0};
      list.FindCommandStatus(each, enabled, usesMark, mark, text);
      EXPECT_TRUE(enabled && usesMark);
      if (mark == 19) {
        ++diamonds;
        EXPECT_EQ(each, chosen);
      }
    }
    EXPECT_EQ(diamonds, 1);
  }
  // No colour: black; by destination: the destination's colour on every cell.
  EXPECT_EQ(list.GetTableCellColor(1, 4).red, 0);
  const std::string named = list.GetTableCellString(1, 1);
  // ANam toggles names: the first call turns them off, and the second restores the text that row 1
  // showed before.
  list.ObeyCommand(FOUR_CHAR_CODE("ANam"), nullptr);
  EXPECT_FALSE(list.GetShowNames());
  list.ObeyCommand(FOUR_CHAR_CODE("ANam"), nullptr);
  EXPECT_EQ(list.GetTableCellString(1, 1), named);
}

// Plays the name entry dialog: records what each dialog was opened on and names it.
class NamingDialogs : public INameTableUI {
 public:
  // Becomes the current name table UI for its lifetime and clears it in the destructor, so a test
  // declares it before the command that opens name dialogs.
  NamingDialogs() { INameTableUI::SetCurrent(this); }
  ~NamingDialogs() override { INameTableUI::SetCurrent(nullptr); }
  void BeginProgress(const std::string&, UInt32, UInt32) override {}
  void SetProgress(UInt32) override {}
  void EndProgress() override {}
  // Reports the lookup as finished at once, without running the callback.
  bool WaitForLookup(const std::function<bool()>&) override { return true; }
  bool HasDialogs() const override { return true; }
  // Records the entry's spec key and the title it was opened with, then names it "name-<n>" with n
  // counted from 1 over all calls, and confirms.
  bool EditEntry(CNameTable&, SNameTableEntry& ioEntry, UInt8 inTitle) override {
    offered.emplace_back(Key(ioEntry.fSpec), int(inTitle));
    ioEntry.SetName(("name-" + std::to_string(offered.size())).c_str());
    return true;
  }
  std::vector<std::pair<std::string, int>> offered;
};

class AddName : public Commands {
 protected:
  void SetUp() override {
    Commands::SetUp();
    // The previous hook is saved so that TearDown can restore it for other tests.
    saved = StatListHooks::Hooks().addName;
    StatListHooks::Hooks().addName = &UNameWindows::AddName;  // as the application installs it
  }
  void TearDown() override {
    StatListHooks::Hooks().addName = saved;
    Commands::TearDown();
  }
  // Returns only whether the list enables NAdd. The mark and text outputs are ignored.
  static bool Enabled(LCommander& inList) {
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 text = {0};
    inList.FindCommandStatus(FOUR_CHAR_CODE("NAdd"), enabled, usesMark, mark, text);
    return enabled;
  }
  SStatListHooks::AddName saved = nullptr;
};

TEST_F(AddName, ConversationRowsOfferEachPartyOnceWithItsTitleAndTheNamesShowAtOnce) {
  NamingDialogs dialogs;
  auto* view = OpenView<CConversationStatView>(6400, 400);
  ASSERT_NE(view, nullptr);
  CConversationStatList& list = *view->GetList();
  list.Update();
  EXPECT_FALSE(Enabled(list)) << "nothing selected";
  // The two directions between IP hosts 1 and 2, over the protocols recorded for frames[0] and
  // frames[5].
  const SInt32 there = ConversationRow(list, 1, 2, frames[0].bytes);
  const SInt32 back = ConversationRow(list, 2, 1, frames[5].bytes);
  ASSERT_NE(there, 0);
  ASSERT_NE(back, 0);
  // The frame type without a Tierkey protocol: its conversation between hardware addresses.
  SInt32 raw = 0;
  // Row whose source is hardware address 4, the sender of the raw frames. The loop stops at the
  // first match.
  for (SInt32 r = 1; r <= list.GetCount() && raw == 0; ++r) {
    SConversationStatItem item{};
    list.GetRowItem(r, item);
    const auto parties = list.PartiesOf(item.fStatIndex);
    if (EntityKey(parties[0]) == MacKey(Mac(4))) raw = r;
  }
  ASSERT_NE(raw, 0);
  list.SelectCell(there);
  list.SelectCell(back);
  list.SelectCell(raw);
  ASSERT_TRUE(Enabled(list));
  std::vector<std::pair<std::string, int>> expected;
  // GetNextSelectedCell starts from row 0 and advances row to each selected row in turn, so
  // expected follows the selection order.
  for (SInt32 row = 0; list.GetNextSelectedCell(row);) {
    SConversationStatItem item{};
    list.GetRowItem(row, item);
    const auto parties = list.PartiesOf(item.fStatIndex);
    // The dialog title depends on the party's slot: 8 for the source, 9 for the destination and 7
    // for the protocol.
    const int titles[3] = {8, 9, 7};
    for (int p = 0; p < 3; ++p) {
      const std::string key = EntityKey(parties[p]);
      // Tierkey protocol keys begin with "tk:" and are not offered for naming.
      if (key.rfind("tk:", 0) == 0) continue;  // Tierkey protocols are not named here
      // A party that appears in several selected rows is offered only the first time, with the
      // title of its slot in that row.
      if (std::none_of(expected.begin(), expected.end(), [&](const auto& e) { return e.first == key; })) {
        expected.emplace_back(key, titles[p]);
      }
    }
  }
  ASSERT_TRUE(list.ObeyCommand(FOUR_CHAR_CODE("NAdd"), nullptr));
  // Exactly one dialog for each party that can be named, in the order the loop above met them.
  EXPECT_EQ(dialogs.offered, expected) << "in selection order, each party once";
  // Both IP hosts once for two rows; the raw frames' hosts and their Ethernet type.
  auto offered = dialogs.offered;
  std::sort(offered.begin(), offered.end());
  // Sorted on both sides, so this check covers only which parties were offered and their titles:
  // the two IP hosts, both hardware addresses of the raw frames, and their Ethernet protocol type.
  const std::vector<std::pair<std::string, int>> parties{{Key(kMediaSpecType_EthernetProto, {0x88, 0xB5}), 7},
                                                          {MacKey(Mac(1)), 9},
                                                          {MacKey(Mac(4)), 8},
                                                          {IpKey(Ip(1)), 8},
                                                          {IpKey(Ip(2)), 9}};
  auto sortedParties = parties;
  std::sort(sortedParties.begin(), sortedParties.end());
  EXPECT_EQ(offered, sortedParties);

  // Each dialog named its value "name-<n>"; the list shows the names at the next idle turn.
  auto nameOf = [&](const std::string& inKey) {
    // Maps a key to the name its dialog gave, found from the position of its first offer. A key
    // never offered yields an empty string.
    for (std::size_t i = 0; i < dialogs.offered.size(); ++i) {
      if (dialogs.offered[i].first == inKey) return "name-" + std::to_string(i + 1);
    }
    return std::string();
  };
  EventRecord idle{};
  // The names reach the list only when the name table spends its idle time, which delivers the
  // coalesced update.
  names->SpendTime(idle);  // the coalesced "NUpd"
  SConversationStatItem item{};
  ASSERT_TRUE(list.GetRowItem(there, item));
  // Both the name lookup and the shown cells must already carry the names the dialogs gave.
  EXPECT_EQ(NameOf(list.PartiesOf(item.fStatIndex)[0]), nameOf(IpKey(Ip(1))));
  EXPECT_EQ(list.GetTableCellString(there, 1), nameOf(IpKey(Ip(1))));
  EXPECT_EQ(list.GetTableCellString(there, 2), nameOf(IpKey(Ip(2))));
}

TEST_F(AddName, NodeRowsOpenTheNodeTitleAndNeedTheHook) {
  NamingDialogs dialogs;
  auto* view = OpenView<CNodeStatView>(6200, 200);
  ASSERT_NE(view, nullptr);
  CNodeStatList& list = *view->GetList();
  list.AddUpdateAndSort();
  SInt32 row = 0;
  for (SInt32 r = 1; r <= list.GetCount() && row == 0; ++r) {
    const SNodeStatEntry* entry = context->GetNodeStats()->IndexToStats(list.ItemAt(r)->GetStatIndex());
    // Finds the node row whose network address is IP 3, the first match only.
    if (entry->fLogical != CEntityTable::kIndex_Invalid && EntityKey(entry->fLogical) == IpKey(Ip(3))) row = r;
  }
  ASSERT_NE(row, 0);
  list.SelectCell(row);
  // Without the hook, the command must be disabled even with a row selected.
  StatListHooks::Hooks().addName = nullptr;
  EXPECT_FALSE(Enabled(list)) << "no name dialog installed";
  StatListHooks::Hooks().addName = &UNameWindows::AddName;
  ASSERT_TRUE(Enabled(list));
  ASSERT_TRUE(list.ObeyCommand(FOUR_CHAR_CODE("NAdd"), nullptr));
  ASSERT_EQ(dialogs.offered.size(), 1u);
  // A node row offers only its own entity, with title 6.
  EXPECT_EQ(dialogs.offered[0], std::make_pair(EntityKey(list.ItemAt(row)->GetNodeEntity()), 6));
}

// ---- Names, resets ----

TEST_F(Lists, NamesShowAsSoonAsTheNameTableLearnsThem) {
  auto* view = OpenView<CNodeStatView>(6200, 200);
  ASSERT_NE(view, nullptr);
  CNodeStatList& list = *view->GetList();
  list.AddUpdateAndSort();
  SInt32 row = 0;
  for (SInt32 r = 1; r <= list.GetCount() && row == 0; ++r) {
    const SNodeStatEntry* entry = context->GetNodeStats()->IndexToStats(list.ItemAt(r)->GetStatIndex());
    // The row whose network address is IP 2. Its cell text before naming is kept so the change can
    // be seen.
    if (entry->fLogical != CEntityTable::kIndex_Invalid && EntityKey(entry->fLogical) == IpKey(Ip(2))) row = r;
  }
  ASSERT_NE(row, 0);
  const std::string before = list.GetTableCellString(row, 1);
  SNameTableEntry entry;
  // The name is set on the row's network address entity, not its hardware address.
  entry.fSpec = SpecOf(context->GetNodeStats()->IndexToStats(list.ItemAt(row)->GetStatIndex())->fLogical);
  entry.SetName("Printer");
  entry.fColor = 0x0000FF;
  entry.fResolveType = kResolveType_User;
  entry.fGroup = kNoGroup;
  ASSERT_TRUE(names->AddEntry(entry, true, false, true, true));
  EventRecord idle{};
  // The list shows the new name only after the idle call.
  names->SpendTime(idle);  // the coalesced "NUpd"
  EXPECT_EQ(list.GetTableCellString(row, 1), "Printer");
  // Makes sure the cell did not already read "Printer", so the check above really shows the
  // change.
  EXPECT_NE(before, "Printer");
}

// A refresh re-sorts the rows when figures or names changed, and only then may it leave
// them as they are.
TEST_F(Lists, NodeRefreshesFollowNewFiguresAndLearnedNames) {
  auto* view = OpenView<CNodeStatView>(6200, 200);
  ASSERT_NE(view, nullptr);
  CNodeStatList& list = *view->GetList();
  list.AddUpdateAndSort();
  const auto tops = [&] {
    std::vector<std::string> keys;
    for (CTreeListItem* t = list.GetRootItem(); t != nullptr; t = t->GetSibling()) {
      keys.push_back(EntityKey(context->GetNodeStats()->IndexToStats(static_cast<CDualStatItem*>(t)->GetStatIndex())->fPhysical));
    }
    return keys;
  };
  auto* popup = dynamic_cast<LPopupButton*>(view->FindPaneByID(CNodeStatView::kSortPopupPane));
  ASSERT_NE(popup, nullptr);
  popup->SetValue(1);
  // Popup choice 1 with column 3 descending sorts top rows by bytes sent, largest first.
  SortBy(list, 3, 2);  // bytes sent, largest first
  const std::vector<std::string> before = tops();
  ASSERT_GE(before.size(), 4u);
  // Hardware address 4 must not lead yet, otherwise the later check that it takes the lead would
  // prove nothing.
  ASSERT_NE(before.front(), MacKey(Mac(4)));
  list.AddUpdateAndSort();
  // A refresh with no new figures or names must leave the order exactly as it was.
  EXPECT_EQ(tops(), before) << "nothing new: the order stays";
  // The hardware-only host, no longer last, sends more than any other.
  Replay({Raw(4, 1, 1400), Raw(4, 1, 1400), Raw(4, 1, 1400), Raw(4, 1, 1400), Raw(4, 1, 1400)});
  // Five 1400-byte raw frames add 7000 bytes sent by hardware address 4, so after the refresh it
  // must lead. It brings no new address, so the row count stays the same.
  list.AddUpdateAndSort();
  EXPECT_EQ(tops().front(), MacKey(Mac(4)));
  EXPECT_EQ(tops().size(), before.size());

  // By name: a name learned for the first row's address sends it to the end.
  SortBy(list, 1, 1);
  // The top-level order by name, ascending, before any name is learned.
  const std::vector<std::string> byName = tops();
  SNameTableEntry entry;
  // The name is set on the first row's entity, so its sort key changes to "zz-last".
  entry.fSpec = SpecOf(list.ItemAt(1)->GetNodeEntity());
  entry.SetName("zz-last");
  entry.fResolveType = kResolveType_User;
  entry.fGroup = kNoGroup;
  ASSERT_TRUE(names->AddEntry(entry, true, false, true, true));
  EventRecord idle{};
  names->SpendTime(idle);  // the coalesced "NUpd"
  // Only the idle call and this refresh follow the name change, so the refresh itself must re-sort
  // for the renamed row to move to the end.
  list.AddUpdateAndSort();
  EXPECT_EQ(tops().back(), byName.front());
  EXPECT_EQ(tops().size(), byName.size());
}

TEST_F(Lists, AResetEmptiesTheListsAndTheNextRefreshRebuildsThem) {
  auto* nodes = OpenView<CNodeStatView>(6200, 200);
  auto* protocols = OpenView<CProtocolStatView>(6300, 300);
  auto* conversations = OpenView<CConversationStatView>(6400, 400);
  ASSERT_TRUE(nodes && protocols && conversations);
  nodes->GetList()->AddUpdateAndSort();
  protocols->GetList()->AddUpdateAndSort();
  conversations->GetList()->Update();
  const SInt32 nodeRows = nodes->GetList()->GetCount();
  const SInt32 protocolRows = protocols->GetList()->GetCount();
  const SInt32 conversationRows = conversations->GetList()->GetCount();
  // Resetting the context empties all three lists at once, and the node list's added-row counter
  // falls back to 0.
  context->Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  EXPECT_EQ(nodes->GetList()->GetCount(), 0);
  EXPECT_EQ(nodes->GetList()->GetRowsAdded(), 0u);
  EXPECT_EQ(protocols->GetList()->GetCount(), 0);
  EXPECT_EQ(conversations->GetList()->GetCount(), 0);
  lengths.clear();
  // The local protocols shadows the fixture member, hence the qualified name. Both vectors are
  // cleared because Replay extends them, and they must describe only the frames replayed next.
  StatListsTest::protocols.clear();
  Replay(frames);
  nodes->GetList()->AddUpdateAndSort();
  protocols->GetList()->AddUpdateAndSort();
  conversations->GetList()->Update();
  // Replaying the same frames must rebuild the same number of rows in each list.
  EXPECT_EQ(nodes->GetList()->GetCount(), nodeRows);
  EXPECT_EQ(protocols->GetList()->GetCount(), protocolRows);
  EXPECT_EQ(conversations->GetList()->GetCount(), conversationRows);
}

TEST_F(Lists, OnAResetOnlyTheConversationListRefillsFromTheRecordsThere) {
  auto* nodes = OpenView<CNodeStatView>(6200, 200);
  auto* protocols = OpenView<CProtocolStatView>(6300, 300);
  auto* conversations = OpenView<CConversationStatView>(6400, 400);
  ASSERT_TRUE(nodes && protocols && conversations);
  nodes->GetList()->AddUpdateAndSort();
  protocols->GetList()->AddUpdateAndSort();
  conversations->GetList()->Update();
  const SInt32 conversationRows = conversations->GetList()->GetCount();
  ASSERT_GT(nodes->GetList()->GetCount(), 0);
  ASSERT_GT(protocols->GetList()->GetCount(), 0);
  ASSERT_GT(conversationRows, 0);
  // The collectors still hold their records when the lists hear of the reset.
  nodes->GetList()->ListenToMessage(msg_StatsReset, nullptr);
  protocols->GetList()->ListenToMessage(msg_StatsReset, nullptr);
  conversations->GetList()->ListenToMessage(msg_StatsReset, nullptr);
  EXPECT_EQ(nodes->GetList()->GetCount(), 0);
  EXPECT_EQ(nodes->GetList()->GetRowsAdded(), 0u);
  EXPECT_EQ(protocols->GetList()->GetCount(), 0);
  EXPECT_EQ(protocols->GetList()->GetRowsAdded(), 0u);
  // The conversation list refills at once from the records still held, so its row count does not
  // change, while the other two lists empty.
  EXPECT_EQ(conversations->GetList()->GetCount(), conversationRows);
}

// ---- Details window ----

TEST_F(Lists, DetailsWindowShowsANodesProtocolsAndPeers) {
  auto* view = OpenView<CNodeStatView>(6200, 200);
  ASSERT_NE(view, nullptr);
  CNodeStatList& list = *view->GetList();
  list.AddUpdateAndSort();
  for (SInt32 r = 1; r <= list.GetCount(); ++r) {
    const SNodeStatEntry* entry = context->GetNodeStats()->IndexToStats(list.ItemAt(r)->GetStatIndex());
    // Selects only the row whose network address is IP 1.
    if (entry->fLogical != CEntityTable::kIndex_Invalid && EntityKey(entry->fLogical) == IpKey(Ip(1))) list.SelectCell(r);
  }
  ASSERT_EQ(list.GetSelectedCellCount(), 1);
  // Dtls opens one details window for each selected node, so exactly one must appear.
  ASSERT_TRUE(list.ObeyCommand(FOUR_CHAR_CODE("Dtls"), nullptr));
  ASSERT_EQ(DetailsViews().size(), 1u) << "one window per selected node";
  CStatDetailsView* details = DetailsViews()[0];

  // From the frames: IP host 1's traffic, its peers and protocols.
  std::map<std::string, Counts> peers;
  std::map<std::string, UInt64> protocolBytes;
  UInt64 bytes = 0, packets = 0;
  // smallest starts at the highest UInt16 value and largest at zero, so the first frame sets both.
  UInt16 largest = 0, smallest = 0xFFFF;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const SFrame& f = frames[i];
    if (f.srcIp != Ip(1) && f.dstIp != Ip(1)) continue;
    bytes += lengths[i], ++packets;
    largest = std::max(largest, lengths[i]), smallest = std::min(smallest, lengths[i]);
    // Both ends of each frame are recorded, so peers also holds IP 1 itself, and the details node
    // list is expected to have a row for it as well.
    Counts& from = peers[IpKey(f.srcIp)];
    from.bytesSent += lengths[i], ++from.packetsSent;
    Counts& to = peers[IpKey(f.dstIp)];
    to.bytesReceived += lengths[i], ++to.packetsReceived;
    protocolBytes[ProtocolKey(f.bytes)] += lengths[i];
  }
  EXPECT_EQ(details->GetPackets(), packets);
  EXPECT_EQ(details->GetBytes(), bytes);
  EXPECT_EQ(details->GetLargest(), largest);
  EXPECT_EQ(details->GetSmallest(), smallest);
  // The average is integer-divided: for example, 1000 bytes over 3 packets shows "333".
  EXPECT_EQ(PaneText(*details, 136), std::to_string(bytes / packets));
  // The title uses the name of the window's first address.
  EXPECT_EQ(details->GetTitle(), "Details for " + NameOf(details->GetFirstAddress()));

  CDetailNodeListView& nodeList = *details->GetNodeList();
  // One row per address seen with IP 1, including IP 1 itself.
  ASSERT_EQ(nodeList.GetCount(), SInt32(peers.size()));
  EXPECT_EQ(nodeList.GetTotalBytes(), bytes);
  for (SInt32 r = 1; r <= nodeList.GetCount(); ++r) {
    SDetailNodeRow row{};
    ASSERT_TRUE(nodeList.GetRow(r, row));
    const Counts got{row.fBytesSent, row.fBytesReceived, row.fPacketsSent, row.fPacketsReceived};
    EXPECT_EQ(got, peers[EntityKey(row.fEntity)]) << EntityKey(row.fEntity);
  }
  CDetailProtocolListView& protocolList = *details->GetProtocolList();
  std::set<std::string> shown;
  for (SInt32 r = 1; r <= protocolList.GetCount(); ++r) {
    CProtocolEntry* entry = protocolList.EntryAt(r);
    shown.insert(EntityKey(entry->mProtocol));
    const UInt16 id = CEntityTable::GetTierkeyID(SpecOf(entry->mProtocol));
    // A protocol entry under another entry must carry that entry's Tierkey ID as its parent ID.
    // Top entries are not checked.
    if (entry->GetParent() != nullptr) {
      EXPECT_EQ(UTierkeyUtils::GetParentID(id),
                CEntityTable::GetTierkeyID(SpecOf(static_cast<CProtocolEntry*>(entry->GetParent())->mProtocol)));
    }
    // Each entry's bytes must be those of frames recorded with exactly its protocol key.
    EXPECT_EQ(entry->mBytes, protocolBytes[EntityKey(entry->mProtocol)]) << id;
  }
  for (const auto& [key, b] : protocolBytes) EXPECT_TRUE(shown.count(key)) << key;

  // Double-clicking a peer opens the window of the pair; the address itself opens nothing.
  for (SInt32 r = 1; r <= nodeList.GetCount(); ++r) {
    SDetailNodeRow row{};
    nodeList.GetRow(r, row);
    // Selects the peer IP 2 before the double-click message.
    if (EntityKey(row.fEntity) == IpKey(Ip(2))) nodeList.SelectCell(r);
  }
  // The double-click message opens a window for the pair formed by the window's address and the
  // selected peer.
  details->ListenToMessage(FOUR_CHAR_CODE("DblN"), nullptr);
  const auto views = DetailsViews();
  ASSERT_EQ(views.size(), 2u);
  // The pair window is whichever of the two is not the original one, since the order of
  // DetailsViews is not relied on.
  CStatDetailsView* pairDetails = views[0] == details ? views[1] : views[0];
  UInt64 pairBytes = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The pair window counts frames in both directions between IP 1 and IP 2.
    if ((frames[i].srcIp == Ip(1) && frames[i].dstIp == Ip(2)) || (frames[i].srcIp == Ip(2) && frames[i].dstIp == Ip(1))) {
      pairBytes += lengths[i];
    }
  }
  EXPECT_EQ(pairDetails->GetBytes(), pairBytes);
  EXPECT_NE(pairDetails->GetTitle().find(" <-> "), std::string::npos);
  Shot(*details, "details");
}

// A packet counts in its network-level and its hardware-level conversation; a window for
// a protocol alone must still count it once, as the protocol row does.
TEST_F(Lists, ProtocolDetailsCountEachPacketOnceLikeTheProtocolRow) {
  auto* view = OpenView<CProtocolStatView>(6300, 300);
  ASSERT_NE(view, nullptr);
  CProtocolStatList& list = *view->GetList();
  list.AddUpdateAndSort();
  int checked = 0;
  for (SInt32 r = 1; r <= list.GetCount(); ++r) {
    const UInt32 protocol = list.ItemAt(r)->GetProtocolEntity();
    const CMediaSpec spec = SpecOf(protocol);
    // Only Tierkey rows are checked. Other protocol rows are skipped.
    if (spec.fType != kMediaSpecType_Tierkey) continue;
    const UInt16 id = CEntityTable::GetTierkeyID(spec);
    UInt64 bytes = 0, packets = 0;
    UInt16 largest = 0, smallest = 0xFFFF;
    std::map<std::string, UInt64> protocolBytes;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // Tierkey protocols are recorded as "tk:" followed by the decimal ID, so "tk:700" parses to
      // 700.
      if (protocols[i].rfind("tk:", 0) != 0) continue;
      const auto own = UInt16(std::stoul(protocols[i].substr(3)));
      // A frame counts for the row when its protocol is the row's ID or a descendant of it, which
      // is the row's whole branch.
      if (own != id && !UTierkeyUtils::IsDescendentOf(own, id)) continue;
      bytes += lengths[i], ++packets;
      largest = std::max(largest, lengths[i]), smallest = std::min(smallest, lengths[i]);
      protocolBytes[protocols[i]] += lengths[i];
    }
    // A window for the protocol alone, with both address entities set to kIndex_Invalid.
    LWindow* window = CStatDetailsView::OpenWindow(app.get(), hub.get(), context.get(), protocol,
                                                   CEntityTable::kIndex_Invalid, CEntityTable::kIndex_Invalid);
    auto* details = dynamic_cast<CStatDetailsView*>(window->FindPaneByID(CStatDetailsView::kViewPane));
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->GetPackets(), packets) << id;
    EXPECT_EQ(details->GetBytes(), bytes) << id;
    EXPECT_EQ(details->GetLargest(), largest) << id;
    EXPECT_EQ(details->GetSmallest(), smallest) << id;
    // The node list total must equal the packet bytes, which shows that the packets are not
    // counted once for each conversation level.
    EXPECT_EQ(details->GetNodeList()->GetTotalBytes(), bytes) << id;
    // The row's own figure, with those of the rows below it when it is collapsed.
    const bool expanded = list.ItemAt(r)->TestFlag(CTreeListItem::kExpanded);
    if (expanded) list.ExpandOrCollapse(r);
    EXPECT_EQ(list.GetTableCellString(r, 3), std::to_string(bytes)) << id;
    if (expanded) list.ExpandOrCollapse(r);
    CDetailProtocolListView& tree = *details->GetProtocolList();
    UInt64 treeBytes = 0;
    for (SInt32 t = 1; t <= tree.GetCount(); ++t) {
      const CProtocolEntry* entry = tree.EntryAt(t);
      EXPECT_EQ(entry->mBytes, protocolBytes[EntityKey(entry->mProtocol)]) << id;
      treeBytes += entry->mBytes;
    }
    // The per-protocol figures in the tree must add up to the window total, with every packet
    // counted once.
    EXPECT_EQ(treeBytes, bytes) << id;
    // A screenshot is taken for each depth-2 row whose branch holds more than one protocol.
    if (list.ItemAt(r)->GetDepth() == 2 && protocolBytes.size() > 1) Shot(*details, "protocol-details");
    ++checked;
  }
  // At least four Tierkey rows must have been checked.
  EXPECT_GE(checked, 4) << "Ethernet, IP, TCP and UDP rows";
}

// The details command is an item of the menu bar: enabled and named for the list that is
// the target, and chosen there it opens the selected row's window.
TEST_F(Lists, TheDetailsCommandIsOnTheStatisticsMenu) {
  LMenuBar bar(128);
  ResIDT menuID = 0;
  LMenu* menu = nullptr;
  SInt16 item = 0;
  // The details command must be found by its command number in the menu bar loaded from resource
  // 128.
  ASSERT_TRUE(bar.FindMenuItem(FOUR_CHAR_CODE("Dtls"), menuID, menu, item));
  EXPECT_EQ(menuID, 132) << "the Statistics menu";
  const struct {
    ResIDT window;
    PaneIDT view;
    const char* text;
  } cases[] = {{6200, 200, "Node Details"}, {6300, 300, "Protocol Details"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CTableView* list = nullptr;
    // View ID 200 opens a node view and 300 a protocol view. Both need rows before one can be
    // selected.
    if (c.view == 200) {
      auto* view = OpenView<CNodeStatView>(c.window, c.view);
      ASSERT_NE(view, nullptr);
      view->GetList()->AddUpdateAndSort();
      list = view->GetList();
    } else {
      auto* view = OpenView<CProtocolStatView>(c.window, c.view);
      ASSERT_NE(view, nullptr);
      view->GetList()->AddUpdateAndSort();
      list = view->GetList();
    }
    ASSERT_GT(list->GetCount(), 0);
    // The list becomes the target so that UpdateMenus asks it for the command's status.
    LCommander::SwitchTarget(dynamic_cast<LCommander*>(list));
    app->UpdateMenus();
    // The item must stay disabled until a row is selected.
    EXPECT_FALSE(IsMenuItemEnabled(menu->GetMacMenuH(), MenuItemIndex(item))) << "no row selected";
    list->SelectCell(1);
    app->UpdateMenus();
    EXPECT_TRUE(IsMenuItemEnabled(menu->GetMacMenuH(), MenuItemIndex(item)));
    Str255 text;
    GetMenuItemText(menu->GetMacMenuH(), MenuItemIndex(item), text);
    // The item's text is set by the target list, so it differs between the node and protocol
    // lists.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), c.text);
    const std::size_t before = DetailsViews().size();
    // A menu choice carries the menu ID in the high 16 bits and the item in the low 16. For
    // example, menu 132, item 3 is 0x00840003.
    app->ProcessMenuChoice((SInt32(menuID) << 16) | item);
    EXPECT_EQ(DetailsViews().size(), before + 1);
  }
}

// The protocol column takes the width the other columns leave, at the window's size and
// after the list grows (a capture window's panel), so that no blank strip is left.
TEST_F(Lists, TheProtocolColumnFillsTheListAndFollowsItsWidth) {
  auto* view = OpenView<CProtocolStatView>(6300, 300);
  ASSERT_NE(view, nullptr);
  CProtocolStatList& list = *view->GetList();
  const auto columns = [&] {
    // Returns the sum of all column widths and the width of column 1, the protocol column.
    SInt32 total = 0;
    UInt16 protocol = 0;
    for (const auto& column : list.GetTableHeader()->CreateColumnInfoVector()) {
      total += column.mWidth;
      if (column.mPropertyID == CTableView::ColumnToPropertyID(1)) protocol = column.mWidth;
    }
    return std::pair<SInt32, UInt16>{total, protocol};
  };
  SDimension16 frame;
  list.GetFrameSize(frame);
  auto [total, protocol] = columns();
  // Before any resize, the columns together fill the list's frame exactly.
  EXPECT_EQ(total, frame.width);
  EXPECT_GE(protocol, 280);
  // The width gained goes entirely to the protocol column: the total grows by 260, and so does the
  // protocol column.
  list.ResizeFrameBy(260, 0, false);
  const UInt16 before = protocol;
  std::tie(total, protocol) = columns();
  EXPECT_EQ(total, frame.width + 260);
  EXPECT_EQ(protocol, before + 260);
  // Shrinking by 500 would take the protocol column below 280 (for example, from 540 to 40), so it
  // stops at 280.
  list.ResizeFrameBy(-500, 0, false);
  std::tie(total, protocol) = columns();
  EXPECT_EQ(protocol, 280) << "never below its default width";
}

TEST_F(Lists, AResetClearsTheDetailsWindowsLargestAndSmallest) {
  UInt32 host3 = CEntityTable::kIndex_Invalid;
  CMediaSpec spec = MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, Ip(3).data());
  // Finds the entity index of IP host 3. The call must succeed for the window to open on it.
  ASSERT_EQ(context->GetEntityTable()->EntityToIndex(spec, host3, false), CEntityTable::err_None);
  LWindow* window = CStatDetailsView::OpenWindow(app.get(), hub.get(), context.get(), host3,
                                                 CEntityTable::kIndex_Invalid, CEntityTable::kIndex_Invalid);
  auto* details = dynamic_cast<CStatDetailsView*>(window->FindPaneByID(100));
  ASSERT_NE(details, nullptr);
  const UInt16 oldLargest = details->GetLargest();
  // The traffic includes a frame larger than 1000 bytes involving host 3, so that the reset
  // visibly lowers the largest size.
  ASSERT_GT(oldLargest, 1000);

  context->Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  lengths.clear();
  StatListsTest::protocols.clear();
  Replay({Udp(3, 2, 53, 5353, 100), Udp(2, 3, 5353, 53, 50)});
  // The index is looked up again because the reset rebuilt the entity table.
  ASSERT_EQ(context->GetEntityTable()->EntityToIndex(spec, host3, false), CEntityTable::err_None);
  // The refresh message recomputes the figures from the new records. Largest and smallest must
  // come only from the two new frames, not keep the earlier maximum.
  details->ListenToMessage(FOUR_CHAR_CODE("Rfsh"), nullptr);
  EXPECT_EQ(details->GetPackets(), 2u);
  EXPECT_EQ(details->GetLargest(), std::max(lengths[0], lengths[1]));
  EXPECT_EQ(details->GetSmallest(), std::min(lengths[0], lengths[1]));
}

// At its smallest the details window shows every figure whole: the Refresh button and the
// sort pop-up, bound to the right, stay clear of the figures, and the lower list keeps
// the divider's smallest height.
TEST_F(Lists, TheDetailsWindowHidesNoFigureAtItsSmallestSize) {
  UInt32 host1 = CEntityTable::kIndex_Invalid;
  CMediaSpec spec = MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, Ip(1).data());
  ASSERT_EQ(context->GetEntityTable()->EntityToIndex(spec, host1, false), CEntityTable::err_None);
  LWindow* window = CStatDetailsView::OpenWindow(app.get(), hub.get(), context.get(), host1,
                                                 CEntityTable::kIndex_Invalid, CEntityTable::kIndex_Invalid);
  ASSERT_NE(window, nullptr);
  // The baseline records the layout as the window opens, and each later check compares against it.
  const uitest::LayoutBaseline baseline = uitest::Baseline(*window);
  EXPECT_EQ(uitest::CoveredOrCut(*window, baseline), std::vector<std::string>{}) << "as it opens";
  // Each smallest size the support code reports is tried in turn.
  for (const auto& [width, height] : uitest::SmallestSizes(*window)) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    window->ResizeWindowTo(width, height);
    EXPECT_EQ(uitest::CoveredOrCut(*window, baseline), std::vector<std::string>{});
    // Pane 14 and pane 136, the average pane, must not overlap at any of these sizes.
    EXPECT_FALSE(uitest::FramesOverlap(uitest::PortFrameOf(*window->FindPaneByID(14)),
                                       uitest::PortFrameOf(*window->FindPaneByID(136))))
        << "the sort pop-up covers the average";
    SDimension16 lower;
    window->FindPaneByID(160)->GetFrameSize(lower);
    // The lower list, pane 160, keeps a height of at least 60 at every size tried.
    EXPECT_GE(lower.height, 60);
  }
}

TEST(StatDetails, RateTextSwitchesUnitsAtEachThousand) {
  struct Case { UInt64 bytes; UInt32 seconds; const char* text; };
  // Bytes are multiplied by eight and divided by the seconds: 1500000 over 10 gives 1200000
  // bits/s, shown as "1.200 Mb/s", and 250 over 1 gives "2.000 Kb/s". 125000 over 1 is exactly
  // 1000000 bits/s and still shows in Kb/s. Zero seconds gives "0 bits/s".
  const Case cases[] = {{1500000, 10, "1.200 Mb/s"}, {999, 8, "999 bits/s"}, {250, 1, "2.000 Kb/s"},
                        {125000, 1, "1000.000 Kb/s"}, {1, 0, "0 bits/s"}};
  for (const Case& c : cases) EXPECT_EQ(CStatDetailsView::RateText(c.bytes, c.seconds), c.text);
}

}  // namespace

namespace {

// ---- Protocols of every Tierkey ID ----

void Put16(Bytes& b, UInt32 v) {
  // Writes the low 16 bits of v big-endian: 0x1234 becomes 0x12, then 0x34.
  b.push_back(UInt8(v >> 8));
  b.push_back(UInt8(v));
}

// A protocol tree of (ID, parent) pairs without byte tests.
bool LoadTree(const std::vector<std::pair<UInt16, UInt16>>& inNodes) {
  // Clears any tree loaded before, so that only the nodes given here are known. The test that
  // calls this clears it again at the end.
  UTierkeyUtils::CleanupTierkeyUtils();
  // Each node adds six 16-bit values and four zero bytes, 16 bytes in all, so five nodes give 6 +
  // 80 = 86 bytes.
  Bytes tree = {0, 0, 0, 1};
  Put16(tree, UInt16(inNodes.size()));
  for (const auto& [id, parent] : inNodes) {
    Put16(tree, 8 + 4);
    Put16(tree, id);
    Put16(tree, parent);
    Put16(tree, id);
    Put16(tree, 0);
    Put16(tree, 0);
    tree.insert(tree.end(), {0, 0, 0, 0});
  }
  // Returns whether the tree was accepted. The caller asserts on it before sending any packet.
  return UTierkeyUtils::InitTierkeys(tree.data(), UInt32(tree.size()));
}

// A packet record of the frame that counts under the given Tierkey ID.
struct TaggedPacket {
  std::vector<UInt8> record;
  CPacket packet;
  // The record holds the packet header, the frame after it, and four more bytes.
  TaggedPacket(const Bytes& inFrame, UInt16 inTierkey) : record(sizeof(QuibPacket7) + inFrame.size() + 4) {
    std::memcpy(record.data() + sizeof(QuibPacket7), inFrame.data(), inFrame.size());
    auto* header = reinterpret_cast<QuibPacket7*>(record.data());
    header->fTierkey = inTierkey;
    // The packet length counts the four bytes after the frame, so it is the frame size plus 4.
    header->fPacketLength = UInt16(inFrame.size() + 4);
    // The flags are set from the frame before the packet is built from the header.
    CPacket::FixPacketFlags(kMediaType_Ethernet, kPhysMedium_Native, inFrame.data(), UInt16(inFrame.size()), header);
    packet = CPacket(kMediaType_Ethernet, kPhysMedium_Native, header, nullptr, true, 0, nullptr);
  }
};

TEST_F(StatListsTest, EveryTierkeyProtocolHasItsRowAlsoBelowTenAndUnderOtherRoots) {
  // 10 lies in 3 to 10 and has a child; 12 is a root of its own. (A packet of an ID
  // below 10 counts under its raw protocol, so 10 is the one such ID a packet carries.)
  ASSERT_TRUE(LoadTree({{1, 0}, {2, 0}, {10, 2}, {700, 10}, {12, 0}}));
  // Kept for the whole test at fixed addresses, because each packet was built from a pointer into
  // its own record.
  std::vector<std::unique_ptr<TaggedPacket>> packets;
  for (UInt16 id : {700, 700, 10, 12}) {
    // Every packet carries the same TCP frame, so all of them have the same length and the
    // expected bytes are multiples of it.
    packets.push_back(std::make_unique<TaggedPacket>(Tcp(1, 2, 1000, 2000, 50).bytes, id));
    context->ProcessPacket(packets.back()->packet, nullptr);
  }
  auto* view = OpenView<CProtocolStatView>(6300, 300);
  ASSERT_NE(view, nullptr);
  CProtocolStatList& list = *view->GetList();
  list.AddUpdateAndSort();
  std::map<UInt16, std::pair<UInt16, UInt64>> rows;  // id -> parent id, own bytes
  for (SInt32 r = 1; r <= list.GetCount(); ++r) {
    const CProtocolStatItem* item = list.ItemAt(r);
    const auto* parent = static_cast<const CProtocolStatItem*>(item->GetParent());
    rows[CEntityTable::GetTierkeyID(SpecOf(item->GetProtocolEntity()))] = {
        parent != nullptr ? CEntityTable::GetTierkeyID(SpecOf(parent->GetProtocolEntity())) : 0, item->mBytes};
  }
  const UInt64 length = packets[0]->packet.GetPacketLength();
  // Row 2 carries no packet of its own and appears only as the parent of 10.
  EXPECT_EQ(rows[2], (std::pair<UInt16, UInt64>{0, 0}));
  EXPECT_EQ(rows[10], (std::pair<UInt16, UInt64>{2, length}));
  // Two packets were tagged 700, so its row holds twice the length, under 10.
  EXPECT_EQ(rows[700], (std::pair<UInt16, UInt64>{10, 2 * length}));
  EXPECT_EQ(rows[12], (std::pair<UInt16, UInt64>{0, length}));
  // Exactly four rows: ID 1 carries no packet and has no children with traffic, so it gets no row.
  EXPECT_EQ(rows.size(), 4u);
  UInt64 shown = 0;
  for (const auto& [id, row] : rows) shown += row.second;
  // The own bytes of all rows must add up to the collector's total.
  EXPECT_EQ(shown, context->GetProtocolStats()->GetTotalBytes()) << "no protocol's traffic goes missing";

  // The details tree of the conversation's protocols places them the same way.
  UInt32 host = CEntityTable::kIndex_Invalid;
  // A details window for hardware address 1, the sender of all four packets.
  const CMediaSpec spec = MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_EthernetAddr, Mac(1).data());
  ASSERT_EQ(context->GetEntityTable()->EntityToIndex(spec, host, false), CEntityTable::err_None);
  CStatDetailsView::OpenWindow(app.get(), hub.get(), context.get(), host, CEntityTable::kIndex_Invalid,
                               CEntityTable::kIndex_Invalid);
  ASSERT_EQ(DetailsViews().size(), 1u);
  CDetailProtocolListView& tree = *DetailsViews()[0]->GetProtocolList();
  std::map<UInt16, UInt16> parents;
  for (SInt32 r = 1; r <= tree.GetCount(); ++r) {
    const CProtocolEntry* entry = tree.EntryAt(r);
    const auto* parent = static_cast<const CProtocolEntry*>(entry->GetParent());
    parents[CEntityTable::GetTierkeyID(SpecOf(entry->mProtocol))] =
        parent != nullptr ? CEntityTable::GetTierkeyID(SpecOf(parent->mProtocol)) : 0;
  }
  // The details tree must place the protocols under the same parents as the list does.
  EXPECT_EQ(parents, (std::map<UInt16, UInt16>{{2, 0}, {10, 2}, {700, 10}, {12, 0}}));
  // Unloads the test tree so that later tests do not see it.
  UTierkeyUtils::CleanupTierkeyUtils();
}

// ---- Interval popup and pause button ----

TEST(IntervalMenu, ItemTextsGiveTicks) {
  struct Case { const char* text; SInt32 ticks; };
  // Ticks are sixtieths of a second: "30s" is 30 × 60 = 1800, and "1h" is 3600 × 60 = 216000.
  // Units are read without regard to case. An unknown unit or an empty text gives 60, and "0s"
  // gives 0.
  const Case cases[] = {{"30s", 1800}, {"5m", 18000}, {"1h", 216000}, {"2H", 432000}, {"10M", 36000},
                        {"10x", 60},   {"", 60},      {"0s", 0}};
  for (const Case& c : cases) {
    Str255 text;
    // Builds a Pascal string, with the length byte first and the characters after it.
    text[0] = UInt8(std::strlen(c.text));
    std::memcpy(text + 1, c.text, text[0]);
    EXPECT_EQ(CIntervalMenuListener::TextToTicks(text), c.ticks) << c.text;
  }
}

TEST_F(StatListsTest, IntervalPopupAndPauseButtonDriveTheRefresh) {
  auto* view = OpenView<CConversationStatView>(6400, 400);
  ASSERT_NE(view, nullptr);
  CConversationStatList& list = *view->GetList();
  // A new conversation list refreshes every 600 ticks.
  EXPECT_EQ(list.GetPeriodTickCount(), 600u);
  auto* popup = dynamic_cast<LPopupButton*>(view->FindPaneByID(CConversationStatView::kIntervalPane));
  auto* pause = dynamic_cast<LControl*>(view->FindPaneByID(CConversationStatView::kPausePane));
  ASSERT_TRUE(popup && pause);
  const UInt32 due = list.GetNextDue();
  popup->SetValue(1);  // "1s"
  EXPECT_EQ(list.GetPeriodTickCount(), 60u);
  // Switching from 600 to 60 ticks moves the pending refresh by the difference: a refresh due at
  // 1000 falls due at 460.
  EXPECT_EQ(list.GetNextDue(), due - 600 + 60) << "the pending refresh moves by the difference";
  EXPECT_TRUE(list.IsIdling());
  // Pausing stops the idle refreshes, and resuming starts them again with the interval unchanged.
  pause->SetValue(1);
  EXPECT_FALSE(list.IsIdling());
  pause->SetValue(0);
  EXPECT_TRUE(list.IsIdling());
  EXPECT_EQ(list.GetPeriodTickCount(), 60u);
}

}  // namespace

namespace {

TEST_F(StatListsTest, NewNodeRowsFollowAListThatIsAllSelected) {
  Replay({Tcp(1, 2, 1000, 80, 10)});
  auto* view = OpenView<CNodeStatView>(6200, 200);
  ASSERT_NE(view, nullptr);
  CNodeStatList& list = *view->GetList();
  list.AddUpdateAndSort();
  const SInt32 before = list.GetCount();
  Replay({Raw(5, 6, 10)});
  list.AddUpdateAndSort();
  // Without a selection, rows added by a refresh stay unselected.
  EXPECT_EQ(list.GetSelectedCellCount(), 0) << "nothing selected: new rows arrive unselected";
  list.SelectAllCells();
  Replay({Raw(7, 8, 10)});
  list.AddUpdateAndSort();
  // The two raw frames add four new hardware addresses, so the list grows by more than two rows.
  EXPECT_GT(list.GetCount(), before + 2);
  // Once every row is selected, rows added by later refreshes are selected as well.
  EXPECT_EQ(list.GetSelectedCellCount(), list.GetCount()) << "all selected: new rows arrive selected";

  // The HTML report reads the rows the window shows.
  LView* top = view;
  while (top->GetSuperView() != nullptr) top = top->GetSuperView();
  std::vector<SHtmlNodeRow> rows;
  // The report is given the top window, reached by walking up the superview chain, and must find
  // the node list in it.
  ASSERT_EQ(StatListsRegistry::GetNodeRows(dynamic_cast<LWindow*>(top), rows), EHtmlListState::kListFound);
  ASSERT_EQ(rows.size(), std::size_t(list.GetCount()));
  for (SInt32 r = 1; r <= list.GetCount(); ++r) {
    // The rows come in display order, with the same statistic indexes and bytes as the shown
    // cells.
    EXPECT_EQ(rows[r - 1].fStatIndex, list.ItemAt(r)->GetStatIndex());
    EXPECT_EQ(std::to_string(rows[r - 1].fBytesSent) + " " + std::to_string(rows[r - 1].fBytesReceived),
              list.GetTableCellString(r, 3));
  }
  // A null window reports kWindowClosed, and a window without a protocol list reports
  // kListMissing.
  EXPECT_EQ(StatListsRegistry::GetNodeRows(nullptr, rows), EHtmlListState::kWindowClosed);
  std::vector<SHtmlProtocolRow> protocolRows;
  EXPECT_EQ(StatListsRegistry::GetProtocolRows(dynamic_cast<LWindow*>(top), protocolRows),
            EHtmlListState::kListMissing);
}

}  // namespace

namespace {

// The three views as panels of a host view (a capture window's packet view makes them
// from their own layouts and hands them its context).
TEST_F(StatListsTest, ThePanelsAreMadeFromTheirLayoutsInsideAHostView) {
  Replay(Traffic());
  // Host window 6402 is created under the application, not under the hub.
  LWindow* host = LWindow::CreateWindow(6402, app.get());
  ASSERT_NE(host, nullptr);
  struct Panel { ResIDT layout; PaneIDT pane; };
  for (const Panel& p : {Panel{6220, 200}, Panel{6320, 300}, Panel{6420, 400}}) {
    // Each layout creates a view inside the host with the expected pane ID. The views get their
    // context only through SetContext.
    LView* made = UReanimator::CreateView(p.layout, host, host);
    ASSERT_NE(made, nullptr) << p.layout;
    EXPECT_EQ(made->GetPaneID(), p.pane);
    auto* holder = dynamic_cast<IStatisticsContextHolder*>(made);
    ASSERT_NE(holder, nullptr) << p.layout;
    // Without the context, the lists would have no collectors to read, so this call must come
    // before any refresh.
    holder->SetContext(context.get(), hub.get());
  }
  auto* nodes = dynamic_cast<CNodeStatView*>(host->FindPaneByID(200));
  auto* protocols = dynamic_cast<CProtocolStatView*>(host->FindPaneByID(300));
  auto* conversations = dynamic_cast<CConversationStatView*>(host->FindPaneByID(400));
  ASSERT_TRUE(nodes && protocols && conversations);
  nodes->GetList()->AddUpdateAndSort();
  protocols->GetList()->AddUpdateAndSort();
  conversations->GetList()->Update();
  // After one refresh, every list holds one row or added row for each record its collector counts.
  EXPECT_EQ(nodes->GetList()->GetRowsAdded(), context->GetNodeStats()->GetCount());
  EXPECT_EQ(protocols->GetList()->GetRowsAdded(), context->GetProtocolStats()->GetCount());
  EXPECT_EQ(UInt32(conversations->GetList()->GetCount()), context->GetConversationStats()->GetCount());
}

}  // namespace

namespace {

TEST_F(Lists, DetailsNodeListSortsBySentOrReceivedWithEqualFiguresFromZToA) {
  UInt32 host1 = CEntityTable::kIndex_Invalid;
  const CMediaSpec spec = MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, Ip(1).data());
  ASSERT_EQ(context->GetEntityTable()->EntityToIndex(spec, host1, false), CEntityTable::err_None);
  CStatDetailsView::OpenWindow(app.get(), hub.get(), context.get(), host1, CEntityTable::kIndex_Invalid,
                               CEntityTable::kIndex_Invalid);
  ASSERT_EQ(DetailsViews().size(), 1u);
  CDetailNodeListView& list = *DetailsViews()[0]->GetNodeList();
  UInt32 hosts[3];
  for (UInt8 h = 1; h <= 3; ++h) {
    const CMediaSpec s = MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, Ip(h).data());
    ASSERT_EQ(context->GetEntityTable()->EntityToIndex(s, hosts[h - 1], false), CEntityTable::err_None);
  }
  // A sent 100 and received 50; B sent 50, received 100; C as B.
  list.Reset();
  // A host's figures accumulate across calls: A ends with 100 bytes sent and 50 received, and B
  // with 50 sent and 100 received.
  list.AddCount(hosts[0], 100, 0, 2, 0);
  list.AddCount(hosts[1], 0, 100, 0, 2);
  list.AddCount(hosts[1], 50, 0, 1, 0);
  list.AddCount(hosts[0], 0, 50, 0, 1);
  list.AddCount(hosts[2], 50, 100, 1, 2);
  // The total counts bytes sent only: 100 + 50 + 50 = 200, not the 450 of both directions.
  EXPECT_EQ(list.GetTotalBytes(), 200u);
  auto* popup = dynamic_cast<LPopupButton*>(DetailsViews()[0]->FindPaneByID(CStatDetailsView::kSortPopupPane));
  ASSERT_NE(popup, nullptr);
  const auto order = [&] {
    std::vector<std::string> hostsShown;
    for (SInt32 r = 1; r <= list.GetCount(); ++r) {
      SDetailNodeRow row{};
      list.GetRow(r, row);
      hostsShown.push_back(EntityKey(row.fEntity) == IpKey(Ip(1)) ? "A" : EntityKey(row.fEntity) == IpKey(Ip(2)) ? "B" : "C");
    }
    return hostsShown;
  };
  struct Case { SInt32 choice; UInt16 sortOrder; std::vector<std::string> expected; };
  // By sent ascending, B and C tie at 50 and are placed Z to A, before A at 100. Descending, A
  // leads and the tie stays C, B. Received ascending puts A at 50 first. All three sums are 150,
  // so both directions give the Z to A order.
  const Case cases[] = {
      {1, 1, {"C", "B", "A"}},  // by sent, smallest first; B and C tie: Z to A
      {1, 2, {"A", "C", "B"}},
      {2, 1, {"A", "C", "B"}},  // by received
      {3, 2, {"C", "B", "A"}},  // sent + received: all 150, Z to A
      {3, 1, {"C", "B", "A"}},
  };
  for (const Case& c : cases) {
    popup->SetValue(c.choice);
    // Column 3 sorts by the figure the popup chooses, and the popup stays enabled for it.
    SortBy(list, 3, c.sortOrder);
    EXPECT_TRUE(popup->IsEnabled());
    EXPECT_EQ(order(), c.expected) << "choice " << c.choice << " order " << c.sortOrder;
  }
  // Sorting by name, column 1, disables the popup and orders A, B, C.
  SortBy(list, 1, 1);
  EXPECT_FALSE(popup->IsEnabled());
  EXPECT_EQ(order(), (std::vector<std::string>{"A", "B", "C"}));
}

}  // namespace
