/*
 * Checks CRingBuffer, where WriteData returns the offset at which the bytes were placed and
 * ReadData consumes the oldest bytes. GetContiguousFreeSpace reports the room left for one
 * unbroken write. A write that does not fit in the space left at the end is placed at offset 0.
 * BlockingRing shows the hook that the kBlockWhenFull option calls to make room, and a random run
 * checks that records survive many wraps.
 */
#include "foundation/RingBuffer.h"

#include <cstring>
#include <deque>
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/powerplant/LException.h"

namespace {

// size is handed to ReadData as a variable it may lower to what is held. In the first test, asking
// for 100 bytes gives back only the 50 written.
std::string Read(CRingBuffer& ring, SInt32 size) {
  const void* data = ring.ReadData(size);
  return std::string(static_cast<const char*>(data), std::size_t(size));
}

}  // namespace

TEST(CRingBuffer, WrapsAWriteThatDoesNotFitAtTheEnd) {
  CRingBuffer ring(100, 0);
  std::string sixty(60, 'a');
  // With 60 bytes written, only 40 remain at the end, so after the 60 are read the 50-byte write
  // restarts at offset 0.
  EXPECT_EQ(ring.WriteData(sixty.data(), 60), 0);
  EXPECT_EQ(Read(ring, 60), sixty);
  std::string fifty(50, 'b');
  EXPECT_EQ(ring.WriteData(fifty.data(), 50), 0);
  EXPECT_EQ(Read(ring, 100), fifty);
}

TEST(CRingBuffer, FreeSpaceAndRefusedWrites) {
  CRingBuffer ring(100, 0);
  EXPECT_EQ(ring.GetContiguousFreeSpace(), 100);
  // A null source still takes up the space, as the drop in free space from 100 to 30 shows.
  ring.WriteData(nullptr, 70);
  EXPECT_EQ(ring.GetContiguousFreeSpace(), 30);
  // A 40-byte write into 30 bytes of room throws and leaves the free space unchanged.
  EXPECT_THROW(ring.WriteData("x", 40), std::exception);
  EXPECT_EQ(ring.GetContiguousFreeSpace(), 30);
  EXPECT_THROW(ring.WriteData("x", 0), LException);
  // Exactly filling the rest leaves no room until something is read.
  EXPECT_EQ(ring.WriteData(nullptr, 30), 70);
  EXPECT_EQ(ring.GetContiguousFreeSpace(), 0);
  EXPECT_EQ(Read(ring, 10).size(), 10u);
  // Reading 10 bytes from the front frees exactly 10 contiguous bytes.
  EXPECT_EQ(ring.GetContiguousFreeSpace(), 10);
  ring.Reset();
  EXPECT_EQ(ring.GetContiguousFreeSpace(), 100);
}

TEST(CRingBuffer, ARingReadEmptyAfterFillingItHasRoomAgain) {
  CRingBuffer ring(100, 0);
  ring.WriteData(nullptr, 100);
  EXPECT_EQ(ring.GetContiguousFreeSpace(), 0);
  EXPECT_EQ(Read(ring, 100).size(), 100u);
  // Once everything has been read, the whole buffer is free again and the next write goes to
  // offset 0.
  EXPECT_EQ(ring.GetContiguousFreeSpace(), 100);
  EXPECT_EQ(ring.WriteData("abc", 3), 0);
}

namespace {

class BlockingRing : public CRingBuffer {
 public:
  BlockingRing() : CRingBuffer(16, kBlockWhenFull) {}
  int mBlocked = 0;

 protected:
  // Counts each call and frees room by reading the oldest 8 bytes. The full 16-byte ring then
  // takes the 8-byte write at offset 0 after one call.
  void BlockFull() override {
    ++mBlocked;
    SInt32 size = 8;
    ReadData(size);
  }
};

}  // namespace

TEST(CRingBuffer, TheBlockingOptionCallsTheHookUntilThereIsRoom) {
  BlockingRing ring;
  ring.WriteData(nullptr, 16);
  EXPECT_EQ(ring.WriteData("12345678", 8), 0);
  EXPECT_EQ(ring.mBlocked, 1);
}

// Records of varying size written and read in order, the oldest dropped when a new one
// does not fit, as a message log keeps them: every record must come back intact.
TEST(CRingBuffer, RecordsSurviveManyWraps) {
  CRingBuffer ring(257, 0);
  std::deque<std::string> held;
  // The fixed seed makes every run produce the same record sizes.
  std::mt19937 random(3);
  auto readOldest = [&]() {
    SInt32 size = SInt32(held.front().size());
    std::string got = Read(ring, size);
    ASSERT_EQ(got, held.front());
    held.pop_front();
  };
  for (int i = 0; i < 5000; ++i) {
    SInt32 size = SInt32(random() % 60) + 1;
    std::string record(std::size_t(size), char('A' + i % 26));
    // The first byte carries the record number, so records of the same letter and length still
    // differ.
    record[0] = char(i);
    // Drops the oldest records until the new one fits without splitting, as a log keeps only its
    // newest records.
    while (ring.GetContiguousFreeSpace() < size) {
      ASSERT_FALSE(held.empty()) << "no room in an empty ring at record " << i;
      readOldest();
    }
    SInt32 offset = ring.WriteData(record.data(), size);
    // Reading back through the returned offset shows the record landed in one piece where
    // WriteData said.
    ASSERT_EQ(std::memcmp(ring.GetDataPtr(offset), record.data(), record.size()), 0);
    held.push_back(record);
    if (random() % 3 == 0 && !held.empty()) {
      readOldest();
    }
  }
  while (!held.empty()) {
    readOldest();
  }
}
