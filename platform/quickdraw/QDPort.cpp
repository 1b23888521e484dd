// Ports: the current port, port state, origin, clipping and coordinate conversion.
#include <algorithm>
#include <cstring>
#include <set>

#include "platform/host/HostWindow.h"
#include "platform/quickdraw/QDInternal.h"
#include "platform/quickdraw/QDWindowPort.h"

namespace qd {

namespace {

// The default clip runs from -32768 to 32767 on both axes, the whole SInt16 range, so a fresh port
// clips nothing.
constexpr int kWideOpen = 32767;

// Ports registered by InitPort and not yet removed by ForgetPort; the accessors below act on a
// port only when it is found here, so a forgotten pointer is ignored.
std::set<CGrafPtr>& LivePorts() {
  static std::set<CGrafPtr> ports;
  return ports;
}

// Made on first call and never freed; CurrentPort falls back to it, so the current port is never
// null.
CGrafPtr StandInPort() {
  static OpaqueGrafPtr* port = [] {
    auto* p = new OpaqueGrafPtr;
    InitPort(p);
    return p;
  }();
  return port;
}

// May be null or name a forgotten port; CurrentPort checks it on every call.
CGrafPtr gCurrent = nullptr;

}  // namespace

OSErr& LastError() {
  static OSErr err = noErr;
  return err;
}

// Black on white, highlight colour from the low-memory global, a 1 by 1 patCopy pen with every
// pattern bit set, an all-clear back pattern, srcOr text and the main device; registering in
// LivePorts is what makes the port pass IsLivePort.
void InitPort(CGrafPtr port) {
  port->clip = Region(IntRect{-kWideOpen - 1, -kWideOpen - 1, kWideOpen, kWideOpen});
  port->visIsWhole = true;
  port->fore = RGBColor{0, 0, 0};
  port->back = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  RGBColor hl;
  LMGetHiliteRGB(&hl);
  port->hiliteColor = hl;
  port->pnLoc = Point{0, 0};
  port->pnSize = Point{1, 1};
  port->pnMode = patCopy;
  std::memset(port->pnPat.pat, 0xFF, 8);
  std::memset(port->bkPat.pat, 0x00, 8);
  port->pnVis = 0;
  port->txFont = 0;
  port->txFace = 0;
  port->txMode = srcOr;
  port->txSize = 0;
  port->device = GetMainDevice();
  LivePorts().insert(port);
}

// Stores the fallback port, so later calls find it already set.
CGrafPtr CurrentPort() {
  if (gCurrent == nullptr || !IsLivePort(gCurrent)) gCurrent = StandInPort();
  return gCurrent;
}

void SetCurrentPortRaw(CGrafPtr port) { gCurrent = port; }

bool IsLivePort(CGrafPtr port) { return port != nullptr && (port == StandInPort() || LivePorts().count(port) != 0); }

// Unregisters without freeing; if the port was current, the next CurrentPort call falls back
// instead of returning it.
void ForgetPort(CGrafPtr port) {
  LivePorts().erase(port);
  if (gCurrent == port) gCurrent = nullptr;
}

int PortWidth(CGrafPtr port) { return port->raster ? port->raster->Width() : 0; }
int PortHeight(CGrafPtr port) { return port->raster ? port->raster->Height() : 0; }

// Top-left is the origin and the size the raster's; Rect is {top, left, bottom, right}, so origin
// h 10, v 20 with a 100 by 50 raster gives {20, 10, 70, 110}.
Rect PortBounds(CGrafPtr port) {
  return Rect{port->origin.v, port->origin.h, SInt16(port->origin.v + PortHeight(port)),
              SInt16(port->origin.h + PortWidth(port))};
}

// Rebuilt from the raster on each call and pointed to by pixMapPtr, so a handle to that field
// stays usable. Rows are 4 bytes a pixel: a stride of 5000 gives rowBytesFull 20000, while
// rowBytes holds the top flag bit and only the low 14 bits (3616), so wide rows must be read
// through rowBytesFull.
PixMap* UpdatePixMap(CGrafPtr port) {
  PixMap& pm = port->pixMap;
  pm.baseAddr = port->raster ? reinterpret_cast<Ptr>(port->raster->Bits()) : nullptr;
  pm.rowBytesFull = port->raster ? long(port->raster->StridePixels()) * 4 : 0;
  pm.rowBytes = SInt16(0x8000 | (pm.rowBytesFull & 0x3FFF));
  pm.bounds = PortBounds(port);
  pm.pmVersion = 0;
  pm.packType = 0;
  pm.packSize = 0;
  pm.hRes = pm.vRes = 72 << 16;
  pm.pixelType = port->depth == 32 ? RGBDirect : 0;
  pm.pixelSize = SInt16(port->depth);
  pm.cmpCount = port->depth == 32 ? 3 : 1;
  pm.cmpSize = port->depth == 32 ? 8 : SInt16(port->depth);
  pm.pixelFormat = port->depth == 32 ? FOUR_CHAR_CODE("BGRA") : FOUR_CHAR_CODE("\0\0\0\1");
  port->pixMapPtr = &pm;
  return &pm;
}

// Linear search for the live port whose embedded PixMap has this address; the pixel getters below
// use it to refresh a port's PixMap before reading it.
CGrafPtr PortOfBitMap(const BitMap* bits) {
  if (bits == nullptr) return nullptr;
  for (CGrafPtr port : LivePorts()) {
    if (reinterpret_cast<const void*>(&port->pixMap) == reinterpret_cast<const void*>(bits)) return port;
  }
  return nullptr;
}

Point PortScreenOffset(CGrafPtr port) {
  if (port->window != nullptr) {
    const host::HostRect c = port->window->HostWindow().ContentBounds();
    return Point{SInt16(c.top), SInt16(c.left)};
  }
  return Point{0, 0};
}

// Local is pixel plus origin: with origin h 10, v 20, local (15, 25) is pixel (5, 5).
Region LocalToPixel(CGrafPtr port, const Region& r) { return r.Offset(-port->origin.h, -port->origin.v); }
Region PixelToLocal(CGrafPtr port, const Region& r) { return r.Offset(port->origin.h, port->origin.v); }

// Result is in pixels: the clip, held in local coordinates, is shifted by the origin and cut to
// the raster, then to vis, already held in pixels, unless vis is whole.
Region DrawableRegion(CGrafPtr port) {
  const Region image(IntRect{0, 0, PortWidth(port), PortHeight(port)});
  Region r = LocalToPixel(port, port->clip).Intersect(image);
  if (!port->visIsWhole) r = r.Intersect(port->vis);
  return r;
}

void MarkDirty(CGrafPtr port, const IntRect& r) {
  if (port->raster) port->raster->MarkDirty(host::HostRect{r.left, r.top, r.right, r.bottom});
}

}  // namespace qd

