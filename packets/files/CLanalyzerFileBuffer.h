// The reader of LANalyzer capture files (little-endian records).
#pragma once

#include "packets/files/CFilePacketBuffer.h"
#include "platform/files/Files.h"

// The fields of the summary record the reader uses.
struct LASummaryRecord {
  UInt8 fDay = 0;
  UInt8 fMonth = 0;
  UInt16 fYear = 0;
};

// The fields of the subfile record the reader uses.
struct LASubfileRecord {
  UInt32 fPacketCount = 0;
};

class CLanalyzerFileBuffer : public CFilePacketBuffer {
 public:
  CLanalyzerFileBuffer(LFileStream* file, UInt8 mediaType, UInt32 cacheSize);
  ~CLanalyzerFileBuffer() override;

  bool OpenFile() override;

  // A name ending in ".tr1" (letters in any case).
  static bool IsLanalyzerFile(const FSSpec& spec);
  // True when both records were found.
  bool GetSummaryAndSubfile(LASummaryRecord& outSummary, LASubfileRecord& outSubfile);
};
