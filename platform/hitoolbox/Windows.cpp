/*
 * Implements the window manager on top of host windows by keeping every window record in one
 * front-to-back list plus a serial-number map. Creation builds a record and its host window and
 * then places it in the list. Ordering calls move it and call Reorder, which sorts by layer and
 * pins each sheet just in front of its parent. UpdateActivation then makes the front visible
 * non-floating window the active one and queues activate and deactivate events. Geometry calls
 * convert between Rect (top, left, bottom, right) and host rectangles, invalidate newly exposed
 * content, and refresh knownContent so that HostBoundsChanged can tell host-side changes from
 * echoes of its own.
 */
#include "platform/hitoolbox/MacWindows.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "platform/hitoolbox/EventLoop.h"
#include "platform/hitoolbox/HIToolboxInternal.h"
#include "platform/host/HostApp.h"
#include "platform/host/HostEvents.h"
#include "platform/host/HostWindow.h"
#include "platform/toolbox/TextUtils.h"

namespace hitoolbox {

namespace {

// Record searches only this list, so a record that is not in it, such as one DisposeWindow has
// removed, is not found by any call taking a WindowRef.
std::vector<WindowRecord*> gWindows;  // front to back
// Maps the serials handed out in event messages back to records; DisposeWindow erases the entry,
// so a stale serial resolves to null.
std::unordered_map<UInt32, WindowRecord*> gBySerial;
// Starts at 1 so that, until it wraps, no serial equals 0, the value WindowToEventMessage returns
// for an unknown window.
UInt32 gNextSerial = 1;
// The window that last received an activate event; UpdateActivation changes it and DisposeWindow
// clears it.
WindowRecord* gActive = nullptr;

// Higher layers lie in front of lower ones.
int Layer(WindowClass c) {
  // Classes not listed, among them document, sheet, toolbar, plain and drawer, share layer 1, so a
  // floating window sorts behind modal dialogs but in front of documents.
  switch (c) {
    case kHelpWindowClass: return 6;
    case kOverlayWindowClass: return 5;
    case kUtilityWindowClass: return 4;
    case kAlertWindowClass:
    case kMovableAlertWindowClass:
    case kModalWindowClass:
    case kMovableModalWindowClass: return 3;
    case kFloatingWindowClass: return 2;
    default: return 1;
  }
}

// Only these four classes block input to the windows behind them; sheet classes are not among
// them.
bool IsModalClass(WindowClass c) {
  return c == kAlertWindowClass || c == kMovableAlertWindowClass || c == kModalWindowClass ||
         c == kMovableModalWindowClass;
}

// The visible modal window in front of w, or null.
WindowRecord* ModalInFrontOf(const WindowRecord* w) {
  // Walks front to back and stops at w itself, so only windows ahead of w count, and a w missing
  // from the list yields null; a modal that is w's own sheet parent is skipped.
  for (WindowRecord* other : gWindows) {
    if (other == w) return nullptr;
    if (other->visible && IsModalClass(other->windowClass) && w->sheetParent != other) return other;
  }
  return nullptr;
}

// Floating classes are never chosen by FrontNonFloatingWindow, so they never become the active
// window; ShowWindow hilites them directly instead.
bool Floats(WindowClass c) {
  return c == kFloatingWindowClass || c == kUtilityWindowClass || c == kHelpWindowClass || c == kOverlayWindowClass;
}

// CreateNewWindow rejects any class outside this list with paramErr.
bool KnownClass(WindowClass c) {
  switch (c) {
    case kAlertWindowClass:
    case kMovableAlertWindowClass:
    case kModalWindowClass:
    case kMovableModalWindowClass:
    case kFloatingWindowClass:
    case kDocumentWindowClass:
    case kUtilityWindowClass:
    case kHelpWindowClass:
    case kSheetWindowClass:
    case kToolbarWindowClass:
    case kPlainWindowClass:
    case kOverlayWindowClass:
    case kSheetAlertWindowClass:
    case kAltPlainWindowClass:
    case kDrawerWindowClass: return true;
    default: return false;
  }
}

// Decides the host window kind once, at creation; later class or attribute changes do not alter
// it.
host::HostWindowKind HostKind(WindowClass c) {
  switch (c) {
    case kAlertWindowClass:
    case kMovableAlertWindowClass:
    case kModalWindowClass:
    case kMovableModalWindowClass:
    case kSheetWindowClass:
    case kSheetAlertWindowClass:
    // Plain windows (splash windows, plain dialog boxes) hold no menu bar: while only they
    // are shown, the application window holds it.
    case kPlainWindowClass:
    case kAltPlainWindowClass: return host::HostWindowKind::Dialog;
    case kFloatingWindowClass:
    case kUtilityWindowClass: return host::HostWindowKind::Floating;
    case kHelpWindowClass:
    case kOverlayWindowClass: return host::HostWindowKind::Help;
    default: return host::HostWindowKind::Document;
  }
}

// Rect orders its fields top, left, bottom, right, while HostRect takes left, top, right, bottom;
// each value is truncated to SInt16.
Rect ToRect(const host::HostRect& r) {
  return Rect{SInt16(r.top), SInt16(r.left), SInt16(r.bottom), SInt16(r.right)};
}

host::HostRect ToHostRect(const Rect& r) { return host::HostRect{r.left, r.top, r.right, r.bottom}; }

// Reads the host's current bounds, not the cached knownContent, so it reflects moves the host made
// on its own.
Rect ContentRect(WindowRecord& w) { return ToRect(w.HostWindow().ContentBounds()); }

// The structure adds only a kTitleBarHeight strip above the content for titled classes; no side or
// bottom frame is counted.
Rect StructureRect(WindowRecord& w) {
  Rect r = ContentRect(w);
  if (HasTitleBar(w)) r.top = SInt16(r.top - kTitleBarHeight);
  return r;
}

// A 12 by 12 box 5 pixels below the structure top and 8 from its left; a structure at top 40, left
// 100 gives {45, 108, 57, 120}.
Rect CloseBoxRect(WindowRecord& w) {
  const Rect s = StructureRect(w);
  return Rect{SInt16(s.top + 5), SInt16(s.left + 8), SInt16(s.top + 17), SInt16(s.left + 20)};
}

// Same row as the close box, 20 pixels further right (left + 28 to left + 40).
Rect ZoomBoxRect(WindowRecord& w) {
  const Rect s = StructureRect(w);
  return Rect{SInt16(s.top + 5), SInt16(s.left + 28), SInt16(s.top + 17), SInt16(s.left + 40)};
}

// Lies inside the content's bottom-right corner, which is why FindWindow tests it only after the
// point is known to be in the content.
Rect GrowBoxRect(WindowRecord& w) {
  const Rect c = ContentRect(w);
  return Rect{SInt16(c.bottom - kGrowBoxSize), SInt16(c.right - kGrowBoxSize), c.bottom, c.right};
}

// Close and zoom boxes need both a title bar and their attribute; the grow box needs only the
// resizable attribute.
bool HasCloseBox(const WindowRecord& w) { return HasTitleBar(w) && (w.attributes & kWindowCloseBoxAttribute); }
bool HasZoomBox(const WindowRecord& w) { return HasTitleBar(w) && (w.attributes & kWindowFullZoomAttribute); }
bool HasGrowBox(const WindowRecord& w) { return (w.attributes & kWindowResizableAttribute) != 0; }

SInt16 Width(const Rect& r) { return SInt16(r.right - r.left); }
SInt16 Height(const Rect& r) { return SInt16(r.bottom - r.top); }

// The host's available screen area serves as the desktop for zooming, constraining, positioning
// and the gray region.
Rect DesktopRect() { return ToRect(host::ScreenAvailableBounds()); }

// Sorts by layer (front first, keeping the order within a layer), then puts every shown
// sheet just in front of its parent.
void Reorder() {
  // A stable sort keeps the order within a layer, so a window PlaceFront inserted first becomes
  // the front of its own layer, not of every window.
  std::stable_sort(gWindows.begin(), gWindows.end(),
                   [](const WindowRecord* a, const WindowRecord* b) { return Layer(a->windowClass) > Layer(b->windowClass); });
  // Sheets are collected first because moving them while iterating gWindows would invalidate the
  // loop.
  std::vector<WindowRecord*> sheets;
  for (WindowRecord* w : gWindows) {
    if (w->sheetParent) sheets.push_back(w);
  }
  for (WindowRecord* s : sheets) {
    // Each sheet goes directly before its parent whatever its own layer; if the parent were not in
    // the list, find would return end and the sheet would go last.
    gWindows.erase(std::find(gWindows.begin(), gWindows.end(), s));
    gWindows.insert(std::find(gWindows.begin(), gWindows.end(), s->sheetParent), s);
  }
}

// Removing a window that is not listed leaves the list unchanged.
void Remove(WindowRecord* w) { gWindows.erase(std::remove(gWindows.begin(), gWindows.end(), w), gWindows.end()); }

// Inserting at the front and re-sorting makes w the front of its layer, or puts it just in front
// of its parent if it is a shown sheet.
void PlaceFront(WindowRecord* w) {
  Remove(w);
  gWindows.insert(gWindows.begin(), w);
  Reorder();
}

// Ends up at the back of its layer after the re-sort.
void PlaceBack(WindowRecord* w) {
  Remove(w);
  gWindows.push_back(w);
  Reorder();
}

// An other not in the list sends w to the back; because Reorder runs afterwards, w stays just
// behind other only when both share a layer.
void PlaceBehind(WindowRecord* w, WindowRecord* other) {
  Remove(w);
  auto it = std::find(gWindows.begin(), gWindows.end(), other);
  gWindows.insert(it == gWindows.end() ? it : it + 1, w);
  Reorder();
}

// pixels is relative to the content's top-left corner; it is shifted by the port bounds' top-left
// into port coordinates before it is queued for update.
void InvalidateContent(WindowRecord& w, const host::HostRect& pixels) {
  Rect bounds;
  GetPortBounds(w.Port(), &bounds);
  const Rect local{SInt16(bounds.top + pixels.top), SInt16(bounds.left + pixels.left), SInt16(bounds.top + pixels.bottom),
                   SInt16(bounds.left + pixels.right)};
  InvalWindowRect(&w, &local);
}

// Moves and sizes the content; new areas (or all of it, when wholeUpdate) need drawing.
void SetContent(WindowRecord& w, const Rect& content, bool wholeUpdate) {
  host::HostWindow& hw = w.HostWindow();
  const host::HostRect old = hw.ContentBounds();
  // An inverted rectangle gives a negative size, which becomes 0.
  const int width = std::max(0, int(Width(content)));
  const int height = std::max(0, int(Height(content)));
  // Moving and resizing are issued separately and only when they actually differ, so a pure move
  // invalidates nothing.
  if (old.left != content.left || old.top != content.top) hw.MoveContentTo(content.left, content.top);
  if (old.Width() != width || old.Height() != height) {
    hw.ResizeContent(width, height);
    if (wholeUpdate) {
      InvalidateContent(w, host::HostRect{0, 0, width, height});
    } else {
      // Only the strips that grew are invalidated: going from 200 by 100 to 250 by 120 invalidates
      // x 200 to 250 at full height and y 100 to 120 at full width; shrinking invalidates nothing.
      if (width > old.Width()) InvalidateContent(w, host::HostRect{old.Width(), 0, width, height});
      if (height > old.Height()) InvalidateContent(w, host::HostRect{0, old.Height(), width, height});
    }
  }
  // Recording the new bounds lets HostBoundsChanged see the host's later report of this same
  // change as nothing new, so no bounds event is sent for it.
  w.knownContent = hw.ContentBounds();
}

// Registers the record by serial but does not put it in gWindows; each caller must place it, since
// until then Record returns null for it.
WindowRecord* MakeWindow(WindowClass windowClass, WindowAttributes attributes, const Rect& bounds) {
  const host::HostRect content = ToHostRect(bounds);
  auto hw = std::make_unique<host::HostWindow>(HostKind(windowClass), content,
                                               (attributes & kWindowResizableAttribute) != 0);
  auto* w = new WindowRecord(std::move(hw));
  w->serial = gNextSerial++;
  w->windowClass = windowClass;
  w->attributes = attributes;
  // The event target points back at its window, so events sent to it can find the record.
  w->target.window = w;
  w->knownContent = w->HostWindow().ContentBounds();
  gBySerial[w->serial] = w;
  return w;
}

// Keeps the Mac Roman bytes for GetWTitle and, when given, a UTF-8 title that Mac Roman cannot
// hold; the host shows the UTF-8 title if present, else the converted Mac Roman.
void SetTitleBytes(WindowRecord& w, std::string macRoman, std::string unicode = std::string()) {
  w.title = std::move(macRoman);
  w.unicodeTitle = std::move(unicode);
  w.HostWindow().SetTitle(w.unicodeTitle.empty() ? MacRomanToUTF8(w.title) : w.unicodeTitle);
}

// The desktop minus a title-bar strip at the top, so a titled window zoomed to it keeps its title
// bar on screen.
Rect DefaultStandardState(WindowRecord& w) {
  Rect r = DesktopRect();
  if (HasTitleBar(w)) r.top = SInt16(r.top + kTitleBarHeight);
  return r;
}

// The content rectangle of the ideal size at the window's place, kept on the desktop.
Rect IdealStandardState(WindowRecord& w, Point ideal) {
  const Rect desk = DefaultStandardState(w);
  const Rect c = ContentRect(w);
  // Each side is capped at the desktop's size, then the current top-left is slid just enough to
  // keep the far edge inside: desktop 0 to 1000, width 400, current left 800 gives min(800, 600) =
  // 600, so left 600, right 1000.
  const SInt16 wd = std::min<SInt16>(ideal.h, Width(desk));
  const SInt16 ht = std::min<SInt16>(ideal.v, Height(desk));
  SInt16 left = std::max<SInt16>(desk.left, std::min<SInt16>(c.left, SInt16(desk.right - wd)));
  SInt16 top = std::max<SInt16>(desk.top, std::min<SInt16>(c.top, SInt16(desk.bottom - ht)));
  return Rect{top, left, SInt16(top + ht), SInt16(left + wd)};
}

// Every edge may differ by up to 7 pixels, so a window a few pixels off its standard state still
// counts as in it.
bool Near(const Rect& a, const Rect& b) {
  return std::abs(a.top - b.top) <= 7 && std::abs(a.left - b.left) <= 7 && std::abs(a.bottom - b.bottom) <= 7 &&
         std::abs(a.right - b.right) <= 7;
}

// Follows the mouse until the button goes up; moved gets each new global location.
template <typename Moved>
Point TrackMouse(Moved moved) {
  Point last = MouseGlobal();
  for (;;) {
    Point up;
    // A queued mouse-up ends tracking at its location after one last callback; if the button is up
    // but no mouse-up was queued, the current location is returned without a callback.
    if (TakeMouseUp(&up)) {
      moved(up);
      return up;
    }
    if (!host::IsMouseButtonDown()) return MouseGlobal();
    const Point now = MouseGlobal();
    if (!(now == last)) {
      last = now;
      moved(now);
    }
    // Timers keep firing while the mouse is tracked; each pump waits at most 10 ms, or less when a
    // timer is due sooner, and a negative value (no timer pending) also means 10.
    FireDueTimers();
    int wait = MillisecondsToNextTimer();
    Pump(wait < 0 || wait > 10 ? 10 : wait);
  }
}

// True when the event being handled is the synthetic close-box click HostCloseRequest queued for
// this window.
bool ClickedByHost(WindowRecord& w) { return LastEvent().closeBoxClick && LastEvent().windowSerial == w.serial; }

}  // namespace

// A linear search of the z-order list; callers use the null it returns for unlisted or disposed
// pointers to reject bad WindowRefs.
WindowRecord* Record(WindowRef window) {
  if (window == nullptr) return nullptr;
  for (WindowRecord* w : gWindows) {
    if (w == window) return w;
  }
  return nullptr;
}

WindowRecord* RecordForSerial(UInt32 serial) {
  auto it = gBySerial.find(serial);
  return it == gBySerial.end() ? nullptr : it->second;
}

// Returned by reference, so callers see later reorders through it.
const std::vector<WindowRecord*>& WindowList() { return gWindows; }

// Only these five classes have a title bar, which decides the structure height, the drag region
// and whether close and zoom boxes exist.
bool HasTitleBar(const WindowRecord& w) {
  switch (w.windowClass) {
    case kDocumentWindowClass:
    case kFloatingWindowClass:
    case kUtilityWindowClass:
    case kMovableModalWindowClass:
    case kMovableAlertWindowClass: return true;
    default: return false;
  }
}

WindowRecord* ActiveRecord() { return gActive; }

// Returns early when nothing changed, so repeated calls queue no events; otherwise the old window
// is unhilited and gets its deactivate event before the new one is hilited and activated. With no
// visible non-floating window, gActive becomes null.
void UpdateActivation() {
  auto* next = static_cast<WindowRecord*>(FrontNonFloatingWindow());
  if (next == gActive) return;
  if (gActive) {
    gActive->hilited = false;
    QueueActivateEvent(gActive, false);
  }
  gActive = next;
  if (next) {
    next->hilited = true;
    QueueActivateEvent(next, true);
    next->HostWindow().Activate();
  }
}

// While an app-modal window exists, input goes to a visible modal in front of it, such as an alert
// over a dialog, or else to the modal itself.
WindowRecord* ModalInputWindow() {
  WindowRecord* modal = AppModalWindow();
  if (modal == nullptr) return nullptr;
  WindowRecord* front = ModalInFrontOf(modal);
  return front != nullptr ? front : modal;
}

void HostActivated(WindowRecord* w) {
  // Reports about hidden or floating windows never change activation.
  if (w == nullptr || !w->visible || Floats(w->windowClass)) return;
  if (host::ActiveWindow() != &w->HostWindow()) return;  // a stale report: another window took over since
  WindowRecord* modal = AppModalWindow();
  // While an app-modal window is up, only the modal, its sheet, or the window now taking modal
  // input may be activated; reports about other windows are dropped.
  if (modal && w != modal && w->sheetParent != modal && w != ModalInputWindow()) return;
  if (w == gActive) return;
  // A modal window keeps the focus over the windows behind it (a dialog under its alert
  // included): the host gives it back, so that no key reaches them.
  if (WindowRecord* front = ModalInFrontOf(w)) {
    // The host is told to activate the modal again only if that modal is already active here;
    // otherwise the report is simply dropped.
    if (front == gActive) front->HostWindow().Activate();
    return;
  }
  SelectWindow(w);
}

void HostBoundsChanged(WindowRecord* w, bool sizeChanged) {
  // Bounds equal to knownContent, such as the echo of a change SetContent made, produce no event.
  const host::HostRect previous = w->knownContent;
  const host::HostRect now = w->HostWindow().ContentBounds();
  if (previous.left == now.left && previous.top == now.top && previous.right == now.right &&
      previous.bottom == now.bottom)
    return;
  w->knownContent = now;
  UInt32 attributes = 0;
  if (previous.left != now.left || previous.top != now.top) attributes |= kWindowBoundsChangeOriginChanged;
  if (previous.Width() != now.Width() || previous.Height() != now.Height()) {
    attributes |= kWindowBoundsChangeSizeChanged;
    // A host-side size change invalidates the whole content, unlike SetContent, which invalidates
    // only the grown strips.
    InvalidateContent(*w, host::HostRect{0, 0, now.Width(), now.Height()});
  }
  // Exactly one of the user-resize and user-drag flags is added, chosen by the host's sizeChanged
  // report.
  attributes |= sizeChanged ? kWindowBoundsChangeUserResize : kWindowBoundsChangeUserDrag;
  EventRef event = nullptr;
  // knownContent is already updated at this point, so a change whose event could not be created is
  // not reported later.
  if (CreateEvent(nullptr, kEventClassWindow, kEventWindowBoundsChanged, GetCurrentEventTime(), 0, &event) != noErr) return;
  WindowRef ref = w;
  const Rect prev = ToRect(previous);
  const Rect cur = ToRect(now);
  SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof ref, &ref);
  SetEventParameter(event, kEventParamAttributes, typeUInt32, sizeof attributes, &attributes);
  // Original and previous bounds both receive the content rectangle from before this change.
  SetEventParameter(event, kEventParamOriginalBounds, typeQDRectangle, sizeof prev, &prev);
  SetEventParameter(event, kEventParamPreviousBounds, typeQDRectangle, sizeof prev, &prev);
  SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof cur, &cur);
  SendEventToEventTarget(event, GetWindowEventTarget(w));
  ReleaseEvent(event);
}

