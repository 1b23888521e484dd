/*
 * Implements the list-view data browser as a control kind whose definition holds all the browser's
 * state, and the public data browser calls that read and change that state directly. Items are
 * kept in the order they were added, and order_ maps display rows to them; Sort rebuilds order_
 * after any change to items, callbacks or sort settings. Cell text and selectability come from the
 * item-data callback through a temporary item-data record that the SetDataBrowserItemData calls
 * fill. Changes are reported through Notify. The notification callback may dispose of the control,
 * so every caller checks IsLive before touching the browser again. Scrolling is a vertical pixel
 * offset, kept between zero and MaxScroll.
 */
#include "platform/hitoolbox/DataBrowser.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hitoolbox/ControlsInternal.h"
#include "platform/host/HostControlStyle.h"
#include "platform/toolbox/Timing.h"

// The record handed to the item-data callback for one item and property; the has flags tell
// whether the callback supplied a boolean or a value, so an unanswered request can fall back to a
// default.
struct OpaqueDataBrowserItemDataRef {
  DataBrowserItemID item = kDataBrowserNoItem;
  DataBrowserPropertyID property = kDataBrowserItemNoProperty;
  CFStringRef text = nullptr;  // owned
  bool hasBool = false;
  bool boolValue = false;
  bool hasValue = false;
  SInt32 value = 0;
  ~OpaqueDataBrowserItemDataRef() {
    if (text != nullptr) CFRelease(text);
  }
};

namespace hitoolbox {
namespace {

constexpr int kEdgeSlop = 3;     // pixels either side of a header edge that grab it
constexpr int kDragThreshold = 3;  // a header press that moves less is a click
// Horizontal padding on both sides of cell text and header titles.
constexpr int kCellInset = kDataBrowserColumnTextInset;

// Character codes of the keys the list takes.
constexpr SInt16 kHomeCharCode = 0x01;
constexpr SInt16 kEndCharCode = 0x04;
constexpr SInt16 kUpArrowCharCode = 0x1E;
constexpr SInt16 kDownArrowCharCode = 0x1F;

// Column widths are kept within minWidth and maxWidth by the width calls and by resizing; a new
// column starts at its minimum width.
struct Column {
  DataBrowserPropertyID property = 0;
  DataBrowserPropertyFlags flags = 0;
  UInt16 width = 0;
  UInt16 minWidth = 0;
  UInt16 maxWidth = 0;
  SInt16 titleOffset = 0;
  DataBrowserSortOrder initialOrder = kDataBrowserOrderUndefined;
  SInt16 just = kJustDefault;
  std::string title;  // Mac Roman
};

struct Item {
  DataBrowserItemID id = kDataBrowserNoItem;
  bool selected = false;
};

// The members are public because the DataBrowser calls below work on them directly, always after
// Browser has checked the control's kind.
class DataBrowserDef : public ControlDef {
 public:
  OSType Kind() const override { return kControlKindDataBrowser; }

  // ---- Geometry ----

  Rect Inner(ControlRef c) const {
    Rect r = c->bounds;
    // The frame takes one pixel on each side, so a 100-pixel-wide framed browser has 98 pixels
    // inside.
    if (frame_) InsetRect(&r, 1, 1);
    return r;
  }
  Rect HeaderRect(ControlRef c) const {
    Rect r = Inner(c);
    // The header is the top headerHeight_ pixels of the inner area, cut at the bottom when the
    // control is shorter than that.
    r.bottom = SInt16(std::min<int>(r.bottom, r.top + headerHeight_));
    return r;
  }
  Rect BarRect(ControlRef c) const {
    Rect r = Inner(c);
    // Without a vertical bar this is a zero-width rectangle at the right edge, so no point falls
    // inside it.
    if (!vScroll_) return Rect{r.top, r.right, r.bottom, r.right};
    r.top = SInt16(r.top + headerHeight_);
    // The bar's width comes from the theme metric and never reaches left of the inner area; with
    // inner left 0, right 200 and an extent of 15, the bar spans 185 to 200.
    r.left = SInt16(std::max<int>(r.left, r.right - host::GetStyleMetric(host::StyleMetric::ScrollBarExtent)));
    // Keeps the rectangle from being inverted when the header is taller than the control.
    if (r.top > r.bottom) r.top = r.bottom;
    return r;
  }
  Rect BodyRect(ControlRef c) const {
    Rect r = Inner(c);
    r.top = SInt16(std::min<int>(r.bottom, r.top + headerHeight_));
    // The body stops where the bar begins, so rows never draw under it.
    if (vScroll_) r.right = BarRect(c).left;
    return r;
  }
  // Left and right of the column at a display position.
  void ColumnSpan(ControlRef c, size_t index, int* left, int* right) const {
    int x = Inner(c).left;
    for (size_t i = 0; i < index; ++i) x += columns_[i].width;
    *left = x;
    *right = x + columns_[index].width;
  }
  int BodyHeight(ControlRef c) const {
    const Rect b = BodyRect(c);
    return std::max(0, b.bottom - b.top);
  }
  // With 10 rows of 18 pixels and a 100-pixel body, the limit is 80; it is 0 when all rows fit.
  int MaxScroll(ControlRef c) const { return std::max(0, int(order_.size()) * rowHeight_ - BodyHeight(c)); }
  void ClampScroll(ControlRef c) { scroll_ = std::clamp(scroll_, 0, MaxScroll(c)); }

  // The row (display index) under a point of the body, -1 for none.
  int RowAt(ControlRef c, Point pt) const {
    const Rect b = BodyRect(c);
    if (pt.v < b.top || rowHeight_ <= 0) return -1;
    // With body top 20, scroll 30 and rows 18 high, a point at v 45 gives (45 - 20 + 30) / 18 =
    // row 3. Points below the last row give -1, and the horizontal position is not checked.
    const int row = (pt.v - b.top + scroll_) / rowHeight_;
    return row < int(order_.size()) ? row : -1;
  }

  // ---- Drawing ----

  void Draw(ControlRef c) override {
    // Drawing order matters: the body is erased first, then the header, rows and bar paint over
    // their own areas, and the focus ring is drawn last and only when the frame is shown.
    const host::StyleState state = StyleStateOf(c);
    if (frame_) DrawElement(host::StyleElement::ListBoxFrame, c->bounds, state);
    const Rect body = BodyRect(c);
    RGBBackColor(&Background());
    EraseRect(&body);
    DrawHeader(c, state);
    DrawRows(c, state, body);
    if (vScroll_) DrawBar(c, state);
    if (FocusedPart(c) != kControlFocusNoPart && frame_) DrawElement(host::StyleElement::FocusRing, c->bounds, state);
  }

