// Window Manager: windows over host windows, kept in one front-to-back list.
//
// Geometry: the content area is the host window's content; the structure adds a title
// bar strip of kTitleBarHeight above it (the host's real frame lies there). Points in
// that strip only arrive from synthetic events (a host close request becomes a click in
// the close box). The menu bar is the strip of GetMBarHeight() just above the main
// screen: the host shows the bar on each window and a choice arrives as a mouse-down
// there. The desktop (GetGrayRgn) is the main screen's available area.
#pragma once

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/quickdraw/QDWindowPort.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/toolbox/MacTypes.h"

using WindowClass = UInt32;
using WindowAttributes = UInt32;
using WindowRegionCode = UInt16;
using WindowPartCode = SInt16;
using WindowConstrainOptions = UInt32;
using WindowPositionMethod = UInt32;

enum : WindowClass {
  kAlertWindowClass = 1,
  kMovableAlertWindowClass = 2,
  kModalWindowClass = 3,
  kMovableModalWindowClass = 4,
  kFloatingWindowClass = 5,
  kDocumentWindowClass = 6,
  kUtilityWindowClass = 8,
  kHelpWindowClass = 10,
  kSheetWindowClass = 11,
  kToolbarWindowClass = 12,
  kPlainWindowClass = 13,
  kOverlayWindowClass = 14,
  kSheetAlertWindowClass = 15,
  kAltPlainWindowClass = 16,
  kDrawerWindowClass = 20,
  kAllWindowClasses = 0xFFFFFFFF,
};

enum : WindowAttributes {
  kWindowNoAttributes = 0,
  kWindowCloseBoxAttribute = 1u << 0,
  kWindowHorizontalZoomAttribute = 1u << 1,
  kWindowVerticalZoomAttribute = 1u << 2,
  kWindowFullZoomAttribute = kWindowHorizontalZoomAttribute | kWindowVerticalZoomAttribute,
  kWindowCollapseBoxAttribute = 1u << 3,
  kWindowResizableAttribute = 1u << 4,
  kWindowSideTitlebarAttribute = 1u << 5,
  kWindowToolbarButtonAttribute = 1u << 6,
  kWindowNoUpdatesAttribute = 1u << 16,
  kWindowNoActivatesAttribute = 1u << 17,
  kWindowOpaqueForEventsAttribute = 1u << 18,
  kWindowCompositingAttribute = 1u << 19,
  kWindowNoShadowAttribute = 1u << 21,
  kWindowHideOnSuspendAttribute = 1u << 24,
  kWindowStandardHandlerAttribute = 1u << 25,
  kWindowHideOnFullScreenAttribute = 1u << 26,
  kWindowInWindowMenuAttribute = 1u << 27,
  kWindowLiveResizeAttribute = 1u << 28,
  kWindowIgnoreClicksAttribute = 1u << 29,
  kWindowNoConstrainAttribute = 1u << 31,
  kWindowStandardDocumentAttributes =
      kWindowCloseBoxAttribute | kWindowFullZoomAttribute | kWindowCollapseBoxAttribute | kWindowResizableAttribute,
  kWindowStandardFloatingAttributes = kWindowCloseBoxAttribute | kWindowCollapseBoxAttribute,
};

// Window definition IDs of NewCWindow.
enum : SInt16 {
  documentProc = 0,
  dBoxProc = 1,
  plainDBox = 2,
  altDBoxProc = 3,
  noGrowDocProc = 4,
  movableDBoxProc = 5,
  zoomDocProc = 8,
  zoomNoGrow = 12,
  floatProc = 1985,
  floatGrowProc = 1987,
  floatZoomProc = 1989,
  floatZoomGrowProc = 1991,
};

// GetWindowKind values.
enum : SInt16 { kDialogWindowKind = 2, kApplicationWindowKind = 8, dialogKind = 2, userKind = 8 };

// FindWindow results.
enum : WindowPartCode {
  inDesk = 0,
  inNoWindow = 0,
  inMenuBar = 1,
  inSysWindow = 2,
  inContent = 3,
  inDrag = 4,
  inGrow = 5,
  inGoAway = 6,
  inZoomIn = 7,
  inZoomOut = 8,
  inCollapseBox = 11,
  inProxyIcon = 12,
  inToolbarButton = 13,
};

