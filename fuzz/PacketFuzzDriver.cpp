// Runs fuzz_packets without libFuzzer: every truncation of frames built from templates,
// random mutations of them, random bytes, and the files named on the command line.
//
//   fuzz_packets [-runs=N] [file ...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/FuzzCrashInput.h"

#include "tests/packets/FrameBuilder.h"

extern "C" int LLVMFuzzerTestOneInput(const UInt8* bytes, std::size_t size);

using namespace frames;

namespace {

// The seeds carry no selector byte. The loops below add one, so each frame is tried under every
// media type and medium.
std::vector<Bytes> Seeds() {
  return {
      EthernetII(0x0800, IPv4(6, Tcp(40000, 80))),
      EthernetII(0x0800, IPv4(17, Udp(53, 53), {1, 2, 3, 4}, {5, 6, 7, 8}, 6)),
      EthernetII(0x0800, IPv4(41, IPv6(17, Udp(546, 547)))),
      EthernetII(0x0800, IPv4(2, Bytes{0x16, 0, 0, 0, 224, 0, 0, 1}, {1, 1, 1, 1}, {2, 2, 2, 2}, 6)),
      EthernetII(0x86DD, IPv6(17, Udp(5353, 5353))),
      EthernetII(0x86DD, IPv6(0, Bytes{58, 0, 5, 2, 0, 0, 1, 0} + Icmp(143))),
      EthernetII(0x8100, U16(5) + U16(0x0800) + IPv4(6, Tcp(1, 443))),
      EthernetII(0x8864, Bytes{0x11, 0, 0, 1, 0, 40} + U16(0x0021) + IPv4(17, Udp(1, 53))),
      EthernetII(0x8847, Bytes{0, 0x06, 0x41, 64} + IPv4(1, Icmp(8))),
      EthernetII(0x8137, Ipx(17, 0x0451, 0x4003)),
      EthernetII(0x80F3, Aarp(2, 300, 4, 301, 5)),
      EthernetII(0x809B, Bytes{0x10, 0x20, 2} + LongDdp(3, 5, 6, 7, 8, 9, 10)),
      EthernetII(0x809B, Bytes{0x10, 0x20, 1, 0, 10, 0xFD, 0xFE, 2}),
      EthernetII(0x6003, Bytes{0, 20, 0x0B}, {0xAA, 0, 4, 0, 7, 8}, {0xAA, 0, 4, 0, 5, 4}),
      SnapFrame(0x080007, 0x809B, LongDdp(2, 100, 7, 2, 200, 9, 253)),
      SnapFrame(0, 0x0800, IPv4(6, Tcp(1, 80))),
      Ieee8023(Llc(0xE0, 0xE0) + Ipx(4, 0x0452, 0x0453)),
      Ieee8023(Ipx(17, 0x0451, 0x4003)),
      Ieee8023(Llc(0x42, 0x42) + Bytes{0, 0, 2, 2} + Bytes(31, 0)),
  };
}

void Run(const Bytes& input) {
  fuzzcrash::Running(input.data(), input.size());
  LLVMFuzzerTestOneInput(input.data(), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  fuzzcrash::Install();
  long runs = 200000;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-runs=", 6) == 0) {
      runs = std::atol(argv[i] + 6);
    } else {
      files.push_back(argv[i]);
    }
  }
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    Run(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  long count = 0;
  const std::vector<Bytes> seeds = Seeds();
  for (const Bytes& seed : seeds) {
    // Each seed is run with all four selectors and every prefix, including the empty one, so a
    // 60-byte seed gives 4 × 61 = 244 inputs.
    for (UInt8 selector = 0; selector < 4; ++selector) {
      for (std::size_t n = 0; n <= seed.size(); ++n, ++count) {
        Run(Bytes{selector} + Bytes(seed.begin(), seed.begin() + long(n)));
      }
    }
  }
  // A fixed generator seed makes every run produce the same sequence of inputs.
  std::mt19937 random(20261213);
  // These samples include wildcards, a prefix length and hexadecimal and decimal numbers. They are
  // all under 64 bytes, so the target also parses them as text.
  const char* const texts[] = {"1.2.*.4", "10.0.0.0/8", "*.*", "01:02:03:*:05:06", "08-*",
                               "2001:0DB8:*:0000:0000:0000:0000:0001", "0x0451", "65535", "1.5"};
  for (long i = 0; i < runs; ++i, ++count) {
    Bytes input;
    // Cases 2 and 3 both fall to default, so about half of the random inputs are texts.
    switch (random() % 4) {
      case 0: {  // a seed with bytes changed, cut at a random length
        // The selector is random here, and the changes below may land on it, because positions
        // start at 0.
        input = Bytes{UInt8(random() % 4)} + seeds[random() % seeds.size()];
        for (int k = int(random() % 6); k >= 0; --k) {
          input[random() % input.size()] = UInt8(random());
        }
        // The new length is between 0 and the full size, so an input can be empty and return from
        // the target at once.
        input.resize(random() % (input.size() + 1));
        break;
      }
      case 1: {  // random bytes
        // Between 0 and 199 random bytes.
        input.resize(random() % 200);
        for (UInt8& b : input) b = UInt8(random());
        break;
      }
      default: {  // a text form with characters changed
        const std::string t = texts[random() % (sizeof texts / sizeof texts[0])];
        // Selector 0 sends the text through the frame path as well, with both bits clear.
        input = Bytes{0} + Bytes(t.begin(), t.end());
        // 1 to 3 changes, all at positions 1 and up, so the selector stays 0.
        for (int k = int(random() % 3); k >= 0; --k) {
          // The literal has 29 characters, so index 29 is its terminating NUL; a change can
          // therefore put a zero byte into the text.
          input[1 + random() % (input.size() - 1)] = UInt8("0123456789abcdefABCDEF*.:-/x$"[random() % 30]);
        }
        break;
      }
    }
    Run(input);
  }
  // The total counts template and random inputs, not the command-line files.
  std::printf("fuzz_packets: %ld inputs, no fault\n", count);
  return 0;
}
