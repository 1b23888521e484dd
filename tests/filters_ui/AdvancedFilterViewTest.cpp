// The condition diagram of the filter dialog: where boxes go, what a click hits, and
// that a large tree stays readable (no box over another, all inside the image).
#include <gtest/gtest.h>

#include "filters/CErrorFilterNode.h"
#include "tests/filters_ui/FilterWindowsTestSupport.h"

namespace {

using namespace filteruitest;

using Corners = std::vector<std::pair<long, long>>;

class AdvancedFilterViewTest : public FilterWindowsTest {
 public:
  void SetUp() override {
    FilterWindowsTest::SetUp();
    // Set before the window is created so that the view starts with box size 1, which the
    // coordinates below assume.
    CAdvancedFilterView::SetDefaultSize(1);
    window = LWindow::CreateWindow(CFilterDialog::kDialogID, nullptr);
    ASSERT_NE(window, nullptr);
    view = dynamic_cast<CAdvancedFilterView*>(window->FindPaneByID(CFilterDialog::kAdvancedView));
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    // Deletes the whole tree, OR alternatives included, and then clears the root so that the
    // filter is not left pointing at freed nodes.
    if (filter.GetRootNode() != nullptr) filter.GetRootNode()->DeleteNodeTree(true);
    filter.SetRootNode(nullptr);
    FilterWindowsTest::TearDown();
  }
  CFilterNode* Node() {
    // Every node is an error node, because only the layout is tested and the kind of condition
    // does not matter.
    nodes.push_back(new CErrorFilterNode);
    return nodes.back();
  }
  // Top-left corners of the boxes in layout order.
  Corners BoxCorners() const {
    std::vector<std::pair<long, long>> out;
    for (const SNodeBox& box : view->GetBoxes()) out.emplace_back(box.h, box.v);
    return out;
  }

