#include "capturetool/CCaptureTool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/CToolLinkFolder.h"
#include "platform/powerplant/LException.h"
#include "platform/toolbox/Timing.h"
#include "tests/capturetool/ToolTestSupport.h"

namespace {

using tooltest::Bytes;
using tooltest::NextBlock;

// The application's side of a 4096-byte block and a tool built over the same file, with
// the tool's process-ID block already taken.
class CaptureToolFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    shared = folder.GetFilePath("shared");
    block = std::make_unique<CSharedFileMemoryBlock>(shared, 4096);
    memory = std::make_unique<CCaptureToolMemory>(block->get(), 4096);
    const std::string pipe = folder.GetFilePath("pipe");
    const char* argv[] = {"ignored", shared.c_str(), "4096", "/dev/bleah", pipe.c_str(), nullptr};
    tool = std::make_unique<CCaptureTool>(5, argv);
    Bytes pid = NextBlock(memory->GetCaptureFeedbackBuffer(), 0);
    ASSERT_EQ(pid.size(), 4u);
  }

  // The next record of the capture feedback ring as Of gives it; empty when the ring is
  // empty. A block that is no record fails the test.
  std::string Next() {
    std::string problem;
    std::optional<SToolStatus> status = tooltest::NextStatus(memory->GetCaptureFeedbackBuffer(), 0, problem);
    EXPECT_EQ(problem, "");
    return status ? Of(*status) : std::string();
  }
  // Every field of a record, for comparing records.
  static std::string Of(const SToolStatus& status) {
    return std::to_string(status.mKind) + "/" + std::to_string(status.mSeverity) + " " +
           std::to_string(status.mNumbers[0]) + " " + std::to_string(status.mNumbers[1]) + " " +
           status.mDetail;
  }

  // A 60-byte frame stamped at the given microseconds, read by the tool and taken off
  // its packet ring.
  void FrameAt(UInt64 micros) {
    pcap_pkthdr header = Header(60, 60);
    header.ts.tv_sec = time_t(micros / 1000000);
    header.ts.tv_usec = suseconds_t(micros % 1000000);
    const Bytes frame(60, 0x22);
    CCaptureTool::PCapCallback(reinterpret_cast<u_char*>(tool.get()), &header, frame.data());
    NextBlock(memory->GetPacketBuffer(), 0);
  }

  static pcap_pkthdr Header(UInt32 caplen, UInt32 len) {
    pcap_pkthdr header{};
    header.ts.tv_sec = 1234567890;
    header.ts.tv_usec = 654321;
    header.caplen = caplen;
    header.len = len;
    return header;
  }

  CToolLinkFolder folder;
  std::string shared;
  std::unique_ptr<CSharedFileMemoryBlock> block;
  std::unique_ptr<CCaptureToolMemory> memory;
  std::unique_ptr<CCaptureTool> tool;
};

