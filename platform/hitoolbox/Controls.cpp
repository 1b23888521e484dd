/*
 * Implements a classic Control Manager style API on top of a per-window tree of controls, with the
 * window's root control at the top and keyboard focus held per window. Window entries are looked
 * up through Entry, which first drops entries whose window record is gone or reused (serial
 * mismatch) and frees their trees. Each control remembers its window's serial, and most public
 * calls first check IsLive, which requires the control to still be registered and its window to be
 * alive. New controls go through Make, which creates the root on demand and appends the control
 * under it. Kind-specific behaviour (drawing, hit testing, tracking, focus parts, keys, tagged
 * data) is delegated to the control's ControlDef. Drawing, hit testing, focus traversal and idling
 * walk the tree depth first, and visibility, activity and enablement are inherited along the
 * parent chain.
 */
#include "platform/hitoolbox/Controls.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_set>

#include "platform/hitoolbox/ControlsInternal.h"
#include "platform/hitoolbox/HIToolboxInternal.h"

namespace hitoolbox {

namespace {

// The controls of one window. A window that went away is noticed by its serial number
// (a new window may get the old one's address): its controls are freed then.
struct WindowControls {
  // Compared against the live window record's serial; a mismatch marks this entry as stale even
  // when the WindowRef address is the same.
  WindowRef window = nullptr;
  UInt32 serial = 0;
  // Null until EnsureRoot runs (explicit root creation or the first control made in the window),
  // and reset to null when the root is disposed.
  ControlRef root = nullptr;
  // Focused control and its part; MoveFocus and DisposeControl always set the two together, so
  // focusPart is kControlFocusNoPart whenever focus is null.
  ControlRef focus = nullptr;
  ControlPartCode focusPart = kControlFocusNoPart;
};

// The windows' controls; what is left of them at exit is freed with the list (controls of
// a closed window are otherwise freed only when the list is next looked at).
struct WindowControlsList {
  // Entry hands out pointers into this vector, so such a pointer is valid only until the next
  // push_back or pruning erase, which any later Entry call may do.
  std::vector<WindowControls> windows;
  WindowControlsList() = default;
  WindowControlsList(const WindowControlsList&) = delete;
  WindowControlsList& operator=(const WindowControlsList&) = delete;
  // Entries without a root own no controls and are skipped.
  ~WindowControlsList() {
    for (WindowControls& e : windows) {
      if (e.root != nullptr) FreeTreeAtExit(e.root);
    }
  }
  // The set of live controls may already be gone: it is not touched.
  static void FreeTreeAtExit(ControlRef c) {
    for (ControlRef child : c->children) FreeTreeAtExit(child);
    delete c;
  }
};

// The list is a function-local static, so it is built on first call and destroyed at exit, which
// runs the list destructor above.
std::vector<WindowControls>& Windows() {
  static WindowControlsList list;
  return list.windows;
}

// NewControlRecord adds each control here and FreeTree removes it. IsLive tests membership before
// reading anything through the pointer.
std::unordered_set<ControlRef>& LiveControls() {
  static std::unordered_set<ControlRef> live;
  return live;
}

// A reused WindowRef whose record carries a new serial counts as a different, dead window.
bool WindowAlive(WindowRef window, UInt32 serial) {
  WindowRecord* w = Record(window);
  return w != nullptr && w->serial == serial;
}

// Frees children first, after clearing their parent links, then the node itself, removing each
// from LiveControls so later IsLive calls reject them. It does not unlink c from its own parent,
// so callers that free a non-root control Detach it first.
void FreeTree(ControlRef c) {
  for (ControlRef child : c->children) {
    child->parent = nullptr;
    FreeTree(child);
  }
  c->children.clear();
  LiveControls().erase(c);
  delete c;
}

// Erasing through the returned iterator keeps the loop valid while stale entries are removed;
// their trees are freed before the entry goes.
void PruneGoneWindows() {
  auto& windows = Windows();
  for (auto it = windows.begin(); it != windows.end();) {
    if (!WindowAlive(it->window, it->serial)) {
      if (it->root != nullptr) FreeTree(it->root);
      it = windows.erase(it);
    } else {
      ++it;
    }
  }
}

// A window with no record gives null without pruning. After pruning, any entry still matching the
// address must carry the current serial. With create set, a missing entry is appended with no root
// and no focus.
WindowControls* Entry(WindowRef window, bool create) {
  WindowRecord* record = Record(window);
  if (record == nullptr) return nullptr;
  PruneGoneWindows();
  for (WindowControls& e : Windows()) {
    if (e.window == window) return &e;
  }
  if (!create) return nullptr;
  WindowControls e;
  e.window = window;
  e.serial = record->serial;
  Windows().push_back(e);
  return &Windows().back();
}

// Gives 0 for a window without a record. Each control stores this value, so its liveness follows
// its window's.
UInt32 SerialOf(WindowRef window) {
  WindowRecord* record = Record(window);
  return record ? record->serial : 0;
}

// Allocates and registers the control but links it nowhere; the caller must make it a root or a
// child so FreeTree can reach it.
ControlRef NewControlRecord(WindowRef window, const Rect& bounds, std::unique_ptr<ControlDef> def) {
  auto* c = new OpaqueControlRef;
  c->window = window;
  c->windowSerial = SerialOf(window);
  c->bounds = bounds;
  c->def = std::move(def);
  LiveControls().insert(c);
  return c;
}

// The root covers the whole port rectangle moved to the origin: a port with left 10, top 20, right
// 310, bottom 220 gives a root from 0,0 to 300,200.
OSStatus EnsureRoot(WindowControls& e) {
  if (e.root != nullptr) return noErr;
  GrafPtr port = GetWindowPort(e.window);
  Rect bounds;
  GetPortBounds(port, &bounds);
  // Control bounds live in this origin-based space; InvalidateControl and UpdateControls add
  // port.left and port.top back when talking to the window.
  OffsetRect(&bounds, SInt16(-bounds.left), SInt16(-bounds.top));
  e.root = NewControlRecord(e.window, bounds, MakeRootDef());
  return noErr;
}

// Removes c by value from its parent's child list and clears the link; a root or an already
// detached control is left as is.
void Detach(ControlRef c) {
  if (c->parent == nullptr) return;
  auto& siblings = c->parent->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), c), siblings.end());
  c->parent = nullptr;
}

// Walks up from c itself, so IsAncestor(x, x) is true. EmbedControl uses this to refuse moving a
// control into its own subtree.
bool IsAncestor(ControlRef ancestor, ControlRef c) {
  for (ControlRef p = c; p != nullptr; p = p->parent) {
    if (p == ancestor) return true;
  }
  return false;
}

// True when c is tree or any descendant of it; a null c, such as an empty focus, is never
// contained.
bool Contains(ControlRef tree, ControlRef c) {
  return c != nullptr && IsAncestor(tree, c);
}

// Zero-width or zero-height rectangles pass; only null or inverted ones are rejected.
bool ValidBounds(const Rect* r) { return r != nullptr && r->right >= r->left && r->bottom >= r->top; }