void HostCloseRequest(WindowRecord* w, UInt16 modifiers) {
  EventRef event = nullptr;
  if (CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, GetCurrentEventTime(), 0, &event) != noErr) return;
  WindowRef ref = w;
  SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof ref, &ref);
  const OSStatus status = SendEventToEventTarget(event, GetWindowEventTarget(w));
  ReleaseEvent(event);
  // The fallback runs only when no handler took the close event and the window has a close box.
  if (status != eventNotHandledErr || !HasCloseBox(*w)) return;
  // Queues a mouseDown at the close-box centre marked as a close-box click, so a classic event
  // loop sees an inGoAway click and TrackGoAway accepts it without tracking the mouse.
  QueuedEvent click;
  click.record.what = mouseDown;
  click.record.when = TickCount();
  click.record.where = CloseBoxCenter(*w);
  // btnState is cleared so the modifiers read as a pressed button.
  click.record.modifiers = modifiers & UInt16(~btnState);
  click.windowSerial = w->serial;
  click.closeBoxClick = true;
  QueueEvent(click);
}

Point CloseBoxCenter(const WindowRecord& w) {
  // Midpoint of the close box: {45, 108, 57, 120} gives v 51, h 114.
  const Rect r = CloseBoxRect(const_cast<WindowRecord&>(w));
  return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
}

}  // namespace hitoolbox

