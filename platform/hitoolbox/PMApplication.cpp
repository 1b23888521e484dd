/*
 * Implements the printing objects as reference-counted heap objects whose addresses are kept in a
 * registry, so every entry point checks that a handle is registered and of the expected kind
 * before touching it. A session runs BeginDocument, then BeginPage/EndPage pairs, then
 * EndDocument. The document opens a host PDF output sized from the page format's paper. Each page
 * is an offscreen 32-bit GWorld made current, then copied into the PDF inset by the margin, after
 * which the earlier port is restored. The session's error field is sticky: once set, later pages
 * are refused and EndDocument abandons the file instead of finishing it.
 */
#include "platform/hitoolbox/PMApplication.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "platform/host/HostPrinting.h"
#include "platform/quickdraw/QDInternal.h"
#include "platform/quickdraw/QDOffscreen.h"

// Common base of the three object kinds. kind lets a handle of one kind be rejected where another
// is expected, and refCount starts at 1 for the creator.
struct PMObjectHeader {
  enum class Kind { Session, PageFormat, PrintSettings };
  explicit PMObjectHeader(Kind inKind) : kind(inKind) {}
  // Virtual so that PMRelease, which deletes through this base, runs the session's destructor.
  virtual ~PMObjectHeader() = default;
  Kind kind;
  int refCount = 1;
};

namespace {

using PMKind = PMObjectHeader::Kind;

// Unprintable border of the paper on every side, in points.
constexpr int kMargin = 18;

}  // namespace

// Holds only the host page setup; paper size and orientation are both derived from it.
struct OpaquePMPageFormat : PMObjectHeader {
  OpaquePMPageFormat() : PMObjectHeader(PMKind::PageFormat) {}
  host::PageSetup setup;
};

// Page numbers are 1-based, and kPMPrintAllPages in last or maxPage means no upper bound. An empty
// path means no destination was chosen, so BeginDocument fails with kPMNoDefaultPrinter.
struct OpaquePMPrintSettings : PMObjectHeader {
  OpaquePMPrintSettings() : PMObjectHeader(PMKind::PrintSettings) {}
  UInt32 first = 1;
  UInt32 last = kPMPrintAllPages;
  UInt32 minPage = 1;
  UInt32 maxPage = kPMPrintAllPages;
  std::string path;
};

// document is non-null between BeginDocument and EndDocument, and page between BeginPage and
// EndPage. savedPort/savedDevice hold the port that was current before the page. The paper size is
// fixed in points at BeginDocument.
struct OpaquePMPrintSession : PMObjectHeader {
  OpaquePMPrintSession() : PMObjectHeader(PMKind::Session) {}
  ~OpaquePMPrintSession() override;
  OSStatus error = kPMNoError;
  std::unique_ptr<host::PdfOutput> document;
  GWorldPtr page = nullptr;
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  int paperWidth = 0;
  int paperHeight = 0;
};

namespace {

// Holds every object created and not yet freed. It is a function-local static, so it exists on
// first use; a released pointer is no longer in it and is rejected.
std::set<const PMObjectHeader*>& LiveObjects() {
  static std::set<const PMObjectHeader*> live;
  return live;
}

// Gives the object as T only when it is registered and its kind matches. Null, released and
// wrong-kind handles all give nullptr, which callers turn into kPMInvalidObject.
template <class T>
T* LivePMObject(const void* object, PMKind kind) {
  auto* header = static_cast<const PMObjectHeader*>(object);
  if (object == nullptr || LiveObjects().count(header) == 0 || header->kind != kind) return nullptr;
  return static_cast<T*>(const_cast<PMObjectHeader*>(header));
}

OpaquePMPrintSession* LiveSession(PMPrintSession s) { return LivePMObject<OpaquePMPrintSession>(s, PMKind::Session); }
OpaquePMPageFormat* LiveFormat(PMPageFormat f) { return LivePMObject<OpaquePMPageFormat>(f, PMKind::PageFormat); }
OpaquePMPrintSettings* LiveSettings(PMPrintSettings s) {
  return LivePMObject<OpaquePMPrintSettings>(s, PMKind::PrintSettings);
}

// Registers the new object, whose count is already 1, and stores it in *out. A null out allocates
// nothing.
template <class T, class Out>
OSStatus CreatePMObject(Out* out) {
  if (out == nullptr) return kPMInvalidParameter;
  T* object = new T;
  LiveObjects().insert(object);
  *out = object;
  return kPMNoError;
}

// Drops the page port and makes the port of before the page current again.
void ClosePagePort(OpaquePMPrintSession& session) {
  // With no page open there is nothing to drop or restore, which lets the destructor call this
  // unconditionally.
  if (session.page == nullptr) return;
  CGrafPtr current = nullptr;
  GDHandle device = nullptr;
  GetGWorld(&current, &device);
  DisposeGWorld(session.page);
  session.page = nullptr;
  // The earlier port is made current again only if QuickDraw still knows it; otherwise no port is
  // set here.
  if (session.savedPort != nullptr && qd::IsLivePort(session.savedPort)) {
    SetGWorld(session.savedPort, session.savedDevice);
  }
  session.savedPort = nullptr;
}

}  // namespace