// Clears *out first so callers see null on any failure. The new control becomes the last child of
// the root, so it draws above its siblings and DeepestAt tries it first. It is invalidated rather
// than drawn, so it appears on the next update.
OSStatus Make(WindowRef window, const Rect* bounds, std::unique_ptr<ControlDef> def, ControlRef* out) {
  if (out == nullptr) return paramErr;
  *out = nullptr;
  if (!ValidBounds(bounds)) return paramErr;
  WindowControls* e = Entry(window, true);
  if (e == nullptr) return paramErr;
  // The root must exist before it can become the new control's parent.
  EnsureRoot(*e);
  ControlRef c = NewControlRecord(window, *bounds, std::move(def));
  c->parent = e->root;
  e->root->children.push_back(c);
  InvalidateControl(c);
  *out = c;
  return noErr;
}

// Null for a control that is not live; otherwise its window's entry, never creating one.
WindowControls* EntryOf(ControlRef c) { return IsLive(c) ? Entry(c->window, false) : nullptr; }

// Depth first, in embedding order.
void Collect(ControlRef c, std::vector<ControlRef>& out) {
  out.push_back(c);
  for (ControlRef child : c->children) Collect(child, out);
}

// An invisible control hides its whole subtree. Each control is clipped to its own bounds and
// given its font before its def draws it, then its children draw over it in embedding order. The
// child list is copied so a Draw call that changes the tree cannot break the loop, and children
// freed meanwhile fail IsLive and are skipped.
void DrawTree(ControlRef c, StControlPort& port) {
  if (!c->visible) return;
  port.ClipTo(c->bounds);
  ApplyControlFont(c);
  c->def->Draw(c);
  for (ControlRef child : std::vector<ControlRef>(c->children)) {
    if (IsLive(child)) DrawTree(child, port);
  }
}

// The control and every ancestor must be visible, enabled and active.
bool CanFocus(ControlRef c) { return EffectivelyVisible(c) && EffectivelyEnabled(c) && EffectivelyActive(c); }

// The stored focus is updated before any notification so FocusChanged handlers see the new state.
// The old control is told it lost focus only when it differs from c. E.g. moving from button A to
// field B part 1 sets focus to B, sends A FocusChanged with NoPart, then sends B FocusChanged with
// 1. Calling with the current control and part does nothing.
void MoveFocus(WindowControls& e, ControlRef c, ControlPartCode part) {
  ControlRef old = e.focus;
  if (old == c && e.focusPart == part) return;
  // A NoPart request clears the focus whatever c is; c is then still notified with NoPart below.
  e.focus = part == kControlFocusNoPart ? nullptr : c;
  e.focusPart = part == kControlFocusNoPart ? kControlFocusNoPart : part;
  if (old != nullptr && old != c && IsLive(old)) {
    old->def->FocusChanged(old, kControlFocusNoPart);
    Redraw(old);
  }
  if (c != nullptr && IsLive(c)) {
    c->def->FocusChanged(c, e.focus == c ? part : kControlFocusNoPart);
    Redraw(c);
  }
}

// The focused control first gets a chance to move between its own parts; only when it answers
// NoPart, having run past its last part, does the focus move on to another control.
OSErr StepFocus(WindowRef window, ControlFocusPart direction) {
  WindowControls* e = Entry(window, false);
  if (e == nullptr || e->root == nullptr) return errNoRootControl;
  if (e->focus != nullptr && IsLive(e->focus)) {
    const ControlPartCode within = e->focus->def->FocusPart(e->focus, e->focusPart, direction);
    if (within != kControlFocusNoPart) {
      MoveFocus(*e, e->focus, within);
      return noErr;
    }
  }
  // Candidates are the depth-first tree order, reversed for backward steps, searched from just
  // after the current focus with wraparound. E.g. order root, A, B, C with focus on B going
  // forward tries C, root, A, then B. With no focus the search starts at the first entry of the
  // order in use.
  std::vector<ControlRef> order;
  Collect(e->root, order);
  if (direction == kControlFocusPrevPart) std::reverse(order.begin(), order.end());
  const auto current = std::find(order.begin(), order.end(), e->focus);
  const size_t start = current == order.end() ? 0 : size_t(current - order.begin()) + 1;
  for (size_t i = 0; i < order.size(); ++i) {
    ControlRef c = order[(start + i) % order.size()];
    if (!CanFocus(c)) continue;
    // Each candidate is asked for its first part in this direction from an unfocused state; the
    // first non-NoPart answer wins.
    const ControlPartCode part = c->def->FocusPart(c, kControlFocusNoPart, direction);
    if (part != kControlFocusNoPart) {
      MoveFocus(*e, c, part);
      return noErr;
    }
  }
  // No candidate, the current one included, took the focus; the existing focus is left unchanged.
  return errCouldntSetFocus;
}

// Saturates to 16 bits: 70000 becomes 32767 and -40000 becomes -32768. The 16-bit value getters
// use this.
SInt16 Pin16(SInt32 v) {
  return SInt16(std::clamp<SInt32>(v, std::numeric_limits<SInt16>::min(), std::numeric_limits<SInt16>::max()));
}

// Finds the topmost visible control containing pt. Children are tried last-added first because
// later children draw over earlier ones, and the parent is returned only when no child contains
// the point. Enablement and activity are not considered here.
ControlRef DeepestAt(ControlRef c, Point pt) {
  if (!c->visible || !PtInRect(pt, &c->bounds)) return nullptr;
  for (auto it = c->children.rbegin(); it != c->children.rend(); ++it) {
    if (ControlRef hit = DeepestAt(*it, pt)) return hit;
  }
  return c;
}

}  // namespace

// ---- Core services ----

bool IsLive(ControlRef c) {
  // The membership test comes first, so a pointer that is no longer registered is rejected before
  // c->window is read.
  return c != nullptr && LiveControls().count(c) != 0 && WindowAlive(c->window, c->windowSerial);
}

// Hiding a container hides its whole subtree without changing the children's own flags; the same
// inheritance applies to the active and enabled checks below.
bool EffectivelyVisible(ControlRef c) {
  for (ControlRef p = c; p != nullptr; p = p->parent) {
    if (!p->visible) return false;
  }
  return true;
}

bool EffectivelyActive(ControlRef c) {
  for (ControlRef p = c; p != nullptr; p = p->parent) {
    if (!p->active) return false;
  }
  return true;
}

bool EffectivelyEnabled(ControlRef c) {
  for (ControlRef p = c; p != nullptr; p = p->parent) {
    if (!p->enabled) return false;
  }
  return true;
}

// NoPart for a control that is not live or does not hold its window's focus.
ControlPartCode FocusedPart(ControlRef c) {
  WindowControls* e = EntryOf(c);
  return e != nullptr && e->focus == c ? e->focusPart : kControlFocusNoPart;
}

// Clamping happens before the comparison: on a 0..100 control, setting 150 stores 100 and a second
// 150 does nothing. If minimum exceeds maximum the result is minimum, e.g. range 10..5 with 7
// gives 10. Only a real change notifies the def and redraws.
void StoreValue(ControlRef c, SInt32 value) {
  value = std::max(c->minimum, std::min(value, c->maximum));
  if (value == c->value) return;
  c->value = value;
  c->def->ValueChanged(c);
  Redraw(c);
}

// Draws at once rather than invalidating, and only when the control is live and visible through
// all its ancestors.
void Redraw(ControlRef c) {
  if (IsLive(c) && EffectivelyVisible(c)) Draw1Control(c);
}