using namespace hitoolbox;

// Event messages carry serials rather than pointers, so an event for a disposed window resolves to
// null instead of a freed record.
UInt32 WindowToEventMessage(WindowRef window) {
  WindowRecord* w = Record(window);
  return w ? w->serial : 0;
}

WindowRef EventMessageToWindow(UInt32 message) { return RecordForSerial(message); }

// ---- Creation ----

WindowRef NewCWindow(void*, const Rect* boundsRect, ConstStr255Param title, Boolean visible, SInt16 procID,
                     WindowRef behind, Boolean goAwayFlag, SInt32 refCon) {
  // Without bounds no window is created and null is returned.
  if (boundsRect == nullptr) return nullptr;
  WindowClass windowClass = kDocumentWindowClass;
  WindowAttributes attributes = 0;
  // documentProc is resizable, noGrowDocProc is a plain document window, and zoomDocProc is both
  // resizable and zoomable.
  switch (procID) {
    case documentProc: attributes = kWindowResizableAttribute; break;
    case dBoxProc: windowClass = kModalWindowClass; break;
    case plainDBox: windowClass = kPlainWindowClass; break;
    case altDBoxProc: windowClass = kAltPlainWindowClass; break;
    case noGrowDocProc: break;
    case movableDBoxProc: windowClass = kMovableModalWindowClass; break;
    case zoomDocProc: attributes = kWindowResizableAttribute | kWindowFullZoomAttribute; break;
    case zoomNoGrow: attributes = kWindowFullZoomAttribute; break;
    default:
      // Any procID in floatProc's group of 16 makes a floating window, with bit 2 adding grow and
      // bit 4 adding zoom: floatProc + 6 gets both. Other unknown procIDs become plain document
      // windows.
      if ((procID >> 4) == (floatProc >> 4)) {
        windowClass = kFloatingWindowClass;
        if (procID & 2) attributes |= kWindowResizableAttribute;
        if (procID & 4) attributes |= kWindowFullZoomAttribute;
      }
      break;
  }
  if (goAwayFlag) attributes |= kWindowCloseBoxAttribute;
  WindowRecord* w = MakeWindow(windowClass, attributes, *boundsRect);
  w->refCon = refCon;
  if (title) SetTitleBytes(*w, PascalToString(title));
  // kFirstWindowOfClass places it in front, a listed window places it behind that one, and null or
  // an unknown window places it at the back.
  WindowRecord* other = behind == kFirstWindowOfClass ? nullptr : Record(behind);
  if (behind == kFirstWindowOfClass) PlaceFront(w);
  else if (other) PlaceBehind(w, other);
  else PlaceBack(w);
  // Shown only after placement, so UpdateActivation can find it in the list.
  if (visible) ShowWindow(w);
  return w;
}

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow) {
  // Cleared before validation so every error return leaves the caller's pointer null.
  if (outWindow) *outWindow = nullptr;
  if (contentBounds == nullptr || outWindow == nullptr || !KnownClass(windowClass)) return paramErr;
  WindowRecord* w = MakeWindow(windowClass, attributes, *contentBounds);
  // The new window starts in front of its layer but is not shown.
  PlaceFront(w);
  *outWindow = w;
  return noErr;
}

