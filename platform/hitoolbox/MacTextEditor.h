// The text editor objects (MLTE): styled, editable text in a frame of a window, laid out
// by the host, with its own selection, caret, margins and scroll bars.
//
// Frames are in the window's port coordinates as they are with the port's origin at
// (0, 0) (as control bounds are). Offsets count characters. Text given as 'TEXT' is Mac
// Roman; 'utxt' is UTF-16 in the host's byte order. A return (13) ends a paragraph.
// Drawing calls draw at once, within the port's clip.
#pragma once

#include "platform/files/Files.h"
#include "platform/hitoolbox/Events.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/quickdraw/Quickdraw.h"

struct OpaqueTXNObject;
using TXNObject = OpaqueTXNObject*;
using TXNFrameID = UInt32;
using TXNOffset = UInt32;
using TXNFrameOptions = OptionBits;
using TXNFrameType = UInt32;
using TXNFileType = OSType;
using TXNDataType = OSType;
using TXNPermanentTextEncodingType = UInt32;
using TXNObjectRefcon = void*;
using TXNInitOptions = OptionBits;
using TXNControlTag = FourCharCode;
using TXNTypeRunAttributes = OSType;
using TXNScrollBarState = Boolean;
using TXNScrollUnit = UInt32;

enum : TXNOffset { kTXNStartOffset = 0, kTXNEndOffset = 0x7FFFFFFF, kTXNUseCurrentSelection = 0xFFFFFFFF };
enum : TXNDataType { kTXNTextData = FOUR_CHAR_CODE("TEXT"), kTXNUnicodeTextData = FOUR_CHAR_CODE("utxt") };
enum : TXNFrameType { kTXNTextEditStyleFrameType = 1 };
enum : TXNPermanentTextEncodingType { kTXNSystemDefaultEncoding = 0, kTXNMacOSEncoding = 1, kTXNUnicodeEncoding = 2 };

enum : TXNFrameOptions {
  kTXNWantHScrollBarMask = 1u << 2,
  kTXNWantVScrollBarMask = 1u << 3,
  kTXNReadOnlyMask = 1u << 5,
  kTXNNoSelectionMask = 1u << 7,
  kTXNAlwaysWrapAtViewEdgeMask = 1u << 11,
  kTXNSingleLineOnlyMask = 1u << 14,
};

// Object controls.
enum : TXNControlTag {
  kTXNMarginsTag = FOUR_CHAR_CODE("marg"),             // marginsPtr
  kTXNIOPrivilegesTag = FOUR_CHAR_CODE("iopv"),        // uValue: kTXNReadWrite / kTXNReadOnly
  kTXNWordWrapStateTag = FOUR_CHAR_CODE("wwrs"),       // uValue: kTXNAutoWrap / kTXNNoAutoWrap
  kTXNAutoScrollBehaviorTag = FOUR_CHAR_CODE("sbev"),  // uValue: kTXNAutoScroll...
};
enum : UInt32 { kTXNReadWrite = 0, kTXNReadOnly = 1 };
enum : UInt32 { kTXNAutoWrap = 0, kTXNNoAutoWrap = 1 };
enum : UInt32 { kTXNAutoScrollInsertionIntoView = 0, kTXNAutoScrollNever = 1 };

struct TXNMargins {
  SInt16 topMargin;
  SInt16 leftMargin;
  SInt16 bottomMargin;
  SInt16 rightMargin;
};

union TXNControlData {
  UInt32 uValue;
  SInt32 sValue;
  TXNMargins* marginsPtr;
};

// Type attributes of a run.
enum : TXNTypeRunAttributes {
  kTXNQDFontNameAttribute = FOUR_CHAR_CODE("fntn"),   // dataPtr: Str255
  kTXNQDFontSizeAttribute = FOUR_CHAR_CODE("size"),   // dataValue: Fixed
  kTXNQDFontStyleAttribute = FOUR_CHAR_CODE("face"),  // dataValue: Style
  kTXNQDFontColorAttribute = FOUR_CHAR_CODE("klor"),  // dataPtr: RGBColor
};

struct TXNTypeAttributes {
  TXNTypeRunAttributes tag;
  ByteCount size;
  union {
    UInt32 dataValue;
    void* dataPtr;
  } data;
};

enum : TXNScrollUnit { kTXNScrollUnitsInPixels = 0, kTXNScrollUnitsInLines = 1, kTXNScrollUnitsInViewRects = 2 };

enum : OSStatus {
  kTXNEndIterationErr = -22000,
  kTXNInvalidFrameIDErr = -22002,
  kTXNInvalidRunIndex = -22005,
  kTXNUnsupportedDataTypeErr = -22009,
  kTXNIllegalToCrossDataBoundariesErr = -22012,
  kTXNUserCanceledOperationErr = -22013,
  kTXNBadDefaultFileTypeWarning = -22014,
  kTXNInvalidRunIndexErr = -22015,
  kTXNNoMatchErr = -22016,
  kTXNAttributeTagInvalidForRunErr = -22017,
  kTXNSomeOrAllTagsInvalidForRunErr = -22018,
  kTXNInvalidOffsetErr = -22019,
  kTXNCannotSetAutoIndentErr = -22020,
  kTXNNotInitializedErr = -22029,
};