// Converts origin-based bounds back to port coordinates: with a port at left 10, top 20, a control
// spanning x 5..25 and y 5..15 invalidates x 15..35 and y 25..35. Hidden controls invalidate
// nothing, which is why HideControl calls this before clearing the flag.
void InvalidateControl(ControlRef c) {
  if (!IsLive(c) || !EffectivelyVisible(c)) return;
  Rect port;
  GetPortBounds(GetWindowPort(c->window), &port);
  Rect r = c->bounds;
  OffsetRect(&r, port.left, port.top);
  InvalWindowRect(c->window, &r);
}

// An action passed for this call overrides the control's stored one; with neither, nothing runs.
void CallAction(ControlRef c, ControlActionUPP action, ControlPartCode part) {
  ControlActionUPP proc = action != nullptr ? action : c->action;
  if (proc != nullptr) proc(c, part);
}

// Waits for the next mouse movement or the timeout and stores the location in *where. Returns true
// while tracking should go on, and false on mouse up, user cancel or a tracking error. A timeout
// of 0 waits without limit.
bool NextTrackingPoint(Point* where, UInt32 timeoutTicks) {
  MouseTrackingResult result = 0;
  const EventTimeout timeout = timeoutTicks > 0 ? TicksToEventTime(timeoutTicks) : kEventDurationForever;
  if (TrackMouseLocationWithOptions(nullptr, 0, timeout, where, nullptr, &result) != noErr) return false;
  return result != kMouseTrackingMouseUp && result != kMouseTrackingUserCancelled;
}

// ---- ControlDef defaults ----

ControlPartCode ControlDef::HitTest(ControlRef, Point) { return kControlButtonPart; }

// Default tracking: the part counts as hit while the point is in bounds and HitTest reports the
// same part. Highlighting changes only on transitions, but the action runs on every step spent
// inside. After release the final point decides: inside calls Hit and returns the part, outside
// returns NoPart.
ControlPartCode ControlDef::Track(ControlRef c, Point start, ControlPartCode part, ControlActionUPP action) {
  auto partAt = [&](Point pt) { return PtInRect(pt, &c->bounds) && HitTest(c, pt) == part; };
  bool inside = partAt(start);
  HiliteControl(c, inside ? part : kControlNoPart);
  Point pt = start;
  while (NextTrackingPoint(&pt)) {
    // An action can dispose the control, so liveness is rechecked after every step and before the
    // final test.
    if (!IsLive(c)) return kControlNoPart;
    const bool now = partAt(pt);
    if (now != inside) {
      inside = now;
      HiliteControl(c, inside ? part : kControlNoPart);
    }
    if (inside) CallAction(c, action, part);
  }
  if (!IsLive(c)) return kControlNoPart;
  inside = partAt(pt);
  // The highlight is cleared before Hit runs, whether or not the release was inside.
  HiliteControl(c, kControlNoPart);
  if (!inside) return kControlNoPart;
  Hit(c, part);
  return part;
}

// Kinds that keep no tagged data refuse every tag; SetControlData and GetControlData handle the
// font and size tags before reaching the def.
OSErr ControlDef::SetData(ControlRef, ControlPartCode, ResType, Size, const void*) { return errDataNotSupported; }

OSErr ControlDef::GetData(ControlRef, ControlPartCode, ResType, Size, void*, Size*) { return errDataNotSupported; }

}  // namespace hitoolbox

using namespace hitoolbox;

// ---- Creation and disposal ----

OSStatus CreateRootControl(WindowRef window, ControlRef* outControl) {
  // Unlike Make, refuses a second root, including one made implicitly by an earlier Create*Control
  // call in the same window.
  if (outControl == nullptr) return paramErr;
  *outControl = nullptr;
  WindowControls* e = Entry(window, true);
  if (e == nullptr) return paramErr;
  if (e->root != nullptr) return errRootAlreadyExists;
  EnsureRoot(*e);
  *outControl = e->root;
  return noErr;
}

// Only looks the root up; a window without controls gets errNoRootControl rather than a new root.
OSStatus GetRootControl(WindowRef window, ControlRef* outControl) {
  if (outControl == nullptr) return paramErr;
  *outControl = nullptr;
  WindowControls* e = Entry(window, false);
  if (e == nullptr || e->root == nullptr) return errNoRootControl;
  *outControl = e->root;
  return noErr;
}

OSStatus CreateUserPaneControl(WindowRef window, const Rect* boundsRect, UInt32, ControlRef* outControl) {
  return Make(window, boundsRect, MakeUserPaneDef(), outControl);
}

// The title is set only after Make succeeded, since *outControl is null on failure.
OSStatus CreatePushButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, ControlRef* outControl) {
  const OSStatus err = Make(window, boundsRect, MakePushButtonDef(), outControl);
  if (err == noErr) (*outControl)->title = ToMacRoman(title);
  return err;
}

OSStatus CreateBevelButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title,
                                  ControlBevelThickness thickness, ControlBevelButtonBehavior behavior,
                                  const ControlButtonContentInfo* info, SInt16 menuID,
                                  ControlBevelButtonMenuBehavior menuBehavior, ControlBevelButtonMenuPlacement,
                                  ControlRef* outControl) {
  // The menu is loaded before Make so it can be handed to the def, and is disposed here if
  // creation fails.
  MenuRef menu = menuID != 0 ? GetMenu(menuID) : nullptr;
  const OSStatus err =
      Make(window, boundsRect, MakeBevelButtonDef(behavior, info, menu, menuBehavior, thickness), outControl);
  if (err != noErr) {
    if (menu != nullptr) DisposeMenu(menu);
    return err;
  }
  ControlRef c = *outControl;
  c->title = ToMacRoman(title);
  // Pushbutton behaviour gets a 0..0 range and so holds no on/off state; other behaviours toggle
  // between 0 and 1.
  c->maximum = behavior == kControlBehaviorPushbutton ? 0 : 1;
  return noErr;
}

OSStatus CreateCheckBoxControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt32 initialValue,
                               Boolean autoToggle, ControlRef* outControl) {
  const OSStatus err = Make(window, boundsRect, MakeCheckBoxDef(autoToggle), outControl);
  if (err != noErr) return err;
  ControlRef c = *outControl;
  c->title = ToMacRoman(title);
  c->maximum = 2;  // 2 is the mixed state
  // Out-of-range starting values are clamped, e.g. -1 becomes 0 and 5 becomes 2.
  c->value = std::clamp<SInt32>(initialValue, 0, 2);
  return noErr;
}

OSStatus CreateRadioButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt32 initialValue,
                                  Boolean autoToggle, ControlRef* outControl) {
  const OSStatus err = Make(window, boundsRect, MakeRadioButtonDef(autoToggle), outControl);
  if (err != noErr) return err;
  ControlRef c = *outControl;
  c->title = ToMacRoman(title);
  c->maximum = 2;
  c->value = std::clamp<SInt32>(initialValue, 0, 2);
  return noErr;
}

OSStatus CreatePopupButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt16 menuID,
                                  Boolean, SInt16 titleWidth, SInt16 titleJustification, Style titleStyle,
                                  ControlRef* outControl) {
  MenuRef menu = menuID != 0 ? GetMenu(menuID) : nullptr;
  const OSStatus err =
      Make(window, boundsRect, MakePopupButtonDef(menu, titleWidth, titleJustification, titleStyle), outControl);
  if (err != noErr) {
    if (menu != nullptr) DisposeMenu(menu);
    return err;
  }
  ControlRef c = *outControl;
  c->title = ToMacRoman(title);
  c->minimum = 1;
  // The value is a 1-based menu item index: a 5-item menu gives 1..5. No menu or an empty one
  // still gives 1..1 so the starting value 1 is in range.
  c->maximum = menu != nullptr ? std::max<SInt32>(1, CountMenuItems(menu)) : 1;
  c->value = 1;
  // The value was set directly rather than through StoreValue, so the def is told here.
  c->def->ValueChanged(c);
  return noErr;
}

