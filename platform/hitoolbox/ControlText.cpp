// Control kinds with text: edit text (one line, with selection, caret, password and
// locked forms) and static text (wrapped).
#include <algorithm>
#include <cstring>

#include "platform/hitoolbox/ControlsInternal.h"
#include "platform/host/HostCursor.h"
#include "platform/toolbox/Timing.h"

namespace hitoolbox {

namespace {

// Character drawn in place of every byte of a password field's text.
constexpr UInt8 kBullet = 0xA5;

// Key codes compared against the low byte of the char code that Key receives.
enum : UInt8 {
  kCharHome = 0x01,
  kCharEnter = 0x03,
  kCharEnd = 0x04,
  kCharBackspace = 0x08,
  kCharTab = 0x09,
  kCharReturn = 0x0D,
  kCharEscape = 0x1B,
  kCharLeft = 0x1C,
  kCharRight = 0x1D,
  kCharUp = 0x1E,
  kCharDown = 0x1F,
  kCharDelete = 0x7F,
};

// Always reports the full length and copies a truncated prefix when the buffer is smaller. A null
// buffer turns the call into a size query.
OSErr PutBytes(const std::string& bytes, Size bufferSize, void* buffer, Size* actualSize) {
  if (actualSize != nullptr) *actualSize = Size(bytes.size());
  if (buffer != nullptr) std::memcpy(buffer, bytes.data(), size_t(std::min<Size>(bufferSize, Size(bytes.size()))));
  return noErr;
}

// ---- Edit text ----

class EditTextDef : public ControlDef {
 public:
  // SetText puts the caret at the end of the initial text.
  EditTextDef(bool unicode, bool password, std::string text) : unicode_(unicode), password_(password) {
    SetText(std::move(text));
  }

  OSType Kind() const override { return unicode_ ? kControlKindEditUnicodeText : kControlKindEditText; }

  // Paints the background and frame, clips to the inset text area, then draws the selection fill,
  // the text, the selected text again in the highlight text colour, and the caret, before
  // restoring the caller's clip.
  void Draw(ControlRef c) override {
    const RGBColor base = ToRGB(host::GetStyleColor(host::StyleColor::ListBackground));
    RGBBackColor(&base);
    EraseBehind(c->bounds);
    DrawElement(host::StyleElement::EditTextFrame, c->bounds, StyleStateOf(c));
    const Rect area = TextArea(c);
    if (EmptyRect(&area)) return;
    RgnHandle saved = NewRgn();
    GetClip(saved);
    RgnHandle clip = NewRgn();
    RectRgn(clip, &area);
    // The text area is intersected with the existing clip, so nothing is drawn outside what the
    // caller allowed.
    SectRgn(clip, saved, clip);
    SetClip(clip);

    const std::string shown = Shown();
    const SInt16 baseline = Baseline(area);
    // The text is shifted left by `scroll_` pixels so the caret stays in view.
    const int x0 = area.left - scroll_;
    const bool focused = FocusedPart(c) != kControlFocusNoPart;
    const bool active = EffectivelyActive(c);
    // The selection is filled only while focused; an inactive window uses the secondary highlight
    // colour.
    if (focused && selStart_ != selEnd_) {
      const Rect hilite{area.top, SInt16(x0 + WidthTo(shown, selStart_)), area.bottom,
                        SInt16(x0 + WidthTo(shown, selEnd_))};
      const RGBColor color = ToRGB(host::GetStyleColor(active ? host::StyleColor::Highlight
                                                              : host::StyleColor::SecondaryHighlight));
      RGBForeColor(&color);
      PaintRect(&hilite);
    }
    ApplyTextColor(c, EffectivelyEnabled(c));
    MoveTo(SInt16(x0), baseline);
    // The length passed to DrawText is capped at SInt16's maximum.
    DrawText(shown.data(), 0, SInt16(std::min<size_t>(shown.size(), 32767)));
    if (focused && selStart_ != selEnd_ && active) {
      // The selected part again, in the highlighted text colour.
      const Rect hilite{area.top, SInt16(x0 + WidthTo(shown, selStart_)), area.bottom,
                        SInt16(x0 + WidthTo(shown, selEnd_))};
      RgnHandle part = NewRgn();
      RectRgn(part, &hilite);
      SectRgn(part, clip, part);
      SetClip(part);
      const RGBColor text = ToRGB(host::GetStyleColor(host::StyleColor::HighlightedText));
      RGBForeColor(&text);
      MoveTo(SInt16(x0), baseline);
      DrawText(shown.data(), 0, SInt16(std::min<size_t>(shown.size(), 32767)));
      SetClip(clip);
      DisposeRgn(part);
    }
    // The caret is drawn only for an empty selection during the visible half of a blink.
    if (focused && selStart_ == selEnd_ && caretOn_ && active) {
      ApplyTextColor(c, true);
      const SInt16 x = SInt16(x0 + WidthTo(shown, selStart_));
      FontInfo info;
      GetFontInfo(&info);
      MoveTo(x, SInt16(baseline - info.ascent));
      LineTo(x, SInt16(baseline + info.descent));
    }
    SetClip(saved);
    DisposeRgn(clip);
    DisposeRgn(saved);
  }

