// The packet buffer's counters and the packet ring: hold, wrap, refuse.
#include "packets/CPacketRingBuffer.h"

#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/toolbox/DateTimeUtils.h"

namespace {

// A packet over a record of its own with n bytes, each byte = tag.
struct TestPacket {
  // Record bytes (16) followed by the packet's n data bytes; the packet below refers to these
  // bytes through the record pointer handed to it in the constructor.
  std::vector<UInt8> block;
  CPacket packet;

  // Every byte starts as tag, then the first 16 are zeroed to form the record, so the data bytes
  // keep the tag. The tierkey also gets the tag, letting tests check both. The false argument sets
  // the packet over the record without making a copy of its own.
  TestPacket(UInt16 n, UInt8 tag = 0) : block(16 + n, tag) {
    std::memset(block.data(), 0, 16);
    auto* r = reinterpret_cast<QuibPacket7*>(block.data());
    r->fTierkey = tag;
    r->fPacketLength = n;
    packet.SetPacket(0, 0, r, nullptr, false, 0, nullptr);
  }
  CPacket* Ptr() { return &packet; }
};

UInt8 FirstByte(const CPacket& p) { return p.GetPacketData()[0]; }

}  // namespace

TEST(PacketBuffer, PacketSizes) {
  // Stored size is 16 record bytes plus the data rounded up to even: 16 + 61 + 1 = 78 and 16 + 60
  // = 76. A nonzero second argument cuts the data first: 16 + 33 + 1 = 50.
  EXPECT_EQ(CPacketBuffer::GetPacketSize(TestPacket(61).Ptr(), 0), 78);
  EXPECT_EQ(CPacketBuffer::GetPacketSize(TestPacket(60).Ptr(), 0), 76);
  EXPECT_EQ(CPacketBuffer::GetPacketSize(TestPacket(100).Ptr(), 33), 50);
  TestPacket p(61);
  // The overload on a bare record gives the same 78, because a cut of 200 is longer than the 61
  // bytes and so does not lengthen the result.
  EXPECT_EQ(CPacketBuffer::GetPacketSize(reinterpret_cast<QuibPacket7*>(p.block.data()), 200), 78);
}

TEST(PacketBuffer, CountersAndNumbers) {
  CPacketRingBuffer ring(0, 4096);
  EXPECT_EQ(ring.GetStartTime(), CPacketBuffer::kTimeNotSet);
  EXPECT_EQ(ring.GetDuration(), 0u);
  // Overruns count toward packets seen: 3 refused plus 7 stored makes 10.
  for (int i = 0; i < 3; ++i) ring.IncrementOverruns();
  for (UInt8 i = 0; i < 7; ++i) ASSERT_EQ(ring.WritePacket(TestPacket(60, i).Ptr(), 0, 0), noErr);
  EXPECT_EQ(ring.GetPacketsSeen(), 10u);
  // Packet numbers start at 1 for the oldest stored packet, so index 2 is number 3 and number 3 is
  // index 2.
  EXPECT_EQ(ring.GetFirstPacketNumber(), 1);
  EXPECT_EQ(ring.GetLastPacketNumber(), 7);
  EXPECT_EQ(ring.PacketIndexToPacketNumber(2), 3);
  EXPECT_EQ(ring.PacketNumberToPacketIndex(3), 2);

  UInt32 now = 0;
  GetDateTime(&now);
  // Times are set in microseconds and the duration comes back in whole seconds. With no stop time
  // the duration runs to the current clock, hence the 100 to 102 window for a slow test.
  ring.SetStartTime(UInt64(now - 100) * 1000000);
  EXPECT_GE(ring.GetDuration(), 100u);
  EXPECT_LE(ring.GetDuration(), 102u);
  // Once a stop time is set the duration no longer follows the clock: 100 - 40 = 60 seconds.
  ring.SetStopTime(UInt64(now - 40) * 1000000);
  EXPECT_EQ(ring.GetDuration(), 60u);
  EXPECT_EQ(ring.GetStartDateTime(), now - 100);

  // This ring has no metadata at index 0 and media type 0, and its physical medium can still be
  // set after construction.
  EXPECT_EQ(ring.GetMetaData(0), nullptr);
  EXPECT_EQ(ring.GetMediaType(), 0);
  ring.SetPhysMedium(1);
  EXPECT_EQ(ring.GetPhysMedium(), 1);
}

