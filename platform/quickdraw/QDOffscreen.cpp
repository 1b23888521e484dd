// Screen devices and offscreen graphics worlds.
#include "platform/quickdraw/QDOffscreen.h"

#include <algorithm>

#include "platform/host/HostApp.h"
#include "platform/quickdraw/QDInternal.h"

using namespace qd;

namespace {

// 64 Mi pixels at 4 bytes each; NewGWorld and UpdateGWorld reject any larger width times height.
constexpr long kMaxWorldPixels = 64L * 1024 * 1024;  // 256 MB of pixels

// The single screen device and its pixel map. The two pointer fields give stable addresses, so
// &devicePtr and &pixMapPtr can serve as handles.
struct MainDevice {
  GDevice device{};
  PixMap pixMap{};
  PixMap* pixMapPtr = &pixMap;
  GDevice* devicePtr = &device;
};

// Built once from the host screen bounds as a 32-bit direct device with 72 dpi resolution.
MainDevice& Device() {
  static MainDevice d = [] {
    MainDevice m;
    const host::HostRect s = host::ScreenBounds();
    m.device.gdRefNum = 0;
    m.device.gdID = 0;
    m.device.gdType = directType;
    m.device.gdFlags = SInt16((1 << gdDevType) | (1 << ramInit) | (1 << mainScreen) | (1 << allInit) |
                              (1 << screenDevice) | (1 << screenActive));
    m.device.gdRect = Rect{SInt16(s.top), SInt16(s.left), SInt16(s.bottom), SInt16(s.right)};
    m.pixMap.bounds = m.device.gdRect;
    m.pixMap.pixelType = RGBDirect;
    m.pixMap.pixelSize = 32;
    m.pixMap.cmpCount = 3;
    m.pixMap.cmpSize = 8;
    m.pixMap.hRes = m.pixMap.vRes = 72 << 16;
    // The high bit marks a pixel map; the real row length (screen width times 4 bytes) is kept in
    // rowBytesFull.
    m.pixMap.rowBytes = SInt16(0x8000);
    m.pixMap.rowBytesFull = long(s.Width()) * 4;
    return m;
  }();
  // Set here, after d exists, so gdPMap holds the address of d's own pixMapPtr.
  d.device.gdPMap = &d.pixMapPtr;
  return d;
}

// Null until SetGDevice is called; GetGDevice then falls back to the main device.
GDHandle gCurrentDevice = nullptr;

// A world is a live port of kind GWorld; the world calls check this before touching the port.
bool IsWorld(GWorldPtr w) { return w != nullptr && IsLivePort(w) && w->kind == PortKind::GWorld; }

}  // namespace

// The handle is the address of the static devicePtr, so *handle is the device.
GDHandle GetMainDevice() { return &Device().devicePtr; }
GDHandle GetDeviceList() { return GetMainDevice(); }
// There is only the main device, so the list ends after it.
GDHandle GetNextDevice(GDHandle) { return nullptr; }
GDHandle GetGDevice() { return gCurrentDevice ? gCurrentDevice : GetMainDevice(); }
void SetGDevice(GDHandle device) { gCurrentDevice = device; }

// Returns the main device when globalRect overlaps its rectangle, otherwise null, including for a
// null rectangle.
GDHandle GetMaxDevice(const Rect* globalRect) {
  if (globalRect == nullptr) return nullptr;
  Rect sect;
  return SectRect(globalRect, &(*GetMainDevice())->gdRect, &sect) ? GetMainDevice() : nullptr;
}

Boolean TestDeviceAttribute(GDHandle device, SInt16 attribute) {
  // Attributes are bit numbers 0..15 of gdFlags; out-of-range numbers read as false.
  if (device == nullptr || *device == nullptr || attribute < 0 || attribute > 15) return false;
  return ((*device)->gdFlags >> attribute) & 1;
}

// Calls drawingProc at most once, for the main device at depth 32. It is skipped when the region's
// bounds, converted to global coordinates through their two corners, miss the screen. The last
// argument is ignored.
void DeviceLoop(RgnHandle drawingRgn, DeviceLoopDrawingProcPtr drawingProc, long userData, UInt32) {
  if (drawingProc == nullptr) return;
  GDHandle dev = GetMainDevice();
  if (drawingRgn != nullptr) {
    Rect local;
    GetRegionBounds(drawingRgn, &local);
    Point tl{local.top, local.left}, br{local.bottom, local.right};
    LocalToGlobal(&tl);
    LocalToGlobal(&br);
    const Rect global{tl.v, tl.h, br.v, br.h};
    if (GetMaxDevice(&global) == nullptr) return;
  }
  drawingProc(32, (*dev)->gdFlags, dev, userData);
}

