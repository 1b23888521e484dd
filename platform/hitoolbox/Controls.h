// Control Manager: controls of a window, in a tree under the window's root control,
// drawn with the host's style into the window's port and tracked here.
//
// Coordinates: a control's bounds are in its window's port coordinates as they are with
// the port's origin at (0, 0). Drawing and tracking set that origin for their duration
// (the clip region stays where it was on the screen), so they work whatever origin a
// caller left the port with. Drawing is limited to the port's clip region.
//
// States: a control is visible, active and enabled when it is itself and every control
// it is embedded in is; hiding or deactivating a container keeps the embedded
// controls' own settings (they come back with it). Values are 32-bit; the 16-bit calls
// pin to the 16-bit range. Setting a value, minimum or maximum pins the value between
// the two and redraws a visible control at once.
//
// The first control made in a window creates its root control; controls are embedded in
// the root unless EmbedControl moves them. Disposing of a control disposes of the
// controls embedded in it.
#pragma once

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/hitoolbox/Events.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/hitoolbox/Menus.h"
#include "platform/quickdraw/Icons.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/toolbox/DateTimeUtils.h"
#include "platform/toolbox/MacTypes.h"

struct OpaqueControlRef;
struct OpaqueIconRef;
using ControlRef = OpaqueControlRef*;
using ControlHandle = ControlRef;

using ControlPartCode = SInt16;
using ControlFocusPart = SInt16;
using ControlSize = UInt16;
using ControlContentType = SInt16;
using ControlKeyFilterResult = SInt16;

struct ControlID {
  OSType signature;
  SInt32 id;
};

struct ControlKind {
  OSType signature;
  OSType kind;
};

// Called while a part is tracked (arrows and pages of a scroll bar repeatedly, the
// thumb of a live scroll bar on each move).
using ControlActionProcPtr = void (*)(ControlRef theControl, ControlPartCode partCode);
using ControlActionUPP = ControlActionProcPtr;
inline ControlActionUPP NewControlActionUPP(ControlActionProcPtr proc) { return proc; }
inline void DisposeControlActionUPP(ControlActionUPP) {}

// ---- Part codes ----

constexpr ControlPartCode kControlNoPart = 0;
constexpr ControlPartCode kControlEntireControl = 0;
constexpr ControlPartCode kControlLabelPart = 1;
constexpr ControlPartCode kControlMenuPart = 2;
constexpr ControlPartCode kControlTrianglePart = 4;
constexpr ControlPartCode kControlEditTextPart = 5;
constexpr ControlPartCode kControlPicturePart = 6;
constexpr ControlPartCode kControlIconPart = 7;
constexpr ControlPartCode kControlClockPart = 8;
constexpr ControlPartCode kControlButtonPart = 10;
constexpr ControlPartCode kControlCheckBoxPart = 11;
constexpr ControlPartCode kControlRadioButtonPart = 12;
constexpr ControlPartCode kControlUpButtonPart = 20;
constexpr ControlPartCode kControlDownButtonPart = 21;
constexpr ControlPartCode kControlPageUpPart = 22;
constexpr ControlPartCode kControlPageDownPart = 23;
constexpr ControlPartCode kControlClockHourDayPart = 9;
constexpr ControlPartCode kControlClockMinuteMonthPart = 10;
constexpr ControlPartCode kControlClockSecondYearPart = 11;
constexpr ControlPartCode kControlClockAMPMPart = 12;
constexpr ControlPartCode kControlIndicatorPart = 129;
constexpr ControlPartCode kControlDisabledPart = 254;
constexpr ControlPartCode kControlInactivePart = 255;

// Focus parts.
constexpr ControlFocusPart kControlFocusNoPart = 0;
constexpr ControlFocusPart kControlFocusNextPart = -1;
constexpr ControlFocusPart kControlFocusPrevPart = -2;

