// Control kinds that frame, show or keep a value: group boxes, placards, separators,
// progress bars, tabs and clocks.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/hitoolbox/ControlsInternal.h"
#include "platform/host/HostControlStyle.h"
#include "platform/toolbox/Timing.h"

namespace hitoolbox {

namespace {

// ---- Group box ----

class GroupBoxDef : public ControlDef {
 public:
  // primary_ is passed to the host group frame to choose between its two frame styles.
  explicit GroupBoxDef(bool primary) : primary_(primary) {}
  OSType Kind() const override { return kControlKindGroupBox; }
  bool IsEmbedder() const override { return true; }
  // Group boxes only frame and hold embedded controls, so clicks never land on a part.
  ControlPartCode HitTest(ControlRef, Point) override { return kControlNoPart; }

  void Draw(ControlRef c) override {
    EraseBehind(c->bounds);
    Rect frame = c->bounds;
    const Rect title = TitleRect(c);
    // With a title, the frame's top edge moves down to the title's vertical middle so the line
    // runs through the text. EraseRect on the title rectangle then cuts the gap in it.
    if (!c->title.empty()) frame.top = SInt16((title.top + title.bottom) / 2);
    DrawGroupFrame(frame, StyleStateOf(c), primary_);
    if (c->title.empty()) return;
    EraseRect(&title);
    ApplyTextColor(c, Usable(c));
    // The text starts 2 px inside the erased gap.
    DrawTextLine(c->title, Rect{title.top, SInt16(title.left + 2), title.bottom, title.right}, kJustLeft);
  }

  // Only the title rectangle can be read. The port and control font are set up so TitleRect
  // measures with the same font as drawing, and StControlPort restores both on return.
  OSErr GetData(ControlRef c, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actualSize) override {
    if (tag != kControlGroupBoxTitleRectTag) return errDataNotSupported;
    StControlPort port(c);
    ApplyControlFont(c);
    return PutData(TitleRect(c), bufferSize, buffer, actualSize);
  }

 private:
  // Measures with whatever font is current in the port. The title begins 8 px in, is one line high
  // and is 4 px wider than the text, but ends no later than 8 px from the right edge. For example,
  // with bounds 0 to 100 and a title 50 px wide, it spans 8 to 62.
  static Rect TitleRect(ControlRef c) {
    const SInt16 width = TextWidth(c->title.data(), 0, SInt16(std::min<size_t>(c->title.size(), 255)));
    const SInt16 left = SInt16(c->bounds.left + 8);
    return Rect{c->bounds.top, left, SInt16(c->bounds.top + LineHeight()),
                SInt16(std::min<int>(c->bounds.right - 8, left + width + 4))};
  }

  bool primary_;
};

// ---- Placard and separator ----

class PlacardDef : public ControlDef {
 public:
  // A placard embeds other controls but has no parts of its own to hit.
  OSType Kind() const override { return kControlKindPlacard; }
  bool IsEmbedder() const override { return true; }
  ControlPartCode HitTest(ControlRef, Point) override { return kControlNoPart; }
  void Draw(ControlRef c) override {
    EraseBehind(c->bounds);
    DrawElement(host::StyleElement::Placard, c->bounds, StyleStateOf(c));
  }
};

class SeparatorDef : public ControlDef {
 public:
  OSType Kind() const override { return kControlKindSeparator; }
  ControlPartCode HitTest(ControlRef, Point) override { return kControlNoPart; }
  void Draw(ControlRef c) override {
    EraseBehind(c->bounds);
    PixelTarget target;
    if (GetPixelTarget(&target)) {
      // Drawn by the host style directly rather than through DrawElement.
      host::DrawSeparatorLine(*target.raster, target.clip, target.Pixels(c->bounds), StyleStateOf(c));
    }
  }
};

// ---- Progress bar ----

class ProgressBarDef : public ControlDef {
 public:
  // indeterminate_ chooses between the animated busy bar and a percentage bar, and SetData can
  // change it later.
  explicit ProgressBarDef(bool indeterminate) : indeterminate_(indeterminate) {}
  OSType Kind() const override { return kControlKindProgressBar; }
  ControlPartCode HitTest(ControlRef, Point) override { return kControlNoPart; }