// Runs on the last PMRelease: an open page is closed and an unfinished document is abandoned
// rather than written.
OpaquePMPrintSession::~OpaquePMPrintSession() {
  ClosePagePort(*this);
  if (document != nullptr) document->Abandon();
}

OSStatus PMCreateSession(PMPrintSession* printSession) { return CreatePMObject<OpaquePMPrintSession>(printSession); }
OSStatus PMCreatePageFormat(PMPageFormat* pageFormat) { return CreatePMObject<OpaquePMPageFormat>(pageFormat); }
OSStatus PMCreatePrintSettings(PMPrintSettings* printSettings) {
  return CreatePMObject<OpaquePMPrintSettings>(printSettings);
}

// Works on any kind of object; an unregistered handle gives kPMInvalidObject.
OSStatus PMRetain(PMObject object) {
  auto* header = static_cast<const PMObjectHeader*>(object);
  if (object == nullptr || LiveObjects().count(header) == 0) return kPMInvalidObject;
  ++const_cast<PMObjectHeader*>(header)->refCount;
  return kPMNoError;
}

OSStatus PMRelease(PMObject object) {
  auto* header = static_cast<const PMObjectHeader*>(object);
  if (object == nullptr || LiveObjects().count(header) == 0) return kPMInvalidObject;
  auto* mutableHeader = const_cast<PMObjectHeader*>(header);
  // At zero the object leaves the registry before deletion, so its handle is rejected from then
  // on.
  if (--mutableHeader->refCount == 0) {
    LiveObjects().erase(header);
    delete mutableHeader;
  }
  return kPMNoError;
}

// Resets the format to a default-constructed host setup; the session is only checked for being
// live.
OSStatus PMSessionDefaultPageFormat(PMPrintSession printSession, PMPageFormat pageFormat) {
  OpaquePMPageFormat* format = LiveFormat(pageFormat);
  if (LiveSession(printSession) == nullptr || format == nullptr) return kPMInvalidObject;
  format->setup = host::PageSetup{};
  return kPMNoError;
}

// Also clears the destination, so a print dialog or PMSessionSetDestinationPath is needed before
// BeginDocument.
OSStatus PMSessionDefaultPrintSettings(PMPrintSession printSession, PMPrintSettings printSettings) {
  OpaquePMPrintSettings* settings = LiveSettings(printSettings);
  if (LiveSession(printSession) == nullptr || settings == nullptr) return kPMInvalidObject;
  settings->first = settings->minPage = 1;
  settings->last = settings->maxPage = kPMPrintAllPages;
  settings->path.clear();
  return kPMNoError;
}

// There is nothing to correct; *changed is cleared even when a handle is rejected.
OSStatus PMSessionValidatePageFormat(PMPrintSession printSession, PMPageFormat pageFormat, Boolean* changed) {
  if (changed != nullptr) *changed = false;
  if (LiveSession(printSession) == nullptr || LiveFormat(pageFormat) == nullptr) return kPMInvalidObject;
  return kPMNoError;
}

OSStatus PMSessionValidatePrintSettings(PMPrintSession printSession, PMPrintSettings printSettings,
                                        Boolean* changed) {
  if (changed != nullptr) *changed = false;
  OpaquePMPrintSettings* settings = LiveSettings(printSettings);
  if (LiveSession(printSession) == nullptr || settings == nullptr) return kPMInvalidObject;
  // With minPage 3, first 1 and last 10, this resets to first 3 and last all pages; first 5 with
  // last 2 resets the same way. An open-ended last never counts as below first.
  if (settings->first < settings->minPage || (settings->last != kPMPrintAllPages && settings->last < settings->first)) {
    settings->first = settings->minPage;
    settings->last = kPMPrintAllPages;
    if (changed != nullptr) *changed = true;
  }
  return kPMNoError;
}

