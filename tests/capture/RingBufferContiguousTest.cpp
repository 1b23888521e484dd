#include "capture/CRingBufferContiguous.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <random>
#include <thread>
#include <vector>

#include "platform/powerplant/LException.h"

namespace {

using Ring = CRingBufferContiguous;

// A region of T bytes, 8-byte aligned, with guard bytes on both sides that must never
// change.
class Region {
 public:
  explicit Region(size_t byteCount) : mStorage((byteCount + 64) / 8 + 1), mByteCount(byteCount) {
    std::memset(Bytes() - 32, 0xA5, 32);
    std::memset(Bytes() + byteCount, 0xA5, 32);
  }
  UInt8* Bytes() { return reinterpret_cast<UInt8*>(mStorage.data()) + 32; }
  size_t Size() const { return mByteCount; }
  bool GuardsIntact() {
    for (int i = 0; i < 32; ++i) {
      if (Bytes()[-1 - i] != 0xA5 || Bytes()[mByteCount + i] != 0xA5) {
        return false;
      }
    }
    return true;
  }
  // The ring's words as the other process sees them.
  SInt64* ReadHead() { return reinterpret_cast<SInt64*>(Bytes()); }
  SInt64* WriteHead() { return reinterpret_cast<SInt64*>(Bytes() + 8); }
  UInt8* Data() { return Bytes() + 20; }

 private:
  std::vector<UInt64> mStorage;
  size_t mByteCount;
};

void WriteBlock(Ring& ring, const std::vector<UInt8>& bytes) {
  void* p = ring.AcquireWriteBuffer(bytes.size());
  ASSERT_NE(p, nullptr);
  if (!bytes.empty()) {
    std::memcpy(p, bytes.data(), bytes.size());
  }
  ring.ReleaseWriteBuffer();
}

// Reads one block; false when the ring is empty.
bool ReadBlock(Ring& ring, std::vector<UInt8>& out) {
  unsigned long count = 99;
  void* p = ring.AcquireReadBuffer(count);
  if (p == nullptr) {
    EXPECT_EQ(count, 0u);
    return false;
  }
  const UInt8* bytes = static_cast<const UInt8*>(p);
  out.assign(bytes, bytes + count);
  ring.ReleaseReadBuffer();
  return true;
}

std::vector<UInt8> Pattern(size_t n, UInt32 seed) {
  std::vector<UInt8> bytes(n);
  for (size_t i = 0; i < n; ++i) {
    bytes[i] = UInt8(seed * 131 + i * 7);
  }
  return bytes;
}

TEST(RingBufferContiguous, ConstructorRefusesMissingOrTinyRegions) {
  Region region(96);
  EXPECT_THROW(Ring(nullptr, 96), LException);
  for (unsigned long size : {0ul, 23ul}) {
    try {
      Ring ring(region.Bytes(), size);
      ADD_FAILURE() << "size " << size << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "inBufferCapacityByteCount < kMinCapacityByteCount");
    }
  }
  // 24 to 27 bytes leave no room for the first tag.
  for (unsigned long size : {24ul, 27ul}) {
    EXPECT_THROW(Ring(region.Bytes(), size), std::invalid_argument) << size;
  }
  Ring smallest(region.Bytes(), 28);
  unsigned long count = 1;
  EXPECT_EQ(smallest.AcquireReadBuffer(count), nullptr);
  EXPECT_TRUE(region.GuardsIntact());
}

TEST(RingBufferContiguous, FreshRegionLayout) {
  Region region(96);
  std::memset(region.Bytes(), 0xEE, 96);
  Ring ring(region.Bytes(), 96);
  EXPECT_EQ(*region.ReadHead(), 0);
  EXPECT_EQ(*region.WriteHead(), 0);
  UInt32 word;
  std::memcpy(&word, region.Bytes() + 16, 4);
  EXPECT_EQ(word, UInt32('BEGN'));
  std::memcpy(&word, region.Bytes() + 92, 4);
  EXPECT_EQ(word, UInt32('ENDO'));
  std::memcpy(&word, region.Data(), 4);
  EXPECT_EQ(word, UInt32('emty'));
  EXPECT_EQ(ring.GetCapacityByteCount(), 72u);
  EXPECT_NO_THROW(ring.CheckPickets());
}

