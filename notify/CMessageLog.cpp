/*
 * Encodes log records in the big-endian layout shared by the memory ring and saved files, and
 * keeps a fixed-size log in memory. LogMessage sizes and trims the texts with SLogTexts and frees
 * room by dropping the oldest records through MakeSpace. It then writes header and body straight
 * into the ring and stores the ring offset in mIndex, whose order is message order. GetMessage and
 * SaveToBinary read back through that index, so mIndex and mRing must change together, as ClearAll
 * and MakeSpace do.
 */
#include "notify/CMessageLog.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <log4cpp/Category.hh>

#include "foundation/TimeStamp.h"
#include "foundation/ULog4Cpp.h"
#include "packets/BigEndian.h"
#include "platform/powerplant/LFile.h"
#include "shared2/mac/UFileUtils.h"

namespace {

log4cpp::Category& MessageLogCategory() { return log4cpp::Category::getInstance("CMessageLog"); }

}  // namespace

void SLogRecord::Encode(UInt8* out) const {
  BigEndian::Store32(out, fType);
  BigEndian::Store32(out + 4, fLength);
}

SLogRecord SLogRecord::Decode(const UInt8* in) {
  return SLogRecord{BigEndian::Load32(in), BigEndian::Load32(in + 4)};
}

void SLogMessageBlock::Encode(UInt8* out) const {
  BigEndian::Store64(out, fTimestamp);
  out[8] = fSeverity;
  out[9] = fReserved;
  BigEndian::Store16(out + 10, fShortLength);
}

SLogMessageBlock SLogMessageBlock::Decode(const UInt8* in) {
  SLogMessageBlock block;
  block.fTimestamp = BigEndian::Load64(in);
  block.fSeverity = in[8];
  block.fReserved = in[9];
  block.fShortLength = BigEndian::Load16(in + 10);
  return block;
}

SLogTexts::SLogTexts(const char* shortIn, const char* longIn, UInt32 maxLength)
    : shortText(shortIn), longText(longIn != nullptr ? longIn : "") {
  shortLength = UInt32(std::min<size_t>(std::strlen(shortText), kLogMaxTextLength));
  longLength = UInt32(std::min<size_t>(std::strlen(longText), kLogMaxTextLength));
  // The long text gives way first; the short text keeps at least nothing.
  const UInt32 fixed = kLogMessageBlockSize + 2;
  // fixed counts the message block and the two NULs. Example with maxLength 30, a 10-byte short
  // text and a 20-byte long text: 14 + 10 + 20 = 44 exceeds 30, room is 16, the short text keeps
  // 10 and the long text min(20, 6) = 6.
  if (fixed + shortLength + longLength > maxLength) {
    // When maxLength cannot hold even the fixed part, room is 0 and both texts become empty; room
    // - shortLength cannot wrap because shortLength was just limited to room.
    const UInt32 room = maxLength > fixed ? maxLength - fixed : 0;
    shortLength = std::min(shortLength, room);
    longLength = std::min(longLength, room - shortLength);
  }
}

void SLogTexts::EncodeBody(UInt8* out, UInt8 severity) const {
  SLogMessageBlock block;
  // The timestamp is taken when the body is encoded, not when the caller built the texts.
  block.fTimestamp = CTimeStamp::GetTimeStamp();
  block.fSeverity = severity;
  block.fShortLength = UInt16(shortLength);
  block.Encode(out);
  // At debug level the 8 timestamp bytes are logged as 16 hex digits; hex holds those digits and
  // the NUL.
  if (MessageLogCategory().isDebugEnabled()) {
    char hex[17];
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02X", out[i]);
    MessageLogCategory().debug(std::string(" theMessageBlock.fTimestamp=") + hex);
  }
  UInt8* p = out + kLogMessageBlockSize;
  std::memcpy(p, shortText, shortLength);
  p[shortLength] = 0;
  p += shortLength + 1;
  std::memcpy(p, longText, longLength);
  p[longLength] = 0;
}

CMessageLog::~CMessageLog() = default;

void CMessageLog::SaveToText(const FSSpec&) const {}

