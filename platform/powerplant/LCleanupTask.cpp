/*
 * Keeps every live task on one mutex-guarded list: constructors add to it and destructors remove
 * from it. CleanUpAtExit pops the newest task under the lock and calls DoCleanup with the lock
 * released, so DoCleanup may create or delete tasks.
 */
#include "platform/powerplant/LCleanupTask.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Tasks may come and go on other threads (Time Manager tasks, workers).
struct TaskList {
  std::mutex mutex;
  std::vector<LCleanupTask*> tasks;
};

TaskList& Tasks() {
  // The list is never deleted, so tasks destroyed during static destruction still find it.
  static TaskList* sList = new TaskList;  // outlives static destructors
  return *sList;
}

}  // namespace

LCleanupTask::LCleanupTask() {
  TaskList& list = Tasks();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.tasks.push_back(this);
}

LCleanupTask::LCleanupTask(const LCleanupTask&) : LCleanupTask() {}

LCleanupTask::~LCleanupTask() {
  TaskList& list = Tasks();
  std::lock_guard<std::mutex> lock(list.mutex);
  auto it = std::find(list.tasks.begin(), list.tasks.end(), this);
  // A task already popped by CleanUpAtExit is not found, and nothing happens.
  if (it != list.tasks.end()) {
    list.tasks.erase(it);
  }
}

void LCleanupTask::CleanUpAtExit() {
  TaskList& list = Tasks();
  for (;;) {
    LCleanupTask* task;
    {
      std::lock_guard<std::mutex> lock(list.mutex);
      if (list.tasks.empty()) {
        return;
      }
      task = list.tasks.back();
      // The task is popped before DoCleanup, so it runs once. The back is read again each turn, so
      // tasks made meanwhile are included.
      list.tasks.pop_back();
    }
    task->DoCleanup();
  }
}
