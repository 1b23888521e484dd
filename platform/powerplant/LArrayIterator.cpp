/*
 * Tracks three positions in an LArray (previous, current and next) instead of one cursor, so Next
 * and Previous each step from their own stored position. The iterator joins the array's list when
 * it is built and leaves it when deleted. The array calls ItemsInserted and ItemsRemoved as items
 * change, and the three positions shift with them. Once the array is gone, mArray is null and
 * every call answers false.
 */
#include "platform/powerplant/LArrayIterator.h"

#include "platform/powerplant/LArray.h"

LArrayIterator::LArrayIterator(const LArray& inArray, ArrayIndexT inPosition)
    : mArray(&inArray) {
  mArray->AttachIterator(this);
  // mArray is already set here, which ResetTo needs in order to read the count.
  ResetTo(inPosition);
}

LArrayIterator::~LArrayIterator() {
  if (mArray != nullptr) {
    mArray->DetachIterator(this);
  }
}

void LArrayIterator::ResetTo(ArrayIndexT inPosition) {
  if (mArray == nullptr) {
    return;
  }
  ArrayIndexT count = mArray->GetCount();
  // With 5 items, from_End (-1) becomes 6: prev 5 and next 7, so Next fails and Previous gives
  // item 5. from_Start (0) gives prev -1 and next 1.
  if (inPosition == from_End || inPosition > count) {
    inPosition = count + 1;
  } else if (inPosition < 0) {
    inPosition = 0;
  }
  // Positions 0 and count+1 stand between items, so there is no current item.
  mCurrIndex = mArray->ValidIndex(inPosition) ? inPosition : 0;
  mPrevIndex = inPosition - 1;
  mNextIndex = inPosition + 1;
}

bool LArrayIterator::Next(void* outItem) {
  if (mArray == nullptr || mNextIndex < 1 || mNextIndex > mArray->GetCount()) {
    return false;
  }
  mCurrIndex = mNextIndex;
  mPrevIndex = mCurrIndex - 1;
  mNextIndex = mCurrIndex + 1;
  return mArray->FetchItemAt(mCurrIndex, outItem);
}

bool LArrayIterator::Previous(void* outItem) {
  if (mArray == nullptr) {
    return false;
  }
  // A previous position beyond the end is pulled back to the last item, so Previous still walks
  // back from there.
  if (mPrevIndex > mArray->GetCount()) {
    mPrevIndex = mArray->GetCount();
  }
  if (mPrevIndex < 1) {
    return false;
  }
  mCurrIndex = mPrevIndex;
  mPrevIndex = mCurrIndex - 1;
  mNextIndex = mCurrIndex + 1;
  return mArray->FetchItemAt(mCurrIndex, outItem);
}

bool LArrayIterator::Current(void* outItem) {
  if (mArray == nullptr || mCurrIndex == 0) {
    return false;
  }
  return mArray->FetchItemAt(mCurrIndex, outItem);
}

void LArrayIterator::ItemsInserted(ArrayIndexT inCount, ArrayIndexT inAtIndex) {
  // The current position follows its item: current 3 with 2 items inserted at 3 becomes 5.
  if (mCurrIndex >= inAtIndex) {
    mCurrIndex += inCount;
  }
  // Items inserted right where the next one stands are visited going forwards.
  if (mNextIndex > inAtIndex) {
    mNextIndex += inCount;
  }
  if (mPrevIndex >= inAtIndex) {
    mPrevIndex += inCount;
  }
}

void LArrayIterator::ItemsRemoved(ArrayIndexT inCount, ArrayIndexT inAtIndex) {
  // Example: current 4, next 5, prev 3, and 2 items removed at 3 (end 5). Current was removed and
  // becomes 0. Next moves to 3, the old item 5. Prev moves to 2, the item before the gap.
  ArrayIndexT end = inAtIndex + inCount;
  if (mCurrIndex >= end) {
    mCurrIndex -= inCount;
  } else if (mCurrIndex >= inAtIndex) {
    mCurrIndex = 0;
  }
  if (mNextIndex >= end) {
    mNextIndex -= inCount;
  } else if (mNextIndex >= inAtIndex) {
    // A next position inside the removed run moves to the first item after the gap.
    mNextIndex = inAtIndex;
  }
  if (mPrevIndex >= end) {
    mPrevIndex -= inCount;
  } else if (mPrevIndex >= inAtIndex) {
    mPrevIndex = inAtIndex - 1;
  }
}
