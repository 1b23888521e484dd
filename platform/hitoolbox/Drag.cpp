/*
 * Keeps each drag as a heap object whose address sits in a set of live drags, and every entry
 * point checks that set before it touches the drag's items or flavours. Items are found by
 * reference number and flavours by type, each by a linear search in insertion order. Tracking and
 * receive handlers sit in two process-wide lists, and each entry is tied to one window, or to
 * every window when its window is null. TrackDrag runs its own loop over the event pump and
 * updates the drag's mouse, modifiers and attributes on each turn. It sends enter, in and leave
 * messages through ChangeWindow and Tell, and at the end offers the drop to the receivers of the
 * window under the mouse. While tracking is set, the drag can be neither disposed of nor tracked
 * again.
 */
#include "platform/hitoolbox/Drag.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "platform/hitoolbox/Events.h"
#include "platform/hitoolbox/HIToolboxInternal.h"
#include "platform/host/HostApp.h"
#include "platform/host/HostEvents.h"

// Everything one drag holds: its items in the order of their first use, and the mouse state that
// TrackDrag writes and the accessors read.
struct OpaqueDragRef {
  struct Flavor {
    FlavorType type;
    FlavorFlags flags;
    // An owned copy of the flavour's bytes. It is empty when the flavour is added with null data
    // or a zero size, and it grows when SetDragItemFlavorData writes past its end.
    std::vector<UInt8> data;
  };
  struct Item {
    DragItemRef ref;
    std::vector<Flavor> flavors;
    // Stored exactly as SetDragItemBounds gives it; GetDragItemBounds shifts it by how far the
    // mouse has moved from origin.
    Rect bounds{0, 0, 0, 0};
  };

  std::vector<Item> items;
  // Rewritten on each turn of TrackDrag; once set, only kDragHasLeftSenderWindow carries over from
  // turn to turn.
  DragAttributes attributes = 0;
  // Global coordinates. Both origin and mouse are set to the mouse-down point when tracking
  // starts, and mouse then follows each turn. Before any TrackDrag both are zero.
  Point origin{0, 0};
  Point mouse{0, 0};
  SInt16 downModifiers = 0;
  // The modifiers seen on the latest tracking turn, ending with those of the mouse-up, or the live
  // keys if the release was never queued.
  SInt16 upModifiers = 0;
  // True only while TrackDrag runs. It makes DisposeDrag and a nested TrackDrag on the same drag
  // fail with badDragRefErr.
  bool tracking = false;
  // The highlight shown: window and frame (local to the port it was drawn in).
  WindowRef hiliteWindow = nullptr;
  Rect hiliteBounds{0, 0, 0, 0};
};

