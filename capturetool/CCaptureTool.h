// CCaptureTool: the capture side of SkelvarCaptureTool. It maps the shared block named on
// its command line, reports its process ID, captures with libpcap in promiscuous mode and
// writes every frame into the packet ring:
//   s32 seconds, s32 microseconds, u32 captured length, u32 length L + 4, the L frame
//   bytes, 4 zero bytes standing for the frame check sequence
// (machine byte order). It stops itself when the application stops moving the watchdog
// deadline on, and reopens the device when the send side asks for it.
#pragma once

#include <linux/if_packet.h>
#include <pcap/pcap.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "capture/CCaptureToolMemory.h"
#include "capture/CSharedFileMemoryBlock.h"
#include "capture/SToolStatus.h"

class CSendTool;

class CCaptureTool {
 public:
  static constexpr int kSnapshotLength = 102400;
  static constexpr int kReadTimeoutMilliseconds = 333;
  static constexpr unsigned long kMinSharedByteCount = CCaptureToolMemory::kMinByteCount;
  static constexpr unsigned long kMaxSharedByteCount = 1ul << 30;
  static constexpr UInt32 kPacketHeaderByteCount = 16;
  static constexpr UInt32 kFakeFCSByteCount = 4;
  // The watchdog deadline the tool sets itself at start (ticks): the application moves it
  // on every 100 ms once it has the tool's process ID.
  static constexpr UInt32 kStartWatchdogTicks = 3600;
  // The device's capture buffer: at least this, more for fast links (about 50 ms of the
  // link's rate), at most kMaxDeviceBufferByteCount.
  static constexpr int kMinDeviceBufferByteCount = 4 << 20;
  static constexpr int kMaxDeviceBufferByteCount = 64 << 20;
  // Frames between two looks at the watchdog deadline while frames keep coming.
  static constexpr UInt32 kWatchdogFrameInterval = 1024;
  // How long a frame that found the ring full waits before it tries again.
  static constexpr int kHeldBackWaitMicroseconds = 200;
  // Frames may reach the device's buffer in a slightly different order than they were
  // stamped: a frame stamped this long after a delivery request shows that those stamped
  // before it were read, and the device's count is taken this long after the request.
  static constexpr UInt64 kDeliverStampMarginMicroseconds = 2000;

  // The command line without its last entry: argc 5, argv[1] the shared file, argv[2] its
  // byte count, argv[3] the device, argv[4] the send pipe.
  CCaptureTool(int argc, const char* const* argv);
  // Deletes the send tool, then the layout, then the mapping (the file stays).
  ~CCaptureTool();
  CCaptureTool(const CCaptureTool&) = delete;
  CCaptureTool& operator=(const CCaptureTool&) = delete;

