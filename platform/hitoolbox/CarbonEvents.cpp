/*
 * Implements Carbon event objects, handler targets, timers, app-modal loops and mouse tracking on
 * top of the Toolbox event queue. Events are reference counted and keep their parameters as typed
 * byte copies. Sending builds a chain of the target's matching handlers, newest first, then the
 * application target's. RunChain walks that chain, and CallNextEventHandler continues it through
 * the CallState pointer passed as the call reference. Queued classic events become Carbon events
 * in DispatchToCarbon only when some handler takes them, so untaken ones stay with the classic
 * path. Timers and modal loops are global lists polled by the event loop; removal sets flags so
 * that callbacks and dispatches already running survive.
 */
#include "platform/hitoolbox/CarbonEvents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_set>
#include <utility>

#include "platform/hitoolbox/AEDataModel.h"
#include "platform/hitoolbox/HIToolboxInternal.h"
#include "platform/host/HostEvents.h"

// refCount starts at 1 for the creator. Setting a parameter again under the same name replaces its
// type and bytes.
struct OpaqueEventRef {
  UInt32 eventClass = 0;
  UInt32 eventKind = 0;
  EventTime when = 0;
  EventAttributes attributes = 0;
  int refCount = 1;
  struct Param {
    EventParamType type = 0;
    std::vector<UInt8> bytes;
  };
  std::map<EventParamName, Param> params;
};

struct OpaqueEventLoopRef {};