enum : WindowRegionCode {
  kWindowTitleBarRgn = 0,
  kWindowTitleTextRgn = 1,
  kWindowCloseBoxRgn = 2,
  kWindowZoomBoxRgn = 3,
  kWindowDragRgn = 5,
  kWindowGrowRgn = 6,
  kWindowCollapseBoxRgn = 7,
  kWindowStructureRgn = 32,
  kWindowContentRgn = 33,
  kWindowUpdateRgn = 34,
  kWindowOpaqueRgn = 35,
  kWindowGlobalPortRgn = 40,
};

enum : WindowConstrainOptions {
  kWindowConstrainMayResize = 1u << 0,
  kWindowConstrainMoveRegardlessOfFit = 1u << 1,
  kWindowConstrainAllowPartial = 1u << 2,
  kWindowConstrainCalcOnly = 1u << 3,
  kWindowConstrainStandardOptions = kWindowConstrainMoveRegardlessOfFit,
};

enum : WindowPositionMethod {
  kWindowCenterOnMainScreen = 1,
  kWindowCenterOnParentWindow = 2,
  kWindowCenterOnParentWindowScreen = 3,
  kWindowCascadeOnMainScreen = 4,
  kWindowCascadeOnParentWindow = 5,
  kWindowCascadeOnParentWindowScreen = 6,
  kWindowAlertPositionOnMainScreen = 7,
  kWindowAlertPositionOnParentWindow = 8,
  kWindowAlertPositionOnParentWindowScreen = 9,
};

// NewCWindow's behind: in front of every window.
inline WindowRef const kFirstWindowOfClass = reinterpret_cast<WindowRef>(-1);
inline WindowRef const kLastWindowOfClass = nullptr;

// Height of the structure's title bar strip above the content.
constexpr SInt16 kTitleBarHeight = 22;
// Size of the grow box in the content's bottom-right corner of a resizable window.
constexpr SInt16 kGrowBoxSize = 15;

enum : OSStatus {
  errInvalidWindowRef = -5600,
  errWindowRegionCodeInvalid = -5601,
  errWindowNotFound = -5604,
  windowWrongStateErr = -5615,
};

// Update and activate events carry a window number in their 32-bit message field (a
// window pointer does not fit); these convert between the two. 0 and unknown numbers
// give null.
UInt32 WindowToEventMessage(WindowRef window);
WindowRef EventMessageToWindow(UInt32 message);

// ---- Creation ----

// boundsRect: the content in global coordinates. procID picks the class and whether the
// window has a grow box and a zoom box; goAwayFlag gives it a close box.
WindowRef NewCWindow(void* storage, const Rect* boundsRect, ConstStr255Param title, Boolean visible, SInt16 procID,
                     WindowRef behind, Boolean goAwayFlag, SInt32 refCon);
// A hidden window of the class with the content at contentBounds (global).
OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow);
void DisposeWindow(WindowRef window);

// ---- Order, visibility, activation ----

void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
void ShowHide(WindowRef window, Boolean showFlag);
Boolean IsWindowVisible(WindowRef window);
// Brings the window to the front of its layer and makes it the active window.
void SelectWindow(WindowRef window);
void BringToFront(WindowRef window);
// Puts the window behind behindWindow (behind every window of its layer when null).
void SendBehind(WindowRef window, WindowRef behindWindow);

// The frontmost visible window, any class; the frontmost visible one that does not float.
WindowRef FrontWindow();
WindowRef FrontNonFloatingWindow();
// The list front to back, hidden windows included.
WindowRef GetWindowList();
WindowRef GetNextWindow(WindowRef window);
WindowRef GetFrontWindowOfClass(WindowClass windowClass, Boolean mustBeVisible);
WindowRef GetNextWindowOfClass(WindowRef inWindow, WindowClass windowClass, Boolean mustBeVisible);

void HiliteWindow(WindowRef window, Boolean fHilite);
Boolean IsWindowHilited(WindowRef window);

// ---- Geometry ----

