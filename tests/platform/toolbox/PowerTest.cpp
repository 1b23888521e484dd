/*
 * Checks the sleep queue: each installed record receives every delivered message until it is
 * removed, answers come back to the sender, and removal during a delivery is honoured. Listener
 * owns a record and logs the messages its procedure receives.
 */
#include "platform/toolbox/Power.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

struct Listener {
  SleepQRec rec{};
  std::vector<long> messages;
  long answer = 0;
  SleepQRec* removeDuringCall = nullptr;

  Listener() {
    rec.sleepQType = sleepQType;
    rec.sleepQProc = NewSleepQUPP(&Proc);
  }

  static long Proc(long message, SleepQRecPtr r) {
    // Recovers the Listener from its record pointer, which relies on rec being the first member.
    auto* self = reinterpret_cast<Listener*>(r);
    self->messages.push_back(message);
    if (self->removeDuringCall != nullptr) SleepQRemove(self->removeDuringCall);
    return self->answer;
  }
};

}  // namespace

TEST(SleepQueue, DeliversToEveryInstalledRecordUntilRemoved) {
  Listener a, b;
  SleepQInstall(&a.rec);
  SleepQInstall(&b.rec);
  // Installing a record that is already queued does not add it again, so a receives a single
  // message.
  SleepQInstall(&a.rec);  // a second install changes nothing
  EXPECT_EQ(SleepQDeliverForTest(sleepWakeUp), 0);
  EXPECT_EQ(a.messages, std::vector<long>{sleepWakeUp});
  EXPECT_EQ(b.messages, std::vector<long>{sleepWakeUp});

  b.answer = 7;  // a refusal comes back to the sender
  EXPECT_EQ(SleepQDeliverForTest(sleepRequest), 7);

  SleepQRemove(&a.rec);
  SleepQDeliverForTest(suspendWakeUp);
  EXPECT_EQ(a.messages, (std::vector<long>{sleepWakeUp, sleepRequest}));
  EXPECT_EQ(b.messages, (std::vector<long>{sleepWakeUp, sleepRequest, suspendWakeUp}));
  SleepQRemove(&b.rec);
  SleepQRemove(&b.rec);  // removing twice is harmless
}

TEST(SleepQueue, RecordRemovedByAnEarlierProcedureIsNotCalled) {
  Listener a, b;
  // a, installed first, runs first and removes b before b's turn.
  a.removeDuringCall = &b.rec;
  SleepQInstall(&a.rec);
  SleepQInstall(&b.rec);
  SleepQDeliverForTest(sleepDemand);
  EXPECT_EQ(a.messages.size(), 1u);
  EXPECT_TRUE(b.messages.empty());
  a.removeDuringCall = &a.rec;  // and a procedure may remove its own record
  SleepQDeliverForTest(sleepDemand);
  // After a removes itself, this third delivery reaches no one, so a holds two messages.
  SleepQDeliverForTest(sleepDemand);
  EXPECT_EQ(a.messages.size(), 2u);
}

TEST(SleepQueue, NoWakeIsReportedWithoutASuspend) {
  Listener a;
  SleepQInstall(&a.rec);
  SleepQCheckForWake();  // the first check only takes the reference
  EXPECT_FALSE(SleepQCheckForWake());
  EXPECT_TRUE(a.messages.empty());
  SleepQRemove(&a.rec);
}
