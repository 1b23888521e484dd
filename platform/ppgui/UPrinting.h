// The print dialogs of the class library, and the print session guard.
#pragma once

#include "platform/ppgui/LPrintRecord.h"

// Opens a print session for the print record while it lives (nothing when the print record already has
// one); throws the printing error when no session can be had.
class StPrintSession {
 public:
  explicit StPrintSession(LPrintRecord& inPrintRecord);
  ~StPrintSession();
  StPrintSession(const StPrintSession&) = delete;
  StPrintSession& operator=(const StPrintSession&) = delete;

 private:
  LPrintRecord& mPrintRecord;
  PMPrintSession mSession = nullptr;  // ours to close, or null
};

class UPrinting {
 public:
  // The application's print record, used when a printout is given none.
  static LPrintRecord& GetAppPrintRecord();
  // The page setup dialog; true when the user accepts (the print record then holds the choice).
  static bool AskPageSetup(LPrintRecord& ioPrintRecord);
  // The print dialog (target file and pages, 1..inPageCount; 0: not known); true when
  // the user accepts.
  static bool AskPrintJob(LPrintRecord& ioPrintRecord, UInt32 inPageCount = 0);
};
