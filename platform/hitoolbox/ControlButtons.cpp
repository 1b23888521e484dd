// Control kinds that are clicked: containers, push, bevel, check box, radio and pop-up
// buttons, disclosure triangles, icons and colour swatches.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hitoolbox/ColorPicker.h"
#include "platform/hitoolbox/ControlsInternal.h"
#include "platform/hitoolbox/Icons.h"
#include "platform/hitoolbox/PopUpMenus.h"
#include "platform/host/HostControlStyle.h"

namespace hitoolbox {

namespace {

// LocalToGlobal works from the current port's origin, so the result is right only while the
// control's window port is the current one.
Point GlobalOf(Point local) {
  LocalToGlobal(&local);
  return local;
}

// Value-returning form of InsetRect, where positive amounts shrink the rect. For example, Inset of
// {top 0, left 0, bottom 20, right 100} by 6, 0 gives left 6 and right 94.
Rect Inset(Rect r, SInt16 dh, SInt16 dv) {
  InsetRect(&r, dh, dv);
  return r;
}

// ---- Containers ----

class RootDef : public ControlDef {
 public:
  // The root embedder draws nothing and answers kControlNoPart for every point, so it only holds
  // other controls.
  OSType Kind() const override { return kControlKindRoot; }
  void Draw(ControlRef) override {}
  bool IsEmbedder() const override { return true; }
  ControlPartCode HitTest(ControlRef, Point) override { return kControlNoPart; }
};

class UserPaneDef : public RootDef {
 public:
  // Behaves exactly as the root and differs only in the kind it reports.
  OSType Kind() const override { return kControlKindUserPane; }
};

// ---- Push button ----

class PushButtonDef : public ControlDef {
 public:
  OSType Kind() const override { return kControlKindPushButton; }

  // Drawn pressed only while the button part is hilited. The title is centred 6 pixels in from
  // each side.
  void Draw(ControlRef c) override {
    host::StyleState state = StyleStateOf(c);
    state.isDefault = isDefault_;
    state.pressed = c->hilite == kControlButtonPart;
    DrawElement(host::StyleElement::PushButton, c->bounds, state);
    ApplyTextColor(c, Usable(c));
    DrawTextLine(c->title, Inset(c->bounds, 6, 0), kJustCenter);
  }

  // Only the default-button flag is accepted, and other tags give errDataNotSupported. If TakeData
  // fails, the flag and the drawing stay as they were.
  OSErr SetData(ControlRef c, ControlPartCode, ResType tag, Size size, const void* data) override {
    if (tag != kControlPushButtonDefaultTag) return errDataNotSupported;
    Boolean value = false;
    if (OSErr err = TakeData(value, size, data)) return err;
    isDefault_ = value != 0;
    Redraw(c);
    return noErr;
  }
  OSErr GetData(ControlRef, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actualSize) override {
    if (tag != kControlPushButtonDefaultTag) return errDataNotSupported;
    return PutData(Boolean(isDefault_), bufferSize, buffer, actualSize);
  }

 private:
  // Changed only through kControlPushButtonDefaultTag and passed to the style as isDefault.
  bool isDefault_ = false;
};

// ---- Bevel button ----

class BevelButtonDef : public ControlDef {
 public:
  // The menu is taken as is and disposed of in the destructor, so the control owns it. Content is
  // copied when given and otherwise stays zeroed, which HasContent sees as none.
  BevelButtonDef(ControlBevelButtonBehavior behavior, const ControlButtonContentInfo* content, MenuRef menu,
                 ControlBevelButtonMenuBehavior menuBehavior)
      : behavior_(behavior), menu_(menu), multiValueMenu_(menuBehavior == kControlBehaviorMultiValueMenu) {
    if (content != nullptr) content_ = *content;
  }
  ~BevelButtonDef() override {
    if (menu_ != nullptr) DisposeMenu(menu_);
  }

  OSType Kind() const override { return kControlKindBevelButton; }

