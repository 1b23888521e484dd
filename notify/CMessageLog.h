// Message logs: the record of one message, the abstract log every holder calls through,
// and the log kept in a fixed-size ring in memory.
//
// One record, big-endian, the same bytes in memory and in log files:
//   u32 'msg0', u32 fLength (bytes after these 8),
//   message block: u64 timestamp, u8 severity, u8 0, u16 short length (without NUL),
//   short text + NUL, long text + NUL.
// GetMessage hands out the message block and fLength.
#pragma once

#include "foundation/ArrayEx.h"
#include "foundation/RingBuffer.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/toolbox/MacTypes.h"

enum : UInt32 {
  kLogRecordType = 0x6D736730,  // 'msg0'
  msg_LogAdded = 0x4C416464,    // 'LAdd': the new message's index as the pointer value
  msg_LogCleared = 0x4C23436E,  // 'L#Cn': pointer to a long holding 0
};

constexpr UInt32 kLogRecordHeaderSize = 8;
constexpr UInt32 kLogMessageBlockSize = 12;
// Each text with its NUL fits a signed 16-bit length.
constexpr UInt32 kLogMaxTextLength = 32766;

// The 8-byte record header.
struct SLogRecord {
  UInt32 fType = kLogRecordType;
  UInt32 fLength = 0;

  void Encode(UInt8* out) const;
  static SLogRecord Decode(const UInt8* in);
};

// The 12-byte message block.
struct SLogMessageBlock {
  UInt64 fTimestamp = 0;
  UInt8 fSeverity = 0;
  UInt8 fReserved = 0;
  UInt16 fShortLength = 0;

  void Encode(UInt8* out) const;
  static SLogMessageBlock Decode(const UInt8* in);
};

// The texts of one message as it will be stored: lengths without NULs, cut so that the
// record's fLength is at most maxLength (the long text gives way first).
struct SLogTexts {
  const char* shortText;
  const char* longText;
  UInt32 shortLength;
  UInt32 longLength;

  SLogTexts(const char* shortText, const char* longText, UInt32 maxLength);
  UInt32 RecordLength() const { return kLogMessageBlockSize + shortLength + 1 + longLength + 1; }
  // Message block (with the current time), short text and NUL, long text and NUL.
  void EncodeBody(UInt8* out, UInt8 severity) const;
};

class CMessageLog : public LBroadcaster {
 public:
  CMessageLog() = default;
  ~CMessageLog() override;

  // Stores one message stamped with the current time and broadcasts 'LAdd'; never fails
  // toward the caller. A null long text is stored as an empty text.
  virtual void LogMessage(const char* shortText, const char* longText, UInt8 severity) = 0;
  // The message block of message index (0 = oldest) and its length, or null.
  virtual const void* GetMessage(long index, long& length) const = 0;
  virtual long GetMessageCount() const = 0;
  virtual void SaveToText(const FSSpec& spec) const;
  // Writes every message into a new log file at the given FSSpec; failures end the save silently.
  virtual void SaveToBinary(const FSSpec& spec) const;
  virtual void ClearAll() = 0;
};

class CMemoryMessageLog : public CMessageLog {
 public:
  explicit CMemoryMessageLog(unsigned long size);
  ~CMemoryMessageLog() override;

  void LogMessage(const char* shortText, const char* longText, UInt8 severity) override;
  const void* GetMessage(long index, long& length) const override;
  long GetMessageCount() const override;
  void ClearAll() override;
  // True when bytes contiguous bytes are free after dropping the oldest messages.
  virtual bool MakeSpace(long bytes);

 private:
  CRingBuffer mRing;
  CArrayEx mIndex;
};
