/*
 * Reads the program's own packet files into an index of entries, one per record, without copying
 * the packet data. OpenFile opens the stream and reads the version from the first byte, then hands
 * version 7 to LoadVersion7 and versions 5 and 6 to LoadVersion6. Each loader walks the records
 * through the file cache, may first ask RecordsEnd where the records stop, and fills each entry
 * through PrepareEntry. The loaders set mAlerted before every alert they raise, directly or
 * through FileAlertText. Their catch blocks read it so that a failure already reported is not
 * reported again as damage.
 */
#include "packets/files/CSkelvarFileBuffer.h"

#include <algorithm>
#include <cstring>

#include "foundation/StringUtils.h"
#include "foundation/TimeStamp.h"
#include "foundation/UFileAlerts.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "foundation/UStringUtils.h"
#include "packets/BigEndian.h"
#include "packets/Tkyr.h"
#include "packets/files/ForeignFileSupport.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LFileStream.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/DateTimeUtils.h"
#include "platform/toolbox/TextUtils.h"

namespace {

constexpr short kNoticeList = 130;
// Texts about damaged and odd packet files, with the file's name.
constexpr short kFileAlertList = 2010;
// Items are 1-based indices into kFileAlertList. When the list lacks an item, FileAlertText uses
// its own table, where items 5 and 6 both get the plain "cannot be read" text.
enum : short {
  kFileUnreadable = 1,  // ^1: why, in words
  kFileEmpty = 2,
  kFileTail = 3,        // ^1: bytes, ^2: packets counted
  kFileEmptyRecords = 4, // ^1: records
  kFileShort = 5,        // ^1: bytes in the file, ^2: bytes of the header
  kFileDamaged = 6
};
constexpr short kOKCancelAlert = 10001;
constexpr UInt32 kProgressTicks = 6;

// The caption of the old-format progress window.
void IndexingCaption(Str255 out) {
  static const char kText[] = "Indexing File...";
  // A Pascal string is a length byte followed by the characters, without the C string's closing
  // null, hence sizeof minus one.
  out[0] = UInt8(sizeof kText - 1);
  std::memcpy(out + 1, kText, sizeof kText - 1);
}

}  // namespace

CSkelvarFileBuffer::CSkelvarFileBuffer(LFileStream* file, UInt8 mediaType, UInt32 cacheSize)
    : CFilePacketBuffer(file, mediaType, kReadPermission, cacheSize) {}

CSkelvarFileBuffer::~CSkelvarFileBuffer() = default;

// The Finder type decides first. When it does not match, or the info cannot be read, the name
// alone decides, with the dot matched exactly and "pkt" in any case.
bool CSkelvarFileBuffer::IsSkelvarFile(const FSSpec& spec) {
  FInfo info{};
  if (FSpGetFInfo(&spec, &info) == noErr &&
      (info.fdType == kPacketFileType || info.fdType == kPacketFileTypeOld1 ||
       info.fdType == kPacketFileTypeOld2)) {
    return true;
  }
  return ForeignFile::NameEndsWith(spec, ".pkt");
}

bool CSkelvarFileBuffer::IsMorvaneFile(const FSSpec& spec) {
  if (!IsSkelvarFile(spec)) {
    return false;
  }
  // Reads the data fork directly and closes it before the result is judged. Any open or read error
  // answers false.
  SInt16 refNum = -1;
  if (FSpOpenDF(&spec, fsRdPerm, &refNum) != noErr) {
    return false;
  }
  UInt8 bytes[QuibFileHeader::kSize] = {};
  long count = sizeof bytes;
  const OSErr err = FSRead(refNum, &count, bytes);
  FSClose(refNum);
  return err == noErr && (bytes[0] & kPacketFileForeignBit) != 0;
}

bool CSkelvarFileBuffer::SavePacketsToDisk(const FSSpec&, const CPacketBuffer*, bool) { return false; }

// Only turns both numbers into text; the rest is left to FileAlertText.
void CSkelvarFileBuffer::FileAlert(short item, long first, long second) {
  Str255 one;
  Str255 two;
  NumToString(first, one);
  NumToString(second, two);
  FileAlertText(item, one, two);
}

