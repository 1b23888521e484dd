/*
 * Implements the Memory Manager on top of the C heap. A handle is a separately allocated Block
 * whose master pointer refers to malloc'd data. A pointer block is one malloc'd PtrHeader followed
 * by the caller's bytes. BlockOf and HeaderOf recognise blocks by their magic field, and calls
 * given an unrecognised value fail before touching data. Most calls store their result in a
 * per-thread error that MemError returns, so callers check MemError after void calls such as
 * SetHandleSize. The copy helpers and Munger build on GetHandleSize, NewHandle and SetHandleSize
 * and pass on their errors.
 */
#include "platform/toolbox/MacMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr UInt32 kBlockMagic = 0x484E444C;  // 'HNDL'
constexpr UInt32 kDeadMagic = 0x44454144;   // 'DEAD'
constexpr UInt32 kPtrMagic = 0x50545221;    // 'PTR!'
// Upper bound for any block, 2^40 bytes; larger or negative sizes fail with memFullErr, and
// FreeMem and MaxBlock report this value.
constexpr Size kMaxBlock = Size(1) << 40;

// The master pointer comes first so that a Handle is the address of the block.
struct Block {
  // Null while size is 0, both after NewEmptyHandle and after shrinking to 0.
  char* data;
  Size size;
  UInt32 magic;
  SInt8 state;
};

struct PtrHeader {
  Size size;
  UInt32 magic;
  UInt32 pad;
};
static_assert(sizeof(PtrHeader) % alignof(std::max_align_t) == 0 || sizeof(PtrHeader) == 16);

// The error is kept per thread, so MemError reports the last call made on the same thread.
thread_local OSErr tMemErr = noErr;
ResourceHandleDisposeHook gResourceDisposeHook = nullptr;

Block* BlockOf(Handle h) {
  if (h == nullptr) {
    return nullptr;
  }
  Block* b = reinterpret_cast<Block*>(h);
  return b->magic == kBlockMagic ? b : nullptr;
}

OSErr SetErr(OSErr e) {
  tMemErr = e;
  return e;
}

Handle Allocate(Size byteCount, bool clear) {
  if (byteCount < 0 || byteCount > kMaxBlock) {
    SetErr(memFullErr);
    return nullptr;
  }
  Block* b = new (std::nothrow) Block{nullptr, byteCount, kBlockMagic, 0};
  if (b == nullptr) {
    SetErr(memFullErr);
    return nullptr;
  }
  if (byteCount > 0) {
    // calloc zeroes the bytes for NewHandleClear. A zero size allocates nothing and leaves the
    // master pointer null.
    b->data = static_cast<char*>(clear ? std::calloc(1, byteCount) : std::malloc(byteCount));
    if (b->data == nullptr) {
      delete b;
      SetErr(memFullErr);
      return nullptr;
    }
  }
  SetErr(noErr);
  return &b->data;
}

PtrHeader* HeaderOf(Ptr p) {
  if (p == nullptr) {
    return nullptr;
  }
  PtrHeader* hdr = reinterpret_cast<PtrHeader*>(p) - 1;
  return hdr->magic == kPtrMagic ? hdr : nullptr;
}

}  // namespace

OSErr MemError() { return tMemErr; }

void SetResourceHandleDisposeHook(ResourceHandleDisposeHook hook) { gResourceDisposeHook = hook; }

Handle NewHandle(Size byteCount) { return Allocate(byteCount, false); }
Handle NewHandleClear(Size byteCount) { return Allocate(byteCount, true); }
Handle NewEmptyHandle() { return Allocate(0, false); }

Handle TempNewHandle(Size byteCount, OSErr* resultCode) {
  Handle h = Allocate(byteCount, false);
  if (resultCode != nullptr) {
    *resultCode = MemError();
  }
  return h;
}

bool IsHandleValid(Handle h) { return BlockOf(h) != nullptr; }