OSStatus CreateEditTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text, Boolean isPassword,
                               Boolean, const ControlFontStyleRec* style, ControlRef* outControl) {
  // Differs from the Unicode variant only in the first flag given to the def; both store the text
  // converted to Mac Roman.
  const OSStatus err = Make(window, boundsRect, MakeEditTextDef(false, isPassword, ToMacRoman(text)), outControl);
  // The font record is copied only when a style is given; otherwise the control keeps its default.
  if (err == noErr && style != nullptr) (*outControl)->font = *style;
  return err;
}

OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text, Boolean isPassword,
                                      const ControlFontStyleRec* style, ControlRef* outControl) {
  const OSStatus err = Make(window, boundsRect, MakeEditTextDef(true, isPassword, ToMacRoman(text)), outControl);
  if (err == noErr && style != nullptr) (*outControl)->font = *style;
  return err;
}

OSStatus CreateStaticTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text,
                                 const ControlFontStyleRec* style, ControlRef* outControl) {
  const OSStatus err = Make(window, boundsRect, MakeStaticTextDef(ToMacRoman(text)), outControl);
  if (err == noErr && style != nullptr) (*outControl)->font = *style;
  return err;
}

OSStatus CreateGroupBoxControl(WindowRef window, const Rect* boundsRect, CFStringRef title, Boolean primary,
                               ControlRef* outControl) {
  const OSStatus err = Make(window, boundsRect, MakeGroupBoxDef(primary), outControl);
  if (err == noErr) (*outControl)->title = ToMacRoman(title);
  return err;
}

OSStatus CreatePlacardControl(WindowRef window, const Rect* boundsRect, ControlRef* outControl) {
  return Make(window, boundsRect, MakePlacardDef(), outControl);
}

OSStatus CreateProgressBarControl(WindowRef window, const Rect* boundsRect, SInt32 value, SInt32 minimum,
                                  SInt32 maximum, Boolean indeterminate, ControlRef* outControl) {
  const OSStatus err = Make(window, boundsRect, MakeProgressBarDef(indeterminate), outControl);
  if (err != noErr) return err;
  ControlRef c = *outControl;
  c->minimum = minimum;
  c->maximum = maximum;
  // Same clamp as StoreValue, e.g. value 150 in 0..100 starts at 100; the range itself is stored
  // as given.
  c->value = std::max(minimum, std::min(value, maximum));
  return noErr;
}

OSStatus CreateLittleArrowsControl(WindowRef window, const Rect* boundsRect, SInt32 value, SInt32 minimum,
                                   SInt32 maximum, SInt32 increment, ControlRef* outControl) {
  const OSStatus err = Make(window, boundsRect, MakeLittleArrowsDef(increment), outControl);
  if (err != noErr) return err;
  ControlRef c = *outControl;
  c->minimum = minimum;
  c->maximum = maximum;
  c->value = std::max(minimum, std::min(value, maximum));
  return noErr;
}

OSStatus CreateScrollBarControl(WindowRef window, const Rect* boundsRect, SInt32 value, SInt32 minimum,
                                SInt32 maximum, SInt32 viewSize, Boolean liveTracking,
                                ControlActionUPP liveTrackingProc, ControlRef* outControl) {
  const OSStatus err = Make(window, boundsRect, MakeScrollBarDef(liveTracking), outControl);
  if (err != noErr) return err;
  ControlRef c = *outControl;
  c->minimum = minimum;
  c->maximum = maximum;
  c->value = std::max(minimum, std::min(value, maximum));
  // A negative view size is stored as 0. The live tracking proc becomes the control's action, so
  // CallAction uses it whenever tracking passes none.
  c->viewSize = std::max<SInt32>(0, viewSize);
  c->action = liveTrackingProc;
  return noErr;
}

OSStatus CreateSeparatorControl(WindowRef window, const Rect* boundsRect, ControlRef* outControl) {
  return Make(window, boundsRect, MakeSeparatorDef(), outControl);
}

OSStatus CreateTabsControl(WindowRef window, const Rect* boundsRect, ControlTabSize size, ControlTabDirection,
                           UInt16 numTabs, const ControlTabEntry* tabArray, ControlRef* outControl) {
  // A null tab array is accepted only with zero tabs.
  if (numTabs > 0 && tabArray == nullptr) return paramErr;
  std::vector<std::string> names;
  std::vector<bool> enabled;
  for (UInt16 i = 0; i < numTabs; ++i) {
    names.push_back(ToMacRoman(tabArray[i].name));
    enabled.push_back(tabArray[i].enabled != 0);
  }
  const OSStatus err = Make(window, boundsRect, MakeTabsDef(size, std::move(names), std::move(enabled)), outControl);
  if (err != noErr) return err;
  ControlRef c = *outControl;
  // Tab values are 1-based: 3 tabs give range 1..3 starting on tab 1, and no tabs give 0..0.
  c->minimum = numTabs > 0 ? 1 : 0;
  c->maximum = numTabs;
  c->value = c->minimum;
  return noErr;
}

OSStatus CreateIconControl(WindowRef window, const Rect* boundsRect, const ControlButtonContentInfo* icon,
                           Boolean dontTrack, ControlRef* outControl) {
  // A null icon gives zero-initialized content.
  ControlButtonContentInfo content{};
  if (icon != nullptr) content = *icon;
  return Make(window, boundsRect, MakeIconDef(content, dontTrack), outControl);
}

OSStatus CreateColorSwatchControl(WindowRef window, const Rect* boundsRect, const RGBColor* color,
                                  ControlRef* outControl) {
  const RGBColor black{0, 0, 0};
  // A null colour defaults to black.
  return Make(window, boundsRect, MakeColorSwatchDef(color != nullptr ? *color : black), outControl);
}

OSStatus CreateClockControl(WindowRef window, const Rect* boundsRect, ControlClockType clockType,
                            ControlClockFlags clockFlags, ControlRef* outControl) {
  // Clock types beyond kControlClockTypeMonthYear are rejected.
  if (clockType > kControlClockTypeMonthYear) return paramErr;
  return Make(window, boundsRect, MakeClockDef(clockType, clockFlags), outControl);
}

OSStatus CreateDisclosureTriangleControl(WindowRef window, const Rect* boundsRect,
                                         ControlDisclosureTriangleOrientation, CFStringRef title,
                                         SInt32 initialValue, Boolean drawTitle, Boolean autoToggles,
                                         ControlRef* outControl) {
  const OSStatus err = Make(window, boundsRect, MakeDisclosureTriangleDef(drawTitle, autoToggles), outControl);
  if (err != noErr) return err;
  ControlRef c = *outControl;
  c->title = ToMacRoman(title);
  c->maximum = 1;
  // The triangle has two states, so the starting value is clamped to 0..1.
  c->value = std::clamp<SInt32>(initialValue, 0, 1);
  return noErr;
}