enum : ControlSize {
  kControlSizeNormal = 0,
  kControlSizeSmall = 1,
  kControlSizeLarge = 2,
  kControlSizeMini = 3,
};

// ---- Kinds ----

enum : OSType {
  kControlKindSignatureApple = FOUR_CHAR_CODE("appl"),
  kControlKindRoot = FOUR_CHAR_CODE("root"),
  kControlKindUserPane = FOUR_CHAR_CODE("upan"),
  kControlKindPushButton = FOUR_CHAR_CODE("push"),
  kControlKindBevelButton = FOUR_CHAR_CODE("bevl"),
  kControlKindCheckBox = FOUR_CHAR_CODE("cbox"),
  kControlKindRadioButton = FOUR_CHAR_CODE("rdio"),
  kControlKindPopupButton = FOUR_CHAR_CODE("popb"),
  kControlKindEditText = FOUR_CHAR_CODE("etxt"),
  kControlKindEditUnicodeText = FOUR_CHAR_CODE("eutx"),
  kControlKindStaticText = FOUR_CHAR_CODE("stxt"),
  kControlKindGroupBox = FOUR_CHAR_CODE("grpb"),
  kControlKindPlacard = FOUR_CHAR_CODE("plac"),
  kControlKindProgressBar = FOUR_CHAR_CODE("prgb"),
  kControlKindLittleArrows = FOUR_CHAR_CODE("larr"),
  kControlKindScrollBar = FOUR_CHAR_CODE("sbar"),
  kControlKindSeparator = FOUR_CHAR_CODE("sepa"),
  kControlKindTabs = FOUR_CHAR_CODE("tabs"),
  kControlKindIcon = FOUR_CHAR_CODE("icon"),
  kControlKindColorSwatch = FOUR_CHAR_CODE("cswt"),
  kControlKindClock = FOUR_CHAR_CODE("clck"),
  kControlKindDisclosureTriangle = FOUR_CHAR_CODE("dist"),
};

// ---- Data tags ----

enum : ResType {
  kControlFontStyleTag = FOUR_CHAR_CODE("font"),       // ControlFontStyleRec
  kControlSizeTag = FOUR_CHAR_CODE("size"),            // ControlSize (2 bytes)
  kControlPushButtonDefaultTag = FOUR_CHAR_CODE("dflt"),  // Boolean
  kControlBevelButtonContentTag = FOUR_CHAR_CODE("cont"),     // ControlButtonContentInfo
  kControlBevelButtonTextAlignTag = FOUR_CHAR_CODE("tali"),   // SInt16 (teFlush... values)
  kControlBevelButtonMenuHandleTag = FOUR_CHAR_CODE("mhnd"),  // MenuRef, owned by the control
  kControlBevelButtonMenuValueTag = FOUR_CHAR_CODE("mval"),   // SInt16: the last item chosen
  kControlPopupButtonMenuHandleTag = FOUR_CHAR_CODE("mhan"),  // MenuRef, owned by the control
  kControlPopupButtonMenuIDTag = FOUR_CHAR_CODE("mnid"),      // SInt16
  kControlEditTextTextTag = FOUR_CHAR_CODE("text"),           // Mac Roman bytes
  kControlEditTextCFStringTag = FOUR_CHAR_CODE("cfst"),       // CFStringRef
  kControlEditTextSelectionTag = FOUR_CHAR_CODE("sele"),      // ControlEditTextSelectionRec
  kControlEditTextPasswordTag = FOUR_CHAR_CODE("pass"),       // clear text of a password field
  kControlEditTextLockedTag = FOUR_CHAR_CODE("lock"),         // Boolean: no editing
  kControlEditTextMaxLengthTag = FOUR_CHAR_CODE("mxln"),      // SInt32: at most this many characters (0 any)
  kControlStaticTextTextTag = FOUR_CHAR_CODE("text"),
  kControlStaticTextCFStringTag = FOUR_CHAR_CODE("cfst"),
  kControlStaticTextTextHeightTag = FOUR_CHAR_CODE("thei"),  // SInt16, read only
  kControlProgressBarIndeterminateTag = FOUR_CHAR_CODE("inde"),  // Boolean
  kControlProgressBarAnimatingTag = FOUR_CHAR_CODE("anim"),      // Boolean
  kControlLittleArrowsIncrementValueTag = FOUR_CHAR_CODE("incr"),  // SInt32
  kControlTabInfoTag = FOUR_CHAR_CODE("tabi"),         // ControlTabInfoRec of the part (tab) given
  kControlTabEnabledFlagTag = FOUR_CHAR_CODE("enab"),  // Boolean, of the part (tab) given
  kControlTabContentRectTag = FOUR_CHAR_CODE("rect"),  // Rect, read only
  kControlIconContentTag = FOUR_CHAR_CODE("cont"),     // ControlButtonContentInfo
  kControlIconTransformTag = FOUR_CHAR_CODE("trfm"),   // IconTransformType
  kControlIconAlignmentTag = FOUR_CHAR_CODE("algn"),   // IconAlignmentType
  kControlClockLongDateTag = FOUR_CHAR_CODE("date"),   // LongDateRec
  kControlGroupBoxTitleRectTag = FOUR_CHAR_CODE("trec"),  // Rect, read only
  kControlColorSwatchColorTag = FOUR_CHAR_CODE("colr"),   // RGBColor
  kControlDisclosureTriangleLastValueTag = FOUR_CHAR_CODE("last"),  // SInt16
};

