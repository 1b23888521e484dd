// Memory Manager calls that return their error instead of leaving it in MemError.
#pragma once

#include "platform/toolbox/MacTypes.h"

// Sets the bytes to 0 (lengths of 0 or less do nothing).
void BlockClear(void* buffer, long length);
void BlockSet(void* buffer, long length, unsigned char value);

OSErr MyNewHandle(Size size, Handle* out);
OSErr MyNewHandleClear(Size size, Handle* out);
// Temporary memory first, then the application heap.
OSErr MyNewHandleTempFirst(Size size, Handle* out);
OSErr MyTempNewHandle(Size size, Handle* out);
// -1 when the handle silently kept another size; after memFullErr one more try once
// the heap has been compacted.
OSErr MySetHandleSize(Handle h, Size size);
OSErr MyNewPtr(Size size, Ptr* out);
OSErr MyNewPtrClear(Size size, Ptr* out);
void MyDisposePtr(Ptr p);
void MyDisposeHandle(Handle h);
// A new handle holding a copy.
OSErr MyHandToHand(Handle source, Handle* out);
// Appends to the destination handle.
OSErr MyHandAndHand(Handle source, Handle destination);
OSErr MyPtrAndHand(const void* source, Handle destination, Size size);
OSErr MyPtrToHand(const void* source, Handle* out, Size size);
OSErr MyPtrToXHand(const void* source, Handle destination, Size size);

// Checks the original heap offered; here they only report the request when asked to.
OSErr ValidateApplicationHandle(Boolean breakIntoDebugger);
OSErr ValidateApplicationPtr(Boolean breakIntoDebugger);
Boolean ValidateAddressInZone();
Boolean HasModernMemoryManager();
// Bit 0 of Gestalt 'addr'; false when the query fails.
Boolean Has32BitAddressingState();
