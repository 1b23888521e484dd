// The IOKit handle holder releases what it holds exactly once.
#include <gtest/gtest.h>

#include "foundation/StIOObjectRelease.h"
#include "platform/system/IOKitInternal.h"

namespace {

// A handle with one reference for the holder and one kept by the test, so that a
// release too many shows as a count of 0.
io_object_t TwiceRetained() {
  const io_object_t object = iokit::NewObject();
  IOObjectRetain(object);
  return object;
}

TEST(StIOObjectReleaseTest, ReleasesOnceAtTheEndOfTheScopeAndOnDispose) {
  const io_object_t a = TwiceRetained();
  {
    StIOObjectRelease holder(a);
    EXPECT_EQ(holder.get(), a);
  }
  EXPECT_EQ(IOObjectGetRetainCount(a), 1u);

  const io_object_t b = TwiceRetained();
  {
    StIOObjectRelease holder(b);
    holder.dispose();
    EXPECT_EQ(holder.get(), StIOObjectRelease::kNone);
    holder.dispose();
  }
  EXPECT_EQ(IOObjectGetRetainCount(b), 1u);

  StIOObjectRelease empty;
  EXPECT_EQ(empty.get(), io_object_t(-1));
  IOObjectRelease(a);
  IOObjectRelease(b);
}

TEST(StIOObjectReleaseTest, AssignReleasesTheOldObjectUnlessItIsTheSame) {
  const io_object_t a = TwiceRetained();
  const io_object_t b = TwiceRetained();
  {
    StIOObjectRelease holder(a);
    holder.assign(a);
    EXPECT_EQ(IOObjectGetRetainCount(a), 2u);
    holder.assign(b);
    EXPECT_EQ(IOObjectGetRetainCount(a), 1u);
    EXPECT_EQ(IOObjectGetRetainCount(b), 2u);
    EXPECT_EQ(holder.get(), b);
  }
  EXPECT_EQ(IOObjectGetRetainCount(b), 1u);
  IOObjectRelease(a);
  IOObjectRelease(b);
}

TEST(StIOObjectReleaseTest, ReleaseGivesUpOwnership) {
  const io_object_t a = TwiceRetained();
  {
    StIOObjectRelease holder(a);
    EXPECT_EQ(holder.release(), a);
    EXPECT_EQ(holder.get(), StIOObjectRelease::kNone);
  }
  EXPECT_EQ(IOObjectGetRetainCount(a), 2u);
  IOObjectRelease(a);
  IOObjectRelease(a);
}

}  // namespace
