// Carbon events: event objects with typed parameters, handlers installed on event
// targets (the application and each window), command events, event-loop timers on the
// main thread, app-modal loops and mouse tracking.
#pragma once

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/hitoolbox/Events.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/hitoolbox/Menus.h"
#include "platform/quickdraw/QDWindowPort.h"
#include "platform/toolbox/Timing.h"

struct OpaqueEventRef;
using EventRef = OpaqueEventRef*;
struct OpaqueEventTargetRef;
using EventTargetRef = OpaqueEventTargetRef*;
struct OpaqueEventHandlerRef;
using EventHandlerRef = OpaqueEventHandlerRef*;
struct OpaqueEventHandlerCallRef;
using EventHandlerCallRef = OpaqueEventHandlerCallRef*;
struct OpaqueEventLoopRef;
using EventLoopRef = OpaqueEventLoopRef*;
struct OpaqueEventLoopTimerRef;
using EventLoopTimerRef = OpaqueEventLoopTimerRef*;

using EventTimeout = EventTime;
using EventTimerInterval = EventTime;
using EventParamName = OSType;
using EventParamType = OSType;
using EventAttributes = UInt32;

struct EventTypeSpec {
  UInt32 eventClass;
  UInt32 eventKind;
};

using EventHandlerProcPtr = OSStatus (*)(EventHandlerCallRef inHandlerCallRef, EventRef inEvent, void* inUserData);
using EventHandlerUPP = EventHandlerProcPtr;
EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc);
void DisposeEventHandlerUPP(EventHandlerUPP upp);

using EventLoopTimerProcPtr = void (*)(EventLoopTimerRef inTimer, void* inUserData);
using EventLoopTimerUPP = EventLoopTimerProcPtr;
EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc);
void DisposeEventLoopTimerUPP(EventLoopTimerUPP upp);

// The direct object of a command event ('----', 'hcmd').
struct HICommand {
  UInt32 attributes;
  UInt32 commandID;
  struct {
    MenuRef menuRef;
    MenuItemIndex menuItemIndex;
  } menu;
};
enum : UInt32 { kHICommandFromMenu = 1 };

enum : UInt32 {
  kHICommandOK = FOUR_CHAR_CODE("ok  "),
  kHICommandCancel = FOUR_CHAR_CODE("not!"),
  kHICommandQuit = FOUR_CHAR_CODE("quit"),
  kHICommandMinimizeWindow = FOUR_CHAR_CODE("mini"),
  kHICommandZoomWindow = FOUR_CHAR_CODE("zoom"),
  kHICommandArrangeInFront = FOUR_CHAR_CODE("frnt"),
  kHICommandBringAllToFront = FOUR_CHAR_CODE("bfrt"),
};

// Event classes and kinds.
enum : UInt32 {
  kEventClassMouse = FOUR_CHAR_CODE("mous"),
  kEventClassKeyboard = FOUR_CHAR_CODE("keyb"),
  kEventClassApplication = FOUR_CHAR_CODE("appl"),
  kEventClassWindow = FOUR_CHAR_CODE("wind"),
  kEventClassCommand = FOUR_CHAR_CODE("cmds"),
  kEventClassMenu = FOUR_CHAR_CODE("menu"),
};
enum : UInt32 {
  kEventMouseDown = 1,
  kEventMouseUp = 2,
  kEventMouseMoved = 5,
  kEventMouseDragged = 6,
  kEventMouseWheelMoved = 10,
};
enum : UInt32 {
  kEventRawKeyDown = 1,
  kEventRawKeyRepeat = 2,
  kEventRawKeyUp = 3,
};
enum : UInt32 {
  kEventAppActivated = 1,
  kEventAppDeactivated = 2,
};
// Sent to a window's target: kEventWindowBoundsChanged when the user moved or resized
// it through the host frame (not for the program's own changes), kEventWindowClose when
// the user asked the host to close it (not taken: the close box gets a click).
enum : UInt32 {
  kEventWindowUpdate = 1,
  kEventWindowActivated = 5,
  kEventWindowDeactivated = 6,
  kEventWindowBoundsChanged = 27,
  kEventWindowClose = 72,
};
enum : UInt32 {
  kEventCommandProcess = 1,
  kEventCommandUpdateStatus = 2,
};

