/*
 * Turns host window events into classic event records and serves them through WaitNextEvent and
 * the other Event Manager calls. Pump drains the host and translates each event. Mouse and key
 * input and the suspend and resume messages join a FIFO queue, activate events join a separate
 * queue that is served first, and wheel, resize, move, close and update events go straight to
 * window code. WaitNextEvent loops over pumping, firing timers and taking the first queued event
 * that matches its mask, is not refused by a modal state and is not consumed by DispatchToCarbon.
 * It then builds update events from dirty windows and a mouse-moved event, and returns a null
 * event once something was handled, it was woken, or its sleep ran out. Once a mouse event from
 * our windows has been seen, its position stands in for the host pointer.
 */
#include "platform/hitoolbox/Events.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/hitoolbox/EventLoop.h"
#include "platform/hitoolbox/HIToolboxInternal.h"
#include "platform/host/HostApp.h"
#include "platform/host/HostAppWindow.h"
#include "platform/host/HostEvents.h"
#include "platform/host/HostWindow.h"
#include "platform/toolbox/Power.h"
#include "platform/toolbox/Timing.h"

namespace hitoolbox {

namespace {

// Take serves these ahead of gQueue whenever the mask includes activMask.
std::deque<QueuedEvent> gActivates;  // served before everything else
std::deque<QueuedEvent> gQueue;
// The last delivered event, read through LastEvent; ForgetQueuedEvents clears it when its window
// goes.
QueuedEvent gLast;
// Set by a deactivate of a visible window and checked at the end of Pump, after all of that pass's
// host events, to tell loss of focus by the whole application from a switch between our own
// windows.
bool gSawDeactivate = false;
// True between a queued suspend and the next resume, so each message is queued once per change.
bool gSuspended = false;
bool gMouseKnown = false;
Point gMouse;  // global, from the last mouse event of one of our windows
// Set by WakeUpEventLoop from any thread and cleared by the exchange in WaitNextEvent.
std::atomic<bool> gWoken{false};
ApplicationWindowCloseProc gAppWindowClose = nullptr;
void* gAppWindowRefCon = nullptr;

constexpr UInt16 kKeyModifierBits = cmdKey | shiftKey | alphaLock | optionKey | controlKey;
constexpr UInt8 kEscapeKeyCode = 0x35;

// Kinds 16 and above are never in a mask, which also keeps the shift below 32.
bool InMask(EventKind what, EventMask mask) { return what < 16 && (mask & (1u << what)) != 0; }

// Host x becomes h and y becomes v, each truncated to 16 bits.
Point ToPoint(host::HostPoint p) { return Point{SInt16(p.y), SInt16(p.x)}; }

WindowRecord* RecordOf(host::HostWindow* hw) {
  return hw ? Record(static_cast<WindowRef>(static_cast<OpaqueWindowPtr*>(hw->Owner()))) : nullptr;
}

bool AnyVisibleWindow() {
  for (WindowRecord* w : WindowList()) {
    if (w->visible) return true;
  }
  return false;
}

// The application window has no window record: its keys are queued without a window,
// its close box quits, and its activation resumes the application.
void TranslateApplicationWindowEvent(const host::HostEvent& he) {
  QueuedEvent q;
  q.record.when = he.when;
  q.record.where = gMouseKnown ? gMouse : ToPoint(he.global);
  q.record.modifiers = he.modifiers;
  switch (he.kind) {
    case host::HostEventKind::KeyDown:
    case host::HostEventKind::AutoKey:
    case host::HostEventKind::KeyUp:
      q.record.what = he.kind == host::HostEventKind::KeyDown ? keyDown
                      : he.kind == host::HostEventKind::AutoKey ? autoKey
                                                                  : keyUp;
      // The character code is in the low byte and the key code in the next one, matching the
      // charCodeMask and keyCodeMask split in CheckEventQueueForUserCancel.
      q.record.message = UInt32(he.charCode) | (UInt32(he.keyCode) << 8);
      QueueEvent(q);
      break;
    case host::HostEventKind::CloseRequest:
      if (gAppWindowClose) gAppWindowClose(gAppWindowRefCon);
      break;
    case host::HostEventKind::Activate:
      if (gSuspended) {
        gSuspended = false;
        // suspendResumeMessage goes in the top byte; resumeFlag marks the message as a resume.
        QueueOSEvent((UInt32(suspendResumeMessage) << 24) | resumeFlag);
      }
      break;
    default: break;
  }
}

void Translate(const host::HostEvent& he) {
  if (host::IsApplicationWindow(he.window)) {
    TranslateApplicationWindowEvent(he);
    return;
  }
  WindowRecord* w = RecordOf(he.window);
  QueuedEvent q;
  q.record.when = he.when;
  q.record.where = ToPoint(he.global);
  const bool mouse = he.kind == host::HostEventKind::MouseDown || he.kind == host::HostEventKind::MouseUp ||
                     he.kind == host::HostEventKind::MouseMoved || he.kind == host::HostEventKind::Wheel;
  // Only mouse kinds move the remembered point; every other event carries the last known mouse
  // position.
  if (mouse) {
    gMouse = q.record.where;
    gMouseKnown = true;
  } else if (gMouseKnown) {
    q.record.where = gMouse;
  }
  q.record.modifiers = he.modifiers;
  // Events outside any window record get serial 0.
  q.windowSerial = w ? w->serial : 0;
  switch (he.kind) {
    case host::HostEventKind::MouseDown:
    case host::HostEventKind::MouseUp:
      q.record.what = he.kind == host::HostEventKind::MouseDown ? mouseDown : mouseUp;
      q.clickCount = he.clickCount;
      QueueEvent(q);
      break;
    case host::HostEventKind::KeyDown:
    case host::HostEventKind::AutoKey:
    case host::HostEventKind::KeyUp:
      q.record.what = he.kind == host::HostEventKind::KeyDown ? keyDown
                      : he.kind == host::HostEventKind::AutoKey ? autoKey
                                                                  : keyUp;
      q.record.message = UInt32(he.charCode) | (UInt32(he.keyCode) << 8);
      QueueEvent(q);
      break;
    case host::HostEventKind::Wheel:
      // Wheel input is never queued; each nonzero axis is sent separately, the vertical axis
      // first.
      if (w && he.wheelY != 0) SendWheelEvent(w, q.record.where, he.modifiers, he.wheelY, false);
      if (w && he.wheelX != 0) SendWheelEvent(w, q.record.where, he.modifiers, he.wheelX, true);
      break;
    case host::HostEventKind::Activate:
      if (gSuspended) {
        gSuspended = false;
        QueueOSEvent((UInt32(suspendResumeMessage) << 24) | resumeFlag);
      }
      HostActivated(w);
      break;
    case host::HostEventKind::Deactivate:
      // Only a flag is set here; Pump decides about suspending after all pending host events are
      // in.
      if (w && w->visible) gSawDeactivate = true;
      break;
    case host::HostEventKind::Resized:
    case host::HostEventKind::Moved:
      if (w) HostBoundsChanged(w, he.kind == host::HostEventKind::Resized);
      break;
    case host::HostEventKind::CloseRequest:
      if (w) HostCloseRequest(w, he.modifiers);
      break;
    case host::HostEventKind::Update:
      if (w) {
        Rect bounds;
        GetPortBounds(w->Port(), &bounds);
        // The host area is offset by the port's top-left into local coordinates and then
        // invalidated, so a later updateEvt redraws it.
        const Rect local{SInt16(bounds.top + he.area.top), SInt16(bounds.left + he.area.left),
                         SInt16(bounds.top + he.area.bottom), SInt16(bounds.left + he.area.right)};
        InvalWindowRect(w, &local);
      }
      break;
    case host::HostEventKind::MouseMoved: break;
  }
}

// Input that a modal state refuses: clicks outside the app-modal window (or outside the
// alert in front of it), clicks in a window that shows a sheet, and menu choices during an
// app-modal loop.
bool Refused(const QueuedEvent& q) {
  // Only mouse-downs, including those carrying a menu choice, are ever refused.
  if (q.record.what != mouseDown) return false;
  WindowRecord* modal = AppModalWindow();
  if (q.menuChoice != 0) {
    if (modal == nullptr) return false;
    SysBeep(1);
    return true;
  }
  WindowRecord* w = RecordForSerial(q.windowSerial);
  if (w == nullptr) return false;
  // During modal input, clicks are allowed only in the modal window or in a sheet attached to it.
  modal = ModalInputWindow();
  if (modal && w != modal && w->sheetParent != modal) {
    SysBeep(1);
    return true;
  }
  // A click in a window that shows a sheet beeps and brings that window forward, and the click is
  // dropped.
  if (w->sheet && w->sheet->visible) {
    SysBeep(1);
    SelectWindow(w);
    return true;
  }
  return false;
}

// Activates come first. Otherwise the earliest matching event is removed, and the rest keep their
// order.
bool Take(EventMask mask, QueuedEvent& out) {
  if ((mask & activMask) && !gActivates.empty()) {
    out = gActivates.front();
    gActivates.pop_front();
    return true;
  }
  for (auto it = gQueue.begin(); it != gQueue.end(); ++it) {
    if (InMask(it->record.what, mask)) {
      out = *it;
      gQueue.erase(it);
      return true;
    }
  }
  return false;
}

void Deliver(const QueuedEvent& q, EventRecord* event) {
  gLast = q;
  // Updating the current modifiers and pending menu choice lets calls made while handling this
  // event see its values.
  SetCurrentEventModifiers(q.record.modifiers);
  SetPendingMenuChoice(q.menuChoice);
  if (event) *event = q.record;
}

EventRecord NullEvent() {
  EventRecord e{};
  e.what = nullEvent;
  e.when = TickCount();
  e.where = MouseGlobal();
  e.modifiers = host::CurrentModifiers();
  return e;
}

bool UpdateEventFor(WindowRecord* w, QueuedEvent& out) {
  // Only a visible window with a dirty update region yields an updateEvt, and the message carries
  // the window's serial.
  if (!w->visible || !QDWindowNeedsUpdate(w)) return false;
  out = QueuedEvent{};
  out.record.what = updateEvt;
  out.record.message = w->serial;
  out.record.when = TickCount();
  out.record.where = MouseGlobal();
  out.record.modifiers = host::CurrentModifiers();
  out.windowSerial = w->serial;
  return true;
}

}  // namespace

void QueueEvent(const QueuedEvent& event) { gQueue.push_back(event); }

void QueueActivateEvent(WindowRecord* w, bool activate) {
  QueuedEvent q;
  q.record.what = activateEvt;
  q.record.message = w->serial;
  q.record.when = TickCount();
  q.record.where = MouseGlobal();
  // activeFlag is set for an activate and cleared for a deactivate, and the other bits are the
  // current modifiers.
  q.record.modifiers = UInt16((host::CurrentModifiers() & ~activeFlag) | (activate ? activeFlag : 0));
  q.windowSerial = w->serial;
  gActivates.push_back(q);
}

void QueueOSEvent(UInt32 message) {
  QueuedEvent q;
  q.record.what = osEvt;
  q.record.message = message;
  q.record.when = TickCount();
  q.record.where = MouseGlobal();
  q.record.modifiers = host::CurrentModifiers();
  gQueue.push_back(q);
}

void ForgetQueuedEvents(UInt32 windowSerial) {
  auto drop = [windowSerial](const QueuedEvent& q) { return q.windowSerial == windowSerial; };
  // Drops every queued and activate event tagged with this serial.
  gQueue.erase(std::remove_if(gQueue.begin(), gQueue.end(), drop), gQueue.end());
  gActivates.erase(std::remove_if(gActivates.begin(), gActivates.end(), drop), gActivates.end());
  if (gLast.windowSerial == windowSerial) gLast = QueuedEvent{};
}

// The menu bar is refreshed first, then the host is waited on for up to waitMs, every pending host
// event is translated, the host's menu choices are offered, and the suspend check runs last.
void Pump(int waitMs) {
  UpdateHostMenuBar();
  host::ProcessEvents(waitMs);
  host::HostEvent he;
  while (host::NextEvent(he)) Translate(he);
  OfferHostMenuChoices();
  if (gSawDeactivate) {
    gSawDeactivate = false;
    // The whole application lost the focus, not one window to another of ours.
    if (!gSuspended && host::ActiveWindow() == nullptr && AnyVisibleWindow()) {
      gSuspended = true;
      QueueOSEvent(UInt32(suspendResumeMessage) << 24);
    }
  }
}

bool TakeMouseUp(Point* where, UInt16* modifiers, bool remove) {
  for (auto it = gQueue.begin(); it != gQueue.end(); ++it) {
    // A mouse-down ahead of any mouse-up stops the scan, so a release belonging to a later click
    // is not taken.
    if (it->record.what == mouseDown) return false;
    if (it->record.what != mouseUp) continue;
    if (where) *where = it->record.where;
    if (modifiers) *modifiers = it->record.modifiers;
    if (remove) gQueue.erase(it);
    return true;
  }
  return false;
}

const QueuedEvent& LastEvent() { return gLast; }

// Falls back to the host pointer until the first mouse event from one of our windows.
Point MouseGlobal() { return gMouseKnown ? gMouse : ToPoint(host::MousePosition()); }

// Keeps only the keyboard modifier bits and drops activeFlag and the button bits.
UInt16 KeyModifiers() { return host::CurrentModifiers() & kKeyModifierBits; }

}  // namespace hitoolbox