// Nothing to set up or tear down on this system; kept for the callers' start-up.
OSStatus TXNInitTextension(const void* iDefaultFonts, ItemCount iCountDefaultFonts, TXNInitOptions iUsageFlags);
void TXNTerminateTextension();

// A new, empty object in the frame of the window (no file is read: iFileSpec must be
// null). Text starts in the system font; the frame is its view, less the scroll bars.
OSStatus TXNNewObject(const FSSpec* iFileSpec, WindowRef iWindow, const Rect* iFrame, TXNFrameOptions iFrameOptions,
                      TXNFrameType iFrameType, TXNFileType iFileType, TXNPermanentTextEncodingType iPermanentEncoding,
                      TXNObject* oTXNObject, TXNFrameID* oTXNFrameID, TXNObjectRefcon iRefCon);
void TXNDeleteObject(TXNObject iTXNObject);

// Replaces the text between the offsets (kTXNUseCurrentSelection: the selection);
// the selection ends after the new text.
OSStatus TXNSetData(TXNObject iTXNObject, TXNDataType iDataType, const void* iDataPtr, ByteCount iDataSize,
                    TXNOffset iStartOffset, TXNOffset iEndOffset);
// A new handle (the caller's) with the text between the offsets.
OSStatus TXNGetDataEncoded(TXNObject iTXNObject, TXNOffset iStartOffset, TXNOffset iEndOffset, Handle* oDataHandle,
                           TXNDataType iEncoding);
// Characters of text.
ByteCount TXNDataSize(TXNObject iTXNObject);

OSStatus TXNSetSelection(TXNObject iTXNObject, TXNOffset iStartOffset, TXNOffset iEndOffset);
void TXNGetSelection(TXNObject iTXNObject, TXNOffset* oStartOffset, TXNOffset* oEndOffset);
void TXNSelectAll(TXNObject iTXNObject);
// Scrolls the selection's start (its end with iShowEnd) into the view.
void TXNShowSelection(TXNObject iTXNObject, Boolean iShowEnd);

OSStatus TXNSetTXNObjectControls(TXNObject iTXNObject, Boolean iClearAll, ItemCount iControlCount,
                                 const TXNControlTag iControlTags[], const TXNControlData iControlData[]);
OSStatus TXNGetTXNObjectControls(TXNObject iTXNObject, ItemCount iControlCount, const TXNControlTag iControlTags[],
                                 TXNControlData oControlData[]);
OSStatus TXNSetTypeAttributes(TXNObject iTXNObject, ItemCount iAttrCount, const TXNTypeAttributes iAttributes[],
                              TXNOffset iStartOffset, TXNOffset iEndOffset);

// Draws the text and its scroll bars in the window's port (iDrawPort must be null).
void TXNDraw(TXNObject iTXNObject, GWorldPtr iDrawPort);
void TXNUpdate(TXNObject iTXNObject);
// A mouse-down (global point) in the frame: places the caret or drags a selection, or
// works a scroll bar.
void TXNClick(TXNObject iTXNObject, const EventRecord* iEvent);
// A key: characters replace the selection, arrows move the caret (Shift extends), Home,
// End, Page Up and Page Down move and scroll; a read-only object only moves.
void TXNKeyDown(TXNObject iTXNObject, const EventRecord* iEvent);
void TXNFocus(TXNObject iTXNObject, Boolean iBecomingFocused);
OSStatus TXNActivate(TXNObject iTXNObject, TXNFrameID iTXNFrameID, TXNScrollBarState iActiveState);
// The caret blinks.
void TXNIdle(TXNObject iTXNObject);
void TXNAdjustCursor(TXNObject iTXNObject, RgnHandle ioCursorRgn);

void TXNSetFrameBounds(TXNObject iTXNObject, SInt32 iTop, SInt32 iLeft, SInt32 iBottom, SInt32 iRight,
                       TXNFrameID iTXNFrameID);
void TXNResizeFrame(TXNObject iTXNObject, UInt32 iWidth, UInt32 iHeight, TXNFrameID iTXNFrameID);
// The text's area: the frame less the scroll bars.
void TXNGetViewRect(TXNObject iTXNObject, Rect* oViewRect);
// Scrolls by the deltas (in the units given; positive: towards the end); they come back
// as the pixels actually scrolled.
OSStatus TXNScroll(TXNObject iTXNObject, TXNScrollUnit iVerticalScrollUnit, TXNScrollUnit iHorizontalScrollUnit,
                   SInt32* ioVerticalDelta, SInt32* ioHorizontalDelta);

OSStatus TXNGetLineCount(TXNObject iTXNObject, ItemCount* oLineTotal);
// Width and height (Fixed) of a line from 0.
OSStatus TXNGetLineMetrics(TXNObject iTXNObject, UInt32 iLineNumber, Fixed* oLineWidth, Fixed* oLineHeight);
// The caret's top-left for an offset, and the offset under a point (port coordinates).
OSStatus TXNOffsetToPoint(TXNObject iTXNObject, TXNOffset iOffset, Point* oPoint);
OSStatus TXNPointToOffset(TXNObject iTXNObject, Point iPoint, TXNOffset* oOffset);
