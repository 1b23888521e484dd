// Checks of a window's layout at its smallest size: the shown panes that a shown sibling
// covers, that the window or their view cuts, and the captions whose text no longer fits
// their frame, each compared with the layout at the size the window opened at.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ppgui/LCaption.h"
#include "platform/ppgui/LMultiPanelView.h"
#include "platform/ppgui/LView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/UTextDrawing.h"
#include "platform/ppgui/UTextTraits.h"

namespace uitest {

inline Rect PortFrameOf(const LPane& inPane) {
  Rect r{0, 0, 0, 0};
  inPane.CalcPortFrameRect(r);
  return r;
}

inline bool FramesOverlap(const Rect& a, const Rect& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

inline bool FrameWithin(const Rect& inInner, const Rect& inOuter) {
  return inInner.left >= inOuter.left && inInner.top >= inOuter.top && inInner.right <= inOuter.right &&
         inInner.bottom <= inOuter.bottom;
}

// The shown panes of a window, the window itself left out.
inline void ShownPanes(const LView& inView, std::vector<const LPane*>& outPanes) {
  for (const LPane* sub : inView.GetSubPanes()) {
    if (!sub->IsVisible()) continue;
    outPanes.push_back(sub);
    if (auto* view = dynamic_cast<const LView*>(sub)) ShownPanes(*view, outPanes);
  }
}

// The height a caption's text takes at its frame's width, in its text traits.
inline SInt32 CaptionTextHeight(LWindow& ioWindow, const LCaption& inCaption) {
  Str255 text;
  inCaption.GetDescriptor(text);
  const Rect frame = PortFrameOf(inCaption);
  ioWindow.FocusDraw();
  UTextTraits::SetPortTextTraits(inCaption.GetTextTraitsID());
  return UTextDrawing::MeasureHeight(text + 1, text[0], SInt16(frame.right - frame.left));
}

struct LayoutBaseline {
  std::set<std::pair<const LPane*, const LPane*>> overlapping;  // siblings drawn over each other by design
  std::map<const LCaption*, SInt32> captionHeights;
};

// Taken at the size the window opened at, where the layout is as designed.
inline LayoutBaseline Baseline(LWindow& ioWindow) {
  LayoutBaseline baseline;
  std::vector<const LPane*> panes;
  ShownPanes(ioWindow, panes);
  for (const LPane* pane : panes) {
    if (auto* caption = dynamic_cast<const LCaption*>(pane)) {
      baseline.captionHeights[caption] = CaptionTextHeight(ioWindow, *caption);
    }
    auto* view = dynamic_cast<const LView*>(pane);
    if (view == nullptr) continue;
    const std::vector<LPane*>& subs = view->GetSubPanes();
    for (size_t i = 0; i < subs.size(); ++i) {
      for (size_t j = i + 1; j < subs.size(); ++j) {
        if (FramesOverlap(PortFrameOf(*subs[i]), PortFrameOf(*subs[j]))) baseline.overlapping.emplace(subs[i], subs[j]);
      }
    }
  }
  for (const LPane* pane : ioWindow.GetSubPanes()) {
    for (const LPane* other : ioWindow.GetSubPanes()) {
      if (pane < other && FramesOverlap(PortFrameOf(*pane), PortFrameOf(*other))) {
        baseline.overlapping.emplace(pane, other);
      }
    }
  }
  return baseline;
}

// What the window hides at its present size that it showed whole at its baseline: a shown
// pane that a shown sibling overlaps, one that its view or the window's content does not
// hold whole, one of no width or height, a caption whose text needs more lines than its
// frame holds.
inline std::vector<std::string> CoveredOrCut(LWindow& ioWindow, const LayoutBaseline& inBaseline) {
  std::vector<std::string> faults;
  SDimension16 size;
  ioWindow.GetFrameSize(size);
  const Rect content{0, 0, size.height, size.width};
  std::vector<const LPane*> panes;
  ShownPanes(ioWindow, panes);
  auto name = [](const LPane* p) { return "pane " + std::to_string(p->GetPaneID()); };
  for (const LPane* pane : panes) {
    const Rect frame = PortFrameOf(*pane);
    if (frame.right <= frame.left || frame.bottom <= frame.top) faults.push_back(name(pane) + " has no area");
    if (!FrameWithin(frame, content)) faults.push_back(name(pane) + " is cut by the window");
    const LView* super = pane->GetSuperView();
    if (super != nullptr && super != &ioWindow && !FrameWithin(frame, PortFrameOf(*super))) {
      faults.push_back(name(pane) + " is cut by " + name(super));
    }
    if (auto* caption = dynamic_cast<const LCaption*>(pane)) {
      const SInt32 needed = CaptionTextHeight(ioWindow, *caption);
      const auto was = inBaseline.captionHeights.find(caption);
      if (needed > frame.bottom - frame.top && (was == inBaseline.captionHeights.end() || needed > was->second)) {
        faults.push_back(name(pane) + "'s text needs " + std::to_string(needed) + " pixels of height");
      }
    }
    auto* view = dynamic_cast<const LView*>(pane);
    const std::vector<LPane*>& subs = view != nullptr ? view->GetSubPanes() : std::vector<LPane*>{};
    if (view == nullptr || dynamic_cast<const LMultiPanelView*>(view) != nullptr) continue;
    for (size_t i = 0; i < subs.size(); ++i) {
      for (size_t j = i + 1; j < subs.size(); ++j) {
        if (!subs[i]->IsVisible() || !subs[j]->IsVisible()) continue;
        if (inBaseline.overlapping.count({subs[i], subs[j]}) != 0) continue;
        if (FramesOverlap(PortFrameOf(*subs[i]), PortFrameOf(*subs[j]))) {
          faults.push_back(name(subs[i]) + " and " + name(subs[j]) + " overlap");
        }
      }
    }
  }
  for (const LPane* pane : ioWindow.GetSubPanes()) {
    for (const LPane* other : ioWindow.GetSubPanes()) {
      if (!(pane < other) || !pane->IsVisible() || !other->IsVisible()) continue;
      const bool allowed = inBaseline.overlapping.count({pane, other}) != 0;
      if (!allowed && FramesOverlap(PortFrameOf(*pane), PortFrameOf(*other))) {
        faults.push_back(name(pane) + " and " + name(other) + " overlap");
      }
    }
  }
  return faults;
}

// The sizes a smallest window may have: its own smallest, and that at least as wide as a
// menu bar (about 474 pixels) should a window be held that wide.
inline std::vector<std::pair<SInt16, SInt16>> SmallestSizes(const LWindow& inWindow) {
  Rect limits;
  inWindow.GetMinMaxSize(limits);
  std::vector<std::pair<SInt16, SInt16>> sizes{{limits.left, limits.top}};
  if (limits.left < 474) sizes.emplace_back(SInt16(474), limits.top);
  return sizes;
}

}  // namespace uitest