namespace {

using DragFlavor = OpaqueDragRef::Flavor;
using DragItem = OpaqueDragRef::Item;

// One installed handler. Install and Remove identify an entry by proc and window, while Contains
// compares proc and refCon.
template <class Proc>
struct HandlerEntry {
  Proc proc;
  WindowRef window;  // null: every window
  void* refCon;
};

std::vector<HandlerEntry<DragTrackingHandlerUPP>>& TrackingHandlers() {
  // A function-local static is built on first use, whatever order static objects are constructed
  // in.
  static std::vector<HandlerEntry<DragTrackingHandlerUPP>> handlers;
  return handlers;
}

std::vector<HandlerEntry<DragReceiveHandlerUPP>>& ReceiveHandlers() {
  static std::vector<HandlerEntry<DragReceiveHandlerUPP>> handlers;
  return handlers;
}

// While a hook is set, TrackDrag calls it at the top of each turn and never waits for host events
// between turns.
DragTesting::StepHook gStepHook = nullptr;
void* gStepRefCon = nullptr;

std::set<DragRef>& LiveDrags() {
  // Holds the drags made by NewDrag and not yet disposed, so a pointer that is absent from it gets
  // badDragRefErr instead of being dereferenced.
  static std::set<DragRef> live;
  return live;
}

bool IsLive(DragRef drag) { return drag != nullptr && LiveDrags().count(drag) != 0; }

DragItem* FindItem(DragRef drag, DragItemRef ref) {
  for (DragItem& item : drag->items) {
    // The first match wins; AddDragItemFlavor never creates a second item with the same reference.
    if (item.ref == ref) return &item;
  }
  return nullptr;
}

DragFlavor* FindFlavor(DragItem& item, FlavorType type) {
  for (DragFlavor& flavor : item.flavors) {
    if (flavor.type == type) return &flavor;
  }
  return nullptr;
}

// The flavour of a drag's item, with its error.
OSErr Lookup(DragRef drag, DragItemRef ref, FlavorType type, DragFlavor** out) {
  // The errors are checked in the order dead drag, missing item, missing flavour. *out is written
  // only once the item is found, and it is then null if the flavour is missing.
  if (!IsLive(drag)) return badDragRefErr;
  DragItem* item = FindItem(drag, ref);
  if (item == nullptr) return badDragItemErr;
  *out = FindFlavor(*item, type);
  return *out == nullptr ? OSErr(badDragFlavorErr) : OSErr(noErr);
}

template <class Proc>
std::vector<HandlerEntry<Proc>> HandlersOf(const std::vector<HandlerEntry<Proc>>& all, WindowRef window) {
  std::vector<HandlerEntry<Proc>> result;
  // A null window yields no handlers, so the "no window" side of a change notifies nobody.
  if (window == nullptr) return result;
  for (const auto& h : all) {
    // The window's own handlers and the global ones are kept together in install order.
    if (h.window == window || h.window == nullptr) result.push_back(h);
  }
  return result;
}

template <class Proc>
bool Contains(const std::vector<HandlerEntry<Proc>>& list, const HandlerEntry<Proc>& h) {
  // Two entries with the same proc and refCon count as one even if their windows differ.
  // ChangeWindow relies on this so that a handler installed for both windows of a move gets no
  // handler enter or leave.
  return std::any_of(list.begin(), list.end(), [&](const auto& x) { return x.proc == h.proc && x.refCon == h.refCon; });
}

template <class Proc>
OSErr Install(std::vector<HandlerEntry<Proc>>& list, Proc proc, WindowRef window, void* refCon) {
  // A proc may be installed for several windows. The same proc twice for one window, or twice
  // globally, gives duplicateHandlerErr.
  if (proc == nullptr) return paramErr;
  for (const auto& h : list) {
    if (h.proc == proc && h.window == window) return duplicateHandlerErr;
  }
  // Appending keeps handlers called in install order.
  list.push_back(HandlerEntry<Proc>{proc, window, refCon});
  return noErr;
}

template <class Proc>
OSErr Remove(std::vector<HandlerEntry<Proc>>& list, Proc proc, WindowRef window) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    // Only an exact proc and window match is removed, so a global handler is removed by passing a
    // null window.
    if (it->proc == proc && it->window == window) {
      list.erase(it);
      return noErr;
    }
  }
  return handlerNotFoundErr;
}

// Our window under a global point, or null.
WindowRef WindowAt(Point global) {
  WindowRef window = nullptr;
  const WindowPartCode part = FindWindow(global, &window);
  // Any part other than inNoWindow counts as being over the window, title bar and frame included.
  return part == inNoWindow ? nullptr : window;
}

void Tell(const std::vector<HandlerEntry<DragTrackingHandlerUPP>>& handlers, DragTrackingMessage message,
          WindowRef window, DragRef drag) {
  for (const auto& h : handlers) {
    // A handler removed by an earlier one is not called.
    if (Contains(TrackingHandlers(), h)) h.proc(message, window, h.refCon, drag);
  }
}

// The mouse leaves `from` for `to` (either may be null).
void ChangeWindow(DragRef drag, WindowRef from, WindowRef to) {
  // Both lists are taken before any message goes out, so handlers that callbacks install do not
  // join this change. Tell still skips any that a callback removed.
  const auto oldHandlers = HandlersOf(TrackingHandlers(), from);
  const auto newHandlers = HandlersOf(TrackingHandlers(), to);
  // The order is LeaveWindow to all of from's handlers, then LeaveHandler to those not on the new
  // window, then EnterHandler to new ones, then EnterWindow to all of to's. Example: with global G
  // and H for window A only, moving from A to B gives G and H LeaveWindow, H LeaveHandler, and G
  // EnterWindow.
  if (from != nullptr) {
    Tell(oldHandlers, kDragTrackingLeaveWindow, from, drag);
    std::vector<HandlerEntry<DragTrackingHandlerUPP>> leaving;
    for (const auto& h : oldHandlers) {
      if (!Contains(newHandlers, h)) leaving.push_back(h);
    }
    Tell(leaving, kDragTrackingLeaveHandler, from, drag);
  }
  if (to != nullptr) {
    std::vector<HandlerEntry<DragTrackingHandlerUPP>> entering;
    for (const auto& h : newHandlers) {
      if (!Contains(oldHandlers, h)) entering.push_back(h);
    }
    Tell(entering, kDragTrackingEnterHandler, to, drag);
    Tell(newHandlers, kDragTrackingEnterWindow, to, drag);
  }
}

}  // namespace