  ControlPartCode HitTest(ControlRef, Point) override { return kControlEditTextPart; }

  // A shift-click extends from the existing anchor; a plain click sets a new anchor at the clicked
  // index.
  ControlPartCode Track(ControlRef c, Point start, ControlPartCode, ControlActionUPP) override {
    // Re-applied before each IndexAt because character widths are measured with the port's current
    // font.
    ApplyControlFont(c);
    const bool extend = (GetCurrentKeyModifiers() & shiftKey) != 0;
    const size_t at = IndexAt(c, start.h);
    if (!extend) anchor_ = at;
    Select(anchor_, at);
    caretOn_ = true;
    Redraw(c);
    Point pt = start;
    while (NextTrackingPoint(&pt)) {
      if (!IsLive(c)) return kControlNoPart;
      ApplyControlFont(c);
      const size_t now = IndexAt(c, pt.h);
      // Both branches redraw only when the selection actually moved.
      if (now != selEnd_ && now != selStart_) {
        Select(anchor_, now);
        Redraw(c);
      } else if (Select(anchor_, now)) {
        Redraw(c);
      }
    }
    if (!IsLive(c)) return kControlNoPart;
    ApplyControlFont(c);
    if (Select(anchor_, IndexAt(c, pt.h))) Redraw(c);
    return kControlEditTextPart;
  }

  ControlPartCode Key(ControlRef c, SInt16, SInt16 charCode, EventModifiers modifiers) override {
    const UInt8 ch = UInt8(charCode);
    const bool shift = (modifiers & shiftKey) != 0;
    const bool command = (modifiers & cmdKey) != 0;
    // The caret is the selection end away from the anchor. Example: anchor 5 with a selection of
    // 2..5 gives caret 2.
    size_t caret = selEnd_ == anchor_ ? selStart_ : selEnd_;
    switch (ch) {
      case kCharLeft:
      case kCharRight: {
        size_t to;
        if (command) {
          to = ch == kCharLeft ? 0 : text_.size();
        } else if (!shift && selStart_ != selEnd_) {
          to = ch == kCharLeft ? selStart_ : selEnd_;
        } else {
          // Steps one character, stopping at 0 and at the text length.
          to = ch == kCharLeft ? (caret > 0 ? caret - 1 : 0) : std::min(caret + 1, text_.size());
        }
        Move(to, shift);
        break;
      }
      case kCharHome:
      // On a single line, Up and Down act like Home and End.
      case kCharUp:
        Move(0, shift);
        break;
      case kCharEnd:
      case kCharDown:
        Move(text_.size(), shift);
        break;
      case kCharBackspace:
      case kCharDelete:
        // A locked field ignores deletion, but the caret reset and redraw after the switch still
        // run.
        if (locked_) break;
        // An empty selection is widened by one character toward the deleted side. Example: "abc"
        // with the caret at 3 and Backspace sets selStart_ to 2, so Replace removes "c". At the
        // text edge nothing is removed.
        if (selStart_ == selEnd_) {
          if (ch == kCharBackspace && selStart_ > 0) {
            selStart_ -= 1;
          } else if (ch == kCharDelete && selEnd_ < text_.size()) {
            selEnd_ += 1;
          }
        }
        Replace("");
        break;
      case kCharTab:
      case kCharReturn:
      case kCharEnter:
      case kCharEscape:
        // These keys are not handled here; kControlNoPart is returned with no state change.
        return kControlNoPart;
      default:
        // Control characters and Command-key combinations are never inserted.
        if (ch < 0x20 || command) return kControlNoPart;
        if (locked_) break;
        // A maxLength_ of 0 means no limit. Otherwise the length left after removing the selection
        // must be below the limit. Example: limit 5, text of 5 with 2 selected gives 3, so typing
        // is allowed.
        if (maxLength_ > 0 && text_.size() - (selEnd_ - selStart_) >= size_t(maxLength_)) break;
        Replace(std::string(1, char(ch)));
        break;
    }
    // Every handled key shows the caret and restarts the blink timer.
    caretOn_ = true;
    lastBlink_ = TickCount();
    ApplyControlFont(c);
    ScrollToCaret(c);
    Redraw(c);
    return kControlEditTextPart;
  }

