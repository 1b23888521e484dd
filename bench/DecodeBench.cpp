// Decoding a mixed set of frames with the stock decoders, into tag streams and into
// plain text; reports packets per second for each.
//
//   DecodeBench [packets] [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "decode/DecodeLib.h"
#include "platform/files/Files.h"
#include "tests/decode/StockSamples.h"

using namespace decodesamples;

namespace {

// Frames made from the sample templates, with addresses, identifiers and ports varied.
std::vector<Bytes> Build(std::size_t count) {
  // Holds one frame per stock sample, decoded from its hex text; every generated frame is a copy
  // of one of these.
  std::vector<Bytes> templates;
  for (const SSample& sample : StockSamples()) {
    templates.push_back(FromHex(sample.m_Hex));
  }
  // A fixed seed makes each run with the same count build the same frames, so figures from runs
  // before and after a change compare like with like.
  std::mt19937 random(12345);
  std::vector<Bytes> frames;
  frames.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Bytes frame = templates[random() % templates.size()];
    // Only frames longer than the offset get that byte overwritten; a shorter template keeps its
    // bytes as they are.
    for (std::size_t at : {std::size_t(5), std::size_t(11), std::size_t(19)}) {
      if (at < frame.size()) {
        frame[at] = std::uint8_t(random());
      }
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

DECODE_PACKET PacketOf(const Bytes& frame) {
  DECODE_PACKET packet = SamplePacket(frame);
  return packet;
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults are 20000 packets and 3 rounds.
  std::size_t count = argc > 1 ? std::size_t(std::atol(argv[1])) : 20000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

  FSSpec folder{};
  Boolean isDirectory = false;
  // The stock decoders come from the bundle directory compiled into the program.
  const char* path = SKELVAR_BUNDLE_DIR "/decoders";
  if (FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path), &folder, &isDirectory) != 0) {
    std::fprintf(stderr, "no decoders folder at %s\n", path);
    return 1;
  }
  CDecodeLibRef* lib = nullptr;
  DcodLoadDecoders(&folder, &lib);
  UInt32 files = 0;
  // The file count is only reported in the header line.
  DcodCountDecodeFiles(lib, &files);
  std::vector<Bytes> frames = Build(count);
  std::size_t bytes = 0;
  for (const Bytes& frame : frames) {
    bytes += frame.size();
  }
  std::printf("%zu packets (%zu bytes, %zu templates), %u decoder files\n", count, bytes,
              StockSamples().size(), unsigned(files));

  // Each round times the same frames twice: once to tag streams only, once through to text.
  for (int round = 1; round <= rounds; ++round) {
    std::size_t tagBytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (const Bytes& frame : frames) {
      DECODE_PACKET packet = PacketOf(frame);
      DECODE_TAG_STREAM tags{};
      // A result of zero is success; failed packets add nothing to tagBytes but still count in the
      // per-packet averages, which divide by every packet.
      if (DcodPacketToTagStream(lib, &packet, 0, &tags) == 0) {
        tagBytes += tags.nLength;
        DcodFreeTagStream(&tags);
      }
    }
    double tagSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::size_t textBytes = 0;
    start = std::chrono::steady_clock::now();
    for (const Bytes& frame : frames) {
      DECODE_PACKET packet = PacketOf(frame);
      DECODE_TAG_STREAM tags{};
      // The text pass decodes to a tag stream again first, so its rate covers both steps, not
      // interpretation alone.
      if (DcodPacketToTagStream(lib, &packet, 0, &tags) == 0) {
        DECODE_TEXT_STREAM text{};
        if (DcodInterpretTagStream(lib, kDecodeTextPlain, &packet, 0, &tags, &text) == 0) {
          textBytes += text.nLength;
          DcodFreeTextStream(&text);
        }
        // The tag stream is freed only after interpretation, which reads it.
        DcodFreeTagStream(&tags);
      }
    }
    double textSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Rates divide the packet count by the pass's seconds: 20000 packets in 0.5 s prints 40000
    // packets/s.
    std::printf("round %d: tag streams %.0f packets/s (%.0f tag bytes/packet); "
                "text %.0f packets/s (%.0f characters/packet)\n",
                round, double(count) / tagSeconds, double(tagBytes) / double(count),
                double(count) / textSeconds, double(textBytes) / double(count));
  }
  DcodUnloadDecoders(lib);
  return 0;
}
