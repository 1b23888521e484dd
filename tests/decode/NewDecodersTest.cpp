// Stock decoders of the application protocols added on top of the IP and Ethernet
// decoders: frames composed from the protocols' own byte layouts, wrapped in Ethernet,
// IPv4 and UDP or TCP with correct checksums and frame check sequence.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "decode/DecodeLib.h"
#include "foundation/XMLDoc.h"
#include "foundation/XMLParser.h"
#include "tests/decode/DecodeTestSupport.h"
#include "tests/decode/StockSamples.h"

using namespace decodetest;

namespace {

// ---- Frame composition ----

UInt32 Crc32(const Bytes& bytes) {
  // The register starts at all ones and the result is complemented at the end. This is the usual
  // CRC-32 form, and it is the one the Ethernet frame check sequence uses. An empty input
  // therefore returns ~0xFFFFFFFF, which is 0.
  UInt32 crc = 0xFFFFFFFFu;
  // Bytes are folded in one at a time, and each byte is consumed least significant bit first by
  // the eight shifts below.
  for (UInt8 b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) {
      // The polynomial is applied without a branch. 0u - (crc & 1u) is all ones when the bit about
      // to be shifted out is 1, and zero otherwise. So 0xEDB88320 is XORed in only for a 1 bit,
      // while the shift alone handles a 0 bit.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  // The final complement gives the value that EtherFrame appends.
  return ~crc;
}

// This is the ones' complement sum of 16-bit big-endian words, followed by a complement. The sum
// parameter lets a caller start from a partial sum. Ip4Frame passes the whole pseudo header and
// transport, or the bare IP header, and relies on the default of 0.
UInt16 InternetChecksum(const Bytes& bytes, UInt32 sum = 0) {
  for (size_t i = 0; i < bytes.size(); i += 2) {
    // The byte at an even index is the high half of its word. An odd trailing byte is paired with
    // an implicit zero, so a lone 0x12 contributes 0x1200.
    sum += UInt32(bytes[i]) << 8;
    if (i + 1 < bytes.size()) {
      sum += bytes[i + 1];
    }
  }
  // Carries out of bit 15 are added back in until none remain. Example: 0x2FFFD becomes 0xFFFD + 2
  // = 0xFFFF. It stops there, and the complement returns 0x0000.
  while (sum >> 16) {
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  // Only the low 16 bits of the complement are kept, which is the value written into a header
  // checksum field.
  return UInt16(~sum);
}

// The value is written big-endian, as network headers store it. The caller must already have made
// room, so at + 1 must be below bytes.size(); no bounds check is done here.
void Put16(Bytes& bytes, size_t at, UInt16 value) {
  bytes[at] = UInt8(value >> 8);
  bytes[at + 1] = UInt8(value);
}

// These are address defaults, written as hex digit strings, for frames that don't pass their own.
// Callers override them with braced lists in declaration order: destination MAC, source MAC,
// source IP, destination IP. EtherFrame reads only the two MAC fields. Ip4Frame reads the two IP
// fields as four bytes each.
struct SAddrs {
  // This default destination MAC is the one shown in the RADIUS and SNMP whole-text expectations.
  const char* m_DstMac = "00112233aabb";
  const char* m_SrcMac = "665544332211";
  const char* m_SrcIp = "0a000001";
  const char* m_DstIp = "0a000002";
};

// Ethernet II around a payload, padded to the minimum size, with its FCS.
Bytes EtherFrame(UInt16 type, const Bytes& payload, const SAddrs& a = {}) {
  // Destination and source are concatenated before conversion, so the frame starts with 12 address
  // bytes in that order.
  Bytes frame = Hex(std::string(a.m_DstMac) + a.m_SrcMac);
  // The EtherType follows the addresses, high byte first. Samples such as the CDP ones pass a
  // small value here, which the Ethernet decoder can read as an 802.3 length rather than a type.
  frame.push_back(UInt8(type >> 8));
  frame.push_back(UInt8(type));
  frame.insert(frame.end(), payload.begin(), payload.end());
  // Frames are padded with zeros to 60 bytes before the checksum, so the frame check sequence
  // covers the padding. Example: a 20-byte payload gives 34 bytes, which grows to 60, and then to
  // 64 with the FCS. The 58-byte LLDP payload already gives 72 bytes, so it is not padded, and the
  // frame length reported is 76.
  if (frame.size() < 60) {
    frame.resize(60, 0);
  }
  // The CRC covers both addresses, the type, the payload and any padding, which is everything the
  // frame check sequence protects.
  UInt32 fcs = Crc32(frame);
  // The four FCS bytes are appended least significant byte first, matching the bit order of the
  // reflected CRC above.
  for (int i = 0; i < 4; ++i) {
    frame.push_back(UInt8(fcs >> (8 * i)));
  }
  return frame;
}

// IPv4 (no options) around a transport payload whose checksum field, when it has one,
// sits at checksumAt and covers the pseudo header.
Bytes Ip4Frame(UInt8 protocol, Bytes transport, int checksumAt, const SAddrs& a = {}) {
  // Each address string becomes four bytes. They are needed both for the pseudo header and for the
  // IP header itself.
  Bytes src = Hex(a.m_SrcIp), dst = Hex(a.m_DstIp);
  // A negative checksumAt leaves the transport bytes unchanged. OSPF and SCTP samples pass -1, so
  // whatever their own checksum fields hold is carried as it is.
  if (checksumAt >= 0) {
    // The pseudo header is built in order: source, destination, a zero byte, the protocol, and the
    // 16-bit transport length. The full transport follows it. The transport's own checksum field
    // must still be zero here, and UdpFrame and TcpFrame both leave it zero, or the result would
    // be off.
    Bytes pseudo = src;
    pseudo.insert(pseudo.end(), dst.begin(), dst.end());
    pseudo.push_back(0);
    pseudo.push_back(protocol);
    pseudo.push_back(UInt8(transport.size() >> 8));
    pseudo.push_back(UInt8(transport.size()));
    pseudo.insert(pseudo.end(), transport.begin(), transport.end());
    // The checksum is taken over pseudo header and transport together, as UDP and TCP define it.
    // The pseudo header itself is never sent.
    UInt16 sum = InternetChecksum(pseudo);
    // A computed 0 is stored as 0xFFFF. Both represent zero in ones' complement, and a zero UDP
    // checksum field means that no checksum was sent.
    Put16(transport, size_t(checksumAt), sum == 0 ? 0xFFFF : sum);
  }
  // This is a 12-byte header template with version 4, header length 5, identification 0x1C46, the
  // don't-fragment flag and time to live 64, as the whole-text expectations show. Length, protocol
  // and checksum are filled in below. The two four-byte addresses complete the 20 bytes.
  Bytes ip = Hex("4500 0000 1c46 4000 40 00 0000");
  // Offset 9 holds the protocol number, for example 17 for UDP, 6 for TCP, 89 for OSPF or 132 for
  // SCTP.
  ip[9] = protocol;
  // The total length counts the 20-byte header plus the transport. Example: the RADIUS sample's
  // 86-byte UDP datagram gives 106. Adding Ethernet's 14 and the FCS's 4 then gives the frame
  // length of 124.
  Put16(ip, 2, UInt16(20 + transport.size()));
  ip.insert(ip.end(), src.begin(), src.end());
  ip.insert(ip.end(), dst.begin(), dst.end());
  // The header checksum is computed after the addresses are added but before the transport is
  // appended. It therefore covers exactly the 20 header bytes, with its own field still zero at
  // offset 10.
  Put16(ip, 10, InternetChecksum(ip));
  ip.insert(ip.end(), transport.begin(), transport.end());
  // Every IPv4 frame is given EtherType 0x0800, with the addresses that came in through a.
  return EtherFrame(0x0800, ip, a);
}

// IPv6 from fe80::1 to ff02::5 around a payload without a checksum of its own.
Bytes Ip6Frame(UInt8 nextHeader, const Bytes& payload) {
  // This is a fixed 40-byte IPv6 header with a hop limit of 1. Offset 4 takes the payload length
  // and offset 6 takes the next header value.
  Bytes ip = Hex("60000000 0000 00 01 fe800000000000000000000000000001 ff020000000000000000000000000005");
  // The IPv6 payload length counts only what follows the 40-byte header, unlike the IPv4 total
  // length.
  Put16(ip, 4, UInt16(payload.size()));
  ip[6] = nextHeader;
  ip.insert(ip.end(), payload.begin(), payload.end());
  // The destination MAC is a multicast one to match the group address in the header. The IP fields
  // are empty because EtherFrame reads only the MAC fields.
  return EtherFrame(0x86DD, ip, {"333300000005", "665544332211", "", ""});
}

// Builds a UDP datagram inside IPv4 from hex payload text. Its checksum is computed over the
// pseudo header by Ip4Frame.
Bytes UdpFrame(UInt16 src, UInt16 dst, const std::string& payloadHex, const SAddrs& a = {}) {
  Bytes payload = Hex(payloadHex);
  // The 8-byte header starts zeroed, so the checksum field at offset 6 is zero when Ip4Frame sums
  // it.
  Bytes udp(8, 0);
  Put16(udp, 0, src);
  Put16(udp, 2, dst);
  // The UDP length counts the header. Example: a 78-byte RADIUS message gives 86.
  Put16(udp, 4, UInt16(8 + payload.size()));
  udp.insert(udp.end(), payload.begin(), payload.end());
  // Offset 6 is passed so that Ip4Frame writes the checksum into the UDP header.
  return Ip4Frame(17, udp, 6, a);
}

// Builds a single TCP segment inside IPv4 from hex payload text. It uses the default addresses and
// fixed sequence, acknowledgment, flags and window values.
Bytes TcpFrame(UInt16 src, UInt16 dst, const std::string& payloadHex) {
  Bytes payload = Hex(payloadHex);
  // This is a 20-byte header template. Ports are filled in below, and its checksum field at offset
  // 16 is zero for Ip4Frame to sum over.
  Bytes tcp = Hex("0000 0000 000003e8 00001388 5018 01f6 0000 0000");
  Put16(tcp, 0, src);
  Put16(tcp, 2, dst);
  tcp.insert(tcp.end(), payload.begin(), payload.end());
  // Offset 16 is where Ip4Frame writes the TCP checksum.
  return Ip4Frame(6, tcp, 16);
}

// Text as hex, for readable text protocols.
std::string TextHex(const std::string& text) {
  // Each character becomes two lowercase hex digits, high nibble first, so "A" (0x41) becomes
  // "41". The result goes through the same Hex path as the binary samples.
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// ---- Samples ----

struct SNamedFrame {
  // The name is the key that Sample looks up, and it is printed in every failure message.
  std::string m_Name;
  // This is the complete frame as composed, from the Ethernet destination to the FCS.
  Bytes m_Frame;
};

// The sample table is built once, on the first call, and shared by every test in the file. Each
// entry runs the composition functions above, so all samples carry correct checksums and an FCS.
// Sample returns the first entry with a matching name, so the names must stay distinct.
const std::vector<SNamedFrame>& Samples() {
  // A function-local static is initialised on first use, so each frame is composed only once and
  // the later tests only read it.
  static const std::vector<SNamedFrame> kSamples = {
      // TLS client hello offering h2 and http/1.1.
      {"alpn", TcpFrame(51001, 443,
                        "16 0301 008b"
                        "01 000087 0303 " + std::string(64, '1') + " 00 0002 1301 0100"
                        "005c"
                        "0010 000e 000c 02 6832 08 687474702f312e31"
                        "000a 0004 0002 001d"
                        "000d 0008 0006 0403 0804 0401"
                        "0033 0026 0024 001d 0020" + std::string(64, '5') +
                        "002d 0002 01 01"
                        "000b 0002 01 00")},
      // TLS 1.3 server hello: the selected version and the server's one key share.
      {"serverhello", TcpFrame(443, 51001,
                               "16 0303 005a 02 000056 0303 " + std::string(64, '7') + " 00 1301 00 002e"
                               "002b 0002 0304"
                               "0033 0024 001d 0020" + std::string(64, '9'))},
      // TLS 1.2 certificate message with one certificate.
      {"certificate", TcpFrame(443, 51001, "16030300b40b0000b00000ad0000aa3081a730818da00302010202020123300d06092a864886f70d01010b050030153113301106035504030c0a4578616d706c65204341301e170d3235303130313030303030305a170d3236303130313030303030305a3023310b3009060355040613025553311430120603550403130b6578616d706c652e636f6d3017300906072a8648ce3d0201030a00041111111111111111300a06082a8648ce3d0403020309002222222222222222")},
      // Multicast DNS question for HTTP services, unicast response requested.
      {"mdns", UdpFrame(5353, 5353,
                        "0000 0000 0001 0000 0000 0000"
                        "055f68747470 045f746370 056c6f63616c 00 000c 8001",
                        {"01005e0000fb", "665544332211", "0a000001", "e00000fb"})},
      // Multicast DNS response: the question asks for a unicast reply, the answer flushes
      // the caches.
      {"mdnsanswer", UdpFrame(5353, 5353,
                              "0000 8400 0001 0001 0000 0000"
                              "04686f7374 056c6f63616c 00 0001 8001"
                              "c00c 0001 8001 00000078 0004 0a000005",
                              {"01005e0000fb", "665544332211", "0a000005", "e00000fb"})},
      // LLMNR question for "host", sent as tentative.
      {"llmnr", UdpFrame(50000, 5355, "1234 0100 0001 0000 0000 0000 04686f737400 0001 0001",
                         {"01005e0000fc", "665544332211", "0a000001", "e00000fc"})},
      {"ssdp", UdpFrame(50001, 1900,
                        TextHex("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                                "MAN: \"ssdp:discover\"\r\nMX: 2\r\nST: ssdp:all\r\n\r\n"),
                        {"01005e7ffffa", "665544332211", "0a000001", "effffffa"})},
      {"sip", UdpFrame(5060, 5060,
                       TextHex("INVITE sip:bob@example.com SIP/2.0\r\n"
                               "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK776asdhds\r\n"
                               "From: <sip:alice@example.com>;tag=1928301774\r\n"
                               "To: <sip:bob@example.com>\r\n"
                               "Call-ID: a84b4c76e66710\r\nCSeq: 314159 INVITE\r\n"
                               "Content-Type: application/sdp\r\nContent-Length: 39\r\n\r\n"
                               "v=0\r\no=alice 1 1 IN IP4 10.0.0.1\r\ns=-\r\n"))},
      {"sipok", TcpFrame(5060, 40000, TextHex("SIP/2.0 200 OK\r\nCSeq: 314159 INVITE\r\n\r\n"))},
      {"syslog", UdpFrame(40001, 514, TextHex("<34>Oct 11 22:14:15 mymachine su: 'su root' failed\n"))},
      // LLDP from a switch port: MAC chassis, interface name, capabilities, management
      // address, port VLAN, then the end TLV and padding.
      {"lldp", EtherFrame(0x88CC,
                          Hex("0207 04 001122334455"
                              "0405 05 67652d30"
                              "0602 0078"
                              "0a06 737769746368"
                              "0e04 0014 0004"
                              "100c 05 01 0a000001 02 00000003 00"
                              "fe06 0080c2 01 0064"
                              "0000"),
                          {"0180c200000e", "665544332211", "", ""})},
      // EAP response identity, then an EAPOL-Key message 1 of the four-way handshake.
      {"eap", EtherFrame(0x888E, Hex("01 00 000a 02 01 000a 01 616c696365"),
                         {"0180c2000003", "665544332211", "", ""})},
      {"eapolkey", EtherFrame(0x888E,
                              Hex("02 03 005f 02 008a 0010 0000000000000001" + std::string(64, '2') +
                                  std::string(32, '0') + std::string(16, '0') + std::string(16, '0') +
                                  std::string(32, '0') + "0000"),
                              {"665544332211", "00112233aabb", "", ""})},
      // Access-Request with text, address, integer, vendor-specific and unknown attributes.
      {"radius", UdpFrame(40002, 1812,
                          "01 2a 004e " + std::string(32, 'a') +
                              "01 07 616c696365"
                              "04 06 0a000001"
                              "06 06 00000002"
                              "3d 06 0000000f"
                              "1a 0c 00000009 01 06 61626364"
                              "50 12 " + std::string(32, 'b') +
                              "ff 03 00")},
      // Access-Request carrying an EAP identity response.
      {"radiuseap", UdpFrame(40002, 1812, "01 2b 0039 " + std::string(32, 'd') +
                                              "01 07 616c696365"
                                              "4f 0c 02 00 000a 01 616c696365"
                                              "50 12 " + std::string(32, 'e'))},
      {"radiusbad", UdpFrame(40002, 1812, "02 01 0018 " + std::string(32, 'c') + "12 09 6f6b")},
      // SNMPv2c get-response: a string, time ticks, an address under a multi-byte arc and
      // an unsigned counter that needs five bytes.
      {"snmp", UdpFrame(161, 40003,
                        "3063 020101 04067075626c6963"
                        "a256 02021234 020100 020100 304a"
                        "3011 06082b06010201010100 04054c696e7578"
                        "300f 06082b06010201010300 430301e240"
                        "3011 06092b060104018237 0100 40040a000001"
                        "3011 06082b06010201020200 410500ffffffff")},
      // SNMPv3 engine discovery (no authentication, reportable), and an encrypted request.
      {"snmpv3", UdpFrame(40003, 161,
                          "303e 020103 3011 020412345678 020300ffe3 040104 020103"
                          "0410 300e 0400 020100 020100 0400 0400 0400"
                          "3014 0400 0400 a00e 02040000abcd 020100 020100 3000")},
      {"snmpv3priv", UdpFrame(40003, 161,
                              "303b0201033011020412345679020300ffe30401070201030419301704058000000001020101020200c80403626f620400040004080102030405060708")},
      {"snmpbad", UdpFrame(40003, 161, "3003 0401 00")},
      // BGP OPEN with capabilities and a KEEPALIVE in one segment, then an UPDATE.
      {"bgpopen", TcpFrame(179, 50000,
                           "ffffffffffffffffffffffffffffffff 002d 01 04 fde9 00b4 0a000001 10"
                           "020e 01040001 0001 0200 41040000fde9"
                           "ffffffffffffffffffffffffffffffff 0013 04")},
      {"bgpupdate", TcpFrame(50000, 179,
                             "ffffffffffffffffffffffffffffffff 0047 02 0003 0cac10 0026"
                             "40010100 40020a020200 00fde90000fdea 4003040a000001"
                             "8004040000 0064 c00804fde90064"
                             "100a01 18c0a801")},
      // UPDATE with IPv6 reachability in a multiprotocol attribute of extended length.
      {"bgpmp", TcpFrame(50000, 179, "ffffffffffffffffffffffffffffffff003b020000002440010100900e001c0002011020010db8000000000000000000000001003020010db80001")},
      {"bgpbadprefix", TcpFrame(50000, 179, "ffffffffffffffffffffffffffffffff 001b 02 0000 0000 21 0a0000")},
      // OSPF hello with one neighbor, and an update carrying one router LSA.
      {"ospfhello", Ip4Frame(89,
                             Hex("02 01 0030 0a000001 00000000 0000 0000 0000000000000000"
                                 "ffffff00 000a 02 01 00000028 0a000001 00000000 0a000002"),
                             -1, {"01005e000005", "665544332211", "0a000001", "e0000005"})},
      {"ospfupdate", Ip4Frame(89,
                              Hex("02 04 0040 0a000001 00000000 0000 0000 0000000000000000 00000001"
                                  "0001 22 01 0a000001 0a000001 80000001 abcd 0024"
                                  "0000 0001 0a000000 ffffff00 03 00 000a"),
                              -1, {"01005e000005", "665544332211", "0a000001", "e0000005"})},
      // OSPFv3 hello over IPv6: the common header only.
      {"ospfv3", Ip6Frame(89, Hex("03 01 0024 0a000001 00000000 0000 00 00"
                                  "00000005 01 000013 000a 0028 00000000 00000000"))},
      // SCTP INIT and a padded DATA chunk, then a SACK; and a chunk shorter than its header.
      {"sctp", Ip4Frame(132,
                        Hex("1388 960c 00000000 12345678"
                            "01 00 0014 11223344 00010000 000a 000a 00000001"
                            "00 03 0013 00000001 0000 0000 0000003c 616263 00"),
                        -1)},
      {"sctpsack", Ip4Frame(132, Hex("960c 1388 11223344 00000000 03 00 0010 00000001 00010000 0000 0000"), -1)},
      {"sctpbad", Ip4Frame(132, Hex("960c 1388 11223344 00000000 03 00 0002 0000"), -1)},
      // QUIC: an Initial and a Handshake packet in one datagram; version negotiation; a
      // short-header packet.
      {"quic", UdpFrame(50002, 443,
                        "c3 00000001 08 0102030405060708 08 1112131415161718 00 4014" + std::string(40, 'a') +
                            "e3 00000001 08 0102030405060708 08 1112131415161718 05" + std::string(10, 'b'))},
      {"quicvn", UdpFrame(443, 50002, "80 00000000 08 1112131415161718 08 0102030405060708 00000001 6b3343cf")},
      {"quicshort", UdpFrame(443, 50002, "41 0102030405060708" + std::string(20, 'c'))},
      // LDAP simple bind and a search in one segment; a search entry and the search result.
      {"ldap", TcpFrame(50003, 389,
                        "302c 020101 6027 020103 041a636e3d61646d696e2c64633d6578616d706c652c64633d636f6d8006736563726574"
                        "3036 020102 6331 041164633d6578616d706c652c64633d636f6d0a0102 0a0100 020100 020100 010100 870b6f626a656374436c6173733000")},
      {"ldapresult", TcpFrame(389, 50003,
                              "3032 020102 642d 041a636e3d61646d696e2c64633d6578616d706c652c64633d636f6d300f 300d 0402636e3107 040561646d696e"
                              "300c 020102 6507 0a0100 0400 0400")},
      // Kerberos AS-REQ with a PAC request, and the KDC's answer that pre-authentication is
      // required (over TCP, with its record length).
      {"krbasreq", UdpFrame(50004, 88, "6a819c308199a103020105a20302010aa3133011300fa10402020080a207040530030101ffa4783076a00703050040810010a1123010a003020101a10930071b05616c696365a20d1b0b4558414d504c452e434f4da320301ea003020102a11730151b066b72627467741b0b4558414d504c452e434f4da511180f32303337303931333032343830355aa706020412345678a80b3009020112020111020117")},
      {"krberror", TcpFrame(88, 50004, "000000627e60305ea003020105a10302011ea411180f32303236303130313030303030305aa503020100a603020119a90d1b0b4558414d504c452e434f4daa20301ea003020102a11730151b066b72627467741b0b4558414d504c452e434f4dac0404020001")},
      // SMB2 session setup response asking for more processing, behind the session header.
      {"smb2", TcpFrame(445, 50005, "00000048 fe534d42 4000 0000 160000c0 0100 0100 01000000 00000000 0200000000000000 feff0000 00000000 0100000000040000 00000000000000000000000000000000 0900 0000 4800 0000")},
      // SMB2 negotiation offering five dialects, and a tree connection to a share.
      {"smb2negotiate", TcpFrame(50005, 445, "0000006efe534d4240000000000000000000010000000000000000000000000000000000feff00000000000000000000000000000000000000000000000000000000000024000500010000007f000000abababababababababababababababab000000000000000002021002000302031103")},
      {"smb2tree", TcpFrame(50005, 445, "0000005efe534d4240000000000000000300010000000000000000000000000000000000feff00000000000000000000000000000000000000000000000000000000000009000000480016005c005c007300720076005c0073006800610072006500")},
      // CDP from a switch, in 802.3 with SNAP.
      {"cdp", EtherFrame(67, Hex("aaaa03 00000c 2000 02 b4 00000001000a537769746368 0002001100000001 0101cc 0004 0a000001 000300094769302f31 0004000800000028 000a00060064 000b000501"), {"01000ccccccc", "665544332211", "", ""})},
      // CDP TLVs from 0x000E on: VoIP VLAN, MTU, trust, system name and OID, management
      // address and location.
      {"cdptypes", EtherFrame(88, Hex("aaaa03 00000c 2000 02 b4 0000"
                                      "000e 0007 01 0064"
                                      "0011 0008 000005dc"
                                      "0012 0005 00"
                                      "0013 0005 00"
                                      "0014 000c 7377697463683031"
                                      "0015 000e 0608 2b0601040109010c"
                                      "0016 0011 00000001 0101cc 0004 0a000002"
                                      "0017 0008 00414243"),
                              {"01000ccccccc", "665544332211", "", ""})},
      // NTP server replies with a key identifier and an MD5 (16-byte) or SHA-1 (20-byte)
      // message digest.
      {"ntpmd5", UdpFrame(123, 123,
                          "24 02 06 e9 00000010 00000020 c0a80101 e9c0f000 00000000 e9c0f100 80000000"
                          "e9c0f101 40000000 e9c0f101 40000001"
                          "0000002a fedcba98765432100123456789abcdef")},
      {"ntpsha1", UdpFrame(123, 123,
                           "24 02 06 e9 00000010 00000020 c0a80101 e9c0f000 00000000 e9c0f100 80000000"
                           "e9c0f101 40000000 e9c0f101 40000001"
                           "0000002b 0123456789abcdef0123456789abcdef01234567")},
      // The IPv4 type before a version-6 header: a wrong version, not IPv6.
      {"ipv4type6", EtherFrame(0x0800, Hex("60000000 0008 11 40 fe800000000000000000000000000001"
                                           "ff020000000000000000000000000005 c350 0035 0008 3ecf"))},
      // NTP control: the response to a read of the system variables.
      {"ntpcontrol", UdpFrame(123, 50006, "16 82 0001 0615 0000 0000 0033 76657273696f6e3d226e74706420342e322e38703135222c0d0a73797374656d3d224c696e7578222c207374726174756d3d32 00")},
      // RTP with PCMA audio; RTP with a header extension, marker and padding; an RTCP sender
      // report with one report block and a source description.
      {"rtp", UdpFrame(5004, 5004, "80 08 04d2 000000a0 12345678d5d5d5d5d5d5d5d5d5d5d5d5d5d5d5d5d5d5d5d5")},
      {"rtpext", UdpFrame(5004, 5004, "b0 e0 0002 00000140 12345678 bede 0001 10ff0000aaaaaaaaaaaaaaaa000003")},
      {"rtcp", UdpFrame(5005, 5005, "81 c8 000c 12345678 e9c0f000 00000000 00000140 0000000a 00000640 87654321 05 000003 00000100 00000010 e9c0f000 00000020 81 ca 0005 12345678 010a616c69636540686f737400 000000")},
      // Segments that continue messages of earlier segments.
      {"sipbody", TcpFrame(5060, 40000, TextHex("a=rtpmap:0 PCMU/8000\r\n"))},
      {"krbmore", TcpFrame(88, 50004, "0a0b0c0d0e0f10111213")},
      {"smbmore", TcpFrame(445, 50005, "00000010 0102030405060708090a0b0c0d0e0f10")},
      {"syslog5424", UdpFrame(40001, 514,
                              TextHex("<165>1 2003-10-11T22:14:15.003Z mymachine.example.com evntslog - ID47 "
                                      "[exampleSDID@32473 iut=\"3\" eventSource=\"Application\"] An application event"))},
      {"syslognopri", UdpFrame(40001, 514, TextHex("<1x>hello"))},
  };
  // A reference is returned. Callers that keep a frame take a copy, as Sample does, or hold the
  // reference only while they read it.
  return kSamples;
}

// Looks up a sample by name with a linear scan over the small table, and returns a copy of its
// frame.
Bytes Sample(const std::string& name) {
  for (const SNamedFrame& sample : Samples()) {
    if (sample.m_Name == name) {
      return sample.m_Frame;
    }
  }
  // An unknown name records a non-fatal failure and returns an empty frame. The calling test then
  // goes on and reports the rest of its cases.
  ADD_FAILURE() << "no sample " << name;
  return {};
}

// This fixture shares one decoder library across the whole suite, so the decoders are loaded once
// instead of once per test.
class NewDecoders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The library is created before any test in the suite runs. Text and the tests below use it
    // through sLib.
    sLib = std::make_unique<Library>();
    // The folder path is a string literal joined at compile time to the bundle directory macro.
    // Every decoder found there is loaded.
    sLib->LoadFolder(SKELVAR_BUNDLE_DIR "/decoders");
  }
  // The library is released after the last test of the suite.
  static void TearDownTestSuite() { sLib.reset(); }
  // Decoder state is reset before each test, so that no test depends on what an earlier one
  // decoded. Within a test, the cases still decode in order with no reset between them.
  void SetUp() override { DcodResetState(sLib->Get()); }

  // Decodes one frame to plain text with no decode options. It passes the frame through Lines and
  // checks that the library reported success.
  static std::string Text(const Bytes& frame) {
    // The result starts at a value that the library is expected to overwrite. It is then checked
    // against kDecodeNoErr.
    DECODE_RESULT result = 1;
    std::string text = Lines(sLib->Text(decodesamples::SamplePacket(frame), 0, kDecodeTextPlain, &result));
    // A failed decode is a non-fatal failure, so the text is still returned and the case's own
    // line checks also report.
    EXPECT_EQ(result, kDecodeNoErr);
    return text;
  }

  // The library is static because SetUpTestSuite and Text are static and share it across all test
  // objects.
  static std::unique_ptr<Library> sLib;
};

// This is the out-of-class definition that the static member needs. It stays empty until
// SetUpTestSuite runs.
std::unique_ptr<Library> NewDecoders::sLib;

}  // namespace

// Each case names a sample, lists lines that must appear somewhere in its decode text, and
// optionally lists lines that must not. The test checks only the lines that matter, not the whole
// text.
TEST_F(NewDecoders, KeyLines) {
  struct {
    const char* sample;
    std::vector<std::string> lines;
    // Most cases have nothing that must be absent, so this list defaults to empty and can be left
    // out of the braced initialiser.
    std::vector<std::string> absent = {};
  } cases[] = {
      {"alpn",
       {"    Extension:              0x0010  application layer protocol negotiation",
        "    ALPN length:            12", "    ALPN protocol:          h2",
        "    ALPN protocol:          http/1.1",
        "    Extension:              0x000A  supported groups",
        "    Group:                  0x001D  x25519",
        "    Signature algorithm:    0x0403  ecdsa_secp256r1_sha256",
        "    Signature algorithm:    0x0804  rsa_pss_rsae_sha256",
        "    Extension:              0x0033  key share", "    Key exchange length:    32",
        "    Key exchange:           0x5555555555555555555555555555555555555555555555555555555555555555",
        "    Item:                   1  psk_dhe_ke", "    Item:                   0  uncompressed"}},
      {"serverhello",
       {"    Handshake type:         2  server hello", "    Selected version:       0x0304  TLS 1.3",
        "    Group:                  0x001D  x25519", "    Key exchange length:    32"},
       {"    Key shares length:      36"}},
      {"certificate",
       {"    Handshake type:         11  certificate", "    Certificate length:     170",
        "    Issuer common name:     Example CA", "    Not before:             250101000000Z",
        "    Not after:              260101000000Z", "    Subject common name:    example.com"}},
      {"mdns",
       {"Multicast Domain Name System", "  Questions:                1",
        "    Name:                   _http._tcp.local"}},
      {"mdnsanswer",
       {"  Question 1", "    Class:                  32769  unicast response  IN (Internet)",
        "  Answer 1", "    Class:                  32769  cache flush  IN (Internet)",
        "    Address:                10.0.0.5"}},
      {"llmnr",
       {"Link-local Multicast Name Resolution", "    Tentative:              1  name not yet verified",
        "    Name:                   host", "    Type:                   1  A (IPv4 address)"}},
      {"ssdp",
       {"Simple Service Discovery Protocol", "  Request line:             M-SEARCH * HTTP/1.1",
        "    MAN: \"ssdp:discover\"", "    ST: ssdp:all"}},
      {"sip",
       {"Session Initiation Protocol", "  Request line:             INVITE sip:bob@example.com SIP/2.0",
        "  Message header", "    Call-ID: a84b4c76e66710", "  Message body",
        "    o=alice 1 1 IN IP4 10.0.0.1", "    s=-"}},
      {"sipok",
       {"Session Initiation Protocol", "  Status line:              SIP/2.0 200 OK",
        "    CSeq: 314159 INVITE"}},
      {"syslog",
       {"Syslog Message", "  Priority:                 <34>", "    Facility:               4  security/authorization",
        "    Severity:               2  critical",
        "  Message:                  Oct 11 22:14:15 mymachine su: 'su root' failed"}},
      {"lldp",
       {"Link Layer Discovery Protocol", "  TLV type:                 1  chassis ID",
        "    Chassis ID subtype:     4  MAC address", "    Chassis ID:             00:11:22:33:44:55",
        "    Port ID subtype:        5  interface name", "    Port ID:                ge-0",
        "    Time to live (s):       120", "    System name:            switch",
        "    Capabilities:           0x0014  bridge  router", "    Enabled:                0x0004  bridge",
        "    Address subtype:        1  IPv4", "    Address:                10.0.0.1",
        "    Interface number:       3", "    Organization code:      0x0080C2  IEEE 802.1",
        "    Port VLAN ID:           100", "  TLV type:                 0  end of LLDPDU"}},
      {"eap",
       {"802.1X Authentication", "  Type:                     0  EAP packet", "Extensible Authentication Protocol",
        "  Code:                     2  response", "  Type:                     1  identity",
        "  Identity:                 alice"}},
      {"eapolkey",
       {"  Type:                     3  key", "EAPOL Key", "  Descriptor type:          2  802.11 (RSN)",
        "  Key information:          0x008A", "    Key ACK:                1", "    Key type:               1  pairwise",
        "    Descriptor version:     2  HMAC-SHA1 and AES key wrap", "  Key length:               16",
        "  Replay counter:           1", "  Key data length:          0"}},
      {"radius",
       {"RADIUS", "  Code:                     1  Access-Request", "  Length:                   78",
        "  Attribute:                1  User-Name", "    Value:                  alice",
        "  Attribute:                4  NAS-IP-Address", "    Value:                  10.0.0.1",
        "  Attribute:                6  Service-Type", "    Value:                  2  Framed",
        "  Attribute:                61  NAS-Port-Type", "    Value:                  15  Ethernet",
        "  Attribute:                26  Vendor-Specific", "    Vendor ID:              9  Cisco",
        "  Attribute:                80  Message-Authenticator",
        "    Value:                  0xBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
        "  Attribute:                255", "    Value:                  0x00"}},
      {"radiuseap",
       {"  Attribute:                79  EAP-Message", "    EAP code:               2  response",
        "    EAP length:             10", "    EAP type:               1  identity", "    EAP identity:           alice",
        "  Attribute:                80  Message-Authenticator"}},
      {"radiusbad", {"  Code:                     2  Access-Accept", "  Malformed attribute"}},
      {"snmp",
       {"Simple Network Management Protocol", "  Version:                  1  SNMPv2c",
        "  Community:                public", "  PDU type:                 0xA2  get-response",
        "  Request ID:               4660", "  Error status:             0  noError", "  Variable binding 1",
        "    Object:                 1.3.6.1.2.1.1.1.0", "    Value:                  Linux  octet string",
        "    Value:                  123456  timeticks", "    Object:                 1.3.6.1.4.1.311.1.0",
        "    Value:                  10.0.0.1  IP address", "    Value:                  4294967295  counter32",
        "  Variable binding 4"}},
      {"snmpv3",
       {"  Version:                  3  SNMPv3", "  Message ID:               305419896", "  Maximum size:             65507",
        "  Flags:                    0x04  reportable", "  Security model:           3  user-based (USM)",
        "  Engine boots:             0", "  PDU type:                 0xA0  get-request", "  Request ID:               43981"}},
      {"snmpv3priv",
       {"  Flags:                    0x07  authenticated  encrypted  reportable", "  Engine ID:                0x8000000001",
        "  Engine time:              200", "  User name:                bob", "  Encrypted PDU"}},
      {"snmpbad", {"Simple Network Management Protocol", "  Malformed message"}},
      {"bgpopen",
       {"Border Gateway Protocol", "  Type:                     1  OPEN", "  My AS:                    65001",
        "  Hold time (s):            180", "  BGP identifier:           10.0.0.1",
        "  Capability:               1  multiprotocol extensions", "    AFI:                    1  IPv4",
        "    SAFI:                   1  unicast", "  Capability:               2  route refresh",
        "  Capability:               65  4-octet AS number", "    AS number:              65001",
        "  Type:                     4  KEEPALIVE"}},
      {"bgpupdate",
       {"  Type:                     2  UPDATE", "  Withdrawn route:          172.16.0.0/12",
        "  Path attributes length:   38", "  Path attribute:           1  ORIGIN", "    Origin:                 0  IGP",
        "  Path attribute:           2  AS_PATH", "    Flags:                  0x40  transitive",
        "    Segment type:           2  AS_SEQUENCE", "    AS:                     65001", "    AS:                     65002",
        "    Next hop:               10.0.0.1", "    Flags:                  0x80  optional",
        "    MED:                    100", "    Community:              65001:100",
        "  NLRI prefix:              10.1.0.0/16", "  NLRI prefix:              192.168.1.0/24"}},
      {"bgpmp",
       {"  Path attribute:           14  MP_REACH_NLRI", "    Flags:                  0x90  optional  extended length",
        "    AFI:                    2  IPv6", "    SAFI:                   1  unicast", "    Next hop length:        16",
        "    Reserved:               0", "    Prefix length:          48", "    Prefix:                 0x20010DB80001"}},
      {"bgpbadprefix", {"  Type:                     2  UPDATE", "  NLRI prefix:              malformed prefix"}},
      {"ospfhello",
       {"Open Shortest Path First", "  Version:                  2", "  Message type:             1  hello",
        "  Router ID:                10.0.0.1", "  Area ID:                  0.0.0.0  backbone",
        "  Authentication type:      0  none", "  Network mask:             255.255.255.0",
        "  Hello interval (s):       10", "  Options:                  0x02  E", "  Dead interval (s):        40",
        "  Designated router:        10.0.0.1", "  Active neighbor:          10.0.0.2"}},
      {"ospfupdate",
       {"  Message type:             4  link state update", "  Number of LSAs:           1", "  LSA 1",
        "    LS type:                1  router", "    Advertising router:     10.0.0.1",
        "    Sequence number:        0x80000001", "    Length:                 36", "    LSA data:"}},
      {"ospfv3",
       {"Internet Protocol Version 6", "Open Shortest Path First", "  Version:                  3",
        "  Message type:             1  hello", "  Instance ID:              0", "  Interface ID:             5",
        "  Options:                  0x00000013", "  Dead interval (s):        40"}},
      {"sctp",
       {"Stream Control Transmission Protocol", "  Destination port:         38412",
        "  Chunk type:               1  INIT", "    Initiate tag:           0x11223344",
        "    Receiver window:        65536", "    Outbound streams:       10", "    Initial TSN:            1",
        "  Chunk type:               0  DATA", "    Chunk flags:            0x03  beginning  ending",
        "    Chunk length:           19", "    Payload protocol ID:    60  NGAP", "    Padding:                0x00"}},
      {"sctpsack",
       {"  Chunk type:               3  SACK", "    Cumulative TSN ACK:     1", "    Gap ACK blocks:         0"}},
      {"sctpbad", {"  Checksum (CRC32c):        0x00000000", "  Malformed chunk"}},
      {"quic",
       {"QUIC", "    Header form:            1  long", "    Packet type:            0", "  Initial packet",
        "  Version:                  0x00000001  QUIC version 1", "  DCID length:              8",
        "  Destination CID:          0x0102030405060708", "  Source CID:               0x1112131415161718",
        "    Token length:           0", "    Length:                 20", "    Protected payload:",
        "  Handshake packet", "    Length:                 5"}},
      {"quicvn",
       {"  Version:                  0x00000000  version negotiation",
        "  Supported version:        0x00000001  QUIC version 1",
        "  Supported version:        0x6B3343CF  QUIC version 2"}},
      {"quicshort", {"QUIC", "    Header form:            0  short", "  Protected packet:"}},
      {"ldap",
       {"Lightweight Directory Access Protocol", "  Message ID:               1",
        "  Operation:                0x60  bindRequest", "  Version:                  3",
        "  Name:                     cn=admin,dc=example,dc=com", "  Authentication:           simple",
        "  Password length:          6", "  Operation:                0x63  searchRequest",
        "  Base object:              dc=example,dc=com", "  Scope:                    2  whole subtree",
        "  Types only:               0  false"}},
      {"ldapresult",
       {"  Operation:                0x64  searchResEntry", "  Object name:              cn=admin,dc=example,dc=com",
        "  Attribute:                cn", "    Value:                  admin",
        "  Operation:                0x65  searchResDone", "  Result code:              0  success"}},
      {"krbasreq",
       {"Kerberos", "  Message:                  0x6A  AS-REQ", "  Version:                  5",
        "  Message type:             10  AS-REQ", "  PA-DATA type:             128  PA-PAC-REQUEST",
        "  KDC options:              0x40810010", "  Client name", "    Name type:              1  principal",
        "    Name:                   alice", "  Realm:                    EXAMPLE.COM",
        "    Name:                   krbtgt", "    Name:                   EXAMPLE.COM",
        "  Till:                     20370913024805Z", "  Nonce:                    305419896",
        "  Encryption type:          18  aes256-cts-hmac-sha1-96", "  Encryption type:          23  rc4-hmac"}},
      {"krberror",
       {"  Record length:            98", "  Message:                  0x7E  KRB-ERROR",
        "  Server time:              20260101000000Z", "  Error code:               25  KDC_ERR_PREAUTH_REQUIRED",
        "  Realm:                    EXAMPLE.COM", "  Server name"}},
      {"smb2",
       {"NetBIOS Session Service", "  Length:                   72", "SMB2 Header",
        "  Protocol ID:              0xFE534D42", "  Header length:            64",
        "  NT status:                0xC0000016  STATUS_MORE_PROCESSING_REQUIRED",
        "  Command:                  1  SESSION_SETUP", "  Flags:                    0x00000001  response",
        "  Message ID:               2", "  Process ID:               65534",
        "  Session ID:               0x0000040000000001", "SMB2 Body"}},
      {"smb2negotiate",
       {"  Command:                  0  NEGOTIATE", "  Dialect count:            5", "  Dialect:                  0x0202  SMB 2.0.2",
        "  Dialect:                  0x0311  SMB 3.1.1"}},
      {"smb2tree",
       {"  Command:                  3  TREE_CONNECT", "  Path length:              22",
        "  Path:                     \\\\srv\\share"}},
      {"cdp",
       {"Cisco Discovery Protocol", "  Time to live (s):         180", "  TLV type:                 0x0001  device ID",
        "    Value:                  Switch", "    Number of addresses:    1", "    Address:                10.0.0.1",
        "    Value:                  Gi0/1", "    Capabilities:           0x00000028  switch  IGMP capable",
        "    Native VLAN:            100", "    Duplex:                 1  full"}},
      {"cdptypes",
       {"  TLV type:                 0x000E  VoIP VLAN reply", "  TLV type:                 0x0011  MTU",
        "  TLV type:                 0x0012  trust bitmap", "  TLV type:                 0x0013  untrusted port CoS",
        "  TLV type:                 0x0014  system name", "  TLV type:                 0x0015  system OID",
        "  TLV type:                 0x0016  management addresses", "    Address:                10.0.0.2",
        "  TLV type:                 0x0017  location"}},
      {"ntpmd5",
       {"  Key identifier:           0x0000002A", "  Message digest:           0xFEDCBA98765432100123456789ABCDEF"},
       {"  Data:"}},
      {"ntpsha1",
       {"  Key identifier:           0x0000002B",
        "  Message digest:           0x0123456789ABCDEF0123456789ABCDEF01234567"},
       {"  Data:", "  Message digest:           0x0123456789ABCDEF0123456789ABCDEF"}},
      {"ipv4type6",
       {"  Type:                     0x0800  IPv4", "Internet Protocol Version 4",
        "  Version:                  6  impossible, should be 4"},
       {"Internet Protocol Version 6", "User Datagram Protocol"}},
      {"ntpcontrol",
       {"NTP Control Message", "  Mode:                     6  control message", "  Response:                 1  response",
        "  Opcode:                   2  read variables", "  Count:                    51", "  Variables",
        "    version=\"ntpd 4.2.8p15\",", "    system=\"Linux\", stratum=2"}},
      {"rtp",
       {"Real-time Transport Protocol", "  Version:                  2", "  Payload type:             8  PCMA",
        "  Sequence number:          1234", "  SSRC:                     0x12345678", "  Payload:"}},
      {"rtpext",
       {"  Extension:                1", "  Marker:                   1", "  Payload type:             96  dynamic",
        "  Extension profile:        0xBEDE", "  Extension data:           0x10FF0000",
        "  Padding:                  0x000003"}},
      {"rtcp",
       {"Real-time Transport Control Protocol", "  Packet type:              200  sender report",
        "  Length (32-bit words):    12", "  Sender packet count:      10", "  Report block 1",
        "    SSRC:                   0x87654321", "    Fraction lost (/256):   5", "    Cumulative lost:        3",
        "  Packet type:              202  source description", "  Item:                     1  CNAME",
        "    Text:                   alice@host"}},
      {"sipbody", {"Session Initiation Protocol", "  Continuation or body data"}},
      {"krbmore", {"  Data:"}, {"Kerberos"}},
      {"smbmore", {"  Data:"}, {"NetBIOS Session Service"}},
      {"syslog5424",
       {"    Facility:               20  local4", "    Severity:               5  notice", "  Version:                  1",
        "  Timestamp:                2003-10-11T22:14:15.003Z", "  Hostname:                 mymachine.example.com",
        "  Application:              evntslog", "  Process ID:               -", "  Message ID:               ID47",
        "  Structured data:          [exampleSDID@32473 iut=\"3\" eventSource=\"Application\"]",
        "  Message:                  An application event"}},
      {"syslognopri", {"Syslog Message", "  Message:                  <1x>hello"}},
  };
  // Cases run in table order on the shared library, without a state reset between them.
  for (const auto& c : cases) {
    // A missing sample yields an empty frame, and its decode then fails these checks instead of
    // stopping the loop.
    std::string text = Text(Sample(c.sample));
    for (const std::string& line : c.lines) {
      // Each expected line is checked as a substring of the full text. The message prints the
      // whole text, so the reason for a mismatch is visible.
      EXPECT_TRUE(Contains(text, line)) << c.sample << ": missing \"" << line << "\"\n" << text;
    }
    for (const std::string& line : c.absent) {
      // Absent lines guard against wrong decodes. Examples: a version-6 header under the IPv4 type
      // must not be decoded as IPv6, and continuation data must not be taken for a new message.
      EXPECT_TRUE(!Contains(text, line)) << c.sample << ": unexpected \"" << line << "\"\n" << text;
    }
    // No checksum anywhere may be reported as "incorrect". This confirms that the composed IP, UDP
    // and TCP checksums and the FCS all match.
    EXPECT_EQ(text.find("incorrect"), std::string::npos) << c.sample << "\n" << text;
    // The last "0x" in the text is taken as the FCS value, which relies on the FCS line being the
    // last to carry a hex number. The ten characters cover "0x" and eight digits. The line must
    // then read that value followed by "correct".
    EXPECT_TRUE(Contains(text, "  FCS:                      " + text.substr(text.rfind("0x"), 10) + "  correct"))
        << c.sample << "\n" << text;
  }
}

// The whole decode of a few representative frames, every layer and line as shown.
TEST_F(NewDecoders, WholeTextOfRepresentativeFrames) {
  // Each case holds the exact decode text of a sample, from the packet information to the FCS, so
  // any change of wording, order, spacing or value shows up.
  struct {
    const char* sample;
    const char* text;
  } cases[] = {
      {"lldp", R"(Packet Info
  Time:                     11:05:37.250000 04/10/2024
  Frame length:             76
  Flags:                    0x00
Ethernet Type 2
  Destination:              01:80:C2:00:00:0E  multicast
  Source:                   66:55:44:33:22:11
  Type:                     0x88CC  LLDP
Link Layer Discovery Protocol
  TLV type:                 1  chassis ID
    TLV length:             7
    Chassis ID subtype:     4  MAC address
    Chassis ID:             00:11:22:33:44:55
  TLV type:                 2  port ID
    TLV length:             5
    Port ID subtype:        5  interface name
    Port ID:                ge-0
  TLV type:                 3  time to live
    TLV length:             2
    Time to live (s):       120
  TLV type:                 5  system name
    TLV length:             6
    System name:            switch
  TLV type:                 7  system capabilities
    TLV length:             4
    Capabilities:           0x0014  bridge  router
    Enabled:                0x0004  bridge
  TLV type:                 8  management address
    TLV length:             12
    Address length:         5
    Address subtype:        1  IPv4
    Address:                10.0.0.1
    Interface subtype:      2  ifIndex
    Interface number:       3
    OID length:             0
  TLV type:                 127  organization specific
    TLV length:             6
    Organization code:      0x0080C2  IEEE 802.1
    Subtype:                1
    Port VLAN ID:           100
  TLV type:                 0  end of LLDPDU
    TLV length:             0
Frame Check Sequence
  FCS:                      0x1EE5F0F4  correct)"},
      {"radius", R"(Packet Info
  Time:                     11:05:37.250000 04/10/2024
  Frame length:             124
  Flags:                    0x00
Ethernet Type 2
  Destination:              00:11:22:33:AA:BB
  Source:                   66:55:44:33:22:11
  Type:                     0x0800  IPv4
Internet Protocol Version 4
  Version:                  4
  Header length:            5  (20-byte header)
  DSCP:                     0  default
  ECN:                      0  not ECN-capable
  Total length:             106
  Identification:           0x1C46
  Flags:                    0x02  don't fragment
  Fragment offset:          0
  Time to live:             64
  Protocol:                 17  UDP
  Header checksum:          0x0A3B
  Source:                   10.0.0.1
  Destination:              10.0.0.2
User Datagram Protocol
  Source port:              40002
  Destination port:         1812  radius
  Length:                   86
  Checksum:                 0xC5E6
RADIUS
  Code:                     1  Access-Request
  Identifier:               42
  Length:                   78
  Authenticator:            0xAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA
  Attribute:                1  User-Name
    Length:                 7
    Value:                  alice
  Attribute:                4  NAS-IP-Address
    Length:                 6
    Value:                  10.0.0.1
  Attribute:                6  Service-Type
    Length:                 6
    Value:                  2  Framed
  Attribute:                61  NAS-Port-Type
    Length:                 6
    Value:                  15  Ethernet
  Attribute:                26  Vendor-Specific
    Length:                 12
    Vendor ID:              9  Cisco
    Value:                  0x010661626364
  Attribute:                80  Message-Authenticator
    Length:                 18
    Value:                  0xBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB
  Attribute:                255
    Length:                 3
    Value:                  0x00
Frame Check Sequence
  FCS:                      0x84761E5D  correct)"},
      {"snmp", R"(Packet Info
  Time:                     11:05:37.250000 04/10/2024
  Frame length:             147
  Flags:                    0x00
Ethernet Type 2
  Destination:              00:11:22:33:AA:BB
  Source:                   66:55:44:33:22:11
  Type:                     0x0800  IPv4
Internet Protocol Version 4
  Version:                  4
  Header length:            5  (20-byte header)
  DSCP:                     0  default
  ECN:                      0  not ECN-capable
  Total length:             129
  Identification:           0x1C46
  Flags:                    0x02  don't fragment
  Fragment offset:          0
  Time to live:             64
  Protocol:                 17  UDP
  Header checksum:          0x0A24
  Source:                   10.0.0.1
  Destination:              10.0.0.2
User Datagram Protocol
  Source port:              161  snmp
  Destination port:         40003
  Length:                   109
  Checksum:                 0x6C35
Simple Network Management Protocol
  Version:                  1  SNMPv2c
  Community:                public
  PDU type:                 0xA2  get-response
  Request ID:               4660
  Error status:             0  noError
  Error index:              0
  Variable binding 1
    Object:                 1.3.6.1.2.1.1.1.0
    Value:                  Linux  octet string
  Variable binding 2
    Object:                 1.3.6.1.2.1.1.3.0
    Value:                  123456  timeticks
  Variable binding 3
    Object:                 1.3.6.1.4.1.311.1.0
    Value:                  10.0.0.1  IP address
  Variable binding 4
    Object:                 1.3.6.1.2.1.2.2.0
    Value:                  4294967295  counter32
Frame Check Sequence
  FCS:                      0xA1829B6F  correct)"},
  };
  // The comparison is exact, so the expected raw string must match to the last character,
  // including its lack of a final newline.
  for (const auto& c : cases) {
    EXPECT_EQ(Text(Sample(c.sample)), c.text) << c.sample;
  }
}

// The XHTML of every sample parses (text with markup characters, such as SIP's
// addresses in angle brackets, is escaped).
TEST_F(NewDecoders, XhtmlOfEverySampleParses) {
  // Every sample in the table is decoded to XHTML with byte ranges, header and footer, which is
  // the most markup-heavy output.
  for (const SNamedFrame& sample : Samples()) {
    DECODE_RESULT result = 1;
    std::string xhtml = sLib->Text(decodesamples::SamplePacket(sample.m_Frame), kDecodeOptionByteRanges,
                                   kDecodeTextXHTML | kDecodeTextWithHeader | kDecodeTextWithFooter, &result);
    // An ASSERT ends the test on the first failed decode, because the XHTML of a failed decode is
    // not worth parsing.
    ASSERT_EQ(result, kDecodeNoErr) << sample.m_Name;
    // The SIP sample has addresses in angle brackets. Its From line must appear with the brackets
    // escaped as entities, or the XHTML could not parse.
    if (sample.m_Name == "sip") {
      EXPECT_NE(xhtml.find("From: &lt;sip:alice@example.com&gt;;tag=1928301774"), std::string::npos) << xhtml;
    }
    XXMLParser parser;
    try {
      // The parser returns a new document, which is deleted at once. Only the fact that parsing
      // did not throw matters here.
      delete parser.DoParse(xhtml.data(), long(xhtml.size()));
    } catch (const XParseException& e) {
      // A parse error is reported with the sample name and the line and column from the exception.
      // The loop then goes on to the next sample.
      ADD_FAILURE() << sample.m_Name << ": XHTML line " << e.GetLine() << " column " << e.GetColumn();
    }
  }
}

// Every cut, every slice and random damage of every sample decode without error and
// without reading outside the bytes present (the sanitizer build checks the reads).
TEST_F(NewDecoders, EveryCutOrDamagedSampleDecodes) {
  // A fixed seed makes the same damage repeat on every run, so a failing round can be reproduced.
  std::mt19937 random(2026);
  for (const SNamedFrame& sample : Samples()) {
    const Bytes& frame = sample.m_Frame;
    // Every prefix length from 0 to the full size is tried, which includes the empty frame and the
    // intact one.
    for (size_t length = 0; length <= frame.size(); ++length) {
      Bytes cut(frame.begin(), frame.begin() + length);
      DECODE_RESULT result = 1;
      // A cut frame is decoded as a packet whose stated length equals its bytes, so each decoder
      // meets data that ends early.
      sLib->Text(Packet(cut), kDecodeOptionByteRanges, kDecodeTextPlain, &result);
      EXPECT_EQ(result, kDecodeNoErr) << sample.m_Name << " cut to " << length;
      // The same bytes are decoded again with the packet length set to the full frame size. This
      // mimics a capture that kept only the first bytes, so decoders must stop at the bytes
      // present rather than the claimed length.
      DECODE_PACKET sliced = Packet(cut);
      // The cast to UInt16 is safe for these samples, which are all far smaller than 65536 bytes.
      sliced.nPacketLength = UInt16(frame.size());
      sLib->Text(sliced, kDecodeOptionByteRanges, kDecodeTextPlain, &result);
      EXPECT_EQ(result, kDecodeNoErr) << sample.m_Name << " sliced to " << length;
    }
    // Damage after the Ethernet header, where the new decoders read.
    for (int round = 0; round < 100; ++round) {
      Bytes damaged = frame;
      // Each round changes one to four bytes. A new value can equal the old one, so some rounds
      // leave the frame unchanged.
      for (int i = 0, changes = 1 + int(random() % 4); i < changes; ++i) {
        // Positions run from 14 to the last byte, so the Ethernet header is never damaged. Every
        // frame has at least 64 bytes, so the divisor is at least 50.
        damaged[14 + random() % (damaged.size() - 14)] = UInt8(random());
      }
      DECODE_RESULT result = 1;
      sLib->Text(Packet(damaged), kDecodeOptionByteRanges, kDecodeTextPlain, &result);
      // Damaged frames must still decode without error. The FCS is not recomputed, so it will
      // usually be reported as incorrect; only the result code is checked here.
      EXPECT_EQ(result, kDecodeNoErr) << sample.m_Name << " round " << round;
    }
  }
}
