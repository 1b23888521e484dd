// Text editor objects over the host's text documents; their scroll bars are Control
// Manager scroll bars of the window.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/hitoolbox/ControlsInternal.h"
#include "platform/hitoolbox/HIToolboxInternal.h"
#include "platform/hitoolbox/MacTextEditor.h"
#include "platform/host/HostControlStyle.h"
#include "platform/host/HostCursor.h"
#include "platform/host/HostTextDocument.h"
#include "platform/quickdraw/Fonts.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/TextUtils.h"
#include "platform/toolbox/Timing.h"

// One editor object. The selection always satisfies selStart <= selEnd, and anchor is the end that
// stays put while extending. Scroll positions are pixels from the top-left of the text with its
// margins.
struct OpaqueTXNObject {
  WindowRef window = nullptr;
  // The window's serial when the object was made; Live compares it, so an object whose window
  // record has a different serial counts as dead.
  UInt32 windowSerial = 0;
  Rect frame{0, 0, 0, 0};
  TXNFrameOptions options = 0;
  host::HostTextDocument doc;
  TXNMargins margins{0, 0, 0, 0};
  bool readOnly = false;
  bool wrap = true;
  bool autoScroll = true;
  UInt32 selStart = 0, selEnd = 0, anchor = 0;
  SInt32 scrollH = 0, scrollV = 0;
  bool focused = false;
  bool active = true;
  // The blink phase of the caret, which TXNIdle flips and clicks, keys and focus turn on.
  bool caretOn = false;
  UInt32 lastBlink = 0;
  ControlRef vBar = nullptr;
  ControlRef hBar = nullptr;
};

