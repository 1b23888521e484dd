// Private to platform/quickdraw (and platform code that draws into ports): the port
// record and the pixel engine shared by the drawing calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/HostRaster.h"
#include "platform/host/HostTypes.h"
#include "platform/quickdraw/QDRegion.h"
#include "platform/quickdraw/Quickdraw.h"

struct OpaqueRgnHandle {
  qd::Region region;
};

struct OpaqueWindowPtr;

namespace host {
class HostFont;
}

namespace qd {

enum class PortKind { Plain, Window, GWorld };

// A recording of OpenRgn / OpenPoly in progress.
struct RegionRecording {
  std::vector<std::pair<Point, Point>> edges;  // line segments (local coordinates)
  Region frames;                                // framed shapes, combined by exclusive or
};

}  // namespace qd

struct OpaqueGrafPtr {
  qd::PortKind kind = qd::PortKind::Plain;
  host::HostRaster* raster = nullptr;                 // the pixels; null for a plain port
  std::unique_ptr<host::HostRaster> ownedRaster;      // a world's own pixels
  OpaqueWindowPtr* window = nullptr;
  int depth = 32;
  Point origin{0, 0};        // local coordinates of pixel (0, 0)
  qd::Region clip;           // local coordinates
  qd::Region vis;            // pixel coordinates
  bool visIsWhole = true;    // the visible region follows the image size

  RGBColor fore{0, 0, 0};
  RGBColor back{0xFFFF, 0xFFFF, 0xFFFF};
  RGBColor hiliteColor;
  Point pnLoc{0, 0};
  Point pnSize{1, 1};
  SInt16 pnMode = patCopy;
  Pattern pnPat{};
  SInt16 pnVis = 0;
  Pattern bkPat{};
  PixPatHandle pnPixPat = nullptr;
  PixPatHandle bkPixPat = nullptr;
  SInt16 txFont = 0;
  Style txFace = 0;
  SInt16 txMode = srcOr;
  SInt16 txSize = 0;

  std::unique_ptr<qd::RegionRecording> rgnRecording;
  std::unique_ptr<std::vector<Point>> polyRecording;

  PixMap pixMap{};
  PixMap* pixMapPtr = &pixMap;
  GDHandle device = nullptr;
  Rect requestedBounds{};  // for worlds: the bounds asked for
};

namespace qd {

// The current port, never null: a pixel-less port stands in until one is set.
CGrafPtr CurrentPort();
bool IsLivePort(CGrafPtr port);
void SetCurrentPortRaw(CGrafPtr port);
// Registers a new port record with its defaults; ForgetPort takes it out before deletion.
void InitPort(CGrafPtr port);
void ForgetPort(CGrafPtr port);
int PortWidth(CGrafPtr port);
int PortHeight(CGrafPtr port);
Rect PortBounds(CGrafPtr port);
// The port's pixel map record, brought up to date.
PixMap* UpdatePixMap(CGrafPtr port);
// The port whose pixel map (or bit map) this is, or null.
CGrafPtr PortOfBitMap(const BitMap* bits);
// Screen offset of pixel (0, 0): global = pixel + offset.
Point PortScreenOffset(CGrafPtr port);

// Where drawing may change pixels: clip ∩ visible ∩ image, in pixel coordinates.
Region DrawableRegion(CGrafPtr port);
// Local-coordinate region to pixel coordinates and back.
Region LocalToPixel(CGrafPtr port, const Region& r);
Region PixelToLocal(CGrafPtr port, const Region& r);

std::uint32_t ToPixel(const RGBColor& c);
RGBColor FromPixel(std::uint32_t p);

// A source of pattern colours: a bit pattern in two colours or a colour image.
struct PatternSource {
  Pattern pat{};
  PixPat* pixPat = nullptr;
  bool isBits = true;
  // Whether the pattern's bit is set at local (x, y); for colour patterns every pixel is "set".
  bool Bit(int x, int y) const { return isBits ? ((pat.pat[y & 7] >> (7 - (x & 7))) & 1) != 0 : true; }
  std::uint32_t Color(int x, int y, std::uint32_t fore, std::uint32_t back) const;
};

PatternSource PenPattern(CGrafPtr port);
PatternSource BackPattern(CGrafPtr port);
PatternSource PlainPattern(const Pattern& pat);
PatternSource ColorPattern(PixPatHandle pp);

// Fills shape (local coordinates) with a pattern under a pattern transfer mode (8..15,
// hilite combinations), limited to the drawable region.
void FillShape(CGrafPtr port, const Region& shapeLocal, const PatternSource& pattern, int mode);
// Inverts the shape, in highlight mode when the highlight flag is on (and clears it).
void InvertShape(CGrafPtr port, const Region& shapeLocal);
// One pixel through a pattern transfer mode: bit is the pattern bit, setColor the colour
// drawn for a set bit.
std::uint32_t ApplyPatternMode(int mode, std::uint32_t dst, bool bit, std::uint32_t setColor, std::uint32_t fore,
                               std::uint32_t back, std::uint32_t hiliteColor);
std::uint32_t HiliteSwap(std::uint32_t dst, std::uint32_t back, std::uint32_t hiliteColor);
bool IsHiliteMode(int mode);
// True once when the highlight flag is on, which it then turns off.
bool TakeHiliteFlag();
// Writes a pixel of a port, keeping 1-bit worlds black and white.
void StorePixel(CGrafPtr port, std::uint32_t* p, std::uint32_t value);
void MarkDirty(CGrafPtr port, const IntRect& pixelRect);

// Shapes as regions, local coordinates.
Region OvalRegion(const Rect& r);
Region RoundRectRegion(const Rect& r, int ovalWidth, int ovalHeight);
Region ArcRegion(const Rect& r, int startAngle, int arcAngle, const Region& base);
Region PolygonRegion(const std::vector<Point>& points);
Region EdgesRegion(const std::vector<std::pair<Point, Point>>& edges);
Region LineRegion(Point from, Point to, Point penSize);
Region FrameOf(const Region& shape, const Region& inner);

// Fonts of the port.
const host::HostFont& PortFont(CGrafPtr port);
const host::HostFont& FontFor(SInt16 fontID, SInt16 size, Style face);
std::string FontNameFor(SInt16 fontID);
std::u16string MacRomanText(const void* text, int length);
// Draws text with its baseline starting at local (h, v) in the port's font and text mode,
// in colour `fore` (used by DrawText and the Core Graphics text).
void DrawTextAt(CGrafPtr port, const std::u16string& text, int h, int v);

// Records shapes drawn while OpenRgn or OpenPoly is active; true when recorded (and so
// not drawn).
bool RecordLine(CGrafPtr port, Point from, Point to);
bool RecordFrame(CGrafPtr port, const Region& shapeLocal);

OSErr& LastError();
// The polygon handle that ClosePoly fills.
PolyHandle& PolyBeingRecorded();

}  // namespace qd
