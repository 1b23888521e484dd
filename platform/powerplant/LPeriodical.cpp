#include "platform/powerplant/LPeriodical.h"

#include <algorithm>
#include <vector>

namespace {

// A queue keeps its members in the order they joined. While a pass runs, a member that
// leaves keeps its place (marked not queued; nulled when it is deleted), so the pass can
// keep its own; one that joins again meanwhile takes its old place back, so a member that
// stops and starts on every call while an alert's loop keeps a pass open does not grow the
// queue. The queue is compacted when the outermost pass ends.
struct PeriodicalQueue {
  std::vector<LPeriodical*> members;
  int passes = 0;
  unsigned long long joins = 0;

  void Erase(LPeriodical* inPeriodical) {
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
  for (Queue queue : {Queue::Idlers, Queue::Repeaters}) {
    Membership& membership = queue == Queue::Idlers ? mIdler : mRepeater;
    if (membership.placed) {
      QueueOf(queue == Queue::Idlers).Erase(this);
    }
  }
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
  PeriodicalQueue& queue = QueueOf(inQueue == Queue::Idlers);
  membership.queued = true;
  membership.joined = ++queue.joins;
  if (!membership.placed) {
    queue.members.push_back(this);
    membership.placed = true;
  }
}

void LPeriodical::Leave(Queue inQueue) {
  Membership& membership = inQueue == Queue::Idlers ? mIdler : mRepeater;
  if (!membership.queued) {
    return;
  }
  membership.queued = false;
  PeriodicalQueue& queue = QueueOf(inQueue == Queue::Idlers);
  if (queue.passes == 0) {
    queue.Erase(this);
    membership.placed = false;
  }
}

void LPeriodical::DevoteTimeToIdlers(const EventRecord& inMacEvent) {
  DevoteTime(Queue::Idlers, inMacEvent);
}

void LPeriodical::DevoteTimeToRepeaters(const EventRecord& inMacEvent) {
  DevoteTime(Queue::Repeaters, inMacEvent);
}

void LPeriodical::DevoteTime(Queue inQueue, const EventRecord& inMacEvent) {
  const bool idlers = inQueue == Queue::Idlers;
  PeriodicalQueue& queue = QueueOf(idlers);
  // Ends the pass also when SpendTime throws; the outermost drops the places of those
  // that left.
  struct Pass {
    PeriodicalQueue& queue;
    bool idlers;
    Pass(PeriodicalQueue& q, bool i) : queue(q), idlers(i) { ++queue.passes; }
    ~Pass() {
      if (--queue.passes == 0) {
        const auto left = [this](LPeriodical* periodical) {
          if (periodical == nullptr) {
            return true;
          }
          Membership& membership = idlers ? periodical->mIdler : periodical->mRepeater;
          if (membership.queued) {
            return false;
          }
          membership.placed = false;
          return true;
        };
        queue.members.erase(std::remove_if(queue.members.begin(), queue.members.end(), left),
                            queue.members.end());
      }
    }
  } pass(queue, idlers);

  // Members that join during the pass wait for the next one.
  const size_t count = queue.members.size();
  const unsigned long long joinedBefore = queue.joins;
  for (size_t i = 0; i < count; ++i) {
    LPeriodical* periodical = queue.members[i];
    if (periodical == nullptr) {
      continue;
    }
    Membership& membership = idlers ? periodical->mIdler : periodical->mRepeater;
    if (!membership.queued || membership.joined > joinedBefore) {
      continue;
    }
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

size_t LPeriodical::SlotsForTesting(bool inIdlers) { return QueueOf(inIdlers).members.size(); }

double LPeriodical::SecondsToNextCall() {
  double soonest = -1;
  for (bool idlers : {true, false}) {
    for (LPeriodical* periodical : QueueOf(idlers).members) {
      if (periodical == nullptr) {
        continue;
      }
      const Membership& membership = idlers ? periodical->mIdler : periodical->mRepeater;
      if (!membership.queued) {
        continue;
      }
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
