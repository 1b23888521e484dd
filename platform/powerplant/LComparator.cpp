/*
 * Gives byte-wise ordering in the base class and signed 32-bit ordering in LLongComparator, with
 * both Compare results reduced to -1, 0 or 1. Each class has one shared instance, made on first
 * use and never deleted.
 */
#include "platform/powerplant/LComparator.h"

#include <cstring>

SInt32 LComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                            UInt32 inSizeTwo) const {
  // Example: "ab" against "abc" has 2 bytes in common and memcmp gives 0, so the sizes decide (2 <
  // 3) and the result is -1. With a size of 0, memcmp is not called.
  UInt32 common = inSizeOne < inSizeTwo ? inSizeOne : inSizeTwo;
  if (common > 0) {
    int result = std::memcmp(inItemOne, inItemTwo, common);
    if (result != 0) {
      return result < 0 ? -1 : 1;
    }
  }
  // Gives -1, 0 or 1 from the two size comparisons.
  return (inSizeOne > inSizeTwo) - (inSizeOne < inSizeTwo);
}

bool LComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                            UInt32 inSizeTwo) const {
  return Compare(inItemOne, inItemTwo, inSizeOne, inSizeTwo) == 0;
}

// Always 1, so IsEqualToKey is always false and a key search with the base comparator finds
// nothing.
SInt32 LComparator::CompareToKey(const void*, UInt32, const void*) const { return 1; }

bool LComparator::IsEqualToKey(const void* inItem, UInt32 inSize, const void* inKey) const {
  return CompareToKey(inItem, inSize, inKey) == 0;
}

// A subclass that does not override Clone gets a plain LComparator.
std::unique_ptr<LComparator> LComparator::Clone() const { return std::make_unique<LComparator>(*this); }

LComparator* LComparator::GetComparator() {
  static LComparator* sComparator = new LComparator;
  return sComparator;
}

namespace {

SInt32 LoadLong(const void* p) {
  SInt32 value;
  // Reading through memcpy means the item needs no alignment.
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

// A plain difference would wrap for values 2^31 or more apart.
SInt32 LLongComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32,
                                UInt32) const {
  SInt32 a = LoadLong(inItemOne);
  SInt32 b = LoadLong(inItemTwo);
  // Example: a = 0x7FFFFFFF and b = -1 would wrap to a negative difference; here the result is 1.
  return (a > b) - (a < b);
}

bool LLongComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32,
                                UInt32) const {
  // The sizes are ignored, and only the first 4 bytes of each item are read.
  return LoadLong(inItemOne) == LoadLong(inItemTwo);
}

std::unique_ptr<LComparator> LLongComparator::Clone() const { return std::make_unique<LLongComparator>(*this); }

LLongComparator* LLongComparator::GetComparator() {
  static LLongComparator* sComparator = new LLongComparator;
  return sComparator;
}
