// Orders and matches the items of an LArray. The base class compares the bytes of
// two items (unsigned, the shorter first when one is a prefix of the other) and
// matches no key; subclasses override what they need.
#pragma once

#include <memory>

#include "platform/toolbox/MacTypes.h"

class LComparator {
 public:
  LComparator() = default;
  LComparator(const LComparator&) = default;
  LComparator& operator=(const LComparator&) = default;
  virtual ~LComparator() = default;

  // Negative when item one orders before item two, 0 when equal, positive after.
  virtual SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                         UInt32 inSizeTwo) const;
  // Compare gives 0.
  virtual bool IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                         UInt32 inSizeTwo) const;
  // The item's order relative to a key. The base orders every item after every key.
  virtual SInt32 CompareToKey(const void* inItem, UInt32 inSize, const void* inKey) const;
  // CompareToKey gives 0.
  virtual bool IsEqualToKey(const void* inItem, UInt32 inSize, const void* inKey) const;
  // A new comparator of the same class.
  virtual std::unique_ptr<LComparator> Clone() const;

  // One shared byte-wise comparator, never deleted.
  static LComparator* GetComparator();
};

// Items are signed 32-bit integers in host byte order.
class LLongComparator : public LComparator {
 public:
  SInt32 Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                 UInt32 inSizeTwo) const override;
  bool IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                 UInt32 inSizeTwo) const override;
  std::unique_ptr<LComparator> Clone() const override;

  static LLongComparator* GetComparator();
};
