// Each installed task record is served by one thread (a TMTaskState). All bookkeeping runs
// under one mutex. A routine starts only under that mutex and only while its state is not
// removed, so a remover that marks the state removed while no routine runs knows that none
// will run again. A remover on another thread first waits until no routine of the record is
// running and keeps new ones from starting meanwhile; this makes RmvTime behave as if it
// happened entirely before or entirely after a routine, as on a single-processor machine.
#include "platform/toolbox/TimeManager.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/toolbox/Timing.h"

using Clock = std::chrono::steady_clock;

struct TMTaskState {
  TMTask* task = nullptr;
  std::condition_variable cv;  // armed, re-armed or removed
  std::thread thread;
  Clock::time_point deadline;
  bool armed = false;
  bool removed = false;
  bool running = false;  // inside the routine
  bool orphan = false;   // removed from inside its own routine: the thread cleans up
};

namespace {

struct Globals {
  std::mutex mutex;
  std::condition_variable routineDone;
  std::list<TMTaskState*> states;                 // every state whose thread exists
  std::unordered_map<const TMTask*, int> removing;  // records with a remover waiting
};

// Never destroyed: task threads may still use it while the process exits.
Globals& G() {
  static Globals* globals = new Globals;
  return *globals;
}

thread_local TMTaskState* tCurrent = nullptr;  // the state whose routine this thread runs

TMTask* AsTask(QElemPtr q) { return reinterpret_cast<TMTask*>(q); }

// The live, installed state of a record; null for records that are not installed (also
// when the record holds garbage).
TMTaskState* InstalledState(Globals& g, TMTask* task) {
  TMTaskState* s = task->tmState;
  if (s == nullptr) return nullptr;
  for (TMTaskState* live : g.states) {
    if (live == s) return (s->task == task && !s->removed) ? s : nullptr;
  }
  return nullptr;
}

// True when a routine of the record runs on a state other than `except`.
bool RoutineRunning(Globals& g, const TMTask* task, const TMTaskState* except) {
  for (TMTaskState* s : g.states) {
    if (s->task == task && s->running && s != except) return true;
  }
  return false;
}

void RunRoutine(TMTaskState* s, TMTask* task, TimerUPP routine) {
  tCurrent = s;
  try {
    if (routine != nullptr) routine(task);
  } catch (...) {
    std::fputs("Time Manager: an exception left a task routine\n", stderr);
  }
  tCurrent = nullptr;
}

void ServeTask(TMTaskState* s) {
  pthread_setname_np(pthread_self(), "TimeManager");
  Globals& g = G();
  std::unique_lock lock(g.mutex);
  for (;;) {
    if (s->removed) break;
    // One routine per record at a time, and none while a remover waits.
    if (!s->armed || g.removing.count(s->task) != 0 || RoutineRunning(g, s->task, s)) {
      s->cv.wait(lock);
      continue;
    }
    if (Clock::now() < s->deadline) {
      s->cv.wait_until(lock, s->deadline);
      continue;
    }
    TMTask* task = s->task;
    s->armed = false;
    s->running = true;
    task->qType = SInt16(task->qType & ~kTMTaskActive);
    task->tmCount = 0;
    const TimerUPP routine = task->tmAddr;
    lock.unlock();
    RunRoutine(s, task, routine);
    lock.lock();
    s->running = false;
    g.routineDone.notify_all();
    for (TMTaskState* other : g.states) {
      if (other != s && other->task == task) other->cv.notify_all();
    }
  }
  if (!s->orphan) return;  // the remover joins and deletes
  g.states.remove(s);
  s->thread.detach();
  delete s;
}

OSErr Install(QElemPtr q, bool extended) {
  if (q == nullptr) return qErr;
  TMTask* task = AsTask(q);
  Globals& g = G();
  std::lock_guard lock(g.mutex);
  if (InstalledState(g, task) != nullptr) return qErr;
  task->qLink = nullptr;
  task->qType = extended ? kTMTaskExtended : 0;
  task->tmCount = 0;
  // Removed and installed again from inside its own routine: keep the same thread.
  TMTaskState* current = tCurrent;
  if (current != nullptr && current->task == task && current->orphan) {
    current->removed = false;
    current->orphan = false;
    current->armed = false;
    task->tmState = current;
    return noErr;
  }
  auto* s = new TMTaskState;
  s->task = task;
  try {
    s->thread = std::thread(ServeTask, s);
  } catch (const std::system_error&) {
    delete s;
    return qErr;
  }
  g.states.push_back(s);
  task->tmState = s;
  return noErr;
}

}  // namespace

