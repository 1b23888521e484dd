// Control kinds that step a value while held: scroll bars and little arrows.
#include <algorithm>
#include <cstring>

#include "platform/hitoolbox/ControlsInternal.h"
#include "platform/host/HostControlStyle.h"

namespace hitoolbox {

namespace {

// Ticks before a held arrow or page part repeats, and between repeats.
constexpr UInt32 kFirstRepeatTicks = 20;
constexpr UInt32 kRepeatTicks = 4;

// Passes the four edges of a Rect to HostRect in the order left, top, right, bottom, so host
// geometry calls see the same box as `bounds`.
host::HostRect Geometry(const Rect& r) { return host::HostRect{r.left, r.top, r.right, r.bottom}; }

// Follows a held part: acts at once, then again while the mouse stays on it. The part
// when the button went up over it, else kControlNoPart.
template <class Step, class PartAt>
ControlPartCode RepeatWhileHeld(ControlRef c, Point start, ControlPartCode part, Step step, PartAt partAt) {
  // The part is highlighted before the first step, so the first action runs with the part already
  // drawn pressed.
  HiliteControl(c, part);
  step();
  Point pt = start;
  bool inside = true;
  // The first wait passed to NextTrackingPoint is kFirstRepeatTicks; each later one is
  // kRepeatTicks, so the first repeat comes later than the ones after it.
  UInt32 wait = kFirstRepeatTicks;
  // Liveness is checked on every pass because `step` can run the action callback, which may
  // dispose of the control.
  while (IsLive(c) && NextTrackingPoint(&pt, wait)) {
    inside = partAt(pt) == part;
    // Moving off the part only removes the highlight and pauses stepping; the drag goes on, and
    // stepping resumes when the mouse comes back over the part.
    HiliteControl(c, inside ? part : kControlNoPart);
    if (inside) step();
    wait = kRepeatTicks;
  }
  // A control that died during tracking is not touched again, not even to remove its highlight.
  if (!IsLive(c)) return kControlNoPart;
  // Tests the point NextTrackingPoint last gave, which is where the button went up.
  inside = partAt(pt) == part;
  HiliteControl(c, kControlNoPart);
  return inside ? part : kControlNoPart;
}

// ---- Scroll bar ----

class ScrollBarDef : public ControlDef {
 public:
  // With `live_` set, the value follows the thumb during the drag and the action runs on each
  // change; otherwise the value is stored only once, at release.
  explicit ScrollBarDef(bool live) : live_(live) {}
  OSType Kind() const override { return kControlKindScrollBar; }

  void Draw(ControlRef c) override {
    PixelTarget target;
    if (!GetPixelTarget(&target)) return;
    host::ScrollBarPart pressed = host::ScrollBarPart::None;
    // Maps the highlighted control part onto the host's pressed part; any other hilite value draws
    // nothing pressed.
    switch (c->hilite) {
      case kControlUpButtonPart: pressed = host::ScrollBarPart::LineUp; break;
      case kControlDownButtonPart: pressed = host::ScrollBarPart::LineDown; break;
      case kControlPageUpPart: pressed = host::ScrollBarPart::PageUp; break;
      case kControlPageDownPart: pressed = host::ScrollBarPart::PageDown; break;
      case kControlIndicatorPart: pressed = host::ScrollBarPart::Thumb; break;
      default: break;
    }
    host::DrawScrollBar(*target.raster, target.clip, target.Pixels(c->bounds), Spec(c, c->value), StyleStateOf(c),
                        pressed);
  }

  ControlPartCode HitTest(ControlRef c, Point pt) override {
    switch (host::ScrollBarPartAt(Geometry(c->bounds), Spec(c, c->value), host::HostPoint{pt.h, pt.v})) {
      case host::ScrollBarPart::LineUp: return kControlUpButtonPart;
      case host::ScrollBarPart::LineDown: return kControlDownButtonPart;
      case host::ScrollBarPart::PageUp: return kControlPageUpPart;
      case host::ScrollBarPart::PageDown: return kControlPageDownPart;
      case host::ScrollBarPart::Thumb: return kControlIndicatorPart;
      case host::ScrollBarPart::None: break;
    }
    return kControlNoPart;
  }

  ControlPartCode Track(ControlRef c, Point start, ControlPartCode part, ControlActionUPP action) override {
    // Arrow and page parts repeat while held. The part test gives kControlNoPart outside `bounds`,
    // so dragging off the bar pauses stepping.
    if (part != kControlIndicatorPart) {
      return RepeatWhileHeld(
          c, start, part, [&] { CallAction(c, action, part); },
          [&](Point pt) { return PtInRect(pt, &c->bounds) ? HitTest(c, pt) : kControlNoPart; });
    }
    // The thumb keeps the place where it was grabbed under the mouse.
    const host::ScrollBarSpec spec = Spec(c, c->value);
    const host::HostRect thumb = host::ScrollBarPartRect(Geometry(c->bounds), spec, host::ScrollBarPart::Thumb);
    int trackStart = 0, span = 0;
    host::ScrollBarTrack(Geometry(c->bounds), spec, &trackStart, &span);
    // Offset of the click from the thumb's leading edge. Example: thumb.top 40 and a click at v 45
    // give grab 5; a later pt.v of 60 with trackStart 16 gives offset 60 - 16 - 5 = 39.
    const int grab = spec.horizontal ? start.h - thumb.left : start.v - thumb.top;
    auto valueAt = [&](Point pt) {
      const int offset = (spec.horizontal ? pt.h : pt.v) - trackStart - grab;
      return host::ScrollBarValueAt(Geometry(c->bounds), spec, offset);
    };
    HiliteControl(c, kControlIndicatorPart);
    Point pt = start;
    // The liveness test comes after each point because Follow may run the action, which can
    // dispose of the control.
    while (NextTrackingPoint(&pt)) {
      if (!IsLive(c)) return kControlNoPart;
      if (live_) Follow(c, valueAt(pt), action);
    }
    if (!IsLive(c)) return kControlNoPart;
    // The final value comes from the release point.
    const SInt32 last = valueAt(pt);
    if (live_) {
      Follow(c, last, action);
    } else {
      // When not live, the value is stored without calling the action, and only at release.
      StoreValue(c, last);
    }
    // Follow may have run the action, so the control is checked again before its highlight is
    // removed.
    if (IsLive(c)) HiliteControl(c, kControlNoPart);
    return kControlIndicatorPart;
  }

