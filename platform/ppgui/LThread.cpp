/*
 * Runs each thread object's body on its own std::thread, and routes work that must happen on the
 * main thread through one shared exchange. Resume counts the thread as live and starts Body, which
 * calls Run, stores the result and queues the object as finished. CallOnMainThread queues a call
 * and blocks on a condition variable until it is done. Yield on the main thread empties both
 * queues: it runs each call, marks it done and wakes the waiters, then deletes each finished
 * object, which joins its thread and lowers the live count. Every access to the queues and the
 * count holds the exchange's mutex.
 */
#include "platform/ppgui/LThread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/hitoolbox/EventLoop.h"
#include "platform/powerplant/UDebugging.h"

namespace {

// Made while the program starts, on the main thread.
const std::thread::id sMainThreadID = std::this_thread::get_id();
thread_local LThread* tCurrentThread = nullptr;

// Work handed to the main thread.
struct Call {
  std::function<void()> work;
  bool done = false;
  std::exception_ptr error;
};

struct Exchange {
  std::mutex mutex;
  std::condition_variable doneSignal;
  std::deque<std::shared_ptr<Call>> calls;
  std::deque<LThread*> finished;
  // Started threads not yet deleted; Resume raises it before the std::thread exists, so
  // CountLiveThreads never misses a thread that is still starting.
  int live = 0;
};

Exchange& TheExchange() {
  static Exchange* sExchange = new Exchange;  // outlives threads still running at exit
  return *sExchange;
}

}  // namespace

LThread::LThread(Boolean inMainThread, UInt32, UInt32, void** outResult)
    : mIsMain(inMainThread != 0), mResultPtr(outResult) {}

LThread::~LThread() {
  if (mThread.joinable()) {
    // A thread cannot join itself, so an object deleted on its own thread detaches instead.
    if (std::this_thread::get_id() == mThread.get_id()) {
      mThread.detach();
    } else {
      mThread.join();
    }
  }
}

void LThread::Resume() {
  if (mIsMain || mStarted) {
    return;
  }
  mStarted = true;
  {
    std::lock_guard<std::mutex> lock(TheExchange().mutex);
    ++TheExchange().live;
  }
  mThread = std::thread([this] { Body(); });
}

void LThread::Body() {
  tCurrentThread = this;
  void* result = nullptr;
  try {
    result = Run();
  } catch (...) {
    // Reported on the main thread, which deletes the object.
    CallOnMainThread([] { SignalString_("exception out of a thread's Run"); });
  }
  if (mResultPtr != nullptr) {
    *mResultPtr = result;
  }
  tCurrentThread = nullptr;
  Exchange& exchange = TheExchange();
  std::lock_guard<std::mutex> lock(exchange.mutex);
  exchange.finished.push_back(this);
  WakeUpEventLoop();  // the main thread deletes it when it yields
}

bool LThread::InMainThread() { return std::this_thread::get_id() == sMainThreadID; }

LThread* LThread::GetCurrentThread() { return tCurrentThread; }

void LThread::Yield(const LThread*) {
  if (!InMainThread()) {
    std::this_thread::yield();
    return;
  }
  Exchange& exchange = TheExchange();
  std::deque<std::shared_ptr<Call>> calls;
  std::deque<LThread*> finished;
  {
    std::lock_guard<std::mutex> lock(exchange.mutex);
    calls.swap(exchange.calls);
    finished.swap(exchange.finished);
  }
  for (const std::shared_ptr<Call>& call : calls) {
    try {
      call->work();
    } catch (...) {
      call->error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(exchange.mutex);
    // Set under the mutex so the waiter's predicate, which is checked under the same lock, cannot
    // miss the change.
    call->done = true;
  }
  if (!calls.empty()) {
    exchange.doneSignal.notify_all();
  }
  for (LThread* thread : finished) {
    delete thread;  // joins the finished thread
    std::lock_guard<std::mutex> lock(exchange.mutex);
    --exchange.live;
  }
}

void LThread::CallOnMainThread(const std::function<void()>& inCall) {
  if (InMainThread()) {
    inCall();
    return;
  }
  Exchange& exchange = TheExchange();
  auto call = std::make_shared<Call>();
  call->work = inCall;
  std::unique_lock<std::mutex> lock(exchange.mutex);
  exchange.calls.push_back(call);
  WakeUpEventLoop();
  // The wait releases the mutex so the main thread can take the call; the shared_ptr keeps the
  // Call alive for both sides until the waiter reads its error.
  exchange.doneSignal.wait(lock, [&] { return call->done; });
  lock.unlock();
  if (call->error) {
    std::rethrow_exception(call->error);
  }
}

int LThread::CountLiveThreads() {
  std::lock_guard<std::mutex> lock(TheExchange().mutex);
  return TheExchange().live;
}