TEST(CaptureToolArguments, RefusedCommandLines) {
  CToolLinkFolder folder;
  const std::string s1 = folder.GetFilePath("shared");
  CSharedFileMemoryBlock block(s1, 10240);
  const char* s0 = "/does/not/matter";
  const char* p = s1.c_str();
  const char* pipe = "/tmp/pipe";
  struct Case {
    int argc;
    std::vector<const char*> argv;  // empty: a null array
    const char* message;            // null: any refusal
  };
  const Case cases[] = {
      {5, {}, "argv must not be null"},
      {5, {nullptr, nullptr, nullptr, nullptr, nullptr}, "argv[ 0 ] must not be null"},
      {5, {"", nullptr, nullptr, nullptr, nullptr}, "argv[ 0 ] must not be empty"},
      {5, {s0, "", nullptr, nullptr, nullptr}, "argv[ 1 ] must not be empty"},
      {5, {s0, p, nullptr, nullptr, nullptr}, "argv[ 2 ] must not be null"},
      {5, {s0, p, "10240", "", nullptr}, "argv[ 3 ] must not be empty"},
      {5, {s0, p, "10240", "eth0", nullptr}, "argv[ 4 ] must not be null"},
      {4, {s0, p, "10240", "eth0", pipe}, "argc must be 5"},
      {6, {s0, p, "10240", "eth0", pipe}, "argc must be 5"},
      {5, {s0, p, "twelve", "eth0", pipe}, "argv[ 2 ] must be an integer, 3104 or greater"},
      {5, {s0, p, "3103", "eth0", pipe}, "argv[ 2 ] must be an integer, 3104 or greater"},
      {5, {s0, p, "-1", "eth0", pipe}, "argv[ 2 ] must be an integer, 3104 or greater"},
      {5, {s0, p, "10240x", "eth0", pipe}, "argv[ 2 ] must be an integer, 3104 or greater"},
      {5, {s0, p, "99999999999", "eth0", pipe}, "argv[ 2 ] must be 1073741824 or less"},
      {5, {s0, p, "2000", "eth0", pipe}, "argv[ 2 ] must be an integer, 3104 or greater"},
      {5, {s0, p, "10240", "a-device-name-too-long", pipe}, nullptr},
      {5, {s0, "/no/such/folder/shared", "10240", "eth0", pipe}, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = c.argv;
    argv.resize(6, nullptr);
    try {
      CCaptureTool tool(c.argc, c.argv.empty() ? nullptr : argv.data());
      ADD_FAILURE() << "accepted: " << (c.message ? c.message : "");
    } catch (const std::exception& e) {
      if (c.message != nullptr) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
  }
  // Nothing of the refused calls reached the block: its rings are still unformatted.
  const UInt8* bytes = static_cast<const UInt8*>(block.get());
  EXPECT_EQ(bytes[8 + 16], 0);
}

TEST(CaptureToolArguments, SharedFileMustBePrivate) {
  CToolLinkFolder folder;
  const std::string shared = folder.GetFilePath("shared");
  { CSharedFileMemoryBlock block(shared, 4096); }
  ::chmod(shared.c_str(), 0644);
  const char* argv[] = {"x", shared.c_str(), "4096", "eth0", "/tmp/p", nullptr};
  EXPECT_THROW(CCaptureTool(5, argv), std::runtime_error);
}

TEST_F(CaptureToolFixture, ProcessIDIsTheFirstBlock) {
  CCaptureToolMemory fresh(block->get(), 4096);
  const char* argv[] = {"x", shared.c_str(), "4096", "/dev/blorp", "/tmp/p", nullptr};
  CCaptureTool second(5, argv);
  Bytes pid = NextBlock(fresh.GetCaptureFeedbackBuffer(), 0);
  ASSERT_EQ(pid.size(), 4u);
  SInt32 value;
  std::memcpy(&value, pid.data(), 4);
  EXPECT_EQ(value, SInt32(::getpid()));
  EXPECT_EQ(second.GetDeviceName(), "/dev/blorp");
  // Armed from the start, so a tool whose application never takes over ends by itself.
  const UInt32 deadline = fresh.GetStatistics()->mWatchdogTimer;
  EXPECT_GT(deadline, TickCount());
  EXPECT_LE(deadline, TickCount() + CCaptureTool::kStartWatchdogTicks);
}

TEST_F(CaptureToolFixture, PacketRecord) {
  const char data[] = "This is the packet data";
  pcap_pkthdr header = Header(23, 23);
  CCaptureTool::PCapCallback(reinterpret_cast<u_char*>(tool.get()), &header,
                             reinterpret_cast<const u_char*>(data));
  Bytes record = NextBlock(memory->GetPacketBuffer(), 0);
  ASSERT_EQ(record.size(), 43u);
  SInt32 seconds, microseconds;
  UInt32 caplen, len;
  std::memcpy(&seconds, &record[0], 4);
  std::memcpy(&microseconds, &record[4], 4);
  std::memcpy(&caplen, &record[8], 4);
  std::memcpy(&len, &record[12], 4);
  EXPECT_EQ(seconds, 1234567890);
  EXPECT_EQ(microseconds, 654321);
  EXPECT_EQ(caplen, 23u);
  EXPECT_EQ(len, 27u);
  EXPECT_EQ(std::string(record.begin() + 16, record.begin() + 39), data);
  EXPECT_EQ(Bytes(record.begin() + 39, record.end()), Bytes(4, 0));
}

// A frame cut by the snapshot length: only the captured bytes exist and are carried,
// and the length field agrees with the block.
TEST_F(CaptureToolFixture, CutFrameCarriesTheCapturedBytes) {
  const Bytes data(10, 0x5A);
  pcap_pkthdr header = Header(10, 1500);
  CCaptureTool::PCapCallback(reinterpret_cast<u_char*>(tool.get()), &header, data.data());
  Bytes record = NextBlock(memory->GetPacketBuffer(), 0);
  ASSERT_EQ(record.size(), 30u);
  UInt32 len;
  std::memcpy(&len, &record[12], 4);
  EXPECT_EQ(len, record.size() - 16);
  EXPECT_EQ(Bytes(record.begin() + 16, record.begin() + 26), data);
}

TEST_F(CaptureToolFixture, FullRingCountsDroppedFramesAndKeepsUnreadOnes) {
  const Bytes frame(600, 0x11);
  pcap_pkthdr header = Header(600, 600);
  int written = 0;
  while (memory->GetDroppedPacketCount() == 0 && written < 10) {
    CCaptureTool::PCapCallback(reinterpret_cast<u_char*>(tool.get()), &header, frame.data());
    ++written;
  }
  EXPECT_EQ(memory->GetDroppedPacketCount(), 1u);
  const Bytes big(4096, 'Z');
  pcap_pkthdr bigHeader = Header(4096, 4096);
  CCaptureTool::PCapCallback(reinterpret_cast<u_char*>(tool.get()), &bigHeader, big.data());
  EXPECT_EQ(memory->GetDroppedPacketCount(), 2u);
  EXPECT_EQ(tool->GetRingFullCount(), 2u);
  for (int i = 0; i < written - 1; ++i) {
    Bytes record = NextBlock(memory->GetPacketBuffer(), 0);
    ASSERT_EQ(record.size(), 620u) << i;
    EXPECT_EQ(record[16], 0x11);
  }
  EXPECT_TRUE(NextBlock(memory->GetPacketBuffer(), 0).empty());
  EXPECT_EQ(Next(), "") << "a full packet ring is counted, not reported";
}

// Frames the device's buffer dropped and frames a full ring refused are counted apart;
// the shared dropped count is their sum, and the report gives all three.
TEST_F(CaptureToolFixture, DeviceAndRingDropsAreCountedApartAndSummed) {
  const Bytes big(4096, 'Z');
  pcap_pkthdr bigHeader = Header(4096, 4096);
  for (int i = 0; i < 2; ++i) {
    CCaptureTool::PCapCallback(reinterpret_cast<u_char*>(tool.get()), &bigHeader, big.data());
  }
  // The kernel's count is a running total: only what is new is added.
  for (UInt32 kernel : {7u, 7u, 10u}) {
    tool->AddDeviceDrops(kernel);
  }
  EXPECT_EQ(tool->GetDeviceDropCount(), 10u);
  EXPECT_EQ(tool->GetRingFullCount(), 2u);
  EXPECT_EQ(memory->GetDroppedPacketCount(), 12u);

  tool->ReportDrops(true);
  EXPECT_EQ(Next(), Of(SToolStatus::Drops(10, 2)));
  tool->ReportDrops(true);
  EXPECT_EQ(Next(), "") << "no new drops, no report";
  // While frames keep coming, a change waits for the next second.
  tool->AddDeviceDrops(11);
  tool->ReportDrops(false);
  EXPECT_EQ(Next(), "");
  tool->ReportDrops(true);
  EXPECT_EQ(Next(), Of(SToolStatus::Drops(11, 2)));
  EXPECT_EQ(memory->GetDroppedPacketCount(), 13u);
  // Frames the interface itself dropped are the device's too, its count wrapping as well.
  tool->AddDeviceDrops(11, 0xFFFFFFFEu);
  tool->AddDeviceDrops(12, 3);
  EXPECT_EQ(tool->GetDeviceDropCount(), UInt64(11) + 0xFFFFFFFEu + 6);
}

// A delivery request ends with a delivered record for the request's time only once every
// frame the device held then is surely read: a frame stamped past the request (and its
// margin) was read, or as many frames as the device held, by counts taken after the
// margin, were read. Time alone, or a read that finds nothing, says nothing. The drops so
// far come just before the record.
TEST_F(CaptureToolFixture, DeliveryEndsOnlyWhenEveryFrameTheDeviceHeldAtTheRequestWasRead) {
  EXPECT_FALSE(tool->FinishDeliveryIfDone()) << "nothing was asked";
  constexpr SInt64 kMargin = SInt64(CCaptureTool::kDeliverStampMarginMicroseconds);
  const struct {
    const char* name;
    SInt64 frameAfter;   // a frame stamped this long after the request; 0: none
    SInt64 countsAfter;  // the device's counts taken this long after it; 0: none
    UInt32 unread;       // frames the device held then that were not read yet
    UInt32 dropped;      // frames it dropped among those it took in
    bool done;
  } cases[] = {
      {"nothing read, nothing counted", 0, 0, 0, 0, false},
      {"a frame within the margin says nothing", kMargin / 2, 0, 0, 0, false},
      {"a frame stamped before the request", -5000, 0, 0, 0, false},
      {"a frame stamped past the request", kMargin + 1000, 0, 0, 0, true},
      {"counts taken within the margin are not used", 0, kMargin / 2, 0, 0, false},
      {"the device held frames not yet read", 0, kMargin, 3, 0, false},
      {"every frame the device held was read", 0, kMargin, 0, 0, true},
      {"dropped frames are not waited for", 0, kMargin + 5, 0, 7, true},
  };
  UInt64 asked = 1234567890ull * 1000000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asked += 10 * 1000000;  // each case well after the last one's frames
    tool->BeginDelivery(asked);
    ASSERT_TRUE(tool->IsDelivering());
    if (c.frameAfter != 0) FrameAt(UInt64(SInt64(asked) + c.frameAfter));
    if (c.countsAfter != 0) {
      tool->NoteDeviceCounts(tool->GetFramesRead() + c.unread + c.dropped, c.dropped,
                             UInt64(SInt64(asked) + c.countsAfter));
    }
    EXPECT_EQ(tool->FinishDeliveryIfDone(), c.done);
    EXPECT_EQ(tool->IsDelivering(), !c.done);
    EXPECT_EQ(Next(), c.done ? Of(SToolStatus::Delivered(asked)) : "");
    EXPECT_EQ(Next(), "");
    if (c.unread != 0) {
      // The frames the device held come, stamped before the request.
      for (UInt32 i = 1; i < c.unread; ++i) FrameAt(asked - 100);
      EXPECT_FALSE(tool->FinishDeliveryIfDone()) << "one is still unread";
      FrameAt(asked - 100);
      EXPECT_TRUE(tool->FinishDeliveryIfDone());
      EXPECT_EQ(Next(), Of(SToolStatus::Delivered(asked)));
    }
    FrameAt(asked + 2 * 1000000);  // the next case starts afresh
    tool->FinishDeliveryIfDone();
    Next();
  }
  // A later request moves the time on, and counts taken for the earlier one do not count
  // for it; the drops so far are reported first.
  asked += 10 * 1000000;
  tool->BeginDelivery(asked);
  tool->NoteDeviceCounts(tool->GetFramesRead(), 0, asked + UInt64(kMargin));
  tool->BeginDelivery(asked + 20);
  tool->AddDeviceDrops(3);
  EXPECT_FALSE(tool->FinishDeliveryIfDone());
  tool->NoteDeviceCounts(tool->GetFramesRead() + 3, 3, asked + 20 + UInt64(kMargin));
  EXPECT_TRUE(tool->FinishDeliveryIfDone());
  EXPECT_EQ(Next(), Of(SToolStatus::Drops(3, 0)));
  EXPECT_EQ(Next(), Of(SToolStatus::Delivered(asked + 20, 3)));
}

// A tool held (a busy machine, or a full packet ring) while the device's buffer fills:
// what the device drops meanwhile comes in the stretch where its buffer took no frame,
// from the last frame it took before it was full to the first it took once the tool read
// again (or to the tool's look, when that came first). The delivered record counts the
// drops up to the request: none when the buffer filled after it, their share of the time
// when it filled before, all when the look came first; the same whether the tool looked
// at the device's counts once or many times during the hold, before it read or only after
// reading past the drops, and whether or not an earlier hold came before. Drops last as
// long as they take at the rate the frames came at: traffic that ended during the hold
// leaves none after it.
TEST_F(CaptureToolFixture, TheDeliveredRecordCountsOnlyTheDropsUpToTheRequest) {
  constexpr UInt64 kHeld = 2000000;
  const struct {
    const char* name;
    UInt64 fullAfter;   // the device's buffer filled this long into the hold
    UInt64 askedAfter;  // the request, this long into it
    bool readFirst;     // the tool read the frames taken after the drops before it looked
    int looks;          // looks at the device's counts during the hold, evenly apart
    UInt32 dropped;     // frames dropped in all
    UInt64 dropsEnd;    // the drops ended this long into the hold (the traffic ended)
    UInt64 held;        // the tool runs again this long after the hold began
    UInt64 through;     // of the drops, those up to the request
  } cases[] = {
      {"filled after the request", 1500000, 1000000, false, 1, 900, kHeld, kHeld, 0},
      {"filled before the request", 500000, 1000000, false, 1, 900, kHeld, kHeld, 300},
      {"asked after the look", 500000, 3000000, false, 1, 900, kHeld, kHeld, 900},
      {"filled after the request, read past the drops first", 1500000, 1000000, true, 1, 900, kHeld, kHeld,
       0},
      {"filled before the request, read past the drops first", 500000, 1000000, true, 1, 900, kHeld, kHeld,
       300},
      {"asked after the look, read past the drops first", 500000, 3000000, true, 1, 900, kHeld, kHeld, 900},
      {"two looks", 500000, 1200000, false, 2, 900, kHeld, kHeld, 420},
      {"three looks", 500000, 1200000, false, 3, 900, kHeld, kHeld, 420},
      {"six looks", 500000, 1200000, false, 6, 900, kHeld, kHeld, 420},
      {"one look after holds with many", 500000, 1025000, false, 1, 900, kHeld, kHeld, 315},
      // 100 frames in 0.5 s: 300 drops at that rate last 1.5 s, up to 2 s into the hold.
      {"the traffic ended during the hold", 500000, 1000000, false, 1, 300, 2000000, 3000000, 100},
      {"the traffic ended long before the look", 500000, 1000000, false, 1, 300, 2000000, 6000000, 100},
      // The drops came slower than the frames before them, and the traffic went on.
      {"the traffic slowed during the hold", 500000, 1000000, false, 1, 150, kHeld, kHeld, 50},
  };
  UInt64 base = 1300000000ull * 1000000;
  UInt32 kernelDrops = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base += 10 * 1000000;
    const UInt64 held = c.held;
    FrameAt(base - 1000);
    tool->NoteDeviceDropSpan(0, tool->GetFramesRead(), base);
    const UInt64 before = tool->GetDeviceDropCount() + tool->GetRingFullCount();
    // The hold: the buffer takes 100 frames, the last at fullAfter, then drops at an even
    // rate until dropsEnd; the tool reads again at held; then, where the traffic goes on,
    // 50 frames more, once every 5 ms.
    if (c.askedAfter < held) tool->BeginDelivery(base + c.askedAfter);
    const auto dropsBy = [&](UInt64 after) {
      if (after <= c.fullAfter) return UInt32(0);
      if (after >= c.dropsEnd) return c.dropped;
      return UInt32((long double)c.dropped * (after - c.fullAfter) / (c.dropsEnd - c.fullAfter) + 0.5L);
    };
    const auto takenBy = [&](UInt64 after) {
      return UInt32(std::min<UInt64>(100, after * 100 / c.fullAfter));
    };
    UInt64 look = base + held;
    const UInt32 read = tool->GetFramesRead();
    const auto readHeld = [&] {
      for (int i = 1; i <= 100; ++i) FrameAt(base + c.fullAfter * UInt64(i) / 100);
    };
    if (c.readFirst) {
      readHeld();
      for (int i = 0; i < 50; ++i) FrameAt(base + held + UInt64(i) * 5000);
      look += 50 * 5000;
      kernelDrops += c.dropped;
      tool->AddDeviceDrops(kernelDrops);
      tool->NoteDeviceDropSpan(c.dropped, tool->GetFramesRead(), look);
    } else {
      UInt32 counted = 0;
      for (int j = 1; j <= c.looks; ++j) {
        const UInt64 at = held * UInt64(j) / UInt64(c.looks);
        const UInt32 now = dropsBy(at);
        kernelDrops += now - counted;
        tool->AddDeviceDrops(kernelDrops);
        tool->NoteDeviceDropSpan(now - counted, read + takenBy(at), base + at);
        counted = now;
      }
      readHeld();
      if (c.dropsEnd >= held) {
        // The tool reads on past the hold (where the traffic went on) before it delivers.
        for (int i = 0; i < 50; ++i) FrameAt(base + held + UInt64(i) * 5000);
        look += 50 * 5000;
        tool->NoteDeviceDropSpan(0, tool->GetFramesRead(), look);
      } else {
        // The traffic had ended: a look a while later finds the buffer took nothing.
        look += 100000;
        tool->NoteDeviceDropSpan(0, tool->GetFramesRead(), look);
      }
    }
    if (c.askedAfter >= held) tool->BeginDelivery(base + c.askedAfter);
    tool->NoteDeviceCounts(tool->GetFramesRead() + kernelDrops, kernelDrops,
                           std::max(look, base + c.askedAfter) + 1 + CCaptureTool::kDeliverStampMarginMicroseconds);
    ASSERT_TRUE(tool->FinishDeliveryIfDone());
    Next();  // the drops so far
    EXPECT_EQ(Next(), Of(SToolStatus::Delivered(base + c.askedAfter, before + c.through)));
  }
}

