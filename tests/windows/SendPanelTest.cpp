// The send panel in the send window the hub opens: its figures from the adapter's send
// counters, the load against the network's capacity (also when that is unknown), the
// rate settings the hub starts repeated sending with, the start/stop title, and the
// buttons that become the hub's send commands.
#include <gtest/gtest.h>

#include <mutex>

#include "capture/CInterface.h"
#include "platform/hitoolbox/Events.h"
#include "platform/ppgui/LWindow.h"
#include "platform/resources/Resources.h"
#include "stats/CStatContext.h"
#include "tests/windows/WindowsTestSupport.h"
#include "windows/CSendView.h"

namespace {

using wintest::WindowsTest;

// An adapter that keeps what it sends.
class RecordingAdapter : public CInterface {
 public:
  std::size_t Sent() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFrames.size();
  }

 protected:
  void InternalSendPacket(UInt8*, UInt16 inLength, UInt8) override {
    std::lock_guard<std::mutex> lock(mMutex);
    mFrames.push_back(inLength);
  }

 private:
  std::mutex mMutex;
  std::vector<UInt16> mFrames;
};

std::string Text(LPane* pane) {
  Str255 text;
  pane->GetDescriptor(text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string Title(SInt16 item) {
  Str255 text;
  GetIndString(text, CSendView::kTitlesStringList, item);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class SendPanelTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    adapter = new RecordingAdapter;
    hub->SetInterface(adapter);
    wintest::OwnedPacket packet(wintest::TcpFrame(1, 2, 1000, 80), wintest::kBaseTime);
    adapter->SetSendPacket(packet.Packet(), 0);
    frameBytes = adapter->GetSendPacketSize();
  }
  void TearDown() override {
    if (adapter != nullptr && adapter->IsSending()) adapter->HaltSend();
    hub.reset();  // it deletes the send window it made
    WindowsTest::TearDown();
  }

  CSendView& OpenPanel() {
    EXPECT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_SendWindow, nullptr));
    LWindow* window = LWindow::FindWindowByID(CSendView::kLayoutID);
    EXPECT_NE(window, nullptr);
    panel = dynamic_cast<CSendView*>(window->FindPaneByID(CSendView::kPaneID));
    EXPECT_NE(panel, nullptr);
    return *panel;
  }
  // One sample and the idle time that shows it.
  void Sample() {
    panel->UpdateSendValues();
    Idle();
  }
  void Idle() {
    EventRecord event{};
    panel->SpendTime(event);
  }
  void SendOne(int times = 1) {
    for (int i = 0; i < times; ++i) ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_TransmitOne, nullptr));
  }
  SInt32 Value(PaneIDT id) { return panel->GetValueForPaneID(id); }
  // The number a figure shows.
  long Shown(PaneIDT id) { return std::stol(Text(Pane(id))); }
  LPane* Pane(PaneIDT id) { return panel->FindPaneByID(id); }

  RecordingAdapter* adapter = nullptr;
  CSendView* panel = nullptr;
  UInt16 frameBytes = 0;
};

// The send window deleted without the hub being asked: Initiate Send afterwards starts
// and halts sending without reaching for the panel that went with it.
TEST_F(SendPanelTest, InitiateSendAfterTheWindowWentBehindTheHubsBack) {
  OpenPanel();
  delete LWindow::FindWindowByID(CSendView::kLayoutID);
  panel = nullptr;
  ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_InitiateSend, nullptr));
  EXPECT_TRUE(adapter->IsSending());
  ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_InitiateSend, nullptr));
  EXPECT_FALSE(adapter->IsSending());
  // Opened again, the new panel is the one that follows the command.
  OpenPanel();
  ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_InitiateSend, nullptr));
  EXPECT_TRUE(adapter->IsSending());
}

TEST_F(SendPanelTest, FiguresShowTheLastPeriodAndTheTotal) {
  OpenPanel();
  Idle();
  EXPECT_EQ(Shown(CSendView::kPacketsPane), 0);
  EXPECT_EQ(Shown(CSendView::kLoadPane), 0);
  EXPECT_EQ(Text(Pane(CSendView::kTotalPane)), "0");

  SendOne(3);
  Sample();
  EXPECT_EQ(Shown(CSendView::kPacketsPane), 3);
  EXPECT_EQ(Text(Pane(CSendView::kTotalPane)), "3");
  SendOne(2);
  Sample();
  EXPECT_EQ(Shown(CSendView::kPacketsPane), 2) << "only the packets since the previous sample";
  EXPECT_EQ(Text(Pane(CSendView::kTotalPane)), "5");
  Sample();
  EXPECT_EQ(Shown(CSendView::kPacketsPane), 0);

  // Counts reset behind the panel's back are taken as new, not as a huge difference.
  adapter->ResetSendCounts();
  SendOne();
  Sample();
  EXPECT_EQ(Shown(CSendView::kPacketsPane), 1);
  EXPECT_EQ(Text(Pane(CSendView::kTotalPane)), "1");
}

