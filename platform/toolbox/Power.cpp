#include "platform/toolbox/Power.h"

#include <time.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Delivery holds the mutex, so a record removed on another thread is never called after
// SleepQRemove returns; it is recursive so that procedures may install and remove records.
struct Queue {
  std::recursive_mutex mutex;
  std::vector<SleepQRecPtr> records;
  SInt64 suspendedNanos = -1;  // CLOCK_BOOTTIME − CLOCK_MONOTONIC at the last check
};

Queue& TheQueue() {
  static Queue* queue = new Queue;
  return *queue;
}

bool Installed(const Queue& q, SleepQRecPtr rec) {
  return std::find(q.records.begin(), q.records.end(), rec) != q.records.end();
}

SInt64 Nanos(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return SInt64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

SleepQUPP NewSleepQUPP(SleepQProcPtr userRoutine) { return userRoutine; }

void DisposeSleepQUPP(SleepQUPP) {}

long InvokeSleepQUPP(long message, SleepQRecPtr qRecPtr, SleepQUPP userUPP) {
  return userUPP != nullptr ? userUPP(message, qRecPtr) : 0;
}

void SleepQInstall(SleepQRecPtr qRecPtr) {
  if (qRecPtr == nullptr) return;
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  if (!Installed(q, qRecPtr)) q.records.push_back(qRecPtr);
}

void SleepQRemove(SleepQRecPtr qRecPtr) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.records.erase(std::remove(q.records.begin(), q.records.end(), qRecPtr), q.records.end());
}

static long Deliver(Queue& q, long message) {
  std::lock_guard lock(q.mutex);
  long answer = 0;
  const std::vector<SleepQRecPtr> snapshot = q.records;
  for (SleepQRecPtr rec : snapshot) {
    if (!Installed(q, rec) || rec->sleepQProc == nullptr) continue;
    const long result = rec->sleepQProc(message, rec);
    if (answer == 0) answer = result;
  }
  return answer;
}

long SleepQDeliverForTest(long message) { return Deliver(TheQueue(), message); }

bool SleepQCheckForWake() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  const SInt64 suspended = Nanos(CLOCK_BOOTTIME) - Nanos(CLOCK_MONOTONIC);
  const SInt64 previous = q.suspendedNanos;
  q.suspendedNanos = suspended;
  // The two clocks differ only by time spent suspended; allow for rounding between reads.
  constexpr SInt64 kMinimumSuspend = 1000000000;
  if (previous < 0 || suspended - previous < kMinimumSuspend) return false;
  Deliver(q, sleepWakeUp);
  return true;
}
