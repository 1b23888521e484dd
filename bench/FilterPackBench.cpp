// Filter packs of 1, 8 and 32 filters (address, protocol, port, value, string, length and
// error kinds in turn) over a mixed packet set, in nanoseconds per packet, side by side
// with libpcap's BPF interpreter (pcap_offline_filter) running equivalent expressions on
// the same frames: one program per filter tried in pack order until one matches (the
// same answer as the pack), and the OR of all of them in one program (match or not).
// Times are the thread's CPU time, the median of five rounds; the table also gives how
// many frames each side accepted, so that the expressions are seen to be equivalent.
// Both sides parse every frame inside their time: BPF reads the headers it tests, the pack
// side classifies the frame (protocol key and flags, as the adapter does on delivery) before
// the pack compares it.
//
//   FilterPackBench [packets] [seconds per figure] [filter counts, e.g. 1,32]
#include <pcap/pcap.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "filters/CAddressFilterNode.h"
#include "filters/CErrorFilterNode.h"
#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/CFilterPack.h"
#include "filters/CLengthFilterNode.h"
#include "filters/CPortFilterNode.h"
#include "filters/CProtocolFilterNode.h"
#include "filters/CStringFilterNode.h"
#include "filters/CValueFilterNode.h"
#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "platform/resources/Resources.h"
#include "tests/packets/FrameBuilder.h"

using namespace frames;

