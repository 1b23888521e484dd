#include "platform/hitoolbox/Appearance.h"

#include "platform/hitoolbox/ControlsInternal.h"

namespace {

OSStatus DrawIn(host::StyleElement element, const Rect* inRect, const host::StyleState& state) {
  if (inRect == nullptr) return paramErr;
  hitoolbox::DrawElement(element, *inRect, state);
  return noErr;
}

host::StyleState StateOf(ThemeDrawState inState) {
  host::StyleState state;
  state.active = inState != kThemeStateInactive;
  state.pressed = inState == kThemeStatePressed;
  return state;
}

}  // namespace

OSStatus GetThemeBrushAsColor(ThemeBrush inBrush, SInt16, Boolean, RGBColor* outColor) {
  if (outColor == nullptr) return paramErr;
  host::StyleColor role;
  switch (inBrush) {
    case kThemeBrushDialogBackgroundActive:
    case kThemeBrushDialogBackgroundInactive:
    case kThemeBrushAlertBackgroundActive:
    case kThemeBrushAlertBackgroundInactive:
    case kThemeBrushModelessDialogBackgroundActive:
    case kThemeBrushModelessDialogBackgroundInactive:
    case kThemeBrushUtilityWindowBackgroundActive:
    case kThemeBrushUtilityWindowBackgroundInactive:
    case kThemeBrushDocumentWindowBackground:
    case kThemeBrushFinderWindowBackground:
      role = host::StyleColor::WindowBackground;
      break;
    case kThemeBrushListViewBackground: role = host::StyleColor::ListBackground; break;
    case kThemeBrushListViewSeparator: role = host::StyleColor::Separator; break;
    case kThemeBrushPrimaryHighlightColor: role = host::StyleColor::Highlight; break;
    case kThemeBrushSecondaryHighlightColor: role = host::StyleColor::SecondaryHighlight; break;
    default: return themeInvalidBrushErr;
  }
  *outColor = hitoolbox::ToRGB(host::GetStyleColor(role));
  return noErr;
}

OSStatus SetThemeWindowBackground(WindowRef inWindow, ThemeBrush inBrush, Boolean inUpdate) {
  CGrafPtr port = GetWindowPort(inWindow);
  if (port == nullptr) return errInvalidWindowRef;
  RGBColor color;
  if (OSStatus err = GetThemeBrushAsColor(inBrush, 32, true, &color)) return err;
  CGrafPtr saved = nullptr;
  QDSwapPort(port, &saved);
  RGBBackColor(&color);
  QDSwapPort(saved, nullptr);
  if (inUpdate) {
    Rect all{-32768, -32768, 32767, 32767};
    InvalWindowRect(inWindow, &all);
  }
  return noErr;
}

OSStatus DrawThemePrimaryGroup(const Rect* inRect, ThemeDrawState inState) {
  if (inRect == nullptr) return paramErr;
  hitoolbox::DrawGroupFrame(*inRect, StateOf(inState), true);
  return noErr;
}

OSStatus DrawThemeSecondaryGroup(const Rect* inRect, ThemeDrawState inState) {
  if (inRect == nullptr) return paramErr;
  hitoolbox::DrawGroupFrame(*inRect, StateOf(inState), false);
  return noErr;
}

OSStatus DrawThemeFocusRect(const Rect* inRect, Boolean inHasFocus) {
  if (!inHasFocus) return noErr;
  host::StyleState state;
  state.focused = true;
  return DrawIn(host::StyleElement::FocusRing, inRect, state);
}
