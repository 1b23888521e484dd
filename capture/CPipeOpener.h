// CPipeOpener: opens one end of a FIFO on a thread of its own, since the open blocks until
// the other end is opened too. The application opens the send pipe for writing, the
// capture tool for reading.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/toolbox/MacTypes.h"

class CPipeOpener {
 public:
  // Permission bits for making the FIFO and for the open: the owner's only.
  static constexpr unsigned int kMode = 0600;
  // How long the destructor gives an open that a moment's other end should end before it
  // cancels it; the opener thread may be slow to run on a busy machine.
  static constexpr UInt32 kWakeMilliseconds = 10000;

  // Starts the opener thread at once. inFlags: O_RDONLY or O_WRONLY; O_RDONLY | O_NONBLOCK
  // opens the read end here, without a thread (no writer is waited for).
  CPipeOpener(const std::string& inPath, int inFlags);
  // Takes inOpenedFd, an end of the FIFO at inPath opened already, when it is not -1;
  // else as above.
  CPipeOpener(const std::string& inPath, int inFlags, int inOpenedFd);
  // Stops an open that has not finished and closes the descriptor.
  ~CPipeOpener();
  CPipeOpener(const CPipeOpener&) = delete;
  CPipeOpener& operator=(const CPipeOpener&) = delete;

  // Waits until the open has ended; the descriptor, or -1 when the open failed.
  int GetPipe();
  // Waits at most inMilliseconds for the open to end; true when it has.
  bool WaitForOpen(UInt32 inMilliseconds);
  // The write end only: opens the pipe here without waiting when its read end is open, so
  // that the open does not wait for the opener thread to run. True when the open has ended
  // (GetPipe then gives at once), false while nobody has the read end open.
  bool OpenWithoutWaiting();

  const std::string& GetPath() const { return mPipePath; }

  static void* OpenerThread(void* inArg);

 private:
  // Takes inFd as the result of the open unless the open has ended already; closes it then.
  void Finish(int inFd);

  std::string mPipePath;
  int mPipe;
  std::unique_ptr<pthread_t> mOpenerThread;  // joined when the opener goes
  int mFlags;

  std::mutex mMutex;
  std::condition_variable mFinishedCondition;
  bool mFinished = false;    // the open has ended, here or on the opener thread
  bool mThreadDone = false;  // the opener thread has passed its open
};
