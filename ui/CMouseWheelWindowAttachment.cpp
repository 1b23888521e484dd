/*
 * Makes the wheel scroll the innermost view under the mouse in the host pane's window, up and down
 * only. The attachment's first message installs a Carbon wheel handler on that window with the
 * attachment as user data. The static handler turns the event's delta and location into a scroll
 * of the view found there. The destructor removes the handler.
 */
#include "ui/CMouseWheelWindowAttachment.h"

#include "foundation/ULog4Cpp.h"
#include "platform/ppgui/LView.h"

namespace {

log4cpp::Category* gMouseWheelWindowAttachmentLog = &log4cpp::Category::getInstance("CMouseWheelWindowAttachment");

// One UPP is made on first use and never disposed of; it serves every attachment, and each
// installation tells them apart by its user data.
EventHandlerUPP WheelUPP() {
  static EventHandlerUPP upp = NewEventHandlerUPP(&CMouseWheelWindowAttachment::WheelHandler);
  return upp;
}

}  // namespace

CMouseWheelWindowAttachment::CMouseWheelWindowAttachment(LStream* inStream) : LAttachment(inStream) {}

CMouseWheelWindowAttachment::CMouseWheelWindowAttachment(MessageT inMessage) : LAttachment(inMessage, true) {}

CMouseWheelWindowAttachment::~CMouseWheelWindowAttachment() {
  // The handler's user data is this object: it must not outlive it.
  if (mHandler != nullptr) RemoveEventHandler(mHandler);
}

void CMouseWheelWindowAttachment::ExecuteSelf(MessageT, void*) {
  // Registration is tried once: mRegistered is set even when the owner is not a pane, so such an
  // attachment never tries again.
  if (mRegistered) return;
  if (auto* pane = dynamic_cast<LPane*>(mOwnerHost)) {
    mHostPane = pane;
    RegisterWheelHandler(pane->GetMacWindow());
  }
  mRegistered = true;
}

void CMouseWheelWindowAttachment::RegisterWheelHandler(WindowRef inWindow) {
  static const EventTypeSpec kWheel{kEventClassMouse, kEventMouseWheelMoved};
  // Removing the old handler first keeps one installation per attachment when this is called
  // again.
  if (mHandler != nullptr) {
    RemoveEventHandler(mHandler);
    mHandler = nullptr;
  }
  const OSStatus status =
      InstallEventHandler(GetWindowEventTarget(inWindow), WheelUPP(), 1, &kWheel, this, &mHandler);
  if (status != noErr) ThrowCode_(status);
}

OSStatus CMouseWheelWindowAttachment::WheelHandler(EventHandlerCallRef, EventRef inEvent, void* inUserData) {
  try {
    auto* that = static_cast<CMouseWheelWindowAttachment*>(inUserData);
    ThrowIfNull_(that);
    SInt32 delta = 0;
    Point mouse{0, 0};
    OSStatus status =
        GetEventParameter(inEvent, kEventParamMouseWheelDelta, typeLongInteger, nullptr, sizeof delta, nullptr, &delta);
    if (status != noErr) ThrowCode_(status);
    status = GetEventParameter(inEvent, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof mouse, nullptr, &mouse);
    if (status != noErr) ThrowCode_(status);
    // The axis parameter is optional: if reading it fails, axis keeps its vertical default.
    EventMouseWheelAxis axis = kEventMouseWheelAxisY;
    GetEventParameter(inEvent, kEventParamMouseWheelAxis, typeMouseWheelAxis, nullptr, sizeof axis, nullptr, &axis);
    LPane* pane = that->mHostPane;
    ThrowIfNull_(pane);
    // Sideways wheels and swipes do not scroll up and down.
    if (axis != kEventMouseWheelAxisY) return noErr;

    pane->FocusDraw();
    // The window-global mouse point is put into port coordinates, which FindDeepSubPaneContaining
    // takes.
    pane->GlobalToPortPoint(mouse);
    auto* hostView = dynamic_cast<LView*>(pane);
    LPane* hit = hostView != nullptr ? hostView->FindDeepSubPaneContaining(mouse.h, mouse.v) : nullptr;
    // Walks up from the deepest pane hit, itself included, to the first view and scrolls only that
    // one; with no hit nothing scrolls.
    for (LPane* p = hit; p != nullptr; p = p->GetSuperView()) {
      if (auto* view = dynamic_cast<LView*>(p)) {
        SPoint32 unit;
        view->GetScrollUnit(unit);
        // A delta of 3 with a vertical scroll unit of 16 scrolls by -48, toward the image's top.
        view->ScrollPinnedImageBy(0, -delta * unit.v, true);
        break;
      }
    }
  }
  // Exceptions are logged at debug level and dropped; noErr is returned either way, so the event
  // counts as handled.
  SquelchExceptions_(*gMouseWheelWindowAttachmentLog, log4cpp::Priority::DEBUG, "WheelHandler")
  return noErr;
}
