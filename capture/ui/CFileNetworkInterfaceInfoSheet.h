// The choose-file sheet of the packet file description: a window-modal chooser that lists
// packet files only. Install makes it the description's sheet.
#pragma once

#include "platform/quickdraw/QDWindowPort.h"

class CFileNetworkInterfaceInfo;

class CFileNetworkInterfaceInfoSheet {
 public:
  static void Install();
  // Opens the sheet on inParentWindow; once the user has chosen, the description's file
  // is the choice and the window gets the HI command 'UIok'. Throws when it cannot open.
  static void Open(CFileNetworkInterfaceInfo& ioInfo, WindowRef inParentWindow);

 private:
  struct Sheet;
};
