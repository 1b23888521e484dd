/*
 * Runs a print job for a page-sized view. DoPrintJob opens the session and the document and sizes
 * the printout to the printable area. For each page in range, it points the printout's port at
 * that page's graphics context and calls PrintPage. PrintPage turns the page number into a panel
 * position, then has each printed pane scroll to that panel and print it. PrintedPanes yields one
 * entry per direct sub-pane, so indexes into mSubPanes and into its result line up. If printing
 * throws, guards end the page, the document and the session, and give scroll positions back, in
 * reverse order.
 */
#include "platform/ppgui/LPrintout.h"

#include <algorithm>
#include <utility>

#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/ppgui/LPlaceHolder.h"
#include "platform/ppgui/UPrinting.h"

namespace {

SPaneInfo PrintoutPaneInfo() {
  SPaneInfo info{};
  info.visible = true;
  info.enabled = true;
  return info;
}

SViewInfo PrintoutViewInfo() {
  SViewInfo info{};
  info.scrollUnit = SPoint32{1, 1};
  return info;
}

// kPMCancel passes without a throw, so a job the user cancelled ends quietly rather than as an
// error.
void ThrowIfPrintError(OSStatus inStatus) {
  if (inStatus != kPMNoError && inStatus != kPMCancel) {
    LException::Throw(inStatus);
  }
}

// Closes the page and the document on the way out, also when printing throws.
class StPrintDocument {
 public:
  StPrintDocument(PMPrintSession inSession, PMPrintSettings inSettings, PMPageFormat inFormat) : mSession(inSession) {
    ThrowIfPrintError(PMSessionBeginDocument(inSession, inSettings, inFormat));
  }
  // Still open means End was never reached, so an exception is leaving; the job is marked
  // cancelled before the document is ended.
  ~StPrintDocument() {
    if (mOpen) {
      PMSessionSetError(mSession, kPMCancel);
      PMSessionEndDocument(mSession);
    }
  }
  StPrintDocument(const StPrintDocument&) = delete;
  StPrintDocument& operator=(const StPrintDocument&) = delete;
  // Clears the flag before ending, so the destructor never ends the document a second time, even
  // when ending fails.
  OSStatus End() {
    mOpen = false;
    return PMSessionEndDocument(mSession);
  }

 private:
  PMPrintSession mSession;
  bool mOpen = true;
};

}  // namespace

LPrintout::LPrintout() : LPrintout(UPrinting::GetAppPrintRecord()) {}

LPrintout::LPrintout(LPrintRecord& inPrintRecord)
    : LView(PrintoutPaneInfo(), PrintoutViewInfo()), mPrintRecord(&inPrintRecord) {}

LPrintout::~LPrintout() = default;

// A place holder with no occupant is returned itself, so the result always has exactly one entry
// per sub-pane, in the same order.
std::vector<LPane*> LPrintout::PrintedPanes() const {
  std::vector<LPane*> panes;
  for (LPane* sub : mSubPanes) {
    if (auto* holder = dynamic_cast<LPlaceHolder*>(sub); holder != nullptr && holder->GetOccupant() != nullptr) {
      panes.push_back(holder->GetOccupant());
    } else {
      panes.push_back(sub);
    }
  }
  return panes;
}

// Starts at 1 by 1, so a printout with no visible printed panes still counts one page; hidden
// panes never widen the grid.
void LPrintout::CountPanels(UInt32& outHorizPanels, UInt32& outVertPanels) {
  outHorizPanels = 1;
  outVertPanels = 1;
  for (LPane* pane : PrintedPanes()) {
    if (!pane->IsVisible()) {
      continue;
    }
    UInt32 horiz = 1, vert = 1;
    pane->CountPanels(horiz, vert);
    outHorizPanels = std::max(outHorizPanels, horiz);
    outVertPanels = std::max(outVertPanels, vert);
  }
}

UInt32 LPrintout::CountPages() {
  UInt32 horiz = 1, vert = 1;
  CountPanels(horiz, vert);
  return horiz * vert;
}

void LPrintout::FitToPage() {
  Rect page;
  mPrintRecord->GetPageRect(page);
  const SInt16 width = SInt16(page.right - page.left);
  const SInt16 height = SInt16(page.bottom - page.top);
  ResizeFrameTo(width, height, false);
  ResizeImageTo(width, height, false);
}

