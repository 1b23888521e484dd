// A place in a window where drags can be dropped; mixed into panes. The drop areas of
// a window share one tracking and one receive handler of the Drag Manager, which pass
// the drag to the area under the mouse (the last made one that claims the point).
//
// While the mouse is in an area, at every step of the drag: InsideDropArea, then
// DragIsAcceptable (every item ItemIsAcceptable) — the place under the mouse may decide
// it. EnterDropArea comes when the drag becomes acceptable there (and highlights the
// area), LeaveDropArea when it stops being so or the mouse leaves. On the drop, an area
// that accepts the drag gets DoDragReceive, which hands each item to ReceiveDragItem.
#pragma once

#include "platform/hitoolbox/Drag.h"

class LPane;

class LDragAndDrop {
 public:
  LDragAndDrop(WindowRef inMacWindow, LPane* inPane);
  virtual ~LDragAndDrop();
  LDragAndDrop(const LDragAndDrop&) = delete;
  LDragAndDrop& operator=(const LDragAndDrop&) = delete;

  static Boolean DragAndDropIsPresent() { return true; }

  WindowRef GetDragWindow() const { return mDragWindow; }
  LPane* GetDragPane() const { return mPane; }
  bool IsHilited() const { return mIsHilited; }

  virtual Boolean DragIsAcceptable(DragReference inDragRef);
  // False: the base accepts nothing.
  virtual Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef);
  // Whether the global point is in the area: the pane's frame, when it is visible.
  virtual Boolean PointInDropArea(Point inGlobalPt);

  virtual void EnterDropArea(DragReference inDragRef, Boolean inDragHasLeftSender);
  virtual void LeaveDropArea(DragReference inDragRef);
  virtual void InsideDropArea(DragReference inDragRef);
  // A frame just inside the pane's frame.
  virtual void HiliteDropArea(DragReference inDragRef);
  virtual void UnhiliteDropArea(DragReference inDragRef);

  virtual void DoDragReceive(DragReference inDragRef);
  // inItemBounds: the item's bounds where it was dropped, global.
  virtual void ReceiveDragItem(DragReference inDragRef, DragAttributes inDragAttrs, ItemReference inItemRef,
                               Rect& inItemBounds);

 protected:
  WindowRef mDragWindow;
  LPane* mPane;
  bool mIsHilited = false;
  bool mCanAcceptCurrentDrag = false;

 private:
  static OSErr HandleTracking(DragTrackingMessage inMessage, WindowRef inWindow, void* inRefCon, DragRef inDragRef);
  static OSErr HandleReceive(WindowRef inWindow, void* inRefCon, DragRef inDragRef);
  static LDragAndDrop* FindDropArea(WindowRef inWindow, DragReference inDragRef);
};