  // Captures until the device can no longer be opened; then returns.
  void Start();
  // Opens the read end of the send pipe, the send socket and the device now, before any
  // thread starts, for the send tool and Start to use (a tool run as root leaves root
  // afterwards). A device that does not open is left for Start to find and report; the
  // others throw.
  void OpenAhead();
  // The send tool, made and its socket opened on the first call.
  CSendTool& GetSendTool();
  // Asks the capture loop to arm promiscuous mode again; the capture stays open.
  void Repromiscuousate();
  // Takes kToolDeliverSignal as a delivery request and blocks it in the calling thread
  // and the threads it starts later, so that only the capture loop's wait receives it.
  // The signal's value is the time of the request (microseconds since 1970); a signal
  // without one is taken as asked when it arrives. To be called before any thread starts.
  static void InstallDeliverSignal();
  // A delivery request made at inAskedMicroseconds, as the signal makes it (from any
  // thread).
  static void AskToDeliver(UInt64 inAskedMicroseconds);
  // Begins a delivery for a request made at inRequestMicroseconds (since 1970): once
  // every frame the device held at that time is in the packet ring, a Delivered record
  // with that time follows them. A later request moves the time on.
  void BeginDelivery(UInt64 inRequestMicroseconds);
  // The device's running counts (since it was opened, 32-bit, wrapping): frames its
  // buffer took in, those it dropped among them, and the time now. The first counts
  // taken at least the stamp margin after the request say how many frames must have
  // been read for the delivery.
  void NoteDeviceCounts(UInt32 inReceived, UInt32 inDropped, UInt64 inNowMicroseconds);
  // Ends the delivery under way when it is complete: no frame held back for room, and
  // either a frame stamped past the request (and its margin) was read or every frame the
  // device held then was read. True when the Delivered record was written.
  bool FinishDeliveryIfDone();
  // Frames read from the device since it was opened.
  UInt32 GetFramesRead() const { return mFramesRead; }
  // On a loopback device every frame passes the capture twice, going out and coming in;
  // libpcap shows only the incoming copy. Has the kernel refuse the outgoing copy, so
  // that the device's counts are those of the frames read. False when it refused.
  static bool RefuseOutgoingCopies(int inSocket);
  bool IsDelivering() const { return mDelivering; }
  // Takes the device's promiscuous membership anew on the open capture's socket: the new
  // membership is added before the old one goes, so the device never leaves promiscuous
  // mode and the capture loses nothing. False, logged, when the socket refuses it.
  bool Rearm(pcap_t* inPCap);
  // Reports a failure of the set-up after the process ID went out, so that the
  // application can say why the tool ended (a vanished device as such).
  void ReportSetUpFailure(const std::exception& inException);
  // One status record in the capture feedback ring; a full ring loses it.
  void ReportStatus(const SToolStatus& inStatus);

  static void PCapCallback(u_char* inUserData, const pcap_pkthdr* inPacketHeader,
                           const u_char* inPacketData);
  // Appends the fake frame check sequence to a packet block and adds 4 to its length.
  static void WriteFakeFCS(void* ioWriteBuffer);
  // Reads until libpcap fails; the last libpcap result. Promiscuous mode is re-armed
  // between two reads when asked for. A frame
  // that finds the packet ring full waits for room, and the frames behind it wait in the
  // device's buffer, which the kernel counts as dropped only when it overflows; those
  // drops are added to the dropped count.
  int MyPCapLoop(pcap_t* inPCap, pcap_handler inCallback, u_char* inUserData);

  // Reports the watchdog's expiry and ends the process with status 1 when the deadline
  // is set and has passed; ends it likewise, removing the link files, when the
  // application has ended. Checked after every read, every kWatchdogFrameInterval frames
  // and after every read time-out, so a quiet network does not keep the tool alive.
  void CheckWatchdog();

  // The capture buffer size for a link of inMegabitsPerSecond (0 when unknown).
  static int DeviceBufferByteCount(long inMegabitsPerSecond);
  // The dropped count in the shared block is the sum of two counts kept apart here:
  // frames the device's buffer dropped (the kernel's count) and frames refused by a full
  // packet ring, each since the tool started.
  UInt64 GetDeviceDropCount() const { return mDeviceDropCount; }
  UInt64 GetRingFullCount() const { return mRingFullCount; }
  // Takes the kernel's running drop counts of the device (32-bit counts that wrap): frames
  // its capture buffer had no room for, and frames the interface itself dropped; adds
  // what is new to the device drops and to the dropped count.
  void AddDeviceDrops(UInt32 inKernelDropCount, UInt32 inInterfaceDropCount = 0);
  // Where the drops fall in time, so that a delivery can say how many came before its
  // request. inCount frames found the device's buffer full between the last look at its
  // counts and inNowMicroseconds; inAccepted (the device's running count of frames taken
  // in) says after which frame: while the buffer stays full nothing is taken in, so the
  // drops came after that frame was stamped.
  void NoteDeviceDropSpan(UInt64 inCount, UInt32 inAccepted, UInt64 inNowMicroseconds);
  // Frames dropped (by the device, and on a full ring) up to inMicroseconds, as far as the
  // recent record of their times tells: drops whose time straddles it are shared out in
  // proportion to the time on either side; older drops all count.
  UInt64 DropsThrough(UInt64 inMicroseconds) const;
  // Reports the two counts (a drops record) when they changed since the last report: at
  // most once a second, or at once when inNow (the link has gone quiet, so the report is
  // final for now).
  void ReportDrops(bool inNow);
  // The link's speed in Mbit/s as its driver gives it; 0 when unknown.
  static long LinkMegabitsPerSecond(const std::string& inDeviceName);