  void Draw(ControlRef c) override {
    EraseBehind(c->bounds);
    host::StyleState state = StyleStateOf(c);
    if (indeterminate_) {
      PixelTarget target;
      if (GetPixelTarget(&target)) {
        host::DrawBusyBar(*target.raster, target.clip, target.Pixels(c->bounds), state, phase_);
      }
      return;
    }
    // The range is 64-bit so maximum minus minimum cannot overflow. For example, min 0, max 200
    // and value 50 give 25 percent; an empty or inverted range gives 0.
    const SInt64 range = SInt64(c->maximum) - c->minimum;
    state.value = range > 0 ? int((SInt64(c->value) - c->minimum) * 100 / range) : 0;
    DrawElement(host::StyleElement::ProgressBar, c->bounds, state);
  }

  // Steps the busy bar only when it is indeterminate, animating and active, by 2 phase units at
  // most once every 3 ticks. Unsigned subtraction keeps the tick comparison working when TickCount
  // wraps.
  void Idle(ControlRef c) override {
    if (!indeterminate_ || !animating_ || !EffectivelyActive(c)) return;
    const UInt32 now = TickCount();
    if (now - lastStep_ < 3) return;
    lastStep_ = now;
    phase_ += 2;
    Redraw(c);
  }

  OSErr SetData(ControlRef c, ControlPartCode, ResType tag, Size size, const void* data) override {
    Boolean value = false;
    if (tag != kControlProgressBarIndeterminateTag && tag != kControlProgressBarAnimatingTag) {
      return errDataNotSupported;
    }
    // A short or bad buffer returns its error before either flag changes.
    if (OSErr err = TakeData(value, size, data)) return err;
    (tag == kControlProgressBarIndeterminateTag ? indeterminate_ : animating_) = value != 0;
    Redraw(c);
    return noErr;
  }
  OSErr GetData(ControlRef, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actualSize) override {
    if (tag == kControlProgressBarIndeterminateTag) return PutData(Boolean(indeterminate_), bufferSize, buffer, actualSize);
    if (tag == kControlProgressBarAnimatingTag) return PutData(Boolean(animating_), bufferSize, buffer, actualSize);
    return errDataNotSupported;
  }

 private:
  bool indeterminate_;
  // New progress bars animate unless told otherwise.
  bool animating_ = true;
  // Animation position handed to the host busy bar; Idle advances it.
  int phase_ = 0;
  UInt32 lastStep_ = 0;
};

// ---- Tabs ----

class TabsDef : public ControlDef {
 public:
  // Each entry of enabled is read for the name at the same index, so it needs at least as many
  // entries as names.
  TabsDef(ControlTabSize size, std::vector<std::string> names, std::vector<bool> enabled)
      : small_(size == kControlTabSizeSmall), names_(std::move(names)), enabled_(std::move(enabled)) {}
  OSType Kind() const override { return kControlKindTabs; }
  bool IsEmbedder() const override { return true; }

  // The pane is drawn first, below the tab strip, then each tab with its label over it. Tab i is
  // part i + 1: it is selected when the value equals that part and pressed while hilited. Labels
  // use the font already current in the port.
  void Draw(ControlRef c) override {
    EraseBehind(c->bounds);
    PixelTarget target;
    if (!GetPixelTarget(&target)) return;
    const host::StyleState state = StyleStateOf(c);
    host::DrawTabPane(*target.raster, target.clip, target.Pixels(ContentRect(c)), state);
    const std::vector<Rect> tabs = TabRects(c);
    for (size_t i = 0; i < tabs.size(); ++i) {
      const SInt32 part = SInt32(i) + 1;
      host::StyleState tab = state;
      tab.pressed = c->hilite == part;
      tab.enabled = state.enabled && enabled_[i];
      const host::TabPosition position = tabs.size() == 1        ? host::TabPosition::Only
                                         : i == 0                ? host::TabPosition::Beginning
                                         : i + 1 == tabs.size()  ? host::TabPosition::End
                                                                 : host::TabPosition::Middle;
      host::DrawTab(*target.raster, target.clip, target.Pixels(tabs[i]), tab, c->value == part, position);
      // A label is drawn in the disabled colour when its tab is disabled or the control is
      // inactive.
      ApplyTextColor(c, tab.enabled && state.active);
      DrawTextLine(names_[i], tabs[i], kJustCenter);
    }
  }

  // Measures with the control's font in its own port setup, since hit testing can happen outside
  // drawing. A click on a disabled tab hits no part, so it cannot be selected.
  ControlPartCode HitTest(ControlRef c, Point pt) override {
    const std::vector<Rect> tabs = MeasuredTabRects(c);
    for (size_t i = 0; i < tabs.size(); ++i) {
      if (PtInRect(pt, &tabs[i])) return enabled_[i] ? ControlPartCode(i + 1) : ControlPartCode(kControlNoPart);
    }
    return kControlNoPart;
  }