void DisposeWindow(WindowRef window) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return;
  // Sheet links are broken in both directions so neither side keeps a pointer to the freed record.
  if (w->sheet) w->sheet->sheetParent = nullptr;
  if (w->sheetParent) w->sheetParent->sheet = nullptr;
  ForgetModalWindow(w);
  Remove(w);
  gBySerial.erase(w->serial);
  // gActive is cleared before UpdateActivation, so the disposed window gets no deactivate event
  // while the next window gets its activate event.
  if (gActive == w) gActive = nullptr;
  // Events already queued for this serial are dropped before the record is freed.
  ForgetQueuedEvents(w->serial);
  delete w;
  UpdateActivation();
}

// ---- Order, visibility, activation ----

void ShowWindow(WindowRef window) {
  WindowRecord* w = Record(window);
  if (w == nullptr || w->visible) return;
  w->visible = true;
  // Floating windows are hilited when shown because UpdateActivation never picks them.
  if (Floats(w->windowClass)) w->hilited = true;
  w->HostWindow().Show();
  // The host may adjust the bounds on showing, so knownContent is refreshed to avoid reporting
  // that as a move.
  w->knownContent = w->HostWindow().ContentBounds();
  UpdateActivation();
}

void HideWindow(WindowRef window) {
  WindowRecord* w = Record(window);
  if (w == nullptr || !w->visible) return;
  // A visible sheet is hidden first, through the same function, before its parent.
  if (w->sheet && w->sheet->visible) HideWindow(w->sheet);
  w->visible = false;
  // The active window keeps its hilite here; UpdateActivation clears it when it picks another
  // window.
  if (w != gActive) w->hilited = false;
  w->HostWindow().Hide();
  UpdateActivation();
}

void ShowHide(WindowRef window, Boolean showFlag) {
  if (showFlag) ShowWindow(window);
  else HideWindow(window);
}

