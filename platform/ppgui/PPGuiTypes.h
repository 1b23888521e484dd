// Geometry and construction records of panes, views and windows.
//
// Coordinates: a pane's frame lies in port coordinates (the window's content, origin at
// its top-left) as a 32-bit location and a 16-bit size. A view's image is a 32-bit
// plane; a pane inside a view is placed in that view's image. While a view is focused,
// the port's origin is set so that local coordinates are image coordinates (as long as
// they fit 16 bits; the conversion functions of LView hold in every case).
#pragma once

#include "platform/powerplant/PPEvents.h"
#include "platform/powerplant/PPTypes.h"
#include "platform/toolbox/MacTypes.h"

class LView;

struct SPoint32 {
  SInt32 h;
  SInt32 v;
};

struct SDimension16 {
  SInt16 width;
  SInt16 height;
};

struct SDimension32 {
  SInt32 width;
  SInt32 height;
};

// Which sides of a pane's frame follow the same side of its superview's frame.
struct SBooleanRect {
  Boolean left;
  Boolean top;
  Boolean right;
  Boolean bottom;
};

enum ETriState : SInt8 {
  triState_Off = 0,     // off by itself
  triState_Latent = 1,  // on by itself, but its superview (or super commander) is not
  triState_On = 2,
};

// What a pane is made from; the stream form is the pane record of tools/FORMAT.md.
struct SPaneInfo {
  PaneIDT paneID;
  SInt16 width;
  SInt16 height;
  Boolean visible;
  Boolean enabled;
  SBooleanRect bindings;
  SInt32 left;  // in the superview's image
  SInt32 top;
  SInt32 userCon;
  LView* superView;
};

struct SViewInfo {
  SDimension32 imageSize;
  SPoint32 scrollPos;
  SPoint32 scrollUnit;
  SInt16 reconcileOverhang;
};

// A window record (tools/FORMAT.md): the content bounds are global.
struct SWindowInfo {
  PaneIDT paneID;
  Str255 title;
  SInt16 procID;
  Boolean visible;
  Rect bounds;
  UInt32 attributes;
  SDimension16 minimumSize;
  SDimension16 maximumSize;
  SDimension16 standardSize;  // 0: as large as the screen allows
  SInt32 userCon;
};

struct SMouseDownEvent {
  Point wherePort;
  Point whereLocal;  // the clicked pane's local coordinates
  EventRecord macEvent;
  Boolean delaySelect;  // the click only selects its window
};

// One page of a printout: panels counted across and down, 1-based.
struct PanelSpec {
  UInt32 pageNumber;
  UInt32 horizIndex;
  UInt32 vertIndex;
  UInt32 horizCount;
  UInt32 vertCount;
};

// What attachments of a commander get with msg_CommandStatus.
struct SCommandStatus {
  Boolean* enabled;
  CommandT command;
  Boolean* usesMark;
  UInt16* mark;
  StringPtr name;
};

// Window attributes.
enum : UInt32 {
  windAttr_Modal = 0x80000000,
  windAttr_Floating = 0x40000000,
  windAttr_Regular = 0x20000000,
  windAttr_CloseBox = 0x10000000,
  windAttr_TitleBar = 0x08000000,
  windAttr_Resizable = 0x04000000,
  windAttr_SizeBox = 0x02000000,
  windAttr_Zoomable = 0x01000000,
  windAttr_Enabled = 0x00800000,
  windAttr_Targetable = 0x00400000,
  windAttr_GetSelectClick = 0x00200000,
  windAttr_HideOnSuspend = 0x00100000,
  windAttr_DelaySelect = 0x00080000,
  windAttr_EraseOnUpdate = 0x00040000,
  windAttr_LayerMask = windAttr_Modal | windAttr_Floating | windAttr_Regular,
};

// Places and sizes read from layouts stay within ±2^30, so that sums of them fit 32 bits.
constexpr bool IsLayoutCoordinate(SInt32 inValue) { return inValue >= -0x3FFFFFFF && inValue <= 0x3FFFFFFF; }

constexpr PaneIDT PaneIDT_Undefined = -1;
constexpr PaneIDT PaneIDT_Unspecified = -2;