OSStatus PMSessionPageSetupDialog(PMPrintSession printSession, PMPageFormat pageFormat, Boolean* accepted) {
  if (accepted != nullptr) *accepted = false;
  OpaquePMPrintSession* session = LiveSession(printSession);
  OpaquePMPageFormat* format = LiveFormat(pageFormat);
  if (session == nullptr || format == nullptr) return kPMInvalidObject;
  // The dialog works on a copy, so cancelling leaves the format unchanged.
  host::PageSetup setup = format->setup;
  if (host::RunPageSetupDialog(setup)) {
    format->setup = setup;
    if (accepted != nullptr) *accepted = true;
  }
  return kPMNoError;
}

OSStatus PMSessionPrintDialog(PMPrintSession printSession, PMPrintSettings printSettings, PMPageFormat pageFormat,
                              Boolean* accepted) {
  if (accepted != nullptr) *accepted = false;
  OpaquePMPrintSession* session = LiveSession(printSession);
  OpaquePMPrintSettings* settings = LiveSettings(printSettings);
  if (session == nullptr || settings == nullptr || LiveFormat(pageFormat) == nullptr) return kPMInvalidObject;
  // The host dialog takes ints, so UInt32 page numbers are clamped to 0x7FFFFFFF, and an unbounded
  // maxPage is passed as 0.
  const int minPage = int(std::min<UInt32>(settings->minPage, 0x7FFFFFFF));
  const int maxPage = settings->maxPage == kPMPrintAllPages ? 0 : int(std::min<UInt32>(settings->maxPage, 0x7FFFFFFF));
  host::PrintJob job;
  job.path = settings->path;
  job.firstPage = int(std::min<UInt32>(settings->first, 0x7FFFFFFF));
  job.lastPage = settings->last == kPMPrintAllPages ? 0x7FFFFFFF : int(std::min<UInt32>(settings->last, 0x7FFFFFFF));
  // On cancel the call still returns kPMNoError, with *accepted false and the settings untouched.
  if (!host::RunPrintDialog("Print", minPage, maxPage, job)) return kPMNoError;
  settings->path = job.path;
  settings->first = UInt32(job.firstPage);
  // Choosing the whole allowed range maps back to kPMPrintAllPages. With minPage 1 and maxPage 10,
  // a job of 1..10 stores all pages, while 2..10 stores 10.
  settings->last = job.lastPage == 0x7FFFFFFF || (maxPage > 0 && job.lastPage >= maxPage && job.firstPage <= minPage)
                       ? kPMPrintAllPages
                       : UInt32(job.lastPage);
  if (accepted != nullptr) *accepted = true;
  return kPMNoError;
}

OSStatus PMSessionSetDestinationPath(PMPrintSession printSession, PMPrintSettings printSettings, const char* path) {
  OpaquePMPrintSettings* settings = LiveSettings(printSettings);
  if (LiveSession(printSession) == nullptr || settings == nullptr) return kPMInvalidObject;
  if (path == nullptr) return kPMInvalidParameter;
  settings->path = path;
  return kPMNoError;
}

OSStatus PMSessionBeginDocument(PMPrintSession printSession, PMPrintSettings printSettings, PMPageFormat pageFormat) {
  OpaquePMPrintSession* session = LiveSession(printSession);
  OpaquePMPrintSettings* settings = LiveSettings(printSettings);
  OpaquePMPageFormat* format = LiveFormat(pageFormat);
  if (session == nullptr || settings == nullptr || format == nullptr) return kPMInvalidObject;
  // A document already open is an out-of-order call, recorded in the session error as well as
  // returned.
  if (session->document != nullptr) return session->error = kPMOutOfScope;
  // No path means no print dialog was accepted and no destination was set.
  if (settings->path.empty()) return session->error = kPMNoDefaultPrinter;
  // Clears an error left from an earlier document so this one starts clean.
  session->error = kPMNoError;
  // The paper size is fixed here, so later changes to the format do not reach this document's
  // pages.
  host::PaperSize(format->setup, &session->paperWidth, &session->paperHeight);
  session->document =
      std::make_unique<host::PdfOutput>(settings->path, session->paperWidth, session->paperHeight, "Skelvar");
  return kPMNoError;
}

