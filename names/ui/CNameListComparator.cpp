#include "names/ui/CNameListComparator.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "names/CNameSubTable.h"
#include "names/ui/CNameListItem.h"
#include "platform/toolbox/TextUtils.h"

namespace {

// The fold RelString applies without case or diacritic sensitivity, one byte at a time,
// so that names compare in place without becoming Pascal strings first.
const std::array<UInt8, 256>& FoldTable() {
  static const std::array<UInt8, 256> table = [] {
    std::array<UInt8, 256> folds{};
    for (int c = 0; c < 256; ++c) {
      Str255 one = {1, UInt8(c)};
      UpperString(one, false);
      folds[size_t(c)] = one[1];
    }
    return folds;
  }();
  return table;
}

// RelString (not case or diacritic sensitive) of two NUL-terminated names.
SInt32 CompareNames(const char* inA, const char* inB) {
  const std::array<UInt8, 256>& fold = FoldTable();
  for (;; ++inA, ++inB) {
    const UInt8 a = fold[UInt8(*inA)];
    const UInt8 b = fold[UInt8(*inB)];
    if (*inA == 0 || *inB == 0) {
      return *inA == 0 ? (*inB == 0 ? 0 : -1) : 1;
    }
    if (a != b) {
      return a < b ? -1 : 1;
    }
  }
}

// The first bytes of a name folded as CompareNames folds them, NULs after its end.
std::array<UInt8, 16> FoldedPrefix(const char* inName) {
  std::array<UInt8, 16> prefix{};
  const std::array<UInt8, 256>& fold = FoldTable();
  for (size_t i = 0; i < prefix.size() && inName != nullptr && inName[i] != 0; ++i) {
    prefix[i] = fold[UInt8(inName[i])];
  }
  return prefix;
}

SInt32 Sign(int inValue) { return inValue < 0 ? -1 : (inValue > 0 ? 1 : 0); }

}  // namespace

struct CNameListComparator::SKey {
  CNameListItem* item;
  UInt8 itemType;
  UInt8 specType;
  bool exact;  // the copied bytes are the whole of what the primary key compares
  std::array<UInt8, 16> name;  // folded name prefix
  std::array<UInt8, 16> value;  // media value's type and first data bytes
};

CNameListComparator::SKey CNameListComparator::KeyOf(CNameListItem* inItem) const {
  SKey key{};
  key.item = inItem;
  key.itemType = inItem->GetItemType();
  char group[kNameFieldSize];
  const char* name = NameOf(inItem, group);
  key.name = FoldedPrefix(name);
  if (!inItem->IsGroup()) {
    if (const SNameTableEntry* entry = EntryOf(inItem)) {
      key.specType = entry->fSpec.fType;
      key.value[0] = entry->fSpec.fType;
      const UInt16 length = std::min<UInt16>(entry->fSpec.GetDataLength(), UInt16(key.value.size() - 1));
      std::memcpy(key.value.data() + 1, entry->fSpec.fData, length);
      key.exact = true;
    }
  }
  return key;
}

SInt32 CNameListComparator::CompareKeys(const SKey& inA, const SKey& inB) const {
  // Groups have no copied value, and an unreachable entry leaves everything to the items.
  if (!inA.exact || !inB.exact) {
    return 0;
  }
  const bool descending = mSortOrder == kDescending;
  SInt32 result = 0;
  switch (mCompareBy) {
    case kByName: result = Sign(std::memcmp(inA.name.data(), inB.name.data(), inA.name.size())); break;
    case kByType:
      result = Sign(int(inA.specType) - int(inB.specType));
      if (result == 0) {
        // The name that follows a type always increases.
        const SInt32 byName = Sign(std::memcmp(inA.name.data(), inB.name.data(), inA.name.size()));
        return byName;
      }
      break;
    default: result = Sign(std::memcmp(inA.value.data(), inB.value.data(), inA.value.size())); break;
  }
  return descending ? -result : result;
}

void CNameListComparator::PrepareRanks(const std::vector<CNameListItem*>& inItems) {
  std::vector<SKey> keys;
  keys.reserve(inItems.size());
  for (CNameListItem* item : inItems) {
    if (item != nullptr) keys.push_back(KeyOf(item));
  }
  auto compare = [this](const SKey& a, const SKey& b) {
    if (a.itemType != b.itemType) {
      // Groups first, the whole order reversed when descending.
      const SInt32 byType = SInt32(a.itemType) - SInt32(b.itemType);
      return mSortOrder == kDescending ? -byType : byType;
    }
    const SInt32 byKeys = CompareKeys(a, b);
    return byKeys != 0 ? byKeys : CompareItems(a.item, b.item, mCompareBy);
  };
  std::sort(keys.begin(), keys.end(), [&](const SKey& a, const SKey& b) { return compare(a, b) < 0; });
  UInt32 rank = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0 && compare(keys[i - 1], keys[i]) != 0) ++rank;
    keys[i].item->SetRank(rank);
  }
}

