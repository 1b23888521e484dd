/*
 * Reads and writes the 50-byte packet file header field by field at fixed offsets, storing each
 * multi-byte number big-endian whatever the host order. Read and Write use the same offsets, so a
 * header written and read back is unchanged, the reserved fields included.
 */
#include "packets/PacketFile.h"

#include <cstring>

#include "packets/BigEndian.h"

QuibFileHeader QuibFileHeader::Read(std::span<const UInt8> bytes) {
  QuibFileHeader h;
  // A span shorter than kSize gives a header with every field zero, the version included, and
  // nothing is read.
  if (bytes.size() < kSize) {
    return h;
  }
  const UInt8* p = bytes.data();
  h.fVersion = p[0];
  h.fStatus = p[1];
  h.fFileLength = BigEndian::Load32(p + 2);
  h.fPacketCount = BigEndian::Load32(p + 6);
  h.fDate = BigEndian::Load32(p + 10);
  h.fFirstPacketTime = BigEndian::Load32(p + 14);
  h.fLastPacketTime = BigEndian::Load32(p + 18);
  h.fReserved1 = BigEndian::Load32(p + 22);
  h.fReserved2 = BigEndian::Load32(p + 26);
  h.fReserved3 = BigEndian::Load32(p + 30);
  h.fReserved4 = BigEndian::Load32(p + 34);
  // fReserved5 is copied as raw bytes with no byte-order change.
  std::memcpy(h.fReserved5, p + 38, 8);
  h.fReserved6 = BigEndian::Load16(p + 46);
  h.fReserved7 = BigEndian::Load16(p + 48);
  return h;
}

// The span's fixed extent ties the buffer to exactly kSize bytes, and offsets 0 to 49 fill it with
// no gap.
void QuibFileHeader::Write(std::span<UInt8, kSize> out) const {
  UInt8* p = out.data();
  p[0] = fVersion;
  p[1] = fStatus;
  BigEndian::Store32(p + 2, fFileLength);
  BigEndian::Store32(p + 6, fPacketCount);
  BigEndian::Store32(p + 10, fDate);
  BigEndian::Store32(p + 14, fFirstPacketTime);
  BigEndian::Store32(p + 18, fLastPacketTime);
  BigEndian::Store32(p + 22, fReserved1);
  BigEndian::Store32(p + 26, fReserved2);
  BigEndian::Store32(p + 30, fReserved3);
  BigEndian::Store32(p + 34, fReserved4);
  std::memcpy(p + 38, fReserved5, 8);
  BigEndian::Store16(p + 46, fReserved6);
  BigEndian::Store16(p + 48, fReserved7);
}
