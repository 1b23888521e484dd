// Icon Services: reference-counted icons of the system (the host style's standard icons)
// and of files, drawn at any size with alignment and transform. The icon families of
// the application's resources ('ICN#', 'ics#', 'icl8', 'ics8', 'il32' ... with GetIconSuite,
// PlotIconID and the others) are QuickDraw's, declared in the header included here.
#pragma once

#include "platform/files/Files.h"
#include "platform/quickdraw/Icons.h"

struct OpaqueIconRef;
using IconRef = OpaqueIconRef*;
using IconServicesUsageFlags = UInt32;
enum : IconServicesUsageFlags { kIconServicesNormalUsageFlag = 0 };

constexpr OSType kSystemIconsCreator = FOUR_CHAR_CODE("macs");

// Icon types of the system creator.
enum : OSType {
  kLockedIcon = FOUR_CHAR_CODE("lock"),
  kUnlockedIcon = FOUR_CHAR_CODE("ulck"),
  kGenericFolderIcon = FOUR_CHAR_CODE("fldr"),
  kGenericDocumentIcon = FOUR_CHAR_CODE("docu"),
  kGenericApplicationIcon = FOUR_CHAR_CODE("APPL"),
  kComputerIcon = FOUR_CHAR_CODE("root"),
  kAlertCautionIcon = FOUR_CHAR_CODE("caut"),
  kAlertNoteIcon = FOUR_CHAR_CODE("note"),
  kAlertStopIcon = FOUR_CHAR_CODE("stop"),
  kTrashIcon = FOUR_CHAR_CODE("trsh"),
};

// The icon of a system type (creator kSystemIconsCreator; vRefNum is not used), with
// one more reference; the same type gives the same icon. noSuchIconErr for others.
OSErr GetIconRef(SInt16 vRefNum, OSType creator, OSType iconType, IconRef* theIconRef);
// The icon for a file: folder, application (type 'APPL' or a bundle folder ending in
// ".app") or document. theLabel (may be null) gets 0. fnfErr when the file is not there.
OSErr GetIconRefFromFile(const FSSpec* theFile, IconRef* theIconRef, SInt16* theLabel);
OSErr AcquireIconRef(IconRef theIconRef);
// One reference fewer; the icon goes at none.
OSErr ReleaseIconRef(IconRef theIconRef);
OSErr GetIconRefOwners(IconRef theIconRef, UInt16* owners);
Boolean IsValidIconRef(IconRef theIconRef);

// Draws the icon in the current port (local coordinates, within its clip). kAlignNone
// fills the rectangle; other alignments place a square as large as the rectangle's
// shorter side.
OSErr PlotIconRef(const Rect* theRect, IconAlignmentType align, IconTransformType transform,
                  IconServicesUsageFlags theIconServicesUsageFlags, IconRef theIconRef);