// ControlFontStyleRec flags.
enum : SInt16 {
  kControlUseFontMask = 0x0001,
  kControlUseFaceMask = 0x0002,
  kControlUseSizeMask = 0x0004,
  kControlUseForeColorMask = 0x0008,
  kControlUseBackColorMask = 0x0010,
  kControlUseModeMask = 0x0020,
  kControlUseJustMask = 0x0040,
  kControlUseAllMask = 0x00FF,
  kControlAddFontSizeMask = 0x0100,
};

struct ControlFontStyleRec {
  SInt16 flags;
  SInt16 font;
  SInt16 size;
  SInt16 style;
  SInt16 mode;
  SInt16 just;  // teFlushDefault 0, teCenter 1, teFlushRight -1, teFlushLeft -2
  RGBColor foreColor;
  RGBColor backColor;
};

enum : ControlContentType {
  kControlContentTextOnly = 0,
  kControlNoContent = 0,
  kControlContentIconSuiteRes = 1,
  kControlContentCIconRes = 2,
  kControlContentPictRes = 3,
  kControlContentICONRes = 4,
  kControlContentIconSuiteHandle = 129,
  kControlContentCIconHandle = 130,
  kControlContentPictHandle = 131,
  kControlContentIconRef = 132,  // icon controls hold their own reference to the icon
  kControlContentICON = 133,
};

// What a bevel button or icon control shows besides (or instead of) its title. Handles
// stay the caller's.
struct ControlButtonContentInfo {
  ControlContentType contentType;
  union {
    SInt16 resID;
    CIconHandle cIconHandle;
    IconSuiteRef iconSuite;
    PicHandle picture;
    Handle ICONHandle;
    OpaqueIconRef* iconRef;
  } u;
};
using ControlButtonContentInfoPtr = ControlButtonContentInfo*;
using ControlImageContentInfo = ControlButtonContentInfo;

struct ControlEditTextSelectionRec {
  SInt16 selStart;
  SInt16 selEnd;
};

struct ControlTabEntry {
  ControlButtonContentInfo* icon;  // ignored
  CFStringRef name;
  Boolean enabled;
};

struct ControlTabInfoRec {
  SInt16 version;  // 0
  SInt16 iconSuiteID;
  Str255 name;
};

