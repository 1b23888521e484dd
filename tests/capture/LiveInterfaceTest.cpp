#include "capture/CLibPCapInterface.h"

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <algorithm>
#include <sstream>
#include <optional>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <stdexcept>

#include "capture/CCaptureToolCommunicator.h"
#include "capture/CLibPCapInterfaceInfo.h"
#include "capture/CLibPCapRepromiscuator.h"
#include "capture/CRingBufferContiguous.h"
#include "capture/ISendToolCommunicator.h"
#include "capture/SToolStatus.h"
#include "capture/ui/CEventLoopCaptureTimers.h"
#include "foundation/TimeStamp.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/LException.h"
#include "stats/StatClock.h"
#include "tests/capture/AdapterTestSupport.h"
#include "tests/capturetool/ToolTestSupport.h"
#include "ui/UAlertUtilsTesting.h"

namespace {

using namespace adaptertest;
namespace fs = std::filesystem;

// Now as a packet's time stamp.
UInt64 StampNow() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  return CTimeStamp::TimevalToTimestamp(now);
}

using Clock = std::chrono::steady_clock;

// A send communicator that records what it is given.
class RecordingSender : public ISendToolCommunicator {
 public:
  explicit RecordingSender(CRingBufferContiguous& ring) : mRing(ring) {}
  CRingBufferContiguous& GetFeedbackBuffer() override { return mRing; }
  void SendOnePacket(const void* data, unsigned long count) override {
    auto* bytes = static_cast<const UInt8*>(data);
    mPackets.emplace_back(bytes, bytes + count);
  }
  void StartSending(const void*, unsigned long, unsigned long, unsigned long) override {}
  void StopSending() override {}
  void ResetPromiscuousMode() override { ++mReopens; }

  std::vector<Bytes> mPackets;
  int mReopens = 0;

 private:
  CRingBufferContiguous& mRing;
};

// A ring in memory of its own.
struct SRing {
  explicit SRing(std::size_t size = 64 * 1024) : memory(size), ring(memory.data(), memory.size()) {}
  std::vector<UInt8> memory;
  CRingBufferContiguous ring;

  void Write(const Bytes& block) {
    CRingBufferContiguous::StWriteBuffer write(ring, block.size());
    if (!block.empty()) {
      std::memcpy(write.get(), block.data(), block.size());
    }
  }
  void WriteStatus(const SToolStatus& status) {
    ASSERT_TRUE(status.Write(ring));
  }
  // A block as the tool writes it: pcap header (length field given), then the bytes.
  void WritePacket(UInt32 lengthField, const Bytes& bytes, UInt32 seconds = 1000) {
    Bytes block(16);
    SPcapBlockHeader header{seconds, 250, UInt32(bytes.size()), lengthField};
    std::memcpy(block.data(), &header, 16);
    block.insert(block.end(), bytes.begin(), bytes.end());
    Write(block);
  }
};

class LiveAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseTables());
    mAuthorization = CLibPCapInterfaceInfo::FetchAuthorizationRef();
    mAdapter = std::make_unique<CLibPCapInterface>("lo", mAuthorization);
    mAdapter->AddPacketHandler(&mHandler);
  }
  void TearDown() override {
    mAdapter.reset();
    AuthorizationFree(mAuthorization, kAuthorizationFlagDefaults);
  }

  AuthorizationRef mAuthorization = nullptr;
  std::vector<SReceived> mLog;
  std::mutex mMutex;
  RecordingHandler mHandler{1, mLog, mMutex};
  std::unique_ptr<CLibPCapInterface> mAdapter;
  SRing mRing;
};

TEST_F(LiveAdapter, NullAuthorizationIsRefused) {
  EXPECT_THROW(CLibPCapInterface("lo", nullptr), LException);
  EXPECT_THROW(CLibPCapInterface::UnlockRights(1, nullptr), LException);
}

TEST_F(LiveAdapter, PacketBlocksBecomeRecordsWithLengthFlags) {
  const struct {
    UInt32 length;  // frame plus the 4 frame-check bytes
    UInt16 etherType;
    UInt8 flags;
  } cases[] = {
      {0, 0x0800, 0x20},     {63, 0x0800, 0x20},   {64, 0x0800, 0x00},
      {1518, 0x0800, 0x00},  {1519, 0x0800, 0x10}, {64, 0x05DC, 0x80},
      {64, 0x0600, 0x00},
  };
  for (const auto& c : cases) {
    Bytes frame = UdpFrame(c.length);
    if (c.length >= 14) {
      frame[12] = UInt8(c.etherType >> 8);
      frame[13] = UInt8(c.etherType);
    }
    mRing.WritePacket(c.length, frame);
  }
  std::size_t read = 0;
  while (mAdapter->ReadOnePacket(mRing.ring)) {
    ++read;
  }
  ASSERT_EQ(read, std::size(cases));
  ASSERT_EQ(mLog.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const QuibPacket7& h = mLog[i].header;
    EXPECT_EQ(UInt16(h.fPacketLength), cases[i].length) << i;
    EXPECT_EQ(UInt16(h.fSliceLength), 0) << i;
    EXPECT_EQ(h.fFlags, cases[i].flags) << "length " << cases[i].length;
    EXPECT_EQ(h.fStatus, 0) << i;
    EXPECT_EQ(mLog[i].data.size(), cases[i].length) << i;
  }
  EXPECT_NE(UInt16(mLog[2].header.fTierkey), 0);
}

// A frame longer than a packet record can say (a loopback TCP segment of 65,549 bytes is
// 65,553 with its check bytes) is kept as a sliced packet of the longest length a record
// says, holding the frame's first bytes, so that its headers decode as a whole frame's
// do. A record of that length may stand for a longer frame, so it holds none of the check
// bytes: all it holds is the frame's. The longest below it is kept whole.
TEST_F(LiveAdapter, FramesLongerThanARecordHoldsAreKeptSliced) {
  auto tcpFrame = [](std::size_t length) {
    Bytes frame = UdpFrame(length);
    frame[16] = 0xFF;  // IP total length: the most it says
    frame[17] = 0xFF;
    frame[23] = 6;     // TCP
    frame[14 + 20 + 12] = 0x50;
    return frame;
  };
  const struct {
    UInt32 length;  // frame plus the 4 frame-check bytes
    UInt16 slice;
    UInt8 status;
  } cases[] = {{100, 0, 0},
               {0xFFFE, 0, 0},
               {0xFFFF, 0xFFFB, 0x20},
               {0x10000, 0xFFFC, 0x20},
               {0x10001, 0xFFFD, 0x20},
               {0x10002, 0xFFFE, 0x20},
               {65553, 0xFFFE, 0x20}};
  SRing big(512 * 1024);
  for (const auto& c : cases) big.WritePacket(c.length, tcpFrame(c.length));
  while (mAdapter->ReadOnePacket(big.ring)) {
  }
  ASSERT_EQ(mLog.size(), std::size(cases)) << "every frame is kept";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("length " + std::to_string(cases[i].length));
    QuibPacket7& h = mLog[i].header;
    EXPECT_EQ(UInt16(h.fPacketLength), std::min<UInt32>(cases[i].length, 0xFFFF));
    EXPECT_EQ(UInt16(h.fSliceLength), cases[i].slice);
    EXPECT_EQ(h.fStatus, cases[i].status);
    EXPECT_EQ(h.fFlags & kPacketFlag_Oversize, cases[i].length > 1518 ? kPacketFlag_Oversize : 0);
    const Bytes frame = tcpFrame(cases[i].length);
    ASSERT_EQ(mLog[i].data.size(), cases[i].slice != 0 ? cases[i].slice : cases[i].length);
    EXPECT_TRUE(std::equal(mLog[i].data.begin(), mLog[i].data.end(), frame.begin()));
    EXPECT_EQ(UInt16(h.fTierkey), UInt16(mLog[0].header.fTierkey)) << "classified as the short one";
    CPacket packet(kMediaType_Ethernet, kPhysMedium_Native, &h, mLog[i].data.data(), false, 0, nullptr);
    unsigned short rest = 0;
    const UInt8* tcp = packet.GetTCPHeaderStart(&rest);
    ASSERT_NE(tcp, nullptr);
    EXPECT_EQ(tcp - mLog[i].data.data(), 34);
    EXPECT_EQ(rest, mLog[i].data.size() - 34);
  }
  EXPECT_NE(UInt16(mLog[0].header.fTierkey), 0);
}