bool hitoolbox::IsWindowExposed(WindowRef window) {
  WindowRecord* w = Record(window);
  // Exposure needs both the record's visible flag and the host's report.
  return w && w->visible && w->HostWindow().IsExposed();
}

Boolean IsWindowVisible(WindowRef window) {
  WindowRecord* w = Record(window);
  return w && w->visible;
}

void SelectWindow(WindowRef window) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return;
  PlaceFront(w);
  UpdateActivation();
  // Unlike BringToFront, this also activates the host window, but only when w became the active
  // window; floating windows and windows kept behind a modal do not.
  if (w == gActive && w->visible) w->HostWindow().Activate();
}

void BringToFront(WindowRef window) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return;
  PlaceFront(w);
  UpdateActivation();
}

void SendBehind(WindowRef window, WindowRef behindWindow) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return;
  WindowRecord* other = Record(behindWindow);
  // A null, unknown or self behindWindow sends w to the back of its layer.
  if (other && other != w) PlaceBehind(w, other);
  else PlaceBack(w);
  UpdateActivation();
}

WindowRef FrontWindow() {
  for (WindowRecord* w : gWindows) {
    // Floating windows count here, unlike in FrontNonFloatingWindow.
    if (w->visible) return w;
  }
  return nullptr;
}

WindowRef FrontNonFloatingWindow() {
  for (WindowRecord* w : gWindows) {
    if (w->visible && !Floats(w->windowClass)) return w;
  }
  return nullptr;
}

// The front of the list including hidden windows; GetNextWindow continues from it.
WindowRef GetWindowList() { return gWindows.empty() ? nullptr : gWindows.front(); }

WindowRef GetNextWindow(WindowRef window) {
  auto it = std::find(gWindows.begin(), gWindows.end(), window);
  // Null for the last window or one not in the list.
  if (it == gWindows.end() || ++it == gWindows.end()) return nullptr;
  return *it;
}

WindowRef GetFrontWindowOfClass(WindowClass windowClass, Boolean mustBeVisible) {
  for (WindowRecord* w : gWindows) {
    // kAllWindowClasses matches any class.
    if ((windowClass == kAllWindowClasses || w->windowClass == windowClass) && (!mustBeVisible || w->visible)) return w;
  }
  return nullptr;
}

WindowRef GetNextWindowOfClass(WindowRef inWindow, WindowClass windowClass, Boolean mustBeVisible) {
  auto it = std::find(gWindows.begin(), gWindows.end(), inWindow);
  if (it == gWindows.end()) return nullptr;
  for (++it; it != gWindows.end(); ++it) {
    WindowRecord* w = *it;
    if ((windowClass == kAllWindowClasses || w->windowClass == windowClass) && (!mustBeVisible || w->visible)) return w;
  }
  return nullptr;
}

void HiliteWindow(WindowRef window, Boolean fHilite) {
  // Sets only the flag; activation and events are untouched.
  if (WindowRecord* w = Record(window)) w->hilited = fHilite != 0;
}

Boolean IsWindowHilited(WindowRef window) {
  WindowRecord* w = Record(window);
  return w && w->hilited;
}

// ---- Geometry ----

void MoveWindow(WindowRef window, SInt16 hGlobal, SInt16 vGlobal, Boolean front) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return;
  Rect c = ContentRect(*w);
  // The offset keeps the size and puts the content's top-left at the given global point, so
  // SetContent moves without invalidating.
  OffsetRect(&c, SInt16(hGlobal - c.left), SInt16(vGlobal - c.top));
  SetContent(*w, c, false);
  if (front) SelectWindow(w);
}

void SizeWindow(WindowRef window, SInt16 width, SInt16 height, Boolean fUpdate) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return;
  Rect c = ContentRect(*w);
  // Keeps the top-left and treats negative sizes as 0; without fUpdate nothing is invalidated.
  c.right = SInt16(c.left + std::max<SInt16>(width, 0));
  c.bottom = SInt16(c.top + std::max<SInt16>(height, 0));
  const host::HostRect before = w->HostWindow().ContentBounds();
  w->HostWindow().ResizeContent(Width(c), Height(c));
  if (fUpdate) {
    if (Width(c) > before.Width()) InvalidateContent(*w, host::HostRect{before.Width(), 0, Width(c), Height(c)});
    if (Height(c) > before.Height()) InvalidateContent(*w, host::HostRect{0, before.Height(), Width(c), Height(c)});
  }
  // Refreshed so the host's report of this resize is not sent as a user change.
  w->knownContent = w->HostWindow().ContentBounds();
}

OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return errInvalidWindowRef;
  if (globalBounds == nullptr) return paramErr;
  // The port region equals the content; regions a window lacks come back as an empty rectangle
  // with noErr rather than an error.
  const Rect s = StructureRect(*w);
  switch (regionCode) {
    case kWindowStructureRgn: *globalBounds = s; return noErr;
    case kWindowContentRgn:
    case kWindowGlobalPortRgn: *globalBounds = ContentRect(*w); return noErr;
    case kWindowTitleBarRgn:
    case kWindowDragRgn:
      *globalBounds = HasTitleBar(*w) ? Rect{s.top, s.left, SInt16(s.top + kTitleBarHeight), s.right} : Rect{};
      return noErr;
    case kWindowCloseBoxRgn: *globalBounds = HasCloseBox(*w) ? CloseBoxRect(*w) : Rect{}; return noErr;
    case kWindowZoomBoxRgn: *globalBounds = HasZoomBox(*w) ? ZoomBoxRect(*w) : Rect{}; return noErr;
    case kWindowGrowRgn: *globalBounds = HasGrowBox(*w) ? GrowBoxRect(*w) : Rect{}; return noErr;
    default: return errWindowRegionCodeInvalid;
  }
}

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return errInvalidWindowRef;
  if (globalBounds == nullptr) return paramErr;
  Rect content = *globalBounds;
  // A structure rectangle becomes content by dropping the title-bar strip; any region other than
  // structure or content is refused.
  if (regionCode == kWindowStructureRgn) {
    if (HasTitleBar(*w)) content.top = SInt16(content.top + kTitleBarHeight);
  } else if (regionCode != kWindowContentRgn) {
    return errWindowRegionCodeInvalid;
  }
  // Inverted rectangles collapse to zero size instead of failing, and the whole content is then
  // invalidated.
  if (content.bottom < content.top) content.bottom = content.top;
  if (content.right < content.left) content.right = content.left;
  SetContent(*w, content, true);
  return noErr;
}

OSStatus GetWindowRegion(WindowRef window, WindowRegionCode regionCode, RgnHandle region) {
  if (region == nullptr) return paramErr;
  Rect r;
  // Errors from GetWindowBounds pass through unchanged, leaving the region as it was.
  const OSStatus status = GetWindowBounds(window, regionCode, &r);
  if (status != noErr) return status;
  RectRgn(region, &r);
  return noErr;
}