// Bevel buttons.
using ControlBevelThickness = UInt16;
enum : ControlBevelThickness { kControlBevelButtonSmallBevel = 0, kControlBevelButtonNormalBevel = 1, kControlBevelButtonLargeBevel = 2 };
using ControlBevelButtonBehavior = UInt16;
enum : ControlBevelButtonBehavior {
  kControlBehaviorPushbutton = 0,  // value stays 0
  kControlBehaviorToggles = 0x0100,  // each click flips the value
  kControlBehaviorSticky = 0x0200,   // a click sets the value to 1
};
using ControlBevelButtonMenuBehavior = UInt16;
enum : ControlBevelButtonMenuBehavior { kControlBehaviorCommandMenu = 0, kControlBehaviorMultiValueMenu = 0x4000 };
using ControlBevelButtonMenuPlacement = UInt16;
enum : ControlBevelButtonMenuPlacement { kControlBevelButtonMenuOnBottom = 0, kControlBevelButtonMenuOnRight = 4 };

using ControlTabSize = UInt16;
enum : ControlTabSize { kControlTabSizeLarge = 0, kControlTabSizeSmall = 1 };
using ControlTabDirection = UInt16;
enum : ControlTabDirection { kControlTabDirectionNorth = 0 };

using ControlClockType = UInt16;
enum : ControlClockType {
  kControlClockTypeHourMinute = 0,
  kControlClockTypeHourMinuteSecond = 1,
  kControlClockTypeMonthDayYear = 2,
  kControlClockTypeMonthYear = 3,
};
using ControlClockFlags = UInt32;
enum : ControlClockFlags { kControlClockNoFlags = 0, kControlClockFlagStandard = 0, kControlClockFlagDisplayOnly = 1 };

using ControlDisclosureTriangleOrientation = UInt16;
enum : ControlDisclosureTriangleOrientation {
  kControlDisclosureTrianglePointDefault = 0,
  kControlDisclosureTrianglePointRight = 1,
};

// Edit text key filter results (kControlEditTextKeyFilterTag is not offered: the class
// library filters keys before handing them over).
enum : ControlKeyFilterResult { kControlKeyFilterBlockKey = 0, kControlKeyFilterPassKey = 1 };

// HICommand attributes of a command sent by a control.
enum : UInt32 { kHICommandFromControl = 1u << 1 };

enum : OSStatus {
  errMessageNotSupported = -30580,
  errDataNotSupported = -30581,
  errControlDoesntSupportFocus = -30582,
  errUnknownControl = -30584,
  errCouldntSetFocus = -30585,
  errNoRootControl = -30586,
  errRootAlreadyExists = -30587,
  errInvalidPartCode = -30588,
  errControlIsNotEmbedder = -30590,
  errDataSizeMismatch = -30591,
  errCantEmbedIntoSelf = -30594,
  errCantEmbedRoot = -30595,
  errItemNotControl = -30596,
  controlHandleInvalidErr = -30599,
};

// ---- Creation and disposal ----
// Each makes a visible control in the window's root control; a null window or output,
// or bounds with right < left or bottom < top, answer paramErr. Titles and texts are
// copied (CFString, or Mac Roman where the call takes bytes).

OSStatus CreateRootControl(WindowRef window, ControlRef* outControl);
OSStatus GetRootControl(WindowRef window, ControlRef* outControl);
// A container that draws nothing.
OSStatus CreateUserPaneControl(WindowRef window, const Rect* boundsRect, UInt32 features, ControlRef* outControl);

OSStatus CreatePushButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, ControlRef* outControl);
OSStatus CreateBevelButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title,
                                  ControlBevelThickness thickness, ControlBevelButtonBehavior behavior,
                                  const ControlButtonContentInfo* info, SInt16 menuID,
                                  ControlBevelButtonMenuBehavior menuBehavior,
                                  ControlBevelButtonMenuPlacement menuPlacement, ControlRef* outControl);
// autoToggle: a click flips the value (check box) or sets it to 1 (radio button) itself.
OSStatus CreateCheckBoxControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt32 initialValue,
                               Boolean autoToggle, ControlRef* outControl);
