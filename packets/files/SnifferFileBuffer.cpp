/*
 * Reads DOS Sniffer captures: after a 17-byte file header comes a chain of records, each led by a
 * 6-byte header whose first two little-endian words give the type and the body length. OpenFile
 * first finds the version record through the stream to learn the network and the time unit. It
 * then walks the chain through the file cache, appending an entry for each frame record. The walk
 * runs until the end record or a record that cannot be read.
 */
#include "packets/files/CSnifferFileBuffer.h"

#include <algorithm>

#include "foundation/ULog4Cpp.h"
#include "packets/Tkyr.h"
#include "packets/files/ForeignFileSupport.h"
#include "platform/powerplant/LFileStream.h"

using ForeignFile::Load16LE;

namespace {

constexpr SInt64 kFirstRecord = 17;
constexpr UInt32 kSnifferRecordHeaderSize = 6;
constexpr UInt32 kVersionRecordSize = 18;
constexpr UInt32 kFrameHeaderSize = 14;
enum : UInt16 { kTypeVersion = 1, kTypeEnd = 3, kTypeFrame = 4, kTypeFrame2 = 5 };

}  // namespace

CSnifferFileBuffer::CSnifferFileBuffer(LFileStream* file, UInt8 mediaType, UInt32 cacheSize)
    : CFilePacketBuffer(file, mediaType, kReadPermission, cacheSize) {}

CSnifferFileBuffer::~CSnifferFileBuffer() = default;

bool CSnifferFileBuffer::IsSnifferFile(const FSSpec& spec) { return ForeignFile::NameEndsWith(spec, ".enc"); }

bool CSnifferFileBuffer::SavePacketsToDisk(const FSSpec&, const CPacketBuffer*, bool) { return false; }

// Any unit byte not listed counts as 1 microsecond per tick.
double CSnifferFileBuffer::TimeUnit(UInt8 unit) {
  switch (unit) {
    case 1: return 0.838096537;
    case 2: return 15.0;
    case 3: return 0.088;
    case 4: return 2.0;
    default: return 1.0;
  }
}

// Resets the record, then moves the stream's marker to each record in turn; the first version
// record found wins.
bool CSnifferFileBuffer::GetSnifferVersion(LStream* stream, NGVersRecord& outRecord) {
  outRecord = NGVersRecord{};
  SInt64 offset = kFirstRecord;
  const SInt64 length = stream->GetLength();
  while (offset < length) {
    stream->SetMarker(offset, streamFrom_Start);
    UInt8 header[kSnifferRecordHeaderSize];
    SInt32 count = sizeof header;
    stream->GetBytes(header, count);
    if (count < SInt32(sizeof header)) {
      return false;
    }
    const UInt16 type = Load16LE(header);
    if (type == kTypeVersion) {
      UInt8 body[kVersionRecordSize] = {};
      count = sizeof body;
      stream->GetBytes(body, count);
      if (count < SInt32(sizeof body)) {
        return false;
      }
      outRecord.fMajor = Load16LE(body);
      outRecord.fMinor = Load16LE(body + 2);
      outRecord.fTime = Load16LE(body + 4);
      outRecord.fDate = Load16LE(body + 6);
      outRecord.fType = body[8];
      outRecord.fNetwork = body[9];
      outRecord.fFormat = body[10];
      outRecord.fTimeUnit = body[11];
      std::copy(body + 12, body + 18, outRecord.fRest);
      return true;
    }
    if (type == kTypeEnd) {
      return false;
    }
    // Each record is skipped by its header plus its body length.
    offset += kSnifferRecordHeaderSize + Load16LE(header + 2);
  }
  return false;
}

