/*
 * Checks the handle and pointer memory calls: growth that keeps contents, locking, MemError codes,
 * copying and appending, and Munger's search and replace.
 */
#include "platform/toolbox/MacMemory.h"

#include <cstring>

#include <gtest/gtest.h>

TEST(MacMemory, HandleGrowsKeepsContentsAndReportsSize) {
  Handle h = NewHandle(4);
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, "abcd", 4);
  // Growing to 1 MiB must keep the four bytes the handle already held.
  SetHandleSize(h, 1 << 20);
  ASSERT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 1 << 20);
  EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
  DisposeHandle(h);
}

TEST(MacMemory, LockedHandleCannotGrowButCanShrink) {
  Handle h = NewHandle(16);
  HLock(h);
  // A locked handle may not grow, so this fails with memFullErr and keeps size 16, while shrinking
  // to 8 works.
  SetHandleSize(h, 32);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetHandleSize(h), 16);
  SetHandleSize(h, 8);
  EXPECT_EQ(MemError(), noErr);
  HUnlock(h);
  SetHandleSize(h, 64);
  EXPECT_EQ(MemError(), noErr);
  DisposeHandle(h);
}

TEST(MacMemory, ErrorsForBadArguments) {
  EXPECT_EQ(NewHandle(-1), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetHandleSize(nullptr), 0);
  EXPECT_EQ(MemError(), nilHandleErr);
}

TEST(MacMemory, HandToHandAndPtrAndHandCopy) {
  Handle h = nullptr;
  ASSERT_EQ(PtrToHand("xyz", &h, 3), noErr);
  Handle copy = h;
  ASSERT_EQ(HandToHand(&copy), noErr);
  ASSERT_NE(copy, h);
  ASSERT_EQ(PtrAndHand("123", copy, 3), noErr);
  EXPECT_EQ(GetHandleSize(copy), 6);
  EXPECT_EQ(std::memcmp(*copy, "xyz123", 6), 0);
  EXPECT_EQ(GetHandleSize(h), 3);
  DisposeHandle(h);
  DisposeHandle(copy);
}

TEST(MacMemory, MungerReplacesSearchesAndReportsMissing) {
  Handle h = nullptr;
  PtrToHand("hello ^0 world", &h, 14);
  // Munger returns the offset just past the inserted text: "^0" is at 6, so 6 + 5 = 11. With a
  // null replacement it only searches, giving 12 for "world", and it gives a negative value when
  // nothing matches.
  long end = Munger(h, 0, "^0", 2, "there", 5);
  EXPECT_EQ(end, 11);
  EXPECT_EQ(std::string(*h, GetHandleSize(h)), "hello there world");
  EXPECT_LT(Munger(h, 0, "^1", 2, "x", 1), 0);
  EXPECT_EQ(Munger(h, 0, "world", 5, nullptr, 0), 12);
  // Shrinking replacement.
  Munger(h, 0, "there", 5, "", 0);
  EXPECT_EQ(std::string(*h, GetHandleSize(h)), "hello  world");
  DisposeHandle(h);
}

TEST(MacMemory, PointersKeepTheirSize) {
  Ptr p = NewPtrClear(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetPtrSize(p), 10);
  EXPECT_EQ(p[9], 0);
  SetPtrSize(p, 20);
  EXPECT_EQ(MemError(), memFullErr);
  DisposePtr(p);
}