using namespace qd;

namespace {

RgnHandle Checked(RgnHandle r) { return r; }

}  // namespace

void GetPort(GrafPtr* port) {
  if (port) *port = CurrentPort();
}

void SetPort(GrafPtr port) {
  if (port != nullptr && IsLivePort(port)) qd::SetCurrentPortRaw(port);
}

// The result compares the previous port with the requested one, not with whichever port is current
// afterwards.
Boolean QDSwapPort(CGrafPtr inNewPort, CGrafPtr* outOldPort) {
  CGrafPtr old = CurrentPort();
  if (outOldPort) *outOldPort = old;
  SetPort(inNewPort);
  return old != inNewPort;
}

CGrafPtr GetQDGlobalsThePort() { return CurrentPort(); }

CGrafPtr CreateNewPort() {
  auto* port = new OpaqueGrafPtr;
  InitPort(port);
  return port;
}

// Only live Plain ports are freed; forgetting first keeps the live set and the current port from
// holding the pointer after delete.
void DisposePort(CGrafPtr port) {
  if (port == nullptr || !IsLivePort(port) || port->kind != PortKind::Plain) return;
  ForgetPort(port);
  delete port;
}

Boolean IsValidPort(CGrafPtr port) { return IsLivePort(port); }

Rect* GetPortBounds(CGrafPtr port, Rect* rect) {
  if (rect) *rect = IsLivePort(port) ? PortBounds(port) : Rect{};
  return rect;
}

