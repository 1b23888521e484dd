// An LArray whose items each have their own size. The items lie end to end in the
// array's block; a table of offsets finds them. Everything else (positions, sorting,
// searching, iterators) behaves as in LArray, with the item size given at each call.
#pragma once

#include <vector>

#include "platform/powerplant/LArray.h"

class LVariableArray : public LArray {
 public:
  explicit LVariableArray(LComparator* inComparator = nullptr, bool inKeepSorted = false);
  ~LVariableArray() override;

  UInt32 GetItemSize(ArrayIndexT inIndex) const override;
  void* GetItemPtr(ArrayIndexT inIndex) const override;

 protected:
  void InsertStorage(UInt32 inCount, ArrayIndexT inAtIndex, const void* inItem,
                     UInt32 inItemSize) override;
  void RemoveStorage(UInt32 inCount, ArrayIndexT inAtIndex) override;
  void AssignStorage(UInt32 inCount, ArrayIndexT inAtIndex, const void* inValue,
                     UInt32 inItemSize) override;
  void Reorder(const std::vector<ArrayIndexT>& inOrder) override;

 private:
  // mOffsets[i] is where item i + 1 starts; the last entry is the end of the data.
  std::vector<Size> mOffsets{0};
};
