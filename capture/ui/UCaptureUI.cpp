/*
 * Installs the file chooser sheet and the event loop timer maker.
 */
#include "capture/ui/UCaptureUI.h"

#include "capture/ui/CEventLoopCaptureTimers.h"
#include "capture/ui/CFileNetworkInterfaceInfoSheet.h"

void UCaptureUI::Install() {
  CFileNetworkInterfaceInfoSheet::Install();
  CEventLoopCaptureTimers::Install();
}
