/*
 * Checks how CFArray and CFDictionary count references and look up entries. Each test builds
 * collections from strings, numbers and booleans. It reads CFGetRetainCount around every insert,
 * copy, remove and release to confirm that the standard type callbacks retain a stored value once
 * and release it once. Lookups use keys that are created separately but have equal text, so the
 * dictionary must hash and compare by content. Each test releases what it created, so counts end
 * back at one.
 */
#include "platform/corefoundation/CoreFoundation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns a new string with a retain count of one, which the caller must release; the count checks
// below start from that one.
CFStringRef Make(const char* text) {
  return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

TEST(CFArray, HoldsARetainOnEachValue) {
  CFStringRef a = Make("a");
  CFStringRef b = Make("b");
  const void* values[] = {a, b, a};
  // The value a appears twice in values, so kCFTypeArrayCallBacks retain it twice: a goes from 1
  // to 3, while b goes from 1 to 2.
  CFArrayRef array = CFArrayCreate(nullptr, values, 3, &kCFTypeArrayCallBacks);
  EXPECT_EQ(CFGetRetainCount(a), 3);
  EXPECT_EQ(CFGetRetainCount(b), 2);
  EXPECT_EQ(CFArrayGetCount(array), 3);
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), b);
  // Index 3 equals the count and -1 is negative; both fall outside 0..count-1 and must give null.
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 3), nullptr);
  EXPECT_EQ(CFArrayGetValueAtIndex(array, -1), nullptr);

  // The mutable copy retains each of its three elements again, so a rises from 3 to 5; releasing
  // the original then drops a back to 3.
  CFMutableArrayRef copy = CFArrayCreateMutableCopy(nullptr, 0, array);
  EXPECT_EQ(CFGetRetainCount(a), 5);
  CFRelease(array);
  EXPECT_EQ(CFGetRetainCount(a), 3);

  // Removing from the back down, as a filter does, releases each value once.
  for (CFIndex i = CFArrayGetCount(copy) - 1; i >= 0; --i) {
    if (CFArrayGetValueAtIndex(copy, i) == a) {
      CFArrayRemoveValueAtIndex(copy, i);
    }
  }
  EXPECT_EQ(CFArrayGetCount(copy), 1);
  // Both copies of a were removed, leaving only b, and a is back to the single retain made by
  // Make.
  EXPECT_EQ(CFGetRetainCount(a), 1);
  CFArrayRemoveValueAtIndex(copy, 5);  // out of range: nothing happens
  // Inserting at 0 and appending each retain a once, giving the order a, b, a and a count of 3.
  CFArrayInsertValueAtIndex(copy, 0, a);
  CFArrayAppendValue(copy, a);
  EXPECT_EQ(CFArrayGetValueAtIndex(copy, 1), b);
  EXPECT_EQ(CFGetRetainCount(a), 3);

  // Releasing the array drops its two retains on a and its one on b, so both are back to one
  // before the final releases.
  CFRelease(copy);
  EXPECT_EQ(CFGetRetainCount(a), 1);
  EXPECT_EQ(CFGetRetainCount(b), 1);
  CFRelease(a);
  CFRelease(b);
}

TEST(CFArray, WithoutCallbacksStoresRawPointers) {
  int first = 1;
  int second = 2;
  // With null callbacks the array neither retains nor releases, so it can hold the addresses of
  // stack ints that are not CF objects.
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, nullptr);
  CFArrayAppendValue(array, &first);
  CFArrayAppendValue(array, &second);
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 0), &first);
  CFArrayRemoveAllValues(array);
  EXPECT_EQ(CFArrayGetCount(array), 0);
  CFRelease(array);
}

TEST(CFArray, ImmutableArraysRefuseChangesAndCompareByContent) {
  CFStringRef x1 = Make("x");
  CFStringRef x2 = Make("x");
  const void* one[] = {x1};
  const void* other[] = {x2};
  // x1 and x2 are distinct objects with the same text, so CFEqual on the two arrays has to compare
  // the elements by content.
  CFArrayRef a = CFArrayCreate(nullptr, one, 1, &kCFTypeArrayCallBacks);
  CFArrayRef b = CFArrayCreate(nullptr, other, 1, &kCFTypeArrayCallBacks);
  EXPECT_TRUE(CFEqual(a, b));
  // The cast forces an immutable array into a mutating call; the count staying at 1 shows that the
  // append is refused.
  CFArrayAppendValue(const_cast<CFMutableArrayRef>(a), x2);
  EXPECT_EQ(CFArrayGetCount(a), 1);
  // An array is unequal to a string, even when its only element equals that string.
  EXPECT_FALSE(CFEqual(a, x1));
  CFRelease(a);
  CFRelease(b);
  CFRelease(x1);
  CFRelease(x2);
}

