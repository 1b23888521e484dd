// The print dialogs of the class library, and the print session guard.
#pragma once

#include "platform/ppgui/LPrintSpec.h"

// Opens a print session for the spec while it lives (nothing when the spec already has
// one); throws the printing error when no session can be had.
class StPrintSession {
 public:
  explicit StPrintSession(LPrintSpec& inPrintSpec);
  ~StPrintSession();
  StPrintSession(const StPrintSession&) = delete;
  StPrintSession& operator=(const StPrintSession&) = delete;

 private:
  LPrintSpec& mPrintSpec;
  PMPrintSession mSession = nullptr;  // ours to close, or null
};

class UPrinting {
 public:
  // The application's spec, used when a printout is given none.
  static LPrintSpec& GetAppPrintSpec();
  // The page setup dialog; true when the user accepts (the spec then holds the choice).
  static bool AskPageSetup(LPrintSpec& ioPrintSpec);
  // The print dialog (target file and pages, 1..inPageCount; 0: not known); true when
  // the user accepts.
  static bool AskPrintJob(LPrintSpec& ioPrintSpec, UInt32 inPageCount = 0);
};
