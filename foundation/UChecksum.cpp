/*
 * Computes, from a packet's bytes, the value each checksum field should hold, and returns it
 * beside the stored one. Internet checksums are 32-bit sums of big-endian words that Finish folds
 * to 16 bits and clears of the stored field. A verifying packet therefore yields 0, which the
 * Check functions report as the stored value for callers to compare. The IPv4 and IPv6 data checks
 * bound the headers and choose the protocol's checksum offset. Except for ICMP and IGMP, they also
 * sum a pseudo-header ahead of the payload.
 */
#include "foundation/UChecksum.h"

#include <array>

#include "foundation/MemUtil.h"

namespace {

constexpr std::array<UInt32, 256> MakeCRCTable() {
  std::array<UInt32, 256> table{};
  // Each entry is its index pushed through eight reflected shift-and-XOR rounds, so CRC32 handles
  // one byte per lookup.
  for (UInt32 i = 0; i < 256; ++i) {
    UInt32 value = i;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 1u) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    }
    table[i] = value;
  }
  return table;
}

UInt16 Word(const UInt8* p) { return UInt16((p[0] << 8) | p[1]); }

// The 32-bit sum of the big-endian words; an odd last byte is the high byte of a word.
UInt32 AddWords(UInt32 sum, const UInt8* data, UInt32 length) {
  UInt32 i = 0;
  for (; i + 1 < length; i += 2) {
    sum += Word(data + i);
  }
  if (i < length) {
    sum += UInt32(data[i]) << 8;
  }
  return sum;
}

// A UDP datagram's checksum covers its own length, which the IP payload may exceed; a
// length below the header or beyond the payload is not checked.
bool UdpLength(const UInt8* udp, UInt32* length) {
  // Callers have already checked that at least 8 bytes are there, so the length field at offset 4
  // is readable.
  const UInt32 udpLength = Word(udp + 4);
  if (udpLength < 8 || udpLength > *length) {
    return false;
  }
  *length = udpLength;
  return true;
}

UInt32 Fold(UInt32 sum) {
  // Loops because one fold can carry again: 0x2FFFE gives 0x10000, then 1.
  while (sum > 0xFFFFu) {
    sum = (sum >> 16) + (sum & 0xFFFFu);
  }
  return sum;
}

UInt16 Finish(UInt32 sum, UInt16 stored) {
  sum = Fold(sum);
  // All ones means the words verify, stored field included.
  if (sum == 0xFFFFu) {
    return 0;
  }
  // ~sum has its top 16 bits set, so subtracting the 16-bit complement of stored never wraps. The
  // fold turns this into the complement of the sum with the stored field taken out. E.g. sum
  // 0x1234, stored 0: 0xFFFFEDCB - 0xFFFF = 0xFFFEEDCC, which folds to 0xEDCB.
  UInt32 value = ~sum - UInt32(UInt16(~stored));
  return UInt16(Fold(value));
}

}  // namespace

const std::array<UInt32, 256> UChecksum::s_CRCTable = MakeCRCTable();

bool UChecksum::CheckDDPChecksum(const UInt8* ddp, UInt16 length, UInt16* stored,
                                 UInt16* computed) {
  if (ddp == nullptr || length < 2) {
    return false;
  }
  // The DDP length is the low 10 bits of the first word; the checksum sits at offset 2 and covers
  // what follows it.
  UInt16 datagramLength = Word(ddp) & 0x03FFu;
  if (datagramLength < 4 || length < datagramLength) {
    return false;
  }
  *stored = Word(ddp + 2);
  *computed = CalculateDDPChecksum(0, ddp + 4, UInt16(datagramLength - 4));
  return true;
}

bool UChecksum::CheckIPHeaderChecksum(const UInt8* ip, UInt16 length, UInt16* stored,
                                      UInt16* expected) {
  if (ip == nullptr || length == 0) {
    return false;
  }
  UInt16 headerLength = UInt16((ip[0] & 0x0Fu) * 4);
  // The 12-byte minimum keeps the stored field at offset 10 readable; the IHL nibble gives the
  // header length, e.g. 0x45 gives 20.
  if (length < headerLength || length < 12) {
    return false;
  }
  *stored = Word(ip + 10);
  *expected = CalculateChecksum16(*stored, ip, headerLength);
  if (*expected == 0) {
    *expected = *stored;
  }
  return true;
}

bool UChecksum::CheckIPDataChecksum(const UInt8* ip, UInt16 length, UInt16* stored,
                                    UInt16* expected, UInt8* kind) {
  // The fixed header must be there before any of its fields is read.
  if (ip == nullptr || length < 20) {
    return false;
  }
  UInt16 fragment = Word(ip + 6);
  // The more-fragments flag or a nonzero offset marks a fragment, whose checksum covers bytes not
  // in this buffer.
  if ((fragment & 0x2000u) != 0 || (fragment & 0x1FFFu) != 0) {
    return false;
  }
  UInt32 headerLength = (ip[0] & 0x0Fu) * 4u;
  UInt32 totalLength = Word(ip + 2);
  if (headerLength < 20 || totalLength < headerLength || length < totalLength) {
    return false;
  }
  UInt32 payloadLength = totalLength - headerLength;
  const UInt8* payload = ip + headerLength;
  UInt8 protocol = ip[9];
  UInt32 checksumOffset = 0;
  switch (protocol) {
    case 1:
      *kind = kKindICMP;
      checksumOffset = 2;
      break;
    case 2:
      *kind = kKindIGMP;
      checksumOffset = 2;
      break;
    case 6:
      *kind = kKindTCP;
      checksumOffset = 16;
      break;
    case 17:
      *kind = kKindUDP;
      checksumOffset = 6;
      break;
    default:
      return false;
  }
  // Keeps the stored field inside the payload; for UDP it also guarantees the 8 bytes UdpLength
  // reads.
  if (payloadLength < checksumOffset + 2) {
    return false;
  }
  if (protocol == 17 && !UdpLength(payload, &payloadLength)) {
    return false;
  }
  *stored = Word(payload + checksumOffset);
  // ICMP and IGMP checksums cover the message alone; TCP and UDP add the pseudo-header, whose
  // length is the possibly trimmed UDP length.
  if (protocol == 1 || protocol == 2) {
    *expected = CalculateChecksum16(*stored, payload, UInt16(payloadLength));
  } else {
    PseudoIPHeader pseudo{};
    for (int i = 0; i < 4; ++i) {
      pseudo.source[i] = ip[12 + i];
      pseudo.destination[i] = ip[16 + i];
    }
    pseudo.zero = 0;
    pseudo.protocol = protocol;
    pseudo.length[0] = UInt8(payloadLength >> 8);
    pseudo.length[1] = UInt8(payloadLength);
    *expected = CalculateChecksum16(*stored, &pseudo, payload, UInt16(payloadLength));
  }
  if (*expected == 0) {
    *expected = *stored;
  }
  return true;
}