TEST(RingBufferContiguous, BlockFormatInTheRegion) {
  Region region(96);
  Ring ring(region.Bytes(), 96);
  WriteBlock(ring, {1, 2, 3});
  UInt32 tag, count, endPicket, nextTag;
  std::memcpy(&tag, region.Data(), 4);
  std::memcpy(&count, region.Data() + 4, 4);
  std::memcpy(&endPicket, region.Data() + 11, 4);
  std::memcpy(&nextTag, region.Data() + 15, 4);
  EXPECT_EQ(tag, UInt32('begn'));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(region.Data()[8], 1);
  EXPECT_EQ(region.Data()[10], 3);
  EXPECT_EQ(endPicket, UInt32('endo'));
  EXPECT_EQ(nextTag, UInt32('emty'));
  EXPECT_EQ(*region.WriteHead(), 15);
  std::vector<UInt8> read;
  ASSERT_TRUE(ReadBlock(ring, read));
  EXPECT_EQ(*region.ReadHead(), 15);
  std::memcpy(&tag, region.Data(), 4);
  EXPECT_EQ(tag, UInt32('emty'));
  EXPECT_EQ(Ring::CalculatePicketedByteCount(3), 15u);
}

// Sizes a 96-byte ring takes or refuses, with the ring empty.
TEST(RingBufferContiguous, LargestBlockOfAnEmptyRing) {
  struct Case {
    unsigned long byteCount;
    bool fits;
  };
  for (const Case& c : {Case{0, true}, Case{4, true}, Case{56, true}, Case{57, false},
                        Case{1000, false}, Case{~0ul, false}}) {
    Region region(96);
    Ring ring(region.Bytes(), 96);
    if (c.fits) {
      std::vector<UInt8> bytes = Pattern(c.byteCount, 1);
      WriteBlock(ring, bytes);
      unsigned long count = 99;
      void* p = ring.AcquireReadBuffer(count);
      ASSERT_NE(p, nullptr) << c.byteCount;
      EXPECT_EQ(count, c.byteCount);
      EXPECT_TRUE(count == 0 || std::memcmp(p, bytes.data(), count) == 0);
      ring.ReleaseReadBuffer();
    } else {
      EXPECT_THROW(ring.AcquireWriteBuffer(c.byteCount), Ring::XOverflow) << c.byteCount;
      unsigned long count = 99;
      EXPECT_EQ(ring.AcquireReadBuffer(count), nullptr);
    }
    EXPECT_TRUE(region.GuardsIntact());
  }
}

TEST(RingBufferContiguous, OverflowLeavesUnreadBlocksIntact) {
  Region region(96);
  Ring ring(region.Bytes(), 96);
  WriteBlock(ring, Pattern(28, 1));
  // 44 more bytes do not fit behind the first block, and wrapping would land on it.
  try {
    ring.AcquireWriteBuffer(28);
    FAIL() << "second 28-byte block accepted";
  } catch (const Ring::XOverflow& e) {
    EXPECT_STREQ(e.what(), "OK: buffer overflow");
  }
  std::vector<UInt8> read;
  ASSERT_TRUE(ReadBlock(ring, read));
  EXPECT_EQ(read, Pattern(28, 1));
  EXPECT_FALSE(ReadBlock(ring, read));
}

TEST(RingBufferContiguous, WrapThatWouldReachTheReaderIsRefused) {
  Region region(96);
  Ring ring(region.Bytes(), 96);
  // Three 8-byte blocks (20 bytes each); the reader takes the first only.
  for (UInt32 i = 0; i < 3; ++i) {
    WriteBlock(ring, Pattern(8, i));
  }
  std::vector<UInt8> read;
  ASSERT_TRUE(ReadBlock(ring, read));
  // The tag at 0 reads 'emty' now, but a block of 8 bytes needs 24 bytes from 0 and the
  // reader stands at 20.
  EXPECT_THROW(ring.AcquireWriteBuffer(8), Ring::XOverflow);
  // A 4-byte block fits in front of the reader.
  WriteBlock(ring, Pattern(4, 9));
  for (UInt32 expected : {1u, 2u}) {
    ASSERT_TRUE(ReadBlock(ring, read));
    EXPECT_EQ(read, Pattern(8, expected));
  }
  ASSERT_TRUE(ReadBlock(ring, read));
  EXPECT_EQ(read, Pattern(4, 9));
  EXPECT_FALSE(ReadBlock(ring, read));
}

