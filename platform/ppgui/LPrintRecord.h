// What a print job needs to know: the page format (paper, orientation) and the print
// settings (pages, target file), kept between jobs. The print session is open only while
// an StPrintSession for the print record lives.
#pragma once

#include "platform/hitoolbox/PMApplication.h"
#include "platform/quickdraw/Quickdraw.h"

class LPrintRecord {
 public:
  LPrintRecord();
  ~LPrintRecord();
  LPrintRecord(const LPrintRecord&) = delete;
  LPrintRecord& operator=(const LPrintRecord&) = delete;

  // Made with the defaults on first use.
  PMPageFormat GetPageFormat();
  PMPrintSettings GetPrintSettings();

  // The printable area, top-left (0, 0), and the paper around it, in points.
  void GetPageRect(Rect& outRect);
  void GetPaperRect(Rect& outRect);

  // The pages to print: first..last, last kPMPrintAllPages for all of them.
  void GetPrintJobParams(UInt32& outFirstPage, UInt32& outLastPage);
  void SetPrintJobParams(UInt32 inFirstPage, UInt32 inLastPage);

  bool IsInSession() const { return mSession != nullptr; }
  PMPrintSession GetPrintSession() const { return mSession; }

 private:
  friend class StPrintSession;
  void SetPrintSession(PMPrintSession inSession) { mSession = inSession; }

  PMPageFormat mPageFormat = nullptr;
  PMPrintSettings mPrintSettings = nullptr;
  PMPrintSession mSession = nullptr;
};