void CMessageLog::SaveToBinary(const FSSpec& spec) const {
  // The whole log is built in memory and replaces the file only when it is on the disk.
  std::vector<UInt8> bytes = {1, 0, 0, 0};
  // Messages are read back through the virtual accessors, so any CMessageLog subclass saves the
  // same way; an entry with no data or a non-positive length is left out.
  for (long i = 0; i < GetMessageCount(); ++i) {
    long length = 0;
    const void* message = GetMessage(i, length);
    if (message == nullptr || length <= 0) {
      continue;
    }
    UInt8 head[kLogRecordHeaderSize];
    SLogRecord{kLogRecordType, UInt32(length)}.Encode(head);
    bytes.insert(bytes.end(), head, head + sizeof head);
    const auto* body = static_cast<const UInt8*>(message);
    bytes.insert(bytes.end(), body, body + length);
  }
  const OSErr err = FSpSaveFileSafely(&spec, FOUR_CHAR_CODE("zkSV"), FOUR_CHAR_CODE("LogF"),
                                      bytes.data(), long(bytes.size()));
  // A failed save is only logged; the caller is not told.
  if (err != noErr) {
    MessageLogCategory().error("message log: the log could not be saved (error " + std::to_string(err) + ")");
  }
}

CMemoryMessageLog::CMemoryMessageLog(unsigned long size)
    : mRing(SInt32(size), 0), mIndex(4, nullptr, false) {}

CMemoryMessageLog::~CMemoryMessageLog() = default;

void CMemoryMessageLog::LogMessage(const char* shortText, const char* longText, UInt8 severity) {
  if (shortText == nullptr) {
    SignalText_("!(inShortDesc != 0)");
    return;
  }
  try {
    // With a maxLength of 0xFFFFFFFF only the per-text cap trims. For example, 10 and 20 bytes of
    // text give a record length of 44 and, with the header, a ring write of 52 bytes.
    const SLogTexts texts(shortText, longText, 0xFFFFFFFFu);
    const UInt32 length = texts.RecordLength();
    const SInt32 total = SInt32(length + kLogRecordHeaderSize);
    // MakeSpace runs only when the contiguous run after the write point is too short; if dropping
    // old messages cannot make room, the message is abandoned.
    if (mRing.GetContiguousFreeSpace() < total && !MakeSpace(total)) {
      ThrowCode_(FOUR_CHAR_CODE("asrt"));
    }
    const SInt32 offset = mRing.WriteData(nullptr, total);
    if (offset == -1) {
      SignalText_("!(offset != -1)");
      ThrowCode_(FOUR_CHAR_CODE("asrt"));
    }
    auto* record = static_cast<UInt8*>(mRing.GetDataPtr(offset));
    SLogRecord{kLogRecordType, length}.Encode(record);
    texts.EncodeBody(record + kLogRecordHeaderSize, severity);
    const UInt32 item = UInt32(offset);
    // The ring offset becomes the index item, and the position returned for it is what the 'LAdd'
    // broadcast carries as its pointer value.
    const SInt32 index = mIndex.InsertItems(1, 0x7FFFFFFF, &item, 4);
    BroadcastMessage(msg_LogAdded, reinterpret_cast<void*>(intptr_t(index)));
  } catch (const std::exception&) {
    MessageLogCategory().error("Failed to write log message!");
  }
}

const void* CMemoryMessageLog::GetMessage(long index, long& length) const {
  UInt32 offset = 0;
  if (!mIndex.GetItem(SInt32(index), &offset)) {
    length = 0;
    return nullptr;
  }
  const auto* record = static_cast<const UInt8*>(mRing.GetDataPtr(SInt32(offset)));
  length = long(SLogRecord::Decode(record).fLength);
  return record + kLogRecordHeaderSize;
}

long CMemoryMessageLog::GetMessageCount() const { return long(mIndex.GetCount()); }

void CMemoryMessageLog::ClearAll() {
  mIndex.RemoveAllItems();
  mRing.Reset();
  long zero = 0;
  BroadcastMessage(msg_LogCleared, &zero);
}

bool CMemoryMessageLog::MakeSpace(long bytes) {
  UInt32 count = 0;
  // Stop when every indexed message has gone: there is nothing more to read.
  while (bytes > mRing.GetContiguousFreeSpace() && count < mIndex.GetCount()) {
    SInt32 size = kLogRecordHeaderSize;
    const void* head = mRing.ReadData(size);
    if (head == nullptr || size != SInt32(kLogRecordHeaderSize)) {
      break;
    }
    const SLogRecord record = SLogRecord::Decode(static_cast<const UInt8*>(head));
    SInt32 readSize = SInt32(record.fLength);
    mRing.ReadData(readSize);
    // A short body read is signalled, but the record is still counted so that index and ring stay
    // in step.
    if (readSize != SInt32(record.fLength)) {
      SignalText_("!(readSize == recordHeader->fLength)");
    }
    ++count;
  }
  if (count != 0) {
    mIndex.RemoveItems(count, 0);
  }
  if (mIndex.GetCount() == 0) {
    // All gone: the whole ring is free again, not only the run after the read point.
    mRing.Reset();
  }
  return bytes <= mRing.GetContiguousFreeSpace();
}