namespace {

struct Frame {
  Bytes bytes;      // as on the wire, without the frame check sequence
  std::vector<UInt8> stored;  // record, bytes and 4 bytes for the frame check sequence
  bool error = false;
};

Bytes Payload(std::mt19937& random, std::size_t n, bool get) {
  Bytes p(n);
  for (auto& b : p) b = UInt8('a' + random() % 26);
  if (get && n >= 4) std::memcpy(p.data(), "GET ", 4);
  return p;
}

Bytes IP(std::mt19937& random) { return {10, 0, 0, UInt8(random() % 40)}; }

std::vector<Frame> MakeFrames(std::size_t count) {
  std::mt19937 random(2024);
  const UInt16 kPorts[] = {80, 443, 22, 25, 53, 123, 8080, 5000};
  std::vector<Frame> frames;
  for (std::size_t i = 0; i < count; ++i) {
    const UInt16 sport = UInt16(30000 + random() % 30000);
    const UInt16 port = kPorts[random() % 8];
    const std::size_t size = random() % 4 == 0 ? 900 + random() % 560 : random() % 200;
    Frame f;
    switch (random() % 10) {
      case 0: case 1: case 2: case 3:
        f.bytes = EthernetII(0x0800, IPv4(6, Tcp(sport, port, Payload(random, size, port == 80)), IP(random), IP(random)));
        break;
      case 4: case 5:
        f.bytes = EthernetII(0x0800, IPv4(17, Udp(sport, port, Payload(random, size, false)), IP(random), IP(random)));
        break;
      case 6:
        f.bytes = EthernetII(0x0806, Arp(1));
        break;
      case 7:
        f.bytes = EthernetII(0x86DD, IPv6(random() % 2 ? 6 : 17,
                                          random() % 2 ? Tcp(sport, port, Payload(random, size, false))
                                                       : Udp(sport, port, Payload(random, size, false))));
        break;
      case 8:
        f.bytes = Ieee8023(Llc(0x42, 0x42) + Bytes{0, 0, 2, 2} + Bytes(31, 0));
        break;
      default:
        f.bytes = EthernetII(0x0800, IPv4(1, Icmp(8) + Payload(random, size, false), IP(random), IP(random)));
        f.error = random() % 3 == 0;
        break;
    }
    if (f.bytes.size() > 1514) f.bytes.resize(1514);
    Bytes data = f.bytes;
    data.insert(data.end(), 4, 0);
    f.stored.resize(16 + data.size());
    auto* record = reinterpret_cast<QuibPacket7*>(f.stored.data());
    record->fTierkey = UTierkeyUtils::GetPacketTierkey(0, 0, data.data(), UInt16(data.size()));
    record->fPacketLength = UInt16(data.size());
    record->fSliceLength = 0;
    record->fFlags = f.error ? kPacketFlag_CRCError : 0;
    CPacket::FixPacketFlags(0, 0, data.data(), UInt16(data.size()), record);
    if (f.error) record->fFlags |= kPacketFlag_CRCError;
    f.error = (record->fFlags & kPacketFlags_Error) != 0;
    record->fStatus = 0;
    record->fTimeStamp = 0;
    std::memcpy(f.stored.data() + 16, data.data(), data.size());
    frames.push_back(std::move(f));
  }
  return frames;
}

// What the adapter does to every frame it delivers: the protocol key and the frame flags
// (the frame check result, which no parsing can tell, is kept).
QuibPacket7* Classify(Frame& f) {
  auto* record = reinterpret_cast<QuibPacket7*>(f.stored.data());
  UInt8* data = f.stored.data() + 16;
  record->fTierkey = UTierkeyUtils::GetPacketTierkey(0, 0, data, record->fPacketLength);
  const UInt8 frameCheck = record->fFlags & kPacketFlag_CRCError;
  CPacket::FixPacketFlags(0, 0, data, record->fPacketLength, record);
  record->fFlags |= frameCheck;
  return record;
}

TMediaSpec Spec(UInt8 specClass, UInt8 type, UInt32 mask, std::initializer_list<UInt8> data) {
  TMediaSpec spec{};
  spec.fClass = specClass;
  spec.fType = type;
  spec.fMask = mask;
  std::copy(data.begin(), data.end(), spec.fData);
  return spec;
}

struct Filter {
  CFilterNode* node;
  std::string bpf;
};

UInt16 TierkeyOf(const Bytes& frame) {
  Bytes data = frame;
  data.insert(data.end(), 4, 0);
  return UTierkeyUtils::GetPacketTierkey(0, 0, data.data(), UInt16(data.size()));
}

// Filter i of a pack: the kinds in turn, each with its own parameters, and the BPF
// expression that accepts the same frames.
Filter MakeFilter(int i) {
  const int v = i / 7;
  char text[160];
  switch (i % 7) {
    case 0: {  // address: an IPv4 host, both ways
      auto* n = new CAddressFilterNode;
      // The first is one of the set's hosts (about one IPv4 frame in twenty); the others
      // lie outside them and rarely match.
      const UInt8 host = UInt8(v == 0 ? 7 : 100 + v);
      n->SetData(Spec(2, 21, 0xFFFFFFFF, {10, 0, 0, host}), Spec(2, 21, 0, {}), true, true);
      std::snprintf(text, sizeof text, "ip host 10.0.0.%d", host);
      return {n, text};
    }
    case 1: {  // protocol: Ethernet types and a Tierkey protocol
      auto* n = new CProtocolFilterNode;
      static const UInt16 kTypes[] = {0x0806, 0x86DD, 0x88CC, 0x8100, 0x8137};
      if (v == 2) {
        const UInt16 icmp = TierkeyOf(EthernetII(0x0800, IPv4(1, Icmp(8))));
        TMediaSpec spec = Spec(1, 9, 0xC0000000, {});
        std::memcpy(spec.fData, &icmp, 2);
        n->SetData(spec);
        return {n, "icmp"};
      }
      const UInt16 type = kTypes[v % 5];
      n->SetData(Spec(1, 1, 0xC0000000, {UInt8(type >> 8), UInt8(type)}));
      std::snprintf(text, sizeof text, "ether proto 0x%04x", type);
      return {n, text};
    }
    case 2: {  // port: a TCP or UDP port, both ways
      auto* n = new CPortFilterNode;
      static const UInt16 kPorts[] = {9999, 25, 161, 514, 53};
      const UInt16 port = kPorts[v % 5];
      n->SetData(Spec(3, 34, 0xC0000000, {UInt8(port >> 8), UInt8(port)}), Spec(3, 34, 0, {}), true, true);
      std::snprintf(text, sizeof text, "port %d", port);
      return {n, text};
    }
    case 3: {  // value: bytes of the frame under a mask
      auto* n = new CValueFilterNode;
      switch (v % 3) {
        case 0:
          n->SetData(1, OVMValue::Make(1, 47), OVMValue::Make(1, 0xFF, 0xFF), 23, kValueOp_Equal, 1);
          return {n, "ether[23] = 47"};
        case 1:
          n->SetData(4, OVMValue::Make(4, 0x0A000120), OVMValue::Make(4, 0xFFFFFFF0), 26, kValueOp_Equal, 1);
          return {n, "ether[26:4] & 0xfffffff0 = 0x0a000120"};
        default:
          n->SetData(2, OVMValue::Make(2, 0x9000), OVMValue::Make(2, 0xFFFF, 0xFF), 12, kValueOp_GreaterOrEqual, 1);
          return {n, "ether[12:2] >= 0x9000"};
      }
    }
    case 4: {  // string: a pattern at a fixed place (behind Ethernet, IPv4 and TCP headers)
      auto* n = new CStringFilterNode;
      static const char* const kWords[] = {"PUT ", "HEAD", "POST", "DEL "};
      const char* word = kWords[v % 4];
      n->SetData(reinterpret_cast<const UInt8*>(word), 4, 54, 58, true);
      std::snprintf(text, sizeof text, "ether[54:4] = 0x%02x%02x%02x%02x", word[0], word[1], word[2], word[3]);
      return {n, text};
    }
    case 5: {  // length on the wire; the pack counts the frame check sequence, pcap does not
      auto* n = new CLengthFilterNode;
      const UInt16 min = UInt16(1600 + v), max = 1700;
      n->SetData(min, max);
      std::snprintf(text, sizeof text, "len >= %d and len <= %d", min - 4, max - 4);
      return {n, text};
    }
    default: {  // error: pcap has no frame-error flags; a test that never matches stands in
      auto* n = new CErrorFilterNode;
      n->SetData(UInt8(v % 2 == 0 ? 0x20 : 0x10));
      return {n, "ether[0:4] = 0xfedcba98"};
    }
  }
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs pass over the frames until `seconds` of the thread's CPU time have gone by;
// nanoseconds per frame, the median of five rounds.
double Measure(std::size_t frames, double seconds, const std::function<void()>& pass) {
  constexpr int kRounds = 5;
  double figures[kRounds];
  for (double& figure : figures) {
    std::size_t passes = 0;
    const double start = ThreadSeconds();
    double now = start;
    do {
      pass();
      ++passes;
      now = ThreadSeconds();
    } while (now - start < seconds / kRounds);
    figure = (now - start) * 1e9 / double(passes * frames);
  }
  std::sort(figures, figures + kRounds);
  return figures[kRounds / 2];
}

volatile unsigned long gSink;

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4096;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 1.5;
  std::vector<int> counts;
  for (const char* p = argc > 3 ? argv[3] : "1,8,32"; *p != 0;) {
    char* next = nullptr;
    const long n = std::strtol(p, &next, 10);
    if (next == p || n < 1 || n > 1000) {
      std::fprintf(stderr, "filter counts: a list such as 1,8,32\n");
      return 1;
    }
    counts.push_back(int(n));
    p = *next == ',' ? next + 1 : next;
  }
  const ResFileRefNum tables = OpenResFile(SKELVAR_BENCH_TABLES, 1);
  if (tables == -1 || !UTierkeyUtils::InitTierkeyUtils(nullptr)) {
    std::fprintf(stderr, "cannot load the protocol tables from %s\n", SKELVAR_BENCH_TABLES);
    return 1;
  }
  std::vector<Frame> set = MakeFrames(count);
  pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);

