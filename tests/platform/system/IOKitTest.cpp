// IOKit object handles: retain counts and their end.
#include <gtest/gtest.h>

#include "platform/system/IOKit.h"
#include "platform/system/IOKitInternal.h"

namespace {

TEST(IOKitTest, HandlesLiveUntilTheLastReleaseAndAreThenUnknown) {
  // Each new handle starts with a retain count of 1 and is neither IO_OBJECT_NULL nor the all-ones
  // value; both of those are refused as bad arguments below.
  const io_object_t a = iokit::NewObject();
  const io_object_t b = iokit::NewObject();
  EXPECT_NE(a, b);
  for (io_object_t h : {a, b}) {
    EXPECT_NE(h, IO_OBJECT_NULL);
    EXPECT_NE(h, 0xFFFFFFFFu);
    EXPECT_EQ(IOObjectGetRetainCount(h), 1u);
  }

  EXPECT_EQ(IOObjectRetain(a), kIOReturnSuccess);
  EXPECT_EQ(IOObjectGetRetainCount(a), 2u);
  EXPECT_EQ(IOObjectRelease(a), kIOReturnSuccess);
  EXPECT_EQ(IOObjectGetRetainCount(a), 1u);
  // The release that brings the count to 0 ends the handle. A later release or retain then reports
  // kIOReturnBadArgument, while b keeps its own count.
  EXPECT_EQ(IOObjectRelease(a), kIOReturnSuccess);
  EXPECT_EQ(IOObjectGetRetainCount(a), 0u);
  EXPECT_EQ(IOObjectRelease(a), kIOReturnBadArgument);
  EXPECT_EQ(IOObjectRetain(a), kIOReturnBadArgument);
  EXPECT_EQ(IOObjectGetRetainCount(b), 1u);  // untouched

  for (io_object_t bad : {IO_OBJECT_NULL, io_object_t(0xFFFFFFFFu)}) {
    EXPECT_EQ(IOObjectRelease(bad), kIOReturnBadArgument);
  }
  EXPECT_EQ(IOObjectRelease(b), kIOReturnSuccess);
}

}  // namespace
