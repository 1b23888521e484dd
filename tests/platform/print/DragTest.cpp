/*
 * Drives the drag manager through scripted mouse events and checks what drop areas see and what
 * the drag calls return. DragTest puts two DropPane areas in one window. Its Drag helper posts a
 * mouse down in the source pane, installs PostStep as the step hook and runs an LDragTask, so each
 * step of the drag loop posts the next scripted Step. Every DropPane appends its hook calls to a
 * log shared by reference, and the tests compare that log as a whole. The remaining tests call the
 * flavour functions and the LDragTask constructors directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/hitoolbox/Drag.h"
#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/powerplant/LException.h"
#include "platform/ppgui/LDragAndDrop.h"
#include "platform/ppgui/LDragTask.h"
#include "platform/ppgui/LWindow.h"

namespace {

// The one flavour every drag here carries; the panes accept an item only when it has this flavour.
constexpr FlavorType kFlavor = FOUR_CHAR_CODE("zkSV");

// A pane that is a drop area; it logs its hooks.
class DropPane : public LPane, public LDragAndDrop {
 public:
  // The log is held by reference, so it must outlive the pane; the pane registers its window's Mac
  // window as the drop window and places itself 80 by 60 at left, top.
  DropPane(LWindow* window, SInt32 left, SInt32 top, std::vector<std::string>& log, const char* name)
      : LPane(Info(window, left, top)), LDragAndDrop(window->GetMacWindow(), this), mLog(log), mName(name) {}

  // Acceptance needs both the inside-sender-window attribute and the flavour on the item, so a
  // drop in another window is refused even when the flavour is there; attributes start at zero, so
  // an unwritten value reads as not inside.
  Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef) override {
    DragAttributes attributes = 0;
    GetDragAttributes(inDragRef, &attributes);
    FlavorFlags flags = 0;
    return (attributes & kDragInsideSenderWindow) != 0 &&
           GetFlavorFlags(inDragRef, inItemRef, kFlavor, &flags) == noErr;
  }
  // Logging before calling the base keeps the log order equal to the order in which the hooks are
  // called.
  void EnterDropArea(DragReference inDragRef, Boolean inLeft) override {
    Note("enter");
    LDragAndDrop::EnterDropArea(inDragRef, inLeft);
  }
  void LeaveDropArea(DragReference inDragRef) override {
    Note("leave");
    LDragAndDrop::LeaveDropArea(inDragRef);
  }
  // Only a run of consecutive insides collapses to one entry: after "target:enter" a further move
  // inside logs "target:inside" again, which is why the first test's expected log holds it twice.
  void InsideDropArea(DragReference) override {
    if (mLog.empty() || mLog.back() != mName + ":inside") Note("inside");
  }
  // The buffer is sized from GetFlavorDataSize and filled from offset 0, so received holds the
  // whole flavour; attributes keeps what the drop reported so tests can check the sender-window
  // bit.
  void ReceiveDragItem(DragReference inDragRef, DragAttributes inAttrs, ItemReference inItemRef, Rect&) override {
    Note("receive");
    attributes = inAttrs;
    Size size = 0;
    GetFlavorDataSize(inDragRef, inItemRef, kFlavor, &size);
    received.resize(size_t(size));
    GetFlavorData(inDragRef, inItemRef, kFlavor, received.data(), &size, 0);
  }

  // Read by the tests; stays empty when nothing was dropped on this pane.
  std::vector<UInt8> received;
  DragAttributes attributes = 0;

 private:
  // Setting superView to the window makes the pane a subpane of it; the 80 by 60 size decides
  // which scripted points fall inside.
  static SPaneInfo Info(LWindow* window, SInt32 left, SInt32 top) {
    SPaneInfo info{};
    info.width = 80;
    info.height = 60;
    info.visible = true;
    info.enabled = true;
    info.left = left;
    info.top = top;
    info.superView = window;
    return info;
  }
  // The pane name prefixes each entry, so two panes can share one log and the order across panes
  // stays visible.
  void Note(const char* what) { mLog.push_back(mName + ":" + what); }
  std::vector<std::string>& mLog;
  std::string mName;
};

// One scripted event in window-local coordinates; up ends the drag with a release, otherwise a
// move is posted.
struct Step {
  WindowRef window;
  Point local;
  bool up;
};

// refCon is the Step vector handed to SetStepHook; indices past its end post nothing, so a drag
// loop that keeps stepping after the script runs out gets no more events.
void PostStep(int step, void* refCon) {
  auto& steps = *static_cast<std::vector<Step>*>(refCon);
  if (size_t(step) >= steps.size()) return;
  const Step& s = steps[size_t(step)];
  if (s.up) {
    HIToolboxTesting::PostMouseUp(s.window, s.local);
  } else {
    HIToolboxTesting::PostMouseMove(s.window, s.local, true);
  }
}

class DragTest : public ::testing::Test {
 protected:
  // The window is 300 wide and 200 tall; the source covers h 10..90, v 10..70 and the target h
  // 150..230, v 100..160.
  void SetUp() override {
    mWindow = MakeWindow(Rect{100, 100, 300, 400});
    mSource = std::make_unique<DropPane>(mWindow, 10, 10, mLog, "source");
    mTarget = std::make_unique<DropPane>(mWindow, 150, 100, mLog, "target");
  }
  // The hook is cleared first so no step can post into a vector that is gone; panes go before the
  // windows that are their superviews, and deleting a null mOther does nothing.
  void TearDown() override {
    DragTesting::SetStepHook(nullptr, nullptr);
    mSource.reset();
    mTarget.reset();
    delete mOther;
    delete mWindow;
  }
  static LWindow* MakeWindow(const Rect& bounds) {
    // A Pascal string: the first byte is the length, 4.
    static const UInt8 title[] = {4, 'D', 'r', 'a', 'g'};
    auto* window = new LWindow(nullptr, bounds, title, 0, 0, nullptr);
    window->Show();
    // Lets the host act on Show before any event is posted into the window.
    HIToolboxTesting::PumpHost();
    return window;
  }

  // Presses in the source pane and drags along the steps.
  OSErr Drag(std::vector<Step>& steps, const std::vector<UInt8>& data, FlavorFlags flags = flavorSenderOnly) {
    WindowRef mac = mWindow->GetMacWindow();
    // Point is v then h, so 30, 30 lies inside the source pane and the drag starts over it.
    HIToolboxTesting::PostMouseDown(mac, Point{30, 30});
    EventRecord down;
    // Polls until the posted down arrives, so LDragTask gets the event record that really started
    // the drag.
    while (!WaitNextEvent(mDownMask, &down, 1, nullptr)) {
    }
    // steps is borrowed from the caller, so the hook is set only for the span of DoDrag and
    // cleared again before returning.
    DragTesting::SetStepHook(&PostStep, &steps);
    LDragTask task(down, Rect{20, 20, 40, 40}, 1, kFlavor, data.data(), Size(data.size()), flags);
    const OSErr result = task.DoDrag();
    // Read after DoDrag so it reflects where the drag ended.
    mAttributes = task.GetDragAttributes();
    DragTesting::SetStepHook(nullptr, nullptr);
    return result;
  }

  std::vector<std::string> mLog;
  LWindow* mWindow = nullptr;
  LWindow* mOther = nullptr;
  std::unique_ptr<DropPane> mSource;
  std::unique_ptr<DropPane> mTarget;
  DragAttributes mAttributes = 0;
};

TEST_F(DragTest, DropOnAreaInTheSameWindowDeliversTheFlavour) {
  WindowRef mac = mWindow->GetMacWindow();
  // The first step stays in the source, the second and third fall inside the target, and the last
  // releases there.
  std::vector<Step> steps{{mac, {35, 35}, false}, {mac, {120, 180}, false}, {mac, {125, 185}, false},
                          {mac, {125, 185}, true}};
  const std::vector<UInt8> data{0xDE, 0xAD, 0xBE, 0xEF};
  EXPECT_EQ(Drag(steps, data), noErr);
  EXPECT_EQ(mTarget->received, data);
  EXPECT_EQ(mTarget->attributes & kDragInsideSenderWindow, kDragInsideSenderWindow);
  EXPECT_TRUE(mSource->received.empty());
  // Each step in an area: inside first, then whether the drag is acceptable there.
  const std::vector<std::string> expected{"source:inside", "source:enter",  "source:leave", "target:inside",
                                          "target:enter",  "target:inside", "target:leave", "target:receive"};
  EXPECT_EQ(mLog, expected);
  EXPECT_FALSE(mTarget->IsHilited());
}

TEST_F(DragTest, DropOutsideTheWindowOrInAnotherWindowIsRefused) {
  WindowRef mac = mWindow->GetMacWindow();
  // v -60, h -60 lies outside the window, so the drag leaves the sender window and is released
  // where no pane is.
  std::vector<Step> outside{{mac, {120, 180}, false}, {mac, {-60, -60}, false}, {mac, {-60, -60}, true}};
  EXPECT_EQ(Drag(outside, {1}), dragNotAcceptedErr);
  EXPECT_TRUE(mTarget->received.empty());
  EXPECT_EQ(mAttributes & kDragHasLeftSenderWindow, kDragHasLeftSenderWindow);
  EXPECT_EQ(mAttributes & kDragInsideSenderApplication, 0u);
  EXPECT_EQ(mLog.back(), "target:leave");

  // Another window of ours with a drop area that wants drags from its own window only.
  mOther = MakeWindow(Rect{100, 500, 300, 800});
  std::vector<std::string> otherLog;
  // The point v 10, h 10 falls inside this pane at 0, 0 of the other window; ItemIsAcceptable
  // refuses because the drag is not inside its sender window, so only the inside hook runs.
  DropPane foreign(mOther, 0, 0, otherLog, "other");
  mLog.clear();
  std::vector<Step> across{{mOther->GetMacWindow(), {10, 10}, false}, {mOther->GetMacWindow(), {10, 10}, true}};
  EXPECT_EQ(Drag(across, {1}), dragNotAcceptedErr);
  EXPECT_TRUE(foreign.received.empty());
  EXPECT_EQ(otherLog, (std::vector<std::string>{"other:inside"}));  // asked, never accepted
  // The other window belongs to the same application, so only that bit remains set.
  EXPECT_EQ(mAttributes & (kDragInsideSenderApplication | kDragInsideSenderWindow), kDragInsideSenderApplication);
}

TEST_F(DragTest, FlavourCallsCheckTheirArguments) {
  DragRef drag = nullptr;
  ASSERT_EQ(NewDrag(&drag), noErr);
  const UInt32 value = 0x01020304;
  // Item reference 7 holds four bytes.
  ASSERT_EQ(AddDragItemFlavor(drag, 7, kFlavor, &value, 4, flavorSenderOnly), noErr);
  // The same item and flavour added again are refused whatever the flags.
  EXPECT_EQ(AddDragItemFlavor(drag, 7, kFlavor, &value, 4, 0), duplicateFlavorErr);
  UInt8 buffer[8] = {};
  Size size = 8;
  // size goes in as the buffer's room and comes out as the bytes copied.
  EXPECT_EQ(GetFlavorData(drag, 7, kFlavor, buffer, &size, 2), noErr);
  EXPECT_EQ(size, 2);  // what is left after the offset
  size = 4;
  // Item 8, the TEXT flavour and offset 9 past four bytes each name something the drag does not
  // have.
  EXPECT_EQ(GetFlavorData(drag, 8, kFlavor, buffer, &size, 0), badDragItemErr);
  EXPECT_EQ(GetFlavorData(drag, 7, FOUR_CHAR_CODE("TEXT"), buffer, &size, 0), badDragFlavorErr);
  EXPECT_EQ(GetFlavorData(drag, 7, kFlavor, buffer, &size, 9), cantGetFlavorErr);
  ItemReference item = 0;
  // Index 2 asks for a second item, but only one was added.
  EXPECT_EQ(GetDragItemReferenceNumber(drag, 2, &item), badDragItemErr);
  EXPECT_EQ(DisposeDrag(drag), noErr);
  // A disposed drag reference is refused by every later call, a second dispose included.
  EXPECT_EQ(DisposeDrag(drag), badDragRefErr);
  UInt16 count = 0;
  EXPECT_EQ(CountDragItems(drag, &count), badDragRefErr);
}

// A flavour the drag refuses ends the simple constructor with its error; the drag and
// its region are freed once (a second free is caught by the address sanitizer).
TEST(DragTaskTest, RefusedFlavourThrowsAndFreesTheDragOnce) {
  // A zeroed event record is enough because the constructor throws before any drag starts; both
  // overloads, rect and region, run with size -1, and each task lives only inside its branch.
  const EventRecord down{};
  const UInt8 data = 1;
  for (const bool withRect : {false, true}) {
    try {
      if (withRect) {
        LDragTask task(down, Rect{0, 0, 10, 10}, 1, kFlavor, &data, -1, 0);
      } else {
        LDragTask task(down, RgnHandle(nullptr), 1, kFlavor, &data, -1, 0);
      }
      ADD_FAILURE() << "a negative size was taken";
    } catch (const LException& e) {
      EXPECT_EQ(e.GetErrorCode(), paramErr);
    }
  }
}

}  // namespace