namespace hitoolbox {

namespace {

// Declared before the application target, whose destructor still uses it at exit.
std::unordered_set<Handler*> gLiveHandlers;
// Added after the target's own handlers in every chain, so application handlers run last.
OpaqueEventTargetRef gApplicationTarget;
OpaqueEventLoopRef gMainLoop;
// The full modifiers of the event being dispatched, read by GetCurrentEventKeyModifiers. Sends
// save and restore it, so nested dispatches see their own event's modifiers.
UInt16 gEventModifiers = 0;

// next and interval are event times in seconds. An interval of 0 is a one-shot. firing keeps a
// timer from re-entering its callback from a nested pump.
struct Timer {
  EventLoopTimerUPP proc = nullptr;
  void* userData = nullptr;
  EventTime next = -1;  // < 0: not scheduled
  EventTime interval = 0;
  bool removed = false;
  bool firing = false;
};
// Held by shared_ptr so that a snapshot keeps a timer alive while its own callback removes it.
std::vector<std::shared_ptr<Timer>> gTimers;

struct ModalLoop {
  // Set to null by ForgetModalWindow, so a forgotten loop reports no window.
  WindowRecord* window = nullptr;
  bool quit = false;
};
std::vector<ModalLoop*> gModalLoops;  // innermost last
ModalLoopEventHook gModalLoopEventHook = nullptr;

// The handlers still to run for one dispatch; a handler's call reference points here.
struct CallState {
  std::vector<std::shared_ptr<Handler>> chain;
  size_t next = 0;
};

// next is advanced before each call, so a nested CallNextEventHandler continues after the running
// handler. Handlers removed after the chain was built are skipped. The first status other than
// eventNotHandledErr ends the walk.
OSStatus RunChain(CallState& state, EventRef event) {
  while (state.next < state.chain.size()) {
    std::shared_ptr<Handler> h = state.chain[state.next++];
    if (h->removed) continue;
    const OSStatus status = h->proc(reinterpret_cast<EventHandlerCallRef>(&state), event, h->userData);
    if (status != eventNotHandledErr) return status;
  }
  return eventNotHandledErr;
}

void AddTakers(std::vector<std::shared_ptr<Handler>>& chain, const OpaqueEventTargetRef& target, UInt32 cls,
               UInt32 kind) {
  // Walks in reverse, so the most recently installed handler comes first.
  for (auto it = target.handlers.rbegin(); it != target.handlers.rend(); ++it) {
    if (!(*it)->removed && (*it)->Takes(cls, kind)) chain.push_back(*it);
  }
}

// Matches by address. An unknown or removed ref gives null, and callers turn that into paramErr.
Timer* LiveTimer(EventLoopTimerRef ref) {
  for (const auto& t : gTimers) {
    if (reinterpret_cast<EventLoopTimerRef>(t.get()) == ref && !t->removed) return t.get();
  }
  return nullptr;
}

// Null when creation fails; the caller releases the event.
EventRef NewEvent(UInt32 cls, UInt32 kind) {
  EventRef event = nullptr;
  CreateEvent(nullptr, cls, kind, GetCurrentEventTime(), 0, &event);
  return event;
}

template <typename T>
void Put(EventRef event, EventParamName name, EventParamType type, const T& value) {
  SetEventParameter(event, name, type, sizeof value, &value);
}

}  // namespace

// A handler takes an event only on an exact class and kind match.
bool Handler::Takes(UInt32 eventClass, UInt32 eventKind) const {
  for (const EventTypeSpec& t : types) {
    if (t.eventClass == eventClass && t.eventKind == eventKind) return true;
  }
  return false;
}

// Builds the same chain as SendEventToEventTarget without running it. A null target checks only
// the application target.
bool TargetTakes(EventTargetRef target, UInt32 eventClass, UInt32 eventKind) {
  std::vector<std::shared_ptr<Handler>> chain;
  if (target) AddTakers(chain, *target, eventClass, eventKind);
  if (target != &gApplicationTarget) AddTakers(chain, gApplicationTarget, eventClass, eventKind);
  return !chain.empty();
}

bool FireDueTimers() {
  bool fired = false;
  const EventTime now = GetCurrentEventTime();
  for (std::shared_ptr<Timer> t : std::vector<std::shared_ptr<Timer>>(gTimers)) {
    if (t->removed || t->firing || t->next < 0 || t->next > now) continue;
    if (t->interval > 0) {
      t->next += t->interval;
      if (t->next <= now) t->next = now + t->interval;
    } else {
      t->next = -1;
    }
    t->firing = true;
    t->proc(reinterpret_cast<EventLoopTimerRef>(t.get()), t->userData);
    t->firing = false;
    fired = true;
  }
  return fired;
}

// Returns -1 when nothing is scheduled. An overdue timer gives 0, and fractions round up: 0.0042 s
// gives 5 ms.
int MillisecondsToNextTimer() {
  const EventTime now = GetCurrentEventTime();
  EventTime soonest = -1;
  for (const auto& t : gTimers) {
    if (t->removed || t->firing || t->next < 0) continue;
    const EventTime in = std::max(0.0, t->next - now);
    if (soonest < 0 || in < soonest) soonest = in;
  }
  return soonest < 0 ? -1 : int(std::ceil(soonest * 1000));
}

// Returns true only when a Carbon handler handled the event; false leaves it to the classic path.
// Menu choices and close-box clicks are never translated.
bool DispatchToCarbon(const QueuedEvent& q) {
  if (q.menuChoice != 0 || q.closeBoxClick) return false;
  WindowRecord* w = RecordForSerial(q.windowSerial);
  UInt32 cls = 0;
  UInt32 kind = 0;
  switch (q.record.what) {
    case mouseDown: cls = kEventClassMouse, kind = kEventMouseDown; break;
    case mouseUp: cls = kEventClassMouse, kind = kEventMouseUp; break;
    case keyDown: cls = kEventClassKeyboard, kind = kEventRawKeyDown; break;
    case autoKey: cls = kEventClassKeyboard, kind = kEventRawKeyRepeat; break;
    case keyUp: cls = kEventClassKeyboard, kind = kEventRawKeyUp; break;
    case updateEvt: cls = kEventClassWindow, kind = kEventWindowUpdate; break;
    case activateEvt:
      cls = kEventClassWindow, kind = (q.record.modifiers & activeFlag) ? kEventWindowActivated : kEventWindowDeactivated;
      break;
    default: return false;
  }
  // Key events go to the active window whatever window was queued with them.
  if (cls == kEventClassKeyboard && ActiveRecord()) w = ActiveRecord();
  // A window event without a live window stays with the classic path.
  if (cls == kEventClassWindow && w == nullptr) return false;
  EventTargetRef target = w ? &w->target : &gApplicationTarget;
  // Checked first, so no event is built when no handler would run.
  if (!TargetTakes(target, cls, kind)) return false;
  EventRef event = NewEvent(cls, kind);
  if (event == nullptr) return false;
  // Only key modifier bits are passed; button and activeFlag bits are dropped.
  const UInt32 modifiers = q.record.modifiers & (cmdKey | shiftKey | alphaLock | optionKey | controlKey);
  WindowRef ref = w;
  if (cls == kEventClassMouse) {
    Put(event, kEventParamMouseLocation, typeQDPoint, q.record.where);
    Put(event, kEventParamKeyModifiers, typeUInt32, modifiers);
    Put(event, kEventParamMouseButton, typeMouseButton, EventMouseButton(kEventMouseButtonPrimary));
    // Click count is at least 1.
    Put(event, kEventParamClickCount, typeUInt32, UInt32(std::max(q.clickCount, 1)));
    if (w) Put(event, kEventParamWindowRef, typeWindowRef, ref);
  } else if (cls == kEventClassKeyboard) {
    // The character code is the low byte of message, and the key code is taken from keyCodeMask
    // shifted down 8.
    const char ch = char(q.record.message & charCodeMask);
    SetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, 1, &ch);
    Put(event, kEventParamKeyCode, typeUInt32, UInt32((q.record.message & keyCodeMask) >> 8));
    Put(event, kEventParamKeyModifiers, typeUInt32, modifiers);
  } else {
    Put(event, kEventParamDirectObject, typeWindowRef, ref);
  }
  // Handlers see this event's unmasked modifiers through gEventModifiers; the saved value is
  // restored after the send.
  const UInt16 saved = gEventModifiers;
  gEventModifiers = q.record.modifiers;
  const OSStatus status = SendEventToEventTarget(event, target);
  gEventModifiers = saved;
  ReleaseEvent(event);
  return status != eventNotHandledErr;
}

