// The file-replay adapter's reading of a packet file of the program's own format: any
// bytes must be refused by its check (with the alert) or played, batch after batch and
// round again, without reading outside the file; every packet handed on lies inside it.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture/CFileInterface.h"
#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "packets/sink/PacketHandler.h"
#include "platform/resources/Resources.h"

namespace {

class CReadingHandler : public CPacketHandler {
 public:
  void ReceivePacket(CPacket* packet) override {
    const UInt8* data = packet->GetPacketData();
    const std::size_t length = packet->GetActualLength();
    for (std::size_t i = 0; i < length; ++i) mSum += data[i];
    ++mCount;
  }
  std::size_t mCount = 0;
  unsigned mSum = 0;
};

const std::string& FilePath() {
  static const std::string path = [] {
    const ResFileRefNum tables = OpenResFile(SKELVAR_FUZZ_TABLES, 1);
    if (tables != -1) {
      UseResFile(tables);
      UTierkeyUtils::InitTierkeyUtils(nullptr);
    }
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") + "/fuzz_file_replay." +
           std::to_string(::getpid());
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FilePath();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  if (size > 0 && ::write(fd, data, size) != ssize_t(size)) std::abort();
  ::close(fd);

  FSRef ref{};
  std::strncpy(ref.path, path.c_str(), sizeof ref.path - 1);
  CReadingHandler handler;
  {
    CFileInterface adapter(ref);
    try {
      adapter.Open();
    } catch (...) {
      std::abort();  // the file was just written: it must open
    }
    adapter.AddPacketHandler(&handler);
    bool collectable = true;
    try {
      adapter.CheckCollectable();
    } catch (...) {
      collectable = false;  // refused with its alert
    }
    if (collectable) {
      // Started and stopped at once, so that the batches below are played here rather than
      // on the replay task's thread; each plays up to the next gap in the stamps.
      adapter.StartCollection();
      adapter.StopCollection();
      for (int batch = 0; batch < 64; ++batch) {
        adapter.SendFromDeferredTask();
      }
    }
    adapter.RemovePacketHandler(&handler);
  }
  ::unlink(path.c_str());
  return 0;
}