// Frames this host sends are captured before the link pads them to the minimum: short
// ones from the device's own address are no runts, short ones from elsewhere are.
TEST_F(LiveAdapter, ShortFramesThisHostSentAreNoRunts) {
  std::array<UInt8, 6> own{};
  ASSERT_TRUE(CLibPCapInterface::FetchHardwareAddress("lo", own));
  EXPECT_EQ(own, (std::array<UInt8, 6>{})) << "the loopback device's address is all zero";
  std::array<UInt8, 6> none{};
  EXPECT_FALSE(CLibPCapInterface::FetchHardwareAddress("stat-fixes-none", none));

  const struct {
    UInt32 length;
    bool fromOwnAddress;
    UInt8 flags;
  } cases[] = {
      {46, true, 0x00},   // an ARP request as sent: 42 bytes and the check bytes
      {46, false, 0x20},  // the same received: a runt
      {63, true, 0x00},   {64, false, 0x00}, {1519, true, 0x10},
  };
  for (const auto& c : cases) {
    Bytes frame = UdpFrame(c.length);
    if (c.fromOwnAddress) std::copy(own.begin(), own.end(), frame.begin() + 6);
    mRing.WritePacket(c.length, frame);
  }
  while (mAdapter->ReadOnePacket(mRing.ring)) {
  }
  ASSERT_EQ(mLog.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(mLog[i].header.fFlags, cases[i].flags) << i;
  }
}

TEST_F(LiveAdapter, MalformedBlocksAreSkipped) {
  mRing.Write(Bytes(15, 0));
  Bytes eighty(64, 1);
  mRing.WritePacket(60, eighty);  // 80-byte block that says 60
  mRing.WritePacket(64, UdpFrame(64));
  try {
    mAdapter->ReadOnePacket(mRing.ring);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "buffer corrupt? Block smaller than packet header");
  }
  try {
    mAdapter->ReadOnePacket(mRing.ring);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "packet byte count does not match what's written");
  }
  EXPECT_TRUE(mAdapter->ReadOnePacket(mRing.ring));
  EXPECT_FALSE(mAdapter->ReadOnePacket(mRing.ring));
  EXPECT_EQ(mLog.size(), 1u);
}

TEST_F(LiveAdapter, TranslateHeaderClearsTheRecordAndMovesTheEpoch) {
  QuibPacket7 record;
  std::memset(static_cast<void*>(&record), 0xFF, sizeof record);
  CLibPCapInterface::TranslateHeader(SPcapBlockHeader{0, 0, 0, 0x40}, record);
  EXPECT_EQ(UInt16(record.fTierkey), 0);
  EXPECT_EQ(UInt16(record.fPacketLength), 0x40);
  EXPECT_EQ(UInt16(record.fSliceLength), 0);
  EXPECT_EQ(record.fFlags, 0);
  EXPECT_EQ(record.fStatus, 0);
  EXPECT_GE(UInt64(record.fTimeStamp), 2081376000ull);
  // Longer than a record says: the longest length, sliced just below it.
  QuibPacket7 longer;
  CLibPCapInterface::TranslateHeader(SPcapBlockHeader{0, 0, 0, 0x10040}, longer);
  EXPECT_EQ(UInt16(longer.fPacketLength), 0xFFFF);
  EXPECT_EQ(UInt16(longer.fSliceLength), 0xFFFE);
  EXPECT_EQ(longer.fStatus, kPacketStatus_Sliced);
  QuibPacket7 later;
  CLibPCapInterface::TranslateHeader(SPcapBlockHeader{10, 7, 0, 0}, later);
  EXPECT_EQ(UInt64(later.fTimeStamp) - UInt64(record.fTimeStamp), 10000007ull);
}

// Queues the lines of a log category at or above a priority while it lives.
class StLogLines {
 public:
  StLogLines(const char* category, log4cpp::Priority::Value threshold)
      : mCategory(log4cpp::Category::getInstance(category)),
        mAppender(new log4cpp::StringQueueAppender("lines")),
        mPriority(mCategory.getPriority()) {
    mAppender->setThreshold(threshold);
    mCategory.setPriority(log4cpp::Priority::DEBUG);
    mCategory.addAppender(mAppender);  // the category owns it
  }
  ~StLogLines() {
    mCategory.removeAppender(mAppender);
    mCategory.setPriority(mPriority);
  }
  std::string Take() {
    std::string lines;
    for (; !mAppender->getQueue().empty(); mAppender->getQueue().pop()) {
      lines += mAppender->getQueue().front();
    }
    return lines;
  }

 private:
  log4cpp::Category& mCategory;
  log4cpp::StringQueueAppender* mAppender;
  log4cpp::Priority::Value mPriority;
};

// The kind decides: errors are logged as errors and shown with their text, routine reports
// are neither.
TEST_F(LiveAdapter, ErrorRecordsAreShownAndLoggedAsErrorsRoutineOnesAreNot) {
  const SToolStatus records[] = {
      SToolStatus::Started(),         SToolStatus::Drops(5, 0),      SToolStatus::Sent(),
      SToolStatus::Reopened(),        SToolStatus::CaptureEnded(-1), SToolStatus::Failure("err=5"),
      SToolStatus::WatchdogExpired(), SToolStatus::SendFailure("no interface en9"),
  };
  for (const SToolStatus& record : records) {
    mRing.WriteStatus(record);
  }
  StLogLines errors("CLibPCapInterface", log4cpp::Priority::ERROR);
  StAlertScript alerts;
  EXPECT_TRUE(mAdapter->DrainFeedbackBuffer(mRing.ring));
  EXPECT_FALSE(mAdapter->DrainFeedbackBuffer(mRing.ring));
  const std::vector<std::string> shown = {"pcap_loop() returned=-1", "err=5", "watchdog timer expired",
                                          "no interface en9"};
  ASSERT_EQ(alerts.Shown().size(), shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(alerts.Shown()[i].message, shown[i]);
  }
  const std::string logged = errors.Take();
  for (const std::string& text : shown) {
    EXPECT_NE(logged.find("Tool: " + text), std::string::npos) << logged;
  }
  EXPECT_EQ(logged.find("OK:"), std::string::npos) << logged;
}

// Blocks that are no record are logged and skipped; the records after them still count.
TEST_F(LiveAdapter, BlocksThatAreNoRecordAreLoggedAndSkipped) {
  Bytes unknown(SToolStatus::kHeaderByteCount);
  SToolStatus::Failure("").Encode(unknown.data());
  unknown[0] = 0x7F;
  Bytes cut(SToolStatus::Failure("cut short").GetByteCount());
  SToolStatus::Failure("cut short").Encode(cut.data());
  cut.pop_back();
  mRing.Write(Bytes(4, 0));  // as short as the tool's process ID
  mRing.Write(unknown);
  mRing.Write(cut);
  mRing.WriteStatus(SToolStatus::Drops(7, 2));
  mRing.WriteStatus(SToolStatus::Failure("after"));
  StLogLines errors("CLibPCapInterface", log4cpp::Priority::ERROR);
  StAlertScript alerts;
  EXPECT_TRUE(mAdapter->DrainFeedbackBuffer(mRing.ring));
  const std::string logged = errors.Take();
  for (const char* problem : {"shorter than", "unknown kind 127", "is cut"}) {
    EXPECT_NE(logged.find(problem), std::string::npos) << logged;
  }
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].message, "after");
  EXPECT_EQ(mAdapter->GetDeviceDroppedCount(), 7u);
  EXPECT_EQ(mAdapter->GetRingDroppedCount(), 2u);
}