OSStatus PMSessionBeginPage(PMPrintSession printSession, PMPageFormat pageFormat, const PMRect*) {
  OpaquePMPrintSession* session = LiveSession(printSession);
  // pageFormat may be null, and the page frame is ignored.
  if (session == nullptr || (pageFormat != nullptr && LiveFormat(pageFormat) == nullptr)) return kPMInvalidObject;
  // A sticky error refuses the page, for instance after the application set kPMCancel.
  if (session->error != kPMNoError) return session->error;
  if (session->document == nullptr || session->page != nullptr) return session->error = kPMOutOfScope;
  // The port covers the printable area only: paper 612 by 792 gives bottom 756 and right 576, the
  // paper less 18 points on each side.
  const Rect bounds{0, 0, SInt16(session->paperHeight - 2 * kMargin), SInt16(session->paperWidth - 2 * kMargin)};
  // The earlier port is saved before the page is made current, so ClosePagePort can restore it.
  GetGWorld(&session->savedPort, &session->savedDevice);
  // On failure the page fields are cleared, so EndPage sees no page and the error stays recorded.
  if (QDErr err = NewGWorld(&session->page, 32, &bounds, nullptr, nullptr, 0)) {
    session->page = nullptr;
    session->savedPort = nullptr;
    return session->error = err;
  }
  SetGWorld(session->page, nullptr);
  return kPMNoError;
}

OSStatus PMSessionEndPage(PMPrintSession printSession) {
  OpaquePMPrintSession* session = LiveSession(printSession);
  if (session == nullptr) return kPMInvalidObject;
  if (session->page == nullptr) return session->error = kPMOutOfScope;
  // The page goes into the PDF only without an error, placed at (18, 18) so it fills the printable
  // area. The port is closed either way.
  if (session->error == kPMNoError && session->page->raster != nullptr) {
    session->document->AddPage(*session->page->raster, kMargin, kMargin);
  }
  ClosePagePort(*session);
  return session->error;
}

OSStatus PMSessionEndDocument(PMPrintSession printSession) {
  OpaquePMPrintSession* session = LiveSession(printSession);
  if (session == nullptr) return kPMInvalidObject;
  if (session->document == nullptr) return session->error = kPMOutOfScope;
  // A page left open is closed first, and it is added unless there is an error.
  if (session->page != nullptr) PMSessionEndPage(printSession);
  // Moving the document out leaves the session without one whatever the outcome, so BeginDocument
  // can follow. The local pointer frees the output on return.
  std::unique_ptr<host::PdfOutput> document = std::move(session->document);
  // Any set error, kPMCancel included, abandons the file and is returned.
  if (session->error != kPMNoError) {
    document->Abandon();
    return session->error;
  }
  // Finish failing is recorded as kPMWriteError.
  if (!document->Finish()) return session->error = kPMWriteError;
  return kPMNoError;
}

OSStatus PMSessionGetGraphicsContext(PMPrintSession printSession, CFStringRef, void** context) {
  OpaquePMPrintSession* session = LiveSession(printSession);
  // *context is cleared first, so a failed call never leaves an earlier page there. The kind
  // argument is not read.
  if (context != nullptr) *context = nullptr;
  if (session == nullptr) return kPMInvalidObject;
  if (context == nullptr) return kPMInvalidParameter;
  // Unlike the other out-of-order cases, this one does not set the session error.
  if (session->page == nullptr) return kPMOutOfScope;
  *context = session->page;
  return kPMNoError;
}

OSStatus PMSessionError(PMPrintSession printSession) {
  OpaquePMPrintSession* session = LiveSession(printSession);
  return session == nullptr ? kPMInvalidObject : session->error;
}

OSStatus PMSessionSetError(PMPrintSession printSession, OSStatus printError) {
  OpaquePMPrintSession* session = LiveSession(printSession);
  if (session == nullptr) return kPMInvalidObject;
  // Any value is accepted; a non-zero one makes later pages fail and EndDocument abandon the file.
  session->error = printError;
  return kPMNoError;
}

OSStatus PMGetAdjustedPageRect(PMPageFormat pageFormat, PMRect* pageRect) {
  OpaquePMPageFormat* format = LiveFormat(pageFormat);
  if (format == nullptr) return kPMInvalidObject;
  if (pageRect == nullptr) return kPMInvalidParameter;
  int w = 0, h = 0;
  host::PaperSize(format->setup, &w, &h);
  *pageRect = PMRect{0, 0, double(h - 2 * kMargin), double(w - 2 * kMargin)};
  return kPMNoError;
}