// A control whose window has gone is still registered until pruned, so its subtree is freed but
// invalidation and entry updates are skipped. For a live control, its area is invalidated first,
// the focus is cleared if it lies anywhere in the disposed subtree, and disposing the root clears
// the entry's root so the next Make builds a new one.
void DisposeControl(ControlRef theControl) {
  // Uses the registry directly rather than IsLive so controls of a dead window can still be freed.
  if (theControl == nullptr || LiveControls().count(theControl) == 0) return;
  if (IsLive(theControl)) {
    InvalidateControl(theControl);
    if (WindowControls* e = Entry(theControl->window, false)) {
      if (Contains(theControl, e->focus)) {
        e->focus = nullptr;
        e->focusPart = kControlFocusNoPart;
      }
      if (e->root == theControl) e->root = nullptr;
    }
  }
  // Detaching first leaves no pointer to freed memory in the parent's child list.
  Detach(theControl);
  FreeTree(theControl);
}

// Disposing the root frees every control of the window and clears the root; the window entry
// itself stays.
void KillControls(WindowRef window) {
  WindowControls* e = Entry(window, false);
  if (e == nullptr || e->root == nullptr) return;
  DisposeControl(e->root);
}

// ---- Embedding ----

OSErr EmbedControl(ControlRef inControl, ControlRef inContainer) {
  // Checks run in order: both live, same window, not into itself, not the root, container not
  // inside inControl's own subtree (which would make a cycle), container accepts children.
  // inControl then moves with its subtree to be the container's last child; bounds are left
  // unchanged and nothing is redrawn.
  if (!IsLive(inControl) || !IsLive(inContainer)) return errInvalidWindowRef;
  if (inControl->window != inContainer->window) return paramErr;
  if (inControl == inContainer) return errCantEmbedIntoSelf;
  if (WindowControls* e = Entry(inControl->window, false); e != nullptr && e->root == inControl) {
    return errCantEmbedRoot;
  }
  if (IsAncestor(inControl, inContainer)) return errCantEmbedIntoSelf;
  if (!inContainer->def->IsEmbedder()) return errControlIsNotEmbedder;
  Detach(inControl);
  inControl->parent = inContainer;
  inContainer->children.push_back(inControl);
  return noErr;
}

// Starting at the root, descends into the first embedder child whose bounds fully enclose
// inControl's bounds (their intersection equals inControl's rectangle), skipping inControl and its
// descendants, until no child qualifies. E.g. a control spanning 10..20 on both axes, under a
// root-level group box spanning 0..100, ends up inside the group box; with no enclosing embedder
// it goes to the root.
OSErr AutoEmbedControl(ControlRef inControl, WindowRef inWindow) {
  if (!IsLive(inControl) || inControl->window != inWindow) return paramErr;
  WindowControls* e = Entry(inWindow, false);
  if (e == nullptr || e->root == nullptr) return errNoRootControl;
  ControlRef container = e->root;
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (ControlRef child : container->children) {
      Rect common;
      if (child != inControl && child->def->IsEmbedder() && !IsAncestor(inControl, child) &&
          SectRect(&child->bounds, &inControl->bounds, &common) && EqualRect(&common, &inControl->bounds)) {
        container = child;
        deeper = true;
        break;
      }
    }
  }
  // Already in the chosen container: nothing moves, so its position among siblings is kept.
  return container == inControl->parent ? OSErr(noErr) : EmbedControl(inControl, container);
}

// The root has no parent, so asking for its parent yields null together with errNoRootControl.
OSErr GetSuperControl(ControlRef inControl, ControlRef* outParent) {
  if (outParent == nullptr) return paramErr;
  *outParent = nullptr;
  if (!IsLive(inControl)) return errInvalidWindowRef;
  *outParent = inControl->parent;
  return inControl->parent != nullptr ? OSErr(noErr) : OSErr(errNoRootControl);
}

OSErr CountSubControls(ControlRef inControl, UInt16* outNumChildren) {
  if (outNumChildren == nullptr) return paramErr;
  *outNumChildren = 0;
  if (!IsLive(inControl)) return errInvalidWindowRef;
  if (!inControl->def->IsEmbedder()) return errControlIsNotEmbedder;
  *outNumChildren = UInt16(std::min<size_t>(inControl->children.size(), 0xFFFF));
  return noErr;
}

OSErr GetIndexedSubControl(ControlRef inControl, UInt16 inIndex, ControlRef* outSubControl) {
  if (outSubControl == nullptr) return paramErr;
  *outSubControl = nullptr;
  if (!IsLive(inControl)) return errInvalidWindowRef;
  // The index is 1-based: 1 is the first-embedded child, which draws lowest; 0 or past the count
  // gives paramErr.
  if (inIndex < 1 || inIndex > inControl->children.size()) return paramErr;
  *outSubControl = inControl->children[inIndex - 1];
  return noErr;
}

// Null for a control that is not live.
WindowRef GetControlOwner(ControlRef control) { return IsLive(control) ? control->window : nullptr; }

// ---- Identity ----

OSStatus SetControlID(ControlRef inControl, const ControlID* inID) {
  if (!IsLive(inControl) || inID == nullptr) return paramErr;
  inControl->id = *inID;
  return noErr;
}

OSStatus GetControlID(ControlRef inControl, ControlID* outID) {
  if (!IsLive(inControl) || outID == nullptr) return paramErr;
  *outID = inControl->id;
  return noErr;
}

// Searches the whole tree, root included, in depth-first order and returns the first match, so
// with duplicate IDs the earlier control in that order wins.
OSStatus GetControlByID(WindowRef inWindow, const ControlID* inID, ControlRef* outControl) {
  if (inID == nullptr || outControl == nullptr) return paramErr;
  *outControl = nullptr;
  WindowControls* e = Entry(inWindow, false);
  if (e == nullptr || e->root == nullptr) return errItemNotControl;
  std::vector<ControlRef> all;
  Collect(e->root, all);
  for (ControlRef c : all) {
    if (c->id.signature == inID->signature && c->id.id == inID->id) {
      *outControl = c;
      return noErr;
    }
  }
  return errItemNotControl;
}

OSStatus GetControlKind(ControlRef inControl, ControlKind* outControlKind) {
  if (!IsLive(inControl) || outControlKind == nullptr) return paramErr;
  outControlKind->signature = kControlKindSignatureApple;
  // The signature is always the Apple one; only the kind comes from the def.
  outControlKind->kind = inControl->def->Kind();
  return noErr;
}

void SetControlReference(ControlRef theControl, SInt32 data) {
  if (IsLive(theControl)) theControl->refCon = data;
}

// A dead control reads 0, the same as a stored reference of 0.
SInt32 GetControlReference(ControlRef theControl) { return IsLive(theControl) ? theControl->refCon : 0; }

OSStatus SetControlCommandID(ControlRef inControl, UInt32 inCommandID) {
  if (!IsLive(inControl)) return paramErr;
  inControl->commandID = inCommandID;
  return noErr;
}

OSStatus GetControlCommandID(ControlRef inControl, UInt32* outCommandID) {
  if (!IsLive(inControl) || outCommandID == nullptr) return paramErr;
  *outCommandID = inControl->commandID;
  return noErr;
}

// ---- Drawing and state ----

void Draw1Control(ControlRef theControl) {
  // StControlPort prepares the control's port for the whole draw; with no port nothing is drawn.
  // The control and its visible descendants are drawn.
  if (!IsLive(theControl) || !EffectivelyVisible(theControl)) return;
  StControlPort port(theControl);
  if (!port.HasPort()) return;
  DrawTree(theControl, port);
}

void DrawControls(WindowRef theWindow) {
  WindowControls* e = Entry(theWindow, false);
  if (e != nullptr && e->root != nullptr) Draw1Control(e->root);
}