OSStatus CreateRadioButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt32 initialValue,
                                  Boolean autoToggle, ControlRef* outControl);
// The menu is loaded from its 'MENU' (none when menuID is 0 or it is missing); the value
// is the chosen item, 1-based, with the item count as maximum. titleWidth > 0 puts the
// title in a label of that width left of the button.
OSStatus CreatePopupButtonControl(WindowRef window, const Rect* boundsRect, CFStringRef title, SInt16 menuID,
                                  Boolean variableWidth, SInt16 titleWidth, SInt16 titleJustification,
                                  Style titleStyle, ControlRef* outControl);
OSStatus CreateEditTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text, Boolean isPassword,
                               Boolean useInlineInput, const ControlFontStyleRec* style, ControlRef* outControl);
OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text, Boolean isPassword,
                                      const ControlFontStyleRec* style, ControlRef* outControl);
OSStatus CreateStaticTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text,
                                 const ControlFontStyleRec* style, ControlRef* outControl);
OSStatus CreateGroupBoxControl(WindowRef window, const Rect* boundsRect, CFStringRef title, Boolean primary,
                               ControlRef* outControl);
OSStatus CreatePlacardControl(WindowRef window, const Rect* boundsRect, ControlRef* outControl);
OSStatus CreateProgressBarControl(WindowRef window, const Rect* boundsRect, SInt32 value, SInt32 minimum,
                                  SInt32 maximum, Boolean indeterminate, ControlRef* outControl);
// The arrows step the value by the increment themselves, then call the action procedure.
OSStatus CreateLittleArrowsControl(WindowRef window, const Rect* boundsRect, SInt32 value, SInt32 minimum,
                                   SInt32 maximum, SInt32 increment, ControlRef* outControl);
// viewSize sets the thumb's length (0: a fixed-size thumb). With liveTracking the value
// follows the thumb while it is dragged and liveTrackingProc hears of each step
// (kControlIndicatorPart); otherwise the value changes when the thumb is let go.
OSStatus CreateScrollBarControl(WindowRef window, const Rect* boundsRect, SInt32 value, SInt32 minimum,
                                SInt32 maximum, SInt32 viewSize, Boolean liveTracking,
                                ControlActionUPP liveTrackingProc, ControlRef* outControl);
OSStatus CreateSeparatorControl(WindowRef window, const Rect* boundsRect, ControlRef* outControl);
// The value is the selected tab (1-based); the tabs run along the top of the bounds and
// the rest is the content area, a container.
OSStatus CreateTabsControl(WindowRef window, const Rect* boundsRect, ControlTabSize size,
                           ControlTabDirection direction, UInt16 numTabs, const ControlTabEntry* tabArray,
                           ControlRef* outControl);
OSStatus CreateIconControl(WindowRef window, const Rect* boundsRect, const ControlButtonContentInfo* icon,
                           Boolean dontTrack, ControlRef* outControl);
// A button showing a colour; clicking it asks the user for another (GetColor).
OSStatus CreateColorSwatchControl(WindowRef window, const Rect* boundsRect, const RGBColor* color,
                                  ControlRef* outControl);
// Starts at the current date and time; the fields are edited with the keyboard.
OSStatus CreateClockControl(WindowRef window, const Rect* boundsRect, ControlClockType clockType,
                            ControlClockFlags clockFlags, ControlRef* outControl);
OSStatus CreateDisclosureTriangleControl(WindowRef window, const Rect* boundsRect,
                                         ControlDisclosureTriangleOrientation orientation, CFStringRef title,
                                         SInt32 initialValue, Boolean drawTitle, Boolean autoToggles,
                                         ControlRef* outControl);

// Takes the control (and what is embedded in it) out of its window and frees it. The
// area it covered is invalidated when it was visible.
void DisposeControl(ControlRef theControl);
// Every control of the window, root included.
void KillControls(WindowRef window);