// Parameter names and types.
enum : UInt32 {
  kEventParamDirectObject = FOUR_CHAR_CODE("----"),
  kEventParamWindowRef = FOUR_CHAR_CODE("wind"),
  kEventParamMouseLocation = FOUR_CHAR_CODE("mloc"),
  kEventParamWindowMouseLocation = FOUR_CHAR_CODE("wmou"),
  kEventParamKeyModifiers = FOUR_CHAR_CODE("kmod"),
  kEventParamMouseButton = FOUR_CHAR_CODE("mbtn"),
  kEventParamClickCount = FOUR_CHAR_CODE("ccnt"),
  kEventParamMouseWheelAxis = FOUR_CHAR_CODE("mwax"),
  kEventParamMouseWheelDelta = FOUR_CHAR_CODE("mwdl"),
  kEventParamKeyCode = FOUR_CHAR_CODE("kcod"),
  kEventParamKeyMacCharCodes = FOUR_CHAR_CODE("kchr"),
  kEventParamAttributes = FOUR_CHAR_CODE("attr"),
  kEventParamOriginalBounds = FOUR_CHAR_CODE("orct"),
  kEventParamPreviousBounds = FOUR_CHAR_CODE("prct"),
  kEventParamCurrentBounds = FOUR_CHAR_CODE("crct"),
};
enum : UInt32 {
  typeWildCard = FOUR_CHAR_CODE("****"),
  typeHICommand = FOUR_CHAR_CODE("hcmd"),
  typeSInt16 = FOUR_CHAR_CODE("shor"),
  typeSInt32 = FOUR_CHAR_CODE("long"),
  typeLongInteger = typeSInt32,
  typeUInt32 = FOUR_CHAR_CODE("magn"),
  typeChar = FOUR_CHAR_CODE("TEXT"),
  typeQDPoint = FOUR_CHAR_CODE("QDpt"),
  typeQDRectangle = FOUR_CHAR_CODE("qdrt"),
  typeWindowRef = FOUR_CHAR_CODE("wind"),
  typeMouseButton = FOUR_CHAR_CODE("mbtn"),
  typeMouseWheelAxis = FOUR_CHAR_CODE("mwax"),
};

using EventMouseButton = UInt16;
enum : EventMouseButton { kEventMouseButtonPrimary = 1 };
using EventMouseWheelAxis = UInt16;
enum : EventMouseWheelAxis { kEventMouseWheelAxisX = 0, kEventMouseWheelAxisY = 1 };

// kEventParamAttributes of kEventWindowBoundsChanged.
enum : UInt32 {
  kWindowBoundsChangeUserDrag = 1 << 0,
  kWindowBoundsChangeUserResize = 1 << 1,
  kWindowBoundsChangeSizeChanged = 1 << 2,
  kWindowBoundsChangeOriginChanged = 1 << 3,
};

enum : OSStatus {
  eventAlreadyPostedErr = -9860,
  eventClassInvalidErr = -9862,
  eventClassIncorrectErr = -9864,
  eventHandlerAlreadyInstalledErr = -9866,
  eventInternalErr = -9868,
  eventKindIncorrectErr = -9869,
  eventParameterNotFoundErr = -9870,
  eventLoopTimedOutErr = -9875,
  eventLoopQuitErr = -9876,
  errAppModalLoopNotRunning = -5611,  // Quit for a window that runs no app-modal loop
};

// ---- Events ----

OSStatus CreateEvent(CFAllocatorRef allocator, UInt32 eventClass, UInt32 eventKind, EventTime when,
                     EventAttributes flags, EventRef* outEvent);
EventRef RetainEvent(EventRef event);
void ReleaseEvent(EventRef event);
UInt32 GetEventClass(EventRef event);
UInt32 GetEventKind(EventRef event);
EventTime GetEventTime(EventRef event);

OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, ByteCount size,
                           const void* data);