  // Pushbutton behaviour always draws value 0, so only toggling or sticky buttons look set. A menu
  // reserves 12 pixels on the right for its arrow.
  void Draw(ControlRef c) override {
    host::StyleState state = StyleStateOf(c);
    state.pressed = c->hilite != kControlNoPart;
    state.value = behavior_ == kControlBehaviorPushbutton ? 0 : c->value;
    DrawElement(host::StyleElement::BevelButton, c->bounds, state);
    Rect area = Inset(c->bounds, 4, 3);
    ApplyTextColor(c, Usable(c));
    if (menu_ != nullptr) {
      // A small triangle pointing down marks the menu.
      const SInt16 mid = SInt16((c->bounds.top + c->bounds.bottom) / 2);
      const SInt16 right = SInt16(c->bounds.right - 6);
      // Each of the four rows is one pixel shorter at both ends. Row 0 runs from right-6 to right
      // and row 3 is the single pixel right-3, making a downward point.
      for (SInt16 row = 0; row < 4; ++row) {
        MoveTo(SInt16(right - 6 + row), SInt16(mid - 1 + row));
        LineTo(SInt16(right - row), SInt16(mid - 1 + row));
      }
      area.right = SInt16(area.right - 12);
    }
    const bool hasContent = HasContent(content_);
    // With both content and title, the content gets a square on the left of at most 16 pixels
    // (height 20 gives 16). The title follows 4 pixels later, and centred alignment is drawn as
    // left.
    if (hasContent && !c->title.empty()) {
      const SInt16 side = SInt16(std::min(16, area.bottom - area.top));
      Rect icon{area.top, area.left, area.bottom, SInt16(area.left + side)};
      DrawContent(content_, icon, Usable(c));
      area.left = SInt16(icon.right + 4);
      DrawTextLine(c->title, area, textAlign_ == kJustCenter ? SInt16(kJustLeft) : textAlign_);
    } else if (hasContent) {
      DrawContent(content_, area, Usable(c));
    } else {
      DrawTextLine(c->title, area, textAlign_);
    }
  }

  // With a menu, every click is the menu part. Clicks then never reach the button part, and Hit
  // never toggles such a button.
  ControlPartCode HitTest(ControlRef, Point) override {
    return menu_ != nullptr ? kControlMenuPart : kControlButtonPart;
  }

  // The menu pops up at the button's bottom-left in global coordinates. IsLive is checked after
  // the menu closes, before the control is touched again. Only the low 16 bits of the result, the
  // item, are used, and 0 means nothing was chosen.
  ControlPartCode Track(ControlRef c, Point start, ControlPartCode part, ControlActionUPP action) override {
    if (part != kControlMenuPart) return ControlDef::Track(c, start, part, action);
    HiliteControl(c, kControlMenuPart);
    const Point at = GlobalOf(Point{c->bounds.bottom, c->bounds.left});
    const SInt32 choice = PopUpMenuSelect(menu_, at.v, at.h, multiValueMenu_ ? menuValue_ : 0);
    if (IsLive(c)) HiliteControl(c, kControlNoPart);
    const SInt16 item = SInt16(choice & 0xFFFF);
    if (item == 0 || !IsLive(c)) return kControlNoPart;
    menuValue_ = item;
    // In multi-value mode the menu opens with the last choice marked, and afterwards only the
    // chosen item keeps its check.
    if (multiValueMenu_) {
      for (MenuItemIndex i = 1; i <= CountMenuItems(menu_); ++i) CheckMenuItem(menu_, i, i == MenuItemIndex(item));
    }
    return kControlMenuPart;
  }

  // Toggles flips the value between 0 and 1, and sticky sets 1 and never clears it here.
  // Pushbutton behaviour leaves the value alone.
  void Hit(ControlRef c, ControlPartCode part) override {
    if (part != kControlButtonPart) return;
    if (behavior_ == kControlBehaviorToggles) StoreValue(c, c->value != 0 ? 0 : 1);
    if (behavior_ == kControlBehaviorSticky) StoreValue(c, 1);
  }