bool UChecksum::CheckIPv6DataChecksum(const UInt8* ip, UInt16 length, UInt16* stored,
                                      UInt16* expected, UInt8* kind) {
  constexpr UInt32 kHeader = 40;
  if (ip == nullptr || length < kHeader || (ip[0] >> 4) != 6) {
    return false;
  }
  // end is where the payload length says the packet stops; every header walked below must fit
  // before it.
  const UInt32 end = kHeader + Word(ip + 4);
  if (end > length) {
    return false;
  }
  UInt8 next = ip[6];
  UInt32 at = kHeader;
  for (;;) {
    // Hop-by-hop, routing, fragment, authentication and destination options headers are skipped;
    // any other value is the upper-layer protocol.
    if (next != 0 && next != 43 && next != 44 && next != 51 && next != 60) {
      break;
    }
    if (at + 8 > end) {
      return false;
    }
    // A fragment header with offset 0 and no more fragments carries a whole datagram.
    if (next == 44) {
      // Mask 0xFFF9 keeps the 13-bit offset and the more-fragments bit, ignoring the two reserved
      // bits.
      if ((Word(ip + at + 2) & 0xFFF9u) != 0) {
        return false;
      }
      next = ip[at];
      at += 8;
      continue;
    }
    // A routing header with segments left names another destination than the pseudo-header's.
    if (next == 43 && ip[at + 3] != 0) {
      return false;
    }
    // The authentication header's length byte 4 gives 24 bytes; another header's 0 gives 8.
    const UInt32 size = next == 51 ? (ip[at + 1] + 2u) * 4u : (ip[at + 1] + 1u) * 8u;
    next = ip[at];
    at += size;
  }
  // The last extension header's stated size can carry at past end; the loop's own check catches
  // that only when another extension header follows.
  if (at > end) {
    return false;
  }
  UInt32 checksumOffset = 0;
  switch (next) {
    case 6:
      *kind = kKindTCP;
      checksumOffset = 16;
      break;
    case 17:
      *kind = kKindUDP;
      checksumOffset = 6;
      break;
    case 58:
      *kind = kKindICMPv6;
      checksumOffset = 2;
      break;
    default:
      return false;
  }
  UInt32 upperLength = end - at;
  if (upperLength < checksumOffset + 2) {
    return false;
  }
  if (next == 17 && !UdpLength(ip + at, &upperLength)) {
    return false;
  }
  *stored = Word(ip + at + checksumOffset);
  // Pseudo-header: source, destination, the 32-bit upper-layer length, zeros and the
  // next header value.
  UInt32 sum = AddWords(0, ip + 8, 32);
  sum += upperLength >> 16;
  sum += upperLength & 0xFFFFu;
  // The zero bytes add nothing, and the next header value is the low byte of the last word, so it
  // is added as is.
  sum += next;
  *expected = Finish(AddWords(sum, ip + at, upperLength), *stored);
  if (*expected == 0) {
    *expected = *stored;
  }
  return true;
}

UInt16 UChecksum::CalculateDDPChecksum(UInt16 seed, const UInt8* data, UInt16 length) {
  UInt16 sum = seed;
  for (UInt16 i = 0; i < length; ++i) {
    sum = UInt16(sum + data[i]);
    sum = UInt16((sum << 1) | (sum >> 15));
  }
  return sum == 0 ? 0xFFFF : sum;
}

UInt16 UChecksum::CalculateChecksum16(UInt16 stored, const UInt8* data, UInt16 length) {
  return Finish(AddWords(0, data, length), stored);
}

UInt16 UChecksum::CalculateChecksum16(UInt16 stored, const PseudoIPHeader* pseudo,
                                      const UInt8* data, UInt16 length) {
  // The pseudo-header's 12 bytes are an even count, so the data's words line up as if the two were
  // one buffer.
  UInt32 sum = AddWords(0, reinterpret_cast<const UInt8*>(pseudo), sizeof(PseudoIPHeader));
  return Finish(AddWords(sum, data, length), stored);
}

UInt32 UChecksum::CRC32(const UInt8* data, unsigned long length) {
  UInt32 crc = 0xFFFFFFFFu;
  for (unsigned long i = 0; i < length; ++i) {
    crc = (crc >> 8) ^ s_CRCTable[(crc ^ data[i]) & 0xFFu];
  }
  // The final complement completes the CRC; Swap32 then reverses its byte order.
  return MemUtil::Swap32(~crc);
}
