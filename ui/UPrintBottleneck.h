// The one way views print. This system cannot print: every print request shows the
// alert that says so. The page-layout helpers are kept for views that lay out printouts.
#pragma once

#include <string>
#include <vector>

#include "platform/ppgui/PPGuiTypes.h"

class CPacket;
class LPane;
class LPlaceHolder;
class LView;

class UPrintBottleneck {
 public:
  // Alert 10000 with the "printing not available" text (item 3 of 'STR#' 130).
  static void DoPrint(LPane* inPane, LPane* inPane2, LPane* inPane3, short inUnused);
  static void PrintDecodedPacketVector(const std::vector<CPacket>& inPackets);

  // A new 500 × 500 view with pane ID 'MSTR' in inSuperView; the caller owns it.
  static LView* CreatePlaceholderOccupantView(LView* inSuperView);
  // Shrinks the holder so that it shows whole rows of the view (its vertical unit).
  static void RemovePartialRows(const LPane* inPane, LPlaceHolder* inHolder);
  // Adds a text view of inText at inNextStart of the container whose height is a whole
  // number of pages; inNextStart moves past it. Throws on a null container.
  static void AddTextViewOnPageBoundary(LView* inContainer, std::string inText,
                                        const SDimension16& inMasterFrameSize, long& ioNextStart);

  // The alert's text: item 3 of 'STR#' 130.
  static constexpr SInt16 kPrintStrings = 130;
  static constexpr SInt16 kPrintingNotAvailable = 3;
};