  // Clicking a tab stores its part number as the value, which selects it.
  void Hit(ControlRef c, ControlPartCode part) override { StoreValue(c, part); }

  OSErr SetData(ControlRef c, ControlPartCode part, ResType tag, Size size, const void* data) override {
    // The part is checked first. Tab tags with a bad part report an invalid part, and any other
    // tag reports unsupported data.
    if (part < 1 || size_t(part) > names_.size()) {
      return tag == kControlTabInfoTag || tag == kControlTabEnabledFlagTag ? OSErr(errInvalidPartCode)
                                                                          : OSErr(errDataNotSupported);
    }
    const size_t i = size_t(part) - 1;
    if (tag == kControlTabInfoTag) {
      ControlTabInfoRec info;
      if (OSErr err = TakeData(info, size, data)) return err;
      // The name is a Pascal string whose first byte is its length.
      names_[i].assign(reinterpret_cast<const char*>(info.name + 1), info.name[0]);
    } else if (tag == kControlTabEnabledFlagTag) {
      Boolean enabled = false;
      if (OSErr err = TakeData(enabled, size, data)) return err;
      enabled_[i] = enabled != 0;
    } else {
      return errDataNotSupported;
    }
    Redraw(c);
    return noErr;
  }

  OSErr GetData(ControlRef c, ControlPartCode part, ResType tag, Size bufferSize, void* buffer, Size* actualSize) override {
    // The content rectangle can be read with any part code; the other tags need a valid tab.
    if (tag == kControlTabContentRectTag) return PutData(ContentRect(c), bufferSize, buffer, actualSize);
    if (tag != kControlTabInfoTag && tag != kControlTabEnabledFlagTag) return errDataNotSupported;
    if (part < 1 || size_t(part) > names_.size()) return errInvalidPartCode;
    const size_t i = size_t(part) - 1;
    if (tag == kControlTabEnabledFlagTag) return PutData(Boolean(enabled_[i]), bufferSize, buffer, actualSize);
    // Zero-initialised so fields other than the name read as zero; names longer than 255 bytes are
    // cut to fit the length byte.
    ControlTabInfoRec info{};
    info.name[0] = UInt8(std::min<size_t>(names_[i].size(), 255));
    std::memcpy(info.name + 1, names_[i].data(), info.name[0]);
    return PutData(info, bufferSize, buffer, actualSize);
  }

 private:
  SInt16 TabHeight() const { return small_ ? 20 : 24; }

  Rect ContentRect(ControlRef c) const {
    Rect r = c->bounds;
    // The pane starts one pixel above the bottom of the tabs so the two edges overlap, and never
    // below the bottom. For example, a normal tab strip at top 0 gives a pane top of 23.
    r.top = SInt16(std::min<int>(r.bottom, r.top + TabHeight() - 1));
    return r;
  }

  // With the control's font in the current port.
  std::vector<Rect> TabRects(ControlRef c) const {
    // Tabs are laid left to right from 8 px in, each 24 px wider than its label, without wrapping
    // or clipping to the bounds. For example, labels of 30 and 40 px at left 0 span 8 to 62 and 62
    // to 126.
    std::vector<Rect> rects;
    int left = c->bounds.left + 8;
    for (const std::string& name : names_) {
      const int width = TextWidth(name.data(), 0, SInt16(std::min<size_t>(name.size(), 255))) + 24;
      rects.push_back(Rect{c->bounds.top, SInt16(left), SInt16(c->bounds.top + TabHeight()), SInt16(left + width)});
      left += width;
    }
    return rects;
  }

  std::vector<Rect> MeasuredTabRects(ControlRef c) const {
    StControlPort port(c);
    ApplyControlFont(c);
    return TabRects(c);
  }

  bool small_;
  // Parallel to enabled_: index i is tab part i + 1.
  std::vector<std::string> names_;
  std::vector<bool> enabled_;
};

// ---- Clock ----

class ClockDef : public ControlDef {
 public:
  // The clock starts at the current date and time, broken into fields through LongSecondsToDate.
  ClockDef(ControlClockType type, ControlClockFlags flags) : type_(type), flags_(flags) {
    UInt32 now = 0;
    GetDateTime(&now);
    const LongDateTime seconds = now;
    LongSecondsToDate(&seconds, &date_);
  }
  OSType Kind() const override { return kControlKindClock; }