OSErr NewDrag(DragRef* theDrag) {
  if (theDrag == nullptr) return paramErr;
  *theDrag = new OpaqueDragRef;
  LiveDrags().insert(*theDrag);
  return noErr;
}

OSErr DisposeDrag(DragRef theDrag) {
  // Refused while TrackDrag runs on this drag, so the object stays alive for the rest of the loop.
  if (!IsLive(theDrag) || theDrag->tracking) return badDragRefErr;
  // Erasing before delete makes IsLive reject the freed address afterwards.
  LiveDrags().erase(theDrag);
  delete theDrag;
  return noErr;
}

OSErr AddDragItemFlavor(DragRef theDrag, DragItemRef theItemRef, FlavorType theType, const void* dataPtr,
                        Size dataSize, FlavorFlags theFlags) {
  if (!IsLive(theDrag)) return badDragRefErr;
  // A negative size is refused before any item is created.
  if (dataSize < 0) return paramErr;
  DragItem* item = FindItem(theDrag, theItemRef);
  // An unknown reference creates the item at the end, so item order is the order of first use.
  if (item == nullptr) {
    theDrag->items.push_back(DragItem{theItemRef, {}, {}});
    item = &theDrag->items.back();
  }
  // A flavour type may appear once per item; the data of an existing flavour is changed through
  // SetDragItemFlavorData.
  if (FindFlavor(*item, theType) != nullptr) return duplicateFlavorErr;
  DragFlavor flavor{theType, theFlags, {}};
  if (dataPtr != nullptr && dataSize > 0) {
    const auto* bytes = static_cast<const UInt8*>(dataPtr);
    flavor.data.assign(bytes, bytes + dataSize);
  }
  item->flavors.push_back(std::move(flavor));
  return noErr;
}

OSErr SetDragItemFlavorData(DragRef theDrag, DragItemRef theItemRef, FlavorType theType, const void* dataPtr,
                            Size dataSize, UInt32 dataOffset) {
  DragFlavor* flavor = nullptr;
  if (OSErr err = Lookup(theDrag, theItemRef, theType, &flavor)) return err;
  if (dataSize < 0 || (dataPtr == nullptr && dataSize > 0)) return paramErr;
  // Writing past the end grows the data with zero bytes. Example: 4 bytes at offset 10 on a 6-byte
  // flavour make it 14 bytes, with bytes 6 to 9 zero.
  if (flavor->data.size() < size_t(dataOffset) + size_t(dataSize)) flavor->data.resize(size_t(dataOffset) + size_t(dataSize));
  if (dataSize > 0) std::memcpy(flavor->data.data() + dataOffset, dataPtr, size_t(dataSize));
  return noErr;
}

OSErr CountDragItems(DragRef theDrag, UInt16* numItems) {
  if (!IsLive(theDrag)) return badDragRefErr;
  if (numItems == nullptr) return paramErr;
  *numItems = UInt16(theDrag->items.size());
  return noErr;
}

OSErr GetDragItemReferenceNumber(DragRef theDrag, UInt16 index, DragItemRef* theItemRef) {
  if (!IsLive(theDrag)) return badDragRefErr;
  if (theItemRef == nullptr) return paramErr;
  // Indexes run from 1, so 0 is as out of range as one past the end.
  if (index < 1 || index > theDrag->items.size()) return badDragItemErr;
  *theItemRef = theDrag->items[index - 1].ref;
  return noErr;
}

OSErr CountDragItemFlavors(DragRef theDrag, DragItemRef theItemRef, UInt16* numFlavors) {
  if (!IsLive(theDrag)) return badDragRefErr;
  if (numFlavors == nullptr) return paramErr;
  DragItem* item = FindItem(theDrag, theItemRef);
  if (item == nullptr) return badDragItemErr;
  *numFlavors = UInt16(item->flavors.size());
  return noErr;
}

