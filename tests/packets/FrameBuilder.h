// Builds Ethernet frames from their headers, for tests, benchmarks and fuzz seeds.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/toolbox/MacTypes.h"

namespace frames {

using Bytes = std::vector<UInt8>;

// Takes the left side by value and appends to that copy, so chains like dst + src + ... build a
// new vector and leave both arguments unchanged.
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// High byte first (network order), e.g. U16(0x0800) gives {0x08, 0x00}.
inline Bytes U16(UInt16 v) { return {UInt8(v >> 8), UInt8(v)}; }

inline const Bytes kDst = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
inline const Bytes kSrc = {0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};

// Padded to the 60-byte minimum, as on the wire (without the frame check sequence).
inline Bytes Pad(Bytes frame) {
  // Frames of 60 bytes or more are left as they are. A 14-byte header plus a 10-byte payload keeps
  // its 24 bytes and gets 36 zeros appended.
  if (frame.size() < 60) frame.resize(60, 0);
  return frame;
}

inline Bytes EthernetII(UInt16 type, const Bytes& payload, const Bytes& dst = kDst,
                        const Bytes& src = kSrc) {
  return Pad(dst + src + U16(type) + payload);
}

// 802.3: the type/length field holds the length of what follows.
inline Bytes Ieee8023(const Bytes& payload, const Bytes& dst = kDst, const Bytes& src = kSrc) {
  // The length is read before padding, so it counts only the payload. It wraps modulo 65536 when
  // the payload is larger.
  return Pad(dst + src + U16(UInt16(payload.size())) + payload);
}

inline Bytes Llc(UInt8 dsap, UInt8 ssap, UInt8 control = 0x03) { return {dsap, ssap, control}; }

inline Bytes Snap(UInt32 oui, UInt16 type) {
  return Bytes{0xAA, 0xAA, 0x03, UInt8(oui >> 16), UInt8(oui >> 8), UInt8(oui)} + U16(type);
}

inline Bytes SnapFrame(UInt32 oui, UInt16 type, const Bytes& payload) {
  // The 802.3 length covers the 8-byte SNAP header plus the payload, e.g. 8 + 20 = 28.
  return Ieee8023(Snap(oui, type) + payload);
}

inline Bytes IPv4(UInt8 protocol, const Bytes& payload, const Bytes& src = {10, 0, 0, 1},
                  const Bytes& dst = {10, 0, 0, 2}, UInt8 ihl = 5, UInt16 fragment = 0) {
  Bytes h = {UInt8(0x40 | ihl), 0};
  // Total length is ihl*4 plus the payload, e.g. ihl 5 with an 8-byte Udp payload gives 28. The
  // checksum bytes on the next line stay zero.
  h = h + U16(UInt16(ihl * 4 + payload.size())) + U16(0x1234) + U16(fragment);
  h = h + Bytes{64, protocol, 0, 0} + src + dst;
  // At ihl 5 the header is already 20 bytes, so nothing changes. At ihl 6, four 0x01 bytes are
  // appended. Below 5, the addresses are cut off.
  h.resize(ihl * 4u, 0x01);  // options: no-operation bytes
  return h + payload;
}

inline Bytes IPv6Address(UInt8 last) {
  return {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, last};
}

inline Bytes IPv6(UInt8 nextHeader, const Bytes& payload, const Bytes& src = IPv6Address(1),
                  const Bytes& dst = IPv6Address(2)) {
  // The length field excludes the fixed 40-byte header.
  return Bytes{0x60, 0, 0, 0} + U16(UInt16(payload.size())) + Bytes{nextHeader, 64} + src + dst +
         payload;
}

inline Bytes Tcp(UInt16 sport, UInt16 dport, const Bytes& payload = {}) {
  return U16(sport) + U16(dport) + Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0x50, 0x18, 0x20, 0, 0, 0, 0, 0} +
         payload;
}

inline Bytes Udp(UInt16 sport, UInt16 dport, const Bytes& payload = {}) {
  // The length counts the 8-byte header, e.g. a 4-byte payload gives 12. The checksum is left
  // zero.
  return U16(sport) + U16(dport) + U16(UInt16(8 + payload.size())) + U16(0) + payload;
}

inline Bytes Icmp(UInt8 type, UInt8 code = 0) { return {type, code, 0, 0, 0, 1, 0, 1}; }

// IPX header: destination network/node/socket, source network/node/socket.
inline Bytes Ipx(UInt8 packetType, UInt16 dstSocket, UInt16 srcSocket) {
  // The fixed length 30 equals this header's own size, so appended payload is not counted.
  Bytes h = {0xFF, 0xFF, 0, 30, 0, packetType};
  h = h + Bytes{0, 0, 0, 1} + Bytes{1, 2, 3, 4, 5, 6} + U16(dstSocket);
  h = h + Bytes{0, 0, 0, 2} + Bytes{7, 8, 9, 10, 11, 12} + U16(srcSocket);
  return h;
}

// AppleTalk long DDP header: destination and source network, node and socket, type.
inline Bytes LongDdp(UInt8 type, UInt16 dstNet, UInt8 dstNode, UInt8 dstSocket, UInt16 srcNet,
                     UInt8 srcNode, UInt8 srcSocket) {
  // Networks come first, then nodes, then sockets. This is not the parameter order.
  return Bytes{0, 20, 0, 0} + U16(dstNet) + U16(srcNet) +
         Bytes{dstNode, srcNode, dstSocket, srcSocket, type};
}

// AARP: function 1 request, 2 response, 3 probe.
inline Bytes Aarp(UInt16 function, UInt16 srcNet, UInt8 srcNode, UInt16 dstNet, UInt8 dstNode) {
  // The sender hardware address is always kSrc and the target's is six zeros. Each protocol
  // address is a zero byte, a two-byte network and a node byte.
  return Bytes{0, 1, 0x80, 0x9B, 6, 4} + U16(function) + kSrc + Bytes{0} + U16(srcNet) +
         Bytes{srcNode} + Bytes(6, 0) + Bytes{0} + U16(dstNet) + Bytes{dstNode};
}

inline Bytes Arp(UInt16 operation) {
  // The sender is kSrc with 10.0.0.1. The target has a zero hardware address with 10.0.0.2.
  return Bytes{0, 1, 8, 0, 6, 4} + U16(operation) + kSrc + Bytes{10, 0, 0, 1} + Bytes(6, 0) +
         Bytes{10, 0, 0, 2};
}

}  // namespace frames