void CSkelvarFileBuffer::FileAlertText(short item, ConstStr255Param one, ConstStr255Param two) {
  FSSpec spec{};
  mFile->GetSpecifier(spec);
  Str255 text;
  // An empty string means the list or the item could not be had.
  GetIndString(text, kFileAlertList, item);
  if (text[0] == 0) {
    // Without the application's texts: a plain one of our own.
    static const char* const kFallback[] = {
        "The packet file \"^0\" cannot be read.",
        "The packet file \"^0\" could not be opened for reading (^1).",
        "The packet file \"^0\" is empty.",
        "The packet file \"^0\" holds ^1 bytes after its ^2 counted packets.",
        "The packet file \"^0\" holds ^1 damaged records; they are left out.",
    };
    // Items 1 to 4 pick their own fallback text. Any other item, such as kFileShort (5) or
    // kFileDamaged (6), takes entry 0.
    const char* fallback = kFallback[item >= 1 && item <= 4 ? item : 0];
    text[0] = UInt8(std::strlen(fallback));
    std::memcpy(text + 1, fallback, text[0]);
  }
  // ^0 stays for the file's own name, put in whole: the alert shortens a long one.
  static const unsigned char kNameMarker[] = "\x02^0";
  // ^0 is replaced by itself so that it survives, while ^1 and ^2 take one and two.
  ParamString(text, kNameMarker, one, two, nullptr, sizeof text);
  const std::string named =
      InsertName(std::string(reinterpret_cast<const char*>(text + 1), text[0]), "^0", FSpGetDiskName(&spec));
  // Fitted to the 255 bytes a Pascal string message can hold.
  const std::string fitted = FitQuotedNames(named, 255);
  // The log keeps the name whole where the alert has it shortened.
  if (fitted != named)
    log4cpp::Category::getInstance("CSkelvarFileBuffer").info(NameForDisplay(TextToUTF8(named)));
  Str255 message;
  StdStringToPascal(fitted, message);
  // Set before the alert, so the catch block of a loader that fails afterwards does not add a
  // damage alert of its own.
  mAlerted = true;
  UReporter::Alert(kOneButtonAlert, message, 128, -1);
}

bool CSkelvarFileBuffer::OpenFile() {
  // Reset on each open, so an alert from an earlier file does not silence this one's.
  mAlerted = false;
  try {
    try {
      // Open errors are reported here with their reason. They never reach the outer catch, which
      // returns false without any alert.
      OpenForReading();
    } catch (const LException& e) {
      Str255 reason;
      CopyCStringToPascal(UFileAlerts::Reason(OSErr(e.GetErrorCode())).c_str(), reason);
      const Str255 none = {0};
      FileAlertText(kFileUnreadable, reason, none);
      return false;
    }
    // Its header's length has wrapped and its offsets cannot be held: refused whole.
    if (RefusedAsTooLong()) {
      mAlerted = true;
      return false;
    }
    if (mFileLength == 0) {
      FileAlert(kFileEmpty);
      return false;
    }
    // Null means not even one byte could be had although the length is non-zero. The throw ends in
    // the outer catch.
    const UInt8* first = GetFileBytePtr(0, 1);
    if (first == nullptr) {
      ULog4Cpp::ThrowNull("curPtr", __func__, UDebugging::FileName(__FILE__), __LINE__);
    }
    const UInt8 version = *first;
    // A set foreign bit, the same test IsMorvaneFile makes, marks another format. It is reported
    // from the notice list rather than the alert list.
    if ((version & kPacketFileForeignBit) != 0) {
      Alert(kOneButtonAlert, kNoticeList, 1);
      return false;
    }
    if (version != 5 && version != 6 && version != 7) {
      Alert(kOneButtonAlert, kAlertList, 2);
      return false;
    }
    // Version 5 goes to LoadVersion6 as well.
    return version == 7 ? LoadVersion7() : LoadVersion6();
  } catch (...) {
    return false;
  }
}