  std::printf("%zu packets; ns of thread CPU time per packet (median of 5)\n", set.size());
  std::printf("%8s %10s %10s %7s %11s %7s %10s %15s\n", "filters", "pack", "bpf-first", "ratio", "bpf-or-all",
              "ratio", "agree", "matched (pack/bpf)");
  // Classifying the frame and building the packet object alone, which the pack's figure
  // includes.
  const double setup = Measure(set.size(), seconds, [&] {
    unsigned long sum = 0;
    for (Frame& f : set) {
      CPacket packet(0, 0, Classify(f), nullptr, false, 0, nullptr);
      sum += packet.GetActualLength();
    }
    gSink = sum;
  });

  // The same and the packet's own reading of its network addresses, which the address
  // filters need (the first of every pack is one).
  const double addresses = Measure(set.size(), seconds, [&] {
    unsigned long sum = 0;
    for (Frame& f : set) {
      CPacket packet(0, 0, Classify(f), nullptr, false, 0, nullptr);
      CMediaSpec source;
      CMediaSpec destination;
      sum += packet.GetSrcLogical(source) + packet.GetDestLogical(destination);
    }
    gSink = sum;
  });

  for (int n : counts) {
    CFilterManager manager(nullptr);
    CFilterPack pack;
    std::vector<bpf_program> programs(n);
    std::string all;
    for (int i = 0; i < n; ++i) {
      Filter filter = MakeFilter(i);
      const FILTER_ID id = manager.NewFilter();
      CFilter* f = nullptr;
      manager.FilterIDToFilter(id, f);
      f->SetRootNode(filter.node);
      pack.AddFilter(id, false);
      if (pcap_compile(dead, &programs[i], filter.bpf.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
        std::fprintf(stderr, "bpf: %s: %s\n", filter.bpf.c_str(), pcap_geterr(dead));
        return 1;
      }
      all += (i == 0 ? "(" : " or (") + filter.bpf + ")";
    }
    pack.RebuildFilters();
    bpf_program combined;
    if (pcap_compile(dead, &combined, all.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
      std::fprintf(stderr, "bpf: %s\n", pcap_geterr(dead));
      return 1;
    }

    auto packAnswer = [&](Frame& f) {
      CPacket packet(0, 0, Classify(f), nullptr, false, 0, nullptr);
      UInt16 slice = packet.GetActualLength();
      const FILTER_ID id = pack.ComparePacket(packet, nullptr, slice);
      return id == 0 ? 0 : int(manager.FilterIDToIndex(id)) + 1;
    };
    auto bpfAnswer = [&](const Frame& f) {
      pcap_pkthdr header{};
      header.caplen = header.len = bpf_u_int32(f.bytes.size());
      for (int i = 0; i < n; ++i) {
        if (pcap_offline_filter(&programs[i], &header, f.bytes.data()) != 0) return i + 1;
      }
      return 0;
    };

    // The two must give the same answers (error filters aside: pcap cannot see errors).
    std::size_t agree = 0, compared = 0, packMatched = 0, bpfMatched = 0;
    for (Frame& f : set) {
      if (f.error) continue;
      ++compared;
      const int a = packAnswer(f);
      const int b = bpfAnswer(f);
      agree += a == b;
      packMatched += a != 0;
      bpfMatched += b != 0;
    }

    const double packNs = Measure(set.size(), seconds, [&] {
      unsigned long sum = 0;
      for (Frame& f : set) sum += unsigned(packAnswer(f));
      gSink = sum;
    });
    const double firstNs = Measure(set.size(), seconds, [&] {
      unsigned long sum = 0;
      for (const Frame& f : set) sum += unsigned(bpfAnswer(f));
      gSink = sum;
    });
    const double orNs = Measure(set.size(), seconds, [&] {
      unsigned long sum = 0;
      pcap_pkthdr header{};
      for (const Frame& f : set) {
        header.caplen = header.len = bpf_u_int32(f.bytes.size());
        sum += unsigned(pcap_offline_filter(&combined, &header, f.bytes.data()));
      }
      gSink = sum;
    });
    std::printf("%8d %10.1f %10.1f %7.2f %11.1f %7.2f %5zu/%zu %9zu/%zu\n", n, packNs, firstNs, packNs / firstNs,
                orNs, packNs / orNs, agree, compared, packMatched, bpfMatched);
    for (auto& p : programs) pcap_freecode(&p);
    pcap_freecode(&combined);
  }
  std::printf("(the pack's figures include classifying the frame and building the packet object: %.1f ns;\n"
              " that and reading its source and destination network addresses: %.1f ns)\n",
              setup, addresses);
  pcap_close(dead);
  return 0;
}