OSErr GetFlavorType(DragRef theDrag, DragItemRef theItemRef, UInt16 index, FlavorType* theType) {
  if (!IsLive(theDrag)) return badDragRefErr;
  if (theType == nullptr) return paramErr;
  DragItem* item = FindItem(theDrag, theItemRef);
  if (item == nullptr) return badDragItemErr;
  // Here an index out of range gives badDragFlavorErr, unlike the item index in
  // GetDragItemReferenceNumber.
  if (index < 1 || index > item->flavors.size()) return badDragFlavorErr;
  *theType = item->flavors[index - 1].type;
  return noErr;
}

OSErr GetFlavorFlags(DragRef theDrag, DragItemRef theItemRef, FlavorType theType, FlavorFlags* theFlags) {
  DragFlavor* flavor = nullptr;
  if (OSErr err = Lookup(theDrag, theItemRef, theType, &flavor)) return err;
  if (theFlags == nullptr) return paramErr;
  *theFlags = flavor->flags;
  return noErr;
}

OSErr GetFlavorDataSize(DragRef theDrag, DragItemRef theItemRef, FlavorType theType, Size* dataSize) {
  DragFlavor* flavor = nullptr;
  if (OSErr err = Lookup(theDrag, theItemRef, theType, &flavor)) return err;
  if (dataSize == nullptr) return paramErr;
  *dataSize = Size(flavor->data.size());
  return noErr;
}

OSErr GetFlavorData(DragRef theDrag, DragItemRef theItemRef, FlavorType theType, void* dataPtr, Size* dataSize,
                    UInt32 dataOffset) {
  DragFlavor* flavor = nullptr;
  if (OSErr err = Lookup(theDrag, theItemRef, theType, &flavor)) return err;
  // On entry *dataSize is the caller's buffer capacity.
  if (dataSize == nullptr || *dataSize < 0 || (dataPtr == nullptr && *dataSize > 0)) return paramErr;
  // An offset equal to the size is accepted and copies nothing; only an offset beyond the size
  // fails.
  if (dataOffset > flavor->data.size()) return cantGetFlavorErr;
  // Example: with 10 bytes of data, offset 4 and capacity 100, 6 bytes are copied and *dataSize
  // becomes 6.
  const size_t count = std::min(size_t(*dataSize), flavor->data.size() - dataOffset);
  if (count > 0) std::memcpy(dataPtr, flavor->data.data() + dataOffset, count);
  *dataSize = Size(count);
  return noErr;
}

OSErr SetDragItemBounds(DragRef theDrag, DragItemRef theItemRef, const Rect* itemBounds) {
  if (!IsLive(theDrag)) return badDragRefErr;
  if (itemBounds == nullptr) return paramErr;
  DragItem* item = FindItem(theDrag, theItemRef);
  if (item == nullptr) return badDragItemErr;
  item->bounds = *itemBounds;
  return noErr;
}

OSErr GetDragItemBounds(DragRef theDrag, DragItemRef theItemRef, Rect* itemBounds) {
  if (!IsLive(theDrag)) return badDragRefErr;
  if (itemBounds == nullptr) return paramErr;
  DragItem* item = FindItem(theDrag, theItemRef);
  if (item == nullptr) return badDragItemErr;
  *itemBounds = item->bounds;
  // The item moves with the mouse.
  OffsetRect(itemBounds, SInt16(theDrag->mouse.h - theDrag->origin.h), SInt16(theDrag->mouse.v - theDrag->origin.v));
  return noErr;
}

OSErr GetDragAttributes(DragRef theDrag, DragAttributes* flags) {
  if (!IsLive(theDrag)) return badDragRefErr;
  if (flags == nullptr) return paramErr;
  *flags = theDrag->attributes;
  return noErr;
}

OSErr GetDragMouse(DragRef theDrag, Point* mouse, Point* globalPinnedMouse) {
  if (!IsLive(theDrag)) return badDragRefErr;
  if (mouse != nullptr) *mouse = theDrag->mouse;
  // Both outputs get the same point; no pinning is applied.
  if (globalPinnedMouse != nullptr) *globalPinnedMouse = theDrag->mouse;
  return noErr;
}