void MoveWindow(WindowRef window, SInt16 hGlobal, SInt16 vGlobal, Boolean front);
void SizeWindow(WindowRef window, SInt16 w, SInt16 h, Boolean fUpdate);
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds);
// Structure or content rectangle (global); other codes give errWindowRegionCodeInvalid.
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds);
OSStatus GetWindowRegion(WindowRef window, WindowRegionCode regionCode, RgnHandle region);
// The port's bounds: the content in local coordinates.
Rect* GetWindowPortBounds(WindowRef window, Rect* bounds);

// Zooming between the user state and the standard state (the largest the main screen
// allows, or the ideal size).
void ZoomWindow(WindowRef window, WindowPartCode partCode, Boolean front);
OSStatus ZoomWindowIdeal(WindowRef window, WindowPartCode partCode, Point* ioIdealSize);
Boolean IsWindowInStandardState(WindowRef window, Point* idealSize, Rect* idealStandardState);
OSStatus SetWindowStandardState(WindowRef window, const Rect* rect);
OSStatus GetWindowStandardState(WindowRef window, Rect* rect);
OSStatus SetWindowUserState(WindowRef window, const Rect* rect);
OSStatus GetWindowUserState(WindowRef window, Rect* rect);

// The screen holding most of the region's rectangle and that screen's bounds.
OSStatus GetWindowGreatestAreaDevice(WindowRef window, WindowRegionCode region, GDHandle* outGreatestDevice,
                                     Rect* outGreatestDeviceRect);
// Moves (and with kWindowConstrainMayResize sizes) the window so that the region lies in
// inScreenRect (the screen holding most of it when null).
OSStatus ConstrainWindowToScreen(WindowRef window, WindowRegionCode regionCode, WindowConstrainOptions options,
                                 const Rect* inScreenRect, Rect* outStructure);
OSStatus RepositionWindow(WindowRef window, WindowRef parentWindow, WindowPositionMethod method);
// The narrowest content that fills a resizable window: the parts that the host shows on
// the window (its menu bar) need that width. 0 when nothing does.
SInt16 GetWindowMinimumContentWidth(WindowRef window);
// The desktop: the main screen's available area, global coordinates. Owned by the system.
RgnHandle GetGrayRgn();

// ---- Mouse in the frame ----

WindowPartCode FindWindow(Point thePoint, WindowRef* window);
// Follow the mouse until the button goes up. Each answers at once for the click that a
// host close request (or a zoom) turned into an event.
void DragWindow(WindowRef window, Point startPt, const Rect* boundsRect);
// The new content size as (height << 16) | width, 0 when unchanged.
SInt32 GrowWindow(WindowRef window, Point startPt, const Rect* bBox);
// Resizes the window itself; newContentRect (may be null) gets the new content bounds.
Boolean ResizeWindow(WindowRef window, Point startPoint, const Rect* sizeConstraints, Rect* newContentRect);
Boolean TrackGoAway(WindowRef window, Point thePt);
Boolean TrackBox(WindowRef window, Point thePt, WindowPartCode partCode);

// ---- Properties ----

void SetWTitle(WindowRef window, ConstStr255Param title);
void GetWTitle(WindowRef window, Str255 title);
OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title);
OSStatus CopyWindowTitleAsCFString(WindowRef window, CFStringRef* outTitle);
OSStatus GetWindowClass(WindowRef window, WindowClass* outClass);
OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes);
OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes setTheseAttributes,
                                WindowAttributes clearTheseAttributes);
void SetWRefCon(WindowRef window, SInt32 data);
SInt32 GetWRefCon(WindowRef window);
SInt16 GetWindowKind(WindowRef window);
void SetWindowKind(WindowRef window, SInt16 kind);

// ---- Sheets ----

// Shows the sheet as a window-modal child of parent, centred at the top of its content.
OSStatus ShowSheetWindow(WindowRef sheet, WindowRef parentWindow);
OSStatus HideSheetWindow(WindowRef sheet);
OSStatus GetSheetWindowParent(WindowRef sheet, WindowRef* outParentWindow);

// Nothing to do here: there is no Dock tile.
OSStatus UpdateCollapsedWindowDockTile(WindowRef window);
