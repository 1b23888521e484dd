// Frames of the protocols the stock decoders know, each with correct checksums and
// frame check sequence unless its name says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/DecodeLib.h"

namespace decodesamples {

using Bytes = std::vector<std::uint8_t>;

// Bytes from hex text; anything but hex digits is ignored.
inline Bytes FromHex(const std::string& text) {
  Bytes out;
  int nibble = -1;
  for (char c : text) {
    int v = (c >= '0' && c <= '9') ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (v < 0) {
      continue;
    }
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back(std::uint8_t(nibble * 16 + v));
      nibble = -1;
    }
  }
  return out;
}

struct SSample {
  const char* m_Name;
  const char* m_Hex;
};

inline const std::vector<SSample>& StockSamples() {
  static const std::vector<SSample> kSamples = {
    {"dns",
     "00112233aabb00005e00010108004500005f1c46400040119aecc0a80101c0a8010a0035c738004b65a31a2b81800001"
     "00020000000003777777076578616d706c6503636f6d0000010001c00c000500010000012c000603776562c010c02d00"
     "0100010000012c00045db8d8229fb0f3aa"},
    {"tcpsyn",
     "00112233aabb66554433221108004500003c1c46400040060a740a0000010a000002c7380050000003e800000000a002"
     "faf03d630000020405b40402080a0000303900000000010303075c406fec"},
    {"http",
     "00112233aabb66554433221108004500007e1c46400040060a320a0000010a000002c7380050000003e9000013885018"
     "01f69d280000474554202f696e6465782e68746d6c20485454502f312e310d0a486f73743a207777772e6578616d706c"
     "652e636f6d0d0a557365722d4167656e743a20746573742f312e300d0a4163636570743a202a2f2a0d0a0d0a1d15547d"},
    {"httpresp",
     "66554433221100112233aabb0800450000531c46400040060a5d0a0000020a0000010050c73800001388000004425018"
     "01f6c7800000485454502f312e3120323030204f4b0d0a436f6e74656e742d4c656e6774683a20350d0a0d0a68656c6c"
     "6f5ac4f684"},
    {"tls",
     "00112233aabb6655443322110800450000791c46400040060a370a0000010a000002c73901bb000007d0000000005018"
     "01f643ba0000160301004c010000480303000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e"
     "1f0000041301c02f0100001b00000010000e00000b6578616d706c652e636f6d002b00030203045c849ebe"},
    {"arp",
     "ffffffffffff665544332211080600010800060400016655443322110a0000010000000000000a000002000000000000"
     "000000000000000000000000799d776c"},
    {"icmp",
     "00112233aabb6655443322110800450000241c46400040010a910a0000010a0000020800543512340001616263646566"
     "676800000000000000000000e6480475"},
    {"badip",
     "00112233aabb6655443322110800450000241c46400040011b910a0000010a0000020800543512340001616263646566"
     "6768000000000000000000002ffe3501"},
    {"badudp",
     "00112233aabb66554433221108004500001f1c46400040110a860a0000010a00000204d2270f000bcc7a78797a000000"
     "00000000000000000000000003d8ad8d"},
    {"ns",
     "3333ff00000200112233445586dd6000000000203afffe800000000000000211223344556677ff020000000000000000"
     "0001ff000002870046ef00000000fe80000000000000000000000000000201010011223344556d40983c"},
    {"hbh",
     "33330000001600112233445586dd6000000000240001fe800000000000000211223344556677ff020000000000000000"
     "0000000000163a000502000001008f009fff0000000104000000ff0200000000000000000000000000fbed06a18e"},
    {"dhcp",
     "ffffffffffff00112233445508004500012e1c4640008011dd7900000000ffffffff00440043011a6fa0010106003903"
     "f32600008000000000000000000000000000000000000011223344550000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000638253633501013d0701"
     "0011223344553204c0a8016437040103060f0c04686f7374ff0000000e14bf80"},
    {"ntp",
     "00112233aabb66554433221108004500004c1c46400040110a590a0000020a000001007b007b003893b5240206e90000"
     "001000000020c0a80101e9c0f00000000000e9c0f10080000000e9c0f10140000000e9c0f101400000016d0276e0"},
    {"vlan",
     "00112233aabb6655443322118100a06408004500001e1c46400040110a870a0000010a00000213881770000a58766869"
     "000000000000000000000000f1895556"},
    {"stp",
     "0180c2000000665544332211002642420300000000008000001122334455000000048001665544332211800200001400"
     "02000f0000000000000000003f8f3af0"},
    {"nbp",
     "090007ffffff665544332211002caaaa03080007809b0024ad9900001234ff8002fd0221070000800200013d0b4c6173"
     "6572577269746572012a00006ed77f82"},
    {"aarp",
     "090007ffffff6655443322110024aaaa0300000080f30001809b06040003665544332211001234800000000000000012"
     "348000000000000000000000af27f4cb"},
    {"igmp",
     "01005e00001666554433221108004600002c1c4640000102de6e0a000001e0000016940400002200deef000000010400"
     "0001ef0102030a0000090000929659dc"},
  };
  return kSamples;
}