Rect* GetWindowPortBounds(WindowRef window, Rect* bounds) {
  if (bounds == nullptr) return nullptr;
  WindowRecord* w = Record(window);
  // An unknown window yields an empty rectangle rather than an error.
  if (w == nullptr) {
    *bounds = Rect{};
    return bounds;
  }
  return GetPortBounds(w->Port(), bounds);
}

void ZoomWindow(WindowRef window, WindowPartCode partCode, Boolean front) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return;
  if (partCode == inZoomOut) {
    const Rect standard = w->hasStandardState ? w->standardState : DefaultStandardState(*w);
    // The current content is saved as the user state only when it is not already near the standard
    // state, so a second zoom-out keeps the earlier user state.
    if (!Near(ContentRect(*w), standard)) {
      w->userState = ContentRect(*w);
      w->hasUserState = true;
    }
    SetContent(*w, standard, true);
  } else if (partCode == inZoomIn && w->hasUserState) {
    SetContent(*w, w->userState, true);
  }
  if (front) SelectWindow(w);
}

OSStatus ZoomWindowIdeal(WindowRef window, WindowPartCode partCode, Point* ioIdealSize) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return errInvalidWindowRef;
  if (partCode == inZoomOut) {
    if (ioIdealSize == nullptr) return paramErr;
    const Rect standard = IdealStandardState(*w, *ioIdealSize);
    if (!Near(ContentRect(*w), standard)) {
      w->userState = ContentRect(*w);
      w->hasUserState = true;
    }
    SetContent(*w, standard, true);
    *ioIdealSize = Point{Height(standard), Width(standard)};
  } else if (partCode == inZoomIn) {
    if (w->hasUserState) SetContent(*w, w->userState, true);
  } else {
    // Other part codes fail with paramErr, while ZoomWindow ignores them.
    return paramErr;
  }
  return noErr;
}

Boolean IsWindowInStandardState(WindowRef window, Point* idealSize, Rect* idealStandardState) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return false;
  Rect standard;
  // With an ideal size the state is computed as ZoomWindowIdeal would; otherwise the stored or
  // default standard state is used.
  if (idealSize) standard = IdealStandardState(*w, *idealSize);
  else standard = w->hasStandardState ? w->standardState : DefaultStandardState(*w);
  if (idealStandardState) *idealStandardState = standard;
  return Near(ContentRect(*w), standard);
}

OSStatus SetWindowStandardState(WindowRef window, const Rect* rect) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return errInvalidWindowRef;
  if (rect == nullptr) return paramErr;
  // Stored as given and used by the next zoom-out.
  w->standardState = *rect;
  w->hasStandardState = true;
  return noErr;
}

OSStatus GetWindowStandardState(WindowRef window, Rect* rect) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return errInvalidWindowRef;
  if (rect == nullptr) return paramErr;
  *rect = w->hasStandardState ? w->standardState : DefaultStandardState(*w);
  return noErr;
}

OSStatus SetWindowUserState(WindowRef window, const Rect* rect) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return errInvalidWindowRef;
  if (rect == nullptr) return paramErr;
  w->userState = *rect;
  w->hasUserState = true;
  return noErr;
}

OSStatus GetWindowUserState(WindowRef window, Rect* rect) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return errInvalidWindowRef;
  if (rect == nullptr) return paramErr;
  *rect = w->hasUserState ? w->userState : ContentRect(*w);
  return noErr;
}

OSStatus GetWindowGreatestAreaDevice(WindowRef window, WindowRegionCode region, GDHandle* outGreatestDevice,
                                     Rect* outGreatestDeviceRect) {
  if (outGreatestDevice) *outGreatestDevice = nullptr;
  if (outGreatestDeviceRect) *outGreatestDeviceRect = Rect{};
  Rect r;
  // Failures such as a bad window or region code return before any device is reported, leaving the
  // outputs null and empty.
  const OSStatus status = GetWindowBounds(window, region, &r);
  if (status != noErr) return status;
  // One screen: its available area keeps windows clear of the host's panels.
  if (outGreatestDevice) *outGreatestDevice = GetMainDevice();
  if (outGreatestDeviceRect) *outGreatestDeviceRect = DesktopRect();
  return noErr;
}

OSStatus ConstrainWindowToScreen(WindowRef window, WindowRegionCode regionCode, WindowConstrainOptions options,
                                 const Rect* inScreenRect, Rect* outStructure) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return errInvalidWindowRef;
  if (regionCode != kWindowStructureRgn && regionCode != kWindowContentRgn) return errWindowRegionCodeInvalid;
  const Rect screen = inScreenRect ? *inScreenRect : DesktopRect();
  Rect r;
  // Its status is ignored because the window and region code were checked above.
  GetWindowBounds(w, regionCode, &r);
  const Rect before = r;
  if (options & kWindowConstrainMayResize) {
    // With kWindowConstrainMayResize, oversized sides shrink to the screen's size, keeping the
    // top-left.
    if (Width(r) > Width(screen)) r.right = SInt16(r.left + Width(screen));
    if (Height(r) > Height(screen)) r.bottom = SInt16(r.top + Height(screen));
  }
  const bool fits = Width(r) <= Width(screen) && Height(r) <= Height(screen);
  // Right and bottom overflow is corrected first, then left and top override: a 1000-wide window
  // at left 100 on an 800-wide screen gets dh -300, which would put left at -200, so dh becomes
  // -100 and the left edge lands at 0.
  if (fits || (options & kWindowConstrainMoveRegardlessOfFit)) {
    SInt16 dh = 0;
    SInt16 dv = 0;
    if (r.right > screen.right) dh = SInt16(screen.right - r.right);
    if (r.left + dh < screen.left) dh = SInt16(screen.left - r.left);
    if (r.bottom > screen.bottom) dv = SInt16(screen.bottom - r.bottom);
    if (r.top + dv < screen.top) dv = SInt16(screen.top - r.top);
    OffsetRect(&r, dh, dv);
  }
  // The result is applied only when it changed and the caller did not ask only to calculate;
  // SetWindowBounds then invalidates the whole content.
  if (!(options & kWindowConstrainCalcOnly) && !(r == before)) SetWindowBounds(w, regionCode, &r);
  if (outStructure) {
    if (options & kWindowConstrainCalcOnly) {
      *outStructure = r;
      // In calculate-only mode a content result is turned into structure by adding the title-bar
      // strip.
      if (regionCode == kWindowContentRgn && HasTitleBar(*w)) outStructure->top = SInt16(r.top - kTitleBarHeight);
    } else {
      GetWindowBounds(w, kWindowStructureRgn, outStructure);
    }
  }
  return noErr;
}

