// Appearance Manager: theme elements, buttons, text, fonts, brushes and pens, drawn with
// the host's style into the current port (local coordinates, within its clip).
#pragma once

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/quickdraw/CGContext.h"
#include "platform/quickdraw/Quickdraw.h"

using ThemeDrawState = UInt32;
enum : ThemeDrawState {
  kThemeStateInactive = 0,
  kThemeStateActive = 1,
  kThemeStatePressed = 2,
  kThemeStateUnavailable = 7,  // disabled
  kThemeStateUnavailableInactive = 8,
};

using ThemeBrush = SInt16;
enum : ThemeBrush {
  kThemeBrushDialogBackgroundActive = 1,
  kThemeBrushDialogBackgroundInactive = 2,
  kThemeBrushAlertBackgroundActive = 3,
  kThemeBrushAlertBackgroundInactive = 4,
  kThemeBrushModelessDialogBackgroundActive = 5,
  kThemeBrushModelessDialogBackgroundInactive = 6,
  kThemeBrushUtilityWindowBackgroundActive = 7,
  kThemeBrushUtilityWindowBackgroundInactive = 8,
  kThemeBrushListViewBackground = 10,
  kThemeBrushListViewSeparator = 12,
  kThemeBrushDocumentWindowBackground = 15,
  kThemeBrushFinderWindowBackground = 16,
  kThemeBrushPrimaryHighlightColor = -3,
  kThemeBrushSecondaryHighlightColor = -4,
  kThemeBrushBlack = -5,  // -1 also means black
  kThemeBrushWhite = -6,
};

enum : OSStatus { themeInvalidBrushErr = -30560 };

// The brush's colour (themeInvalidBrushErr for a brush not listed above).
OSStatus GetThemeBrushAsColor(ThemeBrush inBrush, SInt16 inDepth, Boolean inColorDev, RGBColor* outColor);
// The window port's background colour becomes the brush's; with inUpdate the whole
// content is invalidated.
OSStatus SetThemeWindowBackground(WindowRef inWindow, ThemeBrush inBrush, Boolean inUpdate);

// In the current port, local coordinates, within its clip.
OSStatus DrawThemePrimaryGroup(const Rect* inRect, ThemeDrawState inState);
OSStatus DrawThemeSecondaryGroup(const Rect* inRect, ThemeDrawState inState);
// A focus ring just inside the rectangle; without focus nothing is drawn.
OSStatus DrawThemeFocusRect(const Rect* inRect, Boolean inHasFocus);

// The pen (foreground) or background colour of the current port becomes the brush's.
OSStatus SetThemePen(ThemeBrush inBrush, SInt16 inDepth, Boolean inIsColorDevice);
OSStatus SetThemeBackground(ThemeBrush inBrush, SInt16 inDepth, Boolean inIsColorDevice);

OSStatus DrawThemeWindowHeader(const Rect* inRect, ThemeDrawState inState);
OSStatus DrawThemeListBoxFrame(const Rect* inRect, ThemeDrawState inState);
OSStatus DrawThemeEditTextFrame(const Rect* inRect, ThemeDrawState inState);
// A line along the longer side of the rectangle.
OSStatus DrawThemeSeparator(const Rect* inRect, ThemeDrawState inState);

// ---- Buttons ----

using ThemeButtonKind = UInt16;
enum : ThemeButtonKind {
  kThemePushButton = 0,
  kThemeCheckBox = 1,
  kThemeRadioButton = 2,
  kThemeBevelButton = 3,
  kThemeMediumBevelButton = 3,
  kThemeDisclosureButton = 6,
  kThemeSmallBevelButton = 8,
  kThemeLargeBevelButton = 9,
};

using ThemeButtonValue = UInt16;
enum : ThemeButtonValue {
  kThemeButtonOff = 0,
  kThemeButtonOn = 1,
  kThemeButtonMixed = 2,
  kThemeDisclosureRight = 0,
  kThemeDisclosureDown = 1,
};

using ThemeButtonAdornment = UInt16;
enum : ThemeButtonAdornment {
  kThemeAdornmentNone = 0,
  kThemeAdornmentDefault = 1,
  kThemeAdornmentFocus = 4,
  kThemeAdornmentDrawIndicatorOnly = 0x20,  // check box, radio button: the box alone
};

