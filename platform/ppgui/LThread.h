// Threads of the class library, on real threads. A thread object is made suspended on
// the main thread and started with Resume; Run is its body. When Run returns, the
// library deletes the object on the main thread.
//
// Panes and windows belong to the main thread: a thread that needs them (to show an
// alert, say) hands the work over with CallOnMainThread. The main thread takes handed
// work and finished threads whenever it yields: the event loop does so through an
// LYieldAttachment on the application, and anyone may call Yield on the main thread.
#pragma once

#include <functional>
#include <thread>

#include "platform/toolbox/MacTypes.h"

class LThread {
 public:
  static constexpr UInt32 thread_DefaultStack = 0;
  enum : UInt32 { threadOption_Default = 0 };

  // inMainThread: the object stands for the main thread and never runs a body (see
  // UMainThread). The stack size and options have no meaning here. outResult (may be
  // null) receives Run's result when it returns.
  explicit LThread(Boolean inMainThread, UInt32 inStackSize = thread_DefaultStack,
                   UInt32 inFlags = threadOption_Default, void** outResult = nullptr);
  virtual ~LThread();
  LThread(const LThread&) = delete;
  LThread& operator=(const LThread&) = delete;

  // Starts the thread the first time; later calls do nothing.
  virtual void Resume();
  bool IsMainThreadObject() const { return mIsMain; }
  bool IsStarted() const { return mStarted; }

  static bool InMainThread();
  // The thread object whose body is running on the calling thread (null on the main
  // thread and on threads not made here).
  static LThread* GetCurrentThread();

  // On a thread: lets other threads run. On the main thread: runs the work threads
  // handed over and deletes the threads that finished.
  static void Yield(const LThread* inYieldTo = nullptr);
  // Runs inCall on the main thread (at once when called there) and waits for it; an
  // exception it throws is thrown again in the caller.
  static void CallOnMainThread(const std::function<void()>& inCall);
  // The number of threads started and not yet deleted.
  static int CountLiveThreads();

 protected:
  virtual void* Run() = 0;

 private:
  void Body();

  bool mIsMain;
  bool mStarted = false;
  void** mResultPtr;
  std::thread mThread;
};
