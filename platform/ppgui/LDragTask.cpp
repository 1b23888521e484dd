/*
 * Wraps one Drag Manager drag together with the region that follows the mouse. The base
 * constructor makes the drag and an empty region, and the simple constructors delegate to it and
 * then add their one item at once. Subclass drags add their items and region only when DoDrag
 * runs. The destructor frees both the drag and the region.
 */
#include "platform/ppgui/LDragTask.h"

#include "platform/powerplant/LException.h"

LDragTask::LDragTask(const EventRecord& inEventRecord) : mEventRecord(inEventRecord) {
  // The drag is made first and the error is thrown before any region exists, so a failure leaves
  // nothing to free.
  if (OSErr err = NewDrag(&mDragRef)) {
    LException::Throw(err);
  }
  mDragRegion = NewRgn();
}

LDragTask::LDragTask(const EventRecord& inEventRecord, const Rect& inItemRect, ItemReference inItemRef,
                     FlavorType inFlavor, const void* inDataPtr, Size inDataSize, FlavorFlags inFlags)
    : LDragTask(inEventRecord) {
  AddSimpleItem(inItemRef, inFlavor, inDataPtr, inDataSize, inFlags);
  // Point stores v before h. Converting both corners moves the local rectangle into global
  // coordinates, as the drag item bounds need.
  Point topLeft{inItemRect.top, inItemRect.left};
  Point botRight{inItemRect.bottom, inItemRect.right};
  LocalToGlobal(&topLeft);
  LocalToGlobal(&botRight);
  AddRectDragItem(inItemRef, Rect{topLeft.v, topLeft.h, botRight.v, botRight.h});
}

LDragTask::LDragTask(const EventRecord& inEventRecord, RgnHandle inDragRegion, ItemReference inItemRef,
                     FlavorType inFlavor, const void* inDataPtr, Size inDataSize, FlavorFlags inFlags)
    : LDragTask(inEventRecord) {
  AddSimpleItem(inItemRef, inFlavor, inDataPtr, inDataSize, inFlags);
  if (inDragRegion != nullptr) {
    // The caller's region is copied, so the caller still owns it and may dispose of it. The item's
    // bounds come from the copy's enclosing rectangle.
    CopyRgn(inDragRegion, mDragRegion);
    Rect bounds;
    GetRegionBounds(mDragRegion, &bounds);
    SetDragItemBounds(mDragRef, inItemRef, &bounds);
  }
}

void LDragTask::AddSimpleItem(ItemReference inItemRef, FlavorType inFlavor, const void* inDataPtr, Size inDataSize,
                              FlavorFlags inFlags) {
  mSimple = true;
  // The simple constructors delegate: once the target constructor is done, a throw runs
  // the destructor, which frees the drag and its region.
  if (OSErr err = AddDragItemFlavor(mDragRef, inItemRef, inFlavor, inDataPtr, inDataSize, inFlags)) {
    LException::Throw(err);
  }
}

LDragTask::~LDragTask() {
  DisposeDrag(mDragRef);
  DisposeRgn(mDragRegion);
}

OSErr LDragTask::DoDrag() {
  // A simple drag already has its item and region. For any other drag, the items and outline are
  // built here, just before tracking starts.
  if (!mSimple) {
    AddFlavors(mDragRef);
    MakeDragRegion(mDragRef, mDragRegion);
  }
  return TrackDrag(mDragRef, &mEventRecord, mDragRegion);
}

DragAttributes LDragTask::GetDragAttributes() const {
  DragAttributes attributes = 0;
  ::GetDragAttributes(mDragRef, &attributes);
  return attributes;
}

void LDragTask::MakeDragRegion(DragReference, RgnHandle) {}

void LDragTask::AddRectDragItem(ItemReference inItemRef, const Rect& inItemRect) {
  SetDragItemBounds(mDragRef, inItemRef, &inItemRect);
  RgnHandle outer = NewRgn();
  RgnHandle inner = NewRgn();
  RectRgn(outer, &inItemRect);
  Rect in = inItemRect;
  InsetRect(&in, 1, 1);
  RectRgn(inner, &in);
  // The outline is the rectangle minus its 1-pixel inset. For example, 10,10,20,30 minus
  // 11,11,19,29 leaves a ring one pixel wide, which is added to what the region already holds.
  DiffRgn(outer, inner, outer);
  UnionRgn(mDragRegion, outer, mDragRegion);
  DisposeRgn(inner);
  DisposeRgn(outer);
}
