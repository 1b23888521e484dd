// A page-sized view that prints the panes it holds, page by page, into the print job of
// its print record. Its port is the page being printed. A pane placed directly in the printout
// (or the occupant of a place holder placed there) is printed in panels: it counts
// them (CountPanels), scrolls to each (ScrollToPanel) and prints it (PrintPanel).
// Pages go across, then down: page p is panel ((p - 1) % across + 1, (p - 1) / across + 1)
// of the widest and tallest of the printed panes; a pane with fewer panels leaves those
// pages blank. Printed views get their scroll position back after the job.
#pragma once

#include <vector>

#include "platform/ppgui/LPrintRecord.h"
#include "platform/ppgui/LView.h"

class LPrintout : public LView {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("prnt");

  // With the application's print record.
  LPrintout();
  explicit LPrintout(LPrintRecord& inPrintRecord);
  ~LPrintout() override;

  LPrintRecord& GetPrintRecord() const { return *mPrintRecord; }
  void SetPrintRecord(LPrintRecord& inPrintRecord) { mPrintRecord = &inPrintRecord; }

  // The page port while a page is printed, else null.
  GrafPtr GetMacPort() const override { return mPrinterPort; }
  WindowRef GetMacWindow() const override { return nullptr; }

  // The panels of the printed panes, the widest and tallest count.
  void CountPanels(UInt32& outHorizPanels, UInt32& outVertPanels) override;
  UInt32 CountPages();

  // The frame and image take the size of the print record's printable area.
  void FitToPage();

  // Prints the pages the print record's print settings name (within the page count) into the
  // file chosen in the print dialog. Command-period or Escape between pages cancels the
  // job, which then writes nothing. Errors of the print job are thrown.
  virtual void DoPrintJob();

 protected:
  virtual void PrintPage(UInt32 inPageNumber, UInt32 inHorizCount, UInt32 inVertCount);
  // The panes that are printed in panels: the direct sub-panes, or the occupants of
  // place holders among them.
  std::vector<LPane*> PrintedPanes() const;

  LPrintRecord* mPrintRecord;
  GrafPtr mPrinterPort = nullptr;
};
