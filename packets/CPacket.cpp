/*
 * Wraps one captured packet record, a 16-byte header followed by the frame's bytes, which a
 * CPacket either points into inside a packet buffer (holding that buffer's packet lock for the
 * index) or owns as a private copy. Layer accessors walk the frame from the physical layer to the
 * transport payload, following the media type and physical medium. Derived values (protocol,
 * hardware and logical addresses, ports, 802.11 addresses) are computed on first request into
 * mCached, and mComputed records which slots are current. Logical addresses and ports are read by
 * a header family that is chosen from the Tierkey ID through a process-wide table, cached for each
 * generation of loaded tables.
 */
#include "packets/CPacket.h"

#include <array>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#include <log4cpp/Category.hh>

#include "foundation/MemUtil.h"
#include "foundation/ULog4Cpp.h"
#include "packets/CPacketBuffer.h"
#include "packets/TierkeyIDs.h"
#include "packets/Tkyr.h"

namespace {

log4cpp::Category* gLog = &log4cpp::Category::getInstance("CPacket");

constexpr UInt8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The value set in place (class, type, the type's full mask and its data bytes): with a
// constant type the mask and the copy's length are constants.
[[gnu::always_inline]] inline void SetSpec(CMediaSpec& spec, UInt8 specClass, UInt8 type,
                                           const UInt8* data) {
  // Class, type and mask are set before the data bytes; DataLength(type) decides how many bytes
  // are read from data, so every caller must point at that many readable bytes.
  spec.fClass = specClass;
  spec.fType = type;
  spec.fMask = CMediaSpec::TypeMask(type);
  std::memcpy(spec.fData, data, CMediaSpec::DataLength(type));
}

// A null network gives network bytes of zero, as the short DDP header uses; the three data bytes
// are the two network bytes and then the node.
void SetAppleTalk(CMediaSpec& spec, const UInt8* network, UInt8 node) {
  const UInt8 data[3] = {network != nullptr ? network[0] : UInt8(0),
                         network != nullptr ? network[1] : UInt8(0), node};
  SetSpec(spec, kMediaSpecClass_Address, kMediaSpecType_AppleTalkAddr, data);
}

// Both tests look only at the two bits masked by 0x0C in the first frame-control byte; the value
// 0x04 is a control frame, and 0x00 or 0x08 a management or data frame.
bool IsControlFrame(UInt8 fc) { return (fc & 0x0C) == 0x04; }
bool IsManagementOrData(UInt8 fc) { return (fc & 0x0C) == 0x00 || (fc & 0x0C) == 0x08; }

}  // namespace

#define SIGNAL_(text) SignalText_(text)

// ---- construction ----

CPacket::CPacket() {}

// A copy of a packet that owns its bytes gets its own new copy, while a copy of a packet that
// points into a buffer points at the same record and takes one more lock on its index.
CPacket::CPacket(const CPacket& other) {
  SetPacket(other.mMediaType, other.m_PhysMedium, other.m_pQuibPacket, other.m_pPacketData,
            other.mCopy != nullptr, other.mPacketIndex, other.mBuffer);
}

// The self-check keeps SetPacket from releasing this packet's own lock or block before it reads
// them.
CPacket& CPacket::operator=(const CPacket& other) {
  if (this != &other) {
    SetPacket(other.mMediaType, other.m_PhysMedium, other.m_pQuibPacket, other.m_pPacketData,
              other.mCopy != nullptr, other.mPacketIndex, other.mBuffer);
  }
  return *this;
}

// Delegates to the move assignment, so Release runs first on the members in their default state.
CPacket::CPacket(CPacket&& other) noexcept { *this = std::move(other); }

// Takes the other packet's pointers, block and buffer lock without touching the lock count, and
// leaves the other packet empty. The cache is not carried over: both packets clear mComputed, so
// each recomputes on its next request.
CPacket& CPacket::operator=(CPacket&& other) noexcept {
  if (this != &other) {
    Release();
    mMediaType = other.mMediaType;
    m_PhysMedium = other.m_PhysMedium;
    m_pQuibPacket = std::exchange(other.m_pQuibPacket, nullptr);
    m_pPacketData = std::exchange(other.m_pPacketData, nullptr);
    mCopy = std::move(other.mCopy);
    mBuffer = std::exchange(other.mBuffer, nullptr);
    mPacketIndex = std::exchange(other.mPacketIndex, 0);
    mComputed = 0;
    other.mComputed = 0;
  }
  return *this;
}

namespace {

// make_unique_for_overwrite leaves the bytes uninitialised; SetPacketSlowly writes the 16 header
// bytes and then all n data bytes.
std::unique_ptr<UInt8[]> NewBlock(std::size_t size) {
  return std::make_unique_for_overwrite<UInt8[]>(size);
}

// Atomic so that SetBlockAllocator can swap the allocator while other threads copy packets; those
// threads load it relaxed.
std::atomic<CPacket::BlockAllocator> gBlockAllocator{&NewBlock};

}  // namespace

// Answers the allocator that was in use before. A null allocator puts back the default, so the
// loaded value is never null.
CPacket::BlockAllocator CPacket::SetBlockAllocator(BlockAllocator allocator) {
  return gBlockAllocator.exchange(allocator != nullptr ? allocator : &NewBlock);
}

// Frees an owned copy and gives back the buffer lock, so that the packet afterwards has no record.
void CPacket::Release() {
  mCopy.reset();
  m_pQuibPacket = nullptr;
  m_pPacketData = nullptr;
  if (mBuffer != nullptr) {
    mBuffer->ReleasePacketLock(mPacketIndex);
    mBuffer = nullptr;
    mPacketIndex = 0;
  }
}

void CPacket::SetPacketSlowly(UInt8 mediaType, UInt8 physMedium, QuibPacket7* header,
                              UInt8* data, bool copy, UInt32 packetIndex,
                              const CPacketBuffer* buffer) {
  // The copy is taken first: a failed allocation throws with the packet unchanged, and the
  // source may be this packet's own block (a packet assigned from a copy of itself made
  // elsewhere), which lives until the end of this function.
  std::unique_ptr<UInt8[]> block;
  if (header != nullptr && copy) {
    // The copy holds only the bytes that were kept: the slice length when the packet was sliced,
    // else the whole packet length. For example, a 1514-byte packet sliced to 128 gives n = 128
    // and a block of 144 bytes.
    const UInt32 n = header->fSliceLength != 0 ? UInt32(header->fSliceLength)
                                               : UInt32(header->fPacketLength);
    // A custom allocator may answer null; this is turned into bad_alloc before any member has
    // changed.
    block = gBlockAllocator.load(std::memory_order_relaxed)(16 + n);
    if (block == nullptr) {
      throw std::bad_alloc();
    }
    std::memcpy(block.get(), header, 16);
    // Without separate data the frame bytes follow the 16-byte header in the same record.
    const UInt8* source = data != nullptr ? data : reinterpret_cast<UInt8*>(header) + 16;
    if (n != 0) {
      std::memcpy(block.get() + 16, source, n);
    }
  }
  // The old block is held until the function returns, so a source that lies inside it stays
  // readable.
  const std::unique_ptr<UInt8[]> oldBlock = std::move(mCopy);
  // The old lock is given back only after the new copy exists, so a failed copy leaves the packet
  // holding its lock.
  if (mBuffer != nullptr) {
    mBuffer->ReleasePacketLock(mPacketIndex);
  }
  mBuffer = nullptr;
  mPacketIndex = 0;
  mMediaType = mediaType;
  m_PhysMedium = physMedium;
  m_pQuibPacket = nullptr;
  m_pPacketData = nullptr;

  // A packet that is copied never takes a buffer lock, because its bytes no longer depend on the
  // buffer.
  if (block != nullptr) {
    m_pQuibPacket = reinterpret_cast<QuibPacket7*>(block.get());
    m_pPacketData = block.get() + 16;
    mCopy = std::move(block);
  } else if (header != nullptr) {
    m_pQuibPacket = header;
    m_pPacketData = data != nullptr ? data : reinterpret_cast<UInt8*>(header) + 16;
    // Without a buffer the packet points at the caller's record with no lock, and the caller must
    // keep that record alive.
    if (buffer != nullptr) {
      mBuffer = buffer;
      mPacketIndex = packetIndex;
      buffer->AddPacketLock(packetIndex);
    }
  }
  // One store forgets every value of the bytes pointed at before.
  mComputed = 0;
}

// ---- record ----

#define REQUIRE_RECORD_(result)                  \
  do {                                           \
    if (m_pQuibPacket == nullptr) {              \
      SIGNAL_("!(m_pQuibPacket != 0)");          \
      return result;                             \
    }                                            \
  } while (false)

void CPacket::SignalNoRecord() { SIGNAL_("!(m_pQuibPacket != 0)"); }

// Writes a record in the buffer's layout to buffer, which needs room for 16 bytes plus the kept
// length plus one pad byte. A cutLength shorter than the kept length slices the copy and sets the
// sliced status bit. The answer is rounded to an even length: 61 kept bytes give 78, and the same
// packet cut to 40 gives 56. memmove allows the destination to overlap this packet's own bytes.
UInt16 CPacket::CopyToBuffer(UInt8* buffer, UInt16 cutLength) const {
  REQUIRE_RECORD_(0);
  if (m_pPacketData == nullptr) {
    SIGNAL_("!(m_pPacketData != 0)");
    return 0;
  }
  if (buffer == nullptr) {
    return 0;
  }
  auto* record = reinterpret_cast<QuibPacket7*>(buffer);
  std::memcpy(record, m_pQuibPacket, 16);
  UInt32 n = GetActualLength();
  if (cutLength != 0 && cutLength < n) {
    record->fSliceLength = cutLength;
    record->fStatus = UInt8(record->fStatus | kPacketStatus_Sliced);
    n = cutLength;
  }
  std::memmove(buffer + 16, m_pPacketData, n);
  return UInt16(16 + n + (n & 1));
}

// Recomputes the frame flags of a native record from its bytes; other physical media are left as
// they are. Missing data counts as length 0, which clears each flag that is derived here.
void CPacket::FixPacketFlags(UInt8 mediaType, UInt8 physMedium, const UInt8* data, UInt16 length,
                             QuibPacket7* ioPacket) {
  if (ioPacket == nullptr) {
    SIGNAL_("!(ioPacket != 0)");
    return;
  }
  if (physMedium != kPhysMedium_Native) {
    return;
  }
  if (data == nullptr) {
    length = 0;
  }
  if (mediaType == kMediaType_TokenRing) {
    // Token Ring keeps only the trigger flag. A second byte of 64 or more marks LLC, and then a
    // set top bit in byte 8, the first byte of the source address that CalcPhysical reads, marks
    // route info; a lower second byte marks a MAC frame.
    UInt8 flags = UInt8(ioPacket->fFlags & kPacketFlag_Trigger);
    if (length > 1) {
      if (data[1] >= 64) {
        flags |= kPacketFlag_LLC;
        if (length > 8 && (data[8] & 0x80) != 0) {
          flags |= kPacketFlag_RouteInfo;
        }
      } else {
        flags |= kPacketFlag_TokenRingMAC;
      }
    }
    ioPacket->fFlags = flags;
  } else if (mediaType == kMediaType_Ethernet) {
    // CRC, frame and trigger flags come from capture and are kept. A type or length field at bytes
    // 12 and 13 of 1500 or less is an 802.3 length, so the frame is LLC. Packets below 64 bytes
    // are runts, and those of 1519 bytes or more are oversize.
    UInt8 flags = UInt8(ioPacket->fFlags &
                        (kPacketFlag_CRCError | kPacketFlag_FrameError | kPacketFlag_Trigger));
    if (length > 13 && BigEndian::Load16(data + 12) <= 1500) {
      flags |= kPacketFlag_LLC;
    }
    const UInt16 packetLength = ioPacket->fPacketLength;
    if (packetLength < 64) {
      flags |= kPacketFlag_Runt;
    } else if (packetLength >= 1519) {
      flags |= kPacketFlag_Oversize;
    }
    ioPacket->fFlags = flags;
  }
}

// ---- layers ----

namespace {

// The length is written only when a layer is found and the caller asked for it, so outLength keeps
// its old value whenever the answer is null.
UInt8* Result(UInt8* p, UInt32 length, UInt16* outLength) {
  if (p != nullptr && outLength != nullptr) {
    *outLength = UInt16(length);
  }
  return p;
}

}  // namespace

// Native frames start at the data itself. 802.11 frames skip the first 4 bytes and need at least
// 5, so the layer is never empty.
UInt8* CPacket::GetPhysicalLayer(UInt16* outLength) const {
  if (m_pPacketData == nullptr || m_pQuibPacket == nullptr) {
    return nullptr;
  }
  const UInt16 length = GetActualLength();
  if (m_PhysMedium == kPhysMedium_Native) {
    return Result(m_pPacketData, length, outLength);
  }
  if (m_PhysMedium == kPhysMedium_80211) {
    return length < 5 ? nullptr : Result(m_pPacketData + 4, length - 4u, outLength);
  }
  SIGNAL_("!(false)");
  return nullptr;
}

UInt8* CPacket::GetLinkLayer(UInt16* outLength) const {
  UInt16 p = 0;
  UInt8* phys = GetPhysicalLayer(&p);
  if (phys == nullptr) {
    return nullptr;
  }
  // An 802.11 layer shorter than 2 bytes has no frame control to read and is answered whole.
  // Control frames have no link layer. Management headers take 24 bytes, and data headers take 24,
  // or 30 when both DS bits are set and a fourth address follows. In every case a payload must
  // remain after the header.
  if (m_PhysMedium == kPhysMedium_80211) {
    if (p < 2) {
      return Result(phys, p, outLength);
    }
    switch (phys[0] & 0x0C) {
      case 0x04:
        return nullptr;
      case 0x00:
        return p > 24 ? Result(phys + 24, p - 24u, outLength) : nullptr;
      case 0x08: {
        const UInt16 h = (phys[1] & 3) == 3 ? 30 : 24;
        return h < p ? Result(phys + h, UInt32(p - h), outLength) : nullptr;
      }
      default:
        return Result(phys, p, outLength);
    }
  }
  if (mMediaType == kMediaType_Ethernet) {
    return p > 14 ? Result(phys + 14, p - 14u, outLength) : nullptr;
  }
  if (mMediaType == kMediaType_TokenRing) {
    if (p <= 14) {
      return nullptr;
    }
    // With route info the low 5 bits of byte 14 give the routing field's length: 0x82 gives 2, so
    // the link layer starts at byte 16.
    const UInt32 r = TestFlag(kPacketFlag_RouteInfo) ? (phys[14] & 0x1F) : 0;
    return 14 + r < p ? Result(phys + 14 + r, p - 14u - r, outLength) : nullptr;
  }
  SIGNAL_("!(false)");
  return nullptr;
}

// Ethernet II without the LLC flag is answered straight away; the general path below gives the
// same result for it.
UInt8* CPacket::GetNetworkLayer(UInt16* outLength) const {
  // The common frame, Ethernet II on a wired medium, straight after its 14-byte header.
  if (m_PhysMedium == kPhysMedium_Native && mMediaType == kMediaType_Ethernet &&
      m_pQuibPacket != nullptr && m_pPacketData != nullptr &&
      (m_pQuibPacket->fFlags & kPacketFlag_LLC) == 0) {
    const UInt16 length = GetActualLength();
    return length > 14 ? Result(m_pPacketData + 14, length - 14u, outLength) : nullptr;
  }
  UInt16 k = 0;
  UInt8* link = GetLinkLayer(&k);
  if (link == nullptr) {
    return nullptr;
  }
  // The link layers of 802.11 and Token Ring begin with an 8-byte LLC and SNAP header, and the
  // network header follows it.
  if (m_PhysMedium == kPhysMedium_80211 || mMediaType == kMediaType_TokenRing) {
    return k < 9 ? nullptr : Result(link + 8, k - 8u, outLength);
  }
  if (!TestFlag(kPacketFlag_LLC)) {
    return Result(link, k, outLength);
  }
  if (k < 2) {
    return nullptr;
  }
  // On 802.3 Ethernet, AA AA opens an 8-byte SNAP header, FF FF starts the network header at once
  // with no LLC header, and any other value is a 3-byte LLC header.
  if (link[0] == 0xAA && link[1] == 0xAA) {
    return k < 9 ? nullptr : Result(link + 8, k - 8u, outLength);
  }
  if (link[0] == 0xFF && link[1] == 0xFF) {
    return Result(link, k, outLength);
  }
  return k < 4 ? nullptr : Result(link + 3, k - 3u, outLength);
}

UInt8* CPacket::GetIPHeaderStart(UInt16* outLength) const { return GetNetworkLayer(outLength); }

UInt8* CPacket::GetIPDataStart(UInt16* outLength) const {
  UInt16 n = 0;
  UInt8* ip = GetNetworkLayer(&n);
  if (ip == nullptr) {
    return nullptr;
  }
  // The header length is in 32-bit words in the low nibble of the first byte (0x45 gives 20). The
  // version is not checked here, and the header must be shorter than the layer.
  const UInt16 h = UInt16((ip[0] & 0x0F) * 4);
  return h < n ? Result(ip + h, UInt32(n - h), outLength) : nullptr;
}

UInt8* CPacket::GetTCPHeaderStart(UInt16* outLength) const { return GetIPDataStart(outLength); }

UInt8* CPacket::GetTCPDataStart(UInt16* outLength) const {
  UInt16 s = 0;
  UInt8* tcp = GetIPDataStart(&s);
  if (tcp == nullptr || s <= 12) {
    return nullptr;
  }
  // The data offset in the upper nibble of byte 12 counts 32-bit words: 0x50 gives a 20-byte
  // header.
  const UInt16 h = UInt16((tcp[12] >> 4) * 4);
  return h < s ? Result(tcp + h, UInt32(s - h), outLength) : nullptr;
}

UInt8* CPacket::GetUDPHeaderStart(UInt16* outLength) const { return GetIPDataStart(outLength); }

UInt8* CPacket::GetUDPDataStart(UInt16* outLength) const {
  UInt16 s = 0;
  UInt8* udp = GetIPDataStart(&s);
  if (udp == nullptr || s <= 8) {
    return nullptr;
  }
  // UDP's header is a fixed 8 bytes, and at least one payload byte must follow it.
  return Result(udp + 8, s - 8u, outLength);
}

UInt8* CPacket::GetICMPHeaderStart(UInt16* outLength) const { return GetIPDataStart(outLength); }

UInt8* CPacket::GetICMPDataStart(UInt16*) const {
  SIGNAL_("!(0)");
  return nullptr;
}

// ---- cached values ----

void CPacket::Compute(Value which) const {
  // Logical addresses and ports are each computed as a source and destination pair, so one request
  // fills both slots of the pair.
  switch (which) {
    case kProtocol: CalcProtocol(mCached[kProtocol]); break;
    case kSrcLogical:
    case kDestLogical: CalcFamilyValues(false); break;
    case kSrcPort:
    case kDestPort: CalcFamilyValues(true); break;
    default: CalcPhysical(which); break;
  }
  SetComputed(which);
}

bool CPacket::GetProtocol(CMediaSpec& outSpec) { return GetValue(kProtocol, outSpec); }
bool CPacket::GetSrcPhysical(CMediaSpec& outSpec) { return GetValue(kSrcPhysical, outSpec); }
bool CPacket::GetDestPhysical(CMediaSpec& outSpec) { return GetValue(kDestPhysical, outSpec); }
bool CPacket::GetSrcLogical(CMediaSpec& outSpec) { return GetValue(kSrcLogical, outSpec); }
bool CPacket::GetDestLogical(CMediaSpec& outSpec) { return GetValue(kDestLogical, outSpec); }
bool CPacket::GetSrcPort(CMediaSpec& outSpec) { return GetValue(kSrcPort, outSpec); }
bool CPacket::GetDestPort(CMediaSpec& outSpec) { return GetValue(kDestPort, outSpec); }

bool CPacket::GetBSSID(CMediaSpec& outSpec) {
  if (m_PhysMedium != kPhysMedium_80211) {
    SIGNAL_("!(m_PhysMedium == 1)");
    return false;
  }
  return GetValue(kBSSID, outSpec);
}

bool CPacket::GetReceiver(CMediaSpec& outSpec) {
  if (m_PhysMedium != kPhysMedium_80211) {
    SIGNAL_("!(m_PhysMedium == 1)");
    return false;
  }
  return GetValue(kReceiver, outSpec);
}

bool CPacket::GetTransmitter(CMediaSpec& outSpec) {
  if (m_PhysMedium != kPhysMedium_80211) {
    SIGNAL_("!(m_PhysMedium == 1)");
    return false;
  }
  return GetValue(kTransmitter, outSpec);
}

// A cached protocol serves only when it names the frame's own protocol rather than a Tierkey ID;
// otherwise the raw protocol is read from the frame anew, and the cache is left unchanged.
bool CPacket::GetRawProtocol(CMediaSpec& outSpec) {
  if (IsComputed(kProtocol) && mCached[kProtocol].IsValid() &&
      mCached[kProtocol].fType != kMediaSpecType_Tierkey) {
    outSpec = mCached[kProtocol];
    return true;
  }
  return CalcRawProtocol(outSpec);
}

bool CPacket::GetAddress1(CMediaSpec& outSpec) { return GetAddress(0, outSpec); }
bool CPacket::GetAddress2(CMediaSpec& outSpec) { return GetAddress(1, outSpec); }
bool CPacket::GetAddress3(CMediaSpec& outSpec) { return GetAddress(2, outSpec); }
bool CPacket::GetAddress4(CMediaSpec& outSpec) { return GetAddress(3, outSpec); }

// Each of the four address slots is resolved once per packet into which cached value it means.
// mAddressRef keeps that choice, and kNoValue means the frame has no such address.
bool CPacket::GetAddress(int which, CMediaSpec& outSpec) const {
  if (m_PhysMedium != kPhysMedium_80211) {
    SIGNAL_("!(m_PhysMedium == 1)");
    return false;
  }
  if (m_pQuibPacket == nullptr) {
    SIGNAL_("!(m_pQuibPacket != 0)");
    return false;
  }
  const Value flag = Value(kAddress1 + which);
  if (!IsComputed(flag)) {
    mAddressRef[which] = ChooseAddress(which);
    SetComputed(flag);
  }
  const Value ref = mAddressRef[which];
  return ref != kNoValue && GetValue(ref, outSpec);
}

CPacket::Value CPacket::ChooseAddress(int which) const {
  UInt16 p = 0;
  const UInt8* phys = GetPhysicalLayer(&p);
  if (phys == nullptr || p < 2) {
    return kNoValue;
  }
  // Control frames choose by ranges of the whole first frame-control byte. Management and data
  // frames choose by the two DS bits: with both set the slots are receiver, transmitter,
  // destination and source, and with only the first set they are BSSID, source and destination.
  const UInt8 fc = phys[0];
  const UInt8 ds = phys[1] & 3;
  if (IsControlFrame(fc)) {
    switch (which) {
      case 0:
        if (fc >= 160 && fc <= 175) return kBSSID;
        if (fc >= 176) return kReceiver;
        return kNoValue;
      case 1:
        if (fc >= 160 && fc <= 191) return kTransmitter;
        if (fc >= 224) return kBSSID;
        return kNoValue;
      default:
        return kNoValue;
    }
  }
  if (!IsManagementOrData(fc)) {
    return kNoValue;
  }
  switch (which) {
    case 0: return ds == 3 ? kReceiver : ds == 1 ? kBSSID : kDestPhysical;
    case 1: return ds == 3 ? kTransmitter : ds == 2 ? kBSSID : kSrcPhysical;
    case 2: return ds == 0 ? kBSSID : ds == 2 ? kSrcPhysical : kDestPhysical;
    default: return ds == 3 ? kSrcPhysical : kNoValue;
  }
}

// ---- computations ----

bool CPacket::CalcProtocol(CMediaSpec& outSpec) const {
  outSpec.Invalidate();
  REQUIRE_RECORD_(false);
  // IDs below 10 mean the frame was not classified, so its protocol is read from the frame's own
  // type fields. The ID is copied in host byte order.
  const UInt16 id = m_pQuibPacket->fTierkey;
  if (id < 10) {
    return CalcRawProtocol(outSpec);
  }
  UInt8 data[2];
  std::memcpy(data, &id, sizeof id);
  SetSpec(outSpec, kMediaSpecClass_Protocol, kMediaSpecType_Tierkey, data);
  return true;
}

bool CPacket::CalcRawProtocol(CMediaSpec& outSpec) const {
  outSpec.Invalidate();
  REQUIRE_RECORD_(false);
  UInt16 k = 0;
  const UInt8* link = nullptr;
  // 802.11 needs more than 5 link bytes and Token Ring or 802.3 LLC more than 1, while Ethernet II
  // takes its protocol from the type field at bytes 12 and 13.
  if (m_PhysMedium == kPhysMedium_80211) {
    link = GetLinkLayer(&k);
    if (link == nullptr || k <= 5) return false;
  } else if (m_PhysMedium != kPhysMedium_Native) {
    return false;
  } else if (mMediaType == kMediaType_TokenRing ||
             (mMediaType == kMediaType_Ethernet && TestFlag(kPacketFlag_LLC))) {
    link = GetLinkLayer(&k);
    if (link == nullptr || k <= 1) return false;
  } else if (mMediaType == kMediaType_Ethernet) {
    UInt16 p = 0;
    const UInt8* phys = GetPhysicalLayer(&p);
    if (phys == nullptr || p <= 13) return false;
    SetSpec(outSpec, kMediaSpecClass_Protocol, kMediaSpecType_EthernetProto, phys + 12);
    return true;
  } else {
    return false;
  }
  // A SNAP header needs 8 bytes; its protocol is read from byte 3 on, after the two AA bytes and
  // the control byte.
  if (link[0] == 0xAA && link[1] == 0xAA) {
    if (k <= 7) return false;
    SetSpec(outSpec, kMediaSpecClass_Protocol, kMediaSpecType_SNAP, link + 3);
    return true;
  }
  const UInt8 b = link[0];
  // For the listed first-byte values the protocol is read from the second byte instead of the
  // first.
  const bool useSecond = b == 0x00 || b == 0x05 || b == 0xAA || b == 0xF5 || b == 0xFF;
  SetSpec(outSpec, kMediaSpecClass_Protocol, kMediaSpecType_LSAP, link + (useSecond ? 1 : 0));
  return true;
}

void CPacket::CalcPhysical(Value which) const {
  // On 802.11 each address is computed by itself at its own offset; other values of a native
  // medium have no physical form and stay invalid.
  if (m_PhysMedium == kPhysMedium_80211) {
    mCached[which].Invalidate();
    if (HasRecord()) Calc80211Address(which, mCached[which]);
    return;
  }
  if (which != kSrcPhysical && which != kDestPhysical) {
    mCached[which].Invalidate();
    return;
  }
  // Both hardware addresses lie in the frame's first bytes: read them together.
  CMediaSpec& dest = mCached[kDestPhysical];
  CMediaSpec& source = mCached[kSrcPhysical];
  dest.Invalidate();
  source.Invalidate();
  // Both slots are marked computed before any bytes are read, so a short frame leaves them invalid
  // but still counted as done.
  SetComputed(kDestPhysical);
  SetComputed(kSrcPhysical);
  if (!HasRecord()) {
    return;
  }
  UInt16 p = 0;
  const UInt8* phys = GetPhysicalLayer(&p);
  if (phys == nullptr) {
    return;
  }
  if (mMediaType == kMediaType_Ethernet) {
    if (p > 5) SetSpec(dest, kMediaSpecClass_Address, kMediaSpecType_EthernetAddr, phys);
    if (p > 11) SetSpec(source, kMediaSpecClass_Address, kMediaSpecType_EthernetAddr, phys + 6);
  } else if (mMediaType == kMediaType_TokenRing) {
    if (p > 7) SetSpec(dest, kMediaSpecClass_Address, kMediaSpecType_TokenRingAddr, phys + 2);
    if (p > 13) {
      SetSpec(source, kMediaSpecClass_Address, kMediaSpecType_TokenRingAddr, phys + 8);
      // The top bit of the Token Ring source address is the route info flag that FixPacketFlags
      // reads, and it is cleared so the address compares without it.
      source.fData[0] &= 0x7F;
    }
  }
}

bool CPacket::Calc80211Address(Value which, CMediaSpec& outSpec) const {
  UInt16 p = 0;
  const UInt8* phys = GetPhysicalLayer(&p);
  if (phys == nullptr || p < 2) {
    return false;
  }
  const UInt8 fc = phys[0];
  const UInt8 ds = phys[1] & 3;
  int offset = -1;
  if (IsControlFrame(fc)) {
    switch (which) {
      case kDestPhysical: offset = fc >= 160 ? 4 : -1; break;
      case kSrcPhysical: offset = ((fc >= 160 && fc <= 191) || fc >= 224) ? 10 : -1; break;
      case kBSSID: offset = fc >= 224 ? 10 : -1; break;
      case kReceiver: offset = fc >= 176 ? 4 : -1; break;
      case kTransmitter: offset = (fc >= 160 && fc <= 191) ? 10 : -1; break;
      default: break;
    }
  } else if (IsManagementOrData(fc)) {
    // Tables indexed by the two DS bits. For example, with ds 2 the destination is at 16, the
    // source at 24 and the BSSID at 10, while ds 3 has no BSSID, which is marked -1.
    static constexpr int kDest[4] = {4, 16, 4, 16};
    static constexpr int kSrc[4] = {10, 10, 16, 24};
    static constexpr int kBss[4] = {16, 4, 10, -1};
    switch (which) {
      case kDestPhysical: offset = kDest[ds]; break;
      case kSrcPhysical: offset = kSrc[ds]; break;
      case kBSSID: offset = kBss[ds]; break;
      case kReceiver: offset = ds == 3 ? 4 : -1; break;
      case kTransmitter: offset = ds == 3 ? 10 : -1; break;
      default: break;
    }
  }
  // The six address bytes must lie wholly within the physical layer.
  if (offset < 0 || p < offset + 6) {
    return false;
  }
  SetSpec(outSpec, kMediaSpecClass_Address, kMediaSpecType_EthernetAddr, phys + offset);
  return true;
}

// ---- addresses and ports, one reader per header family ----

namespace {

// Where a family's readers look: the network layer and, for the families whose addresses
// hide in the hardware addresses, the physical layer and medium.
struct Layers {
  const UInt8* net;
  UInt16 netLength;
  const UInt8* phys;
  UInt16 physLength;
  UInt8 mediaType;
  UInt8 physMedium;
};

// Reads the source and the destination value from the same layers; false when the family
// has no such values.
using Reader = bool (*)(const Layers&, CMediaSpec& source, CMediaSpec& dest);

// Families with no such values still answer false through this reader, so ReadFamilyValues reports
// them as absent.
bool NoValue(const Layers&, CMediaSpec&, CMediaSpec&) { return false; }

// The reader of both values from the reader of one.
template <bool (*Read)(const Layers&, bool source, CMediaSpec& out)>
bool Both(const Layers& l, CMediaSpec& source, CMediaSpec& dest) {
  // The answers of Read are dropped: each value that is missing simply stays invalid, and the pair
  // counts as read.
  Read(l, true, source);
  Read(l, false, dest);
  return true;
}

[[gnu::always_inline]] inline bool SetIf(bool present, CMediaSpec& out, UInt8 specClass,
                                         UInt8 type, const UInt8* data) {
  if (present) SetSpec(out, specClass, type, data);
  return present;
}

bool IPv4Address(const Layers& l, bool source, CMediaSpec& out) {
  // The source address at byte 12 needs 16 bytes and the destination at byte 16 needs 20.
  return SetIf(l.netLength >= (source ? 16 : 20), out, kMediaSpecClass_Address,
               kMediaSpecType_IPAddr, l.net + (source ? 12 : 16));
}

// TCP and UDP ports of unfragmented datagrams (or their first fragment's header bytes
// only when the offset is 0), also of TCP or UDP inside IPv6 inside IPv4.
bool IPv4Ports(const Layers& l, CMediaSpec& source, CMediaSpec& dest) {
  const UInt8* net = l.net;
  const UInt32 n = l.netLength;
  // The header must be whole before its fields are read, of version 4 and its length at
  // least the 20 bytes of a header without options; a fragment other than the first holds
  // no transport header.
  const UInt32 h = (net[0] & 0x0Fu) * 4;
  // A fragment offset other than 0 in bytes 6 and 7 means a later fragment. Every early return
  // answers true with both ports left as they were, which is invalid when the callers have cleared
  // them.
  if (n < 20 || (net[0] >> 4) != 4 || h < 20 || h > n ||
      (BigEndian::Load16(net + 6) & 0x1FFF) != 0) {
    return true;
  }
  const UInt8* payload = net + h;
  const UInt32 r = n - h;
  const UInt8 protocol = net[9];
  UInt32 at = 0;
  if (protocol == 6 || protocol == 17) {
    at = 0;
  } else if (protocol == 41 && r >= 7 && (payload[6] == 6 || payload[6] == 17)) {
    at = 40;
  } else {
    return true;
  }
  SetIf(r >= at + 2, source, kMediaSpecClass_Port, kMediaSpecType_IPPort, payload + at);
  SetIf(r >= at + 4, dest, kMediaSpecClass_Port, kMediaSpecType_IPPort, payload + at + 2);
  return true;
}

bool IPv6Address(const Layers& l, bool source, CMediaSpec& out) {
  return SetIf(l.netLength >= (source ? 24 : 40), out, kMediaSpecClass_Address,
               kMediaSpecType_IPv6Addr, l.net + (source ? 8 : 24));
}

// TCP and UDP ports right after the fixed header.
bool IPv6Port(const Layers& l, bool source, CMediaSpec& out) {
  // The check reads only the fixed header's next-header byte, so TCP or UDP behind an extension
  // header yields no port.
  return SetIf(l.netLength >= (source ? 42 : 44) && (l.net[0] >> 4) == 6 &&
                   (l.net[6] == 6 || l.net[6] == 17),
               out,
               kMediaSpecClass_Port, kMediaSpecType_IPPort, l.net + (source ? 40 : 42));
}

// Source and destination sockets of the IPX header.
bool IPXPort(const Layers& l, bool source, CMediaSpec& out) {
  return SetIf(l.netLength >= (source ? 30 : 18), out, kMediaSpecClass_Port,
               kMediaSpecType_NWPort, l.net + (source ? 28 : 16));
}

// The sender's address; the target's is known only in a response (function 2).
bool AARPAddress(const Layers& l, bool source, CMediaSpec& out) {
  const UInt8* net = l.net;
  if (source) {
    if (l.netLength < 18) return false;
    SetAppleTalk(out, net + 15, net[17]);
  } else {
    // The target is read only when bytes 6 and 7 hold function 2, and its network and node are at
    // 25 to 27.
    if (l.netLength < 28 || net[6] != 0 || net[7] != 2) return false;
    SetAppleTalk(out, net + 25, net[27]);
  }
  return true;
}

// AppleTalk DDP, long header over SNAP: networks at 4 and 6, nodes at 8 and 9.
bool DDPAddress(const Layers& l, bool source, CMediaSpec& out) {
  if (l.netLength < (source ? 10 : 9)) return false;
  SetAppleTalk(out, l.net + (source ? 6 : 4), l.net[source ? 9 : 8]);
  return true;
}

bool DDPPort(const Layers& l, bool source, CMediaSpec& out) {
  return SetIf(l.netLength >= (source ? 12 : 11), out, kMediaSpecClass_Port,
               kMediaSpecType_ATPort, l.net + (source ? 11 : 10));
}

// DDP with the short header inside LLAP: the nodes are the LLAP header's, no network.
bool ShortDDPAddress(const Layers& l, bool source, CMediaSpec& out) {
  if (l.netLength < (source ? 2 : 1)) return false;
  SetAppleTalk(out, nullptr, l.net[source ? 1 : 0]);
  return true;
}

bool ShortDDPPort(const Layers& l, bool source, CMediaSpec& out) {
  return SetIf(l.netLength >= (source ? 7 : 6), out, kMediaSpecClass_Port,
               kMediaSpecType_ATPort, l.net + (source ? 6 : 5));
}

// DDP with the long header inside LLAP.
bool LLAPLongDDPAddress(const Layers& l, bool source, CMediaSpec& out) {
  if (l.netLength < (source ? 13 : 12)) return false;
  SetAppleTalk(out, l.net + (source ? 9 : 7), l.net[source ? 12 : 11]);
  return true;
}

bool LLAPLongDDPPort(const Layers& l, bool source, CMediaSpec& out) {
  return SetIf(l.netLength >= (source ? 15 : 14), out, kMediaSpecClass_Port,
               kMediaSpecType_ATPort, l.net + (source ? 14 : 13));
}

// DECnet Phase IV addresses live in the hardware addresses AA-00-04-00-xx-xx; on Token
// Ring (LAT only) in the bit-reversed functional form 55-00-02-00-xx-xx.
bool DECnetHardwareAddress(const Layers& l, bool source, bool tokenRing, CMediaSpec& out) {
  // These families read the physical layer's hardware addresses, which need the full 14-byte
  // native header: on Ethernet the destination is at 0 and the source at 6, and on Token Ring at 2
  // and 8.
  if (l.phys == nullptr || l.physLength < 14 || l.physMedium != kPhysMedium_Native) {
    return false;
  }
  if (l.mediaType == kMediaType_Ethernet) {
    static constexpr UInt8 kPrefix[4] = {0xAA, 0x00, 0x04, 0x00};
    const UInt8* address = l.phys + (source ? 6 : 0);
    return SetIf(std::memcmp(address, kPrefix, 4) == 0, out, kMediaSpecClass_Address,
                 kMediaSpecType_DECnetAddr, address + 4);
  }
  if (tokenRing && l.mediaType == kMediaType_TokenRing) {
    const UInt8* address = l.phys + (source ? 8 : 2);
    // The top bit of byte 3 is masked because in the source it is the route info flag; the last
    // two bytes are bit-reversed back to the DECnet address.
    if (address[0] != 0x55 || address[1] != 0x00 || address[2] != 0x02 ||
        (address[3] & 0x7F) != 0x00) {
      return false;
    }
    const UInt8 data[2] = {MemUtil::Reverse8(address[4]), MemUtil::Reverse8(address[5])};
    SetSpec(out, kMediaSpecClass_Address, kMediaSpecType_DECnetAddr, data);
    return true;
  }
  return false;
}

bool DECnetAddress(const Layers& l, bool source, CMediaSpec& out) {
  return DECnetHardwareAddress(l, source, false, out);
}

bool LATAddress(const Layers& l, bool source, CMediaSpec& out) {
  return DECnetHardwareAddress(l, source, true, out);
}

// The header families, by the Tierkey ID every protocol of the family descends from. No
// family lies under another, so a packet belongs to one at most.
struct Family {
  UInt16 id;
  bool usesNetworkLayer;
  Reader address;
  Reader port;
};

constexpr Family kFamilies[] = {
    {TierkeyID::kIPv4, true, Both<IPv4Address>, IPv4Ports},
    {TierkeyID::kIPv6, true, Both<IPv6Address>, Both<IPv6Port>},
    {TierkeyID::kIPv4OverSNAP, true, Both<IPv4Address>, IPv4Ports},
    {TierkeyID::kLLAPLongDDP, true, Both<LLAPLongDDPAddress>, Both<LLAPLongDDPPort>},
    {TierkeyID::kShortDDP, true, Both<ShortDDPAddress>, Both<ShortDDPPort>},
    {TierkeyID::kDDP, true, Both<DDPAddress>, Both<DDPPort>},
    {TierkeyID::kAARP, true, Both<AARPAddress>, NoValue},
    {TierkeyID::kAARPOverSNAP, true, Both<AARPAddress>, NoValue},
    {TierkeyID::kIPX, true, NoValue, Both<IPXPort>},
    {TierkeyID::kIPXOverSNAP, true, NoValue, Both<IPXPort>},
    {TierkeyID::kIPXRaw, true, NoValue, Both<IPXPort>},
    {TierkeyID::kIPXOverLLC, true, NoValue, Both<IPXPort>},
    {TierkeyID::kDECnet, false, Both<DECnetAddress>, NoValue},
    {TierkeyID::kLAT, false, Both<LATAddress>, NoValue},
    // The inner IP headers of tunnels, found by the classification rather than by an ID.
    {0, true, Both<IPv4Address>, IPv4Ports},
    {0, true, Both<IPv6Address>, Both<IPv6Port>},
};
// The Tierkey IDs of the tunnels and what they carry.
constexpr UInt16 kFirstTunnel = 11000;
constexpr UInt16 kLastTunnel = 59999;

// The families of IPv4 and IPv6 found by their IDs.
constexpr UInt8 kIPv4Family = 0;
constexpr UInt8 kIPv6Family = 1;
static_assert(kFamilies[kIPv4Family].id == TierkeyID::kIPv4 &&
              kFamilies[kIPv6Family].id == TierkeyID::kIPv6);

// The two inner-IP entries are the last ones in the table, so these indexes are 14 and 15 and only
// the first 14 entries are matched by ID.
constexpr UInt8 kInnerIPv4 = UInt8(sizeof kFamilies / sizeof kFamilies[0] - 2);
constexpr UInt8 kInnerIPv6 = UInt8(kInnerIPv4 + 1);
// The families found by their IDs.
constexpr UInt8 kFamilyCount = kInnerIPv4;
static_assert(kFamilyCount < 0xFE, "family indexes + 1 are kept in a byte below 0xFF");

// The IDs of the families that are matched by ID, in table order, so that the index the descent
// check answers is also the table index.
constexpr std::array<UInt16, kFamilyCount> kFamilyIDs = [] {
  std::array<UInt16, kFamilyCount> ids{};
  for (UInt8 i = 0; i < kFamilyCount; ++i) ids[i] = kFamilies[i].id;
  return ids;
}();

}  // namespace

namespace {

// The family of each Tierkey ID, looked up once per loaded tables: 0 not yet, else the
// family's index + 1, or kNoFamily. Packets are read on several threads: the slots are
// atomic bytes, and any thread may fill one (all find the same value).
constexpr UInt8 kNoFamily = 0xFF;
std::atomic<UInt32> gFamilyGeneration{0};
std::atomic<UInt8> gFamilyOf[0x10000];

// FamilySlot when the tables changed or the ID was not looked up yet.
[[gnu::noinline]] UInt8 FillFamilySlot(UInt16 id) {
  // A new generation of tables clears every slot before the generation is published, so that
  // results from older tables are looked up again.
  const UInt32 generation = UTierkeyUtils::GetGeneration();
  if (gFamilyGeneration.load(std::memory_order_acquire) != generation) {
    for (std::atomic<UInt8>& slot : gFamilyOf) slot.store(0, std::memory_order_relaxed);
    gFamilyGeneration.store(generation, std::memory_order_release);
  }
  UInt8 slot = gFamilyOf[id].load(std::memory_order_relaxed);
  if (slot == 0) {
    // The answer is the index of the family ID that id descends from, or negative for none, which
    // is stored as kNoFamily so the lookup is not repeated.
    const SInt16 index = UTierkeyUtils::IsDescendentOfAnyArray(id, kFamilyIDs.data(), kFamilyCount);
    slot = index >= 0 ? UInt8(index + 1) : kNoFamily;
    gFamilyOf[id].store(slot, std::memory_order_relaxed);
  }
  return slot;
}

inline UInt8 FamilySlot(UInt16 id) {
  // Fast path: a slot that is filled under the current generation is answered without calling the
  // lookup.
  if (gFamilyGeneration.load(std::memory_order_acquire) == UTierkeyUtils::GetGeneration()) [[likely]] {
    const UInt8 slot = gFamilyOf[id].load(std::memory_order_relaxed);
    if (slot != 0) [[likely]] return slot;
  }
  return FillFamilySlot(id);
}

}  // namespace

void CPacket::FindFamily() const {
  // Marked computed first, so a packet without a family is not searched again.
  SetComputed(kFamily);
  mFamily = kFamilyNone;
  mFamilyHeader = nullptr;
  mFamilyHeaderLength = 0;
  const UInt16 id = m_pQuibPacket != nullptr ? UInt16(m_pQuibPacket->fTierkey) : UInt16(0);
  if (id < 10) {
    return;
  }
  // A tunnel's addresses and ports are those of the innermost IP header classification
  // followed into; the outer family's otherwise (an ARP or an unknown type inside).
  if (id >= kFirstTunnel && id <= kLastTunnel && m_pPacketData != nullptr) {
    const UInt16 length = GetActualLength();
    UInt16 at = 0;
    if (UTierkeyUtils::GetTunnelledNetwork(mMediaType, m_PhysMedium, m_pPacketData, length, at)) {
      // The version nibble of the innermost IP header decides the inner family. Any other version
      // leaves the packet with no family, rather than falling back to the outer family.
      switch (m_pPacketData[at] >> 4) {
        case 4: mFamily = kInnerIPv4; break;
        case 6: mFamily = kInnerIPv6; break;
        default: return;
      }
      mFamilyHeader = m_pPacketData + at;
      mFamilyHeaderLength = UInt16(length - at);
      return;
    }
  }
  const UInt8 slot = FamilySlot(id);
  if (slot == kNoFamily) {
    return;
  }
  const UInt8 index = UInt8(slot - 1);
  // The header is found once and serves the address and the port readers alike.
  const UInt8* header = kFamilies[index].usesNetworkLayer
                            ? GetNetworkLayer(&mFamilyHeaderLength)
                            : GetPhysicalLayer(&mFamilyHeaderLength);
  if (header == nullptr) {
    mFamilyHeaderLength = 0;
    return;
  }
  mFamily = index;
  mFamilyHeader = header;
}

bool CPacket::ReadFamilyValues(bool port, CMediaSpec& source, CMediaSpec& dest) const {
  const UInt8 index = FamilyIndex();
  if (index == kFamilyNone) {
    return false;
  }
  const Family& family = kFamilies[index];
  // Address and port readers share the one header that FindFamily found, so for network families
  // the physical fields of Layers stay null.
  const Reader reader = port ? family.port : family.address;
  Layers layers{};
  layers.mediaType = mMediaType;
  layers.physMedium = m_PhysMedium;
  if (family.usesNetworkLayer) {
    layers.net = mFamilyHeader;
    layers.netLength = mFamilyHeaderLength;
  } else {
    layers.phys = mFamilyHeader;
    layers.physLength = mFamilyHeaderLength;
  }
  // Source and destination come from the same layers: read both at once.
  return reader(layers, source, dest);
}

// A shortcut for plain Ethernet II carrying IPv4 or IPv6 that reads one pair of values and also
// sets the family and header state that FindFamily would set, so the other pair needs no search.
// Answers false, changing nothing, for any other frame.
bool CPacket::ReadCommonValues(bool port) const {
  const QuibPacket7* record = m_pQuibPacket;
  const UInt8* data = m_pPacketData;
  if (record == nullptr || data == nullptr || mMediaType != kMediaType_Ethernet ||
      m_PhysMedium != kPhysMedium_Native || (record->fFlags & kPacketFlag_LLC) != 0) {
    return false;
  }
  // The family by the Tierkey ID, as FindFamily finds it; a tunnel's values lie deeper.
  const UInt16 id = record->fTierkey;
  if (id < 10 || (id >= kFirstTunnel && id <= kLastTunnel)) {
    return false;
  }
  const UInt8 slot = FamilySlot(id);
  const UInt16 slice = record->fSliceLength;
  const UInt16 length = slice != 0 ? slice : UInt16(record->fPacketLength);
  CMediaSpec& source = mCached[port ? kSrcPort : kSrcLogical];
  CMediaSpec& dest = mCached[port ? kDestPort : kDestLogical];
  // Both addresses whole, else the family readers give what there is of them.
  Layers layers{};
  layers.net = data + 14;
  // Address pairs are written only when both addresses are whole: IPv4 needs 34 bytes (14 plus 20)
  // and IPv6 needs 54. Shorter frames go back to the family readers.
  if (slot == kIPv4Family + 1 && length >= 14 + 20) {
    layers.netLength = UInt16(length - 14);
    if (port) {
      source.Invalidate();
      dest.Invalidate();
      IPv4Ports(layers, source, dest);
    } else {
      SetSpec(source, kMediaSpecClass_Address, kMediaSpecType_IPAddr, layers.net + 12);
      SetSpec(dest, kMediaSpecClass_Address, kMediaSpecType_IPAddr, layers.net + 16);
    }
    mFamily = kIPv4Family;
  } else if (slot == kIPv6Family + 1 && length >= 14 + 40) {
    layers.netLength = UInt16(length - 14);
    if (port) {
      source.Invalidate();
      dest.Invalidate();
      IPv6Port(layers, true, source);
      IPv6Port(layers, false, dest);
    } else {
      SetSpec(source, kMediaSpecClass_Address, kMediaSpecType_IPv6Addr, layers.net + 8);
      SetSpec(dest, kMediaSpecClass_Address, kMediaSpecType_IPv6Addr, layers.net + 24);
    }
    mFamily = kIPv6Family;
  } else {
    return false;
  }
  // The family and its header as FindFamily would find them, for the other pair.
  mFamilyHeader = layers.net;
  mFamilyHeaderLength = layers.netLength;
  // Marks the family and this pair as computed in one store.
  mComputed = UInt16(mComputed | (1u << kFamily) |
                     (port ? (1u << kSrcPort) | (1u << kDestPort)
                           : (1u << kSrcLogical) | (1u << kDestLogical)));
  return true;
}

void CPacket::CalcFamilyValues(bool port) const {
  // The shortcut is tried only before the family is known; after that the pair is read through the
  // family that was found.
  if (!IsComputed(kFamily) && ReadCommonValues(port)) {
    return;
  }
  ReadByFamily(port);
}

void CPacket::ReadByFamily(bool port) const {
  CMediaSpec& source = mCached[port ? kSrcPort : kSrcLogical];
  CMediaSpec& dest = mCached[port ? kDestPort : kDestLogical];
  source.Invalidate();
  dest.Invalidate();
  SetComputed(port ? kSrcPort : kSrcLogical);
  SetComputed(port ? kDestPort : kDestLogical);
  // Ports need only a record, while addresses need a valid packet, and only a failure on addresses
  // is signalled.
  if (port ? !HasRecord() : !IsValid()) {
    if (!port) SIGNAL_("!(IsValid())");
    return;
  }
  ReadFamilyValues(port, source, dest);
}

// ---- destination tests ----

bool CPacket::IsMulticast() const {
  const bool ethernetLike = m_PhysMedium == kPhysMedium_80211 ||
                            (m_PhysMedium == kPhysMedium_Native && mMediaType == kMediaType_Ethernet);
  const bool tokenRing = m_PhysMedium == kPhysMedium_Native && mMediaType == kMediaType_TokenRing;
  if (!ethernetLike && !tokenRing) {
    SIGNAL_("!(false)");
    return false;
  }
  const CMediaSpec* dest = Cached(kDestPhysical);
  if (dest == nullptr) {
    return false;
  }
  const UInt8* a = dest->fData;
  if (ethernetLike) {
    // Ethernet-like group addresses have the low bit of the first byte set; the all-ones broadcast
    // is excluded.
    return (a[0] & 0x01) != 0 && std::memcmp(a, kBroadcast, 6) != 0;
  }
  // On Token Ring a group address needs the top bits of both byte 0 and byte 2, and it must not be
  // a broadcast.
  return (a[0] & 0x80) != 0 && (a[2] & 0x80) != 0 && !IsBroadcast();
}

bool CPacket::IsBroadcast() const {
  const bool ethernetLike = m_PhysMedium == kPhysMedium_80211 ||
                            (m_PhysMedium == kPhysMedium_Native && mMediaType == kMediaType_Ethernet);
  const bool tokenRing = m_PhysMedium == kPhysMedium_Native && mMediaType == kMediaType_TokenRing;
  if (!ethernetLike && !tokenRing) {
    if (gLog->isDebugEnabled()) {
      gLog->debug("IsBroadcast unknown MediaType: %u", unsigned(mMediaType));
    }
    return false;
  }
  const CMediaSpec* dest = Cached(kDestPhysical);
  if (dest == nullptr) {
    return false;
  }
  const UInt8* a = dest->fData;
  if (ethernetLike) {
    return std::memcmp(a, kBroadcast, 6) == 0;
  }
  // Token Ring broadcasts are the all-ones address and the form C0-00-FF-FF-FF-FF.
  const bool allOnes = a[0] == 0xFF && a[1] == 0xFF && a[2] == 0xFF && a[3] == 0xFF;
  const bool functional = a[0] == 0xC0 && a[1] == 0x00 && a[2] == 0xFF && a[3] == 0xFF;
  return (allOnes || functional) && a[4] == 0xFF && a[5] == 0xFF;
}
