// A drag of the class library: makes the Drag Manager's drag, adds its items and
// flavours (AddFlavors) and the outline that follows the mouse (MakeDragRegion), and
// runs it with DoDrag. The simple constructors make one item with one flavour.
#pragma once

#include "platform/hitoolbox/Drag.h"

class LDragTask {
 public:
  // An empty drag: subclasses add items in AddFlavors.
  explicit LDragTask(const EventRecord& inEventRecord);
  // One item: inItemRect in local coordinates of the current port.
  LDragTask(const EventRecord& inEventRecord, const Rect& inItemRect, ItemReference inItemRef, FlavorType inFlavor,
            const void* inDataPtr, Size inDataSize, FlavorFlags inFlags);
  // One item with an outline region in global coordinates (copied).
  LDragTask(const EventRecord& inEventRecord, RgnHandle inDragRegion, ItemReference inItemRef, FlavorType inFlavor,
            const void* inDataPtr, Size inDataSize, FlavorFlags inFlags);
  virtual ~LDragTask();
  LDragTask(const LDragTask&) = delete;
  LDragTask& operator=(const LDragTask&) = delete;

  // Follows the mouse until the drop: noErr when the drop was taken.
  virtual OSErr DoDrag();

  DragReference GetDragReference() const { return mDragRef; }
  RgnHandle GetDragRegion() const { return mDragRegion; }
  // The drag's attributes after DoDrag.
  DragAttributes GetDragAttributes() const;

 protected:
  virtual void AddFlavors(DragReference inDragRef) { (void)inDragRef; }
  virtual void MakeDragRegion(DragReference inDragRef, RgnHandle inDragRegion);
  // Adds the outline of a global rectangle to the drag region.
  void AddRectDragItem(ItemReference inItemRef, const Rect& inItemRect);

  EventRecord mEventRecord;
  DragReference mDragRef = nullptr;
  RgnHandle mDragRegion = nullptr;
  bool mSimple = false;  // made with one item by the constructor

 private:
  // The one item of the simple constructors; throws the Drag Manager's error.
  void AddSimpleItem(ItemReference inItemRef, FlavorType inFlavor, const void* inDataPtr, Size inDataSize,
                     FlavorFlags inFlags);
};
