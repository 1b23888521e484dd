// The application's reading of the capture tool's packet ring in shared memory. The tool
// is another process: the application must survive whatever the ring holds. Input byte
// 0 chooses how the rest reaches the ring:
//   even: as blocks written through the ring (u16 little-endian length, then the bytes),
//         the way a tool writes them, however their packet headers are made;
//   odd:  copied over the formatted ring's memory, heads and pickets included.
// Every block is then read as the live adapter reads it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "capture/CLibPCapInterface.h"
#include "capture/CLibPCapInterfaceInfo.h"
#include "capture/CRingBufferContiguous.h"
#include "packets/Tkyr.h"
#include "platform/resources/Resources.h"

namespace {

constexpr size_t kRingByteCount = 4096;

CLibPCapInterface& Adapter() {
  static CLibPCapInterface* adapter = [] {
    const ResFileRefNum tables = OpenResFile(SKELVAR_FUZZ_TABLES, 1);
    if (tables != -1) {
      UseResFile(tables);
      UTierkeyUtils::InitTierkeyUtils(nullptr);
    }
    return new CLibPCapInterface("lo", CLibPCapInterfaceInfo::FetchAuthorizationRef());
  }();
  return *adapter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  CLibPCapInterface& adapter = Adapter();
  std::vector<UInt8> memory(kRingByteCount);
  auto ring = std::make_unique<CRingBufferContiguous>(memory.data(), memory.size());
  const uint8_t* rest = data + 1;
  size_t left = size - 1;
  if ((data[0] & 1) == 0) {
    while (left >= 2) {
      const size_t length = std::min<size_t>(rest[0] | (rest[1] << 8), left - 2);
      try {
        CRingBufferContiguous::StWriteBuffer block(*ring, length);
        if (length > 0) std::memcpy(block.get(), rest + 2, length);
      } catch (...) {
        break;  // full, or a length the ring does not take
      }
      rest += 2 + length;
      left -= 2 + length;
    }
  } else {
    std::memcpy(memory.data(), rest, std::min(left, memory.size()));
  }
  for (int blocks = 0; blocks < 1000; ++blocks) {
    try {
      if (!adapter.ReadOnePacket(*ring)) break;
    } catch (...) {
      // A malformed block is consumed and reported; the next is read.
    }
  }
  return 0;
}
