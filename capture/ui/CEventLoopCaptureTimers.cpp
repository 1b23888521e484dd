/*
 * Makes the capture adapters' timers from event loop timers. Each Start call builds one timer
 * object, which installs its loop timer in the constructor and removes it in the destructor, so
 * the returned pointer's lifetime is the timer's. Get holds the single maker that Install
 * registers.
 */
#include "capture/ui/CEventLoopCaptureTimers.h"

#include <utility>

#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/CarbonEvents.h"

namespace {

class CEventLoopCaptureTimer : public ICaptureTimer {
 public:
  CEventLoopCaptureTimer(double inDelay, double inInterval, std::function<void()> inAction)
      : mAction(std::make_shared<std::function<void()>>(std::move(inAction))) {
    // The timer object itself is the user data that Fire casts back.
    const OSStatus status =
        InstallEventLoopTimer(GetCurrentEventLoop(), inDelay, inInterval, &Fire, this, &mTimer);
    if (status != noErr) {
      mTimer = nullptr;
      ThrowCode_(status);
    }
  }
  ~CEventLoopCaptureTimer() override { RemoveEventLoopTimer(mTimer); }
  CEventLoopCaptureTimer(const CEventLoopCaptureTimer&) = delete;
  CEventLoopCaptureTimer& operator=(const CEventLoopCaptureTimer&) = delete;

 private:
  // Runs on the event loop that was current when the timer was installed.
  static void Fire(EventLoopTimerRef, void* inUserData) {
    // The action may delete this timer: it runs on a reference of its own.
    std::shared_ptr<std::function<void()>> action = static_cast<CEventLoopCaptureTimer*>(inUserData)->mAction;
    (*action)();
  }

  std::shared_ptr<std::function<void()>> mAction;
  EventLoopTimerRef mTimer = nullptr;
};

}  // namespace

CEventLoopCaptureTimers& CEventLoopCaptureTimers::Get() {
  // Made on the first call and kept for the rest of the program.
  static CEventLoopCaptureTimers timers;
  return timers;
}

void CEventLoopCaptureTimers::Install() { ICaptureTimerMaker::Install(&Get()); }

std::unique_ptr<ICaptureTimer> CEventLoopCaptureTimers::Start(double inDelay, double inInterval,
                                                             std::function<void()> inAction) {
  return std::make_unique<CEventLoopCaptureTimer>(inDelay, inInterval, std::move(inAction));
}