// w is dereferenced unchecked, so callers must pass a live window. The send's result is ignored.
void SendWheelEvent(WindowRecord* w, Point global, UInt16 modifiers, SInt32 delta, bool horizontal) {
  EventRef event = NewEvent(kEventClassMouse, kEventMouseWheelMoved);
  if (event == nullptr) return;
  WindowRef ref = w;
  Put(event, kEventParamMouseLocation, typeQDPoint, global);
  Put(event, kEventParamKeyModifiers, typeUInt32, UInt32(modifiers & (cmdKey | shiftKey | alphaLock | optionKey | controlKey)));
  Put(event, kEventParamMouseWheelAxis, typeMouseWheelAxis,
      EventMouseWheelAxis(horizontal ? kEventMouseWheelAxisX : kEventMouseWheelAxisY));
  Put(event, kEventParamMouseWheelDelta, typeSInt32, delta);
  Put(event, kEventParamWindowRef, typeWindowRef, ref);
  const UInt16 saved = gEventModifiers;
  gEventModifiers = modifiers;
  SendEventToEventTarget(event, &w->target);
  gEventModifiers = saved;
  ReleaseEvent(event);
}

bool SendMenuCommand(MenuCommand command, MenuRef menu, MenuItemIndex item) {
  EventRef event = NewEvent(kEventClassCommand, kEventCommandProcess);
  if (event == nullptr) return false;
  HICommand hc{};
  hc.attributes = kHICommandFromMenu;
  hc.commandID = command;
  hc.menu.menuRef = menu;
  hc.menu.menuItemIndex = item;
  Put(event, kEventParamDirectObject, typeHICommand, hc);
  // Goes to the active window's target, or to the application when none is active. The application
  // target still runs last in either chain.
  const OSStatus status = SendEventToEventTarget(event, GetUserFocusEventTarget());
  ReleaseEvent(event);
  return status != eventNotHandledErr;
}

void SetCurrentEventModifiers(UInt16 modifiers) { gEventModifiers = modifiers; }

// The innermost loop that is not quitting and still has a window.
WindowRecord* AppModalWindow() {
  for (auto it = gModalLoops.rbegin(); it != gModalLoops.rend(); ++it) {
    if (!(*it)->quit && (*it)->window) return (*it)->window;
  }
  return nullptr;
}

// Ends every loop on w, not just the innermost one.
void ForgetModalWindow(WindowRecord* w) {
  for (ModalLoop* loop : gModalLoops) {
    if (loop->window == w) {
      loop->window = nullptr;
      loop->quit = true;
    }
  }
}

}  // namespace hitoolbox

using namespace hitoolbox;

// Marking handlers removed makes chains already built skip them. Erasing them from gLiveHandlers
// makes later RemoveEventHandler calls with their refs return paramErr.
OpaqueEventTargetRef::~OpaqueEventTargetRef() {
  for (const auto& h : handlers) {
    h->removed = true;
    gLiveHandlers.erase(h.get());
  }
}

