// The reader of the program's own packet file (versions 5, 6 and 7).
#pragma once

#include "packets/PacketFile.h"
#include "packets/files/CFilePacketBuffer.h"
#include "platform/files/Files.h"

class CSkelvarFileBuffer : public CFilePacketBuffer {
 public:
  // Files of more packets than this show a progress window while they are indexed.
  static constexpr UInt32 kProgressThreshold = 10000;

  CSkelvarFileBuffer(LFileStream* file, UInt8 mediaType, UInt32 cacheSize);
  ~CSkelvarFileBuffer() override;

  bool OpenFile() override;

  // By Finder type ('eDmP', 'DumP', 'DemP') or by a name ending in ".pkt" (any case).
  static bool IsSkelvarFile(const FSSpec& spec);
  // A packet file whose first byte marks another format.
  static bool IsMorvaneFile(const FSSpec& spec);
  // Not supported: false.
  static bool SavePacketsToDisk(const FSSpec& spec, const CPacketBuffer* buffer, bool append);

 protected:
  // Both answer false when the user cancelled or an alert refused the file.
  virtual bool LoadVersion7();
  virtual bool LoadVersion6();

 private:
  // Fills the flags and times every loader derives from a record and its data.
  void PrepareEntry(SFilePacketEntry& entry, SInt64 dataOffset, const UInt8* data, UInt32 n);
  // Where the records end: the header's length when the file is longer (an append cut
  // short), else the file's end, once the user agreed to read a file whose header claims
  // more. False when the user refused.
  bool RecordsEnd(const QuibFileHeader& inHeader, SInt64& outEnd);
  // Alert `item` of the file alerts with the file's name for ^0 and the numbers for ^1, ^2.
  void FileAlert(short item, long first = 0, long second = 0);
  // The same with ^1 and ^2 given as text.
  void FileAlertText(short item, ConstStr255Param one, ConstStr255Param two);
  bool mAlerted = false;
};
