/*
 * Checks that reference counts stay balanced while eight threads retain and release the same
 * string and array at once, that every thread gets back the same main bundle, and that null
 * arguments are ignored rather than failing.
 */
#include "platform/corefoundation/CoreFoundation.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CFRetain, CountsStayRightAcrossThreads) {
  CFStringRef shared = CFStringCreateWithCString(nullptr, "shared", kCFStringEncodingASCII);
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFArrayAppendValue(array, shared);
  std::vector<std::thread> threads;
  std::vector<CFBundleRef> mains(8);
  for (size_t t = 0; t < mains.size(); ++t) {
    // Each thread writes only its own slot of mains, and every slot is read only after all joins,
    // so the threads share nothing but the two counted objects.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        CFRetain(shared);
        CFRelease(shared);
        CFRetain(array);
        CFRelease(array);
      }
      mains[t] = CFBundleGetMainBundle();
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // The string holds two references, one from its creation and one from the array that contains
  // it, while the array holds only its creation's.
  EXPECT_EQ(CFGetRetainCount(shared), 2);
  EXPECT_EQ(CFGetRetainCount(array), 1);
  for (CFBundleRef main : mains) {
    EXPECT_EQ(main, mains[0]);  // one main bundle, however many threads ask at once
  }
  // Releasing the array also drops the array's hold on its element, so the string is left with one
  // reference.
  CFRelease(array);
  EXPECT_EQ(CFGetRetainCount(shared), 1);
  CFRelease(shared);
}

TEST(CFRetain, NullIsIgnoredAndDescriptionsExist) {
  CFRelease(nullptr);
  EXPECT_EQ(CFRetain(nullptr), nullptr);
  EXPECT_EQ(CFGetTypeID(nullptr), 0u);
  EXPECT_FALSE(CFEqual(nullptr, CFSTR("")));
  EXPECT_EQ(CFCopyDescription(nullptr), nullptr);

  // A string describes itself as its own text.
  CFStringRef description = CFCopyDescription(CFSTR("en0"));
  EXPECT_TRUE(CFEqual(description, CFSTR("en0")));
  CFRelease(description);
}

}  // namespace
