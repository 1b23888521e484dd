// The packet record and the packet object through which every part of the program looks
// at one captured, loaded or edited packet.
#pragma once

#include <cstddef>
#include <memory>

#include "packets/BigEndian.h"
#include "packets/MediaSpec.h"
#include "platform/toolbox/MacTypes.h"

class CPacketBuffer;

// The 16-byte packet record, big-endian in memory, in buffers and in files. The packet's
// bytes follow it.
struct QuibPacket7 {
  TBigEndian<UInt16> fTierkey;       // protocol; 0 when unclassified
  TBigEndian<UInt16> fPacketLength;  // length on the wire, frame check sequence included
  TBigEndian<UInt16> fSliceLength;   // bytes stored when fewer were kept; 0 = whole packet
  UInt8 fFlags;
  UInt8 fStatus;
  TBigEndian<UInt64> fTimeStamp;     // microseconds since 1904, local time
};
static_assert(sizeof(QuibPacket7) == 16 && alignof(QuibPacket7) == 1);

// Media types and physical media.
enum : UInt8 { kMediaType_Ethernet = 0, kMediaType_TokenRing = 1 };
enum : UInt8 { kPhysMedium_Native = 0, kPhysMedium_80211 = 1 };

// Flags byte.
enum : UInt8 {
  kPacketFlag_TokenRingMAC = 0x01,
  kPacketFlag_CRCError = 0x02,
  kPacketFlag_FrameError = 0x04,
  kPacketFlag_RouteInfo = 0x08,
  kPacketFlag_Oversize = 0x10,
  kPacketFlag_Runt = 0x20,
  kPacketFlag_Trigger = 0x40,
  kPacketFlag_LLC = 0x80,
  kPacketFlags_Error = 0x36,
};

// Status byte.
enum : UInt8 {
  kPacketStatus_MissingFCS = 0x02,
  kPacketStatus_Sliced = 0x20,
  kPacketStatus_Hidden = 0x80,
};

class CPacket {
 public:
  CPacket();
  // data null: the bytes follow the record. With copy the packet owns a copy of record and
  // bytes and names no buffer; otherwise it points at them and locks the buffer's slot.
  // When the copy cannot be allocated, std::bad_alloc is thrown and the packet is unchanged.
  CPacket(UInt8 mediaType, UInt8 physMedium, QuibPacket7* header, UInt8* data, bool copy,
          UInt32 packetIndex, const CPacketBuffer* buffer) {
    SetPacket(mediaType, physMedium, header, data, copy, packetIndex, buffer);
  }
  // A copy of an owning packet owns a copy of the bytes; a copy of a packet pointing into a
  // buffer points at the same bytes and takes its own lock on the slot. A move hands over
  // the bytes and the lock and leaves the source empty.
  CPacket(const CPacket& other);
  CPacket& operator=(const CPacket& other);
  CPacket(CPacket&& other) noexcept;
  CPacket& operator=(CPacket&& other) noexcept;
  ~CPacket() {
    if (mCopy != nullptr || mBuffer != nullptr) Release();
  }

  // Allocates the block of an owned copy (record then bytes); it throws std::bad_alloc or
  // returns null when it cannot. Replaceable so that a failing allocation can be tried.
  using BlockAllocator = std::unique_ptr<UInt8[]> (*)(std::size_t size);
  // Installs allocator (null: the default) and returns the one it replaces.
  static BlockAllocator SetBlockAllocator(BlockAllocator allocator);

  void SetPacket(UInt8 mediaType, UInt8 physMedium, QuibPacket7* header, UInt8* data, bool copy,
                 UInt32 packetIndex, const CPacketBuffer* buffer) {
    // The common pointing of a packet that neither owns bytes nor locks a slot at bytes
    // that need no lock: nothing to take, release or lock.
    if (!copy && buffer == nullptr && mCopy == nullptr && mBuffer == nullptr) [[likely]] {
      mMediaType = mediaType;
      m_PhysMedium = physMedium;
      m_pQuibPacket = header;
      m_pPacketData = header == nullptr ? nullptr
                      : data != nullptr ? data
                                        : reinterpret_cast<UInt8*>(header) + 16;
      mPacketIndex = 0;
      mComputed = 0;
      return;
    }
    SetPacketSlowly(mediaType, physMedium, header, data, copy, packetIndex, buffer);
  }

  UInt8 GetMediaType() const { return mMediaType; }
  UInt8 GetPhysMedium() const { return m_PhysMedium; }
  QuibPacket7* GetPacketHeader() const { return m_pQuibPacket; }
  UInt8* GetPacketData() const { return m_pPacketData; }
  bool IsValid() const { return m_pQuibPacket != nullptr && m_pPacketData != nullptr; }
  UInt32 GetPacketIndex() const { return mPacketIndex; }
  const CPacketBuffer* GetPacketBuffer() const { return mBuffer; }