TEST_F(SendPanelTest, LoadIsTheShareOfTheCapacityAndZeroWhenTheCapacityIsUnknown) {
  OpenPanel();
  CStatContext* context = hub->GetStatContext();
  ASSERT_NE(context, nullptr);
  const UInt32 saved = context->GetMaxBytesPerSecond();
  struct Case {
    int packets;
    UInt32 capacity;  // in frames
    SInt32 load;
  };
  // 600 of 1000 and 999 of 1000 bytes, counted in frames of the same size.
  const Case cases[] = {{3, 5, 60}, {1, 2, 50}, {2, 2, 100}, {1, 3, 33}, {4, 0, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.packets) + "/" + std::to_string(c.capacity));
    context->SetMaxBytesPerSecond(c.capacity * frameBytes);
    Sample();
    SendOne(c.packets);
    Sample();
    EXPECT_EQ(Shown(CSendView::kLoadPane), c.load);
  }
  EXPECT_EQ(CSendView::LoadPercent(999, 1000), 99) << "truncated, not rounded";
  EXPECT_EQ(CSendView::LoadPercent(~0ull, 1), 0x7FFFFFFF) << "kept within the pane's range";
  context->SetMaxBytesPerSecond(saved);
}

TEST_F(SendPanelTest, ResetClearsTheAdaptersCountsAndTheNextSampleShowsWhatCameAfter) {
  OpenPanel();
  SendOne(4);
  panel->ListenToMessage(CSendView::msg_Reset, nullptr);
  EXPECT_EQ(adapter->GetSentPackets(), 0u);
  EXPECT_EQ(adapter->GetSentBytes(), 0u);
  SendOne(2);
  Sample();
  EXPECT_EQ(Shown(CSendView::kPacketsPane), 2);
  EXPECT_EQ(Text(Pane(CSendView::kTotalPane)), "2");
}

TEST_F(SendPanelTest, RepeatedSendingUsesTheRateFieldsAndTheButtonFollowsTheAdapter) {
  OpenPanel();
  // Empty fields give the defaults and show them.
  const unsigned char empty[1] = {0};
  Pane(CSendView::kPeriodField)->SetDescriptor(empty);
  Pane(CSendView::kCountField)->SetDescriptor(empty);
  EXPECT_EQ(Text(Pane(CSendView::kStartStopButton)), Title(CSendView::kStartTitle));

  panel->ListenToMessage(CSendView::msg_StartStop, nullptr);
  ASSERT_TRUE(adapter->IsSending());
  UInt32 period = 0, count = 0;
  adapter->GetSendInterval(period, count);
  EXPECT_EQ(period, 1000u);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(Value(CSendView::kPeriodField), 1000);
  EXPECT_EQ(Value(CSendView::kCountField), 5);
  EXPECT_EQ(Text(Pane(CSendView::kStartStopButton)), Title(CSendView::kStopTitle));
  EXPECT_FALSE(Pane(CSendView::kPeriodField)->IsEnabled());
  EXPECT_FALSE(Pane(CSendView::kCountField)->IsEnabled());

  // Sending that ends without the panel is noticed at the next idle time.
  adapter->HaltSend();
  Idle();
  EXPECT_EQ(Text(Pane(CSendView::kStartStopButton)), Title(CSendView::kStartTitle));
  EXPECT_TRUE(Pane(CSendView::kPeriodField)->IsEnabled());

  // Set values are used as they stand.
  panel->SetValueForPaneID(CSendView::kPeriodField, 250);
  panel->SetValueForPaneID(CSendView::kCountField, 2);
  panel->ListenToMessage(CSendView::msg_StartStop, nullptr);
  adapter->GetSendInterval(period, count);
  EXPECT_EQ(period, 250u);
  EXPECT_EQ(count, 2u);
  panel->ListenToMessage(CSendView::msg_StartStop, nullptr);
  EXPECT_FALSE(adapter->IsSending());
  EXPECT_EQ(Text(Pane(CSendView::kStartStopButton)), Title(CSendView::kStartTitle));
}

TEST_F(SendPanelTest, SendOneButtonSendsTheAdaptersPacketAndButtonsFollowTheirCommands) {
  OpenPanel();
  panel->ListenToMessage(CSendView::msg_SendOne, nullptr);
  EXPECT_EQ(adapter->Sent(), 1u);
  EXPECT_TRUE(Pane(CSendView::kSendOneButton)->IsEnabled());
  EXPECT_TRUE(Pane(CSendView::kStartStopButton)->IsEnabled());

  // Without an adapter the send commands are off, and so are their buttons.
  hub->SetInterface(nullptr);
  adapter = nullptr;
  Sample();
  EXPECT_FALSE(Pane(CSendView::kSendOneButton)->IsEnabled());
  EXPECT_FALSE(Pane(CSendView::kStartStopButton)->IsEnabled());
  EXPECT_FALSE(Pane(CSendView::kEditButton)->IsEnabled());
}

TEST_F(SendPanelTest, PanelWithoutAnAdapterShowsNothingNew) {
  hub->SetInterface(nullptr);
  adapter = nullptr;
  OpenPanel();
  Sample();
  EXPECT_EQ(Shown(CSendView::kPacketsPane), 0);
  EXPECT_EQ(Text(Pane(CSendView::kTotalPane)), "0");
}

}  // namespace

TEST_F(SendPanelTest, ASendWindowDeletedBehindTheHubsBackIsForgotten) {
  for (int round = 0; round < 2; ++round) {
    OpenPanel();
    LWindow* window = LWindow::FindWindowByID(CSendView::kLayoutID);
    ASSERT_NE(window, nullptr);
    OpenPanel();  // shows the same window
    EXPECT_EQ(LWindow::FindWindowByID(CSendView::kLayoutID), window);
    // Deleted not through the hub: the hub must not go on naming it (the next command
    // would show a deleted window, and the hub's own end would delete it again).
    delete window;
    ASSERT_EQ(LWindow::FindWindowByID(CSendView::kLayoutID), nullptr);
  }
  OpenPanel();  // still there when the hub goes, and deleted once
}
