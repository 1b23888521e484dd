// Writes a file's bytes and syncs them to the disk on a thread of its own, so that the
// thread that hands them over never waits for the disk.
//
// The owner's thread queues writes and truncations in order; a write that follows the last
// one waiting joins its job (up to 64 KiB), so a queue of small writes costs little more
// than their bytes. Reads answer the file as it will be once the queue is written. The writer thread
// takes what is queued, writes it, and syncs the file: at most once per interval, as
// soon as the interval allows when asked to (SyncSoon), else one interval after the
// first unsynced byte arrived. A job the file refuses stays queued with those after it
// and is tried again an interval later; the part of it that got in is cut off again, so
// the file never ends in half a job.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/toolbox/MacTypes.h"

class CFileCacheWriter {
 public:
  // Syncs a descriptor's data: 0, or -1 with errno set (fdatasync by default).
  using SyncFunction = int (*)(int fd);

  // What the writer has to tell since it was last asked.
  struct SReport {
    OSErr newError = noErr;  // a failure after a time without one, or its new reason
    bool recovered = false;  // the file takes bytes again after a failure
    bool failing = false;    // the last attempt failed
  };

  // Writes through fd, a descriptor of the file that becomes the writer's own (it closes
  // it once constructed); the file is never opened again by its name. size: the file's
  // length now. Throws when no thread can be had (fd stays the caller's then).
  CFileCacheWriter(int fd, long size, std::chrono::milliseconds interval);
  // Stops the writer, then closes the file.
  ~CFileCacheWriter();
  // Writes and syncs everything queued (once more if it fails), then ends the thread;
  // answers the error of that attempt. What it could not write stays queued.
  OSErr Stop();
  CFileCacheWriter(const CFileCacheWriter&) = delete;
  CFileCacheWriter& operator=(const CFileCacheWriter&) = delete;

  void Write(long offset, const void* data, long length);
  void Truncate(long size);
  // Fills buffer with length bytes from offset as the file will hold them; bytes past
  // its end read as 0.
  void Read(long offset, void* buffer, long length);
  // Asks for a sync as soon as the interval allows.
  void SyncSoon();
  // Waits until everything queued so far has been written and synced, or has failed
  // once more; answers the error of that attempt.
  OSErr Drain();
  std::size_t QueuedBytes() const;
  // The writes not known to be on the disk (queued, or written but not synced since), not
  // counting truncations and those to the file's first bytes (a header): after a failed
  // Stop, the records lost.
  std::size_t WritesNotOnDisk() const;
  SReport TakeReport();

  // For tests: the function that syncs (null: the default).
  static void SetSyncFunction(SyncFunction function);

 private:
  struct SJob {
    long offset;  // where the bytes go, or the new length of a truncation
    bool truncate;
    std::vector<UInt8> bytes;
    std::vector<UInt32> ends;  // of a joined job: where each write but the last ends in bytes
  };
  using Clock = std::chrono::steady_clock;

  void Run();
  // Writes the first count jobs; answers the error, how many were done and, of the next
  // one, the bytes of the whole writes that got in.
  OSErr WriteJobs(std::size_t count, std::size_t& done, std::size_t& partDone);
  Clock::time_point DueTime() const;

  int mFd = -1;
  const Clock::duration mInterval;
  mutable std::mutex mMutex;
  std::condition_variable mWake;
  std::condition_variable mDrained;
  std::deque<SJob> mJobs;          // in order; the first mTaken are being written
  std::size_t mTaken = 0;
  std::size_t mQueuedBytes = 0;
  off_t mDiskSize = 0;             // the length the writes so far have given the file
  bool mUnsynced = false;
  std::size_t mUnsyncedWrites = 0;  // writes done since the last sync that worked
  bool mSoon = false;
  bool mStop = false;
  Clock::time_point mPendingSince;
  Clock::time_point mLastAttempt;
  bool mAttempted = false;
  unsigned long mDrainWanted = 0;  // drains asked for
  unsigned long mDrainDone = 0;    // attempts finished that answer them
  OSErr mLastError = noErr;
  bool mFailing = false;
  SReport mReport;
  std::thread mThread;
};