TimerUPP NewTimerUPP(TimerProcPtr userRoutine) { return userRoutine; }

void DisposeTimerUPP(TimerUPP) {}

void InvokeTimerUPP(TMTaskPtr tmTaskPtr, TimerUPP userUPP) {
  if (userUPP != nullptr) userUPP(tmTaskPtr);
}

OSErr InsTime(QElemPtr tmTaskPtr) { return Install(tmTaskPtr, false); }
OSErr InsXTime(QElemPtr tmTaskPtr) { return Install(tmTaskPtr, true); }
OSErr InstallTimeTask(QElemPtr tmTaskPtr) { return Install(tmTaskPtr, false); }
OSErr InstallXTimeTask(QElemPtr tmTaskPtr) { return Install(tmTaskPtr, true); }

OSErr PrimeTime(QElemPtr tmTaskPtr, long count) {
  if (tmTaskPtr == nullptr) return qErr;
  TMTask* task = AsTask(tmTaskPtr);
  Globals& g = G();
  std::lock_guard lock(g.mutex);
  TMTaskState* s = InstalledState(g, task);
  if (s == nullptr) return qErr;
  // Counts are 32-bit on the original; larger ones are capped at about 50 days.
  constexpr UInt64 kMaxDelayMicros = UInt64(1) << 42;
  UInt64 micros = count >= 0 ? UInt64(count) * 1000 : UInt64(0) - UInt64(count);
  if (micros > kMaxDelayMicros || (count > 0 && UInt64(count) > kMaxDelayMicros)) {
    micros = kMaxDelayMicros;
  }
  const auto delay = std::chrono::microseconds(SInt64(micros));
  s->deadline = Clock::now() + delay;
  s->armed = true;
  task->qType = SInt16(task->qType | kTMTaskActive);
  task->tmWakeUp = long(Microseconds64() + UInt64(delay.count()));
  s->cv.notify_all();
  return noErr;
}

OSErr RmvTime(QElemPtr tmTaskPtr) {
  if (tmTaskPtr == nullptr) return qErr;
  TMTask* task = AsTask(tmTaskPtr);
  Globals& g = G();
  std::unique_lock lock(g.mutex);

  // Let a routine of this record that runs on another thread finish first.
  ++g.removing[task];
  g.routineDone.wait(lock, [&] { return !RoutineRunning(g, task, tCurrent); });
  if (--g.removing[task] == 0) g.removing.erase(task);

  TMTaskState* s = InstalledState(g, task);
  if (s == nullptr) return qErr;
  task->tmCount = 0;
  if (s->armed) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(s->deadline - Clock::now()).count();
    task->tmCount = -long(left > 0 ? left : 1);
  }
  task->qType = SInt16(task->qType & ~kTMTaskActive);
  task->tmState = nullptr;
  s->removed = true;
  s->armed = false;
  s->cv.notify_all();
  if (s == tCurrent) {
    // Inside the record's own routine: its thread cleans up once the routine returns.
    s->orphan = true;
    return noErr;
  }
  lock.unlock();
  s->thread.join();
  lock.lock();
  g.states.remove(s);
  delete s;
  return noErr;
}

OSErr RemoveTimeTask(QElemPtr tmTaskPtr) { return RmvTime(tmTaskPtr); }

int TimeManagerRemoversWaiting() {
  Globals& g = G();
  std::lock_guard lock(g.mutex);
  int waiting = 0;
  for (const auto& entry : g.removing) waiting += entry.second;
  return waiting;
}
