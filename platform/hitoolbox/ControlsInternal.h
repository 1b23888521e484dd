// Private to platform/hitoolbox: the control record, the definitions of the control
// kinds and the drawing and tracking helpers they share.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/hitoolbox/Controls.h"
#include "platform/host/HostStyle.h"

namespace hitoolbox {

class ControlDef;

// Justifications (TextEdit's values).
enum : SInt16 { kJustDefault = 0, kJustCenter = 1, kJustRight = -1, kJustLeft = -2 };

}  // namespace hitoolbox

struct OpaqueControlRef {
  WindowRef window = nullptr;
  UInt32 windowSerial = 0;  // tells a window that went away from a new one at its address
  OpaqueControlRef* parent = nullptr;
  std::vector<OpaqueControlRef*> children;  // in embedding order
  std::unique_ptr<hitoolbox::ControlDef> def;

  Rect bounds{0, 0, 0, 0};
  SInt32 value = 0;
  SInt32 minimum = 0;
  SInt32 maximum = 0;
  SInt32 viewSize = 0;
  std::string title;  // Mac Roman

  bool visible = true;  // the control's own settings; ancestors may override them
  bool active = true;
  bool enabled = true;
  ControlPartCode hilite = kControlNoPart;

  SInt32 refCon = 0;
  ControlID id{0, 0};
  UInt32 commandID = 0;
  ControlActionUPP action = nullptr;
  ControlFontStyleRec font{};
  ControlSize size = kControlSizeNormal;
};

namespace hitoolbox {

// A kind of control: how it draws, which parts it has, how it follows the mouse and
// keys, and its data tags. The core keeps bounds, values, title and states.
class ControlDef {
 public:
  virtual ~ControlDef() = default;
  virtual OSType Kind() const = 0;

  // Draws the control. The port is the window's, with the origin at (0, 0), the clip
  // limited to the bounds, the text state set to the control's font and everything
  // restored afterwards.
  virtual void Draw(ControlRef c) = 0;
  // Containers hold embedded controls.
  virtual bool IsEmbedder() const { return false; }

  // The part under a point inside the bounds of an enabled, active, visible control.
  virtual ControlPartCode HitTest(ControlRef c, Point pt);
  // Follows the mouse from a mouse-down on a part. The default highlights the part
  // while the mouse is over it and answers it when the button goes up there (then Hit).
  virtual ControlPartCode Track(ControlRef c, Point start, ControlPartCode part, ControlActionUPP action);
  // A completed click on a part: auto-toggling kinds change their value here.
  virtual void Hit(ControlRef c, ControlPartCode part) { (void)c, (void)part; }

  virtual ControlPartCode Key(ControlRef c, SInt16 keyCode, SInt16 charCode, EventModifiers modifiers) {
    (void)c, (void)keyCode, (void)charCode, (void)modifiers;
    return kControlNoPart;
  }
  virtual bool SetCursor(ControlRef c, Point pt) { (void)c, (void)pt; return false; }

  // Keyboard focus: the part that gets it for a request (kControlFocusNextPart ...;
  // kControlFocusNoPart when the control does not take it or when it moves on).
  virtual ControlPartCode FocusPart(ControlRef c, ControlPartCode current, ControlFocusPart request) {
    (void)c, (void)current, (void)request;
    return kControlFocusNoPart;
  }
  // The focus part changed (kControlFocusNoPart: lost).
  virtual void FocusChanged(ControlRef c, ControlPartCode part) { (void)c, (void)part; }
  virtual void Idle(ControlRef c) { (void)c; }

  virtual OSErr SetData(ControlRef c, ControlPartCode part, ResType tag, Size size, const void* data);
  virtual OSErr GetData(ControlRef c, ControlPartCode part, ResType tag, Size bufferSize, void* buffer,
                        Size* actualSize);
  // Before a changed value is drawn (the popup button takes the item text as title).
  virtual void ValueChanged(ControlRef c) { (void)c; }
  virtual void BoundsChanged(ControlRef c) { (void)c; }
  virtual MenuRef Menu() const { return nullptr; }
  virtual void SetMenu(ControlRef c, MenuRef menu) { (void)c, (void)menu; }
};

// ---- Core services for the kinds ----

bool IsLive(ControlRef c);
bool EffectivelyVisible(ControlRef c);
bool EffectivelyActive(ControlRef c);
bool EffectivelyEnabled(ControlRef c);
// The control holds the window's keyboard focus; the part it holds it with.
ControlPartCode FocusedPart(ControlRef c);
// Stores a value within the minimum and maximum and redraws when it changed.
void StoreValue(ControlRef c, SInt32 value);
// Draws the control now (when visible) without touching the caller's port state.
void Redraw(ControlRef c);
void InvalidateControl(ControlRef c);
// Calls the action procedure (the control's own when action is null).
void CallAction(ControlRef c, ControlActionUPP action, ControlPartCode part);

// ---- Drawing helpers (within Draw) ----

// Sets the window's port with the origin at (0, 0) and the clip in place on the screen,
// and restores port, origin, clip, pen, colours and text state when it goes.
class StControlPort {
 public:
  explicit StControlPort(ControlRef c) : StControlPort(c->window) {}
  explicit StControlPort(WindowRef window);
  ~StControlPort();
  StControlPort(const StControlPort&) = delete;
  StControlPort& operator=(const StControlPort&) = delete;
  // Limits the clip to the rectangle as well.
  void ClipTo(const Rect& r);
  bool HasPort() const { return port_ != nullptr; }

