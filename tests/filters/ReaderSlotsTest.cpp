// Reader slots: what a slot names counts as read until the slot is released, on any
// thread; reads nested beyond the slots a thread has get none.
#include "filters/ReaderSlots.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(ReaderSlots, AnObjectCountsAsReadWhileASlotNamesIt) {
  int a = 1;
  int b = 2;
  std::atomic<int*> source{&a};
  {
    ReaderSlots::Slot slot;
    ASSERT_TRUE(slot.IsValid());
    EXPECT_EQ(slot.Protect(source), &a);
    source.store(&b);
    EXPECT_TRUE(ReaderSlots::MayBeRead(&a));
    EXPECT_FALSE(ReaderSlots::MayBeRead(&b));
  }
  EXPECT_FALSE(ReaderSlots::MayBeRead(&a));
}

TEST(ReaderSlots, NestedReadsBeyondTheThreadsSlotsGetNone) {
  int objects[ReaderSlots::kDepth + 1] = {};
  std::vector<std::unique_ptr<ReaderSlots::Slot>> held;
  for (unsigned i = 0; i < ReaderSlots::kDepth; ++i) {
    held.push_back(std::make_unique<ReaderSlots::Slot>());
    ASSERT_TRUE(held.back()->IsValid()) << i;
    std::atomic<int*> source{&objects[i]};
    held.back()->Protect(source);
  }
  {
    ReaderSlots::Slot extra;
    EXPECT_FALSE(extra.IsValid());
  }
  for (unsigned i = 0; i < ReaderSlots::kDepth; ++i) {
    EXPECT_TRUE(ReaderSlots::MayBeRead(&objects[i])) << i;
  }
  while (!held.empty()) {
    held.pop_back();
  }
  ReaderSlots::Slot again;
  EXPECT_TRUE(again.IsValid());
  for (int& object : objects) {
    EXPECT_FALSE(ReaderSlots::MayBeRead(&object));
  }
}

// A slot taken on another thread is seen by the replacing thread, and a thread that ends
// leaves nothing named.
TEST(ReaderSlots, SlotsOfOtherThreadsAreSeen) {
  int object = 0;
  std::atomic<int*> source{&object};
  std::atomic<int> stage{0};
  std::thread reader([&] {
    ReaderSlots::Slot slot;
    slot.Protect(source);
    stage = 1;
    while (stage.load() != 2) {
      std::this_thread::yield();
    }
  });
  while (stage.load() != 1) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(ReaderSlots::MayBeRead(&object));
  stage = 2;
  reader.join();
  EXPECT_FALSE(ReaderSlots::MayBeRead(&object));
}