  // The menu handle goes through SetMenu, which takes ownership and redraws by itself, so that
  // case returns before the shared redraw.
  OSErr SetData(ControlRef c, ControlPartCode, ResType tag, Size size, const void* data) override {
    OSErr err = noErr;
    switch (tag) {
      case kControlBevelButtonContentTag:
        err = TakeData(content_, size, data);
        break;
      case kControlBevelButtonTextAlignTag:
        err = TakeData(textAlign_, size, data);
        break;
      case kControlBevelButtonMenuValueTag:
        err = TakeData(menuValue_, size, data);
        break;
      case kControlBevelButtonMenuHandleTag: {
        MenuRef menu = nullptr;
        if ((err = TakeData(menu, size, data)) == noErr) SetMenu(c, menu);
        return err;
      }
      default:
        return errDataNotSupported;
    }
    if (err == noErr) Redraw(c);
    return err;
  }

  OSErr GetData(ControlRef, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actualSize) override {
    switch (tag) {
      case kControlBevelButtonContentTag: return PutData(content_, bufferSize, buffer, actualSize);
      case kControlBevelButtonTextAlignTag: return PutData(textAlign_, bufferSize, buffer, actualSize);
      case kControlBevelButtonMenuValueTag: return PutData(menuValue_, bufferSize, buffer, actualSize);
      case kControlBevelButtonMenuHandleTag: return PutData(menu_, bufferSize, buffer, actualSize);
      default: return errDataNotSupported;
    }
  }

  MenuRef Menu() const override { return menu_; }
  // Passing the current menu again does nothing, so that menu is not disposed of while still in
  // use. A different menu disposes of the old one first.
  void SetMenu(ControlRef c, MenuRef menu) override {
    if (menu == menu_) return;
    if (menu_ != nullptr) DisposeMenu(menu_);
    menu_ = menu;
    Redraw(c);
  }

 private:
  ControlBevelButtonBehavior behavior_;
  ControlButtonContentInfo content_{};
  MenuRef menu_;
  bool multiValueMenu_;
  // Last chosen item, counted from 1, and 0 before any choice.
  SInt16 menuValue_ = 0;
  SInt16 textAlign_ = kJustCenter;
};

// ---- Check box, radio button, disclosure triangle ----

class BoxButtonDef : public ControlDef {
 public:
  enum class Shape { CheckBox, Radio, Triangle };
  // One definition serves three shapes. autoToggle decides whether Hit changes the value, and
  // drawTitle whether the title is drawn beside the box.
  BoxButtonDef(Shape shape, bool autoToggle, bool drawTitle)
      : shape_(shape), autoToggle_(autoToggle), drawTitle_(drawTitle) {}

  OSType Kind() const override {
    switch (shape_) {
      case Shape::CheckBox: return kControlKindCheckBox;
      case Shape::Radio: return kControlKindRadioButton;
      case Shape::Triangle: return kControlKindDisclosureTriangle;
    }
    return 0;
  }

  // Focus is never drawn for these shapes. The title starts 4 pixels right of the indicator box
  // and runs to the control's right edge.
  void Draw(ControlRef c) override {
    const Rect box = BoxRect(c);
    host::StyleState state = StyleStateOf(c);
    state.pressed = c->hilite != kControlNoPart;
    state.focused = false;
    const host::StyleElement element = shape_ == Shape::CheckBox ? host::StyleElement::CheckBox
                                       : shape_ == Shape::Radio  ? host::StyleElement::RadioButton
                                                                 : host::StyleElement::DisclosureTriangle;
    DrawElement(element, box, state);
    if (!drawTitle_ || c->title.empty()) return;
    ApplyTextColor(c, Usable(c));
    DrawTextLine(c->title, Rect{c->bounds.top, SInt16(box.right + 4), c->bounds.bottom, c->bounds.right}, kJustLeft);
  }

  ControlPartCode HitTest(ControlRef, Point) override {
    switch (shape_) {
      case Shape::CheckBox: return kControlCheckBoxPart;
      case Shape::Radio: return kControlRadioButtonPart;
      case Shape::Triangle: return kControlTrianglePart;
    }
    return kControlNoPart;
  }

