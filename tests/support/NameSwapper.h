// Another user (65534) who keeps swapping things in at the name of a file this process
// writes, in a folder everyone may write: the file is renamed aside, a link to a victim,
// a second name of the other user's own file, or a second name of a FIFO is put in its
// place, then the file is renamed back over it and left there as long; again and again
// until Stop. The victims are watched for any open or write by anyone (the swapper never
// opens them), and the FIFO can be opened for writing from here to free a reader that
// blocked on it.
// Needs root; tests skip where user 65534 cannot reach the folder.
#pragma once

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/ForkedChild.h"

namespace testsupport {

class NameSwapper {
 public:
  // inFolder: a folder of mode 0777 holding inName; inVictim: a file of this process's
  // that the other user may not open.
  NameSwapper(const std::string& inFolder, const std::string& inName, const std::string& inVictim)
      : mFolder(inFolder), mName(inFolder + "/" + inName), mVictim(inVictim) {
    mOwn = mFolder + "/others-own";
    mFifo = mFolder + "/others-fifo";
    // The other user's own file and FIFO, made here (as theirs) before any watch is set.
    const int own = ::open(mOwn.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (own >= 0) ::close(own);
    ::mkfifo(mFifo.c_str(), 0644);
    mReady = ::chown(mOwn.c_str(), 65534, 65534) == 0 && ::chown(mFifo.c_str(), 65534, 65534) == 0;
    mWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const std::string& path : {mVictim, mOwn, mFifo}) {
      if (mWatch < 0 || ::inotify_add_watch(mWatch, path.c_str(), IN_OPEN | IN_MODIFY) < 0) mReady = false;
    }
  }
  ~NameSwapper() {
    Stop();
    if (mWatch >= 0) ::close(mWatch);
    ::unlink(mOwn.c_str());
    ::unlink(mFifo.c_str());
  }
  NameSwapper(const NameSwapper&) = delete;
  NameSwapper& operator=(const NameSwapper&) = delete;

  bool Ready() const { return mReady; }

  // Starts the other user's loop; false when it could not start.
  bool Start() {
    int fds[2];
    if (!mReady || ::pipe2(fds, O_CLOEXEC) != 0) return false;
    const std::string aside = mName + ".aside";
    mChild = forked::Fork([&]() -> int {
      ::close(fds[1]);
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
      ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      for (unsigned long k = 0; std::chrono::steady_clock::now() < until; ++k) {
        char byte;
        const ssize_t n = ::read(fds[0], &byte, 1);
        if (n == 0 || (n < 0 && errno != EAGAIN)) break;  // the test let go
        if (::rename(mName.c_str(), aside.c_str()) != 0) continue;
        switch (k % 3) {
          case 0: static_cast<void>(::symlink(mVictim.c_str(), mName.c_str())); break;
          case 1: static_cast<void>(::link(mOwn.c_str(), mName.c_str())); break;
          default: static_cast<void>(::link(mFifo.c_str(), mName.c_str())); break;
        }
        Spin();
        if (::rename(aside.c_str(), mName.c_str()) != 0) return 3;
        Spin();  // the file stays at its name as long, so that some saves find it there
      }
      return 0;
    });
    ::close(fds[0]);
    mStopFd = fds[1];
    return mChild > 0;
  }

  static void Spin() {
    for (int spin = 0; spin < 20000; ++spin) asm volatile("" ::: "memory");
  }

  // Ends the loop (the file is back at its name then); true when the child ended well.
  bool Stop() {
    if (mChild <= 0) return true;
    ::close(mStopFd);
    mStopFd = -1;
    const auto status = forked::Wait(mChild);
    mChild = -1;
    return status && *status == 0;
  }

  // Frees a reader that blocked opening the FIFO (any of its names): an opening for
  // writing that does not wait succeeds only while a reader has it open.
  void FreeFifoReaders() {
    const int fd = ::open(mFifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      ++mFreed;
    }
  }
  // How often a call was found blocked on the FIFO and freed.
  int FifoReadersFreed() const { return mFreed; }

  // Runs inOp(0) ... inOp(inCount - 1) on a thread of its own; answers the longest call. A
  // call still running after inFreeAfter has its FIFO readers freed, so that it ends
  // (FifoReadersFreed counts it).
  template <class Op>
  std::chrono::milliseconds RunEach(int inCount, Op inOp,
                                    std::chrono::milliseconds inFreeAfter = std::chrono::milliseconds(1000)) {
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> done{false};
    std::atomic<Clock::rep> callStart{0};
    std::atomic<Clock::rep> longest{0};
    std::thread worker([&] {
      for (int i = 0; i < inCount; ++i) {
        const Clock::time_point start = Clock::now();
        callStart.store(start.time_since_epoch().count());
        inOp(i);
        const Clock::rep took = (Clock::now() - start).count();
        longest.store(std::max(longest.load(), took));
      }
      done.store(true);
    });
    while (!done.load()) {
      const Clock::time_point start{Clock::duration(callStart.load())};
      if (callStart.load() != 0 && Clock::now() - start > inFreeAfter) FreeFifoReaders();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration(longest.load()));
  }

  // RunEach in rounds of inCount calls until inDone() (some call found the file itself at
  // the name, which takes luck on busy cores), at most inRounds; answers the longest call.
  template <class Op, class Done>
  std::chrono::milliseconds RunRounds(int inCount, int inRounds, Op inOp, Done inDone) {
    std::chrono::milliseconds longest{0};
    for (int round = 0; round < inRounds && !inDone(); ++round) {
      longest = std::max(longest, RunEach(inCount, inOp));
    }
    return longest;
  }

  // Opens and writes of the victim, the other user's file or the FIFO seen so far.
  int Touches() {
    alignas(inotify_event) char events[4096];
    for (;;) {
      const ssize_t n = ::read(mWatch, events, sizeof events);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->mask & (IN_OPEN | IN_MODIFY)) ++mTouches;
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    return mTouches;
  }

  off_t VictimSize() const {
    struct stat st{};
    return ::stat(mVictim.c_str(), &st) == 0 ? st.st_size : -1;
  }
  off_t OwnSize() const {
    struct stat st{};
    return ::stat(mOwn.c_str(), &st) == 0 ? st.st_size : -1;
  }

 private:
  std::string mFolder;
  std::string mName;
  std::string mVictim;
  std::string mOwn;
  std::string mFifo;
  bool mReady = false;
  int mWatch = -1;
  int mStopFd = -1;
  pid_t mChild = -1;
  int mTouches = 0;
  int mFreed = 0;
};

}  // namespace testsupport