  // The I-beam is shown only over the inset text area; elsewhere false is returned and the cursor
  // is left alone.
  bool SetCursor(ControlRef c, Point pt) override {
    const Rect area = TextArea(c);
    if (!PtInRect(pt, &area)) return false;
    host::SetCursorShape(host::HostCursorShape::IBeam);
    return true;
  }

  ControlPartCode FocusPart(ControlRef, ControlPartCode current, ControlFocusPart request) override {
    // A positive request, or any request while unfocused, focuses the edit part. A zero or
    // negative request while focused clears focus.
    if (request > 0 || current == kControlFocusNoPart) return kControlEditTextPart;
    return kControlFocusNoPart;
  }
  void FocusChanged(ControlRef, ControlPartCode part) override {
    // Gaining focus shows the caret at once; losing it hides the caret.
    caretOn_ = part != kControlFocusNoPart;
    lastBlink_ = TickCount();
  }

  void Idle(ControlRef c) override {
    // Blinking happens only when the field is focused and active and the selection is empty.
    if (FocusedPart(c) == kControlFocusNoPart || !EffectivelyActive(c) || selStart_ != selEnd_) return;
    const UInt32 now = TickCount();
    // Unsigned subtraction keeps working across tick wraparound. The interval is at least one tick
    // even when GetCaretTime returns 0.
    if (now - lastBlink_ < std::max<UInt32>(GetCaretTime(), 1)) return;
    lastBlink_ = now;
    caretOn_ = !caretOn_;
    Redraw(c);
  }

  OSErr SetData(ControlRef c, ControlPartCode, ResType tag, Size size, const void* data) override {
    switch (tag) {
      case kControlEditTextTextTag:
        // The bytes are taken as-is, with `size` as their length; the caret moves to the end.
        SetText(std::string(static_cast<const char*>(data), size_t(size)));
        break;
      case kControlEditTextCFStringTag: {
        if (size != Size(sizeof(CFStringRef))) return errDataSizeMismatch;
        CFStringRef s = nullptr;
        std::memcpy(&s, data, sizeof s);
        SetText(ToMacRoman(s));
        break;
      }
      case kControlEditTextSelectionTag: {
        if (size != Size(sizeof(ControlEditTextSelectionRec))) return errDataSizeMismatch;
        ControlEditTextSelectionRec sel;
        std::memcpy(&sel, data, sizeof sel);
        // Both ends are clamped to the text and may arrive in either order. The smaller end
        // becomes the anchor, so the caret is the larger end.
        const size_t start = size_t(std::clamp<SInt32>(sel.selStart, 0, SInt32(text_.size())));
        const size_t end = size_t(std::clamp<SInt32>(sel.selEnd, 0, SInt32(text_.size())));
        anchor_ = std::min(start, end);
        Select(anchor_, std::max(start, end));
        break;
      }
      case kControlEditTextLockedTag: {
        if (size != Size(sizeof(Boolean))) return errDataSizeMismatch;
        // Any nonzero byte locks the field.
        locked_ = *static_cast<const Boolean*>(data) != 0;
        break;
      }
      case kControlEditTextMaxLengthTag: {
        if (size != Size(sizeof(SInt32))) return errDataSizeMismatch;
        // The new limit only gates typing; existing longer text is kept.
        std::memcpy(&maxLength_, data, sizeof maxLength_);
        break;
      }
      default:
        return errDataNotSupported;
    }
    // Every accepted tag re-applies the font, scrolls to the caret and redraws.
    ApplyControlFont(c);
    ScrollToCaret(c);
    Redraw(c);
    return noErr;
  }

