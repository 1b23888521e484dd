/*
 * Tests LBroadcaster delivery to Recorder listeners, which log each message, bump an optional int
 * counter passed as ioParam, and can run an action while being called. They check delivery order,
 * duplicate adds, stopping either side, and that removing or deleting listeners, or deleting the
 * broadcaster itself, during delivery leaves both sides with matching links.
 */
#include "platform/powerplant/LBroadcaster.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/powerplant/LListener.h"

namespace {

// Records what it hears in a shared log and runs an optional action on each message.
class Recorder : public LListener {
 public:
  Recorder(std::string name, std::vector<std::string>& log) : mName(std::move(name)), mLog(log) {}
  void ListenToMessage(MessageT inMessage, void* ioParam) override {
    mLog.push_back(mName + ":" + std::to_string(inMessage));
    // The counter lets a test count deliveries without reading the log.
    if (ioParam != nullptr) {
      ++*static_cast<int*>(ioParam);
    }
    if (mAction) {
      mAction();
    }
  }
  std::function<void()> mAction;

 private:
  std::string mName;
  std::vector<std::string>& mLog;
};

}  // namespace

TEST(LBroadcaster, DeliversInOrderAndDropsWhileStopped) {
  std::vector<std::string> log;
  LBroadcaster broadcaster;
  Recorder a("a", log), b("b", log);
  broadcaster.AddListener(&a);
  broadcaster.AddListener(&b);
  broadcaster.AddListener(&a);  // joins once
  int heard = 0;
  broadcaster.BroadcastMessage(900, &heard);
  // a was added twice but hears once, so two deliveries bump the counter.
  EXPECT_EQ(heard, 2);

  broadcaster.StopBroadcasting();
  // Sent while stopped, message 1 is dropped and never shows up later.
  broadcaster.BroadcastMessage(1);
  broadcaster.StartBroadcasting();
  b.StopListening();
  broadcaster.BroadcastMessage(2);
  b.StartListening();
  broadcaster.RemoveListener(&a);
  broadcaster.BroadcastMessage(3);
  // Message 2 reaches only a because b had stopped listening; message 3 reaches only b because a
  // was removed.
  EXPECT_EQ(log, (std::vector<std::string>{"a:900", "b:900", "a:2", "b:3"}));
  EXPECT_FALSE(a.HasBroadcaster(&broadcaster));
  EXPECT_TRUE(b.HasBroadcaster(&broadcaster));
}

TEST(LBroadcaster, ListenersMayLeaveOrDieDuringDelivery) {
  std::vector<std::string> log;
  LBroadcaster broadcaster;
  auto* a = new Recorder("a", log);
  Recorder b("b", log), c("c", log), d("d", log);
  for (LListener* l : std::initializer_list<LListener*>{a, &b, &c, &d}) {
    broadcaster.AddListener(l);
  }
  Recorder late("late", log);
  a->mAction = [&] { delete a; };                               // dies while being called
  // c is removed before its turn and late is added during delivery; c is skipped, and late hears
  // only from the next message on, after the others.
  b.mAction = [&] { broadcaster.RemoveListener(&c); broadcaster.AddListener(&late); };
  broadcaster.BroadcastMessage(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "d:1"}));

  log.clear();
  b.mAction = nullptr;
  broadcaster.BroadcastMessage(2);
  EXPECT_EQ(log, (std::vector<std::string>{"b:2", "d:2", "late:2"}));
}

TEST(LBroadcaster, BroadcasterMayDieDuringItsOwnDelivery) {
  std::vector<std::string> log;
  auto* broadcaster = new LBroadcaster;
  Recorder a("a", log), b("b", log);
  broadcaster->AddListener(&a);
  broadcaster->AddListener(&b);
  // The broadcaster is deleted inside a's handler; b is then not called, and neither listener
  // keeps a link to it.
  a.mAction = [&] { delete broadcaster; };
  broadcaster->BroadcastMessage(7);
  EXPECT_EQ(log, (std::vector<std::string>{"a:7"}));
  EXPECT_FALSE(a.HasBroadcaster(broadcaster));
  EXPECT_FALSE(b.HasBroadcaster(broadcaster));
}

TEST(LBroadcaster, EitherSideLeavesTheOtherWhenDeleted) {
  std::vector<std::string> log;
  LBroadcaster keeper;
  auto* listener = new Recorder("x", log);
  keeper.AddListener(listener);
  delete listener;
  // Deleting a listener unlinks it, so a later broadcast reaches no one.
  EXPECT_FALSE(keeper.HasListener(listener));
  keeper.BroadcastMessage(1);
  EXPECT_TRUE(log.empty());

  Recorder survivor("s", log);
  auto* gone = new LBroadcaster;
  gone->AddListener(&survivor);
  keeper.AddListener(&survivor);
  // Deleting one broadcaster removes only its own link; survivor still listens to keeper.
  delete gone;
  EXPECT_FALSE(survivor.HasBroadcaster(gone));
  EXPECT_TRUE(survivor.HasBroadcaster(&keeper));
}
