/*
 * Implements the Appearance Manager calls by mapping theme brushes, draw states, button kinds and
 * font IDs onto host style roles and QuickDraw port state. The drawing calls turn a ThemeDrawState
 * into a host StyleState and pass the rectangle to hitoolbox::DrawElement or DrawGroupFrame. The
 * brush calls look up a host style colour and set it as the port's foreground or background. The
 * text calls pick a font spec with ThemeFontOf and install it on the current port for the call's
 * scope with StThemeFont. They then convert the CFString to Mac Roman, split it into lines, and
 * measure, draw or truncate those lines. Apart from SetThemeWindowBackground, which swaps ports
 * briefly, everything acts on the current port.
 */
#include "platform/hitoolbox/Appearance.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/hitoolbox/ControlsInternal.h"
#include "platform/quickdraw/Fonts.h"

namespace {

// Shared by the frame drawers: a null rectangle gives paramErr before anything is drawn.
OSStatus DrawIn(host::StyleElement element, const Rect* inRect, const host::StyleState& state) {
  if (inRect == nullptr) return paramErr;
  hitoolbox::DrawElement(element, *inRect, state);
  return noErr;
}

// Only kThemeStateInactive clears active, so Unavailable (7) and UnavailableInactive (8) still
// count as active here. Only Pressed sets pressed, and enabled and focused keep StyleState's
// defaults.
host::StyleState StateOf(ThemeDrawState inState) {
  host::StyleState state;
  state.active = inState != kThemeStateInactive;
  state.pressed = inState == kThemeStatePressed;
  return state;
}

}  // namespace

// Depth and colour-device arguments are ignored. Brushes are grouped by role, so the active and
// inactive dialog backgrounds give the same colour. For an unlisted brush *outColor is left
// untouched.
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

// A window without a port gives errInvalidWindowRef before the brush is looked up.
OSStatus SetThemeWindowBackground(WindowRef inWindow, ThemeBrush inBrush, Boolean inUpdate) {
  CGrafPtr port = GetWindowPort(inWindow);
  if (port == nullptr) return errInvalidWindowRef;
  RGBColor color;
  // A brush error is returned before the port is touched, so the background stays as it was.
  if (OSStatus err = GetThemeBrushAsColor(inBrush, 32, true, &color)) return err;
  CGrafPtr saved = nullptr;
  // The swap makes RGBBackColor act on the window's port, and the swap back restores whichever
  // port was current.
  QDSwapPort(port, &saved);
  RGBBackColor(&color);
  QDSwapPort(saved, nullptr);
  if (inUpdate) {
    // Spans the whole SInt16 coordinate range, so all of the content is invalidated whatever the
    // port's origin.
    Rect all{-32768, -32768, 32767, 32767};
    InvalWindowRect(inWindow, &all);
  }
  return noErr;
}

// Primary and secondary groups differ only in the last flag passed to DrawGroupFrame.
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

// Without focus this answers noErr even for a null rectangle; paramErr comes only when a ring is
// asked for.
OSStatus DrawThemeFocusRect(const Rect* inRect, Boolean inHasFocus) {
  if (!inHasFocus) return noErr;
  host::StyleState state;
  state.focused = true;
  return DrawIn(host::StyleElement::FocusRing, inRect, state);
}

// ---- Brushes and pens ----

namespace {

// Black (and -1) and white are answered here because GetThemeBrushAsColor does not list them.
// Other brushes are delegated, so its themeInvalidBrushErr passes through.
OSStatus BrushColor(ThemeBrush inBrush, RGBColor* outColor) {
  switch (inBrush) {
    case -1:
    case kThemeBrushBlack: *outColor = RGBColor{0, 0, 0}; return noErr;
    case kThemeBrushWhite: *outColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF}; return noErr;
    default: return GetThemeBrushAsColor(inBrush, 32, true, outColor);
  }
}

}  // namespace

// On a brush error the pen colour is left as it was.
OSStatus SetThemePen(ThemeBrush inBrush, SInt16, Boolean) {
  RGBColor color;
  if (OSStatus err = BrushColor(inBrush, &color)) return err;
  RGBForeColor(&color);
  return noErr;
}

OSStatus SetThemeBackground(ThemeBrush inBrush, SInt16, Boolean) {
  RGBColor color;
  if (OSStatus err = BrushColor(inBrush, &color)) return err;
  RGBBackColor(&color);
  return noErr;
}

// ---- Frames ----

OSStatus DrawThemeWindowHeader(const Rect* inRect, ThemeDrawState inState) {
  return DrawIn(host::StyleElement::WindowHeader, inRect, StateOf(inState));
}

OSStatus DrawThemeListBoxFrame(const Rect* inRect, ThemeDrawState inState) {
  return DrawIn(host::StyleElement::ListBoxFrame, inRect, StateOf(inState));
}