// With no region the whole tree redraws. Otherwise only the root's direct children are tested,
// each against its rectangle converted back to port coordinates, and one touching the region
// redraws with its subtree; the root itself is not drawn on this path. The child list is copied
// because drawing may change it.
void UpdateControls(WindowRef inWindow, RgnHandle inUpdateRegion) {
  WindowControls* e = Entry(inWindow, false);
  if (e == nullptr || e->root == nullptr) return;
  if (inUpdateRegion == nullptr) {
    Draw1Control(e->root);
    return;
  }
  Rect port;
  GetPortBounds(GetWindowPort(inWindow), &port);
  for (ControlRef c : std::vector<ControlRef>(e->root->children)) {
    Rect local = c->bounds;
    OffsetRect(&local, port.left, port.top);
    if (IsLive(c) && RectInRgn(&local, inUpdateRegion)) Draw1Control(c);
  }
}

// Redraws at once, but only if every ancestor is also visible.
void ShowControl(ControlRef theControl) {
  if (!IsLive(theControl) || theControl->visible) return;
  theControl->visible = true;
  Redraw(theControl);
}

void HideControl(ControlRef theControl) {
  if (!IsLive(theControl) || !theControl->visible) return;
  // Invalidation must happen while the control is still visible, since InvalidateControl ignores
  // hidden controls.
  InvalidateControl(theControl);
  theControl->visible = false;
}

Boolean IsControlVisible(ControlRef inControl) { return IsLive(inControl) && EffectivelyVisible(inControl); }

OSErr SetControlVisibility(ControlRef inControl, Boolean inIsVisible, Boolean inDoDraw) {
  if (!IsLive(inControl)) return errInvalidWindowRef;
  if (inDoDraw) {
    inIsVisible ? ShowControl(inControl) : HideControl(inControl);
  } else {
    // Without drawing, only the flag changes; nothing is invalidated or redrawn.
    inControl->visible = inIsVisible != 0;
  }
  return noErr;
}

OSErr ActivateControl(ControlRef inControl) {
  if (!IsLive(inControl)) return errInvalidWindowRef;
  // Only a real change redraws, so repeated calls cost nothing; the enable and disable calls below
  // behave the same way.
  if (!inControl->active) {
    inControl->active = true;
    Redraw(inControl);
  }
  return noErr;
}

OSErr DeactivateControl(ControlRef inControl) {
  if (!IsLive(inControl)) return errInvalidWindowRef;
  if (inControl->active) {
    inControl->active = false;
    Redraw(inControl);
  }
  return noErr;
}

Boolean IsControlActive(ControlRef inControl) { return IsLive(inControl) && EffectivelyActive(inControl); }

OSStatus EnableControl(ControlRef inControl) {
  if (!IsLive(inControl)) return errInvalidWindowRef;
  if (!inControl->enabled) {
    inControl->enabled = true;
    Redraw(inControl);
  }
  return noErr;
}

OSStatus DisableControl(ControlRef inControl) {
  if (!IsLive(inControl)) return errInvalidWindowRef;
  if (inControl->enabled) {
    inControl->enabled = false;
    Redraw(inControl);
  }
  return noErr;
}

Boolean IsControlEnabled(ControlRef inControl) { return IsLive(inControl) && EffectivelyEnabled(inControl); }

// Redraws only when the highlight actually changes, which keeps the tracking loop from redrawing
// on every step.
void HiliteControl(ControlRef theControl, ControlPartCode hiliteState) {
  if (!IsLive(theControl) || theControl->hilite == hiliteState) return;
  theControl->hilite = hiliteState;
  Redraw(theControl);
}

ControlPartCode GetControlHilite(ControlRef control) { return IsLive(control) ? control->hilite : kControlNoPart; }

Boolean IsControlHilited(ControlRef control) {
  // kControlInactivePart is a highlight value that still counts as not highlighted.
  return IsLive(control) && control->hilite != kControlNoPart && control->hilite != kControlInactivePart;
}

// ---- Geometry ----

Rect* GetControlBounds(ControlRef control, Rect* bounds) {
  // Gives null for a null out pointer, otherwise returns it for chaining; a dead control reads as
  // an all-zero rectangle.
  if (bounds == nullptr) return nullptr;
  *bounds = IsLive(control) ? control->bounds : Rect{0, 0, 0, 0};
  return bounds;
}

// Replaces the bounds without invalidating or moving embedded controls, unlike MoveControl and
// SizeControl.
void SetControlBounds(ControlRef control, const Rect* bounds) {
  if (!IsLive(control) || !ValidBounds(bounds)) return;
  control->bounds = *bounds;
  control->def->BoundsChanged(control);
}

// Takes a target top-left, derives a delta and applies it to the control and every descendant so
// embedded controls keep their relative placement. E.g. moving from left 10, top 20 to 30, 25
// shifts the whole subtree by 20 and 5. The old and new areas are both invalidated.
void MoveControl(ControlRef theControl, SInt16 h, SInt16 v) {
  if (!IsLive(theControl)) return;
  const SInt16 dh = SInt16(h - theControl->bounds.left);
  const SInt16 dv = SInt16(v - theControl->bounds.top);
  if (dh == 0 && dv == 0) return;
  InvalidateControl(theControl);
  std::vector<ControlRef> tree;
  Collect(theControl, tree);
  for (ControlRef c : tree) {
    OffsetRect(&c->bounds, dh, dv);
    c->def->BoundsChanged(c);
  }
  InvalidateControl(theControl);
}

void SizeControl(ControlRef theControl, SInt16 w, SInt16 h) {
  // Keeps the top-left and sets width and height; negative sizes are ignored, and embedded
  // controls are not resized.
  if (!IsLive(theControl) || w < 0 || h < 0) return;
  InvalidateControl(theControl);
  theControl->bounds.right = SInt16(theControl->bounds.left + w);
  theControl->bounds.bottom = SInt16(theControl->bounds.top + h);
  theControl->def->BoundsChanged(theControl);
  InvalidateControl(theControl);
}

// ---- Title, values ----

void SetControlTitle(ControlRef theControl, ConstStr255Param title) {
  if (!IsLive(theControl)) return;
  // A Pascal string: the first byte is the length and that many bytes follow. A null title gives
  // an empty one.
  theControl->title = title != nullptr ? std::string(reinterpret_cast<const char*>(title + 1), title[0]) : "";
  Redraw(theControl);
}

void GetControlTitle(ControlRef theControl, Str255 title) {
  if (title == nullptr) return;
  title[0] = 0;
  if (!IsLive(theControl)) return;
  // Longer titles are truncated to 255 bytes so the length fits the single length byte; a dead
  // control yields an empty string.
  const size_t n = std::min<size_t>(theControl->title.size(), 255);
  title[0] = UInt8(n);
  std::memcpy(title + 1, theControl->title.data(), n);
}

OSStatus SetControlTitleWithCFString(ControlRef inControl, CFStringRef inString) {
  if (!IsLive(inControl)) return paramErr;
  // Titles are stored as Mac Roman bytes, so characters without a Mac Roman form are lost in
  // conversion.
  inControl->title = ToMacRoman(inString);
  Redraw(inControl);
  return noErr;
}

OSStatus CopyControlTitleAsCFString(ControlRef inControl, CFStringRef* outString) {
  if (!IsLive(inControl) || outString == nullptr) return paramErr;
  *outString = ToCFString(inControl->title);
  return noErr;
}

