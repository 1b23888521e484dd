// The reader of DOS Sniffer capture files (little-endian records after a 17-byte file
// header).
#pragma once

#include "packets/files/CFilePacketBuffer.h"
#include "platform/files/Files.h"

class LStream;

// The version record's body as it is in the file (18 bytes).
struct NGVersRecord {
  UInt16 fMajor = 0;
  UInt16 fMinor = 0;
  UInt16 fTime = 0;  // capture start, DOS time
  UInt16 fDate = 0;  // DOS date
  UInt8 fType = 0;
  UInt8 fNetwork = 0;  // 0 Token Ring, 1 Ethernet
  UInt8 fFormat = 0;
  UInt8 fTimeUnit = 0;
  UInt8 fRest[6] = {};
};

class CSnifferFileBuffer : public CFilePacketBuffer {
 public:
  CSnifferFileBuffer(LFileStream* file, UInt8 mediaType, UInt32 cacheSize);
  ~CSnifferFileBuffer() override;

  bool OpenFile() override;

  // A name ending in ".enc" (any case).
  static bool IsSnifferFile(const FSSpec& spec);
  // Finds the version record; false when the records end or the file does first.
  static bool GetSnifferVersion(LStream* stream, NGVersRecord& outRecord);
  // Microseconds per time tick for the version record's unit byte.
  static double TimeUnit(UInt8 unit);
  // Not supported: false.
  static bool SavePacketsToDisk(const FSSpec& spec, const CPacketBuffer* buffer, bool append);
};
