/*
 * Caches, per entity index, the name text and colour read from the name table, and gives every
 * cached entry a rank in (folded name, media value) order. Find maps an index to its item through
 * a slot vector per sub-table (the index's top 4 bits), or through a hash map for outlying
 * indexes. Add creates the item, reads its name and appends a packed rank key. Get and Rank add an
 * entity on first use; Get re-reads a stale name on the spot, and Rank re-ranks when anything is
 * unordered. PrepareRanks sorts only the keys added since its last run and merges them into the
 * ordered prefix, or rebuilds every key after a change of names.
 */
#include "statviews/CStatNameCache.h"

#include <algorithm>
#include <cstring>

#include "names/CNameTable.h"
#include "packets/MediaSpecUtil.h"
#include "platform/powerplant/LString.h"
#include "platform/toolbox/TextUtils.h"
#include "stats/CEntityTable.h"
#include "ui/TItemPool.h"

namespace {
// Item number within a sub-table: every bit outside CEntityTable::tableIndex_Mask. Find and Add
// pick the sub-table by shifting the index right by 28.
constexpr UInt32 kItemMask = ~CEntityTable::tableIndex_Mask;

// Each byte folded to plain upper case, as RelString compares without case or diacritics.
const std::array<UInt8, 256>& FoldTable() {
  // Built on the first call and shared by every cache that orders case-insensitively.
  static const std::array<UInt8, 256> table = [] {
    std::array<UInt8, 256> t{};
    for (unsigned c = 0; c < 256; ++c) t[c] = MacRomanToUpper(MacRomanStripDiacritic(UInt8(c)));
    return t;
  }();
  return table;
}
}  // namespace

// Only the case-insensitive order gets a fold table; OrderByte reads raw bytes while mFold is
// null.
CStatNameCache::CStatNameCache(ENameOrder inOrder)
    : mOrder(inOrder), mFold(inOrder == ENameOrder::kCaseInsensitive ? FoldTable().data() : nullptr) {}

void* CStatNameCache::Item::operator new(std::size_t inSize) { return TPooledItem<Item>::New(inSize); }

void CStatNameCache::Item::operator delete(void* inItem, std::size_t inSize) noexcept {
  TPooledItem<Item>::Delete(inItem, inSize);
}

// Entity indexes of the previous tables mean nothing for the new ones, so everything cached goes.
void CStatNameCache::Bind(CEntityTable* inEntities, CNameTable* inNames) {
  mEntities = inEntities;
  mNames = inNames;
  Clear();
}

// The generation moves so that holders of old ranks see them change. References returned by Get
// are invalid after this.
void CStatNameCache::Clear() {
  mItems.clear();
  for (auto& slots : mSlots) {
    slots.clear();
  }
  mOther.clear();
  mRanked.clear();
  mRankedCount = 0;
  mRanksDirty = false;
  mAnyStale = false;
  ++mGeneration;
}

// Both vectors are reserved together because Add appends one rank key for each item.
void CStatNameCache::Reserve(std::size_t inMore) {
  const std::size_t wanted = mItems.size() + inMore;
  if (mItems.capacity() < wanted) mItems.reserve(wanted);
  if (mRanked.capacity() < wanted) mRanked.reserve(wanted);
}

// No name is read here. Get re-reads a stale entry when it is used, and PrepareRanks re-reads all
// of them and rebuilds every key, because the packed keys hold bytes of the old names.
void CStatNameCache::NamesChanged() {
  if (mItems.empty()) {
    return;
  }
  for (auto& item : mItems) {
    item->stale = true;
  }
  mAnyStale = true;
  mRanksDirty = true;
  ++mGeneration;
}

// A slot of 0 means no entry; any other value is the position + 1. An item number past the slot
// vector can only be found in mOther.
CStatNameCache::Item* CStatNameCache::Find(UInt32 inEntity) {
  const std::vector<UInt32>& slots = mSlots[inEntity >> 28];
  const UInt32 item = inEntity & kItemMask;
  if (item < slots.size()) {
    return slots[item] != 0 ? mItems[slots[item] - 1].get() : nullptr;
  }
  auto found = mOther.find(inEntity);
  return found != mOther.end() ? mItems[found->second].get() : nullptr;
}

