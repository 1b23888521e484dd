// Regular periodicals on the tick clock, and the graph item server's registrations.
#include "stats/CRegularPeriodical.h"

#include <gtest/gtest.h>

#include "stats/CGraphItemServer.h"
#include "tests/stats/StatTestSupport.h"

namespace {

using stattest::FakeClock;

class Counter : public CRegularPeriodical {
 public:
  explicit Counter(UInt32 period) : CRegularPeriodical(period) {}
  void RegularPeriod() override { ++calls; }
  int calls = 0;
};

TEST(RegularPeriodical, RunsOncePerPeriodWithoutCatchingUp) {
  FakeClock clock;
  Counter counter(300);
  const EventRecord idle{};
  counter.SpendTime(idle);  // the first idle turn is due
  EXPECT_EQ(counter.calls, 1);
  clock.ticks += 300;
  counter.SpendTime(idle);
  EXPECT_EQ(counter.calls, 1);  // due only after now + 300
  clock.ticks += 1;
  counter.SpendTime(idle);
  EXPECT_EQ(counter.calls, 2);
  clock.ticks += 5000;  // a long gap gives one call, not several
  counter.SpendTime(idle);
  counter.SpendTime(idle);
  EXPECT_EQ(counter.calls, 3);

  // 100 ticks before the next call, the period grows from 300 to 600: 400 ticks to go.
  clock.ticks += 200;
  counter.SetPeriodTickCount(600);
  clock.ticks += 400;
  counter.SpendTime(idle);
  EXPECT_EQ(counter.calls, 3);
  clock.ticks += 1;
  counter.SpendTime(idle);
  EXPECT_EQ(counter.calls, 4);

  counter.ResetPeriod();
  counter.SpendTime(idle);
  EXPECT_EQ(counter.calls, 4);
  clock.ticks += 1;
  counter.SpendTime(idle);
  EXPECT_EQ(counter.calls, 5);

  counter.StartPeriodical();
  EXPECT_TRUE(counter.IsIdling());
  counter.StopPeriodical();
  EXPECT_FALSE(counter.IsIdling());
}

class Item : public CGraphableItem {
 public:
  explicit Item(CGraphItemServer* server) : CGraphableItem(server) {}
  void Reset() override { ++resets; }
  void ReceiveMessage(long message, void*) override { last = message; }
  int resets = 0;
  long last = 0;
};

TEST(GraphItemServer, RelaysToItemsAndForgetsThemBothWays) {
  auto server = std::make_unique<CGraphItemServer>();
  Item a(server.get());
  {
    Item b(server.get());
    EXPECT_EQ(server->CountClientItems(), 2u);
    server->SendReset();
    server->SendMessageToItems(42, nullptr);
    EXPECT_EQ(b.resets, 1);
    EXPECT_EQ(b.last, 42);
  }
  EXPECT_EQ(server->CountClientItems(), 1u);
  server->RemoveClientItem(nullptr);  // not listed: nothing changes
  EXPECT_EQ(server->CountClientItems(), 1u);
  EXPECT_EQ(a.resets, 1);
  server.reset();  // the item's destructor must not reach the gone server
  EXPECT_EQ(a.GetServer(), nullptr);
  Item orphan(nullptr);
  EXPECT_EQ(orphan.GetServer(), nullptr);
}

}  // namespace
