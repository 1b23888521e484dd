/*
 * Helpers the capture tool tests share: polling a contiguous ring for blocks and status records
 * until a steady-clock deadline, writing to a pipe with SIGPIPE held off the calling thread,
 * running shell commands quietly, and a network namespace for veth pairs. NextBlock is the base
 * poll; NextStatus decodes one block, and WaitForStatus repeats NextStatus with the time still
 * left and collects every record it reads. A NetworkNamespace should be checked with IsReady
 * before links are added. AddVethPair records the first name of each pair, and the destructor
 * deletes those links and moves the thread back to the namespace it came from.
 */
#include "tests/capturetool/ToolTestSupport.h"

#include "tests/support/LinkCarrier.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace tooltest {

std::string ToolPath() {
  return std::string(SKELVAR_BUNDLE_DIR) + "/SkelvarCaptureTool.app/Contents/MacOS/SkelvarCaptureTool";
}

// Polls every 10 ms. The deadline is checked only after a read attempt, so an inSeconds of 0 still
// makes exactly one attempt.
Bytes NextBlock(CRingBufferContiguous& ring, double inSeconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(inSeconds);
  for (;;) {
    {
      // The guard sits in its own scope, so the block is released before the sleep. The bytes are
      // copied out while the guard is alive, so the returned vector never points into the ring.
      CRingBufferContiguous::StReadBuffer block(ring);
      if (block.get() != nullptr) {
        const UInt8* bytes = static_cast<const UInt8*>(block.get());
        return Bytes(bytes, bytes + block.getByteCount());
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// outProblem is cleared first, so text in it afterwards can only come from Decode on a block that
// arrived. A timeout returns nothing without calling Decode and leaves outProblem empty.
std::optional<SToolStatus> NextStatus(CRingBufferContiguous& ring, double inSeconds,
                                      std::string& outProblem) {
  outProblem.clear();
  Bytes block = NextBlock(ring, inSeconds);
  SToolStatus status;
  if (block.empty() || !SToolStatus::Decode(block.data(), block.size(), status, outProblem)) {
    return std::nullopt;
  }
  return status;
}

bool WaitForStatus(CRingBufferContiguous& ring, SToolStatus::Kind inKind, double inSeconds,
                   std::vector<SToolStatus>& outRead) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(inSeconds);
  // The time left is recomputed on each pass, so the whole wait stays bounded by inSeconds plus
  // one poll. A block that is not a record ends the wait at once. A read that times out goes back
  // to the deadline check. Records of other kinds stay in outRead so that a failing test can print
  // them with Texts.
  while (std::chrono::steady_clock::now() < deadline) {
    double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now())
                      .count();
    std::string problem;
    // The clock can pass the deadline between the loop test and here. Clamping the negative value
    // to 0 makes NextBlock try once instead of taking a negative duration.
    std::optional<SToolStatus> status = NextStatus(ring, left > 0 ? left : 0, problem);
    if (!problem.empty()) {
      return false;
    }
    if (!status) {
      continue;
    }
    outRead.push_back(*status);
    if (status->mKind == inKind) {
      return true;
    }
  }
  return false;
}

std::string Texts(const std::vector<SToolStatus>& inRead) {
  std::string texts;
  for (const SToolStatus& status : inRead) {
    // Each record gets its own indented line, so the result starts with a newline and is empty
    // when there are no records.
    texts += "\n  " + status.GetText();
  }
  return texts;
}

// SIGPIPE is blocked for this thread only, so a write to a pipe with no reader leaves the signal
// pending instead of ending the process. After an EPIPE failure, every pending SIGPIPE is taken
// with a zero-timeout sigtimedwait before the old mask comes back. Otherwise restoring the mask
// would deliver the signal.
ssize_t WriteWithoutSigPipe(int inFd, const void* inBytes, size_t inCount) {
  sigset_t pipeOnly, before;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
  const ssize_t written = ::write(inFd, inBytes, inCount);
  // errno is saved right after the write because sigtimedwait and pthread_sigmask run afterwards.
  // It is restored at the end so the caller sees the write's own error.
  const int error = errno;
  if (written < 0 && error == EPIPE) {
    const timespec noWait{0, 0};
    while (::sigtimedwait(&pipeOnly, nullptr, &noWait) > 0) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return written;
}

int Run(const std::string& inCommand) {
  // Output and errors go to /dev/null. The value is std::system's raw status, so 0 means success,
  // but other values are not bare exit codes.
  int status = std::system((inCommand + " >/dev/null 2>&1").c_str());
  return status;
}

// A descriptor on the current namespace is opened before unshare, so the destructor can setns back
// to it. On any failure mError is set and mReady stays false, so IsReady reports it.
NetworkNamespace::NetworkNamespace() {
  if (::geteuid() != 0) {
    mError = "needs root to make a network namespace";
    return;
  }
  mOriginal = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  if (mOriginal < 0 || ::unshare(CLONE_NEWNET) != 0) {
    mError = std::string("cannot make a network namespace: ") + std::strerror(errno);
    return;
  }
  // No router solicitations or other chatter of its own on the links.
  std::ofstream("/proc/sys/net/ipv6/conf/default/disable_ipv6") << "1";
  std::ofstream("/proc/sys/net/ipv6/conf/all/disable_ipv6") << "1";
  mReady = true;
}

// Each recorded link is deleted by its first name; deleting one end of a veth pair also removes
// its peer. setns runs only when unshare succeeded, because otherwise the thread never left its
// namespace.
NetworkNamespace::~NetworkNamespace() {
  for (const std::string& link : mLinks) {
    Run("ip link del " + link);
  }
  if (mOriginal >= 0) {
    if (mReady) {
      ::setns(mOriginal, CLONE_NEWNET);
    }
    ::close(mOriginal);
  }
}

bool NetworkNamespace::AddVethPair(std::string& outA, std::string& outB, const std::string& inStem) {
  // The default stem is "skv", then the process ID, then "n". The number of links made so far is
  // appended so each pair differs. With PID 4242 and one link already made, the names are
  // skv4242n1a and skv4242n1b.
  const std::string stem = (inStem.empty() ? "skv" + std::to_string(::getpid()) + "n" : inStem) +
                           std::to_string(mLinks.size());
  outA = stem + "a";
  outB = stem + "b";
  if (Run("ip link add " + outA + " type veth peer name " + outB) != 0) {
    return false;
  }
  // The link is recorded as soon as it exists, before it is brought up. The destructor therefore
  // removes it even when a later step fails.
  mLinks.push_back(outA);
  return SetUp(outA, true) && SetUp(outB, true) && WaitRunning(outA) && WaitRunning(outB);
}

bool NetworkNamespace::WaitRunning(const std::string& inLink) {
  // On failure, mError names the link so the caller's failure message says which one.
  if (testsupport::WaitUntilLinkCarries(inLink)) return true;
  mError = inLink + " did not come to carry within 10 s";
  return false;
}

bool NetworkNamespace::SetUp(const std::string& inLink, bool inUp) {
  return Run("ip link set " + inLink + (inUp ? " up" : " down")) == 0;
}

}  // namespace tooltest