// The item goes to the end of mItems, so its position is the count of entries before it. The name
// is read only when the entity table turns the index into a media value; otherwise the name stays
// empty.
CStatNameCache::Item& CStatNameCache::Add(UInt32 inEntity) {
  const UInt32 position = UInt32(mItems.size());
  Item& added = *mItems.emplace_back(std::make_unique<Item>());
  Entry& entry = added.entry;
  if (inEntity != CEntityTable::kIndex_Invalid && mEntities != nullptr &&
      mEntities->IndexToEntity(inEntity, entry.spec) == CEntityTable::err_None) {
    entry.readable = true;
    LookUp(added);
  }
  // Item numbers are handed out densely; one far beyond the cache's size (an index the
  // table did not give) is kept aside rather than stretching the slots.
  std::vector<UInt32>& slots = mSlots[inEntity >> 28];
  const UInt32 item = inEntity & kItemMask;
  // The limit grows with the cache. For example, item 5000 added as the first entry (position 0)
  // is over 4 * (0 + 1024) = 4096 and goes to mOther; added at position 1000 it is under 8096 and
  // gets a slot.
  if (inEntity != CEntityTable::kIndex_Invalid && item < 4 * (std::size_t(position) + 1024)) {
    if (item >= slots.size()) {
      // The slots at least double, so a run of rising item numbers resizes rarely. New slots are
      // 0, meaning empty.
      slots.resize(std::max<std::size_t>(std::size_t(item) + 1, slots.size() * 2), 0);
    }
    slots[item] = position + 1;
  } else {
    mOther.emplace(inEntity, position);
  }
  // The key is built now, while the new name is at hand; the dirty flag makes the next Rank or
  // PrepareRanks order it.
  mRanked.push_back(MakeRankKey(position));
  mRanksDirty = true;
  return added;
}

// With no name table, or no media value, the entry keeps the name and colour it had.
void CStatNameCache::LookUp(Item& ioItem) {
  Entry& entry = ioItem.entry;
  if (!entry.readable || mNames == nullptr) {
    return;
  }
  char name[CNameTable::kNameBufferSize];
  if (mNames->LookUpName(entry.spec, name, &entry.color)) {
    entry.name = name;
  } else {
    // The text form behind its type's prefix, as the name table writes it.
    char text[UMediaSpecUtils::kMaxSpecStringSize];
    // When the media value has no text form, the name is the prefix alone.
    if (!UMediaSpecUtils::SpecToString(entry.spec, text)) text[0] = '\0';
    entry.name = CNameTable::GetTextPrefix(entry.spec.fType);
    entry.name += text;
    // Cut to what fits the name table's buffer, so that a looked-up name and a built one have the
    // same maximum length.
    if (entry.name.size() >= CNameTable::kNameBufferSize) entry.name.resize(CNameTable::kNameBufferSize - 1);
    entry.color = mNames->SpecToColor(entry.spec);
  }
}

// A stale name is read again here, but its rank key stays old until PrepareRanks, which mAnyStale
// still triggers.
const CStatNameCache::Entry& CStatNameCache::Get(UInt32 inEntity) {
  Item* item = Find(inEntity);
  if (item == nullptr) {
    return Add(inEntity).entry;
  }
  if (item->stale) {
    item->stale = false;
    LookUp(*item);
  }
  return item->entry;
}

// A newly added entity leaves the ranks dirty, so PrepareRanks always runs before its rank is
// returned.
UInt32 CStatNameCache::Rank(UInt32 inEntity) {
  Item* item = Find(inEntity);
  if (item == nullptr) {
    item = &Add(inEntity);
  }
  if (mRanksDirty) {
    PrepareRanks();
  }
  return item->entry.rank;
}

// When one key is a prefix of the other, the shorter comes first: "AB" against "ABC" gives -1.
int CStatNameCache::CompareOrderKeys(const Item& inA, const Item& inB) const {
  const std::size_t lengthA = OrderLength(inA);
  const std::size_t lengthB = OrderLength(inB);
  const std::size_t common = std::min(lengthA, lengthB);
  for (std::size_t i = 0; i < common; ++i) {
    const UInt8 a = OrderByte(inA, i);
    const UInt8 b = OrderByte(inB, i);
    if (a != b) return a < b ? -1 : 1;
  }
  return lengthA < lengthB ? -1 : (lengthA > lengthB ? 1 : 0);
}

