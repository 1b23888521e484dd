// Sleep Manager: a queue of records whose procedures hear of the machine's sleep and wake.
#pragma once

#include "platform/toolbox/MacTypes.h"

struct SleepQRec;
using SleepQRecPtr = SleepQRec*;
using SleepQProcPtr = long (*)(long message, SleepQRecPtr qRecPtr);
using SleepQUPP = SleepQProcPtr;

struct SleepQRec {
  SleepQRecPtr sleepQLink;
  SInt16 sleepQType;  // sleepQType
  SleepQUPP sleepQProc;
  SInt16 sleepQFlags;
};

enum : SInt16 { sleepQType = 16, slpQType = sleepQType };

// Messages passed to the procedures.
enum : long {
  sleepRequest = 1,
  sleepDemand = 2,
  sleepWakeUp = 3,
  sleepRevoke = 4,
  sleepUnlock = 4,
  sleepDeny = 5,
  sleepNow = 6,
  dozeDemand = 7,
  dozeWakeUp = 8,
  dozeRequest = 9,
  enterStandby = 10,
  enterRun = 11,
  suspendRequest = 12,
  suspendDemand = 13,
  suspendRevoke = 14,
  suspendWakeUp = 15,
};

SleepQUPP NewSleepQUPP(SleepQProcPtr userRoutine);
void DisposeSleepQUPP(SleepQUPP userUPP);
long InvokeSleepQUPP(long message, SleepQRecPtr qRecPtr, SleepQUPP userUPP);

// Adds a record (once; a second install of the same record is ignored).
void SleepQInstall(SleepQRecPtr qRecPtr);
// Removes a record; afterwards its procedure is not called again. Removing a record that
// is not installed does nothing.
void SleepQRemove(SleepQRecPtr qRecPtr);

// Delivers a message to every installed record's procedure on the calling thread and
// returns the first non-zero answer (0 when all accept). Records may be removed or
// installed from inside a procedure.
long SleepQDeliverForTest(long message);

// Looks for a suspend of the machine since the last call (CLOCK_BOOTTIME gained on
// CLOCK_MONOTONIC) and, when there was one, delivers sleepWakeUp on the calling thread.
// The event loop calls it at idle time. True when a wake was delivered.
bool SleepQCheckForWake();