// Expects entry.fPacket to already hold the record's lengths, flags, status and time stamp. It
// adds the tierkey, the sliced status, the buffer's start and stop times and the metadata. The
// tierkey sees at most 0xFFFF bytes of data.
void CSkelvarFileBuffer::PrepareEntry(SFilePacketEntry& entry, SInt64 dataOffset, const UInt8* data,
                                      UInt32 n) {
  QuibPacket7& r = entry.fPacket;
  r.fTierkey = UTierkeyUtils::GetPacketTierkey(mMediaType, mPhysMedium, data, UInt16(std::min<UInt32>(n, 0xFFFF)));
  // A slice as long as the packet, or longer, is no slice: packet 60 with slice 60 becomes slice 0
  // with no sliced status.
  if (UInt16(r.fSliceLength) >= UInt16(r.fPacketLength)) {
    r.fSliceLength = 0;
  }
  if (UInt16(r.fSliceLength) != 0) {
    r.fStatus |= kPacketStatus_Sliced;
  }
  const UInt64 time = r.fTimeStamp;
  // The first entry prepared fixes the start time. Each entry moves the stop time, so it ends at
  // the last record's time.
  if (mStartTime == kTimeNotSet) {
    mStartTime = time;
  }
  mStopTime = time;
  // The offset is where the packet data start, cut to 32 bits.
  entry.fMetaData.fOffset = UInt32(dataOffset);
  entry.fMetaData.fFilterID = 0;
  entry.fMetaData.fPluginID = kPacketPluginIDInvalid;
  if (mMediaType == kMediaType_Ethernet) {
    // Bytes 12 and 13 are the type-or-length field. A value of 1500 or less is a length and marks
    // an LLC frame: 0x05DC sets the flag, while 0x0800 clears it. Shorter data leave the flag as
    // the record had it.
    if (n >= 14) {
      if (BigEndian::Load16(data + 12) <= 1500) {
        r.fFlags |= kPacketFlag_LLC;
      } else {
        r.fFlags &= UInt8(~kPacketFlag_LLC);
      }
    }
    const UInt16 length = r.fPacketLength;
    // Judged on the packet length, not on the bytes captured: 63 is a runt, 1519 is oversize, and
    // 64 to 1518 is neither.
    if (length < 64) {
      r.fFlags |= kPacketFlag_Runt;
    } else if (length > 1518) {
      r.fFlags |= kPacketFlag_Oversize;
    }
  } else if (mMediaType == kMediaType_TokenRing) {
    // Needs more than 8 bytes of data. Bit 0x80 of byte 8 sets the route-info flag, and a clear
    // bit leaves the record's flag as it was.
    if (n > 8 && (data[8] & 0x80) != 0) {
      r.fFlags |= kPacketFlag_RouteInfo;
    }
  }
}

// There are three cases. A valid header length shorter than the file becomes the end. A header
// length equal to the file's length is the plain case. Any other length, such as 0 or one beyond
// the file, asks the user, and OK reads on to the file's end.
bool CSkelvarFileBuffer::RecordsEnd(const QuibFileHeader& inHeader, SInt64& outEnd) {
  outEnd = mFileLength;
  if (inHeader.fFileLength >= QuibFileHeader::kSize && SInt64(inHeader.fFileLength) < mFileLength) {
    // Bytes past the header's length are records of an append that was cut short: the
    // header is written only once they are complete, so they are not counted.
    outEnd = SInt64(inHeader.fFileLength);
    return true;
  }
  if (SInt64(inHeader.fFileLength) != mFileLength) {
    // Stays set if the user cancels, so no later alert repeats the refusal. It is cleared on OK so
    // that damage found afterwards is still reported.
    mAlerted = true;
    if (Alert(kOKCancelAlert, kAlertList, 18) == UReporter::kCancel) {
      return false;
    }
    mAlerted = false;
  }
  return true;
}

