// Printing: the printing mark of views, the print entry point that says printing is
// not available, the decode text of a packet through the decode manager, and the
// page-layout helpers.
#include <gtest/gtest.h>

#include "decode/CDecodeManager.h"
#include "packets/CPacket.h"
#include "platform/host/HostPrinting.h"
#include "platform/ppgui/LPlaceHolder.h"
#include "platform/ppgui/LPrintout.h"
#include "platform/ppgui/UPrinting.h"
#include "tests/platform/print/PrintTestSupport.h"
#include "tests/decode/DecodeTestSupport.h"
#include "tests/ui/ListViewTestSupport.h"
#include "ui/CPrintable.h"
#include "ui/UAlertUtilsTesting.h"
#include "ui/UPrintBottleneck.h"

namespace listtest {
namespace {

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

// An Ethernet frame carrying an ARP request.
const decodetest::Bytes kArp = decodetest::Hex(
    "ffffffffffff 000a95000001 0806 0001 0800 06 04 0001 000a95000001 c0a80001 000000000000 c0a80002"
    "000000000000000000000000000000000000");

CPacket PacketOf(const decodetest::Bytes& inBytes, QuibPacket7& outHeader) {
  outHeader = QuibPacket7{};
  outHeader.fPacketLength = UInt16(inBytes.size());
  return CPacket(kMediaType_Ethernet, kPhysMedium_Native, &outHeader, const_cast<UInt8*>(inBytes.data()), true, 0,
                 nullptr);
}

TEST(PrintBottleneckTest, APacketDecodesToTheLibrarysPlainText) {
  QuibPacket7 header;
  const CPacket packet = PacketOf(kArp, header);
  EXPECT_EQ(UPrintBottleneck::DecodePacket(packet), "") << "no decode manager";
  EXPECT_EQ(CDecodeManager::GetOptions(), 0u);

  decodetest::Library library;
  library.LoadFolder(std::string(SKELVAR_SOURCE_DIR) + "/decoders");
  CDecodeManager manager(library.Get(), kDecodeOptionByteRanges);
  EXPECT_EQ(CDecodeManager::GetOptions(), kDecodeOptionByteRanges);
  const std::string text = UPrintBottleneck::DecodePacket(packet);
  const std::string expected = library.Text(decodetest::Packet(kArp), kDecodeOptionByteRanges);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(text, expected) << "the options are the manager's, and no terminating NUL";
  EXPECT_EQ(text.find('\0'), std::string::npos);

  // A packet of an unknown medium cannot be decoded: empty text.
  const CPacket unknown(7, kPhysMedium_Native, &header, const_cast<UInt8*>(kArp.data()), true, 0, nullptr);
  EXPECT_EQ(UPrintBottleneck::DecodePacket(unknown), "");
}

TEST(PrintBottleneckTest, PrintRequestsShowTheNotAvailableAlertOnce) {
  StAlertScript script;
  UPrintBottleneck::DoPrint(nullptr, nullptr, nullptr, 0);
  UPrintBottleneck::PrintDecodedPacketVector({});
  ASSERT_EQ(script.Shown().size(), 2u);
  EXPECT_EQ(script.Shown()[0].alertID, 10000);
  EXPECT_EQ(script.Shown()[1].alertID, 10000);
}

TEST_F(ListViewTest, PageHelpersSizeViewsInWholeRowsAndPages) {
  LView* occupant = UPrintBottleneck::CreatePlaceholderOccupantView(window);
  ASSERT_NE(occupant, nullptr);
  EXPECT_EQ(occupant->GetPaneID(), PaneIDT(FOUR_CHAR_CODE("MSTR")));
  SPoint32 unit;
  occupant->GetScrollUnit(unit);
  EXPECT_EQ(unit.v, 12);

  LPlaceHolder holder;
  holder.ResizeFrameTo(100, 100, false);
  UPrintBottleneck::RemovePartialRows(list, &holder);  // rows of 16: 100 → 96
  SDimension16 size;
  holder.GetFrameSize(size);
  EXPECT_EQ(size.height, 96);
  UPrintBottleneck::RemovePartialRows(list, &holder);
  holder.GetFrameSize(size);
  EXPECT_EQ(size.height, 96);

  long next = 0;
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
  host::PrintTesting::ClearScripts();
  LPrintRecord spec;
  LPrintout printout(spec);
  printout.FitToPage();
  auto* holder = new LPlaceHolder;
  holder->PutInside(&printout, false);
  holder->ResizeFrameTo(300, 200, false);
  holder->InstallOccupant(list, kAlignNone);
  EXPECT_EQ(printout.CountPages(), 10u) << "100 rows at 11 a page";

  printtest::TempFolder folder;
  const std::string path = folder.File("list.pdf");
  host::PrintTesting::ScriptPrintDialog(true, path, 1, 99);
  ASSERT_TRUE(UPrinting::AskPrintJob(spec, printout.CountPages()));
  printout.DoPrintJob();
  EXPECT_EQ(printtest::PdfPageCount(path), 10);
  holder->RemoveOccupant();
  EXPECT_EQ(list->GetSuperView(), scroller) << "back in its window";
  host::PrintTesting::ClearScripts();
}

}  // namespace
}  // namespace listtest
