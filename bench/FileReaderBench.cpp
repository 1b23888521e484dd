// The packet file readers per packet: the program's own format and the tcpdump format,
// each opened (indexed) and read packet by packet, side by side with libpcap reading the
// same packets from the same tcpdump file with pcap_next_ex, in the same run. Reports
// nanoseconds of process CPU time per packet (median of the rounds) and the ratio to
// libpcap. The default is large enough that opening a file is noise beside reading it.
//
//   FileReaderBench [packets] [rounds]      (default 1000000, 7)
//
// Run with QT_QPA_PLATFORM=offscreen: the readers may show a progress window.
#include <pcap/pcap.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchScratch.h"
#include "packets/BigEndian.h"
#include "packets/CPacket.h"
#include "packets/PacketFile.h"
#include "packets/Tkyr.h"
#include "packets/files/CSkelvarFileBuffer.h"
#include "packets/files/CTCPDumpFileBuffer.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LFileStream.h"
#include "platform/resources/Resources.h"
#include "tests/packets/FrameBuilder.h"

using namespace frames;

namespace {

// CPU time of the whole process, in nanoseconds: every thread a reader may start counts.
double CpuNanos() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

std::vector<Bytes> MakeFrames(UInt32 count) {
  std::mt19937 random(77);
  std::vector<Bytes> out;
  for (UInt32 i = 0; i < count; ++i) {
    const std::size_t payload = random() % 4 == 0 ? 1000 + random() % 400 : random() % 200;
    const Bytes src = {10, 0, UInt8(random()), UInt8(random())};
    const Bytes dst = {10, 1, UInt8(random()), UInt8(random())};
    switch (random() % 4) {
      case 0: out.push_back(EthernetII(0x0800, IPv4(17, Udp(40000, 53, Bytes(payload, 1)), src, dst))); break;
      case 1: out.push_back(EthernetII(0x86DD, IPv6(6, Tcp(50000, 443, Bytes(payload, 2))))); break;
      default: out.push_back(EthernetII(0x0800, IPv4(6, Tcp(40000, 443, Bytes(payload, 3)), src, dst))); break;
    }
  }
  return out;
}

// One file and the packets it holds. The readers index files with 32-bit offsets: the
// packets go on in a new file before one would pass 4 GB.
struct BenchFile {
  std::string path;
  UInt32 count = 0;
};

// The own format, version 7: the 50-byte header, then a 16-byte record and the bytes
// (padded to even) per packet.
std::vector<BenchFile> WriteOwnFiles(const BenchScratch& scratch, const std::vector<Bytes>& frames) {
  std::vector<BenchFile> files;
  std::ofstream out;
  SInt64 length = 0;
  auto finish = [&]() {
    if (files.empty()) return;
    QuibFileHeader h;
    h.fVersion = 7;
    h.fPacketCount = files.back().count;
    h.fFileLength = UInt32(length);
    std::array<UInt8, QuibFileHeader::kSize> header{};
    h.Write(header);
    out.seekp(0);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    out.close();
  };
  UInt64 time = UInt64(3660681600u) * 1000000;
  for (const Bytes& f : frames) {
    Bytes r(16, 0);
    BigEndian::Store16(r.data(), UTierkeyUtils::GetPacketTierkey(0, 0, f.data(), UInt16(f.size())));
    BigEndian::Store16(r.data() + 2, UInt16(f.size() + 4));
    BigEndian::Store16(r.data() + 4, UInt16(f.size()));
    time += 100;
    for (int i = 0; i < 8; ++i) r[8 + i] = UInt8(time >> (56 - 8 * i));
    r.insert(r.end(), f.begin(), f.end());
    if (f.size() & 1) r.push_back(0);
    if (files.empty() || length + SInt64(r.size()) > kMaxPacketFileLength) {
      finish();
      files.push_back({scratch.File("packets" + std::to_string(files.size() + 1) + ".pkt"), 0});
      out.open(files.back().path, std::ios::binary | std::ios::trunc);
      const std::array<char, QuibFileHeader::kSize> blank{};
      out.write(blank.data(), std::streamsize(blank.size()));
      length = QuibFileHeader::kSize;
    }
    out.write(reinterpret_cast<const char*>(r.data()), std::streamsize(r.size()));
    length += SInt64(r.size());
    ++files.back().count;
  }
  finish();
  return files;
}

std::vector<BenchFile> WriteTcpdumpFiles(const BenchScratch& scratch, const std::vector<Bytes>& frames) {
  std::vector<BenchFile> files;
  pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
  pcap_dumper_t* dumper = nullptr;
  SInt64 length = 0;
  pcap_pkthdr header{};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const SInt64 record = 16 + SInt64(frames[i].size());
    if (dumper == nullptr || length + record > kMaxPacketFileLength) {
      if (dumper != nullptr) pcap_dump_close(dumper);
      files.push_back({scratch.File("packets" + std::to_string(files.size() + 1) + ".dmp"), 0});
      dumper = pcap_dump_open(dead, files.back().path.c_str());
      length = 24;
    }
    header.ts.tv_sec = long(1577836800 + i / 1000);
    header.ts.tv_usec = long(i % 1000) * 1000;
    header.caplen = header.len = bpf_u_int32(frames[i].size());
    pcap_dump(reinterpret_cast<u_char*>(dumper), &header, frames[i].data());
    length += record;
    ++files.back().count;
  }
  if (dumper != nullptr) pcap_dump_close(dumper);
  pcap_close(dead);
  return files;
}