// A tool held while a jittery sender keeps its average rate, one frame every 200 µs: it
// stalls, then catches up in a burst just before the device's buffer is full. The drops
// that follow, until the traffic ends during the hold, come at that average rate, as the
// frames before them came over a long stretch: not at the burst's rate, nor at a rate
// that counts the trickle of frames the buffer took before the traffic began.
TEST_F(CaptureToolFixture, DropsAfterAHoldComeAtTheRateOfTheFramesTakenBeforeThem) {
  const struct {
    const char* name;
    UInt32 trickle;  // frames 50 ms apart first
    UInt32 even;     // then frames 200 µs apart
    UInt32 burst;    // then, after a stall, frames 5 µs apart, the last 200 µs × (even + burst) on
  } holds[] = {
      {"a second of traffic", 0, 3000, 2000},
      {"four seconds of traffic after a trickle of five", 100, 18000, 2000},
  };
  constexpr UInt32 kDropped = 2000;  // lasting 0.4 s at the sender's rate
  UInt64 base = 1600000000ull * 1000000;
  for (const auto& h : holds) {
    SCOPED_TRACE(h.name);
    base += 100 * 1000000;
    FrameAt(base - 1000);
    tool->NoteDeviceDropSpan(0, tool->GetFramesRead(), base);
    const UInt64 before = tool->GetDeviceDropCount() + tool->GetRingFullCount();
    const UInt64 traffic = base + UInt64(h.trickle) * 50000;
    const UInt64 full = traffic + 200 * UInt64(h.even + h.burst);
    const UInt32 taken = h.trickle + h.even + h.burst;
    const auto stampOf = [&](UInt32 i) {
      if (i <= h.trickle) return base + 50000 * UInt64(i);
      if (i <= h.trickle + h.even) return traffic + 200 * UInt64(i - h.trickle);
      return full - 5 * UInt64(taken - i);
    };
    // The tool looks again 1 s after the buffer was full, reads what it took, and a look
    // later finds it took nothing since: the traffic had ended.
    const UInt32 read = tool->GetFramesRead();
    tool->AddDeviceDrops(UInt32(tool->GetDeviceDropCount()) + kDropped);
    tool->NoteDeviceDropSpan(kDropped, read + taken, full + 1000000);
    for (UInt32 i = 1; i <= taken; ++i) FrameAt(stampOf(i));
    tool->NoteDeviceDropSpan(0, tool->GetFramesRead(), full + 1100000);
    const struct {
      SInt64 after;  // since the buffer was full
      UInt64 through;
    } cases[] = {
        {-100000, 0}, {0, 0}, {100000, 500}, {300000, 1500}, {400000, 2000}, {900000, 2000},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.after);
      EXPECT_EQ(tool->DropsThrough(UInt64(SInt64(full) + c.after)), before + c.through);
    }
  }
}

