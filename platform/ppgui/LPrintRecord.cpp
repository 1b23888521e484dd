/*
 * Holds a page format and print settings for the Carbon Printing Manager. Each is made on first
 * use inside a temporary print session, filled with that session's defaults, and kept until the
 * record goes away. The page and paper rectangles and the page range are read or written through
 * these objects. Failing statuses are thrown, except from the defaulting calls and the page-range
 * getters.
 */
#include "platform/ppgui/LPrintRecord.h"

#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/UPrinting.h"

namespace {

// Casts each double edge to SInt16 for QuickDraw rectangles.
Rect ToRect(const PMRect& inRect) {
  return Rect{SInt16(inRect.top), SInt16(inRect.left), SInt16(inRect.bottom), SInt16(inRect.right)};
}

}  // namespace

LPrintRecord::LPrintRecord() = default;

// Each object is released only if it was ever made.
LPrintRecord::~LPrintRecord() {
  if (mPageFormat != nullptr) {
    PMRelease(mPageFormat);
  }
  if (mPrintSettings != nullptr) {
    PMRelease(mPrintSettings);
  }
}

PMPageFormat LPrintRecord::GetPageFormat() {
  if (mPageFormat == nullptr) {
    // Opens a print session for the defaulting call that follows; it closes at the end of the
    // block.
    StPrintSession session(*this);
    PMPageFormat format = nullptr;
    ThrowIfOSStatus_(PMCreatePageFormat(&format));
    PMSessionDefaultPageFormat(mSession, format);
    // Stored only after creation succeeded, so a throw leaves it null and the next call tries
    // again.
    mPageFormat = format;
  }
  return mPageFormat;
}

PMPrintSettings LPrintRecord::GetPrintSettings() {
  if (mPrintSettings == nullptr) {
    StPrintSession session(*this);
    PMPrintSettings settings = nullptr;
    ThrowIfOSStatus_(PMCreatePrintSettings(&settings));
    PMSessionDefaultPrintSettings(mSession, settings);
    mPrintSettings = settings;
  }
  return mPrintSettings;
}

void LPrintRecord::GetPageRect(Rect& outRect) {
  PMRect rect;
  // The printable area adjusted for the format's scaling and orientation, making a default format
  // first if none exists.
  ThrowIfOSStatus_(PMGetAdjustedPageRect(GetPageFormat(), &rect));
  outRect = ToRect(rect);
}

void LPrintRecord::GetPaperRect(Rect& outRect) {
  PMRect rect;
  ThrowIfOSStatus_(PMGetAdjustedPaperRect(GetPageFormat(), &rect));
  outRect = ToRect(rect);
}

void LPrintRecord::GetPrintJobParams(UInt32& outFirstPage, UInt32& outLastPage) {
  PMPrintSettings settings = GetPrintSettings();
  PMGetFirstPage(settings, &outFirstPage);
  PMGetLastPage(settings, &outLastPage);
}

void LPrintRecord::SetPrintJobParams(UInt32 inFirstPage, UInt32 inLastPage) {
  PMPrintSettings settings = GetPrintSettings();
  // false: the page range is set but not locked in the settings.
  ThrowIfOSStatus_(PMSetFirstPage(settings, inFirstPage, false));
  ThrowIfOSStatus_(PMSetLastPage(settings, inLastPage, false));
}