bool CSnifferFileBuffer::OpenFile() {
  bool alerted = false;
  try {
    OpenForReading();
    if (RefusedAsTooLong()) {
      alerted = true;
      return false;
    }
    NGVersRecord version;
    if (!GetSnifferVersion(mFile, version)) {
      alerted = true;
      Alert(kOneButtonAlert, kAlertList, 20);
      return false;
    }
    if (version.fNetwork == 0) {
      SignalText_("TokenRing sniffer files may not work as expected!!!");
      mMediaType = kMediaType_TokenRing;
    } else if (version.fNetwork == 1) {
      mMediaType = kMediaType_Ethernet;
    } else {
      alerted = true;
      Alert(kOneButtonAlert, kAlertList, 21);
      return false;
    }
    // The capture start is local wall-clock time; packet times count from its midnight.
    mStartTime = mStopTime = ForeignFile::DosTimeStamp(version.fDate, version.fTime);
    // A time word of 0 gives the capture day's midnight.
    const UInt64 midnight = ForeignFile::DosTimeStamp(version.fDate, 0);
    const double unit = TimeUnit(version.fTimeUnit);

    // Progress runs over byte offsets, from the first record to the file's end, not over packet
    // counts.
    StIndexProgress progress(true, kCaptionList, 3, UInt32(kFirstRecord), UInt32(mFileLength), 10);
    bool endRecord = false;
    SInt64 offset = kFirstRecord;
    while (true) {
      const UInt8* header = GetFileBytePtr(offset, kSnifferRecordHeaderSize);
      if (header == nullptr) {
        break;
      }
      const UInt16 type = Load16LE(header);
      const UInt16 bodyLength = Load16LE(header + 2);
      if (type == kTypeEnd) {
        endRecord = true;
        break;
      }
      const SInt64 body = offset + kSnifferRecordHeaderSize;
      // The next offset is set before the type test, so skipped records still advance the walk.
      offset = body + bodyLength;
      if (type != kTypeFrame && type != kTypeFrame2) {
        continue;
      }
      // A frame whose body would run past the file's end ends the scan.
      if (offset > mFileLength) {
        break;
      }
      const UInt8* frame = GetFileBytePtr(body, kFrameHeaderSize);
      if (frame == nullptr) {
        break;
      }
      // The tick count is 40 bits: the word at 0 is lowest, the word at 2 sits above it and byte 4
      // is on top. It is scaled by the time unit and added to midnight.
      const UInt64 ticks = (UInt64(frame[4]) << 32) | (UInt64(Load16LE(frame + 2)) << 16) | Load16LE(frame);
      const UInt16 size = Load16LE(frame + 6);
      const UInt8 frameStatus = frame[8];
      const UInt16 trueSize = Load16LE(frame + 10);

      QuibPacket7 r{};
      r.fTimeStamp = UInt64(double(ticks) * unit) + midnight;
      UInt32 packetLength = 0;
      // The length is four bytes over the size. A non-zero true size makes the entry sliced: size
      // 128 with true size 1514 gives packet 1518 and slice 128, while an unsliced size 60 gives
      // 64.
      if (trueSize != 0) {
        packetLength = UInt32(trueSize) + 4;
        r.fSliceLength = size;
        r.fStatus = kPacketStatus_Sliced;
      } else {
        packetLength = UInt32(size) + 4;
      }
      UInt8 flags = 0;
      if (mMediaType == kMediaType_Ethernet) {
        if (frameStatus & 0x80) flags |= kPacketFlag_CRCError;
        if (frameStatus & 0x40) flags |= kPacketFlag_FrameError;
        if (frameStatus & 0x08) flags |= kPacketFlag_Runt;
        if (packetLength > 1518) flags |= kPacketFlag_Oversize;
        // The four bytes are dropped again when an error flag is set: size 60 with status bit 0x80
        // ends as 60 with a CRC error. Oversize is judged before the drop.
        if (flags & kPacketFlags_Error) packetLength -= 4;
      }
      // The length field is 16 bits wide.
      r.fPacketLength = UInt16(std::min<UInt32>(packetLength, 0xFFFF));
      r.fFlags = flags;
      const UInt32 stored = UInt16(r.fSliceLength) != 0 ? UInt16(r.fSliceLength) : UInt16(r.fPacketLength);
      const SInt64 dataOffset = body + kFrameHeaderSize;
      // The larger of the stored length and size must be readable, or the scan stops.
      const UInt8* data = GetFileBytePtr(dataOffset, std::max<UInt32>(stored, size));
      if (data == nullptr) {
        break;
      }
      if (!AppendEntry()) {
        alerted = true;
        break;
      }
      // The tierkey and the frame flags see only the size bytes taken from the file.
      r.fTierkey = UTierkeyUtils::GetPacketTierkey(mMediaType, mPhysMedium, data, size);
      SetFrameFlags(r, data, size);
      mStopTime = r.fTimeStamp;
      SFilePacketEntry& entry = mIndex.back();
      entry.fPacket = r;
      entry.fMetaData.fOffset = UInt32(dataOffset);
      progress.Update(UInt32(std::min<SInt64>(offset, 0xFFFFFFFF)));
    }
    progress.Finish(UInt32(mFileLength));
    // A missing end record is reported, with item 60 when nothing was read and 19 otherwise, yet
    // the entries read are kept.
    if (!endRecord) {
      alerted = true;
      Alert(kOneButtonAlert, kAlertList, mIndex.empty() ? 60 : 19);
    }
    FinishIndex();
    return true;
  } catch (...) {
    if (!alerted) {
      Alert(kOneButtonAlert, kAlertList, 60);
    }
    return false;
  }
}
