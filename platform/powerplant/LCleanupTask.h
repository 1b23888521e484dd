// Work to be done once when the application quits. Every live task is on one list;
// CleanUpAtExit calls DoCleanup on each of them once, the newest first, and takes it
// off the list. Deleting a task takes it off the list.
#pragma once

class LCleanupTask {
 public:
  LCleanupTask();
  LCleanupTask(const LCleanupTask& inOriginal);
  LCleanupTask& operator=(const LCleanupTask&) { return *this; }
  virtual ~LCleanupTask();

  virtual void DoCleanup() = 0;

  // A task may delete itself or other tasks from DoCleanup; tasks made during the
  // clean-up are cleaned up too.
  static void CleanUpAtExit();
};
