/*
 * Page setup and print dialogs that hold a print session only while they run, through
 * StPrintSession. Its constructor creates and attaches a session unless the record already has
 * one. Its destructor detaches and releases only a session it created itself, including during
 * exception unwinding.
 */
#include "platform/ppgui/UPrinting.h"

#include "platform/powerplant/LException.h"

StPrintSession::StPrintSession(LPrintRecord& inPrintRecord) : mPrintRecord(inPrintRecord) {
  if (mPrintRecord.IsInSession()) {
    // The existing session belongs to someone else; mSession stays null, so this guard's
    // destructor leaves it alone.
    return;
  }
  if (OSStatus err = PMCreateSession(&mSession)) {
    LException::Throw(err);
  }
  mPrintRecord.SetPrintSession(mSession);
}

StPrintSession::~StPrintSession() {
  if (mSession != nullptr) {
    mPrintRecord.SetPrintSession(nullptr);
    PMRelease(mSession);
  }
}

LPrintRecord& UPrinting::GetAppPrintRecord() {
  // Created on the first call and shared by every later call.
  static LPrintRecord spec;
  return spec;
}

bool UPrinting::AskPageSetup(LPrintRecord& ioPrintRecord) {
  PMPageFormat format = ioPrintRecord.GetPageFormat();
  StPrintSession session(ioPrintRecord);
  Boolean accepted = false;
  if (OSStatus err = PMSessionPageSetupDialog(ioPrintRecord.GetPrintSession(), format, &accepted)) {
    LException::Throw(err);
  }
  return accepted;
}

bool UPrinting::AskPrintJob(LPrintRecord& ioPrintRecord, UInt32 inPageCount) {
  PMPageFormat format = ioPrintRecord.GetPageFormat();
  PMPrintSettings settings = ioPrintRecord.GetPrintSettings();
  StPrintSession session(ioPrintRecord);
  // Example: inPageCount 12 offers pages 1 to 12, while 0 passes kPMPrintAllPages as the last
  // page.
  PMSetPageRange(settings, 1, inPageCount == 0 ? kPMPrintAllPages : inPageCount);
  Boolean accepted = false;
  if (OSStatus err = PMSessionPrintDialog(ioPrintRecord.GetPrintSession(), settings, format, &accepted)) {
    LException::Throw(err);
  }
  return accepted;
}
