// Icons from resources: icon families ('ICN#', 'ics#', 'icl4', 'ics4', 'icl8', 'ics8',
// 'il32'/'l8mk', 'is32'/'s8mk'), black-and-white 'ICON' and colour 'cicn'.
#pragma once

#include "platform/quickdraw/Quickdraw.h"

using IconAlignmentType = SInt16;
enum : SInt16 {
  kAlignNone = 0x00,  // the icon fills the rectangle
  kAlignVerticalCenter = 0x01,
  kAlignTop = 0x02,
  kAlignBottom = 0x03,
  kAlignHorizontalCenter = 0x04,
  kAlignAbsoluteCenter = 0x05,
  kAlignCenterTop = 0x06,
  kAlignCenterBottom = 0x07,
  kAlignLeft = 0x08,
  kAlignCenterLeft = 0x09,
  kAlignTopLeft = 0x0A,
  kAlignBottomLeft = 0x0B,
  kAlignRight = 0x0C,
  kAlignCenterRight = 0x0D,
  kAlignTopRight = 0x0E,
  kAlignBottomRight = 0x0F,
};

using IconTransformType = SInt16;
enum : SInt16 {
  kTransformNone = 0x00,
  kTransformDisabled = 0x01,
  kTransformOffline = 0x02,
  kTransformOpen = 0x03,
  kTransformLabel1 = 0x0100,  // labels 1..7 in bits 8..10 (drawn as the plain icon)
  kTransformSelected = 0x4000,
  kTransformSelectedDisabled = 0x4001,
  kTransformSelectedOffline = 0x4002,
  kTransformSelectedOpen = 0x4003,
};
enum : SInt16 { ttNone = 0, ttDisabled = 1, ttOffline = 2, ttOpen = 3, ttSelected = 0x4000 };

using IconSelectorValue = UInt32;
enum : UInt32 {
  kSelectorLarge1Bit = 0x00000001,
  kSelectorLarge4Bit = 0x00000002,
  kSelectorLarge8Bit = 0x00000004,
  kSelectorLarge32Bit = 0x00000008,
  kSelectorLarge8BitMask = 0x00000010,
  kSelectorSmall1Bit = 0x00000100,
  kSelectorSmall4Bit = 0x00000200,
  kSelectorSmall8Bit = 0x00000400,
  kSelectorSmall32Bit = 0x00000800,
  kSelectorSmall8BitMask = 0x00001000,
  kSelectorAllAvailableData = 0xFFFFFFFF,
  svAllAvailableData = 0xFFFFFFFF,
  svAllLargeData = 0x000000FF,
  svAllSmallData = 0x0000FF00,
};

enum : OSErr { noMaskFoundErr = -1000, invalidIconRefErr = -2580, noSuchIconErr = -2582 };

struct OpaqueIconSuite;
using IconSuiteRef = OpaqueIconSuite*;

// All members of family resID named by the selector (0xFF00 and 0xFFFFFFFF: all).
OSErr GetIconSuite(IconSuiteRef* theIconSuite, SInt16 theResID, IconSelectorValue selector);
OSErr DisposeIconSuite(IconSuiteRef theIconSuite, Boolean disposeData);
OSErr PlotIconSuite(const Rect* theRect, IconAlignmentType align, IconTransformType transform, IconSuiteRef theIconSuite);
OSErr PlotIconID(const Rect* theRect, IconAlignmentType align, IconTransformType transform, SInt16 theResID);
// The outline of the icon as drawn in the rectangle (its mask).
OSErr IconIDToRgn(RgnHandle theRgn, const Rect* iconRect, IconAlignmentType align, SInt16 iconID);
OSErr IconSuiteToRgn(RgnHandle theRgn, const Rect* iconRect, IconAlignmentType align, IconSuiteRef theIconSuite);

// 'ICON': 32 × 32, black and white, no mask.
Handle GetIcon(SInt16 iconID);
void PlotIcon(const Rect* theRect, Handle theIcon);

struct CIcon;  // a decoded 'cicn'
using CIconPtr = CIcon*;
using CIconHandle = CIconPtr*;
CIconHandle GetCIcon(SInt16 iconID);
void PlotCIcon(const Rect* theRect, CIconHandle theIcon);
void DisposeCIcon(CIconHandle theIcon);
