// The event loop's rest (an idle wait blocks on the host; a wake-up from another thread
// ends it) and the application window that holds the menu bar while no document
// window is shown.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/hitoolbox/EventLoop.h"
#include "platform/host/HostAppWindow.h"
#include "platform/host/HostEvents.h"
#include "platform/host/HostTesting.h"
#include "platform/host/HostWindow.h"
#include "tests/platform/hitoolbox/HIToolboxTestSupport.h"

namespace hittest {
namespace {

using Clock = std::chrono::steady_clock;

// Converts any steady_clock duration to seconds as a double.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// User plus system CPU time of the calling thread only (RUSAGE_THREAD), so time spent by other
// threads does not count.
double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  // Seconds and microseconds are summed separately; a microsecond sum above one million still
  // comes out right after the division.
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using EventLoopRestTest = HIToolboxTest;

TEST_F(EventLoopRestTest, AnIdleWaitBlocksWithoutUsingTheProcessor) {
  Drain();
  EventRecord e;
  const Clock::time_point start = Clock::now();
  const double cpuStart = ThreadCpuSeconds();
  // 30 ticks is 0.5 s at 60 ticks per second, and the 0.45 s bound below leaves room for timer
  // slack.
  EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 30, nullptr));
  const double wall = Seconds(Clock::now() - start);
  const double cpu = ThreadCpuSeconds() - cpuStart;
  EXPECT_EQ(e.what, nullEvent);
  EXPECT_GE(wall, 0.45);
  // A loop that polls spends the whole wait on the processor.
  EXPECT_LT(cpu, 0.25 * wall) << "cpu " << cpu << " s in " << wall << " s";
}

TEST_F(EventLoopRestTest, AWakeUpFromAnotherThreadEndsAWaitWithANullEvent) {
  Drain();
  // The thread wakes the loop after 100 ms. The wait asks for 1200 ticks (20 s), so finishing
  // under 10 s shows the wake-up ended it, and at least 0.09 s shows it did not return early.
  std::thread waker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WakeUpEventLoop();
  });
  EventRecord e;
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 60 * 20, nullptr));
  const double wall = Seconds(Clock::now() - start);
  waker.join();
  EXPECT_EQ(e.what, nullEvent);
  EXPECT_LT(wall, 10.0);
  EXPECT_GE(wall, 0.09);
}

// Counts calls to the close proc; SetUp resets it before each test.
int gClosed = 0;
void CountClose(void* refCon) { ++*static_cast<int*>(refCon); }

class ApplicationWindowTest : public HIToolboxTest {
 protected:
  void SetUp() override {
    // Pascal strings, where the leading length byte 4 is the length of "File" and of "Quit".
    MenuRef file = NewMenu(128, reinterpret_cast<ConstStr255Param>("\004File"));
    AppendMenuItemText(file, reinterpret_cast<ConstStr255Param>("\004Quit"));
    // Makes Command-Q the key equivalent of item 1.
    SetItemCmd(file, 1, 'Q');
    // A beforeID of 0 puts the menu at the end of the bar.
    InsertMenu(file, 0);
    DrawMenuBar();
    gClosed = 0;
    // Turns on the application window with a title, a message, and a close proc given &gClosed as
    // its refCon. PumpHost lets the host act on it before the tests check it.
    hitoolbox::SetApplicationWindow(true, "Probe", "No window is open.", &CountClose, &gClosed);
    HIToolboxTesting::PumpHost();
  }
  void TearDown() override {
    hitoolbox::SetApplicationWindow(false, nullptr, nullptr, nullptr, nullptr);
    HIToolboxTest::TearDown();
  }
  // True only when the host window exists and is visible.
  static bool Shown() { return host::ApplicationWindow() != nullptr && host::ApplicationWindow()->IsVisible(); }
};

TEST_F(ApplicationWindowTest, HoldsTheMenuBarAndTakesKeysWhileNoDocumentWindowIsShown) {
  ASSERT_TRUE(Shown());
  host::HostWindow& window = *host::ApplicationWindow();
  EXPECT_EQ(window.Title(), "Probe");
  const std::vector<host::HostTesting::MenuView> bar = host::HostTesting::MenuBarOf(window);
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_EQ(bar[0].title, "File");
  ASSERT_EQ(bar[0].items.size(), 1u);
  EXPECT_EQ(bar[0].items[0].text, "Quit");

  // A key equivalent typed into it reaches the queue and finds its item.
  host::HostTesting::InjectSystemKey(window, 0x0C, 'q', host::kModCmd);
  EventRecord e;
  ASSERT_TRUE(Next(e, keyDownMask));
  EXPECT_EQ(e.message & charCodeMask, UInt32('q'));
  EXPECT_NE(e.modifiers & cmdKey, 0);
  // MenuEvent packs the menu ID in the high 16 bits and the item in the low 16: (128 << 16) | 1.
  EXPECT_EQ(MenuEvent(&e), (UInt32(128) << 16) | 1u);
  FlushEvents(everyEvent, 0);
}

TEST_F(ApplicationWindowTest, StepsBackForDocumentWindowsOnlyAndComesBackAfterTheLast) {
  ASSERT_TRUE(Shown());
  // Neither a movable modal window nor a plain window makes the application window step back.
  for (WindowClass cls : {kMovableModalWindowClass, kPlainWindowClass}) {
    WindowRef other = MakeWindow(60, 60, 200, 100, cls, kWindowNoAttributes);
    HIToolboxTesting::PumpHost();
    EXPECT_TRUE(Shown()) << "dialogs and plain windows (a splash) hold no menu bar: " << cls;
    DisposeWindow(other);
  }

  WindowRef first = MakeWindow(40, 40);
  WindowRef second = MakeWindow(300, 40);
  HIToolboxTesting::PumpHost();
  EXPECT_FALSE(Shown());
  DisposeWindow(first);
  HIToolboxTesting::PumpHost();
  // One document window is still shown, so the application window stays hidden.
  EXPECT_FALSE(Shown());
  HideWindow(second);
  HIToolboxTesting::PumpHost();
  // Hiding the last shown document window is enough to bring it back, without disposing it.
  EXPECT_TRUE(Shown());
  DisposeWindow(second);
}

TEST_F(ApplicationWindowTest, ItsCloseBoxCallsTheCloseProcAndTurningItOffRemovesIt) {
  ASSERT_TRUE(Shown());
  // The close request ends in CountClose being called with &gClosed.
  host::HostTesting::InjectCloseRequest(*host::ApplicationWindow());
  HIToolboxTesting::PumpHost();
  EXPECT_EQ(gClosed, 1);
  // Turning the application window off removes the host window entirely, not just hides it.
  hitoolbox::SetApplicationWindow(false, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(host::ApplicationWindow(), nullptr);
}

}  // namespace
}  // namespace hittest