TEST(CFDictionary, LooksUpByEqualKeysAndManagesReferences) {
  // The kCFType key and value callbacks retain both key and value on insert, which is why each
  // count reads 2 after the first set.
  CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
      nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFStringRef key = Make("IOMACAddress");
  CFStringRef value = Make("first");
  CFDictionarySetValue(dict, key, value);
  EXPECT_EQ(CFGetRetainCount(key), 2);
  EXPECT_EQ(CFGetRetainCount(value), 2);

  // A different object with the same text finds the entry, as a CFSTR key does.
  EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("IOMACAddress")), value);
  // Key matching is case-sensitive: a key that differs only in case finds no entry.
  EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("iomacaddress")), nullptr);
  const void* found = nullptr;
  EXPECT_FALSE(CFDictionaryGetValueIfPresent(dict, CFSTR("BSD Name"), &found));
  EXPECT_TRUE(CFDictionaryContainsKey(dict, CFSTR("IOMACAddress")));

  // Replacing releases the old value and keeps one entry.
  CFStringRef replacement = Make("second");
  // Setting through an equal but different key replaces the existing entry instead of adding a
  // second one, and the old value loses the dictionary's retain.
  CFDictionarySetValue(dict, CFSTR("IOMACAddress"), replacement);
  EXPECT_EQ(CFDictionaryGetCount(dict), 1);
  EXPECT_EQ(CFGetRetainCount(value), 1);
  EXPECT_EQ(CFDictionaryGetValue(dict, key), replacement);

  // Removing releases both the stored key and the value, leaving each with the caller's single
  // retain.
  CFDictionaryRemoveValue(dict, key);
  EXPECT_EQ(CFDictionaryGetCount(dict), 0);
  EXPECT_EQ(CFGetRetainCount(key), 1);
  EXPECT_EQ(CFGetRetainCount(replacement), 1);

  CFRelease(dict);
  CFRelease(key);
  CFRelease(value);
  CFRelease(replacement);
}

TEST(CFDictionary, CreatedFromArraysAndIteratedAndCompared) {
  SInt32 n = 7;
  CFNumberRef seven = CFNumberCreate(nullptr, kCFNumberSInt32Type, &n);
  const void* keys[] = {CFSTR("count"), CFSTR("name"), CFSTR("flag")};
  const void* values[] = {seven, CFSTR("en0"), kCFBooleanTrue};
  // The parallel key and value arrays are stored through the given callbacks, so the caller's
  // reference to seven can be dropped once both dictionaries hold it.
  CFDictionaryRef dict = CFDictionaryCreate(nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks);
  CFMutableDictionaryRef same = CFDictionaryCreateMutable(
      nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  for (size_t i = 0; i < 3; ++i) {
    // Sets the same three pairs one by one, giving a second dictionary to compare with the one
    // made in bulk.
    CFDictionarySetValue(same, keys[i], values[i]);
  }
  CFRelease(seven);
  ASSERT_EQ(CFDictionaryGetCount(dict), 3);

  std::vector<const void*> gotKeys(3);
  std::vector<const void*> gotValues(3);
  // Both buffers must hold at least count entries; a key and a value at the same index belong to
  // one entry, which the loop checks by looking each key up.
  CFDictionaryGetKeysAndValues(dict, gotKeys.data(), gotValues.data());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(CFDictionaryGetValue(dict, gotKeys[i]), gotValues[i]);
  }

  SInt32 back = 0;
  auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR("count")));
  ASSERT_EQ(CFGetTypeID(number), CFNumberGetTypeID());
  EXPECT_TRUE(CFNumberGetValue(number, kCFNumberSInt32Type, &back));
  EXPECT_EQ(back, 7);

  // Dictionaries built by different routes from equal pairs are equal, and changing one value
  // makes them differ.
  EXPECT_TRUE(CFEqual(dict, same));
  CFDictionarySetValue(same, CFSTR("flag"), kCFBooleanFalse);
  EXPECT_FALSE(CFEqual(dict, same));

  // The description names every entry.
  CFStringRef description = CFCopyDescription(dict);
  // If the description does not fit in 512 bytes, CFStringGetCString fails and the ASSERT stops
  // the test.
  char text[512];
  ASSERT_TRUE(CFStringGetCString(description, text, sizeof text, kCFStringEncodingUTF8));
  EXPECT_NE(std::string(text).find("\"name\" : \"en0\""), std::string::npos) << text;
  // The number shows up through its own description with a value field, not as a bare 7.
  EXPECT_NE(std::string(text).find("value = +7"), std::string::npos) << text;
  CFRelease(description);

  CFRelease(same);
  CFRelease(dict);
}

}  // namespace
