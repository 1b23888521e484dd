/*
 * Checks the print manager layer and LPrintout with scripted host dialogs and a temporary folder
 * for the PDF files written. PrintingTest creates a session, page format and print settings with
 * their defaults, then exercises page setup, the print dialog, call order and the QuickDraw pages
 * that become PDF pages. PrintoutTest lends a PanelView from its own container to an LPlaceHolder
 * inside an LPrintout and prints it through UPrinting::AskPrintJob and DoPrintJob. It then checks
 * which panels were printed, at which scroll position, and that the view returns home. Every
 * dialog answer is scripted before the call that shows it, and scripts are cleared around each
 * test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/hitoolbox/PMApplication.h"
#include "platform/host/HostPrinting.h"
#include "platform/powerplant/LException.h"
#include "platform/ppgui/LPlaceHolder.h"
#include "platform/ppgui/LPrintout.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/UPrinting.h"
#include "platform/quickdraw/Icons.h"
#include "platform/quickdraw/QDOffscreen.h"
#include "tests/platform/print/PrintTestSupport.h"

namespace {

using printtest::PdfPageCount;
using printtest::TempFolder;

class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Scripts left by an earlier test would answer this test's dialogs, so they are cleared before
    // anything else.
    host::PrintTesting::ClearScripts();
    ASSERT_EQ(PMCreateSession(&mSession), kPMNoError);
    ASSERT_EQ(PMCreatePageFormat(&mFormat), kPMNoError);
    ASSERT_EQ(PMCreatePrintSettings(&mSettings), kPMNoError);
    PMSessionDefaultPageFormat(mSession, mFormat);
    PMSessionDefaultPrintSettings(mSession, mSettings);
  }
  void TearDown() override {
    PMRelease(mSettings);
    PMRelease(mFormat);
    // Released in reverse order of creation.
    PMRelease(mSession);
    host::PrintTesting::ClearScripts();
  }

  PMPrintSession mSession = nullptr;
  PMPageFormat mFormat = nullptr;
  PMPrintSettings mSettings = nullptr;
  TempFolder mFolder;
};

TEST_F(PrintingTest, PageAndPaperRectsFollowPaperAndOrientation) {
  // bottom and right of each PMRect give height and width in points: a US letter portrait page is
  // 756 by 576 and its paper runs from -18 to 774 and 594, 792 by 612; A4 landscape swaps to 559
  // by 806 on paper 595 by 842.
  struct Case {
    host::PaperKind paper;
    bool landscape;
    PMRect page;
    PMRect paper_;
  } cases[] = {
      {host::PaperKind::USLetter, false, {0, 0, 756, 576}, {-18, -18, 774, 594}},
      {host::PaperKind::A4, true, {0, 0, 559, 806}, {-18, -18, 577, 824}},
  };
  for (const Case& c : cases) {
    // Set before the dialog so the host answers it with this paper and orientation.
    host::PrintTesting::ScriptPageSetup(true, c.paper, c.landscape);
    Boolean accepted = false;
    ASSERT_EQ(PMSessionPageSetupDialog(mSession, mFormat, &accepted), kPMNoError);
    EXPECT_TRUE(accepted);
    PMRect page, paper;
    PMGetAdjustedPageRect(mFormat, &page);
    PMGetAdjustedPaperRect(mFormat, &paper);
    EXPECT_EQ(page.bottom, c.page.bottom);
    EXPECT_EQ(page.right, c.page.right);
    EXPECT_EQ(paper.top, c.paper_.top);
    EXPECT_EQ(paper.bottom, c.paper_.bottom);
    EXPECT_EQ(paper.right, c.paper_.right);
    PMOrientation orientation = 0;
    PMGetOrientation(mFormat, &orientation);
    EXPECT_EQ(orientation, c.landscape ? kPMLandscape : kPMPortrait);
  }
  // A cancelled page setup keeps the format.
  host::PrintTesting::ScriptPageSetup(false, host::PaperKind::USLetter, false);
  // Starts true so the check shows that the call writes false.
  Boolean accepted = true;
  PMSessionPageSetupDialog(mSession, mFormat, &accepted);
  EXPECT_FALSE(accepted);
  PMOrientation orientation = 0;
  PMGetOrientation(mFormat, &orientation);
  // Landscape is left over from the A4 case, and the cancelled dialog keeps it.
  EXPECT_EQ(orientation, kPMLandscape);
}

TEST_F(PrintingTest, CallsOutOfOrderAndBadObjectsAreRefused) {
  // Page and document calls made outside a document are out of scope.
  EXPECT_EQ(PMSessionBeginPage(mSession, mFormat, nullptr), kPMOutOfScope);
  EXPECT_EQ(PMSessionEndDocument(mSession), kPMOutOfScope);
  // The session keeps its last error and later calls return it, as the cancel test shows, so it is
  // reset before the next check.
  PMSessionSetError(mSession, kPMNoError);
  // No target file chosen yet.
  EXPECT_EQ(PMSessionBeginDocument(mSession, mSettings, mFormat), kPMNoDefaultPrinter);
  // A format is not a session; a released object is gone.
  EXPECT_EQ(PMSessionError(reinterpret_cast<PMPrintSession>(mFormat)), kPMInvalidObject);
  PMPageFormat other = nullptr;
  PMCreatePageFormat(&other);
  PMRelease(other);
  // other was released just before, so the object is gone.
  EXPECT_EQ(PMGetOrientation(other, nullptr), kPMInvalidObject);
  // A first page above the last is refused.
  EXPECT_EQ(PMSetPageRange(mSettings, 3, 2), kPMInvalidParameter);
}

TEST_F(PrintingTest, PrintDialogSetsFileAndRangeAndCancelChangesNothing) {
  const std::string path = mFolder.File("out.pdf");
  // A range set beforehand, which the dialog's 2..4 replaces.
  PMSetPageRange(mSettings, 1, 9);
  host::PrintTesting::ScriptPrintDialog(true, path, 2, 4);
  Boolean accepted = false;
  ASSERT_EQ(PMSessionPrintDialog(mSession, mSettings, mFormat, &accepted), kPMNoError);
  EXPECT_TRUE(accepted);
  UInt32 first = 0, last = 0;
  PMGetFirstPage(mSettings, &first);
  PMGetLastPage(mSettings, &last);
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(last, 4u);

  // A range past the pages there are is held to them; all pages reads as "all".
  host::PrintTesting::ScriptPrintDialog(true, path, 1, 50);
  PMSessionPrintDialog(mSession, mSettings, mFormat, &accepted);
  PMGetFirstPage(mSettings, &first);
  PMGetLastPage(mSettings, &last);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(last, kPMPrintAllPages);

  // Set directly so the cancelled dialog below can be shown to leave exactly 3..5.
  PMSetFirstPage(mSettings, 3, false);
  PMSetLastPage(mSettings, 5, false);
  host::PrintTesting::ScriptPrintDialog(false, mFolder.File("other.pdf"), 1, 1);
  PMSessionPrintDialog(mSession, mSettings, mFormat, &accepted);
  EXPECT_FALSE(accepted);
  PMGetFirstPage(mSettings, &first);
  PMGetLastPage(mSettings, &last);
  EXPECT_EQ(first, 3u);
  EXPECT_EQ(last, 5u);
}

TEST_F(PrintingTest, PagesDrawnWithQuickDrawBecomePdfPages) {
  const std::string path = mFolder.File("doc.pdf");
  // Without a destination path BeginDocument fails with kPMNoDefaultPrinter, as the previous test
  // shows.
  ASSERT_EQ(PMSessionSetDestinationPath(mSession, mSettings, path.c_str()), kPMNoError);
  CGrafPtr before = nullptr;
  GDHandle device = nullptr;
  // Remembered to check that EndPage puts the earlier port back.
  GetGWorld(&before, &device);
  ASSERT_EQ(PMSessionBeginDocument(mSession, mSettings, mFormat), kPMNoError);
  for (int page = 0; page < 3; ++page) {
    ASSERT_EQ(PMSessionBeginPage(mSession, mFormat, nullptr), kPMNoError);
    void* context = nullptr;
    ASSERT_EQ(PMSessionGetGraphicsContext(mSession, nullptr, &context), kPMNoError);
    // The page's graphics context is the current QuickDraw port, so plain QuickDraw calls draw on
    // the page.
    ASSERT_EQ(context, static_cast<void*>(GetQDGlobalsThePort()));
    Rect bounds;
    GetPortBounds(static_cast<CGrafPtr>(context), &bounds);
    // 756 by 576 is the default US letter page rect.
    EXPECT_EQ(bounds.bottom, 756);
    EXPECT_EQ(bounds.right, 576);
    Rect box{0, 0, 10, 10};
    // Inside the painted box pixel 0, 0 has no red, while 20, 20 outside it stays full white.
    PaintRect(&box);
    RGBColor pixel;
    GetCPixel(0, 0, &pixel);
    EXPECT_EQ(pixel.red, 0);
    GetCPixel(20, 20, &pixel);
    EXPECT_EQ(pixel.red, 0xFFFF);
    // A second BeginPage inside a page is out of scope and leaves that error on the session, hence
    // the reset.
    EXPECT_EQ(PMSessionBeginPage(mSession, mFormat, nullptr), kPMOutOfScope);
    PMSessionSetError(mSession, kPMNoError);
    ASSERT_EQ(PMSessionEndPage(mSession), kPMNoError);
    EXPECT_EQ(GetQDGlobalsThePort(), before);
  }
  EXPECT_FALSE(std::filesystem::exists(path));  // written as a whole at the end
  ASSERT_EQ(PMSessionEndDocument(mSession), kPMNoError);
  EXPECT_EQ(PdfPageCount(path), 3);
}

TEST_F(PrintingTest, CancelledOrFailedDocumentLeavesNoFile) {
  const std::string path = mFolder.File("cancel.pdf");
  PMSessionSetDestinationPath(mSession, mSettings, path.c_str());
  ASSERT_EQ(PMSessionBeginDocument(mSession, mSettings, mFormat), kPMNoError);
  PMSessionBeginPage(mSession, mFormat, nullptr);
  PMSessionEndPage(mSession);
  // A cancel set on the session is returned by every later call, and no file is written.
  PMSessionSetError(mSession, kPMCancel);
  EXPECT_EQ(PMSessionBeginPage(mSession, mFormat, nullptr), kPMCancel);
  EXPECT_EQ(PMSessionEndDocument(mSession), kPMCancel);
  EXPECT_FALSE(std::filesystem::exists(path));

  const std::string unwritable = mFolder.File("missing/folder/x.pdf");
  PMSessionSetDestinationPath(mSession, mSettings, unwritable.c_str());
  // A missing folder is not noticed when the document begins; the write error comes only at
  // EndDocument, when the file is written.
  ASSERT_EQ(PMSessionBeginDocument(mSession, mSettings, mFormat), kPMNoError);
  PMSessionBeginPage(mSession, mFormat, nullptr);
  PMSessionEndPage(mSession);
  EXPECT_EQ(PMSessionEndDocument(mSession), kPMWriteError);
}

// A view whose image is several panels tall; it remembers the panels it printed and
// what the port showed when it did.
class PanelView : public LView {
 public:
  // The frame is width by height and the image width by imageHeight; scrollUnit 1 makes scroll
  // positions count pixels.
  PanelView(SInt16 width, SInt16 height, SInt32 imageHeight)
      : LView(PaneInfo(width, height), ViewInfo(width, imageHeight)) {}
  // Called once per panel; it records the panel index and the scroll top it finds, paints the
  // frame and records the frame's top-left in global coordinates, which while printing are page
  // coordinates.
  void PrintPanelSelf(const PanelSpec& inPanel) override {
    printed.push_back(inPanel.vertIndex);
    SPoint32 scroll;
    GetScrollPosition(scroll);
    scrollTops.push_back(scroll.v);
    // QuickDraw goes to the page: the frame's top-left is printable (0, 0).
    Rect frame;
    CalcLocalFrameRect(frame);
    PaintRect(&frame);
    // Point is vertical then horizontal.
    Point corner{frame.top, frame.left};
    LocalToGlobal(&corner);
    corners.push_back(corner);
    // Lets a test act between panels, as the command-period test does.
    if (onPanel) onPanel(inPanel.vertIndex);
  }
  std::function<void(UInt32)> onPanel;
  std::vector<UInt32> printed;
  std::vector<SInt32> scrollTops;
  std::vector<Point> corners;

 private:
  static SPaneInfo PaneInfo(SInt16 w, SInt16 h) {
    SPaneInfo info{};
    info.width = w;
    info.height = h;
    info.visible = true;
    info.enabled = true;
    return info;
  }
  static SViewInfo ViewInfo(SInt16 w, SInt32 imageHeight) {
    SViewInfo info{};
    info.imageSize = SDimension32{w, imageHeight};
    info.scrollUnit = SPoint32{1, 1};
    return info;
  }
};

class PrintoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::PrintTesting::ClearScripts();
    mPrintout = std::make_unique<LPrintout>(mSpec);
    mPrintout->FitToPage();
    mHolder = new LPlaceHolder;
    mHolder->PutInside(mPrintout.get(), false);
    // 576 wide and 756 tall, the US letter page.
    mHolder->ResizeFrameTo(576, 756, false);
    // The view lives in its own container (standing in for a window) and is lent out.
    mHome = std::make_unique<LView>();
    mView = new PanelView(300, 200, 700);  // 4 panels: 200, 200, 200, 100
    mView->PutInside(mHome.get(), false);
    // Scrolled to 30 before lending, so the print test can check that this position is given back.
    mView->ScrollImageTo(0, 30, false);
  }
  void TearDown() override {
    // The occupant is returned before the printout goes, so mHome is the view's superview again
    // when mHome is reset.
    mHolder->RemoveOccupant();
    mPrintout.reset();
    mHome.reset();
    host::PrintTesting::ClearScripts();
  }
  // Each test calls this itself, so the view stays in mHome until then.
  void Lend() { mHolder->InstallOccupant(mView, kAlignNone); }

  LPrintRecord mSpec;
  std::unique_ptr<LPrintout> mPrintout;
  LPlaceHolder* mHolder = nullptr;
  std::unique_ptr<LView> mHome;
  PanelView* mView = nullptr;
  TempFolder mFolder;
};

TEST_F(PrintoutTest, PrintsEveryPanelOnItsOwnPage) {
  Lend();
  // In the place holder the view takes the page's size: 700 / 756 is one panel.
  EXPECT_EQ(mPrintout->CountPages(), 1u);
  // With 200 tall frames, 700 needs ceil(700 / 200) = 4 panels, the last one 100 tall.
  mView->ResizeFrameTo(300, 200, false);
  EXPECT_EQ(mPrintout->CountPages(), 4u);

  const std::string path = mFolder.File("all.pdf");
  host::PrintTesting::ScriptPrintDialog(true, path, 1, 99);
  // 99 is past the 4 pages, so all four print.
  ASSERT_TRUE(UPrinting::AskPrintJob(mSpec, mPrintout->CountPages()));
  mPrintout->DoPrintJob();
  EXPECT_EQ(PdfPageCount(path), 4);
  EXPECT_EQ(mView->printed, (std::vector<UInt32>{1, 2, 3, 4}));
  // Each panel starts one frame height lower: 0, 200, 400, 600.
  EXPECT_EQ(mView->scrollTops, (std::vector<SInt32>{0, 200, 400, 600}));
  for (const Point& corner : mView->corners) {  // the place holder sits at the page's top-left
    EXPECT_EQ(corner.h, 0);
    EXPECT_EQ(corner.v, 0);
  }
  mHolder->RemoveOccupant();
  SPoint32 scroll;
  mView->GetScrollPosition(scroll);
  EXPECT_EQ(scroll.v, 30);  // the scroll position is given back
  EXPECT_EQ(mView->GetSuperView(), mHome.get());
}

TEST_F(PrintoutTest, PageRangeIsRespected) {
  Lend();
  mView->ResizeFrameTo(300, 200, false);
  struct Case {
    int first, last;
    std::vector<UInt32> panels;
  } cases[] = {{2, 3, {2, 3}}, {4, 4, {4}}, {3, 9, {3, 4}}};
  for (const Case& c : cases) {
    mView->printed.clear();
    const std::string path = mFolder.File("range" + std::to_string(c.first) + ".pdf");
    host::PrintTesting::ScriptPrintDialog(true, path, c.first, c.last);
    ASSERT_TRUE(UPrinting::AskPrintJob(mSpec, 0));
    mPrintout->DoPrintJob();
    EXPECT_EQ(mView->printed, c.panels) << c.first << ".." << c.last;
    EXPECT_EQ(PdfPageCount(path), int(c.panels.size()));
  }
}

TEST_F(PrintoutTest, CancelledDialogPrintsNothing) {
  Lend();
  const std::string path = mFolder.File("none.pdf");
  host::PrintTesting::ScriptPrintDialog(false, path, 1, 1);
  const int shown = host::PrintTesting::PrintDialogsShown();
  EXPECT_FALSE(UPrinting::AskPrintJob(mSpec, mPrintout->CountPages()));
  // The dialog is shown once even though it is cancelled.
  EXPECT_EQ(host::PrintTesting::PrintDialogsShown(), shown + 1);
  EXPECT_TRUE(mView->printed.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PrintoutTest, WriteFailureIsThrownAndPanesGoBack) {
  Lend();
  host::PrintTesting::ScriptPrintDialog(true, mFolder.File("no/such/folder.pdf"), 1, 1);
  ASSERT_TRUE(UPrinting::AskPrintJob(mSpec, 1));
  try {
    mPrintout->DoPrintJob();
    FAIL() << "no error";
  } catch (const LException& e) {
    // The missing folder surfaces as kPMWriteError thrown out of DoPrintJob.
    EXPECT_EQ(e.GetErrorCode(), kPMWriteError);
  }
  // After the failure the printout has no port and the spec has left its session.
  EXPECT_EQ(mPrintout->GetMacPort(), nullptr);
  EXPECT_FALSE(mSpec.IsInSession());
}

TEST_F(PrintoutTest, CommandPeriodBetweenPagesCancelsTheWholeJob) {
  static const UInt8 title[] = {5, 'P', 'r', 'i', 'n', 't'};
  // A window to receive the posted key.
  LWindow window(nullptr, Rect{100, 100, 200, 300}, title, 0, 0, nullptr);
  window.Show();
  Lend();
  mView->ResizeFrameTo(300, 200, false);
  mView->onPanel = [&](UInt32 panel) {
    // Posted once panel 2 is drawn, so the job sees it before panel 3.
    if (panel == 2) HIToolboxTesting::PostKey(window.GetMacWindow(), '.', cmdKey);
  };
  const std::string path = mFolder.File("stopped.pdf");
  host::PrintTesting::ScriptPrintDialog(true, path, 1, 99);
  ASSERT_TRUE(UPrinting::AskPrintJob(mSpec, mPrintout->CountPages()));
  // A cancel is not an error: nothing is thrown, no file is written and the session is closed.
  EXPECT_NO_THROW(mPrintout->DoPrintJob());
  EXPECT_EQ(mView->printed, (std::vector<UInt32>{1, 2}));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(mSpec.IsInSession());
}

}  // namespace
