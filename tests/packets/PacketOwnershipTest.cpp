// Who owns a packet's bytes: copies, moves and a copy that cannot be allocated.
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "packets/CPacket.h"

namespace {

// A record followed by n bytes of value fill.
std::vector<UInt8> Block(UInt16 n, UInt8 fill) {
  std::vector<UInt8> block(16 + n, fill);
  auto* r = reinterpret_cast<QuibPacket7*>(block.data());
  std::memset(block.data(), 0, 16);
  r->fPacketLength = n;
  return block;
}
QuibPacket7* Record(std::vector<UInt8>& block) {
  return reinterpret_cast<QuibPacket7*>(block.data());
}

int gAllocations = 0;
std::unique_ptr<UInt8[]> CountingAllocator(std::size_t size) {
  ++gAllocations;
  return std::make_unique<UInt8[]>(size);
}
std::unique_ptr<UInt8[]> ThrowingAllocator(std::size_t) { throw std::bad_alloc(); }
std::unique_ptr<UInt8[]> NullAllocator(std::size_t) { return nullptr; }

// Installs an allocator for the scope of a test.
class UseAllocator {
 public:
  explicit UseAllocator(CPacket::BlockAllocator a) : mOld(CPacket::SetBlockAllocator(a)) {}
  ~UseAllocator() { CPacket::SetBlockAllocator(mOld); }
  UseAllocator(const UseAllocator&) = delete;
  UseAllocator& operator=(const UseAllocator&) = delete;

 private:
  CPacket::BlockAllocator mOld;
};

}  // namespace

TEST(PacketOwnership, MovesHandOverTheBytesAndLeaveTheSourceEmpty) {
  auto a = Block(64, 0x11);
  auto b = Block(32, 0x22);
  UseAllocator counting(&CountingAllocator);
  gAllocations = 0;

  CPacket owned(0, 0, Record(a), nullptr, true, 0, nullptr);
  const QuibPacket7* ownBlock = owned.GetPacketHeader();
  CPacket moved(std::move(owned));
  EXPECT_EQ(moved.GetPacketHeader(), ownBlock);  // the same block, not a copy
  EXPECT_FALSE(owned.IsValid());                 // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(owned.GetActualLength(), 0);

  CPacket other(0, 0, Record(b), nullptr, true, 0, nullptr);
  other = std::move(moved);  // the block other held is freed, moved's taken over
  EXPECT_EQ(other.GetPacketHeader(), ownBlock);
  EXPECT_EQ(other.GetActualLength(), 64);
  EXPECT_EQ(other.GetPacketData()[63], 0x11);
  EXPECT_FALSE(moved.IsValid());  // NOLINT(bugprone-use-after-move)

  CPacket& alias = other;
  other = std::move(alias);  // self-move keeps the bytes
  EXPECT_EQ(other.GetPacketHeader(), ownBlock);
  EXPECT_EQ(gAllocations, 2);  // only the two owning constructions copied

  // A view moves as a view.
  CPacket view(0, 0, Record(b), nullptr, false, 0, nullptr);
  CPacket viewMoved(std::move(view));
  EXPECT_EQ(viewMoved.GetPacketHeader(), Record(b));
  EXPECT_EQ(viewMoved.GetPacketData(), b.data() + 16);
  EXPECT_FALSE(view.IsValid());  // NOLINT(bugprone-use-after-move)
  other = std::move(viewMoved);
  EXPECT_EQ(other.GetPacketHeader(), Record(b));
  EXPECT_EQ(gAllocations, 2);

  // Moved-from packets take new bytes.
  owned = CPacket(0, 0, Record(a), nullptr, true, 0, nullptr);
  EXPECT_EQ(owned.GetActualLength(), 64);
}

TEST(PacketOwnership, ViewsStayZeroCopyAndOwnedCopiesAreDeep) {
  auto a = Block(40, 0x33);
  UseAllocator counting(&CountingAllocator);
  gAllocations = 0;

  CPacket view(0, 0, Record(a), nullptr, false, 0, nullptr);
  CPacket viewCopy(view);
  CPacket assigned;
  assigned = view;
  EXPECT_EQ(viewCopy.GetPacketHeader(), Record(a));
  EXPECT_EQ(assigned.GetPacketData(), a.data() + 16);
  EXPECT_EQ(gAllocations, 0);

  CPacket owned(0, 0, Record(a), nullptr, true, 0, nullptr);
  CPacket ownedCopy(owned);
  assigned = owned;
  EXPECT_EQ(gAllocations, 3);
  EXPECT_NE(ownedCopy.GetPacketHeader(), owned.GetPacketHeader());
  EXPECT_NE(assigned.GetPacketHeader(), owned.GetPacketHeader());
  a[16] = 0;  // the copies do not see later changes of the source bytes
  EXPECT_EQ(owned.GetPacketData()[0], 0x33);
  EXPECT_EQ(ownedCopy.GetPacketData()[0], 0x33);

  // Re-pointed at its own block with a copy: the source stays alive while it is read.
  owned.SetPacket(0, 0, owned.GetPacketHeader(), owned.GetPacketData(), true, 0, nullptr);
  EXPECT_EQ(owned.GetActualLength(), 40);
  EXPECT_EQ(owned.GetPacketData()[39], 0x33);
}

TEST(PacketOwnership, AFailedAllocationThrowsAndLeavesThePacketAsItWas) {
  auto a = Block(20, 0x44);
  auto b = Block(30, 0x55);
  CPacket owned(0, 0, Record(a), nullptr, true, 0, nullptr);
  const QuibPacket7* ownBlock = owned.GetPacketHeader();
  CPacket view(0, 0, Record(b), nullptr, false, 0, nullptr);

  for (CPacket::BlockAllocator failing : {&ThrowingAllocator, &NullAllocator}) {
    UseAllocator use(failing);
    EXPECT_THROW(CPacket(0, 0, Record(b), nullptr, true, 0, nullptr), std::bad_alloc);
    EXPECT_THROW(CPacket{owned}, std::bad_alloc);

    CPacket target(view);
    EXPECT_THROW(target = owned, std::bad_alloc);
    EXPECT_EQ(target.GetPacketHeader(), Record(b));

    EXPECT_THROW(owned.SetPacket(0, 0, Record(b), nullptr, true, 0, nullptr), std::bad_alloc);
    EXPECT_EQ(owned.GetPacketHeader(), ownBlock);
    EXPECT_EQ(owned.GetActualLength(), 20);
    EXPECT_EQ(owned.GetPacketData()[19], 0x44);

    // Views and moves need no allocation.
    CPacket viewCopy(view);
    EXPECT_TRUE(viewCopy.IsValid());
    CPacket moved(std::move(viewCopy));
    EXPECT_TRUE(moved.IsValid());
  }
}