// Only the bounds are filled; no base address or row bytes are exposed.
BitMap* GetQDGlobalsScreenBits(BitMap* screenBits) {
  if (screenBits) {
    screenBits->baseAddr = nullptr;
    screenBits->rowBytes = 0;
    screenBits->bounds = (*GetMainDevice())->gdRect;
  }
  return screenBits;
}

QDErr NewGWorld(GWorldPtr* world, SInt16 depth, const Rect* bounds, CTabHandle, GDHandle, GWorldFlags) {
  if (world == nullptr) return paramErr;
  *world = nullptr;
  if (bounds == nullptr || EmptyRect(bounds)) return paramErr;
  // Depth 0 means the screen depth and is stored as 32.
  if (depth != 0 && depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 32) return cDepthErr;
  const long w = bounds->right - bounds->left, h = bounds->bottom - bounds->top;
  // For example 4096 x 4096 is 16 Mi pixels and passes; 8193 x 8193 is just over 64 Mi and fails.
  if (w * h > kMaxWorldPixels) return memFullErr;
  auto* port = new OpaqueGrafPtr;
  InitPort(port);
  port->kind = PortKind::GWorld;
  port->depth = depth == 0 ? 32 : depth;
  // The port owns its raster; raster is the non-owning pointer that drawing reads.
  port->ownedRaster = std::make_unique<host::HostRaster>(int(w), int(h));
  port->raster = port->ownedRaster.get();
  port->origin = Point{bounds->top, bounds->left};
  port->requestedBounds = *bounds;
  *world = port;
  return noErr;
}

void DisposeGWorld(GWorldPtr world) {
  if (!IsWorld(world)) return;
  // ForgetPort is called before the delete, while the port is still valid.
  ForgetPort(world);
  delete world;
}

GWorldFlags UpdateGWorld(GWorldPtr* world, SInt16 depth, const Rect* bounds, CTabHandle, GDHandle, GWorldFlags flags) {
  // Errors come back inside the flags as gwFlagErr, not as a QDErr.
  if (world == nullptr || !IsWorld(*world) || bounds == nullptr || EmptyRect(bounds)) return gwFlagErr;
  GWorldPtr port = *world;
  const long w = bounds->right - bounds->left, h = bounds->bottom - bounds->top;
  if (w * h > kMaxWorldPixels) return gwFlagErr;
  GWorldFlags result = 0;
  const int newDepthValue = depth == 0 ? 32 : depth;
  if (newDepthValue != port->depth) {
    port->depth = newDepthValue;
    result |= newDepth;
  }
  // Only a change of size replaces the raster; a change of depth alone just reports newDepth.
  if (w != PortWidth(port) || h != PortHeight(port)) {
    auto raster = std::make_unique<host::HostRaster>(int(w), int(h));
    // With either flag, the overlapping top-left corner (the smaller of the old and new width and
    // height) is copied pixel for pixel. Otherwise the new raster keeps whatever its constructor
    // put there.
    if (flags & (clipPix | stretchPix)) {
      const int cw = std::min<long>(w, PortWidth(port)), ch = std::min<long>(h, PortHeight(port));
      for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
          // Rows of the new raster are StridePixels apart.
          raster->Bits()[y * raster->StridePixels() + x] = port->raster->PixelAt(x, y);
        }
      }
    }
    port->ownedRaster = std::move(raster);
    port->raster = port->ownedRaster.get();
    result |= reallocPix;
  }
  port->origin = Point{bounds->top, bounds->left};
  port->requestedBounds = *bounds;
  return result;
}

void GetGWorld(CGrafPtr* port, GDHandle* gdh) {
  if (port) *port = CurrentPort();
  if (gdh) *gdh = GetGDevice();
}

void SetGWorld(CGrafPtr port, GDHandle gdh) {
  SetPort(port);
  // Without an explicit device, a live port's own device is used, otherwise the main device.
  SetGDevice(gdh ? gdh : (IsLivePort(port) && port->device ? port->device : GetMainDevice()));
}

PixMapHandle GetGWorldPixMap(GWorldPtr world) { return IsWorld(world) ? GetPortPixMap(world) : nullptr; }
GDHandle GetGWorldDevice(GWorldPtr world) { return IsWorld(world) ? GetMainDevice() : nullptr; }
// Locking only checks that the handle is set, and pixelsLocked is always reported.
Boolean LockPixels(PixMapHandle pm) { return pm != nullptr && *pm != nullptr; }
void UnlockPixels(PixMapHandle) {}
GWorldFlags GetPixelsState(PixMapHandle) { return pixelsLocked; }
void SetPixelsState(PixMapHandle, GWorldFlags) {}
