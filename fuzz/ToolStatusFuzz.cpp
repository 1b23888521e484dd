// The capture tool's status records, which the application reads from the feedback ring.
// The tool is another process: whatever a block holds, decoding either refuses it with a
// reason or gives a record that encodes back to exactly the block's bytes. The input is a
// run of blocks (u16 little-endian length, then the bytes); each is decoded on its own,
// then all are written through a feedback ring and read as the live adapter reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture/CLibPCapInterface.h"
#include "capture/CLibPCapInterfaceInfo.h"
#include "capture/CRingBufferContiguous.h"
#include "capture/SToolStatus.h"

namespace {

constexpr size_t kRingByteCount = 4096;

CLibPCapInterface& Reader() {
  static CLibPCapInterface* reader =
      new CLibPCapInterface("lo", CLibPCapInterfaceInfo::FetchAuthorizationRef());
  return *reader;
}

void CheckRoundTrip(const uint8_t* bytes, size_t count) {
  SToolStatus status;
  std::string problem;
  if (!SToolStatus::Decode(bytes, count, status, problem)) {
    if (problem.empty()) std::abort();  // a refusal always says why
    return;
  }
  (void)status.GetText();
  if (status.GetByteCount() != count) std::abort();
  std::vector<uint8_t> encoded(count);
  status.Encode(encoded.data());
  if (std::memcmp(encoded.data(), bytes, count) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::pair<const uint8_t*, size_t>> blocks;
  while (size >= 2) {
    const size_t length = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    blocks.emplace_back(data + 2, length);
    data += 2 + length;
    size -= 2 + length;
  }
  for (const auto& [bytes, count] : blocks) {
    CheckRoundTrip(bytes, count);
  }
  std::vector<UInt8> memory(kRingByteCount);
  CRingBufferContiguous ring(memory.data(), memory.size());
  size_t written = 0;
  for (const auto& [bytes, count] : blocks) {
    void* block = ring.TryAcquireWriteBuffer(count);
    if (block == nullptr) break;
    if (count > 0) std::memcpy(block, bytes, count);
    ring.ReleaseWriteBuffer();
    ++written;
  }
  CLibPCapInterface& reader = Reader();
  size_t read = 0;
  while (read <= written && reader.ReadOneFeedback(ring)) {
    ++read;
  }
  // Every block written is read, one by one, and nothing more.
  if (read != written) std::abort();
  return 0;
}