TEST_F(LiveAdapter, ToolDropReportsSplitTheDroppedCount) {
  mRing.WriteStatus(SToolStatus::Drops(5, 0));
  mRing.WriteStatus(SToolStatus::Drops(9, 3));
  StAlertScript alerts;
  EXPECT_TRUE(mAdapter->DrainFeedbackBuffer(mRing.ring));
  EXPECT_TRUE(alerts.Shown().empty());
  EXPECT_EQ(mAdapter->GetDeviceDroppedCount(), 9u) << "the latest report holds";
  EXPECT_EQ(mAdapter->GetRingDroppedCount(), 3u);
  EXPECT_EQ(mAdapter->GetQueueDroppedCount(), 0u);
}

// A device that is not there is refused at Start, in words, before any tool starts.
TEST_F(LiveAdapter, ADeviceThatIsNotThereIsRefusedBeforeAnythingStarts) {
  CLibPCapInterface gone("skv-none0", mAuthorization);
  gone.Open();
  try {
    gone.StartCollection();
    ADD_FAILURE() << "a device that is not there reported as collecting";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("\"skv-none0\" is no longer there"), std::string::npos) << e.what();
  }
  EXPECT_EQ(gone.GetState(), CInterface::kStateIdle);
  EXPECT_FALSE(gone.HasCaptureToolCommunicator());
  // Whoever can restart the adapter says how.
  gone.SetResumeHint([](bool inDeviceGone) { return inDeviceGone ? ". Wait." : ". Go."; });
  try {
    gone.StartCollection();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("there. Wait."), std::string::npos) << e.what();
  }
}

TEST_F(LiveAdapter, SendsTheFrameWithoutItsCheckBytes) {
  Bytes early(16 + 64, 0);
  EXPECT_THROW(mAdapter->InternalSendPacket(early.data(), 64, 0), std::runtime_error)
      << "sending while not collecting starts no tool";
  EXPECT_FALSE(mAdapter->HasCaptureToolCommunicator());
  auto sender = std::make_unique<RecordingSender>(mRing.ring);
  RecordingSender* recorder = sender.get();
  mAdapter->SetSendToolCommunicator(std::move(sender));
  Bytes image(16 + 64, 0);
  for (int i = 0; i < 64; ++i) {
    image[16 + i] = UInt8(i + 1);
  }
  mAdapter->InternalSendPacket(image.data(), 64, 0);
  ASSERT_EQ(recorder->mPackets.size(), 1u);
  EXPECT_EQ(recorder->mPackets[0], Bytes(image.begin() + 16, image.begin() + 16 + 60));
  // Shorter than its check bytes: refused, nothing sent.
  EXPECT_THROW(mAdapter->InternalSendPacket(image.data(), 3, 0), std::runtime_error);
  EXPECT_EQ(recorder->mPackets.size(), 1u);
}

TEST_F(LiveAdapter, ReopensAfterSilenceOrWakeOnlyWhileCollecting) {
  UInt32 ticks = 10000;
  StatClockTesting::SetTicks([&] { return ticks; });
  auto sender = std::make_unique<RecordingSender>(mRing.ring);
  RecordingSender* recorder = sender.get();
  mAdapter->SetSendToolCommunicator(std::move(sender));
  CLibPCapRepromiscuator& repro = mAdapter->GetRepromiscuator();
  EventRecord idle{};
  auto idleAt = [&](UInt32 t) {
    ticks = t;
    repro.SpendTime(idle);
  };
  idleAt(10001);  // first firing: packets assumed, nothing sent
  EXPECT_EQ(recorder->mReopens, 0);
  idleAt(11802);  // 1800 ticks without a packet, but not collecting
  EXPECT_EQ(recorder->mReopens, 0);

  mAdapter->SetState(CInterface::kStateCollecting);
  idleAt(13603);
  EXPECT_EQ(recorder->mReopens, 1) << "silence";
  repro.GotPacket();
  idleAt(15404);
  EXPECT_EQ(recorder->mReopens, 1) << "packets came";

  // The next firing is due at 17204; a wake moves it 900 ticks earlier, before now.
  ticks = 16404;
  EXPECT_EQ(SleepQDeliverForTest(sleepWakeUp), 0);
  repro.GotPacket();
  idleAt(16405);
  EXPECT_EQ(recorder->mReopens, 2) << "wake";
  idleAt(17000);
  EXPECT_EQ(recorder->mReopens, 2) << "next check 900 ticks later";
  idleAt(17306);
  EXPECT_EQ(recorder->mReopens, 3) << "a silent shorter period";

  for (long message : {sleepRequest, sleepDemand, sleepRevoke}) {
    EXPECT_EQ(SleepQDeliverForTest(message), 0);
  }
  // A damaged element passes nothing on.
  repro.GetSleepQRec().mHead = 0;
  repro.GotPacket();
  SleepQDeliverForTest(sleepWakeUp);
  idleAt(17306 + 900 + 1);
  EXPECT_EQ(recorder->mReopens, 3);
  repro.GetSleepQRec().mHead = 'head';
  mAdapter->SetState(CInterface::kStateClosed);
  StatClockTesting::SetTicks({});
}

// Sends raw frames on a link of the test's own namespace.
class FrameSender {
 public:
  explicit FrameSender(const std::string& device) {
    mSocket = ::socket(AF_PACKET, SOCK_RAW, 0);
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_ifindex = int(::if_nametoindex(device.c_str()));
    mOK = mSocket >= 0 && address.sll_ifindex != 0 &&
          ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~FrameSender() {
    if (mSocket >= 0) {
      ::close(mSocket);
    }
  }
  bool OK() const { return mOK; }
  bool Send(const Bytes& frame) {
    return ::send(mSocket, frame.data(), frame.size(), 0) == ssize_t(frame.size());
  }

 private:
  int mSocket = -1;
  bool mOK = false;
};

// Counts the test frames numbered 1 and inLength bytes long that the kernel offers the
// packet sockets of a device, those a socket takes and those it drops alike. The kernel
// offers each frame to the newest socket of a device first: a tap made before the
// capture tool opens the device counts a frame once the tool's socket has taken or
// dropped it. A tap asks for time stamps: while it is open the kernel stamps every frame
// as it is sent, within the sender's call.
class FloodTap {
 public:
  FloodTap(const std::string& inDevice, UInt16 inLength) {
    mSocket = ::socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_LEN, 0),  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, inLength, 0, 5),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 12), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x88B5, 0, 3),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 14), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 64),          BPF_STMT(BPF_RET | BPF_K, 0),
    };
    const sock_fprog program{UInt16(std::size(code)), code};
    // Nothing is read: the frames it has no room for count too.
    const int room = 4096, on = 1;
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = int(::if_nametoindex(inDevice.c_str()));
    mOK = mSocket >= 0 && address.sll_ifindex != 0 &&
          ::setsockopt(mSocket, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0 &&
          ::setsockopt(mSocket, SOL_SOCKET, SO_RCVBUF, &room, sizeof room) == 0 &&
          ::setsockopt(mSocket, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on) == 0 &&
          ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~FloodTap() {
    if (mSocket >= 0) {
      ::close(mSocket);
    }
  }
  FloodTap(const FloodTap&) = delete;
  FloodTap& operator=(const FloodTap&) = delete;
  bool OK() const { return mOK; }
  UInt64 Count() {
    // The kernel's counts start again at each question; its packets include the drops.
    tpacket_stats stats{};
    socklen_t length = sizeof stats;
    if (::getsockopt(mSocket, SOL_PACKET, PACKET_STATISTICS, &stats, &length) == 0) {
      mCount += stats.tp_packets;
    }
    return mCount;
  }

 private:
  int mSocket = -1;
  bool mOK = false;
  UInt64 mCount = 0;
};

