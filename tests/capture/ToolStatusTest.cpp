/*
 * Checks that tool status records survive being written to a feedback ring and decoded back, that
 * Decode refuses malformed blocks with a problem text, and that an over-long detail is shortened
 * to fit. SStatusRing gives each test a private ring of the feedback rings' size and returns its
 * next block as a byte copy. EncodedStatus and PutStatusWord build raw records and then corrupt
 * them, so Decode sees blocks no Write would produce; the corrupted cases treat offset 0 as the
 * kind, 4 as the severity and 24 as the detail's byte count.
 */
#include "capture/SToolStatus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/CCaptureToolMemory.h"
#include "capture/CRingBufferContiguous.h"

namespace {

using StatusBytes = std::vector<UInt8>;

// A ring of the feedback rings' size in memory of its own.
struct SStatusRing {
  // The zero-filled UInt64 elements give the ring memory at least UInt64 alignment.
  UInt64 memory[CCaptureToolMemory::kFeedbackRingByteCount / sizeof(UInt64)] = {};
  CRingBufferContiguous ring{memory, sizeof memory};

  StatusBytes Next() {
    // The bytes are copied while the read block is held. An empty ring gives a null pointer and so
    // an empty vector, which the round-trip test relies on.
    CRingBufferContiguous::StReadBuffer block(ring);
    const UInt8* bytes = static_cast<const UInt8*>(block.get());
    return bytes == nullptr ? StatusBytes() : StatusBytes(bytes, bytes + block.getByteCount());
  }
};

StatusBytes EncodedStatus(const SToolStatus& status) {
  StatusBytes bytes(status.GetByteCount());
  status.Encode(bytes.data());
  return bytes;
}

// Writes the 4 bytes in host order over one header field; the caller keeps offset + 4 within the
// vector.
void PutStatusWord(StatusBytes& bytes, size_t offset, UInt32 value) {
  std::memcpy(bytes.data() + offset, &value, 4);
}

// Every kind through a ring and back: the same fields, the text the user and the log read,
// and the severity the kind has.
TEST(ToolStatus, EveryKindRoundTripsThroughAFeedbackRing) {
  // Non-ASCII bytes in a detail must come back byte for byte.
  const std::string accented = "device \xC3\xA9th0 is not an Ethernet device";
  // Drops shows the sum of its two counts, so 10 and 2 read as 12 frames. The 1 << 40 case shows
  // the counts are not cut to 32 bits. Delivered shows microseconds as seconds, so
  // 1767225600000042 reads as 1767225600.000042 s.
  const struct {
    SToolStatus status;
    const char* text;
    bool error;
  } cases[] = {
      {SToolStatus::Started(), "OK: Good morning, Velk.", false},
      {SToolStatus::Drops(10, 2), "OK: dropped 12 frames: 10 by the device, 2 on a full ring", false},
      {SToolStatus::Drops(1ull << 40, 0),
       "OK: dropped 1099511627776 frames: 1099511627776 by the device, 0 on a full ring", false},
      {SToolStatus::CaptureEnded(-1), "pcap_loop() returned=-1", true},
      {SToolStatus::Failure(accented), accented.c_str(), true},
      {SToolStatus::Failure(""), "", true},
      {SToolStatus::WatchdogExpired(), "watchdog timer expired", true},
      {SToolStatus::Sent(), "OK: Sent one packet", false},
      {SToolStatus::Reopened(), "OK: promiscuous mode reopened", false},
      {SToolStatus::SendFailure("unknown command: 305419896 0x12345678 ?4Vx"),
       "unknown command: 305419896 0x12345678 ?4Vx", true},
      {SToolStatus::DeviceGone("veth9"), "the capture device \"veth9\" is no longer there", true},
      {SToolStatus::Delivered(1767225600000042ull, 7),
       "OK: delivered every frame up to 1767225600.000042 s, 7 frames dropped up to then", false},
  };
  SStatusRing ring;
  for (const auto& c : cases) {
    ASSERT_TRUE(c.status.Write(ring.ring)) << c.text;
    const StatusBytes block = ring.Next();
    // The block is the header plus the detail, so both numbers travel inside the fixed header.
    ASSERT_EQ(block.size(), SToolStatus::kHeaderByteCount + c.status.mDetail.size()) << c.text;
    // Starting from a different record shows that Decode overwrites every field instead of leaving
    // stale ones.
    SToolStatus read = SToolStatus::Failure("stale");
    std::string problem;
    ASSERT_TRUE(SToolStatus::Decode(block.data(), block.size(), read, problem)) << c.text << ": " << problem;
    EXPECT_EQ(read.mKind, c.status.mKind) << c.text;
    EXPECT_EQ(read.mNumbers[0], c.status.mNumbers[0]) << c.text;
    EXPECT_EQ(read.mNumbers[1], c.status.mNumbers[1]) << c.text;
    EXPECT_EQ(read.mDetail, c.status.mDetail) << c.text;
    EXPECT_EQ(read.GetText(), c.text);
    EXPECT_EQ(read.IsError(), c.error) << c.text;
  }
  // Each Write left exactly one block, and all of them were read above.
  EXPECT_TRUE(ring.Next().empty());
}

// A block from the other process is checked before anything of it is used.
TEST(ToolStatus, BlocksThatAreNoRecordAreRefused) {
  const StatusBytes failure = EncodedStatus(SToolStatus::Failure("abc"));
  auto changed = [&](size_t offset, UInt32 value) {
    StatusBytes bytes = failure;
    PutStatusWord(bytes, offset, value);
    return bytes;
  };
  // This block is one byte short of the detail its length field announces, and longer is one byte
  // past it.
  const StatusBytes cut(failure.begin(), failure.end() - 1);
  StatusBytes longer = failure;
  longer.push_back('d');
  // Started carries no detail, so a 1-byte detail is more than that kind may have; tooLong goes
  // one byte past kMaxDetailByteCount.
  StatusBytes detailed = EncodedStatus(SToolStatus::Started());
  detailed.push_back('x');
  PutStatusWord(detailed, 24, 1);
  StatusBytes tooLong =
      EncodedStatus(SToolStatus::Failure(std::string(SToolStatus::kMaxDetailByteCount, 'y')));
  tooLong.push_back('y');
  PutStatusWord(tooLong, 24, SToolStatus::kMaxDetailByteCount + 1);
  // ~0 plus 1 wraps a 64-bit sum to 0, so the total cannot match.
  StatusBytes overflow = EncodedStatus(SToolStatus::Drops(~0ull, 1));
  const struct {
    StatusBytes bytes;
    const char* problem;
  } cases[] = {
      {StatusBytes(), "shorter than"},
      {StatusBytes(4, 0), "shorter than"},
      {StatusBytes(failure.begin(), failure.begin() + SToolStatus::kHeaderByteCount - 1), "shorter than"},
      {changed(0, 0), "unknown kind 0"},
      {changed(0, 11), "unknown kind 11"},
      {changed(4, SToolStatus::kRoutine), "severity 0, expected 1"},
      {changed(4, 7), "severity 7"},
      {cut, "is cut"},
      {changed(24, 0xFFFFFFFF), "is cut"},
      {longer, "1 bytes after its detail"},
      {detailed, "more than it may have"},
      {tooLong, "more than it may have"},
      {overflow, "does not add up"},
  };
  for (const auto& c : cases) {
    SToolStatus read;
    std::string problem;
    EXPECT_FALSE(SToolStatus::Decode(c.bytes.data(), c.bytes.size(), read, problem)) << c.problem;
    // Only a fragment of the problem text has to appear. An all-ones detail length is reported as
    // cut, not as too long.
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

// A long text is cut where a character begins, so that the record fits the ring whole.
TEST(ToolStatus, LongDetailIsCutAtACharacterBoundaryAndFits) {
  std::string text = "x";
  // The single leading ASCII byte puts every character boundary at 1 + 3k, which the modulo check
  // below confirms.
  while (text.size() < 2 * SToolStatus::kMaxDetailByteCount) {
    text += "\xE2\x82\xAC";  // three bytes each
  }
  const SToolStatus status = SToolStatus::SendFailure(text);
  ASSERT_LE(status.mDetail.size(), SToolStatus::kMaxDetailByteCount);
  // The cut keeps the longest whole-character prefix, so it ends fewer than 3 bytes below the
  // limit.
  EXPECT_GT(status.mDetail.size(), SToolStatus::kMaxDetailByteCount - 3);
  EXPECT_EQ(status.mDetail, text.substr(0, status.mDetail.size()));
  EXPECT_EQ((status.mDetail.size() - 1) % 3, 0u) << "ends after a whole character";
  SStatusRing ring;
  ASSERT_TRUE(status.Write(ring.ring));
  const StatusBytes block = ring.Next();
  SToolStatus read;
  std::string problem;
  ASSERT_TRUE(SToolStatus::Decode(block.data(), block.size(), read, problem)) << problem;
  EXPECT_EQ(read.mDetail, status.mDetail);
}

}  // namespace
