// Pane trees built from layout resources: the demonstration window, superviews and super
// commanders while building, views put into an existing view, listeners linked through
// 'RidL' lists, and damaged layouts that must fail cleanly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/LHandleStream.h"
#include "platform/powerplant/LListener.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/UViewReanimator.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/platform/ppgui/PPGuiTestSupport.h"

namespace ppguitest {
namespace {

// Adds only LBroadcaster to a pane, so 'RidL' lists have something to link a listener to.
class BroadcastPane : public LPane, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("bcst");
  explicit BroadcastPane(LStream* inStream) : LPane(inStream) {}
};

// A view that is also a commander, so panes built inside it should take it as their super
// commander.
class CommanderView : public LView, public LCommander {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("cmdv");
  explicit CommanderView(LStream* inStream) : LView(inStream) {}
};

// finished counts FinishCreateSelf calls; the tests expect exactly one per build.
class CommanderPane : public LPane, public LCommander {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("cmdp");
  explicit CommanderPane(LStream* inStream) : LPane(inStream) {}
  int finished = 0;

 protected:
  void FinishCreateSelf() override { ++finished; }
};

// Keeps the messages it hears in the order they arrive.
class Listener : public LListener {
 public:
  std::vector<MessageT> heard;
  void ListenToMessage(MessageT inMessage, void*) override { heard.push_back(inMessage); }
};

class LayoutTest : public PPGuiTest {
 protected:
  std::string ExtraSource() const override {
    // 9200 is a 'cmdv' view holding two panes, followed by a 'bcst' pane that names view 50 as its
    // superview by ID; 9201 starts with a caption rather than a view; RidL 9200 lists 52, 53 and
    // the absent 99; RidL 9201 is the damaged list that the tests describe as promising 3 IDs and
    // giving 1.
    return R"(
resource 'PPob' (9200) {
  view 'cmdv' {
    id 50; frame 10, 10, 200, 100
    pane 'cmdp' { id 51; frame 5, 5, 20, 20 }
    pane 'bcst' { id 52; frame 30, 5, 20, 20 }
  }
  pane 'bcst' { id 53; frame 0, 0, 10, 10; superview 50 }
}
resource 'PPob' (9201) { pane 'capt' { id 60; frame 0, 0, 10, 10; extra { pstring "x"; s16 0 } } }
resource 'RidL' (9200) { paneids { 52, 53, 99 } }
resource 'RidL' (9201) { hex "0003 00000034" }
)";
  }
  // The classes of layout 9200 are registered before it is built.
  void SetUp() override {
    PPGuiTest::SetUp();
    URegistrar::RegisterType<BroadcastPane>();
    URegistrar::RegisterType<CommanderView>();
    URegistrar::RegisterType<CommanderPane>();
  }
};

TEST_F(LayoutTest, TheDemonstrationWindowIsBuiltAsItsLayoutDescribes) {
  LCommander top(nullptr);
  LWindow* window = LWindow::CreateWindow(9100, &top);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetSuperCommander(), &top);
  EXPECT_EQ(window->GetPaneID(), 9100);
  Str255 title;
  EXPECT_EQ(Text(window->GetDescriptor(title)), "Interface demonstration");
  EXPECT_TRUE(window->HasAttribute(windAttr_Resizable | windAttr_Zoomable | windAttr_Targetable));
  EXPECT_TRUE(window->IsVisible()) << "the layout does not say hidden";
  Rect bounds, limits;
  window->GetGlobalBounds(bounds);
  // Rect is {top, left, bottom, right}: 240 tall and 360 wide.
  EXPECT_EQ(bounds, (Rect{80, 80, 320, 440}));
  window->GetMinMaxSize(limits);
  // Minimum 180 tall and 240 wide, which matches the 240 by 180 that ResizeWindowTo(100, 100)
  // keeps in the demonstration window test.
  EXPECT_EQ(limits, (Rect{180, 240, 32767, 32767}));

  auto* caption = dynamic_cast<LCaption*>(window->FindPaneByID(1));
  auto* text = dynamic_cast<LStaticText*>(window->FindPaneByID(2));
  auto* icon = dynamic_cast<LIconPane*>(window->FindPaneByID(3));
  auto* area = window->FindPaneByID(20);
  auto* inner = dynamic_cast<LCaption*>(window->FindPaneByID(21));
  ASSERT_TRUE(caption && text && icon && area && inner);
  EXPECT_EQ(Text(caption->GetDescriptor(title)), "Skelvar interface classes");
  EXPECT_EQ(caption->GetTextTraitsID(), 9100);
  EXPECT_EQ(icon->GetIconID(), 9100);
  EXPECT_EQ(inner->GetSuperView(), area);
  EXPECT_EQ(area->GetSuperView(), window);
  SPoint32 location;
  inner->GetFrameLocation(location);
  // Frame locations are in port coordinates, not relative to the area.
  EXPECT_EQ(location.h, 24);
  EXPECT_EQ(location.v, 120);
  SBooleanRect binding;
  area->GetFrameBinding(binding);
  // Bound on all four sides, the area grows with the window when it is resized.
  EXPECT_TRUE(binding.left && binding.top && binding.right && binding.bottom);
}

