// The host style's controls with parts (scroll bars, little arrows, pop-up buttons,
// tabs) and its animated busy bar: drawing into a raster under a clip, and the
// geometry of their parts for hit testing, so that both follow the same style.
#pragma once

#include <vector>

#include "platform/host/HostRaster.h"
#include "platform/host/HostStyle.h"
#include "platform/host/HostTypes.h"

namespace host {

enum class StyleMetric {
  IndicatorSize,       // the box of a check box
  RadioIndicatorSize,  // the button of a radio button
  ScrollBarExtent,     // the thickness of a scroll bar
};

int GetStyleMetric(StyleMetric metric);

// ---- Scroll bars ----

struct ScrollBarSpec {
  bool horizontal = false;
  int minimum = 0;
  int maximum = 0;
  int value = 0;
  int viewSize = 0;  // the thumb's share of the range; 0 gives the smallest thumb
};

enum class ScrollBarPart { None, LineUp, LineDown, PageUp, PageDown, Thumb };

void DrawScrollBar(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect,
                   const ScrollBarSpec& spec, const StyleState& state, ScrollBarPart pressed);
ScrollBarPart ScrollBarPartAt(const HostRect& rect, const ScrollBarSpec& spec, HostPoint point);
HostRect ScrollBarPartRect(const HostRect& rect, const ScrollBarSpec& spec, ScrollBarPart part);
// The value that puts the thumb's leading edge `offset` pixels from the start of its track.
int ScrollBarValueAt(const HostRect& rect, const ScrollBarSpec& spec, int offset);
// Where the track begins (x or y) and how far the thumb's leading edge can travel.
void ScrollBarTrack(const HostRect& rect, const ScrollBarSpec& spec, int* start, int* span);

// ---- Little arrows: two stacked buttons, up over down ----

// pressed: 0 none, 1 up, 2 down.
void DrawLittleArrows(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect,
                      const StyleState& state, int pressed);

// ---- Pop-up buttons ----

// The button without its text; the text goes in PopupButtonTextRect.
void DrawPopupButton(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect,
                     const StyleState& state);
HostRect PopupButtonTextRect(const HostRect& rect);

// ---- Tabs ----

enum class TabPosition { Only, Beginning, Middle, End };

// One tab's shape without its title.
void DrawTab(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect, const StyleState& state,
             bool selected, TabPosition position);
// The frame of the area under the tabs.
void DrawTabPane(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect,
                 const StyleState& state);

// ---- Group frames ----

// A group box frame (primary: the style's group box; secondary: its flat form) whose top
// edge lies at the rectangle's top, whatever room the style keeps above it for a title.
void DrawGroupFrame(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect,
                    const StyleState& state, bool primary);

// ---- Separators ----

// An etched line along the middle of the rectangle's longer side.
void DrawSeparatorLine(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect,
                       const StyleState& state);

// ---- Busy bar ----

// An indeterminate progress bar; phase moves its stripes (in pixels).
void DrawBusyBar(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect,
                 const StyleState& state, int phase);

}  // namespace host