CNameListComparator::CNameListComparator(CNameTable& inTable, CNameSubTable& inSubTable)
    : mTable(inTable), mSubTable(inSubTable) {}

std::unique_ptr<LComparator> CNameListComparator::Clone() const {
  auto copy = std::make_unique<CNameListComparator>(mTable, mSubTable);
  copy->mCompareBy = mCompareBy;
  copy->mSortOrder = mSortOrder;
  return copy;
}

const SNameTableEntry* CNameListComparator::EntryOf(const CNameListItem* inItem) const {
  SNameTableEntry* entry = nullptr;
  return mSubTable.IndexToEntryPtr(inItem->GetIndex(), entry) ? entry : nullptr;
}

const char* CNameListComparator::NameOf(const CNameListItem* inItem, char* ioGroupName) const {
  if (inItem->IsGroup()) {
    mSubTable.GetNthGroupName(UInt32(inItem->GetIndex()), ioGroupName);
    return ioGroupName;
  }
  const SNameTableEntry* entry = EntryOf(inItem);
  return entry != nullptr ? entry->fName : nullptr;
}

SInt32 CNameListComparator::CompareSpec(const CMediaSpec& inX, const CMediaSpec& inY) {
  if (inX.fType != inY.fType) {
    return SInt32(inX.fType) - SInt32(inY.fType);
  }
  const UInt16 length = inX.GetDataLength();
  for (UInt16 i = 0; i < length; ++i) {
    if (inX.fData[i] != inY.fData[i]) {
      return SInt32(inX.fData[i]) - SInt32(inY.fData[i]);
    }
  }
  if (inX.fMask == inY.fMask) {
    return 0;
  }
  return inX.fMask < inY.fMask ? -1 : 1;
}

SInt32 CNameListComparator::Primary(const CNameListItem* inA, const CNameListItem* inB, UInt8 inBy) const {
  const SInt32 typeOrder = SInt32(inA->GetItemType()) - SInt32(inB->GetItemType());
  if (typeOrder != 0) {
    return typeOrder;  // groups first
  }
  switch (inBy) {
    case kByName: {
      char groupA[kNameFieldSize];
      char groupB[kNameFieldSize];
      const char* a = NameOf(inA, groupA);
      const char* b = NameOf(inB, groupB);
      if (a == nullptr || b == nullptr) {
        SignalText_("CNameListComparator: no entry");
        return 0;
      }
      return CompareNames(a, b);
    }
    case kByType: {
      if (inA->IsGroup()) {
        return 0;
      }
      const SNameTableEntry* a = EntryOf(inA);
      const SNameTableEntry* b = EntryOf(inB);
      if (a == nullptr || b == nullptr) {
        return 0;
      }
      return SInt32(a->fSpec.fType) - SInt32(b->fSpec.fType);
    }
    default: {
      if (inA->IsGroup()) {
        char a[kNameFieldSize];
        char b[kNameFieldSize];
        const SInt32 byName = stricmp(NameOf(inA, a), NameOf(inB, b));
        return byName != 0 ? byName : inA->GetIndex() - inB->GetIndex();
      }
      const SNameTableEntry* a = EntryOf(inA);
      const SNameTableEntry* b = EntryOf(inB);
      if (a == nullptr || b == nullptr) {
        return 0;
      }
      const SInt32 bySpec = CompareSpec(a->fSpec, b->fSpec);
      return bySpec != 0 ? bySpec : inB->GetIndex() - inA->GetIndex();
    }
  }
}

SInt32 CNameListComparator::CompareItems(const CNameListItem* inA, const CNameListItem* inB, UInt8 inBy) const {
  SInt32 result = Primary(inA, inB, inBy);
  if (result == 0) {
    if (inBy != kByName && inBy != kByType) {
      // The last resort is where the items live; it keeps the order total.
      return inB < inA ? -1 : (inA < inB ? 1 : 0);
    }
    // Negated once inside and once more below: the secondary key always sorts ascending.
    result = CompareItems(inA, inB, inBy == kByName ? kByValue : kByName);
  }
  return mSortOrder == kDescending ? -result : result;
}

SInt32 CNameListComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32, UInt32) const {
  const auto* a = *static_cast<const CNameListItem* const*>(inItemOne);
  const auto* b = *static_cast<const CNameListItem* const*>(inItemTwo);
  if (a == nullptr || b == nullptr) {
    return 0;
  }
  if (mUseRanks) {
    return a->GetRank() < b->GetRank() ? -1 : (a->GetRank() > b->GetRank() ? 1 : 0);
  }
  return CompareItems(a, b, mCompareBy);
}

bool CNameListComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32, UInt32) const {
  const auto* a = *static_cast<const CNameListItem* const*>(inItemOne);
  const auto* b = *static_cast<const CNameListItem* const*>(inItemTwo);
  if (a == b) {
    return true;
  }
  if (a == nullptr || b == nullptr || a->GetItemType() != b->GetItemType()) {
    return false;
  }
  return a->GetIndex() == b->GetIndex();
}
