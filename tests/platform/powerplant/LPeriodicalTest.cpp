/*
 * Exercises LPeriodical's idle and repeat queues through Ticker, a subclass that logs
 * "name:event.what" to a shared vector on each SpendTime call and then runs an optional action.
 * The static DevoteTimeToIdlers and DevoteTimeToRepeaters passes hand the given event to the
 * members of their queue in start order. The log therefore shows who ran, in which pass and with
 * which event. The tests cover joining both queues, queue changes made from inside SpendTime, and
 * the timed form of StartIdling. They also use SlotsForTesting, the count of idle queue slots,
 * across nested passes.
 */
#include "platform/powerplant/LPeriodical.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The log is held by reference, so it must outlive the Ticker; mAction runs after the log entry,
// so an action that stops or deletes the Ticker still leaves its entry.
class Ticker : public LPeriodical {
 public:
  Ticker(std::string name, std::vector<std::string>& log) : mName(std::move(name)), mLog(log) {}
  void SpendTime(const EventRecord& inEvent) override {
    mLog.push_back(mName + ":" + std::to_string(inEvent.what));
    if (mAction) {
      mAction();
    }
  }
  std::function<void()> mAction;

 private:
  std::string mName;
  std::vector<std::string>& mLog;
};

// what is the only field Ticker logs, so kNull shows as ":0" and kKey as ":3".
const EventRecord kNull{0, 0, 0, {0, 0}, 0};
const EventRecord kKey{3, 'a', 0, {0, 0}, 0};

}  // namespace

TEST(LPeriodical, IdlersAndRepeatersGetTheirOwnPasses) {
  std::vector<std::string> log;
  Ticker idler("i", log), repeater("r", log), both("b", log);
  idler.StartIdling();
  repeater.StartRepeating();
  both.StartIdling();
  both.StartRepeating();
  both.StartIdling();  // joins once
  // Idlers run in start order, i then b; the repeater pass then runs r then b, each pass with its
  // own event.
  LPeriodical::DevoteTimeToIdlers(kNull);
  LPeriodical::DevoteTimeToRepeaters(kKey);
  EXPECT_EQ(log, (std::vector<std::string>{"i:0", "b:0", "r:3", "b:3"}));

  log.clear();
  // Stopping one role leaves the other: both stays in the idle queue.
  both.StopRepeating();
  EXPECT_TRUE(both.IsIdling());
  EXPECT_FALSE(both.IsRepeating());
  LPeriodical::DevoteTimeToRepeaters(kNull);
  EXPECT_EQ(log, (std::vector<std::string>{"r:0"}));
  idler.StopIdling();
  both.StopIdling();
  repeater.StopRepeating();
}

TEST(LPeriodical, PeriodicalsMayStopOrDeleteThemselvesAndOthersInSpendTime) {
  std::vector<std::string> log;
  auto* selfDeleting = new Ticker("d", log);
  Ticker stopper("s", log), victim("v", log), starter("t", log), late("l", log);
  // The start order is d, s, t, v, so starter runs before victim's turn comes.
  for (LPeriodical* p :
       std::initializer_list<LPeriodical*>{selfDeleting, &stopper, &starter, &victim}) {
    p->StartIdling();
  }
  // Deleting inside SpendTime is allowed; the second pass shows the deleted Ticker has left the
  // queue.
  selfDeleting->mAction = [&] { delete selfDeleting; };
  stopper.mAction = [&] { stopper.StopIdling(); };
  // victim, stopped before its turn, is skipped in this pass; late, started during the pass, does
  // not run until the next one.
  starter.mAction = [&] { victim.StopIdling(); late.StartIdling(); };
  LPeriodical::DevoteTimeToIdlers(kNull);
  EXPECT_EQ(log, (std::vector<std::string>{"d:0", "s:0", "t:0"}));

  log.clear();
  starter.mAction = nullptr;
  LPeriodical::DevoteTimeToIdlers(kNull);
  // Only t and l remain: s stopped itself, v was stopped, and l joined at the end of the queue.
  EXPECT_EQ(log, (std::vector<std::string>{"t:0", "l:0"}));
  starter.StopIdling();
  late.StopIdling();
}

TEST(LPeriodical, TimedFormWaitsForItsInterval) {
  std::vector<std::string> log;
  Ticker slow("slow", log), fast("fast", log);
  slow.StartIdling(3600.0);
  fast.StartIdling(0.005);
  // After the 20 ms sleep only the short interval has elapsed, so fast runs in the first pass and
  // slow does not.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  LPeriodical::DevoteTimeToIdlers(kNull);
  LPeriodical::DevoteTimeToIdlers(kNull);  // the interval has not passed again
  EXPECT_EQ(log, (std::vector<std::string>{"fast:0"}));
}

// An idler that stops and starts on every call while a pass stays open (an alert's loop
// inside SpendTime) keeps its one place; restarted, it waits for the next pass, and one
// deleted after it left is never called.
TEST(LPeriodical, StoppingAndStartingDuringAnOpenPassKeepsOnePlace) {
  std::vector<std::string> log;
  Ticker holder("h", log), flapper("f", log);
  auto* gone = new Ticker("g", log);
  holder.StartIdling();
  flapper.StartIdling();
  gone->StartIdling();
  // SlotsForTesting(true) counts the idle queue's slots; before includes holder, flapper and gone.
  const size_t before = LPeriodical::SlotsForTesting(true);
  size_t most = 0;
  bool held = false;
  holder.mAction = [&] {
    // std::exchange returns the old flag, so only the first call does the work; in the nested pass
    // holder only logs.
    if (std::exchange(held, true)) return;
    // gone leaves the queue while the outer pass is open; its slot is still counted until that
    // pass ends, as the final before - 1 shows.
    gone->StopIdling();
    for (int i = 0; i < 10000; ++i) {
      flapper.StopIdling();
      flapper.StartIdling();
      // Each restart must reuse flapper's one slot, so the count never rises above before.
      most = std::max(most, LPeriodical::SlotsForTesting(true));
    }
    // Deleting gone after it stopped must leave no call to it in either pass; the log has no g
    // entry.
    delete gone;
    LPeriodical::DevoteTimeToIdlers(kKey);  // a nested pass, as a modal loop runs one
  };
  LPeriodical::DevoteTimeToIdlers(kNull);
  EXPECT_EQ(most, before) << "the queue grew while the pass was open";
  EXPECT_EQ(log, (std::vector<std::string>{"h:0", "h:3", "f:3"}))
      << "the restarted idler runs in the nested pass, not again in the one it restarted in";
  // Once the outer pass has closed, gone's freed slot is dropped, giving one fewer than before.
  EXPECT_EQ(LPeriodical::SlotsForTesting(true), before - 1);

  log.clear();
  flapper.StopIdling();
  LPeriodical::DevoteTimeToIdlers(kNull);
  EXPECT_EQ(log, (std::vector<std::string>{"h:0"}));
  // Stopping flapper outside any pass frees its slot at once.
  EXPECT_EQ(LPeriodical::SlotsForTesting(true), before - 2);
  holder.StopIdling();
}
