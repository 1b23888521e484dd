// Appearance Manager: the theme elements and brushes the class library's panes and
// attachments draw with, from the host's style. (The rest of the Appearance Manager is
// not here.)
#pragma once

#include "platform/hitoolbox/MacWindows.h"
#include "platform/quickdraw/Quickdraw.h"

using ThemeDrawState = UInt32;
enum : ThemeDrawState { kThemeStateInactive = 0, kThemeStateActive = 1, kThemeStatePressed = 2 };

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
