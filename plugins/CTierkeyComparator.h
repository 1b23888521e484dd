// Orders the entries of the plug-in host's Tierkey index by the depth of their protocol
// in the protocol tree, deepest first. An entry is 4 bytes: the Tierkey ID, then the ID
// of its plug-in.
#pragma once

#include <memory>

#include "foundation/ArrayEx.h"
#include "platform/toolbox/MacTypes.h"

struct STierkeyIndexEntry {
  UInt16 fTierkey;
  UInt16 fPluginID;
};
static_assert(sizeof(STierkeyIndexEntry) == 4);

class CTierkeyComparator : public CComparator {
 public:
  CTierkeyComparator() = default;
  ~CTierkeyComparator() override;

  std::unique_ptr<CComparator> Clone() const override;
  // Depth of b's protocol minus depth of a's; items other than 4 bytes are soft failures
  // and compare as 0.
  SInt32 Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const override;
};