  void DrawHeader(ControlRef c, const host::StyleState& state) {
    const Rect header = HeaderRect(c);
    if (header.bottom <= header.top) return;
    StClip clip(header);
    int x = header.left;
    for (size_t i = 0; i < columns_.size(); ++i) {
      const Column& col = columns_[i];
      const Rect r{header.top, SInt16(x), header.bottom, SInt16(x + col.width)};
      x += col.width;
      host::StyleState s = state;
      // Shows the column that TrackHeader is currently following as pressed.
      s.pressed = pressedColumn_ == int(i);
      DrawElement(host::StyleElement::BevelButton, r, s);
      Rect text = r;
      text.left = SInt16(text.left + kCellInset + col.titleOffset);
      text.right = SInt16(text.right - kCellInset);
      const bool sorted = col.property == sortProperty_ && sortOrder_ != kDataBrowserOrderUndefined;
      // Leaves ten pixels for the sort mark, which is drawn from 14 to 4 pixels inside the
      // column's right edge.
      if (sorted) text.right = SInt16(text.right - 10);
      ApplyControlFont(c);
      ApplyTextColor(c, state.enabled);
      DrawTextLine(col.title, text, col.just);
      if (sorted) DrawSortMark(Rect{r.top, SInt16(r.right - 14), r.bottom, SInt16(r.right - 4)});
    }
    // Fills any header width past the last column with an empty button; the header clip cuts off
    // its overhang on the right.
    if (x < header.right) {
      DrawElement(host::StyleElement::BevelButton, Rect{header.top, SInt16(x), header.bottom, SInt16(header.right + 2)},
                  state);
    }
  }

  // A small triangle: pointing up for increasing, down for decreasing.
  void DrawSortMark(const Rect& r) {
    const int mid = (r.top + r.bottom) / 2;
    const int cx = (r.left + r.right) / 2;
    for (int i = 0; i < 4; ++i) {
      const int v = sortOrder_ == kDataBrowserOrderIncreasing ? mid - 2 + i : mid + 1 - i;
      MoveTo(SInt16(cx - i), SInt16(v));
      LineTo(SInt16(cx + i), SInt16(v));
    }
  }

  void DrawRows(ControlRef c, const host::StyleState& state, const Rect& body) {
    if (body.bottom <= body.top) return;
    StClip clip(body);
    ApplyControlFont(c);
    const RGBColor highlight = ToRGB(host::GetStyleColor(state.active ? host::StyleColor::Highlight
                                                                        : host::StyleColor::SecondaryHighlight));
    // The first visible row is found by dividing the scroll by the row height; with scroll 40 and
    // 18-pixel rows, row 2 starts at body top minus 4 and the clip hides its top. The max with 1
    // guards the division.
    const int first = scroll_ / std::max<int>(1, rowHeight_);
    for (int row = first; row < int(order_.size()); ++row) {
      const int top = body.top + row * rowHeight_ - scroll_;
      if (top >= body.bottom) break;
      const Rect rowRect{SInt16(top), body.left, SInt16(top + rowHeight_), body.right};
      const Item& item = items_[order_[size_t(row)]];
      // Selected rows are painted in the highlight colour, or the secondary highlight when
      // inactive; the text switches to the highlighted-text colour only while the browser is
      // active.
      if (item.selected) {
        RGBForeColor(&highlight);
        PaintRect(&rowRect);
      }
      if (item.selected && state.active) {
        const RGBColor text = ToRGB(host::GetStyleColor(host::StyleColor::HighlightedText));
        RGBForeColor(&text);
      } else {
        ApplyTextColor(c, state.enabled);
      }
      int x = body.left;
      for (const Column& col : columns_) {
        Rect cell{rowRect.top, SInt16(x + kCellInset), rowRect.bottom, SInt16(x + col.width - kCellInset)};
        x += col.width;
        // Each visible cell calls the item-data callback once every time the browser draws.
        DrawTextLine(CellText(c, item.id, col.property), cell, col.just);
      }
    }
  }

  void DrawBar(ControlRef c, const host::StyleState& state) {
    PixelTarget target;
    if (!GetPixelTarget(&target)) return;
    const Rect bar = BarRect(c);
    if (bar.bottom <= bar.top) return;
    // Drawn with no part pressed, because the arrow and page parts are not shown pressed while
    // tracking.
    host::DrawScrollBar(*target.raster, target.clip, target.Pixels(bar), BarSpec(c), state, host::ScrollBarPart::None);
  }

  host::ScrollBarSpec BarSpec(ControlRef c) const {
    host::ScrollBarSpec spec;
    // The bar's value range is in pixels, from 0 to MaxScroll, with the body height as the view
    // size.
    spec.maximum = MaxScroll(c);
    spec.value = scroll_;
    spec.viewSize = BodyHeight(c);
    return spec;
  }

  // Reorders QuickDraw's top, left, bottom, right into the host's left, top, right, bottom.
  static host::HostRect Geometry(const Rect& r) { return host::HostRect{r.left, r.top, r.right, r.bottom}; }

  static const RGBColor& Background() {
    // The list background colour is fetched on the first call and the same value is returned from
    // then on.
    static RGBColor color = ToRGB(host::GetStyleColor(host::StyleColor::ListBackground));
    return color;
  }

  // Limits drawing to a rectangle within the current clip for its scope.
  class StClip {
   public:
    // Intersects the rectangle with the current clip, so the clip can only shrink, and the
    // destructor puts the saved clip back when the scope ends.
    explicit StClip(const Rect& r) : saved_(NewRgn()) {
      GetClip(saved_);
      RgnHandle limit = NewRgn();
      RectRgn(limit, &r);
      SectRgn(limit, saved_, limit);
      SetClip(limit);
      DisposeRgn(limit);
    }
    ~StClip() {
      SetClip(saved_);
      DisposeRgn(saved_);
    }
    StClip(const StClip&) = delete;
    StClip& operator=(const StClip&) = delete;

   private:
    RgnHandle saved_;
  };

  // ---- Callbacks ----

  std::string CellText(ControlRef c, DataBrowserItemID item, DataBrowserPropertyID property) const {
    // A cell is an empty string when there is no callback, when the callback fails, or when it
    // sets no text.
    if (callbacks_.u.v1.itemDataCallback == nullptr) return "";
    OpaqueDataBrowserItemDataRef data;
    data.item = item;
    data.property = property;
    if (callbacks_.u.v1.itemDataCallback(c, item, property, &data, false) != noErr || data.text == nullptr) return "";
    return ToMacRoman(data.text);
  }

  bool Selectable(ControlRef c, DataBrowserItemID item) const {
    // An item can be selected unless the callback answers with a false boolean; no callback, an
    // error or no answer all mean selectable.
    if (callbacks_.u.v1.itemDataCallback == nullptr) return true;
    OpaqueDataBrowserItemDataRef data;
    data.item = item;
    data.property = kDataBrowserItemIsSelectableProperty;
    if (callbacks_.u.v1.itemDataCallback(c, item, data.property, &data, false) != noErr || !data.hasBool) return true;
    return data.boolValue;
  }

  // The callback may dispose of the control: callers check IsLive afterwards.
  void Notify(ControlRef c, DataBrowserItemID item, DataBrowserItemNotification message) {
    // Also does nothing once the control is gone, so a chain of notifications stops safely after a
    // disposal.
    if (callbacks_.u.v1.itemNotificationCallback != nullptr && IsLive(c)) {
      callbacks_.u.v1.itemNotificationCallback(c, item, message);
    }
  }

  // ---- Sorting ----