TEST_F(LayoutTest, NestedObjectsFindTheirSuperviewAndSuperCommanderWhileBuilding) {
  LWindow* window = LWindow::CreateWindow(9100, nullptr);
  ASSERT_NE(window, nullptr);
  // The window serves as both superview and super commander of the new view.
  LView* view = UViewReanimator::CreateView(9200, window, window);
  ASSERT_NE(view, nullptr);
  auto* commanderView = dynamic_cast<CommanderView*>(view);
  ASSERT_NE(commanderView, nullptr);
  EXPECT_EQ(view->GetSuperView(), window);
  EXPECT_EQ(commanderView->GetSuperCommander(), window);

  auto* commanderPane = dynamic_cast<CommanderPane*>(window->FindPaneByID(51));
  ASSERT_NE(commanderPane, nullptr);
  EXPECT_EQ(commanderPane->GetSuperView(), view);
  EXPECT_EQ(commanderPane->GetSuperCommander(), commanderView) << "the enclosing commander";
  EXPECT_EQ(commanderPane->finished, 1);
  EXPECT_EQ(window->FindPaneByID(53)->GetSuperView(), view) << "superview named by ID";
  // After building, the default view and the default commander are reset to nullptr.
  EXPECT_EQ(LPane::GetDefaultView(), nullptr);
  EXPECT_EQ(LCommander::GetDefaultCommander(), nullptr);

  // A layout whose first object is no view is refused.
  EXPECT_THROW(UViewReanimator::CreateView(9201, window, window), LException);
  EXPECT_EQ(window->FindPaneByID(60), nullptr);
  // 9200 starts with a view, not a window, so no window is made.
  EXPECT_EQ(LWindow::CreateWindow(9200, nullptr), nullptr);
  EXPECT_EQ(LWindow::CreateWindow(4242, nullptr), nullptr) << "missing";
}

TEST_F(LayoutTest, ListenersAreLinkedToThePanesOfARidL) {
  LWindow* window = LWindow::CreateWindow(9100, nullptr);
  LView* view = UViewReanimator::CreateView(9200, window, window);
  ASSERT_NE(view, nullptr);
  Listener listener;
  // Pane 99 is not in the view and is passed over without an error.
  UViewReanimator::LinkListenerToBroadcasters(&listener, view, 9200);
  dynamic_cast<LBroadcaster*>(view->FindPaneByID(52))->BroadcastMessage(1);
  dynamic_cast<LBroadcaster*>(view->FindPaneByID(53))->BroadcastMessage(2);
  EXPECT_EQ(listener.heard, (std::vector<MessageT>{1, 2})) << "the missing pane 99 is skipped";
  // The raw list is returned, 99 included.
  EXPECT_EQ(UViewReanimator::ReadPaneIDList(9200), (std::vector<PaneIDT>{52, 53, 99}));

  Listener other;
  // A damaged or missing list throws instead of linking part of it.
  EXPECT_THROW(UViewReanimator::LinkListenerToControls(&other, view, 9201), LException) << "3 IDs promised, 1 given";
  EXPECT_THROW(UViewReanimator::LinkListenerToControls(&other, view, 9999), LException) << "missing list";
}

TEST_F(LayoutTest, TheObjectReaderBuildsViewsAndLinksListenersThroughTheInterfaceClasses) {
  LWindow* window = LWindow::CreateWindow(9100, nullptr);
  ASSERT_NE(window, nullptr);
  LView* view = UReanimator::CreateView(9200, window, window);
  auto* commanderView = dynamic_cast<CommanderView*>(view);
  ASSERT_NE(commanderView, nullptr);
  EXPECT_EQ(view->GetSuperView(), window);
  EXPECT_EQ(commanderView->GetSuperCommander(), window);
  auto* commanderPane = dynamic_cast<CommanderPane*>(window->FindPaneByID(51));
  ASSERT_NE(commanderPane, nullptr);
  EXPECT_EQ(commanderPane->finished, 1) << "creation was finished";

  Listener broadcasters, controls;
  UReanimator::LinkListenerToBroadcasters(&broadcasters, view, 9200);
  // Here the 'bcst' panes are linked as controls too, so both listeners hear both messages.
  UReanimator::LinkListenerToControls(&controls, view, 9200);
  dynamic_cast<LBroadcaster*>(view->FindPaneByID(52))->BroadcastMessage(1);
  dynamic_cast<LBroadcaster*>(view->FindPaneByID(53))->BroadcastMessage(2);
  EXPECT_EQ(broadcasters.heard, (std::vector<MessageT>{1, 2}));
  EXPECT_EQ(controls.heard, (std::vector<MessageT>{1, 2}));

  EXPECT_THROW(UReanimator::CreateView(9201, window, window), LException) << "no view first";
  EXPECT_THROW(UReanimator::LinkListenerToBroadcasters(&broadcasters, view, 9201), LException) << "damaged list";
}

