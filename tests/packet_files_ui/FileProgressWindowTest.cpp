// The packet file readers' progress window: the display the application installs.
#include <gtest/gtest.h>

#include "packets/files/ui/FileProgressWindow.h"
#include "platform/ppgui/LControl.h"
#include "platform/toolbox/Timing.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/UKitchenSink.h"

namespace {

using FileProgressWindowTest = uitest::DialogTest;

TEST_F(FileProgressWindowTest, ShowsTheCaptionAndRangeAndClosesWithTheDisplay) {
  // Maker() returns a factory. Calling it with a caption, a minimum of 24 and a maximum of 1000
  // builds the window and shows it at once.
  std::unique_ptr<IFileProgress> display = FileProgressWindow::Maker()(uitest::PStr("Reading packets"), 24, 1000);
  ASSERT_NE(display, nullptr);
  LWindow* window = FrontWindow() != nullptr ? LWindow::FetchWindowObject(FrontWindow()) : nullptr;
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsVisible()) << "shown at once";
  EXPECT_EQ(window->GetPaneID(), FileProgressWindow::kDialogID);
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, 2), "Reading packets");
  auto* bar = dynamic_cast<LControl*>(window->FindPaneByID(1));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetMinValue(), 24);
  EXPECT_EQ(bar->GetMaxValue(), 1000);

  // The window draws a new value at most every ten ticks.
  const UInt32 later = TickCount() + 11;
  while (TickCount() <= later) Delay(1, nullptr);
  // More than ten ticks have passed since the window opened, so this value is drawn at once and
  // the bar reads it back.
  display->SetValue(500);
  EXPECT_EQ(bar->GetValue(), 500);

  // Destroying the display closes its window, leaving no front window.
  display.reset();
  EXPECT_EQ(FrontWindow(), nullptr);
}

}  // namespace
