// NIB windows: a window and its controls described in a 'NIBw' resource (layout in
// tools/FORMAT.md). A NIB file is the set of 'NIBw' resources whose names begin with
// "<NIB file name>/"; the rest of the name is the window's name.
//
// A window made from a NIB is hidden; its controls carry the IDs and command IDs the
// resource gives, so they are found with GetControlByID. A NIB window with
// kWindowStandardHandlerAttribute gets the standard window handler (below).
#pragma once

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/hitoolbox/Controls.h"
#include "platform/hitoolbox/MacWindows.h"

struct OpaqueIBNibRef;
using IBNibRef = OpaqueIBNibRef*;

enum : OSStatus {
  kIBCarbonRuntimeCantFindNibFile = -10960,
  kIBCarbonRuntimeObjectNotOfRequestedType = -10961,  // also a malformed or unknown description
  kIBCarbonRuntimeCantFindObject = -10962,
};

// The resource type of a NIB window.
constexpr ResType kNibWindowResourceType = FOUR_CHAR_CODE("NIBw");

// kIBCarbonRuntimeCantFindNibFile when no window of the current resource chain belongs
// to the NIB file.
OSStatus CreateNibReference(CFStringRef inNibName, IBNibRef* outNibRef);
void DisposeNibReference(IBNibRef inNibRef);
// kIBCarbonRuntimeCantFindObject for a window the NIB file lacks; eofErr for a truncated
// description; kIBCarbonRuntimeObjectNotOfRequestedType for a control kind, window
// class or parent that a description cannot have. Nothing is left behind on failure.
OSStatus CreateWindowFromNib(IBNibRef inNibRef, CFStringRef inName, WindowRef* outWindow);

// The standard window handler on the window's event target: clicks in the content go to
// the control under the mouse (HandleControlClick, so completed clicks on controls with
// command IDs send their commands), Return and Enter press the default push button,
// Escape and Command-period the cancel button, Tab moves the keyboard focus, other keys
// go to the focused control, and update events erase the content and draw the controls.
OSStatus InstallStandardEventHandler(WindowRef window);

// The buttons the standard handler presses for Return and Escape (null: none). Setting
// a default button also gives it the default look.
OSStatus SetWindowDefaultButton(WindowRef inWindow, ControlRef inControl);
OSStatus SetWindowCancelButton(WindowRef inWindow, ControlRef inControl);
OSStatus GetWindowDefaultButton(WindowRef inWindow, ControlRef* outControl);
OSStatus GetWindowCancelButton(WindowRef inWindow, ControlRef* outControl);