OSStatus DrawThemeEditTextFrame(const Rect* inRect, ThemeDrawState inState) {
  return DrawIn(host::StyleElement::EditTextFrame, inRect, StateOf(inState));
}

OSStatus DrawThemeSeparator(const Rect* inRect, ThemeDrawState inState) {
  return DrawIn(host::StyleElement::Separator, inRect, StateOf(inState));
}

// ---- Buttons ----

namespace {

// Worked cases: Inactive gives inactive but enabled, Unavailable gives active but disabled, and
// UnavailableInactive gives both inactive and disabled. value passes through unchanged: off, on or
// mixed, or the disclosure direction.
host::StyleState ButtonState(const ThemeButtonDrawInfo& info) {
  host::StyleState state;
  state.active = info.state != kThemeStateInactive && info.state != kThemeStateUnavailableInactive;
  state.enabled = info.state != kThemeStateUnavailable && info.state != kThemeStateUnavailableInactive;
  state.pressed = info.state == kThemeStatePressed;
  state.isDefault = (info.adornment & kThemeAdornmentDefault) != 0;
  state.focused = (info.adornment & kThemeAdornmentFocus) != 0;
  state.value = info.value;
  return state;
}

}  // namespace

// The previous-state argument is unnamed and unused. Medium bevel shares value 3 with bevel, so it
// is covered by the bevel case.
OSStatus DrawThemeButton(const Rect* inBounds, ThemeButtonKind inKind, const ThemeButtonDrawInfo* inNewInfo,
                         const ThemeButtonDrawInfo*, ThemeEraseUPP inEraseProc, ThemeButtonDrawUPP inLabelProc,
                         void* inUserData) {
  if (inBounds == nullptr || inNewInfo == nullptr) return paramErr;
  host::StyleElement element;
  switch (inKind) {
    case kThemePushButton: element = host::StyleElement::PushButton; break;
    case kThemeCheckBox: element = host::StyleElement::CheckBox; break;
    case kThemeRadioButton: element = host::StyleElement::RadioButton; break;
    case kThemeBevelButton:
    case kThemeSmallBevelButton:
    case kThemeLargeBevelButton: element = host::StyleElement::BevelButton; break;
    case kThemeDisclosureButton: element = host::StyleElement::DisclosureTriangle; break;
    default: return themeBadButtonKindErr;
  }
  // The unknown-kind error returns before this, so the erase procedure runs only for drawable
  // kinds. It gets the whole bounds.
  if (inEraseProc != nullptr) inEraseProc(inBounds, inUserData, 32, true);
  Rect box = *inBounds;
  Rect label = *inBounds;
  const bool indicator = element == host::StyleElement::CheckBox || element == host::StyleElement::RadioButton;
  // Example: bounds top 10, bottom 30, left 0, right 100. Height 20 gives side 16, box.top
  // 10+(20-16)/2 = 12, box.bottom 28, box.right 16, and label.left min(20, 100) = 20.
  if (indicator && !(inNewInfo->adornment & kThemeAdornmentDrawIndicatorOnly)) {
    // The box at the left, square, centred vertically; the title right of it.
    const SInt16 side = SInt16(std::min(16, inBounds->bottom - inBounds->top));
    box.top = SInt16(inBounds->top + (inBounds->bottom - inBounds->top - side) / 2);
    box.bottom = SInt16(box.top + side);
    box.right = SInt16(box.left + side);
    // The clamp keeps the label from starting past the right edge when the bounds are narrower
    // than the box plus gap.
    label.left = SInt16(std::min<int>(box.right + 4, inBounds->right));
  } else if (!indicator) {
    // Other buttons get the full bounds as the box and a label inset 4 horizontally and 2
    // vertically. Indicator-only check boxes and radio buttons keep both rectangles at the full
    // bounds.
    InsetRect(&label, 4, 2);
  }
  hitoolbox::DrawElement(element, box, ButtonState(*inNewInfo));
  // No label is drawn for indicator-only check boxes and radio buttons, nor for disclosure
  // triangles.
  const bool hasLabel = !(indicator && (inNewInfo->adornment & kThemeAdornmentDrawIndicatorOnly)) &&
                        element != host::StyleElement::DisclosureTriangle;
  if (inLabelProc != nullptr && hasLabel) inLabelProc(&label, inKind, inNewInfo, inUserData, 32, true);
  return noErr;
}

// ---- Fonts and text ----