 private:
  GrafPtr saved_ = nullptr;
  CGrafPtr port_ = nullptr;
  Point origin_{0, 0};
  RgnHandle clip_ = nullptr;
  PenState pen_{};
  RGBColor fore_{}, back_{};
  SInt16 font_ = 0, size_ = 0, mode_ = 0;
  Style face_ = 0;
};

host::StyleState StyleStateOf(ControlRef c);
// The current port's pixels and drawable area, for the host's drawing calls.
struct PixelTarget {
  host::HostRaster* raster = nullptr;
  std::vector<host::HostRect> clip;
  Point origin{0, 0};
  host::HostRect Pixels(const Rect& local) const;
  Rect Local(const host::HostRect& pixels) const;
};
// False when the port has no pixels.
bool GetPixelTarget(PixelTarget* out);
// A theme element over the local rectangle, within the port's clip.
void DrawElement(host::StyleElement element, const Rect& r, const host::StyleState& state);
// A group box frame with its top edge at the rectangle's top.
void DrawGroupFrame(const Rect& r, const host::StyleState& state, bool primary);
// Erases the rectangle with the port's background.
void EraseBehind(const Rect& r);
// The control's font (size and face from its font style and control size) in the port,
// and the text colour for its state.
void ApplyControlFont(ControlRef c);
void ApplyTextColor(ControlRef c, bool enabled);
// One line of text in the rectangle, vertically centred, with a justification (kJust...),
// shortened with an ellipsis when it does not fit.
void DrawTextLine(const std::string& text, const Rect& r, SInt16 justification);
// The same for Unicode text.
void DrawTextLine(const std::u16string& text, const Rect& r, SInt16 justification);
// Text broken into lines at returns and spaces to fit the width.
std::vector<std::string> WrapLines(const std::string& text, SInt16 width);
SInt16 LineHeight();
// The icon (or picture) content drawn into the rectangle, centred.
void DrawContent(const ControlButtonContentInfo& content, const Rect& r, bool enabled);
bool HasContent(const ControlButtonContentInfo& content);
RGBColor ToRGB(host::HostColor color);
std::string ToMacRoman(CFStringRef s);
CFStringRef ToCFString(const std::string& macRoman);

// ---- Tracking helpers ----

// The mouse in port coordinates (origin (0, 0)) while tracking; false when the button
// went up (then where is the release point). timeoutTicks > 0 answers true with the
// same place when nothing happened for that long.
bool NextTrackingPoint(Point* where, UInt32 timeoutTicks = 0);

// ---- Data of the kinds' tags ----

// Copies the value out for GetControlData (as much as fits; actualSize gets its size).
template <class T>
OSErr PutData(const T& value, Size bufferSize, void* buffer, Size* actualSize) {
  if (actualSize != nullptr) *actualSize = sizeof(T);
  if (buffer != nullptr) std::memcpy(buffer, &value, size_t(std::min<Size>(bufferSize, sizeof(T))));
  return noErr;
}

// Takes the value in for SetControlData; the size must be the value's.
template <class T>
OSErr TakeData(T& value, Size size, const void* data) {
  if (size != Size(sizeof(T))) return errDataSizeMismatch;
  std::memcpy(&value, data, sizeof(T));
  return noErr;
}

// Drawn as usable: enabled and active, ancestors included.
inline bool Usable(ControlRef c) { return EffectivelyEnabled(c) && EffectivelyActive(c); }

// ---- The kinds ----

std::unique_ptr<ControlDef> MakeRootDef();
std::unique_ptr<ControlDef> MakeUserPaneDef();
std::unique_ptr<ControlDef> MakePushButtonDef();
std::unique_ptr<ControlDef> MakeBevelButtonDef(ControlBevelButtonBehavior behavior, const ControlButtonContentInfo* content,
                                               MenuRef menu, ControlBevelButtonMenuBehavior menuBehavior,
                                               ControlBevelThickness thickness);
std::unique_ptr<ControlDef> MakeCheckBoxDef(bool autoToggle);
std::unique_ptr<ControlDef> MakeRadioButtonDef(bool autoToggle);
std::unique_ptr<ControlDef> MakeDisclosureTriangleDef(bool drawTitle, bool autoToggle);
std::unique_ptr<ControlDef> MakePopupButtonDef(MenuRef menu, SInt16 titleWidth, SInt16 titleJust, Style titleStyle);
std::unique_ptr<ControlDef> MakeEditTextDef(bool unicode, bool password, const std::string& text);
std::unique_ptr<ControlDef> MakeStaticTextDef(const std::string& text);
std::unique_ptr<ControlDef> MakeGroupBoxDef(bool primary);
std::unique_ptr<ControlDef> MakePlacardDef();
std::unique_ptr<ControlDef> MakeProgressBarDef(bool indeterminate);
std::unique_ptr<ControlDef> MakeLittleArrowsDef(SInt32 increment);
std::unique_ptr<ControlDef> MakeScrollBarDef(bool live);
std::unique_ptr<ControlDef> MakeSeparatorDef();
std::unique_ptr<ControlDef> MakeTabsDef(ControlTabSize size, std::vector<std::string> names, std::vector<bool> enabled);
std::unique_ptr<ControlDef> MakeIconDef(const ControlButtonContentInfo& content, bool dontTrack);
std::unique_ptr<ControlDef> MakeColorSwatchDef(const RGBColor& color);
std::unique_ptr<ControlDef> MakeClockDef(ControlClockType type, ControlClockFlags flags);

}  // namespace hitoolbox