  void Draw(ControlRef c) override {
    const RGBColor base = ToRGB(host::GetStyleColor(host::StyleColor::ListBackground));
    // Sets the list background as the back colour so that EraseBehind fills the clock with it.
    RGBBackColor(&base);
    EraseBehind(c->bounds);
    DrawElement(host::StyleElement::EditTextFrame, c->bounds, StyleStateOf(c));
    const std::vector<Rect> rects = FieldRects(c);
    const ControlPartCode focused = FocusedPart(c);
    for (size_t i = 0; i < rects.size(); ++i) {
      if (i > 0) {
        ApplyTextColor(c, Usable(c));
        // Each separator is centred in the gap between the previous field and this one: a colon
        // for time and a slash for dates.
        const char separator = IsTime() ? ':' : '/';
        DrawTextLine(std::string(1, separator), Rect{rects[i].top, rects[i - 1].right, rects[i].bottom, rects[i].left},
                     kJustCenter);
      }
      // The focused field is painted in the highlight colour only while the control is effectively
      // active.
      const bool hilite = focused != kControlFocusNoPart && PartOf(i) == focused && EffectivelyActive(c);
      if (hilite) {
        const RGBColor color = ToRGB(host::GetStyleColor(host::StyleColor::Highlight));
        RGBForeColor(&color);
        PaintRect(&rects[i]);
        const RGBColor text = ToRGB(host::GetStyleColor(host::StyleColor::HighlightedText));
        RGBForeColor(&text);
      } else {
        ApplyTextColor(c, Usable(c));
      }
      DrawTextLine(FieldText(i), rects[i], kJustCenter);
    }
  }

  // Only the horizontal position counts. A field takes clicks up to 3 px past its right edge, and
  // anything further right goes to the last field.
  ControlPartCode HitTest(ControlRef c, Point pt) override {
    StControlPort port(c);
    ApplyControlFont(c);
    const std::vector<Rect> rects = FieldRects(c);
    for (size_t i = 0; i < rects.size(); ++i) {
      if (pt.h < rects[i].right + 3) return PartOf(i);
    }
    return PartOf(rects.size() - 1);
  }

  ControlPartCode Track(ControlRef c, Point, ControlPartCode part, ControlActionUPP) override {
    // A display-only clock returns the part without taking focus.
    if (ReadOnly()) return part;
    SetKeyboardFocus(c->window, c, part);
    return part;
  }

  // Shift-Tab from the first field, or Tab from the last, returns no part so the focus can move on
  // to another control. Left and right move within the fields without wrapping. Up and down step
  // the value with wrap-around, digits are typed in, and any other key returns no part. Only steps
  // and digits redraw.
  ControlPartCode Key(ControlRef c, SInt16, SInt16 charCode, EventModifiers modifiers) override {
    const ControlPartCode focused = FocusedPart(c);
    if (ReadOnly() || focused == kControlFocusNoPart) return kControlNoPart;
    const size_t field = IndexOf(focused);
    const UInt8 ch = UInt8(charCode);
    switch (ch) {
      case 0x09: {  // Tab: the next (or previous) field, then the next control
        const bool back = (modifiers & shiftKey) != 0;
        if (back ? field == 0 : field + 1 >= Count()) return kControlNoPart;
        SetKeyboardFocus(c->window, c, PartOf(back ? field - 1 : field + 1));
        return PartOf(back ? field - 1 : field + 1);
      }
      case 0x1C:  // left
        if (field > 0) SetKeyboardFocus(c->window, c, PartOf(field - 1));
        return FocusedPart(c);
      case 0x1D:  // right
        if (field + 1 < Count()) SetKeyboardFocus(c->window, c, PartOf(field + 1));
        return FocusedPart(c);
      case 0x1E:  // up
      case 0x1F:  // down
        Step(field, ch == 0x1E ? 1 : -1);
        typed_ = 0;
        break;
      default:
        if (ch < '0' || ch > '9') return kControlNoPart;
        Type(field, ch - '0');
        break;
    }
    Redraw(c);
    return focused;
  }