// Runs the calling thread ahead of the machine's other work while it lives, where the
// system allows it: traffic from elsewhere does not wait for this machine's load.
class StAheadOfOtherWork {
 public:
  StAheadOfOtherWork() {
    sched_param raised{};
    raised.sched_priority = 1;
    mRaised = ::pthread_getschedparam(::pthread_self(), &mPolicy, &mParam) == 0 &&
              ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &raised) == 0;
  }
  ~StAheadOfOtherWork() {
    if (mRaised) {
      ::pthread_setschedparam(::pthread_self(), mPolicy, &mParam);
    }
  }
  StAheadOfOtherWork(const StAheadOfOtherWork&) = delete;
  StAheadOfOtherWork& operator=(const StAheadOfOtherWork&) = delete;

 private:
  bool mRaised = false;
  int mPolicy = SCHED_OTHER;
  sched_param mParam{};
};

// A frame of the test's own EtherType, numbered in its payload.
Bytes TestFrame(std::size_t length, UInt16 number) {
  Bytes frame(length, 0);
  const UInt8 head[] = {0x02, 0, 0, 0, 0, 2, 0x02, 0, 0, 0, 0, 1, 0x88, 0xB5};
  std::memcpy(frame.data(), head, sizeof head);
  frame[14] = UInt8(number >> 8);
  frame[15] = UInt8(number);
  for (std::size_t i = 16; i < length; ++i) {
    frame[i] = UInt8(i ^ number);
  }
  return frame;
}

// A frame of the test; numbered: one of the counted ones (number 0 is the warm-up).
bool IsTestFrame(const Bytes& data, bool numbered) {
  if (data.size() < 16 || data[12] != 0x88 || data[13] != 0xB5) {
    return false;
  }
  return !numbered || data[14] != 0 || data[15] != 0;
}

// Runs the event loop for a while, as the application's main thread does.
void Pump(double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    EventRecord event;
    WaitNextEvent(everyEvent, &event, 1, nullptr);
  }
}

// The test's frames in the log; numbered: the counted ones only.
std::size_t CountTestFrames(const std::vector<SReceived>& log, std::mutex& mutex, bool numbered) {
  std::lock_guard<std::mutex> lock(mutex);
  std::size_t n = 0;
  for (const SReceived& r : log) {
    n += IsTestFrame(r.data, numbered);
  }
  return n;
}

// The tool needs a moment to open the device: sends a first frame until one shows up.
bool SendUntilAFrameArrives(FrameSender& sender, const std::vector<SReceived>& log, std::mutex& mutex) {
  const auto ready = Clock::now() + std::chrono::seconds(10);
  while (CountTestFrames(log, mutex, false) == 0 && Clock::now() < ready) {
    sender.Send(TestFrame(60, 0));
    Pump(0.2);
  }
  return CountTestFrames(log, mutex, false) > 0;
}

TEST(LiveCapture, EveryFrameSentOnAVethPairReachesTheHandler) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root";
  }
  CEventLoopCaptureTimers::Install();
  ASSERT_TRUE(UseTables());
  SkelvarSetMainBundlePath(fs::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
  {
    tooltest::NetworkNamespace ns;
    ASSERT_TRUE(ns.IsReady()) << ns.GetError();
    std::string captureEnd, sendEnd;
    ASSERT_TRUE(ns.AddVethPair(captureEnd, sendEnd));

    AuthorizationRef authorization = CLibPCapInterfaceInfo::FetchAuthorizationRef();
    std::vector<SReceived> log;
    std::mutex mutex;
    RecordingHandler handler(1, log, mutex);
    std::vector<Bytes> sent;
    {
      StAlertScript alerts;
      CLibPCapInterface adapter(captureEnd, authorization);
      adapter.AddPacketHandler(&handler);
      adapter.Open();
      adapter.StartCollection();
      ASSERT_TRUE(adapter.HasCaptureToolCommunicator());

      FrameSender sender(sendEnd);
      ASSERT_TRUE(sender.OK());
      ASSERT_TRUE(SendUntilAFrameArrives(sender, log, mutex)) << "no frame came through";
      auto numbered = [&] { return CountTestFrames(log, mutex, true); };
      const std::size_t sizes[] = {60, 61, 100, 1514, 16};
      for (UInt16 n = 1; n <= 200; ++n) {
        Bytes frame = TestFrame(sizes[n % std::size(sizes)], n);
        ASSERT_TRUE(sender.Send(frame));
        sent.push_back(frame);
      }
      const auto end = Clock::now() + std::chrono::seconds(10);
      while (numbered() < sent.size() && Clock::now() < end) {
        Pump(0.1);
      }
      adapter.Cleanup();
      EXPECT_FALSE(adapter.HasCaptureToolCommunicator());
      EXPECT_EQ(adapter.GetState(), CInterface::kStateClosed);
      for (const SShownAlert& shown : alerts.Shown()) {
        ADD_FAILURE() << "alert: " << shown.message;
      }
    }
    std::vector<const SReceived*> received;
    for (const SReceived& r : log) {
      if (IsTestFrame(r.data, true)) {
        received.push_back(&r);
      }
    }
    ASSERT_EQ(received.size(), sent.size());
    const UInt64 now = CTimeStamp::GetTimeStamp();
    for (std::size_t i = 0; i < sent.size(); ++i) {
      const SReceived& r = *received[i];
      const UInt16 expected = UInt16(sent[i].size() + 4);
      EXPECT_EQ(UInt16(r.header.fPacketLength), expected) << i;
      EXPECT_EQ(UInt16(r.header.fSliceLength), 0) << i;
      // The clock read here has whole seconds only.
      const SInt64 age = SInt64(now) - SInt64(UInt64(r.header.fTimeStamp));
      EXPECT_LT(std::llabs(age), 60000000ll) << "stamped with the capture time";
      EXPECT_EQ(r.data, [&] {
        Bytes b = sent[i];
        b.resize(b.size() + 4, 0);
        return b;
      }()) << i;
      const UInt8 flags = expected < 64 ? 0x20 : 0;
      EXPECT_EQ(r.header.fFlags, flags) << i;
      EXPECT_EQ(UInt16(r.header.fTierkey),
                UTierkeyUtils::GetPacketTierkey(0, 0, r.data.data(), expected))
          << i;
    }
    AuthorizationFree(authorization, kAuthorizationFlagDefaults);
  }
  SkelvarSetMainBundlePath(nullptr);
}

// A counter of a link, from the kernel's statistics files.
UInt64 LinkCounter(const std::string& link, const char* counter) {
  std::ifstream file("/sys/class/net/" + link + "/statistics/" + counter);
  UInt64 value = 0;
  file >> value;
  return value;
}