// The 16-bit getters saturate the 32-bit fields with Pin16; the 16-bit setters simply widen.
SInt16 GetControlValue(ControlRef theControl) { return Pin16(GetControl32BitValue(theControl)); }
void SetControlValue(ControlRef theControl, SInt16 newValue) { SetControl32BitValue(theControl, newValue); }
SInt16 GetControlMinimum(ControlRef theControl) { return Pin16(GetControl32BitMinimum(theControl)); }
void SetControlMinimum(ControlRef theControl, SInt16 newMinimum) { SetControl32BitMinimum(theControl, newMinimum); }
SInt16 GetControlMaximum(ControlRef theControl) { return Pin16(GetControl32BitMaximum(theControl)); }
void SetControlMaximum(ControlRef theControl, SInt16 newMaximum) { SetControl32BitMaximum(theControl, newMaximum); }

SInt32 GetControl32BitValue(ControlRef theControl) { return IsLive(theControl) ? theControl->value : 0; }

void SetControl32BitValue(ControlRef theControl, SInt32 newValue) {
  if (IsLive(theControl)) StoreValue(theControl, newValue);
}

SInt32 GetControl32BitMinimum(ControlRef theControl) { return IsLive(theControl) ? theControl->minimum : 0; }

void SetControl32BitMinimum(ControlRef theControl, SInt32 newMinimum) {
  // The value is re-pinned to the new range and the def is told only if it moved, but the control
  // redraws either way. E.g. range 0..100 with value 5 and new minimum 10 moves the value to 10.
  if (!IsLive(theControl) || theControl->minimum == newMinimum) return;
  theControl->minimum = newMinimum;
  const SInt32 pinned = std::max(newMinimum, std::min(theControl->value, theControl->maximum));
  if (pinned != theControl->value) {
    theControl->value = pinned;
    theControl->def->ValueChanged(theControl);
  }
  Redraw(theControl);
}

SInt32 GetControl32BitMaximum(ControlRef theControl) { return IsLive(theControl) ? theControl->maximum : 0; }

void SetControl32BitMaximum(ControlRef theControl, SInt32 newMaximum) {
  // E.g. value 80 with a new maximum of 50 moves to 50 and notifies the def.
  if (!IsLive(theControl) || theControl->maximum == newMaximum) return;
  theControl->maximum = newMaximum;
  const SInt32 pinned = std::max(theControl->minimum, std::min(theControl->value, newMaximum));
  if (pinned != theControl->value) {
    theControl->value = pinned;
    theControl->def->ValueChanged(theControl);
  }
  Redraw(theControl);
}

SInt32 GetControlViewSize(ControlRef theControl) { return IsLive(theControl) ? theControl->viewSize : 0; }

void SetControlViewSize(ControlRef theControl, SInt32 newViewSize) {
  if (!IsLive(theControl) || theControl->viewSize == newViewSize) return;
  // A negative view size is stored as 0.
  theControl->viewSize = std::max<SInt32>(0, newViewSize);
  Redraw(theControl);
}

// The menu is held by the def; a kind without one decides what to return.
MenuRef GetControlPopupMenuHandle(ControlRef control) { return IsLive(control) ? control->def->Menu() : nullptr; }

void SetControlPopupMenuHandle(ControlRef control, MenuRef popupMenu) {
  if (IsLive(control)) control->def->SetMenu(control, popupMenu);
}

// ---- Data ----

OSErr SetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inSize,
                     const void* inData) {
  // A zero size with null data passes. The font-style and control-size tags are handled here;
  // every other tag goes to the def with the control's port prepared by StControlPort.
  if (!IsLive(inControl)) return errInvalidWindowRef;
  if (inSize < 0 || (inSize > 0 && inData == nullptr)) return paramErr;
  if (inTagName == kControlFontStyleTag) {
    if (inSize != Size(sizeof(ControlFontStyleRec))) return errDataSizeMismatch;
    return SetControlFontStyle(inControl, static_cast<const ControlFontStyleRec*>(inData));
  }
  if (inTagName == kControlSizeTag) {
    if (inSize != Size(sizeof(ControlSize))) return errDataSizeMismatch;
    std::memcpy(&inControl->size, inData, sizeof(ControlSize));
    Redraw(inControl);
    return noErr;
  }
  StControlPort port(inControl);
  return inControl->def->SetData(inControl, inPart, inTagName, inSize, inData);
}

OSErr GetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inBufferSize,
                     void* inBuffer, Size* outActualSize) {
  // The actual size is zeroed first so it reads 0 after an early failure.
  if (outActualSize != nullptr) *outActualSize = 0;
  if (!IsLive(inControl)) return errInvalidWindowRef;
  if (inBufferSize < 0) return paramErr;
  // Copies at most inBufferSize bytes but always reports the full size, so a caller can detect
  // truncation; a null buffer turns the call into a pure size query.
  auto copyOut = [&](const void* data, Size size) {
    if (outActualSize != nullptr) *outActualSize = size;
    if (inBuffer != nullptr) std::memcpy(inBuffer, data, size_t(std::min(size, inBufferSize)));
    return OSErr(noErr);
  };
  if (inTagName == kControlFontStyleTag) return copyOut(&inControl->font, sizeof(ControlFontStyleRec));
  if (inTagName == kControlSizeTag) return copyOut(&inControl->size, sizeof(ControlSize));
  Size actual = 0;
  const OSErr err = inControl->def->GetData(inControl, inPart, inTagName, inBufferSize, inBuffer, &actual);
  if (outActualSize != nullptr) *outActualSize = actual;
  return err;
}

OSErr GetControlDataSize(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size* outMaxSize) {
  if (outMaxSize == nullptr) return paramErr;
  // Queries with a zero-sized null buffer so only the size is reported.
  return GetControlData(inControl, inPart, inTagName, 0, nullptr, outMaxSize);
}

OSErr SetControlFontStyle(ControlRef inControl, const ControlFontStyleRec* inStyle) {
  if (!IsLive(inControl)) return errInvalidWindowRef;
  // A null style resets the font record to all zeros.
  inControl->font = inStyle != nullptr ? *inStyle : ControlFontStyleRec{};
  Redraw(inControl);
  return noErr;
}

void SetControlAction(ControlRef theControl, ControlActionUPP actionProc) {
  if (IsLive(theControl)) theControl->action = actionProc;
}

ControlActionUPP GetControlAction(ControlRef theControl) { return IsLive(theControl) ? theControl->action : nullptr; }

// ---- Mouse and keys ----

ControlPartCode TestControl(ControlRef theControl, Point testPoint) {
  // NoPart for anything that cannot be clicked now: not live, hidden, inactive or disabled
  // (including through an ancestor), or the point outside bounds. Otherwise the def picks the
  // part; the default HitTest answers kControlButtonPart for any point inside.
  if (!IsLive(theControl) || !EffectivelyVisible(theControl) || !EffectivelyActive(theControl) ||
      !EffectivelyEnabled(theControl) || !PtInRect(testPoint, &theControl->bounds)) {
    return kControlNoPart;
  }
  return theControl->def->HitTest(theControl, testPoint);
}

