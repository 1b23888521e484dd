/*
 * Serves a packet file as a read-only packet buffer: OpenForReading takes the file's length and
 * makes the cache. Each reader then fills mIndex with AppendEntry, ReserveFor and SetFrameFlags,
 * and FinishIndex publishes the count. GetPacket takes the header from the index and the data from
 * the cache window. It gets the data through GetPacketDataPtr, PacketDataInCache, CachePacketData
 * and LoadWindow. The window state (mCache, mCacheOffset, mCacheFill) is mutable, so const reads
 * move it and make earlier data pointers stale.
 */
#include "packets/files/CFilePacketBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "packets/BigEndian.h"
#include "packets/files/FileProgress.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LFileStream.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/TextUtils.h"
#include "platform/toolbox/Timing.h"

namespace {

constexpr short kAlertIcon = 128;
constexpr short kAlertSound = -1;
// Offsets are kept in 32 bits: bytes beyond this are never indexed.
constexpr SInt64 kLargestFile = kMaxPacketFileLength;
// The alert of a file longer than that (^0: the file's name).
constexpr short kTooLongAlertList = 2010;
constexpr short kTooLongAlertItem = 7;

// A nonzero slice length is the count of bytes stored; zero means the whole packet was stored, so
// its length is used, cut to 16 bits. Example: slice 64 of a 1514-byte packet gives 64; slice 0 of
// a 60-byte packet gives 60.
UInt32 ActualLength(const QuibPacket7& record) {
  const UInt16 slice = record.fSliceLength;
  return slice != 0 ? slice : UInt16(record.fPacketLength);
}

}  // namespace

CFilePacketBuffer::CFilePacketBuffer(LFileStream* file, UInt8 mediaType, SInt16 permission,
                                     UInt32 cacheSize)
    : CPacketBuffer(mediaType), mFile(file) {
  if (permission != kReadPermission) {
    SignalText_("Writing not supported yet.");
  }
  // A closed fork has no length yet; OpenFile takes it once the fork is open.
  if (file != nullptr && file->GetDataForkRefNum() != refNum_Undefined) {
    // A negative length reads as 0 and a longer one is cut to kLargestFile; mTooLong is set only
    // by OpenForReading.
    mFileLength = std::clamp<SInt64>(file->GetLength(), 0, kLargestFile);
  }
  // A smaller request is raised, so asking for 0x1000 gives 0x20000.
  mCacheCapacity = std::max(cacheSize, kMinimumCacheSize);
}

CFilePacketBuffer::~CFilePacketBuffer() = default;

// Example: a 1000-byte file, 24 header bytes and 16-byte records give 976 / 16 = 61. A zero
// minRecord answers 0 instead of dividing by it.
size_t CFilePacketBuffer::MaxEntries(UInt32 headerBytes, UInt32 minRecord) const {
  if (mFileLength <= SInt64(headerBytes) || minRecord == 0) {
    return 0;
  }
  return size_t((mFileLength - headerBytes) / minRecord);
}

