/*
 * CSanta installs a guarded record in the Sleep Manager's queue for its lifetime. SleepCallback
 * maps the queue element back to that record and, if the guards hold, calls the owner's
 * SleepNotification. CLibPCapRepromiscuator, a regular periodical, asks its interface to re-arm
 * promiscuous mode when a period passes without GotPacket, or after a wake message shortens the
 * period.
 */
#include "capture/CLibPCapRepromiscuator.h"

#include <string>

#include <log4cpp/Category.hh>

#include "capture/CLibPCapInterface.h"
#include "foundation/ULog4Cpp.h"

namespace {

log4cpp::Category* gSantaLog = &log4cpp::Category::getInstance("CSanta");
log4cpp::Category* gLibPCapRepromiscuatorLog = &log4cpp::Category::getInstance("CLibPCapRepromiscuator");

// CallbackIfValid checks both guards before it uses mParent.
constexpr UInt32 kHeadGuard = 'head';
constexpr UInt32 kTailGuard = 'tail';

// One routine descriptor is shared by every record; it is made on the first call.
SleepQUPP SharedUPP() {
  static SleepQUPP gUPP = NewSleepQUPP(&CSanta::SleepCallback);
  return gUPP;
}

}  // namespace

// Throws on a null parent or a failed descriptor. The record is unlinked until CSanta's
// constructor installs it.
CSanta::MySleepQRec::MySleepQRec(CSanta* inParent)
    : mSleepQRec{}, mHead(kHeadGuard), mParent(inParent), mTail(kTailGuard) {
  if (inParent == nullptr) {
    ULog4Cpp::ThrowNull("inParent", PP_FAIL_WHERE__);
  }
  SleepQUPP upp = SharedUPP();
  if (upp == nullptr) {
    ULog4Cpp::ThrowNull("gUPP", PP_FAIL_WHERE__);
  }
  mSleepQRec.sleepQLink = nullptr;
  mSleepQRec.sleepQType = sleepQType;
  mSleepQRec.sleepQProc = upp;
  mSleepQRec.sleepQFlags = 0;
}

void CSanta::MySleepQRec::CallbackIfValid(long inMessage) {
  if (mHead == kHeadGuard && mTail == kTailGuard && mParent != nullptr) {
    mParent->SleepNotification(inMessage);
  }
}

// The destructor removes the record so the callback no longer reaches this object.
CSanta::CSanta() : mSleepQRec(this) { SleepQInstall(&mSleepQRec.mSleepQRec); }

CSanta::~CSanta() { SleepQRemove(&mSleepQRec.mSleepQRec); }

void CSanta::SleepNotification(long inMessage) {
  gSantaLog->debug(" inMessage=" + std::to_string(inMessage));
}

long CSanta::SleepCallback(long inMessage, SleepQRec* inElement) {
  if (inElement != nullptr) {
    // The Sleep Manager element is the first member of the guarded record.
    reinterpret_cast<MySleepQRec*>(inElement)->CallbackIfValid(inMessage);
  }
  // The result is 0 for every message.
  return 0;
}

CLibPCapRepromiscuator::CLibPCapRepromiscuator(CLibPCapInterface& inInterface)
    : CRegularPeriodical(kQuietPeriodTicks), mInterface(inInterface) {
  StartPeriodical();
}

CLibPCapRepromiscuator::~CLibPCapRepromiscuator() { StopPeriodical(); }

void CLibPCapRepromiscuator::SleepNotification(long inMessage) {
  // Only the two wake messages count; all other sleep messages are ignored.
  if (inMessage != sleepWakeUp && inMessage != suspendWakeUp) {
    return;
  }
  gLibPCapRepromiscuatorLog->debug(" repromiscuating soon due to wake");
  SetPeriodTickCount(0);
  SetPeriodTickCount(kWakePeriodTicks);
  mWokeUp = true;
}

// After a wake the period stays 900 ticks, re-arming each time, until a period sees a packet and
// restores 1800. Both flags reset after every period.
void CLibPCapRepromiscuator::RegularPeriod() {
  if (mWokeUp) {
    gLibPCapRepromiscuatorLog->debug(" repromiscuating due to wake");
    Repromiscuate();
  } else if (!mGotPacket) {
    gLibPCapRepromiscuatorLog->debug(" repromiscuating due to lack of packets");
    Repromiscuate();
  } else {
    SetPeriodTickCount(kQuietPeriodTicks);
  }
  mGotPacket = false;
  mWokeUp = false;
}

void CLibPCapRepromiscuator::Repromiscuate() {
  // Counted before the call, so failed requests count too. Their exceptions are logged at ERROR
  // and swallowed.
  ++mRepromiscuations;
  try {
    mInterface.Repromiscuate();
  }
  SquelchExceptions_(*gLibPCapRepromiscuatorLog, log4cpp::Priority::ERROR, "Repromiscuate")
  mGotPacket = false;
}