  void Sort(ControlRef c) {
    // Sort keys are made once per item before sorting rather than at each comparison. Text keys
    // are used only when there is no compare callback and the sort property is one of the columns.
    std::vector<std::string> keys;
    const bool byText = callbacks_.u.v1.itemCompareCallback == nullptr && FindColumn(sortProperty_) >= 0;
    if (byText) {
      keys.reserve(items_.size());
      for (const Item& item : items_) keys.push_back(Lower(CellText(c, item.id, sortProperty_)));
    }
    // The compare callback, when present, decides alone. Otherwise items compare by lower-cased
    // cell text, then by ID; with no sort column, by ID only.
    auto before = [&](size_t a, size_t b) {
      if (callbacks_.u.v1.itemCompareCallback != nullptr) {
        return bool(callbacks_.u.v1.itemCompareCallback(c, items_[a].id, items_[b].id, sortProperty_));
      }
      if (byText && keys[a] != keys[b]) return keys[a] < keys[b];
      return items_[a].id < items_[b].id;
    };
    order_.resize(items_.size());
    // order_ is rebuilt from scratch. Decreasing order sorts with the arguments swapped, and the
    // stable sort keeps insertion order among items the callback treats as equal.
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    if (sortOrder_ == kDataBrowserOrderDecreasing) {
      std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) { return before(b, a); });
    } else {
      std::stable_sort(order_.begin(), order_.end(), before);
    }
  }

  static std::string Lower(std::string s) {
    for (char& ch : s) {
      // Only ASCII letters are folded, so accented Mac Roman letters keep their case.
      if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    }
    return s;
  }

  // The user sorted by a column: the rows follow and the change is reported.
  void UserSort(ControlRef c, DataBrowserPropertyID property) {
    // The property must belong to a column; TrackHeader passes the property of a column it has
    // just found.
    const Column& col = columns_[size_t(FindColumn(property))];
    if (property == sortProperty_ && sortOrder_ != kDataBrowserOrderUndefined) {
      // Clicking the column already sorted reverses its direction. A new column takes its own
      // initial order, or else keeps the current direction, which becomes increasing when
      // undefined.
      sortOrder_ = sortOrder_ == kDataBrowserOrderIncreasing ? kDataBrowserOrderDecreasing : kDataBrowserOrderIncreasing;
    } else {
      sortProperty_ = property;
      if (col.initialOrder != kDataBrowserOrderUndefined) sortOrder_ = col.initialOrder;
      else if (sortOrder_ == kDataBrowserOrderUndefined) sortOrder_ = kDataBrowserOrderIncreasing;
    }
    Notify(c, kDataBrowserNoItem, kDataBrowserContainerSorting);
    // The Sorting notification may dispose of the browser, so the rows are sorted and drawn only
    // if it is still live.
    if (!IsLive(c)) return;
    Sort(c);
    Redraw(c);
    Notify(c, kDataBrowserNoItem, kDataBrowserContainerSorted);
    Notify(c, kDataBrowserNoItem, kDataBrowserUserStateChanged);
  }

  // ---- Lookup ----

