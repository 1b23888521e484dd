/*
 * Builds the packet index for a capture file whose name ends in .dmp. OpenFile checks the 24-byte
 * file header, then walks the records from offset 24. For each record it appends one entry holding
 * the timestamp, the lengths, the tierkey, the frame flags and the file offset of the packet data,
 * and FinishIndex then completes the index. The header's magic value picks one field reader for
 * the whole file, along with a 16- or 24-byte record header. Anything thrown during the walk ends
 * in one generic alert, unless a specific alert was already shown.
 */
#include "packets/files/CTCPDumpFileBuffer.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/ULog4Cpp.h"
#include "packets/BigEndian.h"
#include "packets/Tkyr.h"
#include "packets/files/ForeignFileSupport.h"
#include "platform/powerplant/LFileStream.h"

namespace {

constexpr UInt32 kFileHeaderSize = 24;
constexpr UInt32 kRecordHeaderSize = 16;
constexpr UInt32 kExtendedRecordHeaderSize = 24;
// The largest captured or wire length a record may claim; anything larger makes the whole file
// unreadable.
constexpr UInt32 kLargestLength = 65535;

UInt32 Swap32(UInt32 v) { return __builtin_bswap32(v); }

}  // namespace

CTCPDumpFileBuffer::CTCPDumpFileBuffer(LFileStream* file, UInt8 mediaType, UInt32 cacheSize)
    : CFilePacketBuffer(file, mediaType, kReadPermission, cacheSize) {}

CTCPDumpFileBuffer::~CTCPDumpFileBuffer() = default;

bool CTCPDumpFileBuffer::IsTCPDumpFile(const FSSpec& spec) { return ForeignFile::NameEndsWith(spec, ".dmp"); }

bool CTCPDumpFileBuffer::OpenFile() {
  bool alerted = false;
  try {
    OpenForReading();
    if (RefusedAsTooLong()) {
      alerted = true;
      return false;
    }
    const UInt8* header = GetFileBytePtr(0, kFileHeaderSize);
    // A file too short for its header throws, which reaches the catch and its generic alert.
    if (header == nullptr) {
      ULog4Cpp::ThrowNull("curPtr", __func__, UDebugging::FileName(__FILE__), __LINE__);
    }
    // Fields are read most significant byte first; the magic tells whether to swap.
    const UInt32 magic = BigEndian::Load32(header);
    bool swap = false;
    bool extended = false;
    // The byte-swapped magic values swap every later field. The two other values select the
    // 24-byte record header, of which only the first 16 bytes are read.
    switch (magic) {
      case 0xA1B2C3D4: break;
      case 0xD4C3B2A1: swap = true; break;
      case 0xA1B2CD34: extended = true; break;
      case 0x34CDB2A1: swap = extended = true; break;
      // If the alert or the close throws, alerted keeps the catch from adding its generic alert as
      // well.
      default:
        alerted = true;
        Alert(kOneButtonAlert, kAlertList, 17);
        mFile->CloseDataFork();
        return false;
    }
    // Bytes 00 00 01 00 give 256, or 65536 when the magic said to swap.
    auto field = [swap](const UInt8* p) {
      const UInt32 v = BigEndian::Load32(p);
      return swap ? Swap32(v) : v;
    };
    const UInt32 headerSize = extended ? kExtendedRecordHeaderSize : kRecordHeaderSize;

    StIndexProgress progress(true, kCaptionList, 17, kFileHeaderSize, UInt32(mFileLength), 10);
    bool outOfMemory = false;
    SInt64 offset = kFileHeaderSize;
    while (offset < mFileLength) {
      const UInt8* record = GetFileBytePtr(offset, kRecordHeaderSize);
      // A record header cut off by the end of the file ends the walk quietly, and the entries made
      // so far are kept.
      if (record == nullptr) {
        break;
      }
      offset += headerSize;
      const UInt32 seconds = field(record);
      const UInt32 micros = field(record + 4);
      const UInt32 captured = field(record + 8);
      const UInt32 wire = field(record + 12);
      // A length above 65535 is taken as corruption: the throw reaches the catch, which alerts and
      // returns false.
      if (captured > kLargestLength || wire > kLargestLength) {
        throw std::runtime_error("This file is in an invalid format that Skelvar cannot read.");
      }
      if (mIndex.size() == mIndex.capacity()) {
        ReserveFor(offset, kFileHeaderSize, headerSize);
      }
      // A failed append stops the walk. The out-of-memory alert comes after progress finishes, and
      // OpenFile still returns true with a partial index.
      if (!AppendEntry()) {
        outOfMemory = true;
        break;
      }
      const UInt8* data = GetFileBytePtr(offset, captured);
      // Packet data cut short by the end of the file drops the entry just appended, so no entry
      // points past the end.
      if (data == nullptr) {
        mIndex.pop_back();
        break;
      }
      SFilePacketEntry& entry = mIndex.back();
      QuibPacket7& r = entry.fPacket;
      r.fTimeStamp = ForeignFile::UnixTimeStamp(seconds, micros);
      // The frame check sequence is counted; the length stays within 16 bits.
      r.fPacketLength = UInt16(std::clamp<UInt32>(wire + 4, 64, 0xFFFF));
      r.fSliceLength = UInt16(captured);
      r.fFlags = 0;
      r.fStatus = 0;
      r.fTierkey = UTierkeyUtils::GetPacketTierkey(mMediaType, mPhysMedium, data, UInt16(captured));
      SetFrameFlags(r, data, captured);
      entry.fMetaData.fOffset = UInt32(offset);
      offset += captured;
      // Progress takes 32 bits, so offsets beyond that range are pinned at 0xFFFFFFFF.
      progress.Update(UInt32(std::min<SInt64>(offset, 0xFFFFFFFF)));
    }
    progress.Finish(UInt32(mFileLength));
    if (outOfMemory) {
      alerted = true;
      Alert(kOneButtonAlert, kAlertList, 19);
    }
    // Reached after a complete walk and after an early stop alike, so a truncated file still opens
    // with the records that were read.
    FinishIndex();
    return true;
  } catch (...) {
    if (!alerted) {
      Alert(kOneButtonAlert, kAlertList, 3);
    }
    return false;
  }
}