namespace {

using hitoolbox::StControlPort;

// Every object made and not yet deleted; Live rejects any pointer that is not in it.
std::unordered_set<TXNObject>& Objects() {
  static std::unordered_set<TXNObject> objects;
  return objects;
}

// ScrollBarAction is a plain function with no context, so it uses this map to find the object a
// bar belongs to.
std::unordered_map<ControlRef, TXNObject>& BarOwners() {
  static std::unordered_map<ControlRef, TXNObject> owners;
  return owners;
}

bool Live(TXNObject o) {
  if (o == nullptr || Objects().count(o) == 0) return false;
  hitoolbox::WindowRecord* w = hitoolbox::Record(o->window);
  return w != nullptr && w->serial == o->windowSerial;
}

// The host's scroll bar extent, but never less than 8 pixels.
SInt16 BarThickness() { return SInt16(std::max(8, host::GetStyleMetric(host::StyleMetric::ScrollBarExtent))); }

// The frame less the strips of any bars, never inverted: a 200-wide frame with a vertical bar 15
// thick leaves a view 185 wide.
Rect ViewRect(TXNObject o) {
  Rect r = o->frame;
  if (o->vBar != nullptr) r.right = SInt16(std::max<int>(r.left, r.right - BarThickness()));
  if (o->hBar != nullptr) r.bottom = SInt16(std::max<int>(r.top, r.bottom - BarThickness()));
  return r;
}

// At least 1 pixel: a view 185 wide with left and right margins of 5 gives 175.
int TextWidthOfView(TXNObject o) {
  const Rect view = ViewRect(o);
  return std::max(1, (view.right - view.left) - o->margins.leftMargin - o->margins.rightMargin);
}

// Passes 0 as the wrap width when wrapping is off, and the view's text width otherwise; it must
// run after any change to frame, bars, margins or wrap.
void Relayout(TXNObject o) { o->doc.SetWrapWidth(o->wrap ? TextWidthOfView(o) : 0); }

// Scroll limits: the text with its margins against the view.
SInt32 MaxScrollV(TXNObject o) {
  const Rect view = ViewRect(o);
  return std::max<SInt32>(0, o->doc.Height() + o->margins.topMargin + o->margins.bottomMargin - (view.bottom - view.top));
}

SInt32 MaxScrollH(TXNObject o) {
  // Wrapped text always fits the width, so it has no horizontal scroll.
  if (o->wrap) return 0;
  const Rect view = ViewRect(o);
  return std::max<SInt32>(0, o->doc.Width() + o->margins.leftMargin + o->margins.rightMargin - (view.right - view.left));
}

// Window position of the document's point (0,0), after margins and scrolling.
host::HostPoint DocOrigin(TXNObject o) {
  const Rect view = ViewRect(o);
  return host::HostPoint{view.left + o->margins.leftMargin - o->scrollH, view.top + o->margins.topMargin - o->scrollV};
}

// Bars lie along the right and bottom of the frame; when both exist, each stops one thickness
// short, so neither covers the bottom-right corner.
void AlignBars(TXNObject o) {
  const SInt16 thickness = BarThickness();
  const Rect frame = o->frame;
  if (o->vBar != nullptr) {
    const Rect r{frame.top, SInt16(frame.right - thickness), SInt16(frame.bottom - (o->hBar != nullptr ? thickness : 0)),
                 frame.right};
    SetControlBounds(o->vBar, &r);
  }
  if (o->hBar != nullptr) {
    const Rect r{SInt16(frame.bottom - thickness), frame.left, frame.bottom,
                 SInt16(frame.right - (o->vBar != nullptr ? thickness : 0))};
    SetControlBounds(o->hBar, &r);
  }
}

// The bars show the scroll position; their change is not drawn here.
void UpdateBars(TXNObject o) {
  const Rect view = ViewRect(o);
  // Each bar is hidden while its values change and then given back its earlier visibility; a bar
  // with nothing to scroll is disabled.
  auto set = [](ControlRef bar, SInt32 maximum, SInt32 value, SInt32 viewSize) {
    if (bar == nullptr) return;
    const bool visible = IsControlVisible(bar);
    SetControlVisibility(bar, false, false);
    SetControl32BitMaximum(bar, maximum);
    SetControl32BitValue(bar, value);
    SetControlViewSize(bar, viewSize);
    maximum > 0 ? EnableControl(bar) : DisableControl(bar);
    SetControlVisibility(bar, visible, false);
  };
  set(o->vBar, MaxScrollV(o), o->scrollV, view.bottom - view.top);
  set(o->hBar, MaxScrollH(o), o->scrollH, view.right - view.left);
}

// Must follow any change that shrinks the text or the view, so that scroll positions never go past
// the new limits.
void ClampScroll(TXNObject o) {
  o->scrollV = std::clamp<SInt32>(o->scrollV, 0, MaxScrollV(o));
  o->scrollH = std::clamp<SInt32>(o->scrollH, 0, MaxScrollH(o));
}

// Keeps the high byte of each 16-bit component and sets full alpha: red 0xFFFF with green and blue
// 0 gives 0xFFFF0000.
host::HostColor ToHostColor(const RGBColor& c) {
  return 0xFF000000u | (UInt32(c.red >> 8) << 16) | (UInt32(c.green >> 8) << 8) | UInt32(c.blue >> 8);
}

UInt32 Length(TXNObject o) { return UInt32(o->doc.Length()); }

// Offsets past the end are pinned to the text length.
UInt32 ClampOffset(TXNObject o, TXNOffset offset) { return std::min<UInt32>(offset, Length(o)); }

// An anchor of 10 and a caret of 4 give selStart 4 and selEnd 10, and Caret then returns 4.
void Select(TXNObject o, UInt32 anchor, UInt32 caret) {
  o->anchor = anchor;
  o->selStart = std::min(anchor, caret);
  o->selEnd = std::max(anchor, caret);
}

UInt32 Caret(TXNObject o) { return o->anchor == o->selStart ? o->selEnd : o->selStart; }

void DrawNow(TXNObject o) {
  if (Live(o)) TXNDraw(o, nullptr);
}

// Scrolls so that the offset's caret lies in the view.
void ScrollToOffset(TXNObject o, UInt32 offset) {
  if (!o->autoScroll) return;
  // The caret rect is in text coordinates, so the top margin is added before it is compared with
  // the scroll: in a view 100 tall at scrollV 0, a caret bottom of 130 gives scrollV 30.
  const Rect view = ViewRect(o);
  const host::HostRect caret = o->doc.CaretRect(int(offset));
  const int top = caret.top + o->margins.topMargin, bottom = caret.bottom + o->margins.topMargin;
  const int height = view.bottom - view.top;
  if (top < o->scrollV) o->scrollV = top;
  if (bottom > o->scrollV + height) o->scrollV = bottom - height;
  const int left = caret.left + o->margins.leftMargin;
  const int width = view.right - view.left;
  if (!o->wrap) {
    if (left < o->scrollH) o->scrollH = left;
    // The caret's one-pixel width is counted, so a caret at the right edge stays visible.
    if (left + 1 > o->scrollH + width) o->scrollH = left + 1 - width;
  }
  ClampScroll(o);
  UpdateBars(o);
}

std::u16string FromMacRoman(const void* data, ByteCount size) {
  return MacRomanToUTF16(std::string_view(static_cast<const char*>(data), size));
}

// Works one UTF-16 unit at a time, and each unit Mac Roman lacks becomes '?'.
std::string ToMacRoman(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    const int b = UnicodeToMacRoman(c);
    out.push_back(char(b >= 0 ? b : '?'));
  }
  return out;
}