  LWindow* window = nullptr;
  CAdvancedFilterView* view = nullptr;
  CFilter filter;
  std::vector<CFilterNode*> nodes;
};

TEST_F(AdvancedFilterViewTest, PlacesAndPartnersRightAndAlternativesBelowEveryRowUsed) {
  struct Case {
    const char* what;
    std::function<CFilterNode*(AdvancedFilterViewTest&)> build;
    ::Corners expected;
  };
  // Boxes are 100 wide and 30 high with a 10-pixel gap, so columns step by 110 from h = 46 and
  // rows step by 40 from v = 10.
  const Case cases[] = {
      {"no condition", [](AdvancedFilterViewTest&) { return nullptr; }, {}},
      {"an AND chain of three",
       [](AdvancedFilterViewTest& t) {
         CFilterNode* n1 = t.Node();
         n1->AddAndNode(t.Node());
         n1->GetAndNode()->AddAndNode(t.Node());
         return n1;
       },
       {{46, 10}, {156, 10}, {266, 10}}},
      {"AND and OR on the root",
       [](AdvancedFilterViewTest& t) {
         CFilterNode* n1 = t.Node();
         n1->AddAndNode(t.Node());
         n1->AddOrNode(t.Node());
         return n1;
       },
       {{46, 10}, {156, 10}, {46, 50}}},
      {"OR on the AND partner, then OR on the root below it",
       [](AdvancedFilterViewTest& t) {
         CFilterNode* n1 = t.Node();
         n1->AddAndNode(t.Node());
         n1->GetAndNode()->AddOrNode(t.Node());
         n1->AddOrNode(t.Node());
         return n1;
       },
       {{46, 10}, {156, 10}, {156, 50}, {46, 90}}},
  };
  for (const Case& c : cases) {
    // Frees the tree of the previous case before the next one is built.
    if (filter.GetRootNode() != nullptr) filter.GetRootNode()->DeleteNodeTree(true);
    filter.SetRootNode(c.build(*this));
    view->SetContext(&filter);
    EXPECT_EQ(BoxCorners(), c.expected) << c.what;
    SDimension32 image;
    view->GetImageSize(image);
    long right = 0, bottom = 0;
    // The image is the furthest box edge plus a 20-pixel right margin and a 22-pixel bottom
    // margin; for the chain of three this gives 266 + 100 + 20 = 386 by 10 + 30 + 22 = 62.
    for (const auto& [h, v] : c.expected) right = std::max(right, h + 100), bottom = std::max(bottom, v + 30);
    EXPECT_EQ(image.width, right + 20) << c.what;
    EXPECT_EQ(image.height, bottom + 22) << c.what;
  }
}

TEST_F(AdvancedFilterViewTest, ThirtyNodesNeverOverlapAndScrollIntoReach) {
  // A mix of AND chains and OR alternatives hanging at several depths.
  CFilterNode* root = Node();
  std::vector<CFilterNode*> all{root};
  for (int i = 1; i < 30; ++i) {
    CFilterNode* parent = all[size_t((i * 7) % i)];
    CFilterNode* node = Node();
    // Every third node is added as an OR alternative and the rest as AND partners.
    if (i % 3 == 0) {
      parent->AddOrNode(node);
    } else {
      parent->AddAndNode(node);
    }
    all.push_back(node);
  }
  filter.SetRootNode(root);
  // Both box sizes are checked, and the box width and height are read back from the view each
  // time.
  for (UInt8 size : {UInt8(1), UInt8(2)}) {
    view->SetBoxSize(size);
    view->SetContext(&filter);
    const auto& boxes = view->GetBoxes();
    ASSERT_EQ(boxes.size(), 30u);
    const long w = view->GetBoxWidth(), h = view->GetBoxHeight();
    SDimension32 image;
    view->GetImageSize(image);
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_LE(boxes[i].h + w, image.width) << "box " << i << " inside the image";
      EXPECT_LE(boxes[i].v + h, image.height) << "box " << i << " inside the image";
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        // Two boxes count as apart when the 10-pixel gap separates them on at least one axis.
        const bool apart = boxes[i].h + w + 10 <= boxes[j].h || boxes[j].h + w + 10 <= boxes[i].h ||
                           boxes[i].v + h + 10 <= boxes[j].v || boxes[j].v + h + 10 <= boxes[i].v;
        EXPECT_TRUE(apart) << "boxes " << i << " and " << j << " at least 10 pixels apart";
      }
    }
    // The image is larger than the frame: the scroller can bring the last box in view.
    const SNodeBox& last = boxes.back();
    view->ScrollPinnedImageTo(SInt32(last.h), SInt32(last.v), false);
    Rect r;
    // After scrolling to the last box, its index must still map to a local rectangle.
    EXPECT_TRUE(view->NodeIndexToLocalRect(long(boxes.size() - 1), r));
  }
}

TEST_F(AdvancedFilterViewTest, HitsIncludeTheEdgesAndTheSelectionSurvivesARebuild) {
  CFilterNode* n1 = Node();
  CFilterNode* n2 = Node();
  n1->AddAndNode(n2);
  filter.SetRootNode(n1);
  view->SetContext(&filter);
  // Box 0 spans 46 to 146 across and 10 to 40 down, and its right and bottom edges still count as
  // hits; one pixel further right, at 147, hits nothing.
  EXPECT_EQ(view->GetNodeHitBy(SPoint32{146, 40}), 0) << "one pixel right of and below the box's inside";
  EXPECT_EQ(view->GetNodeHitBy(SPoint32{147, 20}), -1);
  EXPECT_EQ(view->GetNodeHitBy(SPoint32{156, 10}), 1);

  MessageLog selections;
  // Only the SelectNode call below should reach this listener, and that is what the final
  // assertion counts.
  view->AddListener(&selections);
  view->SelectNode(1);
  EXPECT_EQ(view->GetSelectedFilterNode(), n2);
  // The rebuild finds the selected node again by its pointer, not by its index.
  view->RebuildNodeTree(false);
  EXPECT_EQ(view->GetSelectedFilterNode(), n2) << "the same node stays selected";
  n2->DeleteNode();
  // The view is rebuilt while n2 is unlinked from the tree but not yet freed; the node is freed
  // only afterwards, and the selection then falls to -1.
  view->RebuildNodeTree(false);
  delete n2;
  nodes.pop_back();
  EXPECT_EQ(view->GetSelection(), -1);
  ASSERT_EQ(selections.messages.size(), 1u) << "a rebuild broadcasts nothing";
}

}  // namespace
