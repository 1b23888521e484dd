/*
 * Keeps the installed timer maker in an atomic pointer. Install swaps it in and hands back the
 * previous maker, and StartTimer forwards each request to the maker installed at that moment,
 * throwing when there is none.
 */
#include "capture/ICaptureTimer.h"

#include <atomic>
#include <stdexcept>
#include <utility>

namespace {

std::atomic<ICaptureTimerMaker*> gCaptureTimerMaker{nullptr};

}  // namespace

ICaptureTimerMaker* ICaptureTimerMaker::Install(ICaptureTimerMaker* inMaker) {
  return gCaptureTimerMaker.exchange(inMaker);
}

std::unique_ptr<ICaptureTimer> ICaptureTimerMaker::StartTimer(double inDelay, double inInterval,
                                                              std::function<void()> inAction) {
  ICaptureTimerMaker* maker = gCaptureTimerMaker.load();
  if (maker == nullptr) {
    throw std::runtime_error("capture needs the event loop's timers, and none are installed");
  }
  return maker->Start(inDelay, inInterval, std::move(inAction));
}
