// Windows: the front-to-back list, frame parts, geometry, zoom, sheets and the host's
// close requests.
#include <gtest/gtest.h>

#include <vector>

#include "platform/hitoolbox/HIToolboxInternal.h"
#include "platform/host/HostWindow.h"
#include "tests/platform/hitoolbox/HIToolboxTestSupport.h"

namespace hittest {
namespace {

using WindowManagerTest = HIToolboxTest;

// Walks from the front via GetNextWindow, including hidden windows.
std::vector<WindowRef> List() {
  std::vector<WindowRef> all;
  for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) all.push_back(w);
  return all;
}

TEST_F(WindowManagerTest, ListOrderFollowsSelectSendBehindAndLayers) {
  // Each new document window goes in front of the ones before it.
  WindowRef a = MakeWindow(10, 40);
  WindowRef b = MakeWindow(60, 40);
  WindowRef c = MakeWindow(110, 40);
  EXPECT_EQ(List(), (std::vector<WindowRef>{c, b, a}));
  EXPECT_EQ(FrontWindow(), c);

  SelectWindow(a);
  EXPECT_EQ(List(), (std::vector<WindowRef>{a, c, b}));
  // SendBehind(a, c) puts a directly behind c; a null second argument sends the window to the
  // back.
  SendBehind(a, c);
  EXPECT_EQ(List(), (std::vector<WindowRef>{c, a, b}));
  SendBehind(c, nullptr);
  EXPECT_EQ(List(), (std::vector<WindowRef>{a, b, c}));
  EXPECT_EQ(FrontNonFloatingWindow(), a);

  // A hidden window keeps its place but is never the front window.
  HideWindow(a);
  EXPECT_EQ(List(), (std::vector<WindowRef>{a, b, c}));
  EXPECT_FALSE(IsWindowVisible(a));
  EXPECT_EQ(FrontWindow(), b);
  // Once a is hidden, b is the front visible window and takes the highlight.
  EXPECT_TRUE(IsWindowHilited(b));

  // Floating windows stay in front of documents but never become the active one.
  WindowRef palette = MakeWindow(300, 40, 100, 100, kFloatingWindowClass, kWindowStandardFloatingAttributes);
  SelectWindow(c);
  EXPECT_EQ(List(), (std::vector<WindowRef>{palette, c, a, b}));
  EXPECT_EQ(FrontWindow(), palette);
  EXPECT_EQ(FrontNonFloatingWindow(), c);
  EXPECT_EQ(GetFrontWindowOfClass(kDocumentWindowClass, true), c);
  // Only visible windows count. a is hidden, so the next document after c is b.
  EXPECT_EQ(GetNextWindowOfClass(c, kDocumentWindowClass, true), b);

  // A modal window goes in front of the palette.
  WindowRef modal = MakeWindow(200, 200, 100, 80, kMovableModalWindowClass, kWindowNoAttributes);
  // The modal window goes in front of the floating palette in the list.
  EXPECT_EQ(List().front(), modal);
  EXPECT_EQ(FrontNonFloatingWindow(), modal);
}

TEST_F(WindowManagerTest, NewCWindowPlacesBehindAndTakesProcID) {
  const Rect r{50, 50, 150, 250};
  const unsigned char title[] = "\x05Hello";
  // The arguments are storage, bounds, title, visible, procID, behind, close box and refCon.
  // kFirstWindowOfClass puts a window in front, and a null behind puts it at the back.
  WindowRef first = NewCWindow(nullptr, &r, title, true, zoomDocProc, kFirstWindowOfClass, true, 42);
  WindowRef behind = NewCWindow(nullptr, &r, title, false, noGrowDocProc, nullptr, false, 0);
  WindowRef front = NewCWindow(nullptr, &r, title, true, floatProc, kFirstWindowOfClass, false, 0);
  EXPECT_EQ(List(), (std::vector<WindowRef>{front, first, behind}));
  EXPECT_EQ(GetWRefCon(first), 42);
  Str255 got;
  GetWTitle(first, got);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got + 1), got[0]), "Hello");

  struct Case {
    WindowRef w;
    WindowClass cls;
    WindowAttributes attrs;
  };
  // The procID and close-box flag decide the class and attributes. zoomDocProc with a close box
  // gives a resizable, zooming document window with a close box; floatProc gives a floating
  // window.
  for (const Case& k : {Case{first, kDocumentWindowClass,
                             kWindowResizableAttribute | kWindowFullZoomAttribute | kWindowCloseBoxAttribute},
                        Case{behind, kDocumentWindowClass, kWindowNoAttributes},
                        Case{front, kFloatingWindowClass, kWindowNoAttributes}}) {
    WindowClass cls = 0;
    WindowAttributes attrs = 0;
    EXPECT_EQ(GetWindowClass(k.w, &cls), noErr);
    EXPECT_EQ(GetWindowAttributes(k.w, &attrs), noErr);
    EXPECT_EQ(cls, k.cls);
    EXPECT_EQ(attrs, k.attrs);
  }
  // Sets the close box and clears nothing.
  EXPECT_EQ(ChangeWindowAttributes(behind, kWindowCloseBoxAttribute, 0), noErr);
  WindowAttributes attrs = 0;
  GetWindowAttributes(behind, &attrs);
  EXPECT_EQ(attrs, UInt32(kWindowCloseBoxAttribute));
  EXPECT_EQ(GetWindowKind(first), kApplicationWindowKind);
  SetWindowKind(first, kDialogWindowKind);
  EXPECT_EQ(GetWindowKind(first), kDialogWindowKind);
}