OSStatus RepositionWindow(WindowRef window, WindowRef parentWindow, WindowPositionMethod method) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return errInvalidWindowRef;
  WindowRecord* parent = Record(parentWindow);
  const bool onParent = method == kWindowCenterOnParentWindow || method == kWindowCascadeOnParentWindow ||
                        method == kWindowAlertPositionOnParentWindow;
  if (onParent && parent == nullptr) return paramErr;
  const Rect area = onParent ? StructureRect(*parent) : DesktopRect();
  Rect s = StructureRect(*w);
  // By default the structure is centred on the area; alert positions move it a fifth of the free
  // height down: area height 800 and window height 300 give top 100.
  SInt16 left = SInt16(area.left + (Width(area) - Width(s)) / 2);
  SInt16 top = SInt16(area.top + (Height(area) - Height(s)) / 2);
  switch (method) {
    case kWindowAlertPositionOnMainScreen:
    case kWindowAlertPositionOnParentWindow:
    case kWindowAlertPositionOnParentWindowScreen:
      top = SInt16(area.top + std::max(0, Height(area) - Height(s)) / 5);
      break;
    case kWindowCascadeOnMainScreen:
    case kWindowCascadeOnParentWindow:
    case kWindowCascadeOnParentWindowScreen:
      // Cascading offsets by 20 from the parent's structure origin when a parent is given, even
      // for the screen variants, else from the area's origin.
      left = SInt16((parent ? StructureRect(*parent).left : area.left) + 20);
      top = SInt16((parent ? StructureRect(*parent).top : area.top) + 20);
      break;
    default: break;
  }
  OffsetRect(&s, SInt16(left - s.left), SInt16(top - s.top));
  SetWindowBounds(w, kWindowStructureRgn, &s);
  // The result is then forced onto the desktop, moving it even when it does not fit.
  return ConstrainWindowToScreen(w, kWindowStructureRgn, kWindowConstrainMoveRegardlessOfFit, nullptr, nullptr);
}

SInt16 GetWindowMinimumContentWidth(WindowRef window) {
  WindowRecord* w = Record(window);
  // Non-resizable windows report 0; the host minimum is capped at the largest SInt16.
  if (w == nullptr || !HasGrowBox(*w)) return 0;
  return SInt16(std::min(w->HostWindow().MinimumContentWidth(), 32767));
}

RgnHandle GetGrayRgn() {
  // One static region is reused and reset to the current desktop on each call, so callers share
  // it.
  static RgnHandle gray = NewRgn();
  const Rect desk = DesktopRect();
  RectRgn(gray, &desk);
  return gray;
}

// ---- Mouse in the frame ----

WindowPartCode FindWindow(Point thePoint, WindowRef* window) {
  if (window) *window = nullptr;
  const host::HostRect screen = host::ScreenBounds();
  // The menu bar is the GetMBarHeight strip ending at the screen's top edge.
  const Rect menuBar{SInt16(screen.top - GetMBarHeight()), SInt16(screen.left), SInt16(screen.top), SInt16(screen.right)};
  if (PtInRect(thePoint, &menuBar)) return inMenuBar;
  for (WindowRecord* w : gWindows) {
    // Help and overlay windows let clicks pass through to the windows behind.
    if (!w->visible || w->windowClass == kHelpWindowClass || w->windowClass == kOverlayWindowClass) continue;
    const Rect s = StructureRect(*w);
    if (!PtInRect(thePoint, &s)) continue;
    if (window) *window = w;
    const Rect content = ContentRect(*w);
    if (PtInRect(thePoint, &content)) {
      const Rect grow = GrowBoxRect(*w);
      // Inside the content, the grow box takes precedence over plain content.
      return HasGrowBox(*w) && PtInRect(thePoint, &grow) ? inGrow : inContent;
    }
    const Rect close = CloseBoxRect(*w);
    if (HasCloseBox(*w) && PtInRect(thePoint, &close)) return inGoAway;
    const Rect zoom = ZoomBoxRect(*w);
    // The zoom part depends on the current state: a window in its standard state reports inZoomIn.
    if (HasZoomBox(*w) && PtInRect(thePoint, &zoom)) return IsWindowInStandardState(w, nullptr, nullptr) ? inZoomIn : inZoomOut;
    // The rest of the structure, the title bar, is the drag area.
    return inDrag;
  }
  return inDesk;
}

void DragWindow(WindowRef window, Point startPt, const Rect* boundsRect) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return;
  const Rect start = ContentRect(*w);
  const Rect limit = boundsRect ? *boundsRect : DesktopRect();
  TrackMouse([&](Point now) {
    // Mouse positions outside the limit are ignored, so the window stays at its last accepted
    // place.
    if (!PtInRect(now, &limit)) return;
    // The window moves by the mouse's offset from startPt, keeping the grab point under the
    // cursor.
    MoveWindow(w, SInt16(start.left + now.h - startPt.h), SInt16(start.top + now.v - startPt.v), false);
  });
  // Holding Command drags without bringing the window forward.
  if (!(KeyModifiers() & cmdKey)) SelectWindow(w);
}

namespace {

// The size the mouse asks for, within the limits (min as left/top, max as right/bottom).
Point GrowSize(const Rect& start, Point startPt, Point now, const Rect* limits) {
  SInt32 width = Width(start) + (now.h - startPt.h);
  SInt32 height = Height(start) + (now.v - startPt.v);
  if (limits) {
    // Taking the max guards against a maximum below the minimum, in which case the minimum wins;
    // the final clamp keeps both sides within 0 to 32767.
    width = std::clamp<SInt32>(width, limits->left, std::max<SInt32>(limits->left, limits->right));
    height = std::clamp<SInt32>(height, limits->top, std::max<SInt32>(limits->top, limits->bottom));
  }
  return Point{SInt16(std::clamp<SInt32>(height, 0, 32767)), SInt16(std::clamp<SInt32>(width, 0, 32767))};
}

}  // namespace

SInt32 GrowWindow(WindowRef window, Point startPt, const Rect* bBox) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return 0;
  const Rect start = ContentRect(*w);
  Point size{Height(start), Width(start)};
  TrackMouse([&](Point now) { size = GrowSize(start, startPt, now, bBox); });
  // Only reports the size, leaving the window unresized; height goes in the high word and width in
  // the low, so 300 wide by 200 tall gives 0x00C8012C, and no change gives 0.
  if (size.h == Width(start) && size.v == Height(start)) return 0;
  return (SInt32(size.v) << 16) | UInt16(size.h);
}

Boolean ResizeWindow(WindowRef window, Point startPoint, const Rect* sizeConstraints, Rect* newContentRect) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return false;
  const Rect start = ContentRect(*w);
  TrackMouse([&](Point now) {
    const Point size = GrowSize(start, startPoint, now, sizeConstraints);
    // Resizes live while tracking, invalidating grown strips; the result is whether the final
    // content differs from the start.
    SizeWindow(w, size.h, size.v, true);
  });
  const Rect end = ContentRect(*w);
  if (newContentRect) *newContentRect = end;
  return !(end == start);
}

