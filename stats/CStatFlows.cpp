/*
 * Turns a packet's five values into a flow key and nonzero hash (MakeKey) and keeps each flow's
 * records in one of two open-addressing tables, for short or long keys. Find and Insert probe
 * linearly from slot hash & mask to a free slot, marked by hash 0. MakeRoom must say yes before
 * each Insert; it doubles a table through Grow, which places every occupied slot again in new
 * memory.
 */
#include "stats/CStatFlows.h"

#include <new>

#include "stats/StatMemory.h"

namespace {

// The most slots a table grows to; its mask then still fits a UInt32.
constexpr UInt64 kMaxSlots = UInt64(1) << 24;

// Up to 8 data bytes of a value from offset on, zero past its length (the bytes of a
// media value past its length are not set); 0 for an absent value.
UInt64 DataWord(const CMediaSpec* value, UInt16 length, UInt16 offset) {
  // A value no longer than the offset has no bytes there: a 4-byte address asked for its second
  // word gives 0.
  if (value == nullptr || length <= offset) {
    return 0;
  }
  UInt64 word = 0;
  std::memcpy(&word, value->fData + offset, sizeof word);
  const UInt16 bytes = UInt16(length - offset);
  // A 6-byte value at offset 0 keeps the word's low 48 bits; a 16-byte value at offset 8 has 8
  // bytes left and keeps the whole word.
  return bytes >= 8 ? word : word & ((UInt64(1) << (8 * bytes)) - 1);
}

// The high and low halves of a 128-bit product, folded.
UInt64 Fold(UInt64 a, UInt64 b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return UInt64(product) ^ UInt64(product >> 64);
}

constexpr UInt64 kSeeds[10] = {0x2D358DCCAA6C78A5ull, 0xA0761D6478BD642Full, 0xE7037ED1A0B428DBull,
                               0x8EBC6AF09C88C6E3ull, 0x589965CC75374CC3ull, 0x1D8E4E27C47D124Full,
                               0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                               0x27D4EB2F165667C5ull};

// The words of a key, two by two, then once more.
template <std::size_t Words>
UInt64 HashOf(const UInt64* key) {
  UInt64 h = 0;
  for (std::size_t w = 0; w < Words; w += 2) {
    // Each step mixes a pair of words with their own seeds; an odd last word pairs with 0, so a
    // five-word key uses seeds 0 to 5 and an eight-word key seeds 0 to 7.
    h ^= Fold(key[w] ^ kSeeds[w], (w + 1 < Words ? key[w + 1] : 0) ^ kSeeds[w + 1]);
  }
  return Fold(h, kSeeds[9]);
}

}  // namespace

template <std::size_t Words>
void CStatFlows::Table<Words>::Deleter::operator()(Slot* slots) const {
  // fMapped is nonzero only for a table Grow mapped; any other table came from the aligned
  // operator new[] and goes back through the matching delete.
  if (fMapped != 0) {
    UStatMemory::Unmap(slots, fMapped);
  } else {
    ::operator delete[](slots, std::align_val_t(alignof(Slot)));
  }
}

template <std::size_t Words>
bool CStatFlows::Table<Words>::MakeRoom() {
  // Three quarters full at most, so that probes stay short.
  if (mSlots != nullptr && UInt64(mCount + 1) * 4 <= (UInt64(mMask) + 1) * 3) {
    return true;
  }
  const UInt64 count = mSlots == nullptr ? 64 : (UInt64(mMask) + 1) * 2;
  if (count <= kMaxSlots && Grow(count)) {
    return true;
  }
  // No memory to grow: a fuller table still works, a nearly full one learns no more.
  return mSlots != nullptr && UInt64(mCount + 1) * 8 <= (UInt64(mMask) + 1) * 7;
}

template <std::size_t Words>
bool CStatFlows::Table<Words>::Grow(UInt64 count) {
  // A large table is mapped in huge pages: its random probes then miss the address
  // translation cache far less, and the tables it outgrows go back to the system.
  const std::size_t bytes = std::size_t(count) * sizeof(Slot);
  std::unique_ptr<Slot[], Deleter> slots(nullptr, Deleter{0});
  if (bytes >= UStatMemory::kHugePage) {
    const std::size_t mapped = UStatMemory::HugePagesFor(bytes);
    slots = std::unique_ptr<Slot[], Deleter>(static_cast<Slot*>(UStatMemory::Map(mapped)),
                                             Deleter{mapped});
    if (slots == nullptr) {
      return false;
    }
    UStatMemory::AdviseHugePages(slots.get(), mapped, false);
  } else {
    slots = std::unique_ptr<Slot[], Deleter>(
        static_cast<Slot*>(::operator new[](bytes, std::align_val_t(alignof(Slot)), std::nothrow)),
        Deleter{0});
    if (slots == nullptr) {
      return false;
    }
    std::memset(static_cast<void*>(slots.get()), 0, bytes);
  }
  const UInt32 mask = UInt32(count - 1);
  if (mSlots != nullptr) {
    // Each occupied slot is placed again under the new mask; the new table has twice the old
    // slots, so a free slot is always reached.
    for (UInt64 i = 0; i <= mMask; ++i) {
      const Slot& slot = mSlots[i];
      if (slot.fHash != 0) {
        UInt32 j = slot.fHash & mask;
        while (slots[j].fHash != 0) {
          j = (j + 1) & mask;
        }
        slots[j] = slot;
      }
    }
  }
  mSlots = std::move(slots);
  mMask = mask;
  return true;
}