  int FindColumn(DataBrowserPropertyID property) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].property == property) return int(i);
    }
    return -1;
  }
  int FindItem(DataBrowserItemID id) const {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].id == id) return int(i);
    }
    return -1;
  }
  // The display row of an item index.
  int RowOf(size_t index) const {
    const auto it = std::find(order_.begin(), order_.end(), index);
    return it == order_.end() ? -1 : int(it - order_.begin());
  }

  // ---- Selection ----

  // Applies a new selection (by item index), reporting each change, then the set change.
  void ApplySelection(ControlRef c, const std::vector<bool>& wanted) {
    std::vector<std::pair<DataBrowserItemID, DataBrowserItemNotification>> changes;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].selected && !wanted[i]) {
        items_[i].selected = false;
        changes.emplace_back(items_[i].id, kDataBrowserItemDeselected);
      }
    }
    for (size_t i = 0; i < items_.size(); ++i) {
      if (!items_[i].selected && wanted[i]) {
        items_[i].selected = true;
        changes.emplace_back(items_[i].id, kDataBrowserItemSelected);
      }
    }
    if (changes.empty()) return;
    Redraw(c);
    for (const auto& [id, message] : changes) {
      Notify(c, id, message);
      if (!IsLive(c)) return;
    }
    Notify(c, kDataBrowserNoItem, kDataBrowserSelectionSetChanged);
  }

  std::vector<bool> CurrentSelection() const {
    std::vector<bool> s(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) s[i] = items_[i].selected;
    return s;
  }

  // A user's choice of the row (display index) with the modifiers of the event.
  void ChooseRow(ControlRef c, int row, EventModifiers modifiers) {
    std::vector<bool> wanted = CurrentSelection();
    const bool multiple = !(selectionFlags_ & kDataBrowserSelectOnlyOne);
    // A click on no row clears the selection, unless the flags forbid an empty selection.
    if (row < 0) {
      if (selectionFlags_ & kDataBrowserNeverEmptySelectionSet) return;
      std::fill(wanted.begin(), wanted.end(), false);
      ApplySelection(c, wanted);
      return;
    }
    const size_t index = order_[size_t(row)];
    // An unselectable row ignores the click entirely, without even scrolling.
    if (!Selectable(c, items_[index].id)) return;
    // Command toggles the row when several may be selected; turning off the last selected item is
    // refused when the selection may not be empty.
    if (multiple && (modifiers & cmdKey)) {
      wanted[index] = !wanted[index];
      if (!wanted[index] && (selectionFlags_ & kDataBrowserNeverEmptySelectionSet) &&
          std::none_of(wanted.begin(), wanted.end(), [](bool b) { return b; })) {
        return;
      }
      anchor_ = items_[index].id;
    } else if (multiple && (modifiers & shiftKey) && FindItem(anchor_) >= 0) {
      const int from = RowOf(size_t(FindItem(anchor_)));
      std::fill(wanted.begin(), wanted.end(), false);
      for (int r = std::min(from, row); r <= std::max(from, row); ++r) {
        const size_t i = order_[size_t(r)];
        if (Selectable(c, items_[i].id)) wanted[i] = true;
      }
    } else {
      std::fill(wanted.begin(), wanted.end(), false);
      wanted[index] = true;
      anchor_ = items_[index].id;
    }
    Reveal(c, row);
    ApplySelection(c, wanted);
  }

  void Reveal(ControlRef c, int row) {
    // Scrolls only as far as needed. With 18-pixel rows, a 100-pixel body and scroll 0, row 6 (top
    // 108, bottom 126) sets the scroll to 26.
    const int top = row * rowHeight_;
    const int height = BodyHeight(c);
    const int before = scroll_;
    if (top < scroll_) scroll_ = top;
    else if (top + rowHeight_ > scroll_ + height) scroll_ = top + rowHeight_ - height;
    ClampScroll(c);
    if (scroll_ != before) Redraw(c);
  }

  // ---- Mouse ----

  ControlPartCode HitTest(ControlRef c, Point pt) override {
    // The bar is checked first, and its host parts map to the standard scroll bar parts. The
    // header comes next, and everything else, including the empty area below the rows, is the body
    // part.
    if (vScroll_ && PtInRect(pt, &BarRectRef(c))) {
      switch (host::ScrollBarPartAt(Geometry(BarRect(c)), BarSpec(c), host::HostPoint{pt.h, pt.v})) {
        case host::ScrollBarPart::LineUp: return kControlUpButtonPart;
        case host::ScrollBarPart::LineDown: return kControlDownButtonPart;
        case host::ScrollBarPart::PageUp: return kControlPageUpPart;
        case host::ScrollBarPart::PageDown: return kControlPageDownPart;
        case host::ScrollBarPart::Thumb: return kControlIndicatorPart;
        case host::ScrollBarPart::None: return kControlNoPart;
      }
    }
    const Rect header = HeaderRect(c);
    if (PtInRect(pt, &header)) return kControlDataBrowserHeaderPart;
    return kControlDataBrowserPart;
  }

  // Stores the rectangle in a member so PtInRect can take its address; each call overwrites it.
  const Rect& BarRectRef(ControlRef c) {
    barCache_ = BarRect(c);
    return barCache_;
  }

  // The action procedure is ignored; each part is tracked by the browser itself.
  ControlPartCode Track(ControlRef c, Point start, ControlPartCode part, ControlActionUPP) override {
    switch (part) {
      case kControlDataBrowserHeaderPart: return TrackHeader(c, start);
      case kControlDataBrowserPart: return TrackRows(c, start);
      default: return TrackBar(c, start, part);
    }
  }

  // The selection changes at mouse-down, and the loop only waits for the release without following
  // the mouse across rows.
  ControlPartCode TrackRows(ControlRef c, Point start) {
    const EventModifiers modifiers = EventModifiers(GetCurrentEventKeyModifiers());
    const int row = RowAt(c, start);
    const DataBrowserItemID item = row >= 0 ? items_[order_[size_t(row)]].id : kDataBrowserNoItem;
    const UInt32 now = TickCount();
    // A double click is a second click on the same item within the double-click time; the unsigned
    // tick difference stays correct across wraparound.
    const bool doubleClick = item != kDataBrowserNoItem && item == lastClickItem_ && now - lastClickTicks_ <= GetDblTime();
    ChooseRow(c, row, modifiers);
    Point pt = start;
    while (NextTrackingPoint(&pt)) {
      if (!IsLive(c)) return kControlNoPart;
    }
    if (!IsLive(c)) return kControlNoPart;
    // After a double click the last item is forgotten, so a third quick click starts a new pair
    // instead of counting as another double click.
    lastClickItem_ = doubleClick ? kDataBrowserNoItem : item;
    lastClickTicks_ = now;
    // Reported only if the item is still selected after ChooseRow, since a command-click may have
    // turned it off.
    if (doubleClick && IsDataBrowserItemSelected(c, item)) Notify(c, item, kDataBrowserItemDoubleClicked);
    return kControlDataBrowserPart;
  }

  ControlPartCode TrackHeader(ControlRef c, Point start) {
    // An edge near the press: resize the column left of it.
    for (size_t i = 0; i < columns_.size(); ++i) {
      int left = 0, right = 0;
      ColumnSpan(c, i, &left, &right);
      // Edges take precedence over titles; a press within three pixels of a column's right edge
      // resizes that column. With 80-pixel columns starting at 0, a press at 78 resizes column 0.
      if (std::abs(start.h - right) <= kEdgeSlop) return TrackResize(c, i, start);
    }
    int column = -1;
    for (size_t i = 0; i < columns_.size(); ++i) {
      int left = 0, right = 0;
      ColumnSpan(c, i, &left, &right);
      if (start.h >= left && start.h < right) column = int(i);
    }
    if (column < 0) return kControlNoPart;
    const DataBrowserPropertyID property = columns_[size_t(column)].property;
    // The press is shown until release, and pressedColumn_ is reset before the final redraw.
    pressedColumn_ = column;
    Redraw(c);
    Point pt = start;
    bool dragged = false;
    while (NextTrackingPoint(&pt)) {
      if (!IsLive(c)) return kControlNoPart;
      if (std::abs(pt.h - start.h) > kDragThreshold) dragged = true;
    }
    if (!IsLive(c)) return kControlNoPart;
    // The release point is checked too, so a quick drag that is reported only on release still
    // counts.
    if (std::abs(pt.h - start.h) > kDragThreshold) dragged = true;
    pressedColumn_ = -1;
    const int from = FindColumn(property);
    // The column is looked up again by property because a callback during tracking may have
    // removed or moved it.
    if (from < 0) return kControlNoPart;  // removed while drawn
    const Column& col = columns_[size_t(from)];
    // A drag reorders only movable columns, and a click sorts only sortable ones; in every other
    // case the press mark is simply erased.
    if (dragged) {
      if (!(col.flags & kDataBrowserListViewMovableColumn)) {
        Redraw(c);
        return kControlNoPart;
      }
      const int to = DropPosition(c, pt.h);
      if (to != from) {
        MoveColumn(size_t(from), size_t(to));
        Redraw(c);
        Notify(c, kDataBrowserNoItem, kDataBrowserUserStateChanged);
      } else {
        Redraw(c);
      }
      return kControlDataBrowserHeaderPart;
    }
    if (!(col.flags & kDataBrowserListViewSortableColumn)) {
      Redraw(c);
      return kControlDataBrowserHeaderPart;
    }
    UserSort(c, property);
    return kControlDataBrowserHeaderPart;
  }

  // The display position a column dropped at x takes: that of the column under x (the
  // first or last beyond the ends).
  int DropPosition(ControlRef c, int x) const {
    // With widths 80 and 120 starting at 0, x 150 gives position 1 and x 300 gives the last
    // position.
    for (size_t i = 0; i < columns_.size(); ++i) {
      int left = 0, right = 0;
      ColumnSpan(c, i, &left, &right);
      if (x < right) return int(i);
    }
    return int(columns_.size()) - 1;
  }

  void MoveColumn(size_t from, size_t to) {
    Column col = columns_[from];
    // to counts positions after the column is taken out, and the min keeps the insertion inside
    // the shortened vector.
    columns_.erase(columns_.begin() + std::ptrdiff_t(from));
    columns_.insert(columns_.begin() + std::ptrdiff_t(std::min(to, columns_.size())), col);
  }

  ControlPartCode TrackResize(ControlRef c, size_t index, Point start) {
    const DataBrowserPropertyID property = columns_[index].property;
    const UInt16 original = columns_[index].width;
    // The width is the original plus the horizontal distance moved, kept within the column's
    // limits; with an original of 100, a move of +30 and a maximum of 120, the width is 120.
    auto widthAt = [&](Point pt) {
      const Column& col = columns_[size_t(FindColumn(property))];
      return UInt16(std::clamp<int>(original + (pt.h - start.h), col.minWidth, col.maxWidth));
    };
    Point pt = start;
    while (NextTrackingPoint(&pt)) {
      // The column is found by property on every step, and tracking ends if the column was
      // removed.
      if (!IsLive(c) || FindColumn(property) < 0) return kControlNoPart;
      const UInt16 w = widthAt(pt);
      if (w != columns_[size_t(FindColumn(property))].width) {
        columns_[size_t(FindColumn(property))].width = w;
        Redraw(c);
      }
    }
    if (!IsLive(c) || FindColumn(property) < 0) return kControlNoPart;
    columns_[size_t(FindColumn(property))].width = widthAt(pt);
    Redraw(c);
    // UserStateChanged is sent only when the final width differs from the width at the press.
    if (columns_[size_t(FindColumn(property))].width != original) Notify(c, kDataBrowserNoItem, kDataBrowserUserStateChanged);
    return kControlDataBrowserHeaderPart;
  }

  ControlPartCode TrackBar(ControlRef c, Point start, ControlPartCode part) {
    // A page is the body height less one row, but at least one row; a 100-pixel body with 18-pixel
    // rows pages by 82.
    const int page = std::max<int>(rowHeight_, BodyHeight(c) - rowHeight_);
    const int before = scroll_;
    Point pt = start;
    if (part == kControlIndicatorPart) {
      const host::HostRect bar = Geometry(BarRect(c));
      const host::ScrollBarSpec spec = BarSpec(c);
      const host::HostRect thumb = host::ScrollBarPartRect(bar, spec, host::ScrollBarPart::Thumb);
      int trackStart = 0, span = 0;
      host::ScrollBarTrack(bar, spec, &trackStart, &span);
      // grab is where the thumb was pressed, so the thumb keeps the same offset under the mouse;
      // the bar geometry and spec stay as they were at the press.
      const int grab = start.v - thumb.top;
      while (NextTrackingPoint(&pt)) {
        if (!IsLive(c)) return kControlNoPart;
        scroll_ = host::ScrollBarValueAt(bar, spec, pt.v - trackStart - grab);
        ClampScroll(c);
        Redraw(c);
      }
      if (!IsLive(c)) return kControlNoPart;
      scroll_ = host::ScrollBarValueAt(bar, spec, pt.v - trackStart - grab);
    } else {
      switch (part) {
        // The arrow and page parts move once at the press and do not repeat while the button is
        // held.
        case kControlUpButtonPart: scroll_ -= rowHeight_; break;
        case kControlDownButtonPart: scroll_ += rowHeight_; break;
        case kControlPageUpPart: scroll_ -= page; break;
        case kControlPageDownPart: scroll_ += page; break;
        default: break;
      }
      while (NextTrackingPoint(&pt)) {
        if (!IsLive(c)) return kControlNoPart;
      }
      if (!IsLive(c)) return kControlNoPart;
    }
    ClampScroll(c);
    if (scroll_ != before) Redraw(c);
    return part;
  }

  // ---- Keys and focus ----

  ControlPartCode FocusPart(ControlRef, ControlPartCode current, ControlFocusPart request) override {
    // A positive request gives focus to the body part. Any other request takes focus when the
    // browser has none and passes it on when it has it, so focus crosses the browser in one step.
    if (request == kControlFocusNoPart) return kControlFocusNoPart;
    if (request > 0) return kControlDataBrowserPart;
    return current == kControlFocusNoPart ? ControlPartCode(kControlDataBrowserPart) : ControlPartCode(kControlFocusNoPart);
  }
  // Redraws so the focus ring appears or disappears.
  void FocusChanged(ControlRef c, ControlPartCode) override { Redraw(c); }

  ControlPartCode Key(ControlRef c, SInt16, SInt16 charCode, EventModifiers modifiers) override {
    if (order_.empty()) return kControlNoPart;
    int current = -1;
    for (size_t r = 0; r < order_.size(); ++r) {
      // The current row is the anchor's row if it is selected, or else the first selected row.
      if (items_[order_[r]].id == anchor_ && items_[order_[r]].selected) current = int(r);
    }
    if (current < 0) {
      for (size_t r = 0; r < order_.size() && current < 0; ++r) {
        if (items_[order_[r]].selected) current = int(r);
      }
    }
    const int last = int(order_.size()) - 1;
    int target = 0;
    int step = 1;
    switch (charCode) {
      // With nothing selected, up goes to the last row and down to the first. Home searches
      // forward from the top for a selectable row, and End searches backward from the bottom.
      case kUpArrowCharCode: target = current < 0 ? last : current - 1, step = -1; break;
      case kDownArrowCharCode: target = current < 0 ? 0 : current + 1; break;
      case kHomeCharCode: target = 0; break;
      case kEndCharCode: target = last, step = -1; break;
      default: return kControlNoPart;
    }
    // Rows that cannot be selected are passed over.
    while (target >= 0 && target <= last && !Selectable(c, items_[order_[size_t(target)]].id)) target += step;
    // The key is still consumed when no selectable row lies that way.
    if (target < 0 || target > last) return kControlDataBrowserPart;
    const DataBrowserItemID keepAnchor = anchor_;
    // Only Shift is passed on, so Command never toggles from the keyboard. After a shift move the
    // anchor is put back, so it keeps marking the start of the range.
    ChooseRow(c, target, EventModifiers(modifiers & shiftKey));
    if (IsLive(c) && (modifiers & shiftKey)) anchor_ = keepAnchor;
    return kControlDataBrowserPart;
  }

  // ---- Data ----

  OSErr SetData(ControlRef c, ControlPartCode, ResType tag, Size size, const void* data) override {
    if (tag != kControlDataBrowserIncludesFrameAndFocusTag) return errDataNotSupported;
    if (size != sizeof(Boolean) || data == nullptr) return errDataSizeMismatch;
    frame_ = *static_cast<const Boolean*>(data) != 0;
    // The frame changes the inner area and thus the body height, so the scroll is clamped again.
    ClampScroll(c);
    InvalidateControl(c);
    return noErr;
  }

  OSErr GetData(ControlRef, ControlPartCode, ResType tag, Size bufferSize, void* buffer, Size* actualSize) override {
    if (tag != kControlDataBrowserIncludesFrameAndFocusTag) return errDataNotSupported;
    if (actualSize != nullptr) *actualSize = sizeof(Boolean);
    if (buffer != nullptr) {
      // The size is reported even when the buffer is too small for the value.
      if (bufferSize < Size(sizeof(Boolean))) return errDataSizeMismatch;
      *static_cast<Boolean*>(buffer) = frame_;
    }
    return noErr;
  }

  // A new size can lower MaxScroll, so the scroll is clamped.
  void BoundsChanged(ControlRef c) override { ClampScroll(c); }

  // ---- State (the public calls work on it directly) ----

  std::vector<Column> columns_;  // display order
  std::vector<Item> items_;      // in the order they were added
  std::vector<size_t> order_;    // display order: indexes into items_
  DataBrowserCallbacks callbacks_{};
  DataBrowserPropertyID sortProperty_ = 0;
  // The initial order is increasing, so the first sort by a column has a direction even without a
  // call to SetDataBrowserSortOrder.
  DataBrowserSortOrder sortOrder_ = kDataBrowserOrderIncreasing;
  DataBrowserSelectionFlags selectionFlags_ = 0;
  // The ID of the item last picked by a plain or command choice; shift choices extend from it.
  DataBrowserItemID anchor_ = kDataBrowserNoItem;
  // Heights in pixels; a header height of 0 leaves no header.
  UInt16 headerHeight_ = 17;
  UInt16 rowHeight_ = 18;
  // Pixels of rows hidden above the body, from 0 to MaxScroll.
  int scroll_ = 0;
  bool frame_ = true;
  bool hScroll_ = true;
  bool vScroll_ = true;
  // Display index of the header column being pressed, or -1.
  int pressedColumn_ = -1;
  // The item and time of the last completed body click, used to detect double clicks.
  DataBrowserItemID lastClickItem_ = kDataBrowserNoItem;
  UInt32 lastClickTicks_ = 0;
  Rect barCache_{};
};

