// The driver of the decode fuzz targets where libFuzzer is not at hand: runs the target
// over the files named on the command line, then over mutations of them (with tokens of
// the decoder language and cuts at any length) and over random bytes, for the given
// number of seconds.
//
//   fuzz_decode_packets [-seconds=N] [-seed=N] file...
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

// Defined by the fuzz target this driver is linked with.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

// Applies 1 to 8 random edits to a copy of base, each at a position from 0 to the size, so
// insertions can land at the end.
Bytes Mutate(const Bytes& base, std::mt19937& random) {
  // Case 3 inserts one of these whole at any position, which can be inside another token.
  static const char* const kTokens[] = {
      ";", ";;", "*", "\n", "\r", " ", "dcod ", "str# ", "Ether Main;", "Ether Dump;",
      "TNXT 0 0 0 0 Ether Main;", "TSUB 0 0 0 0 Ether Main;", "TRTS;", "SKIP 80000003;",
      "HBYT 0 1 A2 C0 x:;", "GWRD 0 2;", "INCR 0 2;", "DECR FFFF;", "DUMP 0 1 0 C0 d:;",
      "CSTR 40000000 3;", "WHOA 2 1 0 0 L;", "TST# 0 1 0 0 L;", "CST# 0 1 0 0 L;", "str# L; a; b;",
      "LSTS 0 0 0 C3 i;", "DIVG 0 1;", "MOVE 40 81;", "FFFFFFFF", "0x", "USER 101 1;"};
  Bytes out = base;
  int steps = 1 + int(random() % 8);
  for (int i = 0; i < steps; ++i) {
    std::size_t at = out.empty() ? 0 : random() % (out.size() + 1);
    switch (random() % 6) {
      case 0:
        if (!out.empty()) {
          // at can equal the size, so it is reduced modulo the size for an overwrite.
          out[at % out.size()] = uint8_t(random());
        }
        break;
      case 1:
        out.insert(out.begin() + long(at), uint8_t(random()));
        break;
      case 2:
        if (!out.empty()) {
          std::size_t from = at % out.size();
          // Removes 1 to 16 bytes, clipped to the end: with 10 bytes and from 7, at most 3 go.
          std::size_t count = std::min<std::size_t>(1 + random() % 16, out.size() - from);
          out.erase(out.begin() + long(from), out.begin() + long(from + count));
        }
        break;
      case 3: {
        const char* token = kTokens[random() % std::size(kTokens)];
        out.insert(out.begin() + long(at), token, token + std::strlen(token));
        break;
      }
      case 4:
        // Cuts the input to length at; when at equals the size it stays unchanged.
        out.resize(at);
        break;
      default:
        if (!out.empty()) {
          std::size_t from = random() % out.size();
          std::size_t count = std::min<std::size_t>(1 + random() % 64, out.size() - from);
          // Copied out first, because inserting a range of out into out itself would use iterators
          // the insertion invalidates.
          Bytes run(out.begin() + long(from), out.begin() + long(from + count));
          out.insert(out.begin() + long(at), run.begin(), run.end());
        }
        break;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  fuzzcrash::Install();
  double seconds = 60;
  // Printed at start so that a run can be repeated with -seed.
  unsigned seed = unsigned(std::random_device{}());
  std::vector<Bytes> corpus;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-seconds=", 9) == 0) {
      // A value atof cannot parse gives 0 seconds, and the timed loop then does not run.
      seconds = std::atof(argv[i] + 9);
    } else if (std::strncmp(argv[i], "-seed=", 6) == 0) {
      seed = unsigned(std::strtoul(argv[i] + 6, nullptr, 10));
    } else {
      std::ifstream in(argv[i], std::ios::binary);
      // A file that cannot be read becomes an empty input, which is still run.
      corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  std::printf("seed %u, %zu inputs, %.0f s\n", seed, corpus.size(), seconds);
  // Every file is first run unchanged, in command-line order.
  for (const Bytes& input : corpus) {
    fuzzcrash::Running(input.data(), input.size());
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::mt19937 random(seed);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  unsigned long runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    Bytes input;
    // With a corpus, seven inputs in eight are mutations; otherwise they are random bytes, 0 to
    // 1599 long.
    if (!corpus.empty() && random() % 8 != 0) {
      input = Mutate(corpus[random() % corpus.size()], random);
    } else {
      input.resize(random() % 1600);
      for (uint8_t& byte : input) {
        byte = uint8_t(random());
      }
    }
    fuzzcrash::Running(input.data(), input.size());
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++runs;
  }
  // Counts only the timed runs, not the first pass over the files.
  std::printf("%lu runs\n", runs);
  return 0;
}
