// QuickDraw: graphics ports, pen and colours, shapes, regions, text, bit transfer,
// pictures and screen devices. Ports draw into host raster images (32-bit pixels);
// text bytes are Mac Roman. Everything here runs on the main thread.
#pragma once

#include "platform/toolbox/MacTypes.h"

// ---- Opaque objects ----

struct OpaqueGrafPtr;
using GrafPtr = OpaqueGrafPtr*;
using CGrafPtr = GrafPtr;
using GWorldPtr = CGrafPtr;
struct OpaqueRgnHandle;
using RgnHandle = OpaqueRgnHandle*;

// ---- Basic records ----

struct Pattern {
  UInt8 pat[8];
};
using PatPtr = Pattern*;
using ConstPatternParam = const Pattern*;

struct FontInfo {
  SInt16 ascent;
  SInt16 descent;
  SInt16 widMax;
  SInt16 leading;
};

struct PenState {
  Point pnLoc;
  Point pnSize;
  SInt16 pnMode;
  Pattern pnPat;
};

struct BitMap {
  Ptr baseAddr;
  SInt16 rowBytes;  // the top bit (0x8000) set marks a PixMap
  Rect bounds;
};
using BitMapPtr = BitMap*;

struct ColorSpec {
  SInt16 value;
  RGBColor rgb;
};

struct ColorTable {
  SInt32 ctSeed;
  SInt16 ctFlags;
  SInt16 ctSize;  // entries - 1
  ColorSpec ctTable[1];
};
using CTabPtr = ColorTable*;
using CTabHandle = CTabPtr*;

struct PixMap {
  Ptr baseAddr;
  SInt16 rowBytes;  // flags and low bits; GetPixRowBytes gives the full value
  Rect bounds;
  SInt16 pmVersion;
  SInt16 packType;
  SInt32 packSize;
  Fixed hRes;
  Fixed vRes;
  SInt16 pixelType;
  SInt16 pixelSize;
  SInt16 cmpCount;
  SInt16 cmpSize;
  OSType pixelFormat;
  CTabHandle pmTable;
  void* pmExt;
  long rowBytesFull;
};
using PixMapPtr = PixMap*;
using PixMapHandle = PixMapPtr*;

// A colour pattern ('ppat'): an image repeated over the filled area, or a plain
// pattern drawn in the port's colours.
struct PixPat {
  SInt16 patType;  // 0 plain pattern, 1 full colour
  SInt16 width;
  SInt16 height;
  Pattern pat1Data;
  UInt32* pixels;  // width × height, 0xFFRRGGBB, for patType 1
};
using PixPatPtr = PixPat*;
using PixPatHandle = PixPatPtr*;

struct Polygon {
  SInt16 polySize;
  Rect polyBBox;
  Point polyPoints[1];
};
using PolyPtr = Polygon*;
using PolyHandle = PolyPtr*;

// A picture holds its 'PICT' data: picSize, picFrame, then the opcodes.
struct Picture {
  SInt16 picSize;
  Rect picFrame;
};
using PicPtr = Picture*;
using PicHandle = PicPtr*;

struct GDevice {
  SInt16 gdRefNum;
  SInt16 gdID;
  SInt16 gdType;
  SInt16 gdFlags;
  PixMapHandle gdPMap;
  Rect gdRect;
  long gdMode;
  Handle gdNextGD;
};
using GDPtr = GDevice*;
using GDHandle = GDPtr*;

struct Cursor {
  UInt16 data[16];
  UInt16 mask[16];
  Point hotSpot;
};
using CursPtr = Cursor*;
using CursHandle = CursPtr*;

// ---- Constants ----

enum : SInt16 {
  // Transfer modes for bits and text.
  srcCopy = 0,
  srcOr = 1,
  srcXor = 2,
  srcBic = 3,
  notSrcCopy = 4,
  notSrcOr = 5,
  notSrcXor = 6,
  notSrcBic = 7,
  // Transfer modes for patterns (pen, fills).
  patCopy = 8,
  patOr = 9,
  patXor = 10,
  patBic = 11,
  notPatCopy = 12,
  notPatOr = 13,
  notPatXor = 14,
  notPatBic = 15,
  // Arithmetic and special modes.
  blend = 32,
  addPin = 33,
  addOver = 34,
  subPin = 35,
  transparent = 36,
  addMax = 37,
  subOver = 38,
  adMin = 39,
  grayishTextOr = 49,
  hilite = 50,        // added to a pattern or source mode: swaps background and highlight colours
  hilitetransfermode = 50,
  ditherCopy = 64,    // flag: average when shrinking
};

// Text faces.
enum : UInt8 { normal = 0, bold = 1, italic = 2, underline = 4, outline = 8, shadow = 16, condense = 32, extend = 64 };
using Style = UInt8;
using StyleParameter = SInt16;

