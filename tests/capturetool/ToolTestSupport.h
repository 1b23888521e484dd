// Helpers of the capture tool tests: the tool's path, rings read with a time limit, and a
// network namespace of the test's own with a veth pair in it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "capture/CRingBufferContiguous.h"
#include "capture/SToolStatus.h"

namespace tooltest {

using Bytes = std::vector<UInt8>;

// The capture tool in the build's bundle tree.
std::string ToolPath();

// The next block of the ring, waiting up to inSeconds; empty when none came.
Bytes NextBlock(CRingBufferContiguous& ring, double inSeconds);
// The next block of the ring as a status record, waiting up to inSeconds; nothing when no
// block came, or when the block is no record (outProblem then says why).
std::optional<SToolStatus> NextStatus(CRingBufferContiguous& ring, double inSeconds,
                                      std::string& outProblem);
// Status records of the ring until one of inKind comes (true), the time is up or a block is
// no record (false); every record read is appended to outRead.
bool WaitForStatus(CRingBufferContiguous& ring, SToolStatus::Kind inKind, double inSeconds,
                   std::vector<SToolStatus>& outRead);
// The texts of the records, one a line, for failure messages.
std::string Texts(const std::vector<SToolStatus>& inRead);

// Runs a shell command; its exit status.
int Run(const std::string& inCommand);

// write(2) from a test's thread into a pipe whose reader may have gone: the SIGPIPE that
// would end the test program is held off this thread and taken back, so the write fails
// with EPIPE and the test says so.
ssize_t WriteWithoutSigPipe(int inFd, const void* inBytes, size_t inCount);

// Moves the calling thread (and the processes and threads it starts afterwards) into a
// fresh network namespace, and back when it ends. The namespace and every link in it
// disappear with the last process in it, so nothing outlives the test even when it
// crashes. Links are named after the process ID.
class NetworkNamespace {
 public:
  NetworkNamespace();
  ~NetworkNamespace();
  NetworkNamespace(const NetworkNamespace&) = delete;
  NetworkNamespace& operator=(const NetworkNamespace&) = delete;

  bool IsReady() const { return mReady; }
  const std::string& GetError() const { return mError; }
  // Makes a veth pair, both ends up; false on failure. Names begin with inStem when one
  // is given (the namespace is the test's own, so short names cannot clash).
  bool AddVethPair(std::string& outA, std::string& outB, const std::string& inStem = "");
  bool SetUp(const std::string& inLink, bool inUp);
  // Waits, to a bound, until the link carries (its carrier is on); false if it never does.
  bool WaitRunning(const std::string& inLink);

 private:
  int mOriginal = -1;
  bool mReady = false;
  std::string mError;
  std::vector<std::string> mLinks;
};

}  // namespace tooltest