// ---- Embedding ----

OSErr EmbedControl(ControlRef inControl, ControlRef inContainer);
// Embeds the control in the deepest container of the window that encloses its bounds.
OSErr AutoEmbedControl(ControlRef inControl, WindowRef inWindow);
OSErr GetSuperControl(ControlRef inControl, ControlRef* outParent);
OSErr CountSubControls(ControlRef inControl, UInt16* outNumChildren);
// 1-based.
OSErr GetIndexedSubControl(ControlRef inControl, UInt16 inIndex, ControlRef* outSubControl);
WindowRef GetControlOwner(ControlRef control);

// ---- Identity ----

OSStatus SetControlID(ControlRef inControl, const ControlID* inID);
OSStatus GetControlID(ControlRef inControl, ControlID* outID);
// The first control of the window (depth first from the root) with that ID;
// errItemNotControl when there is none.
OSStatus GetControlByID(WindowRef inWindow, const ControlID* inID, ControlRef* outControl);
OSStatus GetControlKind(ControlRef inControl, ControlKind* outControlKind);
void SetControlReference(ControlRef theControl, SInt32 data);
SInt32 GetControlReference(ControlRef theControl);
OSStatus SetControlCommandID(ControlRef inControl, UInt32 inCommandID);
OSStatus GetControlCommandID(ControlRef inControl, UInt32* outCommandID);

// ---- Drawing and state ----

// Draws the control and what is embedded in it, when visible.
void Draw1Control(ControlRef theControl);
void DrawControls(WindowRef theWindow);
// Draws the controls of the window that meet the region (local coordinates).
void UpdateControls(WindowRef inWindow, RgnHandle inUpdateRegion);

void ShowControl(ControlRef theControl);
void HideControl(ControlRef theControl);
Boolean IsControlVisible(ControlRef inControl);
OSErr SetControlVisibility(ControlRef inControl, Boolean inIsVisible, Boolean inDoDraw);

OSErr ActivateControl(ControlRef inControl);
OSErr DeactivateControl(ControlRef inControl);
Boolean IsControlActive(ControlRef inControl);
OSStatus EnableControl(ControlRef inControl);
OSStatus DisableControl(ControlRef inControl);
Boolean IsControlEnabled(ControlRef inControl);

// Highlights a part (kControlNoPart: none; 255: inactive look) and redraws.
void HiliteControl(ControlRef theControl, ControlPartCode hiliteState);
ControlPartCode GetControlHilite(ControlRef control);
// Whether the control is being tracked or otherwise shows a part highlighted.
Boolean IsControlHilited(ControlRef control);

// ---- Geometry ----

Rect* GetControlBounds(ControlRef control, Rect* bounds);
// Sets the bounds without drawing.
void SetControlBounds(ControlRef control, const Rect* bounds);
// Move and size invalidate the old and new areas of a visible control.
void MoveControl(ControlRef theControl, SInt16 h, SInt16 v);
void SizeControl(ControlRef theControl, SInt16 w, SInt16 h);

// ---- Title, values ----

void SetControlTitle(ControlRef theControl, ConstStr255Param title);
void GetControlTitle(ControlRef theControl, Str255 title);
OSStatus SetControlTitleWithCFString(ControlRef inControl, CFStringRef inString);
OSStatus CopyControlTitleAsCFString(ControlRef inControl, CFStringRef* outString);