void DisposeHandle(Handle h) {
  Block* b = BlockOf(h);
  if (b == nullptr) {
    // Disposing of a null handle is not an error; any other unrecognised value gives nilHandleErr.
    SetErr(h == nullptr ? noErr : nilHandleErr);
    return;
  }
  if ((b->state & (1 << kHandleIsResourceBit)) != 0 && gResourceDisposeHook != nullptr) {
    gResourceDisposeHook(h);
  }
  std::free(b->data);
  b->data = nullptr;
  b->magic = kDeadMagic;
  delete b;
  SetErr(noErr);
}

Size GetHandleSize(Handle h) {
  Block* b = BlockOf(h);
  if (b == nullptr) {
    SetErr(nilHandleErr);
    return 0;
  }
  SetErr(noErr);
  return b->size;
}

void SetHandleSize(Handle h, Size newSize) {
  Block* b = BlockOf(h);
  if (b == nullptr) {
    SetErr(nilHandleErr);
    return;
  }
  if (newSize < 0 || newSize > kMaxBlock) {
    SetErr(memFullErr);
    return;
  }
  if (newSize == b->size) {
    SetErr(noErr);
    return;
  }
  // Shrinking to 0 frees the data even when the block is locked, because the lock test below only
  // refuses growth.
  if (newSize == 0) {
    std::free(b->data);
    b->data = nullptr;
    b->size = 0;
    SetErr(noErr);
    return;
  }
  // A locked block may not move: it can only shrink in place.
  if ((b->state & (1 << kHandleLockedBit)) != 0 && newSize > b->size) {
    SetErr(memFullErr);
    return;
  }
  // When realloc fails it keeps the old data, so the handle's bytes and size stay as they were.
  char* p = static_cast<char*>(std::realloc(b->data, newSize));
  if (p == nullptr) {
    SetErr(memFullErr);
    return;
  }
  b->data = p;
  b->size = newSize;
  SetErr(noErr);
}

void EmptyHandle(Handle h) { SetHandleSize(h, 0); }
void ReallocateHandle(Handle h, Size byteCount) { SetHandleSize(h, byteCount); }

void HLock(Handle h) {
  Block* b = BlockOf(h);
  if (b == nullptr) {
    SetErr(nilHandleErr);
    return;
  }
  // SInt8(1 << 7) is -128, the sign bit of the state byte.
  b->state |= SInt8(1 << kHandleLockedBit);
  SetErr(noErr);
}

void HLockHi(Handle h) { HLock(h); }

void HUnlock(Handle h) {
  Block* b = BlockOf(h);
  if (b == nullptr) {
    SetErr(nilHandleErr);
    return;
  }
  // ~(1 << 7) is -129, which SInt8 truncates to 127, a mask that clears only the lock bit.
  b->state &= SInt8(~(1 << kHandleLockedBit));
  SetErr(noErr);
}

void MoveHHi(Handle h) { SetErr(BlockOf(h) == nullptr ? nilHandleErr : noErr); }

SInt8 HGetState(Handle h) {
  Block* b = BlockOf(h);
  if (b == nullptr) {
    SetErr(nilHandleErr);
    return 0;
  }
  SetErr(noErr);
  return b->state;
}

void HSetState(Handle h, SInt8 flags) {
  Block* b = BlockOf(h);
  if (b == nullptr) {
    SetErr(nilHandleErr);
    return;
  }
  b->state = flags;
  SetErr(noErr);
}

void HNoPurge(Handle h) {
  Block* b = BlockOf(h);
  if (b != nullptr) {
    b->state &= SInt8(~(1 << kHandlePurgeableBit));
  }
  SetErr(b == nullptr ? nilHandleErr : noErr);
}

void HPurge(Handle h) {
  Block* b = BlockOf(h);
  if (b != nullptr) {
    b->state |= SInt8(1 << kHandlePurgeableBit);
  }
  SetErr(b == nullptr ? nilHandleErr : noErr);
}

