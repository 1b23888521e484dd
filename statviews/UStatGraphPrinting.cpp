/*
 * Prints a pane by lending it to a placeholder, sized to the pane's frame, inside a page-fitted
 * printout for the length of the print job, then handing it back.
 */
#include "statviews/UStatGraphPrinting.h"

#include "platform/quickdraw/Icons.h"
#include "platform/ppgui/LPlaceHolder.h"
#include "platform/ppgui/LPrintout.h"
#include "platform/ppgui/LPrintRecord.h"
#include "platform/ppgui/UPrinting.h"

namespace UStatGraphPrinting {

bool PrintPane(LPane* inPane) {
  if (inPane == nullptr) return false;
  SDimension16 size;
  inPane->GetFrameSize(size);
  LPrintRecord spec;
  LPrintout printout(spec);
  printout.FitToPage();
  auto* holder = new LPlaceHolder;
  holder->PutInside(&printout, false);
  holder->ResizeFrameTo(size.width, size.height, false);
  holder->InstallOccupant(inPane, kAlignNone);
  bool printed = false;
  try {
    // The dialog is offered the printout's page count; a cancel leaves printed false.
    if (UPrinting::AskPrintJob(spec, printout.CountPages())) {
      printout.DoPrintJob();
      printed = true;
    }
  } catch (...) {
    // The pane is handed back before the exception goes on, as on the normal path.
    holder->RemoveOccupant();
    throw;
  }
  // Back in its window, where it was.
  holder->RemoveOccupant();
  return printed;
}

}  // namespace UStatGraphPrinting