SInt16 GetControlValue(ControlRef theControl);
void SetControlValue(ControlRef theControl, SInt16 newValue);
SInt16 GetControlMinimum(ControlRef theControl);
void SetControlMinimum(ControlRef theControl, SInt16 newMinimum);
SInt16 GetControlMaximum(ControlRef theControl);
void SetControlMaximum(ControlRef theControl, SInt16 newMaximum);
SInt32 GetControl32BitValue(ControlRef theControl);
void SetControl32BitValue(ControlRef theControl, SInt32 newValue);
SInt32 GetControl32BitMinimum(ControlRef theControl);
void SetControl32BitMinimum(ControlRef theControl, SInt32 newMinimum);
SInt32 GetControl32BitMaximum(ControlRef theControl);
void SetControl32BitMaximum(ControlRef theControl, SInt32 newMaximum);
SInt32 GetControlViewSize(ControlRef theControl);
void SetControlViewSize(ControlRef theControl, SInt32 newViewSize);

// The menu of a popup or bevel button (null when it has none). Setting one gives it to
// the control, which disposes of the one it had.
MenuRef GetControlPopupMenuHandle(ControlRef control);
void SetControlPopupMenuHandle(ControlRef control, MenuRef popupMenu);

// ---- Data ----

// The part is kControlEntireControl except where a tag says otherwise. Unknown tags give
// errDataNotSupported; a size that does not fit the tag's data, errDataSizeMismatch.
OSErr SetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inSize, const void* inData);
// Copies at most inBufferSize bytes; outActualSize (may be null) gets the full size.
// inBuffer may be null to ask for the size only.
OSErr GetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inBufferSize,
                     void* inBuffer, Size* outActualSize);
OSErr GetControlDataSize(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size* outMaxSize);
OSErr SetControlFontStyle(ControlRef inControl, const ControlFontStyleRec* inStyle);

void SetControlAction(ControlRef theControl, ControlActionUPP actionProc);
ControlActionUPP GetControlAction(ControlRef theControl);

// ---- Mouse and keys ----

// The part under a point (port coordinates); kControlNoPart when the control is hidden,
// inactive or disabled.
ControlPartCode TestControl(ControlRef theControl, Point testPoint);
// The deepest visible control of the window under the point and its part.
ControlPartCode FindControl(Point testPoint, WindowRef theWindow, ControlRef* theControl);
ControlRef FindControlUnderMouse(Point inWhere, WindowRef inWindow, ControlPartCode* outPart);
// Follows the mouse from a mouse-down at startPoint until the button goes up; answers
// the part when it went up there (and the control acted on it), else kControlNoPart.
ControlPartCode TrackControl(ControlRef theControl, Point startPoint, ControlActionUPP actionProc);
// The same, and a click in an edit field or a clock places the keyboard focus there. A
// completed click on a control with a command ID sends its window's event target a
// command-process event (kHICommandFromControl).
ControlPartCode HandleControlClick(ControlRef inControl, Point inWhere, EventModifiers inModifiers,
                                   ControlActionUPP inAction);
// A key for the control (normally the focused one): the part that took it, or
// kControlNoPart when it does not take keys.
ControlPartCode HandleControlKey(ControlRef inControl, SInt16 inKeyCode, SInt16 inCharCode,
                                 EventModifiers inModifiers);
// Sets the cursor the control shows over the point (the I-beam over edit text).
OSStatus HandleControlSetCursor(ControlRef control, Point localPoint, EventModifiers modifiers,
                                Boolean* cursorWasSet);

// ---- Keyboard focus ----

// kControlFocusNoPart takes the focus away; another part gives it to the control (a
// control that takes no focus answers errControlDoesntSupportFocus).
OSErr SetKeyboardFocus(WindowRef inWindow, ControlRef inControl, ControlFocusPart inPart);
OSErr GetKeyboardFocus(WindowRef inWindow, ControlRef* outControl);
OSErr ClearKeyboardFocus(WindowRef inWindow);
// To the next control (in embedding order) that takes the focus.
OSErr AdvanceKeyboardFocus(WindowRef inWindow);
OSErr ReverseKeyboardFocus(WindowRef inWindow);

// Gives time to the controls of the window: the caret blinks, animated progress bars
// move, live clocks tick.
void IdleControls(WindowRef inWindow);
// The same for one control (a pane that focused itself for it).
void IdleControl(ControlRef inControl);