namespace {

struct ThemeFontSpec {
  SInt16 font;
  SInt16 size;
  Style face;
};

// Unknown IDs return false and leave *out untouched. For the current-port font, a size of zero or
// less is replaced by 12.
bool ThemeFontOf(ThemeFontID inFontID, ThemeFontSpec* out) {
  switch (inFontID) {
    case kThemeSystemFont:
    case kThemeMenuTitleFont:
    case kThemeMenuItemFont:
    case kThemeWindowTitleFont:
    case kThemePushButtonFont: *out = {systemFont, 12, normal}; return true;
    case kThemeEmphasizedSystemFont:
    case kThemeAlertHeaderFont: *out = {systemFont, 12, bold}; return true;
    case kThemeSmallSystemFont: *out = {systemFont, 10, normal}; return true;
    case kThemeSmallEmphasizedSystemFont:
    case kThemeUtilityWindowTitleFont: *out = {systemFont, 10, bold}; return true;
    case kThemeViewsFont: *out = {applFont, 12, normal}; return true;
    case kThemeApplicationFont: *out = {applFont, 12, normal}; return true;
    case kThemeLabelFont: *out = {applFont, 10, normal}; return true;
    case kThemeCurrentPortFont: {
      CGrafPtr port = GetQDGlobalsThePort();
      *out = {GetPortTextFont(port), GetPortTextSize(port), GetPortTextFace(port)};
      if (out->size <= 0) out->size = 12;
      return true;
    }
    default: return false;
  }
}

// The port's text state while the theme font is in use.
class StThemeFont {
 public:
  // Saves the current port's text font, size and face, then installs the spec. The destructor
  // restores them through TextFont, TextSize and TextFace, which act on whatever port is current
  // then, so the port must not change within the scope.
  explicit StThemeFont(const ThemeFontSpec& spec) {
    CGrafPtr port = GetQDGlobalsThePort();
    mFont = GetPortTextFont(port);
    mSize = GetPortTextSize(port);
    mFace = GetPortTextFace(port);
    TextFont(spec.font);
    TextSize(spec.size);
    TextFace(spec.face);
  }
  ~StThemeFont() {
    TextFont(mFont);
    TextSize(mSize);
    TextFace(mFace);
  }
  StThemeFont(const StThemeFont&) = delete;
  StThemeFont& operator=(const StThemeFont&) = delete;

