// Helpers of the capture tool tests: the tool's path, rings read with a time limit, and a
// network namespace of the test's own with a veth pair in it.
#pragma once

#include <string>
#include <vector>

#include "capture/CRingBufferContiguous.h"

namespace tooltest {

using Bytes = std::vector<UInt8>;

// The capture tool in the build's bundle tree.
std::string ToolPath();

// The next block of the ring, waiting up to inSeconds; empty when none came.
Bytes NextBlock(CRingBufferContiguous& ring, double inSeconds);
// Texts of the ring until one equals inText (true) or the time is up (false); every text
// read is appended to outTexts.
bool WaitForText(CRingBufferContiguous& ring, const std::string& inText, double inSeconds,
                 std::vector<std::string>& outTexts);

// Runs a shell command; its exit status.
int Run(const std::string& inCommand);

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
  // Makes a veth pair, both ends up; false on failure.
  bool AddVethPair(std::string& outA, std::string& outB);
  bool SetUp(const std::string& inLink, bool inUp);

 private:
  int mOriginal = -1;
  bool mReady = false;
  std::string mError;
  std::vector<std::string> mLinks;
};

}  // namespace tooltest
