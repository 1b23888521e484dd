#include "statviews/CStatNameCache.h"

#include <algorithm>
#include <cstring>

#include "names/CNameTable.h"
#include "platform/powerplant/LString.h"
#include "platform/toolbox/TextUtils.h"
#include "stats/CEntityTable.h"

void CStatNameCache::Bind(CEntityTable* inEntities, CNameTable* inNames) {
  mEntities = inEntities;
  mNames = inNames;
  Clear();
}

void CStatNameCache::Clear() {
  mEntries.clear();
  mRanksDirty = false;
  ++mGeneration;
}

const CStatNameCache::Entry& CStatNameCache::Get(UInt32 inEntity) {
  auto found = mEntries.find(inEntity);
  if (found != mEntries.end()) {
    return found->second;
  }
  Entry entry;
  if (inEntity != CEntityTable::kIndex_Invalid && mEntities != nullptr &&
      mEntities->IndexToEntity(inEntity, entry.spec) == CEntityTable::err_None) {
    entry.readable = true;
    if (mNames != nullptr) {
      char name[CNameTable::kNameBufferSize] = {};
      UInt32 color = 0;
      mNames->SpecToNameWithPrefix(entry.spec, name, &color);
      entry.name = name;
      entry.color = color;
    }
  }
  mRanksDirty = true;
  return mEntries.emplace(inEntity, std::move(entry)).first->second;
}

UInt32 CStatNameCache::Rank(UInt32 inEntity) {
  auto found = mEntries.find(inEntity);
  if (found == mEntries.end() || mRanksDirty) {
    Get(inEntity);
    PrepareRanks();
    found = mEntries.find(inEntity);
  }
  return found->second.rank;
}

void CStatNameCache::PrepareRanks() {
  if (!mRanksDirty) {
    return;
  }
  std::vector<Entry*> order;
  order.reserve(mEntries.size());
  for (auto& [entity, entry] : mEntries) {
    order.push_back(&entry);
  }
  std::sort(order.begin(), order.end(), [this](const Entry* a, const Entry* b) {
    const SInt32 byName = CompareNames(a->name, b->name);
    if (byName != 0) {
      return byName < 0;
    }
    // CompareSpec is b's byte minus a's: positive when a comes first.
    return CompareSpec(a->spec, b->spec) > 0;
  });
  UInt32 rank = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Entries equal in name and value share a rank.
    if (i > 0 && (CompareNames(order[i - 1]->name, order[i]->name) != 0 ||
                  CompareSpec(order[i - 1]->spec, order[i]->spec) != 0)) {
      ++rank;
    }
    order[i]->rank = rank;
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
