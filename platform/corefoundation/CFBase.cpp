// Retain counting and the operations every object has.
#include "platform/corefoundation/CFInternal.h"

#include <cstdio>
#include <limits>

using cfimpl::Object;

CFTypeRef CFRetain(CFTypeRef cf) {
  // Immortal objects are not counted, but the object is still returned so the call can be chained.
  if (cf != nullptr && !Object(cf)->immortal) {
    Object(cf)->retainCount.fetch_add(1, std::memory_order_relaxed);
  }
  return cf;
}

void CFRelease(CFTypeRef cf) {
  if (cf == nullptr || Object(cf)->immortal) {
    return;
  }
  // fetch_sub returns the count before the decrement, so the release that takes it from 1 to 0
  // deletes the object. acq_rel makes the other owners' earlier writes visible before the delete.
  if (Object(cf)->retainCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete Object(cf);
  }
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
  if (cf == nullptr) {
    return 0;
  }
  if (Object(cf)->immortal) {
    // Immortal objects are never freed, so they report the largest CFIndex.
    return std::numeric_limits<CFIndex>::max();
  }
  return Object(cf)->retainCount.load(std::memory_order_relaxed);
}

CFTypeID CFGetTypeID(CFTypeRef cf) { return cf == nullptr ? 0 : Object(cf)->typeID; }

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
  // Identical pointers are equal, even two nulls. Otherwise objects of different types never
  // match, and objects of the same type defer to that type's Equals.
  if (a == b) {
    return true;
  }
  if (a == nullptr || b == nullptr || Object(a)->typeID != Object(b)->typeID) {
    return false;
  }
  return Object(a)->Equals(*Object(b));
}

CFHashCode CFHash(CFTypeRef cf) { return cf == nullptr ? 0 : Object(cf)->Hash(); }

CFStringRef CFCopyDescription(CFTypeRef cf) {
  if (cf == nullptr) {
    return nullptr;
  }
  return cfimpl::CreateStringFromUTF8(Object(cf)->Describe(false));
}

void CFShow(CFTypeRef cf) {
  std::string text = cf == nullptr ? "(null)" : Object(cf)->Describe(false);
  std::fprintf(stderr, "%s\n", text.c_str());
}

namespace cfimpl {

std::string DescribeNested(CFTypeRef cf) {
  return cf == nullptr ? "(null)" : Object(cf)->Describe(true);
}

// Puts a tab before the text and after every newline: "a\nb" becomes "\ta\n\tb".
std::string Indent(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  out += '\t';
  for (char c : text) {
    out += c;
    if (c == '\n') {
      out += '\t';
    }
  }
  return out;
}

void ReportProblem(const std::string& message) {
  std::fprintf(stderr, "CoreFoundation: %s\n", message.c_str());
}

}  // namespace cfimpl
