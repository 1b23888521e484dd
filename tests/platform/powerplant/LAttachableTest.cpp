/*
 * Checks LAttachable hosts against Probe attachments, which log each execution and destruction
 * into a shared vector and can run any action while executing. The tests cover filtering by
 * message, insertion order, whether the host's own handling should still run, ownership when the
 * host is destroyed, moving an attachment between hosts, and attachments or the host being deleted
 * inside ExecuteAttachments.
 */
#include "platform/powerplant/LAttachable.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/powerplant/LAttachment.h"

namespace {

class Probe : public LAttachment {
 public:
  Probe(std::string name, std::vector<std::string>& log, MessageT message = msg_AnyMessage,
        bool executeHost = true)
      : LAttachment(message, executeHost), mName(std::move(name)), mLog(log) {}
  // Logging destruction shows which attachments a host deleted, and in what order.
  ~Probe() override { mLog.push_back("~" + mName); }
  std::function<void()> mAction;

 protected:
  void ExecuteSelf(MessageT inMessage, void*) override {
    mLog.push_back(mName + ":" + std::to_string(inMessage));
    if (mAction) {
      mAction();
    }
  }

 private:
  std::string mName;
  std::vector<std::string>& mLog;
};

}  // namespace

TEST(LAttachable, ExecutesMatchingAttachmentsInOrderAndCollectsTheirVerdict) {
  std::vector<std::string> log;
  LAttachable host;
  auto* draw = new Probe("draw", log, msg_DrawOrPrint);
  auto* any = new Probe("any", log);
  auto* veto = new Probe("veto", log, msg_Click, false);
  host.AddAttachment(draw);
  host.AddAttachment(veto);
  // Passing veto as the second argument puts any before it, so the order is draw, any, veto.
  host.AddAttachment(any, veto);  // before veto

  EXPECT_TRUE(host.ExecuteAttachments(msg_DrawOrPrint, nullptr));
  // Both any and veto match a click; veto was built with executeHost false, so the result is
  // false.
  EXPECT_FALSE(host.ExecuteAttachments(msg_Click, nullptr));
  EXPECT_EQ(log, (std::vector<std::string>{"draw:811", "any:811", "any:812", "veto:812"}));

  // An attachment may turn off the host's own handling (a command disabler).
  log.clear();
  // The attachment clears its own flag while executing, and the result for this message already
  // reflects the change.
  any->mAction = [&] { any->SetExecuteHost(false); };
  EXPECT_FALSE(host.ExecuteAttachments(msg_CommandStatus, nullptr));
  EXPECT_EQ(log, (std::vector<std::string>{"any:815"}));
  EXPECT_EQ(any->GetOwnerHost(), &host);
}

TEST(LAttachable, HostDeletesOwnedAttachmentsAndReleasesTheOthers) {
  std::vector<std::string> log;
  Probe kept("kept", log);
  {
    LAttachable host;
    host.AddAttachment(new Probe("owned", log));
    // The third argument, false, keeps ownership with the caller, so the host releases kept
    // instead of deleting it.
    host.AddAttachment(&kept, nullptr, false);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"~owned"}));
  EXPECT_EQ(kept.GetOwnerHost(), nullptr);

  LAttachable host;
  auto* leaving = new Probe("leaving", log);
  host.AddAttachment(leaving);
  delete leaving;  // takes itself off its host
  EXPECT_FALSE(host.HasAttachment(leaving));
  EXPECT_TRUE(host.ExecuteAttachments(1, nullptr));

  LAttachable other;
  host.AddAttachment(&kept, nullptr, false);
  // kept belongs to one host at a time, so adding it to other takes it off host.
  other.AddAttachment(&kept, nullptr, false);  // moves
  EXPECT_FALSE(host.HasAttachment(&kept));
  EXPECT_EQ(kept.GetOwnerHost(), &other);
  other.RemoveAttachment(&kept);
}

TEST(LAttachable, AttachmentsAndHostMayGoAwayDuringExecution) {
  std::vector<std::string> log;
  LAttachable host;
  auto* first = new Probe("first", log);
  auto* second = new Probe("second", log);
  auto* third = new Probe("third", log);
  host.AddAttachment(first);
  host.AddAttachment(second);
  host.AddAttachment(third);
  // Adds a new attachment, then deletes a later one and itself; the log shows second skipped, the
  // added one not run in this pass, and third still run.
  first->mAction = [&] {
    host.AddAttachment(new Probe("added", log));
    delete second;
    delete first;  // last: the action itself goes with it
  };
  EXPECT_TRUE(host.ExecuteAttachments(5, nullptr));
  EXPECT_EQ(log, (std::vector<std::string>{"first:5", "~second", "~first", "third:5"}));

  log.clear();
  auto* doomed = new LAttachable;
  auto* killer = new Probe("killer", log);
  doomed->AddAttachment(killer);
  doomed->AddAttachment(new Probe("after", log));
  // Deleting the host during execution destroys after without ever running it, then killer.
  killer->mAction = [&] { delete doomed; };
  doomed->ExecuteAttachments(6, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"killer:6", "~after", "~killer"}));
}
