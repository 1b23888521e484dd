// Printing: the printing mark of views, the print entry point that says printing is
// not available, and the page-layout helpers.
#include <gtest/gtest.h>

#include "packets/CPacket.h"
#include "platform/host/HostPrinting.h"
#include "platform/ppgui/LPlaceHolder.h"
#include "platform/ppgui/LPrintout.h"
#include "platform/ppgui/UPrinting.h"
#include "tests/platform/print/PrintTestSupport.h"
#include "tests/ui/ListViewTestSupport.h"
#include "ui/CPrintable.h"
#include "ui/UAlertUtilsTesting.h"
#include "ui/UPrintBottleneck.h"

namespace listtest {
namespace {

// A guard sets the printing mark when it is built, from a reference or a pointer, and clears it
// when it goes. The mark is a flag, not a count, so the inner guard clears it while the outer
// guard still lives. A null pointer makes a guard that touches nothing.
TEST(PrintableTest, TheGuardMarksPrintingForItsLife) {
  CPrintable view;
  EXPECT_FALSE(view.IsPrinting());
  {
    CPrintable::StPrinting guard(view);
    EXPECT_TRUE(view.IsPrinting());
    {
      CPrintable::StPrinting inner(&view);
    }
    EXPECT_FALSE(view.IsPrinting()) << "guards do not nest: the first to go clears the mark";
  }
  { CPrintable::StPrinting none(nullptr); }
  EXPECT_FALSE(view.IsPrinting());
}

TEST(PrintBottleneckTest, PrintRequestsShowTheNotAvailableAlertOnce) {
  // The script records the alerts that would be shown instead of showing them. Even with null or
  // empty arguments, each print entry point shows alert 10000 once.
  StAlertScript script;
  UPrintBottleneck::DoPrint(nullptr, nullptr, nullptr, 0);
  UPrintBottleneck::PrintDecodedPacketVector({});
  ASSERT_EQ(script.Shown().size(), 2u);
  EXPECT_EQ(script.Shown()[0].alertID, 10000);
  EXPECT_EQ(script.Shown()[1].alertID, 10000);
}

TEST_F(ListViewTest, PageHelpersSizeViewsInWholeRowsAndPages) {
  // The occupant is a view created in the window, with pane ID 'MSTR' and a vertical scroll unit
  // of 12.
  LView* occupant = UPrintBottleneck::CreatePlaceholderOccupantView(window);
  ASSERT_NE(occupant, nullptr);
  EXPECT_EQ(occupant->GetPaneID(), PaneIDT(FOUR_CHAR_CODE("MSTR")));
  SPoint32 unit;
  occupant->GetScrollUnit(unit);
  EXPECT_EQ(unit.v, 12);

  LPlaceHolder holder;
  holder.ResizeFrameTo(100, 100, false);
  // 100 / 16 gives 6 whole rows, and 6 × 16 = 96. A second call finds 96 already a whole multiple
  // and leaves it.
  UPrintBottleneck::RemovePartialRows(list, &holder);  // rows of 16: 100 → 96
  SDimension16 size;
  holder.GetFrameSize(size);
  EXPECT_EQ(size.height, 96);
  UPrintBottleneck::RemovePartialRows(list, &holder);
  holder.GetFrameSize(size);
  EXPECT_EQ(size.height, 96);

  long next = 0;
  // A null view throws. With a page 200 high, the text view takes one page, and next moves to 200
  // + 1 = 201.
  EXPECT_ANY_THROW(UPrintBottleneck::AddTextViewOnPageBoundary(nullptr, "x", SDimension16{100, 100}, next));
  UPrintBottleneck::AddTextViewOnPageBoundary(occupant, "Some text.", SDimension16{500, 200}, next);
  EXPECT_EQ(next, 201) << "one page of 200 and the gap";
  SDimension32 image;
  occupant->GetImageSize(image);
  EXPECT_EQ(image.height, 200);
}

}  // namespace
}  // namespace listtest

namespace listtest {
namespace {

// The list lent to a printout prints its rows page by page into a PDF file, each page
// one row less than its frame holds.
TEST_F(ListViewTest, AListPrintsItsRowsPageByPageToPdf) {
  // The scripts are cleared first and last, so a scripted print dialog cannot leak into other
  // tests.
  host::PrintTesting::ClearScripts();
  LPrintRecord spec;
  LPrintout printout(spec);
  printout.FitToPage();
  auto* holder = new LPlaceHolder;
  holder->PutInside(&printout, false);
  holder->ResizeFrameTo(300, 200, false);
  holder->InstallOccupant(list, kAlignNone);
  // The 200-pixel frame holds 12 rows of 16, and each page holds one less, 11. Then ceil(100 / 11)
  // gives 9 full pages and a tenth page for the last row.
  EXPECT_EQ(printout.CountPages(), 10u) << "100 rows at 11 a page";

  printtest::TempFolder folder;
  const std::string path = folder.File("list.pdf");
  // The print dialog is scripted to be accepted and to write to path, so the job needs no user.
  host::PrintTesting::ScriptPrintDialog(true, path, 1, 99);
  ASSERT_TRUE(UPrinting::AskPrintJob(spec, printout.CountPages()));
  printout.DoPrintJob();
  EXPECT_EQ(printtest::PdfPageCount(path), 10);
  holder->RemoveOccupant();
  // Removing the occupant puts the list back under the scroller it came from.
  EXPECT_EQ(list->GetSuperView(), scroller) << "back in its window";
  host::PrintTesting::ClearScripts();
}

}  // namespace
}  // namespace listtest
