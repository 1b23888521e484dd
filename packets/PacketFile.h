// The program's own packet file: a 50-byte header (big-endian) followed by the packet
// records. Version 7 records are a QuibPacket7 and its stored bytes padded to an even
// length; versions 5 and 6 (read only) have a 26-byte record header.
#pragma once

#include <span>

#include "packets/CPacket.h"
#include "packets/CPacketBuffer.h"
#include "platform/toolbox/MacTypes.h"

// Finder type and creator of the files the program writes, and the other types it takes
// for packet files.
constexpr OSType kPacketFileCreator = 'zkSV';
constexpr OSType kPacketFileType = 'eDmP';
constexpr OSType kPacketFileTypeOld1 = 'DumP';
constexpr OSType kPacketFileTypeOld2 = 'DemP';

constexpr UInt8 kPacketFileVersion = 7;
// The header holds the file's length in 32 bits: no packet file may be longer.
constexpr SInt64 kMaxPacketFileLength = 0xFFFFFFFF;
// A first byte with this bit set marks a file of another format.
constexpr UInt8 kPacketFileForeignBit = 0x80;

struct QuibFileHeader {
  static constexpr UInt32 kSize = 50;

  UInt8 fVersion = 0;
  UInt8 fStatus = 0;
  UInt32 fFileLength = 0;
  UInt32 fPacketCount = 0;
  UInt32 fDate = 0;             // seconds since 1904 when the file was last written
  UInt32 fFirstPacketTime = 0;  // seconds since 1904
  UInt32 fLastPacketTime = 0;
  UInt32 fReserved1 = 0;
  UInt32 fReserved2 = 0;
  UInt32 fReserved3 = 0;
  UInt32 fReserved4 = 0;
  UInt8 fReserved5[8] = {};
  UInt16 fReserved6 = 0;
  UInt16 fReserved7 = 0;

  // The header from at least kSize bytes.
  static QuibFileHeader Read(std::span<const UInt8> bytes);
  // Writes exactly kSize bytes.
  void Write(std::span<UInt8, kSize> out) const;
};

// Version 5 and 6 record header.
constexpr UInt32 kQuibPacket6Size = 26;

// One packet of a file buffer's index: offset of the first data byte in the file, then
// the record as the reader prepared it.
struct SFilePacketEntry {
  SPacketMetaData fMetaData;
  QuibPacket7 fPacket;
};
static_assert(sizeof(SFilePacketEntry) == 24);

// Bytes a stored packet of n data bytes takes after its record header.
inline UInt32 PaddedLength(UInt32 n) { return n + (n & 1); }
