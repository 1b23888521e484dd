/*
 * Checks that LCleanupTask::CleanUpAtExit runs each task still alive, newest first, counting tasks
 * that another task's cleanup deletes or creates, and that a second call runs nothing.
 */
#include "platform/powerplant/LCleanupTask.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class Task : public LCleanupTask {
 public:
  Task(std::string name, std::vector<std::string>& log) : mName(std::move(name)), mLog(log) {}
  void DoCleanup() override {
    mLog.push_back(mName);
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

TEST(LCleanupTask, EachLiveTaskRunsOnceNewestFirst) {
  std::vector<std::string> log;
  Task first("first", log);
  auto* removed = new Task("removed", log);
  auto* victim = new Task("victim", log);
  Task killer("killer", log);
  auto* selfDeleting = new Task("self", log);
  Task* made = nullptr;
  // Deleted before cleanup, so it never runs.
  delete removed;
  selfDeleting->mAction = [&] { delete selfDeleting; };
  killer.mAction = [&] {
    delete victim;
    made = new Task("made", log);
  };
  LCleanupTask::CleanUpAtExit();
  // self is newest and runs first; killer deletes victim before its turn; made, created during
  // killer's cleanup, runs next, then first.
  EXPECT_EQ(log, (std::vector<std::string>{"self", "killer", "made", "first"}));

  log.clear();
  LCleanupTask::CleanUpAtExit();
  EXPECT_TRUE(log.empty());
  // Cleanup ran made but didn't delete it, so the test still has to.
  delete made;
}