// The frame of that name; empty when there is none.
inline Bytes StockSample(const std::string& name) {
  for (const SSample& sample : StockSamples()) {
    if (name == sample.m_Name) {
      return FromHex(sample.m_Hex);
    }
  }
  return {};
}

// The CRC-32 that Ethernet's frame check sequence holds, least significant byte first.
inline std::uint32_t FrameCrc(const Bytes& bytes, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

// An Ethernet/IPv4/UDP frame of `length` bytes from port 53 with a DNS query claiming
// 64,259 questions: `questions`, then `repeated` again and again up to the frame check
// sequence (the end of the data cuts the last one where it falls). Checksums and frame
// check sequence are correct.
inline Bytes DnsQueryFrame(const Bytes& questions, const Bytes& repeated, std::size_t length) {
  Bytes frame = FromHex(
      "00112233aabb 665544332211 0800"
      "4500 0000 1c46 4000 4011 0000 c0a80101 c0a8010a"
      "0035 c738 0000 0000"
      "1a2b 0100 fb03 0000 0000 0000");
  frame.insert(frame.end(), questions.begin(), questions.end());
  while (frame.size() < length - 4) {
    frame.insert(frame.end(), repeated.begin(), repeated.end());
  }
  frame.resize(length - 4);
  const std::size_t ip = frame.size() - 14;
  const std::size_t udp = ip - 20;
  frame[16] = std::uint8_t(ip >> 8);
  frame[17] = std::uint8_t(ip);
  frame[38] = std::uint8_t(udp >> 8);
  frame[39] = std::uint8_t(udp);
  std::uint32_t sum = 0;
  for (std::size_t i = 14; i < 34; i += 2) {
    sum += std::uint32_t(frame[i] << 8 | frame[i + 1]);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  sum = ~(sum + (sum >> 16)) & 0xFFFF;
  frame[24] = std::uint8_t(sum >> 8);
  frame[25] = std::uint8_t(sum);
  const std::uint32_t fcs = FrameCrc(frame, frame.size());
  for (int i = 0; i < 4; ++i) {
    frame.push_back(std::uint8_t(fcs >> (8 * i)));
  }
  return frame;
}

// The first question of the DNS queries below: www.mail.eux.west.example.com, type A,
// class IN, at offset 12 of the message.
inline Bytes FirstDnsQuestion() {
  return FromHex("03 777777 04 6d61696c 03 657578 04 77657374 07 6578616d706c65 03 636f6d 00 0001 0001");
}

// A DNS query frame of `length` bytes (at least 93): the first question, then compression
// pointers to its name (6 bytes each); the end of the data cuts the last one unless
// length - 93 is a multiple of 6.
inline Bytes ManyQuestionsDnsFrame(std::size_t length) {
  return DnsQueryFrame(FirstDnsQuestion(), FromHex("c00c 0001 0001"), length);
}

// A DNS query frame of `length` bytes (at least 6,106) whose second question's name, 3,000
// labels ("xx.x.x…", 6,001 bytes), ends in a pointer to its own start, so that the name,
// followed, never ends; then compression pointers to the first name (6 bytes each), as in
// ManyQuestionsDnsFrame. The last of them ends the data when length - 6,100 is a multiple
// of 6 (63,208 bytes hold 9,520 questions).
inline Bytes LoopingNameDnsFrame(std::size_t length) {
  Bytes questions = FirstDnsQuestion();
  const Bytes first = FromHex("02 7878");
  questions.insert(questions.end(), first.begin(), first.end());
  for (int i = 1; i < 3000; ++i) {
    questions.push_back(1);
    questions.push_back('x');
  }
  const Bytes end = FromHex("c02f 0001 0001");  // the name's own start: offset 47
  questions.insert(questions.end(), end.begin(), end.end());
  return DnsQueryFrame(questions, FromHex("c00c 0001 0001"), length);
}

// 2024-04-10 11:05:37.250000 as microseconds since 1904, local time.
constexpr UInt64 kSampleTime = 3795591937ull * 1000000ull + 250000ull;

// A whole Ethernet frame at the sample time.
inline DECODE_PACKET SamplePacket(const Bytes& bytes) {
  DECODE_PACKET packet{};
  packet.nMediaType = kDecodeMediaEthernet;
  packet.nTimeFormat = kDecodeTimeFormatMicroseconds1904;
  packet.nPacketLength = std::uint16_t(bytes.size());
  packet.nActualLength = std::uint16_t(bytes.size());
  packet.nTimeStamp = kSampleTime;
  packet.pData = bytes.data();
  return packet;
}

}  // namespace decodesamples