TEST_F(WindowManagerTest, FindWindowNamesTheFramePartUnderThePoint) {
  WindowRef doc = MakeWindow(100, 100, 200, 150);
  WindowRef plain = MakeWindow(500, 100, 100, 100, kPlainWindowClass, kWindowNoAttributes);
  Rect c;
  GetWindowBounds(doc, kWindowContentRgn, &c);
  Rect close;
  GetWindowBounds(doc, kWindowCloseBoxRgn, &close);
  Rect zoom;
  GetWindowBounds(doc, kWindowZoomBoxRgn, &zoom);
  Rect structure;
  GetWindowBounds(doc, kWindowStructureRgn, &structure);
  // The frame adds only a title bar above the content, so the structure's bottom equals the
  // content's.
  EXPECT_EQ(structure.top, c.top - kTitleBarHeight);
  EXPECT_EQ(structure.bottom, c.bottom);

  struct Case {
    Point where;
    WindowPartCode part;
    WindowRef window;
  };
  // A Point lists v before h. The grow case lies 3 pixels inside the bottom-right corner, and the
  // drag case lies 5 pixels above the content, clear of both boxes. The plain window's content
  // spans v 100 to 200 and h 500 to 600.
  const Case cases[] = {
      {Point{SInt16(c.top + 5), SInt16(c.left + 5)}, inContent, doc},
      {Point{SInt16(c.bottom - 3), SInt16(c.right - 3)}, inGrow, doc},
      {Point{SInt16((close.top + close.bottom) / 2), SInt16((close.left + close.right) / 2)}, inGoAway, doc},
      {Point{SInt16((zoom.top + zoom.bottom) / 2), SInt16((zoom.left + zoom.right) / 2)}, inZoomOut, doc},
      {Point{SInt16(c.top - 5), SInt16(c.left + 150)}, inDrag, doc},
      {Point{105, 550}, inContent, plain},
      {Point{99, 550}, inDesk, nullptr},  // a plain window has no title bar
      {Point{-5, 10}, inMenuBar, nullptr},
      {Point{600, 900}, inDesk, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.where.h << "," << k.where.v);
    // A non-null starting value proves that FindWindow writes null for parts that are not windows.
    WindowRef hit = reinterpret_cast<WindowRef>(1);
    EXPECT_EQ(FindWindow(k.where, &hit), k.part);
    EXPECT_EQ(hit, k.window);
  }
  HideWindow(doc);
  WindowRef hit = nullptr;
  // A hidden window takes no hit, so the same point is now desktop.
  EXPECT_EQ(FindWindow(cases[0].where, &hit), inDesk);
}