  OSErr GetData(ControlRef, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actualSize) override {
    switch (tag) {
      case kControlEditTextTextTag:
        // For password fields this tag returns only bullets; the real text is available only
        // through kControlEditTextPasswordTag.
        return PutBytes(password_ ? Shown() : text_, bufferSize, buffer, actualSize);
      case kControlEditTextPasswordTag:
        if (!password_) return errDataNotSupported;
        return PutBytes(text_, bufferSize, buffer, actualSize);
      case kControlEditTextCFStringTag: {
        // A CFString is created only when the buffer can hold the whole reference, so a size query
        // creates none.
        CFStringRef s = buffer != nullptr && bufferSize >= Size(sizeof(CFStringRef))
                            ? ToCFString(password_ ? Shown() : text_)
                            : nullptr;
        if (actualSize != nullptr) *actualSize = sizeof(CFStringRef);
        if (buffer != nullptr) std::memcpy(buffer, &s, size_t(std::min<Size>(bufferSize, sizeof s)));
        return noErr;
      }
      case kControlEditTextSelectionTag:
        // The offsets are capped at 32767 to fit the record's SInt16 fields.
        return PutData(ControlEditTextSelectionRec{SInt16(std::min<size_t>(selStart_, 32767)),
                                                   SInt16(std::min<size_t>(selEnd_, 32767))},
                       bufferSize, buffer, actualSize);
      case kControlEditTextLockedTag:
        return PutData(Boolean(locked_), bufferSize, buffer, actualSize);
      case kControlEditTextMaxLengthTag:
        return PutData(maxLength_, bufferSize, buffer, actualSize);
      default:
        return errDataNotSupported;
    }
  }

  // Any bounds change returns the view to the start of the text.
  void BoundsChanged(ControlRef) override { scroll_ = 0; }

 private:
  // Has the same length as text_, so the same indices work for drawing, hit testing and editing.
  std::string Shown() const { return password_ ? std::string(text_.size(), char(kBullet)) : text_; }

  static Rect TextArea(ControlRef c) {
    Rect r = c->bounds;
    // Example: bounds 0,0,20,100 give a text area with left 4, top 2, bottom 18 and right 96.
    InsetRect(&r, 4, 2);
    return r;
  }

  static SInt16 Baseline(const Rect& area) {
    FontInfo info;
    GetFontInfo(&info);
    // Centres the font's height in the area. Example: a height of 16 with ascent 9 and descent 3
    // gives top + (16 - 12) / 2 + 9 = top + 11.
    return SInt16(area.top + ((area.bottom - area.top) - (info.ascent + info.descent)) / 2 + info.ascent);
  }

  static int WidthTo(const std::string& s, size_t n) {
    // Width of the first n characters, with n clamped to the string length and to SInt16's
    // maximum.
    return TextWidth(s.data(), 0, SInt16(std::min<size_t>(std::min(n, s.size()), 32767)));
  }

  // Finds the character boundary nearest to h by a linear scan, and on a tie keeps the lower
  // index. Example: boundary widths 0, 6, 12 and x 9 give distances 9, 3, 3, so the result is 1.
  size_t IndexAt(ControlRef c, int h) const {
    const std::string shown = Shown();
    const int x = h - (TextArea(c).left - scroll_);
    size_t best = 0;
    int bestDistance = std::abs(x);
    for (size_t i = 1; i <= shown.size(); ++i) {
      const int distance = std::abs(x - WidthTo(shown, i));
      if (distance < bestDistance) {
        best = i;
        bestDistance = distance;
      }
    }
    return best;
  }

  // True when the selection changed.
  bool Select(size_t anchor, size_t caret) {
    // Stores the range in order. The anchor is not saved here; callers keep anchor_ themselves.
    const size_t start = std::min(anchor, caret), end = std::max(anchor, caret);
    const bool changed = start != selStart_ || end != selEnd_;
    selStart_ = start;
    selEnd_ = end;
    return changed;
  }

  void Move(size_t to, bool extend) {
    if (!extend) anchor_ = to;
    Select(anchor_, to);
  }

  // Replaces the selection with `with` and leaves an empty selection just after the inserted text.
  void Replace(const std::string& with) {
    std::string text;
    text.reserve(text_.size() - (selEnd_ - selStart_) + with.size());
    text.append(text_, 0, selStart_).append(with).append(text_, selEnd_);
    text_ = std::move(text);
    selStart_ += with.size();
    selEnd_ = selStart_;
    anchor_ = selStart_;
  }

  void SetText(std::string text) {
    text_ = std::move(text);
    // Any new text puts an empty selection at its end.
    anchor_ = selStart_ = selEnd_ = text_.size();
  }

  // Keeps the caret within pixels 0..width-1 of the area. Example: width 92 with caret at 100 and
  // scroll 0 gives scroll 9. The scroll is then clamped between 0 and the full text width - width
  // + 1.
  void ScrollToCaret(ControlRef c) {
    const Rect area = TextArea(c);
    const int width = area.right - area.left;
    const std::string shown = Shown();
    const int caretX = WidthTo(shown, selEnd_ == anchor_ ? selStart_ : selEnd_);
    if (caretX - scroll_ > width - 1) scroll_ = caretX - width + 1;
    if (caretX - scroll_ < 0) scroll_ = caretX;
    scroll_ = std::max(0, std::min(scroll_, std::max(0, WidthTo(shown, shown.size()) - width + 1)));
  }