void SetHandleResourceFlag(Handle h, bool isResource) {
  Block* b = BlockOf(h);
  if (b == nullptr) {
    // Unlike the other calls, an unrecognised handle here leaves MemError unchanged.
    return;
  }
  if (isResource) {
    b->state |= SInt8(1 << kHandleIsResourceBit);
  } else {
    b->state &= SInt8(~(1 << kHandleIsResourceBit));
  }
}

bool IsResourceHandle(Handle h) {
  Block* b = BlockOf(h);
  return b != nullptr && (b->state & (1 << kHandleIsResourceBit)) != 0;
}

Size CompactMem(Size cbNeeded) { return cbNeeded; }
Size FreeMem() { return kMaxBlock; }
Size MaxBlock() { return kMaxBlock; }

OSErr HandToHand(Handle* theHndl) {
  if (theHndl == nullptr || BlockOf(*theHndl) == nullptr) {
    return SetErr(nilHandleErr);
  }
  Size n = GetHandleSize(*theHndl);
  Handle copy = NewHandle(n);
  if (copy == nullptr) {
    return MemError();
  }
  if (n > 0) {
    std::memcpy(*copy, **theHndl, n);
  }
  *theHndl = copy;
  return SetErr(noErr);
}

OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long size) {
  if (dstHndl == nullptr || size < 0 || (srcPtr == nullptr && size > 0)) {
    return SetErr(paramErr);
  }
  Handle h = NewHandle(size);
  if (h == nullptr) {
    *dstHndl = nullptr;
    return MemError();
  }
  if (size > 0) {
    std::memcpy(*h, srcPtr, size);
  }
  *dstHndl = h;
  return SetErr(noErr);
}

OSErr PtrToXHand(const void* srcPtr, Handle dstHndl, long size) {
  if (size < 0 || (srcPtr == nullptr && size > 0)) {
    return SetErr(paramErr);
  }
  SetHandleSize(dstHndl, size);
  if (MemError() != noErr) {
    return MemError();
  }
  if (size > 0) {
    std::memmove(*dstHndl, srcPtr, size);
  }
  return SetErr(noErr);
}

OSErr PtrAndHand(const void* ptr1, Handle hand2, long size) {
  if (size < 0 || (ptr1 == nullptr && size > 0)) {
    return SetErr(paramErr);
  }
  Size old = GetHandleSize(hand2);
  if (MemError() != noErr) {
    return MemError();
  }
  // This appends: with old 10 and size 5, the handle grows to 15 and the bytes land at offsets 10
  // to 14.
  SetHandleSize(hand2, old + size);
  if (MemError() != noErr) {
    return MemError();
  }
  if (size > 0) {
    std::memmove(*hand2 + old, ptr1, size);
  }
  return SetErr(noErr);
}

OSErr HandAndHand(Handle hand1, Handle hand2) {
  if (BlockOf(hand1) == nullptr) {
    return SetErr(nilHandleErr);
  }
  Size n = GetHandleSize(hand1);
  // When both are the same handle, the source lives in the block being resized, so it is read
  // through *hand2 only after the resize. For example, n 4 becomes 8, with bytes 0..3 copied to
  // 4..7.
  if (hand1 == hand2) {
    SetHandleSize(hand2, 2 * n);
    if (MemError() == noErr && n > 0) {
      std::memcpy(*hand2 + n, *hand2, n);
    }
    return MemError();
  }
  return PtrAndHand(*hand1, hand2, n);
}