// Writes object streams by hand, to damage them.
class StreamWriter {
 public:
  // Writes 'objd', a length of 4 (the class ID) plus the data, the class ID and then the data, so
  // a test can write any length against any content.
  void Object(ClassIDT inClass, const std::function<void(LStream&)>& inData) {
    LHandleStream data;
    inData(data);
    stream << UInt32(FOUR_CHAR_CODE("objd")) << UInt32(4 + data.GetLength()) << inClass;
    stream.WriteData(*data.GetDataHandle(), SInt32(data.GetLength()));
  }
  // Begin and End bracket the objects nested inside the one before.
  void Begin() { stream << UInt32(FOUR_CHAR_CODE("begs")); }
  void End() { stream << UInt32(FOUR_CHAR_CODE("ends")); }
  void Finish() {
    stream << UInt32(FOUR_CHAR_CODE("end."));
    // Rewinds, so the reader starts at the first tag.
    stream.SetMarker(0, streamFrom_Start);
  }
  LHandleStream stream;
};

// superID defaults to -1, used where no superview is named by ID; the damaged cases pass 77
// (absent) or the ID of a plain pane.
void PaneRecord(LStream& s, PaneIDT id, SInt16 width, SInt16 height, SInt32 superID = -1) {
  s << id << width << height << UInt8(1) << UInt8(1) << UInt8(0) << UInt8(0) << UInt8(0) << UInt8(0) << SInt32(0)
    << SInt32(0) << SInt32(0) << superID;
}

// unit is written twice, once for each direction; the "scroll unit 0" case passes 0.
void ViewRecord(LStream& s, SInt32 width, SInt32 height, SInt32 unit) {
  s << width << height << SInt32(0) << SInt32(0) << unit << unit << UInt8(0);
}

void WindowRecord(LStream& s, SInt16 minWidth, SInt16 maxWidth, Rect bounds = Rect{50, 50, 150, 250}) {
  // bounds defaults to 100 tall and 200 wide; minWidth and maxWidth are placed among the size
  // limits, with a maximum height of 500.
  s << SInt32(1) << UInt8(1) << UInt8('W') << SInt16(0) << UInt8(0) << bounds << UInt32(windAttr_Regular)
    << minWidth << SInt16(0) << maxWidth << SInt16(500) << SInt16(0) << SInt16(0) << SInt32(0);
}

