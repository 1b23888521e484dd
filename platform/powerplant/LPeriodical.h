// Objects that get time from the event loop. Idlers are called when the loop has no
// event to handle; repeaters on every pass of the loop. The loop (and modal loops)
// call DevoteTimeToIdlers and DevoteTimeToRepeaters on the main thread.
//
// A periodical may start or stop any periodical, or delete itself or another, from
// SpendTime: one that stopped is not called again in that pass, one that started is
// called from the next pass on. The timed forms call SpendTime at most once per
// interval (in seconds).
#pragma once

#include <chrono>
#include <cstddef>

#include "platform/powerplant/PPEvents.h"

class LPeriodical {
 public:
  LPeriodical() = default;
  // A copy is neither idling nor repeating.
  LPeriodical(const LPeriodical&) : LPeriodical() {}
  LPeriodical& operator=(const LPeriodical&) { return *this; }
  // Leaves both queues.
  virtual ~LPeriodical();

  virtual void StartIdling();
  virtual void StopIdling();
  virtual void StartRepeating();
  virtual void StopRepeating();

  virtual void SpendTime(const EventRecord& inMacEvent) = 0;

  virtual void StartIdling(double inInterval);
  virtual void StartRepeating(double inInterval);

  bool IsIdling() const { return mIdler.queued; }
  bool IsRepeating() const { return mRepeater.queued; }

  static void DevoteTimeToIdlers(const EventRecord& inMacEvent);
  static void DevoteTimeToRepeaters(const EventRecord& inMacEvent);

  // Seconds until a periodical wants time: 0 when a repeater or an untimed idler is
  // waiting for every pass, the shortest remaining interval of the timed ones, or a
  // negative value when nothing is idling or repeating (the event loop may sleep).
  static double SecondsToNextCall();

  // Places the idler or repeater queue holds, those of periodicals that left during an
  // open pass included.
  static size_t SlotsForTesting(bool inIdlers);

 private:
  using Clock = std::chrono::steady_clock;
  struct Membership {
    bool queued = false;
    bool placed = false;    // has a place in the queue (kept after leaving, until the pass ends)
    unsigned long long joined = 0;  // the queue's join count when it last joined
    double interval = 0;  // seconds; 0 = every pass
    Clock::time_point lastCall{};
  };
  enum class Queue { Idlers, Repeaters };

  void Join(Queue inQueue, double inInterval);
  void Leave(Queue inQueue);
  static void DevoteTime(Queue inQueue, const EventRecord& inMacEvent);

  Membership mIdler;
  Membership mRepeater;
};