// A burst far larger than the shared ring, sent as fast as the kernel takes it: every
// frame the capture end received reaches the handler exactly once, though the adapter's
// timer runs only every 0.1 s.
TEST(LiveCapture, ABurstFasterThanTheTimerArrivesComplete) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root";
  }
  CEventLoopCaptureTimers::Install();
  ASSERT_TRUE(UseTables());
  SkelvarSetMainBundlePath(fs::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
  {
    tooltest::NetworkNamespace ns;
    ASSERT_TRUE(ns.IsReady()) << ns.GetError();
    std::string captureEnd, sendEnd;
    ASSERT_TRUE(ns.AddVethPair(captureEnd, sendEnd));

    AuthorizationRef authorization = CLibPCapInterfaceInfo::FetchAuthorizationRef();
    std::vector<SReceived> log;
    std::mutex mutex;
    RecordingHandler handler(1, log, mutex);
    constexpr UInt16 kBurst = 20000;
    UInt64 sent = 0;
    UInt64 refusedByKernel = 0;
    {
      StAlertScript alerts;
      CLibPCapInterface adapter(captureEnd, authorization);
      adapter.AddPacketHandler(&handler);
      adapter.Open();
      adapter.StartCollection();
      FrameSender sender(sendEnd);
      ASSERT_TRUE(sender.OK());
      ASSERT_TRUE(SendUntilAFrameArrives(sender, log, mutex)) << "no frame came through";

      const UInt64 droppedBefore = LinkCounter(sendEnd, "tx_dropped");
      for (UInt16 n = 1; n <= kBurst; ++n) {
        const Bytes frame = TestFrame(1514, n);
        while (!sender.Send(frame)) {
          ASSERT_TRUE(errno == ENOBUFS || errno == EAGAIN) << std::strerror(errno);
          std::this_thread::yield();
        }
        ++sent;
      }
      // Frames the kernel could not queue for the capture end never reach any capture.
      refusedByKernel = LinkCounter(sendEnd, "tx_dropped") - droppedBefore;
      const auto end = Clock::now() + std::chrono::seconds(30);
      while (CountTestFrames(log, mutex, true) < sent - refusedByKernel && Clock::now() < end) {
        Pump(0.1);
      }
      Pump(0.3);  // nothing more, nothing twice
      EXPECT_EQ(adapter.GetLastDroppedCount(), 0u);
      adapter.Cleanup();
    }
    std::vector<int> seen(kBurst + 1, 0);
    std::size_t received = 0;
    for (const SReceived& r : log) {
      if (IsTestFrame(r.data, true)) {
        const UInt16 number = UInt16((r.data[14] << 8) | r.data[15]);
        ASSERT_LE(number, kBurst);
        EXPECT_EQ(++seen[number], 1) << "frame " << number << " twice";
        ++received;
      }
    }
    EXPECT_LE(refusedByKernel, sent / 100) << "the test's link refused too much to say anything";
    EXPECT_EQ(received, sent - refusedByKernel);
    AuthorizationFree(authorization, kAuthorizationFlagDefaults);
  }
  SkelvarSetMainBundlePath(nullptr);
}


// A capture stopped 0.1 s after a burst at about 1,000 frames a second: the device holds
// the burst's last frames for up to a read time-out, but a flush through the stop brings
// every frame stamped before it to the handler well within a second, and only then does
// the adapter say it has flushed.
TEST(LiveCapture, AFlushThroughTheStopHandsOverEveryFrameStampedBeforeIt) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root";
  }
  CEventLoopCaptureTimers::Install();
  ASSERT_TRUE(UseTables());
  SkelvarSetMainBundlePath(fs::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
  {
    tooltest::NetworkNamespace ns;
    ASSERT_TRUE(ns.IsReady()) << ns.GetError();
    std::string captureEnd, sendEnd;
    ASSERT_TRUE(ns.AddVethPair(captureEnd, sendEnd));
    AuthorizationRef authorization = CLibPCapInterfaceInfo::FetchAuthorizationRef();
    std::vector<SReceived> log;
    std::mutex mutex;
    RecordingHandler handler(1, log, mutex);
    {
      StAlertScript alerts;
      CLibPCapInterface adapter(captureEnd, authorization);
      adapter.AddPacketHandler(&handler);
      adapter.Open();
      adapter.StartCollection();
      FrameSender sender(sendEnd);
      ASSERT_TRUE(sender.OK());
      ASSERT_TRUE(SendUntilAFrameArrives(sender, log, mutex)) << "no frame came through";
      UInt16 number = 0;
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Pump(0.5);
        {
          std::lock_guard<std::mutex> lock(mutex);
          log.clear();
        }
        constexpr int kBurst = 300;
        std::vector<Bytes> frames;
        for (int n = 0; n < kBurst; ++n) frames.push_back(TestFrame(100, ++number));
        std::atomic<int> sent{0};
        std::atomic<bool> done{false};
        std::thread burst([&] {
          for (const Bytes& frame : frames) {
            sent += sender.Send(frame) ? 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          done = true;
        });
        while (!done) Pump(0.01);
        burst.join();
        ASSERT_EQ(sent, kBurst);
        Pump(0.1);
        timeval now{};
        ::gettimeofday(&now, nullptr);
        const UInt64 stop = CTimeStamp::TimevalToTimestamp(now);
        const auto asked = Clock::now();
        adapter.FlushThrough(stop);
        EXPECT_FALSE(adapter.HasFlushedThrough(stop)) << "the tool has not answered yet";
        while (!adapter.HasFlushedThrough(stop) && Clock::now() - asked < std::chrono::seconds(3)) {
          Pump(0.005);
        }
        ASSERT_TRUE(adapter.HasFlushedThrough(stop));
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - asked).count(), 1.0);
        std::size_t before = 0;
        {
          std::lock_guard<std::mutex> lock(mutex);
          for (const SReceived& r : log) {
            before += IsTestFrame(r.data, true) && UInt64(r.header.fTimeStamp) <= stop;
          }
        }
        EXPECT_EQ(before, std::size_t(kBurst)) << "frames stamped before the stop, at the flush";
      }
      EXPECT_EQ(adapter.GetDroppedPacketCount(), 0u);
      adapter.Cleanup();
      EXPECT_TRUE(adapter.HasFlushedThrough(CTimeStamp::GetTimeStamp())) << "nothing comes after the end";
      for (const SShownAlert& shown : alerts.Shown()) {
        ADD_FAILURE() << "alert: " << shown.message;
      }
    }
    AuthorizationFree(authorization, kAuthorizationFlagDefaults);
  }
  SkelvarSetMainBundlePath(nullptr);
}

// Whatever ends a live capture ends it once, in words: the adapter leaves collecting, the
// user gets one alert saying why, and Start (ResumeIfEnded) runs a new tool.
class LiveCaptureEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root";
    }
    CEventLoopCaptureTimers::Install();
    ASSERT_TRUE(UseTables());
    SkelvarSetMainBundlePath(fs::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
    mNamespace.emplace();
    ASSERT_TRUE(mNamespace->IsReady()) << mNamespace->GetError();
    ASSERT_TRUE(mNamespace->AddVethPair(mCaptureEnd, mSendEnd, "toollink"));
    mAuthorization = CLibPCapInterfaceInfo::FetchAuthorizationRef();
    mAlerts.emplace();
  }
  void TearDown() override {
    mAdapter.reset();
    mAlerts.reset();
    if (mAuthorization != nullptr) {
      AuthorizationFree(mAuthorization, kAuthorizationFlagDefaults);
    }
    mNamespace.reset();
    SkelvarSetMainBundlePath(nullptr);
  }

  void StartAdapter(const std::string& inDevice, const std::string& inToolName = "") {
    mAdapter = std::make_unique<CLibPCapInterface>(inDevice, mAuthorization);
    if (!inToolName.empty()) {
      mAdapter->SetToolName(inToolName);
    }
    mAdapter->AddPacketHandler(&mHandler);
    mAdapter->Open();
    mAdapter->StartCollection();
  }
  // Frames of the test reach the handler from the send end.
  bool Captures() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mLog.clear();
    }
    FrameSender sender(mSendEnd);
    return sender.OK() && SendUntilAFrameArrives(sender, mLog, mMutex);
  }
  bool PumpUntilEnded(double inSeconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(inSeconds);
    while (!mAdapter->HasEndedByItself() && Clock::now() < end) {
      Pump(0.05);
    }
    return mAdapter->HasEndedByItself();
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const SShownAlert& shown : mAlerts->Shown()) {
      texts.push_back(shown.message);
    }
    return texts;
  }

  std::optional<tooltest::NetworkNamespace> mNamespace;
  std::string mCaptureEnd, mSendEnd;
  AuthorizationRef mAuthorization = nullptr;
  std::optional<StAlertScript> mAlerts;
  std::vector<SReceived> mLog;
  std::mutex mMutex;
  RecordingHandler mHandler{1, mLog, mMutex};
  std::unique_ptr<CLibPCapInterface> mAdapter;
};