using namespace hitoolbox;

Boolean WaitNextEvent(EventMask mask, EventRecord* event, UInt32 sleep, RgnHandle mouseRgn) {
  // The deadline is in ticks of 1/60 second.
  const UInt64 deadline = UInt64(TickCount()) + sleep;
  int wait = 0;
  for (;;) {
    Pump(wait);
    bool acted = FireDueTimers();
    if (gWoken.exchange(false)) acted = true;
    QueuedEvent q;
    while (Take(mask, q)) {
      // A refused event is dropped, and the loop looks for the next one.
      if (Refused(q)) continue;
      // An event consumed by DispatchToCarbon counts as activity, so the call returns a null event
      // instead of sleeping.
      if (DispatchToCarbon(q)) {
        acted = true;
        continue;
      }
      Deliver(q, event);
      return true;
    }
    if (mask & updateMask) {
      // Iterates a copy because handlers may close windows, and Record(w) skips the ones that are
      // gone.
      for (WindowRecord* w : std::vector<WindowRecord*>(WindowList())) {
        if (!Record(w) || !UpdateEventFor(w, q)) continue;
        if (DispatchToCarbon(q)) {
          // A handler that leaves the region dirty would get the event forever.
          if (Record(w)) SetEmptyRgn(w->UpdateRegion());
          acted = true;
          continue;
        }
        Deliver(q, event);
        return true;
      }
    }
    // A mouse-moved osEvt is returned on every call while the mouse stays outside mouseRgn.
    if (mouseRgn && (mask & osMask) && !PtInRgn(MouseGlobal(), mouseRgn)) {
      q = QueuedEvent{};
      q.record = NullEvent();
      q.record.what = osEvt;
      q.record.message = UInt32(mouseMovedMessage) << 24;
      Deliver(q, event);
      return true;
    }
    if (acted) break;
    const UInt64 now = TickCount();
    if (now >= deadline) break;
    // Example: with 30 ticks left, ms is 500, and a timer due in 20 ms makes the wait 20. The wait
    // is always at least 1 ms and at most 1000.
    const UInt64 ms = std::min<UInt64>((deadline - now) * 1000 / 60, 1000);
    const int timer = MillisecondsToNextTimer();
    wait = std::max(1, timer >= 0 ? std::min(int(ms), timer) : int(ms));
  }
  SleepQCheckForWake();
  QueuedEvent idle;
  idle.record = NullEvent();
  Deliver(idle, event);
  return false;
}