// Copies at most bufferSize bytes; eventParameterNotFoundErr when the parameter is
// missing or has another type (typeWildCard takes any type). outData may be null to
// ask for the type and size only.
OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* outActualType, ByteCount bufferSize, ByteCount* outActualSize,
                           void* outData);

// The modifiers of the event being dispatched (or of the last host input).
UInt32 GetCurrentEventKeyModifiers();

// ---- Targets and handlers ----

EventTargetRef GetApplicationEventTarget();
EventTargetRef GetWindowEventTarget(WindowRef window);
// The active window's target, or the application's when there is none.
EventTargetRef GetUserFocusEventTarget();

// Handlers of one target are called newest first; a handler passes an event on by
// returning eventNotHandledErr (or by CallNextEventHandler). An event a window's
// handlers do not take goes on to the application target.
OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef);
OSStatus RemoveEventHandler(EventHandlerRef handlerRef);
OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event);
OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target);

inline OSStatus InstallWindowEventHandler(WindowRef window, EventHandlerUPP handler, ItemCount numTypes,
                                          const EventTypeSpec* list, void* userData, EventHandlerRef* outRef) {
  return InstallEventHandler(GetWindowEventTarget(window), handler, numTypes, list, userData, outRef);
}
inline OSStatus InstallApplicationEventHandler(EventHandlerUPP handler, ItemCount numTypes,
                                               const EventTypeSpec* list, void* userData, EventHandlerRef* outRef) {
  return InstallEventHandler(GetApplicationEventTarget(), handler, numTypes, list, userData, outRef);
}

// ---- Event loop and timers ----

EventLoopRef GetCurrentEventLoop();
EventLoopRef GetMainEventLoop();

// Timers fire on the main thread while an event loop, WaitNextEvent or a tracking loop
// runs: first after fireDelay, then every interval (0 fires once).
OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval fireDelay, EventTimerInterval interval,
                               EventLoopTimerUPP proc, void* userData, EventLoopTimerRef* outTimer);
OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer);
OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, EventTimerInterval nextFire);

// Shows nothing by itself: makes the window the modal one and runs events until
// QuitAppModalLoopForWindow; input for other windows is refused. The events the loop
// gets go to the modal-loop event hook (below); update regions left dirty are emptied.
OSStatus RunAppModalLoopForWindow(WindowRef window);
OSStatus QuitAppModalLoopForWindow(WindowRef window);

namespace hitoolbox {

// Gets every event an app-modal loop takes from WaitNextEvent: null events (idle time,
// at least every 6 ticks while a hook is installed), update and activate events of any
// window, suspend and resume, and the input the modal state lets through that no Carbon
// handler took. Refused input (clicks outside the modal window, menu choices) never
// arrives. Null: none.
using ModalLoopEventHook = void (*)(const EventRecord& event);
// Answers the previous hook.
ModalLoopEventHook SetModalLoopEventHook(ModalLoopEventHook hook);

}  // namespace hitoolbox

// ---- Mouse tracking ----

using MouseTrackingResult = UInt16;
enum : MouseTrackingResult {
  kMouseTrackingMouseDown = 1,
  kMouseTrackingMouseUp = 2,
  kMouseTrackingMouseExited = 3,
  kMouseTrackingMouseEntered = 4,
  kMouseTrackingMouseDragged = 5,
  kMouseTrackingKeyModifiersChanged = 6,
  kMouseTrackingUserCancelled = 7,
  kMouseTrackingTimedOut = 8,
  kMouseTrackingMouseMoved = 9,
};
using MouseTrackingOptions = OptionBits;
enum : MouseTrackingOptions { kTrackMouseLocationOptionDontConsumeMouseUp = 1 };

// Waits for the next mouse movement, button change or modifier change and gives the
// mouse location in the port's local coordinates (the current port when port is null).
// A mouse-up is taken out of the queue.
OSStatus TrackMouseLocation(GrafPtr port, Point* outPt, MouseTrackingResult* outResult);
OSStatus TrackMouseLocationWithOptions(GrafPtr port, MouseTrackingOptions options, EventTimeout timeout,
                                       Point* outPt, UInt32* outModifiers, MouseTrackingResult* outResult);
