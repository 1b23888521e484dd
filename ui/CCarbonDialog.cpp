/*
 * Wraps a NIB-loaded window: the constructor loads it and installs one command-event handler with
 * the dialog as user data. That handler passes each processed HICommand to the virtual
 * ObeyHICommand. DoThatModalThing runs the window app-modally, and the control helpers look up
 * controls by ID and throw on any failure.
 */
#include "ui/CCarbonDialog.h"

#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/MacWindows.h"
#include "ui/UKitchenSink.h"

namespace {

log4cpp::Category* gCarbonDialogLog = &log4cpp::Category::getInstance("CCarbonDialog");

// Spells out a four-character code high byte first, so kEventClassCommand gives "cmds".
std::string EventCodeText(UInt32 inCode) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[size_t(i)] = char((inCode >> (24 - 8 * i)) & 0xFF);
  return text;
}

}  // namespace

// One routine descriptor, created at static initialisation, is shared by every dialog.
EventHandlerUPP CCarbonDialog::sHICommandEventHandler = NewEventHandlerUPP(&CCarbonDialog::HICommandEventHandler);

CCarbonDialog::CCarbonDialog(CFStringRef inNibName, CFStringRef inWindowName)
    : mWindow(UKitchenSink::CreateWindowFromNIB(inNibName, inWindowName)) {
  // The window is created in the initialiser first, because the handler is installed on its event
  // target and receives this as user data.
  RegisterHICommandEventHandler();
}

// Disposing of the window removes the handler with it.
CCarbonDialog::~CCarbonDialog() = default;

void CCarbonDialog::Show() { ShowWindow(mWindow); }

void CCarbonDialog::Hide() { HideWindow(mWindow); }

bool CCarbonDialog::ObeyHICommand(const HICommand&) { return false; }

void CCarbonDialog::DoThatModalThing() {
  Show();
  const OSStatus status = RunAppModalLoopForWindow(mWindow);
  gCarbonDialogLog->debug("DoThatModalThing RunAppModalLoopForWindow() returned=%d", int(status));
  // A failed loop throws before Hide, so the window stays shown.
  if (status != noErr) ThrowCode_(status);
  Hide();
}

ControlRef CCarbonDialog::GetControlByID(const ControlID& inID) const {
  ControlRef control = nullptr;
  const OSStatus status = ::GetControlByID(mWindow, &inID, &control);
  if (status != noErr) ThrowCode_(status);
  // A control that comes back null despite noErr is thrown as well.
  ThrowIfNull_(control);
  return control;
}

void CCarbonDialog::SetStaticText(const ControlID& inID, const std::string& inText) const {
  ControlRef control = GetControlByID(inID);
  // The text is passed by size without a terminator; Draw1Control then shows it at once.
  const OSErr status =
      SetControlData(control, kControlEntireControl, kControlStaticTextTextTag, Size(inText.size()), inText.data());
  if (status != noErr) ThrowCode_(status);
  Draw1Control(control);
}

void CCarbonDialog::FlushPortBuffer(const ControlID& inID) const {
  ControlRef control = GetControlByID(inID);
  Rect bounds;
  GetControlBounds(control, &bounds);
  RgnHandle region = NewRgn();
  RectRgn(region, &bounds);
  // Only the control's bounds are flushed, and the temporary region is disposed afterwards.
  QDFlushPortBuffer(GetWindowPort(mWindow), region);
  DisposeRgn(region);
}

void CCarbonDialog::RegisterHICommandEventHandler() {
  static const EventTypeSpec kProcessCommand{kEventClassCommand, kEventCommandProcess};
  const OSStatus status =
      InstallEventHandler(GetWindowEventTarget(mWindow), sHICommandEventHandler, 1, &kProcessCommand, this, nullptr);
  if (status != noErr) ThrowCode_(status);
}

OSStatus CCarbonDialog::HICommandEventHandler(EventHandlerCallRef, EventRef inEvent, void* inUserData) {
  try {
    const UInt32 eventClass = GetEventClass(inEvent);
    const UInt32 eventKind = GetEventKind(inEvent);
    // The log strings are built only when debug logging is on.
    if (gCarbonDialogLog->isDebugEnabled()) {
      gCarbonDialogLog->debug("HICommandEventHandler eventClass=" + EventCodeText(eventClass) +
                              " eventKind=" + EventCodeText(eventKind));
    }
    // Any other event class is thrown with 'asrt', caught below, and reported as not handled.
    if (eventClass != kEventClassCommand) ThrowCode_(FOUR_CHAR_CODE("asrt"));
    if (eventKind == kEventCommandProcess) {
      HICommand command{};
      const OSStatus status =
          GetEventParameter(inEvent, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
      if (status != noErr) ThrowCode_(status);
      auto* dialog = static_cast<CCarbonDialog*>(inUserData);
      ThrowIfNull_(dialog);
      // Unhandled commands, other event kinds and any exception all end in eventNotHandledErr, so
      // the event goes on to the standard handlers.
      if (dialog->ObeyHICommand(command)) return noErr;
    }
  }
  SquelchExceptions_(*gCarbonDialogLog, log4cpp::Priority::DEBUG, "HICommandEventHandler")
  return eventNotHandledErr;
}
