/*
 * Builds, encodes and decodes the capture tool's status records. Each kind's factory goes through
 * MakeToolStatus, which takes the severity from SeverityOf and cuts the detail to the limit, so a
 * record made here has the severity its kind requires. Encode lays out the 28-byte header and the
 * detail at fixed offsets, and Write puts them into one ring block. Decode reads the same offsets
 * back and refuses any block that breaks the layout's rules. GetText turns a record into the words
 * shown to the user and the log.
 */
#include "capture/SToolStatus.h"

#include <cstring>

#include "capture/CRingBufferContiguous.h"

namespace {

// Whether records of the kind carry a detail text.
bool ToolStatusHasDetail(UInt32 inKind) {
  return inKind == SToolStatus::kFailure || inKind == SToolStatus::kSendFailure ||
         inKind == SToolStatus::kDeviceGone;
}

// The text cut to at most the detail limit, without splitting a UTF-8 sequence.
std::string ToolStatusDetail(const std::string& inText) {
  if (inText.size() <= SToolStatus::kMaxDetailByteCount) {
    return inText;
  }
  size_t end = SToolStatus::kMaxDetailByteCount;
  // Example with the limit of 512: if byte 512 is the second byte of a two-byte character, end
  // steps back to 511, that character's first byte, and the cut keeps bytes 0 to 510, leaving the
  // character out whole; an ASCII or lead byte at 512 cuts there at once.
  while (end > 0 && (UInt8(inText[end]) & 0xC0) == 0x80) {
    --end;
  }
  return inText.substr(0, end);
}

SToolStatus MakeToolStatus(SToolStatus::Kind inKind, UInt64 inFirst = 0, UInt64 inSecond = 0,
                           const std::string& inDetail = {}) {
  SToolStatus status;
  status.mKind = inKind;
  // The result is not checked: every Kind value has a case in SeverityOf's switch.
  SToolStatus::SeverityOf(inKind, status.mSeverity);
  status.mNumbers[0] = inFirst;
  status.mNumbers[1] = inSecond;
  status.mDetail = ToolStatusDetail(inDetail);
  return status;
}

}  // namespace

SToolStatus SToolStatus::Started() { return MakeToolStatus(kStarted); }

SToolStatus SToolStatus::Drops(UInt64 inByDevice, UInt64 inOnFullRing) {
  return MakeToolStatus(kDrops, inByDevice, inOnFullRing);
}

SToolStatus SToolStatus::CaptureEnded(SInt64 inResult) {
  return MakeToolStatus(kCaptureEnded, UInt64(inResult));
}

SToolStatus SToolStatus::Failure(const std::string& inText) {
  return MakeToolStatus(kFailure, 0, 0, inText);
}

SToolStatus SToolStatus::WatchdogExpired() { return MakeToolStatus(kWatchdogExpired); }

SToolStatus SToolStatus::Sent() { return MakeToolStatus(kSent); }

SToolStatus SToolStatus::Reopened() { return MakeToolStatus(kReopened); }

SToolStatus SToolStatus::SendFailure(const std::string& inText) {
  return MakeToolStatus(kSendFailure, 0, 0, inText);
}

SToolStatus SToolStatus::DeviceGone(const std::string& inDeviceName) {
  return MakeToolStatus(kDeviceGone, 0, 0, inDeviceName);
}

SToolStatus SToolStatus::Delivered(UInt64 inMicroseconds, UInt64 inDroppedThrough) {
  return MakeToolStatus(kDelivered, inMicroseconds, inDroppedThrough);
}

bool SToolStatus::SeverityOf(UInt32 inKind, Severity& outSeverity) {
  switch (inKind) {
    case kStarted:
    case kDrops:
    case kSent:
    case kReopened:
    case kDelivered:
      outSeverity = kRoutine;
      return true;
    case kCaptureEnded:
    case kFailure:
    case kWatchdogExpired:
    case kSendFailure:
    case kDeviceGone:
      outSeverity = kError;
      return true;
    default:
      return false;
  }
}

unsigned long SToolStatus::GetByteCount() const { return kHeaderByteCount + mDetail.size(); }

void SToolStatus::Encode(void* outBytes) const {
  UInt8* bytes = static_cast<UInt8*>(outBytes);
  const UInt32 kind = mKind;
  const UInt32 severity = mSeverity;
  const UInt32 detailByteCount = UInt32(mDetail.size());
  std::memcpy(bytes, &kind, 4);
  std::memcpy(bytes + 4, &severity, 4);
  // Offsets 0, 4, 8, 16 and 24 make up the 28 bytes of kHeaderByteCount; the detail follows with
  // no terminating NUL.
  std::memcpy(bytes + 8, &mNumbers[0], 8);
  std::memcpy(bytes + 16, &mNumbers[1], 8);
  std::memcpy(bytes + 24, &detailByteCount, 4);
  if (!mDetail.empty()) {
    std::memcpy(bytes + kHeaderByteCount, mDetail.data(), mDetail.size());
  }
}