TEST(RingBufferContiguous, OldTagLookingDataIsNeverRead) {
  Region region(96);
  Ring ring(region.Bytes(), 96);
  std::vector<UInt8> begins(56);
  for (size_t i = 0; i < begins.size(); i += 4) {
    UInt32 tag = 'begn';
    std::memcpy(&begins[i], &tag, 4);
  }
  WriteBlock(ring, begins);
  std::vector<UInt8> read;
  ASSERT_TRUE(ReadBlock(ring, read));
  WriteBlock(ring, Pattern(4, 1));  // wraps to 0, onto the old data
  ASSERT_TRUE(ReadBlock(ring, read));
  EXPECT_EQ(read, Pattern(4, 1));
  EXPECT_FALSE(ReadBlock(ring, read));
}

TEST(RingBufferContiguous, ScopedHolders) {
  Region region(96);
  Ring ring(region.Bytes(), 96);
  {
    Ring::StReadBuffer empty(ring);
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_EQ(empty.getByteCount(), 0u);
  }
  {
    Ring::StWriteBuffer write(ring, 10);
    std::memcpy(write.get(), "0123456789", 10);
  }
  {
    Ring::StReadBuffer read(ring);
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(read.getByteCount(), 10u);
    EXPECT_EQ(std::memcmp(read.get(), "0123456789", 10), 0);
  }
  Ring::StReadBuffer after(ring);
  EXPECT_EQ(after.get(), nullptr);
  EXPECT_THROW(Ring::StWriteBuffer(ring, 57), Ring::XOverflow);
}

// Writes and reads in random order with random sizes against a model queue: every block
// comes back once, in order and intact, across many wraps, and refusals change nothing.
TEST(RingBufferContiguous, RandomTrafficMatchesAQueue) {
  for (size_t size : {96u, 200u, 1024u}) {
    Region region(size);
    Ring ring(region.Bytes(), size);
    std::mt19937 random{unsigned(size)};
    std::deque<std::vector<UInt8>> model;
    UInt32 seed = 0;
    size_t written = 0;
    size_t refused = 0;
    for (int step = 0; step < 20000; ++step) {
      if (random() % 2 == 0) {
        std::vector<UInt8> bytes = Pattern(random() % (size / 2), ++seed);
        try {
          WriteBlock(ring, bytes);
          model.push_back(bytes);
          ++written;
        } catch (const Ring::XOverflow&) {
          ++refused;
        }
      } else {
        std::vector<UInt8> read;
        bool got = ReadBlock(ring, read);
        ASSERT_EQ(got, !model.empty()) << "step " << step;
        if (got) {
          ASSERT_EQ(read, model.front()) << "step " << step;
          model.pop_front();
        }
      }
    }
    EXPECT_GT(written, 1000u);
    EXPECT_GT(refused, 0u);
    EXPECT_TRUE(region.GuardsIntact());
    EXPECT_NO_THROW(ring.CheckPickets());
  }
}

// One writer thread and one reader thread, as between the tool and the application.
TEST(RingBufferContiguous, WriterAndReaderThreads) {
  constexpr UInt32 kBlocks = 200000;
  Region region(4096);
  Ring ring(region.Bytes(), region.Size());
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (UInt32 i = 0; i < kBlocks && !stop;) {
      const size_t n = 4 + i % 300;
      try {
        UInt8* p = static_cast<UInt8*>(ring.AcquireWriteBuffer(n));
        std::memcpy(p, &i, 4);
        for (size_t k = 4; k < n; ++k) {
          p[k] = UInt8(i + k);
        }
        ring.ReleaseWriteBuffer();
        ++i;
      } catch (const Ring::XOverflow&) {
        std::this_thread::yield();
      }
    }
  });
  UInt32 expected = 0;
  bool intact = true;
  auto lastProgress = std::chrono::steady_clock::now();
  while (expected < kBlocks && intact) {
    unsigned long count = 0;
    UInt8* p = static_cast<UInt8*>(ring.AcquireReadBuffer(count));
    if (p == nullptr) {
      if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(10)) {
        break;  // the writer is stuck
      }
      std::this_thread::yield();
      continue;
    }
    lastProgress = std::chrono::steady_clock::now();
    UInt32 number;
    std::memcpy(&number, p, 4);
    intact = number == expected && count == 4 + expected % 300;
    for (size_t k = 4; intact && k < count; ++k) {
      intact = p[k] == UInt8(expected + k);
    }
    ring.ReleaseReadBuffer();
    if (intact) {
      ++expected;
    }
  }
  stop = true;
  writer.join();
  EXPECT_TRUE(intact) << "block " << expected << " damaged";
  EXPECT_EQ(expected, kBlocks);
}

