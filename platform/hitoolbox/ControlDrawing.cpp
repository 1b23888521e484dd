// Drawing helpers shared by the control kinds: the port set-up, theme elements from the
// host style, text in the control's font and icon content.
#include <algorithm>
#include <cstring>

#include "platform/hitoolbox/ControlsInternal.h"
#include "platform/hitoolbox/Icons.h"
#include "platform/host/HostControlStyle.h"
#include "platform/quickdraw/Fonts.h"
#include "platform/quickdraw/QDInternal.h"

namespace hitoolbox {

StControlPort::StControlPort(WindowRef window) {
  GetPort(&saved_);
  port_ = window != nullptr ? GetWindowPort(window) : nullptr;
  if (port_ == nullptr) return;
  SetPort(port_);
  Rect bounds;
  GetPortBounds(port_, &bounds);
  // Point stores v before h, so origin_.v is the port's top and origin_.h its left; both are
  // restored by the destructor.
  origin_ = Point{bounds.top, bounds.left};
  // clip_ is made only when there is a port, and the destructor reinstates and disposes it; it
  // holds the clip in the coordinates of the original origin.
  clip_ = NewRgn();
  GetClip(clip_);
  GetPenState(&pen_);
  GetForeColor(&fore_);
  GetBackColor(&back_);
  font_ = GetPortTextFont(port_);
  size_ = GetPortTextSize(port_);
  face_ = GetPortTextFace(port_);
  mode_ = GetPortTextMode(port_);
  SetOrigin(0, 0);
  // The clip stays on the same pixels.
  RgnHandle shifted = NewRgn();
  CopyRgn(clip_, shifted);
  // SetOrigin(0, 0) moves local coordinates by the old origin, so the saved clip is shifted by the
  // same amount. For example, with bounds left 20 and top 10, a clip edge at h 20 becomes h 0.
  OffsetRgn(shifted, SInt16(-origin_.h), SInt16(-origin_.v));
  SetClip(shifted);
  DisposeRgn(shifted);
  // The pen is reset here so drawing starts from a normal pen; the saved pen comes back in the
  // destructor.
  PenNormal();
}

// Reselects port_ before restoring, because the drawing in between may have changed the current
// port. The origin is restored before the clip, which is in the old coordinates. The saved port is
// restored last, even when no window port was found.
StControlPort::~StControlPort() {
  if (port_ != nullptr) {
    SetPort(port_);
    SetOrigin(origin_.h, origin_.v);
    SetClip(clip_);
    DisposeRgn(clip_);
    SetPenState(&pen_);
    RGBForeColor(&fore_);
    RGBBackColor(&back_);
    TextFont(font_);
    TextSize(size_);
    TextFace(face_);
    TextMode(mode_);
  }
  SetPort(saved_);
}

// Each call starts again from the saved clip and intersects it with r, so calls replace one
// another rather than narrowing it further. r is in the zero-origin coordinates set by the
// constructor. Nothing happens without a port.
void StControlPort::ClipTo(const Rect& r) {
  if (port_ == nullptr) return;
  RgnHandle clip = NewRgn();
  CopyRgn(clip_, clip);
  OffsetRgn(clip, SInt16(-origin_.h), SInt16(-origin_.v));
  RgnHandle rect = NewRgn();
  RectRgn(rect, &r);
  SectRgn(clip, rect, clip);
  SetClip(clip);
  DisposeRgn(rect);
  DisposeRgn(clip);
}

// A control counts as pressed while any part other than none or inactive is hilited. value is
// passed on raw, and each control kind may rescale it.
host::StyleState StyleStateOf(ControlRef c) {
  host::StyleState s;
  s.active = EffectivelyActive(c);
  s.enabled = EffectivelyEnabled(c);
  s.pressed = c->hilite != kControlNoPart && c->hilite != kControlInactivePart;
  s.focused = FocusedPart(c) != kControlFocusNoPart;
  s.value = c->value;
  return s;
}


// Moves from port-local coordinates to raster pixels by subtracting the port origin. HostRect is
// ordered left, top, right, bottom. For example, with origin h 20, a local left of 30 becomes
// pixel 10.
host::HostRect PixelTarget::Pixels(const Rect& local) const {
  return host::HostRect{local.left - origin.h, local.top - origin.v, local.right - origin.h, local.bottom - origin.v};
}

// The inverse of Pixels: adds the origin back and reorders into Rect's top, left, bottom, right.
Rect PixelTarget::Local(const host::HostRect& pixels) const {
  return Rect{SInt16(pixels.top + origin.v), SInt16(pixels.left + origin.h), SInt16(pixels.bottom + origin.v),
              SInt16(pixels.right + origin.h)};
}

// Fails when there is no current port or the port has no raster, and every element helper then
// draws nothing. The clip list is cleared first so a reused target does not pile up rectangles
// from earlier calls.
bool GetPixelTarget(PixelTarget* out) {
  CGrafPtr port = qd::CurrentPort();
  if (port == nullptr || port->raster == nullptr) return false;
  out->raster = port->raster;
  out->origin = port->origin;
  out->clip.clear();
  for (const qd::IntRect& r : qd::DrawableRegion(port).Rects()) {
    out->clip.push_back(host::HostRect{r.left, r.top, r.right, r.bottom});
  }
  return true;
}

void DrawElement(host::StyleElement element, const Rect& r, const host::StyleState& state) {
  PixelTarget target;
  if (!GetPixelTarget(&target)) return;
  host::DrawStyleElement(*target.raster, target.clip, element, target.Pixels(r), state);
}

void DrawGroupFrame(const Rect& r, const host::StyleState& state, bool primary) {
  PixelTarget target;
  if (!GetPixelTarget(&target)) return;
  host::DrawGroupFrame(*target.raster, target.clip, target.Pixels(r), state, primary);
}

// Fills with the port's current back colour, so callers that want a particular background set it
// first, as the clock does.
void EraseBehind(const Rect& r) { EraseRect(&r); }

// Takes the low 24 bits as 8-bit red, green and blue and widens each to 16 bits by multiplying by
// 0x101, so 0xFF becomes 0xFFFF and 0x80 becomes 0x8080.
RGBColor ToRGB(host::HostColor color) {
  return RGBColor{UInt16(((color >> 16) & 0xFF) * 0x101), UInt16(((color >> 8) & 0xFF) * 0x101),
                  UInt16((color & 0xFF) * 0x101)};
}

void ApplyControlFont(ControlRef c) {
  const ControlFontStyleRec& f = c->font;
  // The base size is 10 for small and mini controls and 12 otherwise. The use-size flag replaces
  // it only when f.size is positive. The add flag then adds f.size, which may be negative: a
  // normal control with add and -2 gets 10. The result is clamped to at least 1.
  SInt16 size = c->size == kControlSizeSmall || c->size == kControlSizeMini ? 10 : 12;
  if (f.flags & kControlUseSizeMask) size = f.size > 0 ? f.size : size;
  if (f.flags & kControlAddFontSizeMask) size = SInt16(size + f.size);
  // Each attribute falls back to a fixed default (system font, plain face, srcOr) when its flag is
  // clear, not to the port's current setting.
  TextFont((f.flags & kControlUseFontMask) ? f.font : SInt16(systemFont));
  TextSize(std::max<SInt16>(size, 1));
  TextFace((f.flags & kControlUseFaceMask) ? Style(f.style) : Style(normal));
  TextMode((f.flags & kControlUseModeMask) ? f.mode : SInt16(srcOr));
}

void ApplyTextColor(ControlRef c, bool enabled) {
  RGBColor color = ToRGB(host::GetStyleColor(enabled ? host::StyleColor::Text : host::StyleColor::DisabledText));
  // A disabled control always uses the style's disabled text colour; the control's own fore colour
  // applies only when enabled.
  if (enabled && (c->font.flags & kControlUseForeColorMask)) color = c->font.foreColor;
  RGBForeColor(&color);
}

SInt16 LineHeight() {
  FontInfo info;
  GetFontInfo(&info);
  return SInt16(info.ascent + info.descent + info.leading);
}

namespace {

// Where a line of the given width starts in the rectangle: vertically centred, justified.
Point LineStart(const Rect& r, int width, SInt16 justification) {
  // The baseline puts the ascent-plus-descent box in the middle of r. For example, with r 20 high,
  // ascent 10 and descent 2, v = top + (20 - 12) / 2 + 10 = top + 14. A line wider than r starts
  // left of r.left when centred or right-justified.
  FontInfo info;
  GetFontInfo(&info);
  const int height = info.ascent + info.descent;
  const int v = r.top + ((r.bottom - r.top) - height) / 2 + info.ascent;
  int h = r.left;
  if (justification == kJustCenter) {
    h = r.left + ((r.right - r.left) - width) / 2;
  } else if (justification == kJustRight) {
    h = r.right - width;
  }
  return Point{SInt16(v), SInt16(h)};
}

}  // namespace

void DrawTextLine(const std::string& text, const Rect& r, SInt16 justification) {
  // Draws nothing for empty text or a rectangle with no width. The text is cut to 255 bytes and
  // CR/LF become spaces so it stays on one line.
  if (text.empty() || r.right <= r.left) return;
  std::string line = text.substr(0, std::min<size_t>(text.size(), 255));
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  SInt16 length = SInt16(line.size());
  std::vector<char> buffer(line.begin(), line.end());
  buffer.resize(buffer.size() + 4);
  // TruncText shortens length in place so the text fits the rectangle's width, and the start is
  // then measured from that shortened run.
  TruncText(SInt16(r.right - r.left), buffer.data(), &length, truncEnd);
  const Point start = LineStart(r, TextWidth(buffer.data(), 0, length), justification);
  MoveTo(start.h, start.v);
  DrawText(buffer.data(), 0, length);
}

void DrawTextLine(const std::u16string& text, const Rect& r, SInt16 justification) {
  CGrafPtr port = qd::CurrentPort();
  // This UTF-16 variant measures and draws with the port's host font rather than the QuickDraw
  // text calls.
  if (port == nullptr || text.empty() || r.right <= r.left) return;
  const host::HostFont& font = qd::PortFont(port);
  std::u16string line = text.substr(0, 255);
  std::replace(line.begin(), line.end(), u'\r', u' ');
  std::replace(line.begin(), line.end(), u'\n', u' ');
  const int room = r.right - r.left;
  // When the line is too wide, characters are dropped from the end until the text plus an ellipsis
  // fits; if nothing fits, only the ellipsis is drawn.
  if (font.TextWidth(line) > room) {
    while (!line.empty() && font.TextWidth(line + u'\u2026') > room) line.pop_back();
    line += u'\u2026';
  }
  const Point start = LineStart(r, font.TextWidth(line), justification);
  // Nothing is drawn while the port records a region or polygon, or while the pen is hidden (pnVis
  // below zero).
  if (!port->rgnRecording && !port->polyRecording && port->pnVis >= 0) qd::DrawTextAt(port, line, start.h, start.v);
}

// Splits at CR, LF or a CRLF pair (counted once); an empty paragraph gives one empty line. Each
// paragraph is wrapped greedily in the current port font. Empty text gives one empty line, and a
// trailing newline gives a final empty line.
std::vector<std::string> WrapLines(const std::string& text, SInt16 width) {
  auto widthOf = [](const std::string& s, size_t n) { return TextWidth(s.data(), 0, SInt16(std::min<size_t>(n, 32767))); };
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find_first_of("\r\n", start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    if (paragraph.empty()) lines.emplace_back();
    while (!paragraph.empty()) {
      size_t fit = paragraph.size();
      // Backs off to the last space before fit, or by one character when there is none, and stops
      // at one character so every line takes at least one. For example, if "ab cd" is too wide,
      // fit goes to 2, giving "ab" and then "cd".
      while (fit > 1 && widthOf(paragraph, fit) > width) {
        const size_t space = paragraph.rfind(' ', fit - 1);
        fit = space != std::string::npos && space > 0 ? space : fit - 1;
      }
      lines.push_back(paragraph.substr(0, fit));
      paragraph.erase(0, fit);
      // Leading spaces of the remainder are dropped so wrapped lines do not start with a space.
      paragraph.erase(0, paragraph.find_first_not_of(' ') == std::string::npos ? paragraph.size()
                                                                               : paragraph.find_first_not_of(' '));
    }
    if (last) break;
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

// Resource-ID content counts as present without loading the resource; handle and IconRef content
// needs a non-null reference; unknown types have none.
bool HasContent(const ControlButtonContentInfo& content) {
  switch (content.contentType) {
    case kControlContentIconSuiteRes:
    case kControlContentCIconRes:
    case kControlContentPictRes:
    case kControlContentICONRes:
      return true;
    case kControlContentIconSuiteHandle:
      return content.u.iconSuite != nullptr;
    case kControlContentCIconHandle:
      return content.u.cIconHandle != nullptr;
    case kControlContentPictHandle:
      return content.u.picture != nullptr;
    case kControlContentICON:
      return content.u.ICONHandle != nullptr;
    case kControlContentIconRef:
      return content.u.iconRef != nullptr;
    default:
      return false;
  }
}

namespace {

// Integer division makes odd leftovers favour the top-left. A w or h larger than r gives a
// rectangle that spills past r on both sides.
Rect Centered(const Rect& r, int w, int h) {
  const int left = r.left + ((r.right - r.left) - w) / 2;
  const int top = r.top + ((r.bottom - r.top) - h) / 2;
  return Rect{SInt16(top), SInt16(left), SInt16(top + h), SInt16(left + w)};
}

int IconSide(const Rect& r) {
  const int room = std::min(r.right - r.left, r.bottom - r.top);
  // Gives 32 only when both sides have room for it, otherwise 16, even if r is smaller than 16.
  return room >= 32 ? 32 : 16;
}

}  // namespace

void DrawContent(const ControlButtonContentInfo& content, const Rect& r, bool enabled) {
  // The disabled transform reaches only icon suites and IconRefs; colour icons, ICONs and pictures
  // look the same whether enabled or not.
  const IconTransformType transform = enabled ? kTransformNone : kTransformDisabled;
  const int side = IconSide(r);
  const Rect square = Centered(r, side, side);
  switch (content.contentType) {
    case kControlContentIconSuiteRes:
      PlotIconID(&square, kAlignAbsoluteCenter, transform, content.u.resID);
      break;
    case kControlContentIconSuiteHandle:
      PlotIconSuite(&square, kAlignAbsoluteCenter, transform, content.u.iconSuite);
      break;
    case kControlContentCIconRes:
      if (CIconHandle icon = GetCIcon(content.u.resID)) {
        PlotCIcon(&square, icon);
        // A colour icon loaded from a resource here is disposed after plotting; a caller's handle
        // is left alone.
        DisposeCIcon(icon);
      }
      break;
    case kControlContentCIconHandle:
      PlotCIcon(&square, content.u.cIconHandle);
      break;
    case kControlContentICONRes:
      if (Handle icon = GetIcon(content.u.resID)) PlotIcon(&square, icon);
      break;
    case kControlContentICON:
      PlotIcon(&square, content.u.ICONHandle);
      break;
    case kControlContentIconRef:
      if (content.u.iconRef != nullptr) PlotIconRef(&square, kAlignAbsoluteCenter, transform, 0, content.u.iconRef);
      break;
    case kControlContentPictRes:
    case kControlContentPictHandle: {
      PicHandle picture = content.contentType == kControlContentPictRes ? GetPicture(content.u.resID) : content.u.picture;
      if (picture == nullptr) break;
      Rect frame;
      QDGetPictureBounds(picture, &frame);
      // Pictures are drawn at their own size, centred on r rather than the icon square, and are
      // not scaled to fit.
      const Rect placed = Centered(r, frame.right - frame.left, frame.bottom - frame.top);
      DrawPicture(picture, &placed);
      break;
    }
    default:
      break;
  }
}

std::string ToMacRoman(CFStringRef s) {
  // Gives an empty string for null input or when the conversion fails; the buffer allows four
  // bytes per character plus a terminator.
  if (s == nullptr) return "";
  const CFIndex length = CFStringGetLength(s);
  std::vector<char> buffer(size_t(length) * 4 + 1);
  if (!CFStringGetCString(s, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingMacRoman)) return "";
  return std::string(buffer.data());
}

// Follows the Core Foundation create rule: the caller owns and must release the result.
CFStringRef ToCFString(const std::string& macRoman) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(macRoman.data()), CFIndex(macRoman.size()),
                                 kCFStringEncodingMacRoman, false);
}

}  // namespace hitoolbox