  // A display-only clock never takes focus. A positive request names a part, and one the clock
  // lacks falls back to the first field. From no focus, previous picks the last field and next the
  // first; moving past either end gives up focus.
  ControlPartCode FocusPart(ControlRef, ControlPartCode current, ControlFocusPart request) override {
    if (ReadOnly()) return kControlFocusNoPart;
    if (request > 0) return IsPart(request) ? ControlPartCode(request) : PartOf(0);
    if (current == kControlFocusNoPart) return PartOf(request == kControlFocusPrevPart ? Count() - 1 : 0);
    const size_t at = IndexOf(current);
    if (request == kControlFocusPrevPart) return at > 0 ? PartOf(at - 1) : ControlPartCode(kControlFocusNoPart);
    return at + 1 < Count() ? PartOf(at + 1) : ControlPartCode(kControlFocusNoPart);
  }
  // Changing fields ends any run of typed digits, so the next digit starts a new number.
  void FocusChanged(ControlRef, ControlPartCode) override { typed_ = 0; }

  OSErr SetData(ControlRef c, ControlPartCode, ResType tag, Size size, const void* data) override {
    if (tag != kControlClockLongDateTag) return errDataNotSupported;
    LongDateRec date;
    if (OSErr err = TakeData(date, size, data)) return err;
    // Through seconds, so that the fields are consistent.
    LongDateTime seconds = 0;
    // The round trip through seconds also fills in the derived fields.
    LongDateToSeconds(&date, &seconds);
    LongSecondsToDate(&seconds, &date_);
    Redraw(c);
    return noErr;
  }
  OSErr GetData(ControlRef, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actualSize) override {
    if (tag != kControlClockLongDateTag) return errDataNotSupported;
    return PutData(date_, bufferSize, buffer, actualSize);
  }

 private:
  enum class Field { Hour, Minute, Second, Month, Day, Year };

  bool IsTime() const { return type_ == kControlClockTypeHourMinute || type_ == kControlClockTypeHourMinuteSecond; }
  bool ReadOnly() const { return (flags_ & kControlClockFlagDisplayOnly) != 0; }

  // Any type that is not one of the three listed gets month and year only.
  std::vector<Field> Fields() const {
    switch (type_) {
      case kControlClockTypeHourMinute: return {Field::Hour, Field::Minute};
      case kControlClockTypeHourMinuteSecond: return {Field::Hour, Field::Minute, Field::Second};
      case kControlClockTypeMonthDayYear: return {Field::Month, Field::Day, Field::Year};
      default: return {Field::Month, Field::Year};
    }
  }
  size_t Count() const { return Fields().size(); }

  // The three part codes are shared by time and date fields, so the same code means hour or day
  // depending on the clock type.
  static ControlPartCode PartFor(Field f) {
    switch (f) {
      case Field::Hour:
      case Field::Day: return kControlClockHourDayPart;
      case Field::Minute:
      case Field::Month: return kControlClockMinuteMonthPart;
      case Field::Second:
      case Field::Year: return kControlClockSecondYearPart;
    }
    return kControlNoPart;
  }
  // An index past the end maps to the last field.
  ControlPartCode PartOf(size_t index) const { return PartFor(Fields()[std::min(index, Count() - 1)]); }
  bool IsPart(ControlPartCode part) const {
    for (Field f : Fields()) {
      if (PartFor(f) == part) return true;
    }
    return false;
  }
  // A part this clock does not have maps to the first field.
  size_t IndexOf(ControlPartCode part) const {
    const std::vector<Field> fields = Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (PartFor(fields[i]) == part) return i;
    }
    return 0;
  }

  // Returns a reference into date_, so Step and Type write the field in place.
  SInt16& ValueOf(Field f) {
    switch (f) {
      case Field::Hour: return date_.ld.hour;
      case Field::Minute: return date_.ld.minute;
      case Field::Second: return date_.ld.second;
      case Field::Month: return date_.ld.month;
      case Field::Day: return date_.ld.day;
      case Field::Year: return date_.ld.year;
    }
    return date_.ld.year;
  }

  int DaysInMonth() const {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is clamped so a bad month cannot index outside the table. Leap years follow the
    // Gregorian rule: 2000 is one, 1900 is not.
    const int month = std::clamp<int>(date_.ld.month, 1, 12);
    const int year = date_.ld.year;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
  }

  void Range(Field f, int* low, int* high) const {
    switch (f) {
      case Field::Hour: *low = 0, *high = 23; break;
      case Field::Minute:
      case Field::Second: *low = 0, *high = 59; break;
      case Field::Month: *low = 1, *high = 12; break;
      case Field::Day: *low = 1, *high = DaysInMonth(); break;
      // Years are limited to 1904 through 2399.
      case Field::Year: *low = 1904, *high = 2399; break;
    }
  }