// UPPs are the plain function pointers, and disposing them does nothing.
EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) { return proc; }
void DisposeEventHandlerUPP(EventHandlerUPP) {}
EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc) { return proc; }
void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}

// ---- Events ----

OSStatus CreateEvent(CFAllocatorRef, UInt32 eventClass, UInt32 eventKind, EventTime when, EventAttributes flags,
                     EventRef* outEvent) {
  // The allocator is ignored, and a when of 0 means now.
  if (outEvent == nullptr) return paramErr;
  auto* event = new OpaqueEventRef;
  event->eventClass = eventClass;
  event->eventKind = eventKind;
  event->when = when != 0 ? when : GetCurrentEventTime();
  event->attributes = flags;
  *outEvent = event;
  return noErr;
}

EventRef RetainEvent(EventRef event) {
  if (event) ++event->refCount;
  return event;
}

void ReleaseEvent(EventRef event) {
  if (event && --event->refCount == 0) delete event;
}

UInt32 GetEventClass(EventRef event) { return event ? event->eventClass : 0; }
UInt32 GetEventKind(EventRef event) { return event ? event->eventKind : 0; }
EventTime GetEventTime(EventRef event) { return event ? event->when : 0; }

// Copies the data. A null pointer is accepted only with size 0, which stores an empty parameter.
OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, ByteCount size, const void* data) {
  if (event == nullptr || (data == nullptr && size != 0)) return paramErr;
  OpaqueEventRef::Param& p = event->params[name];
  p.type = type;
  const auto* bytes = static_cast<const UInt8*>(data);
  p.bytes.assign(bytes, bytes + size);
  return noErr;
}

OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* outActualType, ByteCount bufferSize, ByteCount* outActualSize,
                           void* outData) {
  if (event == nullptr) return paramErr;
  auto it = event->params.find(name);
  if (it == event->params.end()) return eventParameterNotFoundErr;
  const OpaqueEventRef::Param& p = it->second;
  // No coercion: the type must match exactly, or typeWildCard is used.
  if (desiredType != typeWildCard && desiredType != p.type) return errAECoercionFail;
  if (outActualType) *outActualType = p.type;
  if (outActualSize) *outActualSize = p.bytes.size();
  // Copies at most bufferSize bytes, while outActualSize reports the full stored size so a short
  // buffer can be detected.
  if (outData && !p.bytes.empty()) std::memcpy(outData, p.bytes.data(), std::min<size_t>(bufferSize, p.bytes.size()));
  return noErr;
}

UInt32 GetCurrentEventKeyModifiers() { return gEventModifiers & (cmdKey | shiftKey | alphaLock | optionKey | controlKey); }

// ---- Targets and handlers ----

EventTargetRef GetApplicationEventTarget() { return &gApplicationTarget; }

EventTargetRef GetWindowEventTarget(WindowRef window) {
  WindowRecord* w = Record(window);
  return w ? &w->target : nullptr;
}

EventTargetRef GetUserFocusEventTarget() {
  WindowRecord* w = ActiveRecord();
  return w ? &w->target : &gApplicationTarget;
}

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef) {
  // outRef is cleared first so it is null on every error. Zero types is allowed; such a handler
  // takes nothing.
  if (outRef) *outRef = nullptr;
  if (target == nullptr || handler == nullptr || (numTypes > 0 && list == nullptr)) return paramErr;
  auto h = std::make_shared<Handler>();
  h->target = target;
  h->proc = handler;
  h->types.assign(list, list + numTypes);
  h->userData = userData;
  target->handlers.push_back(h);
  gLiveHandlers.insert(h.get());
  // The ref is the raw Handler address, later checked against gLiveHandlers.
  if (outRef) *outRef = reinterpret_cast<EventHandlerRef>(h.get());
  return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef handlerRef) {
  auto* h = reinterpret_cast<Handler*>(handlerRef);
  // An unknown or already removed ref gives paramErr.
  if (gLiveHandlers.erase(h) == 0) return paramErr;
  h->removed = true;
  auto& handlers = h->target->handlers;
  // The handler may be running: the dispatch holds its own reference.
  handlers.erase(std::remove_if(handlers.begin(), handlers.end(), [h](const auto& p) { return p.get() == h; }),
                 handlers.end());
  return noErr;
}