bool SToolStatus::Write(CRingBufferContiguous& ioRing) const {
  // Nothing goes into the ring unless the whole record fits; Encode fills the block before
  // ReleaseWriteBuffer is called.
  void* block = ioRing.TryAcquireWriteBuffer(GetByteCount());
  if (block == nullptr) {
    return false;
  }
  Encode(block);
  ioRing.ReleaseWriteBuffer();
  return true;
}

bool SToolStatus::Decode(const void* inBytes, unsigned long inByteCount, SToolStatus& outStatus,
                         std::string& outProblem) {
  // A null or short block is refused before any field is read; the fields are then copied out with
  // memcpy, so the block needs no alignment.
  if (inBytes == nullptr || inByteCount < kHeaderByteCount) {
    outProblem = "status record of " + std::to_string(inByteCount) + " bytes is shorter than its " +
                 std::to_string(kHeaderByteCount) + "-byte header";
    return false;
  }
  const UInt8* bytes = static_cast<const UInt8*>(inBytes);
  UInt32 kind, severity, detailByteCount;
  UInt64 numbers[2];
  std::memcpy(&kind, bytes, 4);
  std::memcpy(&severity, bytes + 4, 4);
  std::memcpy(&numbers[0], bytes + 8, 8);
  std::memcpy(&numbers[1], bytes + 16, 8);
  std::memcpy(&detailByteCount, bytes + 24, 4);
  Severity expected;
  if (!SeverityOf(kind, expected)) {
    outProblem = "status record of unknown kind " + std::to_string(kind);
    return false;
  }
  if (severity != expected) {
    outProblem = "status record of kind " + std::to_string(kind) + " has severity " +
                 std::to_string(severity) + ", expected " + std::to_string(UInt32(expected));
    return false;
  }
  // Cannot wrap, since inByteCount is at least 28 here. Only a count equal to the room passes: a
  // 40-byte block needs a detail count of exactly 12, while 10 gives "2 bytes after its detail".
  const unsigned long detailRoom = inByteCount - kHeaderByteCount;
  if (detailByteCount > detailRoom) {
    outProblem = "status record is cut: its detail of " + std::to_string(detailByteCount) +
                 " bytes runs past the block's " + std::to_string(inByteCount) + " bytes";
    return false;
  }
  if (detailByteCount < detailRoom) {
    outProblem = "status record has " + std::to_string(detailRoom - detailByteCount) +
                 " bytes after its detail";
    return false;
  }
  // Only failures, send failures and lost devices may carry text, and none may carry more than the
  // 512 bytes the writer cuts to.
  if (detailByteCount > kMaxDetailByteCount ||
      (detailByteCount != 0 && !ToolStatusHasDetail(kind))) {
    outProblem = "status record of kind " + std::to_string(kind) + " has a detail of " +
                 std::to_string(detailByteCount) + " bytes, more than it may have";
    return false;
  }
  // GetText adds the two drop counts, so a pair whose UInt64 sum wraps round is refused here.
  if (kind == kDrops && numbers[0] + numbers[1] < numbers[0]) {
    outProblem = "status record of drops does not add up";
    return false;
  }
  outStatus.mKind = Kind(kind);
  outStatus.mSeverity = expected;
  outStatus.mNumbers[0] = numbers[0];
  outStatus.mNumbers[1] = numbers[1];
  outStatus.mDetail.assign(reinterpret_cast<const char*>(bytes + kHeaderByteCount), detailByteCount);
  return true;
}

std::string SToolStatus::GetText() const {
  switch (mKind) {
    case kStarted:
      return "OK: Good morning, Velk.";
    case kDrops:
      return "OK: dropped " + std::to_string(mNumbers[0] + mNumbers[1]) + " frames: " +
             std::to_string(mNumbers[0]) + " by the device, " + std::to_string(mNumbers[1]) +
             " on a full ring";
    case kCaptureEnded:
      return "pcap_loop() returned=" + std::to_string(SInt64(mNumbers[0]));
    case kWatchdogExpired:
      return "watchdog timer expired";
    case kSent:
      return "OK: Sent one packet";
    case kReopened:
      return "OK: promiscuous mode reopened";
    case kDeviceGone:
      return "the capture device \"" + mDetail + "\" is no longer there";
    case kDelivered:
      // Seconds, then microseconds: 1500000 gives "1." and the last six digits of 1500000, so
      // "1.500000 s"; 7 gives "0.000007 s", the added million keeping the leading zeros.
      return "OK: delivered every frame up to " + std::to_string(mNumbers[0] / 1000000) + "." +
             std::to_string(1000000 + mNumbers[0] % 1000000).substr(1) + " s, " +
             std::to_string(mNumbers[1]) + " frames dropped up to then";
    case kFailure:
    case kSendFailure:
      return mDetail;
  }
  // Reached only when mKind holds a value that no case names; Decode never stores such a value.
  return mDetail;
}