// Null for a disposed control and for any control of another kind.
DataBrowserDef* Browser(ControlRef c) {
  if (!IsLive(c)) return nullptr;
  return dynamic_cast<DataBrowserDef*>(c->def.get());
}

// Whether an item is in the state asked of the item lists.
bool InState(const Item& item, DataBrowserItemState state) {
  // AnyState matches every item, the selected bit matches selected items and NoState matches
  // unselected ones; any other state value matches none.
  return state == kDataBrowserItemAnyState || ((state & kDataBrowserItemIsSelected) && item.selected) ||
         (state == kDataBrowserItemNoState && !item.selected);
}

}  // namespace
}  // namespace hitoolbox

using hitoolbox::Browser;
using hitoolbox::DataBrowserDef;

// Declares db in the caller's scope and returns errUnknownControl when the control is not a live
// browser.
#define BROWSER_OR_FAIL(c)            \
  DataBrowserDef* db = Browser(c);    \
  if (db == nullptr) return errUnknownControl

OSStatus InitDataBrowserCallbacks(DataBrowserCallbacks* callbacks) {
  if (callbacks == nullptr) return paramErr;
  // Zeroes every callback and sets the version that SetDataBrowserCallbacks requires.
  std::memset(callbacks, 0, sizeof *callbacks);
  callbacks->version = kDataBrowserLatestCallbacks;
  return noErr;
}