// Classic colour constants for ForeColor and BackColor.
enum : long {
  whiteColor = 30,
  blackColor = 33,
  yellowColor = 69,
  magentaColor = 137,
  redColor = 205,
  cyanColor = 273,
  greenColor = 341,
  blueColor = 409,
};

// Truncation.
enum : SInt16 { truncEnd = 0, truncMiddle = 0x4000, smTruncEnd = 0, smTruncMiddle = 0x4000 };
enum : SInt16 { NotTruncated = 0, Truncated = 1, TruncErr = -1, smNotTruncated = 0, smTruncated = 1, smTruncErr = -1 };
using TruncCode = SInt16;

// The highlight-mode byte: the mode is on while bit 7 (pHiliteBit 0 in bit-string order) is clear.
enum : UInt8 { hiliteBit = 7, pHiliteBit = 0 };

// Device attributes (TestDeviceAttribute) and types.
enum : SInt16 { gdDevType = 0, ramInit = 10, mainScreen = 11, allInit = 12, screenDevice = 13, noDriver = 14, screenActive = 15 };
enum : SInt16 { clutType = 0, fixedType = 1, directType = 2 };
enum : SInt16 { RGBDirect = 16 };

// Errors of the graphics calls.
using QDErr = SInt16;
enum : OSErr { cMatchErr = -150, cTempMemErr = -151, cNoMemErr = -152, cRangeErr = -153, cProtectErr = -154,
               cDevErr = -155, cResErr = -156, cDepthErr = -157, rgnOverflowErr = -147, insufficientStackErr = -149,
               pixMapTooDeepErr = -148, noMemForPictPlaybackErr = -145, rgnTooBigError = 500 };

// ---- Ports ----

void GetPort(GrafPtr* port);
void SetPort(GrafPtr port);
// Swaps in a port and gives back the previous one.
Boolean QDSwapPort(CGrafPtr inNewPort, CGrafPtr* outOldPort);
CGrafPtr GetQDGlobalsThePort();
CGrafPtr CreateNewPort();  // an offscreen port without pixels (measurement, recording)
void DisposePort(CGrafPtr port);
Boolean IsValidPort(CGrafPtr port);

Rect* GetPortBounds(CGrafPtr port, Rect* rect);
void SetPortBounds(CGrafPtr port, const Rect* rect);  // moves the origin to rect's top-left
RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn);
void SetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn);
RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clipRgn);
void SetPortClipRegion(CGrafPtr port, RgnHandle clipRgn);
PixMapHandle GetPortPixMap(CGrafPtr port);
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port);
SInt16 GetPixDepth(PixMapHandle pixMap);
Rect* GetPixBounds(PixMapHandle pixMap, Rect* bounds);
Ptr GetPixBaseAddr(PixMapHandle pixMap);
long GetPixRowBytes(PixMapHandle pixMap);
Boolean IsPortColor(CGrafPtr port);

void SetOrigin(SInt16 h, SInt16 v);
void GetClip(RgnHandle rgn);
void SetClip(RgnHandle rgn);
void ClipRect(const Rect* r);
void GlobalToLocal(Point* pt);
void LocalToGlobal(Point* pt);
// Shows what was drawn into a window port (the whole port when region is null).
OSStatus QDFlushPortBuffer(CGrafPtr port, RgnHandle region);
Boolean QDIsPortBuffered(CGrafPtr port);

// Port state accessors.
RGBColor* GetPortForeColor(CGrafPtr port, RGBColor* color);
RGBColor* GetPortBackColor(CGrafPtr port, RGBColor* color);
RGBColor* GetPortHiliteColor(CGrafPtr port, RGBColor* color);
SInt16 GetPortTextFont(CGrafPtr port);
Style GetPortTextFace(CGrafPtr port);
SInt16 GetPortTextMode(CGrafPtr port);
SInt16 GetPortTextSize(CGrafPtr port);
SInt16 GetPortPenMode(CGrafPtr port);
void SetPortPenMode(CGrafPtr port, SInt32 penMode);
Point* GetPortPenSize(CGrafPtr port, Point* penSize);
void SetPortPenSize(CGrafPtr port, Point penSize);
Point* GetPortPenLocation(CGrafPtr port, Point* penLocation);
SInt16 GetPortPenVisibility(CGrafPtr port);
void SetPortTextFont(CGrafPtr port, SInt16 txFont);
void SetPortTextSize(CGrafPtr port, SInt16 txSize);
void SetPortTextFace(CGrafPtr port, StyleParameter face);
void SetPortTextMode(CGrafPtr port, SInt16 mode);
Pattern* GetPortBackPat(CGrafPtr port, Pattern* backPattern);

// ---- Pen and colours ----

