/*
 * Small QuickDraw helpers that draw in, or read from, the current port and its pen. Several of
 * them leave state changed: DrawLine moves the pen, and DrawHilites leaves the foreground colour
 * set. ADrawText draws text four times larger in a one-bit offscreen world, shrinks it onto the
 * port and restores the saved GWorld. ForEachDevice passes a std::function into DeviceLoop's C
 * callback through the callback's long user data.
 */
#include "ui/UDrawUtils.h"

#include <cstring>

#include "platform/ppgui/UDrawingState.h"
#include "platform/quickdraw/QDOffscreen.h"

namespace UDrawUtils {

void SetRGBColor(RGBColor* outColor, UInt16 inRed, UInt16 inGreen, UInt16 inBlue) {
  outColor->red = inRed;
  outColor->green = inGreen;
  outColor->blue = inBlue;
}

SInt16 GetDepth(CGrafPtr inPort) {
  PixMapHandle pixMap = GetPortPixMap(inPort);
  // A port without a pixel map counts as depth 1.
  return pixMap != nullptr ? (*pixMap)->pixelSize : SInt16(1);
}

SInt16 GetMaxPixelDepth(const Rect* inGlobalRect) {
  GDHandle device = GetMaxDevice(inGlobalRect);
  return device != nullptr ? (*(*device)->gdPMap)->pixelSize : SInt16(1);
}

void MixColors(const RGBColor* inA, const RGBColor* inB, short inWeight, RGBColor* outColor) {
  auto mix = [inWeight](UInt16 a, UInt16 b) {
    // Weight w keeps (15 - w)/15 of the distance from b to a. With a = 0xFFFF, b = 0 and w = 5,
    // the result is 0 + 10 * 65535 / 15 = 43690.
    return UInt16(int(b) + (15 - inWeight) * (int(a) - int(b)) / 15);
  };
  outColor->red = mix(inA->red, inB->red);
  outColor->green = mix(inA->green, inB->green);
  outColor->blue = mix(inA->blue, inB->blue);
}

Rect* CenterRectInRect(Rect* ioRect, const Rect* inBounds) {
  // Centres are rounded down by integer division. For bounds 0..100 and a rectangle 0..20, the
  // centres are 50 and 10, so the rectangle moves by 40 to 40..60.
  const int centerH = inBounds->left + (inBounds->right - inBounds->left) / 2;
  const int centerV = inBounds->top + (inBounds->bottom - inBounds->top) / 2;
  const int rectH = ioRect->left + (ioRect->right - ioRect->left) / 2;
  const int rectV = ioRect->top + (ioRect->bottom - ioRect->top) / 2;
  OffsetRect(ioRect, SInt16(centerH - rectH), SInt16(centerV - rectV));
  return ioRect;
}

Rect* PinRectInRect(Rect* ioRect, const Rect* inBounds) {
  // A side moves in only when it lies outside the bounds. The rectangle keeps its size unless that
  // would cross the far edge, where it is cut. For bounds 0..100, a rectangle -10..120 becomes
  // 0..100. A rectangle that is past only the right or bottom edge is left alone.
  if (ioRect->left < inBounds->left) {
    const SInt16 width = SInt16(ioRect->right - ioRect->left);
    ioRect->left = inBounds->left;
    ioRect->right = SInt16(ioRect->left + width);
    if (ioRect->right > inBounds->right) ioRect->right = inBounds->right;
  }
  if (ioRect->top < inBounds->top) {
    const SInt16 height = SInt16(ioRect->bottom - ioRect->top);
    ioRect->top = inBounds->top;
    ioRect->bottom = SInt16(ioRect->top + height);
    if (ioRect->bottom > inBounds->bottom) ioRect->bottom = inBounds->bottom;
  }
  return ioRect;
}

void DrawLine(int h1, int v1, int h2, int v2) {
  MoveTo(SInt16(h1), SInt16(v1));
  LineTo(SInt16(h2), SInt16(v2));
}

void DrawArrow(short inH, short inV, bool inPointLeft, bool inDimmed) {
  PenState saved;
  if (inDimmed) {
    GetPenState(&saved);
    // The checkerboard's phase follows the arrow's place, so that neighbouring arrows
    // line up.
    const bool hOdd = (inH & 1) != 0;
    const bool vOdd = (inV & 1) != 0;
    // The phase flips when v changes parity and flips again when h does, so moving the arrow by
    // one pixel in either direction swaps the two alternating rows of the pattern.
    bool first = (inPointLeft && vOdd) || (!inPointLeft && !vOdd);
    if (!hOdd) first = !first;
    Pattern pattern;
    const UInt8 a = first ? 0x55 : 0xAA;
    const UInt8 b = first ? 0xAA : 0x55;
    const UInt8 bytes[8] = {a, b, a, b, a, b, a, b};
    std::memcpy(&pattern, bytes, sizeof(bytes));
    PenPat(&pattern);
  }
  // The arrow's centre line is 5 pixels below inV. The head is five vertical lines of heights 1,
  // 3, 5, 7 and 9, and the shaft is three lines thick. Either direction covers inH+2 to inH+15,
  // the 14 pixels the header names.
  const int y = inV + 5;
  if (inPointLeft) {
    for (int i = 0; i <= 4; ++i) DrawLine(inH + 2 + i, y - i, inH + 2 + i, y + i);
    for (int row = -1; row <= 1; ++row) DrawLine(inH + 6, y + row, inH + 15, y + row);
  } else {
    for (int g = 4; g >= 0; --g) DrawLine(inH + 15 - g, y - g, inH + 15 - g, y + g);
    for (int row = -1; row <= 1; ++row) DrawLine(inH + 2, y + row, inH + 11, y + row);
  }
  // The pen state is saved only when dimmed, the only case in which the pattern changes.
  if (inDimmed) SetPenState(&saved);
}

void DrawCheckbox(const Rect* inRect, bool inChecked) {
  if (inChecked) {
    DrawLine(inRect->left, inRect->top, inRect->right, inRect->bottom);
    DrawLine(inRect->right, inRect->top, inRect->left, inRect->bottom);
  }
  Rect frame = *inRect;
  // The frame is grown by one pixel so that it encloses the cross, whose lines reach the right and
  // bottom coordinates.
  frame.right = SInt16(frame.right + 1);
  frame.bottom = SInt16(frame.bottom + 1);
  FrameRect(&frame);
}

void OutlineRegion(RgnHandle ioRgn) {
  // The outline is the region minus a copy inset by one pixel. The copy is a new region, disposed
  // of here.
  RgnHandle inner = NewRgn();
  CopyRgn(ioRgn, inner);
  InsetRgn(inner, 1, 1);
  DiffRgn(ioRgn, inner, ioRgn);
  DisposeRgn(inner);
}

short ADrawString(const unsigned char* inString) { return ADrawText(inString + 1, 0, inString[0]); }

short ADrawText(const void* inText, short inFirst, short inCount) {
  GrafPtr port = nullptr;
  GetPort(&port);
  const SInt16 font = GetPortTextFont(port);
  const SInt16 size = GetPortTextSize(port);
  const Style face = GetPortTextFace(port);
  const SInt16 mode = GetPortTextMode(port);
  FontInfo info;
  GetFontInfo(&info);
  const SInt16 ascent = info.ascent;

  // A port text size of 0 is treated as 12, so the offscreen text is then drawn at 48.
  const SInt16 bigSize = SInt16((size == 0 ? 12 : size) * 4);
  TextSize(bigSize);
  const SInt16 width = TextWidth(inText, inFirst, inCount);
  FontInfo bigInfo;
  GetFontInfo(&bigInfo);
  TextSize(size);

  // big spans the large text's width and its ascent plus descent, and small is a quarter of each.
  // small is offset one pixel right of the pen and one pixel below the small text's top, so the
  // shrunken text sits on the pen's baseline.
  const Rect big{0, 0, SInt16(bigInfo.ascent + bigInfo.descent), width};
  Point pen;
  GetPen(&pen);
  Rect small{0, 0, SInt16(big.bottom / 4), SInt16(big.right / 4)};
  OffsetRect(&small, SInt16(pen.h + 1), SInt16(pen.v - ascent + 1));

  GWorldPtr world = nullptr;
  QDErr status = NewGWorld(&world, 1, &big, nullptr, nullptr, 0);
  // A failed allocation is retried in temporary memory. If the retry also fails, the function
  // returns before touching the port, with memFullErr when no status was reported but no world was
  // made.
  if (status != noErr || world == nullptr) status = NewGWorld(&world, 1, &big, nullptr, nullptr, useTempMem);
  if (status != noErr || world == nullptr) return status != noErr ? status : QDErr(memFullErr);

  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(world, nullptr);
  PixMapHandle pixels = GetGWorldPixMap(world);
  LockPixels(pixels);
  EraseRect(&big);
  // The new world has its own text settings, so the port's font and face are copied into it. The
  // baseline is set at the large ascent so the glyphs start at the world's top.
  TextFont(font);
  TextFace(face);
  TextSize(bigSize);
  MoveTo(0, bigInfo.ascent);
  DrawText(inText, inFirst, inCount);
  SetGWorld(savedPort, savedDevice);
  // The shrinking copy uses the port's own text mode combined with ditherCopy.
  CopyBits(GetPortBitMapForCopyBits(world), GetPortBitMapForCopyBits(savedPort), &big, &small,
           SInt16(mode | ditherCopy), nullptr);
  UnlockPixels(pixels);
  // Like DrawText, this leaves the pen advanced by the drawn width, measured from where the pen
  // began.
  MoveTo(SInt16(pen.h + (small.right - small.left)), pen.v);
  DisposeGWorld(world);
  return noErr;
}

void DrawHilites(const Rect* inRect, const RGBColor* inFirst, const RGBColor* inSecond, bool inInverted) {
  // The first colour draws the bottom and right edges and the second draws the top and left,
  // swapped when inverted. right and bottom are the last pixels inside the rectangle. An edge is
  // skipped when the rectangle is under two pixels in that direction.
  const int w = inRect->right - inRect->left;
  const int h = inRect->bottom - inRect->top;
  const int right = inRect->right - 1;
  const int bottom = inRect->bottom - 1;
  RGBForeColor(inInverted ? inSecond : inFirst);
  if (w >= 2) DrawLine(inRect->left, bottom, right, bottom);
  if (h >= 2) DrawLine(right, bottom, right, inRect->top);
  RGBForeColor(inInverted ? inFirst : inSecond);
  if (w >= 2) DrawLine(right, inRect->top, inRect->left, inRect->top);
  if (h >= 2) DrawLine(inRect->left, inRect->top, inRect->left, bottom);
}

void ForEachDevice(const Rect& inLocalRect, const std::function<void(SInt16 inDepth)>& inDraw) {
  RgnHandle region = NewRgn();
  RectRgn(region, &inLocalRect);
  // The lambda captures nothing, so it converts to the C callback. The std::function's address
  // travels as DeviceLoop's user data and is cast back inside the callback; DeviceLoop runs it
  // before returning, so the reference is still live.
  DeviceLoop(
      region,
      [](SInt16 depth, SInt16, GDHandle, long userData) {
        (*reinterpret_cast<const std::function<void(SInt16)>*>(userData))(depth);
      },
      reinterpret_cast<long>(&inDraw), 0);
  DisposeRgn(region);
}

}  // namespace UDrawUtils