OSStatus GetDataBrowserItemDataProperty(DataBrowserItemDataRef itemData, DataBrowserPropertyID* outProperty) {
  if (itemData == nullptr || outProperty == nullptr) return paramErr;
  *outProperty = itemData->property;
  return noErr;
}

OSStatus SetDataBrowserItemDataText(DataBrowserItemDataRef itemData, CFStringRef text) {
  if (itemData == nullptr || text == nullptr) return paramErr;
  // Replaces any text set earlier; the copy is released by the record's destructor.
  if (itemData->text != nullptr) CFRelease(itemData->text);
  itemData->text = CFStringCreateCopy(nullptr, text);
  return noErr;
}

OSStatus SetDataBrowserItemDataBooleanValue(DataBrowserItemDataRef itemData, Boolean value) {
  if (itemData == nullptr) return paramErr;
  itemData->hasBool = true;
  itemData->boolValue = value != 0;
  return noErr;
}

OSStatus SetDataBrowserItemDataValue(DataBrowserItemDataRef itemData, SInt32 value) {
  if (itemData == nullptr) return paramErr;
  itemData->hasValue = true;
  itemData->value = value;
  return noErr;
}

OSStatus CreateDataBrowserControl(WindowRef window, const Rect* boundsRect, DataBrowserViewStyle style,
                                  ControlRef* outControl) {
  // The result is cleared first, so a failing call leaves no control behind in it; only the list
  // view style is supported.
  if (outControl != nullptr) *outControl = nullptr;
  if (style != kDataBrowserListView) return paramErr;
  // Made as a plain pane, then given the browser's definition.
  const OSStatus err = CreateUserPaneControl(window, boundsRect, 0, outControl);
  if (err != noErr) return err;
  (*outControl)->def = std::make_unique<DataBrowserDef>();
  return noErr;
}

OSStatus SetDataBrowserCallbacks(ControlRef browser, const DataBrowserCallbacks* callbacks) {
  BROWSER_OR_FAIL(browser);
  if (callbacks == nullptr || callbacks->version != kDataBrowserLatestCallbacks) return paramErr;
  db->callbacks_ = *callbacks;
  // New callbacks can change cell text and comparisons, so the rows are sorted again.
  db->Sort(browser);
  hitoolbox::InvalidateControl(browser);
  return noErr;
}

OSStatus GetDataBrowserCallbacks(ControlRef browser, DataBrowserCallbacks* callbacks) {
  BROWSER_OR_FAIL(browser);
  if (callbacks == nullptr) return paramErr;
  *callbacks = db->callbacks_;
  return noErr;
}

OSStatus AddDataBrowserListViewColumn(ControlRef browser, DataBrowserListViewColumnDesc* columnDesc,
                                      DataBrowserTableViewColumnIndex position) {
  BROWSER_OR_FAIL(browser);
  if (columnDesc == nullptr) return paramErr;
  const DataBrowserListViewHeaderDesc& h = columnDesc->headerBtnDesc;
  // Rejects a property that already has a column and a minimum width above the maximum.
  if (db->FindColumn(columnDesc->propertyDesc.propertyID) >= 0 || h.minimumWidth > h.maximumWidth) return paramErr;
  hitoolbox::Column col;
  col.property = columnDesc->propertyDesc.propertyID;
  col.flags = columnDesc->propertyDesc.propertyFlags;
  col.minWidth = h.minimumWidth;
  col.maxWidth = h.maximumWidth;
  col.width = h.minimumWidth;
  col.titleOffset = h.titleOffset;
  col.initialOrder = h.initialOrder;
  // The header's justification is used only when its font style says so.
  col.just = (h.btnFontStyle.flags & kControlUseJustMask) ? h.btnFontStyle.just : SInt16(hitoolbox::kJustDefault);
  col.title = hitoolbox::ToMacRoman(h.titleString);
  // A position at or past the end adds the column last.
  const size_t at = position >= db->columns_.size() ? db->columns_.size() : size_t(position);
  db->columns_.insert(db->columns_.begin() + std::ptrdiff_t(at), col);
  hitoolbox::InvalidateControl(browser);
  return noErr;
}

OSStatus RemoveDataBrowserTableViewColumn(ControlRef browser, DataBrowserTableViewColumnID column) {
  BROWSER_OR_FAIL(browser);
  const int index = db->FindColumn(column);
  if (index < 0) return errDataBrowserPropertyNotFound;
  db->columns_.erase(db->columns_.begin() + index);
  hitoolbox::InvalidateControl(browser);
  return noErr;
}

OSStatus GetDataBrowserTableViewColumnCount(ControlRef browser, UInt32* numColumns) {
  BROWSER_OR_FAIL(browser);
  if (numColumns == nullptr) return paramErr;
  *numColumns = UInt32(db->columns_.size());
  return noErr;
}

OSStatus GetDataBrowserTableViewColumnProperty(ControlRef browser, DataBrowserTableViewColumnIndex column,
                                               DataBrowserTableViewColumnID* property) {
  BROWSER_OR_FAIL(browser);
  if (property == nullptr) return paramErr;
  // column here is a display position, not a property.
  if (column >= db->columns_.size()) return errDataBrowserPropertyNotFound;
  *property = db->columns_[column].property;
  return noErr;
}

