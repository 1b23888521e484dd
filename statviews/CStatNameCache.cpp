#include "statviews/CStatNameCache.h"

#include <algorithm>
#include <cstring>

#include "names/CNameTable.h"
#include "platform/powerplant/LString.h"
#include "platform/toolbox/TextUtils.h"
#include "stats/CEntityTable.h"

namespace {
constexpr UInt32 kItemMask = ~CEntityTable::tableIndex_Mask;
}  // namespace

void CStatNameCache::Bind(CEntityTable* inEntities, CNameTable* inNames) {
  mEntities = inEntities;
  mNames = inNames;
  Clear();
}

void CStatNameCache::Clear() {
  mItems.clear();
  for (auto& slots : mSlots) {
    slots.clear();
  }
  mOther.clear();
  mRanked.clear();
  mRanksDirty = false;
  mAnyStale = false;
  ++mGeneration;
}

void CStatNameCache::NamesChanged() {
  if (mItems.empty()) {
    return;
  }
  for (Item& item : mItems) {
    item.stale = true;
  }
  mAnyStale = true;
  mRanksDirty = true;
  ++mGeneration;
}

CStatNameCache::Item* CStatNameCache::Find(UInt32 inEntity) {
  const std::vector<UInt32>& slots = mSlots[inEntity >> 28];
  const UInt32 item = inEntity & kItemMask;
  if (item < slots.size()) {
    return slots[item] != 0 ? &mItems[slots[item] - 1] : nullptr;
  }
  auto found = mOther.find(inEntity);
  return found != mOther.end() ? &mItems[found->second] : nullptr;
}

CStatNameCache::Item& CStatNameCache::Add(UInt32 inEntity) {
  const UInt32 position = UInt32(mItems.size());
  Item& added = mItems.emplace_back();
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
  if (inEntity != CEntityTable::kIndex_Invalid && item < 4 * (std::size_t(position) + 1024)) {
    if (item >= slots.size()) {
      slots.resize(std::max<std::size_t>(std::size_t(item) + 1, slots.size() * 2), 0);
    }
    slots[item] = position + 1;
  } else {
    mOther.emplace(inEntity, position);
  }
  mRanksDirty = true;
  return added;
}

void CStatNameCache::LookUp(Item& ioItem) {
  Entry& entry = ioItem.entry;
  if (!entry.readable || mNames == nullptr) {
    return;
  }
  char name[CNameTable::kNameBufferSize] = {};
  mNames->SpecToNameWithPrefix(entry.spec, name, &entry.color);
  entry.name = name;
  if (mOrder == ENameOrder::kCaseInsensitive) {
    // RelString without case or diacritics compares the folded bytes, then the lengths.
    ioItem.folded.assign(entry.name, 0, std::min<std::size_t>(entry.name.size(), 255));
    for (char& c : ioItem.folded) c = char(MacRomanToUpper(MacRomanStripDiacritic(UInt8(c))));
  }
}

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

bool CStatNameCache::Before(const Item& inA, const Item& inB) const {
  // Byte order, then length: names are shorter than 256 bytes, so this is the order of
  // CompareNames.
  const int byName = OrderKey(inA).compare(OrderKey(inB));
  if (byName != 0) {
    return byName < 0;
  }
  // CompareSpec is b's byte minus a's: positive when a comes first.
  return CompareSpec(inA.entry.spec, inB.entry.spec) > 0;
}

bool CStatNameCache::SameRank(const Item& inA, const Item& inB) const {
  return OrderKey(inA) == OrderKey(inB) && CompareSpec(inA.entry.spec, inB.entry.spec) == 0;
}

void CStatNameCache::PrepareRanks() {
  if (!mRanksDirty) {
    return;
  }
  if (mAnyStale) {
    // Names learned since the last ranks: every entry reads its name again (the visible
    // ones already did), and the whole order is made anew.
    for (Item& item : mItems) {
      if (item.stale) {
        item.stale = false;
        LookUp(item);
      }
    }
    mAnyStale = false;
    mRanked.clear();
  }
  const auto before = [this](UInt32 a, UInt32 b) { return Before(mItems[a], mItems[b]); };
  // The new entries in order, merged into the ranked ones.
  const std::size_t ranked = mRanked.size();
  for (UInt32 position = UInt32(ranked); position < mItems.size(); ++position) {
    mRanked.push_back(position);
  }
  std::sort(mRanked.begin() + std::ptrdiff_t(ranked), mRanked.end(), before);
  std::inplace_merge(mRanked.begin(), mRanked.begin() + std::ptrdiff_t(ranked), mRanked.end(), before);
  UInt32 rank = 0;
  for (std::size_t i = 0; i < mRanked.size(); ++i) {
    Item& item = mItems[mRanked[i]];
    if (i > 0 && !SameRank(mItems[mRanked[i - 1]], item)) {
      ++rank;
    }
    item.entry.rank = rank;
  }
  mRanksDirty = false;
  ++mGeneration;
}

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
