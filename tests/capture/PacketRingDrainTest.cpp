#include "capture/CPacketRingDrain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "capture/CRingBufferContiguous.h"

namespace {

using Clock = std::chrono::steady_clock;

// A ring over 8-byte-aligned memory of its own.
struct TestRing {
  explicit TestRing(std::size_t bytes) : memory((bytes + 7) / 8), ring(memory.data(), bytes) {}
  std::vector<UInt64> memory;
  CRingBufferContiguous ring;
};

// Block i: its number, then bytes that depend on it; lengths vary from 4 to 1503.
std::vector<UInt8> Block(UInt32 i) {
  std::vector<UInt8> block(4 + i % 1500);
  std::memcpy(block.data(), &i, 4);
  for (std::size_t k = 4; k < block.size(); ++k) {
    block[k] = UInt8(i * 7 + k);
  }
  return block;
}

// Takes batches until inCount blocks came or 120 s passed; checks order and contents.
UInt32 ReceiveInOrder(CPacketRingDrain& drain, UInt32 inCount, UInt32 inFirst = 0) {
  UInt32 next = inFirst;
  const auto end = Clock::now() + std::chrono::seconds(120);
  std::vector<CPacketRingDrain::Batch> batches;
  while (next < inFirst + inCount && Clock::now() < end) {
    drain.TakeBatches(batches);
    for (CPacketRingDrain::Batch& batch : batches) {
      CPacketRingDrain::ForEachBlock(batch, [&](UInt8* bytes, unsigned long count) {
        const std::vector<UInt8> expected = Block(next);
        EXPECT_EQ(std::vector<UInt8>(bytes, bytes + count), expected) << "block " << next;
        ++next;
      });
    }
    drain.Recycle(batches);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return next - inFirst;
}

// The tool's side: writes every block, waiting while the ring is full.
void WriteAll(CRingBufferContiguous& ring, UInt32 inCount) {
  for (UInt32 i = 0; i < inCount;) {
    const std::vector<UInt8> block = Block(i);
    void* p = ring.TryAcquireWriteBuffer(block.size());
    if (p == nullptr) {
      std::this_thread::yield();
      continue;
    }
    std::memcpy(p, block.data(), block.size());
    ring.ReleaseWriteBuffer();
    ++i;
  }
}

// A ring far smaller than the traffic: the drain keeps it from filling, and every block
// reaches the main thread once, in order, however the batches are cut.
TEST(PacketRingDrain, EveryBlockArrivesOnceInOrder) {
  TestRing ring(256 * 1024);
  CPacketRingDrain drain(ring.ring);
  drain.Start();
  constexpr UInt32 kCount = 20000;
  std::thread writer([&] { WriteAll(ring.ring, kCount); });
  EXPECT_EQ(ReceiveInOrder(drain, kCount), kCount);
  writer.join();
  drain.Stop();
  EXPECT_EQ(drain.GetDroppedCount(), 0u);
}

// With nobody taking batches, the queue stops at its bound: the rest is counted as dropped
// and the ring itself keeps being emptied.
TEST(PacketRingDrain, AFullQueueDropsAndCounts) {
  TestRing ring(16384);
  CPacketRingDrain drain(ring.ring, 64 * 1024);
  drain.Start();
  constexpr UInt32 kCount = 2000;
  WriteAll(ring.ring, kCount);
  // Everything written has been read once the read head meets the write head.
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (__atomic_load_n(reinterpret_cast<SInt64*>(&ring.memory[0]), __ATOMIC_ACQUIRE) !=
             __atomic_load_n(reinterpret_cast<SInt64*>(&ring.memory[1]), __ATOMIC_ACQUIRE) &&
         Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  drain.Stop();
  std::vector<CPacketRingDrain::Batch> batches;
  drain.TakeBatches(batches);
  std::size_t kept = 0;
  std::size_t bytes = 0;
  UInt32 next = 0;  // blocks kept are in order; a block too big for what is left is not
  for (CPacketRingDrain::Batch& batch : batches) {
    bytes += batch.size();
    CPacketRingDrain::ForEachBlock(batch, [&](UInt8* p, unsigned long n) {
      UInt32 number;
      std::memcpy(&number, p, 4);
      EXPECT_GE(number, next);
      EXPECT_EQ(std::vector<UInt8>(p, p + n), Block(number));
      next = number + 1;
      ++kept;
    });
  }
  EXPECT_LE(bytes, 64u * 1024u);
  EXPECT_GT(kept, 0u);
  EXPECT_GT(drain.GetDroppedCount(), 0u);
  EXPECT_EQ(kept + drain.GetDroppedCount(), kCount);
}

// A pass asked for after blocks were written has every one of them among the batches the
// moment it is done, even while a busy ring keeps the drain from publishing a batch that
// is not full; and Stop empties the ring one last time, so blocks written just before it
// wait to be taken.
TEST(PacketRingDrain, APassAndTheStopLeaveNoBlockBehind) {
  TestRing ring(256 * 1024);
  CPacketRingDrain drain(ring.ring);
  drain.Start();
  UInt32 written = 0;
  std::vector<CPacketRingDrain::Batch> batches;
  auto takeAll = [&] {
    UInt32 taken = 0;
    drain.TakeBatches(batches);
    for (CPacketRingDrain::Batch& batch : batches) {
      CPacketRingDrain::ForEachBlock(batch, [&](UInt8* bytes, unsigned long count) {
        UInt32 number;
        std::memcpy(&number, bytes, 4);
        EXPECT_EQ(std::vector<UInt8>(bytes, bytes + count), Block(number));
        ++taken;
      });
    }
    drain.Recycle(batches);
    return taken;
  };
  UInt32 taken = 0;
  for (int round = 0; round < 50; ++round) {
    // A few small blocks, as a link that is not quite quiet brings them.
    for (int i = 0; i < 3; ++i) {
      const UInt32 number = written++ * 1500;  // 4-byte blocks: the batch stays far from full
      void* p = ring.ring.TryAcquireWriteBuffer(4);
      ASSERT_NE(p, nullptr);
      std::memcpy(p, &number, 4);
      ring.ring.ReleaseWriteBuffer();
    }
    const UInt64 pass = drain.RequestPass();
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!drain.PassDone(pass) && Clock::now() < end) std::this_thread::yield();
    ASSERT_TRUE(drain.PassDone(pass));
    taken += takeAll();
    ASSERT_EQ(taken, written) << "round " << round;
  }
  for (int i = 0; i < 3; ++i) {
    const UInt32 number = written++ * 1500;
    void* p = ring.ring.TryAcquireWriteBuffer(4);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, &number, 4);
    ring.ring.ReleaseWriteBuffer();
  }
  drain.Stop();
  taken += takeAll();
  EXPECT_EQ(taken, written);
}

// A watch counts the refusals made before it began and, from then on, those of blocks
// stamped up to its time (a block too short for a stamp precedes every time); the count
// is kept until the watch ends.
TEST(PacketRingDrain, AWatchCountsTheRefusalsStampedUpToItsTime) {
  TestRing ring(64 * 1024);
  // 39 records of 104 bytes fill it, with too little room left for even a 4-byte block.
  constexpr std::size_t kLimit = 39 * 104 + 7;
  CPacketRingDrain drain(ring.ring, kLimit);
  drain.Start();
  // Blocks of 100 bytes starting with their time in seconds and microseconds.
  const auto write = [&](UInt32 inSeconds, int inCount, std::size_t inBytes = 100) {
    for (int i = 0; i < inCount; ++i) {
      std::vector<UInt8> block(inBytes, 0);
      const UInt32 stamp[2] = {inSeconds, 999999};
      std::memcpy(block.data(), stamp, std::min(sizeof stamp, inBytes));
      CRingBufferContiguous::StWriteBuffer p(ring.ring, block.size());
      ASSERT_NE(p.get(), nullptr);
      std::memcpy(p.get(), block.data(), block.size());
    }
  };
  const auto droppedReach = [&](UInt64 inCount) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (drain.GetDroppedCount() < inCount && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return drain.GetDroppedCount() == inCount;
  };
  constexpr int kKept = int(kLimit / 104);
  write(5, kKept + 11);
  ASSERT_TRUE(droppedReach(11));
  const UInt64 early = drain.BeginDropWatch(10ull * 1000000 + 999999);
  const UInt64 late = drain.BeginDropWatch(20ull * 1000000);
  write(10, 5);
  write(15, 7);
  write(30, 3);
  write(0, 2, 4);
  ASSERT_TRUE(droppedReach(11 + 17));
  EXPECT_EQ(drain.GetDropWatch(early), 11u + 5 + 2);
  EXPECT_EQ(drain.EndDropWatch(late), 11u + 5 + 7 + 2);
  write(10, 4);
  ASSERT_TRUE(droppedReach(11 + 17 + 4));
  EXPECT_EQ(drain.EndDropWatch(early), 11u + 5 + 2 + 4);
  drain.Stop();
}

// A batch whose last record claims more bytes than are left yields the whole records only.
TEST(PacketRingDrain, ForEachBlockStopsAtATruncatedRecord) {
  CPacketRingDrain::Batch batch;
  auto add = [&](UInt32 claimed, std::size_t present) {
    const std::size_t at = batch.size();
    batch.resize(at + 4 + present, 0xAB);
    std::memcpy(batch.data() + at, &claimed, 4);
  };
  add(3, 3);
  add(0, 0);
  add(100, 10);
  std::vector<unsigned long> seen;
  CPacketRingDrain::ForEachBlock(batch, [&](UInt8*, unsigned long n) { seen.push_back(n); });
  EXPECT_EQ(seen, (std::vector<unsigned long>{3, 0}));
}

}  // namespace