 private:
  SInt16 mFont, mSize;
  Style mFace;
};

SInt16 WidthOf(const std::string& s) {
  // TextWidth takes an SInt16 count, so only the first 32767 bytes of longer text are measured.
  return TextWidth(s.data(), 0, SInt16(std::min<size_t>(s.size(), 32767)));
}

// Lines of the text: broken at returns, and to the width when wrapping.
std::vector<std::string> LinesOf(const std::string& text, bool wrap, SInt16 width) {
  // The width is raised to at least 1, so an empty or inverted box still gives a positive wrap
  // width.
  if (wrap) return hitoolbox::WrapLines(text, std::max<SInt16>(width, 1));
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    // Each CR, LF or CRLF ends a line. Example: "a\r\nb\n" gives "a", "b" and "". A trailing break
    // gives an empty final line, and empty text gives one empty line.
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

}  // namespace

// Each output pointer may be null and is then skipped.
OSStatus GetThemeFont(ThemeFontID inFontID, ScriptCode, Str255 outFontName, SInt16* outFontSize, Style* outStyle) {
  ThemeFontSpec spec;
  if (!ThemeFontOf(inFontID, &spec)) return themeInvalidFontErr;
  if (outFontName != nullptr) GetFontName(spec.font, outFontName);
  if (outFontSize != nullptr) *outFontSize = spec.size;
  if (outStyle != nullptr) *outStyle = spec.face;
  return noErr;
}

// Unlike the text calls below, this does not restore the port's text state afterwards; the change
// persists.
OSStatus UseThemeFont(ThemeFontID inFontID, ScriptCode) {
  ThemeFontSpec spec;
  if (!ThemeFontOf(inFontID, &spec)) return themeInvalidFontErr;
  TextFont(spec.font);
  TextSize(spec.size);
  TextFace(spec.face);
  return noErr;
}

OSStatus DrawThemeTextBox(CFStringRef inString, ThemeFontID inFontID, ThemeDrawState inState, Boolean inWrapToWidth,
                          const Rect* inBoundingBox, SInt16 inJust, CGContextRef inContext) {
  if (inString == nullptr || inBoundingBox == nullptr) return paramErr;
  ThemeFontSpec spec;
  if (!ThemeFontOf(inFontID, &spec)) return themeInvalidFontErr;
  const std::string text = hitoolbox::ToMacRoman(inString);
  const Rect& box = *inBoundingBox;
  // The font is installed before GetFontInfo so that the metrics, widths and wrapping all use the
  // theme font.
  const StThemeFont font(spec);
  FontInfo info;
  GetFontInfo(&info);
  const int lineHeight = info.ascent + info.descent + info.leading;
  const std::vector<std::string> lines = LinesOf(text, inWrapToWidth, SInt16(box.right - box.left));

  RGBColor savedFore;
  GetForeColor(&savedFore);
  // Dimming applies only to the QuickDraw path; Active and Pressed draw in the current foreground
  // colour.
  const bool dim = inState == kThemeStateInactive || inState == kThemeStateUnavailable ||
                   inState == kThemeStateUnavailableInactive;
  if (inContext == nullptr && dim) {
    const RGBColor grey = hitoolbox::ToRGB(host::GetStyleColor(host::StyleColor::DisabledText));
    RGBForeColor(&grey);
  }
  // With a context only the font is set; the context's fill colour is used as is.
  if (inContext != nullptr) CGContextSetQDFont(inContext, spec.font, spec.size, spec.face);
  int baseline = box.top + info.ascent;
  for (const std::string& line : lines) {
    // Stops once a line's top reaches the box bottom. A line that starts inside but extends past
    // the bottom is still drawn.
    if (baseline - info.ascent >= box.bottom) break;
    const int width = WidthOf(line);
    int h = box.left;
    // 1 centres, -1 right-aligns, and any other value left-aligns. Example: box left 0, width 100,
    // text width 40 gives h 30 centred or 60 right-aligned. Text wider than the box starts left of
    // box.left.
    if (inJust == 1) {
      h = box.left + (box.right - box.left - width) / 2;
    } else if (inJust == -1) {
      h = box.right - width;
    }
    if (inContext != nullptr) {
      CGContextShowTextAtPoint(inContext, h, baseline, line.data(), line.size());
    } else {
      MoveTo(SInt16(h), SInt16(baseline));
      DrawText(line.data(), 0, SInt16(std::min<size_t>(line.size(), 32767)));
    }
    baseline += lineHeight;
  }
  // Only the QuickDraw path may have changed the foreground colour, so only it restores it.
  if (inContext == nullptr) RGBForeColor(&savedFore);
  return noErr;
}

OSStatus TruncateThemeText(CFMutableStringRef inString, ThemeFontID inFontID, ThemeDrawState,
                           SInt16 inPixelWidthLimit, TruncCode inTruncWhere, Boolean* outTruncated) {
  // Cleared first, so every error path reports false.
  if (outTruncated != nullptr) *outTruncated = false;
  if (inString == nullptr) return paramErr;
  ThemeFontSpec spec;
  if (!ThemeFontOf(inFontID, &spec)) return themeInvalidFontErr;
  const std::string text = hitoolbox::ToMacRoman(inString);
  const StThemeFont font(spec);
  // Text that already fits is left unchanged, and outTruncated stays false.
  if (WidthOf(text) <= inPixelWidthLimit) return noErr;
  std::vector<char> buffer(text.begin(), text.end());
  // TruncText works in place on this copy; the extra bytes give it room beyond the text.
  buffer.resize(buffer.size() + 4);
  SInt16 length = SInt16(std::min<size_t>(text.size(), 32767));
  // A negative limit is raised to 0. TruncText updates length to the shortened byte count that is
  // read back below.
  TruncText(std::max<SInt16>(inPixelWidthLimit, 0), buffer.data(), &length, inTruncWhere);
  // The new string is released after CFStringReplaceAll has taken its contents.
  CFStringRef shortened = hitoolbox::ToCFString(std::string(buffer.data(), size_t(length)));
  CFStringReplaceAll(inString, shortened);
  CFRelease(shortened);
  if (outTruncated != nullptr) *outTruncated = true;
  return noErr;
}

OSStatus GetThemeTextDimensions(CFStringRef inString, ThemeFontID inFontID, ThemeDrawState, Boolean inWrapToWidth,
                                Point* ioBounds, SInt16* outBaseline) {
  if (inString == nullptr || ioBounds == nullptr) return paramErr;
  ThemeFontSpec spec;
  if (!ThemeFontOf(inFontID, &spec)) return themeInvalidFontErr;
  const std::string text = hitoolbox::ToMacRoman(inString);
  const StThemeFont font(spec);
  FontInfo info;
  GetFontInfo(&info);
  // ioBounds->h is read as the wrap width before being overwritten with the measured width.
  const std::vector<std::string> lines = LinesOf(text, inWrapToWidth, ioBounds->h);
  int width = 0;
  for (const std::string& line : lines) width = std::max<int>(width, WidthOf(line));
  const int lineHeight = info.ascent + info.descent + info.leading;
  ioBounds->h = SInt16(width);
  // The last line has no trailing leading. Example: 3 lines, ascent 9, descent 3, leading 2 gives
  // a line height of 14 and v = 42 - 2 = 40. Empty text counts as one line.
  ioBounds->v = SInt16(std::min<int>(int(lines.size()) * lineHeight - info.leading, 32767));
  if (outBaseline != nullptr) *outBaseline = SInt16(-info.descent);
  return noErr;
}
