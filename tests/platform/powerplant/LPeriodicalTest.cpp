#include "platform/powerplant/LPeriodical.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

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
  LPeriodical::DevoteTimeToIdlers(kNull);
  LPeriodical::DevoteTimeToRepeaters(kKey);
  EXPECT_EQ(log, (std::vector<std::string>{"i:0", "b:0", "r:3", "b:3"}));

  log.clear();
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
  for (LPeriodical* p :
       std::initializer_list<LPeriodical*>{selfDeleting, &stopper, &starter, &victim}) {
    p->StartIdling();
  }
  selfDeleting->mAction = [&] { delete selfDeleting; };
  stopper.mAction = [&] { stopper.StopIdling(); };
  starter.mAction = [&] { victim.StopIdling(); late.StartIdling(); };
  LPeriodical::DevoteTimeToIdlers(kNull);
  EXPECT_EQ(log, (std::vector<std::string>{"d:0", "s:0", "t:0"}));

  log.clear();
  starter.mAction = nullptr;
  LPeriodical::DevoteTimeToIdlers(kNull);
  EXPECT_EQ(log, (std::vector<std::string>{"t:0", "l:0"}));
  starter.StopIdling();
  late.StopIdling();
}

TEST(LPeriodical, TimedFormWaitsForItsInterval) {
  std::vector<std::string> log;
  Ticker slow("slow", log), fast("fast", log);
  slow.StartIdling(3600.0);
  fast.StartIdling(0.005);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  LPeriodical::DevoteTimeToIdlers(kNull);
  LPeriodical::DevoteTimeToIdlers(kNull);  // the interval has not passed again
  EXPECT_EQ(log, (std::vector<std::string>{"fast:0"}));
}
