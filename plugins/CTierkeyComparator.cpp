/*
 * Compares two 4-byte Tierkey index entries by the depth of their Tierkeys and returns depth(b)
 * minus depth(a). Clone returns a new comparator, since the class holds no state.
 */
#include "plugins/CTierkeyComparator.h"

#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "packets/Tkyr.h"

CTierkeyComparator::~CTierkeyComparator() = default;

std::unique_ptr<CComparator> CTierkeyComparator::Clone() const {
  return std::make_unique<CTierkeyComparator>();
}

SInt32 CTierkeyComparator::Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const {
  // Items of the wrong size trigger a soft assertion and compare as equal.
  if (sizeA != sizeof(STierkeyIndexEntry) || sizeB != sizeof(STierkeyIndexEntry)) {
    SoftAssert_(sizeA == sizeof(STierkeyIndexEntry) && sizeB == sizeof(STierkeyIndexEntry));
    return 0;
  }
  STierkeyIndexEntry first;
  STierkeyIndexEntry second;
  // Copying the bytes out reads each entry without depending on the alignment of a and b.
  std::memcpy(&first, a, sizeof first);
  std::memcpy(&second, b, sizeof second);
  // For example, a at depth 2 and b at depth 4 give 4 − 2 = 2.
  return SInt32(UTierkeyUtils::GetDepth(second.fTierkey)) -
         SInt32(UTierkeyUtils::GetDepth(first.fTierkey));
}
