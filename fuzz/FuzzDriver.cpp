// A stand-in for libFuzzer where clang is not at hand: runs the target over the files
// named on the command line, then over random mutations of them (or of random bytes)
// for the given number of seconds.
//
//   fuzz_xml_reader [-seconds=N] [-seed=N] file...
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/FuzzCrashInput.h"

// The target linked with this driver.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

// Applies one to eight random edits to a copy of base; each edit picks a position from 0 to size
// inclusive, so an insert can append.
Bytes Mutate(const Bytes& base, std::mt19937& random) {
  Bytes out = base;
  static const char* const kTokens[] = {"<", ">", "</", "/>", "&", ";", "&#", "&#x", "<!--", "-->",
                                        "<![CDATA[", "]]>", "\"", "'", "=", " ", "\r\n", "<?xml",
                                        "?>", "<!DOCTYPE", "[", "]"};
  int steps = 1 + int(random() % 8);
  for (int i = 0; i < steps; ++i) {
    std::size_t at = out.empty() ? 0 : random() % (out.size() + 1);
    switch (random() % 5) {
      case 0:  // flip a byte
        if (!out.empty()) {
          // at can equal size, so it is wrapped to stay inside out.
          out[at % out.size()] = uint8_t(random());
        }
        break;
      case 1:  // insert a byte
        out.insert(out.begin() + long(at), uint8_t(random()));
        break;
      case 2:  // erase a run
        if (!out.empty()) {
          std::size_t from = at % out.size();
          // The run is cut at the end of out; e.g. with 10 bytes and from = 7, at most 3 bytes are
          // erased.
          std::size_t count = std::min<std::size_t>(1 + random() % 16, out.size() - from);
          out.erase(out.begin() + long(from), out.begin() + long(from + count));
        }
        break;
      case 3: {  // insert a token of the grammar
        const char* token = kTokens[random() % std::size(kTokens)];
        out.insert(out.begin() + long(at), token, token + std::strlen(token));
        break;
      }
      default: {  // duplicate a run
        if (!out.empty()) {
          std::size_t from = random() % out.size();
          std::size_t count = std::min<std::size_t>(1 + random() % 64, out.size() - from);
          // The run is copied to its own vector first, since inserting into out from its own
          // iterators would invalidate them.
          Bytes run(out.begin() + long(from), out.begin() + long(from + count));
          out.insert(out.begin() + long(at), run.begin(), run.end());
        }
        break;
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  fuzzcrash::Install();
  double seconds = 60;
  unsigned seed = unsigned(std::random_device{}());
  std::vector<Bytes> corpus;
  for (int i = 1; i < argc; ++i) {
    // Any argument not starting with one of the two options is read as a seed file; a file that
    // cannot be opened gives an empty input.
    if (std::strncmp(argv[i], "-seconds=", 9) == 0) {
      seconds = std::atof(argv[i] + 9);
    } else if (std::strncmp(argv[i], "-seed=", 6) == 0) {
      seed = unsigned(std::strtoul(argv[i] + 6, nullptr, 10));
    } else {
      std::ifstream in(argv[i], std::ios::binary);
      corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  for (const Bytes& input : corpus) {
    // Recorded before each call, so a crash keeps the input that caused it.
    fuzzcrash::Running(input.data(), input.size());
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  if (corpus.empty()) {
    // Without files, the mutations start from one empty input.
    corpus.emplace_back();
  }
  std::mt19937 random(seed);
  // The seed is printed so that a run can be repeated with -seed=.
  std::fprintf(stderr, "seed %u, %zu inputs, %.0f s\n", seed, corpus.size(), seconds);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  unsigned long runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    Bytes input = Mutate(corpus[random() % corpus.size()], random);
    fuzzcrash::Running(input.data(), input.size());
    LLVMFuzzerTestOneInput(input.data(), input.size());
    // Every thousandth input joins the corpus if it is under 64 KiB, which bounds how large later
    // bases can grow.
    if (++runs % 1000 == 0 && input.size() < 65536) {
      corpus.push_back(std::move(input));  // let mutations build on each other
    }
  }
  std::fprintf(stderr, "%lu runs\n", runs);
  return 0;
}