TEST(PacketRingBuffer, HoldsInOrderAndAnswersEmptiness) {
  CPacketRingBuffer ring(0, 1000);
  EXPECT_EQ(ring.GetPacketCount(), 0);
  EXPECT_FALSE(ring.GetPacket(0, false).IsValid());
  for (UInt8 tag = 1; tag <= 3; ++tag) {
    ASSERT_EQ(ring.WritePacket(TestPacket(60, tag).Ptr(), 0, 0), noErr);
  }
  EXPECT_EQ(ring.GetPacketCount(), 1);  // an emptiness test, not a count
  // Each 60-byte packet takes 16 + 60 = 76 bytes, so three packets use 228 of the 1000.
  EXPECT_EQ(ring.GetBufferUsed(), 3 * 76);
  EXPECT_EQ(ring.GetBufferSize(), 1000);
  for (UInt8 tag = 1; tag <= 3; ++tag) {
    ASSERT_EQ(ring.GetPacketCount(), 1);
    // Packets come out oldest first. Reading index 0 without a copy and then releasing it moves on
    // to the next tag.
    const CPacket p = ring.GetPacket(0, false);
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(FirstByte(p), tag);
    EXPECT_EQ(p.GetTierkey(), tag);
    ring.ReleasePacket(0);
  }
  EXPECT_EQ(ring.GetPacketCount(), 0);
  EXPECT_EQ(ring.GetBufferUsed(), 0);
  ring.ReleasePacket(0);  // nothing happens on an empty ring
  EXPECT_EQ(ring.GetPacketCount(), 0);
}

TEST(PacketRingBuffer, CopiedPacketsOutliveTheirSlot) {
  CPacketRingBuffer ring(0, 1000);
  ASSERT_EQ(ring.WritePacket(TestPacket(60, 7).Ptr(), 0, 0), noErr);
  // True asks for a copy with bytes of its own, so a write after the release leaves the copy still
  // reading 7.
  const CPacket copy = ring.GetPacket(0, true);
  ring.ReleasePacket(0);
  ASSERT_EQ(ring.WritePacket(TestPacket(60, 9).Ptr(), 0, 0), noErr);
  EXPECT_EQ(FirstByte(copy), 7);
}

TEST(PacketRingBuffer, Slicing) {
  struct Row {
    UInt16 slicing;
    UInt16 argument;
    UInt16 stored;
    UInt16 slice;
    bool sliced;
  };
  // Columns are ring slicing, write argument, data bytes stored, slice length recorded and the
  // sliced flag. The smaller nonzero limit wins (64 against 32 stores 32), and 0 means no limit. A
  // limit at or above the 100 bytes stores them all, unsliced, with slice length 0.
  const Row rows[] = {{64, 0, 64, 64, true}, {64, 32, 32, 32, true}, {0, 200, 100, 0, false},
                      {0, 0, 100, 0, false}, {64, 200, 64, 64, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.argument);
    CPacketRingBuffer ring(0, 1000);
    ring.SetSlicing(r.slicing);
    EXPECT_EQ(ring.GetSlicing(), r.slicing);
    ASSERT_EQ(ring.WritePacket(TestPacket(100, 1).Ptr(), 0, r.argument), noErr);
    // An odd length is rounded up by one byte: 16 + 64 = 80, 16 + 32 = 48, 16 + 100 = 116.
    EXPECT_EQ(ring.GetBufferUsed(), 16 + r.stored + (r.stored & 1));
    const CPacket p = ring.GetPacket(0, false);
    EXPECT_EQ(p.GetSliceLength(), r.slice);
    EXPECT_EQ(p.GetActualLength(), r.stored);
    EXPECT_EQ(p.TestStatus(kPacketStatus_Sliced), r.sliced);
  }
}

TEST(PacketRingBuffer, RefusesWhenFullAndWraps) {
  CPacketRingBuffer ring(0, 1000);
  // Room is strict: exactly the free space is refused.
  EXPECT_EQ(ring.WritePacket(TestPacket(984).Ptr(), 0, 0), kBufferFullErr);  // 1000 bytes
  // A refused write counts one overrun and stores nothing.
  EXPECT_EQ(ring.GetPacketOverruns(), 1u);
  EXPECT_EQ(ring.GetPacketCount(), 0);
  ASSERT_EQ(ring.WritePacket(TestPacket(884, 1).Ptr(), 0, 0), noErr);  // 900 bytes
  // After 900 bytes exactly 100 remain, so the strict rule refuses a 100-byte record.
  EXPECT_EQ(ring.WritePacket(TestPacket(84, 2).Ptr(), 0, 0), kBufferFullErr);  // 100 bytes
  EXPECT_EQ(ring.GetPacketOverruns(), 2u);
  ASSERT_EQ(ring.WritePacket(TestPacket(82, 3).Ptr(), 0, 0), noErr);  // 98 bytes: 2 left
  EXPECT_EQ(ring.GetBufferUsed(), 998);

  // Free the front; a record that does not fit at the end goes to the start.
  ring.ReleasePacket(0);
  // Only 2 bytes remain past 998, so the 200-byte record goes to offset 0. The skipped 2 bytes are
  // not counted as used, giving 98 + 200.
  ASSERT_EQ(ring.WritePacket(TestPacket(184, 4).Ptr(), 0, 0), noErr);  // 200 bytes
  EXPECT_EQ(ring.GetBufferUsed(), 98 + 200);
  // Between the write position and the read position: 900 - 200 = 700 bytes free.
  EXPECT_EQ(ring.WritePacket(TestPacket(684).Ptr(), 0, 0), kBufferFullErr);  // 700 bytes
  ASSERT_EQ(ring.WritePacket(TestPacket(682, 5).Ptr(), 0, 0), noErr);        // 698 bytes

  // Reading resumes at the record left at the end (tag 3), then follows the wrap to tags 4 and 5.
  const UInt8 order[] = {3, 4, 5};
  for (UInt8 tag : order) {
    ASSERT_EQ(ring.GetPacketCount(), 1);
    EXPECT_EQ(FirstByte(ring.GetPacket(0, false)), tag);
    ring.ReleasePacket(0);
  }
  EXPECT_EQ(ring.GetPacketCount(), 0);
}