// Walks the records from the end of the header towards the records' end. It stops early at the
// header's count, at a record that does not fit, or at a failed read. Afterwards it reports a
// short count, a tail or empty records, and keeps only the entries it filled.
bool CSkelvarFileBuffer::LoadVersion7() {
  try {
    const UInt8* bytes = GetFileBytePtr(0, QuibFileHeader::kSize);
    if (bytes == nullptr) {
      FileAlert(kFileShort, long(std::min<SInt64>(mFileLength, 0x7FFFFFFF)), long(QuibFileHeader::kSize));
      return false;
    }
    const QuibFileHeader header = QuibFileHeader::Read({bytes, QuibFileHeader::kSize});
    // The count comes from the file: no more entries than its length can hold.
    const size_t expected = std::min<size_t>(header.fPacketCount, MaxEntries(QuibFileHeader::kSize, 16));
    try {
      // Entries are made up front and filled by index. AppendEntry grows the index only when the
      // records outnumber this estimate.
      mIndex.assign(expected, SFilePacketEntry{});
    } catch (const std::bad_alloc&) {
      mAlerted = true;
      Alert(kOneButtonAlert, kAlertList, 4);
      return false;
    }
    SInt64 end = mFileLength;
    if (!RecordsEnd(header, end)) {
      return false;
    }
    // The progress window is shown only for more than kProgressThreshold packets.
    StIndexProgress progress(expected > kProgressThreshold, kCaptionList, 5, 0, UInt32(expected),
                             kProgressTicks);

    SInt64 p = QuibFileHeader::kSize;
    size_t i = 0;
    UInt32 records = 0;     // as the header counts them, those of length 0 included
    UInt32 emptyRecords = 0;
    // Records past the header's count are those of a save that did not finish.
    while (p < end && records < header.fPacketCount) {
      if (i == mIndex.size() && !AppendEntry()) {
        mAlerted = true;
        Alert(kOneButtonAlert, kAlertList, 4);
        return false;
      }
      // The fixed part of the record is read first to learn the data length n. The whole record is
      // then read at full size, but only when it ends within end.
      const UInt8* at = GetFileBytePtr(p, sizeof(QuibPacket7));
      if (at == nullptr) {
        break;
      }
      QuibPacket7 record;
      std::memcpy(&record, at, sizeof record);
      // A non-zero slice length is the number of bytes stored: packet 1514 with slice 128 stores
      // 128 bytes.
      const UInt32 n = UInt16(record.fSliceLength) != 0 ? UInt16(record.fSliceLength)
                                                         : UInt16(record.fPacketLength);
      at = p + SInt64(sizeof(QuibPacket7) + n) <= end ? GetFileBytePtr(p, sizeof(QuibPacket7) + n)
                                                      : nullptr;
      if (at == nullptr) {
        break;
      }
      ++records;
      if (n == 0) {
        // No packet is empty: the record is damage and is left out.
        ++emptyRecords;
        // An empty record takes no padding, so only its fixed part is skipped.
        p += sizeof(QuibPacket7);
        continue;
      }
      const UInt8* data = at + sizeof(QuibPacket7);
      SFilePacketEntry& entry = mIndex[i];
      entry.fPacket = record;
      PrepareEntry(entry, p + SInt64(sizeof(QuibPacket7)), data, n);
      ++i;
      progress.Update(UInt32(i));
      // The next record starts after the data, padded by PaddedLength.
      p += sizeof(QuibPacket7) + PaddedLength(n);
    }
    // A short count takes precedence: the tail alert stays off even when bytes remain.
    if (records < header.fPacketCount) {
      mAlerted = true;
      Alert(kOneButtonAlert, kAlertList, 19);
    } else if (p < mFileLength) {
      FileAlert(kFileTail, long(std::min<SInt64>(mFileLength - p, 0x7FFFFFFF)),
                long(header.fPacketCount));
    }
    if (emptyRecords > 0) {
      FileAlert(kFileEmptyRecords, long(emptyRecords));
    }
    // Drops the entries made up front that no record filled; empty records never took one.
    mIndex.resize(i);
    // Clamped to what SInt32 holds.
    mPacketCount = SInt32(std::min<size_t>(i, 0x7FFFFFFF));
    return true;
  } catch (...) {
    // Only an unexplained failure becomes the damage alert; the others were already shown.
    if (!mAlerted) {
      FileAlert(kFileDamaged);
    }
    return false;
  }
}