// Frames refused by a full packet ring count at their own stamps: drops far apart in time
// stay apart, so a request between them counts only those before it.
TEST_F(CaptureToolFixture, RingDropsFarApartCountOnEitherSideOfTheRequest) {
  const struct {
    const char* name;
    UInt64 beforeAgo;  // a burst of drops this long before the request
    UInt32 before;
    UInt64 afterBy;  // and one this long after it
    UInt32 after;
  } cases[] = {
      {"a minute before, a second after", 60000000, 5, 1000000, 40},
      {"a second before, half a minute after", 1000000, 10, 30000000, 10},
      {"just before, just after", 20000, 7, 20000, 3},
  };
  UInt64 asked = 1500000000ull * 1000000;
  // A frame longer than the ring never fits: it is dropped at its stamp.
  const auto dropAt = [&](UInt64 micros) {
    pcap_pkthdr header = Header(8000, 8000);
    header.ts.tv_sec = time_t(micros / 1000000);
    header.ts.tv_usec = suseconds_t(micros % 1000000);
    const Bytes frame(8000, 0x33);
    CCaptureTool::PCapCallback(reinterpret_cast<u_char*>(tool.get()), &header, frame.data());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asked += 100 * 1000000;
    const UInt64 before = tool->GetDeviceDropCount() + tool->GetRingFullCount();
    for (UInt32 i = 0; i < c.before; ++i) dropAt(asked - c.beforeAgo + i * 1000);
    for (UInt32 i = 0; i < c.after; ++i) dropAt(asked + c.afterBy + i * 1000);
    ASSERT_EQ(tool->GetRingFullCount(), before + c.before + c.after);
    tool->BeginDelivery(asked);
    FrameAt(asked + c.afterBy + 100000);
    ASSERT_TRUE(tool->FinishDeliveryIfDone());
    Next();  // the drops so far
    EXPECT_EQ(Next(), Of(SToolStatus::Delivered(asked, before + c.before)));
  }
}