TEST_F(WindowManagerTest, MoveSizeAndBoundsWithUpdatesForNewAreas) {
  WindowRef w = MakeWindow(100, 100, 200, 150);
  Drain();
  // The arguments are h, then v. The content's top-left moves to (140, 130), and its size of 200 ×
  // 150 stays, which gives {130, 140, 280, 340}.
  MoveWindow(w, 140, 130, false);
  Rect c;
  GetWindowBounds(w, kWindowContentRgn, &c);
  EXPECT_EQ(c, (Rect{130, 140, 280, 340}));
  EXPECT_FALSE(QDWindowNeedsUpdate(w));  // moving draws nothing new

  SizeWindow(w, 250, 150, true);
  RgnHandle update = NewRgn();
  QDGetWindowUpdateRgn(w, update);
  Rect box;
  GetRegionBounds(update, &box);
  // In local coordinates, widening from 200 to 250 invalidates h 200 to 250 over all 150 rows.
  EXPECT_EQ(box, (Rect{0, 200, 150, 250}));  // only the new strip
  Rect port;
  GetWindowPortBounds(w, &port);
  EXPECT_EQ(port, (Rect{0, 0, 150, 250}));

  const Rect structure{200, 300, 400, 600};
  ASSERT_EQ(SetWindowBounds(w, kWindowStructureRgn, &structure), noErr);
  GetWindowBounds(w, kWindowContentRgn, &c);
  // The content top is the structure top plus the title bar; the other edges match the structure.
  EXPECT_EQ(c, (Rect{SInt16(200 + kTitleBarHeight), 300, 400, 600}));
  // The close-box region cannot be used to set a window's bounds.
  EXPECT_EQ(SetWindowBounds(w, kWindowCloseBoxRgn, &structure), errWindowRegionCodeInvalid);
  EXPECT_EQ(GetWindowBounds(nullptr, kWindowContentRgn, &c), errInvalidWindowRef);
  DisposeRgn(update);
}

TEST_F(WindowManagerTest, ResizeFollowsTheMouseFromTheGrowBoxWithinLimits) {
  WindowRef w = MakeWindow(100, 100, 200, 150);
  Drain();
  // Read as top 100, left 120, bottom 180, right 260: the minimum is 120 wide by 100 high, and the
  // maximum is 260 by 180.
  const Rect limits{100, 120, 180, 260};  // min 120 × 100, max 260 × 180
  struct Case {
    Point up;  // where the button goes up, content coordinates
    SInt16 width, height;
    bool changed;
  };
  // Each case starts from the size the previous one left.
  const Case cases[] = {
      {Point{168, 228}, 230, 170, true},   // dragged 30 right, 20 down
      {Point{300, 400}, 260, 180, true},   // held at the maximum
      {Point{178, 258}, 260, 180, false},  // released where it started
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.width);
    Rect c;
    GetWindowBounds(w, kWindowContentRgn, &c);
    // Two pixels inside the content's bottom-right corner, in local coordinates; at 200 × 150 that
    // is {148, 198}.
    const Point grow{SInt16(c.bottom - c.top - 2), SInt16(c.right - c.left - 2)};
    HIToolboxTesting::PostMouseDown(w, grow);
    EventRecord e;
    ASSERT_TRUE(Next(e, mDownMask));
    WindowRef hit = nullptr;
    ASSERT_EQ(FindWindow(e.where, &hit), inGrow);
    // A small drag first, and then the button-up point decides the size. For case one, up at {168,
    // 228} is 20 down and 30 right of {148, 198}, which gives 230 × 170.
    HIToolboxTesting::PostMouseMove(w, Point{SInt16(grow.v + 5), SInt16(grow.h + 5)}, true);
    HIToolboxTesting::PostMouseUp(w, k.up);
    Rect now;
    EXPECT_EQ(bool(ResizeWindow(w, e.where, &limits, &now)), k.changed);
    EXPECT_EQ(now.right - now.left, k.width);
    EXPECT_EQ(now.bottom - now.top, k.height);
    // Resizing moves only the right and bottom edges, so left stays at 100.
    EXPECT_EQ(now.left, 100);
  }
}