// callRef must come from a handler that is currently running, because it points at the CallState
// of a SendEventToEventTarget still on the stack.
OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event) {
  if (callRef == nullptr || event == nullptr) return paramErr;
  return RunChain(*reinterpret_cast<CallState*>(callRef), event);
}

OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target) {
  if (event == nullptr || target == nullptr) return paramErr;
  CallState state;
  AddTakers(state.chain, *target, event->eventClass, event->eventKind);
  if (target != &gApplicationTarget) AddTakers(state.chain, gApplicationTarget, event->eventClass, event->eventKind);
  // With no taker, no handler is called and the event is not retained.
  if (state.chain.empty()) return eventNotHandledErr;
  // The extra reference keeps the event alive if a handler releases the caller's reference.
  RetainEvent(event);
  const OSStatus status = RunChain(state, event);
  ReleaseEvent(event);
  return status;
}

// ---- Event loop and timers ----

EventLoopRef GetCurrentEventLoop() { return &gMainLoop; }
EventLoopRef GetMainEventLoop() { return &gMainLoop; }

// An interval of zero or less makes a one-shot. A negative fireDelay leaves the timer unscheduled
// until SetEventLoopTimerNextFireTime. outTimer is required.
OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval fireDelay, EventTimerInterval interval,
                               EventLoopTimerUPP proc, void* userData, EventLoopTimerRef* outTimer) {
  if (outTimer) *outTimer = nullptr;
  if (loop == nullptr || proc == nullptr || outTimer == nullptr) return paramErr;
  auto t = std::make_shared<Timer>();
  t->proc = proc;
  t->userData = userData;
  t->interval = interval > 0 ? interval : 0;
  t->next = fireDelay < 0 ? -1 : GetCurrentEventTime() + fireDelay;
  gTimers.push_back(t);
  *outTimer = reinterpret_cast<EventLoopTimerRef>(t.get());
  return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer) {
  Timer* t = LiveTimer(timer);
  if (t == nullptr) return paramErr;
  // The flag also covers snapshots in FireDueTimers that still hold this timer.
  t->removed = true;
  // A timer removed from its own callback lives on until the callback returns.
  gTimers.erase(std::remove_if(gTimers.begin(), gTimers.end(), [t](const auto& p) { return p.get() == t; }),
                gTimers.end());
  return noErr;
}

OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, EventTimerInterval nextFire) {
  Timer* t = LiveTimer(timer);
  if (t == nullptr) return paramErr;
  // nextFire is relative to now; a negative value unschedules the timer.
  t->next = nextFire < 0 ? -1 : GetCurrentEventTime() + nextFire;
  return noErr;
}

namespace {

// What the loop does with an event after the hook.
void ModalDefault(const EventRecord& event) {
  if (event.what != updateEvt) return;
  // A region nobody drew would bring the event back at once: empty it so that the loop
  // can sleep.
  if (WindowRef w = EventMessageToWindow(event.message)) {
    BeginUpdate(w);
    EndUpdate(w);
  }
}

// Keeps a loop on the stack of modal loops for its scope, also when the hook throws.
class StModalLoop {
 public:
  // The destructor erases by address, so loops leaving the stack out of order still remove only
  // their own entry.
  explicit StModalLoop(ModalLoop& loop) : mLoop(loop) { gModalLoops.push_back(&mLoop); }
  ~StModalLoop() { gModalLoops.erase(std::find(gModalLoops.begin(), gModalLoops.end(), &mLoop)); }
  StModalLoop(const StModalLoop&) = delete;
  StModalLoop& operator=(const StModalLoop&) = delete;

 private:
  ModalLoop& mLoop;
};

}  // namespace

ModalLoopEventHook hitoolbox::SetModalLoopEventHook(ModalLoopEventHook hook) {
  // Returns the previous hook so callers can restore it.
  return std::exchange(gModalLoopEventHook, hook);
}

OSStatus RunAppModalLoopForWindow(WindowRef window) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return errInvalidWindowRef;
  ModalLoop loop;
  loop.window = w;
  StModalLoop onStack(loop);
  // Only QuitAppModalLoopForWindow or ForgetModalWindow ends the loop. It waits 6 ticks when a
  // hook is installed and 30 otherwise.
  while (!loop.quit) {
    EventRecord event;
    WaitNextEvent(everyEvent, &event, gModalLoopEventHook != nullptr ? 6 : 30, nullptr);
    // The hook sees every event WaitNextEvent returns, before the default handling.
    if (gModalLoopEventHook != nullptr) gModalLoopEventHook(event);
    ModalDefault(event);
  }
  return noErr;
}

