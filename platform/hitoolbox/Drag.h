// Drag Manager: drags between places in our own windows. A drag holds items, each with
// flavours of data; TrackDrag follows the mouse (the injected or real events of our
// event loop) until the button goes up, telling the tracking handlers of the windows
// under the mouse, and offers the drop to the receive handlers of the window it ends in.
#pragma once

#include "platform/hitoolbox/MacWindows.h"
#include "platform/powerplant/PPEvents.h"
#include "platform/quickdraw/Quickdraw.h"

struct OpaqueDragRef;
using DragRef = OpaqueDragRef*;
using DragReference = DragRef;
using DragItemRef = UInt32;
using ItemReference = DragItemRef;
using FlavorType = OSType;

using FlavorFlags = UInt32;
enum : FlavorFlags {
  flavorSenderOnly = 0x0001,  // only the sender's own windows see the flavour
  flavorSenderTranslated = 0x0002,
  flavorNotSaved = 0x0004,
  flavorSystemTranslated = 0x0100,
};

using DragAttributes = UInt32;
enum : DragAttributes {
  kDragHasLeftSenderWindow = 0x0001,
  kDragInsideSenderApplication = 0x0002,
  kDragInsideSenderWindow = 0x0004,
};

using DragTrackingMessage = SInt16;
enum : DragTrackingMessage {
  kDragTrackingEnterHandler = 1,
  kDragTrackingEnterWindow = 2,
  kDragTrackingInWindow = 3,
  kDragTrackingLeaveWindow = 4,
  kDragTrackingLeaveHandler = 5,
};

enum : OSErr {
  badDragRefErr = -1850,
  badDragItemErr = -1851,
  badDragFlavorErr = -1852,
  duplicateFlavorErr = -1853,
  cantGetFlavorErr = -1854,
  duplicateHandlerErr = -1855,
  handlerNotFoundErr = -1856,
  dragNotAcceptedErr = -1857,
};

OSErr NewDrag(DragRef* theDrag);
OSErr DisposeDrag(DragRef theDrag);

// Adds a flavour to the item (made on first use); data may be null for no data yet.
OSErr AddDragItemFlavor(DragRef theDrag, DragItemRef theItemRef, FlavorType theType, const void* dataPtr,
                        Size dataSize, FlavorFlags theFlags);
OSErr SetDragItemFlavorData(DragRef theDrag, DragItemRef theItemRef, FlavorType theType, const void* dataPtr,
                            Size dataSize, UInt32 dataOffset);
OSErr CountDragItems(DragRef theDrag, UInt16* numItems);
// index from 1.
OSErr GetDragItemReferenceNumber(DragRef theDrag, UInt16 index, DragItemRef* theItemRef);
OSErr CountDragItemFlavors(DragRef theDrag, DragItemRef theItemRef, UInt16* numFlavors);
OSErr GetFlavorType(DragRef theDrag, DragItemRef theItemRef, UInt16 index, FlavorType* theType);
OSErr GetFlavorFlags(DragRef theDrag, DragItemRef theItemRef, FlavorType theType, FlavorFlags* theFlags);
OSErr GetFlavorDataSize(DragRef theDrag, DragItemRef theItemRef, FlavorType theType, Size* dataSize);
// Copies up to *dataSize bytes from dataOffset on; *dataSize becomes the count copied.
OSErr GetFlavorData(DragRef theDrag, DragItemRef theItemRef, FlavorType theType, void* dataPtr, Size* dataSize,
                    UInt32 dataOffset);
// Global coordinates.
OSErr SetDragItemBounds(DragRef theDrag, DragItemRef theItemRef, const Rect* itemBounds);
OSErr GetDragItemBounds(DragRef theDrag, DragItemRef theItemRef, Rect* itemBounds);

OSErr GetDragAttributes(DragRef theDrag, DragAttributes* flags);
// The mouse now (global), and where the drag began.
OSErr GetDragMouse(DragRef theDrag, Point* mouse, Point* globalPinnedMouse);
OSErr GetDragOrigin(DragRef theDrag, Point* globalInitialMouse);
OSErr GetDragModifiers(DragRef theDrag, SInt16* modifiers, SInt16* mouseDownModifiers, SInt16* mouseUpModifiers);

// Follows the mouse from the mouse-down in theEvent until the button goes up. The
// window of the mouse-down is the sender's window. Returns noErr when a receive handler
// took the drop, dragNotAcceptedErr when none did (or the drop was outside our windows).
// theRegion (global) is the outline shown while dragging; it may be null.
OSErr TrackDrag(DragRef theDrag, const EventRecord* theEvent, RgnHandle theRegion);

// Drop-area highlight in the current port (local coordinates): a frame just inside the
// region; hiding it redraws what it covered at the next update.
OSErr ShowDragHilite(DragRef theDrag, RgnHandle hiliteFrame, Boolean inside);
OSErr HideDragHilite(DragRef theDrag);

using DragTrackingHandlerProcPtr = OSErr (*)(DragTrackingMessage message, WindowRef theWindow, void* handlerRefCon,
                                              DragRef theDrag);
using DragReceiveHandlerProcPtr = OSErr (*)(WindowRef theWindow, void* handlerRefCon, DragRef theDrag);
using DragTrackingHandlerUPP = DragTrackingHandlerProcPtr;
using DragReceiveHandlerUPP = DragReceiveHandlerProcPtr;
inline DragTrackingHandlerUPP NewDragTrackingHandlerUPP(DragTrackingHandlerProcPtr p) { return p; }
inline DragReceiveHandlerUPP NewDragReceiveHandlerUPP(DragReceiveHandlerProcPtr p) { return p; }
inline void DisposeDragTrackingHandlerUPP(DragTrackingHandlerUPP) {}
inline void DisposeDragReceiveHandlerUPP(DragReceiveHandlerUPP) {}

// theWindow null: every window. The same handler and window twice is duplicateHandlerErr.
OSErr InstallTrackingHandler(DragTrackingHandlerUPP trackingHandler, WindowRef theWindow, void* handlerRefCon);
OSErr InstallReceiveHandler(DragReceiveHandlerUPP receiveHandler, WindowRef theWindow, void* handlerRefCon);
OSErr RemoveTrackingHandler(DragTrackingHandlerUPP trackingHandler, WindowRef theWindow);
OSErr RemoveReceiveHandler(DragReceiveHandlerUPP receiveHandler, WindowRef theWindow);

namespace DragTesting {

// Called at every turn of TrackDrag's loop, before it looks at the mouse, with the turn
// number from 0: a test posts the next mouse event there. Null: none.
using StepHook = void (*)(int step, void* refCon);
void SetStepHook(StepHook hook, void* refCon);

}  // namespace DragTesting