 private:
  static host::ScrollBarSpec Spec(ControlRef c, SInt32 value) {
    host::ScrollBarSpec spec;
    // A bar wider than it is tall is horizontal; a square bar is vertical.
    spec.horizontal = (c->bounds.right - c->bounds.left) > (c->bounds.bottom - c->bounds.top);
    spec.minimum = c->minimum;
    // A maximum below the minimum is raised to the minimum, which leaves a range of one value.
    spec.maximum = std::max(c->minimum, c->maximum);
    spec.value = value;
    spec.viewSize = c->viewSize;
    return spec;
  }

  // Unchanged values are skipped, so small mouse moves inside one value step do not call the
  // action.
  void Follow(ControlRef c, SInt32 value, ControlActionUPP action) {
    if (value == c->value) return;
    StoreValue(c, value);
    if (IsLive(c)) CallAction(c, action, kControlIndicatorPart);
  }

  bool live_;
};

// ---- Little arrows ----

class LittleArrowsDef : public ControlDef {
 public:
  // Amount added or subtracted per step; it can be replaced later through SetData.
  explicit LittleArrowsDef(SInt32 increment) : increment_(increment) {}
  OSType Kind() const override { return kControlKindLittleArrows; }

  void Draw(ControlRef c) override {
    EraseBehind(c->bounds);
    PixelTarget target;
    if (!GetPixelTarget(&target)) return;
    // The host expects 1 for the up arrow, 2 for the down arrow and 0 for neither.
    const int pressed = c->hilite == kControlUpButtonPart ? 1 : c->hilite == kControlDownButtonPart ? 2 : 0;
    host::DrawLittleArrows(*target.raster, target.clip, target.Pixels(c->bounds), StyleStateOf(c), pressed);
  }

  ControlPartCode HitTest(ControlRef c, Point pt) override {
    // The upper half is the up arrow and the rest is the down arrow. Example: with top 0 and
    // bottom 20, v below 10 is up, and v 10 or more is down.
    return pt.v < (c->bounds.top + c->bounds.bottom) / 2 ? kControlUpButtonPart : kControlDownButtonPart;
  }

  ControlPartCode Track(ControlRef c, Point start, ControlPartCode part, ControlActionUPP action) override {
    auto step = [&] {
      // The sum is done in SInt64 so that a value near either limit, or a negated increment, does
      // not overflow before the clamp to minimum..maximum.
      const SInt64 next = SInt64(c->value) + (part == kControlUpButtonPart ? increment_ : -SInt64(increment_));
      StoreValue(c, SInt32(std::clamp<SInt64>(next, c->minimum, c->maximum)));
      // The action runs only if storing the value left the control alive.
      if (IsLive(c)) CallAction(c, action, part);
    };
    return RepeatWhileHeld(c, start, part, step,
                           [&](Point pt) { return PtInRect(pt, &c->bounds) ? HitTest(c, pt) : kControlNoPart; });
  }

  OSErr SetData(ControlRef, ControlPartCode, ResType tag, Size size, const void* data) override {
    if (tag != kControlLittleArrowsIncrementValueTag) return errDataNotSupported;
    // Only an exact SInt32 size is accepted; the control is not redrawn afterwards.
    if (size != Size(sizeof(SInt32))) return errDataSizeMismatch;
    std::memcpy(&increment_, data, sizeof increment_);
    return noErr;
  }
  OSErr GetData(ControlRef, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actualSize) override {
    if (tag != kControlLittleArrowsIncrementValueTag) return errDataNotSupported;
    if (actualSize != nullptr) *actualSize = sizeof(SInt32);
    // Reports the full SInt32 size but copies no more than `bufferSize` bytes; a null buffer only
    // queries the size.
    if (buffer != nullptr) std::memcpy(buffer, &increment_, size_t(std::min<Size>(bufferSize, sizeof(SInt32))));
    return noErr;
  }

 private:
  SInt32 increment_;
};

}  // namespace

std::unique_ptr<ControlDef> MakeScrollBarDef(bool live) { return std::make_unique<ScrollBarDef>(live); }
std::unique_ptr<ControlDef> MakeLittleArrowsDef(SInt32 increment) {
  return std::make_unique<LittleArrowsDef>(increment);
}

}  // namespace hitoolbox
