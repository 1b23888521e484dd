/*
 * Forwards Carbon window events to the window object. Each handler ignores the call reference and
 * returns noErr whatever the window does. Mouse handlers first turn the event into an old-style
 * record, so the window's click and cursor code gets what a classic event loop would give it.
 */
#include "ui/CWindowEventHandlers.h"

#include "foundation/ULog4Cpp.h"
#include "platform/ppgui/LWindow.h"
#include "platform/toolbox/Timing.h"

namespace {

[[maybe_unused]] log4cpp::Category* gWindowEventHandlersLog = &log4cpp::Category::getInstance("CWindowEventHandlers");

// The old-style record of a mouse event.
EventRecord MakeEventRecord(EventRef inEvent) {
  // The record is zero-initialised, so a missing location leaves (0,0) and missing modifiers leave
  // none held. The what field stays nullEvent for the caller to set.
  EventRecord record{};
  record.what = nullEvent;
  record.when = TickCount();
  GetEventParameter(inEvent, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof record.where, nullptr,
                    &record.where);
  UInt32 modifiers = 0;
  if (GetEventParameter(inEvent, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr,
                        &modifiers) == noErr) {
    record.modifiers = EventModifiers(modifiers);
  }
  return record;
}

}  // namespace

CWindowEventHandlers::CWindowEventHandlers(LWindow* inWindow) : mWindow(inWindow) {}

void CWindowEventHandlers::InstallEventHandlers() {}

OSStatus CWindowEventHandlers::HandleDraw(EventHandlerCallRef, EventRef) {
  mWindow->Draw(nullptr);
  return noErr;
}

OSStatus CWindowEventHandlers::HandleActivate(EventHandlerCallRef, EventRef) {
  mWindow->Activate();
  return noErr;
}

OSStatus CWindowEventHandlers::HandleDeactivate(EventHandlerCallRef, EventRef) {
  mWindow->Deactivate();
  return noErr;
}

OSStatus CWindowEventHandlers::HandleClickContent(EventHandlerCallRef, EventRef inEvent) {
  EventRecord record = MakeEventRecord(inEvent);
  record.what = mouseDown;
  mWindow->ClickInContent(record);
  return noErr;
}

OSStatus CWindowEventHandlers::HandleClose(EventHandlerCallRef, EventRef) {
  mWindow->ProcessCommand(4, nullptr);
  return noErr;
}

OSStatus CWindowEventHandlers::HandleMouseMoved(EventHandlerCallRef, EventRef inEvent) {
  const EventRecord record = MakeEventRecord(inEvent);
  Rect content;
  // The content bounds and the event location are both global, so they are compared before the
  // point is converted to port coordinates.
  GetWindowBounds(mWindow->GetMacWindow(), kWindowContentRgn, &content);
  if (PtInRect(record.where, &content)) {
    Point portPt = record.where;
    mWindow->GlobalToPortPoint(portPt);
    // A scratch region for the window's cursor code, disposed right after; its contents are not
    // used.
    RgnHandle region = NewRgn();
    mWindow->AdjustContentMouse(portPt, record, region);
    DisposeRgn(region);
  } else {
    Cursor arrow;
    SetCursor(GetQDGlobalsArrow(&arrow));
  }
  return noErr;
}

OSStatus CWindowEventHandlers::HandleCommandProcess(EventHandlerCallRef, EventRef) { return noErr; }
