// Runs fuzz_name_parsers without libFuzzer: every truncation of DNS messages, NBP data,
// lookup replies and name files built from templates, random mutations of them, random
// bytes, and the files named on the command line.
//
//   fuzz_name_parsers [-runs=N] [file ...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/FuzzCrashInput.h"

#include "platform/toolbox/MacTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const UInt8* bytes, std::size_t size);

namespace {

using Bytes = std::vector<UInt8>;

// Takes the left operand by value, appends the right one and returns the result, so the templates
// below can be joined with + without changing any named constant.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Copies the characters only, with no terminating zero, so the lengths of the seeds count just the
// visible text.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

const Bytes kQuestion = {4,   'h', 'o', 's', 't', 7, 'e', 'x', 'a',
                         'm', 'p', 'l', 'e', 0,   0, 1,   0,   1};

Bytes DNSMessage() {
  return Bytes{0x12, 0x34, 0x81, 0x80, 0, 1, 0, 3, 0, 0, 0, 1} + kQuestion +
         Bytes{0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 10, 1, 2, 3} +
         Bytes{1,   '4', 1,   '3', 1,   '2', 1,   '1', 7,   'i', 'n', '-', 'a',
               'd', 'd', 'r', 4,   'a', 'r', 'p', 'a', 0,   0,   12,  0,   1,
               0,   0,   0,   60,  0,   5,   3,   'p', 'r', 'n', 0} +
         Bytes{0xC0, 12, 0, 15, 0, 1, 0, 0, 0, 60, 0, 4, 0, 10, 0xC0, 12} +
         Bytes{0xC0, 12, 0, 6, 0, 1, 0, 0, 0, 60, 0, 24, 0xC0, 12, 0xC0, 12, 0, 0,
               0,    1,  0, 0, 0, 2, 0, 0, 0, 3,  0, 0,  0,    4,  0,    0,  0, 5};
}

// The first byte is function << 4 | 2; for the 3 used below that is 0x32. A zero byte follows,
// then the same tuple twice.
Bytes NBPData(UInt8 function) {
  Bytes tuple = {0x01, 0x02, 0x33, 0xFD, 0, 5, 'P', 'r', 'e', 's', 's', 11};
  // The name strings in the tuple are each preceded by their length (5, 11 and 1 characters).
  tuple = tuple + Text("LaserWriter") + Bytes{1, '*'};
  return Bytes{UInt8(function << 4 | 2), 0} + tuple + tuple;
}

// Frames as the packet path reads them: DNS at offset 42, NBP at offset 35.
Bytes DNSFrame() { return Bytes(42, 0x45) + DNSMessage() + Bytes(4, 0); }
Bytes NBPFrame() { return Bytes(35, 0xAA) + NBPData(3) + Bytes(4, 0); }

// Every seed starts with one selector byte and then its payload. The mutations below never change
// that byte, so each mutated input keeps its seed's selector.
std::vector<Bytes> Seeds() {
  const std::string xml =
      "<?xml version=\"1.0\"?><NameTable Version=\"3.0\"><Entry Class=\"Address\">"
      "<Address Type=\"IP\" Node=\"Router\" Resolve=\"User\" Source=\"IP\">10.0.0.1</Address>"
      "<Name>gw</Name><Color>#FF0000</Color><Group>g</Group><Mod>2001-02-03T04:05:06.000Z</Mod>"
      "</Entry></NameTable>";
  // Mixes \r\n and \n line endings and tab-separated fields in one text.
  const std::string text = "# c\r\nrouter\tIP\t10.0.0.1\t3\r\nsw\tEthernet\t00:11:22:33:44:55\n";
  return {
      Bytes{0} + DNSMessage(), Bytes{1} + NBPData(3), Bytes{2} + DNSFrame(),
      Bytes{3} + NBPFrame(),   Bytes{4} + NBPData(3), Bytes{5} + DNSMessage(),
      Bytes{0x86} + Text(xml), Bytes{6} + Text(text),
  };
}

// Every input goes to fuzzcrash::Running first and then to the target, in that order.
void Run(const Bytes& input) {
  fuzzcrash::Running(input.data(), input.size());
  LLVMFuzzerTestOneInput(input.data(), input.size());
}

}  // namespace

// Files named on the command line run first and are not counted in the printed total.
int main(int argc, char** argv) {
  fuzzcrash::Install();
  long runs = 200000;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-runs=", 6) == 0) {
      // std::atol gives 0 for text that is not a number, and a zero or negative count skips the
      // random phase entirely.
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
    // Prefixes run from 1 byte up to the whole seed, so the selector is always present; a 19-byte
    // seed gives 19 inputs.
    for (std::size_t n = 1; n <= seed.size(); ++n, ++count) {
      Run(Bytes(seed.begin(), seed.begin() + long(n)));
    }
  }
  // A fixed generator seed makes every run produce the same sequence of inputs.
  std::mt19937 random(20261214);
  for (long i = 0; i < runs; ++i, ++count) {
    Bytes input;
    // About three inputs in four are mutated seeds.
    if (random() % 4 != 0) {  // a seed with bytes changed, cut at a random length
      input = seeds[random() % seeds.size()];
      // k starts between 0 and 5, so 1 to 6 bytes are overwritten, possibly at the same position
      // more than once.
      for (int k = int(random() % 6); k >= 0; --k) {
        // Positions start at 1, which keeps the selector byte.
        input[1 + random() % (input.size() - 1)] = UInt8(random());
      }
      // The new length is between 1 and the full size.
      input.resize(1 + random() % input.size());
    } else {  // random bytes after a random selector
      // Between 1 and 300 bytes, the first of which is a random selector.
      input.resize(1 + random() % 300);
      for (UInt8& b : input) b = UInt8(random());
    }
    Run(input);
  }
  std::printf("fuzz_name_parsers: %ld inputs, no fault\n", count);
  return 0;
}