OSErr GetDragOrigin(DragRef theDrag, Point* globalInitialMouse) {
  if (!IsLive(theDrag)) return badDragRefErr;
  if (globalInitialMouse == nullptr) return paramErr;
  *globalInitialMouse = theDrag->origin;
  return noErr;
}

OSErr GetDragModifiers(DragRef theDrag, SInt16* modifiers, SInt16* mouseDownModifiers, SInt16* mouseUpModifiers) {
  if (!IsLive(theDrag)) return badDragRefErr;
  // Read live from the keyboard, unlike the stored mouse-down and mouse-up values.
  if (modifiers != nullptr) *modifiers = SInt16(hitoolbox::KeyModifiers());
  if (mouseDownModifiers != nullptr) *mouseDownModifiers = theDrag->downModifiers;
  if (mouseUpModifiers != nullptr) *mouseUpModifiers = theDrag->upModifiers;
  return noErr;
}

OSErr TrackDrag(DragRef theDrag, const EventRecord* theEvent, RgnHandle) {
  if (!IsLive(theDrag) || theDrag->tracking) return badDragRefErr;
  if (theEvent == nullptr) return paramErr;
  theDrag->tracking = true;
  // Starting mouse at the event point makes the first turn count as not moved unless the pointer
  // has already gone elsewhere.
  theDrag->origin = theDrag->mouse = theEvent->where;
  theDrag->downModifiers = SInt16(theEvent->modifiers);
  // Assumed inside the sender at the start; the first turn recomputes these bits from the window
  // actually under the mouse.
  theDrag->attributes = kDragInsideSenderApplication | kDragInsideSenderWindow;
  // This is null when the mouse-down is outside our windows, in which case the HasLeft bit is set
  // on any turn over one of our windows.
  const WindowRef sender = WindowAt(theEvent->where);
  WindowRef current = nullptr;
  int step = 0;
  bool released = false;
  while (!released) {
    // The hook runs before the pump, so an event a test posts there is seen on the same turn.
    if (gStepHook != nullptr) gStepHook(step, gStepRefCon);
    ++step;
    hitoolbox::Pump(0);
    hitoolbox::FireDueTimers();
    Point where;
    UInt16 modifiers = 0;
    // A queued mouse-up ends the drag at its own point and with its own modifiers. Otherwise the
    // live pointer and button are read, so a release the queue never saw still ends the loop.
    if (hitoolbox::TakeMouseUp(&where, &modifiers)) {
      released = true;
      theDrag->upModifiers = SInt16(modifiers);
    } else {
      where = hitoolbox::MouseGlobal();
      released = !host::IsMouseButtonDown();
      theDrag->upModifiers = SInt16(hitoolbox::KeyModifiers());
    }
    const bool moved = !(where == theDrag->mouse);
    theDrag->mouse = where;
    const WindowRef under = WindowAt(where);
    if (under != sender) theDrag->attributes |= kDragHasLeftSenderWindow;
    // Example: over another of our windows the attributes become HasLeft|InsideApplication; back
    // over the sender they are HasLeft|InsideApplication|InsideWindow; outside all our windows
    // only HasLeft remains.
    theDrag->attributes = (theDrag->attributes & kDragHasLeftSenderWindow) |
                          (under != nullptr ? UInt32(kDragInsideSenderApplication) : 0u) |
                          (under != nullptr && under == sender ? UInt32(kDragInsideSenderWindow) : 0u);
    // Enter and leave messages go out before this turn's InWindow message.
    if (under != current) {
      ChangeWindow(theDrag, current, under);
      current = under;
    }
    // InWindow is sent on every turn over a window, even when the mouse has not moved.
    if (current != nullptr) Tell(HandlersOf(TrackingHandlers(), current), kDragTrackingInWindow, current, theDrag);
    // Only an idle turn waits, for at most 10 ms or until the next timer is due. With a step hook
    // it never waits, so tests run without delay.
    if (!released && !moved && (gStepHook == nullptr)) {
      const int timer = hitoolbox::MillisecondsToNextTimer();
      host::ProcessEvents(timer >= 0 && timer < 10 ? timer : 10);
    }
  }
  // The drop: the tracking handlers hear that the drag leaves, then the receivers of
  // the window it ended in are asked in turn.
  ChangeWindow(theDrag, current, nullptr);
  OSErr result = dragNotAcceptedErr;
  // current is the window under the final point. If it is null no receivers are asked and the
  // result stays dragNotAcceptedErr. Receivers are tried in install order, and the first to return
  // noErr ends the search.
  for (const auto& h : HandlersOf(ReceiveHandlers(), current)) {
    if (!Contains(ReceiveHandlers(), h)) continue;
    if (h.proc(current, h.refCon, theDrag) == noErr) {
      result = noErr;
      break;
    }
  }
  // Cleared only after the receivers return, so a receiver cannot dispose of the drag during the
  // drop.
  theDrag->tracking = false;
  return result;
}