void LPrintout::DoPrintJob() {
  PMPageFormat format = mPrintRecord->GetPageFormat();
  PMPrintSettings settings = mPrintRecord->GetPrintSettings();
  // The session stays open until this guard is destroyed, which is after the document guard and
  // the scroll restorer declared below have run.
  StPrintSession sessionGuard(*mPrintRecord);
  PMPrintSession session = mPrintRecord->GetPrintSession();
  FitToPage();

  // Scroll positions to give back after the job.
  std::vector<std::pair<LView*, SPoint32>> scrolled;
  // Printing scrolls each printed view to its panels, so its position is saved before the first
  // page.
  for (LPane* pane : PrintedPanes()) {
    if (auto* view = dynamic_cast<LView*>(pane)) {
      SPoint32 position;
      view->GetScrollPosition(position);
      scrolled.emplace_back(view, position);
    }
  }
  struct StRestoreScroll {
    std::vector<std::pair<LView*, SPoint32>>& views;
    ~StRestoreScroll() {
      for (auto& [view, position] : views) {
        view->ScrollImageTo(position.h, position.v, false);
      }
      OutOfFocus(nullptr);
    }
  } restore{scrolled};

  UInt32 horiz = 1, vert = 1;
  CountPanels(horiz, vert);
  const UInt32 pages = horiz * vert;
  UInt32 first = 1, last = kPMPrintAllPages;
  mPrintRecord->GetPrintJobParams(first, last);
  // A first page of 0 becomes 1, and kPMPrintAllPages is cut to the page count: with 2 by 3 panels
  // and all pages asked for, pages 1 to 6 print. A first page past the last prints nothing, but
  // the document is still begun and ended.
  first = std::max<UInt32>(first, 1);
  last = std::min(last, pages);

  StPrintDocument document(session, settings, format);
  for (UInt32 page = first; page <= last; ++page) {
    // A cancel only marks the session; the error check right after it stops the loop before
    // another page begins.
    if (CheckEventQueueForUserCancel()) {
      PMSessionSetError(session, kPMCancel);
    }
    if (PMSessionError(session) != kPMNoError) {
      break;
    }
    ThrowIfPrintError(PMSessionBeginPage(session, format, nullptr));
    void* context = nullptr;
    PMSessionGetGraphicsContext(session, nullptr, &context);
    // GetMacPort returns this while the page is open; OutOfFocus drops the cached focus, so the
    // next FocusDraw draws into the page.
    mPrinterPort = static_cast<GrafPtr>(context);
    OutOfFocus(nullptr);
    try {
      PrintPage(page, horiz, vert);
    } catch (...) {
      mPrinterPort = nullptr;
      OutOfFocus(nullptr);
      PMSessionSetError(session, kPMCancel);
      PMSessionEndPage(session);
      throw;
    }
    mPrinterPort = nullptr;
    OutOfFocus(nullptr);
    ThrowIfPrintError(PMSessionEndPage(session));
  }
  ThrowIfPrintError(document.End());
}

void LPrintout::PrintPage(UInt32 inPageNumber, UInt32 inHorizCount, UInt32 inVertCount) {
  PanelSpec panel{};
  panel.pageNumber = inPageNumber;
  panel.horizCount = inHorizCount;
  panel.vertCount = inVertCount;
  // Pages go across first. With 3 panels across, page 5 is (4 % 3 + 1, 4 / 3 + 1), that is panel 2
  // across and 2 down.
  panel.horizIndex = (inPageNumber - 1) % inHorizCount + 1;
  panel.vertIndex = (inPageNumber - 1) / inHorizCount + 1;

  // The printout's own content prints only when it can be focused and its attachments let
  // msg_DrawOrPrint go on.
  if (FocusDraw()) {
    Rect frame;
    CalcLocalFrameRect(frame);
    if (ExecuteAttachments(msg_DrawOrPrint, &frame)) {
      PrintPanelSelf(panel);
    }
  }
  const std::vector<LPane*> printed = PrintedPanes();
  // printed[i] is sub-pane i or its place holder's occupant, and both must be visible. The
  // occupant is scrolled, but the sub-pane is the one that prints.
  for (size_t i = 0; i < mSubPanes.size() && i < printed.size(); ++i) {
    LPane* sub = mSubPanes[i];
    LPane* pane = printed[i];
    if (!sub->IsVisible() || !pane->IsVisible()) {
      continue;
    }
    UInt32 horiz = 1, vert = 1;
    pane->CountPanels(horiz, vert);
    // A pane with fewer panels than this page's position leaves the page blank; each pane gets a
    // spec carrying its own panel counts.
    if (panel.horizIndex > horiz || panel.vertIndex > vert) {
      continue;
    }
    PanelSpec own = panel;
    own.horizCount = horiz;
    own.vertCount = vert;
    pane->ScrollToPanel(own);
    OutOfFocus(nullptr);
    sub->PrintPanel(own, nullptr);
  }
}
