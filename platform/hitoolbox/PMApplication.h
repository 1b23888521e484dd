// Carbon printing: a print session with a page format (paper, orientation) and print
// settings (page range, target file). Printing goes into a PDF file that the print
// dialog asks for. Between PMSessionBeginPage and PMSessionEndPage the session's page
// port is the current port: QuickDraw drawing there (local (0, 0) is the top-left of
// the printable area, one pixel per point) becomes the page.
#pragma once

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/toolbox/MacTypes.h"

struct OpaquePMPrintSession;
struct OpaquePMPageFormat;
struct OpaquePMPrintSettings;
using PMPrintSession = OpaquePMPrintSession*;
using PMPageFormat = OpaquePMPageFormat*;
using PMPrintSettings = OpaquePMPrintSettings*;
using PMObject = const void*;

struct PMRect {
  double top;
  double left;
  double bottom;
  double right;
};

using PMOrientation = UInt16;
enum : PMOrientation { kPMPortrait = 1, kPMLandscape = 2 };

enum : OSStatus {
  kPMNoError = 0,
  kPMCancel = 128,               // the user cancelled
  kPMGeneralError = -30870,
  kPMOutOfScope = -30871,        // a call out of order (a page outside a document ...)
  kPMInvalidParameter = paramErr,
  kPMNoDefaultPrinter = -30872,  // no target: the print dialog was not accepted
  kPMInvalidObject = -30879,
  kPMWriteError = -30880,        // the PDF file could not be written
};

constexpr UInt32 kPMPrintAllPages = 0xFFFFFFFFu;

// The kind of graphics context PMSessionGetGraphicsContext hands out (the page port).
constexpr const char* kPMGraphicsContextQuickDraw = "com.apple.graphicscontext.quickdraw";

// Objects are reference counted: created with a count of 1, freed at 0.
OSStatus PMCreateSession(PMPrintSession* printSession);
OSStatus PMCreatePageFormat(PMPageFormat* pageFormat);
OSStatus PMCreatePrintSettings(PMPrintSettings* printSettings);
OSStatus PMRetain(PMObject object);
// Releasing a session that is still in a document ends the document without writing it.
OSStatus PMRelease(PMObject object);

OSStatus PMSessionDefaultPageFormat(PMPrintSession printSession, PMPageFormat pageFormat);
OSStatus PMSessionDefaultPrintSettings(PMPrintSession printSession, PMPrintSettings printSettings);
OSStatus PMSessionValidatePageFormat(PMPrintSession printSession, PMPageFormat pageFormat, Boolean* changed);
OSStatus PMSessionValidatePrintSettings(PMPrintSession printSession, PMPrintSettings printSettings,
                                        Boolean* changed);

// The dialogs; *accepted tells whether the user accepted. The print dialog asks for the
// PDF file and the pages (offered within the settings' page range).
OSStatus PMSessionPageSetupDialog(PMPrintSession printSession, PMPageFormat pageFormat, Boolean* accepted);
OSStatus PMSessionPrintDialog(PMPrintSession printSession, PMPrintSettings printSettings, PMPageFormat pageFormat,
                              Boolean* accepted);
// Sets the PDF file the next document goes to (UTF-8 path), as the print dialog does.
OSStatus PMSessionSetDestinationPath(PMPrintSession printSession, PMPrintSettings printSettings, const char* path);

// A document of pages. The file is written by PMSessionEndDocument; with the session's
// error set (kPMCancel, for instance) nothing is written. pageFrame may be null.
OSStatus PMSessionBeginDocument(PMPrintSession printSession, PMPrintSettings printSettings, PMPageFormat pageFormat);
OSStatus PMSessionEndDocument(PMPrintSession printSession);
OSStatus PMSessionBeginPage(PMPrintSession printSession, PMPageFormat pageFormat, const PMRect* pageFrame);
OSStatus PMSessionEndPage(PMPrintSession printSession);
// The current page's port (a GrafPtr) for kPMGraphicsContextQuickDraw (or null kind).
OSStatus PMSessionGetGraphicsContext(PMPrintSession printSession, CFStringRef graphicsContext, void** context);

// The last error of the session; the application sets kPMCancel when the user stops a job.
OSStatus PMSessionError(PMPrintSession printSession);
OSStatus PMSessionSetError(PMPrintSession printSession, OSStatus printError);

// The printable area with its top-left at (0, 0), and the paper around it (negative
// top-left), in points.
OSStatus PMGetAdjustedPageRect(PMPageFormat pageFormat, PMRect* pageRect);
OSStatus PMGetAdjustedPaperRect(PMPageFormat pageFormat, PMRect* paperRect);
OSStatus PMGetOrientation(PMPageFormat pageFormat, PMOrientation* orientation);
OSStatus PMSetOrientation(PMPageFormat pageFormat, PMOrientation orientation, Boolean lock);

// Pages to print: first..last (1-based; last kPMPrintAllPages for all), within the page
// range min..max the application allows.
OSStatus PMGetFirstPage(PMPrintSettings printSettings, UInt32* first);
OSStatus PMSetFirstPage(PMPrintSettings printSettings, UInt32 first, Boolean lock);
OSStatus PMGetLastPage(PMPrintSettings printSettings, UInt32* last);
OSStatus PMSetLastPage(PMPrintSettings printSettings, UInt32 last, Boolean lock);
OSStatus PMGetPageRange(PMPrintSettings printSettings, UInt32* minPage, UInt32* maxPage);
OSStatus PMSetPageRange(PMPrintSettings printSettings, UInt32 minPage, UInt32 maxPage);