volatile unsigned long gSink;

// Opens the file with Reader and reads every packet: its record and first and last byte.
// CPU nanoseconds in all.
template <class Reader>
double ReadAll(const std::string& path, UInt32 expected) {
  FSSpec spec{};
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
  const double start = CpuNanos();
  LFileStream stream(spec);
  Reader reader(&stream, 0, 262144);
  if (!reader.OpenFile() || UInt32(reader.GetPacketCount()) != expected) {
    std::fprintf(stderr, "%s: read %d of %u packets\n", path.c_str(), reader.GetPacketCount(), expected);
    std::exit(1);
  }
  unsigned long sum = 0;
  for (SInt32 i = 0; i < reader.GetPacketCount(); ++i) {
    const CPacket packet = reader.GetPacket(i, false);
    const UInt16 n = packet.GetActualLength();
    sum += n + packet.GetPacketData()[0] + packet.GetPacketData()[n - 1] + UInt32(packet.GetTimeStamp());
  }
  gSink = sum;
  return CpuNanos() - start;
}

// Reads every file with Reader; CPU nanoseconds per packet.
template <class Reader>
double ReadFiles(const std::vector<BenchFile>& files, UInt32 count) {
  double nanos = 0;
  for (const BenchFile& file : files) nanos += ReadAll<Reader>(file.path, file.count);
  return nanos / count;
}

// CPU nanoseconds in all.
double PcapReadAll(const std::string& path, UInt32 expected) {
  char error[PCAP_ERRBUF_SIZE];
  const double start = CpuNanos();
  pcap_t* p = pcap_open_offline(path.c_str(), error);
  if (p == nullptr) {
    std::fprintf(stderr, "pcap: %s\n", error);
    std::exit(1);
  }
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  unsigned long sum = 0;
  UInt32 count = 0;
  while (pcap_next_ex(p, &header, &data) == 1) {
    sum += header->caplen + data[0] + data[header->caplen - 1] + UInt32(header->ts.tv_usec);
    ++count;
  }
  pcap_close(p);
  gSink = sum;
  if (count != expected) {
    std::fprintf(stderr, "pcap read %u of %u packets\n", count, expected);
    std::exit(1);
  }
  return CpuNanos() - start;
}

double PcapReadFiles(const std::vector<BenchFile>& files, UInt32 count) {
  double nanos = 0;
  for (const BenchFile& file : files) nanos += PcapReadAll(file.path, file.count);
  return nanos / count;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const UInt32 count = argc > 1 ? UInt32(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  if (OpenResFile(SKELVAR_BENCH_TABLES, 1) == -1 || !UTierkeyUtils::InitTierkeyUtils(nullptr)) {
    std::fprintf(stderr, "cannot load the protocol tables from %s\n", SKELVAR_BENCH_TABLES);
    return 1;
  }
  // Static: the scratch files (gigabytes at large counts) go on std::exit too.
  static BenchScratch scratch("skelvar-file-reader-bench");
  const std::vector<Bytes> frames = MakeFrames(count);
  const std::vector<BenchFile> own = WriteOwnFiles(scratch, frames);
  const std::vector<BenchFile> dump = WriteTcpdumpFiles(scratch, frames);

  std::vector<double> ownNs, dumpNs, pcapNs;
  for (int round = 0; round < rounds; ++round) {
    ownNs.push_back(ReadFiles<CSkelvarFileBuffer>(own, count));
    dumpNs.push_back(ReadFiles<CTCPDumpFileBuffer>(dump, count));
    pcapNs.push_back(PcapReadFiles(dump, count));
  }
  const double pcap = Median(pcapNs);
  std::printf("%u packets, open and read every packet; CPU ns per packet, median of %d\n", count, rounds);
  if (own.size() > 1 || dump.size() > 1) {
    std::printf("(in files of at most 4 GB: %zu of the own format, %zu of the tcpdump format)\n", own.size(),
                dump.size());
  }
  std::printf("%-28s %10s %10s\n", "reader", "ns/packet", "x libpcap");
  std::printf("%-28s %10.1f %10.2f\n", "own format", Median(ownNs), Median(ownNs) / pcap);
  std::printf("%-28s %10.1f %10.2f\n", "tcpdump format", Median(dumpNs), Median(dumpNs) / pcap);
  std::printf("%-28s %10.1f %10.2f\n", "libpcap pcap_next_ex", pcap, 1.0);
  std::printf("(the machine may be shared: compare the ratios)\n");
  return 0;
}