// More looks with drops than the tool keeps apart: the oldest are merged, and every later
// one is still placed once its frames are read, so the count up to a request stays right.
TEST_F(CaptureToolFixture, DropsOfManyLooksAreAllPlacedAfterTheOldestAreMerged) {
  const UInt64 base = 1400000000ull * 1000000;
  constexpr int kLooks = 600;  // each one millisecond: a frame at +400 µs, a drop, a look at +500
  tool->NoteDeviceDropSpan(0, tool->GetFramesRead(), base);
  UInt32 kernelDrops = 0;
  for (int i = 0; i < kLooks; ++i) {
    const UInt64 at = base + UInt64(i) * 1000;
    tool->AddDeviceDrops(++kernelDrops);
    // The frame before the drop is not read yet when the look counts it.
    tool->NoteDeviceDropSpan(1, tool->GetFramesRead() + 1, at + 500);
    FrameAt(at + 400);
  }
  // Asked at a look: the drops of the looks up to it, merged or not, came before.
  const UInt64 asked = base + UInt64(kLooks / 2 - 1) * 1000 + 500;
  tool->BeginDelivery(asked);
  FrameAt(asked + 10 * CCaptureTool::kDeliverStampMarginMicroseconds);
  ASSERT_TRUE(tool->FinishDeliveryIfDone());
  Next();  // the drops so far
  EXPECT_EQ(Next(), Of(SToolStatus::Delivered(asked, kLooks / 2)));
}