// Returns at the first bad attribute, possibly with the style already partly changed, which is why
// callers try a copy first.
OSStatus ApplyAttributes(host::TextStyle& style, ItemCount count, const TXNTypeAttributes* attributes) {
  for (ItemCount i = 0; i < count; ++i) {
    const TXNTypeAttributes& a = attributes[i];
    switch (a.tag) {
      case kTXNQDFontNameAttribute: {
        const auto* name = static_cast<ConstStr255Param>(a.data.dataPtr);
        if (name == nullptr) return paramErr;
        // A Pascal string: the first byte is the length and the characters follow.
        style.font.family.assign(reinterpret_cast<const char*>(name + 1), name[0]);
        break;
      }
      case kTXNQDFontSizeAttribute:
        // The integer part of a Fixed size: 12.0, or 0x000C0000, gives 12, pinned to 1 through
        // 512.
        style.font.pixelSize = std::clamp<SInt32>(SInt32(a.data.dataValue) >> 16, 1, 512);
        break;
      case kTXNQDFontStyleAttribute:
        // All three flags are set or cleared together, so this attribute replaces the whole style
        // set rather than adding to it.
        style.font.bold = (a.data.dataValue & bold) != 0;
        style.font.italic = (a.data.dataValue & italic) != 0;
        style.font.underline = (a.data.dataValue & underline) != 0;
        break;
      case kTXNQDFontColorAttribute: {
        const auto* color = static_cast<const RGBColor*>(a.data.dataPtr);
        if (color == nullptr) return paramErr;
        style.color = ToHostColor(*color);
        break;
      }
      default:
        return kTXNAttributeTagInvalidForRunErr;
    }
  }
  return noErr;
}

void ScrollBarAction(ControlRef bar, ControlPartCode part) {
  auto it = BarOwners().find(bar);
  if (it == BarOwners().end() || !Live(it->second)) return;
  TXNObject o = it->second;
  const bool vertical = bar == o->vBar;
  const Rect view = ViewRect(o);
  const SInt32 line = 16;
  // A line is 16 pixels, and a page is the view less one line but never less than one line: a view
  // 185 tall pages by 169.
  const SInt32 page = std::max<SInt32>(line, (vertical ? view.bottom - view.top : view.right - view.left) - line);
  SInt32& position = vertical ? o->scrollV : o->scrollH;
  switch (part) {
    case kControlUpButtonPart: position -= line; break;
    case kControlDownButtonPart: position += line; break;
    case kControlPageUpPart: position -= page; break;
    case kControlPageDownPart: position += page; break;
    // The thumb drag already set the bar's value, so the scroll takes it as it stands.
    case kControlIndicatorPart: position = GetControl32BitValue(bar); break;
    default: return;
  }
  ClampScroll(o);
  UpdateBars(o);
  DrawNow(o);
}

ControlRef MakeBar(TXNObject o) {
  // A placeholder rect; AlignBars sets the real bounds afterwards. When creation fails the object
  // gets no bar on that side.
  const Rect r{0, 0, 16, 16};
  ControlRef bar = nullptr;
  if (CreateScrollBarControl(o->window, &r, 0, 0, 0, 0, true, &ScrollBarAction, &bar) != noErr) return nullptr;
  BarOwners()[bar] = o;
  return bar;
}

}  // namespace

OSStatus TXNInitTextension(const void*, ItemCount, TXNInitOptions) { return noErr; }

void TXNTerminateTextension() {}

// File specs are not accepted and the frame may not be inverted. The object is registered before
// its bars are made, so clicks on them find a live owner. The frame ID is always 1.
OSStatus TXNNewObject(const FSSpec* iFileSpec, WindowRef iWindow, const Rect* iFrame, TXNFrameOptions iFrameOptions,
                      TXNFrameType, TXNFileType, TXNPermanentTextEncodingType, TXNObject* oTXNObject,
                      TXNFrameID* oTXNFrameID, TXNObjectRefcon) {
  if (oTXNObject == nullptr) return paramErr;
  *oTXNObject = nullptr;
  hitoolbox::WindowRecord* record = hitoolbox::Record(iWindow);
  if (iFileSpec != nullptr || record == nullptr || iFrame == nullptr || iFrame->right < iFrame->left ||
      iFrame->bottom < iFrame->top) {
    return paramErr;
  }
  auto* o = new OpaqueTXNObject;
  o->window = iWindow;
  o->windowSerial = record->serial;
  o->frame = *iFrame;
  o->options = iFrameOptions;
  o->readOnly = (iFrameOptions & kTXNReadOnlyMask) != 0;
  host::TextStyle style;
  style.font.family = "system";
  style.font.pixelSize = kQDDefaultFontSize;
  style.color = host::GetStyleColor(host::StyleColor::Text);
  o->doc.SetDefaultStyle(style);
  Objects().insert(o);
  if (iFrameOptions & kTXNWantVScrollBarMask) o->vBar = MakeBar(o);
  if (iFrameOptions & kTXNWantHScrollBarMask) o->hBar = MakeBar(o);
  if (iFrameOptions & kTXNSingleLineOnlyMask) o->wrap = false;
  AlignBars(o);
  Relayout(o);
  UpdateBars(o);
  *oTXNObject = o;
  if (oTXNFrameID != nullptr) *oTXNFrameID = 1;
  return noErr;
}

void TXNDeleteObject(TXNObject iTXNObject) {
  if (iTXNObject == nullptr || Objects().count(iTXNObject) == 0) return;
  for (ControlRef bar : {iTXNObject->vBar, iTXNObject->hBar}) {
    if (bar == nullptr) continue;
    BarOwners().erase(bar);
    // The bar is disposed only while the object's window record still has the same serial;
    // otherwise it is only removed from the owner map.
    if (Live(iTXNObject)) DisposeControl(bar);
  }
  Objects().erase(iTXNObject);
  delete iTXNObject;
}

