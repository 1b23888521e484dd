// The history window's container: the stored default options (read, written by the
// options dialog's default button, short records refused), the messages of its
// controls, and the options dialog's apply and cancel.
#include "statviews/CHistoryView.h"

#include <map>
#include <stdexcept>

#include "platform/toolbox/MacMemory.h"
#include "stats/IStatPrefsStore.h"
#include "statviews/CHistoryBorderPane.h"
#include "statviews/CHistoryGraphView.h"
#include "tests/statviews/StatGraphsTestSupport.h"

namespace statgraphs {
namespace {

// A preferences store in memory; a missing block throws as the real one does.
class MemoryPrefs : public IStatPrefsStore {
 public:
  // Copies the stored bytes into a new handle of the same size. A missing (type, id) key throws,
  // which is how the view meets the case of no stored options.
  void ReadPreferences(OSType type, SInt16 id, Handle& out) override {
    const auto found = blocks.find({type, id});
    if (found == blocks.end()) throw std::runtime_error("resNotFound");
    out = NewHandle(Size(found->second.size()));
    std::copy(found->second.begin(), found->second.end(), reinterpret_cast<UInt8*>(*out));
  }
  // Copies the handle's whole contents, replacing any earlier block stored under the same key.
  void WritePreferences(OSType type, SInt16 id, Handle data) override {
    const auto* bytes = reinterpret_cast<const UInt8*>(*data);
    blocks[{type, id}] = std::vector<UInt8>(bytes, bytes + GetHandleSize(data));
  }
  std::vector<SInt16> GetPreferenceIDs(OSType) override { return {}; }
  void RemovePreferences(OSType type, SInt16 id) override { blocks.erase({type, id}); }
  std::map<std::pair<OSType, SInt16>, std::vector<UInt8>> blocks;
};

// The view takes a plain function as its preference source, so the fixture publishes its store
// through this pointer. The pointer is valid only between SetUp and TearDown.
MemoryPrefs* gPrefs = nullptr;
IStatPrefsStore* Prefs() { return gPrefs; }

class HistoryViewTest : public StatGraphsTest {
 protected:
  void SetUp() override {
    StatGraphsTest::SetUp();
    gPrefs = &prefs;
    CHistoryView::SetPrefsSource(&Prefs);
  }
  void TearDown() override {
    // The source is detached before the pointer is cleared, so no view reaches the store once the
    // fixture's prefs member goes away.
    CHistoryView::SetPrefsSource(nullptr);
    gPrefs = nullptr;
    StatGraphsTest::TearDown();
  }
  // Returns nullptr when window 6100 or its pane 800 cannot be found; otherwise the view is bound
  // to the fixture's context.
  CHistoryView* OpenView() {
    if (Open(6100) == nullptr) return nullptr;
    auto* view = Pane<CHistoryView>(800);
    if (view != nullptr) view->SetContext(context.get(), nullptr);
    return view;
  }
  // The message is a four-letter literal, which the five-char array reference enforces. Its value
  // travels by address, as control messages carry it.
  void Send(CHistoryView* inView, const char (&inMessage)[5], SInt32 inValue) {
    inView->ListenToMessage(FOUR_CHAR_CODE(inMessage), &inValue);
  }
  MemoryPrefs prefs;
};

// Layout traced from the checks: bytes 8 to 11 hold valueColor, high byte first (0x00123456 gives
// 00 12 .. 56), byte 20 holds graphStyle and byte 22 holds duration.
TEST(GraphOptions, TheStoredRecordIs24BigEndianBytes) {
  CHistoryView::SGraphOptions options;
  options.valueColor = 0x00123456;
  options.graphStyle = 3;
  options.duration = 4;
  const auto bytes = options.Encode();
  EXPECT_EQ(bytes[8], 0x00);
  EXPECT_EQ(bytes[9], 0x12);
  EXPECT_EQ(bytes[11], 0x56);
  EXPECT_EQ(bytes[20], 3);
  EXPECT_EQ(bytes[22], 4);
  CHistoryView::SGraphOptions back;
  ASSERT_TRUE(back.Decode(bytes.data(), bytes.size()));
  EXPECT_EQ(back, options);
  CHistoryView::SGraphOptions shortOne;
  // 23 bytes is one short of the record, so Decode fails before it changes any field.
  EXPECT_FALSE(shortOne.Decode(bytes.data(), 23));
  EXPECT_EQ(shortOne, CHistoryView::SGraphOptions{}) << "a short record leaves the defaults";
  auto bad = bytes;
  // Out-of-range values do not fail the decode. They fall back to style 1 and duration 0.
  bad[20] = 9;  // no such style
  bad[22] = 7;  // no such duration
  ASSERT_TRUE(back.Decode(bad.data(), bad.size()));
  EXPECT_EQ(back.graphStyle, 1);
  EXPECT_EQ(back.duration, 0);
}

// With no stored block, ReadPreferences throws and the view keeps SGraphOptions{}. That means
// bars, utilization, duration 0, and a percent-with-decimals title and flags.
TEST_F(HistoryViewTest, WithoutStoredOptionsTheDefaultsApply) {
  CHistoryView* view = OpenView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetOptions(), CHistoryView::SGraphOptions{});
  CHistoryGraphView* graph = view->GetGraphView();
  EXPECT_EQ(graph->GetGraphStyle(), CHistoryGraphView::kStyleBars);
  EXPECT_EQ(graph->GetGraphValueType(), CHistoryGraphView::kTypeUtilization);
  EXPECT_EQ(graph->GetDuration(), 0);
  Str255 title;
  view->GetBorderPane()->GetTitle(title);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Utilization (% of link speed)");
  EXPECT_TRUE(view->GetBorderPane()->TestFlag(CHistoryBorderPane::kFlagPercent | CHistoryBorderPane::kFlagDecimals));
  EXPECT_EQ(window->GetValueForPaneID(810), 1);
  EXPECT_EQ(window->GetValueForPaneID(811), 1);
  EXPECT_EQ(window->GetValueForPaneID(812), 1);
}

TEST_F(HistoryViewTest, ControlMessagesChangeTheOptionsOnce) {
  CHistoryView* view = OpenView();
  ASSERT_NE(view, nullptr);
  CHistoryGraphView* graph = view->GetGraphView();
  SHistorySample sample{1, 100};
  // One column is inserted so the test can tell when options are re-applied: re-applying empties
  // the strip.
  graph->InsertColumns(1, CHistoryGraphView::kLastColumn, &sample, 0, false);
  // A gInt value of 3 selects duration 2. The change empties the strip, and 1440 columns still
  // fit.
  Send(view, "gInt", 3);
  EXPECT_EQ(graph->GetDuration(), 2) << "15-second samples";
  EXPECT_EQ(graph->GetCount(), 0) << "a new duration re-reads the ring";
  EXPECT_EQ(graph->GetMaxColumns(), 1440);
  graph->InsertColumns(1, CHistoryGraphView::kLastColumn, &sample, 0, false);
  Send(view, "gInt", 3);
  EXPECT_EQ(graph->GetCount(), 1) << "the same duration again changes nothing";
  // Unlike gInt, which ignores a repeat of the current value, gBar re-applies whenever its value
  // is on, even when bars are already the style. A value of 0 is ignored.
  Send(view, "gBar", 0);
  EXPECT_EQ(graph->GetCount(), 1) << "a button switched off is ignored";
  Send(view, "gBar", 1);
  EXPECT_EQ(graph->GetCount(), 0) << "bars again still re-apply the options";
  Send(view, "gLin", 1);
  EXPECT_EQ(graph->GetGraphStyle(), CHistoryGraphView::kStyleLine);
  EXPECT_EQ(window->GetValueForPaneID(814), 1);
  // A value type of 3 drops the percent flag from the border; the 0 that follows is refused, so
  // the type stays 3.
  Send(view, "gTyp", 3);
  EXPECT_FALSE(view->GetBorderPane()->TestFlag(CHistoryBorderPane::kFlagPercent));
  Send(view, "gTyp", 0);
  EXPECT_EQ(view->GetOptions().valueType, 3) << "an unknown value type is refused";
}

TEST_F(HistoryViewTest, ApplyThenCancelRestoresAndDefaultStoresForTheNextWindow) {
  CHistoryView* view = OpenView();
  ASSERT_NE(view, nullptr);
  {
    // Line, Apply, then Cancel.
    uitest::Clicker clicker({CHistoryView::kLineRadio, 4, 2});
    view->DoGraphOptions();
    EXPECT_TRUE(clicker.Clicked());
  }
  // Cancel restores style 1 (bars) even after Apply, and nothing is written to the store.
  EXPECT_EQ(view->GetOptions().graphStyle, 1) << "cancel undoes what was applied";
  EXPECT_EQ(view->GetGraphView()->GetGraphStyle(), CHistoryGraphView::kStyleBars);
  EXPECT_TRUE(prefs.blocks.empty());
  {
    // Area, no borders, Make Default, then OK.
    uitest::Clicker clicker({CHistoryView::kAreaRadio, CHistoryView::kBordersCheckbox, 3, 1});
    view->DoGraphOptions();
  }
  EXPECT_EQ(view->GetOptions().graphStyle, 2);
  EXPECT_EQ(view->GetOptions().drawBorders, 0);
  // Make Default writes the 24-byte record under kPrefsType/kPrefsID: byte 20 holds style 2 (area)
  // and byte 23 holds drawBorders 0.
  const auto stored = prefs.blocks.find({CHistoryView::kPrefsType, CHistoryView::kPrefsID});
  ASSERT_NE(stored, prefs.blocks.end());
  ASSERT_EQ(stored->second.size(), 24u);
  EXPECT_EQ(stored->second[20], 2);
  EXPECT_EQ(stored->second[23], 0);

  // Every window is closed first, so the next OpenView builds a fresh view that reads the stored
  // default.
  CloseAllWindowsFirst();
  CHistoryView* next = OpenView();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetOptions().graphStyle, 2) << "a new window starts from the stored default";
  EXPECT_EQ(next->GetGraphView()->GetGraphStyle(), CHistoryGraphView::kStyleArea);
}

}  // namespace
}  // namespace statgraphs
