// Capture files through one of the packet file readers (chosen when the target is built):
// every file must be refused with an alert or indexed, and every indexed packet must be
// readable, without reaching outside the file or the cache.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "packets/files/CLanalyzerFileBuffer.h"
#include "packets/files/CSkelvarFileBuffer.h"
#include "packets/files/CSnifferFileBuffer.h"
#include "packets/files/CTCPDumpFileBuffer.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LFileStream.h"
#include "ui/UAlertUtilsTesting.h"

#ifndef SKELVAR_FUZZ_FORMAT
#define SKELVAR_FUZZ_FORMAT 0
#endif

namespace {

template <class Reader>
void Run(const FSSpec& spec) {
  LFileStream stream(spec);
  Reader reader(&stream, 0, 4096);
  if (!reader.OpenFile()) {
    return;
  }
  UInt32 sum = 0;
  for (SInt32 i = 0; i < reader.GetPacketCount(); ++i) {
    CPacket p = reader.GetPacket(i, (i & 1) != 0);
    if (p.IsValid()) {
      const UInt8* data = p.GetPacketData();
      for (UInt16 k = 0; k < p.GetActualLength(); ++k) sum += data[k];
    }
  }
  if (sum == 0xFFFFFFFF) std::abort();  // keeps the reads
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The readers take a file: one in memory-backed /dev/shm where there is one, removed
  // after each input.
  static const std::string path =
      std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/skelvar-fuzz-pfile-" +
      std::to_string(getpid());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  FSSpec spec{};
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
  {
    StAlertScript alerts({}, 900);
#if SKELVAR_FUZZ_FORMAT == 0
    Run<CSkelvarFileBuffer>(spec);
#elif SKELVAR_FUZZ_FORMAT == 1
    Run<CTCPDumpFileBuffer>(spec);
#elif SKELVAR_FUZZ_FORMAT == 2
    Run<CSnifferFileBuffer>(spec);
#else
    Run<CLanalyzerFileBuffer>(spec);
#endif
  }
  ::unlink(path.c_str());
  return 0;
}
