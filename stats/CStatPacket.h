// One packet as the node, protocol and conversation collectors see it: its length, and
// its protocol and addresses interned into the entity table on first request and shared
// from then on, so that a context interns each value of a packet once however many
// collectors ask. Values are interned in the order first asked, which is the order in
// which entities get their indexes.
#pragma once

#include "packets/CPacket.h"
#include "platform/toolbox/MacTypes.h"

class CEntityTable;

class CStatPacket {
 public:
  enum Value { kProtocol, kSrcPhysical, kDestPhysical, kSrcLogical, kDestLogical, kValueCount };

  // The packet's own value cache fills in on first request; its bytes do not change.
  CStatPacket(const CPacket& packet, CEntityTable& entities)
      : mPacket(const_cast<CPacket&>(packet)), mEntities(entities), mLength(mPacket.GetPacketLength()) {}
  CStatPacket(const CStatPacket&) = delete;
  CStatPacket& operator=(const CStatPacket&) = delete;

  CPacket& Packet() const { return mPacket; }
  UInt16 Length() const { return mLength; }
  // 802.11 frames with errors enter the totals only: their addresses cannot be trusted.
  bool CountsInTotalsOnly() const { return CountsInTotalsOnly(mPacket); }
  static bool CountsInTotalsOnly(const CPacket& packet) {
    return packet.GetPhysMedium() == kPhysMedium_80211 && packet.IsError();
  }

  // Whether the packet has the value, without interning it; its media type in type.
  bool Has(Value which, UInt8& type) {
    if (mState[which] == kUnread) {
      Read(which);
    }
    type = mSpec[which].fType;
    return mState[which] != kAbsent;
  }
  // The value itself, read but not interned; null when the packet has none.
  const CMediaSpec* Spec(Value which) {
    if (mState[which] == kUnread) {
      Read(which);
    }
    return mState[which] != kAbsent ? &mSpec[which] : nullptr;
  }
  // Whether the packet has the value, interned; index is its entity index, or
  // kIndex_Invalid when the entity table refused it (no memory, or a value of no kind
  // it keeps).
  bool Get(Value which, UInt32& index) {
    if (mState[which] == kInterned) {
      index = mIndex[which];
      return true;
    }
    return Intern(which, index);
  }

 private:
  enum State : UInt8 { kUnread, kAbsent, kRead, kInterned };
  bool ReadPacket(Value which, CMediaSpec& spec) const {
    switch (which) {
      case kProtocol: return mPacket.GetProtocol(spec);
      case kSrcPhysical: return mPacket.GetSrcPhysical(spec);
      case kDestPhysical: return mPacket.GetDestPhysical(spec);
      case kSrcLogical: return mPacket.GetSrcLogical(spec);
      case kDestLogical: return mPacket.GetDestLogical(spec);
      default: return false;
    }
  }
  void Read(Value which) { mState[which] = ReadPacket(which, mSpec[which]) ? kRead : kAbsent; }
  bool Intern(Value which, UInt32& index);

  CPacket& mPacket;
  CEntityTable& mEntities;
  const UInt16 mLength;
  State mState[kValueCount] = {};
  CMediaSpec mSpec[kValueCount];
  UInt32 mIndex[kValueCount] = {};
};