TEST_F(WindowManagerTest, ZoomTogglesBetweenUserAndStandardState) {
  WindowRef w = MakeWindow(100, 100, 200, 150);
  const Rect user{100, 100, 250, 300};
  // v 300 and h 400 ask for a content area 300 high and 400 wide.
  Point ideal{300, 400};
  ASSERT_EQ(ZoomWindowIdeal(w, inZoomOut, &ideal), noErr);
  Rect c;
  GetWindowBounds(w, kWindowContentRgn, &c);
  EXPECT_EQ(c.right - c.left, 400);
  EXPECT_EQ(c.bottom - c.top, 300);
  Point again{300, 400};
  EXPECT_TRUE(IsWindowInStandardState(w, &again, nullptr));
  // Zooming in goes back to the user state saved before zooming out.
  ASSERT_EQ(ZoomWindowIdeal(w, inZoomIn, &ideal), noErr);
  GetWindowBounds(w, kWindowContentRgn, &c);
  EXPECT_EQ(c, user);

  // Without an ideal size the standard state fills the desktop below a title bar.
  ZoomWindow(w, inZoomOut, false);
  Rect gray;
  GetRegionBounds(GetGrayRgn(), &gray);
  GetWindowBounds(w, kWindowStructureRgn, &c);
  EXPECT_EQ(c, gray);
  WindowRef hit = nullptr;
  Rect zoom;
  GetWindowBounds(w, kWindowZoomBoxRgn, &zoom);
  // Once the window is in the standard state, its zoom box reports inZoomIn.
  EXPECT_EQ(FindWindow(Point{SInt16(zoom.top + 2), SInt16(zoom.left + 2)}, &hit), inZoomIn);
  ZoomWindow(w, inZoomIn, false);
  GetWindowBounds(w, kWindowContentRgn, &c);
  EXPECT_EQ(c, user);
}

TEST_F(WindowManagerTest, ConstrainMovesTheWindowOntoTheScreen) {
  Rect gray;
  GetRegionBounds(GetGrayRgn(), &gray);
  // The content starts 50 pixels from the right edge and 40 from the bottom, so most of the window
  // hangs off the screen.
  WindowRef w = MakeWindow(SInt16(gray.right - 50), SInt16(gray.bottom - 40), 200, 150);
  GDHandle device = nullptr;
  Rect screen;
  // The device with the greatest share of the window is the main device, whose rectangle equals
  // the gray bounds here.
  ASSERT_EQ(GetWindowGreatestAreaDevice(w, kWindowStructureRgn, &device, &screen), noErr);
  EXPECT_EQ(device, GetMainDevice());
  EXPECT_EQ(screen, gray);

  Rect calc;
  // CalcOnly reports where the window would go without moving it; the result is the structure
  // shifted until its right and bottom edges meet the screen's.
  ASSERT_EQ(ConstrainWindowToScreen(w, kWindowStructureRgn, kWindowConstrainCalcOnly | kWindowConstrainMoveRegardlessOfFit,
                                    &screen, &calc),
            noErr);
  EXPECT_EQ(calc.right, gray.right);
  EXPECT_EQ(calc.bottom, gray.bottom);
  Rect c;
  GetWindowBounds(w, kWindowContentRgn, &c);
  EXPECT_EQ(c.left, gray.right - 50);  // calculation only

  // Without CalcOnly the window really moves, to exactly the calculated rectangle.
  ASSERT_EQ(ConstrainWindowToScreen(w, kWindowStructureRgn, kWindowConstrainMoveRegardlessOfFit, &screen, nullptr), noErr);
  Rect s;
  GetWindowBounds(w, kWindowStructureRgn, &s);
  EXPECT_EQ(s, calc);

  // Too big to fit: it stays unless told to move regardless.
  const Rect tall{SInt16(gray.top + 100), 10, SInt16(gray.bottom + 300), 200};
  // The content runs 300 pixels past the screen's bottom, so the window cannot fit by moving
  // alone.
  SetWindowBounds(w, kWindowContentRgn, &tall);
  GetWindowBounds(w, kWindowStructureRgn, &s);
  ConstrainWindowToScreen(w, kWindowStructureRgn, 0, &screen, nullptr);
  Rect after;
  GetWindowBounds(w, kWindowStructureRgn, &after);
  EXPECT_EQ(after, s);
  // MayResize shrinks the window to the screen's height.
  ConstrainWindowToScreen(w, kWindowStructureRgn, kWindowConstrainMayResize, &screen, nullptr);
  GetWindowBounds(w, kWindowStructureRgn, &after);
  EXPECT_EQ(after.top, gray.top);
  EXPECT_EQ(after.bottom, gray.bottom);
}