TEST_F(LiveCaptureEnds, BusyMainThreadKeepsTheToolAndAKilledToolStopsCaptureOnce) {
  StartAdapter(mCaptureEnd);
  ASSERT_TRUE(Captures());
  const pid_t first = mAdapter->GetCaptureToolCommunicator().GetToolPID();
  // The main thread is held up past the tool's 5-second allowance; the heartbeat is not.
  std::this_thread::sleep_for(std::chrono::seconds(7));
  Pump(0.5);
  EXPECT_EQ(mAdapter->GetState(), CInterface::kStateCollecting);
  EXPECT_EQ(::kill(first, 0), 0) << "the tool is still there";
  EXPECT_TRUE(Shown().empty());

  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ASSERT_TRUE(PumpUntilEnded(5));
  Pump(1.0);
  EXPECT_NE(mAdapter->GetState(), CInterface::kStateCollecting);
  const std::vector<std::string> shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Capture stopped: ", 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find("signal 9"), std::string::npos) << shown[0];

  ASSERT_TRUE(mAdapter->ResumeIfEnded());
  EXPECT_TRUE(Captures());
  EXPECT_NE(mAdapter->GetCaptureToolCommunicator().GetToolPID(), first);
  EXPECT_FALSE(mAdapter->HasEndedByItself());
  EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(LiveCaptureEnds, VanishedDeviceStopsCaptureOnceAndStartWorksWhenItIsBack) {
  StartAdapter(mCaptureEnd);
  ASSERT_TRUE(Captures());
  ASSERT_EQ(tooltest::Run("ip link del " + mCaptureEnd), 0);
  ASSERT_TRUE(PumpUntilEnded(5));
  Pump(0.5);
  ASSERT_EQ(Shown().size(), 1u);
  for (const char* words : {"Capture stopped: ", "no longer there", "choose the adapter again"}) {
    EXPECT_NE(Shown()[0].find(words), std::string::npos) << Shown()[0];
  }
  // Start while it is still gone says so at once, before anything is started.
  try {
    mAdapter->ResumeIfEnded();
    ADD_FAILURE() << "Start of a device that is gone reported as started";
  } catch (const std::runtime_error& e) {
    for (const char* words : {"Capture did not start: ", "no longer there", "choose the adapter again"}) {
      EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(mAdapter->HasEndedByItself());
  EXPECT_NE(mAdapter->GetState(), CInterface::kStateCollecting);
  EXPECT_FALSE(mAdapter->HasCaptureToolCommunicator());
  // Back: Start captures.
  ASSERT_EQ(tooltest::Run("ip link add " + mCaptureEnd + " type veth peer name " + mSendEnd), 0);
  ASSERT_TRUE(mNamespace->SetUp(mCaptureEnd, true) && mNamespace->SetUp(mSendEnd, true) &&
              mNamespace->WaitRunning(mCaptureEnd) && mNamespace->WaitRunning(mSendEnd));
  ASSERT_TRUE(mAdapter->ResumeIfEnded());
  EXPECT_TRUE(Captures());
  EXPECT_EQ(Shown().size(), 1u);
}

// A tool that reports but never opens its end of the send pipe holds nothing up: re-arming,
// sending and the end of the capture (as at Quit) return at once.
// The wait after a stop is given up only when the tool itself hands over nothing: a main
// thread held up past the stall time (a modal dialog) finds the tool's answer waiting,
// while a tool held up is found stalled after about the stall time and is flushed once
// it runs again.
TEST_F(LiveCaptureEnds, AFlushIsStalledByAHeldToolNotByAHeldMainThread) {
  StartAdapter(mCaptureEnd);
  ASSERT_TRUE(Captures());
  const auto stamp = StampNow;
  const double stallSeconds = CLibPCapInterface::kFlushStallTicks / 60.0;

  const UInt64 stop = stamp();
  mAdapter->FlushThrough(stop);
  std::this_thread::sleep_for(std::chrono::duration<double>(stallSeconds + 0.5));
  EXPECT_FALSE(mAdapter->IsFlushStalled(stop)) << "the main thread was away, not the tool";
  const auto back = Clock::now();
  while (!mAdapter->HasFlushedThrough(stop) && Clock::now() - back < std::chrono::seconds(3)) {
    EXPECT_FALSE(mAdapter->IsFlushStalled(stop));
    Pump(0.01);
  }
  EXPECT_TRUE(mAdapter->HasFlushedThrough(stop));

  const pid_t tool = mAdapter->GetCaptureToolCommunicator().GetToolPID();
  ASSERT_EQ(::kill(tool, SIGSTOP), 0);
  const UInt64 held = stamp();
  const auto asked = Clock::now();
  mAdapter->FlushThrough(held);
  while (!mAdapter->IsFlushStalled(held) && Clock::now() - asked < std::chrono::duration<double>(stallSeconds * 3)) {
    Pump(0.05);
  }
  const double took = std::chrono::duration<double>(Clock::now() - asked).count();
  ASSERT_EQ(::kill(tool, SIGCONT), 0);
  EXPECT_TRUE(mAdapter->IsFlushStalled(held) || mAdapter->HasFlushedThrough(held)) << "after " << took << " s";
  EXPECT_GE(took, stallSeconds - 0.2);
  const auto resumed = Clock::now();
  while (!mAdapter->HasFlushedThrough(held) && Clock::now() - resumed < std::chrono::seconds(3)) {
    Pump(0.01);
  }
  EXPECT_TRUE(mAdapter->HasFlushedThrough(held));
  EXPECT_TRUE(Shown().empty());
}

// A flush found stalled stays stalled (the wait for it was given up on) until it is done:
// neither a gap in draining (the main thread held by a modal alert, a save) nor a later
// request restarts its stall clock. The later request is waited for on its own: the
// adapter flushes while it does, until that one stalls too.
TEST_F(LiveCaptureEnds, AStalledFlushStaysStalledUntilItIsDone) {
  StartAdapter(mCaptureEnd);
  ASSERT_TRUE(Captures());
  const auto stamp = StampNow;
  const double stallSeconds = CLibPCapInterface::kFlushStallTicks / 60.0;
  const pid_t tool = mAdapter->GetCaptureToolCommunicator().GetToolPID();
  ASSERT_EQ(::kill(tool, SIGSTOP), 0);
  struct StResume {
    pid_t pid;
    ~StResume() { ::kill(pid, SIGCONT); }
  } resume{tool};
  const UInt64 held = stamp();
  mAdapter->FlushThrough(held);
  const auto asked = Clock::now();
  while (!mAdapter->IsFlushStalled(held) &&
         Clock::now() - asked < std::chrono::duration<double>(stallSeconds * 3)) {
    Pump(0.05);
  }
  ASSERT_TRUE(mAdapter->IsFlushStalled(held));
  EXPECT_FALSE(mAdapter->IsFlushing());
  // The main thread away for longer than a look may miss.
  std::this_thread::sleep_for(std::chrono::duration<double>(CLibPCapInterface::kAwayTicks / 60.0 + 0.3));
  Pump(0.3);
  EXPECT_TRUE(mAdapter->IsFlushStalled(held)) << "after a gap in draining";
  EXPECT_FALSE(mAdapter->IsFlushing()) << "after a gap in draining";
  const UInt64 later = stamp();
  mAdapter->FlushThrough(later);
  Pump(0.3);
  EXPECT_TRUE(mAdapter->IsFlushStalled(held)) << "after a later request";
  EXPECT_FALSE(mAdapter->IsFlushStalled(later));
  EXPECT_TRUE(mAdapter->IsFlushing()) << "while the later request is waited for";
  const auto askedLater = Clock::now();
  while (!mAdapter->IsFlushStalled(later) &&
         Clock::now() - askedLater < std::chrono::duration<double>(stallSeconds * 3)) {
    Pump(0.05);
  }
  ASSERT_TRUE(mAdapter->IsFlushStalled(later));
  EXPECT_FALSE(mAdapter->IsFlushing()) << "once the later request stalled too";
  ASSERT_EQ(::kill(tool, SIGCONT), 0);
  const auto resumed = Clock::now();
  while (!mAdapter->HasFlushedThrough(later) && Clock::now() - resumed < std::chrono::seconds(5)) {
    Pump(0.01);
  }
  EXPECT_TRUE(mAdapter->HasFlushedThrough(held));
  EXPECT_TRUE(mAdapter->HasFlushedThrough(later));
  EXPECT_FALSE(mAdapter->IsFlushStalled(held)) << "done";
  EXPECT_FALSE(mAdapter->IsFlushing());
  EXPECT_TRUE(Shown().empty());
}

// A flush whose tool dies, or whose adapter is stopped (another adapter chosen), before
// the tool delivered it is cut short: not flushed (what the tool held never came), not
// stalled, not under way.
TEST_F(LiveCaptureEnds, AFlushEndedByTheToolsDeathOrTheAdaptersStopIsCutShort) {
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "the tool killed" : "the adapter stopped");
    StartAdapter(mCaptureEnd);
    ASSERT_TRUE(Captures());
    const pid_t tool = mAdapter->GetCaptureToolCommunicator().GetToolPID();
    ASSERT_EQ(::kill(tool, SIGSTOP), 0);
    timeval now{};
    ::gettimeofday(&now, nullptr);
    const UInt64 stop = CTimeStamp::TimevalToTimestamp(now);
    mAdapter->FlushThrough(stop);
    Pump(0.2);
    EXPECT_TRUE(mAdapter->IsFlushing());
    if (killed) {
      ASSERT_EQ(::kill(tool, SIGKILL), 0);
      ASSERT_TRUE(PumpUntilEnded(5));
    } else {
      mAdapter->Cleanup();
    }
    EXPECT_NE(mAdapter->GetState(), CInterface::kStateCollecting);
    EXPECT_FALSE(mAdapter->HasFlushedThrough(stop));
    EXPECT_TRUE(mAdapter->IsFlushCutShort(stop));
    EXPECT_FALSE(mAdapter->IsFlushStalled(stop));
    EXPECT_FALSE(mAdapter->IsFlushing());
    mAdapter.reset();
  }
}

// Two stops on one adapter, the device's buffer overflowing between them while the tool
// is held: each flush is delivered with the drops up to its own time, the first none.
// The kernel does not stamp drops: the tool puts them after the last frame its buffer
// took, lasting as long as they take at the pace it took the frames before them, over a
// long stretch of those (no fewer than kPaceFrames, as it takes far more). The second stop
// comes once every frame has reached the tool's socket and the drops, so placed, are over.
TEST_F(LiveCaptureEnds, EachFlushCountsOnlyTheDropsUpToItsOwnTime) {
  // Far more than the device's buffer holds (at most 64 MB), all after the first stop.
  constexpr int kFlood = 60000;
  constexpr UInt16 kLength = 1500;
  constexpr UInt64 kPaceFrames = 8192;
  FloodTap tap(mCaptureEnd, kLength);
  ASSERT_TRUE(tap.OK());
  StartAdapter(mCaptureEnd);
  ASSERT_TRUE(Captures());
  Pump(0.3);
  const auto stamp = StampNow;
  const pid_t tool = mAdapter->GetCaptureToolCommunicator().GetToolPID();
  ASSERT_EQ(::kill(tool, SIGSTOP), 0);
  const UInt64 before = mAdapter->GetDroppedPacketCount();
  const UInt64 first = stamp();
  mAdapter->FlushThrough(first);
  FrameSender sender(mSendEnd);
  ASSERT_TRUE(sender.OK());
  // At a steady 50,000 frames a second, as traffic from elsewhere comes. Each frame is
  // stamped between its time due and its send's return, at most `late` after the time due.
  const Bytes frame = TestFrame(kLength, 1);
  UInt64 lastDue = 0, late = 0;
  {
    StAheadOfOtherWork ahead;
    const UInt64 begun = stamp();
    for (int i = 0; i < kFlood; ++i) {
      lastDue = begun + 20 * UInt64(i);
      while (stamp() < lastDue) {
      }
      sender.Send(frame);
      const UInt64 done = stamp();
      late = std::max(late, done > lastDue ? done - lastDue : 0);
    }
  }
  const auto sent = Clock::now();
  while (tap.Count() < UInt64(kFlood) && Clock::now() - sent < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(tap.Count(), UInt64(kFlood)) << "frames of the flood never reached the capture end";
  // The drops' pace is at most 20 µs + late / kPaceFrames a frame, and the last frame the
  // buffer took came at most late after its time due: the drops end at most
  // late × (1 + kFlood / kPaceFrames) after the last frame's time due.
  const UInt64 placedBy = lastDue + (late * (kPaceFrames + kFlood) + kPaceFrames - 1) / kPaceFrames;
  while (stamp() <= placedBy) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const UInt64 second = stamp();
  mAdapter->FlushThrough(second);
  ASSERT_EQ(::kill(tool, SIGCONT), 0);
  const auto resumed = Clock::now();
  while (!mAdapter->HasFlushedThrough(second) && Clock::now() - resumed < std::chrono::seconds(30)) {
    Pump(0.01);
  }
  ASSERT_TRUE(mAdapter->HasFlushedThrough(second));
  EXPECT_TRUE(mAdapter->HasFlushedThrough(first));
  const UInt64 dropped = mAdapter->GetDroppedPacketCount() - before;
  ASSERT_GT(dropped, 0u) << "the device's buffer did not overflow";
  ASSERT_GT(kFlood - dropped, kPaceFrames) << "the device's buffer took too few frames for the pace";
  EXPECT_EQ(mAdapter->GetDroppedThrough(first), before);
  EXPECT_EQ(mAdapter->GetDroppedThrough(second), before + dropped)
      << "frames sent up to " << late << " µs late, the second stop " << (second - lastDue)
      << " µs after the last";
  EXPECT_TRUE(Shown().empty());
}

// Frames stamped before a stop that the drain's full queue refuses count in that stop's
// flush, whether refused before the tool's delivered record was read or in the pass after
// it; frames stamped after the stop count in the total only. The stand-in tool writes
// nothing: the test writes its frames and its record into the shared rings.
TEST_F(LiveCaptureEnds, QueueRefusalsCountInTheFlushWhoseTimeTheyPrecede) {
  ::setenv("TOOLMIMIC_MODE", "mute", 1);
  mAdapter = std::make_unique<CLibPCapInterface>(mCaptureEnd, mAuthorization);
  mAdapter->SetToolName("Toolmimic");
  // 16 of the test's 1,020-byte records fit; nothing is taken from the queue unpumped.
  constexpr std::size_t kLimit = 16384;
  constexpr UInt64 kAccepted = kLimit / (4 + 16 + 1000);
  mAdapter->SetQueueLimit(kLimit);
  mAdapter->AddPacketHandler(&mHandler);
  mAdapter->Open();
  mAdapter->StartCollection();
  const auto micros = [] {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    return UInt64(now.tv_sec) * 1000000u + UInt64(now.tv_usec);
  };
  const auto stamp = StampNow;
  // Until the tool has reported, every time counts as flushed.
  const auto launch = Clock::now();
  while (mAdapter->HasFlushedThrough(stamp()) && Clock::now() - launch < std::chrono::seconds(10)) {
    Pump(0.05);
  }
  ::unsetenv("TOOLMIMIC_MODE");
  ASSERT_FALSE(mAdapter->HasFlushedThrough(stamp())) << "the stand-in tool did not report";
  CCaptureToolMemory& memory = mAdapter->GetCaptureToolCommunicator().GetMemory();
  CRingBufferContiguous& packets = memory.GetPacketBuffer();
  const auto write = [&](UInt64 inMicros, int inCount) {
    for (int i = 0; i < inCount; ++i) {
      const SPcapBlockHeader header{UInt32(inMicros / 1000000), UInt32(inMicros % 1000000), 1000, 1000};
      CRingBufferContiguous::StWriteBuffer block(packets, sizeof header + 1000);
      ASSERT_NE(block.get(), nullptr);
      std::memset(block.get(), 0, sizeof header + 1000);
      std::memcpy(block.get(), &header, sizeof header);
    }
  };
  const auto refusedReach = [&](UInt64 inCount) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (mAdapter->GetQueueDroppedCount() < inCount && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return mAdapter->GetQueueDroppedCount() == inCount;
  };

  const UInt64 before = micros();
  const UInt64 stop = stamp();
  mAdapter->FlushThrough(stop);
  const UInt64 after = micros() + 1000000;
  // Refused before the record is read: 14 frames from before the stop.
  write(before, int(kAccepted) + 14);
  ASSERT_TRUE(refusedReach(14));
  ASSERT_TRUE(SToolStatus::Delivered(micros()).Write(memory.GetCaptureFeedbackBuffer()));
  EXPECT_TRUE(mAdapter->DrainFeedbackBuffer(memory.GetCaptureFeedbackBuffer()));
  // Refused after it: 20 frames from before the stop and 40 from after it.
  write(before, 20);
  write(after, 40);
  ASSERT_TRUE(refusedReach(74));
  const auto asked = Clock::now();
  while (!mAdapter->HasFlushedThrough(stop) && Clock::now() - asked < std::chrono::seconds(10)) {
    Pump(0.01);
  }
  ASSERT_TRUE(mAdapter->HasFlushedThrough(stop));
  EXPECT_EQ(mAdapter->GetDroppedThrough(stop), 34u);
  EXPECT_EQ(mAdapter->GetDroppedPacketCount(), 74u);
  std::lock_guard<std::mutex> lock(mMutex);
  EXPECT_EQ(mLog.size(), kAccepted);
}

TEST_F(LiveCaptureEnds, AToolThatNeverOpensItsPipeHoldsNothingUp) {
  ::setenv("TOOLMIMIC_MODE", "mute", 1);
  StartAdapter(mCaptureEnd, "Toolmimic");
  std::string why;
  for (int i = 0; i < 100 && mAdapter->GetCaptureToolCommunicator().PollLaunch(why) !=
                                 CCaptureToolCommunicator::kLaunched; ++i) {
    Pump(0.05);
  }
  ::unsetenv("TOOLMIMIC_MODE");
  ASSERT_EQ(mAdapter->GetCaptureToolCommunicator().PollLaunch(why), CCaptureToolCommunicator::kLaunched) << why;
  const pid_t tool = mAdapter->GetCaptureToolCommunicator().GetToolPID();
  Pump(0.3);  // the adapter's timer takes the launch up
  const auto timed = [](const std::function<void()>& inStep) {
    const auto start = Clock::now();
    inStep();
    return Clock::now() - start;
  };
  // A wait on the tool would take its open time-out (10 s); the limits leave room for a
  // loaded machine.
  EXPECT_LT(timed([&] { mAdapter->Repromiscuate(); }), std::chrono::seconds(1)) << "re-arm";
  Bytes image(16 + 64, 0);
  EXPECT_LT(timed([&] {
              for (int i = 0; i < 3; ++i) mAdapter->InternalSendPacket(image.data(), 64, 0);
            }),
            std::chrono::seconds(1))
      << "send";
  Pump(0.3);
  EXPECT_EQ(mAdapter->GetState(), CInterface::kStateCollecting);
  EXPECT_LT(timed([&] { mAdapter->Cleanup(); }), std::chrono::seconds(3)) << "end of the capture";
  EXPECT_NE(::kill(tool, 0), 0) << "the tool is gone";
  EXPECT_TRUE(Shown().empty());
}

// The process has ended and waits to be reaped.
bool HasEnded(pid_t inPID) {
  std::ifstream stat("/proc/" + std::to_string(inPID) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
    return false;
  }
  return line.substr(line.rfind(')') + 2, 1) == "Z";
}

// Children of this process that run the stand-in tool (live or not reaped).
std::size_t StandInChildren() {
  std::size_t count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.find("(Toolmimic)") == std::string::npos) {
      continue;
    }
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state;
    long parent = 0;
    rest >> state >> parent;
    count += parent == long(::getpid());
  }
  return count;
}

