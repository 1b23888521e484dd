// The name dialogs as a user meets them: the resolve options (kept across restarts, the
// passive switch behind a modifier key, new groups from the group menu), the address
// chooser, the entry dialog reached through Insert, and the list's sort orders and
// the names the passive resolver learns while packets come in.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "names/INamePrefsStore.h"
#include "names/SilentResolver.h"
#include "names/ui/UNameDialogs.h"
#include "packets/CPacket.h"
#include "platform/powerplant/LComparator.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/names_ui/NameWindowsTestSupport.h"
#include "tests/packets/FrameBuilder.h"

namespace namewin {
namespace {

using frames::operator+;
using frames::U16;
using Bytes = std::vector<UInt8>;

// Preferences kept in memory with no switch to fail writes; a key never written throws resNotFound
// on read.
class MemoryPrefs : public INamePrefsStore {
 public:
  void ReadPreferences(ResType type, SInt16 id, Handle& outData) override {
    const auto found = blocks.find({type, id});
    if (found == blocks.end()) throw LException(resNotFound);
    outData = NewHandle(Size(found->second.size()));
    if (!found->second.empty()) std::memcpy(*outData, found->second.data(), found->second.size());
  }
  void WritePreferences(ResType type, SInt16 id, Handle data) override {
    // Each write replaces the stored block, so the last write for a type and id is the one kept.
    blocks[{type, id}].assign(*data, *data + GetHandleSize(data));
  }
  std::map<std::pair<ResType, SInt16>, Bytes> blocks;
};

class NameDialogsTest : public NameWindowTest {
 protected:
  // Runs the resolve options under the script.
  void RunOptions(CNameTable& inTable, std::vector<SStep> inSteps) {
    // The script is in place before the dialog opens, so each step answers a dialog as it comes
    // up. The third value of a step is the item that ends it: 1 to confirm and 2 to cancel in
    // these tests, and 0 where the step leads on to another dialog.
    DialogScript script(std::move(inSteps));
    inTable.DoResolveOptions();
    // The message gives how many steps were taken, which shows where the dialogs parted from the
    // script.
    EXPECT_TRUE(script.Done()) << "script stopped after " << script.Taken() << " steps";
  }
};

TEST_F(NameDialogsTest, ResolveOptionsAreKeptAcrossRestarts) {
  MemoryPrefs prefs;
  {
    // The first table lives only in this block, so its destruction comes before the restart below
    // reads the same store.
    CNameTable first(&prefs);
    ASSERT_EQ(first.GetOptionFlags(), CNameTable::kDefaultOptionFlags);
    // Five check boxes are set and the suffix is typed, then the dialog is confirmed. The
    // restarted table shows these as three option flags, both hardware settings and the suffix
    // "-hw".
    RunOptions(first, {{UNameDialogs::kOptionsDialog,
                        [](LWindow& w) {
                          w.SetValueForPaneID(4, 1);
                          w.SetValueForPaneID(7, 1);
                          w.SetValueForPaneID(10, 1);
                          w.SetValueForPaneID(14, 1);
                          w.SetValueForPaneID(15, 1);
                          SetText(w, 16, "-hw");
                        },
                        1}});
  }
  // A new table over the same store reads back what the first one wrote.
  CNameTable restarted(&prefs);
  EXPECT_EQ(restarted.GetOptionFlags(), CNameTable::kOption_DontAddNew | CNameTable::kOption_KeepSameName |
                                            CNameTable::kOption_KeepSameAddress);
  EXPECT_TRUE(restarted.GetAddHardwareEntry());
  EXPECT_TRUE(restarted.GetAddHardwareSuffix());
  EXPECT_STREQ(restarted.GetHardwareSuffix(), "-hw");

  // Cancel changes nothing.
  RunOptions(restarted, {{UNameDialogs::kOptionsDialog, [](LWindow& w) { w.SetValueForPaneID(3, 1); }, 2}});
  EXPECT_EQ(restarted.GetOptionFlags() & CNameTable::kOption_DontAddNew, CNameTable::kOption_DontAddNew);
}

TEST_F(NameDialogsTest, PassiveLearningSwitchNeedsAModifierKeyAndGroupsComeFromTheMenu) {
  bool switchEnabled = true;
  // The passive switch is read as the dialog opens with no key held; cancelling with 2 leaves the
  // options as they were.
  RunOptions(*table, {{UNameDialogs::kOptionsDialog, [&](LWindow& w) { switchEnabled = w.FindPaneByID(11)->IsEnabled(); }, 2}});
  EXPECT_FALSE(switchEnabled) << "opened without a modifier key";
  constexpr UInt8 kShiftKeyCode = 0x38;
  // Key events need a window to go to, so one is opened first.
  ASSERT_NE(OpenWindow(), nullptr);  // keys go to the active window
  // Shift goes down and is delivered by pumping the host before the dialog opens, and it is
  // released only after the dialog closes.
  HIToolboxTesting::PostKeyDown(nullptr, kShiftKeyCode, 0, shiftKey);
  HIToolboxTesting::PumpHost();
  RunOptions(*table, {{UNameDialogs::kOptionsDialog, [&](LWindow& w) { switchEnabled = w.FindPaneByID(11)->IsEnabled(); }, 2}});
  HIToolboxTesting::PostKeyUp(nullptr, kShiftKeyCode, 0);
  HIToolboxTesting::PumpHost();
  EXPECT_TRUE(switchEnabled) << "opened with shift held";

  // New group chosen from the menu and cancelled: back to item 1, no group.
  SInt32 menuAfterCancel = 0;
  // Menu item 3 opens the group dialog. The options dialog comes back for the third step, which
  // reads the menu's value.
  RunOptions(*table, {{UNameDialogs::kOptionsDialog, [](LWindow& w) { w.SetValueForPaneID(13, 3); }, 0},
                      {UNameDialogs::kGroupDialog, [](LWindow& w) { SetText(w, 3, "Lab"); }, 2},
                      {UNameDialogs::kOptionsDialog, [&](LWindow& w) { menuAfterCancel = w.GetValueForPaneID(13); }, 2}});
  EXPECT_EQ(menuAfterCancel, 1);
  EXPECT_EQ(table->GetAddressSubTable()->CountGroups(), 0u);

  // Confirmed: the group exists at once and stays although the options are cancelled;
  // with no groups before, it is item 5 after the separator.
  SInt32 menuAfterAdd = 0;
  // The same path, but the group dialog is confirmed with "Lab".
  RunOptions(*table, {{UNameDialogs::kOptionsDialog, [](LWindow& w) { w.SetValueForPaneID(13, 3); }, 0},
                      {UNameDialogs::kGroupDialog, [](LWindow& w) { SetText(w, 3, "Lab"); }, 1},
                      {UNameDialogs::kOptionsDialog, [&](LWindow& w) { menuAfterAdd = w.GetValueForPaneID(13); }, 2}});
  EXPECT_EQ(menuAfterAdd, 5);
  ASSERT_EQ(table->GetAddressSubTable()->CountGroups(), 1u);
  EXPECT_FALSE(table->GetUsePassiveGroup()) << "the options were cancelled";

  // Chosen and confirmed: learned names go into that group.
  table->SetSilentResolverActive(true);
  // Item 5 is the group made above; confirming makes it the passive group, group 1.
  RunOptions(*table, {{UNameDialogs::kOptionsDialog, [](LWindow& w) { w.SetValueForPaneID(13, 5); }, 1}});
  EXPECT_TRUE(table->GetUsePassiveGroup());
  EXPECT_EQ(table->GetPassiveGroup(), 1);
}

TEST_F(NameDialogsTest, AddressChooserTakesOnlyAnEntry) {
  // In the chooser's list, the group takes row 1 and alpha row 2.
  table->GetAddressSubTable()->AddGroup("Lab");
  SNameTableEntry alpha = MakeEntry(IPSpec(10, 0, 0, 1), "alpha");
  ASSERT_TRUE(table->AddEntry(alpha, false, true, false, true));

  bool okAtStart = true;
  bool okOnGroup = true;
  bool okOnEntry = false;
  auto list = [](LWindow& w) { return dynamic_cast<CNameTableList*>(w.FindPaneByID(10)); };
  // The first step selects the group and ends with 0, so the same chooser comes up for the second
  // step, which moves the selection to alpha and confirms.
  DialogScript script({{UNameDialogs::kChooserDialog,
                        [&](LWindow& w) {
                          okAtStart = w.FindPaneByID(1)->IsEnabled();
                          list(w)->SelectCell(1);  // the group
                        },
                        0},
                       {UNameDialogs::kChooserDialog,
                        [&](LWindow& w) {
                          okOnGroup = w.FindPaneByID(1)->IsEnabled();
                          list(w)->UnselectAllCells();
                          list(w)->SelectCell(2);  // alpha
                          okOnEntry = w.FindPaneByID(1)->IsEnabled();
                        },
                        1}});
  CMediaSpec chosen;
  ASSERT_TRUE(table->ChooseAddress(chosen));
  EXPECT_FALSE(okAtStart);
  EXPECT_FALSE(okOnGroup);
  EXPECT_TRUE(okOnEntry);
  // chosen is the address of the entry that was selected when the chooser was confirmed.
  EXPECT_TRUE(chosen == IPSpec(10, 0, 0, 1));
}

TEST_F(NameDialogsTest, InsertStartsFromTheExistingEntryAndReplacesItWhenTheAddressChanges) {
  SNameTableEntry alpha = MakeEntry(IPSpec(10, 0, 0, 1), "alpha");
  // The colour is set explicitly so the moved entry can be checked for it below.
  alpha.fColor = 0x00123456;
  ASSERT_TRUE(table->AddEntry(alpha, false, true, false, true));
  std::string shownName;
  std::string shownTitle;
  DialogScript script({{UNameDialogs::kEntryDialog,
                        [&](LWindow& w) {
                          // Pane 5 shows the name the dialog opened with; the window title is read
                          // as a length-prefixed string.
                          shownName = UKitchenSink::GetDescriptorForPaneID(w, 5);
                          Str255 title;
                          w.GetDescriptor(title);
                          shownTitle.assign(reinterpret_cast<const char*>(title + 1), title[0]);
                          // The address field is changed before confirming, which moves the entry
                          // to a new address.
                          SetText(w, 4, "10.0.0.7");
                        },
                        1}});
  // Insert on an address that already has an entry opens the dialog on that entry.
  table->Insert(IPSpec(10, 0, 0, 1), 1);
  EXPECT_EQ(shownName, "alpha");
  Str255 expected;
  GetIndString(expected, 129, 1);
  EXPECT_EQ(shownTitle, std::string(reinterpret_cast<const char*>(expected + 1), expected[0]));
  // IndexOf gives 0 for an address that is no longer in the table.
  EXPECT_EQ(IndexOf(IPSpec(10, 0, 0, 1)), 0);
  SNameTableEntry moved;
  ASSERT_TRUE(table->GetAddressSubTable()->IndexToEntry(IndexOf(IPSpec(10, 0, 0, 7)), moved));
  EXPECT_STREQ(moved.fName, "alpha");
  EXPECT_EQ(moved.fColor, 0x00123456u) << "the colour of the old entry stays";
}

TEST_F(NameDialogsTest, SortOrdersOfTheList) {
  CNameSubTable& addresses = *table->GetAddressSubTable();
  addresses.AddGroup("beta");
  addresses.AddGroup("Alpha");
  // Two entries share "same", so their order falls to the address; "Zed" and "apple" check how
  // case is handled.
  for (auto [last, name] : {std::pair<UInt8, const char*>{3, "same"}, {1, "same"}, {2, "Zed"}, {4, "apple"}}) {
    SNameTableEntry entry = MakeEntry(IPSpec(10, 0, 0, last), name);
    ASSERT_TRUE(table->AddEntry(entry, false, true, false, true));
  }
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  CNameTableList& list = *window->GetList(1);
  // Groups have no value in column 3, so their name is used instead.
  auto values = [&] {
    std::vector<std::string> out;
    for (SInt32 row = 1; row <= list.GetCount(); ++row) {
      const std::string value = list.GetTableCellString(row, 3);
      out.push_back(value.empty() ? list.GetTableCellString(row, 1) : value);
    }
    return out;
  };
  const struct {
    UInt8 column;
    UInt16 order;
    std::vector<std::string> expected;
  } cases[] = {
      {1, 1, {"Alpha", "beta", "apple", "10.0.0.1", "10.0.0.3", "10.0.0.2"}},
      // Descending: entries first, names reversed, equal names still by ascending value.
      {1, 2, {"10.0.0.2", "10.0.0.1", "10.0.0.3", "apple", "beta", "Alpha"}},
      {3, 1, {"Alpha", "beta", "10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}},
  };
  for (const auto& c : cases) {
    list.SetSortBy(c.column, c.order);
    std::vector<std::string> expected = c.expected;
    for (std::string& e : expected) {
      if (e == "apple") e = "10.0.0.4";
    }
    EXPECT_EQ(values(), expected) << "column " << int(c.column) << " order " << c.order;
  }
}

TEST_F(NameDialogsTest, EveryOrderAgreesWithTheFullComparisonOnEveryLevel) {
  // Names that the first sixteen bytes do not tell apart, names differing in case only,
  // equal names on different values, a name that begins another, two address types,
  // and members of both groups.
  CNameSubTable& addresses = *table->GetAddressSubTable();
  addresses.AddGroup("routers");
  addresses.AddGroup("Printers");
  // 25 names, each added once per group below, for 75 entries.
  const char* names[] = {"server-farm-alpha-node-2", "server-farm-alpha-node-10", "server-farm-alpha-node-1",
                         "Zed", "zed", "same", "same", "host", "host-1", "a", "B", "b", "server-farm-alpha-node-3",
                         "interface-one", "interface-two",
                         // Bytes next to the letters, and accented letters that fold beyond ASCII.
                         "a_b", "a`b", "a{b", "A[b", "a@b", "a~", "\x8A" "bc", "\x80" "x", "e\x8E" "t\xE9", "ETE"};
  int n = 0;
  for (const char* name : names) {
    for (UInt8 group : {kNoGroup, UInt8(1), UInt8(2)}) {
      ++n;
      const UInt8 ethernet[6] = {0, 0x1B, 0x63, UInt8(n >> 8), UInt8(n), 7};
      // Every third entry has an Ethernet address and the rest IP addresses; n keeps each address
      // distinct.
      const CMediaSpec spec = n % 3 == 0 ? MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_EthernetAddr, ethernet)
                                         : IPSpec(10, UInt8(n % 7), UInt8(n), UInt8(200 - n));
      SNameTableEntry entry = MakeEntry(spec, name, group);
      ASSERT_TRUE(table->AddEntry(entry, false, true, false, true)) << n;
    }
  }
  // Enough alike names that they are sorted in buckets, byte by byte.
  for (int i = 0; i < 300; ++i, ++n) {
    // 37 and 150 share no factor, so i and i + 150 give the same name: 150 names used twice each.
    // n ends at 75 + 300 = 375.
    const std::string name = "node-" + std::to_string((i * 37) % 150);
    SNameTableEntry entry = MakeEntry(IPSpec(172, 16, UInt8(i % 5), UInt8(i)), name.c_str(), UInt8(i % 3 == 0 ? 1 : kNoGroup));
    ASSERT_TRUE(table->AddEntry(entry, false, true, false, true)) << name;
  }
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  CNameTableList& list = *window->GetList(1);
  const LComparator& comparator = *list.GetListStorage()->GetComparator();
  // Compare takes pointers to the two item pointers along with their sizes.
  const auto order = [&](CTreeListItem* a, CTreeListItem* b) { return comparator.Compare(&a, &b, sizeof a, sizeof b); };
  for (UInt8 column : {1, 2, 3}) {
    for (UInt16 direction : {1, 2}) {
      list.SetSortBy(column, direction);
      // Expanded so every entry has a row.
      list.ObeyCommand(CTreeListView::cmd_ExpandAll, nullptr);
      ASSERT_EQ(list.GetCount(), n + 2) << "every entry and both groups";
      for (SInt32 row = 1; row <= list.GetCount(); ++row) {
        CTreeListItem* item = list.GetItem(row);
        ASSERT_NE(item, nullptr);
        // Each item must come strictly before its next sibling in the comparator's order; a result
        // of zero would mean two rows that no order tells apart.
        if (CTreeListItem* next = item->GetSibling()) {
          EXPECT_LT(order(item, next), 0) << "column " << int(column) << " order " << direction << " row " << row << " "
                                          << list.GetTableCellString(row, 1);
        }
      }
    }
  }
}

TEST_F(NameDialogsTest, MembersOfTheOnlyRowComeOutSorted) {
  // One closed group is the list's only row: its members are sorted all the same.
  table->GetAddressSubTable()->AddGroup("lab");
  for (auto [last, name] : {std::pair<UInt8, const char*>{1, "charlie"}, {2, "alpha"}, {3, "bravo"}}) {
    SNameTableEntry entry = MakeEntry(IPSpec(10, 0, 0, last), name, 1);
    ASSERT_TRUE(table->AddEntry(entry, false, true, false, true));
  }
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  CNameTableList& list = *window->GetList(1);
  // The group starts closed, so it is the only row.
  ASSERT_EQ(list.GetCount(), 1);
  list.ObeyCommand(CTreeListView::cmd_ExpandAll, nullptr);
  std::vector<std::string> shown;
  for (SInt32 row = 1; row <= list.GetCount(); ++row) shown.push_back(list.GetTableCellString(row, 1));
  EXPECT_EQ(shown, (std::vector<std::string>{"lab", "alpha", "bravo", "charlie"}));
}

// Names arriving, seen again in another group, renamed and removed one at a time while
// the list shows them (one group open, one closed), under several orders: after every
// change each chain is in the comparator's order, each row sits under the group its
// entry names, every shown entry has one row, the rows are those the tree gives, and the
// selected row stays with its entry.
TEST_F(NameDialogsTest, NamesChangingOneAtATimeKeepTheirSortedPlaces) {
  CNameSubTable& addresses = *table->GetAddressSubTable();
  addresses.AddGroup("lab");
  addresses.AddGroup("Printers");
  // Group 1 for values 1 mod 4, group 2 for 2 mod 4, none otherwise: groupOf(5) is 1, groupOf(6)
  // is 2, groupOf(8) is no group.
  auto groupOf = [](unsigned inPick) { return UInt8(inPick % 4 == 1 ? 1 : inPick % 4 == 2 ? 2 : kNoGroup); };
  for (int i = 1; i <= 40; ++i) {
    // (i * 7) % 23 repeats every 23 values of i, so entries 1 and 24 share a name and their order
    // falls to the address.
    const std::string name = "host-" + std::to_string((i * 7) % 23);
    SNameTableEntry entry = MakeEntry(IPSpec(10, 0, 0, UInt8(i)), name.c_str(), groupOf(unsigned(i)));
    ASSERT_TRUE(table->AddEntry(entry, false, true, false, true));
  }
  const CMediaSpec kept = IPSpec(10, 0, 0, 200);  // in "lab", selected throughout
  SNameTableEntry keptEntry = MakeEntry(kept, "kept", 1);
  ASSERT_TRUE(table->AddEntry(keptEntry, false, true, false, true));
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  CNameTableList& list = *window->GetList(1);
  const LComparator& comparator = *list.GetListStorage()->GetComparator();
  const auto order = [&](CTreeListItem* a, CTreeListItem* b) { return comparator.Compare(&a, &b, sizeof a, sizeof b); };
  // Walks the selected cells upward from row 0; the check expects exactly one, the kept entry's
  // row.
  const auto selectedRows = [&] {
    std::vector<SInt32> rows;
    for (SInt32 row = 0; list.GetNextSelectedCell(row);) rows.push_back(row);
    return rows;
  };

  // ASSERTs inside the lambda only return from it, which is why HasFatalFailure is checked after
  // each call.
  auto check = [&](const std::string& inWhen) {
    size_t shownEntries = 0;
    for (SInt32 index = 1; index <= addresses.GetCount(); ++index) {
      SNameTableEntry entry;
      // Removed and derived entries get no row, so they are left out of the count.
      shownEntries += addresses.IndexToEntry(index, entry) && (entry.fFlags & (kNameFlag_Removed | kNameFlag_Derived)) == 0;
    }
    size_t entryItems = 0;
    // Breadth-first over sibling chains: each item with children adds its first child as a new
    // chain to walk.
    std::vector<CTreeListItem*> heads{list.GetRootItem()};
    for (size_t h = 0; h < heads.size(); ++h) {
      for (CTreeListItem* item = heads[h]; item != nullptr; item = item->GetSibling()) {
        auto* nameItem = static_cast<CNameListItem*>(item);
        if (item->GetChild() != nullptr) heads.push_back(item->GetChild());
        if (CTreeListItem* next = item->GetSibling()) {
          ASSERT_EQ(next->GetPrevSibling(), item) << inWhen;
          ASSERT_LT(order(item, next), 0) << inWhen;
        }
        if (nameItem->IsGroup()) continue;
        ++entryItems;
        SNameTableEntry entry;
        ASSERT_TRUE(addresses.IndexToEntry(nameItem->GetIndex(), entry)) << inWhen;
        ASSERT_EQ(entry.fFlags & kNameFlag_Removed, 0) << inWhen << ": " << entry.fName;
        auto* parent = static_cast<CNameListItem*>(item->GetParent());
        // A top-level entry must have no group, and an entry under a group must name that group's
        // index.
        ASSERT_EQ(UInt8(parent != nullptr ? parent->GetIndex() : kNoGroup), entry.fGroup) << inWhen << ": " << entry.fName;
      }
    }
    ASSERT_EQ(entryItems, shownEntries) << inWhen;
    std::vector<CTreeListItem*> rows;
    for (SInt32 row = 1; row <= list.GetCount(); ++row) rows.push_back(list.GetItem(row));
    // The selection must have followed the kept entry through every change.
    ASSERT_EQ(selectedRows(), std::vector<SInt32>{SInt32(list.EntryRow(IndexOf(kept)))}) << inWhen;
    // The rows are noted before rebuilding from the tree, and the rebuilt list must match them, so
    // the updates made one at a time give what a full build gives.
    list.BuildVisibleList(1);
    for (SInt32 row = 1; row <= list.GetCount(); ++row) ASSERT_EQ(list.GetItem(row), rows.at(size_t(row - 1))) << inWhen;
    ASSERT_EQ(size_t(list.GetCount()), rows.size()) << inWhen;
  };

  // A fixed seed, so the steps are the same on every run.
  std::mt19937 random(5);
  int added = 0;
  const struct {
    UInt8 column;
    UInt16 order;
  } orders[] = {{1, 1}, {3, 2}, {2, 1}, {1, 2}};
  for (const auto& o : orders) {
    list.SetSortBy(o.column, o.order);
    // Opens group 1 when it is closed, so its members have rows under this order.
    if (!list.GetNameItem(list.GroupRow(1))->TestFlag(CTreeListItem::kExpanded)) list.ExpandOrCollapse(list.GroupRow(1));
    list.UnselectAllCells();
    list.SelectCell(SInt32(list.EntryRow(IndexOf(kept))));
    const std::string when = "column " + std::to_string(o.column) + " order " + std::to_string(o.order) + " step ";
    check(when + "0");
    ASSERT_FALSE(HasFatalFailure());
    for (int step = 1; step <= 60; ++step) {
      // An entry other than the selected one, still in the table.
      SInt32 index = 0;
      SNameTableEntry entry;
      // Up to 100 random tries for a live entry other than the kept one; the assert below fails if
      // none is found.
      for (int tries = 0; tries < 100 && index == 0; ++tries) {
        const SInt32 candidate = SInt32(1 + random() % unsigned(addresses.GetCount()));
        if (addresses.IndexToEntry(candidate, entry) && (entry.fFlags & kNameFlag_Removed) == 0 && !(entry.fSpec == kept)) {
          index = candidate;
        }
      }
      ASSERT_NE(index, 0);
      const unsigned pick = unsigned(random());
      // pick % 4 chooses the change and pick / 4 the group, so the two come from different bits of
      // the same draw.
      switch (pick % 4) {
        case 0: {  // a new name, in any group
          ++added;
          const std::string name = "host-" + std::to_string(pick % 29);
          // added numbers the new addresses under 10.1, apart from the first entries' 10.0.0.x.
          SNameTableEntry fresh = MakeEntry(IPSpec(10, 1, UInt8(added >> 8), UInt8(added)), name.c_str(), groupOf(pick / 4));
          ASSERT_TRUE(table->AddEntry(fresh, false, true, false, true));
          break;
        }
        case 1:  // seen again, now in another group
          entry.fGroup = groupOf(pick / 4);
          ASSERT_TRUE(table->AddEntry(entry, true, true, true, true));
          break;
        case 2: {  // the same address under another name
          const std::string name = "renamed-" + std::to_string(pick % 13);
          entry.SetName(name.c_str());
          ASSERT_TRUE(table->AddEntry(entry, false, true, true, true));
          break;
        }
        default:
          table->RemoveEntry(index, &addresses);
          break;
      }
      check(when + std::to_string(step));
      ASSERT_FALSE(HasFatalFailure());
    }
    // The selected entry moves to the top level and back into its group.
    SNameTableEntry selected;
    ASSERT_TRUE(addresses.IndexToEntry(IndexOf(kept), selected));
    // Out to the top level and back into group 1, with a check after each move.
    for (UInt8 group : {kNoGroup, UInt8(1)}) {
      selected.fGroup = group;
      ASSERT_TRUE(table->AddEntry(selected, true, true, true, true));
      check(when + "moved");
      ASSERT_FALSE(HasFatalFailure());
    }
  }
}

Bytes Label(const std::string& dotted) {
  Bytes out;
  size_t start = 0;
  while (start < dotted.size()) {
    size_t dot = dotted.find('.', start);
    if (dot == std::string::npos) dot = dotted.size();
    out.push_back(UInt8(dot - start));
    out.insert(out.end(), dotted.begin() + long(start), dotted.begin() + long(dot));
    start = dot + 1;
  }
  out.push_back(0);
  return out;
}

// A DNS response carrying one A record for the host.
Bytes DNSAnswer(const std::string& host, const Bytes& address) {
  // One question and one answer. The answer's owner is the pointer to offset 12, the question's
  // name, followed by type 1 and class 1. Its data length is fixed at four, matching the four-byte
  // addresses these tests pass.
  const Bytes message = U16(0x1234) + U16(0x8180) + U16(1) + U16(1) + U16(0) + U16(0) + Label(host) + U16(1) +
                        U16(1) + Bytes{0xC0, 12} + U16(1) + U16(1) + Bytes{0, 0, 0x0E, 0x10} + U16(4) + address;
  return frames::EthernetII(0x0800, frames::IPv4(17, frames::Udp(53, 40000, message)));
}

// Hands a DNS answer to the resolver as a replay does: copied into its ring, learned at
// idle time.
void Deliver(CSilentResolver& ioResolver, const std::string& inHost, const Bytes& inAddress) {
  const Bytes frame = DNSAnswer(inHost, inAddress);
  // The record first, then the frame at offset 16 and four zero check bytes. The slice length
  // stays zero because the block starts zeroed.
  Bytes block(16 + frame.size() + 4, 0);
  std::memcpy(block.data() + 16, frame.data(), frame.size());
  auto* record = reinterpret_cast<QuibPacket7*>(block.data());
  record->fTierkey = UTierkeyUtils::GetPacketTierkey(kMediaType_Ethernet, kPhysMedium_Native, frame.data(),
                                                     UInt16(frame.size()));
  record->fPacketLength = UInt16(frame.size() + 4);
  CPacket packet;
  packet.SetPacket(kMediaType_Ethernet, kPhysMedium_Native, record, nullptr, false, 0, nullptr);
  // The block goes away when this returns, so ReceivePacket has to copy what it keeps.
  ioResolver.ReceivePacket(&packet);
}

TEST_F(NameDialogsTest, NamesLearnedFromPassingDNSAnswersAppearInTheList) {
  table->SetSilentResolverActive(true);
  CSilentResolver resolver(table.get(), true);
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  CNameTableList& list = *window->GetList(1);

  for (const auto& [host, last] : {std::pair<const char*, UInt8>{"www.example.org", 10}, {"mail.example.org", 11}}) {
    Deliver(resolver, host, {192, 0, 2, last});
  }
  // Names are learned at idle time, so the list is checked only after running until both rows
  // appear.
  EXPECT_TRUE(RunUntil([&] { return list.GetCount() == 2; }));
  // Sorted by name, mail comes before www; row 2 is www, whose column 3 shows its address.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"mail.example.org", "www.example.org"}));
  EXPECT_EQ(list.GetTableCellString(2, 3), "192.0.2.10");
}

// Learned names in the group for learned names, edited through the window: the new
// address replaces the learned one, in its group, also when another learned entry had
// that address (the entry dialog replaces an entry with the same address).
TEST_F(NameDialogsTest, EditingALearnedEntrysAddressReplacesIt) {
  // AddGroup returns the new group's number, which becomes the passive group.
  const UInt32 learnedGroup = table->GetAddressSubTable()->AddGroup("Learned");
  table->SetPassiveGroup(true, UInt8(learnedGroup));
  table->SetSilentResolverActive(true);
  CSilentResolver resolver(table.get(), true);
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  CNameTableList& list = *window->GetList(1);
  Deliver(resolver, "www.example.org", {192, 0, 2, 10});
  Deliver(resolver, "mail.example.org", {192, 0, 2, 11});
  // Waits until the second address is learned, then expands the group so both entries become rows.
  ASSERT_TRUE(RunUntil([&] { return IndexOf(IPSpec(192, 0, 2, 11)) != 0; }));
  list.ObeyCommand(CTreeListView::cmd_ExpandAll, nullptr);
  ASSERT_TRUE(RunUntil([&] { return list.GetCount() == 3; })) << "the group and its two entries";

  // The row whose first-column text matches the name, or 0 when there is none.
  auto rowOf = [&](const std::string& inName) {
    for (SInt32 row = 1; row <= list.GetCount(); ++row) {
      if (list.GetTableCellString(row, 1) == inName) return row;
    }
    return SInt32(0);
  };
  auto edit = [&](const std::string& inName, const std::string& inAddress) {
    list.UnselectAllCells();
    list.SelectCell(rowOf(inName));
    // The script sets the address field and confirms; the Edit button opens the entry dialog for
    // the selected row.
    DialogScript script({{UNameDialogs::kEntryDialog, [=](LWindow& w) { SetText(w, 4, inAddress); }, 1}});
    ClickThrough(*window, CNameTableWindow::kEditButton, script);
  };
  auto entryAt = [&](const CMediaSpec& inSpec) {
    SNameTableEntry entry{};
    table->GetAddressSubTable()->IndexToEntry(IndexOf(inSpec), entry);
    return entry;
  };

  edit("www.example.org", "192.0.2.20");
  EXPECT_EQ(IndexOf(IPSpec(192, 0, 2, 10)), 0) << "the learned address is gone";
  EXPECT_STREQ(entryAt(IPSpec(192, 0, 2, 20)).fName, "www.example.org");
  EXPECT_EQ(entryAt(IPSpec(192, 0, 2, 20)).fGroup, learnedGroup);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Learned", "mail.example.org", "www.example.org"}));

  edit("www.example.org", "192.0.2.11");
  EXPECT_EQ(IndexOf(IPSpec(192, 0, 2, 20)), 0);
  EXPECT_STREQ(entryAt(IPSpec(192, 0, 2, 11)).fName, "www.example.org") << "it took the other's address";
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Learned", "www.example.org"}));
}

}  // namespace
}  // namespace namewin
