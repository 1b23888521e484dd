// CSanta hears the machine's sleep and wake messages through the Sleep Manager's queue.
// CLibPCapRepromiscuator, owned by each live adapter, makes the capture tool reopen its
// device in promiscuous mode after a silent period or after a wake.
#pragma once

#include "platform/toolbox/MacTypes.h"
#include "platform/toolbox/Power.h"
#include "stats/CRegularPeriodical.h"

class CLibPCapInterface;

class CSanta {
 public:
  // The Sleep Manager element with guards that show it belongs to a living owner.
  struct MySleepQRec {
    SleepQRec mSleepQRec;
    UInt32 mHead;
    CSanta* mParent;
    UInt32 mTail;

    explicit MySleepQRec(CSanta* inParent);
    void CallbackIfValid(long inMessage);
  };

  CSanta();
  CSanta(const CSanta&) = delete;
  CSanta& operator=(const CSanta&) = delete;
  virtual ~CSanta();

  virtual void SleepNotification(long inMessage);

  static long SleepCallback(long inMessage, SleepQRec* inElement);

  MySleepQRec& GetSleepQRec() { return mSleepQRec; }

 private:
  MySleepQRec mSleepQRec;
};

class CLibPCapRepromiscuator : public CSanta, public CRegularPeriodical {
 public:
  static constexpr UInt32 kQuietPeriodTicks = 1800;
  static constexpr UInt32 kWakePeriodTicks = 900;

  explicit CLibPCapRepromiscuator(CLibPCapInterface& inInterface);
  ~CLibPCapRepromiscuator() override;

  void GotPacket() { mGotPacket = true; }
  void SleepNotification(long inMessage) override;
  void RegularPeriod() override;
  void Repromiscuate();
  // Re-arming requests made so far.
  UInt32 GetRepromiscuationCount() const { return mRepromiscuations; }

 private:
  CLibPCapInterface& mInterface;
  UInt32 mRepromiscuations = 0;
  bool mGotPacket = true;
  bool mWokeUp = false;
};