  // Radio buttons only turn themselves on. Check boxes and triangles flip, and any nonzero value,
  // 2 for instance, becomes 0. The triangle first keeps its old value in lastValue_.
  void Hit(ControlRef c, ControlPartCode) override {
    if (!autoToggle_) return;
    if (shape_ == Shape::Radio) {
      StoreValue(c, 1);
    } else {
      if (shape_ == Shape::Triangle) lastValue_ = SInt16(c->value);
      StoreValue(c, c->value == 0 ? 1 : 0);
    }
  }

  // Only the triangle has data: the value it had before its last auto-toggle, which can be read
  // and set.
  OSErr GetData(ControlRef, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actualSize) override {
    if (shape_ != Shape::Triangle || tag != kControlDisclosureTriangleLastValueTag) return errDataNotSupported;
    return PutData(lastValue_, bufferSize, buffer, actualSize);
  }
  OSErr SetData(ControlRef, ControlPartCode, ResType tag, Size size, const void* data) override {
    if (shape_ != Shape::Triangle || tag != kControlDisclosureTriangleLastValueTag) return errDataNotSupported;
    return TakeData(lastValue_, size, data);
  }

 private:
  // The side comes from the style metric, while triangles use a fixed 10 or 12. Other shapes are
  // cut to three quarters at small or mini size, then clamped to the control height and centred
  // vertically, 1 pixel in from the left. For example, metric 16, small size and height 14 give
  // side 12 and a top 1 pixel down.
  Rect BoxRect(ControlRef c) const {
    const bool small = c->size == kControlSizeSmall || c->size == kControlSizeMini;
    int side = shape_ == Shape::Triangle    ? (small ? 10 : 12)
               : shape_ == Shape::Radio     ? host::GetStyleMetric(host::StyleMetric::RadioIndicatorSize)
                                            : host::GetStyleMetric(host::StyleMetric::IndicatorSize);
    if (small && shape_ != Shape::Triangle) side = side * 3 / 4;
    side = std::max(0, std::min(side, c->bounds.bottom - c->bounds.top));
    const int top = c->bounds.top + ((c->bounds.bottom - c->bounds.top) - side) / 2;
    const int left = c->bounds.left + 1;
    return Rect{SInt16(top), SInt16(left), SInt16(top + side), SInt16(left + side)};
  }

  Shape shape_;
  bool autoToggle_;
  bool drawTitle_;
  SInt16 lastValue_ = 0;
};

// ---- Pop-up button ----

class PopupButtonDef : public ControlDef {
 public:
  // A negative title width counts as 0, which leaves no title area. The menu is owned and disposed
  // of in the destructor.
  PopupButtonDef(MenuRef menu, SInt16 titleWidth, SInt16 titleJust, Style titleStyle)
      : menu_(menu), titleWidth_(std::max<SInt16>(0, titleWidth)), titleJust_(titleJust), titleStyle_(titleStyle) {}
  ~PopupButtonDef() override {
    if (menu_ != nullptr) DisposeMenu(menu_);
  }

  OSType Kind() const override { return kControlKindPopupButton; }

