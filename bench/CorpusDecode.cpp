// Decodes every frame of capture files (pcap or pcapng, read with libpcap) with the decoder
// files of a folder and prints each frame's decode as plain text, then how many frames a
// decoder marked impossible. Run it with the decoders before and after a change to them and
// compare the two texts.
//
//   CorpusDecode DECODER-FOLDER CAPTURE-FILE-OR-FOLDER...
//
// Each frame gets the record the program would make of it: as the tcpdump reader does
// (the check sequence counted in the length, which stays within 16 bits), or, for a frame
// longer than the reader takes, as the live adapter keeps it from the capture tool's block
// (the frame, as much as the file holds of it, and 4 zero bytes for the check sequence).
#include <pcap/pcap.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/CLibPCapInterface.h"
#include "decode/DecodeLib.h"
#include "platform/files/Files.h"

namespace {

constexpr UInt32 kReaderLargest = 65535;
constexpr UInt32 kToolSnapshotLength = 102400;
constexpr UInt32 kCheckBytes = 4;

struct SFrame {
  UInt32 wire;
  std::vector<UInt8> bytes;
};

// The record and bytes the program makes of one frame; false when it keeps none.
bool MakeRecord(const SFrame& frame, QuibPacket7& record, std::vector<UInt8>& bytes, bool& live) {
  const UInt32 captured = UInt32(frame.bytes.size());
  live = frame.wire > kReaderLargest || captured > kReaderLargest;
  if (!live) {
    bytes = frame.bytes;
    record = QuibPacket7{};
    record.fPacketLength = UInt16(std::clamp<UInt32>(frame.wire + kCheckBytes, 64, kReaderLargest));
    record.fSliceLength = UInt16(captured);
    return true;
  }
  const UInt32 length = std::min(frame.wire, kToolSnapshotLength) + kCheckBytes;
  CLibPCapInterface::TranslateHeader(SPcapBlockHeader{0, 0, length - kCheckBytes, length}, record);
  bytes = frame.bytes;
  if (bytes.size() >= length - kCheckBytes) {
    bytes.resize(length - kCheckBytes);
    bytes.resize(length, 0);
  }
  const UInt32 kept = UInt16(record.fSliceLength) != 0 ? UInt16(record.fSliceLength) : length;
  bytes.resize(std::min<std::size_t>(kept, bytes.size()));
  if (bytes.size() < kept) {
    record.fSliceLength = UInt16(bytes.size());
  }
  return true;
}

std::vector<std::filesystem::path> CaptureFiles(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (!std::filesystem::is_directory(path)) {
      files.push_back(path);
      continue;
    }
    std::vector<std::filesystem::path> inside;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      const auto extension = entry.path().extension();
      if (extension == ".pcap" || extension == ".pcapng") {
        inside.push_back(entry.path());
      }
    }
    std::sort(inside.begin(), inside.end());
    files.insert(files.end(), inside.begin(), inside.end());
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DECODER-FOLDER CAPTURE-FILE-OR-FOLDER...\n", argv[0]);
    return 2;
  }
  FSSpec folder{};
  Boolean isDirectory = false;
  if (FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(argv[1]), &folder, &isDirectory) != 0 || !isDirectory) {
    std::fprintf(stderr, "no decoder folder at %s\n", argv[1]);
    return 1;
  }
  CDecodeLibRef* lib = nullptr;
  if (DcodLoadDecoders(&folder, &lib) != kDecodeNoErr) {
    std::fprintf(stderr, "the decoders of %s do not load\n", argv[1]);
    return 1;
  }
  std::size_t frames = 0;
  std::size_t impossible = 0;
  std::size_t failed = 0;
  for (const auto& path : CaptureFiles(argc, argv)) {
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* pcap = pcap_open_offline(path.c_str(), error);
    if (pcap == nullptr) {
      std::printf("##### %s: %s\n", path.filename().c_str(), error);
      continue;
    }
    std::printf("##### %s (link type %d)\n", path.filename().c_str(), pcap_datalink(pcap));
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    for (int number = 1; pcap_next_ex(pcap, &header, &data) == 1; ++number) {
      const SFrame frame{header->len, std::vector<UInt8>(data, data + header->caplen)};
      QuibPacket7 record{};
      std::vector<UInt8> bytes;
      bool live = false;
      MakeRecord(frame, record, bytes, live);
      DECODE_PACKET packet{};
      packet.nMediaType = kDecodeMediaEthernet;
      packet.nTimeFormat = kDecodeTimeFormatMicroseconds1904;
      packet.nPacketLength = UInt16(record.fPacketLength);
      packet.nActualLength = UInt16(bytes.size());
      packet.nStatus = record.fStatus;
      // Microseconds since 1904, as the records hold them (the clock's time, no zone).
      packet.nTimeStamp = (UInt64(header->ts.tv_sec) + 2082844800u) * 1000000u + UInt64(header->ts.tv_usec);
      packet.pData = bytes.data();
      std::printf("=== %s #%d: %u bytes on the wire, %u captured; record %u, %zu stored%s\n",
                  path.filename().c_str(), number, unsigned(frame.wire), unsigned(frame.bytes.size()),
                  unsigned(packet.nPacketLength), bytes.size(),
                  live ? " (as the live adapter keeps it)" : "");
      ++frames;
      DECODE_TAG_STREAM tags{};
      DECODE_RESULT result = DcodPacketToTagStream(lib, &packet, 0, &tags);
      std::string text;
      if (result == kDecodeNoErr) {
        DECODE_TEXT_STREAM out{};
        result = DcodInterpretTagStream(lib, kDecodeTextPlain, &packet, 0, &tags, &out);
        if (result == kDecodeNoErr && out.pData != nullptr) {
          text = out.pData;
          DcodFreeTextStream(&out);
        }
        DcodFreeTagStream(&tags);
      }
      if (result != kDecodeNoErr) {
        ++failed;
        std::printf("decode failed: 0x%08X\n", unsigned(result));
        continue;
      }
      std::replace(text.begin(), text.end(), '\r', '\n');
      impossible += text.find("impossible") != std::string::npos ? 1 : 0;
      std::printf("%s\n", text.c_str());
    }
    pcap_close(pcap);
  }
  DcodUnloadDecoders(lib);
  std::printf("##### %zu frames, %zu marked impossible, %zu failed to decode\n", frames, impossible, failed);
  return 0;
}
