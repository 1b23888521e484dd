#include "platform/ppgui/UPrinting.h"

#include "platform/powerplant/LException.h"

StPrintSession::StPrintSession(LPrintSpec& inPrintSpec) : mPrintSpec(inPrintSpec) {
  if (mPrintSpec.IsInSession()) {
    return;
  }
  if (OSStatus err = PMCreateSession(&mSession)) {
    LException::Throw(err);
  }
  mPrintSpec.SetPrintSession(mSession);
}

StPrintSession::~StPrintSession() {
  if (mSession != nullptr) {
    mPrintSpec.SetPrintSession(nullptr);
    PMRelease(mSession);
  }
}

LPrintSpec& UPrinting::GetAppPrintSpec() {
  static LPrintSpec spec;
  return spec;
}

bool UPrinting::AskPageSetup(LPrintSpec& ioPrintSpec) {
  PMPageFormat format = ioPrintSpec.GetPageFormat();
  StPrintSession session(ioPrintSpec);
  Boolean accepted = false;
  if (OSStatus err = PMSessionPageSetupDialog(ioPrintSpec.GetPrintSession(), format, &accepted)) {
    LException::Throw(err);
  }
  return accepted;
}

bool UPrinting::AskPrintJob(LPrintSpec& ioPrintSpec, UInt32 inPageCount) {
  PMPageFormat format = ioPrintSpec.GetPageFormat();
  PMPrintSettings settings = ioPrintSpec.GetPrintSettings();
  StPrintSession session(ioPrintSpec);
  PMSetPageRange(settings, 1, inPageCount == 0 ? kPMPrintAllPages : inPageCount);
  Boolean accepted = false;
  if (OSStatus err = PMSessionPrintDialog(ioPrintSpec.GetPrintSession(), settings, format, &accepted)) {
    LException::Throw(err);
  }
  return accepted;
}
