/*
 * Keeps a list of drop areas that all panes share and answers the Drag Manager for them. The first
 * area made in a window installs one tracking handler and one receive handler for that window, and
 * the last area destroyed removes them. While a drag is tracked, HandleTracking finds the area
 * under the mouse with FindDropArea and keeps gCurrentArea and each area's highlight in step. On a
 * drop, HandleReceive asks the area again and hands it the items.
 */
#include "platform/ppgui/LDragAndDrop.h"

#include <algorithm>
#include <vector>

#include "platform/ppgui/LPane.h"

namespace {

// The drop areas in the order they were made.
std::vector<LDragAndDrop*>& DropAreas() {
  // Made on first use, so an area built during static initialization still finds a ready list.
  static std::vector<LDragAndDrop*> areas;
  return areas;
}

// The area the mouse is in during the drag that is tracked now.
LDragAndDrop* gCurrentArea = nullptr;

bool WindowHasAreas(WindowRef inWindow) {
  return std::any_of(DropAreas().begin(), DropAreas().end(),
                     [inWindow](LDragAndDrop* a) { return a->GetDragWindow() == inWindow; });
}

}  // namespace

LDragAndDrop::LDragAndDrop(WindowRef inMacWindow, LPane* inPane) : mDragWindow(inMacWindow), mPane(inPane) {
  // Only the window's first area installs the handlers, because one pair of handlers per window
  // serves every area in it. The check runs before push_back, so this area is not yet counted.
  if (mDragWindow != nullptr && !WindowHasAreas(mDragWindow)) {
    InstallTrackingHandler(&HandleTracking, mDragWindow, nullptr);
    InstallReceiveHandler(&HandleReceive, mDragWindow, nullptr);
  }
  // Appended last, so FindDropArea, which searches from the end, prefers this area over older
  // areas it overlaps.
  DropAreas().push_back(this);
}

LDragAndDrop::~LDragAndDrop() {
  auto& areas = DropAreas();
  areas.erase(std::remove(areas.begin(), areas.end(), this), areas.end());
  // The tracking handler must never call an area that no longer exists, so a dying current area is
  // forgotten.
  if (gCurrentArea == this) {
    gCurrentArea = nullptr;
  }
  // This runs after the erase, so it is true only when this was the window's last area; the shared
  // handlers go with it.
  if (mDragWindow != nullptr && !WindowHasAreas(mDragWindow)) {
    RemoveTrackingHandler(&HandleTracking, mDragWindow);
    RemoveReceiveHandler(&HandleReceive, mDragWindow);
  }
}

Boolean LDragAndDrop::DragIsAcceptable(DragReference inDragRef) {
  UInt16 count = 0;
  // A drag whose items cannot be counted, or that has no items, is refused.
  if (CountDragItems(inDragRef, &count) != noErr || count == 0) {
    return false;
  }
  // Drag items are numbered from 1. A single refused item refuses the whole drag.
  for (UInt16 i = 1; i <= count; ++i) {
    ItemReference item = 0;
    GetDragItemReferenceNumber(inDragRef, i, &item);
    if (!ItemIsAcceptable(inDragRef, item)) {
      return false;
    }
  }
  return true;
}

Boolean LDragAndDrop::ItemIsAcceptable(DragReference, ItemReference) { return false; }

Boolean LDragAndDrop::PointInDropArea(Point inGlobalPt) {
  // With no pane, or a hidden pane, the area never claims a point.
  if (mPane == nullptr || !mPane->IsVisible()) {
    return false;
  }
  Point port = inGlobalPt;
  mPane->GlobalToPortPoint(port);
  return mPane->PointIsInFrame(port.h, port.v);
}

void LDragAndDrop::EnterDropArea(DragReference inDragRef, Boolean) {
  HiliteDropArea(inDragRef);
  mIsHilited = true;
}

void LDragAndDrop::LeaveDropArea(DragReference inDragRef) {
  UnhiliteDropArea(inDragRef);
  mIsHilited = false;
}

void LDragAndDrop::InsideDropArea(DragReference) {}