// Only the top-left is used, as the new origin; bottom and right are ignored because the size
// comes from the raster.
void SetPortBounds(CGrafPtr port, const Rect* rect) {
  if (!IsLivePort(port) || rect == nullptr) return;
  port->origin = Point{rect->top, rect->left};
}

// A whole vis is reported as the raster rectangle, converted to local coordinates at the current
// origin.
RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn) {
  if (visRgn == nullptr || !IsLivePort(port)) return visRgn;
  const Region whole(IntRect{0, 0, PortWidth(port), PortHeight(port)});
  visRgn->region = PixelToLocal(port, port->visIsWhole ? whole : port->vis);
  return visRgn;
}

// Held in pixels, so a later SetOrigin leaves the visible pixels where they are.
void SetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn) {
  if (visRgn == nullptr || !IsLivePort(port)) return;
  port->vis = LocalToPixel(port, visRgn->region);
  port->visIsWhole = false;
}

// The clip stays in local coordinates, so changing the origin moves the pixels it covers.
RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clipRgn) {
  if (clipRgn && IsLivePort(port)) clipRgn->region = port->clip;
  return clipRgn;
}

void SetPortClipRegion(CGrafPtr port, RgnHandle clipRgn) {
  if (clipRgn && IsLivePort(port)) port->clip = clipRgn->region;
}

// The handle is the address of the port's pixMapPtr field, valid while the port lives; its
// contents are refreshed only by calls that run UpdatePixMap.
PixMapHandle GetPortPixMap(CGrafPtr port) {
  if (!IsLivePort(port)) return nullptr;
  UpdatePixMap(port);
  return &port->pixMapPtr;
}

const BitMap* GetPortBitMapForCopyBits(CGrafPtr port) {
  if (!IsLivePort(port)) return nullptr;
  return reinterpret_cast<const BitMap*>(UpdatePixMap(port));
}

// A port's own PixMap reports the port's depth; any other PixMap its stored pixelSize.
SInt16 GetPixDepth(PixMapHandle pm) {
  if (pm == nullptr || *pm == nullptr) return 0;
  if (CGrafPtr port = PortOfBitMap(reinterpret_cast<const BitMap*>(*pm))) return SInt16(port->depth);
  return (*pm)->pixelSize;
}

// A port-owned PixMap is refreshed first, so its bounds follow the current raster and origin; a
// null handle gives a zero rectangle.
Rect* GetPixBounds(PixMapHandle pm, Rect* bounds) {
  if (bounds == nullptr) return bounds;
  if (pm == nullptr || *pm == nullptr) {
    *bounds = Rect{};
    return bounds;
  }
  if (CGrafPtr port = PortOfBitMap(reinterpret_cast<const BitMap*>(*pm))) UpdatePixMap(port);
  *bounds = (*pm)->bounds;
  return bounds;
}

Ptr GetPixBaseAddr(PixMapHandle pm) {
  if (pm == nullptr || *pm == nullptr) return nullptr;
  if (CGrafPtr port = PortOfBitMap(reinterpret_cast<const BitMap*>(*pm))) UpdatePixMap(port);
  return (*pm)->baseAddr;
}

long GetPixRowBytes(PixMapHandle pm) {
  if (pm == nullptr || *pm == nullptr) return 0;
  if (CGrafPtr port = PortOfBitMap(reinterpret_cast<const BitMap*>(*pm))) UpdatePixMap(port);
  return (*pm)->rowBytesFull;
}

Boolean IsPortColor(CGrafPtr port) { return IsLivePort(port) && port->depth > 2; }

// Point is {v, h}; no pixels move, but the clip, in local coordinates, now covers different
// pixels.
void SetOrigin(SInt16 h, SInt16 v) {
  CGrafPtr port = CurrentPort();
  port->origin = Point{v, h};
}

void GetClip(RgnHandle rgn) {
  if (rgn) rgn->region = CurrentPort()->clip;
}

void SetClip(RgnHandle rgn) {
  if (rgn) CurrentPort()->clip = Checked(rgn)->region;
}

