/*
 * Reads LANalyzer captures, which are a chain of records, each led by a 4-byte header holding a
 * 16-bit type and a 16-bit body length, both little-endian. OpenFile first calls
 * GetSummaryAndSubfile to find the capture date and the packet count. It then walks the chain
 * again from the start, filling entries made up front until that count is reached or the chain
 * breaks. Packets are always taken as Ethernet.
 */
#include "packets/files/CLanalyzerFileBuffer.h"

#include <algorithm>

#include "foundation/ULog4Cpp.h"
#include "packets/Tkyr.h"
#include "packets/files/ForeignFileSupport.h"
#include "platform/powerplant/LFileStream.h"
#include "platform/toolbox/DateTimeUtils.h"

using ForeignFile::Load16LE;
using ForeignFile::Load32LE;

namespace {

constexpr UInt32 kLanalyzerRecordHeaderSize = 4;
constexpr UInt32 kSummarySize = 210;
constexpr UInt32 kSubfileSize = 6;
constexpr UInt32 kPacketHeaderSize = 32;
enum : UInt16 { kTypeSummary = 0x1002, kTypeSubfile = 0x1003, kTypePacket = 0x1005 };

}  // namespace

CLanalyzerFileBuffer::CLanalyzerFileBuffer(LFileStream* file, UInt8 mediaType, UInt32 cacheSize)
    : CFilePacketBuffer(file, mediaType, kReadPermission, cacheSize) {}

CLanalyzerFileBuffer::~CLanalyzerFileBuffer() = default;

bool CLanalyzerFileBuffer::IsLanalyzerFile(const FSSpec& spec) { return ForeignFile::NameEndsWith(spec, ".tr1"); }

// Stops as soon as both records are found, and passes over a record whose body cannot be read
// whole. A second summary met before the subfile replaces the first, under a soft assertion.
bool CLanalyzerFileBuffer::GetSummaryAndSubfile(LASummaryRecord& outSummary, LASubfileRecord& outSubfile) {
  bool foundSummary = false;
  bool foundSubfile = false;
  SInt64 offset = 0;
  while (offset < mFileLength && !(foundSummary && foundSubfile)) {
    const UInt8* header = GetFileBytePtr(offset, kLanalyzerRecordHeaderSize);
    if (header == nullptr) {
      break;
    }
    const UInt16 type = Load16LE(header);
    const SInt64 body = offset + kLanalyzerRecordHeaderSize;
    if (type == kTypeSummary) {
      if (const UInt8* p = GetFileBytePtr(body, kSummarySize)) {
        SoftAssert_(foundSummary == false);
        outSummary.fDay = p[0];
        outSummary.fMonth = p[1];
        outSummary.fYear = Load16LE(p + 2);
        foundSummary = true;
      }
    } else if (type == kTypeSubfile) {
      if (const UInt8* p = GetFileBytePtr(body, kSubfileSize)) {
        SoftAssert_(foundSubfile == false);
        outSubfile.fPacketCount = Load32LE(p + 2);
        foundSubfile = true;
      }
    }
    // Each step moves by the header plus the body length, so it advances at least 4 bytes and the
    // scan ends even on zero-length bodies.
    offset = body + Load16LE(header + 2);
  }
  return foundSummary && foundSubfile;
}

bool CLanalyzerFileBuffer::OpenFile() {
  bool alerted = false;
  try {
    OpenForReading();
    if (RefusedAsTooLong()) {
      alerted = true;
      return false;
    }
    LASummaryRecord summary;
    LASubfileRecord subfile;
    if (!GetSummaryAndSubfile(summary, subfile)) {
      alerted = true;
      Alert(kOneButtonAlert, kAlertList, 19);
      return false;
    }
    // The count comes from the file: no more entries than its length can hold.
    const size_t n =
        std::min<size_t>(subfile.fPacketCount, MaxEntries(0, kLanalyzerRecordHeaderSize + kPacketHeaderSize));
    try {
      SFilePacketEntry empty{};
      empty.fMetaData.fPluginID = kPacketPluginIDInvalid;
      mIndex.assign(n, empty);
    } catch (const std::bad_alloc&) {
      alerted = true;
      Alert(kOneButtonAlert, kAlertList, 19);
      return false;
    }
    // Tierkeys and frame flags are derived as Ethernet, whatever media type the buffer was made
    // with.
    mMediaType = kMediaType_Ethernet;

    DateTimeRec date{};
    date.year = SInt16(summary.fYear);
    date.month = summary.fMonth;
    date.day = summary.fDay;
    UInt32 seconds = 0;
    DateToSeconds(&date, &seconds);
    // Midnight of the summary's date in microseconds; each packet's time is added to it.
    const UInt64 midnight = UInt64(seconds) * 1000000;

    StIndexProgress progress(true, kCaptionList, 4, 0, UInt32(n), 10);
    size_t i = 0;
    SInt64 offset = 0;
    while (i < n) {
      const UInt8* header = GetFileBytePtr(offset, kLanalyzerRecordHeaderSize);
      if (header == nullptr) {
        break;
      }
      const UInt16 type = Load16LE(header);
      const SInt64 body = offset + kLanalyzerRecordHeaderSize;
      // The next offset is set before the type test, so a skipped record still advances the walk.
      offset = body + Load16LE(header + 2);
      if (type != kTypePacket) {
        continue;
      }
      const UInt8* packet = GetFileBytePtr(body, kPacketHeaderSize);
      if (packet == nullptr) {
        break;
      }
      const UInt16 frameLength = Load16LE(packet + 4);
      const UInt16 storedLength = Load16LE(packet + 6);
      QuibPacket7 r{};
      // The 48-bit time is halved: 3,000,000 in the file puts the packet 1,500,000 past midnight.
      r.fTimeStamp = midnight + ForeignFile::Load48LE(packet + 8) / 2;
      r.fPacketLength = frameLength;
      UInt16 n16 = frameLength;
      // When fewer bytes are stored than the frame holds, a shortfall of 4 bytes or less counts as
      // a missing FCS and more counts as sliced. Frame 64 with 60 stored is missing its FCS, while
      // frame 100 with 60 stored is sliced. Otherwise the frame length is the number of bytes
      // read.
      if (frameLength > storedLength) {
        r.fSliceLength = storedLength;
        r.fStatus = UInt32(frameLength) <= UInt32(storedLength) + 4 ? kPacketStatus_MissingFCS
                                                                    : kPacketStatus_Sliced;
        n16 = storedLength;
      }
      const SInt64 dataOffset = body + kPacketHeaderSize;
      const UInt8* data = GetFileBytePtr(dataOffset, n16);
      if (data == nullptr) {
        break;
      }
      r.fTierkey = UTierkeyUtils::GetPacketTierkey(mMediaType, mPhysMedium, data, n16);
      SetFrameFlags(r, data, n16);
      SFilePacketEntry& entry = mIndex[i];
      entry.fPacket = r;
      entry.fMetaData.fOffset = UInt32(dataOffset);
      ++i;
      progress.Update(UInt32(i));
    }
    progress.Finish(UInt32(n));
    // A short index is reported but kept, and the open still succeeds.
    if (i < subfile.fPacketCount) {
      alerted = true;
      Alert(kOneButtonAlert, kAlertList, 19);
    }
    mIndex.resize(i);
    FinishIndex();
    return true;
  } catch (...) {
    // Failures that raised no alert of their own, open errors included, get item 3.
    if (!alerted) {
      Alert(kOneButtonAlert, kAlertList, 3);
    }
    return false;
  }
}
