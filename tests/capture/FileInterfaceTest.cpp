#include "capture/CFileInterface.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <log4cpp/Category.hh>

#include "packets/BigEndian.h"
#include "platform/powerplant/LException.h"
#include "platform/toolbox/TimeManager.h"
#include "tests/capture/AdapterTestSupport.h"
#include "ui/UAlertUtilsTesting.h"
#include "tests/support/CallingAppender.h"
#include "tests/support/ScratchFolder.h"

namespace {

using namespace adaptertest;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct SFileRecord {
  UInt64 time;
  UInt16 length;
  UInt16 slice = 0;
  UInt8 seed = 0;
};

// A packet file of the program's own format: the 50-byte header (version 7, the file's
// length at offset 2), then each record, padded to an even length.
Bytes PacketFile(const std::vector<SFileRecord>& records) {
  Bytes file(50, 0);
  file[0] = 7;
  for (const SFileRecord& r : records) {
    Bytes header(16, 0);
    BigEndian::Store16(&header[2], r.length);
    BigEndian::Store16(&header[4], r.slice);
    header[6] = 0x10;  // flags are carried over
    BigEndian::Store64(&header[8], r.time);
    file.insert(file.end(), header.begin(), header.end());
    const std::size_t n = r.slice != 0 ? r.slice : r.length;
    Bytes data = UdpFrame(n, r.seed);
    file.insert(file.end(), data.begin(), data.end());
    if (n & 1) {
      file.push_back(0xEE);
    }
  }
  BigEndian::Store32(&file[2], UInt32(file.size()));
  return file;
}

class FileReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseTables());
    mPath = TestScratchFolder("replay");
  }
  void TearDown() override {
    mAdapter.reset();
    fs::remove(mPath);
  }

  // Writes the bytes, opens an adapter on them and registers the recorder.
  void Open(const Bytes& bytes) {
    std::ofstream(mPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  std::streamsize(bytes.size()));
    FSRef ref{};
    std::strncpy(ref.path, mPath.c_str(), sizeof ref.path - 1);
    mAdapter = std::make_unique<CFileInterface>(ref);
    mAdapter->Open();
    mAdapter->AddPacketHandler(&mHandler);
  }

  std::size_t Count() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLog.size();
  }
  // Waits until count packets came or the time is up.
  bool WaitFor(std::size_t count, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Count() < count && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Count() >= count;
  }

  fs::path mPath;
  std::vector<SReceived> mLog;
  std::mutex mMutex;
  RecordingHandler mHandler{1, mLog, mMutex};
  std::unique_ptr<CFileInterface> mAdapter;
};

TEST_F(FileReplay, PlaysBatchesWithTheFileTimingAndStartsAgain) {
  // Records at 0 µs, 500 µs and 1 s: the first two play in one firing, the third comes
  // 1 s later, then after 2 ms the first again. A late firing on a busy machine only adds
  // to a gap; the upper bounds leave most of a second for that and still rule out a
  // doubled wait and a restart that waits the file's span or 2 s.
  Open(PacketFile({{1000000, 64, 0, 1}, {1000500, 61, 0, 2}, {2000000, 100, 40, 3}}));
  mAdapter->StartCollection();
  ASSERT_TRUE(WaitFor(5, 20.0));
  mAdapter->StopCollection();
  std::lock_guard<std::mutex> lock(mMutex);
  EXPECT_EQ(mLog[0].data, UdpFrame(64, 1));
  EXPECT_EQ(mLog[1].data, UdpFrame(61, 2)) << "odd record read without its pad byte";
  EXPECT_EQ(mLog[2].data, UdpFrame(40, 3));
  EXPECT_EQ(UInt16(mLog[2].header.fPacketLength), 100);
  EXPECT_EQ(UInt16(mLog[2].header.fSliceLength), 40);
  EXPECT_EQ(mLog[2].header.fFlags, 0x10);
  EXPECT_NE(UInt16(mLog[0].header.fTierkey), 0) << "classified anew";
  EXPECT_EQ(mLog[3].data, mLog[0].data) << "after the last record the first comes again";

  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  auto gap = [&](int a, int b) {
    return duration_cast<milliseconds>(mLog[b].when - mLog[a].when).count();
  };
  EXPECT_LT(gap(0, 1), 50) << "packets under 1 ms apart play together";
  EXPECT_GE(gap(1, 2), 995);
  EXPECT_LT(gap(1, 2), 1900);
  EXPECT_LT(gap(2, 3), 800) << "the restart waits 2 ms";
}