void HidePen();
void ShowPen();
void GetPen(Point* pt);
void GetPenState(PenState* pnState);
void SetPenState(const PenState* pnState);
void PenSize(SInt16 width, SInt16 height);
void PenMode(SInt16 mode);
void PenPat(const Pattern* pat);
void PenNormal();
void BackPat(const Pattern* pat);
void PenPixPat(PixPatHandle pp);
void BackPixPat(PixPatHandle pp);

void RGBForeColor(const RGBColor* color);
void RGBBackColor(const RGBColor* color);
void GetForeColor(RGBColor* color);
void GetBackColor(RGBColor* color);
void ForeColor(long color);
void BackColor(long color);
void HiliteColor(const RGBColor* color);
void LMGetHiliteRGB(RGBColor* color);
void LMSetHiliteRGB(const RGBColor* color);
UInt8 LMGetHiliteMode();
void LMSetHiliteMode(UInt8 mode);
// Pixel at (h, v) in local coordinates.
void SetCPixel(SInt16 h, SInt16 v, const RGBColor* color);
void GetCPixel(SInt16 h, SInt16 v, RGBColor* color);
Boolean GetPixel(SInt16 h, SInt16 v);  // true when the pixel is dark

// The standard patterns.
Pattern* GetQDGlobalsBlack(Pattern* black);
Pattern* GetQDGlobalsWhite(Pattern* white);
Pattern* GetQDGlobalsGray(Pattern* gray);
Pattern* GetQDGlobalsLightGray(Pattern* lightGray);
Pattern* GetQDGlobalsDarkGray(Pattern* darkGray);
Cursor* GetQDGlobalsArrow(Cursor* arrow);
BitMap* GetQDGlobalsScreenBits(BitMap* screenBits);

// ---- Rectangles and points ----

void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
void OffsetRect(Rect* r, SInt16 dh, SInt16 dv);
void InsetRect(Rect* r, SInt16 dh, SInt16 dv);
Boolean SectRect(const Rect* a, const Rect* b, Rect* dst);  // false and an empty dst when they do not meet
void UnionRect(const Rect* a, const Rect* b, Rect* dst);
Boolean EqualRect(const Rect* a, const Rect* b);
Boolean EmptyRect(const Rect* r);
Boolean PtInRect(Point pt, const Rect* r);
void Pt2Rect(Point a, Point b, Rect* dst);
void SetPt(Point* pt, SInt16 h, SInt16 v);
Boolean EqualPt(Point a, Point b);
void AddPt(Point src, Point* dst);
void SubPt(Point src, Point* dst);

// ---- Lines and shapes (local coordinates) ----

void MoveTo(SInt16 h, SInt16 v);
void Move(SInt16 dh, SInt16 dv);
void LineTo(SInt16 h, SInt16 v);
void Line(SInt16 dh, SInt16 dv);

void FrameRect(const Rect* r);
void PaintRect(const Rect* r);
void EraseRect(const Rect* r);
void InvertRect(const Rect* r);
void FillRect(const Rect* r, const Pattern* pat);

void FrameOval(const Rect* r);
void PaintOval(const Rect* r);
void EraseOval(const Rect* r);
void InvertOval(const Rect* r);
void FillOval(const Rect* r, const Pattern* pat);

void FrameRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight);
void PaintRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight);
void EraseRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight);
void InvertRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight);
void FillRoundRect(const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight, const Pattern* pat);

// Angles in degrees, 0 at twelve o'clock, growing clockwise, measured against the
// rectangle (45 points at its top-right corner).
void FrameArc(const Rect* r, SInt16 startAngle, SInt16 arcAngle);
void PaintArc(const Rect* r, SInt16 startAngle, SInt16 arcAngle);
void EraseArc(const Rect* r, SInt16 startAngle, SInt16 arcAngle);
void InvertArc(const Rect* r, SInt16 startAngle, SInt16 arcAngle);
void FillArc(const Rect* r, SInt16 startAngle, SInt16 arcAngle, const Pattern* pat);

PolyHandle OpenPoly();
void ClosePoly();
void KillPoly(PolyHandle poly);
void OffsetPoly(PolyHandle poly, SInt16 dh, SInt16 dv);
void FramePoly(PolyHandle poly);
void PaintPoly(PolyHandle poly);
void ErasePoly(PolyHandle poly);
void InvertPoly(PolyHandle poly);
void FillPoly(PolyHandle poly, const Pattern* pat);

void FillCRect(const Rect* r, PixPatHandle pp);
void FillCOval(const Rect* r, PixPatHandle pp);
void FillCRgn(RgnHandle rgn, PixPatHandle pp);

// ---- Regions ----

