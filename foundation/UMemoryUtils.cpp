/*
 * Wraps Memory Manager allocation, resizing and copying so that calls return their OSErr. The copy
 * routines build on MyNewHandle and MySetHandleSize and move bytes only when the size is positive.
 * The two application validation routines always return noErr and log a note only when asked to
 * break into the debugger.
 */
#include "foundation/UMemoryUtils.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/ULog4Cpp.h"
#include "platform/toolbox/Gestalt.h"
#include "platform/toolbox/MacMemory.h"

void BlockClear(void* buffer, long length) { BlockSet(buffer, length, 0); }

void BlockSet(void* buffer, long length, unsigned char value) {
  if (buffer == nullptr || length <= 0) {
    return;
  }
  auto* p = static_cast<unsigned char*>(buffer);
  unsigned char* end = p + length;
  // Below 64 bytes the final byte loop does all the work. For 100 bytes starting at an address
  // ending in 2, it writes 2 single bytes, twelve 8-byte copies, then 2 more.
  if (length >= 64) {
    // Single bytes up to a 4-byte boundary, then 8 bytes a step.
    while ((reinterpret_cast<std::uintptr_t>(p) & 3u) != 0) {
      *p++ = value;
    }
    unsigned char eight[8];
    // An 8-byte pattern copied with memcpy fills wide chunks without storing through a cast
    // pointer.
    std::memset(eight, value, sizeof eight);
    while (end - p >= 8) {
      std::memcpy(p, eight, sizeof eight);
      p += 8;
    }
  }
  while (p < end) {
    *p++ = value;
  }
}

OSErr MyNewHandle(Size size, Handle* out) {
  *out = NewHandle(size);
  return MemError();
}

OSErr MyNewHandleClear(Size size, Handle* out) {
  *out = NewHandleClear(size);
  return MemError();
}

OSErr MyTempNewHandle(Size size, Handle* out) {
  OSErr err = noErr;
  *out = TempNewHandle(size, &err);
  return err;
}

OSErr MyNewHandleTempFirst(Size size, Handle* out) {
  OSErr err = MyTempNewHandle(size, out);
  // A temporary handle that came back together with an error is disposed before falling back to
  // the application heap.
  if (*out != nullptr && err == noErr) {
    return noErr;
  }
  if (*out != nullptr) {
    DisposeHandle(*out);
  }
  return MyNewHandle(size, out);
}

OSErr MySetHandleSize(Handle h, Size size) {
  SetHandleSize(h, size);
  OSErr err = MemError();
  if (err == noErr && GetHandleSize(h) != size) {
    err = -1;
  }
  // Only memFullErr triggers the second attempt; the -1 from a size mismatch is returned as it is.
  if (err == memFullErr) {
    // The handle is moved high and the heap compacted with a near-maximal request before resizing
    // once more.
    MoveHHi(h);
    CompactMem(0x7FFFFFF0);
    SetHandleSize(h, size);
    err = MemError();
  }
  return err;
}

OSErr MyNewPtr(Size size, Ptr* out) {
  *out = NewPtr(size);
  return MemError();
}

OSErr MyNewPtrClear(Size size, Ptr* out) {
  *out = NewPtrClear(size);
  return MemError();
}

void MyDisposePtr(Ptr p) { DisposePtr(p); }

void MyDisposeHandle(Handle h) { DisposeHandle(h); }

OSErr MyHandToHand(Handle source, Handle* out) {
  *out = nullptr;
  Size size = GetHandleSize(source);
  OSErr err = MemError();
  if (err != noErr) {
    return err;
  }
  err = MyNewHandle(size, out);
  if (err != noErr) {
    return err;
  }
  if (size > 0) {
    std::memcpy(**out, *source, std::size_t(size));
  }
  return noErr;
}

OSErr MyHandAndHand(Handle source, Handle destination) {
  Size addition = GetHandleSize(source);
  if (source != destination) {
    return MyPtrAndHand(*source, destination, addition);
  }
  // Growing the handle may move the bytes being appended.
  std::vector<char> copy(*source, *source + addition);
  return MyPtrAndHand(copy.data(), destination, addition);
}

OSErr MyPtrAndHand(const void* source, Handle destination, Size size) {
  Size old = GetHandleSize(destination);
  // The destination grows by size and the bytes land after its old end: 10 old bytes plus 5 give
  // 15, written from offset 10.
  OSErr err = MySetHandleSize(destination, old + size);
  if (err != noErr) {
    return err;
  }
  if (size > 0) {
    std::memmove(*destination + old, source, std::size_t(size));
  }
  return noErr;
}

OSErr MyPtrToHand(const void* source, Handle* out, Size size) {
  OSErr err = MyNewHandle(size, out);
  if (err != noErr) {
    return err;
  }
  if (size > 0) {
    std::memcpy(**out, source, std::size_t(size));
  }
  return noErr;
}

OSErr MyPtrToXHand(const void* source, Handle destination, Size size) {
  // Unlike MyPtrAndHand, the handle is resized to exactly size and its old contents are
  // overwritten from the start.
  OSErr err = MySetHandleSize(destination, size);
  if (err != noErr) {
    return err;
  }
  if (size > 0) {
    std::memmove(*destination, source, std::size_t(size));
  }
  return noErr;
}

OSErr ValidateApplicationHandle(Boolean breakIntoDebugger) {
  if (breakIntoDebugger) {
    SignalText_("ValidateApplicationHandle not written with Carbon support yet!");
  }
  // Always noErr; the flag only decides whether a note is logged.
  return noErr;
}

OSErr ValidateApplicationPtr(Boolean breakIntoDebugger) {
  if (breakIntoDebugger) {
    SignalText_("ValidateApplicationPtr not written with Carbon support yet!");
  }
  return noErr;
}

Boolean ValidateAddressInZone() { return true; }

Boolean HasModernMemoryManager() { return true; }

Boolean Has32BitAddressingState() {
  SInt32 response = 0;
  return Gestalt(gestaltAddressingModeAttr, &response) == noErr && (response & 1) != 0;
}