// Unlike version 7, the walk has no count limit and no case for empty records. It reads every
// record that fits before end and appends one entry per record. It alerts when that number differs
// from the header's count, whether fewer or more.
bool CSkelvarFileBuffer::LoadVersion6() {
  try {
    const UInt8* bytes = GetFileBytePtr(0, QuibFileHeader::kSize);
    if (bytes == nullptr) {
      FileAlert(kFileShort, long(std::min<SInt64>(mFileLength, 0x7FFFFFFF)), long(QuibFileHeader::kSize));
      return false;
    }
    const QuibFileHeader header = QuibFileHeader::Read({bytes, QuibFileHeader::kSize});
    const size_t expected = std::min<size_t>(header.fPacketCount, MaxEntries(QuibFileHeader::kSize, kQuibPacket6Size));
    mIndex.clear();
    try {
      // Only reserves room; entries are appended as the records are read.
      mIndex.reserve(expected);
    } catch (const std::bad_alloc&) {
      mAlerted = true;
      Alert(kOneButtonAlert, kAlertList, 4);
      return false;
    }
    SInt64 end = mFileLength;
    if (!RecordsEnd(header, end)) {
      return false;
    }
    // The header's date, in seconds, is cut back to that day's midnight, and each record's time
    // counts from it.
    DateTimeRec date{};
    SecondsToDate(header.fDate, &date);
    date.hour = date.minute = date.second = 0;
    UInt32 midnight = 0;
    DateToSeconds(&date, &midnight);
    const UInt64 dayStart = CTimeStamp::SysTimeToTimeStamp(midnight);

    Str255 caption;
    IndexingCaption(caption);
    StIndexProgress progress(expected > kProgressThreshold, caption, 0, UInt32(expected),
                             kProgressTicks);
    SInt64 p = QuibFileHeader::kSize;
    while (p < end) {
      const UInt8* at = GetFileBytePtr(p, kQuibPacket6Size);
      if (at == nullptr) {
        break;
      }
      // The fixed part is big-endian: packet length at 0, slice length at 2, flags at 4, status at
      // 5 and time at 6.
      const UInt16 packetLength = BigEndian::Load16(at);
      const UInt16 sliceLength = BigEndian::Load16(at + 2);
      const UInt32 n = sliceLength != 0 ? sliceLength : packetLength;
      at = p + SInt64(kQuibPacket6Size + n) <= end ? GetFileBytePtr(p, kQuibPacket6Size + n) : nullptr;
      if (at == nullptr) {
        break;
      }
      if (!AppendEntry()) {
        mAlerted = true;
        Alert(kOneButtonAlert, kAlertList, 4);
        return false;
      }
      SFilePacketEntry& entry = mIndex.back();
      QuibPacket7& r = entry.fPacket;
      r.fPacketLength = packetLength;
      r.fSliceLength = sliceLength;
      r.fFlags = at[4];
      r.fStatus = at[5];
      // The 32-bit time is multiplied by 1000 and added to the day's start: 5,000 lands 5,000,000
      // past dayStart.
      r.fTimeStamp = UInt64(BigEndian::Load32(at + 6)) * 1000 + dayStart;
      const UInt8* data = at + kQuibPacket6Size;
      PrepareEntry(entry, p + kQuibPacket6Size, data, n);
      progress.Update(UInt32(mIndex.size()));
      p += kQuibPacket6Size + PaddedLength(n);
    }
    // More records than counted raise this alert as well as fewer.
    if (mIndex.size() != header.fPacketCount) {
      mAlerted = true;
      Alert(kOneButtonAlert, kAlertList, 19);
    } else if (p < mFileLength) {
      FileAlert(kFileTail, long(std::min<SInt64>(mFileLength - p, 0x7FFFFFFF)),
                long(header.fPacketCount));
    }
    mPacketCount = SInt32(std::min<size_t>(mIndex.size(), 0x7FFFFFFF));
    return true;
  } catch (...) {
    if (!mAlerted) {
      FileAlert(kFileDamaged);
    }
    return false;
  }
}
