/*
 * Keeps help tags for controls and shows one as a small window under the control the mouse rests
 * on. HMSetControlHelpContent turns each content record into Mac Roman text and stores it in a
 * single static map keyed by control. The first stored tag installs a repeating timer, and each
 * tick of Poll removes dead controls, finds the tagged control under the mouse and shows its tag
 * once the mouse has stayed still for the delay. At most one tag window exists. It is identified
 * by pointer plus serial, so a window disposed elsewhere is noticed rather than used.
 */
#include "platform/hitoolbox/MacHelp.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "platform/hitoolbox/ControlsInternal.h"
#include "platform/hitoolbox/HIToolboxInternal.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/Timing.h"

namespace hitoolbox {
namespace {

// Seconds between polls, so a tag appears up to 0.05 s after the delay has passed.
constexpr EventTime kPollInterval = 0.05;
constexpr SInt16 kTagPadH = 5;
constexpr SInt16 kTagPadV = 3;
constexpr SInt16 kTagGap = 3;  // between the control and its tag

struct TagContent {
  std::string text[2];  // Mac Roman
  Rect hotRect{};
};

struct HelpState {
  std::map<ControlRef, TagContent> tags;
  bool displayed = true;
  SInt32 delayMs = 750;
  EventLoopTimerRef timer = nullptr;
  // The control under the mouse and since when the mouse rests there.
  ControlRef over = nullptr;
  Point lastMouse{-32768, -32768};
  EventTime restSince = 0;
  bool dismissed = false;  // hidden by HMHideTag until the mouse leaves
  WindowRef tagWindow = nullptr;
  // Serial of the tag window when it was created; TagWindowAlive requires the record to still
  // carry it, so the pointer alone is not enough.
  UInt32 tagSerial = 0;
  // The text on show, kept so the update handler can redraw the tag without its TagContent.
  std::string shown;
};

HelpState& State() {
  static HelpState state;
  return state;
}

bool TagWindowAlive() {
  HelpState& s = State();
  WindowRecord* w = Record(s.tagWindow);
  return w != nullptr && w->serial == s.tagSerial;
}

// Disposes the window only when it is still alive, but always resets the fields, so calling it
// with no tag just clears state.
void HideTagWindow() {
  HelpState& s = State();
  if (TagWindowAlive()) DisposeWindow(s.tagWindow);
  s.tagWindow = nullptr;
  s.tagSerial = 0;
  s.shown.clear();
}

// Fills the whole port pale yellow with a grey frame and draws one line at 11 points. At most 255
// bytes are drawn. The caller's port is restored.
void DrawTag(WindowRef window, const std::string& text) {
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPortWindowPort(window);
  Rect bounds;
  GetWindowPortBounds(window, &bounds);
  const RGBColor back{0xFFFF, 0xFFFF, 0xE1E1};
  const RGBColor frame{0x8080, 0x8080, 0x8080};
  const RGBColor ink{0, 0, 0};
  RGBBackColor(&back);
  EraseRect(&bounds);
  RGBForeColor(&frame);
  FrameRect(&bounds);
  RGBForeColor(&ink);
  TextSize(11);
  FontInfo info;
  GetFontInfo(&info);
  MoveTo(SInt16(bounds.left + kTagPadH), SInt16(bounds.top + kTagPadV + info.ascent));
  DrawText(text.data(), 0, SInt16(std::min<size_t>(text.size(), 255)));
  SetPort(saved);
}

OSStatus TagUpdateHandler(EventHandlerCallRef, EventRef, void* userData) {
  WindowRef window = static_cast<WindowRef>(userData);
  // The drawing sits between BeginUpdate and EndUpdate so that the update region is cleared.
  BeginUpdate(window);
  DrawTag(window, State().shown);
  EndUpdate(window);
  return noErr;
}

// The tag's area in global coordinates: the hot rectangle, or the control's bounds.
Rect GlobalArea(ControlRef c, const TagContent& content) {
  // A hot rectangle is already global; only control bounds need converting from the window's local
  // coordinates.
  if (!EmptyRect(&content.hotRect)) return content.hotRect;
  Rect r = c->bounds;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPortWindowPort(c->window);
  Point tl{r.top, r.left}, br{r.bottom, r.right};
  LocalToGlobal(&tl);
  LocalToGlobal(&br);
  SetPort(saved);
  return Rect{tl.v, tl.h, br.v, br.h};
}

void ShowTag(ControlRef c, const TagContent& content) {
  HelpState& s = State();
  // Command selects the second text only when it is non-empty; otherwise the first text is shown.
  const bool extended = (KeyModifiers() & cmdKey) && !content.text[1].empty();
  const std::string text = content.text[extended ? 1 : 0].substr(0, 255);
  if (text.empty()) return;
  // Measure in the control's port with the tag's font size.
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPortWindowPort(c->window);
  // Measuring happens in the control's port before the tag window exists; the port's text size is
  // put back so the control's later drawing keeps it.
  const SInt16 savedSize = GetPortTextSize(GetWindowPort(c->window));
  TextSize(11);
  const SInt16 width = TextWidth(text.data(), 0, SInt16(text.size()));
  FontInfo info;
  GetFontInfo(&info);
  TextSize(savedSize);
  SetPort(saved);
  const Rect area = GlobalArea(c, content);
  const SInt16 w = SInt16(width + 2 * kTagPadH);
  const SInt16 h = SInt16(info.ascent + info.descent + 2 * kTagPadV);
  // Centres the tag horizontally under the area. Example: area left 100, right 200, w 60 gives
  // left 120; the top is area.bottom + 3.
  const SInt16 left = SInt16(area.left + (area.right - area.left - w) / 2);
  const Rect bounds{SInt16(area.bottom + kTagGap), left, SInt16(area.bottom + kTagGap + h), SInt16(left + w)};
  // Any earlier tag is disposed before the new window is created, so only one exists.
  HideTagWindow();
  WindowRef window = nullptr;
  if (CreateNewWindow(kHelpWindowClass, kWindowNoAttributes, &bounds, &window) != noErr) return;
  const EventTypeSpec update{kEventClassWindow, kEventWindowUpdate};
  InstallWindowEventHandler(window, NewEventHandlerUPP(TagUpdateHandler), 1, &update, window, nullptr);
  s.tagWindow = window;
  s.tagSerial = Record(window)->serial;
  s.shown = text;
  DrawTag(window, text);
  ShowWindow(window);
}

// The control with a tag under the global point: the deepest control there or the
// nearest container of it that has one; hot rectangles count too.
ControlRef TaggedControlAt(Point global) {
  HelpState& s = State();
  // Hot rectangles are checked first, in the map's key order, before the window under the point is
  // examined.
  for (auto& [c, content] : s.tags) {
    if (IsLive(c) && !EmptyRect(&content.hotRect) && EffectivelyVisible(c) && IsWindowVisible(c->window) &&
        PtInRect(global, &content.hotRect)) {
      return c;
    }
  }
  WindowRef window = nullptr;
  // The tag window is excluded, so moving onto it does not count as a change of control.
  if (FindWindow(global, &window) != inContent || window == nullptr || window == s.tagWindow) return nullptr;
  // Controls live in port coordinates, whatever origin the port was last drawn with.
  Rect content;
  GetWindowBounds(window, kWindowContentRgn, &content);
  // Example: content top 40, left 10 and global (v 100, h 50) give local (60, 40).
  const Point local{SInt16(global.v - content.top), SInt16(global.h - content.left)};
  for (ControlRef c = FindControlUnderMouse(local, window, nullptr); c != nullptr; c = c->parent) {
    if (s.tags.count(c) && EffectivelyVisible(c)) return c;
  }
  return nullptr;
}

void Poll(EventLoopTimerRef, void*) {
  HelpState& s = State();
  std::erase_if(s.tags, [](const auto& entry) { return !IsLive(entry.first); });
  // The window was disposed elsewhere: forget it without disposing it again.
  if (s.tagWindow != nullptr && !TagWindowAlive()) {
    s.tagWindow = nullptr;
    s.shown.clear();
  }
  if (!s.displayed || s.tags.empty()) {
    HideTagWindow();
    s.over = nullptr;
    return;
  }
  const Point mouse = MouseGlobal();
  ControlRef c = TaggedControlAt(mouse);
  const EventTime now = GetCurrentEventTime();
  // Entering another control (or leaving all of them) hides the tag, restarts the wait and clears
  // the HMHideTag dismissal.
  if (c != s.over) {
    HideTagWindow();
    s.over = c;
    s.restSince = now;
    s.lastMouse = mouse;
    s.dismissed = false;
    return;
  }
  if (c == nullptr) return;
  if (!(mouse == s.lastMouse)) {
    // Moving over the control restarts the wait (a shown tag stays).
    s.lastMouse = mouse;
    s.restSince = now;
    return;
  }
  // restSince is in seconds and delayMs in milliseconds. Example: a 0.8 s rest gives 800 ≥ 750, so
  // the tag shows. It shows only if none is shown and it has not been dismissed.
  if (s.tagWindow == nullptr && !s.dismissed && (now - s.restSince) * 1000 >= s.delayMs) ShowTag(c, s.tags[c]);
}

void EnsureTimer() {
  HelpState& s = State();
  // One timer serves all tags and is never removed.
  if (s.timer != nullptr) return;
  InstallEventLoopTimer(GetMainEventLoop(), kPollInterval, kPollInterval, NewEventLoopTimerUPP(Poll), nullptr,
                        &s.timer);
}

// The text of one content record; false for a type that is not known.
bool ContentText(const HMHelpContent& content, std::string* out) {
  out->clear();
  switch (content.contentType) {
    case kHMNoContent: return true;
    case kHMCFStringContent: *out = ToMacRoman(content.u.tagCFString); return true;
    case kHMPascalStrContent: *out = PascalToString(content.u.tagString); return true;
    case kHMStringResContent: {
      Str255 s;
      GetIndString(s, content.u.tagStringRes.hmmResID, content.u.tagStringRes.hmmIndex);
      *out = PascalToString(s);
      return true;
    }
    case kHMStrResContent:
      // The length byte of a damaged resource may claim more than the resource holds.
      if (StringHandle h = GetString(content.u.tagStrRes); h != nullptr && *h != nullptr) {
        const Size size = GetHandleSize(Handle(h));
        // Copies no more than the handle holds. Example: a 5-byte handle whose length byte says
        // 200 yields 4 characters.
        if (size > 0) out->assign(reinterpret_cast<const char*>(*h) + 1, std::min<size_t>(size_t(size) - 1, (*h)[0]));
      }
      return true;
    default: return false;
  }
}

}  // namespace
}  // namespace hitoolbox

