/*
 * Runs an IRunnable's Run from a Time Manager task at a fixed period. The task record carries a
 * pointer back to its owner, and a single TimerUPP is shared by every instance. The constructor
 * installs the record without priming it, and Start reinstalls and primes it. After each Run the
 * callback primes the task again, so it repeats until Stop removes it. Exceptions from Run are
 * logged at debug level and swallowed, so the task is primed again even when Run throws.
 */
#include "foundation/CTimeManagerTask.h"

#include <cstring>
#include <mutex>

#include "foundation/ULog4Cpp.h"

namespace {
log4cpp::Category* gLog = &log4cpp::Category::getInstance("CTimeManagerTask");
}  // namespace

TimerUPP CTimeManagerTask::gTimerUPP = nullptr;

CTimeManagerTask::CTimeManagerTask(IRunnable& runnable) : mRunnable(&runnable) {
  std::memset(static_cast<TMTask*>(&mTask), 0, sizeof(TMTask));
  mTask.tmAddr = GetTimerUPP();
  mTask.mThis = this;
  InsTime(&mTask);
}

CTimeManagerTask::~CTimeManagerTask() { Stop(); }

void CTimeManagerTask::Start(SInt32 periodMilliseconds) {
  Stop();
  mPeriodMilliseconds = periodMilliseconds;
  InsTime(&mTask);
  PrimeTime(&mTask, periodMilliseconds);
}

void CTimeManagerTask::Stop() {
  // Waits for a Run under way; a removed record gives qErr, which is fine here.
  RmvTime(&mTask);
}

TimerUPP CTimeManagerTask::GetTimerUPP() {
  static std::once_flag sOnce;
  // call_once makes concurrent first constructions create one UPP.
  std::call_once(sOnce, [] { gTimerUPP = NewTimerUPP(&CTimeManagerTask::TimerCallback); });
  return gTimerUPP;
}

void CTimeManagerTask::TimerCallback(TMTask* task) {
  if (task == nullptr) {
    return;
  }
  CTimeManagerTask* owner = static_cast<MyTMTask*>(task)->mThis;
  if (owner == nullptr) {
    return;
  }
  try {
    owner->mRunnable->Run();
  }
  SquelchExceptions_(*gLog, log4cpp::Priority::DEBUG, "TimerCallback")
  PrimeTime(&owner->mTask, owner->mPeriodMilliseconds);
}
