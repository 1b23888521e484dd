/*
 * Main-thread object whose destructor polls, yielding and sleeping 1 ms, until no threads live.
 */
#include "platform/ppgui/UMainThread.h"

#include <chrono>
#include <thread>

UMainThread::UMainThread() : LThread(true) {}

UMainThread::~UMainThread() {
  while (CountLiveThreads() > 0) {
    Yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