// Batched sides, each with an object of its own as in two processes: the heads move in
// the region only now and then, so each side works from an old head of the other. A small
// ring makes every kind of wrap happen; every block must still arrive once, whole, in
// order.
TEST(RingBufferContiguous, BatchedWriterAndReaderThreads) {
  constexpr UInt32 kBlocks = 100000;
  Region region(512);
  Ring writing(region.Bytes(), region.Size());
  Ring reading(region.Bytes(), region.Size());
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::mt19937 random{7};
    for (UInt32 i = 0; i < kBlocks && !stop;) {
      ASSERT_TRUE(writing.BeginWriteBatch());
      for (UInt32 batch = 1 + random() % 40; batch > 0 && i < kBlocks; --batch) {
        const size_t n = 4 + (i * 37) % 120;
        UInt8* p = static_cast<UInt8*>(writing.TryAcquireWriteBuffer(n));
        if (p == nullptr) {
          break;
        }
        std::memcpy(p, &i, 4);
        for (size_t k = 4; k < n; ++k) {
          p[k] = UInt8(i + k);
        }
        writing.ReleaseWriteBuffer();
        ++i;
      }
      writing.EndWriteBatch();
      std::this_thread::yield();
    }
  });
  std::mt19937 random{11};
  UInt32 expected = 0;
  bool intact = true;
  auto lastProgress = std::chrono::steady_clock::now();
  while (expected < kBlocks && intact) {
    ASSERT_TRUE(reading.BeginReadBatch());
    bool any = false;
    for (UInt32 batch = 1 + random() % 40; batch > 0 && intact; --batch) {
      unsigned long count = 0;
      UInt8* p = static_cast<UInt8*>(reading.AcquireReadBuffer(count));
      if (p == nullptr) {
        break;
      }
      any = true;
      UInt32 number;
      std::memcpy(&number, p, 4);
      intact = number == expected && count == 4 + (expected * 37) % 120;
      for (size_t k = 4; intact && k < count; ++k) {
        intact = p[k] == UInt8(expected + k);
      }
      reading.ReleaseReadBuffer();
      expected += intact ? 1 : 0;
    }
    reading.EndReadBatch();
    if (any) {
      lastProgress = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(30)) {
      break;  // the writer is stuck
    } else {
      std::this_thread::yield();
    }
  }
  stop = true;
  writer.join();
  EXPECT_TRUE(intact) << "block " << expected << " damaged";
  EXPECT_EQ(expected, kBlocks);
  EXPECT_TRUE(region.GuardsIntact());
}

// A batched reader goes by the writer's published head: it sees a batched writer's blocks
// every kBlocksPerPublish blocks, and all of them once the ring is full, so that a batch
// that fills the ring never waits on a reader that cannot see it.
TEST(RingBufferContiguous, BatchedReaderSeesWhatABatchedWriterPublished) {
  Region region(4096);
  Ring writing(region.Bytes(), region.Size());
  Ring reading(region.Bytes(), region.Size());
  auto readAll = [&] {
    UInt32 n = 0;
    EXPECT_TRUE(reading.BeginReadBatch());
    for (unsigned long count = 0; reading.AcquireReadBuffer(count) != nullptr; ++n) {
      reading.ReleaseReadBuffer();
    }
    reading.EndReadBatch();
    return n;
  };
  ASSERT_TRUE(writing.BeginWriteBatch());
  auto write = [&](UInt32 n) {
    for (UInt32 i = 0; i < n; ++i) {
      ASSERT_NE(writing.TryAcquireWriteBuffer(4), nullptr);
      writing.ReleaseWriteBuffer();
    }
  };
  write(Ring::kBlocksPerPublish - 1);
  EXPECT_EQ(readAll(), 0u);
  write(1);
  EXPECT_EQ(readAll(), Ring::kBlocksPerPublish);
  // The ring holds 254 blocks of 16 bytes; the batch goes on until it is full.
  UInt32 written = 0;
  while (writing.TryAcquireWriteBuffer(4) != nullptr) {
    writing.ReleaseWriteBuffer();
    ++written;
  }
  EXPECT_GT(written, 200u);
  EXPECT_EQ(readAll(), written);
  write(3);
  writing.EndWriteBatch();
  EXPECT_EQ(readAll(), 3u);
  EXPECT_TRUE(region.GuardsIntact());
}