  // The title is drawn only when a title area exists. It uses titleStyle_ and is right-justified
  // when the justification is the default, and the control font is then restored. If
  // GetPixelTarget fails, the button and item text are skipped, though the title may already be
  // drawn.
  void Draw(ControlRef c) override {
    const bool usable = Usable(c);
    const Rect button = ButtonRect(c);
    if (button.left > c->bounds.left && !c->title.empty()) {
      ApplyTextColor(c, usable);
      TextFace(titleStyle_);
      DrawTextLine(c->title, Rect{c->bounds.top, c->bounds.left, c->bounds.bottom, SInt16(button.left - 4)},
                   titleJust_ == kJustDefault ? SInt16(kJustRight) : titleJust_);
      ApplyControlFont(c);
    }
    PixelTarget target;
    if (!GetPixelTarget(&target)) return;
    host::StyleState state = StyleStateOf(c);
    state.pressed = c->hilite == kControlMenuPart;
    host::DrawPopupButton(*target.raster, target.clip, target.Pixels(button), state);
    // The item's text as it was given, Unicode where it was set so.
    std::u16string text;
    CFStringRef itemText = nullptr;
    // The shown text is the menu item at the current value. It stays empty when there is no menu
    // or the value lies outside 1 to the item count.
    if (menu_ != nullptr && c->value >= 1 && c->value <= CountMenuItems(menu_) &&
        CopyMenuItemTextAsCFString(menu_, MenuItemIndex(c->value), &itemText) == noErr && itemText != nullptr) {
      std::vector<UniChar> units(size_t(CFStringGetLength(itemText)));
      CFStringGetCharacters(itemText, CFRange{0, CFIndex(units.size())}, units.data());
      text.assign(units.begin(), units.end());
      CFRelease(itemText);
    }
    ApplyTextColor(c, usable);
    // The host computes the text box from the button in pixel space, and Local turns it back into
    // port coordinates before a 2-pixel inset on each side.
    const Rect textRect = target.Local(host::PopupButtonTextRect(target.Pixels(button)));
    DrawTextLine(text, Inset(textRect, 2, 0), kJustLeft);
  }

  // Only the button answers clicks, and the title area gives kControlNoPart.
  ControlPartCode HitTest(ControlRef c, Point pt) override {
    const Rect button = ButtonRect(c);
    return PtInRect(pt, &button) ? kControlMenuPart : kControlNoPart;
  }

  // The menu opens at the button's top-left with the current value marked. If the control is gone
  // when the menu closes, this returns at once without unhiliting or storing a value.
  ControlPartCode Track(ControlRef c, Point, ControlPartCode, ControlActionUPP) override {
    if (menu_ == nullptr) return kControlNoPart;
    HiliteControl(c, kControlMenuPart);
    const Rect button = ButtonRect(c);
    const Point at = GlobalOf(Point{button.top, button.left});
    const SInt32 choice = PopUpMenuSelect(menu_, at.v, at.h, SInt16(c->value));
    if (!IsLive(c)) return kControlNoPart;
    HiliteControl(c, kControlNoPart);
    const SInt16 item = SInt16(choice & 0xFFFF);
    if (item == 0) return kControlNoPart;
    StoreValue(c, item);
    return kControlMenuPart;
  }

  // A menu ID is looked up with GetMenu, giving resNotFound when there is none. The menu found is
  // then owned and disposed of just like a handle given directly.
  OSErr SetData(ControlRef c, ControlPartCode, ResType tag, Size size, const void* data) override {
    if (tag == kControlPopupButtonMenuHandleTag) {
      MenuRef menu = nullptr;
      if (OSErr err = TakeData(menu, size, data)) return err;
      SetMenu(c, menu);
      return noErr;
    }
    if (tag == kControlPopupButtonMenuIDTag) {
      SInt16 id = 0;
      if (OSErr err = TakeData(id, size, data)) return err;
      MenuRef menu = GetMenu(id);
      if (menu == nullptr) return resNotFound;
      SetMenu(c, menu);
      return noErr;
    }
    return errDataNotSupported;
  }

  OSErr GetData(ControlRef, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actualSize) override {
    if (tag == kControlPopupButtonMenuHandleTag) return PutData(menu_, bufferSize, buffer, actualSize);
    if (tag == kControlPopupButtonMenuIDTag) {
      return PutData(SInt16(menu_ != nullptr ? GetMenuID(menu_) : 0), bufferSize, buffer, actualSize);
    }
    return errDataNotSupported;
  }

  MenuRef Menu() const override { return menu_; }
  // The range is recomputed even for the same menu: the maximum becomes the item count (never
  // below the minimum) and the value is clamped into range. For example, minimum 1, value 7 and a
  // 5-item menu give maximum 5 and value 5. With no menu, the maximum equals the minimum.
  void SetMenu(ControlRef c, MenuRef menu) override {
    if (menu != menu_) {
      if (menu_ != nullptr) DisposeMenu(menu_);
      menu_ = menu;
    }
    c->maximum = menu_ != nullptr ? std::max<SInt32>(c->minimum, CountMenuItems(menu_)) : c->minimum;
    c->value = std::max(c->minimum, std::min(c->value, c->maximum));
    Redraw(c);
  }