// Only the plugin ID is set; the rest of the entry is zero. A failed push_back answers false so
// the reader can stop indexing with what it has.
bool CFilePacketBuffer::AppendEntry() {
  try {
    SFilePacketEntry entry{};
    entry.fMetaData.fPluginID = kPacketPluginIDInvalid;
    mIndex.push_back(entry);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Example: 1000 entries, header 24, next record at 100024, file 1000024. That gives 100 bytes per
// record and 900000 left, so likely is 10000 and wanted is max(11250, 1500) = 11250. With 16-byte
// records the cap is 57250. Before any record, 1024 more entries are guessed.
void CFilePacketBuffer::ReserveFor(SInt64 offset, UInt32 headerBytes, UInt32 minRecord) {
  if (minRecord == 0 || offset >= mFileLength) {
    return;
  }
  const size_t count = mIndex.size();
  const SInt64 left = mFileLength - offset;
  const size_t most = count + size_t(left / minRecord);
  size_t wanted = count + 1024;
  if (count != 0 && offset > SInt64(headerBytes)) {
    const SInt64 perRecord = std::max<SInt64>(1, (offset - SInt64(headerBytes)) / SInt64(count));
    const size_t likely = count + size_t(left / perRecord);
    wanted = std::max(likely + likely / 8, count + count / 2);
  }
  wanted = std::min(wanted, most);
  if (wanted <= mIndex.capacity()) {
    return;
  }
  try {
    mIndex.reserve(wanted);
  } catch (const std::bad_alloc&) {
    // AppendEntry grows the index as it can.
  } catch (const std::length_error&) {
  }
}

void CFilePacketBuffer::SetFrameFlags(QuibPacket7& record, const UInt8* data, UInt32 length) const {
  if (mMediaType == kMediaType_Ethernet) {
    // An EtherType/length field of at most 1500 is a length, so the frame is 802.3 with an LLC
    // header.
    if (length >= 14 && BigEndian::Load16(data + 12) <= 1500) {
      record.fFlags |= kPacketFlag_LLC;
    }
  } else if (mMediaType == kMediaType_TokenRing) {
    // Byte 8 is the first byte of the source address; its high bit marks routing information in
    // the frame.
    if (length > 8 && (data[8] & 0x80) != 0) {
      record.fFlags |= kPacketFlag_RouteInfo;
    }
  }
}

void CFilePacketBuffer::FinishIndex() {
  // mPacketCount is an SInt32, so a larger index is counted only up to 0x7FFFFFFF.
  mPacketCount = SInt32(std::min<size_t>(mIndex.size(), 0x7FFFFFFF));
  if (mPacketCount > 0) {
    CachePacketData(0);
  }
}

SInt32 CFilePacketBuffer::Alert(short alertID, short list, short item) const {
  Str255 text;
  GetIndString(text, list, item);
  // Several files may be opened at once: the alert names the one it is about.
  FSSpec spec{};
  mFile->GetSpecifier(spec);
  return UReporter::Alert(alertID, InsertName(p2stdstring(text), "^0", FSpGetDiskName(&spec)));
}

CPacket CFilePacketBuffer::GetPacket(SInt32 index, bool copy) const {
  // An index at or past the count is signalled before the range check; a negative index quietly
  // gets an empty packet.
  if (index >= mPacketCount) {
    SignalText_("!(inIndex < mPacketCount)");
  }
  if (index < 0 || index >= mPacketCount) {
    return CPacket();
  }
  QuibPacket7* header = GetPacketHeaderPtr(index);
  const UInt8* data = GetPacketDataPtr(index);
  if (header == nullptr || data == nullptr) {
    return CPacket();
  }
  return CPacket(mMediaType, mPhysMedium, header, const_cast<UInt8*>(data), copy, 0, nullptr);
}

void CFilePacketBuffer::ReleasePacket(SInt32) {
  SignalText_("Can't release packets in CFilePacketBuffer");
}

OSErr CFilePacketBuffer::ResetBuffer(bool) {
  SignalText_("Reset Buffer not implemented.");
  return -1;
}

// The file's length, capped to SInt32; a file buffer is all used, so GetBufferUsed answers the
// same.
SInt32 CFilePacketBuffer::GetBufferSize() const { return SInt32(std::min<SInt64>(mFileLength, 0x7FFFFFFF)); }

SInt32 CFilePacketBuffer::GetBufferUsed() const { return GetBufferSize(); }

SPacketMetaData* CFilePacketBuffer::GetMetaData(SInt32 index) const {
  if (index < 0 || size_t(index) >= mIndex.size()) {
    return nullptr;
  }
  return const_cast<SPacketMetaData*>(&mIndex[size_t(index)].fMetaData);
}

QuibPacket7* CFilePacketBuffer::GetPacketHeaderPtr(SInt32 index) const {
  if (index < 0 || size_t(index) >= mIndex.size()) {
    return nullptr;
  }
  return const_cast<QuibPacket7*>(&mIndex[size_t(index)].fPacket);
}

bool CFilePacketBuffer::ByteInCache(SInt64 offset, UInt32 length) const {
  // True only when the whole range lies in the part of the window that a read filled, not merely
  // in the cache's allocation.
  return offset >= mCacheOffset && (offset - mCacheOffset) + SInt64(length) <= SInt64(mCacheFill);
}

// start is pulled back so that the window ends at the file's end, then kept at 0 or more. Example:
// a 0x20000 cache, a 0x30000 file and start 0x18000 give a window at 0x10000. The answer points at
// wanted, which callers keep inside the window.
const UInt8* CFilePacketBuffer::LoadWindow(SInt64 start, SInt64 wanted) const {
  const SInt64 size = SInt64(mCache.size());
  if (start + size > mFileLength) {
    start = mFileLength - size;
  }
  if (start < 0) {
    start = 0;
  }
  SInt32 readSize = SInt32(std::min(size, mFileLength - start));
  const SInt32 wantedSize = readSize;
  // The window is emptied before reading, so a read that throws leaves no bytes that ByteInCache
  // would accept.
  mCacheFill = 0;
  mCacheOffset = start;
  if (mFile != nullptr && readSize > 0) {
    mFile->SetMarker(start, streamFrom_Start);
    mFile->GetBytes(mCache.data(), readSize);
    if (readSize != wantedSize) {
      SignalText_("!(prevReadSize == readSize)");
    }
    // The fill is the count actually read, so bytes past a short read are never treated as cached.
    mCacheFill = UInt32(std::max<SInt32>(readSize, 0));
  }
  return mCache.data() + (wanted - start);
}

void CFilePacketBuffer::OpenForReading() {
  if (mFile->GetDataForkRefNum() == refNum_Undefined) {
    mFile->OpenDataFork(fsRdPerm);
  }
  const SInt64 length = mFile->GetLength();
  // The unclamped length decides mTooLong, which RefusedAsTooLong reports.
  mTooLong = length > kLargestFile;
  mFileLength = std::clamp<SInt64>(length, 0, kLargestFile);
  // The cache is made here, no larger than the file: a small file costs little memory.
  try {
    // Between 1 byte and the capacity: a 5000-byte file gets a 5000-byte cache, and an empty one
    // still gets 1 byte.
    mCache.resize(size_t(std::clamp<SInt64>(mFileLength, 1, mCacheCapacity)));
  } catch (const std::bad_alloc&) {
    ThrowCode_(memFullErr);
  }
  mCacheFill = 0;
  CacheFileByte(0);
}

bool CFilePacketBuffer::RefusedAsTooLong() const {
  if (!mTooLong) {
    return false;
  }
  FSSpec spec{};
  mFile->GetSpecifier(spec);
  Str255 item;
  GetIndString(item, kTooLongAlertList, kTooLongAlertItem);
  // The file's own name, whole: the alert shortens a long one, never the log.
  const std::string text =
      InsertName(std::string(reinterpret_cast<const char*>(item + 1), item[0]), "^0", FSpGetDiskName(&spec));
  // A Str255 holds at most 255 characters, so the quoted name is shortened to fit the alert.
  const std::string fitted = FitQuotedNames(text, 255);
  // The log keeps the name whole where the alert has it shortened.
  if (fitted != text)
    log4cpp::Category::getInstance("CFilePacketBuffer").info(NameForDisplay(TextToUTF8(text)));
  Str255 message;
  StdStringToPascal(fitted, message);
  UReporter::Alert(kOneButtonAlert, message, kAlertIcon, kAlertSound);
  return true;
}

const UInt8* CFilePacketBuffer::CacheFileByte(SInt64 offset) const { return LoadWindow(offset, offset); }

const UInt8* CFilePacketBuffer::GetFileBytePtr(SInt64 offset, UInt32 length) const {
  // A range longer than the cache could never be held in one window, so it is refused before any
  // read.
  if (offset < 0 || offset + SInt64(length) > mFileLength || length > mCache.size()) {
    return nullptr;
  }
  if (!ByteInCache(offset, length)) {
    CacheFileByte(offset);
    // The second check runs after the reload; it fails when the read filled less than the file's
    // length promised.
    if (!ByteInCache(offset, length)) {
      return nullptr;  // the file was shorter than it said
    }
  }
  return mCache.data() + (offset - mCacheOffset);
}

bool CFilePacketBuffer::PacketDataInCache(SInt32 index) const {
  if (index < 0 || size_t(index) >= mIndex.size()) {
    return false;
  }
  const SFilePacketEntry& entry = mIndex[size_t(index)];
  return ByteInCache(entry.fMetaData.fOffset, ActualLength(entry.fPacket));
}

const UInt8* CFilePacketBuffer::CachePacketData(SInt32 index) const {
  if (index < 0 || size_t(index) >= mIndex.size()) {
    return nullptr;
  }
  const SInt64 offset = mIndex[size_t(index)].fMetaData.fOffset;
  const SInt64 size = SInt64(mCache.size());
  // A packet past the middle of the window is a walk forward: the new window starts a
  // little before it, so that reading packet after packet reads each byte about once.
  // Any other is centred on the packet.
  if (mCacheFill != 0 && offset >= mCacheOffset + SInt64(mCacheFill) / 2) {
    // With a 0x20000 cache the forward window starts 0x2000 before the packet, leaving 0x1E000
    // bytes ahead; the centred one starts 0x10000 before it.
    return LoadWindow(offset - size / 16, offset);
  }
  return LoadWindow(offset - size / 2, offset);
}

const UInt8* CFilePacketBuffer::GetPacketDataPtr(SInt32 index) const {
  if (index < 0 || size_t(index) >= mIndex.size()) {
    return nullptr;
  }
  if (!PacketDataInCache(index)) {
    CachePacketData(index);
    // The packet's offset and length come from the index, so a record reaching past what the
    // reload filled is refused here.
    if (!PacketDataInCache(index)) {
      return nullptr;  // the file changed under the buffer
    }
  }
  const SInt64 offset = mIndex[size_t(index)].fMetaData.fOffset;
  return mCache.data() + (offset - mCacheOffset);
}

// ---- Progress ----

CFilePacketBuffer::StIndexProgress::StIndexProgress(bool show, short captionList, short captionItem,
                                                    UInt32 min, UInt32 max, UInt32 periodTicks)
    : mPeriod(periodTicks) {
  if (show) {
    Str255 caption;
    GetIndString(caption, captionList, captionItem);
    Show(caption, min, max);
  }
  // The first deadline is one period ahead, so an Update made sooner draws nothing.
  mNext = TickCount() + mPeriod;
}

CFilePacketBuffer::StIndexProgress::StIndexProgress(bool show, const unsigned char* caption,
                                                    UInt32 min, UInt32 max, UInt32 periodTicks)
    : mPeriod(periodTicks) {
  if (show) {
    Show(caption, min, max);
  }
  mNext = TickCount() + mPeriod;
}

// When the window cannot be made, mProgress stays null and Update and Finish do nothing.
void CFilePacketBuffer::StIndexProgress::Show(const unsigned char* caption, UInt32 min, UInt32 max) {
  // Reading goes on without the window when it cannot be made.
  try {
    mProgress = UFileProgress::Make(caption, min, max);
  } catch (...) {
    mProgress.reset();
  }
}

CFilePacketBuffer::StIndexProgress::~StIndexProgress() = default;

void CFilePacketBuffer::StIndexProgress::Update(UInt32 value) {
  if (mProgress == nullptr) {
    return;
  }
  const UInt32 now = TickCount();
  // The display is redrawn at most once a period; the values in between are dropped.
  if (now >= mNext) {
    mProgress->SetValue(value);
    mNext = now + mPeriod;
  }
}

// The final value is shown whatever the period, so the display ends on it.
void CFilePacketBuffer::StIndexProgress::Finish(UInt32 value) {
  if (mProgress != nullptr) {
    mProgress->SetValue(value);
  }
}