OSStatus QuitAppModalLoopForWindow(WindowRef window) {
  if (Record(window) == nullptr) return errInvalidWindowRef;
  // Ends only the innermost running loop for the window; nested loops on the same window need one
  // call each.
  for (auto it = gModalLoops.rbegin(); it != gModalLoops.rend(); ++it) {
    if ((*it)->window == window && !(*it)->quit) {
      (*it)->quit = true;
      return noErr;
    }
  }
  return errAppModalLoopNotRunning;
}

// ---- Mouse tracking ----

namespace {

// Position and modifiers last reported, kept across calls to detect change.
Point gTrackLast;
UInt16 gTrackModifiers = 0;
EventTime gTrackLastEventWhen = -1;  // identifies the click the tracking follows

// With a null port the conversion uses the current port.
Point ToLocal(GrafPtr port, Point global) {
  CGrafPtr saved = nullptr;
  if (port) QDSwapPort(port, &saved);
  GlobalToLocal(&global);
  if (port) QDSwapPort(saved, nullptr);
  return global;
}

}  // namespace

OSStatus TrackMouseLocation(GrafPtr port, Point* outPt, MouseTrackingResult* outResult) {
  // Waits with no deadline and consumes the mouse-up.
  return TrackMouseLocationWithOptions(port, 0, kEventDurationForever, outPt, nullptr, outResult);
}

OSStatus TrackMouseLocationWithOptions(GrafPtr port, MouseTrackingOptions options, EventTimeout timeout,
                                       Point* outPt, UInt32* outModifiers, MouseTrackingResult* outResult) {
  if (outPt == nullptr || outResult == nullptr) return paramErr;
  // A new click starts from where it went down.
  const EventTime clickWhen = TicksToEventTime(LastEvent().record.when);
  if (clickWhen != gTrackLastEventWhen) {
    gTrackLastEventWhen = clickWhen;
    gTrackLast = LastEvent().record.where;
    gTrackModifiers = LastEvent().record.modifiers & (cmdKey | shiftKey | alphaLock | optionKey | controlKey);
  }
  // A negative timeout means no deadline.
  const EventTime deadline = timeout < 0 ? -1 : GetCurrentEventTime() + timeout;
  int wait = 0;
  for (;;) {
    // The first pass pumps without waiting; later passes wait the time computed at the bottom.
    Pump(wait);
    FireDueTimers();
    Point where;
    UInt16 modifiers = 0;
    MouseTrackingResult result = 0;
    // The mouse-up is left in the queue when the don't-consume option is set.
    if (TakeMouseUp(&where, &modifiers, !(options & kTrackMouseLocationOptionDontConsumeMouseUp))) {
      result = kMouseTrackingMouseUp;
      modifiers &= cmdKey | shiftKey | alphaLock | optionKey | controlKey;
    } else {
      where = MouseGlobal();
      modifiers = KeyModifiers();
      const bool down = host::IsMouseButtonDown();
      // Priority: movement, then a modifier change, then a release seen only as the button being
      // up, then timeout.
      if (!(where == gTrackLast)) result = down ? kMouseTrackingMouseDragged : kMouseTrackingMouseMoved;
      else if (modifiers != gTrackModifiers) result = kMouseTrackingKeyModifiersChanged;
      else if (!down) result = kMouseTrackingMouseUp;  // the release was taken elsewhere
      else if (deadline >= 0 && GetCurrentEventTime() >= deadline) result = kMouseTrackingTimedOut;
    }
    // A result of 0 means nothing changed, so the loop pumps again.
    if (result != 0) {
      gTrackLast = where;
      gTrackModifiers = modifiers;
      *outPt = ToLocal(port, where);
      if (outModifiers) *outModifiers = modifiers;
      *outResult = result;
      return noErr;
    }
    const int timer = MillisecondsToNextTimer();
    // Waits 10 ms, or less when a timer is due sooner but never under 1. Examples: 3 ms gives 3, 0
    // gives 1, and 25 or -1 give 10.
    wait = timer >= 0 && timer < 10 ? std::max(timer, 1) : 10;
  }
}