struct ThemeButtonDrawInfo {
  ThemeDrawState state;
  ThemeButtonValue value;
  ThemeButtonAdornment adornment;
};

using ThemeEraseProcPtr = void (*)(const Rect* bounds, void* eraseData, SInt16 depth, Boolean isColorDev);
using ThemeButtonDrawProcPtr = void (*)(const Rect* bounds, ThemeButtonKind kind, const ThemeButtonDrawInfo* info,
                                        void* userData, SInt16 depth, Boolean isColorDev);
using ThemeEraseUPP = ThemeEraseProcPtr;
using ThemeButtonDrawUPP = ThemeButtonDrawProcPtr;

enum : OSStatus { themeBadButtonKindErr = -30563 };

// Draws the button in its new state (the previous state, for animation, is not used).
// The erase procedure, when given, runs first over the bounds; the label procedure, when
// given, draws the title in the part of the bounds the button leaves for it (check box
// and radio button: right of the box, unless only the indicator is drawn).
OSStatus DrawThemeButton(const Rect* inBounds, ThemeButtonKind inKind, const ThemeButtonDrawInfo* inNewInfo,
                         const ThemeButtonDrawInfo* inPrevInfo, ThemeEraseUPP inEraseProc,
                         ThemeButtonDrawUPP inLabelProc, void* inUserData);

// ---- Fonts and text ----

using ThemeFontID = UInt16;
enum : ThemeFontID {
  kThemeSystemFont = 0,
  kThemeSmallSystemFont = 1,
  kThemeSmallEmphasizedSystemFont = 2,
  kThemeViewsFont = 3,
  kThemeEmphasizedSystemFont = 4,
  kThemeApplicationFont = 5,
  kThemeLabelFont = 6,
  kThemeMenuTitleFont = 100,
  kThemeMenuItemFont = 101,
  kThemeWindowTitleFont = 104,
  kThemePushButtonFont = 105,
  kThemeUtilityWindowTitleFont = 106,
  kThemeAlertHeaderFont = 107,
  kThemeCurrentPortFont = 200,  // the current port's text font, size and face
};

enum : OSStatus { themeBadTextColorErr = -30562, themeInvalidFontErr = -30564 };

// The font name, size (pixels) and face of a theme font. kThemeCurrentPortFont answers
// the current port's.
OSStatus GetThemeFont(ThemeFontID inFontID, ScriptCode inScript, Str255 outFontName, SInt16* outFontSize,
                      Style* outStyle);
// The current port's text font, size and face become the theme font's.
OSStatus UseThemeFont(ThemeFontID inFontID, ScriptCode inScript);

// Text in a box: lines broken at returns (and, with inWrapToWidth, to the box's width),
// from the box's top, with a justification (0 or -2 left, 1 centred, -1 right). Without
// a context: QuickDraw in the current port, in its foreground colour (the disabled text
// colour for inactive and unavailable states). With a context: Core Graphics text in its
// fill colour; the box is then in the context's user space taken as flipped (y down).
OSStatus DrawThemeTextBox(CFStringRef inString, ThemeFontID inFontID, ThemeDrawState inState, Boolean inWrapToWidth,
                          const Rect* inBoundingBox, SInt16 inJust, CGContextRef inContext);
// Shortens the text in place (with an ellipsis at truncEnd or truncMiddle) to fit the
// width in the theme font; outTruncated (may be null) tells whether it changed.
OSStatus TruncateThemeText(CFMutableStringRef inString, ThemeFontID inFontID, ThemeDrawState inState,
                           SInt16 inPixelWidthLimit, TruncCode inTruncWhere, Boolean* outTruncated);
// The size the text takes (h width, v height). With inWrapToWidth, ioBounds->h gives the
// width to wrap to. outBaseline (may be null): the baseline's offset from the bottom of
// the last line (negative).
OSStatus GetThemeTextDimensions(CFStringRef inString, ThemeFontID inFontID, ThemeDrawState inState,
                                Boolean inWrapToWidth, Point* ioBounds, SInt16* outBaseline);
