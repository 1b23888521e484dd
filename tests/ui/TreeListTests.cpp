// Tree lists: item linking and deletion, the visible rows rebuilt from the tree with
// the selection carried by the items, disclosure triangles opened and closed by clicks
// and arrow keys through the event loop, the expand and collapse commands, sorting the
// tree chain by chain, and tree tables whose columns come from a description vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>

#include "platform/powerplant/LException.h"
#include "tests/ui/TableViewTestSupport.h"
#include "ui/CTreeListArray.h"
#include "ui/TItemPool.h"

namespace tabletest {
namespace {

using Names = std::vector<std::string>;

// ---- Items ----

struct CountedItem : CTreeListItem {
  static inline int alive = 0;
  CountedItem() { ++alive; }
  ~CountedItem() override { --alive; }
};

Names Chain(CTreeListItem* inHead) {
  Names names;
  for (CTreeListItem* i = inHead; i != nullptr; i = i->GetSibling()) names.push_back(static_cast<NamedItem*>(i)->name);
  return names;
}

TEST(TreeListItem, LinkingPlacesItemsAndSetsParentAndDepth) {
  NamedItem root("root"), a("a"), b("b"), c("c"), d("d"), e("e");
  root.AddChild(&a);
  root.AddChild(&b);
  root.AddFirstChild(&c);  // second place when there is a first child
  EXPECT_EQ(Chain(root.GetChild()), (Names{"a", "c", "b"}));
  EXPECT_EQ(c.GetParent(), &root);
  EXPECT_EQ(c.GetDepth(), 1);
  EXPECT_EQ(b.GetPrevSibling(), &c);
  a.AddChild(&d);
  EXPECT_EQ(d.GetDepth(), 2);
  root.AddFirstSibling(&e);  // right after the root, which stays the head
  EXPECT_EQ(Chain(&root), (Names{"root", "e"}));
  EXPECT_EQ(e.GetParent(), nullptr);

  // Null arguments add nothing.
  root.AddChild(nullptr);
  root.AddSibling(nullptr);
  EXPECT_EQ(Chain(&root), (Names{"root", "e"}));

  // An item going away unlinks itself; its first-child place passes to its sibling.
  {
    NamedItem f("f");
    root.AddFirstChild(&f);
    EXPECT_EQ(Chain(root.GetChild()), (Names{"a", "f", "c", "b"}));
  }
  EXPECT_EQ(Chain(root.GetChild()), (Names{"a", "c", "b"}));
  NamedItem parent("parent"), second("second");
  {
    NamedItem first("first");
    parent.AddChild(&first);
    parent.AddChild(&second);
  }
  EXPECT_EQ(parent.GetChild(), &second);
  EXPECT_EQ(second.GetPrevSibling(), nullptr);
}

TEST(TreeListItem, DeletingAGenerationTakesSiblingsBothWaysAndAllBelow) {
  CountedItem::alive = 0;
  auto* first = new CountedItem;
  auto* middle = new CountedItem;
  first->AddSibling(middle);
  first->AddSibling(new CountedItem);
  middle->AddChild(new CountedItem);
  middle->GetChild()->AddChild(new CountedItem);
  middle->AddChild(new CountedItem);
  ASSERT_EQ(CountedItem::alive, 6);
  CTreeListItem::DeleteGeneration(middle);
  EXPECT_EQ(CountedItem::alive, 0);

  auto* parent = new CountedItem;
  parent->AddChild(new CountedItem);
  parent->GetChild()->AddChild(new CountedItem);
  parent->AddChild(new CountedItem);
  CTreeListItem::Delete(parent);
  EXPECT_EQ(CountedItem::alive, 0);
  CTreeListItem::Delete(nullptr);
}

// Appending stays as quick at 100,000 items as at 1,000, for children and for the top
// chain (from its head, or from the item added last), whatever was linked before.
TEST(TreeListItem, AppendingTakesTheSameTimeAtAnyLength) {
  using Clock = std::chrono::steady_clock;
  enum class Way { kChild, kHeadSibling, kLastSibling };
  constexpr size_t kBatch = 1000;
  for (Way way : {Way::kChild, Way::kHeadSibling, Way::kLastSibling}) {
    CountedItem parent;
    CountedItem head;
    CTreeListItem* lastAdded = &head;
    std::vector<std::unique_ptr<CountedItem>> items;
    items.reserve(101000 + 16 * kBatch);
    auto append = [&](size_t n) {
      for (size_t i = 0; i < n; ++i) {
        items.push_back(std::make_unique<CountedItem>());
      }
      const auto start = Clock::now();
      for (size_t i = items.size() - n; i < items.size(); ++i) {
        CTreeListItem* item = items[i].get();
        if (way == Way::kChild) {
          parent.AddChild(item);
        } else if (way == Way::kHeadSibling) {
          head.AddSibling(item);
        } else {
          lastAdded->AddSibling(item);
          lastAdded = item;
        }
      }
      return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // Batches of appends after the first 1,000 and after the first 100,000 items, each
    // undone again by deleting the last items; the median of each set of batches.
    auto batches = [&](size_t inLength) {
      std::vector<double> times;
      append(inLength - items.size());
      for (int k = 0; k < 15; ++k) {
        times.push_back(append(kBatch));
        items.resize(inLength);
        lastAdded = items.back().get();
      }
      std::sort(times.begin(), times.end());
      return times[times.size() / 2];
    };
    const double early = batches(1000);
    const double late = batches(100000);
    EXPECT_LE(late, 2.0 * early + 20e-6) << "way " << int(way) << ": " << early * 1e6 << " us a batch at 1,000, "
                                         << late * 1e6 << " us at 100,000";
    EXPECT_EQ(way == Way::kChild ? parent.GetLastChild() : head.GetLastSibling(), items.back().get());
    items.clear();
  }
}

// A tree worked on by every kind of step (items added first or last, from any member of a
// chain, deleted anywhere, moved, chains re-sorted and relinked from outside) against a
// model of it: after each step every chain holds the model's items in order with links
// both ways, and its last item is the one the item links report.
TEST(TreeListItem, LastItemsStayRightThroughEveryChange) {
  CTreeListArray storage(nullptr);
  storage.SetComparator(new NameComparator, true);
  std::mt19937 random(5);
  struct Parent {
    CTreeListItem* item;                 // null: the top chain
    std::vector<NamedItem*> children;    // the model
  };
  NamedItem topHead("top");  // never goes: the top chain's head
  std::vector<Parent> parents{{nullptr, {&topHead}}};
  std::vector<std::unique_ptr<NamedItem>> owned;
  auto pick = [&](size_t n) { return size_t(random() % n); };
  auto fresh = [&]() {
    owned.push_back(std::make_unique<NamedItem>(std::to_string(random() % 1000)));
    return owned.back().get();
  };
  auto erase = [](std::vector<NamedItem*>& v, NamedItem* item) { v.erase(std::find(v.begin(), v.end(), item)); };
  for (int p = 0; p < 3; ++p) {
    NamedItem* item = fresh();
    topHead.AddSibling(item);
    parents[0].children.push_back(item);
    parents.push_back({item, {}});
  }
  auto check = [&](int step) {
    for (const Parent& parent : parents) {
      CTreeListItem* head = parent.item != nullptr ? parent.item->GetChild() : &topHead;
      std::vector<NamedItem*> chain;
      CTreeListItem* previous = nullptr;
      for (CTreeListItem* i = head; i != nullptr; i = i->GetSibling()) {
        ASSERT_EQ(i->GetPrevSibling(), previous) << step;
        ASSERT_EQ(i->GetParent(), parent.item) << step;
        chain.push_back(static_cast<NamedItem*>(i));
        previous = i;
      }
      ASSERT_EQ(chain, parent.children) << step;
      CTreeListItem* last = parent.children.empty() ? nullptr : parent.children.back();
      if (parent.item != nullptr) {
        ASSERT_EQ(parent.item->GetLastChild(), last) << step;
      } else {
        ASSERT_EQ(topHead.GetLastSibling(), last) << step;
      }
    }
  };
  for (int step = 0; step < 3000; ++step) {
    Parent& parent = parents[pick(parents.size())];
    std::vector<NamedItem*>& model = parent.children;
    const bool top = parent.item == nullptr;
    switch (pick(7)) {
      case 0: {  // appended, through the parent or from any member
        NamedItem* item = fresh();
        if (!top && (model.empty() || pick(2) == 0)) {
          parent.item->AddChild(item);
        } else if (!model.empty()) {
          model[pick(model.size())]->AddSibling(item);
        } else {
          break;
        }
        model.push_back(item);
        break;
      }
      case 1: {  // put right after a member, or second under the parent
        if (model.empty()) break;
        NamedItem* item = fresh();
        const size_t at = top ? pick(model.size()) : 0;
        top ? model[at]->AddFirstSibling(item) : parent.item->AddFirstChild(item);
        model.insert(model.begin() + long(at) + 1, item);
        break;
      }
      case 2: {  // a leaf deleted, the top head kept
        if (model.size() < (top ? 2u : 1u)) break;
        NamedItem* item = model[top ? 1 + pick(model.size() - 1) : pick(model.size())];
        if (item->GetChild() != nullptr) break;
        if (std::any_of(parents.begin(), parents.end(), [&](const Parent& p) { return p.item == item; })) break;
        erase(model, item);
        owned.erase(std::find_if(owned.begin(), owned.end(), [&](const auto& o) { return o.get() == item; }));
        break;
      }
      case 3: {  // a child chain sorted and relinked
        if (top || model.empty()) break;
        CTreeListItem* head = parent.item->GetChild();
        storage.DoSortShallowQuick(head);
        parent.item->SetChild(head);
        std::stable_sort(model.begin(), model.end(), [](NamedItem* a, NamedItem* b) { return a->name < b->name; });
        break;
      }
      case 4: {  // a leaf moved by hand to the end of another parent's chain
        if (top || model.empty()) break;
        Parent& to = parents[1 + pick(parents.size() - 1)];
        NamedItem* item = model[pick(model.size())];
        if (item->GetChild() != nullptr || &to == &parent || to.item == item) break;
        CTreeListItem* before = item->GetPrevSibling();
        CTreeListItem* after = item->GetSibling();
        before != nullptr ? before->SetSibling(after) : parent.item->SetChild(after);
        if (after != nullptr) after->SetPrevSibling(before);
        item->SetParent(nullptr);
        item->SetPrevSibling(nullptr);
        item->SetSibling(nullptr);
        erase(model, item);
        to.item->AddChild(item);
        to.children.push_back(item);
        break;
      }
      case 5: {  // the top chain's tail taken out by hand and appended again
        if (!top || model.size() < 2) break;
        NamedItem* item = model[1 + pick(model.size() - 1)];
        if (item->GetChild() != nullptr) break;
        item->GetPrevSibling()->SetSibling(item->GetSibling());
        if (item->GetSibling() != nullptr) item->GetSibling()->SetPrevSibling(item->GetPrevSibling());
        item->SetPrevSibling(nullptr);
        item->SetSibling(nullptr);
        erase(model, item);
        topHead.AddSibling(item);
        model.push_back(item);
        break;
      }
      default: {  // a new parent with children of its own
        NamedItem* item = fresh();
        if (top) break;
        parent.item->AddChild(item);
        model.push_back(item);
        parents.push_back({item, {}});
        break;
      }
    }
    check(step);
    if (HasFatalFailure()) return;
  }
  // Children go before their parents: the model's parents from the last made on.
  for (auto p = parents.rbegin(); p != parents.rend(); ++p) {
    for (NamedItem* item : p->children) {
      if (item != &topHead) item->SetParent(nullptr);
    }
  }
  for (auto& item : owned) {
    item->SetPrevSibling(nullptr);
    item->SetSibling(nullptr);
    item->SetChild(nullptr);
  }
  topHead.SetSibling(nullptr);
  storage.SetComparator(nullptr, false);
}

// ---- Sorting chains ----

// Rows taken from the pool across small blocks and whole huge pages never overlap; freed
// slots are taken again first, and with none taken the blocks go back.
TEST(TItemPool, SlotsNeverOverlapAndFreedOnesComeBackFirst) {
  TItemPool<112, 8> pool;
  std::vector<UInt32*> slots;
  for (UInt32 i = 0; i < 50000; ++i) {  // about three huge pages
    auto* slot = static_cast<UInt32*>(pool.Take());
    std::fill(slot, slot + 28, i);
    slots.push_back(slot);
  }
  for (UInt32 i = 0; i < slots.size(); ++i) {
    ASSERT_EQ(std::count(slots[i], slots[i] + 28, i), 28) << "slot " << i << " was written over";
  }
  std::vector<UInt32*> freed;
  for (std::size_t i = 0; i < slots.size(); i += 3) {
    pool.Give(slots[i]);
    freed.push_back(slots[i]);
  }
  std::sort(freed.begin(), freed.end());
  for (std::size_t i = 0; i < freed.size(); ++i) {
    auto* again = static_cast<UInt32*>(pool.Take());
    ASSERT_TRUE(std::binary_search(freed.begin(), freed.end(), again)) << "a freed slot is reused first";
  }
  EXPECT_EQ(pool.Live(), slots.size());
  for (UInt32* slot : slots) pool.Give(slot);
  EXPECT_EQ(pool.Live(), 0u);
  void* fresh = pool.Take();  // from a new first block
  EXPECT_NE(fresh, nullptr);
  pool.Give(fresh);
}

TEST(TreeListArray, ChainsOfEverySizeSortAndRelinkWholly) {
  CTreeListArray storage(nullptr);
  std::mt19937 random(7);
  for (int n = 0; n <= 40; ++n) {
    for (bool heap : {false, true}) {
      NamedItem parent("parent");  // outlives its children
      std::vector<std::unique_ptr<NamedItem>> items;
      for (int i = 0; i < n; ++i) {
        items.push_back(std::make_unique<NamedItem>(std::string(1, char('a' + random() % 12))));
        parent.AddChild(items.back().get());
      }
      CTreeListItem* head = parent.GetChild();
      storage.DoSortShallowQuick(head);
      EXPECT_EQ(head, parent.GetChild()) << "without a comparator nothing moves";
      storage.SetComparator(new NameComparator, true);
      heap ? storage.DoSortShallow(head) : storage.DoSortShallowQuick(head);
      Names expected;
      for (const auto& item : items) expected.push_back(item->name);
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(Chain(head), expected) << n << (heap ? " heap" : " quick");
      // Links both ways, the head without a previous item.
      CTreeListItem* previous = nullptr;
      for (CTreeListItem* i = head; i != nullptr; i = i->GetSibling()) {
        ASSERT_EQ(i->GetPrevSibling(), previous) << n;
        previous = i;
      }
      storage.SetComparator(nullptr, false);
      parent.SetChild(nullptr);  // the items unlink among themselves
    }
  }
}

// ---- The view ----

TEST_F(TableTest, TriangleClicksOpenAndCloseItems) {
  EXPECT_EQ(tree->Names(), (Names{"zeta", "alpha", "mid"}));
  // Top-level triangles span local x 16..31 (indent 24 past the 12-pixel margin).
  Click(RowPoint(*tree, 1, 24));
  EXPECT_EQ(tree->Names(), (Names{"zeta", "a", "b", "c", "alpha", "mid"}));
  EXPECT_TRUE(Selected(*tree).empty()) << "the triangle takes the click";
  Click(RowPoint(*tree, 3, 30));  // "b", one level down
  EXPECT_EQ(tree->Names(), (Names{"zeta", "a", "b", "b2", "b1", "c", "alpha", "mid"}));
  Click(RowPoint(*tree, 1, 24));
  EXPECT_EQ(tree->Names(), (Names{"zeta", "alpha", "mid"}));
  Click(RowPoint(*tree, 1, 24));
  EXPECT_EQ(tree->Names().size(), 8u) << "\"b\" stays open inside a closed parent";

  // A leaf's triangle place takes the click too; beside it the row is selected.
  Click(RowPoint(*tree, 2, 30));
  EXPECT_TRUE(Selected(*tree).empty());
  Click(RowPoint(*tree, 7, 100));
  EXPECT_EQ(Selected(*tree), std::vector<SInt32>{7});
  // The selected rows follow their items when rows close and open above them.
  Click(RowPoint(*tree, 1, 24));
  EXPECT_EQ(Selected(*tree), std::vector<SInt32>{2});
  Click(RowPoint(*tree, 1, 24));
  EXPECT_EQ(Selected(*tree), std::vector<SInt32>{7});
  EXPECT_EQ(tree->NameAt(7), "alpha");
}

TEST_F(TableTest, OptionClickOpensTheWholeSubtree) {
  Click(RowPoint(*tree, 1, 24), optionKey);
  EXPECT_EQ(tree->Names(), (Names{"zeta", "a", "b", "b2", "b1", "c", "alpha", "mid"}));
  Click(RowPoint(*tree, 1, 24), optionKey);
  Click(RowPoint(*tree, 1, 24));
  EXPECT_EQ(tree->Names(), (Names{"zeta", "a", "b", "c", "alpha", "mid"})) << "option-close closed \"b\" too";
}

TEST_F(TableTest, ArrowKeysOpenAndCloseTheSelectedItems) {
  Click(RowPoint(*tree, 2, 100));              // alpha
  Click(RowPoint(*tree, 3, 100), cmdKey);      // and mid (a leaf)
  Key(0x1D);                                   // right
  EXPECT_EQ(tree->Names(), (Names{"zeta", "alpha", "x", "mid"}));
  EXPECT_EQ(Selected(*tree), (std::vector<SInt32>{2, 4})) << "alpha and mid stay selected";
  Click(RowPoint(*tree, 1, 100), cmdKey);      // zeta too
  Key(0x1D, optionKey);
  EXPECT_EQ(tree->Names(), (Names{"zeta", "a", "b", "b2", "b1", "c", "alpha", "x", "mid"}));
  EXPECT_EQ(Selected(*tree), (std::vector<SInt32>{1, 7, 9}));
  Key(0x1C);  // left: both close
  EXPECT_EQ(tree->Names(), (Names{"zeta", "alpha", "mid"}));
  EXPECT_EQ(Selected(*tree), (std::vector<SInt32>{1, 2, 3}));

  // Only leaves selected: the arrows do what a list does with them (nothing here).
  Click(RowPoint(*tree, 3, 100));
  Key(0x1D);
  EXPECT_EQ(tree->Names().size(), 3u);
  EXPECT_EQ(Selected(*tree), std::vector<SInt32>{3});
}

TEST_F(TableTest, ClosingAParentDropsItsHiddenRowsFromTheSelection) {
  Click(RowPoint(*tree, 1, 24));
  Click(RowPoint(*tree, 2, 100));          // "a"
  Click(RowPoint(*tree, 6, 100), cmdKey);  // "mid"
  Click(RowPoint(*tree, 1, 24));
  EXPECT_EQ(Selected(*tree), std::vector<SInt32>{3}) << "only the visible \"mid\"";
  EXPECT_EQ(tree->GetSelectedCellCount(), 1);
}

TEST_F(TableTest, ExpandAndCollapseAllCommands) {
  Boolean enabled = false, usesMark = false;
  UInt16 mark = 0;
  Str255 name = {0};
  tree->FindCommandStatus(CTreeListView::cmd_ExpandAll, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  tree->ObeyCommand(CTreeListView::cmd_ExpandAll, nullptr);
  EXPECT_EQ(tree->Names(), (Names{"zeta", "a", "b", "b2", "b1", "c", "alpha", "x", "mid"}));
  tree->ObeyCommand(CTreeListView::cmd_CollapseAll, nullptr);
  EXPECT_EQ(tree->Names(), (Names{"zeta", "alpha", "mid"}));
  tree->ObeyCommand(CTreeListView::cmd_ExpandAll, nullptr);
  EXPECT_EQ(tree->Names().size(), 9u) << "collapse all closed every level";

  CTreeListItem* root = tree->GetRootItem();
  tree->SetRootItem(nullptr);
  tree->BuildVisibleList(1);
  EXPECT_EQ(tree->GetCount(), 0);
  tree->FindCommandStatus(CTreeListView::cmd_CollapseAll, enabled, usesMark, mark, name);
  EXPECT_FALSE(enabled);
  tree->SetRootItem(root);
}

TEST_F(TableTest, SortingSortsEveryLevelOnceUntilTheRowsChange) {
  Click(RowPoint(*tree, 2, 100));  // alpha selected
  tree->ObeyCommand(CTreeListView::cmd_ExpandAll, nullptr);
  tree->InvalidateSort();
  tree->Sort();
  EXPECT_EQ(tree->Names(), (Names{"alpha", "x", "mid", "zeta", "a", "b", "b1", "b2", "c"}));
  EXPECT_EQ(tree->NameAt(Selected(*tree).at(0)), "alpha") << "the selection stays with its item";
  EXPECT_EQ(static_cast<NamedItem*>(tree->GetRootItem())->name, "alpha");

  auto* comparator = static_cast<NameComparator*>(tree->GetListStorage()->GetComparator());
  comparator->calls = 0;
  tree->Sort();
  EXPECT_EQ(comparator->calls, 0) << "already sorted";
  tree->InvalidateSort();
  tree->Sort();
  EXPECT_GT(comparator->calls, 0);
}

TEST_F(TableTest, AnOrderWorkedOutBeforehandRelinksEveryLevel) {
  tree->ObeyCommand(CTreeListView::cmd_ExpandAll, nullptr);
  Click(RowPoint(*tree, 5, 100));          // "b1", two levels down
  Click(RowPoint(*tree, 9, 100), cmdKey);  // "mid", at the top
  std::vector<CTreeListItem*> all;
  for (SInt32 row = 1; row <= tree->GetCount(); ++row) all.push_back(tree->GetItem(row));
  // Names descending: each chain comes out reversed, whatever level it is on.
  std::sort(all.begin(), all.end(),
            [](CTreeListItem* a, CTreeListItem* b) { return static_cast<NamedItem*>(a)->name > static_cast<NamedItem*>(b)->name; });
  auto* storage = dynamic_cast<CTreeListArray*>(tree->GetListStorage());
  ASSERT_NE(storage, nullptr);
  storage->InvalidateSort();
  storage->ApplyOrder(all);
  EXPECT_TRUE(storage->IsSorted());
  tree->BuildVisibleList(1);
  EXPECT_EQ(tree->Names(), (Names{"zeta", "c", "b", "b2", "b1", "a", "mid", "alpha", "x"}));
  EXPECT_EQ(static_cast<NamedItem*>(tree->GetRootItem())->name, "zeta");
  EXPECT_EQ(Selected(*tree), (std::vector<SInt32>{5, 7})) << "the selection stays with b1 and mid";
  // Links both ways on every level; each head is its parent's first child.
  std::vector<CTreeListItem*> heads{tree->GetRootItem()};
  for (CTreeListItem* item : all) {
    if (item->GetChild() != nullptr) heads.push_back(item->GetChild());
  }
  for (CTreeListItem* head : heads) {
    EXPECT_EQ(head->GetPrevSibling(), nullptr);
    if (head->GetParent() != nullptr) {
      EXPECT_EQ(head->GetParent()->GetChild(), head);
    }
    for (CTreeListItem* i = head; i->GetSibling() != nullptr; i = i->GetSibling()) {
      EXPECT_EQ(i->GetSibling()->GetPrevSibling(), i);
      EXPECT_EQ(i->GetSibling()->GetParent(), head->GetParent());
    }
  }
}

// The same order given depth first: relinked without a lookup per item, and the rows built
// from the array rather than by a walk, with the walk's rows, selection and links.
TEST_F(TableTest, ADepthFirstOrderGivesTheRowsOfAWalk) {
  tree->ObeyCommand(CTreeListView::cmd_ExpandAll, nullptr);
  Click(RowPoint(*tree, 2, 100));          // "a"
  Click(RowPoint(*tree, 9, 100), cmdKey);  // "mid"
  std::vector<CTreeListItem*> all;
  for (SInt32 row = 1; row <= tree->GetCount(); ++row) all.push_back(tree->GetItem(row));
  CTreeListItem* alpha = nullptr;
  for (CTreeListItem* item : all) {
    if (static_cast<NamedItem*>(item)->name == "alpha") alpha = item;
  }
  ASSERT_NE(alpha, nullptr);
  alpha->ClearFlag(CTreeListItem::kExpanded);  // "x" hidden
  const auto byName = [](bool inDescending) {
    return [inDescending](CTreeListItem* a, CTreeListItem* b) {
      const std::string& nameA = static_cast<NamedItem*>(a)->name;
      const std::string& nameB = static_cast<NamedItem*>(b)->name;
      return inDescending ? nameA > nameB : nameA < nameB;
    };
  };
  auto* storage = dynamic_cast<CTreeListArray*>(tree->GetListStorage());
  ASSERT_NE(storage, nullptr);
  // The walk's rows for names descending.
  std::sort(all.begin(), all.end(), byName(true));
  storage->ApplyOrder(all);
  tree->BuildVisibleList(1);
  const Names walked = tree->Names();
  const std::vector<SInt32> walkedSelection = Selected(*tree);
  EXPECT_EQ(walked, (Names{"zeta", "c", "b", "b2", "b1", "a", "mid", "alpha"}));

  // Scrambled (names ascending), then the descending order depth first.
  std::sort(all.begin(), all.end(), byName(false));
  storage->ApplyOrder(all);
  tree->BuildVisibleList(1);
  ASSERT_NE(tree->Names(), walked);
  std::vector<CTreeListItem*> depthFirst;
  const std::function<void(std::vector<CTreeListItem*>)> descend = [&](std::vector<CTreeListItem*> inChain) {
    std::sort(inChain.begin(), inChain.end(), byName(true));
    for (CTreeListItem* item : inChain) {
      depthFirst.push_back(item);
      std::vector<CTreeListItem*> children;
      for (CTreeListItem* c = item->GetChild(); c != nullptr; c = c->GetSibling()) children.push_back(c);
      descend(children);
    }
  };
  std::vector<CTreeListItem*> tops;
  for (CTreeListItem* t = tree->GetRootItem(); t != nullptr; t = t->GetSibling()) tops.push_back(t);
  descend(tops);
  ASSERT_EQ(depthFirst.size(), all.size());
  storage->InvalidateSort();
  storage->ApplyDepthFirstOrder(depthFirst);
  EXPECT_TRUE(storage->IsSorted());
  tree->BuildVisibleListFromOrder(depthFirst, 1);
  EXPECT_EQ(tree->Names(), walked);
  EXPECT_EQ(Selected(*tree), walkedSelection) << "the selection stays with a and mid";
  EXPECT_EQ(static_cast<NamedItem*>(tree->GetRootItem())->name, "zeta");
  tree->BuildVisibleList(1);
  EXPECT_EQ(tree->Names(), walked) << "the links give the same rows";
  for (CTreeListItem* item : all) {
    if (CTreeListItem* next = item->GetSibling()) {
      EXPECT_EQ(next->GetPrevSibling(), item);
      EXPECT_EQ(next->GetParent(), item->GetParent());
    }
    if (CTreeListItem* child = item->GetChild()) {
      EXPECT_EQ(child->GetPrevSibling(), nullptr);
    }
  }
  alpha->SetFlag(CTreeListItem::kExpanded);
}

// Items put in one at a time at their sorted places, under open and closed parents at
// every level, and items taken out again: after each step every chain is in order, the
// rows are those a rebuild from the tree gives, each row is found again by its item, and
// the selection stays with its items.
TEST_F(TableTest, ItemsPlacedAndTakenOneAtATimeKeepTheTreeSortedAndTheRows) {
  tree->ObeyCommand(CTreeListView::cmd_ExpandAll, nullptr);
  tree->ExpandOrCollapse(7);  // "alpha" closes: its chain is hidden
  ASSERT_EQ(tree->NameAt(8), "mid");
  tree->InvalidateSort();
  tree->Sort();
  auto* storage = dynamic_cast<CTreeListArray*>(tree->GetListStorage());
  ASSERT_NE(storage, nullptr);
  ASSERT_TRUE(storage->IsSorted());
  auto rowOf = [&](const std::string& inName) {
    for (SInt32 row = 1; row <= tree->GetCount(); ++row) {
      if (tree->NameAt(row) == inName) return row;
    }
    return SInt32(0);
  };
  tree->SelectCell(rowOf("mid"));
  tree->SelectCell(rowOf("b2"));
  const std::vector<std::string> chosen{"b2", "mid"};
  auto selectedNames = [&] {
    std::vector<std::string> names;
    for (SInt32 row : Selected(*tree)) names.push_back(tree->NameAt(row));
    std::sort(names.begin(), names.end());
    return names;
  };

  std::vector<CTreeListItem*> parents{nullptr};
  for (SInt32 row = 1; row <= tree->GetCount(); ++row) {
    if (tree->GetItem(row)->TestFlag(CTreeListItem::kHasChildren)) parents.push_back(tree->GetItem(row));
  }
  ASSERT_EQ(parents.size(), 4u) << "the top, zeta and b open, alpha closed";
  std::vector<CTreeListItem*> placed;
  std::mt19937 random(11);
  for (int step = 0; step < 120; ++step) {
    const bool take = !placed.empty() && random() % 3 == 0;
    if (take) {
      const size_t which = random() % placed.size();
      CTreeListItem* item = placed[which];
      placed.erase(placed.begin() + long(which));
      tree->UnlinkItem(item);
      EXPECT_EQ(item->GetParent(), nullptr);
      EXPECT_EQ(item->GetSibling(), nullptr);
      delete item;
    } else {
      // Names alike and apart, some equal to others.
      auto* item = new NamedItem(std::string(1, char('a' + random() % 26)) + std::to_string(random() % 4));
      ASSERT_TRUE(tree->InsertItemSorted(item, parents[random() % parents.size()])) << step;
      placed.push_back(item);
    }
    ASSERT_TRUE(storage->IsSorted()) << step;
    // Every chain in order, linked both ways.
    std::vector<CTreeListItem*> heads{tree->GetRootItem()};
    for (CTreeListItem* parent : parents) {
      if (parent != nullptr && parent->GetChild() != nullptr) heads.push_back(parent->GetChild());
    }
    for (CTreeListItem* head : heads) {
      ASSERT_EQ(head->GetPrevSibling(), nullptr) << step;
      for (CTreeListItem* i = head; i->GetSibling() != nullptr; i = i->GetSibling()) {
        ASSERT_EQ(i->GetSibling()->GetPrevSibling(), i) << step;
        ASSERT_EQ(i->GetSibling()->GetParent(), head->GetParent()) << step;
        ASSERT_LE(static_cast<NamedItem*>(i)->name, static_cast<NamedItem*>(i->GetSibling())->name) << step;
      }
    }
    const Names rows = tree->Names();
    for (SInt32 row = 1; row <= tree->GetCount(); ++row) {
      ASSERT_EQ(tree->VisibleRowOf(tree->GetItem(row)), row) << step;
    }
    ASSERT_EQ(selectedNames(), chosen) << step;
    tree->BuildVisibleList(1);
    ASSERT_EQ(tree->Names(), rows) << step << ": the rows are those of the tree";
    storage->MarkSorted();
  }
  CTreeListItem* alpha = tree->GetItem(rowOf("alpha"));
  int hidden = 0;
  for (CTreeListItem* item : placed) {
    if (item->GetParent() == alpha) {
      EXPECT_EQ(tree->VisibleRowOf(item), 0) << "under the closed alpha";
      ++hidden;
    }
  }
  EXPECT_GT(hidden, 0);

  // An unsorted tree takes no item: the caller links it and sorts.
  tree->InvalidateSort();
  NamedItem loose("loose");
  EXPECT_FALSE(tree->InsertItemSorted(&loose, nullptr));
  EXPECT_EQ(loose.GetParent(), nullptr);
  EXPECT_EQ(loose.GetPrevSibling(), nullptr);
  EXPECT_EQ(tree->VisibleRowOf(&loose), 0);
  for (CTreeListItem* item : placed) {
    tree->UnlinkItem(item);
    delete item;
  }
  EXPECT_EQ(tree->Names(), (Names{"alpha", "mid", "zeta", "a", "b", "b1", "b2", "c"}));
}

TEST_F(TableTest, TreeTableColumnsComeFromItsVector) {
  EXPECT_EQ(Order(*treeTable), (std::vector<UInt32>{}));
  treeTable->SetTableHeader(treeTableHeader);
  EXPECT_EQ(Order(*treeTable), (std::vector<UInt32>{1, 2, 3}));
  EXPECT_EQ(Width(*treeTable, 2), 80);
  EXPECT_EQ(treeTable->GetColumnDefaultInfo(3)->mJustification, -1);
  EXPECT_EQ(treeTable->GetIndentStep(), 10);
  EXPECT_THROW(treeTable->GetColumnDefaultInfo(4), std::range_error);
  EXPECT_THROW(treeTable->GetColumnDefaultInfo(0), std::range_error);
  EXPECT_THROW(treeTable->SetColumnInfoVector(&TestTreeTable::Columns()), std::runtime_error)
      << "too late once there is a header";
  EXPECT_THROW(treeTable->SetColumnInfoVector(nullptr), LException);
}

}  // namespace
}  // namespace tabletest
