// Memory Manager: relocatable blocks (handles) and non-relocatable blocks (pointers).
// A handle points at a master pointer; the block keeps its size and lock state beside it.
#pragma once

#include "platform/toolbox/MacTypes.h"

OSErr MemError();

Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
Handle TempNewHandle(Size byteCount, OSErr* resultCode);
Handle NewEmptyHandle();
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
void SetHandleSize(Handle h, Size newSize);
void EmptyHandle(Handle h);
void ReallocateHandle(Handle h, Size byteCount);

void HLock(Handle h);
void HLockHi(Handle h);
void HUnlock(Handle h);
void MoveHHi(Handle h);
SInt8 HGetState(Handle h);
void HSetState(Handle h, SInt8 flags);
void HNoPurge(Handle h);
void HPurge(Handle h);
Size CompactMem(Size cbNeeded);
Size FreeMem();
Size MaxBlock();

// true when h is a live handle made by this Memory Manager.
bool IsHandleValid(Handle h);

OSErr HandToHand(Handle* theHndl);
OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long size);
OSErr PtrToXHand(const void* srcPtr, Handle dstHndl, long size);
OSErr HandAndHand(Handle hand1, Handle hand2);
OSErr PtrAndHand(const void* ptr1, Handle hand2, long size);

// Munger searches h from offset for ptr1 (len1 bytes) and replaces it by ptr2 (len2 bytes).
// A null ptr1 replaces len1 bytes at offset; a null ptr2 only searches. Returns the offset
// after the replacement, or a negative value when the text was not found.
long Munger(Handle h, long offset, const void* ptr1, long len1, const void* ptr2, long len2);

Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);
void SetPtrSize(Ptr p, Size newSize);

void BlockMove(const void* src, void* dst, Size count);
void BlockMoveData(const void* src, void* dst, Size count);
void BlockZero(void* dst, Size count);

// Handle state flags as HGetState reports them.
enum : SInt8 { kHandleIsResourceBit = 5, kHandlePurgeableBit = 6, kHandleLockedBit = 7 };

// Marks a handle as belonging to a resource map (used by the Resource Manager).
void SetHandleResourceFlag(Handle h, bool isResource);
bool IsResourceHandle(Handle h);

// Called by DisposeHandle for a handle still marked as a resource, before it is freed,
// so that the Resource Manager forgets it.
using ResourceHandleDisposeHook = void (*)(Handle h);
void SetResourceHandleDisposeHook(ResourceHandleDisposeHook hook);
