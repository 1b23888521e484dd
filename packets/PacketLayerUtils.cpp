/*
 * Finds where each protocol layer starts inside one captured frame and shrinks the caller's length
 * to the bytes from that point on. Each function runs the one for the layer below on a copy of the
 * length and then skips that layer's header, so GetUDPDataStart runs GetIPDataStart,
 * GetNetworkLayer, GetLinkLayer and GetPhysicalLayer in turn. *ioLength is written only on
 * success. Null means bad arguments, a frame too short, or a header that has no payload.
 */
#include "packets/PacketLayerUtils.h"

#include "foundation/MemUtil.h"
#include "foundation/ULog4Cpp.h"
#include "packets/BigEndian.h"

namespace {

// Argument checks shared by every layer function.
bool ArgumentsOK(UInt8 mediaType, UInt8 physMedium, const UInt8* inData, const UInt16* ioLength,
                 bool checkMediaType) {
  if (inData == nullptr) {
    SignalText_("!(inData != 0)");
    return false;
  }
  if (ioLength == nullptr) {
    SignalText_("!(ioLength != 0)");
    return false;
  }
  // Only 0 and 1 are known for either value. GetPhysicalLayer does not use the media type, so it
  // skips that check.
  if (physMedium > 1 || (checkMediaType && mediaType > 1)) {
    SignalText_("!(false)");
    return false;
  }
  return true;
}

// Writes the remaining length back and passes the pointer through. Every length here is at most
// the caller's UInt16, so the narrowing keeps the value.
const UInt8* Found(const UInt8* p, UInt32 length, UInt16* ioLength) {
  *ioLength = UInt16(length);
  return p;
}

}  // namespace

const UInt8* PacketLayerUtils::GetPhysicalLayer(UInt8 mediaType, UInt8 physMedium,
                                                const UInt8* inData, UInt16* ioLength) {
  if (!ArgumentsOK(mediaType, physMedium, inData, ioLength, false)) {
    return nullptr;
  }
  // With physMedium 0 the frame itself is the physical layer and its length is unchanged. With
  // physMedium 1 the first 4 bytes are skipped.
  if (physMedium == 0) {
    return inData;
  }
  return *ioLength <= 4 ? nullptr : Found(inData + 4, *ioLength - 4u, ioLength);
}

const UInt8* PacketLayerUtils::GetLinkLayer(UInt8 mediaType, UInt8 physMedium,
                                            const UInt8* inData, UInt16* ioLength) {
  if (!ArgumentsOK(mediaType, physMedium, inData, ioLength, true)) {
    return nullptr;
  }
  // The length is copied so that a failure below leaves the caller's value untouched.
  UInt16 p = *ioLength;
  const UInt8* phys = GetPhysicalLayer(mediaType, physMedium, inData, &p);
  if (phys == nullptr) {
    return nullptr;
  }
  if (physMedium == 1) {
    if (p < 2) {
      return Found(phys, p, ioLength);
    }
    // Bits 2-3 of the first header byte set the header size. 0x04 gives no payload, 0x00 a 24-byte
    // header, and 0x08 a 24-byte header, or 30 bytes when both low bits of byte 1 are set. Any
    // other value returns the header position unchanged. Byte 0 = 0x08, byte 1 = 0x03 and 100
    // bytes give data at 30 with length 70.
    switch (phys[0] & 0x0C) {
      case 0x04:
        return nullptr;
      case 0x00:
        return p > 24 ? Found(phys + 24, p - 24u, ioLength) : nullptr;
      case 0x08: {
        const UInt16 h = (phys[1] & 3) == 3 ? 30 : 24;
        return h < p ? Found(phys + h, UInt32(p - h), ioLength) : nullptr;
      }
      default:
        return Found(phys, p, ioLength);
    }
  }
  // Both remaining media have a 14-byte header, so 14 bytes or fewer give no link layer.
  if (p <= 14) {
    return nullptr;
  }
  if (mediaType == 1) {
    // Token Ring: a routing field follows the addresses when the source's top bit is set.
    const UInt32 r = (phys[8] & 0x80) != 0 ? (phys[14] & 0x1F) : 0;
    return 14 + r < p ? Found(phys + 14 + r, p - 14u - r, ioLength) : nullptr;
  }
  return Found(phys + 14, p - 14u, ioLength);
}