template <std::size_t Words>
void CStatFlows::Table<Words>::Insert(const UInt64* key, UInt32 hash, const Records& records) {
  UInt32 i = hash & mMask;
  // The loop ends because MakeRoom left a free slot; no equal key is looked for, since Learn
  // follows a Find that missed.
  while (mSlots[i].fHash != 0) {
    i = (i + 1) & mMask;
  }
  Slot& slot = mSlots[i];
  std::memcpy(slot.fKey, key, sizeof slot.fKey);
  std::memcpy(slot.fRecords, records, sizeof slot.fRecords);
  slot.fHash = hash;
  ++mCount;
}

// The members defined here are instantiated for both key widths.
template class CStatFlows::Table<CStatFlows::kShortWords>;
template class CStatFlows::Table<CStatFlows::kLongWords>;

CStatFlows::KeyTable CStatFlows::MakeKey(CPacket& packet, UInt64* key, UInt32& hash) {
  static_assert(CStatPacket::kValueCount == 5 && CStatPacket::kProtocol == 0 &&
                    CStatPacket::kSrcPhysical == 1 && CStatPacket::kDestPhysical == 2 &&
                    CStatPacket::kSrcLogical == 3 && CStatPacket::kDestLogical == 4,
                "the key's layout follows the values' order");
  // The values a CStatPacket of the packet reads, read in place where the packet allows.
  CMediaSpec protocolValue;
  // An absent value stays null, with type 0 and length 0, so its data words are 0.
  const CMediaSpec* values[CStatPacket::kValueCount] = {
      packet.GetProtocol(protocolValue) ? &protocolValue : nullptr, packet.PeekSrcPhysical(),
      packet.PeekDestPhysical(), packet.PeekSrcLogical(), packet.PeekDestLogical()};
  UInt16 lengths[CStatPacket::kValueCount] = {};
  UInt64 types = 0;
  for (int v = 0; v < CStatPacket::kValueCount; ++v) {
    if (values[v] != nullptr) {
      lengths[v] = values[v]->GetDataLength();
      // Value v's media type goes to byte v of the first word.
      types |= UInt64(values[v]->fType) << (8 * v);
    }
  }
  const CMediaSpec* protocol = values[CStatPacket::kProtocol];
  const UInt16 protocolLength = lengths[CStatPacket::kProtocol];
  const UInt16 sourceLength = lengths[CStatPacket::kSrcLogical];
  const UInt16 destinationLength = lengths[CStatPacket::kDestLogical];
  // Such a flow has no table, so it is never found or learned.
  if (protocolLength > 8 || lengths[CStatPacket::kSrcPhysical] > 8 ||
      lengths[CStatPacket::kDestPhysical] > 8 || sourceLength > 16 || destinationLength > 16) {
    return kNoTable;
  }
  const UInt64 sourcePhysical =
      DataWord(values[CStatPacket::kSrcPhysical], lengths[CStatPacket::kSrcPhysical], 0);
  const UInt64 destinationPhysical =
      DataWord(values[CStatPacket::kDestPhysical], lengths[CStatPacket::kDestPhysical], 0);
  const CMediaSpec* source = values[CStatPacket::kSrcLogical];
  const CMediaSpec* destination = values[CStatPacket::kDestLogical];
  // A 2-byte protocol with 4-byte addresses is short; a 16-byte address or a 4-byte protocol makes
  // the key long.
  const bool isShort = protocolLength <= 3 && sourceLength <= 8 && destinationLength <= 8;
  UInt64 h = 0;
  if (isShort) {
    // The five type bytes fill bits 0 to 39, leaving bits 40 to 63 for up to 3 protocol bytes.
    key[0] = types | DataWord(protocol, protocolLength, 0) << 40;
    key[1] = sourcePhysical;
    key[2] = destinationPhysical;
    key[3] = DataWord(source, sourceLength, 0);
    key[4] = DataWord(destination, destinationLength, 0);
    h = HashOf<kShortWords>(key);
  } else {
    key[0] = types;
    key[1] = DataWord(protocol, protocolLength, 0);
    key[2] = sourcePhysical;
    key[3] = destinationPhysical;
    key[4] = DataWord(source, sourceLength, 0);
    key[5] = DataWord(source, sourceLength, 8);
    key[6] = DataWord(destination, destinationLength, 0);
    key[7] = DataWord(destination, destinationLength, 8);
    h = HashOf<kLongWords>(key);
  }
  // Zero marks a free slot, so a folded hash of 0 becomes 1.
  const UInt32 folded = UInt32(h ^ (h >> 32));
  hash = folded != 0 ? folded : 1;
  return isShort ? kShort : kLong;
}
