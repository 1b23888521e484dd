// The capture tool's outside inputs. Input byte 0 chooses:
//   even: the rest is the command stream of the send pipe (u32 length L, u32 command,
//         L - 4 bytes), read by the tool's listener; frames go to a recording hook, never
//         to a network;
//   odd:  the rest, split at NUL bytes, is the command line after the shared file: byte
//         count, device, send pipe and log file, checked as the tool checks them at start
//         (the shared file is one of this target's own, so nothing else is mapped).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "capture/CRingBufferContiguous.h"
#include "capture/CSharedFileMemoryBlock.h"
#include "capture/CToolLinkFolder.h"
#include "capturetool/CCaptureTool.h"
#include "capturetool/CSendTool.h"
#include "capturetool/ToolGuard.h"

namespace {

constexpr size_t kMaxStream = 60000;  // below a pipe's capacity: written before reading

class Recorder : public CSendTool::ICommTestHook {
 public:
  void SendOne(const void*, unsigned long inByteCount) override { mBytes += inByteCount; }
  void Start(const NSendToolComm::StartParam&, const void*, unsigned long inByteCount) override {
    mBytes += inByteCount;
  }
  void Stop() override {}
  unsigned long mBytes = 0;
};

struct Scratch {
  CToolLinkFolder folder;
  std::string shared = folder.GetFilePath("shared");
  std::string pipe = folder.GetFilePath("pipe");
  std::unique_ptr<CSharedFileMemoryBlock> block;
  Scratch() {
    ::mkfifo(pipe.c_str(), 0600);
    block = std::make_unique<CSharedFileMemoryBlock>(shared, CCaptureTool::kMinSharedByteCount);
  }
};

Scratch* gScratch = nullptr;

void RemoveScratch() {
  delete gScratch;  // the folder goes with its files
  gScratch = nullptr;
}

Scratch& GetScratch() {
  if (gScratch == nullptr) {
    gScratch = new Scratch;
    std::atexit(&RemoveScratch);
  }
  return *gScratch;
}

void CommandStream(const uint8_t* data, size_t size) {
  Scratch& scratch = GetScratch();
  std::vector<UInt8> memory(2048);
  CRingBufferContiguous feedback(memory.data(), memory.size());
  Recorder recorder;
  CSendTool tool("fz0", scratch.pipe, feedback, nullptr);
  tool.SetCommTestHook(&recorder);
  const int writer = ::open(scratch.pipe.c_str(), O_WRONLY | O_CLOEXEC);
  if (writer < 0) return;
  const size_t count = size < kMaxStream ? size : kMaxStream;
  for (size_t sent = 0; sent < count;) {
    const ssize_t n = ::write(writer, data + sent, count - sent);
    if (n <= 0) break;
    sent += size_t(n);
  }
  ::close(writer);
  // The listener, run here: it reads to the end of the stream, then returns.
  CSendTool::ListenerThread(&tool);
}

void CommandLine(const uint8_t* data, size_t size) {
  Scratch& scratch = GetScratch();
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size && parts.size() <= 4; ++i) {
    if (data[i] == 0) parts.emplace_back(); else parts.back() += char(data[i]);
  }
  parts.resize(4);
  const char* argv[] = {"SkelvarCaptureTool", scratch.shared.c_str(), parts[0].c_str(),
                        parts[1].c_str(),     parts[2].c_str(),      nullptr};
  try {
    CToolLinkFolder::CheckLinkPaths(argv[1], argv[4]);
  } catch (const std::invalid_argument&) {
  }
  try {
    const int fd = ToolGuard::OpenLogFile(parts[3], scratch.folder.GetPath());
    ::close(fd);
    if (parts[3] != scratch.folder.GetFilePath("shared")) ::unlink(parts[3].c_str());
  } catch (const std::invalid_argument&) {
  }
  try {
    CCaptureTool tool(5, argv);
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The user's log folder lies in the scratch folder, so the log check can create nothing
  // elsewhere.
  static bool environment = (::setenv("XDG_STATE_HOME", GetScratch().folder.GetPath().c_str(), 1), true);
  (void)environment;
  if ((data[0] & 1) == 0) {
    CommandStream(data + 1, size - 1);
  } else {
    CommandLine(data + 1, size - 1);
  }
  return 0;
}