 private:
  // The title area is titleWidth_ plus a 4-pixel gap, never past the right edge. For example, left
  // 10 and width 60 start the button at 74.
  Rect ButtonRect(ControlRef c) const {
    Rect r = c->bounds;
    if (titleWidth_ > 0) r.left = SInt16(std::min<int>(r.right, r.left + titleWidth_ + 4));
    return r;
  }

  MenuRef menu_;
  SInt16 titleWidth_;
  SInt16 titleJust_;
  Style titleStyle_;
};

// ---- Icon ----

class IconDef : public ControlDef {
 public:
  // An IconRef in the content is acquired here and released in the destructor, so the control
  // holds its own reference. Copying is deleted so these calls stay paired.
  IconDef(const ControlButtonContentInfo& content, bool dontTrack) : content_(content), dontTrack_(dontTrack) {
    Retain(content_);
  }
  ~IconDef() override { Release(content_); }
  IconDef(const IconDef&) = delete;
  IconDef& operator=(const IconDef&) = delete;
  OSType Kind() const override { return kControlKindIcon; }

  // Erases first because the content need not cover the bounds. A hilited icon part adds a frame
  // in the style's dark colour.
  void Draw(ControlRef c) override {
    EraseBehind(c->bounds);
    DrawContent(content_, c->bounds, Usable(c));
    if (c->hilite == kControlIconPart) {
      // Pressed: framed.
      const RGBColor frame = ToRGB(host::GetStyleColor(host::StyleColor::Dark));
      RGBForeColor(&frame);
      FrameRect(&c->bounds);
    }
  }
  ControlPartCode HitTest(ControlRef, Point) override { return kControlIconPart; }
  // With dontTrack, the click counts at once and there is no tracking loop.
  ControlPartCode Track(ControlRef c, Point start, ControlPartCode part, ControlActionUPP action) override {
    return dontTrack_ ? part : ControlDef::Track(c, start, part, action);
  }

  // The new content is retained before the old is released, so setting the same IconRef again
  // never drops its count to zero in between.
  OSErr SetData(ControlRef c, ControlPartCode, ResType tag, Size size, const void* data) override {
    if (tag != kControlIconContentTag) return errDataNotSupported;
    const ControlButtonContentInfo previous = content_;
    if (OSErr err = TakeData(content_, size, data)) return err;
    Retain(content_);
    Release(previous);
    Redraw(c);
    return noErr;
  }
  OSErr GetData(ControlRef, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actualSize) override {
    if (tag != kControlIconContentTag) return errDataNotSupported;
    return PutData(content_, bufferSize, buffer, actualSize);
  }

 private:
  static void Retain(const ControlButtonContentInfo& content) {
    if (content.contentType == kControlContentIconRef && content.u.iconRef != nullptr) AcquireIconRef(content.u.iconRef);
  }
  static void Release(const ControlButtonContentInfo& content) {
    if (content.contentType == kControlContentIconRef && content.u.iconRef != nullptr) ReleaseIconRef(content.u.iconRef);
  }

  ControlButtonContentInfo content_;
  bool dontTrack_;
};

// ---- Colour swatch ----

class ColorSwatchDef : public ControlDef {
 public:
  explicit ColorSwatchDef(const RGBColor& color) : color_(color) {}
  OSType Kind() const override { return kControlKindColorSwatch; }