bool CStatNameCache::Before(const Item& inA, const Item& inB) const {
  // Byte order, then length: names are shorter than 256 bytes, so this is the order of
  // CompareNames.
  const int byName = CompareOrderKeys(inA, inB);
  if (byName != 0) {
    return byName < 0;
  }
  // CompareSpec is b's byte minus a's: positive when a comes first.
  return CompareSpec(inA.entry.spec, inB.entry.spec) > 0;
}

bool CStatNameCache::SameRank(const Item& inA, const Item& inB) const {
  return CompareOrderKeys(inA, inB) == 0 && CompareSpec(inA.entry.spec, inB.entry.spec) == 0;
}

// Up to 32 order bytes are packed most significant first, so comparing the words as unsigned
// numbers matches comparing the bytes. Byte 0 fills bits 56 to 63 of the first word, byte 9 bits
// 48 to 55 of the second. For longer names KeyBefore falls back to Before on the full items.
CStatNameCache::RankKey CStatNameCache::MakeRankKey(UInt32 inPosition) const {
  RankKey key{{0, 0, 0, 0}, inPosition};
  const Item& item = *mItems[inPosition];
  const std::size_t length = std::min<std::size_t>(OrderLength(item), key.words.size() * 8);
  for (std::size_t i = 0; i < length; ++i) {
    key.words[i / 8] |= UInt64(OrderByte(item, i)) << (56 - 8 * (i % 8));
  }
  return key;
}


// Nothing to do unless something was added or names changed since the last run.
void CStatNameCache::PrepareRanks() {
  if (!mRanksDirty) {
    return;
  }
  if (mAnyStale) {
    // Names learned since the last ranks: every entry reads its name again (the visible
    // ones already did), and the whole order is made anew.
    for (auto& item : mItems) {
      if (item->stale) {
        item->stale = false;
        LookUp(*item);
      }
    }
    mAnyStale = false;
    mRanked.clear();
    for (UInt32 position = 0; position < mItems.size(); ++position) mRanked.push_back(MakeRankKey(position));
    mRankedCount = 0;
  }
  const auto before = [this](const RankKey& a, const RankKey& b) { return KeyBefore(a, b); };
  // The new entries in order, merged into the ranked ones.
  const auto ranked = std::ptrdiff_t(mRankedCount);
  // Sorting only the new tail and merging costs little when a few entries join many ranked ones.
  std::sort(mRanked.begin() + ranked, mRanked.end(), before);
  std::inplace_merge(mRanked.begin(), mRanked.begin() + ranked, mRanked.end(), before);
  mRankedCount = mRanked.size();
  UInt32 rank = 0;
  // Ranks are dense and equal entries share one: three entries where the first two match in name
  // and media value get 0, 0, 1. Differing words settle the question before SameRank reads any
  // item.
  for (std::size_t i = 0; i < mRanked.size(); ++i) {
    if (i > 0 && (mRanked[i - 1].words != mRanked[i].words ||
                  !SameRank(*mItems[mRanked[i - 1].position], *mItems[mRanked[i].position]))) {
      ++rank;
    }
    mItems[mRanked[i].position]->entry.rank = rank;
  }
  mRanksDirty = false;
  ++mGeneration;
}

// The data comparison is limited to the bytes the value holds, and never goes past fData.
SInt32 CStatNameCache::CompareSpec(const CMediaSpec& inA, const CMediaSpec& inB) {
  if (inA.fType != inB.fType) {
    return SInt32(inB.fType) - SInt32(inA.fType);
  }
  const UInt16 length = std::min<UInt16>(inA.GetDataLength(), sizeof(inA.fData));
  for (UInt16 i = 0; i < length; ++i) {
    if (inA.fData[i] != inB.fData[i]) {
      return SInt32(inB.fData[i]) - SInt32(inA.fData[i]);
    }
  }
  return 0;
}

// The Str255 copies hold at most 255 bytes. RelString with both flags false ignores case and
// diacritics, which matches the fold table's order.
SInt32 CStatNameCache::CompareNames(const std::string& inA, const std::string& inB) const {
  if (mOrder == ENameOrder::kBytes) {
    return LString::CompareBytes(inA.data(), inB.data(), UInt8(inA.size()), UInt8(inB.size()));
  }
  Str255 a;
  Str255 b;
  a[0] = UInt8(std::min<std::size_t>(inA.size(), 255));
  b[0] = UInt8(std::min<std::size_t>(inB.size(), 255));
  std::memcpy(a + 1, inA.data(), a[0]);
  std::memcpy(b + 1, inB.data(), b[0]);
  return RelString(a, b, false, false);
}