// The reader gives a block back in two steps: its tag becomes 'emty', then the read head
// moves on. A writer that wants to wrap in between must not take the start of the ring,
// where the reader's next blocks still lie.
TEST(RingBufferContiguous, WrapWaitsForTheReaderToLeaveTheFirstBlock) {
  Region region(96);
  Ring ring(region.Bytes(), 96);
  WriteBlock(ring, Pattern(8, 1));   // 0..20
  WriteBlock(ring, Pattern(8, 2));   // 20..40
  WriteBlock(ring, Pattern(8, 3));   // 40..60
  std::vector<UInt8> read;
  ASSERT_TRUE(ReadBlock(ring, read));  // first block gone, read head 20
  WriteBlock(ring, Pattern(4, 4));     // wraps: 0..16, write head 16
  ASSERT_TRUE(ReadBlock(ring, read));  // read head 40
  ASSERT_TRUE(ReadBlock(ring, read));  // read head 60 at 'wrap'
  unsigned long count = 0;
  ASSERT_NE(ring.AcquireReadBuffer(count), nullptr);  // follows the wrap: read head 0
  WriteBlock(ring, Pattern(8, 5));     // 16..36
  WriteBlock(ring, Pattern(8, 6));     // 36..56, write head 56
  // Halfway through the release of the block at 0.
  const UInt32 empty = 'emty';
  std::memcpy(region.Data(), &empty, 4);
  EXPECT_EQ(*region.ReadHead(), 0);
  EXPECT_THROW(ring.AcquireWriteBuffer(8), Ring::XOverflow);
  *region.ReadHead() = 16;  // the release completes
  for (UInt32 expected : {5u, 6u}) {
    ASSERT_TRUE(ReadBlock(ring, read));
    EXPECT_EQ(read, Pattern(8, expected));
  }
  EXPECT_FALSE(ReadBlock(ring, read));
}

// The heads and counts come from another process: values out of range must neither be
// followed by the reader nor by the writer.
TEST(RingBufferContiguous, CorruptHeadsAndCountsAreNotFollowed) {
  struct Case {
    const char* what;
    SInt64 readHead;
    SInt64 writeHead;
    UInt32 count;  // count of the block at 0, when not 0
  };
  const Case cases[] = {
      {"negative read head", -8, 0, 0},
      {"read head past the end", 1 << 30, 0, 0},
      {"read head on the last word", 70, 0, 0},
      {"negative write head", 0, -1, 0},
      {"write head past the end", 0, 73, 0},
      {"count past the end", 0, 0, 61},
      {"huge count", 0, 0, 0xFFFFFFF0u},
  };
  for (const Case& c : cases) {
    Region region(96);
    Ring ring(region.Bytes(), 96);
    WriteBlock(ring, Pattern(8, 1));
    *region.ReadHead() = c.readHead;
    *region.WriteHead() = c.writeHead;
    if (c.count != 0) {
      std::memcpy(region.Data() + 4, &c.count, 4);
    }
    unsigned long count = 99;
    void* p = ring.AcquireReadBuffer(count);
    if (c.count != 0 || c.readHead != 0) {
      EXPECT_EQ(p, nullptr) << c.what;
      EXPECT_EQ(count, 0u) << c.what;
    }
    ring.ReleaseReadBuffer();
    if (c.readHead != 0 || c.writeHead != 0) {
      EXPECT_THROW(ring.AcquireWriteBuffer(4), Ring::XOverflow) << c.what;
    }
    EXPECT_TRUE(region.GuardsIntact()) << c.what;
  }
}

TEST(RingBufferContiguous, CheckPicketsFindsOverwrittenEnds) {
  for (size_t offset : {16u, 92u}) {
    Region region(96);
    Ring ring(region.Bytes(), 96);
    region.Bytes()[offset] ^= 0xFF;
    EXPECT_THROW(ring.CheckPickets(), std::runtime_error) << offset;
  }
}

}  // namespace
