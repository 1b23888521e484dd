// CTimeManagerTask: calls a runnable's Run periodically from the Time Manager, on the
// task's own thread. Each expiry runs Run and then arms the task again for one period, so
// the interval is the period plus the time Run takes. After Stop returns, Run is not
// running and does not run again.
#pragma once

#include "platform/toolbox/MacTypes.h"
#include "platform/toolbox/TimeManager.h"

class CTimeManagerTask {
 public:
  class IRunnable {
   public:
    virtual void Run() = 0;

   protected:
    ~IRunnable() = default;
  };

  // The Time Manager's record, with a pointer back to its task.
  struct MyTMTask : TMTask {
    CTimeManagerTask* mThis;
  };

  // Installs the task without arming it. The runnable must outlive the task.
  explicit CTimeManagerTask(IRunnable& runnable);
  ~CTimeManagerTask();
  CTimeManagerTask(const CTimeManagerTask&) = delete;
  CTimeManagerTask& operator=(const CTimeManagerTask&) = delete;

  // (Re)starts the task with the period.
  void Start(SInt32 periodMilliseconds);
  void Stop();

  static TimerUPP GetTimerUPP();
  static void TimerCallback(TMTask* task);

 private:
  IRunnable* mRunnable;
  MyTMTask mTask;
  SInt32 mPeriodMilliseconds = 0;

  static TimerUPP gTimerUPP;
};