// Unicode data is measured in bytes, so an odd trailing byte is dropped. Reversed offsets are
// swapped. Scroll and bars are updated, but nothing is drawn.
OSStatus TXNSetData(TXNObject iTXNObject, TXNDataType iDataType, const void* iDataPtr, ByteCount iDataSize,
                    TXNOffset iStartOffset, TXNOffset iEndOffset) {
  if (!Live(iTXNObject)) return paramErr;
  if (iDataSize > 0 && iDataPtr == nullptr) return paramErr;
  TXNObject o = iTXNObject;
  std::u16string text;
  if (iDataType == kTXNTextData) {
    text = FromMacRoman(iDataPtr, iDataSize);
  } else if (iDataType == kTXNUnicodeTextData) {
    text.assign(static_cast<const char16_t*>(iDataPtr), iDataSize / sizeof(char16_t));
  } else {
    return kTXNUnsupportedDataTypeErr;
  }
  UInt32 start = iStartOffset == kTXNUseCurrentSelection ? o->selStart : ClampOffset(o, iStartOffset);
  UInt32 end = iEndOffset == kTXNUseCurrentSelection ? o->selEnd : ClampOffset(o, iEndOffset);
  if (end < start) std::swap(start, end);
  o->doc.Replace(int(start), int(end), text);
  // The caret lands after the new text: replacing offsets 2 to 5 with "xy" puts it at 4.
  const UInt32 after = std::min<UInt32>(start + UInt32(text.size()), Length(o));
  Select(o, after, after);
  ClampScroll(o);
  UpdateBars(o);
  return noErr;
}