void ClipRect(const Rect* r) {
  if (r) CurrentPort()->clip = Region::FromRect(*r);
}

// Content at left 100, top 50 with origin (0, 0) turns global (130, 70) into local (30, 20);
// LocalToGlobal is the inverse.
void GlobalToLocal(Point* pt) {
  if (pt == nullptr) return;
  CGrafPtr port = CurrentPort();
  const Point off = PortScreenOffset(port);
  pt->h = SInt16(pt->h - off.h + port->origin.h);
  pt->v = SInt16(pt->v - off.v + port->origin.v);
}

void LocalToGlobal(Point* pt) {
  if (pt == nullptr) return;
  CGrafPtr port = CurrentPort();
  const Point off = PortScreenOffset(port);
  pt->h = SInt16(pt->h - port->origin.h + off.h);
  pt->v = SInt16(pt->v - port->origin.v + off.v);
}

// Without a window nothing is flushed. A region, in local coordinates, has its bounding box marked
// dirty in pixels before the flush; a null region adds nothing.
OSStatus QDFlushPortBuffer(CGrafPtr port, RgnHandle region) {
  if (!IsLivePort(port) || port->window == nullptr) return noErr;
  if (region != nullptr) {
    const IntRect b = LocalToPixel(port, region->region).Bounds();
    port->raster->MarkDirty(host::HostRect{b.left, b.top, b.right, b.bottom});
  }
  port->window->HostWindow().Flush();
  return noErr;
}

Boolean QDIsPortBuffered(CGrafPtr port) { return IsLivePort(port) && port->window != nullptr; }

// These getters leave the output untouched for a non-live port and return the caller's pointer.
RGBColor* GetPortForeColor(CGrafPtr port, RGBColor* c) {
  if (c && IsLivePort(port)) *c = port->fore;
  return c;
}
RGBColor* GetPortBackColor(CGrafPtr port, RGBColor* c) {
  if (c && IsLivePort(port)) *c = port->back;
  return c;
}
RGBColor* GetPortHiliteColor(CGrafPtr port, RGBColor* c) {
  if (c && IsLivePort(port)) *c = port->hiliteColor;
  return c;
}
SInt16 GetPortTextFont(CGrafPtr port) { return IsLivePort(port) ? port->txFont : 0; }
Style GetPortTextFace(CGrafPtr port) { return IsLivePort(port) ? port->txFace : 0; }
SInt16 GetPortTextMode(CGrafPtr port) { return IsLivePort(port) ? port->txMode : SInt16(srcOr); }
SInt16 GetPortTextSize(CGrafPtr port) { return IsLivePort(port) ? port->txSize : 0; }
SInt16 GetPortPenMode(CGrafPtr port) { return IsLivePort(port) ? port->pnMode : SInt16(patCopy); }
void SetPortPenMode(CGrafPtr port, SInt32 mode) {
  if (IsLivePort(port)) port->pnMode = SInt16(mode);
}
Point* GetPortPenSize(CGrafPtr port, Point* s) {
  if (s && IsLivePort(port)) *s = port->pnSize;
  return s;
}
void SetPortPenSize(CGrafPtr port, Point s) {
  if (IsLivePort(port)) port->pnSize = s;
}
Point* GetPortPenLocation(CGrafPtr port, Point* p) {
  if (p && IsLivePort(port)) *p = port->pnLoc;
  return p;
}
SInt16 GetPortPenVisibility(CGrafPtr port) { return IsLivePort(port) ? port->pnVis : 0; }
void SetPortTextFont(CGrafPtr port, SInt16 f) {
  if (IsLivePort(port)) port->txFont = f;
}
void SetPortTextSize(CGrafPtr port, SInt16 s) {
  if (IsLivePort(port)) port->txSize = s;
}
void SetPortTextFace(CGrafPtr port, StyleParameter f) {
  if (IsLivePort(port)) port->txFace = Style(f);
}
void SetPortTextMode(CGrafPtr port, SInt16 m) {
  if (IsLivePort(port)) port->txMode = m;
}
Pattern* GetPortBackPat(CGrafPtr port, Pattern* p) {
  if (p && IsLivePort(port)) *p = port->bkPat;
  return p;
}