OSErr ShowDragHilite(DragRef theDrag, RgnHandle hiliteFrame, Boolean inside) {
  if (!IsLive(theDrag)) return badDragRefErr;
  if (hiliteFrame == nullptr) return paramErr;
  Rect bounds;
  GetRegionBounds(hiliteFrame, &bounds);
  // When inside is false, the frame is drawn 3 pixels outside the region's bounds on each side.
  if (!inside) InsetRect(&bounds, -3, -3);
  // The pen and foreground colour are restored after drawing, so the caller's drawing state is
  // unchanged.
  PenState saved;
  GetPenState(&saved);
  RGBColor savedFore;
  GetForeColor(&savedFore);
  RGBColor hilite;
  LMGetHiliteRGB(&hilite);
  RGBForeColor(&hilite);
  PenNormal();
  // A 2-pixel pen draws the frame within the rectangle's edges, as QuickDraw pens hang inside the
  // shape.
  PenSize(2, 2);
  FrameRect(&bounds);
  SetPenState(&saved);
  RGBForeColor(&savedFore);
  // Kept in pixel coordinates of the window's port.
  Rect portBounds;
  GetPortBounds(GetQDGlobalsThePort(), &portBounds);
  // Subtracting the port's top-left gives pixel coordinates, and HideDragHilite adds it back from
  // the window's port. Only one highlight is remembered, so a second Show replaces the first
  // without invalidating it.
  OffsetRect(&bounds, SInt16(-portBounds.left), SInt16(-portBounds.top));
  theDrag->hiliteWindow = GetWindowFromPort(GetQDGlobalsThePort());
  theDrag->hiliteBounds = bounds;
  return noErr;
}

OSErr HideDragHilite(DragRef theDrag) {
  if (!IsLive(theDrag)) return badDragRefErr;
  // With nothing shown, this does nothing and still returns noErr.
  if (theDrag->hiliteWindow != nullptr) {
    Rect bounds = theDrag->hiliteBounds;
    Rect portBounds;
    GetPortBounds(GetWindowPort(theDrag->hiliteWindow), &portBounds);
    OffsetRect(&bounds, portBounds.left, portBounds.top);
    // The frame is not erased at once; invalidating makes the window's next update redraw what it
    // covered.
    InvalWindowRect(theDrag->hiliteWindow, &bounds);
    theDrag->hiliteWindow = nullptr;
  }
  return noErr;
}

OSErr InstallTrackingHandler(DragTrackingHandlerUPP trackingHandler, WindowRef theWindow, void* handlerRefCon) {
  return Install(TrackingHandlers(), trackingHandler, theWindow, handlerRefCon);
}

OSErr InstallReceiveHandler(DragReceiveHandlerUPP receiveHandler, WindowRef theWindow, void* handlerRefCon) {
  return Install(ReceiveHandlers(), receiveHandler, theWindow, handlerRefCon);
}

OSErr RemoveTrackingHandler(DragTrackingHandlerUPP trackingHandler, WindowRef theWindow) {
  return Remove(TrackingHandlers(), trackingHandler, theWindow);
}

OSErr RemoveReceiveHandler(DragReceiveHandlerUPP receiveHandler, WindowRef theWindow) {
  return Remove(ReceiveHandlers(), receiveHandler, theWindow);
}

namespace DragTesting {

// Takes effect from the next turn of any TrackDrag; a null hook restores normal waiting.
void SetStepHook(StepHook hook, void* refCon) {
  gStepHook = hook;
  gStepRefCon = refCon;
}

}  // namespace DragTesting