const UInt8* PacketLayerUtils::GetNetworkLayer(UInt8 mediaType, UInt8 physMedium,
                                               const UInt8* inData, UInt16* ioLength) {
  if (!ArgumentsOK(mediaType, physMedium, inData, ioLength, true)) {
    return nullptr;
  }
  UInt16 k = *ioLength;
  const UInt8* link = GetLinkLayer(mediaType, physMedium, inData, &k);
  if (link == nullptr) {
    return nullptr;
  }
  // For these frames an 8-byte header is always skipped.
  if (physMedium == 1 || mediaType == 1) {
    return k <= 8 ? nullptr : Found(link + 8, k - 8u, ioLength);
  }
  // Ethernet: the link layer exists only past 14 bytes, so bytes 12-13 are there.
  if (BigEndian::Load16(inData + 12) > 1500) {
    return Found(link, k, ioLength);
  }
  if (k < 2) {
    return nullptr;
  }
  if (link[0] == 0xFF && link[1] == 0xFF) {
    return Found(link, k, ioLength);
  }
  // 0xAA 0xAA means an 8-byte LLC and SNAP header. Any other pair means a 3-byte LLC header, which
  // needs at least one byte after it.
  if (link[0] == 0xAA && link[1] == 0xAA) {
    return k <= 8 ? nullptr : Found(link + 8, k - 8u, ioLength);
  }
  return k < 4 ? nullptr : Found(link + 3, k - 3u, ioLength);
}

const UInt8* PacketLayerUtils::GetIPHeaderStart(UInt8 mediaType, UInt8 physMedium,
                                                const UInt8* inData, UInt16* ioLength) {
  return GetNetworkLayer(mediaType, physMedium, inData, ioLength);
}

const UInt8* PacketLayerUtils::GetIPDataStart(UInt8 mediaType, UInt8 physMedium,
                                              const UInt8* inData, UInt16* ioLength) {
  if (!ArgumentsOK(mediaType, physMedium, inData, ioLength, true)) {
    return nullptr;
  }
  UInt16 n = *ioLength;
  const UInt8* ip = GetNetworkLayer(mediaType, physMedium, inData, &n);
  if (ip == nullptr) {
    return nullptr;
  }
  // The IP header length is the low nibble of byte 0 in 32-bit words, so 0x45 gives 20. Data must
  // remain after the header.
  const UInt16 h = UInt16((ip[0] & 0x0F) * 4);
  return h < n ? Found(ip + h, UInt32(n - h), ioLength) : nullptr;
}

const UInt8* PacketLayerUtils::GetTCPHeaderStart(UInt8 mediaType, UInt8 physMedium,
                                                 const UInt8* inData, UInt16* ioLength) {
  return GetIPDataStart(mediaType, physMedium, inData, ioLength);
}

const UInt8* PacketLayerUtils::GetUDPHeaderStart(UInt8 mediaType, UInt8 physMedium,
                                                 const UInt8* inData, UInt16* ioLength) {
  return GetIPDataStart(mediaType, physMedium, inData, ioLength);
}

const UInt8* PacketLayerUtils::GetICMPHeaderStart(UInt8 mediaType, UInt8 physMedium,
                                                  const UInt8* inData, UInt16* ioLength) {
  return GetIPDataStart(mediaType, physMedium, inData, ioLength);
}

const UInt8* PacketLayerUtils::GetTCPDataStart(UInt8 mediaType, UInt8 physMedium,
                                               const UInt8* inData, UInt16* ioLength) {
  if (!ArgumentsOK(mediaType, physMedium, inData, ioLength, true)) {
    return nullptr;
  }
  UInt16 s = *ioLength;
  const UInt8* tcp = GetIPDataStart(mediaType, physMedium, inData, &s);
  if (tcp == nullptr || s <= 12) {
    return nullptr;
  }
  // The TCP data offset is the top nibble of byte 12 in 32-bit words, so 0x50 gives 20. At least
  // 13 bytes are needed to read it.
  const UInt16 h = UInt16((tcp[12] >> 4) * 4);
  return h < s ? Found(tcp + h, UInt32(s - h), ioLength) : nullptr;
}

const UInt8* PacketLayerUtils::GetUDPDataStart(UInt8 mediaType, UInt8 physMedium,
                                               const UInt8* inData, UInt16* ioLength) {
  if (!ArgumentsOK(mediaType, physMedium, inData, ioLength, true)) {
    return nullptr;
  }
  UInt16 s = *ioLength;
  const UInt8* udp = GetIPDataStart(mediaType, physMedium, inData, &s);
  if (udp == nullptr || s <= 8) {
    return nullptr;
  }
  // The UDP header is always 8 bytes.
  return Found(udp + 8, s - 8u, ioLength);
}

UInt16 SwapWord(UInt16 value) { return MemUtil::Swap16(value); }

UInt32 SwapLong(UInt32 value) { return MemUtil::Swap32(value); }