// Returns the deepest visible control under the point even when it is disabled or inactive, in
// which case its part is NoPart; the root itself is never returned. The point is in the same
// origin-based space as control bounds.
ControlRef FindControlUnderMouse(Point inWhere, WindowRef inWindow, ControlPartCode* outPart) {
  if (outPart != nullptr) *outPart = kControlNoPart;
  WindowControls* e = Entry(inWindow, false);
  if (e == nullptr || e->root == nullptr) return nullptr;
  ControlRef hit = DeepestAt(e->root, inWhere);
  if (hit == e->root) return nullptr;
  if (hit != nullptr && outPart != nullptr) *outPart = TestControl(hit, inWhere);
  return hit;
}

ControlPartCode FindControl(Point testPoint, WindowRef theWindow, ControlRef* theControl) {
  ControlPartCode part = kControlNoPart;
  ControlRef hit = FindControlUnderMouse(testPoint, theWindow, &part);
  // A control is reported only with a clickable part, so a disabled control under the mouse yields
  // null and NoPart.
  if (theControl != nullptr) *theControl = part != kControlNoPart ? hit : nullptr;
  return part;
}

ControlPartCode TrackControl(ControlRef theControl, Point startPoint, ControlActionUPP actionProc) {
  // The start point is re-tested here, so a control that cannot be clicked is never tracked; the
  // port stays prepared for the whole tracking loop.
  const ControlPartCode part = TestControl(theControl, startPoint);
  if (part == kControlNoPart) return kControlNoPart;
  StControlPort port(theControl);
  if (!port.HasPort()) return kControlNoPart;
  return theControl->def->Track(theControl, startPoint, part, actionProc);
}

ControlPartCode HandleControlClick(ControlRef inControl, Point inWhere, EventModifiers, ControlActionUPP inAction) {
  const ControlPartCode part = TestControl(inControl, inWhere);
  if (part == kControlNoPart) return kControlNoPart;
  // Asking for the first part from an unfocused state tells whether the control takes focus at
  // all; only a control that does, and does not hold it yet, is focused before tracking.
  if (inControl->def->FocusPart(inControl, kControlFocusNoPart, kControlFocusNextPart) != kControlFocusNoPart &&
      FocusedPart(inControl) == kControlFocusNoPart) {
    SetKeyboardFocus(inControl->window, inControl, kControlFocusNextPart);
  }
  const ControlPartCode result = TrackControl(inControl, inWhere, inAction);
  // The action or Hit may have disposed the control, so it is rechecked before its command ID is
  // read.
  if (result != kControlNoPart && IsLive(inControl) && inControl->commandID != 0) {
    EventRef event = nullptr;
    // The command event carries the control's command ID, is marked as coming from a control, goes
    // to the window's event target and is released here after sending.
    if (CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, GetCurrentEventTime(), 0, &event) == noErr) {
      HICommand command{};
      command.attributes = kHICommandFromControl;
      command.commandID = inControl->commandID;
      SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
      SendEventToEventTarget(event, GetWindowEventTarget(inControl->window));
      ReleaseEvent(event);
    }
  }
  return result;
}

ControlPartCode HandleControlKey(ControlRef inControl, SInt16 inKeyCode, SInt16 inCharCode,
                                 EventModifiers inModifiers) {
  // The same state gates as TestControl apart from bounds; whether the control holds the focus is
  // not checked.
  if (!IsLive(inControl) || !EffectivelyVisible(inControl) || !EffectivelyEnabled(inControl) ||
      !EffectivelyActive(inControl)) {
    return kControlNoPart;
  }
  StControlPort port(inControl);
  return inControl->def->Key(inControl, inKeyCode, inCharCode, inModifiers);
}

OSStatus HandleControlSetCursor(ControlRef control, Point localPoint, EventModifiers, Boolean* cursorWasSet) {
  if (cursorWasSet != nullptr) *cursorWasSet = false;
  if (!IsLive(control)) return errInvalidWindowRef;
  // Hidden controls and points outside bounds succeed without setting the cursor; enablement and
  // activity are not checked.
  if (!EffectivelyVisible(control) || !PtInRect(localPoint, &control->bounds)) return noErr;
  const bool set = control->def->SetCursor(control, localPoint);
  if (cursorWasSet != nullptr) *cursorWasSet = set;
  return noErr;
}

// ---- Keyboard focus ----

OSErr SetKeyboardFocus(WindowRef inWindow, ControlRef inControl, ControlFocusPart inPart) {
  // A window with no control entry yet gives errInvalidWindowRef. Otherwise the def is asked for
  // the next part after the control's current one; a control that answers NoPart while already
  // focused keeps its part.
  WindowControls* e = Entry(inWindow, false);
  if (e == nullptr) return errInvalidWindowRef;
  if (inControl == nullptr || inPart == kControlFocusNoPart) {
    // A null control clears whatever holds the focus; a specific control with NoPart clears only
    // if it currently holds it. The cleared control is told via FocusChanged.
    if (inControl == nullptr || e->focus == inControl) MoveFocus(*e, e->focus, kControlFocusNoPart);
    return noErr;
  }
  if (!IsLive(inControl) || inControl->window != inWindow) return errInvalidWindowRef;
  if (!CanFocus(inControl)) return errCouldntSetFocus;
  const ControlPartCode current = e->focus == inControl ? e->focusPart : ControlPartCode(kControlFocusNoPart);
  ControlPartCode part = inControl->def->FocusPart(inControl, current, inPart);
  if (part == kControlFocusNoPart && current != kControlFocusNoPart) {
    // Already focused on its last part: it keeps the focus where it is.
    part = current;
  }
  if (part == kControlFocusNoPart) return errControlDoesntSupportFocus;
  MoveFocus(*e, inControl, part);
  return noErr;
}

OSErr GetKeyboardFocus(WindowRef inWindow, ControlRef* outControl) {
  if (outControl == nullptr) return paramErr;
  *outControl = nullptr;
  WindowControls* e = Entry(inWindow, false);
  // A valid window without a control entry reports no focus with noErr; an unknown window gives
  // errInvalidWindowRef.
  if (e == nullptr) return Record(inWindow) != nullptr ? OSErr(noErr) : OSErr(errInvalidWindowRef);
  *outControl = IsLive(e->focus) ? e->focus : nullptr;
  return noErr;
}

// Goes through the null-control path of SetKeyboardFocus, which clears any focus.
OSErr ClearKeyboardFocus(WindowRef inWindow) { return SetKeyboardFocus(inWindow, nullptr, kControlFocusNoPart); }

// Steps forward through parts and then controls in tree order, wrapping around;
// ReverseKeyboardFocus uses the same search backwards.
OSErr AdvanceKeyboardFocus(WindowRef inWindow) { return StepFocus(inWindow, kControlFocusNextPart); }

OSErr ReverseKeyboardFocus(WindowRef inWindow) { return StepFocus(inWindow, kControlFocusPrevPart); }

void IdleControls(WindowRef inWindow) {
  WindowControls* e = Entry(inWindow, false);
  if (e == nullptr || e->root == nullptr) return;
  std::vector<ControlRef> all;
  // Collects first so an Idle call that changes the tree cannot break the walk; each control is
  // rechecked for liveness and for visibility through its ancestors.
  Collect(e->root, all);
  for (ControlRef c : all) {
    if (IsLive(c) && EffectivelyVisible(c)) c->def->Idle(c);
  }
}

void IdleControl(ControlRef inControl) {
  // Idles a single control, skipping it when it is not live or is hidden through itself or an
  // ancestor.
  if (IsLive(inControl) && EffectivelyVisible(inControl)) inControl->def->Idle(inControl);
}