OSStatus TXNGetDataEncoded(TXNObject iTXNObject, TXNOffset iStartOffset, TXNOffset iEndOffset, Handle* oDataHandle,
                           TXNDataType iEncoding) {
  if (!Live(iTXNObject) || oDataHandle == nullptr) return paramErr;
  *oDataHandle = nullptr;
  TXNObject o = iTXNObject;
  // An end before the start gives an empty range and a zero-size handle.
  const UInt32 start = ClampOffset(o, iStartOffset), end = std::max(start, ClampOffset(o, iEndOffset));
  const std::u16string text = o->doc.TextRange(int(start), int(end));
  std::string bytes;
  if (iEncoding == kTXNTextData) {
    bytes = ToMacRoman(text);
  } else if (iEncoding == kTXNUnicodeTextData) {
    bytes.assign(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
  } else {
    return kTXNUnsupportedDataTypeErr;
  }
  Handle h = NewHandle(Size(bytes.size()));
  if (h == nullptr) return memFullErr;
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  *oDataHandle = h;
  return noErr;
}

ByteCount TXNDataSize(TXNObject iTXNObject) { return Live(iTXNObject) ? Length(iTXNObject) : 0; }

OSStatus TXNSetSelection(TXNObject iTXNObject, TXNOffset iStartOffset, TXNOffset iEndOffset) {
  if (!Live(iTXNObject)) return paramErr;
  // The first offset becomes the anchor, so a start after the end keeps the anchor at the later
  // offset.
  Select(iTXNObject, ClampOffset(iTXNObject, iStartOffset), ClampOffset(iTXNObject, iEndOffset));
  return noErr;
}

void TXNGetSelection(TXNObject iTXNObject, TXNOffset* oStartOffset, TXNOffset* oEndOffset) {
  const bool live = Live(iTXNObject);
  if (oStartOffset != nullptr) *oStartOffset = live ? iTXNObject->selStart : 0;
  if (oEndOffset != nullptr) *oEndOffset = live ? iTXNObject->selEnd : 0;
}

void TXNSelectAll(TXNObject iTXNObject) {
  if (Live(iTXNObject)) Select(iTXNObject, 0, Length(iTXNObject));
}

void TXNShowSelection(TXNObject iTXNObject, Boolean iShowEnd) {
  if (!Live(iTXNObject)) return;
  // Autoscroll is forced on for this one call, and the caller's setting is put back afterwards.
  const bool saved = iTXNObject->autoScroll;
  iTXNObject->autoScroll = true;
  ScrollToOffset(iTXNObject, iShowEnd ? iTXNObject->selEnd : iTXNObject->selStart);
  iTXNObject->autoScroll = saved;
}

OSStatus TXNSetTXNObjectControls(TXNObject iTXNObject, Boolean iClearAll, ItemCount iControlCount,
                                 const TXNControlTag iControlTags[], const TXNControlData iControlData[]) {
  if (!Live(iTXNObject) || (iControlCount > 0 && (iControlTags == nullptr || iControlData == nullptr))) {
    return paramErr;
  }
  TXNObject o = iTXNObject;
  // Clearing restores what the frame options gave at creation before the tags are applied.
  if (iClearAll) {
    o->margins = TXNMargins{0, 0, 0, 0};
    o->readOnly = (o->options & kTXNReadOnlyMask) != 0;
    o->wrap = (o->options & kTXNSingleLineOnlyMask) == 0;
    o->autoScroll = true;
  }
  // Tags apply in order, so a later tag overrides an earlier one; an unknown tag returns at once,
  // before the relayout below.
  for (ItemCount i = 0; i < iControlCount; ++i) {
    switch (iControlTags[i]) {
      case kTXNMarginsTag:
        if (iControlData[i].marginsPtr == nullptr) return paramErr;
        o->margins = *iControlData[i].marginsPtr;
        // Negative margins are raised to 0.
        o->margins.topMargin = std::max<SInt16>(0, o->margins.topMargin);
        o->margins.leftMargin = std::max<SInt16>(0, o->margins.leftMargin);
        o->margins.bottomMargin = std::max<SInt16>(0, o->margins.bottomMargin);
        o->margins.rightMargin = std::max<SInt16>(0, o->margins.rightMargin);
        break;
      case kTXNIOPrivilegesTag: o->readOnly = iControlData[i].uValue == kTXNReadOnly; break;
      case kTXNWordWrapStateTag: o->wrap = iControlData[i].uValue == kTXNAutoWrap; break;
      case kTXNAutoScrollBehaviorTag: o->autoScroll = iControlData[i].uValue != kTXNAutoScrollNever; break;
      default: return kTXNSomeOrAllTagsInvalidForRunErr;
    }
  }
  Relayout(o);
  ClampScroll(o);
  UpdateBars(o);
  return noErr;
}

OSStatus TXNGetTXNObjectControls(TXNObject iTXNObject, ItemCount iControlCount, const TXNControlTag iControlTags[],
                                 TXNControlData oControlData[]) {
  if (!Live(iTXNObject) || (iControlCount > 0 && (iControlTags == nullptr || oControlData == nullptr))) {
    return paramErr;
  }
  TXNObject o = iTXNObject;
  for (ItemCount i = 0; i < iControlCount; ++i) {
    switch (iControlTags[i]) {
      case kTXNMarginsTag:
        if (oControlData[i].marginsPtr == nullptr) return paramErr;
        *oControlData[i].marginsPtr = o->margins;
        break;
      case kTXNIOPrivilegesTag: oControlData[i].uValue = o->readOnly ? kTXNReadOnly : kTXNReadWrite; break;
      case kTXNWordWrapStateTag: oControlData[i].uValue = o->wrap ? kTXNAutoWrap : kTXNNoAutoWrap; break;
      case kTXNAutoScrollBehaviorTag:
        oControlData[i].uValue = o->autoScroll ? kTXNAutoScrollInsertionIntoView : kTXNAutoScrollNever;
        break;
      default: return kTXNSomeOrAllTagsInvalidForRunErr;
    }
  }
  return noErr;
}

OSStatus TXNSetTypeAttributes(TXNObject iTXNObject, ItemCount iAttrCount, const TXNTypeAttributes iAttributes[],
                              TXNOffset iStartOffset, TXNOffset iEndOffset) {
  if (!Live(iTXNObject) || (iAttrCount > 0 && iAttributes == nullptr)) return paramErr;
  TXNObject o = iTXNObject;
  UInt32 start = iStartOffset == kTXNUseCurrentSelection ? o->selStart : ClampOffset(o, iStartOffset);
  UInt32 end = iEndOffset == kTXNUseCurrentSelection ? o->selEnd : ClampOffset(o, iEndOffset);
  if (end < start) std::swap(start, end);
  // Checked once before anything changes.
  host::TextStyle whole = o->doc.DefaultStyle();
  if (OSStatus err = ApplyAttributes(whole, iAttrCount, iAttributes)) return err;
  // An empty document also counts as the whole text.
  if (start == 0 && end >= Length(o)) {
    // All of it: text typed later takes the new style too.
    o->doc.SetDefaultStyle(whole);
  }
  // Run by run: each keeps what the attributes do not change.
  UInt32 runStart = start;
  // Each pass takes the longest span that shares one style: with offsets 0 to 3 plain and 3 to 6
  // bold, a range of 1 to 5 is set as 1 to 3 and then 3 to 5.
  while (runStart < end) {
    const host::TextStyle base = o->doc.StyleAt(int(runStart));
    UInt32 runEnd = runStart + 1;
    while (runEnd < end && o->doc.StyleAt(int(runEnd)) == base) ++runEnd;
    host::TextStyle style = base;
    ApplyAttributes(style, iAttrCount, iAttributes);
    o->doc.SetStyle(int(runStart), int(runEnd), style);
    runStart = runEnd;
  }
  ClampScroll(o);
  UpdateBars(o);
  return noErr;
}

void TXNDraw(TXNObject iTXNObject, GWorldPtr) {
  if (!Live(iTXNObject)) return;
  TXNObject o = iTXNObject;
  StControlPort port(o->window);
  if (!port.HasPort()) return;
  const Rect view = ViewRect(o);
  port.ClipTo(view);
  const RGBColor base = hitoolbox::ToRGB(host::GetStyleColor(host::StyleColor::ListBackground));
  RGBBackColor(&base);
  EraseRect(&view);
  hitoolbox::PixelTarget target;
  if (hitoolbox::GetPixelTarget(&target)) {
    const host::HostPoint origin = DocOrigin(o);
    const bool showSelection = (o->options & kTXNNoSelectionMask) == 0;
    // The caret shows only when focused, in its blink-on phase, active, with an empty selection
    // and with selection allowed; otherwise -1 means no caret.
    const int caret = o->focused && o->caretOn && o->active && o->selStart == o->selEnd && showSelection
                          ? int(o->selStart)
                          : -1;
    // The text is drawn relative to the pixel target's origin. The selection is highlighted when
    // focused or when it is not empty; otherwise a 0 to 0 range draws none.
    o->doc.Draw(*target.raster, target.clip,
                host::HostPoint{origin.x - target.origin.h, origin.y - target.origin.v},
                showSelection && (o->focused || o->selStart != o->selEnd) ? int(o->selStart) : 0,
                showSelection && (o->focused || o->selStart != o->selEnd) ? int(o->selEnd) : 0, o->active, caret);
  }
  // The bars lie outside the view, so the clip widens to the whole frame before they are drawn.
  port.ClipTo(o->frame);
  for (ControlRef bar : {o->vBar, o->hBar}) {
    if (bar != nullptr) Draw1Control(bar);
  }
}

void TXNUpdate(TXNObject iTXNObject) { TXNDraw(iTXNObject, nullptr); }

void TXNClick(TXNObject iTXNObject, const EventRecord* iEvent) {
  if (!Live(iTXNObject) || iEvent == nullptr) return;
  TXNObject o = iTXNObject;
  StControlPort port(o->window);
  Point where = iEvent->where;
  GlobalToLocal(&where);
  // A click on a bar goes to control tracking and never moves the selection.
  for (ControlRef bar : {o->vBar, o->hBar}) {
    if (bar != nullptr && TestControl(bar, where) != kControlNoPart) {
      HandleControlClick(bar, where, iEvent->modifiers, &ScrollBarAction);
      return;
    }
  }
  const Rect view = ViewRect(o);
  if (!PtInRect(where, &view) || (o->options & kTXNNoSelectionMask) != 0) return;
  auto offsetAt = [&](Point pt) {
    const host::HostPoint origin = DocOrigin(o);
    return UInt32(o->doc.PositionAt(host::HostPoint{pt.h - origin.x, pt.v - origin.y}));
  };
  const UInt32 at = offsetAt(where);
  // With shift the old anchor stays and the selection extends; without it the click sets both
  // ends.
  Select(o, (iEvent->modifiers & shiftKey) ? o->anchor : at, at);
  o->caretOn = true;
  o->lastBlink = TickCount();
  DrawNow(o);
  Point pt = where;
  while (hitoolbox::NextTrackingPoint(&pt, 3)) {
    // The object is checked again at each tracking point, since it may no longer be live.
    if (!Live(o)) return;
    // Dragging past the view scrolls it.
    if (pt.v < view.top) o->scrollV -= 16;
    // Each tracking point outside the view scrolls by 16 pixels.
    if (pt.v >= view.bottom) o->scrollV += 16;
    ClampScroll(o);
    UpdateBars(o);
    Select(o, o->anchor, offsetAt(pt));
    DrawNow(o);
  }
  if (!Live(o)) return;
  Select(o, o->anchor, offsetAt(pt));
  DrawNow(o);
}

void TXNKeyDown(TXNObject iTXNObject, const EventRecord* iEvent) {
  if (!Live(iTXNObject) || iEvent == nullptr) return;
  TXNObject o = iTXNObject;
  StControlPort port(o->window);
  const UInt8 ch = UInt8(iEvent->message & charCodeMask);
  const bool shift = (iEvent->modifiers & shiftKey) != 0;
  const bool command = (iEvent->modifiers & cmdKey) != 0;
  const UInt32 caret = Caret(o);
  auto move = [&](UInt32 to) { Select(o, shift ? o->anchor : to, to); };
  using Move = host::HostTextDocument::Move;
  const Rect view = ViewRect(o);
  switch (ch) {
    case 0x1C:  // left
      // With a selection and no shift, left and right collapse to its near end instead of moving.
      if (!shift && o->selStart != o->selEnd) {
        move(o->selStart);
      } else {
        move(UInt32(o->doc.MovePosition(int(caret), command ? Move::LineStart : Move::Left)));
      }
      break;
    case 0x1D:  // right
      if (!shift && o->selStart != o->selEnd) {
        move(o->selEnd);
      } else {
        move(UInt32(o->doc.MovePosition(int(caret), command ? Move::LineEnd : Move::Right)));
      }
      break;
    case 0x1E:  // up
      move(UInt32(o->doc.MovePosition(int(caret), command ? Move::Start : Move::Up)));
      break;
    case 0x1F:  // down
      move(UInt32(o->doc.MovePosition(int(caret), command ? Move::End : Move::Down)));
      break;
    case 0x01:  // home
      move(0);
      break;
    case 0x04:  // end
      move(Length(o));
      break;
    case 0x0B:  // page up
    case 0x0C: {  // page down
      const SInt32 page = std::max(16, (view.bottom - view.top) - 16);
      // Page keys scroll only and return here, leaving the selection, caret and autoscroll as they
      // were.
      o->scrollV += ch == 0x0B ? -page : page;
      ClampScroll(o);
      UpdateBars(o);
      DrawNow(o);
      return;
    }
    case 0x08:  // backspace
    case 0x7F: {  // forward delete
      if (o->readOnly) return;
      UInt32 start = o->selStart, end = o->selEnd;
      // With an empty selection, delete removes one step to the left and forward delete one to the
      // right; at either end of the text the range stays empty.
      if (start == end) {
        if (ch == 0x08 && start > 0) start = UInt32(o->doc.MovePosition(int(start), Move::Left));
        if (ch == 0x7F && end < Length(o)) end = UInt32(o->doc.MovePosition(int(end), Move::Right));
      }
      o->doc.Replace(int(start), int(end), u"");
      Select(o, start, start);
      break;
    }
    default: {
      // Command keys are ignored, and so are control characters other than return, tab and 0x03,
      // which is inserted as a return.
      if (o->readOnly || command || (ch < 0x20 && ch != 0x0D && ch != 0x09 && ch != 0x03)) return;
      const char16_t c = ch == 0x03 ? u'\r' : MacRomanToUnicode(ch);
      o->doc.Replace(int(o->selStart), int(o->selEnd), std::u16string(1, c));
      // selStart is still the start of the replaced range, so the caret goes one past the inserted
      // character.
      const UInt32 after = o->selStart + 1;
      Select(o, after, after);
      break;
    }
  }
  o->caretOn = true;
  o->lastBlink = TickCount();
  ClampScroll(o);
  ScrollToOffset(o, Caret(o));
  DrawNow(o);
}

void TXNFocus(TXNObject iTXNObject, Boolean iBecomingFocused) {
  if (!Live(iTXNObject)) return;
  iTXNObject->focused = iBecomingFocused != 0;
  // Gaining focus shows the caret at once; losing it hides the caret.
  iTXNObject->caretOn = iTXNObject->focused;
  iTXNObject->lastBlink = TickCount();
  DrawNow(iTXNObject);
}

OSStatus TXNActivate(TXNObject iTXNObject, TXNFrameID, TXNScrollBarState iActiveState) {
  if (!Live(iTXNObject)) return paramErr;
  iTXNObject->active = iActiveState != 0;
  for (ControlRef bar : {iTXNObject->vBar, iTXNObject->hBar}) {
    // Each bar is hidden while its state changes and then gets back its earlier visibility;
    // nothing is redrawn here.
    if (bar == nullptr) continue;
    const bool visible = IsControlVisible(bar);
    SetControlVisibility(bar, false, false);
    iTXNObject->active ? ActivateControl(bar) : DeactivateControl(bar);
    SetControlVisibility(bar, visible, false);
  }
  return noErr;
}

void TXNIdle(TXNObject iTXNObject) {
  if (!Live(iTXNObject) || !iTXNObject->focused || !iTXNObject->active) return;
  const UInt32 now = TickCount();
  // Unsigned subtraction keeps the interval right when TickCount wraps, and a caret time of 0
  // still waits one tick.
  if (now - iTXNObject->lastBlink < std::max<UInt32>(GetCaretTime(), 1)) return;
  iTXNObject->lastBlink = now;
  iTXNObject->caretOn = !iTXNObject->caretOn;
  DrawNow(iTXNObject);
}

void TXNAdjustCursor(TXNObject iTXNObject, RgnHandle) {
  if (!Live(iTXNObject)) return;
  // The port makes GetMouse report the point in this window's local coordinates, the same ones the
  // view uses.
  StControlPort port(iTXNObject->window);
  Point mouse;
  GetMouse(&mouse);
  const Rect view = ViewRect(iTXNObject);
  host::SetCursorShape(PtInRect(mouse, &view) ? host::HostCursorShape::IBeam : host::HostCursorShape::Arrow);
}

void TXNSetFrameBounds(TXNObject iTXNObject, SInt32 iTop, SInt32 iLeft, SInt32 iBottom, SInt32 iRight, TXNFrameID) {
  if (!Live(iTXNObject) || iRight < iLeft || iBottom < iTop) return;
  // Bounds are pinned to the 16-bit range of a Rect; inverted bounds are ignored.
  auto pin = [](SInt32 v) { return SInt16(std::clamp<SInt32>(v, -32768, 32767)); };
  iTXNObject->frame = Rect{pin(iTop), pin(iLeft), pin(iBottom), pin(iRight)};
  AlignBars(iTXNObject);
  Relayout(iTXNObject);
  ClampScroll(iTXNObject);
  UpdateBars(iTXNObject);
}

void TXNResizeFrame(TXNObject iTXNObject, UInt32 iWidth, UInt32 iHeight, TXNFrameID iTXNFrameID) {
  if (!Live(iTXNObject)) return;
  const Rect& f = iTXNObject->frame;
  // Keeps the top-left corner: a width of 300 moves right to left + 300. Sizes are capped at
  // 0x7FFF.
  TXNSetFrameBounds(iTXNObject, f.top, f.left, f.top + SInt32(std::min<UInt32>(iHeight, 0x7FFF)),
                    f.left + SInt32(std::min<UInt32>(iWidth, 0x7FFF)), iTXNFrameID);
}

void TXNGetViewRect(TXNObject iTXNObject, Rect* oViewRect) {
  if (oViewRect == nullptr) return;
  *oViewRect = Live(iTXNObject) ? ViewRect(iTXNObject) : Rect{0, 0, 0, 0};
}

OSStatus TXNScroll(TXNObject iTXNObject, TXNScrollUnit iVerticalScrollUnit, TXNScrollUnit iHorizontalScrollUnit,
                   SInt32* ioVerticalDelta, SInt32* ioHorizontalDelta) {
  if (!Live(iTXNObject) || ioVerticalDelta == nullptr || ioHorizontalDelta == nullptr) return paramErr;
  TXNObject o = iTXNObject;
  const Rect view = ViewRect(o);
  // Lines are 16 pixels, view rects are the view's size on that axis, and any other unit is taken
  // as pixels; 64-bit math keeps large deltas from overflowing.
  auto pixels = [&](TXNScrollUnit unit, SInt32 delta, int viewSize) -> SInt64 {
    switch (unit) {
      case kTXNScrollUnitsInLines: return SInt64(delta) * 16;
      case kTXNScrollUnitsInViewRects: return SInt64(delta) * viewSize;
      default: return delta;
    }
  };
  const SInt32 oldV = o->scrollV, oldH = o->scrollH;
  o->scrollV = SInt32(std::clamp<SInt64>(o->scrollV + pixels(iVerticalScrollUnit, *ioVerticalDelta, view.bottom - view.top),
                                         0, MaxScrollV(o)));
  o->scrollH = SInt32(std::clamp<SInt64>(o->scrollH + pixels(iHorizontalScrollUnit, *ioHorizontalDelta, view.right - view.left),
                                         0, MaxScrollH(o)));
  *ioVerticalDelta = o->scrollV - oldV;
  *ioHorizontalDelta = o->scrollH - oldH;
  UpdateBars(o);
  return noErr;
}

OSStatus TXNGetLineCount(TXNObject iTXNObject, ItemCount* oLineTotal) {
  if (!Live(iTXNObject) || oLineTotal == nullptr) return paramErr;
  *oLineTotal = ItemCount(iTXNObject->doc.LineCount());
  return noErr;
}

OSStatus TXNGetLineMetrics(TXNObject iTXNObject, UInt32 iLineNumber, Fixed* oLineWidth, Fixed* oLineHeight) {
  if (!Live(iTXNObject)) return paramErr;
  int top = 0, height = 0;
  if (!iTXNObject->doc.LineMetrics(int(std::min<UInt32>(iLineNumber, 0x7FFFFFFF)), &top, &height)) {
    return kTXNInvalidRunIndexErr;
  }
  // The width reported is the view's text width rather than the line's own; both values are whole
  // pixels shifted into Fixed.
  if (oLineWidth != nullptr) *oLineWidth = Fixed(TextWidthOfView(iTXNObject)) << 16;
  if (oLineHeight != nullptr) *oLineHeight = Fixed(height) << 16;
  return noErr;
}

OSStatus TXNOffsetToPoint(TXNObject iTXNObject, TXNOffset iOffset, Point* oPoint) {
  if (!Live(iTXNObject) || oPoint == nullptr) return paramErr;
  if (iOffset > Length(iTXNObject)) return kTXNInvalidOffsetErr;
  // The point is the caret's top-left in window coordinates, pinned to the 16-bit range.
  const host::HostRect caret = iTXNObject->doc.CaretRect(int(iOffset));
  const host::HostPoint origin = DocOrigin(iTXNObject);
  oPoint->h = SInt16(std::clamp(origin.x + caret.left, -32768, 32767));
  oPoint->v = SInt16(std::clamp(origin.y + caret.top, -32768, 32767));
  return noErr;
}

OSStatus TXNPointToOffset(TXNObject iTXNObject, Point iPoint, TXNOffset* oOffset) {
  if (!Live(iTXNObject) || oOffset == nullptr) return paramErr;
  const host::HostPoint origin = DocOrigin(iTXNObject);
  *oOffset = TXNOffset(iTXNObject->doc.PositionAt(host::HostPoint{iPoint.h - origin.x, iPoint.v - origin.y}));
  return noErr;
}