  // The well sits 5 pixels inside the bevel, framed in the dark style colour and filled with the
  // colour inside the frame. Only the bevel is drawn when the control is 10 pixels or less across
  // either way.
  void Draw(ControlRef c) override {
    host::StyleState state = StyleStateOf(c);
    state.pressed = c->hilite == kControlButtonPart;
    DrawElement(host::StyleElement::BevelButton, c->bounds, state);
    Rect well = Inset(c->bounds, 5, 5);
    if (EmptyRect(&well)) return;
    const RGBColor frame = ToRGB(host::GetStyleColor(host::StyleColor::Dark));
    RGBForeColor(&frame);
    FrameRect(&well);
    InsetRect(&well, 1, 1);
    RGBColor fill = color_;
    // An unusable swatch averages each channel with 0xFFFF, so black 0 becomes 0x7FFF.
    if (!Usable(c)) {
      // Dimmed towards the background.
      fill = RGBColor{UInt16((fill.red + 0xFFFF) / 2), UInt16((fill.green + 0xFFFF) / 2), UInt16((fill.blue + 0xFFFF) / 2)};
    }
    RGBForeColor(&fill);
    PaintRect(&well);
  }

  // Any click runs the chooser at its default place, starting from the current colour. The colour
  // changes only if the user accepts and the control still exists afterwards, and the control
  // value is left alone.
  void Hit(ControlRef c, ControlPartCode) override {
    RGBColor chosen;
    const Point where{-1, -1};
    if (GetColor(where, nullptr, &color_, &chosen) && IsLive(c)) {
      color_ = chosen;
      Redraw(c);
    }
  }

  OSErr SetData(ControlRef c, ControlPartCode, ResType tag, Size size, const void* data) override {
    if (tag != kControlColorSwatchColorTag) return errDataNotSupported;
    if (OSErr err = TakeData(color_, size, data)) return err;
    Redraw(c);
    return noErr;
  }
  OSErr GetData(ControlRef, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actualSize) override {
    if (tag != kControlColorSwatchColorTag) return errDataNotSupported;
    return PutData(color_, bufferSize, buffer, actualSize);
  }

 private:
  RGBColor color_;
};

}  // namespace

// Each factory returns a new definition that the caller owns.
std::unique_ptr<ControlDef> MakeRootDef() { return std::make_unique<RootDef>(); }
std::unique_ptr<ControlDef> MakeUserPaneDef() { return std::make_unique<UserPaneDef>(); }
std::unique_ptr<ControlDef> MakePushButtonDef() { return std::make_unique<PushButtonDef>(); }

std::unique_ptr<ControlDef> MakeBevelButtonDef(ControlBevelButtonBehavior behavior, const ControlButtonContentInfo* content,
                                               MenuRef menu, ControlBevelButtonMenuBehavior menuBehavior,
                                               ControlBevelThickness) {
  return std::make_unique<BevelButtonDef>(behavior, content, menu, menuBehavior);
}

std::unique_ptr<ControlDef> MakeCheckBoxDef(bool autoToggle) {
  return std::make_unique<BoxButtonDef>(BoxButtonDef::Shape::CheckBox, autoToggle, true);
}

std::unique_ptr<ControlDef> MakeRadioButtonDef(bool autoToggle) {
  return std::make_unique<BoxButtonDef>(BoxButtonDef::Shape::Radio, autoToggle, true);
}

// drawTitle comes first here but after autoToggle in the constructor, so the arguments are swapped
// on purpose.
std::unique_ptr<ControlDef> MakeDisclosureTriangleDef(bool drawTitle, bool autoToggle) {
  return std::make_unique<BoxButtonDef>(BoxButtonDef::Shape::Triangle, autoToggle, drawTitle);
}

std::unique_ptr<ControlDef> MakePopupButtonDef(MenuRef menu, SInt16 titleWidth, SInt16 titleJust, Style titleStyle) {
  return std::make_unique<PopupButtonDef>(menu, titleWidth, titleJust, titleStyle);
}

std::unique_ptr<ControlDef> MakeIconDef(const ControlButtonContentInfo& content, bool dontTrack) {
  return std::make_unique<IconDef>(content, dontTrack);
}

std::unique_ptr<ControlDef> MakeColorSwatchDef(const RGBColor& color) {
  return std::make_unique<ColorSwatchDef>(color);
}

}  // namespace hitoolbox