TEST(CaptureToolBuffer, DeviceBufferGrowsWithTheLinkWithinItsBounds) {
  const struct {
    long megabits;
    int bytes;
  } cases[] = {
      {0, CCaptureTool::kMinDeviceBufferByteCount},       // speed unknown
      {100, CCaptureTool::kMinDeviceBufferByteCount},     // 625 kB of link time
      {1000, 6250000},                                    // 50 ms at 1 Gbit/s
      {10000, 62500000},                                  // 50 ms at 10 Gbit/s
      {100000, CCaptureTool::kMaxDeviceBufferByteCount},  // capped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CCaptureTool::DeviceBufferByteCount(c.megabits), c.bytes) << c.megabits;
  }
}

TEST_F(CaptureToolFixture, FailuresBecomeFailureRecords) {
  tool->ReportStatus(SToolStatus::Failure("This is an error report"));
  EXPECT_EQ(Next(), Of(SToolStatus::Failure("This is an error report")));
  CCaptureTool::PCapCallback(reinterpret_cast<u_char*>(tool.get()), nullptr, nullptr);
  EXPECT_EQ(Next(), Of(SToolStatus::Failure("inPacketHeader must not be NULL")));
  pcap_pkthdr header = Header(4, 4);
  CCaptureTool::PCapCallback(reinterpret_cast<u_char*>(tool.get()), &header, nullptr);
  EXPECT_EQ(Next(), Of(SToolStatus::Failure("inPacketData must not be NULL")));
  const UInt8 data[4] = {};
  CCaptureTool::PCapCallback(nullptr, &header, data);  // logged only
  EXPECT_EQ(Next(), "");
  EXPECT_TRUE(NextBlock(memory->GetPacketBuffer(), 0).empty());
  LException pp('asrt', std::string("broken"));
  EXPECT_EQ(CCaptureTool::FeedbackText(pp), "err=1634955892 (asrt) broken");
}

TEST_F(CaptureToolFixture, FeedbackRingFullLosesRecordsQuietly) {
  const SToolStatus failure = SToolStatus::Failure(std::string(100, 'x'));
  for (int i = 0; i < 20; ++i) {
    tool->ReportStatus(failure);
  }
  int got = 0;
  while (Next() == Of(failure)) {
    ++got;
  }
  EXPECT_GT(got, 0);
  EXPECT_LT(got, 20);
}

TEST(CaptureToolFakeFCS, AppendsFourZerosAndRaisesTheLength) {
  UInt8 record[16 + 3 + 4];
  std::memset(record, 0xEE, sizeof record);
  const UInt32 len = 3;
  std::memcpy(record + 12, &len, 4);
  CCaptureTool::WriteFakeFCS(record);
  UInt32 raised;
  std::memcpy(&raised, record + 12, 4);
  EXPECT_EQ(raised, 7u);
  EXPECT_EQ(record[18], 0xEE);
  EXPECT_EQ(Bytes(record + 19, record + 23), Bytes(4, 0));
}

}  // namespace