  bool unicode_;
  bool password_;
  std::string text_;
  // The code keeps selStart_ <= selEnd_ <= text_.size(), with anchor_ equal to one of the two
  // ends.
  size_t selStart_ = 0, selEnd_ = 0, anchor_ = 0;
  bool locked_ = false;
  SInt32 maxLength_ = 0;
  // Number of pixels the text is shifted left inside the text area.
  int scroll_ = 0;
  bool caretOn_ = false;
  // Tick of the last caret toggle or reset, used by Idle to time the next blink.
  UInt32 lastBlink_ = 0;
};

// ---- Static text ----

class StaticTextDef : public ControlDef {
 public:
  explicit StaticTextDef(std::string text) : text_(std::move(text)) {}
  OSType Kind() const override { return kControlKindStaticText; }

  void Draw(ControlRef c) override {
    EraseBehind(c->bounds);
    ApplyTextColor(c, Usable(c));
    // The font's justification is used only when its flags ask for it; otherwise lines are
    // left-justified.
    const SInt16 just = (c->font.flags & kControlUseJustMask) ? c->font.just : SInt16(kJustLeft);
    const SInt16 height = LineHeight();
    Rect line = c->bounds;
    // Wraps to the control's width and draws one LineHeight-high line after another. Drawing stops
    // at the first line whose top is at or below the bottom, so a last line that only partly fits
    // is still drawn.
    for (const std::string& text : WrapLines(text_, SInt16(c->bounds.right - c->bounds.left))) {
      line.bottom = SInt16(line.top + height);
      if (line.top >= c->bounds.bottom) break;
      DrawTextLine(text, line, just);
      line.top = line.bottom;
    }
  }

  // Static text never reports a part, so clicks on it are not tracked.
  ControlPartCode HitTest(ControlRef, Point) override { return kControlNoPart; }

  OSErr SetData(ControlRef c, ControlPartCode, ResType tag, Size size, const void* data) override {
    if (tag == kControlStaticTextTextTag) {
      text_.assign(static_cast<const char*>(data), size_t(size));
    } else if (tag == kControlStaticTextCFStringTag) {
      if (size != Size(sizeof(CFStringRef))) return errDataSizeMismatch;
      CFStringRef s = nullptr;
      std::memcpy(&s, data, sizeof s);
      text_ = ToMacRoman(s);
    } else {
      return errDataNotSupported;
    }
    // Both text tags redraw; an unknown tag changes nothing.
    Redraw(c);
    return noErr;
  }

  OSErr GetData(ControlRef c, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actualSize) override {
    if (tag == kControlStaticTextTextTag) return PutBytes(text_, bufferSize, buffer, actualSize);
    if (tag == kControlStaticTextCFStringTag) {
      CFStringRef s = buffer != nullptr && bufferSize >= Size(sizeof(CFStringRef)) ? ToCFString(text_) : nullptr;
      if (actualSize != nullptr) *actualSize = sizeof(CFStringRef);
      if (buffer != nullptr) std::memcpy(buffer, &s, size_t(std::min<Size>(bufferSize, sizeof s)));
      return noErr;
    }
    if (tag == kControlStaticTextTextHeightTag) {
      // The control's port and font are set first so that wrapping and LineHeight measure the same
      // text that Draw lays out. Example: 3 lines of height 12 give 36, capped at 32767.
      StControlPort port(c);
      ApplyControlFont(c);
      const size_t lines = WrapLines(text_, SInt16(c->bounds.right - c->bounds.left)).size();
      const SInt16 height = SInt16(std::min<size_t>(lines * size_t(LineHeight()), 32767));
      return PutData(height, bufferSize, buffer, actualSize);
    }
    return errDataNotSupported;
  }

 private:
  std::string text_;
};

}  // namespace

// Both factories copy the given text into the new definition.
std::unique_ptr<ControlDef> MakeEditTextDef(bool unicode, bool password, const std::string& text) {
  return std::make_unique<EditTextDef>(unicode, password, text);
}

std::unique_ptr<ControlDef> MakeStaticTextDef(const std::string& text) { return std::make_unique<StaticTextDef>(text); }

}  // namespace hitoolbox
