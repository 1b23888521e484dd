// Name lookups as the packet list and the statistics rows make them: a name table of
// 100,000 IP addresses, looked up by address (names found, and addresses without a name)
// and by name. Prints lookups per second.
//
//   NameLookupBench [names]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "names/CNameTable.h"

namespace {

// Builds the address 10.a.b.c from the low 24 bits of n; for example, n = 70000 (0x011170) gives
// 10.1.17.112.
CMediaSpec Address(UInt32 n) {
  const UInt8 bytes[4] = {10, UInt8(n >> 16), UInt8(n >> 8), UInt8(n)};
  return MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, bytes);
}

std::string HostName(UInt32 n) { return "host-" + std::to_string(n) + ".lab.example"; }

template <typename Body>
double PerSecond(size_t count, Body body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return double(count) / elapsed.count();
}

}  // namespace

int main(int argc, char** argv) {
  const UInt32 names = argc > 1 ? UInt32(std::strtoul(argv[1], nullptr, 10)) : 100000;
  CNameTable table(nullptr);

  const auto fillStart = std::chrono::steady_clock::now();
  for (UInt32 n = 0; n < names; ++n) {
    SNameTableEntry entry;
    entry.fSpec = Address(n);
    entry.SetName(HostName(n).c_str());
    entry.fColor = CNameSubTable::GenerateAutoColor(entry.fSpec);
    entry.fModDate = entry.fUsedDate = 0;
    entry.fNodeType = 0;
    entry.fResolveType = kResolveType_User;
    entry.fGroup = kNoGroup;
    entry.fFlags = 0;
    table.AddEntry(entry, false, true, true, true);
  }
  const std::chrono::duration<double> fill = std::chrono::steady_clock::now() - fillStart;

  // A fixed seed makes every run look up the same sequence.
  std::mt19937 random(7);
  std::vector<CMediaSpec> hits;
  std::vector<CMediaSpec> misses;
  std::vector<std::string> texts;
  const size_t rounds = 1000000;
  // Each round adds three lookups: an address that was added, the address offset by names (past
  // the filled range) and the name of the first address.
  for (size_t i = 0; i < rounds; ++i) {
    const UInt32 n = random() % names;
    hits.push_back(Address(n));
    misses.push_back(Address(names + n));
    texts.push_back(HostName(n));
  }

  // One buffer is reused by every SpecToName call.
  char name[CNameTable::kNameBufferSize];
  size_t found = 0;
  const double byAddress = PerSecond(rounds, [&] {
    for (const CMediaSpec& spec : hits) {
      found += table.SpecToName(spec, name) ? 1 : 0;
    }
  });
  const double byAddressMiss = PerSecond(rounds, [&] {
    for (const CMediaSpec& spec : misses) {
      found += table.SpecToName(spec, name) ? 1 : 0;
    }
  });
  const double byName = PerSecond(rounds, [&] {
    CMediaSpec spec;
    for (const std::string& text : texts) {
      found += table.NameToSpec(text.c_str(), kMediaSpecType_IPAddr, spec) == 1 ? 1 : 0;
    }
  });
  // Found lookups should come only from hits and names, one each per round, so the total should be
  // 2 * rounds; any other count exits with 1 before printing any rates.
  if (found != 2 * rounds) {
    std::printf("unexpected: %zu of %zu lookups found a name\n", found, 2 * rounds);
    return 1;
  }
  std::printf("names in the table:          %u (filled in %.2f s)\n", names, fill.count());
  std::printf("by address, named:           %.0f lookups/s\n", byAddress);
  std::printf("by address, without a name:  %.0f lookups/s\n", byAddressMiss);
  std::printf("by name:                     %.0f lookups/s\n", byName);
  return 0;
}
