// Classification and address/port extraction over a mixed packet set built from frame
// templates; reports packets per second of the thread's CPU time (the best round), which a
// busy machine disturbs less than the wall clock. Each is measured twice: over the whole set
// laid out as a packet buffer holds it (its bytes read from memory) and over its first
// thousand packets repeated (their bytes in the cache, as on arrival).
//
//   PacketClassifyBench [packets] [rounds] [classify|all] [template]
// With "classify" only the classification loop runs (for instruction counts by phase); with
// a template number all packets are of that template (for instruction counts by frame kind).
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "platform/resources/Resources.h"
#include "tests/packets/FrameBuilder.h"

using namespace frames;

namespace {

// One frame of each common kind; ports and addresses are varied per packet.
std::vector<Bytes> Templates() {
  return {
      EthernetII(0x0800, IPv4(6, Tcp(40000, 443, Bytes(200, 0)))),
      EthernetII(0x0800, IPv4(6, Tcp(80, 40000, Bytes(1200, 0)))),
      EthernetII(0x0800, IPv4(17, Udp(40000, 53, Bytes(40, 0)))),
      EthernetII(0x0800, IPv4(17, Udp(40000, 443, Bytes(1200, 0)))),
      EthernetII(0x0800, IPv4(17, Udp(16384, 20000, Bytes{0x80, 0, 0, 1} + Bytes(160, 0)))),
      EthernetII(0x0800, IPv4(1, Icmp(8) + Bytes(56, 0))),
      EthernetII(0x0800, IPv4(6, Tcp(40000, 12345, Bytes(100, 0)))),
      EthernetII(0x86DD, IPv6(6, Tcp(50000, 443, Bytes(300, 0)))),
      EthernetII(0x86DD, IPv6(17, Udp(5353, 5353, Bytes(80, 0)))),
      EthernetII(0x86DD, IPv6(58, Icmp(135) + Bytes(16, 0))),
      EthernetII(0x0806, Arp(1)),
      EthernetII(0x8100, U16(100) + U16(0x0800) + IPv4(6, Tcp(40000, 22, Bytes(60, 0)))),
      EthernetII(0x88CC, Bytes(40, 0)),
      Ieee8023(Llc(0x42, 0x42) + Bytes{0, 0, 2, 2} + Bytes(31, 0)),
      SnapFrame(0x080007, 0x809B, LongDdp(2, 100, 7, 2, 200, 9, 253)),
      EthernetII(0x8137, Ipx(17, 0x0451, 0x4003)),
  };
}

// Records laid end to end, as a packet buffer holds them.
struct PacketSet {
  std::vector<UInt8> storage;
  std::vector<std::size_t> offsets;
};

PacketSet Build(std::size_t count, int only) {
  std::vector<Bytes> templates = Templates();
  if (only >= 0 && std::size_t(only) < templates.size()) {
    templates = {templates[std::size_t(only)]};
  }
  std::mt19937 random(12345);
  PacketSet set;
  for (std::size_t i = 0; i < count; ++i) {
    Bytes frame = templates[random() % templates.size()];
    if (frame.size() > 40) {
      frame[29] = UInt8(random());  // vary the source address low byte (IPv4)
      frame[35] = UInt8(random());  // and a port byte
    }
    const std::size_t at = set.storage.size();
    set.offsets.push_back(at);
    set.storage.resize(at + 16 + frame.size() + (frame.size() & 1), 0);
    auto* record = reinterpret_cast<QuibPacket7*>(set.storage.data() + at);
    record->fPacketLength = UInt16(frame.size() + 4);
    record->fSliceLength = UInt16(frame.size());
    std::memcpy(set.storage.data() + at + 16, frame.data(), frame.size());
  }
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const bool classifyOnly = argc > 3 && std::strcmp(argv[3], "classify") == 0;
  const int only = argc > 4 ? std::atoi(argv[4]) : -1;
  if (OpenResFile(SKELVAR_BENCH_TABLES, 1) == -1 || !UTierkeyUtils::InitTierkeyUtils(nullptr)) {
    std::fprintf(stderr, "PacketClassifyBench: cannot load the tables from %s\n",
                 SKELVAR_BENCH_TABLES);
    return 1;
  }
  PacketSet set = Build(count, only);
  std::printf("%zu packets from %zu templates, %d rounds\n", count, Templates().size(), rounds);

  auto cpuSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  unsigned long checksum = 0;
  auto classify = [&](std::size_t at) {
    auto* record = reinterpret_cast<QuibPacket7*>(set.storage.data() + at);
    const UInt8* data = set.storage.data() + at + 16;
    record->fTierkey = UTierkeyUtils::GetPacketTierkey(0, 0, data, record->fSliceLength);
    CPacket::FixPacketFlags(0, 0, data, record->fSliceLength, record);
    return record;
  };
  CPacket packet;
  CMediaSpec spec;
  auto full = [&](std::size_t at) {
    packet.SetPacket(0, 0, classify(at), nullptr, false, 0, nullptr);
    checksum += packet.GetProtocol(spec) ? spec.fData[0] : 0;
    checksum += packet.GetSrcPhysical(spec) ? spec.fData[5] : 0;
    checksum += packet.GetDestPhysical(spec) ? spec.fData[5] : 0;
    checksum += packet.GetSrcLogical(spec) ? spec.fData[0] : 0;
    checksum += packet.GetDestLogical(spec) ? spec.fData[0] : 0;
    checksum += packet.GetSrcPort(spec) ? spec.fData[1] : 0;
    checksum += packet.GetDestPort(spec) ? spec.fData[1] : 0;
  };
  // Packets per second of the best round: over the whole set, whose bytes come from memory
  // as when a loaded buffer is classified again; and over its first packets again and
  // again, whose bytes stay in the cache as those of a packet classified on arrival.
  const std::size_t resident = std::min<std::size_t>(count, 1000);
  auto best = [&](auto work, bool inCache) {
    double fastest = 0;
    for (int round = 0; round < rounds; ++round) {
      const double start = cpuSeconds();
      std::size_t done = 0;
      if (inCache) {
        while (done < count) {
          for (std::size_t i = 0; i < resident; ++i) work(set.offsets[i]);
          done += resident;
        }
      } else {
        for (std::size_t at : set.offsets) work(at);
        done = count;
      }
      const double seconds = cpuSeconds() - start;
      if (seconds > 0 && double(done) / seconds > fastest) fastest = double(done) / seconds;
    }
    return fastest;
  };
  auto report = [](const char* what, double perSecond) {
    std::printf("%-50s %12.0f packets/s %8.1f ns/packet\n", what, perSecond, 1e9 / perSecond);
  };
  report("classification:", best(classify, false));
  if (!classifyOnly) report("classification, addresses and ports:", best(full, false));
  report("classification, packets in cache:", best(classify, true));
  if (!classifyOnly) {
    report("classification, addresses and ports, in cache:", best(full, true));
  }
  std::printf("(checksum %lu)\n", checksum);
  return 0;
}