TEST_F(WindowManagerTest, SheetIsAWindowModalChildOfItsParent) {
  WindowRef parent = MakeWindow(100, 100, 400, 300);
  WindowRef other = MakeWindow(600, 100, 100, 100);
  SelectWindow(parent);
  const Rect sheetBounds{0, 0, 100, 200};
  WindowRef sheet = nullptr;
  // The bounds give only the size; ShowSheetWindow places the sheet relative to its parent.
  ASSERT_EQ(CreateNewWindow(kSheetWindowClass, kWindowNoAttributes, &sheetBounds, &sheet), noErr);
  Drain();

  ASSERT_EQ(ShowSheetWindow(sheet, parent), noErr);
  WindowRef got = nullptr;
  EXPECT_EQ(GetSheetWindowParent(sheet, &got), noErr);
  EXPECT_EQ(got, parent);
  EXPECT_EQ(List(), (std::vector<WindowRef>{sheet, parent, other}));
  Rect pc;
  Rect sc;
  GetWindowBounds(parent, kWindowContentRgn, &pc);
  GetWindowBounds(sheet, kWindowContentRgn, &sc);
  EXPECT_EQ(sc.top, pc.top);
  // The sheet is centred across the parent's content: (400 − 200) / 2 = 100.
  EXPECT_EQ(sc.left, pc.left + 100);
  EXPECT_EQ(FrontNonFloatingWindow(), sheet);

  // The parent takes the sheet with it, and refuses clicks while it is shown.
  SelectWindow(other);
  // Selecting the parent brings the sheet along in front of it.
  SelectWindow(parent);
  EXPECT_EQ(List(), (std::vector<WindowRef>{sheet, parent, other}));
  Drain();
  // The click on the parent is dropped while the sheet is shown, so the first mouse-down received
  // is the sheet's.
  HIToolboxTesting::PostClick(parent, Point{250, 300});
  HIToolboxTesting::PostClick(sheet, Point{5, 5});
  EventRecord e;
  ASSERT_TRUE(Next(e, mDownMask));
  WindowRef hit = nullptr;
  EXPECT_EQ(FindWindow(e.where, &hit), inContent);
  EXPECT_EQ(hit, sheet);

  // A sheet already shown on one parent cannot be shown on another, and a hidden sheet cannot be
  // hidden again.
  EXPECT_EQ(ShowSheetWindow(sheet, other), windowWrongStateErr);
  ASSERT_EQ(HideSheetWindow(sheet), noErr);
  EXPECT_FALSE(IsWindowVisible(sheet));
  EXPECT_EQ(FrontNonFloatingWindow(), parent);
  EXPECT_EQ(HideSheetWindow(sheet), windowWrongStateErr);
}