// A broken or hostile tool: Start returns at once, the capture ends with one alert, the
// program survives, the log stays short, and no tool is left running or unreaped.
TEST_F(LiveCaptureEnds, BrokenOrHostileToolEndsTheCaptureOnce) {
  const struct {
    const char* mode;
    const char* why;
  } cases[] = {
      {"silent", "did not report"},
      {"shrink", "cut short the shared memory"},
      {"garbage", "damaged the shared memory"},
      // It reported its ID before it ended: it is taken up as started, and its end said.
      {"quick", "ended unexpectedly (exit status 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ::setenv("TOOLMIMIC_MODE", c.mode, 1);
    mAlerts.emplace();
    StLogLines adapterErrors("CLibPCapInterface", log4cpp::Priority::ERROR);
    StLogLines ringErrors("CRingBufferContiguous", log4cpp::Priority::ERROR);
    const auto start = Clock::now();
    StartAdapter(mCaptureEnd, "Toolmimic");
    // Waiting for the tool's report would take its 5-s allowance.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << "Start waits for no tool";
    // A quick tool has ended before anything looks for its process ID: nothing reaps it
    // until the event loop runs, so it waits as a zombie.
    if (std::string(c.mode) == "quick") {
      const pid_t tool = mAdapter->GetCaptureToolCommunicator().GetToolPID();
      EXPECT_GT(tool, 0);
      const auto until = Clock::now() + std::chrono::seconds(20);
      while (tool > 0 && !HasEnded(tool) && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_TRUE(tool > 0 && HasEnded(tool)) << "the quick tool did not end";
    }
    EXPECT_TRUE(PumpUntilEnded(8));
    Pump(1.0);
    ::unsetenv("TOOLMIMIC_MODE");
    const std::vector<std::string> shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Capture stopped: ", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find(c.why), std::string::npos) << shown[0];
    const std::string lines = adapterErrors.Take() + ringErrors.Take();
    EXPECT_LE(std::count(lines.begin(), lines.end(), '\n'), 12) << lines;
    mAdapter.reset();
    EXPECT_EQ(StandInChildren(), 0u);
  }
}

}  // namespace