TEST_F(FileReplay, NeverReadsPastTheEnd) {
  // The sanitizer sees any read beyond the file's bytes.
  struct {
    const char* what;
    Bytes bytes;
    std::size_t expected;  // packets delivered before stopping or in the first batch
  } cases[] = {
      {"header only", PacketFile({}), 0},
      {"header and a partial record header", [] {
         Bytes b = PacketFile({});
         b.resize(60, 0);
         BigEndian::Store32(&b[2], 60);
         return b;
       }(), 0},
      {"one record cut short", [] {
         Bytes b = PacketFile({{0, 64}});
         b.resize(b.size() - 10);
         BigEndian::Store32(&b[2], UInt32(b.size()));
         return b;
       }(), 0},
  };
  for (auto& c : cases) {
    mLog.clear();
    Open(c.bytes);
    mAdapter->StartCollection();
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (mAdapter->GetState() == CInterface::kStateCollecting && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(mAdapter->GetState(), CInterface::kStateIdle) << c.what << ": replay stops itself";
    EXPECT_EQ(Count(), c.expected) << c.what;
    mAdapter.reset();
  }
}

// A replay with nothing to play stops itself from its routine, which removes its task.
// The adapter deleted on another thread meanwhile goes only once that routine has ended:
// the routine is held in its last line of log until the deletion either waits for it in
// the Time Manager or is done.
TEST_F(FileReplay, DeletingTheAdapterWaitsForTheRoutineThatStoppedTheReplay) {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool deleted = false;
  bool deletedWhileHeld = false;
  const std::thread::id main = std::this_thread::get_id();
  log4cpp::Category& category = log4cpp::Category::getInstance("CInterface");
  const log4cpp::Priority::Value priority = category.getPriority();
  auto* holding = new testsupport::CallingAppender([&](const std::string& inLine) {
    if (std::this_thread::get_id() == main || inLine.find("-> Idle") == std::string::npos) return;
    std::unique_lock lock(mutex);
    if (held) return;
    held = true;
    changed.notify_all();
    // The deletion is waited for without a bound: a remover that waits for this routine
    // is seen at its next check.
    while (!deleted && TimeManagerRemoversWaiting() == 0) {
      changed.wait_for(lock, std::chrono::milliseconds(1));
    }
    deletedWhileHeld = deleted;
  });
  category.addAppender(holding);
  category.setPriority(log4cpp::Priority::DEBUG);
  Open(PacketFile({}));
  mAdapter->StartCollection();
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return held; }));
  }
  std::thread deleter([&] {
    mAdapter.reset();
    std::lock_guard lock(mutex);
    deleted = true;
    changed.notify_all();
  });
  deleter.join();
  category.removeAppender(holding);  // and deletes it
  category.setPriority(priority);
  EXPECT_FALSE(deletedWhileHeld) << "the adapter went while its routine ran";
}

TEST_F(FileReplay, LastRecordRunningPastTheEndIsSkipped) {
  // Less than 1 ms apart: the cut record would belong to the first one's batch.
  Bytes bytes = PacketFile({{0, 64, 0, 1}, {500, 200, 0, 2}});
  bytes.resize(bytes.size() - 100);
  BigEndian::Store32(&bytes[2], UInt32(bytes.size()));
  Open(bytes);
  mAdapter->StartCollection();
  ASSERT_TRUE(WaitFor(3, 5.0));
  mAdapter->StopCollection();
  std::lock_guard<std::mutex> lock(mMutex);
  for (const SReceived& r : mLog) {
    EXPECT_EQ(r.data, UdpFrame(64, 1));
  }
}

