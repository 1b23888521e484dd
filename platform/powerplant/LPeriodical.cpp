#include "platform/powerplant/LPeriodical.h"

#include <algorithm>
#include <vector>

namespace {

// A queue keeps its members in the order they joined. While a pass runs, members that
// leave are nulled out instead of erased, so the pass can keep its place; the queue is
// compacted when the outermost pass ends.
struct PeriodicalQueue {
  std::vector<LPeriodical*> members;
  int passes = 0;

  void Remove(LPeriodical* inPeriodical) {
    auto it = std::find(members.begin(), members.end(), inPeriodical);
    if (it == members.end()) {
      return;
    }
    if (passes > 0) {
      *it = nullptr;
    } else {
      members.erase(it);
    }
  }
};

PeriodicalQueue& QueueOf(bool inIdlers) {
  static PeriodicalQueue sIdlers;
  static PeriodicalQueue sRepeaters;
  return inIdlers ? sIdlers : sRepeaters;
}

}  // namespace

LPeriodical::~LPeriodical() {
  Leave(Queue::Idlers);
  Leave(Queue::Repeaters);
}

void LPeriodical::StartIdling() { Join(Queue::Idlers, 0); }
void LPeriodical::StopIdling() { Leave(Queue::Idlers); }
void LPeriodical::StartRepeating() { Join(Queue::Repeaters, 0); }
void LPeriodical::StopRepeating() { Leave(Queue::Repeaters); }
void LPeriodical::StartIdling(double inInterval) { Join(Queue::Idlers, inInterval); }
void LPeriodical::StartRepeating(double inInterval) { Join(Queue::Repeaters, inInterval); }

void LPeriodical::Join(Queue inQueue, double inInterval) {
  Membership& membership = inQueue == Queue::Idlers ? mIdler : mRepeater;
  membership.interval = inInterval > 0 ? inInterval : 0;
  membership.lastCall = Clock::now();
  if (membership.queued) {
    return;
  }
  QueueOf(inQueue == Queue::Idlers).members.push_back(this);
  membership.queued = true;
}

void LPeriodical::Leave(Queue inQueue) {
  Membership& membership = inQueue == Queue::Idlers ? mIdler : mRepeater;
  if (!membership.queued) {
    return;
  }
  QueueOf(inQueue == Queue::Idlers).Remove(this);
  membership.queued = false;
}

void LPeriodical::DevoteTimeToIdlers(const EventRecord& inMacEvent) {
  DevoteTime(Queue::Idlers, inMacEvent);
}

void LPeriodical::DevoteTimeToRepeaters(const EventRecord& inMacEvent) {
  DevoteTime(Queue::Repeaters, inMacEvent);
}

void LPeriodical::DevoteTime(Queue inQueue, const EventRecord& inMacEvent) {
  PeriodicalQueue& queue = QueueOf(inQueue == Queue::Idlers);
  // Ends the pass also when SpendTime throws.
  struct Pass {
    PeriodicalQueue& queue;
    explicit Pass(PeriodicalQueue& q) : queue(q) { ++queue.passes; }
    ~Pass() {
      if (--queue.passes == 0) {
        queue.members.erase(std::remove(queue.members.begin(), queue.members.end(), nullptr),
                            queue.members.end());
      }
    }
  } pass(queue);

  // Members that join during the pass wait for the next one.
  size_t count = queue.members.size();
  for (size_t i = 0; i < count; ++i) {
    LPeriodical* periodical = queue.members[i];
    if (periodical == nullptr) {
      continue;
    }
    Membership& membership =
        inQueue == Queue::Idlers ? periodical->mIdler : periodical->mRepeater;
    if (membership.interval > 0) {
      Clock::time_point now = Clock::now();
      if (std::chrono::duration<double>(now - membership.lastCall).count() <
          membership.interval) {
        continue;
      }
      membership.lastCall = now;
    }
    periodical->SpendTime(inMacEvent);
  }
}

double LPeriodical::SecondsToNextCall() {
  double soonest = -1;
  for (bool idlers : {true, false}) {
    for (LPeriodical* periodical : QueueOf(idlers).members) {
      if (periodical == nullptr) {
        continue;
      }
      const Membership& membership = idlers ? periodical->mIdler : periodical->mRepeater;
      double wait = 0;
      if (membership.interval > 0) {
        const double since = std::chrono::duration<double>(Clock::now() - membership.lastCall).count();
        wait = std::max(0.0, membership.interval - since);
      }
      if (soonest < 0 || wait < soonest) {
        soonest = wait;
      }
    }
  }
  return soonest;
}