TEST_F(LayoutTest, DamagedLayoutsFailWithAnErrorAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::function<void(StreamWriter&)> write;
  };
  const Case cases[] = {
      {"negative width", [](StreamWriter& w) { w.Object(FOUR_CHAR_CODE("view"), [](LStream& s) { PaneRecord(s, 1, -5, 10); ViewRecord(s, 5, 10, 1); }); }},
      {"unknown superview", [](StreamWriter& w) {
         w.Object(FOUR_CHAR_CODE("wind"), [](LStream& s) { WindowRecord(s, 0, 500); });
         w.Begin();
         w.Object(FOUR_CHAR_CODE("pane"), [](LStream& s) { PaneRecord(s, 2, 10, 10, 77); });
         w.End();
       }},
      {"superview that is no view", [](StreamWriter& w) {
         w.Object(FOUR_CHAR_CODE("wind"), [](LStream& s) { WindowRecord(s, 0, 500); });
         w.Begin();
         w.Object(FOUR_CHAR_CODE("pane"), [](LStream& s) { PaneRecord(s, 2, 10, 10); });
         w.Object(FOUR_CHAR_CODE("pane"), [](LStream& s) { PaneRecord(s, 3, 10, 10, 2); });
         w.End();
       }},
      {"scroll unit 0", [](StreamWriter& w) { w.Object(FOUR_CHAR_CODE("view"), [](LStream& s) { PaneRecord(s, 1, 5, 10); ViewRecord(s, 5, 10, 0); }); }},
      {"negative image", [](StreamWriter& w) { w.Object(FOUR_CHAR_CODE("view"), [](LStream& s) { PaneRecord(s, 1, 5, 10); ViewRecord(s, -1, 10, 1); }); }},
      {"minimum above maximum", [](StreamWriter& w) { w.Object(FOUR_CHAR_CODE("wind"), [](LStream& s) { WindowRecord(s, 300, 200); }); }},
      {"upside-down bounds", [](StreamWriter& w) { w.Object(FOUR_CHAR_CODE("wind"), [](LStream& s) { WindowRecord(s, 0, 500, Rect{50, 50, 40, 250}); }); }},
      {"huge window", [](StreamWriter& w) { w.Object(FOUR_CHAR_CODE("wind"), [](LStream& s) { WindowRecord(s, 0, 500, Rect{0, 0, 30000, 30000}); }); }},
      {"place beyond 2^30", [](StreamWriter& w) {
         w.Object(FOUR_CHAR_CODE("pane"), [](LStream& s) {
           // A pane location of 2^30 must be refused.
           s << SInt32(1) << SInt16(5) << SInt16(5) << UInt8(1) << UInt8(1) << UInt32(0) << SInt32(0x40000000)
             << SInt32(0) << SInt32(0) << SInt32(0);
         });
       }},
      {"truncated record", [](StreamWriter& w) { w.Object(FOUR_CHAR_CODE("capt"), [](LStream& s) { PaneRecord(s, 1, 5, 10); s << UInt8(200) << UInt8('a'); }); }},
      {"caption inside, truncated", [](StreamWriter& w) {
         w.Object(FOUR_CHAR_CODE("wind"), [](LStream& s) { WindowRecord(s, 0, 500); });
         w.Begin();
         w.Object(FOUR_CHAR_CODE("capt"), [](LStream& s) { PaneRecord(s, 1, 5, 10); });
         w.End();
       }},
      {"window title past the end", [](StreamWriter& w) { w.Object(FOUR_CHAR_CODE("wind"), [](LStream& s) { s << SInt32(1) << UInt8(90) << UInt8('x'); }); }},
  };
  for (const Case& c : cases) {
    StreamWriter writer;
    c.write(writer);
    writer.Finish();
    LCommander top(nullptr);
    // A half-built window takes top as its super commander, so any leftover shows up in top's
    // subcommanders.
    LCommander::SetDefaultCommander(&top);
    EXPECT_THROW(UReanimator::ObjectsFromStream(&writer.stream), LException) << c.what;
    // Reset before top goes out of scope at the end of this turn.
    LCommander::SetDefaultCommander(nullptr);
    EXPECT_TRUE(top.GetSubCommanders().empty()) << c.what << ": the half-built window was deleted";
    EXPECT_EQ(GetWindowList(), nullptr) << c.what;
    EXPECT_EQ(LPane::GetDefaultView(), nullptr) << c.what;
  }
}

TEST_F(LayoutTest, EveryTruncationAndByteDamageOfTheDemoLayoutFailsCleanlyOrBuilds) {
  // The bytes of the demonstration layout are the starting point for every cut and every damage.
  Handle layout = GetResource(FOUR_CHAR_CODE("PPob"), 9100);
  ASSERT_NE(layout, nullptr);
  const std::vector<UInt8> bytes(reinterpret_cast<UInt8*>(*layout), reinterpret_cast<UInt8*>(*layout) + GetHandleSize(layout));
  ReleaseResource(layout);
  // true when building succeeded, false on LException; whatever was built, and any window, is
  // deleted before the next try.
  auto build = [](const std::vector<UInt8>& inBytes) {
    LHandleStream stream;
    stream.WriteData(inBytes.data(), SInt32(inBytes.size()));
    stream.SetMarker(0, streamFrom_Start);
    URegistrar::CreatedObject built;
    try {
      built = UReanimator::ObjectsFromStreamInfo(&stream);
    } catch (const LException&) {
      return false;
    }
    if (built.object != nullptr) built.destroy(built.object);
    while (WindowRef w = GetWindowList()) delete LWindow::FetchWindowObject(w);
    return true;
  };
  // Every proper prefix, including the empty one, must throw.
  for (size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(build(std::vector<UInt8>(bytes.begin(), bytes.begin() + long(length)))) << length;
  }
  {
#if defined(__SANITIZE_ADDRESS__)
    // A damaged byte may turn an attachment's "owned by host" off: by the format's rules
    // such an attachment then belongs to nobody, so the leak check leaves these builds out.
    __lsan::ScopedDisabler notOwned;
#endif
    for (size_t at = 0; at < bytes.size(); ++at) {
      // Each byte is set in turn to 0x00, 0x80 and 0xFF.
      for (UInt8 value : {UInt8(0x00), UInt8(0x80), UInt8(0xFF)}) {
        std::vector<UInt8> damaged = bytes;
        damaged[at] = value;
        build(damaged);  // either way: no crash, no read past the data, nothing left over
        EXPECT_EQ(GetWindowList(), nullptr) << at;
      }
    }
  }
  // The undamaged bytes still build.
  EXPECT_TRUE(build(bytes));
}

}  // namespace
}  // namespace ppguitest
