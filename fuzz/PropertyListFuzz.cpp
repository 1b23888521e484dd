// Plug-in Info.plist files: any bytes (XML or binary property lists) must give a
// dictionary or an error, and a dictionary's values must all be readable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/corefoundation/CFInternal.h"
#include "platform/corefoundation/CoreFoundation.h"

namespace {

// Returns the number of values reached. Recursion stops at depth 64, and anything beyond that adds
// 0, so deeply nested lists cannot exhaust the stack.
unsigned Walk(CFTypeRef value, int depth) {
  if (value == nullptr || depth > 64) return 0;
  unsigned seen = 1;
  const CFTypeID type = CFGetTypeID(value);
  if (type == CFDictionaryGetTypeID()) {
    auto dictionary = static_cast<CFDictionaryRef>(value);
    const CFIndex count = CFDictionaryGetCount(dictionary);
    // Both vectors are sized from the count, so CFDictionaryGetKeysAndValues has room for every
    // pair.
    std::vector<const void*> keys(static_cast<size_t>(count));
    std::vector<const void*> values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    for (CFIndex i = 0; i < count; ++i) {
      // Keys are walked as well as values, since a key may be any property list type.
      seen += Walk(keys[size_t(i)], depth + 1) + Walk(values[size_t(i)], depth + 1);
    }
  } else if (type == CFArrayGetTypeID()) {
    auto array = static_cast<CFArrayRef>(value);
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
      seen += Walk(CFArrayGetValueAtIndex(array, i), depth + 1);
    }
  } else if (type == CFStringGetTypeID()) {
    // The conversion's result is ignored; converting forces each string's contents to be read, and
    // text longer than the buffer is not needed.
    char text[256];
    CFStringGetCString(static_cast<CFStringRef>(value), text, sizeof text, kCFStringEncodingUTF8);
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  // The string is built with an explicit size, so embedded zero bytes in binary property lists are
  // kept.
  CFDictionaryRef info = cfimpl::CreateDictionaryFromPropertyList(
      std::string(reinterpret_cast<const char*>(data), size), error);
  if (info != nullptr) {
    Walk(info, 0);
    // Only the top dictionary is released. Walk takes no references of its own.
    CFRelease(info);
  }
  return 0;
}
