// CQuickSortArray: the class library's LArray (1-based) with its sort replaced by a
// quicksort. The array is never marked sorted: every call sorts again.
#pragma once

#include "platform/powerplant/LArray.h"

class CQuickSortArray : public LArray {
 public:
  CQuickSortArray(UInt32 inInitialCount, UInt32 inItemSize, LComparator* inComparator,
                  bool inKeepSorted);
  ~CQuickSortArray() override;

  void Sort() override;

 private:
  char* ItemAt(ArrayIndexT inIndex) const;
  SInt32 CompareAt(ArrayIndexT a, ArrayIndexT b) const;
  void SwapAt(ArrayIndexT a, ArrayIndexT b, char* temp);
  void QuickSort(ArrayIndexT left, ArrayIndexT right, char* pivot, char* temp);
};
