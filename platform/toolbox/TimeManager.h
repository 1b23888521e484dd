// Time Manager: tasks that call a routine once after a delay, off the main thread.
// Every installed task has its own thread. PrimeTime arms the task once; the routine
// usually primes it again. After RmvTime returns, the routine is not running and never
// runs again (RmvTime from inside the routine itself returns at once).
#pragma once

#include "platform/toolbox/MacTypes.h"

struct TMTask;
using TMTaskPtr = TMTask*;
using TimerProcPtr = void (*)(TMTaskPtr tmTaskPtr);
using TimerUPP = TimerProcPtr;

struct TMTaskState;  // private to the Time Manager

// The task record. Callers usually embed it as the first member of a larger record and
// clear it before the first install. It must stay in place while installed.
struct TMTask {
  QElemPtr qLink;
  SInt16 qType;        // set while installed; bit 14 (0x4000) marks an extended task
  TimerUPP tmAddr;     // the routine
  long tmCount;        // after RmvTime: time left (negated microseconds), 0 if none
  long tmWakeUp;       // when armed: the expiry time, in Microseconds64() units
  long tmReserved;
  TMTaskState* tmState;  // the task's thread while installed
};

enum : SInt16 { kTMTaskActive = SInt16(1 << 15), kTMTaskExtended = 0x4000 };

TimerUPP NewTimerUPP(TimerProcPtr userRoutine);
void DisposeTimerUPP(TimerUPP userUPP);
void InvokeTimerUPP(TMTaskPtr tmTaskPtr, TimerUPP userUPP);

// Installs the record (not yet armed). qErr when it is installed already.
OSErr InsTime(QElemPtr tmTaskPtr);
// Installs an extended task. Priming always counts from the time of the call, so a routine
// that primes itself again runs one delay after it returns (delays do not catch up).
OSErr InsXTime(QElemPtr tmTaskPtr);
OSErr InstallTimeTask(QElemPtr tmTaskPtr);
OSErr InstallXTimeTask(QElemPtr tmTaskPtr);
// Arms the task: count > 0 milliseconds, count < 0 negated microseconds, 0 at once.
// Priming an armed task re-arms it. qErr when the record is not installed.
OSErr PrimeTime(QElemPtr tmTaskPtr, long count);
// Removes the record; a removed or never installed record gives qErr and is left alone.
OSErr RmvTime(QElemPtr tmTaskPtr);
OSErr RemoveTimeTask(QElemPtr tmTaskPtr);

// Convenience overloads taking the task record itself.
inline QElemPtr TMTaskAsQElem(TMTask* t) { return reinterpret_cast<QElemPtr>(t); }
inline OSErr InsTime(TMTask* t) { return InsTime(TMTaskAsQElem(t)); }
inline OSErr InsXTime(TMTask* t) { return InsXTime(TMTaskAsQElem(t)); }
inline OSErr InstallTimeTask(TMTask* t) { return InstallTimeTask(TMTaskAsQElem(t)); }
inline OSErr InstallXTimeTask(TMTask* t) { return InstallXTimeTask(TMTaskAsQElem(t)); }
inline OSErr PrimeTime(TMTask* t, long count) { return PrimeTime(TMTaskAsQElem(t), count); }
inline OSErr RmvTime(TMTask* t) { return RmvTime(TMTaskAsQElem(t)); }
inline OSErr RemoveTimeTask(TMTask* t) { return RemoveTimeTask(TMTaskAsQElem(t)); }

// For tests: the removers on other threads that wait in RmvTime for a routine to end.
int TimeManagerRemoversWaiting();