OSStatus GetDataBrowserTableViewColumnPosition(ControlRef browser, DataBrowserTableViewColumnID column,
                                               DataBrowserTableViewColumnIndex* position) {
  BROWSER_OR_FAIL(browser);
  if (position == nullptr) return paramErr;
  const int index = db->FindColumn(column);
  if (index < 0) return errDataBrowserPropertyNotFound;
  *position = DataBrowserTableViewColumnIndex(index);
  return noErr;
}

OSStatus SetDataBrowserTableViewColumnPosition(ControlRef browser, DataBrowserTableViewColumnID column,
                                               DataBrowserTableViewColumnIndex position) {
  BROWSER_OR_FAIL(browser);
  const int index = db->FindColumn(column);
  if (index < 0) return errDataBrowserPropertyNotFound;
  // A position past the end moves the column to the last place.
  db->MoveColumn(size_t(index), std::min<size_t>(position, db->columns_.size() - 1));
  hitoolbox::InvalidateControl(browser);
  return noErr;
}

OSStatus SetDataBrowserTableViewNamedColumnWidth(ControlRef browser, DataBrowserTableViewColumnID column,
                                                 UInt16 width) {
  BROWSER_OR_FAIL(browser);
  const int index = db->FindColumn(column);
  if (index < 0) return errDataBrowserPropertyNotFound;
  hitoolbox::Column& col = db->columns_[size_t(index)];
  // Clamped to the column's limits, which AddDataBrowserListViewColumn keeps in order.
  col.width = std::clamp(width, col.minWidth, col.maxWidth);
  hitoolbox::InvalidateControl(browser);
  return noErr;
}

OSStatus GetDataBrowserTableViewNamedColumnWidth(ControlRef browser, DataBrowserTableViewColumnID column,
                                                 UInt16* width) {
  BROWSER_OR_FAIL(browser);
  if (width == nullptr) return paramErr;
  const int index = db->FindColumn(column);
  if (index < 0) return errDataBrowserPropertyNotFound;
  *width = db->columns_[size_t(index)].width;
  return noErr;
}

OSStatus SetDataBrowserListViewHeaderBtnHeight(ControlRef browser, UInt16 height) {
  BROWSER_OR_FAIL(browser);
  db->headerHeight_ = height;
  db->ClampScroll(browser);
  hitoolbox::InvalidateControl(browser);
  return noErr;
}

OSStatus GetDataBrowserListViewHeaderBtnHeight(ControlRef browser, UInt16* height) {
  BROWSER_OR_FAIL(browser);
  if (height == nullptr) return paramErr;
  *height = db->headerHeight_;
  return noErr;
}

OSStatus SetDataBrowserTableViewRowHeight(ControlRef browser, UInt16 height) {
  BROWSER_OR_FAIL(browser);
  // A zero row height is refused because the row arithmetic divides by it.
  if (height == 0) return paramErr;
  db->rowHeight_ = height;
  db->ClampScroll(browser);
  hitoolbox::InvalidateControl(browser);
  return noErr;
}

OSStatus GetDataBrowserTableViewRowHeight(ControlRef browser, UInt16* height) {
  BROWSER_OR_FAIL(browser);
  if (height == nullptr) return paramErr;
  *height = db->rowHeight_;
  return noErr;
}

OSStatus SetDataBrowserSortOrder(ControlRef browser, DataBrowserSortOrder order) {
  BROWSER_OR_FAIL(browser);
  // Sort orders above decreasing are refused.
  if (order > kDataBrowserOrderDecreasing) return paramErr;
  db->sortOrder_ = order;
  db->Sort(browser);
  hitoolbox::InvalidateControl(browser);
  return noErr;
}

OSStatus GetDataBrowserSortOrder(ControlRef browser, DataBrowserSortOrder* order) {
  BROWSER_OR_FAIL(browser);
  if (order == nullptr) return paramErr;
  *order = db->sortOrder_;
  return noErr;
}

OSStatus SetDataBrowserSortProperty(ControlRef browser, DataBrowserPropertyID property) {
  BROWSER_OR_FAIL(browser);
  // The property need not be a column; Sort then orders items by ID unless there is a compare
  // callback.
  db->sortProperty_ = property;
  db->Sort(browser);
  hitoolbox::InvalidateControl(browser);
  return noErr;
}

OSStatus GetDataBrowserSortProperty(ControlRef browser, DataBrowserPropertyID* property) {
  BROWSER_OR_FAIL(browser);
  if (property == nullptr) return paramErr;
  *property = db->sortProperty_;
  return noErr;
}

// Only the single root list exists, so the container and options are ignored.
OSStatus SortDataBrowserContainer(ControlRef browser, DataBrowserItemID, Boolean) {
  BROWSER_OR_FAIL(browser);
  db->Sort(browser);
  hitoolbox::InvalidateControl(browser);
  return noErr;
}

OSStatus SetDataBrowserHasScrollBars(ControlRef browser, Boolean horiz, Boolean vert) {
  BROWSER_OR_FAIL(browser);
  db->hScroll_ = horiz != 0;
  db->vScroll_ = vert != 0;
  db->ClampScroll(browser);
  hitoolbox::InvalidateControl(browser);
  return noErr;
}

OSStatus GetDataBrowserHasScrollBars(ControlRef browser, Boolean* horiz, Boolean* vert) {
  BROWSER_OR_FAIL(browser);
  if (horiz != nullptr) *horiz = db->hScroll_;
  if (vert != nullptr) *vert = db->vScroll_;
  return noErr;
}

OSStatus AddDataBrowserItems(ControlRef browser, DataBrowserItemID container, UInt32 numItems,
                             const DataBrowserItemID* items, DataBrowserPropertyID) {
  BROWSER_OR_FAIL(browser);
  // Only the root container (kDataBrowserNoItem) holds items.
  if (container != kDataBrowserNoItem) return errDataBrowserItemNotFound;
  if (numItems > 0 && items == nullptr) return paramErr;
  OSStatus result = noErr;
  std::vector<DataBrowserItemID> added;
  for (UInt32 i = 0; i < numItems; ++i) {
    // Zero IDs and duplicates, including repeats within this same call, are skipped with
    // errDataBrowserItemNotAdded while the other IDs are still added.
    if (items[i] == kDataBrowserNoItem || db->FindItem(items[i]) >= 0) {
      result = errDataBrowserItemNotAdded;
      continue;
    }
    db->items_.push_back(hitoolbox::Item{items[i], false});
    added.push_back(items[i]);
  }
  db->Sort(browser);
  hitoolbox::InvalidateControl(browser);
  // The Added reports come after sorting and invalidation, so callbacks see the new rows; they
  // stop if the browser is disposed.
  for (DataBrowserItemID id : added) {
    db->Notify(browser, id, kDataBrowserItemAdded);
    if (!hitoolbox::IsLive(browser)) break;
  }
  return result;
}