  // The record's fields; without a record each signals and gives 0 (or does nothing).
  UInt16 GetTierkey() const { return HasRecord() ? UInt16(m_pQuibPacket->fTierkey) : UInt16(0); }
  UInt16 GetPacketLength() const {
    return HasRecord() ? UInt16(m_pQuibPacket->fPacketLength) : UInt16(0);
  }
  UInt16 GetSliceLength() const {
    return HasRecord() ? UInt16(m_pQuibPacket->fSliceLength) : UInt16(0);
  }
  // The slice length when non-zero, else the packet length.
  UInt16 GetActualLength() const {
    if (!HasRecord()) return 0;
    const UInt16 slice = m_pQuibPacket->fSliceLength;
    return slice != 0 ? slice : UInt16(m_pQuibPacket->fPacketLength);
  }
  UInt8 GetFlags() const { return HasRecord() ? m_pQuibPacket->fFlags : UInt8(0); }
  UInt8 GetStatus() const { return HasRecord() ? m_pQuibPacket->fStatus : UInt8(0); }
  UInt64 GetTimeStamp() const {
    return HasRecord() ? UInt64(m_pQuibPacket->fTimeStamp) : UInt64(0);
  }
  void SetFlag(UInt8 bits) {
    if (HasRecord()) m_pQuibPacket->fFlags = UInt8(m_pQuibPacket->fFlags | bits);
  }
  void ClearFlag(UInt8 bits) {
    if (HasRecord()) m_pQuibPacket->fFlags = UInt8(m_pQuibPacket->fFlags & ~bits);
  }
  bool TestFlag(UInt8 bits) const { return HasRecord() && (m_pQuibPacket->fFlags & bits) != 0; }
  void SetStatus(UInt8 bits) {
    if (HasRecord()) m_pQuibPacket->fStatus = UInt8(m_pQuibPacket->fStatus | bits);
  }
  void ClearStatus(UInt8 bits) {
    if (HasRecord()) m_pQuibPacket->fStatus = UInt8(m_pQuibPacket->fStatus & ~bits);
  }
  bool TestStatus(UInt8 bits) const {
    return HasRecord() && (m_pQuibPacket->fStatus & bits) != 0;
  }
  bool IsError() const { return TestFlag(kPacketFlags_Error); }
  bool IsMulticast() const;
  bool IsBroadcast() const;

  // Layers: a pointer into the data and, in *outLength, the bytes from there to the end of
  // the stored bytes; null when the layer is absent or the bytes are too short.
  UInt8* GetPhysicalLayer(UInt16* outLength = nullptr) const;
  UInt8* GetLinkLayer(UInt16* outLength = nullptr) const;
  UInt8* GetNetworkLayer(UInt16* outLength = nullptr) const;
  UInt8* GetIPHeaderStart(UInt16* outLength = nullptr) const;
  UInt8* GetIPDataStart(UInt16* outLength = nullptr) const;
  UInt8* GetTCPHeaderStart(UInt16* outLength = nullptr) const;
  UInt8* GetTCPDataStart(UInt16* outLength = nullptr) const;
  UInt8* GetUDPHeaderStart(UInt16* outLength = nullptr) const;
  UInt8* GetUDPDataStart(UInt16* outLength = nullptr) const;
  UInt8* GetICMPHeaderStart(UInt16* outLength = nullptr) const;
  UInt8* GetICMPDataStart(UInt16* outLength = nullptr) const;

  // Protocol, addresses and ports, computed once per packet and kept until re-pointed.
  bool GetProtocol(CMediaSpec& outSpec);
  bool GetRawProtocol(CMediaSpec& outSpec);
  bool GetSrcPhysical(CMediaSpec& outSpec);
  bool GetDestPhysical(CMediaSpec& outSpec);
  bool GetSrcLogical(CMediaSpec& outSpec);
  bool GetDestLogical(CMediaSpec& outSpec);
  bool GetSrcPort(CMediaSpec& outSpec);
  bool GetDestPort(CMediaSpec& outSpec);
  // What GetSrcPhysical to GetDestPort give, in place without a copy; null for nothing.
  const CMediaSpec* PeekSrcPhysical() const { return Cached(kSrcPhysical); }
  const CMediaSpec* PeekDestPhysical() const { return Cached(kDestPhysical); }
  const CMediaSpec* PeekSrcLogical() const { return Cached(kSrcLogical); }
  const CMediaSpec* PeekDestLogical() const { return Cached(kDestLogical); }
  const CMediaSpec* PeekSrcPort() const { return Cached(kSrcPort); }
  const CMediaSpec* PeekDestPort() const { return Cached(kDestPort); }
  bool GetBSSID(CMediaSpec& outSpec);
  bool GetReceiver(CMediaSpec& outSpec);
  bool GetTransmitter(CMediaSpec& outSpec);
  bool GetAddress1(CMediaSpec& outSpec);
  bool GetAddress2(CMediaSpec& outSpec);
  bool GetAddress3(CMediaSpec& outSpec);
  bool GetAddress4(CMediaSpec& outSpec);