void WakeUpEventLoop() {
  gWoken = true;
  host::WakeUp();
}

void hitoolbox::SetApplicationWindow(bool on, const char* title, const char* message,
                                     ApplicationWindowCloseProc onClose, void* refCon) {
  gAppWindowClose = on ? onClose : nullptr;
  gAppWindowRefCon = on ? refCon : nullptr;
  // Null strings reach the host as empty strings.
  host::EnableApplicationWindow(on, title ? title : "", message ? message : "");
}

// Peeks without removing anything and applies neither Refused nor DispatchToCarbon, so it can
// report an event that WaitNextEvent would drop.
Boolean EventAvail(EventMask mask, EventRecord* event) {
  Pump(0);
  if ((mask & activMask) && !gActivates.empty()) {
    if (event) *event = gActivates.front().record;
    return true;
  }
  for (const QueuedEvent& q : gQueue) {
    if (InMask(q.record.what, mask)) {
      if (event) *event = q.record;
      return true;
    }
  }
  if (mask & updateMask) {
    QueuedEvent q;
    for (WindowRecord* w : WindowList()) {
      if (UpdateEventFor(w, q)) {
        if (event) *event = q.record;
        return true;
      }
    }
  }
  if (event) *event = NullEvent();
  return false;
}

// Removal stops at the first event in stopMask, while activates are cleared whole whenever
// whichMask includes activMask.
void FlushEvents(EventMask whichMask, EventMask stopMask) {
  for (auto it = gQueue.begin(); it != gQueue.end();) {
    if (InMask(it->record.what, stopMask)) break;
    if (InMask(it->record.what, whichMask)) it = gQueue.erase(it);
    else ++it;
  }
  if (whichMask & activMask) gActivates.clear();
}

