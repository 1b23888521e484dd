// SToolStatus: one status report of the capture tool, as it lies in a feedback ring of the
// shared block. A record is one ring block, in the machine's byte order:
//   u32 kind, u32 severity, u64 first number, u64 second number, u32 detail byte count D,
//   D bytes of UTF-8 detail text (no NUL), nothing after it.
// The capture feedback ring starts with one block that is no record: the tool's process ID
// (s32), which the launcher takes before anything else reads the ring.
//
// The writer is another process: Decode checks every count and value and refuses a block
// that is short, cut, longer than its counts say, of an unknown kind or of a severity its
// kind does not have.
#pragma once

#include <csignal>
#include <string>

#include "platform/toolbox/MacTypes.h"

class CRingBufferContiguous;

// The signal by which the application asks the capture tool to hand over every frame the
// device holds and then write a kDelivered record. Ignored by default: a tool that does
// not know the request goes on capturing.
constexpr int kToolDeliverSignal = SIGURG;

struct SToolStatus {
  enum Kind : UInt32 {
    kStarted = 1,          // the capture loop is starting
    kDrops = 2,            // frames dropped since the tool started: by the device, on a full ring
    kCaptureEnded = 3,     // a read of the device failed: libpcap's result (signed)
    kFailure = 4,          // capture failed: the detail says why
    kWatchdogExpired = 5,  // the application stopped moving the deadline on; the tool ends
    kSent = 6,             // one frame sent
    kReopened = 7,         // the device was reopened in promiscuous mode
    kSendFailure = 8,      // a send command failed: the detail says why
    kDeviceGone = 9,       // the capture device is no longer there (detail: its name); the tool ends
    kDelivered = 10,       // every frame the device took up to a time is in the packet ring
  };
  enum Severity : UInt32 { kRoutine = 0, kError = 1 };

  static constexpr unsigned long kHeaderByteCount = 28;
  // Longer texts are cut (at a character boundary) so that a record always fits its ring.
  static constexpr unsigned long kMaxDetailByteCount = 512;

  Kind mKind = kStarted;
  Severity mSeverity = kRoutine;
  UInt64 mNumbers[2] = {0, 0};
  std::string mDetail;

  static SToolStatus Started();
  static SToolStatus Drops(UInt64 inByDevice, UInt64 inOnFullRing);
  static SToolStatus CaptureEnded(SInt64 inResult);
  static SToolStatus Failure(const std::string& inText);
  static SToolStatus WatchdogExpired();
  static SToolStatus Sent();
  static SToolStatus Reopened();
  static SToolStatus SendFailure(const std::string& inText);
  static SToolStatus DeviceGone(const std::string& inDeviceName);
  // Frames up to inMicroseconds (since 1970, as the device stamps them) are all in the
  // packet ring, written before this record; inDroppedThrough of the frames dropped since
  // the tool started (by the device and on a full ring) came up to that time.
  static SToolStatus Delivered(UInt64 inMicroseconds, UInt64 inDroppedThrough = 0);

  // The severity every record of the kind has; false for a kind this build does not know.
  static bool SeverityOf(UInt32 inKind, Severity& outSeverity);

  unsigned long GetByteCount() const;
  // Writes GetByteCount() bytes.
  void Encode(void* outBytes) const;
  // The record as one block of the ring; false when the ring has no room for it (nothing
  // is written then).
  bool Write(CRingBufferContiguous& ioRing) const;
  // The record the block holds; false, with what is wrong, when it holds none.
  static bool Decode(const void* inBytes, unsigned long inByteCount, SToolStatus& outStatus,
                     std::string& outProblem);

  bool IsError() const { return mSeverity == kError; }
  // After this report the tool captures no more: it fails, ends or has ended.
  bool EndsCapture() const {
    return mKind == kFailure || mKind == kWatchdogExpired || mKind == kDeviceGone;
  }
  UInt64 GetDeviceDrops() const { return mNumbers[0]; }
  UInt64 GetRingDrops() const { return mNumbers[1]; }
  UInt64 GetDeliveredMicroseconds() const { return mNumbers[0]; }
  UInt64 GetDroppedThrough() const { return mNumbers[1]; }
  // The report in words, as the log and the user read it.
  std::string GetText() const;
};