  // Writes record and data to buffer, the data cut to cutLength (0 = no cut); the bytes
  // used, 16 + n + (n & 1).
  UInt16 CopyToBuffer(UInt8* buffer, UInt16 cutLength) const;

  // Recomputes the frame-derived flags of a record from its bytes.
  static void FixPacketFlags(UInt8 mediaType, UInt8 physMedium, const UInt8* data,
                             UInt16 length, QuibPacket7* ioPacket);

 private:
  // The lazily computed values, in the order of their flags.
  enum Value {
    kProtocol,
    kSrcPhysical,
    kDestPhysical,
    kSrcLogical,
    kDestLogical,
    kSrcPort,
    kDestPort,
    kBSSID,
    kReceiver,
    kTransmitter,
    kAddress1,
    kAddress2,
    kAddress3,
    kAddress4,
    kFamily,
    kValueCount,
    kCachedSpecCount = kAddress1,
    kNoValue = kValueCount,
  };

  void Release();
  // SetPacket when a copy is taken, a slot locked or the packet's own held.
  void SetPacketSlowly(UInt8 mediaType, UInt8 physMedium, QuibPacket7* header, UInt8* data,
                       bool copy, UInt32 packetIndex, const CPacketBuffer* buffer);
  bool HasRecord() const {
    if (m_pQuibPacket != nullptr) [[likely]] return true;
    SignalNoRecord();
    return false;
  }
  static void SignalNoRecord();
  // The cached value, computed on first request; null when the packet has none.
  const CMediaSpec* Cached(Value which) const {
    if (!IsComputed(which)) Compute(which);
    return mCached[which].IsValid() ? &mCached[which] : nullptr;
  }
  void Compute(Value which) const;
  bool GetValue(Value which, CMediaSpec& outSpec) const {
    const CMediaSpec* value = Cached(which);
    if (value == nullptr) return false;
    outSpec = *value;
    return true;
  }
  bool GetAddress(int which, CMediaSpec& outSpec) const;
  Value ChooseAddress(int which) const;

  bool CalcProtocol(CMediaSpec& outSpec) const;
  bool CalcRawProtocol(CMediaSpec& outSpec) const;
  // The hardware address; on a wired medium both source and destination at once.
  void CalcPhysical(Value which) const;
  bool Calc80211Address(Value which, CMediaSpec& outSpec) const;
  // Both source and destination address (or port) into the cache.
  void CalcFamilyValues(bool port) const;
  // The header family the addresses and ports are read by, and the header they are read
  // from, found once per packet.
  UInt8 FamilyIndex() const {
    if (!IsComputed(kFamily)) FindFamily();
    return mFamily;
  }
  void FindFamily() const;
  // The family of the common frames, IPv4 or IPv6 right behind an Ethernet II header, found
  // without a search and both addresses (or ports) read at their fixed places; false,
  // leaving the cache as it is, for every other frame (FindFamily and the family readers
  // then serve).
  bool ReadCommonValues(bool port) const;
  // Both addresses or both ports by the family's reader, whatever the frame.
  void ReadByFamily(bool port) const;
  // Tests compare the two ways of reading.
  friend class CPacketReadingProbe;
  // False, leaving both as they are, when the packet's family has no such values.
  bool ReadFamilyValues(bool port, CMediaSpec& source, CMediaSpec& dest) const;
  static constexpr UInt8 kFamilyNone = 0xFF;
  bool IsComputed(Value which) const { return (mComputed & (1u << which)) != 0; }
  void SetComputed(Value which) const { mComputed = UInt16(mComputed | (1u << which)); }

  UInt8 mMediaType = 0;
  UInt8 m_PhysMedium = 0;
  QuibPacket7* m_pQuibPacket = nullptr;
  UInt8* m_pPacketData = nullptr;
  // The packet's own block (record then bytes) when it holds a copy; null otherwise.
  std::unique_ptr<UInt8[]> mCopy;
  // The cache fills in on first request, also through a const packet; a value, address
  // choice or family is meaningful only once its bit is set in mComputed.
  mutable UInt16 mComputed = 0;
  static_assert(kValueCount <= 16, "the computed values are bits of a UInt16");
  // The values' storage, left unset by construction (a packet made per frame writes nothing
  // it does not need): a value is read only once its bit is set.
  union SpecSlots {
    SpecSlots() {}
    CMediaSpec& operator[](int i) { return spec[i]; }
    const CMediaSpec& operator[](int i) const { return spec[i]; }
    CMediaSpec spec[kCachedSpecCount];
  };
  mutable SpecSlots mCached;
  mutable Value mAddressRef[4];
  mutable UInt8 mFamily;
  mutable UInt16 mFamilyHeaderLength;
  mutable const UInt8* mFamilyHeader;
  const CPacketBuffer* mBuffer = nullptr;
  UInt32 mPacketIndex = 0;
};