Boolean Button() {
  Pump(0);
  return host::IsMouseButtonDown();
}

namespace {

// The first queued mouse event, or null.
const QueuedEvent* FirstMouseEvent() {
  for (const QueuedEvent& q : gQueue) {
    if (q.record.what == mouseDown || q.record.what == mouseUp) return &q;
  }
  return nullptr;
}

}  // namespace

Boolean StillDown() {
  Pump(0);
  // Any queued mouse-down or mouse-up means the press being watched has ended or a new one has
  // begun.
  if (FirstMouseEvent()) return false;
  return host::IsMouseButtonDown();
}

Boolean WaitMouseUp() {
  Pump(0);
  // A queued mouse event ends the wait at once, whatever the live button state is.
  if (const QueuedEvent* q = FirstMouseEvent()) {
    if (q->record.what == mouseUp) TakeMouseUp(nullptr);
    return false;
  }
  return host::IsMouseButtonDown();
}

void GetMouse(Point* mouseLoc) {
  if (mouseLoc == nullptr) return;
  *mouseLoc = MouseGlobal();
  GlobalToLocal(mouseLoc);
}

void GetGlobalMouse(Point* globalMouse) {
  if (globalMouse) *globalMouse = MouseGlobal();
}

Boolean WaitMouseMoved(Point initialGlobalMouse) {
  constexpr int kHysteresis = 3;
  for (;;) {
    Pump(0);
    const Point now = MouseGlobal();
    // The mouse must move more than 3 pixels along either axis to count as a drag.
    if (std::abs(now.h - initialGlobalMouse.h) > kHysteresis || std::abs(now.v - initialGlobalMouse.v) > kHysteresis)
      return true;
    // Gives up once a mouse event is queued or the button is up.
    if (FirstMouseEvent() || !host::IsMouseButtonDown()) return false;
    FireDueTimers();
    const int timer = MillisecondsToNextTimer();
    host::ProcessEvents(timer >= 0 && timer < 10 ? timer : 10);
  }
}

void GetKeys(KeyMap theKeys) {
  if (theKeys == nullptr) return;
  Pump(0);
  UInt8 bytes[16];
  host::KeysDown(bytes);
  std::memcpy(theKeys, bytes, sizeof bytes);
}

UInt32 GetCurrentKeyModifiers() { return KeyModifiers(); }

Boolean CheckEventQueueForUserCancel() {
  Pump(0);
  for (auto it = gQueue.begin(); it != gQueue.end(); ++it) {
    if (it->record.what != keyDown) continue;
    const UInt8 ch = UInt8(it->record.message & charCodeMask);
    const UInt8 code = UInt8((it->record.message & keyCodeMask) >> 8);
    // Escape, or Command-period, counts as a cancel; only that one key event is removed.
    if (code == kEscapeKeyCode || ((it->record.modifiers & cmdKey) && ch == '.')) {
      gQueue.erase(it);
      return true;
    }
  }
  return false;
}

// The usual blink rate and double-click gap of the host's desktop, in ticks.
UInt32 GetCaretTime() { return 32; }
UInt32 GetDblTime() { return 24; }

void SysBeep(SInt16) { host::Beep(); }
