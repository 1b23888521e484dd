// Walks an LArray forwards or backwards. The iterator follows insertions and removals
// made while it is in use: removing the current item (or any other) never makes it
// skip or repeat an item, and items inserted ahead of it in the forward direction are
// visited. An iterator outliving its array simply reports no more items.
#pragma once

#include "platform/powerplant/PPTypes.h"

class LArray;

class LArrayIterator {
 public:
  static constexpr ArrayIndexT from_Start = 0;
  static constexpr ArrayIndexT from_End = -1;

  explicit LArrayIterator(const LArray& inArray, ArrayIndexT inPosition = from_Start);
  virtual ~LArrayIterator();

  LArrayIterator(const LArrayIterator&) = delete;
  LArrayIterator& operator=(const LArrayIterator&) = delete;

  // Moves on and copies the item; false when there is none left.
  bool Next(void* outItem);
  // Moves back and copies the item; false when there is none before.
  bool Previous(void* outItem);
  // Copies the current item; false when there is none (not started, or removed).
  bool Current(void* outItem);
  // Places the iterator on inIndex: Next gives the item after it, Previous the one
  // before. from_Start and from_End place it before the first or after the last item.
  void ResetTo(ArrayIndexT inPosition);

  // 0 when there is no current item.
  ArrayIndexT GetCurrentIndex() const { return mCurrIndex; }
  const LArray* GetArray() const { return mArray; }

 private:
  friend class LArray;
  void ItemsInserted(ArrayIndexT inCount, ArrayIndexT inAtIndex);
  void ItemsRemoved(ArrayIndexT inCount, ArrayIndexT inAtIndex);
  void ArrayDied() { mArray = nullptr; }

  const LArray* mArray;
  ArrayIndexT mPrevIndex = 0;
  ArrayIndexT mCurrIndex = 0;
  ArrayIndexT mNextIndex = 1;
};