Boolean TrackGoAway(WindowRef window, Point thePt) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return false;
  // A host-initiated close-box click counts as confirmed without tracking.
  if (ClickedByHost(*w)) return true;
  const Rect box = CloseBoxRect(*w);
  if (!PtInRect(thePt, &box)) return false;
  // The press must start in the box, and only a release inside it returns true.
  return PtInRect(TrackMouse([](Point) {}), &box);
}

Boolean TrackBox(WindowRef window, Point thePt, WindowPartCode) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return false;
  const Rect box = ZoomBoxRect(*w);
  if (!PtInRect(thePt, &box)) return false;
  // The part code is not consulted; press and release must both lie in the zoom box.
  return PtInRect(TrackMouse([](Point) {}), &box);
}

// ---- Properties ----

void SetWTitle(WindowRef window, ConstStr255Param title) {
  // A null title clears the title, and any Unicode title is dropped with it.
  if (WindowRecord* w = Record(window)) SetTitleBytes(*w, title ? PascalToString(title) : std::string());
}

void GetWTitle(WindowRef window, Str255 title) {
  if (title == nullptr) return;
  WindowRecord* w = Record(window);
  // Only the Mac Roman bytes are returned; an unknown window gives an empty title.
  StringToPascal(w ? w->title : std::string(), title);
}

OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return errInvalidWindowRef;
  std::string macRoman;
  std::string unicode;
  if (title) {
    // Four bytes per UTF-16 unit plus a terminator bounds the UTF-8 size; a failed conversion
    // returns paramErr and leaves the title unchanged.
    std::vector<char> utf8(size_t(CFStringGetLength(title)) * 4 + 1);
    if (!CFStringGetCString(title, utf8.data(), CFIndex(utf8.size()), kCFStringEncodingUTF8)) return paramErr;
    // Characters Mac Roman lacks become '?', and the result is cut to the 255 bytes a Pascal
    // string holds.
    UTF8ToMacRoman(utf8.data(), macRoman, '?');
    if (macRoman.size() > 255) macRoman.resize(255);
    // Kept as given where Mac Roman cannot hold it, so that the title bar shows it whole.
    if (MacRomanToUTF8(macRoman) != utf8.data()) unicode = utf8.data();
  }
  // A null title clears both stored forms.
  SetTitleBytes(*w, macRoman, unicode);
  return noErr;
}

OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* outTitle) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return errInvalidWindowRef;
  if (outTitle == nullptr) return paramErr;
  // The UTF-8 form is preferred when stored; otherwise the Mac Roman bytes are converted. The
  // caller owns the returned string.
  if (!w->unicodeTitle.empty()) {
    *outTitle = CFStringCreateWithCString(nullptr, w->unicodeTitle.c_str(), kCFStringEncodingUTF8);
    return *outTitle ? OSStatus(noErr) : OSStatus(memFullErr);
  }
  Str255 buffer;
  StringToPascal(w->title, buffer);
  *outTitle = CFStringCreateWithPascalString(nullptr, buffer, kCFStringEncodingMacRoman);
  return *outTitle ? OSStatus(noErr) : OSStatus(memFullErr);
}

OSStatus GetWindowClass(WindowRef window, WindowClass* outClass) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return errInvalidWindowRef;
  if (outClass == nullptr) return paramErr;
  *outClass = w->windowClass;
  return noErr;
}

OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return errInvalidWindowRef;
  if (outAttributes == nullptr) return paramErr;
  *outAttributes = w->attributes;
  return noErr;
}

OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes setTheseAttributes,
                                WindowAttributes clearTheseAttributes) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return errInvalidWindowRef;
  // A bit both set and cleared is refused; only the record's flags change, and the host window's
  // resizability chosen in MakeWindow stays as it was.
  if (setTheseAttributes & clearTheseAttributes) return paramErr;
  w->attributes = (w->attributes | setTheseAttributes) & ~clearTheseAttributes;
  return noErr;
}

void SetWRefCon(WindowRef window, SInt32 data) {
  if (WindowRecord* w = Record(window)) w->refCon = data;
}

SInt32 GetWRefCon(WindowRef window) {
  WindowRecord* w = Record(window);
  return w ? w->refCon : 0;
}

SInt16 GetWindowKind(WindowRef window) {
  WindowRecord* w = Record(window);
  return w ? w->kind : 0;
}

void SetWindowKind(WindowRef window, SInt16 kind) {
  if (WindowRecord* w = Record(window)) w->kind = kind;
}

// ---- Sheets ----

OSStatus ShowSheetWindow(WindowRef sheet, WindowRef parentWindow) {
  WindowRecord* s = Record(sheet);
  WindowRecord* p = Record(parentWindow);
  if (s == nullptr || p == nullptr) return errInvalidWindowRef;
  // Fails if the sheet is its own parent, is already visible, or the parent already has a
  // different sheet.
  if (s == p || s->visible || (p->sheet && p->sheet != s)) return windowWrongStateErr;
  s->sheetParent = p;
  p->sheet = s;
  const Rect pc = ContentRect(*p);
  const Rect sc = ContentRect(*s);
  Rect placed = sc;
  // Centres the sheet horizontally on the parent's content and aligns its top with the content's
  // top: parent left 100, width 400, sheet width 200 gives left 200.
  OffsetRect(&placed, SInt16(pc.left + (Width(pc) - Width(sc)) / 2 - sc.left), SInt16(pc.top - sc.top));
  SetContent(*s, placed, false);
  // Reordering before showing puts the sheet just in front of its parent when activation is
  // recomputed.
  Reorder();
  ShowWindow(s);
  return noErr;
}

OSStatus HideSheetWindow(WindowRef sheet) {
  WindowRecord* s = Record(sheet);
  if (s == nullptr) return errInvalidWindowRef;
  if (s->sheetParent == nullptr) return windowWrongStateErr;
  // The links are cleared before hiding, so the window can later be shown as a sheet again.
  s->sheetParent->sheet = nullptr;
  s->sheetParent = nullptr;
  HideWindow(s);
  return noErr;
}

OSStatus GetSheetWindowParent(WindowRef sheet, WindowRef* outParentWindow) {
  WindowRecord* s = Record(sheet);
  if (s == nullptr) return errInvalidWindowRef;
  if (outParentWindow == nullptr) return paramErr;
  *outParentWindow = s->sheetParent;
  // With no parent the output is null and windowWrongStateErr is returned.
  return s->sheetParent ? OSStatus(noErr) : OSStatus(windowWrongStateErr);
}

// Checks only that the window is known.
OSStatus UpdateCollapsedWindowDockTile(WindowRef window) { return Record(window) ? OSStatus(noErr) : OSStatus(errInvalidWindowRef); }