long Munger(Handle h, long offset, const void* ptr1, long len1, const void* ptr2, long len2) {
  Size size = GetHandleSize(h);
  // A bad handle shows up as a non-zero MemError from GetHandleSize and is reported as paramErr.
  if (MemError() != noErr || offset < 0 || offset > size || len1 < 0 || len2 < 0) {
    SetErr(paramErr);
    return -1;
  }
  long at = offset;
  if (ptr1 != nullptr) {
    // Search for the target text.
    if (len1 == 0) {
      // An empty target matches at once and nothing is replaced.
      return offset;
    }
    at = -1;
    for (long i = offset; i + len1 <= size; ++i) {
      if (std::memcmp(*h + i, ptr1, len1) == 0) {
        at = i;
        break;
      }
    }
    if (at < 0) {
      return -1;
    }
  } else if (at + len1 > size) {
    // Without a target, the replaced range is clipped to the end: size 10, offset 8 and len1 5
    // give len1 2.
    len1 = size - at;
  }
  if (ptr2 == nullptr) {
    return at;
  }
  Size newSize = size - len1 + len2;
  // Growing resizes first and then shifts the tail right. Shrinking shifts the tail left before
  // cutting the block, so no tail bytes are lost either way.
  if (len2 > len1) {
    SetHandleSize(h, newSize);
    if (MemError() != noErr) {
      return -1;
    }
    std::memmove(*h + at + len2, *h + at + len1, size - at - len1);
  } else if (len2 < len1) {
    std::memmove(*h + at + len2, *h + at + len1, size - at - len1);
    SetHandleSize(h, newSize);
  }
  if (len2 > 0) {
    std::memmove(*h + at, ptr2, len2);
  }
  SetErr(noErr);
  // For example, with "abcdef", target "cd" and replacement "XYZ": at is 2, the new size is 7, the
  // tail "ef" moves to offset 5, the result is "abXYZef" and the return value is 5.
  return at + len2;
}

Ptr NewPtr(Size byteCount) {
  if (byteCount < 0 || byteCount > kMaxBlock) {
    SetErr(memFullErr);
    return nullptr;
  }
  // One allocation holds both the header and the caller's bytes, which are not cleared. A
  // byteCount of 0 still returns a non-null pointer past the header.
  auto* hdr = static_cast<PtrHeader*>(std::malloc(sizeof(PtrHeader) + byteCount));
  if (hdr == nullptr) {
    SetErr(memFullErr);
    return nullptr;
  }
  hdr->size = byteCount;
  hdr->magic = kPtrMagic;
  SetErr(noErr);
  return reinterpret_cast<Ptr>(hdr + 1);
}

Ptr NewPtrClear(Size byteCount) {
  Ptr p = NewPtr(byteCount);
  if (p != nullptr && byteCount > 0) {
    std::memset(p, 0, byteCount);
  }
  return p;
}

void DisposePtr(Ptr p) {
  PtrHeader* hdr = HeaderOf(p);
  if (hdr == nullptr) {
    SetErr(p == nullptr ? noErr : paramErr);
    return;
  }
  hdr->magic = kDeadMagic;
  std::free(hdr);
  SetErr(noErr);
}

Size GetPtrSize(Ptr p) {
  PtrHeader* hdr = HeaderOf(p);
  SetErr(hdr == nullptr ? paramErr : noErr);
  return hdr == nullptr ? 0 : hdr->size;
}

void SetPtrSize(Ptr p, Size newSize) {
  // A pointer block never moves, so it may only shrink.
  PtrHeader* hdr = HeaderOf(p);
  if (hdr == nullptr) {
    SetErr(paramErr);
    return;
  }
  if (newSize < 0 || newSize > hdr->size) {
    SetErr(memFullErr);
    return;
  }
  // Only the recorded size changes; the allocation keeps its first size. The limit drops too:
  // after NewPtr(100) and SetPtrSize 40, a call to SetPtrSize 80 fails.
  hdr->size = newSize;
  SetErr(noErr);
}

void BlockMove(const void* src, void* dst, Size count) {
  // memmove allows overlapping ranges. With a count of 0 or less nothing is touched, so src and
  // dst may then be null.
  if (count > 0) {
    std::memmove(dst, src, count);
  }
}

void BlockMoveData(const void* src, void* dst, Size count) { BlockMove(src, dst, count); }

void BlockZero(void* dst, Size count) {
  if (count > 0) {
    std::memset(dst, 0, count);
  }
}