using namespace hitoolbox;

OSStatus HMSetControlHelpContent(ControlRef inControl, const HMHelpContentRec* inContent) {
  if (!IsLive(inControl)) return errInvalidWindowRef;
  HelpState& s = State();
  if (inContent == nullptr) {
    s.tags.erase(inControl);
    // Hides the tag only when this control is the one under the mouse.
    if (s.over == inControl) HideTagWindow();
    return noErr;
  }
  if (inContent->version != kMacHelpVersion) return paramErr;
  TagContent content;
  for (int i = 0; i < 2; ++i) {
    // A failure in either record rejects the whole call, and the stored tag is left unchanged.
    if (!ContentText(inContent->content[i], &content.text[i])) return hmUnknownHelpType;
  }
  content.hotRect = inContent->absHotRect;
  // Replaces earlier content; a tag already on screen keeps its old text until it is shown again.
  s.tags[inControl] = content;
  EnsureTimer();
  return noErr;
}

OSStatus HMSetHelpTagsDisplayed(Boolean inDisplayTags) {
  State().displayed = inDisplayTags != 0;
  if (!inDisplayTags) HideTagWindow();
  return noErr;
}

Boolean HMAreHelpTagsDisplayed() { return State().displayed; }

OSStatus HMSetTagDelay(SInt32 inDelay) {
  if (inDelay < 0) return paramErr;
  State().delayMs = inDelay;
  return noErr;
}

OSStatus HMGetTagDelay(SInt32* outDelay) {
  if (outDelay == nullptr) return paramErr;
  *outDelay = State().delayMs;
  return noErr;
}

OSStatus HMHideTag() {
  HelpState& s = State();
  // Dismissal is set only when a tag was tracked, and it lasts until Poll sees another control
  // under the mouse.
  if (s.tagWindow != nullptr) s.dismissed = true;
  HideTagWindow();
  return noErr;
}

// These report nothing once the tag window has been disposed, even if the state still holds its
// pointer.
std::string MacHelpTesting::ShownTagText() { return TagWindowAlive() ? State().shown : std::string(); }

WindowRef MacHelpTesting::TagWindow() { return TagWindowAlive() ? State().tagWindow : nullptr; }