TEST(PacketRingBuffer, EmptyRingNearTheEndStartsOver) {
  CPacketRingBuffer ring(0, 1000);
  ASSERT_EQ(ring.WritePacket(TestPacket(784, 1).Ptr(), 0, 0), noErr);  // 800 bytes
  ring.ReleasePacket(0);                                                  // empty at 800
  // 300 bytes do not fit in the 200 left before the end. Because the ring is empty, the record is
  // placed at the start instead of being refused.
  ASSERT_EQ(ring.WritePacket(TestPacket(284, 2).Ptr(), 0, 0), noErr);  // 300 bytes
  EXPECT_EQ(ring.GetBufferUsed(), 300);
  EXPECT_EQ(FirstByte(ring.GetPacket(0, false)), 2);
  ring.ReleasePacket(0);
  EXPECT_EQ(ring.GetPacketCount(), 0);
}

TEST(PacketRingBuffer, ResetEmptiesAndAFullResetClearsOverruns) {
  // One 100-byte packet takes 116 of the 200 bytes, so a second needs 116 with only 84 free and is
  // refused.
  CPacketRingBuffer ring(0, 200);
  ASSERT_EQ(ring.WritePacket(TestPacket(100).Ptr(), 0, 0), noErr);
  EXPECT_EQ(ring.WritePacket(TestPacket(100).Ptr(), 0, 0), kBufferFullErr);
  // A partial reset empties the ring but keeps the overrun count. WrapBuffer leaves the count too,
  // and only ResetBuffer(true) zeroes it.
  EXPECT_EQ(ring.ResetBuffer(false), noErr);
  EXPECT_EQ(ring.GetPacketCount(), 0);
  EXPECT_EQ(ring.GetPacketOverruns(), 1u);
  ring.WrapBuffer();
  EXPECT_EQ(ring.GetPacketOverruns(), 1u);
  EXPECT_EQ(ring.ResetBuffer(true), noErr);
  EXPECT_EQ(ring.GetPacketOverruns(), 0u);
  ASSERT_EQ(ring.WritePacket(TestPacket(100).Ptr(), 0, 0), noErr);
}

TEST(PacketRingBuffer, LongestPacketsAreRefusedNotWrapped) {
  // 16 + 65535 + 1 does not fit in 16 bits: the ring must still see the whole size.
  CPacketRingBuffer ring(0, 1000);
  TestPacket huge(65535);
  // Truncated to 16 bits, 65552 would become 16 and fit, so the refusal shows that the whole size
  // is compared.
  EXPECT_EQ(ring.WritePacket(&huge.packet, 0, 0), kBufferFullErr);
  EXPECT_EQ(ring.GetBufferUsed(), 0);
}

// The writer on another thread (as during file replay) while the reader drains: every
// packet arrives once, in order, intact, through many wraps.
TEST(PacketRingBuffer, WriterAndReaderOnTwoThreads) {
  CPacketRingBuffer ring(0, 2000);
  // Lengths cycle through 60 to 259, so records of many sizes reach the ring's end and wrap.
  constexpr UInt32 kPackets = 20000;
  std::thread writer([&ring] {
    for (UInt32 i = 0; i < kPackets; ++i) {
      TestPacket p(UInt16(60 + i % 200), UInt8(i));
      // The first four bytes carry the sequence number and the last byte still holds the tag. This
      // lets the reader detect loss, reordering and truncation.
      std::memcpy(p.packet.GetPacketData(), &i, sizeof i);
      // Full is the only refusal expected here; the writer yields until the reader frees room.
      while (ring.WritePacket(p.Ptr(), 0, 0) == kBufferFullErr) {
        std::this_thread::yield();
      }
    }
  });
  UInt32 expected = 0;
  while (expected < kPackets) {
    // GetPacketCount only tells empty from non-empty, so the reader polls it before each read.
    if (ring.GetPacketCount() == 0) {
      std::this_thread::yield();
      continue;
    }
    const CPacket p = ring.GetPacket(0, false);
    ASSERT_TRUE(p.IsValid());
    UInt32 seen = 0;
    std::memcpy(&seen, p.GetPacketData(), sizeof seen);
    ASSERT_EQ(seen, expected);
    // Lengths cycle with the same formula the writer used, so a wrapped record must come back at
    // its full length.
    ASSERT_EQ(p.GetActualLength(), 60 + expected % 200);
    ASSERT_EQ(p.GetPacketData()[p.GetActualLength() - 1], UInt8(expected));
    ring.ReleasePacket(0);
    ++expected;
  }
  writer.join();
  EXPECT_EQ(ring.GetPacketCount(), 0);
}
