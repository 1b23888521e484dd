// The call interface is a binary contract with plug-ins built elsewhere: its offsets
// must not move. The table holds the layout the interface documents for LP64.
#include <cstddef>

#include <gtest/gtest.h>

#include "packets/CPacket.h"
#include "plugins/QuibPlugin.h"
#include "plugins/TCountedPointer.h"
#include "sampleplugin/Plugwell.h"

namespace {

using namespace QuibPlugin;

// One checked member: its name for the failure message, its real offsetof, and the offset the
// interface fixes.
struct FieldOffset {
  const char* field;
  size_t actual;
  size_t expected;
};

// Stringizing turns the names into text such as "PluginPacket.fFlags"; offsetof has defined
// results only for standard-layout types.
#define FIELD(type, member, offset) \
  FieldOffset { #type "." #member, offsetof(type, member), offset }

// Offsets are in bytes on LP64. The callback entries are written as a slot number times 8, so
// mNotifyProc is slot 6 at 48 and mEventDispatchProc slot 18 at 144.
TEST(CallInterface, FieldsLieWhereTheInterfaceSays) {
  const FieldOffset fields[] = {
      FIELD(PluginPacket, fTierkey, 0),
      FIELD(PluginPacket, fPacketLength, 2),
      FIELD(PluginPacket, fSliceLength, 4),
      FIELD(PluginPacket, fFlags, 6),
      FIELD(PluginPacket, fStatus, 7),
      FIELD(PluginPacket, fTimeStamp, 8),

      FIELD(PluginContextParam, fContext, 0),
      FIELD(PluginCreateContextParam, fContextOut, 0),

      FIELD(PluginPacketParam, fPacket, 0),
      FIELD(PluginPacketParam, fPacketData, 8),
      FIELD(PluginPacketParam, fReserved1, 16),
      FIELD(PluginPacketParam, fReserved2, 20),
      FIELD(PluginPacketParam, fMediaType, 24),
      FIELD(PluginPacketParam, fPhysMedium, 25),
      FIELD(PluginPacketParam, fTierkey, 26),
      FIELD(PluginPacketParam, fContext, 32),

      FIELD(PluginPacketStringParam, fMediaType, 24),
      FIELD(PluginPacketStringParam, fTierkey, 26),
      FIELD(PluginPacketStringParam, fText, 32),
      FIELD(PluginPacketStringParam, fReserved3, 40),
      FIELD(PluginPacketStringParam, fContext, 48),

      FIELD(PluginPhaseParam, fTierkey, 26),
      FIELD(PluginPhaseParam, fPhase, 28),
      FIELD(PluginPhaseParam, fReserved3, 30),
      FIELD(PluginPhaseParam, fCookie, 32),
      FIELD(PluginPhaseParam, fContext, 40),

      FIELD(PluginFilterParam, fPacket, 0),
      FIELD(PluginFilterParam, fPacketData, 8),
      FIELD(PluginFilterParam, fMediaType, 16),
      FIELD(PluginFilterParam, fPhysMedium, 17),
      FIELD(PluginFilterParam, fTierkey, 18),
      FIELD(PluginFilterParam, fLength, 20),
      FIELD(PluginFilterParam, fReserved, 22),
      FIELD(PluginFilterParam, fClientRef, 24),

      FIELD(PluginLoadParam, fAPIVersion, 0),
      FIELD(PluginLoadParam, fReserved1, 4),
      FIELD(PluginLoadParam, fName, 8),
      FIELD(PluginLoadParam, fReserved2, 16),
      FIELD(PluginLoadParam, fAttributes, 32),
      FIELD(PluginLoadParam, fSupportedActions, 34),
      FIELD(PluginLoadParam, fDefaultActions, 36),
      FIELD(PluginLoadParam, fTierkeyCount, 38),
      FIELD(PluginLoadParam, fTierkeys, 40),
      FIELD(PluginLoadParam, fCallbacks, 48),
      FIELD(PluginLoadParam, fPluginRef, 56),
      FIELD(PluginLoadParam, fAppPath, 64),

      FIELD(PluginNameTableEntry, fAddress, 0),
      FIELD(PluginNameTableEntry, fName, 8),
      FIELD(PluginNameTableEntry, fGroup, 16),
      FIELD(PluginNameTableEntry, fReserved, 24),
      FIELD(PluginNameTableEntry, fType, 28),

      FIELD(QuibPlugCallbacks, mGetProtocolNameProc, 0),
      FIELD(QuibPlugCallbacks, mNotifyProc, 6 * 8),
      FIELD(QuibPlugCallbacks, mSummaryGetEntryProc, 11 * 8),
      FIELD(QuibPlugCallbacks, mPrefsGetValueProc, 14 * 8),
      FIELD(QuibPlugCallbacks, mEventDispatchProc, 18 * 8),

      FIELD(Plugwell, fHead, 0),
      FIELD(Plugwell, fCallbacks, 8),
      FIELD(Plugwell, fTail, 160),
  };
  for (const FieldOffset& f : fields) {
    // The field name tells which member moved.
    EXPECT_EQ(f.actual, f.expected) << f.field;
  }
  // Exactly 19 pointer slots with no padding; the callbacks tests copy the table as 19 void* and
  // rely on this.
  EXPECT_EQ(sizeof(QuibPlugCallbacks), 19 * sizeof(void*));
  EXPECT_EQ(sizeof(PluginLoadParam), 72u);
  // The load parameter and the parameter block are both exactly 72 bytes.
  EXPECT_EQ(sizeof(PluginParamBlock), 72u);
}

TEST(CallInterface, PacketRecordIsTheHostsRecord) {
  // Plug-ins receive the host's QuibPacket7 records as PluginPacket, so both must be the same
  // size.
  EXPECT_EQ(sizeof(PluginPacket), sizeof(QuibPacket7));
  // An alignment of 1 lets fields such as the 8-byte stamp at offset 8 sit unaligned, which is why
  // the plug-in side reads them through QuibPluginGetU16 and QuibPluginGetU64.
  EXPECT_EQ(alignof(PluginPacket), 1u);
  QuibPacket7 record{};
  record.fTierkey = 0x1234;
  record.fPacketLength = 1518;
  record.fSliceLength = 64;
  record.fTimeStamp = 0x0102030405060708ull;
  // The host record is viewed in place, without a copy, as a plug-in sees it.
  const auto& seen = reinterpret_cast<const PluginPacket&>(record);
  EXPECT_EQ(QuibPluginGetU16(seen.fTierkey), 0x1234);
  EXPECT_EQ(QuibPluginGetU16(seen.fPacketLength), 1518);
  EXPECT_EQ(QuibPluginGetU16(seen.fSliceLength), 64);
  EXPECT_EQ(QuibPluginGetU64(seen.fTimeStamp), 0x0102030405060708ull);
}

// Each destruction adds one to the caller's int, so a test can see exactly when and how often the
// pointee is deleted.
struct Counted {
  explicit Counted(int& deletions) : mDeletions(deletions) {}
  ~Counted() { ++mDeletions; }
  int& mDeletions;
};

TEST(CountedPointer, LastOwnerDeletesOnce) {
  int deletions = 0;
  {
    TCountedPointer<Counted> first(new Counted(deletions));
    TCountedPointer<Counted> second = first;
    EXPECT_EQ(first.use_count(), 2);
    // Assigning a share of the same object must not drop the count, even for a moment.
    second = first;  // the same object: nothing changes
    EXPECT_EQ(first.use_count(), 2);
    TCountedPointer<Counted> other(new Counted(deletions));
    // first's object keeps its remaining share, so nothing is deleted yet.
    second = other;  // lets go of the first object's share
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(other.use_count(), 2);
    EXPECT_EQ(deletions, 0);
  }
  // Both objects are deleted as their last owners leave the scope, each exactly once.
  EXPECT_EQ(deletions, 2);
  TCountedPointer<Counted> empty(nullptr);
  // A pointer made from nullptr has a count of 0, not 1.
  EXPECT_EQ(empty.use_count(), 0);
}

// A link owns the next one through a counted pointer, so letting go of one link can let go of the
// one behind it.
struct Link {
  explicit Link(int& deletions) : mCounted(deletions) {}
  Counted mCounted;
  TCountedPointer<Link> mNext;
};

TEST(CountedPointer, TakesAShareHeldByTheObjectItLetsGo) {
  // The head is the first link's only owner; the second link's share lives in the first.
  int deletions = 0;
  // Assigning head from a member of its own object: the new share must be taken before the old
  // object is released, because releasing the first link destroys the mNext being read. Both copy
  // and move assignment are tried.
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    deletions = 0;
    TCountedPointer<Link> head(new Link(deletions));
    head->mNext = TCountedPointer<Link>(new Link(deletions));
    Link* second = head->mNext.get();
    if (move) {
      head = std::move(head->mNext);
    } else {
      head = head->mNext;
    }
    // Only the first link is gone; the second survives with head as its only owner.
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(head.get(), second);
    EXPECT_EQ(head.use_count(), 1);
  }
  // deletions is reset each round, so this counts the last round only: the first link at the
  // assignment and the second when head leaves the loop body.
  EXPECT_EQ(deletions, 2);
}

}  // namespace