void LDragAndDrop::HiliteDropArea(DragReference inDragRef) {
  Rect frame;
  // FocusDraw sets up the pane's port, so the local frame is in the coordinates that
  // ShowDragHilite draws in. If the focus or the frame fails, nothing is drawn.
  if (mPane == nullptr || !mPane->FocusDraw() || !mPane->CalcLocalFrameRect(frame)) {
    return;
  }
  RgnHandle rgn = NewRgn();
  RectRgn(rgn, &frame);
  ShowDragHilite(inDragRef, rgn, true);
  DisposeRgn(rgn);
}

void LDragAndDrop::UnhiliteDropArea(DragReference inDragRef) { HideDragHilite(inDragRef); }

void LDragAndDrop::DoDragReceive(DragReference inDragRef) {
  DragAttributes attributes = 0;
  GetDragAttributes(inDragRef, &attributes);
  UInt16 count = 0;
  // Each item reaches ReceiveDragItem with the attributes shared by the drag and the item's own
  // bounds. The bounds stay all zero if the Drag Manager gives none.
  CountDragItems(inDragRef, &count);
  for (UInt16 i = 1; i <= count; ++i) {
    ItemReference item = 0;
    GetDragItemReferenceNumber(inDragRef, i, &item);
    Rect bounds{0, 0, 0, 0};
    GetDragItemBounds(inDragRef, item, &bounds);
    ReceiveDragItem(inDragRef, attributes, item, bounds);
  }
}

void LDragAndDrop::ReceiveDragItem(DragReference, DragAttributes, ItemReference, Rect&) {}

LDragAndDrop* LDragAndDrop::FindDropArea(WindowRef inWindow, DragReference inDragRef) {
  Point mouse;
  GetDragMouse(inDragRef, &mouse, nullptr);
  const auto& areas = DropAreas();
  // The search runs from the newest area down, so among overlapping areas of the window the last
  // one made wins.
  for (auto it = areas.rbegin(); it != areas.rend(); ++it) {
    if ((*it)->GetDragWindow() == inWindow && (*it)->PointInDropArea(mouse)) {
      return *it;
    }
  }
  return nullptr;
}

OSErr LDragAndDrop::HandleTracking(DragTrackingMessage inMessage, WindowRef inWindow, void*, DragRef inDragRef) {
  try {
    switch (inMessage) {
      case kDragTrackingEnterWindow:
        // Each entry into the window starts with no current area, so no area from an earlier pass
        // is left highlighted.
        gCurrentArea = nullptr;
        break;
      case kDragTrackingInWindow: {
        LDragAndDrop* area = FindDropArea(inWindow, inDragRef);
        // When the mouse moves to another area, or to none, the old area loses its highlight
        // before the new one becomes current.
        if (area != gCurrentArea) {
          if (gCurrentArea != nullptr && gCurrentArea->mIsHilited) {
            gCurrentArea->LeaveDropArea(inDragRef);
          }
          gCurrentArea = area;
        }
        if (area != nullptr) {
          area->InsideDropArea(inDragRef);
          // Acceptability is asked again on every step, because an area may decide it by where the
          // mouse is inside it.
          area->mCanAcceptCurrentDrag = area->DragIsAcceptable(inDragRef);
          if (area->mCanAcceptCurrentDrag && !area->mIsHilited) {
            DragAttributes attributes = 0;
            GetDragAttributes(inDragRef, &attributes);
            area->EnterDropArea(inDragRef, (attributes & kDragHasLeftSenderWindow) != 0);
          } else if (!area->mCanAcceptCurrentDrag && area->mIsHilited) {
            area->LeaveDropArea(inDragRef);
          }
        }
        break;
      }
      case kDragTrackingLeaveWindow:
        if (gCurrentArea != nullptr && gCurrentArea->mIsHilited) {
          gCurrentArea->LeaveDropArea(inDragRef);
        }
        gCurrentArea = nullptr;
        break;
      default:
        break;
    }
  } catch (...) {
    return dragNotAcceptedErr;
  }
  return noErr;
}

OSErr LDragAndDrop::HandleReceive(WindowRef inWindow, void*, DragRef inDragRef) {
  try {
    LDragAndDrop* area = FindDropArea(inWindow, inDragRef);
    // The drop is checked again at the mouse's final place, not taken from the last tracking step.
    if (area == nullptr || !area->DragIsAcceptable(inDragRef)) {
      return dragNotAcceptedErr;
    }
    area->DoDragReceive(inDragRef);
  } catch (...) {
    return dragNotAcceptedErr;
  }
  return noErr;
}