OSStatus PMGetAdjustedPaperRect(PMPageFormat pageFormat, PMRect* paperRect) {
  OpaquePMPageFormat* format = LiveFormat(pageFormat);
  if (format == nullptr) return kPMInvalidObject;
  if (paperRect == nullptr) return kPMInvalidParameter;
  int w = 0, h = 0;
  host::PaperSize(format->setup, &w, &h);
  *paperRect = PMRect{double(-kMargin), double(-kMargin), double(h - kMargin), double(w - kMargin)};
  return kPMNoError;
}

OSStatus PMGetOrientation(PMPageFormat pageFormat, PMOrientation* orientation) {
  OpaquePMPageFormat* format = LiveFormat(pageFormat);
  if (format == nullptr) return kPMInvalidObject;
  if (orientation == nullptr) return kPMInvalidParameter;
  *orientation = format->setup.landscape ? kPMLandscape : kPMPortrait;
  return kPMNoError;
}

OSStatus PMSetOrientation(PMPageFormat pageFormat, PMOrientation orientation, Boolean) {
  OpaquePMPageFormat* format = LiveFormat(pageFormat);
  if (format == nullptr) return kPMInvalidObject;
  if (orientation != kPMPortrait && orientation != kPMLandscape) return kPMInvalidParameter;
  format->setup.landscape = orientation == kPMLandscape;
  return kPMNoError;
}

OSStatus PMGetFirstPage(PMPrintSettings printSettings, UInt32* first) {
  OpaquePMPrintSettings* settings = LiveSettings(printSettings);
  if (settings == nullptr) return kPMInvalidObject;
  if (first == nullptr) return kPMInvalidParameter;
  *first = settings->first;
  return kPMNoError;
}

OSStatus PMSetFirstPage(PMPrintSettings printSettings, UInt32 first, Boolean) {
  OpaquePMPrintSettings* settings = LiveSettings(printSettings);
  if (settings == nullptr) return kPMInvalidObject;
  // Zero is refused because pages are 1-based. The page range is not checked here;
  // PMSessionValidatePrintSettings does that.
  if (first == 0) return kPMInvalidParameter;
  settings->first = first;
  return kPMNoError;
}

OSStatus PMGetLastPage(PMPrintSettings printSettings, UInt32* last) {
  OpaquePMPrintSettings* settings = LiveSettings(printSettings);
  if (settings == nullptr) return kPMInvalidObject;
  if (last == nullptr) return kPMInvalidParameter;
  *last = settings->last;
  return kPMNoError;
}

OSStatus PMSetLastPage(PMPrintSettings printSettings, UInt32 last, Boolean) {
  OpaquePMPrintSettings* settings = LiveSettings(printSettings);
  if (settings == nullptr) return kPMInvalidObject;
  // Zero is refused; kPMPrintAllPages is accepted as meaning through the end.
  if (last == 0) return kPMInvalidParameter;
  settings->last = last;
  return kPMNoError;
}

OSStatus PMGetPageRange(PMPrintSettings printSettings, UInt32* minPage, UInt32* maxPage) {
  OpaquePMPrintSettings* settings = LiveSettings(printSettings);
  if (settings == nullptr) return kPMInvalidObject;
  // Either output may be null and is then skipped.
  if (minPage != nullptr) *minPage = settings->minPage;
  if (maxPage != nullptr) *maxPage = settings->maxPage;
  return kPMNoError;
}

OSStatus PMSetPageRange(PMPrintSettings printSettings, UInt32 minPage, UInt32 maxPage) {
  OpaquePMPrintSettings* settings = LiveSettings(printSettings);
  if (settings == nullptr) return kPMInvalidObject;
  if (minPage == 0 || maxPage < minPage) return kPMInvalidParameter;
  settings->minPage = minPage;
  settings->maxPage = maxPage;
  // Pulls first and last into the new range: first 1 and last 20 with range 5..10 become 5 and 10.
  // An open-ended last stays open-ended.
  settings->first = std::max(settings->first, minPage);
  if (maxPage != kPMPrintAllPages && settings->last != kPMPrintAllPages) settings->last = std::min(settings->last, maxPage);
  return kPMNoError;
}