  CCaptureToolMemory& GetMemory() const { return *mMemory; }
  const std::string& GetDeviceName() const { return mDeviceName; }
  const std::string& GetSendPipePath() const { return mSendPipePath; }

  // The failure text of an exception, as the capture loop and the callback report it.
  static std::string FeedbackText(const std::exception& inException);

 private:
  // False when the ring had no room: the frame is counted as dropped.
  bool WritePacket(const pcap_pkthdr& inHeader, const u_char* inData);
  void NoteRingFull();
  // Keeps a frame that found the ring full, and stops the read it came from.
  void HoldBack(const pcap_pkthdr& inHeader, const u_char* inData);
  // Writes the held-back frame once there is room; false while it is still waiting.
  bool WriteHeldBack();
  // Adds the frames the device's buffer dropped since the last look.
  void CountDeviceDrops(pcap_t* inPCap);
  // Opens the device for capture with a buffer sized for its link.
  pcap_t* OpenDevice(char* outErrorBuffer);
  // True when the device is no longer there: reported (a device-gone record) and logged.
  bool ReportIfDeviceGone();

  std::unique_ptr<CSharedFileMemoryBlock> mSharedMemory;
  std::unique_ptr<CCaptureToolMemory> mMemory;
  std::string mDeviceName;
  std::string mSendPipePath;
  std::unique_ptr<CSendTool> mSendTool;
  std::atomic<bool> mNeedsRepromiscuation{false};
  // The address length of the promiscuous membership this tool holds (0 as libpcap takes
  // it, or 1): two memberships differ by it, so a new one can be added before the old goes.
  int mPromiscuousAddressLength = 0;
  bool mOpenLogged = false;
  UInt32 mFramesSinceWatchdog = 0;
  pcap_t* mReading = nullptr;  // the device while a read is under way
  pcap_t* mOpenedAhead = nullptr;
  int mPipeAhead = -1;
  int mSocketAhead = -1;
  sockaddr_ll mSocketAddress{};
  // A delivery request under way: its time, whether the device's counts were taken
  // for it, and the frames read by which it is complete.
  bool mDelivering = false;
  UInt64 mDeliverFrom = 0;
  bool mDeliverCounted = false;
  UInt32 mDeliverTarget = 0;
  UInt32 mFramesRead = 0;
  // The stamp of the last frame read (microseconds since 1970).
  UInt64 mLastFrameMicroseconds = 0;
  bool mHeldBack = false;
  pcap_pkthdr mHeldBackHeader{};
  std::vector<u_char> mHeldBackData;
  UInt32 mLastKernelDrops = 0;
  UInt32 mLastInterfaceDrops = 0;
  UInt64 mDeviceDropCount = 0;
  UInt32 mDeviceDropLogTicks = 0;
  bool mDeviceDropLogged = false;
  UInt64 mRingFullCount = 0;
  // Recent drops by time: count, earliest and latest time (microseconds since 1970), at
  // most kDropSpans of them; when more come, the two neighbours closest in time become one.
  //
  // Where drops are placed (an estimate: the kernel counts drops, it does not stamp them):
  // - Device drops are counted at a look at the device's counts. They came among the
  //   frames its buffer took since the look before (frames beginFrame + 1 to afterFrame),
  //   in a stretch where it took none: the longest gap between two of those frames (a gap
  //   has frames on both sides, so the drops fill it), or the tail after the last of them
  //   up to the look. The tail lasts as long as the drops took to come at the rate the
  //   buffer took those frames at (the latest kRateFrames of them: a sender's jitter
  //   evens out over so many), at most up to the look: traffic that ended while the tool
  //   was held leaves no drops after it.
  //   Unless the buffer takes a frame within kTrafficWentOnMicroseconds of the look:
  //   then the traffic went on, and the drops fill the tail up to the look (the rate
  //   changed). A delivery whose request lies before such a look waits for that verdict
  //   (the next frame, or a look that long after finding none taken).
  // - A look that found the buffer took no frame since the look before places its drops
  //   between the two looks at once (many looks while a full packet ring holds the tool
  //   back each keep their own stretch).
  // - Until every frame of a span is read it is pending, and the longest gap so far is
  //   kept; each span is placed when its last frame is read.
  // - Frames refused by a full ring are dropped at their own stamp: those closer than
  //   kRingDropJoinMicroseconds to the last ring span join it, others begin a span.
  // A request's count shares a span that straddles it by time.
  struct SDropSpan {
    UInt64 count = 0;
    UInt64 from = 0;
    UInt64 to = 0;
    UInt32 beginFrame = 0;
    UInt32 afterFrame = 0;
    bool onRing = false;
    bool pending = false;
    UInt64 gapFrom = 0;
    UInt64 gapTo = 0;
    // The stamps of the span's first frame and of its last (0 until read).
    UInt64 firstStamp = 0;
    UInt64 lastStamp = 0;
  };
  static constexpr std::size_t kDropSpans = 256;
  static constexpr UInt64 kRingDropJoinMicroseconds = 10000;
  static constexpr UInt64 kTrafficWentOnMicroseconds = 50000;
  // The stamps of every kRateSampleFrames-th frame read, by frame number, over the latest
  // kRateFrames frames: a tail's rate is taken from the oldest of them within its span.
  static constexpr UInt32 kRateFrames = 16384;
  static constexpr UInt32 kRateSampleFrames = 64;
  static constexpr UInt32 kRateSamples = kRateFrames / kRateSampleFrames;
  std::array<UInt64, kRateSamples> mRateSamples{};
  // A tail shortened by the rate, awaiting the verdict: its last frame and its look.
  bool mTailAwaits = false;
  UInt32 mTailAfter = 0;
  UInt64 mTailLook = 0;
  // Places a span; a tail shortened by the rate awaits the verdict.
  void PlaceSpan(SDropSpan& ioSpan);
  // The first frame after an awaited tail's look, stamped inStamp.
  void TakeTailVerdict(UInt64 inStamp);
  std::vector<SDropSpan> mDropSpans;
  // The first pending span (mDropSpans.size() when none).
  std::size_t mFirstPending = 0;
  UInt64 mLastCountsMicroseconds = 0;
  // The frames taken since the last look (those after mOpenFrom): the longest gap between
  // two of them read so far and the first one's stamp, for the drops the next look may
  // count.
  UInt32 mOpenFrom = 0;
  UInt64 mOpenGapFrom = 0;
  UInt64 mOpenGapTo = 0;
  UInt64 mOpenFirstStamp = 0;
  // Notes one frame that found the ring full, at its stamp.
  void NoteRingDropSpan(UInt64 inStamp);
  void AddDropSpan(const SDropSpan& inSpan);
  // Makes room for one more span: the two neighbours closest in time become one.
  void MergeClosestSpans();
  // Gives the gap before the frame just read (from inPrevious to inStamp) to the pending
  // span or the open stretch it belongs to; places every span whose last frame it was.
  void TakeFrameGap(UInt64 inPrevious, UInt64 inStamp);
  // Where a span's drops lie as far as the frames read tell (see above).
  SDropSpan Placed(const SDropSpan& inSpan) const;
  void SkipPlacedSpans();
  // The device was opened anew: its frames are counted from 0 again.
  void PlaceAllDropSpans();
  UInt64 mRingFullLogged = 0;
  UInt32 mRingFullLogTicks = 0;
  UInt64 mDropsReported = 0;
  UInt32 mDropsReportTicks = 0;
};