  void Normalize() {
    LongDateTime seconds = 0;
    // The day is clamped to the month's length before the round trip through seconds, so 31
    // January stepped to February becomes the 28th or 29th.
    date_.ld.day = SInt16(std::min(int(date_.ld.day), DaysInMonth()));
    LongDateToSeconds(&date_, &seconds);
    LongSecondsToDate(&seconds, &date_);
  }

  // Wraps within the field's range without carrying into other fields: minute 59 plus one gives 0,
  // and month 1 minus one gives 12.
  void Step(size_t index, int delta) {
    const Field f = Fields()[index];
    int low = 0, high = 0;
    Range(f, &low, &high);
    int value = ValueOf(f) + delta;
    if (value > high) value = low;
    if (value < low) value = high;
    ValueOf(f) = SInt16(value);
    Normalize();
  }

  // Digits typed in a row build the field's number; one that would not fit starts anew.
  // A year takes effect with its fourth digit.
  void Type(size_t index, int digit) {
    // For an hour, typing 1 then 5 gives 15, and a third digit starts again. Typing 2 then 5 would
    // make 25, above 23, so it restarts at 5. Other fields take effect after each digit, clamped
    // to their range, so a month of 0 becomes 1. A year changes only on its fourth digit and is
    // clamped to 1904–2399.
    const Field f = Fields()[index];
    int low = 0, high = 0;
    Range(f, &low, &high);
    const int width = f == Field::Year ? 4 : 2;
    if (typed_ == 0 || typed_ >= width) {
      typedValue_ = digit;
      typed_ = 1;
    } else {
      typedValue_ = typedValue_ * 10 + digit;
      typed_ += 1;
    }
    if (f == Field::Year) {
      if (typed_ < width) return;
    } else if (typedValue_ > high) {
      typedValue_ = digit;
      typed_ = 1;
    }
    ValueOf(f) = SInt16(std::clamp(typedValue_, low, high));
    Normalize();
  }

  std::string FieldText(size_t index) {
    const Field f = Fields()[index];
    char text[8];
    // Fields are zero-padded: two digits, or four for the year.
    std::snprintf(text, sizeof text, f == Field::Year ? "%04d" : "%02d", int(ValueOf(f)));
    return text;
  }

  // With the control's font in the current port.
  std::vector<Rect> FieldRects(ControlRef c) {
    // The fields sit inside the bounds inset by 4 px across and 2 px down. Each is as wide as
    // "00", or "0000" for the year, plus 4. Every gap is a colon's width plus 2, whichever
    // separator is drawn.
    std::vector<Rect> rects;
    Rect area = c->bounds;
    InsetRect(&area, 4, 2);
    int left = area.left;
    const int colon = CharWidth(':') + 2;
    for (size_t i = 0; i < Count(); ++i) {
      const int width = TextWidth(Fields()[i] == Field::Year ? "0000" : "00", 0, Fields()[i] == Field::Year ? 4 : 2) + 4;
      rects.push_back(Rect{area.top, SInt16(left), area.bottom, SInt16(left + width)});
      left += width + colon;
    }
    return rects;
  }

  ControlClockType type_;
  ControlClockFlags flags_;
  LongDateRec date_{};
  // Number of digits typed so far in the current run; 0 means the next digit starts a new number.
  int typed_ = 0;
  // The number built up from the digits typed in the current run.
  int typedValue_ = 0;
};

}  // namespace

// Each factory returns a new definition owned by the caller; the tab and clock factories pass
// their set-up on to the constructor.
std::unique_ptr<ControlDef> MakeGroupBoxDef(bool primary) { return std::make_unique<GroupBoxDef>(primary); }
std::unique_ptr<ControlDef> MakePlacardDef() { return std::make_unique<PlacardDef>(); }
std::unique_ptr<ControlDef> MakeSeparatorDef() { return std::make_unique<SeparatorDef>(); }
std::unique_ptr<ControlDef> MakeProgressBarDef(bool indeterminate) {
  return std::make_unique<ProgressBarDef>(indeterminate);
}
std::unique_ptr<ControlDef> MakeTabsDef(ControlTabSize size, std::vector<std::string> names, std::vector<bool> enabled) {
  return std::make_unique<TabsDef>(size, std::move(names), std::move(enabled));
}
std::unique_ptr<ControlDef> MakeClockDef(ControlClockType type, ControlClockFlags flags) {
  return std::make_unique<ClockDef>(type, flags);
}

}  // namespace hitoolbox
