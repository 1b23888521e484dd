// The reader of tcpdump capture files (any of the four magic numbers).
#pragma once

#include "packets/files/CFilePacketBuffer.h"
#include "platform/files/Files.h"

class CTCPDumpFileBuffer : public CFilePacketBuffer {
 public:
  CTCPDumpFileBuffer(LFileStream* file, UInt8 mediaType, UInt32 cacheSize);
  ~CTCPDumpFileBuffer() override;

  bool OpenFile() override;

  // A name ending in ".dmp" (any case).
  static bool IsTCPDumpFile(const FSSpec& spec);
};