TEST_F(WindowManagerTest, AModalWindowKeepsTheFocusWhenTheHostActivatesAWindowBehindIt) {
  WindowRef document = MakeWindow(100, 100, 400, 300);
  WindowRef other = MakeWindow(600, 100, 100, 100);
  WindowRef dialog = MakeWindow(150, 150, 300, 200, kMovableModalWindowClass, kWindowNoAttributes);
  WindowRef alert = MakeWindow(200, 200, 200, 100, kMovableAlertWindowClass, kWindowNoAttributes);
  auto hostActivate = [](WindowRef w) {
    // Simulates the host activating a window on its own, then pumps the host so the toolbox
    // reacts, and drains the events that follow.
    hitoolbox::Record(w)->HostWindow().Activate();
    HIToolboxTesting::PumpHost();
    Drain();
  };
  hostActivate(alert);
  ASSERT_EQ(FrontNonFloatingWindow(), alert);

  // As the window system does when the pointer or a click goes to a window behind.
  for (WindowRef behind : {dialog, document}) {
    hostActivate(behind);
    // Activating a window behind leaves the order unchanged: the modal windows stay in front of
    // the documents.
    EXPECT_EQ(List(), (std::vector<WindowRef>{alert, dialog, other, document}));
    EXPECT_EQ(hitoolbox::ActiveRecord(), hitoolbox::Record(alert));
    EXPECT_EQ(host::ActiveWindow(), &hitoolbox::Record(alert)->HostWindow()) << "the host focus goes back";
  }

  // Without the alert the dialog is the modal window in front; without it, any goes.
  DisposeWindow(alert);
  hostActivate(dialog);
  hostActivate(document);
  // With the alert gone, the dialog is the modal window in front and keeps its place against the
  // document.
  EXPECT_EQ(FrontNonFloatingWindow(), dialog);
  DisposeWindow(dialog);
  hostActivate(document);
  // With no modal window left, the document comes to the front.
  EXPECT_EQ(List(), (std::vector<WindowRef>{document, other}));
}

TEST_F(WindowManagerTest, HostCloseRequestBecomesACloseBoxClickUnlessAHandlerTakesIt) {
  WindowRef w = MakeWindow(100, 100);
  Drain();
  HIToolboxTesting::PostCloseRequest(w);
  EventRecord e;
  ASSERT_TRUE(Next(e, mDownMask));
  WindowRef hit = nullptr;
  // With no handler installed, the close request arrives as a click in the close box, which
  // TrackGoAway accepts.
  ASSERT_EQ(FindWindow(e.where, &hit), inGoAway);
  EXPECT_EQ(hit, w);
  EXPECT_TRUE(TrackGoAway(w, e.where));

  // Static so that the captureless lambda can count calls; reset here so the check below sees only
  // this test's calls.
  static int closes;
  closes = 0;
  auto handler = [](EventHandlerCallRef, EventRef event, void*) -> OSStatus {
    WindowRef target = nullptr;
    GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr, sizeof target, nullptr, &target);
    ++closes;
    // Claims the close only when the event carries a target window, which stops it from being
    // turned into a click.
    return target ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
  };
  const EventTypeSpec spec{kEventClassWindow, kEventWindowClose};
  EventHandlerRef ref = nullptr;
  ASSERT_EQ(InstallWindowEventHandler(w, NewEventHandlerUPP(handler), 1, &spec, nullptr, &ref), noErr);
  // With the handler taking the request, it runs once and no mouse-down is queued.
  HIToolboxTesting::PostCloseRequest(w);
  HIToolboxTesting::PumpHost();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(EventAvail(mDownMask, &e));
}

TEST_F(WindowManagerTest, TitlesAsPascalAndCFStrings) {
  WindowRef w = MakeWindow(100, 100);
  // The same title is set as CF text and read back both ways: the Pascal text is the Mac Roman
  // conversion, and the CF copy returns the original UTF-8.
  CFStringRef title = CFStringCreateWithCString(nullptr, "Caf\xC3\xA9 \xE2\x80\x94 one", kCFStringEncodingUTF8);
  ASSERT_EQ(SetWindowTitleWithCFString(w, title), noErr);
  CFRelease(title);
  Str255 got;
  GetWTitle(w, got);
  // é is in Mac Roman (0x8E); the em dash is too (0xD1).
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got + 1), got[0]), "Caf\x8E \xD1 one");
  CFStringRef copy = nullptr;
  ASSERT_EQ(CopyWindowTitleAsCFString(w, &copy), noErr);
  char utf8[64];
  ASSERT_TRUE(CFStringGetCString(copy, utf8, sizeof utf8, kCFStringEncodingUTF8));
  EXPECT_STREQ(utf8, "Caf\xC3\xA9 \xE2\x80\x94 one");
  CFRelease(copy);
}

}  // namespace
}  // namespace hittest
