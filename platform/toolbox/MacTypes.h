// Base types, four-character codes and error codes of the toolbox substitute.
#pragma once

#include <cstddef>
#include <cstdint>

using UInt8 = std::uint8_t;
using SInt8 = std::int8_t;
using UInt16 = std::uint16_t;
using SInt16 = std::int16_t;
using UInt32 = std::uint32_t;
using SInt32 = std::int32_t;
using UInt64 = std::uint64_t;
using SInt64 = std::int64_t;
using Byte = UInt8;
using SignedByte = SInt8;
using Boolean = unsigned char;
using Float32 = float;
using Float64 = double;

using OSErr = SInt16;
using OSStatus = SInt32;
using FourCharCode = UInt32;
using OSType = FourCharCode;
using ResType = FourCharCode;
using ScriptCode = SInt16;
using LangCode = SInt16;
using Fixed = SInt32;
using Fract = SInt32;
using UniChar = UInt16;
using UniCharCount = unsigned long;
using ByteCount = unsigned long;
using ItemCount = unsigned long;
using OptionBits = UInt32;

using Ptr = char*;
using Handle = char**;
using Size = long;
using ProcPtr = long (*)();

using Str255 = unsigned char[256];
using Str63 = unsigned char[64];
using Str32 = unsigned char[33];
using Str31 = unsigned char[32];
using Str27 = unsigned char[28];
using Str15 = unsigned char[16];
using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;
using ConstStr255Param = const unsigned char*;
using ConstStr63Param = const unsigned char*;
using ConstStr31Param = const unsigned char*;
using StringHandle = unsigned char**;

// Aggregate initialisation follows field order, so Point{1, 2} sets v to 1 and h to 2.
struct Point {
  SInt16 v;
  SInt16 h;
};
using PointPtr = Point*;

// Fields run top, left, bottom, right, so Rect{0, 0, 10, 20} has bottom 10 and right 20.
struct Rect {
  SInt16 top;
  SInt16 left;
  SInt16 bottom;
  SInt16 right;
};
using RectPtr = Rect*;

// Each channel is a UInt16, from 0 to 65535.
struct RGBColor {
  UInt16 red;
  UInt16 green;
  UInt16 blue;
};

// An element of an operating-system queue; records such as TMTask start with these fields.
struct QElem {
  QElem* qLink;
  SInt16 qType;
  SInt16 qData[1];
};
using QElemPtr = QElem*;

// The serial number is made of two 32-bit halves. No equality operator is declared here, so
// compare both fields.
struct ProcessSerialNumber {
  UInt32 highLongOfPSN;
  UInt32 lowLongOfPSN;
};

// Equality compares every field; no ordering is defined.
inline bool operator==(const Point& a, const Point& b) { return a.v == b.v && a.h == b.h; }
inline bool operator==(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
inline bool operator==(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Boolean is unsigned char, so these are 1 and 0 of that type rather than bool values.
constexpr Boolean kTrue = 1;
constexpr Boolean kFalse = 0;

// Builds a four-character code from its text, most significant byte first.
constexpr FourCharCode FOUR_CHAR_CODE(const char (&s)[5]) {
  // Each character goes through UInt8 before widening, so a byte with the high bit set is not
  // sign-extended; FOUR_CHAR_CODE("abcd") is 0x61626364. The parameter accepts only a five-element
  // array, so a literal of other than four characters does not compile.
  return (FourCharCode(UInt8(s[0])) << 24) | (FourCharCode(UInt8(s[1])) << 16) |
         (FourCharCode(UInt8(s[2])) << 8) | FourCharCode(UInt8(s[3]));
}

// OSErr is SInt16, so every value here must lie within -32768..32767.
enum : OSErr {
  noErr = 0,
  userCanceledErr = -128,
  qErr = -1,
  unimpErr = -4,
  abortErr = -27,
  dirFulErr = -33,
  dskFulErr = -34,
  nsvErr = -35,
  ioErr = -36,
  bdNamErr = -37,
  fnOpnErr = -38,
  eofErr = -39,
  posErr = -40,
  mFulErr = -41,
  tmfoErr = -42,
  fnfErr = -43,
  wPrErr = -44,
  fLckdErr = -45,
  vLckdErr = -46,
  fBsyErr = -47,
  dupFNErr = -48,
  opWrErr = -49,
  paramErr = -50,
  rfNumErr = -51,
  permErr = -54,
  wrPermErr = -61,
  dirNFErr = -120,
  memFullErr = -108,
  nilHandleErr = -109,
  memWZErr = -111,
  memLockedErr = -117,
  resNotFound = -192,
  resFNotFound = -193,
  addResFailed = -194,
  rmvResFailed = -196,
  resAttrErr = -198,
  mapReadErr = -199,
  notAFileErr = -1302,
  errAEEventNotHandled = -1708,
  eventNotHandledErr = -9874,
  gestaltUnknownErr = -5550,
  // gestaltDupSelectorErr, -5552, is declared in Gestalt.h next to NewGestaltValue, which returns
  // it.
  gestaltUndefSelectorErr = -5551,
  procNotFound = -600,
};

// These values take OSStatus as their type because values such as -60005 lie below SInt16's
// -32768.
enum : OSStatus {
  errAuthorizationSuccess = 0,
  errAuthorizationDenied = -60005,
  errAuthorizationCanceled = -60006,
  errAuthorizationToolExecuteFailure = -60031,
};
