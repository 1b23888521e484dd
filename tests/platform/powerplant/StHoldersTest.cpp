/*
 * Checks that the stack holders undo on scope exit what they changed: StHandleLocker restores the
 * lock state it found, and StValueChanger puts back the old value. StHandleBlock can hand its
 * handle out with Release.
 */
#include "platform/powerplant/StHandleBlock.h"
#include "platform/powerplant/StHandleLocker.h"
#include "platform/powerplant/StValueChanger.h"

#include <gtest/gtest.h>

#include "platform/toolbox/MacMemory.h"

namespace {

// Reads the lock flag from the handle's state bits.
bool IsLocked(Handle h) { return (HGetState(h) & (1 << kHandleLockedBit)) != 0; }

}  // namespace

TEST(StHolders, RestoreWhatTheyFound) {
  StHandleBlock block(16);
  Handle h = block;
  ASSERT_NE(h, nullptr);
  {
    StHandleLocker outer(h);
    {
      // inner finds h already locked, so on exit it leaves it locked.
      StHandleLocker inner(h);
      EXPECT_TRUE(IsLocked(h));
    }
    EXPECT_TRUE(IsLocked(h));  // the outer holder's lock stays
  }
  EXPECT_FALSE(IsLocked(h));

  int mode = 1;
  {
    StValueChanger<int> change(mode, 2);
    EXPECT_EQ(mode, 2);
  }
  EXPECT_EQ(mode, 1);

  // After Release the block no longer holds the handle, and the caller must dispose of it.
  Handle released = block.Release();
  EXPECT_EQ(block.Get(), nullptr);
  EXPECT_TRUE(IsHandleValid(released));
  DisposeHandle(released);
}