RgnHandle NewRgn();
void DisposeRgn(RgnHandle rgn);
void CopyRgn(RgnHandle src, RgnHandle dst);
void SetEmptyRgn(RgnHandle rgn);
void SetRectRgn(RgnHandle rgn, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
void RectRgn(RgnHandle rgn, const Rect* r);
// Between OpenRgn and CloseRgn lines and framed shapes of the current port outline a region.
void OpenRgn();
void CloseRgn(RgnHandle dstRgn);
void OffsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv);
void InsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv);
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
Boolean EmptyRgn(RgnHandle rgn);
Boolean EqualRgn(RgnHandle a, RgnHandle b);
Boolean PtInRgn(Point pt, RgnHandle rgn);
Boolean RectInRgn(const Rect* r, RgnHandle rgn);  // true when the rectangle meets the region
Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds);
Boolean IsRegionRectangular(RgnHandle rgn);
// The dark pixels of a bit map or port pixel map, in its bounds' coordinates.
OSErr BitMapToRegion(RgnHandle rgn, const BitMap* bits);
void FrameRgn(RgnHandle rgn);
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void InvertRgn(RgnHandle rgn);
void FillRgn(RgnHandle rgn, const Pattern* pat);
// Calls visitor for every rectangle of the region, top to bottom, left to right.
void QDEnumerateRegionRects(RgnHandle rgn, void (*visitor)(const Rect* r, void* refCon), void* refCon);
OSErr QDError();

// ---- Text (Mac Roman) ----

void TextFont(SInt16 font);
void TextFace(StyleParameter face);
void TextMode(SInt16 mode);
void TextSize(SInt16 size);
void GetFontInfo(FontInfo* info);
void DrawChar(SInt16 ch);
void DrawString(ConstStr255Param s);
void DrawText(const void* textBuf, SInt16 firstByte, SInt16 byteCount);
SInt16 CharWidth(SInt16 ch);
SInt16 StringWidth(ConstStr255Param s);
SInt16 TextWidth(const void* textBuf, SInt16 firstByte, SInt16 byteCount);
// Platform additions: UTF-16 text drawn at the pen (which moves past it) and measured in
// the port's font, for text that Mac Roman cannot hold (a file's own name).
void DrawUnicodeText(const UniChar* text, UniCharCount count);
SInt32 UnicodeTextWidth(const UniChar* text, UniCharCount count);
// Shortens the text to fit width pixels in the port's font, putting the ellipsis (0xC9)
// at the end or in the middle. Returns NotTruncated, Truncated or TruncErr.
SInt16 TruncText(SInt16 width, Ptr textPtr, SInt16* length, TruncCode truncWhere);
SInt16 TruncString(SInt16 width, Str255 theString, TruncCode truncWhere);

// ---- Bit transfer ----

// Copies srcRect of src (in src's bounds coordinates) to dstRect of dst, scaling to fit.
// maskRgn (dst coordinates, may be null) and, when dst is the current port's, the port's
// clip and visible regions limit what changes.
void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
              RgnHandle maskRgn);
void ScrollRect(const Rect* r, SInt16 dh, SInt16 dv, RgnHandle updateRgn);

// ---- Colour tables and patterns from resources ----

CTabHandle GetCTable(SInt16 ctID);  // 'clut'; null when missing or damaged
void DisposeCTable(CTabHandle ctab);
PixPatHandle GetPixPat(SInt16 patID);  // 'ppat'; null when missing or damaged
PixPatHandle NewPixPat();
void DisposePixPat(PixPatHandle pp);
void MakeRGBPat(PixPatHandle pp, const RGBColor* color);

// ---- Pictures ----

PicHandle GetPicture(SInt16 picID);  // 'PICT' through the resource chain
void DrawPicture(PicHandle pic, const Rect* dstRect);
void KillPicture(PicHandle pic);
Rect* QDGetPictureBounds(PicHandle pic, Rect* bounds);

// ---- Cursors ----

CursHandle GetCursor(SInt16 cursorID);  // 'CURS'
void SetCursor(const Cursor* crsr);
void InitCursor();
void HideCursor();
void ShowCursor();
void ObscureCursor();

// ---- Screen devices: one 32-bit colour device, the main screen ----

GDHandle GetMainDevice();
GDHandle GetDeviceList();
GDHandle GetNextDevice(GDHandle device);
GDHandle GetGDevice();
void SetGDevice(GDHandle device);
// The deepest device under a rectangle in global coordinates, or null.
GDHandle GetMaxDevice(const Rect* globalRect);
Boolean TestDeviceAttribute(GDHandle device, SInt16 attribute);
using DeviceLoopDrawingProcPtr = void (*)(SInt16 depth, SInt16 deviceFlags, GDHandle targetDevice, long userData);
// Calls drawingProc once for each device that the region (local coordinates) meets.
void DeviceLoop(RgnHandle drawingRgn, DeviceLoopDrawingProcPtr drawingProc, long userData, UInt32 flags);