TEST_F(FileReplay, StampAtTheTopOfItsRangeStillWaitsBeforeStartingAgain) {
  // The wait after the last record must not come from adding to its stamp, which would
  // wrap round to an earlier time and replay the file in a loop that never ends.
  class CountingHandler : public CPacketHandler {
   public:
    void ReceivePacket(CPacket*) override {
      // Past the limit the batch is ended by force, so a runaway loop still stops.
      if (++mCount > 5000) {
        throw std::runtime_error("runaway replay");
      }
    }
    std::atomic<std::size_t> mCount{0};
  } counting;
  Open(PacketFile({{0xFFFFFFFFFFFFFF00ull, 64, 0, 1}}));
  mAdapter->AddPacketHandler(&counting);
  const auto start = Clock::now();
  mAdapter->StartCollection();
  const auto until = start + std::chrono::seconds(20);
  while (counting.mCount < 1 && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(counting.mCount.load(), 1u) << "the record was not played";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  mAdapter->StopCollection();
  const auto elapsed = Clock::now() - start;
  mAdapter->RemovePacketHandler(&counting);
  // At least 2 ms between plays (a late firing only makes them fewer); a replay that does
  // not wait plays thousands in that time.
  EXPECT_LE(counting.mCount.load(), std::size_t(elapsed / std::chrono::milliseconds(2)) + 1);
}

TEST_F(FileReplay, HandlersComeAndGoWhileReplaying) {
  std::vector<SFileRecord> burst(40, SFileRecord{5000, 64});
  Open(PacketFile(burst));
  mAdapter->StartCollection();
  std::vector<SReceived> otherLog;
  std::mutex otherMutex;
  std::vector<std::unique_ptr<RecordingHandler>> others;
  for (int i = 0; i < 16; ++i) {
    others.push_back(std::make_unique<RecordingHandler>(i + 2, otherLog, otherMutex));
  }
  for (int round = 0; round < 400; ++round) {
    mAdapter->AddPacketHandler(others[round % 16].get());
    if (round % 3 == 0) {
      mAdapter->RemovePacketHandler(others[(round / 3) % 16].get());
    }
  }
  const auto until = Clock::now() + std::chrono::seconds(5);
  for (bool any = false; !any && Clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> lock(otherMutex);
    any = !otherLog.empty();
  }
  for (auto& other : others) {
    for (int n = 0; n < 400; ++n) {
      mAdapter->RemovePacketHandler(other.get());
    }
  }
  ASSERT_EQ(mAdapter->GetHandlerCount(), 1u);
  std::size_t seen;
  {
    std::lock_guard<std::mutex> lock(otherMutex);
    seen = otherLog.size();
  }
  others.clear();  // deleted while replay goes on: they must no longer be reached
  const std::size_t before = Count();
  ASSERT_TRUE(WaitFor(before + 80, 5.0));
  mAdapter->StopCollection();
  std::lock_guard<std::mutex> lock(otherMutex);
  EXPECT_EQ(otherLog.size(), seen);
  EXPECT_GT(seen, 0u);
}

TEST_F(FileReplay, WrongVersionOrLengthIsRefusedWithAnAlert) {
  Bytes wrongVersion = PacketFile({{0, 64}});
  wrongVersion[0] = 6;
  Bytes wrongLength = PacketFile({{0, 64}});
  BigEndian::Store32(&wrongLength[2], 51);
  Bytes tiny = {7, 0, 0};
  for (const Bytes* bytes : {&wrongVersion, &wrongLength, &tiny}) {
    StAlertScript alerts;
    Open(*bytes);
    try {
      mAdapter->StartCollection();
      ADD_FAILURE() << "started";
    } catch (const LException& e) {
      EXPECT_EQ(e.GetErrorCode(), userCanceledErr) << "told already: callers stay quiet";
    }
    EXPECT_EQ(mAdapter->GetState(), CInterface::kStateIdle);
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].alertID, 10000);
    EXPECT_FALSE(alerts.Shown()[0].message.empty());
    mAdapter.reset();
  }
}

TEST_F(FileReplay, MissingFileFailsToOpenAndSendingOnlyCounts) {
  FSRef none{};
  std::strncpy(none.path, "/nonexistent/replay.pkt", sizeof none.path - 1);
  CFileInterface missing(none);
  EXPECT_THROW(missing.Open(), LException);
  CFileInterface empty{FSRef{}};
  EXPECT_THROW(empty.Open(), LException);

  StPrefsStore prefs;
  Open(PacketFile({{0, 64}}));
  EXPECT_EQ(mAdapter->InitiateSend(), -1);
  EXPECT_FALSE(mAdapter->IsSending());
  Bytes data(64, 0);
  QuibPacket7 header = Record(64);
  CPacket packet(0, 0, &header, data.data(), false, 0, nullptr);
  EXPECT_TRUE(mAdapter->SendPacket(packet, 0));
  EXPECT_EQ(mAdapter->GetSentPackets(), 1u);
  EXPECT_EQ(mAdapter->GetSentBytes(), 64u);
}

}  // namespace