OSStatus RemoveDataBrowserItems(ControlRef browser, DataBrowserItemID container, UInt32 numItems,
                                const DataBrowserItemID* items, DataBrowserPropertyID) {
  BROWSER_OR_FAIL(browser);
  if (container != kDataBrowserNoItem) return errDataBrowserItemNotFound;
  if (numItems > 0 && items == nullptr) return paramErr;
  std::vector<DataBrowserItemID> gone;
  bool selectionChanged = false;
  OSStatus result = noErr;
  // A count of zero removes every item.
  if (numItems == 0) {
    for (const hitoolbox::Item& item : db->items_) {
      gone.push_back(item.id);
      selectionChanged = selectionChanged || item.selected;
    }
    db->items_.clear();
  } else {
    for (UInt32 i = 0; i < numItems; ++i) {
      const int index = db->FindItem(items[i]);
      if (index < 0) {
        // Unknown IDs are reported in the result, but the others are still removed.
        result = errDataBrowserItemNotFound;
        continue;
      }
      selectionChanged = selectionChanged || db->items_[size_t(index)].selected;
      db->items_.erase(db->items_.begin() + index);
      gone.push_back(items[i]);
    }
  }
  // Sorting comes before clamping, since MaxScroll depends on the number of rows in order_.
  db->Sort(browser);
  db->ClampScroll(browser);
  hitoolbox::InvalidateControl(browser);
  for (DataBrowserItemID id : gone) {
    db->Notify(browser, id, kDataBrowserItemRemoved);
    if (!hitoolbox::IsLive(browser)) return result;
  }
  // SelectionSetChanged follows the Removed reports only when a removed item was selected.
  if (selectionChanged) db->Notify(browser, kDataBrowserNoItem, kDataBrowserSelectionSetChanged);
  return result;
}

OSStatus GetDataBrowserItemCount(ControlRef browser, DataBrowserItemID container, Boolean,
                                 DataBrowserItemState state, UInt32* numItems) {
  BROWSER_OR_FAIL(browser);
  if (numItems == nullptr) return paramErr;
  if (container != kDataBrowserNoItem) return errDataBrowserItemNotFound;
  UInt32 n = 0;
  // The recursion flag is ignored because there are no nested containers.
  for (const hitoolbox::Item& item : db->items_) n += hitoolbox::InState(item, state);
  *numItems = n;
  return noErr;
}

OSStatus GetDataBrowserItems(ControlRef browser, DataBrowserItemID container, Boolean, DataBrowserItemState state,
                             Handle items) {
  BROWSER_OR_FAIL(browser);
  if (items == nullptr) return paramErr;
  if (container != kDataBrowserNoItem) return errDataBrowserItemNotFound;
  std::vector<DataBrowserItemID> ids;
  // IDs are returned in display order, and the handle is resized to hold exactly the matching IDs.
  for (size_t index : db->order_) {
    const hitoolbox::Item& item = db->items_[index];
    if (hitoolbox::InState(item, state)) ids.push_back(item.id);
  }
  SetHandleSize(items, Size(ids.size() * sizeof(DataBrowserItemID)));
  if (MemError() != noErr) return MemError();
  if (!ids.empty()) std::memcpy(*items, ids.data(), ids.size() * sizeof(DataBrowserItemID));
  return noErr;
}

OSStatus SetDataBrowserSelectedItems(ControlRef browser, UInt32 numItems, const DataBrowserItemID* items,
                                     DataBrowserSetOption operation) {
  BROWSER_OR_FAIL(browser);
  if (numItems > 0 && items == nullptr) return paramErr;
  if (operation > kDataBrowserItemsRemove) return paramErr;
  std::vector<bool> wanted = db->CurrentSelection();
  if (operation == kDataBrowserItemsAssign) std::fill(wanted.begin(), wanted.end(), false);
  // With select-only-one, each selection clears the others, so selecting items 4 and 7 leaves only
  // 7 selected, provided 7 is selectable.
  const bool onlyOne = db->selectionFlags_ & kDataBrowserSelectOnlyOne;
  for (UInt32 i = 0; i < numItems; ++i) {
    const int index = db->FindItem(items[i]);
    if (index < 0) continue;
    const size_t at = size_t(index);
    // Remove clears, Toggle flips the state built up so far, and every other accepted option
    // selects. Unselectable items are never selected, and unknown IDs are skipped.
    bool select = operation == kDataBrowserItemsRemove ? false
                  : operation == kDataBrowserItemsToggle ? !wanted[at]
                                                         : true;
    if (select && !db->Selectable(browser, items[i])) continue;
    if (select && onlyOne) std::fill(wanted.begin(), wanted.end(), false);
    wanted[at] = select;
    // The last item selected becomes the anchor for later shift choices.
    if (select) db->anchor_ = items[i];
  }
  // Goes through ApplySelection, so changes made by the program are reported just like the user's.
  db->ApplySelection(browser, wanted);
  return noErr;
}

// False for unknown items and for controls that are not live browsers.
Boolean IsDataBrowserItemSelected(ControlRef browser, DataBrowserItemID item) {
  DataBrowserDef* db = Browser(browser);
  if (db == nullptr) return false;
  const int index = db->FindItem(item);
  return index >= 0 && db->items_[size_t(index)].selected;
}

OSStatus SetDataBrowserSelectionFlags(ControlRef browser, DataBrowserSelectionFlags selectionFlags) {
  BROWSER_OR_FAIL(browser);
  // The flags apply to later choices only; the current selection is left as it is.
  db->selectionFlags_ = selectionFlags;
  return noErr;
}

OSStatus GetDataBrowserSelectionFlags(ControlRef browser, DataBrowserSelectionFlags* selectionFlags) {
  BROWSER_OR_FAIL(browser);
  if (selectionFlags == nullptr) return paramErr;
  *selectionFlags = db->selectionFlags_;
  return noErr;
}

OSStatus UpdateDataBrowserItems(ControlRef browser, DataBrowserItemID, UInt32, const DataBrowserItemID*,
                                DataBrowserPropertyID, DataBrowserPropertyID) {
  BROWSER_OR_FAIL(browser);
  // Cell data is read again at each draw, so an invalidation is all an update needs.
  hitoolbox::InvalidateControl(browser);
  return noErr;
}

OSStatus RevealDataBrowserItem(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID, Boolean) {
  BROWSER_OR_FAIL(browser);
  const int index = db->FindItem(item);
  if (index < 0) return errDataBrowserItemNotFound;
  // Scrolls by the item's display row, not its position in items_.
  db->Reveal(browser, db->RowOf(size_t(index)));
  return noErr;
}

OSStatus GetDataBrowserTableViewItemRow(ControlRef browser, DataBrowserItemID item, UInt32* row) {
  BROWSER_OR_FAIL(browser);
  if (row == nullptr) return paramErr;
  const int index = db->FindItem(item);
  if (index < 0) return errDataBrowserItemNotFound;
  *row = UInt32(db->RowOf(size_t(index)));
  return noErr;
}

OSStatus GetDataBrowserScrollPosition(ControlRef browser, UInt32* top, UInt32* left) {
  BROWSER_OR_FAIL(browser);
  // top is the vertical offset in pixels; left is always 0.
  if (top != nullptr) *top = UInt32(db->scroll_);
  if (left != nullptr) *left = 0;
  return noErr;
}
